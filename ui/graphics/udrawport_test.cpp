/*
 * Checks ports against a recording device that logs the calls reaching it as text, in device
 * coordinates. The tests build a small view tree, draw through a port and compare the log, which
 * take returns and empties. Clip restoring happens in port destructors, so the inner braces decide
 * when it shows up in the log or in the device's clip.
 */
#include "ui/graphics/udrawport.h"

#include "core/iptr.h"
#include "objects/tarray.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/upolygon.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

using uitest::RecordingDrawDevice;
using uitest::text;

namespace
{

// A view whose client area is inset from its frame (as a scrolled view's).
struct InsetView : UView
{
	using UView::UView;
	// Writes the client rectangle directly and leaves the frame alone, so the two coordinate
	// systems of a port differ.
	void setClient (const URect& r) { client = r; }
};

// A root (100 x 100) drawing into a recording device, with a child at
// (10, 20) of 50 x 40 whose client area is inset by (2, 3).
struct Tree
{
	// adopt takes over the reference that new created, without adding one; the reference count
	// checked in the nested ports test depends on this.
	IPtr<RecordingDrawDevice> device = IPtr<RecordingDrawDevice>::adopt (new RecordingDrawDevice);
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, 100, 100)));
	InsetView* child = new InsetView (URect (10, 20, 60, 60));

	Tree ()
	{
		root->addView (child);
		root->setDrawDevice (device.get ());
	}
};

} // namespace

TEST (DrawPort, MapsToTheDeviceAndRestoresTheClip)
{
	Tree tree;
	{
		UDrawPort port (tree.child);
		EXPECT_EQ (port.getTransform ().offsetX, 10);
		EXPECT_EQ (port.getTransform ().offsetY, 20);
		EXPECT_EQ (text (port.getClipBounds ()), "0,0,50,40");
		port.drawRect (URect (0, 0, 5, 5));
		port.lineTo (UPoint (1, 2));
		port.moveBy (UPoint (3, 4));
		port.setClipRect (URect (0, 0, 5, 5));
		URect clip;
		port.getClipRect (clip);
		EXPECT_EQ (text (clip), "0,0,5,5");
	}
	// Read after the port's scope has closed, so the last entry is the destructor putting back the
	// clip the recorder started with. moveBy stays 3,4 because a displacement gets no offset,
	// while lineTo 1,2 becomes 11,22.
	EXPECT_EQ (tree.device->take (),
	           (std::vector<std::string> {"setClipRect 10,20,60,60", "drawRect 10,20,15,25", "lineTo 11,22",
	                                      "moveBy 3,4", "setClipRect 10,20,15,25",
	                                      "setClipRect -30000,-30000,30000,30000"}));
}

TEST (DrawPort, ClipNeverWiderThanTheVisiblePartAndNeverInverted)
{
	Tree tree;
	tree.child->setFrame (URect (80, 80, 130, 120), false); // half outside the root
	UDrawPort port (tree.child);
	EXPECT_EQ (text (port.getClipBounds ()), "0,0,20,20");
	// Empties the log of the clip call made by the constructor, so the comparison below sees just
	// the two that follow.
	tree.device->take ();
	port.setClipRect (URect (-50, -50, 500, 500));
	port.setClipRect (URect (30, 40, 60, 70)); // outside the visible part
	// The first request is cut to 0,0,20,20 and moved by 80. The second starts at 30,40, beyond
	// the bounds, so it collapses to 30,40,30,40 and arrives as 110,120,110,120.
	EXPECT_EQ (tree.device->take (), (std::vector<std::string> {"setClipRect 80,80,100,100", "setClipRect 110,120,110,120"}));
	// The port's intersection collapses onto the corner, never inverts.
	EXPECT_EQ (text (UDrawPort::intersect (URect (0, 0, 10, 10), URect (20, 30, 40, 50))), "20,30,20,30");
}

TEST (DrawPort, NestedPortsAndClonesRestoreInReverseOrder)
{
	Tree tree;
	// A clip unlike the recorder's initial one shows that ports restore what they found and do not
	// merely reset it.
	tree.device->clip = URect (5, 5, 90, 90);
	{
		UDrawPort outer (tree.root.get ());
		{
			UDrawPort inner (tree.child);
			{
				IPtr<UDrawPort> copy = IPtr<UDrawPort>::adopt (inner.clone ());
				copy->setClipRect (URect (0, 0, 1, 1));
				UDrawPort shifted (inner); // as a view draws a part through a moved copy
				// Changes the copy's own transform; the inner port's mapping is unaffected.
				shifted.getTransform ().offsetX += 4;
			}
			EXPECT_EQ (text (tree.device->clip), "10,20,60,60") << "the copies gave the inner port its clip back";
		}
		EXPECT_EQ (text (tree.device->clip), "5,5,90,90") << "the inner port restored the clip it found";
	}
	EXPECT_EQ (text (tree.device->clip), "5,5,90,90");
	// release returns the count that is left, so the extra reference allows reading it without
	// giving up a real one: 2 goes to 3 and back to 2.
	tree.device->addRef ();
	EXPECT_EQ (tree.device->release (), 2u) << "only the view and the test hold the device";
}

TEST (DrawPort, FrameCoordinates)
{
	Tree tree;
	// Has to precede the port, whose constructor takes its offset from the view: frame origin 10
	// plus client inset 2 gives 12.
	tree.child->setClient (URect (2, 3, 48, 37));
	UDrawPort port (tree.child);
	EXPECT_EQ (port.getTransform ().offsetX, 12);
	port.deactivate (); // nothing on a fresh port
	EXPECT_EQ (port.getTransform ().offsetX, 12);
	port.activate ();
	// The second call must change nothing; subtracting the inset again would give 8 instead of 10.
	port.activate ();
	EXPECT_TRUE (port.isActive ());
	EXPECT_EQ (port.getTransform ().offsetX, 10);
	EXPECT_EQ (port.getTransform ().offsetY, 20);
	EXPECT_EQ (text (port.getClipBounds ()), "0,0,50,40");
	port.deactivate ();
	EXPECT_FALSE (port.isActive ());
	EXPECT_EQ (port.getTransform ().offsetX, 12);
	EXPECT_EQ (port.getTransform ().offsetY, 23);
	// Client size, not frame size: 48 - 2 = 46 and 37 - 3 = 34.
	EXPECT_EQ (text (port.getClipBounds ()), "0,0,46,34");
}

TEST (DrawPort, BulkDataIsMappedInPlacePolygonsAreCopied)
{
	Tree tree;
	UDrawPort port (tree.child);
	tree.device->take ();
	int32 lines[] = {0, 0, 5, 5};
	port.drawLines (lines, 4);
	// The caller's own array now holds device coordinates: 0 + 10 for the first x and 5 + 20 for
	// the last y.
	EXPECT_EQ (lines[0], 10);
	EXPECT_EQ (lines[3], 25);
	TArray<URect> rects;
	rects.add (URect (1, 1, 2, 2));
	port.drawRects (rects, true);
	EXPECT_EQ (text (rects.at (0)), "11,21,12,22");
	UPolygon polygon;
	polygon.addPoint (1, 2);
	port.framePolygon (polygon);
	// The device received 11,22, yet the caller's point is still at 1.
	EXPECT_EQ (polygon.getX (0), 1);
	UFont font;
	port.setFont (font);
	EXPECT_EQ (tree.device->take (), (std::vector<std::string> {"drawLines 10,20,15,25", "fillRects 11,21,12,22",
	                                                          "framePolygon 11,22", "setFont 12"}));
}

TEST (DrawPort, WithoutDeviceDrawsNothing)
{
	// Neither this view nor a parent has been given a device, so the port's search finds none.
	IPtr<UView> lonely = IPtr<UView>::adopt (new UView (URect (0, 0, 10, 10)));
	UDrawPort port (lonely.get ());
	EXPECT_EQ (port.getDevice (), nullptr);
	EXPECT_EQ (port.drawRect (URect (0, 0, 1, 1)), kResultFalse);
	EXPECT_EQ (port.getStringWidth (u"abc"), 0);
}
