// Network messaging against what a user would write instead:
// - 10,000 messages of 1 KB through two messengers over loopback, against a
//   plain socket loop doing the same connect, send and close of the same
//   bytes (a server thread reading each connection to its end);
// - 100,000 discovery datagrams read, against a plain split of the texts at
//   their spaces.
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "net/netwire.h"
#include "net/nmessenger.h"
#include "storage/nstream_testsupport.h"
#include "storage/syssocket.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two pairs of benchmarks, each setting the program's own networking code against a hand-written
// equivalent. The first pair moves the same message over loopback: one side through two
// messengers, where the sending loop also dispatches what arrives, the other through raw
// connections read by a server thread that reports back through an atomic counter. Both count a
// message only once it has been received, so an iteration ends with the last arrival, not the last
// send. The second pair runs over one set of prepared texts, so only the reading differs.
constexpr int32 kMessages = 10000;
constexpr int32 kInFlight = 60; // below the sender's queue limit: nothing is dropped

// The caller owns the returned message and has to release it.
FMessage* kilobyteMessage ()
{
	auto* message = new FMessage ("Meter Levels");
	message->setString8 ("levels", std::string (1000, 'x').c_str ());
	message->setInt ("track", 1);
	return message;
}

class Counter : public CmObject
{
public:
	int32 handleMessage (FMessage*) override { return ++count; }
	int32 count = 0;
};

void BM_MessengerLoopback (benchmark::State& state)
{
	// Declared first so that it is destroyed last, after both frameworks.
	NetworkStreamsOn streams;
	FMessenger senderSide, receiverSide;
	NMessengerSetup setup;
	// No fixed port: the sending loop asks the receiver for the one it got.
	setup.messagePort = 0;
	setup.broadcastPort = 0;
	setup.broadcastTo = {"127.0.0.1"};
	setup.framework = &senderSide;
	setup.bindAddress = "127.0.0.2";
	setup.hostName = "BENCH-A";
	auto* sender = new NMessenger (setup);
	setup.framework = &receiverSide;
	setup.bindAddress = "127.0.0.3";
	setup.hostName = "BENCH-B";
	auto* receiver = new NMessenger (setup);
	Counter sink;
	receiverSide.registerReceiver ("Sink", &sink);
	receiver->addReachable ("Sink");
	if (!sender->start () || !receiver->start ())
	{
		state.SkipWithError ("loopback addresses not available");
		return;
	}
	FMessage* message = kilobyteMessage ();
	for (auto _ : state)
	{
		// Both the window and the end of the loop are measured against this count, so it starts
		// again with each iteration.
		sink.count = 0;
		int32 sent = 0;
		while (sink.count < kMessages)
		{
			// With 60 sent and none handled the window is closed; once 5 have been handled, 5 more
			// may go. After the last send the outer loop only dispatches until the count reaches
			// 10,000.
			while (sent < kMessages && sent - sink.count < kInFlight)
			{
				sender->sendTo ("127.0.0.3", receiver->getPort (), "Sink", message);
				sent++;
			}
			receiverSide.dispatchPending ();
			std::this_thread::yield ();
		}
	}
	state.SetItemsProcessed (state.iterations () * kMessages);
	message->release ();
	sender->release ();
	receiver->release ();
	// The sink is destroyed before receiverSide, being declared after it, so its registration has
	// to go first.
	receiverSide.unregisterReceiver ("Sink");
}
// Wall time, because much of the work happens outside the measuring thread. One iteration is
// already 10,000 messages.
BENCHMARK (BM_MessengerLoopback)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime ();

void BM_PlainSocketLoop (benchmark::State& state)
{
	FMessage* message = kilobyteMessage ();
	std::string bytes;
	// Written once, outside the timing: the loop below pays for the transport alone, not for
	// forming the bytes.
	NetWire::writeConnection ("Sink", message, bytes);
	message->release ();
	// Addresses of its own: the ports the other benchmark's connections
	// leave waiting are not in its way.
	// A deep backlog: a full one drops connection requests, which then wait a
	// second to be sent again.
	SysSocket::Listener* listener = SysSocket::listen ("127.0.0.5", 0, 4096);
	if (!listener)
	{
		state.SkipWithError ("loopback addresses not available");
		return;
	}
	const uint16 port = SysSocket::localPort (listener);
	std::atomic<int32> received {0};
	std::atomic<bool> stop {false};
	std::thread server ([&] {
		std::vector<char> buffer (16384);
		while (!stop.load ())
		{
			SysSocket::Connection* connection = SysSocket::accept (listener, -1);
			if (!connection)
				continue;
			std::string got;
			int64 n = 0;
			// The client's close ends this loop, so a message is counted only after its last byte
			// has been read.
			while ((n = SysSocket::receive (connection, buffer.data (), (int64)buffer.size ())) > 0)
				got.append (buffer.data (), (size_t)n);
			SysSocket::close (connection);
			benchmark::DoNotOptimize (got.data ());
			received.fetch_add (1);
		}
	});
	for (auto _ : state)
	{
		received = 0;
		for (int32 i = 0; i < kMessages; i++)
		{
			SysSocket::Connection* connection = SysSocket::connectFrom ("127.0.0.5", port, "127.0.0.4", 2000);
			if (!connection)
			{
				state.SkipWithError ("a connection failed");
				break;
			}
			SysSocket::send (connection, bytes.data (), (int64)bytes.size ());
			SysSocket::close (connection);
		}
		// After a failed connection the count can't reach kMessages; the error check is what ends
		// the wait then.
		while (received.load () < kMessages && !state.error_occurred ())
			std::this_thread::yield ();
	}
	state.SetItemsProcessed (state.iterations () * kMessages);
	// The order matters: stop is set before the shutdown gets the thread out of accept, so its
	// next test ends the loop. The listener is closed only after the join, when the thread no
	// longer uses it.
	stop = true;
	SysSocket::shutdown (listener);
	server.join ();
	SysSocket::close (listener);
}
BENCHMARK (BM_PlainSocketLoop)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime ();

std::vector<std::string> datagrams ()
{
	std::vector<std::string> texts;
	// The remainders vary the fields: i = 250 gives port 6250 and the host "studio-56".
	for (int32 i = 0; i < 100000; i++)
		texts.push_back (NetWire::writeDatagram (i % 7 == 0, "Velora Dozu", "1.1", uint16 (6000 + i % 1000),
		                                         "studio-" + std::to_string (i % 97), {"192.168.1." + std::to_string (i % 250)}));
	return texts;
}

void BM_DatagramReader (benchmark::State& state)
{
	const std::vector<std::string> texts = datagrams ();
	for (auto _ : state)
	{
		int32 taken = 0;
		for (const std::string& text : texts)
		{
			NetWire::Announcement said;
			taken += NetWire::readDatagram (text.data (), (int64)text.size (), said) ? 1 : 0;
			benchmark::DoNotOptimize (said.port);
		}
		benchmark::DoNotOptimize (taken);
	}
	state.SetItemsProcessed (state.iterations () * (int64)texts.size ());
}
BENCHMARK (BM_DatagramReader)->Unit (benchmark::kMillisecond);

void BM_PlainSplit (benchmark::State& state)
{
	const std::vector<std::string> texts = datagrams ();
	for (auto _ : state)
	{
		size_t fields = 0;
		for (const std::string& text : texts)
		{
			std::vector<std::string> parts;
			size_t at = 0;
			const size_t end = text.size () - 1; // without the NUL
			// For "a b" plus its NUL, end is 3: the first pass takes "a" and moves to 2, the
			// second finds no space, takes "b" up to end and moves to 4, which stops the loop.
			while (at <= end)
			{
				size_t space = text.find (' ', at);
				if (space == std::string::npos || space > end)
					space = end;
				parts.emplace_back (text, at, space - at);
				at = space + 1;
			}
			fields += parts.size ();
			benchmark::DoNotOptimize (parts.data ());
		}
		benchmark::DoNotOptimize (fields);
	}
	state.SetItemsProcessed (state.iterations () * (int64)texts.size ());
}
BENCHMARK (BM_PlainSplit)->Unit (benchmark::kMillisecond);

} // namespace
