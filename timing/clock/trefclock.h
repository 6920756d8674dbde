// The mapping from host time to play time that the transport keeps time by
// (IRefClock): its own TReferenceClock by default, or the engine's clock,
// which follows the device. A header of its own so that the engine's clock
// can implement it without the transport's scheduling declarations.
#pragma once

#include "core/funknown.h"

/** Maps host time to play time, both in seconds. Operations keep this order. */
class IRefClock : public FUnknown
{
public:
	virtual void setReference (double hostTime, double playTime) = 0;
	virtual double toPlayTime (double hostTime) = 0;
	virtual double toHostTime (double playTime) = 0;
	/** The transport stopped at playTime: play time no longer runs on from
	 * the last reference until the next setReference. A clock that others
	 * follow (the engine's) stops saying that the transport runs. */
	virtual void standStill (double playTime) = 0;

	static constexpr FUID iid{0x3C4E5A61, 0x7B8C4D9E, 0xA0B1C2D3, 0xE4F50617};

protected:
	~IRefClock () = default;
};
