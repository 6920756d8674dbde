// A mixer channel's quick controls: a fixed number of slots, each assigned
// one parameter value of a device of the channel (or free). The channel
// answers its quick-control object under the name "quickControls"; the
// hosted processor fills it from a remote representation.
//
// Threads: the main thread.
#pragma once

#include "core/funknown.h"

class UValue;

class IQuickControls : public FUnknown
{
public:
	virtual int32 countSlots () = 0;
	/** The value assigned to the slot, null when free or out of range. */
	virtual UValue* getAssignment (int32 slot) = 0;
	/** Assigns the value to the slot (null frees it); false out of range. */
	virtual bool assign (int32 slot, UValue* value) = 0;

	static constexpr FUID iid{0x2C9A7E15, 0x4B3D4F60, 0x8A17E2C4, 0x95D03B7E};

protected:
	~IQuickControls () = default;
};
