// The project window: layout, inspector, remembered state, activation.
#include "app/window/windowtestsupport.h"
#include "model/tempo/mmarkertrack.h"

#include "app/project/decktestsupport.h"

#include "core/fmessage.h"
#include "objects/cmstring.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/pstatuslineitem.h"
#include "ui/controls/ucontrol.h"
#include "editors/tracklist/ptrackpanelview.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "model/context/meditcontext.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/useparatorview.h"
#include "ui/windowmanager/uwindowmanager.h"

#include "ui/views/uscrollview.h"
#include <gtest/gtest.h>

using windowtest::WindowScope;

TEST (ProjectWindow, TheSettingsGroupGetsItsDefaultsOnceAndKeepsWhatIsThere)
{
	WindowScope scope;
	FDefaults* group = FDefaultPool::instance ().findGroup (PArrangeController::kSettingsGroup, 0, false);
	ASSERT_NE (group, nullptr);
	const struct
	{
		const char8* key;
		int32 value;
	} defaults[] = {{"Show Info", 1},       {"Show Inspector", 1}, {"Snap State", 1},
	                {"Auto Scroll OnOff", 1}, {"Manipulate Suspends AutoScroll", 1},
	                {"Snap Mode", 0},       {"Speaker Arr", 1},    {"Multi TrackType", 1},
	                // The snap value's rows, one per display format.
	                {"Scale Mode Seconds", 3}, {"Scale Mode PPQ", 0}, {"Scale Mode Frames", 3},
	                {"Scale Mode Film", 3},    {"Scale Mode Samples", 3}};
	for (const auto& entry : defaults)
	{
		int32 value = -1;
		EXPECT_TRUE (group->getInt (entry.key, value)) << entry.key;
		EXPECT_EQ (value, entry.value) << entry.key;
	}
	double zoom = 0.;
	EXPECT_TRUE (group->getFloat ("Window Zoom Factor", zoom));
	EXPECT_DOUBLE_EQ (zoom, 1.0 / 15.0);

	group->setInt ("Show Info", 0);
	PArrangeController::registerProjectWindow ();
	int32 kept = -1;
	group->getInt ("Show Info", kept);
	EXPECT_EQ (kept, 0);
}

// The nudge keys move by the time scale's quantize step: a new window's is
// the snap value's default row (1000 ms of a seconds display), never the
// first row a missing setting would give (1 ms, a fraction of a pixel).
TEST (ProjectWindow, ANewWindowNudgesByTheDefaultStep)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	PTimeScale* scale = scope.controller ()->getTimeEditController ()->getTimeScale ();
	ASSERT_NE (scale, nullptr);
	ASSERT_TRUE (scale->hasSnapValue ());
	EXPECT_EQ (PTimeScaleSnapValue::categoryOf (scale->getTimeDomain ().getType ()), PTimeScaleSnapValue::kSecondsRows);
	EXPECT_DOUBLE_EQ (scale->getQuantizeStep (), 1.);
}

TEST (ProjectWindow, OneTrackListSpansFromTheRulerToTheBottomAndCarriesTheDivider)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	PArrangeController* arrange = scope.controller ();
	ASSERT_NE (arrange, nullptr);
	EXPECT_EQ (getRootTrackLists (scope.root ()), arrange->getTrackLists ());
	EXPECT_EQ (arrange->getTrackLists ()->countEntries (), 2);

	UView* column = arrange->getTrackControlsColumn ();
	ASSERT_NE (column, nullptr);
	EXPECT_EQ (column->getFrame ().getWidth (), PArrangeController::kColumnWidth);
	ASSERT_EQ (arrange->getListViews ().size (), 1u);
	const auto& views = arrange->getListViews ().front ();
	const int32 separatorMetric = 15; // the scheme's scroll bar width
	EXPECT_EQ (views.controlScroll->getFrame ().top, 20);
	EXPECT_EQ (views.controlScroll->getFrame ().bottom, column->getFrame ().getHeight () - separatorMetric);
	EXPECT_EQ (views.viewScroll->getFrame ().top, 20);
	ASSERT_NE (views.divider.get (), nullptr);
	EXPECT_EQ (views.divider->getFrame ().top, 0);
	EXPECT_TRUE (arrange->getListSeparators ().empty ());

	int32 height = 0, width = 0;
	EXPECT_TRUE (arrange->getMinSize (height, width));
	EXPECT_EQ (height, 200);
	EXPECT_EQ (width, 250);
	EXPECT_TRUE (arrange->hasCondition ("projectOverview"));
	EXPECT_FALSE (arrange->hasCondition ("dividedTracklist"));
	EXPECT_STREQ (arrange->getWindowKey (), "projectwindow");
}

TEST (ProjectWindow, TwoTrackListsAreLimitedToTheWindowAndTheirDividersMoveTogether)
{
	WindowScope scope;
	// A second list comes from the skin's track edit areas; here by hand,
	// before the layout is built.
	auto context = adoptPtr (new MEditContext (scope.root ()));
	auto edit = adoptPtr (new MTimeEditController (scope.root ()));
	auto arrange = adoptPtr (new PArrangeController (context.get ()));
	edit->addUnitController (arrange.get ());
	auto* upper = new PTrackList (scope.root (), 1);
	upper->setFlag (PTrackList::kSecondary, true);
	arrange->getTrackLists ()->addList (upper);
	auto* lower = new PTrackList (scope.root (), 0);
	arrange->getTrackLists ()->addList (lower);

	const struct
	{
		int32 windowHeight;
		int32 expectedUpper;
	} cases[] = {
	    {600, 100}, // the default height
	    {130, 130 - 20 - 15 - 5}, // limited to the window minus ruler, metric and 5
	};
	for (const auto& entry : cases)
	{
		auto fresh = adoptPtr (new PArrangeController (context.get ()));
		edit->addUnitController (fresh.get ());
		fresh->getTrackLists ()->addList (new PTrackList (scope.root (), 1));
		fresh->getTrackLists ()->addList (new PTrackList (scope.root (), 0));
		auto view = IPtr<UView>::adopt (fresh->createView (URect (0, 0, 800, entry.windowHeight)));
		ASSERT_TRUE (view);
		EXPECT_EQ (fresh->getTrackListHeight (), entry.expectedUpper) << entry.windowHeight;
		EXPECT_EQ (fresh->getUpperTrackListHeight (), entry.expectedUpper) << entry.windowHeight;
		const auto& lists = fresh->getListViews ();
		ASSERT_EQ (lists.size (), 3u); // the default list first, then upper and lower
		EXPECT_EQ (lists[2].controlScroll->getFrame ().top, 20 + entry.expectedUpper);
		EXPECT_EQ (lists[1].divider.get (), nullptr); // the upper list has none
		EXPECT_NE (lists[2].divider.get (), nullptr);
	}

	auto view = IPtr<UView>::adopt (arrange->createView (URect (0, 0, 800, 600)));
	const auto& separators = arrange->getListSeparators ();
	ASSERT_GE (separators.size (), 2u);
	const auto& lists = arrange->getListViews ();
	const int32 columnBefore = lists[0].controlScroll->getFrame ().getHeight ();
	const int32 areaBefore = lists[0].viewScroll->getFrame ().getHeight ();
	// Restoring another upper height moves the column's divider and its twin
	// in the event area by the same amount.
	auto* manager = UWindowManager::instance ();
	manager->beginStateTransfer ();
	FAttributes state;
	EXPECT_TRUE (arrange->storeAttributes (state));
	EXPECT_EQ (state.getInt64Value ("Tracklist Height"), 100);
	state.setInt ("Tracklist Height", 140);
	EXPECT_TRUE (arrange->loadAttributes (state));
	manager->endStateTransfer ();
	EXPECT_EQ (lists[0].controlScroll->getFrame ().getHeight (), columnBefore + 40);
	EXPECT_EQ (lists[0].viewScroll->getFrame ().getHeight (), areaBefore + 40);
	for (int32 i = 0; i < edit->countUnitControllers (); i++)
		edit->getUnitController (i)->setEditController (nullptr);
}

TEST (ProjectWindow, TogglingTheInspectorTwiceLeavesNoViewAndKeepsItsState)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	PArrangeController* arrange = scope.controller ();
	UValue* show = arrange->findValue ("showInspector");
	ASSERT_NE (show, nullptr);
	// The settings group's "Show Inspector" 1 showed it when the window opened.
	ASSERT_NE (arrange->getInspector (), nullptr);
	EXPECT_EQ (arrange->getInspector ()->getFrame ().getWidth (), 160);
	arrange->getInspector ()->getSectionStates ()->setInt ("Section", 3);

	EXPECT_EQ (scope.command ("Editors", "Show/Hide Inspector", true), 1);
	EXPECT_NE (arrange->getInspector (), nullptr); // asking changes nothing
	EXPECT_EQ (scope.command ("Editors", "Show/Hide Inspector", false), 1);
	EXPECT_EQ (arrange->getInspector (), nullptr);
	EXPECT_EQ (arrange->getInspectorState ()->getInt64Value ("Section"), 3);
	EXPECT_EQ (show->getValue (), 0);

	EXPECT_EQ (scope.command ("Editors", "Show/Hide Inspector", false), 1);
	ASSERT_NE (arrange->getInspector (), nullptr);
	EXPECT_EQ (arrange->getInspector ()->getSectionStates ()->getInt64Value ("Section"), 3);
	EXPECT_EQ (scope.command ("Editors", "Show/Hide Inspector", false), 1);
	EXPECT_EQ (arrange->getInspector (), nullptr);
}

TEST (ProjectWindow, WindowStateTravelsOnlyWhileLayoutsTravelWithProjects)
{
	// More rows than the window shows: the stored scroll is one it can show.
	WindowScope scope (40);
	ASSERT_NE (scope.openWindow (), nullptr);
	PArrangeController* arrange = scope.controller ();
	arrange->getTrackLists ()->getList (0)->relayout ();
	UpdateHandler::instance ()->flushDeferred (nullptr); // the rows laid out, as the main loop has them
	FAttributes plain;
	arrange->storeAttributes (plain);
	for (const char8* key : {"VerticalScroll", "DataZoom", "InspectorState", "TrackControlsWidth", "Show Inspector"})
		EXPECT_FALSE (plain.hasAttribute (key)) << key;

	UWindowManager* manager = UWindowManager::instance ();
	manager->beginStateTransfer ();
	arrange->getTrackLists ()->getList (0)->getScrollValue ()->setValue (30);
	arrange->getTimeEditController ()->getTimeScale ()->setPixelsPerSecond (25.);
	FAttributes state;
	EXPECT_TRUE (arrange->storeAttributes (state));
	EXPECT_EQ (state.getInt64Value ("VerticalScroll"), 30);
	EXPECT_DOUBLE_EQ (state.getDoubleValue ("DataZoom"), 25.);
	EXPECT_EQ (state.getInt64Value ("TrackControlsWidth"), PArrangeController::kColumnWidth);
	EXPECT_EQ (state.getInt64Value ("Show Inspector"), 1);
	EXPECT_TRUE (state.hasAttribute ("InspectorState"));

	arrange->getTrackLists ()->getList (0)->getScrollValue ()->setValue (0);
	arrange->getTimeEditController ()->getTimeScale ()->setPixelsPerSecond (5.);
	state.setInt ("Show Inspector", 0);
	state.setInt ("TrackControlsWidth", PArrangeController::kColumnWidth + 40);
	EXPECT_TRUE (arrange->loadAttributes (state));
	manager->endStateTransfer ();
	EXPECT_EQ (arrange->getTrackLists ()->getList (0)->getScrollValue ()->getValue (), 30);
	// It is the event display's position (before, it moved no view).
	UView* rows = arrange->getTrackLists ()->getList (0)->getView ();
	auto* scroller = rows ? FCast<UScrollView> (rows->findScrollView (3)) : nullptr;
	ASSERT_NE (scroller, nullptr);
	EXPECT_EQ (scroller->getVerticalPosition (), 30);
	EXPECT_DOUBLE_EQ (arrange->getTimeEditController ()->getTimeScale ()->getPixelsPerSecond (), 25.);
	EXPECT_EQ (arrange->getInspector (), nullptr);
	EXPECT_EQ (arrange->getTrackControlsColumn ()->getFrame ().getWidth (), PArrangeController::kColumnWidth + 40);
}

// The marker window's close box only hides it (its skin gives it one base
// view, which hides its window as it closes); the next "Markers..." (a
// toggle) brings the marker window back at once, never closes the hidden
// one while nothing is seen.
TEST (ProjectWindow, MarkersAfterTheMarkerWindowsCloseBoxShowsItAgain)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	ASSERT_TRUE (scope.project.project.setActiveRoot (scope.root ()));
	PArrangeController* arrange = scope.controller ();
	auto shownMarkers = [&] {
		UWindow* open = scope.desktop->findWindowByControllerClass ("PMarkerPanelController");
		return open && open->isShown () ? open : nullptr;
	};
	for (int32 round = 0; round < 3; round++)
	{
		SCOPED_TRACE (round);
		arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kToggle);
		UWindow* markers = shownMarkers ();
		ASSERT_NE (markers, nullptr) << "Markers... shows the marker window";
		EXPECT_EQ (arrange->findValue ("markerButton")->getValue (), 1);
		markers->close (); // hidden, as its close box hides it
		EXPECT_EQ (shownMarkers (), nullptr);
		EXPECT_TRUE (scope.desktop->containsWindow (markers));
	}
	scope.project.project.setActiveRoot (nullptr);
}

// The marker track's own request for its window (its header's "List",
// the transport's marker window switch) goes to the opener the project
// window installs with its start-up registration: it opens the marker
// window "Markers..." opens, and brings back the same one once hidden.
// Before, no opener was installed and the request did nothing.
TEST (ProjectWindow, TheMarkerTracksRequestOpensTheMarkerWindow)
{
	const MarkerWindowOpener before = setMarkerWindowOpener (nullptr);
	{
		WindowScope scope;
		const MarkerWindowOpener installed = setMarkerWindowOpener (nullptr);
		setMarkerWindowOpener (installed);
		ASSERT_NE (installed, nullptr) << "the project window's registration installs the opener";
		ASSERT_NE (scope.openWindow (), nullptr);
		ASSERT_TRUE (scope.project.project.setActiveRoot (scope.root ()));
		auto* track = FCast<MMarkerTrackEvent> (scope.root ()->getMarkerTrack ());
		ASSERT_NE (track, nullptr);
		auto shownMarkers = [&] {
			UWindow* open = scope.desktop->findWindowByControllerClass ("PMarkerPanelController");
			return open && open->isShown () ? open : nullptr;
		};
		EXPECT_EQ (shownMarkers (), nullptr);
		installed (track, nullptr);
		UWindow* markers = shownMarkers ();
		EXPECT_NE (markers, nullptr) << "the track's request shows the marker window";
		EXPECT_EQ (scope.controller ()->findValue ("markerButton")->getValue (), 1);
		if (markers)
		{
			markers->close (); // hidden, as its close box hides it
			installed (track, nullptr);
			EXPECT_EQ (shownMarkers (), markers) << "the same window comes back";
		}
		scope.project.project.setActiveRoot (nullptr);
	}
	setMarkerWindowOpener (before);
}

// A project view embedded in a window whose controller is not its edit
// controller (the live program's main window) is found by its root, as
// the project window's own is: the marker track's request for its window
// and the window factories found none there.
TEST (ProjectWindow, AnEmbeddedProjectViewIsFoundByItsRoot)
{
	WindowScope scope;
	EXPECT_EQ (PArrangeController::findArrangeController (scope.root ()), nullptr);
	{
		auto context = adoptPtr (new MEditContext (scope.root ()));
		auto arrange = adoptPtr (new PArrangeController (context.get ()));
		EXPECT_EQ (PArrangeController::findArrangeController (scope.root ()), arrange.get ());
		auto other = projecttest::makeProject (1);
		EXPECT_EQ (PArrangeController::findArrangeController (other->getRoot ()), nullptr);
	}
	EXPECT_EQ (PArrangeController::findArrangeController (scope.root ()), nullptr) << "gone with its controller";
}

TEST (ProjectWindow, ActivatingAnotherProjectDeactivatesTheFirstsEditorsAndClosesItsMarkers)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	ASSERT_TRUE (scope.project.project.setActiveRoot (scope.root ()));
	PArrangeController* arrange = scope.controller ();
	UWindow* markers = arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kShow);
	ASSERT_NE (markers, nullptr);
	EXPECT_TRUE (markers->isOpen ());
	EXPECT_TRUE (scope.desktop->containsWindow (markers));
	EXPECT_NE (scope.desktop->findWindowByControllerClass ("PMarkerPanelController"), nullptr);
	EXPECT_EQ (arrange->findValue ("markerButton")->getValue (), 1);

	auto second = projecttest::makeProject (1);
	ASSERT_TRUE (scope.project.project.setActiveRoot (second->getRoot ()));
	MTimeEditController* edit = scope.editController ();
	EXPECT_TRUE (edit->getTimeScale ()->isSuspended ());
	EXPECT_EQ (scope.desktop->findWindowByControllerClass ("PMarkerPanelController"), nullptr);
	EXPECT_EQ (arrange->findValue ("markerButton")->getValue (), 0);
	EXPECT_EQ (arrange->findValue ("activateButton")->getValue (), 0);

	ASSERT_TRUE (scope.project.project.setActiveRoot (scope.root ()));
	EXPECT_FALSE (edit->getTimeScale ()->isSuspended ());
	EXPECT_EQ (arrange->findValue ("activateButton")->getValue (), 1);
	scope.project.project.setActiveRoot (nullptr);
}

// The status line's record format field, red while the audio device warns,
// tells the warning as its tooltip: the window's controller fills the text
// the field asks with. The pull factor (no field in the shipped skin) is
// answered the same way; a rate that passes gives no tip.
TEST (ProjectWindow, TheRecordFormatFieldsTooltipIsTheDevicesWarning)
{
	WindowScope scope;
	{
		projecttest::DeckScope devices;
		ASSERT_TRUE (devices.open ());
		KpxDeck* deck = devices.deck.get ();
		ASSERT_EQ (KpxDeck::getInstance (), deck);
		// A project rate other than the device's: a warning.
		const double hardware = deck->getHardwareSampleRate ();
		const double other = hardware == 44100. ? 48000. : 44100.;
		PArrangeSetup& setup = *scope.document->getArrangeSetup ();
		setup.sampleRate = (float)other;
		ASSERT_NE (scope.openWindow (), nullptr);
		PArrangeController* arrange = scope.controller ();
		ASSERT_NE (arrange, nullptr);

		// The field as the skin's status line makes it, in the window.
		UValue* format = arrange->getInfoValues ()->findValue ("infoRecFileFormat");
		auto* field = new PStatusLineItem (URect (0, 0, 160, 22), u"Record Format", format,
		                                   arrange->getInfoValues ()->findValue ("infoRecFileFormatWarning"), 0);
		field->setTooltip (u"Record format");
		scope.window->addView (field);
		EXPECT_TRUE (field->hasTooltip ()) << "the tooltip handler asks the field";
		String warning;
		ASSERT_EQ (deck->checkSampleRate (true, &warning, other), 1);
		String tip;
		field->getTooltip (tip, UPoint (4, 4));
		EXPECT_FALSE (tip.isEmpty ());
		EXPECT_EQ (std::string (tip.text8 ()), std::string (warning.text8 ()));
		setup.sampleRate = (float)hardware;
		ASSERT_EQ (deck->checkSampleRate (true, nullptr, hardware), 0);
		field->getTooltip (tip, UPoint (4, 4));
		EXPECT_TRUE (tip.isEmpty ()) << tip.text8 ();

		auto pull = IPtr<UControl>::adopt (
		    new UControl (URect (0, 0, 40, 20), u"Pull", arrange->getInfoValues ()->findValue ("infoPullFactor"), 0));
		for (double factor : {setup.pullFactor, 7.5})
		{
			SCOPED_TRACE (factor);
			setup.pullFactor = factor;
			String expected;
			EXPECT_EQ (deck->checkPullFactor (true, &expected, factor), factor == 7.5 ? 1 : 0);
			auto result = IPtr<CmString>::adopt (new CmString);
			IPtr<FMessage> ask = adoptPtr (new FMessage ("GetToolTip"));
			ask->setObject ("control", pull.get (), false);
			ask->setObject ("result", result.get (), false);
			EXPECT_EQ (arrange->handleMessage (ask.get ()), 1);
			EXPECT_EQ (std::string (String (*result).text8 ()), std::string (expected.text8 ()));
		}
		scope.closeWindow ();
	}
}
