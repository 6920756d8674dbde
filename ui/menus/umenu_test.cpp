/*
 * Exercises the menu classes on the headless platform, which records what a platform menu is told
 * and lets a scripted handler choose from popups. The fixture supplies the headless scope, a
 * controller and one target whose enabling answer a test can change and whose log shows which tags
 * were selected. Tests build small menus, hand submenus made with plain new over to their parent,
 * and compare titles, states, indexes, reference counts or the recorded platform menu with exact
 * values. Many of those values depend on item order and on earlier steps of the same test, so a
 * new item or call usually shifts later expectations.
 */
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ulocale.h"
#include "ui/base/ugeometry.h"
#include "ui/platform/iplatformmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeadlessServices::findPlatformMenu;

namespace {

// A menu target that answers "MenuCanSelect" as told and logs "MenuSelect".
class MenuTarget : public CmObject
{
public:
	// The answer given to the enabling question. As EnablingAsksTheTargets shows, 1 enables the
	// item, 100 leaves it as it was, and the other values tried there disable it.
	int32 canSelect = 1;
	// Tags in the order they were selected. Tests compare the whole vector, so a selection
	// delivered twice fails just like a missing one.
	std::vector<int32> selected;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("MenuCanSelect"))
			return canSelect;
		if (message->hasId ("MenuSelect"))
			selected.push_back ((int32)message->getInt ("Tag"));
		return 1;
	}
};

// The references an object holds now.
uint32 refs (CmObject* object)
{
	// addRef returns the count including the reference just taken, hence the minus one below: an
	// object held once gives 2 here and the result is 1.
	uint32 count = object->addRef ();
	object->release ();
	return count - 1;
}

std::u16string titleOf (const UMenuItem* item)
{
	// The result is a string object, so the tests compare text and not pointers, and it outlives
	// the local String.
	String text (item->getTitle ());
	return text.text16 ();
}

std::string visibleTitles (UMenu* menu)
{
	// Looks at the direct level only. A visible submenu contributes its own title and a separator
	// shows up as "~-~", which makes positions readable in the expected text.
	std::string out;
	for (int32 i = 0; i < menu->countItems (); i++)
		if (!menu->getItem (i)->isHidden ())
		{
			String text (menu->getItem (i)->getTitle ());
			out += std::string (out.empty () ? "" : ",") + text.text8 ();
		}
	return out;
}

class MenuTest : public ::testing::Test
{
protected:
	// Members are built in this order and destroyed in reverse, so the headless scope exists
	// before the controller and the target and outlives both.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<MenuTarget> target = adoptPtr (new MenuTarget);
};

} // namespace

TEST_F (MenuTest, TitlesAndStartingStates)
{
	std::u16string hundred (100, u'x');
	std::u16string longer (101, u'y');
	auto menu = adoptPtr (new UMenu (u"Edit"));
	UMenuItem* exact = menu->appendItem (hundred.c_str (), 1, nullptr);
	UMenuItem* cut = menu->appendItem (longer.c_str (), 2, nullptr);
	EXPECT_EQ (titleOf (exact), hundred);
	// 100 units are kept whole, but 101 are cut to 96 plus three dots, which is 99 units and not
	// 100.
	EXPECT_EQ (titleOf (cut), std::u16string (96, u'y') + u"...");
	cut->setTitle (longer.c_str ());
	EXPECT_EQ (titleOf (cut).size (), 99u);
	// A long title whose 96th and 97th units are one character (a take
	// named with an emoji) loses the whole character, not half of it.
	const std::u16string pair = std::u16string (95, u'z') + u"\U0001F3B8" + std::u16string (10, u'z');
	// This title has 95 + 2 + 10 = 107 units, so it is cut. Stopping at 96 would split the
	// surrogate pair, so the cut moves back to 95 and 98 units remain.
	cut->setTitle (pair.c_str ());
	EXPECT_EQ (titleOf (cut), std::u16string (95, u'z') + u"...");

	// An item starts enabled unless it has manual enabling. With that flag, it starts enabled only
	// if kEnabled is passed along.
	EXPECT_TRUE (menu->appendItem (u"a", 0, nullptr)->isEnabled ());
	EXPECT_FALSE (menu->appendItem (u"b", 0, nullptr, UMenuItem::kManualEnabling)->isEnabled ());
	EXPECT_TRUE (menu->appendItem (u"c", 0, nullptr, UMenuItem::kManualEnabling | UMenuItem::kEnabled)->isEnabled ());
	// A null title adds no item, so callers that chain on the returned pointer need a real title.
	EXPECT_EQ (menu->appendItem (nullptr, 0, nullptr), nullptr);
	EXPECT_EQ (menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr)->getType (), UMenuItem::kSeparatorItem);
	EXPECT_EQ (menu->getType (), UMenuItem::kSubMenuItem);
	EXPECT_NE (exact->getItemId (), cut->getItemId ());
}

TEST_F (MenuTest, TidyingHidesLeadingDoubledAndTrailingSeparators)
{
	auto menu = adoptPtr (new UMenu (u"M"));
	// Indexes after the submenu is added: 0 separator, 1 A, 2 and 3 separators, 4 B, 5 separator,
	// 6 Sub. The null ends the list for appendTitles.
	const char16* titles[] = {u"~-~", u"A", u"~-~", u"~-~", u"B", u"~-~", nullptr};
	menu->appendTitles (titles);
	auto* empty = new UMenu (u"Sub");
	empty->appendItem (u"hidden", 0, nullptr)->setHidden (true);
	menu->appendItem (empty);
	EXPECT_TRUE (menu->hideRedundantSeparators ());
	// Separators 0 and 5 go because nothing visible stands before or after them, and one of the
	// pair 2 and 3 goes because one is enough between A and B.
	EXPECT_EQ (visibleTitles (menu.get ()), "A,~-~,B");
	EXPECT_TRUE (menu->getItem (6)->isHidden ()) << "a submenu without visible leaves is hidden";

	// A separator hidden earlier comes back once an item stands before it.
	menu->getItem (0)->setHidden (true);
	// A is visible again but both separators before the doubled one are hidden by hand, so the
	// pass has to work out visibility afresh and cannot merely hide more.
	menu->getItem (1)->setHidden (false);
	menu->getItem (2)->setHidden (true);
	menu->hideRedundantSeparators ();
	EXPECT_EQ (visibleTitles (menu.get ()), "A,~-~,B");

	auto contributed = adoptPtr (new UMenu (u"C", UMenuItem::kContributed));
	contributed->appendTitles (titles);
	// A contributed menu is left as it is: the call answers false and all six titles stay visible,
	// redundant separators included.
	EXPECT_FALSE (contributed->hideRedundantSeparators ());
	EXPECT_EQ (visibleTitles (contributed.get ()), "~-~,A,~-~,~-~,B,~-~");
}

TEST_F (MenuTest, EnablingAsksTheTargets)
{
	struct Case
	{
		int32 answer;
		bool before;
		bool after;
	};
	// The answer 100 is tried from both starting states, since only that shows that it keeps the
	// state: true stays true and false stays false. The other answers start from the opposite of
	// the expected result.
	const Case cases[] = {{1, false, true}, {100, true, true}, {100, false, false}, {0, true, false}, {-1, true, false},
	                      {2, true, false}};
	for (const Case& c : cases)
	{
		auto menu = adoptPtr (new UMenu (u"M"));
		UMenuItem* item = menu->appendItem (u"Item", 7, target.get ());
		item->setEnabled (c.before);
		target->canSelect = c.answer;
		menu->updateEnabled ();
		EXPECT_EQ (item->isEnabled (), c.after) << "answer " << c.answer << " from " << c.before;
	}

	// Manual enabling (on the item or an ancestor) never asks; a blocked
	// menu changes nothing; a menu without items is disabled.
	target->canSelect = 0;
	// The target now refuses everything, so any item in this part that is still enabled afterwards
	// was not asked.
	auto menu = adoptPtr (new UMenu (u"M"));
	UMenuItem* manual = menu->appendItem (u"Manual", 1, target.get (), UMenuItem::kManualEnabling | UMenuItem::kEnabled);
	auto* sub = new UMenu (u"Sub", UMenuItem::kManualEnabling | UMenuItem::kEnabled);
	// This item has no flag of its own. It stays enabled because its parent menu has manual
	// enabling.
	UMenuItem* below = sub->appendItem (u"Below", 2, target.get ());
	menu->appendItem (sub);
	menu->updateEnabled ();
	EXPECT_TRUE (manual->isEnabled ());
	EXPECT_TRUE (below->isEnabled ());
	EXPECT_TRUE (menu->isEnabled ());
	EXPECT_TRUE (menu->hasEnabledItems ());
	// While blocked, the menu reports no enabled items, although the items in it were enabled a
	// moment ago.
	menu->setFlags (UMenuItem::kBlocked, true);
	EXPECT_FALSE (menu->updateEnabled ());
	EXPECT_FALSE (menu->hasEnabledItems ());
	auto empty = adoptPtr (new UMenu (u"Empty"));
	EXPECT_FALSE (empty->updateEnabled ());

	// Stays-enabled refuses to clear unless blocked.
	UMenuItem* stays = empty->appendItem (u"Stays", 0, nullptr, UMenuItem::kStaysEnabled);
	stays->setEnabled (false);
	EXPECT_TRUE (stays->isEnabled ());
	stays->setFlags (UMenuItem::kBlocked, true);
	stays->setEnabled (false);
	EXPECT_FALSE (stays->isEnabled ());
}

TEST_F (MenuTest, ASubmenuOfGreyedItemsIsGreyedAsAWhole)
{
	// An Edit menu in a bar with a Range submenu: lit exactly while one of
	// its shown items can be chosen; separators and hidden items count
	// for nothing. The bar's own menus stay lit.
	auto bar = adoptPtr (new UMenuBar);
	auto* edit = new UMenu (u"Edit");
	bar->appendMenu (edit);
	// A second target lets the hidden item and Undo answer differently from the shown Range items,
	// so a case can tell which of them decided the result.
	auto other = adoptPtr (new MenuTarget);
	auto* range = new UMenu (u"Range");
	range->appendItem (u"Select All", 1, target.get ());
	range->appendItem (u"~-~", 0, nullptr);
	range->appendItem (u"Split", 2, target.get ());
	UMenuItem* hidden = range->appendItem (u"Hidden", 3, other.get ());
	hidden->setHidden (true);
	edit->appendItem (range);
	edit->appendItem (u"Undo", 4, other.get ());
	struct Case
	{
		int32 answer, hiddenAnswer;
		bool lit;
	};
	// In the first case the hidden item and Undo may be chosen but Select All and Split may not,
	// so Range is greyed. In the third everything is greyed, yet Edit stays lit because it belongs
	// to a bar.
	for (const Case& c : {Case {0, 1, false}, Case {1, 0, true}, Case {0, 0, false}, Case {1, 1, true}})
	{
		target->canSelect = c.answer;
		other->canSelect = c.hiddenAnswer;
		edit->updateEnabled ();
		EXPECT_EQ (range->isEnabled (), c.lit) << c.answer << " " << c.hiddenAnswer;
		EXPECT_TRUE (edit->isEnabled ()) << "a menu of the bar stays lit";
	}
	// A popup of greyed items only is greyed too; one lit item lights it.
	auto popup = adoptPtr (new UMenu (u"Context"));
	// This menu has no bar as parent, so its own state follows its items, unlike that of Edit
	// above.
	popup->appendItem (u"A", 5, target.get ());
	target->canSelect = 0;
	EXPECT_FALSE (popup->updateEnabled ());
	target->canSelect = 1;
	EXPECT_TRUE (popup->updateEnabled ());
}

TEST_F (MenuTest, AccessKeysTakeTheFirstFreeLetterOrDigit)
{
	auto menu = adoptPtr (new UMenu (u"M"));
	// File takes F. Folder finds F used and takes o, Format finds both used and takes r, the
	// separator gets none, and "fo 2" passes f, o and the space and takes 2.
	const char16* titles[] = {u"File", u"Folder", u"Format", u"~-~", u"fo 2", nullptr};
	menu->appendTitles (titles);
	UMenuItem* fixed = menu->appendItem (u"Fixed", 0, nullptr, UMenuItem::kNoAccessKeys);
	menu->assignAccessKeys ();
	std::u16string keys;
	// The item added with kNoAccessKeys stands at index 5 and is checked on its own. A key of 0 is
	// written as an underscore so that it shows in the comparison.
	for (int32 i = 0; i < 5; i++)
		keys += menu->getItem (i)->getAccessKey () ? menu->getItem (i)->getAccessKey () : u'_';
	EXPECT_EQ (keys, u"For_2");
	EXPECT_EQ (fixed->getAccessKey (), 0);

	// Japanese: the untranslated source decides (here the command's title)
	// and the key is upper-cased.
	ULocale::instance ().setLanguage (3);
	// The hook gives "open" for whatever command it is asked about, so the O expected below can
	// only come from here: the item's own title holds no Latin letter.
	uiServices ().getCommandTitle = [] (CmObject*, String& title) {
		title.assign (u"open");
		return true;
	};
	auto asian = adoptPtr (new UMenu (u"M"));
	UMenuItem* item = asian->appendItem (u"\u958b\u304f", 0, target.get ());
	asian->assignAccessKeys ();
	EXPECT_EQ (item->getAccessKey (), u'O');
}

TEST_F (MenuTest, LookUpsAndKeys)
{
	auto menu = adoptPtr (new UMenu (u"M"));
	// Top level: Sub, Shallow, separator. Sub holds Deep and Save. Deep and Shallow share tag 5 on
	// purpose, so only the search order separates them.
	auto* sub = new UMenu (u"Sub");
	UMenuItem* deep = sub->appendItem (u"Deep", 5, target.get ());
	sub->appendItem (u"Save", 6, target.get ())->setKeyCode (UKeyCode (u'S', 0, 4));
	menu->appendItem (sub);
	UMenuItem* shallow = menu->appendItem (u"Shallow", 5, target.get ());
	menu->appendItem (u"~-~", 9, nullptr);

	EXPECT_EQ (menu->findItemByTag (5), shallow) << "the shallow level is searched first";
	EXPECT_EQ (menu->findItemByTag (9), nullptr) << "separators are never found by tag";
	EXPECT_EQ (menu->findItemById (deep->getItemId ()), deep);
	// Flat indexes count leaves in depth-first order and skip the submenu itself: Deep 0, Save 1,
	// Shallow 2, separator 3. That makes 4 leaves, and 5 items once Sub is counted.
	EXPECT_EQ (menu->getFlatIndex (shallow), 2);
	EXPECT_EQ (menu->getItemAtFlatIndex (0), deep);
	EXPECT_EQ (menu->countLeaves (), 4);
	EXPECT_EQ (menu->countItemsDeep (), 5);
	EXPECT_EQ (menu->findItemByTitle (u"Shallow"), shallow);

	// The lower-case letter matches the key stored as S, but the third argument must agree too: 4
	// does and 1 does not. Only one selection, tag 6, may therefore be logged.
	EXPECT_TRUE (menu->performKeyCode (UKeyCode (u's', 0, 4)));
	EXPECT_FALSE (menu->performKeyCode (UKeyCode (u'S', 0, 1)));
	EXPECT_EQ (target->selected, std::vector<int32> {6});

	// Removing a stranger releases nothing.
	auto stranger = adoptPtr (new UCommandMenuItem (u"Stranger"));
	EXPECT_FALSE (menu->removeItem (stranger.get ()));
	EXPECT_EQ (refs (stranger.get ()), 1u);
}

TEST_F (MenuTest, CopiesTakeTheirOwnIdAndReferences)
{
	auto owned = adoptPtr (new MenuTarget);
	auto menu = adoptPtr (new UMenu (u"M"));
	auto* item = menu->appendItem (u"Item", 3, nullptr);
	// Passing true makes the item give up one reference to the target when it goes, so the test
	// has to supply that reference with the addRef that follows.
	item->setTarget (owned.get (), true);
	owned->addRef (); // the item's reference
	item->setKeyCode (UKeyCode (u'K'));
	{
		auto copy = adoptPtr (static_cast<UCommandMenuItem*> (item->clone ()));
		EXPECT_NE (copy->getItemId (), item->getItemId ());
		EXPECT_EQ (copy->getTag (), 3);
		EXPECT_EQ (copy->getTarget (), owned.get ());
		// A clone belongs to no menu until it is inserted, even though its source has a parent.
		EXPECT_EQ (copy->getParentMenu (), nullptr);
		// One reference for the test, one for the item and one for the copy make 3. Cloning the
		// whole menu copies the item again and makes 4, and leaving the block drops the count to
		// 2.
		EXPECT_EQ (refs (owned.get ()), 3u);

		auto menuCopy = adoptPtr (static_cast<UMenu*> (menu->clone ()));
		ASSERT_EQ (menuCopy->countItems (), 1);
		EXPECT_NE (menuCopy->getItem (0), item);
		EXPECT_EQ (menuCopy->getItem (0)->getParentMenu (), menuCopy.get ());
		EXPECT_EQ (refs (owned.get ()), 4u);
	}
	EXPECT_EQ (refs (owned.get ()), 2u) << "each copy let go of its own reference only";

	// Ids come back to the pool when items go, and stay unique meanwhile.
	auto filtered = adoptPtr (menu->cloneFiltered (0, 0, nullptr));
	// Filter mode 0 sets neither of the mode bits, so the item is kept. It has an id of its own
	// but the same target.
	EXPECT_NE (filtered->getItem (0)->getItemId (), item->getItemId ());
	EXPECT_EQ (filtered->getItem (0)->getTarget (), owned.get ());
}

TEST_F (MenuTest, PlatformMenuFollowsAttachingAndChanges)
{
	auto menu = adoptPtr (new UMenu (u"Top"));
	UMenuItem* open = menu->appendItem (u"Open", 1, target.get ());
	UMenuItem* hidden = menu->appendItem (u"Hidden", 2, target.get ());
	hidden->setHidden (true);
	EXPECT_EQ (findPlatformMenu (menu.get ()), nullptr) << "no platform menu while detached";

	menu->attachPlatformMenu ();
	const HeadlessServices::RecordedMenu* record = findPlatformMenu (menu.get ());
	ASSERT_NE (record, nullptr);
	// The hidden item is left out when the platform menu is built, so only Open is recorded.
	ASSERT_EQ (record->items.size (), 1u);
	EXPECT_TRUE (open->isAttached ());
	EXPECT_FALSE (hidden->isAttached ());
	// No test code assigned access keys here, so attaching has done it.
	EXPECT_EQ (record->items[0].accessKey, u'O');

	// Every change kind reaches the platform menu of an attached item.
	open->setTitle (u"Open...");
	open->setEnabled (false);
	open->setChecked (true);
	open->setKeyCode (UKeyCode (u'O', 0, 4));
	open->setAccessKey (u'p');
	EXPECT_EQ (record->items[0].title, u"Open...");
	EXPECT_FALSE (record->items[0].enabled);
	EXPECT_TRUE (record->items[0].checked);
	EXPECT_EQ (record->items[0].keyCode, UKeyCode (u'O', 0, 4).toInt ());
	EXPECT_EQ (record->items[0].accessKey, u'p');
	// The five setters above log one line each, in call order. The number at the end tells the
	// kind of change: 0 title, 1 enabled, 2 checked, 4 key code, 3 access key.
	std::vector<std::string> tail (record->log.end () - 5, record->log.end ());
	EXPECT_EQ (tail, (std::vector<std::string>{"update Open... 0", "update Open... 1", "update Open... 2",
	                                           "update Open... 4", "update Open... 3"}));

	// Showing a hidden item inserts it at its platform index; a submenu
	// inserted into an attached menu gets a platform menu of its own.
	hidden->setHidden (false);
	EXPECT_TRUE (hidden->isAttached ());
	EXPECT_EQ (record->log.back (), "insert Hidden @1");
	auto* sub = new UMenu (u"Sub");
	sub->appendItem (u"Inner", 3, target.get ());
	// Inserting at 0 moves the others along, so the record now reads Sub, Open, Hidden, and Hidden
	// is at index 2 below.
	menu->insertItem (sub, 0);
	EXPECT_NE (findPlatformMenu (sub), nullptr);
	EXPECT_EQ (record->items[0].title, u"Sub");
	EXPECT_TRUE (record->items[0].submenu);
	hidden->setHidden (true);
	// An item hidden while attached stays in the record with a flag, whereas one hidden before
	// attaching is not inserted at all.
	EXPECT_TRUE (record->items[2].hidden) << "the platform applies the hidden kind";

	menu->removeItem (sub);
	EXPECT_EQ (record->items.size (), 2u);
	menu->detachPlatformMenu ();
	EXPECT_FALSE (open->isAttached ());
	EXPECT_EQ (HeadlessServices::countPlatformMenus (), 0);

	// A refused insertion leaves the item detached.
	HeadlessServices::setMenuInsertionsRefused (true);
	// The platform menu can still be made here and only the insertions fail, so an item's attached
	// flag must follow the result of its insertion.
	menu->attachPlatformMenu ();
	EXPECT_FALSE (open->isAttached ());
	menu->detachPlatformMenu ();
	HeadlessServices::setPlatformMenusAvailable (false);
	menu->attachPlatformMenu ();
	EXPECT_FALSE (menu->hasPlatformMenu ());
}

TEST_F (MenuTest, PopupsAreModalAndAnsweredByScript)
{
	auto menu = adoptPtr (new UMenu (u"Popup"));
	menu->appendItem (u"One", 10, target.get ());
	auto* sub = new UMenu (u"More");
	UMenuItem* two = sub->appendItem (u"Two", 20, target.get ());
	menu->appendItem (sub);

	// Dismissed: 1 from popupAt, nothing selected, the temporary platform menu gone.
	int32 tag = -1;
	// popupAt answers 1 for a dismissed popup and 0 for a choice, as the nested call further down
	// shows. popup instead answers the flat index, or -1 when nothing was chosen.
	EXPECT_EQ (menu->popupAt (10, 20, -1, &tag, UMenu::kNoMark), 1);
	EXPECT_EQ (HeadlessServices::countPlatformMenus (), 0);
	EXPECT_TRUE (target->selected.empty ());
	EXPECT_EQ (adoptPtr (new UMenu)->popup (UPoint (0, 0)), -1) << "an empty menu pops nothing up";

	// Chosen inside a nested loop: the item is selected and its flat index
	// answered; the marked tag marks its path; the menu-open flag is raised.
	std::vector<std::string> seen;
	// The handler runs while the popup is open, so state that exists only during that time has to
	// be checked in here. The returned item counts as the choice, and null dismisses the popup.
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point& where) -> UMenuItem* {
		seen.push_back (std::to_string (where.x) + "," + std::to_string (where.y));
		EXPECT_TRUE (controller.isMenuOpen ());
		// Tag 20 belongs to Two, so both levels are marked: index 1 for the submenu in the outer
		// menu and index 0 for Two inside it.
		EXPECT_EQ (findPlatformMenu (shown)->markedIndex, 1);
		EXPECT_EQ (findPlatformMenu (sub)->markedIndex, 0);
		EXPECT_EQ (scope.platform ().getModalDepth (), 1);
		return two;
	});
	// One has flat index 0 and Two has 1, which is the result. The second argument, 0, names the
	// item to check and is unrelated to the choice.
	EXPECT_EQ (menu->popup (UPoint (5, 6), 0, &tag, 20), 1);
	EXPECT_EQ (tag, 20);
	EXPECT_EQ (target->selected, std::vector<int32> {20});
	EXPECT_TRUE (menu->getItem (0)->isChecked ()) << "the checked index";
	EXPECT_FALSE (controller.isMenuOpen ());
	EXPECT_EQ (seen, std::vector<std::string> {"5,6"});

	// With chosenItem the caller gets the item and nothing is selected; a
	// popup opened from inside another runs nested.
	auto inner = adoptPtr (new UMenu (u"Inner"));
	UMenuItem* innerItem = inner->appendItem (u"X", 30, target.get ());
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point&) -> UMenuItem* {
		if (shown == inner.get ())
		{
			EXPECT_EQ (HeadlessServices::getMenuPopupDepth (), 2);
			return innerItem;
		}
		// The inner popup is answered and returns before the outer one is dismissed. It passes no
		// chosenItem, so its target logs 30, while the outer call gives -1 and selects nothing.
		int32 innerTag = 0;
		EXPECT_EQ (inner->popupAt (0, 0, -1, &innerTag, UMenu::kNoMark), 0);
		EXPECT_EQ (innerTag, 30);
		return nullptr;
	});
	UMenuItem* chosen = nullptr;
	EXPECT_EQ (menu->popup (UPoint (0, 0), -1, nullptr, UMenu::kNoMark, &chosen), -1);
	EXPECT_EQ (target->selected, (std::vector<int32> {20, 30}));
	HeadlessServices::setMenuPopupHandler ([&] (UMenu*, const Point&) { return menu->getItem (0); });
	EXPECT_EQ (menu->popup (UPoint (0, 0), -1, nullptr, UMenu::kNoMark, &chosen), 0);
	EXPECT_EQ (chosen, menu->getItem (0));
	EXPECT_EQ (target->selected.size (), 2u);
}

TEST_F (MenuTest, CollectTitlesAndFilteredCopies)
{
	auto menu = adoptPtr (new UMenu (u"M"));
	menu->appendItem (u"A", 1, target.get ());
	menu->appendItem (u"B", 2, nullptr)->setHidden (true);
	auto* sub = new UMenu (u"Sub");
	sub->appendItem (u"C", 3, nullptr);
	menu->appendItem (sub);

	CmArray titles;
	// The collected strings belong to the array, which lets go of them when the test ends.
	titles.ownership = CmContainer::kOwns;
	EXPECT_TRUE (menu->collectTitles (titles, 2, nullptr));
	std::vector<std::u16string> texts;
	for (int32 i = 0; i < titles.size (); i++)
		texts.push_back (static_cast<CmString*> (titles.at (i))->text16 ());
	// Hidden B is left out, and the submenu's title follows the titles collected from inside it.
	EXPECT_EQ (texts, (std::vector<std::u16string> {u"A", u"C", u"Sub"}));

	// Mode bit 0 keeps only enabled leaves (C has no target); bit 1 drops
	// an empty copy.
	auto copy = adoptPtr (menu->cloneFiltered (0, 3, nullptr));
	ASSERT_NE (copy, nullptr);
	// B is hidden and C has no target to enable it. Sub is left without leaves and goes as well,
	// so A alone remains.
	EXPECT_EQ (visibleTitles (copy.get ()), "A");
	// Nobody calls updateEnabled after this change, so the filtered copy has to ask the targets
	// itself. With no leaf left, bit 1 turns the empty copy into null.
	target->canSelect = 0;
	EXPECT_EQ (menu->cloneFiltered (0, 3, nullptr), nullptr);
}
