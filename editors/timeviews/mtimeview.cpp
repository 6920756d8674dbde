#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/prangeselectionpainter.h"
#include "editors/timeedit/prangeselecttool.h"
#include "audio/events/maudioevent.h"
#include "ui/controls/uscale.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/tracklist/meventoverlapdata.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mmodelrevision.h"
#include "model/data/mrootlink.h"
#include "model/data/prangeselection.h"
#include "model/edit/meventorder.h"
#include "model/edit/meventselection.h"
#include "model/root/mroot.h"
#include "model/tracks/mfolderdata.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

DEFINE_FCLASS (MTimeView, &PTimeView::metaClass, 1);

namespace
{

constexpr double kPartEndTolerance = 0.0003;
constexpr double kPartStartMargin = 0.1;
constexpr double kPartStartGlobalTolerance = 0.0001;
constexpr double kAutoSelectLookBack = 10.;
constexpr int32 kContextOptionStartCheck = 0x40;

URect clipTo (const URect& a, const URect& b)
{
	return URect (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
}

/** Edges included: a point on the right or bottom edge is inside. */
bool holdsPoint (const URect& rect, const UPoint& p)
{
	return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

/** Touching edges count. */
bool meets (const URect& a, const URect& b)
{
	return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

/** Pixel of a global time on the view's scale (for the overlap data). */
/** The index of the first value greater than y in the sorted values: tried
 * first where evenly spaced values would put it (rows of one height), a
 * binary search otherwise. */
ptrdiff_t firstAbove (const std::vector<int32>& sorted, int32 y)
{
	const auto n = ptrdiff_t (sorted.size ());
	if (n >= 2 && y >= sorted.front () && y < sorted.back ())
	{
		const double span = double (sorted.back ()) - double (sorted.front ());
		const auto guess = ptrdiff_t (double (y - sorted.front ()) / span * double (n - 1)) + 1;
		if (guess > 0 && guess < n && sorted[size_t (guess - 1)] <= y && sorted[size_t (guess)] > y)
			return guess;
	}
	return std::upper_bound (sorted.begin (), sorted.end (), y) - sorted.begin ();
}

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------
MTimeView::MTimeView (const URect& frame, MEditContext* context)
: PTimeView (frame), MEditUnit (context), overlapData (new MEventOverlapData (0))
{
}

MTimeView::MTimeView (const MTimeView& other)
: PTimeView (other), MEditUnit (other), overlapData (new MEventOverlapData (0)),
  selectToolOption (other.selectToolOption)
{
	if (other.eventImage)
	{
		eventImage = other.eventImage->clone ();
		eventImage->setViewer (this);
	}
}

MTimeView::~MTimeView ()
{
	if (overlapData)
		std::exchange (overlapData, nullptr)->release ();
	if (eventImage)
		std::exchange (eventImage, nullptr)->release ();
}

void MTimeView::setEventImage (MEventImage* image)
{
	if (image == eventImage)
		return;
	if (eventImage)
		eventImage->release ();
	eventImage = image;
	if (eventImage && !eventImage->getViewer ())
		eventImage->setViewer (this);
}

//------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------
double MTimeView::timeAt (int32 x) const
{
	return timeScale ? timeScale->secondsAt (x) : 0.;
}

int32 MTimeView::pixelAt (double seconds) const
{
	int32 x = 0;
	if (timeScale)
		timeScale->timeToPixel (TTime (secondsDomain, seconds), x);
	return x;
}

bool MTimeView::editable (MEvent* event) const
{
	return event && event->isEditable ();
}

bool MTimeView::editableInRow (const EventRow& row, size_t k)
{
	MEvent* event = row.events[k];
	if (!row.plainRule[k])
		return event->isEditable ();
	// MEvent::isEditable with the root read once per model revision: the
	// flag first (the event is read anyway), then the root's recording
	// state (lock-free while nothing records).
	if (event->testFlag4 ())
		return false;
	MRootLink* root = row.roots[k];
	return !root || !root->isBeingRecorded (event);
}

bool MTimeView::takesPart (MEditContext* context, bool selectTool) const
{
	return selectTool || containsContext (context);
}

MTimeView* MTimeView::getEnclosingEventView () const
{
	for (UView* up = getParent (); up; up = up->getParent ())
		if (auto* view = FCast<MTimeView> (up))
			return view;
	return nullptr;
}

bool MTimeView::getEventInset (int32& left, int32& right)
{
	left = 10;
	right = 11;
	return true;
}

bool MTimeView::getEventRect (MEvent* event, MContext* context, URect& out)
{
	return eventImage && eventImage->acceptEventHook (event, context, out) == 0;
}

const UColor& MTimeView::getDefaultColor ()
{
	return getSelectionColor ();
}

const UColor& MTimeView::getMutedSelectionColor ()
{
	return getSelectionMuteColor ();
}

//------------------------------------------------------------------------
// Contexts
//------------------------------------------------------------------------
bool MTimeView::addContext (MEditContext* context)
{
	if (!context)
		return false;
	// A new context may stand where a gone one stood.
	edgeIndex.valid = false;
	eventRows.clear ();
	if (!holdsContext (context) && !appendContext (context))
		return false;
	if (!MEditUnit::activateContext (context))
		return false;
	return true;
}

bool MTimeView::activateContext (MEditContext* context)
{
	return addContext (context);
}

bool MTimeView::activateContext (MEditContext* context, bool scrollIntoView)
{
	if (context && context == getContext ())
		return true;
	if (!holdsContext (context))
		return false;
	addContext (context);
	invalidate ();
	if (scrollIntoView)
		if (PTimeEditController* edit = getTimeEditController (); edit && timeScale && context->getContainer ())
		{
			MEditContext* outer = context->getParent () ? context->getParent () : context;
			const double start = outer->getGlobalStart (context->getContainer ());
			edit->setVisibleRange (TTime (secondsDomain, start),
			                      TTime (secondsDomain, start + timeAt (getWidth ()) - timeAt (0)), true, false, 0);
		}
	return true;
}

MEditContext* MTimeView::findEventContext (MEvent* event, int32 flags) const
{
	if (isChildView ())
		if (MTimeView* outer = getEnclosingEventView ())
			return outer->findEventContext (event, flags);
	return findContext (event, flags);
}

MEditContext* MTimeView::findContext (MEvent* event, int32 options) const
{
	// Counted once: a track list gathers its shown rows on each count.
	for (int32 i = 0, count = event ? countViewContexts () : 0; i < count; i++)
		if (MEditContext* context = getViewContextAt (i);
		    context && context->getDataNode () && event->getParentNode () == context->getDataNode ())
			return context;
	return MEditUnit::findContext (event, options);
}

MAccessor* MTimeView::createEventIterator (int32 flags, MContext* context)
{
	if (eventImage)
	{
		CmObject* made = nullptr;
		if (eventImage->eventIteratorHook (flags, context, made) != 3)
			return dynamic_cast<MAccessor*> (made);
	}
	auto* edit = dynamic_cast<MEditContext*> (context);
	return edit ? newEventIterator (MAccessor::kRead, edit) : nullptr;
}

void MTimeView::forwardToImage (CmObject* target)
{
	if (eventImage)
		eventImage->forwardToAudition (target);
}

bool MTimeView::belongsToCurrentContext (CmObject* object)
{
	MEditContext* current = getContext ();
	auto* event = dynamic_cast<MEvent*> (object);
	return current && event && current->getDataNode () && event->getParentNode () == current->getDataNode ();
}

bool MTimeView::findEventStartingAt (MContext* context, MEvent*& out, double time)
{
	out = nullptr;
	MAccessor* iterator = createEventIterator (0, context);
	if (!iterator)
		return false;
	iterator->seek (time);
	while (!iterator->isDone ())
	{
		MEvent* event = iterator->next ();
		if (!event)
			continue;
		if (std::fabs (event->getStart () - time) <= 1e-5)
		{
			out = event;
			break;
		}
		if (event->getStart () > time)
			break;
	}
	iterator->release ();
	return out != nullptr;
}

bool MTimeView::collectContextsOfKind (int32 kind, CmContainer& list)
{
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
		if (MEditContext* context = getViewContextAt (i))
		{
			MEvent* track = context->getTrackEvent ();
			if (track && track->isKind (kind == 1 ? "audio" : "track") && !list.contains (context))
				list.add (context);
		}
	return !list.isEmpty ();
}

bool MTimeView::getContextsTimeRange (double& start, double& end)
{
	bool found = false;
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		MEditContext* context = getViewContextAt (i);
		MEvent* container = context ? context->getContainer () : nullptr;
		MEditContext* outer = context ? context->getParent () : nullptr;
		if (!container || !outer)
			continue;
		const double from = outer->getGlobalStart (container);
		const double to = outer->getGlobalEnd (container);
		start = found ? std::min (start, from) : from;
		end = found ? std::max (end, to) : to;
		found = true;
	}
	return found;
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void MTimeView::draw (const URect& area)
{
	URect rect = area;
	if (rect.getWidth () == 0)
		rect.right += 1;
	UDrawPort port (this);
	drawContent (port, rect);
	drawEvents (port, rect);
	drawSelectionOverlay (port, rect);
}

void MTimeView::drawContent (UDrawPort& port, const URect& rect)
{
	port.setBrush (background);
	port.drawRect (rect);
	drawGrid (port, rect);
	drawOverlay (port, rect);
}

void MTimeView::drawGrid (UDrawPort& port, const URect& rect)
{
	drawBackground (port, rect);
	drawTimeGrid (port, rect);
}

void MTimeView::drawSelectionRange (UDrawPort& port, const URect& rect)
{
	auto* range = FCast<PRangeSelection> (selection);
	if (!range)
		return;
	if (range->getRowLayout () && range->getRowLayout () == contextRows.get ())
		rangeRowLayout (); // the rows as the view shows them now
	URect bounds;
	if (range->getRect (bounds))
		setSelectionBounds (bounds);
	UColor colour;
	paintRangeSelection (*range, port, rect, colour);
}

void MTimeView::drawSelectionOverlay (UDrawPort& port, const URect& rect)
{
	drawSelectionRange (port, rect);
	invalidateFeedback (rect);
	drawSelectionInRect (rect, mouseLinePixel);
	placeCursor (rect, cursorPixel);
}

void MTimeView::forwardToImage2 (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                                 const URect& updateRect, const URect& visibleRect, uint32 extraFlags)
{
	if (eventImage)
		eventImage->draw (event, context, port, eventRect, updateRect, visibleRect, extraFlags);
}

void MTimeView::drawEvents (UDrawPort& port, const URect& update)
{
	longestEvents.clear ();
	if (eventImage)
		if (eventImage->viewHookReserved (0, update) != 3)
			return;
	int32 insetLeft = 0, insetRight = 0;
	getEventInset (insetLeft, insetRight);
	const URect range (update.left - insetLeft, update.top, update.right + insetRight, update.bottom);
	const double left = timeAt (range.left);
	const double right = timeAt (range.right);
	URect visible;
	getShownRect (visible);
	// One pass of the scheme over every event drawn now.
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	scheme->beginDrawPass ();
	// Only the rows the update meets draw (all of them where the view keeps
	// no rows' rectangles), the last first as ever.
	collectRowsIn (countViewContexts (), range, drawnRows);
	for (size_t k = drawnRows.size (); k-- > 0;)
	{
		const int32 i = drawnRows[k];
		MEditContext* context = getViewContextAt (i);
		if (!context)
			continue;
		if (MTimeView* row = getContextView (i); row && row != this)
		{
			// A row whose events draw wider than their time (a marker's
			// pennant) looks further for them.
			int32 rowLeft = 0, rowRight = 0;
			if (row->getEventInset (rowLeft, rowRight) && (rowLeft > insetLeft || rowRight > insetRight))
			{
				const URect wider (update.left - std::max (rowLeft, insetLeft), update.top,
				                   update.right + std::max (rowRight, insetRight), update.bottom);
				row->drawContextEvents (port, context, wider, timeAt (wider.left), timeAt (wider.right), visible);
			}
			else
				row->drawContextEvents (port, context, range, left, right, visible);
		}
		else
			drawContextEvents (port, context, range, left, right, visible);
	}
	// A scheme installed while drawing (never here) starts without a pass.
	if (peekEventImageScheme () == scheme)
		scheme->endDrawPass ();
}

void MTimeView::drawContextEvents (UDrawPort& port, MEditContext* context, const URect& update, double left,
                                   double right, const URect& visible)
{
	// Layered drawing analyses the overlaps (mode 2 unless a mode was set):
	// covered takes are not drawn and the drawn spans of each row are kept
	// for the overlap display.
	if (overlapData && !hasViewerFlag (kLayeredDrawing))
		overlapData->setMode (0);
	else if (overlapData && overlapData->getMode () == 0)
		overlapData->setMode (2);
	if (hasViewerFlag (kSimpleDrawing))
		drawEventsSimply (port, context, update, left, right, visible);
	else if (hasViewerFlag (kLayeredDrawing))
		drawEventsOfContextByOverlap (port, context, update, left, right, visible);
	else
		drawEventsOfContext (port, context, update, left, right, visible);
}

void MTimeView::drawEventsOfContext (UDrawPort& port, MEditContext* context, const URect& update, double left,
                                     double right, const URect& visible)
{
	MAccessor* iterator = createEventIterator (0, context);
	if (!iterator)
		return;
	const double localLeft = context->toLocalTime (left);
	const double localRight = context->toLocalTime (right);
	// The part this context lies in, in the context's local time.
	MEditContext* outer = context->getParent ();
	MEvent* part = context->getContainer ();
	const bool inPart = outer && part && part->isPart ();
	double partStart = 0., partEnd = HUGE_VAL, partGlobalStart = 0.;
	if (inPart)
	{
		partGlobalStart = outer->getGlobalStart (part);
		partStart = context->toLocalTime (partGlobalStart);
		partEnd = context->toLocalTime (outer->getGlobalEnd (part));
	}
	const bool startCheck = inPart && timeviewmodel::contextOptions (context) & kContextOptionStartCheck;
	while (!iterator->isDone ())
	{
		MEvent* event = iterator->next ();
		if (!event)
			continue;
		const double start = event->getStart ();
		if (start > localRight)
			break;
		if (context->getLocalEnd (event) < localLeft)
			continue;
		URect rect;
		if (!getEventRect (event, context, rect))
			continue;
		URect occupied;
		if (!getEventExtentRect (event, context, rect, occupied))
			occupied = rect;
		if (!meets (occupied, update))
			continue;
		// Beyond its part the event is drawn muted; the model stays as it is.
		bool outside = inPart && (start > partEnd || std::fabs (start - partEnd) <= kPartEndTolerance);
		if (startCheck && !outside)
		{
			const double before = partStart - start;
			outside = before >= kPartStartMargin ||
			          (before > 0 && std::fabs (context->getGlobalStart (event) - partGlobalStart) >= kPartStartGlobalTolerance);
		}
		forwardToImage2 (event, context, port, rect, update, visible, outside ? uint32 (MEventDrawState::kForceMuted) : 0u);
	}
	iterator->release ();
}

void MTimeView::drawEventsOfContextByOverlap (UDrawPort& port, MEditContext* context, const URect& update,
                                              double left, double right, const URect& visible)
{
	IPtr<MAccessor> iterator = IPtr<MAccessor>::adopt (createEventIterator (0, context));
	if (!iterator || !overlapData)
		return;
	const int32 mode = overlapData->getMode ();
	// Packages of another context, or read before the model changed, go.
	const uint64 revision = modelRevision ();
	if (!overlapData->isBuiltFor (context, revision))
		overlapData->clear ();
	overlapData->setBuiltFor (context, revision);
	if (mode < 2)
		overlapData->buildPackages (iterator.get ());
	else
	{
		OverlapAnalyzer analyzer (iterator.get (), context, overlapData);
		analyzer.setRange (left, right);
		if (overlapData->countPackages () > 0)
			analyzer.analyseRange (); // nothing when the range was analysed before
		else
			analyzer.rebuildAndAnalyse ();
	}
	overlapData->collectVisible (iterator.get (), context, context->toLocalTime (left), context->toLocalTime (right));
	if (mode != 0)
		overlapData->setDrawing (true);
	overlapData->setCurrentIndex (-1);
	const bool drawCovered = (MEventOverlapData::getGlobalOptions () & MEventOverlapData::kDrawCoveredEvents) != 0;
	while (overlapData->nextPackage ())
	{
		MEvent* event = overlapData->getCurrentEvent ();
		URect rect;
		if (!event || !getEventRect (event, context, rect))
			continue;
		URect occupied;
		if (!getEventExtentRect (event, context, rect, occupied))
			occupied = rect;
		const OverlapSpans* covered = overlapData->getCoveredRanges ();
		const bool hidden = covered && mode != 3 && !drawCovered &&
		                    covered->containsSpan (context->getGlobalStart (event), context->getGlobalEnd (event),
		                                           MEventOverlapData::kTolerance);
		if (!hidden && meets (occupied, update))
			forwardToImage2 (event, context, port, rect, update, visible);
		if (mode != 0)
			overlapData->recordDrawnRect (rect);
	}
	overlapData->endDrawing ();
}

void MTimeView::drawEventsSimply (UDrawPort& port, MEditContext* context, const URect& update, double left,
                                  double right, const URect& visible)
{
	MAccessor* iterator = createEventIterator (0, context);
	if (!iterator)
		return;
	const double localLeft = context->toLocalTime (left);
	const double localRight = context->toLocalTime (right);
	while (!iterator->isDone ())
	{
		MEvent* event = iterator->next ();
		if (!event)
			continue;
		if (event->getStart () > localRight)
			break;
		if (context->getLocalEnd (event) < localLeft)
			continue;
		URect rect;
		if (getEventRect (event, context, rect))
			forwardToImage2 (event, context, port, rect, update, visible);
	}
	iterator->release ();
}

//------------------------------------------------------------------------
// Hit tests
//------------------------------------------------------------------------
bool MTimeView::findEventsAt (const UPoint& where, MEvent*& out, MContext*& outContext)
{
	if (eventImage)
	{
		const int32 hook = eventImage->findEventHook (where, out, outContext);
		if (hook != 3)
			return hook == 0;
	}
	out = nullptr;
	outContext = nullptr;
	// The point's times, read only for a row searched by time.
	bool timed = false;
	double left = 0., right = 0.;
	const bool selectTool = timeviewmodel::isSelectTool (getTool ());
	const bool layered = hasViewerFlag (kLayeredDrawing);
	// Counted once: a track list gathers its shown rows on each count.
	collectRowsAt (countViewContexts (), where, hitRows);
	// Event rectangles are kept where the view keeps its layout and the
	// scale is linear (they then depend on the rows, the model and the
	// scale's map alone).
	PTimeLinearMap map;
	const uint64 layout = hitRows.empty () ? 0 : getViewLayoutRevision ();
	const bool keep = layout != 0 && timeScale && timeScale->getLinearMap (map);
	const uint64 revision = keep ? modelRevision () : 0;
	for (const int32 i : hitRows)
	{
		MEditContext* context = getViewContextAt (i);
		if (!context || !takesPart (context, selectTool))
			continue;
		const EventRow* kept = keep ? &keptRow (i, context, layout, map, revision) : nullptr;
		const EventRow& row = kept ? *kept : currentEventRow (i, context);
		size_t first = 0, last = 0;
		double localLeft = -HUGE_VAL;
		if (kept && kept->leftsInOrder)
		{
			// By pixels: the events whose left is at or before the point,
			// down to the last whose right (the greatest up to it) reaches
			// it: the walk below stops there.
			last = size_t (std::upper_bound (kept->lefts.begin (), kept->lefts.end (), where.x) - kept->lefts.begin ());
			first = last;
			while (first > 0 && kept->rightReach[first - 1] >= where.x)
				first--;
		}
		else
		{
			if (!timed)
			{
				left = timeAt (where.x - 1);
				right = timeAt (where.x + 1);
				timed = true;
			}
			localLeft = context->toLocalTime (left);
			const double localRight = context->toLocalTime (right);
			// No event starting before the iterator's seek to the point less
			// the longest event reaches the point (the seek stands on an
			// event starting there, else on the last one before); none
			// starting after the point's right reaches it.
			const auto& starts = row.starts;
			const double reach = localLeft - row.longest;
			auto from = std::lower_bound (starts.begin (), starts.end (), reach);
			if (from != starts.begin () && (from == starts.end () || *from != reach))
				--from;
			first = size_t (from - starts.begin ());
			last = size_t (std::upper_bound (from, starts.end (), localRight) - starts.begin ());
		}
		// One ending before the point's left cannot reach it: its rectangle
		// is not asked for.
		const auto holds = [&] (size_t k) {
			if (kept)
				return holdsPoint (kept->rects[k], where);
			URect rect;
			return row.ends[k] >= localLeft && getEventRect (row.events[k], context, rect) && holdsPoint (rect, where);
		};
		MEvent* found = nullptr;
		if (!layered)
		{
			// The last event in the row's order under the point: from the
			// right down, the first hit (editability, a walk up to the
			// root, asked of the events under the point only).
			for (size_t k = last; k > first && !found;)
			{
				--k;
				if (holds (k) && editableInRow (row, k))
					found = row.events[k];
			}
		}
		else
		{
			// The front-most in the event order of the editable ones under
			// the point (the same as the front-most editable of those under
			// it).
			hitCandidates.clear ();
			for (size_t k = first; k < last; k++)
				if (holds (k) && editableInRow (row, k))
					hitCandidates.push_back (row.events[k]);
			if (hitCandidates.size () > 1)
				sortEventsInOrder (hitCandidates);
			if (!hitCandidates.empty ())
				found = hitCandidates.back ();
		}
		if (found)
		{
			out = found;
			outContext = context;
			return true;
		}
	}
	return false;
}

CmObject* MTimeView::findObjectAt (const UPoint& where)
{
	MEvent* event = nullptr;
	MContext* context = nullptr;
	return findEventsAt (where, event, context) ? event : nullptr;
}

bool MTimeView::collectObjectsInRect (const URect& rect, CmContainer& list)
{
	if (eventImage)
	{
		const int32 hook = eventImage->collectEventsHook (rect, list);
		if (hook != 3)
			return hook == 0;
	}
	bool added = false;
	const double left = timeAt (rect.left);
	const double right = timeAt (rect.right);
	// Counted once: a track list gathers its shown rows on each count.
	const int32 count = countViewContexts ();
	// Where the view keeps its rows and the scale is linear, the rows the
	// rectangle misses are passed over and each row's kept event rectangles
	// are searched (lefts in order, the greatest right up to each): only the
	// events near the rectangle are looked at.
	PTimeLinearMap map;
	const uint64 layout = getViewLayoutRevision ();
	const bool keep = layout != 0 && timeScale && timeScale->getLinearMap (map);
	const RowRects* rowsKept = keep ? &keptRowRects (count, layout) : nullptr;
	const uint64 revision = keep ? modelRevision () : 0;
	for (int32 i = 0; i < count; i++)
	{
		if (rowsKept && rowsKept->bounded[size_t (i)] && !meets (rowsKept->rects[size_t (i)], rect))
			continue;
		if (keep)
		{
			MEditContext* context = getViewContextAt (i);
			if (!context || !containsContext (context))
				continue;
			const EventRow& row = keptRow (i, context, layout, map, revision);
			if (row.leftsInOrder)
			{
				const double localLeft = context->toLocalTime (left);
				const auto from = std::lower_bound (row.rightReach.begin (), row.rightReach.end (), rect.left);
				const auto to = std::upper_bound (row.lefts.begin (), row.lefts.end (), rect.right);
				for (size_t k = size_t (from - row.rightReach.begin ()); k < size_t (to - row.lefts.begin ()); k++)
				{
					MEvent* event = row.events[k];
					const URect& eventRect = row.rects[k];
					const double end = event->isZeroLength () ? row.starts[k] : row.ends[k];
					if (eventRect.left <= eventRect.right && end >= localLeft && meets (eventRect, rect) &&
					    editable (event))
					{
						list.add (event);
						added = true;
					}
				}
				continue;
			}
		}
		MEditContext* context = getViewContextAt (i);
		if (!context || !containsContext (context))
			continue;
		MAccessor* iterator = createEventIterator (0, context);
		if (!iterator)
			continue;
		const double localLeft = context->toLocalTime (left);
		const double localRight = context->toLocalTime (right);
		while (!iterator->isDone ())
		{
			MEvent* event = iterator->next ();
			if (!event || !editable (event))
				continue;
			URect eventRect;
			const bool known = getEventRect (event, context, eventRect);
			if (event->getStart () > localRight && (!known || eventRect.left > rect.right))
				break;
			const double end = event->isZeroLength () ? event->getStart () : context->getLocalEnd (event);
			if (end >= localLeft && known && meets (eventRect, rect))
			{
				list.add (event);
				added = true;
			}
		}
		iterator->release ();
	}
	return added;
}

bool MTimeView::getObjectRect (CmObject* object, URect& out)
{
	auto* event = dynamic_cast<MEvent*> (object);
	MEditContext* context = event ? findEventContext (event) : nullptr;
	return context && getEventRect (event, context, out);
}

bool MTimeView::getSelectionRect (GSelection* which, URect& out)
{
	GSelection* chosen = which ? which : selection;
	if (eventImage)
	{
		const int32 hook = eventImage->selectionRectHook (chosen, out);
		if (hook != 3)
			return hook == 0;
	}
	if (!chosen || chosen->getKind () != GSelection::kObjects)
		return PTimeView::getSelectionRect (chosen, out);
	out = URect ();
	forEach ([&] (MEvent* event, MEditContext* context) {
		if (!event->isSelected ())
			return true;
		URect rect;
		if (!getEventRect (event, context, rect))
			return true;
		URect extent;
		if (getEventExtentRect (event, context, rect, extent))
			rect = extent;
		out.unite (rect);
		return true;
	});
	return !out.isEmpty ();
}

bool MTimeView::snapManipulationPoint (UPoint& where, GManipulator* manipulator)
{
	if (eventImage)
	{
		const int32 hook = eventImage->dragHook (where, nullptr);
		if (hook != 3)
			return hook == 0;
	}
	return PTimeView::snapManipulationPoint (where, manipulator);
}

bool MTimeView::isSnapOn ()
{
	if (isChildView ())
		if (auto* outer = FCast<PTimeView> (findEnclosingViewer (this)))
			return outer->isSnapOn ();
	return PTimeView::isSnapOn ();
}

PTimeSnapper* MTimeView::getSnapper ()
{
	if (isChildView ())
		if (auto* outer = FCast<PTimeView> (findEnclosingViewer (this)))
			return outer->getSnapper ();
	return PTimeView::getSnapper ();
}

GManipulator* MTimeView::createManipulator (GTool* tool, const UPoint& where)
{
	if (PTimeSnapper* snapper = getSnapper ())
		snapper->clearReferenceOffset ();
	if (GManipulator* made = GViewer::createManipulator (tool, where))
		return made;
	return eventImage ? eventImage->createManipulator (tool, where) : nullptr;
}

bool MTimeView::onMouseMove (const UPoint& where)
{
	if ((eventImage && eventImage->onMouseMove (where)) || isChildView ())
		return true;
	return PTimeView::onMouseMove (where);
}

bool MTimeView::onMouseLeave (const UPoint& where)
{
	if (eventImage)
		eventImage->onMouseLeave (where);
	return PTimeView::onMouseLeave (where);
}

//------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------
GSelection* MTimeView::getSelection ()
{
	if (selection)
		return selection;
	if (isChildView ())
		if (GViewer* outer = findEnclosingViewer (this))
			return outer->getSelection ();
	return PTimeView::getSelection ();
}

UScale* MTimeView::rangeRowLayout ()
{
	if (UScale* scale = getVerticalScale ())
		return scale;
	URect first;
	if (countViewContexts () == 0 || !getViewContextRect (0, first))
		return contextRows.get ();
	if (!contextRows)
		contextRows = adoptPtr (new UScale (1., 1., 1.));
	// One tab per context row, from the top of the view: a row's tab reaches
	// to the next row's top (the last to its own bottom).
	contextRows->removeAllTabs ();
	int32 top = 0;
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		URect row;
		if (!getViewContextRect (i, row))
			break;
		URect next;
		const int32 bottom = i + 1 < count && getViewContextRect (i + 1, next) ? next.top : row.bottom;
		contextRows->addTab (std::max (bottom - top, 1));
		top = bottom;
	}
	return contextRows.get ();
}

bool MTimeView::getRangeRowGap (int32 y, int32& rowBelow)
{
	if (getVerticalScale ())
		return false;
	// The rows' tabs run down to the next row's top; the space a row does not
	// cover is no row's, so a range there edits no track beside it.
	int32 above = 0; // the bottom of the row above
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		URect row;
		if (!getViewContextRect (i, row))
			return false;
		if (y < row.top)
		{
			rowBelow = i;
			return y >= above;
		}
		if (y < row.bottom)
			return false;
		above = row.bottom;
	}
	return false;
}

bool MTimeView::rangeEditsRoot (MRoot* root) const
{
	for (int32 i = 0; root && i < countContexts (); i++)
		if (MEditContext* context = getContextAt (i); context && context->getRoot () == static_cast<MEvent*> (root))
			return true;
	return false;
}

GSelection* MTimeView::createSelectionList ()
{
	setViewerFlag (kSelectionShown, true);
	if (timeviewmodel::wantsRangeSelection (getOwnTool ()))
	{
		auto* range = new PRangeSelection (static_cast<CmObject*> (static_cast<PTimeView*> (this)), rangeRowLayout ());
		range->setActive (true);
		return range;
	}
	return new MEventSelection (static_cast<PTimeView*> (this), this);
}

void MTimeView::selectionWillChange (GSelection* which)
{
	if (!redrawObjectSelection (which, false))
		PTimeView::selectionWillChange (which);
}

void MTimeView::selectionDidChange (GSelection* which)
{
	if (!redrawObjectSelection (which, true))
		PTimeView::selectionDidChange (which);
}

bool MTimeView::redrawObjectSelection (GSelection* which, bool shown)
{
	GSelection* chosen = which ? which : selection;
	setViewerFlag (kSelectionChanged, true);
	if (!chosen || chosen->getKind () != GSelection::kObjects)
		return false;
	// Selected events show as plain while the selection changes.
	setViewerFlag (kSelectionShown, shown);
	URect rect;
	if (!getSelectionRect (chosen, rect))
		return true;
	URect visible;
	getVisibleRect (visible);
	rect = clipTo (URect (rect.left > 0 ? rect.left - 1 : rect.left, rect.top, rect.right + 1, rect.bottom), visible);
	if (!rect.isEmpty ())
		redrawRect (rect);
	return true;
}

void MTimeView::selectObjectsAt (int32 x)
{
	const double t = timeAt (x);
	std::vector<MEvent*> found;
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		MEditContext* context = getViewContextAt (i);
		MAccessor* iterator = context ? createEventIterator (0, context) : nullptr;
		if (!iterator)
			continue;
		const double local = context->toLocalTime (t);
		iterator->seek (context->toLocalTime (t - kAutoSelectLookBack));
		while (!iterator->isDone ())
		{
			MEvent* event = iterator->next ();
			if (!event || !editable (event) || event->isZeroLength () || event->getLength () <= 0.)
				continue;
			if (event->getStart () > local)
				break;
			// Events starting more than the look-back before t stay out.
			if (context->toGlobalTime (event->getStart ()) < t - kAutoSelectLookBack)
				continue;
			if (context->getLocalEnd (event) >= local)
				found.push_back (event);
		}
		iterator->release ();
	}
	GSelection* current = getSelection ();
	if (found.empty () || !current)
		return;
	bool same = int32 (found.size ()) == current->count ();
	for (size_t i = 0; same && i < found.size (); i++)
		same = found[i]->isSelected ();
	if (same)
		return;
	UWindow* window = getWindow ();
	const bool wasCollecting = window && window->isCollectingUpdates ();
	if (window && !wasCollecting)
		window->collectUpdates (true);
	selectionWillChange (current);
	current->removeAll ();
	for (MEvent* event : found)
		current->add (event);
	selectionDidChange (current);
	setViewerFlag (kSelectionChanged, true);
	if (window && !wasCollecting)
		window->collectUpdates (false);
}

void MTimeView::broadcastSelectionChange ()
{
	if (hasViewerFlag (kQuietSelection))
	{
		setViewerFlag (kQuietSelection, false);
		return;
	}
	UWindow* window = getWindow ();
	UDesktop* desktop = UDesktop::instance ();
	FMessenger* messenger = FMessenger::instance ();
	if (!window || !desktop || !messenger || desktop->findWindowByType (window->getWindowType ()) != window)
		return;
	auto* message = new FMessage ("Selection Changed");
	// Counted references: the view and its contexts may go before delivery.
	message->setObject ("Initiator", static_cast<FUnknown*> (static_cast<PTimeView*> (this)));
	// The list holds its contexts: the message may be delivered after a
	// context has left the view.
	auto contexts = adoptPtr (new CmArray);
	contexts->ownership = CmContainer::kOwns;
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
		if (MEditContext* context = getViewContextAt (i))
		{
			context->addRef ();
			contexts->add (context);
		}
	message->setObject ("ContextList", static_cast<FUnknown*> (contexts.get ()));
	messenger->post (static_cast<CmObject*> (desktop), message);
}

void MTimeView::updateInfoDisplay ()
{
	broadcastSelectionChange ();
}

bool MTimeView::onContextListChanged (CmContainer* contexts)
{
	if (!contexts)
		return false;
	bool shared = false;
	for (int32 i = 0, count = countViewContexts (); i < count && !shared; i++)
	{
		MEditContext* own = getViewContextAt (i);
		std::unique_ptr<CmIterator> it (contexts->newIterator ());
		while (own && !shared && !it->done ())
		{
			auto* other = dynamic_cast<MContext*> (it->next ());
			shared = other && timeviewmodel::sameDisplayNode (own, other);
		}
	}
	if (!shared)
		return false;
	if (auto* events = FCast<MEventSelection> (selection))
		events->reset ();
	invalidate ();
	setViewerFlag (kSelectionChanged, true);
	setViewerFlag (kQuietSelection, true);
	return true;
}

int32 MTimeView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Selection Changed"))
	{
		CmObject* initiator = message->getCmObject ("Initiator");
		auto* list = FCast<CmContainer> (message->getCmObject ("ContextList"));
		if (!list || initiator == static_cast<CmObject*> (static_cast<PTimeView*> (this)))
			return 0;
		return onContextListChanged (list) ? 2 : 0;
	}
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
		if (const int32 answer = interpretTimeViewCommand (message, message->hasId ("Interpret")))
			return answer;
	if (message && message->hasId ("Wheel") && eventImage)
	{
		// The image may take the wheel (an audio event's volume or fades).
		bool plain = false;
		double distance = 0.;
		if (readWheel (message, plain, distance) && std::isfinite (distance) &&
		    eventImage->onWheel (plain ? 1 : 0, distance))
			return 1;
	}
	if (message && message->hasId ("Get Object Times"))
	{
		auto* event = FCast<MEvent> (message->getCmObject ("Object"));
		auto* left = FCast<TTime> (message->getCmObject ("Left"));
		auto* right = FCast<TTime> (message->getCmObject ("Right"));
		MEditContext* context = event ? findEventContext (event) : nullptr;
		if (!context || !left || !right)
			return 0;
		left->assign (TTime (secondsDomain, context->getGlobalStart (event)));
		right->assign (TTime (secondsDomain, context->getGlobalEnd (event)));
		return 1;
	}
	if (message && message->hasId ("ToolConfigure"))
	{
		auto* tool = FCast<GTool> (message->getCmObject ("Tool"));
		if (tool && timeviewmodel::isSelectTool (tool))
		{
			selectToolOption = int32 (message->getInt ("OptionTag"));
			return 1;
		}
		if (FCast<PRangeSelectTool> (tool))
		{
			// The option asks for range A (0) or B (any other).
			auto* current = FCast<PRangeSelectTool> (getTool ());
			if (current && current->isShowingSecond () != (message->getInt ("OptionTag") != 0))
				current->toggleStoredSelection ();
			return 1;
		}
	}
	return PTimeView::handleMessage (message);
}

//------------------------------------------------------------------------
// Times and notifications
//------------------------------------------------------------------------
bool MTimeView::getSelectionTimes (GSelection* which, double& start, double& end)
{
	GSelection* chosen = which ? which : getSelection ();
	if (auto* range = FCast<PRangeSelection> (chosen))
	{
		if (range->getState () == PRangeSelection::kEmpty)
			return false;
		TTime from (secondsDomain, 0.), to (secondsDomain, 0.);
		range->getStart (from);
		range->getEnd (to);
		start = from.seconds ();
		end = to.seconds ();
		return true;
	}
	if (!chosen || chosen->getKind () != GSelection::kObjects)
		return false;
	bool any = false;
	forEach ([&] (MEvent* event, MEditContext* context) {
		if (!event->isSelected ())
			return true;
		const double from = context->getGlobalStart (event);
		const double to = event->getLength () > 0. ? context->getGlobalEnd (event) : from;
		start = any ? std::min (start, from) : from;
		end = any ? std::max (end, to) : to;
		any = true;
		return true;
	});
	return any && end >= start;
}

bool MTimeView::getSelectionTimes (double& start, double& end)
{
	return getSelectionTimesOrContext (start, end);
}

bool MTimeView::getSelectionTimesOrContext (double& start, double& end)
{
	return getSelectionTimes (nullptr, start, end) || getContextsTimeRange (start, end);
}

namespace
{
/** What a take's end draws about it (its frame, its size handle, the
 * waveform's last column) reaches this far either side of the end. */
constexpr int32 kGrownMargin = 12;
} // namespace

bool MTimeView::collectGrownRects (int32 index, std::vector<URect>& rects)
{
	MEditContext* context = getViewContextAt (index);
	MDataNode* node = context ? context->getDataNode () : nullptr;
	MDataNode* track = context ? context->getTrackNode () : nullptr;
	double from = 0., to = 0.;
	URect row;
	// A track's context has its events' node as its track node too.
	if (!node || !eventImage || (track && track != node && track->getChanges () != 0) || !node->getGrownSpan (from, to) ||
	    !getViewContextRect (index, row))
		return false;
	// The growing takes end where the growth ends (being recorded, flag 4);
	// every other event keeps clear of them, so that nothing covers,
	// crosses or fades into them.
	constexpr double kTolerance = 1e-6;
	struct Placed
	{
		MEvent* event;
		URect rect;
	};
	std::vector<Placed> grown, others;
	bool unsure = false;
	visitEvents (context, [&] (MEvent* event) {
		URect rect;
		if (unsure || !getEventRect (event, context, rect))
		{
			unsure = true;
			return;
		}
		const double start = context->getGlobalStart (event);
		const double end = context->getGlobalEnd (event);
		const bool growing = event->testFlag4 () && std::fabs (end - to) < kTolerance && start <= from + kTolerance;
		(growing ? grown : others).push_back ({event, rect});
	});
	if (unsure || grown.empty ())
		return false;
	URect shown;
	getShownRect (shown);
	const int32 fromX = pixelAt (from);
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	using S = MEventDrawState;
	for (const Placed& take : grown)
	{
		const URect& r = take.rect;
		for (const Placed& other : others)
			if (other.rect.left < r.right + kGrownMargin && other.rect.right > r.left - kGrownMargin)
				return false;
		for (const Placed& next : grown)
			if (next.event != take.event && next.rect.left < r.right + kGrownMargin &&
			    next.rect.right > r.left - kGrownMargin)
				return false;
		if (eventImage->isHoverHighlight () && eventImage->getHoverRect ().intersects (row))
			return false;
		if (auto* audio = FCast<MAudioEvent> (take.event))
			if (audio->getFadeOutLength () > 0. || audio->getNextCrossfadePartner ())
				return false;
		// Zones centred on the event, badges at its end: they move with it.
		MEventDrawState state (take.event, context, eventImage);
		prepareEventDrawState (state, scheme, r, r, shown);
		if (state.has (S::kTakesButton) || state.has (S::kFrontButton) || state.has (S::kSplitZone) ||
		    state.has (S::kMuteButton) || state.has (S::kRepeatHandle) || state.bitmapWidth != 0)
			return false;
		rects.push_back (URect (std::min (fromX, r.right) - kGrownMargin, row.top, r.right + kGrownMargin, row.bottom));
		// A name too long for the take as it was was shortened: it is drawn
		// anew in its box.
		if (state.has (S::kNameShown) && state.nameRect.right + kGrownMargin > fromX)
			rects.push_back (URect (state.nameRect.left, row.top,
			                        std::max (fromX, std::min (state.nameRect.right, r.right + kGrownMargin)), row.bottom));
	}
	return true;
}

void MTimeView::invalidateChangedContexts ()
{
	if (!timeScale)
		return;
	// A recording take growing redraws the stretch it grew over on its row;
	// any other change (an edit, an undo, a take's start) the whole view.
	std::vector<URect> grown;
	bool changed = false;
	// Counted once (a track list gathers its shown rows on each count: a
	// count per row made every step of a 500-track recording walk the list
	// 500 times).
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		MEditContext* context = getViewContextAt (i);
		MDataNode* node = context ? context->getDataNode () : nullptr;
		MDataNode* track = context ? context->getTrackNode () : nullptr;
		if ((node && node->getChanges () != 0) || (track && track->getChanges () != 0))
		{
			changed = true;
			if (!collectGrownRects (i, grown))
			{
				grown.clear ();
				break;
			}
		}
	}
	if (!changed)
		return;
	setViewerFlag (kSelectionChanged, true);
	if (overlapData)
		overlapData->clear ();
	if (grown.empty ())
	{
		invalidate ();
		return;
	}
	for (const URect& rect : grown)
		invalidateRect (rect);
}

void MTimeView::updateFrom (CmObject* sender, int32 message)
{
	// The view's own selection changing (a range moving) leaves the model
	// as it was: the rows and edges read of it stay.
	if (!sender || sender != static_cast<CmObject*> (selection))
	{
		longestEvents.clear ();
		edgeIndex.valid = false;
		eventRows.clear ();
	}
	MRoot* root = getContextRoot ();
	if (root && sender == static_cast<CmObject*> (root))
	{
		invalidateChangedContexts ();
		return;
	}
	if (sender && sender == static_cast<CmObject*> (selection))
	{
		setViewerFlag (kSelectionChanged, true);
		return;
	}
	PTimeView::updateFrom (sender, message);
}

template <typename Visit> void MTimeView::visitEvents (MEditContext* context, Visit&& visit)
{
	MAccessor* iterator = context ? createEventIterator (0, context) : nullptr;
	if (!iterator)
		return;
	while (!iterator->isDone ())
		if (MEvent* event = iterator->next ())
			visit (event);
	iterator->release ();
}

const MTimeView::RowRects& MTimeView::keptRowRects (int32 count, uint64 layout)
{
	RowRects& cache = rowRects;
	const uint64 model = modelRevision ();
	if (cache.layout != layout || cache.model != model || cache.count != count)
	{
		cache.layout = layout;
		cache.model = model;
		cache.count = count;
		cache.rects.assign (size_t (count), URect ());
		cache.bounded.assign (size_t (count), 0);
		cache.byTop.clear ();
		cache.unbounded.clear ();
		for (int32 i = 0; i < count; i++)
			if (getViewContextRect (i, cache.rects[size_t (i)]))
			{
				cache.byTop.push_back (i);
				cache.bounded[size_t (i)] = 1;
			}
			else
				cache.unbounded.push_back (i);
		std::stable_sort (cache.byTop.begin (), cache.byTop.end (), [&] (int32 a, int32 b) {
			return cache.rects[size_t (a)].top < cache.rects[size_t (b)].top;
		});
		cache.reach.resize (cache.byTop.size ());
		cache.tops.resize (cache.byTop.size ());
		int32 reach = INT32_MIN;
		for (size_t k = 0; k < cache.byTop.size (); k++)
		{
			const URect& rect = cache.rects[size_t (cache.byTop[k])];
			cache.reach[k] = reach = std::max (reach, rect.bottom);
			cache.tops[k] = rect.top;
		}
	}
	return cache;
}

void MTimeView::collectRowsAt (int32 count, const UPoint& where, std::vector<int32>& out)
{
	out.clear ();
	const uint64 layout = getViewLayoutRevision ();
	if (layout == 0)
	{
		for (int32 i = 0; i < count; i++)
		{
			URect bounds;
			if (!getViewContextRect (i, bounds) || holdsPoint (bounds, where))
				out.push_back (i);
		}
		return;
	}
	const RowRects& cache = keptRowRects (count, layout);
	// The bounded rows starting at or above the point, walked up while a
	// row up to there still reaches down to it.
	const auto above = size_t (firstAbove (cache.tops, where.y));
	for (size_t k = above; k > 0 && cache.reach[k - 1] >= where.y; k--)
		if (const int32 row = cache.byTop[k - 1]; holdsPoint (cache.rects[size_t (row)], where))
			out.push_back (row);
	out.insert (out.end (), cache.unbounded.begin (), cache.unbounded.end ());
	if (out.size () > 1)
		std::sort (out.begin (), out.end ());
}

void MTimeView::collectRowsIn (int32 count, const URect& area, std::vector<int32>& out)
{
	out.clear ();
	const uint64 layout = getViewLayoutRevision ();
	if (layout == 0)
	{
		for (int32 i = 0; i < count; i++)
			out.push_back (i);
		return;
	}
	const RowRects& cache = keptRowRects (count, layout);
	// The bounded rows starting at or above the area's bottom, walked up
	// while a row up to there still reaches down into the area.
	const auto above = size_t (firstAbove (cache.tops, area.bottom));
	for (size_t k = above; k > 0 && cache.reach[k - 1] >= area.top; k--)
		if (const int32 row = cache.byTop[k - 1]; meets (cache.rects[size_t (row)], area))
			out.push_back (row);
	out.insert (out.end (), cache.unbounded.begin (), cache.unbounded.end ());
	std::sort (out.begin (), out.end ());
}

const MTimeView::EventRow& MTimeView::currentEventRow (int32 index, MEditContext* context)
{
	if (eventRows.size () <= size_t (index))
		eventRows.resize (size_t (index) + 1);
	EventRow& row = eventRows[size_t (index)];
	const uint64 revision = modelRevision ();
	MDataNode* node = context->getDataNode ();
	if (row.valid && row.revision == revision && row.context == context && row.node == node)
		return row;
	row.valid = true;
	row.revision = revision;
	row.context = context;
	row.node = node;
	row.events.clear ();
	row.starts.clear ();
	row.ends.clear ();
	row.roots.clear ();
	row.plainRule.clear ();
	row.longest = 0.;
	row.rectsValid = false;
	visitEvents (context, [&] (MEvent* event) {
		row.events.push_back (event);
		// A folder block answers by its track's flag; every other event by
		// the plain rule (MEvent::isEditable).
		const bool plain = FCast<MFolderDataEvent> (event) == nullptr;
		row.plainRule.push_back (plain ? 1 : 0);
		row.roots.push_back (plain ? event->getNodeOwner () : nullptr);
		row.starts.push_back (event->getStart ());
		row.ends.push_back (context->getLocalEnd (event));
		row.longest = std::max (row.longest, row.ends.back () - row.starts.back ());
	});
	return row;
}

const MTimeView::EventRow& MTimeView::keptRow (int32 index, MEditContext* context, uint64 layout,
                                              const PTimeLinearMap& map, uint64 revision)
{
	// The row as the last search left it, when nothing changed (one check
	// here); renewed otherwise.
	const EventRow* last = size_t (index) < eventRows.size () ? &eventRows[size_t (index)] : nullptr;
	if (last && last->valid && last->rectsValid && last->revision == revision && last->context == context &&
	    last->rectLayout == layout && last->rectMap == map && last->node == context->getDataNode ())
		return *last;
	currentEventRow (index, context);
	return keptEventRects (index, context, layout, map);
}

const MTimeView::EventRow& MTimeView::keptEventRects (int32 index, MEditContext* context, uint64 layout,
                                                     const PTimeLinearMap& map)
{
	EventRow& row = eventRows[size_t (index)];
	if (row.rectsValid && row.rectLayout == layout && row.rectMap == map)
		return row;
	const size_t count = row.events.size ();
	row.rects.resize (count);
	row.lefts.resize (count);
	row.rightReach.resize (count);
	row.leftsInOrder = true;
	int32 reach = INT32_MIN;
	for (size_t k = 0; k < count; k++)
	{
		URect& rect = row.rects[k];
		if (!getEventRect (row.events[k], context, rect))
			rect = URect (1, 1, 0, 0); // holds no point
		else
			reach = std::max (reach, rect.right);
		// A refused rectangle keeps the order (it holds nothing).
		row.lefts[k] = rect.right < rect.left ? (k > 0 ? row.lefts[k - 1] : INT32_MIN) : rect.left;
		row.rightReach[k] = reach;
		if (k > 0 && row.lefts[k] < row.lefts[k - 1])
			row.leftsInOrder = false;
	}
	row.rectsValid = true;
	row.rectLayout = layout;
	row.rectMap = map;
	return row;
}

const MTimeView::EdgeIndex& MTimeView::currentEdgeIndex ()
{
	EdgeIndex& index = edgeIndex;
	const uint64 revision = modelRevision ();
	// The unit's contexts joining, leaving or turning and a context's node
	// changing raise the revision too.
	if (index.valid && index.revision == revision && index.count == countContexts ())
		return index;
	index.valid = true;
	index.revision = revision;
	index.count = countContexts ();
	std::vector<std::pair<double, MEvent*>> edges;
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* context = getContextAt (i);
		visitEvents (context, [&] (MEvent* event) {
			const double start = context->getGlobalStart (event);
			edges.emplace_back (start, event);
			edges.emplace_back (context->getGlobalEnd (event), event);
			if (event->getSnapPosition () != 0.)
				edges.emplace_back (start + event->getSnapPosition (), event);
		});
	}
	std::stable_sort (edges.begin (), edges.end (), [] (const auto& a, const auto& b) { return a.first < b.first; });
	index.times.resize (edges.size ());
	index.events.resize (edges.size ());
	for (size_t i = 0; i < edges.size (); i++)
	{
		index.times[i] = edges[i].first;
		index.events[i] = edges[i].second;
	}
	return index;
}

bool MTimeView::findNearestEventEdge (double& out, bool skipSelected, double u)
{
	double best = 0.;
	double distance = std::fabs (u);
	bool seen = false;
	// From the first edge at or after u outwards both ways to the nearest
	// edge of an event that counts (selected ones skipped when asked), over
	// the edges of every context, indexed once while the model stays.
	const EdgeIndex& index = currentEdgeIndex ();
	const auto counts = [&] (size_t i) { return !(skipSelected && index.events[i]->isSelected ()); };
	const auto at = size_t (std::lower_bound (index.times.begin (), index.times.end (), u) - index.times.begin ());
	for (size_t before = at; before > 0;)
		if (counts (--before))
		{
			seen = true;
			if (u - index.times[before] < distance)
			{
				distance = u - index.times[before];
				best = index.times[before];
			}
			break;
		}
	for (size_t after = at; after < index.times.size (); ++after)
		if (counts (after))
		{
			seen = true;
			if (index.times[after] - u < distance)
			{
				distance = index.times[after] - u;
				best = index.times[after];
			}
			break;
		}
	out = best;
	return seen;
}

double MTimeView::getLongestEventLength (MEditContext* context)
{
	for (const auto& [known, length] : longestEvents)
		if (known == context)
			return length;
	double longest = 0.;
	visitEvents (context, [&] (MEvent* event) { longest = std::max (longest, context->getLocalEnd (event) - event->getStart ()); });
	longestEvents.emplace_back (context, longest);
	return longest;
}

UView* getOpenInfoView (MTimeView* view)
{
	// The time edit controller's info view comes with the info line.
	return nullptr;
}
