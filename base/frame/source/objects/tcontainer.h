// Value-container templates: the shared abstract base and its iterator.
//
// The templates hold plain values (numbers, uncounted pointers, small records,
// key/value pairs). They copy values in and out with the value type's copy and
// assignment, compare with its ==, and never touch reference counts. None of
// them locks: an owner that shares one between threads guards it itself.
//
// Operations that return a reference to an element return a reference to the
// container's empty value (a value-initialised T) when there is no element;
// callers must not change it. Iterators come from the heap and the caller
// deletes them.
#pragma once

#include "core/ftypes.h"

template <class T> class TIterator
{
public:
	virtual ~TIterator () = default;

	// True when the iterator stands on no element.
	virtual bool done () = 0;
	// The current element, then one step forward.
	virtual T& next () = 0;
	// The current element, then one step back.
	virtual T& previous () = 0;
	virtual T& current () = 0;
	virtual void first () = 0;
	virtual void last () = 0;
};

template <class T> class TContainer
{
public:
	TContainer () : emptyValue_ (), count_ (0) {}
	virtual ~TContainer () = default;

	// A new empty container of the same kind on the heap; the caller deletes it.
	virtual TContainer* newContainer () const = 0;
	virtual int32 count () const { return count_; }
	virtual bool isEmpty () const { return count () == 0; }
	// The count field as it stands: the capacity of an array, the bucket count
	// of a hash table, the element count of a list.
	virtual int32 total () const { return count_; }
	virtual bool add (const T& value) = 0;
	// Removes the first element equal to the value.
	virtual bool remove (const T& value) = 0;
	// Removes the first element equal to the iterator's current value.
	virtual bool removeCurrent (TIterator<T>& iterator) = 0;
	virtual bool removeAt (int32 index) = 0;
	virtual void removeAll () = 0;
	// The element at a position, or the empty value.
	virtual T& at (int32 index);
	// The first element equal to the value, or the empty value.
	virtual T& find (const T& value);
	virtual bool contains (const T& value);
	virtual int32 countEqual (const T& value);
	// A new iterator at the first element; the caller deletes it.
	virtual TIterator<T>* newIterator () = 0;

	// The value answered where there is no element; never to be changed.
	const T& getEmptyValue () const { return emptyValue_; }

protected:
	// Shared by the kinds' iterators, which answer it when they are done.
	T& emptyRef () { return emptyValue_; }

	T emptyValue_;
	int32 count_;
};

// Generic walks, used by the kinds that do not search their storage directly.

template <class T> T& TContainer<T>::at (int32 index)
{
	if (index < 0 || index >= count ())
		return emptyValue_;
	TIterator<T>* iterator = newIterator ();
	if (!iterator)
		return emptyValue_;
	for (int32 i = 0; i < index; i++)
		iterator->next ();
	T& result = iterator->current ();
	delete iterator;
	return result;
}

template <class T> T& TContainer<T>::find (const T& value)
{
	TIterator<T>* iterator = newIterator ();
	if (!iterator)
		return emptyValue_;
	while (!iterator->done ())
	{
		T& element = iterator->next ();
		if (element == value)
		{
			delete iterator;
			return element;
		}
	}
	delete iterator;
	return emptyValue_;
}

template <class T> bool TContainer<T>::contains (const T& value)
{
	TIterator<T>* iterator = newIterator ();
	if (!iterator)
		return false;
	bool found = false;
	while (!found && !iterator->done ())
		found = iterator->next () == value;
	delete iterator;
	return found;
}

template <class T> int32 TContainer<T>::countEqual (const T& value)
{
	TIterator<T>* iterator = newIterator ();
	if (!iterator)
		return 0;
	int32 n = 0;
	while (!iterator->done ())
		if (iterator->next () == value)
			n++;
	delete iterator;
	return n;
}
