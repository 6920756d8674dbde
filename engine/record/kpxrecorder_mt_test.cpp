// Takes while everything runs at once: the paced driver calls the engine in
// real time, the preload thread writes every take, and the main thread
// punches in, rebuilds the graph, restarts the driver and punches out. Every
// take must hold, from its first frame to its stop, each input's samples in
// place, with silence only where the engine had none (the rebuild).
#include "engine/record/kpxrecorder.h"

#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecordtestsupport.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST (RecordTakesRunning, PunchRebuildDriverRestartAndPunchOut)
{
	for (int32 block : {64, 256})
	{
		SCOPED_TRACE (testing::Message () << block << " frames");
		RecordRig rig ({.inputs = 8, .block = block});
		TestDeviceDriver& driver = rig.rig.driver;
		ASSERT_TRUE (rig.recorder.startEngine ());
		driver.start (TestDeviceDriver::kPaced);
		auto waitFrames = [&] (int64 frames) {
			const int64 until = driver.getDevicePosition () + frames;
			while (driver.getDevicePosition () < until)
				FThread::sleep (2);
		};
		waitFrames (12000);
		rig.recorder.startRecording (rig.now () - 0.05);
		rig.recorder.idle ();
		waitFrames (9600);
		rig.rig.root->beginGraphEdit ();
		FThread::sleep (5);
		rig.rig.root->markGraphChanged ();
		rig.rig.root->resumeAllPending ();
		waitFrames (9600);
		driver.stop ();
		driver.start (TestDeviceDriver::kPaced);
		waitFrames (9600);
		const double out = rig.now ();
		rig.recorder.stopRecording (out);
		waitFrames (4800);
		rig.recorder.idle ();
		driver.stop ();
		rig.recorder.stopEngine ();

		EXPECT_FALSE (rig.recorder.isAborting ()) << (rig.messages.empty () ? "" : rig.messages[0]);
		for (int32 i = 0; i < 8; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.wrong, 0);
			EXPECT_EQ (check.silent, channel.getGapFrames ());
			EXPECT_EQ (check.exact + check.silent, check.frames);
			EXPECT_GT (check.frames, 30000);
		}
	}
}
