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

TEST (NSocketThreads, ShutdownAndAbortEndWaitsAtOnce)
{
	NetworkStreamsOn streams;
	auto* server = new NSocket;
	server->setBindAddress (kThreadLoop);
	ASSERT_EQ (server->create (NSocket::kInet, NSocket::kStream, 6), NSocket::kOk);
	ASSERT_EQ (server->bind (0), NSocket::kOk);
	ASSERT_EQ (server->listen (4), NSocket::kOk);
	std::string address;
	uint16 port = 0;
	server->getLocalAddress (address, port);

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

} // namespace
