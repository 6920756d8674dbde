// The warp between a timeline and a linear one: audio positions laid onto a
// view's time axis (the audio's warp contexts), and the optional warp of a
// model context between its local timeline and a linear one.
#pragma once

#include "core/funknown.h"

class TTimeDomain;

/** Positions through a warp. Operations keep this order. */
class IWarpContext : public FUnknown
{
public:
	virtual double warp (double position) = 0;
	virtual double unwarp (double position) = 0;
	virtual void setDomain (const TTimeDomain& domain) = 0;
	virtual void getDomain (TTimeDomain& domain) = 0;

	static constexpr FUID iid{0x2A483903, 0xE0954829, 0xB71AB2AC, 0xF0497E66};

protected:
	~IWarpContext () = default;
};

/** Hands model contexts the warps of their containers (process-wide, see
 * MContext::setWarpProvider). Main thread. */
class IContextWarpProvider : public FUnknown
{
public:
	/** A warp for the object (a container event or a data node; a
	 * reference for the caller), or null when it has none. */
	virtual IWarpContext* createWarp (FUnknown* object) = 0;

	static constexpr FUID iid{0x6D1F3A52, 0x8E2C4B07, 0xA5930C1E, 0x47B2D968};

protected:
	~IContextWarpProvider () = default;
};
