#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

bool sameRect (const Rect& a, const Rect& b)
{
	return a.equals (b);
}

// Records what reaches it: invalidated areas and client size changes.
class ProbeView : public UView
{
public:
	using UView::UView;
	std::vector<URect> invalid;
	std::vector<std::pair<URect, URect>> sizeChanges; // (old, new) client
	int* destroyed = nullptr;
	int32 maxWidth = 1 << 30;
	int32 minWidth = 0;

	~ProbeView () override
	{
		if (destroyed)
			(*destroyed)++;
	}
	void invalidateRect (const URect& area) override
	{
		invalid.push_back (area);
		UView::invalidateRect (area);
	}
	void clientSizeChanged (const URect& oldClient) override
	{
		sizeChanges.emplace_back (oldClient, getClientRect ());
		UView::clientSizeChanged (oldClient);
	}
	bool setFrame (const URect& r, bool inval) override
	{
		URect limited (r);
		if (limited.getWidth () > maxWidth)
			limited.right = limited.left + maxWidth;
		return UView::setFrame (limited, inval);
	}
	bool constrainSize (URect& proposed) override
	{
		if (proposed.getWidth () >= minWidth)
			return true;
		proposed.right = proposed.left + minWidth;
		return false;
	}
};

uint32 refs (FObject* o)
{
	o->addRef ();
	return o->release ();
}

} // namespace

TEST (UView, SizeModesFollowTheParentsResize)
{
	struct Case
	{
		uint32 mode;
		URect grown;  // parent 100x100 -> 120x115
		URect shrunk; // parent 100x100 -> 90x95
	};
	const Case cases[] = {
	    {0x000, {10, 10, 30, 30}, {10, 10, 30, 30}}, {0x100, {10, 10, 30, 30}, {10, 10, 30, 30}},
	    {0x200, {10, 10, 30, 30}, {10, 10, 30, 30}}, {0x400, {30, 10, 50, 30}, {0, 10, 20, 30}},
	    {0x500, {10, 10, 50, 30}, {10, 10, 20, 30}}, {0x800, {10, 25, 30, 45}, {10, 5, 30, 25}},
	    {0xA00, {10, 10, 30, 45}, {10, 10, 30, 25}}, {0x600, {30, 10, 50, 30}, {0, 10, 20, 30}},
	    {0xC00, {30, 25, 50, 45}, {0, 5, 20, 25}},   {0xF00, {10, 10, 50, 45}, {10, 10, 20, 25}},
	};
	for (const Case& c : cases)
	{
		for (bool grow : {true, false})
		{
			SCOPED_TRACE (testing::Message () << "mode 0x" << std::hex << c.mode << (grow ? " grow" : " shrink"));
			ProbeView parent (URect (0, 0, 100, 100));
			auto* child = new ProbeView (URect (10, 10, 30, 30));
			child->setSizeMode (c.mode);
			ASSERT_TRUE (parent.addView (child));
			parent.setFrame (grow ? URect (0, 0, 120, 115) : URect (0, 0, 90, 95), false);
			const URect& want = grow ? c.grown : c.shrunk;
			EXPECT_TRUE (sameRect (child->getFrame (), want));
			EXPECT_EQ (child->getClientRect ().getWidth (), want.getWidth ());
			EXPECT_EQ (child->sizeChanges.size (), c.mode & 0xC00 ? 1u : 0u);
		}
	}
}

TEST (UView, LayoutRespectsSuspensionHiddenViewsNotifyAlwaysAndLocks)
{
	ProbeView parent (URect (0, 0, 100, 100));
	auto* hidden = new ProbeView (URect (0, 0, 10, 10));
	hidden->setSizeMode (0xF00);
	hidden->close ();
	auto* listener = new ProbeView (URect (5, 5, 15, 15));
	listener->setNotifyAlways (true);
	auto* locked = new ProbeView (URect (0, 0, 10, 10));
	locked->setSizeMode (0xF00);
	locked->setFlag (UView::kFrameLocked, true);
	parent.addView (hidden);
	parent.addView (listener);
	parent.addView (locked);
	parent.setFlag (UView::kLayoutShownOnly, true);

	parent.setFrame (URect (0, 0, 110, 100), false);
	EXPECT_TRUE (sameRect (hidden->getFrame (), URect (0, 0, 10, 10)));
	EXPECT_TRUE (sameRect (locked->getFrame (), URect (0, 0, 10, 10)));
	ASSERT_EQ (listener->sizeChanges.size (), 1u);
	EXPECT_TRUE (sameRect (listener->sizeChanges[0].first, listener->sizeChanges[0].second));
	EXPECT_FALSE (locked->setFrame (URect (0, 0, 20, 20), false));

	// Without 0x8000 the hidden view follows; with 0x20 nothing moves.
	parent.setFlag (UView::kLayoutShownOnly, false);
	parent.setFrame (URect (0, 0, 120, 100), false);
	EXPECT_TRUE (sameRect (hidden->getFrame (), URect (0, 0, 20, 10)));
	parent.suspendChildLayout (true);
	parent.setFrame (URect (0, 0, 130, 100), false);
	EXPECT_TRUE (sameRect (hidden->getFrame (), URect (0, 0, 20, 10)));
	EXPECT_EQ (listener->sizeChanges.size (), 2u);
}

TEST (UView, SetFrameInvalidatesOnlyWhatChanged)
{
	ProbeView parent (URect (0, 0, 200, 200));
	auto* child = new ProbeView (URect (10, 10, 50, 40));
	parent.addView (child);

	// Growing in place: the right strip (one pixel left of the old edge) and
	// the bottom strip, not the whole frame.
	child->setFrame (URect (10, 10, 60, 50), true);
	ASSERT_EQ (parent.invalid.size (), 2u);
	EXPECT_TRUE (sameRect (parent.invalid[0], URect (49, 10, 60, 50)));
	EXPECT_TRUE (sameRect (parent.invalid[1], URect (10, 39, 50, 50)));

	// Shrinking only the width: no bottom strip.
	parent.invalid.clear ();
	child->setFrame (URect (10, 10, 40, 50), true);
	ASSERT_EQ (parent.invalid.size (), 1u);
	EXPECT_TRUE (sameRect (parent.invalid[0], URect (39, 10, 60, 50)));

	// Moving: old frame, then new frame.
	parent.invalid.clear ();
	child->setFrame (URect (20, 20, 50, 60), true);
	ASSERT_EQ (parent.invalid.size (), 2u);
	EXPECT_TRUE (sameRect (parent.invalid[0], URect (10, 10, 40, 50)));
	EXPECT_TRUE (sameRect (parent.invalid[1], URect (20, 20, 50, 60)));

	// Not asked to invalidate, or an equal frame: nothing.
	parent.invalid.clear ();
	child->setFrame (URect (0, 0, 5, 5), false);
	EXPECT_TRUE (child->setFrame (URect (0, 0, 5, 5), true));
	EXPECT_TRUE (parent.invalid.empty ());

	// A subview's invalidation reaches the parent in the parent's coordinates.
	child->invalidateRect (URect (1, 1, 3, 3));
	ASSERT_EQ (parent.invalid.size (), 1u);
	EXPECT_TRUE (sameRect (parent.invalid[0], URect (1, 1, 3, 3)));
	child->setFrame (URect (7, 8, 20, 20), false);
	parent.invalid.clear ();
	child->invalidateRect (URect (1, 1, 3, 3));
	EXPECT_TRUE (sameRect (parent.invalid[0], URect (8, 9, 10, 11)));
}

TEST (UView, SizeToFitGrowByAndConstrain)
{
	// sizeToFit (-1, 0) changes only the height; its own subviews stay.
	UView box (URect (0, 0, 100, 100));
	auto* a = new UView (URect (0, 0, 30, 20));
	a->setSizeMode (0xF00);
	auto* b = new UView (URect (10, 20, 150, 70));
	box.addView (a);
	box.addView (b);
	box.sizeToFit (-1, 0);
	EXPECT_TRUE (sameRect (box.getFrame (), URect (0, 0, 100, 70)));
	EXPECT_TRUE (sameRect (a->getFrame (), URect (0, 0, 30, 20)));
	EXPECT_FALSE (box.hasFlag (UView::kLayoutSuspended));
	box.sizeToFit (5, -1);
	EXPECT_TRUE (sameRect (box.getFrame (), URect (0, 0, 155, 70)));

	// growBy inside a root limited to 110 pixels wide: every level grows by
	// the reached amount, which comes back in dx, dy.
	ProbeView root (URect (0, 0, 100, 100));
	root.maxWidth = 110;
	auto* mid = new UView (URect (0, 0, 50, 50));
	auto* leaf = new UView (URect (0, 0, 20, 20));
	root.addView (mid);
	mid->addView (leaf);
	int32 dx = 30, dy = 5;
	leaf->growBy (dx, dy);
	EXPECT_EQ (dx, 10);
	EXPECT_EQ (dy, 5);
	EXPECT_TRUE (sameRect (root.getFrame (), URect (0, 0, 110, 105)));
	EXPECT_TRUE (sameRect (mid->getFrame (), URect (0, 0, 60, 55)));
	EXPECT_TRUE (sameRect (leaf->getFrame (), URect (0, 0, 30, 25)));
	EXPECT_FALSE (leaf->hasFlag (UView::kFrameLocked));

	// A size barrier stops the growth.
	mid->setSizeBarrier (true);
	dx = 4, dy = 4;
	leaf->growBy (dx, dy);
	EXPECT_TRUE (sameRect (mid->getFrame (), URect (0, 0, 60, 55)));
	EXPECT_TRUE (sameRect (leaf->getFrame (), URect (0, 0, 34, 29)));

	// resizeWithAncestors reports the reached size in wanted.
	mid->setSizeBarrier (false);
	URect wanted (0, 0, 200, 40);
	leaf->resizeWithAncestors (wanted, true);
	EXPECT_TRUE (sameRect (wanted, URect (0, 0, 34, 40)));

	// constrainSize: a stretching subview with a minimum width corrects the
	// proposal by what it could not follow.
	UView holder (URect (0, 0, 100, 100));
	auto* strict = new ProbeView (URect (0, 0, 60, 10));
	strict->minWidth = 50;
	strict->setSizeMode (0x500);
	holder.addView (strict);
	URect proposal (0, 0, 80, 100);
	EXPECT_FALSE (holder.constrainSize (proposal));
	EXPECT_TRUE (sameRect (proposal, URect (0, 0, 90, 100)));
	proposal = URect (0, 0, 120, 50);
	EXPECT_TRUE (holder.constrainSize (proposal));
	EXPECT_TRUE (sameRect (proposal, URect (0, 0, 120, 50)));
}

TEST (UView, TreeOwnershipOrderAndCoordinates)
{
	int destroyed = 0;
	auto* root = new ProbeView (URect (0, 0, 100, 100));
	auto* a = new ProbeView (URect (10, 20, 60, 70));
	auto* b = new ProbeView (URect (1, 2, 5, 6));
	auto* c = new ProbeView (URect (0, 0, 1, 1));
	for (ProbeView* v : {a, b, c})
		v->destroyed = &destroyed;

	EXPECT_FALSE (root->addView (nullptr));
	EXPECT_FALSE (root->insertView (1, a)); // index past the end
	EXPECT_TRUE (root->addView (a));
	EXPECT_FALSE (root->addView (a)); // already in a parent
	EXPECT_TRUE (a->addView (b));
	EXPECT_FALSE (b->addView (root)); // would make a cycle
	EXPECT_FALSE (b->addView (b));
	EXPECT_TRUE (root->insertView (0, c));
	EXPECT_EQ (refs (a), 1u); // the parent holds the only reference

	EXPECT_EQ (root->indexOfChild (a), 1);
	EXPECT_EQ (root->indexOfChild (nullptr), -1);
	EXPECT_EQ (root->getNextChild (c), a);
	EXPECT_EQ (root->getNextChild (a), nullptr);
	EXPECT_EQ (root->getPreviousChild (c), nullptr);
	EXPECT_EQ (b->getDepth (), 2);
	EXPECT_TRUE (root->containsView (b));
	EXPECT_FALSE (b->containsView (root));
	root->bringToFront (c);
	EXPECT_EQ (root->getLastChild (), c);
	root->sendToBack (c);
	EXPECT_EQ (root->getFirstChild (), c);

	UPoint p (3, 4);
	b->localToWindow (p);
	EXPECT_EQ (p, UPoint (14, 26));
	b->windowToLocal (p);
	EXPECT_EQ (p, UPoint (3, 4));

	// Visibility and enabling follow the ancestors; a root is not visible.
	EXPECT_FALSE (root->isVisible ());
	root->setEnabled (false);
	EXPECT_FALSE (b->isEnabled ());
	root->setEnabled (true);
	EXPECT_TRUE (b->isEnabled ());

	// removeView hands the reference back; the destructor releases the rest.
	EXPECT_TRUE (root->removeView (c));
	EXPECT_FALSE (root->removeView (c));
	EXPECT_EQ (c->getParent (), nullptr);
	EXPECT_EQ (destroyed, 0);
	c->release ();
	EXPECT_EQ (destroyed, 1);
	root->release ();
	EXPECT_EQ (destroyed, 3);
}

TEST (UView, AttachingMarksTheSubtreeAndInvalidates)
{
	ProbeView root (URect (0, 0, 100, 100));
	root.attached (nullptr);
	auto* a = new UView (URect (10, 10, 20, 20));
	auto* b = new UView (URect (0, 0, 5, 5));
	a->addView (b);
	root.addView (a);
	EXPECT_TRUE (b->isAttached ());
	ASSERT_EQ (root.invalid.size (), 1u);
	EXPECT_TRUE (sameRect (root.invalid[0], URect (10, 10, 20, 20)));
	root.removeView (a);
	EXPECT_FALSE (b->isAttached ());
	a->release ();

	// A copy has no parent, no subviews and is not attached.
	UView original (URect (1, 2, 3, 4), u"name");
	original.setSizeMode (0x500);
	original.attached (nullptr);
	UView* copy = original.clone ();
	EXPECT_TRUE (sameRect (copy->getFrame (), URect (1, 2, 3, 4)));
	EXPECT_EQ (copy->getSizeMode (), 0x500u);
	EXPECT_FALSE (copy->isAttached ());
	EXPECT_TRUE (copy->getName () == original.getName ());
	copy->release ();
}

#ifndef NDEBUG
TEST (UViewDeathTest, UseOffTheMainThreadAsserts)
{
	GTEST_FLAG_SET (death_test_style, "threadsafe");
	UView view (URect (0, 0, 10, 10));
	EXPECT_DEATH (
	    {
		    std::thread other ([&view] { view.setFrame (URect (0, 0, 20, 20), false); });
		    other.join ();
	    },
	    "main thread");
}
#endif
