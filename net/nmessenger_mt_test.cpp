// Messengers on loopback only: each has a framework messenger, a 127.x.y.z
// address and a host name of its own; announcements go to the others'
// addresses instead of the broadcast address. Each run takes addresses of
// its own (127.x.y.*, x and y at random), so runs side by side never meet.
#include "net/nmessenger.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "net/netwire.h"
#include "net/nlocalnetworks.h"
#include "net/nmessage.h"
#include "objects/cmstring.h"
#include "storage/nstream_testsupport.h"
#include "storage/syssocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace {

// A named receiver that keeps what it gets (main thread, as delivered).
class Inbox : public CmObject
{
public:
	int32 handleMessage (FMessage* message) override
	{
		message->addRef ();
		got.push_back (message);
		return 1;
	}
	~Inbox () override
	{
		for (FMessage* message : got)
			message->release ();
	}
	std::vector<FMessage*> got;
};

// "127.x.y." for this run.
std::string loopbackPrefix ()
{
	static const std::string prefix = [] {
		std::random_device device;
		std::uniform_int_distribution<int> part (1, 254);
		return "127." + std::to_string (part (device)) + "." + std::to_string (part (device)) + ".";
	}();
	return prefix;
}

// An address of this run that no messenger uses.
std::string outsider ()
{
	return loopbackPrefix () + "9";
}

// A UDP port free on all the addresses given.
uint16 freeDatagramPort (const std::vector<std::string>& addresses)
{
	for (int32 attempt = 0; attempt < 50; attempt++)
	{
		SysSocket::Datagram* probe = SysSocket::openDatagram (addresses[0].c_str (), 0, false);
		uint16 port = SysSocket::localPort (probe);
		std::vector<SysSocket::Datagram*> held {probe};
		bool all = probe && port;
		for (size_t i = 1; i < addresses.size () && all; i++)
		{
			held.push_back (SysSocket::openDatagram (addresses[i].c_str (), port, false));
			all = held.back () != nullptr;
		}
		for (SysSocket::Datagram* socket : held)
			SysSocket::close (socket);
		if (all)
			return port;
	}
	return 0;
}

struct Node
{
	std::string address;
	FMessenger framework;
	NMessenger* messenger = nullptr;
	Inbox inbox;
};

class NMessengerLoopback : public ::testing::Test
{
protected:
	NetworkStreamsOn streams; // first: on before the messengers start, back after they went
	void SetUp () override
	{
		const std::string prefix = loopbackPrefix ();
		const std::vector<std::string> addresses {prefix + "2", prefix + "3", prefix + "4"};
		broadcastPort = freeDatagramPort (addresses);
		ASSERT_NE (broadcastPort, 0);
		const char* names[] = {"TESTHOST-A", "testhost-b", "TestHost-C"};
		for (size_t i = 0; i < 3; i++)
		{
			auto& node = nodes[i];
			node = std::make_unique<Node> ();
			node->address = addresses[i];
			NMessengerSetup setup;
			setup.framework = &node->framework;
			setup.bindAddress = addresses[i];
			setup.messagePort = 0;
			setup.broadcastPort = broadcastPort;
			setup.broadcastTo = addresses;
			setup.hostName = names[i];
			setup.hostAddresses = {addresses[i]};
			setups[i] = setup;
			node->messenger = new NMessenger (setup);
			node->framework.registerReceiver ("Recorder", &node->inbox);
			node->messenger->addReachable ("Recorder");
		}
	}

	void TearDown () override
	{
		for (auto& node : nodes)
			if (node)
			{
				node->messenger->release ();
				node->framework.unregisterReceiver ("Recorder");
			}
	}

	// Delivers every node's posted messages until the condition holds (at
	// most 20 s: a hung test fails instead of waiting for ever).
	bool pumpUntil (const std::function<bool ()>& done)
	{
		auto until = std::chrono::steady_clock::now () + std::chrono::seconds (20);
		while (std::chrono::steady_clock::now () < until)
		{
			for (auto& node : nodes)
				if (node)
					node->framework.dispatchPending ();
			if (done ())
				return true;
			std::this_thread::sleep_for (std::chrono::milliseconds (2));
		}
		return false;
	}

	// One message connection from the address to node i, sent whole and closed.
	void sendConnection (int32 i, const std::string& from, FMessage* message)
	{
		std::string bytes;
		ASSERT_TRUE (NetWire::writeConnection ("Recorder", message, bytes));
		SysSocket::Connection* c =
		    SysSocket::connectFrom (nodes[(size_t)i]->address.c_str (), m (i).getPort (), from.c_str (), 1000);
		ASSERT_NE (c, nullptr);
		SysSocket::send (c, bytes.data (), (int64)bytes.size ());
		SysSocket::close (c);
	}

	NMessenger& m (int32 i) { return *nodes[(size_t)i]->messenger; }
	std::string url (int32 i) { return "stmp://" + nodes[(size_t)i]->address + ":" + std::to_string (m (i).getPort ()); }

	uint16 broadcastPort = 0;
	std::unique_ptr<Node> nodes[3];
	NMessengerSetup setups[3];
};

TEST_F (NMessengerLoopback, ThreeInstancesFindEachOtherOnce)
{
	for (int32 i = 0; i < 3; i++)
	{
		ASSERT_TRUE (m (i).start ());
		EXPECT_TRUE (m (i).start ()); // harmless the second time
	}
	ASSERT_TRUE (pumpUntil ([this] { return m (0).countPeers () == 2 && m (1).countPeers () == 2 && m (2).countPeers () == 2; }));
	auto sorted = [] (std::vector<std::string> list) {
		std::sort (list.begin (), list.end ());
		return list;
	};
	EXPECT_EQ (sorted (m (0).getPeers ()), sorted ({url (1), url (2)}));
	EXPECT_EQ (sorted (m (1).getPeers ()), sorted ({url (0), url (2)}));
	EXPECT_EQ (sorted (m (2).getPeers ()), sorted ({url (0), url (1)}));

	// A message reaches the named receiver with its arrival attributes; a
	// name not registered as reachable gets nothing.
	nodes[1]->framework.registerReceiver ("Hidden", &nodes[1]->inbox);
	auto* hidden = new FMessage ("Secret");
	m (0).sendTo (nodes[1]->address, m (1).getPort (), "Hidden", hidden);
	hidden->release ();
	auto* message = new FMessage ("Take Started");
	message->setInt ("track", 3);
	message->setString8 ("name", "Lead Vocal");
	m (0).sendTo (nodes[1]->address, m (1).getPort (), "Recorder", message);
	message->release ();
	ASSERT_TRUE (pumpUntil ([this] { return !nodes[1]->inbox.got.empty (); }));
	FMessage* got = nodes[1]->inbox.got.front ();
	EXPECT_TRUE (got->hasId ("Take Started"));
	EXPECT_EQ (got->getInt ("track"), 3);
	EXPECT_STREQ (got->getString8 ("name"), "Lead Vocal");
	auto* from = static_cast<CmString*> (got->getCmObject ("kMsgRemoteIPAddr", "CmString"));
	ASSERT_NE (from, nullptr);
	EXPECT_EQ (std::string (from->text8 ()), nodes[0]->address);
	EXPECT_GT (got->getInt ("kMsgRemotePort"), 0);
	nodes[1]->framework.unregisterReceiver ("Hidden");

	// Every peer of the first gets one message sent to all.
	auto* all = new FMessage ("Marker Added");
	m (0).sendToAllPeers ("Recorder", all);
	all->release ();
	ASSERT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () == 2 && nodes[2]->inbox.got.size () == 1; }));
	for (FMessage* each : nodes[1]->inbox.got)
		EXPECT_FALSE (each->hasId ("Secret"));

	// The framework messenger's own network flag reaches the peers through
	// the program's messenger (the first one made).
	ASSERT_EQ (NMessenger::instance (), &m (0));
	auto* flagged = new FMessage ("Punch In");
	EXPECT_TRUE (nodes[0]->framework.postTo ("Recorder", flagged, true));
	ASSERT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () == 3 && nodes[2]->inbox.got.size () == 2; }));
	EXPECT_TRUE (nodes[2]->inbox.got.back ()->hasId ("Punch In"));

	// A good-bye removes its peer from the others.
	const uint16 leftPort = m (2).getPort ();
	m (2).stop ();
	ASSERT_TRUE (pumpUntil ([this] { return m (0).countPeers () == 1 && m (1).countPeers () == 1; }))
	    << "awaited the good-bye; peers of the first: " << ::testing::PrintToString (m (0).getPeers ())
	    << ", of the second: " << ::testing::PrintToString (m (1).getPeers ());
	EXPECT_EQ (m (0).getPeers (), (std::vector<std::string> {url (1)}));

	// A hello from it held up past its good-bye (a slow connect) does not
	// bring it back.
	auto* late = new FMessage ("kSendHalloMsg");
	late->setInt ("msgPort", leftPort);
	late->setObject ("kMsgRemoteIPAddr", new CmString (nodes[2]->address.c_str ()), true);
	m (0).handleMessage (late);
	late->release ();
	EXPECT_EQ (m (0).getPeers (), (std::vector<std::string> {url (1)}));
}

TEST_F (NMessengerLoopback, AnUnreachablePeerGoesAtItsFirstFailedSend)
{
	ASSERT_TRUE (m (0).start ());
	// A port nobody listens on: bound for a moment, then given back.
	SysSocket::Listener* probe = SysSocket::listen (outsider ().c_str (), 0, 1);
	ASSERT_NE (probe, nullptr);
	uint16 dead = SysSocket::localPort (probe);
	SysSocket::close (probe);
	ASSERT_TRUE (m (0).addPeer (outsider (), dead));
	auto* message = new FMessage ("Anyone");
	m (0).sendToAllPeers ("Recorder", message);
	message->release ();
	EXPECT_TRUE (pumpUntil ([this] { return m (0).countPeers () == 0; }));
}

TEST_F (NMessengerLoopback, FloodsAndForeignAddressesAreNotAnswered)
{
	ASSERT_TRUE (m (1).start ());
	SysSocket::Datagram* flood = SysSocket::openDatagram (outsider ().c_str (), 0, false);
	ASSERT_NE (flood, nullptr);
	// Many announcements from one source, each naming another port and an
	// address elsewhere: answered at the source only, once, and the peers capped.
	for (int32 i = 0; i < 400; i++)
	{
		std::string text = NetWire::writeDatagram (false, "Velora Dozu", "1", uint16 (20000 + i),
		                                           "flooder-" + std::to_string (i), {"10.20.30.40"});
		SysSocket::sendDatagram (flood, nodes[1]->address.c_str (), broadcastPort, text.data (), (int64)text.size ());
	}
	SysSocket::close (flood);
	ASSERT_TRUE (pumpUntil ([this] { return m (1).countPeers () > 0; }));
	// The rate limit lets that source's share of a second through (the one
	// hello, to a port where nobody listens, costs its peer entry).
	ASSERT_TRUE (pumpUntil ([this] { return m (1).countPeers () >= NMessenger::kDatagramsPerSource - 1; }))
	    << m (1).countPeers () << " peers, " << m (1).countHellos () << " hellos";
	EXPECT_LE (m (1).countPeers (), NMessenger::kMaxPeers);
	// One hello a second to that source (a slow machine may take some
	// seconds over the flood), never one per datagram.
	EXPECT_GE (m (1).countHellos (), 1);
	EXPECT_LT (m (1).countHellos (), 10);
	for (const std::string& peer : m (1).getPeers ())
		EXPECT_EQ (peer.rfind ("stmp://" + outsider () + ":", 0), 0u) << peer;
}

// A chatty source has its share of the datagrams looked at each second,
// not all of them: a quiet source whose one announcement comes after the
// flood is still heard. The messenger's clock stands still, so the whole
// flood falls in one second however slow the machine.
TEST_F (NMessengerLoopback, AChattySourceLeavesTheOthersTheirShare)
{
	NMessengerSetup still = setups[1];
	still.clock = [] () -> int64 { return 5000; };
	nodes[1]->messenger->release ();
	nodes[1]->messenger = new NMessenger (still);
	Inbox heard;
	ASSERT_TRUE (m (1).addListener (&heard));
	ASSERT_TRUE (m (1).start ());
	const std::string quiet = loopbackPrefix () + "8";
	SysSocket::Datagram* chatty = SysSocket::openDatagram (outsider ().c_str (), 0, false);
	SysSocket::Datagram* calm = SysSocket::openDatagram (quiet.c_str (), 0, false);
	ASSERT_NE (chatty, nullptr);
	ASSERT_NE (calm, nullptr);
	for (int32 i = 0; i < 2 * NMessenger::kDatagramsPerSecond; i++)
	{
		std::string text = NetWire::writeDatagram (false, "Velora Dozu", "1", uint16 (20000 + i), "chatty-" + std::to_string (i), {});
		SysSocket::sendDatagram (chatty, nodes[1]->address.c_str (), broadcastPort, text.data (), (int64)text.size ());
	}
	std::string text = NetWire::writeDatagram (false, "Velora Dozu", "1", 4001, "quiet", {});
	SysSocket::sendDatagram (calm, nodes[1]->address.c_str (), broadcastPort, text.data (), (int64)text.size ());
	SysSocket::close (chatty);
	SysSocket::close (calm);
	auto from = [&heard] (const std::string& prefix) {
		return std::count_if (heard.got.begin (), heard.got.end (), [&] (FMessage* message) {
			auto* sender = static_cast<CmString*> (message->getCmObject ("Sender", "CmString"));
			return sender && std::string (sender->text8 ()).rfind (prefix, 0) == 0;
		});
	};
	EXPECT_TRUE (pumpUntil ([&] { return from ("quiet") == 1; })) << from ("chatty-") << " of the chatty source heard";
	EXPECT_EQ (from ("chatty-"), NMessenger::kDatagramsPerSource);
	m (1).stop ();
	m (1).removeListener (&heard);
	nodes[1]->framework.removeMessages (&heard);
}

// Junk under many forged source addresses, without end, takes the whole
// budget of each second: a peer proven real by its connections still has
// its good-bye and its announcement read and answered.
TEST_F (NMessengerLoopback, AFloodUnderForgedSourcesLeavesARealPeerItsShare)
{
	ASSERT_TRUE (m (0).start ());
	ASSERT_TRUE (m (1).start ());
	// The second learns the first from its announcement only when that went
	// out after the second was bound, else from the first's hello (the
	// answer to the second's announcement): the threads' order decides, so
	// the wait asks for neither. A message of the first's read whole makes
	// it real to the second whichever way it was found.
	auto* proof = new FMessage ("Take Started");
	m (0).sendTo (nodes[1]->address, m (1).getPort (), "Recorder", proof);
	proof->release ();
	ASSERT_TRUE (pumpUntil ([this] { return m (0).countPeers () == 1 && m (1).countPeers () == 1 && !nodes[1]->inbox.got.empty (); }))
	    << m (0).countPeers () << " and " << m (1).countPeers () << " peers, " << nodes[1]->inbox.got.size () << " messages";
	std::vector<SysSocket::Datagram*> forged;
	for (int32 i = 0; i < 2 * NMessenger::kDatagramsPerSecond / NMessenger::kDatagramsPerSource; i++)
	{
		forged.push_back (SysSocket::openDatagram ((loopbackPrefix () + std::to_string (100 + i)).c_str (), 0, false));
		ASSERT_NE (forged.back (), nullptr);
	}
	std::atomic<bool> flooding {true};
	std::atomic<int64> sent {0};
	std::thread flood ([&] {
		const std::string junk = "not an announcement";
		while (flooding.load ())
		{
			for (SysSocket::Datagram* socket : forged)
				SysSocket::sendDatagram (socket, nodes[1]->address.c_str (), broadcastPort, junk.data (), (int64)junk.size ());
			sent.fetch_add ((int64)forged.size ());
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
	});
	// The flood under way for more than a second: every budget it meets is spent.
	std::this_thread::sleep_for (std::chrono::milliseconds (1200));
	m (0).sayGoodbye ();
	const bool left = pumpUntil ([this] { return m (1).countPeers () == 0; });
	m (0).announce ();
	const bool back = left && pumpUntil ([this] { return m (1).countPeers () == 1; });
	flooding.store (false);
	flood.join ();
	for (SysSocket::Datagram* socket : forged)
		SysSocket::close (socket);
	EXPECT_TRUE (left) << "the good-bye was not read under " << sent.load () << " forged datagrams";
	EXPECT_TRUE (back) << "the announcement was not read";
	EXPECT_EQ (m (1).getPeers (), (std::vector<std::string> {url (0)}));
}

// A peer that connects and sends nothing costs the others nothing: another
// peer's message arrives while the silent connections are still open, not
// once they are given up. The messenger's clock stands still until the
// test moves it, so no connection is given up for its time before.
std::atomic<int64> silentClock {10000};

TEST_F (NMessengerLoopback, ASilentPeerHoldsNoOtherPeersMessage)
{
	NMessengerSetup still = setups[1];
	still.clock = [] () -> int64 { return silentClock.load (); };
	nodes[1]->messenger->release ();
	nodes[1]->messenger = new NMessenger (still);
	m (1).addReachable ("Recorder");
	ASSERT_TRUE (m (1).start ());
	const uint16 port = m (1).getPort ();
	// One source opens its share of connections and sends nothing; then
	// one with a message, as many more again silent, and one past those.
	const std::string quiet = loopbackPrefix () + "8";
	const int32 share = NMessenger::kMaxReadingPerSource;
	std::vector<SysSocket::Connection*> silent;
	auto open = [&] () {
		silent.push_back (SysSocket::connectFrom (nodes[1]->address.c_str (), port, quiet.c_str (), 1000));
		return silent.back () != nullptr;
	};
	for (int32 i = 0; i < share; i++)
		ASSERT_TRUE (open ());
	auto* waits = new FMessage ("Take Stopped");
	ASSERT_NO_FATAL_FAILURE (sendConnection (1, quiet, waits));
	waits->release ();
	for (int32 i = 1; i <= share; i++)
		ASSERT_TRUE (open ());
	auto* message = new FMessage ("Take Started");
	ASSERT_NO_FATAL_FAILURE (sendConnection (1, outsider (), message));
	message->release ();
	ASSERT_TRUE (pumpUntil ([this] { return !nodes[1]->inbox.got.empty (); }));
	EXPECT_TRUE (nodes[1]->inbox.got.front ()->hasId ("Take Started"));
	// Accepted in order: the silent ones are open still, those past the
	// share waiting their turn; the one past those is closed unread at once.
	for (int32 i = 0; i < 2 * share - 1; i++)
		EXPECT_FALSE (SysSocket::waitReadable (silent[(size_t)i], 0)) << "silent connection " << i << " was closed";
	EXPECT_TRUE (SysSocket::waitReadable (silent.back (), 1000)) << "the one past those waiting";
	EXPECT_EQ (m (1).countConnectionsGivenUp (), 1);
	EXPECT_EQ (nodes[1]->inbox.got.size (), 1u);
	// Their pause over, the first are given up and the waiting are read in
	// turn: the message among them arrives.
	silentClock.fetch_add (NMessenger::kReadPauseMs);
	EXPECT_TRUE (pumpUntil ([&] { return SysSocket::waitReadable (silent.front (), 0); }));
	ASSERT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () == 2; }));
	EXPECT_TRUE (nodes[1]->inbox.got.back ()->hasId ("Take Stopped"));
	EXPECT_TRUE (pumpUntil ([&] { return m (1).countConnectionsGivenUp () == share + 1; }));
	EXPECT_FALSE (SysSocket::waitReadable (silent[(size_t)share], 0)) << "a waiting one was given up with the first";
	silentClock.fetch_add (NMessenger::kReadPauseMs);
	EXPECT_TRUE (pumpUntil ([&] { return m (1).countConnectionsGivenUp () == 2 * share; }));
	for (SysSocket::Connection* connection : silent)
		SysSocket::close (connection);
}

TEST_F (NMessengerLoopback, StalledAndForgedConnectionsAreDropped)
{
	ASSERT_TRUE (m (1).start ());
	const uint16 port = m (1).getPort ();
	// A connection that sends half a message and then nothing.
	FMessage* message = new FMessage ("Take Started");
	message->setInt ("track", 7);
	std::string bytes;
	ASSERT_TRUE (NetWire::writeConnection ("Recorder", message, bytes));
	SysSocket::Connection* stalled = SysSocket::connectFrom (nodes[1]->address.c_str (), port, outsider ().c_str (), 1000);
	ASSERT_NE (stalled, nullptr);
	SysSocket::send (stalled, bytes.data (), (int64)bytes.size () / 2);
	// A hello forged with an object attribute adds no peer.
	std::string forged;
	auto* hello = new FMessage ("kSendHalloMsg");
	hello->setInt ("msgPort", 4242);
	ASSERT_TRUE (NetWire::writeConnection (NMessenger::kNetMessengerName, hello, forged));
	hello->release ();
	size_t at = forged.find (std::string ("msgPort\0", 8));
	ASSERT_NE (at, std::string::npos);
	forged[at + 9] = 0x02;
	SysSocket::Connection* forger = SysSocket::connectFrom (nodes[1]->address.c_str (), port, outsider ().c_str (), 1000);
	ASSERT_NE (forger, nullptr);
	SysSocket::send (forger, forged.data (), (int64)forged.size ());
	SysSocket::close (forger);
	// The whole message after them still arrives: the stalled one is given up.
	SysSocket::Connection* good = SysSocket::connectFrom (nodes[1]->address.c_str (), port, outsider ().c_str (), 1000);
	ASSERT_NE (good, nullptr);
	SysSocket::send (good, bytes.data (), (int64)bytes.size ());
	SysSocket::close (good);
	ASSERT_TRUE (pumpUntil ([this] { return !nodes[1]->inbox.got.empty (); }));
	EXPECT_EQ (nodes[1]->inbox.got.size (), 1u);
	EXPECT_EQ (m (1).countPeers (), 0);
	SysSocket::close (stalled);
	message->release ();

	// Stop ends a read in progress and the waiting accept at once (well
	// inside the time a connection would be given).
	SysSocket::Connection* another = SysSocket::connectFrom (nodes[1]->address.c_str (), port, outsider ().c_str (), 1000);
	ASSERT_NE (another, nullptr);
	SysSocket::send (another, bytes.data (), 3);
	std::this_thread::sleep_for (std::chrono::milliseconds (50)); // let the receiver start reading it
	auto before = std::chrono::steady_clock::now ();
	m (1).stop ();
	auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now () - before);
	EXPECT_LT (took.count (), NMessenger::kReadLimitMs);
	EXPECT_FALSE (m (1).isRunning ());
	SysSocket::close (another);
	// Started again, it listens again.
	ASSERT_TRUE (m (1).start ());
	EXPECT_NE (m (1).getPort (), 0);
}

// With no descriptor left for it, a waiting connection cannot be accepted:
// the receiver pauses between its tries instead of spinning on it, and
// takes connections again once descriptors are free.
TEST_F (NMessengerLoopback, AConnectionNoDescriptorIsLeftForDoesNotSpinTheReceiver)
{
	ASSERT_TRUE (m (1).start ());
	const uint16 port = m (1).getPort ();
	auto* message = new FMessage ("Take Started");
	std::string bytes;
	ASSERT_TRUE (NetWire::writeConnection ("Recorder", message, bytes));
	message->release ();
	auto deliver = [&] {
		SysSocket::Connection* good = SysSocket::connectFrom (nodes[1]->address.c_str (), port, outsider ().c_str (), 1000);
		ASSERT_NE (good, nullptr);
		SysSocket::send (good, bytes.data (), (int64)bytes.size ());
		SysSocket::close (good);
	};
	// One message first: the receiver runs (the sanitizers' own first
	// checks on its way need descriptors of their own).
	ASSERT_NO_FATAL_FAILURE (deliver ());
	ASSERT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () == 1; }));

	sockaddr_in to {};
	to.sin_family = AF_INET;
	to.sin_port = htons (port);
	ASSERT_EQ (::inet_pton (AF_INET, nodes[1]->address.c_str (), &to.sin_addr), 1);
	const int client = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE (client, 0);
	// The lowest free descriptor becomes the limit: no further one opens.
	rlimit before {};
	ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &before), 0);
	const int lowestFree = ::dup (client);
	ASSERT_GE (lowestFree, 0);
	::close (lowestFree);
	rlimit none = before;
	none.rlim_cur = (rlim_t)lowestFree;
	ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &none), 0);
	const int32 failedBefore = SysSocket::failedAccepts ();
	const bool connected = ::connect (client, reinterpret_cast<sockaddr*> (&to), sizeof (to)) == 0;
	std::this_thread::sleep_for (std::chrono::milliseconds (500));
	const int32 failed = SysSocket::failedAccepts () - failedBefore;
	ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &before), 0);
	::close (client);
	ASSERT_TRUE (connected);
	EXPECT_GE (failed, 1) << "the connection waited for a descriptor";
	EXPECT_LE (failed, 20) << "tries, each a pause apart, not a spin";

	// With descriptors again, the next message arrives.
	ASSERT_NO_FATAL_FAILURE (deliver ());
	EXPECT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () == 2; }));
}

// Our own script, with Python's socket module alone, writes and reads the
// layouts: it announces itself, takes the messenger's hello and sends a
// message back to a named receiver.
TEST_F (NMessengerLoopback, APythonScriptTalksWithAMessengerBothWays)
{
#if defined(VD_SCRIPTS_DIR)
	const std::filesystem::path script = std::filesystem::path (VD_SCRIPTS_DIR) / "netmsg.py";
#elif defined(VD_SHARE_DIR)
	const std::filesystem::path script = std::filesystem::path (VD_SHARE_DIR) / ".." / ".." / "scripts" / "netmsg.py";
#else
	const std::filesystem::path script = std::filesystem::path (__FILE__).parent_path ().parent_path () / "scripts" / "netmsg.py";
#endif
	if (!std::filesystem::exists (script) || std::system ("python3 -c 'import socket' >/dev/null 2>&1") != 0)
		GTEST_SKIP () << "needs python3 and " << script;
	ASSERT_TRUE (m (1).start ());
	const std::string command = "python3 '" + script.string () + "' talk --bind " + outsider () + " --udp " + nodes[1]->address +
	                            ":" + std::to_string (broadcastPort) + " --tcp " + nodes[1]->address + ":" +
	                            std::to_string (m (1).getPort ()) + " --receiver Recorder --timeout 15 2>&1";
	std::string output;
	std::atomic<bool> finished {false};
	int status = -1;
	std::thread runner ([&] {
		if (FILE* pipe = ::popen (command.c_str (), "r"))
		{
			char chunk[512];
			size_t n = 0;
			while ((n = std::fread (chunk, 1, sizeof (chunk), pipe)) > 0)
				output.append (chunk, n);
			status = ::pclose (pipe);
		}
		finished = true;
	});
	bool done = pumpUntil ([&] { return finished.load () && !nodes[1]->inbox.got.empty (); });
	runner.join ();
	ASSERT_TRUE (done) << output;
	EXPECT_EQ (status, 0) << output;
	// What the script read: the hello, with the messenger's message port.
	EXPECT_NE (output.find ("\"id\": \"kSendHalloMsg\""), std::string::npos) << output;
	EXPECT_NE (output.find ("\"msgPort\": " + std::to_string (m (1).getPort ())), std::string::npos) << output;
	EXPECT_NE (output.find ("\"receiver\": \"kNetMessengerName\""), std::string::npos) << output;
	// What the messenger read.
	FMessage* got = nodes[1]->inbox.got.front ();
	EXPECT_TRUE (got->hasId ("PyPing"));
	EXPECT_EQ (got->getInt ("n"), 42);
	EXPECT_DOUBLE_EQ (got->getFloat ("g"), 0.5);
	EXPECT_STREQ (got->getString8 ("t"), "hello from python");
	EXPECT_EQ (std::u16string (got->getString16 ("w")), u"Zo\u00EB");
	auto* from = static_cast<CmString*> (got->getCmObject ("kMsgRemoteIPAddr", "CmString"));
	ASSERT_NE (from, nullptr);
	EXPECT_EQ (std::string (from->text8 ()), outsider ());
	// Its good-bye takes it off the peers again.
	EXPECT_TRUE (pumpUntil ([this] { return m (1).countPeers () == 0; }));
}

} // namespace

TEST_F (NMessengerLoopback, HostNamesAreLookedUpAwayFromTheCaller)
{
	Inbox& inbox = nodes[0]->inbox;
	EXPECT_FALSE (m (0).lookupHostNameAsync (nullptr, &inbox));
	EXPECT_FALSE (m (0).lookupHostNameAsync ("", &inbox));
	EXPECT_FALSE (m (0).lookupHostNameAsync ("127.0.0.1", nullptr));

	// A target let go while its look-up waits is held until the look-up
	// ends (it withdraws what may have been posted to it, as targets do);
	// the one still held is told, in the order asked.
	struct Leaving : Inbox
	{
		explicit Leaving (FMessenger& framework) : framework (framework) {}
		~Leaving () override { framework.removeMessages (this); }
		FMessenger& framework;
	};
	auto* gone = new Leaving (nodes[0]->framework);
	ASSERT_TRUE (m (0).lookupHostNameAsync (nodes[1]->address.c_str (), gone));
	gone->release ();
	ASSERT_TRUE (m (0).lookupHostNameAsync (nodes[0]->address.c_str (), &inbox));
	ASSERT_TRUE (pumpUntil ([&] { return !inbox.got.empty (); }));
	FMessage* result = inbox.got.front ();
	EXPECT_TRUE (result->hasId ("IpToNameResult"));
	EXPECT_EQ (std::string (result->getString8 ("IP")), nodes[0]->address);
	std::string expected;
	NMessenger::reverseLookup (nodes[0]->address, expected);
	EXPECT_EQ (std::string (result->getString8 ("Host")), expected);
}

// Start asked to look up the own name answers before a name service is
// asked: the look-ups queue on the "Name Server" worker, here behind a
// look-up the test holds there.
TEST_F (NMessengerLoopback, TheOwnNameIsLookedUpAwayFromTheStart)
{
	struct Holding : Inbox
	{
		explicit Holding (FMessenger& framework) : framework (framework) {}
		~Holding () override { framework.removeMessages (this); }
		uint32 addRef () override
		{
			if (std::this_thread::get_id () != caller && armed.exchange (false))
			{
				entered.set_value ();
				go.wait ();
			}
			return Inbox::addRef ();
		}
		FMessenger& framework;
		const std::thread::id caller = std::this_thread::get_id ();
		std::atomic<bool> armed {true};
		std::promise<void> entered, release;
		std::shared_future<void> go = release.get_future ().share ();
	};
	NMessengerSetup named = setups[0];
	named.hostName = "localhost"; // resolves without a name server, and back
	nodes[0]->messenger->release ();
	nodes[0]->messenger = new NMessenger (named);
	Holding holding (nodes[0]->framework);
	ASSERT_TRUE (m (0).lookupHostNameAsync (nodes[0]->address.c_str (), &holding));
	holding.entered.get_future ().wait (); // the worker is held

	const int32 before = SysSocket::nameLookups ();
	ASSERT_TRUE (m (0).start (true));
	EXPECT_EQ (SysSocket::nameLookups (), before) << "the start asked the name service itself";
	holding.release.set_value ();
	EXPECT_TRUE (pumpUntil ([&] { return SysSocket::nameLookups () >= before + 2 && !holding.got.empty (); }))
	    << SysSocket::nameLookups () - before << " look-ups";
	std::string name;
	EXPECT_TRUE (NMessenger::reverseLookup ("127.0.0.1", name)) << "reverse lookups stay on";
	m (0).stop ();
}

TEST_F (NMessengerLoopback, TheDatagramsDescribeThisHost)
{
	m (0).setPort (0);
	ASSERT_TRUE (m (0).start ());
	for (bool goodbye : {false, true})
	{
		std::string text = m (0).describeHost (goodbye);
		NetWire::Announcement said;
		ASSERT_TRUE (NetWire::readDatagram (text.data (), (int64)text.size (), said)) << text;
		EXPECT_EQ (said.goodbye, goodbye);
		EXPECT_EQ (said.programName, "Velora Dozu");
		EXPECT_EQ (said.port, m (0).getPort ());
		EXPECT_EQ (said.hostName, "TESTHOST-A");
		EXPECT_EQ (said.addresses, (std::vector<std::string> {nodes[0]->address}));
	}
}

TEST_F (NMessengerLoopback, AMessageWithAnObjectStaysInThisProcess)
{
	ASSERT_TRUE (m (0).start ());
	ASSERT_TRUE (m (1).start ());
	auto* payload = new CmString ("Lead Vocal");
	auto* carrying = new NMessage ("With Object", payload);
	payload->release ();
	m (0).sendTo (nodes[1]->address, m (1).getPort (), "Recorder", carrying);
	carrying->release ();
	auto* plain = new NMessage ("Values Only");
	plain->setInt ("track", 2);
	m (0).sendTo (nodes[1]->address, m (1).getPort (), "Recorder", plain);
	plain->release ();
	ASSERT_TRUE (pumpUntil ([this] { return !nodes[1]->inbox.got.empty (); }));
	ASSERT_EQ (nodes[1]->inbox.got.size (), 1u);
	EXPECT_TRUE (nodes[1]->inbox.got.front ()->hasId ("Values Only"));
	EXPECT_EQ (nodes[1]->inbox.got.front ()->getInt ("track"), 2);
}

// Our own address at our message port belongs to no peer, whoever claims
// it: a datagram with that source under another host's name (a forged
// source), a description that lists it, or a hello naming it. Answering
// would make this instance its own peer, sending to itself. A datagram
// naming this host (in any letter case) is another instance on this
// machine and is ignored, as designed.
TEST_F (NMessengerLoopback, NoDatagramOrHelloMakesThisInstanceItsOwnPeer)
{
	ASSERT_TRUE (m (1).start ());
	Inbox listener;
	ASSERT_TRUE (m (1).addListener (&listener));
	const uint16 own = m (1).getPort ();
	const std::string self = nodes[1]->address;
	auto sendFrom = [&] (const std::string& from, const std::string& host, const std::vector<std::string>& listed) {
		SysSocket::Datagram* socket = SysSocket::openDatagram (from.c_str (), 0, false);
		ASSERT_NE (socket, nullptr);
		std::string text = NetWire::writeDatagram (false, "Velora Dozu", "1", own, host, listed);
		SysSocket::sendDatagram (socket, self.c_str (), broadcastPort, text.data (), (int64)text.size ());
		SysSocket::close (socket);
	};
	sendFrom (self, "SPOOFER", {});
	sendFrom (self, "SPOOFER", {self});
	// This host's own name in other letters: another instance here, ignored.
	sendFrom (outsider (), "TestHost-B", {});
	// From elsewhere, listing our address first: answered at its source,
	// our address handed to no listener.
	sendFrom (outsider (), "ELSEWHERE", {self, "10.1.2.3"});
	auto remoteOf = [] (FMessage* message) {
		auto* text = static_cast<CmString*> (message->getCmObject ("kMsgRemoteIPAddr", "CmString"));
		return std::string (text && text->text8 () ? text->text8 () : "");
	};
	// One socket keeps its datagrams' order: once the last is in, all were handled.
	ASSERT_TRUE (pumpUntil ([&] {
		return std::any_of (listener.got.begin (), listener.got.end (),
		                    [&] (FMessage* message) { return remoteOf (message) == "10.1.2.3"; });
	}));
	std::vector<std::string> remotes;
	for (FMessage* message : listener.got)
		remotes.push_back (remoteOf (message));
	EXPECT_EQ (remotes, (std::vector<std::string> {outsider (), "10.1.2.3"}));
	EXPECT_EQ (m (1).countHellos (), 1);
	auto* hello = new FMessage ("kSendHalloMsg");
	hello->setInt ("msgPort", own);
	hello->setObject ("kMsgRemoteIPAddr", new CmString (self.c_str ()), true);
	m (1).handleMessage (hello);
	hello->release ();
	for (const std::string& peer : m (1).getPeers ())
		EXPECT_NE (peer, url (1));
	// A real instance at another port of this address is still taken.
	auto* other = new FMessage ("kSendHalloMsg");
	other->setInt ("msgPort", own + 1);
	other->setObject ("kMsgRemoteIPAddr", new CmString (self.c_str ()), true);
	m (1).handleMessage (other);
	other->release ();
	const std::vector<std::string> peers = m (1).getPeers ();
	EXPECT_NE (std::find (peers.begin (), peers.end (), "stmp://" + self + ":" + std::to_string (own + 1)), peers.end ());
	m (1).removeListener (&listener);
}

// Bound to every address, each address of this host (the whole loopback
// too) reaches our message port: none of them at our port is a peer;
// another port there is another instance, answered.
TEST (NMessengerEveryAddress, ItsOwnAddressesAtItsPortMakeNoPeer)
{
	NetworkStreamsOn streams;
	FMessenger framework;
	NMessengerSetup setup;
	setup.framework = &framework;
	setup.messagePort = 0;
	setup.broadcastPort = freeDatagramPort ({"0.0.0.0"});
	ASSERT_NE (setup.broadcastPort, 0);
	setup.broadcastTo = {"127.0.0.1"};
	setup.hostName = "EVERY-ADDRESS";
	auto* messenger = new NMessenger (setup);
	ASSERT_TRUE (messenger->start ());
	const uint16 own = messenger->getPort ();
	std::vector<std::string> ours = NLocalNetworks::hostAddresses (4);
	ours.push_back ("127.0.0.1");
	ours.push_back (loopbackPrefix () + "7");
	for (const std::string& from : ours)
	{
		std::string text = NetWire::writeDatagram (false, "Velora Dozu", "1", own, "SPOOFER", {});
		messenger->handleDatagram (text.data (), (int64)text.size (), from, 6990);
	}
	framework.dispatchPending ();
	EXPECT_EQ (messenger->countPeers (), 0);
	EXPECT_EQ (messenger->countHellos (), 0);
	std::string other = NetWire::writeDatagram (false, "Velora Dozu", "1", uint16 (own + 1), "OTHER", {});
	messenger->handleDatagram (other.data (), (int64)other.size (), "127.0.0.1", 6990);
	framework.dispatchPending ();
	EXPECT_EQ (messenger->countHellos (), 1) << "another port is another instance";
	messenger->release ();
}

// The discovery answer goes to a datagram's source, which the messenger
// sets itself: a connection that names one (a discovery message sent as a
// message) adds no peer, gets no hello sent anywhere and removes no peer.
TEST_F (NMessengerLoopback, DiscoveryForgedOverAConnectionIsNotAnswered)
{
	ASSERT_TRUE (m (1).start ());
	ASSERT_TRUE (m (1).addPeer (nodes[2]->address, 4343));
	const uint16 port = m (1).getPort ();
	auto sendRaw = [&] (const char8* receiver, FMessage* message) {
		std::string bytes;
		ASSERT_TRUE (NetWire::writeConnection (receiver, message, bytes));
		message->release ();
		SysSocket::Connection* c = SysSocket::connectFrom (nodes[1]->address.c_str (), port, outsider ().c_str (), 1000);
		ASSERT_NE (c, nullptr);
		SysSocket::send (c, bytes.data (), (int64)bytes.size ());
		SysSocket::close (c);
	};
	for (const char8* kind : {"kNetAvailableMessage", "kNetByeByeMessage"})
	{
		auto* forged = new FMessage (kind);
		forged->setString8 ("kNetDatagramSource", nodes[0]->address.c_str ());
		forged->setInt ("kMsgRemotePort", 4242);
		sendRaw (NMessenger::kNetMessengerName, forged);
		auto* bye = new FMessage ("kNetByeByeMessage");
		bye->setString8 ("kNetDatagramSource", nodes[2]->address.c_str ());
		bye->setInt ("kMsgRemotePort", 4343);
		sendRaw (NMessenger::kNetMessengerName, bye);
	}
	// Connections are read and posted in order: once this one is in, the
	// forged ones were handled.
	auto* after = new FMessage ("After");
	after->setInt ("iTcK", 5); // an arrival stamp is never a peer's
	sendRaw ("Recorder", after);
	ASSERT_TRUE (pumpUntil ([this] { return !nodes[1]->inbox.got.empty (); }));
	EXPECT_FALSE (nodes[1]->inbox.got.front ()->hasAttribute ("iTcK"));
	EXPECT_EQ (m (1).getPeers (), (std::vector<std::string> {"stmp://" + nodes[2]->address + ":4343"}));
	EXPECT_EQ (m (1).countHellos (), 0);
}

// A peer that sends faster than the main thread delivers (here: nothing is
// delivered while it sends) fills no memory: past the bound, its messages
// are dropped until those that wait are taken, and then pass again.
TEST_F (NMessengerLoopback, ArrivalsWaitingForDeliveryAreBounded)
{
	ASSERT_TRUE (m (1).start ());
	auto sendRaw = [&] (int32 index) {
		auto* message = new FMessage ("Take Started");
		message->setInt ("index", index);
		sendConnection (1, outsider (), message);
		message->release ();
	};
	const int32 extra = 36;
	for (int32 i = 0; i < NMessenger::kMaxArrivalsWaiting + extra; i++)
		sendRaw (i);
	auto until = std::chrono::steady_clock::now () + std::chrono::seconds (20);
	while (m (1).countArrivalsDropped () < extra && std::chrono::steady_clock::now () < until)
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	EXPECT_EQ (m (1).countArrivalsDropped (), extra);
	ASSERT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () >= (size_t)NMessenger::kMaxArrivalsWaiting; }));
	nodes[1]->framework.dispatchPending ();
	ASSERT_EQ (nodes[1]->inbox.got.size (), (size_t)NMessenger::kMaxArrivalsWaiting);
	EXPECT_EQ (nodes[1]->inbox.got.back ()->getInt ("index"), NMessenger::kMaxArrivalsWaiting - 1) << "the first kept";
	// Delivered, they leave room again.
	sendRaw (1000);
	ASSERT_TRUE (pumpUntil ([this] { return nodes[1]->inbox.got.size () > (size_t)NMessenger::kMaxArrivalsWaiting; }));
	EXPECT_EQ (nodes[1]->inbox.got.back ()->getInt ("index"), 1000);
	EXPECT_EQ (m (1).countArrivalsDropped (), extra);
}

// A peer that accepts a connection and never reads holds a send over a
// network; stop shuts it down instead of waiting with the main thread for
// ever. (On loopback the system's buffers may take the whole message, so
// here the test sees stop end in time with the connection still held.)
TEST_F (NMessengerLoopback, StopEndsASendToAPeerThatTakesNoBytes)
{
	// A listener whose connections take a receive buffer of a few bytes
	// from their first packet (set before listening: the seam has no option
	// for listeners).
	const int sink = ::socket (AF_INET, SOCK_STREAM, 0);
	ASSERT_GE (sink, 0);
	int small = 1024;
	ASSERT_EQ (::setsockopt (sink, SOL_SOCKET, SO_RCVBUF, &small, sizeof (small)), 0);
	sockaddr_in where {};
	where.sin_family = AF_INET;
	ASSERT_EQ (::inet_pton (AF_INET, outsider ().c_str (), &where.sin_addr), 1);
	ASSERT_EQ (::bind (sink, reinterpret_cast<sockaddr*> (&where), sizeof (where)), 0);
	ASSERT_EQ (::listen (sink, 4), 0);
	socklen_t length = sizeof (where);
	ASSERT_EQ (::getsockname (sink, reinterpret_cast<sockaddr*> (&where), &length), 0);
	const uint16 sinkPort = ntohs (where.sin_port);
	ASSERT_TRUE (m (0).start ());
	// Near the largest message taken: more than the system buffers of a
	// connection nobody reads.
	auto* big = new FMessage ("Big");
	const std::string text (49000, 'x');
	for (int32 i = 0; i < 5; i++)
		big->setString8 (("part" + std::to_string (i)).c_str (), text.c_str ());
	m (0).sendTo (outsider (), sinkPort, "Recorder", big);
	big->release ();
	pollfd waiting {sink, POLLIN, 0};
	ASSERT_EQ (::poll (&waiting, 1, 5000), 1);
	const int held = ::accept (sink, nullptr, nullptr);
	ASSERT_GE (held, 0);
	std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the sender fills the buffers
	auto stopped = std::async (std::launch::async, [this] { m (0).stop (); });
	const bool inTime = stopped.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
	EXPECT_TRUE (inTime) << "stop waited for a peer that reads nothing";
	::close (held); // lets a held send go, so the test ends either way
	::close (sink);
	stopped.wait ();
	EXPECT_FALSE (m (0).isRunning ());
}

// Discovery is for instances on our own networks: a greeting or a
// connection from elsewhere is refused silently (counted, never answered,
// no peer added), while every instance on the network still finds us.
TEST_F (NMessengerLoopback, GreetingsAndConnectionsFromOtherNetworksAreRefused)
{
	// The second's network is 127.x.y.0/30: the first (.2) and .1 lie on
	// it; the third (.4) and the outsider (.9) do not.
	const std::string prefix = loopbackPrefix ();
	const std::string insider = prefix + "1";
	NMessengerSetup narrow = setups[1];
	narrow.localNetworks = {prefix + "0/30"};
	nodes[1]->messenger->release ();
	nodes[1]->messenger = new NMessenger (narrow);
	m (1).addReachable ("Recorder");
	ASSERT_TRUE (m (1).start ());

	// An announcement from each side (the outsider's first; datagrams to one
	// socket keep their order), then a message connection from each.
	for (const std::string& from : {outsider (), insider})
	{
		SysSocket::Datagram* socket = SysSocket::openDatagram (from.c_str (), 0, false);
		ASSERT_NE (socket, nullptr);
		std::string text = NetWire::writeDatagram (false, "Velora Dozu", "1", 4001, "host-" + from, {});
		SysSocket::sendDatagram (socket, nodes[1]->address.c_str (), broadcastPort, text.data (), (int64)text.size ());
		SysSocket::close (socket);
	}
	for (const std::string& from : {outsider (), insider})
	{
		auto* message = new FMessage (from == insider ? "Inside" : "Outside");
		std::string bytes;
		ASSERT_TRUE (NetWire::writeConnection ("Recorder", message, bytes));
		message->release ();
		SysSocket::Connection* c = SysSocket::connectFrom (nodes[1]->address.c_str (), m (1).getPort (), from.c_str (), 1000);
		ASSERT_NE (c, nullptr);
		SysSocket::send (c, bytes.data (), (int64)bytes.size ());
		SysSocket::close (c);
	}
	// Once the insider's are handled, the outsider's were.
	ASSERT_TRUE (pumpUntil ([this] { return m (1).countHellos () == 1 && !nodes[1]->inbox.got.empty (); }))
	    << m (1).countHellos () << " hellos, " << nodes[1]->inbox.got.size () << " messages, " << m (1).countRefused ()
	    << " refused";
	ASSERT_EQ (nodes[1]->inbox.got.size (), 1u);
	EXPECT_TRUE (nodes[1]->inbox.got.front ()->hasId ("Inside"));
	EXPECT_EQ (m (1).countRefused (), 2);
	for (const std::string& peer : m (1).getPeers ())
		EXPECT_EQ (peer, "stmp://" + insider + ":4001");

	// Instances: the first and the second find each other; the third finds
	// the first, but its announcement and its hello to the second are refused.
	ASSERT_TRUE (m (0).start ());
	ASSERT_TRUE (m (2).start ());
	EXPECT_TRUE (pumpUntil ([this] {
		return m (0).countPeers () == 2 && m (1).getPeers () == std::vector<std::string> {url (0)} &&
		       m (2).getPeers () == std::vector<std::string> {url (0)} && m (1).countRefused () >= 3;
	})) << ::testing::PrintToString (m (1).getPeers ()) << ", " << m (1).countRefused () << " refused";
	EXPECT_EQ (m (0).countRefused (), 0);
	EXPECT_EQ (m (2).countRefused (), 0);
}

// What stop and the announcements send is taken from the host-name call and
// the interfaces: no name service is asked, which on a machine with a slow
// or missing one would hold the main thread (and quitting) for seconds.
TEST_F (NMessengerLoopback, StopAndAnnouncementsAskNoNameService)
{
	FMessenger framework;
	NMessengerSetup system = setups[0];
	system.framework = &framework;
	system.hostName.clear ();
	system.hostAddresses.clear ();
	const int32 before = SysSocket::nameLookups ();
	auto* messenger = new NMessenger (system);
	ASSERT_TRUE (messenger->start ());
	const std::string text = messenger->describeHost (false);
	messenger->stop ();
	messenger->release ();
	EXPECT_EQ (SysSocket::nameLookups (), before);

	NetWire::Announcement said;
	ASSERT_TRUE (NetWire::readDatagram (text.data (), (int64)text.size (), said)) << text;
	char8 name[128] = {};
	EXPECT_EQ (said.hostName, SysSocket::hostName (name, sizeof (name)) && name[0] ? std::string (name) : "unknown");
	EXPECT_EQ (said.addresses, NLocalNetworks::hostAddresses (NetWire::kMaxAddresses));
	for (const std::string& address : said.addresses)
		EXPECT_NE (address.rfind ("127.", 0), 0u) << address;
}
