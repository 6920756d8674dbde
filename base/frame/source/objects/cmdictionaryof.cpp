#include "objects/cmdictionaryof.h"

#include "objects/cmbtree.h"
#include "objects/cmhashtable.h"
#include "objects/cmlinkedlist.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The pairs a container holds, sorted by address (none when it is empty).
std::vector<CmObject*> pairsOf (const CmContainer& container)
{
	std::vector<CmObject*> pairs;
	if (container.isEmpty ())
		return pairs;
	std::unique_ptr<CmIterator> it (container.newIterator ());
	while (!it->done ())
		pairs.push_back (it->next ());
	std::sort (pairs.begin (), pairs.end ());
	return pairs;
}

} // namespace

template <class Base>
CmDictionaryOf<Base>& CmDictionaryOf<Base>::operator= (const CmDictionaryOf& other)
{
	Base::operator= (other); // runs this dictionary's removeAll and copyFrom
	return *this;
}

template <class Base>
bool CmDictionaryOf<Base>::add (CmObject* element)
{
	auto* pair = FCast<CmAssociation> (element);
	// Base::find, not containsEqual: the base's containsEqual would call this find.
	if (!pair || !pair->getKey () || Base::find (pair) || !Base::add (pair))
		return false;
	const int16 mode = this->ownership;
	if (mode == CmContainer::kShares)
		pair->release (); // the base added one; the dictionary keeps exactly one
	retainHeld (*pair);
	return true;
}

template <class Base>
void CmDictionaryOf<Base>::retainHeld (CmAssociation& pair)
{
	const int16 mode = this->ownership;
	if (mode != CmContainer::kOwns && mode != CmContainer::kShares)
		return; // borrowing: a pair that holds its key and value keeps them
	// A pair that holds its key and value keeps holding them, and the
	// dictionary adds a reference of its own: the pair may be held elsewhere
	// too (a record an archive read twice, a pair a caller keeps) and outlive
	// the dictionary, and it must not then point at a key or value the
	// dictionary let go. A pair made from pointers holds nothing: an owning
	// dictionary takes over the caller's references, a sharing one adds its
	// own.
	const uint8 held = pair.getHeld ();
	if (mode == CmContainer::kShares)
	{
		this->retainElement (pair.getKey ());
		this->retainElement (pair.getValue ());
		return;
	}
	if ((held & CmAssociation::kHoldsKey) && pair.getKey ())
		pair.getKey ()->addRef ();
	if ((held & CmAssociation::kHoldsValue) && pair.getValue ())
		pair.getValue ()->addRef ();
}

template <class Base>
bool CmDictionaryOf<Base>::put (CmObject* key, CmObject* value)
{
	auto* pair = new CmAssociation (key, value);
	if (add (pair))
		return true;
	pair->release ();
	return false;
}

template <class Base>
CmAssociation* CmDictionaryOf<Base>::findAssociation (CmObject* key) const
{
	if (!key)
		return nullptr;
	CmAssociation probe (key, nullptr);
	return static_cast<CmAssociation*> (Base::find (&probe));
}

template <class Base>
CmObject* CmDictionaryOf<Base>::valueForKey (CmObject* key) const
{
	CmAssociation* pair = findAssociation (key);
	return pair ? pair->getValue () : nullptr;
}

template <class Base>
CmObject* CmDictionaryOf<Base>::find (CmObject* key) const
{
	CmAssociation* pair = findAssociation (key);
	return pair ? pair->getKey () : nullptr;
}

template <class Base>
int32 CmDictionaryOf<Base>::countEqual (CmObject* key) const
{
	if (!key)
		return 0;
	CmAssociation probe (key, nullptr);
	return Base::countEqual (&probe);
}

template <class Base>
bool CmDictionaryOf<Base>::replaceValue (CmObject* key, CmObject* value)
{
	CmAssociation* pair = findAssociation (key);
	if (!pair)
		return false;
	this->releaseElement (pair->getValue ());
	pair->setValue (value);
	this->retainElement (value);
	return true;
}

template <class Base>
void CmDictionaryOf<Base>::removed (CmAssociation* pair, CmObject* key, CmObject* value)
{
	// The base released the pair in modes 1 and 2; the dictionary's one
	// reference goes in mode 0 too.
	if (this->ownership != CmContainer::kOwns && this->ownership != CmContainer::kShares)
		pair->release ();
	this->releaseElement (key);
	this->releaseElement (value);
}

template <class Base>
void CmDictionaryOf<Base>::retainAllHeld (CmObject* const* earlier, size_t count)
{
	std::unique_ptr<CmIterator> it (this->newIterator ());
	while (!it->done ())
	{
		CmObject* element = it->next ();
		// Pairs stored before the load have their references already.
		if (std::binary_search (earlier, earlier + count, element))
			continue;
		if (auto* pair = FCast<CmAssociation> (element))
			retainHeld (*pair);
	}
}

template <class Base>
bool CmDictionaryOf<Base>::load (FArchive& archive)
{
	// The pairs are stored while the container borrows, so they still hold
	// what they read; the mode is owning or sharing once the load is done.
	const std::vector<CmObject*> earlier = pairsOf (*this);
	bool loaded = Base::load (archive);
	retainAllHeld (earlier.data (), earlier.size ());
	return loaded;
}

template <class Base>
bool CmDictionaryOf<Base>::loadAttributes (FAttributes& attributes)
{
	const std::vector<CmObject*> earlier = pairsOf (*this);
	bool loaded = Base::loadAttributes (attributes);
	retainAllHeld (earlier.data (), earlier.size ());
	return loaded;
}

template <class Base>
bool CmDictionaryOf<Base>::remove (CmObject* key)
{
	CmAssociation* pair = findAssociation (key);
	if (!pair)
		return false;
	// Read before the base lets the pair go.
	CmObject* storedKey = pair->getKey ();
	CmObject* value = pair->getValue ();
	if (!Base::remove (pair)) // keys are unique: this finds the very pair
		return false;
	removed (pair, storedKey, value);
	return true;
}

template <class Base>
bool CmDictionaryOf<Base>::removeCurrent (CmIterator& iterator)
{
	auto* pair = FCast<CmAssociation> (iterator.current ());
	if (!pair)
		return false;
	CmObject* key = pair->getKey ();
	CmObject* value = pair->getValue ();
	if (!Base::removeCurrent (iterator))
		return false;
	removed (pair, key, value);
	return true;
}

template <class Base>
bool CmDictionaryOf<Base>::removeAt (int32 index)
{
	auto* pair = FCast<CmAssociation> (this->at (index));
	if (!pair)
		return false;
	CmObject* key = pair->getKey ();
	CmObject* value = pair->getValue ();
	if (!Base::removeAt (index))
		return false;
	removed (pair, key, value);
	return true;
}

template <class Base>
void CmDictionaryOf<Base>::removeAll ()
{
	const int16 mode = this->ownership;
	if (mode == CmContainer::kOwns || mode == CmContainer::kShares)
	{
		std::unique_ptr<CmIterator> it (this->newIterator ());
		while (!it->done ())
		{
			auto* pair = static_cast<CmAssociation*> (it->next ());
			this->releaseElement (pair->getKey ());
			this->releaseElement (pair->getValue ());
		}
	}
	this->ownership = CmContainer::kOwns; // every pair goes
	Base::removeAll ();
	this->ownership = mode;
}

template <class Base>
void CmDictionaryOf<Base>::copyFrom (const CmContainer& other)
{
	if (&other == this)
		return;
	this->ownership = other.ownership;
	const bool cloning = this->ownership == CmContainer::kOwns;
	std::unique_ptr<CmIterator> it (other.newIterator ());
	while (!it->done ())
	{
		auto* pair = FCast<CmAssociation> (it->next ());
		if (!pair)
			continue;
		// A pair belongs to one dictionary: copies get pairs of their own.
		auto* copy = cloning ? static_cast<CmAssociation*> (pair->clone ())
		                     : new CmAssociation (pair->getKey (), pair->getValue ());
		if (!add (copy))
			copy->release (); // a clone lets its own key and value go with it
	}
}

template class CmDictionaryOf<CmDLinkedList>;
template class CmDictionaryOf<CmBTree>;
template class CmDictionaryOf<CmHashTable>;
