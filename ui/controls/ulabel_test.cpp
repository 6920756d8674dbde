/*
 * Tests ULabel's automatic width and UBlinkLabel's blinking inside a headless window. The fixture
 * opens the window before a test and closes it afterwards if it is still open. textWidth measures
 * with the label's own font, so the expected widths hold whatever font is in use, and the blink
 * test moves a simulated clock forward instead of waiting.
 */
#include "ui/controls/ulabel.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

struct LabelTest : ::testing::Test
{
	// Members are built in this order and destroyed in reverse, so the window reference goes first
	// and the headless scope outlives both the controller and the window.
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;

	void SetUp () override
	{
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Labels"));
		window->open ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	int32 textWidth (ULabel& label, const char16* text)
	{
		URect bounds;
		label.getFont ().getStringBounds (text, bounds);
		return bounds.getWidth ();
	}
};

} // namespace

TEST_F (LabelTest, AutoWidthKeepsTheAlignedSide)
{
	struct Case
	{
		const char* name;
		int32 alignment;
	};
	for (const Case& c : {Case {"left", ULabel::kAlignLeft}, Case {"right", ULabel::kAlignRight}, Case {"centred", 0}})
	{
		SCOPED_TRACE (c.name);
		auto* label = new ULabel (URect (100, 10, 200, 30), u"Rec", c.alignment, ULabel::kAutoWidth);
		window->addView (label);
		const URect before = label->getFrame ();
		label->setName (u"Recording armed");
		const int32 w = textWidth (*label, u"Recording armed");
		const URect& after = label->getFrame ();
		EXPECT_EQ (after.getWidth (), w);
		// The frame starts as 100 to 200. If the new text measures 130, a left label ends as 100
		// to 230, a right one as 70 to 200 and a centred one starts at 100 + (100 - 130) / 2 = 85.
		if (c.alignment == ULabel::kAlignLeft)
			EXPECT_EQ (after.left, before.left);
		else if (c.alignment == ULabel::kAlignRight)
			EXPECT_EQ (after.right, before.right);
		else
			EXPECT_EQ (after.left, before.left + (before.getWidth () - w) / 2) << "grows equally on both sides";
	}

	// The same text again neither resizes nor redraws; an empty name never
	// resizes.
	auto* same = new ULabel (URect (0, 50, 300, 70), u"", ULabel::kAlignLeft, ULabel::kAutoWidth);
	window->addView (same);
	EXPECT_EQ (same->getFrame ().getWidth (), 300);
	same->setName (u"Take");
	window->redraw ();
	const URect fitted = same->getFrame ();
	// Widens the frame again behind the label's back, so a second fit for the equal text would
	// show as a width other than 300.
	same->setFrame (URect (0, 50, 300, 70), false);
	same->setName (u"Take");
	EXPECT_EQ (same->getFrame ().getWidth (), 300) << "an equal text is no change";
	EXPECT_NE (fitted.getWidth (), 300);
}

TEST_F (LabelTest, BlinkLabelsFollowTheClock)
{
	auto* label = new UBlinkLabel (URect (0, 0, 60, 20), u"REC", 0, 0);
	window->addView (label);
	scope.platform ().advance (600);
	EXPECT_TRUE (label->isShown ()) << "not blinking: never hidden";
	label->setBlinking (true);
	bool sawHidden = false, sawShown = false;
	// 40 steps of 16 ms cover 640 ms, more than one 500 ms period, so both phases are met. The
	// gaps around 0, 250 and 500 leave room for a change that lands between two steps.
	for (int32 step = 0; step < 40; step++)
	{
		scope.platform ().advance (16);
		const int32 phase = int32 (UController::getTickCount () % 500);
		if (phase > 20 && phase < 240)
		{
			EXPECT_FALSE (label->isShown ()) << phase;
			sawHidden = true;
		}
		else if (phase > 270 && phase < 490)
		{
			EXPECT_TRUE (label->isShown ()) << phase;
			sawShown = true;
		}
	}
	EXPECT_TRUE (sawHidden && sawShown);
	// Stops in a hidden phase, so that the next check can pass only if setBlinking (false) itself
	// shows the label.
	while (label->isShown ())
		scope.platform ().advance (16);
	label->setBlinking (false);
	EXPECT_TRUE (label->isShown ()) << "shown at once when blinking stops";
}
