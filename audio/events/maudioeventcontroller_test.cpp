#include "audio/events/maudioeventcontroller.h"

#include "audio/clips/audioutilities.h"
#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pdbvalue.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "transport/time/ttimevalue.h"
#include "values/ustringvalue.h"
#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>

namespace {

struct AudioEventControllerTest : ::testing::Test
{
	cliptest::ClipFiles files;
	commandtest::Project project;
	IPtr<PAudioClip> clip = adoptPtr (new PAudioClip (files.wave ("take.wav", 48000, 0).get ()));
	MAudioTrackEvent* track = nullptr;
	MAudioEvent* event = nullptr;

	AudioEventControllerTest ()
	{
		track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Audio");
		EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
		event = new MAudioEvent (clip.get ());
		event->setLength (24000);
		project.put (track, event);
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
};

} // namespace

// Each audio value edits the event in one undo step, and undo gives the
// event back; the values show the event's own again.
TEST_F (AudioEventControllerTest, EachValueEditsTheEventInOneUndoStep)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	for (const char8* name : {"fileName", "eventName", "snapPoint", "volume", "fadeIn", "fadeOut", "followGlobalTranspose", "tune"})
		ASSERT_TRUE (controller->findValue (name)) << name;
	EXPECT_TRUE (controller->findValue ("name")) << "the shared values stay";
	EXPECT_EQ (controller->findValue ("tuneX"), nullptr);
	event->setSnapPoint (12000); // 0.25 s into the event
	controller->handleControllerMessage (adoptPtr (new FMessage ("invalid")).get ());
	auto* snap = FCast<TTimeValue> (controller->findValue ("snapPoint"));
	ASSERT_TRUE (snap);
	const double snapAt = context->eventOffsetToGlobal (event, event->getSnapPoint ());
	EXPECT_NEAR (snap->getTime ().seconds (), snapAt, 1e-9);
	auto* volume = FCast<PDbValue> (controller->findValue ("volume"));
	ASSERT_TRUE (volume);
	EXPECT_NEAR (volume->getValue (), 0.f, 1e-4);

	struct Case
	{
		const char* what;
		std::function<void ()> edit;
		std::function<bool ()> changed;
	} cases[] = {
	    {"volume -6 dB", [&] { volume->setFloatAndNotify (-6.f); },
	     [&] { return std::fabs (event->getVolume () - PDbValue::dbToGain (-6)) < 1e-4; }},
	    {"description",
	     [&] { FCast<UStringValue> (controller->findValue ("eventName"))->setText (u"Lead vocal", true); },
	     [&] { return event->getDescriptionText () && String (event->getDescriptionText ()) == String (u"Lead vocal"); }},
	    {"fade-in of 0.1 s",
	     [&] {
		     auto* fade = FCast<MRelativeTimeValue> (controller->findValue ("fadeIn"));
		     fade->setRelative (0.1);
		     fade->notifyTarget ();
	     },
	     [&] { return std::fabs (context->toGlobalLength (event, event->getFadeInLength ()) - 0.1) < 1e-3; }},
	    {"fade-out of 0.05 s",
	     [&] {
		     auto* fade = FCast<MRelativeTimeValue> (controller->findValue ("fadeOut"));
		     fade->setRelative (0.05);
		     fade->notifyTarget ();
	     },
	     [&] { return std::fabs (context->toGlobalLength (event, event->getFadeOutLength ()) - 0.05) < 1e-3; }},
	    {"independent of the global transposition",
	     [&] { controller->findValue ("followGlobalTranspose")->setValueAndNotify (0); },
	     [&] { return clip->hasTransposeLock (); }},
	    {"snap point moved to 1 s",
	     [&] { snap->setSeconds (true, 1.0); },
	     [&] { return std::fabs (context->eventOffsetToGlobal (event, event->getSnapPoint ()) - 1.0) < 1e-6; }},
	    {"fine tune +12 cents", [&] { controller->findValue ("tune")->setValueAndNotify (12); },
	     [&] { return std::fabs (event->getPitchFactor () - audioutil::centsToRatio (12)) < 1e-12; }},
	};
	for (const Case& c : cases)
	{
		const int32 before = steps ();
		const commandtest::Bytes stored = project.bytes ();
		ASSERT_FALSE (c.changed ()) << c.what;
		c.edit ();
		EXPECT_TRUE (c.changed ()) << c.what;
		EXPECT_EQ (steps (), before + 1) << c.what << ": one undo step";
		ASSERT_TRUE (project.history ()->undo ()) << c.what;
		EXPECT_FALSE (c.changed ()) << c.what << " undone";
		EXPECT_EQ (project.bytes (), stored) << c.what << ": the stored bytes back";
	}
	EXPECT_NEAR (volume->getValue (), 0.f, 1e-4) << "the value shows the event's own again";
	EXPECT_NEAR (snap->getTime ().seconds (), snapAt, 1e-9);
	EXPECT_EQ (String (FCast<UStringValue> (controller->findValue ("eventName"))->getText ()), String (u"take"));
}

// The offset stays inside the clip: a typed one past the clip's end (less
// the event's length) is held there, one before its start at 0; moved by a
// reference event's change, an offset that would leave the clip cancels.
TEST_F (AudioEventControllerTest, AnOffsetStaysInsideTheClip)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	auto* offset = FCast<MRelativeTimeValue> (controller->findValue ("offset"));
	ASSERT_TRUE (offset);
	double lowest = 0, largest = 0;
	ASSERT_TRUE (event->getOffsetLimits (*context, lowest, largest));
	ASSERT_GT (largest, 0.1);
	const double clipLength = context->getGlobalLength (event) + largest;

	struct Case
	{
		double typed, held;
		const char* what;
	};
	const Case cases[] = {
	    {0.1, 0.1, "inside the clip as typed"},
	    {clipLength + 5., largest, "past the clip's end: its end less the event"},
	    {largest + 1e-3, largest, "just past it"},
	    {-1., 0., "before the clip's start: 0"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		event->setOffset (context->toLocalLengthBefore (event, 0.05));
		controller->handleControllerMessage (adoptPtr (new FMessage ("invalid")).get ());
		offset->setRelative (c.typed);
		offset->notifyTarget ();
		EXPECT_NEAR (context->getGlobalOffset (event), c.held, 1e-6);
		EXPECT_LE (context->getGlobalOffset (event) + context->getGlobalLength (event), clipLength + 1e-6)
		    << "the event ends inside its clip";
	}

	// Relative to another event of the clip: a change that would take this
	// one out of the clip is refused, one that fits is made.
	auto* other = new MAudioEvent (clip.get ());
	other->setLength (24000);
	project.put (track, other);
	event->setOffset (context->toLocalLengthBefore (event, 0.1));
	other->setOffset (0);
	controller->handleControllerMessage (adoptPtr (new FMessage ("invalid")).get ());
	for (const auto& [typed, refusedWanted] : {std::pair {largest, true}, std::pair {0.05, false}})
	{
		offset->setRelative (typed); // the reference's new offset
		bool refused = false, done = false;
		vdtest::TellingHost host;
		auto command = IPtr<MCommand>::adopt (
		    controller->createCommand (MEventInfoController::kOffset, event, context.get (), refused, done, other, context.get ()));
		EXPECT_EQ (refused, refusedWanted) << typed;
		EXPECT_EQ (command != nullptr, !refusedWanted) << typed;
		// A refusal is told (it was not).
		EXPECT_EQ (host.transients ().size (), refusedWanted ? 1u : 0u) << typed;
	}
}

// The file name renames the clip through its pool: without one the rename
// fails and nothing changes; a locked event edits nothing.
TEST_F (AudioEventControllerTest, RenamesNeedThePoolAndLockedEventsStay)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	auto* name = FCast<UStringValue> (controller->findValue ("fileName"));
	ASSERT_TRUE (name);
	EXPECT_EQ (String (name->getText ()), String (u"take"));
	const int32 before = steps ();
	name->setText (u"../escape", true);
	EXPECT_EQ (steps (), before);
	EXPECT_TRUE (std::filesystem::exists (files.pathOf ("take.wav")));
	EXPECT_EQ (String (event->getNodeName ()), String (u"take"));

	event->setEditLock (4);
	FCast<PDbValue> (controller->findValue ("volume"))->setFloatAndNotify (-12.f);
	EXPECT_EQ (event->getVolume (), 1.f);
	EXPECT_EQ (steps (), before);
}

// The snap point cannot move an event before the project's start; fine tune
// steps by one cent within -49 .. 50 and keeps the semitones, a typed word
// or figure past them is refused and told; a muted event
// takes no tune and a position-locked one no snap move.
TEST_F (AudioEventControllerTest, SnapPointAndTuneKeepTheirLimits)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	event->setSnapPoint (12000);
	auto* snap = FCast<TTimeValue> (controller->findValue ("snapPoint"));
	UValue* tune = controller->findValue ("tune");
	ASSERT_TRUE (snap && tune);
	EXPECT_EQ (tune->getMin (), -49);
	EXPECT_EQ (tune->getMax (), 50);
	const int32 before = steps ();
	snap->setSeconds (true, 0.1); // the start would be at -0.15 s
	EXPECT_EQ (steps (), before);
	EXPECT_EQ (event->getStart (), 0.);

	event->setPitchFactor (audioutil::semitoneRatio (2) * audioutil::centsToRatio (48));
	controller->handleControllerMessage (adoptPtr (new FMessage ("invalid")).get ());
	EXPECT_EQ (tune->getValue (), 48);
	controller->stepValue ("tune", 1);
	EXPECT_EQ (tune->getValue (), 49);
	controller->stepValue ("tune", 5);
	EXPECT_EQ (tune->getValue (), 50);
	EXPECT_NEAR (event->getPitchFactor (), audioutil::semitoneRatio (2) * audioutil::centsToRatio (50), 1e-12)
	    << "the semitones stay";
	const int32 tuned = steps (); // quick steps may merge into one
	EXPECT_GT (tuned, before);
	// Typed: a word or a figure past the range is refused and told, the
	// tune kept (a word set 0 cents).
	for (const char16* typed : {u"abc", u"60", u"-50"})
	{
		vdtest::TellingHost host;
		tune->fromString (typed);
		EXPECT_EQ (tune->getValue (), 50) << String (typed).text8 ();
		EXPECT_EQ (host.transients ().size (), 1u) << String (typed).text8 ();
	}
	EXPECT_EQ (steps (), tuned);

	event->setMuted (true);
	tune->setValueAndNotify (0);
	EXPECT_EQ (steps (), tuned) << "a muted event takes no tune";
	event->setMuted (false);
	event->setEditLock (1);
	snap->setSeconds (true, 2.0);
	EXPECT_EQ (event->getStart (), 0.) << "a position-locked event stays";
	EXPECT_EQ (steps (), tuned);
}

// A length or offset typed past what the clip holds is held at its end in
// the clip's own frames: reckoned back from seconds it came a fraction of a
// frame short (the take's last frame never played) at most starts. An
// offset of 0 is +0, typed or set for a take (it was -0, stored so).
TEST_F (AudioEventControllerTest, HeldAtTheClipsEndTheEventEndsOnItsLastFrameExactly)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	auto* length = FCast<MRelativeTimeValue> (controller->findValue ("length"));
	auto* offset = FCast<MRelativeTimeValue> (controller->findValue ("offset"));
	ASSERT_TRUE (length && offset);
	const double frames = (double)clip->getFrameCount ();
	ASSERT_GT (frames, 24000);
	for (const double start : {0.0, 0.1, 0.7, 1.1, 3.3, 12.345, 61.7})
		for (const double from : {0.0, 7.0, 1001.0})
		{
			SCOPED_TRACE (testing::Message () << "start " << start << " s, offset " << from);
			event->setStart (context->toLocalTime (start));
			event->setOffset (from);
			event->setLength (12000);
			controller->handleControllerMessage (adoptPtr (new FMessage ("invalid")).get ());
			length->setRelative (100.);
			length->notifyTarget ();
			EXPECT_EQ (event->getLength (), frames - from) << "the length held at the clip's end";
			event->setLength (12000);
			controller->handleControllerMessage (adoptPtr (new FMessage ("invalid")).get ());
			offset->setRelative (100.);
			offset->notifyTarget ();
			EXPECT_EQ (event->getOffset (), frames - 12000) << "the offset held where the end plays the last frame";
			offset->setRelative (0.);
			offset->notifyTarget ();
			EXPECT_EQ (event->getOffset (), 0.);
			EXPECT_FALSE (std::signbit (event->getOffset ())) << "typed 0 is +0";
		}
	// A take's event is given its offset in seconds (none: 0).
	event->setOffset (5);
	context->setEventOffsetGlobal (event, 0.);
	EXPECT_FALSE (std::signbit (event->getOffset ()));
	EXPECT_FALSE (std::signbit (context->toLocalLengthBefore (event, 0.)));
	EXPECT_FALSE (std::signbit (context->getGlobalOffset (event)));
}
