// A growable byte buffer: a capacity, a fill size and a growth step.
//
// The memory comes from the C heap (malloc, realloc, free), so it can be
// handed to other owners (detach). Appending and inserting operations grow
// the capacity to the smallest multiple of the growth step (4096 unless set)
// that holds the new bytes. The fill size also serves as the read cursor of
// get. No locking: one thread at a time.
#pragma once

#include "core/ftypes.h"

class ConstString;
class String;

class Buffer
{
public:
	static constexpr int32 kDefaultGrowthStep = 4096;

	Buffer ();
	// capacity bytes (filled with the byte), fill 0; capacity 0 when the
	// allocation fails.
	explicit Buffer (uint32 capacity);
	Buffer (uint32 capacity, uint8 fill);
	// A copy of the bytes: capacity and fill are the size.
	Buffer (const void* data, uint32 size);
	// Same capacity, fill and step; the whole capacity is copied.
	Buffer (const Buffer& other);
	Buffer& operator= (const Buffer& other) { return assign (other); }
	virtual ~Buffer ();

	// Converts 8-bit contents to 16-bit in place with the code page (a
	// terminator is appended first when missing). The capacity becomes twice
	// the 8-bit fill, the fill the bytes of the 16-bit text without its
	// terminator. True for an empty buffer; false, contents kept, when the
	// text does not convert.
	virtual bool toWideString (int32 codePage = 0);
	// Converts 16-bit contents to 8-bit in place the same way; the fill
	// becomes the bytes of the 8-bit text without its terminator.
	virtual bool toMultiByte (int32 codePage = 0);

	Buffer& assign (const Buffer& other);
	// Frees its own memory and takes the other's memory, capacity and fill,
	// leaving the other empty. The growth steps stay as they were.
	void take (Buffer& other);
	// Hands the memory to the caller, who frees it with free (); the buffer
	// is left empty.
	void* detach ();

	// Reallocates to exactly n bytes (n 0 frees); the fill is cut to the new
	// capacity. True when the outcome matches the request.
	bool setCapacity (uint32 n);
	// Ensures n bytes, rounding the capacity up to a multiple of the step.
	bool reserve (uint32 n);
	bool shrinkToFit ();
	bool setFillSize (uint32 n);

	uint32 getCapacity () const { return capacity_; }
	uint32 getFillSize () const { return fill_; }
	int32 getGrowthStep () const { return step_; }
	void setGrowthStep (int32 step) { step_ = step; }
	void* getAddress () const { return memory_; }

	// The byte at index, or a scratch byte (set to 0 first) beyond the capacity.
	uint8* at (uint32 index);

	// Appending: false for null data or when growing fails. Appending within
	// the capacity is inline (writers of text append a few bytes at a time);
	// nothing to append (size - 1 wraps) takes the out-of-line path.
	bool put (const void* data, uint32 size)
	{
		if (data && size - 1 < capacity_ - fill_)
		{
			__builtin_memmove (memory_ + fill_, data, size);
			fill_ += size;
			return true;
		}
		return putGrowing (data, size);
	}
	bool put (char c) { return put (&c, 1); }
	bool put (uchar c) { return put (&c, 1); }
	// One 16-bit unit in host order.
	bool put (char16 c) { return put (&c, 2); }
	// A text without its terminator; an empty text appends nothing.
	bool put (const char* text) { return text && put (text, (uint32)__builtin_strlen (text)); }
	bool put (const char16* text);
	// The string's 16-bit form and a 16-bit terminator (an 8-bit string is
	// converted with the default code page); false for a string without text.
	bool put (const ConstString& string);

	// Copies up to size bytes, at most capacity - fill, from the fill
	// position and advances the fill; answers the number copied.
	uint32 get (void* target, uint32 size);

	// Insert at the start.
	bool prepend (char c);
	bool prepend (char16 c);
	// False for null or an empty text.
	bool prepend (const char* text);
	bool prepend (const char16* text);

	// delta > 0 opens delta bytes at at (the opened bytes keep what was
	// there); delta < 0 closes -delta bytes at at. The fill follows.
	bool shiftTail (uint32 at, int32 delta);
	// Moves the whole capacity's contents by amount bytes (positive towards
	// the end) and fills what opens with the fill byte.
	void shift (int32 amount, uint8 fill);
	// Copies size bytes from one offset to another (overlap allowed); the
	// capacity grows to exactly to + size when needed; the fill stays.
	bool copyWithin (uint32 from, uint32 to, uint32 size);
	void fillTail (uint8 byte);
	void fillAll (uint8 byte);

	// Same capacity and the same bytes across the whole capacity.
	bool equals (const Buffer& other) const;
	bool operator== (const Buffer& other) const { return equals (other); }

	// Reads upper- or lower-case hexadecimal digits, two per byte. False for
	// null, empty or odd texts and at the first character that is no digit;
	// the fill is then 0.
	bool fromHexString (const char* hex);
	// The whole capacity as upper-case hexadecimal digits, handed to out as
	// its new 8-bit text; false without memory.
	bool toHexString (String& out) const;

protected:
	// The growth rule: the capacity becomes the smallest multiple of the
	// step that holds needed bytes (a step of 0 or less becomes 4096 first).
	bool growFor (uint64 needed);
	bool insertBytes (const void* data, uint32 size);
	bool putGrowing (const void* data, uint32 size);

	uint8* memory_;
	uint32 capacity_;
	uint32 fill_;
	int32 step_;
};
