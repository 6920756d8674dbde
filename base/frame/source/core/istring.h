// Text handed back across interfaces in either width.
#pragma once

#include "core/funknown.h"

class IString : public FUnknown
{
public:
	/** Takes a copy of the 8-bit text (null: empty); the text becomes 8-bit. */
	virtual void assignText8 (const char8* text) = 0;
	/** Takes a copy of the 16-bit text (null: empty); the text becomes 16-bit. */
	virtual void assignText16 (const char16* text) = 0;
	/** The text as 8-bit (converting it in place when it is 16-bit). */
	virtual const char8* text8 () = 0;
	/** The text as 16-bit (converting it in place when it is 8-bit). */
	virtual const char16* text16 () = 0;
	/** Takes ownership of a zero-terminated buffer from the C allocator;
	 * wide selects 16-bit text. */
	virtual void adoptBuffer (void* buffer, bool wide) = 0;
	/** True when the text is held as 16-bit. */
	virtual bool isWide () = 0;

	static constexpr FUID iid {0xF99DB7A3, 0x0FC14821, 0x800B0CF9, 0x8E348EDF};

protected:
	~IString () = default;
};
