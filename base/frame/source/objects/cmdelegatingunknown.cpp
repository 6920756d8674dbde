#include "objects/cmdelegatingunknown.h"

#include "core/classfactory.h"

DEFINE_FCLASS (CmDelegatingUnknown, &CmObject::metaClass, 0);

CmDelegatingUnknown::CmDelegatingUnknown (FUnknown* delegate) : delegate (delegate)
{
	if (delegate)
		delegate->addRef ();
}

CmDelegatingUnknown::CmDelegatingUnknown (const CmDelegatingUnknown& other)
: CmObject (other), delegate (other.delegate)
{
	if (delegate)
		delegate->addRef ();
}

CmDelegatingUnknown::~CmDelegatingUnknown ()
{
	if (delegate)
		delegate->release ();
}

tresult CmDelegatingUnknown::queryInterface (const TUID _iid, void** obj)
{
	if (delegate)
		return delegate->queryInterface (_iid, obj);
	if (obj)
		*obj = nullptr;
	return kNoInterface;
}
