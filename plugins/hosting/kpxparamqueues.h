// The per-block containers of parameter changes and events handed to a
// plug-in (a pool of value queues, a fixed list of event records), and the
// ring through which the values a plug-in reports travel from the audio
// thread to the main thread.
//
// Everything is built before processing starts (resize, on the main thread
// while the plug-in does not process) and reused block after block on the
// audio thread without allocating, locking or calling the system: a block
// never makes a container grow; what does not fit is refused or overwrites
// the last entry.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "objects/cmobject.h"

#include <atomic>
#include <vector>

/** The timed values of one parameter in a block: 8 points, never more. */
class KpxParamValueQueue : public CmObject, public Kpx::IParamValueQueue
{
public:
	DECLARE_CMCLASS (KpxParamValueQueue, CmObject)

	static constexpr int32 kPointCount = 8;

	KpxParamValueQueue () = default;
	KpxParamValueQueue (const KpxParamValueQueue& other) = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// Audio thread (and the main thread between blocks); no allocation.
	Kpx::ParamID getParameterId () override { return parameterId; }
	int32 getPointCount () override { return pointCount; }
	/** Any of the 8 points held (those past the count keep an earlier
	 * block's values); 1 outside 0..7. */
	tresult getPoint (int32 index, int32& sampleOffset, double& value) override;
	/** Appends; a full queue takes the new point in its last place. */
	tresult addPoint (int32 sampleOffset, double value, int32& index) override;

	void setParameterId (Kpx::ParamID id) { parameterId = id; }
	void clearPoints () { pointCount = 0; }

private:
	/** One point: a value (normalized by convention) at a sample offset. */
	struct KpxPointValue
	{
		double value = 0;
		int32 sampleOffset = 0;
	};
	Kpx::ParamID parameterId = 0;
	int32 pointCount = 0;
	KpxPointValue points[kPointCount];
};

/** A pool of value queues, one per parameter changed in a block. */
class KpxParameterChanges : public CmObject, public Kpx::IParameterChanges
{
public:
	DECLARE_CMCLASS (KpxParameterChanges, CmObject)

	static constexpr int32 kMaxQueues = 4096;

	KpxParameterChanges () = default;
	KpxParameterChanges (const KpxParameterChanges& other);
	~KpxParameterChanges () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// Audio thread; no allocation.
	int32 getParameterCount () override { return usedCount; }
	/** A used queue (no reference added); null otherwise. */
	Kpx::IParamValueQueue* getParameterData (int32 index) override;
	/** The next free queue for the parameter (no reference added); null,
	 * and the change lost, when all are in use. */
	Kpx::IParamValueQueue* addParameterData (const Kpx::ParamID& id, int32& index) override;
	bool contains (Kpx::ParamID id) const;
	/** The used queue of the parameter, else a new one. */
	Kpx::IParamValueQueue* findOrAdd (Kpx::ParamID id, int32& index);
	/** Empties every used queue, then the pool. */
	void clear ();
	/** getParameterCount, for the owner without the call through the
	 * interface. */
	int32 countUsed () const { return usedCount; }

	/** n queues (at most 4096); 0 releases all. Main thread, not while the
	 * plug-in processes. */
	void resize (int32 n);
	int32 countQueues () const { return (int32)queues.size (); }

private:
	std::vector<KpxParamValueQueue*> queues;
	int32 usedCount = 0;
};

/** The list a block hands a plug-in when no parameter changed for it:
 * always empty (addParameterData answers null, so nothing can fill it),
 * one object for every plug-in on every thread. A plug-in's own list is a
 * line of its own that every block would fetch again only to learn it is
 * empty; this one stays in the cache. Constant-initialised, never counted
 * (addRef and release answer 1). Any thread: no allocation, no lock, no
 * system call. */
class KpxNoParameterChanges final : public Kpx::IParameterChanges
{
public:
	static Kpx::IParameterChanges* get () { return &sInstance; }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	int32 getParameterCount () override { return 0; }
	Kpx::IParamValueQueue* getParameterData (int32) override { return nullptr; }
	Kpx::IParamValueQueue* addParameterData (const Kpx::ParamID&, int32&) override { return nullptr; }

private:
	constexpr KpxNoParameterChanges () = default;
	static KpxNoParameterChanges sInstance;
};

/** The events of a block: 2048 slots inside the object, 2047 usable. */
class KpxEventList : public CmObject, public Kpx::IEventList
{
public:
	DECLARE_CMCLASS (KpxEventList, CmObject)

	static constexpr int32 kSlots = 2048;
	static constexpr int32 kMaxEvents = kSlots - 1;

	KpxEventList ();
	KpxEventList (const KpxEventList& other) = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// Audio thread; no allocation.
	int32 getEventCount () override { return eventCount; }
	tresult getEvent (int32 index, Kpx::Event& event) override;
	/** 6 (list full) once 2047 events are held. */
	tresult addEvent (Kpx::Event& event) override;
	/** The owner empties the list before and after each block. */
	void clear () { eventCount = 0; }

private:
	Kpx::Event events[kSlots];
	int32 eventCount = 0;
};

/** The ring of timed parameter changes from one writer thread (the audio
 * thread: the values a plug-in reports) to one reader thread (the main
 * thread). A record is free while its time is the free marker; the writer
 * fills a free record and publishes it by storing its time last (release),
 * the reader takes a due record and frees it by storing the marker last
 * (release); each side reads the other's store with acquire. The indices are
 * private to their sides; count is informational. Lock-free and wait-free:
 * no allocation, lock or system call after resize. */
class SChangeRing
{
public:
	static constexpr int32 kMaxSize = 4096;
	static constexpr double kFree = 1e16;

	SChangeRing () = default;
	SChangeRing (const SChangeRing&) = delete;
	SChangeRing& operator= (const SChangeRing&) = delete;

	/** n free records (at most 4096); indices as they were (clamped). Main
	 * thread, while neither side uses the ring. */
	void resize (int32 n);
	int32 getSize () const { return size; }

	/** Writer thread: false when the ring is full (the record at the write
	 * position is still in use). */
	bool write (Kpx::ParamID parameterId, double value, double time);
	/** Reader thread: the record at the read position when it is due
	 * (now >= its time); false otherwise. A change not yet due also holds
	 * back the changes written after it. */
	bool read (double now, Kpx::ParamID& parameterId, double& value);
	/** Records written and not yet read. Any thread. */
	int32 count () const { return used.load (std::memory_order_acquire); }

private:
	struct SChange
	{
		std::atomic<double> time {kFree};
		std::atomic<uint32> parameterId {0xFFFFFFFFu};
		std::atomic<double> value {0};
	};
	std::vector<SChange> records;
	int32 size = 0;
	int32 readIndex = 0;
	int32 writeIndex = 0;
	std::atomic<int32> used {0};
};
