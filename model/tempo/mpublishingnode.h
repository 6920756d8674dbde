// What the tempo and signature nodes share about publishing the tables of
// their tracks: the accessors that republish when an edit ends, a hold while
// a load fills them, and an atomic mirror of their change bits for readers
// on other threads.
#pragma once

#include "core/fobject.h"
#include "model/data/maccessor.h"
#include "model/data/mmodelrevision.h"
#include "model/data/mpublishbatch.h"
#include "objects/cmlinkedlist.h"

#include <atomic>

class MEvent;

/** What a published table was built from, as a stamp: the nodes' change
 * revision (raised by every change a node hears of: an accessor's insert or
 * removal, a child changed, a run moved, a node marked; not by a context
 * made, which an edit's traversal does after its commands) and the count of writes to
 * the fields the tables read (a tempo event's position, tempo and type, a
 * signature's bar, numerator and denominator), which the events' own
 * setters raise whether or not they tell a node. A delivery whose track
 * published at the stamp that still holds has nothing new to compare: no
 * event the table reads was written since. A write anywhere (an event in a
 * clipboard, another project) only costs the next delivery its comparison.
 *
 * Threads: the events are written on the main thread; the count is an
 * atomic read and written with a relaxed load and store (no locked
 * instruction on the events' setters, which every shift of a run calls). */
struct MPublishStamp
{
	uint64 revision = 0;
	uint32 writes = 0;

	static MPublishStamp now () { return {nodeChangeRevision (), fieldWrites.load (std::memory_order_relaxed)}; }
	/** A field a table reads was written. */
	static void noteFieldWrite ()
	{
		fieldWrites.store (fieldWrites.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	}
	bool operator== (const MPublishStamp&) const = default;

	inline static std::atomic<uint32> fieldWrites {0};
};

/** Main thread, except mirrored (any thread, real-time safe). */
class MPublishingNodeState
{
public:
	/** Loads hold publishing until their events are complete, then publish. */
	void hold () { holds++; }
	void resume () { holds--; }
	bool isHeld () const { return holds > 0; }
	void mirror (uint32 changes) { mirroredChanges.store (changes, std::memory_order_release); }
	uint32 mirrored () const { return mirroredChanges.load (std::memory_order_acquire); }

	/** Every user of the node that is a Track publishes its table (nothing
	 * while held). Inside a batch of commands (MPublishBatch) the node is
	 * only noted, once, and publishes when the batch ends or when a track of
	 * it is read on the batch's thread (publishDeferred). */
	template <class Track, class Node> void republish (Node* node, const CmLinkedList& users)
	{
		if (holds > 0)
			return;
		if (MPublishBatch::isOpenOnThisThread ())
		{
			if (!deferred)
				MPublishBatch::defer (node, [] (FObject* object) { static_cast<Node*> (object)->publishDeferred (); });
			deferred = true;
			return;
		}
		publishUsers<Track> (users);
	}
	/** Publishes now what a batch deferred (nothing when nothing is). */
	template <class Track> void publishDeferred (const CmLinkedList& users)
	{
		if (deferred && holds == 0)
			publishUsers<Track> (users);
	}
	bool isDeferred () const { return deferred; }

private:
	template <class Track> void publishUsers (const CmLinkedList& users)
	{
		deferred = false;
		for (int32 i = 0; i < users.size (); i++)
			if (Track* track = FCast<Track> (users.at (i)))
				track->publish ();
	}

	int32 holds = 0;
	bool deferred = false;
	std::atomic<uint32> mirroredChanges {0};
};

/** A node kind (Base: a list or array node) whose accessors are Accessor
 * (made with the Node itself) and whose posted changes are mirrored. Main
 * thread. */
template <class Node, class Base, class Accessor> class MPublishingNode : public Base
{
public:
	MPublishingNode () = default;
	/** A copy of the node's content; its own hold and mirror. */
	MPublishingNode (const MPublishingNode& other) : Base (other) {}

	MAccessor* newAccessor (uint32 mode) override { return new Accessor (static_cast<Node*> (this), mode); }
	bool insertChild (MEvent* event) override
	{
		Accessor accessor (static_cast<Node*> (this), MAccessor::kWrite);
		return accessor.insert (event);
	}
	bool removeChild (MEvent* event) override
	{
		Accessor accessor (static_cast<Node*> (this), MAccessor::kWrite);
		return accessor.remove (event);
	}
	void postChange (int32 message = FObject::kChanged) override
	{
		mirrorChanges ();
		Base::postChange (message);
	}
	void onChangeDone (int32 message) override
	{
		Base::onChangeDone (message);
		mirrorChanges ();
	}

	MPublishingNodeState& getPublishing () { return publishing; }
	/** The change bits as last mirrored for readers on other threads. */
	uint32 getMirroredChanges () const { return publishing.mirrored (); }
	void mirrorChanges () { publishing.mirror (this->changes); }

protected:
	MPublishingNodeState publishing;
};
