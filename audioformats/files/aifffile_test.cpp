/*
 * Exercises AIFF and AIFC reading and writing through AudioFile and its registered handler, from
 * header bytes to samples, loops and attributes. Small helpers build big-endian files in memory,
 * which are written to a temporary folder, opened and compared with expected fields; other tests
 * record a file, inspect its bytes and open it again. The fixture registers the handler before a
 * test body runs and takes it out again afterwards. Finally Python's soundfile module and sox read
 * the written files, and files made by soundfile are read back, so that a mistake shared by reader
 * and writer would still show.
 */
#include "audioformats/files/aifffile.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/filetestsupport.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using audiotest::Bytes;



// Reads from at to at + 3 without a bounds check, so tests assert the file's length or a known tag
// first where the layout could differ. The casts come before the shifts so that a top byte of 0x80
// or more does not shift into the sign of an int.
uint32 be32 (const Bytes& b, size_t at)
{
	return uint32 (b[at]) << 24 | uint32 (b[at + 1]) << 16 | uint32 (b[at + 2]) << 8 | b[at + 3];
}

uint16 be16 (const Bytes& b, size_t at)
{
	return uint16 (b[at] << 8 | b[at + 1]);
}

// The length of 4 is passed explicitly because a chunk ID in a file has no terminating zero.
std::string tag (const Bytes& b, size_t at)
{
	return std::string ((const char*)&b[at], 4);
}

// Appends the highest byte first: 18 becomes 0, 0, 0, 18.
void put32 (Bytes& b, uint32 v)
{
	for (int i = 3; i >= 0; i--)
		b.push_back (uint8 (v >> (8 * i)));
}

void put16 (Bytes& b, uint16 v)
{
	b.insert (b.end (), {uint8 (v >> 8), uint8 (v)});
}

// Big-endian chunk file builder for reading tests.
struct Form
{
	Bytes bytes;
	// Starts with a size field of zero, which done() fills in once the length is known. The type
	// must have at least four characters, since exactly four are copied.
	explicit Form (const char* type = "AIFF") : bytes {'F', 'O', 'R', 'M', 0, 0, 0, 0}
	{
		bytes.insert (bytes.end (), type, type + 4);
	}
	// The size field counts the body without its pad byte, as the chunk format demands. A body of
	// 3 bytes therefore states 3 and takes up 8 + 3 + 1 bytes, or 11 with pad false, which
	// imitates writers that forget the padding. Returns the builder so that calls can be chained
	// in file order.
	Form& chunk (const char* id, const Bytes& body, bool pad = true)
	{
		bytes.insert (bytes.end (), id, id + 4);
		put32 (bytes, uint32 (body.size ()));
		bytes.insert (bytes.end (), body.begin (), body.end ());
		if (pad && (body.size () & 1))
			bytes.push_back (0);
		return *this;
	}
	// Patches a copy, so the builder itself keeps its zero size and could take further chunks. The
	// FORM size leaves out its own 8-byte header: a file of 54 bytes states 46.
	Bytes done ()
	{
		Bytes b = bytes;
		uint32 size = uint32 (b.size () - 8);
		for (int i = 0; i < 4; i++)
			b[size_t (4 + i)] = uint8 (size >> (24 - 8 * i));
		return b;
	}
};

// Builds a COMM body of 18 bytes: channels at 0, frames at 2, sample size at 6 and the rate as an
// extended float at 8. With a compression code it grows to 24 bytes, the last two being an empty
// name's zero count and its pad.
Bytes comm (int16 channels, uint32 frames, int16 bits, double rate, const char* compression = nullptr)
{
	Bytes b;
	put16 (b, uint16 (channels));
	put32 (b, frames);
	put16 (b, uint16 (bits));
	uint8 ext[10];
	doubleToExtended (rate, ext);
	b.insert (b.end (), ext, ext + 10);
	if (compression)
	{
		b.insert (b.end (), compression, compression + 4);
		b.push_back (0);
		b.push_back (0);
	}
	return b;
}

// The eight zero bytes are the offset and block size fields, so the samples start directly behind
// them. The chunk size is thus always 8 more than the sample bytes.
Bytes ssnd (const Bytes& frames)
{
	Bytes b (8, 0);
	b.insert (b.end (), frames.begin (), frames.end ());
	return b;
}

Bytes appl (const char* signature, Bytes body = {})
{
	Bytes b (signature, signature + 4);
	b.insert (b.end (), body.begin (), body.end ());
	return b;
}

// Builds a marker count followed by 10 bytes for each marker: ID, position and a two-letter name
// padded to an even length. Two markers make a body of 22 bytes, four make 42.
Bytes markers (const std::vector<std::pair<int16, uint32>>& list)
{
	Bytes b;
	put16 (b, uint16 (list.size ()));
	for (auto& m : list)
	{
		put16 (b, uint16 (m.first));
		put32 (b, m.second);
		b.insert (b.end (), {2, 'm', 'k', 0}); // count, name, pad to even
	}
	return b;
}

// Builds a 20-byte INST body. Eight zero bytes stand before the loops; the sustain loop's mode and
// two marker IDs follow at 8, 10 and 12, the release loop's at 14, 16 and 18. The loop test relies
// on these offsets when it looks at a rewritten file.
Bytes instrument (int16 sustainMode, int16 s0, int16 s1, int16 releaseMode, int16 r0, int16 r1)
{
	Bytes b (8, 0);
	for (int16 v : {sustainMode, s0, s1, releaseMode, r0, r1})
		put16 (b, uint16 (v));
	return b;
}

// Registration is global state, so the constructor and destructor bracket it for each test. The
// folder is a member and therefore outlives the destructor's body, which unregisters the handler
// before the files go away.
struct AiffTest : ::testing::Test
{
	vdtest::TempFolder folder;
	AiffTest () { registerAiffFileHandler (); }
	~AiffTest () override { unregisterAiffFileHandler (); }

	std::string pathOf (const char* name) { return folder.path ().string () + "/" + name; }
	IPtr<AudioFile> fileAt (const std::string& path, bool create) { return audiotest::audioFileAt (path, create); }
	// A size of 32 bits can mean integer or float, so only there is the format set explicitly: 2
	// for float, 1 for integer. For other sizes isFloat has no effect.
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

// Checks exact bytes as well as values. For 44100 the exponent field 0x400E is 16398, which less
// the bias of 16383 gives 15, and the mantissa starts with 0xAC44, which is 44100 itself because
// its top bit already stands for 2 to the 15th. For -1 the sign bit turns 0x3FFF into 0xBFFF. Zero
// has no leading mantissa bit and is stored as ten zero bytes.
TEST (AiffExtended, RatesRoundTripThroughTheTenByteForm)
{
	struct Case
	{
		double rate;
		uint8 bytes[10];
	} cases[] = {{44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
	             {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
	             {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
	             {-1, {0xBF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}}};
	for (const Case& c : cases)
	{
		uint8 out[10];
		doubleToExtended (c.rate, out);
		EXPECT_EQ (Bytes (out, out + 10), Bytes (c.bytes, c.bytes + 10)) << c.rate;
		EXPECT_EQ (extendedToDouble (c.bytes), c.rate);
	}
	uint8 out[10];
	// A pulled-down rate of about 44011.99 is no whole number, so it also needs the mantissa bytes
	// that are zero in the cases above.
	doubleToExtended (44056.0 * 1000 / 1001, out);
	EXPECT_DOUBLE_EQ (extendedToDouble (out), 44056.0 * 1000 / 1001);
}

TEST_F (AiffTest, NewHeadersAreByteExact)
{
	// 16-bit stereo AIFF: a 2-byte "ANNO" puts the samples at 64.
	std::string plain = pathOf ("plain.aif");
	{
		auto file = create (plain, 2, 16, 44100.f);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		// FORM and its type take 12 bytes and COMM 26, which makes 38. The 10-byte ANNO chunk
		// brings that to 48 and the 16 bytes of SSND header to 64. Without the filler the samples
		// would start at 54, which is no multiple of 4.
		EXPECT_EQ (file->getHandler ()->getDataOffset (), 64);
		stream->release ();
	}
	Bytes expected {'F', 'O', 'R', 'M', 0, 0, 0, 64, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18,
	                0,   2,   0,   0,   0, 0, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
	                'A', 'N', 'N', 'O', 0, 0, 0, 2, 0, 0, 'S', 'S', 'N', 'D', 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
	EXPECT_EQ (audiotest::readFile (plain), expected);

	// 32-bit float: AIFC with "fl32" and its name, no filler, samples at 80.
	std::string floats = pathOf ("float.aif");
	auto file = create (floats, 1, 32, 48000.f, true);
	float samples[3] = {0.5f, -0.25f, 1.0f};
	// These bytes are in the machine's own order and are recorded as they are. That is enough
	// here, because the test compares raw bytes after the round trip and does not interpret them
	// as numbers.
	Bytes raw ((const uint8*)samples, (const uint8*)samples + 12);
	ASSERT_TRUE (record (*file, raw, 3));
	// COMM holds 18 bytes, the 4-byte code, a count byte and 21 characters, together 44. So SSND
	// begins at 12 + 8 + 44 = 64 and the samples at 80, already a multiple of 4.
	EXPECT_EQ (file->getHandler ()->getDataOffset (), 80);
	Bytes b = audiotest::readFile (floats);
	ASSERT_EQ (b.size (), 92u);
	EXPECT_EQ (tag (b, 8), "AIFC");
	EXPECT_EQ (be32 (b, 16), 44u);
	EXPECT_EQ (be32 (b, 22), 3u);
	// The finished header states the real sample size, 32 (other readers
	// refuse a float file declaring 16).
	EXPECT_EQ (be16 (b, 26), 32);
	EXPECT_EQ (tag (b, 38), "fl32");
	EXPECT_EQ (std::string ((const char*)&b[43], 21), "32-bit Floating Point");
	EXPECT_EQ (tag (b, 64), "SSND");
	EXPECT_EQ (be32 (b, 68), 20u);
	auto back = fileAt (floats, false);
	EXPECT_EQ (back->getSampleSize (), 32);
	EXPECT_EQ (back->getSampleFormat (), 2);
	EXPECT_EQ (back->getByteOrder (), 1);
	EXPECT_EQ (frames (*back, 3), raw);

	// Older float files declaring 16 still read as 32-bit float.
	b[27] = 16;
	// Byte 27 is the low half of the sample size at 26, so the file now claims 16 bits while its
	// code is still "fl32". The code has to win over the number.
	audiotest::writeFile (floats, b);
	EXPECT_EQ (fileAt (floats, false)->getSampleSize (), 32);
	EXPECT_EQ (fileAt (floats, false)->getSampleFormat (), 2);
}

// Writes three blocks of 101 frames and refreshes after each, then finishes repeatedly. A frame is
// 6 bytes, so 303 frames make 1818 bytes and the SSND chunk states 1826, which includes its 8
// bytes of offset and block size.
TEST_F (AiffTest, FinishingRepeatsAndEachPassLeavesAValidFile)
{
	// A take refreshed during recording and finished several times reads
	// back with every frame, and the independent chunk reader agrees.
	std::string path = pathOf ("take.aif");
	auto file = create (path, 2, 24, 48000.f);
	file->setChunkEnabled ("IXML", true);
	attrs::setText16 (&file->getAttributes (), "AudioScene", String ().assign ("Scene9"), 0);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	ASSERT_TRUE (stream);
	Bytes all;
	for (int32 pass = 0; pass < 3; pass++)
	{
		Bytes block (size_t (6 * 101));
		// Adding pass makes the three blocks differ, so a block that was lost, repeated or written
		// in the wrong place shows up in the final comparison.
		for (size_t i = 0; i < block.size (); i++)
			block[i] = uint8 (i * 3 + pass);
		EXPECT_EQ (stream->write (101, block.data ()), 101);
		all.insert (all.end (), block.begin (), block.end ());
		EXPECT_EQ (stream->refresh (), 101 * (pass + 1));
		// A second AudioFile opens the path while the stream is still open, so the count can only
		// be right if refresh() has already brought the header on disk up to date.
		auto during = fileAt (path, false);
		EXPECT_EQ (during->getFrameCount (), 101 * (pass + 1)) << pass;
	}
	EXPECT_TRUE (stream->close ());
	stream->release ();
	// These passes run after the stream was closed. The FORM size is compared with the real file
	// length only afterwards, so a pass that appended data without accounting for it would fail
	// there.
	for (int32 again = 0; again < 2; again++)
		EXPECT_TRUE (file->finishIfDirty (true));

	Bytes b = audiotest::readFile (path);
	EXPECT_EQ (be32 (b, 4), b.size () - 8);
	auto back = fileAt (path, false);
	EXPECT_EQ (back->getFrameCount (), 303);
	EXPECT_EQ (frames (*back, 303), all);
	String scene;
	EXPECT_TRUE (back->getStringAttribute ("AudioScene", scene));
	EXPECT_TRUE (scene == ConstString (u"Scene9"));

	auto listed = vdtest::runProgram ({"/usr/bin/python3", "-c", vdtest::kChunkLister, path});
	// Exit code 77 is taken to mean that Python lacks its chunk module. The test is then skipped
	// from here on, but the checks above have already counted.
	if (listed.first == 77)
		GTEST_SKIP () << "no chunk module";
	EXPECT_EQ (listed.second.substr (0, listed.second.find ('\n') + 1), "FORM " + std::to_string (b.size () - 8) + " AIFF\n");
	EXPECT_NE (listed.second.find ("SSND 1826\n"), std::string::npos) << listed.second;
	EXPECT_NE (listed.second.find ("iXML"), std::string::npos) << listed.second;
}

// Feeds hand-built headers to the reader and compares what it makes of them. The 16 sample bytes
// give 4 frames either as 32-bit mono or as 16-bit stereo. A 32-bit plain AIFF counts as integer
// unless an APPL chunk signed "CKpx" or "Ckpx" marks it as float, whether that chunk stands before
// or after COMM. For "sowt" and "in24" COMM states 0 bits, so the size must come from the
// compression code, and "sowt" also switches to little-endian samples.
TEST_F (AiffTest, HeadersFromElsewhereAreReadAsTheyMean)
{
	Bytes four (16, 0x11);
	struct Case
	{
		const char* name;
		Bytes bytes;
		int64 frames;
		int32 size, format, order;
		bool dirty;
	} cases[] = {
	    {"ckpx-after.aif", Form ().chunk ("COMM", comm (1, 4, 32, 44100)).chunk ("APPL", appl ("CKpx")).chunk ("SSND", ssnd (four)).done (), 4, 32, 2, 1, false},
	    {"ckpx-before.aif", Form ().chunk ("APPL", appl ("Ckpx")).chunk ("COMM", comm (1, 4, 32, 44100)).chunk ("SSND", ssnd (four)).done (), 4, 32, 2, 1, false},
	    {"int32.aif", Form ().chunk ("COMM", comm (1, 4, 32, 44100)).chunk ("SSND", ssnd (four)).done (), 4, 32, 1, 1, false},
	    // An odd chunk without its pad byte, then one with it.
	    {"unpadded.aif", Form ().chunk ("NAME", Bytes (3, 'x'), false).chunk ("COMM", comm (2, 4, 16, 8000)).chunk ("AUTH", Bytes (5, 'y')).chunk ("SSND", ssnd (four)).done (), 4, 16, 1, 1, false},
	    // More frames promised than present: the data's count, header repaired.
	    {"short.aif", Form ().chunk ("COMM", comm (2, 400, 16, 8000)).chunk ("SSND", ssnd (four)).done (), 4, 16, 1, 1, true},
	    {"sowt.aifc", Form ("AIFC").chunk ("COMM", comm (2, 4, 0, 48000, "sowt")).chunk ("SSND", ssnd (four)).done (), 4, 16, 1, 0, false},
	    {"in24.aifc", Form ("AIFC").chunk ("COMM", comm (1, 5, 0, 48000, "in24")).chunk ("SSND", ssnd (Bytes (15, 1))).done (), 5, 24, 1, 1, false},
	};
	// In "unpadded.aif" the NAME chunk ends at 12 + 8 + 3 = 23 and COMM starts right there. A
	// reader that always skips to an even offset would land at 24, inside the ID.
	for (Case& c : cases)
	{
		audiotest::writeFile (pathOf (c.name), c.bytes);
		auto file = fileAt (pathOf (c.name), false);
		ASSERT_EQ (file->getUsability (), 0) << c.name << " " << file->getHandler ()->getHeaderError ().text8 ();
		EXPECT_EQ (file->getFrameCount (), c.frames) << c.name;
		EXPECT_EQ (file->getSampleSize (), c.size) << c.name;
		EXPECT_EQ (file->getSampleFormat (), c.format) << c.name;
		EXPECT_EQ (file->getByteOrder (), c.order) << c.name;
		// Merely opening a file may rewrite its header, and only the one that promises too many
		// frames should change. In "short.aif" COMM comes first, so offset 22 is its frame count,
		// 400 in the built bytes. Where another chunk comes first the offset holds other bytes,
		// which must simply stay as they were.
		EXPECT_EQ (be32 (audiotest::readFile (pathOf (c.name)), 22) != be32 (c.bytes, 22), c.dirty) << c.name;
	}

	// A recording never finished: SSND size 0 and frame count 0.
	Bytes cut = Form ().chunk ("COMM", comm (1, 0, 16, 8000)).chunk ("SSND", ssnd (Bytes (20, 3))).done ();
	// Guards the fixed offsets below: 12 bytes of FORM header and 26 of COMM put SSND at 38 and
	// its size field at 42.
	ASSERT_EQ (tag (cut, 38), "SSND");
	std::fill (cut.begin () + 42, cut.begin () + 46, 0); // its size field
	audiotest::writeFile (pathOf ("cut.aif"), cut);
	// Neither count in the header helps here, so the frames come from the bytes present: 20 bytes
	// at 2 per frame give 10.
	EXPECT_EQ (fileAt (pathOf ("cut.aif"), false)->getFrameCount (), 10);

	struct Refused
	{
		const char* name;
		Bytes bytes;
		const char* reason;
	} refused[] = {
	    {"ulaw.aifc", Form ("AIFC").chunk ("COMM", comm (1, 4, 8, 8000, "ulaw")).chunk ("SSND", ssnd (four)).done (), "compressed"},
	    {"8svx.aif", Form ("8SVX").chunk ("COMM", comm (1, 4, 8, 8000)).done (), "not an AIFF"},
	    {"nossnd.aif", Form ().chunk ("COMM", comm (1, 4, 8, 8000)).done (), "sample data"},
	    {"far.aif", [] {
		     Bytes body (8, 0);
		     // Sets the low byte of the SSND offset field to 200, while the whole file is only 54
		     // bytes long.
		     body[3] = 200; // the samples start past the end
		     return Form ().chunk ("COMM", comm (1, 4, 8, 8000)).chunk ("SSND", body).done ();
	     }(), "beyond"},
	};
	// A refused file still yields an AudioFile object. The refusal shows as a usability other than
	// 0, and the handler's reason must contain the given fragment.
	for (Refused& c : refused)
	{
		audiotest::writeFile (pathOf (c.name), c.bytes);
		auto file = fileAt (pathOf (c.name), false);
		EXPECT_NE (file->getUsability (), 0) << c.name;
		std::string reason = file->getHandler ()->getHeaderError ().text8 ();
		EXPECT_NE (reason.find (c.reason), std::string::npos) << c.name << ": " << reason;
	}
}

// Without INST, consecutive markers pair up, so four markers give the loops 10 to 20 and 30 to 40.
// With INST, its marker IDs select the loops and a play mode of 0 turns a loop off, which leaves
// "off.aif" with none. When both loops name the same markers, only one is kept and the file is
// flagged as mirrored. Each file is then finished and read again to show that rewriting changes
// neither its loops nor its length.
TEST_F (AiffTest, LoopsComeFromMarkersAndTheInstrumentChunk)
{
	auto m4 = markers ({{1, 10}, {2, 20}, {3, 30}, {4, 40}});
	auto m2 = markers ({{1, 10}, {2, 20}});
	struct Case
	{
		const char* name;
		Bytes bytes;
		std::vector<int64> loops;
		bool mirrored;
	} cases[] = {
	    {"pairs.aif", Form ().chunk ("COMM", comm (1, 50, 8, 8000)).chunk ("MARK", m4).chunk ("SSND", ssnd (Bytes (50, 0))).done (), {10, 20, 30, 40}, false},
	    {"same.aif", Form ().chunk ("COMM", comm (1, 50, 8, 8000)).chunk ("MARK", m4).chunk ("INST", instrument (1, 1, 2, 1, 1, 2)).chunk ("SSND", ssnd (Bytes (50, 0))).done (), {10, 20}, true},
	    {"two.aif", Form ().chunk ("COMM", comm (1, 50, 8, 8000)).chunk ("MARK", m4).chunk ("INST", instrument (1, 1, 2, 2, 3, 4)).chunk ("SSND", ssnd (Bytes (50, 0))).done (), {10, 20, 30, 40}, false},
	    {"off.aif", Form ().chunk ("COMM", comm (1, 50, 8, 8000)).chunk ("MARK", m4).chunk ("INST", instrument (0, 1, 2, 0, 3, 4)).chunk ("SSND", ssnd (Bytes (50, 0))).done (), {}, false},
	    // Two markers, an instrument naming a release loop over markers 3 and
	    // 4 that the file lacks: the sustain loop alone.
	    {"lacking.aif", Form ().chunk ("COMM", comm (1, 50, 8, 8000)).chunk ("MARK", m2).chunk ("INST", instrument (1, 1, 2, 1, 3, 4)).chunk ("SSND", ssnd (Bytes (50, 0))).done (), {10, 20}, false},
	};
	for (Case& c : cases)
	{
		audiotest::writeFile (pathOf (c.name), c.bytes);
		auto file = fileAt (pathOf (c.name), false);
		ASSERT_EQ (file->getUsability (), 0) << c.name;
		std::vector<int64> got;
		int64 s = 0, e = 0;
		// getLoop() returns false for the first index past the last loop, which ends the
		// iteration. A file without loops leaves the list empty.
		for (int32 i = 0; file->getLoop (i, s, e); i++)
			got.insert (got.end (), {s, e});
		EXPECT_EQ (got, c.loops) << c.name;
		EXPECT_EQ (file->hasStateFlag (AudioFile::kMirroredLoop), c.mirrored) << c.name;

		// Rewriting keeps the chunk's own marker count and names only
		// markers the file holds; the loops read back the same.
		Bytes before = audiotest::readFile (pathOf (c.name));
		ASSERT_TRUE (file->finishIfDirty (true)) << c.name;
		Bytes after = audiotest::readFile (pathOf (c.name));
		EXPECT_EQ (after.size (), before.size ()) << c.name;
		auto again = fileAt (pathOf (c.name), false);
		std::vector<int64> reread;
		for (int32 i = 0; again->getLoop (i, s, e); i++)
			reread.insert (reread.end (), {s, e});
		EXPECT_EQ (reread, c.loops) << c.name;
	}

	// A file with two loops and one marker pair: the second pair of markers
	// is never written past the chunk, and the release loop stays off.
	std::string path = pathOf ("lacking.aif");
	{
		auto file = fileAt (path, false);
		ASSERT_EQ (file->getUsability (), 0);
		// The file now has two loops to store, but its MARK chunk has room for just two markers,
		// and the chunks behind it must not move.
		file->setLoopCapacity (2);
		file->addLoop (30, 40);
		ASSERT_TRUE (file->finishIfDirty (true));
	}
	Bytes b = audiotest::readFile (path);
	size_t inst = 0;
	// Walks the chunks from behind the FORM header, stepping over 8 header bytes, the body and a
	// pad byte if the size is odd. In this file COMM is at 12, MARK at 38, INST at 68 and SSND at
	// 96. The loop condition keeps the reads of ID and size within the file.
	for (size_t p = 12; p + 8 <= b.size (); p += 8 + be32 (b, p + 4) + (be32 (b, p + 4) & 1))
		if (tag (b, p) == "INST")
			inst = p;
	// Chunks start at 12, so 0 can only mean that no INST was found.
	ASSERT_NE (inst, 0u);
	EXPECT_EQ (be16 (b, inst + 8 + 14), 0); // release play mode
	EXPECT_EQ (be16 (b, inst + 8 + 16), 0);
	EXPECT_EQ (tag (b, inst + 28), "SSND"); // the marker chunk did not grow into it
}

// Records files with slices, broadcast data or both, whose chunks in front of the samples vary in
// size. For three slices the sum is 48 bytes up to APPL, 8 + 1056 for it and 16 for the SSND
// header, together 1128. An offset of -1 in the table means that only the alignment is checked.
TEST_F (AiffTest, SliceListsAndBroadcastDataKeepTheSamplesAtTheRecordedOffset)
{
	struct Case
	{
		const char* name;
		int32 slices;
		bool broadcast;
		int64 offset;
	} cases[] = {{"slices.aif", 3, false, 1128}, {"bext.aif", 0, true, -1}, {"both.aif", 2, true, -1}};
	for (const Case& c : cases)
	{
		std::string path = pathOf (c.name);
		auto file = create (path, 1, 16, 44100.f);
		auto& set = file->getAttributes ();
		if (c.slices)
		{
			auto* list = new UHostList;
			for (int32 i = 0; i < c.slices; i++)
			{
				auto* slice = new Dovrel::PAttributes;
				attrs::setFloat (slice, "AudioMarkerStart", 100.0 * i, 0);
				attrs::setFloat (slice, "AudioMarkerEnd", 100.0 * i + 99.7, 0);
				attrs::setFloat (slice, "AudioMarkerRefTime", 7.0 * i, 0);
				list->add (static_cast<Dovrel::IAttributes*> (slice));
				// Drops the reference from new once the slice is in the list; from here on the
				// list has to keep it alive.
				slice->release ();
			}
			attrs::setObject (&set, "AudioREXSliceList", static_cast<IList*> (list), 0);
			attrs::setFloat (&set, "MusicalTempo", 120.5, 0);
			attrs::setInt (&set, "MusicalPPQBase", 15360, 0);
		}
		if (c.broadcast)
		{
			file->setChunkEnabled ("BWF", true);
			attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Abend"), 0);
			// A text of 203 characters has an odd length, so the samples reach a multiple of 4
			// only if the header evens it out.
			attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign (std::string (203, 'h').c_str ()), 2);
		}
		Bytes samples (20);
		for (size_t i = 0; i < samples.size (); i++)
			samples[i] = uint8 (i + 1);
		ASSERT_TRUE (record (*file, samples, 10)) << c.name;
		int64 offset = file->getHandler ()->getDataOffset ();
		EXPECT_EQ (offset % 4, 0) << c.name;
		if (c.offset >= 0)
		{
			EXPECT_EQ (offset, c.offset);
		}
		Bytes b = audiotest::readFile (path);
		// Must be an assertion that stops the test, because the iterators below would otherwise
		// run past the end of a short file.
		ASSERT_GE (b.size (), size_t (offset + 20));
		// The SSND ID stands 16 bytes before the samples: 8 bytes of chunk header, then the offset
		// and block size fields.
		EXPECT_EQ (tag (b, size_t (offset - 16)), "SSND") << c.name;
		EXPECT_EQ (Bytes (b.begin () + offset, b.begin () + offset + 20), samples) << c.name;
		if (c.slices == 3)
		{
			EXPECT_EQ (tag (b, 38), "ANNO");
			EXPECT_EQ (tag (b, 48), "APPL");
			EXPECT_EQ (be32 (b, 52), 1056u);
		}

		auto back = fileAt (path, false);
		ASSERT_EQ (back->getUsability (), 0) << c.name;
		EXPECT_EQ (frames (*back, 10), samples) << c.name;
		String text;
		// Works in both directions: files with broadcast data must return the text, and the file
		// without it must not.
		EXPECT_EQ (back->getStringAttribute ("AudioBWFDescription", text) && text == ConstString (u"Abend"), c.broadcast);
		if (c.slices)
		{
			double tempo = 0;
			EXPECT_TRUE (attrs::getFloat (&back->getAttributes (), "MusicalTempo", tempo));
			EXPECT_DOUBLE_EQ (tempo, 120.5);
			EXPECT_TRUE (back->isReadOnly ()) << c.name; // slice files stay read-only
			// A rate change scales starts and ends, not reference times.
			back->setSampleRate (48000.f);
			FUnknown* object = attrs::getObject (&back->getAttributes (), "AudioREXSliceList");
			IPtr<IList> list;
			ASSERT_TRUE (object && object->queryInterface (IList::iid, (void**)&list) == kResultOk);
			ASSERT_EQ (list->getCount (), c.slices);
			// A plain pointer, so the reference that queryInterface() adds is released by hand
			// below. Only non-fatal checks may stand in between, as a failed assertion would
			// return without releasing it.
			Dovrel::IAttributes* last = nullptr;
			ASSERT_EQ (list->getAt (c.slices - 1)->queryInterface (Dovrel::IAttributes::iid, (void**)&last), kResultOk);
			double start = 0, end = 0, ref = 0;
			attrs::getFloat (last, "AudioMarkerStart", start);
			attrs::getFloat (last, "AudioMarkerEnd", end);
			attrs::getFloat (last, "AudioMarkerRefTime", ref);
			// For three slices the last one starts at 200 and ends at 299.7, stored as 299. Times
			// 48000 / 44100 that becomes about 217.69 and 325.44, while its reference time stays
			// 14.
			float factor = 48000.f / 44100.f;
			EXPECT_FLOAT_EQ (float (start), 100.f * (c.slices - 1) * factor);
			EXPECT_FLOAT_EQ (float (end), float (100 * (c.slices - 1) + 99) * factor); // truncated when written
			EXPECT_EQ (ref, 7.0 * (c.slices - 1));
			last->release ();
		}
	}
}

TEST_F (AiffTest, LargestDataSizeIsWholeFramesBelowTwoGigabytes)
{
	auto file = adoptPtr (new AudioFile (nullptr, true));
	AIFFFileHandler handler (file.get ());
	// Removes the attribute to show that a missing frame size gives 0 instead of a division by
	// zero.
	file->getAttributes ().remove ("AudioFrameSize");
	EXPECT_EQ (handler.getMaxDataSize (), 0);
	file->getAttributes ().set ("AudioFrameSize", FVariant (int64 (4)), 1);
	// 2147483647 / 4 is rounded down, so the result counts frames: 536870911 of them take
	// 2147483644 bytes.
	EXPECT_EQ (handler.getMaxDataSize (), 536870911);
	EXPECT_EQ (getAiffFileType (2), nullptr);
	const uint8 aifc[12] = {'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'C'};
	// The detector needs all 12 bytes, since the form type occupies the last four; 11 are too few.
	// The size field holds arbitrary values here and plays no part.
	EXPECT_EQ (isAifcContent (aifc, 12), getAiffFileType (1));
	EXPECT_EQ (isAiffContent (aifc, 12), nullptr);
	EXPECT_EQ (isAifcContent (aifc, 11), nullptr);
}

TEST_F (AiffTest, IndependentReadersAgreeWithWhatWeWriteAndWeReadTheirs)
{
	// 24-bit stereo AIFF and 32-bit float AIFC with a slice-free broadcast
	// chunk: libsndfile and sox read the same frames and fields.
	std::string ints = pathOf ("ints.aif"), floats = pathOf ("floats.aifc");
	{
		// The enclosing block releases both files before the outside programs open them.
		auto file = create (ints, 2, 24, 48000.f);
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
		Bytes frames;
		for (int32 i = 0; i < 1000; i++)
			for (int32 v : {i * 256, -i * 256})
				frames.insert (frames.end (), {uint8 (v >> 16), uint8 (v >> 8), uint8 (v)});
		ASSERT_TRUE (record (*file, frames, 1000));
		auto fl = create (floats, 1, 32, 44100.f, true);
		Bytes samples;
		for (float v : {0.5f, -0.25f, 0.125f})
		{
			uint32 bits = 0;
			// Copies the bit pattern instead of converting the number: 0.5 becomes 0x3F000000.
			// Recording does not swap bytes, so put32() has to supply them in file order for other
			// programs to read the right values.
			std::memcpy (&bits, &v, 4);
			put32 (samples, bits); // the file's byte order: big-endian
		}
		ASSERT_TRUE (record (*fl, samples, 3));
	}
	auto values = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                   "import sys, soundfile\n"
	                                   "d, r = soundfile.read (sys.argv[1], dtype='int32')\n"
	                                   "print (len (d), r, d[999][0] >> 8, d[999][1] >> 8, soundfile.info (sys.argv[1]).subtype)\n"
	                                   "d, r = soundfile.read (sys.argv[2], dtype='float32')\n"
	                                   "print (len (d), r, list (d), soundfile.info (sys.argv[2]).subtype)\n",
	                                   ints, floats});
	// Unlike the chunk listing above, a missing module here counts as a failure and not as a skip.
	// The script shifts the 32-bit values right by 8 because soundfile scales 24-bit samples up to
	// the full 32 bits.
	EXPECT_EQ (values.first, 0) << "python3-soundfile (scripts/setup installs it)";
	EXPECT_EQ (values.second, "1000 48000 255744 -255744 PCM_24\n3 44100 [0.5, -0.25, 0.125] FLOAT\n");
	for (const std::string& path : {ints, floats})
	{
		auto sox = vdtest::runProgram ({"sox", "--i", path});
		EXPECT_EQ (sox.first, 0) << sox.second;
		EXPECT_NE (sox.second.find (path == ints ? "Precision      : 24-bit" : "Sample Encoding: 32-bit Floating Point PCM"),
		           std::string::npos)
		    << sox.second;
	}

	// Files libsndfile writes come back with their frames.
	std::string theirs = pathOf ("theirs.aiff"), theirsFloat = pathOf ("theirs-float.aifc");
	auto wrote = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, numpy, soundfile\n"
	                                  "d = numpy.array ([[i * 7, -i * 7] for i in range (777)], dtype='int16')\n"
	                                  "soundfile.write (sys.argv[1], d, 22050, subtype='PCM_16', format='AIFF')\n"
	                                  "f = numpy.array ([0.5, -0.5, 0.25], dtype='float32')\n"
	                                  "soundfile.write (sys.argv[2], f, 96000, subtype='FLOAT', format='AIFF')\n",
	                                  theirs, theirsFloat});
	ASSERT_EQ (wrote.first, 0);
	auto file = fileAt (theirs, false);
	ASSERT_EQ (file->getUsability (), 0);
	EXPECT_EQ (file->getFrameCount (), 777);
	EXPECT_FLOAT_EQ (file->getSampleRate (), 22050.f);
	Bytes got = frames (*file, 777);
	ASSERT_EQ (got.size (), 777u * 4);
	// Frame 776 starts at byte 3104, as a stereo frame takes 4 bytes. Its left sample is 5432, or
	// 0x1538; the cast to int16 is what turns the right one, 0xEAC8, back into -5432.
	EXPECT_EQ (int16 (got[776 * 4] << 8 | got[776 * 4 + 1]), 776 * 7);
	EXPECT_EQ (int16 (got[776 * 4 + 2] << 8 | got[776 * 4 + 3]), -776 * 7);
	auto fl = fileAt (theirsFloat, false);
	ASSERT_EQ (fl->getUsability (), 0);
	EXPECT_EQ (fl->getSampleFormat (), 2);
	EXPECT_EQ (fl->getSampleSize (), 32);
	Bytes f = frames (*fl, 3);
	ASSERT_EQ (f.size (), 12u);
	// The third float starts at byte 8. It is put together from big-endian bytes first, so the
	// comparison does not depend on the machine's byte order.
	uint32 bits = be32 (f, 8);
	float last = 0;
	std::memcpy (&last, &bits, 4);
	EXPECT_EQ (last, 0.25f);
}
