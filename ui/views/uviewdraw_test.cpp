#include "ui/views/uview.h"

#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uitest::RecordingDrawDevice;
using uitest::TestWindowView;
using uitest::text;
using Lines = std::vector<std::string>;

namespace {

// Fills its client area through a port and logs what it is asked to paint
// and draw ("name paint l,t,r,b", "name draw l,t,r,b").
class FillView : public UView
{
public:
	FillView (const URect& frame, const char* tag, Lines* log) : UView (frame), tag (tag), log (log) {}

	void paint (const URect& area) override
	{
		if (log)
			log->push_back (tag + " paint " + text (area));
		UView::paint (area);
	}
	void draw (const URect& area) override
	{
		if (log)
			log->push_back (tag + " draw " + text (area));
		UDrawPort port (this);
		port.setBrush (UBrush (colorIndex));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
		UView::draw (area);
	}
	void drawFocus (bool focused) override
	{
		if (log)
			log->push_back (tag + (focused ? " focus on" : " focus off"));
	}
	void setClient (const URect& r) { client = r; }

	std::string tag;
	Lines* log;
	int32 colorIndex = 12;
};

// Premultiplied 0xAARRGGBB of a bitmap's pixel.
uint32 drawnPixel (UBitmap* bitmap, int32 x, int32 y)
{
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
	uint8* row = access.getRow (y);
	return row && x >= 0 && x < access.getWidth () ? reinterpret_cast<uint32*> (row)[x] : 0;
}

} // namespace

TEST (ViewDrawing, PaintOrderShownFlagsAndThePaintClip)
{
	Lines log;
	TestWindowView window (URect (0, 0, 100, 100));
	auto* a = new FillView (URect (10, 10, 50, 50), "a", &log);
	auto* b = new FillView (URect (30, 30, 80, 80), "b", &log);
	auto* hidden = new FillView (URect (0, 0, 100, 100), "hidden", &log);
	window.addView (a);
	window.addView (b);
	window.addView (hidden);
	hidden->close ();

	// Later subviews are painted after (over) earlier ones; a hidden one is
	// not painted although its frame meets the area.
	window.paint (URect (0, 0, 100, 100));
	EXPECT_EQ (log, (Lines {"a paint 0,0,40,40", "a draw 0,0,40,40", "b paint 0,0,50,50", "b draw 0,0,50,50"}));

	// Only subviews that meet the area are painted, with their part of it.
	log.clear ();
	window.paint (URect (60, 60, 70, 70));
	EXPECT_EQ (log, (Lines {"b paint 30,30,40,40", "b draw 30,30,40,40"}));

	// The paint clip: an area wholly in the border collapses onto the
	// client's near edge (empty), and draw still runs with it.
	auto* framed = new FillView (URect (0, 0, 50, 40), "framed", &log);
	window.addView (framed);
	framed->setClient (URect (2, 3, 48, 37)); // a border (insertView resets the client)
	log.clear ();
	framed->paint (URect (0, 0, 2, 40));
	framed->paint (URect (48, 0, 50, 40));
	EXPECT_EQ (log, (Lines {"framed paint 0,0,2,40", "framed draw 0,0,0,34", "framed paint 48,0,50,40",
	                        "framed draw 46,0,46,34"}));

	// A view that wants the focus draws its focus state after its content.
	log.clear ();
	framed->setWantsFocus (true);
	window.focusView = framed;
	framed->paint (URect (10, 10, 20, 20));
	EXPECT_EQ (log.back (), "framed focus on");
}

TEST (ViewDrawing, InvalidationReachesTheWindowClippedToTheVisiblePart)
{
	TestWindowView window (URect (0, 0, 200, 200));
	auto* box = new UView (URect (10, 20, 60, 70));
	auto* leaf = new UView (URect (30, 40, 80, 90)); // sticks out of box
	window.addView (box);
	box->addView (leaf);

	// Only the visible part, in window coordinates.
	EXPECT_TRUE (leaf->invalidate ());
	ASSERT_EQ (window.invalid.size (), 1u);
	EXPECT_EQ (text (window.invalid[0]), "40,60,60,70");
	window.invalid.clear ();
	EXPECT_TRUE (leaf->invalidateFrame ());
	EXPECT_EQ (text (window.invalid.at (0)), "40,60,60,70");

	// Invisible views and views without window record nothing.
	window.invalid.clear ();
	box->close ();
	EXPECT_FALSE (leaf->invalidate ());
	EXPECT_FALSE (leaf->redrawRect (URect (0, 0, 5, 5)) == false);
	box->open ();
	window.invalid.clear ();
	UView loose (URect (0, 0, 10, 10));
	EXPECT_FALSE (loose.invalidate ());
	EXPECT_FALSE (loose.invalidateFrame ());

	// A view scrolled wholly out of its parent: nothing is visible.
	leaf->setFrame (URect (100, 100, 120, 120), false);
	EXPECT_TRUE (leaf->invalidateVisible ());
	EXPECT_TRUE (window.invalid.empty ());
	EXPECT_EQ (window.redraws, 0);
}

TEST (ViewDrawing, RedrawPaintsOnlyWhatChanged)
{
	auto device = IPtr<RecordingDrawDevice>::adopt (new RecordingDrawDevice);
	Lines log;
	TestWindowView window (URect (0, 0, 100, 100));
	window.setDrawDevice (device.get ());
	auto* a = new FillView (URect (0, 0, 40, 40), "a", &log);
	auto* b = new FillView (URect (50, 50, 90, 90), "b", &log);
	window.addView (a);
	window.addView (b);

	// b changes a corner: only b repaints, through a port offset to b and
	// clipped to the changed part.
	EXPECT_TRUE (b->redrawRect (URect (0, 0, 10, 5)));
	EXPECT_EQ (window.redraws, 1);
	EXPECT_EQ (log, (Lines {"b paint 0,0,10,5", "b draw 0,0,10,5"}));
	EXPECT_EQ (device->take (), (Lines {"setClipRect 50,50,60,55", "setClipRect 50,50,60,55", "setBrush FFFF0000",
	                                    "drawRect 50,50,90,90", "setClipRect 50,50,60,55"}));

	// While the window collects updates, areas wait for its redraw.
	log.clear ();
	window.collecting = true;
	a->redrawRect (URect (5, 5, 6, 6));
	b->setFrame (URect (60, 50, 90, 90), true);
	EXPECT_EQ (window.redraws, 1);
	EXPECT_TRUE (log.empty ());
	ASSERT_EQ (window.invalid.size (), 3u);
	EXPECT_EQ (text (window.invalid[1]), "50,50,90,90");
	EXPECT_EQ (text (window.invalid[2]), "60,50,90,90");
	window.redraw ();
	EXPECT_EQ (log.front (), "a paint 5,5,6,6");
	EXPECT_TRUE (window.invalid.empty ());
}

TEST (ViewDrawing, SnapshotOfAViewWithoutWindow)
{
	uitest::HeadlessScope scope;
	auto* view = new FillView (URect (5, 4, 25, 14), "v", nullptr);
	auto* inner = new FillView (URect (2, 2, 6, 6), "i", nullptr);
	inner->colorIndex = 0; // black
	view->addView (inner);

	// Drawn through a temporary window reaching the view's right and bottom
	// edges; the view has no parent afterwards.
	auto bitmap = IPtr<UBitmap>::adopt (view->createSnapshot (true));
	ASSERT_TRUE (bitmap);
	EXPECT_EQ (bitmap->getWidth (), 25);
	EXPECT_EQ (bitmap->getHeight (), 14);
	EXPECT_EQ (view->getParent (), nullptr);
	EXPECT_EQ (drawnPixel (bitmap.get (), 4, 3), 0u);             // outside the view
	EXPECT_EQ (drawnPixel (bitmap.get (), 5, 4), 0xFFFF0000u);    // its red fill
	EXPECT_EQ (drawnPixel (bitmap.get (), 24, 13), 0xFFFF0000u);
	EXPECT_EQ (drawnPixel (bitmap.get (), 7, 6), 0xFF000000u);    // its subview on top

	// A detached view that still has a parent gives none.
	EXPECT_EQ (inner->createSnapshot (true), nullptr);
	view->release ();
}
