/*
 * Tests how MContext converts between local and global times, edits events, searches for overlaps
 * and handles references. Each test builds its own small Tree with notes at known local times and
 * compares the results with values worked out by hand. Contexts built by hand go from the outside
 * in (root, track, part), because a child context is placed by its parent. The musical figures
 * rest on the tempo map in Tree: 960 ticks per second before 10 s, 480 after.
 */
#include "model/context/mcontext.h"

#include "model/math/mranges.h"
#include "model/modeltestsupport.h"
#include "objects/cmlinkedlist.h"

#include <gtest/gtest.h>

namespace {

// A root at 120 bpm until 10 s, 60 bpm from there (tick 9600), with a track
// at 0 whose content counts in seconds.
struct Tree
{
	MTestRoot root;
	MTestTrack* track = new MTestTrack;
	IPtr<MPartNode> trackContent = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));

	Tree ()
	{
		// A quarter has 480 ticks, so 120 bpm runs at 960 ticks per second and 10 s falls on tick
		// 9600. The seconds and ticks of the second entry must change together.
		root.tempo->addEntry (new TTempoTab (120.f, 0., 0., 0));
		root.tempo->addEntry (new TTempoTab (60.f, 10., 9600., 0));
		track->setChildNode (trackContent.get ());
		track->setLength (3600.);
		EXPECT_TRUE (root.getChildNode ()->insertChild (track));
	}
	TTimeDomain ticks () { return TTimeDomain (root.tempo.get (), root.signature.get ()); }

	/** A part in the track with content in the domain. */
	MTestPart* addPart (double start, double length, const TTimeDomain& domain)
	{
		auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Part"));
		content->setDomain (domain);
		auto* part = new MTestPart (start, length, content.get ());
		// ASSERT_TRUE needs a void function, so a failed insertion is only reported here and the
		// test runs on.
		EXPECT_TRUE (trackContent->insertChild (part));
		return part;
	}
};

MTestNote* addNote (MEvent* part, double start, double length)
{
	auto* note = new MTestNote (start, length);
	EXPECT_TRUE (part->getChildNode ()->insertChild (note));
	return note;
}

} // namespace

TEST (MContext, ConvertsSecondsFramesSamplesAndMusicalTime)
{
	Tree tree;
	MContext top (&tree.root);
	MContext trackContext (&top, tree.track);

	struct Case
	{
		const char* what;
		TTimeDomain domain;
		double partStart;       // in seconds (the track counts in seconds)
		double noteStart, noteLength; // local, in the part's domain
		double globalStart, globalLength;
	};
	// Linear rows divide by the rate: 50 frames at 25 are 2 s, plus the part start at 2 s gives 4
	// s. Musical rows add on the root's tick scale: 8 s is tick 7680, plus 1920 is 9600, or 10 s,
	// and the next 960 ticks run at 480 per second and last 2 s.
	const Case cases[] = {
	    {"seconds", TTimeDomain (), 2., 1.5, 0.25, 3.5, 0.25},
	    {"25 frames", TTimeDomain (TTimeDomain::kFrames25, 0), 2., 50., 5., 4., 0.2},
	    {"48 kHz samples", TTimeDomain (TTimeDomain::kSamples, 48000), 2., 96000., 24000., 4., 0.5},
	    {"ticks at 120 bpm", tree.ticks (), 2., 960., 480., 3., 0.5},
	    {"ticks across the tempo change", tree.ticks (), 8., 1920., 960., 10., 2.},
	    {"ticks at 60 bpm", tree.ticks (), 12., 480., 480., 13., 1.},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		MTestPart* part = tree.addPart (c.partStart, 20., c.domain);
		MTestNote* note = addNote (part, c.noteStart, c.noteLength);
		MContext partContext (&trackContext, part);
		EXPECT_EQ (partContext.getDomain ().getType (), c.domain.getType ());
		EXPECT_NEAR (partContext.getGlobalStart (note), c.globalStart, 1e-9);
		EXPECT_NEAR (partContext.getGlobalLength (note), c.globalLength, 1e-9);
		// The tolerance here is in local units, which are ticks, samples or frames in some rows.
		EXPECT_NEAR (partContext.toLocalTime (c.globalStart), c.noteStart, 1e-6);
		EXPECT_NEAR (partContext.toLocalLength (note, c.globalLength), c.noteLength, 1e-6);
		// Zero lengths stay exactly zero both ways.
		EXPECT_EQ (partContext.toGlobalLength (note, 0.), 0.);
		EXPECT_EQ (partContext.toLocalLength (note, 0.), 0.);
		// Setting through the context lands where it was read.
		partContext.setEventStartGlobal (note, c.globalStart + 0.5);
		EXPECT_NEAR (partContext.getGlobalStart (note), c.globalStart + 0.5, 1e-6);
		partContext.setEventEndGlobal (note, c.globalStart + 1.5);
		EXPECT_NEAR (partContext.getGlobalEnd (note), c.globalStart + 1.5, 1e-6);
	}
}

TEST (MContext, MusicalLengthsDependOnPositionAndLinearOnesDoNot)
{
	Tree tree;
	MContext top (&tree.root);
	MContext trackContext (&top, tree.track);
	MTestPart* musical = tree.addPart (0., 100., tree.ticks ());
	MTestNote* early = addNote (musical, 0., 480.);
	MTestNote* late = addNote (musical, 9600., 480.);
	MContext musicalContext (&trackContext, musical);
	EXPECT_NEAR (musicalContext.getGlobalLength (early), 0.5, 1e-9);
	EXPECT_NEAR (musicalContext.getGlobalLength (late), 1., 1e-9);

	MTestPart* samples = tree.addPart (0., 100., TTimeDomain (TTimeDomain::kSamples, 48000));
	MTestNote* a = addNote (samples, 0., 4800.);
	MTestNote* b = addNote (samples, 48000. * 50, 4800.);
	MContext sampleContext (&trackContext, samples);
	// Compared exactly, although b lies 50 s after a: a linear length has to be converted without
	// its position, since a difference of two global times could round differently.
	EXPECT_EQ (sampleContext.getGlobalLength (a), sampleContext.getGlobalLength (b));
	EXPECT_NEAR (sampleContext.getGlobalLength (a), 0.1, 1e-12);

	// Musical time of the root: 10 s is 20 quarters, the start of bar 5
	// (bars count from 0) in 4/4; half a tick rounds away from zero.
	EXPECT_NEAR (trackContext.toGlobalMusical (10.), 9600., 1e-6);
	EXPECT_NEAR (trackContext.fromGlobalMusical (9600.), 10., 1e-6);
	EXPECT_NEAR (trackContext.secondsToTicks (11.), 10080., 1e-3);
	EXPECT_EQ (trackContext.getBarAt (9600.), 5);
	// A 4/4 bar has 1920 ticks. 9599.5 rounds to 9600, the first tick of bar 5, while 9599.4
	// rounds to 9599, still in bar 4.
	EXPECT_EQ (trackContext.getBarAt (9599.5), 5);
	EXPECT_EQ (trackContext.getBarAt (9599.4), 4);
}

TEST (MContext, TopLevelConvertsInSecondsAndContextsWithoutRootAnswerZero)
{
	Tree tree;
	tree.root.getChildNode ()->setDomain (tree.ticks ());
	MContext top (&tree.root);
	EXPECT_EQ (top.getDomain ().getType (), TTimeDomain::kSeconds);
	EXPECT_EQ (top.toGlobalTime (3.), 3.);

	auto loose = IPtr<MTestNote>::adopt (new MTestNote (1., 1.));
	// A lone note has no root and so no tempo or signature track; the musical conversions then
	// answer 0 instead of passing the input through.
	MContext orphan (loose.get ());
	EXPECT_EQ (orphan.toGlobalMusical (5.), 0.);
	EXPECT_EQ (orphan.fromGlobalMusical (5.), 0.);
	EXPECT_EQ (orphan.secondsToTicks (5.), 0.);
	EXPECT_EQ (orphan.ticksToSeconds (5.), 0.);
	EXPECT_EQ (orphan.getBarAt (960.), 0);
	tree.root.getChildNode ()->setDomain (TTimeDomain ());
}

TEST (MContext, TrimmingAndMovingTheStartKeepEndAndContent)
{
	Tree tree;
	MContext top (&tree.root);
	MContext trackContext (&top, tree.track);
	for (bool musical : {false, true})
	{
		SCOPED_TRACE (musical);
		MTestPart* part = tree.addPart (8., 4., musical ? tree.ticks () : TTimeDomain ());
		// The musical note runs from tick 8640 (9 s) to 12480 (16 s), across the tempo change at
		// 10 s, so no single rate can convert its length.
		MTestNote* note = addNote (part, musical ? 960. : 1., musical ? 3840. : 2.5);
		MContext partContext (&trackContext, part);
		const double end = partContext.getGlobalEnd (note);
		const double origin = partContext.getGlobalContentOrigin (note);
		partContext.trimEventStart (note, partContext.getGlobalStart (note) + 0.75);
		EXPECT_NEAR (partContext.getGlobalEnd (note), end, 1e-6);
		EXPECT_NEAR (partContext.getGlobalContentOrigin (note), origin, 1e-6);
		// The start went from 9 s to 9.75 s and now returns to 9.25 s; a negative delta lengthens
		// the note at its front.
		partContext.moveEventStartBy (note, -0.5);
		EXPECT_NEAR (partContext.getGlobalEnd (note), end, 1e-6);
		EXPECT_NEAR (partContext.getGlobalContentOrigin (note), origin, 1e-6);
		// The delta far exceeds the note, and the length must stop at exactly 0 instead of turning
		// negative.
		partContext.shortenEventGlobal (note, 1e6);
		EXPECT_EQ (note->getLength (), 0.);
	}
}

TEST (MContext, OverlapsIgnoreTheToleranceAndFindCoveringNeighbours)
{
	Tree tree;
	MContext top (&tree.root);
	MContext trackContext (&top, tree.track);
	MTestPart* lane = tree.addPart (0., 100., TTimeDomain ());
	MContext laneContext (&trackContext, lane);
	// The event 10..20; neighbours only touching within 0.005 s do not count.
	MTestNote* event = addNote (lane, 10., 10.);
	addNote (lane, 5., 5.004);  // ends 0.004 after the start
	addNote (lane, 19.996, 5.); // starts 0.004 before the end
	EXPECT_EQ (laneContext.findOverlaps (event, nullptr, nullptr), MContext::kNoOverlap);
	EXPECT_FALSE (laneContext.overlapsNeighbour (event, MContext::kOverlapTolerance));

	// Two later neighbours that together cover it within the tolerance.
	addNote (lane, 10.004, 5.);
	addNote (lane, 14.5, 5.5);
	MRanges ranges;
	// The new notes span 10.004 to 15.004 and 14.5 to 20, so neither covers the event alone and
	// the answer without ranges is partial. With ranges the spans count together, and the 0.004 s
	// left at the start is within the tolerance.
	EXPECT_EQ (laneContext.findOverlaps (event, nullptr, nullptr), MContext::kOverlapped);
	EXPECT_EQ (laneContext.findOverlaps (event, nullptr, &ranges), MContext::kCovered);

	auto a = IPtr<MTestNote>::adopt (new MTestNote (0., 2.));
	auto b = IPtr<MTestNote>::adopt (new MTestNote (2.5, 1.));
	EXPECT_EQ (laneContext.getOverlapLength (a.get (), b.get ()), 0.);
	// The gap from 2 to 2.5 equals the limit and still counts as adjacent.
	EXPECT_TRUE (laneContext.isAdjacent (a.get (), b.get (), 0.5));
	EXPECT_FALSE (laneContext.isAdjacent (a.get (), b.get (), 0.4));
	// Now b starts 0.5 s before a ends. Overlapping events are not adjacent, however large the
	// allowed gap.
	b->start = 1.5;
	EXPECT_EQ (laneContext.getOverlapLength (a.get (), b.get ()), 0.5);
	EXPECT_FALSE (laneContext.isAdjacent (a.get (), b.get (), 10.));
}

TEST (MContext, ContextsOfASharedNodeAndTheirReferences)
{
	Tree tree;
	MTestPart* first = tree.addPart (2., 4., TTimeDomain ());
	// The shared copy shows the same data node, so the note added through first also appears in
	// second, at 20 + 1 = 21 s.
	auto* second = static_cast<MTestPart*> (first->createCopy (MEvent::kSharedCopy));
	second->setStart (20.);
	ASSERT_TRUE (tree.trackContent->insertChild (second));
	MTestNote* note = addNote (first, 1., 1.);

	CmLinkedList contexts;
	ASSERT_TRUE (MContext::collectContexts (first->getChildNode (), contexts));
	ASSERT_EQ (contexts.size (), 2);
	std::vector<double> starts;
	for (int32 i = 0; i < contexts.size (); i++)
		starts.push_back (static_cast<MContext*> (contexts.at (i))->getGlobalStart (note));
	EXPECT_EQ (starts, (std::vector<double> {3., 21.}));

	auto context = IPtr<MContext>::adopt (MContext::contextForNode (first->getChildNode ()));
	ASSERT_TRUE (context);
	EXPECT_EQ (context->getContainer (), first);
	EXPECT_EQ (context->getTrackEvent (), tree.track);
	EXPECT_EQ (context->getGlobalStart (note), 3.);

	// A copy takes its own reference on the container and gives it back.
	first->addRef ();
	// Taking and releasing a reference reads the count without changing it. The count includes the
	// reference held by context, which outlives the copy.
	const uint32 before = first->release ();
	{
		MContext copy (*context);
		EXPECT_TRUE (copy.isEqual (context.get ()));
	}
	first->addRef ();
	EXPECT_EQ (first->release (), before);
}
