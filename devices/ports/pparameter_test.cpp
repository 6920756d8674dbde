#include "devices/ports/pparameter.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

namespace {

/** Counts the messages a parameter sends its dependents. */
struct Listener : IDependent
{
	int32 changed = 0;
	int32 destroyed = 0;
	void update (FUnknown*, int32 message) override
	{
		if (message == IDependent::kChanged)
			changed++;
		else if (message == IDependent::kDestroyed)
			destroyed++;
	}
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
};

} // namespace

// A parameter binds to its value under the value's tag; equality is by
// name and tag, never without a value; the registry makes an empty one.
TEST (PParameter, BindsByTagAndComparesByNameAndTag)
{
	UIntValue a {0, 10}, b {0, 10}, c {0, 10};
	a.setTag (7);
	b.setTag (7);
	c.setTag (8);
	auto pa = adoptPtr (new PParameter ("gain", &a));
	auto pb = adoptPtr (new PParameter ("gain", &b));
	auto pc = adoptPtr (new PParameter ("gain", &c));
	auto other = adoptPtr (new PParameter ("Gain", &b));
	EXPECT_EQ (a.getTargetObject (), pa.get ());
	EXPECT_EQ (pa->getTag (), 7);
	EXPECT_TRUE (pa->isEqual (pb.get ()));
	EXPECT_FALSE (pa->isEqual (pc.get ()));
	EXPECT_FALSE (pa->isEqual (other.get ())) << "names compare case-sensitively";
	EXPECT_FALSE (pa->isEqual (&a)) << "not a parameter";

	auto empty = adoptPtr (new PParameter ("gain"));
	EXPECT_FALSE (empty->isEqual (empty.get ()));
	EXPECT_EQ (empty->getTag (), -1);
	EXPECT_EQ (empty->getValue (), -1);
	empty->setValue (3); // nothing to set

	auto made = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject ("PParameter"));
	auto* byName = FCast<PParameter> (made.get ());
	ASSERT_NE (byName, nullptr);
	EXPECT_TRUE (byName->getName ().isEmpty ());
	EXPECT_EQ (byName->getValueObject (), nullptr);
	byName->setValueObject (&c);
	EXPECT_EQ (c.getTargetObject (), byName);
	EXPECT_STREQ (byName->getTitle ().text8 (), "");

	// A copy shares the value but is not its target.
	auto copy = IPtr<PParameter>::adopt (pa->clone ());
	EXPECT_EQ (copy->getValueObject (), &a);
	EXPECT_EQ (a.getTargetObject (), pa.get ());
}

// Setting goes to the value and tells the dependents; a parameter that goes
// tells them and is no longer its value's target.
TEST (PParameter, SetsItsValueAndLetsGoOfIt)
{
	UpdateHandler::instance ();
	UIntValue value {0, 10};
	value.setTag (3);
	Listener listener;
	{
		auto parameter = adoptPtr (new PParameter ("level", &value));
		parameter->addDependent (&listener);
		parameter->setValue (4);
		EXPECT_EQ (value.getValue (), 4);
		EXPECT_EQ (parameter->getValue (), 4);
		EXPECT_EQ (listener.changed, 1);
	}
	EXPECT_EQ (listener.destroyed, 1);
	EXPECT_EQ (value.getTargetObject (), nullptr);
}
