/*
 * Checks peak files end to end: stored and working copies, their header bytes, rebuilds, archive
 * records, edits, live recording and the readers that draw from them. The tests run real files
 * through a scratch folder and compare raw bytes or float bits with values computed separately.
 * Two data paths occur: an audio file is reduced by a build, or blocks of floats go straight to a
 * recording writer while a memory stream only supplies format and length. Readers are then opened
 * from the image, and the recording tests also count the process's open descriptors to show who
 * still holds the file. Pairs are indexed as entry * channels + channel throughout.
 */
#include "audioformats/files/audioimagefile.h"

#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/files/peaktestsupport.h"
#include "audioformats/streams/testaudiostream.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace audiotest;

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string, so
// callers notice a missing file through a size or content comparison.
std::string bytesOfFile (const std::string& name)
{
	std::ifstream in (name, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

// Each char passes through uint8 first: where char is signed, a byte such as 0xC8 would otherwise
// widen to 0xFFFFFFC8 and spoil the higher bytes. There is no bounds check, so b must hold at
// least at + 4 bytes.
uint32 imageBe32 (const std::string& b, size_t at)
{
	return uint32 (uint8 (b[at])) << 24 | uint32 (uint8 (b[at + 1])) << 16 | uint32 (uint8 (b[at + 2])) << 8 |
	       uint32 (uint8 (b[at + 3]));
}

// 65001 is the UTF-8 code page; the conversion has to come before text8 () so that the result can
// be compared with names from std::filesystem.
std::string nativeOf (const FPath& path)
{
	String s;
	path.getFullPath (s);
	s.toMultiByte (65001);
	return s.text8 ();
}

} // namespace

struct PeakFiles : ::testing::Test
{
	// As a member of the fixture it outlives the locals of a test body, so images and their
	// readers are gone before the scratch folder is torn down.
	PeakScope scope;

	IPtr<AudioFile> audio (const char* name, int64 frames, int32 channels)
	{
		return writePeakTestFile (pathAt (scope.folder.file (name)).get (), frames, channels);
	}
};

// 441000 frames / 256 gives 1722.7, rounded up to 1723 entries; two channels make 3446 pairs. At 8
// bytes a pair plus the 96-byte header, the file has 27568 + 96 = 27664 bytes.
TEST_F (PeakFiles, BuiltFileIsByteExact)
{
	auto file = audio ("ten.tsta", 441000, 2);
	auto stored = pathAt (scope.folder.file ("ten.peak"));
	auto image = adoptPtr (new AudioImageFile (file.get (), stored.get (), false));
	EXPECT_TRUE (image->needsUpdate ());
	ASSERT_TRUE (image->buildIfNeeded ());
	EXPECT_EQ (image->getPairCount (), 3446);
	EXPECT_FALSE (image->needsUpdate ());
	EXPECT_NE (image->getFlags () & AudioImageFile::kStoredExists, 0);

	const std::string bytes = bytesOfFile (scope.folder.file ("ten.peak"));
	ASSERT_EQ (bytes.size (), 27664u);
	// The explicit length 8 is needed because the literal contains zero bytes. After the magic
	// come format mark 1 and version 200 (0xC8), both as big-endian 16-bit values.
	EXPECT_EQ (bytes.substr (0, 8), std::string ("PIFF\0\x01\0\xC8", 8));
	// The five 32-bit fields at offsets 8 to 24: data offset, channels, frames, frames per entry,
	// and the reserved -1 seen as unsigned.
	const uint32 fields[] = {96, 2, 441000, 256, 0xFFFFFFFF};
	for (size_t i = 0; i < 5; i++)
		EXPECT_EQ (imageBe32 (bytes, 8 + 4 * i), fields[i]) << i;
	const std::string audioPath = scope.folder.file ("ten.tsta");
	// A path of up to 63 characters fits the 64-byte text field with its terminating zero, and the
	// hash is then 0. The length of the temporary folder's path varies by machine, so this part
	// runs only when the path fits.
	if (audioPath.size () <= 63)
	{
		EXPECT_EQ (imageBe32 (bytes, 28), 0u);
		EXPECT_EQ (std::string (bytes.c_str () + 32), audioPath);
	}
	std::vector<PeakPair> expected = expectedPeaks (441000, 2);
	ASSERT_EQ (expected.size (), 3446u);
	// The pairs are stored in the machine's own byte order, unlike the header, so they can be
	// compared with floats in memory without swapping.
	EXPECT_EQ (std::memcmp (bytes.data () + 96, expected.data (), expected.size () * 8), 0);
}

// The 3000 mono frames make 12 pairs (11.7 rounded up). Each damaged variant must be refused with
// no pairs on offer, and the rebuild must restore exactly the bytes of the first build.
TEST_F (PeakFiles, StaleOrUnfitFilesAreRebuiltNeverTrusted)
{
	auto file = audio ("a.tsta", 3000, 1);
	const std::string peakName = scope.folder.file ("a.peak");
	auto stored = pathAt (peakName);
	{
		auto image = adoptPtr (new AudioImageFile (file.get (), stored.get (), false));
		ASSERT_TRUE (image->buildIfNeeded ());
	}
	const std::string good = bytesOfFile (peakName);
	// With the last argument true the constructor examines the stored file itself, so the pair
	// count is there without a build.
	EXPECT_TRUE (adoptPtr (new AudioImageFile (file.get (), stored.get (), true))->getPairCount () == 12);

	struct Case
	{
		const char* what;
		std::string bytes;
		int32 flag;
	};
	// One pair less than the header's 3000 frames call for: 184 bytes instead of 192.
	std::string shortData = good.substr (0, good.size () - 8);
	std::string hugeFrames = good;
	// The frame count sits at offset 16. 0x7FFFFFFF is still a positive count, so the header
	// fields alone look valid; only comparing the 8388608 pairs it implies with the real file
	// size, or with the stream, exposes it.
	hugeFrames.replace (16, 4, std::string ("\x7F\xFF\xFF\xFF", 4));
	std::string badOffset = good;
	badOffset.replace (8, 4, std::string ("\x7F\x00\x00\x00", 4));
	std::string badMagic = good;
	badMagic[0] = 'X';
	std::string otherChannels = good;
	otherChannels.replace (12, 4, std::string ("\0\0\0\x02", 4));
	const Case cases[] = {{"short data", shortData, AudioImageFile::kStoredUnfit},
	                      {"frames beyond the file", hugeFrames, AudioImageFile::kStoredUnfit},
	                      {"offset beyond the file", badOffset, AudioImageFile::kStoredUnfit},
	                      {"foreign magic", badMagic, AudioImageFile::kStoredUnfit},
	                      {"other channel count", otherChannels, AudioImageFile::kStoredUnfit}};
	for (const Case& c : cases)
	{
		// The temporary stream is closed at the end of this statement, so the bytes are on file
		// before the image opens it. Having just been written, the file is newer than the audio,
		// which leaves its content as the only reason to refuse it.
		std::ofstream (peakName, std::ios::binary | std::ios::trunc) << c.bytes;
		auto image = adoptPtr (new AudioImageFile (file.get (), stored.get (), true));
		EXPECT_EQ (image->getPairCount (), 0) << c.what;
		EXPECT_NE (image->getFlags () & c.flag, 0) << c.what;
		ASSERT_TRUE (image->buildIfNeeded ()) << c.what;
		EXPECT_EQ (bytesOfFile (peakName), good) << c.what;
	}

	// Older than its audio: not used.
	std::filesystem::last_write_time (peakName,
	                                  std::filesystem::last_write_time (scope.folder.file ("a.tsta")) - std::chrono::hours (1));
	// The last round of the loop left a correct file behind, so only its date, one hour before the
	// audio's, can make it unusable here.
	auto stale = adoptPtr (new AudioImageFile (file.get (), stored.get (), true));
	EXPECT_NE (stale->getFlags () & AudioImageFile::kStoredOlder, 0);
	EXPECT_EQ (stale->getPairCount (), 0);
	EXPECT_TRUE (stale->needsUpdate ());
}

TEST_F (PeakFiles, NamesHashesAndForeignFolders)
{
	// Each path component starts again from 0 and the results are added: "a/b" gives 97 + 98 =
	// 195, whereas "ab" is one component and gives 2 * 97 + 98 = 292.
	EXPECT_EQ (peakPathHash (u"a/b"), 97u + 98u);
	EXPECT_EQ (peakPathHash (u"A/B"), peakPathHash (u"a/b"));
	EXPECT_EQ (peakPathHash (u"ab"), 2u * 97u + 98u);

	// Audio and Images share the parent Project, and there the peak file takes the plain audio
	// name. The folder Peak lies outside Project, so the name gets an addition after "take"; the
	// test fixes only its beginning.
	std::filesystem::create_directories (scope.folder.path () / "Project" / "Audio");
	std::filesystem::create_directories (scope.folder.path () / "Project" / "Images");
	auto file = writePeakTestFile (pathAt (scope.folder.file ("Project/Audio/take.tsta")).get (), 10, 1);
	auto images = pathAt (scope.folder.file ("Project/Images"), FPath::kFolder);
	auto plain = adoptPtr (peakPathFor (file.get (), *images));
	EXPECT_EQ (std::string (nativeOf (*plain)), scope.folder.file ("Project/Images/take.peak"));
	auto elsewhere = pathAt (scope.folder.file ("Peak"), FPath::kFolder);
	auto hashed = adoptPtr (peakPathFor (file.get (), *elsewhere));
	const std::string name = nativeOf (*hashed);
	EXPECT_NE (name, scope.folder.file ("Peak/take.peak"));
	EXPECT_EQ (name.substr (0, scope.folder.file ("Peak/take").size ()), scope.folder.file ("Peak/take"));

	// A long path keeps its name in the header and hashes the folder part.
	std::string deep = "Project/" + std::string (70, 'd');
	// The folder name alone has 70 characters, more than the 63 that fit in the header, so the
	// long-path case arises whatever the temporary folder is called.
	std::filesystem::create_directories (scope.folder.path () / deep);
	auto far = writePeakTestFile (pathAt (scope.folder.file (deep + "/x.tsta")).get (), 10, 1);
	PeakFileHeader h = PeakFileHeader::forStream (far.get ());
	EXPECT_STREQ (h.pathText, "x.tsta");
	EXPECT_EQ (uint32 (h.pathHash), peakPathHash (far->getStreamPath ()->getFolder ().text16 ()));

	uint8 raw[kPeakHeaderSize];
	// toBytes () gives the big-endian form; swapping it back on a little-endian machine gives
	// fields that can be copied straight into an int32. Without the swap the channel count 1 would
	// read as 16777216 there.
	h.toBytes (raw);
	swapPeakHeader (raw);
	int32 channels = 0;
	std::memcpy (&channels, raw + 12, 4);
	EXPECT_EQ (channels, 1);
}

TEST_F (PeakFiles, FindsTheStoredFileAndCancelledBuildsLeaveNothing)
{
	auto file = audio ("b.tsta", 5000, 2);
	auto folder = pathAt (scope.folder.path ().string (), FPath::kFolder);
	EXPECT_EQ (findAudioImageFile (file.get (), *folder), nullptr);
	auto stored = adoptPtr (peakPathFor (file.get (), *folder));
	// This image dies at the end of the statement, but the stored file it built remains for the
	// search below. 5000 frames give 20 entries, hence 40 pairs in stereo.
	adoptPtr (new AudioImageFile (file.get (), stored.get (), false))->buildIfNeeded ();
	auto found = adoptPtr (findAudioImageFile (file.get (), *folder));
	ASSERT_NE (found.get (), nullptr);
	EXPECT_EQ (found->getPairCount (), 40);

	// Without a stored path the image has only its working file. The cancel flag is set before the
	// build starts, and the outcome must be a failure flag, no pairs and no partial file, although
	// the working path itself has been chosen.
	auto cancelled = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	std::atomic<bool> cancel {true};
	EXPECT_FALSE (cancelled->buildIfNeeded (nullptr, &cancel));
	EXPECT_NE (cancelled->getFlags () & AudioImageFile::kBuildFailed, 0);
	EXPECT_EQ (cancelled->getPairCount (), 0);
	ASSERT_NE (cancelled->getWorkingPath (), nullptr);
	EXPECT_FALSE (FNFileSystem::instance ().fileExists (*cancelled->getWorkingPath ()));

	// A working file goes with its image.
	auto working = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	ASSERT_TRUE (working->buildIfNeeded ());
	// The name is copied now because the path belongs to the image, which is destroyed when its
	// last reference is dropped below.
	const std::string workingName = nativeOf (*working->getWorkingPath ());
	EXPECT_TRUE (std::filesystem::exists (workingName));
	working = nullptr;
	EXPECT_FALSE (std::filesystem::exists (workingName));
}

// 4096 stereo frames are 16 entries of 16 bytes. Removing 512 frames at 1024 takes out entries 4
// and 5, which is 32 bytes, and leaves 14 entries or 28 pairs. What was entry 6 now begins where
// entry 4 did, and the header and entries 0 to 3 keep their bytes.
TEST_F (PeakFiles, RemovingFramesShiftsThePairs)
{
	auto file = audio ("c.tsta", 4096, 2);
	auto image = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	ASSERT_TRUE (image->buildIfNeeded ());
	const std::string name = nativeOf (*image->getWorkingPath ());
	const std::string before = bytesOfFile (name);
	ASSERT_TRUE (image->update (false, 1024, -512, true));
	const std::string after = bytesOfFile (name);
	EXPECT_EQ (after.size () + 32, before.size ());
	EXPECT_EQ (after.substr (96 + 4 * 16), before.substr (96 + 6 * 16));
	EXPECT_EQ (after.substr (0, 96 + 4 * 16), before.substr (0, 96 + 4 * 16));
	EXPECT_EQ (image->getPairCount (), 28);
}

TEST_F (PeakFiles, ArchiveRecordRoundTrips)
{
	auto file = audio ("d.tsta", 2000, 1);
	auto image = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	ASSERT_TRUE (image->buildIfNeeded ());
	FMemoryStream memory;
	vdtest::BodyArchive out (&memory, true);
	ASSERT_TRUE (image->storeToArchive (out));
	// 2000 mono frames make 8 pairs, so the record is 12 bytes ahead of 64 bytes of pairs.
	EXPECT_EQ (memory.getSize (), 12 + 8 * 8);

	memory.rewind ();
	vdtest::BodyArchive in (&memory, false);
	auto copy = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	ASSERT_TRUE (copy->loadFromArchive (in));
	EXPECT_EQ (copy->getPairCount (), 8);
	auto reader = adoptPtr (copy->createFileAccessor ());
	ASSERT_NE (reader.get (), nullptr);
	PeakPair p;
	// Pair 7 is the partial one, covering frames 1792 to 1999, so the tail of the data has
	// survived the round trip too.
	ASSERT_TRUE (reader->getPeak (7, p));
	EXPECT_EQ (p.positive, expectedPeaks (2000, 1)[7].positive);

	// A record whose length runs past its bytes loads nothing.
	std::vector<uint8> truncated = vdtest::bytesOf (memory);
	// Of the 30 bytes left, 18 follow the first 12: two whole pairs and a fragment. Loading must
	// fail as a whole and not keep those two pairs.
	truncated.resize (30);
	FMemoryStream cut;
	vdtest::fill (cut, truncated);
	vdtest::BodyArchive cutIn (&cut, false);
	auto broken = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	EXPECT_FALSE (broken->loadFromArchive (cutIn));
	EXPECT_EQ (broken->getPairCount (), 0);
}

TEST_F (PeakFiles, WriterEntriesRangesAndOverview)
{
	auto stream = adoptPtr (new MemoryAudioStream (streamFormat (44100.f, 2, 16), 1000));
	auto stored = pathAt (scope.folder.file ("w.peak"));
	auto image = adoptPtr (new AudioImageFile (stream.get (), stored.get (), false));
	AudioImageWriter* writer = image->createRecordingWriter ();
	ASSERT_NE (writer, nullptr);
	// An image has one recording writer at a time; a second request gets null while the first is
	// current.
	EXPECT_EQ (image->createRecordingWriter (), nullptr);
	std::vector<float> frames (2000, 0.f);
	// Frame 300 lies in entry 1 (frames 256 to 511), so the left sample lands in pair 2 and the
	// right one in pair 3. The negative sample is stored as its magnitude, 0.25.
	frames[2 * 300] = 0.5f;      // left, entry 1
	frames[2 * 300 + 1] = -0.25f; // right, entry 1
	ASSERT_TRUE (writer->addSamples (frames.data (), 1000));
	// 1000 frames fill three entries, hence 6 pairs. The remaining 232 frames stay pending until
	// finish () writes them as a fourth, partial entry, which brings the count to 8.
	EXPECT_EQ (image->getPairCount (), 6);
	ASSERT_TRUE (writer->finish ());
	EXPECT_EQ (image->getPairCount (), 8);
	auto reader = adoptPtr (image->createFileAccessor ());
	PeakPair p;
	ASSERT_TRUE (reader->getPeak (2, p));
	EXPECT_EQ (p.positive, 0.5f);
	EXPECT_EQ (p.negative, 0.f);
	ASSERT_TRUE (reader->getPeak (3, p));
	EXPECT_EQ (p.positive, 0.f);
	EXPECT_EQ (p.negative, 0.25f);
	ASSERT_TRUE (reader->getPeak (0, p));
	EXPECT_EQ (p.positive, 0.f);
	EXPECT_EQ (p.negative, 0.f);
	writer->release ();

	// Live ranges: 300 stereo entries, then 301.
	auto longer = adoptPtr (new MemoryAudioStream (streamFormat (44100.f, 2, 16), 77056));
	auto image2 = adoptPtr (new AudioImageFile (longer.get (), pathAt (scope.folder.file ("r.peak")).get (), false));
	AudioImageWriter* recorder = image2->createRecordingWriter ();
	std::vector<float> block (2 * 76800, 0.1f);
	recorder->addSamples (block.data (), 76800);
	int64 from = 0, to = 0;
	ASSERT_TRUE (recorder->getNewRange (from, to));
	EXPECT_EQ (from, 0);
	EXPECT_EQ (to, 76800);
	// Asking for the range also consumes it: without new samples in between there is nothing to
	// report.
	EXPECT_FALSE (recorder->getNewRange (from, to));
	recorder->addSamples (block.data (), 256);
	ASSERT_TRUE (recorder->getNewRange (from, to));
	// The new range begins one entry before the old end, 76800 - 256 = 76544, so consecutive
	// ranges overlap by an entry. It ends at 301 * 256 = 77056.
	EXPECT_EQ (from, 76544);
	EXPECT_EQ (to, 77056);
	recorder->release ();
}

// Each overview entry spans 8192 frames, or 32 file entries, and the fourth here has only 100
// frames. The level depends on both entry and channel, for example 0.3 * 2 / 4 = 0.15 for entry 2,
// channel 1, so mixed-up channels or entries show at once. The 512-frame blocks make every full
// overview entry span 16 calls.
TEST_F (PeakFiles, OverviewEntriesFollowChannelsAcrossBlocks)
{
	for (int16 channels : {1, 2, 3})
	{
		const int64 frames = 8192 * 3 + 100;
		auto stream = adoptPtr (new MemoryAudioStream (streamFormat (44100.f, channels, 16), frames));
		auto image =
		    adoptPtr (new AudioImageFile (stream.get (), pathAt (scope.folder.file ("o.peak")).get (), false));
		AudioImageWriter* writer = image->createRecordingWriter ();
		std::vector<float> samples (size_t (frames) * size_t (channels));
		for (int64 f = 0; f < frames; f++)
			for (int16 c = 0; c < channels; c++)
				samples[size_t (f * channels + c)] = float (f / 8192 + 1) * 0.1f * float (c + 1) / 4;
		for (int64 at = 0; at < frames; at += 512)
			ASSERT_TRUE (writer->addSamples (&samples[size_t (at * channels)], int32 (std::min<int64> (512, frames - at))));
		ASSERT_TRUE (writer->finish ());
		writer->release ();
		auto overview = adoptPtr (image->createAccessor (10000.0));
		ASSERT_NE (overview.get (), nullptr);
		EXPECT_EQ (overview->getFramesPerEntry (), 8192u);
		for (int64 e = 0; e < 4; e++)
			for (int16 c = 0; c < channels; c++)
			{
				PeakPair p;
				ASSERT_TRUE (overview->getPeak (e * channels + c, p)) << channels << " " << e;
				EXPECT_FLOAT_EQ (p.positive, float (e + 1) * 0.1f * float (c + 1) / 4) << channels << " " << e;
			}
	}
}

// Blocks of any length (across entry and overview ends) of samples with NaN,
// signed zeros and infinities give every entry and overview pair the bits of
// looking at each sample in order.
TEST_F (PeakFiles, WriterPairsEqualASampleBySampleReductionForAnyBlocks)
{
	// One sample in 97 takes one of these values. Its index modulo 5 moves on by 2 from one such
	// sample to the next, so all five get their turn.
	const float specials[] = {std::numeric_limits<float>::quiet_NaN (), -0.f, 0.f,
	                          std::numeric_limits<float>::infinity (), -std::numeric_limits<float>::infinity ()};
	for (int16 channels : {1, 2, 3, 8})
	{
		SCOPED_TRACE (::testing::Message () << channels << " channels");
		const int64 frames = 8192 * 2 + 777;
		std::vector<float> samples (size_t (frames) * size_t (channels));
		for (size_t i = 0; i < samples.size (); i++)
			samples[i] = i % 97 == 5 ? specials[i % 5] : float (int64 (i * 7919 % 2001) - 1000) / 1024.f;
		auto stream = adoptPtr (new MemoryAudioStream (streamFormat (44100.f, channels, 16), frames));
		auto image = adoptPtr (new AudioImageFile (stream.get (), pathAt (scope.folder.file ("any.peak")).get (), false));
		AudioImageWriter* writer = image->createRecordingWriter ();
		ASSERT_NE (writer, nullptr);
		// The lengths do not line up with 256 or 8192: the third block runs from frame 8 to 263
		// across an entry end, and the 8191-frame block from 1563 to 9754 across an overview end.
		// The list repeats until the frames run out, with the last block cut to fit.
		const int32 blocks[] = {1, 7, 255, 300, 1000, 8191, 3};
		for (int64 at = 0, k = 0; at < frames; k++)
		{
			const int32 n = int32 (std::min<int64> (blocks[k % 7], frames - at));
			ASSERT_TRUE (writer->addSamples (&samples[size_t (at * channels)], n));
			at += n;
		}
		ASSERT_TRUE (writer->finish ());
		writer->release ();
		// The reference result. NaN fails x > 0 and goes to the second branch, where std::max
		// keeps its first argument because a comparison with NaN is false. The same argument order
		// keeps a +0 when -x is -0. Swapping the arguments would change the expected bits.
		auto reduce = [&] (int64 from, int64 to, int16 c) {
			PeakPair p;
			for (int64 f = from; f < std::min (to, frames); f++)
			{
				const float x = samples[size_t (f * channels + c)];
				if (x > 0.f)
					p.positive = std::max (p.positive, x);
				else
					p.negative = std::max (p.negative, -x);
			}
			return p;
		};
		// Comparing bytes tells -0 from +0, which == would not.
		auto sameBits = [] (const PeakPair& a, const PeakPair& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
		auto entries = adoptPtr (image->createFileAccessor ());
		// 17161 frames end in a partial entry: number 67 holds just the last 9 frames, and the
		// loop condition includes it.
		for (int64 e = 0; e * 256 < frames; e++)
			for (int16 c = 0; c < channels; c++)
			{
				PeakPair p;
				ASSERT_TRUE (entries->getPeak (e * channels + c, p));
				EXPECT_TRUE (sameBits (p, reduce (e * 256, e * 256 + 256, c))) << "entry " << e << ", channel " << c;
			}
		auto overview = adoptPtr (image->createAccessor (10000.0));
		ASSERT_NE (overview.get (), nullptr);
		for (int64 e = 0; e * 8192 < frames; e++)
			for (int16 c = 0; c < channels; c++)
			{
				PeakPair p;
				ASSERT_TRUE (overview->getPeak (e * channels + c, p));
				EXPECT_TRUE (sameBits (p, reduce (e * 8192, e * 8192 + 8192, c))) << "overview " << e << ", channel " << c;
			}
	}
}

// The file reader loads 4096 pairs at a time from multiples of 4096. Pair 5000 therefore brings in
// 4096 to 8191, and pair 9000 starts a block at 8192 that ends with the file after 1808 pairs.
TEST_F (PeakFiles, ReadersLoadAlignedBlocksAndRanges)
{
	// 10000 mono entries.
	auto file = audio ("e.tsta", 10000 * 256, 1);
	auto image = adoptPtr (new AudioImageFile (file.get (), nullptr, false));
	ASSERT_TRUE (image->buildIfNeeded ());
	ASSERT_EQ (image->getPairCount (), 10000);
	std::vector<PeakPair> expected = expectedPeaks (10000 * 256, 1);

	IPtr<IAudioImageAccessor> face = adoptPtr (image->createAccessor (100.0));
	// The cast relies on getting a file reader at 100 frames per pixel; the much coarser zooms
	// elsewhere in these tests are answered from the overview instead.
	auto* reader = static_cast<AudioImageAccessor*> (face.get ());
	PeakPair p;
	ASSERT_TRUE (reader->getPeak (5000, p));
	EXPECT_EQ (reader->getBufferStart (), 4096);
	EXPECT_EQ (reader->getBufferedPairs (), 4096);
	EXPECT_EQ (p.positive, expected[5000].positive);
	ASSERT_TRUE (reader->getPeak (9000, p));
	EXPECT_EQ (reader->getBufferStart (), 8192);
	EXPECT_EQ (reader->getBufferedPairs (), 1808);
	const int32 reads = reader->countFileReads ();
	// Neither the refused index past the end nor pair 9999, already in the buffer, may cost a file
	// read.
	EXPECT_FALSE (reader->getPeak (10000, p));
	EXPECT_TRUE (reader->getPeak (9999, p));
	EXPECT_EQ (reader->countFileReads (), reads);

	IPtr<IAudioImageAccessor> rangeFace = adoptPtr (image->createRangeAccessor (100, 199));
	auto* range = static_cast<AudioImageAccessor*> (rangeFace.get ());
	ASSERT_TRUE (range->getPeak (150, p));
	// A range reader starts exactly at its first pair, without alignment to 4096, and buffers
	// slightly more than the 100 pairs (800 bytes) requested.
	EXPECT_EQ (range->getBufferStart (), 100);
	EXPECT_EQ (range->getBufferedPairs (), 112); // 896 bytes
	EXPECT_EQ (p.negative, expected[150].negative);

	PeakPair max;
	// First and last are both included and the step is 2, so pairs 1, 3 and 5 count.
	face->getMaxOver (1, 5, 2, max);
	EXPECT_EQ (max.positive, std::max ({expected[1].positive, expected[3].positive, expected[5].positive}));
}

namespace {

/** Descriptors of this process open on the file, deleted or not (from
 * /proc/self/fd). */
int32 descriptorsOn (const std::string& name)
{
	// The links under /proc/self/fd name resolved paths, so the name must be resolved as well. The
	// weak form also accepts a file that no longer exists.
	const std::filesystem::path target = std::filesystem::weakly_canonical (name);
	int32 n = 0;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
	{
		// A link that cannot be read is skipped. For a file removed while open, Linux appends "
		// (deleted)" to the link's text, and such a descriptor must still count.
		std::error_code linkError;
		const auto link = std::filesystem::read_symlink (entry.path (), linkError);
		if (!linkError && (link == target || link.string () == target.string () + " (deleted)"))
			n++;
	}
	return n;
}

} // namespace

TEST_F (PeakFiles, RedrawsOfAGrowingTakeShareOneReader)
{
	// A stereo take recorded a block at a time, redrawn after each block as
	// the project window does (a reader per pass, released after it).
	auto stream = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, 2, 16), 0));
	auto stored = pathAt (scope.folder.file ("grow.peak"));
	const std::string name = nativeOf (*stored);
	auto image = adoptPtr (new AudioImageFile (stream.get (), stored.get (), false));
	AudioImageWriter* writer = image->createRecordingWriter ();
	ASSERT_NE (writer, nullptr);
	ASSERT_EQ (descriptorsOn (name), 1); // the writer's
	// Used only to compare addresses. The image keeps the reader alive between passes, so the same
	// address means the same reader.
	IAudioImageAccessor* first = nullptr;
	std::vector<float> block (2 * 1024);
	for (int32 pass = 0; pass < 6; pass++)
	{
		// Each block peaks at its own level, left positive, right negative.
		const float level = 0.1f * float (pass + 1);
		// Frame 100 falls in the first of the block's four entries. In pass 3 that is entry 12, so
		// the level 0.4 appears in pairs 24 (left, positive) and 25 (right, magnitude).
		for (size_t f = 0; f < block.size () / 2; f++)
		{
			block[2 * f] = f == 100 ? level : 0.f;
			block[2 * f + 1] = f == 100 ? -level : 0.f;
		}
		ASSERT_TRUE (writer->addSamples (block.data (), 1024));
		stream->frames += 1024;
		{
			auto reader = adoptPtr (image->createAccessor (64.0));
			ASSERT_NE (reader, nullptr);
			if (pass == 0)
				first = reader.get ();
			EXPECT_EQ (reader.get (), first) << "pass " << pass;
			// The newest block's first entry (4 entries per block) shows,
			// read from the file once per pass by the same reader.
			const int64 entry = int64 (pass) * 4;
			PeakPair p;
			ASSERT_TRUE (reader->getPeak (entry * 2, p)) << "pass " << pass;
			EXPECT_EQ (p.positive, level);
			ASSERT_TRUE (reader->getPeak (entry * 2 + 1, p));
			EXPECT_EQ (p.negative, level);
			EXPECT_FALSE (reader->getPeak (image->getPairCount (), p));
			// The count accumulates over the passes because the reader is shared. Each pass adds
			// one read for the new pairs; the second channel and the refused index add none.
			EXPECT_EQ (static_cast<AudioImageAccessor*> (reader.get ())->countFileReads (), pass + 1);
		}
		EXPECT_EQ (descriptorsOn (name), 2) << "pass " << pass; // writer + the kept reader
	}

	// A pass still drawing when the take ends keeps its reader; the file is
	// closed once it is done.
	auto drawing = adoptPtr (image->createAccessor (64.0));
	ASSERT_TRUE (writer->finish ());
	// finish () closes the writer's descriptor and the image lets go of its reader, so the one
	// left belongs to the pass still drawing.
	EXPECT_EQ (descriptorsOn (name), 1);
	PeakPair p;
	EXPECT_TRUE (drawing->getPeak (0, p));
	drawing = nullptr;
	EXPECT_EQ (descriptorsOn (name), 0);
	writer->release ();

	// After the take a redraw reads the finished file and keeps nothing open.
	{
		auto reader = adoptPtr (image->createAccessor (64.0));
		ASSERT_NE (reader, nullptr);
		// Pair 40 is the left channel of entry 20, the first entry of the sixth block, whose level
		// was 0.1 * 6.
		ASSERT_TRUE (reader->getPeak (2 * 20, p));
		EXPECT_FLOAT_EQ (p.positive, 0.6f);
	}
	EXPECT_EQ (descriptorsOn (name), 0);
}

TEST_F (PeakFiles, ARecordingsFileGoneClosesItsSharedReader)
{
	auto stream = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, 1, 16), 0));
	auto stored = pathAt (scope.folder.file ("gone.peak"));
	const std::string name = nativeOf (*stored);
	auto image = adoptPtr (new AudioImageFile (stream.get (), stored.get (), false));
	AudioImageWriter* writer = image->createRecordingWriter ();
	ASSERT_NE (writer, nullptr);
	std::vector<float> block (4096, 0.5f);
	ASSERT_TRUE (writer->addSamples (block.data (), 4096));
	stream->frames = 4096;
	// The caller's reference is given back at once, yet the descriptor stays open because the
	// image keeps the reader for the next redraw.
	image->createAccessor (64.0)->release ();
	ASSERT_EQ (descriptorsOn (name), 2);
	image->removeFiles ();
	EXPECT_EQ (descriptorsOn (name), 1); // only the writer's, which the take closes
	writer->release ();
	EXPECT_EQ (descriptorsOn (name), 0);
}

TEST_F (PeakFiles, ASharedReaderFollowsTheTakeAcrossItsBuffersBlocks)
{
	// Mono, an entry per 256 frames, each entry's peak its own index / 8192:
	// the reader refills the tail of its block, then moves to the next one.
	auto stream = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, 1, 16), 0));
	auto image = adoptPtr (new AudioImageFile (stream.get (), pathAt (scope.folder.file ("blocks.peak")).get (), false));
	AudioImageWriter* writer = image->createRecordingWriter ();
	ASSERT_NE (writer, nullptr);
	std::vector<float> entry (256, 0.f);
	// A failed ASSERT inside the lambda leaves only the lambda, not the test. The stream's length
	// is raised after each write because the next sample value is derived from it. Entry 0 peaks
	// at 1 / 8192, so no entry looks like silence.
	const auto grow = [&] (int64 entries) {
		for (int64 i = 0; i < entries; i++)
		{
			entry[7] = float (stream->frames / 256 + 1) / 8192.f;
			ASSERT_TRUE (writer->addSamples (entry.data (), 256));
			stream->frames += 256;
		}
	};
	PeakPair p;
	// The totals are 4000, 4090, 4096 and 4296 entries: the first two leave the first block of
	// 4096 partly filled, the third fills it exactly, and the fourth reaches into the next.
	for (int64 entries : {int64 (4000), int64 (90), int64 (6), int64 (200)})
	{
		grow (entries);
		auto reader = adoptPtr (image->createAccessor (64.0));
		ASSERT_NE (reader, nullptr);
		// Newest pairs come first; in the last round the reader must then go back from the second
		// block to the first for 4095 and 0. In the earlier rounds 4095 is skipped until it
		// exists.
		for (int64 i : {image->getPairCount () - 1, image->getPairCount () - 2, int64 (4095), int64 (0)})
		{
			if (i >= image->getPairCount ())
				continue;
			ASSERT_TRUE (reader->getPeak (i, p)) << i;
			// Exact equality is fine here: whole numbers up to 8192 divided by a power of two have
			// no rounding in a float.
			EXPECT_EQ (p.positive, float (i + 1) / 8192.f) << i;
		}
	}
	writer->finish ();
	writer->release ();
}
