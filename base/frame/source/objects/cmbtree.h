// CmBTree: the sorted object container, a B-tree of element pointers
// ordered by the elements' own compare, with in-order iteration.
#pragma once

#include "objects/cmcontainer.h"

/** B-tree of order n (at least 3): a node holds at most n-1 elements and n
 * children. Equal elements (compare 0) may occur several times and iterate
 * in insertion order. Searches and remove work by compare, not by identity;
 * removeCurrent and removeAt remove that very object. */
class CmBTree : public CmContainer
{
	DECLARE_CMCLASS (CmBTree, CmContainer)
public:
	/** Orders below 3 become 3. */
	explicit CmBTree (int32 order = 3);
	CmBTree (const CmBTree& other);
	/** Order 3, then copyFrom. */
	explicit CmBTree (const CmContainer& other);
	CmBTree& operator= (const CmBTree& other);
	~CmBTree () override;

	/** False for null, or when a node cannot be had (nothing changed then). */
	bool add (CmObject* element) override;
	/** The first element comparing equal in the first node met that holds one. */
	bool remove (CmObject* element) override;
	/** Removes the element the iterator stands on; an iterator of this tree
	 * then stands on the element after it (removing while iterating). */
	bool removeCurrent (CmIterator& iterator) override;
	bool removeAt (int32 index) override { return removeObject (at (index)); }
	void removeAll () override;
	/** The first element, on the search path, with key->compare (element) == 0. */
	CmObject* find (CmObject* key) const override;
	bool containsEqual (CmObject* key) const override { return find (key) != nullptr; }
	int32 countEqual (CmObject* key) const override;
	CmIterator* newIterator () const override;

	/** Number of levels; 0 when empty. */
	int32 depth () const;
	int32 getOrder () const { return order; }

	struct Node;

protected:
	/** Removes this very object (found with compare, matched by pointer). */
	bool removeObject (CmObject* element);
	void removeFrom (Node* node, int32 position);
	void freeNodes (Node* node);
	Node* newNode () const;
	int32 minimum () const;

	int32 order = 3;
	Node* root = nullptr;

	friend class CmBTreeIterator;
};

/** In-order iterator over a B-tree. */
class CmBTreeIterator : public CmIterator
{
public:
	explicit CmBTreeIterator (const CmBTree& tree);

	bool done () const override { return node == nullptr; }
	CmObject* next () override;
	CmObject* previous () override;
	CmObject* current () const override;
	void first () override;
	void last () override;

private:
	const CmBTree& tree;
	CmBTree::Node* node = nullptr;
	int32 position = 0;

	friend class CmBTree;
};
