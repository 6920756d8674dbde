/*
 * Runs the value box and the fraction box on a headless platform with a virtual clock and checks
 * values, edit brackets, timing and drawn pixels. Presses are queued as timed events and take
 * effect once the clock is advanced; the value under test then holds the record the assertions
 * read. Steps, wheel notches and keys are also sent straight to a box that has no window. The
 * mouse mode is shared by the whole process, so the fixture puts it back after each test.
 */
#include "ui/controls/uvaluebox.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupslider.h"
#include "ui/controls/uupdownbox.h"
#include "ui/platform/iplatformtextedit.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Edit brackets and every user change with the virtual time it came at.
class BoxTestValue : public UIntValue
{
public:
	// The range starts at 0. The default 0..100 steps by ones; tests that must tell units from
	// hundredths pass 1000.
	explicit BoxTestValue (int32 max = 100) : UIntValue (0, max) {}
	// The two kinds of end are counted apart because a wheel notch closes with false and the other
	// gestures with true.
	int32 begins = 0, finalEnds = 0, otherEnds = 0;
	// Runs parallel to times: entry i of both belongs to the same change.
	std::vector<int32> values;
	std::vector<uint32> times;
	// Set by open () once the window is up, so a press posted at 0 right afterwards has its first
	// step near time 0.
	uint32 start = 0;
	void beginEdit () override
	{
		++begins;
		UIntValue::beginEdit ();
	}
	void endEdit (bool final) override
	{
		++(final ? finalEnds : otherEnds);
		UIntValue::endEdit (final);
	}
	// Records before the base passes the change on. The setValue calls that prepare a value leave
	// no entry: the held arrow test expects exactly 51, 52, 51 after setValue (50).
	void notifyTarget () override
	{
		values.push_back (getValue ());
		times.push_back (UController::getTickCount () - start);
		UIntValue::notifyTarget ();
	}
};

// Counts the requests to close it.
class BoxTestWindow : public uitest::TestWindow
{
public:
	using TestWindow::TestWindow;
	int32 closeRequests = 0;
	// The request is answered here and not handed to the base, so the window stays and the test
	// can go on using its box.
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("closeWindow"))
		{
			++closeRequests;
			return 1;
		}
		return TestWindow::handleMessage (message);
	}
};

class ValueBoxTest : public ::testing::Test
{
protected:
	// Members go in reverse order: the window first, then the controller, the platform scope last.
	// Keep this order, as the later ones live on the earlier ones.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<BoxTestWindow> window;
	// Runs after a failed ASSERT too, so a test that set a mode cannot change the clicks of the
	// next one.
	~ValueBoxTest () override { UValueBox::setMouseMode (0); }

	// A 60 x 20 box at (10, 10) of a window at (100, 100): its field is
	// (0, 0, 47, 20), the arrows (47..60) above and below y = 10.
	UValueBox* open (UValue* value, uint32 style = 0)
	{
		// The box goes to the window and is not deleted here. The pointer returned must not be
		// used once window is reset or open () is called again.
		auto* box = new UValueBox (URect (10, 10, 70, 30), style, value, nullptr);
		window = adoptPtr (new BoxTestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (box);
		EXPECT_TRUE (window->open ());
		// Plain values without a record are accepted too; they just get no start time.
		if (auto* counted = dynamic_cast<BoxTestValue*> (value))
			counted->start = UController::getTickCount ();
		return box;
	}
	// Takes box-local coordinates: the window's 100 plus the box's 10 make the 110, so (52, 5)
	// becomes (162, 115) on the screen. The event is only queued, and its time counts from the
	// current virtual time, not from the opening of the window.
	void post (HeadlessEvent::Kind kind, int32 x, int32 y, int32 at, uint16 button = kLeftButton, int32 clicks = 1)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 110, y + 110); // box frame to the screen
		e.button = button;
		e.clickCount = clicks;
		scope.platform ().postEvent (e, at);
	}
	// Leaves 100 ms after the release. Two short clicks at one place on the same box are still a
	// double click: held 50 ms, the presses are 150 ms apart, under kDoubleClickMs.
	void click (int32 x, int32 y, int32 holdMs, uint16 button = kLeftButton)
	{
		post (HeadlessEvent::kMouseDown, x, y, 0, button);
		post (HeadlessEvent::kMouseUp, x, y, holdMs, button);
		scope.platform ().advance (holdMs + 100);
	}
	// The state stays held until the next call, so a test must end with modifiers (0) if more
	// presses follow. The advance delivers it before a press posted afterwards.
	void modifiers (uint32 state)
	{
		HeadlessEvent mod;
		mod.kind = HeadlessEvent::kModifiers;
		mod.key.state = state;
		scope.platform ().postEvent (mod, 0);
		scope.platform ().advance (1);
	}
	// Axis 1 steps the value, axis 2 does not. Callers pass get () of the temporary, which lives
	// until the end of that statement.
	static IPtr<FMessage> wheel (double distance, int32 axis = 1, int32 inverted = 0)
	{
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setFloat ("Distance", distance);
		message->setInt ("Axis", axis);
		message->setInt ("Inverted", inverted);
		return message;
	}
};

} // namespace

// A range of 1000 is over 149, so a step is 1 % of it: 500 becomes 510. A range of 100 is below
// and steps by one, 50 to 51. Eighty steps from 50 would reach 130 and stop at 100.
TEST_F (ValueBoxTest, StepsAreUnitsOrAHundredthOfTheRange)
{
	struct Case
	{
		const char* what;
		int32 max;
		bool units;
		int32 count;
		int32 expected; // from 500 (or 50 for 0..100)
	};
	const Case cases[] = {
	    {"0..100: one a step", 100, false, 1, 51},
	    {"0..1000: a hundredth", 1000, false, 1, 510},
	    {"0..1000 down", 1000, false, -1, 490},
	    {"0..1000 with whole units", 1000, true, 1, 501},
	    {"several units", 100, false, 3, 53},
	    {"limited at the end", 100, false, 80, 100},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, c.max));
		value->setValue (c.max / 2);
		// With this flag a wide range steps by units as well: 501 instead of 510.
		value->setFlag8000 (c.units);
		auto box = adoptPtr (new UValueBox (URect (0, 0, 60, 20), 0, value.get (), nullptr));
		box->stepValue (c.count);
		EXPECT_EQ (value->getValue (), c.expected) << c.what;
	}
	auto f = adoptPtr (new UFloatValue (0.f, 10.f));
	f->setStep (0.5f);
	f->setFloat (2.f);
	f->setFlag8000 (true);
	auto box = adoptPtr (new UValueBox (URect (0, 0, 60, 20), 0, f.get (), nullptr));
	// 2.0 + 3 * 0.5 = 3.5.
	box->stepValue (3);
	EXPECT_FLOAT_EQ (f->getFloat (), 3.5f) << "a float value by its step";
}

// The result must be 1 even where no step follows, since a notch handed on could move something
// around the box.
TEST_F (ValueBoxTest, WheelNotchesStepAndAreNeverPassedOn)
{
	struct Case
	{
		const char* what;
		double distance;
		int32 axis, inverted, kind;
		bool enabled;
		int32 expected;
	};
	const Case cases[] = {
	    {"up", 1.0, 1, 0, 2, true, 51},
	    {"inverted", 1.0, 1, 1, 2, true, 49},
	    {"kind 4 turns round", 1.0, 1, 0, 4, true, 49},
	    {"horizontal: consumed only", 1.0, 2, 0, 2, true, 50},
	    {"disabled: consumed only", 1.0, 1, 0, 2, false, 50},
	    {"too small", 0.000001, 1, 0, 2, true, 50},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new BoxTestValue);
		value->setValue (50);
		value->setKind (c.kind);
		value->setEnabled (c.enabled);
		auto box = adoptPtr (new UValueBox (URect (0, 0, 60, 20), 0, value.get (), nullptr));
		EXPECT_EQ (box->handleMessage (wheel (c.distance, c.axis, c.inverted).get ()), 1) << c.what;
		EXPECT_EQ (value->getValue (), c.expected) << c.what;
		// No stepping row ends at 50 again, so an expected 50 means that no edit may have been
		// opened at all.
		const bool stepped = c.expected != 50;
		EXPECT_EQ (value->begins, stepped ? 1 : 0) << c.what;
		EXPECT_EQ (value->otherEnds, stepped ? 1 : 0) << c.what << ": a notch is no final edit";
		EXPECT_EQ (value->finalEnds, 0) << c.what;
	}
}

// The range of 1000 shows that Up moves by one unit: a proportional step would give 510 instead of
// 501. The page keys move by ten.
TEST_F (ValueBoxTest, KeysStepByUnitsInOneEditEach)
{
	struct Case
	{
		UKeyCode key;
		int32 kind;
		int32 expected;
	};
	const Case cases[] = {
	    {UKeyCode (0, kVKeyUp), 2, 501},
	    {UKeyCode (0, kVKeyDown), 2, 499},
	    {UKeyCode (0, kVKeyPageUp), 2, 510},
	    {UKeyCode (0, kVKeyPageDown), 2, 490},
	    {UKeyCode (u'+', 0, kCommandModifier), 2, 501},
	    {UKeyCode (u'-', 0, kCommandModifier | kShiftModifier), 2, 499},
	    // A value shown in reverse (a pan position, kind 4): every key turns
	    // round, as the wheel does (below), so Up and a notch up agree.
	    {UKeyCode (0, kVKeyUp), 4, 499},
	    {UKeyCode (0, kVKeyDown), 4, 501},
	    {UKeyCode (0, kVKeyPageUp), 4, 490},
	    {UKeyCode (0, kVKeyPageDown), 4, 510},
	    {UKeyCode (u'+', 0, kCommandModifier), 4, 499},
	    {UKeyCode (u'-', 0, kCommandModifier), 4, 501},
	};
	for (const Case& c : cases)
	{
		// A new value for each key, so its counters start at 0.
		auto value = adoptPtr (new BoxTestValue (1000));
		value->setValue (500);
		value->setKind (c.kind);
		auto box = adoptPtr (new UValueBox (URect (0, 0, 60, 20), 0, value.get (), nullptr));
		EXPECT_TRUE (box->onKey (c.key)) << int (c.key.virtualKey) << " " << int (c.key.character);
		EXPECT_EQ (value->getValue (), c.expected) << int (c.key.virtualKey) << " " << int (c.key.character);
		EXPECT_EQ (value->begins, 1);
		EXPECT_EQ (value->finalEnds, 1);
	}
}

// The wheel closes its edit with false and must not ask the window to close; a key must ask
// exactly once.
TEST_F (ValueBoxTest, CloseAfterChangeFollowsKeysButNotTheWheel)
{
	auto value = adoptPtr (new BoxTestValue);
	value->setValue (50);
	UValueBox* box = open (value.get (), UValueBox::kCloseAfterChange);
	box->handleMessage (wheel (1.0).get ());
	// Time for a request that arrives late, so that the 0 below means none was made.
	scope.platform ().advance (50);
	EXPECT_EQ (window->closeRequests, 0);
	box->onKey (UKeyCode (0, kVKeyUp));
	scope.platform ().advance (50);
	// One step from the notch and one from the key.
	EXPECT_EQ (value->getValue (), 52);
	EXPECT_EQ (window->closeRequests, 1);
}

// The press at 0 gives 51, the first repeat at 200 gives 52. From 220 to 320 the pointer is off
// the arrows, so the beats at 250 and 300 pass without a step. The beat at 350 finds the down
// arrow and gives 51; the release at 380 comes before the one at 400.
TEST_F (ValueBoxTest, AHeldArrowStepsAtOnceAfter200msThenEvery50ms)
{
	auto value = adoptPtr (new BoxTestValue);
	value->setValue (50);
	open (value.get ());
	post (HeadlessEvent::kMouseDown, 52, 5, 0);   // the up arrow
	post (HeadlessEvent::kMouseMove, 20, 5, 220); // off the arrows: paused
	post (HeadlessEvent::kMouseMove, 52, 15, 320); // the down arrow
	post (HeadlessEvent::kMouseUp, 52, 15, 380);
	scope.platform ().advance (500);
	// Stops the test on a mismatch, as the lines below index three times.
	ASSERT_EQ (value->values, (std::vector<int32>{51, 52, 51}));
	EXPECT_LT (value->times[0], 10u);
	EXPECT_GE (value->times[1], 200u);
	EXPECT_LT (value->times[1], 220u);
	EXPECT_GE (value->times[2], 350u) << "the rhythm kept while off the arrows";
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
}

TEST_F (ValueBoxTest, TheTypedNumberGoesToTheValueBeforeAnArrowSteps)
{
	auto value = adoptPtr (new BoxTestValue);
	value->setValue (50);
	UValueBox* box = open (value.get ());
	ASSERT_TRUE (box->beginEdit ());
	// Changes the editor's text only; the value is still 50. Were it not committed before the
	// step, the click would give 51 instead of 41.
	box->getEditor ()->setText (u"40");
	// Held 20 ms, well under the 200 ms of the first repeat, so it is a single step.
	click (52, 5, 20);
	EXPECT_EQ (value->getValue (), 41);
	EXPECT_TRUE (box->isEditing ()) << "the edit goes on";
}

TEST_F (ValueBoxTest, ClickModeStepsAtOnceThenAt300And400msThenEvery30ms)
{
	UValueBox::setMouseMode (UValueBox::kStepOnClick);
	struct Case
	{
		uint16 button;
		int32 kind;
		int32 first;
	};
	// Left steps down and right steps up; kind 4 turns the right click round to 49.
	const Case cases[] = {{kLeftButton, 2, 49}, {kRightButton, 2, 51}, {kRightButton, 4, 49}};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new BoxTestValue);
		value->setValue (50);
		value->setKind (c.kind);
		open (value.get ());
		// Held 500 ms, long enough for the steps at 0, 300, 400 and 430.
		click (20, 10, 500, c.button);
		ASSERT_GE (value->values.size (), 4u) << c.button;
		EXPECT_EQ (value->values[0], c.first) << c.button;
		EXPECT_LT (value->times[0], 10u);
		EXPECT_GE (value->times[1], 300u);
		EXPECT_LT (value->times[1], 320u);
		EXPECT_GE (value->times[2], 400u);
		EXPECT_LT (value->times[2], 420u);
		EXPECT_GE (value->times[3], 430u);
		EXPECT_EQ (value->begins, 1);
		EXPECT_EQ (value->finalEnds, 1);
		// Closes this turn's window while its value is still held here, so the next turn starts
		// without an older one.
		window = nullptr;
	}
	// A second press soon after at the same place is a double click: it
	// edits the text instead of stepping.
	auto value = adoptPtr (new BoxTestValue);
	// The mode is still kStepOnClick from the top of the test.
	value->setValue (50);
	UValueBox* box = open (value.get ());
	post (HeadlessEvent::kMouseDown, 20, 10, 0);
	post (HeadlessEvent::kMouseUp, 20, 10, 50);
	// 150 ms after the first press and at the same place. The first was released after 50 ms,
	// before its repeat at 300, so it left a single step.
	post (HeadlessEvent::kMouseDown, 20, 10, 150, kLeftButton, 2);
	post (HeadlessEvent::kMouseUp, 20, 10, 200, kLeftButton, 2);
	scope.platform ().advance (300);
	EXPECT_EQ (value->values, (std::vector<int32>{49})) << "the first click stepped";
	EXPECT_TRUE (box->isEditing ());
}

TEST_F (ValueBoxTest, DragModeStepsOnceAtFirstThenEveryThreePixels)
{
	UValueBox::setMouseMode (UValueBox::kStepOnDrag);
	struct Case
	{
		std::vector<int32> ys;
		int32 expected;
	};
	// The rows fit 1 + distance / 3 in whole numbers, the distance taken from the press: 7 pixels
	// up give 1 + 2 = 3 steps, 50 to 53. Up is the smaller y.
	const Case cases[] = {
	    {{10, 9}, 51},          // one pixel up: one step
	    {{10, 9, 8, 7}, 52},    // three pixels: one more
	    {{10, 12, 14}, 48},     // down: 1, then 4 px: 1 more
	    {{10, 9, 3}, 53},       // 1 px, then 6 px: two more
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new BoxTestValue);
		value->setValue (50);
		open (value.get ());
		int32 t = 0;
		post (HeadlessEvent::kMouseDown, 20, c.ys[0], t);
		for (size_t i = 1; i < c.ys.size (); ++i)
			post (HeadlessEvent::kMouseMove, 20, c.ys[i], t += 20);
		// Released where the last move ended, so it adds no distance. t is then the time of the
		// last event, which the advance must pass.
		post (HeadlessEvent::kMouseUp, 20, c.ys.back (), t += 20);
		scope.platform ().advance (t + 100);
		EXPECT_EQ (value->getValue (), c.expected) << c.ys.size ();
		EXPECT_EQ (value->begins, 1);
		EXPECT_EQ (value->finalEnds, 1);
		window = nullptr;
	}
}

// Checks directions, not amounts, so the pace of the steps may change. Starting at 500 of 1000
// leaves room both ways.
TEST_F (ValueBoxTest, TheMiddleButtonStepsTowardsThePointer)
{
	auto value = adoptPtr (new BoxTestValue (1000));
	value->setValue (500);
	open (value.get ());
	post (HeadlessEvent::kMouseDown, 20, 10, 0, kMiddleButton);
	post (HeadlessEvent::kMouseUp, 20, 10, 40, kMiddleButton);
	scope.platform ().advance (100);
	EXPECT_GT (value->getValue (), 500) << "level with the click: up at first";
	const int32 reached = value->getValue ();
	post (HeadlessEvent::kMouseDown, 20, 10, 0, kMiddleButton);
	// For the first 5 ms the pointer is level with the press, which may still step up; the 55 ms
	// below it must outweigh that.
	post (HeadlessEvent::kMouseMove, 20, 18, 5, kMiddleButton);
	post (HeadlessEvent::kMouseUp, 20, 18, 60, kMiddleButton);
	scope.platform ().advance (100);
	EXPECT_LT (value->getValue (), reached) << "below the click: down";
	EXPECT_EQ (value->begins, 2);
	EXPECT_EQ (value->finalEnds, 2);
}

TEST_F (ValueBoxTest, PopupWordsAndOptionChooseBetweenSliderAndText)
{
	struct Case
	{
		const char* what;
		uint32 style;
		uint32 held;
		bool popup;
	};
	const Case cases[] = {
	    {"popup-slider opens the slider", UValueBox::kPopupSlider, 0, true},
	    {"with Option it edits", UValueBox::kPopupSlider, kNativeAlt, false},
	    {"Option opens it on a plain box", 0, kNativeAlt, true},
	    {"unless no-slider", UValueBox::kNoSlider, kNativeAlt, false},
	    {"a plain click edits", 0, 0, false},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new BoxTestValue);
		UValueBox* box = open (value.get (), c.style);
		if (c.held)
			modifiers (c.held);
		UPopupSlider* seen = nullptr;
		// The popup may be gone again once the button is up, so it is looked for at each event
		// during the gesture. The pointer kept is compared with null only and must not be followed
		// later.
		scope.platform ().setEventObserver ([&] (const HeadlessEvent&) {
			if (!seen)
				seen = UPopupSlider::getOpenPopup ();
		});
		post (HeadlessEvent::kMouseDown, 20, 10, 0);
		post (HeadlessEvent::kMouseMove, 25, 10, 20);
		post (HeadlessEvent::kMouseUp, 25, 10, 40);
		scope.platform ().advance (100);
		// The observer refers to this turn's seen and must not outlive it.
		scope.platform ().setEventObserver (nullptr);
		// A row without held keys sends no modifiers itself, so it would inherit these.
		modifiers (0);
		EXPECT_EQ (seen != nullptr, c.popup) << c.what;
		EXPECT_EQ (box->isEditing (), !c.popup) << c.what;
		window = nullptr;
	}
}

TEST_F (ValueBoxTest, ATitledBoxSizesToFieldArrowsAndTitleAndAddsTheBarOnce)
{
	auto value = adoptPtr (new UIntValue (0, 100));
	auto box = adoptPtr (new UValueBox (URect (0, 0, 200, 20), UValueBox::kHorizValueBar, value.get (), u"Gain", 40));
	// The given width of 200 is replaced by the content: more than 40 + 13 = 53 because of the
	// title. The height grows by the band, 20 + 7 = 27.
	const URect first = box->getFrame ();
	EXPECT_GT (first.getWidth (), 40 + UValueBox::kArrowWidth) << "field, arrows and title";
	EXPECT_LT (first.getWidth (), 200);
	EXPECT_EQ (first.getHeight (), 20 + UValueBox::kValueBarBand);
	// Both calls must leave the height at 27; adding the band each time would end at 41.
	box->sizeToContent ();
	box->sizeToContent ();
	EXPECT_EQ (box->getFrame ().getHeight (), 20 + UValueBox::kValueBarBand) << "the band is added once";
	EXPECT_EQ (box->getFrame ().getWidth (), first.getWidth ());

	// The value bar's handle: 3 px wide along the bar by the value.
	value->setValue (100);
	// At the maximum the handle ends flush with the bar, inside it.
	URect bar, handle;
	box->getValueBar (bar, handle);
	EXPECT_EQ (handle.right, bar.right);
	EXPECT_EQ (handle.getWidth (), 3);
}

TEST_F (ValueBoxTest, RationalBoxesStepBothPartsAndFollowTheText)
{
	auto value = adoptPtr (new URationalValue);
	value->setRational (3, 8);
	auto* box = new URationalValueBox (URect (10, 10, 80, 30), 0, nullptr, value.get ());
	window = adoptPtr (new BoxTestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
	window->addView (box);
	ASSERT_TRUE (window->open ());
	UUpDownBox* numerator = box->getNumeratorBox ();
	UUpDownBox* denominator = box->getDenominatorBox ();
	EXPECT_EQ (numerator->getValue ()->getValue (), 3);
	EXPECT_EQ (denominator->getValue ()->getValue (), 8);
	// The step goes from the small box through the rational box into the fraction.
	numerator->increment ();
	EXPECT_EQ (value->getNumerator (), 4);
	// 4/8 may be kept or reduced: the boxes show what the fraction holds.
	EXPECT_EQ (numerator->getValue ()->getValue (), value->getNumerator ());
	EXPECT_EQ (denominator->getValue ()->getValue (), value->getDenominator ());
	value->setRational (1, 1);
	// The fraction was set from outside; the flush delivers its change so that the boxes hold 1
	// and 1 before they are stepped.
	controller.flushChanges ();
	for (int32 i = 0; i < 3; ++i)
		denominator->decrement ();
	EXPECT_EQ (value->getDenominator (), 1) << "never below 1";
	// The way back: the text sets the fraction, and the boxes follow after the flush.
	box->getTextEdit ()->commitText (u"5/6");
	controller.flushChanges ();
	EXPECT_EQ (numerator->getValue ()->getValue (), 5);
	EXPECT_EQ (denominator->getValue ()->getValue (), 6);

	auto copy = adoptPtr (static_cast<URationalValueBox*> (box->clone ()));
	EXPECT_NE (copy->getTextEdit (), nullptr);
	EXPECT_NE (copy->getTextEdit (), box->getTextEdit ()) << "children of its own";
	// The children are separate, but the copy still edits the same fraction as the original.
	EXPECT_EQ (copy->getRational (), value.get ());
}

// The LED look's arrows, read back from the window's surface: in the
// 7-pixel column right of the field each triangle is 1, 3 and 5 pixels
// wide on the column's centre, with a free pixel on either side, in the
// field's text colour (the skin names no gadget colour) over the field's
// background, whatever the field's height.
TEST_F (ValueBoxTest, LedArrowsAreCentredOddWidthTrianglesInTheTextColour)
{
	struct Case
	{
		int32 height;
		uint32 style;
	};
	const Case cases[] = {
	    {18, UTextDisplay::kLed},                         // the colour setup's fields
	    {20, UTextDisplay::kLed},                         // the mixer's send volumes
	    {15, UTextDisplay::kLed},                         // odd and small
	    {24, UTextDisplay::kLed | UTextDisplay::kBorder}, // outlined
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.height);
		auto value = adoptPtr (new UIntValue (0, 100));
		auto* box = new UValueBox (URect (10, 10, 66, 10 + c.height), c.style, value.get (), nullptr);
		window = adoptPtr (new BoxTestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (box);
		ASSERT_TRUE (window->open ());
		window->redraw ();
		CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
		ASSERT_NE (platform, nullptr);
		const uint32 ink = box->getTextFont ().getColor ().getARGB ();
		// With equal colours the background would count as ink and the widths would mean nothing.
		ASSERT_NE (ink, box->getBackgroundColor ().getARGB ());
		const URect& client = box->getClientRect ();
		// The column starts where the client rectangle ends; the 10 is the box's place in the
		// window, as pixels are read in window coordinates.
		const int32 left = 10 + client.right;
		// The box is 56 wide. The border takes 2 pixels at the right, which moves the column in by
		// as much.
		EXPECT_EQ (client.right + UValueBox::kLedArrowWidth, c.style & UTextDisplay::kBorder ? 54 : 56);
		// The widths of the inked rows from top to bottom, each run checked
		// to be one unbroken span centred on the column's middle pixel.
		std::vector<int32> widths;
		for (int32 y = 10 + client.top; y < 10 + client.bottom; ++y)
		{
			int32 first = -1, last = -1, count = 0;
			for (int32 x = left; x < left + UValueBox::kLedArrowWidth; ++x)
				if (platform->getPixel (x, y) == ink)
				{
					if (first < 0)
						first = x;
					last = x;
					++count;
				}
			// Blank rows above, between and below the triangles are skipped, so the same list
			// holds for each height.
			if (count == 0)
				continue;
			EXPECT_EQ (last - first + 1, count) << "row " << y << " unbroken";
			// The middle of seven columns is left + 3. A row 3 wide runs from left + 2 to left +
			// 4, which sums to 2 * (left + 3).
			EXPECT_EQ (first + last, 2 * (left + 3)) << "row " << y << " centred";
			widths.push_back (count);
		}
		// Up triangle, then down triangle. Stray ink in another row of the column would lengthen
		// the list and fail.
		EXPECT_EQ (widths, (std::vector<int32>{1, 3, 5, 5, 3, 1}));
		window = nullptr;
	}
}
