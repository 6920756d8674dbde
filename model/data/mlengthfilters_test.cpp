#include "model/data/mlengthfilters.h"

#include "model/tempo/mmarkertrack.h"

#include <gtest/gtest.h>

// Position markers have no length, cycle markers span time; the older
// cycle kind plays as a position marker; no event passes neither.
TEST (LengthFilters, SplitPositionAndCycleMarkers)
{
	const MZeroLengthFilter positions;
	const MNotZeroLengthFilter cycles;
	auto position = adoptPtr (new MMarkerEvent (1., u"A", 1));
	auto cycle = adoptPtr (new MRangeMarkerEvent (1., 2., u"B", 2));
	auto older = adoptPtr (new MCycleEvent);
	const struct
	{
		MEvent* event;
		bool position;
	} cases[] = {{position.get (), true}, {cycle.get (), false}, {older.get (), true}};
	for (const auto& c : cases)
	{
		EXPECT_EQ (positions.accept (c.event), c.position) << c.event->getClassName ();
		EXPECT_EQ (cycles.accept (c.event), !c.position) << c.event->getClassName ();
	}
	EXPECT_FALSE (positions.accept (nullptr));
	EXPECT_FALSE (cycles.accept (nullptr));
}
