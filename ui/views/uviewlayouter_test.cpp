#include "ui/views/uviewlayouter.h"

#include "core/iptr.h"
#include "ui/views/urowcolumn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string layouterRectText (const Rect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

std::string frames (const UView* view)
{
	std::string s;
	for (UView* child : view->getChildren ())
		s += (s.empty () ? "" : " ") + (child->isShown () ? layouterRectText (child->getFrame ()) : std::string ("hidden"));
	return s;
}

// A row or column filled with subviews of the given sizes, laid out with the
// margins and spacings; the caller holds the container.
IPtr<URowColumn> makeRow (const URect& size, int32 style, const std::vector<Point>& sizes, int32 margin = 0,
                          int32 spacing = 0, int32 cell = -1, uint32 sizeMode = 0)
{
	auto row = adoptPtr (new URowColumn (size, style));
	row->setCellSize (cell);
	for (const Point& s : sizes)
	{
		auto* child = new UView (URect (0, 0, s.x, s.y));
		child->setSizeMode (sizeMode);
		row->addView (child);
	}
	row->setMargins (margin, margin, spacing, spacing);
	return row;
}

} // namespace

// The arrangements of the plain layout, the clipping, the stretching and the
// distributions, each a row of the table: style, container, subviews,
// margin, spacing, cell size, and the frames that result.
TEST (UViewLayouter, ArrangesByStyle)
{
	using L = UViewLayouter;
	const Point p20 (20, 10);
	struct Case
	{
		const char* what;
		int32 style;
		URect size;
		std::vector<Point> sizes;
		int32 margin, spacing, cell;
		const char* expected;
		const char* container; // the container's frame afterwards, or null
	} cases[] = {
	    {"row fits the view", L::kHorizontal, URect (0, 0, 10, 10), {p20, p20, p20}, 4, 2, -1,
	     "4,4,24,14 26,4,46,14 48,4,68,14", "0,0,72,18"},
	    {"cell size", L::kHorizontal, URect (0, 0, 10, 10), {p20, Point (10, 10), Point (25, 10)}, 4, 2, 30,
	     "4,4,24,14 36,4,46,14 68,4,93,14", nullptr},
	    {"column", 0, URect (0, 0, 10, 10), {p20, Point (30, 5)}, 1, 3, -1, "1,1,21,11 1,14,31,19", "0,0,32,20"},
	    {"clip keeps the first", L::kHorizontal | L::kClip, URect (0, 0, 50, 20), {Point (50, 10), p20, p20}, 4, 2,
	     -1, "4,4,54,14 hidden hidden", "0,0,50,20"},
	    {"clip hides past the margin", L::kHorizontal | L::kClip, URect (0, 0, 50, 20), {p20, p20, p20}, 4, 2, -1,
	     "4,4,24,14 26,4,46,14 hidden", nullptr},
	    {"clipfirst", L::kHorizontal | L::kClip | L::kClipFirst, URect (0, 0, 50, 20), {Point (50, 10), p20}, 4, 2,
	     -1, "hidden hidden", nullptr},
	    {"equal size in a row", L::kHorizontal | L::kEqualSize, URect (), {p20, Point (20, 30)}, 0, 0, -1,
	     "0,0,20,30 20,0,40,30", nullptr},
	    {"equal size in a column", L::kEqualSize, URect (), {p20, Point (35, 5)}, 0, 0, -1, "0,0,35,10 0,10,35,15",
	     nullptr},
	    {"equal share", L::kHorizontal | L::kEqualSizeAttached, URect (0, 0, 100, 10), {p20, p20, p20}, 0, 0, -1,
	     "0,0,33,10 33,0,66,10 66,0,100,10", nullptr},
	    {"stretched spacings", L::kHorizontal | L::kClip | L::kStretchSpacing, URect (0, 0, 70, 10), {p20, p20, p20},
	     0, 0, -1, "0,0,20,10 25,0,45,10 50,0,70,10", nullptr},
	    {"stretched margins", L::kHorizontal | L::kClip | L::kStretchMargin, URect (0, 0, 70, 10), {p20, p20}, 0, 0,
	     -1, "15,0,35,10 35,0,55,10", nullptr},
	    // Stretched subviews grow from a 10 x 10 base by their share of the
	    // free space (here 30 / 3).
	    {"stretched views", L::kHorizontal | L::kClip | L::kStretchViews, URect (0, 0, 90, 10), {p20, p20, p20}, 0, 0,
	     -1, "0,0,20,10 20,0,40,10 40,0,60,10", nullptr},
	    {"wrap in rows", L::kWordWrap, URect (0, 0, 50, 40), {p20, p20, p20, p20, p20}, 0, 0, -1,
	     "0,0,20,10 20,0,40,10 0,10,20,20 20,10,40,20 0,20,20,30", nullptr},
	    {"wrap keeps aspect, rows", L::kWordWrap | L::kWrapKeepsAspect, URect (0, 0, 60, 200),
	     {Point (20, 20), Point (20, 20), Point (20, 20), Point (20, 20), Point (20, 20), Point (20, 20)}, 0, 0, -1,
	     "0,0,20,20 20,0,40,20 0,20,20,40 20,20,40,40 0,40,20,60 20,40,40,60", nullptr},
	    {"wrap keeps aspect, columns", L::kHorizontal | L::kWordWrap | L::kWrapKeepsAspect, URect (0, 0, 200, 60),
	     {Point (20, 20), Point (20, 20), Point (20, 20), Point (20, 20), Point (20, 20), Point (20, 20)}, 0, 0, -1,
	     "0,0,20,20 0,20,20,40 20,0,40,20 20,20,40,40 40,0,60,20 40,20,60,40", nullptr},
	    {"wrap with stretched spacings", L::kWordWrap | L::kStretchSpacing, URect (0, 0, 50, 40), {p20, p20, p20},
	     0, 0, -1, "0,0,20,10 30,0,50,10 0,30,20,40", nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto row = makeRow (c.size, c.style, c.sizes, c.margin, c.spacing, c.cell);
		EXPECT_EQ (frames (row.get ()), c.expected);
		if (c.container)
		{
			EXPECT_EQ (layouterRectText (row->getFrame ()), c.container);
		}
	}
}

// Fits into the parent: far-edge subviews scale, attached subviews share what
// the fixed ones leave; without a parent both are the plain layout.
TEST (UViewLayouter, FitsIntoTheParent)
{
	auto parent = adoptPtr (new UView (URect (0, 0, 200, 100)));
	auto* row = new URowColumn (URect (0, 0, 100, 10), UViewLayouter::kHorizontal | UViewLayouter::kFitInParentAttached);
	parent->addView (row);
	auto add = [&] (URowColumn* r, int32 width, uint32 mode) {
		auto* v = new UView (URect (0, 0, width, 10));
		v->setSizeMode (mode);
		r->addView (v);
	};
	add (row, 20, UView::kAttachLeft);
	add (row, 5, UView::kAttachLeft | UView::kAttachRight);
	add (row, 20, UView::kAttachLeft);
	EXPECT_EQ (frames (row), "0,0,20,10 20,0,80,10 80,0,100,10");

	auto* fit = new URowColumn (URect (0, 20, 100, 30), UViewLayouter::kHorizontal | UViewLayouter::kFitInParent);
	parent->addView (fit);
	add (fit, 20, 0);
	add (fit, 40, UView::kAttachRight);
	EXPECT_EQ (frames (fit), "0,0,20,10 20,0,100,10");

	// A child that suspends its own layout while its frame is set through an
	// attached fit leaves the container alone.
	UView* child = row->getChildAt (1);
	child->suspendChildLayout (true);
	row->setChildFrame (child, URect (20, 0, 30, 10), false);
	EXPECT_EQ (frames (row), "0,0,20,10 20,0,30,10 80,0,100,10");
	child->suspendChildLayout (false);
	row->setChildFrame (child, URect (20, 0, 30, 10), false);
	EXPECT_EQ (frames (row), "0,0,20,10 20,0,80,10 80,0,100,10");

	// Without a parent: the plain row.
	auto lone = makeRow (URect (0, 0, 100, 10), UViewLayouter::kHorizontal | UViewLayouter::kFitInParent,
	                     {Point (20, 10), Point (30, 10)}, 0, 0, -1, UView::kAttachRight);
	EXPECT_EQ (frames (lone.get ()), "0,0,20,10 20,0,50,10");
}

// A column of rows aligned as a table: each cell index takes the largest
// extent over the rows, and the table fits around the grown rows.
TEST (UViewLayouter, AlignsTableCells)
{
	auto table = adoptPtr (new URowColumn (URect (), UViewLayouter::kTable));
	auto* first = new URowColumn (URect (), UViewLayouter::kHorizontal);
	first->addView (new UView (URect (0, 0, 10, 10)));
	first->addView (new UView (URect (0, 0, 30, 10)));
	auto* second = new URowColumn (URect (), UViewLayouter::kHorizontal);
	second->addView (new UView (URect (0, 0, 20, 10)));
	second->addView (new UView (URect (0, 0, 15, 10)));
	table->addView (first);
	table->addView (second);
	EXPECT_EQ (frames (first), "0,0,20,10 20,0,50,10");
	EXPECT_EQ (frames (second), "0,0,20,10 20,0,50,10");
	EXPECT_EQ (frames (table.get ()), "0,0,50,10 0,10,50,20");
	EXPECT_EQ (layouterRectText (table->getFrame ()), "0,0,50,20");
}

// Ancestors fit themselves after a layout with "sizewindow" up to a size
// barrier; "resizeParents" fits the parent.
TEST (UViewLayouter, ResizesAncestorsUpToABarrier)
{
	auto top = adoptPtr (new UView (URect (0, 0, 500, 500)));
	auto* barrier = new UView (URect (0, 0, 400, 400));
	barrier->setSizeBarrier (true);
	auto* middle = new UView (URect (10, 10, 300, 300));
	top->addView (barrier);
	barrier->addView (middle);
	auto* row = new URowColumn (URect (5, 5, 6, 6), UViewLayouter::kHorizontal | UViewLayouter::kSizeWindow);
	middle->addView (row);
	row->addView (new UView (URect (0, 0, 40, 20)));
	EXPECT_EQ (layouterRectText (row->getFrame ()), "5,5,45,25");
	EXPECT_EQ (layouterRectText (middle->getFrame ()), "10,10,55,35");
	EXPECT_EQ (layouterRectText (barrier->getFrame ()), "0,0,400,400");

	auto parent = adoptPtr (new UView (URect (0, 0, 300, 300)));
	auto* resizing = new URowColumn (URect (0, 0, 1, 1), UViewLayouter::kResizeParents);
	parent->addView (resizing);
	resizing->addView (new UView (URect (0, 0, 40, 20)));
	resizing->addView (new UView (URect (0, 0, 40, 20)));
	// The parent fitted around the row as it was before the row fitted itself.
	EXPECT_EQ (layouterRectText (parent->getFrame ()), "0,0,40,20");
	EXPECT_EQ (layouterRectText (resizing->getFrame ()), "0,0,40,40");
}

// A clipped row hides and shows its subviews again as its width changes.
TEST (UViewLayouter, ClipFollowsSizeChanges)
{
	auto row = makeRow (URect (0, 0, 70, 10), UViewLayouter::kHorizontal | UViewLayouter::kClip,
	                    {Point (20, 10), Point (20, 10), Point (20, 10)});
	EXPECT_EQ (frames (row.get ()), "0,0,20,10 20,0,40,10 40,0,60,10");
	row->setFrame (URect (0, 0, 45, 10), false);
	EXPECT_EQ (frames (row.get ()), "0,0,20,10 20,0,40,10 hidden");
	row->setFrame (URect (0, 0, 60, 10), false);
	EXPECT_EQ (frames (row.get ()), "0,0,20,10 20,0,40,10 40,0,60,10");
}

// Word wrap fits the extent across its lines, leaving the other alone; other
// styles fit with the layouter's margins added, and a negative margin still
// leaves its dimension alone.
TEST (UViewLayouter, SizeToFit)
{
	auto wrap = makeRow (URect (0, 0, 50, 100), UViewLayouter::kWordWrap, {Point (20, 10), Point (20, 10), Point (20, 10)},
	                     3, 0);
	wrap->sizeToFit (0, 0);
	EXPECT_EQ (layouterRectText (wrap->getFrame ()), "0,0,50,26");

	auto row = makeRow (URect (0, 0, 10, 10), UViewLayouter::kHorizontal | UViewLayouter::kClip,
	                    {Point (20, 10)}, 2, 0);
	row->sizeToFit (-1, 1);
	EXPECT_EQ (layouterRectText (row->getFrame ()), "0,0,10,15");
}
