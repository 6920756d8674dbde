// Formatting, number parsing, trailing numbers, hashing and copying out of
// the text classes. Numbers are written and read in the C locale whatever the
// locale of the process.
#include "core/fstring.h"

#include "core/fvariant.h"
#include "core/textcodec.h"
#include "core/textformat.h"
#include "storage/iattributes.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The C locale as an object, for the *_l conversions of the C library.
locale_t cLocale ()
{
	// Created on the first call and kept for the life of the process. Initialization of a local
	// static is thread-safe, so concurrent first scans share one object.
	static locale_t c = newlocale (LC_ALL_MASK, "C", (locale_t)0);
	return c;
}

enum class ScanKind
{
	kSigned,
	kUnsigned,
	kHex,
	kFloat,
};

// Untagged: read only the member that belongs to the kind passed in, which is i for kSigned, u for
// kUnsigned and kHex, and d for kFloat.
union ScanValue
{
	int64 i;
	uint64 u;
	double d;
};

// One conversion at the text, with the rules of the C library's scanf: white
// space skipped, a sign, then the digits.
bool scanOnce (const char8* text, ScanKind kind, ScanValue& out)
{
	char* end = nullptr;
	switch (kind)
	{
	// A number out of range is clamped and errno is not looked at, so "99999999999999999999"
	// succeeds with INT64_MAX.
	case ScanKind::kSigned: out.i = strtoll_l (text, &end, 10, cLocale ()); break;
	case ScanKind::kUnsigned: out.u = strtoull_l (text, &end, 10, cLocale ()); break;
	// Base 16 lets the C library skip an optional "0x" in front of the digits.
	case ScanKind::kHex: out.u = strtoull_l (text, &end, 16, cLocale ()); break;
	case ScanKind::kFloat: out.d = strtod_l (text, &end, cLocale ()); break;
	}
	// Without a conversion end stays at text, but out has been written by then. Callers therefore
	// copy it to their own result only on success.
	return end != text;
}

// With retry the start moves on one character at a time until a conversion succeeds: "abc12" fails
// at a, b and c, then gives 12. A sign is met before its digits, so "x-5" gives -5. Without retry
// only the first position counts.
bool scanText8 (const char8* text, ScanKind kind, bool retry, ScanValue& out)
{
	if (!text || !*text)
		return false;
	for (const char8* p = text; *p; p++)
	{
		if (scanOnce (p, kind, out))
			return true;
		if (!retry)
			return false;
	}
	return false;
}

bool scanText16 (const char16* text, ScanKind kind, bool retry, ScanValue& out)
{
	if (!text || !*text)
		return false;
	String narrow (text);
	if (!narrow.toMultiByte (kCodePageDefault))
		return false;
	return scanText8 (narrow.text8 (), kind, retry, out);
}

// Shared by the scan operations of ConstString: the text from the index on,
// 16-bit text narrowed.
bool scanAt (const ConstString& self, int32 index, ScanKind kind, bool retry, ScanValue& out)
{
	// The cast turns a negative index into a huge one, so a single comparison rejects both ends.
	// An index equal to the length fails too.
	if (self.isEmpty () || (uint32)index >= (uint32)self.length ())
		return false;
	if (!self.isWide ())
		return scanText8 (self.text8 () + index, kind, retry, out);
	// The index counts 16-bit units here, so it is applied before the text is narrowed.
	return scanText16 (self.text16 () + index, kind, retry, out);
}

// Exists because formatText8 takes a va_list. Nothing checks the variable argument against "%lf",
// so it must be exactly one double.
int32 formatDouble (char8* out, int32 capacity, ...)
{
	va_list args;
	va_start (args, capacity);
	int32 n = formatText8 (out, capacity, "%lf", args);
	va_end (args);
	return n;
}

} // namespace

// ----------------------------------------------------------------- parsing

bool ConstString::scanInt64 (int64& out, int32 index, bool retry) const
{
	ScanValue v;
	if (!scanAt (*this, index, ScanKind::kSigned, retry, v))
		return false;
	// Written only after a successful scan, so the caller's variable keeps its value on failure.
	// The other scan functions hold to the same rule.
	out = v.i;
	return true;
}

bool ConstString::scanInt32 (int32& out, int32 index, bool retry) const
{
	ScanValue v;
	if (!scanAt (*this, index, ScanKind::kSigned, retry, v))
		return false;
	// Keeps the low 32 bits without a range check: "4294967297" is 2^32 + 1 and gives 1.
	out = (int32)(uint32)(uint64)v.i;
	return true;
}

bool ConstString::scanUInt64 (uint64& out, int32 index, bool retry) const
{
	ScanValue v;
	if (!scanAt (*this, index, ScanKind::kUnsigned, retry, v))
		return false;
	out = v.u;
	return true;
}

bool ConstString::scanUInt32 (uint32& out, int32 index, bool retry) const
{
	ScanValue v;
	if (!scanAt (*this, index, ScanKind::kUnsigned, retry, v))
		return false;
	out = (uint32)v.u;
	return true;
}

bool ConstString::scanHexByte (uint8& out, int32 index, bool retry) const
{
	ScanValue v;
	if (!scanAt (*this, index, ScanKind::kHex, retry, v))
		return false;
	// Only the low byte is kept, so "1FF" gives 0xFF.
	out = (uint8)v.u;
	return true;
}

bool ConstString::scanFloat (double& out, int32 index, bool retry) const
{
	// Checked before the copy below is built from the index on.
	if (isEmpty () || (uint32)index >= (uint32)length ())
		return false;
	// A decimal comma, as some locales write it, reads as a point.
	String copy (ConstString (*this, index));
	// Only the first comma from the index on is replaced, and only in the copy: "1,5;2,5" becomes
	// "1.5;2,5" and reads as 1.5.
	int32 comma = copy.findChar (0, ',');
	if (comma >= 0)
		copy.setChar (comma, '.');
	if (copy.isWide () && !copy.toMultiByte (kCodePageDefault))
		return false;
	ScanValue v;
	if (!scanText8 (copy.text8 (), ScanKind::kFloat, retry, v))
		return false;
	out = v.d;
	return true;
}

bool scanInt64Text (const char8* text, int64& out, bool retry)
{
	ScanValue v;
	if (!scanText8 (text, ScanKind::kSigned, retry, v))
		return false;
	out = v.i;
	return true;
}

bool scanInt64Text (const char16* text, int64& out, bool retry)
{
	ScanValue v;
	if (!scanText16 (text, ScanKind::kSigned, retry, v))
		return false;
	out = v.i;
	return true;
}

bool scanUInt64Text (const char8* text, uint64& out, bool retry)
{
	ScanValue v;
	if (!scanText8 (text, ScanKind::kUnsigned, retry, v))
		return false;
	out = v.u;
	return true;
}

bool scanUInt64Text (const char16* text, uint64& out, bool retry)
{
	ScanValue v;
	if (!scanText16 (text, ScanKind::kUnsigned, retry, v))
		return false;
	out = v.u;
	return true;
}

bool scanHexByteText (const char8* text, uint8& out, bool retry)
{
	ScanValue v;
	if (!scanText8 (text, ScanKind::kHex, retry, v))
		return false;
	out = (uint8)v.u;
	return true;
}

bool scanHexByteText (const char16* text, uint8& out, bool retry)
{
	ScanValue v;
	if (!scanText16 (text, ScanKind::kHex, retry, v))
		return false;
	out = (uint8)v.u;
	return true;
}

// --------------------------------------------------------- trailing numbers

int32 ConstString::trailingDigitsStart (int32 width) const
{
	// Walks back from the end over the digits. "take07" has length 6 and stops at 4; width 2
	// accepts that run, width 3 gives -1, and width 0 takes a run of any length. Text made of
	// digits only gives 0, which is why "none" has to be -1.
	int32 n = buffer ? length () : 0;
	int32 start = n;
	while (start > 0 && isDigitAt (start - 1))
		start--;
	if (start == n)
		return -1;
	if (width != 0 && n - start != width)
		return -1;
	return start;
}

int64 ConstString::getTrailingNumber (int64 defaultValue) const
{
	int32 start = trailingDigitsStart (0);
	int64 value;
	// The scan begins at the first digit, so a minus sign in front is not part of the number:
	// "take-5" gives 5.
	if (start < 0 || !scanInt64 (value, start, true))
		return defaultValue;
	return value;
}

// Takes the old number off and appends the new one. For "take_07" with width 2 and '_', the digits
// start at 5, 7 becomes 8, the text is cut at 4 to "take", and "_08" is appended.
bool String::incrementTrailingNumber (int32 width, char16 separator, uint32 minimum, bool keep)
{
	// Refused before anything is changed, so the text stays as it was.
	if (width < 0 || width > 32)
		return false;
	// Used when the text has no trailing digits; it is not incremented, so "take" continues with
	// 1.
	uint64 number = 1;
	int32 start = trailingDigitsStart (0);
	if (start >= 0)
	{
		int64 parsed;
		// Must run before remove, which takes these digits away.
		if (scanInt64 (parsed, start, true))
			number = (uint64)parsed;
		if (!keep)
			number++;
		int32 cut = start;
		// The old separator goes with the digits because the suffix brings its own; otherwise
		// "take_07" would become "take__08".
		if (separator != 0 && start > 0 && charEquals (start - 1, separator))
			cut = start - 1;
		// Text that was only a number is empty from here on, and the separator test below then
		// leaves the separator out.
		remove (cut);
	}
	// Applied last, so it also raises a number that keep left unchanged.
	if (number < minimum)
		number = minimum;
	// The number is written with 64 bits, so long runs of digits are not cut.
	bool withSeparator = separator != 0 && !isEmpty ();
	String suffix;
	if (isWide ())
	{
		if (withSeparator)
			suffix.formatWide (u"%c%0*llu", (int)separator, (int)width, (unsigned long long)number);
		else
			suffix.formatWide (u"%0*llu", (int)width, (unsigned long long)number);
	}
	else
	{
		String sep (&separator, 1, false);
		if (withSeparator)
		{
			// The separator arrives as a 16-bit character and has to be in the default code page
			// to go into 8-bit text.
			sep.toMultiByte (kCodePageDefault);
			suffix.format ("%s%0*llu", sep.text8 (), (int)width, (unsigned long long)number);
		}
		else
			suffix.format ("%0*llu", (int)width, (unsigned long long)number);
	}
	append (suffix);
	return true;
}

// -------------------------------------------------------------- formatting

String& String::format (const char8* templ, ...)
{
	va_list args;
	va_start (args, templ);
	vformat (templ, args);
	va_end (args);
	return *this;
}

String& String::vformat (const char8* templ, va_list args)
{
	char8 text[4096];
	// The capacity leaves out the terminator, hence 4095 for 4096 characters. A refused template
	// leaves the buffer unwritten, so it is emptied before assign reads it. Formatting into a
	// local buffer also lets an argument point at this string's own text.
	if (formatText8 (text, 4095, templ, args) < 0)
		text[0] = 0;
	return assign (text);
}

String& String::formatWide (const char16* templ, ...)
{
	va_list args;
	va_start (args, templ);
	vformatWide (templ, args);
	va_end (args);
	return *this;
}

String& String::vformatWide (const char16* templ, va_list args)
{
	char16 text[4096];
	if (formatText16 (text, 4095, templ, args) < 0)
		text[0] = 0;
	return assign (text);
}

void formatWideInto (char16* buffer, const char16* templ, ...)
{
	va_list args;
	va_start (args, templ);
	// The size of the buffer is not known here; the caller must provide room for the whole result
	// and its terminator.
	formatText16 (buffer, ConstString::kMaxLength, templ, args);
	va_end (args);
}

void vformatWideInto (char16* buffer, int32 capacity, const char16* templ, va_list args)
{
	// The capacity does not count the terminator, so the buffer needs capacity + 1 characters. A
	// refused template leaves it as it was.
	formatText16 (buffer, capacity, templ, args);
}

String& String::fromInt64 (int64 value)
{
	if (isWide ())
		return formatWide (u"%lld", (long long)value);
	return format ("%lld", (long long)value);
}

String& String::fromFloat (double value)
{
	// Enough for any double: the largest has 309 digits before the point, plus a sign, the point
	// and six decimals.
	char8 text[512];
	formatDouble (text, sizeof (text) - 1, value);
	// Trailing zeros go, but one digit stays after the point.
	if (char8* point = std::strrchr (text, '.'))
	{
		// "3.000000" shrinks to "3.0", because the loop stops at the first digit after the point.
		// Text without a point, such as "inf", skips this.
		for (char8* p = text + std::strlen (text) - 1; p > point + 1 && *p == '0'; p--)
			*p = 0;
	}
	if (isWide ())
	{
		String wide (text);
		wide.toWideString (kCodePageDefault);
		return assign (wide);
	}
	return assign (text);
}

bool String::fromVariant (const FVariant& value)
{
	switch (value.kind ())
	{
	case FVariant::kInteger: fromInt64 (value.intValue); return true;
	case FVariant::kFloat: fromFloat (value.floatValue); return true;
	case FVariant::kString8: assign (value.string8); return true;
	case FVariant::kString16: assign (value.string16); return true;
	// Other kinds empty the text but keep its width.
	default: resize (0, isWide ()); return false;
	}
}

bool String::fromAttribute (IAttributes* attributes, const char8* name)
{
	if (!attributes)
		return false;
	FVariant value;
	if (attributes->getTyped (name, value) != kResultOk)
		return false;
	// Must come before clear, since a string value may point at memory that clear frees.
	bool ok = fromVariant (value);
	value.clear (); // a value handed out as an owned copy is ours to free
	return ok;
}

bool ConstString::toAttribute (IAttributes* attributes, const char8* name) const
{
	if (!attributes)
		return false;
	FVariant value;
	toVariant (value);
	return attributes->setTyped (name, value) == kResultOk;
}

// ------------------------------------------------------------------ hashing

uint32 hashText8 (const char8* text, uint32 modulus)
{
	// A modulus of 0 has no range to hash into.
	if (!text || !*text || modulus == 0)
		return 0;
	uint32 h = 0, r = 0;
	for (; *text; text++)
	{
		// The cast through signed char gives the same hash whether or not the platform's char is
		// signed; 0xFF enters as 0xFFFFFFFF. For "ab" and modulus 50: 97 % 50 = 47, shifted to
		// 3008, plus 98 is 3106, and 3106 % 50 = 6.
		r = (h + (uint32)(int32)(signed char)*text) % modulus;
		h = r << 6;
	}
	return r;
}

uint32 hashText16 (const char16* text, uint32 modulus)
{
	if (!text || !*text || modulus == 0)
		return 0;
	uint32 h = 0, r = 0;
	for (; *text; text++)
	{
		// Units enter unsigned, so ASCII text hashes as in hashText8 but characters from 0x80 on
		// do not.
		r = (h + (uint32)*text) % modulus;
		h = r << 6;
	}
	return r;
}

// -------------------------------------------------------------- copying out

uint8* ConstString::toLengthPrefixed (uint8* out) const
{
	// Set first, so each early return leaves a valid empty text. The caller provides up to 256
	// bytes: the count and 255 characters. No terminator is written.
	out[0] = 0;
	if (!buffer)
		return out;
	String narrow;
	const char8* bytes = text8 ();
	int32 n = length ();
	if (isWide ())
	{
		narrow.assign (*this);
		if (!narrow.toMultiByte (kCodePageDefault))
			return out;
		bytes = narrow.text8 ();
		// Taken again after narrowing, as the count is in bytes of the code page.
		n = narrow.length ();
	}
	if (n > 255)
		n = 255;
	out[0] = (uint8)n;
	std::memcpy (out + 1, bytes, (size_t)n);
	return out;
}

String& String::fromLengthPrefixed (const uint8* text)
{
	if (!text)
		return assign ("", 0);
	// The length comes from the count byte, so a zero among the counted bytes does not end the
	// text.
	return assign (reinterpret_cast<const char8*> (text + 1), text[0], false);
}

int32 ConstString::copyTo8 (char8* out, int32 index, int32 count) const
{
	if (!out)
		return 0;
	out[0] = 0;
	if (isWide ())
	{
		String narrow (*this);
		if (!narrow.toMultiByte (kCodePageDefault))
			return 0;
		// Index and count apply to the narrowed bytes, not to the 16-bit units. The copy is 8-bit,
		// so this recurses only once.
		return narrow.copyTo8 (out, index, count);
	}
	int32 n = length ();
	if (!buffer || (uint32)index >= (uint32)n)
		return 0;
	// A negative count means up to the end. Comparing with n - index avoids the overflow that
	// index + count could have.
	if (count < 0 || count > n - index)
		count = n - index;
	std::memcpy (out, buffer8 + index, (size_t)count);
	out[count] = 0;
	return count;
}

int32 ConstString::copyTo16 (char16* out, int32 index, int32 count) const
{
	if (!out)
		return 0;
	out[0] = 0;
	if (!isWide ())
	{
		String wide (*this);
		if (!wide.toWideString (kCodePageDefault))
			return 0;
		return wide.copyTo16 (out, index, count);
	}
	int32 n = length ();
	if (!buffer || (uint32)index >= (uint32)n)
		return 0;
	if (count < 0 || count > n - index)
		count = n - index;
	// The count is in characters, memcpy wants bytes.
	std::memcpy (out, buffer16 + index, (size_t)count * sizeof (char16));
	out[count] = 0;
	return count;
}

bool String::assignUtf8 (const char8* text)
{
	// Holds the UTF-8 bytes as 8-bit text for a moment; toWideString then decodes them in place
	// and reports bytes that are not valid UTF-8.
	assign (text);
	return toWideString (kCodePageUTF8);
}
