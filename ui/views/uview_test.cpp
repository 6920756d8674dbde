#include "ui/views/uview.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "storage/fattributes.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/iscrollview.h"

#include <gtest/gtest.h>

#include <utility>

#include <thread>
#include <vector>

namespace {

bool sameRect (const Rect& a, const Rect& b)
{
	return a.equals (b);
}

// Records what reaches it: invalidated areas and client size changes.
template <class Base> class ProbeOf : public Base
{
public:
	using Base::Base;
	std::vector<URect> invalid;
	std::vector<std::pair<URect, URect>> sizeChanges; // (old, new) client
	int* destroyed = nullptr;
	int32 maxWidth = 1 << 30;
	int32 minWidth = 0;

	~ProbeOf () override
	{
		if (destroyed)
			(*destroyed)++;
	}
	bool invalidateRect (const URect& area) override
	{
		invalid.push_back (area);
		return Base::invalidateRect (area);
	}
	void clientSizeChanged (const URect& oldClient) override
	{
		sizeChanges.emplace_back (oldClient, this->getClientRect ());
		Base::clientSizeChanged (oldClient);
	}
	bool setFrame (const URect& r, bool inval) override
	{
		URect limited (r);
		if (limited.getWidth () > maxWidth)
			limited.right = limited.left + maxWidth;
		return Base::setFrame (limited, inval);
	}
	bool constrainSize (URect& proposed) override
	{
		if (proposed.getWidth () >= minWidth)
			return true;
		proposed.right = proposed.left + minWidth;
		return false;
	}
};

uint32 viewRefs (FObject* o)
{
	o->addRef ();
	return o->release ();
}

using ProbeView = ProbeOf<UView>;

// A window without platform window, shown, placed by its frame alone.
class PlainWindow : public UWindow
{
public:
	explicit PlainWindow (const URect& size = URect (), const char16* name = nullptr)
	{
		frame = size;
		updateClientRect ();
		UView::setName (name);
	}
	int32 getWindowType () const override { return kDocumentWindow; }
	bool keepsOnScreen () const override { return false; }
	// Sized like a view: the frame is all there is.
	bool setFrame (const URect& r, bool inval) override { return UView::setFrame (r, inval); }
};

// A root window that records what reaches it and sits at a screen position.
class RootWindow : public ProbeOf<PlainWindow>
{
public:
	using ProbeOf<PlainWindow>::ProbeOf;
	UPoint screenPosition;
	std::vector<UView*> forgotten;

	bool invalidateRect (const URect& area) override
	{
		invalid.push_back (area);
		return true;
	}
	void localToScreen (UPoint& p) const override
	{
		p.x += screenPosition.x;
		p.y += screenPosition.y;
	}
	void forgetView (UView* view) override { forgotten.push_back (view); }
};

// A named view class for the class searches.
class TestPanel : public ProbeView
{
public:
	DECLARE_CMCLASS (TestPanel, UView)
	using ProbeView::ProbeView;
	int32 sizeCalls = 0;
	int32 moveCalls = 0;
	int32 stored = 0;
	void ancestorSizeChanged () override { sizeCalls++; }
	void moved () override
	{
		moveCalls++;
		ProbeView::moved ();
	}
	bool storeAttributes (FAttributes& a) override
	{
		a.setInt ("Stored", stored);
		return true;
	}
	bool loadAttributes (FAttributes& a) override { return a.getInt32 ("Stored", stored); }
};

// A view that scrolls: answers IScrollView and records the requests.
class TestScroller : public ProbeView, public IScrollView
{
public:
	using ProbeView::ProbeView;
	std::vector<URect> asked;
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IScrollView::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IScrollView*> (this);
			return kResultOk;
		}
		return ProbeView::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return ProbeView::addRef (); }
	uint32 release () override { return ProbeView::release (); }
	bool makeVisible (const URect& rect, int32) override
	{
		asked.push_back (rect);
		return true;
	}
	bool scrollByPage (int32) override { return false; }
};

class NameFilter : public UViewFilter
{
public:
	explicit NameFilter (const char16* prefix) : prefix (prefix) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override { return !prefix || view->getName ().startsWith (prefix); }
	const char16* prefix;
};

} // namespace

DEFINE_FCLASS (TestPanel, &UView::metaClass, 1);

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
	EXPECT_EQ (viewRefs (a), 1u); // the parent holds the only reference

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
	RootWindow root (URect (0, 0, 100, 100));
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

TEST (UView, ShowingHidingAndAttaching)
{
	RootWindow window (URect (0, 0, 200, 200));
	auto* a = new ProbeView (URect (10, 10, 50, 50));
	// Shown but without a chain up to a visible window: not visible.
	EXPECT_TRUE (a->isShown ());
	EXPECT_FALSE (a->isVisible ());
	window.addView (a);
	EXPECT_TRUE (a->isVisible ());
	EXPECT_FALSE (a->isAttached ()); // the window itself is not attached yet
	window.attached (nullptr);
	EXPECT_TRUE (a->isAttached ());

	// open on a shown view does nothing, even when it is not attached.
	UView loose (URect (0, 0, 5, 5));
	EXPECT_TRUE (loose.open ());
	EXPECT_FALSE (loose.isAttached ());

	// A hidden view inserted into an attached parent is attached at once and
	// its frame invalidated; its own subview waits until it is shown.
	auto* hidden = new ProbeView (URect (60, 60, 80, 80));
	auto* inner = new UView (URect (0, 0, 5, 5));
	hidden->addView (inner);
	hidden->close ();
	window.invalid.clear ();
	window.addView (hidden);
	EXPECT_TRUE (hidden->isAttached ());
	EXPECT_FALSE (inner->isAttached ());
	ASSERT_EQ (window.invalid.size (), 1u);
	EXPECT_TRUE (sameRect (window.invalid[0], URect (60, 60, 80, 80)));
	// Opening it attaches the subview and repaints it, so it appears.
	window.invalid.clear ();
	hidden->open ();
	EXPECT_TRUE (inner->isAttached ());
	ASSERT_EQ (window.invalid.size (), 1u);

	// close detaches and repaints; the window forgets the view.
	window.invalid.clear ();
	hidden->close ();
	EXPECT_FALSE (hidden->isAttached ());
	EXPECT_FALSE (inner->isAttached ());
	EXPECT_EQ (window.invalid.size (), 1u);
	EXPECT_NE (std::find (window.forgotten.begin (), window.forgotten.end (), hidden), window.forgotten.end ());

	// Removing detaches but keeps the shown flag; re-adding attaches again.
	EXPECT_TRUE (window.removeView (a));
	EXPECT_FALSE (a->isAttached ());
	EXPECT_TRUE (a->isShown ());
	window.addView (a);
	EXPECT_TRUE (a->isAttached ());

	// Marking and enabling repaint the frame in the parent once per change.
	window.invalid.clear ();
	a->setMarked (true);
	a->setMarked (true);
	a->setEnabled (false);
	a->setEnabled (false);
	ASSERT_EQ (window.invalid.size (), 2u);
	EXPECT_TRUE (sameRect (window.invalid[1], URect (10, 10, 50, 50)));
	EXPECT_FALSE (a->activate (true));
}

TEST (UView, SearchesAndFilters)
{
	RootWindow window (URect (0, 0, 100, 100));
	auto* back = new TestPanel (URect (0, 0, 60, 60), u"back");
	auto* front = new ProbeView (URect (20, 20, 80, 80), u"front");
	auto* deep = new TestPanel (URect (5, 5, 15, 15), u"deep");
	auto* off = new ProbeView (URect (0, 0, 100, 100), u"off");
	window.addView (back);
	window.addView (front);
	front->addView (deep);
	window.addView (off);
	off->close ();

	// The point (30, 30) lies in both; the later one wins, hidden views are
	// skipped, deep descends with the point in client coordinates.
	EXPECT_EQ (window.findViewAt (UPoint (30, 30), false), front);
	EXPECT_EQ (window.findViewAt (UPoint (30, 30), true), deep);
	EXPECT_EQ (window.findViewAt (UPoint (10, 10), true), back);
	NameFilter onlyBack (u"back");
	EXPECT_EQ (window.findViewAt (UPoint (30, 30), true, &onlyBack), back);
	NameFilter none (u"zzz");
	EXPECT_EQ (window.findViewAt (UPoint (30, 30), true, &none), nullptr);

	CmArray hits;
	EXPECT_TRUE (window.collectViewsAt (UPoint (30, 30), hits, true));
	ASSERT_EQ (hits.size (), 4);
	EXPECT_EQ (hits.at (0), &window);
	EXPECT_EQ (hits.at (1), back);
	EXPECT_EQ (hits.at (2), front);
	EXPECT_EQ (hits.at (3), deep);

	// Class searches use type tests with bases; exact class for ancestors.
	CmArray panels;
	EXPECT_TRUE (window.collectViewsOfClass ("TestPanel", panels, true));
	EXPECT_EQ (panels.size (), 2);
	CmArray shallow;
	window.collectViewsOfClass ("TestPanel", shallow, false);
	EXPECT_EQ (shallow.size (), 1);
	EXPECT_EQ (deep->findAncestorOfClass ("UView"), front); // exact class only
	EXPECT_EQ (deep->findAncestorOfClass ("TestPanel"), nullptr);
	back->removeView (nullptr);
	NameFilter any (nullptr);
	EXPECT_EQ (deep->findAncestor (&any), front);
	EXPECT_EQ (deep->findAncestor (&any, true), &window);
	EXPECT_EQ (window.findView (&onlyBack, false), back);
	NameFilter d (u"de");
	EXPECT_EQ (window.findView (&d, false), nullptr);
	EXPECT_EQ (window.findView (&d, true), deep);

	// Child scans ignore views that are not subviews.
	EXPECT_EQ (window.findNextChild (&any, back), front);
	EXPECT_EQ (window.findNextChild (&any, deep), nullptr);
	EXPECT_EQ (window.findPreviousChild (&any, front), back);
	EXPECT_EQ (window.findLastChild (&any), off);

	// Focus order: descendants before the view; hidden, disabled, excluded
	// and clipped-away views are left out.
	for (UView* v : {static_cast<UView*> (back), static_cast<UView*> (front), static_cast<UView*> (deep)})
		v->setWantsFocus (true);
	EXPECT_EQ (window.findFirstFocusable (0), back);
	EXPECT_EQ (window.findLastFocusable (0), deep); // backwards, descendants first
	UFindFocusFilter focus (0);
	EXPECT_EQ (window.findNextInTree (&focus, back), deep);
	EXPECT_EQ (window.findNextInTree (&focus, deep), front);
	EXPECT_EQ (window.findNextInTree (&focus, front), nullptr);
	EXPECT_EQ (window.findPreviousInTree (&focus, deep), front);
	EXPECT_EQ (window.findPreviousInTree (&focus, front), back);
	back->setFocusExcluded (1, true);
	EXPECT_EQ (window.findFirstFocusable (1), deep);
	EXPECT_EQ (window.findFirstFocusable (0), back);
	deep->setFrame (URect (200, 200, 210, 210), false); // outside the parent
	EXPECT_EQ (window.findFirstFocusable (1), front);
	front->setEnabled (false);
	EXPECT_EQ (window.findFirstFocusable (1), nullptr);

	// Innermost: a view none of whose own subviews was added.
	CmArray innermost;
	EXPECT_TRUE (window.collectInnermost (&any, innermost));
	ASSERT_EQ (innermost.size (), 3);
	EXPECT_EQ (innermost.at (0), back);
	EXPECT_EQ (innermost.at (1), deep);
	EXPECT_EQ (innermost.at (2), off);
}

TEST (UView, AncestorNotificationsUseRelays)
{
	RootWindow window (URect (0, 0, 100, 100));
	window.attached (nullptr);
	auto* l1 = new UView (URect (0, 0, 100, 100));
	auto* l2 = new UView (URect (0, 0, 100, 100));
	auto* l3 = new UView (URect (0, 0, 100, 100));
	auto* listener = new TestPanel (URect (0, 0, 10, 10));
	listener->setFlag (UView::kWantsAncestorSize | UView::kWantsAncestorMove, true);
	l1->addView (l2);
	l2->addView (l3);
	l3->addView (listener);
	window.addView (l1);

	for (UView* v : {l1, l2, l3})
		EXPECT_TRUE (v->hasFlag (UView::kRelaysAncestorSize | UView::kRelaysAncestorMove));
	EXPECT_EQ (window.getDependents (UView::kAncestorSizeDependents, false)->size (), 1);

	window.setFrame (URect (0, 0, 120, 100), false);
	EXPECT_EQ (listener->sizeCalls, 1);
	l1->setFrame (URect (5, 5, 105, 105), false);
	EXPECT_EQ (listener->sizeCalls, 2);
	EXPECT_EQ (listener->moveCalls, 1);

	// A copy takes neither the ancestor lists nor the relay bits.
	UView* copy = l2->clone ();
	EXPECT_EQ (copy->getDependents (UView::kAncestorSizeDependents, false), nullptr);
	EXPECT_FALSE (copy->hasFlag (UView::kRelaysAncestorSize));
	copy->release ();

	// Detaching clears the relay bits again.
	window.removeView (l1);
	for (UView* v : {l1, l2, l3})
		EXPECT_FALSE (v->hasFlag (UView::kRelaysAncestorSize | UView::kRelaysAncestorMove));
	EXPECT_TRUE (window.getDependents (UView::kAncestorSizeDependents, false)->isEmpty ());
	l1->release ();
}

namespace {

/** Takes its sibling away (and releases it) as it is detached, as a time
 * view takes its cursor's overlay from their parent. */
class TakesSiblingAway : public UView
{
public:
	using UView::UView;
	UView* sibling = nullptr;
	bool detached (UView* oldParent) override
	{
		if (sibling && parent && parent->removeView (sibling))
			std::exchange (sibling, nullptr)->release ();
		return UView::detached (oldParent);
	}
};

} // namespace

TEST (UView, AChildTakenAwayWhileItsParentDetachesLeavesNoAncestorEntry)
{
	// The parent detaches (its window hides): a child's detach removes the
	// sibling that hears ancestor sizes. Its entry goes with it, so a later
	// resize reaches no released view.
	RootWindow window (URect (0, 0, 100, 100));
	window.attached (nullptr);
	auto* host = new UView (URect (0, 0, 100, 100));
	auto* taker = new TakesSiblingAway (URect (0, 0, 50, 50));
	auto* listener = new TestPanel (URect (0, 0, 10, 10));
	listener->setFlag (UView::kWantsAncestorSize, true);
	taker->sibling = listener;
	host->addView (taker);
	host->addView (listener);
	window.addView (host);
	ASSERT_EQ (host->getDependents (UView::kAncestorSizeDependents, false)->size (), 1);
	EXPECT_TRUE (host->close ());
	EXPECT_EQ (taker->sibling, nullptr) << "taken away while the host detached";
	EXPECT_TRUE (host->getDependents (UView::kAncestorSizeDependents, false)->isEmpty ());
	EXPECT_FALSE (host->hasFlag (UView::kRelaysAncestorSize));
	EXPECT_TRUE (window.getDependents (UView::kAncestorSizeDependents, false)->isEmpty ());
	host->setFrame (URect (0, 0, 120, 100), false); // reaches no released view
}

TEST (UView, ViewStateStoresAndRestoresRememberedViews)
{
	UView plain (URect (0, 0, 50, 40));
	plain.addView (new UView (URect (0, 0, 5, 5)));
	FAttributes a;
	plain.storeViewState (a);
	EXPECT_TRUE (a.hasAttribute ("ClientSize"));
	EXPECT_TRUE (a.hasAttribute ("FrameRect"));
	EXPECT_FALSE (a.hasAttribute ("SubViews"));

	// Two remembered views at depths 1 and 2, stored breadth first.
	auto build = [] (UView& root, TestPanel*& top, TestPanel*& nested) {
		top = new TestPanel (URect (0, 0, 100, 20));
		top->setSizeMode (0x500);
		top->setFlag (UView::kRemembered, true);
		auto* box = new UView (URect (0, 30, 100, 80));
		nested = new TestPanel (URect (0, 0, 10, 10));
		nested->setFlag (UView::kRemembered, true);
		box->addView (nested);
		root.addView (box);
		root.addView (top);
	};
	UView source (URect (0, 0, 100, 100));
	TestPanel *top = nullptr, *nested = nullptr;
	build (source, top, nested);
	top->stored = 7;
	nested->stored = 9;
	FAttributes state;
	source.storeViewState (state);
	EXPECT_EQ (state.countList ("SubViews"), 2);

	// Restoring into a tree of another size: the remembered views get their
	// attributes while the frame passes through the stored size.
	UView target (URect (0, 0, 150, 100));
	TestPanel *top2 = nullptr, *nested2 = nullptr;
	build (target, top2, nested2);
	EXPECT_TRUE (target.restoreViewState (state));
	EXPECT_EQ (top2->stored, 7);
	EXPECT_EQ (nested2->stored, 9);
	EXPECT_TRUE (sameRect (target.getFrame (), URect (0, 0, 150, 100)));
	// The stretching view went to the stored width and came back with it.
	EXPECT_TRUE (sameRect (top2->getFrame (), URect (0, 0, 100, 20)));

	// A different number of remembered views restores none of them; a
	// missing "FrameRect" refuses.
	nested2->setFlag (UView::kRemembered, false);
	top2->stored = 0;
	EXPECT_TRUE (target.restoreViewState (state));
	EXPECT_EQ (top2->stored, 0);
	FAttributes empty;
	EXPECT_FALSE (target.restoreViewState (empty));
}

TEST (UView, TipsDesktopListenersAndScheme)
{
	UView view (URect (0, 0, 10, 10));
	EXPECT_FALSE (view.hasTooltip ());
	view.setTipexID ("mixer.fader");
	EXPECT_TRUE (view.hasTooltip ());
	EXPECT_STREQ (view.getTipexID (), "mixer.fader");
	UView* copy = view.clone ();
	EXPECT_STREQ (copy->getTipexID (), "mixer.fader");
	copy->release ();
	view.setTipexID (nullptr);
	EXPECT_EQ (view.getTipexID (), nullptr);
	EXPECT_EQ (view.getScheme (), UDelegatingScheme::current ());

	struct Listener : UView
	{
		std::vector<int32> heard;
		void desktopNotify (const int32& now) override { heard.push_back (now); }
	};
	UDesktop desktop;
	auto* listener = new Listener;
	listener->listenToDesktop (true);
	listener->listenToDesktop (true);
	desktop.notifyListeners (16);
	ASSERT_EQ (listener->heard.size (), 1u);
	EXPECT_EQ (listener->heard[0], 16);
	listener->release (); // leaves the list as it goes
	EXPECT_FALSE (desktop.isListener (listener));
	desktop.notifyListeners (32);
}

TEST (UView, ScreenConversionsAndVisibleParts)
{
	RootWindow window (URect (0, 0, 100, 100));
	window.screenPosition = UPoint (300, 200);
	auto* box = new UView (URect (10, 10, 60, 60));
	auto* leaf = new UView (URect (40, 45, 80, 80)); // partly outside box
	window.addView (box);
	box->addView (leaf);

	UPoint p (1, 2);
	leaf->localToScreen (p);
	EXPECT_EQ (p, UPoint (351, 257));
	leaf->screenToLocal (p);
	EXPECT_EQ (p, UPoint (1, 2));
	UPoint q (0, 0);
	leaf->screenToFrame (q);
	EXPECT_EQ (q, UPoint (-350, -255));
	leaf->frameToScreen (q);
	EXPECT_EQ (q, UPoint (0, 0));

	URect visible;
	EXPECT_TRUE (leaf->getVisibleRect (visible));
	EXPECT_TRUE (sameRect (visible, URect (0, 0, 10, 5)));
	leaf->setFrame (URect (70, 70, 80, 80), false); // wholly outside
	EXPECT_FALSE (leaf->getVisibleRect (visible));
	EXPECT_FALSE (leaf->getVisibleFrameRect (visible));
}

TEST (UView, StacksMakeRoomAndCloseGaps)
{
	UView column (URect (0, 0, 100, 200));
	auto* a = new UView (URect (0, 0, 100, 20));
	auto* b = new UView (URect (0, 20, 100, 40));
	auto* fill = new UView (URect (0, 40, 100, 100));
	fill->setSizeMode (0xA00); // stretches vertically
	auto* below = new UView (URect (0, 100, 100, 120));
	auto* aside = new UView (URect (150, 20, 160, 40)); // no horizontal overlap
	for (UView* v : {a, b, fill, below, aside})
		column.addView (v);

	// A 10-pixel view at b's place with gap 4: b moves down by 14, the
	// stretching view absorbs the shift at its top edge, what lies below it
	// stays, and the unrelated view stays.
	auto* added = new UView (URect (0, 20, 100, 30));
	const int32 flags = UView::kVerticalStack | UView::kAfterGivesWay;
	column.insertViewMakingRoom (added, 4, flags);
	EXPECT_EQ (column.getLastChild (), added);
	EXPECT_TRUE (sameRect (a->getFrame (), URect (0, 0, 100, 20)));
	EXPECT_TRUE (sameRect (b->getFrame (), URect (0, 34, 100, 54)));
	EXPECT_TRUE (sameRect (fill->getFrame (), URect (0, 54, 100, 100)));
	EXPECT_TRUE (sameRect (below->getFrame (), URect (0, 100, 100, 120)));
	EXPECT_TRUE (sameRect (aside->getFrame (), URect (150, 20, 160, 40)));

	// Removing it closes the gap again; the view is handed back.
	column.removeViewClosingGap (added, flags);
	EXPECT_EQ (added->getParent (), nullptr);
	EXPECT_TRUE (sameRect (b->getFrame (), URect (0, 20, 100, 40)));
	EXPECT_TRUE (sameRect (fill->getFrame (), URect (0, 40, 100, 100)));
	added->release ();

	// A view that meets no sibling is only added; a row where the siblings
	// before give way moves them left.
	auto* free = new UView (URect (0, 150, 100, 160));
	column.insertViewMakingRoom (free, 4, flags);
	EXPECT_TRUE (sameRect (below->getFrame (), URect (0, 100, 100, 120)));
	UView row (URect (0, 0, 300, 20));
	auto* left = new UView (URect (100, 0, 150, 20));
	row.addView (left);
	row.insertViewMakingRoom (new UView (URect (140, 0, 160, 20)), 0, 0);
	EXPECT_TRUE (sameRect (left->getFrame (), URect (80, 0, 130, 20)));
}

TEST (UView, MakeRectVisibleAsksTheNearestScrollView)
{
	auto* scroller = new TestScroller (URect (0, 0, 100, 100));
	auto* target = new UView (URect (0, 0, 500, 500));
	auto* row = new UView (URect (0, 50, 500, 70));
	auto* cell = new UView (URect (30, 2, 60, 18));
	scroller->addView (target);
	target->addView (row);
	row->addView (cell);

	// The target's own subview (grandchild of the scroll view) asks directly.
	EXPECT_TRUE (row->makeRectVisible (URect (0, 0, 10, 10), 0));
	// Deeper views pass the rectangle up in their parent's coordinates.
	EXPECT_TRUE (cell->makePointVisible (UPoint (1, 1), 2));
	ASSERT_EQ (scroller->asked.size (), 2u);
	EXPECT_TRUE (sameRect (scroller->asked[0], URect (0, 0, 10, 10)));
	EXPECT_TRUE (sameRect (scroller->asked[1], URect (31, 3, 31, 3)));
	UView alone (URect (0, 0, 5, 5));
	EXPECT_FALSE (alone.makeRectVisible (URect (0, 0, 1, 1), 0));
	scroller->release ();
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

// A view kept in one place of memory, so the next one lands at its address
// as the allocator would often place it.
struct ViewInPlace : UView
{
	ViewInPlace () : UView (URect (0, 0, 10, 10)) {}
	static void operator delete (void*) {}
};

// Hears everything and never lets go, like an overlay drawing that only
// forgets its window when told it goes.
struct StubbornViewListener : FObject
{
	std::vector<int32> heard;
	void update (FUnknown*, int32 message) override { heard.push_back (message); }
};

TEST (UView, AGoneViewTakesItsDependentsAlong)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	alignas (ViewInPlace) static unsigned char storage[sizeof (ViewInPlace)];
	auto stubborn = IPtr<StubbornViewListener>::adopt (new StubbornViewListener);
	auto* first = new (storage) ViewInPlace;
	UpdateHandler::instance ()->addDependent (static_cast<FObject*> (first), stubborn.get ());
	first->release ();
	ASSERT_EQ (stubborn->heard, (std::vector<int32>{IDependent::kDestroyed}));

	auto* second = new (storage) ViewInPlace;
	second->release ();
	EXPECT_EQ (stubborn->heard.size (), 1u) << "the dependent of the gone view heard its successor go";
}

// A child whose attach removes and releases a sibling (as a scroll view's
// client hides a bar when it takes its size) leaves the walk safe: the
// removed sibling is not attached and not read after it went.
TEST (UView, AChildsAttachMayRemoveASibling)
{
	struct Remover : UView
	{
		using UView::UView;
		UView* victim = nullptr;
		bool attached (UView* newParent) override
		{
			if (victim && getParent ())
			{
				UView* gone = victim;
				victim = nullptr;
				getParent ()->removeView (gone);
				gone->release ();
			}
			return UView::attached (newParent);
		}
	};
	RootWindow root (URect (0, 0, 100, 100));
	auto* holder = new UView (URect (0, 0, 50, 50));
	auto* remover = new Remover (URect (0, 0, 10, 10));
	auto* sibling = new UView (URect (10, 10, 20, 20));
	holder->addView (remover);
	holder->addView (sibling);
	remover->victim = sibling;
	root.addView (holder);
	root.attached (nullptr);
	EXPECT_TRUE (remover->isAttached ());
	EXPECT_EQ (holder->countChildren (), 1);
}

// One walk up the tree finds what getWindow, isVisible, getVisibleRect,
// getWindowOffset and isEnabled find a walk each; parts invalidated
// through it reach the window as invalidateRect's, the window asked once
// for all of them (a meter's band and two peak segments); a view clipped
// away or hidden finds nothing and marks nothing.
TEST (UView, APlacementAnswersWhatTheSeparateWalksAnswer)
{
	class CountingWindow : public RootWindow
	{
	public:
		using RootWindow::RootWindow;
		mutable int32 asked = 0;
		bool isVisible () const override
		{
			asked++;
			return RootWindow::isVisible ();
		}
	};
	const struct
	{
		const char* what;
		URect meter;
		bool boxShown, boxEnabled, found;
	} cases[] = {
	    {"in view", URect (10, 10, 60, 90), true, true, true},
	    {"half out of the box", URect (80, 60, 130, 140), true, true, true},
	    {"in a disabled box", URect (10, 10, 60, 90), true, false, true},
	    {"scrolled out of sight", URect (10, 200, 60, 280), true, true, false},
	    {"in a hidden box", URect (10, 10, 60, 90), false, true, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		CountingWindow window (URect (0, 0, 200, 200));
		auto* box = new ProbeView (URect (20, 30, 120, 130));
		auto* meter = new ProbeView (c.meter);
		window.addView (box);
		box->addView (meter);
		box->setFlag (UView::kShown, c.boxShown);
		box->setEnabled (c.boxEnabled);
		window.invalid.clear ();
		window.asked = 0;
		UView::Placement placement;
		ASSERT_EQ (meter->findPlacement (placement), c.found);
		const URect parts[] = {URect (0, 0, 50, 4), URect (0, 20, 50, 22), URect (0, 40, 50, 42)};
		if (c.found)
		{
			URect visible;
			meter->getVisibleRect (visible);
			UPoint offset;
			meter->getWindowOffset (offset);
			EXPECT_EQ (placement.window, meter->getWindow ());
			EXPECT_TRUE (sameRect (placement.visible, visible));
			EXPECT_EQ (placement.offset.x, offset.x);
			EXPECT_EQ (placement.offset.y, offset.y);
			EXPECT_EQ (placement.enabled, meter->isEnabled ());
			EXPECT_EQ (window.asked, 1) << "the window asked once";
		}
		// What the parts mark, through the placement and one by one.
		meter->invalidateParts (placement, parts, 3);
		const std::vector<URect> together = window.invalid;
		window.invalid.clear ();
		for (const URect& part : parts)
			meter->invalidateRect (part);
		ASSERT_EQ (together.size (), window.invalid.size ());
		for (size_t i = 0; i < together.size (); i++)
			EXPECT_TRUE (sameRect (together[i], window.invalid[i]));
		if (!c.found)
		{
			EXPECT_TRUE (together.empty ()) << "nothing marked";
		}
	}
}
