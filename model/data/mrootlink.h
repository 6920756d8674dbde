// What events, data nodes and contexts need of the project root. The root
// (MRoot, an MGroupEvent) implements it; until it exists, tests implement it
// with a small root of their own (model/data/modeltestsupport.h).
#pragma once

#include "core/ftypes.h"

class FRwLock;
class ISignatureTrack;
class ITempoTrack;
class MDataNode;
class MEvent;
class MRootLink;

/** A pointer to a root that holds no reference: while it points at a root
 * it is registered there, and a root that goes clears every pointer still
 * registered. So a node or a track record taken out of the tree (by a
 * command, the history, a clipboard) and released after its root is gone
 * finds no root instead of freed memory. Main thread (set, copy, destroy). */
class MRootPointer
{
public:
	MRootPointer () = default;
	explicit MRootPointer (MRootLink* root) { set (root); }
	MRootPointer (const MRootPointer& other) { set (other.root); }
	MRootPointer& operator= (const MRootPointer& other)
	{
		set (other.root);
		return *this;
	}
	MRootPointer& operator= (MRootLink* value)
	{
		set (value);
		return *this;
	}
	~MRootPointer () { set (nullptr); }

	MRootLink* get () const { return root; }
	operator MRootLink* () const { return root; }
	MRootLink* operator->() const { return root; }
	/** Leaves the registration of the old root, joins that of the new one. */
	void set (MRootLink* value);

private:
	friend class MRootLink;
	MRootLink* root = nullptr;
	MRootPointer* previous = nullptr;
	MRootPointer* next = nullptr;
};

/** The root of one arrangement as the model below it sees it. Borrowed
 * everywhere: nodes and contexts hold no reference on their root; nodes and
 * track records hold an MRootPointer, which the root clears when it goes.
 * Main thread, except the model lock, which any thread may take. */
class MRootLink
{
public:
	/** The root itself as the top event of its tree. */
	virtual MEvent* getRootEvent () = 0;
	/** The reader-writer lock of the model: read accessors hold it shared,
	 * write accessors and change delivery exclusively. */
	virtual FRwLock& getModelLock () = 0;
	/** Queues a changed node for the next delivery pass; false when the root
	 * is quiet (the node then finishes its change at once). */
	virtual bool queueNodeUpdate (MDataNode* node) = 0;
	/** Forgets a queued node (it leaves the root, or its change was handled). */
	virtual void cancelNodeUpdate (MDataNode* node) = 0;
	/** Not quiet: nodes keep update-context lists and queue their changes. */
	virtual bool isLive () const = 0;
	/** The root is being closed: nodes drop their changes. */
	virtual bool isClosing () const = 0;
	/** The project's tempo and signature tracks, borrowed; null when none. */
	virtual ITempoTrack* getTempoTrackInterface () = 0;
	virtual ISignatureTrack* getSignatureTrackInterface () = 0;
	/** True while the root's open recording macro holds the insertion of
	 * this event: content being recorded right now is not editable. */
	virtual bool isBeingRecorded (MEvent* event) = 0;

	/** Clears every pointer still registered with this root (nodes and
	 * records outside its tree). A root calls it as it goes. */
	void releasePointers ();
	/** The number of pointers registered (tests). */
	int32 countPointers () const;

protected:
	MRootLink () = default;
	MRootLink (const MRootLink&) {}
	MRootLink& operator= (const MRootLink&) { return *this; }
	~MRootLink () { releasePointers (); }

private:
	friend class MRootPointer;
	MRootPointer* firstPointer = nullptr;
};
