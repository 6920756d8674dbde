// The audio device layer's entry into the engine: once per audio block the
// layer calls processBuffers on its own thread with the block's system time
// in nanoseconds (CLOCK_MONOTONIC), the device's sample position and the
// pins' buffers of the block. The
// processing root implements it; drivers call nothing else of the engine.
#pragma once

#include "core/funknown.h"

namespace Tirox {

/** The device's buffers of one block: the capture pins' (the input the driver
 * copied in) and the playback pins' (cleared, the engine adds into them),
 * each of frames samples, valid while the call lasts. */
struct DeviceBuffers
{
	float* const* captures = nullptr;
	int32 captureCount = 0;
	float* const* playbacks = nullptr;
	int32 playbackCount = 0;
	int32 frames = 0;
	/** How much of the block's period (nanoseconds) had gone when the
	 * device's cycle reached the processor (a server's cycle starts before
	 * its clients run); 0 when the driver does not know. */
	int64 cycleElapsed = 0;
	/** Moves on whenever the device layer starts the device's stream again
	 * (a driver stopped and started, a new block size or rate, another
	 * device): set on the main thread while no block runs, so a jump of the
	 * position between blocks of two epochs is a restart, never a dropout. */
	uint32 streamEpoch = 0;
	/** Frames of the device's clock right before this block that its server
	 * never delivered (a JACK cycle whose frame time jumped past the frames
	 * it delivered before): the block still follows the one before in the
	 * position, the input just lacks them. 0 for drivers whose position
	 * jumps over what they lost instead (a dropout). */
	int64 unseenFrames = 0;
};

/** Operations keep this order. */
class IProcessor : public FUnknown
{
public:
	/** One block. Called on the device layer's thread: must allocate nothing,
	 * take no blocking lock, make no system call and throw nothing. Answers 0. */
	virtual tresult process (int64 systemTime, int64 devicePosition) = 0;
	/** One block with the device's buffers, which the drivers call: a
	 * processor that has to stand still for a moment keeps the block's input
	 * and processes it later. Others process as process does. Called as
	 * process is, with its rules. */
	virtual tresult processBuffers (int64 systemTime, int64 devicePosition, const DeviceBuffers& buffers)
	{
		return process (systemTime, devicePosition);
	}

	static constexpr FUID iid{0x5A3C70E1, 0x9B2D4F60, 0x8E17C4A2, 0x3D9B65F1};

protected:
	~IProcessor () = default;
};

} // namespace Tirox
