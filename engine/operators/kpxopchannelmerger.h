// The listen/talkback merger of a monitoring channel's control chain: mixes
// what arrives at its own bus (the listen or talkback signal other channels
// send there) into the channel's signal at a level the control room sets, and
// renders the metronome click into the result while the channel asks for it.
//
// Input bus 0 is the channel's signal, input bus 1 the merger bus's output,
// output bus 0 the sum; all three carry one arrangement (the union of what the
// chain hands it). A level change ramps linearly over the first slice of the
// next block and holds for the rest of it.
//
// Threads: shaping runs on the main thread inside a graph edit; the level,
// the click switch and the click levels are plain values the main thread
// stores and the audio thread reads once per block. process allocates
// nothing, takes no lock and makes no system call.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <atomic>

class KpxAudioClick;
class KpxOpBus;

class KpxOpChannelMerger : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpChannelMerger, KpxOperator)

	/** Two input buses, the merger bus ("merger bus", type 1) as a child;
	 * levels 1, click off. */
	explicit KpxOpChannelMerger (const char* name = nullptr);
	/** Disconnects whatever sends into the merger bus (the taps of the
	 * channels sending there), takes the bus out of the children and
	 * releases it. */
	~KpxOpChannelMerger () override;
	/** Every field; the copy has a merger bus of its own. */
	KpxOpChannelMerger* clone () const override;

	/** The bus whose senders are merged in (the merger's talkback or listen
	 * input); it lives as long as the merger. */
	KpxOpBus* getMergerBus () const { return mergerBus; }
	/** The merger bus. */
	int32 countInsertBuses () const override { return mergerBus ? 1 : 0; }
	KpxOpBus* getInsertBus (int32 index) const override { return index == 0 ? mergerBus : nullptr; }

	/** The level of the merged signal from the next block on. Main thread. */
	void setMergerGain (float gain) { mergerGain.store (gain, std::memory_order_relaxed); }
	float getMergerGain () const { return mergerGain.load (std::memory_order_relaxed); }
	/** The level the last block ended at. */
	float getLastMergerGain () const { return lastMergerGain; }
	void setClickEnabled (bool on) { clickEnabled.store (on, std::memory_order_relaxed); }
	bool isClickEnabled () const { return clickEnabled.load (std::memory_order_relaxed); }
	void setClickLevels (float left, float right);
	float getClickGainLeft () const { return clickGainLeft.load (std::memory_order_relaxed); }
	float getClickGainRight () const { return clickGainRight.load (std::memory_order_relaxed); }
	/** The click that sounds here; null: the program's. Main thread. */
	void setClick (KpxAudioClick* source) { click = source; }

	// ---- KpxOperator ----
	/** One block: the channel's signal, the merger bus's signal on top at
	 * the ramped level, then the click. Audio thread. */
	bool process () override;
	/** The merger bus first, then the merger's own tables. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** An endless tail: a monitoring channel never skips silent blocks. */
	uint32 getLatency () override;
	/** All buses and the merger bus become the union of both; an unchanged
	 * union changes nothing. The routings into the merger bus are applied
	 * again. Always true. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** Whether the output speaker is wanted downstream (any bus). */
	bool isInputWanted (int32 bus, int32 speaker) override;
	int32 getSideBusCount () override { return 1; }
	/** The merger bus's output side. */
	KpxConnectionArrangement* getSideBus (int32 index) override;

private:
	KpxOpBus* mergerBus = nullptr;
	KpxAudioClick* click = nullptr;
	std::atomic<float> mergerGain {1.f};
	float lastMergerGain = 1.f;
	std::atomic<float> clickGainLeft {1.f};
	std::atomic<float> clickGainRight {1.f};
	std::atomic<bool> clickEnabled {false};
};
