/*
 * Checks AudioFile against real files in a temporary folder and against bare objects without a
 * path. A typical test writes a file through one object, closes and releases its stream, then
 * opens the path with a new object, so that results come from disk and not from attributes still
 * in memory. Process-wide settings such as the type registry, the load hook, the header read
 * switch and the write accessor factory are put back at the end of each test that changes them,
 * since later tests share the process.
 */
#include "audioformats/files/audiofile.h"

#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/testformat.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"
#include "storage/fxmlarchive.h"
#include "storage/sysfolders.h"
#include "storage/uprogresshook.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

// The path need not exist yet: tests use this both for files they are about to create and for ones
// that must be missing.
IPtr<FNPath> pathIn (vdtest::TempFolder& folder, const char* name)
{
	std::string full = folder.path ().string () + "/" + name;
	return adoptPtr (new FNPath (vdtest::utf16 (full).c_str (), FPath::kFile));
}

// Writes a stereo 16-bit test file of frames 0..count-1 (each sample the
// frame number) with a note.
void writeFile (FNPath* path, int32 count, const char8* note = "take 7")
{
	// formatKnown is true because there is no header to read yet; the setters below define the
	// format.
	auto file = adoptPtr (new AudioFile (path, true));
	file->setChannelCount (2);
	file->setSampleSize (16);
	file->setSampleRate (48000.f);
	// The note has to be in place before createSampleStream, which writes the header. A null note
	// leaves the attribute out.
	if (note)
		file->getAttributes ().set ("AudioNotes", FVariant (note), 0);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	// A failed ASSERT leaves only this helper, not the calling test, which then carries on without
	// the file.
	ASSERT_NE (stream, nullptr);
	std::vector<int16> frames;
	// The second channel is the negated frame number, so swapped channels or a shifted position
	// show up: frame 999 is 999 and -999.
	for (int32 i = 0; i < count; i++)
		frames.insert (frames.end (), {int16 (i), int16 (-i)});
	EXPECT_EQ (stream->write (count, frames.data ()), count);
	// Closed explicitly before the release so that the result of the close can be checked.
	EXPECT_TRUE (stream->close ());
	stream->release ();
}

// Narrows each 16-bit unit to a char, so it suits plain ASCII notes only.
std::string noteOf (AudioFile& file)
{
	String note;
	file.getStringAttribute ("AudioNotes", note);
	std::string out;
	for (int32 i = 0; i < note.length (); i++)
		out += char (note.text16 ()[i]);
	return out;
}

// Switches header reading on load for one scope and restores the earlier state, also when an
// ASSERT leaves the test early.
struct ReadOnLoadScope
{
	// Member initialisers run before the constructor body, so this holds the state from before the
	// switch.
	bool saved = getReadHeaderOnLoad ();
	explicit ReadOnLoadScope (bool state) { setReadHeaderOnLoad (state); }
	~ReadOnLoadScope () { setReadHeaderOnLoad (saved); }
};

// Built anew for each test. Members go in reverse order and after the test's own locals, so files
// are released first, then the folder, then the format.
struct AudioFileTest : ::testing::Test
{
	TestFormatScope format;
	vdtest::TempFolder folder;
};

} // namespace

TEST_F (AudioFileTest, CreatedFileIsReadBackLazilyFrameByFrame)
{
	auto path = pathIn (folder, "one.tsta");
	writeFile (path.get (), 1000);

	auto file = adoptPtr (new AudioFile (path.get ()));
	// Taken before the first getter; the constructor alone must not have set the format flag
	// either.
	int before = headerReads;
	EXPECT_FALSE (file->hasStateFlag (AudioFile::kFormatKnown));
	EXPECT_EQ (file->getChannelCount (), 2);
	// Two channels of 16 bits make 4 bytes. The first getter above triggered the header read, and
	// this one takes its answer from the attributes.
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
	// From frame 998 of 1000 a request for four frames yields two, 998 and 999. Samples are
	// interleaved, so index 3 is the second channel of frame 999.
	EXPECT_EQ (stream->seek (998), 998);
	int16 frames[8] = {};
	EXPECT_EQ (stream->read (4, frames), 2); // stops at the frame count
	EXPECT_EQ (frames[0], 998);
	EXPECT_EQ (frames[3], -999);
	// At the end a read answers 0, not an error, and the position stays at the frame count.
	EXPECT_EQ (stream->read (4, frames), 0);
	EXPECT_EQ (stream->tell (), 1000);
	// Streams from beginSampleStream are handed back here, whereas those from createSampleStream
	// are closed and released by the tests themselves.
	EXPECT_TRUE (AudioStream::endSampleStream (stream));

	ASpeakerArrangement arrangement;
	file->getSpeakerArrangement (arrangement);
	EXPECT_EQ (arrangement.getType (), 1);
}

// A new file whose header cannot be written: a file already at the path
// keeps every byte (nothing is made beside it either), a path that was free
// stays free, and the caller gets no stream to report. A header that is
// written replaces the old file.
TEST_F (AudioFileTest, AFailedHeaderWriteLeavesTheFileThatWasThere)
{
	// A file that cannot be opened gives an empty string, which is why the size is checked below
	// before any comparison.
	auto readBytes = [] (const std::string& file) {
		std::ifstream in (file, std::ios::binary);
		return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	};
	// Mono, unlike the stereo file written first, so a replaced file can be told from the old one
	// by its channel count.
	auto newFile = [] (FNPath* path) {
		auto file = adoptPtr (new AudioFile (path, true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (44100.f);
		return file;
	};
	const std::string taken = folder.path ().string () + "/take.tsta";
	auto path = pathIn (folder, "take.tsta");
	writeFile (path.get (), 500);
	const std::string before = readBytes (taken);
	// 500 frames of 4 bytes make 2000 bytes of samples. The check rules out comparing two empty
	// strings later.
	ASSERT_GT (before.size (), 1000u);
	struct FailScope
	{
		FailScope () { failHeaderWrites = true; }
		~FailScope () { failHeaderWrites = false; }
	};
	{
		// Declared before the files, so it is destroyed after them and header writes still fail
		// while they are released.
		FailScope failing;
		auto file = newFile (path.get ());
		EXPECT_EQ (file->createSampleStream (kAudioOpenReadWrite), nullptr);
		EXPECT_EQ (readBytes (taken), before) << "the take at the path was changed";
		auto fresh = pathIn (folder, "fresh.tsta");
		auto other = newFile (fresh.get ());
		EXPECT_EQ (other->createSampleStream (kAudioOpenReadWrite), nullptr);
		EXPECT_FALSE (std::filesystem::exists (folder.path () / "fresh.tsta")) << "a broken file was left";
	}
	// Listed after both failed objects are gone, so a temporary file that survived their
	// destruction would show here too.
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator (folder.path ()))
		names.push_back (entry.path ().filename ().string ());
	EXPECT_EQ (names, std::vector<std::string> {"take.tsta"}) << "nothing left beside the take";

	// Written: the new file takes the path.
	auto file = newFile (path.get ());
	// The flag is cleared again, so the same path now accepts the new file of 3 mono frames in
	// place of 500 stereo ones.
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	ASSERT_NE (stream, nullptr);
	int16 frames[3] = {1, 2, 3};
	EXPECT_EQ (stream->write (3, frames), 3);
	EXPECT_TRUE (stream->close ());
	stream->release ();
	auto reread = adoptPtr (new AudioFile (path.get ()));
	EXPECT_EQ (reread->getFrameCount (), 3);
	EXPECT_EQ (reread->getChannelCount (), 1);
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
	// Each copy gets one field patched in place by a value of the same width, so the total length
	// and the other fields stay as written.
	std::string hugeFrames = bytes, hugeNote = bytes, hugeOffset = bytes;
	// 2^40 frames of 4 bytes would need 2^42 bytes, while the file holds 400 bytes of samples.
	int64 frames = int64 (1) << 40;
	hugeFrames.replace (24, 8, reinterpret_cast<const char*> (&frames), 8);
	// Just under the 32-bit limit: adding the 36 bytes in front of the note passes 2147483647, so
	// a 32-bit sum would wrap.
	int32 note = 0x7ffffff0;
	hugeNote.replace (32, 4, reinterpret_cast<const char*> (&note), 4);
	// Still a positive 64-bit number, but far behind the end of the file.
	int64 offset = int64 (1) << 62;
	hugeOffset.replace (16, 8, reinterpret_cast<const char*> (&offset), 8);
	// Cutting 10 bytes removes two and a half frames, so 97 whole ones remain where the header
	// promises 100. Cutting to 20 bytes ends the file inside the data offset at bytes 16 to 23,
	// before the frame count.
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
			// The inner block closes the output before the file is opened for reading; otherwise
			// buffered bytes might not be on disk yet.
			std::ofstream out (name, std::ios::binary | std::ios::trunc);
			out << c.bytes;
		}
		// A new object per case, because a header result stays with the object that read it.
		auto file = adoptPtr (new AudioFile (path.get ()));
		EXPECT_FALSE (file->open ()) << c.what;
		// 2 says that the file is there but its header is invalid; a missing file would give 4.
		EXPECT_EQ (file->getUsability (), 2) << c.what;
		// The handler stays attached after a failed read and keeps the error text.
		EXPECT_FALSE (file->getHandler ()->getHeaderError ().isEmpty ()) << c.what;
		EXPECT_EQ (file->beginSampleStream (kAudioOpenRead), nullptr) << c.what;
	}
}

TEST_F (AudioFileTest, FailedWriteIsReportedAndEarlierFramesStayReadable)
{
	auto path = pathIn (folder, "full.tsta");
	auto file = adoptPtr (new AudioFile (path.get (), true));
	file->setChannelCount (2);
	// Only the channel count was set, so the default 16 bits give frames of 4 bytes and a block of
	// 1024 frames takes 4096 bytes.
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	ASSERT_NE (stream, nullptr);
	std::vector<int16> block (2 * 1024, 7);
	int32 result = 0, blocks = 0;
	{
		// With 36 bytes of header, fifteen blocks end at byte 61476 and a sixteenth would end at
		// 65572, beyond the limit of 65536.
		vdtest::FileSizeLimit limit (64 * 1024);
		ASSERT_TRUE (limit.isActive ());
		// The cap of 1000 blocks ends the loop even if the limit has no effect.
		while ((result = stream->write (1024, block.data ())) == 1024 && blocks < 1000)
			blocks++;
	}
	EXPECT_EQ (result, kAudioResultFailed);
	stream->close (); // may report the data lost past the limit
	stream->release ();

	auto again = adoptPtr (new AudioFile (path.get ()));
	EXPECT_TRUE (again->open ());
	EXPECT_GT (blocks, 0);
	// Comes to 16375 frames: the fifteen full blocks hold 15360, and the 1015 frames of the
	// refused block that reached the disk count as well.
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
		// Makes the lazy header read happen now, so the frame count that is archived below is the
		// real one.
		file->getFrameCount ();
		FMemoryStream stream;
		FSimpleArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (file.get ()));
		stored = vdtest::bytesOf (stream);
	}
	// Switched off before the object is read back, so loading takes its values from the archive
	// alone.
	ReadOnLoadScope off (false);
	FMemoryStream stream;
	vdtest::fill (stream, stored);
	FSimpleArchive archive (&stream, false);
	IPtr<AudioFile> loaded = adoptPtr (FCast<AudioFile> (archive.readObject ("AudioFile")));
	ASSERT_TRUE (loaded);
	// The format flag stays clear: the object has values, but none that came from the file itself.
	EXPECT_FALSE (loaded->hasStateFlag (AudioFile::kFormatKnown));
	int64 storedFrames = 0;
	EXPECT_TRUE (loaded->getIntAttribute ("MediaFrameCount", storedFrames)); // the stored value, no read
	EXPECT_EQ (storedFrames, 10);
	// Forced, since nothing was changed. The binary record holds sizes, rate and path but no note,
	// so the rewrite must read the old header first or the note would be lost.
	EXPECT_TRUE (loaded->finishIfDirty (true));

	// On again for the check; the scope object still restores the saved state at the end.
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
	// Five different bytes, more than 32 bits hold, so both a wrong byte order and a cut to 32
	// bits would show.
	file->setFrameCount (0x0102030405);
	file->setSampleRate (48000.f);
	EXPECT_EQ (file->getFrameSize (), 6);
	std::vector<uint8> body = vdtest::storeBody (*file, kLittleEndian);
	// Eight bytes of frame count, three 16-bit values and a 32-bit float make 18 bytes. Files
	// already stored depend on this order and these widths.
	const std::vector<uint8> expected = {0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, // frames
	                                     24,   0,    6,    0,    2,    0,        // sizes, channels
	                                     0x00, 0x80, 0x3B, 0x47};                // 48000.0f
	// The path part follows the 18 bytes, so the body may be longer; only its start is pinned.
	ASSERT_GE (body.size (), expected.size ());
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
	// With a speaker arrangement set, the record carries that instead of a plain channel count.
	EXPECT_FALSE (record->getInt64 ("Channels", value));

	ReadOnLoadScope off (false);
	// This object has no path, so the values checked below can only come from the record.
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
	// Without a path there is no handler, which is usability 1, yet the getters still answer with
	// defaults.
	EXPECT_EQ (file->getUsability (), 1);
	EXPECT_EQ (file->getSampleRate (), 44100.f);
	EXPECT_EQ (file->getSampleSize (), 16);
	EXPECT_EQ (file->getChannelCount (), 1);
	EXPECT_EQ (file->getFrameSize (), 2);
	EXPECT_EQ (file->getSampleFormat (), 1);
	EXPECT_FALSE (file->open ());

	// The flag is cleared first to show that storing an equal value does not mark the header dirty
	// again.
	file->setStateFlag (AudioFile::kHeaderDirty, false);
	file->setSampleRate (44100.f);
	EXPECT_FALSE (file->hasStateFlag (AudioFile::kHeaderDirty));
	file->setChannelCount (0); // present: nothing stored, frame size recomputed
	EXPECT_EQ (file->getChannelCount (), 1);
	// Odd sizes round up to whole bytes: 12 bits take 2 bytes, so three channels make 6 and not
	// 4.5.
	file->setSampleSize (12);
	file->setChannelCount (3);
	EXPECT_EQ (file->getFrameSize (), 6);
	// The caller's chunk names are translated to attribute keys, and a name outside that mapping
	// is refused.
	EXPECT_FALSE (file->setChunkEnabled ("bext", true));
	EXPECT_TRUE (file->setChunkEnabled ("BWF", true));
	EXPECT_TRUE (file->hasAttribute ("ChunkBroadast"));
	// Off takes the marker away: the handlers write a chunk whose marker is there.
	EXPECT_TRUE (file->setChunkEnabled ("IXML", false));
	EXPECT_FALSE (file->hasAttribute ("ChunkIXML"));

	file->setLoopCapacity (2);
	// With this bit set a single added loop is counted as two, although only index 0 can be
	// fetched. That uses up the capacity of 2, so the next addLoop fails.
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

TEST (AudioFileTypes, RegistryOrderMasksAndPathTest)
{
	// Registered as the format modules do at start-up: AIFF's three types,
	// then Wave 64, then Wave.
	static FFileType aiff (u"AIFF", u"AIFF", u"aif", u"aiff"), aifc (u"AIFC", u"AIFC", u"aif", u"aifc"),
	    rex (u"REX", u"REX ", u"rex", u"rex"), w64 (u"W64", nullptr, u"w64", u"w64"), wave (u"WAVE", u"WAVE", u"wav", u"wav");
	// The flags are bit sums: 7 is preferred, readable and writable, 15 adds encoded, 6 is
	// readable and writable, 2 readable only.
	struct
	{
		FFileType* type;
		int32 flags;
	} const kTypes[] = {{&aiff, 7}, {&aifc, 15}, {&rex, 2}, {&w64, 6}, {&wave, 7}};
	// Other types may be registered already, so the counts are compared relative to this one.
	int32 before = getAudioFileTypeCount ();
	for (auto& entry : kTypes)
		EXPECT_TRUE (registerAudioFileType (entry.type, nullptr, nullptr, entry.flags));
	EXPECT_EQ (getAudioFileTypeCount (), before + 5);
	// Each preferred type is put in front of the earlier ones, so the last one registered leads:
	// wave, aifc, aiff. The others follow in the order they came, rex and then w64.
	EXPECT_EQ (getAudioFileType (0), &wave);
	// An index equal to the count is one past the end and gives null.
	EXPECT_EQ (getAudioFileType (getAudioFileTypeCount ()), nullptr);

	// Keeps only the five types of this test, in registry order, so that other registered types do
	// not disturb the comparison.
	auto collect = [] (int32 include, int32 exclude) {
		TArray<FFileType*> types;
		collectAudioFileTypes (types, include, exclude);
		std::vector<FFileType*> ours;
		for (int32 i = 0; i < types.count (); i++)
			for (auto* mine : {&aiff, &aifc, &rex, &w64, &wave})
				if (types.at (i) == mine)
					ours.push_back (mine);
		return ours;
	};
	using List = std::vector<FFileType*>;
	// Writable but not encoded: aifc (15) is excluded by bit 8, and rex (2) lacks bit 4.
	EXPECT_EQ (collect (4, 8), (List{&wave, &aiff, &w64}));
	EXPECT_EQ (collect (2, 0), (List{&wave, &aifc, &aiff, &rex, &w64}));
	EXPECT_EQ (collect (0, 0), (List{&wave, &aifc, &aiff, &rex, &w64}));
	// 4 | 8 is 12. One shared bit is enough, so wave (7) passes through bit 4 alone, while rex (2)
	// shares none.
	EXPECT_EQ (collect (4 | 8, 0), (List{&wave, &aifc, &aiff, &w64})); // any common bit

	AudioFile creator;
	EXPECT_EQ (creator.getFileTypeCount (), getAudioFileTypeCount ());
	FFileType copy;
	EXPECT_TRUE (creator.getFileType (0, copy));
	EXPECT_TRUE (copy.matches (wave));
	EXPECT_FALSE (creator.getFileType (-1, copy));

	auto wavPath = adoptPtr (new FNPath (u"/tmp/take.wav", FPath::kFile));
	auto txtPath = adoptPtr (new FNPath (u"/tmp/notes.txt", FPath::kFile));
	EXPECT_TRUE (isAudioFilePath (wavPath.get (), false));
	EXPECT_FALSE (isAudioFilePath (txtPath.get (), true));
	EXPECT_FALSE (isAudioFilePath (nullptr, true));

	// The registry only borrows the type pointers, and entries left behind would change what later
	// tests see.
	for (auto& entry : kTypes)
		unregisterAudioFileType (entry.type);
	EXPECT_EQ (getAudioFileTypeCount (), before);
}

TEST_F (AudioFileTest, FacesAndClassIdsCreateAndCheckFiles)
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IAudioFileCreator::iid.toTUID ());
	ASSERT_NE (made, nullptr);
	// AudioFile has several FUnknown bases. This cast is valid only because the factory returns
	// the base belonging to the face that the ID names.
	auto* creator = static_cast<IAudioFileCreator*> (made);
	IAudioFileReader* reader = nullptr;
	Dovrel::IMedium* medium = nullptr;
	// Each successful queryInterface adds a reference, so with the one from creation three
	// releases are due below.
	ASSERT_EQ (creator->queryInterface (IAudioFileReader::iid.toTUID (), (void**)&reader), kResultOk);
	ASSERT_EQ (creator->queryInterface (Dovrel::IMedium::iid.toTUID (), (void**)&medium), kResultOk);
	EXPECT_FALSE (medium->writeMetadataChunks ()); // no path, no handler
	EXPECT_FALSE (medium->isWritable ());

	auto notAPath = adoptPtr (new FAttributes);
	// Any object can be passed, but only an FPath is accepted.
	EXPECT_FALSE (creator->setPathFromObject (static_cast<FObject*> (notAPath.get ())));
	auto path = pathIn (folder, "made.tsta");
	EXPECT_TRUE (creator->setPathFromObject (static_cast<FObject*> (path.get ())));
	EXPECT_TRUE (medium->isWritable ());
	creator->setChannelCount (2);
	creator->setSampleSize (24);
	creator->setSampleRate (96000.f);

	// Without the audio accessor nothing is created.
	EXPECT_EQ (creator->createWriteAccessor (), nullptr);
	// The factory is looked up before the file is made, so a refusal leaves nothing on disk.
	EXPECT_FALSE (FNFileSystem::instance ().fileExists (*path));

	// Static because the factory is a plain function pointer: a lambda converts to one only
	// without captures, and a static needs none.
	static AudioFile* calledWith = nullptr;
	setAudioWriteAccessorFactory ([] (AudioFile* file, AudioAccessStream* stream) -> IAudioStreamAccessor* {
		calledWith = file;
		// One frame of two 24-bit channels is 6 bytes.
		uint8 frame[6] = {1, 2, 3, 4, 5, 6};
		stream->write (1, frame);
		// The factory takes over the stream, so closing and releasing it is its own task even
		// though it returns null.
		stream->close ();
		stream->release ();
		return nullptr;
	});
	creator->createWriteAccessor ();
	setAudioWriteAccessorFactory (nullptr);
	// The faces of one object have different addresses, so the pointer is cast back to AudioFile
	// before comparing.
	EXPECT_EQ (calledWith, static_cast<AudioFile*> (reader));
	EXPECT_EQ (reader->getUsability (), 0);

	auto check = adoptPtr (new AudioFile (path.get ()));
	EXPECT_EQ (check->getFrameCount (), 1);
	EXPECT_EQ (check->getFrameSize (), 6);
	EXPECT_EQ (check->getSampleRate (), 96000.f);
	medium->release ();
	reader->release ();
	creator->release ();

	// The reader's ID gives a reader face on a file without a path.
	made = ClassFactory::instance ()->createInstance (IAudioFileReader::iid.toTUID ());
	ASSERT_NE (made, nullptr);
	reader = static_cast<IAudioFileReader*> (made);
	EXPECT_EQ (reader->getUsability (), 1);
	auto missing = pathIn (folder, "missing.tsta");
	EXPECT_TRUE (reader->setPathFromObject (static_cast<FObject*> (missing.get ())));
	// The path now has a handler but no file behind it, which changes the answer from 1 to 4.
	EXPECT_EQ (reader->getUsability (), 4);
	reader->release ();
}

TEST_F (AudioFileTest, MetadataIsWrittenAtTheStoredLocation)
{
	auto path = pathIn (folder, "first.tsta");
	writeFile (path.get (), 10, "take 7");
	auto moved = pathIn (folder, "moved.tsta");
	// Both files start out identical, so the notes read back later show which one was rewritten.
	std::filesystem::copy_file (folder.path () / "first.tsta", folder.path () / "moved.tsta");

	auto file = adoptPtr (new AudioFile (path.get ()));
	EXPECT_EQ (file->getFrameCount (), 10);
	// Only the attribute changes here. writeMetadataChunks takes its location from it and then
	// moves the stream path along.
	file->setObjectAttribute (AudioKeys::kFilePath, moved.get (), false);
	file->setString8Attribute ("AudioNotes", "take 8", false);
	EXPECT_TRUE (file->writeMetadataChunks ());
	EXPECT_TRUE (file->getStreamPath ()->isEqual (moved.get ()));
	EXPECT_NE (file->getText8Attribute (AudioKeys::kMUID), nullptr);
	int64 ixml = 0;
	EXPECT_TRUE (file->getIntAttribute (AudioKeys::kChunkIXML, ixml));
	EXPECT_EQ (ixml, 1);

	auto atNew = adoptPtr (new AudioFile (moved.get ()));
	EXPECT_EQ (atNew->getFrameCount (), 10);
	EXPECT_EQ (noteOf (*atNew), "take 8");
	auto atOld = adoptPtr (new AudioFile (path.get ()));
	EXPECT_EQ (atOld->getFrameCount (), 10);
	EXPECT_EQ (noteOf (*atOld), "take 7");

	// A failed rewrite takes back the material ID it generated.
	EXPECT_TRUE (FNFileSystem::instance ().deleteFile (*path));
	// The header was read before the file was deleted, so the object looks complete and only the
	// rewrite itself fails.
	EXPECT_FALSE (atOld->writeMetadataChunks ());
	EXPECT_EQ (atOld->getText8Attribute (AudioKeys::kMUID), nullptr);
	EXPECT_TRUE (atOld->setUMIDIfMissing ("00112233445566778899AABBCCDDEEFF"));
	// The ID stored one step earlier is kept, and false reports that nothing was written.
	EXPECT_FALSE (atOld->setUMIDIfMissing ("FFEEDDCCBBAA99887766554433221100"));
	EXPECT_STREQ (atOld->getUMID (), "00112233445566778899AABBCCDDEEFF");
}

TEST_F (AudioFileTest, AttributeAccessorsCompareByKindAndText)
{
	auto file = adoptPtr (new AudioFile);
	auto clean = [&] { file->setStateFlag (AudioFile::kHeaderDirty, false); };
	auto dirty = [&] { return file->hasStateFlag (AudioFile::kHeaderDirty); };

	// Stored as a number, to show that text is compared by how the value reads and not by its
	// kind.
	file->setIntAttribute ("Take", 5, false);
	clean ();
	EXPECT_FALSE (file->setTextAttribute ("Take", u"5", false)); // reads the same as text
	EXPECT_FALSE (dirty ());
	EXPECT_TRUE (file->setTextAttribute ("Take", u"6", true));
	EXPECT_TRUE (dirty ());
	EXPECT_EQ (ConstString (file->getText16Attribute ("Take")), ConstString (u"6"));
	EXPECT_EQ (file->getText8Attribute ("Take"), nullptr); // held as 16-bit text
	// The text was stored with its flag argument true, which shows up as attribute flags 1.
	int32 flags = 0;
	file->getAttributes ().getFlags ("Take", &flags);
	EXPECT_EQ (flags, 1);

	auto object = adoptPtr (new FAttributes);
	clean ();
	EXPECT_TRUE (file->setObjectAttribute ("Thing", nullptr, false)); // absent: nothing stored
	EXPECT_FALSE (file->hasAttribute ("Thing"));
	EXPECT_TRUE (file->setObjectAttribute ("Thing", object.get (), false));
	// The same object, held by reference; the list import and export make copies instead.
	EXPECT_EQ (file->getObjectAttribute ("Thing"), object.get ());
	clean ();
	EXPECT_TRUE (file->setObjectAttribute ("Thing", nullptr, false)); // present: unchanged
	EXPECT_FALSE (dirty ());
	EXPECT_EQ (file->getObjectAttribute ("Thing"), object.get ());
	EXPECT_EQ (file->getObjectAttribute ("Take"), nullptr);

	clean ();
	file->setBitRate (320000.f);
	EXPECT_TRUE (dirty ());
	EXPECT_EQ (file->getBitRate (), 320000.f);

	// Given another value first, so the reset to 1 is visible. Only the flags change: the size
	// still reads 16 afterwards.
	file->getAttributes ().setFlags (AudioKeys::kSampleSize, 2);
	file->resetFormatAttributeFlags ();
	for (const char8* key : {AudioKeys::kByteOrder, AudioKeys::kFrameFormat, AudioKeys::kFrameSize,
	                         AudioKeys::kSampleFormat, AudioKeys::kSampleSize})
	{
		file->getAttributes ().getFlags (key, &flags);
		EXPECT_EQ (flags, 1) << key;
	}
	EXPECT_EQ (file->getSampleSize (), 16);
	EXPECT_FALSE (file->testFlag0100 ());
	file->clearFormatAttributes ();
	for (const char8* key : {AudioKeys::kByteOrder, AudioKeys::kFrameFormat, AudioKeys::kFrameSize, AudioKeys::kSampleSize})
		EXPECT_FALSE (file->hasAttribute (key)) << key;
	EXPECT_TRUE (file->hasAttribute (AudioKeys::kChannels));

	// Of (1,2), (3,4), (1,2) the first goes, so (3,4) moves to index 0. Had the last one been
	// removed, index 0 would still be (1,2).
	file->setLoopCapacity (4);
	file->addLoop (1, 2);
	file->addLoop (3, 4);
	file->addLoop (1, 2);
	EXPECT_TRUE (file->removeLoopRange (1, 2)); // the first equal pair
	EXPECT_FALSE (file->removeLoopRange (5, 6));
	int64 start = 0, end = 0;
	EXPECT_TRUE (file->getLoop (0, start, end));
	EXPECT_EQ (start, 3);
	EXPECT_EQ (file->getLoopCount (), 2);
}

TEST_F (AudioFileTest, AttributeListsExportAndImportEveryKind)
{
	auto source = adoptPtr (new AudioFile);
	source->setString8Attribute ("MediaAuthor", "engineer", false);
	source->setString16Attribute ("AudioBWFDescription", u"scene 1", false);
	source->setFloatAttribute ("MusicalTempo", 123.5, false);
	auto marker = adoptPtr (new FAttributes);
	marker->setInt ("AudioMarkerStart", 42);
	source->setObjectAttribute ("AudioHitpointList", marker.get (), false);

	FStringIDAttributeList list;
	int32 n = source->exportAttributes (list);
	// The count includes the default format attributes, which is why the untouched sample rate of
	// 44100 can be looked up below.
	EXPECT_EQ (n, source->getAttributes ().count ());
	EXPECT_EQ (list.countAttributes (), n);
	ASSERT_NE (list.findAttribute ("MediaAuthor"), nullptr);
	EXPECT_STREQ (list.findAttribute ("MediaAuthor")->getText8 (), "engineer");
	EXPECT_EQ (list.findAttribute ("MusicalTempo")->getRawFloat (), 123.5);
	EXPECT_EQ (list.findAttribute (AudioKeys::kSampleRate)->getRawFloat (), 44100.0);
	CmObject* copied = list.getObject ("AudioHitpointList");
	ASSERT_NE (copied, nullptr);
	EXPECT_NE (copied, marker.get ()); // a copy the list owns

	// The records the media layer hands in: every kind, objects copied.
	CmArray records (0, 10);
	// The array deletes its records at the end of the test. The marker is shared with one of them
	// and was created earlier, so it outlives the array.
	records.ownership = CmContainer::kOwns;
	auto* text8 = new Dovrel::PStringIDMediaAttribute ("MediaAuthor", 0);
	text8->setText8 ("mixer");
	auto* text16 = new Dovrel::PStringIDMediaAttribute ("AudioBWFDescription", 0);
	text16->setText16 (u"scene 2");
	auto* number = new Dovrel::PStringIDMediaAttribute ("MusicalBeats", 0);
	number->setInt (16);
	auto* rate = new Dovrel::PStringIDMediaAttribute ("MusicalTempo", 0);
	rate->setFloat (90.0);
	auto* object = new Dovrel::PStringIDMediaAttribute ("AudioHitpointList", 0);
	object->setObject (marker.get (), FAttributeValue::kShared);
	for (auto* record : {text8, text16, number, rate, object})
		records.add (record);

	auto target = adoptPtr (new AudioFile);
	// markDirty does nothing while this bit is set, but an import has to set the dirty bit
	// regardless.
	target->setStateFlag (AudioFile::kReadingHeader, true); // marks dirty even then
	EXPECT_EQ (target->importAttributeList (records), 5);
	target->setStateFlag (AudioFile::kReadingHeader, false);
	EXPECT_TRUE (target->hasStateFlag (AudioFile::kHeaderDirty));
	EXPECT_STREQ (target->getText8Attribute ("MediaAuthor"), "mixer");
	EXPECT_EQ (ConstString (target->getText16Attribute ("AudioBWFDescription")), ConstString (u"scene 2"));
	int64 beats = 0;
	EXPECT_TRUE (target->getIntAttribute ("MusicalBeats", beats));
	EXPECT_EQ (beats, 16);
	double tempo = 0;
	EXPECT_TRUE (target->getFloatAttribute ("MusicalTempo", tempo));
	EXPECT_EQ (tempo, 90.0);
	CmObject* imported = target->getObjectAttribute ("AudioHitpointList");
	ASSERT_NE (imported, nullptr);
	// A different object with the same content, so later changes to the marker do not reach the
	// file.
	EXPECT_NE (imported, marker.get ());
	int64 start = 0;
	EXPECT_TRUE (FCast<FAttributes> (imported)->getInt64 ("AudioMarkerStart", start));
	EXPECT_EQ (start, 42);
}

TEST_F (AudioFileTest, FormatDescriptionsAssignmentAndChunkLists)
{
	// The frame size is channels times bits divided by 8: 24 bits and 2 channels give 6, 16 bits
	// and 4 channels give 8. The expected sample format follows from the bit size.
	struct Case
	{
		float rate;
		int16 bits, channels;
		int32 format, frameSize, channelsAfter;
		float rateAfter;
	} const cases[] = {
	    {96000.f, 24, 2, 1, 6, 2, 96000.f}, {48000.f, 32, 1, 2, 4, 1, 48000.f}, {22050.f, 8, 1, 0, 1, 1, 22050.f},
	    {0.f, 16, 4, 1, 8, 4, 44100.f}, // zero rate left alone
	};
	for (const Case& c : cases)
	{
		auto file = adoptPtr (new AudioFile);
		AudioStreamFormat format;
		format.sampleRate = c.rate;
		format.sampleSize = c.bits;
		format.channelCount = c.channels;
		file->setFormatFromDescription (format);
		EXPECT_TRUE (file->hasStateFlag (AudioFile::kHeaderDirty));
		EXPECT_EQ (file->getSampleFormat (), c.format) << c.bits;
		EXPECT_EQ (file->getFrameSize (), c.frameSize) << c.bits;
		EXPECT_EQ (file->getChannelCount (), c.channelsAfter) << c.bits;
		EXPECT_EQ (file->getSampleRate (), c.rateAfter) << c.bits;
	}

	auto path = pathIn (folder, "original.tsta");
	writeFile (path.get (), 4);
	auto original = adoptPtr (new AudioFile (path.get ()));
	// Reads the header before the assignment, so the attributes to be copied include the note from
	// the file.
	original->getFrameCount ();
	original->setLoopCapacity (1);
	original->addLoop (1, 3);
	auto copy = adoptPtr (new AudioFile);
	copy->assign (*original);
	// Self-assignment must keep path, handler and loops, which the checks below would otherwise
	// find missing.
	copy->assign (*copy);
	ASSERT_NE (copy->getStreamPath (), nullptr);
	EXPECT_NE (copy->getStreamPath (), original->getStreamPath ()); // its own path object
	EXPECT_TRUE (copy->getStreamPath ()->isEqual (original->getStreamPath ()));
	EXPECT_NE (copy->getHandler (), original->getHandler ());
	EXPECT_NE (copy->getHandler (), nullptr);
	EXPECT_EQ (copy->getFrameCount (), 4);
	EXPECT_EQ (copy->getLoopCount (), 1);
	EXPECT_EQ (noteOf (*copy), "take 7");

	// IDs print from the lowest byte up: 0x20746d66 gives 66 6d 74 20, "fmt ". Size 16 prints as
	// hexadecimal 10, 0x1000000ff keeps only its low 32 bits, FF, and the bytes 01 and 00 of the
	// third ID are unprintable and dropped.
	const AudioChunkRecord chunks[] = {{0x20746d66, 12, 16}, {0x61746164, 36, 0x1000000ff}, {0x00014142, 0, 2}};
	String text;
	formatChunkList (chunks, 3, text, false);
	EXPECT_EQ (text, ConstString ("[fmt : 10][data: FF][BA: 2]"));
	// Emptied first, because formatChunkList appends to what is there.
	text.assign ("");
	formatChunkList (chunks, 1, text, true);
	EXPECT_EQ (text, ConstString ("[ tmf: 10]"));
}

TEST_F (AudioFileTest, StoredChannelCountsBeyondAFormatAreRefused)
{
	// Loaded without the header (the live edition, a missing file), the
	// stored count sizes everything: counts no format holds are refused.
	ReadOnLoadScope off (false);
	struct Case
	{
		// 32767 is the largest count a signed 16-bit field holds, and zero is allowed. The last
		// value does not even fit 32 bits, so the check has to come before any narrowing.
		int64 channels;
		bool loads;
	} cases[] = {{2, true}, {0, true}, {32767, true}, {32768, false}, {-1, false}, {1000000000000, false}};
	for (const Case& c : cases)
	{
		auto record = adoptPtr (new FAttributes);
		// Starts from a complete default record, so only the channel count overwritten below can
		// make the load fail.
		ASSERT_TRUE (adoptPtr (new AudioFile)->storeAttributes (*record));
		record->setInt ("Channels", c.channels);
		auto loaded = adoptPtr (new AudioFile);
		EXPECT_EQ (loaded->loadAttributes (*record), c.loads) << c.channels;
		if (c.loads)
		{
			EXPECT_EQ (loaded->getChannelCount (), c.channels);
			ASpeakerArrangement arrangement;
			loaded->getSpeakerArrangement (arrangement);
			EXPECT_EQ (arrangement.countSpeakers (), c.channels);
		}
	}
	// The binary body's count is 16-bit: a negative one is refused after
	// the record was read to its end.
	auto file = adoptPtr (new AudioFile);
	std::vector<uint8> body = vdtest::storeBody (*file, kLittleEndian);
	// Bytes 12 and 13 follow the 8-byte frame count and two 16-bit sizes; both set to FF they read
	// as -1.
	body[12] = 0xFF;
	body[13] = 0xFF;
	auto broken = adoptPtr (new AudioFile);
	EXPECT_FALSE (vdtest::loadBody (*broken, body, kLittleEndian));
}

TEST_F (AudioFileTest, AttributeLoadsStepTheProgressHookAndCanBeCancelled)
{
	struct Hook : UProgressHook
	{
		std::u16string shown;
		void setText (const char16* text) override { shown = text; }
	} hook;
	bool cancel = false;
	// The hook keeps the address, so setting the variable later cancels the next load without
	// another call.
	hook.setCancelFlag (&cancel);
	AudioFile::setLoadProgressHook (&hook);

	auto path = pathIn (folder, "listed.tsta");
	auto file = adoptPtr (new AudioFile (path.get (), true));
	auto stored = adoptPtr (new FAttributes);
	ASSERT_TRUE (file->storeAttributes (*stored));
	// Through an attribute document, as projects store it.
	FMemoryStream xml;
	{
		// The inner block ends the archive before the stream is rewound, so the document is
		// finished when it is read.
		FXmlArchive out (&xml, FXmlArchive::kWrite);
		ASSERT_TRUE (out.writeSet ("AudioFile", *stored));
	}
	xml.seek (0, IBStream::kSeekSet);
	auto record = adoptPtr (new FAttributes);
	{
		FXmlArchive in (&xml, FXmlArchive::kRead);
		ASSERT_TRUE (in.readSet ("AudioFile", *record));
	}
	auto loaded = adoptPtr (new AudioFile);
	EXPECT_TRUE (loaded->loadAttributes (*record));
	// One step for one loaded file, shown by its name and not by its full path.
	EXPECT_EQ (hook.getValue (), 1);
	EXPECT_EQ (hook.shown, u"listed.tsta");
	ASSERT_NE (loaded->getStreamPath (), nullptr); // the path comes back
	EXPECT_TRUE (loaded->getStreamPath ()->isEqual (path.get ()));

	cancel = true;
	auto stopped = adoptPtr (new AudioFile (path.get ()));
	// The object had a path when the load was cancelled, and it is left without handler or state
	// flags.
	EXPECT_FALSE (stopped->loadAttributes (*record));
	EXPECT_EQ (stopped->getHandler (), nullptr);
	EXPECT_EQ (stopped->getStateFlags (), 0);
	// The hook is a local object behind a process-wide pointer, so it must be cleared before the
	// test returns.
	AudioFile::setLoadProgressHook (nullptr);
}

// Removing a file: to the trash of the user's data folder when asked (it can
// be got back), else erased; a file already gone counts as removed.
TEST_F (AudioFileTest, RemovedFilesGoToTheTrashWhenAsked)
{
	const std::filesystem::path data = folder.path () / "data";
	std::filesystem::create_directories (data);
	// Points the data folder into the temporary one, so the user's real trash is not touched.
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, data.string ().c_str ());
	for (bool toTrash : {true, false})
	{
		SCOPED_TRACE (toTrash);
		const char* name = toTrash ? "kept.tsta" : "erased.tsta";
		IPtr<FNPath> path = pathIn (folder, name);
		writeFile (path.get (), 8);
		auto file = adoptPtr (new AudioFile (path.get (), false));
		EXPECT_TRUE (file->removeFile (toTrash));
		EXPECT_FALSE (std::filesystem::exists (folder.path () / name));
		// Compared with toTrash itself: the file must be in the trash in the first round and must
		// not be there in the second.
		EXPECT_EQ (std::filesystem::exists (data / "Trash" / "files" / name), toTrash);
		EXPECT_TRUE (file->removeFile (toTrash)) << "already gone";
	}
	// Null takes the override away again for later tests.
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, nullptr);
}
