// Messages sent from other threads through a connection proxy. Run under
// ThreadSanitizer.
#include "plugins/hosting/kpxconnectionproxy.h"

#include "core/fmessenger.h"
#include "plugins/hosting/kpxhostobjects.h"
#include "plugins/sdk/kpxcomponent.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A half that keeps the texts it hears.
class ProxyMtHalf : public Kpx::ComponentBase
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

IPtr<KpxMessage> proxyMtMessage (const char16* text)
{
	auto message = IPtr<KpxMessage>::adopt (new KpxMessage ("TextMessage"));
	message->getAttributes ()->setString ("Text", text);
	return message;
}

struct ConnectionProxyMtTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<ProxyMtHalf> a = IPtr<ProxyMtHalf>::adopt (new ProxyMtHalf);
	IPtr<ProxyMtHalf> b = IPtr<ProxyMtHalf>::adopt (new ProxyMtHalf);
	IPtr<KPX3ConnectionProxy> proxy = IPtr<KPX3ConnectionProxy>::adopt (new KPX3ConnectionProxy (a.get ()));
};

} // namespace

TEST_F (ConnectionProxyMtTest, MessagesFromOtherThreadsArriveOnTheMainThreadUnlessDisconnected)
{
	ASSERT_EQ (proxy->connect (b.get ()), kResultOk);
	tresult sent = kResultFalse;
	std::thread ([&] { sent = proxy->notify (proxyMtMessage (u"from worker").get ()); }).join ();
	EXPECT_EQ (sent, kResultOk);
	EXPECT_EQ (b->texts, ""); // not yet: it waits for the main loop
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (b->texts, "from worker;");
	EXPECT_TRUE (b->onMain);

	// Queued, then disconnected: it never arrives.
	std::thread ([&] { proxy->notify (proxyMtMessage (u"dropped").get ()); }).join ();
	EXPECT_EQ (proxy->disconnect (b.get ()), kResultOk);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (b->texts, "from worker;");
}

