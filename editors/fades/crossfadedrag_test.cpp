// A crossfade drag apart from the mouse: the right event moved with its
// followers as one undo step that gives back the stored bytes, a cancel
// that leaves no step and no change, the distance held to what every
// crossfade allows, and nothing moved when their ranges do not meet.
#include "editors/fades/crossfadedrag.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CrossfadeDrag : ::testing::Test
{
	commandtest::Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	IPtr<PAudioClip> clip;

	CrossfadeDrag ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (48000.f);
		std::vector<int16> frames (48000 * 10, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
	MAudioEvent* put (double start, double seconds, double offset)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (seconds * 48000.);
		event->setOffset (offset * 48000.);
		return project.put (project.trackA, event);
	}
	/** Left into right, their fades over the overlap. */
	static void crossfade (MAudioEvent* left, MAudioEvent* right, double overlap)
	{
		left->linkCrossfadePartner (right);
		left->setFadeOutLength (overlap * 48000.);
		right->setFadeInLength (overlap * 48000.);
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
	/** The left event 0 to 2 s, the right one 1.5 to 3.5 s, 0.5 s of
	 * symmetric crossfade. */
	void takes (MAudioEvent*& left, MAudioEvent*& right)
	{
		left = put (0, 2, 1);
		right = put (1.5, 2, 3);
		crossfade (left, right, 0.5);
	}
};

} // namespace

TEST_F (CrossfadeDrag, MovingTheRightEventIsOneStepThatUndoesToTheStoredBytes)
{
	MAudioEvent* left = put (0, 2, 1);
	MAudioEvent* right = put (1.5, 2, 3);
	MAudioEvent* follower = put (3.5, 1, 6); // touches the right event's end
	crossfade (left, right, 0.5);
	PCFEditCandidate candidate (context.get (), left, right);
	const commandtest::Bytes before = project.bytes ();
	{
		PCrossfadeDrag drag ({&candidate}, PCrossfadeDrag::kMoveRight, CrossfadeUtilities::kUntilGap);
		EXPECT_TRUE (drag.isSymmetric ());
		EXPECT_EQ (drag.countFollowers (), 1);
		EXPECT_DOUBLE_EQ (drag.moveTo (0.1), 0.1);
		EXPECT_DOUBLE_EQ (drag.moveTo (0.25), 0.25); // every step from the start of the drag
		EXPECT_DOUBLE_EQ (right->getStart (), 1.75);
		EXPECT_DOUBLE_EQ (context->getGlobalEnd (left), 2.25) << "symmetric: the left end follows";
		EXPECT_DOUBLE_EQ (follower->getStart (), 3.75);
		ASSERT_TRUE (drag.finish (false, project.root.get ()));
	}
	EXPECT_EQ (follower->findAttribute (CrossfadeUtilities::kOriginalStart), nullptr);
	EXPECT_EQ (steps (), 1);
	const commandtest::Bytes after = project.bytes ();
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
	ASSERT_TRUE (project.history ()->redo ());
	EXPECT_EQ (project.bytes (), after);
}

TEST_F (CrossfadeDrag, ACancelPutsEverythingBackAndRecordsNothing)
{
	MAudioEvent* left = put (0, 2, 1);
	MAudioEvent* right = put (1.5, 2, 3);
	crossfade (left, right, 0.5);
	PCFEditCandidate candidate (context.get (), left, right);
	const commandtest::Bytes before = project.bytes ();
	for (int32 mode = PCrossfadeDrag::kFadeOutStart; mode <= PCrossfadeDrag::kMoveRightEnd; mode++)
	{
		SCOPED_TRACE (mode);
		PCrossfadeDrag drag ({&candidate}, mode, CrossfadeUtilities::kUntilEnd);
		EXPECT_NE (drag.moveTo (-0.2), 0.);
		EXPECT_NE (project.bytes (), before);
		EXPECT_FALSE (drag.finish (true, project.root.get ()));
		EXPECT_EQ (project.bytes (), before);
		EXPECT_EQ (steps (), 0);
	}
	// A drag that never moved records nothing.
	PCrossfadeDrag still ({&candidate}, PCrossfadeDrag::kMoveRight, CrossfadeUtilities::kNone);
	EXPECT_FALSE (still.finish (false, project.root.get ()));
	EXPECT_EQ (steps (), 0);
}

TEST_F (CrossfadeDrag, TheDistanceIsHeldToWhatEveryCrossfadeAllows)
{
	MAudioEvent* left = put (0, 2, 1);
	MAudioEvent* right = put (1.5, 2, 3);
	crossfade (left, right, 0.5);
	PCFEditCandidate candidate (context.get (), left, right);
	// The right event's start cannot pass the left event's end less the
	// smallest crossfade (50 samples at the project's rate).
	PCrossfadeDrag drag ({&candidate}, PCrossfadeDrag::kSizeRightStart, CrossfadeUtilities::kNone);
	double low, high;
	drag.limits (low, high);
	EXPECT_LT (low, 0.);
	const double applied = drag.moveTo (100.);
	EXPECT_DOUBLE_EQ (applied, high);
	EXPECT_LE (right->getStart () + 1e-9, context->getGlobalEnd (left));
	drag.finish (true, project.root.get ());
}

// Each edge's range keeps the event's two fades apart (the left event's
// fade-in and the right event's fade-out stay whole), and a symmetric
// overlap moved at a splice handle moves as a whole, bounded by the
// partner's own room rather than by the edge it carries along.
TEST_F (CrossfadeDrag, TheRangesKeepBothFadesOfAnEventWholeAndLetASymmetricOverlapMove)
{
	MAudioEvent *left, *right;
	takes (left, right);
	PCFEditCandidate candidate (context.get (), left, right);
	struct Case
	{
		bool symmetric;
		double leftFadeIn, rightFadeOut;
		int32 mode;
		double asked, applied;
	};
	const Case cases[] = {
	    {true, 0., 0., PCrossfadeDrag::kSizeRightStart, 1., 1.}, // the right start may reach 3 s
	    {true, 0., 0., PCrossfadeDrag::kSizeLeftEnd, -1., -1.},  // the left end may reach 0.5 s
	    {false, 1.2, 0., PCrossfadeDrag::kSizeLeftEnd, -1., -0.3},
	    {false, 1., 0., PCrossfadeDrag::kSizeRightStart, -1., -0.5},
	    {false, 0., 1.2, PCrossfadeDrag::kSizeRightStart, 1., 0.3},
	    {false, 0., 1.2, PCrossfadeDrag::kMoveRight, -1., -0.3},
	    {false, 0., 1.2, PCrossfadeDrag::kMoveRightEnd, -1.5, -0.3},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "mode " << c.mode << ", asked " << c.asked);
		left->setFlag2Clear (c.symmetric);
		left->setFadeInLength (c.leftFadeIn * 48000.);
		right->setFadeOutLength (c.rightFadeOut * 48000.);
		{
			PCrossfadeDrag drag ({&candidate}, c.mode, CrossfadeUtilities::kNone);
			EXPECT_NEAR (drag.moveTo (c.asked), c.applied, 1e-9);
			drag.finish (true, project.root.get ());
		}
		EXPECT_DOUBLE_EQ (right->getStart (), 1.5) << "the cancel puts it back";
		EXPECT_DOUBLE_EQ (context->getGlobalEnd (left), 2.);
	}
}

TEST_F (CrossfadeDrag, RangesThatDoNotMeetMoveNothing)
{
	// The first right event ends where its clip ends (it cannot grow); the
	// second lies inside its left event, so its end must grow past it.
	MAudioEvent* left1 = put (0, 2, 0);
	MAudioEvent* right1 = put (1.5, 2, 8);
	crossfade (left1, right1, 0.5);
	MAudioEvent* left2 = put (10, 4, 0);
	MAudioEvent* right2 = put (11, 2, 2);
	crossfade (left2, right2, 1);
	PCFEditCandidate first (context.get (), left1, right1);
	auto other = project.context (project.trackA);
	PCFEditCandidate second (other.get (), left2, right2);
	const commandtest::Bytes before = project.bytes ();
	PCrossfadeDrag drag ({&first, &second}, PCrossfadeDrag::kMoveRightEnd, CrossfadeUtilities::kNone);
	double low, high;
	drag.limits (low, high);
	ASSERT_GT (low, high);
	EXPECT_EQ (drag.moveTo (0.5), 0.);
	EXPECT_EQ (drag.moveTo (-0.5), 0.);
	EXPECT_EQ (project.bytes (), before);
	EXPECT_FALSE (drag.finish (false, project.root.get ()));
	EXPECT_EQ (steps (), 0);
}

TEST_F (CrossfadeDrag, TheFadeHandlesResizeAroundTheSplicePoint)
{
	// Symmetric, 0.5 s of overlap from 1.5 to 2; the fade-out splits 0.8
	// after its splice point (1.6), so a drag of its start by 0.1 takes 0.1
	// from the part after it and a quarter of that from the part before.
	MAudioEvent* left = put (0, 2, 1);
	MAudioEvent* right = put (1.5, 2, 3);
	crossfade (left, right, 0.5);
	left->setFadeOutSplice (0.8);
	PCFEditCandidate candidate (context.get (), left, right);
	{
		PCrossfadeDrag drag ({&candidate}, PCrossfadeDrag::kFadeOutStart, CrossfadeUtilities::kNone);
		drag.moveTo (0.1);
		EXPECT_NEAR (context->getGlobalEnd (left), 1.9, 1e-9);
		EXPECT_NEAR (left->getFadeOutLength (), 0.375 * 48000., 1e-6);
		EXPECT_NEAR (right->getStart (), 1.525, 1e-9);
		EXPECT_NEAR (right->getFadeInLength (), 0.375 * 48000., 1e-6);
		// Far out, the parts stop at the smallest room and keep 0.2 : 0.8
		// around the splice point, which stays.
		drag.moveTo (-100.);
		const double fade = left->getFadeOutLength () / 48000.;
		EXPECT_GT (fade, 0.5);
		EXPECT_NEAR (context->getGlobalEnd (left), 1.6 + 0.8 * fade, 1e-9);
		EXPECT_NEAR (right->getStart (), 1.6 - 0.2 * fade, 1e-9);
		double earliest, latest, minEnd, maxEnd;
		left->getEditLimits (*context, false, earliest, latest, minEnd, maxEnd);
		EXPECT_LE (context->getGlobalEnd (left), maxEnd + 1e-9);
		drag.finish (true, project.root.get ());
	}
	left->setFadeOutSplice (0.5);
	// The fade-in's end with a symmetric crossfade: both fades grow by d
	// on each side of the fade-in's splice point (1.75); one step whose undo
	// gives back the stored bytes and whose redo the dragged state.
	const commandtest::Bytes before = project.bytes ();
	{
		PCrossfadeDrag drag ({&candidate}, PCrossfadeDrag::kFadeInEnd, CrossfadeUtilities::kNone);
		drag.moveTo (0.1);
		EXPECT_NEAR (right->getStart (), 1.4, 1e-9);
		EXPECT_NEAR (right->getFadeInLength (), 0.7 * 48000., 1e-6);
		EXPECT_NEAR (context->getGlobalEnd (left), 2.1, 1e-9);
		EXPECT_NEAR (left->getFadeOutLength (), 0.7 * 48000., 1e-6);
		ASSERT_TRUE (drag.finish (false, project.root.get ()));
	}
	EXPECT_EQ (steps (), 1);
	const commandtest::Bytes after = project.bytes ();
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
	ASSERT_TRUE (project.history ()->redo ());
	EXPECT_EQ (project.bytes (), after);
}

TEST_F (CrossfadeDrag, TheEdgeHandlesKeepTheFadeOrRefitTheOverlap)
{
	MAudioEvent *left, *right;
	takes (left, right);
	PCFEditCandidate candidate (context.get (), left, right);
	struct Case
	{
		bool symmetric;
		int32 mode;
		double leftEnd, rightStart, fadeOut, fadeIn;
	};
	const Case cases[] = {
	    {false, PCrossfadeDrag::kLeftEnd, 2.2, 1.5, 0.7, 0.5},    // the fade-out keeps its start
	    {false, PCrossfadeDrag::kRightStart, 2, 1.7, 0.5, 0.3},   // the fade-in keeps its end
	    {true, PCrossfadeDrag::kLeftEnd, 2.2, 1.5, 0.7, 0.7},     // refitted to the overlap
	    {true, PCrossfadeDrag::kRightStart, 2, 1.7, 0.3, 0.3},
	};
	const commandtest::Bytes stored = project.bytes ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.mode + (c.symmetric ? 10 : 0));
		left->setFlag2Clear (c.symmetric);
		const commandtest::Bytes before = project.bytes ();
		PCrossfadeDrag drag ({&candidate}, c.mode, CrossfadeUtilities::kNone);
		EXPECT_NEAR (drag.moveTo (0.2), 0.2, 1e-12);
		EXPECT_NEAR (context->getGlobalEnd (left), c.leftEnd, 1e-9);
		EXPECT_NEAR (right->getStart (), c.rightStart, 1e-9);
		EXPECT_NEAR (left->getFadeOutLength (), c.fadeOut * 48000., 1e-6);
		EXPECT_NEAR (right->getFadeInLength (), c.fadeIn * 48000., 1e-6);
		ASSERT_TRUE (drag.finish (false, project.root.get ()));
		ASSERT_TRUE (project.history ()->undo ());
		EXPECT_EQ (project.bytes (), before);
	}
	left->setFlag2Clear (true);
	EXPECT_EQ (project.bytes (), stored);
}
