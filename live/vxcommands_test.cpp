#include "live/pveloraliveapplication.h"

#include "live/livetestsupport.h"
#include "live/vxaudioporthandler.h"
#include "live/vxrecordpanelcontroller.h"
#include "live/vxsettingscontroller.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "editors/audiosystem/paudiosystemcontroller.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandeditcontroller.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/app/uiservices.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "ui/views/uviewtestsupport.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "storage/fnpath.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorview.h"
#include "ui/menus/umenubar.h"
#include "core/fmessenger.h"
#include "ui/menus/ucustommenubar.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/graphics/uscheme.h"

#include <gtest/gtest.h>

#include "core/textcodec.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string cmdText (const ConstString& text)
{
	return String (text).text8 ();
}

/** The menu's items as "title|tag|name" (separators "-"). */
std::vector<std::string> cmdItems (UMenu* menu)
{
	std::vector<std::string> out;
	for (int32 i = 0; menu && i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		const std::string title = String (item->getTitle ()).text8 ();
		if (title == "~-~")
			out.push_back ("-");
		else
			out.push_back (title + "|" + std::to_string (item->getTag ()) + "|" + String (item->getName ()).text8 ());
	}
	return out;
}

bool cmdHolds (MDataNode* list, MEvent* event)
{
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (list->childAt (i) == event)
			return true;
	return false;
}

/** Records the messages it hears. */
class CmdHeard : public FController
{
public:
	std::vector<std::string> heard;
	int32 handleControllerMessage (FMessage* message) override
	{
		heard.push_back (message->getId ());
		return 0;
	}
};

} // namespace

TEST (LiveCommands, TheTableHoldsTheEditionsCommandsAndKeys)
{
	const GCommandRecord* records = PVeloraLiveApplication::commandRecords ();
	ASSERT_EQ (PVeloraLiveApplication::countCommandRecords (), 160);
	auto find = [&] (const char8* category, const char8* name, int32 nth) -> const GCommandRecord* {
		for (int32 i = 0; i < PVeloraLiveApplication::countCommandRecords (); i++)
			if (std::string (records[i].category) == category && std::string (records[i].name) == name && nth-- == 0)
				return &records[i];
		return nullptr;
	};
	struct Case
	{
		const char8* category;
		const char8* name;
		int32 nth;
		char8 character;
		uint8 virtualKey, modifiers;
	};
	const Case cases[] = {
	    {"File", "New", 0, 'n', 0, kCommandModifier},
	    {"Edit", "Delete", 1, 0, kVKeyBackspace, 0},
	    {"Edit", "Activate Next Part", 0, 0, 0, 0},
	    {"Transport", "Record", 0, 0, kVKeyMultiply, 0},
	    {"Nudge", "Down", 0, 0, kVKeyDown, kCommandModifier | kShiftModifier},
	    {"Transport", "Record", 1, 0, kVKeyReturn, kShiftModifier},
	    {"Transport", "Lock Record", 1, 0, kVKeyReturn, kCommandModifier},
	    {"Transport", "To Marker 9", 1, '9', 0, kShiftModifier},
	    {"Transport", "Set Marker 3", 0, 0, kVKeyNumpad0 + 3, kCommandModifier},
	    {"Transport", "Return to Zero", 1, ',', 0, 0},
	    {"Zoom", "Zoom Full", 0, 'f', 0, kShiftModifier},
	    {"Zoom", "Zoom to Locators", 0, 0, 0, 0},
	    {"Project", "Settings", 0, 0, kVKeyF1 + 1, 0},
	    {"Project", "Open Markers", 0, 'm', 0, kCommandModifier | kShiftModifier},
	    {"Project", "Open Record Folder", 0, 0, 0, 0},
	    {"Audio", "Open Fade Editors", 0, 0, 0, 0},
	    {"Audio", "Open Crossfade Editor", 0, 0, 0, 0},
	    {"Audio", "Open Event Info", 0, 0, 0, 0},
	    {"Audio", "Freeze Edits", 0, 0, 0, 0},
	    {"Audio", "Bounce", 0, 0, 0, 0},
	    {"Audio", "Delete Overlaps", 0, 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.category) + "/" + c.name);
		const GCommandRecord* record = find (c.category, c.name, c.nth);
		ASSERT_TRUE (record);
		EXPECT_EQ (record->character, c.character);
		EXPECT_EQ (record->virtualKey, c.virtualKey);
		EXPECT_EQ (record->modifiers, c.modifiers);
	}
	EXPECT_EQ (std::string (find ("Transport", "Lock Record", 0)->titleKey), "Easy Record");
	EXPECT_EQ (std::string (find ("Project", "Remove Track", 0)->titleKey), "Remove Selected Tracks");
}

// One run of the application (a suite of its own).
TEST (LiveMenus, MenusGlobalEditingAndTheSettingsDialog)
{
	livetest::MainRun run;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		// The edition's menus.
		UMenuBar* bar = UController::instance ()->getMenuBar ();
		EXPECT_TRUE (bar);
		if (!bar)
			return true;
		std::vector<std::string> file = cmdItems (bar->getMenu (0));
		EXPECT_GE (file.size (), 6u);
		if (file.size () < 6)
			return true;
		EXPECT_EQ (std::vector<std::string> (file.begin (), file.begin () + 6),
		           (std::vector<std::string>{"New Project...|1|kNewMenuItem", "Open...|2|kOpenMenuItem",
		                                     "Close|3|kCloseMenuItem", "-", "Save|4|kSaveMenuItem",
		                                     "Save As...|5|kSaveAsMenuItem"}));
		EXPECT_EQ (file.back (), "Quit|7|quit item");
		// The recent projects as a submenu after a separator, before Quit's.
		{
			UMenu* fileMenu = bar->getMenu (0);
			UMenu* recent = nullptr;
			for (int32 i = 0; i < fileMenu->countItems (); i++)
				if (UMenu* sub = fileMenu->getItem (i)->getSubMenu ();
				    sub && String (sub->getTitle ()) == String (u"Recent Projects"))
					recent = sub;
			EXPECT_NE (recent, nullptr) << "File / Recent Projects";
			if (recent)
			{
				EXPECT_FALSE (recent->isHidden ());
				EXPECT_EQ (std::vector<std::string> (file.end () - 4, file.end ()),
				           (std::vector<std::string>{"-", "Recent Projects|0|Recent Projects", "-", "Quit|7|quit item"}));
			}
		}
		EXPECT_EQ (std::count_if (file.begin (), file.end (),
		                          [] (const std::string& item) { return item.rfind ("Settings...|", 0) == 0; }),
		           1)
		    << "one settings item";
		UMenuItem* undo = run.application->findMenuItem (UApplication::kUndoTag);
		EXPECT_TRUE (undo && !undo->isEnabled ());
		EXPECT_TRUE (bar->getMenu (2) && cmdText (bar->getMenu (2)->getName ()) == "Project");
		// The bar shows atop the main window; the Project menu opens the
		// record panel first.
		UWindow* mainWindow = UDesktop::instance ()->getMainWindow ();
		EXPECT_EQ (mainWindow->getMenuBar (), bar);
		// The skin's "MenuBar" draws it, a button per menu at the window's
		// top: the one bar on screen (none of the platform's beside it).
		struct IsDrawnBar : UViewFilter
		{
			bool matches (UView* view) const override { return FCast<UCustomMenuBar> (view) != nullptr; }
		} isDrawnBar;
		auto* drawn = FCast<UCustomMenuBar> (mainWindow->findView (&isDrawnBar, true));
		EXPECT_TRUE (drawn);
		if (drawn)
		{
			EXPECT_EQ (drawn->getMenuBar (), bar);
			EXPECT_EQ (drawn->countChildren (), bar->countMenus ());
			auto* first = FCast<UMenuBarButton> (drawn->getChildAt (0));
			EXPECT_TRUE (first && first->getMenu () == bar->getMenu (0) && cmdText (first->getName ()) == "File");
			UPoint corner (0, 0);
			drawn->localToWindow (corner);
			EXPECT_EQ (corner.y, 0) << "at the window's top";
			EXPECT_EQ (bar->getPlatformMenu (), nullptr) << "no platform bar";
			// F10 asks the File menu to open (taken off again here: the
			// popup's own loop would run inside this step).
			mainWindow->activate (true);
			EXPECT_EQ (UDesktop::instance ()->getActiveWindow (), mainWindow);
			if (first)
			{
				EXPECT_TRUE (UController::instance ()->dispatchKeyDown (UKeyCode (0, kVKeyF1 + 9, 0)));
				EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<FObject*> (first), "popup"));
				FMessenger::instance ()->removeMessages (static_cast<FObject*> (first));
			}
		}
		const std::vector<std::string> project = cmdItems (bar->getMenu (2));
		EXPECT_TRUE (project.size () > 4 && project[0] == "Record Panel...|0|" && project[1] == "Markers...|0|" &&
		             project[2] == "Event Editor...|0|" && project[3] == "-");

		// "Global Editing" twice: on, stored, then off again.
		auto action = adoptPtr (new GAction ("Edit", "Global Editing"));
		EXPECT_FALSE (run.application->isGlobalEditMode ());
		EXPECT_EQ (action->interpret (true), 1);
		EXPECT_TRUE (run.application->isGlobalEditMode ());
		int32 stored = -1;
		EXPECT_TRUE (FDefaultPool::instance ().findGroup ("Edit", 0, true)->getInt ("Global Edit Mode", stored));
		EXPECT_EQ (stored, 1);
		EXPECT_EQ (action->interpret (true), 1);
		EXPECT_FALSE (run.application->isGlobalEditMode ());
		FDefaultPool::instance ().findGroup ("Edit", 0, true)->getInt ("Global Edit Mode", stored);
		EXPECT_EQ (stored, 0);

		// Commands that need a project are not possible without one.
		for (const char8* name : {"Record Panel", "Open Markers", "Open Event Editor", "Restore Default Setup",
		                          "Show Marker Track", "Add Audio Tracks", "Delete Unused Audio Files"})
		{
			auto needs = adoptPtr (new GAction ("Project", name));
			EXPECT_EQ (needs->interpret (false), -1) << name;
		}
		// The mixer's selected channels' commands: no channel is selected.
		for (const char8* name : {"File: Save Selected Channels", "File: Load Selected Channels"})
		{
			auto needs = adoptPtr (new GAction ("Mixer", name));
			EXPECT_EQ (needs->interpret (false), -1) << name;
		}

		// "Preferences" opens the settings dialog: without a project, no
		// project part and no track count button.
		auto preferences = adoptPtr (new GAction ("File", "Preferences"));
		EXPECT_EQ (preferences->interpret (true), 1);
		UWindow* dialog = livetest::shownWindow ("VXSettingsController");
		EXPECT_TRUE (dialog);
		if (!dialog)
			return true;
		auto* settings = dynamic_cast<VXSettingsController*> (dialog->getController ());
		EXPECT_TRUE (settings);
		EXPECT_FALSE (settings->testCondition ("hasProject"));
		EXPECT_FALSE (settings->testCondition ("isRecording"));
		EXPECT_FALSE (settings->findValue ("adjustTrackCount"));
		// The audio page is the shipped skin's "AudioSystemSetup", also the
		// device-layer manager's setup view (registered by a start-up hook
		// of the program's).
		PAudioSystemController::registerSetupView ();
		IPtr<PTiroxManager> ownManager;
		PTiroxManager* manager = PTiroxManager::instance ();
		if (!manager)
		{
			ownManager = adoptPtr (new PTiroxManager);
			manager = ownManager.get ();
		}
		auto setup = IPtr<CmObject>::adopt (FComponentRegistry::instance ()->createView (manager, nullptr, "Setup"));
		auto* setupView = dynamic_cast<UView*> (setup.get ());
		EXPECT_TRUE (setupView && setupView->countChildren () > 20);
		// "ok" applies every part before the window (which holds the
		// controller's last reference) closes.
		auto heard = adoptPtr (new CmdHeard);
		settings->addController ("probe", heard.get ());
		settings->findValue ("ok")->setValueAndNotify (1);
		EXPECT_EQ (heard->heard, (std::vector<std::string>{"apply"}));
		return true;
	});
	run.script.add ([&] {
		// "Show Marker Track" puts the marker track into the track list and
		// takes it out again, one undo step each.
		run.chooser.answers = {run.projectFolder ("Markers")};
		EXPECT_TRUE (run.application->newDocument (0));
		MRoot* root = MProject::instance ()->getRoot ();
		EXPECT_TRUE (root && root->getMarkerTrack ());
		// A new project holds no audio file: nothing to delete.
		EXPECT_EQ (adoptPtr (new GAction ("Project", "Delete Unused Audio Files"))->interpret (false), -1);
		if (!root || !root->getMarkerTrack ())
			return true;
		MTrackList* list = root->getTrackList ();
		const bool before = cmdHolds (list, root->getMarkerTrack ());
		auto show = adoptPtr (new GAction ("Project", "Show Marker Track"));
		EXPECT_EQ (show->interpret (false), 1);
		EXPECT_EQ (show->interpret (true), 1);
		EXPECT_EQ (cmdHolds (list, root->getMarkerTrack ()), !before);
		EXPECT_EQ (show->interpret (true), 1);
		EXPECT_EQ (cmdHolds (list, root->getMarkerTrack ()), before);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		EXPECT_FALSE (livetest::shownWindow ("VXSettingsController")) << "closed after apply";
		// "cancel" closes without applying.
		EXPECT_TRUE (run.application->openSettingsDialog ());
		UWindow* dialog = livetest::shownWindow ("VXSettingsController");
		EXPECT_TRUE (dialog);
		if (!dialog)
			return true;
		auto* settings = dynamic_cast<VXSettingsController*> (dialog->getController ());
		auto heard = adoptPtr (new CmdHeard);
		settings->addController ("probe", heard.get ());
		settings->findValue ("cancel")->setValueAndNotify (1);
		EXPECT_TRUE (heard->heard.empty ());
		return true;
	});
	run.script.add ([&] {
		EXPECT_FALSE (livetest::shownWindow ("VXSettingsController"));
		return true;
	});
	EXPECT_TRUE (run.run ());
}

/** The desktop's windows, shown or hidden, whose controller is of the class. */
int32 cmdCountWindows (const char8* className)
{
	int32 count = 0;
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
			if (auto* object = dynamic_cast<FObject*> (window->getController ()); object && object->isTypeOf (className, true))
				count++;
	return count;
}

// The settings dialog hidden by its close box lives on, a dependent of the
// port handler: after its project closed, the next change the handler told
// (a port setup switched) read the closed project's freed document and the
// program crashed. The dialog looks at the open project only, while it is
// its own.
TEST (LiveSettingsDialog, AHiddenDialogOutlivesItsProjectSafely)
{
	livetest::MainRun run;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		run.chooser.answers = {run.projectFolder ("Hidden")};
		EXPECT_TRUE (run.application->newDocument (0));
		auto open = adoptPtr (new GAction ("File", "Preferences"));
		EXPECT_EQ (open->interpret (true), 1);
		UWindow* dialog = livetest::shownWindow ("VXSettingsController");
		EXPECT_TRUE (dialog);
		if (dialog)
			UWindow::postClose (dialog);
		return true;
	});
	run.script.add ([&] {
		EXPECT_FALSE (livetest::shownWindow ("VXSettingsController")) << "hidden";
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		EXPECT_FALSE (MProject::instance () && MProject::instance ()->getRoot ()) << "no project open";
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			ports->notifyChanged ();
		return true;
	});
	run.script.add ([&] {
		// A new project: the next dialog is built over it.
		run.chooser.answers = {run.projectFolder ("Next")};
		EXPECT_TRUE (run.application->newDocument (0));
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			ports->notifyChanged ();
		auto open = adoptPtr (new GAction ("File", "Preferences"));
		EXPECT_EQ (open->interpret (true), 1);
		UWindow* dialog = livetest::shownWindow ("VXSettingsController");
		EXPECT_TRUE (dialog);
		if (dialog)
			dialog->getController ()->findValue ("cancel")->setValueAndNotify (1);
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// The settings dialog is one: a second command while it shows brings it to
// the front; closed by its close box (only hidden), the next command builds
// it anew and the hidden one goes for good.
TEST (LiveSettingsDialog, OneDialogInFrontOrBuiltAnewAfterItsCloseBox)
{
	livetest::MainRun run;
	IPtr<UWindow> closed;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		for (const char8* category : {"File", "Project"})
		{
			auto open = adoptPtr (new GAction (category, category == std::string ("File") ? "Preferences" : "Settings"));
			EXPECT_EQ (open->interpret (true), 1) << category;
		}
		EXPECT_EQ (cmdCountWindows ("VXSettingsController"), 1) << "one dialog";
		UWindow* dialog = livetest::shownWindow ("VXSettingsController");
		EXPECT_TRUE (dialog);
		if (!dialog)
			return true;
		EXPECT_EQ (UDesktop::instance ()->getWindowAt (0), dialog) << "in front";
		// Without a project its pane says why its format settings are not
		// there (it stood empty).
		std::function<bool (UView*)> says = [&] (UView* view) {
			if (std::u16string (view->getName ().text16 ()) == u"No project is open.")
				return true;
			for (UView* child : view->getChildren ())
				if (says (child))
					return true;
			return false;
		};
		EXPECT_TRUE (says (dialog)) << "no project: the pane says so";
		// Laid out for a 1024 x 768 screen, room left for the window's
		// frame: every control lies whole inside the dialog.
		EXPECT_LE (dialog->getWidth (), 1000);
		EXPECT_LE (dialog->getHeight (), 700);
		for (UView* child : dialog->getChildren ())
		{
			const URect& at = child->getFrame ();
			EXPECT_TRUE (at.left >= 0 && at.top >= 0 && at.right <= dialog->getWidth () && at.bottom <= dialog->getHeight ())
			    << std::string (child->getName ().text8 ()) << " leaves the dialog";
		}
		closed = sharePtr (dialog);
		UWindow::postClose (dialog);
		return true;
	});
	run.script.add ([&] {
		if (!closed)
			return true;
		EXPECT_FALSE (livetest::shownWindow ("VXSettingsController")) << "closed";
		auto open = adoptPtr (new GAction ("File", "Preferences"));
		EXPECT_EQ (open->interpret (true), 1);
		UWindow* again = livetest::shownWindow ("VXSettingsController");
		EXPECT_TRUE (again) << "opened again";
		if (!again)
			return true;
		EXPECT_TRUE (again->isOpen ());
		EXPECT_EQ (UDesktop::instance ()->getWindowAt (0), again) << "in front";
		EXPECT_EQ (cmdCountWindows ("VXSettingsController"), 1) << "the hidden one went for good";
		again->getController ()->findValue ("cancel")->setValueAndNotify (1);
		return true;
	});
	EXPECT_TRUE (run.run ());
	closed = nullptr;
}

/** Performs File / Key Commands twice: one key-command window, shown (the
 * second time brings it to the front). */
UWindow* cmdOpenKeyCommands ()
{
	auto open = adoptPtr (new GAction ("File", "Key Commands"));
	EXPECT_EQ (open->interpret (true), 1);
	UWindow* window = livetest::shownWindow ("GCommandEditController");
	EXPECT_TRUE (window);
	EXPECT_EQ (open->interpret (true), 1);
	EXPECT_EQ (livetest::shownWindow ("GCommandEditController"), window) << "a second time brings the same window to the front";
	return window;
}

// "Key Commands" opens the key-command window as a floating panel of the
// main window; left open at quit, it goes with the main window, and a second
// run in the same process starts with a main window of its own.
TEST (LiveKeyCommands, TheListLeftOpenAtQuitGoesWithTheMainWindow)
{
	for (int32 pass = 0; pass < 2; pass++)
	{
		SCOPED_TRACE (pass);
		livetest::MainRun run;
		run.script.add ([&] {
			if (!run.main ())
				return false;
			cmdOpenKeyCommands ();
			return true;
		});
		IPtr<UWindow> mainWindow;
		run.script.add ([&] {
			mainWindow = sharePtr (UDesktop::instance ()->getMainWindow ());
			EXPECT_TRUE (mainWindow);
			// The open list does not refuse the quit.
			auto quit = adoptPtr (new GAction ("File", "Quit"));
			EXPECT_GT (quit->interpret (true), 0);
			return true;
		});
		EXPECT_TRUE (run.run ());
		ASSERT_TRUE (mainWindow);
		EXPECT_FALSE (mainWindow->hasPlatformWindow ()) << "the main window closed at quit";
		EXPECT_EQ (mainWindow->addRef (), 2u) << "only this test holds it";
		mainWindow->release ();
	}
}

// The key-command window is the key-command editor: the command tree, the
// key list and the key input of the editor's template; the program's own
// key brings it to the front, its "ok" closes it.
TEST (LiveKeyCommands, TheWindowIsTheEditorAndItsOkClosesIt)
{
	livetest::MainRun run;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		UWindow* window = cmdOpenKeyCommands ();
		if (!window)
			return true;
		auto* editor = dynamic_cast<GCommandEditController*> (window->getController ());
		EXPECT_TRUE (editor);
		if (!editor)
			return true;
		EXPECT_TRUE (editor->getCommandViewer ());
		EXPECT_TRUE (editor->getKeyList ());
		EXPECT_TRUE (editor->getKeyInput ());
		EXPECT_TRUE (editor->selectCommand ("File", "Key Commands")) << "every command is listed";
		EXPECT_TRUE (editor->getMacroControls () && !editor->getMacroControls ()->getParent ())
		    << "the macro controls start hidden";
		editor->findValue ("ok")->setValueAndNotify (1);
		EXPECT_FALSE (livetest::shownWindow ("GCommandEditController")) << "ok closed it";
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// The key-command window follows its macro controls: shown, the window
// grows by them and they sit whole inside it at its bottom margin; hidden,
// it is smaller by as much (no band under the buttons), before and after.
TEST (LiveKeyCommands, TheWindowFollowsTheMacroControls)
{
	livetest::MainRun run;
	GCommandEditController* editor = nullptr;
	UWindow* window = nullptr;
	UView* parent = nullptr;
	int32 hiddenHeight = 0;
	// The bottom of a view in the window's client area.
	auto bottomInWindow = [] (UView* view) {
		UPoint corner (0, view->getHeight ());
		view->localToWindow (corner);
		return corner.y;
	};
	auto press = [&] {
		UValue* show = editor->findValue ("showMacros");
		show->setValueAndNotify (show->getValue () + 1);
	};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		window = cmdOpenKeyCommands ();
		editor = window ? dynamic_cast<GCommandEditController*> (window->getController ()) : nullptr;
		EXPECT_TRUE (editor && editor->getMacroControls ());
		return true;
	});
	run.script.add ([&] {
		if (!editor)
			return true;
		hiddenHeight = window->getClientRect ().getHeight ();
		press ();
		return true;
	});
	run.script.add ([&] {
		if (!editor)
			return true;
		UView* controls = editor->getMacroControls ();
		parent = controls->getParent ();
		EXPECT_TRUE (parent) << "shown";
		if (!parent)
			return true;
		// This program runs no macros: the list's place says so, and no
		// "New Macro" is offered that would make nothing.
		std::vector<std::string> names;
		livetest::viewNames (controls, names);
		EXPECT_NE (std::find (names.begin (), names.end (), "Macros are switched off in this program:"), names.end ());
		EXPECT_EQ (std::find (names.begin (), names.end (), "New Macro"), names.end ()) << "no button that makes nothing";
		EXPECT_FALSE (editor->getMacroViewer ()) << "no empty list";
		const int32 height = window->getClientRect ().getHeight ();
		UScheme* scheme = UScheme::getCurrent ();
		EXPECT_EQ (height, hiddenHeight + controls->getHeight () + (scheme ? scheme->getSize (0) : 8))
		    << "the window grew by the controls and the spacing above them";
		EXPECT_EQ (bottomInWindow (controls), height - 8) << "whole inside the window, at its bottom margin";
		press ();
		return true;
	});
	run.script.add ([&] {
		if (!parent)
			return true;
		EXPECT_FALSE (editor->getMacroControls ()->getParent ()) << "hidden";
		const int32 height = window->getClientRect ().getHeight ();
		EXPECT_EQ (height, hiddenHeight) << "the window shrank back";
		int32 lowest = 0;
		for (UView* view : parent->getChildren ())
			lowest = std::max (lowest, bottomInWindow (view));
		EXPECT_EQ (height - lowest, 8) << "the buttons keep the bottom margin, no band under them";
		editor->findValue ("ok")->setValueAndNotify (1);
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// Closed by its "ok" or by its close box, the key-command window is only
// hidden: File / Key Commands opens it again, a new window whose editor has
// its views in place, and the hidden one is gone.
TEST (LiveKeyCommands, AClosedWindowOpensAgain)
{
	for (const bool byOk : {true, false})
	{
		SCOPED_TRACE (byOk ? "ok" : "close box");
		livetest::MainRun run;
		IPtr<UWindow> closed;
		run.script.add ([&] {
			if (!run.main ())
				return false;
			UWindow* window = cmdOpenKeyCommands ();
			if (!window)
				return true;
			closed = sharePtr (window);
			if (byOk)
				window->getController ()->findValue ("ok")->setValueAndNotify (1);
			else
				UWindow::postClose (window);
			return true;
		});
		run.script.add ([&] {
			EXPECT_FALSE (livetest::shownWindow ("GCommandEditController")) << "closed";
			auto open = adoptPtr (new GAction ("File", "Key Commands"));
			EXPECT_EQ (open->interpret (true), 1);
			UWindow* again = livetest::shownWindow ("GCommandEditController");
			EXPECT_TRUE (again) << "opened again";
			if (!again)
				return true;
			EXPECT_NE (again, closed.get ());
			EXPECT_FALSE (closed->hasPlatformWindow ()) << "the hidden window went for good";
			auto* editor = dynamic_cast<GCommandEditController*> (again->getController ());
			EXPECT_TRUE (editor && editor->getCommandViewer () && editor->getCommandViewer ()->isAttached ());
			EXPECT_TRUE (editor && editor->selectCommand ("File", "Key Commands"));
			return true;
		});
		EXPECT_TRUE (run.run ());
		closed = nullptr;
	}
}

/** Counts the views of the tree that show but are not attached (a window
 * shown again must attach what it shows). */
int32 cmdDetachedShownViews (UView* view)
{
	int32 count = view->isShown () && !view->isAttached () ? 1 : 0;
	for (int32 i = 0; view->isShown () && i < view->countChildren (); i++)
		count += cmdDetachedShownViews (view->getChildAt (i));
	return count;
}

int32 cmdCountViews (UView* view)
{
	int32 count = 1;
	for (int32 i = 0; i < view->countChildren (); i++)
		count += cmdCountViews (view->getChildAt (i));
	return count;
}

// Each floating panel a command brings to the front, closed with its close
// box (a user's close: only hidden), opens again with the same command: it
// shows, its views attached, with the state the user left. The record panel
// is the same panel with the same controller (all it holds stays); the
// key-command editor is built anew over the current keys, the notepad anew
// over the project's notepad, which kept the text the user typed.
TEST (LiveFloatingPanels, AClosedPanelOpensAgainWithItsState)
{
	struct Case
	{
		const char8* category;
		const char8* name;
		const char8* controllerClass;
		bool samePanel;
	};
	const Case cases[] = {
	    {"Project", "Record Panel", "VXRecordPanelController", true},
	    {"File", "Key Commands", "GCommandEditController", false},
	    {"Project", "Notepad", "UTextEditorPanel", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.category) + "/" + c.name);
		livetest::MainRun run;
		IPtr<UWindow> closed;
		IPtr<FObject> closedController;
		int32 views = 0;
		run.script.add ([&] {
			if (!run.main ())
				return false;
			run.chooser.answers = {run.projectFolder ("Panels")};
			EXPECT_TRUE (run.application->newDocument (0));
			auto open = adoptPtr (new GAction (c.category, c.name));
			EXPECT_EQ (open->interpret (true), 1);
			UWindow* window = livetest::shownWindow (c.controllerClass);
			EXPECT_TRUE (window);
			if (!window)
				return true;
			EXPECT_EQ (window->getWindowType (), UWindow::kFloatingWindow);
			closed = sharePtr (window);
			closedController = sharePtr (dynamic_cast<FObject*> (window->getController ()));
			views = cmdCountViews (window);
			if (auto* panel = dynamic_cast<VXRecordPanelController*> (window->getController ()))
			{
				// The engineer names the production.
				panel->getValues ().setTextByName ("production", u"Evening Show");
			}
			if (auto* notepad = dynamic_cast<UTextEditorPanel*> (window); notepad && notepad->getEditor ())
				notepad->getEditor ()->appendNativeText (u"Cue list");
			UWindow::postClose (window);
			return true;
		});
		run.script.add ([&] {
			if (!closed)
				return true;
			EXPECT_FALSE (livetest::shownWindow (c.controllerClass)) << "closed";
			auto open = adoptPtr (new GAction (c.category, c.name));
			EXPECT_EQ (open->interpret (true), 1);
			UWindow* again = livetest::shownWindow (c.controllerClass);
			EXPECT_TRUE (again) << "opened again";
			if (!again)
				return true;
			EXPECT_TRUE (again->isOpen ());
			EXPECT_EQ (again->getWindowType (), UWindow::kFloatingWindow);
			EXPECT_EQ (UDesktop::instance ()->getWindowAt (0), again) << "in front";
			EXPECT_EQ (cmdCountViews (again), views) << "all its views";
			EXPECT_TRUE (again->getFirstChild () && again->getFirstChild ()->isAttached ());
			EXPECT_EQ (cmdDetachedShownViews (again), 0) << "every view it shows is attached";
			EXPECT_EQ (again == closed.get (), c.samePanel);
			if (!c.samePanel)
			{
				EXPECT_FALSE (closed->hasPlatformWindow ()) << "the hidden one went for good";
			}
			if (auto* panel = dynamic_cast<VXRecordPanelController*> (again->getController ()))
			{
				EXPECT_EQ (static_cast<FObject*> (panel), closedController.get ());
				String production;
				panel->getValues ().getTextByName ("production", production);
				EXPECT_EQ (cmdText (production), "Evening Show");
			}
			if (auto* notepad = dynamic_cast<UTextEditorPanel*> (again))
			{
				UTextEditorBuffer* buffer = notepad->getBuffer ();
				EXPECT_TRUE (buffer && buffer->getText16 () == u"Cue list");
			}
			run.dialogs.answers = {2}; // "Don't Save"
			EXPECT_TRUE (run.main ()->closeProject ());
			return true;
		});
		EXPECT_TRUE (run.run ());
		closed = nullptr;
		closedController = nullptr;
	}
}

// Escape typed in the settings, the key commands, the record panel or the
// marker window closes it as its Cancel (or close box) does (the marker
// window stayed open); so does Close (Ctrl+W) with the panel in front, and
// the project stays open (Close closed the project behind the panel once).
TEST (LiveFloatingPanels, EscapeAndCloseCloseThePanelAlone)
{
	struct Case
	{
		const char8* category;
		const char8* name;
		const char8* controllerClass;
		bool byEscape;
	};
	const Case cases[] = {
	    {"Project", "Settings", "VXSettingsController", true},
	    {"Project", "Record Panel", "VXRecordPanelController", true},
	    {"File", "Key Commands", "GCommandEditController", true},
	    {"Project", "Open Markers", "PMarkerPanelController", true},
	    {"Project", "Settings", "VXSettingsController", false},
	    {"Project", "Record Panel", "VXRecordPanelController", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.category) + "/" + c.name + (c.byEscape ? ", Escape" : ", Close"));
		livetest::MainRun run;
		bool pressed = false;
		run.script.add ([&] {
			if (!run.main ())
				return false;
			run.chooser.answers = {run.projectFolder ("Escape")};
			EXPECT_TRUE (run.application->newDocument (0));
			auto open = adoptPtr (new GAction (c.category, c.name));
			EXPECT_EQ (open->interpret (true), 1);
			UWindow* window = livetest::shownWindow (c.controllerClass);
			EXPECT_TRUE (window);
			if (!window)
				return true;
			pressed = true;
			// Escape through the controller's routing, as a key typed in
			// the panel comes: a floating panel is no modal or document
			// window, and its Escape reached only the main window once.
			window->activateWindow ();
			if (c.byEscape)
				EXPECT_TRUE (UController::instance ()->dispatchKeyDown (UKeyCode (0, kVKeyEscape, 0)));
			else
				EXPECT_EQ (adoptPtr (new GAction ("File", "Close"))->interpret (true), 1);
			return true;
		});
		run.script.add ([&] {
			if (pressed)
			{
				EXPECT_FALSE (livetest::shownWindow (c.controllerClass)) << "the panel closed";
				EXPECT_TRUE (MProject::instance () && MProject::instance ()->getRoot ()) << "the project stays open";
			}
			run.dialogs.answers = {2}; // "Don't Save"
			EXPECT_TRUE (run.main ()->closeProject ());
			return true;
		});
		EXPECT_TRUE (run.run ());
	}
}

// Closing the project closes the record panel for good, shown or hidden by
// its close box: it stands on that project (its marker panel on the
// project's marker track). The next project's Record Panel is a new panel.
TEST (LiveRecordPanel, TheProjectClosingClosesThePanelForGood)
{
	for (const bool hiddenFirst : {false, true})
	{
		SCOPED_TRACE (hiddenFirst ? "hidden by its close box" : "shown");
		livetest::MainRun run;
		IPtr<UWindow> first;
		auto recordPanel = [] {
			auto open = adoptPtr (new GAction ("Project", "Record Panel"));
			EXPECT_EQ (open->interpret (true), 1);
			return livetest::shownWindow ("VXRecordPanelController");
		};
		auto anyPanel = [] { return UDesktop::instance ()->findWindowByControllerClass ("VXRecordPanelController"); };
		run.script.add ([&] {
			if (!run.main ())
				return false;
			run.chooser.answers = {run.projectFolder ("First")};
			EXPECT_TRUE (run.application->newDocument (0));
			first = sharePtr (recordPanel ());
			EXPECT_TRUE (first);
			if (first && hiddenFirst)
				UWindow::postClose (first.get ());
			return true;
		});
		run.script.add ([&] {
			EXPECT_EQ (livetest::shownWindow ("VXRecordPanelController"), hiddenFirst ? nullptr : first.get ());
			run.dialogs.answers = {2}; // "Don't Save"
			EXPECT_TRUE (run.main ()->closeProject ());
			return true;
		});
		run.script.add ([&] {
			EXPECT_FALSE (anyPanel ()) << "gone, not only hidden";
			EXPECT_TRUE (first && !first->hasPlatformWindow ());
			run.chooser.answers = {run.projectFolder ("Second")};
			EXPECT_TRUE (run.application->newDocument (0));
			UWindow* second = recordPanel ();
			EXPECT_TRUE (second);
			EXPECT_NE (second, first.get ());
			EXPECT_TRUE (second && second->getFirstChild () && second->getFirstChild ()->isAttached ());
			run.dialogs.answers = {2};
			EXPECT_TRUE (run.main ()->closeProject ());
			return true;
		});
		EXPECT_TRUE (run.run ());
		// Held beyond the application on purpose: its controller's
		// registrations must not reach the next run's transport or deck.
		first = nullptr;
	}
}

/** The notes a notepad panel's editor shows. */
std::u16string cmdNotepadShows (UWindow* window)
{
	auto* panel = dynamic_cast<UTextEditorPanel*> (window);
	if (!panel || !panel->getEditor ())
		return u"<no editor>";
	UTextEditorBuffer shown (true);
	panel->getEditor ()->readText (shown);
	return shown.getText16 ();
}

/** Any notepad panel, shown or hidden. */
UWindow* cmdAnyNotepad ()
{
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
		if (auto* panel = dynamic_cast<UTextEditorPanel*> (desktop->getWindowAt (i)))
			return panel;
	return nullptr;
}

// The notepad is the project's: notes typed into it alone are a change that
// "Save" (while it stays open) and the save question at closing see; it goes
// with its project, and the next project's notepad shows that project's notes.
TEST (LiveNotepad, GoesWithItsProjectWhoseNotesKeepWhatWasTyped)
{
	enum How
	{
		kSaveWhileOpen,
		kCloseWithSave,
		kCloseWithoutSave,
	};
	struct Case
	{
		const char8* title;
		How how;
	};
	const Case cases[] = {
	    {"Save with the notepad open", kSaveWhileOpen},
	    {"closed with Save", kCloseWithSave},
	    {"closed with Don't Save", kCloseWithoutSave},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.title);
		livetest::MainRun run;
		IPtr<UWindow> first;
		std::string file, written;
		auto contents = [] (const std::string& path) {
			std::ifstream in (path, std::ios::binary);
			return std::string ((std::istreambuf_iterator<char> (in)), {});
		};
		auto notepad = [] {
			auto open = adoptPtr (new GAction ("Project", "Notepad"));
			EXPECT_EQ (open->interpret (true), 1);
			return livetest::shownWindow ("UTextEditorPanel");
		};
		run.script.add ([&] {
			if (!run.main ())
				return false;
			run.chooser.answers = {run.projectFolder ("Notes")};
			EXPECT_TRUE (run.application->newDocument (0));
			GDocument* document = run.application->getActiveDocument ();
			file = document && document->getPath () ? String (document->getPath ()->fullPath ()).text8 () : "";
			written = contents (file); // the project is written when it is made
			EXPECT_FALSE (written.empty ());
			first = sharePtr (notepad ());
			EXPECT_TRUE (first);
			if (!first)
				return true;
			dynamic_cast<UTextEditorPanel*> (first.get ())->getEditor ()->appendNativeText (u"Cue list");
			if (c.how == kSaveWhileOpen)
			{
				EXPECT_EQ (livetest::shownWindow ("UTextEditorPanel"), first.get ());
				auto save = adoptPtr (new GAction ("File", "Save"));
				EXPECT_EQ (save->interpret (true), 1) << "the typed notes are a change";
				EXPECT_TRUE (std::filesystem::exists (file));
				EXPECT_TRUE (first->isOpen ()) << "the notepad stays open";
			}
			else
				run.dialogs.answers = {c.how == kCloseWithSave ? 1 : 2};
			EXPECT_TRUE (run.main ()->closeProject ());
			EXPECT_EQ (run.dialogs.asked.size (), c.how == kSaveWhileOpen ? 0u : 1u) << "asked to save the notes";
			return true;
		});
		run.script.add ([&] {
			EXPECT_FALSE (cmdAnyNotepad ()) << "gone with its project";
			EXPECT_TRUE (first && !first->hasPlatformWindow ());
			first = nullptr; // while the application still runs, as windows go
			if (c.how == kCloseWithoutSave)
			{
				EXPECT_EQ (contents (file), written) << "nothing written since it was made";
				run.chooser.answers = {run.projectFolder ("Next")};
				EXPECT_TRUE (run.application->newDocument (0));
			}
			else
			{
				auto path = adoptPtr (new FNPath (FPath::kFile));
				path->setNativePath (file.c_str ());
				EXPECT_TRUE (run.application->openDocument (path.get (), false));
			}
			// The reopened project saved with its notepad open shows it again
			// (its window layout restores it); the new one opens it by the
			// command.
			UWindow* again = c.how == kCloseWithoutSave ? notepad () : livetest::shownWindow ("UTextEditorPanel");
			EXPECT_TRUE (again);
			EXPECT_EQ (cmdNotepadShows (again), c.how == kCloseWithoutSave ? u"" : u"Cue list");
			run.dialogs.answers = {2};
			EXPECT_TRUE (run.main ()->closeProject ());
			return true;
		});
		run.script.add ([&] {
			EXPECT_FALSE (cmdAnyNotepad ());
			return true;
		});
		EXPECT_TRUE (run.run ());
	}
}

// The Notepad and the performance window both open at the same default
// place (100, 100): the Notepad, opened second, covered the performance
// figures. It steps below a window of ours it would cover (here a floating
// window of the performance window's frame: the rig has no mixer).
TEST (LiveNotepad, OpensClearOfAWindowAtItsPlace)
{
	livetest::MainRun run;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		run.chooser.answers = {run.projectFolder ("Places")};
		EXPECT_TRUE (run.application->newDocument (0));
		// The creation reference becomes the open window's: closing gives it up.
		auto* meter = new uitest::TestWindow (URect (100, 100, 400, 176), 0, u"KPX Performance", UWindow::kFloatingWindow);
		meter->open ();
		auto open = adoptPtr (new GAction ("Project", "Notepad"));
		EXPECT_EQ (open->interpret (true), 1);
		UWindow* notepad = livetest::shownWindow ("UTextEditorPanel");
		EXPECT_TRUE (notepad);
		if (notepad)
		{
			const URect place = notepad->getFrame ();
			EXPECT_FALSE (place.intersects (meter->getFrame ())) << "at " << place.left << "," << place.top;
			EXPECT_EQ (place.left, 100) << "below it";
		}
		meter->doClose ();
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveMenus, OnlyInterchangeExportFiltersJoinTheFileMenu)
{
	UMenu menu (u"File");
	const std::vector<String> names = {String ("AAF Exchange"), String ("OMF Exchange"), String ("Aaf lower"),
	                                   String ("Project AAF 2 %n%s"), String ("")};
	PVeloraLiveApplication::appendInterchangeExports (menu, names);
	ASSERT_EQ (menu.countItems (), 2);
	EXPECT_EQ (cmdText (menu.getItem (0)->getTitle ()), "Export AAF Exchange File");
	EXPECT_EQ (cmdText (menu.getItem (1)->getTitle ()), "Export Project AAF 2 %n%s File") << "a name is never a format";
	auto* command = dynamic_cast<GCommand*> (static_cast<UCommandMenuItem*> (menu.getItem (1))->getTarget ());
	ASSERT_NE (command, nullptr);
	EXPECT_EQ (cmdText (command->getCategory ()), "Export");
	EXPECT_EQ (cmdText (command->getName ()), "Project AAF 2 %n%s");
}


// The marker and signature tracks shown in the track list are the root's own
// global tracks: saved and opened again, the list shows each once, as the
// root's, with the tracks' rows as before.
TEST (LiveGlobalTracks, ShownMarkerAndSignatureTracksComeBackWithTheProject)
{
	livetest::MainRun run;
	std::string file;
	int32 rowsBefore = 0;
	auto globalRows = [] (MRoot* root) {
		MTrackList* list = root ? root->getTrackList () : nullptr;
		int32 marker = 0, signature = 0;
		for (int32 i = 0; list && i < list->countChildren (); i++)
		{
			marker += list->childAt (i) == root->getMarkerTrack () ? 1 : 0;
			signature += list->childAt (i) == FCast<MEvent> (root->getSignatureTrack ()) ? 1 : 0;
		}
		return std::pair<int32, int32> (marker, signature);
	};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		run.chooser.answers = {run.projectFolder ("Global")};
		EXPECT_TRUE (run.application->newDocument (0));
		MRoot* root = MProject::instance ()->getRoot ();
		EXPECT_TRUE (root && root->getMarkerTrack () && root->getSignatureTrack ());
		if (!root || !root->getMarkerTrack () || !root->getSignatureTrack ())
			return true;
		EXPECT_EQ (globalRows (root), (std::pair<int32, int32> (0, 0)));
		for (const char8* name : {"Show Marker Track", "Show Signature Track"})
			EXPECT_EQ (adoptPtr (new GAction ("Project", name))->interpret (true), 1) << name;
		EXPECT_EQ (globalRows (root), (std::pair<int32, int32> (1, 1)));
		rowsBefore = root->getTrackList ()->countChildren ();
		GDocument* document = run.application->getActiveDocument ();
		file = document && document->getPath () ? String (document->getPath ()->fullPath ()).text8 () : "";
		EXPECT_EQ (adoptPtr (new GAction ("File", "Save"))->interpret (true), 1);
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (file.c_str ());
		EXPECT_TRUE (run.application->openDocument (path.get (), false));
		MRoot* root = MProject::instance ()->getRoot ();
		EXPECT_TRUE (root && root->getTrackList ());
		if (!root || !root->getTrackList ())
			return true;
		EXPECT_EQ (globalRows (root), (std::pair<int32, int32> (1, 1))) << "each once, the root's own";
		EXPECT_EQ (root->getTrackList ()->countChildren (), rowsBefore);
		// Hidden again through the same command: the list lets go of them.
		for (const char8* name : {"Show Marker Track", "Show Signature Track"})
			EXPECT_EQ (adoptPtr (new GAction ("Project", name))->interpret (true), 1) << name;
		EXPECT_EQ (globalRows (root), (std::pair<int32, int32> (0, 0)));
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// Shift+R is the edition's "Record Enable" and the transport's "Input
// Right Locator" default: the edition's table wins, so Key Commands shows
// Shift+R for Record Enable alone and the locator's command with no key
// (its Reset gives it none either, where it would take Shift+R away). Every
// key Key Commands shows for a command reaches that command, also after
// Reset All.
TEST (LiveKeyTable, EveryShownKeyReachesItsCommandAndShiftRIsRecordEnable)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.script.add ([&] {
		if (!run.main ())
			return false;
		GCommandManager& manager = GCommandManager::instance ();
		const UKeyCode shiftR ('r', 0, kShiftModifier);
		auto shownKeysReachTheirCommands = [&] (const char* when) {
			SCOPED_TRACE (when);
			int32 shown = 0;
			for (int32 c = 0; c < manager.countCategoryObjects (); c++)
				for (int32 i = 0; i < manager.getCategory (c)->countCommands (); i++)
				{
					GCommand* command = manager.getCategory (c)->getCommand (i);
					std::vector<GKeyCommand*> keys;
					manager.collectKeys (command->getCategory ().text8 (), command->getName ().text8 (), keys);
					for (GKeyCommand* key : keys)
					{
						shown++;
						GKeyCommand* reached = manager.findKeyCommand (key->getKey ());
						EXPECT_TRUE (reached && reached->is (command->getCategory ().text8 (), command->getName ().text8 ()))
						    << command->getCategory ().text8 () << "/" << command->getName ().text8 ();
					}
				}
			EXPECT_GT (shown, 100);
			GKeyCommand* bound = manager.findKeyCommand (shiftR);
			EXPECT_TRUE (bound && bound->is ("Edit", "Record Enable"));
			String text;
			EXPECT_FALSE (manager.getKeyText ("Transport", "Input Right Locator", text)) << text.text8 ();
			EXPECT_TRUE (manager.getKeyText ("Transport", "Input Left Locator", text));
			EXPECT_EQ (text, String ("(Shift+L)"));
			std::vector<String> lines;
			GCommandEditController::collectKeyCommandLines (manager, lines);
			EXPECT_EQ (std::count_if (lines.begin (), lines.end (), [] (const String& line) { return line.contains ("(Shift+R)"); }), 1);
		};
		shownKeysReachTheirCommands ("at start");
		GCommand* locator = manager.findCommand ("Transport", "Input Right Locator");
		EXPECT_TRUE (locator);
		EXPECT_EQ (locator ? locator->countKeys () : -1, 0) << "its Reset would take Shift+R from Record Enable";
		// Reset All in the Key Commands window, its question answered.
		UWindow* window = cmdOpenKeyCommands ();
		auto* editor = window ? dynamic_cast<GCommandEditController*> (window->getController ()) : nullptr;
		EXPECT_TRUE (editor);
		if (!editor)
			return true;
		auto alertBefore = uiServices ().runAlert;
		int32 asked = 0;
		uiServices ().runAlert = [&asked] (const char16*, int32, const char16*, const char16*) { return ++asked, 1; };
		editor->findValue ("resetAll")->setValueAndNotify (1);
		uiServices ().runAlert = alertBefore;
		EXPECT_EQ (asked, 1);
		EXPECT_TRUE (manager.isLocked ()) << "other modules' tables stay refused";
		shownKeysReachTheirCommands ("after Reset All");
		editor->findValue ("ok")->setValueAndNotify (1);
		return true;
	});
	EXPECT_TRUE (run.run ());
}
