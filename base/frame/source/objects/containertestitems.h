// Elements for the object-container tests: equal and ordered by value, with
// a tag that tells equal elements apart and a count of live instances.
// Only the tests include this; the records are defined in cmcontainer_test.cpp.
#pragma once

#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "objects/cmilinkedlist.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"

#include <memory>
#include <vector>

template <class Base>
class ValueElement : public Base
{
public:
	explicit ValueElement (int32 value = 0, int32 tag = 0) : value (value), tag (tag) { alive++; }
	ValueElement (const ValueElement& other) : Base (other), value (other.value), tag (other.tag) { alive++; }
	~ValueElement () override { alive--; }

	bool isEqual (const CmObject* other) const override
	{
		auto* item = dynamic_cast<const ValueElement*> (other);
		return item && item->value == value;
	}
	int32 compare (const CmObject* other) const override
	{
		auto* item = dynamic_cast<const ValueElement*> (other);
		return item ? (value > item->value) - (value < item->value) : -1;
	}
	uint32 hash (uint32 size) const override { return size ? static_cast<uint32> (value) % size : 0; }
	bool store (FArchive& archive) override
	{
		return archive.getStream ()->writeInt32 (value) && archive.getStream ()->writeInt32 (tag);
	}
	bool load (FArchive& archive) override
	{
		return archive.getStream ()->readInt32 (value) && archive.getStream ()->readInt32 (tag);
	}

	int32 value;
	int32 tag;
	static inline int32 alive = 0;
};

/** Works in every container, the doubly linked intrusive list included. */
class Item : public ValueElement<CmIDLink>
{
	DECLARE_CMCLASS (Item, CmIDLink)
public:
	using ValueElement::ValueElement;
};

/** For the singly linked intrusive list. */
class Link : public ValueElement<CmILink>
{
	DECLARE_CMCLASS (Link, CmILink)
public:
	using ValueElement::ValueElement;
};

/** The reference count, read without changing it. */
inline uint32 refCount (FObject* object)
{
	uint32 count = object->addRef ();
	object->release ();
	return count - 1;
}

/** The values (or with tags, the tags) of the elements in iteration order. */
template <class T = Item>
std::vector<int32> valuesOf (const CmContainer& container, bool tags = false)
{
	std::vector<int32> values;
	std::unique_ptr<CmIterator> it (container.newIterator ());
	while (!it->done ())
	{
		auto* item = static_cast<T*> (it->next ());
		values.push_back (tags ? item->tag : item->value);
	}
	return values;
}

template <class T = Item>
std::vector<int32> tagsOf (const CmContainer& container)
{
	return valuesOf<T> (container, true);
}

/** Owns the items it makes (one reference each) for the length of a test. */
class ItemPool
{
public:
	~ItemPool ()
	{
		for (auto* item : items)
			item->release ();
	}
	Item* operator() (int32 value, int32 tag = 0)
	{
		items.push_back (new Item (value, tag));
		return items.back ();
	}

private:
	std::vector<Item*> items;
};

/** Writes the object as a record of the object archive and reads it back:
 * null when that fails. */
template <class T>
IPtr<T> roundTrip (T& object)
{
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		if (!writer.writeObject (&object))
			return nullptr;
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	return adoptPtr (static_cast<T*> (reader.readObject (T::kFClassName)));
}
