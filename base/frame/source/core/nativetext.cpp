/*
 * Converts native byte strings to 16-bit text and back, and absolute paths to file URLs and back.
 * Reading tries the whole string as UTF-8 first and walks it sequence by sequence only when that
 * fails, escaping what does not decode. Writing widens a copy of the text, then alternates between
 * restoring escaped bytes and encoding the runs between them. The URL functions work on plain
 * bytes and know nothing of the escapes.
 */
#include "core/nativetext.h"

#include "core/fstring.h"
#include "core/textcodec.h"

#include <cstring>

namespace {

constexpr char16 kEscapeBase = 0xDC00;

bool isEscapedByte (const char16* units, int32 i)
{
	char16 c = units[i];
	// A low unit after a high surrogate is half of a character: D83D DC80 is U+1F480, not the
	// escaped byte 80.
	bool pairedLow = i > 0 && units[i - 1] >= 0xD800 && units[i - 1] < 0xDC00;
	return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF && !pairedLow;
}

// The length of the UTF-8 sequence that the lead byte starts; 0 for a byte
// that cannot lead one.
int32 sequenceLength (uint8 lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xE0) == 0xC0)
		return 2;
	if ((lead & 0xF0) == 0xE0)
		return 3;
	if ((lead & 0xF8) == 0xF0)
		return 4;
	return 0;
}

} // namespace

void nativeBytesToText (const char8* bytes, String& out)
{
	if (out.assignUtf8 (bytes))
		return;
	int32 n = (int32)std::strlen (bytes);
	std::vector<char16> units;
	units.reserve ((size_t)n);
	for (int32 i = 0; i < n;)
	{
		int32 length = sequenceLength ((uint8)bytes[i]);
		char16 decoded[2];
		// A sequence running past the end is not decoded. In "a", E9, "b" the lead E9 asks for
		// three bytes where two remain, so it alone becomes DCE9 and the walk resumes at "b". Two
		// units suffice, as a four-byte sequence gives one surrogate pair.
		int32 count = length > 0 && i + length <= n ? decodeText (kTextEncodingUTF8, bytes + i, length, decoded, 2) : -1;
		if (count > 0)
		{
			units.insert (units.end (), decoded, decoded + count);
			i += length;
		}
		else
			units.push_back ((char16)(kEscapeBase + (uint8)bytes[i++]));
	}
	out.assign (units.data (), (int32)units.size (), false);
}

void widenText (String& text)
{
	if (text.isWide () || text.toWideString ())
		return;
	const char8* bytes = text.text8 ();
	std::vector<char16> units;
	// The cast to uint8 keeps byte E9 as 00E9 where char8 is signed; otherwise it would extend to
	// FFE9.
	for (int32 i = 0, n = text.length (); i < n && bytes[i]; i++)
		units.push_back ((uint8)bytes[i]);
	units.push_back (0);
	text.assign (units.data ());
}

bool textToNativeBytes (const ConstString& text, std::vector<char8>& out)
{
	String wide (text);
	widenText (wide);
	const char16* units = wide.text16 ();
	int32 n = wide.length ();
	out.assign ((size_t)maxEncodedSize (kTextEncodingUTF8, n) + 1, 0);
	int32 written = 0;
	for (int32 i = 0; i < n;)
	{
		if (isEscapedByte (units, i))
		{
			out[(size_t)written++] = (char8)(units[i++] - kEscapeBase);
			continue;
		}
		int32 end = i + 1;
		// The run ends only at an escaped unit, which is never a paired low one, so no surrogate
		// pair is split between two encodeText calls.
		while (end < n && !isEscapedByte (units, end))
			end++;
		int32 part = encodeText (kTextEncodingUTF8, units + i, end - i, out.data () + written,
		                         (int32)out.size () - written, 0);
		if (part < 0)
			return false;
		written += part;
		i = end;
	}
	// The final size counts the terminator, so the text itself is one byte shorter than the
	// vector.
	out.resize ((size_t)written + 1);
	out[(size_t)written] = 0;
	return true;
}

std::string fileUrlOfNativePath (const char8* absolute)
{
	static const char8 hex[] = "0123456789ABCDEF";
	std::string uri = "file://";
	for (const char8* c = absolute ? absolute : ""; *c; c++)
	{
		// Unsigned, so that the shift below gives a table index from 0 to 15: E9 becomes "%E9"
		// through 14 and 9.
		auto byte = (uint8)*c;
		bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
		             byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
		if (plain)
			uri += (char8)byte;
		else
		{
			uri += '%';
			uri += hex[byte >> 4];
			uri += hex[byte & 15];
		}
	}
	return uri;
}

bool nativePathOfFileUrl (const char8* url, std::string& out)
{
	if (!url || std::strncmp (url, "file:", 5) != 0)
		return false;
	const char8* rest = url + 5;
	if (std::strncmp (rest, "//", 2) == 0)
	{
		// Only this machine: an empty host or "localhost".
		rest += 2;
		const char8* slash = std::strchr (rest, '/');
		if (!slash)
			return false;
		std::string host (rest, (size_t)(slash - rest));
		if (!host.empty () && host != "localhost")
			return false;
		// Stays on the slash, which is the first character of the absolute path.
		rest = slash;
	}
	if (*rest != '/')
		return false;
	auto hexValue = [] (char8 h) -> int32
	{
		if (h >= '0' && h <= '9')
			return h - '0';
		if (h >= 'a' && h <= 'f')
			return h - 'a' + 10;
		if (h >= 'A' && h <= 'F')
			return h - 'A' + 10;
		return -1;
	};
	std::string path;
	for (const char8* c = rest; *c; c++)
	{
		// The second digit is read only when the first is valid, so a "%" at the very end never
		// reads past the terminator. A "%" without two hex digits is kept as it is.
		if (*c == '%' && hexValue (c[1]) >= 0 && hexValue (c[2]) >= 0)
		{
			char8 byte = (char8)(hexValue (c[1]) * 16 + hexValue (c[2]));
			if (byte == 0)
				return false;
			path += byte;
			c += 2;
		}
		else
			path += *c;
	}
	out = path;
	return true;
}
