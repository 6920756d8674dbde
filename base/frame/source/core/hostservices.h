// The classes behind the host-service interfaces (core/ihostservices.h). The
// class registry hands them out by interface ID: a new FDynLibHostClass or
// UHostList per request, the one UComparer and FMemoryAllocatorImp, and the
// shared update handler. None of them locks: one thread at a time per object;
// the comparer and allocator have no state and serve any thread.
#pragma once

#include "core/ihostservices.h"
#include "objects/cmobject.h"
#include "objects/tarray.h"

class FDynLibrary;

/** A further code library for a module (IDynamicLibrary). */
class FDynLibHostClass : public CmObject, public IDynamicLibrary
{
public:
	DECLARE_ABSTRACT_CMCLASS (FDynLibHostClass, CmObject)

	FDynLibHostClass () = default;
	FDynLibHostClass (const FDynLibHostClass&) = delete;
	FDynLibHostClass& operator= (const FDynLibHostClass&) = delete;
	/** Deletes the loaded library. */
	~FDynLibHostClass () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The path's full text names the library file or bundle folder. The
	 * archive load of CmObject stays callable beside it. */
	using CmObject::load;
	tresult load (IPath2* path) override;
	void* getHandle () override;
	void* getProcAddress (const char8* name) override;

private:
	FDynLibrary* library = nullptr;
};

/** A counted list of objects for modules (IList); also created by name
 * "UHostList". Every entry holds one reference. */
class UHostList : public CmObject, public IList
{
public:
	DECLARE_CMCLASS (UHostList, CmObject)

	UHostList () = default;
	/** Holds every entry of other with a reference of its own. */
	UHostList (const UHostList& other);
	UHostList& operator= (const UHostList&) = delete;
	/** Releases every entry. */
	~UHostList () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	int32 getCount () override;
	FUnknown* getAt (int32 index) override;
	tresult add (FUnknown* object) override;
	tresult remove (FUnknown* object) override;

	/** 1 when other is no UHostList; else the first non-zero comparison of
	 * entries at the same index, taken up to this list's count (a shorter
	 * other list answers 1; a longer one with equal leading entries 0). An
	 * entry that is no archivable object answers -1 on this side and 1 on
	 * the other. */
	int32 compare (const CmObject* other) const override;

private:
	TArray<FUnknown*> entries{0, 10};
};

/** The host's comparer (IComparer): one static object; its reference count
 * does nothing. */
class UComparer : public IComparer
{
public:
	static UComparer& instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	tresult isSameObject (FUnknown* a, FUnknown* b) override;
	tresult compare (FUnknown* a, FUnknown* b, int32* result) override;
};

/** The host's allocator (IMemoryAllocator) on the C heap: one static
 * object; its reference count does nothing. */
class FMemoryAllocatorImp : public IMemoryAllocator
{
public:
	static FMemoryAllocatorImp& instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	void* allocate (uint32 size) override;
	void* reallocate (void* block, uint32 size) override;
	void free (void* block) override;
};

/** Creation of the host's objects by class ID for plug-ins (IHostClasses).
 * The user interface's plug-in context derives from it and supplies the
 * FUnknown operations. Any thread (the registry locks for itself). */
class FHostClasses : public IHostClasses
{
public:
	tresult createInstance (const TUID classID, FUnknown** out) override;

protected:
	~FHostClasses () = default;
};
