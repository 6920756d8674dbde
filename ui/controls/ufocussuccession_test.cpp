/*
 * Checks both successions against small view trees whose frames are chosen so that the expected
 * neighbour can be worked out by hand. Each test fills the fixture's window through add and then
 * asks a succession for neighbours, either through findSuccessor or by calling one search
 * directly. Since candidate rectangles are grown by one pixel, the edges that count lie one
 * outside the frames written here.
 */
#include "ui/controls/ufocussuccession.h"

#include "core/iptr.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

/** A focusable view of its own class, for the similar-grid walk. */
class FocusGridCell : public UView
{
public:
	// The cells need a class name that differs from plain UView, because the grid walk accepts
	// only views of the focus view's class.
	DECLARE_CMCLASS (FocusGridCell, UView)
	using UView::UView;
};
DEFINE_FCLASS (FocusGridCell, &UView::metaClass, 0);

struct FocusSuccessionTest : ::testing::Test
{
	// The pointer adopts the new window without adding a reference. Tests keep raw pointers to the
	// views they add and release none of them.
	IPtr<uitest::TestWindowView> window = adoptPtr (new uitest::TestWindowView (URect (0, 0, 1000, 1000)));

	// The frame is relative to the parent, which is the window when none is given.
	UView* add (const URect& frame, bool focusable = true, UView* parent = nullptr)
	{
		auto* view = new UView (frame);
		view->setWantsFocus (focusable);
		(parent ? parent : window.get ())->addView (view);
		return view;
	}
};

TEST_F (FocusSuccessionTest, directionOfNavigationRequests)
{
	struct Case
	{
		int32 axis;
		bool forward, arrow;
		FocusDirection expected;
	};
	// The row with axis 2 and arrow shows that arrow wins over the axis, and axis 3 is the first
	// value that gives none.
	const Case cases[] = {{0, true, true, kFocusPrevious}, {2, false, true, kFocusNext},  {0, true, false, kFocusRight},
	                      {1, false, false, kFocusLeft},   {2, true, false, kFocusDown},  {2, false, false, kFocusUp},
	                      {3, true, false, kFocusNone},    {7, false, false, kFocusNone}};
	for (const Case& c : cases)
		EXPECT_EQ (focusDirectionFor (c.axis, c.forward, c.arrow), c.expected) << c.axis << c.forward << c.arrow;
}

TEST_F (FocusSuccessionTest, previousAndNextWalkLeftThenTopWithWrapAround)
{
	// Added out of order on purpose of the check: the keys are (9, 49) for a, (9, 89) for b and
	// (199, 9) for c, so plain gathering order would fail.
	UView* c = add (URect (200, 10, 220, 30));
	UView* a = add (URect (10, 50, 30, 70));
	UView* b = add (URect (10, 90, 30, 110));
	add (URect (100, 10, 120, 30), false); // not a candidate
	UFlatGeometryFocusSuccession succession;
	EXPECT_EQ (succession.findSuccessor (a, kFocusNext), b);
	EXPECT_EQ (succession.findSuccessor (b, kFocusNext), c);
	EXPECT_EQ (succession.findSuccessor (c, kFocusNext), a);
	EXPECT_EQ (succession.findSuccessor (a, kFocusPrevious), c);
	EXPECT_EQ (succession.findSuccessor (b, kFocusPrevious), a);
}

TEST_F (FocusSuccessionTest, orderHoldsBeyondSixteenBitCoordinates)
{
	// A left * 65536 + top key in 32 bits wraps at left 39999 and would sort
	// it before every other view.
	window = adoptPtr (new uitest::TestWindowView (URect (0, 0, 100000, 1000)));
	// Grown left edges are 9, 39999 and 29999 in the order of adding, so the expected order near,
	// middle, far comes from sorting alone.
	UView* near = add (URect (10, 10, 30, 30));
	UView* far = add (URect (40000, 10, 40020, 30));
	UView* middle = add (URect (30000, 10, 30020, 30));
	UFlatGeometryFocusSuccession succession;
	EXPECT_EQ (succession.findNext (near), middle);
	EXPECT_EQ (succession.findNext (middle), far);
	EXPECT_EQ (succession.findNext (far), near);
	EXPECT_EQ (succession.findPrevious (near), far);
}

TEST_F (FocusSuccessionTest, equalKeysKeepTheTreeWalkOrder)
{
	// Both grown rectangles start at (9, 9) and differ only in size, which the key leaves out.
	UView* first = add (URect (10, 10, 30, 30));
	UView* second = add (URect (10, 10, 40, 40));
	UFlatGeometryFocusSuccession succession;
	EXPECT_EQ (succession.findNext (first), second);
	EXPECT_EQ (succession.findNext (second), first);
}

TEST_F (FocusSuccessionTest, edgeCasesOfTheCandidates)
{
	UFlatGeometryFocusSuccession succession;
	UView* only = add (URect (10, 10, 30, 30));
	UView* disabled = add (URect (100, 100, 130, 130));
	disabled->setFlag (UView::kDisabled, true);
	// This view never joins a window, so the test owns it and releases it at the end.
	auto* loose = new UView (URect (0, 0, 10, 10));
	loose->setWantsFocus (true);

	// The only candidate wraps around to itself, while a view without a record gets null.
	for (int32 direction = kFocusPrevious; direction <= kFocusNext; direction++)
	{
		EXPECT_EQ (succession.findSuccessor (only, direction), only);
		EXPECT_EQ (succession.findSuccessor (disabled, direction), nullptr);
		EXPECT_EQ (succession.findSuccessor (loose, direction), nullptr);
	}
	// The results turn round for the four directions: the candidate finds nobody else and gets
	// null, but a view without a record is handed back.
	for (int32 direction = kFocusLeft; direction <= kFocusDown; direction++)
	{
		EXPECT_EQ (succession.findSuccessor (only, direction), nullptr);
		EXPECT_EQ (succession.findSuccessor (disabled, direction), disabled);
		EXPECT_EQ (succession.findSuccessor (loose, direction), loose); // no window: no candidates
	}
	EXPECT_EQ (succession.findSuccessor (nullptr, kFocusNext), nullptr);
	loose->release ();
}

TEST_F (FocusSuccessionTest, directionsPickTheNearestFacingEdge)
{
	//        above
	// left  focus  right  farRight
	//        below
	UView* focus = add (URect (100, 100, 140, 140));
	// From the centre (120, 120) the facing edges of left, right and above are 59 away and that of
	// below is 79. The farther view on the right has its edge at 299, 179 away. Views above and
	// below do not compete sideways, as their near edges lie on the wrong side of the centre.
	UView* left = add (URect (20, 100, 60, 140));
	UView* right = add (URect (180, 100, 220, 140));
	add (URect (300, 100, 340, 140));
	UView* above = add (URect (100, 20, 140, 60));
	UView* below = add (URect (100, 200, 140, 240));
	UFlatGeometryFocusSuccession succession;
	EXPECT_EQ (succession.findSuccessor (focus, kFocusLeft), left);
	EXPECT_EQ (succession.findSuccessor (focus, kFocusRight), right);
	EXPECT_EQ (succession.findSuccessor (focus, kFocusUp), above);
	EXPECT_EQ (succession.findSuccessor (focus, kFocusDown), below);
	EXPECT_EQ (succession.findSuccessor (right, kFocusLeft), focus);
}

TEST_F (FocusSuccessionTest, levelCandidatesAndTiesByTreeOrder)
{
	UView* focus = add (URect (100, 100, 140, 140)); // centre (120, 120) of the grown rect
	// The two middles lie at y 110 and 130, each 10 off the centre's 120, and both edges are at x
	// 199. The distances are therefore equal and the first one gathered stays.
	UView* firstTie = add (URect (200, 90, 240, 130));
	add (URect (200, 110, 240, 150)); // same distance, met later
	UFlatGeometryFocusSuccession succession;
	EXPECT_EQ (succession.findRight (focus), firstTie);

	// A candidate whose facing edge is level with the centre is on no side.
	UView* lone = add (URect (500, 500, 540, 540));
	add (URect (521, 600, 561, 640)); // grown left edge 520: the centre's x
	EXPECT_EQ (succession.findRight (lone), nullptr);
}

TEST_F (FocusSuccessionTest, requestFilterLastsOneRequestWhateverTheDirection)
{
	UView* a = add (URect (10, 10, 30, 30));
	add (URect (50, 10, 70, 30));
	// No view here has this class, so the filter rejects every candidate, a included, and the
	// search ends with null.
	CmTypeFilter nothing ("NoSuchClass");
	UFlatGeometryFocusSuccession succession;
	const int32 before = succession.getFilter ().count ();
	EXPECT_EQ (succession.findSuccessor (a, kFocusNext, &nothing), nullptr);
	// Direction 9 starts no search, yet the filter must still be taken out; the count below would
	// show one left behind.
	EXPECT_EQ (succession.findSuccessor (a, 9, &nothing), nullptr);
	EXPECT_EQ (succession.getFilter ().count (), before);
	EXPECT_NE (succession.findSuccessor (a, kFocusNext), nullptr);
}

TEST_F (FocusSuccessionTest, clippedViewSortsByAnEmptyRect)
{
	UView* box = add (URect (100, 100, 200, 200), false);
	// The box is only 100 wide and high, so a child starting at 500 has no visible part.
	UView* clipped = add (URect (500, 500, 520, 520), true, box); // outside its parent
	UView* a = add (URect (10, 10, 30, 30));
	UView* b = add (URect (50, 10, 70, 30));
	UFlatGeometryFocusSuccession succession;
	// The keys in order are (0, 0) for clipped, (9, 9) for a and (49, 9) for b, so the step after
	// b wraps to clipped.
	EXPECT_EQ (succession.findNext (b), clipped); // (0, 0, 0, 0) sorts first
	EXPECT_EQ (succession.findNext (clipped), a);
}

TEST_F (FocusSuccessionTest, similarGridStepsToTheNextCellOfTheSameClass)
{
	UView* grid = add (URect (10, 10, 400, 300), false);
	auto cell = [&] (const URect& r) {
		auto* view = new FocusGridCell (r);
		view->setWantsFocus (true);
		grid->addView (view);
		return view;
	};
	// To the right of c00 the probe starts at x 40 and visits 64, 88 and 112. The first two fall
	// on the plain view between the cells, which the class filter rejects, and 112 lies in c10.
	// Downwards it visits y 28, 36 and 44, the last inside c01.
	UView* c00 = cell (URect (0, 0, 40, 20));
	UView* c10 = cell (URect (100, 0, 140, 20));
	UView* c01 = cell (URect (0, 40, 40, 60));
	add (URect (50, 0, 90, 20), true, grid); // another class between the cells
	USimilarGridFocusSuccession succession;
	EXPECT_EQ (succession.findSuccessor (c00, kFocusRight), c10);
	EXPECT_EQ (succession.findSuccessor (c10, kFocusLeft), c00);
	EXPECT_EQ (succession.findSuccessor (c00, kFocusDown), c01);
	EXPECT_EQ (succession.findSuccessor (c01, kFocusUp), c00);
	EXPECT_EQ (succession.findSuccessor (c00, kFocusUp), c00); // nothing there: stays
	EXPECT_EQ (succession.findSuccessor (c00, kFocusNext), nullptr);
	// Only the focus filter remains: the walks have taken out their class filters, and the null
	// extra and request filters are not counted.
	EXPECT_EQ (succession.getFilter ().count (), 1);
}

} // namespace
