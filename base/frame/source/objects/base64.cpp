#include "objects/base64.h"

#include "core/fstring.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char8 kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

bool decodeBase64Char (uchar& c)
{
	if (c >= 'A' && c <= 'Z')
		c = (uchar)(c - 'A');
	else if (c >= 'a' && c <= 'z')
		c = (uchar)(c - 'a' + 26);
	else if (c >= '0' && c <= '9')
		c = (uchar)(c - '0' + 52);
	else if (c == '+')
		c = 62;
	else if (c == '/')
		c = 63;
	else
		return false;
	return true;
}

bool encodeBase64 (String& text)
{
	if (text.isEmpty ())
		return false;
	const auto* bytes = reinterpret_cast<const uint8*> (text.text8 ());
	size_t n = (size_t)text.length ();
	std::string out;
	out.reserve ((n + 2) / 3 * 4);
	for (size_t i = 0; i < n; i += 3)
	{
		uint32 group = (uint32)bytes[i] << 16;
		if (i + 1 < n)
			group |= (uint32)bytes[i + 1] << 8;
		if (i + 2 < n)
			group |= bytes[i + 2];
		out.push_back (kAlphabet[(group >> 18) & 63]);
		out.push_back (kAlphabet[(group >> 12) & 63]);
		out.push_back (i + 1 < n ? kAlphabet[(group >> 6) & 63] : '=');
		out.push_back (i + 2 < n ? kAlphabet[group & 63] : '=');
	}
	text.assign (out.c_str (), (int32)out.size ());
	return true;
}

bool decodeBase64 (String& text)
{
	if (text.isEmpty () || text.length () % 4 != 0)
		return false;
	String copy (text);
	const char8* chars = copy.text8 ();
	size_t n = (size_t)copy.length ();
	// Padding: at most two "=", only at the very end.
	size_t data = n;
	while (data > 0 && chars[data - 1] == '=')
		data--;
	if (n - data > 2)
		return false;
	std::string out;
	out.reserve (n / 4 * 3);
	uint32 group = 0;
	int32 bits = 0;
	for (size_t i = 0; i < data; i++)
	{
		uchar value = (uchar)chars[i];
		if (!decodeBase64Char (value))
			return false; // also an "=" before the end
		group = (group << 6) | value;
		bits += 6;
		if (bits >= 8)
		{
			bits -= 8;
			out.push_back ((char8)((group >> bits) & 0xFF));
		}
	}
	// One character short of a byte (a single one before "==") encodes nothing.
	if (data % 4 == 1)
		return false;
	text.assign (out.c_str ());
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
