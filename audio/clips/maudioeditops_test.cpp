// The audio command table and its operations through the edit methods'
// command entry, on a project of two tracks with audio events on a clip:
// each operation's cases, one undo step each (undo gives back the stored
// bytes, redo repeats), the crossfade settings and the preset.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/tracks/maudiotrack.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "components/fdefaults.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommand.h"
#include "model/edit/meditunit.h"
#include "model/edit/meventselection.h"
#include "model/data/prangeselection.h"
#include "objects/cmarray.h"
#include "model/math/minterpolator.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "storage/fattributes.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "timing/time/ttimedomain.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/views/uview.h"
#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kOpsRate = 44100.;

/** An edit unit over the project's two tracks with an event selection and
 * a plain view. */
class OpsUnit : public MEditUnit
{
public:
	UView* view = new UView (URect (0, 0, 100, 100));
	MEventSelection events{nullptr, this};
	GSelection* selection = &events;

	~OpsUnit () override { view->release (); }
	UView* getView () const override { return view; }
	GSelection* getSelection () override { return selection; }
	bool getGridStep (double, double& step) override
	{
		step = 0.25;
		return true;
	}
};

struct AudioOps : ::testing::Test
{
	commandtest::Project project;
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	IPtr<PAudioClip> clip;
	IPtr<MEditContext> a = project.context (project.trackA);
	IPtr<MEditContext> b = project.context (project.trackB);
	OpsUnit unit;
	std::vector<std::u16string> alerts;
	int32 priority = 0;
	KindAlertHandler kindAlerts = nullptr;

	AudioOps ()
	{
		FDefaultPool::instance ().removeGroup (MAudioEditMethods::kCrossfadeGroup, 0);
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (float (kOpsRate));
		std::vector<int16> frames (20 * int32 (kOpsRate), 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		unit.appendContext (a.get ());
		unit.appendContext (b.get ());
		// The alerts of a kind as the program shows them: the user
		// interface's window, answered through the services' hook.
		kindAlerts = setKindAlertHandler (&showKindAlert);
		uiServices ().runAlert = [this] (const char16* message, int32, const char16*, const char16*) {
			alerts.emplace_back (message);
			return 1;
		};
	}
	~AudioOps () override
	{
		uiServices ().runAlert = nullptr;
		setKindAlertHandler (kindAlerts);
		MAudioEditMethods::displayTimeOffsetSource () = nullptr;
		FDefaultPool::instance ().removeGroup (MAudioEditMethods::kCrossfadeGroup, 0);
	}
	/** An event of the clip from start for length seconds, its audio from
	 * offset seconds into the clip, selected. */
	MAudioEvent* put (MEvent* track, double start, double length, double offset = 5., bool selected = true)
	{
		auto* created = new MAudioEvent (clip.get ());
		created->setPriority (++priority); // as an insertion through the preparer gives
		created->setStart (start);
		created->setLength (length * kOpsRate);
		created->setOffset (offset * kOpsRate);
		auto* event = project.put (track, created); // the list keeps its events in start order
		if (selected)
			unit.events.add (event);
		return event;
	}
	int32 run (const char8* name, bool check, const char8* category = "Audio", GAction* given = nullptr)
	{
		auto action = adoptPtr (new GAction (category, name));
		GAction* used = given ? given : action.get ();
		return MAudioEditMethods::shared ().interpretCommand (unit, *used, check);
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
	/** Undo gives the stored bytes back; redo repeats the edit. */
	void expectOneUndoableStep (const commandtest::Bytes& before, int32 stepsBefore)
	{
		const commandtest::Bytes after = project.bytes ();
		EXPECT_EQ (steps (), stepsBefore + 1);
		ASSERT_TRUE (project.history ()->undo ());
		EXPECT_EQ (project.bytes (), before);
		ASSERT_TRUE (project.history ()->redo ());
		EXPECT_EQ (project.bytes (), after);
	}
	void locate (double seconds) { transport->locateNow (TTime (secondsDomain, seconds)); }
};

} // namespace

TEST_F (AudioOps, TheCommandTableAnswersAsItsRowsSay)
{
	MAudioEvent* plain = put (project.trackA, 1, 2);
	const struct
	{
		const char8* category;
		const char8* name;
		int32 query;
	} rows[] = {
	    {"Audio", "Open Process History", 1},
	    {"Audio", "Snap Point to Cursor", 1},
	    {"Audio", "Quantize", 1},
	    {"Audio", "Update Origin", -1},
	    {"Audio", "Open Fade Editors", -1},
	    {"Audio", "Crossfade", -1},
	    {"Audio", "Adjust Fades to Range", -1},
	    {"Audio", "Dissolve Part", -1},
	    {"Audio", "Set Definition From Tempo", -1},
	    {"Audio", "Stretch to Project Tempo", -1},
	    {"Audio", "Close Gaps", -1},
	    {"Audio", "Events to Part", 0},
	    {"Audio", "No Such Command", 0},
	    {"Audio", "Remove Fades", -1},          // no fade anywhere
	    {"Audio", "Apply Fade Curve", -1},      // a plain command carries no fade kind
	    {"Audio", "Fade In to Cursor", -1},     // the cursor (0 s) lies before the event
	    {"Audio", "Close Gaps (Crossfade)", -1}, // one event: no gap between chosen events
	    {"Audio", "Increment Event Volume", 1},
	    {"Audio", "Increment Fade In Length", 1},
	    {"Audio", "Decrement Fade In Length", -1},  // no fade-in to shorten
	    {"Audio", "Increment Fade Out Length", 1},
	    {"Audio", "Decrement Fade Out Length", -1}, // no fade-out to shorten
	    {"Audio", "To Origin", 1},
	    {"Audio", "Delete Overlaps", -1}, // the one event overlaps nothing
	    {"Audio", "Bounce", -1},       // a project without pool has nowhere to put the file
	    {"Edit", "Simple Bounce", 5},  // the same, through the edit category's answer
	    {"Quantize Category", "Quantize", -1},
	    {"Quantize Category", "Undo Quantize", 5},
	    {"Quantize Category", "Iterative Quantize", 0},
	    {"Edit", "Cut", 0},
	    {"Zoom", "Zoom In", 0},
	};
	const int32 before = steps ();
	for (const auto& row : rows)
	{
		SCOPED_TRACE (std::string (row.category) + "/" + row.name);
		EXPECT_EQ (run (row.name, true, row.category), row.query);
	}
	EXPECT_EQ (steps (), before) << "queries and the empty preparer record nothing";
	unit.events.remove (plain);
	EXPECT_EQ (run ("Increment Event Volume", true), -1) << "nothing selected";
}

TEST_F (AudioOps, FadeToCursorSetsTheFadesOfTheEventsUnderTheCursorAsOneStep)
{
	MAudioEvent* first = put (project.trackA, 1, 2);
	MAudioEvent* second = put (project.trackB, 1.5, 2);
	MAudioEvent* away = put (project.trackB, 10, 2);
	locate (2.5);
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run ("Fade In to Cursor", true), 1);
	EXPECT_EQ (run ("Fade In to Cursor", false), 1);
	EXPECT_NEAR (first->getFadeInLength (), 1.5 * kOpsRate, 1e-6);
	EXPECT_NEAR (second->getFadeInLength (), 1.0 * kOpsRate, 1e-6);
	EXPECT_EQ (away->getFadeIn (), nullptr);
	expectOneUndoableStep (before, stepsBefore);

	EXPECT_EQ (run ("Fade Out to Cursor", false), 1);
	EXPECT_NEAR (first->getFadeOutLength (), 0.5 * kOpsRate, 1e-6);
	EXPECT_NEAR (second->getFadeOutLength (), 1.0 * kOpsRate, 1e-6);

	// On the start exactly: a fade-in of 0, a command only where one was.
	locate (1.0);
	const int32 stepsNow = steps ();
	EXPECT_EQ (run ("Fade In to Cursor", false), 1);
	EXPECT_EQ (first->getFadeInLength (), 0.);
	EXPECT_EQ (steps (), stepsNow + 1);
	EXPECT_EQ (run ("Fade In to Cursor", false), 1);
	EXPECT_EQ (steps (), stepsNow + 1) << "nothing changed, nothing recorded";
}

// Fade In/Out to Cursor while a locate is still queued in the transport (the
// wait for it runs out: here the command runs inside the transport's own
// tick, the locate queued behind it) sets no fade at the stale cursor and
// tells the user once; the locate is carried out afterwards.
TEST_F (AudioOps, FadeToCursorWhileTheCursorHasNotMovedYetIsToldAndSetsNothing)
{
	put (project.trackA, 1, 2);
	vdtest::TellingHost host;
	struct InTick : IWakeup
	{
		AudioOps* test = nullptr;
		const char8* name = nullptr;
		int32 answer = 0;
		void onWakeup (int32, double, double) override
		{
			if (answer != 0)
				return;
			test->transport->locate (TTime (secondsDomain, 1.5));
			answer = test->run (name, false);
		}
	};
	for (const char8* name : {"Fade In to Cursor", "Fade Out to Cursor"})
	{
		SCOPED_TRACE (name);
		host.clear ();
		locate (2.5);
		const commandtest::Bytes before = project.bytes ();
		const int32 stepsBefore = steps ();
		InTick task;
		task.test = this;
		task.name = name;
		TTask* added = transport->addTask (&task, 1, true, true, 0.);
		transport->onClockTick ();
		transport->removeTask (added);
		EXPECT_EQ (task.answer, 1) << "answered, told";
		EXPECT_EQ (project.bytes (), before) << "no fade at the stale cursor";
		EXPECT_EQ (steps (), stepsBefore);
		ASSERT_EQ (host.warnings ().size (), 1u);
		EXPECT_EQ (host.warnings ()[0].rfind (std::string (name) + " did nothing", 0), 0u) << host.warnings ()[0];
		EXPECT_TRUE (transport->hasPendingCommands ()) << "the locate waits for the transport";
		transport->runPendingCommands ();
		EXPECT_EQ (transport->getPositionSeconds (), 1.5);
	}
	// Settled, the same command fades and tells nothing.
	host.clear ();
	const int32 settled = steps ();
	EXPECT_EQ (run ("Fade In to Cursor", false), 1);
	EXPECT_EQ (steps (), settled + 1);
	EXPECT_TRUE (host.warnings ().empty ());
}

TEST_F (AudioOps, ApplyFadeCurveTakesTheActionsCurveLengthAndEvent)
{
	MAudioEvent* faded = put (project.trackA, 1, 2);
	MAudioEvent* bare = put (project.trackB, 1, 2);
	MAudioEvent* other = put (project.trackB, 5, 2, 5., false);
	faded->setFadeOutLength (0.2 * kOpsRate);
	auto action = adoptPtr (new GAction ("Audio", "Apply Fade Curve"));
	action->setIntAttribute ("Fade Out", 1);
	auto* curve = new MEqualPowerInterpolator;
	action->setObjectAttribute ("Curve", curve, true);

	// A curve without a length: only events that have a fade-out get it.
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run (nullptr, false, nullptr, action.get ()), 1);
	ASSERT_TRUE (faded->getFadeOutCurve ());
	EXPECT_TRUE (faded->getFadeOutCurve ()->isEqual (curve));
	EXPECT_NEAR (faded->getFadeOutLength (), 0.2 * kOpsRate, 1e-6);
	EXPECT_EQ (bare->getFadeOut (), nullptr);
	expectOneUndoableStep (before, stepsBefore);
	auto again = adoptPtr (new GAction ("Audio", "Apply Fade Curve"));
	again->setIntAttribute ("Fade Out", 1);
	again->setObjectAttribute ("Curve", curve, false);
	EXPECT_EQ (run (nullptr, false, nullptr, again.get ()), -1) << "the same curve again changes nothing";

	// With a length, and invoked on an unselected event: that one alone.
	auto sized = adoptPtr (new GAction ("Audio", "Apply Fade Curve"));
	sized->setIntAttribute ("Fade Out", 1);
	sized->setObjectAttribute ("Curve", curve, false);
	auto length = adoptPtr (new TTime (secondsDomain, 0.5));
	sized->setObjectAttribute ("Length", length.get (), false);
	sized->setObjectAttribute ("Event", other, false);
	EXPECT_EQ (run (nullptr, false, nullptr, sized.get ()), 1);
	EXPECT_NEAR (other->getFadeOutLength (), 0.5 * kOpsRate, 1e-6);
	EXPECT_EQ (bare->getFadeOut (), nullptr);

	// Without a curve: the default curve, and without a stored default
	// length one video frame.
	auto plain = adoptPtr (new GAction ("Audio", "Apply Fade Curve"));
	plain->setIntAttribute ("Fade In", 1);
	EXPECT_EQ (run (nullptr, false, nullptr, plain.get ()), 1);
	EXPECT_NEAR (bare->getFadeInLength (), kOpsRate / transport->getFramesPerSecond (), 1e-6);
	EXPECT_TRUE (bare->getFadeInCurve ());
}

// A fade is never longer than its event: a length from the action or the
// fitting to a partner (one lying inside the event after a trim, or
// reaching back before its start) is held at the event's own length.
TEST_F (AudioOps, FadesAreHeldToTheirEventsLength)
{
	MAudioEvent* shortEvent = put (project.trackA, 1, 2);
	auto* curve = new MEqualPowerInterpolator;
	for (const char8* kind : {"Fade Out", "Fade In"})
	{
		SCOPED_TRACE (kind);
		auto action = adoptPtr (new GAction ("Audio", "Apply Fade Curve"));
		action->setIntAttribute (kind, 1);
		action->setObjectAttribute ("Curve", curve, false);
		auto length = adoptPtr (new TTime (secondsDomain, 5.));
		action->setObjectAttribute ("Length", length.get (), false);
		EXPECT_EQ (run (nullptr, false, nullptr, action.get ()), 1);
		const bool out = kind[5] == 'O';
		EXPECT_NEAR (out ? shortEvent->getFadeOutLength () : shortEvent->getFadeInLength (), 2. * kOpsRate, 1e-6);
	}
	curve->release ();

	const struct
	{
		double leftStart, leftLength, rightStart, rightLength;
		double fadeOut, fadeIn; // seconds
	} cases[] = {
	    {1., 4., 4., 3., 1., 1.},   // a plain overlap
	    {1., 4., 2., 1., 3., 1.},   // the partner trimmed to lie inside the event
	    {3., 2., 2., 5., 2., 3.},   // the partner reaching back before the event
	    {1., 2., 3., 2., 0., 0.},   // touching: no overlap
	};
	double later = 10.;
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.rightStart);
		MAudioEvent* left = put (project.trackB, later + c.leftStart, c.leftLength, 5., false);
		MAudioEvent* right = put (project.trackB, later + c.rightStart, c.rightLength, 5., false);
		left->linkCrossfadePartner (right);
		MAudioEditMethods::fitFadesToPartner (*b, left);
		EXPECT_NEAR (left->getFadeOutLength (), c.fadeOut * kOpsRate, 1e-6);
		EXPECT_NEAR (right->getFadeInLength (), c.fadeIn * kOpsRate, 1e-6);
		later += 20.;
	}
}

TEST_F (AudioOps, CrossfadeSettingsRoundTripDefaultsAndThePreset)
{
	MAudioEvent* left = put (project.trackA, 1, 2);
	MAudioEvent* right = put (project.trackA, 2.5, 2);
	left->linkCrossfadePartner (right);
	left->setFadeOutLength (0.5 * kOpsRate);
	right->setFadeInLength (0.5 * kOpsRate);
	left->setFadeOutSplice (0.25);
	left->setFlag2Clear (false);

	auto settings = IPtr<FAttributes>::adopt (MAudioEditMethods::crossfadeSettingsFromEvents (*a, left, right));
	double pointOffset = 0.;
	ASSERT_TRUE (settings->getDouble ("PointOffset", pointOffset));
	EXPECT_NEAR (pointOffset, (2.5 + 0.25) - (3 - 0.125), 1e-9);
	// Taken and applied to the same crossfade: nothing moves.
	const double leftEnd = a->getGlobalEnd (left), rightStart = a->getGlobalStart (right);
	auto same = IPtr<MMacroCommand>::adopt (MAudioEditMethods::applyCrossfadeSettings (settings.get (), *a, left, right, false));
	ASSERT_TRUE (same);
	EXPECT_NEAR (a->getGlobalEnd (left), leftEnd, 1e-6);
	EXPECT_NEAR (a->getGlobalStart (right), rightStart, 1e-6);
	EXPECT_NEAR (left->getFadeOutSplice (), 0.25, 1e-12);

	// With the defaults the splices become 0.5 and the crossfade symmetric.
	auto defaults = IPtr<MMacroCommand>::adopt (MAudioEditMethods::applyCrossfadeSettings (settings.get (), *a, left, right, true));
	ASSERT_TRUE (defaults);
	EXPECT_EQ (left->getFadeOutSplice (), 0.5);
	EXPECT_EQ (right->getFadeInSplice (), 0.5);
	EXPECT_TRUE (left->isFlag2Clear ());
	ASSERT_TRUE (defaults->unexecute ());
	EXPECT_NEAR (left->getFadeOutSplice (), 0.25, 1e-12);
	EXPECT_FALSE (left->isFlag2Clear ());

	// A fade-out longer than the clip allows ends the left event at its clip's end.
	auto longer = IPtr<FAttributes>::adopt (MAudioEditMethods::crossfadeSettingsFromEvents (*a, left, right));
	IPtr<FAttributes> out = IPtr<FAttributes>::adopt (static_cast<FAttributes*> (longer->getObject ("FadeOut", "FAttributes")));
	out->setFloat ("Length", 100.);
	out->setFloat ("Splice", 1.);
	auto clipped = IPtr<MMacroCommand>::adopt (MAudioEditMethods::applyCrossfadeSettings (longer.get (), *a, left, right, true));
	ASSERT_TRUE (clipped);
	EXPECT_NEAR (a->getGlobalEnd (left), 1 - 5 + 20, 1e-6) << "the clip's 20 s from 5 s in";
	ASSERT_TRUE (clipped->unexecute ());

	// Missing sub-sets give nothing.
	auto empty = adoptPtr (new FAttributes);
	EXPECT_EQ (MAudioEditMethods::applyCrossfadeSettings (empty.get (), *a, left, right, false), nullptr);

	// The preset: 0.03 s without one; the larger of its lengths with one.
	EXPECT_EQ (MAudioEditMethods::getCrossfadePreset (), nullptr);
	EXPECT_EQ (MAudioEditMethods::getDefaultCrossfadeLength (), 0.03);
	auto in = IPtr<MInterpolator>::adopt (MAudioEditMethods::getDefaultCrossfadeInCurve ());
	EXPECT_TRUE (in);
	IPtr<FAttributes> presetIn = IPtr<FAttributes>::adopt (static_cast<FAttributes*> (settings->getObject ("FadeIn", "FAttributes")));
	IPtr<FAttributes> presetOut = IPtr<FAttributes>::adopt (static_cast<FAttributes*> (settings->getObject ("FadeOut", "FAttributes")));
	presetIn->setFloat ("Length", 0.1);
	presetOut->setFloat ("Length", 0.2);
	MAudioEditMethods::setCrossfadePreset (settings.get ());
	ASSERT_TRUE (MAudioEditMethods::getCrossfadePreset ());
	EXPECT_EQ (MAudioEditMethods::getDefaultCrossfadeLength (), 0.2);
	presetOut->setFloat ("Length", std::nan (""));
	MAudioEditMethods::setCrossfadePreset (settings.get ());
	EXPECT_EQ (MAudioEditMethods::getDefaultCrossfadeLength (), 0.03) << "a stored length that is no number";
}

TEST_F (AudioOps, RemoveFadesTakesPlainFadesAndEachCrossfadeOnce)
{
	MAudioEvent* left = put (project.trackA, 1, 2);
	MAudioEvent* right = put (project.trackA, 2.5, 2);
	MAudioEvent* lone = put (project.trackB, 1, 2);
	EXPECT_EQ (run ("Remove Fades", true), -1);
	left->linkCrossfadePartner (right);
	left->setFadeOutLength (0.5 * kOpsRate);
	right->setFadeInLength (0.5 * kOpsRate);
	left->setFadeInLength (0.1 * kOpsRate);
	lone->setFadeInLength (0.3 * kOpsRate);
	lone->setFadeOutLength (0.3 * kOpsRate);
	EXPECT_EQ (run ("Remove Fades", true), 1);
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run ("Remove Fades", false), 1);
	EXPECT_EQ (left->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (right->getPreviousCrossfadePartner (), nullptr);
	EXPECT_EQ (left->getFadeIn (), nullptr);
	EXPECT_EQ (lone->getFadeIn (), nullptr);
	EXPECT_EQ (lone->getFadeOut (), nullptr);
	expectOneUndoableStep (before, stepsBefore);
	// The crossfade's fades stay as plain fades; a second run takes them.
	EXPECT_TRUE (left->getFadeOut () && right->getFadeIn ());
	EXPECT_EQ (run ("Remove Fades", false), 1);
	EXPECT_EQ (left->getFadeOut (), nullptr);
	EXPECT_EQ (run ("Remove Fades", true), -1);
	EXPECT_EQ (run ("Remove Fades", false), 1);
	EXPECT_EQ (steps (), stepsBefore + 2) << "nothing left to remove records nothing";
}

TEST_F (AudioOps, RemoveFadesWithARangeTakesOnlyWhatTouchesIt)
{
	MAudioEvent* event = put (project.trackA, 1, 4);
	event->setFadeInLength (0.5 * kOpsRate);
	event->setFadeOutLength (0.5 * kOpsRate);
	unit.events.remove (event);
	// With nothing selected the current track's events count.
	EXPECT_EQ (run ("Remove Fades", false), 1);
	EXPECT_EQ (event->getFadeIn (), nullptr);
	EXPECT_EQ (event->getFadeOut (), nullptr);
}

// A take being recorded is no candidate of any audio edit, also when an
// empty selection takes every event of the current track: its length
// grows under the recording.
TEST_F (AudioOps, ATakeBeingRecordedIsLeftAlone)
{
	MAudioEvent* earlier = put (project.trackA, 1, 2, 5., false);
	MAudioEvent* take = put (project.trackA, 4, 2, 5., false);
	earlier->setFadeInLength (0.2 * kOpsRate);
	take->setFadeInLength (0.2 * kOpsRate);
	take->setFlag4 (true);
	EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1);
	EXPECT_NEAR (a->getGlobalStart (take), 4., 1e-9) << "the take is not moved";
	EXPECT_EQ (earlier->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (run ("Remove Fades", false), 1);
	EXPECT_EQ (earlier->getFadeIn (), nullptr);
	EXPECT_NEAR (take->getFadeInLength (), 0.2 * kOpsRate, 1e-9) << "the take keeps its fade";
	take->setFlag4 (false);
}

TEST_F (AudioOps, CloseGapsMakesAdjacentEventsOverlapByTheCrossfadeLength)
{
	MAudioEvent* first = put (project.trackA, 1, 2);
	MAudioEvent* second = put (project.trackA, 4, 2);
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run ("Close Gaps (Crossfade)", true), 1) << "two chosen events of one track";
	EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1) << "a performed step answers success";
	EXPECT_NEAR (a->getGlobalStart (first), 1, 1e-9);
	EXPECT_NEAR (a->getGlobalEnd (first), 3, 1e-9);
	EXPECT_NEAR (a->getGlobalStart (second), 3 - 0.03, 1e-6);
	EXPECT_NEAR (a->getGlobalEnd (second), 6, 1e-6);
	EXPECT_EQ (first->getNextCrossfadePartner (), second);
	expectOneUndoableStep (before, stepsBefore);

	// Chosen again, crossfaded already by the length: left in place (cut at
	// the later start once more, the crossfade walked one length earlier
	// into the first event at every repetition), nothing recorded.
	const commandtest::Bytes closed = project.bytes ();
	const int32 stepsClosed = steps ();
	EXPECT_EQ (run ("Close Gaps (Crossfade)", true), -1) << "nothing left to close: not offered";
	EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1);
	EXPECT_NEAR (a->getGlobalEnd (first), 3, 1e-9);
	EXPECT_NEAR (a->getGlobalStart (second), 3 - 0.03, 1e-6);
	EXPECT_EQ (project.bytes (), closed);
	EXPECT_EQ (steps (), stepsClosed);
}

// The later event's start moves earlier, its audio stays where it sounded:
// played, an event's start and its offset each round to a whole frame, so
// the two move by the same whole number of frames, also from edges that
// lie between two frames (a split at a clicked cursor, a dragged part).
// The parts of a faded take (its fade-in on the first, its fade-out on the
// second): one step, whose undo gives back every stored byte of both.
TEST_F (AudioOps, CloseGapsKeepsTheLaterEventsAudioOnItsFrames)
{
	auto placed = [] (MContext& context, MAudioEvent* event) {
		return std::llround (context.getGlobalStart (event) * kOpsRate) - std::llround (event->getOffset ());
	};
	const struct
	{
		double firstEnd, secondStart;
	} cases[] = {{3., 4.}, {2.0402471655, 2.1611337868}, {2.0000113379, 2.5000294785}, {1.7, 1.7 + 0.4999886621}};
	double later = 0.; // each case well after the one before on the track
	for (const auto& c : cases)
	{
		MAudioEvent* first = put (project.trackA, later + 1, c.firstEnd - 1);
		MAudioEvent* second = put (project.trackA, later + c.secondStart, 2, 5.0000216553);
		first->setFadeInLength (0.4 * kOpsRate + 0.37);
		second->setFadeOutLength (0.6 * kOpsRate + 0.81);
		const int64 before = placed (*a, second);
		const double offset = second->getOffset ();
		const commandtest::Bytes stored = project.bytes ();
		const int32 stepsBefore = steps ();
		EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1);
		expectOneUndoableStep (stored, stepsBefore);
		EXPECT_EQ (first->getNextCrossfadePartner (), second) << c.secondStart;
		EXPECT_NEAR (a->getGlobalStart (second), later + c.firstEnd - 0.03, 1. / kOpsRate) << c.secondStart;
		EXPECT_EQ (placed (*a, second), before) << "the audio of the event at " << c.secondStart;
		const double moved = offset - second->getOffset ();
		EXPECT_NEAR (moved, std::round (moved), 1e-6) << "moved by whole frames, from " << c.secondStart;
		// The overlap is the crossfade length to the nearest frame (the whole
		// frames above keep it from being exact between two frames), and the
		// crossfade's two fades span all of it.
		const double overlap = (a->getGlobalEnd (first) - a->getGlobalStart (second)) * kOpsRate;
		EXPECT_NEAR (overlap, 0.03 * kOpsRate, 0.5 + 1e-6) << c.secondStart;
		EXPECT_NEAR (first->getFadeOutLength (), overlap, 1e-6) << c.secondStart;
		EXPECT_NEAR (second->getFadeInLength (), overlap, 1e-6) << c.secondStart;
		// Again: the overlap, a frame's fraction off the length, is left,
		// and the command is not offered.
		const commandtest::Bytes closed = project.bytes ();
		const int32 stepsClosed = steps ();
		EXPECT_EQ (run ("Close Gaps (Crossfade)", true), -1) << "from " << c.secondStart;
		EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1);
		EXPECT_EQ (project.bytes (), closed) << "chosen again, from " << c.secondStart;
		EXPECT_EQ (steps (), stepsClosed);
		unit.events.remove (first);
		unit.events.remove (second);
		later += 10.;
	}
}

TEST_F (AudioOps, CloseGapsCutsAnOverlapDownToTheCrossfadeLength)
{
	MAudioEvent* first = put (project.trackA, 1, 4);
	MAudioEvent* second = put (project.trackA, 3, 3);
	EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1);
	EXPECT_NEAR (a->getGlobalEnd (first), 3, 1e-6);
	EXPECT_NEAR (a->getGlobalStart (second), 3 - 0.03, 1e-6);
	EXPECT_EQ (first->getNextCrossfadePartner (), second);

	// Without material before the later event's start: left as it is.
	MAudioEvent* third = put (project.trackB, 1, 2);
	MAudioEvent* fourth = put (project.trackB, 3.5, 2, 0.);
	unit.events.remove (first);
	unit.events.remove (second);
	EXPECT_EQ (run ("Close Gaps (Crossfade)", false), 1);
	EXPECT_NEAR (b->getGlobalStart (fourth), 3.5, 1e-9);
	EXPECT_EQ (third->getNextCrossfadePartner (), nullptr);
}

TEST_F (AudioOps, VolumeAndFadeStepsChangeEverySelectedEventAlike)
{
	MAudioEvent* events[] = {put (project.trackA, 1, 2), put (project.trackA, 4, 2), put (project.trackB, 1, 2)};
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run ("Increment Event Volume", false), 1);
	for (MAudioEvent* event : events)
		EXPECT_NEAR (20 * std::log10 (event->getVolume ()), 1.0, 1e-5);
	expectOneUndoableStep (before, stepsBefore);
	EXPECT_EQ (run ("Increment Fade In Length", false), 1);
	EXPECT_NEAR (events[0]->getFadeInLength (), 0.25 * kOpsRate, 1e-6) << "one grid step";
	EXPECT_EQ (run ("Decrement Fade In Length", false), 1);
	EXPECT_NEAR (events[0]->getFadeInLength (), 0., 1e-6);
	EXPECT_EQ (run ("Increment Fade Out Length", false), 1);
	EXPECT_NEAR (events[2]->getFadeOutLength (), 0.25 * kOpsRate, 1e-6);
	events[2]->setVolume (float (std::pow (10., 23.5 / 20.)));
	EXPECT_EQ (run ("Increment Event Volume", false), 1);
	EXPECT_NEAR (20 * std::log10 (events[2]->getVolume ()), 24.0, 1e-4) << "the volume stops at +24 dB";
}

// A step holds the volume within -60 .. +24 dB (one above it comes down
// to +24 dB), and never moves it the other way: a silent event stays silent when lowered, one above the range
// (set elsewhere) stays where it is when raised.
TEST_F (AudioOps, VolumeStepsNeverMoveAgainstTheirDirection)
{
	MAudioEvent* event = put (project.trackA, 1, 2);
	const struct
	{
		double gain;
		const char8* command;
		double expectedGain;
	} cases[] = {
	    {0., "Decrement Event Volume", 0.},
	    {std::pow (10., -70. / 20.), "Decrement Event Volume", std::pow (10., -70. / 20.)},
	    {std::pow (10., -59.95 / 20.), "Decrement Event Volume", std::pow (10., -60. / 20.)},
	    {std::pow (10., 30. / 20.), "Increment Event Volume", std::pow (10., 30. / 20.)},
	    {std::pow (10., 30. / 20.), "Decrement Event Volume", std::pow (10., 24. / 20.)},
	    {0., "Increment Event Volume", std::pow (10., -60. / 20.)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (std::string (c.command) + " from " + std::to_string (c.gain));
		event->setVolume (float (c.gain));
		EXPECT_EQ (run (c.command, false), 1);
		EXPECT_NEAR (event->getVolume (), c.expectedGain, 1e-6 * std::max (1., c.expectedGain));
	}
}

TEST_F (AudioOps, ToOriginPlacesEventsAtTheirTimeOfDay)
{
	// The moves stay inside the project and its tracks.
	for (MEvent* within : {static_cast<MEvent*> (project.root.get ()), static_cast<MEvent*> (project.trackA),
	                       static_cast<MEvent*> (project.trackB)})
		within->setLength (2 * 86400.);
	MAudioEvent* event = put (project.trackA, 1, 2);
	clip->setOriginTime (10 * 3600.);
	MAudioEditMethods::displayTimeOffsetSource () = [] { return 9 * 3600.; };
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run ("To Origin", false), 1);
	EXPECT_NEAR (a->getGlobalStart (event), 3600. + 5., 1e-6) << "its first sample at 10:00:00, plus its offset";
	expectOneUndoableStep (before, stepsBefore);
	EXPECT_EQ (run ("To Origin", false), -1) << "a second run moves nothing";
	EXPECT_EQ (steps (), stepsBefore + 1);

	// An origin before the project's start is told and left alone.
	clip->setOriginTime (8 * 3600.);
	EXPECT_EQ (run ("To Origin", false), -1);
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_EQ (alerts[0], std::u16string (u"Event cannot be moved.\nOrigin is before project start."));
	// A difference of a day or more is taken back by a day.
	MAudioEditMethods::displayTimeOffsetSource () = [] { return -86400. + 3600.; };
	clip->setOriginTime (3600.);
	EXPECT_EQ (run ("To Origin", false), 1);
	EXPECT_NEAR (a->getGlobalStart (event), 5., 1e-6);

	// A take recorded from the project's start: its file begins with the
	// pre-roll, before the start, and the event lies at its origin already.
	// Nothing to move and nothing to tell: the entry is disabled.
	MAudioEditMethods::displayTimeOffsetSource () = [] { return 0.; };
	a->setEventStartGlobal (event, 0.);
	clip->setOriginTime (-5.);
	const int32 stepsNow = steps ();
	EXPECT_LE (run ("To Origin", true), 0) << "asked: a take at its origin before the start";
	run ("To Origin", false);
	EXPECT_EQ (alerts.size (), 1u) << "nothing told";
	EXPECT_EQ (steps (), stepsNow);
	EXPECT_NEAR (a->getGlobalStart (event), 0., 1e-6);
}

namespace {

/** The fixture with an audio track "C" whose events the repair looks at. */
struct AudioRepair : AudioOps
{
	MAudioTrackEvent* track = nullptr;
	IPtr<MEditContext> c;

	AudioRepair ()
	{
		track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"C");
		EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
		c = project.context (track);
		unit.appendContext (c.get ());
		EXPECT_TRUE (project.root->activate ()); // the history hook tests constraints
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	/** One command as an edit of its own. */
	void submit (MCommand* command)
	{
		MCommandPreparer preparer (project.root.get ());
		preparer.addCommand (command);
		EXPECT_TRUE (preparer.commit (u"Edit"));
	}
	MDataNode* node () { return track->getChildNode (); }
};

} // namespace

TEST_F (AudioRepair, FadesThatNoLongerFitAreTrimmedByTheEditsKind)
{
	MAudioEvent* event = put (track, 1, 2);
	event->setFadeInLength (0.5 * kOpsRate);
	event->setFadeOutLength (0.5 * kOpsRate);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	// A longer fade-in (mode 0): the fade-out gives way.
	submit (new MFadeInLengthCommand (event, node (), 1.8 * kOpsRate));
	EXPECT_NEAR (event->getFadeInLength (), 1.8 * kOpsRate, 1e-6);
	EXPECT_NEAR (event->getFadeOutLength (), 0.2 * kOpsRate, 1e-6);
	expectOneUndoableStep (before, stepsBefore);
	ASSERT_TRUE (project.history ()->undo ());
	// A longer fade-out (mode 1): the fade-in gives way.
	submit (new MFadeOutLengthCommand (event, node (), 1.5 * kOpsRate));
	EXPECT_NEAR (event->getFadeOutLength (), 1.5 * kOpsRate, 1e-6);
	EXPECT_NEAR (event->getFadeInLength (), 0.5 * kOpsRate, 1e-6);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (AudioRepair, CrossfadesFollowTheOverlapOrGoWithTheEdit)
{
	MAudioEvent* left = put (track, 1, 2);
	MAudioEvent* right = put (track, 2.5, 2);
	auto crossfade = IPtr<MCommand>::adopt (new MCrossfadeCommand (left, right, c.get (), true));
	ASSERT_TRUE (crossfade->execute ());
	ASSERT_EQ (left->getNextCrossfadePartner (), right);
	EXPECT_NEAR (right->getFadeInLength (), 0.5 * kOpsRate, 1e-6);
	UpdateHandler::instance ()->flushDeferred (nullptr);

	// The left event ends later: the right event's fade-in follows the overlap.
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	submit (new MLengthCommand (left, FCast<MListNode> (node ()), 2.2 * kOpsRate));
	EXPECT_NEAR (right->getFadeInLength (), 0.7 * kOpsRate, 1e-6);
	EXPECT_NEAR (left->getFadeOutLength (), 0.7 * kOpsRate, 1e-6);
	expectOneUndoableStep (before, stepsBefore);
	ASSERT_TRUE (project.history ()->undo ());

	// The right event moves away: the crossfade goes in the same step, and
	// comes back with its undo.
	MCommandPreparer preparer (project.root.get ());
	preparer.moveEventInside (right, c.get (), 0, 0, 10.);
	ASSERT_TRUE (preparer.commit (u"Move"));
	EXPECT_EQ (left->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (right->getPreviousCrossfadePartner (), nullptr);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (left->getNextCrossfadePartner (), right);
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (AudioOps, RegionsBecomeEventsOfTheirOwnInOneStep)
{
	// 1 .. 5 s, its clip starting at -4 s (offset 5 s).
	MAudioEvent* event = put (project.trackA, 1, 4);
	auto regions = adoptPtr (new CmArray); // borrows the markers
	std::vector<IPtr<MRegionMarker>> markers;
	auto region = [&] (const char16* name, double clipStart, double clipLength) {
		markers.push_back (adoptPtr (new MRegionMarker (name)));
		markers.back ()->setStart (clipStart * kOpsRate);
		markers.back ()->setLength (clipLength * kOpsRate);
		regions->add (markers.back ().get ());
	};
	auto strip = [&] (int64 add) {
		auto action = adoptPtr (new GAction ("Audio", "Strip Silence"));
		action->setObjectAttribute ("AudioEvent", event, false);
		action->setObjectAttribute ("ListRegions", regions.get (), false);
		action->setIntAttribute ("AddAsEvents", add);
		return run (nullptr, false, nullptr, action.get ());
	};
	auto spans = [this] {
		std::vector<std::pair<double, double>> out;
		MListNode* list = project.list (project.trackA);
		for (int32 i = 0; i < list->countChildren (); i++)
			out.emplace_back (std::round (a->getGlobalStart (list->childAt (i)) * 1000) / 1000,
			                  std::round (a->getGlobalEnd (list->childAt (i)) * 1000) / 1000);
		return out;
	};
	EXPECT_EQ (run ("Strip Silence", true), -1) << "never offered by itself";
	region (u"One", 6, 1);      // 2 .. 3 s
	region (u"Two", 8, 1.5);    // 4 .. 5.5 s: its end past the event is no cut
	region (u"Bad", -1, 1);     // no audio: left out
	region (u"Outside", 12, 1); // 8 .. 9 s: beyond the event
	const int32 stepsBefore = steps ();
	EXPECT_EQ (strip (0), 1);
	EXPECT_EQ (steps (), stepsBefore) << "without AddAsEvents nothing is recorded";
	const commandtest::Bytes before = project.bytes ();
	EXPECT_EQ (strip (1), 1);
	EXPECT_EQ (spans (), (std::vector<std::pair<double, double>>{{2, 3}, {4, 5}}));
	MListNode* list = project.list (project.trackA);
	ASSERT_EQ (list->countChildren (), 2);
	EXPECT_EQ (std::u16string (FCast<MAudioEvent> (list->childAt (0))->getDescriptionText ()), u"One");
	EXPECT_EQ (std::u16string (FCast<MAudioEvent> (list->childAt (1))->getDescriptionText ()), u"Two");
	expectOneUndoableStep (before, stepsBefore);
	ASSERT_TRUE (project.history ()->undo ());

	// With a range inside the event, its parts before and after come back
	// and the regions are cut from the range's middle.
	auto range = adoptPtr (new PRangeSelection (nullptr));
	range->select (TTime (secondsDomain, 1.5), TTime (secondsDomain, 4.5));
	unit.selection = range.get ();
	EXPECT_EQ (strip (1), 1);
	EXPECT_EQ (spans (), (std::vector<std::pair<double, double>>{{1, 1.5}, {2, 3}, {4, 4.5}, {4.5, 5}}));
	ASSERT_TRUE (project.history ()->undo ());
	unit.selection = &unit.events;

	// A region over the whole event changes nothing; no region removes it.
	regions->removeAll ();
	region (u"All", 4, 6);
	EXPECT_EQ (strip (1), 1);
	EXPECT_EQ (spans (), (std::vector<std::pair<double, double>>{{1, 5}}));
	regions->removeAll ();
	EXPECT_EQ (strip (1), 1);
	EXPECT_EQ (list->countChildren (), 0);
}

namespace {

/** A track record that counts its playback refreshes. */
class CountingRecord : public MTrack
{
public:
	void refreshPlayback (double, double) override { refreshes++; }
	int32 refreshes = 0;
};

} // namespace

// Regions that leave silence out (or cut a fade) reshape what the track
// plays: the step is a visible change both ways, so the track collects its
// playback anew. Regions that tile the event plainly leave it as it was.
// (Detect Silence left the change unmarked and the track played the whole
// event on, the silence between the regions included.)
TEST_F (AudioOps, RegionsThatDropSilenceRefreshTheTracksPlayback)
{
	ASSERT_TRUE (project.root->activate ());
	const struct
	{
		const char* what;
		double firstEnd, secondStart; // clip seconds; the event holds 5 .. 9
		bool fadeIn;
		bool refreshed;
	} cases[] = {{"a gap left out", 6, 7, false, true},
	             {"tiled plainly", 7, 7, false, false},
	             {"tiled through a fade", 7, 7, true, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto node = adoptPtr (new MListNode (u"Case"));
		auto record = adoptPtr (new CountingRecord);
		auto* track = new MTrackEvent (node.get (), record.get ());
		ASSERT_TRUE (project.root->getTrackList ()->insertChild (track));
		IPtr<MEditContext> context = project.context (track);
		unit.appendContext (context.get ());
		MAudioEvent* event = put (track, 1, 4);
		if (c.fadeIn)
			event->setFadeInLength (3. * kOpsRate);
		auto regions = adoptPtr (new CmArray);
		std::vector<IPtr<MRegionMarker>> markers;
		for (auto [from, to] : {std::pair{5., c.firstEnd}, std::pair{c.secondStart, 9.}})
		{
			markers.push_back (adoptPtr (new MRegionMarker (u"Sound")));
			markers.back ()->setStart (from * kOpsRate);
			markers.back ()->setLength ((to - from) * kOpsRate);
			regions->add (markers.back ().get ());
		}
		auto action = adoptPtr (new GAction ("Audio", "Strip Silence"));
		action->setObjectAttribute ("AudioEvent", event, false);
		action->setObjectAttribute ("ListRegions", regions.get (), false);
		action->setIntAttribute ("AddAsEvents", 1);
		// Refreshed since the last look.
		auto refreshed = [&record] {
			UpdateHandler::instance ()->flushDeferred (nullptr);
			const bool any = record->refreshes > 0;
			record->refreshes = 0;
			return any;
		};
		refreshed ();
		ASSERT_EQ (run (nullptr, false, nullptr, action.get ()), 1);
		ASSERT_EQ (project.list (track)->countChildren (), 2);
		EXPECT_EQ (refreshed (), c.refreshed) << "the cut";
		ASSERT_TRUE (project.history ()->undo ());
		EXPECT_EQ (refreshed (), c.refreshed) << "its undo";
		ASSERT_TRUE (project.history ()->redo ());
		EXPECT_EQ (refreshed (), c.refreshed) << "its redo";
	}
}

TEST_F (AudioRepair, SetTempoFromEventFitsTheCycleToTheEvent)
{
	auto* tempo = FCast<MTempoTrackEvent> (project.root->getTempoTrack ());
	ASSERT_TRUE (tempo);
	auto* tempoNode = FCast<MTempoTrackNode> (tempo->getChildNode ());
	ASSERT_TRUE (tempoNode);
	ASSERT_EQ (tempoNode->countChildren (), 1);
	put (track, 1, 2);
	std::vector<int32> answers;
	uiServices ().runAlert = [this, &answers] (const char16* message, int32, const char16*, const char16*) {
		alerts.emplace_back (message);
		const int32 answer = answers.empty () ? 1 : answers.front ();
		if (!answers.empty ())
			answers.erase (answers.begin ());
		return answer;
	};
	// No cycle yet: offered all the same (a grey entry would tell nothing),
	// refused and told when chosen.
	EXPECT_EQ (run ("Set Tempo From Event", true), 1);
	EXPECT_EQ (run ("Set Tempo From Event", false), -1);
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_EQ (alerts.back (), std::u16string (u"Please set cycle length."));
	// Sixteen beats over the 2 s event (480 BPM), a hundredth of a beat
	// (0.3 BPM): offered, refused and told, the project unchanged.
	for (double right : {8., 0.005})
	{
		transport->setCycle (TTime (secondsDomain, 0.), TTime (secondsDomain, right));
		const commandtest::Bytes unchanged = project.bytes ();
		alerts.clear ();
		EXPECT_EQ (run ("Set Tempo From Event", true), 1) << right;
		EXPECT_EQ (run ("Set Tempo From Event", false), -1) << right;
		ASSERT_EQ (alerts.size (), 1u) << right;
		EXPECT_EQ (alerts.back (), std::u16string (u"Resulting tempo out of range.")) << right;
		EXPECT_EQ (project.bytes (), unchanged) << right;
	}
	// Two bars of 4/4 at 120 (3840 ticks, 4 s) over a 2 s event: 240 BPM,
	// for the whole project after "Yes".
	transport->setCycle (TTime (secondsDomain, 0.), TTime (secondsDomain, 4.));
	EXPECT_EQ (run ("Set Tempo From Event", true), 1);
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	answers = {1};
	EXPECT_EQ (run ("Set Tempo From Event", false), 1);
	EXPECT_EQ (alerts.back (), std::u16string (u"Set global project tempo?"));
	EXPECT_NEAR (tempo->getTempo (0.), 240.f, 1e-3);
	expectOneUndoableStep (before, stepsBefore);
	// The same two bars now last 2 s: nothing left to change.
	transport->setCycle (TTime (secondsDomain, 0.), TTime (secondsDomain, 2.));
	EXPECT_EQ (run ("Set Tempo From Event", false), 1);
	EXPECT_EQ (alerts.back (), std::u16string (u"No Tempo Change necessary!"));
	ASSERT_TRUE (project.history ()->undo ());
	transport->setCycle (TTime (secondsDomain, 0.), TTime (secondsDomain, 4.));

	// "No": the event's stretch gets the tempo, the music after it keeps 120.
	answers = {2};
	EXPECT_EQ (run ("Set Tempo From Event", false), 1);
	EXPECT_NEAR (tempo->getTempoAtSeconds (1.5), 240.f, 1e-3);
	EXPECT_NEAR (tempo->getTempoAtSeconds (0.5), 120.f, 1e-3);
	EXPECT_NEAR (tempo->getTempoAtSeconds (10.), 120.f, 1e-3);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (AudioOps, TranspositionKeepsTheFineTuneAndHoldsItsRange)
{
	MAudioEvent* event = put (project.trackA, 1, 2);
	MDataNode* node = project.list (project.trackA);
	auto factorFor = [&] (double stored, int32 semitones) {
		event->setPitchFactor (stored);
		auto command = IPtr<MCommand>::adopt (MAudioEditMethods::shared ().setPitch (event, node, semitones));
		auto* pitch = FCast<PAudioPitchCommand> (command.get ());
		return pitch ? pitch->getValue () : -1.;
	};
	const double cent = 1.0005777895065548;
	EXPECT_DOUBLE_EQ (factorFor (1., 12), 2.) << "an octave is exactly 2";
	EXPECT_DOUBLE_EQ (factorFor (1., 30), MAudioEditMethods::semitoneFactor (24));
	EXPECT_DOUBLE_EQ (factorFor (1., -30), MAudioEditMethods::semitoneFactor (-24));
	EXPECT_NEAR (factorFor (std::pow (cent, 10), 12), 2. * std::pow (cent, 10), 1e-12) << "+10 cents kept";
	EXPECT_NEAR (factorFor (1.0594630943592953 * std::pow (cent, -7), 0), std::pow (cent, -7), 1e-12)
	    << "the old semitone goes, the cents stay";
	for (double broken : {0., -2., std::nan (""), std::numeric_limits<double>::infinity ()})
		EXPECT_DOUBLE_EQ (factorFor (broken, 2), MAudioEditMethods::semitoneFactor (2)) << broken;
	auto plain = adoptPtr (new MRegionMarker (u"not audio"));
	EXPECT_EQ (MAudioEditMethods::shared ().setPitch (plain.get (), node, 2), nullptr);
}

TEST_F (AudioOps, DeleteOverlapsLeavesTheTakesSideBySideOnTheLowestLane)
{
	// Stacked takes: A (0..10 s) under B (2..4) and C (6..12); D (7..8)
	// lies under C and is hidden whole.
	MAudioEvent* takeA = put (project.trackA, 0, 10);
	MAudioEvent* takeB = put (project.trackA, 2, 2);
	MAudioEvent* takeC = put (project.trackA, 6, 6);
	MAudioEvent* takeD = put (project.trackA, 7, 1);
	takeD->setPriority (0);
	const int32 lanes[] = {2, 1, 3, 4};
	MAudioEvent* takes[] = {takeA, takeB, takeC, takeD};
	for (int32 i = 0; i < 4; i++)
		takes[i]->setLane (lanes[i]);
	EXPECT_EQ (run ("Delete Overlaps", true), 1);
	const commandtest::Bytes before = project.bytes ();
	const int32 stepsBefore = steps ();
	EXPECT_EQ (run ("Delete Overlaps", false), 1);

	struct Span
	{
		double start, end, offset;
	};
	auto spans = [this] {
		std::vector<Span> found;
		MListNode* list = project.list (project.trackA);
		for (int32 i = 0; i < list->countChildren (); i++)
		{
			auto* event = FCast<MAudioEvent> (list->childAt (i));
			EXPECT_EQ (event->getLane (), 1) << "the lowest lane of the chosen takes";
			found.push_back ({a->getGlobalStart (event), a->getGlobalEnd (event), event->getOffset () / kOpsRate});
		}
		std::sort (found.begin (), found.end (), [] (const Span& x, const Span& y) { return x.start < y.start; });
		return found;
	};
	const std::vector<Span> after = spans ();
	// A's head, B, A's piece between B and C, C; D is gone. Each piece of A
	// plays A's audio from where it lies.
	const Span expected[] = {{0, 2, 5}, {2, 4, 5}, {4, 6, 9}, {6, 12, 5}};
	ASSERT_EQ (after.size (), 4u);
	for (size_t i = 0; i < after.size (); i++)
	{
		SCOPED_TRACE (i);
		EXPECT_NEAR (after[i].start, expected[i].start, 1e-6);
		EXPECT_NEAR (after[i].end, expected[i].end, 1e-6);
		EXPECT_NEAR (after[i].offset, expected[i].offset, 1e-6);
	}
	EXPECT_EQ (unit.events.size (), 4) << "the selection holds the resulting events";
	expectOneUndoableStep (before, stepsBefore);
	EXPECT_EQ (takeD->getParentNode (), nullptr) << "redo removes the hidden take again";
}

TEST_F (AudioOps, DeleteOverlapsNeverCutsAnEdgeThatCarriesACrossfade)
{
	// E's tail lies under F, but the two are crossfaded: E is only moved to
	// the lowest lane. Overlaps within the tolerance leave no sliver.
	MAudioEvent* e = put (project.trackA, 0, 4);
	MAudioEvent* f = put (project.trackA, 3, 3);
	e->setLane (1);
	e->linkCrossfadePartner (f);
	MAudioEvent* g = put (project.trackA, 6 - 4e-6, 2);
	g->setLane (0);
	EXPECT_EQ (run ("Delete Overlaps", false), 1);
	EXPECT_NEAR (a->getGlobalEnd (e), 4., 1e-9);
	EXPECT_EQ (e->getLane (), 0);
	EXPECT_EQ (e->getNextCrossfadePartner (), f);
	EXPECT_EQ (project.list (project.trackA)->countChildren (), 3);
	// Now they overlap only where they are crossfaded, on one lane: the
	// step would change nothing, so it is not offered (it was, and a click
	// did nothing).
	unit.events.remove (g);
	EXPECT_EQ (run ("Delete Overlaps", true), -1);
	e->setLane (1);
	EXPECT_EQ (run ("Delete Overlaps", true), 1) << "a lane to move";
	e->setLane (0);

	// H, hidden in its middle by J, becomes two pieces; its crossfade into
	// I moves to the second.
	unit.events.removeAll ();
	MAudioEvent* h = put (project.trackA, 10, 6);
	MAudioEvent* i = put (project.trackA, 15, 4);
	h->linkCrossfadePartner (i);
	put (project.trackA, 12, 1);
	EXPECT_EQ (run ("Delete Overlaps", false), 1);
	MAudioEvent* second = i->getPreviousCrossfadePartner ();
	ASSERT_TRUE (second);
	EXPECT_NE (second, h);
	EXPECT_NEAR (a->getGlobalStart (second), 13., 1e-6);
	EXPECT_NEAR (a->getGlobalEnd (second), 16., 1e-6);
	EXPECT_EQ (h->getParentNode (), nullptr) << "H gave way to its pieces";
	EXPECT_EQ (project.list (project.trackA)->countChildren (), 3 + 4);

	// A range selection instead of an event selection: nothing to do.
	auto range = adoptPtr (new PRangeSelection (0., 10.));
	unit.selection = range.get ();
	EXPECT_EQ (run ("Delete Overlaps", true), -1);
	unit.selection = &unit.events;
}

// Delete Overlaps is offered exactly where it records a step: each case's
// chosen takes (on track A, each case far from the others) are asked, then
// the step is run; lit, it records one step (undone for the next case),
// greyed, it records nothing.
TEST_F (AudioOps, DeleteOverlapsIsOfferedExactlyWhereItChangesSomething)
{
	struct Take
	{
		double start, length;
		int32 lane;
		bool chosen = true;
		/** Crossfaded into the next take of the case. */
		bool crossfaded = false;
	};
	const struct
	{
		const char8* what;
		std::vector<Take> takes;
		bool lit;
	} cases[] = {
	    {"two takes apart on one lane", {{0, 2, 0}, {3, 2, 0}}, false},
	    {"two takes apart on two lanes: put on one", {{0, 2, 0}, {3, 2, 1}}, true},
	    {"a crossfaded pair on one lane", {{0, 4, 0, true, true}, {3, 3, 0}}, false},
	    {"a crossfaded pair, the front take a lane higher", {{0, 4, 0, true, true}, {3, 3, 1}}, true},
	    {"a crossfaded pair, the back take a lane higher", {{0, 4, 1, true, true}, {3, 3, 0}}, true},
	    {"the back take of a crossfaded pair chosen alone on its higher lane", {{0, 4, 1, true, true}, {3, 3, 0, false}},
	     false},
	    {"a crossfaded pair on one lane beside a take apart on a higher lane", {{0, 4, 0, true, true}, {3, 3, 0}, {8, 1, 2}},
	     true},
	    {"a take whose tail lies under another on another lane", {{0, 4, 1}, {3, 3, 0}}, true},
	    {"a take with one not chosen lying over its middle", {{0, 4, 0}, {1, 1, 0, false}}, true},
	    {"a take lying over the middle of one not chosen", {{0, 4, 0, false}, {1, 1, 0}}, false},
	    {"a take over one it hides whole, both chosen", {{1, 1, 0}, {0, 4, 0}}, true},
	};
	double at = 100.;
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		unit.events.removeAll ();
		std::vector<MAudioEvent*> made;
		for (const Take& take : c.takes)
		{
			MAudioEvent* event = put (project.trackA, at + take.start, take.length, 5., take.chosen);
			event->setLane (take.lane);
			if (!made.empty () && c.takes[made.size () - 1].crossfaded)
				made.back ()->linkCrossfadePartner (event);
			made.push_back (event);
		}
		at += 100.;
		const int32 before = steps ();
		EXPECT_EQ (run ("Delete Overlaps", true), c.lit ? 1 : -1) << "offered";
		EXPECT_EQ (run ("Delete Overlaps", false), c.lit ? 1 : -1) << "carried out";
		EXPECT_EQ (steps (), before + (c.lit ? 1 : 0)) << "a step recorded";
		if (steps () > before)
		{
			ASSERT_TRUE (project.history ()->undo ());
		}
	}
}

TEST_F (AudioOps, CopiesKeepTheCrossfadesOfEventsCopiedTogether)
{
	MAudioEvent* left = put (project.trackA, 0, 2);
	MAudioEvent* right = put (project.trackA, 1.5, 2);
	left->linkCrossfadePartner (right);
	MAudioEditMethods& methods = MAudioEditMethods::shared ();
	CmArray both, first;
	first.ownership = CmContainer::kOwns; // the copies' creation references
	both.add (left);
	both.add (right);
	ASSERT_TRUE (methods.copyChildren (project.root.get (), both, first, 0, false));
	ASSERT_EQ (first.size (), 2);
	auto* copyLeft = FCast<MAudioEvent> (first.at (0));
	auto* copyRight = FCast<MAudioEvent> (first.at (1));
	EXPECT_EQ (copyLeft->getNextCrossfadePartner (), copyRight) << "the copies are crossfaded";
	EXPECT_EQ (copyRight->getPreviousCrossfadePartner (), copyLeft);
	EXPECT_EQ (left->getNextCrossfadePartner (), right) << "the originals keep theirs";
	copyLeft->linkCrossfadePartner (nullptr);

	CmArray only, alone;
	alone.ownership = CmContainer::kOwns;
	only.add (left);
	ASSERT_TRUE (methods.copyChildren (project.root.get (), only, alone, 0, false));
	ASSERT_EQ (alone.size (), 1);
	EXPECT_EQ (FCast<MAudioEvent> (alone.at (0))->getNextCrossfadePartner (), nullptr) << "its partner stayed behind";

	// The root key goes to the clip once, as one command.
	MCommandPreparer preparer (project.root.get ());
	const int32 key = clip->getRootKey ();
	EXPECT_TRUE (methods.setRootKey (preparer, left, key));
	EXPECT_TRUE (preparer.isEmpty ()) << "the key it has already";
	EXPECT_TRUE (methods.setRootKey (preparer, left, 62));
	EXPECT_TRUE (preparer.commit (u"Root Key"));
	EXPECT_EQ (clip->getRootKey (), 62);
	EXPECT_TRUE (methods.handlesMedia (left));
	EXPECT_FALSE (methods.handlesMedia (nullptr));
}
