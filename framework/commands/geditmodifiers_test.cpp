#include "framework/commands/geditmodifiers.h"
#include "framework/preferences/editmodifiertestsupport.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controls/ucontrol.h"

#include <gtest/gtest.h>

#include <string>

TEST (GEditModifiers, ActionsKeepTheirOrderAndCompareExactly)
{
	auto set = adoptPtr (new GEditModifiers (u"Drag & Drop"));
	EXPECT_TRUE (set->setModifier ("Copy", 2));
	EXPECT_TRUE (set->setModifier ("Shared Copy", 4));
	EXPECT_TRUE (set->setModifier ("Copy", 8)); // an existing action keeps its place
	EXPECT_EQ (set->countModifiers (), 2);
	EXPECT_STREQ (set->getModifierName (0), "Copy");
	EXPECT_EQ (set->getModifier ("Copy"), 8);
	EXPECT_EQ (set->getModifier ("copy"), 0); // case counts
	EXPECT_EQ (set->getModifierAt (5), 0);
	EXPECT_FALSE (set->setModifierAt (-1, 1));
	EXPECT_EQ (set->getModifierName (2), nullptr);
	EXPECT_FALSE (set->hasDuplicateModifiers ());
	EXPECT_TRUE (set->setModifierAt (1, 8));
	EXPECT_TRUE (set->hasDuplicateModifiers ());
	set->setModifierAt (0, 0);
	set->setModifierAt (1, 0);
	EXPECT_FALSE (set->hasDuplicateModifiers ()) << "unassigned actions never clash";
}

TEST (GEditModifiers, ThePoolFindsSetsByNameAndCopiesThem)
{
	GEditModifierPool pool;
	auto* set = new GEditModifiers (u"Info Line");
	set->setModifier ("All Events Same Value", 4);
	pool.addModifiers (set);
	EXPECT_EQ (pool.findModifiers (u"Info Line"), set);
	EXPECT_EQ (pool.findModifiers (u"info line"), nullptr);
	GEditModifierPool copy (pool);
	ASSERT_NE (copy.findModifiers (u"Info Line"), nullptr);
	EXPECT_NE (copy.findModifiers (u"Info Line"), set);
	EXPECT_EQ (copy.findModifiers (u"Info Line")->getModifier ("All Events Same Value"), 4);
	EXPECT_TRUE (pool.removeModifiers (set));
	EXPECT_EQ (pool.countModifierSets (), 0);
}

namespace {

// The process-wide pool, its backup and the page switch as at start for the
// test, and as before afterwards.
using ModifierStateScope = modifiertest::PoolScope;

GEditModifiers* dragSet ()
{
	auto* set = new GEditModifiers (u"Drag & Drop");
	set->setModifier ("Copy", 2);
	set->setModifier ("Shared Copy", 3);
	set->setModifier ("Constraint Direction", 4);
	return set;
}

std::string textOf (FAttributes& set, const char8* name)
{
	String text;
	return set.getString (name, text) ? std::string (text.text8 ()) : std::string ("<absent>");
}

} // namespace

// The stored texts and how they read back: "none", the names in the
// order Shift, Command, Option, Control, and any text naming modifiers.
TEST (GEditModifiers, StoredTextsAndTheirMasks)
{
	auto set = adoptPtr (new GEditModifiers (u"Drag & Drop"));
	set->setModifier ("None", 0);
	set->setModifier ("Five", 5);
	set->setModifier ("All", 15);
	FAttributes stored;
	ASSERT_TRUE (set->storeAttributes (stored));
	EXPECT_EQ (textOf (stored, "None"), "none");
	EXPECT_EQ (textOf (stored, "Five"), "Shift+Command");
	EXPECT_EQ (textOf (stored, "All"), "Shift+Command+Option+Control");

	struct Case
	{
		const char16* text;
		int32 mask;
	};
	const Case cases[] = {{u"none", 0}, {u"Shift+Command", 5}, {u"Alt", 2},     {u"Option", 2},
	                      {u"Ctrl", 4}, {u"Meta", 8},          {u"Control", 8}, {u"shift", 0}};
	for (const Case& test : cases)
	{
		auto one = adoptPtr (new GEditModifiers (u"One"));
		one->setModifier ("Action", 1);
		FAttributes form;
		form.setText16 ("Action", test.text);
		one->loadAttributes (form);
		EXPECT_EQ (one->getModifier ("Action"), test.mask) << String (test.text).text8 ();
	}
}

// Loading touches only known actions and sets; a file giving two actions
// one mask leaves the whole set as it was, not only the second action.
TEST (GEditModifiers, LoadingKeepsUnknownsOutAndRefusesConflicts)
{
	GEditModifierPool pool;
	pool.addModifiers (dragSet ());
	auto* other = new GEditModifiers (u"Size Objects");
	other->setModifier ("Disable Snapping", 4);
	pool.addModifiers (other);

	FAttributes form;
	FAttributes* drag = new FAttributes;
	drag->setText16 ("Copy", u"Control");
	drag->setText16 ("Paste", u"Shift");
	form.setObject ("Drag & Drop", drag, true);
	form.setObject ("Unknown Set", new FAttributes, true);
	ASSERT_TRUE (pool.loadAttributes (form));
	GEditModifiers* set = pool.findModifiers (u"Drag & Drop");
	EXPECT_EQ (set->getModifier ("Copy"), 8);
	EXPECT_EQ (set->countModifiers (), 3) << "a stored action the set lacks is ignored";
	EXPECT_EQ (pool.countModifierSets (), 2) << "a stored set the pool lacks is ignored";
	EXPECT_EQ (other->getModifier ("Disable Snapping"), 4) << "a set missing from the file keeps its masks";

	FAttributes clash;
	FAttributes* twice = new FAttributes;
	twice->setText16 ("Shared Copy", u"Shift");
	twice->setText16 ("Constraint Direction", u"Control");
	clash.setObject ("Drag & Drop", twice, true);
	pool.loadAttributes (clash);
	EXPECT_EQ (set->getModifier ("Copy"), 8);
	EXPECT_EQ (set->getModifier ("Shared Copy"), 3);
	EXPECT_EQ (set->getModifier ("Constraint Direction"), 4) << "the clashing file changed nothing";
	EXPECT_STREQ (set->getModifierName (2), "Constraint Direction");

	// The stored pool reads back into a fresh copy of the registered sets.
	FAttributes all;
	pool.storeAttributes (all);
	GEditModifierPool fresh;
	fresh.addModifiers (dragSet ());
	fresh.loadAttributes (all);
	EXPECT_EQ (fresh.findModifiers (u"Drag & Drop")->getModifier ("Copy"), 8);
}

// The process-wide pool answers the controls' reset click: the keys the
// user gave "Reset to Default Value" of "Controls" (also as read back from
// the stored settings), the controls' own default while the pool lacks the
// set or the action.
TEST (GEditModifiers, TheControlsResetClickTakesThePoolsModifiers)
{
	GEditModifierPool::resetProcessState ();
	EXPECT_EQ (UControl::getResetModifiers (), UControl::kDefaultResetModifiers) << "no pool yet";
	auto* other = new GEditModifiers (u"Drag & Drop");
	other->setModifier ("Copy", 2);
	GEditModifierPool::instance ().addModifiers (other);
	EXPECT_EQ (UControl::getResetModifiers (), UControl::kDefaultResetModifiers) << "no \"Controls\" set";

	auto* controls = new GEditModifiers (u"Controls");
	controls->setModifier ("Something Else", 1);
	GEditModifierPool::instance ().addModifiers (controls);
	EXPECT_EQ (UControl::getResetModifiers (), UControl::kDefaultResetModifiers) << "no such action";
	controls->setModifier ("Reset to Default Value", UControl::kDefaultResetModifiers);
	EXPECT_EQ (UControl::getResetModifiers (), UControl::kDefaultResetModifiers);
	controls->setModifier ("Reset to Default Value", 8);
	EXPECT_EQ (UControl::getResetModifiers (), 8) << "a changed modifier takes effect";

	FAttributes stored;
	FAttributes* set = new FAttributes;
	set->setText16 ("Reset to Default Value", u"Shift+Option");
	stored.setObject ("Controls", set, true);
	GEditModifierPool::instance ().loadAttributes (stored);
	EXPECT_EQ (UControl::getResetModifiers (), 3) << "as read back after a restart";

	GEditModifierPool::resetProcessState ();
	EXPECT_EQ (UControl::getResetModifiers (), UControl::kDefaultResetModifiers);
}
