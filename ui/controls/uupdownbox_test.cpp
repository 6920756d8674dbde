/*
 * Queues presses, moves and releases on the headless platform at set virtual times and checks
 * which numbers the value reports and when. The fixture opens the box in a test window, post ()
 * queues the events, and advance () moves the clock through them, running the box's tracking loop
 * on the way. The test value logs each notification with its tick, so the timing checks read that
 * log.
 */
#include "ui/controls/uupdownbox.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

using uitest::TestWindow;

namespace {

// Every user change with the virtual time it came at.
class UpDownTestValue : public UIntValue
{
public:
	UpDownTestValue () : UIntValue (0, 100) {}
	struct Change
	{
		int32 value;
		uint32 at;
	};
	std::vector<Change> changes;
	uint32 start = 0;
	// Logs first and passes on second, so the entry stands whatever the target does. The setValue
	// (50) in the tests leaves no entry, as the expected lists show.
	void notifyTarget () override
	{
		changes.push_back ({getValue (), UController::getTickCount () - start});
		UIntValue::notifyTarget ();
	}
};

class UpDownBoxTest : public ::testing::Test
{
protected:
	// The order of these members matters: destruction runs backwards, so the window goes while the
	// controller and the headless platform still stand.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<TestWindow> window;
	IPtr<UpDownTestValue> value = adoptPtr (new UpDownTestValue);

	UUpDownBox* open (uint32 style, const URect& rect = URect (10, 10, 30, 50))
	{
		auto* box = new UUpDownBox (rect, style, value.get (), u"box");
		window = adoptPtr (new TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (box);
		EXPECT_TRUE (window->open ());
		value->start = UController::getTickCount ();
		return box;
	}
	void post (HeadlessEvent::Kind kind, int32 x, int32 y, int32 at)
	{
		HeadlessEvent e;
		e.kind = kind;
		// 110 is the window's 100 plus the box's 10, so (10, 5) becomes (120, 115). It holds
		// because each rectangle given to open () here starts at (10, 10).
		e.where = Point (x + 110, y + 110); // box coordinates to the screen
		scope.platform ().postEvent (e, at);
	}
	std::vector<int32> values () const
	{
		std::vector<int32> out;
		for (auto& c : value->changes)
			out.push_back (c.value);
		return out;
	}
};

} // namespace

TEST_F (UpDownBoxTest, AHeldArrowStepsAtOnceAfter200msThenEvery50msAndPausesOutside)
{
	value->setValue (50);
	open (UUpDownBox::kUpDown);
	// Steps fall due at 0, 200, 250, 300, 350 and 400 ms: those at 250 and 300 pass while outside,
	// and the release at 380 comes before the last.
	post (HeadlessEvent::kMouseDown, 10, 5, 0);   // upper half: up
	post (HeadlessEvent::kMouseMove, 100, 5, 220); // outside: paused
	post (HeadlessEvent::kMouseMove, 10, 5, 320);  // back
	post (HeadlessEvent::kMouseUp, 10, 5, 380);
	scope.platform ().advance (500);
	ASSERT_EQ (value->changes.size (), 3u);
	EXPECT_EQ (values (), (std::vector<int32>{51, 52, 53}));
	EXPECT_LT (value->changes[0].at, 10u);
	EXPECT_GE (value->changes[1].at, 200u);
	EXPECT_LT (value->changes[1].at, 220u) << "one tracking pass late at most";
	EXPECT_GE (value->changes[2].at, 350u) << "the rhythm kept while outside";
	EXPECT_LT (value->changes[2].at, 370u);
}

TEST_F (UpDownBoxTest, LeftRightStepsDownOnTheLeftAndUpOnTheRight)
{
	value->setValue (50);
	open (UUpDownBox::kLeftRight, URect (10, 10, 50, 30));
	// Both presses last 20 ms, well under the 200 ms wait, so each gives one step.
	post (HeadlessEvent::kMouseDown, 5, 5, 0);
	post (HeadlessEvent::kMouseUp, 5, 5, 20);
	post (HeadlessEvent::kMouseDown, 35, 5, 100);
	post (HeadlessEvent::kMouseUp, 35, 5, 120);
	scope.platform ().advance (300);
	EXPECT_EQ (values (), (std::vector<int32>{49, 50}));
}

TEST_F (UpDownBoxTest, ASingleArrowIsMomentaryAndPulsesWithRepeat)
{
	struct Case
	{
		uint32 style;
		std::vector<int32> expected;
	};
	const Case cases[] = {
	    {UUpDownBox::kUp, {100, 0}},
	    {UUpDownBox::kUp | UUpDownBox::kRepeat, {100, 0, 100, 0, 100, 0}},
	    {UUpDownBox::kDown | UUpDownBox::kTransparent, {100, 0}},
	};
	for (const Case& c : cases)
	{
		value->changes.clear ();
		open (c.style);
		// With repeat the log is 100 at the press, (0, 100) at 300 and again at 350, then 0 at the
		// release: six entries, with [1] and [3] opening the pulses.
		post (HeadlessEvent::kMouseDown, 10, 10, 0);
		post (HeadlessEvent::kMouseUp, 10, 10, 380);
		scope.platform ().advance (500);
		EXPECT_EQ (values (), c.expected) << c.style;
		if (c.style & UUpDownBox::kRepeat)
		{
			ASSERT_EQ (value->changes.size (), 6u);
			EXPECT_GE (value->changes[1].at, 300u);
			EXPECT_GE (value->changes[3].at, 350u);
		}
		window = nullptr;
	}
}

TEST_F (UpDownBoxTest, ArrowSizesFollowTheHalves)
{
	struct Case
	{
		uint32 style;
		URect rect;
		int32 size;
	};
	const Case cases[] = {
	    {UUpDownBox::kUpDown, URect (0, 0, 10, 20), 3},
	    {UUpDownBox::kLeftRight, URect (0, 0, 40, 20), 6},
	    {UUpDownBox::kUpDown, URect (0, 0, 2, 2), 1},
	    {UUpDownBox::kUpDown | UUpDownBox::kLed, URect (0, 0, 2, 2), 2},
	    {UUpDownBox::kUp, URect (0, 0, 20, 30), 4},
	};
	for (const Case& c : cases)
	{
		auto box = adoptPtr (new UUpDownBox (c.rect, c.style, value.get (), nullptr));
		EXPECT_EQ (box->getArrowSize (), c.size) << c.style;
	}
	auto box = adoptPtr (new UUpDownBox (URect (0, 0, 10, 20), UUpDownBox::kTransparent, value.get (), nullptr));
	EXPECT_TRUE (box->redrawRect (URect (0, 0, 5, 5))) << "transparent boxes ignore redraws";
	// The clone shares the value object itself, not a copy of its number.
	auto copy = adoptPtr (static_cast<UUpDownBox*> (box->clone ()));
	EXPECT_EQ (copy->getValue (), value.get ());
	EXPECT_EQ (copy->getStyle (), UUpDownBox::kTransparent);
}
