#include "objects/archivestring.h"

#include "core/fstreamer.h"
#include "core/fstring.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32 kUtf8CodePage = 65001;
constexpr uint8 kMark[3] = {0xEF, 0xBB, 0xBF};

bool hasMarkAt (const uint8* bytes)
{
	return std::memcmp (bytes, kMark, sizeof (kMark)) == 0;
}

} // namespace

bool writeText8ToStream (FStreamer& stream, const char8* text, int32 count)
{
	if (!text)
		count = 0;
	else if (count < 0)
		count = static_cast<int32> (std::strlen (text));
	if (count == 0)
		return stream.writeInt32 (0);
	if (count >= kMaxArchiveStringLength)
		return false; // L = count + 1 would exceed what readers accept
	if (uint8* at = stream.claimWrite (int64 (count) + 5))
	{
		// Length, bytes and zero straight into a memory stream's window.
		stream.storeAt<int32> (at, count + 1);
		std::memcpy (at + 4, text, static_cast<size_t> (count));
		at[4 + count] = 0;
		return true;
	}
	if (!stream.writeInt32 (count + 1))
		return false;
	const char8 zero = 0;
	return stream.putRaw (text, count) == count && stream.putRaw (&zero, 1) == 1;
}

bool writeText16ToStream (FStreamer& stream, const char16* text, int32 count)
{
	if (!text || count == 0 || text[0] == 0)
		return stream.writeInt32 (0);
	// A text of ASCII characters (most names) is its own UTF-8: its bytes go
	// straight into a memory stream's window, without the two conversions
	// and their allocations. The text ends at its zero unit, as below.
	int32 n = 0;
	bool ascii = true;
	while (text[n] != 0 && n < kMaxArchiveStringLength)
		ascii &= text[n++] < 0x80;
	if (ascii && n + 4 <= kMaxArchiveStringLength)
		if (uint8* at = stream.claimWrite (int64 (n) + 8))
		{
			stream.storeAt<int32> (at, n + 4);
			for (int32 i = 0; i < n; i++)
				at[4 + i] = static_cast<uint8> (text[i]);
			at[4 + n] = 0;
			std::memcpy (at + 5 + n, kMark, sizeof (kMark));
			return true;
		}
	String utf8 (text);
	if (!utf8.toMultiByte (kUtf8CodePage))
		return false;
	const int32 m = utf8.length ();
	const int32 length = m > 0 ? m + 4 : 3;
	if (length > kMaxArchiveStringLength)
		return false;
	if (!stream.writeInt32 (length))
		return false;
	if (m == 0)
		return stream.putRaw (kMark, 3) == 3;
	const uint8 tail[4] = {0, kMark[0], kMark[1], kMark[2]};
	return stream.putRaw (utf8.text8 (), m) == m && stream.putRaw (tail, 4) == 4;
}

bool writeStringToStream (const ConstString& text, FStreamer& stream)
{
	if (text.isEmpty ())
		return stream.writeInt32 (0);
	if (text.isWide ())
		return writeText16ToStream (stream, text.text16 (), text.length ());
	return writeText8ToStream (stream, text.text8 (), text.length ());
}

bool writeWideStringToStream (const ConstString& text, FStreamer& stream)
{
	if (text.isEmpty () || text.isWide ())
		return writeStringToStream (text, stream);
	String wide (text);
	if (!wide.toWideString ())
		return false;
	return writeText16ToStream (stream, wide.text16 (), wide.length ());
}

bool writeWideStringToArchive (const ConstString& text, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return stream && writeWideStringToStream (text, *stream);
}

bool writeStringToArchive (const ConstString& text, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return stream && writeStringToStream (text, *stream);
}

namespace {

// The length field of an archive string: false when it cannot be read or is
// above the limit (then the body is skipped).
bool readArchiveLength (FStreamer& stream, int32& length)
{
	if (!stream.readInt32 (length))
		return false;
	if (length > kMaxArchiveStringLength)
	{
		stream.seek (length, 1);
		return false;
	}
	return true;
}

// Text from a body of length bytes read into bytes (with one spare byte: a
// body without its zero byte still gets a terminator). With adopt the bytes
// come from the C allocator and text takes them over; otherwise text copies
// them.
bool decodeArchiveBody (uint8* bytes, int32 length, String& text, bool adopt = true)
{
	bool utf8 = false;
	int32 end = length - 1;
	if (length > 3 && hasMarkAt (bytes + length - 3))
	{
		utf8 = true;
		end = length - 4;
	}
	else if (length > 3 && hasMarkAt (bytes))
	{
		std::memmove (bytes, bytes + 3, static_cast<size_t> (length - 3));
		utf8 = true;
		end = length - 4;
	}
	if (bytes[end] != 0)
		end++; // written without its zero byte
	bytes[end] = 0;

	if (adopt)
		text.adoptBuffer (bytes, false);
	else
		text.assign (reinterpret_cast<const char8*> (bytes));
	if (utf8)
		return text.toWideString (kUtf8CodePage);
	return true;
}

// Bodies shorter than this are read on the stack and copied: a short text
// then lives inside the string instead of in a block of its own.
constexpr int32 kShortBody = 64;

// The body read into a fresh buffer.
bool readArchiveBody (FStreamer& stream, int32 length, String& text)
{
	if (length < kShortBody)
	{
		// Plain 8-bit text in a memory stream's window is copied straight
		// out: what decodeArchiveBody would keep (up to the first zero byte),
		// without reading freshly copied bytes again.
		const uint8* at = stream.claimRead (length);
		if (at && (length <= 3 || (!hasMarkAt (at + length - 3) && !hasMarkAt (at))))
		{
			int32 n = 0;
			while (n < length && at[n] != 0)
				n++;
			text.assign (reinterpret_cast<const char8*> (at), n, false);
			return true;
		}
		// A 16-bit text of ASCII characters (UTF-8 behind the trailing mark):
		// widened where it lies, what decodeArchiveBody and the conversion
		// would make of it (the text ends at its first zero byte).
		if (at && length > 4 && hasMarkAt (at + length - 3))
		{
			const int32 end = at[length - 4] != 0 ? length - 3 : length - 4;
			char16 wide[kShortBody];
			int32 n = 0;
			bool ascii = true;
			for (; n < end && at[n] != 0; n++)
			{
				ascii &= at[n] < 0x80;
				wide[n] = at[n];
			}
			if (ascii && n > 0)
			{
				text.assign (wide, n, false);
				return true;
			}
		}
		uint8 bytes[kShortBody];
		if (at)
		{
			std::memcpy (bytes, at, static_cast<size_t> (length));
			return decodeArchiveBody (bytes, length, text, false);
		}
		if (stream.getRaw (bytes, length) < length)
			return false;
		return decodeArchiveBody (bytes, length, text, false);
	}
	auto* bytes = static_cast<uint8*> (std::malloc (static_cast<size_t> (length) + 1));
	if (!bytes)
		return false;
	if (stream.getRaw (bytes, length) < length)
	{
		std::free (bytes);
		return false;
	}
	return decodeArchiveBody (bytes, length, text);
}

} // namespace

bool readStringFromStream (String& text, FStreamer& stream)
{
	int32 length = 0;
	if (!readArchiveLength (stream, length))
		return false;
	text.resize (0, false);
	if (length <= 0)
		return true;
	return readArchiveBody (stream, length, text);
}

const char8* readText8FromStream (FStreamer& stream, char8* buffer, int32 capacity, String& spill)
{
	int32 length = 0;
	if (!readArchiveLength (stream, length))
		return nullptr;
	if (length <= 0)
		return "";
	if (length < capacity)
	{
		if (const uint8* at = stream.claimRead (length))
		{
			// A plain 8-bit text with its zero byte in a memory stream's
			// window is used where it lies (a name is read for every entry
			// of a set).
			if (at[length - 1] == 0 && (length <= 3 || !hasMarkAt (at)))
				return reinterpret_cast<const char8*> (at);
			std::memcpy (buffer, at, static_cast<size_t> (length));
		}
		else if (stream.getRaw (buffer, length) < length)
			return nullptr;
		auto* bytes = reinterpret_cast<uint8*> (buffer);
		if (length <= 3 || (!hasMarkAt (bytes + length - 3) && !hasMarkAt (bytes)))
		{
			// Plain 8-bit text: what decodeArchiveBody would keep, in place.
			buffer[bytes[length - 1] != 0 ? length : length - 1] = 0;
			return buffer;
		}
		auto* copy = static_cast<uint8*> (std::malloc (static_cast<size_t> (length) + 1));
		if (!copy)
			return nullptr;
		std::memcpy (copy, bytes, static_cast<size_t> (length));
		if (!decodeArchiveBody (copy, length, spill))
			return nullptr;
	}
	else if (!readArchiveBody (stream, length, spill))
		return nullptr;
	if (spill.isWide ())
		spill.toMultiByte ();
	return spill.text8 ();
}

bool readStringFromArchive (String& text, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return stream && readStringFromStream (text, *stream);
}
