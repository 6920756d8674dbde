/*
 * Keeps the name, time domain and change state of a node and turns edits of its children into
 * deliveries through its root. An edit sets change bits, raises the revision and tells the
 * watcher; edits of children can also widen the pending range of the tracks that see the node.
 * Posting queues the node at its root, and the end of the delivery clears the bits, the growth
 * span and the list of contexts together. The instance count and the priority range are cached
 * behind valid flags, so code that changes what they depend on must clear the flag.
 */
#include "model/data/mdatanode.h"

#include "model/data/mchildwatcher.h"
#include "model/data/mmodelrevision.h"

#include "core/fmessage.h"
#include "core/frwlock.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "model/data/mrootlink.h"
#include "model/data/mstoragecontext.h"
#include "model/data/mtracklink.h"
#include "objects/archivestring.h"
#include "objects/tarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttimedomainform.h"

#include <algorithm>
#include <utility>
#include <atomic>
#include <set>
#include <vector>

DEFINE_FCLASS (MDataNode, &CmObject::metaClass, 0);

namespace
{

// Values of the node's own that nothing stores and no copy takes.
constexpr int32 kTransientValue = 1 | 2;

MTrackLink* trackLinkOf (MEvent* event)
{
	return event && event->isTrack () ? event->getTrackLink () : nullptr;
}

} // namespace

MDataNode::MDataNode (const char16* name)
{
	if (name)
		this->name = name;
}

// Of the flags only these two come over. The valid flags stay behind, so the copy works out its
// own instance count and priority range when first asked.
MDataNode::MDataNode (const MDataNode& other)
    : CmObject (other), FStringIDAttributeList (other), name (other.name), domain (other.domain),
      flags (other.flags & (kKeepApart | kKeepsContextList))
{
}

MDataNode::~MDataNode ()
{
	// The root may still have this node queued, so the update is cancelled before the node's
	// memory goes.
	if (root)
		root->cancelNodeUpdate (this);
	setChildWatcher (nullptr);
	releaseUpdateContexts ();
}

void MDataNode::releaseUpdateContexts ()
{
	// The member is emptied before the release, so code that the release sets off finds no list
	// rather than a dying one.
	if (CmLinkedList* contexts = std::exchange (updateContexts, nullptr))
		contexts->release ();
}

void MDataNode::setChildWatcher (MChildWatcher* watcher)
{
	if (watcher == childWatcher)
		return;
	// The new watcher is referenced before the old one is released, so an object kept alive only
	// through the old one survives the exchange.
	if (watcher)
		watcher->addRef ();
	if (childWatcher)
		childWatcher->release ();
	childWatcher = watcher;
}

// ---- change delivery ----

void MDataNode::notifyChanged (int32 message)
{
	postChange (message);
}

void MDataNode::postChange (int32 message)
{
	// Without a root nothing queues the node, so the base class posts the change directly. A root
	// that does not take the node into its queue leaves no delivery to wait for, and the change is
	// finished at once.
	if (!root)
	{
		CmObject::postChange (message);
		return;
	}
	if (!root->queueNodeUpdate (this))
		onChangeDone (message);
}

void MDataNode::onChangeDone (int32 message)
{
	if (!root || root->isClosing ())
	{
		changes = 0;
		grown = false;
		return;
	}
	MEvent* user = getPrimaryUser ();
	MTrackLink* track = trackLinkOf (user);
	if (track)
	{
		// The track gets this message while its changed range and the node's change bits still
		// hold their values; both are reset only after it has been handled.
		IPtr<FMessage> done = IPtr<FMessage>::adopt (new FMessage ("UpdateDone"));
		done->setObject ("Node", this, false);
		user->handleMessage (done.get ());
	}
	// Range and bits are cleared in one exclusive section, so a reader under the shared lock finds
	// both pending or both done. The message above is handled before this lock is taken.
	FRwLock& lock = root->getModelLock ();
	lock.lockExclusive ();
	if (track)
		track->resetChangedRange ();
	finishChange ();
	lock.unlockExclusive ();
}

void MDataNode::finishChange ()
{
	changes = 0;
	grown = false;
	releaseUpdateContexts ();
}

void MDataNode::prepareDelivery ()
{
	// The track is updated before any range is reset, so it can still read its pending range in
	// updateFrom.
	MEvent* user = getPrimaryUser ();
	if (user && user->isTrack ())
		user->updateFrom (this, 1);
	if ((changes & kResetTrackRanges) == 0)
		return;

	// The tracks above: every user that is a track has its range reset;
	// other users lead on to their parent nodes, each node visited once.
	std::vector<MDataNode*> pending {this};
	std::set<MDataNode*> visited {this};
	while (!pending.empty ())
	{
		MDataNode* node = pending.back ();
		pending.pop_back ();
		for (int32 i = 0; i < node->users.size (); i++)
		{
			MEvent* event = static_cast<MEvent*> (node->users.at (i));
			if (event->isTrack ())
			{
				if (MTrackLink* track = event->getTrackLink ())
					track->resetChangedRange ();
			}
			else if (MDataNode* parent = event->getParentNode (); parent && visited.insert (parent).second)
				pending.push_back (parent);
		}
	}
}

// ---- stored forms ----

bool MDataNode::store (FArchive& archive)
{
	if (!writeWideStringToArchive (name, archive))
		return false;
	if (MStorageContext::current ().mode & MStorageContext::kDuplicating)
	{
		FStream* stream = archive.getStream ();
		stream->writeInt32 (domain.getType ());
		// The rate is stored, not the period: a period of 0.5 is written as 2, and load gets it
		// back as 1 / 2.
		if (domain.getType () != TTimeDomain::kTicks)
			stream->writeDouble (1. / domain.getPeriod ());
		else
		{
			// A tick domain has no fixed rate but rests on two tracks. Their identities are
			// written tempo first, and load has to read them in the same order.
			stream->writeInt64u (MStorageContext::rememberTrack (domain.getTempoTrack ()));
			stream->writeInt64u (MStorageContext::rememberTrack (domain.getSignatureTrack ()));
		}
	}
	else
		storeTimeDomain (archive, domain);
	return archive.checkStatus () == FArchive::kOk;
}

bool MDataNode::load (FArchive& archive)
{
	// The cached range describes the node before loading. With the flag cleared, the next priority
	// query scans the children again.
	flags &= ~kPriorityRangeValid;
	String text;
	if (!readStringFromArchive (text, archive))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	name = text;
	if (MStorageContext::current ().mode & MStorageContext::kDuplicating)
	{
		FStream* stream = archive.getStream ();
		int32 type = TTimeDomain::kSeconds;
		if (!stream->readInt32 (type))
			return false;
		if (type != TTimeDomain::kTicks)
		{
			double rate = 1.;
			if (!stream->readDouble (rate))
				return false;
			domain.setLinear (type, 1. / rate);
		}
		else
		{
			uint64 tempo = 0, signature = 0;
			if (!stream->readInt64u (tempo) || !stream->readInt64u (signature))
				return false;
			// Only identities this process wrote come back as tracks.
			FUnknown* tempoTrack = MStorageContext::findTrack (tempo);
			FUnknown* signatureTrack = MStorageContext::findTrack (signature);
			// It takes both tracks to make a tick domain. When either is unknown, the node falls
			// back to seconds with a period of 1 instead of keeping half a pair.
			if (tempoTrack && signatureTrack)
				domain.setTracks (static_cast<ITempoTrack*> (tempoTrack), static_cast<ISignatureTrack*> (signatureTrack));
			else
				domain.setLinear (TTimeDomain::kSeconds, 1.);
		}
	}
	else if (!loadTimeDomain (archive, domain))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MDataNode::storeAttributes (FAttributes& attributes)
{
	if (!name.isEmpty ())
		attributes.setString ("Name", name);
	storeTimeDomainAttributes (attributes, "Domain", domain);
	return true;
}

bool MDataNode::loadAttributes (FAttributes& attributes)
{
	flags &= ~kPriorityRangeValid;
	String text;
	// An empty name is left out when storing, so a missing one means empty here. Without the else
	// branch a node loaded a second time would keep its former name.
	if (attributes.getString ("Name", text))
		name = text;
	else
		name.assign (u"");
	return loadTimeDomainAttributes (attributes, "Domain", domain);
}

// ---- node operations ----

bool MDataNode::setName (const char16* newName)
{
	// Null counts as the empty name, so clearing a name that is already empty returns false and
	// posts nothing.
	String text (newName ? newName : u"");
	if (text == name)
		return false;
	name = text;
	markChanged (kChildChanged | kNameChanged);
	notifyChanged ();
	return true;
}

bool MDataNode::activate ()
{
	markChanged (kActivation);
	notifyChanged ();
	return true;
}

bool MDataNode::deactivate ()
{
	// The contexts go in every case, but the change is marked only while a root that is not
	// closing can still deliver it.
	releaseUpdateContexts ();
	if (root && !root->isClosing ())
	{
		markChanged (kActivation);
		notifyChanged ();
	}
	return true;
}

void MDataNode::access (int32 mode, bool take)
{
	if (!root)
		return;
	// The lock is that of the root the node has now, so the root must not change between taking
	// and leaving. Modes other than 0 and 1 touch no lock.
	FRwLock& lock = root->getModelLock ();
	if (mode == 1)
		take ? lock.lockExclusive () : lock.unlockExclusive ();
	else if (mode == 0)
		take ? lock.lockShared () : lock.unlockShared ();
}

void MDataNode::setRoot (MRootLink* newRoot)
{
	if (newRoot == root)
		return;
	if (!newRoot)
	{
		// The root will not deliver this change any more; its contexts hold
		// the node's users, so keeping them would keep the tree alive.
		root->cancelNodeUpdate (this);
		finishChange ();
	}
	else if (!root)
		finishChange (); // pending changes made outside any root are dropped
	// Replaced only here because the cancelling above needs the old root; the steps below work
	// with the new one, which may be null.
	root = newRoot;
	if (root && domain.getType () == TTimeDomain::kTicks)
	{
		ITempoTrack* tempo = root->getTempoTrackInterface ();
		ISignatureTrack* signature = root->getSignatureTrackInterface ();
		// A tick domain is rebound to the tracks of its new root. If the root lacks either of
		// them, the domain stays as it was.
		if (tempo && signature)
			domain.setTracks (tempo, signature);
	}
	attachChildrenToRoot ();
}

void MDataNode::attachChildrenToRoot ()
{
	// Hands the root down to the children, null included when the node leaves its tree. The
	// accessor is unlocked, so this takes no model lock and relies on the caller for exclusion.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newAccessor (MAccessor::kUnlocked));
	while (accessor && !accessor->isDone ())
		accessor->next ()->attachToRoot (root);
}

// ---- changes ----

namespace
{
std::atomic<uint64> mdatanodeRevision {0};
std::atomic<uint64> mdatanodeChanges {0};
void mdatanodeRaiseRevision ()
{
	// The narrower counter is raised first. A reader that sees the new model revision therefore
	// also sees the new change revision.
	mdatanodeChanges.fetch_add (1, std::memory_order_release);
	mdatanodeRevision.fetch_add (1, std::memory_order_release);
}
} // namespace

uint64 modelRevision ()
{
	return mdatanodeRevision.load (std::memory_order_acquire);
}

uint64 nodeChangeRevision ()
{
	return mdatanodeChanges.load (std::memory_order_acquire);
}

void raiseModelRevision ()
{
	// Not a change of the nodes' children: their own revision stays.
	mdatanodeRevision.fetch_add (1, std::memory_order_release);
}


void MDataNode::markChanged (uint32 bits)
{
	mdatanodeRaiseRevision ();
	// A change of the node as a whole: a copy of its children is read anew.
	if (childWatcher)
		childWatcher->childrenChanged ();
	changes |= bits;
	// A general change makes the growth span meaningless. markGrown and markChangedFrom set it
	// again after calling this, so their order matters.
	grown = false;
	if (bits & kInstancesChanged)
		flags &= ~kInstanceCountValid;
}

void MDataNode::markChangedFrom (const MDataNode* child, uint32 bits)
{
	// Worked out before markChanged clears the span. It survives only a report from the very child
	// that grew, carrying no bits beyond visible and changed; a null source never matches.
	const bool keep = grown && child && child == grownSource && (bits & ~(kChildVisible | kChildChanged)) == 0;
	markChanged (bits);
	grown = keep;
}

void MDataNode::markGrown (double from, double to, const MDataNode* source)
{
	// Both tests must come before markChanged, which sets bits and drops the span. A span is kept
	// only when growth is the sole pending change, because otherwise it would not cover everything
	// that changed.
	const bool before = grown && (changes & ~(uint32)kChildVisible) == kChildChanged;
	const bool alone = changes == 0 || before;
	markChanged (kChildChanged);
	// Written as a negation so that a span with NaN at either end is refused along with a reversed
	// one.
	if (!alone || !(to >= from))
		return;
	// Growths add up: 10 to 20 followed by 15 to 30 gives 10 to 30. If the second comes from
	// another source, the source becomes null and a later markChangedFrom drops the span.
	grownFrom = before ? std::min (grownFrom, from) : from;
	grownTo = before ? std::max (grownTo, to) : to;
	grownSource = before && grownSource != source ? nullptr : source;
	grown = true;
}

bool MDataNode::getGrownSpan (double& from, double& to) const
{
	// A visible change of the children comes only from the growth's source
	// while the span is kept (every other one forgets it).
	if (!grown || (changes & ~(uint32)kChildVisible) != kChildChanged)
		return false;
	from = grownFrom;
	to = grownTo;
	return true;
}

void MDataNode::markTreeChanged (uint32 bits)
{
	markChanged (bits);
	notifyChanged ();
	if (bits & kChildChanged)
	{
		// A change of the whole tree has no narrower span, so everything from 0 to the greatest
		// position becomes pending on a track that keeps a range.
		MTrackLink* track = trackLinkOf (getPrimaryUser ());
		if (track && track->tracksChangedRange ())
			track->extendChangedRange (0., MEvent::kMaxPosition);
	}
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newAccessor (MAccessor::kUnlocked));
	while (accessor && !accessor->isDone ())
		if (MDataNode* node = accessor->next ()->getChildNode ())
			node->markTreeChanged (bits);
}

void MDataNode::childAdded (MEvent* event)
{
	event->setParentNode (this);
	if (root)
		event->attachToRoot (root);
	flags &= ~kPriorityRangeValid;
	if (!event->testFlag4 () && (flags & kQuietChildren) == 0)
		changes |= kChildVisible;
	changes |= kChildChanged | kChildAddedOrRemoved;
	grown = false;
	if (childWatcher)
		childWatcher->childrenChanged ();
	// Visibility was settled above, hence false; an event with flag 4 set, or a node with quiet
	// children, leaves the visible bit alone. The call still reports the event to the watcher and
	// may widen track ranges.
	childChanged (event, false);
}

void MDataNode::childRemoved (MEvent* event)
{
	// The parent link is cut first, so the watcher and the range code called below already meet
	// the event without this parent.
	event->setParentNode (nullptr);
	if (!event->testFlag4 () && (flags & kQuietChildren) == 0)
		changes |= kChildVisible;
	changes |= kChildChanged | kChildAddedOrRemoved;
	grown = false;
	if (childWatcher)
		childWatcher->childrenChanged ();
	childChanged (event, false);
}

void MDataNode::childChanged (MEvent* event, bool visible)
{
	childrenChanged (&event, 1, visible);
}

void MDataNode::childrenChanged (MEvent* const* events, int32 count, bool visible)
{
	if (count <= 0)
		return;
	// Reported before the range test, so the watcher hears of every event even when no track range
	// has to be widened.
	if (childWatcher)
		for (int32 i = 0; i < count; i++)
			childWatcher->childEdited (events[i]);
	if (noteChildrenChanged (visible))
		extendTrackRanges (events, count);
}

// Sets the bits for a change of children and answers whether track ranges must be widened as well.
// That takes a node that keeps a context list in a live root, and a primary user that is not a
// track with range keeping switched off.
bool MDataNode::noteChildrenChanged (bool visible)
{
	mdatanodeRaiseRevision ();
	changes |= kChildChanged;
	grown = false;
	if (visible)
		changes |= kChildVisible;
	MEvent* user = getPrimaryUser ();
	if (user && user->isTrack ())
	{
		changes |= kTrackChildChanged;
		MTrackLink* track = user->getTrackLink ();
		if (track && !track->tracksChangedRange ())
			return false;
	}
	return (flags & kKeepsContextList) != 0 && root && root->isLive ();
}

namespace
{
/** The span an event's change touches on a track, widened into its range:
 * a global track's event (a signature, a tempo) from its previous one to
 * its next. */
void extendTrackRange (MTrackLink& track, MContext& context, MEvent* event)
{
	// With global events at 0, 8 and 16, a change of the middle one touches 0 to 16. Without a
	// previous event the span starts at 0 or at the range's lower limit if that is higher; without
	// a next one it runs to the upper limit.
	double from, to;
	if (event->isGlobalTrackEvent ())
	{
		double min = 0, max = MEvent::kMaxPosition;
		event->getPositionRange (context, min, max);
		MEvent* previous = event->findPreviousOfClass ();
		MEvent* next = event->findNextOfClass ();
		from = previous ? context.getGlobalStart (previous) : 0.;
		to = next ? context.getGlobalStart (next) : max;
		// With no next event, the upper limit may lie before the previous event's start; the span
		// then shrinks to a point instead of running backwards.
		if (!next && from > to)
			to = from;
		if (!previous && from < min)
			from = min;
	}
	else
	{
		from = context.getGlobalStart (event);
		to = context.getGlobalEndWithTail (event);
	}
	track.extendChangedRange (from, to);
}
} // namespace

// The changed span of each event reaches the pending range of every track
// it is seen in, through the contexts in which this node is seen (built once
// per delivery and kept by the node until the delivery is done: a node
// with many attributes once paid a keyed look-up for every changed child).
CmLinkedList* MDataNode::deliveryContexts ()
{
	// An existing list also means that the change was already posted when the list was built.
	// Further changes reuse it without posting again, until finishChange releases it.
	if (!updateContexts)
	{
		updateContexts = new CmLinkedList;
		MContext::collectContextsForNode (this, *updateContexts);
		notifyChanged ();
	}
	return updateContexts;
}

void MDataNode::runChanged (MEvent* first, bool visible)
{
	// A watcher hears of the node changed as a whole (markChanged), which
	// covers every event of the run.
	if (!first || !noteChildrenChanged (visible))
		return;
	CmLinkedList* contexts = deliveryContexts ();
	for (int32 i = 0; i < contexts->size (); i++)
	{
		MContext* context = static_cast<MContext*> (contexts->at (i));
		MTrackLink* track = trackLinkOf (context->getTrackEvent ());
		if (!track)
			continue;
		// Everything from the run's first event on may have moved: what
		// each event's own span would add up to, and the end.
		double from = context->getGlobalStart (first);
		if (first->isGlobalTrackEvent ())
		{
			double min = 0, max = MEvent::kMaxPosition;
			first->getPositionRange (*context, min, max);
			MEvent* previous = first->findPreviousOfClass ();
			// Starts where extendTrackRange would for this event: at the previous one of its
			// class, or at the lower limit, never below 0.
			from = previous ? context->getGlobalStart (previous) : std::max (0., min);
		}
		track->extendChangedRange (from, MEvent::kMaxPosition);
	}
}

void MDataNode::extendTrackRanges (MEvent* const* events, int32 count)
{
	// Contexts form the outer loop so that each track is looked up once, not once for every event.
	// A context whose track event has no link is passed over.
	CmLinkedList* contexts = deliveryContexts ();
	for (int32 i = 0; i < contexts->size (); i++)
	{
		MContext* context = static_cast<MContext*> (contexts->at (i));
		MTrackLink* track = trackLinkOf (context->getTrackEvent ());
		if (track)
			for (int32 e = 0; e < count; e++)
				extendTrackRange (*track, *context, events[e]);
	}
}

// ---- users and instances ----

void MDataNode::addUser (MEvent* event)
{
	users.append (event);
	// The count is a sum over the users, so any change of the list voids it.
	flags &= ~kInstanceCountValid;
}

void MDataNode::removeUser (MEvent* event)
{
	users.removeObject (event);
	flags &= ~kInstanceCountValid;
}

MEvent* MDataNode::getPrimaryUser () const
{
	// The first in the list stands for the node wherever one track is wanted. The result has to be
	// tested for null before use.
	return static_cast<MEvent*> (users.at (0));
}

int32 MDataNode::countInstances ()
{
	if (flags & kInstanceCountValid)
		return instanceCount;
	// Each user counts its own instances, so two users seen 2 and 3 times make 5. A node without
	// users caches 0.
	int32 sum = 0;
	for (int32 i = 0; i < users.size (); i++)
		sum += static_cast<MEvent*> (users.at (i))->countInstances ();
	instanceCount = sum;
	flags |= kInstanceCountValid;
	return sum;
}

void MDataNode::invalidateInstanceCounts ()
{
	markChanged (kInstancesChanged);
	notifyChanged ();
	// The node itself is already marked; the walk down stops at the first child that answers
	// false, leaving its later siblings untouched.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newAccessor (MAccessor::kUnlocked));
	while (accessor && !accessor->isDone ())
		if (!accessor->next ()->invalidateInstanceCounts ())
			break;
}

// ---- priorities ----

void MDataNode::updatePriorityRange ()
{
	int32 low = 0, high = 0;
	bool renumber = false;
	{
		// The inner block ends the scan's accessor before a renumbering makes its own. A node
		// without children keeps the range 0 to 0.
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newAccessor (MAccessor::kRead));
		bool firstChild = true;
		while (accessor && !accessor->isDone ())
		{
			const int32 priority = accessor->next ()->getPriority ();
			if (priority < kLowestPriority)
			{
				renumber = true;
				break;
			}
			// The first child sets both ends. Comparing it with the initial 0 would turn
			// priorities 3 to 7 into a range from 0 to 7.
			low = firstChild ? priority : std::min (low, priority);
			high = firstChild ? priority : std::max (high, priority);
			firstChild = false;
		}
	}
	if (renumber)
	{
		// Every child gets the rank of its priority among the distinct ones.
		TOrderedArray<int32> distinct (0, 10);
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newAccessor (MAccessor::kRead));
		while (accessor && !accessor->isDone ())
		{
			const int32 priority = accessor->next ()->getPriority ();
			if (distinct.indexOf (priority) < 0)
				distinct.add (priority);
		}
		// A second pass, because a rank is known only once all priorities have been collected.
		// Children of equal priority share a rank, and three distinct values become 0, 1 and 2, so
		// the range ends at 2.
		for (accessor->first (); !accessor->isDone ();)
		{
			MEvent* child = accessor->next ();
			child->setPriority (distinct.indexOf (child->getPriority ()));
		}
		low = 0;
		high = distinct.count () - 1;
	}
	storePriorityRange (low, high);
}

void MDataNode::storePriorityRange (int32 low, int32 high)
{
	// The range can be worked out again at any time, so it is marked as neither stored nor copied.
	setInt ("MinPrio", low, kTransientValue);
	setInt ("MaxPrio", high, kTransientValue);
	flags |= kPriorityRangeValid;
}

int32 MDataNode::cachedPriority (const char8* key, bool highest)
{
	if (flags & kPriorityRangeValid)
	{
		FStringIDAttribute* value = findAttribute (key);
		if (!value)
		{
			flags &= ~kPriorityRangeValid;
			return 0;
		}
		const int64 priority = value->getInt ();
		// Only the end being asked for is checked. One that nextPriority or previousPriority has
		// pushed past its limit is not returned; the flag is dropped and the children are scanned
		// again.
		if (highest ? priority <= kHighestPriority : priority >= kLowestPriority)
			return (int32)priority;
		flags &= ~kPriorityRangeValid;
	}
	updatePriorityRange ();
	FStringIDAttribute* value = findAttribute (key);
	return value ? (int32)value->getInt () : 0;
}

int32 MDataNode::getMaxPriority ()
{
	return cachedPriority ("MaxPrio", true);
}

int32 MDataNode::getMinPriority ()
{
	return cachedPriority ("MinPrio", false);
}

int32 MDataNode::nextPriority ()
{
	const int32 priority = getMaxPriority () + 1;
	// Writing the number back reserves it: with a highest priority of 4, two calls give 5 and 6
	// even if no child has taken 5 yet.
	setInt ("MaxPrio", priority, kTransientValue);
	return priority;
}

int32 MDataNode::previousPriority ()
{
	const int32 priority = getMinPriority () - 1;
	// The mirror case: from a lowest priority of 0, successive calls give -1 and -2 while these
	// stay within the limit.
	setInt ("MinPrio", priority, kTransientValue);
	return priority;
}
