#include "objects/cmdelegatingunknown.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/ipersistent.h"
#include "objects/cmuid.h"
#include "storage/fattributes.h"

#include <atomic>

DEFINE_FCLASS (CmDelegatingUnknown, &CmObject::metaClass, 0);

namespace {

std::atomic<ComponentCreator> componentCreator {nullptr};

// The object's identity: what it answers for the FUnknown ID.
FUnknown* delegatingIdentityOf (FUnknown* object)
{
	if (!object)
		return nullptr;
	FUnknown* identity = nullptr;
	if (object->queryInterface (FUnknown::iid, reinterpret_cast<void**> (&identity)) != kResultOk || !identity)
		return object;
	identity->release ();
	return identity;
}

IPtr<IPersistent> persistentOf (FUnknown* object)
{
	IPersistent* persistent = nullptr;
	if (!object ||
	    object->queryInterface (IPersistent::iid, reinterpret_cast<void**> (&persistent)) != kResultOk)
		return nullptr;
	return IPtr<IPersistent>::adopt (persistent);
}

IAttributes* faceOf (FAttributes& set)
{
	return static_cast<IAttributes*> (&set);
}

} // namespace

ComponentCreator setComponentCreator (ComponentCreator creator)
{
	return componentCreator.exchange (creator);
}

FUnknown* createComponentByClassId (const char* classId16)
{
	if (!classId16)
		return nullptr;
	if (ComponentCreator creator = componentCreator.load ())
		return creator (classId16);
	if (ClassFactory* factory = ClassFactory::instance ())
		return factory->createInstance (classId16);
	return nullptr;
}

CmDelegatingUnknown::CmDelegatingUnknown (FUnknown* delegate, IModuleUse* owner) : delegate (delegate), owner (owner)
{
	if (delegate)
		delegate->addRef ();
	if (owner)
		owner->addUse ();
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
	if (owner)
		owner->releaseUse ();
}

tresult CmDelegatingUnknown::queryInterface (const TUID _iid, void** obj)
{
	if (delegate)
		return delegate->queryInterface (_iid, obj);
	if (obj)
		*obj = nullptr;
	return kNoInterface;
}

bool CmDelegatingUnknown::isEqual (const CmObject* other) const
{
	// Comparing the owners alone would make every wrapper without owner
	// equal to every other: the delegate must be the same object too.
	if (const CmDelegatingUnknown* wrapper = FCast<CmDelegatingUnknown> (other))
		return wrapper->owner == owner && delegatingIdentityOf (wrapper->delegate) == delegatingIdentityOf (delegate);
	return CmObject::isEqual (other);
}

void CmDelegatingUnknown::replaceDelegate (FUnknown* created)
{
	if (delegate)
		delegate->release ();
	delegate = created; // the creator's reference
}

bool CmDelegatingUnknown::store (FArchive& archive)
{
	IPtr<IPersistent> persistent = persistentOf (delegate);
	if (!persistent)
		return false;
	IPtr<FAttributes> state = IPtr<FAttributes>::adopt (new FAttributes);
	char classId[16] = {};
	if (persistent->saveAttributes (faceOf (*state)) != kResultOk || persistent->getClassID (classId) != kResultOk)
		return false;
	CmUID id (classId);
	return id.store (archive) && state->store (archive);
}

bool CmDelegatingUnknown::load (FArchive& archive)
{
	CmUID id;
	if (!id.load (archive))
		return false;
	replaceDelegate (createComponentByClassId (id));
	IPtr<IPersistent> persistent = persistentOf (delegate);
	if (!persistent)
		return false;
	IPtr<FAttributes> state = IPtr<FAttributes>::adopt (new FAttributes);
	return state->load (archive) && persistent->loadAttributes (faceOf (*state)) == kResultOk;
}

bool CmDelegatingUnknown::storeAttributes (FAttributes& attributes)
{
	IPtr<IPersistent> persistent = persistentOf (delegate);
	char classId[16] = {};
	if (!persistent || persistent->getClassID (classId) != kResultOk)
		return false;
	CmUID (classId).storeAttributes (attributes);
	auto* state = new FAttributes;
	if (persistent->saveAttributes (faceOf (*state)) != kResultOk)
	{
		state->release ();
		return false;
	}
	attributes.putObject ("ObjData", state, true);
	return true;
}

bool CmDelegatingUnknown::loadAttributes (FAttributes& attributes)
{
	CmUID id;
	if (!id.loadAttributes (attributes))
		return false;
	replaceDelegate (createComponentByClassId (id));
	IPtr<IPersistent> persistent = persistentOf (delegate);
	FAttributes* state = attributes.getSubAttributes ("ObjData");
	return persistent && state && persistent->loadAttributes (faceOf (*state)) == kResultOk;
}
