/*
 * Joins a viewer to a horizontal time axis held in a counted, shared PTimeScale, and optionally to
 * a vertical scale that reports its edits back to the view. Cursor moves and incoming changes only
 * raise "due" bits in the viewer flag word; the desktop tick later consumes them, at most once per
 * throttle interval for automatic selection and analysis. Painting goes background, grid, base
 * content, then range line and mouse line, while the position cursor is an overlay moved without
 * repainting the view. Commands, wheel and scale edits all enter through handleMessage. Cursor
 * width, auto select, locate and grid options are process-wide atomics that the preferences bind
 * to.
 */
#include "editors/timeedit/ptimeview.h"
#include "editors/timeviews/prangeselectionpainter.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/pcursor.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "framework/preferences/gpreference.h"
#include "model/data/prangeselection.h"
#include "objects/cmiterator.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/uscale.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

DEFINE_FCLASS (PTimeView, &GViewer::metaClass, 1);

namespace
{

constexpr int32 kTimeViewBackgroundBrush = 22;
constexpr uint32 kTimeGridOption = 1;
constexpr int32 kTimeViewDefaultCursorWidth = 2;

// These settings belong to the process, not to a view. The two booleans used as preferences are
// handed over by address, so they must outlive the preference objects.
std::atomic<int32> timeViewCursorWidth{kTimeViewDefaultCursorWidth};
std::atomic<bool> timeViewAutoSelect{false};
std::atomic<bool> timeViewLocateOnEmptyClick{false};
std::atomic<uint32> timeViewOptions{0};

/** Modifier bits of the user-interface controller. */
int32 timeViewModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

// Intersects two rectangles. Disjoint input gives an inverted result, for example spans 0..10 and
// 20..30 give left 20 and right 10, so callers test isEmpty before drawing or redrawing.
URect timeViewClip (const URect& rect, const URect& clip)
{
	URect result (std::max (rect.left, clip.left), std::max (rect.top, clip.top), std::min (rect.right, clip.right),
	              std::min (rect.bottom, clip.bottom));
	return result;
}

/** The main view of a view's unit: its first time view. */
bool timeViewIsMainOfUnit (const PTimeView* view)
{
	GEditUnitController* unit = view->getEditController ();
	if (!unit)
		return true;
	for (int32 i = 0; i < unit->countViews (); i++)
		if (auto* first = FCast<PTimeView> (unit->getView (i)))
			return first == view;
	return true;
}

} // namespace

VD_ONE_TIME_HOOK (true, ptimeviewPreferencesHook, "PTimeView", 50)
{
	return PTimeView::registerPreferences ();
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------
PTimeView::PTimeView (const URect& frame) : GViewer (frame), cursor (new PCursor)
{
	// No selection change is in progress on a new view, so object selections start out as settled;
	// selectionChanging clears and restores the bit.
	viewerFlags |= kObjectsSettled;
	takeSchemeBackground ();
}

// Runs at construction and again on attachment, because the scheme can differ once the view lies
// in a window. A brush given through setBackgroundBrush wins over both.
void PTimeView::takeSchemeBackground ()
{
	if (ownBackground)
		return;
	if (UScheme* scheme = getScheme ())
		background = scheme->getBrush (kTimeViewBackgroundBrush);
}

// The copy shares the scales and the auxiliary object by reference count but gets a cursor of its
// own. The scales go through the setters rather than the initializer list, so that references, the
// dependency and the edit handler are set up for the copy as well.
PTimeView::PTimeView (const PTimeView& other)
    : GViewer (other), gridStyle (other.gridStyle), selectionBounds (other.selectionBounds),
      background (other.background), cursorPixel (other.cursorPixel), mouseLinePixel (other.mouseLinePixel),
      cursor (new PCursor (*other.cursor)), auxiliaryWord (other.auxiliaryWord),
      lastAutoSelectTick (other.lastAutoSelectTick), lastAnalysisTick (other.lastAnalysisTick),
      auxiliaryObject (other.auxiliaryObject)
{
	setTimeScale (other.timeScale);
	setVerticalScale (other.verticalScale);
	if (auxiliaryObject)
		auxiliaryObject->addRef ();
}

PTimeView::~PTimeView ()
{
	// Passing null undoes the dependency and the edit handler before the reference is dropped;
	// otherwise a scale that lives on would keep pointing at a destroyed view. During destruction
	// these virtual calls reach this class's versions, not a derived class's.
	setVerticalScale (nullptr);
	setTimeScale (nullptr);
	if (auxiliaryObject)
		std::exchange (auxiliaryObject, nullptr)->release ();
	if (cursor)
		std::exchange (cursor, nullptr)->release ();
}

//------------------------------------------------------------------------
// Scales
//------------------------------------------------------------------------
bool PTimeView::setVerticalScale (UScale* scale)
{
	if (scale == verticalScale)
		return true;
	if (verticalScale)
	{
		verticalScale->removeDependent (this);
		// A scale has one edit handler, and another view sharing it, such as a copy of this one,
		// may have taken that place since. The handler is cleared only while it is still this
		// view.
		if (verticalScale->getEditHandler () == this)
			verticalScale->setEditHandler (nullptr);
		std::exchange (verticalScale, nullptr)->release ();
	}
	if (!scale)
		return true;
	verticalScale = scale;
	verticalScale->addRef ();
	verticalScale->addDependent (this);
	verticalScale->setEditHandler (this);
	// Makes the zoom value send the "BeginEdit" and "EndEdit" messages that handleMessage turns
	// into the controller's zooming state.
	if (UZoomValue* zoom = verticalScale->getZoomValue ())
		zoom->setEditMessages (true);
	return true;
}

UZoomValue* PTimeView::getVerticalZoomValue () const
{
	return verticalScale ? verticalScale->getZoomValue () : nullptr;
}

bool PTimeView::setTimeScale (PTimeScale* scale)
{
	if (scale == timeScale)
		return true;
	// The new scale is referenced before the old one is released, so it stays alive even if the
	// old scale held the last other reference to it.
	if (scale)
		scale->addRef ();
	if (timeScale)
		timeScale->release ();
	timeScale = scale;
	return true;
}

// Sets the zoom-out limit from the visible width, then sizes the frame to the scale's pixel range.
// False means that there is no scale, the scale's range is empty, or the frame already has the
// wanted size.
bool PTimeView::fitScaleToWidth ()
{
	if (!timeScale)
		return false;
	URect visible;
	getVisibleRect (visible);
	const int32 w = visible.getWidth ();
	const TTimeDomain& zoom = timeScale->getZoomDomain ();
	// The zoom-out limit is the controller's, also before the view joins
	// one of its units (the ruler is fitted while its frame is built).
	TTime widest (timeScale->getEnd ());
	PTimeEditController* owner = getTimeEditController ();
	if (!owner)
		owner = timeScale->getController ();
	if (owner)
		owner->getZoomOutEnd (widest);
	// The limit is the range divided by the width: 500 units over 1000 visible pixels allow at
	// most 0.5 units per pixel. It is set before timeToPixel measures the content below, so the
	// width is the one that holds under the new limit. With no visible width or no range the old
	// limit stays.
	const double range = widest.valueIn (zoom) - timeScale->getStart ().valueIn (zoom);
	if (w > 0 && range > 0)
		timeScale->setMaxUnitsPerPixel (range / w);
	if (!timeScale->getStart ().isLess (timeScale->getEnd ()))
		return false;
	int32 left = 0, right = 0;
	timeScale->timeToPixel (timeScale->getStart (), left);
	timeScale->timeToPixel (timeScale->getEnd (), right);
	// The scale's pixel offset is the gap before its start: the content
	// holds it too, else the last pixels of the scale (a whole project's
	// last 25 s at "Zoom Full" on 1700 pixels) could never scroll into view.
	URect wanted (frame.left, frame.top, frame.left + (right - left) + std::max (0, timeScale->getPixelOffset ()),
	              frame.bottom);
	if (wanted == frame)
		return false;
	// A parent has to place its child itself so that its own layout follows; only a view without a
	// parent sets its frame directly.
	if (parent)
		parent->setChildFrame (this, wanted, true);
	else
		setFrame (wanted, true);
	return true;
}

//------------------------------------------------------------------------
// Edit controller
//------------------------------------------------------------------------
PTimeEditController* PTimeView::getTimeEditController () const
{
	return FCast<PTimeEditController> (static_cast<FObject*> (getParentEditController ()));
}

void PTimeView::setEditController (GEditUnitController* controller)
{
	// The base stores the unit first, then the view adopts the owning time editor's scale. Views
	// of the same editor thus map time to pixels alike. With no controller, or one that isn't a
	// time editor, the view keeps the scale it already has.
	GViewer::setEditController (controller);
	GEditController* owner = controller ? controller->getEditController () : nullptr;
	auto* edit = FCast<PTimeEditController> (static_cast<FObject*> (owner));
	if (!edit)
		return;
	setTimeScale (edit->getTimeScale ());
	// Every scroll view on the editor's value steps as the ruler's does: the
	// last one laid out sets the value's line step.
	if (auto* scroller = FCast<UScrollView> (findScrollView (3)))
	{
		scroller->setLineStep (PTimeEditController::kTimeLineStep, scroller->getVerticalLineStep ());
		// Sharing the editor's horizontal value keeps the views of one editor scrolled to the same
		// place.
		scroller->setHorizontalValue (edit->getHorizontalScrollValue ());
	}
}

bool PTimeView::isSnapOn ()
{
	PTimeEditController* edit = getTimeEditController ();
	return edit && edit->isSnapOn ();
}

PTimeSnapper* PTimeView::getSnapper ()
{
	PTimeEditController* edit = getTimeEditController ();
	return edit ? edit->getSnapper () : nullptr;
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void PTimeView::draw (const URect& area)
{
	{
		UDrawPort port (this);
		port.setBrush (background);
		port.drawRect (area);
		drawBackground (port, area);
		drawTimeGrid (port, area);
	}
	GViewer::draw (area);
	drawSelectionInRect (area, mouseLinePixel);
	placeCursor (area, cursorPixel);
}

bool PTimeView::drawTimeGrid (UDrawPort& port, const URect& rect)
{
	if (!timeScale || !isTimeGridShown ())
		return false;
	timeScale->drawGridStyle (port, rect, 0, gridStyle);
	return true;
}

bool PTimeView::drawRangeSelection (UDrawPort& port, const URect& rect)
{
	// The background is filled even when the selection isn't a range, so false means that no range
	// was painted, not that the rectangle was left untouched.
	port.setBrush (background);
	port.drawRect (rect);
	auto* range = FCast<PRangeSelection> (selection);
	if (!range)
		return false;
	UColor colour;
	paintRangeSelection (*range, port, rect, colour);
	return true;
}

const UColor& PTimeView::getDefaultColor ()
{
	static const UColor colour (12);
	return colour;
}

URect PTimeView::cursorStrip (int32 x, int32 top, int32 bottom)
{
	// The strip is exactly the cursor width for odd and even widths alike. At x = 100, width 2
	// gives 99..101, width 3 gives 99..102 and width 1 gives 100..101.
	const int32 w = getCursorWidth ();
	return URect (x - w / 2, top, x + (w + 1) / 2, bottom);
}

void PTimeView::showCursor (bool show)
{
	// The flag is stored even while the view is detached; attached() reads it and puts the cursor
	// up then.
	setViewerFlag (kCursorShown, show);
	if (!isAttached () || !getWindow ())
		return;
	cursor->attach (show ? this : nullptr);
	if (show)
		placeCursor (getClientRect (), cursorPixel);
}

void PTimeView::placeCursor (const URect& update, int32 x)
{
	if (hasViewerFlag (kCursorShown))
		cursor->setRect (cursorStrip (x, 0, getHeight ()));
}

// Moves the overlay if asked, and records the pixel in either case. Selecting and analysing here
// would cost time at each cursor step, so the method just marks them as due for desktopNotify.
void PTimeView::setCursorPixel (int32 x, bool redraw)
{
	if (redraw && hasViewerFlag (kCursorShown) && isAttached ())
		cursor->setRect (cursorStrip (x, 0, getHeight ()));
	cursorPixel = x;
	if (hasViewerFlag (kAutoSelects) && isAutoSelectUnderCursor ())
		setViewerFlag (kAutoSelectDue, true);
	if (hasViewerFlag (kAnalyses))
		setViewerFlag (kAnalysisDue, true);
}

// The ten-pixel strip is wider than the line at its largest width of 4 pixels, which spans x - 2
// to x + 2, so a redraw also clears the whole line left by an earlier draw.
void PTimeView::redrawLineStrip (int32 x)
{
	URect visible;
	getVisibleRect (visible);
	URect strip = timeViewClip (URect (x - 5, visible.top, x + 5, visible.bottom), visible);
	if (!strip.isEmpty ())
		redrawRect (strip);
}

void PTimeView::showMouseLine (bool show)
{
	if (show == hasViewerFlag (kMouseLineShown))
		return;
	setViewerFlag (kMouseLineShown, show);
	redrawLineStrip (mouseLinePixel);
}

void PTimeView::setMouseLinePixel (int32 x, bool redraw)
{
	// A hidden line, or a silent move, needs no repaint; the new position is just kept for the
	// next draw.
	if (!redraw || !hasViewerFlag (kMouseLineShown))
	{
		mouseLinePixel = x;
		return;
	}
	// The old strip is redrawn before the pixel changes and the new strip after it. Dropping the
	// first call would leave the old line on screen.
	redrawLineStrip (mouseLinePixel);
	mouseLinePixel = x;
	redrawLineStrip (x);
}

void PTimeView::getLineExtent (int32& top, int32& bottom)
{
	top = 0;
	bottom = getHeight ();
}

void PTimeView::drawSelectionInRect (const URect& rect, int32 x)
{
	// A range in the point state has a start but no area to shade, so it appears as a line at its
	// start, and only while shading is allowed, that is, outside a selection change.
	if (auto* range = FCast<PRangeSelection> (selection);
	    range && range->isShading () && range->getState () == PRangeSelection::kPoint)
	{
		UDrawPort port (this);
		paintRangeStartLine (*range, port, rect);
	}
	if (hasViewerFlag (kMouseLineShown))
	{
		int32 top = 0, bottom = 0;
		getLineExtent (top, bottom);
		URect strip = timeViewClip (cursorStrip (x, top, bottom), rect);
		if (!strip.isEmpty ())
		{
			UDrawPort port (this);
			port.setBrushColor (18);
			port.drawRect (strip);
		}
	}
}

//------------------------------------------------------------------------
// Cursor overlay and desktop tick
//------------------------------------------------------------------------
bool PTimeView::attached (UView* newParent)
{
	const bool result = GViewer::attached (newParent);
	// The scheme of the window it now lies in.
	takeSchemeBackground ();
	if (hasViewerFlag (kCursorShown))
	{
		cursor->attach (this);
		placeCursor (getClientRect (), cursorPixel);
	}
	return result;
}

bool PTimeView::detached (UView* oldParent)
{
	// The cursor leaves the view but kCursorShown stays set, so a later attachment shows it again
	// at cursorPixel. The range is told before the base detaches, while the view still has its
	// surroundings.
	cursor->attach (nullptr);
	if (auto* range = FCast<PRangeSelection> (selection))
		range->viewerClosing ();
	return GViewer::detached (oldParent);
}

void PTimeView::setTool (GTool* newTool)
{
	// The range hears of its end only if the new tool works with some selection kind and time
	// ranges aren't among them. A tool that reports no kinds at all, or the tool already in use,
	// leaves it alone. This happens before the base call, while the selection can still be reached
	// as the range.
	if (auto* range = FCast<PRangeSelection> (selection); range && newTool && newTool != tool)
		if ((newTool->getSelectionKinds () & GSelection::kTimeRange) == 0 && newTool->getSelectionKinds () != 0)
			range->viewerClosing ();
	GViewer::setTool (newTool);
}

void PTimeView::desktopNotify (const int32& nowMs)
{
	// Ticks are subtracted as unsigned numbers, so the throttle survives a wrap of the millisecond
	// counter. With a last tick of 0xFFFFFFF0 and now at 0x30 the difference is 64, which passes
	// the 61 ms test.
	const uint32 now = uint32 (nowMs);
	if (hasViewerFlag (kAutoSelectDue) && int32 (now - lastAutoSelectTick) >= kThrottleMs)
	{
		if (hasViewerFlag (kAutoSelects) && isAutoSelectUnderCursor () && selection &&
		    selection->getKind () == GSelection::kObjects)
		{
			PTimeEditController* edit = getTimeEditController ();
			// While a mouse button is down the user may be working on the selection, so the cursor
			// must not replace it. Scroll mode is the exception, and without a time edit
			// controller a pressed button doesn't hold the selection back.
			const bool held = getMouseButtons () != 0 && edit && !edit->isScrollMode ();
			if (!held)
				selectObjectsAt (cursorPixel);
		}
		// Cleared even if the selection was skipped above; the next cursor move marks it due
		// again.
		setViewerFlag (kAutoSelectDue, false);
		lastAutoSelectTick = now;
	}
	// Runs on each tick, outside the throttle, so an info update requested by selectObjectsAt or
	// requestInfoUpdate is handled by the same or the next tick.
	finishAutoSelection ();
	if (hasViewerFlag (kAnalyses) && hasViewerFlag (kAnalysisDue) && int32 (now - lastAnalysisTick) >= kThrottleMs)
	{
		if (PTimeEditController* edit = getTimeEditController ())
		{
			auto message = adoptPtr (new FMessage ("AnalyseDisplay"));
			message->setObject ("PTimeView", this, false);
			message->setInt ("Position", cursorPixel);
			edit->handleMessage (message.get ());
		}
		setViewerFlag (kAnalysisDue, false);
		lastAnalysisTick = now;
	}
	GViewer::desktopNotify (nowMs);
}

// Replaces the selection by the objects in a column of zero width at x. An empty column leaves the
// current selection as it is, so the last objects stay selected while the cursor crosses a gap.
void PTimeView::selectObjectsAt (int32 x)
{
	URect column;
	getClientSize (column);
	column.left = column.right = x;
	CmLinkedList found;
	collectObjectsInRect (column, found);
	if (found.isEmpty ())
		return;
	GSelection* current = getSelection ();
	if (!current)
		return;
	// Equal counts, with each found object already selected, mean the same set. Returning here
	// avoids a repaint and a notification at each tick while the cursor stays within the same
	// objects.
	if (found.count () == current->count ())
	{
		bool same = true;
		std::unique_ptr<CmIterator> it (found.newIterator ());
		while (same && !it->done ())
			same = current->contains (it->next ());
		if (same)
			return;
	}
	UWindow* window = getWindow ();
	// If someone further out is already collecting updates, the collection is theirs to end. Only
	// a collection started here is closed and redrawn here.
	const bool wasCollecting = window && window->isCollectingUpdates ();
	if (window && !wasCollecting)
		window->collectUpdates (true);
	// Notifications are off while the selection is emptied and refilled, so observers don't see
	// the states in between. The two change calls around it redraw the old area and then the new
	// one, which is why the first must come before removeAll.
	current->setNotify (false);
	selectionWillChange (current);
	current->removeAll ();
	std::unique_ptr<CmIterator> it (found.newIterator ());
	while (!it->done ())
		current->add (it->next ());
	current->setNotify (true);
	selectionDidChange (current);
	setViewerFlag (kInfoDue, true);
	if (window && !wasCollecting)
	{
		window->collectUpdates (false);
		window->invalidate ();
		window->redraw ();
	}
}

void PTimeView::finishAutoSelection ()
{
	if (hasViewerFlag (kInfoDue))
	{
		// Only the unit's first time view refreshes the info display, to spare several views
		// writing the same line; the unit is told of the change by whichever view it came from.
		if (timeViewIsMainOfUnit (this))
			updateInfoDisplay ();
		if (auto* unit = FCast<PEditUnitController> (static_cast<FObject*> (getEditController ())))
			unit->selectionInfoDue (this);
	}
	setViewerFlag (kInfoDue, false);
}

//------------------------------------------------------------------------
// Selections
//------------------------------------------------------------------------
bool PTimeView::getSelectionRect (GSelection* which, URect& out)
{
	GSelection* chosen = which ? which : selection;
	auto* range = FCast<PRangeSelection> (chosen);
	if (!range)
		return false;
	// An empty range still returns true, with an empty rectangle: the result tells whether the
	// selection is a range, not whether there is something to see.
	out = URect ();
	if (range->getState () != PRangeSelection::kEmpty)
		range->getRect (out);
	return true;
}

void PTimeView::selectionWillChange (GSelection* which)
{
	selectionChanging (which, false);
}

void PTimeView::selectionDidChange (GSelection* which)
{
	selectionChanging (which, true);
}

// Both halves of a change pass through here, and they must come in pairs: a missing second call
// would leave a range without shading or an object selection marked as unsettled.
void PTimeView::selectionChanging (GSelection* which, bool done)
{
	GSelection* chosen = which ? which : selection;
	if (!chosen)
		return;
	URect visible;
	getVisibleRect (visible);
	URect rect;
	if (auto* range = FCast<PRangeSelection> (chosen))
	{
		// A range paints its shading only once the change is done.
		range->setFlag (PRangeSelection::kShading, done);
		if (range->getState () == PRangeSelection::kEmpty || !getSelectionRect (range, rect))
			return;
		// The margin covers what is painted beyond the range's own rectangle. A range at 100..200
		// redraws 98..204; object selections get one pixel on each side.
		rect = URect (rect.left - 2, rect.top, rect.right + 4, rect.bottom);
	}
	else if (chosen->getKind () == GSelection::kObjects)
	{
		setViewerFlag (kObjectsSettled, done);
		if (!getSelectionRect (chosen, rect))
			return;
		rect = URect (rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1);
	}
	else
		return;
	rect = timeViewClip (rect, visible);
	if (!rect.isEmpty ())
		redrawRect (rect);
}

bool PTimeView::getSelectionBounds (URect& out)
{
	// These are the bounds reported by the last painting, through rangeSelectionPainted. A range
	// without rows covers the full height whatever was stored. The result tells whether the range
	// is shading, so false can come with filled bounds.
	out = selectionBounds;
	auto* range = FCast<PRangeSelection> (selection);
	if (!range)
		return false;
	if (!range->hasRowLayout ())
		out.bottom = out.top + getHeight ();
	return range->isShading ();
}

bool PTimeView::setSelectionBounds (const URect& rect)
{
	selectionBounds = rect;
	return true;
}

bool PTimeView::collectObjectsInRangeSelection (CmContainer& list)
{
	auto* range = FCast<PRangeSelection> (selection);
	if (!range || range->getState () == PRangeSelection::kEmpty)
		return false;
	URect rect;
	range->getRect (rect);
	// A range that belongs to another view has rows that mean nothing here. Its horizontal extent
	// is kept and the full height of this view is searched.
	if (range->getView () != static_cast<IRangeSelectionView*> (this))
	{
		rect.top = 0;
		rect.bottom = getHeight ();
	}
	// Leaves out the last pixel row, so a range of 40..80 searches 40..79 and stays clear of the
	// edge it shares with the row below.
	rect.bottom -= 1;
	return collectObjectsInRect (rect, list);
}

//------------------------------------------------------------------------
// Snapping
//------------------------------------------------------------------------
bool PTimeView::isSnapActiveFor (CmObject* manipulator)
{
	if (!isSnapOn ())
		return false;
	if (auto* gesture = FCast<GManipulator> (manipulator); gesture && !gesture->isSnapping ())
		return false;
	GTool* tool = getTool ();
	return !tool || tool->isSnapEnabled ();
}

bool PTimeView::rangeTimeToPixel (const TTime& time, int32& x) const
{
	return timeScale && timeScale->timeToPixel (time, x);
}

bool PTimeView::rangePixelToTime (int32 x, TTime& time) const
{
	return timeScale && timeScale->pixelToTime (x, time);
}

bool PTimeView::rangeScaleStart (TTime& out) const
{
	if (!timeScale)
		return false;
	out.assign (timeScale->getStart ());
	return true;
}

bool PTimeView::rangeVisibleRect (URect& out) const
{
	return getVisibleRect (out);
}

bool PTimeView::rangeShowsSecond () const
{
	auto* range = FCast<PRangeSelectTool> (getTool ());
	return range && range->isShowingSecond ();
}

// The transport's cycle follows the range only if the editor is tied to the transport.
void PTimeView::rangeFollowCycle (const TTime& start, const TTime& end)
{
	PTimeEditController* edit = getTimeEditController ();
	if (edit && !edit->isTransportIndependent ())
		ITimeEditTransport::get ().setCycle (start, end, false);
}

bool PTimeView::getSnapStep (TTime& time)
{
	if (!timeScale)
		return false;
	const double step = timeScale->getQuantizeStep ();
	// Written as a negated comparison so that a step that isn't a number is refused along with
	// zero and negative ones. The step is in the scale's domain and is converted to the domain
	// that the caller's time already has, which the caller must therefore set beforehand.
	if (!(step > 0.))
		return false;
	time.setValue (TTimeDomain::convert (timeScale->getTimeDomain (), time.getDomain (), step));
	return true;
}

bool PTimeView::snapTime (TTime& time, int32 y, CmObject* dragData, int32 mode)
{
	if (!timeScale || !isSnapActiveFor (dragData))
		return false;
	return timeScale->snapToGrid (time, mode, true);
}

bool PTimeView::snapVertical (int32& y, CmObject* dragData)
{
	if (!verticalScale)
		return false;
	int32 row = 0, top = 0;
	// Finds the row that holds y and moves y to its top. This doesn't ask whether snapping is on.
	verticalScale->findTab (y, row);
	verticalScale->getTabStart (row, top);
	y = top;
	return true;
}

bool PTimeView::snapTimeToGrid (TTime& time, int32 mode)
{
	return timeScale && timeScale->snapToGrid (time, mode, true);
}

// The pixel is turned into a time, snapped and turned back. If snapping is off, the unsnapped time
// makes the same round trip. The vertical position goes to the top of its row in either case when
// there is a vertical scale.
bool PTimeView::snapPoint (UPoint& where, GManipulator* manipulator)
{
	if (!timeScale)
		return false;
	TTime time (timeScale->getTimeDomain (), 0.);
	timeScale->pixelToTime (where.x, time);
	snapTime (time, where.y, manipulator, 0);
	timeScale->timeToPixel (time, where.x);
	snapVertical (where.y, manipulator);
	return true;
}

bool PTimeView::snapManipulationPoint (UPoint& where, GManipulator* manipulator)
{
	// Tools offer no snap mode of their own here: the nearest point.
	return snapPoint (where, manipulator);
}

void PTimeView::prepareEdgeSnap (bool atEnd, const UPoint& where)
{
	PTimeSnapper* snapper = getSnapper ();
	auto* range = FCast<PRangeSelection> (selection);
	if (!snapper || !range || !timeScale)
		return;
	// The old offset is cleared first so that it can't enter the measurement of the new one.
	// handleMessage clears the new one again when the manipulator has finished.
	snapper->clearReferenceOffset ();
	TTime edge (timeScale->getTimeDomain (), 0.);
	if (atEnd)
		range->getEnd (edge);
	else
		range->getStart (edge);
	TTime snapped (edge);
	snapTime (snapped, where.y, nullptr, 0);
	// Stores how far the edge lies from its snapped place. An edge at 1.1 that snaps to 1.0 gives
	// about -0.1; with snapping off both times are equal and the offset is 0.
	snapper->setReferenceTime (TTime (timeScale->getTimeDomain (), snapped.minus (edge)));
}

//------------------------------------------------------------------------
// Pointer
//------------------------------------------------------------------------
bool PTimeView::onMouseMove (const UPoint& where)
{
	PTimeEditController* edit = getTimeEditController ();
	// The pointer's time goes to the controller instead of straight to this view's line, so the
	// controller can pass it on. A view with kMouseLineFixed takes no part.
	if (edit && timeScale && edit->isMouseTimeEnabled () && !hasViewerFlag (kMouseLineFixed))
	{
		TTime time (timeScale->getTimeDomain (), 0.);
		timeScale->pixelToTime (where.x, time);
		if (isSnapOn ())
			snapTime (time, 0, nullptr, 0);
		// Clamped after snapping, since a pointer left of zero, or a snap to an earlier grid
		// point, can give a negative time.
		if (time.getValue () < 0.)
			time.setValue (0.);
		TTime current;
		edit->getMouseTime (current);
		// Small moves often snap to the same time; comparing first avoids needless updates.
		if (!time.isEqual (current))
			edit->setMouseTime (time);
	}
	GViewer::onMouseMove (where);
	return false;
}

//------------------------------------------------------------------------
// Dependencies
//------------------------------------------------------------------------
void PTimeView::updateFrom (CmObject* sender, int32 message)
{
	// A change of the vertical scale affects only what is drawn, so a repaint is enough and the
	// base doesn't see it. Changes from other senders may affect the analysis, which is marked due
	// for the next tick.
	if (verticalScale && sender == static_cast<CmObject*> (verticalScale))
	{
		invalidateVisible ();
		return;
	}
	if (hasViewerFlag (kAnalyses))
		setViewerFlag (kAnalysisDue, true);
	GViewer::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Vertical zoom
//------------------------------------------------------------------------
bool PTimeView::zoomVerticallyToSpan (int32 top, int32 bottom)
{
	UZoomValue* zoom = getVerticalZoomValue ();
	auto* scroller = FCast<UScrollView> (findScrollView (3));
	if (!zoom || !scroller)
		return false;
	const int32 visible = scroller->getVisibleHeight ();
	// The extra 40 pixels are two margins of 20, measured at the old zoom. With 600 visible pixels
	// and a span of 100..360 the factor is 600 / 300 = 2, and the scroll position becomes (100 -
	// 20) * 2 = 160.
	double factor = double (visible) / double (bottom - top + 40);
	double next = zoom->getZoom () * factor;
	if (next > zoom->getMaxZoom ())
	{
		// When the zoom hits its maximum, the factor must shrink to the part really applied, or
		// the scroll position below would overshoot the span.
		if (zoom->getZoom () != 0.)
			factor = zoom->getMaxZoom () / zoom->getZoom ();
		next = zoom->getMaxZoom ();
	}
	// The zoom is set first because the scroll position that follows is given in pixels of the new
	// zoom.
	zoom->setZoom (next, true);
	scroller->setVerticalPosition (int32 ((top - 20) * factor));
	return true;
}

// The counterpart of createVerticalScale: takes back the zoom and the scroll position, which
// travels in the scale's offset. An object of another type, or a view without vertical zoom or
// scroll view, changes nothing.
bool PTimeView::applyVerticalScale (CmObject* scale)
{
	auto* stored = FCast<UScale> (scale);
	UZoomValue* zoom = getVerticalZoomValue ();
	auto* scroller = FCast<UScrollView> (findScrollView (3));
	if (!stored || !zoom || !scroller)
		return false;
	zoom->setZoom (stored->getZoom (), true);
	scroller->setVerticalPosition (stored->getOffset ());
	return true;
}

bool PTimeView::createVerticalScale (UScale*& out)
{
	UZoomValue* zoom = getVerticalZoomValue ();
	if (!zoom)
		return false;
	out = new UScale (zoom->getZoom (), zoom->getMinZoom (), zoom->getMaxZoom ());
	if (auto* scroller = FCast<UScrollView> (findScrollView (3)))
		out->setOffset (scroller->getVerticalPosition ());
	return true;
}

//------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------
bool PTimeView::readWheel (FMessage* message, bool& plain, double& distance)
{
	if (!message)
		return false;
	const int64 axis = message->getInt ("Axis");
	const int32 modifiers = timeViewModifiers ();
	plain = (axis == 0 || axis == 1) && !(modifiers & (1 | 4));
	distance = message->getFloat ("Distance");
	return true;
}

PTimeView* PTimeView::firstTimeViewChild () const
{
	for (UView* child : getChildren ())
		if (auto* view = FCast<PTimeView> (child))
			return view;
	return nullptr;
}

// Plain wheel scrolls vertically, modifier bit 4 zooms in time, and the rest, other axes or
// modifier bit 1, scrolls horizontally.
int32 PTimeView::handleWheel (FMessage* message)
{
	auto* scroller = FCast<UScrollView> (findScrollView (3));
	if (!scroller)
		return GViewer::handleMessage (message);
	bool plain = false;
	double distance = 0.;
	readWheel (message, plain, distance);
	// Infinite or undefined distances are swallowed, because they would be converted to integers
	// below, which the language leaves undefined.
	if (!std::isfinite (distance))
		return 1;
	if (plain)
	{
		if (UValue* value = scroller->getVerticalValue ())
		{
			// One unit of distance moves a fifth of the visible height: at 500 pixels and a
			// distance of 2 the value drops by 200.
			const int32 step = scroller->getVisibleHeight () / 5;
			UScrollView::changeValue (value, int32 (value->getValue () - step * distance));
		}
		return 1;
	}
	if (timeViewModifiers () & 4)
	{
		PTimeEditController* edit = getTimeEditController ();
		// A container view without a time editor of its own borrows the one of its first time view
		// child, and that child's mouse position with it. The target can be null only if the
		// editor is null too, so the check below covers both.
		PTimeView* target = this;
		if (!edit)
			if ((target = firstTimeViewChild ()))
				edit = target->getTimeEditController ();
		if (!edit || !edit->getTimeScale ())
			return 1;
		PTimeScale* scale = edit->getTimeScale ();
		// The zoom is exponential, so equal wheel steps change it by equal ratios and opposite
		// steps cancel out. A distance of 5 multiplies the units per pixel by about 0.37, which
		// zooms in around the time under the mouse.
		const double factor = std::exp (distance / -5.);
		UPoint mouse;
		target->getMousePosition (mouse);
		TTime anchor (scale->getTimeDomain (), 0.);
		scale->pixelToTime (mouse.x, anchor);
		edit->zoomAround (anchor, true, false, false, false, scale->getUnitsPerPixel () * factor);
		return 1;
	}
	if (!getTimeEditController ())
	{
		PTimeView* child = firstTimeViewChild ();
		return child ? child->handleMessage (message) : 0;
	}
	UValue* value = scroller->getHorizontalValue ();
	if (!value)
		return 0;
	// The negative step reverses the direction compared with vertical scrolling: at a width of
	// 1000 pixels a distance of 1 adds 100 to the value.
	const int32 step = -(scroller->getVisibleWidth () / 10);
	UScrollView::changeValue (value, int32 (value->getValue () - step * distance));
	return 1;
}

// Serves both the query and the execution of a command. With perform false it must change nothing
// and only report whether the command applies, so each branch returns before its first side
// effect.
int32 PTimeView::interpretCommand (FMessage* message, bool perform)
{
	auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
	if (!action)
		return 0;
	const ConstString& category = action->getCategory ();
	const ConstString& name = action->getName ();
	if (category == ConstString ("Zoom"))
	{
		const bool in = name == ConstString ("Zoom In Vertically");
		if (!in && !(name == ConstString ("Zoom Out Vertically")))
			return GViewer::handleMessage (message);
		UZoomValue* zoom = getVerticalZoomValue ();
		if (!zoom)
			return -1;
		if (!perform)
			return 1;
		const int32 minimum = zoom->getMin ();
		const int32 maximum = zoom->getMax ();
		const double span = double (maximum) - minimum;
		// Steps by a twentieth of the value's range and rounds to the nearest integer. With a
		// range of 0..1000 and a value of 300, zooming in gives 0.35 and so 350. A range of zero
		// length starts from position 0 instead of dividing by zero.
		double position = span != 0. ? (zoom->getValue () - minimum) / span : 0.;
		position += in ? 0.05 : -0.05;
		zoom->setValue (minimum + int32 (std::trunc (span * position + 0.5)));
		zoom->notifyTarget ();
		return 1;
	}
	if (category == ConstString ("Navigate"))
	{
		const bool left = name == ConstString ("Left");
		const bool right = name == ConstString ("Right");
		const bool up = name == ConstString ("Up");
		const bool down = name == ConstString ("Down");
		if (!left && !right && !up && !down)
			return 1;
		auto* range = FCast<PRangeSelection> (selection);
		if (!range || range->getState () == PRangeSelection::kEmpty)
			return 0;
		if (left || right)
		{
			if (perform)
			{
				auto command = adoptPtr (new GCommand ("Nudge", left ? "Left" : "Right"));
				command->perform (0);
			}
			return 1;
		}
		// Moving up or down means moving by rows, which a range without a row layout doesn't have.
		if (!range->hasRowLayout ())
			return 0;
		if (!perform)
			return 1;
		selectionWillChange (range);
		range->shiftTracks (up ? -1 : 1, true);
		URect visible;
		getVisibleRect (visible);
		// Starts from the visible area, inset by 10 pixels, and replaces only the edge the range
		// moved towards. The left and right sides stay inside the visible area, so the view
		// scrolls vertically and keeps its horizontal position.
		URect shown (visible.left + 10, visible.top + 10, visible.right - 10, visible.bottom - 10);
		if (up)
			shown.top = range->getTopPixel ();
		else
			shown.bottom = range->getBottomPixel ();
		shown = URect (shown.left - 1, shown.top - 1, shown.right + 1, shown.bottom + 1);
		makeRectVisible (shown, 0);
		selectionDidChange (range);
		return 1;
	}
	return GViewer::handleMessage (message);
}

int32 PTimeView::handleMessage (FMessage* message)
{
	if (!message)
		return GViewer::handleMessage (message);
	if (message->hasId ("Navigation Scroll"))
	{
		CmObject* object = message->getCmObject ("Object");
		if (!object)
			return -1;
		revealObject (object, true, true);
		return 1;
	}
	if (message->hasId ("Wheel"))
		return handleWheel (message);
	if (message->hasId ("BeginEdit") || message->hasId ("EndEdit"))
	{
		const bool begin = message->hasId ("BeginEdit");
		CmObject* scale = message->getCmObject ("Scale");
		// Only edits of this view's own vertical scale switch the controller's zooming state. The
		// begin message ends here, while the end message also goes on to the base.
		if (scale && scale == static_cast<CmObject*> (verticalScale))
		{
			PTimeEditController* edit = getTimeEditController ();
			if (edit)
				edit->setZooming (begin);
			if (begin)
				return 1;
		}
		return GViewer::handleMessage (message);
	}
	if (message->hasId ("ManipulatorFinished"))
	{
		if (PTimeSnapper* snapper = getSnapper ())
			snapper->clearReferenceOffset ();
		return 1;
	}
	if (message->hasId ("GetSnapRange"))
	{
		// The caller passes the time to fill in. Without a usable step it gets zero in the scale's
		// domain, so a result of 1 with a zero time means that snapping is on but has no step.
		auto* result = FCast<TTime> (message->getCmObject ("Result"));
		if (!isSnapOn () || !result)
			return -1;
		if (!getSnapStep (*result))
			result->assign (TTime (timeScale ? timeScale->getTimeDomain () : secondsDomain, 0.));
		return 1;
	}
	if (message->hasId ("UpdateSize"))
	{
		auto* before = FCast<URect> (message->getCmObject ("OldSize"));
		auto* after = FCast<URect> (message->getCmObject ("NewSize"));
		// A new width changes how much time fits into the view, so the units are updated; a change
		// of height alone doesn't matter to the time axis.
		if (before && after && before->getWidth () != after->getWidth ())
			if (PTimeEditController* edit = getTimeEditController ())
				edit->updateAllUnits ();
		return 1;
	}
	const bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
		return interpretCommand (message, perform);
	return GViewer::handleMessage (message);
}

//------------------------------------------------------------------------
// Process-wide settings
//------------------------------------------------------------------------
int32 PTimeView::getCursorWidth ()
{
	return timeViewCursorWidth.load ();
}

void PTimeView::setCursorWidth (int32 width)
{
	width = std::clamp (width, 1, 4);
	// The exchange returns the previous width, so setting the same width again repaints nothing.
	// Out-of-range input is clamped before that, so 9 counts as 4.
	if (timeViewCursorWidth.exchange (width) == width)
		return;
	if (UDesktop* desktop = UDesktop::instance ())
	{
		CmLinkedList views;
		desktop->collectViewsOfClass ("PTimeView", views, true);
		std::unique_ptr<CmIterator> it (views.newIterator ());
		while (!it->done ())
			static_cast<PTimeView*> (it->next ())->invalidate ();
	}
}

bool PTimeView::isAutoSelectUnderCursor ()
{
	return timeViewAutoSelect.load ();
}

void PTimeView::setAutoSelectUnderCursor (bool on)
{
	timeViewAutoSelect.store (on);
}

bool PTimeView::isLocateOnEmptyClick ()
{
	return timeViewLocateOnEmptyClick.load ();
}

void PTimeView::setLocateOnEmptyClick (bool on)
{
	timeViewLocateOnEmptyClick.store (on);
}

bool PTimeView::isTimeGridShown ()
{
	return (timeViewOptions.load () & kTimeGridOption) != 0;
}

void PTimeView::setTimeGridShown (bool on)
{
	// Atomic bit operations change the grid option and leave the other bits of the word as they
	// are.
	if (on)
		timeViewOptions.fetch_or (kTimeGridOption);
	else
		timeViewOptions.fetch_and (~kTimeGridOption);
}

void PTimeView::resetSettings ()
{
	// Stores the defaults directly, so unlike setCursorWidth this doesn't repaint open views.
	timeViewCursorWidth.store (kTimeViewDefaultCursorWidth);
	timeViewAutoSelect.store (false);
	timeViewLocateOnEmptyClick.store (false);
	timeViewOptions.store (0);
}

void PTimeView::cursorWidthChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	if (direction == 0)
		value->setValue (getCursorWidth ());
	else
		setCursorWidth (value->getValue ());
}

bool PTimeView::registerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	// Without a manager nothing is registered and the result is still true; the settings then keep
	// their current values.
	if (!manager)
		return true;
	auto add = [manager] (GPreference* preference, const char8* page)
	{
		manager->addPreference (preference, {String (getTranslatedLiteral (page))});
		// Gives up the creator's reference once the manager has the preference, so a preference
		// must be fully set up, with key and category, before it is passed to add.
		preference->release ();
	};
	auto* autoSelect =
	    new GPrefBoolValue (getTranslatedLiteral ("Auto Select Events under Cursor"), &timeViewAutoSelect);
	autoSelect->setKey ("PTimeView", "Auto Select Events under Cursor");
	autoSelect->setCategory ("Edit");
	add (autoSelect, "Editing");

	// The width goes through a callback instead of being bound by address like the booleans,
	// because a change has to be clamped and the open views repainted.
	auto* width = new GPreferenceValue (GPreferenceValue::kNumberBox, getTranslatedLiteral ("Cursor Width"),
	                                    &PTimeView::cursorWidthChanged, 0, new UIntValue (1, 4));
	width->setKey ("PTimeView", "Cursor Width");
	add (width, "Transport");

	auto* locate =
	    new GPrefBoolValue (getTranslatedLiteral ("Locate when Clicked in Empty Space"), &timeViewLocateOnEmptyClick);
	locate->setKey ("PTimeView", "Locate When Clicked in Empty Space");
	locate->setCategory ("Edit");
	add (locate, "Transport");
	return true;
}
