// The input layout most stored-form targets share, and the seeds written in
// it: one mode byte, whose bit 0 asks for big-endian byte order, then the
// bytes a memory stream reads.
#pragma once

#include "fuzztarget.h"

#include "storage/fmemorystream.h"

#include <utility>

namespace vdfuzz {

/** Input bytes kept with one zero byte past their end: a memory stream that
 * borrows them must not be handed an empty buffer, yet sees only the input. */
class StreamBody
{
public:
	explicit StreamBody (Bytes bytes) : bytes (std::move (bytes)) { this->bytes.push_back (0); }

	uint8_t* data () { return bytes.data (); }
	int64 length () const { return (int64)bytes.size () - 1; }

private:
	Bytes bytes;
};

/** Reads the mode byte and lays the rest into a memory stream in the byte
 * order bit 0 of the mode gives. */
class ModeStream
{
public:
	ModeStream (const uint8_t* data, size_t size)
	: input (data, size), mode (input.byte ()), body (input.rest ()), stream (body.data (), body.length ())
	{
		stream.byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;
	}

private:
	Input input;

public:
	const uint8_t mode;
	StreamBody body;
	FMemoryStream stream;
};

/** Starts a seed in that layout: the stream's byte order from bit 0 of the
 * mode, then the mode byte. */
inline void beginModeSeed (FMemoryStream& stream, uint8_t mode)
{
	stream.byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;
	stream.writeRaw (&mode, 1);
}

} // namespace vdfuzz
