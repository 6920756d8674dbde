/*
 * Does one replace command that exchanges a single event for three, then runs the post-commands on
 * what it left pending. The pending list is shared by the whole process, so tests flush it before
 * they rely on it being empty, and the fixture flushes it at the end. One test adds a time warp to
 * show through which context a snap point is calculated.
 */
#include "audio/commands/ppostcommands.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/iwarpcontext.h"
#include "model/data/mobjectbehind.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PostCommands : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;

	PostCommands ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (2 * 44100, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
	// Without this flush, a test that leaves replacements pending would hand them to the next
	// test's post-commands.
	~PostCommands () override { MReplaceCommand::flushPending (); }

	MAudioEvent* fresh (double start, double offset)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (1000);
		event->setOffset (offset);
		return event;
	}
	// One done replace command bringing in three events for one.
	std::vector<MAudioEvent*> replaceOne (IPtr<MReplaceCommand>& command)
	{
		MAudioEvent* old = project.put (project.trackA, fresh (0, 0));
		std::vector<MAudioEvent*> added {fresh (0, 10), fresh (0.1, 20), fresh (0.2, 30)};
		added[0]->setPriority (5);
		command = adoptPtr (new MReplaceCommand (project.list (project.trackA), old, added[0]));
		// The command holds the event by now, so the creator's reference goes. The raw pointers
		// returned stay usable because the caller keeps the command.
		added[0]->release ();
		for (size_t i = 1; i < added.size (); i++)
		{
			command->addNewEvent (added[i]);
			added[i]->release ();
		}
		EXPECT_TRUE (command->execute ());
		return added;
	}
};

} // namespace

TEST_F (PostCommands, NothingRecentFailsBoth)
{
	MReplaceCommand::flushPending ();
	auto context = project.context (project.trackA);
	auto sync = adoptPtr (new PSetSyncPointPostCommand (context.get (), 0));
	auto order = adoptPtr (new PPrioritizeRecentReplacesCommand);
	EXPECT_FALSE (sync->execute ());
	EXPECT_FALSE (order->execute ());
	IPtr<MReplaceCommand> command;
	replaceOne (command);
	// Replacements are pending at this point, so the missing context alone makes the command fail.
	auto noContext = adoptPtr (new PSetSyncPointPostCommand (nullptr, 0));
	EXPECT_FALSE (noContext->execute ());
}

// Priorities go first, since the snap point command clears the list both work from.
TEST_F (PostCommands, RecentReplacementsGetPrioritiesThenSnapPointsAndSelection)
{
	IPtr<MReplaceCommand> command;
	std::vector<MAudioEvent*> added = replaceOne (command);
	auto order = adoptPtr (new PPrioritizeRecentReplacesCommand);
	ASSERT_TRUE (order->execute ());
	EXPECT_EQ (order->getState (), GActionState::kSilent); // dropped after its do
	EXPECT_EQ (added[0]->getPriority (), 5);
	EXPECT_EQ (added[1]->getPriority (), 6);
	EXPECT_EQ (added[2]->getPriority (), 7);
	EXPECT_EQ (MReplaceCommand::countPending (), 1); // still listed

	auto context = project.context (project.trackA);
	auto sync = adoptPtr (new PSetSyncPointPostCommand (context.get (), 0));
	// With an offset of 0 the snap points fall on the events' starts, which are clip positions 10,
	// 20 and 30.
	ASSERT_TRUE (sync->execute ());
	EXPECT_EQ (sync->getState (), GActionState::kSilent);
	for (MAudioEvent* event : added)
	{
		// At the clip position where the event starts: its offset.
		EXPECT_NEAR (event->getClipSnapPoint (false), event->getOffset (), 1e-6);
		EXPECT_TRUE (event->isSelected ());
	}
	EXPECT_EQ (MReplaceCommand::countPending (), 0); // the bookkeeping is finished
}

namespace {

// A warp that moves every local position by 100 units.
class ShiftingWarp : public FObject, public IWarpContext
{
public:
	// FObject and the interface both declare these three methods; forwarding them to FObject keeps
	// one reference count for the object.
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	double warp (double position) override { return position + 100; }
	double unwarp (double position) override { return position - 100; }
	void setDomain (const TTimeDomain&) override {}
	void getDomain (TTimeDomain&) override {}
};

// Warps the containers of the audio events only.
class AudioEventWarps : public FObject, public IContextWarpProvider
{
public:
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	IWarpContext* createWarp (FUnknown* object) override
	{
		// Null means no warp, so a track's context stays without one and the shift can come only
		// from the context inside the event.
		return FCastUnknown<MAudioEvent> (object) ? new ShiftingWarp : nullptr;
	}
};

} // namespace

TEST_F (PostCommands, SnapPointsPassThroughTheEventsTimeWarp)
{
	IPtr<MReplaceCommand> command;
	std::vector<MAudioEvent*> added = replaceOne (command);
	auto warps = adoptPtr (new AudioEventWarps);
	MContext::setWarpProvider (warps.get ());
	auto context = project.context (project.trackA);
	EXPECT_EQ (context->getTimeWarp (), nullptr); // a track has none here
	auto sync = adoptPtr (new PSetSyncPointPostCommand (context.get (), 0));
	const bool done = sync->execute ();
	// The provider is set for all contexts and belongs to this test. It is taken out before the
	// ASSERT, which could otherwise leave the test with the pointer still set.
	MContext::setWarpProvider (nullptr);
	ASSERT_TRUE (done);
	// The offsets 10, 20 and 30 become 110, 120 and 130.
	for (MAudioEvent* event : added)
		EXPECT_NEAR (event->getClipSnapPoint (false), event->getOffset () + 100, 1e-6);
}
