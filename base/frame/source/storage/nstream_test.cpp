/*
 * Runs network streams against real loopback sockets. Pair supplies a connected stream and its
 * accepted other end; the tests send raw bytes from that end and check what the stream returns,
 * counts and reports. They cover reading to the end, line splitting, a stream without a
 * connection, and the process-wide switch turned off and on again under a live connection.
 */
#include "storage/nstream.h"

#include "core/onetimeprocedure.h"
#include "storage/nsocket.h"
#include "storage/nstream_testsupport.h"
#include "storage/syssocket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A stream connected to a listener on loopback, and the accepted other end.
struct Pair
{
	Pair ()
	{
		// Port 0 lets the system choose a free port, which is then read back for the stream to
		// connect to.
		listener = SysSocket::listen ("127.0.0.9", 0, 4);
		if (!listener)
			return;
		port = SysSocket::localPort (listener);
		connected = stream->connect ("127.0.0.9", port, 6);
		// A constructor cannot use ASSERT, so failure is left in connected and other for each test
		// to check first.
		other = connected ? SysSocket::accept (listener, 5000) : nullptr;
	}
	~Pair ()
	{
		SysSocket::close (other);
		stream->release ();
		SysSocket::close (listener);
	}
	void send (const std::string& bytes) { SysSocket::send (other, bytes.data (), (int64)bytes.size ()); }
	void end ()
	{
		SysSocket::close (other);
		// Cleared so that the destructor does not close the same connection a second time.
		other = nullptr;
	}

	NetworkStreamsOn streams; // first: on before the stream connects, back after it went
	SysSocket::Listener* listener = nullptr;
	SysSocket::Connection* other = nullptr;
	// Counted by reference, hence release in the destructor and not delete.
	NStream* stream = new NStream;
	uint16 port = 0;
	bool connected = false;
};

TEST (NStream, ReadsWhatCameAndTellsTheEnd)
{
	Pair pair;
	ASSERT_TRUE (pair.connected && pair.other);
	EXPECT_EQ (pair.stream->getState (), 0);
	EXPECT_EQ (String (pair.stream->getPeerAddressText ()), String (u"127.0.0.9"));
	uint16 port = 0;
	EXPECT_EQ (pair.stream->getPeerPort (&port), kResultOk);
	EXPECT_EQ (port, pair.port);
	EXPECT_EQ (pair.stream->getLocalPort (nullptr), 2);
	EXPECT_EQ (pair.stream->getLocalPort (&port), kResultOk);
	EXPECT_NE (port, 0);
	EXPECT_FALSE (pair.stream->waitReadable (-1)); // nothing yet, and no wait
	pair.send ("abcd");
	// 0 waits without limit, so the bytes need not have arrived yet when this is called.
	EXPECT_TRUE (pair.stream->waitReadable (0));
	int32 ready = 0;
	EXPECT_EQ (pair.stream->getAvailable (&ready), kResultOk);
	EXPECT_EQ (ready, 4);
	// Needed before the read of 10 below: with only 4 bytes sent and the connection open, it would
	// block for the other 6.
	pair.end ();
	char buffer[10] = {};
	EXPECT_EQ (pair.stream->readRaw (buffer, 10), 4);
	EXPECT_EQ (pair.stream->tell (), 4);
	// At the end a further read gives 0 at once.
	EXPECT_EQ (pair.stream->readRaw (buffer, 10), 0);
	// Integers travel big-endian.
	EXPECT_EQ (pair.stream->byteOrder, kBigEndian);
	pair.stream->abort ();
	// The socket is still held, but the abort takes precedence. The wait below returns instead of
	// blocking because the flag is checked first.
	EXPECT_EQ (pair.stream->getState (), 1);
	EXPECT_FALSE (pair.stream->waitReadable (0));
}

TEST (NStream, LinesEndAtLineFeedsAndTheEnd)
{
	struct Case
	{
		std::string sent;
		std::vector<std::string> lines;
	};
	// The case with a zero byte passes its length of 3, since a string built from the bare literal
	// would stop after "x".
	const Case cases[] = {
	    {"ab\r\n", {"ab"}},
	    {"\n", {""}},
	    {"ab", {"ab"}},
	    {"one\ntwo\r\nthree", {"one", "two", "three"}},
	    {std::string ("x\0y", 3), {"x", "y"}},
	};
	for (const Case& c : cases)
	{
		Pair pair;
		ASSERT_TRUE (pair.connected && pair.other);
		pair.send (c.sent);
		pair.end ();
		std::string line;
		for (const std::string& expected : c.lines)
		{
			EXPECT_EQ (pair.stream->readLine (line), (int32)expected.size ()) << c.sent;
			EXPECT_EQ (line, expected);
		}
		// Unfinished last text such as "ab" counts as a line once; only the call after it finds no
		// byte and gives -1.
		EXPECT_EQ (pair.stream->readLine (line), -1) << c.sent;
	}
}

TEST (NStream, NotConnectedItMovesNothing)
{
	// Switched on, so the failures below come from the missing connection and not from the flag.
	NetworkStreamsOn streams;
	auto* stream = new NStream;
	IPStream* face = nullptr;
	// Adds a reference, which is why the test ends with two releases.
	ASSERT_EQ (stream->queryInterface (IPStream::iid.toTUID (), (void**)&face), kResultOk);
	EXPECT_EQ (face->getState (), 2);
	EXPECT_FALSE (face->waitReadable (-1));
	int32 ready = 7;
	EXPECT_EQ (face->getAvailable (&ready), kResultFalse);
	EXPECT_EQ (face->open ("127.0.0.9", 1, 6), kResultFalse); // nobody listens on port 1
	// Closing without a socket succeeds, as disconnect fails only while streams are off.
	EXPECT_EQ (face->close (), kResultOk);
	char buffer[4];
	EXPECT_EQ (stream->readRaw (buffer, 4), 0);
	EXPECT_EQ (stream->writeRaw ("abcd", 4), 0);
	face->release ();
	stream->release ();
}

// The program's start-up switches streams on; before that (or with the
// flag cleared) nothing connects, and a connected stream neither reads,
// writes nor waits on its socket: the bytes stay where they are.
TEST (NStream, SwitchedOffItReturnsAtOnceAndLeavesTheSocketAlone)
{
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "NStream", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "NStream", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "NSocket", 50));
	Pair pair;
	ASSERT_TRUE (pair.connected && pair.other);
	EXPECT_TRUE (NSocket::wereSocketsUsed ());
	pair.send ("in\n");
	// Makes sure the bytes have arrived before the switch goes off, so the empty reads below
	// cannot be blamed on timing.
	ASSERT_TRUE (pair.stream->waitReadable (5000));

	const bool was = NStream::setStreamsOn (false);
	EXPECT_TRUE (was);
	char buffer[8] = {};
	// Starts filled, to show that readLine clears the string even when it fails.
	std::string line = "x";
	int32 ready = 7;
	EXPECT_EQ (pair.stream->readRaw (buffer, 3), 0);
	// -1 and not 0, since 0 would claim that the stream had ended.
	EXPECT_EQ (pair.stream->readSomeWithin (buffer, 3, 0), -1);
	EXPECT_EQ (pair.stream->readLine (line), -1);
	EXPECT_TRUE (line.empty ());
	EXPECT_FALSE (pair.stream->waitReadable (0)); // 0 would wait without limit
	EXPECT_EQ (pair.stream->getAvailable (&ready), kResultFalse);
	EXPECT_EQ (ready, 7);
	EXPECT_EQ (pair.stream->writeRaw ("out", 3), 0);
	EXPECT_EQ (pair.stream->tell (), 0);
	// While off, abort must not set the cancel flag; otherwise the state would be 1 here and the
	// readLine after switching on would give -1.
	pair.stream->abort ();
	EXPECT_FALSE (pair.stream->disconnect ());
	EXPECT_EQ (pair.stream->getState (), 0) << "still connected, not aborted";
	// A new stream does not connect, though the listener listens.
	auto* other = new NStream;
	EXPECT_FALSE (other->connect ("127.0.0.9", pair.port, 6));
	EXPECT_EQ (other->open ("127.0.0.9", pair.port, 6), kResultFalse);
	other->release ();
	// Waits 200 ms for a connection that must not come.
	EXPECT_EQ (SysSocket::accept (pair.listener, 200), nullptr) << "no connection was made";
	NBroadcastStream broadcast (0, NBroadcastStream::kReceive);
	EXPECT_FALSE (broadcast.openPort (0));
	NUDPStream datagrams;
	EXPECT_FALSE (datagrams.connect ("127.0.0.9", pair.port, 17));
	// The peer got nothing.
	EXPECT_EQ (SysSocket::receiveWithin (pair.other, buffer, 8, 100), -1);

	// On again, the bytes that came are all still there.
	NStream::setStreamsOn (true);
	// The line feed is consumed but not counted: "in\n" gives 2.
	EXPECT_EQ (pair.stream->readLine (line), 2);
	EXPECT_EQ (line, "in");
	EXPECT_EQ (pair.stream->writeRaw ("out", 3), 3);
	EXPECT_EQ (SysSocket::receiveWithin (pair.other, buffer, 8, 5000), 3);
}

} // namespace
