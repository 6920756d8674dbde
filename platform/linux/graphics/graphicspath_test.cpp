/*
 * Exercises path building, interface queries and the fixed-size line and rectangle batches through
 * their public calls. Each path test builds geometry through an accessor and then reads the result
 * back from the path object itself. Objects are held by adopting pointers, which take over the
 * reference that creation returns.
 */
#include "core/iptr.h"
#include "quartzgraphicspath.h"

#include <gtest/gtest.h>

using namespace Graphics;

TEST (GraphicsPath, BoundsIncludeCurveControlPoints)
{
	auto path = IPtr<QuartzGraphicsPath>::adopt (new QuartzGraphicsPath);
	auto builder = IPtr<IGraphicsPathAccessor>::adopt (path->createAccessor ());
	ASSERT_TRUE (builder);
	builder->moveTo ({10, 10});
	builder->lineTo ({20, 10});
	builder->curveTo ({30, -5}, {40, 50}, {25, 20});
	// The box spans all points, control points included: x runs from 10 to 40 and y from -5 to 50,
	// giving width 30 and height 55.
	RectD bounds;
	EXPECT_EQ (kResultOk, path->getBounds (bounds));
	EXPECT_EQ (10.0, bounds.left);
	EXPECT_EQ (-5.0, bounds.top);
	EXPECT_EQ (30.0, bounds.width);
	EXPECT_EQ (55.0, bounds.height);
}

TEST (GraphicsPath, CloseFigureOnlyWithTrueLowByte)
{
	auto path = IPtr<QuartzGraphicsPath>::adopt (new QuartzGraphicsPath);
	auto builder = IPtr<IGraphicsPathAccessor>::adopt (path->createAccessor ());
	builder->moveTo ({0, 0});
	builder->lineTo ({5, 5});
	builder->closeFigure (0x100); // low byte 0: stays open
	EXPECT_EQ (2u, path->getNativePath ()->getOps ().size ());
	builder->closeFigure (1);
	EXPECT_EQ (NativePath::kClose, path->getNativePath ()->getOps ().back ());
}

TEST (GraphicsPath, AnswersItsInterfacesOnly)
{
	auto path = IPtr<QuartzGraphicsPath>::adopt (new QuartzGraphicsPath);
	void* out = nullptr;
	ASSERT_EQ (kResultOk, path->queryInterface (IQuartzGraphicsPath::iid, &out));
	EXPECT_EQ (path->getNativePath (), static_cast<IQuartzGraphicsPath*> (out)->getNativePath ());
	// Balances the reference handed out by the successful query.
	static_cast<IQuartzGraphicsPath*> (out)->release ();
	// The pointer still holds the earlier result here, so the null check below proves that a
	// failed query clears it.
	EXPECT_EQ (kNoInterface, path->queryInterface (IFastLines::iid, &out));
	EXPECT_EQ (nullptr, out);
}

TEST (FastBatches, CapacityIsFixedAtCreation)
{
	struct Case
	{
		int32 asked;
		int32 accepted;
	};
	// Zero capacity refuses even the first add, while -1 yields room for 1000 entries.
	for (Case c : {Case{0, 0}, Case{3, 3}, Case{-1, 1000}})
	{
		auto lines = IPtr<QuartzFastLines>::adopt (QuartzFastLines::create (c.asked));
		auto rects = IPtr<QuartzFastRects>::adopt (QuartzFastRects::create (c.asked));
		ASSERT_TRUE (lines && rects);
		for (int32 i = 0; i < c.accepted; i++)
		{
			ASSERT_EQ (kResultOk, lines->addLine ({double (i), 0}, {double (i), 1}));
			ASSERT_EQ (kResultOk, rects->addRect ({double (i), 0, 1, 1}));
		}
		EXPECT_EQ (kResultFalse, lines->addLine ({0, 0}, {1, 1})) << c.asked;
		EXPECT_EQ (kResultFalse, rects->addRect ({0, 0, 1, 1})) << c.asked;
		// A line counts as two used entries, a rectangle as one: capacity 3 gives 6 and 3,
		// unchanged by the refused add.
		EXPECT_EQ (2 * c.accepted, lines->getUsed ());
		EXPECT_EQ (c.accepted, rects->getUsed ());
	}
}
