// A track header's context menu in the running program, headless: with
// tracks added to a new project and some of them selected, the menu's
// "Remove Selected Tracks" is enabled and removes the selected tracks as
// one undo step, as the menu bar's command and its key do.
#include "live/livedummytestsupport.h"

#include "app/window/parrangecontroller.h"
#include "audio/tracks/maudiotrack.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"
#include "core/iptr.h"
#include "engine/graph/kpxprocessroot.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "live/meterbridgeview.h"
#include "live/vxaudioporthandler.h"
#include "live/vxmaincontroller.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "model/commands/mcommand.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/controllers/icontroller.h"
#include "values/uvalue.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "platform/headless/headlessservices.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"
#include "ui/views/uview.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

/** The header column of a window's project view. */
class HeaderColumnFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override { return view->isTypeOf ("PTrackControlList"); }
};

/** A right click on the header, as the platform hands it to its window:
 * the header's menu pops up while the click runs; the popup's items ask
 * for their commands then (as the desktop's menu does before it shows),
 * and the item of the title is chosen. Its enabled state (-1: not
 * offered); the titles offered. */
int32 headerMenuChoose (UView* header, const char16* title, std::string& titles)
{
	int32 enabled = -1;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		UMenuItem* chosen = nullptr;
		for (int32 i = 0; i < menu->countItems (); i++)
		{
			UMenuItem* item = menu->getItem (i);
			titles += String (item->getTitle ()).text8 () + std::string ("|");
			if (!chosen && String (item->getTitle ()) == String (title))
			{
				chosen = item;
				enabled = item->updateEnabled () ? 1 : 0;
			}
		}
		return chosen;
	});
	// A plain right click on the header: the view's context menu shows once
	// the editor leaves the click (no tool popup in this edition).
	livetest::plainRightClick (header, UPoint (20, 8));
	HeadlessServices::setMenuPopupHandler (nullptr);
	return enabled;
}

/** The mixer channel the track plays through, or null. */
KPXChannel* trackChannel (MTrackEvent* track)
{
	return VXAudioPortHandler::channelOfTrack (FCast<MAudioTrackEvent> (track));
}

float trackGain (MTrackEvent* track)
{
	KPXChannel* channel = trackChannel (track);
	return channel ? channel->getVolumeValue ().getGain () : -1.f;
}

/** The "mixerIndex" of each track's channel in track order (0 without). */
std::vector<int32> mixerIndices (MRoot& root)
{
	std::vector<int32> out;
	MTrackList* tracks = root.getTrackList ();
	for (int32 i = 0; tracks && i < tracks->countChildren (); i++)
	{
		auto* track = FCast<MTrackEvent> (tracks->childAt (i));
		FUnknown* channel = track && track->getTrackRecord () ? track->getTrackRecord ()->getDevice () : nullptr;
		IController* controller = nullptr;
		int32 index = 0;
		if (channel && channel->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&controller)) == kResultOk)
		{
			if (UValue* value = controller->findValue ("mixerIndex"))
				index = value->getValue ();
			controller->release ();
		}
		out.push_back (index);
	}
	return out;
}

/** The channels of the main window's meter bridge, left to right. */
std::vector<PMixerChannel*> bridgeChannels (UWindow* window)
{
	struct BridgeFilter : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<MeterBridgeView> (view) != nullptr; }
	} filter;
	std::vector<PMixerChannel*> out;
	auto* bridge = window ? FCast<MeterBridgeView> (window->findView (&filter, true)) : nullptr;
	for (int32 i = 0; bridge && i < bridge->countStrips (); i++)
		out.push_back (bridge->getStrip (i)->getChannel ());
	return out;
}

/** The channels of the project's tracks, in track order. */
std::vector<PMixerChannel*> trackChannels (MRoot& root)
{
	std::vector<PMixerChannel*> out;
	MTrackList* tracks = root.getTrackList ();
	for (int32 i = 0; tracks && i < tracks->countChildren (); i++)
		out.push_back (trackChannel (FCast<MTrackEvent> (tracks->childAt (i))));
	return out;
}

/** The alert windows' texts (UTF-8), each closed at once. */
std::vector<std::string>& headerAlerts ()
{
	static std::vector<std::string> alerts;
	return alerts;
}

void headerAlertSeen (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		headerAlerts ().emplace_back (String (controller->getMessage ()).text8 ());
	UWindow::postClose (window);
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveHeaderMenuStage, Run)
{
	if (!std::getenv ("VD_HEADER_MENU_STAGE"))
		GTEST_SKIP () << "a stage of LiveHeaderMenu, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Headers");
	run.chooser.answers = {folder};
	constexpr int32 kInputs = 4;
	livetest::useSteppedDummy (kInputs, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		PArrangeController* arrange = run.arrange ();
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		if (!root || !root->getDocument () || !lists || lists->countEntries () < kInputs)
			return false;
		// Each track's channel carries the track's mixer index, which the
		// meter bridge's tooltips lead with.
		EXPECT_EQ (mixerIndices (*root), (std::vector<int32>{1, 2, 3, 4}));
		// Three tracks added as "Add Audio Tracks" adds them.
		VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
		EXPECT_TRUE (ports);
		if (!ports)
			return true;
		auto macro = adoptPtr (new MMacroCommand);
		EXPECT_EQ (ports->createTracks (*root, 3, -1, macro.get (), nullptr, 0, u"Vocal"), 3);
		EXPECT_TRUE (macro->submit (u"Add Audio Tracks", root));
		return true;
	});
	run.script.add ([&] {
		PArrangeController* arrange = run.arrange ();
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->getMainWindow () : nullptr;
		HeaderColumnFilter filter;
		auto* column = window ? FCast<PTrackControlList> (window->findView (&filter, true)) : nullptr;
		if (!lists || lists->countEntries () < kInputs + 3 || !column || column->countPanels () < kInputs + 3)
			return false;
		PTrackList* list = column->getTrackList ();
		EXPECT_EQ (mixerIndices (*MProject::instance ()->getRoot ()), (std::vector<int32>{1, 2, 3, 4, 5, 6, 7}))
		    << "added tracks' channels are numbered on";
		// The three new tracks selected.
		list->deselectAll ();
		for (int32 row = kInputs; row < kInputs + 3; row++)
			list->selectTrack (list->getEntry (row)->getTrack (), true);
		// The middle one's fader down before the removal.
		KPXChannel* middle = trackChannel (FCast<MTrackEvent> (MProject::instance ()->getRoot ()->getTrackList ()->childAt (kInputs + 1)));
		EXPECT_TRUE (middle);
		if (middle)
			middle->getVolumeValue ().setGain (0.25f);
		// "Remove Selected Tracks" from the middle one's header menu.
		std::string titles;
		const int32 enabled = headerMenuChoose (column->getPanel (kInputs + 1), u"Remove Selected Tracks", titles);
		EXPECT_EQ (enabled, 1) << "the header's menu offers the removal; items: " << titles;
		MRoot* root = MProject::instance ()->getRoot ();
		EXPECT_EQ (lists->countEntries (), kInputs) << "the three selected tracks went";
		EXPECT_EQ (root->getTrackList ()->countChildren (), kInputs);
		// One undo step brings the three back: Edit / Undo as the program
		// takes it, their channels lent in one stop of the engine (each
		// stopped and restarted it, walking every channel, before).
		GAction* step = root->getActionProcessor ()->getUndoAction ();
		EXPECT_TRUE (step && String (step->getTitle ()) == String (u"Remove Selected Tracks"));
		KpxProcessRoot* engine = KPXMixerDevice::getInstance ()->getProcessRoot ();
		EXPECT_TRUE (engine);
		const int64 edits = engine ? engine->countGraphEdits () : 0;
		EXPECT_GT (adoptPtr (new GAction ("Edit", "Undo"))->interpret (true), 0);
		EXPECT_EQ (root->getTrackList ()->countChildren (), kInputs + 3);
		if (engine)
		{
			EXPECT_EQ (engine->countGraphEdits () - edits, 1) << "one stop for the three channels";
			EXPECT_FALSE (engine->isStoppedForEdit ());
		}
		return true;
	});
	run.script.add ([&] {
		MRoot* root = MProject::instance ()->getRoot ();
		if (mixerIndices (*root).back () == 0)
			return false;
		// The tracks back on channels of their own, the removed tracks'
		// channels gone from the mixer (none left over to take a place in
		// the routing by position), the middle one's fader as it was.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		EXPECT_EQ (mixer->getAudioChannelCount (), kInputs + 3);
		auto* middle = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (kInputs + 1));
		EXPECT_NEAR (trackGain (middle), 0.25f, 1e-4f);
		// Muting the track lets its channel go; unmuting brings it back with
		// its settings.
		middle->setMuted (true);
		EXPECT_EQ (mixer->getAudioChannelCount (), kInputs + 2);
		middle->setMuted (false);
		EXPECT_EQ (mixer->getAudioChannelCount (), kInputs + 3);
		EXPECT_NEAR (trackGain (middle), 0.25f, 1e-4f);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveHeaderMenu, RemoveSelectedTracksFromAHeaderRemovesTheSelection)
{
	livetest::runStage ("VD_HEADER_MENU_STAGE", "1", "LiveHeaderMenuStage.Run");
}

// "Duplicate Tracks" from a header's menu: a copy of the selected track
// right after it, named "Copy of ...", selected alone, as one undo step;
// the inputs follow the tracks' places.
TEST (LiveHeaderMenuDuplicateStage, Run)
{
	if (!std::getenv ("VD_HEADER_DUPLICATE_STAGE"))
		GTEST_SKIP () << "a stage of LiveHeaderMenu, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	headerAlerts ().clear ();
	setAlertObserver (headerAlertSeen);
	const std::string folder = run.projectFolder ("Duplicates");
	run.chooser.answers = {folder};
	constexpr int32 kInputs = 4;
	livetest::useSteppedDummy (kInputs, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		PArrangeController* arrange = run.arrange ();
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->getMainWindow () : nullptr;
		HeaderColumnFilter filter;
		auto* column = window ? FCast<PTrackControlList> (window->findView (&filter, true)) : nullptr;
		if (!lists || lists->countEntries () < kInputs || !column || column->countPanels () < kInputs)
			return false;
		PTrackList* list = column->getTrackList ();
		MEvent* second = list->getEntry (1)->getTrack ();
		list->deselectAll ();
		list->selectTrack (second, true);
		std::string titles;
		const int32 enabled = headerMenuChoose (column->getPanel (1), u"Duplicate Tracks", titles);
		EXPECT_EQ (enabled, 1) << titles;
		MRoot* root = MProject::instance ()->getRoot ();
		MTrackList* tracks = root->getTrackList ();
		EXPECT_EQ (tracks->countChildren (), kInputs + 1);
		auto* copy = FCast<MEvent> (tracks->childAt (2));
		const std::string expected = std::string ("Copy of ") + String (second->getNodeName ()).text8 ();
		EXPECT_EQ (copy ? std::string (String (copy->getNodeName ()).text8 ()) : std::string ("none"), expected);
		EXPECT_TRUE (copy && copy->isSelected ());
		EXPECT_FALSE (second->isSelected ());
		GAction* step = root->getActionProcessor ()->getUndoAction ();
		EXPECT_TRUE (step && String (step->getTitle ()) == String (u"Duplicate Tracks"));
		return true;
	});
	run.script.add ([&] {
		// The copy plays through a channel of its own once the project
		// connected it, never through its source's.
		MRoot* root = MProject::instance ()->getRoot ();
		MTrackList* tracks = root->getTrackList ();
		auto* source = FCast<MEvent> (tracks->childAt (1));
		auto* copy = FCast<MEvent> (tracks->childAt (2));
		FObject* channel = PTrackController::channelOf (copy);
		if (!channel)
			return false;
		EXPECT_NE (channel, PTrackController::channelOf (source));
		EXPECT_NE (FCast<MAudioTrackEvent> (copy)->getAudioTrack (), FCast<MAudioTrackEvent> (source)->getAudioTrack ());
		return true;
	});
	// Tracks take the inputs by position: the copy takes the input after
	// its source's, the tracks after it move on one input each, and the
	// last one is left without (its Rec greyed, its tooltip says why), as
	// a track added beyond the inputs is; the user is told once which
	// track lost its input. Undo gives every track its input back, told
	// nothing more.
	auto armable = [] () {
		std::vector<bool> out;
		MTrackList* tracks = MProject::instance ()->getRoot ()->getTrackList ();
		for (int32 i = 0; i < tracks->countChildren (); i++)
		{
			IController* channel = PTrackList::channelControllerOf (FCast<MEvent> (tracks->childAt (i)));
			UValue* armed = channel ? channel->findValue ("recordEnable") : nullptr;
			out.push_back (armed && armed->isEnabled ());
		}
		return out;
	};
	auto pastInputs = [] () {
		std::vector<std::string> out;
		for (const std::string& text : headerAlerts ())
			if (text.find ("moved past the audio interface's inputs") != std::string::npos)
				out.push_back (text);
		return out;
	};
	run.script.add ([&] {
		if (armable () != std::vector<bool> {true, true, true, true, false} || pastInputs ().empty ())
			return false;
		const std::vector<std::string> told = pastInputs ();
		EXPECT_EQ (told.size (), 1u);
		EXPECT_NE (told[0].find ("\nTrack 004 (Input 5)\n"), std::string::npos) << told[0];
		EXPECT_EQ (told[0].find ("Copy of"), std::string::npos) << told[0];
		EXPECT_TRUE (MProject::instance ()->getRoot ()->getActionProcessor ()->undo ());
		return true;
	});
	run.script.add ([&] {
		if (armable () != std::vector<bool> (size_t (kInputs), true))
			return false;
		EXPECT_EQ (pastInputs ().size (), 1u);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	setAlertObserver (nullptr);
}

TEST (LiveHeaderMenu, DuplicateTracksCopiesTheSelectionAfterIt)
{
	livetest::runStage ("VD_HEADER_DUPLICATE_STAGE", "1", "LiveHeaderMenuDuplicateStage.Run");
}

// A header dragged above another (the drag's move): the meter bridge's
// strips take the tracks' new order, and the move's Undo puts them back.
TEST (LiveHeaderMenuReorderStage, Run)
{
	if (!std::getenv ("VD_HEADER_REORDER_STAGE"))
		GTEST_SKIP () << "a stage of LiveHeaderMenu, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Reorder");
	run.chooser.answers = {folder};
	constexpr int32 kInputs = 3;
	livetest::useSteppedDummy (kInputs, 44100.);
	std::vector<PMixerChannel*> before;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->getMainWindow () : nullptr;
		HeaderColumnFilter filter;
		auto* column = window ? FCast<PTrackControlList> (window->findView (&filter, true)) : nullptr;
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || !column || column->countPanels () < kInputs || bridgeChannels (window).size () < size_t (kInputs))
			return false;
		before = trackChannels (*root);
		EXPECT_EQ (bridgeChannels (window), before) << "the strips start in track order";
		PTrackList* list = column->getTrackList ();
		EXPECT_TRUE (column->moveTracks ({list->getEntry (1)->getTrack ()}, 0)) << "track 2 above track 1";
		return true;
	});
	run.script.add ([&] {
		UWindow* window = UDesktop::instance ()->getMainWindow ();
		MRoot* root = MProject::instance ()->getRoot ();
		const std::vector<PMixerChannel*> moved {before[1], before[0], before[2]};
		if (trackChannels (*root) != moved || bridgeChannels (window) != moved)
			return false;
		EXPECT_TRUE (root->getActionProcessor ()->undo ());
		return true;
	});
	run.script.add ([&] {
		UWindow* window = UDesktop::instance ()->getMainWindow ();
		MRoot* root = MProject::instance ()->getRoot ();
		if (trackChannels (*root) != before || bridgeChannels (window) != before)
			return false;
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveHeaderMenu, AMovedTrackMovesItsMeterBridgeStrip)
{
	livetest::runStage ("VD_HEADER_REORDER_STAGE", "1", "LiveHeaderMenuReorderStage.Run");
}
