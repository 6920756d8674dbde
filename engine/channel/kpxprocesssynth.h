// The instrument unit: the process unit of an instrument slot. It runs the
// instrument's effect operator and carries every output bus of it, through a
// pair of patchers ("synth output source patcher", "synth output patcher"),
// to the bus the user routed it to (an instrument channel's input). The
// output patcher hands the finished blocks to that bus as a sender.
//
// An output can host one operator between the two patchers: the freeze
// exporter while a freeze renders (setOutputSource), or the freeze player
// that plays the rendered file in place of the instrument (setFrozen).
// While any output is frozen the outputs run even with the instrument
// switched off, so the players deliver the rendered signal.
//
// Threads: routing, freezing and hosting run on the main thread, each inside
// an edit of the unit (beginEdit / endEdit). process, isReady and isDrained
// run on the audio thread: they only walk the operators and patchers the last
// edit left, allocate nothing, take no lock and make no system call.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <atomic>
#include <vector>

class ASpeakerArrangement;
class KpxOpBus;
class KpxOpEffect;
class KpxOpOutputPatcher;
class KpxOpPatcher;

class KpxProcessSynth : public KpxProcessUnit
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessSynth, KpxProcessUnit)

	/** The instrument (borrowed, from the slot) becomes a child; one pair of
	 * patchers per output bus of it. */
	explicit KpxProcessSynth (const char* name = nullptr, KpxOpEffect* instrument = nullptr);
	/** Disconnects the outputs; the instrument goes back to its owner. */
	~KpxProcessSynth () override;

	KpxOpEffect* getInstrument () const { return instrument; }
	/** The instrument's output buses. */
	int32 countOutputs () const { return static_cast<int32> (outputPatchers.size ()); }
	/** The arrangement of the instrument's output bus; null outside. */
	const ASpeakerArrangement* getOutputArrangement (int32 index) const;

	/** Routes output index to a bus (null: disconnects it); the root is asked
	 * to rebuild. Main thread. */
	void connectOutput (int32 index, KpxOpBus* target);
	/** The bus output index sends to; null outside or when not routed. */
	KpxOpBus* getOutputTarget (int32 index) const;
	/** Hosts an operator (null: none) between the output's patchers; only for
	 * a routed output. Main thread. */
	void setOutputSource (int32 index, KpxOperator* source);
	/** The operator output index hosts; null when none. */
	KpxOperator* getOutputSource (int32 index) const;
	/** A freeze player (a "KpxOpFreezePlayer") plays in place of output
	 * index (its buffer registered with the preloading); null unfreezes it
	 * (unregistered). The root is asked to rebuild. Main thread. */
	void setFrozen (int32 index, KpxOperator* freezePlayer);
	/** Whether any output plays a freeze player. */
	bool isFrozen () const { return frozenCount.load (std::memory_order_acquire) > 0; }

	// ---- KpxProcessUnit ----
	/** Audio thread: the instrument (while enabled), then the routed outputs
	 * (while the instrument is enabled or an output is frozen). */
	bool process () override;
	bool assignBuffers (KpxBufferPool* pool) override;
	/** Every published block was read (blocks a suspended bus will never
	 * read are dropped first). Audio thread. */
	bool isReady () override;
	bool isDrained () override;
	/** The instrument's delay while it is enabled. */
	int32 getLatency () override;
	int32 getOutputUnitCount () const override { return static_cast<int32> (activeOutputs.size ()); }
	/** The unit of the bus a routed output sends to. */
	KpxProcessUnit* getOutputUnit (int32 index) const override;
	/** The instrument is enabled and an outside (external) effect. */
	bool hasExternalEffect () const override;

	/** Edits that did not happen because the audio side held the unit past
	 * the edit's limit (KpxProcessUnit::kEditLimitMs); the first is told
	 * the user. Main thread. */
	int32 countEditTimeouts () const { return editTimeouts; }

protected:
	/** beginEdit, bounded; a timeout is counted and told once. */
	bool enterEdit ();

private:
	int32 editTimeouts = 0;
	KpxOpEffect* instrument = nullptr;
	std::vector<KpxOpPatcher*> sourcePatchers;       ///< owned
	std::vector<KpxOpOutputPatcher*> outputPatchers; ///< owned
	std::vector<KpxOpOutputPatcher*> activeOutputs;  ///< the routed ones; changed inside edits only
	std::atomic<int32> frozenCount {0};
	std::atomic<uint8> working {0};

	void rebuildActiveOutputs ();
};
