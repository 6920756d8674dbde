/*
 * Exercises the Wave64 handler through real files in a temporary folder and checks it at two
 * levels: raw bytes at fixed offsets and values read back through a second AudioFile. The fixture
 * registers the handler, creates or reopens files and passes recording and reading on to the
 * audiotest helpers. The four tests cover the exact header layout and its refresh, regions with
 * "bext" and iXML, patched headers, and exchange with python3-soundfile and sox up to sizes beyond
 * 32 bits. The offsets depend on each other: a header change that moves the samples away from byte
 * 264 breaks several tests at once.
 */
#include "audioformats/files/wave64file.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/filetestsupport.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using audiotest::Bytes;


// Reads from the highest byte down, so the result does not depend on the host's byte order. There
// is no bounds check: at + 8 must not exceed the size of b.
uint64 le64 (const Bytes& b, size_t at)
{
	uint64 v = 0;
	for (int i = 7; i >= 0; i--)
		v = v << 8 | b[at + size_t (i)];
	return v;
}

// Goes through le64 and keeps the low half, so eight bytes must be readable at this offset, not
// four.
uint32 le32 (const Bytes& b, size_t at)
{
	return uint32 (le64 (b, at) & 0xFFFFFFFFu);
}

// Registration is undone after each test, so no test relies on a handler left behind by another.
// The destructor body runs before the folder member is destroyed.
struct Wave64Test : ::testing::Test
{
	vdtest::TempFolder folder;
	Wave64Test () { registerWave64FileHandler (); }
	~Wave64Test () override { unregisterWave64FileHandler (); }

	std::string pathOf (const char* name) { return folder.path ().string () + "/" + name; }
	IPtr<AudioFile> fileAt (const std::string& path, bool create) { return audiotest::audioFileAt (path, create); }
	// Only 32-bit samples need the explicit format, since that width may be integer (1) or float
	// (2); isFloat has no effect at other widths.
	IPtr<AudioFile> create (const std::string& path, int32 channels, int32 bits, float rate, bool isFloat = false)
	{
		auto file = audiotest::newAudioFile (path, channels, bits, rate);
		if (bits == 32)
			file->setSampleFormat (isFloat ? 2 : 1);
		return file;
	}
	bool record (AudioFile& file, const Bytes& frames, int32 count) { return audiotest::recordFrames (file, frames, count); }
	Bytes frames (AudioFile& file, int32 count) { return audiotest::readFrames (file, count); }
};

} // namespace

TEST_F (Wave64Test, HeaderAndFinishedSizesAreByteExact)
{
	std::string empty = pathOf ("empty.w64");
	{
		auto file = create (empty, 2, 16, 48000.f);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		// 40 bytes of container, 40 of format chunk, 160 of marker chunk (156 rounded up to a
		// multiple of 8) and 24 of data chunk header make 264.
		EXPECT_EQ (file->getHandler ()->getDataOffset (), 264);
		stream->release (); // no frames: the header as written
	}
	Bytes head = audiotest::readFile (empty);
	ASSERT_EQ (head.size (), 264u);
	// Identifiers are compared as raw file bytes, where the first three GUID fields are
	// little-endian; AUID holds those fields the other way round in memory.
	const uint8 container[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0, 0};
	const uint8 form[16] = {'w', 'a', 'v', 'e', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
	const uint8 marker[16] = {0x56, 0x62, 0xF7, 0xAB, 0x2D, 0x39, 0xD2, 0x11, 0x86, 0xC7, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
	EXPECT_EQ (Bytes (head.begin (), head.begin () + 16), Bytes (container, container + 16));
	EXPECT_EQ (le64 (head, 16), 236u);
	EXPECT_EQ (Bytes (head.begin () + 24, head.begin () + 40), Bytes (form, form + 16));
	EXPECT_EQ (std::string ((const char*)&head[40], 4), "fmt ");
	EXPECT_EQ (le64 (head, 56), 40u);
	// The 32-bit word at 64 holds the format tag in its low half and the channel count in its high
	// half, hence the mask.
	EXPECT_EQ (le32 (head, 64) & 0xFFFF, 1u);
	EXPECT_EQ (le32 (head, 68), 48000u);
	// Bytes per second: 48000 frames of 2 channels with 2 bytes each.
	EXPECT_EQ (le32 (head, 72), 192000u);
	EXPECT_EQ (Bytes (head.begin () + 80, head.begin () + 96), Bytes (marker, marker + 16));
	EXPECT_EQ (le64 (head, 96), 156u);
	EXPECT_EQ (std::string ((const char*)&head[240], 4), "data");
	// Zero marks a take without a final size; a finished data chunk counts its own 24-byte header,
	// so even an empty one would not be 0.
	EXPECT_EQ (le64 (head, 256), 0u);

	// Refreshed while recording, then finished twice: each pass valid.
	std::string path = pathOf ("take.w64");
	auto file = create (path, 2, 16, 48000.f);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	ASSERT_TRUE (stream);
	Bytes all;
	for (int32 pass = 0; pass < 2; pass++)
	{
		// 500 frames of 4 bytes. The pass number shifts the pattern, so a block that is lost,
		// repeated or swapped shows in the final comparison.
		Bytes block (2000);
		for (size_t i = 0; i < block.size (); i++)
			block[i] = uint8 (i * 5 + pass);
		ASSERT_EQ (stream->write (500, block.data ()), 500);
		all.insert (all.end (), block.begin (), block.end ());
		EXPECT_EQ (stream->refresh (), 500 * (pass + 1));
		// A second AudioFile opens the path while the stream is still recording, which proves that
		// refresh brought the sizes in the file itself up to date.
		EXPECT_EQ (fileAt (path, false)->getFrameCount (), 500 * (pass + 1));
	}
	EXPECT_TRUE (stream->close ());
	stream->release ();
	EXPECT_TRUE (file->finishIfDirty (true));
	Bytes b = audiotest::readFile (path);
	// 1000 frames of 4 bytes plus the 24-byte chunk header.
	EXPECT_EQ (le64 (b, 256), 4024u);
	EXPECT_EQ (le64 (b, 16), b.size ());
	auto back = fileAt (path, false);
	EXPECT_EQ (back->getFrameCount (), 1000);
	EXPECT_EQ (frames (*back, 1000), all);
}

TEST_F (Wave64Test, RegionsBroadcastAndIXmlComeBack)
{
	struct Case
	{
		const char* name;
		std::vector<std::pair<int64, int64>> regions;
		uint64 markerSize;
	} cases[] = {{"five.w64", {{0, 10}, {20, 20}, {30, 45}, {50, 60}, {70, 99}}, 188},
	             {"point.w64", {{33, 33}}, 156}};
	for (const Case& c : cases)
	{
		std::string path = pathOf (c.name);
		auto file = create (path, 1, 24, 44100.f);
		// A broadcast type keeps "bext"; iXML rides behind the samples.
		file->getStreamPath ()->setFileType (getBroadcastWaveFileType ());
		// The type has to be set before recording opens the stream, because opening drops "bext"
		// for files of other types.
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
		attrs::setText16 (&file->getAttributes (), "AudioBWFDescription", String ().assign ("Probe"), 0);
		attrs::setText16 (&file->getAttributes (), "AudioScene", String ().assign ("S4"), 0);
		// The handler starts a file with room for one region, so the capacity is raised before the
		// regions are added.
		file->setLoopCapacity (int32 (c.regions.size ()));
		for (auto& r : c.regions)
			file->addLoop (r.first, r.second);
		// 100 mono frames of 3 bytes, so the last region's end at 99 still lies within the take.
		ASSERT_TRUE (record (*file, Bytes (300, 9), 100)) << c.name;
		ASSERT_TRUE (file->finishIfDirty (true));

		Bytes b = audiotest::readFile (path);
		EXPECT_EQ (le64 (b, 16), b.size ()) << c.name;
		auto back = fileAt (path, false);
		ASSERT_EQ (back->getUsability (), 0) << c.name;
		std::vector<std::pair<int64, int64>> got;
		int64 s = 0, e = 0;
		for (int32 i = 0; back->getLoop (i, s, e); i++)
			got.push_back ({s, e});
		EXPECT_EQ (got, c.regions) << c.name;
		String text;
		EXPECT_TRUE (back->getStringAttribute ("AudioBWFDescription", text) && text == ConstString (u"Probe")) << c.name;
		EXPECT_TRUE (back->getStringAttribute ("AudioScene", text) && text == ConstString (u"S4")) << c.name;
		// The marker chunk: its size, and a point written with length -1.
		for (size_t p = 40; p + 24 <= b.size (); p += (le64 (b, p + 16) + 7) & ~uint64 (7))
			if (b[p] == 0x56 && b[p + 1] == 0x62)
			{
				// A marker chunk takes 24 bytes of header, 4 of count and 32 per entry. Five
				// regions give 24 + 4 + 160 = 188; a single one still gets space for four entries,
				// 24 + 4 + 128 = 156. The walk rounds each size up to 8, so 156 advances it by
				// 160.
				EXPECT_EQ (le64 (b, p + 16), c.markerSize) << c.name;
				if (c.regions.size () == 1)
				{
					// Skips the chunk header and the count, then 16 bytes into the first entry to
					// its length field. The -1 tells a point from a region, and reading it back
					// must give equal start and end, here 33 and 33.
					EXPECT_EQ (int64 (le64 (b, p + 24 + 4 + 16)), -1);
				}
				break;
			}
	}

	// A plain Wave64 path carries no broadcast chunk.
	std::string plain = pathOf ("plain.w64");
	auto file = create (plain, 1, 16, 44100.f);
	file->setChunkEnabled ("BWF", true);
	ASSERT_TRUE (record (*file, Bytes (20, 1), 10));
	EXPECT_FALSE (file->hasAttribute ("ChunkBroadast"));
	// The same offset as in the header without "bext": a broadcast chunk ahead of the samples
	// would push it back.
	EXPECT_EQ (file->getHandler ()->getDataOffset (), 264);
}

TEST_F (Wave64Test, FormatsAndDamagedFilesFromElsewhere)
{
	// Built from our own header with the format fields changed.
	auto make = [&] (const char* name, int32 channels, int32 bits, auto patch) {
		std::string path = pathOf (name);
		auto file = create (path, channels, bits, 48000.f);
		EXPECT_TRUE (record (*file, Bytes (size_t (channels * bits / 8 * 10), 0), 10));
		Bytes b = audiotest::readFile (path);
		patch (b);
		std::ofstream (path, std::ios::binary).write ((const char*)b.data (), std::streamsize (b.size ()));
		// The temporary output stream was closed at the end of its statement, so the file opened
		// here already holds the patched bytes.
		return fileAt (path, false);
	};
	// Extensible with the side-surround mask 0x2F and a PCM sub-format: the
	// mask stays, 32-bit samples count as float.
	auto extensible = make ("ext.w64", 5, 32, [] (Bytes& b) {
		ASSERT_EQ (b[64] | b[65] << 8, 0xFFFE);
		b[84] = 0x2F;
		b[88] = 0x01; // the PCM sub-format
	});
	ASSERT_EQ (extensible->getUsability (), 0);
	EXPECT_EQ (extensible->getSampleFormat (), 2);
	ASpeakerArrangement arrangement;
	extensible->getSpeakerArrangement (arrangement);
	EXPECT_EQ (arrangement.countSpeakers (), 5);

	// An interrupted take: data size 0, the frames of the bytes present.
	auto cut = make ("cut.w64", 2, 16, [] (Bytes& b) {
		for (int i = 0; i < 8; i++)
			b[size_t (256 + i)] = 0;
	});
	// 40 bytes of samples at 4 bytes a frame give 10 frames; the size written back is 40 + 24 =
	// 64.
	EXPECT_EQ (cut->getFrameCount (), 10);
	EXPECT_EQ (le64 (audiotest::readFile (pathOf ("cut.w64")), 256), 64u); // rewritten

	// Changes only the low byte of the format tag. The file must be refused with a reason, not
	// read as PCM.
	auto codec = make ("codec.w64", 1, 16, [] (Bytes& b) { b[64] = 0x55; });
	EXPECT_NE (codec->getUsability (), 0);
	EXPECT_NE (std::string (codec->getHandler ()->getHeaderError ().text8 ()).find ("encoded"), std::string::npos);

	auto file = adoptPtr (new AudioFile (nullptr, true));
	// Declared after the file it points to, so it is destroyed first.
	Wave64FileHandler handler (file.get ());
	file->getAttributes ().remove ("AudioFrameSize");
	EXPECT_EQ (handler.getMaxDataSize (), 0); // no frame size: no frames, no division by 0
	file->getAttributes ().set ("AudioFrameSize", FVariant (int64 (4)), 1);
	// The limit leaves room for the 24-byte chunk header within 32 bits: 4294967271 / 4 rounds
	// down to 1073741817 whole frames.
	EXPECT_EQ (handler.getMaxDataSize (), int64 ((0xFFFFFFFFull - 24) / 4));
}

TEST_F (Wave64Test, IndependentReadersAgreeAndLargeFilesPassFourGigabytes)
{
	std::string ours = pathOf ("ours.w64");
	{
		// The inner scope releases the file before other programs read it.
		auto file = create (ours, 2, 24, 48000.f);
		// Hides the fixture's frames method inside this block; the call further down reaches the
		// method again.
		Bytes frames;
		for (int32 i = 0; i < 1000; i++)
			for (int32 v : {i * 256, -i * 256})
				frames.insert (frames.end (), {uint8 (v), uint8 (v >> 8), uint8 (v >> 16)});
		ASSERT_TRUE (record (*file, frames, 1000));
	}
	auto values = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                   "import sys, numpy, soundfile\n"
	                                   "d, r = soundfile.read (sys.argv[1], dtype='int32')\n"
	                                   "print (len (d), r, d[999][0] >> 8, d[999][1] >> 8, soundfile.info (sys.argv[1]).format)\n"
	                                   "soundfile.write (sys.argv[2], numpy.array ([[i, -i] for i in range (321)], dtype='int16'), 8000, subtype='PCM_16', format='W64')\n",
	                                   ours, pathOf ("theirs.w64")});
	ASSERT_EQ (values.first, 0) << "python3-soundfile (scripts/setup installs it)";
	// Soundfile puts 24-bit samples in the upper bits of an int32, so shifting right by 8 restores
	// them: frame 999 holds 999 * 256 = 255744 and its negative.
	EXPECT_EQ (values.second, "1000 48000 255744 -255744 W64\n");
	auto sox = vdtest::runProgram ({"sox", "--i", ours});
	EXPECT_EQ (sox.first, 0);
	EXPECT_NE (sox.second.find ("Precision      : 24-bit"), std::string::npos) << sox.second;
	auto theirs = fileAt (pathOf ("theirs.w64"), false);
	ASSERT_EQ (theirs->getUsability (), 0);
	EXPECT_EQ (theirs->getFrameCount (), 321);
	Bytes got = frames (*theirs, 321);
	ASSERT_EQ (got.size (), 321u * 4);
	// Frames are 4 bytes, so the left sample of the last frame starts at byte 1280 and is joined
	// low byte first.
	EXPECT_EQ (int16 (got[320 * 4] | got[320 * 4 + 1] << 8), 320);

	// Past 4 GB on a sparse file: 64-bit sizes, no upgrade needed.
	std::string path = pathOf ("long.w64");
	auto file = create (path, 2, 16, 48000.f);
	ASSERT_TRUE (record (*file, Bytes (16, 1), 4));
	// Gives 4294967324 bytes of samples, 28 more than 32 bits can count.
	int64 count = (int64 (1) << 30) + 7;
	std::filesystem::resize_file (path, std::uintmax_t (264 + count * 4));
	// Resizing went past the stream, so the file object must be told the new count before
	// finishing writes the sizes.
	file->setFrameCount (count);
	ASSERT_TRUE (file->getHandler ()->finishFile ());
	Bytes head (264);
	std::ifstream (path, std::ios::binary).read ((char*)head.data (), 264);
	// 4294967348; cut to 32 bits it would read 52.
	EXPECT_EQ (le64 (head, 256), uint64 (count * 4 + 24));
	// The data chunk's size leaves a remainder of 4 when divided by 8, so a pad would show here as
	// 4 extra bytes.
	EXPECT_EQ (le64 (head, 16), uint64 (264 + count * 4)); // no pad behind the samples
	EXPECT_EQ (fileAt (path, false)->getFrameCount (), count);
	auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, soundfile; i = soundfile.info (sys.argv[1]); print (i.frames, i.channels)",
	                                  path});
	EXPECT_EQ (probe.second, std::to_string (count) + " 2\n");
}
