// CmDictionary (pairs in insertion order, linear lookup) and
// CmBTreeDictionary (pairs ordered by key, logarithmic lookup).
#pragma once

#include "objects/cmbtree.h"
#include "objects/cmdictionaryof.h"
#include "objects/cmlinkedlist.h"

/** Dictionary on a doubly linked list: iterates in insertion order; a key
 * lookup asks each stored key: storedKey->isEqual (key). */
class CmDictionary : public CmDictionaryOf<CmDLinkedList>
{
	DECLARE_CMCLASS (CmDictionary, CmDLinkedList)
public:
	CmDictionary () = default;
	CmDictionary (const CmDictionary& other) : CmDictionaryOf<CmDLinkedList> (other) {}
	CmDictionary& operator= (const CmDictionary& other) = default;

	/** The key of the first pair (in order) whose stored value isEqual (value). */
	CmObject* keyForValue (CmObject* value) const;
};

/** Dictionary on a B-tree (order 3 unless given): iterates in ascending key
 * order; a key lookup asks key->compare (storedKey). */
class CmBTreeDictionary : public CmDictionaryOf<CmBTree>
{
	DECLARE_CMCLASS (CmBTreeDictionary, CmBTree)
public:
	explicit CmBTreeDictionary (int32 order = 3) : CmDictionaryOf<CmBTree> (order) {}
	CmBTreeDictionary (const CmBTreeDictionary& other);
	/** Removes everything, takes other's order and copies. */
	CmBTreeDictionary& operator= (const CmBTreeDictionary& other);
};
