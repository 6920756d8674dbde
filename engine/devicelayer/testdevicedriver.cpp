/*
 * Runs a simulated audio device in memory: each block fills the input pins with a counter that
 * encodes pin and position, clears the outputs, calls the processor and then the observer, and
 * moves the position on. runBlock does all of this, called either by step on the caller's thread
 * or by the pacer between start and stop. Pending skips, lateness and unseen frames are atomics
 * that a block takes by exchanging them for zero, so each request acts once.
 */
#include "engine/devicelayer/testdevicedriver.h"

#include "core/alignedalloc.h"
#include "core/fthread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TestDeviceDriver::TestDeviceDriver (int32 inputPins, int32 outputPins, int32 blockSize, double sampleRate)
: blockSize (std::max (blockSize, 1)),
  sampleRate (sampleRate),
  pacer ("Test device driver", [] (void* driver, int64) { static_cast<TestDeviceDriver*> (driver)->runBlock (); },
         this)
{
	// The member is meant, not the parameter of the same name: it is raised to at least 1, so a
	// block size of 0 still gets buffers of one frame.
	int32 bytes = this->blockSize * static_cast<int32> (sizeof (float));
	for (int32 i = 0; i < std::clamp (inputPins, 0, kMaxPins); i++)
	{
		inputs.push_back (static_cast<float*> (alignedAlloc (bytes, 16)));
		std::memset (inputs.back (), 0, bytes);
	}
	for (int32 i = 0; i < std::clamp (outputPins, 0, kMaxPins); i++)
	{
		outputs.push_back (static_cast<float*> (alignedAlloc (bytes, 16)));
		std::memset (outputs.back (), 0, bytes);
	}
}

TestDeviceDriver::~TestDeviceDriver ()
{
	// The pacer's callback uses the processor and the buffers, so it is stopped before either is
	// given up.
	stop ();
	setProcessor (nullptr);
	for (float* buffer : inputs)
		alignedFree (buffer);
	for (float* buffer : outputs)
		alignedFree (buffer);
}

void TestDeviceDriver::setProcessor (Tirox::IProcessor* newProcessor)
{
	// The new reference is taken before the old one is released, so setting the same processor
	// again can't drop its last reference in between.
	if (newProcessor)
		newProcessor->addRef ();
	if (processor)
		processor->release ();
	processor = newProcessor;
}

float* TestDeviceDriver::getInputBuffer (int32 pin) const
{
	return pin >= 0 && pin < countInputPins () ? inputs[pin] : nullptr;
}

float* TestDeviceDriver::getOutputBuffer (int32 pin) const
{
	return pin >= 0 && pin < countOutputPins () ? outputs[pin] : nullptr;
}

void TestDeviceDriver::setVirtualTime (bool on, int64 startNanoseconds)
{
	virtualTime = on;
	virtualStart = startNanoseconds;
}

void TestDeviceDriver::setBlockObserver (BlockObserver newObserver, void* context)
{
	observer = newObserver;
	observerContext = context;
}

void TestDeviceDriver::setInputShaper (InputShaper newShaper, void* context)
{
	shaper = newShaper;
	shaperContext = context;
}

float TestDeviceDriver::counterSample (int32 pin, int64 devicePosition)
{
	// The position modulo the span (a power of two) by its low bits, which
	// are that modulo for a negative position too.
	static_assert ((kCounterSpan & (kCounterSpan - 1)) == 0, "the span a power of two");
	const int64 wrapped = devicePosition & (kCounterSpan - 1);
	return static_cast<float> ((static_cast<int64> (pin) << kCounterBits) + wrapped);
}

bool TestDeviceDriver::decodeCounter (float value, int32& pin, int64& positionModulo)
{
	// The negated comparison also turns away NaN, for which every ordered comparison is false.
	// Fractions are refused too, so a sample that was scaled or mixed to a non-integer doesn't
	// decode.
	if (!(value >= 0) || value >= static_cast<float> (kMaxPins * kCounterSpan) || std::floor (value) != value)
		return false;
	auto whole = static_cast<int64> (value);
	pin = static_cast<int32> (whole >> kCounterBits);
	positionModulo = whole & (kCounterSpan - 1);
	return true;
}

void TestDeviceDriver::runBlock ()
{
	// A skip moves this block's start: at position 640 with 300 frames pending, the block starts
	// at 940 and the next one follows from there.
	int64 at = position.load (std::memory_order_relaxed) + pendingSkip.exchange (0);
	// counterSample's values in 32-bit integers (every value lies below
	// 2^24, so it and its float are exact): a loop the compiler takes four
	// or eight samples a step, where the 64-bit conversion went one sample
	// at a time (some 100 ns of every 64-frame block, a cost no device has).
	static_assert (int64 (kMaxPins) * kCounterSpan <= (int64 (1) << 24), "every counter exact in float32");
	constexpr int32 kWrap = static_cast<int32> (kCounterSpan - 1);
	const int32 from = static_cast<int32> (at & (kCounterSpan - 1));
	for (int32 pin = 0; pin < countInputPins (); pin++)
	{
		float* buffer = inputs[pin];
		const int32 base = pin << kCounterBits;
		for (int32 i = 0; i < blockSize; i++)
			buffer[i] = static_cast<float> (base + ((from + i) & kWrap));
	}
	if (shaper)
		shaper (shaperContext, inputs.data (), countInputPins (), blockSize, at);
	for (float* buffer : outputs)
		std::memset (buffer, 0, sizeof (float) * blockSize);
	// Virtual time is computed from the position, not summed per block, so rounding doesn't build
	// up and a skip moves the time along: at 48000 Hz, position 96000 lies 2 s after the start.
	int64 systemTime = virtualTime ? virtualStart + static_cast<int64> (static_cast<double> (at) * 1e9 / sampleRate)
	                               : hostTimeNanoseconds ();
	systemTime += pendingLate.exchange (0);
	if (processor)
	{
		Tirox::DeviceBuffers buffers {inputs.data (),
		                              countInputPins (),
		                              outputs.data (),
		                              countOutputPins (),
		                              blockSize,
		                              cycleElapsed.load (std::memory_order_relaxed),
		                              streamEpoch.load (std::memory_order_acquire)};
		// Taken only when a processor is there to be told; without one the count stays pending.
		buffers.unseenFrames = pendingUnseen.exchange (0);
		processor->processBuffers (systemTime, at, buffers);
	}
	if (observer)
		observer (observerContext, *this, at);
	// Stored after the callbacks return, and before the block count, so a thread that acquires the
	// new count also sees the new position.
	position.store (at + blockSize, std::memory_order_release);
	blocks.fetch_add (1, std::memory_order_acq_rel);
}

bool TestDeviceDriver::step (int32 count)
{
	// Refused while the pacer runs, since two threads in runBlock would share the buffers and the
	// position.
	if (isRunning ())
		return false;
	for (int32 i = 0; i < count; i++)
		runBlock ();
	return true;
}

bool TestDeviceDriver::start (Mode newMode)
{
	if (newMode == kStep || isRunning ())
		return false;
	mode = newMode;
	// Nanoseconds per block, fraction cut off: 64 frames at 48000 Hz give 1333333. The other mode
	// passes 0.
	const auto period = newMode == kPaced ? static_cast<int64> (blockSize * 1e9 / sampleRate) : 0;
	if (!pacer.start (period, DevicePacer::kCatchUp, 2))
	{
		mode = kStep;
		return false;
	}
	return true;
}

void TestDeviceDriver::stop ()
{
	pacer.stop ();
	mode = kStep;
}
