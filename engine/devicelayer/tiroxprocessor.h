// The audio device layer's entry into the engine: once per audio block the
// layer calls process on its own thread with the block's system time in
// nanoseconds (CLOCK_MONOTONIC) and the device's sample position. The
// processing root implements it; drivers call nothing else of the engine.
#pragma once

#include "core/funknown.h"

namespace Tirox {

/** Operations keep this order. */
class IProcessor : public FUnknown
{
public:
	/** One block. Called on the device layer's thread: must allocate nothing,
	 * take no blocking lock, make no system call and throw nothing. Answers 0. */
	virtual tresult process (int64 systemTime, int64 devicePosition) = 0;

	static constexpr FUID iid{0x5A3C70E1, 0x9B2D4F60, 0x8E17C4A2, 0x3D9B65F1};

protected:
	~IProcessor () = default;
};

} // namespace Tirox
