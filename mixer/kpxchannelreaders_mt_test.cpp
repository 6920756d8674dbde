// Inputs destroyed ahead of the tracks that monitor them while the test
// driver's device thread runs the root: the tracks let go of each input in
// the edit that frees its recorder, so the audio thread never reads a freed
// buffer, whatever order the main thread takes.
#include "mixer/kpxaudiochannel.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxoprecorder.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxiochannel.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/fthread.h"

#include <gtest/gtest.h>

using namespace EngineTest;

TEST (ChannelReadersThreads, InputsDestroyedAheadOfTheirTracksWhileTheDeviceRuns)
{
	IOChannelRig rig (1);
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	const auto waitBlocks = [&rig] (int64 blocks) {
		const int64 until = rig.driver.countBlocks () + blocks;
		while (rig.driver.countBlocks () < until)
			FThread::sleep (1);
	};
	auto* track = FCast<KPXAudioChannel> (rig.mixer->createChannel (0, KPXChannel::kAudioChannel));
	ASSERT_NE (track, nullptr);
	rig.root->resumeAllPending ();
	for (int32 round = 0; round < 12; round++)
	{
		SCOPED_TRACE (round);
		KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, false);
		auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
		ASSERT_NE (input, nullptr);
		in->connectToDevice (rig.device.get ());
		track->getInputBusValue ().setValueAndNotify (input->getRecorder ()->getBusId ());
		track->getValueByPath ("monitor")->setValueAndNotify (1);
		rig.root->resumeAllPending ();
		ASSERT_EQ (track->getRecordInput (), input->getRecorder ());
		waitBlocks (4);
		rig.destroyAheadOfItsReaders (input);
		EXPECT_EQ (track->getRecordInput (), nullptr);
		EXPECT_EQ (track->getInputBusValue ().getValue (), KPXBusValue::kNoBus);
		waitBlocks (4);
	}
	rig.mixer->removeChannel (track);
	rig.root->resumeAllPending ();
	rig.driver.stop ();
}
