// A player's audio thread reads the scrub clock block by block while the
// jog's wake-ups and the mouse change it on other threads.
#include "timing/tscrubclockprovider.h"

#include "core/fthread.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Stands in for the audio thread: advances in blocks of 256 samples until told to stop. It keeps a
// plain reference, so the provider must outlive the thread.
class scrubPlayer : public FThread
{
public:
	explicit scrubPlayer (TScrubClockProvider& provider) : FThread ("Player"), provider (provider) {}
	int32 run () override
	{
		while (!stopping.load ())
		{
			provider.advance (256);
			blocks.fetch_add (1);
		}
		return 0;
	}
	std::atomic<bool> stopping {false};
	std::atomic<int32> blocks {0};

private:
	TScrubClockProvider& provider;
};

} // namespace

TEST (TScrubClockProviderThreads, BlocksReadWhileTheJogWrites)
{
	transporttest::Rig rig;
	rig.transport->setSampleRate (48000);
	auto provider = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	provider->modeChanged (true);
	scrubPlayer player (*provider);
	ASSERT_TRUE (player.start ());
	for (int32 i = 0; i < 2000; i++)
	{
		// One millisecond of host time per round; the turn changes sign every 20 rounds.
		rig.host.advance (1000000);
		provider->applyLaw (0, (i % 40) < 20 ? 0.01 : -0.01, rig.now (), 25., 0.4, 3500.);
		// Rounds 499 and 1499 stop with false, 999 and 1999 with true, so both ways meet a running
		// reader.
		if (i % 500 == 499)
			provider->stopScrub (i % 1000 == 999);
	}
	// The writer may finish before the player got going; waiting for 100 blocks ensures the reader
	// ran.
	while (player.blocks.load () < 100)
		FThread::sleep (1);
	player.stopping.store (true);
	// Joined before the position is read and before the locals go, as the thread still uses the
	// provider.
	player.join ();
	EXPECT_GE (provider->getPositionSamples (), 0.);
}
