// A reference-counted object that is at the same time a recursive lock; the
// lock face is its second base. Made on the heap and held by reference.
#pragma once

#include "core/flock.h"
#include "core/fobject.h"

class FLockObject : public FObject, public FLock
{
	DECLARE_FCLASS (FLockObject, FObject)
public:
	FLockObject () : FLock ("FLockObject") {}
};
