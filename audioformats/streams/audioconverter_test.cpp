/*
 * Checks AudioConverter on small blocks whose results can be worked out by hand, then against a
 * second decoder. Most tests go through the local convert helper, which builds a new converter for
 * each call, so no rate state passes from one case to the next. Tests that need channel pointers,
 * several calls or a look at the converter itself drive an AudioConverter directly. The fixture
 * swaps in the reference kernels for the life of each test, so exact expectations do not depend on
 * the processor.
 */
#include "audioformats/streams/audioconverter.h"

#include "audioformats/streams/audioconvertertestsupport.h"
#include "audioformats/streams/samplerateconverter.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Spec = AudioFormatSpec;

// The argument order differs from AudioFormatSpec::make: the rate comes last. Defaults give
// signed, little-endian, interleaved samples.
Spec pcm (int16 bits, int16 channels, int32 format = 1, int16 order = 0, int32 layout = 0, float rate = 44100.f)
{
	return Spec::make (rate, channels, bits, format, order, layout);
}

// Writes the low byte first, so -2 becomes FE FF. Big-endian input has to be swapped or spelled
// out by the caller.
std::vector<uint8> bytesOf16 (std::initializer_list<int> values)
{
	std::vector<uint8> out;
	for (int v : values)
	{
		out.push_back (uint8 (v));
		out.push_back (uint8 (v >> 8));
	}
	return out;
}

std::vector<uint8> bytesOf24 (std::initializer_list<int> values)
{
	std::vector<uint8> out;
	for (int v : values)
		for (int b = 0; b < 3; b++)
			out.push_back (uint8 (v >> (8 * b)));
	return out;
}

/** Converts bytes between two formats; empty on failure. */
std::vector<uint8> convert (const Spec& from, const Spec& to, std::vector<uint8> in, float gain = 1.f,
                            int32* frames = nullptr)
{
	// The input vector is a by-value copy because the converter may swap its source block in
	// place.
	AudioConverter c (false);
	c.source = from;
	c.target = to;
	c.gain = gain;
	// Whole bytes per sample times channels: 12 bytes of 24-bit stereo are 2 frames. The lower
	// bound of 1 avoids a division by zero for a format without channels, which the refusal test
	// passes in.
	int32 n = int32 (in.size () / size_t (std::max (1, from.sampleSize / 8 * from.channelCount)));
	// Room for eight target frames per source frame at up to 4 bytes a sample; the 1024 bytes
	// cover very short blocks.
	std::vector<uint8> out (size_t (n) * 8 * size_t (to.channelCount) * 4 + 1024);
	if (!c.convert (out.data (), in.data (), n, true))
		return {};
	// n now holds the target frames, which differ from the source frames after a rate change, so
	// the result is cut to what was really written.
	out.resize (size_t (n) * size_t (to.sampleSize / 8 * to.channelCount));
	if (frames)
		*frames = n;
	return out;
}

std::vector<int> ints16 (const std::vector<uint8>& b)
{
	std::vector<int> v;
	for (size_t i = 0; i + 1 < b.size (); i += 2)
		v.push_back (int16 (b[i] | b[i + 1] << 8));
	return v;
}

std::vector<int> ints24 (const std::vector<uint8>& b)
{
	std::vector<int> v;
	// The three bytes fill the top of a 32-bit word so that the shift back down carries the sign:
	// FE FF FF becomes 0xFFFFFE00, then -2.
	for (size_t i = 0; i + 2 < b.size (); i += 3)
		v.push_back (int32 (uint32 (b[i]) << 8 | uint32 (b[i + 1]) << 16 | uint32 (b[i + 2]) << 24) >> 8);
	return v;
}

} // namespace

class AudioConverterTest : public ::testing::Test
{
protected:
	// Built before each test body and destroyed after it, since the test framework makes a new
	// fixture object per test.
	audiotest::KernelScope kernels;
};

TEST_F (AudioConverterTest, EqualFormatsCopyAndByteOrderSwapsWithoutTouchingTheSource)
{
	std::vector<uint8> in = bytesOf24 ({1, -2, 0x123456, -8388608});
	EXPECT_EQ (convert (pcm (24, 2), pcm (24, 2), in), in);

	std::vector<uint8> source = in;
	std::vector<uint8> swapped = convert (pcm (24, 2), pcm (24, 2, 1, 1), source);
	ASSERT_EQ (swapped.size (), in.size ());
	EXPECT_EQ (source, in);
	// Reversing three bytes exchanges the outer two and leaves the middle one: 56 34 12 becomes 12
	// 34 56.
	for (size_t i = 0; i < in.size (); i += 3)
		EXPECT_TRUE (swapped[i] == in[i + 2] && swapped[i + 2] == in[i]);

	// Separate channel buffers, channel by channel.
	int16 l[3] = {1, 2, 3}, r[3] = {-1, -2, -3}, tl[3] = {}, tr[3] = {};
	void* src[2] = {l, r};
	void* dst[2] = {tl, tr};
	AudioConverter c (false);
	// Layout 2 means that convert receives the arrays of channel pointers, not sample memory.
	c.source = c.target = pcm (16, 2, 1, 0, 2);
	int32 n = 3;
	ASSERT_TRUE (c.convert (dst, src, n, false));
	EXPECT_EQ (n, 3);
	EXPECT_EQ (std::memcmp (l, tl, 6), 0);
	EXPECT_EQ (std::memcmp (r, tr, 6), 0);
}

TEST_F (AudioConverterTest, BigEndianStereoSplitsIntoSeparateFloatBuffers)
{
	// Interleaved big-endian pairs: 0x8000 is -32768, hence -1; 0x4000 is 16384, hence 0.5; 0xC000
	// gives -0.5.
	const uint8 in[] = {0x80, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0, 0x00};
	float l[2] = {}, r[2] = {};
	void* dst[2] = {l, r};
	AudioConverter c (false);
	c.source = pcm (16, 2, 1, 1);
	c.target = Spec::nativeFloat (44100.f, 2, 2);
	int32 n = 2;
	std::vector<uint8> source (in, in + 8);
	ASSERT_TRUE (c.convert (dst, source.data (), n, false));
	EXPECT_EQ (l[0], -1.f);
	EXPECT_EQ (r[0], 0.5f);
	EXPECT_EQ (l[1], 0.f);
	EXPECT_EQ (r[1], -0.5f);
}

TEST_F (AudioConverterTest, FloatToIntegerRulesOfTheReferenceKernels)
{
	struct Case
	{
		float x;
		int16 bits;
		int32 format;
		int expected;
	};
	// Full scale 1.0 would be 32768 in 16 bits and clips to 32767. 16-bit halves go to the even
	// neighbour, so 2.5 gives 2. Signed 8 bits cut toward zero instead: -0.9999 * 128 is -127.99
	// and gives -127, not -128.
	const Case cases[] = {
	    {1.f, 16, 1, 32767},       {-1.f, 16, 1, -32768},  {2.5f / 32768, 16, 1, 2}, {-2.5f / 32768, 16, 1, -2},
	    {0.f, 8, 0, 128},          {-1.f, 8, 0, 0},        {1.f, 8, 0, 255},         {1.f, 24, 1, 0x7FFFFF},
	    {-1.f, 24, 1, -8388608},   {0.5f, 8, 1, 64},       {-0.9999f, 8, 1, -127},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8> in (4);
		std::memcpy (in.data (), &c.x, 4);
		std::vector<uint8> out = convert (Spec::nativeFloat (44100.f, 1), pcm (c.bits, 1, c.format), in);
		ASSERT_FALSE (out.empty ());
		int got = c.bits == 16 ? ints16 (out)[0] : c.bits == 24 ? ints24 (out)[0] : c.format == 0 ? out[0] : int8 (out[0]);
		EXPECT_EQ (got, c.expected) << c.x << " to " << c.bits;
	}
	// Narrowing keeps the top bits.
	EXPECT_EQ (ints16 (convert (pcm (24, 1), pcm (16, 1), bytesOf24 ({0x7FFFFF, -1}))), (std::vector<int>{0x7FFF, -1}));
	EXPECT_EQ (convert (pcm (16, 1), pcm (8, 1, 0), bytesOf16 ({-32768, 0, 32767})), (std::vector<uint8>{0, 128, 255}));
	// Widening fills the low bits with zeros, so the largest 8-bit value becomes 127 << 16 and not
	// 0x7FFFFF.
	EXPECT_EQ (ints24 (convert (pcm (8, 1, 0), pcm (24, 1), {0, 128, 255})), (std::vector<int>{-8388608, 0, 127 << 16}));
}

// The local scope nests inside the fixture's and ends first, so the reference kernels are back
// before the fixture restores the kernels it found.
TEST_F (AudioConverterTest, ProcessWideKernelsDecideTheRounding)
{
	// The converter uses whichever variant is installed; every variant rounds
	// 16-bit halves to even.
	audiotest::KernelScope fastest (false);
	const float x = 2.5f / 32768;
	std::vector<uint8> in (4);
	std::memcpy (in.data (), &x, 4);
	in.resize (64, 0); // long enough for the vector body
	int got = ints16 (convert (Spec::nativeFloat (44100.f, 1), pcm (16, 1), in))[0];
	EXPECT_EQ (got, 2);
}

TEST_F (AudioConverterTest, ChannelRules)
{
	struct Case
	{
		int16 from, to;
		std::vector<int> in, out;
	};
	// Two to one averages and cuts toward zero: -3 and -4 give -3. Four to two averages
	// neighbouring pairs. Three to two drops the last channel, and two to three repeats it.
	const Case cases[] = {
	    {2, 1, {3, 4, -3, -4}, {3, -3}},
	    {1, 2, {5, -6}, {5, 5, -6, -6}},
	    {3, 2, {1, 2, 3}, {1, 2}},
	    {2, 3, {1, 2}, {1, 2, 2}},
	    {4, 2, {2, 4, 10, 20}, {3, 15}},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8> in;
		for (int v : c.in)
			for (uint8 b : bytesOf16 ({v}))
				in.push_back (b);
		EXPECT_EQ (ints16 (convert (pcm (16, c.from), pcm (16, c.to), in)), c.out) << c.from << " to " << c.to;
	}
	EXPECT_TRUE (convert (pcm (24, 3), pcm (24, 2), bytesOf24 ({1, 2, 3})).empty ());
	// The 24-bit average rounds down, unlike the 16-bit one: -3 and -4 give -4 here.
	EXPECT_EQ (ints24 (convert (pcm (24, 2), pcm (24, 1), bytesOf24 ({0x7FFFFF, 0x7FFFFE, -3, -4}))),
	           (std::vector<int> {0x7FFFFE, -4}));
}

TEST_F (AudioConverterTest, GainRulesClipInsteadOfWrapping)
{
	// The gain works around the midpoint 128: 255 is 127 above it, half of that is cut to 63,
	// giving 191.
	EXPECT_EQ (convert (pcm (8, 1, 0), pcm (8, 1, 0), {128, 255, 0}, 0.5f), (std::vector<uint8>{128, 191, 64}));
	EXPECT_EQ (ints16 (convert (pcm (16, 1), pcm (16, 1), bytesOf16 ({20000, -20000, 101}), 2.f)),
	           (std::vector<int>{32767, -32768, 202}));
	EXPECT_EQ (ints24 (convert (pcm (24, 1), pcm (24, 1), bytesOf24 ({0x600000, -0x600000}), 2.f)),
	           (std::vector<int>{0x7FFFFF, -0x800000}));
	// Direct path to unsigned 8 bits: the gain weighs the sample, not the offset.
	float x[2] = {0.f, 1.f};
	std::vector<uint8> in (8);
	std::memcpy (in.data (), x, 8);
	// Here the float is weighted before conversion: 1.0 becomes 0.5, then 64 + 128 = 192.
	// Weighting the offset as well would turn silence into 64.
	EXPECT_EQ (convert (Spec::nativeFloat (44100.f, 1), pcm (8, 1, 0), in, 0.5f), (std::vector<uint8>{128, 192}));
}

TEST_F (AudioConverterTest, OneChannelSeparateBuffersIsItsSingleBuffer)
{
	int16 mono[3] = {100, -200, 300};
	float out[3] = {};
	void* src[1] = {mono};
	void* dst[1] = {out};
	AudioConverter c (false);
	c.source = pcm (16, 1, 1, 0, 2);
	c.target = Spec::nativeFloat (44100.f, 1, 2);
	int32 n = 3;
	ASSERT_TRUE (c.convert (dst, src, n, false));
	EXPECT_EQ (out[1], -200.f / 32768);
	// To interleaved stereo through the channel stage.
	int16 stereo[6] = {};
	c.target = pcm (16, 2);
	// convert writes its result into n, so the count is set again before each call.
	n = 3;
	ASSERT_TRUE (c.convert (stereo, src, n, false));
	EXPECT_EQ (stereo[2], -200);
	EXPECT_EQ (stereo[3], -200);
}

TEST_F (AudioConverterTest, RateConversionChangesTheFrameCount)
{
	struct Case
	{
		Spec from, to;
		bool grows;
	};
	const Case cases[] = {
	    {pcm (16, 2, 1, 0, 0, 44100), pcm (24, 2, 1, 0, 0, 48000), true},
	    {pcm (16, 1, 1, 0, 0, 48000), pcm (16, 1, 1, 0, 0, 44100), false},
	    {Spec::nativeFloat (44100, 2), pcm (16, 2, 1, 1, 1, 48000), true},
	};
	for (const Case& c : cases)
	{
		const int32 frames = 4410;
		std::vector<uint8> in;
		if (c.from.isNativeFloat ())
			for (int i = 0; i < frames * c.from.channelCount; i++)
			{
				float v = 0.25f;
				in.insert (in.end (), reinterpret_cast<uint8*> (&v), reinterpret_cast<uint8*> (&v) + 4);
			}
		else
			for (int i = 0; i < frames * c.from.channelCount; i++)
				for (uint8 b : bytesOf16 ({8192}))
					in.push_back (b);
		int32 n = 0;
		std::vector<uint8> out = convert (c.from, c.to, in, 1.f, &n);
		ASSERT_FALSE (out.empty ());
		// 4410 frames from 44100 to 48000 should give about 4800; two frames of slack allow for
		// rounding at the ends.
		EXPECT_NEAR (n, double (frames) * c.to.sampleRate / c.from.sampleRate, 2.0) << c.to.sampleRate;
		// A constant level stays constant (0.25 of full scale).
		std::vector<int> values = c.to.sampleSize == 24 ? ints24 (out) : ints16 (out);
		const int expected = c.to.sampleSize == 24 ? 0x200000 : 8192;
		for (size_t i = 0; i < values.size (); i++)
		{
			int v = values[i];
			// ints16 reads little-endian, so big-endian output is swapped back: 0x0020 becomes
			// 0x2000, which is 8192.
			if (c.to.byteOrder)
				v = int16 (uint16 (v) >> 8 | uint16 (v) << 8);
			ASSERT_NEAR (v, expected, expected / 1000 + 1) << i;
		}
	}
}

// Covers a 32-bit integer target, 16-bit floats, a 12-bit width and zero channels. The helper
// reports each refusal as an empty vector.
TEST_F (AudioConverterTest, RefusesPairsTheWidthTableDoesNotOffer)
{
	EXPECT_TRUE (convert (pcm (16, 1), pcm (32, 1, 1), bytesOf16 ({1})).empty ());
	EXPECT_TRUE (convert (pcm (16, 1, 2), pcm (24, 1), bytesOf16 ({1})).empty ());
	EXPECT_TRUE (convert (pcm (12, 1), pcm (16, 1), bytesOf16 ({1})).empty ());
	Spec noChannels = pcm (16, 1);
	noChannels.channelCount = 0;
	EXPECT_TRUE (convert (noChannels, pcm (16, 1), bytesOf16 ({1})).empty ());
}

TEST_F (AudioConverterTest, CopiesShareNoScratchOrRateState)
{
	AudioConverter c (true);
	c.source = pcm (16, 1, 1, 0, 0, 44100);
	c.target = pcm (16, 1, 1, 0, 0, 48000);
	c.gain = 0.5f;
	std::vector<int16> in (1000, 100), out (2000);
	int32 n = 1000;
	// The rate converter is created only by a first rate conversion, so this call must come before
	// the clone for the null check on the copy to mean anything.
	ASSERT_TRUE (c.convert (out.data (), in.data (), n, false));
	ASSERT_NE (c.getRateConverter (), nullptr);
	AudioConverter* copy = c.clone ();
	EXPECT_EQ (copy->gain, 0.5f);
	EXPECT_TRUE (copy->isHighQuality ());
	EXPECT_EQ (copy->getRateConverter (), nullptr);
	copy->release ();
}

// An independent reader checks the integer-to-float paths: the same bytes read
// by libsndfile (through python3-soundfile) give the same floats.
TEST_F (AudioConverterTest, IntegerReadsMatchAnIndependentReader)
{
	const char* python = "/usr/bin/python3";
	auto probe = vdtest::runProgram ({python, "-c", "import soundfile, numpy"});
	ASSERT_EQ (probe.first, 0) << "python3-soundfile is missing (scripts/setup installs it)";

	struct Case
	{
		int16 bits;
		int32 format;
		int16 order;
		const char* subtype;
	};
	const Case cases[] = {{8, 0, 0, "PCM_U8"},  {8, 1, 0, "PCM_S8"},  {16, 1, 0, "PCM_16"}, {16, 1, 1, "PCM_16"},
	                      {24, 1, 0, "PCM_24"}, {24, 1, 1, "PCM_24"}, {32, 1, 0, "PCM_32"}, {32, 1, 1, "PCM_32"},
	                      {32, 2, 1, "FLOAT"}};
	vdtest::TempFolder temp;
	// The fixed seed gives the same bytes on every run.
	std::mt19937 random (7);
	for (const Case& c : cases)
	{
		const int channels = 2, frames = 4099;
		const int bytes = c.bits / 8;
		std::vector<uint8> raw (size_t (frames * channels * bytes));
		for (uint8& b : raw)
			b = uint8 (random ());
		// Random bits could form NaN, which never equals itself, so floats are drawn from -1 to 1
		// and stored high byte first to match the big-endian case.
		if (c.format == 2)
			for (size_t i = 0; i < raw.size (); i += 4)
			{
				float v = float (int (random () % 20001) - 10000) / 10000.f;
				uint8 le[4];
				std::memcpy (le, &v, 4);
				for (int b = 0; b < 4; b++)
					raw[i + size_t (b)] = le[3 - b];
			}
		const std::string in = temp.file ("in.raw"), out = temp.file ("out.f32");
		// The temporary stream closes at the end of this statement, so the file is complete before
		// Python opens it.
		std::ofstream (in, std::ios::binary).write (reinterpret_cast<const char*> (raw.data ()), long (raw.size ()));

		const std::string script =
		    "import sys, soundfile\n"
		    "d, _ = soundfile.read (sys.argv[1], format='RAW', subtype=sys.argv[3], endian=sys.argv[4],\n"
		    "                       channels=2, samplerate=44100, dtype='float32')\n"
		    "d.astype ('<f4').tofile (sys.argv[2])\n";
		auto [status, text] = vdtest::runProgram ({python, "-c", script, in, out, c.subtype, c.order ? "BIG" : "LITTLE"});
		ASSERT_EQ (status, 0) << text;
		std::ifstream reference (out, std::ios::binary);
		std::vector<float> expected (size_t (frames * channels));
		reference.read (reinterpret_cast<char*> (expected.data ()), long (expected.size () * 4));
		ASSERT_EQ (reference.gcount (), long (expected.size () * 4)) << c.subtype;

		std::vector<uint8> ours = convert (pcm (c.bits, 2, c.format, c.order), Spec::nativeFloat (44100.f, 2), raw);
		ASSERT_EQ (ours.size (), expected.size () * 4) << c.subtype;
		for (size_t i = 0; i < expected.size (); i++)
		{
			float v;
			std::memcpy (&v, &ours[i * 4], 4);
			// A float has 24 significant bits, so integers up to 24 bits convert exactly and must
			// match; 32-bit integers are rounded and get a small tolerance.
			if (c.bits == 32 && c.format == 1)
				ASSERT_NEAR (v, expected[i], 1e-7f) << c.subtype << " sample " << i;
			else
				ASSERT_EQ (v, expected[i]) << c.subtype << (c.order ? " BE" : " LE") << " sample " << i;
		}
	}
}
