/*
 * Implements two lists of element pointers whose nodes are allocated apart from the elements.
 * Insertions end in each list's linkAfter, which keeps head, tail and countField in step and
 * retains the element; removals take a node out and then either release its element or hand it to
 * the caller. Searches by key ask isEqual, while nodeOf compares pointers. An empty list has head
 * and tail null and a count of 0, and the end cases rest on that. Iterators hold a bare node
 * pointer, so removeCurrent moves the one it is given off the node before deleting it.
 */
#include "objects/cmlinkedlist.h"

#include <memory>

DEFINE_FCLASS (CmLinkedList, &CmContainer::metaClass, 0);
DEFINE_FCLASS (CmStack, &CmLinkedList::metaClass, 0);
DEFINE_FCLASS (CmQueue, &CmLinkedList::metaClass, 0);
DEFINE_FCLASS (CmDLinkedList, &CmContainer::metaClass, 0);

namespace {

// Walks shared by both lists: their nodes both start with next and element.

template <class Node>
Node* nodeAtIndex (Node* head, int32 count, int32 index)
{
	// With the index known to be below count, the loop can follow next without a null test.
	if (index < 0 || index >= count)
		return nullptr;
	Node* node = head;
	while (index-- > 0)
		node = node->next;
	return node;
}

template <class Node>
Node* firstEqualNode (Node* head, CmObject* key)
{
	if (!key)
		return nullptr;
	// Elements are dereferenced unchecked, because the public insertions and replaceAt refuse
	// null.
	for (Node* node = head; node; node = node->next)
		if (node->element->isEqual (key))
			return node;
	return nullptr;
}

template <class Node>
int32 countEqualNodes (Node* head, CmObject* key)
{
	int32 result = 0;
	for (Node* node = head; key && node; node = node->next)
		if (node->element->isEqual (key))
			result++;
	return result;
}

template <class Node>
int32 indexOfNode (Node* head, Node* wanted)
{
	int32 index = 0;
	// A null wanted, as a failed search passes it, skips the loop and gives -1.
	for (Node* node = head; wanted && node; node = node->next, index++)
		if (node == wanted)
			return index;
	return -1;
}

template <class List>
bool addEach (List& list, const CmContainer& other)
{
	std::unique_ptr<CmIterator> it (other.newIterator ());
	// The size is taken once, before anything is added, so a list added to itself ends: with 3
	// elements it takes 3 steps and holds 6, instead of chasing its own new nodes.
	for (int32 n = other.size (); n > 0 && !it->done (); n--)
		list.add (it->next ());
	return true;
}

} // namespace

//------------------------------------------------------------------------
// CmLinkedList
//------------------------------------------------------------------------

CmLinkedList::CmLinkedList (const CmLinkedList& other) : CmContainer (other)
{
	copyFrom (other);
}

CmLinkedList::CmLinkedList (const CmContainer& other)
{
	// The base is default-constructed here, whereas the copy constructor above copies it.
	copyFrom (other);
}

CmLinkedList& CmLinkedList::operator= (const CmLinkedList& other)
{
	assign (other);
	return *this;
}

CmLinkedList::~CmLinkedList ()
{
	// The nodes must go here, because a virtual call from the base destructor would no longer
	// reach this class.
	CmLinkedList::removeAll ();
}

void CmLinkedList::removeAll ()
{
	Node* node = head;
	head = tail = nullptr;
	countField = 0;
	while (node)
	{
		// The loop runs on local pointers and deletes the node before the release, so whatever an
		// element's destructor does to the list cannot disturb the rest of the walk.
		Node* next = node->next;
		CmObject* element = node->element;
		delete node;
		releaseElement (element);
		node = next;
	}
}

CmObject* CmLinkedList::at (int32 index) const
{
	Node* node = nodeAt (index);
	return node ? node->element : nullptr;
}

CmObject* CmLinkedList::find (CmObject* key) const
{
	Node* node = firstEqualNode (head, key);
	return node ? node->element : nullptr;
}

int32 CmLinkedList::countEqual (CmObject* key) const
{
	return countEqualNodes (head, key);
}

int32 CmLinkedList::indexOfEqual (CmObject* key) const
{
	return indexOfNode (head, firstEqualNode (head, key));
}

int32 CmLinkedList::indexOf (CmObject* element) const
{
	return indexOfNode (head, nodeOf (element));
}

CmIterator* CmLinkedList::newIterator () const
{
	return new CmLinkedListIterator (*this);
}

CmLinkedList::Node* CmLinkedList::nodeAt (int32 index) const
{
	return nodeAtIndex (head, countField, index);
}

// Finds the first node holding this very object. On a hit, before (when given) receives the node
// in front, or null if the hit is the head. A miss leaves it unchanged, so callers must test the
// result and not before.
CmLinkedList::Node* CmLinkedList::nodeOf (CmObject* element, Node** before) const
{
	Node* previous = nullptr;
	for (Node* node = head; element && node; previous = node, node = node->next)
		if (node->element == element)
		{
			if (before)
				*before = previous;
			return node;
		}
	return nullptr;
}

void CmLinkedList::linkAfter (Node* node, CmObject* element)
{
	// node null links at the head
	Node* added = new Node {node ? node->next : head, element};
	if (node)
		node->next = added;
	else
		head = added;
	// One test covers both ends: behind the last node, node is tail, and in an empty list both are
	// null. With elements present a null node differs from tail, so linking at the head leaves
	// tail alone.
	if (node == tail)
		tail = added;
	countField++;
	retainElement (element);
}

bool CmLinkedList::append (CmObject* element)
{
	if (!element)
		return false;
	linkAfter (tail, element);
	return true;
}

bool CmLinkedList::prepend (CmObject* element)
{
	if (!element)
		return false;
	if (!head)
		return append (element);
	linkAfter (nullptr, element);
	return true;
}

bool CmLinkedList::insertAt (int32 index, CmObject* element)
{
	if (!element || index < 0 || index > countField)
		return false;
	if (index == countField)
		return append (element);
	if (index == 0)
		return prepend (element);
	// The place is found again by element: with x, y, x an insertion at index 2 lands ahead of the
	// first x, at index 0.
	return insertBefore (at (index), element);
}

bool CmLinkedList::insertBefore (CmObject* existing, CmObject* element)
{
	Node* before = nullptr;
	if (!element || !nodeOf (existing, &before))
		return false;
	// When existing is at the head, before is null, which linkAfter takes as the head: just the
	// place wanted.
	linkAfter (before, element);
	return true;
}

bool CmLinkedList::insertAfter (CmObject* existing, CmObject* element)
{
	Node* node = element ? nodeOf (existing) : nullptr;
	if (!node)
		return false;
	linkAfter (node, element);
	return true;
}

bool CmLinkedList::insertBeforeCurrent (CmIterator& iterator, CmObject* element)
{
	// Works from the element and not from the iterator's node, so any kind of iterator will do;
	// one that is done gives null, which nodeOf does not find.
	return insertBefore (iterator.current (), element);
}

bool CmLinkedList::insertAfterCurrent (CmIterator& iterator, CmObject* element)
{
	return insertAfter (iterator.current (), element);
}

bool CmLinkedList::insertSorted (CmObject* element)
{
	if (!element)
		return false;
	// The list must already be ascending. The tail is tried ahead of the head, so a 1 added to 1,
	// 1 goes last, but added to 1, 2 it goes first.
	if (!head || element->compare (tail->element) >= 0)
		return append (element);
	if (element->compare (head->element) <= 0)
		return prepend (element);
	Node* before = head;
	// The element is below the tail here, so the walk stops before the chain runs out. Stepping
	// over equals puts a 2 added to 1, 2, 3 behind the earlier 2.
	while (before->next && element->compare (before->next->element) >= 0)
		before = before->next;
	linkAfter (before, element);
	return true;
}

bool CmLinkedList::replaceAt (int32 index, CmObject* element)
{
	Node* node = nodeAt (index);
	if (!node || !element)
		return false;
	// The new element is in place before the old one is released, so the node does not point at a
	// released object.
	CmObject* old = node->element;
	node->element = element;
	releaseElement (old);
	return true;
}

bool CmLinkedList::removeObject (CmObject* element)
{
	Node* before = nullptr;
	Node* node = nodeOf (element, &before);
	if (!node)
		return false;
	(before ? before->next : head) = node->next;
	// The predecessor becomes the tail, or null if this was the only node.
	if (node == tail)
		tail = before;
	countField--;
	delete node;
	// Released last, when the chain and count are already right again, since this may run the
	// element's destructor.
	releaseElement (element);
	return true;
}

bool CmLinkedList::removeCurrent (CmIterator& iterator)
{
	// The iterator's own node goes: the iterator steps on first, so that it
	// never stands on a deleted node.
	auto* own = dynamic_cast<CmLinkedListIterator*> (&iterator);
	// An iterator of another kind or list, or one that is done, has no node here to remove. Its
	// current element is then looked up by identity, and a null or absent one gives false.
	if (!own || &own->list != this || !own->node)
		return removeObject (iterator.current ());
	Node* node = own->node;
	Node* before = nullptr;
	// Compares nodes and not elements, so if an element is held twice, the occurrence under the
	// iterator is the one that goes.
	for (Node* walk = head; walk && walk != node; walk = walk->next)
		before = walk;
	own->next ();
	(before ? before->next : head) = node->next;
	if (node == tail)
		tail = before;
	countField--;
	CmObject* element = node->element;
	delete node;
	releaseElement (element);
	return true;
}

CmObject* CmLinkedList::detachFirst ()
{
	if (!head)
		return nullptr;
	Node* node = head;
	head = node->next;
	// Without this, tail would still point at the deleted node, and the next append would link
	// behind it.
	if (!head)
		tail = nullptr;
	countField--;
	CmObject* element = node->element;
	delete node;
	return element;
}

CmObject* CmLinkedList::detachLast ()
{
	if (!tail)
		return nullptr;
	Node* before = nullptr;
	// Nodes have no back link, so the new tail is found by walking from the head. With a single
	// node the loop does not run, before stays null, and both ends become null.
	for (Node* node = head; node != tail; node = node->next)
		before = node;
	Node* node = tail;
	(before ? before->next : head) = nullptr;
	tail = before;
	countField--;
	CmObject* element = node->element;
	delete node;
	return element;
}

bool CmLinkedList::addElementsOf (const CmContainer& other)
{
	return addEach (*this, other);
}

CmObject* CmLinkedListIterator::next ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->element;
	node = node->next;
	return element;
}

CmObject* CmLinkedListIterator::previous ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->element;
	CmLinkedList::Node* before = nullptr;
	// Stops with the node in front of the current one. From the head that is null, so the iterator
	// is done, and only first, last or a seek puts it back on the list.
	for (CmLinkedList::Node* walk = list.head; walk && walk != node; walk = walk->next)
		before = walk;
	node = before;
	return element;
}

//------------------------------------------------------------------------
// CmDLinkedList
//------------------------------------------------------------------------

CmDLinkedList::CmDLinkedList (const CmDLinkedList& other) : CmContainer (other)
{
	copyFrom (other);
}

CmDLinkedList::CmDLinkedList (const CmContainer& other)
{
	copyFrom (other);
}

CmDLinkedList& CmDLinkedList::operator= (const CmDLinkedList& other)
{
	assign (other);
	return *this;
}

CmDLinkedList::~CmDLinkedList ()
{
	CmDLinkedList::removeAll ();
}

void CmDLinkedList::removeAll ()
{
	Node* node = head;
	while (node)
	{
		// Read now, because the node is deleted before the walk moves on.
		Node* next = node->next;
		releaseElement (node->element);
		delete node;
		node = next;
	}
	head = tail = nullptr;
	countField = 0;
}

CmObject* CmDLinkedList::at (int32 index) const
{
	Node* node = nodeAt (index);
	return node ? node->element : nullptr;
}

CmObject* CmDLinkedList::find (CmObject* key) const
{
	Node* node = nodeEqual (key);
	return node ? node->element : nullptr;
}

int32 CmDLinkedList::countEqual (CmObject* key) const
{
	return countEqualNodes (head, key);
}

int32 CmDLinkedList::indexOfEqual (CmObject* key) const
{
	return indexOfNode (head, nodeEqual (key));
}

int32 CmDLinkedList::indexOfCurrent (CmIterator& iterator) const
{
	return indexOfNode (head, nodeOf (iterator.current ()));
}

CmIterator* CmDLinkedList::newIterator () const
{
	return new CmDLinkedListIterator (*this);
}

CmDLinkedList::Node* CmDLinkedList::nodeAt (int32 index) const
{
	return nodeAtIndex (head, countField, index);
}

CmDLinkedList::Node* CmDLinkedList::nodeOf (CmObject* element) const
{
	for (Node* node = head; element && node; node = node->next)
		if (node->element == element)
			return node;
	return nullptr;
}

CmDLinkedList::Node* CmDLinkedList::nodeEqual (CmObject* key) const
{
	return firstEqualNode (head, key);
}

// The one place where nodes are added to this list. It refuses null itself, so append, prepend and
// the insertions at an iterator pass their element on unchecked.
bool CmDLinkedList::linkAfter (Node* node, CmObject* element)
{
	// node null links at the head
	if (!element)
		return false;
	// Read before the links change, since the next lines overwrite it. Where a neighbour is
	// missing, the list's own end pointer is set instead; in an empty list that is both head and
	// tail.
	Node* next = node ? node->next : head;
	Node* added = new Node {next, element, node};
	(node ? node->next : head) = added;
	(next ? next->previous : tail) = added;
	countField++;
	retainElement (element);
	return true;
}

bool CmDLinkedList::linkBefore (Node* node, CmObject* element)
{
	// node must not be null. The first node has no previous, and the null passed on then means the
	// head.
	return linkAfter (node->previous, element);
}

// Takes the node out in constant time and returns its element unreleased: the removals release it,
// while detachFirst and detachLast pass it to the caller.
CmObject* CmDLinkedList::unlink (Node* node)
{
	(node->previous ? node->previous->next : head) = node->next;
	(node->next ? node->next->previous : tail) = node->previous;
	countField--;
	CmObject* element = node->element;
	delete node;
	return element;
}

bool CmDLinkedList::append (CmObject* element)
{
	return linkAfter (tail, element);
}

bool CmDLinkedList::prepend (CmObject* element)
{
	return linkAfter (nullptr, element);
}

bool CmDLinkedList::insertAt (int32 index, CmObject* element)
{
	if (index < 0 || index > countField)
		return false;
	if (index == countField)
		return append (element);
	// The index is within 0..count-1 by now, so nodeAt finds a node, as linkBefore requires.
	return linkBefore (nodeAt (index), element);
}

bool CmDLinkedList::insertBefore (CmObject* existing, CmObject* element)
{
	Node* node = element ? nodeEqual (existing) : nullptr;
	return node && linkBefore (node, element);
}

bool CmDLinkedList::insertAfter (CmObject* existing, CmObject* element)
{
	Node* node = element ? nodeEqual (existing) : nullptr;
	return node && linkAfter (node, element);
}

bool CmDLinkedList::insertBeforeCurrent (CmIterator& iterator, CmObject* element)
{
	auto* it = dynamic_cast<CmDLinkedListIterator*> (&iterator);
	// A node of another list must not be linked to here, as this list's ends and count would be
	// changed for a foreign chain.
	if (!it || &it->list != this || !it->node)
		return false;
	return linkBefore (it->node, element);
}

bool CmDLinkedList::insertAfterCurrent (CmIterator& iterator, CmObject* element)
{
	auto* it = dynamic_cast<CmDLinkedListIterator*> (&iterator);
	if (!it || &it->list != this || !it->node)
		return false;
	return linkAfter (it->node, element);
}

bool CmDLinkedList::replaceAt (int32 index, CmObject* element)
{
	Node* node = nodeAt (index);
	if (!node || !element)
		return false;
	CmObject* old = node->element;
	node->element = element;
	releaseElement (old);
	return true;
}

bool CmDLinkedList::removeCurrent (CmIterator& iterator)
{
	// The iterator's own node goes: the iterator steps on first, so that it
	// never stands on a deleted node.
	auto* own = dynamic_cast<CmDLinkedListIterator*> (&iterator);
	if (!own || &own->list != this || !own->node)
		return removeObject (iterator.current ());
	Node* node = own->node;
	// Reads the node's next link, so it has to run before unlink deletes the node.
	own->next ();
	releaseElement (unlink (node));
	return true;
}

bool CmDLinkedList::removeObject (CmObject* element)
{
	Node* node = nodeOf (element);
	if (!node)
		return false;
	releaseElement (unlink (node));
	return true;
}

CmObject* CmDLinkedList::detachFirst ()
{
	return head ? unlink (head) : nullptr;
}

CmObject* CmDLinkedList::detachLast ()
{
	return tail ? unlink (tail) : nullptr;
}

bool CmDLinkedList::addElementsOf (const CmContainer& other)
{
	return addEach (*this, other);
}

CmObject* CmDLinkedListIterator::next ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->element;
	node = node->next;
	return element;
}

CmObject* CmDLinkedListIterator::previous ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->element;
	// The back link makes this a single step; from the first node it gives null, and the iterator
	// is done.
	node = node->previous;
	return element;
}
