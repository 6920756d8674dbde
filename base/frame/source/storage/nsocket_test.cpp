/*
 * Checks NSocket and the streams built on it over real loopback sockets, all on one thread. That
 * works because the system completes a connection into the listener's backlog before accept is
 * called, and holds sent bytes until they are read. Receiving ends bind to port 0 and the tests
 * ask for the port they got, so parallel runs do not collide. Objects made with new, and sockets
 * from accept, are given back with release; sockets on the stack close in their destructor.
 */
#include "storage/nsocket.h"

#include "storage/nstream.h"
#include "storage/nstream_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char8* kLoop = "127.0.0.9";

/** A listening stream socket on loopback. */
NSocket* listening ()
{
	auto* server = new NSocket;
	server->setBindAddress (kLoop);
	// EXPECT and not ASSERT, since googletest's ASSERT macros return without a value and so need a
	// void function. A failed set-up shows again as port 0 in localPortOf.
	EXPECT_EQ (server->create (NSocket::kInet, NSocket::kStream, 6), NSocket::kOk);
	EXPECT_EQ (server->bind (0), NSocket::kOk);
	EXPECT_EQ (server->listen (4), NSocket::kOk);
	return server;
}

uint16 localPortOf (const NSocket& socket)
{
	std::string address;
	uint16 port = 0;
	// The result code can be ignored: on failure the port is 0, which no bound socket has.
	socket.getLocalAddress (address, port);
	return port;
}

TEST (NSocket, RefusesWhatItsStateDoesNotAllow)
{
	// The last two rows each break one rule of create: an unknown family, then an unknown type.
	struct Case
	{
		int32 family, type;
		int32 result;
	} cases[] = {
	    {NSocket::kInet, NSocket::kStream, NSocket::kOk}, {NSocket::kInet, NSocket::kDatagram, NSocket::kOk},
	    {10, NSocket::kStream, NSocket::kNoDescriptor},   {NSocket::kInet, 3, NSocket::kNoDescriptor},
	};
	for (const Case& c : cases)
	{
		NSocket socket;
		EXPECT_EQ (socket.create (c.family, c.type, 0), c.result) << c.family << " " << c.type;
	}
	// Never created, so its type is 0 and it has no handle: each call below must fail in its own
	// way, be it a code, -1, 0 or true.
	NSocket none;
	EXPECT_EQ (none.bind (0), NSocket::kNoDescriptor);
	EXPECT_EQ (none.listen (4), NSocket::kNoDescriptor);
	EXPECT_EQ (none.connect (kLoop, 1), NSocket::kNoDescriptor);
	EXPECT_EQ (none.send ("a", 1), -1);
	char byte = 0;
	EXPECT_EQ (none.receive (&byte, 1), -1);
	EXPECT_EQ (none.setNonBlocking (true), -1);
	EXPECT_EQ (none.getSendBufferSize (), 0);
	EXPECT_TRUE (none.setSendBufferSize (4096)); // failed
	int32 ready = 0;
	EXPECT_TRUE (none.getAvailable (ready)); // failed
	EXPECT_FALSE (none.waitReady (NSocket::kWaitRead, -1));
	std::string address;
	// Starts as 9 so that the check for 0 proves the failed call cleared it.
	uint16 port = 9;
	EXPECT_EQ (none.getPeerAddress (address, port), NSocket::kAddressFailed);
	EXPECT_EQ (port, 0);

	NSocket datagram;
	ASSERT_EQ (datagram.create (NSocket::kInet, NSocket::kDatagram, 0), NSocket::kOk);
	EXPECT_EQ (datagram.listen (4), NSocket::kNoDescriptor); // datagrams do not listen
	// Not a dotted address, so it goes to the resolver; names under .invalid are reserved and do
	// not resolve.
	EXPECT_EQ (datagram.connect ("no such host.invalid", 7), NSocket::kConnectFailed);
	NSocket stream;
	ASSERT_EQ (stream.create (NSocket::kInet, NSocket::kStream, 6), NSocket::kOk);
	EXPECT_EQ (stream.connect (kLoop, 1), NSocket::kConnectFailed); // nobody listens on port 1
	stream.close ();
	stream.close (); // once only
	EXPECT_TRUE (stream.isClosed ());
	// Closing is final: the same object cannot be created again.
	EXPECT_EQ (stream.create (NSocket::kInet, NSocket::kStream, 6), NSocket::kNoDescriptor);
}

TEST (NSocket, ConnectsAcceptsAndMovesBytesOverLoopback)
{
	NSocket* server = listening ();
	const uint16 port = localPortOf (*server);
	ASSERT_NE (port, 0);
	// Nothing waits: a non-blocking socket without wait looks once.
	server->setNonBlocking (true);
	EXPECT_EQ (server->accept (nullptr, nullptr, false), nullptr);
	// A limit given to acceptWithin counts whatever the non-blocking flag says.
	EXPECT_EQ (server->acceptWithin (20), nullptr); // the time is up

	NSocket client;
	client.setBindAddress (kLoop); // made from this address
	ASSERT_EQ (client.create (NSocket::kInet, NSocket::kStream, 6), NSocket::kOk);
	// Succeeds although nobody has accepted yet; the connection waits in the backlog of 4.
	ASSERT_EQ (client.connect (kLoop, port), NSocket::kOk);
	std::string address;
	uint16 peerPort = 0;
	NSocket* accepted = server->accept (&address, &peerPort, true);
	ASSERT_NE (accepted, nullptr);
	EXPECT_EQ (address, kLoop);
	// The client did not choose its port, so both ends are asked and must agree.
	EXPECT_EQ (peerPort, localPortOf (client));
	EXPECT_TRUE (accepted->isNonBlocking ()); // as the listening socket
	EXPECT_EQ (client.getPeerAddress (address, peerPort), NSocket::kOk);
	EXPECT_EQ (peerPort, port);

	EXPECT_FALSE (accepted->waitReady (NSocket::kWaitRead, -1)); // nothing yet, no wait
	char nothing[4] = {};
	// receiveWithin gives -1 for time up, because 0 is kept for the end of the connection.
	EXPECT_EQ (accepted->receiveWithin (nothing, 4, 20), -1); // the time is up
	EXPECT_EQ (client.send ("abcd", 4), 4);
	EXPECT_TRUE (accepted->waitReady (NSocket::kWaitRead, 2000));
	int32 ready = 0;
	EXPECT_FALSE (accepted->getAvailable (ready));
	EXPECT_EQ (ready, 4);
	// Filled with x so that the zeros checked below can only come from receive.
	char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
	EXPECT_EQ (accepted->receive (buffer, 8), 4);
	// Both strings are given the length 8; built from plain text they would stop at the first zero
	// and the check would miss the rest.
	EXPECT_EQ (std::string (buffer, 8), std::string ("abcd\0\0\0\0", 8)); // the rest zero-filled

	// These setters return true for failure, so false is the good result.
	EXPECT_FALSE (client.setNoDelay (true));
	EXPECT_FALSE (client.setReceiveBufferSize (65536));
	// Only above 0 is checked, as a system may round or enlarge the size asked for.
	EXPECT_GT (client.getReceiveBufferSize (), 0);
	EXPECT_GT (client.getSendBufferSize (), 0);

	client.close ();
	// An orderly end reads as 0, not -1.
	EXPECT_EQ (accepted->receive (buffer, 8), 0); // the end
	accepted->release ();
	server->release ();
}

/** Counts what a stream told it. */
struct Counting : public INetTransferListener
{
	int64 bytes = 0;
	int32 calls = 0;
	// Starts at 1 for the test's own hold. The object lives on the stack, so release only counts
	// and deletes nothing; the count shows whether the stream takes and returns its reference.
	int32 references = 1;
	void onTransfer (const void*, int64 count) override { bytes += count, calls++; }
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return uint32 (++references); }
	uint32 release () override { return uint32 (--references); }
};

TEST (NStream, TellsTheListenerAndOnlyReadsMoveThePosition)
{
	NetworkStreamsOn streams;
	NSocket* server = listening ();
	auto* stream = new NStream;
	ASSERT_TRUE (stream->connect (kLoop, localPortOf (*server), 6));
	NSocket* accepted = server->accept (nullptr, nullptr, true);
	ASSERT_NE (accepted, nullptr);
	auto* other = new NStream (accepted); // around the accepted socket
	// The test lets go at once, so from here the stream's own reference keeps the socket alive.
	accepted->release ();
	EXPECT_EQ (other->getState (), 0);
	uint16 port = 0, peerPort = 0;
	stream->getLocalPort (&port);
	other->getPeerPort (&peerPort);
	EXPECT_EQ (port, peerPort);
	EXPECT_EQ (String (other->getPeerAddressText ()), String (stream->getLocalAddressText ()));

	Counting listener;
	stream->setTransferListener (&listener);
	EXPECT_EQ (listener.references, 2);
	EXPECT_EQ (stream->writeBytes ("hello", 5), 5);
	EXPECT_EQ (stream->tellBytes (), 0); // writing does not move it
	char buffer[5] = {};
	EXPECT_EQ (other->writeBytes ("abc", 3), 3);
	EXPECT_EQ (stream->readBytes (buffer, 3), 3);
	EXPECT_EQ (stream->tellBytes (), 3);
	EXPECT_EQ (stream->seekBytes (10, 0), 0);
	// One write of 5 bytes and one read of 3 make 2 calls and 8 bytes: the listener hears both
	// directions, while the position counted only the 3 read.
	EXPECT_EQ (listener.calls, 2);
	EXPECT_EQ (listener.bytes, 8);
	stream->rewind ();
	EXPECT_EQ (stream->tellBytes (), 0);
	EXPECT_EQ (stream->readSomeWithin (buffer, 5, 20), -1); // the time is up
	EXPECT_EQ (other->writeBytes ("xy", 2), 2);
	EXPECT_EQ (stream->readSomeWithin (buffer, 5, 2000), 2);
	// Counts from the rewind, so 2 and not 5; the read that ran out of time added nothing.
	EXPECT_EQ (stream->tellBytes (), 2);
	stream->clearTransferListener ();
	EXPECT_EQ (listener.references, 1);
	// The "hello" written near the start has been waiting at this end since then.
	EXPECT_EQ (other->readBytes (buffer, 5), 5);
	EXPECT_EQ (std::string (buffer, 5), "hello");
	other->abort ();
	EXPECT_EQ (other->getState (), 1);
	// After abort a stream read gives 0, where a shut NSocket would give -1.
	EXPECT_EQ (other->readBytes (buffer, 5), 0);
	other->release ();
	stream->release ();
	server->release ();
}

TEST (NUDPStream, TakesOnlyItsPeersDatagrams)
{
	NetworkStreamsOn streams;
	NSocket peer, stranger;
	for (NSocket* s : {&peer, &stranger})
	{
		s->setBindAddress (kLoop);
		ASSERT_EQ (s->create (NSocket::kInet, NSocket::kDatagram, 0), NSocket::kOk);
		ASSERT_EQ (s->bind (0), NSocket::kOk);
	}
	auto* stream = new NUDPStream;
	// The protocol number decides: 6 is refused, and 17 to the same address is taken on the next
	// line.
	EXPECT_FALSE (stream->connect (kLoop, localPortOf (peer), 6)); // not a datagram protocol
	ASSERT_TRUE (stream->connect (kLoop, localPortOf (peer), 17));
	EXPECT_EQ (stream->getState (), 0);
	EXPECT_STREQ (stream->getClassInfo ()->getParent ()->getClassName (), "NStream");

	EXPECT_EQ (stream->writeBytes ("ping", 4), 4);
	char buffer[16] = {};
	std::string from;
	uint16 fromPort = 0;
	// The ping tells the peer which address and port the stream was given, and both replies below
	// go there.
	ASSERT_EQ (peer.receiveFrom (buffer, sizeof buffer, 2000, from, fromPort), 4);
	EXPECT_EQ (std::string (buffer, 4), "ping");
	// A stranger's datagram is dropped; the peer's reply is read, cut to the count.
	EXPECT_EQ (stranger.sendTo (from.c_str (), fromPort, "spoof", 5), 5);
	// Sent after the stranger's on purpose: without the filter the read would return "spoo" first.
	EXPECT_EQ (peer.sendTo (from.c_str (), fromPort, "pong!", 5), 5);
	EXPECT_EQ (stream->readBytes (buffer, 4), 4);
	// The "!" is lost, since the part of a datagram beyond the count is not kept for the next
	// read.
	EXPECT_EQ (std::string (buffer, 4), "pong");
	EXPECT_EQ (stream->tellBytes (), 4);
	stream->release ();
}

TEST (NBroadcastStream, ReceivesAndSendsOnOnePortInItsModeOnly)
{
	NetworkStreamsOn streams;
	auto* in = new NBroadcastStream (0, NBroadcastStream::kReceive);
	in->setBindAddress (kLoop);
	ASSERT_TRUE (in->openPort (0));
	uint16 port = 0;
	in->getLocalPort (&port);
	// The sender below needs this port, so going on without it would make no sense.
	ASSERT_NE (port, 0);
	auto* out = new NBroadcastStream (port, NBroadcastStream::kSend);
	out->setBindAddress (kLoop);
	out->setDestination (kLoop); // loopback stands for the broadcast address
	ASSERT_TRUE (out->openPort (port));

	char buffer[32] = {};
	// Using a stream against its mode gives 0 at once instead of waiting.
	EXPECT_EQ (out->readBytes (buffer, sizeof buffer), 0);  // a send stream reads nothing
	EXPECT_EQ (in->writeBytes ("x", 1), 0);                 // a receive stream sends nothing
	// Holds text beforehand to show that readLine empties it even when it reads nothing.
	std::string line = "kept";
	EXPECT_EQ (in->readLine (line), 0);
	EXPECT_TRUE (line.empty ());
	// Reports success but leaves the stream open: the write below still goes out.
	EXPECT_TRUE (out->disconnect ());
	EXPECT_FALSE (out->connect (kLoop, port, 17));

	EXPECT_EQ (out->writeBytes ("hello there", 11), 11);
	EXPECT_EQ (in->readBytesWithin (buffer, 5, 2000), 5); // cut to the count
	EXPECT_EQ (std::string (buffer, 5), "hello");
	EXPECT_EQ (String (in->getPeerAddressText ()), String (u"127.0.0.9"));
	EXPECT_EQ (in->tellBytes (), 0); // the position is not touched
	// Also shows that " there", cut off by the read before, does not turn up later.
	EXPECT_EQ (in->readBytesWithin (buffer, 5, 10), 0); // the time is up
	out->release ();
	in->release ();
}

} // namespace
