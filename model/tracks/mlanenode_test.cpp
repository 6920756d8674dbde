/*
 * Runs the lanes against real events in a small test project and checks counts, filters, the
 * active lane, copies, stored state and removal. LaneFixture ties a root, an event list and a
 * counting record to one track, and add puts a note on a chosen lane. Adding does not recount by
 * itself: a test has to show the lanes, call setupLanes or deliver the pending changes through the
 * root before it looks at them.
 */
#include "model/tracks/mlanenode.h"

#include "core/iptr.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/maccessor.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrack.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

/** A take that keeps its lane in the vertical value, as audio events do. */
class LaneNote : public MTestNote
{
	DECLARE_CMCLASS (LaneNote, MTestNote)
public:
	LaneNote (double start = 0, double length = 1, int32 lane = 0) : MTestNote (start, length, kOrderByPriority)
	{
		// Set in the body because an inherited member cannot stand in the initializer list.
		vertical = lane;
	}
	LaneNote (const LaneNote& other) = default;
	int32 getLaneIndex () const override { return vertical; }
	void setLaneIndex (int32 value) override { vertical = value; }
};

/** A track record that counts its playback refreshes. */
class CountingRecord : public MTrack
{
public:
	// Lets a test see how often the owner was told about its lanes: lanesChanged ends in a refresh
	// of the record.
	void refreshPlayback (double, double) override { refreshes++; }
	int32 refreshes = 0;
};

// Members are destroyed in reverse order, so the root, declared first, outlives the track, and the
// destructor detaches the track before that. The notes are borrowed pointers: the event list owns
// them.
struct LaneFixture
{
	MTestRoot root;
	IPtr<MListNode> events = IPtr<MListNode>::adopt (new MListNode (u"Audio 1"));
	IPtr<CountingRecord> record = IPtr<CountingRecord>::adopt (new CountingRecord);
	IPtr<MTrackEvent> track = IPtr<MTrackEvent>::adopt (new MTrackEvent (events.get (), record.get ()));
	std::vector<MEvent*> notes;

	LaneFixture () { track->attachToRoot (&root); }
	~LaneFixture () { track->attachToRoot (nullptr); }

	MEvent* add (double start, double length, int32 lane)
	{
		auto* note = new LaneNote (start, length, lane);
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (events->newAccessor (MAccessor::kWrite));
		accessor->insert (note);
		// Kept in the order of adding, so notes[1] is the second note whatever its start or lane.
		notes.push_back (note);
		return note;
	}
	MLaneNode* lanes () { return track->ensureLaneNode (); }
	std::vector<int32> lanesOf () const
	{
		std::vector<int32> out;
		for (MEvent* note : notes)
			out.push_back (note->getLaneIndex ());
		return out;
	}
};

String nameOf (MEvent* lane)
{
	return String (lane->getNodeName ());
}

} // namespace

DEFINE_FCLASS (LaneNote, &MTestNote::metaClass, 0);

TEST (MLaneNode, CountsFollowTheHighestLaneInUseWithOneEmptyLaneAbove)
{
	LaneFixture f;
	// No event leaves the highest index at -1, which counts as 0; the empty lane on top makes the
	// one lane expected below.
	EXPECT_EQ (countLanesOfTrack (f.track.get ()), 0);
	f.lanes ()->setLanesShown (true);
	ASSERT_EQ (f.lanes ()->countChildren (), 1) << "a track without events gets one lane";

	f.add (0, 4, 0);
	// Lane 1 stays unused but still counts: the highest index 2 gives 3, and the extra lane makes
	// 4.
	f.add (1, 2, 2);
	EXPECT_EQ (countLanesOfTrack (f.track.get ()), 3);
	f.lanes ()->setupLanes ();
	ASSERT_EQ (f.lanes ()->countChildren (), 4);
	for (int32 i = 0; i < 4; i++)
	{
		MEvent* lane = f.lanes ()->childAt (i);
		EXPECT_EQ (lane->getLaneIndex (), i);
		const char16* names[] = {u"Lane 1", u"Lane 2", u"Lane 3", u"Lane 4"};
		EXPECT_EQ (nameOf (lane), String (names[i]));
		EXPECT_TRUE (lane->isVolatile ());
		EXPECT_FALSE (lane->canMove ());
		EXPECT_EQ (MLaneTrackEvent::getFirstTrack (FCast<MTrackEvent> (lane)), f.track.get ());
	}
	// Lanes hold the event node without being counted as its users: the
	// track's content is not shown as shared.
	EXPECT_EQ (f.events->getUsers ().size (), 1);

	// A lane's accessor yields its own lane's events only; it counts none.
	auto* lane2 = FCast<MLaneTrackEvent> (f.lanes ()->childAt (2));
	// This accessor runs over the track's whole list; the lane's filter has to hold back the note
	// on lane 0.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (lane2->newEventAccessor (MAccessor::kRead));
	std::vector<MEvent*> seen;
	for (accessor->first (); !accessor->isDone ();)
		if (MEvent* event = accessor->next ())
			seen.push_back (event);
	EXPECT_EQ (seen, (std::vector<MEvent*> {f.notes[1]}));
	EXPECT_EQ (lane2->countEvents (), 0);
}

TEST (MLaneNode, ALaneIndexFarAboveTheOthersMakesNoMoreThanTheMostLanes)
{
	LaneFixture f;
	// Takes both guards at once: the count stays at the largest int32 instead of overflowing, and
	// setLaneCount then limits it to 1023 + 1.
	f.add (0, 1, std::numeric_limits<int32>::max ());
	f.lanes ()->setLanesShown (true);
	EXPECT_EQ (f.lanes ()->countChildren (), MLaneNode::kMaxLanes);
}

TEST (MLaneNode, ReducingRemovesFromTheEndAndAnActiveLaneGoneTellsTheTrackOnce)
{
	LaneFixture f;
	MEvent* high = f.add (0, 1, 3);
	f.lanes ()->setLanesShown (true);
	ASSERT_EQ (f.lanes ()->countChildren (), 5);
	MEvent* first = f.lanes ()->childAt (0);
	// Index 3 makes five lanes, so this is the empty one on top, the first to go when the count
	// falls.
	f.lanes ()->setActiveLane (f.lanes ()->childAt (4));
	EXPECT_EQ (f.lanes ()->getActiveLaneIndex (), 4);
	MLaneTrackFilter filter;
	ASSERT_TRUE (f.lanes ()->getActiveLaneFilter (filter));
	EXPECT_EQ (filter.getLane (), 4);
	EXPECT_EQ (filter.getNode (), f.events.get ());

	// Taken after setActiveLane, which has told the track once already; only the removal counts
	// from here.
	const int32 before = f.record->refreshes;
	// Writes the value directly, with no command and no change mark, hence the setupLanes call.
	// The highest index is now 0, so two lanes stay, and lanes 4, 3 and 2 go with a single
	// refresh.
	high->setLaneIndex (0);
	f.lanes ()->setupLanes ();
	EXPECT_EQ (f.lanes ()->countChildren (), 2);
	EXPECT_EQ (f.lanes ()->childAt (0), first) << "lanes go from the end only";
	EXPECT_FALSE (f.lanes ()->hasActiveLane ());
	EXPECT_EQ (f.record->refreshes, before + 1);
	EXPECT_FALSE (f.lanes ()->getActiveLaneFilter (filter));
}

TEST (MLaneNode, ShowingTwiceChangesNothingAndHidingClearsTheActiveLane)
{
	LaneFixture f;
	f.add (0, 1, 1);
	MLaneNode* lanes = f.lanes ();
	lanes->setLanesShown (true);
	lanes->setActiveLane (lanes->childAt (1));
	const uint32 changes = lanes->getChanges ();
	lanes->setLanesShown (true);
	EXPECT_EQ (lanes->getChanges (), changes);
	lanes->setLanesShown (false);
	EXPECT_FALSE (lanes->areLanesShown ());
	EXPECT_FALSE (lanes->hasActiveLane ());
}

TEST (MLaneNode, LaneFiltersPassTheirLaneAndOtherTracksEvents)
{
	LaneFixture f;
	MEvent* lane0 = f.add (0, 1, 0);
	MEvent* lane1 = f.add (0, 1, 1);
	// Lies on the stack and is in no list, so its parent node differs from the track's, which is
	// what the second filter looks at.
	LaneNote elsewhere (0, 1, 5);
	MVerticalFilter vertical (1);
	EXPECT_FALSE (vertical.accept (lane0));
	EXPECT_TRUE (vertical.accept (lane1));
	MLaneTrackFilter active (1, f.events.get ());
	EXPECT_FALSE (active.accept (lane0));
	EXPECT_TRUE (active.accept (lane1));
	EXPECT_TRUE (active.accept (&elsewhere)) << "another track's events always pass";
	// Without a node every event is judged by its lane, and 5 is not 1.
	MLaneTrackFilter loose (1, nullptr);
	EXPECT_FALSE (loose.accept (&elsewhere));
}

TEST (MLaneNode, CopiesOfLanesAndTheirOrderOfDestruction)
{
	LaneFixture f;
	f.add (0, 1, 0);
	f.lanes ()->setLanesShown (true);
	auto* lane = FCast<MLaneTrackEvent> (f.lanes ()->childAt (0));
	ASSERT_TRUE (lane);
	EXPECT_EQ (lane->createCopy (MEvent::kFullCopy), nullptr);
	IPtr<MEvent> settings = IPtr<MEvent>::adopt (lane->createCopy (MEvent::kCopyWithoutContent));
	EXPECT_TRUE (settings == nullptr || !settings->isVolatile ()) << "mode 1 copies the parent track";

	// Goes through the copy constructor, which has to take the copy off the node's users again;
	// the count below would otherwise be 2.
	IPtr<MLaneTrackEvent> copy = IPtr<MLaneTrackEvent>::adopt (lane->clone ());
	EXPECT_EQ (copy->getLaneIndex (), 0);
	EXPECT_EQ (nameOf (copy.get ()), nameOf (lane));
	EXPECT_EQ (f.events->getUsers ().size (), 1);
	// The original goes first (the lanes follow the events), the copy after.
	f.track->setLaneNode (nullptr);
	copy = nullptr;
	EXPECT_EQ (f.events->getUsers ().size (), 1);
}

TEST (MLaneNode, TheStateIsKeptWithTheTrackAndReadBackSafely)
{
	LaneFixture f;
	f.add (0, 1, 2);
	f.lanes ()->setLanesShown (true);
	f.lanes ()->setActiveLane (f.lanes ()->childAt (2));

	FMemoryStream stream;
	{
		// The block closes the writer before the stream is rewound and read.
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (f.track.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<MTrackEvent> back = IPtr<MTrackEvent>::adopt (FCast<MTrackEvent> (reader.readObject (MTrackEvent::kFClassName)));
	ASSERT_TRUE (back);
	ASSERT_TRUE (back->getLaneNode ());
	EXPECT_TRUE (back->getLaneNode ()->areLanesShown ());
	// The events are not taken from the stream here: the track read back gets the first one's
	// list, whose highest index 2 again makes four lanes.
	back->setChildNode (f.events.get ());
	back->attachToRoot (&f.root);
	// Called directly, so the test need not wait for the message that setRoot posts. The stored
	// lane 2 is below 4 and becomes active.
	back->getLaneNode ()->setupLanes ();
	EXPECT_EQ (back->getLaneNode ()->getActiveLaneIndex (), 2);
	back->attachToRoot (nullptr);

	// Damaged states show no lanes; an active lane beyond the lanes is dropped.
	struct Case
	{
		int64 state;
		bool node;
		int32 active;
	};
	// Only the third state has a node: bit 0 is set, but the 99 above it is far past the four
	// lanes, so no lane becomes active. The others give no node at all.
	for (const Case& c : {Case {-7, false, -1}, Case {int64 (1) << 40, false, -1}, Case {1 | (99 << 1), true, -1}, Case {0, false, -1}})
	{
		IPtr<MTrackEvent> loaded = IPtr<MTrackEvent>::adopt (new MTrackEvent (nullptr, nullptr));
		FAttributes attributes;
		IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack);
		attributes.setObject ("Track Device", record.get (), false);
		// Written as a raw value, past setLanesShown, so that states the lane node would not
		// produce itself can be stored.
		loaded->setInt (MTrackEvent::kLaneStateKey, c.state);
		loaded->storeAttributes (attributes);
		IPtr<MTrackEvent> read = IPtr<MTrackEvent>::adopt (new MTrackEvent (nullptr, nullptr));
		read->loadAttributes (attributes);
		EXPECT_EQ (read->getLaneNode () != nullptr, c.node) << c.state;
		if (read->getLaneNode ())
		{
			read->setChildNode (f.events.get ());
			read->attachToRoot (&f.root);
			read->getLaneNode ()->setupLanes ();
			EXPECT_EQ (read->getLaneNode ()->getActiveLaneIndex (), c.active);
			read->attachToRoot (nullptr);
		}
	}
}

TEST (MLaneNode, EventChangesDeliveredToTheTrackRecountTheLanes)
{
	LaneFixture f;
	f.add (0, 1, 0);
	f.lanes ()->setLanesShown (true);
	ASSERT_EQ (f.lanes ()->countChildren (), 1 + 1);
	UpdateHandler handler;
	// Uses up the changes from the setup, so that the next delivery carries only the new note. Its
	// index 3 then makes 4 + 1 lanes.
	f.root.deliver (handler);
	f.add (0, 1, 3);
	f.root.deliver (handler);
	EXPECT_EQ (f.lanes ()->countChildren (), 5);

	// While the track records only takes coming or going count.
	f.track->setFlag4 (true);
	// Moves the note from lane 3 to lane 0, which changes a child but adds or removes none, so a
	// recording track keeps its five lanes.
	MVerticalCommand lower (f.notes[1], f.events.get (), 0);
	lower.doIt ();
	f.root.deliver (handler);
	EXPECT_EQ (f.lanes ()->countChildren (), 5);
	f.track->setFlag4 (false);
	// The earlier change has been delivered already; undoing and repeating the command makes a
	// fresh one. Both notes then lie on lane 0, which leaves two lanes.
	lower.undoIt ();
	lower.doIt ();
	f.root.deliver (handler);
	EXPECT_EQ (f.lanes ()->countChildren (), 2);
}

TEST (MLaneNode, RemovingLanesDeletesTheirEventsAndClosesTheGaps)
{
	LaneFixture f;
	for (int32 lane = 0; lane < 5; lane++)
		f.add (lane, 1, lane);
	f.lanes ()->setLanesShown (true);
	CmArray objects (0, 4);
	// Two lanes with one between them, so that the notes above have to move by different
	// distances.
	objects.add (f.lanes ()->childAt (1));
	objects.add (f.lanes ()->childAt (3));
	LaneNote notALane;
	objects.add (&notALane);
	MMacroCommand macro;
	removeLanes (&objects, &macro);
	// Two removals for the notes on lanes 1 and 3 and two moves for those on 2 and 4; the note on
	// lane 0 needs none and the plain note is ignored.
	ASSERT_EQ (macro.countCommands (), 4);
	EXPECT_TRUE (FCast<MRemoveCommand> (macro.getCommand (0)) || FCast<MRemoveCommand> (macro.getCommand (1)));
	EXPECT_EQ (f.lanesOf (), (std::vector<int32> {0, 1, 2, 3, 4})) << "nothing runs before the macro does";
	ASSERT_TRUE (macro.doIt ());
	EXPECT_EQ (f.events->countChildren (), 3);
	EXPECT_EQ (f.notes[0]->getLaneIndex (), 0);
	// One removed lane lay below lane 2 and two below lane 4, hence 2 - 1 = 1 and 4 - 2 = 2.
	EXPECT_EQ (f.notes[2]->getLaneIndex (), 1);
	EXPECT_EQ (f.notes[4]->getLaneIndex (), 2);
	ASSERT_TRUE (macro.undoIt ());
	EXPECT_EQ (f.events->countChildren (), 5);
	EXPECT_EQ (f.notes[4]->getLaneIndex (), 4);
}
