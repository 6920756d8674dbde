// The send pass tests' rig: source -> splitter -> sink with four taps to
// buses, in a root of its own, buffers resolved. Header only.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/enginetestoperators.h"

#include <algorithm>

namespace EngineTest {

constexpr int32 kLaneTaps = 4;

enum class LaneKind
{
	plain,
	vu,
	metering,
};

/** source -> splitter -> sink with four taps to buses, in a root of its own. */
struct SendLane : OperatorRig
{
	SourceOperator* source = nullptr;
	SinkOperator* sink = nullptr;
	KpxOpChannelSplitter* splitter = nullptr;
	int32 channels = 0;

	SendLane (LaneKind kind, int32 channelCount, bool live) : channels (channelCount)
	{
		start ();
		splitter = kind == LaneKind::plain ? add (new KpxOpChannelSplitter ("post splitter", kLaneTaps))
		                               : add (new KpxOpChannelVuSplitter ("post splitter", kLaneTaps));
		source = add (new SourceOperator (channels));
		source->live = live;
		sink = add (new SinkOperator (channels));
		splitter->applyArrangements (genericArrangement (channels), genericArrangement (channels));
		for (int32 c = 0; c < channels; c++)
		{
			splitter->connectInput (0, speaker (c), source, 0, speaker (c));
			splitter->connectOutput (0, speaker (c), sink, 0, speaker (c));
		}
		for (int32 t = 0; t < kLaneTaps; t++)
		{
			// Senders go before the bus they send to.
			auto* patcher = own (new KpxOpOutputPatcher ("send"));
			auto* bus = own (new KpxOpBus ("send bus"));
			bus->applyArrangements (genericArrangement (channels), genericArrangement (channels));
			splitter->connectTap (t, patcher, bus);
		}
		if (kind == LaneKind::metering)
			static_cast<KpxOpChannelVuSplitter*> (splitter)->setMetering (true);
		resolveAll ();
	}
	~SendLane () { stop (); }

	void resolveAll ()
	{
		for (int32 pass = 0; pass < 2; pass++)
			resolve ({source, splitter, sink});
	}
	/** The block's input (a different ramp every block) and markers in every
	 * output, so a buffer nobody wrote differs from one written. */
	void prepare (int32 block)
	{
		for (int32 c = 0; c < channels; c++)
		{
			for (int32 i = 0; i < frames; i++)
				source->channel (c)[i] = 0.01f * static_cast<float> ((i * 7 + block * 13 + c * 5) % 31) - 0.1f;
			for (int32 t = 0; t < kLaneTaps; t++)
				std::fill (tap (t, c), tap (t, c) + frames, 7.f);
		}
	}
	float* tap (int32 t, int32 c) const { return splitter->getOutputs (t + 1)[c]; }
	float* main (int32 c) const { return splitter->getOutputs (0)[c]; }
};

} // namespace EngineTest
