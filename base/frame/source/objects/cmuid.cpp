/*
 * Turns a 16-byte ID into text and back, in hexadecimal for archives and attributes and in a
 * 26-character base 32 form. The conversions work on a local byte array that toBytes fills or
 * fromBytes writes back, so the ID changes in one step at the end. The archive reader is lenient
 * about short or odd text, while the attribute reader leaves the check to FUID::fromString.
 */
#include "objects/cmuid.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/hexdigits.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <cstring>

DEFINE_FCLASS (CmUID, &CmObject::metaClass, 0);

namespace {

/** A hex digit's value, 0 for any other character. */
int32 hexValue (char c)
{
	const int value = hexDigitValue (c);
	return value >= 0 ? value : 0;
}

} // namespace

bool CmUID::isEqual (const CmObject* other) const
{
	const CmUID* id = FCast<CmUID> (other);
	return id && static_cast<const FUID&> (*id) == static_cast<const FUID&> (*this);
}

void CmUID::fromHexPairs (const char* text, int32 length)
{
	char bytes[16];
	// Starts from the current bytes, so those without a digit pair keep their values.
	toBytes (bytes);
	int32 digits = std::min (length, 32);
	for (int32 i = 0; 2 * i < digits; i++)
	{
		char high = text[2 * i];
		// An odd last digit is the high half of its byte: a final "1" gives 0x10.
		char low = 2 * i + 1 < length ? text[2 * i + 1] : 0;
		bytes[i] = static_cast<char> (16 * hexValue (high) + hexValue (low));
	}
	fromBytes (bytes);
}

bool CmUID::store (FArchive& archive)
{
	char digits[kStringSize];
	FUID::toString (digits);
	return writeStringToArchive (String (digits), archive);
}

bool CmUID::load (FArchive& archive)
{
	String text;
	if (!readStringFromArchive (text, archive))
		return false;
	text.toMultiByte ();
	fromHexPairs (text.text8 (), text.length ());
	return true;
}

bool CmUID::storeAttributes (FAttributes& attributes)
{
	char digits[kStringSize];
	FUID::toString (digits);
	String text (digits);
	text.toWideString ();
	attributes.setString ("GUID", text);
	return true;
}

bool CmUID::loadAttributes (FAttributes& attributes)
{
	String text;
	if (!attributes.getString ("GUID", text))
		return false;
	text.toMultiByte ();
	return FUID::fromString (text.text8 ());
}

void CmUID::toString (String& out) const
{
	char digits[kStringSize];
	FUID::toString (digits);
	out.assign (digits);
}

int32 CmUID::print (char* buffer) const
{
	FUID::toString (buffer);
	return 32;
}

void CmUID::toBase32 (char* out) const
{
	char bytes[16];
	toBytes (bytes);
	// 128 bits, byte 0 first and each byte from its lowest bit, into 26
	// groups of 5 bits filled from their lowest bit.
	for (int32 group = 0; group < 26; group++)
	{
		int32 value = 0;
		for (int32 bit = 0; bit < 5; bit++)
		{
			int32 index = group * 5 + bit;
			// 26 groups span 130 bits; the last two do not exist and stay 0, so the last character
			// is at most 7.
			if (index < 128 && (static_cast<uint8> (bytes[index / 8]) >> (index % 8)) & 1)
				value |= 1 << bit;
		}
		// 55 + 10 is 65, the letter A, so 10 to 31 become A to V.
		out[group] = static_cast<char> (value < 10 ? '0' + value : 55 + value);
	}
	out[26] = 0;
}

bool CmUID::fromBase32 (const char* text)
{
	if (!text || std::strlen (text) < 26)
		return false;
	char bytes[16] = {};
	for (int32 group = 0; group < 26; group++)
	{
		int32 code = static_cast<uint8> (text[group]);
		// The mask keeps 5 bits, which also makes lower case work: 'a' is 97 - 55 = 42, and 42 &
		// 31 is 10, as for 'A'. No character is rejected.
		int32 value = (code > 64 ? code - 55 : code - 48) & 31;
		for (int32 bit = 0; bit < 5; bit++)
		{
			int32 index = group * 5 + bit;
			if (index < 128 && ((value >> bit) & 1))
				bytes[index / 8] = static_cast<char> (bytes[index / 8] | (1 << (index % 8)));
		}
	}
	fromBytes (bytes);
	return true;
}
