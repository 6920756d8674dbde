/*
 * Carries out the edits that insert, remove, move or alter events and tracks in a project's node
 * tree, in a form that can be reversed. Commands keep counted references to their events and
 * nodes, so an event taken out of the tree lives on until it is put back. The insert and remove
 * commands have separate code for each direction, while the move and set commands exchange their
 * stored values with the previous state, so that running the same code again leads back. The tree
 * is changed through write accessors, with MCommandSupport balancing the node's reference to an
 * event. In the current project events are deactivated before they leave the tree and activated
 * after they have entered it.
 */
#include "model/commands/mstructuralcommands.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/parts/mvirtualgroup.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"

DEFINE_COMMAND_CLASS (MInsertCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRemoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MInsertTrackCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRemoveTrackCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MMoveTrackCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSetTrackListCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSetNodeCommand, &MCommand::metaClass, 0);

namespace
{

void postUpdateState (MEvent* track)
{
	// The message is created only when a messenger exists, because it is the posting that takes
	// over its reference.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (track), new FMessage ("UpdateState")); // takes the reference
}

MTrackEvent* trackEventOf (MEvent* event)
{
	return FCast<MTrackEvent> (event);
}

/** The track's routing for a later undo or redo (a reference), or null. */
FAttributes* takeRouting (MEvent* track)
{
	MTrackEvent* trackEvent = trackEventOf (track);
	return trackEvent ? trackEvent->getChannelRouting () : nullptr;
}

// Takes over the caller's reference to the new value and drops the one held before. Null just
// clears the field, as the destructors do.
void replaceRouting (FAttributes*& field, FAttributes* value)
{
	if (field)
		field->release ();
	field = value;
}

/** Puts the track before the one at the index (appended when there is
 * none); the list takes a reference of its own. */
bool placeTrack (MTrackListAccessor& tracks, MEvent* track, int32 index)
{
	// The reference meant for the list is taken before the insert and given back if the insert
	// fails, so the count comes out even either way.
	track->addRef ();
	// A negative index means append and is never looked up.
	MEvent* anchor = index >= 0 ? tracks.at (index) : nullptr;
	if (anchor ? tracks.insertBefore (anchor, track) : tracks.insert (track))
		return true;
	track->release ();
	return false;
}

void makeUniqueName (MDataNode* node, MEvent* event)
{
	if (MRoot* root = MCommandSupport::rootOf (node))
		root->makeUniqueName (event);
}

} // namespace

MRoot* MCommandSupport::rootOf (MDataNode* node)
{
	// Null comes back for a null node, a node without a root link, or a root event of another
	// class; callers take that as having no project.
	MRootLink* link = node ? node->getRoot () : nullptr;
	return link ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
}

bool MCommandSupport::holds (MDataNode* node, MEvent* event)
{
	if (!node || !event)
		return false;
	// Lists and groups are asked directly; the parent pointer decides only for the other kinds of
	// node.
	if (MListNode* list = FCast<MListNode> (node))
		return list->holds (event);
	if (MVirtualGroup* group = FCast<MVirtualGroup> (node))
		return group->contains (event);
	return event->getParentNode () == node;
}

bool MCommandSupport::putIn (MAccessor& accessor, MDataNode* node, MEvent* event)
{
	// Member lists of groups add a reference of their own; other nodes take
	// the one they are handed.
	const bool shares = FCast<MVirtualGroup> (node) != nullptr;
	if (!shares)
		event->addRef ();
	// A refused insert must leave the count unchanged, so the reference added above is dropped
	// again.
	if (accessor.insert (event))
		return true;
	if (!shares)
		event->release ();
	return false;
}

// Counterpart of takeOut: uses the follower recorded there to return the event to its former
// place, with the same reference rule as putIn.
bool MCommandSupport::putBack (MAccessor& accessor, MDataNode* node, MEvent* event, MEvent* follower)
{
	const bool shares = FCast<MVirtualGroup> (node) != nullptr;
	if (!shares)
		event->addRef ();
	if (accessor.insertBeside (follower, event))
		return true;
	if (!shares)
		event->release ();
	return false;
}

bool MCommandSupport::takeOut (MAccessor& accessor, MDataNode* node, MEvent* event, IPtr<MEvent>* follower)
{
	// Read before the removal, because afterwards the event has no position in the node. The
	// counted reference keeps the follower alive until the undo.
	if (follower)
		*follower = IPtr<MEvent>::share (accessor.followerOf (event));
	if (!accessor.remove (event))
		return false;
	// A group manages its own member reference, so nothing is released for it. For other nodes
	// this may be the last reference unless the caller holds one, as the commands do.
	if (!FCast<MVirtualGroup> (node))
		event->release (); // the node's reference
	return true;
}

void MCommandSupport::listGroup (MRoot& root, MEvent* group)
{
	// The root's reference is taken up front and returned when the root refuses the group.
	group->addRef ();
	if (!root.addVirtualGroup (group))
		group->release ();
}

bool MCommandSupport::unlistGroup (MRoot& root, MEvent* group)
{
	if (!root.removeVirtualGroup (group))
		return false;
	// Drops the reference given in listGroup; a caller that goes on using the group needs its own.
	group->release ();
	return true;
}

void MCommandSupport::refreshGroupMembers (MEvent* group)
{
	MVirtualGroupEvent* groupEvent = FCast<MVirtualGroupEvent> (group);
	if (!groupEvent || !groupEvent->getGroup ())
		return;
	// A copy that holds references, so a notification that changes the group can neither upset the
	// loop nor free a member in the middle of it.
	const std::vector<IPtr<MEvent>> members (groupEvent->getGroup ()->getMembers ());
	for (const IPtr<MEvent>& member : members)
		if (MDataNode* parent = member->getParentNode ())
		{
			parent->childChanged (member.get (), false);
			parent->postChange ();
		}
}

bool MCommandSupport::isCurrentProject (MDataNode* node)
{
	// A node without a root counts as not current, so commands on it change the tree but activate
	// nothing.
	MRoot* root = rootOf (node);
	return root && root->isCurrentProject ();
}

// ---- MInsertCommand ----

MInsertCommand::MInsertCommand (MEvent* event, MDataNode* node)
    : event (IPtr<MEvent>::adopt (event)), node (IPtr<MDataNode>::share (node))
{
}

bool MInsertCommand::doIt ()
{
	if (!event)
		return false;
	if (hasCommandFlag (kUniqueName))
	{
		// Cleared on the first run, so a redo keeps the name found then and does not pick another.
		setCommandFlag (kUniqueName, false);
		makeUniqueName (node.get (), event.get ());
	}
	{
		// The accessor is held only in this block and let go before the event is activated.
		IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
		if (!accessor || !MCommandSupport::putIn (*accessor, node.get (), event.get ()))
			return false;
		event->invalidateInstanceCounts ();
	}
	if (!hasCommandFlag (kQuiet) && MCommandSupport::isCurrentProject (node.get ()))
		event->activate ();
	return true;
}

bool MInsertCommand::undoIt ()
{
	// If the event is no longer in the node, the undo fails before anything is deactivated.
	if (!event || !MCommandSupport::holds (node.get (), event.get ()))
		return false;
	if (!hasCommandFlag (kQuiet) && MCommandSupport::isCurrentProject (node.get ()))
		event->deactivate ();
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor || !MCommandSupport::takeOut (*accessor, node.get (), event.get ()))
		return false;
	event->invalidateInstanceCounts ();
	return true;
}

void MInsertCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- MRemoveCommand ----

MRemoveCommand::MRemoveCommand (MEvent* event, MDataNode* node)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node))
{
}

bool MRemoveCommand::doIt ()
{
	if (!event || !node)
		return false;
	// Counts as success, so a macro that contains this command is not rolled back only because the
	// event is already gone.
	if (!MCommandSupport::holds (node.get (), event.get ()))
	{
		// Nothing to take out: nothing is deactivated either.
		setState (GActionState::kSilent);
		setCommandFlag (kOwning, false);
		return true;
	}
	if (!hasCommandFlag (kQuiet) && MCommandSupport::isCurrentProject (node.get ()))
		event->deactivate ();
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	// Stores the follower as well, which undoIt needs to find the old place.
	if (!accessor || !MCommandSupport::takeOut (*accessor, node.get (), event.get (), &follower))
		return false;
	event->invalidateInstanceCounts ();
	return true;
}

bool MRemoveCommand::undoIt ()
{
	if (!event)
		return false;
	{
		IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
		if (!accessor || !MCommandSupport::putBack (*accessor, node.get (), event.get (), follower.get ()))
			return false;
		event->invalidateInstanceCounts ();
	}
	// The reverse of doIt: the event is back in its node before it becomes active.
	if (!hasCommandFlag (kQuiet) && MCommandSupport::isCurrentProject (node.get ()))
		event->activate ();
	return true;
}

void MRemoveCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- MInsertTrackCommand ----

MInsertTrackCommand::MInsertTrackCommand (MEvent* track, MListNode* list, int32 index)
    : track (IPtr<MEvent>::adopt (track)), list (IPtr<MListNode>::share (list)), index (index)
{
}

// The routing is not copied. It is a raw counted pointer, and two destructors would otherwise
// release the same reference.
MInsertTrackCommand::MInsertTrackCommand (const MInsertTrackCommand& other)
    : MCommand (other), track (other.track), list (other.list), index (other.index)
{
}

MInsertTrackCommand::~MInsertTrackCommand ()
{
	replaceRouting (routing, nullptr);
}

bool MInsertTrackCommand::doIt ()
{
	if (!track)
		return false;
	if (hasCommandFlag (kUniqueName))
	{
		setCommandFlag (kUniqueName, false);
		makeUniqueName (list.get (), track.get ());
	}
	{
		IPtr<MAccessor> accessor = writeAccessorOf (list.get ());
		// Only a track list can place a track at an index; with any other node the command fails
		// before inserting.
		auto* tracks = FCast<MTrackListAccessor> (accessor.get ());
		if (!tracks)
			return false;
		if (!placeTrack (*tracks, track.get (), index))
			return false;
		track->invalidateInstanceCounts ();
	}
	if (MCommandSupport::isCurrentProject (list.get ()))
	{
		track->activate ();
		// Stored by undoIt, so there is nothing to set on the first run; a redo gives the track
		// back the routing it had when it was taken out.
		if (routing)
			if (MTrackEvent* trackEvent = trackEventOf (track.get ()))
				trackEvent->setChannelRouting (routing);
		postUpdateState (track.get ());
	}
	return true;
}

bool MInsertTrackCommand::undoIt ()
{
	if (!track || !list || !list->holds (track.get ()))
		return false;
	if (MCommandSupport::isCurrentProject (list.get ()))
	{
		// Read while the track is still active. If it has none, a routing stored earlier is kept.
		if (FAttributes* current = takeRouting (track.get ()))
			replaceRouting (routing, current);
		track->deactivate ();
	}
	IPtr<MAccessor> accessor = writeAccessorOf (list.get ());
	if (!accessor || !accessor->remove (track.get ()))
		return false;
	track->invalidateInstanceCounts ();
	// The list's reference, added in placeTrack; the command's own keeps the track alive for a
	// redo.
	track->release ();
	return true;
}

void MInsertTrackCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, list.get (), track.get ());
}

// ---- MRemoveTrackCommand ----

MRemoveTrackCommand::MRemoveTrackCommand (MEvent* track, MListNode* list)
    : track (IPtr<MEvent>::share (track)), list (IPtr<MListNode>::share (list))
{
}

// Takes over the index but not the routing, for the same reason as in the insert command.
MRemoveTrackCommand::MRemoveTrackCommand (const MRemoveTrackCommand& other)
    : MCommand (other), track (other.track), list (other.list), index (other.index)
{
}

MRemoveTrackCommand::~MRemoveTrackCommand ()
{
	replaceRouting (routing, nullptr);
}

bool MRemoveTrackCommand::doIt ()
{
	if (!track || !list || !list->holds (track.get ()))
		return false;
	if (MCommandSupport::isCurrentProject (list.get ()))
	{
		// Captured on the first run only; later redos keep that routing.
		if (getState () == GActionState::kNew)
			replaceRouting (routing, takeRouting (track.get ()));
		track->deactivate ();
	}
	IPtr<MAccessor> accessor = writeAccessorOf (list.get ());
	if (!accessor)
		return false;
	if (MRoot* root = MCommandSupport::rootOf (list.get ()))
		if (MDataNode* content = root->getChildNode ())
			content->markChanged (MDataNode::kChildAddedOrRemoved);
	// The position has to be read before the removal and is stored only once that has succeeded.
	// With tracks a, b, c, removing b stores 1; c then stands at 1, and the undo puts b before it.
	const int32 at = accessor->indexOf (track.get ());
	if (!accessor->remove (track.get ()))
		return false;
	index = at;
	track->invalidateInstanceCounts ();
	track->release ();
	return true;
}

bool MRemoveTrackCommand::undoIt ()
{
	if (!track)
		return false;
	MRoot* root = MCommandSupport::rootOf (list.get ());
	{
		IPtr<MAccessor> accessor = writeAccessorOf (list.get ());
		auto* tracks = FCast<MTrackListAccessor> (accessor.get ());
		if (!tracks)
			return false;
		if (!placeTrack (*tracks, track.get (), index))
			return false;
		track->invalidateInstanceCounts ();
	}
	// Outside a project the track is back and the undo is complete; numbering and activation need
	// a root.
	if (!root)
		return true;
	if (MDataNode* content = root->getChildNode ())
		content->markChanged (MDataNode::kChildAddedOrRemoved);
	// Runs after the insert, so that the returned track is numbered too.
	root->numberTracks ();
	if (root->isCurrentProject ())
	{
		track->activate ();
		if (routing)
			if (MTrackEvent* trackEvent = trackEventOf (track.get ()))
				trackEvent->setChannelRouting (routing);
		postUpdateState (track.get ());
	}
	return true;
}

void MRemoveTrackCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, list.get (), track.get ());
}

// ---- MMoveTrackCommand ----

MMoveTrackCommand::MMoveTrackCommand (MEvent* track, MListNode* list, int32 index)
    : track (IPtr<MEvent>::share (track)), target (IPtr<MListNode>::share (list)), index (index)
{
}

bool MMoveTrackCommand::doIt ()
{
	if (!track || !target)
		return false;
	// Taken from where the track is now, not from the list given to the constructor, which is the
	// destination.
	IPtr<MListNode> source = IPtr<MListNode>::share (FCast<MListNode> (track->getParentNode ()));
	if (!source)
		return false;
	MRoot* root = MCommandSupport::rootOf (source.get ());
	int32 from = -1;
	{
		IPtr<MAccessor> sourceAccessor = writeAccessorOf (source.get ());
		// Within one list both names share a single accessor, so no second write access is opened
		// on the same node.
		IPtr<MAccessor> targetAccessor =
		    source == target ? sourceAccessor : writeAccessorOf (target.get ());
		auto* tracks = FCast<MTrackListAccessor> (targetAccessor.get ());
		if (!sourceAccessor || !tracks)
			return false;
		from = sourceAccessor->indexOf (track.get ());
		if (!sourceAccessor->remove (track.get ()))
			return false;
		// The index counts positions after the removal. Moving a in a, b, c, d to index 2 looks
		// into b, c, d, finds d and gives b, c, a, d.
		MEvent* anchor = index >= 0 ? tracks->at (index) : nullptr;
		// No reference is added or released here: the one the source list held passes on to the
		// target.
		if (!(anchor ? tracks->insertBefore (anchor, track.get ()) : tracks->insert (track.get ())))
		{
			// Back where it was: the move fails as a whole.
			auto* back = FCast<MTrackListAccessor> (sourceAccessor.get ());
			MEvent* before = back && from >= 0 ? back->at (from) : nullptr;
			if (!(before && back ? back->insertBefore (before, track.get ()) : sourceAccessor->insert (track.get ())))
				track->release (); // nowhere to go: the reference the list held
			return false;
		}
		source->markChanged (MDataNode::kChildAddedOrRemoved);
		if (target != source)
			target->markChanged (MDataNode::kChildAddedOrRemoved);
		if (root)
			if (MDataNode* content = root->getChildNode ())
				content->markChanged (MDataNode::kChildAddedOrRemoved);
	}
	if (root)
		root->numberTracks ();
	// Target and index now describe the way back. In the example above index becomes 0, and a
	// second run takes a out and puts it before b again.
	target = source;
	index = from;
	return true;
}

void MMoveTrackCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, target.get (), track.get ());
}

// ---- MSetTrackListCommand ----

MSetTrackListCommand::MSetTrackListCommand (MEvent* event, int32 value)
    : event (IPtr<MEvent>::share (event)), parent (IPtr<MDataNode>::share (event ? event->getParentNode () : nullptr)),
      value (value)
{
}

bool MSetTrackListCommand::doIt ()
{
	if (!event)
		return false;
	FIntIDAttribute* stored = event->findAttribute (kTrackListKey);
	// Minus one stands for no attribute. If none is stored and value is 2, the first run sets 2
	// and keeps -1, and the next run removes the attribute again.
	const int32 previous = stored ? (int32)stored->getInt () : -1;
	if (value < 0)
		event->removeAttribute (kTrackListKey);
	else
		event->setInt (kTrackListKey, value);
	// Inside a project the change is reported on the root's child node instead of the event's
	// parent; without a root the parent itself is told.
	MDataNode* notify = parent.get ();
	if (MRoot* root = MCommandSupport::rootOf (notify); root && root->getChildNode () != notify)
		notify = root->getChildNode ();
	if (notify)
	{
		notify->markChanged (MDataNode::kChildAddedOrRemoved);
		notify->postChange ();
	}
	value = previous;
	return true;
}

void MSetTrackListCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, parent.get (), event.get ());
}

// ---- MSetNodeCommand ----

MSetNodeCommand::MSetNodeCommand (MEvent* event, MDataNode* container, MDataNode* node)
    : event (IPtr<MEvent>::share (event)), container (IPtr<MDataNode>::share (container)),
      node (IPtr<MDataNode>::share (node))
{
}

bool MSetNodeCommand::doIt ()
{
	if (!event)
		return false;
	// Declared outside the condition so that write access to the container lasts until the
	// exchange is done.
	IPtr<MAccessor> accessor;
	if (container)
	{
		accessor = writeAccessorOf (container.get ());
		if (!accessor)
			return false;
		container->childChanged (event.get (), true);
	}
	// Holds the former child node across the exchange, as setChildNode may drop the event's own
	// reference to it.
	IPtr<MDataNode> old = IPtr<MDataNode>::share (event->getChildNode ());
	if (old)
		old->invalidateInstanceCounts ();
	event->setChildNode (node.get ());
	// Needed only on the first run, when the new node comes from under a different root than the
	// old one; the event is then attached to the old node's root.
	if (getState () == GActionState::kNew && old && node && old->getRoot () != node->getRoot ())
		event->attachToRoot (old->getRoot ());
	if (node)
	{
		node->markChanged (MDataNode::kChildVisible | MDataNode::kChildChanged);
		node->invalidateInstanceCounts ();
	}
	// The former child waits here for the next run. It may be null, in which case that run leaves
	// the event without a child node.
	node = std::move (old);
	return true;
}

void MSetNodeCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	// The container is reported without an event, since the event itself is listed with the node
	// below.
	addAffected (nodes, nullptr, container.get (), nullptr);
	addAffected (nodes, events, node.get (), event.get ());
}
