/*
 * Tests audio files end to end with a small test format: files are written into a temporary
 * folder, reopened through fresh AudioFile objects and checked for frames, metadata and errors. A
 * fresh object matters because the header is read lazily and then kept, so the object that wrote a
 * file would not show what is on disk. Other tests pin the archive and attribute forms, the
 * defaults and setters, and the order of the type registry. The registry, the header read counter
 * and the read-on-load switch are shared by the whole process, so tests compare differences or
 * restore what they change.
 */
#include "audio/files/audiofile.h"

#include "audio/files/audiofilehandler.h"
#include "audio/files/testformat.h"
#include "audio/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

// Copies char by char without decoding, so the text has to be plain ASCII.
std::u16string widen (const std::string& s)
{
	return std::u16string (s.begin (), s.end ());
}

// Makes the path object only; the file itself need not exist yet.
IPtr<FNPath> pathIn (vdtest::TempFolder& folder, const char* name)
{
	std::string full = folder.path ().string () + "/" + name;
	return adoptPtr (new FNPath (widen (full).c_str (), FPath::kFile));
}

// Writes a stereo 16-bit test file of frames 0..count-1 (each sample the
// frame number) with a note.
void writeFile (FNPath* path, int32 count, const char8* note = "take 7")
{
	// formatKnown is true because the file does not exist yet: the attributes set below define its
	// format, so they must be set before the stream is created.
	auto file = adoptPtr (new AudioFile (path, true));
	file->setChannelCount (2);
	file->setSampleSize (16);
	file->setSampleRate (48000.f);
	if (note)
		file->getAttributes ().set ("AudioNotes", FVariant (note), 0);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	// A failed ASSERT leaves only this helper, not the test that called it.
	ASSERT_NE (stream, nullptr);
	std::vector<int16> frames;
	for (int32 i = 0; i < count; i++)
		frames.insert (frames.end (), {int16 (i), int16 (-i)});
	// The stream counts in frames, not samples: 1000 frames here are 2000 int16 values.
	EXPECT_EQ (stream->write (count, frames.data ()), count);
	EXPECT_TRUE (stream->close ());
	stream->release ();
}

// Narrows each 16-bit character to a char, which suits the ASCII notes used here.
std::string noteOf (AudioFile& file)
{
	String note;
	file.getStringAttribute ("AudioNotes", note);
	std::string out;
	for (int32 i = 0; i < note.length (); i++)
		out += char (note.text16 ()[i]);
	return out;
}

// Switches header reading on load for one scope. The member initializer saves the old state before
// the constructor body changes it, and the destructor puts it back even when an ASSERT ends the
// test early.
struct ReadOnLoadScope
{
	bool saved = getReadHeaderOnLoad ();
	explicit ReadOnLoadScope (bool state) { setReadHeaderOnLoad (state); }
	~ReadOnLoadScope () { setReadHeaderOnLoad (saved); }
};

struct AudioFileTest : ::testing::Test
{
	// Declared before the folder and so destroyed after it: the format outlasts the files made
	// with it.
	TestFormatScope format;
	vdtest::TempFolder folder;
};

} // namespace

TEST_F (AudioFileTest, CreatedFileIsReadBackLazilyFrameByFrame)
{
	auto path = pathIn (folder, "one.tsta");
	writeFile (path.get (), 1000);

	auto file = adoptPtr (new AudioFile (path.get ()));
	// The counter runs on across tests, so only the difference counts.
	int before = headerReads;
	EXPECT_FALSE (file->hasStateFlag (AudioFile::kFormatKnown));
	EXPECT_EQ (file->getChannelCount (), 2);
	// Two channels of 16 bits make 4 bytes a frame.
	EXPECT_EQ (file->getFrameSize (), 4);
	EXPECT_EQ (file->getSampleRate (), 48000.f);
	EXPECT_EQ (file->getFrameCount (), 1000);
	EXPECT_EQ (file->getSampleRate (), 48000.f);
	EXPECT_EQ (headerReads - before, 1); // read once, on first use
	EXPECT_EQ (noteOf (*file), "take 7");
	EXPECT_EQ (file->getUsability (), 0);
	EXPECT_TRUE (file->open ());

	AudioAccessStream* stream = file->beginSampleStream (kAudioOpenRead);
	ASSERT_NE (stream, nullptr);
	// From frame 998 of 1000 only two frames are left. frames[0] is the left sample of frame 998
	// and frames[3] the right sample of frame 999, hence -999.
	EXPECT_EQ (stream->seek (998), 998);
	int16 frames[8] = {};
	EXPECT_EQ (stream->read (4, frames), 2); // stops at the frame count
	EXPECT_EQ (frames[0], 998);
	EXPECT_EQ (frames[3], -999);
	EXPECT_EQ (stream->read (4, frames), 0);
	EXPECT_EQ (stream->tell (), 1000);
	EXPECT_TRUE (AudioStream::endSampleStream (stream));

	ASpeakerArrangement arrangement;
	file->getSpeakerArrangement (arrangement);
	EXPECT_EQ (arrangement.getType (), 1);
}

TEST_F (AudioFileTest, LyingOrTruncatedHeadersOpenAsErrors)
{
	auto path = pathIn (folder, "bad.tsta");
	writeFile (path.get (), 100);
	std::string name = folder.path ().string () + "/bad.tsta";
	std::string bytes;
	{
		std::ifstream in (name, std::ios::binary);
		bytes.assign (std::istreambuf_iterator<char> (in), {});
	}
	struct Case
	{
		const char* what;
		std::string bytes;
	};
	std::string hugeFrames = bytes, hugeNote = bytes, hugeOffset = bytes;
	int64 frames = int64 (1) << 40;
	// The replaced fields are the data offset at byte 16, the frame count at 24 and the note
	// length at 32. Each replacement has the field's own size, so the file keeps its length and
	// only the claim is wrong.
	hugeFrames.replace (24, 8, reinterpret_cast<const char*> (&frames), 8);
	// Just below the int32 maximum: adding the 36 header bytes in 32 bits would overflow.
	int32 note = 0x7ffffff0;
	hugeNote.replace (32, 4, reinterpret_cast<const char*> (&note), 4);
	// Still a positive int64, so a test of the sign alone would let it through; it has to be
	// compared with the file's size.
	int64 offset = int64 (1) << 62;
	hugeOffset.replace (16, 8, reinterpret_cast<const char*> (&offset), 8);
	// Losing 10 bytes leaves 390 of the 400 data bytes, 97 whole frames where the header claims
	// 100. The 20-byte file ends inside the data offset field.
	const Case cases[] = {
	    {"truncated data", bytes.substr (0, bytes.size () - 10)},
	    {"truncated header", bytes.substr (0, 20)},
	    {"frame count", hugeFrames},
	    {"note length", hugeNote},
	    {"data offset", hugeOffset},
	};
	for (const Case& c : cases)
	{
		{
			// The inner scope closes the file, so the bytes are on disk before the header is read.
			std::ofstream out (name, std::ios::binary | std::ios::trunc);
			out << c.bytes;
		}
		auto file = adoptPtr (new AudioFile (path.get ()));
		EXPECT_FALSE (file->open ()) << c.what;
		EXPECT_EQ (file->getUsability (), 2) << c.what;
		EXPECT_FALSE (file->getHandler ()->getHeaderError ().isEmpty ()) << c.what;
		EXPECT_EQ (file->beginSampleStream (kAudioOpenRead), nullptr) << c.what;
	}
}

TEST_F (AudioFileTest, FailedWriteIsReportedAndEarlierFramesStayReadable)
{
	auto path = pathIn (folder, "full.tsta");
	auto file = adoptPtr (new AudioFile (path.get (), true));
	file->setChannelCount (2);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	ASSERT_NE (stream, nullptr);
	std::vector<int16> block (2 * 1024, 7);
	int32 result = 0, blocks = 0;
	{
		vdtest::FileSizeLimit limit (64 * 1024);
		ASSERT_TRUE (limit.isActive ());
		// Each block is 1024 frames of 4 bytes, 4096 bytes, so the 64 KB limit stops the loop
		// early. The bound of 1000 blocks ends it should the limit not take effect.
		while ((result = stream->write (1024, block.data ())) == 1024 && blocks < 1000)
			blocks++;
	}
	EXPECT_EQ (result, kAudioResultFailed);
	stream->close (); // may report the data lost past the limit
	stream->release ();

	auto again = adoptPtr (new AudioFile (path.get ()));
	EXPECT_TRUE (again->open ());
	EXPECT_GT (blocks, 0);
	// 65536 bytes less the 36 of the header leave 65500, or 16375 frames. That is no multiple of
	// 1024, so frames from the write that failed count too.
	EXPECT_EQ (again->getFrameCount (), (64 * 1024 - 36) / 4); // the whole frames on disk
	AudioAccessStream* reader = again->beginSampleStream (kAudioOpenRead);
	ASSERT_NE (reader, nullptr);
	std::vector<int16> back (2 * 1024);
	EXPECT_EQ (reader->read (1024, back.data ()), 1024);
	EXPECT_EQ (back[2047], 7);
	AudioStream::endSampleStream (reader);
}

TEST_F (AudioFileTest, RewritingAFileLoadedWithoutItsHeaderKeepsItsMetadata)
{
	auto path = pathIn (folder, "kept.tsta");
	writeFile (path.get (), 10, "scene 4 take 2");
	std::vector<uint8> stored;
	{
		auto file = adoptPtr (new AudioFile (path.get ()));
		// Runs the lazy header read, so that the real frame count of 10 goes into the archive.
		file->getFrameCount ();
		FMemoryStream stream;
		FSimpleArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (file.get ()));
		stored = vdtest::bytesOf (stream);
	}
	// From here on, loading must leave the header unread; the bytes were stored beforehand.
	ReadOnLoadScope off (false);
	FMemoryStream stream;
	vdtest::fill (stream, stored);
	FSimpleArchive archive (&stream, false);
	IPtr<AudioFile> loaded = adoptPtr (FCast<AudioFile> (archive.readObject ("AudioFile")));
	ASSERT_TRUE (loaded);
	EXPECT_FALSE (loaded->hasStateFlag (AudioFile::kFormatKnown));
	int64 storedFrames = 0;
	EXPECT_TRUE (loaded->getIntAttribute ("MediaFrameCount", storedFrames)); // the stored value, no read
	EXPECT_EQ (storedFrames, 10);
	// The archived form holds sizes, rate and path but not the note. A forced rewrite therefore
	// has to read the old header first, or the note would be lost.
	EXPECT_TRUE (loaded->finishIfDirty (true));

	// The scope above still restores the saved state at the end of the test.
	setReadHeaderOnLoad (true);
	auto reread = adoptPtr (new AudioFile (path.get ()));
	EXPECT_EQ (reread->getFrameCount (), 10);
	EXPECT_EQ (noteOf (*reread), "scene 4 take 2");
}

TEST_F (AudioFileTest, PersistentFormsArePinned)
{
	auto file = adoptPtr (new AudioFile);
	file->setChannelCount (2);
	file->setSampleSize (24);
	// Needs more than 32 bits, so a frame count cut to an int32 anywhere would show.
	file->setFrameCount (0x0102030405);
	file->setSampleRate (48000.f);
	EXPECT_EQ (file->getFrameSize (), 6);
	std::vector<uint8> body = vdtest::storeBody (*file, kLittleEndian);
	const std::vector<uint8> expected = {0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, // frames
	                                     24,   0,    6,    0,    2,    0,        // sizes, channels
	                                     0x00, 0x80, 0x3B, 0x47};                // 48000.0f
	ASSERT_GE (body.size (), expected.size ());
	// Only the first 18 bytes are compared (8 + 3 * 2 + 4), since the path object follows them.
	EXPECT_EQ (std::vector<uint8> (body.begin (), body.begin () + 18), expected);

	auto record = adoptPtr (new FAttributes);
	ASpeakerArrangement five (15);
	file->setSpeakerArrangement (five);
	EXPECT_TRUE (file->storeAttributes (*record));
	int64 value = 0;
	EXPECT_TRUE (record->getInt64 ("FrameCount", value));
	EXPECT_EQ (value, 0x0102030405);
	EXPECT_TRUE (record->getInt64 ("Format", value));
	EXPECT_EQ (value, 65536); // integer samples, interleaved
	EXPECT_NE (record->getSubAttributes ("SpeakerArr"), nullptr);
	// With a speaker arrangement in the record, no separate channel count is written.
	EXPECT_FALSE (record->getInt64 ("Channels", value));

	ReadOnLoadScope off (false);
	// This object has no path and so no header to read: the values checked below can only come
	// from the record.
	auto loaded = adoptPtr (new AudioFile);
	EXPECT_TRUE (loaded->loadAttributes (*record));
	EXPECT_EQ (loaded->getFrameCount (), 0x0102030405);
	EXPECT_EQ (loaded->getSampleSize (), 24);
	EXPECT_EQ (loaded->getSampleRate (), 48000.f);
	ASpeakerArrangement back;
	loaded->getSpeakerArrangement (back);
	EXPECT_EQ (back.getType (), 15);
	EXPECT_TRUE (loaded->hasStateFlag (AudioFile::kArchived));
}

TEST_F (AudioFileTest, DefaultsLoopsAndSetters)
{
	auto file = adoptPtr (new AudioFile);
	EXPECT_EQ (file->getHandler (), nullptr);
	EXPECT_EQ (file->getUsability (), 1);
	EXPECT_EQ (file->getSampleRate (), 44100.f);
	EXPECT_EQ (file->getSampleSize (), 16);
	EXPECT_EQ (file->getChannelCount (), 1);
	EXPECT_EQ (file->getFrameSize (), 2);
	EXPECT_EQ (file->getSampleFormat (), 1);
	EXPECT_FALSE (file->open ());

	// Clears the bit first, so the next check sees only the effect of setting the rate to the
	// value it already has.
	file->setStateFlag (AudioFile::kHeaderDirty, false);
	file->setSampleRate (44100.f);
	EXPECT_FALSE (file->hasStateFlag (AudioFile::kHeaderDirty));
	file->setChannelCount (0); // present: nothing stored, frame size recomputed
	EXPECT_EQ (file->getChannelCount (), 1);
	// 12 bits take up two whole bytes, so three channels make 6 bytes a frame, not 4.5.
	file->setSampleSize (12);
	file->setChannelCount (3);
	EXPECT_EQ (file->getFrameSize (), 6);
	// The switch goes by names such as BWF; the chunk ID bext is refused.
	EXPECT_FALSE (file->setChunkEnabled ("bext", true));
	EXPECT_TRUE (file->setChunkEnabled ("BWF", true));

	file->setLoopCapacity (2);
	// With this flag one added loop counts as two and fills the capacity of 2. Only index 0 can be
	// read back, and a second loop finds no room.
	file->setStateFlag (AudioFile::kMirroredLoop, true);
	EXPECT_TRUE (file->addLoop (10, 20));
	EXPECT_EQ (file->getLoopCount (), 2);
	int64 start = 0, end = 0;
	EXPECT_TRUE (file->getLoop (0, start, end));
	EXPECT_EQ (start, 10);
	EXPECT_EQ (end, 20);
	EXPECT_FALSE (file->getLoop (1, start, end));
	EXPECT_FALSE (file->addLoop (30, 40)); // full
}

TEST (AudioFileTypes, PreferredTypesGoFirst)
{
	// Static, because the registry keeps the bare pointers it is given.
	static FFileType plain (u"Plain", u"PLN ", u"pln", u"pln"), first (u"First", u"FST ", u"fst", u"fst");
	int32 before = countAudioFileTypes ();
	registerAudioFileType (&plain, AMetaHandler::kCanRead, nullptr);
	registerAudioFileType (&first, AMetaHandler::kPreferred | AMetaHandler::kCanRead | AMetaHandler::kCanWrite,
	                       nullptr);
	EXPECT_EQ (getAudioFileType (0), &first);
	// The plain type went to the end, at index before; the preferred one, put in front, then moved
	// it up by one.
	EXPECT_EQ (getAudioFileType (before + 1), &plain);
	TArray<FFileType*> writable;
	collectAudioFileTypes (writable, AMetaHandler::kCanWrite, AMetaHandler::kEncoded);
	// Holds only while no other writable, unencoded type is registered, which is why this test
	// does without the fixture and its test format.
	EXPECT_EQ (writable.count (), 1);
	// Both types must go again, since later tests in the process share the registry.
	unregisterAudioFileType (&plain);
	unregisterAudioFileType (&first);
	EXPECT_EQ (countAudioFileTypes (), before);
}
