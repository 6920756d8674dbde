// The shared-clip operations: chosen events get versions of their own where
// others share their clip or where they play it differently, the material
// test (a tempo change inside one event tells them apart), and the sync
// point with the events' snap points.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/edit/meditunit.h"
#include "model/edit/meventselection.h"
#include "model/tempo/mtempotrack.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/** An edit unit over track A with an event selection and a plain view. */
class VersionsUnit : public MEditUnit
{
public:
	// Released in the destructor. NoView below overrides getView to answer null, and
	// collectClipVersions then collects nothing.
	UView* view = new UView (URect (0, 0, 100, 100));
	MEventSelection events{nullptr, this};

	~VersionsUnit () override { view->release (); }
	UView* getView () const override { return view; }
	GSelection* getSelection () override { return &events; }
};

// Every event that put places plays the same clip of 20 s at 48 kHz, so two calls are enough to
// make it a shared one.
struct SharedClipOps : ::testing::Test
{
	// Members are destroyed in reverse order, so the unit goes before the context appended to it,
	// and the context before the project it came from.
	commandtest::Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	IPtr<PAudioClip> clip;
	VersionsUnit unit;

	SharedClipOps ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (48000.f);
		// 960000 frames, enough for the furthest stretch used below, which ends at frame 528000.
		std::vector<int16> frames (48000 * 20, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		clip->setRoot (project.root.get ());
		unit.appendContext (context.get ());
	}
	// The start is passed on as given, while length and offset are turned from seconds into clip
	// frames: put (4, 1, 10) gives length 48000 and offset 480000.
	MAudioEvent* put (double start, double seconds, double offsetSeconds = 0)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (seconds * 48000.);
		event->setOffset (offsetSeconds * 48000.);
		return project.put (project.trackA, event);
	}
	// Names the same events twice, as candidate pairs with the track's context and as the unit's
	// selection, so that the two agree.
	MAudioCandidates chosen (const std::vector<MAudioEvent*>& events)
	{
		MAudioCandidates list;
		for (MAudioEvent* event : events)
		{
			list.pairs.add (event, context.get ());
			unit.events.add (event);
		}
		return list;
	}
};

} // namespace

// All three events play frames 96000 to 144000, so only being chosen sets a and b apart from the
// third.
TEST_F (SharedClipOps, ChosenEventsShareOneVersionAndTheOthersKeepTheClip)
{
	MAudioEvent* a = put (0, 1, 2);
	MAudioEvent* b = put (4, 1, 2);
	MAudioEvent* outside = put (8, 1, 2);
	MAudioCandidates list = chosen ({a, b});
	auto macro = adoptPtr (new MMacroCommand);
	// The new clips show before anything executes the macro, so collecting also performs the
	// commands; unexecute alone must then take them back.
	ASSERT_TRUE (MAudioEditMethods::collectClipVersions (unit, list, *macro));
	EXPECT_EQ (macro->countCommands (), 2);
	EXPECT_NE (a->getClip (), clip.get ());
	EXPECT_EQ (a->getClip (), b->getClip ()) << "one version for both";
	EXPECT_EQ (outside->getClip (), clip.get ());
	ASSERT_TRUE (macro->unexecute ());
	EXPECT_EQ (a->getClip (), clip.get ());
	EXPECT_EQ (b->getClip (), clip.get ());
}

// Offsets of 96000 and 240000 frames make the material differ, so one version cannot serve both.
// Once b has left the shared clip, a is its only user and needs no version.
TEST_F (SharedClipOps, ChosenEventsThatPlayTheClipDifferentlyGetAClipEach)
{
	MAudioEvent* a = put (0, 1, 2);
	MAudioEvent* b = put (4, 1, 5); // another offset
	MAudioCandidates list = chosen ({a, b});
	MCommandPreparer preparer (project.root.get ());
	ASSERT_TRUE (MAudioEditMethods::makeClipVersions (unit, list, preparer));
	EXPECT_FALSE (preparer.isEmpty ());
	EXPECT_NE (a->getClip (), b->getClip ());
	EXPECT_EQ (a->getClip (), clip.get ()) << "the first keeps the clip no one else plays now";

	// Without a view nothing is collected.
	struct NoView : VersionsUnit
	{
		UView* getView () const override { return nullptr; }
	} blind;
	auto macro = adoptPtr (new MMacroCommand);
	EXPECT_FALSE (MAudioEditMethods::collectClipVersions (blind, list, *macro));
}

// The place on the track does not count by itself: starts of 0 and 10 still match. Each change is
// taken back before the next, so every refusal has a single cause.
TEST_F (SharedClipOps, SameMaterialNeedsTheSameStretchOfClipAndTempo)
{
	MAudioEvent* a = put (0, 1, 2);
	MAudioEvent* b = put (10, 1, 2);
	EXPECT_TRUE (MAudioEditMethods::playsSameMaterial (a, *context, b, *context));
	b->setPitchFactor (1.5);
	EXPECT_FALSE (MAudioEditMethods::playsSameMaterial (a, *context, b, *context));
	b->setPitchFactor (1.);
	b->setLength (0.5 * 48000.);
	EXPECT_FALSE (MAudioEditMethods::playsSameMaterial (a, *context, b, *context));
	b->setLength (48000.);

	// A tempo change inside the second event only.
	auto* tempo = FCast<MTempoTrackEvent> (project.root->getTempoTrack ());
	ASSERT_TRUE (tempo);
	auto* change = new MTempoEvent;
	// Tempo events are placed in ticks, hence the conversion; 10.5 s lies within b (10 to 11) and
	// after the end of a.
	change->setPosition (tempo->secondsToTicks (10.5));
	// 90 quarters per minute, about 0.667 s each.
	change->setSecondsPerQuarter (60.f / 90.f);
	ASSERT_TRUE (tempo->getChildNode ()->insertChild (change));
	// The change went straight into the node without a command, so the cache is renewed and the
	// track published by hand before the comparison.
	tempo->updateSecondsCache ();
	tempo->publish ();
	EXPECT_FALSE (MAudioEditMethods::playsSameMaterial (a, *context, b, *context));
}

TEST_F (SharedClipOps, TheSyncPointMovesTheSnapPointsWithinEachEvent)
{
	MAudioEvent* a = put (0, 1, 2);  // frames 96000 .. 144000
	MAudioEvent* b = put (4, 1, 10); // frames 480000 .. 528000
	auto macro = adoptPtr (new MMacroCommand);
	EXPECT_FALSE (MAudioEditMethods::setClipSyncPoint (nullptr, macro.get (), true, 0));
	// The fraction is cut, not rounded: 120000.7 becomes 120000. That frame lies within a, but
	// before b, whose snap point stops at its first frame.
	ASSERT_TRUE (MAudioEditMethods::setClipSyncPoint (clip.get (), macro.get (), true, 120000.7));
	EXPECT_EQ (macro->countCommands (), 3); // the clip's and two snap points
	ASSERT_TRUE (macro->execute ());
	EXPECT_EQ (clip->getSyncPoint (), 120000);
	EXPECT_DOUBLE_EQ (a->getClipSnapPoint (false), 120000.);
	EXPECT_DOUBLE_EQ (b->getClipSnapPoint (false), 480000.) << "held to the event";
	auto again = adoptPtr (new MMacroCommand);
	// True with an empty macro: success does not mean that something changed. The snap point of b
	// is again held to 480000, so it makes no command either.
	ASSERT_TRUE (MAudioEditMethods::setClipSyncPoint (clip.get (), again.get (), true, 120000.));
	EXPECT_EQ (again->countCommands (), 0) << "the value it has makes no command";
}
