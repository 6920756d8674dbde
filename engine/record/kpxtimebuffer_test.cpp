#include "engine/record/kpxtimebuffer.h"
#include "engine/signal/kpxresample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
/** Channel c at engine position x holds x + c * 1000000 (exact in float
 * below 2^24). Counts its calls; answers can be forced. */
struct CountingLoader : IAudioLoader
{
	int32 calls = 0;
	int32 forced = 0;     ///< answered instead of reading when not 0
	int32 shortBy = 0;    ///< frames left unread at the end of each call
	int64 offset = 0;

	int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) override
	{
		calls++;
		if (forced != 0)
			return forced;
		const int32 count = std::max (0, frames - shortBy);
		for (int32 c = 0; c < channelCount; c++)
			for (int32 i = 0; i < count; i++)
				channels[c][i] = static_cast<float> (position + i + c * 1000000);
		return count;
	}
	bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
	int64 getOffset () override { return offset; }
};

float expected (int64 x, int32 c) { return static_cast<float> (x + c * 1000000); }

struct TimeBufferTest : ::testing::Test
{
	CountingLoader loader;
	KPXTimeBuffer buffer {&loader};

	void SetUp () override { buffer.setup (2, 1000); }

	/** Reads [from, to) and checks every sample of a hit. */
	bool read (int64 from, int64 to)
	{
		std::vector<float> a (size_t (to - from), -1.f), b (size_t (to - from), -1.f);
		float* out[] = {a.data (), b.data ()};
		bool hit = buffer.readBlock (from, to, out);
		for (int64 i = 0; hit && i < to - from; i++)
		{
			EXPECT_EQ (a[size_t (i)], expected (from + i, 0)) << from << "+" << i;
			EXPECT_EQ (b[size_t (i)], expected (from + i, 1)) << from << "+" << i;
		}
		return hit;
	}
	KPXTimeBuffer::Slot slot () const { return buffer.getCurrentSlot (); }
};

} // namespace

TEST_F (TimeBufferTest, ReadsHitExactlyInsideTheSlot)
{
	ASSERT_TRUE (buffer.fill (500, 900));
	struct Case
	{
		int64 from, to;
		bool hit;
	} cases[] = {
	    {500, 600, true}, {800, 900, true}, {801, 901, false}, {499, 520, false},
	    {600, 600, false}, {900, 950, false}, {500, 900, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ (read (c.from, c.to), c.hit) << c.from << ".." << c.to;
	// Longer than the ring: refused even before the slot is looked at.
	std::vector<float> a (1001), b (1001);
	float* out[] = {a.data (), b.data ()};
	EXPECT_FALSE (buffer.readBlock (0, 1001, out));
}

TEST_F (TimeBufferTest, FillExtendsReplacesAndDropsTheFarEndOfAFullRing)
{
	using Slot = KPXTimeBuffer::Slot;
	ASSERT_TRUE (buffer.fill (1000, 1400));
	EXPECT_EQ (slot (), (Slot {1000, 1400, 0, 400}));

	// Append, then append past a full ring: the start moves on by the appended
	// amount and the ring start follows the new ring end.
	ASSERT_TRUE (buffer.fill (1400, 1900));
	EXPECT_EQ (slot (), (Slot {1000, 1900, 0, 900}));
	ASSERT_TRUE (buffer.fill (1900, 2200));
	EXPECT_EQ (slot (), (Slot {1200, 2200, 200, 200}));
	EXPECT_TRUE (read (1200, 2200));
	EXPECT_TRUE (read (1950, 2050)); // across the ring's end

	// Prepend to a full ring: the far end is dropped.
	ASSERT_TRUE (buffer.fill (1100, 1200));
	EXPECT_EQ (slot (), (Slot {1100, 2100, 100, 100}));
	EXPECT_TRUE (read (1100, 2100));

	// A fill that overlaps only the slot's first half replaces the whole slot.
	ASSERT_TRUE (buffer.fill (1000, 1500));
	EXPECT_EQ (slot (), (Slot {1000, 1500, 0, 500}));
	// Prepend that does not fill the ring keeps the end.
	ASSERT_TRUE (buffer.fill (800, 1000));
	EXPECT_EQ (slot (), (Slot {800, 1500, 800, 500}));
	EXPECT_TRUE (read (800, 1500));
	// Past the end without touching it: replaced.
	ASSERT_TRUE (buffer.fill (5000, 5100));
	EXPECT_EQ (slot (), (Slot {5000, 5100, 0, 100}));
}

TEST_F (TimeBufferTest, WrappedLoadsSetTheGuardSamples)
{
	ASSERT_TRUE (buffer.fill (0, 900));
	ASSERT_TRUE (buffer.fill (900, 1100)); // wraps at ring index 1000
	// The guard samples follow the ring: a kernel reading 4 frames past the
	// end sees the last ring sample, not stale memory.
	std::vector<float> a (4), b (4);
	float* out[] = {a.data (), b.data ()};
	ASSERT_TRUE (buffer.readBlock (996, 1000, out));
	EXPECT_EQ (a[3], expected (999, 0));
	EXPECT_TRUE (read (950, 1100));
}

namespace
{
/** A kernel of another's shape that reaches it only through its interface,
 * as a kernel the time buffer does not know would be reached. */
struct ForwardingKernel : KpIResampleStrategy<float>
{
	const KpIResampleStrategy<float>& to;
	explicit ForwardingKernel (const KpIResampleStrategy<float>& k)
	: KpIResampleStrategy<float> (k.getTaps (), k.getKind (), k.getReferenceTap ()), to (k)
	{
	}
	float interpolate (const float* s, float x) const override { return to.interpolate (s, x); }
	void interpolateStereo (const float* s, float* o, float x) const override { to.interpolateStereo (s, o, x); }
	void interpolateFrame (const float* s, float* o, int32 n, float x) const override { to.interpolateFrame (s, o, n, x); }
	void resampleMono (const float* s, float* d, int32 c, float x, float t) const override { to.resampleMono (s, d, c, x, t); }
	void resampleStereo (const float* s, float* d, int32 c, float x, float t) const override { to.resampleStereo (s, d, c, x, t); }
	void resampleFrames (const float* s, float* d, int32 n, int32 c, float x, float t) const override
	{
		to.resampleFrames (s, d, n, c, x, t);
	}
};
} // namespace

// The scrub read takes a known kernel's formula inline: the samples are the
// ones its interface gives, bit for bit, for every kind it takes, across the
// ring's wrap, forwards and backwards with the speed and gain moving.
TEST_F (TimeBufferTest, ScrubbedReadsInlineTheKernelsFormulaBitForBit)
{
	ASSERT_TRUE (buffer.fill (0, 900));
	ASSERT_TRUE (buffer.fill (900, 1100)); // wraps at ring index 1000
	struct Case
	{
		double position, speed, speedStep;
	} cases[] = {{952.3, 0.77, 0.01}, {1040.6, -0.83, -0.02}};
	constexpr int32 kFrames = 128;
	for (int32 kind = 0; kind < KpResampler::kKernelCount; kind++)
		for (const Case& c : cases)
		{
			const KpIResampleStrategy<float>& kernel = KpResampler::get (kind);
			const ForwardingKernel forwarded (kernel);
			KPXTimeBuffer::ScrubRead read;
			read.position = c.position;
			read.speed = c.speed;
			read.speedStep = c.speedStep;
			read.gain = 0.5f;
			read.gainStep = 0.001f;
			std::vector<float> inl (2 * kFrames), fwd (2 * kFrames);
			float* inlined[] = {inl.data (), inl.data () + kFrames};
			float* through[] = {fwd.data (), fwd.data () + kFrames};
			const double low = std::min (c.position, c.position + c.speed * kFrames * 1.2) - 1;
			const double high = std::max (c.position, c.position + c.speed * kFrames * 1.2) + 1;
			if (kernel.getTaps () > KPXTimeBuffer::kMaxTaps)
			{
				// The sinc kernel's 17 taps are more than a scrub read gathers.
				EXPECT_FALSE (buffer.readScrubbed (read, low, high, kFrames, 2, inlined, kernel));
				continue;
			}
			ASSERT_TRUE (buffer.readScrubbed (read, low, high, kFrames, 2, inlined, kernel)) << kind;
			ASSERT_TRUE (buffer.readScrubbed (read, low, high, kFrames, 2, through, forwarded)) << kind;
			EXPECT_EQ (std::memcmp (inl.data (), fwd.data (), inl.size () * sizeof (float)), 0) << "kind " << kind;
			// A line is interpolated to itself.
			double at = c.position, speed = c.speed, gain = read.gain;
			for (int32 i = 0; i < kFrames; i++)
			{
				// (The nearest tap is left out where the walk lands on a frame:
				// its floor there depends on how the steps were summed.)
				const bool onAFrame = std::fabs (at - std::round (at)) < 1e-6;
				const double want = (kind == KpResampler::kNearest ? std::floor (at) : at) * gain;
				if (kind != KpResampler::kNearest || !onAFrame)
				{
					ASSERT_NEAR (inl[size_t (i)], want, 2e-3) << "kind " << kind << " frame " << i;
				}
				at += speed;
				gain += read.gainStep;
				if ((i + 1) % read.chunkFrames == 0)
					speed += read.speedStep;
			}
		}
}

TEST_F (TimeBufferTest, RefusalsAndFailures)
{
	ASSERT_TRUE (buffer.fill (0, 400));
	EXPECT_FALSE (buffer.fill (500, 400));  // backwards range
	EXPECT_FALSE (buffer.fill (0, 1001));   // longer than the ring
	EXPECT_FALSE (buffer.reload (0, 1001, false, false));

	// Busy: the slot stays.
	loader.forced = kLoaderBusy;
	EXPECT_FALSE (buffer.fill (400, 600));
	EXPECT_EQ (slot ().end, 400);
	// Any other failure invalidates: reads miss.
	loader.forced = kLoaderFailed;
	EXPECT_FALSE (buffer.fill (400, 600));
	EXPECT_TRUE (slot ().isEmpty ());
	EXPECT_FALSE (read (0, 100));

	// Without a ring nothing loads.
	KPXTimeBuffer empty (&loader);
	EXPECT_FALSE (empty.fill (0, 10));
	EXPECT_FALSE (empty.reload (0, 10, false, false));
}

TEST_F (TimeBufferTest, EndOfDataIsTriedTwiceOnlyWhileCrossfadingOnReload)
{
	for (bool on : {true, false})
	{
		KPXTimeBuffer::setCrossfadeOnReload (on);
		ASSERT_TRUE (buffer.fill (0, 100));
		loader.forced = kLoaderEnd;
		loader.calls = 0;
		EXPECT_FALSE (buffer.reload (0, 200, false, false));
		EXPECT_EQ (loader.calls, on ? 2 : 1);
		EXPECT_TRUE (slot ().isEmpty ());
		loader.forced = 0;
	}
	KPXTimeBuffer::setCrossfadeOnReload (true);
}

TEST_F (TimeBufferTest, ReloadFillsTheHalfBehindTheReadPosition)
{
	KPXTimeBuffer big (&loader);
	big.setup (2, 100000);
	ASSERT_TRUE (big.fill (0, 100000));
	std::vector<float> a (256), b (256);
	float* out[] = {a.data (), b.data ()};
	ASSERT_TRUE (big.readBlock (20000, 20256, out));
	EXPECT_EQ (big.getReadIndex (), 20000);

	ASSERT_TRUE (big.reload (300000, 400000, false, false));
	EXPECT_EQ (big.getCurrentSlot (), (KPXTimeBuffer::Slot {300000, 350000, 70000, 20000}));
	ASSERT_TRUE (big.readBlock (329900, 330156, out)); // across the ring's end
	for (int32 i = 0; i < 256; i++)
		ASSERT_EQ (a[size_t (i)], expected (329900 + i, 0));

	// Backwards: the end of the range.
	ASSERT_TRUE (big.reload (300000, 400000, true, false));
	EXPECT_EQ (big.getCurrentSlot ().start, 350000);
	EXPECT_EQ (big.getCurrentSlot ().end, 400000);
}

TEST_F (TimeBufferTest, CrossfadeRunsOverTwoReadsAndAMissAbandonsIt)
{
	KPXTimeBuffer big (&loader);
	big.setup (1, 8000);
	ASSERT_TRUE (big.fill (0, 4000));
	float a[256];
	float* out[] = {a};
	ASSERT_TRUE (big.readBlock (1000, 1256, out)); // readIndex 1000

	// Reload the same material under the play position: the blend is
	// exact, the fade's bookkeeping is what is checked.
	for (bool missBetween : {false, true})
	{
		ASSERT_TRUE (big.fill (0, 4000));
		ASSERT_TRUE (big.readBlock (1000, 1256, out));
		ASSERT_TRUE (big.reload (1300, 5300, false, true));
		KPXTimeBuffer::Slot s = big.getCurrentSlot ();
		EXPECT_EQ (s.fadeLength, 441);
		EXPECT_EQ (s.fadeRemaining, 441);
		KPXTimeBuffer::Slot p = big.getPreviousRegion ();
		EXPECT_LE (p.start, 1300);
		EXPECT_GE (p.end, 1300 + 441);
		// A load is refused while the fade runs.
		EXPECT_FALSE (big.fill (5300, 5400));
		ASSERT_TRUE (big.readBlock (1300, 1556, out));
		EXPECT_EQ (big.getCurrentSlot ().fadeRemaining, 441 - 256);
		// Same material old and new: the blend leaves it as it was.
		EXPECT_EQ (a[100], expected (1400, 0));
		if (missBetween)
		{
			EXPECT_FALSE (big.readBlock (100, 356, out));
			EXPECT_EQ (big.getCurrentSlot ().fadeRemaining, 0);
		}
		else
		{
			ASSERT_TRUE (big.readBlock (1556, 1812, out));
			EXPECT_EQ (big.getCurrentSlot ().fadeRemaining, 0);
		}
		EXPECT_TRUE (big.fill (5300, 5400));
	}
}

TEST_F (TimeBufferTest, CrossfadeBlendsFromTheOldAudio)
{
	// Old material ones, new material zeros: the first read of the fade
	// starts at the old audio and falls linearly.
	struct Constant : IAudioLoader
	{
		float value = 1.f;
		int32 readFrames (int64, int32 frames, int32, float* const* channels) override
		{
			for (int32 i = 0; i < frames; i++)
				channels[0][i] = value;
			return frames;
		}
		bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
		int64 getOffset () override { return 0; }
	} constant;
	KPXTimeBuffer b (&constant);
	b.setup (1, 8000);
	b.setFadeFrames (400);
	ASSERT_TRUE (b.fill (0, 4000));
	float out0[256];
	float* out[] = {out0};
	ASSERT_TRUE (b.readBlock (1000, 1256, out));
	constant.value = 0.f;
	ASSERT_TRUE (b.reload (1300, 5300, false, true));
	ASSERT_TRUE (b.readBlock (1300, 1556, out));
	EXPECT_FLOAT_EQ (out0[0], 1.f);
	EXPECT_FLOAT_EQ (out0[200], 0.5f);
	ASSERT_TRUE (b.readBlock (1556, 1812, out));
	EXPECT_FLOAT_EQ (out0[144], 0.f); // frame 1700: the fade is over
}

TEST_F (TimeBufferTest, ShortLoadsLeaveSilenceAndSetupKeepsOrChangesTheShape)
{
	loader.shortBy = 10;
	ASSERT_TRUE (buffer.fill (0, 100));
	std::vector<float> a (100), b (100);
	float* out[] = {a.data (), b.data ()};
	ASSERT_TRUE (buffer.readBlock (0, 100, out));
	EXPECT_EQ (a[89], expected (89, 0));
	EXPECT_EQ (a[90], 0.f);
	loader.shortBy = 0;

	// Negative values keep the shape; a change empties the buffer.
	EXPECT_TRUE (buffer.setup (-1, -1));
	EXPECT_EQ (slot ().end, 100);
	EXPECT_TRUE (buffer.setup (-1, 2000));
	EXPECT_EQ (buffer.getRingFrames (), 2000);
	EXPECT_EQ (buffer.getChannelCount (), 2);
	EXPECT_TRUE (slot ().isEmpty ());
	EXPECT_TRUE (buffer.setup (17, -1)); // at most 16 channels
	EXPECT_EQ (buffer.getChannelCount (), 16);
	EXPECT_TRUE (buffer.setup (0, 0));
	EXPECT_FALSE (buffer.fill (0, 10));
}

// Ring memory made ready ahead serves the setups of its size (a job's stop
// that makes hundreds of channels takes their buffers instead of making
// them), no more than were made; another shape takes none and a reserve of
// another shape gives what was kept back; what is left goes at the release.
// The buffers made so read and load as any.
TEST_F (TimeBufferTest, StorageMadeReadyAheadServesTheSetupsOfItsSize)
{
	KPXTimeBuffer::releaseReservedStorage ();
	KPXTimeBuffer::reserveStorage (1, 3000, 2);
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 2);
	KPXTimeBuffer::reserveStorage (1, 3000, 2);
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 2) << "made up to the count, not again";
	KPXTimeBuffer mono {&loader}, stereo {&loader}, third {&loader}, fourth {&loader};
	const int64 taken = KPXTimeBuffer::countReservedTaken ();
	ASSERT_TRUE (stereo.setup (2, 3000));
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 2) << "another size takes none";
	ASSERT_TRUE (mono.setup (1, 3000));
	ASSERT_TRUE (third.setup (1, 3000));
	ASSERT_TRUE (fourth.setup (1, 3000));
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 0);
	EXPECT_EQ (KPXTimeBuffer::countReservedTaken () - taken, 2) << "the third made its own";
	EXPECT_EQ (fourth.getChannelCount (), 1);
	ASSERT_TRUE (mono.fill (0, 3000));
	std::vector<float> a (64);
	float* out[] = {a.data ()};
	ASSERT_TRUE (mono.readBlock (2000, 2064, out));
	EXPECT_EQ (a[63], expected (2063, 0));
	KPXTimeBuffer::reserveStorage (1, 3000, 3);
	KPXTimeBuffer::reserveStorage (2, 500, 1);
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 1) << "another shape: the kept ones went";
	KPXTimeBuffer::reserveStorage (0, 500, 4);
	KPXTimeBuffer::reserveStorage (1, 0, 4);
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 1) << "no ring of no shape";
	KPXTimeBuffer::releaseReservedStorage ();
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 0);
}

// A read that comes while a load writes over frames the slot held (the
// oldest of a full ring, the half behind the reader on a reload) misses:
// it never copies samples half overwritten. What the load leaves alone
// stays readable meanwhile.
TEST (TimeBufferWithdrawal, AReadDuringALoadMissesWhatTheLoadOverwrites)
{
	/** Writes half of each load, lets the test read, then the rest. */
	struct MidLoadReader : CountingLoader
	{
		std::function<void ()> midway;
		int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) override
		{
			const int32 half = frames / 2;
			for (int32 c = 0; c < channelCount; c++)
				for (int32 i = 0; i < half; i++)
					channels[c][i] = static_cast<float> (position + i + c * 1000000);
			if (midway)
			{
				auto once = std::move (midway);
				midway = nullptr;
				once ();
			}
			for (int32 c = 0; c < channelCount; c++)
				for (int32 i = half; i < frames; i++)
					channels[c][i] = static_cast<float> (position + i + c * 1000000);
			return frames;
		}
	};
	struct Case
	{
		const char* what;
		int32 ring;
		std::function<void (KPXTimeBuffer&)> before;
		std::function<bool (KPXTimeBuffer&)> load;
		int64 overwritten, kept;
	} cases[] = {
	    {"a full ring appended to", 1000, [] (KPXTimeBuffer& b) { ASSERT_TRUE (b.fill (1000, 2000)); },
	     [] (KPXTimeBuffer& b) { return b.fill (2000, 2200); }, 1000, 1500},
	    {"a full ring prepended to", 1000, [] (KPXTimeBuffer& b) { ASSERT_TRUE (b.fill (1000, 2000)); },
	     [] (KPXTimeBuffer& b) { return b.fill (800, 1000); }, 1850, 1200},
	    {"a reload behind the reader", 100000,
	     [] (KPXTimeBuffer& b) {
		     ASSERT_TRUE (b.fill (0, 100000));
		     std::vector<float> x (256), y (256);
		     float* out[] = {x.data (), y.data ()};
		     ASSERT_TRUE (b.readBlock (20000, 20256, out));
	     },
	     [] (KPXTimeBuffer& b) { return b.reload (300000, 400000, false, false); }, 80000, 30000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		MidLoadReader loader;
		KPXTimeBuffer buffer (&loader);
		buffer.setup (2, c.ring);
		c.before (buffer);
		auto readAt = [&] (int64 from, bool& right) {
			std::vector<float> a (100, -1.f), b (100, -1.f);
			float* out[] = {a.data (), b.data ()};
			const bool hit = buffer.readBlock (from, from + 100, out);
			right = true;
			for (int32 i = 0; i < 100; i++)
				right = right && a[size_t (i)] == expected (from + i, 0) && b[size_t (i)] == expected (from + i, 1);
			return hit;
		};
		bool overwrittenHit = true, keptHit = false, keptRight = false, unused = false;
		loader.midway = [&] {
			overwrittenHit = readAt (c.overwritten, unused);
			keptHit = readAt (c.kept, keptRight);
		};
		ASSERT_TRUE (c.load (buffer));
		EXPECT_FALSE (overwrittenHit) << "a read of frames being overwritten";
		EXPECT_TRUE (keptHit && keptRight) << "the frames the load leaves alone";
	}
}

TEST (TimeBufferSurvivingPart, WhatANewSlotLeavesOfTheOldOne)
{
	using Slot = KPXTimeBuffer::Slot;
	struct Case
	{
		Slot oldSlot, newSlot, result;
	} cases[] = {
	    // Disjoint: the old slot stays whole.
	    {{1000, 1400, 0, 400}, {5000, 5100, 500, 600}, {1000, 1400, 0, 400}},
	    // The new slot over the old one's start.
	    {{1000, 1400, 100, 500}, {9000, 9200, 0, 200}, {1100, 1400, 200, 500}},
	    // Strictly inside: only the part before it stays.
	    {{1000, 1400, 100, 500}, {9000, 9100, 200, 300}, {1000, 1100, 100, 200}},
	    // Covering: nothing stays (the old slot made empty).
	    {{1000, 1400, 100, 500}, {9000, 9500, 0, 600}, {1000, 1000, 100, 100}},
	    // A wrapped old slot whose upper piece is overwritten.
	    {{1000, 1400, 800, 200}, {9000, 9300, 700, 0}, {1200, 1400, 0, 200}},
	    // A wrapped old slot whose lower piece is overwritten.
	    {{1000, 1400, 800, 200}, {9000, 9250, 0, 250}, {1000, 1200, 800, 1000}},
	    // An empty new slot leaves the old one as it was.
	    {{1000, 1400, 800, 200}, {0, 0, 0, 0}, {1000, 1400, 800, 200}},
	};
	for (const Case& c : cases)
		EXPECT_EQ (KPXTimeBuffer::survivingPart (c.oldSlot, c.newSlot, 1000), c.result)
		    << c.oldSlot.start << " " << c.newSlot.ringStart;
}

TEST (TimeBufferSilence, DirectReadsAreToldSilentOnlyWhereEveryChannelHoldsZeros)
{
	// Two channels, zeros but for channel 1 over [300, 400), -0 over [576,
	// 640), 1e-12 over [704, 768) and, where asked, ones. A block is told
	// silent where every chunk of 64 ring frames it touches holds +0 on
	// both channels: never over a sample that is not +0, and readBlock
	// gives its zeros.
	struct Sparse : IAudioLoader
	{
		float ones = 0.f;
		int32 readFrames (int64 position, int32 frames, int32, float* const* channels) override
		{
			for (int32 i = 0; i < frames; i++)
			{
				const int64 x = position + i;
				channels[0][i] = x >= 576 && x < 640 ? -0.f : x >= 704 && x < 768 ? 1e-12f : ones;
				channels[1][i] = x >= 300 && x < 400 ? 0.5f : channels[0][i];
			}
			return frames;
		}
		bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
		int64 getOffset () override { return 0; }
	} loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (2, 1000);
	auto silentAt = [&] (int64 from, int64 to) {
		KPXTimeBuffer::BlockSpans spans;
		if (!buffer.beginDirectRead (from, to, 2, spans))
			return -1;
		bool zeros = true;
		auto clear = [] (float x) { return x == 0.f && !std::signbit (x); };
		for (int32 c = 0; c < 2; c++)
		{
			for (int32 i = 0; i < spans.firstFrames; i++)
				zeros = zeros && clear (spans.first[c][i]);
			for (int32 i = 0; i < spans.restFrames; i++)
				zeros = zeros && clear (spans.rest[c][i]);
		}
		buffer.endDirectRead ();
		EXPECT_TRUE (zeros || !spans.silent) << from << ": told silent over samples";
		// readBlock's copy: the ring's samples, bit for bit.
		std::vector<float> copy[2];
		float* out[2];
		for (int32 c = 0; c < 2; c++)
		{
			copy[c].assign (size_t (to - from), -1.f);
			out[c] = copy[c].data ();
		}
		EXPECT_TRUE (buffer.readBlock (from, to, out));
		for (int32 c = 0; c < 2; c++)
			for (int64 i = 0; i < to - from; i++)
			{
				const float want = i < spans.firstFrames ? spans.first[c][i] : spans.rest[c][i - spans.firstFrames];
				EXPECT_EQ (std::memcmp (&copy[c][size_t (i)], &want, sizeof want), 0) << from + i;
			}
		return spans.silent ? 1 : 0;
	};
	ASSERT_TRUE (buffer.fill (0, 1000));
	struct Read
	{
		int64 from, to;
		int32 silent;
	};
	for (const Read& r : {Read {0, 64, 1}, Read {0, 256, 1}, Read {256, 320, 0}, Read {384, 448, 0},
	                      Read {448, 512, 1}, Read {576, 640, 0}, Read {640, 704, 1}, Read {680, 744, 0},
	                      Read {900, 964, 1}})
	{
		EXPECT_EQ (silentAt (r.from, r.to), r.silent) << r.from << " to " << r.to;
	}
	// Appended past the ring's end: the read wraps, both parts silent.
	ASSERT_TRUE (buffer.fill (1000, 1100));
	EXPECT_EQ (silentAt (960, 1024), 1);
	// Ones loaded over the oldest frames: no longer silent.
	loader.ones = 1.f;
	ASSERT_TRUE (buffer.fill (1100, 1200));
	EXPECT_EQ (silentAt (1100, 1164), 0);
	EXPECT_EQ (silentAt (1000, 1064), 1);

	// A crossfade blends the old region's ones into the new one's zeros:
	// the blended frames are not silent, though the load left zeros there.
	KPXTimeBuffer big (&loader);
	big.setup (2, 8000);
	ASSERT_TRUE (big.fill (1000, 4000));
	std::vector<float> a (256), b (256);
	float* out[] = {a.data (), b.data ()};
	ASSERT_TRUE (big.readBlock (1000, 1256, out));
	loader.ones = 0.f;
	ASSERT_TRUE (big.reload (1300, 5300, false, true));
	ASSERT_TRUE (big.readBlock (1300, 1556, out));
	ASSERT_TRUE (big.readBlock (1556, 1812, out));
	KPXTimeBuffer::BlockSpans spans;
	ASSERT_TRUE (big.beginDirectRead (1300, 1364, 2, spans));
	big.endDirectRead ();
	EXPECT_GT (spans.first[0][0], 0.5f);
	EXPECT_FALSE (spans.silent) << "the blend";
	ASSERT_TRUE (big.beginDirectRead (1856, 1920, 2, spans));
	big.endDirectRead ();
	EXPECT_TRUE (spans.silent) << "the new region's zeros past the fade";
}

TEST (TimeBufferSilence, TheLoadersSilenceIsWrittenOnceAndLeftWhereTheRingHoldsIt)
{
	// A loader with nothing to read before frame 2000 (an empty stretch of
	// a track), ones from there on. Its silence loaded again over ring
	// frames marked silent is left out (readFrames not asked, the frames
	// still +0 and marked); over frames that held samples, or where the
	// loader has something to read, the load writes as ever.
	struct Stretch : IAudioLoader
	{
		int32 reads = 0;
		int64 ones = 2500;
		int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) override
		{
			reads++;
			for (int32 c = 0; c < channelCount; c++)
				for (int32 i = 0; i < frames; i++)
					channels[c][i] = position + i >= ones ? 1.f : 0.f;
			return frames;
		}
		bool isSilenceAt (int64 position, int32 frames, int32) override { return position + frames <= ones; }
		bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
		int64 getOffset () override { return 0; }
	} loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (2, 1024);
	auto read = [&] (int64 from, int64 to, bool& silent) {
		KPXTimeBuffer::BlockSpans spans;
		std::vector<float> copy[2];
		float* out[2];
		for (int32 c = 0; c < 2; c++)
		{
			copy[c].assign (size_t (to - from), -1.f);
			out[c] = copy[c].data ();
		}
		silent = false;
		if (!buffer.beginDirectRead (from, to, 2, spans))
		{
			ADD_FAILURE () << from << " to " << to << " not held";
			return std::vector<float> {};
		}
		buffer.endDirectRead ();
		silent = spans.silent;
		EXPECT_TRUE (buffer.readBlock (from, to, out));
		return copy[0] == copy[1] ? copy[0] : std::vector<float> {};
	};
	const std::vector<float> zeros (64, 0.f), ones (64, 1.f);
	bool silent = false;
	// The first lap writes the silence and marks it.
	ASSERT_TRUE (buffer.fill (0, 1024));
	EXPECT_EQ (loader.reads, 1);
	EXPECT_EQ (buffer.countSilentLoads (), 0);
	// Later laps over the marked frames leave them (a load across the
	// ring's end in two parts, each left out).
	ASSERT_TRUE (buffer.fill (1024, 1536));
	ASSERT_TRUE (buffer.fill (1536, 2200));
	EXPECT_EQ (loader.reads, 1);
	EXPECT_EQ (buffer.countSilentLoads (), 3);
	EXPECT_EQ (read (1200, 1264, silent), zeros);
	EXPECT_TRUE (silent);
	EXPECT_EQ (read (2150, 2200, silent), std::vector<float> (50, 0.f));
	EXPECT_TRUE (silent);
	// The ones are written (the loader has frames there), and the silence
	// loaded over them a lap later too (its frames held samples); the laps
	// after are left out again.
	ASSERT_TRUE (buffer.fill (2200, 2600));
	EXPECT_EQ (loader.reads, 2);
	EXPECT_EQ (read (2520, 2584, silent), ones);
	EXPECT_FALSE (silent);
	loader.ones = int64 (1) << 40;
	int64 at = 2600;
	for (; at < 2600 + 3 * 1024; at += 512)
		ASSERT_TRUE (buffer.fill (at, at + 512));
	const int32 reads = loader.reads;
	EXPECT_GT (reads, 2) << "the silence over the ones written";
	const int64 left = buffer.countSilentLoads ();
	for (; at < 2600 + 5 * 1024; at += 512)
		ASSERT_TRUE (buffer.fill (at, at + 512));
	EXPECT_EQ (loader.reads, reads) << "laps of marked silence left out";
	EXPECT_GE (buffer.countSilentLoads (), left + 4);
	EXPECT_EQ (read (at - 64, at, silent), zeros);
	EXPECT_TRUE (silent);
	// The loader has frames again: written over the marked silence.
	loader.ones = at;
	ASSERT_TRUE (buffer.fill (at, at + 100));
	EXPECT_EQ (loader.reads, reads + 1);
	EXPECT_EQ (read (at + 20, at + 84, silent), ones);
	EXPECT_FALSE (silent);
}

TEST (TimeBufferDirectReads, ReadsInARowSeeEveryPublishBetweenThem)
{
	// Blocks read straight out of the ring one after the other skip the
	// slot while nothing was published since the last one: a fill, a
	// reload, an invalidation or a new ring between two reads is seen by
	// the second, also where the slot index has come round to the one
	// read before (extra invalidations before the reload: one of them
	// lands on it, and only the count of publishes tells the two apart).
	struct Generations : IAudioLoader
	{
		// Frame x of generation g holds x + g * 100000 (exact in float).
		int32 generation = 0;
		int32 readFrames (int64 position, int32 frames, int32, float* const* channels) override
		{
			for (int32 i = 0; i < frames; i++)
				channels[0][i] = float (position + i + generation * 100000);
			return frames;
		}
		bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
		int64 getOffset () override { return 0; }
	};
	for (int32 extra = 0; extra < KPXTimeBuffer::kSlotCount; extra++)
	{
		SCOPED_TRACE (extra);
		Generations loader;
		KPXTimeBuffer buffer (&loader);
		buffer.setup (1, 1000);
		// -1: a miss; else the generation of the block's frames (-2 where
		// they are not one generation's frames at their positions).
		auto direct = [&buffer] (int64 from) {
			KPXTimeBuffer::BlockSpans spans;
			if (!buffer.beginDirectRead (from, from + 64, 1, spans))
				return -1;
			const float* at = spans.first[0];
			const int32 g = int32 (std::lround ((at[0] - float (from)) / 100000.f));
			for (int32 i = 0; i < 64; i++)
			{
				const float x = i < spans.firstFrames ? at[i] : spans.rest[0][i - spans.firstFrames];
				if (x != float (from + i + g * 100000))
					return buffer.endDirectRead (), -2;
			}
			buffer.endDirectRead ();
			return g;
		};
		ASSERT_TRUE (buffer.fill (0, 500));
		for (int64 from = 0; from < 448; from += 64)
			ASSERT_EQ (direct (from), 0) << from;
		EXPECT_EQ (direct (448), -1) << "past the slot's end";
		ASSERT_TRUE (buffer.fill (500, 700));
		EXPECT_EQ (direct (448), 0) << "the slot grown";
		EXPECT_EQ (direct (512), 0);
		for (int32 k = 0; k < extra; k++)
			buffer.invalidate ();
		loader.generation = 1;
		ASSERT_TRUE (buffer.reload (576, 1000, false, false));
		EXPECT_EQ (direct (576), 1) << "the region reloaded since the last read";
		EXPECT_EQ (direct (640), 1);
		buffer.invalidate ();
		EXPECT_EQ (direct (704), -1) << "invalidated";
		loader.generation = 2;
		buffer.setup (1, 2000);
		EXPECT_EQ (direct (704), -1) << "a new ring holds nothing yet";
		ASSERT_TRUE (buffer.fill (704, 1200));
		EXPECT_EQ (direct (704), 2);
		EXPECT_EQ (direct (768), 2);
	}
}

TEST (TimeBufferDirectReads, SilenceLeasesHoldAcrossLoadsAheadAndEndWithAnyRemap)
{
	// A lease on the loader's silence ahead of a silent direct read: it
	// holds the stretch's whole chunks (at most an eighth of the ring)
	// while loads go on after the slot's end or take frames before the
	// lease's start, and ends with anything else a read relies on: a
	// reload, the oldest frames going past its start, an invalidation, a
	// new ring. Blocks outside it are not held.
	struct Zeros : IAudioLoader
	{
		float value = 0.f;
		int64 from = 0; // value from here on, zeros before
		int32 readFrames (int64 position, int32 frames, int32 channels, float* const* out) override
		{
			for (int32 c = 0; c < channels; c++)
				for (int32 i = 0; i < frames; i++)
					out[c][i] = position + i >= from ? value : 0.f;
			return frames;
		}
		bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
		int64 getOffset () override { return 0; }
	};
	Zeros loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (1, 8192);
	auto lease = [&buffer] (int64 from, KPXTimeBuffer::SilenceLease& taken) {
		KPXTimeBuffer::BlockSpans spans;
		if (!buffer.beginDirectRead (from, from + 64, 1, spans))
			return false;
		const bool leased = spans.silent && buffer.leaseSilence (from, 64, taken);
		buffer.endDirectRead ();
		return leased;
	};
	// Ones from frame 700 on: the lease ends at the chunk before them.
	loader.value = 1.f;
	loader.from = 700;
	ASSERT_TRUE (buffer.fill (0, 4096));
	KPXTimeBuffer::SilenceLease held;
	ASSERT_TRUE (lease (0, held));
	EXPECT_EQ (held.from, 0);
	EXPECT_EQ (held.to, 640);
	EXPECT_TRUE (buffer.holdsSilence (held, 0, 64));
	EXPECT_TRUE (buffer.holdsSilence (held, 576, 640));
	EXPECT_FALSE (buffer.holdsSilence (held, 600, 664)) << "past the lease";
	EXPECT_FALSE (buffer.holdsSilence (held, -64, 0)) << "before it";
	KPXTimeBuffer::SilenceLease none;
	EXPECT_FALSE (lease (640, none)) << "a block with a signal";

	// Silence throughout: an eighth of the ring at most.
	loader.from = 1 << 30;
	ASSERT_TRUE (buffer.fill (0, 4096));
	ASSERT_TRUE (lease (1024, held));
	EXPECT_EQ (held.to, 1024 + 1024);
	ASSERT_TRUE (buffer.fill (4096, 6000));
	EXPECT_TRUE (buffer.holdsSilence (held, 1088, 1152)) << "a load after the end";
	ASSERT_TRUE (buffer.fill (6000, 9000));
	EXPECT_TRUE (buffer.holdsSilence (held, 1088, 1152)) << "the oldest frames went, all before the lease";
	ASSERT_TRUE (buffer.fill (9000, 9300));
	EXPECT_FALSE (buffer.holdsSilence (held, 1088, 1152)) << "the oldest frames went past its start";

	// A lease whose start followed its reader on keeps through the oldest
	// frames going up to there.
	ASSERT_TRUE (lease (1152, held));
	buffer.followLease (held, 1408);
	EXPECT_FALSE (buffer.holdsSilence (held, 1344, 1408)) << "before the start it followed to";
	ASSERT_TRUE (buffer.fill (9300, 9500));
	EXPECT_TRUE (buffer.holdsSilence (held, 1408, 1472)) << "the oldest frames went, all before its new start";
	ASSERT_TRUE (buffer.fill (9500, 9700));
	EXPECT_FALSE (buffer.holdsSilence (held, 1472, 1536)) << "past it";

	// A reload, an invalidation, a new ring: each ends a lease taken on a
	// slot of silence.
	struct End
	{
		const char* what;
		void (*make) (KPXTimeBuffer&);
	};
	const End ends[] = {
	    {"a reload", [] (KPXTimeBuffer& b) { ASSERT_TRUE (b.reload (1600, 3400, false, false)); }},
	    {"invalidated", [] (KPXTimeBuffer& b) { b.invalidate (); }},
	    {"a new ring", [] (KPXTimeBuffer& b) { b.setup (1, 4096); }},
	};
	for (const End& end : ends)
	{
		ASSERT_TRUE (buffer.fill (1200, 5000));
		ASSERT_TRUE (lease (1536, held)) << end.what;
		end.make (buffer);
		EXPECT_FALSE (buffer.holdsSilence (held, 1600, 1664)) << end.what;
	}
}

TEST (TimeBufferDirectReads, FramesLeasesGiveTheDirectReadsSpansAndEndWithAnyRemap)
{
	// A frames lease after a direct read of a stereo block: every block of
	// the stretch (at most an eighth of the ring, here across the ring's
	// end in blocks of 48) found on it has the spans a direct read finds,
	// the samples of its positions on both channels; blocks outside it are
	// not held. Loads after the slot's end and the oldest frames going
	// before the lease's start (followed to the reader) keep it; the
	// oldest frames past its start, a reload, an invalidation and a new
	// ring end it.
	CountingLoader loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (2, 2048);
	// The slot [300, 2348): frames from 2048 on at the ring's start.
	ASSERT_TRUE (buffer.fill (0, 2048));
	ASSERT_TRUE (buffer.fill (2048, 2348));
	constexpr int32 kBlock = 48;
	auto take = [&buffer] (int64 from, KPXTimeBuffer::FramesLease& lease) {
		KPXTimeBuffer::BlockSpans spans;
		KPXTimeBuffer::DirectRun run;
		return buffer.beginDirectRead (from, from + kBlock, 2, spans, run) && buffer.leaseFrames (from, kBlock, 2, lease);
	};
	auto leased = [&buffer] (const KPXTimeBuffer::FramesLease& lease, int64 from, KPXTimeBuffer::BlockSpans& spans) {
		KPXTimeBuffer::DirectRun run;
		return buffer.readLeased (lease, from, from + kBlock, spans, run);
	};
	KPXTimeBuffer::FramesLease lease;
	ASSERT_TRUE (take (1900, lease));
	EXPECT_EQ (lease.stretch.from, 1900);
	EXPECT_EQ (lease.stretch.to, 1900 + 256);
	int32 crossing = 0;
	for (int64 from = 1900 + kBlock; from + kBlock <= 1900 + 256; from += kBlock)
	{
		SCOPED_TRACE (testing::Message () << "block at " << from);
		KPXTimeBuffer::BlockSpans onLease, direct;
		ASSERT_TRUE (leased (lease, from, onLease));
		{
			KPXTimeBuffer::DirectRun run;
			ASSERT_TRUE (buffer.beginDirectRead (from, from + kBlock, 2, direct, run));
		}
		EXPECT_EQ (onLease.firstFrames, direct.firstFrames);
		EXPECT_EQ (onLease.restFrames, direct.restFrames);
		EXPECT_EQ (onLease.channels, 2);
		EXPECT_FALSE (onLease.silent);
		crossing += onLease.restFrames > 0 ? 1 : 0;
		for (int32 c = 0; c < 2; c++)
		{
			EXPECT_EQ (onLease.first[c], direct.first[c]);
			EXPECT_EQ (onLease.rest[c], direct.rest[c]);
			EXPECT_EQ (onLease.next[c], direct.next[c]);
			for (int32 i = 0; i < kBlock; i++)
			{
				const float x = i < onLease.firstFrames ? onLease.first[c][i] : onLease.rest[c][i - onLease.firstFrames];
				ASSERT_EQ (x, expected (from + i, c));
			}
		}
	}
	EXPECT_EQ (crossing, 1) << "one block crosses the ring's end";
	KPXTimeBuffer::BlockSpans spans;
	EXPECT_FALSE (leased (lease, 1900 - kBlock, spans)) << "before the stretch";
	EXPECT_FALSE (leased (lease, 1900 + 256 - kBlock + 1, spans)) << "past it";

	// Loads after the end keep it; the oldest frames going up to the start
	// it followed to keep it, past it end it.
	ASSERT_TRUE (take (1900, lease));
	ASSERT_TRUE (buffer.fill (2348, 2400));
	EXPECT_TRUE (leased (lease, 1948, spans)) << "a load after the end, the oldest frames before the lease";
	buffer.followFramesLease (lease, 1996);
	EXPECT_EQ (lease.stretch.from, 1996);
	ASSERT_TRUE (buffer.fill (2400, 3990)); // the slot [1942, 3990)
	EXPECT_TRUE (leased (lease, 1996, spans)) << "the oldest frames went up to its new start";
	EXPECT_EQ (spans.first[1][0], expected (1996, 1));
	ASSERT_TRUE (buffer.fill (3990, 4100)); // the slot [2052, 4100)
	EXPECT_FALSE (leased (lease, 2092, spans)) << "the oldest frames went past its start";

	// A reload, an invalidation, a new ring: each ends it.
	struct End
	{
		const char* what;
		void (*make) (KPXTimeBuffer&);
	};
	const End ends[] = {
	    {"a reload", [] (KPXTimeBuffer& b) { ASSERT_TRUE (b.reload (3000, 3900, false, false)); }},
	    {"invalidated", [] (KPXTimeBuffer& b) { b.invalidate (); }},
	    {"a new ring", [] (KPXTimeBuffer& b) { b.setup (2, 4096); }},
	};
	for (const End& end : ends)
	{
		ASSERT_TRUE (buffer.fill (2000, 3600));
		ASSERT_TRUE (take (2600, lease)) << end.what;
		ASSERT_TRUE (leased (lease, 2648, spans)) << end.what;
		end.make (buffer);
		EXPECT_FALSE (leased (lease, 2696, spans)) << end.what;
	}
	EXPECT_EQ (KPXTimeBuffer::countDirectRuns (), 0);
}
