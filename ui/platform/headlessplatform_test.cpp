// Tests of the headless platform (platform/headless/), which has no test
// binary of its own: it implements the seams of this library.
#include "platform/headless/headlesseventhandler.h"

#include "core/ftimer.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

struct HeadlessTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	HeadlessEventHandler& platform = scope.platform ();
};

TEST_F (HeadlessTest, TrackingTimersOnlyInsideATick)
{
	platform.setTrackingTimer (true); // outside a tick: nothing
	EXPECT_EQ (platform.countTickTimers (), 0);

	std::vector<std::string> log;
	int32 outerTicks = 0;
	int32 nested = 0;
	int32 outer = platform.addTimer (16, [&] {
		outerTicks++;
		if (outerTicks != 1)
			return;
		// A tracking loop inside a tick: the running timer does not fire
		// again; the loop's own timer ticks.
		uint32 start = UController::getTickCount ();
		log.push_back ("outer");
		nested = platform.addTimer (16, [&] { log.push_back ("nested " + std::to_string (outerTicks)); });
		while (UController::ticksBetween (start, UController::getTickCount ()) < 64)
			platform.processModalEvents ();
		platform.removeTimer (nested);
	});
	platform.advance (16);
	EXPECT_EQ (outerTicks, 1);
	EXPECT_EQ (log, (std::vector<std::string>{"outer", "nested 1", "nested 1", "nested 1", "nested 1"}));
	platform.advance (16); // after the loop the outer timer fires again
	EXPECT_GE (outerTicks, 2);
	platform.removeTimer (outer);
}

TEST_F (HeadlessTest, NestedLoopsPushAndPopTickTimersButNeverTheBottomOne)
{
	UController controller (1);
	std::vector<int32> counts;
	struct Client : CmObject
	{
		std::function<void ()> onIdle;
		int32 handleMessage (FMessage*) override { return onIdle (), 1; }
	};
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		platform.setTrackingTimer (false); // only the bottom timer: stays
		counts.push_back (platform.countTickTimers ());
		platform.setTrackingTimer (true);
		counts.push_back (platform.countTickTimers ());
		platform.setTrackingTimer (false);
		counts.push_back (platform.countTickTimers ());
		UController::postQuit ();
	};
	controller.addIdleClient (client.get ());
	platform.run (); // quits at the first tick
	controller.removeIdleClient (client.get ());
	EXPECT_EQ (counts, (std::vector<int32>{1, 2, 1}));
	EXPECT_EQ (platform.countTickTimers (), 0);
	EXPECT_EQ (platform.countQuits (), 1);
}

TEST_F (HeadlessTest, RunLimitEndsAForgottenLoop)
{
	UController controller (1);
	platform.setRunLimit (50);
	platform.run ();
	EXPECT_TRUE (platform.hitRunLimit ());
	EXPECT_FALSE (platform.isRunning ());
}

TEST_F (HeadlessTest, SleepMovesTheClockWithoutTicks)
{
	int32 ticks = 0;
	int32 timer = platform.addTimer (16, [&] { ticks++; });
	uint32 start = UController::getTickCount ();
	platform.sleep (100);
	EXPECT_EQ (UController::ticksBetween (start, UController::getTickCount ()), 100);
	EXPECT_EQ (ticks, 0);
	platform.advance (0); // the overdue tick fires once, then keeps its rhythm
	EXPECT_EQ (ticks, 1);
	platform.removeTimer (timer);
}

TEST_F (HeadlessTest, WaitingForKeysAndDoubleClicks)
{
	HeadlessKeyEvent a;
	a.keysym = u'a';
	a.keyCode = 38;
	HeadlessKeyEvent b = a;
	b.keysym = u'b';
	b.keyCode = 56;
	UKeyCode keyA = HeadlessKeys::translateKeyEvent (a);

	platform.postKey (a, true, 10); // a repeat of the held key is passed over
	platform.postKey (a, false, 20);
	EXPECT_TRUE (platform.waitForKeyUp (keyA));
	platform.postKey (b, true, 10);
	EXPECT_FALSE (platform.waitForKeyUp (keyA));
	EXPECT_FALSE (platform.waitForKeyUp (keyA)); // b stays queued for its dispatch
	platform.advance (20);
	EXPECT_FALSE (platform.waitForKeyUp (keyA)); // nothing queued: at once

	HeadlessEvent second;
	second.kind = HeadlessEvent::kMouseDown;
	second.clickCount = 2;
	platform.postEvent (second, 200);
	EXPECT_TRUE (platform.waitForDoubleClick ());
	HeadlessEvent move;
	platform.postEvent (move, 100);
	platform.postEvent (second, 200);
	EXPECT_FALSE (platform.waitForDoubleClick ());
	platform.reset ();
	EXPECT_FALSE (platform.waitForDoubleClick ()); // time ran out
}

// The foundation's platform timers run on this loop: there is no second one.
TEST_F (HeadlessTest, PlatformTimersRunOnTheHeadlessLoop)
{
	EXPECT_EQ (RunLoop::main (), static_cast<IRunLoop*> (&platform.getSchedule ()));
	struct Callback : ITimerCallback
	{
		std::vector<uint32> times;
		void onTimer (Timer*) override { times.push_back (UController::getTickCount ()); }
	} callback;
	uint32 start = UController::getTickCount ();
	Timer* timer = createTimer (&callback, 100);
	ASSERT_TRUE (timer);
	platform.advance (250);
	ASSERT_EQ (callback.times.size (), 2u);
	EXPECT_EQ (UController::ticksBetween (start, callback.times[0]), 100);
	EXPECT_EQ (UController::ticksBetween (start, callback.times[1]), 200);
	timer->release ();
	platform.advance (200);
	EXPECT_EQ (callback.times.size (), 2u);
}

TEST_F (HeadlessTest, DeltaMouseSumsMovement)
{
	double dx = 7, dy = 7;
	EXPECT_EQ (platform.fetchMouseDelta (dx, dy), kResultFalse);
	EXPECT_EQ (dx, 7);
	EXPECT_EQ (platform.setDeltaMouseMode (true), kResultOk);
	EXPECT_EQ (platform.setDeltaMouseMode (true), kResultFalse);
	HeadlessEvent move;
	move.where = Point (10, -4);
	platform.postEvent (move, 5);
	move.where = Point (13, 0);
	platform.postEvent (move, 10);
	platform.advance (20);
	EXPECT_EQ (platform.fetchMouseDelta (dx, dy), kResultOk);
	EXPECT_EQ (dx, 13);
	EXPECT_EQ (dy, 0);
	EXPECT_EQ (platform.fetchMouseDelta (dx, dy), kResultOk);
	EXPECT_EQ (dx, 0);
	EXPECT_EQ (dy, 0);
	platform.setDeltaMouseMode (false);
}

// Native key events to framework keys and back.
TEST (HeadlessKeys, Translation)
{
	HeadlessKeys::resetLayout ();
	struct Case
	{
		uint32 keysym;
		uint16 keyCode;
		uint32 state;
		UKeyCode key;
		uint32 equivalent;
	};
	const Case cases[] = {
	    {u'A', 38, kNativeShift, UKeyCode (u'A', 145, kShiftModifier), u'a'},
	    {u'a', 38, kNativeControl, UKeyCode (u'a', 145, kCommandModifier), u'a'},
	    {0xFFB5, 84, 0, UKeyCode (0, 29, 0), 0},           // keypad 5
	    {0xFFCA, 191, 0, UKeyCode (0, 65, 0), 0xFFCA},      // F13
	    {0xFF08, 22, 0, UKeyCode (0, 1, 0), 0xFF08},        // backspace
	    {0xFE20, 23, kNativeShift, UKeyCode (0, 2, kShiftModifier), 0xFF09}, // back-tab
	    {0xFFFF, 119, 0, UKeyCode (0, 22, 0), 0xFFFF},      // forward delete
	    {u' ', 65, 0, UKeyCode (u' ', 7, 0), u' '},
	    {u'%', 14, kNativeShift, UKeyCode (u'%', 133, kShiftModifier), u'%'}, // digit key 5
	    {u'-', 20, kNativeAlt | kNativeSuper, UKeyCode (u'-', 0, kOptionModifier | kControlModifier), u'-'},
	};
	for (const Case& c : cases)
	{
		HeadlessKeyEvent event;
		event.keysym = c.keysym;
		event.keyCode = c.keyCode;
		event.state = c.state;
		UKeyCode key = HeadlessKeys::translateKeyEvent (event);
		EXPECT_EQ (key, c.key) << std::hex << c.keysym;
		EXPECT_EQ (HeadlessKeys::toNativeKeyEquivalent (key), c.equivalent) << std::hex << c.keysym;
	}
	// A key whose layout character is no digit, letter or space: virtual key 0.
	HeadlessKeys::setLayoutCharacter (200, u'#');
	HeadlessKeyEvent hash;
	hash.keysym = u'#';
	hash.keyCode = 200;
	EXPECT_EQ (HeadlessKeys::translateKeyEvent (hash), UKeyCode (u'#', 0, 0));
	HeadlessKeys::resetLayout ();
	EXPECT_EQ (HeadlessKeys::layoutCharacter (200), 0);
}

} // namespace
