// Code-page conversions: UTF-8 and ASCII here, table encodings through the
// platform text seam.
#include "core/textcodec.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Converts text between 8-bit encodings and UTF-16. The two functions for zero-terminated text map
// a code page to an encoding, measure the input, then call decodeText or encodeText and add the
// terminator. Those two handle ASCII, UTF-8 and UTF-16 here and pass other encodings to
// PlatformText, unless a plain ASCII shortcut applies. The one piece of shared state is this
// atomic default, which code page 0 reads at the time of the call, so a change affects later
// conversions.
std::atomic<uint32> defaultEncoding {kTextEncodingMacRoman};

int32 codecLength8 (const char8* text)
{
	return text ? (int32)std::strlen (text) : 0;
}

int32 codecLength16 (const char16* text)
{
	int32 n = 0;
	if (text)
		while (text[n])
			n++;
	return n;
}

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are
// invalid, as are truncated sequences.
int32 decodeUtf8 (const uint8* in, int32 count, char16* out, int32 capacity)
{
	int32 written = 0;
	int32 i = 0;
	while (i < count)
	{
		// The lead byte sets how many bytes follow, and its remaining bits start the value. For E2
		// 82 AC, c goes 0x02, 0x82, 0x20AC.
		uint32 c = in[i];
		int32 extra = 0;
		uint32 minimum = 0;
		if (c < 0x80)
			extra = 0;
		else if ((c & 0xE0) == 0xC0)
			extra = 1, c &= 0x1F, minimum = 0x80;
		else if ((c & 0xF0) == 0xE0)
			extra = 2, c &= 0x0F, minimum = 0x800;
		else if ((c & 0xF8) == 0xF0)
			extra = 3, c &= 0x07, minimum = 0x10000;
		else
			return -1;
		// The last byte of the sequence is at i + extra, so this must be below count before the
		// loop reads ahead.
		if (i + extra >= count)
			return -1; // truncated sequence
		for (int32 k = 1; k <= extra; k++)
		{
			uint8 b = in[i + k];
			if ((b & 0xC0) != 0x80)
				return -1;
			c = (c << 6) | (b & 0x3F);
		}
		// The minimum catches overlong forms: C0 AF yields 0x2F, which is below 0x80 and so is
		// refused.
		if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
			return -1;
		i += extra + 1;
		if (c >= 0x10000)
		{
			if (written + 2 > capacity)
				return -1;
			// Splits the value into two surrogates: 0x1F600 leaves 0xF600, giving D83D and DE00.
			c -= 0x10000;
			out[written++] = (char16)(0xD800 + (c >> 10));
			out[written++] = (char16)(0xDC00 + (c & 0x3FF));
		}
		else
		{
			if (written + 1 > capacity)
				return -1;
			out[written++] = (char16)c;
		}
	}
	return written;
}

// Answers -1 when the output is full, or at an unpaired surrogate if the substitute is 0. Bytes
// written before the failure stay in the buffer.
int32 encodeUtf8 (const char16* in, int32 count, char8* out, int32 capacity, char8 substitute)
{
	int32 written = 0;
	auto put = [&] (uint32 byte) {
		if (written >= capacity)
			return false;
		out[written++] = (char8)byte;
		return true;
	};
	for (int32 i = 0; i < count; i++)
	{
		uint32 c = in[i];
		if (c >= 0xD800 && c < 0xE000)
		{
			if (c < 0xDC00 && i + 1 < count && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000)
			{
				// Joins a pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
				// of i skips the low half.
				c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
				i++;
			}
			else
			{
				// An unpaired surrogate has no UTF-8 form.
				if (substitute == 0 || !put ((uint8)substitute))
					return -1;
				continue;
			}
		}
		bool ok;
		if (c < 0x80)
			ok = put (c);
		else if (c < 0x800)
			ok = put (0xC0 | (c >> 6)) && put (0x80 | (c & 0x3F));
		else if (c < 0x10000)
			ok = put (0xE0 | (c >> 12)) && put (0x80 | ((c >> 6) & 0x3F)) && put (0x80 | (c & 0x3F));
		else
			ok = put (0xF0 | (c >> 18)) && put (0x80 | ((c >> 12) & 0x3F)) && put (0x80 | ((c >> 6) & 0x3F)) &&
			     put (0x80 | (c & 0x3F));
		if (!ok)
			return -1;
	}
	return written;
}

} // namespace

TextEncoding encodingOfCodePage (int32 codePage)
{
	switch (codePage)
	{
	case kCodePageDefault: return defaultMultiByteEncoding ();
	case kCodePageMacRoman: return kTextEncodingMacRoman;
	case kCodePageShiftJISX0213: return kTextEncodingShiftJISX0213;
	case kCodePageWindowsLatin1: return kTextEncodingWindowsLatin1;
	case kCodePageMacCentralEurope: return kTextEncodingMacCentralEurope;
	case kCodePageUTF8: return kTextEncodingUTF8;
	default: return kTextEncodingASCII;
	}
}

TextEncoding defaultMultiByteEncoding ()
{
	// Relaxed order is enough, since the value stands alone and no other data is published through
	// it.
	return (TextEncoding)defaultEncoding.load (std::memory_order_relaxed);
}

void setDefaultMultiByteEncoding (TextEncoding encoding)
{
	defaultEncoding.store (encoding, std::memory_order_relaxed);
}

void setDefaultMultiByteEncodingForLanguage (const char8* languageCode)
{
	bool japanese = languageCode && std::strcmp (languageCode, "jp") == 0;
	setDefaultMultiByteEncoding (japanese ? kTextEncodingShiftJISX0213 : kTextEncodingMacRoman);
}

int32 decodeText (TextEncoding encoding, const char8* bytes, int32 count, char16* out, int32 capacity)
{
	// A null text with a negative count becomes length 0 and returns below, before bytes is read.
	if (count < 0)
		count = codecLength8 (bytes);
	if (count == 0)
		return 0;
	switch (encoding)
	{
	case kTextEncodingASCII:
		if (count > capacity)
			return -1;
		for (int32 i = 0; i < count; i++)
		{
			// The cast matters where char is signed: a byte from 0x80 up would otherwise compare
			// as negative and pass.
			if ((uint8)bytes[i] >= 0x80)
				return -1;
			out[i] = (char16)bytes[i];
		}
		return count;
	case kTextEncodingUTF8: return decodeUtf8 (reinterpret_cast<const uint8*> (bytes), count, out, capacity);
	case kTextEncodingUTF16: {
		// Here count is in bytes, so an odd one would end in half a unit. The units are copied in
		// the machine's byte order.
		if (count % 2 != 0 || count / 2 > capacity)
			return -1;
		std::memcpy (out, bytes, (size_t)count);
		return count / 2;
	}
	default:
		// The table encodings but Shift JIS keep ASCII as it is: plain ASCII
		// text (most names) is copied rather than sent through the platform.
		if (encoding != kTextEncodingShiftJISX0213 && count <= capacity)
		{
			// If a byte from 0x80 up turns up, the platform gets the text again from its first
			// byte, not from where this loop stopped.
			int32 i = 0;
			while (i < count && (uint8)bytes[i] < 0x80)
			{
				out[i] = (char16)bytes[i];
				i++;
			}
			if (i == count)
				return count;
		}
		return PlatformText::decode (encoding, bytes, count, out, capacity);
	}
}

int32 encodeText (TextEncoding encoding, const char16* units, int32 count, char8* out, int32 capacity,
                  char8 substitute)
{
	if (count < 0)
		count = codecLength16 (units);
	if (count == 0)
		return 0;
	switch (encoding)
	{
	case kTextEncodingASCII: {
		int32 written = 0;
		for (int32 i = 0; i < count; i++)
		{
			char16 c = units[i];
			// One byte goes out per turn, so this single check covers both the plain character and
			// the substitute.
			if (written >= capacity)
				return -1;
			if (c < 0x80)
			{
				out[written++] = (char8)c;
				continue;
			}
			if (substitute == 0)
				return -1;
			// A surrogate pair is one character.
			if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
				i++;
			out[written++] = substitute;
		}
		return written;
	}
	case kTextEncodingUTF8: return encodeUtf8 (units, count, out, capacity, substitute);
	case kTextEncodingUTF16:
		if (count * 2 > capacity)
			return -1;
		std::memcpy (out, units, (size_t)count * 2);
		return count * 2;
	default:
		// As decodeText: ASCII text is copied.
		if (encoding != kTextEncodingShiftJISX0213 && count <= capacity)
		{
			int32 i = 0;
			while (i < count && units[i] < 0x80)
			{
				out[i] = (char8)units[i];
				i++;
			}
			if (i == count)
				return count;
		}
		return PlatformText::encode (encoding, units, count, out, capacity, substitute);
	}
}

int32 maxEncodedSize (TextEncoding encoding, int32 count)
{
	// One unit takes up to 3 bytes in UTF-8. A surrogate pair takes 4 bytes for two units, which
	// stays below the 6 allowed here.
	if (count < 0)
		count = 0;
	switch (encoding)
	{
	case kTextEncodingUTF8: return count * 3;
	case kTextEncodingUTF16: return count * 2;
	case kTextEncodingShiftJISX0213: return count * 2;
	default: return count;
	}
}

int32 multiByteToWide (char16* destination, const char8* text, int32 capacity, int32 codePage)
{
	int32 count = codecLength8 (text);
	TextEncoding encoding = encodingOfCodePage (codePage);
	char16 local[256];
	// Decoding yields no more units than bytes, so count units are enough. Texts up to 256 bytes
	// avoid the heap, and the pointer comparison at the end decides whether to free.
	char16* units = count <= 256 ? local : (char16*)std::malloc ((size_t)count * sizeof (char16));
	if (!units)
		return 0;
	int32 decoded = decodeText (encoding, text, count, units, count);
	int32 result = 0;
	if (decoded >= 0)
	{
		if (!destination)
			result = decoded + 1;
		else if (capacity > 0)
		{
			// Leaves one unit for the terminator: "abcdef" with capacity 3 copies 2 units and
			// answers 3.
			int32 n = decoded < capacity - 1 ? decoded : capacity - 1;
			std::memcpy (destination, units, (size_t)n * sizeof (char16));
			destination[n] = 0;
			result = n + 1;
		}
	}
	if (units != local)
		std::free (units);
	return result;
}

int32 wideToMultiByte (char8* destination, const char16* text, int32 capacity, int32 codePage)
{
	int32 count = codecLength16 (text);
	TextEncoding encoding = encodingOfCodePage (codePage);
	int32 maximum = maxEncodedSize (encoding, count);
	if (!destination)
		return maximum;
	if (capacity < 1)
		return 0;
	// Strictly less, so that even the longest possible encoding leaves a byte for the terminator
	// and can be written straight into the destination.
	if (maximum < capacity)
	{
		int32 n = encodeText (encoding, text, count, destination, capacity - 1, '?');
		if (n < 0)
			return 0;
		destination[n] = 0;
		return n + 1;
	}
	// Not sure to fit: encode aside and cut, on a character boundary for UTF-8.
	char8* whole = (char8*)std::malloc ((size_t)maximum + 1);
	if (!whole)
		return 0;
	int32 n = encodeText (encoding, text, count, whole, maximum, '?');
	if (n < 0)
	{
		std::free (whole);
		return 0;
	}
	if (n > capacity - 1)
	{
		// whole[n] is the first byte cut off; while it is a continuation byte, the cut lies inside
		// a character. Three é with capacity 4 encode to 6 bytes: n starts at 3, meets A9, drops
		// to 2 at a C3, and the call answers 3.
		n = capacity - 1;
		if (encoding == kTextEncodingUTF8)
			while (n > 0 && ((uint8)whole[n] & 0xC0) == 0x80)
				n--;
	}
	std::memcpy (destination, whole, (size_t)n);
	destination[n] = 0;
	std::free (whole);
	return n + 1;
}
