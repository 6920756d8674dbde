#include "objects/cmdelegatingunknown.h"

#include "core/classfactory.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/ipersistent.h"
#include "storage/fattributes.h"
#include "storage/iattributes.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

namespace {

// A plug-in-like component: no CmObject, state through IPersistent.
class GainComponent : public FObject, public IPersistent
{
public:
	static constexpr FUID cid {0x6A1E0C11, 0x5D2B4F77, 0x9C3E8A10, 0x00C0FFEE};

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IPersistent::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IPersistent*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult getClassID (char* uid) override
	{
		cid.toBytes (uid);
		return kResultOk;
	}
	tresult saveAttributes (IAttributes* attributes) override
	{
		if (failSave)
			return kResultFalse;
		return attributes->setTyped ("gain", FVariant (gain));
	}
	tresult loadAttributes (IAttributes* attributes) override
	{
		FVariant value;
		if (attributes->getTyped ("gain", value) != kResultOk || value.kind () != FVariant::kFloat)
			return kResultFalse;
		gain = value.floatValue;
		return kResultOk;
	}

	double gain = 0;
	bool failSave = false;
};

// Found by class ID only, like a component of a plug-in module.
MetaClass gainRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IPersistent*> (new GainComponent); }, GainComponent::cid,
    nullptr, 0);

GainComponent* componentOf (const CmDelegatingUnknown& wrapper)
{
	IPersistent* persistent = nullptr;
	wrapper.getDelegate ()->queryInterface (IPersistent::iid, reinterpret_cast<void**> (&persistent));
	persistent->release ();
	return static_cast<GainComponent*> (persistent);
}

class CountingOwner : public IModuleUse
{
public:
	int32 addUse () override { return ++uses; }
	int32 releaseUse () override { return --uses; }
	int32 uses = 0;
};

TEST (CmDelegatingUnknown, WithoutDelegateAnswersNothingAndStoresNothing)
{
	CmDelegatingUnknown empty;
	void* face = &empty;
	EXPECT_EQ (empty.queryInterface (FUnknown::iid, &face), kNoInterface);
	EXPECT_EQ (face, nullptr);
	bool ok = true;
	vdtest::storeBody (empty, kLittleEndian, &ok);
	EXPECT_FALSE (ok);
	IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_FALSE (empty.storeAttributes (*set));
}

TEST (CmDelegatingUnknown, BinaryFormRecreatesTheComponentWithItsState)
{
	IPtr<GainComponent> component = IPtr<GainComponent>::adopt (new GainComponent);
	component->gain = 0.25;
	CmDelegatingUnknown wrapper (static_cast<IPersistent*> (component.get ()));
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		bool ok = false;
		std::vector<uint8> body = vdtest::storeBody (wrapper, order, &ok);
		ASSERT_TRUE (ok);
		CmDelegatingUnknown loaded;
		ASSERT_TRUE (vdtest::loadBody (loaded, body, order));
		GainComponent* recreated = componentOf (loaded);
		EXPECT_NE (recreated, component.get ()) << "a new component";
		EXPECT_EQ (recreated->gain, 0.25);
	}
	component->failSave = true;
	bool ok = true;
	vdtest::storeBody (wrapper, kLittleEndian, &ok);
	EXPECT_FALSE (ok);
}

TEST (CmDelegatingUnknown, AttributeFormRecreatesTheComponentWithItsState)
{
	IPtr<GainComponent> component = IPtr<GainComponent>::adopt (new GainComponent);
	component->gain = -6.0;
	CmDelegatingUnknown wrapper (static_cast<IPersistent*> (component.get ()));
	IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (wrapper.storeAttributes (*set));
	EXPECT_TRUE (set->hasAttribute ("GUID"));
	ASSERT_TRUE (set->getSubAttributes ("ObjData"));
	CmDelegatingUnknown loaded;
	ASSERT_TRUE (loaded.loadAttributes (*set));
	EXPECT_EQ (componentOf (loaded)->gain, -6.0);

	set->removeAttribute ("ObjData");
	CmDelegatingUnknown stateless;
	EXPECT_FALSE (stateless.loadAttributes (*set));
	EXPECT_TRUE (stateless.getDelegate ()) << "the new component stays";
}

TEST (CmDelegatingUnknown, OwnersUseIsHeldExactlyAsLongAsTheWrapper)
{
	CountingOwner owner;
	IPtr<GainComponent> component = IPtr<GainComponent>::adopt (new GainComponent);
	{
		IPtr<CmDelegatingUnknown> wrapper =
		    IPtr<CmDelegatingUnknown>::adopt (new CmDelegatingUnknown (static_cast<IPersistent*> (component.get ()), &owner));
		EXPECT_EQ (owner.uses, 1);
		IPtr<CmDelegatingUnknown> copy = IPtr<CmDelegatingUnknown>::adopt (wrapper->clone ());
		EXPECT_EQ (copy->getOwner (), nullptr);
		EXPECT_EQ (owner.uses, 1);
	}
	EXPECT_EQ (owner.uses, 0);
}

TEST (CmDelegatingUnknown, EqualOnlyForTheSameDelegateAndOwner)
{
	IPtr<GainComponent> a = IPtr<GainComponent>::adopt (new GainComponent);
	IPtr<GainComponent> b = IPtr<GainComponent>::adopt (new GainComponent);
	CmDelegatingUnknown wrapA (static_cast<IPersistent*> (a.get ()));
	CmDelegatingUnknown wrapAAgain (static_cast<FObject*> (a.get ()));
	CmDelegatingUnknown wrapB (static_cast<IPersistent*> (b.get ()));
	EXPECT_TRUE (wrapA.isEqual (&wrapAAgain)) << "the same object through another face";
	EXPECT_FALSE (wrapA.isEqual (&wrapB)) << "two wrappers without owner are not equal by that alone";
}

} // namespace
