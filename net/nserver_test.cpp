#include "net/nserver.h"

#include "net/nmessenger.h"
#include "storage/nstream.h"
#include "storage/nstream_testsupport.h"
#include "storage/syssocket.h"

#include <gtest/gtest.h>

#include <chrono>

TEST (NServer, ListensAcceptsAndEndsAWaitingAcceptAtOnce)
{
	NetworkStreamsOn streams;
	NServer server (0, 6, "127.0.0.1");
	EXPECT_EQ (server.accept (0), nullptr) << "not listening yet";
	ASSERT_TRUE (server.listen (8));
	uint16 port = server.getLocalPort ();
	ASSERT_NE (port, 0);

	SysSocket::Connection* client = SysSocket::connect ("127.0.0.1", port, 1000);
	ASSERT_NE (client, nullptr);
	NStream* accepted = server.accept (1000);
	ASSERT_NE (accepted, nullptr);
	EXPECT_EQ (accepted->getState (), 0); // a connected stream, its peer read
	EXPECT_EQ (accepted->getPeerAddress (), "127.0.0.1");
	EXPECT_EQ (SysSocket::send (client, "ok", 2), 2);
	char got[2] = {};
	EXPECT_EQ (accepted->readBytes (got, 2), 2);
	EXPECT_EQ (accepted->tellBytes (), 2);
	accepted->release ();
	SysSocket::close (client);
	EXPECT_EQ (server.accept (20), nullptr) << "nobody connects: the time is up";

	// The port is taken: a second server does not listen, and stays closed.
	NServer second (port, 6, "127.0.0.1");
	EXPECT_FALSE (second.listen (8));
	EXPECT_FALSE (second.isListening ());
	EXPECT_EQ (second.getLocalPort (), 0);
	NServer datagrams (0, 17, "127.0.0.1");
	EXPECT_FALSE (datagrams.listen (8)) << "stream sockets only";

	// The names of the bound address, as the messenger's reverse lookup gives them.
	std::string name;
	bool named = NMessenger::reverseLookup ("127.0.0.1", name);
	EXPECT_EQ (server.getHostName (), named ? name : std::string ());
	EXPECT_EQ (server.getAddressText (), named ? std::string ("127.0.0.1") : std::string ());

	server.shutdown ();
	auto before = std::chrono::steady_clock::now ();
	EXPECT_EQ (server.accept (-1), nullptr);
	EXPECT_LT (std::chrono::steady_clock::now () - before, std::chrono::seconds (1));
	server.close ();
	EXPECT_EQ (server.getLocalPort (), 0);
}
