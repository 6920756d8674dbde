#include "objects/base64.h"

#include "core/fstring.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char8 kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8 kNotInAlphabet = 0xFF;

// The 6-bit value of every byte, kNotInAlphabet outside the alphabet.
struct DecodeTable
{
	uint8 values[256];
	constexpr DecodeTable () : values ()
	{
		for (int i = 0; i < 256; i++)
			values[i] = kNotInAlphabet;
		for (int i = 0; i < 64; i++)
			values[(uint8)kAlphabet[i]] = (uint8)i;
	}
};
constexpr DecodeTable kDecode;

// The text's 8-bit bytes and their count; false when a 16-bit text has no
// 8-bit form (it would otherwise hand out an empty text with its length).
bool bytesOf (const String& text, const uint8*& bytes, size_t& count)
{
	bytes = reinterpret_cast<const uint8*> (text.text8 ()); // converts a 16-bit text in place
	if (text.isWide ())
		return false;
	count = (size_t)text.length ();
	return true;
}

} // namespace

bool decodeBase64Char (uchar& c)
{
	uint8 value = kDecode.values[c];
	if (value == kNotInAlphabet)
		return false;
	c = value;
	return true;
}

bool encodeBase64 (String& text)
{
	const uint8* bytes = nullptr;
	size_t n = 0;
	if (text.isEmpty () || !bytesOf (text, bytes, n))
		return false;
	// Written straight into the buffer the text adopts: no second copy.
	auto* out = static_cast<char8*> (std::malloc ((n + 2) / 3 * 4 + 1));
	if (!out)
		return false;
	char8* o = out;
	size_t i = 0;
	for (; i + 3 <= n; i += 3, o += 4)
	{
		uint32 group = (uint32)bytes[i] << 16 | (uint32)bytes[i + 1] << 8 | bytes[i + 2];
		o[0] = kAlphabet[group >> 18];
		o[1] = kAlphabet[(group >> 12) & 63];
		o[2] = kAlphabet[(group >> 6) & 63];
		o[3] = kAlphabet[group & 63];
	}
	if (i < n)
	{
		uint32 group = (uint32)bytes[i] << 16;
		if (i + 1 < n)
			group |= (uint32)bytes[i + 1] << 8;
		o[0] = kAlphabet[group >> 18];
		o[1] = kAlphabet[(group >> 12) & 63];
		o[2] = i + 1 < n ? kAlphabet[(group >> 6) & 63] : '=';
		o[3] = '=';
		o += 4;
	}
	*o = 0;
	text.adoptBuffer (out, false);
	return true;
}

bool decodeBase64 (String& text)
{
	if (text.isEmpty () || text.length () % 4 != 0)
		return false;
	// A 16-bit text is read through an 8-bit copy, so a refused text stays as
	// it was; an 8-bit one is read in place (the result gets a buffer of its own).
	String copy;
	if (text.isWide ())
		copy = text;
	const uint8* chars = nullptr;
	size_t n = 0;
	if (!bytesOf (text.isWide () ? copy : text, chars, n) || n % 4 != 0)
		return false;
	// Padding: at most two "=", only at the very end.
	size_t data = n;
	while (data > 0 && chars[data - 1] == '=')
		data--;
	// One character short of a byte (a single one before "==") encodes nothing.
	if (n - data > 2 || data % 4 == 1)
		return false;
	auto* out = static_cast<char8*> (std::malloc (n / 4 * 3 + 1));
	if (!out)
		return false;
	char8* o = out;
	size_t i = 0;
	for (; i + 4 <= data; i += 4, o += 3)
	{
		uint32 a = kDecode.values[chars[i]], b = kDecode.values[chars[i + 1]];
		uint32 c = kDecode.values[chars[i + 2]], d = kDecode.values[chars[i + 3]];
		if ((a | b | c | d) & 0x80) // kNotInAlphabet has the bit, 6-bit values not
		{
			std::free (out);
			return false; // also an "=" before the end
		}
		uint32 group = a << 18 | b << 12 | c << 6 | d;
		o[0] = (char8)(group >> 16);
		o[1] = (char8)(group >> 8);
		o[2] = (char8)group;
	}
	// The last group before the padding: 2 or 3 characters give 1 or 2 bytes.
	uint32 group = 0;
	size_t rest = data - i;
	for (size_t k = 0; k < rest; k++)
	{
		uint32 value = kDecode.values[chars[i + k]];
		if (value == kNotInAlphabet)
		{
			std::free (out);
			return false;
		}
		group |= value << (18 - 6 * k);
	}
	if (rest >= 2)
		*o++ = (char8)(group >> 16);
	if (rest == 3)
		*o++ = (char8)(group >> 8);
	*o = 0;
	text.adoptBuffer (out, false); // an 8-bit text: it ends at its first zero byte
	return true;
}

char8* base64BufferSize (const char8* text, bool encode)
{
	if (!text || !text[0])
		return nullptr;
	size_t length = std::strlen (text);
	size_t size = encode ? (length + 2) / 3 * 4 + 1 : length / 4 * 3 + 1;
	return static_cast<char8*> (std::calloc (size, 1));
}

void freeBase64Buffer (char8* buffer)
{
	std::free (buffer);
}
