// Peak files and the peak record of object archives, read from crafted bytes:
// the stored file is checked against an audio stream of given counts, then
// read through the full, range and overview readers; the archive record is
// loaded into a working file and read back.
//
// Input: one mode byte (bits 0-1 channels - 1, bit 2 the bytes are an
// archive record, bit 3 big-endian archive), a 32-bit frame count (taken
// modulo 2^20), then the bytes.
#include "fuzzobjects.h"
#include "scratchfolder.h"

#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/bodyarchive.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace peakfile_fuzz {

std::filesystem::path scratchFolder ()
{
	static vdfuzz::ScratchFolder folder ("peak");
	return folder.path;
}

using vdfuzz::pathOf;

void readAll (IAudioImageAccessor* reader, int64 pairs)
{
	if (!reader)
		return;
	PeakPair p;
	for (int64 i = 0; i < std::min<int64> (pairs + 2, 20000); i++)
		reader->getPeak (i, p);
	reader->getMaxOver (0, std::min<int64> (pairs, 5000), 2, p);
	reader->release ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const int64 frames = int64 (input.u32 () % (1u << 20));
	const vdfuzz::Bytes bytes = input.rest ();
	const int16 channels = int16 ((mode & 3) + 1);

	auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (44100.f, channels, 16)));
	stream->frames = frames;
	auto working = pathOf (scratchFolder () / "Peak", FPath::kFolder);
	setPeakWorkingFolder (working.get ());
	if (mode & 4)
	{
		FMemoryStream memory;
		vdtest::fill (memory, bytes);
		memory.byteOrder = (mode & 8) ? kBigEndian : kLittleEndian;
		vdtest::BodyArchive archive (&memory, false);
		auto image = adoptPtr (new AudioImageFile (stream.get (), nullptr, false));
		if (image->loadFromArchive (archive))
		{
			readAll (image->createFileAccessor (), image->getPairCount ());
			readAll (image->createAccessor (1e6), image->getPairCount ());
		}
	}
	else
	{
		const auto file = scratchFolder () / "input.peak";
		std::ofstream (file, std::ios::binary | std::ios::trunc)
		    .write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
		auto stored = pathOf (file, FPath::kFile);
		peakFileMatches (*stored, stream.get ());
		auto image = adoptPtr (new AudioImageFile (stream.get (), stored.get (), true));
		const int64 pairs = image->getPairCount ();
		readAll (image->createFileAccessor (), pairs);
		readAll (image->createRangeAccessor (pairs / 3, pairs / 2 + 10), pairs);
		readAll (image->createAccessor (1e6), pairs);
	}
	setPeakWorkingFolder (nullptr);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto working = pathOf (scratchFolder () / "Peak", FPath::kFolder);
	setPeakWorkingFolder (working.get ());
	for (int16 channels : {1, 2})
	{
		const int64 frames = 3000;
		auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (44100.f, channels, 16)));
		stream->frames = frames;
		const auto file = scratchFolder () / "seed.peak";
		vdfuzz::Bytes body = vdfuzz::recordedPeakFile (file, channels, frames, 200);
		auto stored = pathOf (file, FPath::kFile);
		auto image = adoptPtr (new AudioImageFile (stream.get (), stored.get (), true));
		vdfuzz::Bytes seed {uint8_t (channels - 1), 0, 0, uint8_t (frames >> 8), uint8_t (frames)};
		seed.insert (seed.end (), body.begin (), body.end ());
		seeds.push_back (seed);

		// The same peaks as an archive record of a working file.
		auto copy = adoptPtr (new AudioImageFile (stream.get (), nullptr, false));
		FMemoryStream memory;
		vdtest::BodyArchive archive (&memory, true);
		memory.byteOrder = kLittleEndian;
		copy->ensureWorkingPath ();
		copy->copyFrom (image.get ());
		copy->storeToArchive (archive);
		vdfuzz::Bytes record {uint8_t ((channels - 1) | 4), 0, 0, uint8_t (frames >> 8), uint8_t (frames)};
		record.insert (record.end (), memory.getData (), memory.getData () + memory.getSize ());
		seeds.push_back (record);
	}
	setPeakWorkingFolder (nullptr);
}

} // namespace peakfile_fuzz

VD_FUZZ_TARGET (peakfile, peakfile_fuzz::fuzzOne, peakfile_fuzz::writeSeeds)
