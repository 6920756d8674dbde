// Every entry of the program's menu bar and of its context menus in the
// running program, headless, in a fresh project with one take on its
// track: each enabled entry is carried out as a click on it carries it out,
// and it must show that it acted (a window or dialog opened, the project
// changed and the change is undone by Undo, its check mark turned, a
// setting or the transport moved, or the program told why in its popup
// message or an alert); none crashes. A window an entry opened is closed by
// its close box, and the entry chosen again must show it again. The context
// menus are popped up by a right click where they belong (the track header,
// the track list below the tracks, the event area on the take and beside
// it, the ruler, the mixer window) and asked as the desktop's menu asks its
// items before it shows them; each entry is chosen from a menu popped up
// anew. The walk prints its table (menu, entry, state, what happened).
#include "live/livedummytestsupport.h"

#include "app/window/parrangecontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptracklist.h"
#include "values/uscrollvalue.h"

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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
	    // the same in the context menus, which take the menu bar's commands
	    "Select / Invert Selection", "Select / From Start to Cursor", "Select / From Cursor to End",
	};
	// Entries enabled with nothing to do for one take that neither act nor
	// tell why, while they wait to be mended (none now; one named here
	// fails the walk once it acts or tells).
	const std::set<std::string> untold = {};
	// Entries that can do nothing here are disabled (not a click that does
	// nothing): no edge of the loop inside the take, the take alone on its
	// track (no order to change), at its origin, overlapping nothing, no
	// second event to close a gap to, no fade to shorten.
	const std::set<std::string> disabledHere = {
	    "Edit / Range / Split Loop", "Edit / Move to Front", "Edit / Move to Back", "Audio / Move to Origin",
	    "Audio / Delete Overlaps", "Audio / Close Gaps (Crossfade)", "Audio / Shorten Fade In by a Grid Step",
	    "Audio / Shorten Fade Out by a Grid Step",
	};
	std::vector<std::string> table;
	std::vector<std::string> dead;
	// Carries out one entry (perform: as a click on it; false when it has
	// no command) and writes what it was seen to do in the table; checked:
	// its check mark now (-1: none to read). What it opened closes again,
	// what it changed is undone, a check mark it turned is turned back.
	auto walkOne = [&] (const std::string& path, const std::function<bool ()>& perform,
	                    const std::function<int32 ()>& checkedNow) {
		UController* controller = UController::instance ();
		UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		UDesktop* desktop = UDesktop::instance ();
		TGTransport* transport = TGTransport::current ();
		if (!controller || !bar || !root || !desktop || !transport)
			return;
		const int32 checked = checkedNow ();
		// Windows shown before (a window its close box hid is not).
		auto shownWindows = [desktop] {
			std::set<UWindow*> shown;
			for (int32 i = 0; i < desktop->countWindows (); i++)
				if (UWindow* window = desktop->getWindowAt (i); window->isShown ())
					shown.insert (window);
			return shown;
		};
		const std::set<UWindow*> windowsBefore = shownWindows ();
		// A window of a content shown before is that content moved into
		// another kind of window ("Always on Top"), not one the entry opened.
		std::set<UView*> contentBefore;
		for (UWindow* window : windowsBefore)
			if (UView* content = window->getFirstChild ())
				contentBefore.insert (content);
		auto isNew = [&] (UWindow* window) {
			return !windowsBefore.count (window) && !contentBefore.count (window->getFirstChild ());
		};
		GActionProcessor* history = root->getActionProcessor ();
		GAction* undoBefore = history ? history->getUndoAction () : nullptr;
		const size_t popups = walkPopups ().size (), dialogs = dialogsSeen.size (), asked = run.dialogs.asked.size ();
		const size_t chosen = run.chooser.modes.size ();
		const bool modified = root->isModified ();
		const double position = transport->getPositionSeconds ();
		PArrangeController* arrange = run.arrange ();
		MTimeEditController* timeEdit = arrange ? arrange->getTimeEditController () : nullptr;
		UValue* info = timeEdit ? timeEdit->getShowInfo () : nullptr;
		const int32 infoShown = info ? int32 (info->getValue ()) : 0;
		EXPECT_TRUE (perform ()) << path << ": the entry has its command";
		controller->flushChanges (); // what it posted (its popup message) is shown now
		std::vector<std::string> acts;
		std::vector<std::string> opened;
		for (UWindow* window : shownWindows ())
			if (isNew (window))
				opened.push_back (walkUtf8 (String (window->getTitle ())));
		for (const std::string& title : opened)
			acts.push_back ("opens \"" + title + "\"");
		for (size_t i = dialogs; i < dialogsSeen.size (); i++)
			acts.push_back ("dialog \"" + dialogsSeen[i] + "\"");
		for (size_t i = popups; i < walkPopups ().size (); i++)
			acts.push_back ("says \"" + walkPopups ()[i] + "\"");
		for (size_t i = asked; i < run.dialogs.asked.size (); i++)
			acts.push_back ("asks \"" + walkUtf8 (String (run.dialogs.asked[i].c_str ())) + "\"");
		if (path.rfind ("Edit / Undo", 0) == 0 && history && history->getUndoAction () != undoBefore)
		{
			acts.push_back ("undoes");
			EXPECT_GT (GAction ("Edit", "Redo").interpret (true), 0) << path << ": redone";
		}
		else if (history && history->getUndoAction () != undoBefore)
		{
			acts.push_back ("changes the project");
			EXPECT_GT (GAction ("Edit", "Undo").interpret (true), 0) << path << ": undone";
		}
		for (int32 i = 0; i < bar->countMenus (); i++)
			if (UMenu* menu = bar->getMenu (i))
				menu->updateEnabled ();
		if (const int32 now = checked >= 0 ? checkedNow () : -1; now >= 0 && now != checked)
		{
			acts.push_back (now ? "checked" : "unchecked");
			perform (); // back as it was
		}
		else if (checked == 1 && now == 1 && acts.empty ())
			acts.push_back ("stays chosen"); // the choice a menu marks, chosen again
		if (info && int32 (info->getValue ()) != infoShown)
		{
			acts.push_back (infoShown ? "hides the info line" : "shows the info line");
			// Back as it was, as the event area's menu puts it back.
			auto back = adoptPtr (new FMessage ("MenuSelect"));
			back->setInt ("Tag", infoShown ? 1001 : 1000);
			EXPECT_TRUE (arrange && arrange->handleMessage (back.get ()) == 1) << path << ": the info line back";
		}
		if (run.chooser.modes.size () != chosen)
			acts.push_back ("asks for a file");
		if (root->isModified () != modified)
			acts.push_back (modified ? "saves the project" : "marks the project changed");
		if (transport->getPositionSeconds () != position)
			acts.push_back ("moves the cursor");
		// Windows it opened close again for the next entry, as their close
		// boxes close them; chosen again, the entry shows its window again
		// (a close box may only hide it).
		auto closeOpened = [&] {
			for (UWindow* window : shownWindows ())
				if (isNew (window))
				{
					auto held = sharePtr (window);
					if (!window->requestClose ())
						window->doClose ();
				}
		};
		closeOpened ();
		if (!opened.empty ())
		{
			perform ();
			controller->flushChanges ();
			std::vector<std::string> again;
			for (UWindow* window : shownWindows ())
				if (isNew (window))
					again.push_back (walkUtf8 (String (window->getTitle ())));
			EXPECT_EQ (again, opened) << path << ": chosen again after its window's close box";
			closeOpened ();
		}
		closeTries.clear (); // the dialogs it opened are let go
		std::string what;
		for (const std::string& act : acts)
			what += (what.empty () ? "" : "; ") + act;
		table.push_back (path + " | enabled | " + (what.empty () ? "NOTHING SEEN" : what));
		std::printf ("walk: %s\n", table.back ().c_str ());
		std::fflush (stdout);
		// A context menu's entry is looked up as its command's path too.
		const std::string command = path.find (" / ") != std::string::npos ? path.substr (path.find (" / ") + 3) : path;
		if (acts.empty () && !unwatched.count (path) && !unwatched.count (command) && !untold.count (path))
			dead.push_back (path);
		if (!acts.empty () && untold.count (path))
			ADD_FAILURE () << path << ": acts or tells now; take it off the list of untold entries";
	};
	// Every entry meets the same state: the project window in front, the
	// take selected (or nothing, as the walk asks), the cursor in its middle.
	auto walkState = [&] (bool takeSelected) {
		UDesktop* desktop = UDesktop::instance ();
		if (UWindow* front = desktop ? desktop->findWindowByControllerClass ("VXMainController") : nullptr)
			front->activate ();
		GAction ("Edit", takeSelected ? "Select All" : "Select None").interpret (true);
		// No track chosen (a right click on a header chooses its own).
		if (PArrangeController* arrange = run.arrange ())
			if (PTrackListCollection* lists = arrange->getTrackLists ())
				lists->deselectAll ();
		if (TGTransport* transport = TGTransport::current ())
			transport->locateNow (TTime (TTimeDomain::kSeconds, 44100., 1.0));
		if (UController* controller = UController::instance ())
		{
			controller->flushChanges (); // the edit menu hears the history's state
			if (UMenuBar* bar = controller->getMenuBar ())
				for (int32 i = 0; i < bar->countMenus (); i++)
					if (UMenu* menu = bar->getMenu (i))
						menu->updateEnabled ();
		}
	};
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
			walkState (true);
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
			walkOne (entry.path, [&] { return walkChoose (entry.item); },
			         [&] { return entry.item->isChecked () ? 1 : 0; });
		}
		return true;
	});
	// The context menus, each entry clicked as the user clicks it: the state
	// set, a right click where the menu belongs, the entry chosen from the
	// menu that pops up (a new one each time, as the program builds it).
	// A menu that pops up with nothing in it, or none at all, fails.
	auto walkContext = [&] (const std::string& name, bool takeSelected, const std::function<void ()>& rightClick,
	                        bool hasMenu = true) {
		struct Offered
		{
			std::string path;
			bool enabled = false;
			bool checked = false;
		};
		// The menu a right click pops up now, asked as the desktop's menu
		// asks its items before it shows; choose: the entry chosen from it.
		auto popUp = [&] (const std::string* choose) {
			std::vector<Offered> offered;
			HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
				menu->updateEnabled ();
				std::vector<WalkEntry> entries;
				walkCollect (*menu, name, entries);
				UMenuItem* chosen = nullptr;
				for (const WalkEntry& it : entries)
				{
					offered.push_back ({it.path, it.item->isEnabled (), it.item->isChecked ()});
					if (choose && it.path == *choose && it.item->isEnabled ())
						chosen = it.item;
				}
				return chosen;
			});
			rightClick ();
			HeadlessServices::setMenuPopupHandler (nullptr);
			return offered;
		};
		auto find = [] (const std::vector<Offered>& offered, const std::string& path) -> const Offered* {
			for (const Offered& it : offered)
				if (it.path == path)
					return &it;
			return nullptr;
		};
		walkState (takeSelected);
		const std::vector<Offered> offered = popUp (nullptr);
		if (!hasMenu)
		{
			EXPECT_TRUE (offered.empty ()) << name << ": no menu here";
			table.push_back (name + " | no menu");
			std::printf ("walk: %s\n", table.back ().c_str ());
			return;
		}
		EXPECT_FALSE (offered.empty ()) << name << ": a right click pops up a menu with entries";
		EXPECT_TRUE (std::any_of (offered.begin (), offered.end (), [] (const Offered& it) { return it.enabled; }))
		    << name << ": a menu of grey entries only";
		for (const Offered& entry : offered)
		{
			if (skipped.count (entry.path))
				continue;
			walkState (takeSelected);
			if (disabledHere.count (entry.path))
			{
				EXPECT_FALSE (entry.enabled) << entry.path << ": it cannot act here";
			}
			if (!entry.enabled)
			{
				table.push_back (entry.path + " | disabled");
				std::printf ("walk: %s\n", table.back ().c_str ());
				continue;
			}
			walkOne (
			    entry.path,
			    [&] {
				    const std::vector<Offered> now = popUp (&entry.path);
				    const Offered* it = find (now, entry.path);
				    return it && it->enabled;
			    },
			    [&] () -> int32 {
				    const Offered* it = nullptr;
				    const std::vector<Offered> now = popUp (nullptr);
				    it = find (now, entry.path);
				    return it ? (it->checked ? 1 : 0) : -1;
			    });
			// A choice among marked entries (one of them checked) goes back
			// to the one marked before.
			const std::vector<Offered> after = popUp (nullptr);
			for (const Offered& before : offered)
				if (const Offered* it = before.checked ? find (after, before.path) : nullptr; it && !it->checked)
					popUp (&before.path);
		}
	};
	auto rightClickAt = [] (UView* view, UPoint where) { livetest::plainRightClick (view, where); };
	auto findIn = [] (UWindow* window, const char8* className) -> UView* {
		struct Filter : UViewFilter
		{
			const char8* name;
			using UViewFilter::matches;
			bool matches (UView* view) const override { return view->isTypeOf (name); }
		} filter;
		filter.name = className;
		return window ? window->findView (&filter, true) : nullptr;
	};
	// The project window's views, found again for every click (an entry and
	// its undo may build them anew).
	auto mainView = [&] (const char8* className) {
		UDesktop* desktop = UDesktop::instance ();
		return findIn (desktop ? desktop->getMainWindow () : nullptr, className);
	};
	auto headerColumn = [&] { return FCast<PTrackControlList> (mainView ("PTrackControlList")); };
	run.script.add ([&] {
		PTrackControlList* column = headerColumn ();
		PTimeEditController* editor = run.projectEditor ();
		PTrackViewList* events = run.eventView ();
		EXPECT_TRUE (column && column->countPanels () > 0 && editor && events && mainView ("PTimeScaleView"));
		if (!column || column->countPanels () < 1 || !editor || !events)
			return true;
		// 200 pixels a second from the project's start: the take (0 to 2 s)
		// from pixel 0 to 400.
		editor->zoomTo (true, 0, 1. / 200.);
		if (UScrollValue* scroll = editor->getHorizontalScrollValue ())
			scroll->setValue (0);
		int32 onTake = 0, pastTake = 0;
		EXPECT_TRUE (events->getTimeScale ()->timeToPixel (TTime (TTimeDomain::kSeconds, 44100., 0.5), onTake));
		EXPECT_TRUE (events->getTimeScale ()->timeToPixel (TTime (TTimeDomain::kSeconds, 44100., 3.0), pastTake));
		// A plain right click on the event area: its context menu (the tool
		// popup comes with a modifier key in this edition).
		auto onRow = [&] (int32 x) {
			PTrackViewList* view = run.eventView ();
			URect row;
			EXPECT_TRUE (view && view->getViewContextRect (view->countViewContexts () - 1, row));
			rightClickAt (view, UPoint (x, (row.top + row.bottom) / 2));
		};
		walkContext ("Track header menu", true, [&] {
			PTrackControlList* list = headerColumn ();
			rightClickAt (list && list->countPanels () > 0 ? list->getPanel (0) : nullptr, UPoint (20, 8));
		});
		// Below the last track: the track list's own menu.
		// Below the last track the track list offers no menu of its own.
		walkContext (
		    "Track list below the tracks", true,
		    [&] {
			    PTrackControlList* list = headerColumn ();
			    rightClickAt (list, UPoint (20, list ? list->getHeight () - 4 : 0));
		    },
		    false);
		walkContext ("Event menu (take chosen)", true, [&] { onRow (onTake); });
		walkContext ("Event area menu (nothing chosen)", false, [&] { onRow (pastTake); });
		walkContext ("Ruler menu", true, [&] {
			UView* ruler = mainView ("PTimeScaleView");
			rightClickAt (ruler, UPoint (onTake, ruler ? ruler->getHeight () / 2 : 0));
		});
		return true;
	});
	run.script.add ([&] {
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		UWindow* shown = mixer ? mixer->getWindow () : nullptr;
		EXPECT_TRUE (shown);
		if (!shown)
			return true;
		walkContext ("Mixer menu", true, [&] {
			if (UWindow* front = mixer->getWindow ())
			{
				front->activate ();
				rightClickAt (front, UPoint (front->getWidth () - 4, front->getHeight () - 4));
			}
		});
		if (UWindow* front = mixer->getWindow ())
			front->close ();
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
