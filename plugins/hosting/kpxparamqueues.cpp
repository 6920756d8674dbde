/*
 * Holds a block's parameter changes and events in storage sized beforehand, and passes timed
 * values between two threads through a ring. A block fills the change pool by taking queues in
 * order and adding points to them; clear then makes the same queues available again. Counters mark
 * how much of each container is valid, so emptying one resets counts and leaves the old data in
 * place. The ring instead marks each record free or taken through its time, which orders the other
 * fields between writer and reader.
 */
#include "plugins/hosting/kpxparamqueues.h"

#include "plugins/sdk/kpxclass.h"

#include <algorithm>
#include <cstring>

namespace {

bool queueIid (const TUID a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

} // namespace

//------------------------------------------------------------------------------------------------
// KpxNoParameterChanges

constinit KpxNoParameterChanges KpxNoParameterChanges::sInstance;

tresult KpxNoParameterChanges::queryInterface (const TUID iid, void** obj)
{
	// FUnknown is answered here too, since this class has no CmObject base to pass the question
	// to. No reference is added because the static object is never counted.
	if (queueIid (iid, Kpx::IParameterChanges::iid) || queueIid (iid, FUnknown::iid))
	{
		*obj = static_cast<Kpx::IParameterChanges*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

//------------------------------------------------------------------------------------------------
// KpxParamValueQueue

KPX_DEFINE_CLASS (KpxParamValueQueue, CmObject, &CmObject::metaClass);

tresult KpxParamValueQueue::queryInterface (const TUID iid, void** obj)
{
	if (queueIid (iid, Kpx::IParamValueQueue::iid))
	{
		// The caller receives a counted reference and must release it.
		addRef ();
		*obj = static_cast<Kpx::IParamValueQueue*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult KpxParamValueQueue::getPoint (int32 index, int32& sampleOffset, double& value)
{
	if (index < 0 || index >= kPointCount)
		return kResultFalse;
	sampleOffset = points[index].sampleOffset;
	value = points[index].value;
	return kResultOk;
}

tresult KpxParamValueQueue::addPoint (int32 sampleOffset, double value, int32& index)
{
	// The ninth point finds pointCount at 8, so it lands at index 7 over the eighth; the count
	// stays 8 and the caller still gets kResultOk.
	int32 at = pointCount < kPointCount ? pointCount++ : kPointCount - 1;
	points[at].sampleOffset = sampleOffset;
	points[at].value = value;
	index = at;
	return kResultOk;
}

//------------------------------------------------------------------------------------------------
// KpxParameterChanges

KPX_DEFINE_CLASS (KpxParameterChanges, CmObject, &CmObject::metaClass);

KpxParameterChanges::KpxParameterChanges (const KpxParameterChanges& other) : CmObject (other)
{
	// Only the pool size is copied: the new queues are empty and none is in use. Sharing the
	// pointers would make both destructors release the same queues.
	resize (other.countQueues ());
}

KpxParameterChanges::~KpxParameterChanges ()
{
	resize (0);
}

tresult KpxParameterChanges::queryInterface (const TUID iid, void** obj)
{
	if (queueIid (iid, Kpx::IParameterChanges::iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IParameterChanges*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

Kpx::IParamValueQueue* KpxParameterChanges::getParameterData (int32 index)
{
	if (index < 0 || index >= usedCount || index >= (int32)queues.size ())
		return nullptr;
	return queues[index];
}

Kpx::IParamValueQueue* KpxParameterChanges::addParameterData (const Kpx::ParamID& id, int32& index)
{
	if (usedCount >= (int32)queues.size ())
		return nullptr;
	// The queue needs no emptying here, because clear empties each used queue before it returns to
	// the free part. The identifier is not checked for duplicates; findOrAdd does that.
	KpxParamValueQueue* queue = queues[usedCount];
	queue->setParameterId (id);
	index = usedCount++;
	return queue;
}

bool KpxParameterChanges::contains (Kpx::ParamID id) const
{
	for (int32 i = 0; i < usedCount; i++)
		if (queues[i]->getParameterId () == id)
			return true;
	return false;
}

Kpx::IParamValueQueue* KpxParameterChanges::findOrAdd (Kpx::ParamID id, int32& index)
{
	for (int32 i = 0; i < usedCount; i++)
		if (queues[i]->getParameterId () == id)
		{
			index = i;
			return queues[i];
		}
	return addParameterData (id, index);
}

void KpxParameterChanges::clear ()
{
	// Must run before usedCount is reset, which is what tells the loop which queues hold points.
	for (int32 i = 0; i < usedCount; i++)
		queues[i]->clearPoints ();
	usedCount = 0;
}

void KpxParameterChanges::resize (int32 n)
{
	n = std::clamp (n, 0, kMaxQueues);
	while ((int32)queues.size () > n)
	{
		queues.back ()->release ();
		queues.pop_back ();
	}
	queues.reserve (n);
	while ((int32)queues.size () < n)
		queues.push_back (new KpxParamValueQueue);
	// Shrinking may have released queues in use; contains, findOrAdd and clear index up to
	// usedCount without checking the pool size.
	usedCount = std::min (usedCount, n);
}

//------------------------------------------------------------------------------------------------
// KpxEventList

KPX_DEFINE_CLASS (KpxEventList, CmObject, &CmObject::metaClass);

KpxEventList::KpxEventList ()
{
	std::memset (static_cast<void*> (events), 0, sizeof (events));
}

tresult KpxEventList::queryInterface (const TUID iid, void** obj)
{
	if (queueIid (iid, Kpx::IEventList::iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IEventList*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult KpxEventList::getEvent (int32 index, Kpx::Event& event)
{
	if (index < 0 || index >= eventCount)
		return kResultFalse;
	std::memcpy (static_cast<void*> (&event), &events[index], sizeof (Kpx::Event));
	return kResultOk;
}

tresult KpxEventList::addEvent (Kpx::Event& event)
{
	if (eventCount >= kMaxEvents)
		return Kpx::kListFull;
	std::memcpy (static_cast<void*> (&events[eventCount]), &event, sizeof (Kpx::Event));
	eventCount++;
	return kResultOk;
}

//------------------------------------------------------------------------------------------------
// SChangeRing

void SChangeRing::resize (int32 n)
{
	n = std::clamp (n, 0, kMaxSize);
	// Atomics can be neither copied nor moved, so a new vector is built with every record free and
	// swapped in; unread changes are dropped.
	std::vector<SChange> fresh (n);
	records.swap (fresh);
	size = n;
	if (readIndex >= n)
		readIndex = 0;
	if (writeIndex >= n)
		writeIndex = 0;
	used.store (0, std::memory_order_release);
}

bool SChangeRing::write (Kpx::ParamID parameterId, double value, double time)
{
	if (writeIndex >= size)
		return false;
	SChange& record = records[writeIndex];
	// Acquire pairs with the reader's release of the marker, so the reader has finished copying
	// the fields before they are overwritten.
	if (record.time.load (std::memory_order_acquire) != kFree)
		return false;
	// Relaxed stores suffice because the time is stored after them with release. A time of 1e16 or
	// more is stored as 5e15, otherwise the filled record would look free.
	record.parameterId.store (parameterId, std::memory_order_relaxed);
	record.value.store (value, std::memory_order_relaxed);
	// A time below the marker publishes the record to the reader.
	record.time.store (time < kFree ? time : kFree * 0.5, std::memory_order_release);
	if (++writeIndex >= size)
		writeIndex = 0;
	// Counted after publication, so a fast reader may subtract first and count can briefly show
	// -1.
	used.fetch_add (1, std::memory_order_acq_rel);
	return true;
}

bool SChangeRing::read (double now, Kpx::ParamID& parameterId, double& value)
{
	if (readIndex >= size)
		return false;
	SChange& record = records[readIndex];
	double due = record.time.load (std::memory_order_acquire);
	// The marker is tested separately so that a free record is not taken even if now reaches 1e16.
	if (due == kFree || now < due)
		return false;
	// Both fields must be copied before the marker is stored, since the writer may refill the
	// record from then on.
	parameterId = record.parameterId.load (std::memory_order_relaxed);
	value = record.value.load (std::memory_order_relaxed);
	record.time.store (kFree, std::memory_order_release);
	if (++readIndex >= size)
		readIndex = 0;
	used.fetch_sub (1, std::memory_order_acq_rel);
	return true;
}
