/*
 * Changes single properties of events and nodes by exchange: doIt writes the value the command
 * holds and keeps the one it displaced, so one method serves do, undo and redo. The held value
 * means "to be set" before a call and "was there" after it, which is why the calls have to
 * alternate. The two group commands work differently: they keep the group event itself and list or
 * unlist it in the root, so they need an undoIt of their own. They reach the root through a link
 * and fail once it no longer leads to one.
 */
#include "model/commands/mattributecommands.h"

#include "core/fmessage.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mtracklink.h"
#include "model/parts/mvirtualgroup.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "objects/cmcontainer.h"
#include "values/ucolor.h"

DEFINE_COMMAND_CLASS (MPriorityCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MVerticalCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MMuteCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MEditLockCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MColorCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRenameCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MNodeDomainCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MEventDomainCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MVGroupCreateCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MVGroupRemoveCommand, &MCommand::metaClass, 0);

namespace
{

/** The group members, then the group event itself. */
void addGroup (CmContainer* events, MEvent* group)
{
	// A create command that has not run yet passes a null group here, and nothing is added.
	if (!events || !group)
		return;
	// An event of another class, or one without a group behind it, adds only itself.
	if (MVirtualGroupEvent* groupEvent = FCast<MVirtualGroupEvent> (group); groupEvent && groupEvent->getGroup ())
		for (const IPtr<MEvent>& member : groupEvent->getGroup ()->getMembers ())
			events->add (member.get ());
	events->add (group);
}

// Null when the link is empty or its root event is not an MRoot; the group commands then leave the
// project alone.
MRoot* rootOf (MRootLink* link)
{
	return link ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
}

} // namespace

// A missing event reads as 0, the same as an event with no lock bits set.
int32 getEventLockBits (MEvent* event)
{
	return event ? event->getEditLock () : 0;
}

// ---- priority and vertical value ----

MPriorityCommand::MPriorityCommand (MEvent* event, MDataNode* node, int32 priority)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node)), priority (priority)
{
}

// With the event at 0 and the command holding 5, the first call writes 5 and keeps 0; undo writes
// 0 and keeps 5 for redo. Without an event it fails with the held value untouched; without a node
// the change is made but no container is told.
bool MPriorityCommand::doIt ()
{
	if (!event)
		return false;
	const int32 old = event->getPriority ();
	event->setPriority (priority);
	if (node)
	{
		node->childChanged (event.get (), true);
		node->postChange ();
	}
	priority = old;
	return true;
}

void MPriorityCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// Nothing needs copying from the newer command: this one still holds the value from before the
// first change, and its undo picks up the latest value from the event for redo. After 0 to 5 to 9,
// undo gives 0 and redo gives 9.
bool MPriorityCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MPriorityCommand> (newer);
	return other && other->event == event && other->node == node;
}

MVerticalCommand::MVerticalCommand (MEvent* event, MDataNode* node, int32 vertical)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node)), vertical (vertical)
{
}

// The same exchange as for the priority: vertical is the value to write on entry and the replaced
// one on return.
bool MVerticalCommand::doIt ()
{
	if (!event)
		return false;
	const int32 old = event->getVertical ();
	event->setVertical (vertical);
	if (node)
	{
		node->childChanged (event.get (), true);
		node->postChange ();
	}
	vertical = old;
	return true;
}

void MVerticalCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// The node has to match as well as the event, because the command that stays reports to its own
// node only.
bool MVerticalCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MVerticalCommand> (newer);
	return other && other->event == event && other->node == node;
}

// ---- mute and edit lock ----

MMuteCommand::MMuteCommand (MEvent* event, MDataNode* node, int32 mute)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node)), mute (mute ? 1 : 0)
{
}

// The node is needed here: without a write accessor the call returns before it touches the event,
// and mute still holds the state to set.
bool MMuteCommand::doIt ()
{
	if (!event)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	// The state the event had is what the next call restores (inverting the
	// command's value set an already muted event unmuted on undo).
	const int32 previous = event->isMuted () ? 1 : 0;
	node->childChanged (event.get (), true);
	event->setMuted (mute != 0);
	mute = previous;
	return true;
}

void MMuteCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

MEditLockCommand::MEditLockCommand (MEvent* event, MDataNode* node, int32 lock)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node))
{
	// Only the low three bits are taken, so 12 is stored as 4.
	commandFlags = (uint16)(lock & 7);
}

bool MEditLockCommand::doIt ()
{
	if (!event)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	const int32 wanted = commandFlags & 7;
	const int32 current = getEventLockBits (event.get ());
	// Leaving before the exchange keeps the flags word as it is; the call succeeds but marks the
	// command silent.
	if (current == wanted)
	{
		setState (GActionState::kSilent);
		return true;
	}
	node->childChanged (event.get (), false);
	event->setEditLock (wanted);
	// Going from lock 4 to lock 3 leaves 4 in the low bits for undo; the other flags in the word
	// are kept.
	commandFlags = (uint16)((commandFlags & ~7) | current);
	return true;
}

void MEditLockCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- colour ----

MColorCommand::MColorCommand (MEvent* event, int32 index, MDataNode* node)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node)), index (index)
{
	// A negative index sets kClear and kIndex together; doIt tests kClear first, so the negative
	// number is never stored as an index.
	commandFlags = index < 0 ? (uint16)(kOwning | kClear | kIndex) : (uint16)(kOwning | kIndex);
}

MColorCommand::MColorCommand (MEvent* event, const UColor& color, MDataNode* node)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node)), color ((int32)color.getARGB ())
{
	commandFlags = kOwning;
}

bool MColorCommand::doIt ()
{
	if (!event)
		return false;
	// A command made without a node takes the event's parent on its first run and keeps it, so
	// undo and redo report to that same node.
	if (!node)
		node = IPtr<MDataNode>::share (event->getParentNode ());
	IPtr<MAccessor> accessor;
	if (node)
	{
		node->childChanged (event.get (), false);
		accessor = writeAccessorOf (node.get ());
	}
	if (MDataNode* content = event->getChildNode ())
		content->markTreeChanged (MDataNode::kChildChanged);
	// Both old values are read out before the branches below, which remove the very attributes
	// these pointers refer to.
	FIntIDAttribute* storedIndex = event->findAttribute (kIndexKey);
	FIntIDAttribute* storedColor = event->findAttribute (kColorKey);
	const bool hadIndex = storedIndex != nullptr, hadColor = storedColor != nullptr;
	const int32 oldIndex = hadIndex ? (int32)storedIndex->getInt () : -1;
	const int32 oldColor = hadColor ? (int32)storedColor->getInt () : 0;
	if (hasCommandFlag (kClear))
	{
		event->removeAttribute (kIndexKey);
		event->removeAttribute (kColorKey);
	}
	else if (hasCommandFlag (kIndex))
	{
		event->removeAttribute (kColorKey);
		event->setInt (kIndexKey, index);
	}
	else
	{
		event->removeAttribute (kIndexKey);
		// The cast through uint32 prevents sign extension: 0xFFFF0000 is held as -65536 but stored
		// as 4294901760.
		event->setInt (kColorKey, (int64)(uint32)color);
	}
	index = oldIndex;
	color = oldColor;
	// The flags now describe the old state, so the next call takes the branch that restores it. If
	// index 5 was replaced by a custom colour, index is 5 and kIndex is set; if there was neither,
	// kClear is set and undo removes both attributes.
	setCommandFlag (kIndex, hadIndex);
	setCommandFlag (kClear, !hadIndex && !hadColor);
	return true;
}

void MColorCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// Since doIt fills in a missing node, commands made without one compare by the parent each of them
// found.
bool MColorCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MColorCommand> (newer);
	return other && other->event == event && other->node == node;
}

// ---- name and domains ----

MRenameCommand::MRenameCommand (MEvent* event, const char16* name, MDataNode* container)
    : event (IPtr<MEvent>::share (event)), container (IPtr<MDataNode>::share (container)), name (name ? name : u"")
{
}

bool MRenameCommand::doIt ()
{
	if (!event)
		return false;
	IPtr<MAccessor> accessor;
	// The container is told only when the event has no content node of its own.
	if (!event->getChildNode () && container)
	{
		container->childChanged (event.get (), false);
		accessor = writeAccessorOf (container.get ());
	}
	const char16* current = event->getNodeName ();
	// The name arrives as a pointer, so its text is copied before setNodeName replaces it.
	FString old (current ? current : u"");
	event->setNodeName (name.text16 ());
	name = old;
	// Every view of the name hears it (a header, the other track list, the
	// mixer's strip), not only the field the name was typed into.
	event->postChange (1);
	return true;
}

void MRenameCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, container.get (), event.get ());
}

MNodeDomainCommand::MNodeDomainCommand (MDataNode* node, const TTimeDomain& domain)
    : node (IPtr<MDataNode>::share (node)), domain (domain)
{
}

bool MNodeDomainCommand::doIt ()
{
	if (!node)
		return false;
	// The old domain is copied before setDomain, as it becomes the value for the next call.
	TTimeDomain old (node->getDomain ());
	node->setDomain (domain);
	node->markChanged (MDataNode::kResetTrackRanges);
	domain = old;
	node->postChange ();
	// Do, undo and redo all come here: each owner announces its new time
	// base (a header's time mode follows an undo at once), and the
	// connected track records hear of it.
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Domain Changed"));
	const CmLinkedList& users = node->getUsers ();
	for (int32 i = 0; i < users.size (); i++)
	{
		// The users of a node are the events that own it; several can share one node, and each
		// posts its own change.
		MEvent* owner = static_cast<MEvent*> (users.at (i));
		owner->postChange ();
		MTrackLink* track = owner->isTrack () ? owner->getTrackLink () : nullptr;
		MTrack* record = track ? track->getTrackRecord () : nullptr;
		if (record && record->isConnected ())
			record->handleMessage (message.get ());
	}
	return true;
}

// Lists the node alone; the owner events that doIt notifies are not added.
void MNodeDomainCommand::collectAffected (CmContainer* nodes, CmContainer*)
{
	if (nodes && node)
		nodes->add (node.get ());
}

MEventDomainCommand::MEventDomainCommand (MEvent* event, const TTimeDomain& domain)
    : event (IPtr<MEvent>::share (event)), domain (domain)
{
}

bool MEventDomainCommand::doIt ()
{
	if (!event)
		return false;
	TTimeDomain old (event->getDomain ());
	event->setDomain (domain);
	domain = old;
	return true;
}

void MEventDomainCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, event->getParentNode (), event.get ());
}

// ---- virtual groups ----

MVGroupCreateCommand::MVGroupCreateCommand (MRoot* root) : root (root) {}

// A linear search keeps the list free of duplicates, so an event added twice becomes one member.
void MVGroupCreateCommand::addEvent (MEvent* event)
{
	if (!event)
		return;
	for (const IPtr<MEvent>& member : members)
		if (member.get () == event)
			return;
	members.push_back (IPtr<MEvent>::share (event));
}

// The first run builds the group from the members; a later run finds group set and lists that same
// event again, so commands that refer to it stay valid.
bool MVGroupCreateCommand::doIt ()
{
	MRoot* target = rootOf (root);
	if (!target)
		return false;
	if (group)
		MCommandSupport::listGroup (*target, group.get ());
	else
	{
		if (members.empty ())
		{
			setState (GActionState::kSilent);
			return true;
		}
		group = IPtr<MEvent>::share (target->createVirtualGroup (nullptr));
		for (const IPtr<MEvent>& member : members)
			group->getChildNode ()->insertChild (member.get ());
		// From here on the group holds the members, and collectAffected reaches them through it.
		members.clear ();
	}
	MCommandSupport::refreshGroupMembers (group.get ());
	return true;
}

bool MVGroupCreateCommand::undoIt ()
{
	MRoot* target = rootOf (root);
	// Tested before the root: a command that ran without members made no group, and its undo has
	// to succeed.
	if (!group)
		return true;
	if (!target)
		return false;
	MCommandSupport::refreshGroupMembers (group.get ());
	MCommandSupport::unlistGroup (*target, group.get ());
	return true;
}

void MVGroupCreateCommand::collectAffected (CmContainer*, CmContainer* events)
{
	if (!events)
		return;
	for (const IPtr<MEvent>& member : members)
		events->add (member.get ());
	addGroup (events, group.get ());
}

// The group is looked up here, not in doIt, so the event must already be grouped when the command
// is made. The reference keeps the group alive while it is unlisted.
MVGroupRemoveCommand::MVGroupRemoveCommand (MRoot* root, MEvent* event)
    : root (root), group (IPtr<MEvent>::share (root && event ? root->findVirtualGroupOf (event) : nullptr))
{
}

bool MVGroupRemoveCommand::doIt ()
{
	MRoot* target = rootOf (root);
	if (!group || !target)
		return false;
	MCommandSupport::unlistGroup (*target, group.get ());
	MCommandSupport::refreshGroupMembers (group.get ());
	return true;
}

// Lists the kept group event again instead of building a new one, so its members need no second
// insertion.
bool MVGroupRemoveCommand::undoIt ()
{
	MRoot* target = rootOf (root);
	if (!group || !target)
		return false;
	MCommandSupport::listGroup (*target, group.get ());
	MCommandSupport::refreshGroupMembers (group.get ());
	return true;
}

void MVGroupRemoveCommand::collectAffected (CmContainer*, CmContainer* events)
{
	addGroup (events, group.get ());
}
