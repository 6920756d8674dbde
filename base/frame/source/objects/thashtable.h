// Value-container templates: chained hash tables and their dictionary form.
//
// The owner gives the hash function (value, bucket count) -> bucket index at
// construction; without one every add, remove and search by value fails or
// finds nothing. The bucket count never changes (nothing rehashes) and equal
// values are not detected: the table keeps duplicates. Iteration goes bucket
// by bucket, each bucket in insertion order. No table locks anything.
#pragma once

#include "objects/tassociation.h"
#include "objects/tnodechain.h"

template <class T> class THashTableIterator;

template <class T> class THashTable : public TContainer<T>
{
public:
	using HashFunction = int32 (*) (const T& value, int32 bucketCount);
	using Bucket = TNodeChain<T, TSingleNode<T>>;

	THashTable (HashFunction hash, int32 bucketCount);
	THashTable (const THashTable& other);
	THashTable& operator= (const THashTable& other);
	~THashTable () override { delete[] buckets_; }

	TContainer<T>* newContainer () const override { return new (std::nothrow) THashTable (hash_, 10); }
	int32 count () const override { return elementCount_; }
	bool isEmpty () const override { return elementCount_ == 0; }
	bool add (const T& value) override;
	bool remove (const T& value) override;
	bool removeCurrent (TIterator<T>& iterator) override { return remove (iterator.current ()); }
	bool removeAt (int32 index) override;
	void removeAll () override;
	T& find (const T& value) override;
	bool contains (const T& value) override;
	int32 countEqual (const T& value) override;
	TIterator<T>* newIterator () override;

	HashFunction getHashFunction () const { return hash_; }

protected:
	// The bucket index the hash gives; negative without a hash function.
	virtual int32 bucketIndex (const T& value) const { return hash_ ? hash_ (value, this->count_) : -1; }
	// The bucket of a value, or null without a hash function (or for an index
	// the hash should not have given).
	Bucket* bucketOf (const T& value) const
	{
		int32 index = bucketIndex (value);
		return index >= 0 && index < this->count_ ? buckets_ + index : nullptr;
	}

	HashFunction hash_;
	Bucket* buckets_;
	int32 elementCount_;

	friend class THashTableIterator<T>;
};

template <class T> class THashTableIterator : public TIterator<T>
{
public:
	explicit THashTableIterator (THashTable<T>& table) : table_ (table), bucket_ (-1), node_ (nullptr) { first (); }

	bool done () override { return node_ == nullptr; }
	T& next () override;
	T& previous () override;
	T& current () override { return node_ ? node_->value : table_.emptyRef (); }
	void first () override { enterForward (0); }
	void last () override { enterBackward (table_.count_ - 1); }

private:
	// The head of the first non-empty bucket from index on, else done.
	void enterForward (int32 index);
	// The tail of the last non-empty bucket from index down, else done.
	void enterBackward (int32 index);

	THashTable<T>& table_;
	int32 bucket_;
	TSingleNode<T>* node_;
};

// A table of key/value pairs: the hash function hashes the key, and pairs
// are equal when their keys are.
template <class K, class V> class THashDictionary : public THashTable<TAssociation<K, V>>
{
public:
	using Base = THashTable<TAssociation<K, V>>;
	using KeyHashFunction = int32 (*) (const K& key, int32 bucketCount);

	THashDictionary (KeyHashFunction keyHash, int32 bucketCount) : Base (nullptr, bucketCount), keyHash_ (keyHash) {}

	TContainer<TAssociation<K, V>>* newContainer () const override
	{
		return new (std::nothrow) THashDictionary (keyHash_, 10);
	}
	KeyHashFunction getKeyHashFunction () const { return keyHash_; }

protected:
	int32 bucketIndex (const TAssociation<K, V>& pair) const override
	{
		return keyHash_ ? keyHash_ (pair.key, this->count_) : -1;
	}

private:
	KeyHashFunction keyHash_;
};

template <class K, class V> using THashDictionaryIterator = THashTableIterator<TAssociation<K, V>>;

// ---------------------------------------------------------------------------

template <class T>
THashTable<T>::THashTable (HashFunction hash, int32 bucketCount) : hash_ (hash), buckets_ (nullptr), elementCount_ (0)
{
	if (bucketCount > 0)
		buckets_ = new (std::nothrow) Bucket[bucketCount];
	this->count_ = buckets_ ? bucketCount : 0;
}

template <class T> THashTable<T>::THashTable (const THashTable& other) : THashTable (other.hash_, other.count_)
{
	*this = other;
}

template <class T> THashTable<T>& THashTable<T>::operator= (const THashTable& other)
{
	if (this == &other)
		return *this;
	removeAll ();
	if (this->count_ != other.count_)
	{
		delete[] buckets_;
		buckets_ = other.count_ > 0 ? new (std::nothrow) Bucket[other.count_] : nullptr;
		this->count_ = buckets_ ? other.count_ : 0;
	}
	hash_ = other.hash_;
	// Bucket by bucket, so the copy iterates in the same order.
	for (int32 b = 0; b < this->count_; b++)
		for (TSingleNode<T>* node = other.buckets_[b].head; node; node = node->next)
			if (buckets_[b].append (node->value))
				elementCount_++;
	return *this;
}

template <class T> bool THashTable<T>::add (const T& value)
{
	Bucket* bucket = bucketOf (value);
	if (!bucket || !bucket->append (value))
		return false;
	elementCount_++;
	return true;
}

template <class T> bool THashTable<T>::remove (const T& value)
{
	Bucket* bucket = bucketOf (value);
	TSingleNode<T>* node = bucket ? bucket->findEqual (value) : nullptr;
	if (!node)
		return false;
	bucket->unlink (node);
	elementCount_--;
	return true;
}

template <class T> bool THashTable<T>::removeAt (int32 index)
{
	if (index < 0 || index >= elementCount_)
		return false;
	for (int32 b = 0; b < this->count_; b++)
	{
		if (index < buckets_[b].count)
		{
			buckets_[b].unlink (buckets_[b].nodeAt (index));
			elementCount_--;
			return true;
		}
		index -= buckets_[b].count;
	}
	return false;
}

template <class T> void THashTable<T>::removeAll ()
{
	for (int32 b = 0; b < this->count_; b++)
		buckets_[b].clear ();
	elementCount_ = 0;
}

template <class T> T& THashTable<T>::find (const T& value)
{
	Bucket* bucket = bucketOf (value);
	TSingleNode<T>* node = bucket ? bucket->findEqual (value) : nullptr;
	return node ? node->value : this->emptyValue_;
}

template <class T> bool THashTable<T>::contains (const T& value)
{
	Bucket* bucket = bucketOf (value);
	return bucket && bucket->findEqual (value);
}

template <class T> int32 THashTable<T>::countEqual (const T& value)
{
	int32 n = 0;
	for (int32 b = 0; b < this->count_; b++)
		n += buckets_[b].countEqual (value);
	return n;
}

template <class T> TIterator<T>* THashTable<T>::newIterator ()
{
	return new (std::nothrow) THashTableIterator<T> (*this);
}

template <class T> void THashTableIterator<T>::enterForward (int32 index)
{
	node_ = nullptr;
	for (bucket_ = index < 0 ? 0 : index; bucket_ < table_.count_; bucket_++)
		if ((node_ = table_.buckets_[bucket_].head))
			return;
}

template <class T> void THashTableIterator<T>::enterBackward (int32 index)
{
	node_ = nullptr;
	for (bucket_ = index < table_.count_ ? index : table_.count_ - 1; bucket_ >= 0; bucket_--)
		if ((node_ = table_.buckets_[bucket_].tail))
			return;
}

template <class T> T& THashTableIterator<T>::next ()
{
	if (!node_)
		return table_.emptyRef ();
	T& value = node_->value;
	node_ = node_->next;
	if (!node_)
		enterForward (bucket_ + 1);
	return value;
}

template <class T> T& THashTableIterator<T>::previous ()
{
	if (!node_)
		return table_.emptyRef ();
	T& value = node_->value;
	node_ = table_.buckets_[bucket_].before (node_);
	if (!node_)
		enterBackward (bucket_ - 1);
	return value;
}
