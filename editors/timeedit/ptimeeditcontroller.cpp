// PTimeEditController: values, visible range and zoom, auto scroll and the
// position cursor, mouse time, idle step, layout attributes and settings.
// Messages, commands and the frame of views: ptimeeditframe.cpp.
#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescaleview.h"
#include "storage/fattributes.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <algorithm>
#include <cmath>

// Keeps one time axis for a ruler, unit controllers and their views: the time scale turns times
// into pixels, horizontalScroll holds the first visible pixel, and leftTime and rightTime mirror
// the visible edges as times. A range or zoom change sets the units per pixel, lays out through
// layoutChanged and then places the scroll value, because a pixel has meaning only at the current
// zoom. Scale and value changes return through updateFrom, where kBusy stops the controller's own
// zooming from starting another layout. Transport positions pass through setPosition, which moves
// the cursors and pages the view. idle finishes refreshes and paging that were put off.
DEFINE_ABSTRACT_FCLASS (PTimeEditController, &GEditController::metaClass, 1);

namespace {

/** The tick of the last zoom or range change and of the last zoom undo
 * step, for the whole program. */
uint32 timeEditLastZoom = 0;
uint32 timeEditLastUndo = 0;

uint32 timeEditNow ()
{
	return UController::getTickCount ();
}

/** The deferred change notifications, delivered now. */
void timeEditFlush ()
{
	if (UpdateHandler::current ())
		UpdateHandler::instance ()->flushDeferred (nullptr);
}

// Declared ahead because setPosition and idle need it, while the flag it reads is defined at the
// end of the file.
bool timeEditStationaryCursors ();

/** A time that is finite. */
bool timeEditFinite (const TTime& time)
{
	return std::isfinite (time.getValue ());
}

/** The time overview in an overview pane (the pane itself or a view in
 * it, as the project window frames its strip), or null. */
PTimeOverview* findOverview (UView* pane)
{
	// Ends the recursion and lets layoutChanged pass an overview view that is not set.
	if (!pane)
		return nullptr;
	if (auto* overview = FCast<PTimeOverview> (pane))
		return overview;
	// The search goes depth first: everything below one child is looked at before its next
	// sibling, and the first overview found wins.
	for (UView* child : pane->getChildren ())
		if (PTimeOverview* overview = findOverview (child))
			return overview;
	return nullptr;
}

/** The owner of a value slot: target cleared, released. */
template <class T> void timeEditDrop (T*& slot)
{
	// Values made on demand, such as showInfo or preview, may never have been created.
	if (!slot)
		return;
	// The target goes before the reference does: another holder can keep the value alive, and it
	// would then still point at a controller that is being destroyed.
	slot->setTarget (nullptr, 0, false);
	slot->release ();
	slot = nullptr;
}

} // namespace

// The tick is shared by the whole program, so a zoom in one editor also counts when the question
// is asked for another one.
uint32 PTimeEditController::lastZoomTick ()
{
	return timeEditLastZoom;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------
PTimeEditController::PTimeEditController ()
{
	timeScale = new PTimeScale (this);
	timeScale->setFlag (PTimeScale::kGridSnap, true);
	// Through this dependency the scale's changes reach updateFrom; the destructor takes it back
	// before releasing the scale.
	timeScale->addDependent (this);
	createValues ();
	zoomHistory = new PZoomHistory (20);
	if (UController* controller = UController::instance ())
	{
		// idleClient records that the registration took place, so the destructor removes only what
		// was added.
		controller->addIdleClient (this);
		idleClient = true;
	}
	transportListener = new PAutoScrollTransportListener (this);
}

// The base class is default constructed, so nothing it holds comes across through it. The cursor,
// inset and flag state is copied directly, the values are filled in from the other's, and the
// display registration is not taken over.
PTimeEditController::PTimeEditController (const PTimeEditController& other)
: GEditController (), ITransportDisplay (), IScrollSnapper (), cursorPixel (other.cursorPixel), cursorTime (other.cursorTime),
  mouseLinePixel (other.mouseLinePixel), leftInset (other.leftInset), rightInset (other.rightInset),
  controllerFlags (other.controllerFlags)
{
	// The copy makes its own scale, values and history (sharing them left
	// their back pointers naming the original, dangling once it went).
	timeScale = new PTimeScale (*other.timeScale);
	timeScale->setController (this);
	timeScale->addDependent (this);
	createValues ();
	// The plain setters are used on purpose: createValues has already made this object the target,
	// and a notified range change would run setVisibleRange on a half-built controller.
	horizontalScroll->setValue (other.horizontalScroll->getValue ());
	leftTime->setTime (other.leftTime->getTime ());
	rightTime->setTime (other.rightTime->getTime ());
	mouseTime->setTime (other.mouseTime->getTime ());
	mouseTime->setEnabled (other.mouseTime->isEnabled ());
	autoScroll->setValue (other.autoScroll->getValue ());
	manipulateSuspends->setValue (other.manipulateSuspends->getValue ());
	// Only the limit is taken over; the copy starts with an empty zoom history.
	zoomHistory = new PZoomHistory (other.zoomHistory->getLimit ());
	// The snapper and the snap switch are shared with the other controller. Each setter adds a
	// reference of its own, which the destructor gives back.
	setSnapper (other.snapper);
	setSnapSwitch (other.snapSwitch);
	if (UController* controller = UController::instance ())
	{
		controller->addIdleClient (this);
		idleClient = true;
	}
	transportListener = new PAutoScrollTransportListener (this);
}

PTimeEditController::~PTimeEditController ()
{
	// Leaving the transport first stops position calls from reaching an object that is being taken
	// apart. It does nothing if the display was not registered.
	registerDisplay (false);
	if (idleClient)
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
	if (transportListener)
	{
		// The listener can outlive this release through other references, for instance while stops
		// are still queued. Without its pointer to the controller, a stop delivered later has
		// nothing to act on.
		transportListener->forgetController ();
		std::exchange (transportListener, nullptr)->release ();
	}
	// Passing null gives back the reference held on the old object.
	setSnapper (nullptr);
	setSnapSwitch (nullptr);
	releaseHiddenPanes ();
	// The scale is cut off in both directions before the release, so that a scale kept alive by
	// someone else neither points here nor notifies this object.
	timeScale->setController (nullptr);
	timeScale->removeDependent (this);
	timeScale->release ();
	if (ruler)
		std::exchange (ruler, nullptr)->release ();
	releaseValues ();
	if (zoomHistory)
		std::exchange (zoomHistory, nullptr)->release ();
}

// Run once by each constructor, before anything reads the values. The tags are what updateFrom
// switches on, so a value with the wrong tag would trigger another value's reaction.
void PTimeEditController::createValues ()
{
	mouseTime = new TTimeValue (secondsDomain);
	// The enabled state of this value is itself the record of whether mouse time is on;
	// isMouseTimeEnabled reads it, and there is no separate flag to keep in step.
	mouseTime->setEnabled (false);
	mouseTime->setTarget (this, kMouseTimeTag, false);
	autoScroll = new UIntValue (0, 1);
	autoScroll->setValue (1);
	autoScroll->setTarget (this, kAutoScrollTag, false);
	manipulateSuspends = new UIntValue (0, 1);
	manipulateSuspends->setTarget (this, 0, false);
	horizontalScroll = new UScrollValue ();
	horizontalScroll->setMax (1000000);
	horizontalScroll->setTarget (this, kHorizontalScrollTag, false);
	// Both edges carry the same tag, since a change of either one is answered by setting the range
	// from both.
	leftTime = new TTimeValue (secondsDomain);
	leftTime->setTarget (this, kTimeRangeTag, false);
	rightTime = new TTimeValue (secondsDomain);
	rightTime->setTarget (this, kTimeRangeTag, false);
}

void PTimeEditController::releaseValues ()
{
	// The list holds addresses of UValue pointers only. The slots below have derived types, whose
	// addresses do not convert to UValue**, so they are dropped one by one through the template.
	for (UValue** slot : {&autoScroll, &manipulateSuspends, &suspendedValue, &showInfo, &showOverview, &showStatus,
	                      &preview, &previewLoop})
		timeEditDrop (*slot);
	timeEditDrop (horizontalScroll);
	timeEditDrop (mouseTime);
	timeEditDrop (leftTime);
	timeEditDrop (rightTime);
	timeEditDrop (publishedMouseTime);
}

void PTimeEditController::setSnapper (PTimeSnapper* value)
{
	// The new object gets its reference before the old one loses its own. Setting the same snapper
	// again with a count of 1 goes to 2 and back to 1; the other order would reach 0 and destroy
	// it before it is stored.
	if (value)
		value->addRef ();
	if (snapper)
		snapper->release ();
	snapper = value;
}

void PTimeEditController::setSnapSwitch (UValue* value)
{
	// Same order as in setSnapper, for the same reason. Null simply clears the slot.
	if (value)
		value->addRef ();
	if (snapSwitch)
		snapSwitch->release ();
	snapSwitch = value;
}

bool PTimeEditController::isSnapOn () const
{
	// Without a switch, snapping counts as off.
	return snapSwitch && snapSwitch->getValue () != 0;
}

UValue* PTimeEditController::getSuspendedValue ()
{
	// Made on first request, which is why the code that mirrors the suspension checks for null
	// first. It starts from the present state, and a change notified by it comes back to
	// suspendAutoScroll through kSuspendedTag.
	if (!suspendedValue)
	{
		suspendedValue = new UIntValue (0, 1);
		suspendedValue->setValue (isAutoScrollSuspended () ? 1 : 0);
		suspendedValue->setTarget (this, kSuspendedTag, false);
	}
	return suspendedValue;
}

UValue* PTimeEditController::makeVisibility (UValue*& slot, const char8* key, int32 tag, int32 fallback)
{
	// The settings are consulted only when the slot is filled. Later calls return the same value,
	// whatever the settings hold by then.
	if (slot)
		return slot;
	// The fallback stands when there are no settings. Any stored number other than 0 counts as
	// shown, so 5 becomes 1.
	int32 state = fallback;
	if (FDefaults* settings = getEditorSettings ())
		settings->getInt (key, state);
	slot = new UIntValue (0, 1);
	slot->setValue (state != 0 ? 1 : 0);
	slot->setTarget (this, tag, false);
	return slot;
}

UValue* PTimeEditController::getShowStatusValue ()
{
	return makeVisibility (showStatus, "Show Status", kShowStatusTag, 0);
}

UValue* PTimeEditController::getShowOverviewValue ()
{
	return makeVisibility (showOverview, "Show Overview", kShowOverviewTag, 0);
}

UValue* PTimeEditController::getShowInfoValue (bool create)
{
	// With create false the slot is returned as it is, possibly null, so asking does not create
	// the value.
	return create ? makeVisibility (showInfo, "Show Info", kShowInfoTag, 1) : showInfo;
}

UValue* PTimeEditController::findValue (const char8* name)
{
	// A null name is made into a string first, so the comparisons below need no check of their
	// own.
	const String key (name ? name : "");
	auto is = [&key] (const char8* text) { return key == String (text); };
	if (is ("autoScrollButton"))
		return autoScroll;
	if (is ("leftTime"))
		return leftTime;
	if (is ("rightTime"))
		return rightTime;
	if (is ("horizontalScroll"))
		return horizontalScroll;
	if (is ("horizontalZoom"))
		return timeScale->getZoomValue ();
	if (is ("manipulateSuspendsAutoScroll"))
		return manipulateSuspends;
	if (is ("autoScrollSuspended"))
		return getSuspendedValue ();
	if (is ("preview") || is ("previewLoop"))
	{
		// A reference to the member, so creating the value fills preview or previewLoop itself and
		// releaseValues drops it later.
		UValue*& slot = is ("preview") ? preview : previewLoop;
		if (!slot)
		{
			slot = new UIntValue (0, 1);
			slot->setTarget (this, is ("preview") ? kPreviewTag : kPreviewLoopTag, false);
		}
		return slot;
	}
	if (is ("mouseTimeValue"))
	{
		if (!publishedMouseTime)
		{
			// A value apart from mouseTime. It gets the scale's display domain here, and
			// updateFrom renews that when the display format changes outside a busy zoom.
			publishedMouseTime = new TTimeValue (secondsDomain);
			publishedMouseTime->setDomain (timeScale->getTimeDomain ());
			publishedMouseTime->setEnabled (false);
		}
		return publishedMouseTime;
	}
	return GEditController::findValue (name);
}

//------------------------------------------------------------------------
// Units and views
//------------------------------------------------------------------------
bool PTimeEditController::addUnitController (GEditUnitController* unit)
{
	if (!GEditController::addUnitController (unit))
		return false;
	// Done after the base class has accepted the unit, because the new unit's content can change
	// where the scale starts and ends.
	updateScaleRange ();
	return true;
}

bool PTimeEditController::activateUnitController (GEditUnitController* unit)
{
	// A time unit may refuse, and is asked before the base class changes anything. Units of other
	// types are not asked.
	if (auto* timeUnit = FCast<PEditUnitController> (unit); timeUnit && !timeUnit->canActivate ())
		return false;
	UView* before = activeUnit ? activeUnit->getCurrentView () : nullptr;
	const bool done = GEditController::activateUnitController (unit);
	UView* after = activeUnit ? activeUnit->getCurrentView () : nullptr;
	if (done && before != after)
	{
		// Both views are invalidated within one collected update. The whole window needs no
		// redraw, hence the false passed to endCollecting.
		const bool started = beginCollecting ();
		for (UView* view : {before, after})
			if (view)
				view->invalidate ();
		endCollecting (started, false);
	}
	return done;
}

bool PTimeEditController::beginCollecting ()
{
	UWindow* window = getWindow ();
	// True is returned only to the call that switched collecting on. When restoreZoomState calls
	// setVisibleRange, the inner call gets false and leaves the ending to the outer one. The
	// result has to be handed to endCollecting.
	if (!window || window->isCollectingUpdates ())
		return false;
	window->collectUpdates (true);
	return true;
}

void PTimeEditController::endCollecting (bool started, bool redraw)
{
	UWindow* window = getWindow ();
	// With started false nothing happens, the redraw included, so a nested operation cannot end
	// its caller's collection early.
	if (!started || !window)
		return;
	window->collectUpdates (false);
	if (redraw)
		window->invalidate ();
}

UScrollView* PTimeEditController::findScrollView () const
{
	// The ruler's scroll view is preferred; after it comes the first one found in unit and view
	// order. Null means that nothing is framed yet, and the range functions then return false.
	if (ruler)
		if (auto* scroller = FCast<UScrollView> (ruler->findScrollView (3)))
			return scroller;
	for (int32 i = 0; i < countUnitControllers (); i++)
	{
		GEditUnitController* unit = getUnitController (i);
		for (int32 k = 0; unit && k < unit->countViews (); k++)
			if (UView* view = unit->getView (k))
				if (auto* scroller = FCast<UScrollView> (view->findScrollView (3)))
					return scroller;
	}
	return nullptr;
}

bool PTimeEditController::getEarliestContentStart (TTime& time)
{
	// The result is capped at 86400 seconds. Starts of 12 and 5 give 5, while starts of 90000 and
	// 95000 give 86400. If no unit reports a finite start, the time is still set to 86400, so the
	// caller has to look at the returned flag.
	double earliest = 86400.;
	bool any = false;
	forEachUnit ([&] (PEditUnitController* unit) {
		TTime start (secondsDomain, 0.);
		if (unit->getContentStart (start) && timeEditFinite (start))
		{
			earliest = any ? std::min (earliest, start.seconds ()) : std::min (86400., start.seconds ());
			any = true;
		}
	});
	time.assign (TTime (secondsDomain, earliest));
	return any;
}

bool PTimeEditController::getLatestContentEnd (TTime& time)
{
	// Counting begins at 0, so the result is never negative: ends of 4 and 30 give 30, and a
	// single end of -5 gives 0 with true. The returned flag tells an empty editor from content
	// that ends at 0.
	double latest = 0.;
	bool any = false;
	forEachUnit ([&] (PEditUnitController* unit) {
		TTime end (secondsDomain, 10.);
		if (unit->getContentEnd (end) && timeEditFinite (end))
		{
			latest = std::max (latest, end.seconds ());
			any = true;
		}
	});
	time.assign (TTime (secondsDomain, latest));
	return any;
}

void PTimeEditController::updateScaleRange ()
{
	// Each edge moves only when a unit reported one; otherwise the scale keeps the edge it has.
	TTime start (secondsDomain, 0.), end (secondsDomain, 0.);
	if (getEarliestContentStart (start))
		timeScale->setStart (start);
	if (getLatestContentEnd (end))
		timeScale->setEnd (end);
	// The times stay as they are, but their pixels depend on the zoom and range, so both stored
	// pixels are worked out again. setPosition and setMouseTime compare against them to decide
	// whether anything moved.
	timeScale->timeToPixel (cursorTime, cursorPixel);
	timeScale->timeToPixel (mouseTime->getTime (), mouseLinePixel);
}

void PTimeEditController::refreshUnits ()
{
	for (int32 i = 0; i < countUnitControllers (); i++)
		if (GEditUnitController* unit = getUnitController (i))
			unit->invalidateViewers ();
	if (GEditUnitController* first = getUnitController (0))
		if (UWindow* window = first->getWindow ())
			window->invalidate ();
}

void PTimeEditController::updateAllUnits ()
{
	const bool started = beginCollecting ();
	// The layout comes first so that the units read the new range and zoom when they update their
	// times.
	layoutChanged (true);
	fitContent ();
	for (int32 i = 0; i < countUnitControllers (); i++)
	{
		GEditUnitController* unit = getUnitController (i);
		// Only time units have updateTimes; for the others every view is invalidated instead.
		if (auto* timeUnit = FCast<PEditUnitController> (unit))
			timeUnit->updateTimes ();
		else if (unit)
			for (int32 k = 0; k < unit->countViews (); k++)
				if (UView* view = unit->getView (k))
					view->invalidate ();
	}
	endCollecting (started, true);
}

//------------------------------------------------------------------------
// Visible range and zoom
//------------------------------------------------------------------------
bool PTimeEditController::getVisibleRange (TTime& left, TTime& right)
{
	UScrollView* scroller = findScrollView ();
	if (!scroller)
		return false;
	// The scroll value is the pixel of the left edge. At position 300 with 800 visible pixels, the
	// edges are the times of pixels 300 and 1100. Without a scroll view both arguments are left
	// alone.
	const int32 position = horizontalScroll->getValue ();
	timeScale->pixelToTime (position, left);
	timeScale->pixelToTime (position + scroller->getVisibleWidth (), right);
	return true;
}

// Adjusts the wanted range, derives the zoom from it, then lays out and scrolls. On a false result
// neither the zoom nor the scroll value has been changed by this method.
bool PTimeEditController::setVisibleRange (const TTime& leftIn, const TTime& rightIn, bool notify, bool addMargin,
                                           int32 hookMode)
{
	// Stored ranges are outside input: what is not finite is refused.
	if (!timeEditFinite (leftIn) || !timeEditFinite (rightIn))
		return false;
	TTime left (leftIn), right (rightIn);
	// Each side grows by a twentieth of the span: 10 to 30 becomes 9 to 31. Raw values can be
	// subtracted only when both times use the same unit; otherwise the margin is left out.
	if (addMargin && left.getDomain ().sameUnit (right.getDomain ()))
	{
		const double margin = (right.getValue () - left.getValue ()) / 20.;
		left.setValue (left.getValue () - margin);
		right.setValue (right.getValue () + margin);
	}
	// Clamping follows the margin, so the margin cannot push past the scale: with the scale ending
	// at 30, the range 9 to 31 becomes 9 to 30.
	if (left.isLess (timeScale->getStart ()))
		left.assign (timeScale->getStart ());
	if (right.isGreater (timeScale->getEnd ()))
		right.assign (timeScale->getEnd ());
	// The hook is called after the margin and the clamping and before the span is measured.
	if (controllerFlags & kRangeHook)
		rangeHook (left, right, hookMode, nullptr, (controllerFlags & kRangeHookArgument) != 0);
	UScrollView* scroller = findScrollView ();
	if (!scroller)
		return false;
	// Until this is cleared, updateFrom answers the scale's notifications without another layout
	// and isZooming reports true.
	controllerFlags |= kBusy;
	const int32 width = scroller->getVisibleWidth ();
	const TTimeDomain& zoom = timeScale->getZoomDomain ();
	// Measured in the zoom domain, since that is the domain of the units per pixel; a musical span
	// differs from the same span in seconds.
	const double span = right.valueIn (zoom) - left.valueIn (zoom);
	// Written as a negation so that a span that is not a number is refused too. A width below 1
	// could not be divided by. The busy flag has to be cleared on this way out as well.
	if (!(span > 0.) || width < 1)
	{
		controllerFlags &= ~kBusy;
		return false;
	}
	const bool started = beginCollecting ();
	// A span of 20 units over 800 pixels gives 0.025 units per pixel.
	timeScale->setUnitsPerPixel (span / width);
	layoutChanged (notify);
	// The pixel is taken only now, because the same time lies elsewhere at the new zoom.
	int32 x = 0;
	timeScale->timeToPixel (left, x);
	horizontalScroll->setValue (std::max (0, x));
	// layoutChanged has just filled these from the previous scroll position, so the requested
	// edges are written afterwards.
	leftTime->setTime (left);
	rightTime->setTime (right);
	finishZoom (started, notify);
	return true;
}

void PTimeEditController::finishZoom (bool started, bool notify)
{
	// Flushed while kBusy is still set, so that the scale's deferred notifications take the short
	// way through updateFrom. Clearing the flag first would let them start another layout.
	if (notify)
		timeEditFlush ();
	endCollecting (started, notify);
	controllerFlags &= ~kBusy;
	// idle counts its waiting time from this tick, so every further zoom puts the pending refresh
	// off again.
	timeEditLastZoom = timeEditNow ();
}

bool PTimeEditController::zoomAround (const TTime& anchorIn, bool notify, bool centre, bool hookFlag, bool keepAnchor,
                                      double unitsPerPixel)
{
	// Refused before any flag is set, so this early return has nothing to undo.
	if (!std::isfinite (unitsPerPixel) || !(unitsPerPixel > 0.) || !timeEditFinite (anchorIn))
		return false;
	controllerFlags |= kBusy;
	TTime anchor (anchorIn);
	// The scroll views move the scroll value without telling its target:
	// the time values are brought in step first.
	{
		TTime left (leftTime->getTime ()), right (rightTime->getTime ());
		if (getVisibleRange (left, right))
		{
			leftTime->setTime (left);
			rightTime->setTime (right);
		}
	}
	const TTime& leftNow = leftTime->getTime ();
	const TTime& rightNow = rightTime->getTime ();
	// An anchor out of view is replaced by the middle of the view unless keepAnchor is set: with
	// 10 to 30 visible, an anchor at 50 becomes 20.
	if (!keepAnchor && (anchor.isLess (leftNow) || anchor.isGreater (rightNow)))
		anchor.assign (TTime (leftNow.getDomain (), (leftNow.getValue () + rightNow.valueIn (leftNow.getDomain ())) / 2.));
	const bool started = beginCollecting ();
	int32 anchorX = 0, leftX = 0;
	timeScale->timeToPixel (anchor, anchorX);
	timeScale->timeToPixel (leftNow, leftX);
	// The anchor's distance from the left edge, measured before the zoom changes. Subtracting it
	// from the anchor's new pixel keeps the anchor in place on screen: anchor 500 and left 300
	// give 200, and if the anchor moves to pixel 1000 the view scrolls to 800.
	const int32 offset = anchorX - leftX;
	timeScale->setUnitsPerPixel (unitsPerPixel);
	layoutChanged (notify);
	timeScale->timeToPixel (anchor, anchorX);
	if (centre)
	{
		// layoutChanged has brought both times in step with the new zoom, so r - l is the width of
		// the view in pixels. An anchor at 1000 in a view of 800 scrolls to 600.
		int32 l = 0, r = 0;
		timeScale->timeToPixel (leftTime->getTime (), l);
		timeScale->timeToPixel (rightTime->getTime (), r);
		horizontalScroll->setValue (std::max (0, anchorX - (r - l) / 2));
	}
	else
		horizontalScroll->setValue (std::max (0, anchorX - offset));
	// The times follow the new scroll position before the hook below is given them.
	TTime left (leftNow), right (rightNow);
	if (getVisibleRange (left, right))
	{
		leftTime->setTime (left);
		rightTime->setTime (right);
	}
	// When the hook returns true, zoom and scroll position are worked out again from leftTime and
	// rightTime, which then take precedence over the requested units per pixel. When centring, the
	// hook gets no anchor.
	if (controllerFlags & kRangeHook)
		if (rangeHook (leftTime->getTime (), rightTime->getTime (), hookFlag ? 1 : 0, centre ? nullptr : &anchor,
		               (controllerFlags & kRangeHookArgument) != 0))
			if (UScrollView* scroller = findScrollView ())
			{
				const int32 width = scroller->getVisibleWidth ();
				const TTimeDomain& zoom = timeScale->getZoomDomain ();
				const double span = rightTime->getTime ().valueIn (zoom) - leftTime->getTime ().valueIn (zoom);
				// Without a positive width and span the zoom set above stays.
				if (width > 0 && span > 0.)
				{
					timeScale->setUnitsPerPixel (span / width);
					layoutChanged (notify);
					int32 x = 0;
					timeScale->timeToPixel (leftTime->getTime (), x);
					horizontalScroll->setValue (std::max (0, x));
				}
			}
	finishZoom (started, notify);
	return true;
}

bool PTimeEditController::zoomAroundByFactor (const TTime& anchor, bool notify, bool centre, bool hookFlag,
                                              double factor)
{
	// The factor multiplies the units per pixel, so below 1 it zooms in: 0.5 applied to 0.02 gives
	// 0.01. A result that is zero, negative or not finite is refused by zoomAround.
	return zoomAround (anchor, notify, centre, hookFlag, false, factor * timeScale->getUnitsPerPixel ());
}

bool PTimeEditController::zoomTo (bool notify, int32 hookFlag, double unitsPerPixel)
{
	// The anchor is the mouse time if that is on, else the focus time of the first unit that
	// offers one, else the position cursor. The chosen time ends up in the middle of the view.
	TTime anchor (cursorTime);
	bool chosen = false;
	if (isMouseTimeEnabled ())
	{
		getMouseTime (anchor);
		chosen = true;
	}
	for (int32 i = 0; !chosen && i < countUnitControllers (); i++)
		if (auto* unit = FCast<PEditUnitController> (getUnitController (i)))
			chosen = unit->getFocusTime (anchor);
	return zoomAround (anchor, notify, true, hookFlag != 0, false, unitsPerPixel);
}

void PTimeEditController::zoomStep (bool zoomIn)
{
	// The burst's undo step holds the view before its first step: recorded
	// after it, "Undo Zoom" went back to one step in, not to where the
	// zooming began.
	pushZoomUndoOnce ();
	// Refreshes requested while zoomTo runs are thereby marked kRefreshDuringZoom. They are turned
	// into kRefreshAfterZoom below, so that a burst of steps leads to one refresh from idle once
	// the zoom has rested for more than 200 ticks.
	controllerFlags |= kZoomGesture;
	zoomTo (true, zoomIn ? 1 : 0, timeScale->getUnitsPerPixel () * (zoomIn ? kZoomInFactor : kZoomOutFactor));
	if (controllerFlags & kRefreshDuringZoom)
		controllerFlags = (controllerFlags & ~(kRefreshDuringZoom | kZoomGesture)) | kRefreshAfterZoom;
	else
		controllerFlags &= ~kZoomGesture;
}

void PTimeEditController::pushZoomUndo ()
{
	if (!zoomHistory)
		return;
	auto command = adoptPtr (new PZoomUndoCommand (this));
	zoomHistory->record (command.get ());
}

void PTimeEditController::pushZoomUndoOnce ()
{
	// Steps taken while this flag is set share one undo entry. idle clears it more than 1000 ticks
	// after the last recorded entry, so a longer run of steps leaves more than one.
	if (controllerFlags & kZoomUndoRecent)
		return;
	pushZoomUndo ();
	controllerFlags |= kZoomUndoRecent;
	timeEditLastUndo = timeEditNow ();
}

void PTimeEditController::clearZoomHistory ()
{
	if (zoomHistory)
		zoomHistory->clear ();
}

void PTimeEditController::restoreZoomState (const TTime& start, const TTime& end, CmObject* vertical)
{
	// Collecting starts here, around setVisibleRange, so that the range and the vertical scale
	// show up in one redraw.
	const bool started = beginCollecting ();
	setVisibleRange (start, end, true, false, 0);
	// The vertical scale goes only to the first time view of the active unit; null leaves it as it
	// is.
	if (vertical)
		if (GEditUnitController* unit = getActiveUnitController ())
			for (int32 i = 0; i < unit->countViews (); i++)
				if (auto* view = FCast<PTimeView> (unit->getView (i)))
				{
					view->applyVerticalScale (vertical);
					break;
				}
	endCollecting (started, true);
}

void PTimeEditController::setZoomFactor (const TTime& secondsPerPixel)
{
	if (!timeEditFinite (secondsPerPixel))
		return;
	// Brings the scale's range up to date before its largest units per pixel is asked for.
	layoutChanged (false);
	// A value of -1 stands for fully zoomed out and is what storeSettings writes in that case.
	// Other values are converted from their own domain to that of the zoom.
	double units = secondsPerPixel.getValue () == -1. ? timeScale->getMaxUnitsPerPixel ()
	                                                  : secondsPerPixel.valueIn (timeScale->getZoomDomain ());
	if (!(units > 0.))
		return;
	controllerFlags |= kBusy;
	timeScale->setUnitsPerPixel (units);
	// This second pass also works out cursorPixel at the new zoom, which the centring below relies
	// on.
	layoutChanged (false);
	if (isTransportIndependent ())
		horizontalScroll->setValue (0);
	else if (ruler)
	{
		URect visible;
		ruler->getVisibleRect (visible);
		// Centres the cursor: at pixel 1000 with 800 pixels of ruler visible, the view scrolls to
		// 600. Near the start the result is held at 0.
		horizontalScroll->setValue (std::max (0, cursorPixel - visible.getWidth () / 2));
	}
	timeEditFlush ();
	controllerFlags &= ~kBusy;
}

bool PTimeEditController::fitContent ()
{
	UScrollView* scroller = findScrollView ();
	if (!scroller)
		return false;
	int32 startX = 0, endX = 0;
	timeScale->timeToPixel (timeScale->getStart (), startX);
	timeScale->timeToPixel (timeScale->getEnd (), endX);
	// Content narrower than the view is stretched to fill it: 500 pixels of content in a view of
	// 800 gets fewer units per pixel.
	if (endX - startX < scroller->getVisibleWidth ())
	{
		setVisibleRange (timeScale->getStart (), timeScale->getEnd (), false, false, 0);
		return true;
	}
	if (controllerFlags & kRangeHook)
	{
		// The visible range is set once more unchanged, so that the hook gets to see it, this time
		// with mode 2.
		TTime left, right;
		if (!getVisibleRange (left, right))
			return false;
		setVisibleRange (left, right, true, false, 2);
		return true;
	}
	return false;
}

void PTimeEditController::setZooming (bool on)
{
	if (on)
	{
		controllerFlags |= kZoomGesture;
		// idle waits from here before it refreshes in the middle of a gesture.
		timeEditLastZoom = timeEditNow ();
		return;
	}
	controllerFlags &= ~kZoomGesture;
	// A refresh asked for during the gesture is made up for at once when the gesture ends.
	if (controllerFlags & kRefreshDuringZoom)
	{
		controllerFlags &= ~kRefreshDuringZoom;
		refreshUnits ();
	}
}

bool PTimeEditController::isZooming () const
{
	// True for a gesture of the user and also while the controller itself is changing the range.
	return (controllerFlags & kZoomGesture) ? true : (controllerFlags & kBusy) != 0;
}

void PTimeEditController::requestRefresh ()
{
	// During a gesture the refresh waits until the gesture ends or rests for more than 300 ticks;
	// otherwise idle does it more than 200 ticks after the last zoom.
	controllerFlags |= (controllerFlags & kZoomGesture) ? kRefreshDuringZoom : kRefreshAfterZoom;
}

bool PTimeEditController::getStartTime (TTime& out) const
{
	out.assign (timeScale->getStart ());
	return true;
}

bool PTimeEditController::getEndTime (TTime& out) const
{
	out.assign (timeScale->getEnd ());
	return true;
}

bool PTimeEditController::getTimeRange (TTime& start, TTime& end)
{
	start.assign (timeScale->getStart ());
	end.assign (timeScale->getEnd ());
	return true;
}

void PTimeEditController::layoutChanged (bool notify)
{
	// Comes first because the overview, the cursors and the visible edges below all depend on the
	// scale's range.
	updateScaleRange ();
	// The overview spans the scale's range (fitScale): a range that grew or
	// shrank (an editor following its project) refits the strip.
	if (PTimeOverview* overview = findOverview (overviewView.get ()))
		if (PTimeScale* strip = overview->getTimeScale ();
		    strip && (!strip->getStart ().isEqual (timeScale->getStart ()) ||
		              !strip->getEnd ().isEqual (timeScale->getEnd ())))
		{
			auto refit = adoptPtr (new FMessage ("Update Times"));
			overview->handleMessage (refit.get ());
		}
	forEachUnit ([&] (PEditUnitController* unit) { unit->updateCursors (notify); });
	// After a zoom or a new start the same scroll pixel stands for another time, so the visible
	// edges are read again.
	TTime left (leftTime->getTime ()), right (rightTime->getTime ());
	if (getVisibleRange (left, right))
	{
		leftTime->setTime (left);
		rightTime->setTime (right);
	}
}

//------------------------------------------------------------------------
// Auto scroll and the position cursor
//------------------------------------------------------------------------
void PTimeEditController::setAutoScroll (bool on)
{
	// The notifying setter is needed here: the kAutoScrollTag case in updateFrom ends a suspension
	// and, with the transport stopped, brings the cursor up to date.
	autoScroll->setValueAndNotify (on ? 1 : 0);
}

void PTimeEditController::suspendAutoScroll (bool on)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	if (on)
	{
		// If auto scroll is already off by choice, no suspension begins, so a later resume cannot
		// switch on what was turned off deliberately.
		if (autoScroll->getValue () == 0 || isAutoScrollSuspended ())
			return;
		// With the transport not running there is nothing to suspend, unless manipulations are set
		// to suspend in any case.
		if (transport.getPlayState () != TGTransport::kRunning && !(controllerFlags & kManipulationSuspends))
			return;
		controllerFlags |= kSuspended;
		if (suspendedValue)
			suspendedValue->setValue (1);
		// Set without notification: a notified change would reach the kAutoScrollTag case, which
		// clears kSuspended again. The flag is what tells this 0 from one that was chosen.
		autoScroll->setValue (0);
		return;
	}
	// Makes it harmless to resume without a suspension, as setManipulationSuspends does when it is
	// switched off.
	if (!isAutoScrollSuspended ())
		return;
	controllerFlags &= ~kSuspended;
	if (suspendedValue)
		suspendedValue->setValue (0);
	autoScroll->setValue (1);
}

void PTimeEditController::setManipulationSuspends (bool on)
{
	setControllerFlag (kManipulationSuspends, on);
	if (!on)
		suspendAutoScroll (false);
}

void PTimeEditController::manipulationChanged (bool running)
{
	if (running)
	{
		// Without the value, a manipulation suspends. The end of the manipulation clears only
		// kManipulating and does not resume auto scroll.
		if (!manipulateSuspends || manipulateSuspends->getValue () != 0)
			suspendAutoScroll (true);
		controllerFlags |= kManipulating;
	}
	else
		controllerFlags &= ~kManipulating;
}

void PTimeEditController::registerDisplay (bool on)
{
	// Keeps additions and removals paired, so callers may ask for the same state repeatedly.
	if (on == displayRegistered)
		return;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	if (on)
		transport.addDisplay (this);
	else
		transport.removeDisplay (this);
	displayRegistered = on;
}

void PTimeEditController::setTransportIndependent (bool on)
{
	if (on == isTransportIndependent ())
		return;
	setControllerFlag (kTransportIndependent, on);
	registerDisplay (!on);
	// Positions sent in the meantime were not heard, so the present one is fetched. Its pixel is
	// worked out at the next layout or position.
	if (!on)
		cursorTime.assign (ITimeEditTransport::get ().getPosition ());
}

bool PTimeEditController::rulerSpan (int32& left, int32& right, int32& margin) const
{
	if (!ruler)
		return false;
	URect visible;
	ruler->getVisibleRect (visible);
	left = visible.left;
	right = visible.right;
	// A tenth of the visible width less one pixel, so 800 pixels give 79. In scroll mode there is
	// no margin.
	margin = isScrollMode () ? 0 : (right - left) / 10 - 1;
	return true;
}

bool PTimeEditController::isLeftLocatorVisible (const URect& rect) const
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	// The answer matters only while a cycle is running: setPosition then skips a page at the right
	// edge when the place the cursor will jump back to is already in view.
	if (!transport.isCycleActive () || transport.getPlayState () != TGTransport::kRunning)
		return false;
	int32 x = 0;
	if (!timeScale->timeToPixel (transport.getLeftLocator (), x))
		return false;
	return x >= rect.left && x <= rect.right;
}

void PTimeEditController::transportPositionChanged (double seconds)
{
	if (isScrollMode () || (controllerFlags & kManipulationSuspends) || timeScale->isSuspended ())
		return;
	// A display still registered after the editor became independent removes itself at the next
	// position.
	if (isTransportIndependent ())
	{
		registerDisplay (false);
		return;
	}
	// With the transport stopped, the stored pixel is nudged by one so that an unchanged position
	// passes the equality test in setPosition and the stationary cursor is placed again.
	if (ITimeEditTransport::get ().getPlayState () != TGTransport::kRunning && !isAutoScrollSuspended () &&
	    timeEditStationaryCursors ())
		cursorPixel--;
	setPosition (TTime (secondsDomain, seconds), false);
}

void PTimeEditController::setPosition (const TTime& timeIn, bool force)
{
	if (!timeEditFinite (timeIn))
		return;
	TTime time (timeIn);
	if (controllerFlags & kSnapTransport)
		timeScale->snapToGrid (time, 1, false);
	// The first unit that has a time of its own and can convert this one decides, so the order of
	// the units matters.
	for (int32 i = 0; i < countUnitControllers (); i++)
		if (auto* unit = FCast<PEditUnitController> (getUnitController (i)))
			if (unit->hasUnitTime () && !unit->ignoresUnitTime ())
			{
				TTime converted (time);
				if (unit->toUnitTime (time, converted))
				{
					time.assign (converted);
					break;
				}
			}
	int32 x = 0;
	timeScale->timeToPixel (time, x);
	// Kept exactly even if the pixel stays the same. At 0.025 seconds per pixel from a start of 0,
	// the times 1.000 and 1.010 both fall on pixel 40.
	cursorTime = time;
	if (x == cursorPixel)
		return;
	const bool redraw = getWindow () != nullptr;
	// Moves the cursors and records their pixel together, so that the equality test above keeps
	// matching what the units were given.
	auto place = [&] (bool withRedraw) {
		forEachUnit ([&] (PEditUnitController* unit) { unit->placeCursors (x, withRedraw); });
		cursorPixel = x;
	};
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	// In these cases the cursor moves but the view does not follow it.
	if (force || (controllerFlags & kOpening) || (transport.isEditModeOn () && !transport.isRunning ()))
	{
		place (redraw);
		return;
	}
	pageCutShort = false;
	int32 left = 0, right = 0, margin = 0;
	const bool withRuler = rulerSpan (left, right, margin);
	// With pixels 300 to 1100 visible and a margin of 79, the cursor is outside below 300 or above
	// 1021. The left test needs left > 0, because a view at the start cannot scroll further back.
	const bool outside = withRuler && ((x < left && left > 0) || x > right - margin);
	setControllerFlag (kCursorOutside, outside);
	// With auto scroll off the cursor still moves, and kCursorOutside has already been updated
	// above.
	if (autoScroll->getValue () == 0 && !isScrollMode ())
	{
		place (redraw);
		return;
	}
	if (!withRuler)
		return;
	if (!timeEditStationaryCursors () || isScrollMode ())
	{
		// Page mode: the view pages once the cursor leaves it.
		const int32 previous = cursorPixel;
		place (redraw);
		if (!outside)
			return;
		// Scroll mode merely makes the cursor visible. Otherwise a scroll gesture of the user
		// suspends auto scroll, a move to the left pages back, and a move to the right pages on
		// unless the cycle is about to return into view. A page that misses its target while the
		// transport is stopped is noted for idle.
		if (isScrollMode ())
		{
			const int32 extra = (controllerFlags & kManipulationSuspends) ? margin : 0;
			ruler->makePointVisible (UPoint (x + extra, 0), 0);
		}
		else if (controllerFlags & kUserScrolling)
			suspendAutoScroll (true);
		else if (x <= previous)
			pageCutShort = !pageTo (x, true, left, right, margin) && !transport.isRunning ();
		else if (!(x >= right - margin && x <= right && isLeftLocatorVisible (URect (left, 0, right, 1))))
			pageCutShort = !pageTo (x, false, left, right, margin) && !transport.isRunning ();
		return;
	}
	// Stationary mode: the cursor stays in the middle, the content moves.
	// Cut at the old end (the reach grows at the next idle step), the
	// cursor is put back in the middle once the idle step has laid the
	// editor out to the new reach.
	const int32 wanted = horizontalScroll->constrain (x - (right - left) / 2);
	// With x at 5000 and 800 pixels visible the wanted position is 4600; if the scroll value
	// allows only 4200, the flag is set. Near the start, x at 100 wants -300 and gets 0, which is
	// not less, so nothing is noted.
	pageCutShort = wanted < x - (right - left) / 2;
	if (wanted == horizontalScroll->getValue ())
		place (redraw);
	else
	{
		// The cursors take their new place without a redraw of their own, since the content is
		// normally scrolled right after.
		place (false);
		if (controllerFlags & kUserScrolling)
			suspendAutoScroll (true);
		else
			horizontalScroll->setValueAndNotify (wanted);
	}
}

bool PTimeEditController::pageTo (int32 x, bool movedLeft, int32 left, int32 right, int32 margin)
{
	// Moving right puts the cursor a margin from the left edge: x 1100 with margin 79 scrolls to
	// 1021. Moving left puts it a margin from the right edge: x 2000 with 2100 to 2900 visible
	// scrolls to 1279, so the cursor lies 721 pixels into a view of 800.
	int32 value = std::max (0, movedLeft ? x + margin + left - right : x - margin);
	if (controllerFlags & kScrollSnapper)
		value = snapScrollPosition (value, movedLeft ? 2 : 1);
	horizontalScroll->setValueAndNotify (value);
	// False means that the scroll value could not take the position, for instance because the
	// content is still too short. setPosition uses this to have the page taken later.
	return horizontalScroll->getValue () == value;
}

void PTimeEditController::tellEditorZoom ()
{
	if (isTransportIndependent () || !(timeScale->getUnitsPerPixel () > 0.))
		return;
	double secondsPerPixel = timeScale->getUnitsPerPixel ();
	if (timeScale->isMusicalLinear ())
	{
		// Units per pixel are musical here, so the seconds for one pixel come from converting two
		// points and subtracting. The measurement is made at the start of the axis.
		TTime a (timeScale->getZoomDomain (), 0.), b (timeScale->getZoomDomain (), secondsPerPixel);
		secondsPerPixel = b.seconds () - a.seconds ();
	}
	ITimeEditTransport::get ().setEditorZoom (secondsPerPixel);
}

bool PTimeEditController::setActive (bool active)
{
	const bool done = GEditController::setActive (active);
	if (active)
		tellEditorZoom ();
	return done;
}

//------------------------------------------------------------------------
// Mouse time
//------------------------------------------------------------------------
bool PTimeEditController::isMouseTimeEnabled () const
{
	return mouseTime->isEnabled ();
}

void PTimeEditController::getMouseTime (TTime& time) const
{
	time.assign (mouseTime->getTime ());
}

void PTimeEditController::setMouseTimeEnabled (bool on)
{
	if (mouseTime->isEnabled () == on)
		return;
	autoScroll->setEnabled (!on);
	mouseTime->setEnabled (on);
	// Refreshes the scale's range before the time is checked against it. A mouse time that has
	// fallen outside goes to the start.
	updateScaleRange ();
	if (on)
	{
		const TTime& now = mouseTime->getTime ();
		if (now.isLess (timeScale->getStart ()) || now.isGreater (timeScale->getEnd ()))
			mouseTime->setTime (timeScale->getStart ());
	}
	forEachUnit ([&] (PEditUnitController* unit) { unit->showMouseLines (on); });
}

// Moves only the mouse lines and, where needed, the view; the stored mouse time does not change.
// setMouseTimeValue is the one that changes it.
void PTimeEditController::setMouseTime (const TTime& time)
{
	int32 x = 0;
	if (!timeScale->timeToPixel (time, x) || x == mouseLinePixel)
		return;
	if (ruler)
	{
		URect visible;
		ruler->getVisibleRect (visible);
		if ((x < visible.left && visible.left > 0) || x > visible.right)
			ruler->makePointVisible (UPoint (x, visible.top), 0);
	}
	forEachUnit ([&] (PEditUnitController* unit) { unit->placeMouseLines (x, true); });
	mouseLinePixel = x;
}

void PTimeEditController::setMouseTimeValue (const TTime& timeIn)
{
	if (!timeEditFinite (timeIn))
		return;
	TTime time (timeIn);
	if (time.isLess (timeScale->getStart ()))
		time.assign (timeScale->getStart ());
	if (time.isGreater (timeScale->getEnd ()))
		time.assign (timeScale->getEnd ());
	// Notified, so that the kMouseTimeTag case in updateFrom moves the lines and scrolls to them.
	mouseTime->setTimeAndNotify (time);
}

//------------------------------------------------------------------------
// Idle step and value changes
//------------------------------------------------------------------------
void PTimeEditController::idle (int32 now)
{
	forEachUnit ([&] (PEditUnitController* unit) { unit->notifyTimeViews (now); });
	const int32 since = UController::ticksBetween (timeEditLastZoom, uint32 (now));
	if ((controllerFlags & kZoomGesture) && (controllerFlags & kRefreshDuringZoom) && since > 300)
	{
		// The gesture flag is taken off while the units refresh, so that it does not make
		// isZooming report true to them, and is put back because the gesture goes on. The renewed
		// tick makes the next refresh wait another 300 ticks.
		controllerFlags &= ~(kRefreshDuringZoom | kZoomGesture);
		refreshUnits ();
		controllerFlags |= kZoomGesture;
		timeEditLastZoom = uint32 (now);
	}
	else if ((controllerFlags & kRefreshAfterZoom) && since > 200)
	{
		controllerFlags &= ~kRefreshAfterZoom;
		refreshUnits ();
	}
	if ((controllerFlags & kZoomUndoRecent) && UController::ticksBetween (timeEditLastUndo, uint32 (now)) > 1000)
		controllerFlags &= ~kZoomUndoRecent;
	if (controllerFlags & kRelayoutDue)
	{
		// The layout has to come before the retry below: it lets the scale reach the new content
		// end and works out cursorPixel again.
		layoutChanged (true);
		fitContent ();
		controllerFlags &= ~kRelayoutDue;
		// A page (or a stationary cursor's scroll) the old reach cut short,
		// taken now that the scale reaches the cursor (auto scroll still
		// on, no gesture of the user's meanwhile; a page only while the
		// cursor is still outside).
		int32 left = 0, right = 0, margin = 0;
		if (pageCutShort && autoScroll->getValue () != 0 && !isScrollMode () && !isAutoScrollSuspended () &&
		    !(controllerFlags & kUserScrolling) && rulerSpan (left, right, margin))
		{
			if (timeEditStationaryCursors ())
			{
				const int32 wanted = horizontalScroll->constrain (cursorPixel - (right - left) / 2);
				if (wanted != horizontalScroll->getValue ())
					horizontalScroll->setValueAndNotify (wanted);
			}
			else if ((cursorPixel < left && left > 0) || cursorPixel > right - margin)
				pageTo (cursorPixel, cursorPixel < left, left, right, margin);
		}
		// Cleared whether or not the page was taken, so it is tried at one relayout only.
		pageCutShort = false;
	}
}

void PTimeEditController::updateFrom (CmObject* sender, int32 message)
{
	if (sender == static_cast<CmObject*> (timeScale))
	{
		// The zoom methods do their own layout while busy, so only the units and the transport are
		// told here. The same short way is taken while there are no units.
		if ((controllerFlags & kBusy) || countUnitControllers () == 0)
		{
			forEachUnit ([&] (PEditUnitController* unit) { unit->updateFrom (sender, message); });
			if (timeScale->getFlags () & PTimeScale::kZoomChanged)
				tellEditorZoom ();
			return;
		}
		// Read once before the layout, which changes the scale itself, so that the tests below
		// still refer to the change that was reported.
		const int32 changes = timeScale->getFlags ();
		if (changes & PTimeScale::kDisplayChanged)
			mouseTime->setDomain (timeScale->getTimeDomain ());
		layoutChanged (false);
		forEachUnit ([&] (PEditUnitController* unit) { unit->updateFrom (sender, message); });
		if ((changes & PTimeScale::kDisplayChanged) && publishedMouseTime)
			publishedMouseTime->setDomain (timeScale->getTimeDomain ());
		if (changes & PTimeScale::kZoomChanged)
			tellEditorZoom ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	// Values that target another object, and senders that are not values, are left to the base
	// class.
	if (!value || value->getTargetObject () != this)
		return GEditController::updateFrom (sender, message);
	switch (value->getTag ())
	{
	case kHorizontalScrollTag:
	{
		TTime left (leftTime->getTime ()), right (rightTime->getTime ());
		if (getVisibleRange (left, right))
		{
			// Set without notification, as a notified edge would come back as kTimeRangeTag and
			// turn a scroll into a zoom.
			leftTime->setTime (left);
			rightTime->setTime (right);
		}
		forEachUnit ([&] (PEditUnitController* unit) { unit->invalidateViewers (); });
		return;
	}
	case kTimeRangeTag:
	case kTimeRangeTag2:
		setVisibleRange (leftTime->getTime (), rightTime->getTime (), true, false, 0);
		return;
	case kAutoScrollTag:
		// A notified change of the switch is a decision of its own and replaces the suspension.
		// suspendAutoScroll does not arrive here, because it sets the value quietly.
		controllerFlags &= ~kSuspended;
		if (suspendedValue && suspendedValue->getValue () > 0)
			suspendedValue->setValue (0);
		if (ITimeEditTransport::get ().getPlayState () != TGTransport::kRunning)
		{
			// The nudge lets the transport's present position pass the equality test in
			// setPosition, so that the cursor and the view are brought up to date even if the
			// position is the same.
			cursorPixel--;
			setPosition (ITimeEditTransport::get ().getPosition (), false);
		}
		return;
	case kSnapTag:
	{
		auto snap = adoptPtr (new FMessage ("Snap OnOff"));
		snap->setInt ("Status", value->getValue ());
		forEachUnit ([&] (PEditUnitController* unit) { unit->handleMessage (snap.get ()); });
		return;
	}
	case kEditingModeTag:
	case kPreviewTag:
	case kPreviewLoopTag:
		if (GEditUnitController* unit = getActiveUnitController ())
			unit->updateFrom (sender, message);
		return;
	case kMouseTimeTag:
	{
		const bool enabled = mouseTime->isEnabled ();
		const int32 before = mouseLinePixel;
		// Works out mouseLinePixel from the new time. The pixel kept in before then tells the
		// direction of the move, and the scroll below uses the same margins as pageTo.
		updateScaleRange ();
		const int32 x = mouseLinePixel;
		int32 left = 0, right = 0, margin = 0;
		if (enabled && rulerSpan (left, right, margin) && ((x < left && left > 0) || x > right - margin))
		{
			if (x <= before)
				horizontalScroll->setValueAndNotify (std::max (0, x + margin + left - right));
			else
				horizontalScroll->setValueAndNotify (std::max (0, x - margin));
		}
		forEachUnit ([&] (PEditUnitController* unit) { unit->placeMouseLines (x, enabled); });
		return;
	}
	case kShowOverviewTag:
	case kShowStatusTag:
	case kShowInfoTag:
		visibilityChanged (value, value->getTag ());
		return;
	case kSuspendedTag:
		suspendAutoScroll (value->getValue () > 0);
		return;
	default:
		GEditController::updateFrom (sender, message);
	}
}

//------------------------------------------------------------------------
// Layout attributes and settings
//------------------------------------------------------------------------
namespace {

// The controller's own layout attributes are written and read only while the window manager
// transfers state; at other times the base class handles the call alone.
bool timeEditLayoutsTravel ()
{
	UWindowManager* manager = UWindowManager::instance ();
	return manager && manager->isTransferringState ();
}

} // namespace

bool PTimeEditController::storeAttributes (FAttributes& attributes)
{
	if (!timeEditLayoutsTravel ())
		return GEditController::storeAttributes (attributes);
	if (!(controllerFlags & kNoZoomMemory))
	{
		// Without a scroll view both edges are stored as 0, and on loading there is no positive
		// span for setVisibleRange to zoom to.
		TTime left (secondsDomain, 0.), right (secondsDomain, 0.);
		getVisibleRange (left, right);
		attributes.setFloat ("Zoom Left", left.seconds ());
		attributes.setFloat ("Zoom Right", right.seconds ());
		attributes.setFloat ("Zoom Factor",
		                     TTime (timeScale->getZoomDomain (), timeScale->getUnitsPerPixel ()).seconds ());
	}
	attributes.setInt ("Is PPQLinear", timeScale->isMusicalLinear () ? 1 : 0);
	// A suspension is temporary, so the state stored is the one that will hold after it: on.
	attributes.setInt ("AutoscrollOnOff", isAutoScrollSuspended () ? 1 : autoScroll->getValue ());
	attributes.setInt ("ManipulateSuspendsAutoScroll", manipulateSuspends->getValue ());
	attributes.setInt ("DisplayDomain", timeScale->getTimeDomain ().getType ());
	if (timeScale->hasSnapValue ())
		attributes.setInt ("SnapMode", static_cast<UValue*> (timeScale->getSnapValue ())->getValue ());
	if (snapSwitch)
		attributes.setInt ("SnapOnOff", snapSwitch->getValue ());
	// Stored only if both the value and its view exist, as the flag describes a view of this
	// editor.
	if (showInfo && infoView)
		attributes.setInt ("Infoview Visible", showInfo->getValue ());
	if (showOverview && overviewView)
		attributes.setInt ("Overview Visible", showOverview->getValue ());
	if (showStatus && statusView)
		attributes.setInt ("Statusview Visible", showStatus->getValue ());
	if (snapper)
		attributes.storeObject ("Snapper", snapper);
	auto tools = adoptPtr (new FAttributes);
	// detach hands the reference over to the attributes. If there is no tool state to store, the
	// smart pointer releases the unused object.
	if (storeToolState (*tools))
		attributes.setObject ("Tool Configuration", tools.detach (), true);
	return GEditController::storeAttributes (attributes);
}

void PTimeEditController::setVisibilityFromLayout (FAttributes& attributes, const char8* name, UValue* value)
{
	int32 shown = 0;
	// Notified so that updateFrom passes it on to visibilityChanged. A missing attribute leaves
	// the value as it is.
	if (value && attributes.getInt32 (name, shown))
		value->setValueAndNotify (shown != 0 ? 1 : 0);
}

bool PTimeEditController::loadAttributes (FAttributes& attributes)
{
	if (!timeEditLayoutsTravel ())
		return GEditController::loadAttributes (attributes);
	int32 number = 0;
	if (attributes.getInt32 ("AutoscrollOnOff", number))
	{
		// A quiet change does not reach updateFrom, so the suspension is ended here by hand.
		autoScroll->setValue (number != 0 ? 1 : 0);
		controllerFlags &= ~kSuspended;
		if (suspendedValue && suspendedValue->getValue () > 0)
			suspendedValue->setValue (0);
	}
	if (attributes.getInt32 ("ManipulateSuspendsAutoScroll", number))
		manipulateSuspends->setValue (number != 0 ? 1 : 0);
	if (attributes.getInt32 ("DisplayDomain", number))
		timeScale->setDisplayFormat (number);
	// A missing entry counts as a linear time axis. The domain has to be chosen before the range
	// is restored, because setVisibleRange measures its span in it.
	if (attributes.getInt32 ("Is PPQLinear", number) && number != 0)
		timeScale->setMusicalZoomDomain ();
	else
		timeScale->setTimeZoomDomain ();
	if (attributes.getInt32 ("SnapMode", number))
		static_cast<UValue*> (timeScale->getSnapValue ())->setValue (number);
	if (snapSwitch && attributes.getInt32 ("SnapOnOff", number))
		snapSwitch->setValue (number != 0 ? 1 : 0);
	setVisibilityFromLayout (attributes, "Infoview Visible", getShowInfoValue (true));
	setVisibilityFromLayout (attributes, "Overview Visible", getShowOverviewValue ());
	setVisibilityFromLayout (attributes, "Statusview Visible", getShowStatusValue ());
	if (snapper)
		attributes.loadObject ("Snapper", snapper);
	// With auto scroll on, the first transport position could page away from the range restored
	// below. While kOpening is set, setPosition only places the cursor.
	if (autoScroll->getValue () != 0)
		controllerFlags |= kOpening;
	if (FAttributes* tools = attributes.getSubAttributes ("Tool Configuration"))
		restoreToolState (*tools);
	GEditController::loadAttributes (attributes);
	double left = 0., right = 0.;
	// Both edges are needed; with one missing the zoom is left alone.
	if (!(controllerFlags & kNoZoomMemory) && attributes.getDouble ("Zoom Left", left) &&
	    attributes.getDouble ("Zoom Right", right))
		setVisibleRange (TTime (secondsDomain, left), TTime (secondsDomain, right), true, false, 0);
	timeEditFlush ();
	return true;
}

void PTimeEditController::storeSettings (FDefaults& settings)
{
	forEachUnit ([&] (PEditUnitController* unit) { unit->storeSettings (settings); });
	const double units = timeScale->getUnitsPerPixel ();
	// Stored as -1 rather than as a number, so that the next editor opens fully zoomed out even if
	// its content has another length.
	const bool fullyOut = std::fabs (units - timeScale->getMaxUnitsPerPixel ()) < 1e-7;
	settings.setFloat ("Window Zoom Factor",
	                   fullyOut ? -1. : TTime (timeScale->getZoomDomain (), units).seconds ());
	settings.setInt ("Auto Scroll OnOff", isAutoScrollSuspended () ? 1 : autoScroll->getValue ());
	settings.setInt ("Manipulate Suspends AutoScroll", manipulateSuspends->getValue ());
	if (snapSwitch)
		settings.setInt ("Snap State", snapSwitch->getValue ());
	// A format that follows the global one is not written as if it were this editor's own choice.
	if (!(controllerFlags & kNoFormatSetting) && !PTimeScale::isFollowingGlobalDisplayFormat ())
		settings.setInt ("Display Format", timeScale->getTimeDomain ().getType ());
	auto tools = adoptPtr (new FAttributes);
	if (storeToolState (*tools))
		settings.setObject ("Tool Configuration", tools.detach ());
	// An editor embedded in the project window has no info view of its own:
	// the window shows its info line by the value, so the value is stored.
	if (showInfo)
		settings.setInt ("Show Info", infoView ? (infoView->getParent () ? 1 : 0) : (showInfo->getValue () != 0 ? 1 : 0));
	// What counts here is whether the view is framed, not the number in the value.
	if (showOverview)
		settings.setInt ("Show Overview", overviewView && overviewView->getParent () ? 1 : 0);
	if (showStatus)
		settings.setInt ("Show Status", statusView && statusView->getParent () ? 1 : 0);
	settings.setFloat ("Insert Time", mouseTime->getTime ().seconds ());
	timeScale->storeSnapSettings (settings);
}

void PTimeEditController::loadSettings (FDefaults& settings)
{
	forEachUnit ([&] (PEditUnitController* unit) { unit->restoreSettings (settings); });
	if (!(controllerFlags & kNoZoomMemory))
	{
		double factor = 0.;
		// A stored 0 shows the whole range, -1 goes on to setZoomFactor as fully zoomed out, and
		// -2 leaves the zoom alone. With nothing stored the whole range is shown.
		if (settings.getFloat ("Window Zoom Factor", factor))
		{
			// A stored factor is outside input: what is not finite or below
			// zero (but the two marks) is ignored.
			if (factor == 0.)
				setVisibleRange (timeScale->getStart (), timeScale->getEnd (), false, false, 0);
			else if (factor != -2. && std::isfinite (factor) && (factor > 0. || factor == -1.))
				setZoomFactor (TTime (secondsDomain, factor));
		}
		else
		{
			TTime start, end;
			if (getTimeRange (start, end))
				setVisibleRange (start, end, false, false, 0);
		}
	}
	// Reset before each read, so that one setting's number cannot carry over to the next.
	int32 number = 1;
	settings.getInt ("Auto Scroll OnOff", number);
	autoScroll->setValue (number != 0 ? 1 : 0);
	number = 1;
	settings.getInt ("Manipulate Suspends AutoScroll", number);
	manipulateSuspends->setValue (number != 0 ? 1 : 0);
	number = 1;
	settings.getInt ("Snap State", number);
	if (snapSwitch)
		snapSwitch->setValue (number != 0 ? 1 : 0);
	// A negative number means that no format was chosen, which is also what registerDefaults
	// writes; the scale then keeps its own.
	number = -1;
	if (settings.getInt ("Display Format", number) && number >= 0 && !PTimeScale::isFollowingGlobalDisplayFormat ())
	{
		timeScale->setDisplayFormat (number);
		mouseTime->setDomain (timeScale->getTimeDomain ());
	}
	// A complete tool configuration takes precedence; the single tool entries are looked at only
	// without one.
	if (auto* tools = FCast<FAttributes> (settings.getObject ("Tool Configuration")))
		restoreToolState (*tools);
	else if (UIntValue* tool = getToolValue ())
	{
		int32 selected = 0;
		if (settings.getInt ("Tool Selected", selected) && selected > tool->getMax ())
			selectTool (0);
		int32 option = 0;
		if (settings.getInt ("Tool Option Selected", option))
			setToolOption (option);
	}
	timeScale->loadSnapSettings (settings);
}

void PTimeEditController::registerDefaults (FDefaults& settings, bool withScale)
{
	// Only absent entries are written, so stored choices survive.
	settings.setIntIfAbsent ("Auto Scroll OnOff", 1);
	settings.setIntIfAbsent ("Manipulate Suspends AutoScroll", 1);
	settings.setIntIfAbsent ("Display Format", -1);
	settings.setIntIfAbsent ("Tool Selected", 0);
	settings.setIntIfAbsent ("Tool Option Selected", 0);
	settings.setIntIfAbsent ("Show Info", 1);
	settings.setIntIfAbsent ("Show Overview", 0);
	settings.setFloatIfAbsent ("Insert Time", 0.);
	if (withScale)
		PTimeScaleSnapValue::registerDefaults (settings);
}

void PTimeEditController::invalidateTimeEditors ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	for (int32 i = 0; i < desktop->countWindows (); i++)
	{
		UWindow* window = desktop->getWindowAt (i);
		// Only window controllers that are also CmObject can take messages; windows without one
		// are skipped.
		auto* controller = window ? dynamic_cast<CmObject*> (window->getController ()) : nullptr;
		if (!controller)
			continue;
		auto message = adoptPtr (new FMessage ("timeEditorInvalid"));
		message->setObject ("Window", window, false);
		controller->handleMessage (message.get ());
	}
	FMessenger* messenger = FMessenger::instance ();
	CmObject* target = desktop;
	// Repeated calls before the message is delivered leave a single redraw in the queue.
	if (messenger && !messenger->hasPending (static_cast<FObject*> (target), "redrawWindow"))
		messenger->post (static_cast<FObject*> (target), new FMessage ("redrawWindow"));
}

namespace {

// Atomic because preferenceFlag hands out their addresses: they can be read and written from
// different threads without a lock.
std::atomic<bool> timeEditStationary{false};
std::atomic<bool> timeEditQuickZoom{false};

bool timeEditStationaryCursors ()
{
	return timeEditStationary.load ();
}

} // namespace

std::atomic<bool>* PTimeEditController::preferenceFlag (int32 which)
{
	// 0 selects the stationary cursor flag and any other number the second one. The pointer is not
	// owned by the caller and stays valid for the life of the program.
	return which == 0 ? &timeEditStationary : &timeEditQuickZoom;
}
