/*
 * Arranges a view's subviews by style bits: as a row or column, in wrapped lines, in equal shares,
 * fitted to the available extent or aligned as table cells. layoutView picks the pass. The passes
 * walk a counted copy of the subview list, compute rectangles and set them as frames; the plain
 * pass then either sizes the view around its subviews or closes those that do not fit. Flow
 * carries the position and the shared-out free space for wrapping and stretching. The busy flag
 * turns away nested layouts while ancestors are fitted or table cells resized.
 */
#include "ui/views/uviewlayouter.h"

#include "ui/views/urowcolumn.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The axis numbers also index the two-element arrays in Flow, and 1 - axis gives the other axis.
constexpr int32 kX = 0;
constexpr int32 kY = 1;

int32 extentOf (const Rect& r, int32 axis)
{
	return axis == kX ? r.getWidth () : r.getHeight ();
}
int32 layouterNearOf (const Rect& r, int32 axis)
{
	return axis == kX ? r.left : r.top;
}
int32 layouterFarOf (const Rect& r, int32 axis)
{
	return axis == kX ? r.right : r.bottom;
}
void setExtent (Rect& r, int32 axis, int32 extent)
{
	if (axis == kX)
		r.right = r.left + extent;
	else
		r.bottom = r.top + extent;
}
Rect offsetBy (Rect r, const Point& p)
{
	r.left += p.x;
	r.right += p.x;
	r.top += p.y;
	r.bottom += p.y;
	return r;
}

/** The subviews, counted for the walk: a subview's setFrame may change the
 * list (a view that hides or removes views while it lays itself out). */
class ChildList
{
public:
	explicit ChildList (const UView* view) : views (view->getChildren ())
	{
		for (UView* v : views)
			v->addRef ();
	}
	~ChildList ()
	{
		for (UView* v : views)
			v->release ();
	}
	// A snapshot: an entry may have left the view by the time the walk reaches it. The walks that
	// set frames therefore compare getParent with the view first.
	std::vector<UView*> views;
};

/** Sets the flag for the lifetime of the object and puts the old state back. */
class SuspendLayout
{
public:
	// Keeping the old state makes nesting work: an inner object puts back true and leaves the
	// outer suspension in force.
	explicit SuspendLayout (UView* view) : view (view), was (view->hasFlag (UView::kLayoutSuspended))
	{
		view->setFlag (UView::kLayoutSuspended, true);
	}
	~SuspendLayout () { view->setFlag (UView::kLayoutSuspended, was); }

private:
	UView* view;
	bool was;
};

/** Gives the view its new frame through its parent (or itself) with its own
 * subview layout suspended; nothing when the frame stays. */
void applyFrame (UView* view, const URect& r)
{
	if (r.equals (view->getFrame ()))
		return;
	SuspendLayout suspended (view);
	if (UView* parent = view->getParent ())
		parent->setChildFrame (view, r, true);
	else
		view->setFrame (r, true);
}

} // namespace

/** The state of one flow: margins, spacings, the available extents, the
 * free space shared out per axis and the position reached. Axis 0 is x,
 * axis 1 is y. */
struct UViewLayouter::Flow
{
	int32 style = 0;
	int32 margin[2] {};
	int32 spacing[2] {};
	int32 available[2] {};
	// Added to the extent of each subview; negative when the subviews have to shrink.
	int32 growth[2] {};
	int32 extraSpacing[2] {};
	int32 extraMargin[2] {};
	int32 pos[2] {};
	// Extent of one line across the flow. Negative means not known yet, and the first subview
	// placed then sets it.
	int32 cell = -1;

	Flow (const UViewLayouter& layouter, const UView* view)
	{
		style = layouter.style;
		margin[kX] = layouter.marginX;
		margin[kY] = layouter.marginY;
		spacing[kX] = layouter.spacingX;
		spacing[kY] = layouter.spacingY;
		available[kX] = view->getWidth () - 2 * layouter.marginX;
		available[kY] = view->getHeight () - 2 * layouter.marginY;
		cell = layouter.cellSize;
	}

	/** Lines of the flow run along y (columns) in horizontal style and along
	 * x (rows) in vertical style. */
	int32 along () const { return (style & kHorizontal) ? kY : kX; }
	int32 across () const { return (style & kHorizontal) ? kX : kY; }
	int32 lineStart (int32 axis) const { return margin[axis] + extraMargin[axis]; }
	// Has to run again after distribute, because the start of a line includes the extra margin
	// found there.
	void restart ()
	{
		pos[kX] = lineStart (kX);
		pos[kY] = lineStart (kY);
	}
	void clearExtras (int32 axis)
	{
		growth[axis] = extraSpacing[axis] = extraMargin[axis] = 0;
	}

	/** Shares the free space of one axis out over the subviews, the spacings
	 * between them and the margins, as the stretch bits allow. */
	void distribute (int32 axis, int32 needed, int32 n)
	{
		clearExtras (axis);
		// needed counts the near margin but not the far one, so the near margin is added back
		// here. With margin 5, available 100 and needed 85, the free space is 20.
		int32 free = margin[axis] + available[axis] - needed;
		if (free < 0)
		{
			// Only the subviews can give way when space is short; spacings and margins keep their
			// size. The division rounds toward zero: -20 over 3 subviews gives -6 each.
			if ((style & kStretchViews) && n > 0)
				growth[axis] = free / n;
			return;
		}
		if (free == 0)
			return;
		// Each share is taken from what the previous one left. With free 20, three subviews and
		// all stretch bits set, gaps is 4: growth is 20 / 7 = 2 and leaves 14, the extra spacing
		// is 14 / 4 = 3 and leaves 8, and each margin gets 4.
		int32 gaps = (style & kStretchMargin) ? 2 : 0;
		if ((style & kStretchSpacing) && n > 1)
			gaps += n - 1;
		if ((style & kStretchViews) && n > 0)
		{
			growth[axis] = free / (n + gaps);
			free -= n * growth[axis];
		}
		if ((style & kStretchSpacing) && n > 1)
		{
			// gaps cannot be zero here, since the same condition added at least one above.
			extraSpacing[axis] = free / gaps;
			free -= (n - 1) * extraSpacing[axis];
		}
		if (style & kStretchMargin)
			extraMargin[axis] = free / 2;
	}

	/** Places one subview's frame at the position reached; a subview that
	 * would pass the end of the line starts the next line. */
	Rect place (const Rect& frame)
	{
		int32 a = along (), c = across ();
		Rect r (frame);
		// Stretched subviews start from a fixed 10 by 10, so growth from an earlier layout is not
		// counted again.
		if (style & kStretchViews)
			r = Rect (r.left, r.top, r.left + 10, r.top + 10);
		if (cell < 0)
			cell = extentOf (r, c);
		int32 item = extentOf (r, a) + growth[a];
		int32 start = lineStart (a);
		// The first subview of a line never wraps, however large it is, or it would leave an empty
		// line behind. With margin 0, available 100, spacing 5 and subviews of 40, two stand at 0
		// and 45; the third would end at 130 and starts the next line.
		if (pos[a] != start && pos[a] + item > available[a] + start)
		{
			pos[c] += cell + growth[c] + spacing[c] + extraSpacing[c];
			pos[a] = start;
		}
		r.moveTo (Point (pos[kX], pos[kY]));
		pos[a] += item + spacing[a] + extraSpacing[a];
		if (style & kStretchViews)
		{
			// Applied after the move, because setExtent keeps the near edge and shifts the far
			// one.
			setExtent (r, a, item);
			setExtent (r, c, cell + growth[c]);
		}
		return r;
	}
};

void UViewLayouter::setMarginAndSpacing (int32 x, int32 y)
{
	marginX = spacingX = x;
	marginY = spacingY = y;
}

void UViewLayouter::setMargins (int32 newMarginX, int32 newMarginY, int32 newSpacingX, int32 newSpacingY)
{
	marginX = newMarginX;
	marginY = newMarginY;
	spacingX = newSpacingX;
	spacingY = newSpacingY;
}

//------------------------------------------------------------------------
// Dispatch
//------------------------------------------------------------------------

void UViewLayouter::layoutView (UView* view)
{
	// Besides null and nested calls, this turns away a view without subviews, unless it has a
	// platform window.
	if (view == nullptr || busy || (view->countChildren () == 0 && !view->hasPlatformWindow ()))
		return;
	// The styles are tested in a fixed order and the first match wins, so word wrap overrides the
	// equal, table and fit styles when several bits are set.
	if (style & kWordWrap)
	{
		wordWrap (view);
		if (style & kClip)
			clipViews (view);
		return;
	}
	if (style & kEqualSizeAttached)
		return equalDistribution (view);
	if (style & kTable)
	{
		plainLayout (view);
		return alignTable (view);
	}
	if (style & kFitInParent)
		return view->getParent () ? proportionalFit (view) : plainLayout (view);
	if (style & kFitInParentAttached)
		return view->getParent () ? attachedFit (view) : plainLayout (view);
	plainLayout (view);
	// Comes after the plain layout, since the ancestors fit around the frame this view has just
	// received.
	if (style & kSizeWindow)
		fitAncestors (view);
}

void UViewLayouter::fitAncestors (UView* view)
{
	// Fitting an ancestor can resize this view and lead back into layoutView, which returns at
	// once while the flag is set.
	busy = true;
	// The first ancestor with the barrier flag ends the walk and is not resized itself.
	for (UView* a = view->getParent (); a != nullptr && !a->hasFlag (UView::kSizeBarrier); a = a->getParent ())
		a->sizeToFit (0, 0);
	busy = false;
}

//------------------------------------------------------------------------
// Plain row or column
//------------------------------------------------------------------------

void UViewLayouter::plainLayout (UView* view)
{
	bool horizontal = (style & kHorizontal) != 0;
	bool clip = (style & kClip) != 0;
	int32 pos = horizontal ? marginX : marginY;
	int32 maxRight = 0, maxBottom = 0;
	ChildList children (view);
	for (UView* child : children.views)
	{
		// Hidden subviews take no room, except with clipping: there the clip pass decides about
		// visibility afterwards and needs their positions to open them again.
		if (child->getParent () != view || child->getFrame ().isEmpty () || (!clip && !child->isShown ()))
			continue;
		Rect r (child->getFrame ());
		if (horizontal)
		{
			r.moveTo (Point (pos, marginY));
			// A cell size of zero or more gives a fixed pitch whatever the subview's width: margin
			// 4, cell 20 and spacing 2 put the subviews at 4, 26 and 48. Otherwise the next one
			// follows the right edge.
			pos = (cellSize >= 0 ? r.left + cellSize : r.right) + spacingX;
		}
		else
		{
			r.moveTo (Point (marginX, pos));
			pos = (cellSize >= 0 ? r.top + cellSize : r.bottom) + spacingY;
		}
		maxRight = std::max (maxRight, r.right);
		maxBottom = std::max (maxBottom, r.bottom);
		// The offset enters only the frame. The maxima above stay without it, so it does not
		// change the size fitted around the subviews.
		child->setFrame (URect (offsetBy (r, offset)), true);
	}
	// Needs a second walk because the largest extent is known only after the first.
	if (style & kEqualSize)
		for (UView* child : children.views)
		{
			if (child->getParent () != view)
				continue;
			URect r (child->getFrame ());
			if (horizontal)
				r.bottom = maxBottom;
			else
				r.right = maxRight;
			child->suspendChildLayout (false, true);
			child->setFrame (r, true);
		}
	if ((style & kResizeParents) && view->getParent ())
	{
		// The parent may set this view's frame while it fits itself, and that must not start this
		// layout again.
		SuspendLayout suspended (view);
		view->getParent ()->sizeToFit (0, 0);
	}
	// The maxima hold the near margin already, and the far one is added here. If no subview took
	// part, the client area shrinks to one margin per axis.
	if (!clip)
		fitView (view, maxRight + marginX, maxBottom + marginY);
	else
	{
		// Clipping goes first, because the stretch pass measures and places only the subviews that
		// are shown.
		clipViews (view);
		if (style & kStretchMask)
			stretchPass (view);
	}
}

void UViewLayouter::fitView (UView* view, int32 clientWidth, int32 clientHeight)
{
	const URect& f = view->getFrame ();
	// The difference between frame and client area is kept as a border. With a frame 120 wide, a
	// client area of 100 and a wanted 150, the new frame is 170 wide.
	applyFrame (view, URect (f.left, f.top, f.left + f.getWidth () - view->getWidth () + clientWidth,
	                         f.top + f.getHeight () - view->getHeight () + clientHeight));
}

//------------------------------------------------------------------------
// Clipping and stretching
//------------------------------------------------------------------------

void UViewLayouter::clipViews (UView* view)
{
	if (view == nullptr || view->countChildren () == 0 || busy)
		return;
	bool horizontal = (style & kHorizontal) != 0;
	int32 axis = horizontal ? kX : kY;
	// Measured from the client origin, so only the far margin is taken off.
	int32 avail = horizontal ? view->getWidth () - marginX : view->getHeight () - marginY;
	bool clip = (style & kClip) != 0;
	bool stretch = (style & kStretchMask) != 0;
	URect client;
	view->getClientSize (client);
	ChildList children (view);
	// The test for no subviews above makes front valid here.
	int32 first = layouterNearOf (children.views.front ()->getFrame (), axis);
	for (UView* child : children.views)
	{
		if (child->getParent () != view)
			continue;
		const URect& f = child->getFrame ();
		bool over = false;
		// A subview no farther along than the first one counts as fitting unless kClipFirst is
		// set, so a view that is too small still shows something. With a cell size, the cell's end
		// is tested and not the subview's: at avail 95, a subview from 60 to 100 is over, but with
		// cells of 30 it ends at 90 and fits.
		if (layouterNearOf (f, axis) > first || (style & kClipFirst))
			over = cellSize >= 0 ? layouterNearOf (f, axis) + cellSize > avail : layouterFarOf (f, axis) > avail;
		bool fits = !over;
		// When stretching, a subview must also reach into the client area to stay open.
		if (fits && stretch)
		{
			Rect shrunk (f.left, f.top, f.right - 1, f.bottom - 1);
			fits = shrunk.intersects (client);
		}
		// Without kClip nothing is closed, and hidden subviews are opened again.
		if (fits || !clip)
		{
			if (!child->isShown ())
				child->open ();
		}
		else
			child->close ();
	}
}

void UViewLayouter::stretchPass (UView* view)
{
	Flow flow (*this, view);
	Rect u;
	int32 n = 0;
	ChildList children (view);
	for (UView* child : children.views)
		if (child->getParent () == view && child->isShown ())
		{
			u.unite (child->getFrame ());
			n++;
		}
	// The shown subviews already fill the area inside the margins, so there is nothing to share
	// out.
	if (u.getWidth () == flow.available[kX] && u.getHeight () == flow.available[kY])
		return;
	int32 axis = (style & kHorizontal) ? kX : kY;
	// The union's extent plus the near margin is what distribute expects. In a view 200 wide with
	// margin 10 and a union of 150, needed is 160 and 30 are free.
	flow.distribute (axis, extentOf (u, axis) + flow.margin[axis], n);
	// Across, the subviews count as a single item.
	flow.distribute (1 - axis, extentOf (u, 1 - axis) + flow.margin[1 - axis], 1);
	flow.restart ();
	for (UView* child : children.views)
		if (child->getParent () == view && child->isShown ())
			child->setFrame (URect (flow.place (child->getFrame ())), true);
}

//------------------------------------------------------------------------
// Word wrap
//------------------------------------------------------------------------

void UViewLayouter::wordWrap (UView* view)
{
	if (view->countChildren () == 0 || busy)
		return;
	ChildList children (view);
	std::vector<UView*>& list = children.views;
	int32 n = (int32)list.size ();
	Flow flow (*this, view);
	int32 a = flow.along (), c = flow.across ();
	flow.restart ();

	// Subviews per line, chosen so that the lines match the area's shape.
	int32 perLine = 0;
	const Rect first (list.front ()->getFrame ());
	// The positive sums keep the divisions below from meeting a zero divisor.
	if ((style & kWrapKeepsAspect) && first.getWidth () + spacingX > 0 && first.getHeight () + spacingY > 0)
	{
		// A line of k subviews has only k - 1 spacings, so one spacing is added to the available
		// extent: 100 available, extent 30 and spacing 5 give 105 / 35 = 3. The result is at least
		// 1, even where nothing fits.
		auto fit = [] (int32 available, int32 extent, int32 spacing) {
			int32 divisor = extent + spacing, dividend = available + spacing;
			return divisor < dividend ? dividend / divisor : 1;
		};
		int32 fits[2] = {fit (flow.available[kX], first.getWidth (), spacingX),
		                 fit (flow.available[kY], first.getHeight (), spacingY)};
		int32 fitAlong = fits[a], fitAcross = fits[c];
		// Nine subviews with room for 4 along and 2 across give the root of 18, rounded up to 5
		// and then limited to 4.
		auto k = (int32)std::ceil (std::sqrt (double (n) * fitAlong / fitAcross));
		perLine = std::min (k, fitAlong);
		auto lines = [n] (int32 per) { return (n + per - 1) / per; };
		// Shortens the lines as long as that costs no further line. Nine subviews need three lines
		// at 4 per line and also at 3, but five at 2, so 3 remains.
		while (perLine > 1 && lines (perLine - 1) == lines (perLine))
			perLine--;
		if (perLine < 1)
			perLine = 1;
	}

	bool stretch = (style & kStretchMask) != 0;
	if (stretch)
	{
		int32 needed, count;
		if (perLine > 0)
		{
			count = (n + perLine - 1) / perLine;
			// The near margin is included and the spacing after the last line is not: margin 5,
			// three lines of 20 and spacing 4 need 73.
			needed = flow.margin[c] + count * (extentOf (first, c) + flow.spacing[c]) - flow.spacing[c];
		}
		else
		{
			// A dry run without extras, only to count the lines.
			Flow measure (flow);
			count = 1;
			Rect previous, r;
			for (int32 i = 0; i < n; i++)
			{
				r = measure.place (list[i]->getFrame ());
				// Along a line the far edges grow, so one that does not pass its predecessor's
				// belongs to a new line.
				if (i > 0 && layouterFarOf (r, a) <= layouterFarOf (previous, a))
					count++;
				previous = r;
			}
			needed = layouterFarOf (r, c);
			// The dry run worked on a copy, so the line extent it found is carried over for the
			// placing below.
			flow.cell = measure.cell;
		}
		flow.distribute (c, needed, count);
		flow.restart ();
	}

	int32 index = 0;
	// Kept apart from flow.pos because place also moves that position when it wraps.
	int32 lineAcross = flow.pos[c];
	for (int32 line = 0; index < n; line++)
	{
		int32 take;
		auto stepLine = [&] {
			lineAcross += flow.cell + flow.spacing[c] + flow.extraSpacing[c];
			flow.pos[c] = lineAcross;
			flow.pos[a] = flow.lineStart (a);
		};
		// With a fixed number per line, only the first line is measured. Later lines reuse its
		// growth and spacing, so their subviews line up with it even when the last line is short.
		if (perLine > 0 && line > 0)
		{
			stepLine ();
			take = perLine;
		}
		else if (stretch)
		{
			if (line > 0)
				stepLine ();
			// Measure the line: subviews placed tentatively until one starts
			// the next line or the line is full.
			Flow measure (flow);
			// The copy still holds the previous line's extras, and the line has to be measured
			// without them.
			measure.clearExtras (a);
			measure.pos[a] = measure.lineStart (a);
			int32 counted = 0;
			Rect previous;
			for (int32 i = index; i < n && (perLine <= 0 || counted < perLine); i++)
			{
				Rect r = measure.place (list[i]->getFrame ());
				if (counted > 0 && layouterFarOf (r, a) <= layouterFarOf (previous, a))
					break;
				previous = r;
				counted++;
			}
			if (flow.cell < 0)
				flow.cell = measure.cell;
			// The far edge of the line's last subview includes the near margin, as distribute
			// expects.
			flow.distribute (a, layouterFarOf (previous, a), counted);
			flow.pos[c] = lineAcross;
			flow.pos[a] = flow.lineStart (a);
			// At least one subview is taken per turn, so the outer loop always advances.
			take = std::max (counted, 1);
		}
		else
			take = perLine > 0 ? perLine : 1;
		// Without stretching or a fixed count, each turn places one subview and place alone
		// decides where a line ends.
		for (int32 i = 0; i < take && index < n; i++, index++)
		{
			UView* child = list[index];
			// Placed even when the subview has left the view, so its slot stays and the others do
			// not move up.
			Rect r = flow.place (child->getFrame ());
			if (child->getParent () == view)
				child->setFrame (URect (offsetBy (r, offset)), true);
		}
	}
}

//------------------------------------------------------------------------
// Equal distribution, fits and tables
//------------------------------------------------------------------------

void UViewLayouter::equalDistribution (UView* view)
{
	Rect r (0, 0, view->getWidth (), view->getHeight ());
	r.inset (marginX, marginY);
	ChildList children (view);
	if (children.views.empty ())
		return;
	int32 axis = (style & kHorizontal) ? kX : kY;
	double step = double (extentOf (r, axis)) / double (children.views.size ());
	int32 margin = axis == kX ? marginX : marginY;
	int32 i = 0;
	for (UView* child : children.views)
	{
		// Both edges come from one formula, so each subview ends where the next begins and
		// rounding leaves no gaps. An extent of 10 over four subviews with margin 0 gives the
		// edges 0, 2, 5, 7 and 10.
		auto from = int32 (margin + i * step);
		auto to = int32 (margin + (i + 1) * step);
		i++;
		Rect f = axis == kX ? Rect (from, r.top, to, r.bottom) : Rect (r.left, from, r.right, to);
		if (child->getParent () == view)
			child->setFrame (URect (offsetBy (f, offset)), true);
	}
}

void UViewLayouter::proportionalFit (UView* view)
{
	int32 axis = (style & kHorizontal) ? kX : kY;
	uint32 farBit = axis == kX ? UView::kAttachRight : UView::kAttachBottom;
	int32 spacing = axis == kX ? spacingX : spacingY;
	bool clip = (style & kClip) != 0;
	int32 a = extentOf (view->getFrame (), axis);
	ChildList children (view);
	// Used by both walks, so the subviews that are measured are chosen by the same rule as those
	// that are placed.
	auto takesPart = [&] (UView* child) {
		return child->getParent () == view && !child->getFrame ().isEmpty () && (clip || child->isShown ());
	};
	// sum takes one spacing per subview. In an extent of 200 with spacing 5, a fixed 50 and a
	// stretching 100 make 160; the factor is (100 + 200 - 160) / 100 = 1.4, and the second subview
	// becomes 140.
	int32 sum = 0, stretchable = 0;
	for (UView* child : children.views)
		if (takesPart (child))
		{
			int32 e = extentOf (child->getFrame (), axis);
			sum += e + spacing;
			if (child->hasFlag (farBit))
				stretchable += e;
		}
	// Nothing stretches without far-edge subviews; their factor is moot.
	float factor = stretchable != 0 ? float (stretchable + a - sum) / float (stretchable) : 1.f;
	int32 pos = axis == kX ? marginX : marginY;
	for (UView* child : children.views)
	{
		if (!takesPart (child))
			continue;
		Rect r (child->getFrame ());
		if (child->hasFlag (farBit))
			setExtent (r, axis, int32 (float (extentOf (r, axis)) * factor));
		r.moveTo (axis == kX ? Point (pos, marginY) : Point (marginX, pos));
		pos = layouterFarOf (r, axis) + spacing;
		child->setFrame (URect (offsetBy (r, offset)), true);
	}
}

void UViewLayouter::attachedFit (UView* view)
{
	// Held for the whole pass, so frame changes below do not start another layout of this view.
	SuspendLayout suspended (view);
	int32 axis = (style & kHorizontal) ? kX : kY;
	uint32 nearBit = axis == kX ? UView::kAttachLeft : UView::kAttachTop;
	uint32 farBit = axis == kX ? UView::kAttachRight : UView::kAttachBottom;
	Rect r (0, 0, view->getWidth (), view->getHeight ());
	r.inset (marginX, marginY);
	// Fixed subviews are taken off this and the rest is divided. A view 300 wide with margin 10
	// has 280; a fixed 80 leaves 200, or 100 each for two stretching subviews.
	int32 space = extentOf (r, axis);
	int32 count = 0;
	ChildList children (view);
	auto stretches = [&] (UView* child) { return child->hasFlag (nearBit) && child->hasFlag (farBit); };
	for (UView* child : children.views)
	{
		if (stretches (child))
			count++;
		else if (child->hasFlag (nearBit) || child->hasFlag (farBit))
			space -= extentOf (child->getFrame (), axis);
	}
	// Fixed subviews wider than the view leave the stretching ones nothing,
	// never a negative extent.
	int32 share = count > 0 ? std::max (0, space) / count : 0;
	int32 pos = layouterNearOf (r, axis);
	for (UView* child : children.views)
	{
		if (child->getParent () != view)
			continue;
		Rect f (child->getFrame ());
		int32 extent = stretches (child) ? share : extentOf (f, axis);
		if (axis == kX)
			f = Rect (pos, r.top, pos + extent, r.bottom);
		else
			f = Rect (r.left, pos, r.right, pos + extent);
		child->setFrame (URect (f), true);
		pos += extent;
	}
}

void UViewLayouter::alignTable (UView* view)
{
	ChildList children (view);
	std::vector<URowColumn*> rows;
	for (UView* child : children.views)
		if (child->getParent () == view && child->isTypeOf ("URowColumn", true))
			rows.push_back (static_cast<URowColumn*> (child));
	if (rows.empty ())
		return;
	// The largest extent of each cell index over all rows, along each row's
	// own axis.
	std::vector<int32> extents;
	// Each row is measured along its own direction, which can differ between rows.
	auto axisOf = [] (URowColumn* row) { return row->hasStyle (kHorizontal) ? kX : kY; };
	for (URowColumn* row : rows)
	{
		int32 i = 0;
		for (UView* cell : row->getChildren ())
		{
			// Rows may have different numbers of cells, and the list grows with the longest.
			// Extents 30, 50 and 40, 20, 10 give 40, 50, 10.
			if ((int32)extents.size () <= i)
				extents.push_back (0);
			extents[i] = std::max (extents[i], extentOf (cell->getFrame (), axisOf (row)));
			i++;
		}
	}
	// The rows lay themselves out again as their cells change; their fits
	// must not lay this view out meanwhile.
	busy = true;
	for (URowColumn* row : rows)
	{
		ChildList cells (row);
		int32 i = 0;
		for (UView* cell : cells.views)
		{
			Rect r (cell->getFrame ());
			// The index moves on even for a cell that has left the row, so the cells after it keep
			// their column.
			setExtent (r, axisOf (row), extents[i++]);
			if (cell->getParent () == row)
				row->setChildFrame (cell, URect (r), true);
		}
	}
	// Cleared before the plain layout, whose clip pass would return at once while the flag is set.
	busy = false;
	// The rows may have grown: this view fits around them once more.
	bool wasTable = (style & kTable) != 0;
	// With the bit off, a layoutView call reached from within plainLayout cannot enter alignTable
	// again.
	style &= ~kTable;
	plainLayout (view);
	if (wasTable)
		style |= kTable;
}

//------------------------------------------------------------------------
// Size changes and fitting
//------------------------------------------------------------------------

void UViewLayouter::sizeChanged (UView* view, const URect& oldClient)
{
	// The shared rest of an attached fit is shared again at the new size.
	if (style & (kWordWrap | kEqualSizeAttached | kStretchMask | kFitInParentAttached))
		return layoutView (view);
	// In the remaining styles a new size moves no subview here. It can only change which ones fit,
	// and only along the row or column.
	bool horizontal = (style & kHorizontal) != 0;
	int32 before = horizontal ? oldClient.getWidth () : oldClient.getHeight ();
	int32 now = horizontal ? view->getWidth () : view->getHeight ();
	if (before != now && (style & kClip))
		clipViews (view);
}

void UViewLayouter::sizeToFit (UView* view, int32 addMarginX, int32 addMarginY)
{
	if (!(style & kWordWrap))
	{
		// A negative value is passed on as it is; the layouter's margin is added only to zero and
		// above.
		view->UView::sizeToFit (addMarginX < 0 ? addMarginX : addMarginX + marginX,
		                        addMarginY < 0 ? addMarginY : addMarginY + marginY);
		return;
	}
	if (busy || view->countChildren () == 0)
		return;
	bool horizontal = (style & kHorizontal) != 0;
	int32 e = 0;
	ChildList children (view);
	for (UView* child : children.views)
	{
		if (!child->isShown ())
			child->open ();
		// Read after open, so a frame changed by opening counts.
		e = std::max (e, horizontal ? child->getFrame ().right : child->getFrame ().bottom);
	}
	URect r (view->getFrame ());
	// Only the extent across the lines is fitted. The extent along them decides where lines wrap
	// and stays as it is.
	if (horizontal)
		r.right = r.left + e + marginX;
	else
		r.bottom = r.top + e + marginY;
	applyFrame (view, r);
}
