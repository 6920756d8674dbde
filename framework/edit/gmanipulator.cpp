/*
 * Runs mouse gestures over a view: direct dragging, rubber-band selection, resizing and line
 * drawing. A gesture's run() loops on GManipulator::trackMouse, which pumps events and hands out
 * raw mouse points; the loop then offsets, scrolls to, snaps or limits each point as its kind
 * needs and reports it through setResult. setResult records the state and passes the step to the
 * viewer and the hooks, which draw the cross hair and the feedback overlay. Select, size and line
 * gestures turn their outcome into a selection change or an "Interpret" message in finish(), which
 * uses the rectangle or points left by run() and so must follow it.
 */
#include "framework/edit/gmanipulator.h"

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "framework/edit/gviewer.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/ucrosshaircursor.h"
#include "ui/views/urubberband.h"

#include <algorithm>
#include <cstdlib>

DEFINE_FCLASS (GManipulator, &CmObject::metaClass, 1);
DEFINE_FCLASS (GNullManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (GDirectManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (GSelectManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (GSizeManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (GLineManipulator, &GManipulator::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GManipulationHook, &CmObject::metaClass, 1);
DEFINE_FCLASS (GCrossHairCursorManipHook, &GManipulationHook::metaClass, 1);
DEFINE_FCLASS (GDrawFeedbackEntry, &CmObject::metaClass, 1);
DEFINE_FCLASS (GDrawFeedbackManipHook, &GManipulationHook::metaClass, 1);

namespace {

UController* manipulatorController ()
{
	return UController::instance ();
}

// Takes one event step while a button is down. The button is tested first, so no step is taken
// once the view sees it released; false therefore means a released button, a missing view or
// controller, or a step the controller refused.
bool manipulatorTracking (UView* view)
{
	UController* controller = manipulatorController ();
	if (!view || !controller || view->getMouseButtons () == 0 || !controller->trackStep ())
		return false;
	// The step's own events may have changed the keys held.
	controller->updateModifiers ();
	return true;
}

bool manipulatorCancelPending ()
{
	UController* controller = manipulatorController ();
	return controller && controller->isUserCancelPending ();
}

// Without a controller this reads as no key held, so every modifier test in the gestures falls to
// its plain branch.
int32 manipulatorModifiers ()
{
	UController* controller = manipulatorController ();
	return controller ? controller->getModifiers () : 0;
}

/** The most tracking steps taken at a release to reach the release event
 * still queued behind the pointer's state; each waits a frame at most. */
constexpr int32 kReleasePasses = 16;

// The fallback is loaded before the query, so a query that leaves its argument untouched yields
// the fallback rather than a stray point.
UPoint manipulatorMouse (UView* view, const UPoint& fallback)
{
	UPoint where (fallback);
	view->getMousePosition (where);
	return where;
}

} // namespace

//------------------------------------------------------------------------
bool GManipulator::trackingStep (UView* view)
{
	return manipulatorTracking (view);
}

bool GManipulator::isCancelPending ()
{
	return manipulatorCancelPending ();
}

int32 GManipulator::heldModifiers ()
{
	return manipulatorModifiers ();
}

// Loop condition for the gestures: true means point holds a new raw position to handle, false
// means the loop is over. cancelled is only ever raised here, not cleared, so the caller must
// start it as false. With escapeCancels false a pending Escape has no influence at all.
bool GManipulator::trackMouse (UView* view, UPoint& point, bool& cancelled, bool escapeCancels)
{
	// The gesture whose loop this thread runs: the raw mouse point last
	// handed out and whether the release's own step was taken. The raw
	// point is kept because a loop may snap the point it is given.
	struct Gesture
	{
		UView* view = nullptr;
		UPoint lastRaw;
		bool released = false;
	};
	// Kept between calls, since each call is only one turn of the caller's loop. Every false
	// return goes through end, which resets it, so the next gesture on this thread starts without
	// the previous one's last point.
	thread_local Gesture gesture;
	auto end = [&] (bool cancel) {
		gesture = Gesture ();
		cancelled = cancelled || cancel;
		return false;
	};
	// Escape ends the loop only where the gesture lets it; it stays queued
	// otherwise (the pending check takes nothing from the queue).
	auto cancelPending = [escapeCancels] { return escapeCancels && manipulatorCancelPending (); };

	UController* controller = manipulatorController ();
	if (!view || !controller)
		return end (cancelPending ());
	if (view->getMouseButtons () != 0)
	{
		// A different view means a new gesture; the caller's point becomes its first raw point, to
		// compare with if the button goes up before a held step succeeds.
		if (gesture.view != view)
			gesture = Gesture {view, point, false};
		gesture.released = false;
		if (!manipulatorTracking (view))
			return end (cancelPending ());
		if (cancelPending ())
			return end (true);
		point = manipulatorMouse (view, point);
		gesture.lastRaw = point;
		return true;
	}

	// The button is up, but its release (and the motion before it) may
	// still wait in the queue when events lag: those are taken now, so the
	// point read is where the button went up. Exactly one more step then,
	// and only when that point is new: the next call ends the loop.
	if (gesture.view == view && gesture.released)
		return end (cancelPending ());
	// Drains events until the controller, too, has seen the release. The bound keeps a release
	// that does not arrive from holding the loop forever.
	for (int32 pass = 0; pass < kReleasePasses && controller->getMouseDownButtons () != 0; pass++)
	{
		controller->trackStep ();
		controller->updateModifiers ();
	}
	if (cancelPending ())
		return end (true);
	// Without a held step in this loop, the point the loop began with.
	const UPoint last = gesture.view == view ? gesture.lastRaw : point;
	const UPoint released = manipulatorMouse (view, last);
	// Example: the last raw point was (40, 40) and the button went up at (46, 41). This call
	// returns true with (46, 41) so that the caller handles it, and the next call ends the loop.
	// Had it gone up at (40, 40), the loop would end here, without a repeated step.
	if (released == last)
		return end (false);
	gesture = Gesture {view, released, true};
	point = released;
	return true;
}

GManipulator::GManipulator () = default;

GManipulator::GManipulator (UView* view, const UPoint& start, CmObject* context)
: view (view), context (context), start (start), state (kStarting), manipulatorFlags (kTellsEditor)
{
}

GManipulator::GManipulator (const GManipulator& other)
: CmObject (other),
  FStringIDAttributeList (other),
  view (other.view),
  completion (other.completion),
  context (other.context),
  start (other.start),
  state (other.state),
  manipulatorFlags (other.manipulatorFlags)
{
	// Hooks are cloned, not shared, because each manipulator releases its own list on destruction
	// and hooks keep state of a running gesture, such as the drawn area.
	for (GManipulationHook* hook : other.hooks)
		hooks.push_back (static_cast<GManipulationHook*> (hook->clone ()));
}

GManipulator::~GManipulator ()
{
	if (overlay)
		overlay->release ();
	for (GManipulationHook* hook : hooks)
		hook->release ();
}

bool GManipulator::finish ()
{
	return completion && completion->interpret (this);
}

// Null when the view is no GViewer. Gestures may run on a plain view, so callers test the result
// and go without snapping and viewer notifications.
GViewer* GManipulator::getViewer () const
{
	return FCast<GViewer> (getView ());
}

void GManipulator::setResult (const UPoint& where, int32 newState, bool notifyView)
{
	// The state is set before anyone is told, because the hooks read it back through getState() to
	// tell start, move and end apart.
	state = newState;
	if (notifyView)
		if (GViewer* viewer = getViewer ())
			viewer->manipulationStep (this, where);
	// A hook may not add or remove hooks while it is told.
	const std::vector<GManipulationHook*> told (hooks);
	for (GManipulationHook* hook : told)
		hook->onManipulation (this, where);
}

// Takes over the caller's reference: the destructor releases the hook and nothing is retained
// here. A caller that goes on using the hook needs a reference of its own, and a hook added twice
// would be released twice.
void GManipulator::addHook (GManipulationHook* hook)
{
	if (hook)
		hooks.push_back (hook);
}

bool GManipulator::hasHookOfType (int32 type) const
{
	return std::any_of (hooks.begin (), hooks.end (), [type] (GManipulationHook* hook) { return hook->getType () == type; });
}

// Pretends a state for the drawing hooks only: kFinished makes them erase what they drew, kMoving
// makes them erase and draw anew. The real state is put back afterwards, and neither the viewer
// nor other hooks hear of it.
void GManipulator::refreshDrawFeedback (bool show, const UPoint& where)
{
	const int32 saved = state;
	state = show ? kMoving : kFinished;
	for (GManipulationHook* hook : hooks)
		if (FCast<GDrawFeedbackManipHook> (hook))
			hook->onManipulation (this, where);
	state = saved;
}

// The overlay is made at the first drawing, so gestures without feedback never create one. A null
// target means the manipulator's own view; erasing must name the same target as the drawing did.
UDrawPort* GManipulator::beginOverlayDraw (UView* target)
{
	if (!overlay)
		overlay = new UOverlayDrawing;
	return overlay->beginDraw (target ? target : getView ());
}

void GManipulator::invalidateOverlay (const URect& rect, UView* target)
{
	if (overlay)
		overlay->erase (rect, target ? target : getView (), true);
}

// Wraps the action in an "Interpret" message to the view and returns the view's answer, or 0 when
// there is no view or action. The message lives only for this call.
int32 GManipulator::sendAction (CmObject* action)
{
	UView* target = getView ();
	if (!target || !action)
		return 0;
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action, false);
	return target->handleMessage (message.get ());
}

//------------------------------------------------------------------------
GNullManipulator::GNullManipulator (bool accept)
{
	state = accept ? 1 : 0;
	manipulatorFlags = accept ? kTellsEditor : 0;
	completion = this;
}

GNullManipulator::GNullManipulator (const GNullManipulator& other) : GManipulator (other)
{
	// The base copy took over the other object's completion, which points at that other object. It
	// has to point at this copy, or finish() would call into an object that may already be gone.
	completion = this;
}

//------------------------------------------------------------------------
GDirectManipulator::GDirectManipulator (UView* view, const UPoint& start, int32 flags, CmObject* object)
: GManipulator (view, start, nullptr), object (object), flags (flags)
{
}

bool GDirectManipulator::moveTo (const UPoint& where, const UPoint& previous)
{
	GViewer* viewer = getViewer ();
	return viewer && viewer->applyDirectManipulation (this, where, previous);
}

void GDirectManipulator::snap (UPoint& point)
{
	if (flags & kSnap)
		if (GViewer* viewer = getViewer ())
			viewer->snapPoint (point, this);
}

// Returns true for every gesture that ran, even one ended by Escape; a cancel shows only in the
// cancelled member. Contrast the select and size gestures, whose run() returns false then.
bool GDirectManipulator::run ()
{
	UView* target = getView ();
	if (!target)
		return false;
	UActiveWindowScope activation (target);
	const bool notify = (flags & kNotifyView) != 0;
	// Distinguishes a key already down at the press from one pressed during the drag. In the first
	// case the axis is chosen anew at every step, whatever the key does later; in the second it is
	// chosen once and kept until the key is let go.
	const bool constraintAtStart = (flags & kConstrain) && (manipulatorModifiers () & 4);
	UPoint previous (start.x + offset.x, start.y + offset.y);
	snap (previous);
	URect visible;
	target->getVisibleRect (visible);

	// The first and the last call pass the same point twice. Calls within the loop cannot, since
	// unchanged points are skipped there, so a receiver can tell the ends from a real move.
	moveTo (previous, previous);
	setResult (previous, kStarting, notify);
	state = kMoving;
	bool scrollArmed = true;
	enum Lock { kNone, kHorizontal, kVertical } lock = kNone;

	UPoint mouse (start);
	while (trackMouse (target, mouse, cancelled, !(flags & kNoEscape)))
	{
		UPoint point (mouse.x + offset.x, mouse.y + offset.y);
		snap (point);
		if (flags & kConstrain)
		{
			const bool held = (manipulatorModifiers () & 4) != 0;
			// The longer way from the start wins. From (100, 100) to (130, 110) the distances are
			// 30 and 10, so the move is horizontal and y goes back to 100. Equal distances give
			// vertical.
			auto choose = [&] () {
				return std::abs (start.y - point.y) < std::abs (start.x - point.x) ? kHorizontal : kVertical;
			};
			if (constraintAtStart)
				lock = choose ();
			else if (lock != kNone && !held)
				lock = kNone;
			else if (lock == kNone && held)
				lock = choose ();
			if (lock == kHorizontal)
				point.y = start.y;
			else if (lock == kVertical)
				point.x = start.x;
		}
		// The feedback is erased before scrolling and drawn again after it, so no old drawing
		// stays behind over moved content. A failed scroll disarms further tries until the point
		// changes, which stops a pointer resting outside from asking again at every step.
		if ((flags & kAutoScroll) && scrollArmed && !visible.contains (point))
		{
			refreshDrawFeedback (false, point);
			if (target->makePointVisible (point, 0))
				target->getVisibleRect (visible);
			else
				scrollArmed = false;
			refreshDrawFeedback (true, point);
			state = kMoving;
		}
		// Unless an axis is free, the point stays within what is visible after the scroll. The
		// inner max keeps the upper bound from falling below the lower one, which std::clamp does
		// not allow.
		if (!(flags & kFreeX))
			point.x = std::clamp (point.x, visible.left, std::max (visible.left, visible.right));
		if (!(flags & kFreeY))
			point.y = std::clamp (point.y, visible.top, std::max (visible.top, visible.bottom));
		if (point == previous)
			continue;
		moveTo (point, previous);
		setResult (point, kMoving, notify);
		previous = point;
		scrollArmed = true;
	}
	moveTo (previous, previous);
	setResult (previous, kFinished, notify);
	return true;
}

//------------------------------------------------------------------------
GSelectManipulator::GSelectManipulator (GViewer* viewer, const UPoint& start, CmObject* selection)
: GManipulator (viewer, start, selection)
{
	band = new URubberBand (viewer, URect (start.x, start.y, start.x, start.y), start,
	                        uint16 (URubberBand::kFlip | URubberBand::kRight | URubberBand::kBottom));
}

GSelectManipulator::GSelectManipulator (const GSelectManipulator& other) : GManipulator (other)
{
	if (other.band)
		band = new URubberBand (*other.band);
}

GSelectManipulator::~GSelectManipulator ()
{
	if (band)
		band->release ();
}

void GSelectManipulator::getRect (URect& out) const
{
	out = band ? band->getRect () : URect ();
}

bool GSelectManipulator::run ()
{
	UView* target = getView ();
	if (!band || !target)
		return false;
	UActiveWindowScope activation (target);
	UPoint point (start);
	URect visible;
	target->getVisibleRect (visible);
	band->show ();
	setResult (start, kStarting, true);
	bool cancelled = false;
	UPoint mouse (start);
	while (trackMouse (target, mouse, cancelled))
	{
		point = mouse;
		// The visible area is read again only after a successful scroll; otherwise it has not
		// changed and the old one still holds.
		if (!visible.contains (point) && target->makePointVisible (point, 0))
			target->getVisibleRect (visible);
		band->track (point);
		setResult (point, kMoving, true);
	}
	band->hide ();
	setResult (point, kFinished, true);
	return !cancelled;
}

// The completion goes first, and when it accepts the gesture the selection is left alone.
// Otherwise modifier bit 4 toggles the caught objects, and without it they are only added. With A
// and B selected and B and C caught, toggling leaves A and C, adding leaves A, B and C.
bool GSelectManipulator::finish ()
{
	if (completion && completion->interpret (this))
		return true;
	GViewer* viewer = getViewer ();
	GSelection* selection = viewer ? viewer->getSelection () : nullptr;
	if (!selection)
		return false;
	URect rect;
	getRect (rect);
	CmLinkedList caught; // borrows
	if (!viewer->collectObjectsInRect (rect, caught))
		return false;
	if (manipulatorModifiers () & 4)
	{
		UWindow* window = viewer->getWindow ();
		// Remembered so that an outer update collection stays in force: collecting is set back to
		// what it was, and the window is redrawn here only if this method had started it.
		const bool wasCollecting = window && window->isCollectingUpdates ();
		if (window)
			window->collectUpdates (true);
		selection->setNotify (false);
		viewer->selectionWillChange (selection);
		for (int32 i = 0; i < caught.count (); i++)
		{
			CmObject* object = caught.at (i);
			if (selection->contains (object))
				selection->remove (object);
			else
				selection->add (object);
		}
		selection->setNotify (true);
		viewer->selectionDidChange (selection);
		if (window)
		{
			window->collectUpdates (wasCollecting);
			if (!wasCollecting)
				window->redraw ();
		}
	}
	else
	{
		// Notifications are off while the objects go in one by one; the viewer then hears of the
		// whole change once.
		selection->setNotify (false);
		for (int32 i = 0; i < caught.count (); i++)
			if (!selection->contains (caught.at (i)))
				selection->add (caught.at (i));
		selection->setNotify (true);
		viewer->selectionDidChange (selection);
	}
	if (caught.count () == 1)
		viewer->noteClickedObject (caught.at (0), false);
	return true;
}

//------------------------------------------------------------------------
GSizeManipulator::GSizeManipulator (UView* view, const UPoint& start, int32 flags, const URect& objectRect,
                                    const URect& limitRect, CmObject* object)
: GManipulator (view, start, nullptr),
  flags (flags),
  anchor (start),
  oldRect (objectRect),
  limit (limitRect),
  commonLimit (limitRect),
  object (object)
{
	if (GViewer* viewer = getViewer (); viewer && viewer->isCrossHairEnabled ())
		addHook (new GCrossHairCursorManipHook (true, true));
}

// Left wins if both horizontal flags are set, as top does in verticalEdge(). The result 0 means
// that this axis is not being sized.
int32 GSizeManipulator::horizontalEdge () const
{
	return (flags & kLeft) ? kLeft : (flags & kRight) ? kRight : 0;
}

int32 GSizeManipulator::verticalEdge () const
{
	return (flags & kTop) ? kTop : (flags & kBottom) ? kBottom : 0;
}

// Compares the whole modifier state, not single bits: with a mask of 4, holding 4 matches but 5
// does not. A mask of 0 never matches, so an unassigned modifier is not taken as held when no key
// is down.
bool GSizeManipulator::commonHeld ()
{
	const int32 mask = getSizeObjectsModifier ("Common Position");
	return mask != 0 && mask == manipulatorModifiers ();
}

// kNeverSnap overrules everything. Otherwise snapping is on unless modifiers are set up and
// exactly the disabling combination is held, so the answer can change during the drag and is asked
// at each step.
bool GSizeManipulator::isSnapping ()
{
	if (flags & kNeverSnap)
		return false;
	if (!hasSizeObjectsModifiers ())
		return true;
	const int32 disable = getSizeObjectsModifier ("Disable Snapping");
	return !(disable != 0 && disable == manipulatorModifiers ());
}

void GSizeManipulator::takeEdges (const UPoint& point)
{
	if (horizontalEdge () == kLeft)
		newRect.left = point.x;
	else if (horizontalEdge () == kRight)
		newRect.right = point.x;
	if (verticalEdge () == kTop)
		newRect.top = point.y;
	else if (verticalEdge () == kBottom)
		newRect.bottom = point.y;
}

// The signed way of the dragged edge: a right edge that went from 200 to 230 gives 30, a left edge
// from 50 to 40 gives -10. It is 0 when no horizontal edge is sized.
int32 GSizeManipulator::getHorizontalDelta () const
{
	switch (horizontalEdge ())
	{
		case kLeft: return newRect.left - oldRect.left;
		case kRight: return newRect.right - oldRect.right;
		default: return 0;
	}
}

int32 GSizeManipulator::getVerticalDelta () const
{
	switch (verticalEdge ())
	{
		case kTop: return newRect.top - oldRect.top;
		case kBottom: return newRect.bottom - oldRect.bottom;
		default: return 0;
	}
}

bool GSizeManipulator::run ()
{
	GViewer* viewer = getViewer ();
	UView* target = getView ();
	if (!target)
		return false;
	UActiveWindowScope activation (target);
	const int32 h = horizontalEdge ();
	const int32 v = verticalEdge ();
	uint16 mode = 0;
	if (h == kLeft)
		mode |= URubberBand::kLeft;
	else if (h == kRight)
		mode |= URubberBand::kRight;
	if (v == kTop)
		mode |= URubberBand::kTop;
	else if (v == kBottom)
		mode |= URubberBand::kBottom;
	const bool oneAxis = !(h && v);
	anchor.x += offset.x;
	anchor.y += offset.y;

	struct Frame
	{
		URubberBand* band;
		int32 distance;
	};
	std::vector<Frame> frames;
	// How far another object's dragged edge lies from the main one's. With right edges at 260 and
	// 200 the distance is 60, so a main edge pulled to 210 puts the other band's edge at 270.
	// While the common modifier is held, both go to 210.
	auto distanceOf = [&] (const URect& rect) {
		return h == kLeft ? rect.left - oldRect.left : h == kRight ? rect.right - oldRect.right : 0;
	};
	GSelection* selection = viewer ? viewer->getSelection () : nullptr;
	if ((flags & kSizeSelection) && selection)
	{
		// The main object goes in first because the loop below gives frame 0 the point without a
		// distance. It is skipped in the selection walk, so it does not get a second band.
		if (object)
			frames.push_back ({new URubberBand (target, oldRect, anchor, mode), 0});
		CmIterator* it = selection->newIterator ();
		while (it && !it->done ())
		{
			CmObject* other = it->next ();
			URect rect;
			if (other != object && viewer->getObjectRect (other, rect))
				frames.push_back ({new URubberBand (target, rect, anchor, mode), distanceOf (rect)});
		}
		delete it;
	}
	else
		frames.push_back ({new URubberBand (target, oldRect, anchor, mode), 0});
	newRect = frames.empty () ? oldRect : frames.front ().band->getRect ();

	UPoint point (start.x + offset.x, start.y + offset.y);
	URect visible;
	target->getVisibleRect (visible);
	for (Frame& frame : frames)
		frame.band->show ();
	setResult (point, kStarting, true);
	bool cancelled = false;
	bool scrollArmed = true;
	UPoint drawnPoint (point);
	bool drawnCommon = commonHeld ();
	UPoint mouse (start);
	while (trackMouse (target, mouse, cancelled, (flags & kEscapeCancels) != 0))
	{
		point = UPoint (mouse.x + offset.x, mouse.y + offset.y);
		const bool common = commonHeld ();
		if (oneAxis)
		{
			if (h)
				point.y = anchor.y;
			else if (v)
				point.x = anchor.x;
		}
		// A margin of 10 around the point makes the view scroll before the pointer reaches its
		// border: with the visible right edge at 300, a point at 295 already asks for 305.
		const URect area (point.x - 10, point.y - 10, point.x + 10, point.y + 10);
		if (scrollArmed && !visible.containsRect (area))
		{
			if (target->makeRectVisible (area, 0))
				target->getVisibleRect (visible);
			else
				scrollArmed = false;
			for (Frame& frame : frames)
				frame.band->show ();
		}
		// Without kLimitFirst, newRect takes the raw point, before snapping and limits, while the
		// bands show the adjusted one; finish() sends the limit and the snapping choice along with
		// the action. With the flag, the edges are taken further down, from the adjusted point.
		if (!(flags & kLimitFirst))
			takeEdges (point);
		UPoint snapped (point);
		if (!v)
			snapped.y = point.y;
		if (isSnapping () && viewer)
			viewer->snapPoint (snapped, this);
		point.x = snapped.x;
		if (v)
			point.y = snapped.y;
		const URect& bounds = common ? commonLimit : limit;
		point.x = std::clamp (point.x, bounds.left, std::max (bounds.left, bounds.right));
		if (flags & kLimitFirst)
			takeEdges (point);
		// The common modifier counts as a change too: pressing or releasing it with the mouse at
		// rest must still move the other bands.
		if (point == drawnPoint && common == drawnCommon)
			continue;
		setResult (point, kMoving, true);
		for (size_t i = 0; i < frames.size (); i++)
		{
			if (i == 0 || common)
				frames[i].band->track (point);
			else
				frames[i].band->track (UPoint (point.x + frames[i].distance, point.y));
		}
		drawnPoint = point;
		drawnCommon = common;
		scrollArmed = true;
	}
	for (Frame& frame : frames)
	{
		frame.band->hide ();
		frame.band->release ();
	}
	setResult (point, kFinished, true);
	return !cancelled;
}

// Sends an "Edit"/"Size" action with the old and new rectangles and the options of the gesture. An
// unchanged rectangle counts as done and sends nothing.
bool GSizeManipulator::finish ()
{
	if (completion && completion->interpret (this))
		return true;
	if (newRect == oldRect)
		return true;
	// The modifiers are read again here, so the keys held when finish() runs decide the common
	// position and the snapping, not those held at the press.
	const bool common = commonHeld ();
	auto action = adoptPtr (new GAction ("Edit", "Size"));
	action->setObjectAttribute ("NewSize", new URect (newRect), true);
	action->setObjectAttribute ("OldSize", new URect (oldRect), true);
	if (flags & kAlternative)
		action->setIntAttribute ("Alternative", 1);
	if (!isSnapping ())
		action->setIntAttribute ("No Snapping", 1);
	if (common)
		action->setIntAttribute ("Common Position", 1);
	if (object)
		action->setObjectAttribute ("Object", object, false);
	CmArray others (int32 (additional.size ()), 10); // borrows
	for (CmObject* other : additional)
		others.add (other);
	if (others.count () > 0)
		action->setObjectAttribute ("Additional Objects", &others, false);
	if (flags & kSizeSelection)
		action->setIntAttribute ("SizeSelection", 1);
	const URect& maximum = common ? commonLimit : limit;
	if (!maximum.isEmpty ())
		action->setObjectAttribute ("MaxSize", new URect (maximum), true);
	action->setIntAttribute ("sizingLimitEnabled", limitEnabled ? 1 : 0);
	if (limitEnabled)
		action->setFloatAttribute ("gLimitPositionSeconds", limitPosition);
	sendAction (action.get ());
	// The array is a local passed by address, and it is destroyed before the action, which was
	// declared earlier. The attribute is therefore removed while the array still exists.
	action->removeAttribute ("Additional Objects");
	return true;
}

//------------------------------------------------------------------------
GLineManipulator::GLineManipulator (UView* view, const UPoint& start) : GManipulator (view, start, nullptr), current (start)
{
}

// With equal x, as in a vertical line, start counts as left and current as right. Both getters
// return references to the fields, so the result changes with the gesture.
const UPoint& GLineManipulator::getLeftPoint () const
{
	return current.x < start.x ? current : start;
}

const UPoint& GLineManipulator::getRightPoint () const
{
	return current.x < start.x ? start : current;
}

bool GLineManipulator::run ()
{
	UView* target = getView ();
	if (!target)
		return false;
	UActiveWindowScope activation (target);
	URect visible;
	target->getVisibleRect (visible);
	setResult (start, kStarting, true);
	auto band = adoptPtr (new URubberBand (target, URect (current.x, current.y, current.x, current.y), current,
	                                       URubberBand::kLine));
	band->show ();
	// The line follows from the press on; Escape does not end it.
	UPoint mouse = manipulatorMouse (target, current);
	bool cancelled = false;
	// The body runs before the first trackMouse call, so even a click without movement places the
	// band and reports one kMoving step.
	do
	{
		current = UPoint (mouse.x + offset.x, mouse.y + offset.y);
		if (isVerticalOnly ())
			current.x = start.x;
		if (!visible.contains (current))
		{
			band->hide ();
			if (target->makePointVisible (current, 0))
				target->getVisibleRect (visible);
			band->track (current);
		}
		// The visible area is applied first and the optional bounds last, so the bounds have the
		// final say. Bounds with neither width nor height mean no restriction.
		current.bound (visible);
		if (bounds.getWidth () > 0 || bounds.getHeight () > 0)
			current.bound (bounds);
		band->track (current);
		setResult (current, kMoving, true);
	} while (trackMouse (target, mouse, cancelled, false));
	band->hide ();
	setResult (current, kFinished, true);
	return true;
}

// Sends the line from left to right, whichever way it was drawn: from (50, 10) to (20, 40) gives
// Start (20, 40) and End (50, 10). A line that ends where it began sends nothing.
bool GLineManipulator::finish ()
{
	if (completion && completion->interpret (this))
		return true;
	if (current == start)
		return true;
	auto action = adoptPtr (new GAction ("Edit", "LineManipulation"));
	UPoint left (getLeftPoint ());
	UPoint right (getRightPoint ());
	action->setObjectAttribute ("Start", &left, false);
	action->setObjectAttribute ("End", &right, false);
	sendAction (action.get ());
	// Both attributes refer to locals that are destroyed before the action, so they are taken out
	// first.
	action->removeAttribute ("End");
	action->removeAttribute ("Start");
	return true;
}

//------------------------------------------------------------------------
void GCrossHairCursorManipHook::onManipulation (GManipulator* manipulator, const UPoint& where)
{
	UView* view = manipulator ? manipulator->getView () : nullptr;
	if (!view)
		return;
	GViewer* viewer = FCast<GViewer> (view);
	UPoint point (where);
	// When an enclosing viewer is found, the cross hair belongs to it, and the point goes through
	// window coordinates into that viewer's own.
	if (GViewer* outer = findEnclosingViewer (view))
	{
		view->localToWindow (point);
		outer->windowToLocal (point);
		viewer = outer;
	}
	if (!viewer)
		return;
	switch (manipulator->getState ())
	{
		case GManipulator::kStarting:
			// Remembers whether this hook brought up the cross hair. One that was already showing
			// is only moved, and stays when the gesture ends.
			created = viewer->getCrossHair () == nullptr;
			viewer->showCrossHair (point, manipulator, !showHorizontal, false, !showVertical);
			break;
		case GManipulator::kMoving:
			if (viewer->getCrossHair ())
				viewer->moveCrossHair (point, manipulator, false);
			else
			{
				viewer->showCrossHair (point, manipulator, false, false, false);
				created = true;
			}
			break;
		case GManipulator::kFinished:
			if (created)
				viewer->hideCrossHair (false);
			break;
		default: break;
	}
}

//------------------------------------------------------------------------
GDrawFeedbackEntry::~GDrawFeedbackEntry ()
{
	// Only feedback handed over as owned is deleted; otherwise the caller keeps it and must let it
	// outlive the entry.
	if (owned)
		delete feedback;
}

GDrawFeedbackManipHook::GDrawFeedbackManipHook (IDrawManipFeedback* feedback, bool owned)
{
	if (feedback)
		addFeedback (feedback, owned);
}

GDrawFeedbackManipHook::GDrawFeedbackManipHook (const GDrawFeedbackManipHook& other) : GManipulationHook (other)
{
	for (GDrawFeedbackEntry* entry : other.entries)
		entries.push_back (new GDrawFeedbackEntry (*entry));
}

GDrawFeedbackManipHook::~GDrawFeedbackManipHook ()
{
	for (GDrawFeedbackEntry* entry : entries)
		entry->release ();
}

void GDrawFeedbackManipHook::addFeedback (IDrawManipFeedback* feedback, bool owned)
{
	if (feedback)
		entries.push_back (new GDrawFeedbackEntry (feedback, owned));
}

void GDrawFeedbackManipHook::onManipulation (GManipulator* manipulator, const UPoint& where)
{
	UView* view = manipulator ? manipulator->getView () : nullptr;
	if (!view)
		return;
	// Drawing goes to the window's overlay where there is a window, and the area kept in drawn is
	// relative to that target. The same target is used for erasing at the next step.
	UView* target = view->getWindow ();
	if (!target)
		target = view;
	const int32 state = manipulator->getState ();
	// The previous drawing is erased before the new one, and drawn is emptied so that the areas
	// united below cover this step alone. At the end only the erasing is done.
	if ((state == GManipulator::kMoving || state == GManipulator::kFinished) && !drawn.isEmpty ())
	{
		manipulator->invalidateOverlay (drawn, target);
		drawn = URect ();
	}
	if (state == GManipulator::kFinished)
		return;
	IPtr<UDrawPort> port = adoptPtr (manipulator->beginOverlayDraw (target));
	if (!port)
		return;
	for (GDrawFeedbackEntry* entry : entries)
	{
		IDrawManipFeedback* feedback = entry->getFeedback ();
		URect area;
		if (feedback && feedback->draw (view, where, *port, area))
		{
			if (drawn.isEmpty ())
				drawn = area;
			else
				drawn.unite (area);
		}
	}
}

//------------------------------------------------------------------------
bool IStringFeedback::draw (UView* view, const UPoint& where, UDrawPort& port, URect& drawn)
{
	String text;
	// With no view or no text nothing is drawn and false is returned, so the hook leaves this
	// feedback out of the area it erases later.
	if (!view || !getText (view, where, text))
		return false;
	UPoint position (where);
	view->localToWindow (position);
	position.x += 5;
	position.y -= 3;
	UFont font;
	if (UScheme* scheme = view->getScheme ())
		font = scheme->getFont (5);
	font.setDrawMode (0);
	// Dark text on the light box, whatever colour the scheme's font has.
	font.setColor (UColor (0xFF000000u));
	port.setFont (font);
	URect box;
	port.getStringBounds (text.text16 (), box);
	// Example: text of 40 by 12 grows to a box of 50 by 16. For a window point of (100, 100) the
	// position becomes (105, 97), then moves down by the box height, so the box covers (105, 113)
	// to (155, 129).
	box = URect (0, 0, box.getWidth (), box.getHeight ());
	box.inset (-5, -2);
	position.y += box.getHeight ();
	box.moveTo (position);
	port.setBrushColor (1);
	port.drawRect (box);
	port.setPenColor (31);
	port.frameRect (box);
	// The text 5 pixels inside the box it grew by, as the box's other sides.
	port.drawString (text.text16 (), box, kTextLeft, 5);
	// The reported area is 8 wider than the box on every side, so erasing it also takes the frame
	// around the box.
	drawn = box;
	drawn.inset (-8, -8);
	return true;
}
