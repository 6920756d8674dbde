// The hardware monitoring matrix and the hand-over between the engine's own
// monitoring of a track and the device's.
//
// - The matrix holds one gain per (device input port, device output port):
//   the sum of the gains of every monitoring path between the two. Cells go
//   to the device layer one by one (IKpxDirectMonitoringDevice::
//   setDirectMonitoringGain) and take effect together at the commit, which
//   answers the device's time for the change.
// - Switching a channel's monitoring while the device monitors: the engine
//   side (INativeMonitor of the track source) and the hardware gains are
//   queued behind markers, so that switching on, the engine switches first
//   and the hardware gains follow once the engine's change is audible;
//   switching off, the hardware gains go first and the engine follows at
//   the time the device reports for them, less the engine's switch time.
//   Neither overlap nor gap.
// - A timer step every 10 ms (wake) moves the queues on. It runs on the
//   transport's timer thread and never waits for the main thread: every
//   operation takes only the manager's own lock for its whole length.
//
// Without a matrix (before buildMatrix, after reset) and for a port that is
// no row or column of it, getGain answers 0 and setGain is ignored: a
// gain of a path that does not reach the device is never sent.
#pragma once

#include "core/flock.h"
#include "core/iptr.h"
#include "engine/devicelayer/ikpxdirectmonitoring.h"
#include "transport/tscheduling.h"

#include <deque>
#include <memory>
#include <vector>

class INativeMonitor;
class TGTransport;
class TTask;

class KpxDirectMonitoringMatrix
{
public:
	KpxDirectMonitoringMatrix (std::vector<IPtr<FUnknown>> inputs, std::vector<IPtr<FUnknown>> outputs);

	int32 countInputs () const { return int32 (inputs.size ()); }
	int32 countOutputs () const { return int32 (outputs.size ()); }
	FUnknown* getInput (int32 i) const { return inputs[size_t (i)].get (); }
	FUnknown* getOutput (int32 o) const { return outputs[size_t (o)].get (); }
	/** The row or column of the port (by identity); -1 when none. */
	int32 indexOfInput (FUnknown* port) const;
	int32 indexOfOutput (FUnknown* port) const;
	/** The cell last sent; 0 outside the matrix. */
	float getCell (FUnknown* input, FUnknown* output) const;
	/** False outside the matrix. */
	bool setCell (FUnknown* input, FUnknown* output, float gain);
	/** The cell of row i and column o (both inside the matrix). */
	float getCellAt (int32 i, int32 o) const { return cells[size_t (i) * outputs.size () + size_t (o)]; }
	void setCellAt (int32 i, int32 o, float gain) { cells[size_t (i) * outputs.size () + size_t (o)] = gain; }

private:
	std::vector<IPtr<FUnknown>> inputs;
	std::vector<IPtr<FUnknown>> outputs;
	std::vector<float> cells; ///< [input][output]
};

class KpxDirectMonitoringManager final : public IWakeup
{
public:
	/** Timer steps of 10 ms on the transport's clock when a transport is
	 * given (none: the caller steps wake itself). The device may be null
	 * (nothing is sent). Suspended, without a matrix. Main thread. */
	explicit KpxDirectMonitoringManager (IKpxDirectMonitoringDevice* device, TGTransport* transport = nullptr);
	~KpxDirectMonitoringManager ();
	KpxDirectMonitoringManager (const KpxDirectMonitoringManager&) = delete;
	KpxDirectMonitoringManager& operator= (const KpxDirectMonitoringManager&) = delete;

	static constexpr double kStepSeconds = 0.01;
	/** The most an engine switch-on delays the hardware gains behind it. */
	static constexpr double kMostOnDelay = 60;
	/** The most a device's time for a change delays an engine switch-off. */
	static constexpr double kMostOffDelay = 10;

	/** Steps on that transport's timer from now on, when none steps it yet
	 * (the transport may come after the manager). Main thread. */
	void attachTransport (TGTransport* transport);
	bool hasTimer () const { return task != nullptr; }

	/** Nested: true suspends (changes queue up), false resumes. */
	void suspendUpdates (bool suspend);
	bool isSuspended ();
	/** A new matrix of the ports that the device monitors, every cell 0;
	 * the manager becomes active. Queued gains of ports that stay follow
	 * them to their new cells; those of ports that left are dropped. */
	void buildMatrix (std::vector<IPtr<FUnknown>> inputs, std::vector<IPtr<FUnknown>> outputs);
	/** The same over the device's ports (none without a device). */
	void buildMatrix ();
	/** Whether the matrix has exactly the device's ports, in order (a
	 * routing change then rebuilds the paths on it in place). */
	bool matchesDevicePorts ();
	/** Drops the pending gains ahead of the first marker that would send a
	 * cell its own value again (within a float's rounding), unless a
	 * scheduled change of the pair is still to come; how many. After a
	 * rebuild in place only the cells that change reach the device. */
	int32 dropUnchangedGains ();
	/** The cell as the matrix holds it (0 without one), for tests and status. */
	float getCell (FUnknown* input, FUnknown* output);
	bool hasMatrix ();
	/** Drops the queued gains, sends 0 to every cell (one commit), performs
	 * every queued engine switch at once, forgets the matrix; suspended. */
	void reset ();
	/** Queues an engine switch of the target and a marker for the gains
	 * behind it (on: the gains wait for the switch; off: the switch waits
	 * for the gains). */
	void setNativeMonitoring (INativeMonitor* target, bool on);
	/** The value the cell will have: the newest queued one, else the matrix's. */
	float getGain (FUnknown* input, FUnknown* output);
	/** Sent at once while active with nothing queued; else queued (a pending
	 * change of the same pair only takes the new value). */
	void setGain (FUnknown* input, FUnknown* output, float gain);
	/** The timer step at time t (seconds). Timer thread. */
	void wake (double t);

	/** IWakeup: the transport's task. */
	void onWakeup (int32 id, double time, double secondTime) override { wake (time); }

	// For tests and the mixer's status.
	int32 countPendingGains ();
	int32 countScheduledGains ();
	int32 countPendingSwitches ();
	int32 countScheduledSwitches ();
	double getGainsDueTime ();

private:
	struct Update
	{
		enum Kind : int32
		{
			kOnMarker = 1,
			kOffMarker = 2,
			kGain = 3
		};
		double due = 1.7e308;
		int32 kind = kGain;
		/** The cell of the current matrix, never a port's address: a port
		 * freed while its gain waits could come back as another port at
		 * the same address. The matrix holds its ports; a new matrix
		 * moves the cells over (buildMatrix). */
		int32 row = -1;
		int32 column = -1;
		float gain = 0;
		bool isCell (int32 i, int32 o) const { return kind == kGain && row == i && column == o; }
	};
	struct Switch
	{
		double due = 1.7e308;
		IPtr<INativeMonitor> target;
		bool on = false;
	};

	/** The cell of the matrix (there is one) set and handed to the device. */
	void send (int32 row, int32 column, float gain);
	/** Commits the cells sent; the device's time for them, or negative when
	 * it did not take them (commitOwed). */
	double commit ();
	/** Leaves out null ports and ports the device does not monitor. */
	void keepMonitoringPorts (std::vector<IPtr<FUnknown>>& ports);

	IKpxDirectMonitoringDevice* device;
	TGTransport* transport;
	TTask* task = nullptr;
	FLock lock {"FLock"};
	std::unique_ptr<KpxDirectMonitoringMatrix> matrix;
	int32 onSwitchesDone = 0;
	int32 offMarkersPassed = 0;
	double gainsDueTime = 0;
	double offReferenceTime = 0;
	/** The last commit did not reach the device: the next wake commits again. */
	bool commitOwed = false;
	std::deque<Update> pendingGains;
	std::deque<Update> scheduledGains;
	std::deque<Switch> pendingNative;
	std::deque<Switch> scheduledNative;
	int32 suspendCount = 1;
};
