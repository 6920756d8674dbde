// The event viewer's moves: a drop of its own events (move or copy, within
// and between contexts, as one step) and the nudges of an event selection.
#include "editors/eventedit/meventviewer.h"

#include "editors/eventedit/mdistinctmovecommand.h"
#include "editors/eventedit/meventviewersupport.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/timeviewmodel.h"
#include "core/fmessage.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

/** One planned event of a drop. */
struct Plan
{
	// Owned elsewhere: the plan only borrows the event, which is an original in a move and a fresh
	// copy in a duplicate.
	MEvent* event = nullptr;
	MEditContext* source = nullptr;
	MEditContext* target = nullptr; ///< null: stays in its context
	double start = 0.;              ///< local start (of the target when it has one)
	// Counted from the first row of the context the event ends in. A value below zero means that
	// no row is set, which is the case whenever vertical moves are locked.
	int32 row = -1;
};

// Tells whether a local time of one context can be used in the other without conversion. Two null
// contexts count as equal, a single null one does not.
bool sameDomainAs (MEditContext* a, MEditContext* b)
{
	return a == b || (a && b && a->getDomain ().sameUnit (b->getDomain ()));
}

// A viewer without a snapper, or with a snapper of another class, counts as not shuffling.
bool shuffleMode (MTimeView& view)
{
	auto* snapper = FCast<PSnapper> (view.getSnapper ());
	return snapper && snapper->getMode () == PSnapper::kShuffle;
}

} // namespace

//------------------------------------------------------------------------
// Drops of the own events
//------------------------------------------------------------------------
double MEventViewer::shuffleDropTime (MEditContext* context, const std::vector<MEvent*>& events, bool copy,
                                      int32 x) const
{
	// A missing context answers time zero instead of searching.
	if (!context)
		return 0.;
	// Copies are in no list yet (or are the originals, which stay): the
	// list is searched whole. A move searches it without its own events.
	return MCommandPreparer::findShuffleTime (context, events, copy, !copy, context->toLocalTime (timeAt (x)));
}

// Runs in fixed phases: collect the events, work out one time delta and one row delta, plan a
// place for each event, then turn the plans into commands and commit them once. Planning ends
// before the first command because the command loop writes new starts and rows into the copies,
// and later plans must not read those. Answers 1 for a committed step, 2 for one made by the
// distinct-positions command alone, 0 when nothing was done and -1 when the drop is refused or
// only queried.
int32 MEventViewer::moveCopyEvents (GAction* action, bool query)
{
	auto* destination = FCast<UPoint> (action->getObjectAttribute ("Destination"));
	auto* origin = FCast<UPoint> (action->getObjectAttribute ("Origin"));
	// Every action name other than "Move" is treated as a copy.
	const bool isCopy = !(action->getName () == ConstString ("Move"));
	if (query)
		return -1;
	if (!destination || !origin)
		return 0;
	GSelection* selection = getSelection ();
	MEditCandidateList candidates (MEditCandidateList::kHoldsEvents, 50);
	if (!selection || !collectEventsInRange (candidates, selection) || candidates.count () == 0)
		return 0;
	MRoot* root = getContextRoot ();
	if (!root)
		return 0;
	MEditCandidateList copies (MEditCandidateList::kHoldsEvents, 50);
	// For a copy, the originals stay in candidates and the duplicates become the working set. The
	// selection is emptied here, after the originals were collected from it, and refilled with the
	// copies as they are inserted. The selection change opened here stays open until finish closes
	// it.
	if (isCopy)
	{
		const bool shared = action->getIntAttribute ("LightCopy") != 0;
		if (!copyCandidates (shared ? 1 : 0, candidates, copies))
			return 0;
		beginSelectionChange (selection);
		selection->removeAll ();
	}
	MEditCandidateList& working = isCopy ? copies : candidates;
	MCommandPreparer preparer (root, nullptr, shuffleMode (*this));
	IPtr<MDistinctMoveCommand> distinct;
	// With distinct positions, a move inside a single context gathers its moves and displaced
	// events in one command on that context's data node, instead of separate commands in the
	// preparer. Copies and viewers with several contexts leave this null and use the preparer.
	if (hasDistinctPositions () && !isCopy && countContexts () == 1)
		if (MEditContext* only = MEditUnit::getContext (); only && only->getDataNode ())
			distinct = IPtr<MDistinctMoveCommand>::adopt (new MDistinctMoveCommand (only->getDataNode ()));
	// Each return from here on has to pass through this, or a copy would leave the selection
	// change open.
	auto finish = [&] (int32 answer) {
		if (isCopy)
			endSelectionChange (selection);
		return answer;
	};

	// The time delta, in the local time of the reference event's context.
	double delta = 0.;
	MEvent* reference = nullptr;
	MEditContext* referenceContext = nullptr;
	bool locked = false;
	// One position-locked event holds back the time move of the whole group, so the events keep
	// their distances. Rows may still change. Copies are not checked, since their originals stay
	// where they are.
	if (!isCopy)
		for (int32 i = 0; i < candidates.count (); i++)
			locked = locked || candidates.getEvent (i)->hasPositionLock ();
	if (!locked && origin->x != destination->x)
	{
		auto* grabbed = FCast<MEvent> (action->getObjectAttribute ("RefObject"));
		int32 index = 0;
		for (int32 i = 0; grabbed && i < candidates.count (); i++)
			if (candidates.getEvent (i) == grabbed)
				index = i;
		// The grabbed event leads when it is part of the drop, and even for a copy the original is
		// taken, because its start is where the drag began. Otherwise the first working event
		// leads.
		reference = (grabbed && candidates.contains (grabbed)) ? candidates.getEvent (index) : working.getEvent (0);
		referenceContext = (grabbed && candidates.contains (grabbed)) ? candidates.getContext (index) : working.getContext (0);
		const double moved = timeAt (destination->x) - timeAt (origin->x);
		// The event's snap position is what lands on the grid, not its start. With a start at 2.0
		// s, a snap offset of 0.5 s and a drag of 1.2 s, the point to snap is 3.7 s. If it snaps
		// to 4.0 s, the start lands at 3.5 s, a delta of 1.5 s.
		const double snapOffset = referenceContext->toGlobalLength (reference, reference->getSnapPosition ());
		TTime dropped (secondsDomain, referenceContext->getGlobalStart (reference) + snapOffset + moved);
		if (dropped.getValue () <= 0.)
			dropped.setValue (0.);
		else
			snapTime (dropped, destination->y, grabbed ? static_cast<CmObject*> (grabbed) : this, 0);
		const double landing = std::max (0., dropped.seconds ()) - snapOffset;
		delta = referenceContext->toLocalTime (landing) - reference->getStart ();
	}
	// The same displacement in seconds, for events whose context counts time in another unit than
	// the first context. It is taken from the reference's converted new start, since a local delta
	// cannot simply be converted by itself when the unit's length changes over time.
	const double globalDelta = reference ? referenceContext->toGlobalTime (reference->getStart () + delta) -
	                                           referenceContext->getGlobalStart (reference)
	                                     : 0.;

	// The row delta.
	int32 rowDelta = 0;
	// When rows depend on time, a purely horizontal drag can also change the row, so equal y
	// values do not skip this.
	if (!isVerticalMoveLocked () && (origin->y != destination->y || hasTimeDependentRows ()))
	{
		int32 from = 0, to = 0;
		// A single event is measured from its own row, so it ends in the row under the pointer
		// wherever it was grabbed. With vertical 3 in a context whose first row is 10, from is 13,
		// and a drop on row 15 gives a delta of 2. Several events are measured from the row under
		// the origin and keep their spacing. A destination outside the rows leaves the delta at 0.
		if (working.count () == 1 && !hasTimeDependentRows ())
		{
			int32 first = 0, last = 0;
			from = working.getEvent (0)->getVertical () + (getContextRows (working.getContext (0), first, last) ? first : 0);
		}
		else
			getRowAt (origin->y, from);
		if (getRowAt (destination->y, to))
			rowDelta = to - from;
	}

	// Shuffle editing moves each context's group as a block.
	if (!isCopy && preparer.isShuffle ())
	{
		if (hasDistinctPositions ())
			return finish (-1);
		// The events stay in their contexts here, since the planning below is never reached. A
		// refusal in one context abandons the moves already prepared for the others, because
		// nothing has been committed yet.
		for (int32 c = 0; c < countContexts (); c++)
		{
			MEditContext* context = getContextAt (c);
			std::vector<MEvent*> group;
			for (int32 i = 0; i < working.count (); i++)
				if (working.getContext (i) == context)
					group.push_back (working.getEvent (i));
			if (group.empty ())
				continue;
			if (!preparer.moveEventsInside (group, context, false, rowDelta,
			                                shuffleDropTime (context, group, false, destination->x)))
				return finish (-1);
		}
		return finish (preparer.commitWithAction (action, translateText16 (u"Move Events")) ? 1 : 0);
	}

	// Planning: where each event goes.
	const int32 maxRow = getMaxRow ();
	std::vector<Plan> plans;
	plans.reserve (size_t (working.count ()));
	MEditContext* firstContext = working.getContext (0);
	for (int32 i = 0; i < working.count (); i++)
	{
		Plan plan;
		plan.event = working.getEvent (i);
		plan.source = working.getContext (i);
		const double oldGlobal = plan.source->getGlobalStart (plan.event);
		// An unchanged time keeps the exact stored start, so that no rounding from a conversion
		// there and back turns a pure row move into a time move. Contexts in the first one's unit
		// add the local delta, the others go through seconds.
		if (delta == 0.)
			plan.start = plan.event->getStart ();
		else if (sameDomainAs (plan.source, firstContext))
			plan.start = plan.event->getStart () + delta;
		else
			plan.start = plan.source->toLocalTime (oldGlobal + globalDelta);
		const double newGlobal = plan.source->toGlobalTime (plan.start);
		int32 first = 0, last = 0;
		// With rows locked, only the time decides which context the event lands in.
		if (isVerticalMoveLocked ())
		{
			plan.row = -1;
			plan.target = getContext (-1, newGlobal);
		}
		else
		{
			plan.row = movedRow (plan.event, rowDelta, delta != 0., oldGlobal, newGlobal);
			// Contexts with their own rows lie at first to last in the viewer's numbering, while
			// plan.row counts from the context's first row. Adding first gives the viewer row by
			// which the target is looked up.
			if (getContextRows (plan.source, first, last))
			{
				plan.target = getContext (first + plan.row, newGlobal);
				int32 targetFirst = 0, targetLast = 0;
				const bool targetRows = plan.target && getContextRows (plan.target, targetFirst, targetLast);
				// A row outside the source is counted anew from the target's first row. With the
				// source at rows 10 to 13 and plan.row 5, the viewer row is 15; a target starting
				// at row 14 gets 5 - 14 + 10 = 1. If no target with rows is there, the row is held
				// at the source's nearest edge, here 3.
				if (plan.row > last - first)
					plan.row = targetRows ? plan.row - targetFirst + first : last - first;
				else if (plan.row < 0)
					plan.row = targetRows ? plan.row + first - targetFirst : 0;
				// The row may have been held at the edge just above, so the lookup is tried again
				// with a row that lies inside the source.
				if (!plan.target)
					plan.target = getContext (first + plan.row, newGlobal);
			}
			else
			{
				// Without rows of their own, contexts share the viewer's numbering. The row is
				// kept at 0 or above, and below the maximum only if there is one: a negative
				// maxRow means no limit.
				plan.row = std::max (0, plan.row);
				if (maxRow >= 0)
					plan.row = std::min (plan.row, maxRow);
				plan.target = getContext (plan.row, newGlobal);
			}
		}
		// A null target marks the event as staying, which the command loop uses to choose between
		// moving inside a context and moving across.
		if (plan.target == plan.source)
			plan.target = nullptr;
		// The start was in the source's local time and has to be expressed again in the target's,
		// which may begin elsewhere or count in another unit.
		if (plan.target)
			plan.start = plan.target->toLocalTime (newGlobal);
		plans.push_back (plan);
	}

	// The commands. Shuffled copies go in as one block per context where
	// the feedback's line stands: inserted one by one, each copy's place was
	// found against the list before the earlier copies' openings, and the
	// second landed on the event the first had pushed. A distinct-positions
	// viewer, which displaces the event at each new start, keeps copy by copy.
	eventviewer::OverlapCollector overlaps (preparer);
	const bool copyBlocks = isCopy && preparer.isShuffle () && !hasDistinctPositions ();
	std::vector<std::pair<MEditContext*, std::vector<MEvent*>>> blocks; // contexts in first-met order
	bool activated = false;
	for (Plan& plan : plans)
	{
		MEditContext* into = plan.target ? plan.target : plan.source;
		// Only the first context that receives an event from another one is activated, however
		// many the drop reaches.
		if (plan.target && !activated)
		{
			MTimeView::activateContext (plan.target, false);
			activated = true;
		}
		if (hasDistinctPositions ())
		{
			MEvent* there = nullptr;
			// An event that already starts at the new place is removed, unless it belongs to the
			// drop: originals are found in candidates and copies placed earlier in the selection.
			// Without these checks, an event moved by one step could delete its neighbour that is
			// moving along with it.
			if (findEventStartingAt (into, there, into->toGlobalTime (plan.start)) && there && there != plan.event &&
			    !candidates.contains (there) && !(selection && selection->contains (there)))
			{
				if (distinct && into->getDataNode () == distinct->getNode ())
					distinct->addRemovedEvent (there);
				else
					preparer.removeEvent (there, into, false, false);
			}
		}
		if (isCopy)
		{
			// A copy is changed directly, without commands, because it is not in a list yet and
			// undoing the insertion takes it away again. Only the lowest bit of its edit lock is
			// cleared; the other bits are kept.
			plan.event->setEditLock (plan.event->getEditLock () & ~1);
			plan.event->setStart (plan.start);
			if (plan.row >= 0)
				plan.event->setVertical (plan.row);
			selection->add (plan.event);
			plan.event->addRef (); // the insertion takes it over; the copy list keeps its own
			if (copyBlocks)
			{
				auto block = std::find_if (blocks.begin (), blocks.end (), [into] (const auto& b) { return b.first == into; });
				if (block == blocks.end ())
					block = blocks.insert (blocks.end (), {into, {}});
				block->second.push_back (plan.event);
			}
			else
				preparer.insertEvent (plan.event, into, false);
			continue;
		}
		// An event that keeps its start, row and context gets no command, so dropping a group back
		// in its place does not fill the step with empty moves.
		if (rowDelta == 0 && plan.start == plan.event->getStart () && !plan.target)
			continue;
		if (!plan.target)
		{
			if (distinct && plan.source->getDataNode () == distinct->getNode ())
				distinct->addMove (plan.event, plan.start, plan.row);
			else
				preparer.moveEventInside (plan.event, plan.source, 0, plan.row, plan.start);
		}
		else
		{
			preparer.moveEvent (plan.event, plan.source, plan.target, 0, plan.start);
			// The event keeps its row across the move: a new row only when
			// it differs (most moves between bands keep it).
			if (!isVerticalMoveLocked () && plan.row >= 0 && plan.row != plan.event->getVertical () &&
			    plan.target->getDataNode ())
				preparer.addCommand (new MVerticalCommand (plan.event, plan.target->getDataNode (), plan.row));
		}
		if (!distinct)
			overlaps.add (plan.source, plan.event);
	}

	for (auto& [into, made] : blocks)
	{
		// In their order on the time line; a set the block refuses (an event
		// that takes no part in shuffling) goes in copy by copy.
		std::stable_sort (made.begin (), made.end (),
		                  [] (MEvent* x, MEvent* y) { return x->getStart () < y->getStart (); });
		if (!preparer.insertEventsAsBlock (made, into, false, shuffleDropTime (into, made, true, destination->x)))
			for (MEvent* copy : made)
				preparer.insertEvent (copy, into, false);
	}

	if (!preparer.isEmpty ())
		return finish (preparer.commitWithAction (action, translateText16 (isCopy ? u"Duplicate" : u"Move Events")) ? 1
		                                                                                                            : 0);
	// Reached only with an empty preparer, when the distinct-positions command holds the whole
	// step. The answer 2 lets the caller tell this from an ordinary move.
	if (distinct && !distinct->isEmpty ())
	{
		distinct->addRef (); // the preparer's macro takes it over
		preparer.addCommand (distinct.get ());
		return finish (preparer.commitWithAction (action, translateText16 (u"Move Events")) ? 2 : 0);
	}
	return finish (0);
}

//------------------------------------------------------------------------
// Nudges
//------------------------------------------------------------------------
int32 MEventViewer::nudgeEvents (GAction* action, bool query)
{
	// A query is always answered with yes; locks, empty selections and unknown names are found
	// only when the nudge is carried out.
	if (query)
		return 1;
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	const int32 count = int32 (action->getIntAttribute ("Repeat"));
	// A repeat count of zero counts as one nudge.
	const int32 times = count != 0 ? count : 1;
	if (is ("Up") || is ("Up More") || is ("Down") || is ("Down More"))
	{
		if (isVerticalMoveLocked ())
			return -1;
		// Down is negative, and an inverted viewer turns the sign round. With a page step of 12
		// and a repeat of 2, "Down More" moves by -24, or by +24 when inverted.
		int32 step = (is ("Up More") || is ("Down More")) ? getPageStep () : 1;
		if (is ("Down") || is ("Down More"))
			step = -step;
		if (hasOption (kInvertedVertical))
			step = -step;
		String title (name.text8 ());
		moveVertically (step * times, title.text16 ());
		return 1;
	}
	const bool startEdge = is ("Start Left") || is ("Start Right");
	const bool endEdge = is ("End Left") || is ("End Right");
	const bool left = is ("Left") || is ("Start Left") || is ("End Left");
	if (!startEdge && !endEdge && !is ("Left") && !is ("Right"))
		return -1;
	const int32 sizeMode = isSizeMode ();
	// Edges cannot be nudged in a viewer that shows positions only, nor in size mode 2. In size
	// mode 1 the edges go through moveStart and moveEnd further down, otherwise through sizeStart
	// and sizeEnd.
	if ((startEdge || endEdge) && (hasViewFlag (kPositionsOnly) || sizeMode == 2))
		return -1;
	MRoot* root = getContextRoot ();
	PTimeScale* scale = getTimeScale ();
	if (!root || !scale)
		return -1;
	const bool shiftHeld = UController::instance () && (UController::instance ()->getModifiers () & 1);
	MEditCandidateList candidates (0, 50);
	GSelection* selection = getSelection ();
	if (selection)
		collectEventsInRange (candidates, selection);
	std::vector<std::pair<MEvent*, MEditContext*>> events;
	// Locked events are left out instead of stopping the nudge, and which lock counts depends on
	// the edit: the length lock for an edge, the position lock for the whole event.
	const uint32 refused = (startEdge || endEdge) ? MEvent::kLengthLocked : MEvent::kPositionLocked;
	for (int32 i = 0; i < candidates.count (); i++)
		if (!(candidates.getEvent (i)->getFlags () & refused))
			events.emplace_back (candidates.getEvent (i), candidates.getContext (i));
	if (events.empty ())
		return -1;

	// The step, in seconds.
	double step = 0.;
	TTime snapStep (secondsDomain, 0.);
	const bool hasStepLength = getSnapStep (snapStep) && snapStep.seconds () > 0.;
	// The end edge uses the plain snap step and never looks at the grid, so without a step length
	// it is refused.
	if (endEdge)
	{
		if (!hasStepLength)
			return -1;
		step = snapStep.seconds ();
	}
	else
	{
		// The step is the distance between two neighbouring grid points near the first event's
		// start, not the distance from the start to the grid. An event that lies off the grid
		// therefore keeps its offset: between points at 1.5 and 2.0 s the step is 0.5 s. The shift
		// by a microsecond takes the second point off the line the first one snapped to, before it
		// is snapped in turn.
		const double start = events.front ().second->getGlobalStart (events.front ().first);
		TTime a (secondsDomain, start), b (secondsDomain, start);
		if (left)
		{
			scale->snapToGrid (a, 0, true);
			b.setValue (a.getValue () >= 1e-6 ? a.getValue () - 1e-6 : a.getValue ());
			scale->snapToGrid (b, 1, true);
		}
		else
		{
			scale->snapToGrid (b, 0, true);
			a.setValue (b.getValue () + 1e-6);
			scale->snapToGrid (a, 2, true);
		}
		step = a.seconds () - b.seconds ();
		// Both points can fall together, for example when nudging left at time zero, where no
		// earlier point is tried. The snap step then stands in.
		if (step == 0. && hasStepLength)
			step = snapStep.seconds ();
	}
	if (step == 0.)
		return -1;
	if (left)
		step = -step;
	// A repeat multiplies the step measured once at the first event; the grid is not measured
	// again on the way.
	step *= times;

	// The whole selection stops together at the earliest time.
	if (!startEdge && !endEdge && step < 0.)
		for (auto& [event, context] : events)
		{
			// Any event already at zero refuses the nudge. Otherwise the step shrinks to what the
			// earliest event can go: with starts at 0.3 and 1.0 s, a step of -0.5 becomes -0.3 and
			// the events land at 0.0 and 0.7, their distance kept.
			const double start = context->getGlobalStart (event);
			if (start == 0.)
				return -1;
			if (start + step < 0.)
				step = -start;
		}

	MCommandPreparer preparer (root);
	eventviewer::OverlapCollector overlaps (preparer);
	for (auto& [event, context] : events)
	{
		if (!startEdge && !endEdge)
		{
			const double target = std::max (0., context->getGlobalStart (event) + step);
			preparer.moveEventInside (event, context, 0, -1, context->toLocalTime (target));
		}
		else
		{
			// The selection above asked only for the length lock when an edge is nudged. Size mode
			// 1 moves the edge's position too, so the position lock is asked for here.
			if (!timeviewmodel::isEditableAt (event, context) || (sizeMode == 1 && event->hasPositionLock ()))
				continue;
			double minStart = 0., maxStart = 0., minEnd = 0., maxEnd = 0.;
			event->getEditLimits (*context, startEdge, minStart, maxStart, minEnd, maxEnd);
			const double edge = startEdge ? context->getGlobalStart (event) : context->getGlobalEnd (event);
			// Each edge stops at its own event's limits, so edges of one selection may move by
			// different amounts: an end at 3.8 s with a step of 0.5 and a limit of 4.0 stops at
			// 4.0. The inner max keeps the upper bound from falling below the lower one, for which
			// std::clamp has no defined result.
			const double moved = startEdge ? std::clamp (edge + step, minStart, std::max (minStart, maxStart))
			                               : std::clamp (edge + step, minEnd, std::max (minEnd, maxEnd));
			if (startEdge)
			{
				const double local = context->toLocalTime (moved);
				// An edge already at its limit gets no command.
				if (local != event->getStart ())
					sizeMode == 1 ? preparer.moveStart (event, context, local) : preparer.sizeStart (event, context, local);
			}
			else if (moved != edge)
			{
				const double local = context->toLocalTime (moved);
				sizeMode == 1 ? preparer.moveEnd (event, context, local) : preparer.sizeEnd (event, context, local, nullptr);
			}
		}
		// Holding the modifier leaves the neighbours out of the overlap handling.
		if (!shiftHeld)
			overlaps.add (context, event, startEdge);
	}
	preparer.commitWithAction (action, translateText16 (u"Nudge"));

	TransportDevice* transport = TransportDevice::instance ();
	// The view follows the nudged events only while nothing plays, and only when the selection is
	// narrower than the visible part, since a wider one could not be shown whole. This comes after
	// the commit, so the rectangle is measured at the new places.
	if (!(transport && transport->isPlaying ()))
	{
		URect rect, visible;
		getVisibleRect (visible);
		if (selection && getSelectionRect (selection, rect) && rect.getWidth () < visible.getWidth ())
			makeRectVisible (rect, 0);
		// A stopped transport in edit mode is sent to the edge that was nudged, or to the
		// selection's grab point when whole events moved.
		if (transport && transport->isEditModeOn () && !transport->isRunning ())
		{
			auto locate = adoptPtr (new GAction ("Transport", startEdge ? "Locate Selection"
			                                                            : (endEdge ? "Locate Selection End"
			                                                                       : "Locate Selection Grab")));
			auto message = adoptPtr (new FMessage ("Interpret"));
			message->setObject ("Action", locate.get (), false);
			transport->handleMessage (message.get ());
		}
	}
	return 1;
}
