/*
 * Drives the switch variants inside a headless window and checks frames, names, fonts, press state
 * and pixels. Input goes through helpers that only queue events at rising times; nothing is
 * handled until run advances the platform past the last one. Other tests set a shared value
 * directly and, where the switch must react to the notification, flush the update handler before
 * looking. Drawing is checked by comparing snapshots, or one pixel of a snapshot.
 */
#include "ui/controls/uswitchvariants.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

struct SwitchVariantTest : ::testing::Test
{
	// Declared first so that it is destroyed last, after the window and the controller.
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	// Time of the last queued event. The helpers raise it before each post and run sets it back to
	// 0.
	int32 clock = 0;

	void SetUp () override
	{
		UpdateHandler::instance ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Switches"));
		window->open ();
	}
	void TearDown () override
	{
		// A test may have closed the window itself.
		if (window->isOpen ())
			window->doClose ();
	}
	// Queues a click at (5, 5) of the view, converted to screen coordinates. Without the move, a
	// second press follows the first as the next click of a double click: the first posts at 20,
	// 40 and 60, the second at 80 and 100.
	void press (UView* view, int32 clicks, bool move = true)
	{
		UPoint p (5, 5);
		view->localToScreen (p);
		HeadlessEvent e;
		e.where = Point (p.x, p.y);
		if (move)
		{
			e.kind = HeadlessEvent::kMouseMove;
			scope.platform ().postEvent (e, clock += 20);
		}
		e.kind = HeadlessEvent::kMouseDown;
		e.clickCount = clicks;
		scope.platform ().postEvent (e, clock += 20);
		e.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (e, clock += 20);
	}
	void key (uint32 keysym)
	{
		HeadlessKeyEvent k;
		k.keysym = keysym;
		scope.platform ().postKey (k, true, clock += 5);
		scope.platform ().postKey (k, false, clock += 5);
	}
	void run ()
	{
		// The extra 100 leaves time for what the last event sets off, such as posted messages.
		scope.platform ().advance (clock + 100);
		clock = 0;
	}
	static bool samePixels (UBitmap* a, UBitmap* b)
	{
		// Null bitmaps count as different, even two of them, as do bitmaps of unequal size.
		if (!a || !b || a->getWidth () != b->getWidth () || a->getHeight () != b->getHeight ())
			return false;
		for (int32 y = 0; y < a->getHeight (); y++)
			for (int32 x = 0; x < a->getWidth (); x++)
				if (uitest::pixelAt (*a, x, y) != uitest::pixelAt (*b, x, y))
					return false;
		return true;
	}
};

} // namespace

TEST_F (SwitchVariantTest, TextSwitchesSizeToTheirTitleAndRenameInPlace)
{
	auto* sw = new UTextSwitch (URect (10, 10, 20, 30), nullptr, u"Loop", USwitchBase::kAutoWidth);
	window->addView (sw);
	const int32 measured = sw->getTitleWidth ();
	ASSERT_GT (measured, 0);
	// The margins are checked against the measured title, so the test does not depend on the
	// font's metrics.
	EXPECT_EQ (sw->getFrame ().getWidth (), measured + 25) << "centred title";
	sw->setTitleAlignment (UTextSwitch::kAlignLeft);
	// Setting the alignment only stores the bits; the frame keeps its old width until this call.
	sw->sizeToContent ();
	EXPECT_EQ (sw->getFrame ().getWidth (), measured + 10);

	// A double click with "edit" opens an editor; typing and Return rename.
	auto* named = new UTextSwitch (URect (10, 50, 110, 70), nullptr, u"Take", USwitchBase::kClickThrough);
	window->addView (named);
	press (named, 1);
	press (named, 2, false);
	run ();
	ASSERT_NE (named->getEditControl (), nullptr);
	EXPECT_TRUE (named->getEditControl ()->isEditing ());
	// The name ends as "Solo" and not "TakeSolo", so the typed text has to replace the old title.
	for (char16 c : std::u16string (u"Solo"))
		key (c);
	// Return needs its keysym, while the letters above have keysyms equal to their character
	// codes.
	key (0xFF0D);
	run ();
	// The editor goes through a posted message, so this holds only after the second run.
	EXPECT_EQ (named->getEditControl (), nullptr) << "removed after its own change";
	EXPECT_EQ (named->getName (), String (u"Solo"));
	EXPECT_EQ (named->countChildren (), 0);
}

TEST_F (SwitchVariantTest, BlinkSwitchesBlinkAtTheirRateWhileDue)
{
	auto on = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto blink = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	// Starts above the minimum, so that turning the switch on is not enough to make it blink.
	blink->setValue (1);
	auto* sw = new UBlinkSwitch (URect (10, 10, 30, 30), nullptr, on.get (), blink.get (), nullptr, 120);
	window->addView (sw);
	// 60000 / 120 beats per minute gives 500 ms; without a rate value the rate passed in counts.
	EXPECT_EQ (sw->getPeriod (), 500);
	EXPECT_EQ (sw->getStyle (), uint32 (USwitchBase::kOnOff | USwitchBase::kImmediate));
	on->setValue (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (sw->isBlinking ()) << "the blink value is not at its minimum";
	blink->setValue (0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	ASSERT_TRUE (sw->isBlinking ());
	// Pressed in the second half of each period, released in the first.
	for (int32 step = 0; step < 40; step++)
	{
		// 40 steps of 16 ms cover 640 ms, more than one period, so both halves are met wherever
		// the clock starts.
		scope.platform ().advance (16);
		// The phase comes from the global tick count, not from the moment blinking began. The
		// state flips at 0 and 250; the ranges below start 20 ms after a flip, longer than one 16
		// ms step, because the switch changes only when its idle step runs.
		const int32 phase = int32 (UController::getTickCount () % 500);
		if (phase > 270 && phase < 490)
		{
			EXPECT_TRUE (sw->isPressed ()) << phase;
		}
		else if (phase > 20 && phase < 240)
		{
			EXPECT_FALSE (sw->isPressed ()) << phase;
		}
	}
	on->setValue (0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (sw->isBlinking ());
	// Turning off must also clear the pressed frame, whichever half of the period it stops in.
	EXPECT_FALSE (sw->isPressed ());
}

TEST_F (SwitchVariantTest, BlinkSwitchesLeaveTheirBlinkAndRateValuesWhenTheseGo)
{
	// Told that its blink and rate values go, the switch stops following
	// them: a later change of an object at their address (here the same
	// objects, kept alive) must not reach the switch after its end.
	auto on = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto blink = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto rate = IPtr<UIntValue>::adopt (new UIntValue (0, 300));
	{
		auto sw = IPtr<UBlinkSwitch>::adopt (
		    new UBlinkSwitch (URect (0, 0, 20, 20), nullptr, on.get (), blink.get (), rate.get (), 120));
		// The notice is sent by hand while both values stay alive, so that they can still change
		// after the switch has ended.
		UpdateHandler::instance ()->triggerChange (static_cast<FObject*> (blink.get ()), IDependent::kDestroyed);
		UpdateHandler::instance ()->triggerChange (static_cast<FObject*> (rate.get ()), IDependent::kDestroyed);
		EXPECT_FALSE (sw->isBlinking ());
	}
	// The switch was released at the end of the block. The check is that delivering these changes
	// makes no call to it.
	blink->setValue (1);
	rate->setValue (200);
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

TEST_F (SwitchVariantTest, TransparentButtonsWithNoDrawAndRolloverShowOnlyWhenLit)
{
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto* hidden = new UTransparentButton (URect (10, 10, 40, 40), value.get (), nullptr,
	                                       USwitchBase::kOnOff | USwitchBase::kNoDraw, nullptr);
	auto* lit = new UTransparentButton (URect (50, 10, 80, 40), value.get (), nullptr,
	                                    USwitchBase::kOnOff | USwitchBase::kNoDraw | USwitchBase::kRollover, nullptr);
	window->addView (hidden);
	window->addView (lit);
	window->redraw ();
	// The hidden button has the same size and value but no rollover bit, so its snapshot serves as
	// the picture of nothing drawn.
	auto nothing = IPtr<UBitmap>::adopt (hidden->createSnapshot (false));
	auto off = IPtr<UBitmap>::adopt (lit->createSnapshot (false));
	EXPECT_TRUE (samePixels (nothing.get (), off.get ())) << "off and not hovered: nothing drawn";
	lit->onMouseEnter (UPoint (5, 5));
	auto hovered = IPtr<UBitmap>::adopt (lit->createSnapshot (false));
	EXPECT_FALSE (samePixels (nothing.get (), hovered.get ()));
	// Ends the hover first, so that only the value can light the button in the next snapshot.
	lit->onMouseLeave (UPoint (5, 5));
	value->setValue (1);
	auto onImage = IPtr<UBitmap>::adopt (lit->createSnapshot (false));
	EXPECT_FALSE (samePixels (nothing.get (), onImage.get ())) << "on";
	// It has neither icon nor title; the "nodraw" bit alone makes this true.
	EXPECT_TRUE (lit->canProvideValue ());
}

TEST_F (SwitchVariantTest, StateTextSwitchesShowTheirTextOnlyForPlainModes)
{
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto* plain = new UStateTextSwitch (URect (10, 10, 60, 30), nullptr, u"Off", u"On", value.get (),
	                                    USwitchBase::kOnOff);
	auto* rollover = new UStateTextSwitch (URect (10, 40, 60, 60), nullptr, u"Off", u"On", value.get (),
	                                       USwitchBase::kOnOff | USwitchBase::kRollover);
	window->addView (plain);
	window->addView (rollover);
	ASSERT_NE (plain->getShownText (), nullptr);
	EXPECT_EQ (*plain->getShownText (), String (u"Off"));
	value->setValue (1);
	EXPECT_EQ (*plain->getShownText (), String (u"On"));
	// The value is on here and the plain switch shows "On", so the missing text is due to the
	// rollover bit alone.
	EXPECT_EQ (rollover->getShownText (), nullptr) << "any further style bit: no text";
}

TEST_F (SwitchVariantTest, BitmapTextSwitchesPickTheirStateFont)
{
	auto sheet = uitest::filledBitmap (96 * 6, 8, 0xFF000000u);
	// Two font objects from one sheet: they look alike, but their addresses tell which one was
	// picked.
	auto normal = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 96, 6));
	auto pressed = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 96, 6));
	ASSERT_TRUE (normal && pressed);
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto* sw = new UBitmapTextSwitch (URect (10, 10, 80, 30), nullptr, u"Rec", USwitchBase::kOnOff, value.get ());
	window->addView (sw);
	EXPECT_EQ (sw->getTitleWidth (), 0) << "no normal font";
	sw->setFont (BitmapFontSet::kNormal, normal.get ());
	sw->setFont (BitmapFontSet::kPressed, pressed.get ());
	sw->setTextOffset (4);
	EXPECT_EQ (sw->getTitleWidth (), normal->getStringWidth (u"Rec") + 4);
	EXPECT_EQ (sw->currentFont (), normal.get ());
	value->setValue (1);
	EXPECT_EQ (sw->currentFont (), pressed.get ()) << "above the minimum";
	window->redraw ();
}

namespace
{

/** A panel whose switches draw in a scheme of their own. */
struct SchemedPanel : UView
{
	// Borrowed: the scheme has to outlive the panel.
	UScheme* scheme;
	SchemedPanel (const URect& frame, UScheme* scheme) : UView (frame), scheme (scheme) {}
	UScheme* getScheme () const override { return scheme; }
};

} // namespace

TEST_F (SwitchVariantTest, OnOffTextSwitchesFillWithTheSkinsOnColourWhileOn)
{
	const uint32 litWord = 0xFF2E6DB4u;
	// Each later row differs from the first in one field, so a failure points to the condition
	// that broke.
	struct Case
	{
		bool named;
		uint32 mode;
		int32 value;
		bool lit;
	} cases[] = {
	    {true, USwitchBase::kOnOff, 1, true},   // Play while playing
	    {true, USwitchBase::kOnOff, 0, false},  // off keeps the plain bevel
	    {true, USwitchBase::kPush, 1, false},   // only on/off switches hold a state
	    {false, USwitchBase::kOnOff, 1, false}, // a skin without the colour: the bevel alone
	};
	for (const Case& c : cases)
	{
		// A new scheme for each row keeps the named colour of one row out of the next.
		UScheme scheme;
		if (c.named)
			scheme.setNamedColor ("switchOn", UColor (litWord), 0);
		auto* panel = new SchemedPanel (URect (10, 10, 110, 50), &scheme);
		window->addView (panel);
		auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
		// Without a bitmap the scheme draws the face, and without a title value no text can cover
		// the sampled pixel.
		auto* sw = new UTextSwitch (URect (0, 0, 60, 24), nullptr, c.mode, value.get (), nullptr);
		panel->addView (sw);
		value->setValue (c.value);
		auto image = IPtr<UBitmap>::adopt (sw->createSnapshot (false));
		ASSERT_TRUE (image);
		EXPECT_EQ (uitest::pixelAt (*image, 4, 4) == litWord, c.lit) << c.named << " " << c.mode << " " << c.value;
		// Removing the panel leaves a reference with the test; releasing it here ends the panel
		// before its scheme goes out of scope.
		window->removeView (panel);
		panel->release ();
	}
}
