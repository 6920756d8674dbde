// The metronome's wake-ups on a timer thread while the main thread sends it
// the transport device's messages and changes its settings.
#include "editors/metronome/tmetronome.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "transport/time/ttime.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class MetronomeThreadSwitches : public IMetronomeSwitches
{
public:
	bool isMetronomeOn () override { return true; }
	bool isPrecountOn () override { return true; }
};

/** Wakes the metronome as the transport's tick does: under the task lock. */
class MetronomeTicker : public FThread
{
public:
	MetronomeTicker (TGTransport& transport, TMetronome& metronome)
	    : FThread ("Ticker"), transport (transport), metronome (metronome)
	{
	}
	int32 run () override
	{
		// Metronome time is made up: it starts at 1.0 and gains 0.01 per pass, however fast the
		// thread really runs.
		for (double now = 1.0; !stopping.load (); now += 0.01)
		{
			// One lock spans both calls, so the main thread cannot get in between a wake-up and
			// the jump after it by way of the task lock.
			transport.lockTasks ();
			metronome.wake (now);
			// The first pass gives 100 % 50 == 0 and so locates to 0 s; later jumps follow about
			// every 50 passes.
			if (((int32)(now * 100.)) % 50 == 0)
				metronome.locate (TTime (secondsDomain, now - 1.0));
			transport.unlockTasks ();
			wakes.fetch_add (1);
		}
		return 0;
	}
	std::atomic<bool> stopping {false};
	std::atomic<int32> wakes {0};

private:
	TGTransport& transport;
	TMetronome& metronome;
};

} // namespace

TEST (TMetronomeThreads, WakeUpsBesideMessagesAndSettingChanges)
{
	transporttest::Rig rig;
	MetronomeThreadSwitches switches;
	TMetronome::setSwitches (&switches);
	auto metronome = IPtr<TMetronome>::adopt (new TMetronome);
	metronome->openPorts ();
	ASSERT_TRUE (metronome->isActivated ());
	MetronomeTicker ticker (*rig.transport, *metronome);
	ASSERT_TRUE (ticker.start ());
	for (int32 i = 0; i < 200; i++)
	{
		for (const char8* id : {"CountIn", "WillRecord", "CountInStop", "Record with Preroll"})
		{
			auto message = IPtr<FMessage>::adopt (new FMessage (id));
			message->setInt ("State", i % 2);
			metronome->handleMessage (message.get ());
		}
		metronome->setTickInPlayback (i % 2 == 0);
		// The remainder keeps the level within 0 to 127; round 128 starts again at 0.
		metronome->setClickLevel (i % 128);
		if (i % 50 == 0)
			metronome->resetDevice ();
	}
	// The 200 rounds may be over before the ticker has done much, so wait for at least 100
	// wake-ups.
	while (ticker.wakes.load () < 100)
		FThread::sleep (1);
	// The ticker holds plain references to the transport and the metronome, so it has to end
	// before the ports close.
	ticker.stopping.store (true);
	ticker.join ();
	metronome->closePorts ();
	TMetronome::setSwitches (nullptr);
	// setTickInPlayback wrote this key to the process-wide store, where later tests would find it.
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, false))
		group->removeValue ("InPlay");
	EXPECT_GT (ticker.wakes.load (), 0);
}
