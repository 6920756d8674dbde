// Test helper: small archivable classes with known names and versions, for
// the tests of the object archives. Defined in storage/archivetestclasses_test.cpp.
#pragma once

#include "objects/cmobject.h"
#include "core/iptr.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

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
