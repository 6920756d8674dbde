// The mixer's preview channel: opened for one owner at a time, playing its
// feed into the main output bus (what the driver's output pin receives),
// silent while paused, handed to a second owner who ends the first (told
// once), and the main output's insert bypass given back exactly as it was
// after an exclusive preview.
#include "engine/mixer/aslotfolder.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/mixer/kpxpreviewaudiochannel.h"
#include "engine/testsupport/audiochannelrig.h"

#include "transport/tgtransport.h"
#include "ui/values/uvalue.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace {

/** An owner of a preview: counts the mixer's "your preview ended". */
struct PreviewOwner : CmObject
{
	int32 ended = 0;
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (message == 1)
			ended++;
	}
};

/** Every frame 0.25 on every channel. */
struct PreviewConstant : IAudioPlaybackStream
{
	bool readBlock (int64 start, int64 end, int32 channels, float* const* buffers) override
	{
		for (int32 c = 0; c < channels; c++)
			for (int64 i = 0; i < end - start; i++)
				buffers[c][i] = 0.25f;
		return true;
	}
};

/** Samples of the driver's first output pin of the last block that are not the value. */
int32 previewWrongSamples (AudioChannelRig& rig, float value)
{
	const float* samples = rig.driver.getOutputBuffer (0);
	int32 wrong = 0;
	for (int32 i = 0; i < 64; i++)
		wrong += samples[i] != value;
	return wrong;
}

} // namespace

TEST (MixerPreview, TheFeedPlaysThroughThePreviewChannelIntoTheMainOutputForOneOwnerAtATime)
{
	AudioChannelRig rig;
	KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
	ASSERT_TRUE (out);
	rig.root->resumeAllPending ();
	PreviewOwner first, second;
	PreviewConstant feed;

	KPXPreviewAudioChannel* channel = rig.mixer->startPreview (&first, false);
	ASSERT_TRUE (channel);
	EXPECT_EQ (channel->getOutputBus (), rig.mixer->getMainOutputBus ());
	EXPECT_EQ (rig.mixer->indexOfChannel (channel), -1) << "the preview channel is in no channel list";
	EXPECT_EQ (rig.mixer->startPreview (&first, false), nullptr) << "one preview at a time";

	channel->setFeed (&feed);
	rig.step (4);
	EXPECT_EQ (previewWrongSamples (rig, 0.25f), 0) << "the feed reaches the main output at unity";
	EXPECT_GT (channel->countFedBlocks (), 0);

	channel->setPaused (true);
	rig.step (2);
	EXPECT_EQ (previewWrongSamples (rig, 0.f), 0) << "paused: silence";
	channel->setPaused (false);
	rig.step (2);
	EXPECT_EQ (previewWrongSamples (rig, 0.25f), 0);

	// A second owner takes the channel: the first is told once, the feed
	// is gone.
	EXPECT_EQ (rig.mixer->startPreview (&second, false), channel);
	EXPECT_EQ (first.ended, 1);
	EXPECT_EQ (channel->getFeed (), nullptr);
	rig.step (2);
	EXPECT_EQ (previewWrongSamples (rig, 0.f), 0);
	rig.mixer->stopPreview (&second);
	EXPECT_EQ (second.ended, 0) << "the owner that stops is not told";
	EXPECT_FALSE (rig.mixer->isPreviewActive ());
	rig.mixer->stopPreview (&second); // nothing active: nothing happens
	EXPECT_EQ (first.ended, 1);
}

TEST (MixerPreview, AnExclusivePreviewGivesTheMainOutputsInsertBypassBackAsItWas)
{
	AudioChannelRig rig;
	KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
	ASSERT_TRUE (out);
	rig.root->resumeAllPending ();
	KPXChannel* output = rig.mixer->findChannelByInputBus (rig.mixer->getMainOutputBus ());
	ASSERT_TRUE (output && output->getInsertFolder ());
	UValue* bypass = output->getInsertFolder ()->getValueByPath ("bypass");
	ASSERT_TRUE (bypass);
	PreviewOwner owner, other;
	for (const int32 before : {0, 1})
	{
		SCOPED_TRACE (before);
		bypass->setValue (before);
		ASSERT_TRUE (rig.mixer->startPreview (&owner, true));
		EXPECT_EQ (bypass->getValue (), 1) << "bypassed while the exclusive preview plays";
		rig.mixer->stopPreview (&owner);
		EXPECT_EQ (bypass->getValue (), before);
		// Ended by another owner's preview: given back all the same.
		ASSERT_TRUE (rig.mixer->startPreview (&owner, true));
		ASSERT_TRUE (rig.mixer->startPreview (&other, false));
		EXPECT_EQ (bypass->getValue (), before);
		rig.mixer->stopPreview (&other);
		EXPECT_EQ (bypass->getValue (), before);
	}
}

// A preview that must not play beside the transport ends at its start (the
// mixer's idle step), its owner told; one that may play beside it goes on.
TEST (MixerPreview, ThePreviewEndsWhenTheTransportStartsUnlessItMayPlayBesideIt)
{
	AudioChannelRig rig;
	ASSERT_TRUE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
	rig.root->resumeAllPending ();
	IPtr<TGTransport> own = IPtr<TGTransport>::adopt (new TGTransport);
	TGTransport* transport = TGTransport::current ();
	ASSERT_TRUE (transport);
	for (const bool stopsOnStart : {false, true})
	{
		SCOPED_TRACE (stopsOnStart);
		PreviewOwner owner;
		ASSERT_TRUE (rig.mixer->startPreview (&owner, false));
		rig.mixer->setPreviewStopsOnTransportStart (stopsOnStart);
		rig.mixer->idle ();
		EXPECT_TRUE (rig.mixer->isPreviewActive ()) << "nothing ends while the transport stands";
		transport->start ();
		rig.mixer->idle ();
		EXPECT_EQ (rig.mixer->isPreviewActive (), !stopsOnStart);
		EXPECT_EQ (owner.ended, stopsOnStart ? 1 : 0);
		rig.mixer->stopPreview (&owner);
		transport->stop ();
	}
}
