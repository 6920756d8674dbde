/*
 * Drives the preset choice, its menu and its browser on a headless platform. A fixture test gives
 * the shared node a bank, builds a choice or an informer on that node, acts as the user would, and
 * reads the outcome from the node's choice value. That value is one flat index: the bank's own
 * presets count first, then those of its sub-banks. The filter text, the menu popup handler, the
 * current wizard and the sub-view maker are shared by the whole process, so what a test changes
 * there has to be put back for the next one.
 */
#include "editors/presets/ppresetchoice.h"

#include "devices/ports/devicetestsupport.h"
#include "devices/presets/ppresetchoicevalue.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmarray.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/upopupwindow.h"
#include "ui/menus/umenu.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/controls/utextedit.h"
#include "values/ustringvalue.h"
#include "ui/skins/uskinelement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace devicetest;

namespace {

// Makes distinct three-letter names for up to 676 presets; the capital changes fastest. Index 0
// gives "PAa", 1 gives "PBa", 26 gives "PAb". Tests rely on the first being "PAa" and on no name
// containing "kick".
std::vector<std::u16string> numbered (int32 count)
{
	std::vector<std::u16string> names;
	for (int32 i = 0; i < count; i++)
		names.push_back (u"P" + std::u16string (1, char16 (u'A' + i % 26)) + std::u16string (1, char16 (u'a' + i / 26)));
	return names;
}

// Flattens a menu into one line so that order, nesting and tags are compared at once. A submenu
// calls this again for its items and is written "S(...)" without its own tag; a plain item is
// written "A:2".
std::string titles (UMenu& menu)
{
	std::string out;
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* item = menu.getItem (i);
		String title (item->getTitle ());
		out += std::string (out.empty () ? "" : " ") + title.text8 ();
		if (UMenu* sub = item->getSubMenu ())
			out += "(" + titles (*sub) + ")";
		else
			out += ":" + std::to_string (item->getTag ());
	}
	return out;
}

class PresetChoiceTest : public ::testing::Test
{
public:
	PresetChoiceTest ()
	{
		UpdateHandler::instance ();
		// The text is static and outlives each informer, so a filter left by an earlier test would
		// hide presets here.
		PPresetChoiceInformer::resetFilterText ();
	}
	// The body runs before the members are destroyed, so the node goes without a bank. The handler
	// is cleared because it would otherwise still answer the menus of later tests.
	~PresetChoiceTest () override
	{
		HeadlessServices::setMenuPopupHandler (nullptr);
		PPresetChoiceInformer::resetFilterText ();
		node->bank = nullptr;
	}

	// Every choice made here shares the one node, so a second call also changes the bank an
	// earlier choice works on. The bank is passed as a plain pointer and the caller has to keep it
	// alive.
	IPtr<PPresetChoice> choiceFor (TestBank* bank)
	{
		node->bank = bank;
		return adoptPtr (new PPresetChoice (URect (0, 0, 120, 20), 0, node.get ()));
	}

	// Declared first, so the headless platform exists before the controller and the node are built
	// and is still there when they are destroyed.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<TestNode> node = adoptPtr (new TestNode ("Synth"));
};

} // namespace

// A flat bank of up to 30 presets opens the menu; more, or sub-banks, open
// the browser.
TEST_F (PresetChoiceTest, theBanksSizeAndNestingChooseMenuOrBrowser)
{
	// Both sides of the limit: 30 presets still fit the menu and 31 do not. The last case shows
	// that a single sub-bank is enough for the browser, even with one preset of its own.
	struct Case
	{
		int32 presets;
		bool subBank;
		bool browser;
	} cases[] = {{30, false, false}, {31, false, true}, {1, true, true}};
	for (const Case& c : cases)
	{
		auto bank = adoptPtr (new TestBank ("Root", numbered (c.presets)));
		if (c.subBank)
			bank->addChild (new TestBank ("Sub", {u"X"}));
		auto choice = choiceFor (bank.get ());
		// The counter runs on across the cases, so only the difference made by this one click is
		// compared.
		const int32 popupsBefore = HeadlessServices::countMenuPopups ();
		choice->openChoice (UPoint (5, 5));
		EXPECT_EQ (HeadlessServices::countMenuPopups () - popupsBefore, c.browser ? 0 : 1) << c.presets;
		EXPECT_EQ (choice->getBrowserWindow () != nullptr, c.browser) << c.presets;
		node->bank = nullptr;
	}
	// The temporary pointer lives until the end of the full expression, so the bank is still valid
	// during the call.
	EXPECT_TRUE (PPresetChoice::needsBrowser (adoptPtr (new TestBank ("R", numbered (31))).get ()));
}

// Submenus first, then the bank's own presets, tagged in that order; the
// current preset is checked; choosing sets the value as a user edit.
TEST_F (PresetChoiceTest, theMenuListsSubBanksFirstAndChoosingSetsTheValue)
{
	auto bank = adoptPtr (new TestBank ("Root", {u"A", u"B"}));
	bank->addChild (new TestBank ("S", {u"C"}));
	bank->addChild (new TestBank ("Empty", {}));
	auto choice = choiceFor (bank.get ());
	PPresetChoiceValue* value = node->getPresetChoiceValue ();
	ASSERT_EQ (choice->getValue (), value);
	// The value counts A = 0, B = 1, C = 2, whereas the menu lists the sub-bank first and gives C
	// tag 1, A tag 2 and B tag 3. Value 1 therefore has to come back as initial tag 3, and tag 1
	// as preset 2. The bank "Empty" adds neither a submenu nor a tag.
	value->setValue (1);
	int32 initial = 0;
	auto menu = IPtr<UMenu>::adopt (choice->buildPresetMenu (initial));
	EXPECT_EQ (titles (*menu), "S(C:1) A:2 B:3");
	EXPECT_EQ (initial, 3);
	EXPECT_EQ (choice->presetOfTag (1), 2);
	EXPECT_EQ (choice->presetOfTag (2), 0);
	EXPECT_EQ (choice->presetOfTag (4), -1);

	// Through the menu of a flat bank: the third item is index 2.
	auto flat = adoptPtr (new TestBank ("Flat", {u"A", u"B", u"C"}));
	auto flatChoice = choiceFor (flat.get ());
	// Stands in for the user's pick and must be installed before openChoice, as the value is
	// expected to have changed by the time that call returns.
	HeadlessServices::setMenuPopupHandler ([] (UMenu* shown, const Point&) { return shown->getItem (2); });
	flatChoice->openChoice (UPoint (0, 0));
	EXPECT_EQ (node->getPresetChoiceValue ()->getValue (), 2);
}

// The filter: a bank whose name matches lists all its presets, another
// bank only its matching presets, and banks with none are left out.
TEST_F (PresetChoiceTest, theFilterKeepsMatchingBanksAndPresets)
{
	auto bank = adoptPtr (new TestBank ("Top", {u"Dry Top"}));
	auto* drums = new TestBank ("Drums", {u"Kick", u"Snare"});
	auto* keys = new TestBank ("Keys", {u"Piano", u"DRUM Organ", u""});
	auto* bass = new TestBank ("Bass", {u"Sub"});
	for (TestBank* sub : {drums, keys, bass})
		bank->addChild (sub);
	node->bank = bank.get ();
	auto informer = adoptPtr (new PPresetChoiceInformer (node.get ()));
	EXPECT_TRUE (informer->setFilter (u"dru"));
	EXPECT_FALSE (informer->setFilter (u"dru"));

	// Lists an object's children as the tree would get them, with banks in brackets and presets
	// bare. The list owns its entries, so the references collectChildren hands over are given back
	// when the lambda returns.
	auto names = [&] (CmObject* object) {
		CmArray list;
		list.ownership = CmContainer::kOwns;
		int32 hints = 0;
		informer->collectChildren (object, list, hints);
		std::string out;
		for (int32 i = 0; i < list.size (); i++)
		{
			CmObject* child = list.at (i);
			if (auto* preset = FCast<PBrowsePreset> (child))
				out += std::string (out.empty () ? "" : " ") + preset->name.text8 ();
			else
				out += std::string (out.empty () ? "" : " ") + "[" + FCast<FNode> (child)->getName () + "]";
		}
		return out;
	};
	EXPECT_EQ (names (bank.get ()), "[Drums] [Keys]"); // the top bank never matches as a whole
	// Neither preset contains "dru"; both are listed because the name of their bank does. Keys is
	// the opposite case: it appears only for the sake of "DRUM Organ" and shows nothing else.
	EXPECT_EQ (names (drums), "Kick Snare");
	EXPECT_EQ (names (keys), "DRUM Organ");
	EXPECT_EQ (informer->countFilteredPresets (bass), 0);

	informer->setFilter (u"");
	EXPECT_EQ (names (bank.get ()), "[Drums] [Keys] [Bass] Dry Top");
	EXPECT_EQ (names (keys), "Piano DRUM Organ"); // unnamed presets are not shown
	// The filter text is shared and kept.
	auto again = adoptPtr (new PPresetChoiceInformer (node.get ()));
	informer->setFilter (u"Kick");
	EXPECT_EQ (PPresetChoiceInformer::getFilterText (), String (u"Kick"));
	node->bank = nullptr;
}

// The active preset is marked; activating it only closes, another recalls.
TEST_F (PresetChoiceTest, activatingAPresetRecallsItUnlessItIsActive)
{
	auto bank = adoptPtr (new TestBank ("Top", {u"A", u"B"}));
	bank->addChild (new TestBank ("S", {u"C"}));
	node->bank = bank.get ();
	PPresetChoiceValue* value = node->getPresetChoiceValue ();
	value->setValue (2);
	auto informer = adoptPtr (new PPresetChoiceInformer (node.get ()));
	// A browser preset's index counts within its bank, so C and A both have index 0 here and
	// differ only in the bank. Value 2 is C: after A and B, the first preset of S.
	auto c = adoptPtr (new PBrowsePreset (bank->getSubBank (0), String (u"C"), 0));
	auto a = adoptPtr (new PBrowsePreset (bank.get (), String (u"A"), 0));
	EXPECT_TRUE (informer->isActivePreset (c.get ()));
	EXPECT_FALSE (informer->isActivePreset (a.get ()));

	GTree* tree = informer->getTree ();
	ASSERT_NE (tree, nullptr);
	// The extra reference is meant for the tree entry; the one held by the smart pointer stays its
	// own.
	a->addRef ();
	GTreeEntry* entryA = tree->addEntry (tree->getRoot (), a.get (), nullptr);
	c->addRef ();
	GTreeEntry* entryC = tree->addEntry (tree->getRoot (), c.get (), nullptr);
	ASSERT_TRUE (entryA && entryC);
	// C has to be tried first, while it is still the active preset: the value stays 2. Activating
	// A afterwards moves it to 0.
	EXPECT_TRUE (informer->editCell (entryC, URect (), 0, nullptr, 1));
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_TRUE (informer->editCell (entryA, URect (), 0, nullptr, 1));
	EXPECT_EQ (value->getValue (), 0);
	node->bank = nullptr;
}

// The browser from the skin's template: its tree over the informer and its
// filter edit bound to the shared text, which filters the tree; the text
// stays for the next browser.
TEST_F (PresetChoiceTest, theBrowserTemplateFiltersItsTree)
{
	// The wizard must be current and its skin loaded before openChoice, which looks for the
	// template. It is declared ahead of the choice, so it also outlives the browser built from it.
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="PopupPresetBrowser" size="0,0,230,400">
	    <edit name="filter" size="0,0,230,22"/>
	    <view name="tree" size="0,24,230,400"/>
	  </template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();

	auto bank = adoptPtr (new TestBank ("Top", numbered (40)));
	bank->addChild (new TestBank ("Drums", {u"Kick"}));
	auto choice = choiceFor (bank.get ());
	choice->openChoice (UPoint (0, 0));
	ASSERT_NE (choice->getBrowserWindow (), nullptr);
	ASSERT_NE (choice->getBrowserTree (), nullptr);
	EXPECT_TRUE (choice->getBrowserWindow ()->containsView (choice->getBrowserTree ()));
	UValue* filter = choice->findValue ("filter");
	ASSERT_NE (filter, nullptr);
	// The plain tree used without a template has no edit, so finding one bound to this value shows
	// that the skin's template was used.
	auto* edit = uitest::findBoundControl<UTextEdit> (*choice->getBrowserWindow (), filter);
	EXPECT_NE (edit, nullptr);
	// Notifying is what carries the text to the informer; the count below already sees it. That
	// count is 0 although Drums holds "Kick", because a bank's count leaves out the presets of its
	// sub-banks.
	static_cast<UStringValue*> (filter)->setTextAndNotify (String (u"kick"));
	EXPECT_EQ (PPresetChoiceInformer::getFilterText (), String (u"kick"));
	EXPECT_EQ (choice->getInformer ()->countFilteredPresets (bank.get ()), 0);

	choice->openChoice (UPoint (0, 0)); // a new browser keeps the text
	EXPECT_EQ (static_cast<UStringValue*> (choice->findValue ("filter"))->getText (), String (u"kick"));
	UIWizard::setCurrent (previous);
}

// The browser opens at the active preset, its bank the only one expanded
// with an empty filter; a selection that rests 200 ms recalls its preset.
TEST_F (PresetChoiceTest, theBrowserShowsTheActivePresetAndFollowsTheSelection)
{
	auto bank = adoptPtr (new TestBank ("Top", numbered (3)));
	auto* drums = new TestBank ("Drums", {u"Kick", u"Snare"});
	auto* keys = new TestBank ("Keys", {u"Piano"});
	bank->addChild (drums);
	bank->addChild (keys);
	auto choice = choiceFor (bank.get ());
	PPresetChoiceValue* value = node->getPresetChoiceValue ();
	// Top's own presets take 0 to 2, Kick is 3, Snare 4 and Piano 5.
	value->setValue (4); // Snare
	choice->openChoice (UPoint (0, 0));
	ASSERT_NE (choice->getBrowserTree (), nullptr);
	GTreeViewer* viewer = choice->getBrowserTree ()->getTreeViewer ();
	GTree* tree = choice->getInformer ()->getTree ();
	// Finds an entry by preset or bank name, searching the tree anew at each call; null when there
	// is none.
	auto entryOf = [&] (const char8* name) -> GTreeEntry* {
		std::vector<GTreeEntry*> found;
		tree->collectEntries (
		    [&] (GTreeEntry* entry) {
			    auto* preset = FCast<PBrowsePreset> (entry->getObject ());
			    auto* sub = FCast<FNode> (entry->getObject ());
			    return (preset && preset->name == String (name)) || (!preset && sub && std::string (sub->getName ()) == name);
		    },
		    found);
		return found.empty () ? nullptr : found.front ();
	};
	// Asserted first, since a missing entry and a viewer with no current entry would both be null
	// and pass the next comparison.
	ASSERT_NE (entryOf ("Snare"), nullptr);
	EXPECT_EQ (viewer->getCurrentEntry (), entryOf ("Snare"));
	EXPECT_TRUE (entryOf ("Drums")->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (entryOf ("Keys")->testFlag (GTreeEntry::kExpanded));

	// 250 ms exceeds the 200 ms delay, so no selection is pending from the opening when the next
	// one is made. Snare is already active, hence the value stays 4.
	scope.platform ().advance (250); // the opening's own selection settles
	EXPECT_EQ (value->getValue (), 4);
	viewer->setCurrentEntry (entryOf ("PAa"), false);
	EXPECT_TRUE (choice->getInformer ()->isSelectionPending ());
	// 100 ms is short of the delay and recalls nothing; the further 150 ms make 250 and recall
	// "PAa", index 0.
	scope.platform ().advance (100);
	EXPECT_EQ (value->getValue (), 4);
	scope.platform ().advance (150);
	EXPECT_EQ (value->getValue (), 0);
	EXPECT_FALSE (choice->getInformer ()->isSelectionPending ());
}

// With the double-click style a double click edits the preset's name and
// the commit renames it; a single click opens the choice instead.
TEST_F (PresetChoiceTest, aDoubleClickRenamesTheCurrentPreset)
{
	auto bank = adoptPtr (new TestBank ("Top", {u"A", u"B"}));
	node->bank = bank.get ();
	auto window = adoptPtr (new UPopupWindow (URect (0, 0, 200, 40), 0));
	auto* choice = new PPresetChoice (URect (0, 0, 120, 20), PPresetChoice::kDoubleClickRename, node.get ());
	window->addView (choice);
	window->open ();
	node->getPresetChoiceValue ()->setValue (1);

	// The second click is queued before the first is delivered by hand, because onMouseDown
	// decides on the double click itself: the edit is expected to be open once it returns.
	HeadlessEvent second;
	second.kind = HeadlessEvent::kMouseDown;
	second.clickCount = 2;
	scope.platform ().postEvent (second, 100);
	controller.setMouseDown (Point (5, 5), 1);
	EXPECT_TRUE (choice->onMouseDown (UPoint (5, 5)));
	ASSERT_TRUE (choice->isEditing ());
	choice->commitText (u"Lead");
	choice->endEdit (false, false);
	String name;
	// Read back from the bank and not from the text box, to show that the commit reached the
	// preset itself.
	bank->getPresetName (1, name);
	EXPECT_EQ (name, String (u"Lead"));

	// A bank that does not rename: the click opens the menu.
	bank->renamable = false;
	// The same two clicks follow as before, so only the bank's refusal to rename turns the edit
	// into a menu.
	const int32 popups = HeadlessServices::countMenuPopups ();
	scope.platform ().postEvent (second, 100);
	controller.setMouseDown (Point (5, 5), 1);
	choice->onMouseDown (UPoint (5, 5));
	EXPECT_FALSE (choice->isEditing ());
	EXPECT_EQ (HeadlessServices::countMenuPopups (), popups + 1);
	window->close ();
	node->bank = nullptr;
}

// A device node builds its preset choice for a skin control named
// "Presets" of the class "PresetChoice", and nothing for other elements.
TEST_F (PresetChoiceTest, aDeviceNodeBuildsThePresetsControl)
{
	auto bank = adoptPtr (new TestBank ("Top", {u"A", u"B"}));
	node->bank = bank.get ();
	// Installs a maker for one case and puts the former one back when the case ends;
	// setSubViewMaker answers the maker it replaces.
	struct MakerScope
	{
		PDeviceNode::SubViewMaker before;
		explicit MakerScope (PDeviceNode::SubViewMaker maker) : before (PDeviceNode::setSubViewMaker (maker)) {}
		~MakerScope () { PDeviceNode::setSubViewMaker (before); }
	};
	struct Case
	{
		const char8* name;
		const char8* className;
		bool made;
		// Cases that name no maker get the real one; only the last overrides it with null.
		PDeviceNode::SubViewMaker maker = PPresetChoice::makeSubView;
	} cases[] = {{"Presets", "PresetChoice", true},
	             {"Presets", "TextBox", false},
	             {"Other", "PresetChoice", false},
	             {"Presets", "PresetChoice", false, nullptr}}; // no maker installed: nothing
	for (const Case& c : cases)
	{
		// Hides the fixture's member of the same name inside the loop.
		MakerScope scope (c.maker);
		FControlNode control;
		// The size is left, top, width and height, whereas URect takes right and bottom: 2 + 100 =
		// 102 and 3 + 20 = 23.
		control.readAttributes ({{"name", c.name}, {"class", c.className}, {"size", "2,3,100,20"}});
		auto element = adoptPtr (new USkinElement (&control, nullptr));
		auto view = IPtr<CmObject>::adopt (node->createSubView (element.get (), nullptr));
		auto* choice = FCast<PPresetChoice> (view.get ());
		EXPECT_EQ (choice != nullptr, c.made) << c.name << " " << c.className;
		if (choice)
		{
			EXPECT_EQ (choice->getValue (), node->getPresetChoiceValue ());
			EXPECT_EQ (choice->getFrame (), URect (2, 3, 102, 23));
		}
	}
	node->bank = nullptr;
}

TEST (PresetChoice, theStartUpInstallsTheDeviceNodesMaker)
{
	// Cleared first, so that a maker found afterwards can only come from the procedure run here.
	// Swapping in null again is how the installed maker is read; the former one returns at the
	// end.
	PDeviceNode::SubViewMaker before = PDeviceNode::setSubViewMaker (nullptr);
	EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "PPresetChoiceMaker", 50));
	EXPECT_EQ (PDeviceNode::setSubViewMaker (nullptr), &PPresetChoice::makeSubView);
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "PPresetChoiceMaker", 50));
	PDeviceNode::setSubViewMaker (before);
}

TEST (PresetChoice, theBrowserOpensBelowOrAboveThePoint)
{
	// On a screen 1000 high the browser wants 500. From 100 it fits, down to 600. From 650 only
	// 350 are left, still at least 300, so it is cut at 1000. From 800 the remaining 200 are too
	// few: it keeps its full 500 and ends at 800 - 18 = 782, starting at 282. The right edge is 10
	// + 230 = 240 throughout.
	struct Case
	{
		int32 y;
		URect frame;
	} cases[] = {
	    {100, URect (10, 100, 240, 600)}, // half the screen below
	    {650, URect (10, 650, 240, 1000)}, // what is left, at least three tenths
	    {800, URect (10, 282, 240, 782)}, // too little room: above, 18 apart
	};
	for (const Case& c : cases)
		EXPECT_EQ (PPresetChoice::browserFrame (UPoint (10, c.y), 1000), c.frame) << c.y;
}
