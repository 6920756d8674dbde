// The event viewer's edit operations: glue, split at the cursor and in the
// loop, delete, cut, copy, repeat and duplicate, move to the cursor, the
// stacking order, paste and the selection in the loop. Each edit gathers its
// commands in one MCommandPreparer on the current context's root and
// commits them as one step whose action is the command's own.
#include "editors/eventedit/meventviewer.h"

#include "editors/eventedit/meventviewersupport.h"
#include "editors/eventedit/pparamdialog.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mcommand.h"
#include "model/commands/mpostcommands.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"
#include "ui/dnd/uclipboard.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

/** The selection's events with their contexts. */
bool selectedCandidates (MEventViewer& viewer, MEditCandidateList& out)
{
	GSelection* selection = viewer.getSelection ();
	return selection && viewer.collectEventsInRange (out, selection) && out.count () > 0;
}

/** Some selected event passes the test. */
template <class Test> bool anySelected (MEventViewer& viewer, Test test)
{
	MEditCandidateList candidates (0, 50);
	if (!selectedCandidates (viewer, candidates))
		return false;
	for (int32 i = 0; i < candidates.count (); i++)
		if (MEvent* event = candidates.getEvent (i); event && test (event))
			return true;
	return false;
}

bool commitEdit (MCommandPreparer& preparer, GAction* action, const char16* title)
{
	if (preparer.isEmpty ())
		return false;
	return action ? preparer.commitWithAction (action, translateText16 (title)) : preparer.commit (translateText16 (title));
}

/** Start and end agree within 0.01 s: stacked events count as one. */
bool sameSpan (MEditContext* context, MEvent* a, MEvent* b)
{
	return std::fabs (context->getGlobalStart (a) - context->getGlobalStart (b)) < 0.01 &&
	       std::fabs (context->getGlobalEnd (a) - context->getGlobalEnd (b)) < 0.01;
}

} // namespace

//------------------------------------------------------------------------
// Where the edits look
//------------------------------------------------------------------------
double MEventViewer::getCursorSeconds ()
{
	PTimeEditController* edit = getTimeEditController ();
	return edit ? edit->getCursorTime ().seconds () : 0.;
}

bool MEventViewer::getLoopSeconds (double& left, double& right)
{
	TransportDevice* transport = TransportDevice::instance ();
	if (!transport)
		return false;
	left = transport->getLeftLocatorSeconds ();
	right = transport->getRightLocatorSeconds ();
	return true;
}

int32 MEventViewer::askRepeatCount ()
{
	int32 count = 1;
	bool shared = false;
	return runRepeatEventsDialog (count, shared) ? count : 0;
}

bool MEventViewer::copyCandidates (int32 copyMode, MEditCandidateList& source, MEditCandidateList& result)
{
	MContextCandidateList byContext;
	for (int32 i = 0; i < source.count (); i++)
		byContext.add (source.getEvent (i), source.getContext (i), false);
	bool any = false;
	for (int32 c = 0; c < byContext.countContexts (); c++)
	{
		MEditContext* context = byContext.getContext (c);
		MEditMethods* methods = context ? context->getContainerEditMethods () : nullptr;
		if (!methods)
			continue;
		CmArray group (0, 10);
		for (int32 i = 0; i < byContext.countAt (c); i++)
			group.add (byContext.getAt (c, i));
		CmArray copies (0, 10);
		copies.ownership = CmContainer::kOwns;
		if (!copyEvents (methods, group, copies, copyMode))
			continue;
		for (int32 i = 0; i < copies.size (); i++)
			if (auto* copy = FCast<MEvent> (copies.at (i)))
			{
				result.add (copy, context); // the list holds its own reference
				any = true;
			}
	}
	return any;
}

//------------------------------------------------------------------------
// Glue
//------------------------------------------------------------------------
namespace
{

/** The glue neighbour of event (global end `end`) for a click at t: the
 * first event of the same row starting at or after the end, unless an
 * event whose start or end lies nearer at or after t came before it. */
MEvent* glueNeighbour (MEventViewer& viewer, MEditContext* context, MEvent* event, double t)
{
	std::unique_ptr<MAccessor> it (viewer.newEventIterator (0, context));
	if (!it)
		return nullptr;
	const double end = context->getGlobalEnd (event);
	MEvent* fallback = nullptr;
	double nearest = 0.;
	while (MEvent* other = it->next ())
	{
		if (other == event || (other->getFlags () & MEvent::kLocked) || other->getVertical () != event->getVertical ())
			continue;
		const double start = context->getGlobalStart (other);
		if (start >= end && !fallback)
			return other;
		for (const double edge : {context->getGlobalEnd (other), start})
			if (edge >= t && (!fallback || edge - t < nearest))
			{
				fallback = other;
				nearest = edge - t;
			}
	}
	return fallback;
}

} // namespace

int32 MEventViewer::glue (GAction* action, bool query)
{
	auto* event = FCast<MEvent> (action->getObjectAttribute ("Object"));
	auto* point = FCast<UPoint> (action->getObjectAttribute ("Point"));
	if (query)
		return event && point ? -1 : 1;
	MEditContext* context = event ? findEventContext (event) : nullptr;
	MEditMethods* methods = context ? context->getContainerEditMethods () : nullptr;
	MRoot* root = getContextRoot ();
	if (!event || !point || !context || !methods || !root)
		return 1;
	const double t = timeAt (point->x);
	MCommandPreparer preparer (root);
	auto glueList = [&] (std::vector<MEvent*> list) {
		CmArray events (0, 10);
		for (MEvent* e : list)
			events.add (e);
		methods->glueEvents (preparer, events, *context, false);
	};
	if (action->getIntAttribute ("Glue All") > 0)
	{
		if (MEvent* next = glueNeighbour (*this, context, event, t))
		{
			std::vector<MEvent*> list{next};
			std::unique_ptr<MAccessor> it (newEventIterator (0, context));
			bool after = false;
			while (MEvent* other = it ? it->next () : nullptr)
			{
				if (after && other != event && other->getVertical () == event->getVertical ())
					list.push_back (other);
				after = after || other == next;
			}
			list.push_back (event);
			std::sort (list.begin (), list.end (), [] (MEvent* a, MEvent* b) { return a->getStart () < b->getStart (); });
			glueList (list);
		}
	}
	else if (action->getIntAttribute ("Glue Selected") <= 0)
	{
		if (MEvent* next = glueNeighbour (*this, context, event, t))
			glueList ({event, next});
	}
	else
	{
		MEditCandidateList candidates (0, 50);
		selectedCandidates (*this, candidates);
		std::vector<MEvent*> selected;
		for (int32 i = 0; i < candidates.count (); i++)
			if (candidates.getContext (i) == context)
				selected.push_back (candidates.getEvent (i));
		std::stable_sort (selected.begin (), selected.end (), [] (MEvent* a, MEvent* b) {
			return a->getVertical () != b->getVertical () ? a->getVertical () < b->getVertical ()
			                                              : a->getStart () < b->getStart ();
		});
		for (size_t i = 0; i < selected.size ();)
		{
			size_t j = i;
			while (j < selected.size () && selected[j]->getVertical () == selected[i]->getVertical ())
				j++;
			if (j - i >= 2)
				glueList (std::vector<MEvent*> (selected.begin () + long (i), selected.begin () + long (j)));
			else if (MEvent* next = glueNeighbour (*this, context, selected[i],
			                                       selected[i] == event ? t : context->getGlobalStart (selected[i])))
				glueList ({selected[i], next});
			i = j;
		}
	}
	commitEdit (preparer, action, u"Glue");
	return 1;
}

//------------------------------------------------------------------------
// Split at the cursor and in the loop
//------------------------------------------------------------------------
int32 MEventViewer::splitAtCursor (GAction* action, bool query, bool loop)
{
	double position = getCursorSeconds (), length = 0.;
	if (loop)
	{
		double left = 0., right = 0.;
		if (!getLoopSeconds (left, right) || right < left)
			return 0;
		position = left;
		length = right - left;
	}
	MRoot* root = getContextRoot ();
	if (!root)
		return query ? -1 : 0;
	MCommandPreparer preparer (root);
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* context = getContextAt (i);
		MEditMethods* methods = context ? context->getContainerEditMethods () : nullptr;
		if (!methods)
			continue;
		// The edit methods' split takes global seconds, as the range's split
		// does (local times cut a part that starts later at the wrong place,
		// or nowhere).
		for (const bool selectedOnly : {true, false})
		{
			std::unique_ptr<MAccessor> it (newEventIterator (0, context));
			const bool any = methods->splitRange (preparer, *context, query, selectedOnly, it.get (), position, length);
			if (query && any)
				return 1;
			// A take whose cut falls inside its crossfade stays whole (its
			// split would drop the piece there): refused whole and told, as
			// Split Range is, never passed over untold.
			if (!query && MEditMethods::keptWholeInCrossfade (preparer, *context, position, position + length, selectedOnly))
			{
				tellTimeInsideCrossfade ();
				return -1; // nothing committed: the preparer goes with its commands
			}
			// Outside a query the split answers true whether it cut or not:
			// what it prepared tells whether the selected events were cut,
			// else every event at the time is (none selected used to cut
			// nothing).
			if (!preparer.isEmpty ())
				break;
		}
	}
	if (query)
		return -1;
	return commitEdit (preparer, action, loop ? u"Split Loop" : u"Split at Cursor") ? 2 : 0;
}

//------------------------------------------------------------------------
// Delete, cut, copy
//------------------------------------------------------------------------
int32 MEventViewer::deleteEvents (GAction* action, bool query)
{
	GSelection* selection = getSelection ();
	MRoot* root = getContextRoot ();
	if (auto* object = FCast<MEvent> (action->getObjectAttribute ("Object")))
	{
		MEditContext* context = findEventContext (object);
		if (query || !context || !root || !object->canMove ())
			return -1;
		MCommandPreparer preparer (root);
		preparer.removeEvent (object, context, false, false);
		if (!commitEdit (preparer, action, u"Delete"))
			return 0;
		if (selection)
			selection->remove (object);
		return 1;
	}
	if (query)
		return anySelected (*this, [] (MEvent* e) { return e->canMove (); }) ? 1 : 0;
	MEditCandidateList candidates (0, 50);
	if (!selectedCandidates (*this, candidates) || !root)
		return 0;
	// The event after the last one deleted takes the selection.
	IPtr<MEvent> following;
	if (action->getIntAttribute ("MouseManipulation") == 0 && selection->getKind () == GSelection::kObjects)
	{
		MEvent* last = candidates.getEvent (candidates.count () - 1);
		MEditContext* context = candidates.getContext (candidates.count () - 1);
		std::unique_ptr<MAccessor> it (newEventIterator (0, context));
		bool passed = false;
		while (MEvent* event = it ? it->next () : nullptr)
		{
			if (passed && !candidates.contains (event))
			{
				following = IPtr<MEvent>::share (event);
				break;
			}
			passed = passed || event == last;
		}
	}
	MCommandPreparer preparer (root);
	beginSelectionChange (selection);
	for (int32 i = 0; i < candidates.count (); i++)
		if (MEvent* event = candidates.getEvent (i); event->canMove ())
		{
			selection->remove (event);
			preparer.removeEvent (event, candidates.getContext (i), false, false);
		}
	if (following)
		selection->add (following.get ());
	endSelectionChange (selection);
	return commitEdit (preparer, action, u"Delete") ? 1 : 0;
}

int32 MEventViewer::cutToClipboard (GAction* action, bool query)
{
	if (query)
		return deleteEvents (action, true);
	if (!copyToClipboard (action, false))
		return 0;
	return deleteEvents (action, false);
}

int32 MEventViewer::copyToClipboard (GAction* action, bool query)
{
	if (query)
		return anySelected (*this, [] (MEvent* e) { return e->canSize (); }) ? 1 : 0;
	auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (getSelection ()));
	if (!matrix)
		return 0;
	UClipboard::putObject (matrix.get ());
	return 1;
}

//------------------------------------------------------------------------
// Repeat and duplicate
//------------------------------------------------------------------------
int32 MEventViewer::repeatEvents (GAction* action, bool query, int32 count)
{
	GSelection* selection = getSelection ();
	if (hasDistinctPositions ())
		return 0;
	const bool isRange = selection && selection->getKind () == GSelection::kTimeRange;
	if (isRange && hasOption (kNoRangeEditing))
		return -1;
	if (query)
		return anySelected (*this, [] (MEvent* e) { return e->canSize (); }) ? 1 : 0;
	if (!selection || selection->count () == 0)
		return 0;
	if (count == 0)
	{
		count = int32 (action->getIntAttribute ("RepeatCount"));
		if (count < 1)
			count = askRepeatCount ();
	}
	if (count < 1)
		return -1;
	auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (selection));
	MRoot* root = getContextRoot ();
	MEditContext* current = MEditUnit::getContext ();
	if (!matrix || !root || !current)
		return -1;
	const bool musical = current->getDomain ().isMusical ();
	const MTransferMatrix::Range& span = musical ? matrix->getMusicalRange () : matrix->getLinearRange ();
	const double length = span.end - span.start;
	if (!(length > 0.))
		return 0; // nothing to lay side by side (a zero-length selection)
	auto* range = FCast<PRangeSelection> (selection);
	TTime oldStart, oldEnd;
	if (range)
		range->getRange (oldStart, oldEnd);
	beginSelectionChange (selection);
	if (!range)
		selection->removeAll ();
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	double position = span.end;
	bool placed = true;
	for (int32 i = 0; i < count && placed; i++)
	{
		const double seconds = musical ? current->ticksToSeconds (position) : position;
		placed = MEditUnit::buildEditCommand (*matrix, macro.get (), -1,
		                                      kTransferKeepPriorities | kTransferSelect, 2, seconds);
		position += length;
	}
	endSelectionChange (selection);
	if (!placed || macro->countCommands () == 0)
		return 0;
	if (range)
	{
		const double end = musical ? current->ticksToSeconds (position) : position;
		PRangeSelection* before = range->clone ();
		PRangeSelection* after = range->clone ();
		after->select (oldEnd, TTime (secondsDomain, end));
		macro->addCommand (new PRangeSelectionMoveCommand (root, before, after));
	}
	MCommandPreparer preparer (root, macro.get ());
	return commitEdit (preparer, action, u"Repeat") ? 1 : 0;
}

//------------------------------------------------------------------------
// Move to the cursor
//------------------------------------------------------------------------
int32 MEventViewer::moveToCursor (GAction* action, bool query)
{
	GSelection* selection = getSelection ();
	if (hasDistinctPositions () || !selection || selection->count () == 0)
		return -1;
	MEditCandidateList candidates (0, 50);
	selectedCandidates (*this, candidates);
	std::vector<std::pair<MEvent*, MEditContext*>> eligible;
	for (int32 i = 0; i < candidates.count (); i++)
	{
		MEvent* event = candidates.getEvent (i);
		MEditContext* context = candidates.getContext (i);
		MEvent* container = context ? context->getContainer () : nullptr;
		if (!context || (container && container->isLocked ()) || event->hasPositionLock ())
			continue;
		if (query)
			return 1;
		eligible.emplace_back (event, context);
	}
	if (eligible.empty ())
		return -1;
	auto reference = eligible.front ();
	for (auto& entry : eligible)
		if (entry.second->getGlobalStart (entry.first) < reference.second->getGlobalStart (reference.first))
			reference = entry;
	const double referenceStart = reference.second->getGlobalStart (reference.first);
	const double snap = reference.second->toGlobalLength (reference.first, reference.first->getSnapPosition ());
	const double target = std::max (0., getCursorSeconds () - snap);
	if (target == referenceStart)
		return 1;
	MRoot* root = getContextRoot ();
	if (!root)
		return -1;
	MCommandPreparer preparer (root);
	eventviewer::OverlapCollector overlaps (preparer);
	for (auto& [event, context] : eligible)
	{
		const double start = target + (context->getGlobalStart (event) - referenceStart);
		preparer.moveEventInside (event, context, 0, -1, context->toLocalTime (start));
		overlaps.add (context, event);
	}
	commitEdit (preparer, action, u"Move to Cursor");
	return 1;
}

//------------------------------------------------------------------------
// Stacking order
//------------------------------------------------------------------------
int32 MEventViewer::changeStacking (GAction* action, bool query, bool toFront)
{
	if (!hasViewFlag (kStacking))
		return 0;
	MEditContext* context = MEditUnit::getContext ();
	MEditCandidateList candidates (0, 50);
	selectedCandidates (*this, candidates);
	std::vector<MEvent*> events;
	for (int32 i = 0; i < candidates.count (); i++)
		if (candidates.getContext (i) == context && !(candidates.getEvent (i)->getFlags () & MEvent::kLocked))
			events.push_back (candidates.getEvent (i));
	if (query)
		return candidates.count () > 0 ? 1 : 0;
	MDataNode* node = context ? context->getDataNode () : nullptr;
	MRoot* root = getContextRoot ();
	if (events.empty () || !node || !root)
		return 0;
	std::stable_sort (events.begin (), events.end (), [] (MEvent* a, MEvent* b) {
		return a->getStart () != b->getStart () ? a->getStart () < b->getStart () : a->getPriority () < b->getPriority ();
	});
	// A run of events with the same span moves as one: its last stands for it.
	std::vector<MEvent*> moved;
	for (size_t i = 0; i < events.size (); i++)
		if (i + 1 == events.size () || !sameSpan (context, events[i], events[i + 1]))
			moved.push_back (events[i]);
	MCommandPreparer preparer (root);
	std::vector<IPtr<MEvent>> covered;
	for (MEvent* event : moved)
	{
		const int32 priority = toFront ? node->nextPriority () : node->previousPriority ();
		preparer.addCommand (new MPriorityCommand (event, node, priority));
		if (toFront)
			continue;
		std::unique_ptr<MAccessor> it (newEventIterator (0, context));
		while (MEvent* other = it ? it->next () : nullptr)
		{
			if (std::find (events.begin (), events.end (), other) != events.end () ||
			    context->getGlobalStart (other) == context->getGlobalStart (event))
				continue;
			const double overlap = std::min (context->getGlobalEnd (other), context->getGlobalEnd (event)) -
			                       std::max (context->getGlobalStart (other), context->getGlobalStart (event));
			if (overlap >= 0.01 && std::none_of (covered.begin (), covered.end (), [&] (auto& c) { return c == other; }))
				covered.push_back (IPtr<MEvent>::share (other));
		}
	}
	if (!commitEdit (preparer, action, toFront ? u"To Front" : u"Move to Back"))
		return 0;
	if (!toFront && !covered.empty ())
		if (GSelection* selection = getSelection ())
		{
			std::stable_sort (covered.begin (), covered.end (),
			                  [] (auto& a, auto& b) { return a->getPriority () > b->getPriority (); });
			beginSelectionChange (selection);
			selection->removeAll ();
			for (auto& event : covered)
				selection->add (event.get ());
			endSelectionChange (selection);
		}
	return 1;
}

//------------------------------------------------------------------------
// Paste and the selection in the loop
//------------------------------------------------------------------------
int32 MEventViewer::pasteAtCursor (GAction* action, bool query, bool insertTime)
{
	double time = getCursorSeconds ();
	URect visible;
	if (getVisibleRect (visible) && getTimeScale ())
		time = std::clamp (time, timeAt (visible.left), std::max (timeAt (visible.left), timeAt (visible.right)));
	return paste (getSelection (), action, insertTime, query, false, time);
}

int32 MEventViewer::selectInLoop (GAction* action, bool query)
{
	double left = 0., right = 0.;
	if (!getLoopSeconds (left, right))
		return -1;
	URect visible;
	if (getVisibleRect (visible) && getTimeScale ())
	{
		left = std::max (left, timeAt (visible.left));
		right = std::min (right, timeAt (visible.right));
	}
	if (!(right > left))
		return -1;
	GSelection* selection = getSelection ();
	if (!selection)
		return 0;
	if (auto* range = FCast<PRangeSelection> (selection))
	{
		if (query)
			return 1;
		beginSelectionChange (range);
		range->select (TTime (secondsDomain, left), TTime (secondsDomain, right));
		endSelectionChange (range);
		return 1;
	}
	if (!query && selection->count () > 0)
	{
		beginSelectionChange (selection);
		selection->removeAll ();
		endSelectionChange (selection);
	}
	bool found = false;
	if (!query)
		beginSelectionChange (selection);
	for (int32 i = 0; i < countContexts () && !(query && found); i++)
	{
		MEditContext* context = getContextAt (i);
		if (!context || !takesPart (context, true))
			continue;
		std::unique_ptr<MAccessor> it (newEventIterator (0, context));
		while (MEvent* event = it ? it->next () : nullptr)
		{
			const double start = context->getGlobalStart (event);
			if (start >= right - 1e-6)
				break;
			if (context->getGlobalEnd (event) <= left + 1e-6)
				continue;
			found = true;
			if (query)
				break;
			selection->add (event);
		}
	}
	if (query)
		return found ? 1 : 0;
	endSelectionChange (selection);
	return 1;
}
