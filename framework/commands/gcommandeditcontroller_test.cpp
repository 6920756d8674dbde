#include "framework/commands/gcommandeditcontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/gmacrocommand.h"
#include "framework/commands/ukeycodeedit.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeviewer.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ustringlist.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The key-command list: categories with key commands in the manager's
// order, each command with its keys; commands and categories without keys
// are left out.
TEST (CommandEditController, ListsTheCommandsWithKeysByCategory)
{
	commandtest::ManagerScope scope;
	GCommandManager& manager = scope.manager;
	manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
	manager.addCommand ("File", "Save", nullptr, UKeyCode (0, kVKeyF1 + 1));
	manager.addCommand ("File", "Export", nullptr);
	manager.addCommand ("Zoom", "Zoom In", nullptr);
	manager.addCommand ("Edit", "Delete", u"Erase", UKeyCode (0, kVKeyDelete));
	std::vector<String> lines;
	GCommandEditController::collectKeyCommandLines (manager, lines);
	std::vector<std::string> text;
	for (const String& line : lines)
		text.push_back (line.text8 ());
	String save, erase;
	ASSERT_TRUE (manager.getKeyText ("File", "Save", save));
	ASSERT_TRUE (manager.getKeyText ("Edit", "Delete", erase));
	EXPECT_EQ (text, (std::vector<std::string>{"File", std::string ("  Save  ") + save.text8 (), "Edit",
	                                           std::string ("  Erase  ") + erase.text8 ()}));
}

namespace {

const char* kSkin = R"(<skin><templates>
 <template name="KeyCommands" size="0,0,640,420" title="Key Commands">
  <view name="commandTree" size="8,8,292,300"/>
  <view name="keyList" size="308,8,192,92"/>
  <view name="keyInput" size="308,108,192,20"/>
  <view name="altKeySetList" size="308,140,192,60"/>
  <button name="showMacros" title="Show Macros" size="308,210,92,20"/>
  <view name="macroControls" size="8,310,624,100">
   <view name="macroView" size="0,0,300,100"/>
  </view>
 </template>
</templates></skin>)";

struct EditorTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	UController controller{1};
	commandtest::ManagerScope scope;
	GCommandManager& manager = scope.manager;
	UIWizard wizard;
	UIWizard* previousWizard = nullptr;
	IPtr<GCommandEditController> editor;
	IPtr<UBaseView> view;
	std::vector<std::string> alerts;
	std::vector<int32> answers; // the buttons pressed, in turn (then 1)

	void SetUp () override
	{
		manager.addCommand ("Edit", "Cut", nullptr, UKeyCode (u'x', 0, kCommandModifier));
		manager.addCommand ("Edit", "Copy", nullptr, UKeyCode (u'c', 0, kCommandModifier));
		manager.addCommand ("Edit", "Paste", nullptr);
		manager.addCommand ("Edit", "Undo", nullptr, UKeyCode (u'z', 0, kCommandModifier));
		manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
		manager.addCommand ("Zoom", "Zoom In", nullptr);
		previousWizard = UIWizard::setCurrent (&wizard);
		wizard.installServices ();
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (kSkin, (int32)strlen (kSkin), false, error, context)) << error.text8 ();
		uiServices ().runAlert = [this] (const char16* message, int32, const char16*, const char16*) {
			alerts.push_back (String (message).text8 ());
			int32 answer = answers.empty () ? 1 : answers.front ();
			if (!answers.empty ())
				answers.erase (answers.begin ());
			return answer;
		};
		build ();
	}
	void TearDown () override
	{
		view = nullptr;
		editor = nullptr;
		UIWizard::setCurrent (previousWizard);
	}
	void build ()
	{
		view = nullptr;
		editor = adoptPtr (new GCommandEditController (manager, "KeyCommands"));
		view = adoptPtr (wizard.createTemplateView ("KeyCommands", editor.get ()));
		ASSERT_TRUE (view);
		FMessage open ("Before Open");
		editor->handleMessage (&open);
	}
	void press (const char8* name)
	{
		UValue* value = editor->findValue (name);
		ASSERT_TRUE (value) << name;
		value->setValueAndNotify (1);
		value->setValue (0);
	}
	std::string keys (const char8* category, const char8* name)
	{
		String text;
		return manager.getKeyText (category, name, text) ? std::string (text.text8 ()) : std::string ("-");
	}
	std::string selected ()
	{
		GCommand* command = editor->getSelectedCommand ();
		return command ? std::string (command->getName ().text8 ()) : std::string ("-");
	}
	std::string text (const char8* name)
	{
		String value;
		editor->getTextByName (name, value);
		return value.text8 ();
	}
};

} // namespace

// The editor's views come from the template; the key list follows the
// selected command and the key input names the command a key belongs to.
TEST_F (EditorTest, BuildsItsViewsAndFollowsTheSelection)
{
	ASSERT_TRUE (editor->getCommandViewer ());
	ASSERT_TRUE (editor->getKeyList ());
	ASSERT_TRUE (editor->getKeyInput ());
	ASSERT_TRUE (editor->getMacroViewer ());
	EXPECT_EQ (editor->getMacroControls ()->getParent (), nullptr) << "the macro controls start hidden";
	press ("showMacros");
	EXPECT_NE (editor->getMacroControls ()->getParent (), nullptr);
	press ("showMacros");
	EXPECT_EQ (editor->getMacroControls ()->getParent (), nullptr);

	// Taken out, they follow the window's size by their attachment
	// (left, right and bottom in the skin below: wider, and lower).
	UView* controls = editor->getMacroControls ();
	controls->setSizeMode (UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
	const URect before (controls->getFrame ());
	editor->followWindowSize (URect (0, 0, 700, 450), URect (0, 0, 640, 420));
	EXPECT_EQ (controls->getFrame (), URect (before.left, before.top + 30, before.right + 60, before.bottom + 30));

	ASSERT_TRUE (editor->selectCommand ("Edit", "Copy"));
	EXPECT_EQ (selected (), "Copy");
	ASSERT_EQ (editor->getKeyList ()->countStrings (), 1);
	String copyKey;
	UKeyCode (u'c', 0, kCommandModifier).toString (copyKey, true);
	EXPECT_STREQ (editor->getKeyList ()->getString (0).text8 (), copyKey.text8 ());
	editor->getKeyInput ()->onKeyDown (UKeyCode (u's', 0, kCommandModifier));
	EXPECT_EQ (text ("assignedCommand"), "File - Save");
	editor->getKeyInput ()->onKeyDown (UKeyCode (0, kVKeyF1 + 7));
	EXPECT_EQ (text ("assignedCommand"), "");
	editor->getKeyInput ()->onKeyDown (UKeyCode (u'z', 0, kCommandModifier));
	press ("findCommandFromKey");
	EXPECT_EQ (selected (), "Undo");
	EXPECT_TRUE (editor->testCondition ("macroCommands") == manager.areMacrosEnabled ());
}

// The builder's slots reach the editor's operations: the macro controls are
// taken out once the template is built (before the dialog opens), "Preset"
// is the preset controller, and the dialog's events answer as they should.
TEST_F (EditorTest, TheBuildersSlotsReachTheEditorsOperations)
{
	auto fresh = adoptPtr (new GCommandEditController (manager, "KeyCommands"));
	auto freshView = adoptPtr (wizard.createTemplateView ("KeyCommands", fresh.get ()));
	ASSERT_TRUE (freshView);
	ASSERT_TRUE (fresh->getMacroControls ());
	EXPECT_EQ (fresh->getMacroControls ()->getParent (), nullptr) << "hidden before Before Open";

	FUnknown* preset = fresh->getSubController ("Preset");
	EXPECT_NE (preset, nullptr);
	EXPECT_EQ (fresh->getObject ("Preset"), preset) << "made once, the slot answers it";
	EXPECT_EQ (fresh->getSubController ("Other"), nullptr);

	struct Case
	{
		const char8* id;
		int32 answer;
	};
	for (const Case& c : {Case{"Before Open", 0}, Case{"MsgWindowSized", 1}, Case{"Idle", 0}})
	{
		FMessage message (c.id);
		EXPECT_EQ (fresh->handleEvent (&message), c.answer) << c.id;
	}
	FMessage close ("Before Close");
	EXPECT_EQ (fresh->handleMessage (&close), 1);
	EXPECT_EQ (fresh->getKeyInput (), nullptr) << "the views are let go at close";
}

// Assigning a key another command has asks first: Cancel leaves both
// commands as they were, Assign moves the key; a key the command has
// already does nothing.
TEST_F (EditorTest, AssignsAndMovesAKeyOnlyAfterAsking)
{
	editor->selectCommand ("Edit", "Copy");
	EXPECT_FALSE (editor->findValue ("assignKeyCommand")->isEnabled ()) << "no key typed: nothing to assign";
	editor->getKeyInput ()->onKeyDown (UKeyCode (u'x', 0, kCommandModifier));
	EXPECT_TRUE (editor->findValue ("assignKeyCommand")->isEnabled ());
	const std::string cut = keys ("Edit", "Cut"), copy = keys ("Edit", "Copy");
	answers = {2};
	press ("assignKeyCommand");
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_NE (alerts[0].find ("is already used as key command by \"Edit->Cut\""), std::string::npos) << alerts[0];
	EXPECT_EQ (keys ("Edit", "Cut"), cut);
	EXPECT_EQ (keys ("Edit", "Copy"), copy);
	EXPECT_FALSE (editor->isModified ());

	press ("assignKeyCommand");
	EXPECT_EQ (keys ("Edit", "Cut"), "-") << "Assign moved the key";
	EXPECT_EQ (editor->getKeyList ()->countStrings (), 2);
	EXPECT_TRUE (editor->isModified ());
	press ("assignKeyCommand");
	EXPECT_EQ (alerts.size (), 2u) << "a key the command has asks nothing";
	EXPECT_EQ (editor->getKeyList ()->countStrings (), 2);
	EXPECT_EQ (text ("assignedCommand"), "Edit - Copy");
}

// Removing asks; resetting the command brings its default keys back (taken
// from whoever had them); resetting all asks and restores every default.
TEST_F (EditorTest, RemovesAndResetsKeys)
{
	editor->selectCommand ("Edit", "Copy");
	const std::string copy = keys ("Edit", "Copy");
	answers = {2};
	press ("removeKeyCommand");
	EXPECT_EQ (keys ("Edit", "Copy"), copy) << "Cancel keeps the key";
	press ("removeKeyCommand");
	EXPECT_EQ (keys ("Edit", "Copy"), "-");
	EXPECT_EQ (editor->getKeyList ()->countStrings (), 0);
	EXPECT_NE (alerts.back ().find ("Do you want to remove this key command"), std::string::npos);

	const std::string save = keys ("File", "Save");
	manager.addKey ("File", "Save", UKeyCode (u'c', 0, kCommandModifier));
	press ("resetCurrent");
	EXPECT_EQ (keys ("Edit", "Copy"), copy);
	EXPECT_EQ (keys ("File", "Save"), save) << "the default key left the other command";

	manager.removeAllKeys ();
	answers = {2};
	press ("resetAll");
	EXPECT_EQ (keys ("Edit", "Cut"), "-");
	press ("resetAll");
	EXPECT_NE (keys ("Edit", "Cut"), "-");
	EXPECT_NE (keys ("File", "Save"), "-");
}

// A manager locked against other modules' tables (as the live edition
// keeps it) still takes the user's own edits: Assign moves the key, Reset
// brings the command's keys back, Reset All every default; the lock stays.
// Locked, Assign took the key from its owner and gave it to nobody.
TEST_F (EditorTest, ALockedManagerStillTakesTheUsersKeyEdits)
{
	manager.setFlags (GCommandManager::kLocked, true);
	editor->selectCommand ("Edit", "Copy");
	editor->getKeyInput ()->onKeyDown (UKeyCode (u'x', 0, kCommandModifier));
	press ("assignKeyCommand");
	EXPECT_EQ (keys ("Edit", "Cut"), "-");
	EXPECT_EQ (keys ("Edit", "Copy"), "(Command+C, Command+X)");
	EXPECT_TRUE (manager.isLocked ());

	editor->selectCommand ("Edit", "Cut");
	press ("resetCurrent");
	EXPECT_EQ (keys ("Edit", "Cut"), "(Command+X)");
	EXPECT_EQ (keys ("Edit", "Copy"), "(Command+C)");

	press ("resetAll");
	for (const auto& [category, name] : {std::pair {"Edit", "Cut"}, std::pair {"Edit", "Copy"}, std::pair {"Edit", "Undo"},
	                                     std::pair {"File", "Save"}})
		EXPECT_NE (keys (category, name), "-") << name << ": Reset All left it no key";
	EXPECT_TRUE (manager.isLocked ());
	EXPECT_FALSE (manager.addKey ("Zoom", "Zoom In", UKeyCode (u'q', 0, 0))) << "others are still refused";
}

// The search text becomes *text*, ignoring case; pressing search again
// goes on after the found command and wraps to the start once; a category
// name finds its first command.
TEST_F (EditorTest, SearchesTitlesAndCategoriesAndWraps)
{
	editor->setTextByName ("searchText", u"cut");
	EXPECT_EQ (selected (), "Cut");
	press ("search");
	EXPECT_EQ (selected (), "Cut") << "the only match, found again after wrapping";
	editor->setTextByName ("searchText", u"*o*");
	const std::string first = selected ();
	press ("search");
	EXPECT_NE (selected (), first);
	editor->setTextByName ("searchText", u"file");
	EXPECT_EQ (selected (), "Save") << "the category's first command";
	editor->setTextByName ("searchText", u"nothing like it");
	EXPECT_EQ (selected (), "Save");
}

// Presets: the whole manager, or with the Store column shown only what is
// checked; nothing checked stores nothing. A restored preset reaches the
// manager.
TEST_F (EditorTest, StoresPresetsOfTheCheckedCommands)
{
	auto whole = IPtr<FAttributes>::adopt (editor->createPresetAttributes (nullptr));
	ASSERT_TRUE (whole);
	EXPECT_GT (whole->countList ("Categories"), 1);

	UValue* filter = editor->findValue ("storageFilter");
	filter->setValueAndNotify (1);
	EXPECT_EQ (editor->getCommandViewer ()->getColumnList ()->count (), 3);
	EXPECT_EQ (editor->createPresetAttributes (nullptr), nullptr) << "nothing checked";

	GTree* tree = editor->getCommandViewer ()->getTree ();
	tree->findEntryMatching (manager.findCommand ("Edit", "Copy"))->setFlag (GTreeEntry::kMarked, true);
	auto checked = IPtr<FAttributes>::adopt (editor->createPresetAttributes (nullptr));
	ASSERT_TRUE (checked);
	ASSERT_EQ (checked->countList ("Categories"), 1);
	FAttributes* category = checked->nextSubAttributes ("Categories");
	String name;
	category->getString ("Name", name);
	EXPECT_STREQ (name.text8 (), "Edit");
	EXPECT_EQ (category->countList ("Commands"), 1);
	category->release ();

	manager.removeAllKeys ();
	editor->restorePreset (nullptr, checked.get ());
	EXPECT_NE (keys ("Edit", "Copy"), "-");
	EXPECT_EQ (keys ("Edit", "Cut"), "-");
}

// Macros: numbered new names with a bound, Undo refused, a command added
// at the end or after the selected step, steps and macros deleted (a macro
// used by another only after asking).
TEST_F (EditorTest, EditsMacros)
{
	manager.setMacrosEnabled (true);
	build ();
	manager.createMacro ("New Command", u"New Command");
	manager.createMacro ("New Command 01", u"New Command 01");
	GCommand* made = editor->newMacro ();
	ASSERT_TRUE (made);
	EXPECT_STREQ (made->getName ().text8 (), "New Command 02");
	auto* macro = static_cast<GMacroCommand*> (made);

	GTree* macros = editor->getMacroViewer ()->getTree ();
	editor->getMacroViewer ()->focusEntry (macros->findEntryMatching (macro), false, false, true);
	editor->selectCommand ("Edit", "Undo");
	press ("addToMacro");
	EXPECT_EQ (macro->countSteps (), 0);
	EXPECT_NE (alerts.back ().find ("not allowed to be used in a macro"), std::string::npos);
	editor->selectCommand ("Edit", "Copy");
	press ("addToMacro");
	editor->selectCommand ("Edit", "Cut");
	press ("addToMacro");
	ASSERT_EQ (macro->countSteps (), 2);
	GTreeEntry* copyStep = macros->findEntryMatching (macro)->getFirstChild ();
	ASSERT_TRUE (copyStep);
	editor->getMacroViewer ()->focusEntry (copyStep, false, false, true);
	editor->selectCommand ("Edit", "Paste");
	press ("addToMacro");
	ASSERT_EQ (macro->countSteps (), 3);
	EXPECT_STREQ (macro->getStep (1)->getName ().text8 (), "Paste") << "inserted after the selected step";

	editor->getMacroViewer ()->focusEntry (macros->findEntryMatching (macro)->getFirstChild (), false, false, true);
	press ("deleteMacro");
	EXPECT_EQ (macro->countSteps (), 2);

	GMacroCommand* outer = manager.createMacro ("Outer", u"Outer");
	outer->appendCommand (macro);
	editor->refreshTrees ();
	editor->getMacroViewer ()->focusEntry (macros->findEntryMatching (macro), false, false, true);
	answers = {2};
	press ("deleteMacro");
	EXPECT_TRUE (manager.findCommand ("Macro", "New Command 02")) << "Cancel keeps it";
	EXPECT_NE (alerts.back ().find ("used in another macro ('Outer')"), std::string::npos);
	press ("deleteMacro");
	EXPECT_FALSE (manager.findCommand ("Macro", "New Command 02"));
	EXPECT_EQ (outer->countSteps (), 0);

	// Every numbered name taken: no macro, and the search ends.
	for (int32 i = 1; i <= GCommandEditController::kMaxMacroNumber; i++)
	{
		char name[32];
		snprintf (name, sizeof (name), "New Command %02d", (int)i);
		manager.createMacro (name, nullptr);
	}
	EXPECT_EQ (editor->newMacro (), nullptr);
}

// A command used twice in a macro: deleting the selected step takes out
// that one, not the first of the same command. A command or macro that goes
// leaves no step of it behind in any macro.
TEST_F (EditorTest, DeletesTheSelectedStepOfACommandUsedTwice)
{
	manager.setMacrosEnabled (true);
	build ();
	GMacroCommand* macro = manager.createMacro ("Twice", u"Twice");
	GCommand* copy = manager.findCommand ("Edit", "Copy");
	GCommand* cut = manager.findCommand ("Edit", "Cut");
	ASSERT_TRUE (macro && copy && cut);
	macro->appendCommand (copy);
	macro->appendCommand (cut);
	macro->appendCommand (copy);
	editor->refreshTrees ();
	auto steps = [&] (GMacroCommand* of) {
		std::string names;
		for (int32 i = 0; i < of->countSteps (); i++)
			names += std::string (i ? " " : "") + of->getStep (i)->getName ().text8 ();
		return names;
	};

	GTree* macros = editor->getMacroViewer ()->getTree ();
	auto step = [&] (int32 index) {
		GTreeEntry* entry = macros->findEntryMatching (macro);
		macros->expandEntry (entry, true);
		return entry->getChildAt (index);
	};
	ASSERT_TRUE (step (2));
	editor->getMacroViewer ()->focusEntry (step (2), false, false, true);
	editor->selectCommand ("Edit", "Paste");
	press ("addToMacro");
	EXPECT_EQ (steps (macro), "Copy Cut Copy Paste") << "added after the selected (last) Copy";
	editor->getMacroViewer ()->focusEntry (step (2), false, false, true);
	press ("deleteMacro");
	EXPECT_EQ (steps (macro), "Copy Cut Paste") << "the selected (last) Copy goes";

	GMacroCommand* outer = manager.createMacro ("Outer", u"Outer");
	outer->appendCommand (macro);
	outer->appendCommand (cut);
	outer->appendCommand (macro);
	macro->appendCommand (copy);
	manager.removeCommand ("Edit", "Copy");
	EXPECT_EQ (steps (macro), "Cut Paste") << "both steps of the removed command";
	manager.removeCommand ("Macro", "Twice");
	EXPECT_EQ (steps (outer), "Cut") << "both steps of the removed macro";
}

// Import: the file chosen through the selector, a refused file told.
TEST_F (EditorTest, ImportsThroughTheFileSelector)
{
	String folder;
	ASSERT_TRUE (wellKnownFolderPath (FNPath::kTemporaryItems, folder));
	const std::filesystem::path good = std::filesystem::path (folder.text8 ()) / "old.key";
	const std::filesystem::path bad = std::filesystem::path (folder.text8 ()) / "bad.key";
	std::ofstream (good) << "x\n# Key Commands File\n# Version: 1.1\n\"Edit\" \"Paste\" \"F6\"\n";
	std::ofstream (bad) << "not\none\n";
	std::filesystem::path chosen = good;
	bool cancel = true;
	uiServices ().selectFile = [&] (const char16*, const CmContainer* types) -> FNPath* {
		int32 offered = 0;
		for (int32 i = 0; i < types->count (); i++)
			offered += types->at (i) ? 1 : 0;
		EXPECT_EQ (offered, 2);
		return cancel ? nullptr : new FNPath (String (chosen.string ().c_str ()).text16 (), FPath::kFile);
	};
	EXPECT_FALSE (editor->importKeyFile ());
	cancel = false;
	EXPECT_TRUE (editor->importKeyFile ());
	EXPECT_NE (keys ("Edit", "Paste"), "-");
	EXPECT_EQ (keys ("Edit", "Copy"), "-");
	chosen = bad;
	EXPECT_FALSE (editor->importKeyFile ());
	ASSERT_FALSE (alerts.empty ());
	EXPECT_EQ (alerts.back (), "This is not a key commands file!");
}

// Alternative sets: stored under the typed name, listed, loaded and
// deleted from the list.
TEST_F (EditorTest, StoresLoadsAndDeletesAlternativeSets)
{
	int32 delay = 50;
	for (uint32 keysym : {(uint32)'t', (uint32)'w', (uint32)'o', 0xFF0Du})
	{
		HeadlessKeyEvent key;
		key.keysym = keysym;
		headless.platform ().postKey (key, true, delay);
		headless.platform ().postKey (key, false, delay + 5);
		delay += 20;
	}
	auto enabled = [this] (const char8* name) { return editor->findValue (name)->isEnabled (); };
	EXPECT_FALSE (enabled ("loadAlternateSet")) << "no set stored: nothing to load";
	EXPECT_FALSE (enabled ("deleteAlternateSet"));
	press ("storeAlternateSet");
	UStringList* sets = editor->getAlternativeSetList ();
	ASSERT_EQ (sets->countStrings (), 1);
	EXPECT_STREQ (sets->getString (0).text8 (), "two");
	EXPECT_FALSE (enabled ("loadAlternateSet")) << "listed but not chosen";

	manager.removeAllKeys ();
	sets->select (0);
	EXPECT_TRUE (enabled ("loadAlternateSet"));
	EXPECT_TRUE (enabled ("deleteAlternateSet"));
	press ("loadAlternateSet");
	EXPECT_NE (keys ("Edit", "Copy"), "-") << "the stored keys are back";
	press ("deleteAlternateSet");
	EXPECT_EQ (sets->countStrings (), 0);
	EXPECT_FALSE (enabled ("loadAlternateSet")) << "the chosen set is gone";
	EXPECT_FALSE (enabled ("deleteAlternateSet"));
}

// A button with nothing to work on is grey: Remove without a key of the
// command chosen (a command with no key, the last key removed), Find
// without a key typed.
TEST_F (EditorTest, GreysTheButtonsWithNothingToWorkOn)
{
	auto enabled = [this] (const char8* name) { return editor->findValue (name)->isEnabled (); };
	editor->selectCommand ("Edit", "Paste");
	EXPECT_EQ (editor->getKeyList ()->countStrings (), 0);
	EXPECT_FALSE (enabled ("removeKeyCommand")) << "Paste has no key to remove";
	EXPECT_TRUE (enabled ("resetCurrent"));
	EXPECT_FALSE (enabled ("findCommandFromKey")) << "no key typed: nothing to find";

	editor->selectCommand ("Edit", "Copy");
	EXPECT_TRUE (enabled ("removeKeyCommand")) << "Copy's key is chosen";
	editor->getKeyList ()->deselectAll ();
	EXPECT_FALSE (enabled ("removeKeyCommand")) << "no key chosen";
	editor->getKeyList ()->select (0);
	press ("removeKeyCommand");
	EXPECT_EQ (keys ("Edit", "Copy"), "-");
	EXPECT_FALSE (enabled ("removeKeyCommand")) << "the last key is gone";

	editor->getKeyInput ()->onKeyDown (UKeyCode (u'x', 0, kCommandModifier));
	EXPECT_TRUE (enabled ("findCommandFromKey"));
	press ("findCommandFromKey");
	EXPECT_EQ (selected (), "Cut");
	EXPECT_TRUE (enabled ("removeKeyCommand")) << "the found command's key is chosen";
}

// The editor runs modally from the skin's template; the File / Key
// Commands action reaching the dialog closes it. Without the template no
// editor opens.
TEST_F (EditorTest, RunsModallyAndClosesOnItsOwnCommand)
{
	int32 answer = 0;
	int32 timer = 0;
	timer = headless.platform ().addTimer (50, [&] {
		headless.platform ().removeTimer (timer);
		auto action = adoptPtr (new GAction ("File", "Key Commands"));
		answer = action->interpret (true);
	});
	EXPECT_TRUE (manager.openEditor ());
	EXPECT_EQ (answer, 1) << "the dialog took its own command";

	UIWizard empty;
	UIWizard::setCurrent (&empty);
	EXPECT_FALSE (GCommandEditController::openEditor (manager)) << "no template, no editor";
	UIWizard::setCurrent (&wizard);
}
