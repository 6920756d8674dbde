// What the tempo and signature nodes share about publishing the tables of
// their tracks: the accessors that republish when an edit ends, a hold while
// a load fills them, and an atomic mirror of their change bits for readers
// on other threads.
#pragma once

#include "core/fobject.h"
#include "model/data/maccessor.h"
#include "model/data/mpublishbatch.h"
#include "objects/cmlinkedlist.h"

#include <atomic>

class MEvent;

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
