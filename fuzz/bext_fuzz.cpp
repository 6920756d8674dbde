// The broadcast-wave "bext" body: read from crafted bytes with a crafted
// stated size, then written again from what was read (new and in place).
//
// Input: one mode byte (bit 0 big-endian, bit 1 a sample rate is known), a
// 32-bit stated size, then the body.
#include "fuzztarget.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/broadcastchunk.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <cstring>

namespace bext_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	int64 stated = int64 (input.u32 ());
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	stream.byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;
	Dovrel::PAttributes set;
	if (mode & 2)
		attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	ABroadcastChunkHandler handler (&set);
	handler.readChunk (&stream, stated);
	FMemoryStream out;
	out.byteOrder = stream.byteOrder;
	int32 chunkSize = handler.getChunkSize ();
	handler.writeChunk (&out, -1);
	if (out.getSize () != chunkSize)
		__builtin_trap ();
	out.rewind ();
	handler.writeChunk (&out, chunkSize);
	// Rewritten in place over the crafted bytes themselves (the date and
	// time a reader did not understand are kept from them).
	FMemoryStream copy;
	copy.byteOrder = stream.byteOrder;
	copy.writeRaw (body.data (), (int64)body.size () - 1);
	copy.rewind ();
	handler.writeChunk (&copy, std::min<int64> (stated, (int64)body.size () - 1));
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	Dovrel::PAttributes set;
	attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Take"), 0);
	attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	attrs::setFloat (&set, "AudioOriginTime", 3600.5, 2);
	attrs::setFloat (&set, "AudioBWFLoudnessValue", -23.0, 2);
	attrs::setInt (&set, "AudioRecordDate", 3500000000ll, 2);
	set.set ("AudioMUID", FVariant ("060A2B3401010105"), 2);
	attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign ("A=PCM,F=48000,W=24,M=mono"), 2);
	for (uint8_t mode : {0, 2})
	{
		FMemoryStream stream;
		stream.byteOrder = kLittleEndian;
		ABroadcastChunkHandler handler (&set);
		handler.writeChunk (&stream, -1);
		uint32 stated = uint32 (stream.getSize ());
		vdfuzz::Bytes seed {mode, uint8_t (stated >> 24), uint8_t (stated >> 16), uint8_t (stated >> 8), uint8_t (stated)};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
	// Dates of other writers: another separator, and one we cannot read.
	for (const char* stamp : {"2023-11-0514-03-27", "05.11.20237h03\0\0\0\0"})
	{
		vdfuzz::Bytes seed = seeds.front ();
		std::memcpy (&seed[5 + 320], stamp, 18);
		seeds.push_back (seed);
	}
}

} // namespace bext_fuzz

VD_FUZZ_TARGET (bext, bext_fuzz::fuzzOne, bext_fuzz::writeSeeds)
