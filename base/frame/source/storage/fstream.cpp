/*
 * Implements the stream operations that do not depend on where the bytes lie: block copies,
 * comparison, line reading and the IBStream face, all on top of the concrete stream's readRaw,
 * writeRaw, seek and tell. The block loops take a read shorter than asked as the end of the data,
 * so a subclass must fill a request whenever it has the bytes. Copying and comparing move the
 * positions of the streams involved, whereas streamBytesLeft restores the position.
 */
#include "storage/fstream.h"

#include "objects/cmbuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32 kBlockSize = 1024;

// Copies count bytes in blocks; every block that arrives is passed on, and the
// copy fails as soon as the source runs short or the target takes less.
bool copyBlocks (FStreamer& source, FStreamer& target, uint32 count)
{
	char block[kBlockSize];
	while (count > 0)
	{
		const int64 wanted = std::min<uint32> (count, kBlockSize);
		const int64 got = source.readRaw (block, wanted);
		// Written before the shortage is checked, so a failed copy still delivers what came:
		// asking for 3001 bytes of a 3000-byte source leaves 3000 in the target.
		if (got > 0 && target.writeRaw (block, got) != got)
			return false;
		if (got < wanted)
			return false;
		count -= static_cast<uint32> (wanted);
	}
	return true;
}

} // namespace

// Abstract: registered (it has a parent) without a create function.
DEFINE_ABSTRACT_FCLASS (FStream, &CmObject::metaClass, 0);

FStream::FStream (const FStream& other) : CmObject (other), FStreamer (other), fileType (other.fileType)
{
}

tresult FStream::queryInterface (const TUID _iid, void** obj)
{
	if (IBStream::iid.equals (_iid))
	{
		// The caller owns this reference. The cast matters because IBStream is a virtual base with
		// its own place in the object, which a void pointer could not find again.
		addRef ();
		*obj = static_cast<IBStream*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool FStream::copyFrom (FStream* source, uint32 count)
{
	return copyStreamBytes (source, this, count);
}

bool FStream::copyAll (FStream* target)
{
	if (!target)
		return false;
	if (tell () != 0)
		rewind ();
	char block[kBlockSize];
	for (;;)
	{
		const int64 got = readRaw (block, kBlockSize);
		if (got < 0)
			return false;
		if (got > 0 && target->writeRaw (block, got) != got)
			return false;
		// A length that is a multiple of the block size needs one more, empty read: 2048 bytes
		// take three.
		if (got < kBlockSize)
			return true;
	}
}

tresult FStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
	const int64 got = readRaw (buffer, numBytes);
	// The end of the data and an error look alike to the caller, and the count stays untouched. A
	// short read that brings something succeeds.
	if (got < 1)
		return kResultFalse;
	if (numBytesRead)
		*numBytesRead = static_cast<int32> (got);
	return kResultOk;
}

tresult FStream::write (const void* buffer, int32 numBytes, int32* numBytesWritten)
{
	const int64 written = writeRaw (buffer, numBytes);
	// Unlike a short read, a short write is a failure, and the bytes that did go out are not
	// reported.
	if (written < 0 || written < numBytes)
		return kResultFalse;
	if (numBytesWritten)
		*numBytesWritten = static_cast<int32> (written);
	return kResultOk;
}

tresult FStream::seek (int64 pos, int32 mode, int64* result)
{
	if (mode != kSeekCur && mode != kSeekEnd)
		mode = kSeekSet;
	const int64 r = seek (pos, mode);
	// Filled in on failure too, so the caller may find a negative position here.
	if (result)
		*result = r;
	return r < 0 ? kResultFalse : kResultOk;
}

tresult FStream::tell (int64* pos)
{
	if (!pos)
		return kInvalidArgument;
	*pos = tell ();
	return kResultOk;
}

bool FStream::readLine (CmBuffer& line, bool trimBlanks)
{
	// Absolute positions: first and last bound the text to keep, end lies behind the terminator,
	// and p counts along so that tell is not needed for each byte.
	const int64 start = tell ();
	int64 first = -1;
	int64 last = -1;
	int64 p = start;
	int64 end = -1;
	bool anything = false;

	char c = 0;
	for (;;)
	{
		if (!readInt8 (c))
		{
			if (!anything)
				return false;
			break; // the line ends with the data
		}
		if (c == '\r' || c == '\n')
		{
			// A run of line ends (and so any empty lines) is one terminator;
			// the byte after the run is given back by the seek below.
			p++;
			// In "ab\r\n\r\ncd" p stops at 6, although the 'c' there has already been read.
			while (readInt8 (c) && (c == '\r' || c == '\n'))
				p++;
			end = p;
			break;
		}
		// Set for blanks as well, so a trimmed line of nothing but blanks is returned as an empty
		// line, not as the end of the data.
		anything = true;
		if (!trimBlanks || (c != ' ' && c != '\t'))
		{
			if (first < 0)
				first = p;
			last = p;
		}
		p++;
	}

	line.setFillSize (0);
	if (first < 0)
	{
		line.reserve (1);
		*line.at (0) = 0;
	}
	else
	{
		// Both bounds are inclusive: trimming "  x y \t" gives first 2 and last 4, hence 3 bytes,
		// plus one reserved for the zero.
		const int64 length = last - first + 1;
		line.reserve (static_cast<uint32> (length + 1));
		seek (first, kSeekSet);
		const int64 got = readRaw (line.at (0), length);
		const uint32 text = static_cast<uint32> (std::max<int64> (got, 0));
		*line.at (text) = 0;
		line.setFillSize (text);
	}
	// Still -1 when the data ran out before a line end.
	if (end > 0)
		seek (end, kSeekSet);
	return true;
}

int64 FStream::writeText16 (const char16* text, bool withTerminator)
{
	if (!text)
		return 0;
	int64 length = 0;
	while (text[length])
		length++;
	return writeRaw (text, (length + (withTerminator ? 1 : 0)) * 2);
}

bool copyStreamBytes (FStream* source, FStream* target, uint32 count)
{
	// Tested before the pointers, so copying nothing succeeds even with a null stream.
	if (count == 0)
		return true;
	if (!source || !target)
		return false;
	return copyBlocks (*source, *target, count);
}

bool copyWholeStream (FStream* target, FStream* source)
{
	return source && source->copyAll (target);
}

bool streamsEqual (FStream* a, FStream* b)
{
	if (!a || !b)
		return false;
	if (a->tell () != 0)
		a->rewind ();
	if (b->tell () != 0)
		b->rewind ();
	char blockA[kBlockSize];
	char blockB[kBlockSize];
	for (;;)
	{
		const int64 gotA = a->readRaw (blockA, kBlockSize);
		const int64 gotB = b->readRaw (blockB, kBlockSize);
		// Streams of 1024 and 1025 bytes agree in the first block and part here in the second,
		// with 0 against 1.
		if (gotA != gotB)
			return false;
		if (gotA > 0 && std::memcmp (blockA, blockB, static_cast<size_t> (gotA)) != 0)
			return false;
		if (gotA < kBlockSize)
			return true;
	}
}

int64 streamBytesLeft (FStreamer& stream)
{
	// A memory stream's window tells without the two seeks (readers of
	// attribute sets ask once per set).
	const int64 inWindow = stream.bytesLeftInWindow ();
	if (inWindow >= 0)
		return inWindow;
	const int64 position = stream.tell ();
	if (position < 0)
		return -1;
	const int64 end = stream.seek (0, IBStream::kSeekEnd);
	// Done before end is checked, so the position is put back even when the seek to the end
	// failed.
	stream.seek (position, IBStream::kSeekSet);
	if (end < 0)
		return -1;
	// A position beyond the end counts as nothing left.
	return std::max<int64> (end - position, 0);
}
