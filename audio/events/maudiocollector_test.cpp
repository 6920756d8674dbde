#include "audio/events/maudiocollector.h"
#include "audio/events/collectortestsupport.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audioformats/streams/audiocluster.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/parts/mpartevent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A track-like container of audio events.
class CollectorTrack : public MPartEvent
{
	DECLARE_CMCLASS (CollectorTrack, MPartEvent)
public:
	CollectorTrack () = default;
	CollectorTrack (const CollectorTrack& other) = default;
	int32 getOrderMode () const override { return kOrderByStart; }
	bool isTrack () const override { return true; }
};
MetaClass CollectorTrack::metaClass ("CollectorTrack", nullptr, nullptr, &MPartEvent::metaClass, 0);

namespace {

using Slice = MAudioCollector::PlaySlice;

std::vector<std::pair<double, int32>> flattened (std::vector<Slice> slices)
{
	std::vector<Slice> out;
	MAudioCollector::flatten (slices, out);
	std::vector<std::pair<double, int32>> result;  // (start, order) and the last end as order -1
	for (const Slice& s : out)
		result.push_back ({s.start, s.order});
	if (!out.empty ())
		result.push_back ({out.back ().end, -1});
	return result;
}

TEST (MAudioCollector, FlatteningResolvesOverlaps)
{
	struct Case
	{
		const char* what;
		std::vector<Slice> slices;
		std::vector<std::pair<double, int32>> expected;
	} cases[] = {
	    {"equal priority: the later one plays in the overlap, the other around it",
	     {{0, 10, 0, 0, nullptr}, {4, 6, 0, 1, nullptr}},
	     {{0, 0}, {4, 1}, {6, 0}, {10, -1}}},
	    {"the higher priority wins whatever the order",
	     {{0, 10, 5, 0, nullptr}, {4, 12, 0, 1, nullptr}},
	     {{0, 0}, {10, 1}, {12, -1}}},
	    {"a start within 0.0001 s of an end touches",
	     {{0, 10, 0, 1, nullptr}, {9.99995, 12, 0, 0, nullptr}},
	     {{0, 1}, {10, 0}, {12, -1}}},
	    {"a later event over the front of another",
	     {{0, 5, 0, 1, nullptr}, {2, 8, 0, 0, nullptr}},
	     {{0, 1}, {5, 0}, {8, -1}}},
	    {"three layers",
	     {{0, 10, 0, 0, nullptr}, {2, 8, 0, 1, nullptr}, {4, 6, 0, 2, nullptr}},
	     {{0, 0}, {2, 1}, {4, 2}, {6, 1}, {8, 0}, {10, -1}}},
	};
	for (const Case& c : cases)
		EXPECT_EQ (flattened (c.slices), c.expected) << c.what;
}

/** A clip of constant mono float frames at 44.1 kHz. */
IPtr<PAudioClip> constantClip (float value, int32 frames)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	memory->setSampleRate (44100.f);
	std::vector<float> values ((size_t)frames, value);
	memory->write (frames, values.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

using collectortest::render;

/** A clip whose frame k holds k / 8192 (exact in float). */
IPtr<PAudioClip> rampClip (int32 frames)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	memory->setSampleRate (44100.f);
	std::vector<float> values ((size_t)frames);
	for (int32 k = 0; k < frames; k++)
		values[size_t (k)] = float (k) / 8192.f;
	memory->write (frames, values.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

TEST (MAudioCollector, AnEventPlaysItsClipFromItsStartLessItsOffsetRoundedOnce)
{
	// Start and offset in fractions of a frame, as a drag or a split leaves
	// them: the clip's frame at project frame t is t - round (start -
	// offset), and an event split anywhere plays as it did whole.
	audiotest::KernelScope kernels;
	const double rate = 44100.;
	auto clip = rampClip (1000);
	struct Case
	{
		double start, offset, split;  // in frames
	} cases[] = {
	    {10.6, 3.4, 60.3},  // rounded on their own: 11 - 3, once: 7
	    {10.4, 3.6, 61.7},  // on their own: 10 - 4, once: 7
	    {20.0, 5.0, 80.5},  // whole frames: the same either way
	};
	for (const Case& c : cases)
	{
		auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));
		auto track = adoptPtr (new CollectorTrack);
		track->setChildNode (content.get ());
		track->setLength (3600);
		auto* whole = new MAudioEvent (clip.get ());
		whole->setStart (c.start / rate);
		whole->setOffset (c.offset);
		whole->setLength (200);
		ASSERT_TRUE (content->insertChild (whole));
		MContext top (track.get ());
		PEventQueue queue;
		MAudioCollector collector (0, rate);
		ASSERT_TRUE (collector.collectSegments (track.get (), top, queue, 0, 3600));
		const std::vector<float> heard = render (queue, 300, rate);
		const int64 origin = std::llround (c.start - c.offset);
		const int64 first = std::llround (c.start), end = std::llround (c.start + 200);
		for (int64 t = first; t < end; t++)
			ASSERT_EQ (heard[size_t (t)], float (t - origin) / 8192.f) << c.start << " " << c.offset << " at " << t;
		queue.clear ();

		MEvent* left = nullptr;
		MEvent* right = nullptr;
		ASSERT_TRUE (whole->split (top, left, right, c.split / rate));
		content->removeChild (whole);
		whole->release ();
		ASSERT_TRUE (content->insertChild (left));
		ASSERT_TRUE (content->insertChild (right));
		PEventQueue parts;
		MAudioCollector again (0, rate);
		ASSERT_TRUE (again.collectSegments (track.get (), top, parts, 0, 3600));
		EXPECT_EQ (render (parts, 300, rate), heard) << "split at " << c.split;
		parts.clear ();
		content->removeChild (left);
		content->removeChild (right);
		left->release ();
		right->release ();
		track->setChildNode (nullptr);
	}
}

TEST (MAudioCollector, EventsFlattenIntoSegmentsWithFadesAndCrossfades)
{
	audiotest::KernelScope kernels;
	auto loud = constantClip (1.f, 44100);
	auto soft = constantClip (0.5f, 44100);
	auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));
	auto track = adoptPtr (new CollectorTrack);
	track->setChildNode (content.get ());
	track->setLength (3600);

	// Lengths count in the clips' samples. A: 0..1000 with a fade-in of
	// 100; B: 800..2000 crossfading from A over
	// their overlap (symmetric), at half volume, with a fade-out of 200.
	auto* a = new MAudioEvent (loud.get ());
	a->setLength (1000);
	a->setFadeInLength (100);
	a->setFadeOutLength (200);
	auto* b = new MAudioEvent (soft.get ());
	b->setStart (800 / 44100.);  // the start counts in the track's seconds
	b->setLength (1200);
	b->setVolume (0.5f);
	b->setFadeInLength (200);
	b->setFadeOutLength (200);
	a->linkCrossfadePartner (b);
	ASSERT_TRUE (content->insertChild (a));
	ASSERT_TRUE (content->insertChild (b));

	MContext top (track.get ());
	PEventQueue queue;
	MAudioCollector collector (0, 44100.);
	ASSERT_TRUE (collector.collectSegments (track.get (), top, queue, 0, 3600));
	// Fade-in, plain A, the crossfade (reached from both sides: A's end and
	// B's start), plain B, B's fade-out.
	std::vector<float> out = render (queue, 2100, 44100.);
	const double rate = 44100.;
	auto at = [&] (int64 frame) { return out[size_t (frame)]; };
	EXPECT_NEAR (at (0), 0.f, 1e-6);
	EXPECT_NEAR (at (50), 0.5f, 1e-3);      // halfway up the fade-in
	EXPECT_NEAR (at (500), 1.f, 1e-6);      // A alone
	// In the crossfade A falls from 1 to 0 and B rises to its volume.
	for (int64 k : {800, 850, 900, 950})
	{
		const double t = (k - 800) / 200.;
		EXPECT_NEAR (at (k), (1 - t) * 1.0 + t * 0.5 * 0.5, 2e-3) << k;
	}
	EXPECT_NEAR (at (1500), 0.25f, 1e-6);   // B alone at half volume
	// B's fade-out curve spans its own length (its stream reads 5 samples
	// on): it meets 0 at B's end.
	EXPECT_NEAR (at (1900), 0.25 * (1 - 100. / 200.), 2e-3);
	EXPECT_NEAR (at (1999), 0.25 * (1. / 200.), 2e-3);
	EXPECT_NEAR (at (2050), 0.f, 1e-6);
	int32 crossfades = 0;
	for (int32 i = 0; i < queue.size (); i++)
		if (auto* segment = FCast<PAudioSegment> (queue.at (i)); segment && segment->testState (1))
			crossfades++;
	EXPECT_GE (crossfades, 1);
	(void)rate;

	// Plain streams: no fade or crossfade streams at all.
	PEventQueue plain;
	MAudioCollector plainCollector (MAudioCollector::kPlainStreams, 44100.);
	ASSERT_TRUE (plainCollector.collectSegments (track.get (), top, plain, 0, 3600));
	for (int32 i = 0; i < plain.size (); i++)
	{
		auto* segment = FCast<PAudioSegment> (plain.at (i));
		ASSERT_TRUE (segment);
		EXPECT_FALSE (FCast<AudioProcessingStreamBase> (segment->getStream ())) << i;
	}

	// A muted event is left out with flag 0x1; with 0x2 it plays.
	b->setMuted (true);
	PEventQueue skipped;
	MAudioCollector skipping (MAudioCollector::kSkipMuted, 44100.);
	skipping.collectSegments (track.get (), top, skipped, 0, 3600);
	for (int32 i = 0; i < skipped.size (); i++)
		EXPECT_LE (FCast<PEvent> (skipped.at (i))->getEnd (), 1000 / rate + 1e-9);
	a->linkCrossfadePartner (nullptr);
	queue.clear ();
	plain.clear ();
	skipped.clear ();
	content->removeChild (a);
	content->removeChild (b);
	a->release ();
	b->release ();
	track->setChildNode (nullptr);
}

TEST (MAudioCollector, AutomaticFadesAtTheEdgesOwnFadesLeave)
{
	audiotest::KernelScope kernels;
	auto loud = constantClip (1.f, 44100);
	auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));
	auto track = adoptPtr (new CollectorTrack);
	track->setChildNode (content.get ());
	track->setLength (3600);
	auto* a = new MAudioEvent (loud.get ());
	a->setLength (4000);
	ASSERT_TRUE (content->insertChild (a));
	MAutoFadeSetting setting; // 0.01 s: 441 samples
	setting.flags = MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut;
	setting.setFadeInCurve (MFade::createLinearFadeInCurve (1));
	setting.setFadeOutCurve (MFade::createLinearFadeOutCurve (1));

	struct Case
	{
		const char* what;
		int32 flags;
		double ownFadeIn;
		float atStart, atQuarter, atEnd;
	};
	const Case cases[] = {
	    {"both edges fade", 0, 0, 0.f, 0.25f, 0.f},
	    {"no automatic fades with flag 0x8", MAudioCollector::kNoAutoFades, 0, 1.f, 1.f, 1.f},
	    {"an own fade-in keeps the start", 0, 2000, 0.f, 0.055f, 0.f},
	};
	MContext top (track.get ());
	for (const Case& c : cases)
	{
		a->setFadeInLength (c.ownFadeIn);
		if (c.ownFadeIn == 0)
			a->setFadeIn (nullptr);
		else
			a->getFadeIn ()->setCurve (MFade::createLinearFadeInCurve (c.ownFadeIn));
		PEventQueue queue;
		MAudioCollector collector (c.flags, 44100.);
		collector.autoFades = &setting;
		ASSERT_TRUE (collector.collectSegments (track.get (), top, queue, 0, 3600)) << c.what;
		std::vector<float> out = render (queue, 4000, 44100.);
		EXPECT_NEAR (out[0], c.atStart, 0.01) << c.what;
		EXPECT_NEAR (out[110], c.atQuarter, 0.01) << c.what;
		EXPECT_NEAR (out[2000], 1.f, 1e-6) << c.what;
		EXPECT_NEAR (out[3999], c.atEnd, 0.01) << c.what;
		queue.clear ();
	}
	content->removeChild (a);
	a->release ();

	// Two touching events crossfade automatically around the touch point.
	auto soft = constantClip (0.5f, 44100);
	auto* first = new MAudioEvent (loud.get ());
	first->setLength (2000);
	auto* second = new MAudioEvent (soft.get ());
	second->setStart (2000 / 44100.);
	second->setLength (2000);
	second->setOffset (1000);
	ASSERT_TRUE (content->insertChild (first));
	ASSERT_TRUE (content->insertChild (second));
	MAutoFadeSetting crossing; // 441 samples, from 1780 to 2221
	crossing.flags = MAutoFadeSetting::kAutoCrossfade;
	crossing.setCrossfadeOutCurve (MFade::createLinearFadeOutCurve (1));
	crossing.setCrossfadeInCurve (MFade::createLinearFadeInCurve (1));
	PEventQueue queue;
	MAudioCollector collector (0, 44100.);
	collector.autoFades = &crossing;
	ASSERT_TRUE (collector.collectSegments (track.get (), top, queue, 0, 3600));
	std::vector<float> out = render (queue, 4000, 44100.);
	EXPECT_NEAR (out[1000], 1.f, 1e-6);
	EXPECT_NEAR (out[2000], 0.75f, 0.01); // halfway: 0.5 of each
	EXPECT_NEAR (out[3000], 0.5f, 1e-6);
	int32 crossfades = 0;
	for (int32 i = 0; i < queue.size (); i++)
		if (auto* segment = FCast<PAudioSegment> (queue.at (i)); segment && segment->testState (1))
			crossfades++;
	EXPECT_EQ (crossfades, 1);
	queue.clear ();
	content->removeChild (first);
	content->removeChild (second);
	first->release ();
	second->release ();
	track->setChildNode (nullptr);
}

} // namespace

// Cutting cluster segments: a plain segment passes once, a segment over two
// parts of a cluster gives one piece per part, each on its part's stream
// with its part's offset; an empty queue or no rate gives nothing.
TEST (ClusterSegments, ASegmentOverTwoPartsBecomesTwoPieces)
{
	auto memoryOf = [] (int32 frames) {
		auto stream = adoptPtr (new AudioMemoryStream);
		stream->setSampleRate (100.f);
		std::vector<int16> values (size_t (frames), 1);
		stream->write (frames, values.data ());
		return stream;
	};
	auto a = memoryOf (100);
	auto b = memoryOf (60);
	auto cluster = adoptPtr (new AudioCluster (a.get ()));
	ASSERT_TRUE (cluster->insertRange (100, 50, b.get (), 10)); // parts: a 0..100, b (from 10) 100..150

	PEventQueue queue;
	auto plain = adoptPtr (new PAudioSegment (a.get ()));
	plain->setStart (5.);
	plain->setLength (0.5);
	auto cut = adoptPtr (new PAudioSegment (cluster.get ()));
	cut->setStart (1.);  // plays cluster samples 80 .. 150
	cut->setOffset (0.8);
	cut->setLength (0.5);
	cut->gain = 0.5f;
	queue.insertSorted (cut.get ());
	queue.insertSorted (plain.get ());

	ClusterSegmentCursor cursor;
	cursor.init (&queue, 0.);
	EXPECT_EQ (cursor.nextPiece (), nullptr) << "no rate, no piece";
	cursor.init (&queue, 100.);
	struct Piece
	{
		AudioStream* stream;
		double start, length, offset;
	};
	std::vector<Piece> pieces;
	while (PAudioSegment* piece = cursor.nextPiece ())
	{
		pieces.push_back ({piece->getStream (), piece->getStart (), piece->getLength (), piece->getOffset ()});
		if (piece->getStream () != a.get () || piece->getStart () < 4.)
		{
			EXPECT_EQ (piece->gain, 0.5f);
		}
		piece->release ();
	}
	ASSERT_EQ (pieces.size (), 3u);
	EXPECT_EQ (pieces[0].stream, a.get ());
	EXPECT_DOUBLE_EQ (pieces[0].start, 1.0);
	EXPECT_DOUBLE_EQ (pieces[0].length, 0.2);
	EXPECT_DOUBLE_EQ (pieces[0].offset, 0.8);
	EXPECT_EQ (pieces[1].stream, b.get ());
	EXPECT_DOUBLE_EQ (pieces[1].start, 1.2);
	EXPECT_DOUBLE_EQ (pieces[1].length, 0.3);
	EXPECT_DOUBLE_EQ (pieces[1].offset, 0.1);
	EXPECT_EQ (pieces[2].stream, a.get ()) << "the plain segment, once and unchanged";
	EXPECT_DOUBLE_EQ (pieces[2].start, 5.);
	EXPECT_EQ (queue.size (), 0);
	EXPECT_EQ (cursor.nextPiece (), nullptr);
}
