// CmDelegatingUnknown: lets an object known only by its interfaces (a
// plug-in object) live where a CmObject is expected.
#pragma once

#include "objects/cmobject.h"

/** Holds one reference to its delegate and answers interface queries with
 * the delegate's answers (its own interfaces are not answered). addRef and
 * release act on the wrapper. No lock. */
class CmDelegatingUnknown : public CmObject
{
public:
	DECLARE_CMCLASS (CmDelegatingUnknown, CmObject)

	CmDelegatingUnknown () = default;
	/** Adds a reference to the delegate (when not null). */
	explicit CmDelegatingUnknown (FUnknown* delegate);
	/** The same delegate, one more reference. */
	CmDelegatingUnknown (const CmDelegatingUnknown& other);
	CmDelegatingUnknown& operator= (const CmDelegatingUnknown&) = delete;
	~CmDelegatingUnknown () override;

	/** The delegate's answer; -1 and null without a delegate. */
	tresult queryInterface (const TUID _iid, void** obj) override;

	/** The delegate's state has no binary form here: storing and loading
	 * fail rather than write a body that cannot be read back. */
	bool store (FArchive&) override { return false; }
	bool load (FArchive&) override { return false; }

	FUnknown* getDelegate () const { return delegate; }

private:
	FUnknown* delegate = nullptr;
};
