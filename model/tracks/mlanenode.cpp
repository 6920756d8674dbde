/*
 * Keeps the lane tracks under a track in step with the lane indices of its events. A recount is
 * set off by a queued message after attaching to a root, by changes of the event node, or by
 * showing the lanes; it reads the highest index through an accessor, and setLaneCount then adds or
 * drops lanes at the end. Lanes hold the shared event node without being its users, so its primary
 * user leads from a lane back to the parent track. The active lane is only a flag on one lane
 * track, and changes to it reach the owner through notifyOwnerTrack. Removing lanes goes another
 * way: it only fills a macro with commands on the events.
 */
#include "model/tracks/mlanenode.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mrootlink.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

// Made through its object side (the track interface is a second face).
MetaClass MLaneTrackEvent::metaClass (
    "MLaneTrackEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MLaneTrackEvent); }, nullptr,
    &MTrackEvent::metaClass, 0);
DEFINE_FCLASS (MLaneNode, &MTrackList::metaClass, 0);

namespace
{

MTrackEvent* trackOf (MEvent* event)
{
	return event && event->isTrack () ? FCast<MTrackEvent> (event) : nullptr;
}

/** "Lane n" (n counted from 1), the word translated. */
FString laneName (int32 lane)
{
	String word (translateSourceText (u"Lane"));
	char8 number[16];
	// The longest int takes 11 characters; with the blank and the terminator that is 13 of the 16
	// bytes. Lane 2 gives " 3".
	std::snprintf (number, sizeof (number), " %d", lane + 1);
	word.append (String (number));
	return FString (word.text16 ());
}

/** The project's rows follow the lanes: its track list is marked changed. */
void announceRows (MRootLink* root)
{
	// A missing root, a root event that is no MRoot and a project without track list all end
	// quietly, so a node outside a project may call this.
	MEvent* event = root ? root->getRootEvent () : nullptr;
	auto* project = event ? FCast<MRoot> (event) : nullptr;
	MDataNode* tracks = project ? project->getTrackList () : nullptr;
	if (!tracks)
		return;
	tracks->markChanged (MDataNode::kChildChanged);
	tracks->postChange ();
}

} // namespace

//------------------------------------------------------------------------
// filters
//------------------------------------------------------------------------
bool MVerticalFilter::accept (MEvent* event) const
{
	return event && event->getLaneIndex () == lane;
}

bool MLaneTrackFilter::accept (MEvent* event) const
{
	if (!event)
		return false;
	// With node set and lane 1, an event of lane 5 under another node passes here. With a null
	// node this test is skipped and the same event fails on its index.
	if (node && event->getParentNode () != node)
		return true;
	return event->getLaneIndex () == lane;
}

//------------------------------------------------------------------------
// MLaneTrackEvent
//------------------------------------------------------------------------
MLaneTrackEvent::MLaneTrackEvent (MDataNode* eventNode, MTrack* track, int32 lane)
    : MTrackEvent (nullptr, track), lane (lane), filter (lane)
{
	trackFlags |= kUnnumbered;
	flags |= kNotMovable | kNotSizable;
	// The base was given a null node on purpose: the node comes in through the lane's own
	// setChildNode, which registers no user.
	setChildNode (eventNode);
}

MLaneTrackEvent::MLaneTrackEvent (const MLaneTrackEvent& other)
    : MTrackEvent (other), lane (other.lane), name (other.name), filter (other.lane)
{
	// The track copy registered the copy as a user of the shared node: a
	// lane only holds it.
	if (contentNode)
		contentNode->removeUser (this);
}

MLaneTrackEvent::~MLaneTrackEvent ()
{
	// Has to happen here: in the base destructor the override no longer applies, and contentNode
	// must be null by then so that no user is taken off that was never added.
	setChildNode (nullptr);
}

bool MLaneTrackEvent::setChildNode (MDataNode* node)
{
	// Counted but not a user: the node keeps one owner, its track, and shows
	// as shared only where it really is.
	if (node == contentNode)
		return true;
	// The new node is counted before the old one is released, so it stays alive even if the old
	// one was what held it.
	if (node)
		node->addRef ();
	if (contentNode)
		contentNode->release ();
	contentNode = node;
	return true;
}

// For an ordinary track the result can be the track itself, which is why callers compare it with
// their own pointer.
MTrackEvent* MLaneTrackEvent::getFirstTrack (MTrackEvent* track)
{
	MDataNode* node = track ? track->getEventNode () : nullptr;
	return node ? trackOf (node->getPrimaryUser ()) : nullptr;
}

MEvent* MLaneTrackEvent::createCopy (int32 kind)
{
	if (kind != kCopyWithoutContent)
		return nullptr;
	MTrackEvent* parent = getFirstTrack (this);
	// Without the test against this, a lane that was its own primary user would call itself
	// without end; isLocked and getEditMethods test for the same reason.
	return parent && parent != this ? parent->createCopy (kind) : nullptr;
}

bool MLaneTrackEvent::setNodeName (const char16* text)
{
	FString next (text ? text : u"");
	if (next == name)
		return false;
	name = next;
	return true;
}

const char16* MLaneTrackEvent::getNodeName () const
{
	return name.text16 ();
}

bool MLaneTrackEvent::isLocked () const
{
	MTrackEvent* parent = getFirstTrack (const_cast<MLaneTrackEvent*> (this));
	if (parent && parent != this)
		return parent->isLocked ();
	return MTrackEvent::isLocked ();
}

MEditMethods* MLaneTrackEvent::getEditMethods ()
{
	MTrackEvent* parent = getFirstTrack (this);
	if (parent && parent != this)
		return parent->getEditMethods ();
	// The fallback is MEvent's version, passing over whatever MTrackEvent would supply.
	return MEvent::getEditMethods ();
}

MAccessor* MLaneTrackEvent::newEventAccessor (uint32 mode)
{
	MAccessor* accessor = MTrackEvent::newEventAccessor (mode);
	if (accessor)
		accessor->setFilter (&filter);
	return accessor;
}

//------------------------------------------------------------------------
// MLaneNode
//------------------------------------------------------------------------
MLaneNode::MLaneNode ()
{
	flags |= kLaneNode;
}

MLaneNode::MLaneNode (const MLaneNode& other) : MTrackList (other), pendingActive (other.pendingActive)
{
	flags |= kLaneNode;
	// The bit is cleared and then taken from the source, so the copy agrees with it whatever the
	// base copy did to the flags.
	flags = (flags & ~kLanesShown) | (other.flags & kLanesShown);
}

MLaneNode::~MLaneNode ()
{
	// setRoot posts to this object by pointer; an entry left in the queue would be delivered to
	// freed memory. The cast gives the same pointer that was posted.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
}

MTrackEvent* MLaneNode::getOwnerTrack () const
{
	return trackOf (getPrimaryUser ());
}

void MLaneNode::setLaneCount (MTrackEvent* owner, int32 n)
{
	if (!owner || n < 0)
		return;
	// Limited before adding 1, so the largest int32 cannot overflow: it becomes 1023 + 1 = 1024. A
	// count of 3 gives 4.
	const int32 wanted = std::min (n, kMaxLanes - 1) + 1;
	const int32 count = countChildren ();
	if (count == wanted)
		return;
	bool removedActive = false;
	{
		// The block ends the write accessor before the rows are announced and the owner is called.
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newAccessor (MAccessor::kWrite));
		if (!accessor)
			return;
		for (int32 i = count; i < wanted; i++)
		{
			auto* lane = new MLaneTrackEvent (owner->getEventNode (), owner->getTrackRecord (), i);
			lane->setNodeName (laneName (i).text16 ());
			// A successful insert takes over the reference from new; after a failed one it is
			// given back here.
			if (!accessor->insert (lane))
				lane->release ();
		}
		// Runs from the end so that the positions still to visit stay valid and the low lanes keep
		// their objects: going from 5 to 2 removes 4, 3 and 2.
		for (int32 i = accessor->count () - 1; i >= wanted; i--)
		{
			MEvent* lane = accessor->at (i);
			if (!lane)
				break;
			// Read before the release, which may destroy the lane, and gathered over the loop so
			// that the owner is told once at most.
			removedActive |= lane->testFlag1000 ();
			if (accessor->remove (lane))
				lane->release (); // the node's reference
		}
		markChanged (kChildAddedOrRemoved);
	}
	announceRows (getRoot ());
	if (removedActive)
		notifyOwnerTrack ();
}

void MLaneNode::setupLanes ()
{
	MTrackEvent* owner = getOwnerTrack ();
	if (!owner || !getRoot ())
		return;
	setLaneCount (owner, countLanesOfTrack (owner));
	if (pendingActive >= 0)
	{
		const int32 lane = pendingActive;
		// Cleared before the owner is called and whether or not the lane exists, so a stored lane
		// is tried once. With four lanes a pending 2 becomes active and a pending 99 is dropped.
		pendingActive = -1;
		if (lane < countChildren ())
			setActiveLane (childAt (lane));
	}
}

void MLaneNode::updateLaneCount (MDataNode* eventNode)
{
	if (!areLanesShown () || !eventNode)
		return;
	// These are the node's standing change marks, so the call has to come before they are reset.
	const uint32 changes = eventNode->getChanges ();
	if ((changes & (kChildAddedOrRemoved | kTrackChildChanged | kChildChanged)) == 0)
		return;
	MRootLink* root = getRoot ();
	if (root && root->isClosing ())
		return;
	MTrackEvent* owner = getOwnerTrack ();
	if (!owner)
		return;
	// While the track records, only takes coming or going count.
	if (!owner->testFlag4 () || (changes & kChildAddedOrRemoved))
		setLaneCount (owner, countLanesOfTrack (owner));
}

void MLaneNode::setLanesShown (bool on)
{
	if (areLanesShown () == on)
		return;
	// Set first, so that the owner finds the new state when it stores it.
	setFlags (kLanesShown, on);
	if (MTrackEvent* owner = getOwnerTrack ())
		owner->storeLaneState ();
	// Without a root only the flag and the stored state change; setRoot asks for the lanes later.
	if (!getRoot ())
		return;
	// Hiding leaves the lane tracks in the node and only takes the active mark away.
	if (on)
		setupLanes ();
	else
		setActiveLane (nullptr);
	markChanged (1024);
	markChanged (kChildAddedOrRemoved);
	notifyChanged ();
	announceRows (getRoot ());
}

void MLaneNode::setActiveLane (MEvent* lane)
{
	bool changed = false;
	for (int32 i = 0; i < countChildren (); i++)
	{
		MTrackEvent* child = trackOf (childAt (i));
		if (!child)
			continue;
		// An event that is no child of this node matches nothing and clears the mark just as null
		// does. Going from lane 0 to lane 2 flips two flags but tells the owner once.
		const bool active = child == lane;
		if (child->testFlag1000 () != active)
		{
			child->setFlag1000 (active);
			changed = true;
		}
	}
	if (changed)
		notifyOwnerTrack ();
}

int32 MLaneNode::getActiveLaneIndex () const
{
	for (int32 i = 0; i < countChildren (); i++)
		if (MEvent* child = childAt (i); child && child->testFlag1000 ())
			return child->getLaneIndex ();
	return -1;
}

bool MLaneNode::getActiveLaneFilter (MLaneTrackFilter& filter) const
{
	for (int32 i = 0; i < countChildren (); i++)
		if (MEvent* child = childAt (i); child && child->testFlag1000 ())
		{
			MTrackEvent* lane = trackOf (child);
			filter = MLaneTrackFilter (child->getLaneIndex (), lane ? lane->getEventNode () : nullptr);
			return true;
		}
	return false;
}

void MLaneNode::notifyOwnerTrack ()
{
	if (MTrackEvent* owner = getOwnerTrack ())
		owner->lanesChanged ();
}

int32 MLaneNode::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	const char8* id = message->getId ();
	if (std::strcmp (id, "SetupTrackEvents") == 0)
	{
		setupLanes ();
		return 1;
	}
	if (std::strcmp (id, "TestConstraints") == 0)
	{
		MTrackEvent* owner = getOwnerTrack ();
		MDataNode* events = owner ? owner->getEventNode () : nullptr;
		// Skipped while the event node has kResetTrackRanges standing. The message goes on to the
		// base class either way, unlike the one above.
		if (areLanesShown () && message->getObject ("Action") && !(events && (events->getChanges () & kResetTrackRanges)))
			setupLanes ();
	}
	return MTrackList::handleMessage (message);
}

void MLaneNode::setRoot (MRootLink* newRoot)
{
	if (newRoot == getRoot ())
		return;
	MTrackList::setRoot (newRoot);
	// The lanes are not made inside this call but when the message arrives; setupLanes then checks
	// owner and root again, so a node detached meanwhile does nothing.
	if (newRoot && areLanesShown ())
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<FObject*> (this), new FMessage ("SetupTrackEvents"), true);
}

//------------------------------------------------------------------------
// counting and removing lanes
//------------------------------------------------------------------------
int32 countLanesIn (MAccessor* accessor)
{
	// Starting at -1 makes an empty node count 0.
	int32 highest = -1;
	if (!accessor)
		return 0;
	for (accessor->first (); !accessor->isDone ();)
		if (MEvent* event = accessor->next ())
			highest = std::max (highest, event->getLaneIndex ());
	// Lanes 0 and 2 give 3. The largest int32 is returned as it is, since adding 1 would overflow.
	return highest == std::numeric_limits<int32>::max () ? highest : highest + 1;
}

int32 countLanesIn (MDataNode* node)
{
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kRead) : nullptr);
	return countLanesIn (accessor.get ());
}

int32 countLanesInContext (MContext* context)
{
	MEvent* container = context ? context->getContainer () : nullptr;
	return container ? countLanesIn (container->getChildNode ()) : 0;
}

int32 countLanesOfTrack (MTrackEvent* track)
{
	return track ? countLanesIn (track->getEventNode ()) : 0;
}

void removeLanes (CmContainer* objects, MMacroCommand* macro)
{
	if (!objects || !macro)
		return;
	std::map<MTrackEvent*, std::set<int32>> lanes;
	// The map sorts by address, which varies between runs; this list keeps the parents in the
	// order they were met, and so the order of the commands.
	std::vector<MTrackEvent*> order;
	for (int32 i = 0; i < objects->size (); i++)
	{
		auto* lane = FCast<MLaneTrackEvent> (objects->at (i));
		MTrackEvent* parent = lane ? MLaneTrackEvent::getFirstTrack (lane) : nullptr;
		if (!parent || parent == lane)
			continue;
		if (lanes.find (parent) == lanes.end ())
			order.push_back (parent);
		lanes[parent].insert (lane->getLaneIndex ());
	}
	for (MTrackEvent* parent : order)
	{
		const std::set<int32>& removed = lanes[parent];
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (parent->newEventAccessor (MAccessor::kRead));
		if (!accessor)
			continue;
		for (accessor->first (); !accessor->isDone ();)
		{
			MEvent* event = accessor->next ();
			if (!event)
				continue;
			const int32 lane = event->getLaneIndex ();
			if (removed.count (lane))
			{
				macro->addCommand (new MRemoveCommand (event, parent->getEventNode ()));
				continue;
			}
			// Counts the removed lanes under this one. With 1 and 3 removed, lane 0 gets no
			// command, lane 2 moves by one to 1 and lane 4 by two to 2.
			const int32 below = (int32)std::distance (removed.begin (), removed.lower_bound (lane));
			if (below >= 1)
				macro->addCommand (new MVerticalCommand (event, parent->getEventNode (), lane - below));
		}
	}
}
