/*
 * Builds the compound moves of CmIterator out of the basic steps that a container's iterator
 * supplies; both searches share one loop and differ in the step passed to it.
 */
#include "objects/cmiterator.h"

#include "objects/cmobject.h"

bool CmIterator::seek (CmObject* element)
{
	// Starting over also finds an element behind the current position.
	first ();
	while (!done () && current () != element)
		next ();
	return true;
}

CmObject* CmIterator::advance (int32 n)
{
	for (int32 i = 0; i < n; i++)
		next ();
	return current ();
}

CmObject* CmIterator::retreat (int32 n)
{
	for (int32 i = 0; i < n; i++)
		previous ();
	return current ();
}

CmObject* CmIterator::findNext (const CmObject* key)
{
	return find (key, &CmIterator::next);
}

CmObject* CmIterator::findPrevious (const CmObject* key)
{
	return find (key, &CmIterator::previous);
}

CmObject* CmIterator::find (const CmObject* key, CmObject* (CmIterator::*step) ())
{
	while (!done ())
	{
		CmObject* element = (this->*step) ();
		if (element && element->isEqual (key))
			return element;
	}
	return nullptr;
}
