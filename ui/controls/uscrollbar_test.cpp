#include "ui/controls/uscrollbar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "values/valuetestsupport.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ScrollBarTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<uitest::TestWindow> window;

	// The bar in an open window, so it has its scroller.
	const HeadlessServices::RecordedControl* show (UScrollBar* bar)
	{
		window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (bar);
		window->addRef (); // the open window's own reference, given back by doClose
		window->open ();
		return HeadlessServices::findPlatformControl (bar);
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
	static IPtr<FMessage> wheel (int32 axis, double distance)
	{
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setInt ("Axis", axis);
		message->setFloat ("Distance", distance);
		return message;
	}
};

// Counts what the value tells its target.
class CountingTarget : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (CountingTarget, CmObject)
	int32 changes = 0;
	void updateFrom (CmObject* sender, int32 message) override { changes++; }
};
DEFINE_ABSTRACT_FCLASS (CountingTarget, &CmObject::metaClass, 1);

} // namespace

// The scheme's kind 4 is the bar; its thickness is the scheme's bar width
// whatever the rectangle says, and without a value it makes a scroll value.
TEST_F (ScrollBarTest, SchemeMakesBarsOfTheSchemesWidth)
{
	auto scheme = adoptPtr (new UScheme);
	auto horizontal = adoptPtr (scheme->createControl (4, URect (0, 0, 200, 40), UScrollBar::kHorizontal, nullptr, nullptr));
	ASSERT_TRUE (horizontal->isTypeOf ("UScrollBar", true));
	EXPECT_EQ (horizontal->getFrame (), URect (0, 0, 200, 15));
	EXPECT_TRUE (horizontal->getValue ()->isTypeOf ("UScrollValue", true));

	auto vertical = adoptPtr (new UScrollBar (URect (10, 10, 60, 210), UScrollBar::kVertical, nullptr));
	EXPECT_EQ (vertical->getFrame (), URect (10, 10, 25, 210));

	// A copy shares the value.
	auto copy = adoptPtr (vertical->clone ());
	EXPECT_EQ (copy->getValue (), vertical->getValue ());
	EXPECT_TRUE (copy->isVertical ());
}

// Wheel turns: the bar's own axis only (the other is swallowed), 1 % of a
// wide range per unit, one step of a narrow one whatever the distance,
// reversed for reverse-kind values and turned for vertical bars.
TEST_F (ScrollBarTest, WheelStepsAlongItsAxis)
{
	struct Case
	{
		const char* name;
		uint32 orientation;
		int32 max, kind;
		int32 axis;
		double distance;
		int32 expected; // from 50
	} cases[] = {
	    {"horizontal, horizontal wheel", UScrollBar::kHorizontal, 1000, 2, 2, 3, 80},
	    {"horizontal ignores vertical", UScrollBar::kHorizontal, 1000, 2, 1, 3, 50},
	    {"vertical turns the distance", UScrollBar::kVertical, 1000, 2, 1, 3, 20},
	    {"vertical ignores horizontal", UScrollBar::kVertical, 1000, 2, 2, 3, 50},
	    {"wide range from 150 on", UScrollBar::kHorizontal, 150, 2, 0, 10, 65},
	    {"narrow range one step up", UScrollBar::kHorizontal, 149, 2, 0, 10, 51},
	    {"narrow range one step down", UScrollBar::kHorizontal, 149, 2, 0, -0.1, 49},
	    {"reverse kind", UScrollBar::kHorizontal, 100, 4, 0, 2, 49},
	    {"switch kind stays", UScrollBar::kHorizontal, 100, 1, 0, 2, 50},
	    {"clamped at the end", UScrollBar::kHorizontal, 1000, 2, 0, 1000, 1000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto value = adoptPtr (new UIntValue (0, c.max));
		value->setValue (50);
		value->setKind (c.kind);
		CountingTarget target;
		value->setTarget (&target, 1, false);
		auto bar = adoptPtr (new UScrollBar (URect (0, 0, 100, 100), c.orientation, value.get ()));
		EXPECT_EQ (bar->handleMessage (wheel (c.axis, c.distance).get ()), 1) << "always handled";
		EXPECT_EQ (value->getValue (), c.expected);
		EXPECT_EQ (target.changes > 0, c.expected != 50) << "the target hears the change";
		value->setTarget (nullptr, 0, false);
	}

	auto disabled = adoptPtr (new UIntValue (0, 100));
	disabled->setEnabled (false);
	auto bar = adoptPtr (new UScrollBar (URect (0, 0, 100, 15), UScrollBar::kHorizontal, disabled.get ()));
	EXPECT_EQ (bar->handleMessage (wheel (0, 1).get ()), 1);
	EXPECT_EQ (disabled->getValue (), 0);
}

// The scroller shows place and knob share and is disabled for an empty
// range; its parts step by the scroll value's line and page steps (1 and 5
// on a plain value), the knob lands in the range, and the target hears it.
TEST_F (ScrollBarTest, ScrollerFollowsThePageSizeAndActsOnHits)
{
	auto value = adoptPtr (new UScrollValue);
	value->setMax (300);
	value->setPageSize (100);
	value->setLineStep (7);
	value->setPageStep (90);
	CountingTarget target;
	value->setTarget (&target, 1, false);
	auto* bar = new UScrollBar (URect (0, 0, 15, 200), UScrollBar::kVertical, value.get ());
	const HeadlessServices::RecordedControl* scroller = show (bar);
	ASSERT_NE (scroller, nullptr);
	EXPECT_EQ (scroller->kind, "scrollbar");
	EXPECT_TRUE (scroller->scrollerEnabled);
	EXPECT_DOUBLE_EQ (scroller->scrollerPosition, 0);
	EXPECT_DOUBLE_EQ (scroller->scrollerProportion, 0.25);

	struct Hit
	{
		int32 part;
		double knob;
		int32 expected;
	} hits[] = {
	    {UScrollBar::kIncrementPage, 0, 90},  {UScrollBar::kIncrementLine, 0, 97}, {UScrollBar::kDecrementLine, 0, 90},
	    {UScrollBar::kDecrementPage, 0, 0},   {UScrollBar::kDecrementPage, 0, 0},  {UScrollBar::kKnob, 0.5, 150},
	    {UScrollBar::kKnob, 1.7, 300},        {UScrollBar::kNoPart, 0, 300},       {UScrollBar::kIncrementPage, 0, 300},
	};
	for (const Hit& h : hits)
	{
		SCOPED_TRACE (h.part);
		const int32 before = value->getValue ();
		const int32 heard = target.changes;
		HeadlessServices::clickScroller (bar, h.part, h.knob);
		EXPECT_EQ (value->getValue (), h.expected);
		EXPECT_EQ (target.changes - heard, h.expected != before ? 1 : 0) << "the target hears real changes once";
		EXPECT_DOUBLE_EQ (scroller->scrollerPosition, h.expected / 300.0) << "the scroller follows";
	}

	// The page size and range reach the scroller; an empty range disables it.
	value->setMax (100);
	flush ();
	EXPECT_DOUBLE_EQ (scroller->scrollerProportion, 0.5);
	value->setMax (0);
	flush ();
	EXPECT_FALSE (scroller->scrollerEnabled);

	// A snapper makes the line step the distance between the stops, and
	// every position set lands on a stop.
	valuetest::TenSnapper stops;
	value->setMax (300);
	value->setSnapper (&stops);
	value->setValue (44);
	EXPECT_EQ (value->getValue (), 40);
	HeadlessServices::clickScroller (bar, UScrollBar::kIncrementLine);
	EXPECT_EQ (value->getValue (), 50);
	HeadlessServices::clickScroller (bar, UScrollBar::kKnob, 0.51);
	EXPECT_EQ (value->getValue (), 150);
	value->setSnapper (nullptr);
	value->setTarget (nullptr, 0, false);

	// A plain integer value: a line is 1, a page 5.
	auto plain = adoptPtr (new UIntValue (0, 100));
	bar->setValue (plain.get ());
	HeadlessServices::clickScroller (bar, UScrollBar::kIncrementPage);
	HeadlessServices::clickScroller (bar, UScrollBar::kIncrementLine);
	EXPECT_EQ (plain->getValue (), 6);
	EXPECT_EQ (bar->getScrollPageSize (), 1);
}

// A value that goes is replaced by a fresh one, never kept dangling.
TEST_F (ScrollBarTest, GoingValueIsReplaced)
{
	auto value = adoptPtr (new UScrollValue);
	auto bar = adoptPtr (new UScrollBar (URect (0, 0, 100, 15), UScrollBar::kHorizontal, value.get ()));
	bar->updateFrom (value.get (), IDependent::kDestroyed);
	ASSERT_NE (bar->getValue (), nullptr);
	EXPECT_NE (bar->getValue (), value.get ());
	value->setValue (1);
	EXPECT_EQ (bar->handleMessage (wheel (0, 1).get ()), 1);
}

// Scroll views take their bars from the scheme: the bars show the views'
// scroll values, and their scrollers follow the page size as the content
// grows.
TEST_F (ScrollBarTest, ScrollViewsGetBarsThatFollowTheirPages)
{
	window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
	auto* content = new UView (URect (0, 0, 185, 400));
	auto* view = new UScrollView (URect (0, 0, 200, 100), UScrollView::kVScroll, content, 0);
	window->addView (view);
	window->addRef ();
	window->open ();
	auto* bar = static_cast<UScrollBar*> (view->getVerticalBar ());
	ASSERT_NE (bar, nullptr);
	ASSERT_TRUE (bar->isTypeOf ("UScrollBar", true));
	EXPECT_EQ (bar->getValue (), view->getVerticalValue ());
	const HeadlessServices::RecordedControl* scroller = HeadlessServices::findPlatformControl (bar);
	ASSERT_NE (scroller, nullptr);
	EXPECT_DOUBLE_EQ (scroller->scrollerProportion, 0.25);
	HeadlessServices::clickScroller (bar, UScrollBar::kIncrementPage);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	EXPECT_EQ (view->getVerticalPosition (), 90);
	EXPECT_EQ (content->getFrame ().top, -90);
}
