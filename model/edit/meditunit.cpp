/*
 * Keeps the ordered list of contexts an editor works on and runs edits on the events in them. The
 * list holds a reference to each context and no context twice; its first entry is the current one,
 * and a change to the list raises the model revision. An edit gathers its events first, each with
 * the context that shows it, then adds commands to a preparer for the root and commits them under
 * one translated title. Reads of a node go through newEventIterator, so lane filters and the
 * unit's own preparation apply to them.
 */
#include "model/edit/meditunit.h"
#include "model/tracks/mlanenode.h"

#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mmodelrevision.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtracklink.h"
#include "model/edit/meventcontextfilter.h"
#include "model/edit/meventselection.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"
#include "objects/cmiterator.h"
#include "transport/time/ttime.h"
#include "components/applicationservices.h"
#include "values/interfaceservices.h"

#include <algorithm>

namespace {

const char16* unitTitle (const char16* text)
{
	return translateSourceText (text);
}

// Containers that stand for the content of other tracks: folder data
// events and their tracks, folder tracks and lane tracks.
bool isProxyContainer (MEvent* container)
{
	// A context without a container is not a proxy, so its events stay eligible.
	if (!container)
		return false;
	if (container->isVolatile () || container->isTypeOf ("MFolderTrack"))
		return true;
	MTrackLink* link = container->getTrackLink ();
	return link && link->isLaneTrack ();
}

// A linear search, needed for events that don't name a parent node.
bool nodeHolds (MDataNode* node, MEvent* event)
{
	const int32 count = node->countChildren ();
	for (int32 i = 0; i < count; i++)
		if (node->childAt (i) == event)
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------
// construction
//------------------------------------------------------------------------

MEditUnit::MEditUnit (MEditContext* first)
{
	// A null context leaves the unit empty, which the methods below allow for.
	if (first)
		appendContext (first);
}

MEditUnit::MEditUnit (const CmContainer& list)
{
	CmIterator* walk = list.newIterator ();
	// Entries that aren't contexts are passed over, and appendContext drops duplicates.
	while (walk && !walk->done ())
		if (auto* context = dynamic_cast<MEditContext*> (walk->next ()))
			appendContext (context);
	delete walk;
}

MEditUnit::MEditUnit (const MEditUnit& other) : currentContextOnly (other.currentContextOnly)
{
	// The copy shares the contexts and takes its own reference to each.
	for (MEditContext* context : other.contexts)
		appendContext (context);
}

MEditUnit::~MEditUnit ()
{
	// The list is emptied before the releases, so code that a release sets off and that asks this
	// unit finds no context instead of one already let go.
	std::vector<MEditContext*> held;
	held.swap (contexts);
	for (MEditContext* context : held)
		context->release ();
}

//------------------------------------------------------------------------
// contexts
//------------------------------------------------------------------------

bool MEditUnit::holdsContext (const MEditContext* context) const
{
	return context && std::find (contexts.begin (), contexts.end (), context) != contexts.end ();
}

MEditContext* MEditUnit::getContextAt (int32 index) const
{
	return index >= 0 && index < (int32)contexts.size () ? contexts[index] : nullptr;
}

bool MEditUnit::appendContext (MEditContext* context)
{
	// Refusing duplicates keeps one reference per entry, which the single release in removeContext
	// and in the destructor relies on.
	if (!context || holdsContext (context))
		return false;
	context->addRef ();
	contexts.push_back (context);
	raiseModelRevision (); // what the unit's readers keep goes
	return true;
}

bool MEditUnit::insertContextBefore (MEditContext* context, MEditContext* before)
{
	if (!context || holdsContext (context))
		return false;
	// The list is treated as a cycle, in which the place before the current context is the end.
	// With A B C, inserting X before A gives A B C X, and A stays current.
	if (before == getContext ())
		return appendContext (context);
	auto at = std::find (contexts.begin (), contexts.end (), before);
	if (at == contexts.end ())
		return false;
	// Taken only after the place is found, so a failed call leaves no extra reference.
	context->addRef ();
	contexts.insert (at, context);
	raiseModelRevision ();
	return true;
}

bool MEditUnit::removeContext (MEditContext* context)
{
	if (!holdsContext (context))
		return false;
	// The next context is made current first, so a unit in front tells both of the change. This
	// rotates the list: removing A from A B C goes through B C A to B C, and so the position is
	// looked up afterwards.
	if (context == getContext () && contexts.size () > 1)
		activateContext (contexts[1]);
	contexts.erase (std::find (contexts.begin (), contexts.end (), context));
	// Comes after the erase because it may drop the last reference. A caller that still needs the
	// context must hold its own.
	context->release ();
	raiseModelRevision ();
	return true;
}

void MEditUnit::tellActive (MEditContext* context, bool active)
{
	if (context)
		context->setActive (active, true);
}

bool MEditUnit::isFront () const
{
	// The service may be unset. The unit then counts as not in front, and its contexts aren't told
	// of activation.
	auto inFront = interfaceServices ().isInFrontWindow;
	return inFront && inFront (getView ());
}

bool MEditUnit::activateContext (MEditContext* context)
{
	auto at = context ? std::find (contexts.begin (), contexts.end (), context) : contexts.end ();
	if (at == contexts.end ())
		return false;
	// Already current: a success, with no messages and no new revision.
	if (at == contexts.begin ())
		return true;
	// Asked once, before the rotation, so that the message to the old context and the one to the
	// new are sent together or not at all.
	const bool front = isFront ();
	if (front)
		tellActive (getContext (), false);
	// A rotation: the references stay with the list, the cyclic order of
	// the others is kept (A B C D with C made current gives C D A B).
	std::rotate (contexts.begin (), at, contexts.end ());
	raiseModelRevision ();
	if (front)
		tellActive (getContext (), true);
	return true;
}

MEditContext* MEditUnit::findContext (MEvent* event, int32 options) const
{
	// No event stands for the current context, not for a failure.
	if (!event)
		return getContext ();
	// An event that names its parent node is matched by that node alone; the children are searched
	// only when it names none. The list is walked from the front, so the current context wins when
	// several show the same node.
	MDataNode* owner = event->getParentNode ();
	for (MEditContext* context : contexts)
	{
		MDataNode* node = context->getDataNode ();
		if (!node || !(owner ? node == owner : nodeHolds (node, event)))
			continue;
		// Asked of the matching context only: the test walks class names.
		if ((options & kSkipProxies) && isProxyContainer (context->getContainer ()))
			continue;
		return context;
	}
	return nullptr;
}

MAccessor* MEditUnit::newEventIterator (int32 flags, MEditContext* context)
{
	if (!context)
		context = getContext ();
	MDataNode* node = context ? context->getDataNode () : nullptr;
	// Null when there is no context or no node, so callers must check. They also release the
	// iterator when done.
	MAccessor* iterator = node ? node->newAccessor ((uint32)flags) : nullptr;
	// A lane's row shows only its lane's events (the lane keeps the filter).
	if (iterator)
		if (auto* lane = FCast<MLaneTrackEvent> (context->getContainer ()))
			iterator->setFilter (&lane->getLaneFilter ());
	// Runs last, so the unit's preparation sees an iterator that already has its lane filter.
	if (iterator)
		prepareEventIterator (iterator, context);
	return iterator;
}

MEditMethods* MEditUnit::getEditMethods (MEvent* event) const
{
	// The result can be null. The edits below then fall back on the standard methods.
	MEditContext* context = event ? findContext (event, 0) : getContext ();
	return context ? context->getContainerEditMethods () : nullptr;
}

bool MEditUnit::forEachEvent (EventVisitor visitor, void* userData)
{
	// Returns false only when a visitor stopped the walk; with nothing to visit the walk counts as
	// complete.
	if (!visitor)
		return true;
	// The list may change under a visitor that edits: walk a copy, held.
	std::vector<MEditContext*> walk (contexts);
	// A node shown by two contexts is walked once, and the visitor gets the earlier of them.
	std::vector<MDataNode*> visited;
	visited.reserve (walk.size ());
	// Keeps a context alive even if the visitor removes it from the unit.
	for (MEditContext* context : walk)
		context->addRef ();
	bool complete = true;
	for (MEditContext* context : walk)
	{
		MDataNode* node = context->getDataNode ();
		if (!node || std::find (visited.begin (), visited.end (), node) != visited.end ())
			continue;
		visited.push_back (node);
		MAccessor* iterator = newEventIterator (MAccessor::kRead, context);
		if (!iterator)
			continue;
		while (!iterator->isDone ())
		{
			MEvent* event = iterator->next ();
			if (event && !visitor (event, context, userData))
			{
				complete = false;
				break;
			}
		}
		// Released before the loop is left, so a stopped walk gives its iterator back as well.
		iterator->release ();
		if (!complete)
			break;
	}
	for (MEditContext* context : walk)
		context->release ();
	return complete;
}

int32 MEditUnit::getContextRow (MEditContext* context) const
{
	MEvent* track = context ? context->getTrackEvent () : nullptr;
	// Row 0 is also the answer without a track, so it doesn't prove that the context lies in the
	// first row.
	return track ? track->getVertical () : 0;
}

bool MEditUnit::containsContext (MEditContext* context) const
{
	if (context && context == getContext ())
		return true;
	// Not a test of membership: unless the unit is limited to its current context, the answer is
	// yes even for a context it doesn't hold. holdsContext tests that.
	return !currentContextOnly;
}

bool MEditUnit::copyEvents (MEditMethods* methods, const CmContainer& sources, CmContainer& copies, int32 copyMode)
{
	MRoot* root = getContextRoot ();
	if (!methods || !root)
		return false;
	return methods->copyChildren (root, sources, copies, copyMode, false);
}

MRoot* MEditUnit::getContextRoot () const
{
	MEditContext* context = getContext ();
	// A root of another type gives null, and the edits then change nothing.
	return context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
}

void MEditUnit::getContextStartTime (MEditContext* context, TTime& time) const
{
	// The caller's time keeps its value here.
	if (!context)
		return;
	MEditContext* parent = context->getParent ();
	MEvent* container = context->getContainer ();
	// A container with an offset is placed by its parent context, in seconds. Otherwise the
	// context's own origin is taken as it is.
	if (parent && container && container->getOffset () != 0.)
		time.assign (TTime (secondsDomain, parent->getGlobalStart (container)));
	else
		time.assign (context->getOriginTime ());
}

//------------------------------------------------------------------------
// collecting
//------------------------------------------------------------------------

bool MEditUnit::collectEventsInRange (MEditCandidateList& candidates, GSelection* selection,
                                      const MEventContextFilter* filter)
{
	// An event selection of flags is read straight off its unit's walk
	// instead of through a list of the selected events built first; the
	// context depends on the node holding the event alone, so it is looked
	// up once a node, not once an event.
	if (auto* flagged = dynamic_cast<MEventSelection*> (selection); flagged && flagged->getUnit ())
	{
		MDataNode* lastNode = nullptr;
		MEditContext* lastContext = nullptr;
		// The walk is that of the selection's unit, while the contexts are looked up in this one.
		// An event this unit doesn't show, or shows only through a proxy, is left out.
		flagged->getUnit ()->forEach ([&] (MEvent* event, MEditContext*) {
			if (!event->isSelected ())
				return true;
			MDataNode* node = event->getParentNode ();
			// Events in a row from one node share a lookup: nodes P, P, Q take two. Those without
			// a node are looked up one by one, since two of them may belong to different contexts.
			if (!node || node != lastNode)
			{
				lastNode = node;
				lastContext = findContext (event, kSkipProxies);
			}
			if (lastContext && !(filter && !filter->accept (event, lastContext)))
				candidates.add (event, lastContext);
			return true;
		});
		// Counts the whole list, including candidates the caller had put in before.
		return candidates.count () > 0;
	}
	if (selection)
	{
		CmIterator* walk = selection->newIterator ();
		while (walk && !walk->done ())
		{
			// A selection can hold objects that aren't events; they are passed over.
			auto* event = dynamic_cast<MEvent*> (walk->next ());
			if (!event)
				continue;
			MEditContext* context = findContext (event, kSkipProxies);
			if (!context || (filter && !filter->accept (event, context)))
				continue;
			candidates.add (event, context);
		}
		delete walk;
	}
	return candidates.count () > 0;
}

GSelection* MEditUnit::findEventSelection ()
{
	if (!getView ())
		return nullptr;
	GSelection* selection = getSelection ();
	// Other kinds, such as a time range, give null, which makes muting and inverting answer -1.
	return selection && selection->getKind () == GSelection::kObjects ? selection : nullptr;
}

//------------------------------------------------------------------------
// the selection edits
//------------------------------------------------------------------------

int32 MEditUnit::colorizeSelection (GAction* action)
{
	GSelection* selection = getView () ? getSelection () : nullptr;
	MRoot* root = getContextRoot ();
	if (!selection || !root)
		return 1;
	MCommandPreparer preparer (root);
	// Without an action the colour index is 0.
	const int32 index = action ? (int32)action->getIntAttribute ("ColorIndex") : 0;
	if (!selection->isEmpty ())
	{
		MEditCandidateList selected;
		collectEventsInRange (selected, selection);
		// Each candidate was added with a context, so getContext needs no null test here.
		for (int32 i = 0; i < selected.count (); i++)
			preparer.addCommand (
			    new MColorCommand (selected.getEvent (i), index, selected.getContext (i)->getDataNode ()));
		preparer.commit (unitTitle (u"Colorize Events"));
	}
	return 1;
}

int32 MEditUnit::deleteEventsFrom (double time)
{
	MEditContext* context = getContext ();
	MRoot* root = getContextRoot ();
	if (!context || !root)
		return 1;
	// Gathered first: the read iterator must be gone before the step runs.
	std::vector<MEvent*> doomed;
	if (MAccessor* iterator = newEventIterator (MAccessor::kRead, context))
	{
		while (!iterator->isDone ())
		{
			MEvent* event = iterator->next ();
			// The start decides, and an event exactly at the time goes too. For time 4 an event
			// from 3.5 to 6 stays whole and one at 4 is removed. Events that can't move are kept.
			if (event && event->canMove () && context->getGlobalStart (event) >= time)
				doomed.push_back (event);
		}
		iterator->release ();
	}
	MCommandPreparer preparer (root);
	MEditMethods* methods = context->getContainerEditMethods ();
	if (!methods)
		methods = &MEditMethods::standard ();
	for (MEvent* event : doomed)
		methods->removeEvent (preparer, *context, event);
	preparer.commit (unitTitle (u"Delete"));
	return 1;
}

// Mode 0 mutes, mode 1 unmutes and mode 2 flips each event. A query changes nothing and answers 1
// if some event would be handled, 0 if none; -1 means there is no event selection.
int32 MEditUnit::muteSelection (GAction* action, int32 mode, bool query)
{
	GSelection* selection = findEventSelection ();
	if (!selection)
		return -1;
	MEditCandidateList selected;
	collectEventsInRange (selected, selection);
	MRoot* root = getContextRoot ();
	std::vector<std::pair<MEvent*, MEditContext*>> considered;
	for (int32 i = 0; i < selected.count (); i++)
	{
		MEvent* event = selected.getEvent (i);
		MEditContext* context = selected.getContext (i);
		if (!event->canChangeAttributes ())
			continue;
		// Events already in the wanted state are passed over; mode 2 passes over none here.
		if ((mode == 0 && event->isMuted ()) || (mode == 1 && !event->isMuted ()))
			continue;
		MEvent* track = context->getTrackEvent ();
		if (track && track->isLocked ())
			continue;
		if (query)
			return 1;
		considered.emplace_back (event, context);
	}
	if (query)
		return 0;
	// Tested after the query has answered, so a query works without a root.
	if (!root)
		return 1;
	bool anyWasMuted = false;
	bool anyWasUnmuted = false;
	MCommandPreparer preparer (root);
	for (auto& [event, context] : considered)
	{
		// Read before the change, because the title depends on the old state.
		const bool wasMuted = event->isMuted ();
		const bool mute = mode == 2 ? !wasMuted : mode == 0;
		MEditMethods* methods = context->getContainerEditMethods ();
		if (!methods)
			methods = &MEditMethods::standard ();
		// Only events whose methods accepted the change count towards the title.
		if (methods->setMuted (preparer, *context, event, mute))
			(wasMuted ? anyWasMuted : anyWasUnmuted) = true;
	}
	// Flipping one muted and one unmuted event sets both marks and gives the combined title. If
	// only muted ones changed, it reads as unmuting.
	const char16* title = !anyWasMuted ? u"Mute Events" : !anyWasUnmuted ? u"Unmute Events" : u"Mute / Unmute Events";
	if (action)
		preparer.commitWithAction (action, unitTitle (title));
	else
		preparer.commit (unitTitle (title));
	return 1;
}

int32 MEditUnit::invertSelection (bool query)
{
	GSelection* selection = findEventSelection ();
	if (!selection)
		return -1;
	if (query)
		return 1;
	// Begin and end must stay paired, so nothing returns between them.
	beginSelectionChange (selection);
	// Through the unit's walk, so views that walk other lists than their
	// contexts' (the track view list) invert what they show; a list shown
	// by two contexts is walked, and so inverted, once.
	forEach ([this] (MEvent* event, MEditContext* context) {
		if (!containsContext (context))
			return true;
		// An event that isn't editable can lose its selection but can't gain one.
		if (event->isSelected ())
			event->setSelected (false);
		else if (event->isEditable ())
			event->setSelected (true);
		return true;
	});
	// The flags changed behind the selection's count.
	selection->reset ();
	endSelectionChange (selection);
	return 1;
}
