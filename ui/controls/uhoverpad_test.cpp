#include "ui/controls/uhoverpad.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

struct HoverPadTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	IPtr<UIntValue> value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));

	void SetUp () override
	{
		UpdateHandler::instance ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Hover"));
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	UHoverPad* addPad (const URect& frame, uint32 style, UValue* v = nullptr)
	{
		auto* pad = new UHoverPad (frame, v ? v : value.get (), style, 0, 0, 1);
		window->addView (pad);
		return pad;
	}
	void moveTo (int32 x, int32 y)
	{
		HeadlessEvent e;
		e.kind = HeadlessEvent::kMouseMove;
		e.where = Point (x + 100, y + 100);
		scope.platform ().postEvent (e, 0);
		scope.platform ().advance (1);
	}
	/** The value after ms more milliseconds. */
	int32 after (int32 ms)
	{
		scope.platform ().advance (ms);
		return value->getValue ();
	}
};

} // namespace

TEST_F (HoverPadTest, DelaysOfEnteringAndLeaving)
{
	addPad (URect (10, 10, 60, 40), UHoverPad::kDelayEnter | UHoverPad::kDelayLeave);
	window->open ();
	moveTo (20, 20);
	// The next poll (within 100 ms) starts the 75 ms enter delay.
	EXPECT_EQ (after (70), 0);
	EXPECT_EQ (after (125), 1);
	// Out: the next poll starts the 500 ms leave delay.
	moveTo (200, 150);
	EXPECT_EQ (after (450), 1);
	EXPECT_EQ (after (170), 0);

	// Leaving before the enter delay has passed keeps the value at 0.
	moveTo (20, 20);
	scope.platform ().advance (99);
	moveTo (200, 150);
	EXPECT_EQ (after (600), 0);
}

TEST_F (HoverPadTest, WithoutDelayStyleTheNextTickDecides)
{
	addPad (URect (10, 10, 60, 40), 0);
	window->open ();
	moveTo (20, 20);
	EXPECT_EQ (after (102), 1);
	moveTo (100, 100);
	EXPECT_EQ (after (102), 0);
}

TEST_F (HoverPadTest, SharedValuesWheelsAndDeactivation)
{
	// Two pads share the value: moving from one to the other keeps it set.
	UHoverPad* first = addPad (URect (10, 10, 60, 40), 0);
	addPad (URect (60, 10, 110, 40), 0);
	window->open ();
	moveTo (20, 20);
	EXPECT_EQ (after (102), 1);
	moveTo (80, 20);
	EXPECT_EQ (after (300), 1);
	// Wheel turns are not the pad's.
	auto wheel = IPtr<FMessage>::adopt (new FMessage ("Wheel"));
	EXPECT_EQ (first->handleMessage (wheel.get ()), 0);
	// Deactivation resets at once.
	window->activate (false);
	EXPECT_EQ (value->getValue (), 0);
	EXPECT_FALSE (first->isEntering () || first->isLeaving ());
}

TEST_F (HoverPadTest, ClippingPadFollowsItsParentsSize)
{
	auto clipped = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto* parent = new UView (URect (0, 0, 200, 100));
	parent->addView (new UClippingPad (URect (0, 0, 200, 100), clipped.get (), URect (0, 0, 200, 100), 0));
	window->addView (parent);
	window->open ();
	EXPECT_EQ (clipped->getValue (), 0); // exactly the size: the minimum
	parent->setFrame (URect (0, 0, 199, 100), true);
	EXPECT_EQ (clipped->getValue (), 1);
	parent->setFrame (URect (0, 0, 250, 120), true);
	EXPECT_EQ (clipped->getValue (), 0);
}
