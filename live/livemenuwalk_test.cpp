// Every entry of the program's menu bar in the running program, headless,
// in a fresh project with one take on its track: each enabled entry is
// carried out as a click on it carries it out, and it must show that it
// acted (a window or dialog opened, the project changed and the change is
// undone by Undo, its check mark turned, a setting or the transport moved,
// or the program told why in its popup message or an alert); none crashes.
// The walk prints its table (menu, entry, state, what happened).
#include "live/livedummytestsupport.h"

#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommand.h"
#include "core/iptr.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "plugins/builtin/ptrackmixerwindow.h"
#include "framework/actions/gaction.h"
#include "core/fmessage.h"
#include "ui/views/uview.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/views/umodaldialog.h"
#include "ui/base/ukeycode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string walkUtf8 (const String& text)
{
	String copy (text);
	copy.toMultiByte (kCodePageUTF8);
	return copy.text8 () ? copy.text8 () : "";
}

struct WalkEntry
{
	std::string path;
	UMenuItem* item = nullptr;
};

void walkCollect (UMenu& menu, const std::string& path, std::vector<WalkEntry>& entries)
{
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* item = menu.getItem (i);
		if (!item || item->isHidden () || item->isSeparator ())
			continue;
		const std::string title = path + " / " + walkUtf8 (item->getTitle ());
		if (UMenu* sub = item->getSubMenu (); sub && sub != item)
			walkCollect (*sub, title, entries);
		else if (item->getSubMenu ())
			walkCollect (*item->getSubMenu (), title, entries);
		else
			entries.push_back ({title, item});
	}
}

/** Carries out a menu item's command as a click on it does. */
bool walkChoose (UMenuItem* item)
{
	CmObject* target = item ? item->getTarget () : nullptr;
	if (auto* command = target && target->isTypeOf ("GCommand") ? static_cast<GCommand*> (target) : nullptr)
	{
		command->perform (0);
		return true;
	}
	return false;
}

std::vector<std::string>& walkPopups ()
{
	static std::vector<std::string> told;
	return told;
}

} // namespace

// The walk itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveMenuWalkStage, Run)
{
	if (!std::getenv ("VD_MENUWALK_STAGE"))
		GTEST_SKIP () << "a stage of LiveMenuWalk, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Walk");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	auto popupsBefore = uiServices ().showPopupMessage;
	uiServices ().showPopupMessage = [] (const char16* text, int32) { walkPopups ().push_back (walkUtf8 (String (text ? text : u""))); };
	// A dialog an entry opens is seen and closed (Escape, else its close
	// box) inside the modal loop its click runs. The closer holds each
	// dialog it tried until the entry is done: a closed dialog's memory
	// goes back to the object pool (the optimised build reuses it), and a
	// later dialog at the same address would pass for one already tried.
	std::vector<std::string> dialogsSeen;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	struct CloseTries
	{
		IPtr<UWindow> held;
		int32 count = 0;
	};
	std::map<UWindow*, CloseTries> closeTries;
	const int32 closer = platform.addTimer (50, [&] {
		UDesktop* desktop = UDesktop::instance ();
		for (int32 i = desktop ? desktop->countWindows () - 1 : -1; i >= 0; i--)
			if (UWindow* dialog = desktop->getWindowAt (i); dialog && dialog->isInModalLoop ())
			{
				CloseTries& tried = closeTries[dialog];
				if (!tried.held)
					tried.held = sharePtr (dialog);
				const int32 tries = tried.count++;
				if (tries == 0)
					dialogsSeen.push_back (walkUtf8 (String (dialog->getTitle ())));
				if (auto* modal = dynamic_cast<UModalDialog*> (dialog); modal && tries == 0)
					modal->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
				else if (tries <= 1 && dialog->requestClose ())
					dialog->close ();
				else
					dialog->doClose ();
				return;
			}
	});
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || !root->getDocument ())
			return false;
		const std::filesystem::path file = std::filesystem::path (folder) / "Take.wav";
		livetest::writeMonoWave (file, 44100, 88200, [] (uint32 i) { return uint16 (8000 + (i % 64) * 50); });
		EXPECT_TRUE (livetest::insertFileAtCursor (file));
		return true;
	});
	// Entries that end the project or the program, or choose a file, are
	// walked by their own tests (the start view's, the project's).
	const std::set<std::string> skipped = {
	    "File / New Project...", "File / Open...", "File / Close", "File / Quit",
	};
	// What these entries change is not watched here: the clipboard, the
	// selection, the project window's own layout (their tests watch it).
	const std::set<std::string> unwatched = {
	    "Edit / Copy", "Edit / Select All", "Edit / Select None", "Edit / Select Under Cursor",
	    "Edit / Select / Invert Selection", "Edit / Select / From Start to Cursor",
	    "Edit / Select / From Cursor to End", "Project / Show/Hide Inspector",
	};
	// Entries enabled with nothing to do for one take that neither act nor
	// tell why, while they wait to be mended (none now; one named here
	// fails the walk once it acts or tells).
	const std::set<std::string> untold = {};
	// Entries that can do nothing here are disabled (not a click that does
	// nothing): no edge of the loop inside the take, the take alone on its
	// track (no order to change), at its origin, overlapping nothing, no
	// second event to close a gap to.
	const std::set<std::string> disabledHere = {
	    "Edit / Range / Split Loop", "Edit / Move to Front", "Edit / Move to Back", "Audio / Move to Origin",
	    "Audio / Delete Overlaps", "Audio / Close Gaps (Crossfade)",
	};
	std::vector<std::string> table;
	std::vector<std::string> dead;
	run.script.add ([&] {
		UController* controller = UController::instance ();
		UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		UDesktop* desktop = UDesktop::instance ();
		TGTransport* transport = TGTransport::current ();
		EXPECT_TRUE (bar && root && desktop && transport);
		if (!bar || !root || !desktop || !transport)
			return true;
		std::vector<WalkEntry> entries;
		for (int32 i = 0; i < bar->countMenus (); i++)
			if (UMenu* menu = bar->getMenu (i))
				walkCollect (*menu, walkUtf8 (menu->getTitle ()), entries);
		for (const WalkEntry& entry : entries)
		{
			if (skipped.count (entry.path) || entry.path.rfind ("File / Recent Projects", 0) == 0 ||
			    entry.path.rfind ("File / Language", 0) == 0)
				continue;
			// Every entry meets the same state: the project window in front,
			// the take selected, the cursor in its middle.
			if (UWindow* front = desktop->findWindowByControllerClass ("VXMainController"))
				front->activate ();
			GAction ("Edit", "Select All").interpret (true);
			transport->locateNow (TTime (TTimeDomain::kSeconds, 44100., 1.0));
			controller->flushChanges (); // the edit menu hears the history's state
			for (int32 i = 0; i < bar->countMenus (); i++)
				if (UMenu* menu = bar->getMenu (i))
					menu->updateEnabled ();
			if (disabledHere.count (entry.path))
			{
				EXPECT_FALSE (entry.item->isEnabled ()) << entry.path << ": it cannot act here";
			}
			if (!entry.item->isEnabled ())
			{
				table.push_back (entry.path + " | disabled");
				std::printf ("walk: %s\n", table.back ().c_str ());
				continue;
			}
			std::set<UWindow*> windowsBefore;
			for (int32 i = 0; i < desktop->countWindows (); i++)
				windowsBefore.insert (desktop->getWindowAt (i));
			GActionProcessor* history = root->getActionProcessor ();
			GAction* undoBefore = history ? history->getUndoAction () : nullptr;
			const size_t popups = walkPopups ().size (), dialogs = dialogsSeen.size (),
			             asked = run.dialogs.asked.size ();
			const bool checked = entry.item->isChecked ();
			const size_t chosen = run.chooser.modes.size ();
			const bool modified = root->isModified ();
			const double position = transport->getPositionSeconds ();
			EXPECT_TRUE (walkChoose (entry.item)) << entry.path << ": the entry has its command";
			controller->flushChanges (); // what it posted (its popup message) is shown now
			std::vector<std::string> acts;
			for (int32 i = 0; i < desktop->countWindows (); i++)
				if (UWindow* window = desktop->getWindowAt (i); !windowsBefore.count (window))
					acts.push_back ("opens \"" + walkUtf8 (String (window->getTitle ())) + "\"");
			for (size_t i = dialogs; i < dialogsSeen.size (); i++)
				acts.push_back ("dialog \"" + dialogsSeen[i] + "\"");
			for (size_t i = popups; i < walkPopups ().size (); i++)
				acts.push_back ("says \"" + walkPopups ()[i] + "\"");
			for (size_t i = asked; i < run.dialogs.asked.size (); i++)
				acts.push_back ("asks \"" + walkUtf8 (String (run.dialogs.asked[i].c_str ())) + "\"");
			if (entry.path.rfind ("Edit / Undo", 0) == 0 && history && history->getUndoAction () != undoBefore)
			{
				acts.push_back ("undoes");
				EXPECT_GT (GAction ("Edit", "Redo").interpret (true), 0) << entry.path << ": redone";
			}
			else if (history && history->getUndoAction () != undoBefore)
			{
				acts.push_back ("changes the project");
				EXPECT_GT (GAction ("Edit", "Undo").interpret (true), 0) << entry.path << ": undone";
			}
			for (int32 i = 0; i < bar->countMenus (); i++)
				if (UMenu* menu = bar->getMenu (i))
					menu->updateEnabled ();
			if (entry.item->isChecked () != checked)
			{
				acts.push_back (entry.item->isChecked () ? "checked" : "unchecked");
				walkChoose (entry.item); // back as it was
			}
			if (run.chooser.modes.size () != chosen)
				acts.push_back ("asks for a file");
			if (root->isModified () != modified)
				acts.push_back (modified ? "saves the project" : "marks the project changed");
			if (transport->getPositionSeconds () != position)
				acts.push_back ("moves the cursor");
			// Windows it opened close again for the next entry.
			for (int32 i = desktop->countWindows () - 1; i >= 0; i--)
				if (UWindow* window = desktop->getWindowAt (i); !windowsBefore.count (window))
					window->close ();
			closeTries.clear (); // the dialogs it opened are let go
			std::string what;
			for (const std::string& act : acts)
				what += (what.empty () ? "" : "; ") + act;
			table.push_back (entry.path + " | enabled | " + (what.empty () ? "NOTHING SEEN" : what));
			std::printf ("walk: %s\n", table.back ().c_str ());
			std::fflush (stdout);
			if (acts.empty () && !unwatched.count (entry.path) && !untold.count (entry.path))
				dead.push_back (entry.path);
			if (!acts.empty () && untold.count (entry.path))
				ADD_FAILURE () << entry.path << ": acts or tells now; take it off the list of untold entries";
		}
		return true;
	});
	// The context menus of the track headers and the mixer window: every
	// submenu holds entries to choose (each with its command), and the
	// table lists them with their states as the menu bar's dispatch sees
	// them (the mixer window's own popup asks the window itself).
	run.script.add ([&] {
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->getMainWindow () : nullptr;
		struct Filter : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* view) const override { return view->isTypeOf ("PTrackControlList"); }
		} filter;
		auto* column = window ? FCast<PTrackControlList> (window->findView (&filter, true)) : nullptr;
		EXPECT_TRUE (column && column->countPanels () > 0);
		if (!column || column->countPanels () < 1)
			return true;
		int32 entries = 0;
		std::function<void (UMenu*, const std::string&)> list = [&] (UMenu* menu, const std::string& path) {
			int32 choosable = 0;
			for (int32 i = 0; i < menu->countItems (); i++)
			{
				UMenuItem* item = menu->getItem (i);
				if (!item || item->isSeparator () || item->isHidden ())
					continue;
				const std::string title = path + " / " + walkUtf8 (item->getTitle ());
				if (UMenu* sub = item->getSubMenu ())
				{
					sub->updateEnabled ();
					list (sub, title);
					choosable++;
					continue;
				}
				item->updateEnabled ();
				if (item->getTarget ())
					choosable++;
				entries++;
				table.push_back (title + " | " + (item->isEnabled () ? "enabled" : "disabled"));
				std::printf ("walk: %s\n", table.back ().c_str ());
			}
			EXPECT_GT (choosable, 0) << path << ": a menu with nothing to choose";
		};
		HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
			list (menu, "Track header menu");
			return nullptr;
		});
		auto click = adoptPtr (new FMessage ("RightMouseClick"));
		click->setObject ("MouseView", column->getPanel (0), false);
		click->setObject ("Position", new UPoint (20, 8), true);
		window->sendToController (click.get ());
		HeadlessServices::setMenuPopupHandler (nullptr);
		EXPECT_GT (entries, 0) << "the header's menu";
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		EXPECT_TRUE (mixer);
		if (mixer)
		{
			auto menu = IPtr<UMenu>::adopt (new UMenu (u""));
			auto message = adoptPtr (new FMessage ("ContextMenu"));
			message->setObject ("Menu", menu.get (), false);
			mixer->handleMessage (message.get ());
			menu->updateEnabled ();
			const int32 before = entries;
			list (menu.get (), "Mixer menu");
			EXPECT_GE (entries - before, 10) << "the mixer's menu with its submenus' entries";
			if (UWindow* shown = mixer->getWindow ())
				shown->close ();
		}
		return true;
	});
	run.script.add ([&] {
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (closer);
	closeTries.clear ();
	uiServices ().showPopupMessage = popupsBefore;
	EXPECT_GT (table.size (), 70u) << "every menu walked";
	for (const std::string& path : dead)
		ADD_FAILURE () << path << ": enabled, and nothing seen to happen";
}

TEST (LiveMenuWalk, EveryEnabledEntryActsOrSaysWhy)
{
	livetest::runStage ("VD_MENUWALK_STAGE", "1", "LiveMenuWalkStage.Run");
}
