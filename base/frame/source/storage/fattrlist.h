// The value classes an attribute set creates: lists with a read cursor
// (integers, doubles, 16-bit texts, objects, nested sets), a borrowed byte
// block, and the placeholders that stand for objects read from a file until
// they are asked for.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "objects/tarray.h"

#include <unordered_map>
#include <vector>

class CmArray;
class FAttributes;

/** A list with a read cursor (the position of the next element handed
 * out). The cursor lives in the list, so two readers share it. No lock. */
class FAttrList : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FAttrList, CmObject)

	/** The number of elements. */
	virtual int32 count () const = 0;

	int32 cursor = 0;
};

class FIntList : public FAttrList
{
public:
	DECLARE_CMCLASS (FIntList, FAttrList)

	int32 count () const override { return values.count (); }
	void add (int64 value) { values.add (value); }
	int64 at (int32 index) { return values.at (index); }

	TArray<int64> values {0, 10};
};

class FFloatList : public FAttrList
{
public:
	DECLARE_CMCLASS (FFloatList, FAttrList)

	int32 count () const override { return values.count (); }
	void add (double value) { values.add (value); }
	double at (int32 index) { return values.at (index); }

	TArray<double> values {0, 10};
};

/** 16-bit texts; an owning list frees its texts (C allocator). */
class FStringList : public FAttrList
{
public:
	DECLARE_FCLASS (FStringList, FAttrList)

	explicit FStringList (bool owned = true) : owned (owned) {}
	/** Owns copies of the texts; the cursor starts at 0. */
	FStringList (const FStringList& other);
	FStringList& operator= (const FStringList&) = delete;
	~FStringList () override;
	const MetaClass* getClassInfo () const override { return &metaClass; }
	CmObject* clone () const override { return new FStringList (*this); }

	int32 count () const override { return texts.count (); }
	/** Appends the text (a copy when copy is set, else the caller's pointer);
	 * setOwned makes the list own its texts from now on. A null text is kept
	 * as an empty text. */
	void add (const char16* text, bool copy, bool setOwned = false);
	const char16* at (int32 index) { return texts.at (index); }
	bool isOwned () const { return owned; }

private:
	TArray<const char16*> texts {0, 10};
	bool owned;
};

/** Objects, owned (released when the list goes) or borrowed. */
class FObjectList : public FAttrList
{
public:
	DECLARE_FCLASS (FObjectList, FAttrList)

	explicit FObjectList (bool owning = true);
	/** Copies per ownership: an owning list clones its elements. */
	FObjectList (const FObjectList& other);
	FObjectList& operator= (const FObjectList&) = delete;
	~FObjectList () override;
	const MetaClass* getClassInfo () const override { return &metaClass; }
	CmObject* clone () const override { return new FObjectList (*this); }

	int32 count () const override;
	/** Takes over the caller's reference when owning. */
	void add (CmObject* object);
	CmObject* at (int32 index) const;
	bool isOwning () const;

	CmArray* objects;
};

/** Nested attribute sets, owned. */
class FSubList : public FAttrList
{
public:
	DECLARE_FCLASS (FSubList, FAttrList)

	FSubList ();
	FSubList (const FSubList& other);
	FSubList& operator= (const FSubList&) = delete;
	~FSubList () override;
	const MetaClass* getClassInfo () const override { return &metaClass; }
	CmObject* clone () const override { return new FSubList (*this); }

	int32 count () const override;
	/** Takes over the caller's reference. */
	void add (FAttributes* set);
	FAttributes* at (int32 index) const;

	CmArray* sets;
};

/** A byte block that borrows the caller's bytes (nothing is freed). */
class FAttrBuffer : public CmObject
{
public:
	DECLARE_CMCLASS (FAttrBuffer, CmObject)

	FAttrBuffer () = default;
	FAttrBuffer (const void* data, int32 size) : data (data), size (size) {}

	const void* data = nullptr;
	int32 size = 0;
};

/** A placeholder for an object read from a file, known by its 64-bit ID.
 * Equal by ID, ordered by the low 32 bits of the IDs, hashed by ID / 16. */
class FXmlObject : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FXmlObject, CmObject)

	explicit FXmlObject (uint64 id = 0) : id (id) {}

	/** The object (created on first demand), or null; no reference added. */
	virtual CmObject* getObject () = 0;
	/** The stored attributes of an unresolved object record, or null. */
	virtual FAttributes* getAttributes () = 0;
	/** Whether the record's class name equals name. */
	virtual bool isClass (const char8* name) = 0;

	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	uint32 hash (uint32 size) const override;

	uint64 getID () const { return id; }

protected:
	uint64 id;
};

/** A reference by ID; forwards to its target (null or false without one). */
class FXmlReference final : public FXmlObject
{
public:
	DECLARE_CMCLASS (FXmlReference, FXmlObject)

	explicit FXmlReference (uint64 id = 0) : FXmlObject (id) {}
	/** The same ID and target (a reference added). */
	FXmlReference (const FXmlReference& other);
	FXmlReference& operator= (const FXmlReference&) = delete;
	~FXmlReference () override;

	CmObject* getObject () override;
	FAttributes* getAttributes () override;
	bool isClass (const char8* name) override;

	FXmlObject* getTarget () const { return target; }
	/** Holds target with a reference added. */
	void setTarget (FXmlObject* newTarget);

private:
	FXmlObject* target = nullptr;
};

/** An object record: the class name and the stored attributes until the
 * object is created on first demand (once: after that the attributes are
 * gone, whether creation worked or not). */
class FXmlInstance final : public FXmlObject
{
public:
	DECLARE_CMCLASS (FXmlInstance, FXmlObject)

	FXmlInstance () = default;
	/** Takes over the reference to attributes. */
	FXmlInstance (uint64 id, FAttributes* attributes, const char8* className);
	/** The same ID, object and attributes (references added), the class name copied. */
	FXmlInstance (const FXmlInstance& other);
	FXmlInstance& operator= (const FXmlInstance&) = delete;
	~FXmlInstance () override;

	/** Creates the object through the class registry and its loadAttributes
	 * with the held attributes; an unknown class is reported as -98 with its
	 * name to the process-wide attribute error hook. */
	CmObject* getObject () override;
	FAttributes* getAttributes () override { return attributes; }
	bool isClass (const char8* name) override;

	const String& getInstanceClassName () const { return className; }
	/** The object when it was created already, else null (creates nothing). */
	CmObject* getCreatedObject () const { return object; }

private:
	CmObject* object = nullptr;
	FAttributes* attributes = nullptr;
	String className;
};

/** Gives every reference the instance of its ID (the first of an ID in
 * instances), except a reference that would close a cycle: an instance whose
 * stored attributes lead back to itself through references would hold
 * itself and could never be freed. Such references stay without a target
 * (they read as null). The readers of both attribute forms call this once
 * the whole document is read. Linear in the size of the document. */
void resolvePlaceholderReferences (const std::vector<FXmlReference*>& references,
                                   const std::unordered_map<uint64, FXmlInstance*>& instances);
