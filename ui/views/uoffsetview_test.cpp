/*
 * Checks where both views put their subviews for given values, insets, styles and skin attributes.
 * A test builds a view on a value, adds the subviews afterwards, then changes the value with
 * notification and runs the deferred changes, since construction alone could not have placed
 * subviews that were not there yet. Only then does it read the frames. The last test takes the
 * same path through a skin template, with a controller that supplies the value by name.
 */
#include "ui/views/uoffsetview.h"

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"
#include "ui/views/ubaseview.h"
#include "values/uintvalue.h"
#include "core/mainloop.h"

#include <gtest/gtest.h>

namespace {

/** Changes reach the views as deferred changes. */
void deliver ()
{
	// Without this the notified change stays queued and the frames still show the old layout.
	MainLoop::deliverDeferredChanges ();
}

IPtr<UFloatValue> unit (float v)
{
	// The range is 0 to 1, so the plain value equals the normalised one and the cases can state it
	// directly.
	auto value = IPtr<UFloatValue>::adopt (new UFloatValue (0.f, 1.f));
	value->setFloatValue (v, false);
	return value;
}

} // namespace

// The content moves to v times the free space, which is view width less content width. Content 300
// wide in a view of 100 leaves -200, so v = 1 puts its left edge at -200, a move of -250 from 50.
// Content 40 wide leaves 60, so 0.5 puts it at 30.
TEST (UOffsetView, TheValuePicksThePartOfTheContentThatShows)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		int32 left, right; // the content
		float v;
		uint32 style;
		int32 movedBy;
	};
	const Case cases[] = {
	    {50, 350, 0.f, 0, -50},   // wider content: left edge at 0
	    {50, 350, 1.f, 0, -250},  // right edge at 100
	    {0, 40, 0.5f, 0, 30},     // narrower: centred
	    {0, 40, 0.f, UOffsetView::kInvertX, 60},
	    {30, 70, 0.5f, 0, 0},     // already there
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.movedBy);
		// Starts at the end away from the tested value, so that setting c.v is a real change and
		// is notified.
		auto x = unit (c.v > 0.5f ? 0.f : 1.f);
		auto view = adoptPtr (new UOffsetView (URect (0, 0, 100, 50), x.get (), nullptr, c.style));
		view->addView (new UView (URect (c.left, 10, c.right, 20)));
		view->addView (new UView (URect (c.left, 25, c.left + 5, 30)));
		x->setFloatValue (c.v, true); // a change applies the offset
		deliver ();
		EXPECT_EQ (view->getChildAt (0)->getFrame (), URect (c.left + c.movedBy, 10, c.right + c.movedBy, 20));
		EXPECT_EQ (view->getChildAt (1)->getFrame ().left, c.left + c.movedBy) << "all subviews move together";
	}
	// Only a y value: never a horizontal move.
	auto y = unit (1.f);
	// The y value starts at 1 and goes to 0 first, so that the return to 1 is a change too. Height
	// 50 less content 10 leaves 40, the expected top.
	auto view = adoptPtr (new UOffsetView (URect (0, 0, 100, 50), nullptr, y.get (), 0));
	view->addView (new UView (URect (50, 0, 350, 10)));
	y->setFloatValue (0.f, true);
	deliver ();
	y->setFloatValue (1.f, true);
	deliver ();
	EXPECT_EQ (view->getChildAt (0)->getFrame (), URect (50, 40, 350, 50));
}

// The minimum is a fraction of the space the subview can grow into. Stretching right from 20 in a
// width of 200 leaves 180, and a quarter of that is 45, so the right edge is at 65. Stretching
// left from 150, a fifth is 30, so the left edge is at 120. With both edges, half of 200 is
// centred at 50 to 150.
TEST (UStretchView, TheValueSizesTheFirstSubviewFromItsEdgesOrCentre)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		uint32 style;
		float minimum;
		URect child;
		float v;
		int32 left, right;
	};
	const Case cases[] = {
	    {UStretchView::kStretchRight, 0.25f, URect (20, 0, 40, 10), 0.f, 20, 65},
	    {UStretchView::kStretchRight, 0.25f, URect (20, 0, 40, 10), 1.f, 20, 200},
	    {UStretchView::kStretchLeft | UStretchView::kStretchRight, 0.5f, URect (0, 0, 10, 10), 0.f, 50, 150},
	    {UStretchView::kStretchAll, 0.5f, URect (0, 0, 10, 10), 1.f, 0, 200},
	    {UStretchView::kStretchLeft, 0.2f, URect (130, 0, 150, 10), 0.f, 120, 150},
	    {UStretchView::kStretchLeft, 0.2f, URect (130, 0, 150, 10), 1.f, 0, 150},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.style);
		auto x = unit (c.v > 0.5f ? 0.f : 1.f);
		auto view = adoptPtr (new UStretchView (URect (0, 0, 200, 100), x.get (), nullptr, c.style, c.minimum, 0.f));
		view->addView (new UView (c.child));
		view->addView (new UView (URect (1, 2, 3, 4)));
		x->setFloatValue (c.v, true);
		deliver ();
		EXPECT_EQ (view->getChildAt (0)->getFrame ().left, c.left);
		EXPECT_EQ (view->getChildAt (0)->getFrame ().right, c.right);
		EXPECT_EQ (view->getChildAt (1)->getFrame (), URect (1, 2, 3, 4)) << "only the first subview";
	}
}

TEST (UStretchView, WithoutAFractionTheValueRangeGivesTheMinimumAndResizingAppliesNothing)
{
	uitest::HeadlessScope scope;
	auto x = IPtr<UIntValue>::adopt (new UIntValue (20, 100));
	// Set away from 20 beforehand, so that the later step to 20 counts as a change.
	x->setValue (50);
	auto view = adoptPtr (new UStretchView (URect (0, 0, 200, 100), x.get (), nullptr, UStretchView::kStretchRight, 0.f, 0.f));
	view->addView (new UView (URect (0, 0, 10, 10)));
	x->setValueAndNotify (20);
	deliver ();
	EXPECT_EQ (view->getChildAt (0)->getFrame ().right, 40) << "minimum 20 / 100 of 200";
	// The subview keeps its 40 although the view doubles; the next value change works with the new
	// width and gives 400.
	view->setFrame (URect (0, 0, 400, 100), false);
	EXPECT_EQ (view->getChildAt (0)->getFrame ().right, 40);
	x->setValueAndNotify (100);
	deliver ();
	EXPECT_EQ (view->getChildAt (0)->getFrame ().right, 400);
}

namespace {

/** Offers one value by name. */
class OffsetValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (OffsetValueOwner, FController)
	IPtr<UIntValue> amount = adoptPtr (new UIntValue (0, 100));
	// Any other name gives null, which is how yvalue "none" in the skin ends up without a value.
	UValue* findValue (const char8* name) override { return std::string (name) == "amount" ? amount.get () : nullptr; }
};
DEFINE_ABSTRACT_FCLASS (OffsetValueOwner, &FController::metaClass, 1);

} // namespace

TEST (UStretchView, SkinControlClassesReadValuesStylesAndPercentages)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	const std::string text = R"(<skin><templates><template name="Page">
	  <control class="ustretchview" xvalue="amount" yvalue="none" style="stretch-right invert-xvalue"
	           xminpercent="abc30" size="0,0,200,50"><view size="0,0,10,10"/></control>
	  <control class="uoffsetview" yvalue="amount" style="invert-yvalue stretch-left" size="0,60,100,80"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new OffsetValueOwner);
	auto page = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Page", owner.get ()));
	ASSERT_TRUE (page);
	ASSERT_EQ (page->countChildren (), 2);
	UView* stretch = page->getChildAt (0);
	ASSERT_TRUE (stretch->isTypeOf ("UStretchView", true));
	// 0x41 is kStretchRight (0x40) with kInvertX (0x1).
	EXPECT_EQ (static_cast<UControl*> (stretch)->getStyle (), 0x41u);
	ASSERT_EQ (stretch->countChildren (), 1);
	// The change the view posted on its value reaches it once deferred
	// changes are delivered. Inverted value 0: the whole width; the
	// minimum of 30 % shows at value 1.
	deliver ();
	EXPECT_EQ (stretch->getChildAt (0)->getFrame ().right, 200);
	// Inverted, 100 becomes 0, so the minimum shows: 30 % of 200 is 60. The letters before the
	// number in "abc30" do not count.
	owner->amount->setValueAndNotify (100);
	deliver ();
	EXPECT_EQ (stretch->getChildAt (0)->getFrame ().right, 60);
	UView* offset = page->getChildAt (1);
	ASSERT_TRUE (offset->isTypeOf ("UOffsetView", true));
	EXPECT_EQ (static_cast<UControl*> (offset)->getStyle (), 0x2u) << "its table has no stretch words";
	EXPECT_EQ (static_cast<UOffsetView*> (offset)->getXValue (), nullptr);
}
