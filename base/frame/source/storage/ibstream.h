// The byte-stream interface: read, write, seek and tell with result codes.
// Code that knows only interfaces (plug-ins, codecs, attribute archives)
// reaches streams through it.
#pragma once

#include "core/funknown.h"

class IBStream : public FUnknown
{
public:
	// Seek modes.
	enum : int32
	{
		kSeekSet = 0, ///< from the start
		kSeekCur = 1, ///< from the current position
		kSeekEnd = 2, ///< relative to the end
	};

	/** Reads up to count bytes. kResultOk, or kResultFalse for a short or
	 * failed transfer; bytesRead (when not null) receives the count. */
	virtual tresult read (void* buffer, int32 count, int32* bytesRead) = 0;
	/** Writes count bytes; results as read. */
	virtual tresult write (const void* buffer, int32 count, int32* bytesWritten) = 0;
	/** Moves the position; result (when not null) receives the new one.
	 * kResultFalse when the seek failed. */
	virtual tresult seek (int64 position, int32 mode, int64* result) = 0;
	/** kInvalidArgument when position is null. */
	virtual tresult tell (int64* position) = 0;

	static constexpr FUID iid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};

protected:
	~IBStream () = default;
};
