// Bus processing units: a bus that is not part of a channel's chain runs in a
// unit of its own, which shows the scheduler the bus's senders as the units
// it depends on.
//
// - KpxProcessRecorder: the unit of a recorder bus; the units that take
//   their input from it run after it.
// - KpxProcessBusRecorder: a recorder for recording a bus, off until the
//   first record user switches it on and after the last one switches it off.
// - KpxProcessTiroxOutputs: the unit of a device output bus; with workers,
//   two output buses adding into one device port never run at the same time.
//
// Until the mixer's audio channels exist, the units that read a recorder are
// told to it (addReader) instead of being found through them.
//
// Threads: process and assignBuffers run where the scheduler runs the unit;
// everything else on the main thread.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <atomic>
#include <vector>

class KpxOpBus;
class KpxOpRecorder;
class KpxOpTiroxOutputBus;

class KpxProcessBus : public KpxProcessUnit
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessBus, KpxProcessUnit)

	explicit KpxProcessBus (const char* name = nullptr);
	/** Takes the bus out of its children and releases it. */
	~KpxProcessBus () override;

	/** The bus's block. Audio thread. */
	bool process () override;
	/** The bus's lines (KpxOperator::collectPrefetchLines of the bus). */
	void collectPrefetchLines () override;
	/** The bus's delay (a device bus: its first pin's port latency). */
	int32 getLatency () override;
	/** The compensation hooks reach the bus (samples become seconds at the unit's rate). */
	void applyLatencyCompensation (int32 maximumLatency) override;
	void resetLatencyCompensation () override;
	KpxProcessUnit* collectMaximumLatency (int32& maximumLatency) override;
	/** The units of the senders of the bus and of its child buses, each once. */
	int32 getInputUnitCount () const override;
	KpxProcessUnit* getInputUnit (int32 index) const override;
	/** The bus resolves its buffers (and its children's). */
	bool assignBuffers (KpxBufferPool* pool) override;

	/** Takes a reference to the bus and makes it the unit's child. */
	void setBus (KpxOpBus* bus);
	KpxOpBus* getBus () const { return bus; }
	void listInputUnits (std::vector<KpxProcessUnit*>& units) const override { collectInputUnits (units); }

protected:
	KpxOpBus* bus = nullptr;

	void collectInputUnits (std::vector<KpxProcessUnit*>& units) const;
};

//------------------------------------------------------------------------
class KpxProcessRecorder : public KpxProcessBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessRecorder, KpxProcessBus)

	/** A unit whose bus is a new recorder "recorder bus" of that bus type. */
	explicit KpxProcessRecorder (const char* name = nullptr, int32 busType = 12);

	/** The units that read the recorder, in the order they were told. */
	int32 getOutputUnitCount () const override { return static_cast<int32> (readers.size ()); }
	KpxProcessUnit* getOutputUnit (int32 index) const override;
	void addReader (KpxProcessUnit* unit);
	void removeReader (KpxProcessUnit* unit);

	KpxOpRecorder* getRecorder () const;

	/** Raises busy for a block that the unit feeding the recorder writes
	 * into it itself (KpxProcessChannel::processWith), and answers whether
	 * it may: the unit runs, no edit of it is under way and the last one
	 * ended before this block (busy is lowered again when not). Answers
	 * the recorder then, else null. Audio thread: no allocation, no lock,
	 * no system call. */
	KpxOpRecorder* enterStraightBlock ();
	/** Whether the unit may take a block written into its recorder by the
	 * unit feeding it: its own recorder enabled, the unit running. */
	bool takesStraightBlocks () const;
	/** Lowers busy again after enterStraightBlock answered true. Audio thread. */
	void leaveStraightBlock ();

private:
	std::vector<KpxProcessUnit*> readers;
	std::atomic<uint8> straightWorking {0};
	/** The recorder the unit was made with: the bus while it is that. */
	KpxOpRecorder* ownRecorder = nullptr;
};

//------------------------------------------------------------------------
class KpxProcessBusRecorder : public KpxProcessRecorder
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessBusRecorder, KpxProcessRecorder)

	/** Bus type 20; starts switched off, and so does its recorder. */
	explicit KpxProcessBusRecorder (const char* name = nullptr);

	/** The first user switches the unit, its recorder and the direct-output
	 * tap of the process channel that feeds it on inside a graph edit;
	 * answers the user count. */
	virtual int32 addRecordUser ();
	/** The last user switches them off again; nothing without users. */
	virtual int32 removeRecordUser ();
	int32 getUserCount () const { return userCount.load (); }

private:
	std::atomic<int32> userCount {0};

	void switchTo (bool on);
};

//------------------------------------------------------------------------
class KpxProcessTiroxOutputs : public KpxProcessBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessTiroxOutputs, KpxProcessBus)

	/** A unit whose bus is a new device output bus of the unit's name. */
	explicit KpxProcessTiroxOutputs (const char* name = nullptr, bool forwardChildBuses = true);

	/** With workers, a bus sharing a device port runs after a full barrier. */
	void collectDependencies (std::vector<KpxProcessUnit*>& schedule, std::vector<KpxProcessUnit*>& spare) override;

	KpxOpTiroxOutputBus* getOutputBus () const;
	/** Whether a port of the bus's pins is also connected to another pin. */
	bool sharesDevicePort () const;
};
