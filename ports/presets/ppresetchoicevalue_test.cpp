/*
 * Checks the numbering over a tree of three banks and the choice value that follows it. The choice
 * value is driven through its own setters and through changes made to the banks, then read back as
 * number and name.
 */
#include "ports/presets/ppresetchoicevalue.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ports/devicetestsupport.h"

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

std::string nameOf (UValue& value)
{
	String text;
	value.toString (text);
	return text.text8 ();
}

/** A, B in the root; a sub-bank S holding C; a sub-bank T holding D, E. */
struct Banks
{
	IPtr<TestBank> root = IPtr<TestBank>::adopt (new TestBank ("Root", {u"A", u"B"}));
	TestBank* s = new TestBank ("S", {u"C"});
	TestBank* t = new TestBank ("T", {u"D", u"E"});
	IPtr<TestNode> node = IPtr<TestNode>::adopt (new TestNode ("Synth"));

	Banks ()
	{
		UpdateHandler::instance ();
		root->addChild (s);
		root->addChild (t);
		node->bank = root.get ();
	}
	// Runs before the members are destroyed, so the node no longer points to the root when either
	// goes.
	~Banks () { node->bank = nullptr; }
};

} // namespace

TEST (PresetBank, NumbersOwnPresetsFirstThenEachSubBankInOrder)
{
	Banks banks;
	EXPECT_EQ (banks.root->countAllPresets (), 5);
	struct Row
	{
		int32 number;
		TestBank* bank;
		int32 local;
	} rows[] = {{0, banks.root.get (), 0}, {1, banks.root.get (), 1}, {2, banks.s, 0}, {3, banks.t, 0},
	            {4, banks.t, 1}, {5, nullptr, 0}, {-1, nullptr, 0}};
	for (const Row& row : rows)
	{
		// No valid index, so a lookup that finds the bank but leaves local unset fails below.
		int32 local = -7;
		EXPECT_EQ (banks.root->findBankOfPreset (row.number, local), row.bank) << row.number;
		if (row.bank)
		{
			EXPECT_EQ (local, row.local) << row.number;
			EXPECT_EQ (row.bank->getGlobalIndex (row.local), row.number) << row.number;
		}
	}
	// T holds two presets, so index 2 is the first one past its end.
	EXPECT_EQ (banks.t->getGlobalIndex (2), -1) << "not an own preset";
}

TEST (PresetChoiceValue, ShowsTheNameAndStaysWithinTheBank)
{
	Banks banks;
	PPresetChoiceValue* choice = banks.node->getPresetChoiceValue ();
	ASSERT_NE (choice, nullptr);
	EXPECT_EQ (choice->getMax (), 4);
	EXPECT_EQ (choice->getValueType (), UValueFlags::kIntegerType);
	EXPECT_TRUE (choice->getFlag8000 ()) << "one preset per wheel step";
	choice->setValue (2);
	EXPECT_EQ (nameOf (*choice), "C");
	choice->setValue (99);
	EXPECT_EQ (choice->getValue (), 4);
	EXPECT_EQ (nameOf (*choice), "E");

	choice->fromString (u"Lead");
	EXPECT_EQ (nameOf (*choice), "Lead");
	// Number 4 is index 1 of T, so T alone decides whether the rename goes through.
	banks.t->renamable = false;
	choice->fromString (u"Pad");
	EXPECT_EQ (nameOf (*choice), "Lead") << "the bank refused";

	PPresetChoiceValue lonely;
	EXPECT_EQ (lonely.getMax (), 0);
	EXPECT_EQ (nameOf (lonely), "");
}

TEST (PresetChoiceValue, FollowsInsertionsAndRemovalsOfItsBank)
{
	Banks banks;
	PPresetChoiceValue* choice = banks.node->getPresetChoiceValue ();
	choice->setValue (1);
	// Each insertion at 0 lies in front of the current number, which goes from 1 to 2 to 3.
	banks.root->insert (0, u"X");
	banks.root->insert (0, u"Y");
	EXPECT_EQ (choice->getValue (), 3) << "two presets inserted before it";
	EXPECT_EQ (nameOf (*choice), "B");
	banks.root->insert (4, u"Z");
	EXPECT_EQ (choice->getValue (), 3) << "after it: nothing moves";
	// Set before the removal, as the value asks for it during the notice. A mere shift would give
	// 3 - 1 = 2, so the 1 expected below proves the fallback.
	banks.root->current = 1;
	banks.root->erase (3);
	EXPECT_EQ (choice->getValue (), 1) << "the current preset went: the bank's current one";
	// The removed range ends before number 1, so this time the value shifts to 0 and does not fall
	// back.
	banks.root->erase (0);
	EXPECT_EQ (choice->getValue (), 0);

	auto* alone = new TestBank ("Alone", {u"Only"});
	auto value = adoptPtr (new PPresetChoiceValue (banks.node.get (), alone, 0));
	// The value holds no reference to the bank, so this destroys it, and the notice from its
	// destructor clears the pointer.
	alone->release ();
	EXPECT_EQ (value->getBank (), nullptr) << "a bank that goes is forgotten";
	EXPECT_EQ (value->getMax (), 0);
}
