// The running stream as the device layer publishes it: the open device's
// output latency, block size and rate, and whether its stream runs. The
// layer's devices publish it where their stream starts and stops and where
// a device opens and closes (main thread); a producer on any thread (the
// stream player's) reads it lock-free instead of walking the device-layer
// manager, whose objects are the main thread's.
//
// One record for the process (one layer, one open device at a time): a
// sequence count around atomic fields, so a reader sees the fields of one
// publication whole (never the block size of one stream with the rate of
// the next) and retries while a publication is under way (yielding then:
// the publisher's few stores). Reading takes no lock and allocates nothing;
// it is no reader for the audio thread.
#pragma once

#include "core/ftypes.h"

namespace Tirox {

struct RunningStream
{
	enum State : int32
	{
		/** No device layer has spoken (none in the process, or it went): the
		 * engine is driven by something else (the tests' drivers). */
		kUnknown = 0,
		/** The layer has no open device: nothing plays. */
		kNoDevice = 1,
		/** A device is open, its stream stopped: nothing plays. */
		kStopped = 2,
		/** The stream runs: blocks come. */
		kRunning = 3
	};

	State state = kUnknown;
	/** The stream's epoch (LayerDevice::getStreamEpoch) when it was published. */
	uint32 epoch = 0;
	/** Frames; 0 without a device. */
	int32 blockSize = 0;
	/** The device's rate times its pull factor; 0 without a device. */
	double sampleRate = 0;
	/** The device's output latency in frames; 0 without a device. */
	int64 outputLatency = 0;

	/** Whether blocks may come: the stream runs, or no layer says otherwise. */
	bool mayPlay () const { return state == kRunning || state == kUnknown; }
	/** Whether a device layer published the fields (a device is open). */
	bool hasDevice () const { return state == kStopped || state == kRunning; }

	/** The last publication. Any thread: lock-free, no allocation. */
	static RunningStream current ();
	/** Replaces the record. The layer's (main thread); a second publisher
	 * waits for the first, and a reader never sees a half. */
	static void publish (const RunningStream& stream);
};

} // namespace Tirox
