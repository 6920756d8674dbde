/*
 * Checks the lane clean-up at two levels. The first two tests run the expander directly on takes
 * placed in track A, once with a table of expected lanes and once with random stacks checked for
 * the rule itself. The others send edit commands to a PTrackList and look at selection, undo steps
 * and the rows of the list. Changes to lanes reach the lane rows through deferred updates, so the
 * row tests flush the UpdateHandler and rebuild the list before they count.
 */
#include "editors/tracklist/overlaptoverticalexpander.h"

#include "core/fmessage.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/mcontext.h"
#include "model/tracks/mlanenode.h"
#include "core/updatehandler.h"
#include "audio/tracks/maudiotrack.h"
#include "editors/tracklist/paudiotrackcontroller.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include "framework/actions/gactionprocessor.h"

namespace
{

using commandtest::Project;

/** A take as the expander sees one: stacked by priority, its lane in the
 * vertical value (as audio events keep it), an optional crossfade partner. */
class ExpanderTake : public MTestNote
{
	DECLARE_CMCLASS (ExpanderTake, MTestNote)
public:
	ExpanderTake (double start = 0, double length = 1, int32 priority = 0, int32 lane = 0)
	    : MTestNote (start, length, kOrderByPriority)
	{
		this->priority = priority;
		vertical = lane;
	}
	ExpanderTake (const ExpanderTake& other) = default;
	int32 getLaneIndex () const override { return vertical; }
	void setLaneIndex (int32 value) override { vertical = value; }
	bool isCrossfadePartner (MEvent* event) override { return event && event == partner; }
	MEvent* partner = nullptr;
};

struct ExpanderRig
{
	Project project;
	std::vector<ExpanderTake*> takes;

	ExpanderTake* take (double start, double length, int32 priority, int32 lane = 0)
	{
		takes.push_back (project.put (project.trackA, new ExpanderTake (start, length, priority, lane)));
		return takes.back ();
	}
	// The lanes come in the order the takes were added, not by time or stacking, so an expected
	// list lines up with the take calls.
	std::vector<int32> lanes () const
	{
		std::vector<int32> out;
		for (ExpanderTake* take : takes)
			out.push_back (take->getLaneIndex ());
		return out;
	}
	// Context and expander are made anew for each call, so a second run sees only what the first
	// left in the events.
	int32 expand (MMacroCommand* macro = nullptr)
	{
		IPtr<MEditContext> context = project.context (project.trackA);
		OverlapToVerticalExpander expander (context.get (), macro);
		return expander.expand ();
	}
};

// Wraps the name in an Edit action and hands it to the list as an Interpret message. The tests
// expect 1 for a command the list took, even if it found nothing to change.
int32 runCommand (PTrackList& list, const char8* name)
{
	auto action = adoptPtr (new GAction ("Edit", name));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	return list.handleMessage (message.get ());
}

} // namespace

DEFINE_FCLASS (ExpanderTake, &MTestNote::metaClass, 0);

TEST (OverlapToVerticalExpander, CasesOfStacksTouchesPartnersAndGaps)
{
	struct Take
	{
		double start, length;
		int32 priority, lane;
	};
	struct Case
	{
		const char* what;
		std::vector<Take> takes;
		std::vector<int32> lanes;
		int32 needed;
		bool partners = false; ///< the first two are crossfade partners
	};
	// In the tolerance case the takes share 2e-6, less than the 2.3e-6 allowed, so both stay in
	// lane 0. In the case of takes apart each one is a cluster of its own, so lanes 0, 2 and 1 all
	// close down to 0 and one lane is enough.
	const Case cases[] = {
	    {"three takes over one range: the last recorded stays lowest",
	     {{0, 4, 1, 0}, {0, 4, 2, 0}, {0, 4, 3, 0}},
	     {2, 1, 0},
	     3},
	    {"takes that only touch share a lane", {{0, 2, 1, 0}, {2, 2, 2, 0}}, {0, 0}, 1},
	    {"an overlap within the tolerance does not count", {{0, 2, 1, 0}, {2 - 2e-6, 2, 2, 0}}, {0, 0}, 1},
	    {"crossfade partners share a lane", {{0, 2, 1, 0}, {1.5, 2, 2, 0}}, {0, 0}, 1, true},
	    {"an empty lane between closes", {{0, 4, 1, 0}, {1, 2, 2, 3}}, {0, 1}, 2},
	    {"a lane read far above the others closes at once", {{0, 4, 1, 0}, {1, 2, 2, 1 << 30}}, {0, 1}, 2},
	    {"apart takes keep their lanes, gaps closed", {{0, 1, 1, 0}, {5, 1, 2, 2}, {8, 1, 3, 1}}, {0, 0, 0}, 1},
	    {"a take above two it overlaps stays, both go up",
	     {{0, 2, 1, 0}, {3, 2, 2, 0}, {1, 3, 5, 0}},
	     {1, 1, 0},
	     2},
	};
	for (const Case& c : cases)
	{
		ExpanderRig rig;
		for (const Take& t : c.takes)
			rig.take (t.start, t.length, t.priority, t.lane);
		if (c.partners)
		{
			rig.takes[0]->partner = rig.takes[1];
			rig.takes[1]->partner = rig.takes[0];
		}
		EXPECT_EQ (rig.expand (), c.needed) << c.what;
		EXPECT_EQ (rig.lanes (), c.lanes) << c.what;
	}
	ExpanderRig empty;
	EXPECT_EQ (empty.expand (), 0) << "an empty track";
	// Without a context expand returns before it looks for events.
	OverlapToVerticalExpander none;
	EXPECT_EQ (none.expand (), 0);
	EXPECT_FALSE (none.hasContainer ());
}

TEST (OverlapToVerticalExpander, NoLaneHoldsTwoOverlappingTakesAfterwards)
{
	// The fixed seed lets a failing round come back when the same build runs again.
	std::mt19937 random (128);
	for (int32 round = 0; round < 40; round++)
	{
		ExpanderRig rig;
		const int32 count = 2 + int32 (random () % 12);
		// Starts run from 0 to 9.75 and lengths from 0.25 to 5, in quarters that a double holds
		// exactly, so takes can touch without a rounding gap. Five priorities for up to 13 takes
		// produce ties, and start lanes 0 to 3 produce gaps.
		for (int32 i = 0; i < count; i++)
			rig.take (double (random () % 40) / 4., 0.25 + double (random () % 20) / 4., int32 (random () % 5),
			          int32 (random () % 4));
		const int32 needed = rig.expand ();
		IPtr<MEditContext> context = rig.project.context (rig.project.trackA);
		OverlapToVerticalExpander check (context.get ());
		int32 highest = -1;
		for (ExpanderTake* a : rig.takes)
		{
			highest = std::max (highest, a->getLaneIndex ());
			for (ExpanderTake* b : rig.takes)
				if (a != b && a->getLaneIndex () == b->getLaneIndex ())
				{
					EXPECT_FALSE (check.eventsOverlap (a, b)) << "round " << round;
				}
		}
		// expand reports the maximum over the clusters, so it has to match the highest lane found
		// among all the takes.
		EXPECT_EQ (needed, highest + 1) << "round " << round;
	}
}

TEST (OverlapToVerticalExpander, CleanUpLanesIsOneUndoStepOverTheSelectedTracks)
{
	ExpanderRig rig;
	rig.take (0, 4, 1);
	rig.take (0, 4, 2);
	rig.take (1, 1, 3);
	rig.project.put (rig.project.trackB, new ExpanderTake (0, 4, 1))->setLaneIndex (0);
	rig.project.put (rig.project.trackB, new ExpanderTake (0, 4, 2));
	// Counted after the takes are in place, so the setup does not enter the comparisons below.
	const int32 steps = rig.project.history ()->countUndoSteps ();

	PTrackList list (rig.project.root.get (), -1);
	list.rebuild ();
	EXPECT_EQ (runCommand (list, "Clean Up Lanes"), 1);
	EXPECT_EQ (rig.project.history ()->countUndoSteps (), steps) << "nothing selected, nothing done";

	list.selectTrack (rig.project.trackA, true);
	// The whole project is compared after the undo, which also catches changes outside the lanes.
	const commandtest::Bytes before = rig.project.bytes ();
	EXPECT_EQ (runCommand (list, "Clean Up Lanes"), 1);
	// Lane 0 keeps priority 3 and sends the other two to lane 1. There priority 2 stays and
	// priority 1 goes on to lane 2.
	EXPECT_EQ (rig.lanes (), (std::vector<int32> {2, 1, 0}));
	ASSERT_EQ (rig.project.history ()->countUndoSteps (), steps + 1);
	EXPECT_EQ (String (rig.project.history ()->getUndoAction ()->getTitle ()), String ("Clean Up Lanes"));
	// The unselected track keeps its stack in one lane.
	MDataNode* b = rig.project.trackB->getChildNode ();
	// Lanes are not negative here, so a sum of 0 means that both takes are still in lane 0.
	EXPECT_EQ (b->childAt (0)->getLaneIndex () + b->childAt (1)->getLaneIndex (), 0);

	ASSERT_TRUE (rig.project.history ()->undo ());
	EXPECT_EQ (rig.lanes (), (std::vector<int32> {0, 0, 0}));
	EXPECT_EQ (rig.project.bytes (), before);
	ASSERT_TRUE (rig.project.history ()->redo ());
	EXPECT_EQ (rig.lanes (), (std::vector<int32> {2, 1, 0}));

	// Clean lanes make no step.
	EXPECT_EQ (runCommand (list, "Clean Up Lanes"), 1);
	// Each lane now holds a single take, so expand has nothing to shift.
	EXPECT_EQ (rig.project.history ()->countUndoSteps (), steps + 1);
}

TEST (OverlapToVerticalExpander, LanesShownBecomeRowsUnderTheirTrackAndFollowTheCleanUp)
{
	ExpanderRig rig;
	ASSERT_TRUE (rig.project.root->activate ());
	rig.take (0, 4, 1);
	rig.take (0, 4, 2);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	PTrackList list (rig.project.root.get (), -1);
	list.rebuild ();
	ASSERT_EQ (list.countEntries (), 2);
	MLaneNode* lanes = rig.project.trackA->ensureLaneNode ();
	lanes->setLanesShown (true);
	list.rebuild ();
	// Both takes are still in lane 0, yet two lane rows are expected: the lane node has one lane
	// more than the highest in use.
	ASSERT_EQ (list.countEntries (), 4) << "track A, its two lanes, track B";
	EXPECT_EQ (list.getEntry (0)->getTrack (), rig.project.trackA);
	EXPECT_EQ (list.getEntry (1)->getTrack (), lanes->childAt (0));
	EXPECT_EQ (list.getEntry (2)->getTrack (), lanes->childAt (1));
	EXPECT_EQ (list.getEntry (3)->getTrack (), rig.project.trackB);

	list.selectTrack (rig.project.trackA, true);
	EXPECT_EQ (runCommand (list, "Clean Up Lanes"), 1);
	// The lanes follow once the change is delivered to the track.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	list.rebuild ();
	// The takes are now in lanes 0 and 1, so with the extra lane there are three, and the list has
	// 1 + 3 + 1 = 5 rows. The undo puts both takes back in lane 0 and the list returns to 4.
	EXPECT_EQ (lanes->countChildren (), 3);
	EXPECT_EQ (list.countEntries (), 5);
	rig.project.history ()->undo ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	list.rebuild ();
	EXPECT_EQ (list.countEntries (), 4);

	lanes->setLanesShown (false);
	list.rebuild ();
	EXPECT_EQ (list.countEntries (), 2);
}

TEST (OverlapToVerticalExpander, LaneDisplayTypeShowsAndHidesTheSelectedTracksLanes)
{
	Project project;
	// The audio track's controller, as the program registers it at start.
	ASSERT_TRUE (PAudioTrackController::registerComponents ());
	auto* audio = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Audio");
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (audio));
	PTrackList list (project.root.get (), -1);
	list.rebuild ();
	list.selectTrack (audio, true);
	ASSERT_EQ (runCommand (list, "Lane Display Type"), 1);
	// An assertion that stops the test, because the next line goes through the pointer.
	ASSERT_TRUE (audio->getLaneNode ());
	EXPECT_TRUE (audio->getLaneNode ()->areLanesShown ());
	list.rebuild ();
	// The track has no events, so only the extra lane is there.
	EXPECT_EQ (list.countEntries (), 2 + 2) << "A, B, the audio track and its one lane";
	ASSERT_EQ (runCommand (list, "Lane Display Type"), 1);
	EXPECT_FALSE (audio->getLaneNode ()->areLanesShown ());
	// The track lets go of its controller before the controller's class leaves the registry.
	audio->dropController ();
	PAudioTrackController::unregisterComponents ();
}
