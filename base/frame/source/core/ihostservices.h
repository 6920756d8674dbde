// Interfaces through which components and plug-in modules reach general
// services of the host by interface ID (ClassFactory::createInstance): a
// loader of further code libraries, a reference-counting list of objects, a
// comparer of objects and a memory allocator. Operations keep their declared
// order: separately built modules call them through the table.
#pragma once

#include "core/funknown.h"

class IPath2;

/** One further code library, loaded through a path object. */
class IDynamicLibrary : public FUnknown
{
public:
	/** Loads the library the path names: kResultOk, kResultFalse when it cannot
	 * be loaded, kOutOfMemory (4) when this object already holds a library
	 * (nothing changes then), kInvalidArgument for a null path. */
	virtual tresult load (IPath2* path) = 0;
	/** The loader's handle of the library; null when none is loaded. */
	virtual void* getHandle () = 0;
	/** The address of the exported entry; null when nothing is loaded or the
	 * name is not exported. */
	virtual void* getProcAddress (const char8* name) = 0;

	static constexpr FUID iid{0x77A13DE6, 0x5D2A4653, 0x9C0E58C1, 0xE1102A6A};

protected:
	~IDynamicLibrary () = default;
};

/** A list of objects; every entry holds one reference. */
class IList : public FUnknown
{
public:
	virtual int32 getCount () = 0;
	/** The entry (no reference added); null out of range. */
	virtual FUnknown* getAt (int32 index) = 0;
	/** Appends the object with a reference of its own (the same object may be
	 * added twice); kInvalidArgument for null. */
	virtual tresult add (FUnknown* object) = 0;
	/** Removes the first entry that is this very pointer and releases its
	 * reference; kResultFalse when there is none, kInvalidArgument for null. */
	virtual tresult remove (FUnknown* object) = 0;

	static constexpr FUID iid{0x8E8562D8, 0x67F54576, 0x817561CF, 0xC2B134E3};

protected:
	~IList () = default;
};

/** Compares objects of the host. */
class IComparer : public FUnknown
{
public:
	/** kResultOk when a and b denote the same object (through any of their
	 * faces), kResultFalse otherwise. */
	virtual tresult isSameObject (FUnknown* a, FUnknown* b) = 0;
	/** Sets result to -1, 0 or 1 as a orders before, with or after b;
	 * kInvalidArgument when result is null or either is no archivable
	 * object. */
	virtual tresult compare (FUnknown* a, FUnknown* b, int32* result) = 0;

	static constexpr FUID iid{0x0407EB04, 0x37134E28, 0x9A8234AB, 0x4877B109};

protected:
	~IComparer () = default;
};

/** Memory blocks of the host's one heap. */
class IMemoryAllocator : public FUnknown
{
public:
	/** A new block of size bytes; null when memory runs out. */
	virtual void* allocate (uint32 size) = 0;
	/** The block resized, its contents kept up to the smaller size; a null
	 * block allocates, size 0 frees the block and answers null. On failure the
	 * block stays as it was and null is answered. */
	virtual void* reallocate (void* block, uint32 size) = 0;
	/** Frees the block; nothing for null. */
	virtual void free (void* block) = 0;

	static constexpr FUID iid{0x306627A6, 0x94D04879, 0x828E0215, 0x647EA9A3};

protected:
	~IMemoryAllocator () = default;
};

/** Lets a plug-in create the host's objects by class ID. */
class IHostClasses : public FUnknown
{
public:
	/** Stores a new object of the class with this 16-byte ID in out (one
	 * reference for the caller) and answers kResultOk; null and kResultFalse
	 * when no such class can be created. */
	virtual tresult createInstance (const TUID classID, FUnknown** out) = 0;

	static constexpr FUID iid{0xEEC89683, 0x80DB4336, 0x9177273E, 0x138A763B};

protected:
	~IHostClasses () = default;
};
