/*
 * Runs the mouse drags that resize events, move a shared border, slip event content and drag out
 * repeats, and builds the texts shown meanwhile. All four loop on GManipulator::trackMouse, and
 * the three that change events preview by executing commands directly on them. They work from
 * values recorded before the first change, because the events must be back at those values before
 * a command is recorded. The border and slip drags submit their own commands, the edge drag hands
 * its result on through newRect, and the repeat drag sends an action from finish. Targets are
 * computed in global seconds and converted by the event's context just before a command is built.
 * The root's dragging flag spans the preview, and the sizing text reads it to choose its source.
 */
#include "editors/timeviews/peventmanipulators.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/context/meditcandidates.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/views/urubberband.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

DEFINE_FCLASS (GStringFeedbackManipHook, &GDrawFeedbackManipHook::metaClass, 1);
MetaClass ManipulatedEvents::metaClass ("ManipulatedEvents", nullptr, nullptr, nullptr, 0);
DEFINE_FCLASS (PSizeEventManipulator, &GSizeManipulator::metaClass, 1);
DEFINE_FCLASS (PDirectSizeEventManipulator, &GDirectManipulator::metaClass, 1);
DEFINE_FCLASS (PSlipEventManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (PRepeatEventManipulator, &GManipulator::metaClass, 1);

namespace eventgestures {

/** One idle pass so that the views redraw what changed. */
void idleStep ()
{
	if (UController* controller = UController::instance ())
		controller->idle (true);
}

MRoot* rootOf (MContext* context)
{
	return context ? FCast<MRoot> (context->getRoot ()) : nullptr;
}

MListNode* listOf (MEvent* event)
{
	return event ? FCast<MListNode> (event->getParentNode ()) : nullptr;
}

/** Puts start, length and offset back directly (no history). */
void putBack (MEvent* event, double start, double length, double offset)
{
	// Unchanged events are left alone, so restoring a long list costs nothing for entries the
	// preview never touched.
	if (event->getStart () == start && event->getLength () == length && event->getOffset () == offset)
		return;
	auto back = adoptPtr (new MSizeCommand (event, listOf (event), 0, start, length, offset, -1.));
	back->execute ();
}

/** Executes a sizing command at once, outside the history. */
void applyEdge (MEvent* event, MContext* context, bool startEdge, bool sizeEvents, double global)
{
	// The sizing commands take times local to the event's context, while the drags work in global
	// seconds.
	const double local = context->toLocalTime (global);
	IPtr<MCommand> command;
	if (startEdge)
		command = sizeEvents ? adoptPtr<MCommand> (new MSizeStartCommand (event, context, local))
		                     : adoptPtr<MCommand> (new MMoveStartCommand (event, context, local));
	else
		command = sizeEvents ? adoptPtr<MCommand> (new MSizeEndCommand (event, context, nullptr, local))
		                     : adoptPtr<MCommand> (new MMoveEndCommand (event, context, local));
	command->execute ();
}

/** The transport follows an edited edge while its edit mode is on and it
 * stands still. */
void requestEditPosition (double seconds)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	if (transport.isEditModeOn () && !transport.isRunning ())
		transport.requestPosition (TTime (secondsDomain, seconds), false);
}

const TTimeDomain& displayDomainOf (MTimeView* view)
{
	PTimeScale* scale = view ? view->getTimeScale () : nullptr;
	return scale ? scale->getTimeDomain () : secondsDomain;
}

} // namespace eventgestures

using namespace eventgestures;

//------------------------------------------------------------------------
// ManipulatedEvents
//------------------------------------------------------------------------
namespace {

IPtr<ManipulatedEvents>& manipulatedEventsSlot ()
{
	// A function-local static is built on first use and drops its reference at exit, so no
	// start-up order has to be kept.
	static IPtr<ManipulatedEvents> slot;
	return slot;
}

} // namespace

ManipulatedEvents* ManipulatedEvents::instance ()
{
	IPtr<ManipulatedEvents>& slot = manipulatedEventsSlot ();
	if (!slot)
		slot = adoptPtr (new ManipulatedEvents);
	return slot.get ();
}

void ManipulatedEvents::reset ()
{
	// The next call of instance makes a new, empty list. A plain pointer fetched earlier must not
	// be used afterwards, since this slot may have held the last reference.
	manipulatedEventsSlot () = nullptr;
}

void ManipulatedEvents::add (MEvent* event)
{
	// Null is ignored and an event is listed once at most, so several adds of one event need no
	// matching removals.
	if (event && !contains (event))
		events.push_back (event);
}

bool ManipulatedEvents::contains (MEvent* event) const
{
	return std::find (events.begin (), events.end (), event) != events.end ();
}

//------------------------------------------------------------------------
// Feedback texts
//------------------------------------------------------------------------
bool PTimeStringFeedback::timeText (UView* view, const TTime& time, String& text)
{
	auto* timeView = FCast<MTimeView> (view);
	if (!timeView)
		return false;
	const TTimeDomain& domain = displayDomainOf (timeView);
	auto value = adoptPtr (new TTimeValue (domain, true));
	value->assignTime (time);
	value->getCompactText (text);
	return true;
}

bool PTimeStringFeedback::getText (UView* view, const UPoint& where, String& text)
{
	return timeText (view, time, text);
}

bool PSizingStringFeedback::getText (UView* view, const UPoint& where, String& text)
{
	// Two sources feed the text. During a drag the event already carries the previewed size, so
	// its own values are read. Before that, the size is worked out as if the edge were at the
	// snapped pointer: for an event from 2 s to 6 s with the pointer at 3 s, sizing the start
	// gives length 3 s, sizing the end gives 1 s.
	auto* timeView = FCast<MTimeView> (view);
	if (!timeView || !event)
		return false;
	// Looked up once and then kept for the later draws, so this feedback must not outlive the
	// view's context.
	if (!context)
		context = timeView->findEventContext (event);
	if (!context)
		return false;
	const TTimeDomain& domain = displayDomainOf (timeView);
	double position = 0.;
	double length = 0.;
	MRoot* root = rootOf (context);
	if (root && (root->getRootFlags () & MRoot::kDragging))
	{
		position = sizingStart ? context->getGlobalStart (event) : context->getGlobalEnd (event);
		length = context->getGlobalLength (event);
	}
	else
	{
		TTime pointer (secondsDomain, timeView->timeAt (where.x));
		timeView->snapTime (pointer, where.y, nullptr, 0);
		position = pointer.seconds ();
		length = sizingStart ? context->getGlobalEnd (event) - position : position - context->getGlobalStart (event);
	}
	text.formatWide (u"%s (%s: %s)", timeviewmodel::positionText (domain, position).text16 (),
	                 translateText16 (u"Length"), timeviewmodel::lengthText (domain, length).text16 ());
	return true;
}

bool PSlipStringFeedback::getText (UView* view, const UPoint& where, String& text)
{
	auto* timeView = FCast<MTimeView> (view);
	// The event or the view may be missing; the lookup is then skipped and the null context ends
	// the call with the text untouched.
	MEditContext* context = timeView && event ? timeView->findEventContext (event) : nullptr;
	if (!context)
		return false;
	text = timeviewmodel::lengthText (displayDomainOf (timeView), context->getGlobalOffset (event));
	return true;
}

bool PRepeatStringFeedback::getText (UView* view, const UPoint& where, String& text)
{
	if (!manipulator)
		return false;
	// Count and sharing are read from the manipulator on each draw, so the manipulator has to
	// refresh the feedback when either changes. The whole phrase is translated with its
	// placeholder, so a translation may put the number elsewhere.
	text.formatWide (manipulator->isShared () ? translateText16 (u"[Shared] Repeat Count: %d")
	                                          : translateText16 (u"Repeat Count: %d"),
	                 manipulator->getCount ());
	return true;
}

//------------------------------------------------------------------------
// PSizeEventManipulator
//------------------------------------------------------------------------
PSizeEventManipulator::PSizeEventManipulator (MTimeView* view, const UPoint& start, int32 flags, const URect& rect,
                                              const URect& limit, MEvent* event, bool sizeEvents, MContext* context)
: GSizeManipulator (view, start, flags, rect, limit, event), tracked (rect), sizeEvents (sizeEvents)
{
	// The view's own cross-hair follows the mouse; the base's hook would move
	// the other views' too, which the live redraws leave behind as trails.
	for (auto it = hooks.begin (); it != hooks.end ();)
		if (FCast<GCrossHairCursorManipHook> (*it))
		{
			(*it)->release ();
			// erase returns the hook after the removed one, so the loop steps forward itself only
			// when nothing was removed.
			it = hooks.erase (it);
		}
		else
			++it;
	// Leaving early here or below keeps entries empty, which manipulate answers with false before
	// it touches anything.
	if (!view || !event)
		return;
	if (!context)
		context = view->findEventContext (event);
	if (!context)
		return;
	const bool left = (flags & kLeft) != 0;
	anchor = left ? context->getGlobalStart (event) : context->getGlobalEnd (event);
	// The grabbed event must stay the first entry: firstEntry, the root lookup and the reduced
	// preview of large selections rely on it. Its delta stays 0, so it follows the dragged edge
	// exactly.
	PEventContextAssoc first;
	first.event = event;
	first.context = sharePtr (context);
	first.start = event->getStart ();
	first.offset = event->getOffset ();
	first.length = event->getLength ();
	entries.push_back (std::move (first));
	view->setEdgeSnapReference (event, start.y, this, left ? 1 : 2);
}

PSizeEventManipulator::PSizeEventManipulator (const PSizeEventManipulator& other)
: GSizeManipulator (other), tracked (other.tracked), entries (other.entries), anchor (other.anchor),
  sizeEvents (other.sizeEvents)
{
}

MTimeView* PSizeEventManipulator::timeView () const
{
	return FCast<MTimeView> (getView ());
}

bool PSizeEventManipulator::firstEntry (MEvent*& event, MContext*& context) const
{
	if (entries.empty ())
		return false;
	event = entries.front ().event;
	context = entries.front ().context.get ();
	return true;
}

void PSizeEventManipulator::restore ()
{
	for (const PEventContextAssoc& entry : entries)
		putBack (entry.event, entry.start, entry.length, entry.offset);
}

// Gathers the other selected events, previews each new edge time on them, then restores them all.
// What remains for the caller is the tracked rectangle in newRect and the return value. The early
// exits come before the dragging flag is set, so they have nothing to undo.
bool PSizeEventManipulator::manipulate ()
{
	MTimeView* tv = timeView ();
	if (!tv || entries.empty () || !tv->getTimeScale ())
		return false;
	IPtr<MRoot> root = sharePtr (rootOf (entries.front ().context.get ()));
	if (!root)
		return false;
	auto keepView = sharePtr (tv);
	UActiveWindowScope activation (tv);
	const bool left = (flags & kLeft) != 0;
	UPoint point (start.x + offset.x, start.y);
	if (isSnapping ())
		tv->snapPoint (point, this);
	point.y = start.y;

	// Every other selected event that may be sized goes along.
	GSelection* selection = tv->getSelection ();
	if ((flags & kSizeSelection) && selection && selection->getKind () == GSelection::kObjects)
	{
		std::unique_ptr<CmIterator> it (selection->newIterator ());
		while (it && !it->done ())
		{
			auto* other = FCast<MEvent> (it->next ());
			// The grabbed event is already the first entry and would otherwise be sized twice;
			// point events have no edge to drag.
			if (!other || other == entries.front ().event || timeviewmodel::isPointEvent (other) || !other->canSize ())
				continue;
			MEditContext* context = tv->findEventContext (other);
			if (!context)
				continue;
			PEventContextAssoc entry;
			entry.event = other;
			entry.context = sharePtr<MContext> (context);
			entry.start = other->getStart ();
			entry.offset = other->getOffset ();
			entry.length = other->getLength ();
			// With the grabbed end at 8 s and this event's end at 11 s, delta is 3. Dragging the
			// grabbed end to 9 s then aims this one at 12 s.
			entry.delta = (left ? context->getGlobalStart (other) : context->getGlobalEnd (other)) - anchor;
			entries.push_back (std::move (entry));
		}
	}
	// 20 entries all preview; with 21 only entry 0 does. The rest stay in the list unchanged, and
	// restore passes over them.
	const size_t live = entries.size () > size_t (kLiveLimit) ? 1 : entries.size ();

	root->setDragging (true);
	setResult (point, kStarting, true);
	bool accepted = true;
	bool moved = false;
	bool applied = false;
	// NaN compares unequal to every number, so the first computed edge is always applied.
	double lastTime = NAN;
	bool lastCommon = false;
	UPoint lastPoint (point);
	URect visible;
	tv->getVisibleRect (visible);
	PTimeScale* scale = tv->getTimeScale ();
	bool cancelled = false;
	UPoint mouse (lastPoint);
	while (GManipulator::trackMouse (tv, mouse, cancelled))
	{
		// Nothing happens until the mouse leaves its press column. After that the column counts
		// like any other, so the user can drag back to where the edge began.
		if (!moved && mouse.x == start.x)
			continue;
		moved = true;
		const bool common = commonHeld ();
		int32 x = mouse.x + offset.x;
		bool timeSet = false;
		double edge = 0.;
		// The 10-pixel margin makes the view scroll shortly before the edge reaches its border.
		const URect area (x - 10, start.y - 10, x + 10, start.y + 10);
		if (area.left < visible.left || area.right > visible.right)
		{
			if (tv->makeRectVisible (area, 0))
				tv->getVisibleRect (visible);
			else
			{
				// The view could not scroll further, so the edge goes to the very start or end of
				// the time scale. timeSet keeps the pixel conversion and snapping below from
				// replacing that time.
				const bool beyondRight = x > visible.right;
				// std::clamp is undefined when its upper bound lies below the lower one; the max
				// rules that out for a degenerate visible area.
				x = std::clamp (x, visible.left, std::max (visible.left, visible.right));
				edge = beyondRight ? scale->getEnd ().seconds () : scale->getStart ().seconds ();
				timeSet = true;
			}
		}
		const URect& bounds = common ? commonLimit : limit;
		if (left)
			tracked.left = x;
		else
			tracked.right = x;
		if (!timeSet)
		{
			edge = tv->timeAt (x);
			if (isSnapping ())
			{
				TTime snapped (secondsDomain, edge);
				tv->snapTime (snapped, start.y, this, 0);
				edge = snapped.seconds ();
			}
		}
		// An all-zero rectangle means no limit. Any other rectangle without width or height leaves
		// no allowed position, so that mouse step is skipped.
		const bool limited = bounds.left != 0 || bounds.top != 0 || bounds.right != 0 || bounds.bottom != 0;
		if (limited)
		{
			if (bounds.left >= bounds.right || bounds.top >= bounds.bottom)
				continue;
			// The limit is compared in pixels, but the time is replaced only when the pixel really
			// lies outside. Converting back every time would round a snapped time to the pixel
			// grid.
			const int32 pixel = tv->pixelAt (edge);
			const int32 held = std::clamp (pixel, bounds.left, bounds.right);
			if (held != pixel)
				edge = tv->timeAt (held);
		}
		// The modifier is compared too: pressing or releasing it moves the other events' targets
		// even while the mouse stands still.
		if (edge != lastTime || common != lastCommon)
		{
			for (size_t i = 0; i < live; i++)
			{
				PEventContextAssoc& entry = entries[i];
				MEvent* event = entry.event;
				if (!event->canSize ())
					continue;
				// With the common position held, all edges go to the same time; otherwise each
				// keeps its distance to the grabbed edge. The model's limits are applied per event
				// afterwards, so one event may stop at its limit while the others go on.
				double target = common ? edge : edge + entry.delta;
				double minStart = 0., maxStart = DBL_MAX, minEnd = 0., maxEnd = DBL_MAX;
				if (event->getEditLimits (*entry.context, left, minStart, maxStart, minEnd, maxEnd))
					target = left ? std::clamp (target, minStart, std::max (minStart, maxStart))
					              : std::clamp (target, minEnd, std::max (minEnd, maxEnd));
				applyEdge (event, entry.context.get (), left, sizeEvents, target);
			}
			// One pass after the whole group has changed, so the views never redraw with only some
			// events sized.
			idleStep ();
			requestEditPosition (edge);
			lastTime = edge;
			lastCommon = common;
			applied = true;
		}
		const UPoint now (x, start.y);
		if (now != lastPoint)
			setResult (now, kMoving, true);
		lastPoint = now;
	}
	accepted = !cancelled;
	// The model changes only through the command that follows.
	restore ();
	if (applied && !std::isnan (lastTime))
	{
		ITimeEditTransport& transport = ITimeEditTransport::get ();
		if (transport.isEditModeOn () && !transport.isRunning ())
			transport.locate (TTime (secondsDomain, lastTime), 0);
	}
	// Cleared only after restore, so the dragging flag still covers the commands that put the
	// events back. The idle pass below then redraws the restored state.
	root->setDragging (false);
	setResult (lastPoint, kFinished, true);
	idleStep ();
	// A cancelled drag reports the rectangle it started with, so newRect shows no change.
	if (!accepted)
		tracked = oldRect;
	newRect = tracked;
	return accepted;
}

//------------------------------------------------------------------------
// PDirectSizeEventManipulator
//------------------------------------------------------------------------
PDirectSizeEventManipulator::PDirectSizeEventManipulator (MTimeView* view, const UPoint& start, bool sizeEvents,
                                                          double borderTime)
: GDirectManipulator (view, start, kAutoScroll | kFreeX, nullptr), border (borderTime), sizeEvents (sizeEvents)
{
}

PDirectSizeEventManipulator::PDirectSizeEventManipulator (const PDirectSizeEventManipulator& other) = default;

PDirectSizeEventManipulator::~PDirectSizeEventManipulator () = default;

MTimeView* PDirectSizeEventManipulator::timeView () const
{
	return FCast<MTimeView> (getView ());
}

// Call this after the events under the mouse have been added and before run, because the partners
// are looked up from the entries listed so far.
void PDirectSizeEventManipulator::addGroupedEvents ()
{
	MEditGroupHandler* groups = MEditGroupHandler::instance ();
	if (!groups)
		return;
	// The start list's partners first, then the end list's; each partner
	// moves the same edge as its event.
	const std::vector<Listed> given = listed;
	for (const bool startEdge : {true, false})
		for (const Listed& entry : given)
		{
			MEditCandidateList partners;
			if (entry.start != startEdge ||
			    !groups->findGroupPartners (entry.event.get (), FCast<MEditContext> (entry.context.get ()), partners))
				continue;
			for (int32 i = 0; i < partners.count (); i++)
				add (partners.getEvent (i), partners.getContext (i), startEdge);
		}
}

void PDirectSizeEventManipulator::add (MEvent* event, MContext* context, bool startEdge)
{
	if (!event || !context)
		return;
	// One event may be listed twice, once for each edge, but not twice for the same edge, so a
	// partner that is already listed is not moved a second time.
	for (const Listed& entry : listed)
		if (entry.event.get () == event && entry.start == startEdge)
			return;
	Listed entry;
	entry.event = sharePtr (event);
	entry.context = sharePtr (context);
	entry.start = startEdge;
	// Edges need not lie exactly on the border. With the border at 10 s and an edge at 9.5 s the
	// offset is -0.5, so a border moved to 12 s puts this edge at 11.5 s.
	entry.edgeOffset = (startEdge ? context->getGlobalStart (event) : context->getGlobalEnd (event)) - border;
	double minStart = 0., maxStart = DBL_MAX, minEnd = 0., maxEnd = DBL_MAX;
	entry.lowest = -DBL_MAX;
	entry.highest = DBL_MAX;
	// The limits are read once, before the drag changes anything, and hold for its whole length.
	// An event that reports none keeps the open range set above.
	if (event->getEditLimits (*context, startEdge, minStart, maxStart, minEnd, maxEnd))
	{
		entry.lowest = startEdge ? minStart : minEnd;
		entry.highest = startEdge ? maxStart : maxEnd;
	}
	// These are the values a cancel returns to, so an event has to be added while it is still
	// unchanged.
	entry.initialStart = event->getStart ();
	entry.initialLength = event->getLength ();
	entry.initialOffset = event->getOffset ();
	listed.push_back (std::move (entry));
}

// Drives onDirectManipulation through its start, move and end phases. The end phase runs after a
// cancel as well, since it also clears the dragging flag and restores the events; it tells the two
// cases apart by the cancelled member.
bool PDirectSizeEventManipulator::run ()
{
	MTimeView* tv = timeView ();
	if (!tv || listed.empty ())
		return false;
	auto keepView = sharePtr (tv);
	UActiveWindowScope activation (tv);
	ran = true;
	UPoint point (start.x + offset.x, start.y);
	onDirectManipulation (point, kStarting);
	setResult (point, kStarting, true);
	UPoint mouse (point);
	while (GManipulator::trackMouse (tv, mouse, cancelled))
	{
		mouse.x += offset.x;
		mouse.y = start.y;
		if (mouse == point)
			continue;
		point = mouse;
		onDirectManipulation (point, kMoving);
		setResult (point, kMoving, true);
	}
	onDirectManipulation (point, kFinished);
	setResult (point, kFinished, true);
	return !cancelled;
}

// The phases must come in order: the start sets the root's dragging flag, and only the end clears
// it. The start phase already applies the border at the press point.
bool PDirectSizeEventManipulator::onDirectManipulation (const UPoint& where, int32 phase)
{
	MTimeView* tv = timeView ();
	if (!tv || !tv->getTimeScale () || listed.empty ())
		return false;
	IPtr<MRoot> root = sharePtr (rootOf (listed.front ().context.get ()));
	if (!root)
		return false;
	if (phase == kStarting)
		root->setDragging (true);
	if (phase == kStarting || phase == kMoving)
	{
		double t = tv->timeAt (where.x);
		// Any held modifier key turns snapping off for as long as it is down.
		if (tv->isSnapOn () && GManipulator::heldModifiers () == 0)
		{
			TTime snapped (secondsDomain, t);
			tv->snapTime (snapped, where.y, this, 0);
			t = snapped.seconds ();
		}
		if (t == lastBorder)
			return true;
		// All entries share one border time, so each clamp narrows it for the whole group. With an
		// offset of -0.5 and a highest edge of 11 s, a wanted border of 12 s becomes 11.5 s. Start
		// edges are handled first and end edges second, so where their ranges conflict the end
		// edges decide.
		for (int32 pass = 0; pass < 2; pass++)
			for (const Listed& entry : listed)
				if (entry.start == (pass == 0))
					t = std::clamp (entry.edgeOffset + t, entry.lowest, std::max (entry.lowest, entry.highest)) -
					    entry.edgeOffset;
		// Checked again after clamping: while the mouse moves on beyond a limit the border stays
		// put, and no command needs to run.
		if (t == lastBorder)
			return true;
		lastBorder = t;
		for (const Listed& entry : listed)
			applyEdge (entry.event.get (), entry.context.get (), entry.start, sizeEvents, entry.edgeOffset + t);
		idleStep ();
		return true;
	}
	// The end: one step, or everything back.
	root->setDragging (false);
	auto undo = adoptPtr (new MMacroCommand);
	bool changed = false;
	// The comparison has to come before the events are put back, as afterwards nothing would
	// differ.
	for (const Listed& entry : listed)
	{
		MEvent* event = entry.event.get ();
		changed = changed || event->getStart () != entry.initialStart || event->getLength () != entry.initialLength ||
		          event->getOffset () != entry.initialOffset;
	}
	for (const Listed& entry : listed)
		putBack (entry.event.get (), entry.initialStart, entry.initialLength, entry.initialOffset);
	if (cancelled || !changed)
	{
		idleStep ();
		return true;
	}
	// Record the reached sizes as one step, performed from the initial ones.
	const double t = lastBorder;
	// The commands are built from the last clamped border, so the recorded step reaches the same
	// edges as the preview without snapping again.
	for (const Listed& entry : listed)
	{
		const double local = entry.context->toLocalTime (entry.edgeOffset + t);
		MCommand* command = nullptr;
		if (entry.start)
			command = sizeEvents ? static_cast<MCommand*> (new MSizeStartCommand (entry.event.get (), entry.context.get (), local))
			                     : new MMoveStartCommand (entry.event.get (), entry.context.get (), local);
		else
			command = sizeEvents ? static_cast<MCommand*> (new MSizeEndCommand (entry.event.get (), entry.context.get (), nullptr, local))
			                     : new MMoveEndCommand (entry.event.get (), entry.context.get (), local);
		undo->addCommand (command);
	}
	undo->submit (translateText16 (u"Size Events"), root.get ());
	idleStep ();
	return true;
}

//------------------------------------------------------------------------
// PSlipEventManipulator
//------------------------------------------------------------------------
PSlipEventManipulator::PSlipEventManipulator (MTimeView* view, const UPoint& start, MEvent* event)
: GManipulator (view, start, nullptr), event (event)
{
}

PSlipEventAssoc PSlipEventAssoc::prepare (MEvent* event, MEditContext* context)
{
	PSlipEventAssoc record;
	if (!event || !context)
		return record;
	double lo = 0., hi = 0.;
	// Written as a negated comparison so that a NaN limit is refused as well as an empty range.
	if (!event->getOffsetLimits (*context, lo, hi) || !(lo < hi))
		return record;
	record.event = event;
	record.context = sharePtr (context);
	record.offset = event->getOffset ();
	record.globalOffset = context->getGlobalOffset (event);
	record.lowest = lo;
	record.highest = hi;
	return record;
}

// Previews new offsets on all records, then replaces them with one recorded step. A cancel also
// returns true; false means that the drag never began.
bool PSlipEventManipulator::manipulate ()
{
	MTimeView* tv = FCast<MTimeView> (getView ());
	MEditContext* context = tv && event ? tv->findEventContext (event) : nullptr;
	IPtr<MRoot> root = sharePtr (rootOf (context));
	if (!root || !tv->getTimeScale ())
		return false;
	auto keepView = sharePtr (tv);
	std::vector<PSlipEventAssoc> records;
	// The grabbed event has to be able to slip. Otherwise the gesture ends here, before the
	// selection is searched or the dragging flag is set.
	records.push_back (PSlipEventAssoc::prepare (event, context));
	if (!records.front ().event)
		return false;
	UActiveWindowScope activation (tv);
	GSelection* selection = tv->getSelection ();
	// The selection slips along only when the grabbed event is part of it. Grabbing an unselected
	// event leaves the selection alone and takes its edit-group partners instead.
	if (selection && selection->getKind () == GSelection::kObjects && selection->contains (event))
	{
		std::unique_ptr<CmIterator> it (selection->newIterator ());
		while (it && !it->done ())
		{
			auto* other = FCast<MEvent> (it->next ());
			if (!other || other == event || (other->getFlags () & MEvent::kPositionLocked))
				continue;
			PSlipEventAssoc record = PSlipEventAssoc::prepare (other, tv->findEventContext (other));
			if (record.event)
				records.push_back (std::move (record));
		}
	}
	else if (MEditGroupHandler* groups = MEditGroupHandler::instance ())
	{
		// Not part of the selection: the event's edit-group partners slip
		// along.
		MEditCandidateList partners;
		if (groups->findGroupPartners (event, context, partners))
			for (int32 i = 0; i < partners.count (); i++)
				if (MEvent* other = partners.getEvent (i); other && other != event)
				{
					PSlipEventAssoc record = PSlipEventAssoc::prepare (other, partners.getContext (i));
					if (record.event)
						records.push_back (std::move (record));
				}
	}
	const double startTime = tv->timeAt (start.x);
	root->setDragging (true);
	setResult (start, kStarting, true);
	tv->invalidate ();
	ManipulatedEvents* manipulated = ManipulatedEvents::instance ();
	// Listed before the first offset changes and removed only after the step is submitted, so the
	// list covers the preview, the restoring and the recorded change.
	for (const PSlipEventAssoc& record : records)
		manipulated->add (record.event);
	bool cancelled = false;
	int32 lastX = start.x;
	UPoint point (start);
	while (GManipulator::trackMouse (tv, point, cancelled))
	{
		if (point.x == lastX)
			continue;
		const double t = tv->timeAt (point.x);
		for (const PSlipEventAssoc& record : records)
		{
			// Dragging right lowers the offset, so the content follows the mouse. With an offset
			// of 2 s and a press at 10 s, moving to 11 s gives 1 s; moving to 13 s would give -1 s
			// and is held at a lowest limit of 0. The sum starts from the recorded offset, so
			// clamping leaves no drift when the mouse comes back.
			const double global = std::clamp (record.globalOffset + (startTime - t), record.lowest, record.highest);
			const double local = record.context->toLocalLengthBefore (record.event, global);
			if (local != record.event->getOffset ())
			{
				auto slip = adoptPtr (new MOffsetCommand (record.event, listOf (record.event), local));
				slip->execute ();
			}
		}
		idleStep ();
		setResult (point, kMoving, true);
		lastX = point.x;
	}
	setResult (point, kFinished, true);
	root->setDragging (false);
	auto macro = adoptPtr (new MMacroCommand);
	for (const PSlipEventAssoc& record : records)
	{
		// The reached offset is read before the event is put back, because the recorded command
		// needs it and must start from the original value. After a cancel the events are still put
		// back but the macro stays empty, so neither submit below runs.
		const double reached = record.event->getOffset ();
		if (reached == record.offset)
			continue;
		auto back = adoptPtr (new MOffsetCommand (record.event, listOf (record.event), record.offset));
		back->execute ();
		if (!cancelled)
			macro->addCommand (new MOffsetCommand (record.event, listOf (record.event), reached));
	}
	// A single changed event is recorded as its own command, without a macro around it; sharePtr
	// keeps that command referenced while it is submitted.
	if (macro->countCommands () == 1)
	{
		IPtr<MCommand> single = sharePtr (macro->getCommand (0));
		single->submit (translateText16 (u"Slip Event"), root.get ());
	}
	else if (macro->countCommands () > 1)
		macro->submit (translateText16 (u"Slip Event"), root.get ());
	tv->invalidate ();
	manipulated->removeAll ();
	idleStep ();
	return true;
}

//------------------------------------------------------------------------
// PRepeatEventManipulator
//------------------------------------------------------------------------
PRepeatEventManipulator::PRepeatEventManipulator (MTimeView* view, const UPoint& start, MEvent* event)
: GManipulator (view, start, nullptr), event (event)
{
}

int32 PRepeatEventManipulator::countAt (int32 x, int32 left, int32 right)
{
	// For a selection from 100 to 150, x = 150 gives 0, 151 to 199 give 1, and 200 gives (200 -
	// 150) / 50 + 1 = 2.
	if (x <= right)
		return 0;
	const int32 width = std::max (1, right - left);
	return (x - right) / width + 1;
}

// Changes no event: it only works out count and shared, which finish turns into the action.
bool PRepeatEventManipulator::manipulate ()
{
	MTimeView* tv = FCast<MTimeView> (getView ());
	if (!tv || !event || !tv->findEventContext (event))
		return false;
	auto keepView = sharePtr (tv);
	GSelection* selection = tv->getSelection ();
	if (!selection)
		return false;
	// Band and times are taken from the selection, so an unselected grabbed event first replaces
	// it. The view is told before and after the change.
	if (!selection->contains (event))
	{
		tv->selectionWillChange (selection);
		selection->removeAll ();
		selection->add (event);
		tv->selectionDidChange (selection);
	}
	URect rect;
	double a = 0., b = 0.;
	if (!tv->getSelectionRect (selection, rect) || !tv->getSelectionTimes (selection, a, b))
		return false;
	UActiveWindowScope activation (tv);
	auto band = adoptPtr (new URubberBand (tv, rect, UPoint (rect.left, rect.top), URubberBand::kRight));
	band->show ();
	band->track (UPoint (rect.right, rect.bottom));
	setResult (UPoint (rect.right, rect.bottom), kStarting, true);
	// No real mouse x equals this value, so the first pass is handled even if the mouse has not
	// moved.
	int32 lastX = INT32_MIN;
	UPoint point (start);
	bool cancelled = false;
	URect visible;
	tv->getVisibleRect (visible);
	while (GManipulator::trackMouse (tv, point, cancelled))
	{
		point.y = rect.bottom;
		// Tested before the x comparison, so that pressing or releasing the key updates the text
		// while the mouse rests.
		const bool nowShared = (GManipulator::heldModifiers () & 1) != 0;
		if (nowShared != shared)
		{
			shared = nowShared;
			refreshDrawFeedback (false, point);
			refreshDrawFeedback (true, point);
		}
		if (point.x == lastX)
			continue;
		lastX = point.x;
		const URect area (point.x - 10, point.y - 10, point.x + 10, point.y + 10);
		if (area.left < visible.left || area.right > visible.right)
		{
			// Band and text are taken down before the view scrolls and put up again afterwards, so
			// neither is moved along with the picture.
			band->hide ();
			refreshDrawFeedback (false, point);
			if (tv->makeRectVisible (area, 0))
				tv->getVisibleRect (visible);
			band->show ();
			refreshDrawFeedback (true, point);
		}
		const int32 n = countAt (point.x, rect.left, rect.right);
		if (n != count)
		{
			count = n;
			// The band ends on whole copies, not at the mouse. For a selection from 4 s to 6 s,
			// three copies put its edge at 6 + 3 * 2 = 12 s.
			band->track (UPoint (tv->pixelAt (b + n * (b - a)), rect.bottom));
		}
		setResult (point, kMoving, true);
	}
	// A count of 0 makes finish send nothing, even if it is called after a cancel.
	if (cancelled)
		count = 0;
	band->hide ();
	setResult (point, kFinished, true);
	return !cancelled;
}

bool PRepeatEventManipulator::finish ()
{
	// No copies is a normal outcome, for example a release left of the selection's right edge, so
	// it counts as success.
	if (count <= 0)
		return true;
	auto action = adoptPtr (new GAction ("Edit", "Repeat"));
	action->setIntAttribute ("RepeatCount", count);
	if (shared)
		action->setIntAttribute ("SharedCopies", 1);
	sendAction (action.get ());
	return true;
}
