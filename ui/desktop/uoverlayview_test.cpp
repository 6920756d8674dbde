#include "ui/desktop/uoverlayview.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/platform/cocoawindow.h"
#include "ui/skins/uiregistries.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

constexpr uint32 kRed = 0xFFFF0000;
constexpr uint32 kBlue = 0xFF0000FF;

// A red 200 x 100 window at (100, 100) with a plain container at (10, 10)
// that will hold the overlay view.
class OverlayViewTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	UView* container = nullptr;

	void SetUp () override
	{
		window = uitest::openFilledWindow (URect (100, 100, 300, 200), kRed, u"Host");
		container = new UView (URect (10, 10, 190, 90));
		window->addView (container);
		window->redraw ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	CocoaBaseWindow* host () { return uitest::headlessWindowOf (window.get ()); }
	// An overlay view at (20, 5) in the container, 60 x 30, holding a blue
	// 20 x 10 view at (5, 5).
	UOverlayView* addOverlay ()
	{
		auto* overlay = new UOverlayView (URect (20, 5, 80, 35));
		overlay->addView (new uitest::FillView (URect (5, 5, 25, 15), kBlue));
		container->addView (overlay);
		return overlay;
	}
};

} // namespace

// The view draws onto a layer composited over the host at its place: the
// host's own surface stays red, the composite shows the blue child.
TEST_F (OverlayViewTest, DrawsOnALayerAboveTheHost)
{
	UOverlayView* overlay = addOverlay ();
	ASSERT_TRUE (overlay->hasLayer ());
	EXPECT_EQ (overlay->getOverlayRect (), URect (30, 15, 90, 45));
	auto* layer = FCast<CocoaOverlayViewLayer> (CocoaBaseWindow::of (overlay->getPlatformWindow ()));
	ASSERT_NE (layer, nullptr);
	EXPECT_EQ (layer->getOverlayHost (), host ());
	EXPECT_TRUE (layer->isShown ());
	overlay->redraw ();
	window->invalidate ();
	window->redraw ();
	EXPECT_TRUE (uitest::surfaceIsAll (window.get (), kRed)) << "nothing drawn into the host";
	EXPECT_EQ (host ()->getCompositePixel (35, 20), kBlue) << "the child at (5, 5) in the overlay";
	EXPECT_EQ (host ()->getCompositePixel (54, 24), kBlue);
	EXPECT_EQ (host ()->getCompositePixel (55, 24), kRed) << "right of the child";
	EXPECT_EQ (host ()->getCompositePixel (31, 16), kRed) << "the overlay's transparent ground";

	UPoint corner;
	overlay->localToScreen (corner);
	EXPECT_EQ (corner, UPoint (130, 115)) << "through the layer's place in the host";

	// Moving the container moves the layer with it; setting the same frame
	// does nothing.
	container->setFrame (URect (0, 0, 180, 80), true);
	EXPECT_EQ (layer->getPosition (), Point (20, 5));
	EXPECT_FALSE (overlay->setFrame (overlay->getFrame (), true));
	EXPECT_TRUE (overlay->setFrame (URect (20, 5, 100, 45), true));
	EXPECT_EQ (layer->getContentSize (), Point (80, 40));
	overlay->redraw ();
	EXPECT_EQ (host ()->getCompositePixel (25, 10), kBlue);
	EXPECT_EQ (host ()->getCompositePixel (35, 20), kRed) << "the old place shows the host again";
}

// A second attach answers whether the parent is the same and makes no second
// layer; detaching drops the layer, after which invalidation does nothing.
// A screen image shows the layer over its host, as the screen does (the
// screenshot tool's pictures of a window with its play cursor).
TEST_F (OverlayViewTest, TheScreenImageShowsTheLayer)
{
	UOverlayView* overlay = addOverlay ();
	overlay->redraw ();
	auto image = IPtr<UBitmap>::adopt (UDesktop::instance ()->captureScreen (Rect (100, 100, 300, 200)));
	ASSERT_TRUE (image && image->isValid ());
	auto reader = uitest::openFilledWindow (URect (400, 300, 600, 400), 0xFFFFFFFF, u"Reader");
	{
		UDrawPort port (reader->getFirstChild ());
		port.drawBitmap (image.get (), UPoint (0, 0), UBitmap::kNormal);
	}
	CocoaBaseWindow* surface = uitest::headlessWindowOf (reader.get ());
	EXPECT_EQ (surface->getPixel (35, 20), kBlue) << "the overlay's child";
	EXPECT_EQ (surface->getPixel (31, 16), kRed) << "the overlay's transparent ground";
	EXPECT_EQ (surface->getPixel (5, 5), kRed);
	reader->doClose ();
}

TEST_F (OverlayViewTest, AttachOnceAndLoseTheLayerOnDetach)
{
	UOverlayView* overlay = addOverlay ();
	IPlatformWindow* first = overlay->getPlatformWindow ();
	EXPECT_TRUE (overlay->attached (container));
	EXPECT_FALSE (overlay->attached (window.get ()));
	EXPECT_EQ (overlay->getPlatformWindow (), first);
	EXPECT_EQ (host ()->getOverlays ().size (), 1u);

	ASSERT_TRUE (container->removeView (overlay));
	EXPECT_FALSE (overlay->hasLayer ());
	EXPECT_TRUE (host ()->getOverlays ().empty ());
	EXPECT_FALSE (overlay->invalidateRect (URect (0, 0, 10, 10)));
	overlay->release ();
}

// Without a platform window on the host there is no layer; the class reads
// as a view, not as a window, and its start-up hook gives it to skins as
// "overlayview" (what the hook does: controlregistrations_test.cpp).
TEST_F (OverlayViewTest, WithoutPlatformWindowThereIsNoLayer)
{
	uitest::TestWindowView plain (URect (0, 0, 100, 100));
	auto* overlay = new UOverlayView (URect (0, 0, 50, 50));
	plain.addView (overlay);
	EXPECT_FALSE (overlay->hasLayer ());
	EXPECT_FALSE (overlay->invalidateRect (URect (0, 0, 10, 10)));
	EXPECT_TRUE (overlay->isTypeOf ("UOverlayView"));
	EXPECT_TRUE (overlay->isTypeOf ("UView"));
	EXPECT_FALSE (overlay->isTypeOf ("UWindow"));
	EXPECT_STREQ (overlay->getClassName (), "UOverlayView");
	EXPECT_TRUE (overlay->isShown ());
	EXPECT_TRUE (overlay->hasFlag (UView::kWantsAncestorSize | UView::kWantsAncestorMove));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "UOverlayView", 25));
}

// Activating the host reaches its views, the overlay among them, as views:
// the host stays the desktop's active window (keys go there), the overlay
// never becomes one.
TEST_F (OverlayViewTest, TheHostStaysTheActiveWindow)
{
	UOverlayView* overlay = addOverlay ();
	UDesktop* desktop = UDesktop::instance ();
	ASSERT_NE (desktop, nullptr);
	window->activate (false);
	window->activate (true);
	EXPECT_EQ (desktop->getActiveWindow (), static_cast<UWindow*> (window.get ()));
	overlay->activate (true);
	EXPECT_EQ (desktop->getActiveWindow (), static_cast<UWindow*> (window.get ())) << "the overlay itself activated";
	overlay->activate (false);
	EXPECT_EQ (desktop->getActiveWindow (), static_cast<UWindow*> (window.get ()));
}
