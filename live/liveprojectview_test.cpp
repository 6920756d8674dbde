// The project window's time scale in the running live application,
// headless, with nothing installed by the test: "Zoom Full" (Shift+F, and
// the first item of the zoom button's menu) shows the project's whole
// length with a margin from wherever the view was scrolled and zoomed, and
// "Undo Zoom" goes back; the zoom button's menu starts "Zoom Full", "Zoom
// to Locators"; the selected take's info line keeps every field inside the
// skin's window of 1024 pixels, its name field telling the whole name in
// its tooltip; the rulers of the project window and of the take's event
// editor have range strips of at least 8 pixels; the record panel opens at the top right of the event
// display (never over the track list) and again where it was moved to.
// The track list's head finds a track by name: typing offers the tracks,
// Down and Return choose one, which is then the only one selected.
#include "live/livedummytestsupport.h"

#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/pselectioninfoview.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeedit/pzoommemory.h"
#include "editors/timeedit/ptimescale.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "values/uscrollvalue.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/controls/utextedit.h"
#include "ui/skins/skintestsupport.h"
#include "ui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

void pressKey (const UKeyCode& key)
{
	UController* controller = UController::instance ();
	ASSERT_NE (controller, nullptr);
	EXPECT_TRUE (controller->dispatchKeyDown (key)) << "the key is taken";
	controller->dispatchKeyUp (key);
}

struct Range
{
	double left = 0., right = 0.;
};

Range visible (PTimeEditController& editor)
{
	TTime left, right;
	EXPECT_TRUE (editor.getVisibleRange (left, right));
	return {left.seconds (), right.seconds ()};
}

/** The first view of that class under the view, or null. */
template <class T> T* findViewOf (UView* view)
{
	if (!view)
		return nullptr;
	if (T* found = FCast<T> (view))
		return found;
	for (UView* child : view->getChildren ())
		if (T* found = findViewOf<T> (child))
			return found;
	return nullptr;
}

/** The info line of a take in a window of that width: every field inside
 * it; the name field tells its whole name in its tooltip and takes what a
 * wide window gives. */
void checkInfoLine (UView& info, int32 width)
{
	SCOPED_TRACE (width);
	int32 fields = 0;
	UTextDisplay* name = nullptr;
	std::function<void (UView*)> each = [&] (UView* view) {
		for (UView* child : view->getChildren ())
		{
			if (FCast<UControl> (child))
			{
				fields++;
				UPoint right (child->getFrame ().getWidth (), 0);
				child->localToWindow (right);
				EXPECT_LE (right.x, width) << String (child->getName ()).text8 ();
				if (String (child->getName ()) == String (u"name"))
					name = FCast<UTextDisplay> (child);
			}
			each (child);
		}
	};
	each (&info);
	EXPECT_GE (fields, 7) << "name, start, end, length, offset, mute, lock";
	EXPECT_NE (name, nullptr) << "the take's name field";
	if (!name)
		return;
	EXPECT_TRUE (name->hasTooltip ());
	String text, shown;
	name->getText (shown);
	name->getTooltip (text, UPoint (1, 1));
	EXPECT_FALSE (shown.isEmpty ());
	EXPECT_TRUE (text.contains (shown)) << "the tooltip tells the whole name";
	if (width > 1400)
	{
		EXPECT_GT (name->getFrame ().getWidth (), 140 + (width - 1024) / 2) << "the name takes the room";
	}
}

} // namespace

TEST (LiveProjectViewStage, Run)
{
	if (!std::getenv ("VD_PROJECTVIEW_STAGE"))
		GTEST_SKIP () << "a stage of LiveProjectView, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("View");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	int32 reachWaits = 0;
	run.script.add ([&] {
		PTimeEditController* editor = run.projectEditor ();
		if (!editor || !run.eventView ())
			return false;
		// No take yet: the whole project, from a view zoomed in on its
		// first seconds.
		EXPECT_TRUE (editor->zoomTo (true, 0, 1. / 400.));
		const Range zoomed = visible (*editor);
		EXPECT_LT (zoomed.right - zoomed.left, 5.) << "zoomed in";
		EXPECT_GT (GAction ("Zoom", "Zoom Full").interpret (false), 0) << "the menu item is enabled";
		pressKey (livetest::letterKey ('f', kShiftModifier));
		const Range whole = visible (*editor);
		PTimeScale* scale = editor->getTimeScale ();
		EXPECT_NE (scale, nullptr);
		if (!scale)
			return true;
		EXPECT_LE (whole.left, scale->getStart ().seconds () + 1e-6);
		EXPECT_GT (whole.right - whole.left, 2. * (zoomed.right - zoomed.left)) << "the whole project";
		// A new project is the setup's two hours long, but the view reaches
		// only as far as the project goes: empty, its 10 s of margin (a
		// take of seconds was a sliver of two hours at "Zoom Full"); the
		// scale a twentieth of the view past it.
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		EXPECT_NE (root, nullptr);
		if (root)
		{
			EXPECT_NEAR (root->getLength (), 7200., 1e-6) << "a new project's length";
			EXPECT_NEAR (whole.right, MRoot::kContentMargin, 1e-3) << "the empty project's reach";
			EXPECT_LE (scale->getEnd ().seconds (), whole.right * 1.05 + 1e-3);
		}

		// A take of 1.5 s at the cursor (0 s).
		const std::filesystem::path file = std::filesystem::path (folder) / "Take.wav";
		livetest::writeMonoWave (file, 44100, 66150, [] (uint32 i) { return uint16 (8000 + (i % 64) * 50); });
		EXPECT_TRUE (livetest::insertFileAtCursor (file));
		return true;
	});
	run.script.add ([&] {
		PTimeEditController* editor = run.projectEditor ();
		if (!editor || !run.eventView () || run.eventView ()->countViewContexts () < 3)
			return false; // the take's track is still being made
		// The view's reach takes the take in at an idle step after it (the
		// events are walked at most every 200 ms).
		if (editor->getTimeScale ()->getEnd ().seconds () < 1.5 + MRoot::kContentMargin - 0.05 && ++reachWaits < 200)
			return false;
		// Zoomed in and scrolled away from the take, the key shows the
		// whole project again, the take in it.
		// The whole project: the scale's range, grown with the take.
		const TTime wholeLeft = editor->getTimeScale ()->getStart ();
		const TTime wholeRight = editor->getTimeScale ()->getEnd ();
		EXPECT_TRUE (editor->zoomTo (true, 0, 1. / 400.));
		EXPECT_TRUE (editor->setVisibleRange (TTime (secondsDomain, 8.), TTime (secondsDomain, 9.), true, false, 0));
		pressKey (livetest::letterKey ('f', kShiftModifier));
		const Range take = visible (*editor);
		// A take shorter than the project leaves its length as it was; the
		// view shows the take and the 10 s after it.
		if (MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr)
		{
			EXPECT_NEAR (root->getLength (), 7200., 1e-6) << "the take fits the project";
		}
		EXPECT_NEAR (take.left, wholeLeft.seconds (), 1e-3);
		EXPECT_NEAR (take.right, wholeRight.seconds (), 1e-3);
		EXPECT_NEAR (take.right, 1.5 + MRoot::kContentMargin, 0.05) << "the take and the margin";
		// "Undo Zoom" goes back to the view before it.
		EXPECT_GT (GAction ("Zoom", "Undo Zoom").interpret (true), 0);
		const Range back = visible (*editor);
		EXPECT_NEAR (back.left, 8., 1e-3);
		EXPECT_LT (back.right - back.left, 5.);

		// The zoom button's menu: both commands first, enabled; its
		// "Zoom Full" does what the key does.
		UWindow* window = run.eventView () ? run.eventView ()->getWindow () : nullptr;
		PZoomMemory* button = findViewOf<PZoomMemory> (window);
		EXPECT_NE (button, nullptr) << "the project window's zoom button";
		UMenu* menu = button ? button->buildMenu () : nullptr;
		EXPECT_NE (menu, nullptr);
		if (menu)
		{
			EXPECT_GE (menu->countItems (), 2);
			for (int32 i = 0; i < 2 && i < menu->countItems (); i++)
			{
				UMenuItem* item = menu->getItem (i);
				EXPECT_EQ (String (item->getTitle ()), String (i == 0 ? u"Zoom Full" : u"Zoom to Locators"));
				item->updateEnabled ();
				EXPECT_TRUE (item->isEnabled ()) << i;
			}
			CmObject* target = menu->getItem (0)->getTarget ();
			if (auto* command = target && target->isTypeOf ("GCommand") ? static_cast<GCommand*> (target) : nullptr)
				command->perform (0);
			else
				ADD_FAILURE () << "\"Zoom Full\" is a command item";
			// Zoom Full's margin of a twentieth shows when the scale reaches
			// that far (it did after the key's Zoom Full).
			const Range chosen = visible (*editor);
			EXPECT_NEAR (chosen.left, wholeLeft.seconds (), 1e-3);
			EXPECT_GE (chosen.right, wholeRight.seconds () - 1e-3);
			EXPECT_LE (chosen.right, wholeRight.seconds () * 1.05 + 1e-3);
			menu->release ();
		}

		// The take selected for the info line.
		EXPECT_GT (GAction ("Edit", "Select All").interpret (true), 0);
		return true;
	});
	int32 passes = 0;
	run.script.add ([&] {
		// The info line of the selected take in the 1024 pixels of the
		// skin's window: every field inside the window, the name field
		// shortening a long name and telling it whole in its tooltip.
		UWindow* window = run.eventView () ? run.eventView ()->getWindow () : nullptr;
		auto* info = findViewOf<PEventInfoView> (window);
		if (!info && ++passes < 50)
			return false;
		EXPECT_NE (info, nullptr) << "the take's info line";
		if (!info || !window)
			return true;
		// Wide (the headless desktop's window), then 1024 pixels wide.
		for (const int32 wanted : {0, 1024})
		{
			if (wanted > 0)
				window->setSize (UPoint (wanted, window->getFrame ().getHeight ()));
			checkInfoLine (*info, window->getFrame ().getWidth ());
		}

		// The rulers of the project window and of the take's event editor:
		// their range strips (the top quarter, where a drag sets the
		// locators) at least 8 pixels high.
		auto* ruler = findViewOf<PTimeScaleView> (window);
		EXPECT_NE (ruler, nullptr);
		EXPECT_GE (ruler ? ruler->getFrame ().getHeight () / 4 : 0, 8) << "the project window's ruler";
		UDesktop* screens = UDesktop::instance ();
		std::vector<UWindow*> open;
		for (int32 i = 0; screens && i < screens->countWindows (); i++)
			open.push_back (screens->getWindowAt (i));
		EXPECT_GT (GAction ("Project", "Open Event Editor").interpret (true), 0);
		UWindow* editor = nullptr;
		for (int32 i = 0; screens && i < screens->countWindows (); i++)
			if (std::find (open.begin (), open.end (), screens->getWindowAt (i)) == open.end ())
				editor = screens->getWindowAt (i);
		auto* editorRuler = editor ? findViewOf<PTimeScaleView> (editor) : nullptr;
		EXPECT_NE (editorRuler, nullptr) << "the event editor's ruler";
		EXPECT_GE (editorRuler ? editorRuler->getFrame ().getHeight () / 4 : 0, 8) << "the event editor's ruler";
		if (editor)
			editor->close ();

		// The record panel opens right of the track list, below the ruler,
		// at the top right of the event display; moved and closed, it
		// opens again where it was left.
		EXPECT_GT (GAction ("Project", "Record Panel").interpret (true), 0);
		UDesktop* desktop = UDesktop::instance ();
		UWindow* panel = desktop ? desktop->findWindowByControllerClass ("VXRecordPanelController") : nullptr;
		EXPECT_NE (panel, nullptr);
		UView* events = run.eventView ();
		while (events && !FCast<UScrollView> (events))
			events = events->getParent ();
		EXPECT_NE (events, nullptr) << "the event display's scroll view";
		if (panel && events)
		{
			UPoint corner (0, 0);
			events->localToScreen (corner);
			UPoint at;
			panel->getPosition (at);
			EXPECT_GE (at.x, corner.x) << "right of the track list";
			EXPECT_GE (at.y, corner.y) << "below the transport bar, the info line and the ruler";
			EXPECT_LE (at.x + panel->getFrame ().getWidth (), corner.x + events->getFrame ().getWidth () + 1)
			    << "inside the event display";
			// At its top right corner, not over the middle of the view.
			EXPECT_GE (at.x + panel->getFrame ().getWidth (), corner.x + events->getFrame ().getWidth () - 32);
			EXPECT_LE (at.y, corner.y + 16);
			const UPoint moved (at.x - 100, at.y + 40);
			panel->setPosition (moved);
			panel->close ();
			EXPECT_GT (GAction ("Project", "Record Panel").interpret (true), 0);
			panel = desktop->findWindowByControllerClass ("VXRecordPanelController");
			EXPECT_NE (panel, nullptr);
			if (panel)
			{
				panel->getPosition (at);
				EXPECT_EQ (at.x, moved.x);
				EXPECT_EQ (at.y, moved.y);
			}
		}

		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveProjectView, ZoomFullShowsTheProjectsTakesWhole)
{
	livetest::runStage ("VD_PROJECTVIEW_STAGE", "1", "LiveProjectViewStage.Run");
}

TEST (LiveTrackSearchStage, Run)
{
	if (!std::getenv ("VD_TRACKSEARCH_STAGE"))
		GTEST_SKIP () << "a stage of LiveTrackSearch, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Search");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (3, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	UTextEdit* field = nullptr;
	run.script.add ([&] {
		PArrangeController* arrange = run.arrange ();
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->findWindowByControllerClass ("VXMainController") : nullptr;
		if (!lists || lists->countEntries () < 3 || !window)
			return false; // the tracks are still being made
		field = uitest::findBoundControl<UTextEdit> (*window, arrange->findValue ("searchTracks"));
		EXPECT_NE (field, nullptr) << "the search field heads the track list";
		if (!field)
			return true;
		desktop->focusView (field);
		for (char8 letter : {'t', 'r', 'a'})
			pressKey (livetest::letterKey (letter, 0));
		return true;
	});
	run.script.add ([&] {
		if (!field)
			return true;
		// Every track fits "tra", in the list's order: the second is one
		// step down.
		pressKey (UKeyCode (0, kVKeyDown, 0));
		pressKey (UKeyCode (0, kVKeyReturn, 0));
		return true;
	});
	run.script.add ([&] {
		PTrackListCollection* lists = run.arrange () ? run.arrange ()->getTrackLists () : nullptr;
		if (!lists || !field)
			return true;
		std::vector<std::string> selected;
		for (int32 i = 0; i < lists->countEntries (); i++)
			if (PTrackListEntry* entry = lists->getEntry (i); entry && entry->isSelected () && entry->getTrack ())
				selected.push_back (String (entry->getTrack ()->getNodeName ()).text8 ());
		EXPECT_EQ (selected, std::vector<std::string> {"Track 002"});
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveTrackSearch, TypingATracksNameSelectsIt)
{
	livetest::runStage ("VD_TRACKSEARCH_STAGE", "1", "LiveTrackSearchStage.Run");
}
