/*
 * Carries out the transfers that the stream's memory window does not cover, and the text forms, on
 * top of the four raw operations of a concrete stream. The typed calls try the window first and
 * fall back to the swapping functions here, which pass whole values through readRaw and writeRaw.
 * Text readers treat lengths and terminators as unreliable input and bound both memory and loops
 * themselves. The IBStream adapter turns out-parameters into return values, and the sized blocks
 * combine tell, seek and the 32-bit transfers to step over or patch a size field.
 */
#include "core/fstreamer.h"

#include "core/buffer.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "storage/ibstream.h"

#include <cstring>
#include <new>

bool FStreamer::writeSwappedRaw (const void* value, int32 width)
{
	// Swapping happens in a local copy, so the caller's value stays as it was; width must not
	// exceed these 8 bytes.
	uint8 bytes[8];
	std::memcpy (bytes, value, width);
	if (needsSwap ())
		reverseBytes (bytes, width);
	return writeRaw (bytes, width) == width;
}

bool FStreamer::overwriteInt32Raw (int64 position, int32 value)
{
	const int64 back = tell ();
	if (seek (position, 0) != position)
	{
		// A failed seek may still have moved the stream, so the old position is restored here too.
		seek (back, 0);
		return false;
	}
	const bool written = writeInt32 (value);
	seek (back, 0);
	return written;
}

bool FStreamer::readSwappedRaw (void* target, int32 width)
{
	if (readRaw (target, width) != width)
	{
		// A partial read may have filled some bytes; clearing all of them keeps a half-read number
		// from reaching the caller.
		std::memset (target, 0, width);
		return false;
	}
	if (needsSwap ())
		reverseBytes (static_cast<uint8*> (target), width);
	return true;
}

bool FStreamer::writeArray (const void* values, int32 count, int32 width)
{
	auto* element = static_cast<const uint8*> (values);
	for (int32 i = 0; i < count; i++, element += width)
		if (!writeSwapped (element, width))
			return false;
	return true;
}

bool FStreamer::readArray (void* values, int32 count, int32 width)
{
	auto* element = static_cast<uint8*> (values);
	for (int32 i = 0; i < count; i++, element += width)
		if (!readSwapped (element, width))
			return false;
	return true;
}

bool FStreamer::readBool (bool& value)
{
	int16 word = 0;
	bool ok = readInt16 (word);
	value = ok && word != 0;
	return ok;
}

bool FStreamer::skip (uint32 count)
{
	// Reading rather than seeking makes data that runs out show up as false.
	uint8 byte;
	for (uint32 i = 0; i < count; i++)
		if (readRaw (&byte, 1) != 1)
			return false;
	return true;
}

bool FStreamer::pad (uint32 count)
{
	const uint8 zero = 0;
	for (uint32 i = 0; i < count; i++)
		if (writeRaw (&zero, 1) != 1)
			return false;
	return true;
}

int64 FStreamer::writeStr8 (const char* text, bool withTerminator)
{
	if (!text)
		return 0;
	return writeRaw (text, int64 (std::strlen (text)) + (withTerminator ? 1 : 0));
}

int64 FStreamer::readStr8 (char* buffer, int64 capacity)
{
	if (!buffer || capacity < 1)
		return 0;
	// With capacity 8, "ab\r\n" stores 4 bytes, then the carriage return becomes the terminator
	// and the result is 2. A line feed without a carriage return stays in the text: "ab\n" gives
	// 3.
	int64 stored = 0;
	while (stored < capacity)
	{
		char c;
		if (readRaw (&c, 1) != 1)
			break;
		buffer[stored++] = c;
		if (c == 0 || c == '\n')
			break;
	}
	// A line ending in carriage return and line feed loses both.
	if (stored >= 2 && buffer[stored - 1] == '\n' && buffer[stored - 2] == '\r')
		buffer[stored - 2] = 0;
	if (stored < capacity)
		buffer[stored] = 0;
	else
		buffer[capacity - 1] = 0;
	int64 length = 0;
	while (buffer[length])
		length++;
	return length;
}

bool FStreamer::writeCountedStr8 (const char* text)
{
	// Counting the zero byte keeps null (0) apart from an empty text (1).
	int32 count = text ? int32 (std::strlen (text)) + 1 : 0;
	if (!writeInt32 (count))
		return false;
	return count == 0 || writeRaw (text, count) == count;
}

char* FStreamer::readCountedStr8 ()
{
	int32 count = 0;
	if (!readInt32 (count) || count <= 0)
		return nullptr;

	// The count comes from the stream: before allocating, make sure the
	// stream still holds that many bytes, so a damaged or crafted file
	// cannot make us allocate up to 2 GB.
	int64 here = tell ();
	// Measuring the end moves the stream, so the position must be restored before the text is
	// read.
	int64 end = here >= 0 ? seek (0, 2) : -1;
	if (here >= 0)
		seek (here, 0);
	if (here >= 0 && end >= 0)
	{
		if (end - here < count)
			return nullptr;
		char* text = new (std::nothrow) char[count];
		if (!text)
			return nullptr;
		if (readRaw (text, count) != count)
		{
			delete[] text;
			return nullptr;
		}
		text[count - 1] = 0;
		return text;
	}

	// A stream that cannot tell its end: read in growing pieces, so that
	// memory only follows the bytes that really arrive.
	int32 capacity = count < 65536 ? count : 65536;
	int32 got = 0;
	char* text = new (std::nothrow) char[capacity];
	while (text)
	{
		int64 n = readRaw (text + got, capacity - got);
		got += n > 0 ? int32 (n) : 0;
		if (got == count)
		{
			text[count - 1] = 0;
			return text;
		}
		// A piece that arrives short counts as the end of the data; growing continues only after a
		// full one.
		if (n <= 0 || got < capacity)
			break;
		// Comparing with half of count keeps the doubling from overflowing or passing count: for
		// 200000 the capacity goes 65536, 131072, 200000.
		int32 grown = capacity <= count / 2 ? capacity * 2 : count;
		char* larger = new (std::nothrow) char[grown];
		if (larger)
			std::memcpy (larger, text, got);
		// If the allocation failed, text becomes null here, which ends the loop and makes the
		// final delete[] harmless.
		delete[] text;
		text = larger;
		capacity = grown;
	}
	delete[] text;
	return nullptr;
}

int32 FStreamer::countedStr8Size (const char* text)
{
	// Four bytes of count plus the zero byte: "abc" takes 8.
	return text ? int32 (std::strlen (text)) + 5 : 4;
}

namespace
{

const uint8 kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

} // namespace

bool FStreamer::writeStringUtf8 (const char16* text)
{
	String string (text);
	bool ascii = true;
	for (int32 i = 0; ascii && i < string.length (); i++)
		ascii = string.charAt16 (i) < 128;
	bool converted;
	if (ascii)
		converted = string.toMultiByte (kCodePageDefault);
	else
	{
		if (writeRaw (kUtf8Mark, 3) != 3)
			return false;
		converted = string.toMultiByte (kCodePageUTF8);
	}
	if (!converted)
		converted = string.toMultiByte (kCodePageDefault);
	// Without 8-bit text a lone zero byte still goes out, so the reader finds a terminated, empty
	// text.
	if (!converted || string.isWide ())
		return writeRaw ("", 1) == 1;
	int64 count = int64 (string.length ()) + 1;
	return writeRaw (string.text8 (), count) == count;
}

int32 FStreamer::readStringUtf8 (char16* buffer, int32 capacity)
{
	if (!buffer || capacity < 1)
		return 0;
	buffer[0] = 0;
	// Memory follows the bytes that really arrive.
	Buffer gathered;
	gathered.setGrowthStep (1024);
	bool terminated = false;
	char c;
	while (!terminated && readRaw (&c, 1) == 1)
	{
		gathered.put (c);
		terminated = c == 0;
	}
	// Taken before a missing terminator is added, so it counts only bytes that came from the
	// stream; a lone zero byte gives 1 and leaves the buffer empty.
	uint32 size = gathered.getFillSize ();
	if (size >= 2)
	{
		if (!terminated)
			gathered.put (char (0)); // the data ended without a zero byte
		const auto* bytes = static_cast<const char8*> (gathered.getAddress ());
		int32 codePage = kCodePageDefault;
		if (size > 2 && std::memcmp (bytes, kUtf8Mark, 3) == 0)
		{
			bytes += 3;
			codePage = kCodePageUTF8;
		}
		multiByteToWide (buffer, bytes, capacity, codePage);
	}
	// Guarantees that the length loop below stops inside the buffer.
	buffer[capacity - 1] = 0;
	int32 length = 0;
	while (buffer[length])
		length++;
	return length;
}

//------------------------------------------------------------------------------

namespace
{

int32 clampCount (int64 size)
{
	// The stream takes 32-bit counts: a negative size becomes 0, and a larger one is cut, which
	// the caller sees in the returned count.
	return size < 0 ? 0 : size > 0x7FFFFFFF ? 0x7FFFFFFF : int32 (size);
}

} // namespace

int64 IBStreamer::readRaw (void* buffer, int64 size)
{
	int32 n = 0;
	if (stream_)
		stream_->read (buffer, clampCount (size), &n);
	return n;
}

int64 IBStreamer::writeRaw (const void* buffer, int64 size)
{
	int32 n = 0;
	if (stream_)
		stream_->write (buffer, clampCount (size), &n);
	return n;
}

int64 IBStreamer::seek (int64 position, int32 mode)
{
	int64 result = -1;
	if (stream_)
		stream_->seek (position, mode, &result);
	return result;
}

int64 IBStreamer::tell ()
{
	int64 position = 0;
	if (stream_)
		stream_->tell (&position);
	return position;
}

//------------------------------------------------------------------------------

int32 SizedBlockReader::readSize ()
{
	int64 start = streamer_->tell ();
	int32 size = 0;
	streamer_->readInt32 (size);
	// The end is measured from before the size field: a block at 10 with size 20 ends at 10 + 4 +
	// 20 = 34.
	position_ = start + 4 + size;
	return size;
}

void SizedBlockReader::skipToEnd ()
{
	if (position_ >= 0)
		streamer_->seek (position_, 0);
}

int64 SizedBlockReader::beginWrite ()
{
	position_ = streamer_->tell ();
	// Zero has the same bytes in either byte order, so it can go out unswapped.
	int32 placeholder = 0;
	return streamer_->writeRaw (&placeholder, 4);
}

int32 SizedBlockReader::endWrite ()
{
	if (position_ < 0)
		return 0;
	// The end must be noted before seeking back. A block begun at 100 and ending at 130 gets size
	// 26, as its own 4 size bytes don't count.
	int64 end = streamer_->tell ();
	int32 size = int32 (end - position_ - 4);
	streamer_->seek (position_, 0);
	streamer_->writeInt32 (size);
	streamer_->seek (end, 0);
	return size;
}
