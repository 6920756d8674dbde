#include "core/fmessenger.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/mainloop.h"
#include "objects/cmdictionary.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"

#include <memory>

DEFINE_ABSTRACT_FCLASS (FPostedMessage, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FMessenger, &CmObject::metaClass, 0);

namespace {

// Set once the process-wide messenger is being destroyed at exit.
int32 sharedGone = 0;

FMessenger::NetworkForward networkForward = nullptr;

// Each main-loop pass first delivers the posted messages.
void dispatchShared ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->dispatchPending ();
}

struct InstallDelivery
{
	InstallDelivery ()
	{
		MainLoop::setMessageDelivery (&dispatchShared);
		// The process-wide messenger exists before the main function.
		FMessenger::instance ();
	}
} installDelivery;

// The registry's nameless record for the messenger interface: hands out the
// process-wide messenger (its count is not used).
MetaClass messengerInterfaceRecord (
    nullptr,
    [] () -> FUnknown* {
	    FMessenger* messenger = FMessenger::instance ();
	    if (!messenger)
		    return nullptr;
	    messenger->addRef ();
	    return static_cast<IMessenger*> (messenger);
    },
    IMessenger::iid.toTUID (), nullptr, 0);

// An entry for exactly this target (a null target included: it is no
// wildcard here) with the ID, or any ID when null.
bool isFor (const FPostedMessage& entry, FUnknown* target, const char8* id)
{
	return entry.target == target && entry.matches (target, id);
}

// Moves the entries of the queue that are for (target, id) to the end of
// matched, keeping the order of both.
void extractMatching (CmQueue& queue, FUnknown* target, const char8* id, CmQueue& matched)
{
	for (int32 n = queue.size (); n > 0; n--)
	{
		CmObject* entry = queue.dequeue ();
		if (isFor (*static_cast<FPostedMessage*> (entry), target, id))
			matched.enqueue (entry);
		else
			queue.enqueue (entry);
	}
}

// exactTarget: a null target means entries without a target; otherwise null
// stands for any target.
bool holdsMatching (const CmQueue& queue, FUnknown* target, const char8* id, bool exactTarget)
{
	for (CmLinkedListIterator it (queue); !it.done ();)
	{
		auto* entry = static_cast<FPostedMessage*> (it.next ());
		if (exactTarget ? isFor (*entry, target, id) : entry->matches (target, id))
			return true;
	}
	return false;
}

void releaseAll (CmQueue& queue)
{
	while (CmObject* entry = queue.dequeue ())
		entry->release ();
}

// Delivers one entry: through IMessageReceiver when the target has it, else
// to a CmObject's handleMessage; -1 when the target is neither.
int32 deliver (FPostedMessage& entry)
{
	if (!entry.target)
		return -1;
	IMessageReceiver* receiver = nullptr;
	if (entry.target->queryInterface (IMessageReceiver::iid, (void**)&receiver) == kResultOk && receiver)
	{
		int32 result = receiver->receiveMessage (entry.message ? entry.message->asInterface () : nullptr);
		receiver->release ();
		return result;
	}
	if (CmObject* object = asCmObject (entry.target))
		return object->handleMessage (entry.message);
	return -1;
}

} // namespace

// ---- FPostedMessage ----

FPostedMessage::FPostedMessage (FMessage* message, FUnknown* target, int32 delay)
: message (message), target (target), delay (delay)
{
}

FPostedMessage::FPostedMessage (const FPostedMessage& other)
: CmObject (other), message (other.message), target (other.target), delay (other.delay)
{
	if (message)
		message->addRef ();
}

FPostedMessage::~FPostedMessage ()
{
	if (message)
		message->release ();
}

bool FPostedMessage::matches (FUnknown* forTarget, const char8* id) const
{
	if (forTarget && target != forTarget)
		return false;
	return !id || (message && message->hasId (id));
}

// ---- FMessenger ----

FMessenger::FMessenger () : posted (new CmQueue), delivering (new CmQueue), receivers (new CmBTreeDictionary (3)) {}

FMessenger::FMessenger (SharedTag) : FMessenger ()
{
	shared = true;
}

FMessenger::~FMessenger ()
{
	if (shared)
		__atomic_store_n (&sharedGone, 1, __ATOMIC_SEQ_CST);
	if (groups)
		groups->release ();
	// The dictionary borrows keys and receivers; the keys are ours.
	{
		std::unique_ptr<CmIterator> it (receivers->newIterator ());
		CmQueue keys;
		while (!it->done ())
			keys.enqueue (static_cast<CmAssociation*> (it->next ())->getKey ());
		receivers->removeAll ();
		releaseAll (keys);
	}
	receivers->release ();
	// Waiting entries go without delivery.
	posted->ownership = CmContainer::kOwns;
	posted->release ();
	delivering->ownership = CmContainer::kOwns;
	delivering->release ();
}

FMessenger* FMessenger::instance ()
{
	if (__atomic_load_n (&sharedGone, __ATOMIC_SEQ_CST))
		return nullptr;
	static FMessenger messenger {SharedTag ()};
	return &messenger;
}

void FMessenger::setNetworkForward (NetworkForward forward)
{
	__atomic_store_n (&networkForward, forward, __ATOMIC_SEQ_CST);
}

tresult FMessenger::queryInterface (const TUID _iid, void** obj)
{
	if (IMessenger::iid.equals (_iid))
	{
		*obj = static_cast<IMessenger*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult FMessenger::post (FUnknown* target, FUnknown* message)
{
	FMessage* object = FMessage::fromUnknown (message);
	if (!object)
		return kInvalidArgument;
	post (target, object, false, 0);
	return kResultOk;
}

tresult FMessenger::cancel (FUnknown* target, FUnknown* message)
{
	removeMessages (target, FMessage::fromUnknown (message));
	return kResultOk;
}

tresult FMessenger::hasPendingFor (FUnknown* target)
{
	return hasPending (target, nullptr) ? kResultOk : kResultFalse;
}

void FMessenger::post (FUnknown* target, FMessage* message, bool unique, int32 delay)
{
	if (!message)
		return;
	// Made before the lock is taken, so that producers hold it only briefly.
	auto* entry = new FPostedMessage (message, target, delay);
	bool queued = false;
	{
		FGuard guard (postLock);
		if (!unique || !holdsMatching (*posted, target, message->getId (), true))
		{
			posted->enqueue (entry);
			atomicIncrement (postedCount);
			queued = true;
		}
	}
	// Dropped: released outside the lock, as its message may hold anything.
	if (!queued)
		entry->release ();
}

void FMessenger::dispatchPending ()
{
	if (__atomic_load_n (&suspended, __ATOMIC_SEQ_CST) || atomicLoad (postedCount) == 0)
		return;
	FGuard dispatchGuard (dispatchLock);
	{
		FGuard postGuard (postLock);
		CmQueue waiting;
		while (CmObject* object = posted->dequeue ())
		{
			auto* entry = static_cast<FPostedMessage*> (object);
			if (entry->delay < 1)
				delivering->enqueue (entry);
			else
			{
				entry->delay--;
				waiting.enqueue (entry);
			}
		}
		while (CmObject* entry = waiting.dequeue ())
			posted->enqueue (entry);
		__atomic_store_n (&postedCount, posted->size (), __ATOMIC_SEQ_CST);
	}
	// The post lock is free: handlers may post, remove, query and nest.
	while (CmObject* entry = delivering->dequeue ())
	{
		deliver (*static_cast<FPostedMessage*> (entry));
		entry->release ();
	}
}

void FMessenger::removeMessages (FUnknown* target, FMessage* filter)
{
	const char8* id = filter ? filter->getId () : nullptr;
	CmQueue removed;
	{
		FGuard dispatchGuard (dispatchLock);
		FGuard postGuard (postLock);
		extractMatching (*posted, target, id, removed);
		__atomic_store_n (&postedCount, posted->size (), __ATOMIC_SEQ_CST);
		extractMatching (*delivering, target, id, removed);
	}
	// Released outside the locks, as the messages may hold anything.
	releaseAll (removed);
}

bool FMessenger::hasPending (FUnknown* target, const char8* id)
{
	FGuard dispatchGuard (dispatchLock);
	FGuard postGuard (postLock);
	if (!target && !id)
		return !posted->isEmpty ();
	return holdsMatching (*posted, target, id, false) || holdsMatching (*delivering, target, id, false);
}

bool FMessenger::setDispatchSuspended (bool state)
{
	return __atomic_exchange_n (&suspended, state ? 1 : 0, __ATOMIC_SEQ_CST) != 0;
}

bool FMessenger::isDispatchSuspended () const
{
	return __atomic_load_n (&suspended, __ATOMIC_SEQ_CST) != 0;
}

int32 FMessenger::sendNow (CmObject* target, FMessage* message)
{
	return target ? target->handleMessage (message) : 0;
}

CmObject* FMessenger::findReceiver (const char8* name) const
{
	if (!name)
		return nullptr;
	CmString key (name);
	return receivers->valueForKey (&key);
}

bool FMessenger::registerReceiver (const char8* name, CmObject* receiver)
{
	if (!name || !receiver)
		return false;
	auto* key = new CmString (name);
	{
		FGuard guard (registryLock);
		if (receivers->put (key, receiver))
			return true;
	}
	key->release ();
	return false;
}

bool FMessenger::unregisterReceiver (const char8* name)
{
	if (!name)
		return false;
	CmObject* receiver = nullptr;
	CmObject* storedKey = nullptr;
	{
		FGuard guard (registryLock);
		CmString key (name);
		CmAssociation* pair = receivers->findAssociation (&key);
		if (!pair)
			return false;
		receiver = pair->getValue ();
		storedKey = pair->getKey ();
		receivers->remove (storedKey);
	}
	storedKey->release ();
	// Outside the registry lock: the dispatch lock is never taken while it is
	// held, so a handler that sends by name during a pass cannot deadlock
	// against this.
	removeMessages (receiver, nullptr);
	return true;
}

int32 FMessenger::sendTo (const char8* name, FMessage* message, bool alsoNetwork)
{
	// The dispatch lock first: the handler runs under the registry lock and
	// may remove or query (dispatch lock), while a handler of a delivery pass
	// (dispatch lock held) may send by name. One order for both: no deadlock.
	FGuard dispatchGuard (dispatchLock);
	FGuard guard (registryLock);
	CmObject* receiver = findReceiver (name);
	if (!receiver)
		return 0;
	if (alsoNetwork)
		if (NetworkForward forward = __atomic_load_n (&networkForward, __ATOMIC_SEQ_CST))
			forward (name, message);
	return receiver->handleMessage (message);
}

bool FMessenger::postTo (const char8* name, FMessage* message, bool alsoNetwork)
{
	{
		FGuard guard (registryLock);
		if (CmObject* receiver = findReceiver (name))
		{
			if (alsoNetwork)
				if (NetworkForward forward = __atomic_load_n (&networkForward, __ATOMIC_SEQ_CST))
					forward (name, message);
			post (receiver, message, false, 0);
			return true;
		}
	}
	if (message)
		message->release ();
	return false;
}

CmLinkedList* FMessenger::groupAt (int32 number) const
{
	return groups && number >= 1 ? static_cast<CmLinkedList*> (groups->at (number - 1)) : nullptr;
}

int32 FMessenger::newGroup ()
{
	FGuard guard (registryLock);
	if (!groups)
	{
		groups = new CmLinkedList;
		groups->ownership = CmContainer::kOwns;
	}
	groups->append (new CmLinkedList);
	return groups->size ();
}

bool FMessenger::removeGroup (int32 number)
{
	FGuard guard (registryLock);
	CmLinkedList* group = groupAt (number);
	return group && groups->removeObject (group);
}

bool FMessenger::addToGroup (int32 number, CmObject* receiver)
{
	FGuard guard (registryLock);
	CmLinkedList* group = groupAt (number);
	return group && group->append (receiver);
}

bool FMessenger::removeFromGroup (int32 number, CmObject* receiver)
{
	FGuard guard (registryLock);
	CmLinkedList* group = groupAt (number);
	return group && group->removeObject (receiver);
}

bool FMessenger::sendToGroup (int32 number, FMessage* message)
{
	// Locks in the order of sendTo.
	FGuard dispatchGuard (dispatchLock);
	FGuard guard (registryLock);
	CmLinkedList* group = groupAt (number);
	if (!group)
		return false;
	// Looked up afresh for every member: a handler may change the groups, and
	// a member that leaves (or is destroyed and leaves) is never touched again.
	// Ends when the group itself is gone.
	for (int32 i = 0;;)
	{
		CmObject* member = group->at (i);
		if (!member)
			break;
		member->handleMessage (message);
		if (groupAt (number) != group)
			break;
		// Go on after the member where it now stands; when it left, the next
		// member has moved up into its place.
		if (group->at (i) == member)
			i++;
		else if (int32 now = group->indexOf (member); now >= 0)
			i = now + 1;
	}
	return true;
}

bool FMessenger::postToGroup (int32 number, FMessage* message)
{
	bool found = false;
	{
		FGuard guard (registryLock);
		if (CmLinkedList* group = groupAt (number); group && message)
		{
			for (CmLinkedListIterator it (*group); !it.done ();)
				post (it.next (), message->clone (), false, 0);
			found = true;
		}
	}
	if (message)
		message->release ();
	return found;
}
