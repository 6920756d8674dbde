/*
 * Checks the event order pair by pair and in whole sorts, then the flag, row, range and macro
 * filters. The sorts are compared with an independent sort whose key spells out the same rules, so
 * a change to the order must be made in both places. The filter test builds events on two tracks
 * of a project and asks the filters through the contexts of those tracks.
 */
#include "model/edit/meventorder.h"

#include "model/data/prangeselection.h"
#include "model/edit/edittestsupport.h"
#include "model/edit/meventcontextfilter.h"
#include "model/tempo/mtempotrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

using namespace commandtest;

namespace {

// Makes notes that stand in for events of each order mode and keeps them alive, since the tests
// handle them by plain pointers.
struct OrderEvents
{
	// The references that keep every pointer returned by make valid; the struct must outlive the
	// vectors and cases that use them.
	std::vector<IPtr<MTestNote>> held;
	MTestNote* make (double start, int32 mode, int32 priority = 0, bool muted = false, int32 row = 0)
	{
		auto note = IPtr<MTestNote>::adopt (new MTestNote (start, 1, mode));
		note->setPriority (priority);
		note->setMuted (muted);
		note->setVertical (row);
		held.push_back (note);
		return note.get ();
	}
};

} // namespace

TEST (EventOrder, PairsAnswerTheirCases)
{
	// Declared before the case table, whose entries point to the notes it holds.
	OrderEvents e;
	const int32 audio = MEvent::kOrderByPriority, tempo = MEvent::kOrderByVertical, other = MEvent::kOrderByStart;
	struct Case
	{
		const char* what;
		MEvent* a;
		MEvent* b;
		// The expected answer for (a, b). Where it is true the reverse pair is checked as well;
		// where it is false the reverse may be either, as with equal events against tempo values
		// 9000 and 12000.
		bool aAfterB;
	} cases[] = {
	    {"same start, the muted one first", e.make (1, audio), e.make (1, audio, 0, true), true},
	    {"a muted one first whatever its start", e.make (0, audio), e.make (5, audio, 0, true), true},
	    {"higher priority later", e.make (1, audio, 2), e.make (1, audio, 1), true},
	    {"priority decides before the start", e.make (0, audio, 2), e.make (5, audio, 1), true},
	    {"equal priorities: the start", e.make (2, audio, 1), e.make (1, audio, 1), true},
	    {"equal events: neither", e.make (1, audio, 1), e.make (1, audio, 1), false},
	    {"tempo at one start: the larger value later", e.make (1, tempo, 0, false, 12000), e.make (1, tempo, 0, false, 9000), true},
	    {"tempo at one start, smaller first", e.make (1, tempo, 0, false, 9000), e.make (1, tempo, 0, false, 12000), false},
	    {"tempo at other starts: the start", e.make (0, tempo, 0, false, 12000), e.make (1, tempo, 0, false, 9000), false},
	    {"a marker and an audio event: the starts", e.make (1, other, 9), e.make (2, audio, 0, true), false},
	    {"others by start", e.make (3, other), e.make (2, other), true},
	};
	for (const Case& k : cases)
	{
		EXPECT_EQ (compareEventOrder (k.a, k.b), k.aAfterB) << k.what;
		if (k.aAfterB)
		{
			EXPECT_FALSE (compareEventOrder (k.b, k.a)) << "asymmetric: " << k.what;
		}
	}
	// A null on either side makes neither event sort after the other.
	EXPECT_FALSE (compareEventOrder (nullptr, e.make (0, other)));

	// Real tempo changes at one position: the slower one first.
	auto slow = IPtr<MTempoEvent>::adopt (new MTempoEvent (60.f / 90.f, 0, 480, 0));
	// The first argument is the length of a beat in seconds: 60 / 90 is 90 beats a minute and
	// reads back as the vertical value 9000. The fast one stands at a higher value, so it sorts
	// after the slow one at the same position.
	auto fast = IPtr<MTempoEvent>::adopt (new MTempoEvent (60.f / 140.f, 0, 480, 0));
	EXPECT_EQ (slow->getVertical (), 9000);
	EXPECT_TRUE (compareEventOrder (fast.get (), slow.get ()));
	EXPECT_FALSE (compareEventOrder (slow.get (), fast.get ()));
}

TEST (EventOrder, SortsLikeAnIndependentSortOfEachKind)
{
	// Random events of one kind each, sorted both ways: by the shared order
	// and by a plain sort of the order's keys.
	std::mt19937 random (126);
	// Only eight values are drawn, so 300 events share many starts, priorities and rows, and the
	// rules for ties are put to use. The fixed seed repeats the sequence of numbers.
	std::uniform_int_distribution<int> pick (0, 7);
	for (int32 mode : {int32 (MEvent::kOrderByPriority), int32 (MEvent::kOrderByVertical), int32 (MEvent::kOrderByStart)})
	{
		OrderEvents e;
		std::vector<MEvent*> events;
		// C++ does not fix the order in which these arguments draw their numbers, so compilers may
		// build different events. The test holds regardless, as both sorts start from the same
		// list.
		for (int i = 0; i < 300; i++)
			events.push_back (e.make (pick (random) * 0.5, mode, pick (random), pick (random) == 0, pick (random) * 100));
		std::vector<MEvent*> expected = events;
		// Tuples compare from left to right, which mirrors the order of the rules: silent first,
		// then priority, then start for one mode; start, then vertical value for the next; start
		// alone for the last. All returns use the same tuple type, so unused places are filled
		// with 0.
		auto key = [mode] (MEvent* x) {
			const bool silent = x->isMuted () && !x->isAudible ();
			if (mode == MEvent::kOrderByPriority)
				return std::make_tuple (silent ? 0 : 1, double (x->getPriority ()), x->getStart (), 0);
			if (mode == MEvent::kOrderByVertical)
				return std::make_tuple (0, x->getStart (), double (x->getVertical ()), 0);
			return std::make_tuple (0, x->getStart (), 0., 0);
		};
		// Stable like the sort under test: events with equal keys stay in the order they were
		// made, so the two lists can be compared pointer by pointer.
		std::stable_sort (expected.begin (), expected.end (), [&] (MEvent* a, MEvent* b) { return key (a) < key (b); });
		sortEventsInOrder (events);
		EXPECT_EQ (events, expected) << "mode " << mode;
		// No event may sort after its right-hand neighbour.
		for (size_t i = 1; i < events.size (); i++)
			EXPECT_FALSE (compareEventOrder (events[i - 1], events[i])) << "mode " << mode << " at " << i;
	}

	// A mix of kinds is not an order across kinds; it sorts without harm.
	OrderEvents e;
	// Modes 0 to 2 are mixed here, and no particular order is expected; the check is that no event
	// is lost or doubled.
	std::vector<MEvent*> mixed;
	for (int i = 0; i < 200; i++)
		mixed.push_back (e.make (pick (random), pick (random) % 3, pick (random), pick (random) == 0));
	std::vector<MEvent*> copy = mixed;
	sortEventsInOrder (mixed);
	// Both lists are sorted by address, which removes the order from the comparison and leaves
	// only the question of which events are present.
	std::sort (copy.begin (), copy.end ());
	std::vector<MEvent*> sortedMixed = mixed;
	std::sort (sortedMixed.begin (), sortedMixed.end ());
	EXPECT_EQ (sortedMixed, copy) << "the same events, each once";
}

TEST (EventFilters, FlagRowRangeAndMacroFiltersAnswerTheirCases)
{
	Project p;
	MTestNote* event = p.put (p.trackA, new MTestNote (10, 10)); // 10 s to 20 s
	auto context = p.context (p.trackA);
	// A note whose start is not a number; both range filters must refuse it for each range in the
	// table.
	auto nan = IPtr<MTestNote>::adopt (new MTestNote (std::nan (""), 1));

	// The event runs from 10 to 20. The range 20..30 overlaps because the bounds are closed, but
	// the event does not start in it. The range 0..10 touches the start, yet its open end keeps
	// the start out; moving the lower bound to 5 and the end to 10.0001 lets it in.
	struct RangeCase
	{
		double from, to;
		bool overlap, startsIn;
	} ranges[] = {
	    {20, 30, true, false}, {0, 10, true, false}, {10, 20, true, true}, {0, 9.9, false, false},
	    {20.1, 30, false, false}, {12, 13, true, false}, {5, 10.0001, true, true},
	};
	for (const RangeCase& r : ranges)
	{
		auto overlap = adoptPtr (new MRangeOverlapFilter (r.from, r.to));
		auto startsIn = adoptPtr (new MStartTimeInRangeFilter (r.from, r.to));
		EXPECT_EQ (overlap->accept (event, context.get ()), r.overlap) << r.from << ".." << r.to;
		EXPECT_EQ (startsIn->accept (event, context.get ()), r.startsIn) << r.from << ".." << r.to;
		// Without an event or a context there is nothing to judge, and the filters let it through.
		EXPECT_TRUE (overlap->accept (nullptr, context.get ()) && overlap->accept (event, nullptr));
		EXPECT_TRUE (startsIn->accept (nullptr, context.get ()) && startsIn->accept (event, nullptr));
		EXPECT_FALSE (overlap->accept (nan.get (), context.get ()));
		EXPECT_FALSE (startsIn->accept (nan.get (), context.get ()));
	}

	// Macro filters: empty accepts; members asked in order, the first refusal ends it.
	struct Counting : MEventContextFilter
	{
		// Mutable because accept is const; it counts how often the macro reached this filter.
		mutable int asked = 0;
		bool accept (MEvent*, MContext*) const override { return ++asked, true; }
	};
	auto empty = adoptPtr (new MMacroEventContextFilter);
	EXPECT_TRUE (empty->accept (event, context.get ()));
	// The temporary pointer gives up its reference at the end of the statement. The filter lives
	// on because the macro has added one of its own.
	auto macro = adoptPtr (new MMacroEventContextFilter (adoptPtr (new MRangeOverlapFilter (0, 5)).get ()));
	macro->addFilter (adoptPtr (new MStartTimeInRangeFilter (4, 6)).get ());
	auto counting = adoptPtr (new Counting);
	macro->addFilter (counting.get ());
	macro->addFilter (nullptr);
	macro->addEventFilter (nullptr);
	// The two range filters and the counting one; the two nulls added nothing.
	EXPECT_EQ (macro->countFilters (), 3);
	MTestNote* at4 = p.put (p.trackB, new MTestNote (4, 1));
	MTestNote* at6 = p.put (p.trackB, new MTestNote (6, 1));
	auto contextB = p.context (p.trackB);
	// An event from 4 to 5 overlaps 0..5 and starts in [4, 6), so the counting filter is reached.
	EXPECT_TRUE (macro->accept (at4, contextB.get ()));
	EXPECT_EQ (counting->asked, 1);
	// An event from 6 to 7 misses 0..5, so the first filter refuses it and the count stays at 1.
	EXPECT_FALSE (macro->accept (at6, contextB.get ()));
	EXPECT_EQ (counting->asked, 1) << "later filters are not asked after a refusal";

	// Flag filters, plain and negated, as adapters too.
	MTestNote* fixed = p.put (p.trackB, new MTestNote (8, 1));
	fixed->setMovable (false);
	fixed->setEditLock (2); // length locked
	const MEventFlagFilter canMove (&MEvent::canMove);
	// The negated filter accepts events whose test answers false, here those without a length
	// lock.
	const MNegativeEventFlagFilter lengthFree (&MEvent::hasLengthLock);
	EXPECT_TRUE (canMove.accept (at4));
	EXPECT_FALSE (canMove.accept (fixed));
	EXPECT_TRUE (lengthFree.accept (at4));
	EXPECT_FALSE (lengthFree.accept (fixed));
	auto adapted = adoptPtr (new MMacroEventContextFilter);
	adapted->addEventFilter (&canMove);
	EXPECT_TRUE (adapted->accept (at4, contextB.get ()));
	EXPECT_FALSE (adapted->accept (fixed, contextB.get ()));
	// An adapter without a filter accepts even the event that the flag filters refused.
	EXPECT_TRUE (adoptPtr (new MEventToEventContextFilterAdapter (nullptr))->accept (fixed, contextB.get ()));

	// Rows of a range selection, counted from the top or down from an origin.
	auto range = adoptPtr (new PRangeSelection (0., 10.));
	// Row 2 is the only row selected, so a case passes exactly when its computed index is 2.
	range->selectRow (2, true);
	struct RowCase
	{
		int32 row, origin, offset;
		// Row 1 with offset 1 counts from the top to 2; row 3 below origin 5 gives 5 - 3 = 2. Row
		// 40 below origin 5 gives -35, which is refused before the selection is asked.
		bool passes;
	} rows[] = {
	    {2, -1, 0, true}, {1, -1, 1, true}, {0, -1, 0, false}, {9, -1, 0, false},
	    {3, 5, 0, true},  {2, 5, 1, true},  {5, 5, 0, false},  {40, 5, 0, false},
	};
	for (const RowCase& r : rows)
	{
		auto note = IPtr<MTestNote>::adopt (new MTestNote (0, 1));
		note->setVertical (r.row);
		EXPECT_EQ (MRangeSelVerticalFilter (range.get (), r.origin, r.offset).accept (note.get ()), r.passes)
		    << r.row << " " << r.origin << " " << r.offset;
	}
	range->setFlag (PRangeSelection::kAllTracks, true);
	auto far = IPtr<MTestNote>::adopt (new MTestNote (0, 1));
	// Row 99 is not selected by itself; only the flag for all tracks lets it pass.
	far->setVertical (99);
	EXPECT_TRUE (MRangeSelVerticalFilter (range.get ()).accept (far.get ())) << "all tracks covers every row";
}
