// CmDelegatingUnknown: lets an object known only by its interfaces (a
// plug-in object) live where a CmObject is expected, and archives it by its
// class ID and its own stored state.
#pragma once

#include "objects/cmobject.h"

/** What a wrapper needs of the plug-in module that produced its delegate: a
 * use count that keeps the module's code loaded (the module guards it). */
class IModuleUse
{
public:
	/** Adds one use; answers the new count. */
	virtual int32 addUse () = 0;
	/** Removes one use (the code may be unloaded at 0); answers the new count. */
	virtual int32 releaseUse () = 0;

protected:
	virtual ~IModuleUse () = default;
};

/** Creates a component by its 16-byte class ID, unwrapped, with one
 * reference for the caller; null when none has the ID. The component
 * registry installs its creator; until then the class registry's by-ID
 * records serve. */
using ComponentCreator = FUnknown* (*) (const char* classId16);
/** Installs the creator (null: the class registry) and answers the previous one. */
ComponentCreator setComponentCreator (ComponentCreator creator);
FUnknown* createComponentByClassId (const char* classId16);

/** Holds one reference to its delegate and answers interface queries with
 * the delegate's answers (its own interfaces are not answered). addRef and
 * release act on the wrapper. While it lives, the owner module keeps one
 * use. Binary form: the delegate's class ID as a CmUID body, then its state
 * (IPersistent) as a binary attribute set; attribute form: "GUID" and the
 * owned set "ObjData". No lock. */
class CmDelegatingUnknown : public CmObject
{
public:
	DECLARE_CMCLASS (CmDelegatingUnknown, CmObject)

	CmDelegatingUnknown () = default;
	/** Adds a reference to the delegate and a use to the owner (either may be null). */
	explicit CmDelegatingUnknown (FUnknown* delegate, IModuleUse* owner = nullptr);
	/** The same delegate, one more reference; no owner. */
	CmDelegatingUnknown (const CmDelegatingUnknown& other);
	CmDelegatingUnknown& operator= (const CmDelegatingUnknown&) = delete;
	/** Releases the delegate and gives the owner's use back. */
	~CmDelegatingUnknown () override;

	/** The delegate's answer; -1 and null without a delegate. */
	tresult queryInterface (const TUID _iid, void** obj) override;

	/** Another wrapper of the same delegate (by identity) from the same
	 * owner; identity for other objects. */
	bool isEqual (const CmObject* other) const override;
	/** False without a delegate, without IPersistent or when saving fails. */
	bool store (FArchive& archive) override;
	/** Recreates the delegate by its class ID and restores its state; false
	 * when it cannot be created, has no IPersistent, or a read fails. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** The new delegate is kept even when restoring its state fails. */
	bool loadAttributes (FAttributes& attributes) override;

	FUnknown* getDelegate () const { return delegate; }
	IModuleUse* getOwner () const { return owner; }

private:
	void replaceDelegate (FUnknown* created);

	FUnknown* delegate = nullptr;
	IModuleUse* owner = nullptr;
};
