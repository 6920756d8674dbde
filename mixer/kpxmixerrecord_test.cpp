#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "ports/pautomation.h"
#include "values/uintvalue.h"
#include "values/uvalue.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <vector>

using EngineTest::AudioChannelRig;

// The armed-track summary: only channels that read a recording input
// count; all armed means every one of them; arming all and toggling reach
// every channel.
TEST (MixerRecordSummary, CountsArmedRecordableChannelsAndArmsThemAll)
{
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	{
		AudioChannelRig rig;
		rig.recorder.settings.folder = folder.path ().string ();
		UValue* all = rig.mixer->getValueByPath ("allRecordEnable");
		UValue* count = rig.mixer->getValueByPath ("recordEnableCount");
		ASSERT_TRUE (all && count);
		EXPECT_FALSE (all->isEnabled ()) << "no channel with an input";

		KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In 1", ASpeakerArrangement::kMonoType, true);
		KpxOpTiroxBus* in2 = rig.mixer->createInputBusOfType (u"In 2", ASpeakerArrangement::kMonoType, true);
		auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
		auto* input2 = FCast<KPXInputChannel> (rig.inputOf (in2));
		ASSERT_TRUE (input && input2);
		auto* second = FCast<KPXAudioChannel> (rig.mixer->createChannel (1, KPXChannel::kAudioChannel));
		auto* unrouted = FCast<KPXAudioChannel> (rig.mixer->createChannel (2, KPXChannel::kAudioChannel));
		ASSERT_TRUE (second && unrouted);
		rig.channel->replaceInputBus (input->getRecorder ());
		second->replaceInputBus (input2->getRecorder ());
		rig.root->resumeAllPending ();

		rig.mixer->updateRecordSummary ();
		EXPECT_TRUE (all->isEnabled ());
		EXPECT_EQ (all->getValue (), 0);
		EXPECT_EQ (count->getValue (), 0);
		rig.channel->getValueByPath ("recordEnable")->setValueAndNotify (1);
		rig.mixer->updateRecordSummary ();
		EXPECT_EQ (count->getValue (), 1);
		EXPECT_EQ (all->getValue (), 0) << "one of two armed";

		rig.mixer->setAllRecordEnable (true);
		EXPECT_EQ (second->getValueByPath ("recordEnable")->getValue (), 1);
		EXPECT_EQ (count->getValue (), 2);
		EXPECT_EQ (all->getValue (), 1) << "the channel without an input does not count";
		rig.mixer->toggleAllRecordEnable ();
		EXPECT_EQ (count->getValue (), 0);
		EXPECT_EQ (all->getValue (), 0);
		EXPECT_EQ (rig.channel->getValueByPath ("recordEnable")->getValue (), 0);

		rig.mixer->removeChannel (second);
		rig.mixer->removeChannel (unrouted);
		rig.root->resumeAllPending ();
	}
	if (waveRegistered)
		unregisterWaveFileHandler ();
}


// Every track armed at once while the transport records (a punch-in with
// nothing armed) starts its take on the same frame, the transport's when
// the arming began, however far the device ran on while the tracks were
// armed one after another. Before, each take began at its own arming, a
// block apart here.
TEST (MixerRecordSummary, TracksArmedAtOnceWhileRecordingStartOnOneFrame)
{
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	{
		AudioChannelRig rig;
		rig.recorder.settings.folder = folder.path ().string ();
		std::vector<KPXAudioChannel*> channels {rig.channel};
		for (int32 i = 1; i < 3; i++)
			channels.push_back (FCast<KPXAudioChannel> (rig.mixer->createChannel (i, KPXChannel::kAudioChannel)));
		for (size_t i = 0; i < channels.size (); i++)
		{
			ASSERT_TRUE (channels[i]);
			const std::u16string name = u"In " + std::u16string (1, char16 (u'1' + i));
			KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (name.c_str (), ASpeakerArrangement::kMonoType, true);
			auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
			ASSERT_TRUE (input);
			channels[i]->replaceInputBus (input->getRecorder ());
		}
		rig.root->resumeAllPending ();
		rig.step (8);
		{
			// The device a block on at each look (a loaded machine).
			recordtest::PositionTransport transport;
			transport.position = 1.;
			transport.step = 64. / 48000.;
			const double armedAt = transport.position;
			rig.mixer->setAllRecordEnable (true);
			rig.recorder.idle ();
			for (KPXAudioChannel* channel : channels)
			{
				EXPECT_TRUE (channel->getRecord ().isRecording ());
				EXPECT_EQ (channel->getRecord ().getRecordStart (), armedAt) << "one frame for every take";
			}
			rig.mixer->setAllRecordEnable (false);
			rig.recorder.idle ();
			for (KPXAudioChannel* channel : channels)
				EXPECT_FALSE (channel->getRecord ().isRecording ());
			// A hold of the automation's edit time kept by another edit (a
			// link group's shared write, no edit time given) leaves one
			// track's arming at the transport's position: taken as the
			// held time, the take began at the project's start.
			holdEditTime (true, -1.);
			const double linkedAt = transport.position;
			if (UValue* enable = rig.channel->getValueByPath ("recordEnable"))
				enable->setValueAndNotify (1);
			holdEditTime (false);
			rig.recorder.idle ();
			EXPECT_TRUE (rig.channel->getRecord ().isRecording ());
			EXPECT_EQ (rig.channel->getRecord ().getRecordStart (), linkedAt) << "the transport's time, not the held one";
			rig.mixer->setAllRecordEnable (false);
			rig.recorder.idle ();
		}
		for (size_t i = 1; i < channels.size (); i++)
			rig.mixer->removeChannel (channels[i]);
		rig.root->resumeAllPending ();
	}
	if (waveRegistered)
		unregisterWaveFileHandler ();
}
