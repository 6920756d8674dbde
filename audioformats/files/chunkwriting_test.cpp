// The headers the WAVE, Wave64 and AIFF writers make through the shared
// chunk writing, pinned to the byte (a digest of the whole finished file),
// and read by libsndfile as what they state.
#include "audioformats/files/chunkwriting.h"

#include "audioformats/files/aifffile.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/filetestsupport.h"
#include "audioformats/files/wave64file.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/fmemorystream.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using audiotest::Bytes;

// Gives the length in bytes, a colon and a 64-bit hash, so "110:..." is a file of 110 bytes. Each
// byte is xored in before the multiplication, which makes the result depend on the order of the
// bytes as well as their values.
std::string digestOf (const Bytes& b)
{
	uint64 h = 0xcbf29ce484222325ull;
	for (uint8 v : b)
		h = (h ^ v) * 0x100000001b3ull;
	char text[40];
	std::snprintf (text, sizeof text, "%zu:%016llx", b.size (), (unsigned long long)h);
	return text;
}

struct ChunkWritingTest : ::testing::Test
{
	vdtest::TempFolder folder;
	// Fixes the zone for the fixture's lifetime, so that local times in a header cannot differ
	// from machine to machine.
	vdtest::TimeZone zone {"UTC"};
	ChunkWritingTest ()
	{
		registerWaveFileHandler ();
		registerWave64FileHandler ();
		registerAiffFileHandler ();
	}
	~ChunkWritingTest () override
	{
		// Handlers leave in the reverse order of their registration.
		unregisterAiffFileHandler ();
		unregisterWave64FileHandler ();
		unregisterWaveFileHandler ();
	}
};

} // namespace

TEST (ChunkWriting, ZerosFillersAndHeadersComeOutInTheStreamsOrder)
{
	FMemoryStream stream;
	// The order is switched between two chunks of one stream, which shows that the helpers ask the
	// stream for it at each write.
	stream.byteOrder = kBigEndian;
	ASSERT_TRUE (writeFillerChunk32 (stream, 0x414E4E4F, 3)); // "ANNO"
	stream.byteOrder = kLittleEndian;
	ASSERT_TRUE (writeChunkHeader32 (stream, 0x61746164, 0x0102)); // "data"
	ASSERT_TRUE (writeZeroBytes (stream, 2500));                  // more than one block of zeros
	EXPECT_TRUE (writeZeroBytes (stream, 0));
	const int64 end = stream.seek (0, IBStream::kSeekEnd);
	// Filler header 8, its zeros 3, second header 8, zeros 2500. The odd filler size gets no pad
	// byte; a caller that needs one has to write it.
	ASSERT_EQ (end, 8 + 3 + 8 + 2500);
	const uint8* b = stream.getData ();
	const Bytes head (b, b + 19);
	// Size 3 ends in its low byte (0, 0, 0, 3), while 0x0102 starts with it (2, 1, 0, 0).
	EXPECT_EQ (head, (Bytes {'A', 'N', 'N', 'O', 0, 0, 0, 3, 0, 0, 0, 'd', 'a', 't', 'a', 2, 1, 0, 0}));
	for (int64 i = 19; i < end; i++)
		ASSERT_EQ (b[i], 0) << i;
	EXPECT_FALSE (seekChunkStream (stream, -1));
	EXPECT_TRUE (seekChunkStream (stream, 4));
}

// Records one small file per case, compares its digest, then has libsndfile describe all of them
// in a single run. The digest catches any changed byte, and the second check shows that the pinned
// bytes still mean the right format.
TEST_F (ChunkWritingTest, FinishedFilesKeepTheirBytesAndReadersAgree)
{
	struct Case
	{
		const char* name;
		int32 channels, bits, frames;
		bool isFloat, broadcast, noRF64;
		// Covers header, samples and padding together, so a deliberate change of layout needs a
		// new digest here.
		const char* digest;
		const char* info; // libsndfile's frames, channels, rate and subtype
	} cases[] = {
	    {"stereo.wav", 2, 24, 5, false, false, false, "110:862dd7781f8e3f68", "5 2 48000 PCM_24"},
	    {"odd.wav", 1, 24, 3, false, true, true, "874:0d0c5ddfac1315bb", "3 1 48000 PCM_24"},
	    // Its "fact" chunk (12 bytes) states the 4 frames.
	    {"six.wav", 6, 32, 4, true, true, false, "1032:6b702dd78705979f", "4 6 48000 FLOAT"},
	    {"stereo.w64", 2, 16, 5, false, true, false, "1116:48e6a6a6bd7bd00d", "5 2 48000 PCM_16"},
	    // libsndfile's Wave64 reader takes every extensible format for
	    // integer samples; its WAVE reader reads the float sub-format.
	    {"six.w64", 6, 32, 4, true, false, false, "384:6024a7e86d464384", "4 6 48000 PCM_32"},
	    {"stereo.aif", 2, 16, 5, false, true, false, "888:a7589bbde35eaa2e", "5 2 48000 PCM_16"},
	    {"odd.aif", 1, 24, 3, false, false, false, "74:d7aee6ee12270b76", "3 1 48000 PCM_24"},
	    {"float.aif", 1, 32, 4, true, false, false, "96:e7d19e0d131a36ef", "4 1 48000 FLOAT"},
	};
	// The script prints one line per path in argument order, which is the order in which the loop
	// appends to the expected text.
	std::vector<std::string> args {"/usr/bin/python3", "-c",
	                               "import sys, soundfile\n"
	                               "for p in sys.argv[1:]:\n"
	                               "    i = soundfile.info (p)\n"
	                               "    print (i.frames, i.channels, i.samplerate, i.subtype)\n"};
	std::string expected;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const std::string path = folder.path ().string () + "/" + c.name;
		auto file = audiotest::newAudioFile (path, c.channels, c.bits, 48000.f);
		// Just the 32-bit cases choose between float (2) and integer (1) samples.
		if (c.bits == 32)
			file->setSampleFormat (c.isFloat ? 2 : 1);
		if (c.channels > 2)
		{
			ASpeakerArrangement generic;
			generic.setGenericChannels (c.channels);
			file->setSpeakerArrangement (generic);
		}
		if (c.noRF64)
			attrs::setInt (&file->getAttributes (), "NoWaveRF64Format", 1, 0);
		if (c.broadcast)
		{
			// Wave64 keeps "bext" in a broadcast type only.
			if (std::string (c.name).ends_with (".w64"))
				file->getStreamPath ()->setFileType (getBroadcastWaveFileType ());
			file->setChunkEnabled ("BWF", true);
			auto& set = file->getAttributes ();
			attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Probe"), 0);
			attrs::setText16 (&set, "MediaAuthor", String ().assign ("Velora Dozu"), 0);
			attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign ("A=PCM"), 2);
			// Else the clock's date and a fresh identifier.
			attrs::setInt (&set, "AudioRecordDate", 1700000000, 0);
			set.set ("AudioMUID", FVariant ("00112233445566778899AABBCCDDEEFF"), 0);
		}
		// Sample sizes round up to whole bytes: stereo.wav needs 2 * 3 * 5 = 30, odd.wav 1 * 3 * 3
		// = 9, an odd amount of data.
		Bytes frames (size_t (c.channels * ((c.bits + 7) / 8) * c.frames));
		for (size_t i = 0; i < frames.size (); i++)
			frames[i] = uint8 (i * 7 + 1);
		ASSERT_TRUE (audiotest::recordFrames (*file, frames, c.frames));
		// Drops the file object before its bytes are read back from disk.
		file = nullptr;
		// A wrong digest does not end the loop, so one run reports every case that differs.
		EXPECT_EQ (digestOf (audiotest::readFile (path)), c.digest);
		args.push_back (path);
		expected += std::string (c.info) + "\n";
	}
	auto read = vdtest::runProgram (args);
	ASSERT_EQ (read.first, 0) << "python3-soundfile (scripts/setup installs it)";
	EXPECT_EQ (read.second, expected);
}
