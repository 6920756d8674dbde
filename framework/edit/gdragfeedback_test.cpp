#include "framework/edit/gdragfeedback.h"

#include "framework/edit/edittestsupport.h"

#include <gtest/gtest.h>

using namespace edittest;

namespace {

/** A viewer with a settable label and a rectangle for packs from elsewhere. */
class LabelViewer : public BoxViewer
{
public:
	using BoxViewer::BoxViewer;
	String label;
	URect foreignRect;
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
