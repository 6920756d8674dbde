// The parameter queues between a user-interface thread and an audio thread:
// the UI thread hands edits over through a ring, the audio thread moves them
// into the block's change pool, the plug-in's reports come back through a
// second ring. Run under ThreadSanitizer.
#include "plugins/hosting/kpxparamqueues.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (KpxParamQueuesMt, EditsCrossBetweenUiAndAudioThreadsInOrder)
{
	constexpr int32 kEdits = 20000;
	SChangeRing toAudio, toMain;
	toAudio.resize (64);
	toMain.resize (64);
	auto changes = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	changes->resize (16);
	std::atomic<bool> done {false};

	std::thread audio ([&] {
		int32 expected = 0;
		int32 reported = 0;
		while (expected < kEdits || reported < kEdits)
		{
			// One block: move what is due into the pool, process, report back.
			// Five edits at most: five consecutive edits name five parameters,
			// so the pool's queues keep the order they were sent in.
			changes->clear ();
			Kpx::ParamID id = 0;
			double value = 0;
			int32 inBlock = 0;
			while (inBlock < 5 && toAudio.read (1.0, id, value))
			{
				EXPECT_EQ (value, (double)expected);
				expected++;
				int32 index = 0;
				if (Kpx::IParamValueQueue* queue = changes->findOrAdd (id, index))
					queue->addPoint (inBlock++, value, index);
			}
			for (int32 q = 0; q < changes->getParameterCount (); q++)
			{
				Kpx::IParamValueQueue* queue = changes->getParameterData (q);
				for (int32 p = 0; p < queue->getPointCount (); p++)
				{
					int32 offset = 0;
					queue->getPoint (p, offset, value);
					while (!toMain.write (queue->getParameterId (), value, 0.0))
						std::this_thread::yield ();
					reported++;
				}
			}
			if (inBlock == 0)
				std::this_thread::yield ();
		}
		done = true;
	});

	int32 sent = 0, received = 0;
	while (received < kEdits)
	{
		if (sent < kEdits && toAudio.write (sent % 5, (double)sent, 0.0))
			sent++;
		Kpx::ParamID id = 0;
		double value = 0;
		while (toMain.read (1.0, id, value))
		{
			ASSERT_EQ (value, (double)received);
			ASSERT_EQ (id, (Kpx::ParamID)(received % 5));
			received++;
		}
	}
	audio.join ();
	EXPECT_TRUE (done);
	EXPECT_EQ (toAudio.count (), 0);
	EXPECT_EQ (toMain.count (), 0);
}
