/*
 * Checks that a warp context chains its scales, inverts them and attaches them again only on a
 * real change of domain or anchor, then checks the grid index conversions. One view context grows
 * through the first test, so its later attach counts depend on the steps before them.
 */
#include "audio/clips/pwarpscale.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

namespace {

// Counts how often the context attaches it.
struct CountingScale : PWarpScale
{
	int32 attached = 0;
	CountingScale* clone () const override { return new CountingScale (*this); }
	void attach (PWarpContext&) override { attached++; }
	// An offset does not commute with a division, so the result shows the order in which the
	// scales ran.
	double warp (PWarpContext&, double x) override { return x + 1; }
	double unwarp (PWarpContext&, double x) override { return x - 1; }
};

} // namespace

TEST (WarpContext, ScalesChainAndFollowDomainAndAnchor)
{
	auto empty = adoptPtr (new PWarpContext);
	EXPECT_EQ (empty->warp (123.5), 123.5);
	EXPECT_EQ (empty->unwarp (-7), -7);

	auto factor = adoptPtr (new PWarpFactor (2));
	auto stretched = adoptPtr (new PWarpContext (factor.get ()));
	stretched->setDomain (TTimeDomain (TTimeDomain::kSamples, 48000));
	EXPECT_DOUBLE_EQ (stretched->warp (48000), 96000);
	EXPECT_DOUBLE_EQ (stretched->unwarp (96000), 48000);
	// The temporary pointer is gone after this statement; the context's own reference keeps the
	// scale alive.
	auto none = adoptPtr (new PWarpContext (adoptPtr (new PWarpFactor (0)).get ()));
	EXPECT_EQ (none->warp (5), 5);

	auto display = adoptPtr (new PDisplayWarpScale (TTimeDomain (), 0.01));
	auto view = adoptPtr (new PWarpContext (display.get ()));
	view->setDomain (TTimeDomain (TTimeDomain::kSamples, 44100));
	view->setAnchor (TTime (TTimeDomain::kSeconds, 0, 10.0));
	EXPECT_DOUBLE_EQ (display->anchorInContext, 441000);
	EXPECT_DOUBLE_EQ (display->anchorInDisplay, 10);
	// Position 44100 is 1 s after the anchor, and 1 / 0.01 gives 100.
	EXPECT_NEAR (view->warp (44100), 100, 1e-9);
	EXPECT_NEAR (view->unwarp (100), 44100, 1e-6);

	// Scales run first to last one way and back the other.
	auto counting = adoptPtr (new CountingScale);
	view->addScale (counting.get ());
	EXPECT_EQ (counting->attached, 1);
	// The display scale gives 100 and the counting scale adds 1. In the opposite order the result
	// would be about 100.002.
	EXPECT_NEAR (view->warp (44100), 101, 1e-9);
	EXPECT_NEAR (view->unwarp (101), 44100, 1e-6);
	view->setAnchor (TTime (TTimeDomain::kSeconds, 0, 10.0));
	EXPECT_EQ (counting->attached, 1); // the same anchor: nothing attaches again
	view->setAnchor (TTime (TTimeDomain::kSeconds, 0, 11.0));
	EXPECT_EQ (counting->attached, 2);
	view->setDomain (TTimeDomain (TTimeDomain::kSamples, 44100));
	// An equal unit in a new object is no change, so the count stays.
	EXPECT_EQ (counting->attached, 2);
	view->setDomain (TTimeDomain (TTimeDomain::kSamples, 48000));
	EXPECT_EQ (counting->attached, 3);
	EXPECT_EQ (view->reattachAll (), 2);
	view->removeScale (counting.get ());
	EXPECT_EQ (view->reattachAll (), 1);

	IPtr<PWarpContext> copy = adoptPtr (view->clone ());
	// The copy took over the one scale left after the removal.
	EXPECT_EQ (copy->reattachAll (), 1); // the scale shared
	IWarpContextAnchor* anchor = nullptr;
	ASSERT_EQ (copy->queryInterface (IWarpContextAnchor::iid, (void**)&anchor), kResultOk);
	TTime out;
	anchor->getAnchor (out);
	// The copy has the anchor set last, 11 s.
	EXPECT_DOUBLE_EQ (out.seconds (), 11.0);
	anchor->release ();
}

TEST (WarpContext, GridIndexesAndNoteValues)
{
	struct Case
	{
		int32 noteValue, index;
	} cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 7}};
	for (const Case& c : cases)
	{
		EXPECT_EQ (noteValueFromGridIndex (c.index), c.noteValue);
		if (c.noteValue > 1)
		{
			EXPECT_EQ (gridIndexFromNoteValue (c.noteValue), c.index);
		}
	}
	// 3 is not a power of two, and 256 is one but lies past the last index.
	EXPECT_EQ (gridIndexFromNoteValue (3), 0);
	EXPECT_EQ (gridIndexFromNoteValue (256), 0);
	EXPECT_EQ (noteValueFromGridIndex (8), 0);
	EXPECT_EQ (noteValueFromGridIndex (-1), 0);
}
