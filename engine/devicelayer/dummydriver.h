// Driver 0 of the device layer, the default of tests and CI and the fallback
// of a machine whose stored driver does not open: a device without hardware.
// Its channel counts, rate and block size come from the settings group
// "TIROX Dummy" ("Inputs" and "Outputs" 0 to 256, "BlockSize" 16 to 8192,
// "SampleRate" 8000 to 384000, "Signal" 0 silent inputs, 1 the counter
// signal or 2 a tone (a sine of 110 Hz times the pin's number modulo 8 plus
// one, its level swelling and falling as a voice does: a take that looks
// like one), "Pace" 0 the clock, 1 back to back or 2 stepped by the caller,
// "InputLatency" and "OutputLatency" 0 to 65536 frames, the latencies it
// reports as hardware reports its converters'), read when it opens.
//
// Blocks are paced by CLOCK_MONOTONIC (absolute deadlines); a block the
// thread woke too late for is dropped as hardware drops it, so the device
// position jumps and never repeats or invents frames. When its stream stops,
// a stream that dropped anything says so on standard error (the journal):
// the frames and the dropouts, each by device position, length and
// monotonic time where VD_DUMMY_DROPOUTS=1 asks for them. The counter signal of
// input pin i at device position p is (i mod 256) * 2^16 + (p mod 2^16) -
// 2^23, divided by 2^23: every sample is exact in float and in a 24-bit
// take, and tells its pin and position. Output pins are cleared before every
// block (the engine adds into them).
//
// Direct monitoring: the device offers a monitoring matrix (IMonitoringMatrix,
// queried from its IDevice) and answers that it monitors in hardware; its
// direct-monitoring switch (the device setup's) decides whether the engine
// drives the matrix or monitors itself. After the engine's block it adds every input
// pin into every output pin by the committed cell gains, as an interface's
// own mixer does; a commit takes effect at the next block, all cells at
// once. JACK offers no such matrix: there monitoring stays in the engine.
#pragma once

#include "engine/devicelayer/tiroxlayer.h"

namespace Tirox {

/** Test control of a dummy device opened with "Pace" 2 (queried from its
 * IDevice). */
class IDummyControl : public FUnknown
{
public:
	/** Runs the blocks on the calling thread; false while its thread runs. */
	virtual bool step (int32 blocks) = 0;
	/** The next block starts frames later than it would (a dropped stretch). */
	virtual void skip (int64 frames) = 0;
	/** Device position of the next block. */
	virtual int64 getPosition () = 0;
	/** The device's own account of the frames its position moved past
	 * without a block since its stream started (late blocks its pace
	 * skipped, skip's frames), none before the stream's first block (nothing
	 * was due yet): what the engine's clock is to count as lost while the
	 * stream runs. */
	virtual int64 countSkippedFrames () = 0;
	/** Tests: the device's thread, once it has mixed a block's monitoring,
	 * keeps the table of cells it read until released (a stuck device
	 * thread, for the bound of a commit). */
	virtual void holdInMonitoring (bool flag) = 0;
	/** The thread holds (its block's outputs written and left alone). */
	virtual bool isHeldInMonitoring () = 0;

	static constexpr FUID iid{0x5E09B7A3, 0xC2414F1D, 0x86E03B5A, 0x9D17C460};

protected:
	~IDummyControl () = default;
};

class DummyDriver : public Driver
{
public:
	static constexpr const char8* kSettingsGroup = "TIROX Dummy";
	static constexpr int32 kMaxPins = 256;
	/** The input and output count without a setting. */
	static constexpr int32 kDefaultPins = 2;
	static constexpr int32 kMinBlockSize = 16;
	static constexpr int32 kMaxBlockSize = 8192;
	static constexpr double kMinRate = 8000;
	static constexpr double kMaxRate = 384000;
	static constexpr int32 kMaxLatency = 65536;
	/** A monitoring commit waits at most this long for the device's thread
	 * to leave the table it writes into (it reads one for a block's mix);
	 * after that it answers -1 and changes nothing. */
	static constexpr int32 kCommitLimitMs = 2000;

	enum Signal
	{
		kSilent = 0,
		kCounter = 1,
		kTone = 2
	};
	enum Pace
	{
		kClock = 0,
		kFreeRunning = 1,
		kStepped = 2
	};

	const char8* getName () const override { return "Dummy"; }
	const char16* getDisplayName () const override { return u"Dummy (no audio hardware)"; }
	LayerDevice* open (Layer& layer, String& error) override;

	/** The blocks the clock-paced dummy devices of the process dropped so
	 * far because their thread woke too late for them (a loaded machine):
	 * what a take's losses told as the device's may come from. Any thread. */
	static int64 countDroppedBlocks ();

	/** The counter sample of a pin at a device position. */
	static float counterSample (int32 pin, int64 position);
	/** The tone sample of a pin at a device position and rate. Allocates
	 * nothing, no system call: the audio thread's. */
	static float toneSample (int32 pin, int64 position, double rate);
	/** Splits a counter sample; false when the value is none. */
	static bool decodeCounter (float value, int32& pin, int64& positionModulo);
};

} // namespace Tirox
