// Linked lists of element pointers: CmLinkedList (singly linked) with its
// thin forms CmStack and CmQueue, and CmDLinkedList (doubly linked), each
// with its iterator. Nodes come one by one from the global allocator.
#pragma once

#include "objects/cmcontainer.h"

/** Singly linked list. Append, prepend and detachFirst are constant time;
 * detachLast, indexed access and the searches walk the chain. The list's own
 * searches ask the element: element->isEqual (key). */
class CmLinkedList : public CmContainer
{
	DECLARE_CMCLASS (CmLinkedList, CmContainer)
public:
	CmLinkedList () = default;
	CmLinkedList (const CmLinkedList& other);
	explicit CmLinkedList (const CmContainer& other);
	CmLinkedList& operator= (const CmLinkedList& other);
	~CmLinkedList () override;

	bool add (CmObject* element) override { return append (element); }
	bool remove (CmObject* element) override { return removeObject (element); }
	/** Removes the element the iterator stands on; an iterator of this list
	 * then stands on the element after it (removing while iterating). */
	bool removeCurrent (CmIterator& iterator) override;
	bool removeAt (int32 index) override { return removeObject (at (index)); }
	/** Detaches the whole chain first, then releases the elements in list
	 * order, so an element's destructor sees an empty list. */
	void removeAll () override;
	CmObject* at (int32 index) const override;
	CmObject* find (CmObject* key) const override;
	bool containsEqual (CmObject* key) const override { return find (key) != nullptr; }
	bool contains (CmObject* element) const override { return indexOf (element) >= 0; }
	int32 countEqual (CmObject* key) const override;
	CmIterator* newIterator () const override;

	bool append (CmObject* element);
	bool prepend (CmObject* element);
	/** 0..count; count appends. Otherwise inserts before the first node that
	 * holds the element found at index. */
	bool insertAt (int32 index, CmObject* element);
	/** Before / after the first node holding existing (pointer identity). */
	bool insertBefore (CmObject* existing, CmObject* element);
	bool insertAfter (CmObject* existing, CmObject* element);
	bool insertBeforeCurrent (CmIterator& iterator, CmObject* element);
	bool insertAfterCurrent (CmIterator& iterator, CmObject* element);
	/** Keeps the list ascending by compare; equal elements keep insertion
	 * order, except that one equal to the first (and below the last) goes first. */
	bool insertSorted (CmObject* element);
	/** Releases the old element as the mode says and stores the new one
	 * without adding a reference (the caller hands its reference over).
	 * Refuses null and indexes outside 0..count-1. */
	bool replaceAt (int32 index, CmObject* element);
	/** Unlinks the first node holding this very object and releases it. */
	bool removeObject (CmObject* element);
	/** Unlink and return the head / tail element without releasing it: the
	 * list's reference passes to the caller. Null when empty. */
	CmObject* detachFirst ();
	CmObject* detachLast ();
	int32 indexOf (CmObject* element) const;
	int32 indexOfCurrent (CmIterator& iterator) const { return indexOf (iterator.current ()); }
	/** Position of the first element with element->isEqual (key). */
	int32 indexOfEqual (CmObject* key) const override;
	bool addElementsOf (const CmContainer& other);

	struct Node
	{
		Node* next;
		CmObject* element;
	};

protected:
	Node* nodeAt (int32 index) const;
	Node* nodeOf (CmObject* element, Node** before = nullptr) const;
	void linkAfter (Node* node, CmObject* element);

	Node* head = nullptr;
	Node* tail = nullptr;

	friend class CmLinkedListIterator;
};

class CmLinkedListIterator : public CmIterator
{
public:
	explicit CmLinkedListIterator (const CmLinkedList& list) : list (list), node (list.head) {}

	bool done () const override { return node == nullptr; }
	CmObject* next () override;
	/** Walks from the head to the node before the current one. */
	CmObject* previous () override;
	CmObject* current () const override { return node ? node->element : nullptr; }
	void first () override { node = list.head; }
	void last () override { node = list.tail; }

private:
	const CmLinkedList& list;
	CmLinkedList::Node* node;

	friend class CmLinkedList;
};

/** Last in, first out on a CmLinkedList. pop never releases: in modes 1 and 2
 * the caller receives the list's reference. */
class CmStack : public CmLinkedList
{
	DECLARE_CMCLASS (CmStack, CmLinkedList)
public:
	CmStack () = default;
	CmStack (const CmStack& other) : CmLinkedList (other) {}
	explicit CmStack (const CmContainer& other) : CmLinkedList (other) {}

	bool push (CmObject* element) { return prepend (element); }
	CmObject* pop () { return detachFirst (); }
	CmObject* top () const { return head ? head->element : nullptr; }
	CmObject* popBottom () { return detachLast (); }
};

/** First in, first out on a CmLinkedList. dequeue never releases: in modes 1
 * and 2 the caller receives the list's reference. */
class CmQueue : public CmLinkedList
{
	DECLARE_CMCLASS (CmQueue, CmLinkedList)
public:
	CmQueue () = default;
	CmQueue (const CmQueue& other) : CmLinkedList (other) {}
	explicit CmQueue (const CmContainer& other) : CmLinkedList (other) {}

	bool enqueue (CmObject* element) { return append (element); }
	CmObject* dequeue () { return detachFirst (); }
	CmObject* peek () const { return head ? head->element : nullptr; }
};

/** Doubly linked list: insertion and removal at an iterator and detachLast
 * are constant time. insertBefore / insertAfter look for an element equal to
 * the given one (element->isEqual (existing)). */
class CmDLinkedList : public CmContainer
{
	DECLARE_CMCLASS (CmDLinkedList, CmContainer)
public:
	CmDLinkedList () = default;
	CmDLinkedList (const CmDLinkedList& other);
	explicit CmDLinkedList (const CmContainer& other);
	CmDLinkedList& operator= (const CmDLinkedList& other);
	~CmDLinkedList () override;

	bool add (CmObject* element) override { return append (element); }
	bool remove (CmObject* element) override { return removeObject (element); }
	/** Removes the element the iterator stands on; an iterator of this list
	 * then stands on the element after it (removing while iterating). */
	bool removeCurrent (CmIterator& iterator) override;
	bool removeAt (int32 index) override { return removeObject (at (index)); }
	/** Releases element by element while walking the chain. */
	void removeAll () override;
	CmObject* at (int32 index) const override;
	CmObject* find (CmObject* key) const override;
	bool containsEqual (CmObject* key) const override { return find (key) != nullptr; }
	bool contains (CmObject* element) const override { return nodeOf (element) != nullptr; }
	int32 countEqual (CmObject* key) const override;
	CmIterator* newIterator () const override;

	bool append (CmObject* element);
	bool prepend (CmObject* element);
	/** 0..count; count appends; otherwise before the node at index. */
	bool insertAt (int32 index, CmObject* element);
	bool insertBefore (CmObject* existing, CmObject* element);
	bool insertAfter (CmObject* existing, CmObject* element);
	/** At the iterator's node in constant time; the iterator must be a
	 * CmDLinkedListIterator of this list that is not done. */
	bool insertBeforeCurrent (CmIterator& iterator, CmObject* element);
	bool insertAfterCurrent (CmIterator& iterator, CmObject* element);
	/** As CmLinkedList::replaceAt. */
	bool replaceAt (int32 index, CmObject* element);
	bool removeObject (CmObject* element);
	CmObject* detachFirst ();
	CmObject* detachLast ();
	int32 indexOfCurrent (CmIterator& iterator) const;
	int32 indexOfEqual (CmObject* key) const override;
	bool addElementsOf (const CmContainer& other);

	struct Node
	{
		Node* next;
		CmObject* element;
		Node* previous;
	};

protected:
	Node* nodeAt (int32 index) const;
	Node* nodeOf (CmObject* element) const;
	Node* nodeEqual (CmObject* key) const;
	bool linkBefore (Node* node, CmObject* element);
	bool linkAfter (Node* node, CmObject* element);
	CmObject* unlink (Node* node);

	Node* head = nullptr;
	Node* tail = nullptr;

	friend class CmDLinkedListIterator;
};

class CmDLinkedListIterator : public CmIterator
{
public:
	explicit CmDLinkedListIterator (const CmDLinkedList& list) : list (list), node (list.head) {}

	bool done () const override { return node == nullptr; }
	CmObject* next () override;
	CmObject* previous () override;
	CmObject* current () const override { return node ? node->element : nullptr; }
	void first () override { node = list.head; }
	void last () override { node = list.tail; }

private:
	const CmDLinkedList& list;
	CmDLinkedList::Node* node;

	friend class CmDLinkedList;
};
