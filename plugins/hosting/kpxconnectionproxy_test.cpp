#include "plugins/hosting/proxytestsupport.h"

#include "core/fmessenger.h"

#include <gtest/gtest.h>

namespace {
struct ConnectionProxyTest : proxytest::Fixture
{
};
} // namespace

TEST_F (ConnectionProxyTest, ConnectsOnceAndDisconnectsOnlyItsDestination)
{
	EXPECT_EQ (proxy->connect (nullptr), kInvalidArgument);
	ASSERT_EQ (proxy->connect (b.get ()), kResultOk);
	EXPECT_EQ (a->getPeer (), static_cast<Kpx::IConnectionPoint*> (proxy.get ()));
	EXPECT_EQ (proxy->connect (a.get ()), kResultFalse); // keeps the first destination
	EXPECT_EQ (proxy->disconnect (a.get ()), kInvalidArgument);
	EXPECT_TRUE (proxy->isConnected ());

	// On the main thread a message goes through at once.
	EXPECT_EQ (a->sendMessage (proxytest::textMessage (u"now").get ()), kResultOk);
	EXPECT_EQ (b->texts, "now;");

	EXPECT_EQ (proxy->disconnect (b.get ()), kResultOk);
	EXPECT_EQ (a->getPeer (), nullptr);
	EXPECT_EQ (proxy->notify (proxytest::textMessage (u"late").get ()), kResultFalse); // idle
}

TEST_F (ConnectionProxyTest, ForwardsQueriesOnlyInLegacyMode)
{
	ASSERT_EQ (proxy->connect (b.get ()), kResultOk);
	void* face = nullptr;
	EXPECT_NE (proxy->queryInterface (IPluginBase::iid.toTUID (), &face), kResultOk);
	proxy->disconnect (b.get ());

	auto legacy = IPtr<KPX3ConnectionProxy>::adopt (new KPX3ConnectionProxy (a.get (), true));
	ASSERT_EQ (legacy->connect (b.get ()), kResultOk);
	ASSERT_EQ (legacy->queryInterface (IPluginBase::iid.toTUID (), &face), kResultOk);
	EXPECT_EQ (face, static_cast<IPluginBase*> (b.get ()));
	static_cast<IPluginBase*> (face)->release ();
	legacy->disconnect (b.get ());
}
