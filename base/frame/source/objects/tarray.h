// Value-container templates: arrays.
//
// TArrayBase keeps its values in one block of default-constructed slots that
// grows by a step (a negative step doubles, 0 refuses to grow). Values are
// stored by assignment, so slots beyond the size hold the empty value or stale
// copies until they are overwritten. TArray keeps insertion order,
// TOrderedArray keeps ascending order by T's < and ==, TSortableArray switches
// between the two. No array locks anything.
#pragma once

#include "objects/tassociation.h"
#include "objects/tcontainer.h"

#include <new>

template <class T> class TArrayIterator;

template <class T> class TArrayBase : public TContainer<T>
{
public:
	TArrayBase (int32 capacity = 0, int32 step = 10);
	TArrayBase (const TArrayBase& other);
	TArrayBase& operator= (const TArrayBase& other);
	~TArrayBase () override { delete[] slots_; }

	int32 count () const override { return size_; }
	bool isEmpty () const override { return size_ == 0; }
	bool add (const T& value) override;
	bool remove (const T& value) override;
	bool removeCurrent (TIterator<T>& iterator) override { return remove (iterator.current ()); }
	bool removeAt (int32 index) override;
	void removeAll () override;
	T& at (int32 index) override { return index >= 0 && index < size_ ? slots_[index] : this->emptyValue_; }
	T& find (const T& value) override;
	bool contains (const T& value) override { return indexOf (value) >= 0; }
	int32 countEqual (const T& value) override;
	TIterator<T>* newIterator () override;

	// Where add puts a new value; negative refuses it.
	virtual int32 insertPosition (const T& value) = 0;
	// The position of an element equal to the value, -1 when there is none.
	virtual int32 indexOf (const T& value) = 0;

	// Inserts at 0..size (size appends); false for other indexes or refused growth.
	bool insertAt (int32 index, const T& value);
	// 0 empties the array and frees the slots; otherwise reallocates to n slots,
	// cutting the size when it was larger. False (nothing changed) when the
	// allocation fails.
	bool setCapacity (int32 n);
	int32 getGrowthStep () const { return step_; }
	void setGrowthStep (int32 step) { step_ = step; }

protected:
	// Appending order: the position behind the last value, linear search.
	int32 appendPosition () const { return size_; }
	int32 linearIndexOf (const T& value) const;
	// Ascending order by T's < and ==: equal values go behind those present;
	// a search finds the first of several equal values.
	int32 orderedInsertPosition (const T& value) const;
	int32 orderedIndexOf (const T& value) const;
	// Sorts the used slots ascending by T's < (heap sort: no recursion, no allocation).
	void sortSlots ();

	T* slots_;
	int32 step_;
	int32 size_;

private:
	bool growForOneMore ();
	void siftDown (int32 root, int32 end);

	friend class TArrayIterator<T>;
};

template <class T> class TArray : public TArrayBase<T>
{
public:
	TArray (int32 capacity = 0, int32 step = 10) : TArrayBase<T> (capacity, step) {}

	TContainer<T>* newContainer () const override { return new (std::nothrow) TArray (0, 10); }
	int32 insertPosition (const T&) override { return this->appendPosition (); }
	int32 indexOf (const T& value) override { return this->linearIndexOf (value); }

	// Adds every value of the other array in its order.
	void addAll (const TArray& other);
};

template <class T> class TOrderedArray : public TArrayBase<T>
{
public:
	TOrderedArray (int32 capacity = 0, int32 step = 10) : TArrayBase<T> (capacity, step) {}

	TContainer<T>* newContainer () const override { return new (std::nothrow) TOrderedArray (0, 10); }
	int32 insertPosition (const T& value) override { return this->orderedInsertPosition (value); }
	int32 indexOf (const T& value) override { return this->orderedIndexOf (value); }
};

// Behaves like TArray while unsorted and like TOrderedArray while sorted.
template <class T> class TSortableArray : public TArrayBase<T>
{
public:
	TSortableArray (int32 capacity = 0, int32 step = 10) : TArrayBase<T> (capacity, step), sorted_ (false) {}

	TContainer<T>* newContainer () const override { return new (std::nothrow) TSortableArray (0, 10); }
	int32 insertPosition (const T& value) override
	{
		return sorted_ ? this->orderedInsertPosition (value) : this->appendPosition ();
	}
	int32 indexOf (const T& value) override
	{
		return sorted_ ? this->orderedIndexOf (value) : this->linearIndexOf (value);
	}

	// Switching to sorted sorts the values at once.
	void setSorted (bool state)
	{
		sorted_ = state;
		if (state && this->size_ >= 2)
			this->sortSlots ();
	}
	bool isSorted () const { return sorted_; }

private:
	bool sorted_;
};

// An array of key/value pairs in insertion order, searched by key.
template <class K, class V> class TAssociationArray : public TArray<TAssociation<K, V>>
{
public:
	TAssociationArray (int32 capacity = 0, int32 step = 10) : TArray<TAssociation<K, V>> (capacity, step) {}

	TContainer<TAssociation<K, V>>* newContainer () const override
	{
		return new (std::nothrow) TArray<TAssociation<K, V>> (0, 10);
	}
};

template <class T> class TArrayIterator : public TIterator<T>
{
public:
	explicit TArrayIterator (TArrayBase<T>& array) : array_ (array), index_ (0) {}

	bool done () override { return index_ < 0 || index_ >= array_.size_; }
	T& next () override
	{
		if (done ())
			return array_.emptyRef ();
		return array_.slots_[index_++];
	}
	T& previous () override
	{
		if (done ())
			return array_.emptyRef ();
		return array_.slots_[index_--];
	}
	T& current () override { return done () ? array_.emptyRef () : array_.slots_[index_]; }
	void first () override { index_ = 0; }
	void last () override { index_ = array_.size_ - 1; }

private:
	TArrayBase<T>& array_;
	int32 index_;
};

// ---------------------------------------------------------------------------

template <class T> TArrayBase<T>::TArrayBase (int32 capacity, int32 step) : slots_ (nullptr), step_ (step), size_ (0)
{
	if (capacity > 0)
	{
		slots_ = new (std::nothrow) T[capacity];
		if (slots_)
			this->count_ = capacity;
	}
}

template <class T> TArrayBase<T>::TArrayBase (const TArrayBase& other) : TArrayBase (other.count_, other.step_)
{
	for (int32 i = 0; i < other.size_; i++)
		insertAt (size_, other.slots_[i]);
}

template <class T> TArrayBase<T>& TArrayBase<T>::operator= (const TArrayBase& other)
{
	if (this == &other)
		return *this;
	T* slots = other.count_ > 0 ? new (std::nothrow) T[other.count_] : nullptr;
	if (other.count_ > 0 && !slots)
		return *this;
	for (int32 i = 0; i < other.size_; i++)
		slots[i] = other.slots_[i];
	delete[] slots_;
	slots_ = slots;
	this->count_ = slots ? other.count_ : 0;
	size_ = other.size_;
	step_ = other.step_;
	return *this;
}

template <class T> bool TArrayBase<T>::growForOneMore ()
{
	if (size_ < this->count_)
		return true;
	int32 capacity = this->count_;
	if (step_ == 0)
		return false;
	// Any negative step doubles: a negative increment would cut the values.
	int32 grown = step_ > 0 ? capacity + step_ : (capacity > 0 ? capacity * 2 : 10);
	return setCapacity (grown);
}

template <class T> bool TArrayBase<T>::insertAt (int32 index, const T& value)
{
	if (index < 0 || index > size_)
		return false;
	// A value that lives in one of our own slots is copied out first: growing
	// frees the slots and shifting overwrites them.
	auto address = reinterpret_cast<uintptr_t> (&value);
	if (slots_ && address >= reinterpret_cast<uintptr_t> (slots_) &&
	    address < reinterpret_cast<uintptr_t> (slots_ + this->count_))
	{
		T held = value;
		return insertAt (index, held);
	}
	if (!growForOneMore ())
		return false;
	for (int32 i = size_; i > index; i--)
		slots_[i] = slots_[i - 1];
	slots_[index] = value;
	size_++;
	return true;
}

template <class T> bool TArrayBase<T>::add (const T& value)
{
	return insertAt (insertPosition (value), value);
}

template <class T> bool TArrayBase<T>::remove (const T& value)
{
	if (size_ == 0)
		return false;
	int32 index = indexOf (value);
	return index >= 0 && removeAt (index);
}

template <class T> bool TArrayBase<T>::removeAt (int32 index)
{
	if (index < 0 || index >= size_)
		return false;
	for (int32 i = index; i < size_ - 1; i++)
		slots_[i] = slots_[i + 1];
	size_--;
	slots_[size_] = this->emptyValue_;
	return true;
}

template <class T> void TArrayBase<T>::removeAll ()
{
	for (int32 i = 0; i < size_; i++)
		slots_[i] = this->emptyValue_;
	size_ = 0;
}

template <class T> T& TArrayBase<T>::find (const T& value)
{
	int32 index = indexOf (value);
	return index >= 0 ? slots_[index] : this->emptyValue_;
}

template <class T> int32 TArrayBase<T>::countEqual (const T& value)
{
	int32 n = 0;
	for (int32 i = 0; i < size_; i++)
		if (slots_[i] == value)
			n++;
	return n;
}

template <class T> TIterator<T>* TArrayBase<T>::newIterator ()
{
	return new (std::nothrow) TArrayIterator<T> (*this);
}

template <class T> bool TArrayBase<T>::setCapacity (int32 n)
{
	if (n <= 0)
	{
		removeAll ();
		delete[] slots_;
		slots_ = nullptr;
		this->count_ = 0;
		return n == 0;
	}
	T* slots = new (std::nothrow) T[n];
	if (!slots)
		return false;
	if (size_ > n)
		size_ = n;
	for (int32 i = 0; i < size_; i++)
		slots[i] = slots_[i];
	delete[] slots_;
	slots_ = slots;
	this->count_ = n;
	return true;
}

template <class T> int32 TArrayBase<T>::linearIndexOf (const T& value) const
{
	for (int32 i = 0; i < size_; i++)
		if (slots_[i] == value)
			return i;
	return -1;
}

template <class T> int32 TArrayBase<T>::orderedInsertPosition (const T& value) const
{
	if (size_ == 0 || value < slots_[0])
		return 0;
	if (!(value < slots_[size_ - 1]))
		return size_;
	int32 low = 0;
	int32 high = size_ - 1;
	int32 middle = 0;
	while (low <= high)
	{
		middle = (low + high) / 2;
		if (slots_[middle] == value)
			break;
		if (value < slots_[middle])
			high = middle - 1;
		else
			low = middle + 1;
	}
	// Step behind every element the value is not less than.
	while (middle < size_ && !(value < slots_[middle]))
		middle++;
	return middle;
}

template <class T> int32 TArrayBase<T>::orderedIndexOf (const T& value) const
{
	if (size_ <= 3)
		return linearIndexOf (value);
	int32 low = 0;
	int32 high = size_ - 1;
	while (low <= high)
	{
		int32 middle = (low + high) / 2;
		if (slots_[middle] == value)
		{
			while (middle > 0 && slots_[middle - 1] == value)
				middle--;
			return middle;
		}
		if (value < slots_[middle])
			high = middle - 1;
		else
			low = middle + 1;
	}
	return -1;
}

template <class T> void TArrayBase<T>::siftDown (int32 root, int32 end)
{
	while (true)
	{
		int32 child = 2 * root + 1;
		if (child >= end)
			return;
		if (child + 1 < end && slots_[child] < slots_[child + 1])
			child++;
		if (!(slots_[root] < slots_[child]))
			return;
		T held = slots_[root];
		slots_[root] = slots_[child];
		slots_[child] = held;
		root = child;
	}
}

template <class T> void TArrayBase<T>::sortSlots ()
{
	for (int32 root = size_ / 2 - 1; root >= 0; root--)
		siftDown (root, size_);
	for (int32 end = size_ - 1; end > 0; end--)
	{
		T held = slots_[0];
		slots_[0] = slots_[end];
		slots_[end] = held;
		siftDown (0, end);
	}
}

template <class T> void TArray<T>::addAll (const TArray& other)
{
	// The count is taken first, so adding an array to itself doubles it once.
	int32 n = other.size_;
	for (int32 i = 0; i < n; i++)
		this->add (other.slots_[i]);
}
