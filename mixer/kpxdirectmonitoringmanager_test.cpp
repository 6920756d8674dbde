#include "mixer/kpxdirectmonitoringmanager.h"

#include "engine/bus/kpxoptrack.h"

#include "core/fobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** A port of the matrix: an object known by its identity. */
IPtr<FUnknown> monitoringPort ()
{
	return IPtr<FUnknown>::adopt (static_cast<FUnknown*> (new FObject));
}

/** The device layer as the manager sees it: every cell sent, every commit,
 * answering a device time a little ahead of the timer's. */
struct MatrixDevice : IKpxDirectMonitoringDevice
{
	struct Sent
	{
		FUnknown* input;
		FUnknown* output;
		float gain;
	};
	std::vector<Sent> sent;
	int32 commits = 0;
	double now = 0;
	double latency = 0.005;
	void setDirectMonitoringGain (FUnknown* input, FUnknown* output, float gain) override
	{
		sent.push_back ({input, output, gain});
	}
	/** Commits to answer -1 for (a device that could not take the cells). */
	int32 refusals = 0;
	/** When the last commit the device took was made. */
	double lastTaken = -1;
	double commitDirectMonitoring () override
	{
		commits++;
		if (refusals > 0)
		{
			refusals--;
			return -1;
		}
		lastTaken = now;
		return now + latency;
	}
};

/** The engine side of a track's monitoring: when each switch was made. */
class NativeMonitor : public FObject, public INativeMonitor
{
public:
	double audibleAfter = 0.003;
	double switchTime = 0.002;
	std::vector<std::pair<double, bool>> switches;
	const double* clock = nullptr;

	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	double getSwitchTime () override { return switchTime; }
	double setMonitor (bool on) override
	{
		switches.push_back ({clock ? *clock : 0, on});
		return audibleAfter;
	}
};

struct ManagerRig
{
	MatrixDevice device;
	KpxDirectMonitoringManager manager {&device};
	IPtr<FUnknown> in1 = monitoringPort (), in2 = monitoringPort (), out1 = monitoringPort (), out2 = monitoringPort ();
	IPtr<NativeMonitor> track = IPtr<NativeMonitor>::adopt (new NativeMonitor);

	ManagerRig () { track->clock = &device.now; }
	void build () { manager.buildMatrix ({in1, in2}, {out1, out2}); }
	/** Timer steps of 10 ms up to a time. */
	void runUntil (double t)
	{
		while (device.now + KpxDirectMonitoringManager::kStepSeconds <= t + 1e-12)
		{
			device.now += KpxDirectMonitoringManager::kStepSeconds;
			manager.wake (device.now);
		}
	}
};

} // namespace

TEST (DirectMonitoringManager, GainsGoStraightWhenActiveAndMergeWhileSuspended)
{
	ManagerRig rig;
	// Before a matrix: 0, and nothing is sent.
	EXPECT_TRUE (rig.manager.isSuspended ());
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 1.f);
	EXPECT_EQ (rig.manager.getGain (rig.in1.get (), rig.out1.get ()), 0.f);
	EXPECT_EQ (rig.manager.countPendingGains (), 0);
	rig.build ();
	EXPECT_FALSE (rig.manager.isSuspended ());

	// Active with nothing queued: sent and committed at once.
	rig.manager.setGain (rig.in1.get (), rig.out2.get (), 0.5f);
	ASSERT_EQ (rig.device.sent.size (), 1u);
	EXPECT_EQ (rig.device.sent[0].gain, 0.5f);
	EXPECT_EQ (rig.device.commits, 1);
	EXPECT_EQ (rig.manager.getGain (rig.in1.get (), rig.out2.get ()), 0.5f);
	// A port outside the matrix: ignored, 0.
	IPtr<FUnknown> stranger = monitoringPort ();
	rig.manager.setGain (stranger.get (), rig.out1.get (), 1.f);
	EXPECT_EQ (rig.manager.getGain (stranger.get (), rig.out1.get ()), 0.f);
	EXPECT_EQ (rig.device.sent.size (), 1u);

	// Suspended: two changes of a pair make one pending update with the
	// second value; the first step after the resume sends both pairs with
	// one commit.
	rig.manager.suspendUpdates (true);
	rig.manager.setGain (rig.in2.get (), rig.out1.get (), 0.25f);
	rig.manager.setGain (rig.in2.get (), rig.out1.get (), 0.75f);
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 1.f);
	EXPECT_EQ (rig.manager.countPendingGains (), 2);
	EXPECT_EQ (rig.manager.getGain (rig.in2.get (), rig.out1.get ()), 0.75f);
	rig.runUntil (0.05);
	EXPECT_EQ (rig.device.sent.size (), 1u) << "no step runs while suspended";
	rig.manager.suspendUpdates (false);
	rig.runUntil (0.06);
	ASSERT_EQ (rig.device.sent.size (), 3u);
	EXPECT_EQ (rig.device.sent[1].gain, 0.75f);
	EXPECT_EQ (rig.device.sent[2].gain, 1.f);
	EXPECT_EQ (rig.device.commits, 2);

	// Reset: every cell to 0 (also those at 0), one commit, suspended
	// without a matrix.
	rig.device.sent.clear ();
	rig.manager.reset ();
	EXPECT_EQ (rig.device.sent.size (), 4u);
	for (const auto& s : rig.device.sent)
		EXPECT_EQ (s.gain, 0.f);
	EXPECT_EQ (rig.device.commits, 3);
	EXPECT_TRUE (rig.manager.isSuspended ());
	EXPECT_FALSE (rig.manager.hasMatrix ());
	EXPECT_EQ (rig.manager.getGain (rig.in1.get (), rig.out1.get ()), 0.f);
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 1.f);
	EXPECT_EQ (rig.manager.countPendingGains (), 0) << "gains with no matrix are ignored";
}

TEST (DirectMonitoringManager, MonitoringHandsOverWithNeitherGapNorOverlap)
{
	// Switching on: the engine switches first; the hardware gain follows
	// once the engine's change is audible. Switching off: the hardware gain
	// goes first; the engine follows at the device's time for it, less the
	// engine's switch time.
	ManagerRig rig;
	rig.build ();
	NativeMonitor& track = *rig.track;
	rig.manager.setNativeMonitoring (&track, true);
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 1.f);
	EXPECT_TRUE (rig.device.sent.empty ()) << "the gain waits behind its on-marker";
	rig.runUntil (0.01);
	ASSERT_EQ (track.switches.size (), 1u);
	EXPECT_TRUE (track.switches[0].second);
	const double engineAudible = track.switches[0].first + track.audibleAfter;
	EXPECT_DOUBLE_EQ (rig.manager.getGainsDueTime (), engineAudible);
	EXPECT_TRUE (rig.device.sent.empty ()) << "not in the step of the switch";
	rig.runUntil (0.05);
	ASSERT_EQ (rig.device.sent.size (), 1u);
	EXPECT_EQ (rig.device.sent[0].gain, 1.f);
	EXPECT_GE (rig.device.now, engineAudible) << "the hardware starts once the engine's change is heard";
	EXPECT_EQ (rig.manager.getGain (rig.in1.get (), rig.out1.get ()), 1.f);

	// Off: the gain to 0, then the switch.
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 0.f);
	EXPECT_EQ (rig.device.sent.size (), 2u) << "nothing queued: at once";
	const double hardwareOff = rig.device.now + rig.device.latency;
	rig.manager.setNativeMonitoring (&track, false);
	rig.runUntil (0.2);
	ASSERT_EQ (track.switches.size (), 2u);
	EXPECT_FALSE (track.switches[1].second);
	// The off-marker went through alone (no gain behind it in the step), so
	// the reference is the last commit's time: at or after it less the
	// switch time, never before the hardware change.
	EXPECT_GE (track.switches[1].first + track.switchTime, hardwareOff - 1e-9);

	// On and off again before a step: the switch-off waits for its own
	// off-marker, and the gain after that marker never merges into the one
	// ahead of it (which would take the hardware away before the engine).
	rig.manager.setNativeMonitoring (&track, true);
	rig.manager.setGain (rig.in2.get (), rig.out2.get (), 0.5f);
	rig.manager.setNativeMonitoring (&track, false);
	rig.manager.setGain (rig.in2.get (), rig.out2.get (), 0.f);
	EXPECT_EQ (rig.manager.countPendingGains (), 4);
	EXPECT_EQ (rig.manager.getGain (rig.in2.get (), rig.out2.get ()), 0.f);
	rig.runUntil (0.5);
	ASSERT_EQ (track.switches.size (), 4u);
	EXPECT_TRUE (track.switches[2].second);
	EXPECT_FALSE (track.switches[3].second);
	EXPECT_LE (track.switches[2].first, track.switches[3].first);
	EXPECT_EQ (rig.manager.getGain (rig.in2.get (), rig.out2.get ()), 0.f);
	EXPECT_EQ (rig.manager.countPendingGains () + rig.manager.countScheduledGains (), 0);
}

// A device that could not take a commit (its thread stuck past the
// commit's bound) keeps the cells staged: the next timer steps commit again
// until it takes them, and the engine's switch-off waits for that commit's
// time, so the monitored signal never drops out between the two.
TEST (DirectMonitoringManager, ACommitTheDeviceRefusedIsMadeAgainAndTheSwitchOffWaitsForIt)
{
	ManagerRig rig;
	rig.build ();
	NativeMonitor& track = *rig.track;
	rig.manager.setNativeMonitoring (&track, true);
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 1.f);
	rig.runUntil (0.05);
	ASSERT_EQ (track.switches.size (), 1u);
	const int32 commitsBefore = rig.device.commits;

	rig.device.refusals = 3; // the immediate commit and two steps' retries
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 0.f);
	rig.manager.setNativeMonitoring (&track, false);
	rig.runUntil (0.5);
	EXPECT_EQ (rig.device.commits, commitsBefore + 4) << "retried until taken, then no more";
	EXPECT_EQ (rig.device.refusals, 0);
	ASSERT_EQ (track.switches.size (), 2u);
	EXPECT_FALSE (track.switches[1].second);
	EXPECT_GE (track.switches[1].first + track.switchTime, rig.device.lastTaken + rig.device.latency - 1e-9)
	    << "the engine goes off once the hardware's change is heard";
}

TEST (DirectMonitoringManager, ALongEngineDelayHoldsTheGainsSixtySecondsAtMostAndResetSwitchesAtOnce)
{
	ManagerRig rig;
	rig.build ();
	rig.track->audibleAfter = 100;
	rig.manager.setNativeMonitoring (rig.track.get (), true);
	rig.manager.setGain (rig.in1.get (), rig.out1.get (), 1.f);
	rig.runUntil (0.01);
	EXPECT_NEAR (rig.manager.getGainsDueTime (), rig.device.now + 60, 1e-9);

	// Reset while switches are queued: performed at once, every cell 0.
	auto other = IPtr<NativeMonitor>::adopt (new NativeMonitor);
	rig.manager.setNativeMonitoring (other.get (), true);
	rig.manager.setNativeMonitoring (rig.track.get (), false);
	rig.device.sent.clear ();
	rig.manager.reset ();
	ASSERT_EQ (other->switches.size (), 1u);
	EXPECT_TRUE (other->switches[0].second);
	ASSERT_EQ (rig.track->switches.size (), 2u);
	EXPECT_FALSE (rig.track->switches[1].second);
	EXPECT_EQ (rig.device.sent.size (), 4u);
	EXPECT_EQ (rig.manager.countPendingSwitches () + rig.manager.countScheduledSwitches (), 0);
}

// Gains wait in the queues while the matrix is rebuilt (the device's ports
// changed). A gain of a port that stays follows it to its new cell; one of a
// port that left is dropped: never handed to the device (which reads the
// port: freed, it would be read after its end), and never applied to a port
// that comes later under the same identity (a new port at the freed one's
// address), whose path the user never monitored.
TEST (DirectMonitoringManager, AGainOfAPortThatLeftTheMatrixReachesNoOtherPort)
{
	/** Reads every port it is handed, as the device layer does. */
	struct ReadingDevice : MatrixDevice
	{
		void setDirectMonitoringGain (FUnknown* input, FUnknown* output, float gain) override
		{
			for (FUnknown* port : {input, output})
			{
				FUnknown* again = nullptr;
				if (port->queryInterface (FUnknown::iid.toTUID (), reinterpret_cast<void**> (&again)) == kResultOk && again)
					again->release ();
			}
			MatrixDevice::setDirectMonitoringGain (input, output, gain);
		}
	};
	struct Case
	{
		const char* what;
		bool freed; ///< the port that left is freed (else it comes back)
	};
	for (const Case& c : {Case {"the port that left is freed", true}, Case {"its identity comes back", false}})
	{
		SCOPED_TRACE (c.what);
		ReadingDevice device;
		KpxDirectMonitoringManager manager {&device};
		IPtr<FUnknown> in1 = monitoringPort (), in2 = monitoringPort (), in3 = monitoringPort ();
		IPtr<FUnknown> out1 = monitoringPort (), out2 = monitoringPort ();
		manager.buildMatrix ({in1, in2}, {out1, out2});
		manager.suspendUpdates (true);
		manager.setGain (in2.get (), out1.get (), 1.f); // in2 leaves below
		manager.setGain (in1.get (), out2.get (), 0.5f); // in1 stays, one row down
		ASSERT_EQ (manager.countPendingGains (), 2);
		FUnknown* left = in2.get ();
		manager.buildMatrix ({in3, in1}, {out1, out2});
		if (c.freed)
			in2 = nullptr; // the old matrix and the rig held it
		else
			manager.buildMatrix ({in3, in1, in2}, {out1, out2}); // back, its cells 0
		manager.wake (0.01);
		manager.wake (0.02);
		for (const MatrixDevice::Sent& sent : device.sent)
			EXPECT_NE (sent.input, left) << "a gain queued for the port that left was sent";
		ASSERT_EQ (device.sent.size (), 1u);
		EXPECT_EQ (device.sent[0].input, in1.get ());
		EXPECT_EQ (device.sent[0].output, out2.get ());
		EXPECT_EQ (device.sent[0].gain, 0.5f);
		EXPECT_EQ (manager.getCell (in1.get (), out2.get ()), 0.5f);
		if (!c.freed)
		{
			EXPECT_EQ (manager.getCell (in2.get (), out1.get ()), 0.f);
		}
	}
}
