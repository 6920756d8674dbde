/*
 * Checks menu values on small hand-built menus: choosing and stepping in both modes, the menus
 * made for other values, the control search and the option interface. The fixture keeps a headless
 * scope around each test, and each test builds its own objects inside it. Menus come with a
 * reference that the test adopts or releases, while a value built on one takes its own.
 */
#include "ui/menus/umenuvalue.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "ui/menus/imenu.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result carries its creation reference, which the caller must adopt or release. Tags may
// repeat, and a title of "~-~" makes a separator.
UMenu* menuOf (std::initializer_list<std::pair<const char16*, int32>> items)
{
	auto* menu = new UMenu;
	for (auto& [title, tag] : items)
		menu->appendItem (title, tag, nullptr);
	return menu;
}

std::u16string menuValueText (UValue* value)
{
	String out;
	value->toString (out);
	// The text is copied into the returned string before the local String is destroyed.
	return out.text16 ();
}

class MenuValueTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
};

} // namespace

TEST_F (MenuValueTest, IndexAndTagModesChooseAndStep)
{
	auto indexMenu = adoptPtr (menuOf ({{u"A", 0}, {u"~-~", 0}, {u"B", 0}}));
	auto byIndex = adoptPtr (new UMenuValue (indexMenu.get ()));
	// The separator counts as a leaf, so three entries give 0..2. All tags are 0, which shows that
	// index mode does not look at them.
	EXPECT_EQ (byIndex->getMax (), 2);
	byIndex->increment ();
	EXPECT_EQ (byIndex->getIntValue (), 2) << "separators are stepped over";
	byIndex->increment ();
	EXPECT_EQ (byIndex->getIntValue (), 2) << "nothing past the end";
	// Setting a value is not a move, so it may land on the separator that increment passes over.
	byIndex->setValue (1);
	EXPECT_EQ (menuValueText (byIndex.get ()), u" - ") << "a separator has no text";
	// The value sets this flag on the very menu it was given, not on a copy.
	EXPECT_NE (indexMenu->getFlags () & UMenuItem::kNoAccessKeys, 0u);

	auto tagMenu = adoptPtr (menuOf ({{u"Five", 5}, {u"Ten", 10}, {u"Same", 40}, {u"Same", 41}}));
	auto byTag = adoptPtr (new UMenuValue (tagMenu.get (), UMenuValue::kTagMode));
	byTag->updateRange ();
	EXPECT_EQ (byTag->getMin (), 5);
	EXPECT_EQ (byTag->getMax (), 41);
	// Inside the range 5..41, but no item carries this tag.
	byTag->setValue (7);
	EXPECT_EQ (byTag->getIntValue (), 7) << "values between tags are kept";
	byTag->setValue (10);
	byTag->increment ();
	EXPECT_EQ (byTag->getIntValue (), 40);
	byTag->fromString (u"Same");
	EXPECT_EQ (byTag->getIntValue (), 40) << "the first of two equal titles";
	// An item's name is separate from its title. Item 2 has tag 40, the current value, so the new
	// name is the one returned.
	tagMenu->getItem (2)->setName ("kSame");
	EXPECT_STREQ (byTag->getCurrentItemName (), "kSame");

	// Proxies find their menu value.
	auto proxy = adoptPtr (new UValueProxy (byTag.get ()));
	EXPECT_EQ (asMenuValue (proxy.get ()), byTag.get ());
	auto plain = adoptPtr (new UIntValue (0, 3));
	EXPECT_EQ (asMenuValue (plain.get ()), nullptr);
}

TEST_F (MenuValueTest, AnyValueBecomesAMenu)
{
	auto months = adoptPtr (new UIntValue (1, 12));
	months->setValue (3);
	// The range 1..12 becomes items 0 to 11 with tags 1 to 12, so the lookups below go by tag and
	// the break check adds 1 to the index.
	auto menu = adoptPtr (makeValueMenu (months.get (), nullptr, 4, false));
	ASSERT_EQ (menu->countItems (), 12);
	std::string breaks;
	for (int32 i = 0; i < 12; i++)
		if ((menu->getItem (i)->getFlags () & UMenuItem::kColumnBreak) != 0)
			breaks += std::to_string (i + 1) + " ";
	EXPECT_EQ (breaks, "5 9 ") << "breaks before the 5th and the 9th item";
	EXPECT_TRUE (menu->findItemByTag (3)->isChecked ());
	EXPECT_FALSE (menu->findItemByTag (4)->isChecked ());
	EXPECT_EQ (months->getIntValue (), 3) << "the value is left as it was";

	// A text "~-~" at either end is hidden.
	auto list = adoptPtr (new UStringListValue);
	list->appendString (u"~-~");
	list->appendString (u"On");
	auto listMenu = adoptPtr (makeValueMenu (list.get (), nullptr, 0, true));
	// The hidden entry still counts as an item, so list positions and values stay aligned.
	ASSERT_EQ (listMenu->countItems (), 2);
	EXPECT_TRUE (listMenu->getItem (0)->isHidden ());
	EXPECT_FALSE (listMenu->getItem (1)->isChecked ()) << "no check asked";

	// A menu value hands out its own menu with the current item checked.
	auto tagMenu = menuOf ({{u"Low", 1}, {u"High", 2}});
	auto byTag = adoptPtr (new UMenuValue (tagMenu, UMenuValue::kTagMode));
	// The value took its own reference when it was built, so the raw pointer stays good as long as
	// byTag lives.
	tagMenu->release ();
	byTag->setValue (2);
	// Adopting is right although the menu is not new, because makeValueMenu adds a reference for
	// its caller.
	auto own = adoptPtr (makeValueMenu (byTag.get (), nullptr, 0, false));
	EXPECT_EQ (own.get (), tagMenu);
	EXPECT_TRUE (tagMenu->getItem (1)->isChecked ());
	EXPECT_EQ (makeValueMenu (nullptr, nullptr, 0, false), nullptr);
}

TEST_F (MenuValueTest, FindsControlsByTagDepthFirst)
{
	auto root = adoptPtr (new UView (URect (0, 0, 100, 100)));
	auto* group = new UView (URect (0, 0, 50, 50));
	auto* deep = new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0);
	deep->setTag (7);
	group->addView (deep);
	root->addView (group);
	auto* later = new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0);
	later->setTag (7);
	root->addView (later);
	// Both controls carry tag 7. The one inside the group wins, though it lies a level deeper,
	// because the group comes before the other control; a search level by level would return the
	// later one.
	EXPECT_EQ (findControlByTag (root.get (), 7), deep);
	EXPECT_EQ (findControlByTag (root.get (), 8), nullptr);
}

TEST_F (MenuValueTest, OptionMenuFace)
{
	constexpr FUID classId{0x712A8053, 0xD7334FEE, 0xB1A35CBD, 0xC17D0532};
	// The ID is the one the class is registered under, and it returns an IValue2. The option
	// interface is therefore reached by a query, not by a cast.
	auto value = IPtr<IValue2>::adopt (static_cast<IValue2*> (ClassFactory::instance ()->createInstance (classId.toTUID ())));
	ASSERT_NE (value, nullptr);
	void* face = nullptr;
	ASSERT_EQ (value->queryInterface (IOptionMenu::iid, &face), kResultOk);
	auto options = IPtr<IOptionMenu>::adopt (static_cast<IOptionMenu*> (face));
	EXPECT_FALSE (options->isTagMode ());
	EXPECT_EQ (options->setTagMode (true), kMenuOk);
	EXPECT_TRUE (options->isTagMode ());
	// A borrowed pointer, so it is neither adopted nor released; the value keeps the menu alive.
	IMenu* menu = options->getMenu ();
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (menu->countItems (), 0) << "an empty menu of its own";
	auto item = IPtr<IMenuItem>::adopt (static_cast<IMenuItem*> (ClassFactory::instance ()->createInstance (IMenuItem::iid.toTUID ())));
	item->setTag (9);
	// The menu takes over this reference, and the test's pointer keeps its own.
	item->addRef ();
	menu->addItem (item.get (), -1);
	// A single leaf with tag 9 gives the range 9..9. In index mode it would be 0..0, so the
	// maximum of 9 also shows that the switch to tag mode took hold.
	EXPECT_EQ (options->updateRange (), kMenuOk);
	EXPECT_EQ (value->getIntMax (), 9);
}

// The keys' and the wheel's moves land only where the popup lets one
// choose: past separators, hidden and greyed entries and the entries of a
// greyed submenu (they landed on a greyed entry, a bus or port the popup
// refuses); from a value standing on a greyed entry they go on from there.
TEST_F (MenuValueTest, MovesPassOverEntriesThePopupRefuses)
{
	// With the entries added below, the flat order is None 0, Busy 1, Gone 2, In 1 3, In 2 4 and
	// Out 5, of which only 0, 3 and 5 can be chosen.
	auto menu = adoptPtr (menuOf ({{u"None", 0}, {u"Busy", 1}, {u"Gone", 2}, {u"In 1", 3}}));
	menu->getItem (1)->setEnabled (false);
	menu->getItem (2)->setHidden (true);
	auto* sub = new UMenu (u"Stereo");
	sub->appendItem (u"In 2", 4, nullptr);
	// Only the submenu is greyed while its entry stays enabled, so the entry is refused just
	// because of its parent.
	sub->setEnabled (false);
	menu->appendItem (sub);
	menu->appendItem (u"Out", 5, nullptr);
	// Flags of 0 mean index mode, so each case runs once by tag and once by position.
	for (const int32 mode : {int32 (UMenuValue::kTagMode), 0})
	{
		auto value = adoptPtr (new UMenuValue (menu.get (), mode));
		value->updateRange ();
		struct Case
		{
			int32 from;
			UMenuValue::ChoiceMove move;
			int32 to;
		};
		// Tags and flat indices coincide in this menu.
		for (const Case& c : {Case {0, UMenuValue::kNextChoice, 3}, Case {3, UMenuValue::kNextChoice, 5},
		                      Case {5, UMenuValue::kPreviousChoice, 3}, Case {3, UMenuValue::kPreviousChoice, 0},
		                      Case {1, UMenuValue::kNextChoice, 3}, Case {1, UMenuValue::kPreviousChoice, 0},
		                      Case {4, UMenuValue::kFirstChoice, 0}, Case {0, UMenuValue::kLastChoice, 5}})
		{
			// The greyed entries 1 and 4 are accepted as starting values. From 1, a next move
			// passes the hidden 2 and reaches 3; from 3, it passes 4 in the greyed submenu and
			// reaches 5.
			value->setValue (c.from);
			EXPECT_EQ (value->findChoice (c.move), c.to) << "mode " << mode << " from " << c.from << " move " << c.move;
		}
		// Unlike findChoice, which only computes, increment stores its result, so two calls go
		// from 0 to 3 and on to 5.
		value->setValue (0);
		value->increment ();
		EXPECT_EQ (value->getIntValue (), 3) << "the wheel's step likewise";
		value->increment ();
		EXPECT_EQ (value->getIntValue (), 5);
	}
}
