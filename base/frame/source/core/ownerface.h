// OwnerFace: one more interface of an object, answered by a member rather
// than a further base class (which would give the object a second FUnknown
// base). Queries and counts go to the owner, so the face lives and dies
// with it. The concrete face adds the interface's own methods.
#pragma once

#include "core/funknown.h"

template <class Interface, class Owner>
class OwnerFace : public Interface
{
public:
	explicit OwnerFace (Owner& owner) : owner (owner) {}
	OwnerFace (const OwnerFace&) = delete;
	OwnerFace& operator= (const OwnerFace&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override { return owner.queryInterface (_iid, obj); }
	uint32 addRef () override { return owner.addRef (); }
	uint32 release () override { return owner.release (); }

protected:
	Owner& owner;
};
