#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"
#include "objects/cmarray.h"
#include "transport/time/ttimedomain.h"
#include "model/parts/mpartevent.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

// A track-like container of the events under edit.
class EditTrack : public MPartEvent
{
	DECLARE_CMCLASS (EditTrack, MPartEvent)
public:
	EditTrack () = default;
	EditTrack (const EditTrack& other) = default;
	int32 getOrderMode () const override { return kOrderByStart; }
	bool isTrack () const override { return true; }
};
MetaClass EditTrack::metaClass ("EditTrack", nullptr, nullptr, &MPartEvent::metaClass, 0);

namespace {

constexpr double kRate = 44100.;

/** Mono 16-bit frames at 44.1 kHz. */
IPtr<PAudioClip> clipOf (std::vector<int16> frames)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate ((float)kRate);
	memory->write ((int32)frames.size (), frames.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

struct EventEdits : ::testing::Test
{
	IPtr<PAudioClip> clip = clipOf (std::vector<int16> (44100, 100));
	IPtr<MPartNode> content = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));
	IPtr<EditTrack> track = adoptPtr (new EditTrack);
	MContext context {track.get ()};
	std::vector<MAudioEvent*> events;

	EventEdits ()
	{
		track->setChildNode (content.get ());
		track->setLength (3600);
	}
	~EventEdits () override
	{
		for (MAudioEvent* e : events)
			e->linkCrossfadePartner (nullptr);
		for (MAudioEvent* e : events)
		{
			content->removeChild (e);
			e->release ();
		}
		track->setChildNode (nullptr);
	}
	/** An event at start seconds, length and offset in samples. */
	MAudioEvent* add (double start, double length, double offset = 0, PAudioClip* of = nullptr)
	{
		auto* e = new MAudioEvent (of ? of : clip.get ());
		e->setStart (start);
		e->setLength (length);
		e->setOffset (offset);
		EXPECT_TRUE (content->insertChild (e));
		events.push_back (e);
		return e;
	}
};

TEST_F (EventEdits, SplitsKeepTheirFadesAndSpareCrossfades)
{
	MAudioEvent* a = add (0, 10000);
	a->setFadeInLength (3000);
	a->setFadeOutLength (3000);
	MEvent *left = nullptr, *right = nullptr;
	ASSERT_TRUE (a->split (context, left, right, 2000 / kRate));
	auto* l = FCast<MAudioEvent> (left);
	auto* r = FCast<MAudioEvent> (right);
	ASSERT_TRUE (l && r);
	EXPECT_NEAR (l->getLength (), 2000, 1e-6);
	EXPECT_NEAR (l->getFadeInLength (), 2000, 1e-6); // shortened to the part
	EXPECT_EQ (l->getFadeOut (), nullptr);
	EXPECT_EQ (r->getFadeIn (), nullptr);
	EXPECT_NEAR (r->getFadeOutLength (), 3000, 1e-6);
	EXPECT_NEAR (r->getOffset (), 2000, 1e-6);
	left->release ();
	right->release ();

	// Inside the crossfade with the next partner only the left part remains.
	MAudioEvent* b = add (8000 / kRate, 10000, 0);
	a->linkCrossfadePartner (b);
	ASSERT_TRUE (a->split (context, left, right, 9000 / kRate));
	EXPECT_TRUE (left);
	EXPECT_EQ (right, nullptr);
	left->release ();
	// And inside it from the partner's side only the right part.
	ASSERT_TRUE (b->split (context, left, right, 9000 / kRate));
	EXPECT_EQ (left, nullptr);
	EXPECT_TRUE (right);
	right->release ();
	EXPECT_FALSE (a->split (context, left, right, 0)); // at its own start
}

// A split reshapes an event's sound where its time cuts a fade (the fade
// is shortened or dropped with its part): the split command then makes it
// a visible change, so the track plays the parts and not the whole.
TEST_F (EventEdits, ASplitThroughAFadeReshapesTheContent)
{
	const struct
	{
		double fadeIn, fadeOut, at; // samples
		bool keeps;
	} cases[] = {
	    {0, 0, 5000, true},       // no fades
	    {3000, 0, 2000, false},   // inside the fade-in
	    {3000, 0, 3000, false},   // at its end (a refresh more is harmless)
	    {3000, 0, 4000, true},    // past it
	    {0, 3000, 6000, true},    // before the fade-out
	    {0, 3000, 8000, false},   // inside it
	    {3000, 3000, 5000, true}, // between the two
	};
	for (const auto& c : cases)
	{
		const int32 row = int32 (&c - cases);
		MAudioEvent* e = add (1, 10000);
		if (c.fadeIn > 0)
			e->setFadeInLength (c.fadeIn);
		if (c.fadeOut > 0)
			e->setFadeOutLength (c.fadeOut);
		EXPECT_EQ (e->splitKeepsContent (context, 1 + c.at / kRate), c.keeps) << row;
	}
	IPtr<MAudioEvent> loose = adoptPtr (new MAudioEvent);
	EXPECT_TRUE (loose->splitKeepsContent (context, 0.5)) << "no clip";
}

TEST_F (EventEdits, AdjacentEventsOfOneClipGlue)
{
	struct Case
	{
		const char* what;
		double secondStart, secondOffset, fadeOut;
		float volume;
		bool glues;
	};
	const double at = 1000 / kRate;
	const Case cases[] = {
	    {"lined up", at, 1000, 0, 1.f, true},
	    {"a fade-out between them", at, 1000, 1e-4 * kRate, 1.f, false},
	    {"a gap of 0.002 s", at + 0.002, 1000 + 0.002 * kRate, 0, 1.f, false},
	    {"offsets that do not line up", at, 1500, 0, 1.f, false},
	    {"another volume", at, 1000, 0, 0.5f, false},
	};
	for (const Case& c : cases)
	{
		MAudioEvent* a = add (0, 1000);
		MAudioEvent* b = add (c.secondStart, 500, c.secondOffset);
		if (c.fadeOut > 0)
			a->setFadeOutLength (c.fadeOut);
		b->setVolume (c.volume);
		b->setFadeOutLength (50);
		IPtr<MEvent> glued = adoptPtr (b->mergeWith (context, a));
		EXPECT_EQ (glued != nullptr, c.glues) << c.what;
		if (auto* g = FCast<MAudioEvent> (glued.get ()))
		{
			EXPECT_NEAR (context.getGlobalStart (g), 0, 1e-9);
			EXPECT_NEAR (context.getGlobalEnd (g), 1500 / kRate, 1e-9);
			EXPECT_NEAR (g->getFadeOutLength (), 50, 1e-9); // the later one's fade-out
		}
	}
	auto other = clipOf ({1, 2, 3});
	MAudioEvent* a = add (10, 100);
	MAudioEvent* b = add (10 + 100 / kRate, 100, 100, other.get ());
	EXPECT_EQ (a->mergeWith (context, b), nullptr); // another clip
}

TEST_F (EventEdits, SizeAndSlipLimits)
{
	auto* plain = new MAudioEvent;
	plain->setStart (1);
	plain->setLength (1);
	double minStart, maxStart, minEnd, maxEnd;
	ASSERT_TRUE (plain->getEditLimits (context, false, minStart, maxStart, minEnd, maxEnd));
	EXPECT_EQ (minStart, 0);
	EXPECT_EQ (maxEnd, DBL_MAX);
	plain->release ();

	MAudioEvent* a = add (1, 10000, 2000); // clip of 44100 samples
	a->getEditLimits (context, true, minStart, maxStart, minEnd, maxEnd);
	EXPECT_NEAR (minStart, 1 - 2000 / kRate, 1e-9);
	EXPECT_NEAR (maxStart, 1 + 9999 / kRate, 1e-9);
	EXPECT_NEAR (minEnd, 1 + 1 / kRate, 1e-9);
	EXPECT_NEAR (maxEnd, 1 - 2000 / kRate + 1, 1e-9);
	a->setAudioEventFlags (MAudioEvent::kEndUnlimited);
	a->getEditLimits (context, true, minStart, maxStart, minEnd, maxEnd);
	EXPECT_EQ (maxEnd, DBL_MAX);
	// An end edit reaches no further than a start edit: the end stops at the
	// clip's last frame (it once ran on by the offset, past the audio).
	a->setAudioEventFlags (0);
	for (const bool startEdit : {true, false})
	{
		SCOPED_TRACE (startEdit ? "start edit" : "end edit");
		a->getEditLimits (context, startEdit, minStart, maxStart, minEnd, maxEnd);
		EXPECT_NEAR (minStart, 1 - 2000 / kRate, 1e-9);
		EXPECT_NEAR (maxEnd, 1 - 2000 / kRate + 1, 1e-9);
	}
	a->setOffset (30000); // past the event's end only 4100 frames of audio are left
	a->getEditLimits (context, false, minStart, maxStart, minEnd, maxEnd);
	EXPECT_NEAR (maxEnd, 1 + (10000 + 4100) / kRate, 1e-9);
	double low, high;
	a->getOffsetLimits (context, low, high);
	EXPECT_EQ (low, 0);
	EXPECT_NEAR (high, (44100 - 10000) / kRate, 1e-9);
}

TEST_F (EventEdits, TrimsKeepFadeEdgesInPlace)
{
	MAudioEvent* a = add (0, 10000);
	a->setFadeInLength (6000);
	a->setFadeOutLength (2000);
	// The end moves to 5000: the fade-in ends there, the fade-out keeps its start.
	a->trimEndBy (context, 5000 / kRate);
	EXPECT_NEAR (a->getLength (), 5000, 1e-6);
	EXPECT_NEAR (a->getFadeInLength (), 5000, 1e-6);
	EXPECT_NEAR (a->getFadeOutLength (), 0, 1e-6); // began at 8000, past the new end

	MAudioEvent* b = add (1, 10000);
	b->setFadeInLength (1000);
	b->setFadeOutLength (3000);
	b->trimStartBy (context, 500 / kRate);
	EXPECT_NEAR (b->getFadeInLength (), 500, 1e-6); // still ends 1000 samples in
	EXPECT_NEAR (b->getFadeOutLength (), 3000, 1e-6);
	b->trimStartBy (context, 8000 / kRate); // now past the fade-out's start
	EXPECT_NEAR (b->getLength (), 1500, 1e-6);
	EXPECT_NEAR (b->getFadeOutLength (), 1500, 1e-6);
}

TEST_F (EventEdits, TimesSnapToZeroCrossings)
{
	// One rising crossing, at frame 4100.
	std::vector<int16> wave (8192, -1000);
	for (size_t i = 4100; i < wave.size (); i++)
		wave[i] = 1000;
	auto crossing = clipOf (wave);
	MAudioEvent* a = add (1, 8000, 0, crossing.get ());
	double time = 1 + 4090 / kRate;
	ASSERT_TRUE (a->adjustPosition (context, time));
	EXPECT_NEAR ((time - 1) * kRate, 4100, 1.0);
	auto* plain = new MAudioEvent;
	EXPECT_FALSE (plain->adjustPosition (context, time));
	plain->release ();
}

} // namespace

// A change of the domain the event counts in (its clip's) re-expresses its
// size, fades and snap point: the same global places, counted in the new
// unit; the same unit changes nothing.
TEST_F (EventEdits, ADomainChangeKeepsFadesAndSnapPointInPlace)
{
	MAudioEvent* a = add (1, 10000, 2000);
	a->setFadeInLength (1000);
	a->setFadeOutLength (3000);
	a->setClipSnapPoint (5000);
	// The track's context over its content (made after the content is set).
	MContext context (track.get ());
	ASSERT_EQ (context.getDataNode (), content.get ());
	// The global places: length, fade-in end, fade-out start, snap position.
	auto places = [&] {
		const double start = context.getGlobalStart (a);
		return std::vector<double> {context.getGlobalEnd (a) - start, context.toGlobalLength (a, a->getFadeInLength ()),
		                            context.toGlobalLength (a, a->getLength () - a->getFadeOutLength ()),
		                            context.toGlobalLength (a, a->getClipSnapPoint (false) - a->getOffset ())};
	};
	const std::vector<double> before = places ();

	auto same = adoptPtr (new MMacroCommand);
	CmArray none (0, 10);
	ASSERT_TRUE (a->collectDomainChange (context, *same, clip->getDomain (), none));
	EXPECT_EQ (same->countCommands (), 0) << "the same unit";

	const TTimeDomain doubled (TTimeDomain::kSamples, 2 * kRate);
	ASSERT_FALSE (clip->getDomain ().sameUnit (doubled));
	auto macro = adoptPtr (new MMacroCommand);
	CmArray visited (0, 10);
	ASSERT_TRUE (a->collectDomainChange (context, *macro, doubled, visited));
	ASSERT_TRUE (macro->execute ());
	EXPECT_TRUE (clip->getDomain ().sameUnit (doubled)) << "the clip counts anew";
	const std::vector<double> after = places ();
	for (size_t i = 0; i < before.size (); i++)
		EXPECT_NEAR (after[i], before[i], 1e-9) << "place " << i;
	EXPECT_NEAR (a->getFadeInLength (), 2000, 1e-6) << "counted anew";
	EXPECT_NEAR (a->getFadeOutLength (), 6000, 1e-6);
	EXPECT_NEAR (a->getClipSnapPoint (false), 10000, 1e-6);
}
