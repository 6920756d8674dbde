// FSimpleArchive: the compact object archive for short-lived transfers
// between instances of the same program version (documents' open and save,
// port settings, messages between program instances). No body lengths and
// no base-class entries; classes and shared objects are numbered from 1 in
// the order they first appear.
//
// Record layout (int32 tags in the stream's byte order):
//   0                 null object
//   > 0               the object numbered so
//   -1                a new class: name (int32 length + 1, bytes, NUL), int16
//                     version, then the body
//   other negative    the class numbered (tag & 0x7FFFFFFF), then the body
// A reader cannot step over a class it does not know: what follows is lost.
#pragma once

#include "objects/cmobject.h"
#include "storage/farchive.h"

/** One address as an object, ordered by the address (ascending): the key of
 * the simple archive's table of what it wrote. */
class FPointer : public CmObject
{
public:
	DECLARE_CMCLASS (FPointer, CmObject)

	explicit FPointer (const void* pointer = nullptr) : pointer (pointer) {}

	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;

	const void* pointer;
};

/** One int32 index as an object: the number the simple archive gave an item. */
class FIndex : public CmObject
{
public:
	DECLARE_CMCLASS (FIndex, CmObject)

	explicit FIndex (int32 index = 0) : index (index) {}

	int32 index;
};

/** One pass over one stream, writing or reading. Writer and reader number
 * alike only when every record is read with the shared setting it was
 * written with. The read table holds one reference to every numbered object
 * until the archive ends, so a later record can always refer to it; a record
 * may not refer to an object whose body is still being read (-99). One
 * thread. */
class FSimpleArchive : public FArchive
{
public:
	FSimpleArchive (FStream* stream, bool writing);
	~FSimpleArchive () override;

	/** Writes one record; false (and -100 recorded) when the object's store
	 * fails or the stream takes no more. */
	bool writeObjectEx (CmObject* object, bool shared) override;
	/** The object comes with a reference for the caller. A new record or a
	 * reference of another class than className (with bases) gives null
	 * and -99; the body of a new one is read all the same. */
	CmObject* readObjectEx (const char* className, bool shared) override;
	/** A class reference or a new class entry; true when written. */
	bool writeClassHeader (const MetaClass* metaClass) override;
	/** The class of a class entry or reference; the version is not changed. */
	const MetaClass* readClassHeader () override;

	static constexpr int32 kNewClassTag = -1;
	static constexpr uint32 kClassReferenceBit = 0x80000000;
	/** Object bodies read inside each other at most; deeper fails (-100). */
	static constexpr int32 kMaxDepth = 200;

private:
	struct Tables;

	bool writeClass (const MetaClass* metaClass);
	const MetaClass* readClass (int32& tag, int32& classVersion);

	Tables* tables;
	int32 depth = 0;
};
