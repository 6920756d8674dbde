// Operator tests' fixture: a root with one chain unit, the sample kernels,
// a source whose liveness and a sink whose wish the test sets, and buffers
// resolved in processing order. Header only: the library does not carry it.
#pragma once

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "objects/cmlinkedlist.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace EngineTest {

/** Generic channel c has speaker type -(c + 1). */
inline int32 speaker (int32 channel)
{
	return -(channel + 1);
}

/** Outputs whose liveness the test sets. */
class SourceOperator : public KpxOperator
{
public:
	explicit SourceOperator (int32 channels) : SourceOperator (genericArrangement (channels)) {}
	explicit SourceOperator (const ASpeakerArrangement& arrangement) : KpxOperator ("source")
	{
		setInputBusCount (0);
		setOutputArrangement (0, arrangement);
	}
	bool isOutputLive (int32 bus, int32 speaker) override { return live; }
	float* channel (int32 c) const { return getOutputs (0)[c]; }
	bool live = true;
};

/** Inputs whose wish the test sets. */
class SinkOperator : public KpxOperator
{
public:
	explicit SinkOperator (int32 channels) : SinkOperator (genericArrangement (channels)) {}
	explicit SinkOperator (const ASpeakerArrangement& arrangement) : KpxOperator ("sink")
	{
		setInputArrangement (0, arrangement);
		setOutputBusCount (0);
	}
	bool isInputWanted (int32 bus, int32 speaker) override { return wanted; }
	bool wanted = true;
};

struct OperatorFixture : ::testing::Test, OperatorRig
{
	void SetUp () override { start (); }
	void TearDown () override { stop (); }

	/** source -> op -> sink, channel by channel; nullptr ends are left out. */
	void chain (SourceOperator* source, KpxOperator* op, SinkOperator* sink)
	{
		for (int32 c = 0; source && c < source->getOutputChannels () && c < op->getInputChannels (); c++)
			op->connectInput (0, speaker (c), source, 0, speaker (c));
		for (int32 c = 0; sink && c < sink->getInputChannels () && c < op->getOutputChannels (); c++)
			op->connectOutput (0, speaker (c), sink, 0, speaker (c));
	}
	void fill (float* buffer, float first, float step)
	{
		for (int32 i = 0; i < frames; i++)
			buffer[i] = first + step * static_cast<float> (i);
	}
};

/** A stand-in insert: every output speaker the input holds gets the input
 * times gain, the others a constant (so merged signals can be told apart).
 * It reports a delay and a latency it does not apply. A fixed shape ignores
 * reshaping requests, as a processor with one layout does. */
class ScaleInsert : public KpxOperator
{
public:
	ScaleInsert (const ASpeakerArrangement& input, const ASpeakerArrangement& output, float gain)
	: KpxOperator ("insert"), gain (gain)
	{
		setInputArrangement (0, input);
		setOutputArrangement (0, output);
	}
	/** Audio thread. */
	bool process () override
	{
		float* const* in = getInputs (0);
		float* const* out = getOutputs (0);
		const ASpeakerArrangement& inputs = getInputBus (0)->getArrangement ();
		const ASpeakerArrangement& outputs = getOutputBus (0)->getArrangement ();
		for (int32 c = 0; in && out && c < outputChannels; c++)
		{
			int32 from = inputs.indexOfSpeaker (outputs.getSpeakerType (c));
			for (int32 i = 0; i < blockSize; i++)
				out[c][i] = from >= 0 ? in[from][i] * gain : constant;
		}
		processed++;
		return true;
	}
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override
	{
		reshapes++;
		if (fixedShape)
			return false;
		setInputArrangement (0, input);
		setOutputArrangement (0, output);
		return true;
	}
	int32 getDelay () override { return delay; }
	uint32 getLatency () override { return latency; }

	float gain;
	float constant = 100.f;
	int32 delay = 0;
	uint32 latency = 0;
	bool fixedShape = false;
	int32 reshapes = 0;
	int32 processed = 0;
};

/** Links in a patch list; -1 for no list. */
inline int32 countLinks (CmLinkedList* list)
{
	return list ? list->size () : -1;
}

/** The peer of a link of a patch list; null when there is none. */
inline KpxOperator* peerOf (CmLinkedList* list, int32 index = 0)
{
	return list && index < list->size () ? static_cast<KpxSpeakerConnection*> (list->at (index))->peer : nullptr;
}

} // namespace EngineTest
