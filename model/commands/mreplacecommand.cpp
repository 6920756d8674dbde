/*
 * Swaps sets of events in a list node and keeps virtual groups in step with the swap. Do and undo
 * share one routine, replace, which checks that the swap is possible, records the command as
 * pending, updates the groups and then exchanges the events under a write accessor. A split first
 * cuts its event into pieces and then takes the same path. Commands of one edit share static
 * bookkeeping that maps each replaced group to its successors, so pieces from different lists can
 * meet in the same new group. flushPending ends that phase and empties the bookkeeping.
 */
#include "model/commands/mreplacecommand.h"

#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meventrecords.h"
#include "model/nodes/mlistnode.h"
#include "model/parts/mvirtualgroup.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"

#include <algorithm>

DEFINE_COMMAND_CLASS (MReplaceCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSplitCommand, &MReplaceCommand::metaClass, 0);

namespace
{

// The end of the last segment of a split group.
constexpr double kEndOfTime = 1e50;

/** The process-wide bookkeeping of replacements (main thread, no lock). */
struct Bookkeeping
{
	std::vector<MReplaceCommand*> pending; ///< borrowed: commands leave as they go
	// Maps a replaced group to the groups that take its place. Later commands that replace other
	// members of the same group find the entry and join these successors.
	std::vector<std::pair<IPtr<MEvent>, std::vector<IPtr<MEvent>>>> association;
	// Replaced groups wait here after a first do; formGroups only queues them and flushPending
	// takes them off their roots.
	std::vector<IPtr<MEvent>> groupsToRemove;
};

Bookkeeping& bookkeeping ()
{
	static Bookkeeping data;
	return data;
}

bool holds (const std::vector<IPtr<MEvent>>& list, MEvent* event)
{
	return std::any_of (list.begin (), list.end (), [event] (const IPtr<MEvent>& e) { return e.get () == event; });
}

bool erase (std::vector<IPtr<MEvent>>& list, MEvent* event)
{
	// Removes the first match by pointer only.
	auto found = std::find_if (list.begin (), list.end (), [event] (const IPtr<MEvent>& e) { return e.get () == event; });
	if (found == list.end ())
		return false;
	list.erase (found);
	return true;
}

MRoot* rootOfGroup (MEvent* groupEvent)
{
	return groupEvent ? MCommandSupport::rootOf (groupEvent->getChildNode ()) : nullptr;
}

/** The event's span in seconds through its list's domain. */
void spanOf (MEvent* event, MDataNode* fallback, double& start, double& end)
{
	// A new event has no parent yet, so the command's node supplies the time domain; with neither,
	// times are taken as seconds.
	MDataNode* node = event->getParentNode () ? event->getParentNode () : fallback;
	const TTimeDomain& domain = node ? node->getDomain () : secondsDomain;
	start = TTimeDomain::convert (domain, secondsDomain, event->getStart ());
	// Converts the end position and not the length, because a length alone has no fixed value in
	// seconds where the domain is not linear.
	end = TTimeDomain::convert (domain, secondsDomain, event->getStart () + event->getLength ());
}

double floatOf (MEvent* event, uint32 key, double fallback)
{
	FIntIDAttribute* value = event->findAttribute (key);
	return value ? value->getFloat () : fallback;
}

} // namespace

// ---- MReplaceCommand ----

MReplaceCommand::MReplaceCommand (MListNode* node, MEvent* oldEvent, MEvent* newEvent)
    : node (IPtr<MListNode>::share (node))
{
	// The old event goes first, since addNewEvent looks it up to find the root.
	if (oldEvent)
		addOldEvent (oldEvent);
	if (newEvent)
		addNewEvent (newEvent);
}

// The followers are not copied, as a forward run records them anew. The copy is not on the pending
// list until it runs itself.
MReplaceCommand::MReplaceCommand (const MReplaceCommand& other)
    : MCommand (other), node (other.node), newEvents (other.newEvents), oldEvents (other.oldEvents),
      createdGroups (other.createdGroups), removedGroups (other.removedGroups), keepChangeFlag (other.keepChangeFlag)
{
}

MReplaceCommand::~MReplaceCommand ()
{
	// The pending list holds plain pointers, so a command left in it would be used after its end
	// by findReplacements or flushPending.
	auto& pending = bookkeeping ().pending;
	pending.erase (std::remove (pending.begin (), pending.end (), this), pending.end ());
}

MEvent* MReplaceCommand::getOldEvent (int32 index) const
{
	// An index out of range gives null, which lets addNewEvent ask for event 0 of an empty list.
	return index >= 0 && index < (int32)oldEvents.size () ? oldEvents[index].get () : nullptr;
}

MEvent* MReplaceCommand::getNewEvent (int32 index) const
{
	return index >= 0 && index < (int32)newEvents.size () ? newEvents[index].get () : nullptr;
}

MEvent* MReplaceCommand::getCreatedGroup (int32 index) const
{
	return index >= 0 && index < (int32)createdGroups.size () ? createdGroups[index].get () : nullptr;
}

void MReplaceCommand::addOldEvent (MEvent* event)
{
	if (event)
		oldEvents.push_back (IPtr<MEvent>::share (event));
}

void MReplaceCommand::addNewEvent (MEvent* event)
{
	if (!event)
		return;
	newEvents.push_back (IPtr<MEvent>::share (event));
	MEvent* first = getOldEvent (0);
	// With no old event, or one without a node owner, the new event is stored but not attached.
	if (MRootLink* root = first ? first->getNodeOwner () : nullptr)
		event->attachToRoot (root);
}

// Puts each ungrouped new event into one of the candidates, the successors of one replaced group,
// and creates groups where none fits. Segments made for a split are matched by their stored
// bounds, other groups by the span of their first member.
void MReplaceCommand::placeInGroups (MRoot& root, std::vector<IPtr<MEvent>>& candidates, bool newToAssociation)
{
	const std::vector<double>* times = getSplitTimes ();
	const bool split = times && !times->empty ();
	// Recorded twice on purpose: in the candidates so that later events can join it, and in
	// createdGroups so that undo and redo can unlist and list it.
	auto ownGroup = [&] (MEvent* event) {
		MEvent* group = root.createVirtualGroup (nullptr);
		candidates.push_back (IPtr<MEvent>::share (group));
		createdGroups.push_back (IPtr<MEvent>::share (group));
		group->getChildNode ()->insertChild (event);
	};
	for (const IPtr<MEvent>& event : newEvents)
	{
		// Keeps an event from entering a second group.
		if (event->getFlags () & MEvent::kGrouped)
			continue;
		// The first command to meet a group gives each piece its own successor. If it leaves
		// pieces at [0, 4] and [8, 10], two groups arise, and a later command's piece at [0, 4]
		// overlaps the first by 4 and joins it.
		if (newToAssociation && !split)
		{
			ownGroup (event.get ());
			continue;
		}
		double start = 0, end = 0;
		spanOf (event.get (), node.get (), start, end);
		MEvent* best = nullptr;
		double bestOverlap = 0.;
		for (const IPtr<MEvent>& group : candidates)
		{
			double low = 0, high = 0;
			if (split)
			{
				// Split at 4, the segments are [0, 4] and [4, kEndOfTime]. A piece at [4, 10]
				// overlaps them by 0 and 6 and goes into the second.
				low = floatOf (group.get (), kGroupBeginKey, 0.);
				high = floatOf (group.get (), kGroupEndKey, kEndOfTime);
			}
			else
			{
				MDataNode* members = group->getChildNode ();
				MEvent* first = members ? members->childAt (0) : nullptr;
				// An empty group has no span to compare with.
				if (!first)
					continue;
				spanOf (first, node.get (), low, high);
			}
			const double overlap = std::min (end, high) - std::max (start, low);
			// The overlap must be above zero, so events that only touch do not share a group;
			// among equal overlaps the first candidate wins.
			if (overlap > bestOverlap)
			{
				best = group.get ();
				bestOverlap = overlap;
			}
		}
		// The search loop has ended here, so ownGroup may append to the candidates. In a split, a
		// piece that meets no segment stays ungrouped.
		if (best)
			best->getChildNode ()->insertChild (event.get ());
		else if (!split)
			ownGroup (event.get ());
	}
}

// Runs on the first do only. Does nothing if a new event already belongs to a group; otherwise it
// finds or creates the successors for each grouped old event and hands them to placeInGroups.
void MReplaceCommand::formGroups (MRoot& root)
{
	for (const IPtr<MEvent>& event : newEvents)
		if (event->getFlags () & MEvent::kGrouped)
			return;
	Bookkeeping& books = bookkeeping ();
	const std::vector<double>* times = getSplitTimes ();
	for (const IPtr<MEvent>& old : std::vector<IPtr<MEvent>> (oldEvents))
	{
		if (!(old->getFlags () & MEvent::kGrouped))
			continue;
		MEvent* group = root.findVirtualGroupOf (old.get ());
		if (!group)
			continue;
		auto entry = std::find_if (books.association.begin (), books.association.end (),
		                           [group] (const auto& item) { return item.first.get () == group; });
		bool newToAssociation = false;
		// Only the command that meets the group first records its removal, so it is queued once
		// and only that command lists it again on undo.
		if (entry == books.association.end ())
		{
			newToAssociation = true;
			books.association.emplace_back (IPtr<MEvent>::share (group), std::vector<IPtr<MEvent>> ());
			// Looked up again because emplace_back may move the storage and leave the old iterator
			// invalid.
			entry = books.association.end () - 1;
			removedGroups.push_back (IPtr<MEvent>::share (group));
			books.groupsToRemove.push_back (IPtr<MEvent>::share (group));
			if (times && !times->empty ())
			{
				double low = 0.;
				// One more segment than there are times: times 2 and 5 give [0, 2], [2, 5] and [5,
				// kEndOfTime].
				for (size_t i = 0; i <= times->size (); i++)
				{
					const double high = i < times->size () ? (*times)[i] : kEndOfTime;
					MEvent* segment = root.createVirtualGroup (group->getNodeName ());
					segment->setFloat (kGroupBeginKey, low);
					segment->setFloat (kGroupEndKey, high);
					entry->second.push_back (IPtr<MEvent>::share (segment));
					createdGroups.push_back (IPtr<MEvent>::share (segment));
					low = high;
				}
			}
		}
		placeInGroups (root, entry->second, newToAssociation);
	}
}

bool MReplaceCommand::replace (bool forwards)
{
	if (!node)
		return false;
	// Undo is the same exchange with the two sets swapped.
	std::vector<IPtr<MEvent>>& outgoing = forwards ? oldEvents : newEvents;
	std::vector<IPtr<MEvent>>& incoming = forwards ? newEvents : oldEvents;
	// Nothing changes unless all of it can: the outgoing events stand in the
	// node and the incoming ones stand nowhere.
	for (const IPtr<MEvent>& event : outgoing)
		if (!node->holds (event.get ()))
			return false;
	for (const IPtr<MEvent>& event : incoming)
		if (!MEventRecords::isLooseEvent (event.get ()))
			return false;

	auto& pending = bookkeeping ().pending;
	// A command done and undone before the next flush is listed once. Registering after the checks
	// keeps a refused exchange off the list.
	if (std::find (pending.begin (), pending.end (), this) == pending.end ())
		pending.push_back (this);

	if (MRoot* root = MCommandSupport::rootOf (node.get ()))
	{
		// Groups are formed once. Redo and undo reuse the same group objects: created groups are
		// listed going forwards and unlisted going back, removed groups the other way round.
		if (forwards && getState () == GActionState::kNew)
			formGroups (*root);
		else
		{
			for (const IPtr<MEvent>& group : createdGroups)
			{
				if (forwards)
					MCommandSupport::listGroup (*root, group.get ());
				else
					MCommandSupport::unlistGroup (*root, group.get ());
				MCommandSupport::refreshGroupMembers (group.get ());
			}
			for (const IPtr<MEvent>& group : removedGroups)
			{
				if (forwards)
					MCommandSupport::unlistGroup (*root, group.get ());
				else
					MCommandSupport::listGroup (*root, group.get ());
				MCommandSupport::refreshGroupMembers (group.get ());
			}
		}
	}

	const bool current = MCommandSupport::isCurrentProject (node.get ());
	// Events are deactivated while they still stand in the node, and the incoming ones are
	// activated only after they have been inserted.
	if (current)
		for (const IPtr<MEvent>& event : outgoing)
			event->deactivate ();
	uint32 remembered = 0;
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kWrite));
		if (!accessor)
			return false;
		// Read before the first removal, to tell a mark that was already there from one this
		// exchange causes.
		remembered = node->getChanges ();
		if (forwards)
			oldFollowers.assign (oldEvents.size (), nullptr);
		for (size_t i = 0; i < outgoing.size (); i++)
		{
			MEvent* event = outgoing[i].get ();
			// Taken just before the event leaves. Replacing A and B in the order A, B, C records B
			// for A and C for B; undo then puts B beside C and A beside B.
			if (forwards)
				oldFollowers[i] = IPtr<MEvent>::share (accessor->followerOf (event));
			// The command's own reference keeps the event alive after the node's is released, so
			// undo can insert it again.
			if (accessor->remove (event))
			{
				event->invalidateInstanceCounts ();
				event->release (); // the node's reference
			}
		}
		// The old events go back where they stood, the last first (each may
		// be the follower of the one before it).
		for (size_t n = 0; n < incoming.size (); n++)
		{
			const size_t i = forwards ? n : incoming.size () - 1 - n;
			MEvent* event = incoming[i].get ();
			// This reference is for the node and is taken back below if the event could not be
			// placed.
			event->addRef ();
			const bool placed = forwards ? accessor->insert (event)
			                             : accessor->insertBeside (i < oldFollowers.size () ? oldFollowers[i].get () : nullptr, event);
			if (placed)
				event->invalidateInstanceCounts ();
			else
				event->release ();
		}
	}
	// Comes after the accessor's block has closed. The mark is cleared only if this exchange set
	// it and the command does not ask to keep it; an earlier mark stays for whoever still has to
	// handle it.
	if (!(remembered & MDataNode::kChildVisible) && keepChangeFlag == 0)
		node->clearChanged (MDataNode::kChildVisible);
	if (current)
		for (const IPtr<MEvent>& event : incoming)
			event->activate ();
	return true;
}

bool MReplaceCommand::doIt ()
{
	return replace (true);
}

bool MReplaceCommand::undoIt ()
{
	return replace (false);
}

void MReplaceCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (nodes && node)
		nodes->add (node.get ());
	if (!events)
		return;
	// Both sides are reported whether the command is done or undone.
	for (const IPtr<MEvent>& event : oldEvents)
		events->add (event.get ());
	for (const IPtr<MEvent>& event : newEvents)
		events->add (event.get ());
}

bool MReplaceCommand::acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed)
{
	if (mode != GActionFilterMode::kStrip)
		return MCommand::acceptFilter (filter, mode, removed);
	if (!filter)
		return false;
	// The whole command goes, so the lists stay as they are and nothing is added to removed.
	if (node && filter->matches (node.get ()))
		return true;
	// The index stays put after an erase because the next entry slides into its place. The
	// parallel list loses the same index, which keeps each old event paired with its follower;
	// before a first run it is empty and is left alone.
	auto prune = [&] (std::vector<IPtr<MEvent>>& list, std::vector<IPtr<MEvent>>* parallel) {
		for (size_t i = 0; i < list.size ();)
		{
			if (!filter->matches (list[i].get ()))
			{
				i++;
				continue;
			}
			if (removed)
				removed->add (IPtr<FUnknown>::share (static_cast<FObject*> (list[i].get ())));
			list.erase (list.begin () + (ptrdiff_t)i);
			if (parallel && i < parallel->size ())
				parallel->erase (parallel->begin () + (ptrdiff_t)i);
		}
	};
	prune (oldEvents, &oldFollowers);
	prune (newEvents, nullptr);
	return oldEvents.empty () && newEvents.empty ();
}

bool MReplaceCommand::findReplacements (MEvent* event, CmContainer& list)
{
	bool matched = false;
	for (MReplaceCommand* command : bookkeeping ().pending)
	{
		// The state decides the direction: after a do the new events stand for the old ones, after
		// an undo the old ones stand for the new.
		const bool done = command->getState () == GActionState::kDone;
		const std::vector<IPtr<MEvent>>& source = done ? command->oldEvents : command->newEvents;
		const std::vector<IPtr<MEvent>>& result = done ? command->newEvents : command->oldEvents;
		if (event && !holds (source, event))
			continue;
		matched = true;
		for (const IPtr<MEvent>& replacement : result)
			list.add (replacement.get ());
	}
	return matched;
}

void MReplaceCommand::selectReplacements (MEvent* event)
{
	CmArray found (0, 10);
	// Gathers everything first, so selecting does not happen during the walk over the pending
	// commands.
	findReplacements (event, found);
	for (int32 i = 0; i < found.size (); i++)
		if (MEvent* replacement = FCast<MEvent> (found.at (i)))
			replacement->setSelected (true);
}

int32 MReplaceCommand::countPending ()
{
	return (int32)bookkeeping ().pending.size ();
}

void MReplaceCommand::flushPending ()
{
	Bookkeeping& books = bookkeeping ();
	// Moved into a local, so the shared map is empty while the groups are worked on and the local
	// references keep them alive.
	auto association = std::move (books.association);
	books.association.clear ();
	for (auto& entry : association)
		for (IPtr<MEvent>& group : entry.second)
		{
			MRoot* root = rootOfGroup (group.get ());
			// Skips groups no longer listed in a root, such as those an undo has unlisted.
			if (!root || !root->hasVirtualGroup (group.get ()))
				continue;
			group->removeAttribute (kGroupBeginKey);
			group->removeAttribute (kGroupEndKey);
			// The bounds served only to match pieces to segments; a group that still has several
			// members stays listed without them.
			if (group->countChildren () > 1)
				continue;
			// A group of one member or none is no group.
			for (MReplaceCommand* command : books.pending)
				erase (command->createdGroups, group.get ());
			// The pending commands have dropped the group by now, so a later undo or redo does not
			// list it again.
			MCommandSupport::unlistGroup (*root, group.get ());
		}
	auto toRemove = std::move (books.groupsToRemove);
	books.groupsToRemove.clear ();
	for (IPtr<MEvent>& group : toRemove)
		if (MRoot* root = rootOfGroup (group.get ()); root && MCommandSupport::unlistGroup (*root, group.get ()))
			MCommandSupport::refreshGroupMembers (group.get ());
	// Cleared last, because the loop above still needs the commands to drop dissolved groups from
	// them.
	books.pending.clear ();
}

// ---- MSplitCommand ----

MSplitCommand::MSplitCommand (MListNode* node, MEvent* oldEvent, MEvent* first, MEvent* second)
    : MReplaceCommand (node, oldEvent, nullptr)
{
	// With ready pieces there is no context and no split time, so doIt skips the cutting and
	// groups are matched as in a plain replacement.
	keepChangeFlag = 0;
	if (first)
		addNewEvent (first);
	if (second)
		addNewEvent (second);
}

MSplitCommand::MSplitCommand (MEvent* event, MContext* context, double time)
{
	keepChangeFlag = 0;
	if (context)
	{
		// The clone keeps the cut independent of later changes to the caller's context object.
		this->context = IPtr<MContext>::adopt (static_cast<MContext*> (context->clone ()));
		node = IPtr<MListNode>::share (FCast<MListNode> (context->getDataNode ()));
	}
	// Without a list from the context, the event's own parent is used.
	if (!node && event)
		node = IPtr<MListNode>::share (FCast<MListNode> (event->getParentNode ()));
	addOldEvent (event);
	splitTimes.push_back (time);
}

MSplitCommand::MSplitCommand (const MSplitCommand& other)
    : MReplaceCommand (other), context (other.context), splitTimes (other.splitTimes)
{
}

void MSplitCommand::addNewEvent (MEvent* event)
{
	MReplaceCommand::addNewEvent (event);
}

void MSplitCommand::addSplitTime (double time)
{
	// Adding 3 to 2 and 5 gives 2, 3, 5. cutPieces relies on this order, since it cuts from left
	// to right.
	auto at = std::lower_bound (splitTimes.begin (), splitTimes.end (), time);
	if (at != splitTimes.end () && *at == time)
		return;
	splitTimes.insert (at, time);
}

// Cuts at each time in turn and carries on with the right part. An event at [0, 10] with times 2
// and 5 becomes [0, 2] and [2, 10], then [2, 5] and [5, 10], which leaves three new events.
bool MSplitCommand::cutPieces ()
{
	MEvent* whole = getOldEvent (0);
	if (!whole)
		return false;
	// The selection passes to the right piece for a single cut only.
	const bool selectRight = whole->isSelected () && splitTimes.size () == 1;
	IPtr<MEvent> piece = IPtr<MEvent>::share (whole);
	for (double time : splitTimes)
	{
		MEvent* first = nullptr;
		MEvent* second = nullptr;
		// A cut the pieces do not add up to the whole in (a fade cut short,
		// a piece dropped) is a visible change: the track's playback is
		// collected anew. Left unmarked, the track played the whole event on.
		if (!piece->splitKeepsContent (*context, time))
			keepChangeFlag = 1;
		const bool cut = piece->split (*context, first, second, time);
		if (!cut)
		{
			const double start = context->getGlobalStart (whole);
			const double end = context->getGlobalEnd (whole);
			// For a grouped event at [6, 9] and a cut at 4, the copy becomes the only new event
			// and joins the segment from 4 on. A time exactly on the start or end does not count
			// as outside.
			if (splitTimes.size () == 1 && (whole->getFlags () & MEvent::kGrouped) && (time < start || time > end))
			{
				// A member outside the time keeps its group whole: a copy stands in.
				IPtr<MEvent> copy = IPtr<MEvent>::adopt (whole->createCopy (MEvent::kSharedCopy));
				if (copy)
				{
					addNewEvent (copy.get ());
					return true;
				}
			}
			setCommandFlag (kOwning, false);
			// Drops pieces from earlier times; if they stayed, the next doIt would find new events
			// and skip the cutting.
			newEvents.clear ();
			return false;
		}
		// A split may hand out one piece: an audio event cut inside a
		// crossfade drops the part that lies in it. No left piece, nothing
		// to add; no right piece, the event ends there (a later time would
		// have cut it). Both were taken for granted, and a split inside a
		// crossfade called on a null piece.
		IPtr<MEvent> left = IPtr<MEvent>::adopt (first);
		piece = IPtr<MEvent>::adopt (second);
		if (!left || !piece)
			keepChangeFlag = 1;
		if (left)
			addNewEvent (left.get ());
		if (!piece)
			break;
	}
	if (!piece)
		return true;
	addNewEvent (piece.get ());
	if (selectRight)
		piece->setSelected (true);
	return true;
}

bool MSplitCommand::doIt ()
{
	// Cuts only once: a redo finds the pieces in newEvents and inserts the same objects. A failed
	// cut returns before the node is touched.
	if (getState () == GActionState::kNew && context && newEvents.empty () && !cutPieces ())
		return false;
	return MReplaceCommand::doIt ();
}
