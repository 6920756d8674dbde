// The dictionary operations shared by CmDictionary (on a doubly linked
// list), CmBTreeDictionary (on a B-tree) and CmHashDictionary (on a hash
// table): a container of CmAssociation pairs with unique keys.
#pragma once

#include "objects/cmassociation.h"
#include "objects/cmcontainer.h"

/** Dictionary on top of a container Base of pairs.
 *
 * The pairs always belong to the dictionary: it holds exactly one reference
 * to each, whatever the mode. The ownership mode applies to keys and values:
 * in mode 1 the dictionary owns them (takes over the caller's reference and
 * releases them with their pair), in mode 2 it shares them (adds a reference
 * when it stores them and releases it with their pair), in mode 0 it borrows
 * them. A pair that holds its key and value (a loaded or cloned pair) keeps
 * holding them when it is stored and lets them go with itself; an owning or
 * sharing dictionary adds a reference of its own to each, so that a pair also
 * held elsewhere (a record an archive read twice) may outlive it. Operations that take a key (remove, find, containsEqual,
 * countEqual) accept the key object itself. Keys may not be null. */
template <class Base>
class CmDictionaryOf : public Base
{
public:
	using Base::Base;
	CmDictionaryOf (const CmDictionaryOf& other) : Base () { copyFrom (other); }
	CmDictionaryOf& operator= (const CmDictionaryOf& other);
	~CmDictionaryOf () override { removeAll (); }

	/** A pair whose key is not present yet; false otherwise. */
	bool add (CmObject* element) override;
	/** Takes a key: removes its pair, releases key and value as the mode says. */
	bool remove (CmObject* key) override;
	/** Remove the pair and release key and value as the mode says. */
	bool removeCurrent (CmIterator& iterator) override;
	bool removeAt (int32 index) override;
	/** The container form; afterwards the dictionary holds every loaded
	 * pair's key and value (its mode is then 1 or 2). */
	bool load (FArchive& archive) override;
	bool loadAttributes (FAttributes& attributes) override;
	void removeAll () override;
	/** The dictionary's own key object equal to key, or null. */
	CmObject* find (CmObject* key) const override;
	bool containsEqual (CmObject* key) const override { return findAssociation (key) != nullptr; }
	int32 countEqual (CmObject* key) const override;
	/** Takes other's mode and adds a pair for each of other's pairs: clones
	 * of key and value in mode 1, the same key and value otherwise. */
	void copyFrom (const CmContainer& other) override;

	/** Adds a new pair; false (key and value stay with the caller) when the
	 * key is null or present. */
	bool put (CmObject* key, CmObject* value);
	CmAssociation* findAssociation (CmObject* key) const;
	CmObject* valueForKey (CmObject* key) const;
	/** Releases the old value as the mode says and stores the new one. */
	bool replaceValue (CmObject* key, CmObject* value);

protected:
	/** After a removal: the pair goes (the base let it go in modes 1 and 2),
	 * then key and value as the mode says. */
	void removed (CmAssociation* pair, CmObject* key, CmObject* value);
	/** In modes 1 and 2, a reference of the dictionary's own to what the
	 * pair holds (and in mode 2 to what it does not). */
	void retainHeld (CmAssociation& pair);
	/** retainHeld for every stored pair but the count earlier ones (sorted
	 * by address), after a load. */
	void retainAllHeld (CmObject* const* earlier, size_t count);
};

// Instantiated in cmdictionaryof.cpp for CmDLinkedList, CmBTree and CmHashTable.
