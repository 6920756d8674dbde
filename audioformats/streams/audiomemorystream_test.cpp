/*
 * Checks both streams by the sample values they deliver. memoryRamp counts up from 1 and sourceOf
 * from 1000, so a value read back tells which frame it is and, in the patch tests, whether it came
 * from the source. The tables of cases place reads and writes at several spots around the patch.
 * The storing test compares bytes, loads them again and then falsifies one field at a time.
 */
#include "audioformats/streams/audiomemorystream.h"

#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace audiotest;

namespace {

// A mono 16-bit memory stream of frames 1..n.
IPtr<AudioMemoryStream> memoryRamp (int32 n)
{
	auto stream = adoptPtr (new AudioMemoryStream);
	std::vector<int16> frames (static_cast<size_t> (n));
	std::iota (frames.begin (), frames.end (), int16 (1));
	EXPECT_EQ (stream->write (n, frames.data ()), n);
	// write left the position at n; the tests expect to start at frame 0.
	stream->seek (0);
	return stream;
}

// A mono 16-bit source of frames 1000..1000+n-1.
IPtr<MemoryAudioStream> sourceOf (int32 n)
{
	auto source = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, 1, 16), n));
	for (int32 i = 0; i < n; i++)
	{
		int16 v = int16 (1000 + i);
		std::memcpy (&source->data[size_t (2 * i)], &v, 2);
	}
	return source;
}

std::vector<int16> readAt (AudioAccessStream& stream, int64 at, int32 count, int32* result = nullptr)
{
	// Filled with -1, which neither silence nor the ramps contain, so a frame that read leaves out
	// shows up.
	std::vector<int16> out (size_t (count), -1);
	stream.seek (at);
	int32 n = stream.read (count, out.data ());
	if (result)
		*result = n;
	return out;
}

} // namespace

TEST (AudioMemoryStream, ReadsSilenceAroundItsFramesAndGrowsWhenWritten)
{
	auto stream = memoryRamp (100);
	EXPECT_EQ (stream->openSampleStream (kAudioOpenRead), static_cast<AudioAccessStream*> (stream.get ()));
	// Frames -4 to -1 are silent, then frames 0 to 5 hold 1 to 6; the position ends at -4 + 10 =
	// 6.
	std::vector<int16> got = readAt (*stream, -4, 10);
	EXPECT_EQ (got, (std::vector<int16>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
	EXPECT_EQ (stream->tell (), 6);
	got = readAt (*stream, 98, 4);
	EXPECT_EQ (got, (std::vector<int16>{99, 100, 0, 0}));

	int16 more[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
	// Overwrites frames 95 to 99 and adds 100 to 104, so the count becomes 95 + 10 = 105, not 110.
	stream->seek (95);
	EXPECT_EQ (stream->write (10, more), 10);
	EXPECT_EQ (stream->getFrameCount (), 105);
	stream->seek (-1);
	EXPECT_EQ (stream->write (1, more), 0); // nothing before frame 0

	// Unsigned 8-bit silence is 128; room opened by a write past the end too.
	AudioMemoryStream bytes;
	// Size and format are set before the write, since the frame size and the silence byte depend
	// on them.
	bytes.setSampleSize (8);
	bytes.setSampleFormat (0);
	uint8 one = 5;
	bytes.seek (3);
	EXPECT_EQ (bytes.write (1, &one), 1);
	uint8 out[6] = {};
	// Frame -1 lies before the stream, 0 to 2 are the gap, 3 holds the 5 and 4 is past the end.
	bytes.seek (-1);
	EXPECT_EQ (bytes.read (6, out), 6);
	EXPECT_EQ (std::vector<uint8> (out, out + 6), (std::vector<uint8>{128, 128, 128, 128, 5, 128}));
}

TEST (AudioMemoryStream, StoredFormsRoundTripAndLyingFormsFail)
{
	auto stream = memoryRamp (3);
	stream->setSampleRate (48000.f);
	FMemoryStream bytes;
	{
		FSimpleArchive archive (&bytes, true);
		ASSERT_TRUE (stream->store (archive));
	}
	// capacity, fill, the capacity's bytes; frames, rate, bits, channels, format, 0
	std::vector<uint8> body = vdtest::bytesOf (bytes);
	ASSERT_GE (body.size (), 18u);
	// The fields behind the data take 8 + 4 + 2 + 2 + 4 + 4 = 24 bytes, lowest byte first; 48000
	// as a float is 0x473B8000, hence 0, 0x80, 0x3B, 0x47.
	EXPECT_EQ (std::vector<uint8> (body.end () - 24, body.end ()),
	           (std::vector<uint8>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3B, 0x47, 16, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
	EXPECT_EQ (body.size (), 8u + 10u + 24u); // capacity and fill, header and three frames, the rest

	auto back = adoptPtr (new AudioMemoryStream);
	bytes.rewind ();
	{
		FSimpleArchive archive (&bytes, false);
		ASSERT_TRUE (back->load (archive));
	}
	EXPECT_TRUE (back->isEqual (stream.get ()));
	EXPECT_EQ (back->getFrameCount (), 3);
	EXPECT_EQ (back->getSampleRate (), 48000.f);

	FAttributes attributes;
	ASSERT_TRUE (stream->storeAttributes (attributes));
	auto fromAttributes = adoptPtr (new AudioMemoryStream);
	ASSERT_TRUE (fromAttributes->loadAttributes (attributes));
	EXPECT_TRUE (fromAttributes->isEqual (stream.get ()));
	EXPECT_EQ (readAt (*fromAttributes, 0, 3), (std::vector<int16>{1, 2, 3}));

	// Each case changes one field of the true 3 frames, 16 bits, 1 channel and 48000, so that
	// field must cause the refusal. The data holds 6 bytes of frames: 4 mono frames would need 8,
	// and 3 stereo frames 12.
	struct Case
	{
		const char* what;
		int64 frames;
		int16 bits, channels;
		float rate = 48000.f;
	} lies[] = {{"more frames than data", 4, 16, 1},
	            {"negative frames", -1, 16, 1},
	            {"no channels", 3, 16, 0},
	            {"odd sample size", 3, 12, 1},
	            {"wider frames than data", 3, 16, 2},
	            // Rates no audio has would scale positions beyond any frame count.
	            {"no rate", 3, 16, 1, 0.f},
	            {"a tiny rate", 3, 16, 1, 1e-30f},
	            {"a rate beyond 10 MHz", 3, 16, 1, 2e7f},
	            {"an infinite rate", 3, 16, 1, INFINITY},
	            {"a rate that is no number", 3, 16, 1, NAN}};
	for (const Case& c : lies)
	{
		FAttributes lying;
		stream->storeAttributes (lying);
		lying.setInt ("FrameCount", c.frames);
		lying.setInt ("Sample Size", c.bits);
		lying.setInt ("Channels", c.channels);
		lying.setFloat ("Rate", c.rate);
		EXPECT_FALSE (AudioMemoryStream ().loadAttributes (lying)) << c.what;

		// Keeps the sizes and data bytes and replaces the last 24, so load meets the same lie as
		// loadAttributes.
		std::vector<uint8> cut = body;
		cut.resize (body.size () - 24);
		FMemoryStream tail;
		tail.writeRaw (cut.data (), int64 (cut.size ()));
		// Set before the numbers are written, as the kept bytes already use this order.
		tail.byteOrder = bytes.byteOrder;
		tail.writeInt64 (c.frames);
		tail.writeFloat (c.rate);
		tail.writeInt16 (c.bits);
		tail.writeInt16 (c.channels);
		tail.writeInt32 (1);
		tail.writeInt32 (0);
		tail.rewind ();
		FSimpleArchive archive (&tail, false);
		EXPECT_FALSE (AudioMemoryStream ().load (archive)) << c.what;
	}
	FAttributes empty;
	EXPECT_FALSE (AudioMemoryStream ().loadAttributes (empty));
}

TEST (AudioManipStream, PatchesReadInPlaceOfTheSource)
{
	auto source = sourceOf (100);
	auto manip = adoptPtr (new AudioManipStream (source.get ()));
	EXPECT_EQ (manip->createSampleStream (kAudioOpenRead), static_cast<AudioAccessStream*> (manip.get ()));
	EXPECT_EQ (source->opened, 0);
	ASSERT_TRUE (manip->openSampleStream (kAudioOpenRead));
	ASSERT_TRUE (manip->openSampleStream (kAudioOpenRead));
	// The second open was counted in manip and did not reach the source.
	EXPECT_EQ (source->opened, 1);
	EXPECT_EQ (manip->getFrameCount (), 100);

	int16 patch[5] = {1, 2, 3, 4, 5};
	manip->seek (20);
	EXPECT_EQ (manip->write (5, patch), 5);
	EXPECT_EQ (manip->tell (), 25);
	EXPECT_EQ (manip->getFirst (), 20);
	EXPECT_EQ (manip->getLast (), 24);

	struct Case
	{
		int64 at;
		int32 count;
		std::vector<int16> expected;
	} cases[] = {
	    {10, 4, {1010, 1011, 1012, 1013}},       // before the patch
	    {21, 3, {2, 3, 4}},                      // inside
	    {23, 4, {4, 5, 1025, 1026}},             // from inside to after
	    {17, 5, {1017, 1018, 1019, 1, 2}},       // exactly 3 frames from the source
	    {18, 9, {1018, 1019, 1, 2, 3, 4, 5, 1025, 1026}}, // around it
	};
	for (const Case& c : cases)
	{
		int32 result = 0;
		EXPECT_EQ (readAt (*manip, c.at, c.count, &result), c.expected) << c.at;
		EXPECT_EQ (result, c.count) << c.at;
		EXPECT_EQ (manip->tell (), c.at + c.count) << c.at;
	}
	int32 result = 0;
	readAt (*manip, 98, 4, &result);
	EXPECT_EQ (result, 2); // the source alone answers its own result
	// Asks for frames 22 to 101. The patch gives 22 to 24, and of the 77 frames behind it the
	// source has 75.
	readAt (*manip, 22, 80, &result);
	EXPECT_EQ (result, -1); // the source ended inside the read

	EXPECT_TRUE (manip->close ());
	// The last read left the source at its end, so the position is 100 and not 22 + 80 = 102.
	EXPECT_EQ (manip->tell (), 100); // one close: the source is still open
	EXPECT_TRUE (manip->close ());
	EXPECT_EQ (manip->tell (), kAudioResultFailed);
}

TEST (AudioManipStream, WritesGrowThePatchAsOneRangeFromTheSource)
{
	// The first write puts 1 to 4 on frames 20 to 23. A second one at 27 leaves the gap 24 to 26,
	// which must read 1024 to 1026; one at 16 covers 16 and 17 and leaves 18 and 19 to the source.
	struct Case
	{
		const char* what;
		int64 second;                  ///< where the second write of 2 frames starts
		int64 first, last;             ///< the patch afterwards
		std::vector<int16> from20to29; ///< frames 20..29 read back
	} cases[] = {
	    {"overlapping the end", 23, 20, 24, {1, 2, 3, 7, 7, 1025, 1026, 1027, 1028, 1029}},
	    {"growing at the front", 19, 19, 23, {7, 2, 3, 4, 1024, 1025, 1026, 1027, 1028, 1029}},
	    {"after a gap", 27, 20, 28, {1, 2, 3, 4, 1024, 1025, 1026, 7, 7, 1029}},
	    {"before a gap", 16, 16, 23, {1, 2, 3, 4, 1024, 1025, 1026, 1027, 1028, 1029}},
	};
	for (const Case& c : cases)
	{
		auto source = sourceOf (100);
		auto manip = adoptPtr (new AudioManipStream (source.get ()));
		ASSERT_TRUE (manip->openSampleStream (kAudioOpenReadWrite));
		int16 first[4] = {1, 2, 3, 4}, second[2] = {7, 7};
		manip->seek (20);
		manip->write (4, first);
		manip->seek (c.second);
		EXPECT_EQ (manip->write (2, second), 2) << c.what;
		EXPECT_EQ (manip->tell (), c.second + 2) << c.what;
		EXPECT_EQ (manip->getFirst (), c.first) << c.what;
		EXPECT_EQ (manip->getLast (), c.last) << c.what;
		EXPECT_EQ (readAt (*manip, 20, 10), c.from20to29) << c.what;
		// Here the filled gap lies before the window of frames 20 to 29, so it is read separately.
		if (c.second == 16)
		{
			EXPECT_EQ (readAt (*manip, 16, 4), (std::vector<int16>{7, 7, 1018, 1019})) << c.what;
		}
		manip->close ();
	}
}
