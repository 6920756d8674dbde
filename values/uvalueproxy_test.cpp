#include "values/uvalueproxy.h"

#include "core/iptr.h"
#include "ui/base/guardptr.h"
#include "values/uintvalue.h"
#include "values/valuetestsupport.h"

#include <gtest/gtest.h>

using valuetest::Listener;
using valuetest::Target;

namespace
{

struct ProxyTest : ::testing::Test
{
	IPtr<Listener> listener = adoptPtr (new Listener);
	IPtr<Target> target = adoptPtr (new Target);
	IPtr<UIntValue> source = adoptPtr (new UIntValue (0, 10));

	ProxyTest () { source->setTarget (target.get (), 42, false); }
	void watch (UValue* value) { value->addDependent (listener.get ()); }
	void unwatch (UValue* value) { value->removeDependent (listener.get ()); }
};

} // namespace

TEST_F (ProxyTest, WithoutSourceAnswersTheDefaults)
{
	auto proxy = adoptPtr (new UValueProxy);
	EXPECT_EQ (proxy->getMin (), 0);
	EXPECT_EQ (proxy->getMax (), 1);
	EXPECT_TRUE (proxy->getFlag8000 ());
	EXPECT_FALSE (proxy->isEnabled ());
	EXPECT_EQ (proxy->getTag (), -1);
	EXPECT_TRUE (proxy->getFlags () & UValueFlags::kNoHookReport);
	proxy->setValue (5); // nothing to forward to
	EXPECT_EQ (proxy->getFloatValue (), 0.0f);
}

TEST_F (ProxyTest, ForwardsAndTakesTargetAndTag)
{
	auto proxy = adoptPtr (new UValueProxy (source.get ()));
	EXPECT_EQ (proxy->getTargetObject (), target.get ());
	EXPECT_EQ (proxy->getTag (), 42);
	proxy->setValueAndNotify (7);
	EXPECT_EQ (source->getValue (), 7);
	EXPECT_EQ (target->told, 1) << "the source tells its target; the proxy does not tell it again";
	EXPECT_EQ (proxy->getMax (), 10);

	// The source's target changes: setting the same source re-reads it.
	watch (proxy.get ());
	auto other = adoptPtr (new Target);
	source->setTarget (other.get (), 43, false);
	proxy->setSource (source.get ());
	EXPECT_EQ (proxy->getTag (), 43);
	EXPECT_EQ (listener->heard.size (), 1u);
	proxy->setSource (source.get ());
	EXPECT_EQ (listener->heard.size (), 1u) << "nothing changed, nothing announced";
	unwatch (proxy.get ());

	IPtr<UValueProxy> chained = adoptPtr (new UValueProxy (proxy.get ()));
	EXPECT_EQ (chained->getFinalSourceValue (), source.get ());
	IValue2* final = chained->getFinalSource ();
	EXPECT_EQ (final, static_cast<IValue2*> (source.get ()));
	final->release ();
}

TEST_F (ProxyTest, SourceDestructionDetaches)
{
	auto proxy = adoptPtr (new UValueProxy);
	{
		auto doomed = adoptPtr (new UIntValue (0, 3));
		doomed->setTarget (target.get (), 9, false);
		proxy->setSource (doomed.get ());
		// The proxy holds a reference; the owner lets it go by force only
		// through the destruction message.
		proxy->updateFrom (doomed.get (), UValueFlags::kValueDestroyed);
	}
	EXPECT_EQ (proxy->getSourceValue (), nullptr);
	EXPECT_EQ (proxy->getTargetObject (), nullptr);
}

TEST_F (ProxyTest, AliasKeepsItsOwnTargetAndTag)
{
	auto own = adoptPtr (new Target);
	auto alias = adoptPtr (new UAliasValue);
	alias->setTarget (own.get (), 5, false);
	alias->setSource (source.get ());
	EXPECT_EQ (alias->getTag (), 5);
	auto second = adoptPtr (new UIntValue (0, 1));
	second->setTag (77);
	alias->setSource (second.get ());
	EXPECT_EQ (alias->getTag (), 5);
	alias->setTag (6);
	EXPECT_EQ (second->getTag (), 77);

	auto proxy = adoptPtr (new UValueProxy (source.get ()));
	proxy->setSource (second.get ());
	EXPECT_EQ (proxy->getTag (), 77);
}

TEST_F (ProxyTest, SelectorFollowsItsIndex)
{
	auto selector = adoptPtr (new UValueSelector);
	auto first = adoptPtr (new UIntValue (0, 5));
	auto second = adoptPtr (new UIntValue (0, 9));
	selector->addValue (first.get ());
	selector->addValue (second.get ());
	EXPECT_EQ (selector->getIndexValue ()->getMax (), 1);
	selector->getIndexValue ()->setImmediateChanges (true);
	selector->getIndexValue ()->setValue (1);
	EXPECT_EQ (selector->getSourceValue (), second.get ());
	EXPECT_EQ (selector->getMax (), 9);
	selector->getIndexValue ()->setMin (-3);
	selector->getIndexValue ()->setValue (-1);
	EXPECT_EQ (selector->getSourceValue (), nullptr);
}

TEST_F (ProxyTest, GuardFollowsWithoutKeepingAlive)
{
	auto guard = adoptPtr (new UValueGuard);
	auto owned = adoptPtr (new UIntValue (0, 3));
	owned->setTarget (target.get (), 11, false);
	guard->setSource (owned.get ());
	EXPECT_EQ (guard->getTag (), 11);
	EXPECT_EQ (guard->getTargetObject (), target.get ());
	{
		IPtr<UValueProxy> copy = adoptPtr (guard->clone ());
		EXPECT_STREQ (copy->getClassName (), "UValueProxy");
		EXPECT_EQ (copy->getSourceValue (), owned.get ());
	}
	owned = nullptr; // the only reference: the value goes
	EXPECT_EQ (guard->getSourceValue (), nullptr);
	EXPECT_EQ (guard->getTargetObject (), nullptr);
}

TEST (GuardPtr, ClearsWhenItsTargetGoes)
{
	GuardPtr<UIntValue> guard;
	auto value = adoptPtr (new UIntValue (0, 1));
	guard = value.get ();
	guard = value.get ();
	EXPECT_EQ (guard.get (), value.get ());
	GuardPtr<UIntValue> copy (guard);
	EXPECT_EQ (copy.get (), value.get ());
	value = nullptr;
	EXPECT_EQ (guard.get (), nullptr);
	EXPECT_EQ (copy.get (), nullptr);
}
