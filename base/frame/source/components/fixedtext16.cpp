/*
 * Moves text into and out of a borrowed array of 16-bit units and keeps every write inside it.
 * Text going in passes through copyIn, which stops at a zero, the count or the end of the array
 * and then terminates; both copies out share copyOut. Numbers take a detour through 8-bit text:
 * they are formatted in a local buffer and widened, or narrowed first and then scanned.
 */
#include "components/fixedtext16.h"

#include "components/fxmlwriter.h"
#include "core/fstring.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

/** Copies up to the first zero, at most the target count and the capacity
 * (none when negative); the target's last unit is 0. */
template <class Unit, class Convert>
bool copyOut (const char16* text, int32 capacity, Unit* target, int32 targetCount, Convert convert)
{
	if (!target || targetCount < 1)
		return false;
	int32 n = 0;
	const int32 limit = capacity < 0 ? targetCount : (capacity < targetCount ? capacity : targetCount);
	for (; text && n < limit && text[n] != 0; n++)
		target[n] = convert (text[n]);
	// A filled target has n equal to targetCount, where this write would land behind it. The line
	// below then gives up the last copied unit: of "hello" with a count of 3, "he" remains.
	if (n < targetCount)
		target[n] = 0;
	target[targetCount - 1] = 0;
	return true;
}

} // namespace

int32 FixedText16::getLength () const
{
	if (!text || capacity == 0)
		return 0;
	int32 n = 0;
	while ((capacity < 0 || n < capacity) && text[n] != 0)
		n++;
	return n;
}

template <class Unit> bool FixedText16::copyIn (int32 start, const Unit* source, int32 count)
{
	if (!text || capacity < 1)
		return false;
	// The capacity serves as "no limit", since the room in the array ends the loop first.
	if (count < 0)
		count = capacity;
	int32 n = start;
	// A null source copies nothing, so assign empties the text and append leaves it. Going through
	// the unsigned type keeps the byte 0xE9 at 0x00E9; a signed char would widen to 0xFFE9.
	for (int32 i = 0; source && i < count && n < capacity && source[i] != 0; i++)
		text[n++] = (char16)(std::make_unsigned_t<Unit>)source[i];
	if (n < capacity)
		text[n] = 0;
	text[capacity - 1] = 0;
	return true;
}

bool FixedText16::assign (const char16* source, int32 count)
{
	return copyIn (0, source, count);
}

bool FixedText16::append (const char16* source, int32 count)
{
	// Checked before getLength is called, which takes a negative capacity as unbounded and would
	// read on to the first zero.
	if (!text || capacity < 1)
		return false;
	return copyIn (getLength (), source, count);
}

bool FixedText16::assignAscii (const char8* source, int32 count)
{
	return copyIn (0, source, count);
}

bool FixedText16::copyTo (char16* target, int32 targetCount) const
{
	return copyOut (text, capacity, target, targetCount, [] (char16 c) { return c; });
}

bool FixedText16::copyToAscii (char8* target, int32 targetCount) const
{
	return copyOut (text, capacity, target, targetCount, [] (char16 c) { return (char8)(c & 0xFF); });
}

bool FixedText16::putNumber (const char8* formatted, int32 length)
{
	if (!text || capacity < 1 || length < 0)
		return false;
	// copyIn writes a single terminator, so without this the units after a short number would
	// still hold the old text.
	std::memset (text, 0, sizeof (char16) * (size_t)capacity);
	return copyIn (0, formatted, length);
}

bool FixedText16::printInt (int64 value)
{
	// The longest value, -9223372036854775808, takes 20 characters and the terminator.
	char8 buffer[32];
	int32 n = xmlFormat (buffer, (int32)sizeof (buffer), "%lld", (long long)value);
	// A failed conversion becomes -1, which putNumber refuses before it clears the array.
	return putNumber (buffer, n > 0 ? n : -1);
}

bool FixedText16::printFloat (int32 precision, double value)
{
	// A double in fixed notation needs at most 309 digits before the point.
	char8 buffer[400];
	// A negative precision means 6, as in printf. With at most 60 decimals the longest text is a
	// sign, 309 digits, the point and 60 digits, 371 characters in all, which fits the buffer.
	if (precision < 0 || precision > 60)
		precision = precision < 0 ? 6 : 60;
	int32 n = xmlFormat (buffer, (int32)sizeof (buffer), "%.*lf", precision, value);
	return putNumber (buffer, n > 0 ? n : -1);
}

bool FixedText16::scanInt (int64& value) const
{
	String narrow (text ? text : u"", getLength (), false);
	if (!narrow.isEmpty () && !narrow.toMultiByte ())
		return false;
	int64 wide = 0;
	if (!scanInt64Text (narrow.isEmpty () ? "" : narrow.text8 (), wide))
		wide = 0;
	// The 32-bit conversion stops at its limits.
	if (wide > INT32_MAX)
		wide = INT32_MAX;
	else if (wide < INT32_MIN)
		wide = INT32_MIN;
	value = wide;
	return true;
}

bool FixedText16::scanFloat (double& value) const
{
	String narrow (text ? text : u"", getLength (), false);
	// Empty text skips the narrowing and counts as 0, not as a failure.
	if (!narrow.isEmpty () && !narrow.toMultiByte ())
		return false;
	double number = 0;
	if (narrow.isEmpty () || !narrow.scanFloat (number))
		number = 0;
	value = number;
	return true;
}
