// The rig of the operator benchmarks: an operator between a live source and
// a sink that wants everything, inside one unit of a root, buffers resolved;
// and plain buffers for the kernels alone. Header only.
#pragma once

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include <vector>

namespace OperatorBench {

constexpr int32 kFrames = 64;
constexpr int32 kChannels = 8;

/** Live outputs for an operator's input. */
class Source : public KpxOperator
{
public:
	explicit Source (int32 channels) : KpxOperator ("source")
	{
		setInputBusCount (0);
		setOutputArrangement (0, EngineTest::genericArrangement (channels));
	}
};

/** Inputs that want everything. */
class Sink : public KpxOperator
{
public:
	explicit Sink (int32 channels) : KpxOperator ("sink")
	{
		setInputArrangement (0, EngineTest::genericArrangement (channels));
		setOutputBusCount (0);
	}
};

/** source -> op -> sink inside one unit of a root, buffers resolved. */
struct Rig : EngineTest::OperatorRig
{
	Source* source;

	Rig (KpxOperator* op, int32 inputs, int32 outputs)
	{
		start ();
		source = add (new Source (inputs));
		add (op);
		auto* sink = add (new Sink (outputs));
		op->setBlockSize (kFrames, kFrames);
		for (int32 c = 0; c < inputs; c++)
			op->connectInput (0, -(c + 1), source, 0, -(c + 1));
		for (int32 c = 0; c < outputs; c++)
			op->connectOutput (0, -(c + 1), sink, 0, -(c + 1));
		frames = kFrames;
		resolve ({source, op});
		for (int32 c = 0; c < inputs; c++)
			for (int32 i = 0; i < kFrames; i++)
				source->getOutputs (0)[c][i] = static_cast<float> (i % 17) * 0.01f;
	}
	~Rig () { stop (); }
};

struct Buffers
{
	std::vector<float> input = std::vector<float> (kFrames, 0.25f);
	std::vector<std::vector<float>> outputs = std::vector<std::vector<float>> (kChannels, std::vector<float> (kFrames));
	std::vector<float*> pointers;
	Buffers ()
	{
		for (auto& output : outputs)
			pointers.push_back (output.data ());
	}
};

} // namespace OperatorBench
