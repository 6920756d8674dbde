// The layer's JACK driver: records from and plays to a running JACK server
// (jackd, or another server that offers JACK's interface). libjack is loaded
// at run time, so a machine without it offers the dummy driver alone; the
// driver never starts a server itself.
//
// Its pins mirror the server's physical ports (capture pins its physical
// outputs, playback pins its physical inputs), each with a port of our
// client connected to it when the device opens. JACK's buffers live one
// cycle: the process callback copies them to pin buffers of our own (room
// for JACK's largest block, so they never move) and back. Device positions
// count the frames the server delivered, from the frame time of the first
// cycle: a late cycle (its frame time jumped), a repeated or a backward one
// brings exactly its frames after the ones before; a cycle that is not run
// (stopped, or of a block size the engine has not taken yet) is a jump of the
// position. The frames a late cycle's jump passed over never reached us: the
// block after them carries their count (DeviceBuffers::unseenFrames), so the
// recorder tells the loss, and the journal counts them at the stream's stop. The client's notifications (server gone, block size, rate,
// port changes) only post messages, handled on the main thread.
#pragma once

#include "engine/devicelayer/tiroxlayer.h"

namespace Tirox {

class JackDriver
{
public:
	/** The driver when libjack loads on this machine; else null. */
	static std::unique_ptr<Driver> create ();
	/** What an open tells when the server did not answer within the open
	 * limit (a server wedged by a client killed mid-cycle holds libjack's
	 * open forever): the open fails as without a server, at once from then
	 * on until that open returns. */
	static constexpr const char8* kNoAnswer = "The JACK server does not answer.";
	/** Whether the last open of a JACK device found the server not
	 * answering (kNoAnswer). Any thread. */
	static bool wasLastOpenUnanswered ();
	/** How long an open waits for the server, in seconds; setOpenLimit
	 * answers the one before. Main thread. */
	static constexpr double kOpenLimitSeconds = 10;
	static double getOpenLimit ();
	/** The program leaves it unset: its opens wait kOpenLimitSeconds, a
	 * test's wedged stand-in server only a moment. */
	static double setOpenLimit (double seconds);
	/** The 64-bit position of a 32-bit frame time after the one at last:
	 * always forward, across the counter's wrap. */
	static int64 extendFrameTime (int64 last, uint32 frameTime);
};

} // namespace Tirox
