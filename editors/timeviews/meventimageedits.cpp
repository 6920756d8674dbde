// The edit operations a click on an event image starts: the size, repeat,
// border and slip gestures (peventmanipulators.h) and the split with the
// scissors, which hands the view one "Split" action.
#include "editors/timeviews/meventimage.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/peventmanipulators.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace {

/** The room an edge of the event has: how far it may move left and right. */
void edgeRoom (MEvent* event, MContext* context, bool startEdge, double& left, double& right)
{
	// A limit that getEditLimits leaves alone keeps its default: 0 to the left, DBL_MAX (open) to
	// the right.
	double minStart = 0., maxStart = DBL_MAX, minEnd = 0., maxEnd = DBL_MAX;
	const double edge = startEdge ? context->getGlobalStart (event) : context->getGlobalEnd (event);
	if (!event->getEditLimits (*context, startEdge, minStart, maxStart, minEnd, maxEnd))
	{
		// No limits from the event means unlimited room both ways; callers read DBL_MAX as "do not
		// clamp".
		left = right = DBL_MAX;
		return;
	}
	// Room is a distance from the edge, not a time: with the edge at 10 and limits 8 and 14, left
	// is 2 and right is 4. An open maximum stays DBL_MAX, as subtracting an ordinary time from it
	// is lost in rounding.
	left = edge - (startEdge ? minStart : minEnd);
	right = (startEdge ? maxStart : maxEnd) - edge;
}

} // namespace

bool MEventImage::allowsSlip (MEvent* event, MContext* context)
{
	// The null tests must come first, as the context is asked about the event in the same
	// condition.
	if (!event || !context || timeviewmodel::contextRefusesEvent (context, event))
		return false;
	if (event->isMuted () || (event->getFlags () & MEvent::kPositionLocked) || timeviewmodel::isPointEvent (event))
		return false;
	return event->getChildNode () != nullptr || event->isMediaEvent ();
}

// Intersects the limits of the selected events: ranges 4 to 10 and 6 to 20 give 6 to 10. An empty
// selection gives true with 0 to DBL_MAX. On false the two outputs may hold a partial result and
// must not be used.
bool MEventImage::getSizeLimits (double& minimum, double& maximum, GSelection* selection, int32 sides)
{
	if (!selection || !viewer)
		return false;
	minimum = 0.;
	maximum = DBL_MAX;
	const bool startEdge = (sides & GSizeManipulator::kLeft) != 0;
	const int32 mode = viewer->isSizeMode ();
	std::unique_ptr<CmIterator> it (selection->newIterator ());
	while (it && !it->done ())
	{
		auto* event = FCast<MEvent> (it->next ());
		MEditContext* context = event ? viewer->findEventContext (event) : nullptr;
		// Objects that are not events, or that have no context in this view, neither limit nor
		// refuse the drag.
		if (!event || !context)
			continue;
		// The locks are tested before the skip below, so a locked point event still refuses the
		// whole selection. A position lock counts in mode 1 only, a length lock in every mode.
		if ((mode == 1 && (event->getFlags () & MEvent::kPositionLocked)) ||
		    (event->getFlags () & MEvent::kLengthLocked) || timeviewmodel::contextRefusesEdits (context, event))
			return false;
		if (timeviewmodel::isPointEvent (event) || mode > 1)
			continue;
		double minStart = 0., maxStart = DBL_MAX, minEnd = 0., maxEnd = DBL_MAX;
		if (!event->getEditLimits (*context, startEdge, minStart, maxStart, minEnd, maxEnd))
			continue;
		minimum = std::max (minimum, startEdge ? minStart : minEnd);
		maximum = std::min (maximum, startEdge ? maxStart : maxEnd);
	}
	return true;
}

// The checks run from cheap to specific, and the repeat drag branches off before the selection or
// any lock is looked at. After that the grabbed event joins the selection, the common room of all
// sized events is found, and that room becomes a pixel rectangle for the manipulator.
GManipulator* MEventImage::createSizeManipulator (GTool* tool, const UPoint& where)
{
	if (!tool || !viewer || !(tool->getToolFlags () & timeviewmodel::kToolSizesEvents))
		return nullptr;
	GSelection* selection = viewer->getSelection ();
	if (selection && selection->getKind () != GSelection::kObjects)
		return nullptr;
	MEvent* event = nullptr;
	MContext* context = nullptr;
	if (!findEvent (where, event, context) || timeviewmodel::isPointEvent (event))
		return nullptr;
	URect rect;
	const int32 code = hitTestSizeEdge (context, event, where, &rect);
	if (code == 0)
		return nullptr;
	const bool startEdge = code == 1 || code == 5;
	const bool onEdge = code == 5 || code == 6;
	// The keys held at the press (the tool's own state follows key events
	// in the window only).
	UController* controller = UController::instance ();
	const int32 held = controller ? controller->getModifiers () : tool->getModifiers ();
	const int32 repeat = getSizeObjectsModifier ("Repeat Event");
	// The modifier must match the held keys exactly. Without the test for 0, an unassigned
	// modifier would equal "no keys held" and turn each plain drag of the end edge into a repeat.
	if (code == 2 && repeat != 0 && repeat == held)
	{
		auto* repeating = new PRepeatEventManipulator (viewer, where, event);
		repeating->addHook (new GStringFeedbackManipHook (new PRepeatStringFeedback (repeating)));
		return repeating;
	}
	int32 sides = startEdge ? GSizeManipulator::kLeft : GSizeManipulator::kRight;
	const int32 mode = viewer->isSizeMode ();
	if (mode == 1 && (event->getFlags () & MEvent::kPositionLocked))
		return nullptr;
	// From here on a present selection includes the grabbed event, which getSizeLimits below
	// relies on to check it too. Shift keeps the events already selected; otherwise the grabbed
	// one replaces them. The two view calls must enclose the change.
	if (selection && !selection->contains (event))
	{
		const bool shift = (held & 1) != 0;
		viewer->selectionWillChange (selection);
		if (!shift)
			selection->removeAll ();
		selection->add (event);
		viewer->selectionDidChange (selection);
	}

	// The edge may move as far as every sized event allows.
	double roomLeft = DBL_MAX, roomRight = DBL_MAX;
	// In modes above 1 the rooms stay at DBL_MAX, so only the view's own width bounds the drag.
	if (mode <= 1)
		edgeRoom (event, context, startEdge, roomLeft, roomRight);
	// Counts the grabbed event and the other events that really get sized; point events are left
	// out, so they do not use up the live limit.
	int32 involved = 1;
	if (selection)
	{
		if (event->getFlags () & MEvent::kLengthLocked)
			return nullptr;
		std::unique_ptr<CmIterator> it (selection->newIterator ());
		while (it && !it->done ())
		{
			auto* other = FCast<MEvent> (it->next ());
			MEditContext* otherContext = other ? viewer->findEventContext (other) : nullptr;
			if (!other || other == event || !otherContext)
				continue;
			if ((mode == 1 && (other->getFlags () & MEvent::kPositionLocked)) ||
			    timeviewmodel::contextRefusesEdits (otherContext, other))
				return nullptr;
			if (timeviewmodel::isPointEvent (other))
				continue;
			involved++;
			double l = DBL_MAX, r = DBL_MAX;
			if (mode <= 1)
				edgeRoom (other, otherContext, startEdge, l, r);
			// Distances can be compared although the edges lie at different times: a grabbed edge
			// at 10 with room 2 and another at 30 with room 1 leave 1, so the grabbed edge may go
			// back to 9.
			roomLeft = std::min (roomLeft, l);
			roomRight = std::min (roomRight, r);
		}
		// Only the verdict is used, since the limits are absolute times and the rooms above
		// already cover them. The call also catches what the loop does not test: a length lock on
		// another event, and a context that refuses edits of the grabbed one.
		double common = 0., commonEnd = 0.;
		if (!getSizeLimits (common, commonEnd, selection, sides))
			return nullptr;
	}
	const double edge = startEdge ? context->getGlobalStart (event) : context->getGlobalEnd (event);
	URect whole;
	viewer->getClientSize (whole);
	// Starts as the full view width on the event's own rows and is only ever narrowed by a finite
	// room.
	URect limit (whole.left, rect.top, whole.right, rect.bottom);
	if (roomLeft < DBL_MAX)
		limit.left = std::max (limit.left, viewer->pixelAt (edge - roomLeft));
	if (roomRight < DBL_MAX)
		limit.right = std::min (limit.right, viewer->pixelAt (edge + roomRight));
	// The distance from the press to the true edge: an edge at 200 pressed at 197 gives 3. For
	// codes 5 and 6 the handle is drawn away from the edge, so that distance is not taken.
	const UPoint grab (onEdge ? 0 : (startEdge ? rect.left : rect.right) - where.x, 0);

	GSizeManipulator* sizing = nullptr;
	// Live sizing is for a limited number of events; a larger selection, or mode 2, gets the plain
	// resize.
	if (involved > PSizeEventManipulator::kLiveLimit || mode == 2)
	{
		sizing = new GSizeManipulator (viewer, where, sides | 0x110, rect, limit, event);
		viewer->setEdgeSnapReference (event, where.y, sizing, startEdge ? 1 : 2);
	}
	else
		sizing = new PSizeEventManipulator (viewer, where, sides | GSizeManipulator::kSizeSelection |
		                                                       GSizeManipulator::kEscapeCancels,
		                                    rect, limit, event, mode == 0, context);
	PTimeScale* scale = viewer->getTimeScale ();
	if (scale)
		sizing->setCommonLimitRect (URect (viewer->pixelAt (scale->getStart ().seconds ()), rect.top,
		                                   viewer->pixelAt (scale->getEnd ().seconds ()), rect.bottom));
	sizing->setOffset (grab);
	sizing->addHook (new GStringFeedbackManipHook (new PSizingStringFeedback (event, startEdge)));
	return sizing;
}

GManipulator* MEventImage::createSlipManipulator (GTool* tool, const UPoint& where)
{
	MEvent* event = nullptr;
	MContext* context = nullptr;
	// The order matters: findEvent fills event and context before allowsSlip reads them.
	if (!viewer || !findEvent (where, event, context) || !allowsSlip (event, context))
		return timeviewmodel::isRangeTool (tool) ? nullptr : new GNullManipulator (false);
	auto* slip = new PSlipEventManipulator (viewer, where, event);
	slip->addHook (new GStringFeedbackManipHook (new PSlipStringFeedback (event)));
	return slip;
}

GManipulator* MEventImage::createBorderManipulator (GTool* tool, const UPoint& where, MEvent* left, MEvent* right,
                                                    MContext* context)
{
	if (!viewer || !left || !right || !context)
		return nullptr;
	// The right event's start is the reference the neighbours are compared with; the left event's
	// end is not checked against it.
	const double border = context->getGlobalStart (right);
	auto* sizing = new PDirectSizeEventManipulator (viewer, where, viewer->isSizeMode () == 0, border);
	sizing->addEndEvent (left, context);
	sizing->addStartEvent (right, context);
	// The iterator needs an edit context; with another kind of context only the two given events
	// move.
	auto* edit = dynamic_cast<MEditContext*> (context);
	if (edit && timeviewmodel::isSelectTool (tool) && !isPartContext ())
		if (MAccessor* iterator = viewer->createEventIterator (0, edit))
		{
			while (!iterator->isDone ())
			{
				MEvent* other = iterator->next ();
				if (!other || other == left || other == right || timeviewmodel::isPointEvent (other))
					continue;
				const double start = context->getGlobalStart (other);
				// Stopping early relies on the iterator delivering events by start. An event
				// starting this far past the border can neither start nor end on it.
				if (start > border + 5.)
					break;
				// Times count as equal within 0.001: with the border at 12, an end at 12.0005
				// joins the drag and one at 12.002 does not.
				if (std::fabs (context->getGlobalEnd (other) - border) <= 0.001)
					sizing->addEndEvent (other, context);
				if (std::fabs (start - border) <= 0.001)
					sizing->addStartEvent (other, context);
			}
			iterator->release ();
		}
	sizing->addGroupedEvents ();
	sizing->addHook (new GStringFeedbackManipHook (new PSizingStringFeedback (left, false)));
	return sizing;
}

// Collects the events to cut and sends them as one action, so the cutting itself is the receiving
// view's work.
bool MEventImage::splitAt (MEvent* event, MContext* context, const UPoint& where, bool equalParts, bool withSelection,
                           bool withOverlapping)
{
	if (!viewer || !event || !context || !viewer->getTimeScale ())
		return false;
	GSelection* selection = viewer->getSelection ();
	MTimeView* target = viewer;
	UPoint point (where);
	// In a child view the action goes to the enclosing view, so the point is converted through
	// window coordinates into that view's own.
	if (MTimeView* outer = viewer->getEnclosingEventView (); outer && viewer->isChildView ())
	{
		viewer->localToWindow (point);
		outer->windowToLocal (point);
		target = outer;
	}
	// The selection takes part only when the clicked event belongs to it.
	withSelection = withSelection && selection && selection->contains (event);
	// Uses the unconverted point, because the time is asked of this view and not of the target.
	const double t = viewer->timeAt (where.x);
	auto events = adoptPtr (new CmArray (10, 10)); // borrows
	// Needed because one event can be reached twice, as when two selected events overlap each
	// other and each finds the other.
	std::unordered_set<MEvent*> listed{event}; // each event once, in constant time
	auto list = [&] (MEvent* e) {
		if (listed.insert (e).second)
			events->add (e);
	};
	// The clicked event is listed without a test against the split time, unlike the others.
	events->add (event);
	auto addOverlapping = [&] (MEvent* of, MEditContext* in) {
		MAccessor* iterator = in ? viewer->createEventIterator (0, in) : nullptr;
		if (!iterator)
			return;
		while (!iterator->isDone ())
		{
			MEvent* other = iterator->next ();
			if (!other)
				continue;
			const double start = in->getGlobalStart (other);
			if (start > t)
				break;
			// Both comparisons are strict: a split at 5 leaves out events from 3 to 5 and from 5
			// to 9, which would yield an empty piece.
			if (other != of && start < t && in->getGlobalEnd (other) > t)
				list (other);
		}
		iterator->release ();
	};
	if (withOverlapping)
		addOverlapping (event, dynamic_cast<MEditContext*> (context));
	if (withSelection)
	{
		std::unique_ptr<CmIterator> it (selection->newIterator ());
		while (it && !it->done ())
		{
			auto* other = FCast<MEvent> (it->next ());
			MEditContext* otherContext = other ? viewer->findEventContext (other) : nullptr;
			if (!otherContext || other == event)
				continue;
			if (otherContext->getGlobalStart (other) < t && otherContext->getGlobalEnd (other) > t)
				list (other);
			if (withOverlapping)
				addOverlapping (other, otherContext);
		}
	}
	auto action = adoptPtr (new GAction ("Edit", "Split"));
	action->setObjectAttribute ("Objects", events.get (), false);
	action->setObjectAttribute ("Point", new UPoint (point), true);
	if (equalParts)
		action->setIntAttribute ("Equal Parts", 1);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	target->handleMessage (message.get ());
	// The list only borrows its events and belongs to this call, so it is taken out of the action
	// before the local reference goes.
	action->removeAttribute ("Objects");
	// True means the action was sent; the target's answer is not read.
	return true;
}
