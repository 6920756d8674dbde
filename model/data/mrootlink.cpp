/*
 * Threads a root's registered pointers into a doubly linked list with no nodes of its own, so
 * joining and leaving take constant time.
 */
#include "model/data/mrootlink.h"

void MRootPointer::set (MRootLink* value)
{
	if (value == root)
		return;
	if (root)
	{
		if (previous)
			previous->next = next;
		else
			root->firstPointer = next;
		if (next)
			next->previous = previous;
		previous = next = nullptr;
	}
	root = value;
	if (root)
	{
		next = root->firstPointer;
		if (next)
			next->previous = this;
		root->firstPointer = this;
	}
}

void MRootLink::releasePointers ()
{
	// The head is read again each round, so the list stays whole after every pointer cleared.
	while (MRootPointer* pointer = firstPointer)
	{
		firstPointer = pointer->next;
		pointer->root = nullptr;
		pointer->previous = pointer->next = nullptr;
	}
}

int32 MRootLink::countPointers () const
{
	int32 count = 0;
	for (const MRootPointer* pointer = firstPointer; pointer; pointer = pointer->next)
		count++;
	return count;
}
