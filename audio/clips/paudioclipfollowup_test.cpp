#include "audio/clips/paudioclip.h"

#include "audio/commands/paudiocommand.h"
#include "audio/events/mregionmarker.h"
#include "audio/streams/audiomemorystream.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct FollowUp : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<PAudioClip> clip;

	FollowUp ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (10000, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
	MRegionMarker* region (double start, double length)
	{
		auto* marker = new MRegionMarker;
		marker->setStart (start);
		marker->setLength (length);
		clip->insertChild (marker); // the clip takes the reference over
		return marker;
	}
	// Tells the clip of an action holding a removal of count frames at start.
	IPtr<GAction> removeFrames (int64 start, int64 count, uint16 flags = 0)
	{
		auto action = adoptPtr (new GAction ("Audio", "Remove"));
		auto command = adoptPtr (new PAudioReplaceCommand (clip.get (), start, count, 0, nullptr));
		command->setAudioFlags (flags);
		EXPECT_TRUE (command->execute ()); // done before the action is recorded
		action->addTarget (command.get (), true);
		FMessage message ("TestConstraints");
		message.setObject ("Action", static_cast<FUnknown*> (static_cast<FObject*> (action.get ())));
		EXPECT_EQ (clip->handleMessage (&message), 1);
		return action;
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
