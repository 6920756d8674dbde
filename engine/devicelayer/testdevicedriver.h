// A device driver without hardware: it calls a Tirox::IProcessor once per
// block, in one of three modes, with buffers of its own for its pins.
//
// - step: the caller runs blocks on its own thread, one call per block;
// - paced: a thread of the driver runs a block every block period
//   (DevicePacer: CLOCK_MONOTONIC, absolute deadlines, late blocks caught up);
// - free-running: the thread runs blocks back to back.
//
// Every input pin carries a counter signal: the sample at device position p of
// pin i is i * 2^18 + (p mod 2^18), exact in float32 for up to 64 pins, so a
// test can tell the pin and the position of every sample that comes out.
// Output pins are cleared before every block (the engine adds into them).
#pragma once

#include "engine/devicelayer/devicepacer.h"
#include "engine/devicelayer/tiroxprocessor.h"

#include <atomic>
#include <vector>

class TestDeviceDriver
{
public:
	enum Mode
	{
		kStep,
		kPaced,
		kFreeRunning
	};

	static constexpr int32 kCounterBits = 18;
	static constexpr int64 kCounterSpan = int64 (1) << kCounterBits;
	static constexpr int32 kMaxPins = 64;

	/** Pins are limited to 64 per direction (the counter's range). */
	TestDeviceDriver (int32 inputPins, int32 outputPins, int32 blockSize, double sampleRate);
	~TestDeviceDriver ();
	TestDeviceDriver (const TestDeviceDriver&) = delete;
	TestDeviceDriver& operator= (const TestDeviceDriver&) = delete;

	/** The processor called per block (a reference is held); while stopped. */
	void setProcessor (Tirox::IProcessor* processor);

	/** Step mode: runs blocks on the calling thread. False while a thread runs. */
	bool step (int32 blocks = 1);
	/** Starts the driver's thread in paced or free-running mode. */
	bool start (Mode mode);
	/** Stops the thread and waits for its last block. */
	void stop ();
	/** Whether the driver's thread runs (step mode counts as stopped). */
	bool isRunning () const { return pacer.isRunning (); }
	Mode getMode () const { return mode; }

	int32 getBlockSize () const { return blockSize; }
	double getSampleRate () const { return sampleRate; }
	int32 countInputPins () const { return static_cast<int32> (inputs.size ()); }
	int32 countOutputPins () const { return static_cast<int32> (outputs.size ()); }
	/** The pin's buffer of one block; stays valid while the driver lives. */
	float* getInputBuffer (int32 pin) const;
	float* getOutputBuffer (int32 pin) const;
	/** Device position of the next block. */
	int64 getDevicePosition () const { return position.load (std::memory_order_acquire); }
	int64 countBlocks () const { return blocks.load (std::memory_order_acquire); }

	/** The next block starts frames later than it would (a device jump). */
	void skip (int64 frames) { pendingSkip.fetch_add (frames); }
	/** The next block tells the processor that frames the server never
	 * delivered came before it (Tirox::DeviceBuffers::unseenFrames, a late
	 * JACK cycle): its position follows the last block's all the same. */
	void leaveUnseen (int64 frames) { pendingUnseen.fetch_add (frames); }
	/** The next block reaches the processor nanoseconds late: its system
	 * time lies that much after its position's (virtual time; a wake-up
	 * late on a loaded machine). Once. */
	void arriveLate (int64 nanoseconds) { pendingLate.fetch_add (nanoseconds); }
	/** The stream stopped and started again, the next block frames later (a
	 * driver restarted by the device layer: a new stream epoch). */
	void restart (int64 frames)
	{
		streamEpoch.fetch_add (1, std::memory_order_acq_rel);
		skip (frames);
	}
	/** Step mode: system times follow the position exactly (start + position
	 * / rate) instead of the host clock. */
	void setVirtualTime (bool on, int64 startNanoseconds = 0);

	/** What the blocks tell the processor had gone of their period before
	 * they reached it (Tirox::DeviceBuffers::cycleElapsed; 0 by default). */
	void setCycleElapsed (int64 nanoseconds) { cycleElapsed.store (nanoseconds, std::memory_order_relaxed); }

	/** Called on the driving thread after every block with the block's device
	 * position; the output buffers hold the block then. */
	using BlockObserver = void (*) (void* context, const TestDeviceDriver& driver, int64 devicePosition);
	void setBlockObserver (BlockObserver observer, void* context);

	/** Called on the driving thread after the counter filled the input
	 * pins and before the processor runs, with the pins' buffers and the
	 * block's device position: a test shapes a block's input (silence, -0,
	 * a level under the engine's silence threshold). Tests only: the
	 * program runs no test driver, so it sets none. */
	using InputShaper = void (*) (void* context, float* const* inputs, int32 pins, int32 frames,
	                              int64 devicePosition);
	void setInputShaper (InputShaper shaper, void* context);

	/** The counter sample of a pin at a device position. */
	static float counterSample (int32 pin, int64 devicePosition);
	/** Splits a counter sample; false when the value is no counter sample. */
	static bool decodeCounter (float value, int32& pin, int64& positionModulo);

private:
	std::vector<float*> inputs;
	std::vector<float*> outputs;
	int32 blockSize;
	double sampleRate;
	Tirox::IProcessor* processor = nullptr;
	std::atomic<int64> position {0};
	std::atomic<int64> blocks {0};
	std::atomic<int64> pendingSkip {0};
	std::atomic<int64> pendingLate {0};
	std::atomic<int64> pendingUnseen {0};
	std::atomic<int64> cycleElapsed {0};
	std::atomic<uint32> streamEpoch {0};
	bool virtualTime = false;
	int64 virtualStart = 0;
	Mode mode = kStep;
	BlockObserver observer = nullptr;
	void* observerContext = nullptr;
	InputShaper shaper = nullptr;
	void* shaperContext = nullptr;
	DevicePacer pacer;

	void runBlock ();
};
