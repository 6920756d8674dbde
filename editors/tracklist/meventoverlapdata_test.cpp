#include "editors/tracklist/meventoverlapdata.h"

#include "model/commands/commandtestsupport.h"
#include "model/data/maccessor.h"
#include "model/edit/meventorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace
{

using commandtest::Project;

/** Takes on track A, analysed over all time through the track's accessor. */
struct OverlapRig
{
	Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	MEventOverlapData data{2};

	MTestNote* take (double start, double length, int32 priority = 0, bool muted = false)
	{
		auto* note = new MTestNote (start, length, MEvent::kOrderByPriority);
		note->priority = priority;
		if (muted)
			note->setMuted (true);
		return project.put (project.trackA, note);
	}
	IPtr<MAccessor> accessor () { return IPtr<MAccessor>::adopt (project.trackA->getChildNode ()->newAccessor (MAccessor::kRead)); }
	void analyse (double from = -1e9, double to = 1e9)
	{
		IPtr<MAccessor> events = accessor ();
		OverlapAnalyzer analyzer (events.get (), context.get (), &data);
		analyzer.setRange (from, to);
		analyzer.rebuildAndAnalyse ();
	}
	const OverlapPackage* packageOf (MEvent* event) const
	{
		for (int32 i = 0; i < data.countPackages (); i++)
			if (data.getPackage (i)->getEvent () == event)
				return data.getPackage (i);
		return nullptr;
	}
	bool covers (MEvent* event, double t) const
	{
		const OverlapPackage* package = packageOf (event);
		return package && package->getCoveredRanges ().containsSpan (t, t, 0.);
	}
	bool coveredEventsHold (MEvent* above, MEvent* below) const
	{
		const OverlapPackage* package = packageOf (above);
		return package && std::count (package->getCoveredEvents ().begin (), package->getCoveredEvents ().end (), below) > 0;
	}
};

/** The brute-force model: y lies above x when it follows x in start order
 * and x does not sort after it, or precedes x and sorts after it. */
bool modelAbove (MEvent* y, int32 yIndex, MEvent* x, int32 xIndex)
{
	return yIndex > xIndex ? !compareEventOrder (x, y) : compareEventOrder (y, x);
}

bool passes (MEvent* event)
{
	return event->isAudible () || event->testFlag4 ();
}

} // namespace

// Random takes over eight lanes of priorities: every point of every take is
// covered exactly where some audible take above it lies (sampled between
// all edges), and each take above a visible part of another lists it.
TEST (OverlapAnalyzer, CoveredRangesMatchABruteForceModel)
{
	for (uint32 seed : {1u, 2u, 3u, 4u})
	{
		OverlapRig rig;
		std::mt19937 random (seed);
		std::uniform_real_distribution<double> startOf (0., 60.), lengthOf (0.5, 12.);
		std::uniform_int_distribution<int32> laneOf (0, 7), muteOf (0, 9);
		for (int32 i = 0; i < 40; i++)
			rig.take (std::round (startOf (random) * 10.) / 10., std::round (lengthOf (random) * 10.) / 10., laneOf (random),
			          muteOf (random) == 0);
		rig.analyse ();
		const int32 n = rig.data.countPackages ();
		ASSERT_EQ (n, 40);
		std::set<double> edges;
		for (int32 i = 0; i < n; i++)
		{
			MEvent* e = rig.data.getPackage (i)->getEvent ();
			edges.insert (e->getStart ());
			edges.insert (e->getStart () + e->getLength ());
		}
		int32 coveredPoints = 0, openPoints = 0;
		std::vector<double> samples;
		for (auto it = edges.begin (); std::next (it) != edges.end (); ++it)
			samples.push_back ((*it + *std::next (it)) / 2.);
		for (int32 i = 0; i < n; i++)
		{
			MEvent* x = rig.data.getPackage (i)->getEvent ();
			const double s = x->getStart (), e = s + x->getLength ();
			if (!passes (x))
				continue;
			for (double t : samples)
			{
				if (t <= s || t >= e)
					continue;
				bool model = false;
				for (int32 j = 0; j < n && !model; j++)
				{
					MEvent* y = rig.data.getPackage (j)->getEvent ();
					const double g = y->getStart (), f = g + y->getLength ();
					model = j != i && passes (y) && g < t && t < f && modelAbove (y, j, x, i);
				}
				EXPECT_EQ (rig.covers (x, t), model) << "seed " << seed << " take " << i << " at " << t;
				(model ? coveredPoints : openPoints)++;
			}
		}
		EXPECT_GT (coveredPoints, 50) << seed;
		EXPECT_GT (openPoints, 50) << seed;
	}
}

// The cases of the analysis: equal takes (the later lies on top), a muted
// take takes no part, takes that only touch, the range's
// tolerances, and a second analysis of the same range does nothing more.
TEST (OverlapAnalyzer, EqualMutedTouchingAndRangeEdges)
{
	{
		OverlapRig rig;
		MTestNote* first = rig.take (10, 4);
		MTestNote* second = rig.take (10, 4);
		rig.analyse ();
		EXPECT_TRUE (rig.covers (first, 12.));
		EXPECT_FALSE (rig.covers (second, 12.));
		EXPECT_TRUE (rig.coveredEventsHold (second, first));
	}
	{
		OverlapRig rig;
		MTestNote* under = rig.take (10, 4, 0);
		MTestNote* muted = rig.take (11, 2, 5, true);
		MTestNote* touching = rig.take (14, 3, 5);
		rig.analyse ();
		EXPECT_FALSE (rig.covers (under, 12.)) << "a muted take covers nothing";
		EXPECT_FALSE (rig.covers (under, 13.99));
		EXPECT_FALSE (rig.covers (muted, 12.));
		EXPECT_FALSE (rig.covers (touching, 14.5)) << "takes that only touch cover nothing";
	}
	{
		OverlapRig rig;
		MTestNote* low = rig.take (10, 4, 0);
		MTestNote* high = rig.take (11, 2, 5, false);
		MTestNote* mutedLow = rig.take (11.5, 1, 0, true);
		rig.analyse ();
		EXPECT_TRUE (rig.covers (low, 12.));
		EXPECT_FALSE (rig.covers (low, 13.5));
		EXPECT_TRUE (rig.coveredEventsHold (high, low));
		EXPECT_FALSE (rig.covers (mutedLow, 12.)) << "a muted take takes no part";
	}
	const struct
	{
		double from, to;
		bool analysed;
	} ranges[] = {
	    {14.00005, 30., false}, // the take ends within the tolerance of the range start
	    {0., 9.99995, false},   // it starts within the tolerance of the range end
	    {13., 30., true},
	    {0., 11., true},
	};
	for (const auto& c : ranges)
	{
		OverlapRig rig;
		MTestNote* low = rig.take (10, 4, 0);
		rig.take (10, 4, 3);
		rig.analyse (c.from, c.to);
		EXPECT_EQ (rig.covers (low, 12.), c.analysed) << c.from << ".." << c.to;
	}
	{
		OverlapRig rig;
		MTestNote* low = rig.take (10, 4, 0);
		MTestNote* high = rig.take (11, 2, 5);
		rig.analyse ();
		IPtr<MAccessor> events = rig.accessor ();
		OverlapAnalyzer again (events.get (), rig.context.get (), &rig.data);
		again.analyseRange ();
		EXPECT_EQ (rig.packageOf (high)->getCoveredEvents ().size (), 1u) << "the range was analysed once";
		EXPECT_TRUE (rig.covers (low, 12.));
	}
}

// The visible packages come in stacking order; the walk yields their
// events and covered ranges (none below mode 2); drawn rectangles of 7
// pixels or less are not recorded; rows keep merged spans.
TEST (MEventOverlapData, VisibleOrderWalkAndDrawnRows)
{
	OverlapRig rig;
	MTestNote* high = rig.take (10, 4, 5);
	MTestNote* low = rig.take (11, 4, 0);
	MTestNote* later = rig.take (40, 4, 9);
	rig.analyse ();
	IPtr<MAccessor> events = rig.accessor ();
	rig.data.collectVisible (events.get (), rig.context.get (), 0., 30.);
	ASSERT_EQ (rig.data.countOrdered (), 2) << "the take at 40 s lies outside";
	std::vector<MEvent*> walked;
	while (rig.data.nextPackage ())
	{
		walked.push_back (rig.data.getCurrentEvent ());
		if (rig.data.getCurrentEvent () == low)
		{
			ASSERT_NE (rig.data.getCoveredRanges (), nullptr);
		}
	}
	EXPECT_EQ (walked, (std::vector<MEvent*> {low, high}));
	EXPECT_EQ (rig.data.getCurrentEvent (), nullptr);
	(void)later;

	rig.data.setMode (1);
	EXPECT_EQ (rig.data.countPackages (), 0) << "a new mode starts over";
	rig.data.recordDrawnRect (URect (10, 20, 17, 40));
	EXPECT_EQ (rig.data.findRow (20), nullptr) << "7 pixels are not recorded";
	rig.data.recordDrawnRect (URect (10, 20, 30, 40));
	rig.data.recordDrawnRect (URect (25, 20, 50, 40));
	rig.data.recordDrawnRect (URect (100, 60, 120, 80));
	const MOverlapData* row = rig.data.findRow (20);
	ASSERT_NE (row, nullptr);
	double from = 0., to = 0.;
	ASSERT_EQ (row->spans.count (), 1);
	row->spans.getRange (0, from, to);
	EXPECT_EQ (from, 10.);
	EXPECT_EQ (to, 50.);
	EXPECT_NE (rig.data.findRow (60), nullptr);
	IPtr<MEventOverlapData> copy = IPtr<MEventOverlapData>::adopt (rig.data.clone ());
	EXPECT_EQ (copy->findRow (20), nullptr) << "a copy has rows of its own";
	rig.data.endDrawing ();
	EXPECT_EQ (rig.data.findRow (20), nullptr);
	rig.data.setMode (0);
	rig.data.recordDrawnRect (URect (10, 20, 30, 40));
	EXPECT_EQ (rig.data.findRow (20), nullptr);
}
