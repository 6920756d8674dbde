// The crossfade candidates: followers by chaining mode (a locked event is
// never moved but still ends a chain at a gap), moves that never add up over
// a drag, the start positions recorded for undo, and no "oevs" left once the
// list is gone; the move candidate's start-of-drag values.
#include "editors/fades/crossfadecandidates.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace CrossfadeUtilities;

struct Followers : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	IPtr<MEditContext> context = project.context (project.trackA);

	Followers ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (48000.f);
		std::vector<int16> frames (48000 * 10, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
	MAudioEvent* put (double start, double seconds, bool locked = false)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (seconds * 48000.);
		auto* placed = project.put (project.trackA, event);
		if (locked)
			placed->setEditLock (1); // bit 0: position locked (0x8)
		return placed;
	}
	static std::vector<MEvent*> listed (const MoveAlongCandidates& list)
	{
		std::vector<MEvent*> events;
		for (int32 i = 0; i < list.count (); i++)
			events.push_back (list.getEvent (i));
		return events;
	}
};

} // namespace

TEST_F (Followers, TheChainingModeDecidesWhoMovesAlong)
{
	MAudioEvent* right = put (0, 1);
	MAudioEvent* touching = put (1, 1);    // starts where the right event ends
	MAudioEvent* afterGap = put (2.5, 1);  // after a gap
	const struct
	{
		int32 mode;
		std::vector<MEvent*> expected;
	} cases[] = {
	    {kUntilGap, {touching}},
	    {kUntilEnd, {touching, afterGap}},
	    {kNone, {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.mode);
		MoveAlongCandidates list;
		list.collectFollowers (right, context.get (), c.mode);
		EXPECT_EQ (listed (list), c.expected);
		EXPECT_EQ (std::string (list.getClassName ()), "MEditCandidateList");
	}
	EXPECT_EQ (touching->findAttribute (kOriginalStart), nullptr) << "gone with the list";
}

TEST_F (Followers, ALockedEventStaysButStillEndsTheChainAtAGap)
{
	MAudioEvent* right = put (0, 1);
	MAudioEvent* locked = put (1, 2, true);   // 1 .. 3
	MAudioEvent* within = put (2.5, 1);       // starts before the locked one ends
	MAudioEvent* beyond = put (4, 1);         // after a gap behind the locked one
	MoveAlongCandidates list;
	list.collectFollowers (right, context.get (), kUntilGap);
	EXPECT_EQ (listed (list), (std::vector<MEvent*> {within}));
	list.moveBy (0.5, nullptr);
	EXPECT_DOUBLE_EQ (locked->getStart (), 1.);
	EXPECT_DOUBLE_EQ (within->getStart (), 3.);
	EXPECT_DOUBLE_EQ (beyond->getStart (), 4.);
}

TEST_F (Followers, MovesStartFromTheCollectedStartsAndRecordForUndo)
{
	MAudioEvent* right = put (0, 1);
	MAudioEvent* b = put (1, 1);
	MAudioEvent* c = put (2, 1);
	auto undo = adoptPtr (new MMacroCommand);
	{
		MoveAlongCandidates list;
		list.collectFollowers (right, context.get (), kUntilEnd);
		ASSERT_EQ (list.count (), 2);
		list.recordPositions (*undo);
		list.moveBy (0.5, nullptr);
		list.moveBy (0.25, nullptr); // a drag's later step: from the start again
		EXPECT_DOUBLE_EQ (b->getStart (), 1.25);
		EXPECT_DOUBLE_EQ (c->getStart (), 2.25);
		ASSERT_NE (b->findAttribute (kOriginalStart), nullptr);
		EXPECT_DOUBLE_EQ (b->findAttribute (kOriginalStart)->getFloat (), 1.);
		// Into a macro the moves wait.
		auto later = adoptPtr (new MMacroCommand);
		list.moveBy (1., later.get ());
		EXPECT_EQ (later->countCommands (), 2);
		EXPECT_DOUBLE_EQ (b->getStart (), 1.25);
		ASSERT_TRUE (later->execute ());
		EXPECT_DOUBLE_EQ (b->getStart (), 2.);
	}
	EXPECT_EQ (b->findAttribute (kOriginalStart), nullptr);
	EXPECT_EQ (c->findAttribute (kOriginalStart), nullptr);
	// The recorded positions, performed, put the events back.
	ASSERT_TRUE (undo->execute ());
	EXPECT_DOUBLE_EQ (b->getStart (), 1.);
	EXPECT_DOUBLE_EQ (c->getStart (), 2.);
}

TEST_F (Followers, CandidatesHoldTheirEventsAndRecordTheStartOfADrag)
{
	MAudioEvent* left = put (0, 2);
	MAudioEvent* right = put (1.5, 2);
	left->setFadeOutLength (0.5 * 48000.);
	right->setFadeInLength (0.25 * 48000.);
	PCFMoveCandidate moving (context.get (), left, right);
	EXPECT_DOUBLE_EQ (moving.leftStart, 0.);
	EXPECT_DOUBLE_EQ (moving.leftEnd, 2.);
	EXPECT_DOUBLE_EQ (moving.leftFadeOut, 0.5);
	EXPECT_DOUBLE_EQ (moving.rightStart, 1.5);
	EXPECT_DOUBLE_EQ (moving.rightEnd, 3.5);
	EXPECT_DOUBLE_EQ (moving.rightFadeIn, 0.25);
	PCFEditCandidate plain (context.get (), left, right);
	EXPECT_TRUE (plain.isEqual (&moving)) << "the recorded times are not compared";
	IPtr<PCFEditCandidate> copy = IPtr<PCFEditCandidate>::adopt (moving.clone ());
	EXPECT_TRUE (copy->isEqual (&plain));
	plain.setEvents (context.get (), right, nullptr);
	EXPECT_FALSE (plain.isEqual (&moving));
	EXPECT_EQ (plain.getLeft (), right);
	PCFEditCandidate empty;
	EXPECT_EQ (empty.getContext (), nullptr);
}
