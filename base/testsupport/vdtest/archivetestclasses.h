// Test helper: small archivable classes with known names and versions, for
// the tests of the object archives. Defined in storage/archivetestclasses_test.cpp.
#pragma once

#include "objects/cmobject.h"
#include "core/iptr.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vdtest {

// Remembers every error an archive reports, as "code:class".
class RecordingHook : public IArchiveErrorHook
{
public:
	void onArchiveError (int32 code, const char* className) override
	{
		heard.push_back (std::to_string (code) + ":" + (className ? className : "-"));
	}
	std::vector<std::string> heard;
};


// A value object: one int32 in its body; remembers the version it was read with.
class ArcValue : public CmObject
{
public:
	DECLARE_CMCLASS (ArcValue, CmObject)
	int32 value = 0;
	int32 seenVersion = -1;
	bool store (FArchive& archive) override { return archive.getStream ()->writeInt32 (value); }
	bool load (FArchive& archive) override
	{
		seenVersion = archive.getVersion ();
		return archive.getStream ()->readInt32 (value);
	}
};

class ArcLeaf : public ArcValue
{
public:
	DECLARE_CMCLASS (ArcLeaf, ArcValue)
};

class ArcSibling : public ArcValue
{
public:
	DECLARE_CMCLASS (ArcSibling, ArcValue)
};

// Holds one sub-object; checks that its own version comes back after it.
class ArcHolder : public CmObject
{
public:
	DECLARE_CMCLASS (ArcHolder, CmObject)
	ArcHolder () = default;
	ArcHolder (const ArcHolder& other) : CmObject (other), child (other.child) {}
	IPtr<CmObject> child;
	int32 versionAfterChild = -1;
	bool store (FArchive& archive) override { return archive.writeObject (child.get ()); }
	bool load (FArchive& archive) override
	{
		child = IPtr<CmObject>::adopt (archive.readObject (nullptr));
		versionAfterChild = archive.getVersion ();
		return archive.checkStatus () == 0 || archive.checkStatus () == FArchive::kUnknownClass;
	}
};

// Writes 8 bytes; reads as many as told.
class ArcOdd : public CmObject
{
public:
	DECLARE_CMCLASS (ArcOdd, CmObject)
	static inline int32 bytesToRead = 8;
	bool store (FArchive& archive) override { return archive.getStream ()->writeInt64 (0x0102030405060708); }
	bool load (FArchive& archive) override
	{
		uint8 buffer[16] = {};
		return archive.getStream ()->readRaw (buffer, bytesToRead) == bytesToRead;
	}
};

class ArcBroken : public CmObject
{
public:
	DECLARE_CMCLASS (ArcBroken, CmObject)
	bool store (FArchive& archive) override { return archive.getStream ()->writeInt32 (9) && false; }
	bool load (FArchive&) override { return false; }
};

// An object with an attribute form: two integers "x" and "y".
class AttrPoint : public CmObject
{
public:
	DECLARE_CMCLASS (AttrPoint, CmObject)
	AttrPoint () = default;
	AttrPoint (int64 x, int64 y) : x (x), y (y) {}
	int64 x = 0;
	int64 y = 0;
	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setInt ("x", x);
		attributes.setInt ("y", y);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		return attributes.getInt64 ("x", x) && attributes.getInt64 ("y", y);
	}
};

// A point whose instances all come from one reused block of memory while
// it is free: the next copy made takes the address the last one freed, as a
// small-object allocator hands it out in an optimised build.
class AttrReusedPoint : public AttrPoint
{
public:
	DECLARE_CMCLASS (AttrReusedPoint, AttrPoint)
	using AttrPoint::AttrPoint;
	static void* operator new (size_t size)
	{
		if (size <= sizeof (slot) && !slotTaken)
		{
			slotTaken = true;
			return slot;
		}
		return ::operator new (size);
	}
	static void operator delete (void* memory)
	{
		if (memory == slot)
			slotTaken = false;
		else
			::operator delete (memory);
	}

private:
	alignas (std::max_align_t) static inline unsigned char slot[128];
	static inline bool slotTaken = false;
};

// An object whose record holds a copy of its point made for the record alone
// (freed once the record is written).
class AttrCopyHolder : public CmObject
{
public:
	DECLARE_CMCLASS (AttrCopyHolder, CmObject)
	AttrCopyHolder () = default;
	explicit AttrCopyHolder (int64 x) : x (x) {}
	int64 x = 0;
	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setObject ("point", new AttrReusedPoint (x, -x), true);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		IPtr<CmObject> point = IPtr<CmObject>::adopt (attributes.getObject ("point", "AttrPoint"));
		auto* read = point ? FCast<AttrPoint> (static_cast<FObject*> (point.get ())) : nullptr;
		if (!read)
			return false;
		x = read->x;
		return read->y == -x;
	}
};

// A subclass of the attribute set: stored as an object record, not inline.
class AttrSubSet : public FAttributes
{
public:
	DECLARE_CMCLASS (AttrSubSet, FAttributes)
	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setInt ("sub", 1);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override { return attributes.hasAttribute ("sub"); }
};

} // namespace vdtest
