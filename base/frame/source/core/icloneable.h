// ICloneable: the interface through which an object that is known only by
// its interfaces is asked for a copy of itself.
#pragma once

#include "core/funknown.h"

class ICloneable : public FUnknown
{
public:
	/** A new copy of the object (one reference, the caller's), or null. */
	virtual FUnknown* clone () = 0;

	static constexpr FUID iid {0x5B1B7A1C, 0x3E0E4E52, 0x9C53D1A7, 0x2F1D6C11};

protected:
	~ICloneable () = default;
};
