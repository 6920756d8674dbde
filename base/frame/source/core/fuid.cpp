#include "core/fuid.h"

#include "core/hexdigits.h"

#include "core/sysrandom.h"

#include <cstdio>
#include <cstring>

FUID::FUID (const char* bytes) : data{}
{
	if (bytes)
		std::memcpy (data, bytes, sizeof (data));
}

void FUID::fromBytes (const char* bytes)
{
	std::memcpy (data, bytes, sizeof (data));
}

void FUID::toBytes (char* bytes) const
{
	std::memcpy (bytes, data, sizeof (data));
}

void FUID::toLongs (uint32& l1, uint32& l2, uint32& l3, uint32& l4) const
{
	l1 = getLong1 ();
	l2 = getLong2 ();
	l3 = getLong3 ();
	l4 = getLong4 ();
}

bool FUID::equals (const char* bytes) const
{
	return std::memcmp (data, bytes, sizeof (data)) == 0;
}

bool FUID::generate ()
{
	unsigned char bytes[16];
	if (!sysRandomBytes (bytes, sizeof (bytes)))
		return false;
	bytes[6] = static_cast<unsigned char> ((bytes[6] & 0x0F) | 0x40); // version 4
	bytes[8] = static_cast<unsigned char> ((bytes[8] & 0x3F) | 0x80); // variant 1
	std::memcpy (data, bytes, sizeof (data));
	return true;
}

namespace
{

const char kHexDigits[] = "0123456789ABCDEF";

void writeHexBytes (char* out, const char* bytes, int count)
{
	for (int i = 0; i < count; i++)
	{
		auto b = static_cast<uint8> (bytes[i]);
		*out++ = kHexDigits[b >> 4];
		*out++ = kHexDigits[b & 0x0F];
	}
}

// Reads one byte from the two characters at text, on their own, as "%2x"
// does; characters that give no number give 0. Two hex digits (every ID a
// program writes) are read directly: a project holds an ID for each
// hosted plug-in, and the formatted read cost some 600 instructions a pair.
char readHexPair (const char* text)
{
	const int high = hexDigitValue (text[0]);
	const int low = hexDigitValue (text[1]);
	if (high >= 0 && low >= 0)
		return static_cast<char> ((high << 4) | low);
	// Spaces, signs and the rest as the formatted read takes them.
	char pair[3] = {text[0], text[1], 0};
	unsigned int value = 0;
	if (std::sscanf (pair, "%2x", &value) != 1)
		value = 0;
	return static_cast<char> (value & 0xFF);
}

} // namespace

void FUID::toString (char* buffer) const
{
	if (!buffer)
		return;
	writeHexBytes (buffer, data, 16);
	buffer[32] = 0;
}

bool FUID::fromString (const char* text)
{
	if (!text || std::strlen (text) != 32)
		return false;
	for (int i = 0; i < 16; i++)
		data[i] = readHexPair (text + 2 * i);
	return true;
}

namespace
{

// Where the five byte groups of the registry form start: {8-4-4-4-12}
struct RegistryGroup
{
	int firstByte;
	int byteCount;
	int position;
};
constexpr RegistryGroup kRegistryGroups[] = {{0, 4, 1}, {4, 2, 10}, {6, 2, 15}, {8, 2, 20}, {10, 6, 25}};

} // namespace

void FUID::toRegistryString (char* buffer) const
{
	if (!buffer)
		return;
	buffer[0] = '{';
	for (const auto& g : kRegistryGroups)
	{
		writeHexBytes (buffer + g.position, data + g.firstByte, g.byteCount);
		if (g.position > 1)
			buffer[g.position - 1] = '-';
	}
	buffer[37] = '}';
	buffer[38] = 0;
}

bool FUID::fromRegistryString (const char* text)
{
	if (!text || std::strlen (text) != 38)
		return false;
	for (const auto& g : kRegistryGroups)
		for (int i = 0; i < g.byteCount; i++)
			data[g.firstByte + i] = readHexPair (text + g.position + 2 * i);
	return true;
}

void FUID::print (char* buffer, int32 style, uint32 bufferSize) const
{
	const char* format;
	switch (style)
	{
	case 0:
		format = "INLINE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
		break;
	case 1:
		format = "DECLARE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
		break;
	case 2:
		format = "FUID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
		break;
	default:
		format = "DECLARE_CLASS_IID (Interface, 0x%08X, 0x%08X, 0x%08X, 0x%08X)";
		break;
	}
	char local[kPrintSize];
	char* out = buffer ? buffer : local;
	uint32 size = buffer ? bufferSize : kPrintSize;
	if (size == 0)
		return;
	std::snprintf (out, size, format, getLong1 (), getLong2 (), getLong3 (), getLong4 ());
	if (!buffer)
		std::printf ("%s\n", local);
}
