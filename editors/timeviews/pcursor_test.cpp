// The position cursor's overlay: placed on the host's parent, moved and
// taken away with the host, clipped to the host's visible part, and drawn
// as edge, fill, edge.
#include "editors/timeviews/pcursor.h"

#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uoverlayview.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

/** A window with a panel at (20, 10) holding a host view at (30, 5) of
 * 100 x 60 pixels: the host's (0, 0) is the panel's (30, 5). */
struct CursorRig
{
	uitest::HeadlessScope headless;
	uitest::TestWindowView window{URect (0, 0, 400, 300)};
	UView* panel = new UView (URect (20, 10, 220, 110));
	UView* host = new UView (URect (30, 5, 130, 65));

	CursorRig ()
	{
		window.addView (panel);
		panel->addView (host);
	}
	~CursorRig () { window.removeAllViews (); }
	int32 overlaysIn (UView* parent) const
	{
		int32 found = 0;
		for (int32 i = 0; i < parent->countChildren (); i++)
			if (dynamic_cast<UOverlayView*> (parent->getChildAt (i)))
				found++;
		return found;
	}
};

} // namespace

TEST (PCursor, TheOverlayStandsBesideItsHostAndGoesWithIt)
{
	CursorRig rig;
	auto cursor = adoptPtr (new PCursor);
	EXPECT_TRUE (cursor->usesOverlay ());
	EXPECT_EQ (cursor->getOverlay (), nullptr);

	cursor->attach (rig.host);
	UOverlayView* overlay = cursor->getOverlay ();
	ASSERT_NE (overlay, nullptr);
	EXPECT_EQ (overlay->getParent (), rig.panel);
	EXPECT_EQ (rig.overlaysIn (rig.panel), 1);
	// The same host again changes nothing.
	cursor->attach (rig.host);
	EXPECT_EQ (cursor->getOverlay (), overlay);
	EXPECT_EQ (rig.overlaysIn (rig.panel), 1);

	// Null takes the overlay away; a host without a parent gets none.
	cursor->attach (nullptr);
	EXPECT_EQ (cursor->getOverlay (), nullptr);
	EXPECT_EQ (rig.overlaysIn (rig.panel), 0);
	auto lone = adoptPtr (new UView (URect (0, 0, 50, 50)));
	cursor->attach (lone.get ());
	EXPECT_EQ (cursor->getHost (), lone.get ());
	EXPECT_EQ (cursor->getOverlay (), nullptr);
	cursor->setRect (URect (10, 0, 11, 50));
	EXPECT_EQ (cursor->getWidth (), 3) << "placed without overlay, the width is still kept";

	// A cursor going with its host's panel leaves nothing behind.
	{
		PCursor scoped (rig.host);
		EXPECT_EQ (rig.overlaysIn (rig.panel), 1);
	}
	EXPECT_EQ (rig.overlaysIn (rig.panel), 0);
}

TEST (PCursor, PlacesTheWidenedStripClippedToTheHostsVisiblePart)
{
	CursorRig rig;
	auto cursor = adoptPtr (new PCursor (rig.host));
	ASSERT_NE (cursor->getOverlay (), nullptr);
	// Host rectangle, then the overlay's frame in the panel (host at 30, 5;
	// widened by a pixel on either side; clipped to 0..100 x 0..60).
	const struct
	{
		URect rect;
		URect frame;
		int32 width;
	} cases[] = {
	    {URect (40, 0, 41, 60), URect (69, 5, 72, 65), 3},     // one pixel: edge, fill, edge
	    {URect (40, 0, 43, 60), URect (69, 5, 74, 65), 5},     // three pixels
	    {URect (-1, 0, 1, 60), URect (30, 5, 32, 65), 4},      // the left end cut
	    {URect (99, -10, 101, 80), URect (128, 5, 130, 65), 4}, // the right end and both ends of the height
	    {URect (300, 0, 302, 60), URect (0, 0, 0, 0), 4},      // wholly outside: an empty frame
	};
	for (const auto& c : cases)
	{
		cursor->setRect (c.rect);
		EXPECT_EQ (cursor->getWidth (), c.width) << c.rect.left;
		const URect frame = cursor->getOverlay ()->getFrame ();
		if (c.frame.right == c.frame.left)
		{
			EXPECT_TRUE (frame.getWidth () == 0 || frame.getHeight () == 0) << c.rect.left;
		}
		else
		{
			EXPECT_EQ (frame, c.frame) << c.rect.left;
		}
	}
}

TEST (PCursor, DrawsTheEdgeColourInTheOuterColumnsAndTheFillBetween)
{
	CursorRig rig;
	auto cursor = adoptPtr (new PCursor (rig.host));
	UOverlayView* overlay = cursor->getOverlay ();
	ASSERT_NE (overlay, nullptr);
	ASSERT_EQ (overlay->countChildren (), 1);
	UView* image = overlay->getChildAt (0);
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	overlay->setDrawDevice (device.get ());
	// Built-in black at 70 % and white at 80 %; then brushes of the caller.
	const std::string edge = "setBrush CCFFFFFF", fill = "setBrush B3000000";
	cursor->setRect (URect (40, 0, 43, 60));
	device->take ();
	image->draw (image->getClientRect ());
	std::vector<std::string> calls = device->take ();
	auto at = [&calls] (const std::string& call) {
		return std::find (calls.begin (), calls.end (), call) - calls.begin ();
	};
	ASSERT_LT (size_t (at ("drawRect 0,0,1,60")), calls.size ());
	EXPECT_LT (at (edge), at ("drawRect 0,0,1,60"));
	EXPECT_LT (at ("drawRect 4,0,5,60"), at (fill));
	EXPECT_LT (at (fill), at ("drawRect 1,0,4,60"));
	EXPECT_LT (size_t (at ("drawRect 1,0,4,60")), calls.size ());

	// A strip two pixels wide is edge colour only.
	cursor->setRect (URect (40, 0, 40, 60));
	device->take ();
	image->draw (image->getClientRect ());
	calls = device->take ();
	EXPECT_LT (size_t (at ("drawRect 0,0,2,60")), calls.size ());
	EXPECT_EQ (size_t (at (fill)), calls.size ());

	// New brushes are drawn at the next draw.
	UColor red (0xFFFF0000);
	cursor->setFillBrush (UBrush (red));
	cursor->setRect (URect (40, 0, 43, 60));
	device->take ();
	image->draw (image->getClientRect ());
	calls = device->take ();
	EXPECT_LT (size_t (at ("setBrush FFFF0000")), calls.size ());
	overlay->setDrawDevice (nullptr);
}
