#include "core/nativetext.h"

#include "core/fstring.h"
#include "core/textcodec.h"

#include <cstring>

namespace {

constexpr char16 kEscapeBase = 0xDC00;

bool isEscapedByte (const char16* units, int32 i)
{
	char16 c = units[i];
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
		while (end < n && !isEscapedByte (units, end))
			end++;
		int32 part = encodeText (kTextEncodingUTF8, units + i, end - i, out.data () + written,
		                         (int32)out.size () - written, 0);
		if (part < 0)
			return false;
		written += part;
		i = end;
	}
	out.resize ((size_t)written + 1);
	out[(size_t)written] = 0;
	return true;
}
