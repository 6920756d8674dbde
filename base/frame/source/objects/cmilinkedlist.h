// Intrusive lists: the element carries its own links, so the lists never
// allocate. CmILink / CmILinkedList are singly linked, CmIDLink /
// CmIDLinkedList doubly linked. An element is in at most one such list; its
// link fields belong to that list while it is in it.
#pragma once

#include "objects/cmcontainer.h"

/** Element base with a next link. Its destructor does not unlink: unlink it
 * (or empty its list) before it goes. */
class CmILink : public CmObject
{
	DECLARE_CMCLASS (CmILink, CmObject)
public:
	CmILink () = default;
	/** A copy is not linked anywhere. */
	CmILink (const CmILink& other) : CmObject (other) {}
	CmILink& operator= (const CmILink&) { return *this; }

	CmILink* getNext () const { return next; }

private:
	CmILink* next = nullptr;

	friend class CmILinkedList;
	friend class CmILinkedListIterator;
};

/** Element base with a next and a previous link. Its destructor does not
 * unlink: unlink it (or empty its list) before it goes. */
class CmIDLink : public CmObject
{
	DECLARE_CMCLASS (CmIDLink, CmObject)
public:
	CmIDLink () = default;
	/** A copy is not linked anywhere. */
	CmIDLink (const CmIDLink& other) : CmObject (other) {}
	CmIDLink& operator= (const CmIDLink&) { return *this; }

	CmIDLink* getNext () const { return next; }
	CmIDLink* getPrevious () const { return previous; }

private:
	CmIDLink* next = nullptr;
	CmIDLink* previous = nullptr;

	friend class CmIDLinkedList;
	friend class CmIDLinkedListIterator;
};

/** Singly linked intrusive list. Through the container interface it takes
 * CmILink elements only (other objects are refused). Removal, insertion
 * before an element and detachLast walk from the front. Copies are made from
 * owning lists only: a copy from a borrowing or sharing list would link the
 * very elements, which are still linked into the source. */
class CmILinkedList : public CmContainer
{
	DECLARE_CMCLASS (CmILinkedList, CmContainer)
public:
	CmILinkedList () = default;
	CmILinkedList (const CmILinkedList& other);
	explicit CmILinkedList (const CmContainer& other);
	CmILinkedList& operator= (const CmILinkedList& other);
	~CmILinkedList () override;

	bool add (CmObject* element) override { return append (FCast<CmILink> (element)); }
	/** Needs an equal element in the list, then unlinks element itself. */
	bool remove (CmObject* element) override;
	bool removeCurrent (CmIterator& iterator) override { return removeLink (FCast<CmILink> (iterator.current ())); }
	bool removeAt (int32 index) override { return removeLink (FCast<CmILink> (at (index))); }
	/** Releases every element in modes 1 and 2 (its successor read first);
	 * the elements' link fields are not cleared. */
	void removeAll () override;
	CmObject* at (int32 index) const override;
	CmObject* find (CmObject* key) const override { return findEqual (key); }
	bool containsEqual (CmObject* key) const override { return hasEqual (key); }
	int32 countEqual (CmObject* key) const override { return countEqualElements (key); }
	int32 indexOfEqual (CmObject* key) const override;
	CmIterator* newIterator () const override;

	bool append (CmILink* element);
	bool appendLink (CmILink* element) { return append (element); }
	bool prepend (CmILink* element);
	/** existing must be in this list. */
	bool insertAfter (CmILink* existing, CmILink* element);
	bool insertAfterCurrent (CmIterator& iterator, CmILink* element);
	/** Walks from the front to existing; false when absent. */
	bool insertBefore (CmILink* existing, CmILink* element);
	bool insertBeforeCurrent (CmIterator& iterator, CmILink* element);
	/** 0..count-1 only: inserts before the element at index. */
	bool insertAt (int32 index, CmILink* element);
	/** Unlinks this very element (found from the front), clears its next
	 * link and releases it as the mode says. */
	bool removeLink (CmILink* element);
	bool removeEqual (CmILink* element);
	/** Unlink and return the first / last element without releasing it; its
	 * next link is cleared. Null when empty. */
	CmILink* detachFirst ();
	CmILink* detachLast ();
	/** 1..count-1 (the first element cannot be replaced): element takes the
	 * old one's place, the old one is released as the mode says; no
	 * reference is added for element. */
	bool replaceAt (int32 index, CmILink* element);
	int32 indexOfCurrent (CmIterator& iterator) const;
	/** Searches asking the element: element->isEqual (key). */
	CmILink* findEqual (CmObject* key) const;
	bool hasEqual (CmObject* key) const { return findEqual (key) != nullptr; }
	int32 countEqualElements (CmObject* key) const;

	CmILink* getFirst () const { return first; }
	CmILink* getLast () const { return last; }

protected:
	CmILink* before (CmILink* element) const;
	void linkAfter (CmILink* existing, CmILink* element);

	CmILink* first = nullptr;
	CmILink* last = nullptr;

	friend class CmILinkedListIterator;
};

class CmILinkedListIterator : public CmIterator
{
public:
	explicit CmILinkedListIterator (const CmILinkedList& list) : list (list), element (list.first) {}

	bool done () const override { return element == nullptr; }
	CmObject* next () override;
	/** Walks from the front; done when the current element is first. */
	CmObject* previous () override;
	CmObject* current () const override { return element; }
	void first () override { element = list.first; }
	void last () override { element = list.last; }

private:
	const CmILinkedList& list;
	CmILink* element;
};

/** Doubly linked intrusive list. Through the container interface it takes
 * CmIDLink elements only. Insertion at a known element, unlinking, detaching
 * at either end and seeking are constant time. Copies are made from owning
 * lists only (see CmILinkedList). */
class CmIDLinkedList : public CmContainer
{
	DECLARE_CMCLASS (CmIDLinkedList, CmContainer)
public:
	CmIDLinkedList () = default;
	CmIDLinkedList (const CmIDLinkedList& other);
	explicit CmIDLinkedList (const CmContainer& other);
	CmIDLinkedList& operator= (const CmIDLinkedList& other);
	~CmIDLinkedList () override;

	bool add (CmObject* element) override { return append (FCast<CmIDLink> (element)); }
	/** Needs an equal element in the list, then unlinks element itself. */
	bool remove (CmObject* element) override;
	bool removeCurrent (CmIterator& iterator) override { return remove (FCast<CmIDLink> (iterator.current ())); }
	bool removeAt (int32 index) override { return remove (FCast<CmIDLink> (at (index))); }
	/** Releases every element in modes 1 and 2 (its successor read first);
	 * the elements' link fields are not cleared. */
	void removeAll () override;
	CmObject* at (int32 index) const override;
	CmObject* find (CmObject* key) const override { return findEqual (key); }
	bool containsEqual (CmObject* key) const override { return hasEqual (key); }
	int32 countEqual (CmObject* key) const override { return countEqualElements (key); }
	int32 indexOfEqual (CmObject* key) const override;
	CmIterator* newIterator () const override;

	/** Inline: a list read from a file appends every one of its events. */
	bool append (CmIDLink* element)
	{
		if (!element)
			return false;
		linkBetween (last, nullptr, element);
		return true;
	}
	bool appendLink (CmIDLink* element) { return append (element); }
	bool prepend (CmIDLink* element);
	/** existing must be in this list. */
	bool insertBefore (CmIDLink* existing, CmIDLink* element);
	bool insertAfter (CmIDLink* existing, CmIDLink* element);
	bool insertBeforeCurrent (CmIterator& iterator, CmIDLink* element);
	bool insertAfterCurrent (CmIterator& iterator, CmIDLink* element);
	/** 0..count; count appends. */
	bool insertAt (int32 index, CmIDLink* element);
	/** Appended when empty or not below the last; otherwise before the first
	 * element (from the front) that it compares below; prepended when not
	 * above the first. */
	bool insertSorted (CmIDLink* element);
	/** Unlinks element in constant time. The membership test is by links:
	 * false for null, an empty list, an element that is not first but has no
	 * previous link, or not last but has no next link. Clears both links,
	 * releases as the mode says. */
	bool remove (CmIDLink* element);
	bool removeEqual (CmIDLink* element);
	/** Unlink and return the first / last element without releasing it; its
	 * own link to its former neighbour is left as it was. Null when empty. */
	CmIDLink* detachFirst ();
	CmIDLink* detachLast ();
	/** element takes the place of the element at index; the old one is
	 * released as the mode says; no reference is added for element. */
	bool replaceAt (int32 index, CmIDLink* element);
	int32 indexOfCurrent (CmIterator& iterator) const;
	CmIDLink* findEqual (CmObject* key) const;
	bool hasEqual (CmObject* key) const { return findEqual (key) != nullptr; }
	int32 countEqualElements (CmObject* key) const;
	/** removeAll, then takes other's mode, elements and count; other is left empty. */
	bool takeOver (CmIDLinkedList& other);
	/** Moves other's chain behind / in front of this one (into an empty list
	 * as takeOver, mode included); other is left empty. */
	bool appendList (CmIDLinkedList& other);
	bool prependList (CmIDLinkedList& other);
	/** Exchanges elements, count and mode. */
	bool swap (CmIDLinkedList& other);

	CmIDLink* getFirst () const { return first; }
	CmIDLink* getLast () const { return last; }

protected:
	void linkBetween (CmIDLink* before, CmIDLink* after, CmIDLink* element)
	{
		element->previous = before;
		element->next = after;
		(before ? before->next : first) = element;
		(after ? after->previous : last) = element;
		countField++;
		retainElement (element);
	}
	void moveFrom (CmIDLinkedList& other);

	CmIDLink* first = nullptr;
	CmIDLink* last = nullptr;

	friend class CmIDLinkedListIterator;
};

class CmIDLinkedListIterator : public CmIterator
{
public:
	explicit CmIDLinkedListIterator (const CmIDLinkedList& list) : list (list), element (list.first) {}

	bool done () const override { return element == nullptr; }
	CmObject* next () override;
	CmObject* previous () override;
	CmObject* current () const override { return element; }
	void first () override { element = list.first; }
	void last () override { element = list.last; }
	/** Makes a CmIDLink current at once, without checking that it is in this
	 * list; any other object makes the iterator done. Always true. */
	bool seek (CmObject* target) override;

private:
	const CmIDLinkedList& list;
	CmIDLink* element;
};
