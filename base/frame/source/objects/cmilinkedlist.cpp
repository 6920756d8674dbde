#include "objects/cmilinkedlist.h"

#include <utility>

DEFINE_FCLASS (CmILink, &CmObject::metaClass, 0);
DEFINE_FCLASS (CmIDLink, &CmObject::metaClass, 0);
DEFINE_FCLASS (CmILinkedList, &CmContainer::metaClass, 0);
DEFINE_FCLASS (CmIDLinkedList, &CmContainer::metaClass, 0);

namespace {

// Walks shared by both intrusive lists (their links both have next).

template <class Link>
Link* linkAt (Link* first, int32 count, int32 index)
{
	if (index < 0 || index >= count)
		return nullptr;
	Link* element = first;
	while (index-- > 0)
		element = element->getNext ();
	return element;
}

template <class Link>
Link* firstEqualLink (Link* first, CmObject* key)
{
	for (Link* element = first; key && element; element = element->getNext ())
		if (element->isEqual (key))
			return element;
	return nullptr;
}

template <class Link>
int32 countEqualLinks (Link* first, CmObject* key)
{
	int32 result = 0;
	for (Link* element = first; key && element; element = element->getNext ())
		if (element->isEqual (key))
			result++;
	return result;
}

template <class Link>
int32 indexOfLink (Link* first, const CmObject* wanted)
{
	int32 index = 0;
	for (Link* element = first; wanted && element; element = element->getNext (), index++)
		if (element == wanted)
			return index;
	return -1;
}

/** Releases a detached chain in list order, reading each successor first. */
template <class Link>
void releaseChain (const CmContainer& owner, Link* element)
{
	if (owner.ownership != CmContainer::kOwns && owner.ownership != CmContainer::kShares)
		return;
	while (element)
	{
		Link* next = element->getNext ();
		owner.releaseElement (element);
		element = next;
	}
}

} // namespace

//------------------------------------------------------------------------
// CmILinkedList
//------------------------------------------------------------------------

CmILinkedList::CmILinkedList (const CmILinkedList& other) : CmContainer (other)
{
	copyFrom (other);
}

CmILinkedList::CmILinkedList (const CmContainer& other)
{
	copyFrom (other);
}

CmILinkedList& CmILinkedList::operator= (const CmILinkedList& other)
{
	assign (other);
	return *this;
}

CmILinkedList::~CmILinkedList ()
{
	CmILinkedList::removeAll ();
}

void CmILinkedList::removeAll ()
{
	CmILink* chain = first;
	first = last = nullptr;
	countField = 0;
	releaseChain (*this, chain);
}

CmObject* CmILinkedList::at (int32 index) const
{
	return linkAt (first, countField, index);
}

int32 CmILinkedList::indexOfEqual (CmObject* key) const
{
	return indexOfLink (first, firstEqualLink (first, key));
}

int32 CmILinkedList::indexOfCurrent (CmIterator& iterator) const
{
	return indexOfLink (first, iterator.current ());
}

CmILink* CmILinkedList::findEqual (CmObject* key) const
{
	return firstEqualLink (first, key);
}

int32 CmILinkedList::countEqualElements (CmObject* key) const
{
	return countEqualLinks (first, key);
}

CmIterator* CmILinkedList::newIterator () const
{
	return new CmILinkedListIterator (*this);
}

CmILink* CmILinkedList::before (CmILink* element) const
{
	CmILink* previous = nullptr;
	for (CmILink* walk = first; walk && walk != element; walk = walk->next)
		previous = walk;
	return previous;
}

void CmILinkedList::linkAfter (CmILink* existing, CmILink* element)
{
	// existing null links at the front
	CmILink*& link = existing ? existing->next : first;
	element->next = link;
	link = element;
	if (existing == last)
		last = element;
	countField++;
	retainElement (element);
}

bool CmILinkedList::append (CmILink* element)
{
	if (!element)
		return false;
	if (!last)
		return prepend (element);
	linkAfter (last, element);
	return true;
}

bool CmILinkedList::prepend (CmILink* element)
{
	if (!element)
		return false;
	linkAfter (nullptr, element);
	return true;
}

bool CmILinkedList::insertAfter (CmILink* existing, CmILink* element)
{
	if (!existing || !element || !first)
		return false;
	linkAfter (existing, element);
	return true;
}

bool CmILinkedList::insertAfterCurrent (CmIterator& iterator, CmILink* element)
{
	return insertAfter (FCast<CmILink> (iterator.current ()), element);
}

bool CmILinkedList::insertBefore (CmILink* existing, CmILink* element)
{
	if (!existing || !element || !first)
		return false;
	CmILink* previous = before (existing);
	if ((previous ? previous->next : first) != existing)
		return false;
	linkAfter (previous, element);
	return true;
}

bool CmILinkedList::insertBeforeCurrent (CmIterator& iterator, CmILink* element)
{
	return insertBefore (FCast<CmILink> (iterator.current ()), element);
}

bool CmILinkedList::insertAt (int32 index, CmILink* element)
{
	if (index < 0 || index >= countField)
		return false;
	return insertBefore (linkAt (first, countField, index), element);
}

bool CmILinkedList::removeLink (CmILink* element)
{
	if (!element || !first)
		return false;
	CmILink* previous = before (element);
	CmILink*& link = previous ? previous->next : first;
	if (link != element)
		return false;
	link = element->next;
	if (element == last)
		last = previous;
	element->next = nullptr;
	countField--;
	releaseElement (element);
	return true;
}

bool CmILinkedList::remove (CmObject* element)
{
	if (!element || !first || !hasEqual (element))
		return false;
	return removeLink (FCast<CmILink> (element));
}

bool CmILinkedList::removeEqual (CmILink* element)
{
	return hasEqual (element) && removeLink (element);
}

CmILink* CmILinkedList::detachFirst ()
{
	CmILink* element = first;
	if (!element)
		return nullptr;
	first = element->next;
	if (!first)
		last = nullptr;
	element->next = nullptr;
	countField--;
	return element;
}

CmILink* CmILinkedList::detachLast ()
{
	CmILink* element = last;
	if (!element)
		return nullptr;
	CmILink* previous = before (element);
	(previous ? previous->next : first) = nullptr;
	last = previous;
	countField--;
	return element;
}

bool CmILinkedList::replaceAt (int32 index, CmILink* element)
{
	if (!element || index <= 0 || index >= countField)
		return false;
	CmILink* previous = linkAt (first, countField, index - 1);
	CmILink* old = previous->next;
	element->next = old->next;
	previous->next = element;
	if (old == last)
		last = element;
	old->next = nullptr;
	releaseElement (old);
	return true;
}

CmObject* CmILinkedListIterator::next ()
{
	CmILink* result = element;
	if (element)
		element = element->next;
	return result;
}

CmObject* CmILinkedListIterator::previous ()
{
	CmILink* result = element;
	if (element)
	{
		CmILink* before = nullptr;
		CmILink* walk = list.first;
		while (walk && walk != element)
		{
			before = walk;
			walk = walk->next;
		}
		element = walk ? before : nullptr;
	}
	return result;
}

//------------------------------------------------------------------------
// CmIDLinkedList
//------------------------------------------------------------------------

CmIDLinkedList::CmIDLinkedList (const CmIDLinkedList& other) : CmContainer (other)
{
	copyFrom (other);
}

CmIDLinkedList::CmIDLinkedList (const CmContainer& other)
{
	copyFrom (other);
}

CmIDLinkedList& CmIDLinkedList::operator= (const CmIDLinkedList& other)
{
	assign (other);
	return *this;
}

CmIDLinkedList::~CmIDLinkedList ()
{
	CmIDLinkedList::removeAll ();
}

void CmIDLinkedList::removeAll ()
{
	CmIDLink* chain = first;
	first = last = nullptr;
	countField = 0;
	releaseChain (*this, chain);
}

CmObject* CmIDLinkedList::at (int32 index) const
{
	return linkAt (first, countField, index);
}

int32 CmIDLinkedList::indexOfEqual (CmObject* key) const
{
	return indexOfLink (first, firstEqualLink (first, key));
}

int32 CmIDLinkedList::indexOfCurrent (CmIterator& iterator) const
{
	return indexOfLink (first, iterator.current ());
}

CmIDLink* CmIDLinkedList::findEqual (CmObject* key) const
{
	return firstEqualLink (first, key);
}

int32 CmIDLinkedList::countEqualElements (CmObject* key) const
{
	return countEqualLinks (first, key);
}

CmIterator* CmIDLinkedList::newIterator () const
{
	return new CmIDLinkedListIterator (*this);
}

bool CmIDLinkedList::prepend (CmIDLink* element)
{
	if (!element)
		return false;
	linkBetween (nullptr, first, element);
	return true;
}

bool CmIDLinkedList::insertBefore (CmIDLink* existing, CmIDLink* element)
{
	if (!existing || !element || !first)
		return false;
	linkBetween (existing->previous, existing, element);
	return true;
}

bool CmIDLinkedList::insertAfter (CmIDLink* existing, CmIDLink* element)
{
	if (!existing || !element || !first)
		return false;
	linkBetween (existing, existing->next, element);
	return true;
}

bool CmIDLinkedList::insertBeforeCurrent (CmIterator& iterator, CmIDLink* element)
{
	return insertBefore (FCast<CmIDLink> (iterator.current ()), element);
}

bool CmIDLinkedList::insertAfterCurrent (CmIterator& iterator, CmIDLink* element)
{
	return insertAfter (FCast<CmIDLink> (iterator.current ()), element);
}

bool CmIDLinkedList::insertAt (int32 index, CmIDLink* element)
{
	if (index < 0 || index > countField)
		return false;
	if (index == countField)
		return append (element);
	return insertBefore (linkAt (first, countField, index), element);
}

bool CmIDLinkedList::insertSorted (CmIDLink* element)
{
	if (!element)
		return false;
	if (!first || element->compare (last) >= 0)
		return append (element);
	if (element->compare (first) > 0)
	{
		CmIDLink* walk = first;
		while (element->compare (walk) >= 0)
			walk = walk->next;
		return insertBefore (walk, element);
	}
	return prepend (element);
}

bool CmIDLinkedList::remove (CmIDLink* element)
{
	if (!element || !first)
		return false;
	if ((element != first && !element->previous) || (element != last && !element->next))
		return false;
	(element->previous ? element->previous->next : first) = element->next;
	(element->next ? element->next->previous : last) = element->previous;
	element->next = element->previous = nullptr;
	countField--;
	releaseElement (element);
	return true;
}

bool CmIDLinkedList::remove (CmObject* element)
{
	if (!element || !first || !hasEqual (element))
		return false;
	return remove (FCast<CmIDLink> (element));
}

bool CmIDLinkedList::removeEqual (CmIDLink* element)
{
	return hasEqual (element) && remove (element);
}

CmIDLink* CmIDLinkedList::detachFirst ()
{
	CmIDLink* element = first;
	if (!element)
		return nullptr;
	first = element->next;
	(first ? first->previous : last) = nullptr;
	countField--;
	return element;
}

CmIDLink* CmIDLinkedList::detachLast ()
{
	CmIDLink* element = last;
	if (!element)
		return nullptr;
	last = element->previous;
	(last ? last->next : first) = nullptr;
	countField--;
	return element;
}

bool CmIDLinkedList::replaceAt (int32 index, CmIDLink* element)
{
	CmIDLink* old = linkAt (first, countField, index);
	if (!old || !element)
		return false;
	element->previous = old->previous;
	element->next = old->next;
	(old->previous ? old->previous->next : first) = element;
	(old->next ? old->next->previous : last) = element;
	old->next = old->previous = nullptr;
	releaseElement (old);
	return true;
}

void CmIDLinkedList::moveFrom (CmIDLinkedList& other)
{
	first = std::exchange (other.first, nullptr);
	last = std::exchange (other.last, nullptr);
	countField = std::exchange (other.countField, 0);
}

bool CmIDLinkedList::takeOver (CmIDLinkedList& other)
{
	if (&other == this)
		return false;
	removeAll ();
	ownership = other.ownership;
	moveFrom (other);
	return true;
}

bool CmIDLinkedList::appendList (CmIDLinkedList& other)
{
	if (&other == this)
		return false;
	if (!first)
		return takeOver (other);
	if (other.first)
	{
		last->next = other.first;
		other.first->previous = last;
		last = other.last;
		countField += other.countField;
		other.first = other.last = nullptr;
		other.countField = 0;
	}
	return true;
}

bool CmIDLinkedList::prependList (CmIDLinkedList& other)
{
	if (&other == this)
		return false;
	if (!first)
		return takeOver (other);
	if (other.first)
	{
		other.last->next = first;
		first->previous = other.last;
		first = other.first;
		countField += other.countField;
		other.first = other.last = nullptr;
		other.countField = 0;
	}
	return true;
}

bool CmIDLinkedList::swap (CmIDLinkedList& other)
{
	if (&other == this)
		return false;
	std::swap (first, other.first);
	std::swap (last, other.last);
	std::swap (countField, other.countField);
	std::swap (ownership, other.ownership);
	return true;
}

CmObject* CmIDLinkedListIterator::next ()
{
	CmIDLink* result = element;
	if (element)
		element = element->next;
	return result;
}

CmObject* CmIDLinkedListIterator::previous ()
{
	CmIDLink* result = element;
	if (element)
		element = element->previous;
	return result;
}

bool CmIDLinkedListIterator::seek (CmObject* target)
{
	element = FCast<CmIDLink> (target);
	return true;
}
