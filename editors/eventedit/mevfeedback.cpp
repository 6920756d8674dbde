/*
 * Shows during a drag what the drop would do, as a thin line or as moved copies of the selected
 * events. The shuffle and move constructors record the drag's start point and the selection, and
 * each drawFrame then works from those records and the current position, so steps do not add up.
 * The event viewer pointer comes from a dynamic_cast and may be null, in which case there is no
 * row change. In the move feedback, placeCopies has to run before drawCopies, which reads the
 * starts, rows, contexts and offset it leaves behind.
 */
#include "editors/eventedit/mevfeedback.h"

#include "editors/eventedit/meventviewer.h"
#include "framework/edit/gviewer.h"
#include "ui/dnd/udragpack.h"
#include "framework/edit/gselection.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ubrush.h"
#include "editors/timeviews/meventimagescheme.h"

#include <algorithm>
#include <cmath>

namespace
{

/** The start point of the pack in the view, the feedback point as the drag
 * began. */
UPoint feedbackStart (const GDragFeedback& feedback)
{
	return feedback.getPosition ();
}

/** The row change between two feedback points as the event viewer's rows
 * give it; a change that would lift the top row above 0 is held there. */
int32 rowChangeOf (MEventViewer* viewer, UDragPack* pack, const UPoint& origin, const UPoint& point, int32 topY)
{
	if (!viewer || viewer->isVerticalMoveLocked ())
		return 0;
	// A drag locked to the horizontal compares the origin's row with itself, so pointer drift up
	// or down changes no row.
	const int32 destinationY = (pack && (pack->getFlags () & UDragPack::kHorizontalActive)) ? origin.y : point.y;
	int32 from = 0, to = 0;
	if (!viewer->getRowAt (origin.y, from) || !viewer->getRowAt (destinationY, to))
		return 0;
	int32 change = to - from;
	int32 top = 0;
	// With the top event on row 2 and a change of -3 the top would reach -1, so the change becomes
	// -2. All dragged events share this change and keep their row distances. There is no limit at
	// the other end here; placeCopy applies that one.
	if (viewer->getRowAt (topY, top) && top + change < 0)
		change = -top;
	return change;
}

/** A 2-pixel line around x over the band, filled with the colour index. */
URect insertionLine (int32 x, int32 top, int32 bottom)
{
	// An empty or reversed band still gives a line one pixel high.
	return URect (x - 1, top, x + 1, std::max (bottom, top + 1));
}

} // namespace

//------------------------------------------------------------------------
// MEVLineFeedback, MEVInsertFeedback
//------------------------------------------------------------------------
MEVLineFeedback::MEVLineFeedback (MTimeView* view, UDragPack* pack)
: GDragFeedback (view, pack), view (view), eventViewer (dynamic_cast<MEventViewer*> (view))
{
}

// Without a drawing port nothing is drawn. In overlay mode the filled area is also reported to the
// overlay as dirty.
void MEVLineFeedback::fillLine (const URect& rect, int32 colorIndex)
{
	if (IPtr<UDrawPort> port = adoptPtr (beginDrawing ()))
	{
		port->setBrushColor (colorIndex);
		port->drawRect (rect);
		if (overlay && drawMode == kOverlayMode)
			overlay->addDirty (*port, rect);
	}
}

void MEVInsertFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	if (!view)
		return;
	URect client;
	view->getVisibleRect (client);
	int32 top = client.top, bottom = client.bottom;
	int32 row = 0;
	if (eventViewer && !eventViewer->isVerticalMoveLocked () && eventViewer->getRowAt (position.y, row))
	{
		// The band runs from this row's top to the next row's top. Row numbers grow downwards only
		// with kInvertedVertical, so otherwise the row below is row - 1. Bottom is preset to top,
		// and the swap and the one-pixel minimum keep the band usable whatever getRowTop gives for
		// the neighbour.
		eventViewer->getRowTop (row, top);
		const int32 next = eventViewer->hasOption (MEventViewer::kInvertedVertical) ? row + 1 : row - 1;
		bottom = top;
		eventViewer->getRowTop (next, bottom);
		if (bottom < top)
			std::swap (top, bottom);
		if (bottom == top)
			bottom = top + 1;
	}
	// The area is handed back even when draw is false, so a caller can ask for it alone.
	rect = insertionLine (position.x, top, bottom);
	if (draw)
		fillLine (rect, 18);
}

//------------------------------------------------------------------------
// MEVShuffleFeedback
//------------------------------------------------------------------------
MEVShuffleFeedback::MEVShuffleFeedback (MTimeView* view, UDragPack* pack) : MEVLineFeedback (view, pack)
{
	origin = feedbackStart (*this);
	// The grab is added because drawFrame subtracts it again: before the first computePosition the
	// line thus stands at the origin.
	pointer = UPoint (origin.x + grab.x, origin.y);
	if (!view)
		return;
	MEditCandidateList candidates (0, 50);
	if (view->collectEventsInRange (candidates, view->getSelection ()) && candidates.count () > 0)
	{
		// The first candidate decides the context. Selected events of other contexts stay out of
		// the block and do not affect the line. The shared references keep the events and the
		// context alive as long as the feedback.
		first = IPtr<MEvent>::share (candidates.getEvent (0));
		firstContext = IPtr<MEditContext>::share (candidates.getContext (0));
		for (int32 i = 0; i < candidates.count (); i++)
			if (candidates.getContext (i) == firstContext.get ())
				block.push_back (IPtr<MEvent>::share (candidates.getEvent (i)));
	}
	drawnAsCopy = GViewer::heldDropKind () != GViewer::kDropMoves;
}

MEVShuffleFeedback::~MEVShuffleFeedback () = default;

bool MEVShuffleFeedback::computePosition (UDragPack* pack, const UPoint& where, UPoint& out)
{
	// The base call comes first and gives the position; the raw pointer is kept beside it because
	// drawFrame needs an x that is not snapped. Comparing the drop kind with the one last drawn
	// asks for a new frame when a key changes while the mouse rests.
	const bool moved = MEVLineFeedback::computePosition (pack, where, out);
	pointer = where;
	return moved || (GViewer::heldDropKind () != GViewer::kDropMoves) != drawnAsCopy;
}

void MEVShuffleFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	URect frame;
	if (!view || !first || !view->getEventRect (first.get (), firstContext.get (), frame))
		return;
	URect adjusted;
	if (view->getEventExtentRect (first.get (), firstContext.get (), frame, adjusted))
		frame = adjusted;
	// The x the drop takes: the pointer less the grab, unsnapped (the drop
	// finds the edge itself), held at the start while the drag is vertical.
	int32 x = pointer.x - grab.x;
	if (pack && (pack->getFlags () & UDragPack::kVerticalActive))
	{
		// The pack holds its start point in screen coordinates, so it is converted to the view
		// before the grab is taken off.
		UPoint start (pack->getStartPoint ());
		view->screenToLocal (start);
		x = start.x - grab.x;
	}
	drawnAsCopy = GViewer::heldDropKind () != GViewer::kDropMoves;
	const int32 change = eventViewer ? rowChangeOf (eventViewer, pack, origin, position, frame.top) : 0;
	// The feedback position is the fallback, used when there is no event viewer or no finite
	// landing time.
	int32 lineX = position.x;
	if (eventViewer && !block.empty () && !eventViewer->hasDistinctPositions ())
	{
		std::vector<MEvent*> events;
		for (const IPtr<MEvent>& event : block)
			events.push_back (event.get ());
		// A move stays in its context; copies past the context's rows go
		// into the context the viewer has there, as the drop puts them.
		MEditContext* into = firstContext.get ();
		// This row counts from the context's first row. With context rows 4 to 7, row 5 exceeds 7
		// - 4 = 3, so a copy looks up viewer row 4 + 5 = 9 and takes the context found there.
		const int32 row = first->getVertical () + change;
		int32 top = 0, bottom = 0;
		if (drawnAsCopy && change != 0 && eventViewer->getContextRows (into, top, bottom) &&
		    (row < 0 || row > bottom - top))
			if (MEditContext* there = eventViewer->getContext (top + row, view->timeAt (x), nullptr, false))
				into = there;
		// The landing time is local to the receiving context, so that same context must turn it
		// into global time before it becomes a pixel.
		const double landing = eventViewer->shuffleDropTime (into, events, drawnAsCopy, x);
		if (std::isfinite (landing))
			lineX = view->pixelAt (into->toGlobalTime (landing));
	}
	frame.left = lineX - 1;
	frame.right = lineX + 1;
	if (eventViewer)
		if (change != 0)
		{
			// The line moves by the distance between the two row tops, not by a fixed row height,
			// and keeps the height of the first event.
			const int32 row = first->getVertical ();
			int32 from = frame.top, to = frame.top;
			eventViewer->getRowTop (row, from);
			eventViewer->getRowTop (row + change, to);
			frame.top += to - from;
			frame.bottom += to - from;
		}
	rect = frame;
	if (draw)
		fillLine (rect, 15);
}

//------------------------------------------------------------------------
// MEVMoveFeedback
//------------------------------------------------------------------------
MEVMoveFeedback::MEVMoveFeedback (MTimeView* view, UDragPack* pack)
: GDragFeedback (view, pack), view (view), eventViewer (dynamic_cast<MEventViewer*> (view))
{
	origin = feedbackStart (*this);
	if (!view)
		return;
	MEditCandidateList candidates (0, 50);
	if (!view->collectEventsInRange (candidates, view->getSelection ()))
		return;
	copies.reserve (size_t (candidates.count ()));
	for (int32 i = 0; i < candidates.count (); i++)
	{
		MEvent* event = candidates.getEvent (i);
		MEditContext* context = candidates.getContext (i);
		if (!event || !context)
			continue;
		fileCopy (event, context, event->getVertical ());
	}
}

bool MEVMoveFeedback::fileCopy (MEvent* event, MEditContext* context, int32 row)
{
	// The feedback takes over the clone's reference. An event that gives no clone gets no entry,
	// so there can be fewer copies than selected events.
	auto copy = IPtr<MEvent>::adopt (event->clone ());
	if (!copy)
		return false;
	copy->setSelected (true);
	Copy entry;
	entry.original = IPtr<MEvent>::share (event);
	entry.copy = copy;
	entry.context = IPtr<MEditContext>::share (context);
	entry.drawContext = entry.context;
	// These values are read before any move and stay fixed; placeCopy starts from them at each
	// step.
	entry.start = event->getStart ();
	entry.globalStart = context->getGlobalStart (event);
	entry.row = row;
	copies.push_back (std::move (entry));
	return true;
}


MEVMoveFeedback::~MEVMoveFeedback ()
{
	// The viewer holds a plain pointer to this feedback, which must not outlive it. The comparison
	// leaves another feedback alone if that one has been set since.
	if (eventViewer && eventViewer->getDirectFeedback () == this)
		eventViewer->setDirectFeedback (nullptr);
}

void MEVMoveFeedback::show (UDragPack* pack, UView* target)
{
	// The viewer is told before the base shows the feedback, and hide undoes this in the same
	// order.
	if (eventViewer && drawsDirectly ())
		eventViewer->setDirectFeedback (this);
	GDragFeedback::show (pack, target);
}

void MEVMoveFeedback::hide (UDragPack* pack, UView* target)
{
	if (eventViewer && eventViewer->getDirectFeedback () == this)
		eventViewer->setDirectFeedback (nullptr);
	GDragFeedback::hide (pack, target);
}

int32 MEVMoveFeedback::computeRowChange ()
{
	if (copies.empty () || !eventViewer)
		return 0;
	// The dragged rectangle's top row may not go above row 0.
	return rowChangeOf (eventViewer, stepPack, origin, position, source.isEmpty () ? origin.y : source.top);
}

MEVDragOffset MEVMoveFeedback::computeOffset ()
{
	MEVDragOffset result;
	// The first copy leads: if its original is position-locked, no copy moves in time, though rows
	// may still change.
	if (!copies.empty () && position.x != origin.x && !copies.front ().original->hasPositionLock ())
	{
		Copy& first = copies.front ();
		// The way through pixels follows the view's own time scale. If the first event starts at
		// 10 s on pixel 200, and 50 pixels to the right is 12.5 s, the change is 2.5 s. Ticks are
		// the difference of two converted positions, not a converted length, because the tempo may
		// vary along the way.
		const int32 pixel = view->pixelAt (first.globalStart);
		const double moved = view->timeAt (pixel + position.x - origin.x);
		result.seconds = moved - first.globalStart;
		result.ticks = first.context->secondsToTicks (moved) - first.context->secondsToTicks (first.globalStart);
		result.timeMoved = result.seconds != 0.;
	}
	result.rows = computeRowChange ();
	return result;
}

void MEVMoveFeedback::placeCopy (Copy& entry, const MEVDragOffset& change)
{
	MEvent* copy = entry.copy.get ();
	MEditContext* context = entry.context.get ();
	entry.drawContext = entry.context;
	entry.hidden = false;
	double newGlobal = entry.globalStart;
	// Coming back to the start x restores the recorded start exactly, wiping out what earlier
	// steps set.
	if (!change.timeMoved)
		copy->setStart (entry.start);
	else if (context->getDomain ().isMusical ())
	{
		// Adding ticks keeps the musical distances between the copies. The same ticks can last a
		// different time elsewhere, so the global start is read back from the copy rather than
		// computed from the seconds change.
		copy->setStart (context->fromGlobalMusical (context->toGlobalMusical (entry.start) + change.ticks));
		newGlobal = context->getGlobalStart (copy);
	}
	else
	{
		newGlobal = entry.globalStart + change.seconds;
		context->setEventStartGlobal (copy, newGlobal);
	}
	if (!eventViewer || eventViewer->isVerticalMoveLocked ())
		return;
	int32 row = eventViewer->movedRow (entry.original.get (), change.rows, change.timeMoved, entry.globalStart, newGlobal);
	int32 first = 0, last = 0;
	if (eventViewer->getContextRows (context, first, last) && (row < 0 || row > last - first))
	{
		// Past its context's rows the copy shows in the context the viewer
		// has there, on the row counted from that context's first, as the
		// drop would place it.
		MEditContext* target = eventViewer->getContext (first + row, newGlobal, nullptr, false);
		// With context rows 4 to 7 and row 5, the viewer is asked for row 9. If the context there
		// starts at row 8, the copy gets its row 4 + 5 - 8 = 1. If no other context is found, row
		// 5 is held at 3, the last of its own.
		int32 targetFirst = 0, targetLast = 0;
		if (target && target != context && eventViewer->getContextRows (target, targetFirst, targetLast))
		{
			entry.drawContext = IPtr<MEditContext>::share (target);
			row = first + row - targetFirst;
		}
		else
			row = std::clamp (row, 0, last - first);
	}
	else if (row < 0)
		row = 0;
	// A negative maximum means no upper limit.
	const int32 maxRow = eventViewer->getMaxRow ();
	if (maxRow >= 0 && row > maxRow)
		row = maxRow;
	copy->setVertical (row);
}

const MEVDragOffset& MEVMoveFeedback::placeCopies ()
{
	offset = view ? computeOffset () : MEVDragOffset ();
	for (Copy& entry : copies)
		placeCopy (entry, offset);
	return offset;
}

URect MEVMoveFeedback::drawCopies (UDrawPort& port)
{
	URect covered;
	if (!view)
		return covered;
	URect visible;
	view->getVisibleRect (visible);
	// The images draw as a drag's: the view says so while they draw.
	view->setFlag (MTimeView::kFeedbackDrawing, true);
	// Both flags are cleared at the end of the method, so no return may be added in between, or
	// the view would go on treating later drawing as a drag's.
	view->setFlag (MTimeView::kFeedbackRowsMoved, offset.rows != 0);
	bool any = false;
	// Beyond what the viewer would show as events, the copies are blocks in
	// their colours with a frame: a drag of many stays as light as its
	// outline.
	const bool blocks = int32 (copies.size ()) > MEventViewer::kMaxMoveFeedbackEvents;
	MEventImageScheme* scheme = blocks ? MEventImageScheme::getInstance () : nullptr;
	// Only indices are sorted, since computeOffset relies on the first copy staying in front.
	// Starts 2, 1, 1 with rows 0, 5, 3 give the order 2, 1, 0. The order is rebuilt only when the
	// number of copies changes.
	if (drawOrder.size () != copies.size ())
	{
		drawOrder.resize (copies.size ());
		for (size_t i = 0; i < copies.size (); i++)
			drawOrder[i] = int32 (i);
		std::stable_sort (drawOrder.begin (), drawOrder.end (), [this] (int32 a, int32 b) {
			const EvMoveUndoStruct& x = copies[size_t (a)];
			const EvMoveUndoStruct& y = copies[size_t (b)];
			return x.globalStart != y.globalStart ? x.globalStart < y.globalStart : x.row < y.row;
		});
	}
	for (int32 index : drawOrder)
	{
		Copy& entry = copies[size_t (index)];
		URect eventRect;
		if (entry.hidden || !view->getEventRect (entry.copy.get (), entry.drawContext.get (), eventRect))
			continue;
		URect adjusted;
		if (view->getEventExtentRect (entry.copy.get (), entry.drawContext.get (), eventRect, adjusted))
			eventRect = adjusted;
		// The first rectangle is taken as it is, so the empty default does not enter the union.
		if (!any)
			covered = eventRect;
		else
			covered.unite (eventRect);
		any = true;
		if (!blocks)
			view->forwardToImage2 (entry.copy.get (), entry.drawContext.get (), port, eventRect, visible, visible);
		else if (UDrawPort::intersect (eventRect, visible).getWidth () > 0)
		{
			const UColor fill = scheme ? scheme->getEventColor (entry.copy.get (), entry.drawContext.get ()) : UColor (8);
			port.setBrush (UBrush (fill));
			port.drawRect (eventRect);
			port.setPenColor (1);
			port.frameRect (eventRect);
		}
	}
	view->setFlag (MTimeView::kFeedbackDrawing, false);
	view->setFlag (MTimeView::kFeedbackRowsMoved, false);
	return covered;
}

void MEVMoveFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	if (!view || copies.empty ())
		return;
	// Set before placing, because computeRowChange takes no pack and reads the axis lock from
	// here.
	stepPack = pack;
	placeCopies ();
	URect covered;
	if (draw)
	{
		IPtr<UDrawPort> port = adoptPtr (beginDrawing ());
		if (!port)
			return;
		covered = drawCopies (*port);
		// With no port or nothing drawn, rect keeps the caller's value.
		if (covered.isEmpty ())
			return;
		covered.inset (-2);
		if (overlay && drawMode == kOverlayMode)
			overlay->addDirty (*port, covered);
	}
	else
	{
		// Only the area: the copies' rectangles at their new places.
		for (Copy& entry : copies)
		{
			URect eventRect;
			if (entry.hidden || !view->getEventRect (entry.copy.get (), entry.drawContext.get (), eventRect))
				continue;
			if (covered.isEmpty ())
				covered = eventRect;
			else
				covered.unite (eventRect);
		}
		if (covered.isEmpty ())
			return;
		covered.inset (-2);
	}
	rect = covered;
}
