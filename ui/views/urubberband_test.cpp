#include "ui/views/urubberband.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

constexpr uint32 kBandHostGreen = 0xFF00FF00;

// A 300 x 200 window painted green with a 200 x 150 viewer at (50, 20).
class RubberBandTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	uitest::FillView* viewer = nullptr;

	void SetUp () override
	{
		window = uitest::openFilledWindow (URect (100, 100, 400, 300), kBandHostGreen, u"Editor");
		viewer = new uitest::FillView (URect (50, 20, 250, 170), kBandHostGreen);
		window->addView (viewer);
		window->redraw ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	CocoaBaseWindow* host () { return uitest::headlessWindowOf (window.get ()); }
	// The composite at a point of the viewer.
	uint32 seen (int32 x, int32 y) { return host ()->getCompositePixel (x + 50, y + 20); }
	bool hostUntouched () { return uitest::surfaceIsAll (window.get (), kBandHostGreen); }
};

} // namespace

// Each mode follows a scripted drag as its rules give.
TEST_F (RubberBandTest, TrackingFollowsTheMouseByMode)
{
	struct Case
	{
		uint16 flags;
		URect start;
		UPoint grab;
		URect limits;
		std::vector<UPoint> moves;
		URect expected;
		uint16 expectedFlags;
		bool shown;
	} cases[] = {
	    // A selection anchored at (100, 100) dragged up and left flips.
	    {0x8028, URect (100, 100, 100, 100), UPoint (100, 100), URect (), {UPoint (120, 130), UPoint (50, 60)},
	     URect (50, 60, 100, 100), 0x8014, true},
	    // Without flip the edges stop at the opposite ones: nothing shows.
	    {0x28, URect (100, 100, 100, 100), UPoint (100, 100), URect (), {UPoint (50, 60)}, URect (100, 100, 100, 100),
	     0x28, false},
	    // A moving band of width 50 stops at the right limit.
	    {0x2, URect (10, 10, 60, 30), UPoint (20, 15), URect (0, 0, 200, 200), {UPoint (190, 15)},
	     URect (150, 10, 200, 30), 0x2, true},
	    // ... and at the left and top limits.
	    {0x2, URect (10, 10, 60, 30), UPoint (20, 15), URect (0, 0, 200, 200), {UPoint (-40, -40)},
	     URect (0, 0, 50, 20), 0x2, true},
	    // A line: the end follows the mouse, also up and to the left.
	    {0x1, URect (40, 40, 40, 40), UPoint (40, 40), URect (), {UPoint (10, 5)}, URect (40, 40, 10, 5), 0x1, true},
	    // The right edge alone, cut to the limits.
	    {0x8, URect (10, 10, 20, 40), UPoint (20, 10), URect (0, 0, 100, 100), {UPoint (150, 0)},
	     URect (10, 10, 100, 40), 0x8, true},
	    // A range dragged by its left edge past its right one.
	    {0x8004, URect (50, 10, 80, 40), UPoint (50, 10), URect (), {UPoint (90, 0)}, URect (80, 10, 90, 40), 0x8008,
	     true},
	};
	for (const Case& c : cases)
	{
		URubberBand band (viewer, c.start, c.grab, c.flags);
		if (!c.limits.isEmpty ())
			band.setLimits (c.limits);
		for (const UPoint& p : c.moves)
			band.track (p);
		EXPECT_EQ (band.getRect (), c.expected) << "flags " << c.flags;
		EXPECT_EQ (band.getFlags (), c.expectedFlags) << "flags " << c.flags;
		EXPECT_EQ (band.isShown (), c.shown) << "flags " << c.flags;
	}
	EXPECT_TRUE (hostUntouched ());
}

// A selection band paints its frame and fill on the overlay and erases
// them as it moves and when it hides; the host's pixels never change.
TEST_F (RubberBandTest, PaintsOnTheOverlayAndErasesWhatItDrew)
{
	URubberBand band (viewer, URect (20, 20, 20, 20), UPoint (20, 20), 0x8028);
	band.track (UPoint (80, 60));
	ASSERT_TRUE (band.isShown ());
	EXPECT_NE (seen (20, 40), kBandHostGreen) << "the black frame";
	EXPECT_NE (seen (50, 40), kBandHostGreen) << "the selection fill";
	EXPECT_EQ (seen (19, 40), kBandHostGreen);
	EXPECT_EQ (seen (81, 40), kBandHostGreen);
	band.track (UPoint (40, 30));
	EXPECT_EQ (seen (70, 50), kBandHostGreen) << "the old area is erased";
	EXPECT_NE (seen (30, 25), kBandHostGreen);
	band.hide ();
	for (int32 y = 15; y < 65; y++)
		for (int32 x = 15; x < 85; x++)
			ASSERT_EQ (seen (x, y), kBandHostGreen) << x << "," << y;
	EXPECT_TRUE (hostUntouched ());

	// Drawing stays inside the viewer's visible part.
	URubberBand wide (viewer, URect (-30, -10, -30, -10), UPoint (), 0x8028);
	wide.track (UPoint (400, 400));
	EXPECT_EQ (host ()->getCompositePixel (49, 30), kBandHostGreen);
	EXPECT_NE (host ()->getCompositePixel (50, 30), kBandHostGreen);
}

// A line dragged up and to the left (an inverted rectangle) is erased as
// it moves and when it hides, like one dragged down and to the right.
TEST_F (RubberBandTest, ALineDrawnBackwardsIsErasedToo)
{
	URubberBand band (viewer, URect (100, 100, 100, 100), UPoint (100, 100), 0x1);
	band.track (UPoint (40, 40));
	ASSERT_TRUE (band.isShown ());
	EXPECT_NE (seen (70, 70), kBandHostGreen) << "the line is drawn";
	band.track (UPoint (160, 40));
	EXPECT_EQ (seen (70, 70), kBandHostGreen) << "the old line is erased";
	EXPECT_NE (seen (130, 70), kBandHostGreen);
	band.track (UPoint (100, 10));
	band.hide ();
	for (int32 y = 5; y < 105; y++)
		for (int32 x = 35; x < 165; x++)
			ASSERT_EQ (seen (x, y), kBandHostGreen) << x << "," << y;
	EXPECT_TRUE (hostUntouched ());
}

// The same point twice paints once; a repeated point shows a hidden band.
TEST_F (RubberBandTest, RepeatedPointsPaintOnce)
{
	URubberBand band (viewer, URect (10, 10, 10, 10), UPoint (10, 10), 0x28);
	band.track (UPoint (30, 30));
	EXPECT_TRUE (band.isShown ());
	// Painted over by hand: a second track at the same point does not paint.
	CocoaBaseWindow* layer = uitest::headlessWindowOf (band.getOverlay ());
	layer->eraseRect (Rect (0, 0, 300, 200));
	band.track (UPoint (30, 30));
	EXPECT_EQ (seen (20, 20), kBandHostGreen) << "nothing painted again";
	band.hide ();
	band.track (UPoint (30, 30));
	EXPECT_TRUE (band.isShown ());
	EXPECT_NE (seen (20, 20), kBandHostGreen);
}

// Bands over one window share one overlay; the last one closes it and
// drops the connection.
TEST_F (RubberBandTest, BandsOfAWindowShareOneOverlay)
{
	int32 before = URubberBand::countConnections ();
	auto first = adoptPtr (new URubberBand (viewer, URect (0, 0, 0, 0), UPoint (), 0x28));
	auto second = adoptPtr (new URubberBand (window.get (), URect (0, 0, 0, 0), UPoint (), 0x28));
	ASSERT_NE (first->getOverlay (), nullptr);
	EXPECT_EQ (first->getOverlay (), second->getOverlay ());
	EXPECT_EQ (URubberBand::findConnection (window.get ()), first->getOverlay ());
	EXPECT_EQ (URubberBand::countConnections (), before + 1);
	first->track (UPoint (10, 10));
	second->track (UPoint (20, 20));
	EXPECT_EQ (host ()->getOverlays ().size (), 1u);
	auto copy = adoptPtr (first->clone ());
	EXPECT_EQ (copy->getOverlay (), first->getOverlay ());
	first = nullptr;
	copy = nullptr;
	EXPECT_EQ (host ()->getOverlays ().size (), 1u) << "still open for the second band";
	second = nullptr;
	EXPECT_TRUE (host ()->getOverlays ().empty ()) << "closed with the last band";
	EXPECT_EQ (URubberBand::countConnections (), before);
	EXPECT_EQ (URubberBand::findConnection (window.get ()), nullptr);

	// A band without viewer has an overlay of its own, not listed.
	{
		URubberBand free (URect (5, 5, 5, 5), UPoint (5, 5), 0x28);
		ASSERT_NE (free.getOverlay (), nullptr);
		EXPECT_TRUE (free.getOverlay ()->keepsOnScreen ());
		EXPECT_EQ (URubberBand::countConnections (), before);
		free.track (UPoint (40, 40));
		EXPECT_TRUE (free.getOverlay ()->isOpen ());
	}
}

// A band's overlay closed from elsewhere while that caller holds it (the
// desktop closing every window at a quit): the band lets it go without a
// second release, and the window's record goes with it.
TEST_F (RubberBandTest, AnOverlayClosedElsewhereIsReleasedOnce)
{
	int32 before = URubberBand::countConnections ();
	IPtr<UOverlayWindow> listed;
	{
		auto band = adoptPtr (new URubberBand (viewer, URect (0, 0, 0, 0), UPoint (), 0x28));
		band->track (UPoint (10, 10));
		listed = sharePtr (band->getOverlay ());
		listed->doClose ();
	}
	listed->addRef ();
	EXPECT_EQ (listed->release (), 1u) << "the caller's reference alone";
	EXPECT_EQ (URubberBand::countConnections (), before);
	EXPECT_EQ (URubberBand::findConnection (window.get ()), nullptr);
}

// Scrolling the viewer's scroll view marks the band for a full erase.
TEST_F (RubberBandTest, ScrollingErasesTheWholeOverlayNextTime)
{
	URubberBand band (viewer, URect (10, 10, 10, 10), UPoint (10, 10), 0x28);
	band.track (UPoint (40, 40));
	CocoaBaseWindow* layer = uitest::headlessWindowOf (band.getOverlay ());
	// A stray mark elsewhere on the overlay stays until a full erase.
	UDrawPort port (band.getOverlay ());
	port.setBrush (UBrush (UColor (0xFFFF00FFu)));
	port.drawRect (URect (280, 180, 290, 190));
	band.track (UPoint (50, 50));
	EXPECT_NE (layer->getPixel (285, 185), 0u);
	band.updateFrom (nullptr, 1);
	band.track (UPoint (60, 60));
	EXPECT_EQ (layer->getPixel (285, 185), 0u);
	EXPECT_TRUE (band.isShown ());
}
