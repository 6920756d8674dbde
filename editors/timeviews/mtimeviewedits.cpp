// The event time view's edits that the event gestures end in: the "Size"
// action of a size drag (every event sized, one step "Size Events") and the
// "Split" action of a click with the scissors (every listed event split at
// the snapped time, in equal parts when asked, one step "Split"); the
// snapper's reference for a dragged edge; nudging a range by the snap step
// and moving an event selection to the previous or next event; a Shift drop
// of one object onto an event ("Replace Media").
//
// Times are global seconds: the musical conversions of ticks are not needed
// by this edition's linear time scales.
#include "editors/timeviews/mtimeview.h"

#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/data/meditmethods.h"
#include "model/data/maccessor.h"
#include "model/data/prangeselection.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"
#include "ui/dnd/udragpack.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <memory>
#include <vector>

namespace {

// One event to size, paired with the context that findEventContext gave for it. sizeEvents lists
// an event only when that context exists, so neither pointer is null; both are borrowed.
struct SizeCandidate
{
	MEvent* event;
	MEditContext* context;
};

/** The limits of an edge of the event: [lowest, highest]. */
void edgeLimits (MEvent* event, MEditContext* context, bool startEdge, double& lowest, double& highest)
{
	// Preset to the widest range, so a bound that getEditLimits does not write stays at 0 or
	// DBL_MAX.
	double minStart = 0., maxStart = DBL_MAX, minEnd = 0., maxEnd = DBL_MAX;
	event->getEditLimits (*context, startEdge, minStart, maxStart, minEnd, maxEnd);
	lowest = startEdge ? minStart : minEnd;
	highest = startEdge ? maxStart : maxEnd;
}

} // namespace

// Stores an offset, not a time, in the snapper: how far the grabbed point of the event lies from
// its own snapped place. Edge 2 takes the end, edge 0 the snap position when one is set, anything
// else the start. A point event keeps its start even for edge 2.
void MTimeView::setEdgeSnapReference (MEvent* event, int32 y, CmObject* manipulator, int32 edge)
{
	MEditContext* context = event ? findEventContext (event) : nullptr;
	PTimeSnapper* snapper = getSnapper ();
	if (!context || !snapper)
		return;
	double time = context->getGlobalStart (event);
	if (edge == 2 && !timeviewmodel::isPointEvent (event))
		time = context->getGlobalEnd (event);
	else if (edge == 0 && event->getSnapPosition () != 0.)
		time = context->eventOffsetToGlobal (event, event->getSnapPosition ());
	TTime snapped (secondsDomain, time);
	snapTime (snapped, y, manipulator, 0);
	// A start at 3.1 s that snaps to 3.0 s gives -0.1 s. When snapTime declines, the time is
	// unchanged and the reference becomes 0.
	snapper->setReferenceTime (TTime (secondsDomain, snapped.seconds () - time));
}

// Answers 0 for names it does not know, and interpretTimeViewCommand then tries its other Edit
// commands. Asking about "Size" or "Split" gives 1 without a look at the action's attributes.
int32 MTimeView::interpretEventEdit (GAction* action, bool perform)
{
	const ConstString& name = action->getName ();
	if (name == ConstString ("Size"))
		return perform ? sizeEvents (action) : 1;
	if (name == ConstString ("Split"))
		return perform ? splitEvents (action) : 1;
	return 0;
}

// Works in three passes: gather the events, reduce each side of the drag to one shared delta or
// one common time, then prepare a command per event and moved edge. Gives 0 when an input is
// missing or nothing changes, -1 when no event can be sized or no root is found, 1 after the
// commit.
int32 MTimeView::sizeEvents (GAction* action)
{
	GSelection* selection = getSelection ();
	auto* newSize = FCast<URect> (action->getObjectAttribute ("NewSize"));
	auto* oldSize = FCast<URect> (action->getObjectAttribute ("OldSize"));
	auto* object = FCast<MEvent> (action->getObjectAttribute ("Object"));
	PTimeScale* scale = getTimeScale ();
	if (!selection || !newSize || !oldSize || !object || !scale)
		return 0;

	std::vector<SizeCandidate> candidates;
	// Passes over anything that is not an event, length-locked events, and events without a
	// context here. The duplicate test matters because the dragged object is taken again after the
	// walk; a second entry would prepare its commands twice.
	auto take = [&] (CmObject* item) {
		auto* event = FCast<MEvent> (item);
		if (!event || (event->getFlags () & MEvent::kLengthLocked))
			return;
		for (const SizeCandidate& c : candidates)
			if (c.event == event)
				return;
		if (MEditContext* context = findEventContext (event))
			candidates.push_back ({event, context});
	};
	auto walk = [&take] (CmContainer* container) {
		std::unique_ptr<CmIterator> it (container ? container->newIterator () : nullptr);
		while (it && !it->done ())
			take (it->next ());
	};
	if (action->getIntAttribute ("SizeSelection") > 0)
		walk (selection);
	else
		walk (FCast<CmContainer> (action->getObjectAttribute ("Additional Objects")));
	take (object);
	if (candidates.empty ())
		return -1;
	// The dragged object's edge is the reference for the delta and its root takes the commands, so
	// its context is required even if the object itself was left out as length-locked.
	MEditContext* objectContext = findEventContext (object);
	MRoot* root = objectContext ? FCast<MRoot> (objectContext->getRoot ()) : nullptr;
	if (!root)
		return -1;

	const bool noSnap = action->getIntAttribute ("No Snapping") > 0;
	const bool common = action->getIntAttribute ("Common Position") > 0;
	// Mode 1 picks moveStart and moveEnd below instead of the size commands; mode 2 skips the edit
	// limits and marks the action "Time Stretched".
	const int32 mode = isSizeMode ();
	auto snapped = [&] (double t) {
		if (noSnap)
			return t;
		TTime time (secondsDomain, t);
		snapTime (time, oldSize->bottom, nullptr, 0);
		return time.seconds ();
	};
	struct Edge
	{
		bool changed = false;
		bool common = false;
		double value = 0.; ///< the common time, else the delta
	} edges[2];
	for (int32 side = 0; side < 2; side++)
	{
		const bool startEdge = side == 0;
		Edge& edge = edges[side];
		const int32 from = startEdge ? oldSize->left : oldSize->right;
		const int32 to = startEdge ? newSize->left : newSize->right;
		// Sides are compared in pixels: an edge whose pixel did not change stays untouched, so
		// dragging one edge never re-snaps the other.
		if (from == to)
			continue;
		double lowest = 0., highest = DBL_MAX;
		if (common)
		{
			// Intersects the limits of all events, as one time must suit each of them. Start
			// limits of 0 to 4 s and 1 to 6 s leave 1 to 4 s, so a drag to 5 s ends at 4 s.
			for (const SizeCandidate& c : candidates)
			{
				if (timeviewmodel::isPointEvent (c.event) || mode == 2)
					continue;
				double lo = 0., hi = DBL_MAX;
				edgeLimits (c.event, c.context, startEdge, lo, hi);
				lowest = std::max (lowest, lo);
				highest = std::min (highest, hi);
			}
			// No time suits every event, so this side stays unchanged. std::clamp below also
			// requires the low bound not to exceed the high one.
			if (lowest > highest)
				continue;
			edge.common = true;
			edge.changed = true;
			// Clamped after snapping, so a limit wins over the grid.
			edge.value = std::clamp (snapped (timeAt (to)), lowest, highest);
			continue;
		}
		const double current = startEdge ? objectContext->getGlobalStart (object) : objectContext->getGlobalEnd (object);
		// The drag distance in pixels is added to the pixel of the edge's real time: an edge at
		// pixel 200, dragged from 198 to 248, is aimed at pixel 250. Only then is the result
		// snapped.
		double target = snapped (timeAt (pixelAt (current) + (to - from)));
		if (action->getIntAttribute ("sizingLimitEnabled") > 0)
		{
			const double limit = action->getFloatAttribute ("gLimitPositionSeconds");
			target = startEdge ? std::max (target, limit) : std::min (target, limit);
		}
		// One delta serves all events, and each event may only narrow it. With +3 s asked, an end
		// at 5 s limited to 10 s allows it, but an end at 6 s limited to 7 s cuts it to +1 s for
		// everyone.
		double delta = target - current;
		// Time stretching knows no bounds of the events' own.
		for (const SizeCandidate& c : candidates)
		{
			if (mode == 2)
				break;
			if (timeviewmodel::isPointEvent (c.event))
				continue;
			double lo = 0., hi = DBL_MAX;
			edgeLimits (c.event, c.context, startEdge, lo, hi);
			const double own = startEdge ? c.context->getGlobalStart (c.event) : c.context->getGlobalEnd (c.event);
			if (own + delta > hi)
				delta = hi - own;
			if (own + delta < lo)
				delta = lo - own;
		}
		edge.value = delta;
		edge.changed = delta != 0.;
	}
	if (!edges[0].changed && !edges[1].changed)
		return 0;

	MCommandPreparer preparer (root);
	// Where the context's edit methods remove overlaps, what a sized event
	// now covers goes in one post command per context (the listed events
	// taken last to first when a start moved).
	std::map<MContext*, MRemoveOverlapsPostCommand*> overlaps;
	for (const SizeCandidate& c : candidates)
	{
		if (timeviewmodel::isPointEvent (c.event))
			continue;
		bool sized = false;
		for (int32 side = 0; side < 2; side++)
		{
			const Edge& edge = edges[side];
			if (!edge.changed)
				continue;
			const bool startEdge = side == 0;
			const double own = startEdge ? c.context->getGlobalStart (c.event) : c.context->getGlobalEnd (c.event);
			// A common value is already a global time; otherwise the shared delta is added to this
			// event's own edge. The commands take the time local to the event's context.
			const double global = edge.common ? edge.value : own + edge.value;
			const double local = c.context->toLocalTime (global);
			// With a common time, an event whose edge already lies there needs no command and does
			// not count as sized.
			if (global == own)
				continue;
			if (startEdge && mode == 1)
				preparer.moveStart (c.event, c.context, local);
			else if (startEdge)
				preparer.sizeStart (c.event, c.context, local);
			else if (mode == 1)
				preparer.moveEnd (c.event, c.context, local);
			else
				preparer.sizeEnd (c.event, c.context, local, nullptr);
			sized = true;
		}
		MEditMethods* methods = c.context->getContainerEditMethods ();
		if (!sized || c.event->isVolatile () || !methods || !methods->removesOverlaps ())
			continue;
		// A reference into the map: the first sized event of a context finds null here and the
		// assignment below stores its new command; later events join that same command.
		MRemoveOverlapsPostCommand*& post = overlaps[c.context];
		if (post)
		{
			post->addEvent (c.event);
			continue;
		}
		post = new MRemoveOverlapsPostCommand (c.context, c.event);
		post->setCommandFlag (MRemoveOverlapsPostCommand::kListedReversed, edges[0].changed);
		preparer.addPostCommand (post);
	}
	// Removed only after the edges and commands are worked out, because the rectangles and the
	// object read above come from these attributes.
	for (const char8* key : {"Object", "DeltaStart", "DeltaEnd", "NewSize", "OldSize"})
		action->removeAttribute (key);
	if (mode == 2)
		action->setIntAttribute ("Time Stretched", 1); // the clips' follow-up leaves the events' lengths
	if (preparer.isEmpty ())
		return 0;
	preparer.commit (translateText16 (u"Size Events"));
	return 1;
}

// Splits at one global time for all listed events, each through its own context. Events without a
// root or whose context refuses edits are passed over while the others are still split.
int32 MTimeView::splitEvents (GAction* action)
{
	auto* objects = FCast<CmContainer> (action->getObjectAttribute ("Objects"));
	auto* point = FCast<UPoint> (action->getObjectAttribute ("Point"));
	PTimeScale* scale = getTimeScale ();
	if (!objects || !point || !scale)
		return 0;
	TTime time (secondsDomain, timeAt (point->x));
	if (action->getIntAttribute ("No Snap") <= 0 && isSnapOn ())
		snapTime (time, point->y, nullptr, 0);
	const double t = time.seconds ();
	const bool equalParts = action->getIntAttribute ("Equal Parts") > 0;
	std::unique_ptr<MCommandPreparer> preparer;
	std::unique_ptr<CmIterator> it (objects->newIterator ());
	while (it && !it->done ())
	{
		auto* event = FCast<MEvent> (it->next ());
		MEditContext* context = event ? findEventContext (event) : nullptr;
		MRoot* root = context ? FCast<MRoot> (context->getRoot ()) : nullptr;
		if (!root || timeviewmodel::contextRefusesEdits (context, event))
			continue;
		// Created with the root of the first event that accepts the edit, then shared by the later
		// ones so that a single commit covers them all.
		if (!preparer)
			preparer = std::make_unique<MCommandPreparer> (root);
		MSplitCommand* split = preparer->splitEvent (event, context, t);
		// The length of the first part sets the spacing of the equal parts. It must be positive,
		// since the loop below would otherwise never get to the event's end.
		const double first = t - context->getGlobalStart (event);
		if (!split || !equalParts || !(first > 0.))
			continue;
		const double end = context->getGlobalEnd (event);
		// An event from 2 to 10 s split at 4 s also gets 6 and 8 s; 10 s fails the test. From 2 to
		// 9 s the cuts are the same and the last part is 1 s long. The margin keeps rounding from
		// adding a cut practically on the end.
		for (int32 k = 1; t + k * first < end - 1e-4; k++)
			preparer->addSplitTime (split, t + k * first);
	}
	if (!preparer || preparer->isEmpty ())
		return 0;
	preparer->commit (translateText16 (u"Split"));
	return 1;
}

//------------------------------------------------------------------------
// Range nudging and moving the selection by the arrow keys
//------------------------------------------------------------------------
int32 MTimeView::nudgeRange (GAction* action, bool checkOnly)
{
	// Only a range can be nudged; for an event selection the -1 becomes 0 in
	// interpretTimeViewCommand, meaning not handled.
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || !action)
		return -1;
	TTime step (secondsDomain, 0.);
	if (!getSnapStep (step) || step.getValue () == 0.)
		return -1;
	const int64 repeat = action->getIntAttribute ("Repeat");
	// A "Repeat" of 0 counts as one step: a 0.5 s step moves 0.5 s, and with a repeat of 4 it
	// moves 2 s.
	const double distance = step.seconds () * double (repeat != 0 ? repeat : 1);
	if (checkOnly)
		return 1;
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	// Equal offsets shift the whole range and keep its length; the one-sided names leave the other
	// offset at 0.
	double moveStart = 0., moveEnd = 0.;
	if (is ("Left") || is ("Right"))
		moveStart = moveEnd = is ("Left") ? -distance : distance;
	else if (is ("Start Left") || is ("Start Right"))
		moveStart = is ("Start Left") ? -distance : distance;
	else if (is ("End Left") || is ("End Right"))
		moveEnd = is ("End Left") ? -distance : distance;
	else
		return -1;
	TTime start, end;
	range->getRange (start, end);
	const TTime newStart (secondsDomain, start.seconds () + moveStart);
	const TTime newEnd (secondsDomain, end.seconds () + moveEnd);
	selectionWillChange (range);
	range->select (newStart, newEnd);
	selectionDidChange (range);
	return 1;
}

// A range is extended to cover the event's span, while deselecting an event leaves a range as it
// is. An object selection gains or loses the event itself.
void MTimeView::selectEventOrRange (MEvent* event, bool select)
{
	GSelection* selection = getSelection ();
	if (!selection || !event)
		return;
	if (auto* range = FCast<PRangeSelection> (selection))
	{
		MEditContext* context = select ? findEventContext (event) : nullptr;
		if (context)
			range->extend (TTime (secondsDomain, context->getGlobalStart (event)),
			               TTime (secondsDomain, context->getGlobalEnd (event)));
		return;
	}
	if (select)
		selection->add (event);
	else
		selection->remove (event);
}

void MTimeView::revealEvent (MEvent* event)
{
	MEditContext* context = event ? findEventContext (event) : nullptr;
	URect rect;
	if (context && getEventRect (event, context, rect))
		makeRectVisible (rect, 0);
}

// Moves an object selection to a neighbour in the current context, or grows and shrinks it when
// extending. Bit 1 of navigationState says an extension is under way, bit 0 that it runs to the
// right; both carry over to the next call.
void MTimeView::selectAdjacentEvent (bool toRight, bool extend, bool locate)
{
	GSelection* selection = getSelection ();
	MEditContext* context = getContext ();
	if (!selection || selection->getKind () != GSelection::kObjects || !context)
		return;
	MAccessor* iterator = createEventIterator (0, context);
	if (!iterator)
		return;
	std::vector<MEvent*> events; // in the order of their start
	while (!iterator->isDone ())
		if (MEvent* event = iterator->next ())
			events.push_back (event);
	iterator->release ();
	// Indices of the outermost selected events; only events of the current context are counted.
	int32 first = -1, last = -1, count = 0;
	for (int32 i = 0; i < int32 (events.size ()); i++)
		if (selection->contains (events[size_t (i)]))
		{
			first = first < 0 ? i : first;
			last = i;
			count++;
		}
	auto nearest = [&] (bool right) -> MEvent* {
		if (right)
		{
			for (int32 i = last + 1; i < int32 (events.size ()); i++)
				if (!selection->contains (events[size_t (i)]))
					return events[size_t (i)];
		}
		else
			for (int32 i = first - 1; i >= 0; i--)
				if (!selection->contains (events[size_t (i)]))
					return events[size_t (i)];
		return nullptr;
	};
	MEvent* shown = nullptr;
	selectionWillChange (selection);
	if (count == 0)
	{
		if (!events.empty ())
			selectEventOrRange (shown = events.front (), true);
	}
	else if (extend)
	{
		bool right = (navigationState & 1) != 0;
		// The stored direction holds only while an extension is under way and more than one event
		// is selected; otherwise this key sets the direction anew.
		if (!(count > 1 && (navigationState & 2)))
			right = toRight;
		// With A, B, C in a row and B selected, Add Right adds C. Add Left then runs against the
		// stored direction and removes C; with one event left, the next Add Left turns round and
		// adds A.
		if (toRight != right && count > 1)
		{
			// Against the direction: the edge added last goes.
			MEvent* edge = events[size_t (right ? last : first)];
			selectEventOrRange (edge, false);
			shown = edge;
		}
		else if (MEvent* added = nearest (toRight))
		{
			selectEventOrRange (added, true);
			shown = added;
		}
		navigationState = uint8 ((right ? 1 : 0) | 2);
	}
	else
	{
		MEvent* next = nearest (toRight);
		selection->removeAll ();
		if (next)
			selectEventOrRange (shown = next, true);
		// A plain move ends the extension, so the next extending key picks its own direction.
		navigationState = 0;
	}
	selectionDidChange (selection);
	// An event just removed from the selection is revealed too, so the view follows the edge being
	// changed.
	if (shown)
	{
		revealEvent (shown);
		if (locate)
			locateToEvent (shown);
	}
}

// Removes just the events of this view's contexts, so objects selected elsewhere stay selected. A
// range selection is left alone.
void MTimeView::deselectViewEvents ()
{
	GSelection* selection = getSelection ();
	if (!selection || FCast<PRangeSelection> (selection))
		return;
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		MEditContext* context = getViewContextAt (i);
		MAccessor* iterator = context ? createEventIterator (0, context) : nullptr;
		while (iterator && !iterator->isDone ())
			if (MEvent* event = iterator->next ())
				selection->remove (event);
		if (iterator)
			iterator->release ();
	}
}

// Gives 0 when the drop is not taken and 2 when it is. Exactly one object is accepted, no transfer
// matrix, and it must land on an event whose edit methods agree to replace the media.
int32 MTimeView::dropOnEvent (const UPoint& where, UDragPack* pack)
{
	MRoot* root = getContextRoot ();
	if (!root || !pack || pack->countObjects () != 1 || pack->getObject (0, "MTransferMatrix"))
		return 0;
	CmObject* object = pack->getObject (0, "CmObject");
	MEvent* event = nullptr;
	MContext* context = nullptr;
	if (!object || !findEventsAt (where, event, context) || !event)
		return 0;
	MEditMethods* methods = getEditMethods (event);
	if (!methods)
		return 0;
	MCommandPreparer preparer (root);
	if (!methods->replaceMedia (preparer, event, static_cast<FObject*> (object)))
		return 0;
	// Taken: what the methods gathered is one step (nothing when the user
	// cancelled their question).
	if (!preparer.isEmpty ())
		preparer.commit (translateText16 (u"Replace Media"));
	return 2;
}
