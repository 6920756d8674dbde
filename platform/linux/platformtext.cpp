// Linux side of the platform text seam: code-page conversion through glibc's
// iconv, case mapping, caseless comparison and normalization through ICU.
#include "core/platformtext.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace {

// Size of both descriptor arrays: tableIndex must stay within 0 to 4, and a new encoding needs an
// entry there and in iconvName.
constexpr int kTableEncodings = 5;

const char* iconvName (TextEncoding encoding)
{
	switch (encoding)
	{
	case kTextEncodingMacRoman: return "MACINTOSH";
	case kTextEncodingShiftJISX0213: return "SHIFT_JISX0213";
	case kTextEncodingWindowsLatin1: return "WINDOWS-1252";
	case kTextEncodingMacCentralEurope: return "MAC-CENTRALEUROPE";
	case kTextEncodingASCII: return "ASCII";
	default: return nullptr;
	}
}

int tableIndex (TextEncoding encoding)
{
	switch (encoding)
	{
	case kTextEncodingASCII: return 0;
	case kTextEncodingMacRoman: return 1;
	case kTextEncodingShiftJISX0213: return 2;
	case kTextEncodingWindowsLatin1: return 3;
	case kTextEncodingMacCentralEurope: return 4;
	default: return -1;
	}
}

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// The byte order is spelled out so that iconv neither writes a byte order mark nor takes one as a
// signal.
constexpr const char* kUtf16Name = "UTF-16BE";
#else
constexpr const char* kUtf16Name = "UTF-16LE";
#endif

// iconv descriptors are not safe to share between threads, and opening one
// costs a module look-up: each thread keeps its own, closed at thread exit.
struct IconvCache
{
	iconv_t decoders[kTableEncodings];
	iconv_t encoders[kTableEncodings];

	IconvCache ()
	{
		// iconv_open also returns (iconv_t)-1 on failure, so a slot never opened and one that
		// failed look alike, and get tries to open either.
		for (int i = 0; i < kTableEncodings; i++)
			decoders[i] = encoders[i] = (iconv_t)-1;
	}
	~IconvCache ()
	{
		for (int i = 0; i < kTableEncodings; i++)
		{
			if (decoders[i] != (iconv_t)-1)
				iconv_close (decoders[i]);
			if (encoders[i] != (iconv_t)-1)
				iconv_close (encoders[i]);
		}
	}

	// Returns this thread's descriptor, opened on first use, or (iconv_t)-1 for an encoding that
	// has no table index or that iconv cannot open. A cached one is reset because an earlier
	// conversion that failed midway may have left state behind.
	iconv_t get (TextEncoding encoding, bool decoding)
	{
		int index = tableIndex (encoding);
		if (index < 0)
			return (iconv_t)-1;
		iconv_t& cd = decoding ? decoders[index] : encoders[index];
		if (cd == (iconv_t)-1)
			cd = decoding ? iconv_open (kUtf16Name, iconvName (encoding)) : iconv_open (iconvName (encoding), kUtf16Name);
		else
			iconv (cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
		return cd;
	}
};

thread_local IconvCache iconvCache;

} // namespace

namespace PlatformText {

// Converts bytes to UTF-16 and returns the number of units written, or -1. Nothing is substituted:
// one bad byte fails the whole call, though out may already hold the units before it.
int32 decode (TextEncoding encoding, const char8* bytes, int32 count, char16* out, int32 capacity)
{
	iconv_t cd = iconvCache.get (encoding, true);
	if (cd == (iconv_t)-1 || count < 0 || capacity < 0)
		return -1;
	char* in = const_cast<char*> (bytes);
	size_t inLeft = (size_t)count;
	char* outPtr = reinterpret_cast<char*> (out);
	size_t outLeft = (size_t)capacity * sizeof (char16);
	if (count > 0 && iconv (cd, &in, &inLeft, &outPtr, &outLeft) == (size_t)-1)
		return -1; // invalid or incomplete bytes, or no room
	// A call without input writes out what the converter still holds back; without it the last
	// character could be lost.
	if (iconv (cd, nullptr, nullptr, &outPtr, &outLeft) == (size_t)-1)
		return -1;
	return (int32)((outPtr - reinterpret_cast<char*> (out)) / (ptrdiff_t)sizeof (char16));
}

// Converts UTF-16 to bytes and returns their number, or -1. When iconv stops at a character it
// cannot convert, in points at that character; the loop writes the substitute, steps over it and
// resumes. A substitute of 0 makes such a character an error. With '?', the text a, U+1F600, b
// becomes a?b in ASCII and the result is 3.
int32 encode (TextEncoding encoding, const char16* units, int32 count, char8* out, int32 capacity, char8 substitute)
{
	iconv_t cd = iconvCache.get (encoding, false);
	if (cd == (iconv_t)-1 || count < 0 || capacity < 0)
		return -1;
	char* in = reinterpret_cast<char*> (const_cast<char16*> (units));
	size_t inLeft = (size_t)count * sizeof (char16);
	char* outPtr = out;
	size_t outLeft = (size_t)capacity;
	while (inLeft > 0)
	{
		if (iconv (cd, &in, &inLeft, &outPtr, &outLeft) != (size_t)-1)
			break;
		// EILSEQ marks a character that cannot be converted, EINVAL a high surrogate cut off by
		// the end of the input; both are replaced.
		if (errno != EILSEQ && errno != EINVAL)
			return -1; // no room
		if (substitute == 0)
			return -1;
		// Flush what a stateful encoder holds back, so the substitute lands in order.
		if (iconv (cd, nullptr, nullptr, &outPtr, &outLeft) == (size_t)-1 || outLeft == 0)
			return -1;
		*outPtr++ = substitute;
		outLeft--;
		// Skip one character: a surrogate pair or a single unit.
		char16 first;
		std::memcpy (&first, in, sizeof (char16));
		size_t skip = sizeof (char16);
		// 0xD83D 0xDE00 skips 4 bytes for one substitute; 0xD83D before an x skips only 2, so the
		// x is still converted.
		if (first >= 0xD800 && first < 0xDC00 && inLeft >= 2 * sizeof (char16))
		{
			char16 second;
			std::memcpy (&second, in + sizeof (char16), sizeof (char16));
			if (second >= 0xDC00 && second < 0xE000)
				skip = 2 * sizeof (char16);
		}
		in += skip;
		inLeft -= skip;
	}
	if (iconv (cd, nullptr, nullptr, &outPtr, &outLeft) == (size_t)-1)
		return -1;
	return (int32)(outPtr - out);
}

char16 toLower (char16 unit)
{
	UChar32 mapped = u_tolower (unit);
	return mapped > 0xFFFF ? unit : (char16)mapped;
}

// A one-to-one mapping: U+00DF comes back unchanged, since its capital form SS needs two units.
char16 toUpper (char16 unit)
{
	UChar32 mapped = u_toupper (unit);
	return mapped > 0xFFFF ? unit : (char16)mapped;
}

// Compares by full case folding, so U+00DF equals ss. A null pointer counts as an empty string
// whatever its count.
int32 compareNoCase (const char16* a, int32 aCount, const char16* b, int32 bCount)
{
	static const UChar empty[1] = {0};
	UErrorCode error = U_ZERO_ERROR;
	int32 result = u_strCaseCompare (a ? a : empty, a ? aCount : 0, b ? b : empty, b ? bCount : 0,
	                                 U_FOLD_CASE_DEFAULT, &error);
	return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int32 foldCase (const char16* units, int32 count, char16* out, int32 capacity)
{
	if (count < 0 || (count > 0 && !units))
		return -1;
	if (count == 0)
		return 0;
	UErrorCode error = U_ZERO_ERROR;
	int32 length = u_strFoldCase (out, capacity, units, count, U_FOLD_CASE_DEFAULT, &error);
	// On overflow length is the size needed, which can exceed count as well: U+00DF folds to two
	// units. Compare the result with capacity before using out.
	if (U_FAILURE (error) && error != U_BUFFER_OVERFLOW_ERROR)
		return -1;
	return length;
}

int32 normalize (int32 form, const char16* units, int32 count, char16* out, int32 capacity)
{
	UErrorCode error = U_ZERO_ERROR;
	const UNormalizer2* normalizer = nullptr;
	switch (form)
	{
	case 0: normalizer = unorm2_getNFCInstance (&error); break;
	case 1: normalizer = unorm2_getNFDInstance (&error); break;
	case 2: normalizer = unorm2_getNFKCInstance (&error); break;
	case 3: normalizer = unorm2_getNFKDInstance (&error); break;
	default: return -1;
	}
	if (!normalizer || U_FAILURE (error) || count < 0)
		return -1;
	if (count == 0)
		return 0;
	int32 length = unorm2_normalize (normalizer, units, count, out, capacity, &error);
	// Overflow returns the length needed, as in foldCase; an exact fit without room for a
	// terminating zero is only a warning.
	if (error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING)
		return length;
	return U_FAILURE (error) ? -1 : length;
}

} // namespace PlatformText
