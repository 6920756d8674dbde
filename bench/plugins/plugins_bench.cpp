// Plug-in hosting, measured against what one would write instead:
// - parameter changes handed from a user-interface thread to the audio
//   thread through the change ring and the block's change pool, against a
//   mutex-guarded std::vector the audio thread swaps out each block;
// - an effect processed through the host wrappers (queues, events, context)
//   at 64 and 256 frames, against its process function called directly on
//   the same buffers;
// - a parameter-structure file read into its tree, against an expat parse
//   of the same bytes.
#include "plugins/builtin/kpxparamstructure.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"

#include "engine/graph/kpxprocessnode.h"
#include "objects/cmarray.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/fmemorystream.h"

#include "expatbaseline.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

//------------------------------------------------------------------------------------------------
// Parameter hand-over

struct BenchChange
{
	Kpx::ParamID id;
	double value;
};

// The UI thread writes changes as fast as the ring takes them; each
// iteration is one audio block that moves what arrived into the pool.
void BM_HandOverRing (benchmark::State& state)
{
	// An upper limit per block, not a fixed amount: a block that finds fewer changes waiting moves
	// only those.
	const int32 perBlock = (int32)state.range (0);
	SChangeRing ring;
	ring.resize (4096);
	auto* changes = new KpxParameterChanges;
	// The producer's ids are n % 64, so 64 queues give each id its own.
	changes->resize (64);
	std::atomic<bool> stop {false};
	std::thread ui ([&] {
		// The counter advances only when a write succeeds, so a full ring makes the thread retry
		// the same change instead of skipping it.
		uint32 n = 0;
		// Relaxed order is enough because the flag publishes no other data; the join below does
		// the synchronising.
		while (!stop.load (std::memory_order_relaxed))
			if (ring.write (n % 64, (double)n, 0.))
				n++;
	});
	int64 moved = 0;
	for (auto _ : state)
	{
		changes->clear ();
		Kpx::ParamID id = 0;
		double value = 0;
		// The limit is tested before the read, so a change is never taken from the ring and then
		// dropped because the block is full.
		for (int32 i = 0; i < perBlock && ring.read (1., id, value); i++)
		{
			int32 index = 0;
			// The loop counter serves as the sample offset, which keeps the points of a block in
			// rising order.
			if (Kpx::IParamValueQueue* queue = changes->findOrAdd (id, index))
				queue->addPoint (i, value, index);
			moved++;
		}
		benchmark::DoNotOptimize (changes->getParameterCount ());
	}
	// The thread uses the ring and the flag by reference, so it has to be stopped and joined
	// before they go out of scope; destroying a thread that is still joinable would end the
	// program.
	stop = true;
	ui.join ();
	// The rate counts changes actually taken, so blocks that found the ring empty add time but no
	// items.
	state.SetItemsProcessed (moved);
	changes->release ();
}

void BM_HandOverMutexVector (benchmark::State& state)
{
	const int32 perBlock = (int32)state.range (0);
	std::mutex lock;
	std::vector<BenchChange> pending;
	// The reserve matches the limit the producer checks, so push_back never reallocates while the
	// lock is held.
	pending.reserve (4096);
	auto* changes = new KpxParameterChanges;
	changes->resize (64);
	std::atomic<bool> stop {false};
	std::thread ui ([&] {
		uint32 n = 0;
		while (!stop.load (std::memory_order_relaxed))
		{
			// The guard lives for one pass of the loop, so the lock is taken anew for each change,
			// and also when the vector is full and nothing is added.
			std::lock_guard<std::mutex> guard (lock);
			if (pending.size () < 4096)
				pending.push_back ({n % 64, (double)n++});
		}
	});
	std::vector<BenchChange> block;
	block.reserve (4096);
	int64 moved = 0;
	for (auto _ : state)
	{
		changes->clear ();
		{
			// The lock covers only the copy and the erase; the pool is filled after it is
			// released. The erase moves the remaining entries to the front, so with 4096 pending
			// and 64 taken, 4032 are shifted under the lock.
			std::lock_guard<std::mutex> guard (lock);
			size_t take = std::min (pending.size (), (size_t)perBlock);
			block.assign (pending.begin (), pending.begin () + (std::ptrdiff_t)take);
			pending.erase (pending.begin (), pending.begin () + (std::ptrdiff_t)take);
		}
		int32 offset = 0;
		for (const BenchChange& change : block)
		{
			int32 index = 0;
			if (Kpx::IParamValueQueue* queue = changes->findOrAdd (change.id, index))
				queue->addPoint (offset++, change.value, index);
			moved++;
		}
		benchmark::DoNotOptimize (changes->getParameterCount ());
	}
	stop = true;
	ui.join ();
	state.SetItemsProcessed (moved);
	changes->release ();
}

// The other thread competes throughout, so the rates are taken from wall-clock time and include
// time spent waiting.
BENCHMARK (BM_HandOverRing)->Arg (8)->Arg (64)->UseRealTime ();
BENCHMARK (BM_HandOverMutexVector)->Arg (8)->Arg (64)->UseRealTime ();

//------------------------------------------------------------------------------------------------
// An effect through the wrappers

class BenchGain : public Kpx::AudioEffect
{
public:
	BenchGain ()
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
	}
	tresult process (Kpx::ProcessData& data) override
	{
		// The last point of each queue sets the gain for the whole block, without a ramp. The
		// parameter id is not looked at, so with several queues the last readable one wins. This
		// comes before the bus check, so a block without audio still updates the gain.
		if (data.inputParameterChanges)
			for (int32 i = 0; i < data.inputParameterChanges->getParameterCount (); i++)
				if (Kpx::IParamValueQueue* queue = data.inputParameterChanges->getParameterData (i))
				{
					int32 offset = 0;
					double value = 0;
					if (queue->getPointCount () > 0 && queue->getPoint (queue->getPointCount () - 1, offset, value) == 0)
						gain = (float)value;
				}
		if (data.numInputs < 1 || data.numOutputs < 1)
			return kResultOk;
		// The channel count is fixed at two and not read from the buses, so callers must supply
		// two pointers on each side.
		for (int32 c = 0; c < 2; c++)
		{
			const float* in = data.inputs[0].channelBuffers32[c];
			float* out = data.outputs[0].channelBuffers32[c];
			for (int32 s = 0; s < data.numSamples; s++)
				out[s] = in[s] * gain;
		}
		return kResultOk;
	}
	// Holds from block to block. The start value equals the 0.5 that the wrapped run sends, so
	// both benchmarks multiply by the same number.
	float gain = 0.5f;
};

// The tables point into the rig's own vectors, so a rig must stay in place and its vectors must
// keep their size while a benchmark uses it.
struct EffectRig
{
	explicit EffectRig (int32 frames) : frames (frames)
	{
		for (int c = 0; c < 2; c++)
		{
			in[c].assign (frames, 0.25f);
			out[c].assign (frames, 0.f);
			inTable[c] = in[c].data ();
			outTable[c] = out[c].data ();
		}
	}
	int32 frames;
	std::vector<float> in[2], out[2];
	float* inTable[2];
	float* outTable[2];
};

void BM_EffectDirect (benchmark::State& state)
{
	EffectRig rig ((int32)state.range (0));
	auto* effect = new BenchGain;
	Kpx::AudioBusBuffers ins {}, outs {};
	ins.numChannels = outs.numChannels = 2;
	ins.channelBuffers32 = rig.inTable;
	outs.channelBuffers32 = rig.outTable;
	Kpx::ProcessContext context {};
	// Value-initialised, so the parameter change pointers stay null and the effect goes straight
	// to its sample loop.
	Kpx::ProcessData data {};
	data.numSamples = rig.frames;
	data.numInputs = data.numOutputs = 1;
	data.inputs = &ins;
	data.outputs = &outs;
	data.processContext = &context;
	for (auto _ : state)
	{
		effect->process (data);
		benchmark::DoNotOptimize (rig.out[0][0]);
	}
	state.SetItemsProcessed (state.iterations () * rig.frames);
	effect->release ();
}

void BM_EffectThroughWrappers (benchmark::State& state)
{
	EffectRig rig ((int32)state.range (0));
	auto* effect = new BenchGain;
	auto* component = new KpxAudioComponent (static_cast<Kpx::IComponent*> (effect), nullptr);
	auto* inputs = new CmArray;
	auto* outputs = new CmArray;
	// The connections added below are not released by hand; the arrays are marked as their owners.
	inputs->ownership = outputs->ownership = CmContainer::kOwns;
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	for (CmArray* side : {inputs, outputs})
	{
		auto* connection = new KpxConnectionArrangement;
		connection->assignArrangement (stereo);
		side->add (connection);
	}
	// One entry per connection, each being that connection's table of channel pointers.
	float** inTables[1] = {rig.inTable};
	float** outTables[1] = {rig.outTable};
	// Both buffers hold one full block and must outlive the processing loop, since the component
	// is given only their addresses.
	std::vector<float> silent (rig.frames, 0.f), scratch (rig.frames, 0.f);
	component->bindBuffers (inputs, inTables, outputs, outTables, silent.data (), scratch.data ());
	auto* inChanges = new KpxParameterChanges;
	auto* outChanges = new KpxParameterChanges;
	auto* inEvents = new KpxEventList;
	auto* outEvents = new KpxEventList;
	inChanges->resize (8);
	outChanges->resize (8);
	Kpx::ProcessContext context {};
	KpxProcessBlock block;
	block.sampleCount = rig.frames;
	block.context = &context;
	block.inputChanges = inChanges;
	block.outputChanges = outChanges;
	block.inputEvents = inEvents;
	block.outputEvents = outEvents;
	int32 n = 0;
	for (auto _ : state)
	{
		// One parameter change per block, as automation brings.
		inChanges->clear ();
		inEvents->clear ();
		outChanges->clear ();
		outEvents->clear ();
		int32 index = 0;
		if (Kpx::IParamValueQueue* queue = inChanges->findOrAdd (0, index))
			queue->addPoint (0, 0.5, index);
		// The flag flips every 16 blocks: blocks 0 to 15 pass 0, blocks 16 to 31 pass 1, then it
		// starts over.
		block.inputSilence = (n++ >> 4) & 1;
		component->processBlock (block);
		benchmark::DoNotOptimize (rig.out[0][0]);
	}
	state.SetItemsProcessed (state.iterations () * rig.frames);
	for (CmObject* object : {static_cast<CmObject*> (inChanges), static_cast<CmObject*> (outChanges),
	                         static_cast<CmObject*> (inEvents), static_cast<CmObject*> (outEvents),
	                         static_cast<CmObject*> (inputs), static_cast<CmObject*> (outputs),
	                         static_cast<CmObject*> (component)})
		object->release ();
	// The benchmark's own reference to the effect is given up last, after the component wrapped
	// around it has been released.
	effect->release ();
}

BENCHMARK (BM_EffectDirect)->Arg (64)->Arg (256);
BENCHMARK (BM_EffectThroughWrappers)->Arg (64)->Arg (256);

//------------------------------------------------------------------------------------------------
// Parameter-structure files

std::string benchStructureText ()
{
	// Builds 64 groups that each use one template of 8 parameters, 512 in all. Group g sets base
	// to g * 16, so in band2, where base is 32, the id "base + 3" of p3 comes to 35. The step of
	// 16 exceeds the 8 ids in a group, so no two groups share an id.
	std::string xml = "<?xml version=\"1.0\"?>\n<KPXPluginProperties>\n<ValueType name=\"Modes\" label=\"Mode\">"
	                  "<Entry name=\"A\"/><Entry name=\"B\"/><Entry name=\"C\"/></ValueType>\n"
	                  "<Template name=\"Band\">\n";
	for (int i = 0; i < 8; i++)
		xml += "  <Param name=\"p" + std::to_string (i) + "\" id=\"base + " + std::to_string (i) +
		       "\" label=\"Parameter " + std::to_string (i) + "\" shortName=\"Param,Par,P\" type=\"Modes\"/>\n";
	xml += "</Template>\n";
	for (int g = 0; g < 64; g++)
		xml += "<Group name=\"band" + std::to_string (g) + "\" template=\"Band\" values=\"base=" +
		       std::to_string (g * 16) + "\"/>\n";
	xml += "</KPXPluginProperties>\n";
	return xml;
}

void BM_ParamStructureRead (benchmark::State& state)
{
	std::string xml = benchStructureText ();
	for (auto _ : state)
	{
		// A new stream and a new structure are made in each iteration, so every parse starts at
		// the first byte with an empty tree; making and releasing both is part of the time.
		auto* stream = new FMemoryStream (xml.data (), (int64)xml.size ());
		auto* structure = new KPXParamStructure;
		benchmark::DoNotOptimize (structure->parse (stream));
		structure->release ();
		stream->release ();
	}
	state.SetBytesProcessed (state.iterations () * (int64)xml.size ());
}

void BM_ExpatParse (benchmark::State& state)
{
	benchExpatBaseline (state, benchStructureText ());
}

BENCHMARK (BM_ParamStructureRead);
BENCHMARK (BM_ExpatParse);

} // namespace
