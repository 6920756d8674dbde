/*
 * Checks a self-drawn progress bar, its animation and its platform-widget counterpart without a
 * real screen. The fixture holds a headless platform and a controller for the length of a test.
 * Drawing goes to a recorder whose call strings are searched for text, and animation is moved
 * either by calling its step directly or by advancing the platform's virtual clock. For the
 * widget, ticks run between a change and the check, so deferred updates have arrived before the
 * recorded state is read.
 */
#include "ui/controls/uprogressbar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uprogress.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ProgressBarTest : public ::testing::Test
{
protected:
	// Declared ahead of the controller so that the platform exists before it and is torn down
	// after it.
	uitest::HeadlessScope scope;
	UController controller {0};

	// The calls of one draw of the bar inside a root view.
	static std::vector<std::string> drawnCalls (UView* bar)
	{
		// The root takes over one reference with addView and gives it back on removeView. The
		// addRef and release around them therefore leave the caller's own count unchanged.
		auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 100)));
		bar->addRef ();
		root->addView (bar);
		uitest::RecordingDrawDevice recorder;
		root->setDrawDevice (&recorder);
		bar->draw (URect (0, 0, 400, 100));
		// The recorder dies before the root does, so the root must let go of its address first.
		root->setDrawDevice (nullptr);
		root->removeView (bar);
		bar->release ();
		return recorder.calls;
	}
	static std::vector<std::string> drawnStrings (UView* bar)
	{
		std::vector<std::string> strings;
		// A match of rfind at position 0 is a prefix test: calls that merely contain the word
		// later on don't count.
		for (const std::string& call : drawnCalls (bar))
			if (call.rfind ("drawString", 0) == 0)
				strings.push_back (call);
		return strings;
	}
	static std::string progressText (UCustomProgressBar* bar)
	{
		String text;
		bar->getProgressText (text);
		return text.text8 ();
	}
};

} // namespace

TEST_F (ProgressBarTest, ACustomBarShowsItsShareAsPercentUnlessEmptyOrWithoutDigits)
{
	struct Case
	{
		int32 min, max, value;
		uint32 style;
		bool enabled;
		// Expected both as progress text and as the one string drawn; an empty text means that no
		// string may be drawn.
		const char* text;
	};
	const Case cases[] = {
	    {0, 1, 0, 0, true, "0 %"},
	    {0, 1, 1, 0, true, "100 %"},
	    {0, 100, 37, 0, true, "37 %"},
	    {0, 3, 2, 0, true, "66 %"}, // truncated, not rounded
	    {0, 1, 1, UCustomProgressBar::kNoDigits, true, ""},
	    {5, 5, 5, 0, true, ""},     // an empty range draws an empty bar
	    {0, 1, 1, 0, false, ""},    // so does a disabled value
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (c.min, c.max));
		value->setValue (c.value);
		value->setEnabled (c.enabled);
		auto bar = adoptPtr (new UCustomProgressBar (URect (0, 0, 200, 20), value.get (), c.style));
		SCOPED_TRACE (std::to_string (c.min) + ".." + std::to_string (c.max) + " at " + std::to_string (c.value));
		EXPECT_EQ (progressText (bar.get ()), c.text);
		const std::vector<std::string> strings = drawnStrings (bar.get ());
		if (*c.text)
		{
			// Fatal on purpose: strings[0] below needs an element.
			ASSERT_EQ (strings.size (), 1u);
			EXPECT_NE (strings[0].find (c.text), std::string::npos) << strings[0];
		}
		else
			EXPECT_TRUE (strings.empty ());
	}

	// Its own value is a progress value 0..1; "border" keeps 2 pixels.
	auto own = adoptPtr (new UCustomProgressBar (URect (0, 0, 200, 20), UCustomProgressBar::kBorder));
	EXPECT_NE (FCast<UProgressIntValue> (own->getValue ()), nullptr);
	EXPECT_EQ (own->getValue ()->getMax (), 1);
	EXPECT_TRUE (own->getClientRect ().equals (URect (2, 2, 198, 18)));
	// Dropping the border bit at run time takes effect at once: the client area grows from 196 by
	// 16 back to 200 by 20.
	own->setStyle (0);
	EXPECT_TRUE (own->getClientRect ().equals (URect (0, 0, 200, 20)));

	// No value is offered to the value-under-mouse query.
	CmObject* found = nullptr;
	String name;
	EXPECT_FALSE (own->mapPlugValue (UPoint (5, 5), false, found, name));
	EXPECT_EQ (found, nullptr);
}

TEST_F (ProgressBarTest, TheAnimationSwingsBetweenTheEndsWhileAnimatedIsSet)
{
	auto bar = adoptPtr (new UCustomProgressBar (URect (0, 0, 200, 20), UCustomProgressBar::kAnimated));
	UProgressAnimation* animation = bar->getAnimation ();
	ASSERT_NE (animation, nullptr);
	EXPECT_TRUE (animation->isRunning ());
	EXPECT_EQ (animation->getInterval (), 40);
	EXPECT_EQ (progressText (bar.get ()), "") << "no digits over the marquee";

	// Thirty-four steps reach the top and turn; thirty-four more the bottom.
	for (int32 i = 0; i < 33; i++)
		ASSERT_TRUE (animation->step ());
	// A step is 0.03, so 33 of them give 0.99. The next would pass 1, is held there and turns the
	// direction; the one after gives 0.97.
	EXPECT_TRUE (animation->isRising ());
	EXPECT_NEAR (animation->getPhase (), 0.99f, 1e-4);
	animation->step ();
	EXPECT_FLOAT_EQ (animation->getPhase (), 1.0f);
	EXPECT_FALSE (animation->isRising ());
	animation->step ();
	EXPECT_NEAR (animation->getPhase (), 0.97f, 1e-4);
	// From 0.97, 32 steps down reach 0.01 and the 33rd hits the bottom, which leaves seven steps
	// for the way up again.
	for (int32 i = 0; i < 40; i++)
		animation->step ();
	EXPECT_TRUE (animation->isRising ()) << "turned at the bottom";
	EXPECT_GE (animation->getPhase (), 0.0f);

	// The virtual clock drives it; clearing the word stops it.
	const float before = animation->getPhase ();
	// 200 spans five intervals of 40, too few to swing to an end and back to the same phase.
	scope.platform ().advance (200);
	EXPECT_NE (animation->getPhase (), before);
	bar->setStyle (0);
	EXPECT_EQ (bar->getAnimation (), nullptr);
	EXPECT_FALSE (drawnCalls (bar.get ()).empty ());
}

TEST_F (ProgressBarTest, ThePlatformBarIsTheSchemesKindEightAndLetsItsTimerRefreshWhileAnimated)
{
	auto value = adoptPtr (new UIntValue (0, 100));
	auto scheme = adoptPtr (new UScheme);
	auto* bar = FCast<UPlatformProgressBar> (scheme->createControl (8, URect (10, 10, 210, 30), 0, value.get (), nullptr));
	ASSERT_NE (bar, nullptr);
	EXPECT_EQ (bar->getValue (), value.get ());
	EXPECT_FALSE (bar->isAnimating ());

	auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
	window->addView (bar);
	window->addRef ();
	ASSERT_TRUE (window->open ());
	// The record is live: later checks read new widget values through this same pointer.
	const HeadlessServices::RecordedControl* widget = HeadlessServices::findPlatformControl (bar);
	ASSERT_NE (widget, nullptr);
	EXPECT_EQ (widget->kind, "progressbar");

	value->setValue (40);
	scope.platform ().runTicks (2);
	EXPECT_EQ (widget->value, 40) << "not animated: the widget follows the value";

	bar->setStyle (UCustomProgressBar::kAnimated);
	EXPECT_TRUE (bar->isAnimating ());
	value->setValue (60);
	scope.platform ().runTicks (2);
	EXPECT_EQ (widget->value, 40) << "animated: changes wait for the timer";
	// The message is delivered by hand, so the moment of the refresh is exact; the result 1 means
	// it was handled.
	auto tick = adoptPtr (new FMessage ("Timer"));
	EXPECT_EQ (bar->handleMessage (tick.get ()), 1);
	EXPECT_EQ (widget->value, 60);

	bar->setStyle (0);
	EXPECT_FALSE (bar->isAnimating ());
	window->doClose ();
}
