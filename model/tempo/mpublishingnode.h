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
#include <utility>
#include <vector>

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
	/** The two kinds of table, counted apart so that the shift of one
	 * node's run does not count as a write to the other's events. */
	enum Kind
	{
		kTempo = 0,
		kSignatures = 1
	};

	uint64 revision = 0;
	uint32 writes = 0;

	static MPublishStamp now () { return {nodeChangeRevision (), writesOf (kTempo) + writesOf (kSignatures)}; }
	/** A field a table of that kind reads was written. */
	static void noteFieldWrite (Kind kind)
	{
		fieldWrites[kind].store (fieldWrites[kind].load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	}
	static uint32 writesOf (Kind kind) { return fieldWrites[kind].load (std::memory_order_relaxed); }
	bool operator== (const MPublishStamp&) const = default;

	inline static std::atomic<uint32> fieldWrites[2] {};
};

/** A run of a node's children, from the index first to its last child,
 * moved on by one shift (MShiftInPlaceCommand), noted so that each track's
 * next table can be made from its last one (the run's points moved as the
 * events were, what follows from them counted on again over the plain
 * points) instead of from the events: the bits are those a rebuild gives.
 * It holds only for a track whose last table was built from the node as
 * it was before the shift (its structure and writes count, before), and
 * only while the node is as the shift left it (after); the next
 * publication of the node's tracks, or a load's hold, consumes it. */
struct MRunShift
{
	bool valid = false;
	int32 first = 0;
	int32 count = 0;
	/** Added to every start of the run ... */
	double by = 0.;
	/** ... but these (indices in the run, in order) given back as kept. */
	std::vector<std::pair<int32, double>> kept;
	/** Whether kept names every such start (an undo by blocks may give
	 * back starts it did not visit): else only a table kept from before
	 * the shift may be published again, none counted on. */
	bool keptKnown = true;
	uint32 structureBefore = 0, writesBefore = 0;
	uint32 structureAfter = 0, writesAfter = 0;
	/** The shift command's serial, and whether this is its undo (which
	 * gives back every start exactly as it was before the command's do). */
	uint64 command = 0;
	bool undoes = false;

	/** Whether a table of n points built at publishedStructure and
	 * publishedWrites can be made from with this shift while the node, of
	 * that many children, is at structure and writes. */
	bool holdsFor (uint32 publishedStructure, uint32 publishedWrites, uint32 structure, uint32 writes, int32 n,
	               int32 children) const
	{
		return valid && writesAfter != writesBefore && structureBefore == publishedStructure &&
		       writesBefore == publishedWrites && structureAfter == structure && writesAfter == writes && n == children &&
		       first >= 1 && count >= 1 && first + count == n;
	}
};

/** The tables a track published after its last shifts (MRunShift), so that
 * a shift leading back to one of them (the undo of the shift, its redo, the
 * same shift of the same points by another command) publishes it again,
 * its blocks shared (MPointBlocks), instead of counting it anew. What a
 * table holds is named by a serial: a table counted anew takes a new one, a
 * table published again the one it had. Only shifts a track's table was
 * made from the last one for are noted or found (MRunShift::holdsFor: the
 * table before is the node's as the shift found it). Main thread. */
template <class Table> class MShiftedTables
{
public:
	static constexpr size_t kKept = 4;

	/** A serial no table had. */
	static uint64 newContent ()
	{
		static uint64 serial = 0;
		return ++serial;
	}
	/** The table the shift leads to from the one named from, copied into
	 * next, and its name; 0 (next untouched) when none is kept. */
	uint64 find (const MRunShift& shift, uint64 from, Table& next) const
	{
		for (const Version& version : versions)
		{
			if (shift.undoes && version.command == shift.command && version.after == from)
			{
				next = version.beforeTable;
				return version.before;
			}
			if (!shift.undoes && version.before == from && version.first == shift.first &&
			    version.count == shift.count && version.by == shift.by && shift.kept.empty ())
			{
				next = version.afterTable;
				return version.after;
			}
		}
		return 0;
	}
	/** The shift led from the table named from to the one named to. */
	void note (const MRunShift& shift, uint64 from, const Table& before, uint64 to, const Table& after)
	{
		// The same shift between the same tables kept already (another
		// command doing what an earlier one did): it names this command
		// now, no table copied.
		const uint64 doneFrom = shift.undoes ? to : from, doneTo = shift.undoes ? from : to;
		const double by = shift.undoes ? -shift.by : shift.by;
		for (Version& kept : versions)
			if (kept.before == doneFrom && kept.after == doneTo && kept.first == shift.first &&
			    kept.count == shift.count && kept.by == by)
			{
				kept.command = shift.command;
				return;
			}
		// Kept as the command's do: its undo leads back.
		Version version {shift.command, shift.first, shift.count, shift.undoes ? -shift.by : shift.by,
		                 shift.undoes ? to : from, shift.undoes ? from : to, shift.undoes ? after : before,
		                 shift.undoes ? before : after};
		for (Version& kept : versions)
			if (kept.command == version.command)
			{
				kept = std::move (version);
				return;
			}
		if (versions.size () == kKept)
			versions.erase (versions.begin ());
		versions.push_back (std::move (version));
	}

private:
	struct Version
	{
		uint64 command = 0;
		int32 first = 0, count = 0;
		double by = 0.;
		uint64 before = 0, after = 0;
		Table beforeTable, afterTable;
	};
	std::vector<Version> versions;
};

/** An accessor (Base: a list's or an array's) that counts every insertion
 * and removal on its node (MPublishingNodeState::structureChanged); the
 * node kind's accessor adds what it checks. Main thread. */
template <class Base, class Node> class MCountingAccessor : public Base
{
public:
	MCountingAccessor (Node* node, uint32 mode) : Base (node, mode), countedNode (node) {}
	MCountingAccessor (const MCountingAccessor& other) = default;

	bool insert (MEvent* event) override
	{
		countedNode->getPublishing ().structureChanged ();
		return Base::insert (event);
	}
	bool insertBeside (MEvent* follower, MEvent* event) override
	{
		countedNode->getPublishing ().structureChanged ();
		return Base::insertBeside (follower, event);
	}
	bool remove (MEvent* event) override
	{
		countedNode->getPublishing ().structureChanged ();
		return Base::remove (event);
	}
	bool removeCurrent () override
	{
		countedNode->getPublishing ().structureChanged ();
		return Base::removeCurrent ();
	}
	bool removeAll () override
	{
		countedNode->getPublishing ().structureChanged ();
		return Base::removeAll ();
	}

protected:
	Node* countedNode;
};

/** Main thread, except mirrored (any thread, real-time safe). */
class MPublishingNodeState
{
public:
	/** Loads hold publishing until their events are complete, then publish
	 * (they fill the node past its accessors: a noted shift is dropped). */
	void hold ()
	{
		holds++;
		shift.valid = false;
	}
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
	/** Counts every insertion and removal through the node's accessors
	 * (the only way in and out but a load). */
	void structureChanged () { structure++; }
	uint32 getStructure () const { return structure; }
	/** The shift noted for the next publication (MRunShift). */
	MRunShift& runShift () { return shift; }
	const MRunShift& runShift () const { return shift; }

private:
	template <class Track> void publishUsers (const CmLinkedList& users)
	{
		deferred = false;
		// A track that published the noted shift's result already (its
		// change delivered at once, before this accessor's end) keeps it.
		for (int32 i = 0; i < users.size (); i++)
			if (Track* track = FCast<Track> (users.at (i)); track && !(shift.valid && track->holdsShift (shift)))
				track->publish ();
		shift.valid = false;
	}

	int32 holds = 0;
	bool deferred = false;
	uint32 structure = 0;
	MRunShift shift;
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
