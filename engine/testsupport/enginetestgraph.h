// Small units and operators for the engine's tests and benchmarks: a device
// input copy, a gain, a mixer and a device output, and a unit that runs its
// operators in order. Header only: the library does not carry them.
#pragma once

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/devicelayer/testdevicedriver.h"
#include "engine/graph/kpxbasicoperators.h"
#include "engine/graph/kpxflatschedule.h"
#include "engine/graph/kpxprocessnode.h"
#include "engine/graph/kpxmultiprocessing.h"
#include "engine/graph/kpxprocessroot.h"

#include "core/fthread.h"
#include "core/systhread.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "core/iptr.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace EngineTest {

inline ASpeakerArrangement genericArrangement (int32 channels)
{
	ASpeakerArrangement arrangement;
	arrangement.setGenericChannels (channels);
	return arrangement;
}

/** An arrangement of the given speaker types, in order. */
inline ASpeakerArrangement speakers (std::initializer_list<int32> types)
{
	ASpeakerArrangement arrangement;
	for (int32 type : types)
		arrangement.appendSpeaker (type);
	return arrangement;
}

/** Copies a pin of the driver into its output (one speaker, type -1). */
class InputOperator : public KpxOperator
{
public:
	InputOperator (TestDeviceDriver& driver, int32 pin) : KpxOperator ("input"), driver (driver), pin (pin)
	{
		setInputBusCount (0);
		setOutputArrangement (0, genericArrangement (1));
	}
	/** Audio thread: copies the pin. */
	bool process () override
	{
		std::memcpy (getOutputs (0)[0], driver.getInputBuffer (pin), sizeof (float) * static_cast<size_t> (blockSize));
		return true;
	}
	/** The pin's copy (the test driver keeps its buffers). */
	bool appendFlatSteps (KpxFlatSchedule& flat) override
	{
		flat.addCopy (driver.getInputBuffer (pin), getOutputs (0)[0]);
		return true;
	}

private:
	TestDeviceDriver& driver;
	int32 pin;
};

/** out = in * gain over its speakers, in place where the graph allows it. */
class GainOperator : public KpxOperator
{
public:
	GainOperator (int32 channels, float gain) : KpxOperator ("gain"), gain (gain)
	{
		setInputArrangement (0, genericArrangement (channels));
		setOutputArrangement (0, genericArrangement (channels));
	}
	/** Audio thread. */
	bool process () override
	{
		float* const* in = getInputs (0);
		float* const* out = getOutputs (0);
		const float g = gain;
		for (int32 c = 0; c < outputChannels; c++)
		{
			const float* from = in[c];
			float* to = out[c];
			for (int32 i = 0; i < blockSize; i++)
				to[i] = from[i] * g;
		}
		return true;
	}

	float gain;
};

/** Sums its input speakers, in order, into one output speaker. */
class MixOperator : public KpxOperator
{
public:
	explicit MixOperator (int32 inputs) : KpxOperator ("mix")
	{
		setInputArrangement (0, genericArrangement (inputs));
		setOutputArrangement (0, genericArrangement (1));
	}
	/** Audio thread. */
	bool process () override
	{
		float* const* in = getInputs (0);
		float* out = getOutputs (0)[0];
		for (int32 i = 0; i < blockSize; i++)
		{
			float sum = 0;
			for (int32 c = 0; c < inputChannels; c++)
				sum += in[c][i];
			out[i] = sum;
		}
		return true;
	}
};

/** Adds its input speakers into output pins of the driver, from firstPin on. */
class OutputOperator : public KpxOperator
{
public:
	OutputOperator (TestDeviceDriver& driver, int32 firstPin, int32 channels)
	: KpxOperator ("output"), driver (driver), firstPin (firstPin)
	{
		setInputArrangement (0, genericArrangement (channels));
		setOutputBusCount (0);
	}
	/** Audio thread. */
	bool process () override
	{
		float* const* in = getInputs (0);
		for (int32 c = 0; c < inputChannels; c++)
		{
			float* pin = driver.getOutputBuffer (firstPin + c);
			for (int32 i = 0; i < blockSize; i++)
				pin[i] += in[c][i];
		}
		return true;
	}
	/** Each input added into its pin. */
	bool appendFlatSteps (KpxFlatSchedule& flat) override
	{
		float* const* in = getInputs (0);
		for (int32 c = 0; c < inputChannels; c++)
			flat.addScaled (in[c], driver.getOutputBuffer (firstPin + c), nullptr);
		return true;
	}

private:
	TestDeviceDriver& driver;
	int32 firstPin;
};

/** The load meter's clock in the catch-up tests (KpxLoadMeter::setClock):
 * moved only by CostlyOperator. */
inline std::atomic<int64> fakeNanos {0};
inline int64 readFakeNanos ()
{
	return fakeNanos.load (std::memory_order_relaxed);
}

/** A block that takes `cost` nanoseconds of the fake clock. */
class CostlyOperator : public KpxOperator
{
public:
	CostlyOperator () : KpxOperator ("costly")
	{
		setInputBusCount (0);
		setOutputArrangement (0, genericArrangement (1));
	}
	bool process () override
	{
		const bool dear = dearEvery > 0 && ++blocks % dearEvery == 0;
		fakeNanos.fetch_add (onceCost >= 0 ? onceCost : dear ? dearCost : cost, std::memory_order_relaxed);
		onceCost = -1;
		return true;
	}
	int64 cost = 0;
	/** What the next block costs instead, once (-1: none). */
	int64 onceCost = -1;
	/** Every dearEvery-th block costs dearCost instead (0: none). */
	int64 dearCost = 0;
	int32 dearEvery = 0;
	int32 blocks = 0;
};


/** A unit that runs its operators in order and knows the units around it.
 * It counts what happens to it, and records when two threads ran it at once. */
class ChainUnit : public KpxProcessUnit
{
public:
	explicit ChainUnit (const char* name = "chain") : KpxProcessUnit (name) { takeFades (); }

	/** Audio thread: runs the operators. */
	bool process () override
	{
		if (busy.exchange (1) != 0)
			overlaps.fetch_add (1);
		for (int32 i = 0; i < countChildren (); i++)
			getChild (i)->process ();
		blocks.fetch_add (1, std::memory_order_relaxed);
		lastProcessor.store (getProcessorIndex (), std::memory_order_relaxed);
		busy.store (0, std::memory_order_release);
		return true;
	}
	void fadeIn () override
	{
		fadeIns.fetch_add (1);
		KpxProcessUnit::fadeIn ();
	}
	void fadeOut () override
	{
		fadeOuts.fetch_add (1);
		KpxProcessUnit::fadeOut ();
	}
	bool isDrained () override { return drained.load (); }
	/** With flatForm, the unit's block is its operators' kernels (then the
	 * root's flat schedule runs it, and the counters above stand still). */
	bool appendFlatSteps (KpxFlatSchedule& flat) override { return flatForm && appendChildSteps (flat); }
	bool flatForm = false;
	void setBusyForTest (bool flag) { setBusy (flag); }

	int32 getInputUnitCount () const override { return static_cast<int32> (inputUnits.size ()); }
	KpxProcessUnit* getInputUnit (int32 i) const override { return inputUnits[i]; }
	int32 getOutputUnitCount () const override { return static_cast<int32> (outputUnits.size ()); }
	KpxProcessUnit* getOutputUnit (int32 i) const override { return outputUnits[i]; }

	/** Makes this unit feed another. */
	void feeds (ChainUnit* other)
	{
		outputUnits.push_back (other);
		other->inputUnits.push_back (this);
	}

	std::vector<KpxProcessUnit*> inputUnits;
	std::vector<KpxProcessUnit*> outputUnits;
	std::atomic<int64> blocks {0};
	std::atomic<int32> overlaps {0};
	std::atomic<int32> fadeIns {0};
	std::atomic<int32> fadeOuts {0};
	std::atomic<int32> lastProcessor {-1};
	std::atomic<bool> drained {true};
};

/** How long settleWorkers waits for the workers before it fails the test. */
constexpr int32 kSettleLimitMs = 20000;
/** How long it yields before it sleeps between looks. */
constexpr int64 kSettleYieldNs = 1000000;

/** Waits until every worker has finished the blocks the root released (it
 * waits at the slot the next parallel block opens): a driver stepped without
 * pace would otherwise run ahead of sleeping workers and rightly see an
 * overload. Blocks the device thread ran alone released nothing. A worker
 * finishes a block in microseconds, and the engine benchmarks count this
 * wait in their blocks: for the first millisecond it only yields, then it
 * sleeps 100 us a look, so a slow worker costs no core. Workers that are not
 * there within kSettleLimitMs (on the monotonic clock) throw, which fails
 * the test with what it waited for (a benchmark ends with it): a stuck
 * worker never hangs the run. */
inline void settleWorkers (KpxProcessRoot& root)
{
	// The clock is read once a worker is found not there yet: a root
	// without workers, or workers already settled, costs the benchmarks'
	// blocks no read of it (some 30 ns a block on a virtual machine).
	int64 start = -1;
	int64 deadline = 0;
	for (int32 i = 0; i < root.getWorkerCount (); i++)
		while (root.getWorker (i)->getRingIndex () != root.getNextRingSlot () && !root.isOverloaded ())
		{
			const int64 now = SysThread::monotonicNanoseconds ();
			if (start < 0)
			{
				start = now;
				deadline = start + int64 (kSettleLimitMs) * 1000000;
			}
			if (now - start < kSettleYieldNs)
			{
				std::this_thread::yield ();
				continue;
			}
			if (now > deadline)
				throw std::runtime_error ("settleWorkers: worker " + std::to_string (i) + " still stands at ring slot " +
				                          std::to_string (root.getWorker (i)->getRingIndex ()) + ", not at the next slot " +
				                          std::to_string (root.getNextRingSlot ()) + ", after " +
				                          std::to_string (kSettleLimitMs) + " ms");
			SysThread::sleepNanoseconds (100000);
		}
}

/** Steps blocks, each after the workers have finished the one before. */
inline void stepSettled (KpxProcessRoot& root, TestDeviceDriver& driver, int32 blocks)
{
	for (int32 b = 0; b < blocks; b++)
	{
		settleWorkers (root);
		driver.step (1);
	}
	settleWorkers (root);
}

/** Owns the nodes a test makes (operators unlink themselves when released,
 * so the order does not matter). Release only while the root does not run
 * them: after it is stopped or gone. */
struct NodeOwner
{
	std::vector<IPtr<KpxProcessNode>> nodes;
	template <class T> T* own (T* node)
	{
		nodes.push_back (IPtr<KpxProcessNode>::adopt (node));
		return node;
	}
};

/** A root with one chain unit, the sample kernels and a buffer pool, for
 * operator tests and benchmarks: start after the environment is set, stop at
 * the end. The program makes the sample kernels at start-up; a rig makes
 * them itself and leaves the process as it found it. */
struct OperatorRig : NodeOwner
{
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxProcessRoot* root = new KpxProcessRoot;
	ChainUnit* unit = nullptr;
	KpxBufferPool pool;
	int32 frames = 0;

	void start ()
	{
		root->activate ();
		root->resumeAllPending ();
		root->endGraphEdit (); // the edit a root is born in
		root->beginGraphEdit ();
		unit = own (new ChainUnit);
		root->addChild (unit);
		frames = root->getBlockSize ();
	}
	void stop ()
	{
		root->markGraphChanged ();
		root->resumeAllPending ();
		root->release ();
		nodes.clear ();
		if (madePrimitives)
			stopPrimitiveModules ();
	}
	template <class T>
	T* add (T* node)
	{
		own (node);
		unit->addChild (node);
		return node;
	}
	/** Resolves the buffers in processing order. */
	void resolve (std::initializer_list<KpxOperator*> ops)
	{
		pool.prepare (frames, 0, false);
		for (KpxOperator* op : ops)
			op->resolveBuffers (&pool);
	}
};

/** A graph of gain units that each copy a pin (unit i: pin i mod pins), scale
 * it by 1 + i / 64, and a mixing unit that sums them into output pin 0.
 * The units belong to the root (children); the graph object only names them.
 * With engineOperators the gains and the sum are the engine's own operators
 * (KpxOpGainVu, KpxOpMerger) and every unit offers its flat form, so the
 * root runs the graph by its flat schedule. */
struct GainGraph : NodeOwner
{
	std::vector<ChainUnit*> units;
	std::vector<KpxOpGainVu*> gains; ///< with engineOperators
	ChainUnit* sum = nullptr;
	KpxOpMerger* merger = nullptr; ///< with engineOperators

	/** Builds inside an edit of the root; the caller pays the edit with
	 * resumeAllPending. */
	void build (KpxProcessRoot& root, TestDeviceDriver& driver, int32 count, bool engineOperators = false)
	{
		root.beginGraphEdit ();
		sum = own (new ChainUnit ("sum"));
		sum->flatForm = engineOperators;
		KpxOperator* mix = nullptr;
		if (engineOperators)
			mix = merger = own (new KpxOpMerger ("mix", genericArrangement (count)));
		else
			mix = own (new MixOperator (count));
		auto* out = own (new OutputOperator (driver, 0, 1));
		sum->addChild (mix);
		sum->addChild (out);
		out->connectInput (0, -1, mix, 0, -1);
		for (int32 i = 0; i < count; i++)
		{
			auto* unit = own (new ChainUnit ("gain"));
			unit->flatForm = engineOperators;
			auto* in = own (new InputOperator (driver, i % driver.countInputPins ()));
			const float level = 1.0f + static_cast<float> (i) / 64.0f;
			KpxOperator* gain = nullptr;
			if (engineOperators)
			{
				auto* vu = own (new KpxOpGainVu);
				vu->applyArrangements (genericArrangement (1), genericArrangement (1));
				vu->setGain (level);
				gains.push_back (vu);
				gain = vu;
			}
			else
				gain = own (new GainOperator (1, level));
			unit->addChild (in);
			unit->addChild (gain);
			gain->connectInput (0, -1, in, 0, -1);
			mix->connectInput (0, -(i + 1), gain, 0, -1);
			unit->feeds (sum);
			root.addChild (unit);
			units.push_back (unit);
		}
		root.addChild (sum);
		root.markGraphChanged ();
	}

	/** The expected output sample at a device position, summed in the same order. */
	float expected (int32 pins, int64 position) const
	{
		float total = 0;
		for (size_t i = 0; i < units.size (); i++)
			total += TestDeviceDriver::counterSample (static_cast<int32> (i) % pins, position) *
			         (1.0f + static_cast<float> (i) / 64.0f);
		return total;
	}
};

} // namespace EngineTest
