#include "plugins/hosting/kpxconnectionproxy.h"

#include "core/fmessenger.h"
#include "plugins/hosting/kpxhostobjects.h"
#include "plugins/sdk/kpxcomponent.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A half that keeps the texts it hears.
class ProxyTestHalf : public Kpx::ComponentBase
{
public:
	tresult receiveText (const char8* text) override
	{
		texts += text;
		texts += ";";
		onMain = onMain && (UController::instance () && UController::instance ()->isMainThread ());
		return kResultOk;
	}
	std::string texts;
	bool onMain = true;
};

IPtr<KpxMessage> proxyTextMessage (const char16* text)
{
	auto message = IPtr<KpxMessage>::adopt (new KpxMessage ("TextMessage"));
	message->getAttributes ()->setString ("Text", text);
	return message;
}

struct ConnectionProxyTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<ProxyTestHalf> a = IPtr<ProxyTestHalf>::adopt (new ProxyTestHalf);
	IPtr<ProxyTestHalf> b = IPtr<ProxyTestHalf>::adopt (new ProxyTestHalf);
	IPtr<KPX3ConnectionProxy> proxy = IPtr<KPX3ConnectionProxy>::adopt (new KPX3ConnectionProxy (a.get ()));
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
	EXPECT_EQ (a->sendMessage (proxyTextMessage (u"now").get ()), kResultOk);
	EXPECT_EQ (b->texts, "now;");

	EXPECT_EQ (proxy->disconnect (b.get ()), kResultOk);
	EXPECT_EQ (a->getPeer (), nullptr);
	EXPECT_EQ (proxy->notify (proxyTextMessage (u"late").get ()), kResultFalse); // idle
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
