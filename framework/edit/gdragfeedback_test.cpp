#include "framework/edit/gdragfeedback.h"

#include "framework/edit/edittestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/platform/cocoawindow.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace edittest;

namespace {

/** A viewer with a settable label and a rectangle for packs from elsewhere. */
class LabelViewer : public BoxViewer
{
public:
	using BoxViewer::BoxViewer;
	String label;
	URect foreignRect;
	std::vector<URect> painted; ///< the areas it was asked to draw
	void draw (const URect& area) override
	{
		painted.push_back (area);
		BoxViewer::draw (area);
	}
	bool getDragFeedbackText (const UPoint&, UDragPack*, String& text) override
	{
		text = label;
		return !label.isEmpty ();
	}
	bool getObjectRect (CmObject* object, URect& out) override
	{
		if (FCast<UDragPack> (object) && !foreignRect.isEmpty ())
		{
			out = foreignRect;
			return true;
		}
		return BoxViewer::getObjectRect (object, out);
	}
};

struct FeedbackRig
{
	ViewerRig rig;
	LabelViewer* viewer = new LabelViewer (URect (0, 0, 300, 200));
	UView* elsewhere = new UView (URect (0, 0, 10, 10));
	FeedbackRig ()
	{
		rig.window->addView (viewer);
		rig.window->addView (elsewhere);
	}
	/** A pack of the viewer's own selection pressed at the point (viewer
	 * coordinates) with the dragged rectangle. */
	IPtr<UDragPack> ownPack (const UPoint& press, const URect& rect)
	{
		rig.controller.setMouseDown (Point (press.x + 100, press.y + 100), 1);
		auto pack = adoptPtr (new UDragPack (viewer->getSelection (), viewer, 0));
		pack->setDragRect (rect);
		return pack;
	}
	IPtr<UDragPack> foreignPack ()
	{
		rig.controller.setMouseDown (Point (105, 105), 1);
		return adoptPtr (new UDragPack (viewer->getSelection (), elsewhere, 0));
	}
};

} // namespace

// A pack from elsewhere that the viewer cannot place: no extent, the frame
// an empty rectangle at the snapped pointer.
TEST (DragFeedback, ForeignPackWithoutPlaceIsAnEmptyFrameAtThePointer)
{
	FeedbackRig rig;
	auto pack = rig.foreignPack ();
	GDragFeedback feedback (rig.viewer, pack.get ());
	EXPECT_EQ (feedback.getExtent (), UPoint (0, 0));
	EXPECT_EQ (feedback.getGrabOffset (), UPoint (0, 0));
	feedback.show (pack.get (), rig.viewer);
	feedback.move (pack.get (), rig.viewer, UPoint (70, 80));
	EXPECT_EQ (feedback.getPosition (), UPoint (70, 80));
	URect frame;
	feedback.drawFrame (pack.get (), frame, false);
	EXPECT_EQ (frame, URect (68, 78, 72, 82)) << "an empty outline grown by 2";

	rig.viewer->foreignRect = URect (0, 0, 40, 20);
	GDragFeedback placed (rig.viewer, pack.get ());
	EXPECT_EQ (placed.getExtent (), UPoint (40, 20));
}

// A drag of the own selection keeps the grab point under the pointer and
// stops at the top; held to one axis the position keeps the start's.
TEST (DragFeedback, OwnDragKeepsTheGrabPointClampsAtTheTopAndHoldsAnAxis)
{
	FeedbackRig rig;
	auto pack = rig.ownPack (UPoint (50, 15), URect (40, 5, 80, 35));
	GDragFeedback feedback (rig.viewer, pack.get ());
	EXPECT_EQ (feedback.getGrabOffset (), UPoint (10, 0));
	EXPECT_EQ (feedback.getExtent (), UPoint (0, 10));
	feedback.show (pack.get (), rig.viewer);
	feedback.move (pack.get (), rig.viewer, UPoint (100, 60));
	URect frame;
	feedback.drawFrame (pack.get (), frame, false);
	EXPECT_EQ (frame, URect (88, 48, 132, 82)) << "(90, 50) to (130, 80), grown by 2";
	feedback.move (pack.get (), rig.viewer, UPoint (100, 4));
	feedback.drawFrame (pack.get (), frame, false);
	EXPECT_EQ (frame.top, -2) << "the outline's top stops at 0";

	pack->setFlag (UDragPack::kVerticalActive, true);
	UPoint out;
	feedback.move (pack.get (), rig.viewer, UPoint (200, 90));
	EXPECT_EQ (feedback.getPosition (), UPoint (40, 90)) << "x stays at the start";
	EXPECT_FALSE (feedback.computePosition (pack.get (), UPoint (250, 90), out)) << "sideways changes nothing";
	EXPECT_TRUE (feedback.computePosition (pack.get (), UPoint (250, 91), out));
	feedback.hide (pack.get (), rig.viewer);
	EXPECT_TRUE (feedback.getDrawnArea ().isEmpty ());
}

// The label comes only with the viewer's text, stands above and right of the
// pointer, and the drawn area holds it but never leaves the viewer.
TEST (DragFeedback, LabelAboveThePointerAndAreaInsideTheViewer)
{
	FeedbackRig rig;
	auto pack = rig.ownPack (UPoint (50, 50), URect (40, 40, 80, 60));
	GDragFeedback feedback (rig.viewer, pack.get ());
	feedback.show (pack.get (), rig.viewer);
	feedback.move (pack.get (), rig.viewer, UPoint (150, 100));
	URect box;
	EXPECT_FALSE (feedback.getLabelRect (box)) << "no text, no label";
	const URect without (feedback.getDrawnArea ());

	rig.viewer->label = u"Bar 12";
	feedback.move (pack.get (), rig.viewer, UPoint (150, 120));
	ASSERT_TRUE (feedback.getLabelRect (box));
	EXPECT_EQ (box.left, 155);
	EXPECT_EQ (box.bottom, 117) << "three pixels above the pointer";
	EXPECT_TRUE (feedback.getDrawnArea ().containsRect (box));
	EXPECT_GT (feedback.getDrawnArea ().getWidth (), without.getWidth ());

	for (const UPoint& where : {UPoint (295, 195), UPoint (-50, -30), UPoint (400, 5)})
	{
		feedback.move (pack.get (), rig.viewer, where);
		const URect& area = feedback.getDrawnArea ();
		EXPECT_GE (area.left, 0);
		EXPECT_GE (area.top, 0);
		EXPECT_LE (area.right, 300);
		EXPECT_LE (area.bottom, 200);
		EXPECT_LE (area.left, area.right);
		EXPECT_LE (area.top, area.bottom);
	}
}

// Drawn straight on the window, the outline is the plain black one whose pen
// has its mode flag (no veil): mode 1 through the viewer's own port (the
// device of the viewer's view tree), mode 2 on the window's port moved to
// the viewer. A move has the viewer draw the old and new area again before
// the outline goes on top; a hide gives the drawn area back to the viewer
// (invalidated, or redrawn at once while a button is held). Nothing reaches
// past the viewer.
TEST (DragFeedback, DirectModesDrawOnTheViewerOrTheWindowAndRestoreWhatWasUnder)
{
	struct Case
	{
		int32 mode;
		bool onViewerDevice;
		bool buttonHeld; ///< at the hide
	};
	for (const Case& c : {Case{GDragFeedback::kViewPortMode, true, false}, Case{GDragFeedback::kWindowMode, false, true}})
	{
		SCOPED_TRACE (c.mode);
		FeedbackRig rig;
		rig.viewer->setFrame (URect (20, 10, 220, 160), false);
		rig.viewer->foreignRect = URect (0, 0, 40, 20);
		auto windowDevice = adoptPtr (new uitest::RecordingDrawDevice);
		auto viewerDevice = adoptPtr (new uitest::RecordingDrawDevice);
		rig.rig.window->setDrawDevice (windowDevice.get ());
		rig.viewer->setDrawDevice (viewerDevice.get ());
		auto pack = rig.foreignPack ();
		GDragFeedback feedback (rig.viewer, pack.get ());
		feedback.setDrawMode (c.mode);
		EXPECT_TRUE (feedback.drawsDirectly ());
		feedback.show (pack.get (), rig.viewer);
		windowDevice->take ();
		viewerDevice->take ();
		rig.viewer->painted.clear ();

		feedback.move (pack.get (), rig.viewer, UPoint (50, 60));
		uitest::RecordingDrawDevice& drawn = c.onViewerDevice ? *viewerDevice : *windowDevice;
		uitest::RecordingDrawDevice& other = c.onViewerDevice ? *windowDevice : *viewerDevice;
		std::vector<std::string> calls = drawn.take ();
		const std::vector<std::string> elsewhere = other.take ();
		// The viewer's own device holds the viewer's origin; the window's
		// port is moved by the viewer's place (20, 10).
		const int32 dx = c.onViewerDevice ? 0 : 20, dy = c.onViewerDevice ? 0 : 10;
		auto at = [] (int32 x, int32 y) { return std::to_string (x) + "," + std::to_string (y); };
		const std::vector<std::string> outline = {"moveTo " + at (50 + dx, 60 + dy), "lineTo " + at (89 + dx, 60 + dy),
		                                          "lineTo " + at (89 + dx, 79 + dy), "lineTo " + at (50 + dx, 79 + dy),
		                                          "lineTo " + at (50 + dx, 60 + dy)};
		auto start = std::find (calls.begin (), calls.end (), outline[0]);
		ASSERT_GE (std::distance (start, calls.end ()), 5) << "the outline is drawn";
		EXPECT_EQ (std::vector<std::string> (start, start + 5), outline);
		EXPECT_EQ (std::find (elsewhere.begin (), elsewhere.end (), outline[0]), elsewhere.end ())
		    << "drawn on the one device only";

		EXPECT_TRUE (drawn.pen.antialias) << "the outline's pen has its mode flag";
		EXPECT_EQ (drawn.pen.width, 1);
		for (const std::string& call : calls)
			EXPECT_EQ (call.rfind ("setBrush", 0), std::string::npos) << "no veil: " << call;
		ASSERT_FALSE (rig.viewer->painted.empty ()) << "the viewer drew the area again first";
		URect restored;
		for (const URect& area : rig.viewer->painted)
			restored.isEmpty () ? (void)(restored = area) : (void)restored.unite (area);
		EXPECT_TRUE (restored.containsRect (URect (48, 58, 92, 82))) << "the new outline's area";

		rig.viewer->label = u"Bar 3";
		feedback.move (pack.get (), rig.viewer, UPoint (60, 70));
		calls = drawn.take ();
		EXPECT_TRUE (std::any_of (calls.begin (), calls.end (),
		                          [] (const std::string& call) { return call.rfind ("drawString Bar 3", 0) == 0; }))
		    << "the label beside the pointer";
		rig.viewer->label = String ();

		feedback.move (pack.get (), rig.viewer, UPoint (500, 500));
		const URect& area = feedback.getDrawnArea ();
		EXPECT_LE (area.right, 200);
		EXPECT_LE (area.bottom, 150);

		feedback.move (pack.get (), rig.viewer, UPoint (10, 10));
		const URect last (feedback.getDrawnArea ());
		rig.viewer->painted.clear ();
		auto* surface = CocoaBaseWindow::of (rig.rig.window->getPlatformWindow ());
		ASSERT_TRUE (surface);
		surface->takeInvalidRects ();
		rig.rig.scope.platform ().setMouseButtons (c.buttonHeld ? 1 : 0);
		feedback.hide (pack.get (), rig.viewer);
		rig.rig.scope.platform ().setMouseButtons (0);
		std::vector<Rect> invalid = surface->takeInvalidRects ();
		if (c.buttonHeld)
			EXPECT_FALSE (rig.viewer->painted.empty ()) << "a held button: redrawn at once";
		else
		{
			EXPECT_TRUE (rig.viewer->painted.empty ()) << "left to the next update";
			ASSERT_FALSE (invalid.empty ());
			EXPECT_EQ (invalid.back ().left, last.left + 20);
			EXPECT_EQ (invalid.back ().top, last.top + 10);
		}
		rig.viewer->setDrawDevice (nullptr);
		rig.rig.window->setDrawDevice (nullptr);
	}

	// The overlay is the default; unknown modes are the overlay.
	FeedbackRig rig;
	auto pack = rig.foreignPack ();
	GDragFeedback feedback (rig.viewer, pack.get ());
	EXPECT_FALSE (feedback.drawsDirectly ());
	feedback.setDrawMode (7);
	EXPECT_EQ (feedback.getDrawMode (), GDragFeedback::kOverlayMode);
}
