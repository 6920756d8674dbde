// MDataNode: the content of an event (a part, a track, the root): name, time
// domain, the root it belongs to, the events that use it, change flags and
// the access to the root's model lock. Node kinds that hold children (list
// and array nodes) derive from it.
#pragma once

#include "components/fattributevalue.h"
#include "core/fstring.h"
#include "model/data/mrootlink.h"
#include "objects/cmlinkedlist.h"
#include "transport/time/ttimedomain.h"

#include <atomic>

class MAccessor;
class MChildWatcher;
class MEvent;
class MStartBlocks;

/** Ownership: the users are borrowed (they hold the node, not the other way
 * round); the root is borrowed. Several events may share one node: all of
 * them are its users, the first is the primary user.
 *
 * Changes: commands and nodes OR change bits in (markChanged); a data node
 * never tells its dependents at once. With a root, the root queues the node
 * and delivers every queued node in one pass (prepareDelivery, dependents,
 * onChangeDone); without one the ordinary deferred notification runs.
 *
 * Main thread. access () is the only lock: the root's model lock. */
class MDataNode : public CmObject, public FStringIDAttributeList
{
	DECLARE_CMCLASS (MDataNode, CmObject)
public:
	/** Node flags. */
	enum Flags : uint32
	{
		kEditSolo = 0x1,             ///< the root's edit-solo mark
		kQueued = 0x2,               ///< queued in the root's updater
		kKeepApart = 0x4,            ///< a domain change keeps equal starts apart
		kKeepsContextList = 0x8,     ///< keeps an update-context list for its tracks
		kTrackList = 0x10,
		kPriorityRangeValid = 0x20,
		kInstanceCountValid = 0x40,
		kQuietChildren = 0x80,       ///< children coming and going raise no 0x1
		kLaneNode = 0x100,
		kSeekIndexStale = 0x200,
		kSeekIndexEnabled = 0x400,
	};
	/** Change bits raised by the node itself (commands add their own). */
	enum Changes : uint32
	{
		kChildVisible = 0x1,
		kChildChanged = 0x2,
		kNameChanged = 0x4,
		kInstancesChanged = 0x8,
		kChildAddedOrRemoved = 0x10,
		kResetTrackRanges = 0x20,
		kTrackChildChanged = 0x40,
		kActivation = 0x200,
	};
	static constexpr int32 kLowestPriority = -1073741824;  ///< -2^30
	static constexpr int32 kHighestPriority = 1073741823;

	/** A null name gives an empty one; seconds domain, flag 0x8. */
	explicit MDataNode (const char16* name = nullptr);
	/** Copies the attributes (not those marked not to be copied), name and
	 * domain; flags 0x4 and 0x8 from the source; no root, no users. */
	MDataNode (const MDataNode& other);
	MDataNode& operator= (const MDataNode&) = delete;
	~MDataNode () override;

	// ---- change delivery ----
	/** Hands every immediate notification to postChange: nodes always defer. */
	void notifyChanged (int32 message = kChanged) override;
	/** With a root: queued by the root, or finished at once when it refuses. */
	void postChange (int32 message = kChanged) override;
	/** After the dependents were told: "UpdateDone" to the primary user when
	 * it is a track, its changed range reset and the change bits cleared
	 * (under the model lock). */
	void onChangeDone (int32 message) override;

	/** Binary form (class version 0): the name as an archive string and the
	 * domain (in duplicating mode its type and rate or track identities). */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** "Name" (when not empty) and the sub-set "Domain". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// ---- node operations ----
	/** False when the name equals the current one; else renames, raises 0x2
	 * and 0x4 and notifies (deferred). */
	virtual bool setName (const char16* name);
	virtual const FString& getName () const { return name; }
	virtual int32 countChildren () const { return 0; }
	virtual MEvent* childAt (int32 index) const { return nullptr; }
	/** A new accessor in the mode (0 read, 1 write, 2 no locking), standing on
	 * the first child; the caller releases it. Null for nodes without children. */
	virtual MAccessor* newAccessor (uint32 mode) { return nullptr; }
	/** The blocks the children's stored starts count from (MStartBlocks)
	 * while every child is in one, else null (a list or an array node that
	 * keeps them). */
	virtual MStartBlocks* getStartBlocks () const { return nullptr; }
	virtual void childChanged (MEvent* event, bool visible);
	/** childChanged for each of the events, the node's own bookkeeping (the
	 * revision, its flags, the track's test) done once for all. */
	void childrenChanged (MEvent* const* events, int32 count, bool visible);
	/** A run of children from first on to the last child moved on alike (an
	 * inserted or deleted time): the bookkeeping of childrenChanged once, and
	 * each track's changed range from the first event on (a global track's
	 * event: from its previous one) to the end, without a visit per event.
	 * Called where the run stood and where it stands. */
	void runChanged (MEvent* first, bool visible);
	virtual const TTimeDomain& getDomain () const { return domain; }
	virtual void setDomain (const TTimeDomain& newDomain) { domain = newDomain; }
	virtual bool activate ();
	virtual bool deactivate ();
	virtual bool removeChild (MEvent* event) { return false; }
	/** Takes over the caller's reference when it answers true. */
	virtual bool insertChild (MEvent* event) { return false; }
	virtual void setRoot (MRootLink* newRoot);
	/** Attaches every child to the node's root (setRoot's last step): through
	 * an unlocked accessor here, a node that holds its children in a list
	 * walks it. */
	virtual void attachChildrenToRoot ();
	/** False when no child can be a track: a walk for tracks passes the
	 * node by. True here; a list whose loaded children are all root leaves
	 * (MEvent::isRootLeaf: no node, so never a track) answers false. */
	virtual bool mayHoldTracks () const { return true; }
	virtual void prepareDelivery ();
	/** Takes (take) or releases the root's model lock: mode 1 exclusively,
	 * mode 0 shared; other modes and a node without root do nothing. */
	virtual void access (int32 mode, bool take);

	// ---- plain operations ----
	MRootLink* getRoot () const { return root; }
	/** The queued mark (0x2) lives apart from the other flags: the updater
	 * sets and clears it from any thread (under its lock) while the main
	 * thread changes the others. */
	uint32 getFlags () const { return flags | (queued.load (std::memory_order_acquire) ? (uint32)kQueued : 0u); }
	void setFlags (uint32 bits, bool state)
	{
		if (bits & kQueued)
			queued.store (state, std::memory_order_release);
		bits &= ~(uint32)kQueued;
		if (bits)
			flags = state ? (flags | bits) : (flags & ~bits);
	}
	uint32 getChanges () const { return changes; }
	void markChanged (uint32 bits);
	void clearChanged (uint32 bits) { changes &= ~bits; }
	/** A child grew at its end over from..to (global seconds), a recording
	 * take as it is written: kChildChanged, the span kept while that is all
	 * the node's change of the delivery (any other change forgets it). */
	void markGrown (double from, double to, const MDataNode* source = nullptr);
	/** The span the children grew over while growing is the node's only
	 * change of the delivery under way; false otherwise. */
	bool getGrownSpan (double& from, double& to) const;
	/** markChanged for a change of a node below (the root's delivery hands
	 * it up): the growth's span is kept when that node is its source (the
	 * take's clip, whose new stretch the span holds) and only the child
	 * bits come. */
	void markChangedFrom (const MDataNode* child, uint32 bits);
	/** Marks this node and every node below it; the tracks on top of a
	 * whole-subtree change get their whole range marked. */
	void markTreeChanged (uint32 bits);
	/** Bookkeeping of list and array nodes when a child comes or goes. */
	void childAdded (MEvent* event);
	void childRemoved (MEvent* event);
	/** A traversal walks this node's children: while it does, list and array
	 * accessors refuse to insert or remove children (a walk never meets a
	 * freed or moved child). Counted, so walks may nest. */
	void beginWalk () { walkDepth++; }
	void endWalk () { walkDepth--; }
	bool isBeingWalked () const { return walkDepth > 0; }
	void addUser (MEvent* event);
	void removeUser (MEvent* event);
	const CmLinkedList& getUsers () const { return users; }
	/** The first user, or null. */
	MEvent* getPrimaryUser () const;
	/** How many places of the tree show this node (1 ordinary, more when
	 * shared, 0 when not in the tree); cached. */
	int32 countInstances ();
	void invalidateInstanceCounts ();
	int32 getMaxPriority ();
	/** getMaxPriority + 1, stored as the new highest. */
	int32 nextPriority ();
	int32 getMinPriority ();
	int32 previousPriority ();
	void updatePriorityRange ();

	/** The watcher told of every change of the children (counted; null
	 * for none). Not copied with the node. */
	void setChildWatcher (MChildWatcher* watcher);
	MChildWatcher* getChildWatcher () const { return childWatcher; }

	static constexpr const char8* kUpdateContextList = "UpdateContextList";
	/** Whether the node keeps the contexts of a delivery under way (the
	 * tracks its changed children's spans reach). */
	bool holdsUpdateContexts () const { return updateContexts != nullptr; }

protected:
	FString name;
	MRootPointer root;
	TTimeDomain domain;
	uint32 flags = kKeepsContextList;
	CmLinkedList users;
	int32 instanceCount = 0;
	uint32 changes = 0;
	bool grown = false; ///< changes is kChildChanged of markGrown alone
	double grownFrom = 0., grownTo = 0.;
	const MDataNode* grownSource = nullptr; ///< compared only, never followed
	int32 walkDepth = 0;
	std::atomic<bool> queued {false};
	MChildWatcher* childWatcher = nullptr; ///< counted
	/** The contexts this node is seen in, built at the first change of a
	 * delivery and kept (owned) until it is done: every changed child
	 * reaches them without a look-up. Not copied with the node. */
	CmLinkedList* updateContexts = nullptr;
	void releaseUpdateContexts ();

private:
	void finishChange ();
	void extendTrackRanges (MEvent* const* events, int32 count);
	/** The contexts this node is seen in for the delivery under way (made on
	 * first use and kept until it is done). */
	CmLinkedList* deliveryContexts ();
	/** The bookkeeping of a change of children; false when no track range
	 * needs extending. */
	bool noteChildrenChanged (bool visible);
	int32 cachedPriority (const char8* key, bool highest);
	void storePriorityRange (int32 low, int32 high);
};
