#include "objects/cmhashtable.h"

#include <algorithm>

DEFINE_FCLASS (CmHashTable, &CmContainer::metaClass, 0);
DEFINE_FCLASS (CmHashDictionary, &CmHashTable::metaClass, 0);

struct CmHashTable::Node
{
	Node* next;
	CmObject* element;
};

struct CmHashTable::Bucket
{
	int32 count;
	Node* first;
	Node* last;
};

CmHashTable::CmHashTable (int32 buckets)
{
	allocate (buckets);
}

CmHashTable::CmHashTable (const CmHashTable& other)
: CmContainer (other), growing (other.growing), hashFunction (other.hashFunction)
{
	allocate (other.buckets);
	copyFrom (other);
}

CmHashTable::CmHashTable (const CmContainer& other)
{
	allocate (other.size ());
	copyFrom (other);
}

CmHashTable& CmHashTable::operator= (const CmHashTable& other)
{
	assign (other);
	return *this;
}

CmHashTable::~CmHashTable ()
{
	CmHashTable::removeAll ();
	delete[] table;
}

void CmHashTable::assign (const CmHashTable& other)
{
	if (&other == this)
		return;
	removeAll ();
	delete[] table;
	table = nullptr;
	hashFunction = other.hashFunction;
	allocate (other.buckets);
	copyFrom (other);
}

void CmHashTable::allocate (int32 count)
{
	buckets = std::max (count, 0);
	table = buckets > 0 ? new Bucket[buckets]() : nullptr;
}

uint32 CmHashTable::bucketOf (CmObject* element) const
{
	const auto n = static_cast<uint32> (buckets);
	// The modulo keeps a hash function that answers too much inside the table.
	return (hashFunction ? hashFunction (element, n) : element->hash (n)) % n;
}

bool CmHashTable::load (FArchive& archive)
{
	if (buckets == 0)
		resize (1);
	return CmContainer::load (archive);
}

bool CmHashTable::add (CmObject* element)
{
	if (!element || buckets == 0)
		return false;
	if (growing && elementCount / buckets >= 2)
		resize (buckets * 10);
	Bucket& bucket = table[bucketOf (element)];
	Node* node = new Node {nullptr, element};
	(bucket.last ? bucket.last->next : bucket.first) = node;
	bucket.last = node;
	bucket.count++;
	elementCount++;
	retainElement (element);
	return true;
}

void CmHashTable::unlinkNode (Bucket& bucket, Node* node, Node* before)
{
	(before ? before->next : bucket.first) = node->next;
	if (bucket.last == node)
		bucket.last = before;
	bucket.count--;
	elementCount--;
	CmObject* element = node->element;
	delete node;
	releaseElement (element);
}

bool CmHashTable::remove (CmObject* element)
{
	if (!element || buckets == 0)
		return false;
	Bucket& bucket = table[bucketOf (element)];
	for (Node *node = bucket.first, *before = nullptr; node; before = node, node = node->next)
		if (node->element->isEqual (element))
		{
			unlinkNode (bucket, node, before);
			return true;
		}
	return false;
}

bool CmHashTable::removeObject (CmObject* element)
{
	for (int32 b = 0; element && b < buckets; b++)
		for (Node *node = table[b].first, *before = nullptr; node; before = node, node = node->next)
			if (node->element == element)
			{
				unlinkNode (table[b], node, before);
				return true;
			}
	return false;
}

bool CmHashTable::removeCurrent (CmIterator& iterator)
{
	// The iterator's own node goes: the iterator steps on first, so that it
	// never stands on a deleted node.
	auto* own = dynamic_cast<CmHashTableIterator*> (&iterator);
	if (!own || &own->table != this || !own->node)
		return removeObject (iterator.current ());
	Node* node = own->node;
	Bucket& bucket = table[own->bucket];
	Node* before = nullptr;
	for (Node* walk = bucket.first; walk && walk != node; walk = walk->next)
		before = walk;
	own->next ();
	unlinkNode (bucket, node, before);
	return true;
}

void CmHashTable::removeAll ()
{
	for (int32 b = 0; b < buckets; b++)
	{
		Bucket& bucket = table[b];
		Node* node = bucket.first;
		bucket = Bucket {};
		while (node)
		{
			Node* next = node->next;
			releaseElement (node->element);
			delete node;
			node = next;
		}
	}
	elementCount = 0;
}

CmObject* CmHashTable::find (CmObject* key) const
{
	if (!key || buckets == 0)
		return nullptr;
	for (Node* node = table[bucketOf (key)].first; node; node = node->next)
		if (node->element->isEqual (key))
			return node->element;
	return nullptr;
}

bool CmHashTable::contains (CmObject* element) const
{
	if (!element || buckets == 0)
		return false;
	for (Node* node = table[bucketOf (element)].first; node; node = node->next)
		if (node->element == element)
			return true;
	return false;
}

int32 CmHashTable::countEqual (CmObject* key) const
{
	int32 result = 0;
	for (int32 b = 0; key && b < buckets; b++)
		for (Node* node = table[b].first; node; node = node->next)
			if (node->element->isEqual (key))
				result++;
	return result;
}

bool CmHashTable::resize (int32 count)
{
	Bucket* old = table;
	const int32 oldCount = buckets;
	allocate (std::max (count, 1));
	elementCount = 0;
	for (int32 b = 0; b < oldCount; b++)
		for (Node* node = old[b].first; node;)
		{
			Node* next = node->next;
			Bucket& bucket = table[bucketOf (node->element)];
			node->next = nullptr;
			(bucket.last ? bucket.last->next : bucket.first) = node;
			bucket.last = node;
			bucket.count++;
			elementCount++;
			node = next;
		}
	delete[] old;
	return true;
}

CmIterator* CmHashTable::newIterator () const
{
	return new CmHashTableIterator (*this);
}

//------------------------------------------------------------------------
// CmHashTableIterator
//------------------------------------------------------------------------

CmHashTableIterator::CmHashTableIterator (const CmHashTable& table) : table (table)
{
	first ();
}

CmObject* CmHashTableIterator::current () const
{
	return node ? node->element : nullptr;
}

void CmHashTableIterator::first ()
{
	node = nullptr;
	for (bucket = 0; bucket < table.buckets && !node; bucket++)
		node = table.table[bucket].first;
	bucket--;
}

void CmHashTableIterator::last ()
{
	node = nullptr;
	for (bucket = table.buckets - 1; bucket >= 0 && !node; bucket--)
		node = table.table[bucket].last;
	bucket++;
}

CmObject* CmHashTableIterator::next ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->element;
	node = node->next;
	while (!node && ++bucket < table.buckets)
		node = table.table[bucket].first;
	return element;
}

CmObject* CmHashTableIterator::previous ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->element;
	CmHashTable::Node* before = nullptr;
	for (CmHashTable::Node* walk = table.table[bucket].first; walk != node; walk = walk->next)
		before = walk;
	node = before;
	while (!node && --bucket >= 0)
		node = table.table[bucket].last;
	return element;
}

//------------------------------------------------------------------------
// CmHashDictionary
//------------------------------------------------------------------------

CmHashDictionary::CmHashDictionary (const CmHashDictionary& other) : CmDictionaryOf<CmHashTable> (other.buckets)
{
	growing = other.growing;
	hashFunction = other.hashFunction;
	copyFrom (other);
}

CmHashDictionary& CmHashDictionary::operator= (const CmHashDictionary& other)
{
	assign (other); // removeAll and copyFrom are the dictionary's
	return *this;
}
