#include "audio/clips/paudioclip.h"

#include "audio/commands/paudiocommand.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommand.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A clip over frames of a 44.1 kHz memory stream.
IPtr<PAudioClip> followUpClip (int32 count)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (size_t (count), 1);
	memory->write ((int32)frames.size (), frames.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

// Tells the clip of an action holding a removal of count frames at start,
// done before the action is recorded.
IPtr<GAction> tellRemoval (PAudioClip& clip, int64 start, int64 count, uint16 flags, bool stretched)
{
	auto action = adoptPtr (new GAction ("Audio", "Remove"));
	if (stretched)
		action->setIntAttribute ("Time Stretched", 1);
	auto command = adoptPtr (new PAudioReplaceCommand (&clip, start, count, 0, nullptr));
	command->setAudioFlags (flags);
	EXPECT_TRUE (command->execute ());
	action->addTarget (command.get (), true);
	FMessage message ("TestConstraints");
	message.setObject ("Action", static_cast<FUnknown*> (static_cast<FObject*> (action.get ())));
	EXPECT_EQ (clip.handleMessage (&message), 1);
	return action;
}

struct FollowUp : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<PAudioClip> clip = followUpClip (10000);

	MRegionMarker* region (double start, double length)
	{
		auto* marker = new MRegionMarker;
		marker->setStart (start);
		marker->setLength (length);
		clip->insertChild (marker); // the clip takes the reference over
		return marker;
	}
	IPtr<GAction> removeFrames (int64 start, int64 count, uint16 flags = 0)
	{
		return tellRemoval (*clip, start, count, flags, false);
	}
};

} // namespace

TEST_F (FollowUp, ChildrenAndTheSyncPointFollowRemovedFrames)
{
	MRegionMarker* before = region (0, 500);   // ends before the edit: stays
	MRegionMarker* into = region (900, 150);   // ends inside the removed frames: goes
	MRegionMarker* across = region (950, 500); // reaches past them: shortened
	MRegionMarker* inside = region (1050, 10); // starts inside them: goes
	MRegionMarker* after = region (3000, 100); // behind them: moves back
	clip->setSyncPoint (5000);
	IPtr<GAction> action = removeFrames (1000, 200);
	// The removal itself is the command's; the follow-up joined the action.
	ASSERT_EQ (action->countTargets (), 2);
	EXPECT_EQ (before->getLength (), 500);
	EXPECT_EQ (across->getLength (), 300);
	EXPECT_EQ (after->getStart (), 2800);
	EXPECT_EQ (clip->getSyncPoint (), 4800);
	std::vector<MEvent*> children;
	for (int32 i = 0; i < clip->countChildren (); i++)
		children.push_back (clip->childAt (i));
	EXPECT_EQ (std::count (children.begin (), children.end (), into), 0);
	EXPECT_EQ (std::count (children.begin (), children.end (), inside), 0);

	// Undoing the follow-up puts everything back.
	MCommand* followUp = MCommand::fromTarget<MCommand> (action->getTarget (1));
	ASSERT_TRUE (followUp && followUp->unexecute ());
	EXPECT_EQ (across->getLength (), 500);
	EXPECT_EQ (after->getStart (), 3000);
	EXPECT_EQ (clip->getSyncPoint (), 5000);
}

TEST_F (FollowUp, AnEditOutOfTheCountMovesOnlyASyncPointItRemoved)
{
	MRegionMarker* after = region (3000, 100);
	clip->setSyncPoint (1100);
	IPtr<GAction> action = removeFrames (1000, 200, PAudioCommand::kNoRenumber);
	EXPECT_EQ (after->getStart (), 3000);
	EXPECT_EQ (clip->getSyncPoint (), 1000); // it lay in the removed frames
	EXPECT_EQ (action->countTargets (), 2);

	// An action without audio commands is marked, so others skip the search.
	auto empty = adoptPtr (new GAction ("Audio", "Nothing"));
	FMessage message ("TestConstraints");
	message.setObject ("Action", static_cast<FUnknown*> (static_cast<FObject*> (empty.get ())));
	EXPECT_EQ (clip->handleMessage (&message), 1);
	EXPECT_EQ (empty->getIntAttribute ("HasAudioCommands"), -1);
	FMessage bare ("TestConstraints");
	EXPECT_EQ (clip->handleMessage (&bare), 0);
}

TEST_F (FollowUp, AfterARecordingTheFileIsCheckedAnew)
{
	auto bare = adoptPtr (new PAudioClip);
	for (PAudioClip* target : {clip.get (), bare.get ()})
	{
		target->checkOnline ();
		ASSERT_NE (target->getDescriptorFlags () & PMediaDescriptor::kChecked, 0u);
		FMessage message ("PostRecord");
		EXPECT_EQ (target->handleMessage (&message), 1);
		EXPECT_EQ (target->getDescriptorFlags () & PMediaDescriptor::kChecked, 0u);
	}
}

namespace {

struct FollowUpEvents : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip = followUpClip (10000);

	FollowUpEvents () { clip->setRoot (project.root.get ()); }
	MAudioEvent* put (double start, double offset, double length)
	{
		auto* event = project.put (project.trackA, new MAudioEvent (clip.get ()));
		event->setStart (start);
		event->setOffset (offset);
		event->setLength (length);
		return event;
	}
	IPtr<GAction> removeFrames (int64 start, int64 count, bool stretched = false)
	{
		return tellRemoval (*clip, start, count, 0, stretched);
	}
};

} // namespace

TEST_F (FollowUpEvents, EventsThatPlayTheClipFollowRemovedFrames)
{
	MAudioEvent* whole = put (0, 0, 10000);     // the edit inside: shorter by the removed frames
	MAudioEvent* behind = put (10, 2000, 1000); // behind the edit: its offset follows
	MAudioEvent* tail = put (20, 9500, 500);    // the clip's last frames: offset follows
	MAudioEvent* over = put (30, 900, 200);     // the edit reaches over its end, audio is left: stays
	MAudioEvent* before = put (40, 0, 500);     // before the edit: stays
	IPtr<GAction> action = removeFrames (1000, 200);
	ASSERT_EQ (action->countTargets (), 2);
	EXPECT_NEAR (whole->getLength (), 9800, 1e-6);
	EXPECT_NEAR (behind->getOffset (), 1800, 1e-6);
	EXPECT_NEAR (tail->getOffset (), 9300, 1e-6);
	EXPECT_EQ (over->getLength (), 200);
	EXPECT_EQ (over->getOffset (), 900);
	EXPECT_EQ (before->getLength (), 500);

	// One undo of the follow-up puts every event back.
	MCommand* followUp = MCommand::fromTarget<MCommand> (action->getTarget (1));
	ASSERT_TRUE (followUp && followUp->unexecute ());
	EXPECT_EQ (whole->getLength (), 10000);
	EXPECT_EQ (behind->getOffset (), 2000);
	EXPECT_EQ (tail->getOffset (), 9500);
}

TEST_F (FollowUpEvents, ATimeStretchLeavesTheEventsAlone)
{
	MAudioEvent* whole = put (0, 0, 10000);
	MAudioEvent* behind = put (10, 2000, 1000);
	IPtr<GAction> action = removeFrames (1000, 200, true);
	EXPECT_EQ (whole->getLength (), 10000);
	EXPECT_EQ (behind->getOffset (), 2000);
	EXPECT_EQ (action->countTargets (), 1);
}

TEST_F (FollowUpEvents, AnEventLeftWithoutAudioGoes)
{
	// The event plays frames 1000..1100 only; the removal takes 900..1300,
	// reaching over both edges, and the clip's audio then ends before the
	// event's start.
	clip = followUpClip (1300);
	clip->setRoot (project.root.get ());
	MAudioEvent* lost = put (5, 1000, 100);
	removeFrames (900, 400);
	MListNode* list = project.list (project.trackA);
	bool present = false;
	for (int32 i = 0; i < list->countChildren (); i++)
		present = present || list->childAt (i) == lost;
	EXPECT_FALSE (present);
}
