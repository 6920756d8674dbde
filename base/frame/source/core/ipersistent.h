// Persistence interface of objects that are not FObjects (plug-in objects):
// their class ID and their state in an attribute set.
#pragma once

#include "core/funknown.h"

class IAttributes;

/** Operations keep this order. Results: 0 success. */
class IPersistent : public FUnknown
{
public:
	/** Fills the 16 bytes of the object's class ID. */
	virtual tresult getClassID (char* uid) = 0;
	/** Writes the object's state into the attribute set. */
	virtual tresult saveAttributes (IAttributes* attributes) = 0;
	/** Restores the object's state from the attribute set. */
	virtual tresult loadAttributes (IAttributes* attributes) = 0;

	static constexpr FUID iid{0xBA1A4637, 0x3C9F46D0, 0xA65DBA0E, 0xB85DA829};

protected:
	~IPersistent () = default;
};
