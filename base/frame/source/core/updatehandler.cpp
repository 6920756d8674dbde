#include "core/updatehandler.h"

#include "core/classfactory.h"
#include "core/mainloop.h"
#include "core/singleton.h"
#include "objects/tarray.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace Update;

namespace Update
{

// How many changes of each object stand in the queue, in one open-addressed
// table: a change queued and delivered costs two probes, no allocation once
// the table has grown (a node-based map allocated and freed one node per
// change, more than the rest of the delivery of a value without views).
class QueuedCounts
{
public:
	int32 countOf (FUnknown* object) const
	{
		const size_t at = find (object);
		return at == kNone ? 0 : slots[at].count;
	}
	void add (FUnknown* object)
	{
		if ((used + 1) * 2 > slots.size ())
			grow ();
		size_t i = home (object);
		while (slots[i].object && slots[i].object != object)
			i = (i + 1) & mask ();
		if (!slots[i].object)
		{
			slots[i].object = object;
			used++;
		}
		slots[i].count++;
	}
	/** One change of the object left the queue. */
	void drop (FUnknown* object)
	{
		const size_t at = find (object);
		if (at != kNone && --slots[at].count <= 0)
			removeAt (at);
	}
	/** Every change of the object left the queue. */
	void erase (FUnknown* object)
	{
		const size_t at = find (object);
		if (at != kNone)
			removeAt (at);
	}

private:
	struct Slot
	{
		FUnknown* object = nullptr;
		int32 count = 0;
	};
	static constexpr size_t kNone = ~size_t (0);
	std::vector<Slot> slots; // a power of two in size, or empty
	size_t used = 0;

	size_t mask () const { return slots.size () - 1; }
	size_t home (FUnknown* object) const
	{
		// Objects sit at least 8 bytes apart: the low bits carry nothing.
		return size_t ((uint64 (reinterpret_cast<uintptr_t> (object)) >> 3) * 0x9E3779B97F4A7C15ull >> 32) & mask ();
	}
	size_t find (FUnknown* object) const
	{
		if (slots.empty ())
			return kNone;
		for (size_t i = home (object);; i = (i + 1) & mask ())
		{
			if (slots[i].object == object)
				return i;
			if (!slots[i].object)
				return kNone;
		}
	}
	void grow ()
	{
		std::vector<Slot> old = std::move (slots);
		slots.assign (old.empty () ? 16 : old.size () * 2, Slot{});
		used = 0;
		for (const Slot& slot : old)
			if (slot.object)
			{
				size_t i = home (slot.object);
				while (slots[i].object)
					i = (i + 1) & mask ();
				slots[i] = slot;
				used++;
			}
	}
	// Linear probing without tombstones: the entries after the hole that
	// would not find their way past it move back into it.
	void removeAt (size_t hole)
	{
		slots[hole] = Slot{};
		used--;
		for (size_t i = (hole + 1) & mask (); slots[i].object; i = (i + 1) & mask ())
		{
			const size_t want = home (slots[i].object);
			// The entry stays when its home lies cyclically in (hole, i].
			const bool stays = hole <= i ? (hole < want && want <= i) : (hole < want || want <= i);
			if (stays)
				continue;
			slots[hole] = slots[i];
			slots[i] = Slot{};
			hole = i;
		}
	}
};

// The dependents of one object in the order they were added. A removed one
// leaves a hole (null) that deliveries pass over; once the holes outnumber
// the dependents the run closes up, so each removal costs O(1) amortised.
// A long run keeps an index (each dependent's first and last copy, and each
// entry's next copy of the same dependent), so a removal finds its entries
// without a scan; a short one is scanned, as cheap as an index look-up.
class DependentRun
{
public:
	/** Runs up to this length keep no index. */
	static constexpr size_t kIndexFrom = 16;

	int32 count () const { return live; }
	/** The entries, holes (null) among them, in the order of delivery. */
	const std::vector<IDependent*>& entries () const { return order; }

	/** Adds a copy behind the others; true when it is the dependent's
	 * first in the run. */
	bool add (IDependent* dependent)
	{
		const uint32 at = uint32 (order.size ());
		const bool indexed = !next.empty ();
		bool first = indexed || std::find (order.begin (), order.end (), dependent) == order.end ();
		order.push_back (dependent);
		live++;
		if (indexed)
			first = link (dependent, at);
		else if (order.size () > kIndexFrom)
			buildIndex ();
		return first;
	}

	/** Whether the dependent has an entry in the run (a look-up in a long
	 * run, a scan of a short one). */
	bool contains (IDependent* dependent) const
	{
		if (next.empty ())
			return std::find (order.begin (), order.end (), dependent) != order.end ();
		return where.find (dependent) != where.end ();
	}

	/** Every copy of the dependent leaves the run; answers how many. */
	int32 remove (IDependent* dependent)
	{
		int32 removed = 0;
		if (next.empty ())
		{
			for (IDependent*& entry : order)
				if (entry == dependent)
				{
					entry = nullptr;
					removed++;
				}
		}
		else if (auto found = where.find (dependent); found != where.end ())
		{
			for (uint32 i = found->second.first; i != kNone; i = next[i])
			{
				order[i] = nullptr;
				removed++;
			}
			where.erase (found);
		}
		live -= removed;
		holes += removed;
		if (holes > live && holes >= 8)
			closeUp ();
		return removed;
	}

private:
	static constexpr uint32 kNone = ~uint32 (0);

	struct Copies
	{
		uint32 first = kNone;
		uint32 last = kNone;
	};

	/** True when the entry is the dependent's first copy. */
	bool link (IDependent* dependent, uint32 at)
	{
		next.push_back (kNone);
		Copies& copies = where[dependent];
		const bool first = copies.first == kNone;
		if (first)
			copies.first = at;
		else
			next[copies.last] = at;
		copies.last = at;
		return first;
	}
	void buildIndex ()
	{
		where.clear ();
		next.clear ();
		next.reserve (order.size ());
		for (uint32 i = 0; i < uint32 (order.size ()); i++)
		{
			if (order[i])
				link (order[i], i);
			else
				next.push_back (kNone);
		}
	}
	void closeUp ()
	{
		order.erase (std::remove (order.begin (), order.end (), nullptr), order.end ());
		holes = 0;
		if (order.size () > kIndexFrom)
			buildIndex ();
		else
		{
			where.clear ();
			next.clear ();
		}
	}

	std::vector<IDependent*> order;
	int32 live = 0;
	int32 holes = 0;
	/** Empty while the run keeps no index. */
	std::vector<uint32> next;
	std::unordered_map<IDependent*, Copies> where;
};

// Where each dependent stands in a delivery's copy: its first entry, and each
// entry's next copy of the same dependent. Made at the copy's first removal
// (one pass), so that each removal during the delivery costs the removed
// dependent's entries, not a scan of the copy: a delivery whose dependents
// all let go during it (a view closing on the change it hears) was quadratic.
struct CopyIndex
{
	static constexpr int32 kNone = -1;
	std::unordered_map<IDependent*, int32> first;
	std::vector<int32> next;

	explicit CopyIndex (const UpdateData& record)
	{
		next.assign (size_t (record.count), kNone);
		first.reserve (size_t (record.count));
		// From the back, so that each chain runs in the order of delivery.
		for (int32 i = record.count - 1; i >= 0; i--)
			if (IDependent* entry = __atomic_load_n (&record.dependents[i], __ATOMIC_RELAXED))
			{
				auto [at, added] = first.try_emplace (entry, i);
				if (!added)
				{
					next[size_t (i)] = at->second;
					at->second = i;
				}
			}
	}

	/** Blanks every entry of the dependent in the record's copy. */
	void blank (UpdateData& record, IDependent* dependent)
	{
		auto found = first.find (dependent);
		if (found == first.end ())
			return;
		for (int32 i = found->second; i != kNone; i = next[size_t (i)])
			__atomic_store_n (&record.dependents[i], nullptr, __ATOMIC_RELEASE);
		first.erase (found);
	}
};

// The objects a dependent depends on, so removing a dependent from every
// object costs what it holds, not a walk over every object's run. The list
// is kept lazily: a pair taken off (or an object's every pair) leaves its
// entry, so those removals cost what they did; the list gains an entry only
// when the dependent becomes an object's (its first copy in the run) and is
// swept (each object whose run still holds the dependent, once) when it has
// grown to twice what it held at its last sweep. Records whose dependent
// holds nothing any more go in a purge once the records have doubled. The
// first object sits in the record itself: most dependents hold one, and one
// that comes and goes on it adds nothing to the list.
struct HeldObjects
{
	FUnknown* first = nullptr;
	std::vector<FUnknown*> more;
	/** The list's length after its last sweep. */
	size_t swept = 0;

	size_t size () const { return (first ? 1 : 0) + more.size (); }
	/** Adds the object unless it is the first already. */
	void push (FUnknown* identity)
	{
		if (!first)
			first = identity;
		else if (first != identity)
			more.push_back (identity);
	}
	/** Every object on the list (some of them left since), in no order. */
	template <typename Each>
	void forEach (Each each) const
	{
		if (first)
			each (first);
		for (FUnknown* identity : more)
			each (identity);
	}
};

struct Tables
{
	/** Each object's dependents in the order they were added (the order of
	 * delivery). */
	std::unordered_map<FUnknown*, DependentRun> runs;
	/** Each dependent's objects (see HeldObjects). */
	std::unordered_map<IDependent*, HeldObjects> held;
	/** The records after the last purge. */
	size_t heldAtPurge = 0;
	/** The queued changes in order from head on; the vector keeps its
	 * memory, so queueing allocates nothing once it has grown. */
	std::vector<DeferedChange> queue;
	size_t head = 0;
	/** A destroyed object with no change queued (the usual case) cancels
	 * without walking the queue. */
	QueuedCounts queuedChanges;
	/** The deliveries under way, innermost last. A vector: a delivery adds
	 * and removes its record without allocating once the list has grown. */
	std::vector<UpdateData*> inProgress;

	size_t queued () const { return queue.size () - head; }
	/** Queues the change unless it is queued already. */
	void enqueue (const DeferedChange& change)
	{
		if (queuedChanges.countOf (change.object) > 0 &&
		    std::find (queue.begin () + std::ptrdiff_t (head), queue.end (), change) != queue.end ())
			return;
		queue.push_back (change);
		queuedChanges.add (change.object);
	}
	/** Takes the queued change at index i (from head). */
	DeferedChange take (size_t i)
	{
		const DeferedChange change = queue[head + i];
		if (i == 0)
			head++;
		else
			queue.erase (queue.begin () + std::ptrdiff_t (head + i));
		if (head == queue.size ())
		{
			queue.clear ();
			head = 0;
		}
		queuedChanges.drop (change.object);
		return change;
	}
	/** Every queued change of the object dropped. */
	void cancel (FUnknown* object)
	{
		queuedChanges.erase (object);
		queue.erase (std::remove_if (queue.begin () + std::ptrdiff_t (head), queue.end (),
		                             [object] (const DeferedChange& change) { return change.object == object; }),
		             queue.end ());
		if (head == queue.size ())
		{
			queue.clear ();
			head = 0;
		}
	}

	/** The object's dependents; null when it has none. */
	DependentRun* runOf (FUnknown* identity)
	{
		auto found = runs.find (identity);
		return found == runs.end () ? nullptr : &found->second;
	}
	/** Adds the pair behind the object's others. */
	void add (FUnknown* identity, IDependent* dependent)
	{
		if (!runs[identity].add (dependent))
			return;
		HeldObjects& objects = held[dependent];
		objects.push (identity);
		if (objects.size () >= 2 * objects.swept + 8)
			sweep (dependent, objects);
		if (held.size () >= 2 * heldAtPurge + 64)
			purge ();
	}
	/** Removes every copy of the dependent from the object's run (the run
	 * goes with its last); true when the object has dependents left. Null
	 * removes every dependent of the object. */
	bool remove (FUnknown* identity, IDependent* dependent)
	{
		auto found = runs.find (identity);
		if (found == runs.end ())
			return false;
		if (dependent)
		{
			found->second.remove (dependent);
			if (found->second.count () > 0)
				return true;
		}
		runs.erase (found);
		return false;
	}
	/** Removes the dependent from every object that holds it, in what it
	 * holds; each object's others keep their order. */
	void removeEverywhere (IDependent* dependent)
	{
		auto found = held.find (dependent);
		if (found == held.end ())
			return;
		const HeldObjects objects = std::move (found->second);
		held.erase (found);
		objects.forEach ([&] (FUnknown* identity) {
			auto run = runs.find (identity);
			if (run == runs.end ())
				return;
			run->second.remove (dependent);
			if (run->second.count () == 0)
				runs.erase (run);
		});
	}

	/** Sweeps every record and drops those that hold nothing. */
	void purge ()
	{
		for (auto it = held.begin (); it != held.end ();)
		{
			sweep (it->first, it->second);
			it = it->second.first ? std::next (it) : held.erase (it);
		}
		heldAtPurge = held.size ();
	}

private:
	/** Keeps each object whose run holds the dependent, once. */
	void sweep (IDependent* dependent, HeldObjects& objects)
	{
		std::vector<FUnknown*> list = std::move (objects.more);
		if (objects.first)
			list.push_back (objects.first);
		std::sort (list.begin (), list.end ());
		list.erase (std::unique (list.begin (), list.end ()), list.end ());
		list.erase (std::remove_if (list.begin (), list.end (),
		                            [&] (FUnknown* identity) {
			                            const DependentRun* run = runOf (identity);
			                            return !run || !run->contains (dependent);
		                            }),
		            list.end ());
		objects.swept = list.size ();
		objects.first = list.empty () ? nullptr : list.back ();
		if (!list.empty ())
			list.pop_back ();
		objects.more = std::move (list);
	}
};

} // namespace Update

namespace
{

// Read by every FObject notification on any thread, so atomic.
std::atomic<IUpdateHandler*> processHandler{nullptr};
// The handler that installed itself: what instance answers.
std::atomic<UpdateHandler*> sharedHandler{nullptr};
// The shared handler as registered for release at exit.
FObject* singletonSlot = nullptr;

// The pointer the object answers for the FUnknown ID; no reference is kept.
FUnknown* identityOf (FUnknown* object)
{
	if (!object)
		return nullptr;
	void* identity = nullptr;
	if (object->queryInterface (FUnknown::iid, &identity) != kResultOk || !identity)
		return nullptr;
	static_cast<FUnknown*> (identity)->release ();
	return static_cast<FUnknown*> (identity);
}

// Each main-loop pass delivers the deferred changes after the posted messages.
void flushShared ()
{
	if (UpdateHandler* handler = sharedHandler.load ())
		handler->flushDeferred (nullptr);
}


// The registry's nameless record for the handler interface: creates nothing,
// hands out the shared handler with a reference for the caller.
MetaClass handlerInterfaceRecord (
    nullptr,
    [] () -> FUnknown*
    {
	    UpdateHandler* handler = UpdateHandler::instance ();
	    if (!handler)
		    return nullptr;
	    handler->addRef ();
	    return static_cast<IUpdateHandler*> (handler);
    },
    IUpdateHandler::iid.toTUID (), nullptr, 0);

// Dependents copied onto the stack of the delivering call; larger sets go to the heap.
constexpr int32 kLocalCopy = 64;

// Copies up to this length are scanned for a removal during their delivery,
// as cheap as an index look-up; longer ones are indexed at their first.
constexpr int32 kScannedCopy = 16;

// The record's entries of the dependent (all entries for null) blanked, so
// that the delivery passes over them. Under the lock.
void blankInDelivery (UpdateData& record, IDependent* dependent)
{
	if (dependent && record.count > kScannedCopy)
	{
		if (!record.index)
			record.index = new CopyIndex (record);
		record.index->blank (record, dependent);
		return;
	}
	for (int32 k = 0; k < record.count; k++)
	{
		IDependent* entry = __atomic_load_n (&record.dependents[k], __ATOMIC_RELAXED);
		if (entry && (!dependent || entry == dependent))
			__atomic_store_n (&record.dependents[k], nullptr, __ATOMIC_RELEASE);
	}
	if (!dependent && record.index)
		record.index->first.clear ();
}

// The record's delivery ended: it leaves the list under way, its index goes.
// Under the lock; nested deliveries end first, so the record is normally
// the last.
void endDelivery (std::vector<UpdateData*>& list, UpdateData& record)
{
	if (auto at = std::find (list.rbegin (), list.rend (), &record); at != list.rend ())
		list.erase (std::next (at).base ());
	delete record.index;
	record.index = nullptr;
}

// The run's dependents, holes left out, in their order (run.count () of them).
void copyLive (const DependentRun& run, IDependent** copy)
{
	int32 n = 0;
	for (IDependent* entry : run.entries ())
		if (entry)
			copy[n++] = entry;
}

} // namespace

//------------------------------------------------------------------------
IUpdateHandler* UpdateHandler::current ()
{
	return processHandler.load (std::memory_order_acquire);
}

bool UpdateHandler::install (IUpdateHandler* handler)
{
	IUpdateHandler* expected = nullptr;
	return processHandler.compare_exchange_strong (expected, handler, std::memory_order_acq_rel);
}

void UpdateHandler::uninstall (IUpdateHandler* handler)
{
	IUpdateHandler* expected = handler;
	processHandler.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
}

UpdateHandler::UpdateHandler () : lock ("UpdateHandler"), tables (new Tables)
{
	if (install (static_cast<IUpdateHandler*> (this)))
	{
		sharedHandler.store (this);
		MainLoop::setDeferredChangeDelivery (&flushShared);
	}
}

UpdateHandler::~UpdateHandler ()
{
	UpdateHandler* self = this;
	sharedHandler.compare_exchange_strong (self, nullptr);
	if (singletonSlot == static_cast<FObject*> (this))
		singletonSlot = nullptr;
	uninstall (static_cast<IUpdateHandler*> (this));
	delete tables;
}

UpdateHandler* UpdateHandler::instance ()
{
	if (UpdateHandler* handler = sharedHandler.load ())
		return handler;
	if (singletonsReleased ())
		return nullptr;
	auto* handler = new UpdateHandler;
	if (sharedHandler.load () != handler)
	{
		// Another handler is the process-wide one; this one cannot become shared.
		handler->release ();
		return sharedHandler.load ();
	}
	singletonSlot = handler;
	registerSingleton (&singletonSlot);
	return handler;
}

tresult UpdateHandler::queryInterface (const TUID _iid, void** obj)
{
	if (IUpdateHandler::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IUpdateHandler*> (this);
		return kResultOk;
	}
	if (IUpdateManager::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IUpdateManager*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
tresult UpdateHandler::addDependent (FUnknown* object, IDependent* dependent)
{
	FUnknown* identity = identityOf (object);
	if (!identity || !dependent)
		return kResultFalse;
	// Marked before the dependency is in the tables: a change announced
	// from then on asks the handler.
	void* asObject = nullptr;
	if (identity->queryInterface (FObject::iid, &asObject) == kResultOk && asObject)
	{
		static_cast<FObject*> (asObject)->dependentAdded ();
		static_cast<FObject*> (asObject)->release ();
	}
	FGuard hold (lock);
	tables->add (identity, dependent);
	return kResultOk;
}

void UpdateHandler::dropIdleRecords ()
{
	UpdateHandler* handler = sharedHandler.load ();
	if (!handler)
		return;
	FGuard hold (handler->lock);
	handler->tables->purge ();
}

tresult UpdateHandler::removeDependent (FUnknown* object, IDependent* dependent)
{
	FUnknown* identity = identityOf (object);
	if (!identity && !dependent)
		return kResultFalse;
	FGuard hold (lock);

	// Blank the removed dependents in every delivery under way, so that none of
	// them is called by those deliveries any more. Without a dependent, every
	// dependent of the object goes.
	for (UpdateData* record : tables->inProgress)
		if (!identity || record->object == identity)
			blankInDelivery (*record, dependent);

	if (identity)
	{
		// The pair's entries become holes (O(1) amortised, the others kept
		// in their order); queued changes go with the last dependent, they
		// stay while others remain.
		if (!tables->remove (identity, dependent))
			cancelDeferred (identity);
	}
	else
		tables->removeEverywhere (dependent); // the dependent's objects only
	return kResultOk;
}

bool UpdateHandler::dependsOnlyOn (FUnknown* object, IDependent* const* dependents, int32 count)
{
	FUnknown* identity = identityOf (object);
	if (!identity)
		return false;
	FGuard hold (lock);
	const DependentRun* run = tables->runOf (identity);
	if (!run || run->count () == 0)
		return false;
	for (IDependent* entry : run->entries ())
		if (entry && std::find (dependents, dependents + count, entry) == dependents + count)
			return false;
	return true;
}

tresult UpdateHandler::triggerChange (FUnknown* object, int32 message)
{
	return notify (object, message, false);
}

tresult UpdateHandler::notify (FUnknown* object, int32 message, bool skipChangeDone)
{
	FUnknown* identity = identityOf (object);
	if (!identity)
		return kResultFalse;

	IDependent* local[kLocalCopy];
	std::unique_ptr<IDependent*[]> heap;
	UpdateData record{identity, nullptr, 0, nullptr};
	{
		FGuard hold (lock);
		if (const DependentRun* run = tables->runOf (identity))
		{
			const int32 count = run->count ();
			IDependent** copy = local;
			if (count > kLocalCopy)
			{
				heap.reset (new IDependent*[count]);
				copy = heap.get ();
			}
			copyLive (*run, copy);
			record.dependents = copy;
			record.count = count;
			tables->inProgress.push_back (&record); // throws bad_alloc as before
		}
	}

	// Outside the lock: each entry is read right before its call, so a
	// dependent removed meanwhile (here or on another thread) is skipped.
	for (int32 i = 0; i < record.count; i++)
		if (IDependent* dependent = __atomic_load_n (&record.dependents[i], __ATOMIC_ACQUIRE))
			dependent->update (identity, message);

	if (record.count > 0)
	{
		FGuard hold (lock);
		endDelivery (tables->inProgress, record);
	}
	if (!skipChangeDone)
		callChangeDone (identity, message);
	return record.count > 0 ? kResultOk : kResultFalse;
}

void UpdateHandler::callChangeDone (FUnknown* object, int32 message)
{
	if (!object || message == kDestroyed)
		return;
	void* found = nullptr;
	if (object->queryInterface (FObject::iid, &found) != kResultOk || !found)
		return;
	auto* changed = static_cast<FObject*> (found);
	changed->release ();
	changed->onChangeDone (message);
}

//------------------------------------------------------------------------
tresult UpdateHandler::deferChange (FUnknown* object, int32 message)
{
	FUnknown* identity = identityOf (object);
	if (!identity)
		return kResultFalse;
	FGuard hold (lock);
	if (tables->runOf (identity))
	{
		tables->enqueue (DeferedChange{identity, message});
	}
	else
		callChangeDone (identity, message);
	return kResultOk;
}

tresult UpdateHandler::cancelDeferred (FUnknown* object)
{
	FUnknown* identity = identityOf (object);
	if (!identity)
		return kResultFalse;
	FGuard hold (lock);
	// Most objects that go have nothing queued: they cost one look-up; an
	// object with changes one walk of the queue.
	if (tables->queuedChanges.countOf (identity) > 0)
		tables->cancel (identity);
	return kResultOk;
}

// Under the lock.
bool UpdateHandler::deliveryUnderWay (FUnknown* identity) const
{
	return std::any_of (tables->inProgress.begin (), tables->inProgress.end (),
	                    [identity] (const UpdateData* record) { return record->object == identity; });
}

// Takes the first queued change (of the identity, or of any object for null)
// off the queue. Under the lock.
bool UpdateHandler::takeQueued (FUnknown* identity, DeferedChange& change)
{
	const size_t n = tables->queued ();
	for (size_t i = 0; i < n; i++)
	{
		if (identity && tables->queue[tables->head + i].object != identity)
			continue;
		change = tables->take (i);
		return true;
	}
	return false;
}

tresult UpdateHandler::flushDeferred (FUnknown* object)
{
	FUnknown* identity = nullptr;
	if (object)
	{
		identity = identityOf (object);
		if (!identity)
			return kResultOk; // a null identity matches nothing
	}

	// One hold of the lock per change: the delivery's record leaves the list
	// under way in the hold that takes the next change (a change delivered
	// used to take the lock four times, for taking it, copying its
	// dependents, dropping its record and finding the queue empty).
	std::vector<DeferedChange> aside; // of objects whose delivery is under way
	IDependent* local[kLocalCopy];
	std::unique_ptr<IDependent*[]> heap;
	int32 heapSize = 0;
	UpdateData record;
	bool listed = false;
	lock.lock ();
	for (;;)
	{
		if (listed)
		{
			endDelivery (tables->inProgress, record);
			listed = false;
		}
		DeferedChange change;
		if (!takeQueued (identity, change))
			break;
		// Changes of an object whose delivery is under way wait for a later flush.
		if (deliveryUnderWay (change.object))
		{
			aside.push_back (change);
			continue;
		}
		const DependentRun* run = tables->runOf (change.object);
		const int32 count = run ? run->count () : 0;
		IDependent** copy = local;
		if (count > kLocalCopy)
		{
			if (count > heapSize)
			{
				heap.reset (new IDependent*[count]);
				heapSize = count;
			}
			copy = heap.get ();
		}
		if (run)
			copyLive (*run, copy);
		record = UpdateData{change.object, copy, count, nullptr};
		if (count > 0)
		{
			tables->inProgress.push_back (&record);
			listed = true;
		}
		// A queued object is alive (it cancels its changes when it goes), but
		// one of its dependents may drop the last reference to it while it is
		// told: it is held until the delivery has ended.
		change.object->addRef ();
		lock.unlock ();
		// Outside the lock, as an immediate delivery: each entry is read right
		// before its call, so a dependent removed meanwhile is skipped.
		for (int32 i = 0; i < count; i++)
			if (IDependent* dependent = __atomic_load_n (&record.dependents[i], __ATOMIC_ACQUIRE))
				dependent->update (change.object, change.message);
		callChangeDone (change.object, change.message);
		change.object->release ();
		lock.lock ();
	}
	for (const DeferedChange& waiting : aside)
		tables->enqueue (waiting);
	lock.unlock ();
	return kResultOk;
}

void UpdateHandler::objectGoes (FUnknown* object)
{
	if (!object || singletonsReleased ())
		return;
	if (UpdateHandler* handler = instance ())
	{
		// Most objects that go were never depended on: no dependent, queued
		// change or delivery under way is one look-up instead of the three
		// passes below.
		FUnknown* identity = identityOf (object);
		if (!identity)
			return;
		{
			FGuard hold (handler->lock);
			if (!handler->tables->runOf (identity) && handler->tables->queuedChanges.countOf (identity) == 0 &&
			    !handler->deliveryUnderWay (identity))
				return;
		}
		handler->notify (object, IDependent::kDestroyed, true);
		handler->removeDependent (object, nullptr);
		handler->cancelDeferred (object);
	}
}
