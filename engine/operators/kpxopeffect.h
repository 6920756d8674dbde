// The effect operator: runs one hosted plug-in per block inside a channel's
// chain (as an insert, a panner or a send's panner).
//
// This is the narrow form the process channel needs until plug-in hosting
// arrives: the parameter flush after each block, the per-block silence flags
// of bus 0, and the plug-in's answers to the feature queries
// "isExternalEffect" and "isAlwaysProcessWanted". The hosted plug-in, its
// processing, side chains and parameter queues replace it later; the class
// name and the operations here stay.
//
// Threads: the switches and answers are set on the main thread; process,
// flushParameters and the silence flags run on the audio thread and allocate
// nothing, take no lock and make no system call.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <atomic>

class KpxOpBus;

class KpxOpEffect : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpEffect, KpxOperator)

	/** Passes bus 0 through (channels, in order), no tail, active. */
	explicit KpxOpEffect (const char* name = nullptr);

	// ---- the hosted plug-in (main thread) ----
	/** Whether the plug-in is switched on; a slot holds an active plug-in. */
	void setActive (bool on) { active.store (on, std::memory_order_release); }
	bool isActive () const { return active.load (std::memory_order_acquire); }
	/** The plug-in's answer to a feature query; false for unknown names. */
	virtual bool queryFeature (const char8* name) const;
	void setExternalEffect (bool on) { externalEffect = on; }
	void setAlwaysProcessWanted (bool on) { alwaysProcess = on; }
	/** The plug-in's tail in samples (0xFFFFFFFF: endless). */
	void setTail (uint32 samples) { tail = samples; }
	/** The plug-in's processing delay in samples. */
	void setDelay (int32 samples) { delay = samples; }

	/** Hands the parameter changes of the block to the plug-in. Audio thread. */
	virtual void flushParameters () { flushes.fetch_add (1, std::memory_order_relaxed); }
	/** Blocks flushed since the operator was made. Any thread. */
	int64 countFlushes () const { return flushes.load (std::memory_order_relaxed); }

	// ---- KpxOperator ----
	/** Bus 0 through; the output of a silent input is silent. Audio thread. */
	bool process () override;
	/** Marks input bus 0 silent for the next block. Audio thread. */
	void setInputSilent (int32 bus) override;
	/** Whether output bus 0 was silent in the last block. Audio thread. */
	bool isOutputSilent (int32 bus) override;
	/** The tail. */
	uint32 getLatency () override { return tail; }
	int32 getDelay () override { return delay; }
	/** The plug-in wants to be processed always (answer of "isAlwaysProcessWanted"). */
	int32 getOutputCount () override { return queryFeature ("isAlwaysProcessWanted") ? 1 : 0; }
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;

	/** The buses of the plug-in's side chains, which other channels feed (none here). */
	virtual int32 countSideChainBuses () const { return 0; }
	virtual KpxOpBus* getSideChainBus (int32 index) const { return nullptr; }

private:
	std::atomic<bool> active {true};
	std::atomic<int64> flushes {0};
	uint32 tail = 0;
	int32 delay = 0;
	bool externalEffect = false;
	bool alwaysProcess = false;
	bool inputSilent = false;
	bool outputSilent = false;
};
