/*
 * Builds the shared container operations on the primitives each kind supplies: add, remove,
 * removeAll and newIterator. Searches and filters walk a fresh iterator that IteratorPtr deletes;
 * copies go through copyElement, so the ownership mode decides between a clone and the same
 * object. Both load paths add elements while borrowing and set the final mode last, which turns
 * the reference each element came with into the container's own. visitConcurrently splits the
 * elements among workers that share one stop flag and leaves the last share to the calling thread.
 */
#include "objects/cmcontainer.h"

#include "core/fthread.h"
#include "core/processorcount.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

DEFINE_ABSTRACT_FCLASS (CmContainer, &CmObject::metaClass, 0);

namespace {

using IteratorPtr = std::unique_ptr<CmIterator>;

} // namespace

int16 CmContainer::loadedMode (int16 storedMode)
{
	// The container holds the reference every loaded element came with:
	// borrowing them (or a mode that means nothing) would leak them all, and
	// nothing else read from the file is known to keep them alive.
	return storedMode == kOwns ? kOwns : kShares;
}

// In mode 1 the clone arrives with a reference that add then takes over; in modes 0 and 2 the copy
// is the same object, and add alone decides whether to count it.
CmObject* CmContainer::copyElement (CmObject* element) const
{
	return ownership == kOwns ? element->clone () : element;
}

void CmContainer::addCopyOf (CmObject* element)
{
	CmObject* copy = copyElement (element);
	// Where copy is the element itself, nothing was acquired here, so a refusal releases nothing;
	// only a refused clone would be left without a holder.
	if (!add (copy) && copy != element)
		copy->release ();
}

CmObject* CmContainer::at (int32 index) const
{
	if (index < 0 || index >= count ())
		return nullptr;
	IteratorPtr it (newIterator ());
	for (int32 i = 0; i < index && !it->done (); i++)
		it->next ();
	return it->current ();
}

CmObject* CmContainer::find (CmObject* key) const
{
	if (!key)
		return nullptr;
	IteratorPtr it (newIterator ());
	while (!it->done ())
	{
		CmObject* element = it->next ();
		// The key is asked, not the element; selectEqual asks the other way round, which matters
		// where two classes define isEqual differently.
		if (key->isEqual (element))
			return element;
	}
	return nullptr;
}

bool CmContainer::containsEqual (CmObject* key) const
{
	return indexOfEqual (key) >= 0;
}

bool CmContainer::contains (CmObject* element) const
{
	if (!element)
		return false;
	IteratorPtr it (newIterator ());
	while (!it->done ())
		if (it->next () == element)
			return true;
	return false;
}

int32 CmContainer::countEqual (CmObject* key) const
{
	if (!key)
		return 0;
	int32 result = 0;
	IteratorPtr it (newIterator ());
	while (!it->done ())
		if (key->isEqual (it->next ()))
			result++;
	return result;
}

int32 CmContainer::indexOfEqual (CmObject* key) const
{
	if (!key)
		return -1;
	IteratorPtr it (newIterator ());
	for (int32 index = 0; !it->done (); index++)
		if (key->isEqual (it->next ()))
			return index;
	return -1;
}

void CmContainer::copyFrom (const CmContainer& other)
{
	if (&other == this)
		return; // adding to itself while walking itself would never end
	// Set before the walk, because copyElement and add read it for each element: with mode 1 taken
	// over here, the elements are cloned.
	ownership = other.ownership;
	IteratorPtr it (other.newIterator ());
	while (!it->done ())
		addCopyOf (it->next ());
}

void CmContainer::assign (const CmContainer& other)
{
	if (&other == this)
		return;
	// Runs under the old mode, so the held elements are given up by the rules that mode sets;
	// copyFrom changes the mode only afterwards.
	removeAll ();
	copyFrom (other);
}

bool CmContainer::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The number written is size, not count: count may answer an array's capacity, and load would
	// then look for elements that were never written.
	if (!stream || !stream->writeInt16 (ownership) || !stream->writeInt32 (size ()))
		return false;
	IteratorPtr it (newIterator ());
	while (!it->done ())
		if (!archive.writeObjectEx (it->next (), true))
			return false;
	return archive.checkStatus () == 0;
}

bool CmContainer::load (FArchive& archive)
{
	// Borrowing during the loop stops add from taking a second reference, as it would in mode 2.
	// If the mode or the count cannot be read, the container is left borrowing.
	ownership = kBorrows;
	FStream* stream = archive.getStream ();
	int16 storedMode = kBorrows;
	int32 storedCount = 0;
	if (!stream || !stream->readInt16 (storedMode) || !stream->readInt32 (storedCount))
		return false;
	bool complete = true;
	for (int32 i = 0; i < storedCount && complete; i++)
	{
		CmObject* element = archive.readObjectEx ("CmObject", true);
		if (!element)
			complete = false;
		else if (!add (element))
		{
			element->release (); // refused: nobody else would let it go
			complete = false;
		}
	}
	// Set after a failed loop too, so the elements read before the failure are released with the
	// container.
	ownership = loadedMode (storedMode);
	return complete && archive.checkStatus () == 0;
}

bool CmContainer::storeAttributes (FAttributes& attributes)
{
	if (ownership != kBorrows)
		attributes.setInt ("ownership", ownership);
	IteratorPtr it (newIterator ());
	while (!it->done ())
		if (!attributes.appendObject ("obj", it->next (), false))
			return false;
	return true;
}

bool CmContainer::loadAttributes (FAttributes& attributes)
{
	// storeAttributes leaves the entry out in mode 0, so kBorrows is the value to start from;
	// loadedMode turns it into kShares below.
	int16 storedMode = kBorrows;
	attributes.getInt16 ("ownership", storedMode);
	ownership = kBorrows;
	for (int32 n = attributes.countList ("obj"); n > 0; n--)
		if (CmObject* element = attributes.nextObject ("obj"))
			if (!add (element))
				element->release ();
	ownership = loadedMode (storedMode);
	return true;
}

bool CmContainer::readOwnership (FStream& stream)
{
	stream.readInt16 (ownership);
	return true;
}

bool CmContainer::writeOwnership (FStream& stream) const
{
	stream.writeInt16 (ownership);
	return true;
}

bool CmContainer::appendAll (const CmContainer& other)
{
	IteratorPtr it (other.newIterator ());
	for (int32 n = other.size (); n > 0 && !it->done (); n--) // fixed length: other may be this
		addCopyOf (it->next ());
	return true;
}

bool CmContainer::addAll (const CmContainer& other, bool addReference)
{
	IteratorPtr it (other.newIterator ());
	for (int32 n = other.size (); n > 0 && !it->done (); n--)
	{
		CmObject* element = it->next ();
		if (!add (element))
			continue;
		// add has already counted the element in mode 2 but not in modes 0 and 1, so only the
		// difference is made up here. With a count of 1, mode 2 and no addReference, add makes it
		// 2 and the release brings it back to 1.
		if (addReference && ownership != kShares)
			element->addRef ();
		else if (!addReference && ownership == kShares)
			element->release ();
	}
	return true;
}

bool CmContainer::removeAllOf (const CmContainer& other)
{
	// Removing while iterating over the same container would pull elements from under the
	// iterator.
	if (&other == this)
	{
		removeAll ();
		return true;
	}
	IteratorPtr it (other.newIterator ());
	while (!it->done ())
		remove (it->next ());
	return true;
}

bool CmContainer::collectMatching (const CmObjectFilter& filter, CmContainer& target) const
{
	bool added = false;
	IteratorPtr it (newIterator ());
	while (!it->done ())
	{
		CmObject* element = it->next ();
		if (filter.matches (element) && target.add (element))
			added = true;
	}
	return added;
}

CmObject* CmContainer::findFirstMatching (const CmObjectFilter& filter) const
{
	IteratorPtr it (newIterator ());
	while (!it->done ())
	{
		CmObject* element = it->next ();
		if (filter.matches (element))
			return element;
	}
	return nullptr;
}

CmObject* CmContainer::findLastMatching (const CmObjectFilter& filter) const
{
	IteratorPtr it (newIterator ());
	it->last ();
	while (!it->done ())
	{
		CmObject* element = it->previous ();
		if (filter.matches (element))
			return element;
	}
	return nullptr;
}

bool CmContainer::allMatch (const CmObjectFilter& filter) const
{
	IteratorPtr it (newIterator ());
	while (!it->done ())
		if (!filter.matches (it->next ()))
			return false;
	return true;
}

CmLinkedList* CmContainer::selectEqual (CmObject* key) const
{
	auto* result = new CmLinkedList;
	IteratorPtr it (newIterator ());
	while (key && !it->done ())
	{
		CmObject* element = it->next ();
		if (element->isEqual (key))
			result->add (element);
	}
	return result;
}

//------------------------------------------------------------------------
// Concurrent visit
//------------------------------------------------------------------------

/** One worker of CmContainer::visitConcurrently: visits length elements from
 * start on with its own iterator, until a visit answers false or the shared
 * stop flag is set. */
class ConcurrencyIteratorThread : public FThread
{
public:
	ConcurrencyIteratorThread (const CmContainer& container, CmContainerVisitor& visitor, std::atomic<bool>& stop,
	                           int32 start, int32 length)
	: FThread ("ConcurrencyIteratorThread"),
	  container (container),
	  visitor (visitor),
	  stop (stop),
	  startPosition (start),
	  length (length)
	{
	}

	/** Runs on the worker thread; reads the container only. */
	int32 run () override
	{
		IteratorPtr it (container.newIterator ());
		it->advance (startPosition);
		while (length > 0 && !stop.load () && !it->done ())
		{
			if (!visitor.visit (it->next ()))
				stop.store (true);
			length--;
		}
		return 0;
	}

private:
	const CmContainer& container;
	CmContainerVisitor& visitor;
	std::atomic<bool>& stop;
	int32 startPosition;
	// Elements left to visit; run counts it down, so a worker serves for one run only.
	int32 length;
};

bool CmContainer::visitConcurrently (CmContainerVisitor& visitor, int32 threads, int32 minimumPerThread) const
{
	if (threads < 1)
		threads = std::max (ProcessorCount ().getAvailable (), 1);
	const int32 total = size ();
	int32 chunk = total / threads;
	// Gives up threads until each share is large enough: 100 elements, 4 threads and a minimum of
	// 30 give shares of 25, then 33 with 3 threads. A minimum of 60 ends at one thread and the
	// plain loop below.
	while (chunk < minimumPerThread && threads > 1)
	{
		threads--;
		chunk = total / threads;
	}

	if (threads == 1 || chunk < minimumPerThread)
	{
		IteratorPtr it (newIterator ());
		while (!it->done ())
			if (!visitor.visit (it->next ()))
				return false;
		return true;
	}

	std::atomic<bool> stop {false};
	std::vector<std::unique_ptr<ConcurrencyIteratorThread>> workers;
	// Worker k starts at element k * chunk; with 3 threads over 100 elements the two workers get 0
	// to 32 and 33 to 65. A visit that has already answered false ends the launching, since the
	// result is settled.
	for (int32 k = 0; k < threads - 1 && !stop.load (); k++)
	{
		workers.push_back (std::make_unique<ConcurrencyIteratorThread> (*this, visitor, stop, k * chunk, chunk));
		if (!workers.back ()->start ())
			workers.back ()->run (); // no thread to be had: do its share here
	}

	if (!stop.load ())
	{
		IteratorPtr it (newIterator ());
		// The last share runs to the end instead of stopping after chunk elements, so it picks up
		// the remainder of the division: 66 to 99 in that example, 34 elements.
		it->advance ((threads - 1) * chunk);
		while (!it->done () && !stop.load ())
			if (!visitor.visit (it->next ()))
				stop.store (true);
	}

	// The workers refer to the local stop flag, so they must be finished before this function
	// returns.
	for (auto& worker : workers)
		worker->join ();
	return !stop.load ();
}
