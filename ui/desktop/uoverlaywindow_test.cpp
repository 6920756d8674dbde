#include "ui/desktop/uoverlaywindow.h"

#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

constexpr uint32 kHostRed = 0xFFFF0000;

// A 200 x 100 window at (100, 100) painted red, with a 60 x 40 view at
// (20, 10) inside it, opened and drawn.
class OverlayTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	uitest::FillView* view = nullptr;

	void SetUp () override
	{
		window = uitest::openFilledWindow (URect (100, 100, 300, 200), kHostRed, u"Host");
		view = new uitest::FillView (URect (20, 10, 80, 50), kHostRed);
		window->addView (view);
		window->redraw ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	CocoaBaseWindow* host () { return uitest::headlessWindowOf (window.get ()); }
	bool hostUntouched () { return uitest::surfaceIsAll (window.get (), kHostRed); }
};

} // namespace

// The first port opens one overlay over the whole window at opacity 0.8,
// later ones reuse it; a marker is composited over the host without
// touching its pixels, and clear erases exactly what was drawn.
TEST_F (OverlayTest, DrawingFloatsAboveTheWindowAndClearErasesIt)
{
	UOverlayDrawing drawing;
	UDrawPort* port = drawing.beginDraw (view);
	ASSERT_NE (port, nullptr);
	UOverlayWindow* overlay = drawing.getOverlayWindow ();
	ASSERT_NE (overlay, nullptr);
	EXPECT_TRUE (overlay->isOpen ());
	EXPECT_FLOAT_EQ (overlay->getOpacity (), 0.8f);
	EXPECT_EQ (overlay->getFrame (), window->getFrame ()) << "over the whole window";
	EXPECT_EQ (overlay->getTarget (), window.get ());
	CocoaBaseWindow* layer = uitest::headlessWindowOf (overlay);
	ASSERT_NE (layer, nullptr);
	EXPECT_EQ (layer->getOverlayHost (), host ()) << "composited over its host";

	drawing.drawMarker (*port, URect (10, 5, 14, 25));
	port->release ();
	EXPECT_EQ (drawing.getDirty (), URect (29, 15, 35, 35)) << "the widened marker in window coordinates";
	EXPECT_TRUE (hostUntouched ());
	EXPECT_NE (host ()->getCompositePixel (32, 20), kHostRed) << "black over red";
	EXPECT_NE (host ()->getCompositePixel (29, 20), kHostRed) << "the white margin";
	EXPECT_EQ (host ()->getCompositePixel (28, 20), kHostRed);
	EXPECT_EQ (host ()->getCompositePixel (32, 35), kHostRed);

	UDrawPort* again = drawing.beginDraw (view);
	EXPECT_EQ (drawing.getOverlayWindow (), overlay) << "reused";
	again->release ();

	drawing.clear (view, false);
	EXPECT_TRUE (drawing.getDirty ().isEmpty ());
	for (int32 y = 14; y < 37; y++)
		for (int32 x = 27; x < 37; x++)
			ASSERT_EQ (host ()->getCompositePixel (x, y), kHostRed) << x << "," << y;
	EXPECT_TRUE (hostUntouched ());
	drawing.setMode (2);
	EXPECT_EQ (drawing.getMode (), 0);
	EXPECT_EQ (drawing.getOverlayWindow (), overlay) << "the mode changes nothing";
}

// Ports clip to the view's visible part; labels add their box grown by 8.
TEST_F (OverlayTest, PortsStayInsideTheViewAndLabelsMarkTheirBox)
{
	UOverlayDrawing drawing;
	auto port = adoptPtr (drawing.beginDraw (view));
	port->setBrush (UBrush (UColor (0xFF0000FFu)));
	port->drawRect (URect (-20, -20, 200, 200));
	EXPECT_NE (host ()->getCompositePixel (20, 10), kHostRed);
	EXPECT_NE (host ()->getCompositePixel (79, 49), kHostRed);
	EXPECT_EQ (host ()->getCompositePixel (19, 10), kHostRed) << "left of the view";
	EXPECT_EQ (host ()->getCompositePixel (80, 49), kHostRed) << "right of the view";
	drawing.erase (URect (0, 0, 60, 40), view, true);
	EXPECT_EQ (host ()->getCompositePixel (40, 30), kHostRed);

	drawing.drawLabelLine (*port, u"label", UPoint (10, 10));
	URect dirty = drawing.getDirty ();
	EXPECT_EQ (dirty.left, 20 + 10 + 5 - 8) << "the box starts 5 right of the point";
	EXPECT_GT (dirty.getHeight (), 16);
	drawing.clear (view, true);
	EXPECT_TRUE (hostUntouched ());

	UOverlayDrawing none;
	EXPECT_EQ (none.beginDraw (nullptr), nullptr);
	none.erase (URect (0, 0, 10, 10), view, true);
	none.clear (view, true);
	EXPECT_EQ (none.getOverlayWindow (), nullptr) << "erasing opens nothing";
}

// The drawing that holds the last reference closes its window; a window
// another holder keeps stays; a window destroyed first is forgotten.
TEST_F (OverlayTest, TheLastHolderClosesTheWindow)
{
	IPtr<UOverlayWindow> kept;
	{
		UOverlayDrawing drawing;
		drawing.beginDraw (view)->release ();
		kept = sharePtr (drawing.getOverlayWindow ());
		UOverlayDrawing copy (drawing);
		EXPECT_EQ (copy.getOverlayWindow (), kept.get ());
	}
	EXPECT_TRUE (kept->isOpen ()) << "someone else holds it";
	UOverlayWindow* alone = nullptr;
	{
		UOverlayDrawing drawing;
		drawing.setOverlayWindow (kept.get ());
		kept = nullptr;
		alone = drawing.getOverlayWindow ();
		EXPECT_TRUE (alone->isOpen ());
		EXPECT_EQ (host ()->getOverlays ().size (), 1u);
	}
	EXPECT_TRUE (host ()->getOverlays ().empty ()) << "closed and gone";

	UOverlayDrawing drawing;
	drawing.beginDraw (view)->release ();
	drawing.getOverlayWindow ()->addRef ();
	drawing.getOverlayWindow ()->doClose (); // the drawing's reference goes
	UOverlayWindow* other = drawing.getOverlayWindow ();
	ASSERT_NE (other, nullptr);
	other->release (); // the last one: destroyed, the drawing hears it
	EXPECT_EQ (drawing.getOverlayWindow (), nullptr);
	drawing.beginDraw (view)->release ();
	EXPECT_NE (drawing.getOverlayWindow (), nullptr) << "a new one next time";
}

// Closed from elsewhere while that caller holds the window (the desktop
// closing every window at a quit walks a counted list of them), the close
// gives up the drawing's reference: the drawing then lets go without a
// second release, and the caller's reference is the last. Once that freed
// the window under the caller's list.
TEST_F (OverlayTest, AWindowClosedElsewhereIsReleasedOnce)
{
	IPtr<UOverlayWindow> listed;
	{
		UOverlayDrawing drawing;
		drawing.beginDraw (view)->release ();
		listed = sharePtr (drawing.getOverlayWindow ());
		listed->doClose ();
		EXPECT_FALSE (listed->isOpen ());
	}
	listed->addRef ();
	EXPECT_EQ (listed->release (), 1u) << "the caller's reference alone";
	EXPECT_FALSE (listed->takeClosedReference ()) << "the drawing took it";

	listed = nullptr;
}

// A targeted overlay follows its target's moves and size changes; an
// unchanged frame sets nothing. Only a free overlay keeps itself on screen.
TEST_F (OverlayTest, TargetedOverlaysFollowTheirTarget)
{
	auto overlay = adoptPtr (new UOverlayWindow (view, UWindow::kNoActivate));
	EXPECT_EQ (overlay->getFrame (), URect (0, 0, 60, 40)) << "the target's client rectangle at first";
	overlay->addRef (); // the reference doClose gives up
	ASSERT_TRUE (overlay->open ());
	EXPECT_EQ (overlay->getFrame (), URect (120, 110, 180, 150));
	CocoaBaseWindow* layer = uitest::headlessWindowOf (overlay.get ());
	int32 rects = layer->countWindowRects ();
	overlay->followTarget ();
	EXPECT_EQ (layer->countWindowRects (), rects) << "nothing set for the same frame";

	view->setFrame (URect (40, 30, 90, 60), true);
	EXPECT_EQ (overlay->getFrame (), URect (140, 130, 190, 160));
	window->setPosition (UPoint (150, 120));
	overlay->followTarget ();
	EXPECT_EQ (overlay->getFrame (), URect (190, 150, 240, 180));
	EXPECT_EQ (layer->getPosition (), Point (190, 150));

	struct Case
	{
		bool targeted;
		bool keeps;
	} cases[] = {{true, false}, {false, true}};
	for (const Case& c : cases)
	{
		auto probe = c.targeted ? adoptPtr (new UOverlayWindow (view, 0)) : adoptPtr (new UOverlayWindow (URect (0, 0, 5, 5), 0));
		EXPECT_EQ (probe->keepsOnScreen (), c.keeps);
		EXPECT_EQ (probe->getWindowType (), UWindow::kOverlayWindow);
		EXPECT_TRUE (probe->isTypeOf ("UWindow"));
		EXPECT_STREQ (probe->getClassName (), "UOverlayWindow");
	}
	overlay->doClose ();
	view->setFrame (URect (0, 0, 10, 10), true); // no longer followed
	EXPECT_EQ (overlay->getFrame (), URect (190, 150, 240, 180));
}
