// FixedText16: a view of a caller-owned, fixed-size array of 16-bit units
// that holds zero-terminated text (the names, titles and value texts plug-in
// interfaces exchange, 128 units for parameter titles and value strings). It
// copies, appends, narrows, widens and converts numbers without ever writing
// beyond the array, and leaves it terminated.
//
// A plain value over borrowed memory; no lock. Numbers are formatted and read
// in the C locale. Not for the audio thread where it formats numbers.
#pragma once

#include "core/ftypes.h"

class FixedText16
{
public:
	/** capacity in 16-bit units, terminator included. Writing operations need
	 * at least 1 and otherwise change nothing and answer false; a negative
	 * capacity is taken only by getLength, as "no limit". */
	FixedText16 (char16* text, int32 capacity) : text (text), capacity (capacity) {}

	/** Units before the first zero, at most the capacity; 0 for capacity 0. */
	int32 getLength () const;

	/** Copies up to the source's first zero, at most count units (negative:
	 * the capacity) and at most the capacity; the array's last unit is 0. */
	bool assign (const char16* source, int32 count = -1);
	/** The same from the current length, at most the room left. */
	bool append (const char16* source, int32 count = -1);
	/** As assign, each byte widened to one unit unchanged. */
	bool assignAscii (const char8* source, int32 count = -1);
	/** Copies up to the first zero, at most targetCount units and the
	 * capacity; the target's last unit is 0. */
	bool copyTo (char16* target, int32 targetCount) const;
	/** As copyTo, keeping the low byte of each unit. */
	bool copyToAscii (char8* target, int32 targetCount) const;

	/** Clears the array and writes the number as "%lld", cut to the capacity. */
	bool printInt (int64 value);
	/** Clears the array and writes the number as "%.*lf", cut to the capacity. */
	bool printFloat (int32 precision, double value);
	/** The text as a 32-bit integer: 0 when it holds no number, the 32-bit
	 * limit when it is beyond the range. False only when the text cannot be
	 * narrowed. */
	bool scanInt (int64& value) const;
	/** The text as a double (0 when it holds no number). */
	bool scanFloat (double& value) const;

	char16* getText () const { return text; }
	int32 getCapacity () const { return capacity; }

private:
	/** Copies units from source to the array at start (up to a zero, at most
	 * count) and terminates. */
	template <class Unit> bool copyIn (int32 start, const Unit* source, int32 count);
	/** Writes formatted 8-bit text widened into the cleared array. */
	bool putNumber (const char8* formatted, int32 length);

	char16* text;
	int32 capacity;
};
