// CmHashTable: a chained hash table of objects for sets with fast
// membership tests; CmHashDictionary: a dictionary of pairs on it.
#pragma once

#include "objects/cmcontainer.h"
#include "objects/cmdictionaryof.h"

/** Chained hash table. An element's bucket is its own hash (bucket count),
 * or that of the installed hash function; searches compare with
 * element->isEqual (key). Duplicates are allowed. The bucket count is fixed
 * at construction and changes only by resize (or by the growth rule of add,
 * when switched on). A table without buckets holds nothing: add fails.
 * count () and size () both answer the number of elements; bucketCount ()
 * the number of buckets. Iteration is in bucket order, then chain order. */
class CmHashTable : public CmContainer
{
	DECLARE_CMCLASS (CmHashTable, CmContainer)
public:
	/** Answers a bucket index below bucketCount for element. */
	using HashFunction = uint32 (*) (CmObject* element, uint32 bucketCount);

	explicit CmHashTable (int32 buckets = 10);
	/** Same bucket count, growth flag and hash function, then copyFrom. */
	CmHashTable (const CmHashTable& other);
	/** As many buckets as other has elements, then copyFrom. */
	explicit CmHashTable (const CmContainer& other);
	CmHashTable& operator= (const CmHashTable& other);
	~CmHashTable () override;

	/** The container body; loading restores and counts the stored elements
	 * (into at least one bucket). */
	bool load (FArchive& archive) override;

	int32 count () const override { return elementCount; }
	int32 size () const override { return elementCount; }
	bool isEmpty () const override { return elementCount == 0; }
	bool add (CmObject* element) override;
	/** In element's bucket, the first e with e->isEqual (element). */
	bool remove (CmObject* element) override;
	/** Removes the element the iterator stands on; an iterator of this table
	 * then stands on the element after it (removing while iterating). */
	bool removeCurrent (CmIterator& iterator) override;
	bool removeAt (int32 index) override { return removeObject (at (index)); }
	/** Empties every bucket; the bucket count stays. */
	void removeAll () override;
	/** In key's bucket, the first e with e->isEqual (key). */
	CmObject* find (CmObject* key) const override;
	bool containsEqual (CmObject* key) const override { return find (key) != nullptr; }
	/** Whether element's bucket holds this very object. */
	bool contains (CmObject* element) const override;
	int32 countEqual (CmObject* key) const override;
	CmIterator* newIterator () const override;

	/** Set before the first add: elements are not moved. */
	void setHashFunction (HashFunction function) { hashFunction = function; }
	/** When set, an add to a table with twice as many elements as buckets
	 * first grows it to ten times the buckets. */
	void setGrowing (bool state) { growing = state; }
	/** Rebuilds with max (buckets, 1) buckets, moving every element. */
	bool resize (int32 buckets);
	int32 bucketCount () const { return buckets; }
	/** removeAll, the other's hash function and bucket count, then copyFrom. */
	void assign (const CmHashTable& other);

	struct Node;
	struct Bucket;

protected:
	/** Unlinks this very object from the first bucket (from 0 up) holding it. */
	bool removeObject (CmObject* element);
	uint32 bucketOf (CmObject* element) const;
	void allocate (int32 count);
	void unlinkNode (Bucket& bucket, Node* node, Node* before);

	int32 buckets = 0;
	bool growing = false;
	int32 elementCount = 0;
	Bucket* table = nullptr;
	HashFunction hashFunction = nullptr;

	friend class CmHashTableIterator;
};

class CmHashTableIterator : public CmIterator
{
public:
	explicit CmHashTableIterator (const CmHashTable& table);

	bool done () const override { return node == nullptr; }
	CmObject* next () override;
	/** From the first node of a bucket to the last node of the nearest
	 * non-empty bucket below. */
	CmObject* previous () override;
	CmObject* current () const override;
	void first () override;
	void last () override;

private:
	const CmHashTable& table;
	int32 bucket = 0;
	CmHashTable::Node* node = nullptr;

	friend class CmHashTable;
};

/** Dictionary on a hash table (10 buckets unless given); keys are hashed
 * with their own hash. */
class CmHashDictionary : public CmDictionaryOf<CmHashTable>
{
	DECLARE_CMCLASS (CmHashDictionary, CmHashTable)
public:
	explicit CmHashDictionary (int32 buckets = 10) : CmDictionaryOf<CmHashTable> (buckets) {}
	CmHashDictionary (const CmHashDictionary& other);
	CmHashDictionary& operator= (const CmHashDictionary& other);
};
