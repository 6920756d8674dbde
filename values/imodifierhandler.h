// IModifierHandler: offered by a value's target that reacts to the modifier
// keys of a click on one of its controls (a mixer channel's exclusive solo
// or selection). The controls of the user interface call it through
// UControl::notifyModifierHandler; it lives with the values its targets hold.
// Main thread.
#pragma once

#include "core/funknown.h"

class IModifierHandler : public FUnknown
{
public:
	/** The clicked control's value and the held modifiers (1 Shift, 2
	 * Option, 4 Command, 8 Control); answers the value's tag. */
	virtual int32 handleModifierClick (FUnknown* value, int32 modifiers) = 0;

	static constexpr FUID iid{0x7D2E5A13, 0x4C9F4E80, 0xA6B1D357, 0x08E2F91C};

protected:
	~IModifierHandler () = default;
};
