// The manager's timer step on a thread of its own while the main thread
// changes gains, suspends and switches a track's monitoring: also run under
// ThreadSanitizer. Every change ends in the matrix, every switch is made.
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"

#include "engine/bus/kpxoptrack.h"

#include "core/fobject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

/** The device layer: cells and commits counted (the manager's lock
 * serialises every call). */
struct CountingMatrix : IKpxDirectMonitoringDevice
{
	std::atomic<int32> sent {0};
	std::atomic<int32> commits {0};
	void setDirectMonitoringGain (FUnknown*, FUnknown*, float) override { sent++; }
	double commitDirectMonitoring () override
	{
		commits++;
		return 0;
	}
};

/** The engine side: the switches it was told, in the order made. */
class CountingMonitor : public FObject, public INativeMonitor
{
public:
	std::atomic<int32> on {0};
	std::atomic<int32> off {0};
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	double getSwitchTime () override { return 0.001; }
	double setMonitor (bool value) override
	{
		(value ? on : off)++;
		return 0.002;
	}
};

} // namespace

TEST (DirectMonitoringManagerThreads, TheTimerStepRunsBesideTheMainThreadsChanges)
{
	CountingMatrix device;
	IPtr<KpxDirectMonitoringRoot> root = adoptPtr (new KpxDirectMonitoringRoot (&device));
	KpxDirectMonitoringManager* manager = root->getManager ();
	auto in = IPtr<FUnknown>::adopt (static_cast<FUnknown*> (new FObject));
	auto out = IPtr<FUnknown>::adopt (static_cast<FUnknown*> (new FObject));
	manager->buildMatrix ({in}, {out});
	auto track = IPtr<CountingMonitor>::adopt (new CountingMonitor);

	std::atomic<bool> running {true};
	std::atomic<int64> clock {0}; // in ms
	std::thread timer ([&] {
		while (running.load ())
		{
			manager->wake (double (clock.fetch_add (1) + 1) * 0.001);
			std::this_thread::yield ();
		}
	});
	constexpr int32 kRounds = 300;
	for (int32 i = 0; i < kRounds; i++)
	{
		const bool on = i % 2 == 0;
		if (on)
		{
			manager->setNativeMonitoring (track.get (), true);
			manager->setGain (in.get (), out.get (), 1.f);
		}
		else
		{
			manager->setGain (in.get (), out.get (), 0.f);
			manager->setNativeMonitoring (track.get (), false);
		}
		if (i % 10 == 0)
		{
			root->suspendUpdates (true);
			manager->setGain (in.get (), out.get (), on ? 1.f : 0.f);
			root->suspendUpdates (false);
		}
	}
	// The timer drains every queue.
	for (int32 wait = 0; wait < 5000 && (manager->countPendingGains () + manager->countScheduledGains () +
	                                      manager->countPendingSwitches () + manager->countScheduledSwitches ()) > 0;
	     wait++)
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	running.store (false);
	timer.join ();

	EXPECT_EQ (manager->countPendingGains () + manager->countScheduledGains (), 0);
	EXPECT_EQ (manager->countPendingSwitches () + manager->countScheduledSwitches (), 0);
	EXPECT_EQ (track->on.load (), kRounds / 2);
	EXPECT_EQ (track->off.load (), kRounds / 2);
	EXPECT_EQ (manager->getCell (in.get (), out.get ()), 0.f) << "the last change: off";
	EXPECT_GT (device.commits.load (), 0);
}
