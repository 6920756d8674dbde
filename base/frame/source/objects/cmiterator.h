// CmIterator: the one kind of iterator every object container hands out.
#pragma once

#include "core/ftypes.h"

class CmObject;

/** Created with new by a container (positioned on the first element) and
 * deleted by the caller. Borrows its container, which must outlive it.
 * A walk asks done () and, while it is false, takes each element from
 * next (), which answers the element at the position and only then moves.
 * Not thread-safe: the container's owner guards it. */
class CmIterator
{
public:
	virtual ~CmIterator () = default;

	/** True when there is no current element. */
	virtual bool done () const = 0;
	/** The current element (null when done); then steps forward. */
	virtual CmObject* next () = 0;
	/** The current element (null when done); then steps back. */
	virtual CmObject* previous () = 0;
	/** The current element, null when done. */
	virtual CmObject* current () const = 0;
	/** Moves to the first element (done when empty). */
	virtual void first () = 0;
	/** Moves to the last element (done when empty). */
	virtual void last () = 0;
	/** Moves to this very object (identity, not isEqual); done when it is
	 * absent. Always true. */
	virtual bool seek (CmObject* element);
	/** The current element after n steps forward. */
	virtual CmObject* advance (int32 n);
	/** The current element after n steps back. */
	virtual CmObject* retreat (int32 n);

	/** From the current position forward, the first element isEqual to key
	 * (null when none); the iterator then stands after it. */
	CmObject* findNext (const CmObject* key);
	/** From the current position backward, the first element isEqual to key
	 * (null when none); the iterator then stands before it. */
	CmObject* findPrevious (const CmObject* key);

private:
	CmObject* find (const CmObject* key, CmObject* (CmIterator::*step) ());
};
