#include "storage/fsimplearchive.h"

#include "core/classfactory.h"
#include "objects/cmdictionary.h"
#include "storage/archiveobjects.h"
#include "storage/fstream.h"

#include <memory>
#include <vector>

DEFINE_FCLASS (FPointer, &CmObject::metaClass, 0);
DEFINE_FCLASS (FIndex, &CmObject::metaClass, 0);

bool FPointer::isEqual (const CmObject* other) const
{
	const auto* that = FCast<FPointer> (other);
	return that ? that->pointer == pointer : other == this;
}

int32 FPointer::compare (const CmObject* other) const
{
	const auto* that = FCast<FPointer> (other);
	if (!that)
		return CmObject::compare (other);
	auto a = (uintptr_t)pointer;
	auto b = (uintptr_t)that->pointer;
	return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {

// One numbered item read: a class record or an object (one reference held,
// so that a later record may refer to it whatever its first reader did with
// it). An object whose body is still being read may not be referred to: it
// would come to hold itself and could never be freed.
struct LoadedItem
{
	int16 version;
	const MetaClass* metaClass;
	CmObject* object;
	bool open = false;
};

} // namespace

struct FSimpleArchive::Tables
{
	Tables () { written.ownership = CmContainer::kOwns; }

	// The number given to an object or class record; 0 when it has none.
	int32 indexOf (const void* item) const
	{
		FPointer key (item);
		auto* index = static_cast<FIndex*> (written.valueForKey (&key));
		return index ? index->index : 0;
	}
	void number (const void* item) { written.put (new FPointer (item), new FIndex (nextIndex++)); }

	// Writing: the number of each object and class record written.
	CmBTreeDictionary written {3};
	int32 nextIndex = 1;
	// Reading: item 0 is empty, so that numbers start at 1.
	std::vector<LoadedItem> loaded;
};

FSimpleArchive::FSimpleArchive (FStream* stream, bool writing) : FArchive (stream, writing, nullptr), tables (new Tables)
{
	if (!writing)
	{
		tables->loaded.reserve (4096);
		tables->loaded.push_back ({0, nullptr, nullptr});
	}
}

FSimpleArchive::~FSimpleArchive ()
{
	for (LoadedItem& item : tables->loaded)
		if (item.object)
			item.object->release ();
	delete tables;
}

bool FSimpleArchive::writeClass (const MetaClass* metaClass)
{
	if (int32 index = tables->indexOf (metaClass))
		return stream->writeInt32 ((int32)((uint32)index | kClassReferenceBit));
	if (!stream->writeInt32 (kNewClassTag) || !stream->writeCountedStr8 (metaClass->getClassName ()) ||
	    !stream->writeInt16 (metaClass->getVersion ()))
		return false;
	tables->number (metaClass);
	return true;
}

bool FSimpleArchive::writeClassHeader (const MetaClass* metaClass)
{
	return writing && metaClass && writeClass (metaClass);
}

bool FSimpleArchive::writeObjectEx (CmObject* object, bool shared)
{
	if (!writing)
		return false;
	bool written = true;
	if (!object)
		written = stream->writeInt32 (0);
	else if (int32 index = shared ? tables->indexOf (object) : 0)
		written = stream->writeInt32 (index);
	else
	{
		const MetaClass* metaClass = object->getClassInfo ();
		written = metaClass && metaClass->getClassName () && writeClass (metaClass);
		if (written && shared)
			tables->number (object);
		// A body the object could not write must not pass for a whole record.
		written = written && object->store (*this);
	}
	if (!written)
		recordError (kStreamFailure, object ? object->getClassName () : nullptr);
	return written;
}

const MetaClass* FSimpleArchive::readClass (int32& tag, int32& classVersion)
{
	classVersion = 0;
	if (!stream->readInt32 (tag))
	{
		recordError (kStreamFailure, nullptr);
		return nullptr;
	}
	if (tag >= 0)
		return nullptr;
	if (tag == kNewClassTag)
	{
		std::unique_ptr<char[]> name (stream->readCountedStr8 ());
		if (!name)
			return nullptr;
		const MetaClass* metaClass = ClassFactory::instance ()->findByName (name.get ());
		int16 stored = 0;
		stream->readInt16 (stored);
		tables->loaded.push_back ({stored, metaClass, nullptr});
		classVersion = stored;
		return metaClass;
	}
	auto index = (size_t)((uint32)tag & ~kClassReferenceBit);
	if (index >= tables->loaded.size ())
		return nullptr;
	// Only class items answer a class reference: an object's number there
	// is malformed input.
	const LoadedItem& item = tables->loaded[index];
	classVersion = item.version;
	return item.metaClass;
}

const MetaClass* FSimpleArchive::readClassHeader ()
{
	if (writing)
		return nullptr;
	int32 tag = 0, classVersion = 0;
	return readClass (tag, classVersion);
}

CmObject* FSimpleArchive::readObjectEx (const char* className, bool shared)
{
	if (writing)
		return nullptr;
	clearError ();
	int32 tag = 0, classVersion = 0;
	const MetaClass* metaClass = readClass (tag, classVersion);
	if (!metaClass)
	{
		if (checkStatus () != kOk || tag == 0)
			return nullptr;
		if (tag > 0 && (size_t)tag < tables->loaded.size () && tables->loaded[(size_t)tag].object &&
		    !tables->loaded[(size_t)tag].open)
		{
			CmObject* object = tables->loaded[(size_t)tag].object;
			if (!className || object->isTypeOf (className, true))
			{
				object->addRef ();
				return object;
			}
		}
		recordError (kWrongClass, className);
		return nullptr;
	}

	if (depth >= kMaxDepth)
	{
		// Bodies inside bodies this deep are malformed data, and reading
		// them would exhaust the stack.
		recordError (kStreamFailure, metaClass->getClassName ());
		return nullptr;
	}
	CmObject* object = createCmObject (metaClass);
	size_t slot = tables->loaded.size ();
	if (shared)
	{
		tables->loaded.push_back ({0, nullptr, object, true});
		if (object)
			object->addRef (); // the table's own
	}
	if (!object)
		return nullptr;

	int32 savedVersion = version;
	version = classVersion;
	depth++;
	bool loaded = object->load (*this);
	depth--;
	version = savedVersion;
	if (shared)
		tables->loaded[slot].open = false;
	if (!loaded)
	{
		recordError (kStreamFailure, metaClass->getClassName ());
		if (shared)
		{
			tables->loaded[slot].object = nullptr;
			object->release ();
		}
		object->release ();
		return nullptr;
	}
	// The body is read (it cannot be stepped over), so the records after it
	// stay readable; an object of another class than expected is refused
	// like a reference to one.
	if (className && !object->isTypeOf (className, true))
	{
		recordError (kWrongClass, className);
		object->release ();
		return nullptr;
	}
	return object;
}
