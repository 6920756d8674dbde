// CmContainer: the common base of the object containers. It fixes the shared
// interface (count, add, remove, search, iteration, copy), the ownership mode
// by which a container holds its elements, and the binary container body.
#pragma once

#include "objects/cmiterator.h"
#include "objects/cmobject.h"

class CmLinkedList;
class FStream;

/** Predicate of the filter queries. Not reference counted; build it on the stack. */
class CmObjectFilter
{
public:
	virtual ~CmObjectFilter () = default;
	virtual bool matches (CmObject* object) const = 0;
};

/** Accepts the objects whose class is the named one or derives from it
 * (isTypeOf with bases). The name is borrowed. */
class CmTypeFilter : public CmObjectFilter
{
public:
	explicit CmTypeFilter (const char8* className) : className (className) {}
	bool matches (CmObject* object) const override { return object && object->isTypeOf (className, true); }

	const char8* className;
};

/** Callback of CmContainer::visitConcurrently; answering false stops the visit.
 * Called from several threads at once: it must be safe for that. */
class CmContainerVisitor
{
public:
	virtual ~CmContainerVisitor () = default;
	virtual bool visit (CmObject* object) = 0;
};

/** Abstract container of archivable objects.
 *
 * Ownership mode (public field, 0 after construction; a switch does not touch
 * the elements already held):
 *  - kBorrows (0): no reference is taken or given back;
 *  - kOwns (1): add takes over the caller's reference, removal releases, copy clones;
 *  - kShares (2): add adds a reference, removal releases.
 * Containers never hold null. Iterators come from newIterator on the heap and
 * the caller deletes them; they borrow the container.
 *
 * No lock of its own: a container shared between threads is guarded by its
 * owner. Nothing here may run on the audio thread (adding allocates). */
class CmContainer : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (CmContainer, CmObject)
public:
	enum Ownership : int16
	{
		kBorrows = 0,
		kOwns = 1,
		kShares = 2,
	};

	int16 ownership = kBorrows;

	/** The count field as stored: the number of elements, or, where a kind
	 * says so, another number (the arrays answer their capacity). */
	virtual int32 count () const { return countField; }
	/** The number of elements. */
	virtual int32 size () const { return countField; }
	virtual bool isEmpty () const { return countField == 0; }
	/** Takes the element in as the mode says; false for null or when refused. */
	virtual bool add (CmObject* element) = 0;
	/** Removes this very object (pointer identity unless a kind says otherwise). */
	virtual bool remove (CmObject* element) = 0;
	/** Removes the element the iterator stands on; the iterator is not moved
	 * and must be repositioned before it is used again. */
	virtual bool removeCurrent (CmIterator& iterator) = 0;
	virtual bool removeAt (int32 index) = 0;
	virtual void removeAll () = 0;
	/** The element at index in iteration order; null outside 0..count ()-1. */
	virtual CmObject* at (int32 index) const;
	/** The first element for which key->isEqual (element) holds; null for a null key. */
	virtual CmObject* find (CmObject* key) const;
	virtual bool containsEqual (CmObject* key) const;
	/** Pointer identity; false for null. */
	virtual bool contains (CmObject* element) const;
	virtual int32 countEqual (CmObject* key) const;
	/** Position of the first element with key->isEqual (element); -1 when none. */
	virtual int32 indexOfEqual (CmObject* key) const;
	/** A new iterator on the first element; the caller deletes it. */
	virtual CmIterator* newIterator () const = 0;
	/** Takes other's mode, then adds every element of other (clones in mode 1).
	 * Elements already held stay. Copying from itself does nothing. */
	virtual void copyFrom (const CmContainer& other);

	/** Body: int16 mode, int32 size, then every element as a shared object
	 * record, all in the stream's byte order. Stops with false at the first
	 * element the archive cannot write. */
	bool store (FArchive& archive) override;
	/** Reads the mode and the count, then the elements, adding each while
	 * borrowing (so the container takes over the reference each comes with),
	 * then sets the mode loadedMode gives for the stored one. False when an
	 * element cannot be read or is refused; the elements read so far stay. */
	bool load (FArchive& archive) override;

	/** Attribute form: "ownership" (written only when not 0) and the object
	 * list "obj" of the elements in iteration order, not owned by the set.
	 * Storing stops with false at the first element the set refuses; loading
	 * adds the listed objects while borrowing, then sets the mode loadedMode
	 * gives, and answers true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** The mode a container has after a load: 1 stays owning, anything else
	 * shares (2): the container holds the reference each loaded element came
	 * with, since nothing else read is known to keep it alive. */
	static int16 loadedMode (int16 storedMode);

	/** Adds a reference in mode 2; nothing otherwise. */
	void retainElement (CmObject* element) const
	{
		if (element && ownership == kShares)
			element->addRef ();
	}
	/** Whether removal releases the elements (modes 1 and 2). */
	bool releasesElements () const { return ownership == kOwns || ownership == kShares; }
	/** Releases in modes 1 and 2; nothing in mode 0. */
	void releaseElement (CmObject* element) const
	{
		if (element && releasesElements ())
			element->release ();
	}

	/** removeAll, then copyFrom (other's mode included); nothing for itself. */
	void assign (const CmContainer& other);
	/** Adds every element of other (clones in mode 1); always true. */
	bool appendAll (const CmContainer& other);
	/** Adds every element of other. With addReference each added element ends
	 * with one more reference held for this container whatever its mode;
	 * without it, the caller's references pass to this container. */
	bool addAll (const CmContainer& other, bool addReference);
	/** Calls remove for every element of other; always true. */
	bool removeAllOf (const CmContainer& other);
	/** The mode as an int16 on the stream; always true. */
	bool readOwnership (FStream& stream);
	bool writeOwnership (FStream& stream) const;
	/** Adds every matching element to target; true when one was added. */
	bool collectMatching (const CmObjectFilter& filter, CmContainer& target) const;
	CmObject* findFirstMatching (const CmObjectFilter& filter) const;
	/** Walks backwards from the last element. */
	CmObject* findLastMatching (const CmObjectFilter& filter) const;
	/** True also for an empty container. */
	bool allMatch (const CmObjectFilter& filter) const;
	/** A new borrowing list (count 1, the caller's) of the elements with
	 * element->isEqual (key), in iteration order. */
	CmLinkedList* selectEqual (CmObject* key) const;
	/** Visits every element, spread over up to threads threads (processor
	 * count when below 1), each visiting at least minimumPerThread elements.
	 * The calling thread takes the last share and waits for the others. The
	 * container must not change meanwhile. False when a visit answered false
	 * (the others stop soon after). Starts threads: never on the audio thread. */
	bool visitConcurrently (CmContainerVisitor& visitor, int32 threads, int32 minimumPerThread) const;

protected:
	CmContainer () = default;
	CmContainer (const CmContainer&) : CmObject () {}
	CmContainer& operator= (const CmContainer&) { return *this; }

	/** Clone in mode 1, the element itself otherwise; what copies add. */
	CmObject* copyElement (CmObject* element) const;
	/** Adds through add; releases a clone that add refused. */
	void addCopyOf (CmObject* element);

	int32 countField = 0;
};
