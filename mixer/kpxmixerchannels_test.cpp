// Channels lent to tracks: many at once stop the engine once, and each
// comes out as one lent alone would.
#include "mixer/kpxmixerdevice.h"

#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/iptr.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace {

/** Lends count track channels, every other one from settings of a muted
 * track; the channels (each lent reference given back: the mixer keeps
 * its own). */
std::vector<KPXChannel*> lendChannels (KPXMixerDevice& mixer, int32 count, FAttributes& muted)
{
	std::vector<KPXChannel*> lent;
	for (int32 i = 0; i < count; i++)
	{
		FUnknown* channel = mixer.obtainTrackChannel (mixer.getAudioChannelCount (), i % 2 ? &muted : nullptr);
		lent.push_back (channel ? FCast<KPXChannel> (static_cast<FObject*> (channel)) : nullptr);
		if (channel)
			channel->release ();
	}
	return lent;
}

} // namespace

// Hundreds of tracks added at once used to stop and restart the engine for
// each channel, every restart walking all channels: the time grew with the
// square of the count, and each stop waited for the device. In a batch,
// one stop; what each channel brings (its stored mute) is the same, the
// engine runs them all once the outermost batch closes, and a channel lent
// outside a batch still runs at once.
TEST (MixerTrackChannels, ABatchStopsTheEngineOnceAndEachChannelIsAsLentAlone)
{
	IOChannelRig rig {2};
	KPXMixerDevice& mixer = *rig.mixer;
	rig.root->resumeAllPending ();
	auto muted = adoptPtr (new FAttributes);
	{
		KPXChannel* source = mixer.createChannel (0, KPXChannel::kAudioChannel);
		ASSERT_NE (source, nullptr);
		rig.root->resumeAllPending ();
		ASSERT_TRUE (source->onParameterChanged (PDeviceNode::kMuteTag, 1));
		ASSERT_TRUE (source->storeAttributes (*muted));
		mixer.removeChannel (source);
		rig.root->resumeAllPending ();
	}
	ASSERT_EQ (mixer.getAudioChannelCount (), 0);

	const int64 before = rig.root->countGraphEdits ();
	mixer.beginChannelBatch ();
	mixer.beginChannelBatch (); // nested, as a caller inside another's batch
	const std::vector<KPXChannel*> batched = lendChannels (mixer, 8, *muted);
	mixer.endChannelBatch ();
	EXPECT_TRUE (rig.root->isStoppedForEdit ()) << "the outer batch still open";
	mixer.endChannelBatch ();
	EXPECT_EQ (rig.root->countGraphEdits () - before, 1) << "one stop for the batch";
	EXPECT_FALSE (rig.root->isStoppedForEdit ());
	EXPECT_EQ (rig.root->getEditDepth (), 0);
	EXPECT_EQ (rig.root->getPendingEnds (), 0);
	mixer.endChannelBatch (); // one close too many changes nothing
	EXPECT_EQ (rig.root->getEditDepth (), 0);

	const int64 alone = rig.root->countGraphEdits ();
	const std::vector<KPXChannel*> single = lendChannels (mixer, 2, *muted);
	EXPECT_EQ (rig.root->countGraphEdits () - alone, 2) << "outside a batch, each its own";
	EXPECT_FALSE (rig.root->isStoppedForEdit ()) << "a channel lent alone runs at once";

	// A scope's batch (a project's activation) on the process-wide mixer.
	ASSERT_EQ (KPXMixerDevice::getInstance (), &mixer);
	const int64 scoped = rig.root->countGraphEdits ();
	std::vector<KPXChannel*> opened;
	{
		KPXChannelBatch batch;
		opened = lendChannels (mixer, 3, *muted);
		EXPECT_TRUE (rig.root->isStoppedForEdit ()) << "the scope still open";
	}
	EXPECT_EQ (rig.root->countGraphEdits () - scoped, 1);
	EXPECT_FALSE (rig.root->isStoppedForEdit ());
	// At the first lend (Edit / Undo's): a step that lends nothing stops
	// nothing (every undo faded the playback out and stood the engine
	// still); one that lends is one stop.
	const int64 lazy = rig.root->countGraphEdits ();
	{
		KPXChannelBatch batch (true);
		EXPECT_FALSE (rig.root->isStoppedForEdit ()) << "nothing lent yet";
	}
	EXPECT_EQ (rig.root->countGraphEdits (), lazy) << "no channel, no stop";
	{
		KPXChannelBatch batch (true);
		const std::vector<KPXChannel*> more = lendChannels (mixer, 2, *muted);
		opened.insert (opened.end (), more.begin (), more.end ());
		EXPECT_TRUE (rig.root->isStoppedForEdit ()) << "the scope still open";
	}
	EXPECT_EQ (rig.root->countGraphEdits () - lazy, 1) << "one stop for the channels lent";
	EXPECT_FALSE (rig.root->isStoppedForEdit ());

	ASSERT_EQ (mixer.getAudioChannelCount (), 15);
	std::vector<KPXChannel*> all (batched);
	all.insert (all.end (), single.begin (), single.end ());
	all.insert (all.end (), opened.begin (), opened.end ());
	for (size_t i = 0; i < all.size (); i++)
	{
		SCOPED_TRACE (i);
		ASSERT_NE (all[i], nullptr);
		EXPECT_EQ (mixer.getAudioChannel (int32 (i)), all[i]) << "in the order lent";
		const size_t lentAs = i < 8 ? i : i < 10 ? i - 8 : i < 13 ? i - 10 : i - 13; // its place in its call
		EXPECT_EQ (all[i]->getProcessChannel ()->isMuted (), lentAs % 2 == 1) << "its stored mute";
		EXPECT_FALSE (all[i]->isTouched ()) << "lending is no change to save";
	}
	rig.root->beginGraphEdit ();
	for (KPXChannel* channel : all)
		mixer.removeChannel (channel);
	rig.root->markGraphChanged ();
	rig.root->resumeAllPending ();
}
