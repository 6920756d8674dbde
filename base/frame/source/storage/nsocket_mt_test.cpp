// Sockets and network streams ended from another thread: shutdown and abort
// end a waiting accept or read at once, and the owner closes afterwards.
#include "storage/nsocket.h"

#include "storage/nstream.h"
#include "storage/nstream_testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr const char8* kThreadLoop = "127.0.0.9";

/** Runs wait on a thread, ends it with end after a moment and tells how
 * long the wait went on after end. */
template <class Wait, class End> std::chrono::steady_clock::duration endedAfter (Wait wait, End end)
{
	std::thread waiter (wait);
	std::this_thread::sleep_for (std::chrono::milliseconds (50));
	const auto start = std::chrono::steady_clock::now ();
	end ();
	waiter.join ();
	return std::chrono::steady_clock::now () - start;
}

/** A socket listening on the loop address (the caller's reference), and its port. */
NSocket* listeningOnLoop (uint16& port)
{
	auto* server = new NSocket;
	server->setBindAddress (kThreadLoop);
	std::string address;
	port = 0;
	if (server->create (NSocket::kInet, NSocket::kStream, 6) == NSocket::kOk && server->bind (0) == NSocket::kOk &&
	    server->listen (4) == NSocket::kOk)
		server->getLocalAddress (address, port);
	return server;
}

TEST (NSocketThreads, ShutdownAndAbortEndWaitsAtOnce)
{
	NetworkStreamsOn streams;
	uint16 port = 0;
	NSocket* server = listeningOnLoop (port);
	ASSERT_NE (port, 0);

	// A stream read, ended by abort.
	auto* stream = new NStream;
	ASSERT_TRUE (stream->connect (kThreadLoop, port, 6));
	NSocket* accepted = server->accept (nullptr, nullptr, true);
	ASSERT_NE (accepted, nullptr);
	char buffer[16] = {};
	int64 got = -1;
	EXPECT_LT (endedAfter ([&] { got = stream->readBytes (buffer, sizeof buffer); }, [&] { stream->abort (); }),
	           std::chrono::seconds (2));
	EXPECT_EQ (got, 0);
	EXPECT_EQ (stream->getState (), 1);

	// A waiting accept, ended by shutdown.
	NSocket* next = reinterpret_cast<NSocket*> (1);
	EXPECT_LT (endedAfter ([&] { next = server->accept (nullptr, nullptr, true); }, [&] { server->shutdown (); }),
	           std::chrono::seconds (2));
	EXPECT_EQ (next, nullptr);

	// A broadcast stream waiting for a datagram, ended by abort.
	auto* in = new NBroadcastStream (0, NBroadcastStream::kReceive);
	in->setBindAddress (kThreadLoop);
	ASSERT_TRUE (in->openPort (0));
	got = -1;
	EXPECT_LT (endedAfter ([&] { got = in->readBytes (buffer, sizeof buffer); }, [&] { in->abort (); }),
	           std::chrono::seconds (2));
	EXPECT_EQ (got, 0);

	in->release ();
	stream->release ();
	accepted->release ();
	server->release ();
}

// One wait over a listener and its connections tells each that can be
// read, and shutdown of the listener ends it from another thread.
TEST (NSocketThreads, OneWaitServesManySockets)
{
	NetworkStreamsOn streams;
	uint16 port = 0;
	NSocket* server = listeningOnLoop (port);
	ASSERT_NE (port, 0);
	NStream* clients[2] = {new NStream, new NStream};
	NSocket* sockets[3] = {server, nullptr, nullptr};
	for (int32 i = 0; i < 2; i++)
	{
		ASSERT_TRUE (clients[i]->connect (kThreadLoop, port, 6));
		sockets[i + 1] = server->accept (nullptr, nullptr, true);
		ASSERT_NE (sockets[i + 1], nullptr);
	}
	bool ready[3] = {true, true, true};
	EXPECT_EQ (NSocket::waitAnyReadable (sockets, 3, ready, 0), 0) << "nothing yet";
	EXPECT_FALSE (ready[0] || ready[1] || ready[2]);
	// Bytes on the second connection, its end on the first, a third waiting.
	ASSERT_EQ (clients[1]->writeBytes ("take", 4), 4);
	clients[0]->disconnect ();
	auto* third = new NStream;
	ASSERT_TRUE (third->connect (kThreadLoop, port, 6));
	int32 count = 0;
	for (int32 tries = 0; tries < 100 && count < 3; tries++)
		count = NSocket::waitAnyReadable (sockets, 3, ready, 2000); // each as it comes
	EXPECT_EQ (count, 3);
	EXPECT_TRUE (ready[0] && ready[1] && ready[2]);
	EXPECT_EQ (NSocket::waitAnyReadable (sockets, 3, ready, 2000, false), 2) << "accepts not watched";
	EXPECT_FALSE (ready[0]);
	char buffer[8] = {};
	EXPECT_EQ (sockets[2]->receiveWithin (buffer, sizeof buffer, 0), 4);
	EXPECT_EQ (sockets[1]->receiveWithin (buffer, sizeof buffer, 0), 0);

	// Waiting on the two (the listener's accepts not watched), ended by
	// the listener's shutdown.
	NSocket* quiet[2] = {server, sockets[2]};
	int32 result = 0;
	EXPECT_LT (endedAfter ([&] { result = NSocket::waitAnyReadable (quiet, 2, ready, -1, false); },
	                       [&] { server->shutdown (); }),
	           std::chrono::seconds (2));
	EXPECT_EQ (result, -1);

	third->release ();
	for (int32 i = 0; i < 2; i++)
	{
		clients[i]->release ();
		sockets[i + 1]->release ();
	}
	server->release ();
}

} // namespace
