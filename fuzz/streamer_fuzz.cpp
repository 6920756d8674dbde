// The typed stream reads every format is built on: numbers in either byte
// order, arrays, counted and zero-ended texts, UTF-8 texts, archive strings
// and lines, on a memory stream and on a one-way stream.
//
// Input: one mode byte (bit 0 one-way stream, bit 1 big-endian), then
// operations: an operation byte followed by the stream bytes it reads.
#include "fuzzobjects.h"

#include "objects/archivestring.h"
#include "objects/cmbuffer.h"
#include "storage/fmemorystream.h"
#include "vdtest/onewaystream.h"

#include <memory>

namespace streamer_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	// Operations come first (up to 32), the stream's bytes after them.
	vdfuzz::Bytes operations = input.take (input.byte () % 33);
	vdfuzz::Bytes body = input.rest ();

	FStream* stream = nullptr;
	if (mode & 1)
		stream = new vdtest::OneWayStream (body);
	else
	{
		auto* memory = new FMemoryStream;
		memory->writeRaw (body.data (), (int64)body.size ());
		memory->rewind ();
		stream = memory;
	}
	stream->byteOrder = (mode & 2) ? kBigEndian : kLittleEndian;

	for (uint8_t operation : operations)
	{
		const int32 count = operation >> 4; // small array and buffer sizes
		switch (operation & 0x0F)
		{
		case 0: { int64 v; stream->readInt64 (v); break; }
		case 1: { int32 v; stream->readInt32 (v); break; }
		case 2: { int16 v; stream->readInt16 (v); break; }
		case 3: { double v; stream->readDouble (v); break; }
		case 4: { float v; stream->readFloat (v); break; }
		case 5: { bool v; stream->readBool (v); break; }
		case 6: { int32 v[16]; stream->readInt32Array (v, count); break; }
		case 7: { double v[16]; stream->readDoubleArray (v, count); break; }
		case 8: { std::unique_ptr<char[]> text (stream->readCountedStr8 ()); break; }
		case 9: { char text[16]; stream->readStr8 (text, count); break; }
		case 10: { char16 text[16]; stream->readStringUtf8 (text, count); break; }
		case 11: { String text; readStringFromStream (text, *stream); text.text8 (); break; }
		case 12:
		{
			auto* line = new CmBuffer;
			stream->readLine (*line, count & 1);
			line->release ();
			break;
		}
		case 13: stream->skip ((uint32)count); break;
		case 14: stream->seek (count - 8, 1); break;
		default: { int16 v[16]; stream->readInt16Array (v, count); break; }
		}
	}
	stream->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (uint8_t mode : {0, 1, 2})
	{
		FMemoryStream stream;
		stream.byteOrder = (mode & 2) ? kBigEndian : kLittleEndian;
		// The reads the written values call for, in order.
		const uint8_t operations[] = {0, 1, 2, 3, 4, 5, 0x36, 0x27, 8, 11, 11, 10 | 0xF0, 12, 9 | 0xF0};
		const uint8_t count = sizeof (operations);
		stream.writeRaw (&mode, 1);
		stream.writeRaw (&count, 1);
		stream.writeRaw (operations, count);
		stream.writeInt64 (-1234567890123);
		stream.writeInt32 (-7);
		stream.writeInt16 (300);
		stream.writeDouble (3.25);
		stream.writeFloat (-0.5f);
		stream.writeBool (true);
		const int32 ints[] = {1, 2, 3};
		stream.writeInt32Array (ints, 3);
		const double doubles[] = {1.5, 2.5};
		stream.writeDoubleArray (doubles, 2);
		stream.writeCountedStr8 ("counted");
		writeStringToStream (ConstString ("archive"), stream);
		writeStringToStream (ConstString (u"wide \u00e9"), stream);
		stream.writeStringUtf8 (u"utf \u4e2d");
		stream.writeStr8 ("line one\r\nline two\n", false);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace streamer_fuzz

VD_FUZZ_TARGET (streamer, streamer_fuzz::fuzzOne, streamer_fuzz::writeSeeds)
