#include "export/job/presizegroupview.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/** A child of the height with the size mode. */
UView* resizeGroupChild (int32 height, uint32 mode)
{
	auto* child = new UView (URect (0, 0, 100, height));
	child->setSizeMode (mode);
	return child;
}

std::vector<Rect> resizeGroupFrames (PResizeGroupView& group)
{
	std::vector<Rect> frames;
	for (UView* child : group.getChildren ())
		frames.push_back (child->getFrame ());
	return frames;
}

constexpr uint32 kGrows = UView::kAttachTop | UView::kAttachBottom;

} // namespace

TEST (ResizeGroup, AColumnSharesTheExtraHeightAmongItsGrowingChildren)
{
	auto group = IPtr<PResizeGroupView>::adopt (new PResizeGroupView (URect (10, 20, 110, 110)));
	group->addView (resizeGroupChild (30, kGrows));
	group->addView (resizeGroupChild (20, 0)); // keeps its size, only moves
	group->addView (resizeGroupChild (40, kGrows | UView::kAttachLeft | UView::kAttachRight));
	// Stacked one after another.
	EXPECT_EQ (resizeGroupFrames (*group),
	           (std::vector<Rect> {Rect (0, 0, 100, 30), Rect (0, 30, 100, 50), Rect (0, 50, 100, 90)}));
	group->attached (nullptr);

	struct Case
	{
		Rect frame;
		std::vector<Rect> children;
	};
	const Case cases[] = {
	    // 100 more: 50 each; the stretching child also takes the 20 of width.
	    {Rect (10, 20, 130, 210),
	     {Rect (0, 0, 100, 80), Rect (0, 80, 100, 100), Rect (0, 100, 120, 190)}},
	    // Below the reference: equal shares less.
	    {Rect (10, 20, 110, 90), {Rect (0, 0, 100, 20), Rect (0, 20, 100, 40), Rect (0, 40, 100, 70)}},
	};
	for (const Case& c : cases)
	{
		group->setFrame (URect (c.frame), false);
		EXPECT_EQ (resizeGroupFrames (*group), c.children);
	}
}

TEST (ResizeGroup, WithoutGrowingChildrenNothingMoves)
{
	auto group = IPtr<PResizeGroupView>::adopt (new PResizeGroupView (URect (0, 0, 100, 50)));
	group->addView (resizeGroupChild (30, 0));
	group->addView (resizeGroupChild (20, UView::kAttachRight));
	group->attached (nullptr);
	const std::vector<Rect> before = resizeGroupFrames (*group);
	group->setFrame (URect (0, 0, 200, 150), false);
	EXPECT_EQ (resizeGroupFrames (*group), before);
	// Fitting takes the union of the children.
	group->fitToChildren ();
	EXPECT_EQ (Rect (group->getFrame ()), Rect (0, 0, 100, 50));
}

TEST (ResizeGroup, ARowSharesTheExtraWidth)
{
	auto group = IPtr<PResizeGroupView>::adopt (new PResizeGroupView (URect (0, 0, 200, 40), false));
	auto* left = new UView (URect (0, 0, 100, 40));
	left->setSizeMode (UView::kAttachLeft | UView::kAttachRight);
	auto* right = new UView (URect (0, 0, 100, 40));
	right->setSizeMode (UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
	group->addView (left);
	group->addView (right);
	EXPECT_EQ (Rect (right->getFrame ()), Rect (100, 0, 200, 40));
	group->attached (nullptr);
	group->setFrame (URect (0, 0, 260, 50), false);
	EXPECT_EQ (Rect (left->getFrame ()), Rect (0, 0, 130, 40));
	// Attached at the bottom but not the top: it moves down by the extra height.
	EXPECT_EQ (Rect (right->getFrame ()), Rect (130, 10, 260, 50));
}
