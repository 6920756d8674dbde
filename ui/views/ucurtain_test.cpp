#include "ui/views/ucurtain.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/utimer.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/platform/cocoawindow.h"
#include "ui/views/uviewtestsupport.h"
#include "values/ucolor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

constexpr uint32 kOpaqueRed = 0xFFFF0000;
constexpr uint32 kGreen = 0xFF00FF00;

// A red 200 x 100 window at (100, 100), opened and drawn.
class CurtainTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	uitest::FillView* fill = nullptr;

	void SetUp () override
	{
		window = uitest::openFilledWindow (URect (100, 100, 300, 200), kOpaqueRed, u"Covered");
		fill = static_cast<uitest::FillView*> (window->getFirstChild ());
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
		UAnimator::terminate ();
	}
	CocoaBaseWindow* host () { return uitest::headlessWindowOf (window.get ()); }
	// Paints the window green: the change the curtain hides.
	void change ()
	{
		fill->color = kGreen;
		window->invalidate ();
		window->redraw ();
	}
};

} // namespace

// The image comes from the backing surfaces; an area beyond every window
// stays transparent.
TEST_F (CurtainTest, ScreenImagesComeFromTheWindowSurfaces)
{
	auto image = IPtr<UBitmap>::adopt (UDesktop::instance ()->captureScreen (Rect (90, 90, 110, 110)));
	ASSERT_TRUE (image && image->isValid ());
	EXPECT_EQ (image->getWidth (), 20);
	EXPECT_EQ (UDesktop::instance ()->captureScreen (Rect (5, 5, 5, 9)), nullptr);
	// Drawn into a window to read its pixels back.
	auto reader = uitest::openFilledWindow (URect (400, 400, 420, 420), 0xFFFFFFFF, u"Reader");
	{
		UDrawPort port (reader->getFirstChild ());
		port.drawBitmap (image.get (), UPoint (0, 0), UBitmap::kNormal);
	}
	CocoaBaseWindow* surface = uitest::headlessWindowOf (reader.get ());
	EXPECT_EQ (surface->getPixel (15, 15), kOpaqueRed) << "inside the window";
	EXPECT_EQ (surface->getPixel (5, 5), 0xFFFFFFFFu) << "outside every window: transparent";
	reader->doClose ();
}

// A window's background lies under its surface, as the platform paints it:
// a front window whose views leave parts undrawn hides the window behind
// there, in the image as on the screen.
TEST_F (CurtainTest, AFrontWindowsBackgroundHidesTheWindowBehind)
{
	constexpr uint32 kOpaqueBlue = 0xFF0000FF;
	auto front = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (150, 120, 250, 180), 0, u"Front"));
	front->setBackground (UBrush (UColor (kOpaqueBlue)));
	front->open ();
	front->redraw ();
	ASSERT_EQ (UDesktop::instance ()->getWindowAt (0), front.get ());
	auto image = IPtr<UBitmap>::adopt (UDesktop::instance ()->captureScreen (Rect (100, 100, 300, 200)));
	ASSERT_TRUE (image && image->isValid ());
	auto reader = uitest::openFilledWindow (URect (400, 300, 600, 400), 0xFFFFFFFF, u"Reader");
	{
		UDrawPort port (reader->getFirstChild ());
		port.drawBitmap (image.get (), UPoint (0, 0), UBitmap::kNormal);
	}
	CocoaBaseWindow* surface = uitest::headlessWindowOf (reader.get ());
	EXPECT_EQ (surface->getPixel (100, 50), kOpaqueBlue) << "the front window's background";
	EXPECT_EQ (surface->getPixel (10, 10), kOpaqueRed) << "the window behind, where the front one is not";
	reader->doClose ();
	front->doClose ();
}

// The curtain window covers the window with its old image, waits for the
// delay, then fades out on the virtual clock and closes at exactly 0.
// The image shows what the screen does where windows are seen through: a
// front window at half opacity over the red one, and the overlay window
// of a drop marker (opacity 0.8) over its host, as the host's composite.
TEST_F (CurtainTest, ScreenImagesShowWindowsAtTheirOpacity)
{
	constexpr uint32 kOpaqueBlue = 0xFF0000FF;
	auto front = uitest::openFilledWindow (URect (150, 120, 250, 180), kOpaqueBlue, u"Front");
	front->setOpacity (0.5f);
	ASSERT_EQ (UDesktop::instance ()->getWindowAt (0), front.get ());
	UOverlayDrawing drawing;
	UDrawPort* port = drawing.beginDraw (fill);
	ASSERT_NE (port, nullptr);
	drawing.drawMarker (*port, URect (10, 5, 14, 25));
	port->release ();
	const uint32 marked = host ()->getCompositePixel (12, 20);
	ASSERT_NE (marked, kOpaqueRed) << "the marker shows on the screen";

	auto image = IPtr<UBitmap>::adopt (UDesktop::instance ()->captureScreen (Rect (100, 100, 300, 200)));
	ASSERT_TRUE (image && image->isValid ());
	auto reader = uitest::openFilledWindow (URect (400, 300, 600, 400), 0xFFFFFFFF, u"Reader");
	{
		UDrawPort into (reader->getFirstChild ());
		into.drawBitmap (image.get (), UPoint (0, 0), UBitmap::kNormal);
	}
	CocoaBaseWindow* surface = uitest::headlessWindowOf (reader.get ());
	auto near = [] (uint32 got, uint32 want) {
		for (int shift = 0; shift <= 24; shift += 8)
			if (std::abs (int32 ((got >> shift) & 0xFF) - int32 ((want >> shift) & 0xFF)) > 2)
				return false;
		return true;
	};
	const uint32 half = surface->getPixel (100, 50);
	EXPECT_TRUE (near (half, 0xFF800080)) << std::hex << half << ": blue at half opacity over red";
	EXPECT_EQ (surface->getPixel (30, 90), kOpaqueRed) << "the window behind alone";
	const uint32 marker = surface->getPixel (12, 20);
	EXPECT_TRUE (near (marker, marked)) << std::hex << marker << " where the screen shows " << marked;
	drawing.clear (fill, false);
	reader->doClose ();
	front->doClose ();
}

TEST_F (CurtainTest, CurtainWindowHidesTheChangeThenFadesAndCloses)
{
	showCurtainWindow (window.get (), 200, 100);
	UCurtainWindow* curtain = UCurtainWindow::getCurrent ();
	ASSERT_NE (curtain, nullptr);
	auto keep = IPtr<UCurtainWindow>::share (curtain);
	EXPECT_EQ (curtain->getFrame (), window->getFrame ());
	EXPECT_EQ (curtain->getOwnerWindow (), window.get ());
	ASSERT_NE (curtain->getSnapshot (), nullptr);
	ASSERT_NE (curtain->getTimer (), nullptr);
	EXPECT_EQ (curtain->getTimer ()->getTag (), UCurtainWindow::kDelayTimerTag);
	CocoaBaseWindow* layer = uitest::headlessWindowOf (curtain);
	ASSERT_NE (layer, nullptr);
	EXPECT_EQ (layer->getOverlayHost (), host ()) << "composited, not a transparent window";

	change ();
	EXPECT_EQ (host ()->getCompositePixel (50, 50), kOpaqueRed) << "the old image hides the change";

	scope.platform ().advance (110);
	EXPECT_EQ (curtain->getTimer (), nullptr) << "the delay timer fired and went";
	EXPECT_TRUE (curtain->isOpen ());
	scope.platform ().advance (100);
	EXPECT_GT (curtain->getAlpha (), 0.0f);
	EXPECT_LT (curtain->getAlpha (), 1.0f);
	EXPECT_FLOAT_EQ (layer->getAlpha (), curtain->getAlpha ()) << "the platform blends at the window's opacity";
	scope.platform ().advance (200);
	EXPECT_FALSE (curtain->isOpen ()) << "closed at 0";
	EXPECT_EQ (host ()->getCompositePixel (50, 50), kGreen);
	keep = nullptr;
	EXPECT_EQ (UCurtainWindow::getCurrent (), nullptr);
	showCurtainWindow (nullptr, 100, 100);
	EXPECT_EQ (UCurtainWindow::getCurrent (), nullptr);
}

// Only the curtain's own timer starts the fade; another "Timer" goes to the
// window's handler. Values other than 0 only redraw.
TEST_F (CurtainTest, ForeignTimersAndNonZeroValuesChangeNothing)
{
	auto curtain = IPtr<UCurtainWindow>::adopt (new UCurtainWindow (window.get (), 100, 1000));
	UTimer other (nullptr, 10000, 1000);
	auto message = adoptPtr (new FMessage ("Timer"));
	message->setObject ("Timer", &other, false);
	curtain->handleMessage (message.get ());
	EXPECT_NE (curtain->getTimer (), nullptr);
	EXPECT_FALSE (UAnimator::isAnimating (curtain.get ()));
	message->setObject ("Timer", curtain->getTimer (), false);
	curtain->handleMessage (message.get ());
	EXPECT_EQ (curtain->getTimer (), nullptr);
	EXPECT_TRUE (UAnimator::isAnimating (curtain.get ()));
	EXPECT_TRUE (curtain->setAnimatedValue (20000, 0.001));
	EXPECT_FLOAT_EQ (curtain->getAlpha (), 0.001f);

	// A copy shares the image and has no timer.
	auto copy = IPtr<UCurtainWindow>::adopt (curtain->clone ());
	EXPECT_EQ (copy->getSnapshot (), curtain->getSnapshot ());
	EXPECT_EQ (copy->getTimer (), nullptr);
	UAnimator::removeAnimations (curtain.get ());
	window->removeChildWindow (curtain.get ());
}

// A curtain view covers the view with its old image and leaves (not
// released) when the fade reaches 0; a second show restarts it.
TEST_F (CurtainTest, CurtainViewCoversTheViewAndLeavesAtZero)
{
	// The covered view holds the red fill; the curtain lies above it.
	auto* covered = new UView (URect (0, 0, 200, 100));
	window->addView (covered);
	window->removeView (fill);
	covered->addView (fill);
	window->redraw ();
	auto curtain = IPtr<UCurtainView>::adopt (new UCurtainView);
	ASSERT_TRUE (showCurtainView (curtain.get (), covered, 100, 50, false));
	EXPECT_EQ (curtain->getParent (), covered);
	EXPECT_EQ (curtain->getFrame (), URect (0, 0, 200, 100));
	EXPECT_EQ (curtain->getSizeMode (), 0xF00u);
	EXPECT_FLOAT_EQ (curtain->getValue (), 1.0f);
	change ();
	EXPECT_EQ (host ()->getPixel (50, 50), kOpaqueRed) << "the image over the changed view";

	ASSERT_TRUE (showCurtainView (curtain.get (), covered, 100, 50, false));
	EXPECT_EQ (covered->countChildren (), 2) << "the first placement was removed";
	scope.platform ().advance (60);
	EXPECT_EQ (curtain->getTimer (), nullptr);
	scope.platform ().advance (50);
	window->redraw ();
	EXPECT_LT (curtain->getValue (), 1.0f);
	EXPECT_NE (host ()->getPixel (50, 50), kOpaqueRed) << "fading";
	scope.platform ().advance (100);
	EXPECT_EQ (curtain->getParent (), nullptr);
	window->redraw ();
	EXPECT_EQ (host ()->getPixel (50, 50), kGreen);
	EXPECT_FALSE (hideCurtainView (curtain.get (), covered));
}

// Empty and clipped views are not covered.
TEST_F (CurtainTest, EmptyOrClippedViewsAreNotCovered)
{
	auto curtain = IPtr<UCurtainView>::adopt (new UCurtainView);
	auto* empty = new UView (URect (10, 10, 10, 40));
	fill->addView (empty);
	EXPECT_FALSE (showCurtainView (curtain.get (), empty, 100, 100, false));
	auto* clipped = new UView (URect (150, 50, 250, 90)); // beyond the right edge
	fill->addView (clipped);
	EXPECT_FALSE (showCurtainView (curtain.get (), clipped, 100, 100, true));
	EXPECT_TRUE (showCurtainView (curtain.get (), clipped, 100, 100, false));
	EXPECT_TRUE (hideCurtainView (curtain.get (), clipped));
	EXPECT_EQ (clipped->countChildren (), 0);
}
