// Receiver of an 8-bit text handed back across an interface.
#pragma once

#include "core/funknown.h"

class IStringResult : public FUnknown
{
public:
	/** Takes a copy of the text. */
	virtual void assignText (const char* text) = 0;

	static constexpr FUID iid{0x550798BC, 0x872049DB, 0x84920A15, 0x3B50B7A8};

protected:
	~IStringResult () = default;
};
