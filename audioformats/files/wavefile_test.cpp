#include "audioformats/files/wavefile.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/taketestsupport.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/archiveobjects.h"
#include "storage/fmemorystream.h"
#include "storage/ffilestream.h"
#include "storage/fnpath.h"
#include "core/cmrational.h"
#include "core/ihostservices.h"
#include "vdtest/chunklister.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8>;

Bytes readAll (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	return Bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

void writeAll (const std::string& path, const Bytes& bytes)
{
	std::ofstream out (path, std::ios::binary);
	out.write ((const char*)bytes.data (), std::streamsize (bytes.size ()));
}

uint32 u32 (const Bytes& b, size_t at)
{
	return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32 (b[at + 3]) << 24;
}

std::string tagAt (const Bytes& b, size_t at)
{
	return std::string ((const char*)&b[at], 4);
}

// Chunk ids and sizes of a RIFF file as a reader that honours pad bytes sees them.
std::vector<std::pair<std::string, uint32>> chunksOf (const Bytes& b)
{
	std::vector<std::pair<std::string, uint32>> out;
	size_t p = 12;
	while (p + 8 <= b.size ())
	{
		uint32 size = u32 (b, p + 4);
		out.push_back ({tagAt (b, p), size});
		p += 8 + size + (size & 1);
	}
	return out;
}

// The header a chunk file begins with (its size patched by Riff::done).
// Copied from an array: GCC 12 at -O3 takes the initializer list of a
// member's default for read before it is written (-Wmaybe-uninitialized).
Bytes waveTestRiffHeader ()
{
	static const uint8 header[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
	return Bytes (std::begin (header), std::end (header));
}

// Little-endian chunk file builder for reading tests.
struct Riff
{
	Bytes bytes = waveTestRiffHeader ();
	Riff& chunk (const char* id, const Bytes& body, bool pad = true)
	{
		bytes.insert (bytes.end (), id, id + 4);
		put32 (uint32 (body.size ()));
		bytes.insert (bytes.end (), body.begin (), body.end ());
		if (pad && (body.size () & 1))
			bytes.push_back (0);
		return *this;
	}
	void put32 (uint32 v)
	{
		for (int i = 0; i < 4; i++)
			bytes.push_back (uint8 (v >> (8 * i)));
	}
	Bytes done ()
	{
		uint32 size = uint32 (bytes.size () - 8);
		for (int i = 0; i < 4; i++)
			bytes[size_t (4 + i)] = uint8 (size >> (8 * i));
		return bytes;
	}
};

Bytes fmtBody (uint16 tag, uint16 channels, uint32 rate, uint16 bits)
{
	uint16 align = uint16 ((bits + 7) / 8 * channels);
	uint32 byteRate = rate * align;
	Bytes b;
	auto put16 = [&] (uint16 v) { b.insert (b.end (), {uint8 (v), uint8 (v >> 8)}); };
	auto put32 = [&] (uint32 v) { b.insert (b.end (), {uint8 (v), uint8 (v >> 8), uint8 (v >> 16), uint8 (v >> 24)}); };
	put16 (tag);
	put16 (channels);
	put32 (rate);
	put32 (byteRate);
	put16 (align);
	put16 (bits);
	return b;
}

struct WaveTest : ::testing::Test
{
	vdtest::TempFolder folder;
	vdtest::TimeZone zone {"UTC"};
	WaveTest () { registerWaveFileHandler (); }
	~WaveTest () override { unregisterWaveFileHandler (); }

	std::string pathOf (const char* name) { return folder.path ().string () + "/" + name; }
	IPtr<FNPath> nativePath (const std::string& path)
	{
		return adoptPtr (new FNPath (vdtest::utf16 (path).c_str (), FPath::kFile));
	}
	IPtr<AudioFile> open (const std::string& path) { return adoptPtr (new AudioFile (nativePath (path).get (), false)); }

	// A new file of the format with the attributes set before writing.
	IPtr<AudioFile> create (const std::string& path, int32 channels, int32 bits, float rate)
	{
		auto file = adoptPtr (new AudioFile (nativePath (path).get (), true));
		file->setChannelCount (channels);
		file->setSampleSize (bits);
		file->setSampleRate (rate);
		return file;
	}

	bool record (AudioFile& file, const Bytes& frames, int32 count)
	{
		AudioAccessStream* stream = file.createSampleStream (kAudioOpenReadWrite);
		if (!stream)
			return false;
		bool ok = stream->write (count, frames.data ()) == count;
		ok = stream->close () && ok;
		stream->release ();
		return ok;
	}
};

} // namespace

TEST_F (WaveTest, HeaderLayoutsAreByteExact)
{
	struct Case
	{
		bool noRF64;
		uint32 container;
		int64 dataOffset;
	} cases[] = {{false, 72, 80}, {true, 36, 44}};
	for (const Case& c : cases)
	{
		std::string path = pathOf (c.noRF64 ? "plain.wav" : "room.wav");
		auto file = create (path, 2, 24, 48000.f);
		if (c.noRF64)
			file->getAttributes ().set ("NoWaveRF64Format", FVariant (int64 (1)), 0);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		EXPECT_EQ (file->getHandler ()->getDataOffset (), c.dataOffset);
		stream->release (); // no frames: the header as written
		Bytes b = readAll (path);
		ASSERT_EQ (int64 (b.size ()), c.dataOffset);
		EXPECT_EQ (tagAt (b, 0), "RIFF");
		EXPECT_EQ (u32 (b, 4), c.container);
		size_t fmt = c.noRF64 ? 12 : 48;
		if (!c.noRF64)
		{
			EXPECT_EQ (tagAt (b, 12), "JUNK");
			EXPECT_EQ (u32 (b, 16), 28u);
		}
		EXPECT_EQ (tagAt (b, fmt), "fmt ");
		EXPECT_EQ (u32 (b, fmt + 4), 16u);
		EXPECT_EQ (b[fmt + 8] | b[fmt + 9] << 8, 1);
		EXPECT_EQ (u32 (b, fmt + 12), 48000u);
		EXPECT_EQ (u32 (b, fmt + 16), 288000u);
		EXPECT_EQ (b[fmt + 20], 6);
		EXPECT_EQ (b[fmt + 22], 24);
		EXPECT_EQ (tagAt (b, fmt + 24), "data");
		EXPECT_EQ (u32 (b, fmt + 28), 0u);
	}
}

TEST_F (WaveTest, MonoTakeWithBextAndIXmlIsPaddedAndReadBack)
{
	std::string path = pathOf ("take.wav");
	auto file = create (path, 1, 24, 48000.f);
	auto& set = file->getAttributes ();
	file->setChunkEnabled ("BWF", true);
	file->setChunkEnabled ("IXML", true);
	attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Konzert"), 0);
	attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign (std::string (201, 'c').c_str ()), 2);
	attrs::setText16 (&set, "AudioScene", String ().assign ("12"), 0);
	file->setOriginTime (3600.0);
	Bytes frames;
	for (int32 i = 0; i < 1001; i++)
		frames.insert (frames.end (), {uint8 (i), uint8 (i >> 8), uint8 (i & 1 ? 0x80 : 0x00)});
	ASSERT_TRUE (record (*file, frames, 1001));

	Bytes b = readAll (path);
	EXPECT_EQ (b.size () % 2, 0u);
	EXPECT_EQ (u32 (b, 4), b.size () - 8);
	auto chunks = chunksOf (b);
	std::vector<std::string> ids;
	for (auto& c : chunks)
		ids.push_back (c.first);
	// The iXML lies in the room kept for it before the samples (the rest of
	// that room a filler), so finishing the take needs no space behind them.
	EXPECT_EQ (ids, (std::vector<std::string> {"JUNK", "bext", "iXML", "Fake", "fmt ", "data"}));
	EXPECT_EQ (chunks[1].second, 803u); // odd bext: a pad byte follows
	EXPECT_EQ (chunks[5].second, 3003u); // odd data: its pad byte ends the file

	auto back = open (path);
	EXPECT_EQ (back->getFrameCount (), 1001);
	EXPECT_EQ (back->getChannelCount (), 1);
	EXPECT_EQ (back->getSampleSize (), 24);
	EXPECT_FLOAT_EQ (back->getSampleRate (), 48000.f);
	String text;
	EXPECT_TRUE (back->getStringAttribute ("AudioBWFDescription", text));
	EXPECT_TRUE (text == ConstString (u"Konzert"));
	EXPECT_TRUE (back->getStringAttribute ("AudioScene", text));
	EXPECT_TRUE (text == ConstString (u"12"));
	EXPECT_DOUBLE_EQ (back->getOriginTime (), 3600.0);
	AudioAccessStream* stream = back->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	Bytes got (frames.size ());
	EXPECT_EQ (stream->read (1001, got.data ()), 1001);
	EXPECT_EQ (got, frames);
	stream->close ();
	stream->release ();
}

// A take refreshed while it is written: after a full refresh found its
// samples last, each refresh moves only the two sizes, which state every
// frame written (odd mono 24-bit data with its pad byte, stereo 16-bit), as
// our reader and Python's wave module see it; bytes behind the samples (a
// chunk another program put there) take the full update, which keeps them.
TEST_F (WaveTest, RefreshesOfATakeStateEveryFrameWritten)
{
	struct Case
	{
		int32 channels, bits;
	} cases[] = {{1, 24}, {2, 16}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.channels << " x " << c.bits);
		const std::string path = pathOf ("refreshed.wav");
		auto file = create (path, c.channels, c.bits, 48000.f);
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		const int32 frameBytes = c.channels * c.bits / 8;
		int64 frames = 0;
		for (int32 count : {101, 7, 1000, 3, 64})
		{
			const Bytes block (size_t (count * frameBytes), uint8 (count));
			ASSERT_EQ (stream->write (count, block.data ()), count);
			frames += count;
			EXPECT_EQ (stream->refresh (), frames);
			const Bytes b = readAll (path);
			const auto chunks = chunksOf (b);
			ASSERT_FALSE (chunks.empty ());
			EXPECT_EQ (chunks.back (), (std::pair<std::string, uint32> {"data", uint32 (frames * frameBytes)}));
			// Odd data has its pad byte behind it (a take's file is aligned).
			const bool pad = (frames * frameBytes) % 2 != 0;
			EXPECT_EQ (b.size (), size_t (file->getHandler ()->getDataOffset () + frames * frameBytes + (pad ? 1 : 0)));
			EXPECT_EQ (u32 (b, 4), b.size () - 8);
			EXPECT_EQ (open (path)->getFrameCount (), frames);
		}
		auto probe = vdtest::runProgram (
		    {"/usr/bin/python3", "-c", "import sys, wave; print (wave.open (sys.argv[1]).getnframes ())", path});
		EXPECT_EQ (probe.second, std::to_string (frames) + "\n");

		// Another program's chunk behind the samples: the refresh walks the
		// file again and counts it in the container.
		const Bytes before = readAll (path);
		{
			std::ofstream out (path, std::ios::binary | std::ios::app);
			if (before.size () % 2)
				out.put (0);
			out.write ("note\x04\0\0\0abcd", 12);
		}
		EXPECT_EQ (stream->refresh (), frames);
		const Bytes b = readAll (path);
		EXPECT_EQ (u32 (b, 4), b.size () - 8);
		EXPECT_EQ (chunksOf (b).back (), (std::pair<std::string, uint32> {"note", 4u}));
		stream->release ();
		file = nullptr;
		std::filesystem::remove (path);
	}
}

namespace {

// Mono 24-bit frames from frame first on, each its own value (a counter
// that wraps below full scale), as libsndfile is asked to find them.
Bytes counterFrames (int64 first, int32 count)
{
	Bytes b (size_t (count) * 3);
	for (int32 i = 0; i < count; i++)
	{
		const int32 v = int32 ((first + i) % 8388607) - 4194304;
		b[size_t (i) * 3] = uint8 (v);
		b[size_t (i) * 3 + 1] = uint8 (v >> 8);
		b[size_t (i) * 3 + 2] = uint8 (v >> 16);
	}
	return b;
}

// What libsndfile (python3-soundfile) reads: "<frames> <frames not the counter's>".
std::string counterCheck (const std::string& path)
{
	return vdtest::runProgram ({"/usr/bin/python3", "-c",
	                            "import sys, soundfile as sf, numpy as np\n"
	                            "d, r = sf.read (sys.argv[1], dtype='int32')\n"
	                            "e = (np.arange (len (d)) % 8388607) - 4194304\n"
	                            "print (len (d), int (np.count_nonzero ((d >> 8) != e)))\n",
	                            path})
	    .second;
}

// A file system's room for the take, for the reservers below.
int64 roomBytes = 0;


int reserveWithinRoom (int, int64 offset, int64 length)
{
	return offset + length > roomBytes ? ENOSPC : 0;
}

} // namespace

// A take reserves its space ahead of the frames in steps, yet its size and
// header tell only the frames written after every refresh (no reserved
// byte counted as audio); stopped in the middle of a step the file gives
// the rest back, ends exactly with its chunks, and libsndfile reads every
// frame as written.
TEST_F (WaveTest, ATakeReservesAheadAndGivesBackWhatItDidNotFill)
{
	const std::string path = pathOf ("reserved.wav");
	auto file = create (path, 1, 24, 48000.f);
	file->setChunkEnabled ("BWF", true);
	file->setChunkEnabled ("IXML", true);
	auto* stream = static_cast<AudioFileAccessStream*> (file->createSampleStream (kAudioOpenReadWrite));
	ASSERT_TRUE (stream);
	const int64 step = 1 << 20;
	stream->setAllocationStep (step);
	const int64 offset = file->getHandler ()->getDataOffset ();
	int64 frames = 0;
	bool reserving = false;
	for (int32 count : {100003, 1, 200000, 7, 220001})
	{
		ASSERT_EQ (stream->write (count, counterFrames (frames, count).data ()), count);
		frames += count;
		EXPECT_EQ (stream->refresh (), frames);
		// (Nothing reserved on a file system in memory.)
		if (stream->getReservedEnd () > 0)
		{
			EXPECT_GE (stream->getReservedEnd (), offset + frames * 3);
			EXPECT_EQ (stream->getReservedEnd () % step, 0);
		}
		const Bytes b = readAll (path);
		const bool pad = (frames * 3) % 2 != 0;
		EXPECT_EQ (b.size (), size_t (offset + frames * 3 + (pad ? 1 : 0)));
		EXPECT_EQ (u32 (b, 4), b.size () - 8);
		EXPECT_EQ (chunksOf (b).back (), (std::pair<std::string, uint32> {"data", uint32 (frames * 3)}));
		// A file system that reserves shows the space behind the file's end.
		reserving = reserving || (stream->getReservedEnd () > 0 && audiotest::allocatedBytes (path) >= stream->getReservedEnd ());
	}
	ASSERT_GT (frames * 3, step) << "stopped in the second step";
	EXPECT_TRUE (stream->close ());
	stream->release ();
	const Bytes b = readAll (path);
	const auto chunks = chunksOf (b);
	EXPECT_TRUE (std::any_of (chunks.begin (), chunks.end (), [] (const auto& c) { return c.first == "iXML"; }));
	EXPECT_EQ (u32 (b, 4), b.size () - 8);
	if (reserving) {
		EXPECT_LT (audiotest::allocatedBytes (path), int64 (b.size ()) + 65536) << "the rest of the step given back";
	}
	EXPECT_EQ (counterCheck (path), std::to_string (frames) + " 0\n");

	// In memory (tmpfs) reserving would only take memory: nothing reserved.
	const std::string inMemory = "/dev/shm/vd-reserved-" + std::to_string (::getpid ()) + ".wav";
	if (std::filesystem::is_directory ("/dev/shm"))
	{
		auto other = create (inMemory, 1, 24, 48000.f);
		AudioAccessStream* kept = other->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (kept);
		kept->setAllocationStep (step);
		EXPECT_EQ (kept->write (1000, counterFrames (0, 1000).data ()), 1000);
		EXPECT_EQ (static_cast<AudioFileAccessStream*> (kept)->getReservedEnd (), 0);
		EXPECT_TRUE (kept->close ());
		kept->release ();
		std::filesystem::remove (inMemory);
	}
}

// File systems that refuse: one that cannot reserve is written plainly and
// nobody hears of it; one with less room than a step goes on in smaller
// steps until this write's own bytes find none, then the write fails as out
// of space, putting nothing in, and the take keeps every frame before it.
TEST_F (WaveTest, ATakeOnAFileSystemThatRefusesKeepsItsFrames)
{
	struct Case
	{
		const char* name;
		AudioFileAccessStream::Reserver reserver;
		bool full;
	} cases[] = {{"cannot reserve", &audiotest::cannotReserve, false}, {"300,000 bytes of room", &reserveWithinRoom, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		audiotest::ReserverInUse refusing (c.reserver);
		roomBytes = 300000;
		const std::string path = pathOf ("refused.wav");
		auto file = create (path, 1, 24, 48000.f);
		file->setChunkEnabled ("IXML", true);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		stream->setAllocationStep (1 << 20);
		int64 frames = 0;
		int32 failed = 0;
		for (int32 round = 0; round < 40; round++)
		{
			const int32 count = 4099;
			const int32 wrote = stream->write (count, counterFrames (frames, count).data ());
			if (wrote != count)
			{
				EXPECT_EQ (wrote, kAudioResultFailed);
				failed++;
				break;
			}
			frames += count;
			stream->refresh ();
		}
		EXPECT_EQ (stream->isOutOfSpace (), c.full);
		EXPECT_EQ (failed, c.full ? 1 : 0);
		const int64 offset = file->getHandler ()->getDataOffset ();
		if (c.full)
		{
			EXPECT_LE (offset + frames * 3, roomBytes);
			EXPECT_GT (offset + (frames + 4099) * 3, roomBytes);
		}
		else
			EXPECT_EQ (frames, 40 * 4099);
		stream->close ();
		stream->release ();
		EXPECT_EQ (counterCheck (path), std::to_string (frames) + " 0\n");
		file = nullptr;
		std::filesystem::remove (path);
	}
}

// A disk that fills up in the middle of a write (a file size limit stands
// in for it): the C library puts part of the write out before it fails, and
// part of what it buffered may be dropped. The stream counts the whole
// frames the file holds, the write answers its own, and the finished take
// states every one of them, a partial frame cut off; libsndfile reads them
// in order. Large writes fail in their direct part, small ones where the
// buffer goes out.
TEST_F (WaveTest, AWriteCutShortByAFullDiskCountsTheFramesThatReachedTheFile)
{
	struct Case
	{
		const char* name;
		int32 framesPerWrite;
		int64 roomFrames;
		int32 partialBytes;
	} cases[] = {{"large writes, a whole frame's end", 40000, 10000, 0},
	             {"large writes, part of a frame", 40000, 10000, 2},
	             {"small writes, part of a frame", 1000, 23456, 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		audiotest::ReserverInUse plain (&audiotest::cannotReserve);
		const std::string path = pathOf ("cut.wav");
		auto file = create (path, 1, 24, 48000.f);
		file->setChunkEnabled ("IXML", true);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		stream->refresh ();
		const int64 offset = file->getHandler ()->getDataOffset ();
		int64 frames = 0;
		int32 shortWrites = 0;
		{
			vdtest::FileSizeLimit limit (rlim_t (offset + c.roomFrames * 3 + c.partialBytes));
			ASSERT_TRUE (limit.isActive ());
			for (int32 round = 0; round < 100 && shortWrites == 0; round++)
			{
				const int32 wrote = stream->write (c.framesPerWrite, counterFrames (frames, c.framesPerWrite).data ());
				if (wrote != c.framesPerWrite)
				{
					shortWrites++;
					EXPECT_EQ (std::max (wrote, 0), std::clamp<int64> (c.roomFrames - frames, 0, c.framesPerWrite))
					    << "the write answers its frames that reached the file";
				}
				frames += c.framesPerWrite;
			}
			EXPECT_EQ (shortWrites, 1);
			EXPECT_FALSE (stream->isOutOfSpace ()) << "a file size limit is no full disk";
			EXPECT_EQ (file->getFrameCount (), c.roomFrames) << "what the file holds, counted again";
			stream->close ();
		}
		stream->release ();
		EXPECT_EQ (counterCheck (path), std::to_string (c.roomFrames) + " 0\n");
		const Bytes b = readAll (path);
		const size_t data = size_t (offset) - 8;
		ASSERT_EQ (tagAt (b, data), "data");
		EXPECT_EQ (u32 (b, data + 4), uint32 (c.roomFrames * 3)) << "every whole frame stated";
		EXPECT_EQ (int64 (b.size ()), offset + c.roomFrames * 3) << "nothing behind the frames";
		file = nullptr;
		std::filesystem::remove (path);
	}
}

// A file system that reserves nothing (tmpfs) tells a full disk only through
// the write or the flush that fails with ENOSPC: the stream is out of space
// then too, so the take is told as stopped by a full disk, not as a write
// error. The file's descriptor is pointed at /dev/full, which refuses every
// write so, once a few frames reached it: small writes fail where the buffer
// goes out (at the refresh), large ones at once.
TEST_F (WaveTest, AWriteAFullDiskRefusesWithoutReservingIsOutOfSpace)
{
	const int full = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
	if (full < 0)
		GTEST_SKIP () << "no /dev/full";
	for (const int32 count : {100, 40000})
	{
		SCOPED_TRACE (count);
		audiotest::ReserverInUse plain (&audiotest::cannotReserve);
		const std::string path = pathOf ("full.wav");
		auto file = create (path, 1, 24, 48000.f);
		auto* stream = static_cast<AudioFileAccessStream*> (file->createSampleStream (kAudioOpenReadWrite));
		ASSERT_TRUE (stream);
		stream->setAllocationStep (1 << 20);
		ASSERT_EQ (stream->write (1000, counterFrames (0, 1000).data ()), 1000);
		ASSERT_GE (stream->refresh (), 0);
		EXPECT_FALSE (stream->isOutOfSpace ());
		auto* byteStream = FCast<FFileStream> (stream->getByteStream ());
		ASSERT_TRUE (byteStream);
		const int descriptor = byteStream->getFile () ? ::fileno (byteStream->getFile ()) : byteStream->getDescriptor ();
		ASSERT_GE (::dup2 (full, descriptor), 0);
		const bool wrote = stream->write (count, counterFrames (1000, count).data ()) == count;
		const bool refreshed = stream->refresh () >= 0;
		EXPECT_FALSE (wrote && refreshed) << "the full disk refused the frames";
		EXPECT_TRUE (stream->isOutOfSpace ());
		stream->close ();
		stream->release ();
		file = nullptr;
		std::filesystem::remove (path);
	}
	::close (full);
}

TEST_F (WaveTest, MultichannelUsesExtensibleFormatWithTheStandardMask)
{
	std::string path = pathOf ("six.wav");
	auto file = create (path, 6, 32, 48000.f);
	ASpeakerArrangement generic;
	generic.setGenericChannels (6);
	file->setSpeakerArrangement (generic);
	ASSERT_TRUE (record (*file, Bytes (24 * 4, 0), 4));
	Bytes b = readAll (path);
	size_t fmt = 48;
	ASSERT_EQ (tagAt (b, fmt), "fmt ");
	EXPECT_EQ (u32 (b, fmt + 4), 40u);
	EXPECT_EQ (b[fmt + 8] | b[fmt + 9] << 8, 0xFFFE);
	EXPECT_EQ (b[fmt + 24], 22);
	EXPECT_EQ (u32 (b, fmt + 28), 0x3Fu); // 5.1, not positions made up from generic speakers
	EXPECT_EQ (b[fmt + 32], 3);           // the float sub-format
	auto back = open (path);
	EXPECT_EQ (back->getSampleFormat (), 2);
	EXPECT_EQ (back->getChannelCount (), 6);

	EXPECT_EQ (waveChannelMask (generic, 2), 0x3u);
	EXPECT_EQ (waveChannelMask (ASpeakerArrangement (15), 6), ASpeakerArrangement (15).getChannelMask ());
	EXPECT_EQ (waveChannelMask (generic, 12), 0u);
}

TEST_F (WaveTest, DamagedAndUnsupportedFilesAreRefusedWithAReason)
{
	Bytes data (40, 1);
	struct Case
	{
		const char* name;
		Bytes bytes;
		const char* reason;
	} cases[] = {
	    {"order.wav", Riff ().chunk ("data", data).chunk ("fmt ", fmtBody (1, 2, 48000, 16)).done (), "before the format"},
	    {"float64.wav", Riff ().chunk ("fmt ", fmtBody (3, 1, 48000, 64)).chunk ("data", data).done (), "64-bit float"},
	    {"ds64.wav", Riff ().chunk ("ds64", Bytes (28, 0)).chunk ("fmt ", fmtBody (1, 1, 48000, 16)).done (), "RF64"},
	    {"short.wav", Riff ().chunk ("fmt ", Bytes (10, 0)).chunk ("data", data).done (), "too short"},
	    {"align.wav", [] {
		     Bytes f = fmtBody (1, 2, 48000, 16);
		     f[12] = 8; // block align of 4-byte containers for 16-bit samples
		     return Riff ().chunk ("fmt ", f).chunk ("data", Bytes (40, 1)).done ();
	     }(), "block alignment"},
	    {"codec.wav", [] {
		     Bytes f = fmtBody (2, 1, 48000, 4);
		     f.insert (f.end (), {2, 0, 0xAB, 0xCD});
		     return Riff ().chunk ("fmt ", f).chunk ("data", Bytes (40, 1)).done ();
	     }(), "encoded"},
	    {"many.wav", Riff ().chunk ("fmt ", fmtBody (1, 2000, 48000, 8)).chunk ("data", Bytes (40, 1)).done (), "more channels"},
	    {"none.wav", Bytes {'J', 'U', 'N', 'K', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'x', 'y', 'z', 'w'}, "not a WAVE"},
	};
	for (Case& c : cases)
	{
		writeAll (pathOf (c.name), c.bytes);
		auto file = open (pathOf (c.name));
		EXPECT_NE (file->getUsability (), 0) << c.name;
		std::string reason = file->getHandler ()->getHeaderError ().text8 () ? file->getHandler ()->getHeaderError ().text8 () : "";
		EXPECT_NE (reason.find (c.reason), std::string::npos) << c.name << ": " << reason;
	}
	auto codec = open (pathOf ("codec.wav"));
	codec->getUsability ();
	auto* attributes = FCast<CodecAttributes> (asCmObject (attrs::getObject (&codec->getAttributes (), "Codec Attributes")));
	ASSERT_TRUE (attributes);
	EXPECT_EQ (attributes->formatTag, 2);
	EXPECT_EQ (attributes->extension, (Bytes {0xAB, 0xCD}));
}

TEST_F (WaveTest, SizesArePatchedFromTheBytesPresent)
{
	// A data chunk claiming more than the file holds, and an interrupted
	// recording with size 0: both read the frames present and get a fixed header.
	for (uint32 stated : {4000u, 0u})
	{
		Bytes body (40, 7);
		Riff riff;
		riff.chunk ("fmt ", fmtBody (1, 2, 48000, 16)).chunk ("data", body);
		Bytes b = riff.done ();
		b[40] = uint8 (stated);
		b[41] = uint8 (stated >> 8);
		std::string path = pathOf ("cut.wav");
		writeAll (path, b);
		auto file = open (path);
		EXPECT_EQ (file->getFrameCount (), 10) << stated;
		EXPECT_EQ (u32 (readAll (path), 40), 40u) << stated;
	}
	// A zero-size data chunk followed by a known chunk keeps its 0 frames.
	Bytes zero = Riff ().chunk ("fmt ", fmtBody (1, 1, 48000, 16)).chunk ("data", {}).chunk ("iXML", {'<', 'x', '/', '>'}).done ();
	writeAll (pathOf ("zero.wav"), zero);
	EXPECT_EQ (open (pathOf ("zero.wav"))->getFrameCount (), 0);
}

TEST_F (WaveTest, UnpaddedOddChunksAreReadAndDetectionLooksAtTheFirstChunk)
{
	Bytes b = Riff ().chunk ("fmt ", fmtBody (1, 1, 8000, 8)).chunk ("LIST", Bytes (5, 'x'), false)
	              .chunk ("data", Bytes (9, 0x80), false).done ();
	writeAll (pathOf ("odd.wav"), b);
	auto file = open (pathOf ("odd.wav"));
	EXPECT_EQ (file->getFrameCount (), 9);
	EXPECT_FALSE (file->hasAttribute ("AudioWAVForceAlignment"));
	EXPECT_EQ (file->getSampleFormat (), 0);

	EXPECT_EQ (detectWaveFileType (b.data (), 15), getAudioFileTypeForFormat (0));
	EXPECT_EQ (detectWaveFileType (b.data (), 14), nullptr);
	Bytes ours = readAll ([&] {
		auto take = create (pathOf ("ours.wav"), 1, 16, 48000.f);
		record (*take, Bytes (4, 0), 2);
		return pathOf ("ours.wav");
	}());
	EXPECT_EQ (detectWaveFileType (ours.data (), int32 (ours.size ())), nullptr); // "JUNK" first: by extension
}

TEST_F (WaveTest, FinishingKeepsForeignChunksAndReplacesOnlyIXml)
{
	// A file from another program: LIST after the data and an iXML before it.
	Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0};
	Bytes b = Riff ()
	              .chunk ("fmt ", fmtBody (1, 2, 48000, 16))
	              .chunk ("iXML", Bytes ({'<', 'B', 'W', 'F', 'X', 'M', 'L', '>', '<', 'T', 'A', 'P', 'E', '>', '3', '<',
	                                      '/', 'T', 'A', 'P', 'E', '>', '<', '/', 'B', 'W', 'F', 'X', 'M', 'L', '>', ' '}))
	              .chunk ("data", Bytes (400, 3))
	              .chunk ("LIST", list)
	              .done ();
	std::string path = pathOf ("foreign.wav");
	writeAll (path, b);
	auto file = open (path);
	EXPECT_EQ (file->getFrameCount (), 100);
	String reel;
	EXPECT_TRUE (file->getStringAttribute ("AudioReel", reel));
	attrs::setText16 (&file->getAttributes (), "AudioNotes", String ().assign (std::string (300, 'n').c_str ()), 0);
	ASSERT_TRUE (file->getHandler ()->finishFile ());

	Bytes after = readAll (path);
	auto chunks = chunksOf (after);
	bool hasList = false, hasIXml = false;
	for (auto& c : chunks)
	{
		hasList = hasList || c.first == "LIST";
		hasIXml = hasIXml || c.first == "iXML";
	}
	EXPECT_TRUE (hasList);
	EXPECT_TRUE (hasIXml);
	EXPECT_EQ (u32 (after, 4), after.size () - 8);
	// The list is where it was, byte for byte.
	size_t listAt = b.size () - list.size () - 8;
	EXPECT_EQ (Bytes (after.begin () + long (listAt), after.begin () + long (listAt + 8 + list.size ())),
	           Bytes (b.begin () + long (listAt), b.end ()));
	auto again = open (path);
	EXPECT_EQ (again->getFrameCount (), 100);
	String notes;
	EXPECT_TRUE (again->getStringAttribute ("AudioNotes", notes));
	EXPECT_EQ (notes.length (), 300);
	EXPECT_TRUE (again->getStringAttribute ("AudioReel", reel));
}

TEST_F (WaveTest, LargeTakesBecomeRF64OnASparseFile)
{
	std::string path = pathOf ("long.wav");
	auto file = create (path, 2, 16, 48000.f);
	ASSERT_TRUE (record (*file, Bytes (16, 1), 4));
	int64 frames = (int64 (1) << 30) + 7; // 4 GiB + 28 bytes of data
	int64 offset = file->getHandler ()->getDataOffset ();
	std::filesystem::resize_file (path, std::uintmax_t (offset + frames * 4));
	file->setFrameCount (frames);
	ASSERT_TRUE (file->getHandler ()->finishFile ());

	std::ifstream in (path, std::ios::binary);
	Bytes head (80);
	in.read ((char*)head.data (), 80);
	EXPECT_EQ (tagAt (head, 0), "RF64");
	EXPECT_EQ (u32 (head, 4), 0xFFFFFFFFu);
	EXPECT_EQ (tagAt (head, 12), "ds64");
	uint64 riff = u32 (head, 20) | uint64 (u32 (head, 24)) << 32;
	uint64 data = u32 (head, 28) | uint64 (u32 (head, 32)) << 32;
	uint64 samples = u32 (head, 36) | uint64 (u32 (head, 40)) << 32;
	EXPECT_EQ (riff, uint64 (offset + frames * 4 - 8));
	EXPECT_EQ (data, uint64 (frames * 4));
	EXPECT_EQ (samples, uint64 (frames));
	EXPECT_EQ (u32 (head, 76), 0xFFFFFFFFu); // the 32-bit data size
	String type;
	file->getStringAttribute ("FileType", type);
	EXPECT_TRUE (type == ConstString (u"RF64 Wave File"));

	auto back = open (path);
	EXPECT_EQ (back->getFrameCount (), frames);
	EXPECT_TRUE (back->hasAttribute ("AudioRF64FileFormat"));
	// Finished again (already RF64): it stays a valid RF64 file.
	back->setFrameCount (frames - 1);
	ASSERT_TRUE (back->getHandler ()->finishFile ());
	EXPECT_EQ (open (path)->getFrameCount (), frames - 1);

	auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, soundfile; i = soundfile.info (sys.argv[1]); print (i.frames, i.channels)",
	                                  path});
	ASSERT_EQ (probe.first, 0) << "python3-soundfile is missing (scripts/setup installs it)";
	EXPECT_EQ (probe.second, std::to_string (frames - 1) + " 2\n");

	// Without room for the 64-bit sizes the file cannot be finished: reported.
	std::string plain = pathOf ("plain.wav");
	auto noRoom = create (plain, 2, 16, 48000.f);
	noRoom->getAttributes ().set ("NoWaveRF64Format", FVariant (int64 (1)), 0);
	ASSERT_TRUE (record (*noRoom, Bytes (16, 1), 4));
	std::filesystem::resize_file (plain, std::uintmax_t (44 + frames * 4));
	noRoom->setFrameCount (frames);
	EXPECT_FALSE (noRoom->getHandler ()->finishFile ());
	EXPECT_FALSE (noRoom->finishIfDirty (true)); // reported, the header stays dirty
	EXPECT_TRUE (noRoom->hasStateFlag (AudioFile::kHeaderDirty));
}

// A float take past 4 GB keeps its "fact" chunk: its 32-bit frame count
// says 0xFFFFFFFF, the count itself stands in "ds64", as for the sizes;
// libsndfile reads every frame without a warning.
TEST_F (WaveTest, AFloatTakePast4GBStatesItsFramesInDs64BehindFact)
{
	std::string path = pathOf ("long float.wav");
	auto file = create (path, 1, 32, 48000.f);
	ASSERT_TRUE (record (*file, Bytes (16, 0), 4));
	const int64 frames = (int64 (1) << 30) + 7;
	const int64 offset = file->getHandler ()->getDataOffset ();
	std::filesystem::resize_file (path, std::uintmax_t (offset + frames * 4));
	file->setFrameCount (frames);
	ASSERT_TRUE (file->getHandler ()->finishFile ());

	std::ifstream in (path, std::ios::binary);
	Bytes head (size_t (offset), 0);
	in.read ((char*)head.data (), offset);
	ASSERT_EQ (tagAt (head, 0), "RF64");
	ASSERT_EQ (tagAt (head, size_t (offset) - 20), "fact");
	EXPECT_EQ (u32 (head, size_t (offset) - 16), 4u);
	EXPECT_EQ (u32 (head, size_t (offset) - 12), 0xFFFFFFFFu);
	EXPECT_EQ (u32 (head, 36) | uint64 (u32 (head, 40)) << 32, uint64 (frames)) << "the count in ds64";
	EXPECT_EQ (open (path)->getFrameCount (), frames);
	auto probe = vdtest::runProgram ({"/usr/bin/sndfile-info", path});
	ASSERT_EQ (probe.first, 0) << "sndfile-info (scripts/setup installs it)";
	EXPECT_NE (probe.second.find ("Frames      : " + std::to_string (frames)), std::string::npos) << probe.second;
	EXPECT_EQ (probe.second.find ("****"), std::string::npos) << probe.second;
}

TEST_F (WaveTest, TheSwitchToRF64FollowsTheSizeOfTheWholeFile)
{
	struct LargeFilesScope
	{
		bool saved = getLargeRecordFilesAllowed ();
		explicit LargeFilesScope (bool on) { setLargeRecordFilesAllowed (on); }
		~LargeFilesScope () { setLargeRecordFilesAllowed (saved); }
	};
	const int64 offset = 80; // JUNK reserve, fmt, data header
	const int64 fits = (0x100000007ll - offset) / 4; // the RIFF size just reaches 0xFFFFFFFF
	int64 maxFrames = 0;
	{
		LargeFilesScope off (false);
		auto file = create (pathOf ("limit.wav"), 2, 16, 48000.f);
		ASSERT_TRUE (record (*file, Bytes (16, 1), 4));
		ASSERT_EQ (file->getHandler ()->getDataOffset (), offset);
		maxFrames = file->getMaxFrameCount ();
		EXPECT_LT (offset + maxFrames * 4 + (1 << 20), 0x100000000ll); // room for the metadata behind the data
		file->getAttributes ().set ("NoWaveRF64Format", FVariant (int64 (1)), 0);
		LargeFilesScope on (true);
		EXPECT_EQ (file->getMaxFrameCount (), maxFrames); // RF64 refused: the same limit
		file->getAttributes ().remove ("NoWaveRF64Format");
		EXPECT_EQ (file->getMaxFrameCount (), int64 ((~uint64 (0) - uint64 (offset)) / 4));
	}

	struct Case
	{
		const char* name;
		int64 frames;
		bool ixml, noRF64;
		const char* container; ///< null: finishing fails
	} cases[] = {
	    {"fits.wav", fits, false, false, "RIFF"},
	    {"justpast.wav", fits + 1, false, false, "RF64"},
	    {"metadatapast.wav", fits - 16, true, false, "RF64"}, // data under 4 GB, iXML behind it past
	    {"refused.wav", fits - 16, true, true, nullptr},
	    {"atlimit.wav", maxFrames, true, false, "RIFF"},
	};
	for (const Case& c : cases)
	{
		std::string path = pathOf (c.name);
		auto file = create (path, 2, 16, 48000.f);
		if (c.noRF64)
			file->getAttributes ().set ("NoWaveRF64Format", FVariant (int64 (1)), 0);
		ASSERT_TRUE (record (*file, Bytes (16, 1), 4));
		std::filesystem::resize_file (path, std::uintmax_t (offset + c.frames * 4));
		file->setFrameCount (c.frames);
		if (c.ixml)
			file->setChunkEnabled ("IXML", true);
		bool finished = file->getHandler ()->finishFile ();
		EXPECT_EQ (finished, c.container != nullptr) << c.name;
		if (!c.container)
			continue;
		std::ifstream in (path, std::ios::binary);
		Bytes head (16);
		in.read ((char*)head.data (), 16);
		EXPECT_EQ (tagAt (head, 0), c.container) << c.name;
		EXPECT_EQ (tagAt (head, 12), c.container == std::string ("RF64") ? "ds64" : "JUNK") << c.name;
		EXPECT_EQ (open (path)->getFrameCount (), c.frames) << c.name;
	}

	// Peers read the file that passed 4 GB by its metadata alone to its last frame.
	std::string past = pathOf ("metadatapast.wav");
	{
		std::fstream io (past, std::ios::binary | std::ios::in | std::ios::out);
		io.seekp (std::streamoff (offset + (fits - 17) * 4));
		io.write ("\x01\x02\x03\x04", 4);
	}
	auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, soundfile\n"
	                                  "with soundfile.SoundFile (sys.argv[1]) as f:\n"
	                                  "    f.seek (f.frames - 1)\n"
	                                  "    print (f.frames, f.format, list (f.read (2, dtype='int16')[0]))\n",
	                                  past});
	ASSERT_EQ (probe.first, 0) << "python3-soundfile is missing (scripts/setup installs it)";
	EXPECT_EQ (probe.second, std::to_string (fits - 16) + " RF64 [513, 1027]\n");
	auto ffprobe = vdtest::runProgram ({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
	                                    "default=nw=1:nk=1", past});
	ASSERT_EQ (ffprobe.first, 0) << "ffprobe is missing (scripts/setup installs ffmpeg)";
	EXPECT_EQ (ffprobe.second, std::to_string (fits - 16) + "\n");
}

TEST_F (WaveTest, FillerKeepsTheDataOnAFourByteBoundary)
{
	struct Case
	{
		int32 history;
		int32 filler; ///< size of the "Fake" chunk, 0 for none
	} cases[] = {{0, 2}, {201, 0}, {203, 2}};
	for (const Case& c : cases)
	{
		std::string path = pathOf ("filler.wav");
		auto file = create (path, 2, 16, 48000.f);
		file->setChunkEnabled ("BWF", true);
		if (c.history > 0)
			attrs::setText16 (&file->getAttributes (), "AudioBWFCodingHistory",
			                  String ().assign (std::string (size_t (c.history), 'h').c_str ()), 2);
		ASSERT_TRUE (record (*file, Bytes (8, 0), 2));
		EXPECT_EQ (file->getHandler ()->getDataOffset () % 4, 0) << c.history;
		int32 filler = 0;
		for (auto& chunk : chunksOf (readAll (path)))
			if (chunk.first == "Fake")
				filler = int32 (chunk.second);
		EXPECT_EQ (filler, c.filler) << c.history;
	}
}

TEST_F (WaveTest, AcidAndHitPointsAreRead)
{
	auto le = [] (std::initializer_list<uint32> words) {
		Bytes b;
		for (uint32 w : words)
			b.insert (b.end (), {uint8 (w), uint8 (w >> 8), uint8 (w >> 16), uint8 (w >> 24)});
		return b;
	};
	// flags (root valid), root note 60, unused, 9 beats, 4/4 (two 16-bit words), tempo 0.
	Bytes acid = le ({2, 60, 0, 9, 4 | 4u << 16, 0});
	Bytes strc = le ({0, 3, 0, 0, 0, 0, 0});
	Bytes skipped = le ({1, 0, 500, 0, 1, 0, 0, 0});
	Bytes weightless = le ({0, 0, 700, 0, 0, 0, 0, 0});
	Bytes hit = le ({0, 0, 1000, 0, 2, 0, 0, 0});
	strc.insert (strc.end (), skipped.begin (), skipped.end ());
	strc.insert (strc.end (), weightless.begin (), weightless.end ());
	strc.insert (strc.end (), hit.begin (), hit.end ());
	writeAll (pathOf ("loop.wav"), Riff ()
	                                   .chunk ("fmt ", fmtBody (1, 1, 44100, 16))
	                                   .chunk ("strc", strc)
	                                   .chunk ("acid", acid)
	                                   .chunk ("data", Bytes (20, 0))
	                                   .chunk ("strc", strc)
	                                   .done ());
	auto file = open (pathOf ("loop.wav"));
	EXPECT_EQ (file->getFrameCount (), 10);
	auto* set = &file->getAttributes ();
	int64 key = -1;
	EXPECT_TRUE (attrs::getInt (set, "MusicalRootKey", key));
	EXPECT_EQ (key, 0);
	EXPECT_FALSE (file->hasAttribute ("MusicalTempo"));
	String info;
	EXPECT_TRUE (attrs::getText (set, "AudioInfo", info));
	EXPECT_TRUE (info == ConstString (u"ACID: 4/4 - 120 bpm- 2 bars+ 1 beats"));
	IList* list = nullptr;
	FUnknown* object = attrs::getObject (set, "AudioHitpointList");
	ASSERT_TRUE (object);
	ASSERT_EQ (object->queryInterface (IList::iid, (void**)&list), kResultOk);
	ASSERT_EQ (list->getCount (), 1);
	auto* handler = FCast<WaveFileHandler> (file->getHandler ());
	ASSERT_TRUE (handler);
	handler->readMarkers (44100.f, 48000.f);
	Dovrel::IAttributes* marker = nullptr;
	ASSERT_EQ (list->getAt (0)->queryInterface (Dovrel::IAttributes::iid, (void**)&marker), kResultOk);
	double start = 0, end = 0;
	EXPECT_TRUE (attrs::getFloat (marker, "AudioMarkerStart", start));
	EXPECT_NEAR (start, 1000.0 * 48000 / 44100, 1e-3);
	EXPECT_TRUE (attrs::getFloat (marker, "AudioMarkerEnd", end));
	EXPECT_EQ (end, -1.0);
	marker->release ();
	list->release ();
}

TEST_F (WaveTest, ASmallerIXmlGoesIntoTheRoomTheOldOneLeft)
{
	std::string note (2000, 'n');
	std::string xml = "<BWFXML><NOTE>" + note + "</NOTE></BWFXML>";
	Bytes b = Riff ().chunk ("fmt ", fmtBody (1, 1, 48000, 16)).chunk ("iXML", Bytes (xml.begin (), xml.end ()))
	              .chunk ("data", Bytes (200, 9)).done ();
	std::string path = pathOf ("room.wav");
	writeAll (path, b);
	auto file = open (path);
	EXPECT_EQ (file->getFrameCount (), 100);
	attrs::setText16 (&file->getAttributes (), "AudioNotes", String ().assign ("short"), 0);
	ASSERT_TRUE (file->finishIfDirty (true));
	Bytes after = readAll (path);
	EXPECT_EQ (after.size (), b.size ()); // placed before the data: the file did not grow
	auto chunks = chunksOf (after);
	ASSERT_GE (chunks.size (), 3u);
	EXPECT_EQ (chunks[1].first, "iXML");
	auto again = open (path);
	EXPECT_EQ (again->getFrameCount (), 100);
	String notes;
	EXPECT_TRUE (again->getStringAttribute ("AudioNotes", notes));
	EXPECT_TRUE (notes == ConstString (u"short"));
}

TEST_F (WaveTest, FileTypeAndBroadcastAttributesAgree)
{
	std::string path = pathOf ("bwf.wav");
	auto file = create (path, 1, 16, 48000.f);
	file->setChunkEnabled ("BWF", true);
	ASSERT_TRUE (record (*file, Bytes (4, 0), 2));
	EXPECT_TRUE (file->getStreamPath ()->getFileType ().getDescription () == ConstString (u"Broadcast Wave File"));
	auto back = open (path);
	EXPECT_EQ (back->getFrameCount (), 2);
	String type;
	EXPECT_TRUE (back->getStringAttribute ("FileType", type));
	EXPECT_TRUE (type == ConstString (u"Broadcast Wave File"));
	EXPECT_TRUE (isWaveFamilyFile (back.get ()));

	// Musical attributes travel to a new file as copies of their own.
	Dovrel::PAttributes source;
	source.set ("MusicalSignature", FVariant (static_cast<FObject*> (new CmRational (3, 4)), true), 0);
	attrs::setFloat (&source, "MusicalTempo", 96.0, 0);
	auto copy = create (pathOf ("copy.wav"), 1, 16, 48000.f);
	copy->getHandler ()->collectStoredAttributes (source);
	double tempo = 0;
	EXPECT_TRUE (attrs::getFloat (&copy->getAttributes (), "MusicalTempo", tempo));
	FUnknown* signature = attrs::getObject (&copy->getAttributes (), "MusicalSignature");
	ASSERT_TRUE (signature);
	EXPECT_NE (signature, attrs::getObject (&source, "MusicalSignature"));

	// Broadcast fields are stripped only from a file that is to carry no "bext".
	auto plain = create (pathOf ("plain.wav"), 1, 16, 48000.f);
	attrs::setText16 (&plain->getAttributes (), "AudioBWFDescription", String ().assign ("d"), 0);
	plain->getHandler ()->prepareWriteAttributes ();
	EXPECT_FALSE (plain->hasAttribute ("AudioBWFDescription"));
	auto kept = create (pathOf ("kept.wav"), 1, 16, 48000.f);
	kept->setChunkEnabled ("BWF", true);
	attrs::setText16 (&kept->getAttributes (), "AudioBWFDescription", String ().assign ("d"), 0);
	kept->getHandler ()->prepareWriteAttributes ();
	EXPECT_TRUE (kept->hasAttribute ("AudioBWFDescription"));
}
