// View animations: the key frames and names (no display needed), and on a
// display a dissolve that fades the content in and ends once, also when
// its window goes first.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "platform/linux/desktop/viewanimation.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>

#include <cmath>

namespace
{

using namespace desktoptest;

struct AnimatedWindow : uitest::TestWindow
{
	using uitest::TestWindow::TestWindow;
	int32 finishedMessages = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("BaseCoreAnimation finished"))
			finishedMessages++;
		return uitest::TestWindow::handleMessage (message);
	}
};

struct RedView : UView
{
	using UView::UView;
	void draw (const URect&) override
	{
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (0xFFFF0000u)));
		port.setPen (UPen (UColor (0xFFFF0000u)));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
	}
};

struct ViewAnimationTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;
	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
	}
	void TearDown () override { scope.reset (); }

	IPtr<AnimatedWindow> open (const char* animationClass)
	{
		auto window = IPtr<AnimatedWindow>::share (
		    new AnimatedWindow (URect (100, 100, 300, 200), 0, u"animated", UWindow::kPopupWindow));
		window->addView (new RedView (URect (0, 0, 200, 100)));
		if (animationClass)
			window->setString ("CoreAnimationClass", animationClass);
		window->open ();
		return window;
	}
};

} // namespace

TEST (ViewAnimationKeys, TimeRunsFromOneToZeroAfterTheFirstKeyFrame)
{
	struct Case
	{
		double fraction;
		double time;
	};
	for (Case c : {Case{-1, 1}, Case{0, 1}, Case{0.01, 1}, Case{0.505, 0.5}, Case{1, 0}, Case{2, 0}})
		EXPECT_NEAR (DesktopViewAnimation::timeAt (c.fraction), c.time, 1e-9) << c.fraction;
	EXPECT_EQ (DesktopViewAnimation::timeAt (NAN), 1.0);

	struct Name
	{
		const char* name;
		bool known;
		int32 kind;
	};
	for (Name n : {Name{"DissolveViewAnimation", true, DesktopViewAnimation::kDissolve},
	               Name{"SwipeViewAnimation", true, DesktopViewAnimation::kSwipe},
	               Name{"RippleViewAnimation", true, DesktopViewAnimation::kRipple},
	               Name{"VeloraAboutAnimation", true, DesktopViewAnimation::kAboutReveal},
	               Name{"PellixAboutAnimation", false, -1},
	               Name{"dissolveviewanimation", false, -1}, Name{"NoAnimation", false, -1}, Name{nullptr, false, -1}})
	{
		int32 kind = -1;
		EXPECT_EQ (DesktopViewAnimation::kindOfName (n.name, kind), n.known) << (n.name ? n.name : "null");
		EXPECT_EQ (kind, n.kind);
	}
}

TEST (ViewAnimationKeys, TheAboutRevealShrinksItsBlocksIn2SecondsAndFlashesFor3Point5)
{
	EXPECT_EQ (DesktopViewAnimation::secondsOf (DesktopViewAnimation::kAboutReveal), 3.5);
	EXPECT_EQ (DesktopViewAnimation::secondsOf (DesktopViewAnimation::kDissolve), 2.0);
	// (seconds, block size, content shown, glow)
	struct Case
	{
		double elapsed, block, shown, glow;
	} cases[] = {{-1, 100, 0, 0}, {0, 100, 0, 0}, {1, 50.5, 1 / 3.5, 4 * (1 / 3.5) * (2.5 / 3.5)},
	             {1.75, 13.375, 0.5, 1}, {2, 1, 2 / 3.5, 4 * (2 / 3.5) * (1.5 / 3.5)}, {3.5, 1, 1, 0},
	             {9, 1, 1, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.elapsed);
		EXPECT_NEAR (DesktopViewAnimation::aboutBlockAt (c.elapsed), c.block, 1e-9);
		EXPECT_NEAR (DesktopViewAnimation::aboutShownAt (c.elapsed), c.shown, 1e-9);
		EXPECT_NEAR (DesktopViewAnimation::aboutGlowAt (c.elapsed), c.glow, 1e-9);
	}
}

TEST_F (ViewAnimationTest, ADissolveFadesTheContentInAndEndsOnce)
{
	auto window = open ("DissolveViewAnimation");
	DesktopWindow* platform = platformWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	ASSERT_NE (platform->getAnimation (), nullptr) << "the skin's attribute starts it";
	EXPECT_EQ (platform->getAnimation ()->getKind (), DesktopViewAnimation::kDissolve);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (platform->getWidget ()) && platform->countDraws () > 0; }));
	pumpFor (100);
	// Early in its 2 s the red content is still mostly transparent: the
	// window's light background shows through in the green channel. The
	// screen is read by another program: on a loaded machine the read can
	// come late, so it counts only when the animation was still early after
	// it (what the screen showed was drawn before that).
	int64 early = screenPixel (150, 150);
	ASSERT_GE (early, 0);
	const DesktopViewAnimation* running = platform->getAnimation ();
	if (running && running->progress () < 0.4)
	{
		EXPECT_GT ((early >> 8) & 0xFF, 0x80) << std::hex << early;
	}
	ASSERT_TRUE (pumpUntil ([&] { return platform->getAnimation () == nullptr; }, 4000));
	EXPECT_EQ (window->finishedMessages, 1);
	EXPECT_EQ (screenPixelBecomes (150, 150, 0xFF0000), 0xFF0000) << "the content plainly";
	pumpFor (200);
	EXPECT_EQ (window->finishedMessages, 1) << "told once";
	window->doClose ();
	EXPECT_EQ (window->finishedMessages, 1);
}

TEST_F (ViewAnimationTest, AnInterruptedTransitionStillEndsOnce)
{
	for (const char* name : {"SwipeViewAnimation", "RippleViewAnimation"})
	{
		SCOPED_TRACE (name);
		auto window = open (name);
		DesktopWindow* platform = platformWindowOf (window.get ());
		ASSERT_NE (platform->getAnimation (), nullptr);
		pumpFor (200);
		EXPECT_EQ (window->finishedMessages, 0);
		window->doClose (); // the window goes before the transition ends
		EXPECT_EQ (window->finishedMessages, 1);
		pumpFor (100);
		EXPECT_EQ (window->finishedMessages, 1);
	}
	// Unknown names start nothing.
	auto plain = open ("PlainWindow");
	EXPECT_EQ (platformWindowOf (plain.get ())->getAnimation (), nullptr);
	plain->doClose ();
	EXPECT_EQ (plain->finishedMessages, 0);
}

TEST_F (ViewAnimationTest, TheAboutRevealShowsTheContentWithinItsTimeAndEndsOnce)
{
	auto window = open ("VeloraAboutAnimation");
	DesktopWindow* platform = platformWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	ASSERT_NE (platform->getAnimation (), nullptr);
	EXPECT_EQ (platform->getAnimation ()->getKind (), DesktopViewAnimation::kAboutReveal);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (platform->getWidget ()) && platform->countDraws () > 0; }));
	pumpFor (300);
	// Early on the content is faint under the flash: the green channel is
	// well above the red content's 0.
	// (As above: only a read that ended early counts.)
	int64 early = screenPixel (150, 150);
	ASSERT_GE (early, 0);
	const DesktopViewAnimation* running = platform->getAnimation ();
	if (running && running->progress () < 0.3)
	{
		EXPECT_GT ((early >> 8) & 0xFF, 0x40) << std::hex << early;
	}
	ASSERT_TRUE (pumpUntil ([&] { return platform->getAnimation () == nullptr; }, 6000));
	EXPECT_EQ (window->finishedMessages, 1);
	EXPECT_EQ (screenPixelBecomes (150, 150, 0xFF0000), 0xFF0000) << "the content plainly";
	window->doClose ();
	EXPECT_EQ (window->finishedMessages, 1);
}
