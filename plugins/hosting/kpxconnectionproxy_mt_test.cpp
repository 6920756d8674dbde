// Messages sent from other threads through a connection proxy. Run under
// ThreadSanitizer.
#include "plugins/hosting/proxytestsupport.h"

#include "core/fmessenger.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
struct ConnectionProxyMtTest : proxytest::Fixture
{
};
} // namespace

TEST_F (ConnectionProxyMtTest, MessagesFromOtherThreadsArriveOnTheMainThreadUnlessDisconnected)
{
	ASSERT_EQ (proxy->connect (b.get ()), kResultOk);
	tresult sent = kResultFalse;
	std::thread ([&] { sent = proxy->notify (proxytest::textMessage (u"from worker").get ()); }).join ();
	EXPECT_EQ (sent, kResultOk);
	EXPECT_EQ (b->texts, ""); // not yet: it waits for the main loop
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (b->texts, "from worker;");
	EXPECT_TRUE (b->onMain);

	// Queued, then disconnected: it never arrives.
	std::thread ([&] { proxy->notify (proxytest::textMessage (u"dropped").get ()); }).join ();
	EXPECT_EQ (proxy->disconnect (b.get ()), kResultOk);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (b->texts, "from worker;");
}

