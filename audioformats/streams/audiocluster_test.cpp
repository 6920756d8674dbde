#include "audioformats/streams/audiocluster.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A mono 16-bit memory stream whose frame i holds base + i.
IPtr<AudioMemoryStream> clusterRamp (int32 frames, int16 base)
{
	auto stream = adoptPtr (new AudioMemoryStream);
	std::vector<int16> values (static_cast<size_t> (frames));
	for (int32 i = 0; i < frames; i++)
		values[size_t (i)] = int16 (base + i);
	stream->write (frames, values.data ());
	return stream;
}

std::vector<int16> readInts (AudioStream& stream, int64 at, int32 count, int32* result = nullptr)
{
	std::vector<int16> out (size_t (count), -1);
	AudioAccessStream* sample = stream.openSampleStream (kAudioOpenRead);
	EXPECT_TRUE (sample);
	if (!sample)
		return out;
	sample->seek (at);
	int32 n = sample->read (count, out.data ());
	if (result)
		*result = n;
	sample->close ();
	sample->release ();
	return out;
}

// The segments as {offset, length, start, stream index in the given list (-1 silence)}.
std::vector<std::vector<int64>> layoutOf (AudioCluster& cluster, const std::vector<AudioStream*>& known)
{
	std::vector<std::vector<int64>> out;
	for (int32 i = 0; i < cluster.countSegments (); i++)
	{
		AClusterSegment* s = cluster.getSegment (i);
		int64 index = -1;
		for (size_t k = 0; k < known.size (); k++)
			if (known[k] == s->stream)
				index = int64 (k);
		out.push_back ({s->offset, s->length, s->start, index});
	}
	return out;
}

struct ClusterFiles : ::testing::Test
{
	vdtest::TempFolder folder;
	ClusterFiles () { registerWaveFileHandler (); }
	~ClusterFiles () override { unregisterWaveFileHandler (); }

	// A mono 16-bit WAVE file whose frame i holds base + i.
	IPtr<AudioFile> waveFile (const char* name, int32 frames, int16 base)
	{
		std::string full = folder.path ().string () + "/" + name;
		auto path = adoptPtr (new FNPath (vdtest::utf16 (full).c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (48000.f);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> values (static_cast<size_t> (frames));
		for (int32 i = 0; i < frames; i++)
			values[size_t (i)] = int16 (base + i);
		EXPECT_EQ (stream->write (frames, values.data ()), frames);
		stream->close ();
		stream->release ();
		return adoptPtr (new AudioFile (path.get (), false));
	}
	// A mono 16-bit WAVE file to be recorded (nothing written yet).
	IPtr<AudioFile> newTake (const char* name)
	{
		std::string full = folder.path ().string () + "/" + name;
		auto path = adoptPtr (new FNPath (vdtest::utf16 (full).c_str (), FPath::kFile));
		auto take = adoptPtr (new AudioFile (path.get (), true));
		take->setChannelCount (1);
		take->setSampleSize (16);
		take->setSampleRate (48000.f);
		return take;
	}
};

} // namespace

TEST (AudioCluster, ReadsSilenceAroundItsSegmentsInTheClustersFormat)
{
	auto a = clusterRamp (100, 1000);
	auto cluster = adoptPtr (new AudioCluster (a.get ()));
	EXPECT_EQ (cluster->getFrameCount (), 100);
	EXPECT_EQ (cluster->getSampleRate (), 44100.f);
	int32 result = 0;
	std::vector<int16> got = readInts (*cluster, -30, 100, &result);
	EXPECT_EQ (result, 100);
	EXPECT_EQ (got[29], 0);
	EXPECT_EQ (got[30], 1000);
	EXPECT_EQ (got[99], 1069);
	got = readInts (*cluster, 98, 4, &result);
	EXPECT_EQ (got, (std::vector<int16>{1098, 1099, 0, 0})); // past the end: silence, not the end
	EXPECT_EQ (result, 4);

	auto bytes = adoptPtr (new AudioMemoryStream);
	bytes->setSampleSize (8);
	bytes->setSampleFormat (0);
	uint8 one[2] = {7, 9};
	bytes->write (2, one);
	auto unsignedCluster = adoptPtr (new AudioCluster (bytes.get ()));
	uint8 out[4] = {};
	AudioAccessStream* sample = unsignedCluster->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (sample);
	sample->seek (-1);
	EXPECT_EQ (sample->read (4, out), 4);
	EXPECT_EQ (std::vector<uint8> (out, out + 4), (std::vector<uint8>{128, 7, 9, 128}));
	sample->release ();
}

TEST (AudioCluster, RangesAreRemovedInsertedAndMerged)
{
	auto a = clusterRamp (100, 1000);
	auto b = clusterRamp (50, 3000);
	std::vector<AudioStream*> known {a.get (), b.get ()};
	auto cluster = adoptPtr (new AudioCluster (a.get ()));

	EXPECT_TRUE (cluster->removeRange (10, 5));
	EXPECT_EQ (layoutOf (*cluster, known), (std::vector<std::vector<int64>>{{0, 10, 0, 0}, {15, 85, 10, 0}}));
	EXPECT_TRUE (cluster->isReadOnly ()); // two segments
	EXPECT_EQ (readInts (*cluster, 8, 4), (std::vector<int16>{1008, 1009, 1015, 1016}));
	EXPECT_TRUE (cluster->insertRange (10, 5, a.get (), 10));
	EXPECT_EQ (layoutOf (*cluster, known), (std::vector<std::vector<int64>>{{0, 100, 0, 0}}));

	// Another stream inside, silence after the end, a whole range replaced.
	EXPECT_TRUE (cluster->insertRange (20, 10, b.get (), 5));
	EXPECT_EQ (cluster->getFrameCount (), 110);
	EXPECT_TRUE (cluster->insertRange (160, 4, b.get (), 0));
	EXPECT_EQ (layoutOf (*cluster, known), (std::vector<std::vector<int64>>{{0, 20, 0, 0},
	                                                                       {5, 10, 20, 1},
	                                                                       {20, 80, 30, 0},
	                                                                       {0, 50, 110, -1},
	                                                                       {0, 4, 160, 1}}));
	EXPECT_EQ (readInts (*cluster, 18, 4), (std::vector<int16>{1018, 1019, 3005, 3006}));
	EXPECT_EQ (readInts (*cluster, 108, 3), (std::vector<int16>{1098, 1099, 0}));
	EXPECT_FALSE (cluster->insertRange (0, 10, b.get (), 45)); // the source holds only 5 of them
	EXPECT_FALSE (cluster->insertRange (-1, 1, nullptr, 0));

	EXPECT_TRUE (cluster->replaceRange (0, 30, nullptr));
	EXPECT_EQ (layoutOf (*cluster, known)[0], (std::vector<int64>{0, 30, 0, -1}));
	EXPECT_EQ (cluster->getFrameCount (), 164);

	// A copy of a range, the range taken out as silence.
	IPtr<AudioCluster> copy = adoptPtr (cluster->takeRange (25, 10));
	ASSERT_TRUE (copy);
	EXPECT_EQ (layoutOf (*copy, known), (std::vector<std::vector<int64>>{{0, 5, 0, -1}, {20, 5, 5, 0}}));
	EXPECT_EQ (layoutOf (*cluster, known)[0], (std::vector<int64>{0, 35, 0, -1}));
	EXPECT_EQ (copy->getFirstStream (), a.get ());
	EXPECT_EQ (cluster->copyRange (500, 10), nullptr);

	EXPECT_TRUE (cluster->removeRange (0, 1000));
	EXPECT_EQ (layoutOf (*cluster, known), (std::vector<std::vector<int64>>{{0, 0, 0, -1}}));
	EXPECT_EQ (cluster->getFrameCount (), 0);
	EXPECT_TRUE (cluster->insertRange (0, 3, b.get (), 1));
	EXPECT_EQ (layoutOf (*cluster, known), (std::vector<std::vector<int64>>{{1, 3, 0, 1}}));
}

TEST (AudioCluster, RangeEqualityAndSegmentQueries)
{
	auto a = clusterRamp (100, 1000);
	auto b = clusterRamp (50, 3000);
	auto one = adoptPtr (new AudioCluster (a.get ()));
	one->insertRange (40, 10, b.get (), 0);
	auto other = adoptPtr (new AudioCluster (*one));
	EXPECT_TRUE (one->isEqual (other.get ()));
	EXPECT_TRUE (one->rangeEquals (*other, 30, 20, true));
	other->removeRange (45, 1);
	other->insertRange (45, 1, b.get (), 6); // frame 45 now from another place
	EXPECT_TRUE (one->rangeEquals (*other, 0, 45, false));
	EXPECT_FALSE (one->rangeEquals (*other, 0, 50, false));
	EXPECT_FALSE (one->isEqual (other.get ()));
	EXPECT_TRUE (one->rangeEquals (*other, -10, 5, false)); // nothing left after the start

	EXPECT_EQ (one->findFileSegmentAt (0)->start, 0);
	EXPECT_EQ (one->findFileSegmentAt (45)->stream, b.get ());
	EXPECT_EQ (one->nextFileSegment (one->findFileSegmentAt (45))->start, 50);
	CmArray list;
	one->collectSegments (list, 39, 50);
	EXPECT_EQ (list.size (), 3);
	AClusterSegment x (nullptr, 0, 10, 0), y (nullptr, 0, 5, 9), z (nullptr, 0, 5, 10);
	EXPECT_TRUE (x.overlaps (y));
	EXPECT_FALSE (x.overlaps (z));

	one->makePrimaryStream (b.get ());
	EXPECT_EQ (one->getFirstStream (), b.get ());
	auto assigned = adoptPtr (new AudioCluster);
	assigned->assign (one.get ());
	EXPECT_TRUE (assigned->isEqual (one.get ()));
	assigned->assign (a.get ());
	EXPECT_EQ (assigned->countSegments (), 1);
	EXPECT_EQ (assigned->getFrameCount (), 100);
}

TEST_F (ClusterFiles, FilesOpenShortenALoneSegmentAndGrowWhenRecordedInto)
{
	auto a = waveFile ("a.wav", 100, 1000);
	auto b = waveFile ("b.wav", 60, 5000);
	auto cluster = adoptPtr (new AudioCluster (a.get ()));
	EXPECT_TRUE (cluster->isWholeFile ());
	EXPECT_FALSE (cluster->isReadOnly ());
	EXPECT_EQ (cluster->getAudioFile (), a.get ());
	EXPECT_EQ (cluster->getSampleRate (), 48000.f);
	cluster->insertRange (100, 60, b.get (), 0);
	EXPECT_EQ (cluster->countFiles (), 2);
	EXPECT_EQ (cluster->getFile (1), b.get ());
	EXPECT_FALSE (cluster->isWholeFile ());
	EXPECT_TRUE (cluster->open ());
	EXPECT_TRUE (cluster->checkFile (1));
	EXPECT_EQ (readInts (*cluster, 98, 4), (std::vector<int16>{1098, 1099, 5000, 5001}));

	// Through an accessor in another format: the cluster reads as one stream.
	audiotest::KernelScope kernels;
	AudioAccessor accessor (cluster.get (), kAudioOpenRead, true);
	ASSERT_TRUE (accessor.isOpen ());
	accessor.setBitsPerSample (32);
	accessor.setSampleFormat (2);
	accessor.setFrameSize (4);
	float frames[160] = {};
	EXPECT_EQ (accessor.readFrames (160, frames), 160);
	EXPECT_FLOAT_EQ (frames[159], 5059.f / 32768.f);

	// A lone segment longer than its file is shortened; with two it fails.
	auto lone = adoptPtr (new AudioCluster (a.get ()));
	lone->removeRange (0, 1000);
	lone->insertRange (0, 100, a.get (), 0);
	lone->getSegment (0)->setLength (150);
	EXPECT_TRUE (lone->open ());
	EXPECT_EQ (lone->getSegment (0)->length, 100);
	cluster->getSegment (1)->setLength (70);
	EXPECT_FALSE (cluster->open ());

	// A take recorded into a cluster of a new file grows its one segment.
	auto take = newTake ("take.wav");
	auto recorded = adoptPtr (new AudioCluster (take.get ()));
	AudioAccessStream* writer = recorded->createSampleStream (kAudioOpenReadWrite);
	ASSERT_TRUE (writer);
	int16 block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	EXPECT_EQ (writer->write (10, block), 10);
	EXPECT_EQ (writer->write (10, nullptr), 10); // a gap of silence
	EXPECT_EQ (writer->write (10, block), 10);
	EXPECT_EQ (recorded->getFrameCount (), 30);
	EXPECT_EQ (layoutOf (*recorded, {take.get ()}),
	           (std::vector<std::vector<int64>>{{0, 10, 0, 0}, {0, 10, 10, -1}, {10, 10, 20, 0}}));
	EXPECT_TRUE (writer->close ());
	writer->release ();
	EXPECT_EQ (readInts (*recorded, 8, 4), (std::vector<int16>{9, 10, 0, 0}));
	EXPECT_EQ (readInts (*recorded, 28, 4), (std::vector<int16>{9, 10, 0, 0}));
}

TEST (AudioCluster, StoredFormsArePinnedAndLyingOnesFail)
{
	auto a = clusterRamp (3, 7);
	auto cluster = adoptPtr (new AudioCluster (a.get ()));
	cluster->insertRange (3, 2, nullptr, 0);

	std::vector<uint8> body = vdtest::storeBody (*cluster->getSegment (1), kLittleEndian);
	EXPECT_EQ (body.size (), 24u); // the null object is the archive's, none here
	FMemoryStream bytes;
	{
		FSimpleArchive archive (&bytes, true);
		ASSERT_TRUE (archive.writeObject (cluster.get ()));
	}
	std::vector<uint8> stored = vdtest::bytesOf (bytes);
	// The object record: class "AudioCluster", the null path object, the
	// stream list (mode 2, one memory stream with its data and format), the
	// segment list (mode 1, the frames of the stream, then silence).
	EXPECT_EQ (vdtest::hexOf (stored), "FFFFFFFF0D000000417564696F436C757374657200000000000000020001000000FFFFFFFF12000000417564"
	                           "696F4D656D6F727953747265616D0000000A0000000A00000000000000070008000900030000000000000000"
	                           "442C47100001000100000000000000010002000000FFFFFFFF1000000041436C75737465725365676D656E74"
	                           "000000040000000000000000000000030000000000000000000000000000000500008000000000000000000"
	                           "000000002000000000000000300000000000000");
	bytes.rewind ();
	IPtr<AudioCluster> back;
	{
		FSimpleArchive archive (&bytes, false);
		back = adoptPtr (FCast<AudioCluster> (archive.readObject ("AudioCluster")));
	}
	ASSERT_TRUE (back);
	EXPECT_EQ (back->countSegments (), 2);
	EXPECT_EQ (back->getFrameCount (), 5);
	EXPECT_EQ (readInts (*back, 0, 5), (std::vector<int16>{7, 8, 9, 0, 0}));
	EXPECT_EQ (back->getSegment (0)->stream, back->getFirstStream ());

	FAttributes attributes;
	ASSERT_TRUE (cluster->storeAttributes (attributes));
	auto fromAttributes = adoptPtr (new AudioCluster);
	ASSERT_TRUE (fromAttributes->loadAttributes (attributes));
	EXPECT_TRUE (fromAttributes->isEqual (cluster.get ()));

	// Every cut of the stored form fails or gives a cluster that holds together.
	for (size_t cut = 0; cut < stored.size (); cut++)
	{
		FMemoryStream part;
		part.writeRaw (stored.data (), int64 (cut));
		part.rewind ();
		FSimpleArchive archive (&part, false);
		IPtr<CmObject> object = adoptPtr (archive.readObject ("AudioCluster"));
		auto* partial = object ? FCast<AudioCluster> (object.get ()) : nullptr;
		if (partial)
		{
			EXPECT_EQ (partial->getFrameCount (), 5) << cut;
		}
	}
	// Segments that do not follow each other or have negative sizes fail.
	struct Case
	{
		const char* what;
		int64 offset, length, start;
	} lies[] = {{"a gap", 0, 2, 4}, {"a negative length", 0, -2, 3}, {"a negative offset", -1, 2, 3}};
	for (const Case& c : lies)
	{
		FAttributes lying;
		cluster->storeAttributes (lying);
		auto segment = adoptPtr (new AClusterSegment (nullptr, c.offset, c.length, c.start));
		lying.appendObject ("Segments", segment.get (), false);
		EXPECT_FALSE (AudioCluster ().loadAttributes (lying)) << c.what;
	}
	// A segment of the stream whose last frame lies beyond the 64-bit range.
	{
		FAttributes lying;
		cluster->storeAttributes (lying);
		auto segment = adoptPtr (new AClusterSegment (a.get (), INT64_MAX - 1, 2, 5));
		lying.appendObject ("Segments", segment.get (), false);
		auto far = adoptPtr (new AudioCluster);
		EXPECT_FALSE (far->loadAttributes (lying));
	}
	FAttributes foreign;
	cluster->storeAttributes (foreign);
	auto stranger = clusterRamp (5, 0);
	auto segment = adoptPtr (new AClusterSegment (stranger.get (), 0, 1, 5));
	foreign.appendObject ("Segments", segment.get (), false);
	EXPECT_FALSE (AudioCluster ().loadAttributes (foreign)); // a stream outside the list
}

TEST_F (ClusterFiles, AGrowingLoneSegmentKeepsItsTableAnEditBuildsANewOne)
{
	// A take recorded into a cluster grows its one segment at every block:
	// the table readers take stays and shows the new length; files and the
	// pool's count of cluster changes stay as they were.
	auto take = newTake ("take.wav");
	auto recorded = adoptPtr (new AudioCluster (take.get ()));
	AudioAccessStream* writer = recorded->createSampleStream (kAudioOpenReadWrite);
	ASSERT_TRUE (writer);
	int16 block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	ASSERT_EQ (writer->write (10, block), 10);
	AudioCluster::Table* first = recorded->acquireTable ();
	const uint32 generation = AudioCluster::getFilesGeneration ();
	ASSERT_EQ (writer->write (10, block), 10);
	AudioCluster::Table* grown = recorded->acquireTable ();
	EXPECT_EQ (grown, first);
	EXPECT_EQ (first->getFrameCount (), 20);
	std::vector<AudioCluster::Piece> pieces;
	EXPECT_EQ (first->copyPieces (pieces), 20);
	ASSERT_EQ (pieces.size (), 1u);
	EXPECT_EQ (pieces[0].length, 20);
	EXPECT_EQ (pieces[0].stream, take.get ());
	EXPECT_EQ (AudioCluster::getFilesGeneration (), generation);
	grown->release ();

	// A gap of silence is a new segment: a new table, the old one as it was.
	ASSERT_EQ (writer->write (10, nullptr), 10);
	AudioCluster::Table* gapped = recorded->acquireTable ();
	EXPECT_NE (gapped, first);
	EXPECT_EQ (gapped->countPieces (), 2);
	EXPECT_EQ (gapped->getFrameCount (), 30);
	EXPECT_EQ (first->getFrameCount (), 20);
	EXPECT_NE (AudioCluster::getFilesGeneration (), generation);
	first->release ();
	// Past the first of several segments every growth builds a table.
	ASSERT_EQ (writer->write (10, block), 10);
	AudioCluster::Table* later = recorded->acquireTable ();
	EXPECT_NE (later, gapped);
	EXPECT_EQ (later->getFrameCount (), 40);
	gapped->release ();
	later->release ();
	EXPECT_TRUE (writer->close ());
	writer->release ();
	EXPECT_EQ (readInts (*recorded, 18, 4), (std::vector<int16>{9, 10, 0, 0}));

	// A file that grew under its lone segment (checkFrameCount's case): the
	// length follows in the same table, once.
	auto a = waveFile ("a.wav", 100, 1000);
	auto cluster = adoptPtr (new AudioCluster (a.get ()));
	ASSERT_TRUE (cluster->removeRange (60, 40));
	AudioCluster::Table* before = cluster->acquireTable ();
	EXPECT_EQ (before->getFrameCount (), 60);
	EXPECT_TRUE (cluster->syncFirstSegmentLength ());
	EXPECT_FALSE (cluster->syncFirstSegmentLength ());
	AudioCluster::Table* after = cluster->acquireTable ();
	EXPECT_EQ (after, before);
	EXPECT_EQ (cluster->getFrameCount (), 100);
	EXPECT_EQ (readInts (*cluster, 98, 2), (std::vector<int16>{1098, 1099}));
	before->release ();
	after->release ();
}

TEST_F (ClusterFiles, TheFirstSegmentFollowsItsFileAndTheLaterOnesMoveWithIt)
{
	// The file "a" holds 200 frames (1000 + i), "b" 60 (5000 + i). Each
	// layout is cut from them, the first segment's file may then claim
	// another frame count, and the sync must keep the segments following
	// each other from 0: no frame played twice, none skipped.
	using Layout = std::vector<std::vector<int64>>; // {offset, length, start, 0 a, 1 b, -1 silence}
	struct Case
	{
		const char* what;
		void (*build) (AudioCluster& cluster, AudioStream* b);
		int64 claimed; // a's frame count for the sync; 0 keeps the real 200
		bool changed;
		Layout after;
		int64 readAt;
		std::vector<int16> played;
	};
	// a's frames 20..99, then 50 of b.
	auto headCutThenB = [] (AudioCluster& c, AudioStream* b) {
		c.removeRange (0, 20);
		c.removeRange (80, 100);
		c.insertRange (80, 50, b, 0);
	};
	const std::vector<Case> cases = {
	    {"grown under the first of two", [] (AudioCluster& c, AudioStream* b) {
		     c.removeRange (100, 100);
		     c.insertRange (100, 50, b, 0);
	     },
	     0, true, {{0, 200, 0, 0}, {0, 50, 200, 1}}, 198, {1198, 1199, 5000, 5001}},
	    {"grown under a first segment whose head was cut", headCutThenB,
	     0, true, {{20, 180, 0, 0}, {0, 50, 180, 1}}, 178, {1198, 1199, 5000, 5001}},
	    {"cut shorter under the first of three", [] (AudioCluster& c, AudioStream* b) {
		     c.removeRange (150, 50);
		     c.insertRange (150, 50, b, 0);
		     c.insertRange (200, 10, nullptr, 0);
	     },
	     120, true, {{0, 120, 0, 0}, {0, 50, 120, 1}, {0, 10, 170, -1}}, 118, {1118, 1119, 5000, 5001}},
	    {"silence in front", [] (AudioCluster& c, AudioStream*) { c.insertRange (0, 10, nullptr, 0); },
	     150, false, {{0, 10, 0, -1}, {0, 200, 10, 0}}, 8, {0, 0, 1000, 1001}},
	    {"another file in front", [] (AudioCluster& c, AudioStream* b) {
		     c.removeRange (100, 100);
		     c.insertRange (0, 20, b, 0);
	     },
	     0, false, {{0, 20, 0, 1}, {0, 100, 20, 0}}, 18, {5018, 5019, 1000, 1001}},
	    {"a file ending at the first segment's offset", headCutThenB,
	     // Left as it was: the file no longer holds the segment, and reading says so.
	     20, false, {{20, 80, 0, 0}, {0, 50, 80, 1}}, 78, {-1, -1, -1, -1}},
	    {"the file as long as its segment", [] (AudioCluster& c, AudioStream* b) { c.insertRange (200, 50, b, 0); },
	     0, false, {{0, 200, 0, 0}, {0, 50, 200, 1}}, 198, {1198, 1199, 5000, 5001}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto a = waveFile ("a.wav", 200, 1000);
		auto b = waveFile ("b.wav", 60, 5000);
		auto cluster = adoptPtr (new AudioCluster (a.get ()));
		c.build (*cluster, b.get ());
		if (c.claimed > 0)
			a->setFrameCount (c.claimed);
		EXPECT_EQ (cluster->syncFirstSegmentLength (), c.changed);
		EXPECT_FALSE (cluster->syncFirstSegmentLength ());
		EXPECT_EQ (layoutOf (*cluster, {a.get (), b.get ()}), c.after);
		int64 sum = 0;
		for (const std::vector<int64>& s : c.after)
			sum += s[1];
		EXPECT_EQ (cluster->getFrameCount (), sum);
		EXPECT_EQ (readInts (*cluster, c.readAt, 4), c.played);
	}
}
