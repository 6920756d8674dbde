#include "ui/views/useparatorview.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

// Views side by side, 0..200 and 205..400, with a divider on the gap
// (minimum sizes 35), inside one parent.
struct SeparatorRow
{
	IPtr<UView> parent = adoptPtr (new UView (URect (0, 0, 400, 100)));
	UView* left = new UView (URect (0, 0, 200, 100));
	UView* right = new UView (URect (205, 0, 400, 100));
	USeparatorView* separator = nullptr;

	explicit SeparatorRow (uint32 style = USeparatorView::kVertical)
	{
		parent->addView (left);
		parent->addView (right);
		separator = new USeparatorView (left, right, style, nullptr, 5);
		separator->setMinSizes (USeparatorView::defaultMinSize (), USeparatorView::defaultMinSize ());
		parent->addView (separator);
	}
};

} // namespace

// Moves stay within both neighbours' minimum sizes.
TEST (USeparatorView, MovesItsNeighboursWithinTheirLimits)
{
	struct Case
	{
		int32 delta;
		int32 moved;
		int32 leftWidth;
	} cases[] = {{50, 50, 250}, {-300, -165, 35}, {400, 160, 360}, {0, 0, 200}};
	for (const Case& c : cases)
	{
		SeparatorRow row;
		EXPECT_EQ (row.separator->moveBy (c.delta), c.moved) << c.delta;
		EXPECT_EQ (row.left->getFrame ().getWidth (), c.leftWidth) << c.delta;
		EXPECT_EQ (row.separator->getPosition (), c.leftWidth) << c.delta;
		EXPECT_EQ (row.right->getFrame ().left, row.separator->getFrame ().right) << c.delta;
	}
}

// The position travels in the view state; a stored state from outside
// moves it only as far as the limits allow; reset goes back to the first
// attach's position.
TEST (USeparatorView, ComesBackFromTheViewStateAndResets)
{
	uitest::HeadlessScope scope;
	SeparatorRow row;
	EXPECT_TRUE (row.separator->hasFlag (UView::kRemembered));
	row.separator->attached (row.parent.get ());
	EXPECT_EQ (row.separator->getResetPosition (), 200);
	row.separator->moveBy (60);
	auto state = adoptPtr (new FAttributes);
	row.parent->storeViewState (*state);
	row.separator->moveBy (-100);
	EXPECT_EQ (row.separator->getPosition (), 160);
	ASSERT_TRUE (row.parent->restoreViewState (*state));
	EXPECT_EQ (row.separator->getPosition (), 260);
	EXPECT_EQ (row.left->getFrame ().getWidth (), 260);

	for (int64 stored : {int64 (INT64_MAX), int64 (INT64_MIN), int64 (INT32_MIN), int64 (-5)})
	{
		auto hostile = adoptPtr (new FAttributes);
		hostile->setInt ("Position", stored);
		EXPECT_TRUE (row.separator->loadAttributes (*hostile));
		EXPECT_GE (row.left->getFrame ().getWidth (), 35) << stored;
		EXPECT_GE (row.right->getFrame ().getWidth (), 35) << stored;
	}
	auto none = adoptPtr (new FAttributes);
	EXPECT_FALSE (row.separator->loadAttributes (*none));
	row.separator->reset ();
	EXPECT_EQ (row.separator->getPosition (), 200);

	SeparatorRow forgotten (USeparatorView::kVertical | USeparatorView::kNotRemembered);
	EXPECT_FALSE (forgotten.separator->hasFlag (UView::kRemembered));
	USeparator line (URect (0, 0, 100, 2));
	EXPECT_TRUE (line.isTypeOf ("UView"));
	EXPECT_STREQ (line.getClassName (), "USeparator");
}
