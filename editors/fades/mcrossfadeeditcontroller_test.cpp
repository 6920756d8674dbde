// The crossfade editor's controller: its values from the model, the value
// edits of every listed crossfade under their limits as one step each (a
// refused or empty edit snapping the values back), curve linking and equal
// power, nudges, the stored default and the refit on opening.
#include "editors/fades/mcrossfadeeditcontroller.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pdbvalue.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "editors/fades/crossfadecandidates.h"
#include "editors/fades/crossfadedrag.h"
#include "editors/fades/mcrossfadeeventviewer.h"
#include "editors/fades/mfadecurvecontroller.h"
#include "editors/fades/pfadeeditor.h"
#include "editors/fades/pcrossfadeeditor.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescaleview.h"
#include "ui/app/uiservices.h"
#include "ui/skins/uiwizard.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/menus/umenu.h"
#include "editors/clips/paudioclipviewer.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/nodes/mlistnode.h"
#include "components/fdefaults.h"
#include "model/math/mspline.h"
#include "transport/time/ttimevalue.h"
#include "transport/tgtransport.h"
#include "ui/menus/upresetcontroller.h"
#include "components/fpresetlist.h"
#include "values/ufloatvalue.h"

#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kRate = 44100.;

struct CrossfadeController : ::testing::Test
{
	commandtest::Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	IPtr<PAudioClip> clip;

	CrossfadeController ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate ((float)kRate);
		std::vector<int16> frames (size_t (kRate * 60), 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
	MAudioEvent* put (double start, double seconds, double offset)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (seconds * kRate);
		event->setOffset (offset * kRate);
		return project.put (project.trackA, event);
	}
	/** Left from start for 2 s into right 1.5 s later, over their 0.5 s. */
	std::pair<MAudioEvent*, MAudioEvent*> crossfade (double start, bool symmetric = true)
	{
		MAudioEvent* left = put (start, 2, 1 + start);
		MAudioEvent* right = put (start + 1.5, 2, 3 + start);
		left->linkCrossfadePartner (right);
		left->setFadeOutLength (0.5 * kRate);
		right->setFadeInLength (0.5 * kRate);
		left->setFlag2Clear (symmetric);
		return {left, right};
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
	static double seconds (MCrossfadeEditUnitController& c, const char8* name)
	{
		return FCast<TTimeValue> (c.findValue (name))->getSeconds ();
	}
};

} // namespace

TEST_F (CrossfadeController, ValuesShowTheFirstCrossfadeAndTheTitleCountsTheOthers)
{
	auto [left, right] = crossfade (0);
	auto second = crossfade (10);
	auto third = crossfade (20);
	MAudioEvent* lone = put (40, 1, 0);
	right->setVolume (0.5f);
	MCrossfadeEditUnitController controller (
	    {{left, context.get ()}, {lone, context.get ()}, {second.first, context.get ()}, {third.first, context.get ()}});
	EXPECT_EQ (controller.countCandidates (), 3) << "an event without a partner is no crossfade";
	EXPECT_EQ (steps (), 0) << "fitting crossfades are not refitted";
	EXPECT_EQ (controller.getIntValueByName ("activeState"), 1);
	EXPECT_NEAR (seconds (controller, "leftLength"), 0.5, 1e-9);
	EXPECT_NEAR (seconds (controller, "rightLength"), 0.5, 1e-9);
	EXPECT_NEAR (seconds (controller, "fadeOutPos"), 1.75, 1e-9);
	EXPECT_NEAR (seconds (controller, "fadeInPos"), 1.75, 1e-9);
	EXPECT_NEAR (seconds (controller, "spliceOffset"), 0., 1e-9);
	EXPECT_NEAR (controller.getFloatByName ("leftOverlap"), 50.f, 1e-4);
	EXPECT_NEAR (FCast<PDbValue> (controller.findValue ("rightVolume"))->getGain (), 0.5, 1e-4);
	EXPECT_EQ (controller.getIntValueByName ("symmetric"), 1);
	EXPECT_EQ (controller.getIntValueByName ("leftSlider"), MCrossfadeEditUnitController::lengthToSlider (0.5));
	String title;
	controller.getWindowTitle (title);
	EXPECT_NE (title.text16 () ? std::u16string (title.text16 ()).find (u" [+ 2 more]") : std::u16string::npos,
	           std::u16string::npos);

	MCrossfadeEditUnitController empty ({{lone, context.get ()}});
	EXPECT_EQ (empty.countCandidates (), 0);
	EXPECT_EQ (empty.getIntValueByName ("activeState"), 0);
	EXPECT_FALSE (empty.isEnabledByName ("leftLength"));
}

TEST_F (CrossfadeController, TheSliderIsLogarithmic)
{
	struct Case
	{
		int32 position;
		double seconds;
	};
	for (const Case& c : {Case{0, 0.}, Case{100000, 100.}, Case{60000, 1.}, Case{20000, 0.01}})
	{
		EXPECT_NEAR (MCrossfadeEditUnitController::sliderToLength (c.position), c.seconds, 1e-9) << c.position;
		EXPECT_EQ (MCrossfadeEditUnitController::lengthToSlider (c.seconds), c.position) << c.seconds;
	}
	EXPECT_EQ (MCrossfadeEditUnitController::lengthToSlider (-1.), 0);
}

TEST_F (CrossfadeController, ValueEditsActOnEveryCrossfadeAsOneStep)
{
	auto a = crossfade (0, false);
	auto b = crossfade (10, false);
	auto c = crossfade (20, false);
	a.second->setVolume (0.5f);
	b.second->setVolume (0.5f);
	c.second->setVolume (0.25f);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}, {b.first, context.get ()}, {c.first, context.get ()}});

	// Volume: the first takes 0 dB, the others the same linear change.
	FCast<PDbValue> (controller.findValue ("rightVolume"))->setGainAndNotify (1.0);
	EXPECT_EQ (steps (), 1);
	EXPECT_NEAR (a.second->getVolume (), 1.0, 1e-5);
	EXPECT_NEAR (b.second->getVolume (), 1.0, 1e-5);
	EXPECT_NEAR (c.second->getVolume (), 0.75, 1e-5);

	// Unsymmetric: the right length changes only the right events.
	FCast<TTimeValue> (controller.findValue ("rightLength"))->setSeconds (true, 0.3);
	EXPECT_EQ (steps (), 2);
	for (auto* cf : {&a, &b, &c})
	{
		EXPECT_NEAR (cf->second->getFadeInLength (), 0.3 * kRate, 1e-6);
		EXPECT_NEAR (cf->first->getFadeOutLength (), 0.5 * kRate, 1e-6);
	}

	// A length of 0 is refused: no step, the value snaps back.
	FCast<TTimeValue> (controller.findValue ("leftLength"))->setSeconds (true, 0.);
	EXPECT_EQ (steps (), 2);
	EXPECT_NEAR (seconds (controller, "leftLength"), 0.5, 1e-9);

	// The splice ratio moves the left end; the splice point stays.
	const double splice = seconds (controller, "fadeOutPos");
	FCast<UFloatValue> (controller.findValue ("leftOverlap"))->setFloatAndNotify (80.f);
	EXPECT_EQ (steps (), 3);
	EXPECT_NEAR (a.first->getFadeOutSplice (), 0.8, 1e-6);
	EXPECT_NEAR (seconds (controller, "fadeOutPos"), splice, 1e-9);

	// An offset far beyond the right start's range stops at the bound.
	FCast<TTimeValue> (controller.findValue ("spliceOffset"))->setSeconds (true, 100.);
	EXPECT_EQ (steps (), 4);
	EXPECT_LT (context->getGlobalStart (a.second), context->getGlobalEnd (a.first));
	EXPECT_GT (context->getGlobalStart (a.second), 1.5);

	// Each step undoes as a whole.
	for (int32 i = 0; i < 4; i++)
		ASSERT_TRUE (project.history ()->undo ());
	EXPECT_NEAR (c.second->getVolume (), 0.25, 1e-5);
	EXPECT_NEAR (a.second->getFadeInLength (), 0.5 * kRate, 1e-6);
	EXPECT_NEAR (context->getGlobalStart (a.second), 1.5, 1e-9);
}

// The editor's times read and take typing in the project's time format, as
// its ruler does (they stayed in seconds under a time-code ruler).
TEST_F (CrossfadeController, TimesFollowTheProjectsTimeFormat)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto a = crossfade (10, false);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}});
	transport->setDisplayTimeFormat (TTimeDomain::kFrames25);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	struct Case
	{
		const char8* name;
		const char8* shown;
	};
	for (const Case& c : {Case{"leftLength", "0:00:00:12"}, Case{"rightLength", "0:00:00:12"},
	                      Case{"fadeOutPos", "0:00:11:18"}, Case{"fadeInPos", "0:00:11:18"},
	                      Case{"spliceOffset", "0:00:00:00"}})
	{
		String text;
		controller.findValue (c.name)->toString (text);
		EXPECT_EQ (std::string (text.text8 ()), c.shown) << c.name;
	}
	// Typed in frames: five frames are 0.2 s.
	auto* right = FCast<TTimeValue> (controller.findValue ("rightLength"));
	right->fromString (u"0:00:00:05");
	EXPECT_NEAR (a.second->getFadeInLength (), 0.2 * kRate, 1e-6);
	transport->setDisplayTimeFormat (TTimeDomain::kSeconds);
}

// A typed length past what the takes' audio allows around the splice
// point is held there and said so, once; one within it is said nothing.
TEST_F (CrossfadeController, ALengthHeldToTheTakesAudioIsTold)
{
	auto a = crossfade (0, false);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}});
	std::vector<std::u16string> shown;
	auto popupBefore = std::exchange (uiServices ().showPopupMessage,
	                                  [&shown] (const char16* text, int32) { shown.push_back (text); });
	// The splice point 1.75 s into the left take: at a ratio of 0.5 its
	// fade-out reaches 3.5 s at most, the take's start bounding it.
	FCast<TTimeValue> (controller.findValue ("leftLength"))->setSeconds (true, 10.);
	EXPECT_NEAR (a.first->getFadeOutLength (), 3.5 * kRate, 1e-6);
	ASSERT_EQ (shown.size (), 1u);
	EXPECT_NE (shown[0].find (u"3.500 s"), std::u16string::npos);
	FCast<TTimeValue> (controller.findValue ("leftLength"))->setSeconds (true, 0.3);
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.3 * kRate, 1e-6);
	EXPECT_EQ (shown.size (), 1u) << "a length within the limit is said nothing";
	uiServices ().showPopupMessage = std::move (popupBefore);
}

TEST_F (CrossfadeController, SymmetricLengthsAndNudgesMoveBothSides)
{
	auto a = crossfade (0);
	MAudioEvent* follower = put (3.5, 1, 6);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}});
	const commandtest::Bytes before = project.bytes ();
	// Symmetric: one length for both fades around the splice point.
	FCast<TTimeValue> (controller.findValue ("rightLength"))->setSeconds (true, 0.3);
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.3 * kRate, 1e-6);
	EXPECT_NEAR (a.second->getFadeInLength (), 0.3 * kRate, 1e-6);
	EXPECT_NEAR (seconds (controller, "fadeOutPos"), 1.75, 1e-9);
	// A nudge of the fade-in moves the right event's end with its audio and
	// the follower by the chaining mode, as one step "Move Fade".
	controller.setNudgeStep (0.1);
	controller.setIntValueAndNotifyByName ("nudgeFadeInRight", 1);
	EXPECT_EQ (steps (), 2);
	EXPECT_NEAR (context->getGlobalEnd (a.second), 3.6, 1e-9);
	EXPECT_NEAR (follower->getStart (), 3.6, 1e-9);
	EXPECT_EQ (follower->findAttribute (CrossfadeUtilities::kOriginalStart), nullptr) << "no follower mark left";
	// Moving only the fade: the splice point to a time.
	controller.setIntValueAndNotifyByName ("nudgeModeMoveFade", 1);
	EXPECT_EQ (controller.getIntValueByName ("nudgeModeMoveAudio"), 0);
	FCast<TTimeValue> (controller.findValue ("fadeOutPos"))->setSeconds (true, 1.65);
	EXPECT_EQ (steps (), 3);
	EXPECT_NEAR (seconds (controller, "fadeOutPos"), 1.65, 1e-9);
	EXPECT_NEAR (follower->getStart (), 3.6, 1e-9);
	// A nudge of nothing records nothing.
	EXPECT_FALSE (controller.nudge (MCrossfadeEditUnitController::kNudgeFadeOutRight, 0.));
	EXPECT_EQ (steps (), 3);
	for (int32 i = 0; i < 3; i++)
		ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (CrossfadeController, OpeningRefitsASymmetricCrossfadeAsOneStep)
{
	auto a = crossfade (0);
	a.first->setFadeOutLength (0.2 * kRate);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}});
	EXPECT_EQ (steps (), 1);
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.5 * kRate, 1e-6);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.2 * kRate, 1e-6);
}

TEST_F (CrossfadeController, LinkedCurvesMirrorAndEqualPowerSwitchesLinkingOff)
{
	auto a = crossfade (0);
	auto b = crossfade (10);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}, {b.first, context.get ()}});
	MFadeCurveController* out = controller.getCurveController (true);
	MFadeCurveController* in = controller.getCurveController (false);
	ASSERT_TRUE (out && in);
	// Unlinked: a preset on the fade-out is one step for both left events.
	out->setIntValueAndNotifyByName ("fadePreset2", 1);
	EXPECT_EQ (steps (), 1);
	ASSERT_NE (b.first->getFadeOutCurve (), nullptr);
	EXPECT_TRUE (b.first->getFadeOutCurve ()->isEqual (a.first->getFadeOutCurve ()));
	EXPECT_NE (b.first->getFadeOutCurve (), a.first->getFadeOutCurve ()) << "every crossfade its own copy";
	// Linked: the fade-in follows as the mirror image, one "SetCurves" step.
	// (Curve edits of the same events in a row merge into one step, as a
	// fader's moves do.)
	controller.setIntValueAndNotifyByName ("curvesLinked", 1);
	out->setIntValueAndNotifyByName ("fadePreset6", 1);
	EXPECT_EQ (steps (), 1);
	MInterpolator* outCurve = a.first->getFadeOutCurve ();
	MInterpolator* inCurve = a.second->getFadeInCurve ();
	ASSERT_TRUE (outCurve && inCurve);
	ASSERT_EQ (outCurve->getPointCount (), inCurve->getPointCount ());
	for (int32 i = 0; i < outCurve->getPointCount (); i++)
		EXPECT_NEAR (inCurve->getPoint (i).y, outCurve->getYMax () + outCurve->getYMin () - outCurve->getPoint (i).y, 1e-6);
	// Equal power switches linking off and sets both curves as one step.
	controller.setIntValueAndNotifyByName ("equalPower", 1);
	EXPECT_EQ (controller.getIntValueByName ("curvesLinked"), 0);
	EXPECT_EQ (steps (), 1);
	EXPECT_NE (FCast<MEqualPowerInterpolator> (b.first->getFadeOutCurve ()), nullptr);
	EXPECT_NE (FCast<MEqualPowerInterpolator> (b.second->getFadeInCurve ()), nullptr);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (FCast<MEqualPowerInterpolator> (b.first->getFadeOutCurve ()), nullptr);
	EXPECT_EQ (FCast<MEqualPowerInterpolator> (b.second->getFadeInCurve ()), nullptr);
}

TEST_F (CrossfadeController, TheDefaultIsStoredAndRecalledForEveryCrossfade)
{
	auto a = crossfade (0, false);
	auto b = crossfade (10, false);
	a.first->setFadeOutSplice (0.25);
	IPtr<FAttributes> saved =
	    MAudioEditMethods::getCrossfadePreset () ? IPtr<FAttributes>::share (MAudioEditMethods::getCrossfadePreset ()) : nullptr;
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}, {b.first, context.get ()}});
	controller.setIntValueAndNotifyByName ("asDefault", 1);
	ASSERT_NE (MAudioEditMethods::getCrossfadePreset (), nullptr);
	EXPECT_EQ (steps (), 0);
	controller.setIntValueAndNotifyByName ("recallDefault", 1);
	EXPECT_EQ (steps (), 1);
	EXPECT_NEAR (b.first->getFadeOutSplice (), 0.25, 1e-6);
	MAudioEditMethods::setCrossfadePreset (saved.get ());
}

TEST_F (CrossfadeController, APressPicksTheDragModeOfWhatIsUnderIt)
{
	auto a = crossfade (0, false);
	a.first->setFadeOutLength (0.3 * kRate); // the handles of both lanes apart
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	auto viewer = adoptPtr (new MCrossfadeEventViewer (URect (0, 0, 900, 200), controller.get ()));
	// The crossfade fills the middle third.
	EXPECT_NEAR (viewer->pixelToTime (300), 1.5, 1e-6);
	EXPECT_NEAR (viewer->pixelToTime (600), 2., 1e-6);
	for (int32 mode = PCrossfadeDrag::kFadeOutStart; mode <= PCrossfadeDrag::kFadeInEnd; mode++)
	{
		SCOPED_TRACE (mode);
		const URect handle = viewer->handleRect (mode);
		ASSERT_FALSE (handle.isEmpty ());
		const UPoint middle ((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2);
		EXPECT_EQ (viewer->modeAt (middle, false), mode);
	}
	const int32 insideRight = viewer->timeToPixel (3.);
	EXPECT_EQ (viewer->modeAt (UPoint (insideRight, 150), false), PCrossfadeDrag::kMoveRight);
	EXPECT_EQ (viewer->modeAt (UPoint (insideRight, 150), true), PCrossfadeDrag::kMoveRightEnd);
	EXPECT_EQ (viewer->modeAt (UPoint (viewer->timeToPixel (1.), 150), false), PCrossfadeDrag::kMoveRightEnd)
	    << "the right clip's audio before the event";
	EXPECT_EQ (viewer->modeAt (UPoint (insideRight, 50), false), -1) << "the left lane away from its handles";
	// A right event whose clip ends with it: a press within a handle's width
	// past its end still takes the clip (and the event's end) along.
	auto b = crossfade (10, false);
	const double clipLeft = clip->getFrameCount () / kRate - 2.;
	b.second->setOffset (clipLeft * kRate);
	auto edge = adoptPtr (new MCrossfadeEditUnitController ({{b.first, context.get ()}}));
	auto edgeViewer = adoptPtr (new MCrossfadeEventViewer (URect (0, 0, 900, 200), edge.get ()));
	const int32 rightEnd = edgeViewer->timeToPixel (13.5);
	EXPECT_EQ (edgeViewer->modeAt (UPoint (rightEnd + 4, 150), false), PCrossfadeDrag::kMoveRightEnd);
	EXPECT_EQ (edgeViewer->modeAt (UPoint (rightEnd + MCrossfadeEventViewer::kHandle + 1, 150), false), -1);
}

// The cursor tells what a press would drag: a handle resizes sideways, the
// right event moves, the left event away from its handles takes nothing.
TEST_F (CrossfadeController, TheCursorTellsWhatAPressWouldDrag)
{
	uitest::HeadlessScope headless;
	UController ui{1};
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 1000, 300), 0, u"Crossfade"));
	auto a = crossfade (0, false);
	a.first->setFadeOutLength (0.3 * kRate);
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	auto* viewer = new MCrossfadeEventViewer (URect (0, 0, 900, 200), controller.get ());
	window->addView (viewer);
	window->open ();
	auto shown = [] { return UDesktop::instance () ? UDesktop::instance ()->getCurrentCursor () : nullptr; };
	const URect handle = viewer->handleRect (PCrossfadeDrag::kFadeInEnd);
	const int32 insideRight = viewer->timeToPixel (3.);
	const struct
	{
		UPoint where;
		const char8* cursor;
	} cursors[] = {
	    {UPoint ((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2), "size-horizontal"},
	    {UPoint (insideRight, 150), "movehand"},
	    {UPoint (insideRight, 50), nullptr},
	};
	for (const auto& c : cursors)
	{
		viewer->onMouseMove (c.where);
		EXPECT_EQ (shown (), c.cursor ? UCursor::getCursor (c.cursor) : nullptr) << (c.cursor ? c.cursor : "none");
	}
	window->doClose ();
}

TEST_F (CrossfadeController, EachLaneNamesItsEventWhereNoCurveOrHandleRuns)
{
	// The viewer's axis without an editor: 1 to 2.5 s over 900 pixels, the
	// left event from 0 to 2 s, the right one from 1.5 to 3.5 s.
	struct Case
	{
		const char* what;
		double leftFadeIn, rightFadeIn;
		bool upperAtTopLeft; ///< the usual place, nothing there
	};
	const Case cases[] = {
	    {"the plain crossfade", 0., 0.5, true},
	    {"the left event's fade-in ends at the top where its name would go", 1.1, 0.5, false},
	    {"a short fade-in: its curve and end handle at the right event's start", 0., 0.05, true},
	};
	double start = 0.;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto a = crossfade (start += 10., false);
		a.first->setFadeInLength (c.leftFadeIn * kRate);
		a.second->setFadeInLength (c.rightFadeIn * kRate);
		auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
		auto viewer = adoptPtr (new MCrossfadeEventViewer (URect (0, 0, 900, 200), controller.get ()));
		String name (u"Fade Out: ");
		name.append (a.first->getNodeName ());
		EXPECT_EQ (viewer->laneName (true), name);
		for (bool upper : {true, false})
		{
			SCOPED_TRACE (upper ? "upper lane" : "lower lane");
			const URect label = viewer->labelRect (upper, 140);
			ASSERT_FALSE (label.isEmpty ());
			EXPECT_GE (label.getWidth (), 140) << "the text and its backing";
			const int32 top = upper ? 0 : 100;
			EXPECT_GE (label.top, top);
			EXPECT_LE (label.bottom, top + 100);
			for (int32 mode = PCrossfadeDrag::kFadeOutStart; mode <= PCrossfadeDrag::kFadeInEnd; mode++)
			{
				const URect handle = viewer->handleRect (mode);
				EXPECT_FALSE (handle.left < label.right && label.left < handle.right && handle.top < label.bottom &&
				              label.top < handle.bottom)
				    << "handle " << mode;
			}
			const MCrossfadeEventViewer::LaneCurves curves = viewer->laneCurves (upper);
			int32 columns = 0;
			for (const std::vector<int32>* fade : {&curves.in, &curves.out})
				for (int32 x = label.left; x < label.right; x++)
					if (const int32 y = (*fade)[size_t (x)]; y >= 0)
					{
						columns++;
						EXPECT_TRUE (y < label.top || y >= label.bottom) << "the curve at x " << x;
					}
			if (upper && c.upperAtTopLeft)
			{
				EXPECT_EQ (UPoint (label.left, label.top), UPoint (6, 3));
			}
			if (upper && !c.upperAtTopLeft)
			{
				EXPECT_NE (UPoint (label.left, label.top), UPoint (6, 3));
				EXPECT_GT (columns, 0) << "the name shares its columns with the curve, below or above it";
			}
		}
	}
}

TEST_F (CrossfadeController, TheNextCrossfadeOfEveryContextOrNone)
{
	auto a = crossfade (0);
	auto b = crossfade (10);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}});
	controller.setIntValueAndNotifyByName ("nextFade", 1);
	ASSERT_EQ (controller.countCandidates (), 1);
	EXPECT_EQ (controller.getCandidates ().front ()->getLeft (), b.first);
	controller.setIntValueAndNotifyByName ("prevFade", 1);
	EXPECT_EQ (controller.getCandidates ().front ()->getLeft (), a.first);
	// Two contexts, the second with no further crossfade: nothing changes.
	IPtr<MEditContext> other = project.context (project.trackB);
	MAudioEvent* c = new MAudioEvent (clip.get ());
	c->setStart (0.);
	c->setLength (2. * kRate);
	project.put (project.trackB, c);
	MAudioEvent* d = new MAudioEvent (clip.get ());
	d->setStart (1.5);
	d->setLength (2. * kRate);
	d->setOffset (3. * kRate);
	project.put (project.trackB, d);
	c->linkCrossfadePartner (d);
	c->setFadeOutLength (0.5 * kRate);
	d->setFadeInLength (0.5 * kRate);
	MCrossfadeEditUnitController both ({{a.first, context.get ()}, {c, other.get ()}});
	ASSERT_EQ (both.countCandidates (), 2);
	EXPECT_FALSE (both.gotoNeighbourFade (true));
	EXPECT_EQ (both.getCandidates ().front ()->getLeft (), a.first);
	EXPECT_EQ (both.getCandidates ().back ()->getLeft (), c);
}

TEST_F (CrossfadeController, ACrossfadeWhoseTakeWentIsDropped)
{
	project.root->activate (); // the controller hears the project's changes
	auto a = crossfade (0);
	auto b = crossfade (10);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}, {b.first, context.get ()}});
	ASSERT_EQ (controller.countCandidates (), 2);
	MListNode* list = project.list (project.trackA);
	ASSERT_TRUE (list->removeChild (a.second));
	IPtr<MAudioEvent> held = IPtr<MAudioEvent>::adopt (a.second); // the list's reference, handed back
	list->markChanged (0x3);
	list->notifyChanged ();
	controller.revalidate (); // whether or not the change was heard already
	ASSERT_EQ (controller.countCandidates (), 1);
	EXPECT_EQ (controller.getCandidates ().front ()->getLeft (), b.first);
	EXPECT_NEAR (seconds (controller, "fadeOutPos"), 11.75, 1e-9) << "the values show the remaining crossfade";
	EXPECT_EQ (steps (), 0);
}

TEST_F (CrossfadeController, TheRollsChainingAndSwitchesAreRememberedInTheSettings)
{
	auto a = crossfade (0);
	const char8* keys[] = {"preRoll", "postRoll", "usePreRoll", "usePostRoll", "selectionFollows", "dataZoom", "chainingMode"};
	auto forget = [&keys] {
		if (FDefaults* group = FDefaultPool::instance ().findGroup (MCrossfadeEditUnitController::kSettingsGroup, 0, false))
			for (const char8* key : keys)
				group->removeValue (key);
	};
	forget ();
	{
		MCrossfadeEditUnitController controller ({{a.first, context.get ()}});
		EXPECT_EQ (controller.getIntValueByName ("selectionFollows"), 1) << "on when never stored";
		FCast<TTimeValue> (controller.findValue ("preRoll"))->setSeconds (true, 1.5);
		controller.setIntValueAndNotifyByName ("usePreRoll", 1);
		controller.setIntValueAndNotifyByName ("chainingMode", CrossfadeUtilities::kNone);
		controller.setIntValueAndNotifyByName ("selectionFollows", 0);
	}
	MCrossfadeEditUnitController later ({{a.first, context.get ()}});
	EXPECT_NEAR (seconds (later, "preRoll"), 1.5, 1e-9);
	EXPECT_EQ (later.getIntValueByName ("usePreRoll"), 1);
	EXPECT_EQ (later.getIntValueByName ("chainingMode"), CrossfadeUtilities::kNone);
	EXPECT_EQ (later.getIntValueByName ("selectionFollows"), 0);
	forget ();
}

TEST_F (CrossfadeController, ASliderDragChangesLiveAndIsOneStepAtTheRelease)
{
	auto a = crossfade (0);
	auto b = crossfade (10);
	MCrossfadeEditUnitController controller ({{a.first, context.get ()}, {b.first, context.get ()}});
	const commandtest::Bytes before = project.bytes ();
	UValue* slider = controller.findValue ("leftSlider");
	slider->beginEdit ();
	for (double seconds : {0.4, 0.3, 0.2})
	{
		slider->setValueAndNotify (MCrossfadeEditUnitController::lengthToSlider (seconds));
		EXPECT_NEAR (b.first->getFadeOutLength () / kRate, MCrossfadeEditUnitController::sliderToLength (
		                                                        MCrossfadeEditUnitController::lengthToSlider (seconds)),
		             1e-4)
		    << "live";
	}
	EXPECT_EQ (steps (), 0) << "nothing recorded while the slider moves";
	EXPECT_NEAR (seconds (controller, "fadeOutPos"), 1.75, 1e-6) << "the splice point stays";
	slider->endEdit (true);
	EXPECT_EQ (steps (), 1);
	EXPECT_NEAR (a.first->getFadeOutLength () / kRate, 0.2, 1e-4);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (CrossfadeController, TheEditorsAxisIsATimeEditorsScaleRulerAndZoom)
{
	timeedittest::TransportScope scaleTransport;
	timeedittest::StubDevice device;
	uitest::HeadlessScope headless;
	UController ui{1};
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 1000, 400), 0, u"Crossfade"));
	auto a = crossfade (0, false);
	crossfade (20, false); // the next crossfade
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	UView* area = controller->buildTimeArea (URect (0, 0, 900, 220));
	window->addView (area);
	window->open ();
	MTimeEditController* edit = controller->getTimeEdit ();
	ASSERT_TRUE (edit && edit->getRuler ());
	EXPECT_TRUE (edit->isTransportIndependent ());
	auto* viewer = FCast<MCrossfadeEventViewer> (area->getChildAt (1));
	ASSERT_TRUE (viewer);
	// Built, the crossfade (1.5 to 2 s) fills the middle third of the ruler.
	TTime left, right;
	ASSERT_TRUE (edit->getVisibleRange (left, right));
	EXPECT_NEAR (left.seconds (), 1., 0.01);
	EXPECT_NEAR (right.seconds (), 2.5, 0.01);
	EXPECT_NEAR (viewer->pixelToTime (viewer->timeToPixel (1.75)), 1.75, 0.01);
	// The ruler's zoom commands act on the editor's axis; undo takes it back.
	auto command = [&] (const char8* name) {
		auto action = adoptPtr (new GAction ("Zoom", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return controller->handleControllerMessage (message.get ());
	};
	EXPECT_EQ (command ("Zoom Out"), 1);
	TTime outLeft, outRight;
	edit->getVisibleRange (outLeft, outRight);
	EXPECT_GT (outRight.seconds () - outLeft.seconds (), 1.6);
	const int32 zoomedOut = viewer->timeToPixel (2.) - viewer->timeToPixel (1.5);
	EXPECT_LT (zoomedOut, 300) << "the viewer follows the scale";
	// "zoomToFade" zooms back (one zoom step to undo).
	controller->setIntValueAndNotifyByName ("zoomToFade", 1);
	edit->getVisibleRange (left, right);
	EXPECT_NEAR (left.seconds (), 1., 0.01);
	EXPECT_EQ (controller->getIntValueByName ("zoomToFade"), 0);
	EXPECT_EQ (command ("Undo Zoom"), 1);
	edit->getVisibleRange (left, right);
	EXPECT_NEAR (right.seconds () - left.seconds (), outRight.seconds () - outLeft.seconds (), 0.02);
	// With "autoZoomToFade" an edit zooms at the next idle step, not during
	// a drag; the next crossfade is zoomed to at once.
	controller->setIntValueAndNotifyByName ("autoZoomToFade", 1);
	edit->getVisibleRange (left, right);
	EXPECT_NEAR (left.seconds (), 1., 0.01);
	command ("Zoom Out");
	FCast<TTimeValue> (controller->findValue ("leftLength"))->setSeconds (true, 0.4);
	EXPECT_TRUE (controller->isZoomDue ());
	controller->setManipulating (true);
	auto idle = adoptPtr (new FMessage ("Idle"));
	controller->handleControllerMessage (idle.get ());
	EXPECT_TRUE (controller->isZoomDue ()) << "no zoom while a drag runs";
	controller->setManipulating (false);
	controller->handleControllerMessage (idle.get ());
	EXPECT_FALSE (controller->isZoomDue ());
	edit->getVisibleRange (left, right);
	EXPECT_NEAR (left.seconds (), 1., 0.01) << "the fade-out of 0.4 s from 1.55 s within the fade-in";
	EXPECT_NEAR (right.seconds (), 2.5, 0.01);
	controller->setIntValueAndNotifyByName ("nextFade", 1);
	edit->getVisibleRange (left, right);
	EXPECT_NEAR (left.seconds (), 21., 0.01);
	window->doClose ();
}

// "Zoom In" and "Zoom Out" keep the fade-out's splice point in the middle of
// the view while it is in sight (they took the middle of the view, and the
// crossfade drifted off to the side with every step).
TEST_F (CrossfadeController, ZoomStepsKeepTheSplicePointInTheMiddle)
{
	timeedittest::TransportScope scaleTransport;
	timeedittest::StubDevice device;
	uitest::HeadlessScope headless;
	UController ui{1};
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 1000, 400), 0, u"Crossfade"));
	auto a = crossfade (0, false);
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	window->addView (controller->buildTimeArea (URect (0, 0, 900, 220)));
	window->open ();
	MTimeEditController* edit = controller->getTimeEdit ();
	ASSERT_TRUE (edit);
	double splice = 0.;
	ASSERT_TRUE (controller->getReferencePosition (splice));
	EXPECT_NEAR (splice, 1.75, 1e-9) << "the left take's end less half its fade-out";
	auto zoom = [&] (const char8* name) {
		auto action = adoptPtr (new GAction ("Zoom", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return controller->handleControllerMessage (message.get ());
	};
	TTime left, right;
	for (const char8* step : {"Zoom In", "Zoom Out"})
	{
		// The view scrolled so that the splice point sits in its left half.
		ASSERT_TRUE (edit->setVisibleRange (TTime (secondsDomain, 1.35), TTime (secondsDomain, 2.85), false, false, 0));
		ASSERT_TRUE (edit->getVisibleRange (left, right));
		ASSERT_GT ((left.seconds () + right.seconds ()) / 2., splice + 0.3) << step;
		const double width = right.seconds () - left.seconds ();
		EXPECT_NE (zoom (step), 0) << step;
		ASSERT_TRUE (edit->getVisibleRange (left, right));
		EXPECT_NE (right.seconds () - left.seconds (), width) << step << " zooms";
		EXPECT_NEAR ((left.seconds () + right.seconds ()) / 2., splice, 0.01) << step;
	}
	// Without a crossfade there is nothing to zoom around.
	MCrossfadeEditUnitController none;
	EXPECT_FALSE (none.getReferencePosition (splice));
	window->doClose ();
}

namespace {

/** What the project window is asked to select. */
struct SelectionRecorder : CmObject
{
	std::vector<CmObject*> selected;
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("Select Objects"))
			return 0;
		auto* list = FCast<CmContainer> (message->getCmObject ("List"));
		selected.clear ();
		for (int32 i = 0; list && i < list->size (); i++)
			selected.push_back (list->at (i));
		return 1;
	}
};

struct FollowingController : MCrossfadeEditUnitController
{
	using MCrossfadeEditUnitController::MCrossfadeEditUnitController;
	SelectionRecorder* target = nullptr;
	CmObject* findSelectionTarget () override { return target; }
};

} // namespace

TEST_F (CrossfadeController, TheSelectionFollowsTheNextCrossfadeWhileAsked)
{
	auto a = crossfade (0);
	auto b = crossfade (10);
	auto c = crossfade (20);
	auto recorder = adoptPtr (new SelectionRecorder);
	auto controller = adoptPtr (new FollowingController ({{a.first, context.get ()}}));
	controller->target = recorder.get ();
	EXPECT_EQ (controller->getIntValueByName ("selectionFollows"), 1) << "on unless stored off";
	controller->setIntValueAndNotifyByName ("nextFade", 1);
	EXPECT_EQ (recorder->selected, std::vector<CmObject*> ({b.second})) << "the right event of the new crossfade";
	controller->setIntValueAndNotifyByName ("selectionFollows", 0);
	controller->setIntValueAndNotifyByName ("nextFade", 1);
	EXPECT_EQ (controller->getCandidates ().front ()->getLeft (), c.first);
	EXPECT_EQ (recorder->selected, std::vector<CmObject*> ({b.second})) << "switched off: the selection stays";
	controller->setIntValueAndNotifyByName ("selectionFollows", 1); // the stored setting back on
}

TEST_F (CrossfadeController, NewCrossfadePresetsAreStoredRecalledAsOneStepAndRemoved)
{
	auto a = crossfade (0, false);
	auto b = crossfade (10, false);
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}, {b.first, context.get ()}}));
	auto* face = controller->getObject ("Preset");
	ASSERT_TRUE (face) << "the skin's preset controller";
	UPresetController* presets = controller->getPresetController ();
	UPresetListValue* list = presets->getPresetListValue ();
	ASSERT_TRUE (list && list->getPresetList ());
	EXPECT_EQ (String (list->getPresetList ()->getID ()), String (MCrossfadeEditUnitController::kPresetList));
	const int32 before = list->countPresets ();
	// Stored: the first crossfade's settings under a name.
	FCast<TTimeValue> (controller->findValue ("leftLength"))->setSeconds (true, 0.3);
	ASSERT_TRUE (list->storePreset (nullptr, u"Short Out"));
	ASSERT_EQ (list->countPresets (), before + 1);
	const int32 stored = list->getValue ();
	// Changed, then recalled: both crossfades take it as one step.
	FCast<TTimeValue> (controller->findValue ("leftLength"))->setSeconds (true, 0.45);
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.45 * kRate, 1.);
	const int32 steps0 = steps ();
	list->setValue (stored);
	EXPECT_EQ (steps (), steps0 + 1) << "one step for every crossfade";
	EXPECT_EQ (std::u16string (project.history ()->getUndoAction ()->getTitle ().text16 ()), u"Apply Crossfade Preset");
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.3 * kRate, 1.);
	EXPECT_NEAR (b.first->getFadeOutLength (), 0.3 * kRate, 1.);
	EXPECT_NEAR (seconds (*controller, "leftLength"), 0.3, 1e-6);
	project.history ()->undo ();
	EXPECT_NEAR (a.first->getFadeOutLength (), 0.45 * kRate, 1.);
	// Removed: the list is as it was.
	EXPECT_TRUE (list->removePreset ());
	EXPECT_EQ (list->countPresets (), before);
	// Without a crossfade nothing is stored.
	MCrossfadeEditUnitController empty;
	EXPECT_EQ (empty.createPresetAttributes (nullptr), nullptr);
}

TEST_F (CrossfadeController, TheCurveViewsShowTheTakesAudioUnderTheirFades)
{
	auto a = crossfade (0, false);
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	MFadeCurveController* out = controller->getCurveController (true);
	MFadeCurveController* in = controller->getCurveController (false);
	EXPECT_EQ (out->getAudioEvent (), a.first);
	EXPECT_EQ (in->getAudioEvent (), a.second);
	// The fade's stretch of the clip: the left take's last 0.5 s (offset 1 s,
	// 2 s long), the right take's first 0.5 s (offset 3 s).
	auto view = adoptPtr (new PFadeCurveEditor (URect (0, 0, 180, 120)));
	view->showFadeOf (out->getAudioEvent (), true);
	EXPECT_EQ (view->getWaveform ()->getClip (), clip.get ());
	EXPECT_EQ (view->getWaveform ()->getStartFrame (), int32 (2.5 * kRate));
	EXPECT_EQ (view->getWaveform ()->getFrameCount (), int32 (0.5 * kRate));
	view->showFadeOf (in->getAudioEvent (), false);
	EXPECT_EQ (view->getWaveform ()->getStartFrame (), int32 (3. * kRate));
	// A longer fade-out shows the longer stretch; a take without a fade none.
	FCast<TTimeValue> (controller->findValue ("leftLength"))->setSeconds (true, 0.8);
	view->showFadeOf (out->getAudioEvent (), true);
	EXPECT_EQ (view->getWaveform ()->getFrameCount (), int32 (0.8 * kRate));
	a.first->setFadeOutLength (0.);
	view->showFadeOf (a.first, true);
	EXPECT_EQ (view->getWaveform ()->getClip (), nullptr);
}

TEST_F (CrossfadeController, DataZoomScalesTheWaveformsHeight)
{
	auto a = crossfade (0, false);
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	const int32 stored = controller->getIntValueByName ("dataZoom");
	const struct
	{
		int32 position;
		double zoom;
	} cases[] = {{0, 1.}, {5000, std::sqrt (15.)}, {10000, 15.}};
	for (const auto& c : cases)
	{
		controller->setIntValueAndNotifyByName ("dataZoom", c.position);
		EXPECT_NEAR (controller->getDataZoom (), c.zoom, 1e-9) << c.position;
	}
	controller->setIntValueAndNotifyByName ("dataZoom", stored);
}

namespace {

/** The editor window's headless rig: the transport of its scale, a UI and
 * a skin of the editor's template (the current one again at the end). */
struct CrossfadeWindowRig
{
	timeedittest::TransportScope scaleTransport;
	timeedittest::StubDevice device;
	uitest::HeadlessScope headless;
	UController ui{1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	String error;

	explicit CrossfadeWindowRig (const char* templateViews)
	{
		const std::string skin = std::string (R"(<skin><templates><template name="CrossfadeEditControlsSimple" )") +
		                         R"(size="0,0,600,300"><view name="crossfadeView" size="0,0,600,200"/>)" +
		                         templateViews + "</template></templates></skin>";
		String where;
		if (!wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, where) && error.isEmpty ())
			error.assign ("the skin did not load");
	}
	~CrossfadeWindowRig () { UIWizard::setCurrent (previousWizard); }
};

} // namespace

TEST_F (CrossfadeController, TheEditorWindowIsATimeEditorsDocumentWindow)
{
	CrossfadeWindowRig rig (R"(<text name="leftLength" size="10,220,120,18"/>)");
	ASSERT_TRUE (rig.error.isEmpty ()) << rig.error.text8 ();
	auto& headless = rig.headless;
	auto a = crossfade (0, false);
	auto b = crossfade (20, false);

	// Without a crossfade: no controller, no content.
	{
		auto empty = adoptPtr (new PCrossfadeEditor (MCrossfadeEditUnitController::EventList {}));
		EXPECT_EQ (empty->getController (), nullptr);
		EXPECT_EQ (empty->getTimeEditController (), nullptr);
	}

	PCrossfadeEditor* editor = PCrossfadeEditor::openFor ({{a.first, context.get ()}, {b.first, context.get ()}});
	ASSERT_TRUE (editor);
	EXPECT_TRUE (FCast<UDocWindow> (static_cast<FObject*> (editor)));
	MCrossfadeEditUnitController* crossfades = editor->getCrossfadeController ();
	MTimeEditController* edit = editor->getTimeEditController ();
	ASSERT_TRUE (edit) << "the time edit controller is the window's controller";
	EXPECT_EQ (edit, crossfades->getTimeEdit ());
	EXPECT_EQ (edit->findValue ("leftLength"), crossfades->findValue ("leftLength")) << "the skin binds through it";
	EXPECT_EQ (editor->getActionProcessor (), static_cast<FUnknown*> (project.history ())) << "the project's history";
	EXPECT_TRUE (edit->getControllerFlags () & PTimeEditController::kNoInfoView);
	const std::u16string title (editor->getTitle () ? editor->getTitle () : u"");
	EXPECT_EQ (title.rfind (u"Crossfade: ", 0), 0u) << "the controller's title";
	EXPECT_STREQ (editor->getDefaultsName ().text8 (), "Crossfade Editor") << "its place is kept under its own name";
	EXPECT_NE (title.find (u" [+ 1 more]"), std::u16string::npos);
	// The content's size, fixed; the left length has the focus.
	URect limits;
	editor->getSizeLimits (limits);
	EXPECT_EQ (limits.left, 600);
	EXPECT_EQ (limits.top, 300);
	EXPECT_EQ (limits.right, 600);
	EXPECT_EQ (limits.bottom, 300);
	// The ruler has its display-format menu at its right.
	ASSERT_TRUE (edit->getRuler ());
	bool menu = false;
	for (UView* up = edit->getRuler ()->getParent (); up && !menu; up = up->getParent ())
		for (int32 i = 0; i < up->countChildren (); i++)
			menu = menu || dynamic_cast<PTimeScaleMenu*> (up->getChildAt (i));
	EXPECT_TRUE (menu) << "the ruler's format menu";
	// Commands through the window's controller: the editor's own, and the
	// zoom (handed back to the axis without looping).
	auto command = [&] (const char8* category, const char8* name, bool perform) {
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return editor->getController ()->handleMessage (message.get ());
	};
	EXPECT_EQ (command ("Crossfade Editor", "Play Crossfade", false), 1);
	{
		auto menu = adoptPtr (new UMenu);
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		message->setObject ("Menu", menu.get (), false);
		EXPECT_EQ (editor->getController ()->handleMessage (message.get ()), -1) << "no context menu";
		EXPECT_EQ (menu->countItems (), 0);
	}
	TTime left, right;
	ASSERT_TRUE (edit->getVisibleRange (left, right));
	const double width = right.seconds () - left.seconds ();
	EXPECT_NE (command ("Zoom", "Zoom Out", true), 0);
	ASSERT_TRUE (edit->getVisibleRange (left, right));
	EXPECT_GT (right.seconds () - left.seconds (), width * 1.1);
	// An edit through the bound value is one step of the project.
	const int32 before = steps ();
	FCast<TTimeValue> (edit->findValue ("leftLength"))->setSeconds (true, 0.4);
	EXPECT_EQ (steps (), before + 1);
	// One editor at a time; closing ends it.
	PCrossfadeEditor* second = PCrossfadeEditor::openFor ({{b.first, context.get ()}});
	ASSERT_TRUE (second);
	EXPECT_EQ (PCrossfadeEditor::openEditor (), second);
	EXPECT_TRUE (second->requestClose ());
	EXPECT_EQ (PCrossfadeEditor::openEditor (), nullptr);
	// Escape closes it as its close box and OK do (its edits are steps of
	// the project already): the step above stays.
	PCrossfadeEditor* third = PCrossfadeEditor::openFor ({{a.first, context.get ()}});
	ASSERT_TRUE (third);
	UKeyCode escape;
	escape.virtualKey = kVKeyEscape;
	EXPECT_TRUE (third->onKeyDown (escape));
	headless.platform ().runTicks (2); // the close is posted
	EXPECT_EQ (PCrossfadeEditor::openEditor (), nullptr);
	EXPECT_EQ (steps (), before + 1);
}

// Both lanes end where the ruler does: nothing the viewer draws reaches
// past it, the lower lane's event and clip (which run on past the visible
// range) included, after the upper lane's waveform was drawn through a
// moved copy of the port.
TEST_F (CrossfadeController, TheLanesEndWhereTheRulerDoes)
{
	timeedittest::TransportScope scaleTransport;
	timeedittest::StubDevice device;
	uitest::HeadlessScope headless;
	UController ui{1};
	auto a = crossfade (0, false);
	auto controller = adoptPtr (new MCrossfadeEditUnitController ({{a.first, context.get ()}}));
	// The area at (12, 12) of a root 12 pixels wider on the right, as in
	// the editor's window.
	auto root = adoptPtr (new UView (URect (0, 0, 924, 244)));
	auto screen = adoptPtr (new uitest::RecordingDrawDevice);
	root->setDrawDevice (screen.get ());
	UView* area = controller->buildTimeArea (URect (12, 12, 912, 232));
	root->addView (area);
	MTimeEditController* edit = controller->getTimeEdit ();
	ASSERT_TRUE (edit && edit->getRuler ());
	auto* viewer = FCast<MCrossfadeEventViewer> (area->getChildAt (1));
	ASSERT_TRUE (viewer);
	// The ruler (the area's first view: the time scale in its frame) and its
	// right edge in the root's coordinates.
	const int32 rulerRight = area->getFrame ().left + area->getChildAt (0)->getFrame ().right;
	ASSERT_EQ (rulerRight, 912);
	// The right event runs past the visible range (1 to 2.5 s).
	ASSERT_GT (viewer->timeToPixel (3.5), viewer->getWidth ());
	screen->take ();
	viewer->draw (URect (0, 0, viewer->getWidth (), viewer->getHeight ()));
	int32 clip[4] = {-30000, -30000, 30000, 30000};
	int32 fills = 0;
	for (const std::string& call : screen->take ())
	{
		int32 r[4];
		if (std::sscanf (call.c_str (), "setClipRect %d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]) == 4)
			std::copy (r, r + 4, clip);
		else if (std::sscanf (call.c_str (), "drawRect %d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]) == 4)
		{
			fills++;
			const int32 right = std::min (r[2], clip[2]), left = std::max (r[0], clip[0]);
			if (right > left)
			{
				EXPECT_LE (right, rulerRight) << call << " clipped to " << clip[0] << "," << clip[1] << "," << clip[2] << ","
				                              << clip[3];
			}
		}
	}
	EXPECT_GT (fills, 3) << "both lanes drawn";
}

// Opened again, the editor shows the crossfade at the width it was left at,
// centred on the fade-out's splice point (its time edit controller keeps no
// zoom: it showed the middle third every time).
TEST_F (CrossfadeController, ReopenedTheEditorKeepsItsZoomAroundTheSplice)
{
	CrossfadeWindowRig rig ("");
	ASSERT_TRUE (rig.error.isEmpty ()) << rig.error.text8 ();
	auto& headless = rig.headless;
	// The remembered zoom is the settings group's; the other tests' is put back.
	FDefaults* settings = FDefaultPool::instance ().findGroup (MCrossfadeEditUnitController::kSettingsGroup, 0, true);
	ASSERT_TRUE (settings);
	// Put back on every way out, a failed assertion's too.
	struct KeptZoom
	{
		FDefaults* settings;
		double kept = 0.;
		bool had = settings->getFloat ("Window Zoom Factor", kept);
		~KeptZoom ()
		{
			if (had)
				settings->setFloat ("Window Zoom Factor", kept);
			else
				settings->removeValue ("Window Zoom Factor");
		}
	} keptZoom{settings};
	settings->removeValue ("Window Zoom Factor");
	auto a = crossfade (0, false);
	auto b = crossfade (20, false);
	auto range = [] (PCrossfadeEditor* editor) {
		TTime l, r;
		EXPECT_TRUE (editor->getTimeEditController ()->getVisibleRange (l, r));
		return std::pair<double, double> (l.seconds (), r.seconds ());
	};
	auto command = [] (PCrossfadeEditor* editor, const char8* name) {
		auto action = adoptPtr (new GAction ("Zoom", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return editor->getController ()->handleMessage (message.get ());
	};
	auto close = [&] (PCrossfadeEditor* editor) {
		EXPECT_TRUE (editor->requestClose ());
		headless.platform ().runTicks (2);
	};
	PCrossfadeEditor* editor = PCrossfadeEditor::openFor ({{a.first, context.get ()}});
	ASSERT_TRUE (editor);
	auto [left, right] = range (editor);
	EXPECT_NEAR (left, 1., 0.01) << "never left: the crossfade (1.5 to 2 s) in the middle third";
	EXPECT_NEAR (right, 2.5, 0.01);
	command (editor, "Zoom In");
	command (editor, "Zoom In");
	std::tie (left, right) = range (editor);
	const double width = right - left;
	ASSERT_LT (width, 1.3);
	close (editor);

	PCrossfadeEditor* again = PCrossfadeEditor::openFor ({{b.first, context.get ()}});
	ASSERT_TRUE (again);
	std::tie (left, right) = range (again);
	EXPECT_NEAR (right - left, width, width * 0.02) << "the width it was left at";
	EXPECT_NEAR ((left + right) / 2., 21.75, width * 0.02) << "around the splice point";
	close (again);
}
