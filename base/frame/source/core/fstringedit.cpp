// Comparison, search, editing, case mapping and character classes of the text
// classes. Operands of different widths meet by widening a copy of the 8-bit
// one (code page 0); the changing operations widen the string itself when the
// other operand is 16-bit.
#include "core/fstring.h"

#include "core/platformstring.h"
#include "core/textcodec.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <wctype.h>

namespace {

// Stands in for an absent 8-bit buffer, so that code which reads up to a terminator needs no null
// check of its own.
const char8 kNoText8[1] = {0};

// Counts units up to the terminator, the limit or the largest storable length; null gives 0 and a
// negative limit means none. For "abc", limit 2 gives 2 and limit 10 gives 3. The limit is tested
// before the unit is read, so a text cut by it needs no terminator.
int32 editLength16 (const char16* text, int32 limit = -1)
{
	int32 n = 0;
	if (text)
		while ((limit < 0 || n < limit) && text[n] && n < ConstString::kMaxLength)
			n++;
	return n;
}

int32 editLength8 (const char8* text, int32 limit = -1)
{
	if (!text)
		return 0;
	size_t n = limit < 0 ? std::strlen (text) : strnlen (text, (size_t)limit);
	// The cut keeps the result within the 30 bits the length word has for it.
	return n > (size_t)ConstString::kMaxLength ? ConstString::kMaxLength : (int32)n;
}

// One byte in the default encoding as one unit; false when it is not a whole
// character there.
bool widenChar (char8 c, char16& out)
{
	return decodeText (defaultMultiByteEncoding (), &c, 1, &out, 1) == 1;
}

// One unit as exactly one byte of the default encoding.
bool narrowChar (char16 c, char8& out)
{
	// Zero is mapped directly and does not depend on what the encoder makes of it.
	if (c == 0)
	{
		out = 0;
		return true;
	}
	// There is room for four bytes so that a longer encoding shows up as a count other than 1 and
	// is refused, instead of being cut to its first byte.
	char8 bytes[4];
	if (encodeText (defaultMultiByteEncoding (), &c, 1, bytes, 4, 0) != 1)
		return false;
	out = bytes[0];
	return true;
}

// Orders two 16-bit texts by their lengths, not by terminators, so a 0 unit inside is compared
// like any other. A text that is the beginning of the other sorts first: "ab" against "abc" gives
// -1, but with count 2 it gives 0.
int32 compare16 (const char16* a, int32 aLength, const char16* b, int32 bLength, int32 count, int32 caseMode)
{
	if (caseMode != 0)
	{
		// The platform comparison takes no count, so the count is applied by shortening both
		// lengths beforehand.
		if (count >= 0)
		{
			aLength = aLength < count ? aLength : count;
			bLength = bLength < count ? bLength : count;
		}
		return PlatformText::compareNoCase (a, aLength, b, bLength);
	}
	for (int32 i = 0;; i++)
	{
		// This test must come before the end tests: once count units agree, it no longer matters
		// that one text ends there.
		if (count >= 0 && i >= count)
			return 0;
		bool aEnd = i >= aLength;
		bool bEnd = i >= bLength;
		if (aEnd && bEnd)
			return 0;
		if (aEnd)
			return -1;
		if (bEnd)
			return 1;
		if (a[i] != b[i])
			return (int32)a[i] - (int32)b[i];
	}
}

// Relies on the terminators of both texts. Only the sign of the result has a meaning, not its
// size.
int32 compare8 (const char8* a, const char8* b, int32 count, int32 caseMode)
{
	if (count >= 0)
		return caseMode ? strncasecmp (a, b, (size_t)count) : std::strncmp (a, b, (size_t)count);
	return caseMode ? strcasecmp (a, b) : std::strcmp (a, b);
}

// n units of a against b, where a has room units left.
bool matches16 (const char16* a, int32 room, const char16* b, int32 n, int32 caseMode)
{
	// The room is checked before memcmp, which would otherwise read past the end of a. Ignoring
	// case, a is shortened to its room instead.
	if (caseMode == 0)
		return room >= n && std::memcmp (a, b, (size_t)n * sizeof (char16)) == 0;
	return PlatformText::compareNoCase (a, room < n ? room : n, b, n) == 0;
}

bool isDigitUnit (uint32 c)
{
	// The bound keeps the argument inside the range std::isdigit accepts; larger units would be
	// undefined there.
	return c < 0x80 && std::isdigit ((int)c);
}

// Walks two terminated texts in step and treats digit runs as numbers. "img9" sorts before "img12"
// because one digit is fewer than two. "a007" and "a7" have equal values, so the two extra zeros
// decide and "a007" comes after.
template <typename C>
int32 naturalWalk (const C* a, const C* b, int32 caseMode)
{
	using U = std::conditional_t<sizeof (C) == 1, uint8, char16>;
	for (;;)
	{
		U ca = (U)*a, cb = (U)*b;
		// The text that ends first sorts first; both ending together are equal.
		if (ca == 0 || cb == 0)
			return ca == 0 && cb == 0 ? 0 : (ca == 0 ? -1 : 1);
		if (isDigitUnit (ca) && isDigitUnit (cb))
		{
			// Leading zeros are counted and skipped, so that the number of remaining digits tells
			// which value is larger.
			int32 zerosA = 0, zerosB = 0;
			while (*a == '0')
				a++, zerosA++;
			while (*b == '0')
				b++, zerosB++;
			int32 digitsA = 0, digitsB = 0;
			while (isDigitUnit ((U)a[digitsA]))
				digitsA++;
			while (isDigitUnit ((U)b[digitsB]))
				digitsB++;
			// No integer is built, so a run too long for 64 bits still compares correctly.
			if (digitsA != digitsB)
				return digitsA - digitsB;
			// With equally many digits the first difference decides: 129 against 131 gives '2' -
			// '3' = -1.
			for (int32 i = 0; i < digitsA; i++)
				if (a[i] != b[i])
					return (int32)a[i] - (int32)b[i];
			if (zerosA != zerosB)
				return zerosA - zerosB;
			// Both pointers already stand behind the zeros, so this step lands behind the whole
			// run. A run of zeros alone adds 0 here and has still been passed.
			a += digitsA;
			b += digitsB;
			continue;
		}
		// 8-bit characters count as signed values, 16-bit units as unsigned.
		int32 va = sizeof (C) == 1 ? (int32)(signed char)*a : (int32)ca;
		int32 vb = sizeof (C) == 1 ? (int32)(signed char)*b : (int32)cb;
		// Folding goes through the C library and covers values below 256; larger units are
		// compared as they are. In 8-bit text it also yields unsigned values: byte 0x8E counts as
		// -114 in exact mode, but is folded from 142 here.
		if (caseMode != 0)
		{
			if (ca < 256)
				va = std::toupper ((int)ca);
			if (cb < 256)
				vb = std::toupper ((int)cb);
		}
		if (va != vb)
			return va - vb;
		a++, b++;
	}
}

// The length leaves out the set's terminator, so a 0 inside the text does not match the set.
template <typename C>
bool inSet (const C* set, int32 setLength, C c)
{
	for (int32 i = 0; i < setLength; i++)
		if (set[i] == c)
			return true;
	return false;
}

// The set narrowed character by character; characters that are not exactly
// one byte of the default encoding cannot occur in 8-bit text and are left out.
String narrowedSet (const char16* set)
{
	String bytes ("", 0);
	for (int32 i = 0; set && set[i]; i++)
	{
		// A set of "a" and U+4E00 becomes just "a" when the default encoding has no byte for the
		// second character.
		char8 c;
		if (narrowChar (set[i], c))
			bytes.appendRepeated (c, 1);
	}
	return bytes;
}

// True means the character is one to take away: white space for class 0, anything but letters and
// digits for 1, anything but letters for 2. Other numbers would act like 2, so the callers check
// the range first.
bool belongsToClass (int32 charClass, bool wide, const void* text, int32 i)
{
	if (wide)
	{
		char16 c = static_cast<const char16*> (text)[i];
		return charClass == 0 ? isSpaceChar (c) : charClass == 1 ? !isAlnumChar (c) : !isAlphaChar (c);
	}
	char8 c = static_cast<const char8*> (text)[i];
	return charClass == 0 ? isSpaceChar (c) : charClass == 1 ? !isAlnumChar (c) : !isAlphaChar (c);
}

} // namespace

// ------------------------------------------------------------- comparison

int32 ConstString::compare (const ConstString& other, int32 count, int32 caseMode) const
{
	// Comparing no characters gives equality, even between an empty and a non-empty text.
	if (count == 0)
		return 0;
	// Texts without content are sorted out first: two of them are equal, and one comes before any
	// text with content. Below this point both buffers exist.
	if (!other.hasText ())
		return hasText () ? 1 : 0;
	if (!hasText ())
		return -1;
	if (!isWide () && !other.isWide ())
		return compare8 (buffer8, other.buffer8, count, caseMode);
	// compareAt does the widening. It recurses with two 16-bit texts and so does not come back
	// here.
	if (isWide () != other.isWide ())
		return compareAt (0, other, count, caseMode);
	return compare16 (buffer16, length (), other.buffer16, other.length (), count, caseMode);
}

// Compares the rest of this text from the index on with the other. "abcdef" at 3 equals "def";
// against "de" it is greater, unless count is 2.
int32 ConstString::compareAt (int32 index, const ConstString& other, int32 count, int32 caseMode) const
{
	if (count == 0)
		return 0;
	if (!other.hasText ())
		return hasText () ? 1 : 0;
	if (!hasText ())
		return -1;
	int32 n = length ();
	// As an unsigned number a negative index becomes huge, so this one test catches both ends. The
	// rest then counts as missing and sorts first.
	if ((uint32)index >= (uint32)n)
		return -1;
	if (!isWide () && !other.isWide ())
		return compare8 (buffer8 + index, other.buffer8, count, caseMode);
	if (isWide () && other.isWide ())
		return compare16 (buffer16 + index, n - index, other.buffer16, other.length (), count, caseMode);
	// Widths differ: a widened copy of the 8-bit side stands in for it; one
	// that cannot be widened counts as having no text.
	if (!isWide ())
	{
		// The copy begins at the index already, which is why the recursion starts from 0.
		String wide (ConstString (*this, index));
		if (!wide.toWideString (kCodePageDefault))
			return -1;
		return wide.compareAt (0, other, count, caseMode);
	}
	String wide (other);
	if (!wide.toWideString (kCodePageDefault))
		return 1;
	return compareAt (index, wide, count, caseMode);
}

int32 ConstString::compareNatural (const ConstString& other, int32 caseMode) const
{
	if (!other.hasText ())
		return hasText () ? 1 : 0;
	if (!hasText ())
		return -1;
	if (isWide () != other.isWide ())
	{
		// Both are copied because the text16 calls below may convert a String; the caller's
		// objects stay as they are.
		String a (*this), b (other);
		// Text that cannot be widened is replaced by empty 16-bit text and therefore sorts before
		// any text with content.
		if (!a.isWide () && !a.toWideString (kCodePageDefault))
			a.resize (0, true);
		if (!b.isWide () && !b.toWideString (kCodePageDefault))
			b.resize (0, true);
		return naturalWalk (a.text16 (), b.text16 (), caseMode);
	}
	if (isWide ())
		return naturalWalk (buffer16, other.buffer16, caseMode);
	return naturalWalk (buffer8, other.buffer8, caseMode);
}

// The answer -1 also covers texts of different widths where one cannot be widened, so it does not
// prove equality in that case.
int32 ConstString::firstDifference (const ConstString& other, int32 caseMode) const
{
	if (isWide () != other.isWide ())
	{
		String a (*this), b (other);
		if (!a.toWideString (kCodePageDefault) || !b.toWideString (kCodePageDefault))
			return -1;
		return a.firstDifference (b, caseMode);
	}
	int32 n = length () < other.length () ? length () : other.length ();
	if (isWide ())
	{
		const char16* a = buffer ? buffer16 : emptyWideText;
		const char16* b = other.buffer ? other.buffer16 : emptyWideText;
		// The loop includes position n, where the shorter text has its terminator. So "ab" and
		// "abc" differ at 2 without a separate length check.
		for (int32 i = 0; i <= n; i++)
		{
			char16 x = a[i], y = b[i];
			if (caseMode)
				x = toLowerChar16 (x), y = toLowerChar16 (y);
			if (x != y)
				return i;
		}
		return -1;
	}
	const char8* a = buffer ? buffer8 : kNoText8;
	const char8* b = other.buffer ? other.buffer8 : kNoText8;
	for (int32 i = 0; i <= n; i++)
	{
		char8 x = a[i], y = b[i];
		if (caseMode)
			x = toLowerChar8 (x), y = toLowerChar8 (y);
		if (x != y)
			return i;
	}
	return -1;
}

namespace {

// Shared by startsWith and endsWith: the other's characters at the start or
// at the end of this text.
bool matchesEdge (const ConstString& self, const ConstString& other, int32 caseMode, bool atEnd)
{
	// An empty pattern matches only an empty text, not every text.
	if (other.isEmpty ())
		return self.isEmpty ();
	if (self.isEmpty ())
		return false;
	// Both copies are 16-bit after this, so the recursion goes one level deep.
	if (self.isWide () != other.isWide ())
	{
		String a (self), b (other);
		if (!a.toWideString (kCodePageDefault) || !b.toWideString (kCodePageDefault))
			return false;
		return matchesEdge (a, b, caseMode, atEnd);
	}
	int32 n = self.length (), m = other.length ();
	if (n < m)
		return false;
	// For the end, the comparison starts where exactly m characters are left: ".wav" in "take.wav"
	// starts at 8 - 4 = 4.
	int32 at = atEnd ? n - m : 0;
	if (!self.isWide ())
	{
		// The accessors change nothing here even if the arguments are String objects, because both
		// texts are already 8-bit.
		const char8* a = self.text8 () + at;
		return (caseMode ? strncasecmp (a, other.text8 (), (size_t)m) : std::strncmp (a, other.text8 (), (size_t)m)) == 0;
	}
	return matches16 (self.text16 () + at, n - at, other.text16 (), m, caseMode);
}

} // namespace

bool ConstString::startsWith (const ConstString& other, int32 caseMode) const
{
	return matchesEdge (*this, other, caseMode, false);
}

bool ConstString::endsWith (const ConstString& other, int32 caseMode) const
{
	return matchesEdge (*this, other, caseMode, true);
}

bool ConstString::charEquals (int32 index, char8 c) const
{
	// A position outside the text reads as 0, so asking for the character 0 there answers true.
	if ((uint32)index >= (uint32)length () || !buffer)
		return c == 0;
	if (isWide ())
	{
		// The character is converted, not the text. One that has no counterpart in the text's
		// width equals nothing.
		char16 unit;
		return widenChar (c, unit) && buffer16[index] == unit;
	}
	return buffer8[index] == c;
}

bool ConstString::charEquals (int32 index, char16 c) const
{
	if ((uint32)index >= (uint32)length () || !buffer)
		return c == 0;
	if (!isWide ())
	{
		char8 byte;
		return narrowChar (c, byte) && buffer8[index] == byte;
	}
	return buffer16[index] == c;
}

// ----------------------------------------------------------------- search

int32 ConstString::find (int32 from, const ConstString& other, int32 count, int32 caseMode, int32 last) const
{
	if (from < 1)
		from = 0;
	int32 n = other.length ();
	// The count shortens the pattern: with count 2, "abc" is searched for as "ab".
	if (count >= 0 && count < n)
		n = count;
	// An empty pattern is not found anywhere, not even at the starting index. replaceAll relies on
	// this to avoid an endless loop.
	if (n < 1 || !other.buffer)
		return -1;
	if (isWide () != other.isWide ())
	{
		if (!isWide ())
		{
			// The search runs on a widened copy, so from, last and the answer are positions in
			// 16-bit units.
			String wide (*this);
			return wide.toWideString (kCodePageDefault) ? wide.find (from, other, count, caseMode, last) : -1;
		}
		String wide (other);
		return wide.toWideString (kCodePageDefault) ? find (from, wide, count, caseMode, last) : -1;
	}
	int32 len = length ();
	if (!buffer)
		return -1;
	// last is the last position where a match may start, itself included; the match may reach
	// beyond it. In "abcabc", "abc" from 1 is found at 3 when last is 3, but not when it is 2.
	int32 end = (last < 0 || last >= len) ? len - 1 : last;
	for (int32 pos = from; pos <= end; pos++)
	{
		// Near the end the 16-bit test gets the remaining room, while the 8-bit one stops at the
		// terminator, so neither reads past the text.
		bool hit = isWide () ? matches16 (buffer16 + pos, len - pos, other.buffer16, n, caseMode)
		                     : compare8 (buffer8 + pos, other.buffer8, n, caseMode) == 0;
		if (hit)
			return pos;
	}
	return -1;
}

// Tries start positions downwards, so the first hit is the last occurrence. In "abcabc", "abc" is
// found at 3 with from -1 and at 0 with from 2.
int32 ConstString::findLast (int32 from, const ConstString& other, int32 count, int32 caseMode) const
{
	int32 n = other.length ();
	if (count >= 0 && count < n)
		n = count;
	if (n < 1 || !other.buffer)
		return -1;
	if (isWide () != other.isWide ())
	{
		if (!isWide ())
		{
			String wide (*this);
			return wide.toWideString (kCodePageDefault) ? wide.findLast (from, other, count, caseMode) : -1;
		}
		String wide (other);
		return wide.toWideString (kCodePageDefault) ? findLast (from, wide, count, caseMode) : -1;
	}
	int32 len = length ();
	if (!buffer)
		return -1;
	// A from outside the text starts at the last character.
	int32 pos = (from < 0 || from >= len) ? len - 1 : from;
	for (; pos >= 0; pos--)
	{
		bool hit = isWide () ? matches16 (buffer16 + pos, len - pos, other.buffer16, n, caseMode)
		                     : compare8 (buffer8 + pos, other.buffer8, n, caseMode) == 0;
		if (hit)
			return pos;
	}
	return -1;
}

int32 ConstString::findChar (int32 from, char8 c, int32 caseMode, int32 last) const
{
	// Converting the one character avoids the widened copy of the whole text that find has to
	// make.
	if (isWide ())
	{
		char16 unit;
		return widenChar (c, unit) ? findChar (from, unit, caseMode, last) : -1;
	}
	if (!buffer)
		return -1;
	int32 len = length ();
	if (from < 0)
		from = 0;
	// Turns the inclusive last into an exclusive end: last 2 makes the end 3.
	int32 end = (last < 0 || last >= len) ? len : last + 1;
	char8 wanted = caseMode ? toLowerChar8 (c) : c;
	for (int32 i = from; i < end; i++)
		if ((caseMode ? toLowerChar8 (buffer8[i]) : buffer8[i]) == wanted)
			return i;
	return -1;
}

int32 ConstString::findChar (int32 from, char16 c, int32 caseMode, int32 last) const
{
	if (!isWide ())
	{
		// A unit that is not exactly one byte of the default encoding cannot occur in 8-bit text,
		// so the search ends here.
		char8 byte;
		return narrowChar (c, byte) ? findChar (from, byte, caseMode, last) : -1;
	}
	if (!buffer)
		return -1;
	int32 len = length ();
	if (from < 0)
		from = 0;
	int32 end = (last < 0 || last >= len) ? len : last + 1;
	char16 wanted = caseMode ? toLowerChar16 (c) : c;
	for (int32 i = from; i < end; i++)
		if ((caseMode ? toLowerChar16 (buffer16[i]) : buffer16[i]) == wanted)
			return i;
	return -1;
}

int32 ConstString::findLastChar (int32 from, char8 c, int32 caseMode) const
{
	if (isWide ())
	{
		char16 unit;
		return widenChar (c, unit) ? findLastChar (from, unit, caseMode) : -1;
	}
	if (!buffer)
		return -1;
	int32 len = length ();
	// The walk starts at the terminator, not at the last character. Looking for 0 in "abc"
	// therefore answers 3, while findChar stops before the terminator.
	int32 pos = (from < 0 || from > len) ? len : from;
	char8 wanted = caseMode ? toLowerChar8 (c) : c;
	for (; pos >= 0; pos--)
		if ((caseMode ? toLowerChar8 (buffer8[pos]) : buffer8[pos]) == wanted)
			return pos;
	return -1;
}

int32 ConstString::findLastChar (int32 from, char16 c, int32 caseMode) const
{
	if (!isWide ())
	{
		char8 byte;
		return narrowChar (c, byte) ? findLastChar (from, byte, caseMode) : -1;
	}
	if (!buffer)
		return -1;
	int32 len = length ();
	// As in the 8-bit case, the start position may be the terminator, so the buffer must have one.
	int32 pos = (from < 0 || from > len) ? len : from;
	char16 wanted = caseMode ? toLowerChar16 (c) : c;
	for (; pos >= 0; pos--)
		if ((caseMode ? toLowerChar16 (buffer16[pos]) : buffer16[pos]) == wanted)
			return pos;
	return -1;
}

int32 ConstString::countChar (char8 c, int32 from, int32 caseMode) const
{
	if (isWide ())
	{
		char16 unit;
		// Here -1 means that the character does not exist in this width; a character that is
		// merely absent gives 0.
		return widenChar (c, unit) ? countChar (unit, from, caseMode) : -1;
	}
	int32 hits = 0;
	// Each search starts one after the last hit. For 'a' in "banana" the hits are 1, 3 and 5, and
	// the search from 6 ends the loop with 3.
	for (int32 at = findChar (from, c, caseMode); at >= 0; at = findChar (at + 1, c, caseMode))
		hits++;
	return hits;
}

int32 ConstString::countChar (char16 c, int32 from, int32 caseMode) const
{
	if (!isWide ())
	{
		char8 byte;
		return narrowChar (c, byte) ? countChar (byte, from, caseMode) : -1;
	}
	int32 hits = 0;
	for (int32 at = findChar (from, c, caseMode); at >= 0; at = findChar (at + 1, c, caseMode))
		hits++;
	return hits;
}

// An empty text is not contained in anything, because find refuses an empty pattern.
bool ConstString::contains (const ConstString& other, int32 caseMode) const
{
	return find (0, other, -1, caseMode) >= 0;
}

bool ConstString::isDigitAt (int32 index) const
{
	if (!buffer || (uint32)index >= (uint32)length ())
		return false;
	return isWide () ? isDigitChar16 (buffer16[index]) : isDigitChar8 (buffer8[index]);
}

bool ConstString::isAscii () const
{
	// A text without content counts as ASCII. The cast to uint8 matters where char8 is signed: a
	// high byte would be negative and pass as below 0x80.
	int32 n = buffer ? length () : 0;
	for (int32 i = 0; i < n; i++)
		if (isWide () ? buffer16[i] >= 0x80 : (uint8)buffer8[i] >= 0x80)
			return false;
	return true;
}

// ---------------------------------------------------------------- editing

bool String::spliceUnits (int32 index, int32 removeCount, const void* units, int32 insertCount)
{
	// Replaces removeCount units at the index by insertCount units of the same width; insertions
	// and replacements both end here. For "abcdef" with index 1, two removed and "XYZ" inserted,
	// the new length is 7, the tail "def" moves from 3 to 4 and the text becomes "aXYZdef". False
	// means unchanged.
	int32 len = length ();
	// The sum is formed in 64 bits so that it can be compared with the limit before it could
	// overflow.
	int64 newLength = (int64)len - removeCount + insertCount;
	if (newLength > kMaxLength || index < 0 || index > len || removeCount < 0 || removeCount > len - index)
		return false;
	size_t unit = (size_t)unitSize ();
	// Inserted units that live in our own buffer must survive the reallocation.
	void* copy = nullptr;
	const char8* own = buffer8;
	const char8* source = static_cast<const char8*> (units);
	// The range includes the terminator. Comparing byte addresses works for both widths because
	// the unit size scales the end.
	if (buffer && insertCount > 0 && source >= own && source < own + ((size_t)len + 1) * unit)
	{
		copy = std::malloc ((size_t)insertCount * unit);
		if (!copy)
			return false;
		std::memcpy (copy, units, (size_t)insertCount * unit);
		source = static_cast<const char8*> (copy);
	}
	// Must follow the copy above, since resizing may move the buffer. A text that does not grow
	// keeps its storage.
	if (newLength > len && !resize ((int32)newLength, isWide ()))
	{
		std::free (copy);
		return false;
	}
	if (buffer)
	{
		// The tail moves before the new units are written, or they would overwrite it. The ranges
		// can overlap, hence memmove, and the extra unit carries the terminator along.
		std::memmove (buffer8 + (size_t)(index + insertCount) * unit, buffer8 + (size_t)(index + removeCount) * unit,
		              (size_t)(len - index - removeCount + 1) * unit);
		if (insertCount > 0)
			std::memcpy (buffer8 + (size_t)index * unit, source, (size_t)insertCount * unit);
	}
	// resize does not touch a non-zero length, so it is set here, once the units are in place.
	setLength ((int32)newLength);
	std::free (copy);
	return true;
}

bool String::insertUnits (int32 index, const void* units, int32 count, bool wide)
{
	// Nothing to insert counts as success and leaves even the width alone.
	if (count <= 0)
		return true;
	// Without a buffer this only sets the width, so that the check below passes.
	if (!buffer && !resize (0, wide))
		return false;
	// Converting is the caller's task; units of the wrong width are refused, not reinterpreted.
	if (isWide () != wide)
		return false;
	return spliceUnits (index, 0, units, count);
}

String& String::append (const char16* text, int32 count)
{
	// An empty string takes on the width of the appended text, whatever its own width was.
	if (!hasText ())
		return assign (text, count);
	if (!isWide () && !toWideString (kCodePageDefault))
		return *this;
	insertUnits (length (), text, editLength16 (text, count), true);
	return *this;
}

String& String::append (const char8* text, int32 count)
{
	if (!hasText ())
		return assign (text, count);
	if (isWide ())
	{
		// The whole text is widened first and the count is applied to the 16-bit result. insertAt
		// does it the other way round and cuts the bytes before widening.
		String wide (text);
		if (wide.toWideString (kCodePageDefault))
			insertUnits (length (), wide.buffer16, editLength16 (wide.buffer16, count), true);
		return *this;
	}
	insertUnits (length (), text, editLength8 (text, count), false);
	return *this;
}

String& String::append (const ConstString& other, int32 count)
{
	// The stored buffer is read directly, because text16 or text8 could convert the other string
	// when it is a String.
	if (other.isWide ())
		return append (other.buffer ? other.buffer16 : emptyWideText, count);
	return append (other.buffer ? other.buffer8 : kNoText8, count);
}

String& String::appendRepeated (char16 c, int32 count)
{
	// A single character takes the append path, so an empty string also gets the character's
	// width. A 0 makes an empty text here and adds nothing.
	if (count == 1)
	{
		char16 one[2] = {c, 0};
		return append (one);
	}
	if (count <= 0 || c == 0)
		return *this;
	if (!isWide () && !toWideString (kCodePageDefault))
		return *this;
	int32 len = length ();
	// Written as a subtraction so that the check itself cannot overflow; len + count is formed
	// only after it has passed.
	if (count > kMaxLength - len || !resize (len + count, true))
		return *this;
	for (int32 i = 0; i < count; i++)
		buffer16[len + i] = c;
	// resize leaves the length alone and the loop writes just the characters, so terminator and
	// length follow by hand.
	buffer16[len + count] = 0;
	setLength (len + count);
	return *this;
}

String& String::appendRepeated (char8 c, int32 count)
{
	if (count == 1)
	{
		char8 one[2] = {c, 0};
		return append (one);
	}
	if (count <= 0 || c == 0)
		return *this;
	if (isWide ())
	{
		char16 unit;
		// A character that cannot be widened leaves the string unchanged.
		return widenChar (c, unit) ? appendRepeated (unit, count) : *this;
	}
	int32 len = length ();
	if (count > kMaxLength - len || !resize (len + count, false))
		return *this;
	std::memset (buffer8 + len, c, (size_t)count);
	buffer8[len + count] = 0;
	setLength (len + count);
	return *this;
}

String& String::insertAt (int32 index, const char16* text, int32 count)
{
	// An index equal to the length is allowed and appends; the unsigned comparison rejects
	// negative ones.
	if ((uint32)index > (uint32)length ())
		return *this;
	if (!isWide () && !toWideString (kCodePageDefault))
		return *this;
	insertUnits (index, text, editLength16 (text, count), true);
	return *this;
}

String& String::insertAt (int32 index, const char8* text, int32 count)
{
	if ((uint32)index > (uint32)length ())
		return *this;
	if (isWide ())
	{
		// The count is used up here in bytes, so the complete widened copy is inserted below.
		String wide (text, count);
		if (wide.toWideString (kCodePageDefault))
			insertUnits (index, wide.buffer16, wide.length (), true);
		return *this;
	}
	insertUnits (index, text, editLength8 (text, count), false);
	return *this;
}

String& String::insertAt (int32 index, const ConstString& other, int32 count)
{
	if (other.isWide ())
		return insertAt (index, other.buffer ? other.buffer16 : emptyWideText, count);
	return insertAt (index, other.buffer ? other.buffer8 : kNoText8, count);
}

String& String::replace (int32 index, int32 removeCount, const char16* text, int32 insertCount)
{
	int32 len = length ();
	// A null text changes nothing, while an empty one is valid and makes this a plain removal.
	if ((uint32)index > (uint32)len || !text)
		return *this;
	if (removeCount < 0 || removeCount > len - index)
		removeCount = len - index;
	// Without characters to remove nothing is inserted either; a pure insertion is the job of
	// insertAt.
	if (removeCount == 0)
		return *this;
	if (!isWide () && !toWideString (kCodePageDefault))
		return *this;
	int32 n = editLength16 (text, insertCount);
	// Growing reallocates to the exact size; shrinking keeps the buffer.
	spliceUnits (index, removeCount, text, n);
	return *this;
}

String& String::replace (int32 index, int32 removeCount, const char8* text, int32 insertCount)
{
	if (!text)
		return *this;
	if (isWide ())
	{
		String wide (text, insertCount);
		if (!wide.toWideString (kCodePageDefault))
			return *this;
		// text16 gives the shared empty text, not null, when there is no buffer. The call
		// therefore still removes characters when the replacement is "".
		return replace (index, removeCount, wide.text16 (), -1);
	}
	int32 len = length ();
	if ((uint32)index > (uint32)len)
		return *this;
	if (removeCount < 0 || removeCount > len - index)
		removeCount = len - index;
	if (removeCount == 0)
		return *this;
	spliceUnits (index, removeCount, text, editLength8 (text, insertCount));
	return *this;
}

String& String::replace (int32 index, int32 removeCount, const ConstString& other, int32 insertCount)
{
	if (other.isWide ())
		return replace (index, removeCount, other.buffer ? other.buffer16 : emptyWideText, insertCount);
	return replace (index, removeCount, other.buffer ? other.buffer8 : kNoText8, insertCount);
}

namespace {

// Continues behind each inserted text, so a replacement is not searched again. Replacing "a" by
// "aa" in "aa" goes to "aaa", continues at 2, ends with "aaaa" and answers 2.
template <typename C>
int32 replaceAll (String& self, const C* toFind, const C* replacement, bool all)
{
	ConstString findText (toFind);
	int32 findLength = findText.length ();
	int32 replacementLength = ConstString (replacement).length ();
	int32 replaced = 0;
	// An empty search text gives -1 here, so the loop runs only with a findLength of at least 1.
	int32 at = self.find (0, findText, -1, 0);
	while (at >= 0)
	{
		int32 before = self.length ();
		self.replace (at, findLength, replacement);
		// Out of memory (or a replacement that cannot be used) changes
		// nothing: stop instead of finding the same place again.
		if (self.length () != before - findLength + replacementLength)
			break;
		replaced++;
		if (!all)
			break;
		at = self.find (at + replacementLength, findText, -1, 0);
	}
	return replaced;
}

} // namespace

int32 String::replaceText (const char8* toFind, const char8* replacement, bool all)
{
	// Null is refused, while "" as the replacement deletes the matches.
	return replacement ? replaceAll (*this, toFind, replacement, all) : 0;
}

int32 String::replaceText (const char16* toFind, const char16* replacement, bool all)
{
	return replacement ? replaceAll (*this, toFind, replacement, all) : 0;
}

bool String::removeOccurrences (const ConstString& other)
{
	// The pattern is copied because other may be this very string or a view into it, which the
	// removals would change.
	String pattern (other);
	if (pattern.isEmpty ())
		return false;
	// Bringing both to one width beforehand saves a conversion in each search, and makes the
	// pattern's length the number of units to remove.
	if (pattern.isWide () && !isWide () && !toWideString (kCodePageDefault))
		return false;
	if (isWide () && !pattern.isWide () && !pattern.toWideString (kCodePageDefault))
		return false;
	bool removed = false;
	// Each search starts again at 0, so matches that form when the text closes up are removed as
	// well: "ab" taken from "aabb" leaves "ab" and then nothing.
	for (int32 at = find (0, pattern); at >= 0; at = find (0, pattern))
	{
		int32 before = length ();
		remove (at, pattern.length ());
		// An unchanged length means the removal failed; without this exit the same match would be
		// found forever.
		if (length () == before)
			break;
		removed = true;
	}
	return removed;
}

// The result does not tell whether anything was removed: it is false only when the set cannot be
// widened.
bool String::removeChars (const char8* set)
{
	if (!hasText () || !set)
		return true;
	if (isWide ())
	{
		String wideSet (set);
		if (!wideSet.toWideString (kCodePageDefault))
			return false;
		return removeChars (wideSet.text16 ());
	}
	int32 setCount = editLength8 (set);
	int32 len = length (), kept = 0;
	// The text is compacted in place. kept is at most i, so no unread character is overwritten:
	// "banana" without "n" becomes "baaa" with kept = 4.
	for (int32 i = 0; i < len; i++)
		if (!inSet (set, setCount, buffer8[i]))
			buffer8[kept++] = buffer8[i];
	// The terminator goes in first, then the buffer shrinks, then the length is set, since resize
	// does not adjust a non-zero length.
	buffer8[kept] = 0;
	if (kept != len)
		resize (kept, false);
	setLength (kept);
	return true;
}

bool String::removeChars (const char16* set)
{
	if (!hasText () || !set)
		return true;
	if (!isWide ())
	{
		// The set is narrowed, not the text widened, so the string keeps its 8-bit width.
		String bytes = narrowedSet (set);
		return removeChars (bytes.text8 ());
	}
	int32 setCount = editLength16 (set);
	int32 len = length (), kept = 0;
	for (int32 i = 0; i < len; i++)
		if (!inSet (set, setCount, buffer16[i]))
			buffer16[kept++] = buffer16[i];
	buffer16[kept] = 0;
	if (kept != len)
		resize (kept, true);
	setLength (kept);
	return true;
}

bool String::replaceChars (const char8* set, char8 replacement)
{
	if (!hasText () || !set)
		return false;
	// A 0 would end the text at the first replaced character.
	if (replacement == 0)
		replacement = ' ';
	if (isWide ())
	{
		String wideSet (set);
		char16 unit;
		// Both set and replacement must be convertible before a character is touched; otherwise
		// the answer is false and the text unchanged.
		if (!wideSet.toWideString (kCodePageDefault) || !widenChar (replacement, unit))
			return false;
		return replaceChars (wideSet.text16 (), unit);
	}
	int32 setCount = editLength8 (set);
	bool any = false;
	// One unit replaces one unit, so length and buffer stay the same.
	for (int32 i = 0; i < length (); i++)
		if (inSet (set, setCount, buffer8[i]))
			buffer8[i] = replacement, any = true;
	return any;
}

bool String::replaceChars (const char16* set, char16 replacement)
{
	if (!hasText () || !set)
		return false;
	if (replacement == 0)
		replacement = ' ';
	if (!isWide ())
	{
		char8 byte;
		// A replacement without a single-byte form is refused as a whole, while such characters in
		// the set are merely left out.
		if (!narrowChar (replacement, byte))
			return false;
		String bytes = narrowedSet (set);
		return replaceChars (bytes.text8 (), byte);
	}
	int32 setCount = editLength16 (set);
	bool any = false;
	for (int32 i = 0; i < length (); i++)
		if (inSet (set, setCount, buffer16[i]))
			buffer16[i] = replacement, any = true;
	return any;
}

// Compacts in place like removeChars: class 1 turns "a-1 b" into "a1b". A class outside 0 to 2
// leaves the text alone.
String& String::removeCharsOfClass (int32 charClass)
{
	if (!hasText () || charClass < 0 || charClass > 2)
		return *this;
	int32 len = length (), kept = 0;
	for (int32 i = 0; i < len; i++)
	{
		if (belongsToClass (charClass, isWide (), buffer, i))
			continue;
		if (isWide ())
			buffer16[kept++] = buffer16[i];
		else
			buffer8[kept++] = buffer8[i];
	}
	// If nothing was left out, terminator, buffer and length are already right.
	if (kept != len)
	{
		if (isWide ())
			buffer16[kept] = 0;
		else
			buffer8[kept] = 0;
		resize (kept, isWide ());
		setLength (kept);
	}
	return *this;
}

bool String::trim (int32 charClass)
{
	if (!hasText ())
		return false;
	if (charClass < 0 || charClass > 2)
		return false;
	// Counts from both ends and moves the middle to the front. For "  ab " lead is 2 and trail 1,
	// so 5 - 2 - 1 = 2 characters are kept.
	int32 len = length ();
	int32 lead = 0;
	while (lead < len && belongsToClass (charClass, isWide (), buffer, lead))
		lead++;
	int32 trail = 0;
	// Trailing characters are counted only behind the leading ones. A text of three spaces has
	// lead 3 and trail 0, so nothing is counted twice.
	if (lead < len)
		while (trail < len - lead && belongsToClass (charClass, isWide (), buffer, len - 1 - trail))
			trail++;
	int32 kept = len - lead - trail;
	if (kept == len)
		return false;
	size_t unit = (size_t)unitSize ();
	// Source and target overlap, hence memmove. buffer8 serves for both widths because the offsets
	// are in bytes.
	std::memmove (buffer8, buffer8 + (size_t)lead * unit, (size_t)kept * unit);
	if (isWide ())
		buffer16[kept] = 0;
	else
		buffer8[kept] = 0;
	// When nothing is kept this frees the storage, so the terminator has to be written before it.
	resize (kept, isWide ());
	setLength (kept);
	return true;
}

// The character is fitted to the string's width and not the reverse. One that does not fit gives
// false and changes nothing.
bool String::setChar (int32 index, char16 c)
{
	if (isWide ())
		return storeUnit (index, c);
	char8 byte;
	// The cast to uint8 stops a high byte from being sign-extended into a large unit.
	return narrowChar (c, byte) && storeUnit (index, (uint8)byte);
}

bool String::setChar (int32 index, char8 c)
{
	if (!isWide ())
		return storeUnit (index, (uint8)c);
	char16 unit = 0;
	return (c == 0 || widenChar (c, unit)) && storeUnit (index, unit);
}

// Stores a unit already in the string's width and handles positions beyond the end. In "ab",
// storing 'x' at 4 gives "ab  x", a 0 at 4 gives "ab  ", and a 0 at 1 cuts the text to "a".
bool String::storeUnit (int32 index, uint32 unit)
{
	if (index < 0)
		return false;
	bool wide = isWide ();
	int32 len = length ();
	if (index >= len)
	{
		if (unit == 0)
		{
			// Padding up to the index; at the length nothing changes.
			if (index == len)
				return true;
			// The fill turns the positions from the old length up to the index into spaces; the
			// length follows separately.
			if (!resize (index, wide, true))
				return false;
			setLength (index);
			return true;
		}
		if (index + 1 > kMaxLength || !resize (index + 1, wide, true))
			return false;
		// The new last position holds a space for the moment; the write at the end of the method
		// replaces it.
		setLength (index + 1);
	}
	if (unit == 0)
	{
		// A 0 inside the text cuts it there.
		if (index == 0)
			resize (0, wide);
		else
		{
			if (wide)
				buffer16[index] = 0;
			else
				buffer8[index] = 0;
			// The 0 is already in place, so the text ends correctly before the buffer shrinks and
			// the length follows.
			resize (index, wide);
			setLength (index);
		}
		return true;
	}
	if (wide)
		buffer16[index] = (char16)unit;
	else
		buffer8[index] = (char8)unit;
	return true;
}

String& String::assignRepeated (char16 c, int32 count)
{
	if (count <= 0 || !resize (count, true))
	{
		// A count of 0 or less, or a failed allocation, leaves an empty string in the width of the
		// character.
		resize (0, true);
		return *this;
	}
	for (int32 i = 0; i < count; i++)
		buffer16[i] = c;
	buffer16[count] = 0;
	setLength (count);
	// Matters when c is 0: the length is then counted back to 0 instead of staying at count.
	updateLength ();
	return *this;
}

String& String::assignRepeated (char8 c, int32 count)
{
	if (count <= 0 || !resize (count, false))
	{
		resize (0, false);
		return *this;
	}
	std::memset (buffer8, c, (size_t)count);
	buffer8[count] = 0;
	setLength (count);
	updateLength ();
	return *this;
}

String& String::toLower ()
{
	// The length can be read once because each unit maps to exactly one unit; mappings that
	// lengthen the text do not happen here.
	int32 n = buffer ? length () : 0;
	for (int32 i = 0; i < n; i++)
		toLowerAt (i);
	return *this;
}

String& String::toUpper ()
{
	int32 n = buffer ? length () : 0;
	for (int32 i = 0; i < n; i++)
		toUpperAt (i);
	return *this;
}

String& String::toLowerAt (int32 index)
{
	// An index outside the text, negative ones included, leaves the string as it is.
	if (buffer && (uint32)index < (uint32)length ())
	{
		if (isWide ())
			buffer16[index] = toLowerChar16 (buffer16[index]);
		else
			buffer8[index] = toLowerChar8 (buffer8[index]);
	}
	return *this;
}

String& String::toUpperAt (int32 index)
{
	if (buffer && (uint32)index < (uint32)length ())
	{
		if (isWide ())
			buffer16[index] = toUpperChar16 (buffer16[index]);
		else
			buffer8[index] = toUpperChar8 (buffer8[index]);
	}
	return *this;
}

bool String::normalize (int32 form)
{
	// 8-bit text is refused and not widened; 16-bit text without a buffer counts as normalized.
	if (!isWide ())
		return false;
	if (!buffer)
		return true;
	// The work is done on a mutable platform copy, because the result may have another length: an
	// e-acute in one unit becomes two in form 1.
	PlatformString* s = toPlatformString (kTextEncodingDefault, true);
	if (!s)
		return false;
	// The text is read back only after normalization has succeeded. The copy is released on both
	// outcomes.
	bool ok = s->normalize (form) && fromPlatformString (s);
	s->release ();
	return ok;
}

// ------------------------------------------------------- character helpers

char8 toLowerChar8 (char8 c)
{
	// ASCII letters are mapped by arithmetic, independent of the locale: 'A' is 65 and becomes 97.
	// Other bytes go to the C library, as uint8 because negative values are not allowed there.
	if (c >= 'A' && c <= 'Z')
		return (char8)(c + 32);
	return (char8)std::tolower ((uint8)c);
}

char8 toUpperChar8 (char8 c)
{
	if (c >= 'a' && c <= 'z')
		return (char8)(c - 32);
	return (char8)std::toupper ((uint8)c);
}

bool isLowerChar8 (char8 c)
{
	// Asks whether lower-casing would change the character. Digits and punctuation therefore count
	// as lower case, and as upper case too.
	return !(c >= 'A' && c <= 'Z') && (char8)std::tolower ((uint8)c) == c;
}

bool isUpperChar8 (char8 c)
{
	return !(c >= 'a' && c <= 'z') && (char8)std::toupper ((uint8)c) == c;
}

char16 toLowerChar16 (char16 c)
{
	return PlatformText::toLower (c);
}

char16 toUpperChar16 (char16 c)
{
	return PlatformText::toUpper (c);
}

bool isLowerChar16 (char16 c)
{
	// As with the 8-bit test, a unit without case passes both this and isUpperChar16.
	return toLowerChar16 (c) == c;
}

bool isUpperChar16 (char16 c)
{
	return toUpperChar16 (c) == c;
}

bool isSpaceChar16 (char16 c)
{
	// Tab and line breaks are not included. Trimming does not use this test but isSpaceChar, which
	// accepts them.
	return c == 0x20 || c == 0xA0 || (c >= 0x2002 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isDigitChar8 (char8 c)
{
	return isDigitUnit ((uint8)c);
}

bool isDigitChar16 (char16 c)
{
	// The bound keeps the value in the range std::isdigit allows.
	return c < 256 && std::isdigit ((int)c);
}

bool isAlphaChar (int c)
{
	// Negative values must go first: they are below 128 and would reach std::isalpha, which does
	// not accept them.
	if (c < 0)
		return false;
	return c < 128 ? std::isalpha (c) != 0 : iswalpha ((wint_t)c) != 0;
}

bool isAlphaChar (char8 c)
{
	// Without the step through uint8 a high byte could turn negative and be answered with false.
	return isAlphaChar ((int)(uint8)c);
}

bool isAlphaChar (char16 c)
{
	// Each unit is judged alone, so the two halves of a surrogate pair are tested separately, not
	// as one character.
	return isAlphaChar ((int)c);
}

bool isAlnumChar (int c)
{
	if (c < 0)
		return false;
	// ASCII goes to the byte function, anything above to the wide one, whose answer depends on the
	// process locale.
	return c < 128 ? std::isalnum (c) != 0 : iswalnum ((wint_t)c) != 0;
}

bool isAlnumChar (char8 c)
{
	return isAlnumChar ((int)(uint8)c);
}

bool isAlnumChar (char16 c)
{
	return isAlnumChar ((int)c);
}

bool isSpaceChar (int c)
{
	if (c < 0)
		return false;
	// Covers tab and line breaks through std::isspace; which characters above 127 count is up to
	// the locale.
	return c < 128 ? std::isspace (c) != 0 : iswspace ((wint_t)c) != 0;
}

bool isSpaceChar (char8 c)
{
	return isSpaceChar ((int)(uint8)c);
}

bool isSpaceChar (char16 c)
{
	return isSpaceChar ((int)c);
}
