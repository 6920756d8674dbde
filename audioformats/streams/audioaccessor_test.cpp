/*
 * Checks sample access through AudioAccessor against streams held in memory, mostly ramps in which
 * a sample's value is its frame number, so a value read tells which stream frame it came from. The
 * usual path is to make a stream, open an accessor on it, set the wanted format through the
 * setters, and then compare reads, writes and seeks with worked-out numbers or with a second
 * accessor. Different rates bring the resampler in, where counts and positions are in the
 * accessor's frames and not the stream's. The last record test needs no stream and covers the
 * defaults and stored forms of AudioFormat.
 */
#include "audioformats/streams/audioaccessor.h"

#include "audioformats/streams/audioconvertertestsupport.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace audiotest;

namespace {

// The values wrap at 20000 to stay inside 16 bits, so a test that needs a steady slope must stay
// below that frame. Channels after the first carry the negated value: frame 5 of a stereo ramp is
// 5, -5, which makes swapped channels visible and lets a mono mix cancel to zero.
IPtr<MemoryAudioStream> rampStream (float rate, int64 frames, int16 channels = 1)
{
	auto s = adoptPtr (new MemoryAudioStream (streamFormat (rate, channels, 16), frames));
	auto* samples = reinterpret_cast<int16*> (s->data.data ());
	for (int64 f = 0; f < frames; f++)
		for (int16 c = 0; c < channels; c++)
			samples[f * channels + c] = int16 ((f % 20000) * (c ? -1 : 1));
	return s;
}

} // namespace

class Accessor : public ::testing::Test
{
protected:
	// Built before each test body and destroyed after it, so the accessors and streams held by a
	// body's local pointers are gone first.
	KernelScope kernels;
};

TEST_F (Accessor, ResampledPositionsCountStreamFrames)
{
	auto s = rampStream (48000.f, 10000);
	auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, false));
	ASSERT_TRUE (a->isOpen ());
	a->setSampleRate (44100.f);
	EXPECT_TRUE (a->needsConversion ());
	// 10000 * 44100 / 48000 is 9187.5, and the half frame is dropped.
	EXPECT_EQ (a->getFrameCount (), 9187);
	std::vector<int16> out (441);
	EXPECT_EQ (a->readFrames (441, out.data ()), 441);
	// 481 stream frames were read (linear interpolation starts on the second
	// frame); counted at the accessor's rate that is 441 again, not 440.
	EXPECT_EQ (a->getPosition (), 441);
	// The position is kept in whole stream frames, so a seek can land one frame short: 1000 *
	// 48000 / 44100 is 1088.4, held as 1088, and 1088 * 44100 / 48000 is 999.6, answered as 999.
	// Callers must use the returned frame and not the one they asked for.
	EXPECT_EQ (a->setPosition (1000), 999);
	EXPECT_EQ (a->getPosition (), 999);
}

TEST_F (Accessor, ResampledReadsNeverPassTheCallersCount)
{
	// Reads of 100 frames into buffers of exactly 100 frames: outputs the
	// resampler still owes come with the next read, and the ramp stays intact.
	for (bool quality : {false, true})
	{
		auto s = rampStream (22050.f, 3000);
		auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, quality));
		a->setSampleRate (48000.f);
		a->setBitsPerSample (32);
		a->setSampleFormat (2);
		std::vector<float> all;
		// 3000 stream frames give about 6531 outputs, so 200 rounds of 100 are more than enough
		// and the loop leaves through the break at the end of the stream.
		for (int round = 0; round < 200; round++)
		{
			std::vector<float> exact (100);
			int32 got = a->readFrames (100, exact.data ());
			ASSERT_GE (got, 0);
			ASSERT_LE (got, 100);
			if (got == 0)
				break;
			// A short read may come just once, at the end of the stream. If the resampler held
			// back outputs in mid-stream, the following read would still deliver frames and fail
			// here.
			if (got < 100)
			{
				EXPECT_EQ (a->readFrames (100, exact.data ()), 0) << "only the end gives short reads";
			}
			all.insert (all.end (), exact.begin (), exact.begin () + got);
		}
		// The tolerance leaves room for frames the resampler uses up at the start and end.
		EXPECT_NEAR (double (all.size ()), 3000.0 * 48000 / 22050, 80.0) << quality;
		const double step = 22050.0 / 48000.0;
		// Output k stands for stream frame k * 0.459375, so output 1000 must be close to 459.4
		// once scaled back from float to 16-bit units. A lost or repeated frame at a block border
		// would shift the later values. The first 100 and last 200 outputs are left out, as the
		// filter's edges reach into them.
		for (size_t k = 100; k + 200 < all.size (); k++)
			ASSERT_NEAR (all[k] * 32768.0, double (k) * step, 0.05) << "quality " << quality << " output " << k;
	}
}

TEST_F (Accessor, ResampledPlanarReadsKeepChannelsCountFramesApart)
{
	auto s = rampStream (48000.f, 2000, 2);
	auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, false));
	a->setSampleRate (44100.f);
	a->setBitsPerSample (32);
	a->setSampleFormat (2);
	a->setFrameFormat (1);
	// Two channels of 100 frames each: the second channel starts at index 100, and the count given
	// to readFrames is in frames, not samples.
	std::vector<float> planar (200);
	ASSERT_EQ (a->readFrames (100, planar.data ()), 100);
	for (int f = 0; f < 100; f++)
		ASSERT_EQ (planar[size_t (100 + f)], -planar[size_t (f)]) << f;
	// Output 99 lies near stream frame 107.8, while a plain copy without resampling would give 99
	// and fail.
	EXPECT_GT (planar[99], 100.f / 32768);
}

TEST_F (Accessor, ResultCodesAndAClosedAccessor)
{
	auto s = rampStream (44100.f, 100);
	auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, false));
	int16 frame[4] = {};
	EXPECT_EQ (a->readFrames (-1, frame), kAudioResultFailed);
	// Seeking past the 100 frames is allowed and the position is kept; it is the read that reports
	// the end, without moving the position.
	a->setPosition (500);
	EXPECT_EQ (a->readFrames (1, frame), kAudioResultEnd);
	EXPECT_EQ (a->getPosition (), 500);

	a->setSampleRate (48000.f);
	EXPECT_EQ (a->writeFrames (10, nullptr, false), kAudioResultNotImplemented);

	// A null stream leaves the accessor closed. Positions then come back as the result code
	// widened to 64 bits, so callers must tell it apart from a frame number, while the frame count
	// is simply 0.
	auto closed = adoptPtr (new AudioAccessor (static_cast<AudioStream*> (nullptr), kAudioOpenRead, false));
	EXPECT_FALSE (closed->isOpen ());
	EXPECT_EQ (closed->readFrames (1, frame), kAudioResultFailed);
	EXPECT_EQ (closed->writeFrames (1, frame, false), kAudioResultFailed);
	EXPECT_EQ (closed->getPosition (), int64 (kAudioResultFailed));
	EXPECT_EQ (closed->setPosition (3), int64 (kAudioResultFailed));
	EXPECT_EQ (closed->getFrameCount (), 0);
	EXPECT_FALSE (closed->needsConversion ());
}

TEST_F (Accessor, PositionsScaledBetweenRatesFarApartStayInRange)
{
	// A stream at 10 MHz read at 1 Hz: a far position scaled to stream
	// frames passes the 64-bit range and is held at its end; the position
	// scaled back stays a frame count at the accessor's rate.
	auto s = rampStream (1e7f, 100);
	auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, false));
	a->setSampleRate (1.f);
	// The seek is held at INT64_MAX stream frames, which at 10,000,000 stream frames per accessor
	// frame is 922337203685. Both seeks in the loop pass that limit, so both give the same answer.
	const int64 held = INT64_MAX / 10000000;
	for (int64 frame : {INT64_MAX / 4, INT64_MAX})
	{
		SCOPED_TRACE (frame);
		EXPECT_EQ (a->setPosition (frame), held);
		EXPECT_EQ (a->getPosition (), held);
		int16 out[4] = {};
		EXPECT_EQ (a->readFrames (4, out), kAudioResultEnd);
	}
	// 100 frames at 10 MHz last a hundred-thousandth of a second, less than one frame at 1 Hz.
	EXPECT_EQ (a->getFrameCount (), 0);
	// Rates that are no rates scale nothing.
	for (float rate : {0.f, -1.f, INFINITY, NAN})
	{
		a->setSampleRate (rate);
		EXPECT_EQ (a->setPosition (1000), 0) << rate;
	}
}

TEST_F (Accessor, SettersKeepTheFrameSizeConsistent)
{
	auto a = adoptPtr (new AudioAccessor (static_cast<AudioStream*> (nullptr), kAudioOpenRead, false));
	a->setChannelCount (2);
	a->setBitsPerSample (24);
	// 8 bytes for two channels put each 24-bit sample in a 4-byte container. Setting 24 bits again
	// must keep that padding, whereas 16 bits goes back to packed samples, 2 * 2 = 4 bytes.
	a->setFrameSize (8);
	a->setBitsPerSample (24);
	EXPECT_EQ (a->getFrameSize (), 8);
	a->setBitsPerSample (16);
	EXPECT_EQ (a->getFrameSize (), 4);

	auto b = adoptPtr (new AudioAccessor (static_cast<AudioStream*> (nullptr), kAudioOpenRead, false));
	b->setBitsPerSample (16);
	b->setFrameSize (2);
	b->setChannelCount (2);
	EXPECT_EQ (b->getFrameSize (), 4);
	// 2 bytes over two channels leave one byte per sample, so the sample size has to drop from 16
	// to 8 bits.
	b->setFrameSize (2);
	EXPECT_EQ (b->getBitsPerSample (), 8);

	auto s = rampStream (44100.f, 10);
	auto c = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, false));
	EXPECT_FALSE (c->needsConversion ());
	// Gain alone forces the converting path, even when the formats are equal.
	c->setScaleFactor (0.5f);
	EXPECT_TRUE (c->needsConversion ());
}

TEST_F (Accessor, ReadsWithGainChannelMappingAndSeparateBuffers)
{
	// A stereo 16-bit stream read as mono floats at half gain.
	auto s = rampStream (44100.f, 64, 2);
	auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, false));
	a->setBitsPerSample (32);
	a->setSampleFormat (2);
	a->setChannelCount (1);
	a->setScaleFactor (0.5f);
	std::vector<float> mono (64);
	ASSERT_EQ (a->readFrames (64, mono.data ()), 64);
	for (int f = 0; f < 64; f++)
		ASSERT_EQ (mono[size_t (f)], 0.f) << f; // left + right = 0

	// A stream of separate channel buffers read interleaved.
	auto planar = adoptPtr (new MemoryAudioStream (streamFormat (44100.f, 2, 16, 1, 2), 8));
	auto* x = reinterpret_cast<int16*> (planar->data.data ());
	for (int i = 0; i < 16; i++)
		x[i] = int16 (i);
	auto b = adoptPtr (new AudioAccessor (planar.get (), kAudioOpenRead, false));
	// Asks for interleaved frames from a stream that hands out one buffer per channel. The values
	// must return in the order they lie in data, so frame f holds 2f and 2f + 1.
	b->setFrameFormat (0);
	std::vector<int16> frames (16);
	ASSERT_EQ (b->readFrames (8, frames.data ()), 8);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ (frames[size_t (i)], i);
}

TEST_F (Accessor, WritesConvertIntoTheStreamFormat)
{
	auto s = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, 2, 24, 1, 2)));
	// Opened for both directions because the same accessor reads its own frames back after seeking
	// to 0.
	auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenReadWrite, false));
	a->setBitsPerSample (32);
	a->setSampleFormat (2);
	a->setFrameFormat (0);
	const float frames[4] = {0.5f, -0.5f, 1.f, -1.f};
	EXPECT_EQ (a->writeFrames (2, const_cast<float*> (frames), false), 2);
	EXPECT_EQ (a->getPosition (), 2);
	a->setPosition (0);
	std::vector<float> back (4);
	ASSERT_EQ (a->readFrames (2, back.data ()), 2);
	EXPECT_EQ (back[0], 0.5f);
	EXPECT_EQ (back[1], -0.5f);
	// Full scale has no positive 24-bit value, so 1.0 is clipped to 8388607 / 8388608, while -1.0
	// fits exactly.
	EXPECT_EQ (back[2], 8388607.f / 8388608.f);
	EXPECT_EQ (back[3], -1.f);
}

TEST_F (Accessor, StreamsHandOutAccessorsAndClonesOpenTheirOwn)
{
	auto s = rampStream (44100.f, 50);
	IAudioStreamAccessor* face = s->createAccessor ();
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (face->getBitsPerSample (), 16);
	EXPECT_EQ (s->opened, 1);
	face->setPosition (7);

	// Borrows the reference that face holds, so it must not be used after face is released below.
	auto* a = static_cast<AudioAccessor*> (face);
	auto copy = adoptPtr (a->clone ());
	// The count of opened sample streams shows that the clone has its own, which is why its read
	// moves from frame 7 while the original stays there.
	EXPECT_EQ (s->opened, 2);
	EXPECT_EQ (copy->getPosition (), 7);
	int16 one = 0;
	EXPECT_EQ (copy->readFrames (1, &one), 1);
	EXPECT_EQ (one, 7);
	EXPECT_EQ (face->getPosition (), 7);

	auto other = adoptPtr (new AudioAccessor (static_cast<AudioStream*> (nullptr), 5, false));
	other->setFormatFrom (face);
	EXPECT_EQ (other->getBitsPerSample (), 16);
	other->setFormatFromStream (static_cast<IAudioStream*> (s.get ()), false);
	EXPECT_EQ (other->getSampleRate (), 44100.f);
	face->release ();

	// A clone keeps the stream's format as its original took it (not the
	// defaults): no conversion, the same frames, at a rate and size other
	// than 44.1 kHz and 16 bits.
	auto wide = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, 2, 24), 8));
	// Multiplying by 7 keeps the 48 bytes distinct even where they wrap at 256, so a misplaced
	// byte shows. A frame is 2 * 3 = 6 bytes.
	for (size_t i = 0; i < wide->data.size (); i++)
		wide->data[i] = uint8 (i * 7 + 1);
	auto original = adoptPtr (new AudioAccessor (wide.get (), kAudioOpenRead, false));
	auto twin = adoptPtr (original->clone ());
	ASSERT_TRUE (twin->isOpen ());
	EXPECT_FALSE (twin->needsConversion ());
	std::vector<uint8> first (8 * 6), second (8 * 6);
	ASSERT_EQ (original->readFrames (8, first.data ()), 8);
	ASSERT_EQ (twin->readFrames (8, second.data ()), 8);
	EXPECT_EQ (first, second);
	EXPECT_EQ (std::vector<uint8> (wide->data.begin (), wide->data.begin () + 48), first);
}

TEST (AudioFormatRecord, DefaultsStoredFormsAndSampleFormats)
{
	AudioFormat f;
	f.applyDefaults ();
	EXPECT_EQ (f.sampleRate, 44100.f);
	EXPECT_EQ (f.sampleSize, 16);
	EXPECT_EQ (f.channelCount, 2);
	EXPECT_EQ (AudioFormat::sampleFormatForSize (32), 2);
	EXPECT_EQ (AudioFormat::sampleFormatForSize (24), 1);
	EXPECT_EQ (AudioFormat::sampleFormatForSize (8), 0);

	FAttributes attributes;
	AudioFormat g (96000.f, 24, 6);
	g.storeAttributes (attributes);
	AudioFormat h;
	h.loadAttributes (attributes);
	EXPECT_EQ (h.sampleRate, 96000.f);
	EXPECT_EQ (h.sampleSize, 24);
	EXPECT_EQ (h.channelCount, 6);
	auto copy = adoptPtr (g.clone ());
	EXPECT_EQ (copy->channelCount, 6);

	// Binary form: float rate, int16 size, int16 channels in the archive's order.
	EXPECT_EQ (vdtest::storeBody (g, kBigEndian), (std::vector<uint8>{0x47, 0xBB, 0x80, 0x00, 0, 24, 0, 6}));
	AudioFormat loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, vdtest::storeBody (g, kLittleEndian)));
	EXPECT_EQ (loaded.sampleRate, 96000.f);
	EXPECT_EQ (loaded.channelCount, 6);
}

// Track playback asks for each block at its own position (a seek before
// every read) and seeks elsewhere on a locate. Reading a take at another
// rate that way gives what one straight read gives, and a read after a
// locate what a fresh accessor gives there.
TEST_F (Accessor, ResampledReadsPositionedPerBlockAndAfterALocateStayExact)
{
	for (bool quality : {false, true})
	{
		auto s = rampStream (44100.f, 20000);
		auto open = [&] () {
			auto a = adoptPtr (new AudioAccessor (s.get (), kAudioOpenRead, quality));
			a->setSampleRate (48000.f);
			a->setBitsPerSample (32);
			a->setSampleFormat (2);
			return a;
		};
		auto straight = open ();
		std::vector<float> whole (12000);
		ASSERT_EQ (straight->readFrames (12000, whole.data ()), 12000) << quality;

		auto blocks = open ();
		std::vector<float> pieces (12000);
		for (int32 at = 0; at < 12000; at += 500)
		{
			// Each seek names the frame the previous read ended on, so the resampler has to keep
			// its state. Starting afresh at every block would lose the fraction between stream
			// frames and make the pieces differ from the straight read.
			if (at > 0) // the first block reads where the accessor starts
				blocks->setPosition (at);
			ASSERT_EQ (blocks->readFrames (500, pieces.data () + at), 500) << quality << " at " << at;
		}
		for (size_t k = 0; k < whole.size (); k++)
			ASSERT_NEAR (pieces[k], whole[k], 1e-6) << "quality " << quality << " output " << k;

		// A locate back and forth.
		auto located = open ();
		std::vector<float> scratch (700), there (700), fresh (700);
		ASSERT_EQ (located->readFrames (700, scratch.data ()), 700);
		// Frame 9000 is not where the last read ended (700), so what the resampler held from the
		// old place must not leak into this read.
		located->setPosition (9000);
		ASSERT_EQ (located->readFrames (700, there.data ()), 700);
		auto other = open ();
		other->setPosition (9000);
		ASSERT_EQ (other->readFrames (700, fresh.data ()), 700);
		for (size_t k = 0; k < fresh.size (); k++)
			ASSERT_NEAR (there[k], fresh[k], 1e-6) << "quality " << quality << " output " << k;
	}
}
