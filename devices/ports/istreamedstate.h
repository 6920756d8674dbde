// IStreamedDeviceState: a device whose state stored with a project can be
// written straight into the project's binary form and read straight back
// from it, with no set of entries made (a mixer of hundreds of channels).
#pragma once

#include "core/funknown.h"

class CmObject;
class FAttributeReader;

class IStreamedDeviceState : public FUnknown
{
public:
	/** A set standing for the device's state now (an FStreamedSet, the
	 * caller's reference), which writes the same entries as the device's
	 * storeAttributes when an archive writes it; null when this state needs
	 * the set form (the studio then takes storeAttributes). */
	virtual CmObject* createStreamedState () = 0;
	/** The device's loadAttributes of the state stored so, read straight
	 * from the set at the reader's cursor (an FBinarySet's bytes) with no
	 * set of entries made where it can. False as loadAttributes fails. */
	virtual bool readStreamedState (FAttributeReader& reader) = 0;

	static constexpr FUID iid {0x5B0E3C71, 0x92A44D1E, 0x8F6B27C3, 0x1DA9E054};

protected:
	~IStreamedDeviceState () = default;
};
