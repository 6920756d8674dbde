#include "net/nmessenger.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/fworkerthread.h"
#include "core/onetimeprocedure.h"
#include "net/netwire.h"
#include "net/nlocalnetworks.h"
#include "net/nmessage.h"
#include "net/nserver.h"
#include "objects/cmstring.h"
#include "storage/furl.h"
#include "storage/nsocket.h"
#include "storage/nstream.h"
#include "storage/syssocket.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

DEFINE_FCLASS (NMessenger, &CmObject::metaClass, 0);

namespace {

std::mutex singletonLock;
NMessenger* singleton = nullptr;
// Cleared for the process when the host's own address has no name.
std::atomic<bool> reverseLookups {true};

int64 nowMs ()
{
	using namespace std::chrono;
	return duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ();
}

std::string upper (std::string text)
{
	for (char& c : text)
		if (c >= 'a' && c <= 'z')
			c = char (c - 'a' + 'A');
	return text;
}

std::string peerKey (const std::string& address, uint16 port)
{
	return address + ":" + std::to_string (port);
}

// A text attribute set by us (string object) or by a peer (text).
std::string textOf (FMessage* message, const char8* name)
{
	if (CmObject* object = message->getCmObject (name, "CmString"))
		if (const char8* text = static_cast<CmString*> (object)->text8 ())
			return text;
	const char8* text = message->getString8 (name);
	return text ? text : "";
}

// Whether an address at that port reaches the messenger's own message
// server (listening on ours): the test for many addresses, the interfaces
// read once. Bound to one address, only that one does; bound to all, every
// address of this host (the whole loopback too).
std::function<bool (const std::string&)> ownAddresses (const NMessengerSetup& setup, uint16 port, uint16 ours)
{
	if (port == 0 || port != ours)
		return [] (const std::string&) { return false; };
	if (!setup.bindAddress.empty () && setup.bindAddress != "0.0.0.0")
		return [bound = setup.bindAddress] (const std::string& address) { return address == bound; };
	std::vector<std::string> own = NLocalNetworks::hostAddresses (NLocalNetworks::kMaxNetworks);
	own.insert (own.end (), setup.hostAddresses.begin (), setup.hostAddresses.end ());
	return [own = std::move (own)] (const std::string& address) {
		return address.rfind ("127.", 0) == 0 || address == "0.0.0.0" ||
		       std::find (own.begin (), own.end (), address) != own.end ();
	};
}

// The datagrams looked at within each second. A source address proven by
// a connection (one it made to us, or we to it: a forged source makes
// none) has a share of its own, kDatagramsPerSource, outside the budget of
// the rest: a flood under forged addresses costs at most kDatagramsPerSecond
// in all and leaves a real peer's announcements and good-byes their share
// (mend: forged sources used the whole budget, a peer's good-bye waited
// for a second they left free). The others share kDatagramsPerSecond, at
// most kDatagramsPerSource of one. Only sources let through are kept: at
// most kDatagramsPerSecond unproven and kMaxProvenSources proven ones.
class DatagramShare
{
public:
	bool admit (const std::string& source, bool proven, int64 now)
	{
		if (now - windowStart >= 1000 || now < windowStart)
		{
			windowStart = now;
			total = 0;
			bySource.clear ();
		}
		if (!proven && total >= NMessenger::kDatagramsPerSecond)
			return false;
		auto found = bySource.find (source);
		if (found != bySource.end () && found->second >= NMessenger::kDatagramsPerSource)
			return false;
		if (found == bySource.end ())
			found = bySource.emplace (source, 0).first;
		found->second++;
		if (!proven)
			total++;
		return true;
	}

private:
	int64 windowStart = 0;
	int32 total = 0;
	std::map<std::string, int32> bySource;
};

void forwardToPeers (const char8* receiverName, FMessage* message)
{
	std::lock_guard<std::mutex> guard (singletonLock);
	if (singleton && singleton->isRunning ())
		singleton->sendToAllPeers (receiverName, message);
}

// The class by name, as the registry makes it; the shut-down hook releases
// the program's messenger (whoever else still holds it keeps it alive).
ONE_TIME_SHUTDOWN (shutDownNetMessenger, "NMessenger", 50)
{
	NMessenger* messenger = nullptr;
	{
		std::lock_guard<std::mutex> guard (singletonLock);
		messenger = singleton;
		if (messenger)
			messenger->addRef ();
	}
	if (messenger)
	{
		messenger->stop ();
		messenger->release ();
	}
	return true;
}

} // namespace

// One thread running a function ("Network Message Receiver", "Network
// Broadcast Receiver", "Important Message").
class NMessenger::Worker : public FThread
{
public:
	Worker (const char* name, std::function<void ()> body) : FThread (name), body (std::move (body)) {}
	int32 run () override
	{
		body ();
		return 0;
	}

private:
	std::function<void ()> body;
};

// One peer's bounded queue of encoded connections and its thread.
struct NMessenger::Sender
{
	std::string address;
	uint16 port = 0;
	std::deque<std::string> queue; // under senderLock
	std::condition_variable wake;
	bool stop = false; // under senderLock
	bool done = false; // under senderLock
	// The connection being made or written, so that stop can end a send
	// to a peer that takes no bytes (under senderLock; on the sender's stack).
	NSocket* current = nullptr;
	std::unique_ptr<Worker> thread;
};

struct NMessenger::Sockets
{
	NServer* server = nullptr; // one reference
	NBroadcastStream* discovery = nullptr; // one reference, receive mode
};

// The own name's look-up of start: the host name turned into its first
// address and that back into a name; when the address has none, reverse
// lookups are off for the process from then on.
class NMessenger::OwnNameWork : public FWorkClass
{
public:
	explicit OwnNameWork (std::string hostName) : hostName (std::move (hostName)) {}
	void execute (int64) override
	{
		std::string address, name;
		if (!cancelled.load () && resolveAddress (hostName, address) && !cancelled.load () &&
		    !reverseLookup (address, name))
			reverseLookups.store (false);
	}
	void dispose () override { delete this; }
	void abort () override { cancelled.store (true); }

private:
	std::string hostName;
	std::atomic<bool> cancelled {false};
};

// Counts the messages from connections that were posted and not yet
// delivered: after each such message the receiver posts a marker to the
// gate, which reaches it right after the message (posted messages are
// delivered in order). No name leads to it, so no peer can post a marker.
class NMessenger::ArrivalGate : public CmObject
{
public:
	static constexpr const char8* kDelivered = "Delivered";
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId (kDelivered))
			waiting.fetch_sub (1);
		return 1;
	}
	std::atomic<int32> waiting {0};
};

NMessenger::NMessenger (const NMessengerSetup& given)
: setup (given), localNetworks (std::make_unique<NLocalNetworks> (given.localNetworks)), arrivals (new ArrivalGate)
{
	{
		std::lock_guard<std::mutex> guard (singletonLock);
		if (!singleton)
			singleton = this;
	}
	reachable.insert (kNetMessengerName);
	if (FMessenger* messenger = framework ())
	{
		named = messenger->registerReceiver (kNetMessengerName, this);
		listenerGroup = messenger->newGroup ();
		messenger->addToGroup (listenerGroup, this);
	}
}

NMessenger::~NMessenger ()
{
	stop ();
	{
		std::lock_guard<std::mutex> guard (nameServerLock);
		if (nameServer)
			nameServer->terminate ();
		nameServer = nullptr;
	}
	{
		std::lock_guard<std::mutex> guard (singletonLock);
		if (singleton == this)
			singleton = nullptr;
	}
	if (FMessenger* messenger = framework ())
	{
		if (named)
			messenger->unregisterReceiver (kNetMessengerName);
		messenger->removeFromGroup (listenerGroup, this);
		messenger->removeGroup (listenerGroup);
		messenger->removeMessages (this);
		messenger->removeMessages (arrivals);
	}
	arrivals->release ();
}

NMessenger* NMessenger::instance ()
{
	std::lock_guard<std::mutex> guard (singletonLock);
	return singleton;
}

FMessenger* NMessenger::framework () const
{
	return setup.framework ? setup.framework : FMessenger::instance ();
}

int64 NMessenger::now () const
{
	return setup.clock ? setup.clock () : nowMs ();
}

std::string NMessenger::getHostName () const
{
	if (!setup.hostName.empty ())
		return upper (setup.hostName);
	char8 name[1024] = {};
	return SysSocket::hostName (name, sizeof (name)) ? upper (name) : std::string ();
}

bool NMessenger::reverseLookup (const std::string& address, std::string& out)
{
	char8 name[1024] = {};
	if (reverseLookups.load () && NetWire::isDottedAddress (address) &&
	    SysSocket::reverseLookup (address.c_str (), name, sizeof (name)))
	{
		out = name;
		return true;
	}
	out = address;
	return false;
}

bool NMessenger::resolveAddress (const std::string& name, std::string& out)
{
	char8 found[1][16] = {};
	if (SysSocket::resolveIPv4 (name.c_str (), found, 1) < 1)
		return false;
	out = found[0];
	return true;
}

bool NMessenger::start (bool lookUpOwnName)
{
	if (running.load ())
		return true;
	// The own name's look-ups wait on the name service: they go to the
	// "Name Server" worker, and start answers at once.
	if (lookUpOwnName)
		queueNameWork (new OwnNameWork (getHostName ()));
	serverPort.store (0);
	auto made = std::make_unique<Sockets> ();
	// A backlog deeper than a burst from a few peers (each sends its queue
	// one connection after the other): a full backlog drops connection
	// requests, which the senders then wait a second or more to repeat.
	made->server = new NServer (setup.messagePort, 6, setup.bindAddress);
	bool listening = made->server->listen (kListenBacklog);
	if (listening)
	{
		made->discovery = new NBroadcastStream (setup.broadcastPort, NBroadcastStream::kReceive);
		made->discovery->setBindAddress (setup.bindAddress);
		if (!made->discovery->openPort (setup.broadcastPort))
		{
			made->discovery->release ();
			made->discovery = nullptr;
		}
	}
	if (!listening || !made->discovery)
	{
		made->server->release ();
		serverPort.store (65535);
		return false;
	}
	serverPort.store (made->server->getLocalPort ());
	sockets = std::move (made);
	stopping.store (false);
	if (!named && framework ())
		named = framework ()->registerReceiver (kNetMessengerName, this);
	messageThread = std::make_unique<Worker> ("Network Message Receiver", [this] { runMessageReceiver (); });
	broadcastThread = std::make_unique<Worker> ("Network Broadcast Receiver", [this] { runBroadcastReceiver (); });
	messageThread->setPriority (1);
	broadcastThread->setPriority (0);
	running.store (true);
	bool started = messageThread->start ();
	started = broadcastThread->start () && started;
	if (instance () == this)
		FMessenger::setNetworkForward (&forwardToPeers);
	if (!started)
	{
		stop ();
		return false;
	}
	return true;
}

void NMessenger::stop ()
{
	if (!sockets)
		return;
	if (instance () == this)
		FMessenger::setNetworkForward (nullptr);
	// Shut down: every waiting accept, read and receive returns at once.
	stopping.store (true);
	sockets->server->shutdown ();
	sockets->discovery->abort ();
	// Join the receivers and the senders (a send under way is shut down) ...
	if (messageThread)
		messageThread->join ();
	if (broadcastThread)
		broadcastThread->join ();
	messageThread.reset ();
	broadcastThread.reset ();
	reapSenders (true);
	// ... say good-bye last: nothing of ours (a hello held up by a slow
	// connect) reaches a peer after it has forgotten us ...
	sayGoodbye ();
	// ... then close.
	sockets->server->release (); // closes
	sockets->discovery->release (); // closes
	sockets.reset ();
	running.store (false);
	if (named)
	{
		if (FMessenger* messenger = framework ())
			messenger->unregisterReceiver (kNetMessengerName);
		named = false;
	}
}

// One connection the message receiver reads: its bytes so far and its
// limits (the setup's clock).
struct NMessenger::Reading
{
	NStream* connection = nullptr; // one reference
	std::string address;
	uint16 port = 0;
	int64 stamp = 0;
	std::string bytes;
	int64 deadline = 0; // the whole message by then
	int64 lastByte = 0; // and no pause longer than kReadPauseMs
};

namespace {

// The connections of that source address among those.
template <typename Entries>
int32 readingOf (const Entries& entries, const std::string& address)
{
	return (int32)std::count_if (entries.begin (), entries.end (), [&address] (const auto& other) { return other.address == address; });
}

} // namespace

void NMessenger::runMessageReceiver ()
{
	// Every connection is read at once, as its bytes come: one wait over
	// the listener and all of them, so a peer that is slow or sends nothing
	// holds no other peer's message (mend: one connection at a time, each
	// waited for up to 3 s, let one silent peer delay all the others).
	std::vector<Reading> reading;
	// Connections of a source past its share of those read, accepted in
	// order and read in turn as its others end (mend: they were closed
	// unread and their messages lost, though several instances on one host
	// each send from its address); each waits at most kReadLimitMs.
	std::vector<Reading> waiting;
	std::vector<NStream*> streams;
	std::unique_ptr<bool[]> ready = std::make_unique<bool[]> ((size_t)kMaxConnectionsReading);
	int64 acceptPausedUntil = 0; // system time: a pause against a spin, no peer's limit
	auto finish = [this] (Reading& entry, bool ended, bool givenUp) {
		if (givenUp)
			connectionsGivenUp.fetch_add (1);
		// Read to its end, it leaves nothing waiting behind it: one
		// connection per message never uses up the ports.
		if (ended)
			entry.connection->closeAfterEnd ();
		entry.connection->release (); // closes
		entry.connection = nullptr;
	};
	while (!stopping.load ())
	{
		// The wait lasts until the nearest limit of a connection being read
		// (or the end of a pause after a failed accept); without either, until
		// something comes or stop.
		const int64 current = now ();
		int64 wait = -1;
		for (const Reading& entry : reading)
		{
			const int64 limit = std::min (entry.deadline, entry.lastByte + kReadPauseMs) - current;
			wait = wait < 0 ? limit : std::min (wait, limit);
		}
		for (const Reading& entry : waiting)
			wait = wait < 0 ? entry.deadline - current : std::min (wait, entry.deadline - current);
		const int64 systemNow = nowMs ();
		const bool acceptsWatched = (int32)reading.size () < kMaxConnectionsReading && systemNow >= acceptPausedUntil;
		if (systemNow < acceptPausedUntil)
			wait = wait < 0 ? acceptPausedUntil - systemNow : std::min (wait, acceptPausedUntil - systemNow);
		streams.clear ();
		for (const Reading& entry : reading)
			streams.push_back (entry.connection);
		bool acceptReady = false;
		const int32 waited = sockets->server->waitReadable (streams.data (), (int32)streams.size (), ready.get (),
		                                                    acceptsWatched, acceptReady,
		                                                    wait < 0 ? -1 : (int32)std::clamp<int64> (wait, 1, 60000));
		if (stopping.load ())
			break; // shut down
		if (waited < 0)
		{
			// The wait failed without stop: a pause, in steps stop ends at
			// once, rather than a spin.
			for (int32 paused = 0; paused < kAcceptRetryMs && !stopping.load (); paused += 10)
				std::this_thread::sleep_for (std::chrono::milliseconds (10));
			continue;
		}
		// What came: bytes, an end or a failure of each connection ready,
		// read without waiting.
		const int64 at = now ();
		char8 chunk[16384];
		for (size_t i = 0; i < reading.size (); i++)
		{
			if (!ready[i])
				continue;
			Reading& entry = reading[i];
			const int64 n = entry.connection->readSomeWithin (chunk, sizeof (chunk), 0);
			if (n < 0 || (n > 0 && (int64)entry.bytes.size () + n > NetWire::kMaxConnectionBytes))
				finish (entry, false, n > 0);
			else if (n == 0)
			{
				deliver (entry);
				finish (entry, true, false);
			}
			else
			{
				entry.bytes.append (chunk, (size_t)n);
				entry.lastByte = at;
			}
		}
		// Those past their time or pause are given up.
		for (Reading& entry : reading)
			if (entry.connection && (at >= entry.deadline || at >= entry.lastByte + kReadPauseMs))
				finish (entry, false, true);
		reading.erase (std::remove_if (reading.begin (), reading.end (), [] (const Reading& entry) { return !entry.connection; }),
		               reading.end ());
		// Those waiting take the places freed, in the order they came; a
		// wait past its time is given up.
		for (Reading& entry : waiting)
		{
			if ((int32)reading.size () < kMaxConnectionsReading && readingOf (reading, entry.address) < kMaxReadingPerSource)
			{
				entry.deadline = at + kReadLimitMs;
				entry.lastByte = at;
				reading.push_back (std::move (entry));
				entry.connection = nullptr;
			}
			else if (at >= entry.deadline)
				finish (entry, false, true);
		}
		waiting.erase (std::remove_if (waiting.begin (), waiting.end (), [] (const Reading& entry) { return !entry.connection; }),
		               waiting.end ());
		if (!acceptReady)
			continue;
		NStream* connection = sockets->server->accept (0);
		if (!connection)
		{
			// A connection waits that accept cannot take (the process has no
			// descriptor left): the wait would answer at once again, so the
			// listener rests a while rather than spin.
			if (!stopping.load ())
				acceptPausedUntil = nowMs () + kAcceptRetryMs;
			continue;
		}
		Reading entry;
		entry.connection = connection;
		entry.address = connection->getPeerAddress ();
		connection->getPeerPort (&entry.port);
		// Without its address, or from elsewhere than our networks: closed
		// unread (never answered). One source has a share of the
		// connections read at once: further ones wait their turn, as many
		// again; past those, they are closed unread.
		if (entry.address.empty () || entry.address == " " || !fromLocalNetwork (entry.address))
		{
			finish (entry, false, false);
			continue;
		}
		const bool mustWait = readingOf (reading, entry.address) >= kMaxReadingPerSource;
		if (mustWait && (readingOf (waiting, entry.address) >= kMaxReadingPerSource || (int32)waiting.size () >= kMaxConnectionsReading))
		{
			finish (entry, false, true);
			continue;
		}
		if (StampProvider provider = stampProvider.load ())
			if (!provider (entry.stamp))
				entry.stamp = 0;
		const int64 taken = now ();
		entry.deadline = taken + kReadLimitMs;
		entry.lastByte = taken;
		(mustWait ? waiting : reading).push_back (std::move (entry));
	}
	for (Reading& entry : reading)
		finish (entry, false, false);
	for (Reading& entry : waiting)
		finish (entry, false, false);
}

void NMessenger::deliver (Reading& entry)
{
	std::string name;
	FMessage* message = NetWire::readConnection (entry.bytes.data (), (int64)entry.bytes.size (), name);
	FMessenger* messenger = framework ();
	if (!message)
		return;
	if (stopping.load () || !messenger || !isReachable (name))
	{
		message->release ();
		return;
	}
	// What only this side knows: where the bytes came from. A datagram's
	// source is ours to set (the discovery answers go to it), never a peer's.
	message->removeAttribute ("kNetDatagramSource");
	message->removeAttribute ("iTcK"); // the arrival stamp is ours too
	markProven (entry.address); // a message read whole: a real source
	message->setObject ("kMsgRemoteIPAddr", new CmString (entry.address.c_str ()), true);
	message->setInt ("kMsgRemotePort", entry.port);
	if (entry.stamp != 0)
		message->setInt ("iTcK", entry.stamp);
	// A peer that sends faster than the main thread delivers (or while it is
	// busy) would fill memory with posted messages: past the bound, they
	// are dropped until the receivers have taken those that wait.
	if (arrivals->waiting.load () >= kMaxArrivalsWaiting)
	{
		message->release ();
		arrivalsDropped.fetch_add (1);
		return;
	}
	arrivals->waiting.fetch_add (1);
	messenger->postTo (name.c_str (), message, false);
	messenger->post (arrivals, new FMessage (ArrivalGate::kDelivered));
}

void NMessenger::runBroadcastReceiver ()
{
	announce ();
	char8 buffer[NetWire::kDatagramBuffer];
	DatagramShare share;
	while (!stopping.load ())
	{
		// Waits until a datagram comes or stop aborts the stream (0 then).
		const int64 n = sockets->discovery->readBytes (buffer, sizeof (buffer));
		if (stopping.load () || sockets->discovery->isCanceled ())
			break;
		if (n <= 0)
			continue;
		// A flood is read and dropped: at most so many a second are looked
		// at, and a share of them of each source.
		const std::string from = sockets->discovery->getPeerAddress ();
		if (!share.admit (from, isProven (from), now ()))
			continue;
		uint16 fromPort = 0;
		sockets->discovery->getPeerPort (&fromPort);
		handleDatagram (buffer, n, from, fromPort);
	}
}

std::string NMessenger::describeHost (bool goodbye) const
{
	std::string host = setup.hostName;
	std::vector<std::string> addresses = setup.hostAddresses;
	if (host.empty ())
	{
		// The host-name call and the interfaces' own addresses: neither asks
		// a name service, so this never waits (it runs on the main thread
		// in stop). Without a name the text says "unknown".
		char8 name[128] = {};
		if (SysSocket::hostName (name, sizeof (name)) && name[0])
			host = name;
		addresses = NLocalNetworks::hostAddresses (NetWire::kMaxAddresses);
	}
	std::string text =
	    NetWire::writeDatagram (goodbye, setup.programName, setup.programVersion, getPort (), host, addresses);
	if (!text.empty () && text.back () == '\0')
		text.pop_back ();
	return text;
}

void NMessenger::broadcastDatagram (bool goodbye)
{
	std::string text = describeHost (goodbye);
	text.push_back ('\0');
	auto* out = new NBroadcastStream (setup.broadcastPort, NBroadcastStream::kSend);
	out->setBindAddress (setup.bindAddress);
	if (out->openPort (setup.broadcastPort))
	{
		if (setup.broadcastTo.empty ())
			out->writeBytes (text.data (), (int64)text.size ());
		for (const std::string& to : setup.broadcastTo)
		{
			out->setDestination (to);
			out->writeBytes (text.data (), (int64)text.size ());
		}
	}
	out->release (); // closes
}

// One look-up of lookupHostNameAsync: the worker runs it, then disposes it
// (also when it is dropped unrun), which lets the target go.
class NMessenger::NetNameWork : public FWorkClass
{
public:
	NetNameWork (NMessenger& owner, std::string address, CmObject* target)
	: owner (owner), address (std::move (address)), target (target)
	{
		target->addRef ();
	}

	void execute (int64) override
	{
		std::string host;
		NMessenger::reverseLookup (address, host);
		if (cancelled.load ())
			return;
		// Our reference and the one just taken: a third means someone still
		// holds the target and will see the answer.
		uint32 holders = target->addRef ();
		target->release ();
		FMessenger* messenger = owner.framework ();
		if (holders < 3 || !messenger)
			return;
		auto* result = new FMessage ("IpToNameResult");
		result->setString8 ("IP", address.c_str ());
		result->setString8 ("Host", host.c_str ());
		messenger->post (target, result);
	}
	void dispose () override
	{
		target->release ();
		delete this;
	}
	void abort () override { cancelled.store (true); }

private:
	NMessenger& owner;
	std::string address;
	CmObject* target;
	std::atomic<bool> cancelled {false};
};

bool NMessenger::queueNameWork (FWorkClass* work)
{
	std::lock_guard<std::mutex> guard (nameServerLock);
	if (!nameServer)
		nameServer = new FWorkerThread ("Name Server", 0);
	if (nameServer->countQueued () < kMaxNameLookups && nameServer->addJob (work, 0))
		return true;
	work->dispose ();
	return false;
}

bool NMessenger::lookupHostNameAsync (const char8* address, CmObject* target)
{
	if (!address || !*address || !target)
		return false;
	return queueNameWork (new NetNameWork (*this, address, target));
}

void NMessenger::markProven (const std::string& address)
{
	std::lock_guard<std::mutex> guard (provenLock);
	if (std::find (proven.begin (), proven.end (), address) != proven.end ())
		return;
	if ((int32)proven.size () >= kMaxProvenSources)
		proven.erase (proven.begin ()); // the longest known goes first
	proven.push_back (address);
}

bool NMessenger::isProven (const std::string& address) const
{
	std::lock_guard<std::mutex> guard (provenLock);
	return std::find (proven.begin (), proven.end (), address) != proven.end ();
}

bool NMessenger::fromLocalNetwork (const std::string& address)
{
	if (localNetworks->contains (address))
		return true;
	refused.fetch_add (1);
	return false;
}

void NMessenger::handleDatagram (const void* bytes, int64 count, const std::string& from, uint16 fromPort)
{
	// From elsewhere than our networks: not read, never answered.
	if (!fromLocalNetwork (from))
		return;
	NetWire::Announcement said;
	if (!NetWire::readDatagram (bytes, count, said))
		return;
	std::string own = getHostName ();
	if (!own.empty () && upper (said.hostName) == own)
		return; // this host
	// Our own address and message port under another host's name: not sent
	// by us (ours carry our name), so a forged source; answering it would
	// make this instance its own peer.
	const auto ours = ownAddresses (setup, said.port, getPort ()); // the interfaces read once
	if (ours (from))
		return;
	// The address the description names first, else the source; an
	// address of ours at our port is never handed on as another instance's.
	std::string remote = said.addresses.empty () || ours (said.addresses.front ()) ? from : said.addresses.front ();
	const char8* kind = said.goodbye ? "kNetByeByeMessage" : "kNetAvailableMessage";
	auto* first = new FMessage (kind);
	first->setObject ("kNetProgramName", new CmString (said.programName.c_str ()), true);
	first->setObject ("kNetProgramVersion", new CmString (said.version.c_str ()), true);
	first->setInt ("kMsgRemotePort", said.port);
	first->setObject ("Sender", new CmString (said.hostName.c_str ()), true);
	first->setObject ("kMsgRemoteIPAddr", new CmString (remote.c_str ()), true);
	// Where it really came from: the only address this messenger answers.
	first->setObject ("kNetDatagramSource", new CmString (from.c_str ()), true);
	(void)fromPort;
	FMessenger* messenger = framework ();
	if (!messenger)
	{
		first->release ();
		return;
	}
	messenger->postToGroup (listenerGroup, first);
	for (size_t i = 1; i < said.addresses.size (); i++)
	{
		if (said.addresses[i] == remote || ours (said.addresses[i]))
			continue;
		auto* further = new FMessage (kind);
		further->setString8 ("kNetProgramName", said.programName.c_str ());
		further->setString8 ("kNetProgramVersion", said.version.c_str ());
		further->setInt ("kMsgRemotePort", said.port);
		further->setObject ("kMsgRemoteIPAddr", new CmString (said.addresses[i].c_str ()), true);
		messenger->postToGroup (listenerGroup, further);
	}
}

bool NMessenger::isOwnEndpoint (const std::string& address, uint16 port) const
{
	return ownAddresses (setup, port, getPort ()) (address);
}

bool NMessenger::helloAllowed (const std::string& address)
{
	const int64 now = this->now ();
	auto found = lastHello.find (address);
	if (found != lastHello.end () && now - found->second < kHelloIntervalMs)
		return false;
	if (lastHello.size () >= 4 * (size_t)kMaxPeers)
		lastHello.clear ();
	lastHello[address] = now;
	return true;
}

int32 NMessenger::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("kNetAvailableMessage") || message->hasId ("kNetByeByeMessage"))
	{
		// Only the datagram's own message carries its source; the further
		// addresses it lists are for listeners, never answered.
		std::string source = textOf (message, "kNetDatagramSource");
		int64 port = message->getInt ("kMsgRemotePort");
		if (source.empty () || port <= 0 || port > 65535 || isOwnEndpoint (source, (uint16)port))
			return 1;
		const std::string key = peerKey (source, (uint16)port);
		if (message->hasId ("kNetByeByeMessage"))
		{
			removePeer (source, (uint16)port);
			if (departed.size () >= 4 * (size_t)kMaxPeers)
				departed.clear ();
			departed.insert (key);
			return 1;
		}
		departed.erase (key); // announced again: back
		if (addPeer (source, (uint16)port) && helloAllowed (source))
		{
			auto* hello = new FMessage ("kSendHalloMsg");
			hello->setInt ("msgPort", getPort ());
			sendTo (source, (uint16)port, kNetMessengerName, hello);
			hello->release ();
			hellosSent.fetch_add (1);
		}
		return 1;
	}
	if (message->hasId ("kSendHalloMsg"))
	{
		std::string address = textOf (message, "kMsgRemoteIPAddr");
		int64 port = message->getInt ("msgPort");
		// A hello that arrives after its sender's good-bye (it took the
		// slower way) is stale: a peer that comes back announces itself.
		// A hello naming our own address and port (a process on this host
		// can connect from it) would make us our own peer.
		if (NetWire::isDottedAddress (address) && port > 0 && port <= 65535 &&
		    !isOwnEndpoint (address, (uint16)port) && departed.count (peerKey (address, (uint16)port)) == 0)
			addPeer (address, (uint16)port);
		return 1;
	}
	return 0;
}

bool NMessenger::addPeer (const std::string& address, uint16 port)
{
	if (address.empty () || port == 0)
		return false;
	std::lock_guard<std::mutex> guard (peerLock);
	for (const auto& peer : peers)
		if (peer.first == address && peer.second == port)
			return true;
	if ((int32)peers.size () >= kMaxPeers)
		return false;
	peers.emplace_back (address, port);
	return true;
}

void NMessenger::removePeer (const std::string& address, uint16 port)
{
	std::lock_guard<std::mutex> guard (peerLock);
	auto found = std::find (peers.begin (), peers.end (), std::make_pair (address, port));
	if (found != peers.end ())
		peers.erase (found);
}

std::vector<std::string> NMessenger::getPeers () const
{
	std::lock_guard<std::mutex> guard (peerLock);
	std::vector<std::string> urls;
	for (const auto& peer : peers)
		urls.push_back ("stmp://" + peer.first + ":" + std::to_string (peer.second));
	return urls;
}

int32 NMessenger::countPeers () const
{
	std::lock_guard<std::mutex> guard (peerLock);
	return (int32)peers.size ();
}

void NMessenger::addReachable (const char8* name)
{
	if (!name || !*name)
		return;
	std::lock_guard<std::mutex> guard (reachableLock);
	reachable.insert (name);
}

void NMessenger::removeReachable (const char8* name)
{
	if (!name || std::strcmp (name, kNetMessengerName) == 0)
		return;
	std::lock_guard<std::mutex> guard (reachableLock);
	reachable.erase (name);
}

bool NMessenger::isReachable (const std::string& name) const
{
	std::lock_guard<std::mutex> guard (reachableLock);
	return reachable.count (name) != 0;
}

bool NMessenger::addListener (CmObject* listener)
{
	FMessenger* messenger = framework ();
	return messenger && messenger->addToGroup (listenerGroup, listener);
}

bool NMessenger::removeListener (CmObject* listener)
{
	FMessenger* messenger = framework ();
	return messenger && messenger->removeFromGroup (listenerGroup, listener);
}

bool NMessenger::encode (const char8* receiverName, FMessage* message, std::string& out) const
{
	if (!receiverName || !message)
		return false;
	// Values only: an object beside the attributes stays in this process.
	if (message->isTypeOf ("NMessage") && static_cast<NMessage*> (message)->getPayload ())
		return false;
	int64 stamp = 0;
	StampProvider provider = stampProvider.load ();
	if (provider && provider (stamp))
	{
		auto* stamped = new FMessage (*message);
		stamped->setInt ("oTcK", stamp);
		bool written = NetWire::writeConnection (receiverName, stamped, out);
		stamped->release ();
		return written;
	}
	return NetWire::writeConnection (receiverName, message, out);
}

void NMessenger::sendTo (const FUrl& peer, const char8* receiverName, FMessage* message)
{
	if (peer.getProtocol () != "stmp")
		return;
	sendTo (peer.getHost (), peer.getPort () ? peer.getPort () : kMessagePort, receiverName, message);
}

void NMessenger::sendTo (const std::string& address, uint16 port, const char8* receiverName, FMessage* message)
{
	std::string bytes;
	if (!running.load () || !NetWire::isDottedAddress (address) || port == 0 || !encode (receiverName, message, bytes))
		return;
	enqueue (address, port, bytes);
}

void NMessenger::sendToAllPeers (const char8* receiverName, FMessage* message)
{
	std::string bytes;
	if (!running.load () || !encode (receiverName, message, bytes))
		return;
	std::vector<std::pair<std::string, uint16>> listed;
	{
		std::lock_guard<std::mutex> guard (peerLock);
		listed = peers;
	}
	for (const auto& peer : listed)
		enqueue (peer.first, peer.second, bytes);
}

void NMessenger::enqueue (const std::string& address, uint16 port, const std::string& bytes)
{
	reapSenders (false);
	std::lock_guard<std::mutex> guard (senderLock);
	if (stopping.load () || !running.load ())
		return;
	std::string key = peerKey (address, port);
	auto found = senders.find (key);
	if (found == senders.end ())
	{
		if ((int32)senders.size () >= kMaxPeers)
			return;
		auto made = std::make_unique<Sender> ();
		made->address = address;
		made->port = port;
		Sender* sender = made.get ();
		made->thread = std::make_unique<Worker> ("Important Message", [this, sender] { runSender (sender); });
		made->thread->setPriority (1);
		found = senders.emplace (key, std::move (made)).first;
		if (!sender->thread->start ())
		{
			senders.erase (found);
			return;
		}
	}
	Sender& sender = *found->second;
	if (sender.stop)
		return;
	if ((int32)sender.queue.size () >= kQueueLimit)
		sender.queue.pop_front ();
	sender.queue.push_back (bytes);
	sender.wake.notify_one ();
}

void NMessenger::runSender (Sender* sender)
{
	std::unique_lock<std::mutex> guard (senderLock);
	for (;;)
	{
		if (!sender->wake.wait_for (guard, std::chrono::milliseconds (kSenderIdleMs),
		                            [sender] { return sender->stop || !sender->queue.empty (); }))
			break; // idle
		if (sender->stop)
			break;
		std::string bytes = std::move (sender->queue.front ());
		sender->queue.pop_front ();
		// A socket of its own on this thread's stack: no shared object
		// pool is taken for a message. Stop shuts it down, so a peer that
		// accepts and never reads cannot hold stop (and the main thread).
		NSocket socket;
		sender->current = &socket;
		guard.unlock ();
		socket.setBindAddress (setup.bindAddress);
		socket.setConnectTimeout (kConnectLimitMs);
		const bool connected = socket.create (NSocket::kInet, NSocket::kStream, 6) == NSocket::kOk &&
		                       socket.connect (sender->address.c_str (), sender->port) == NSocket::kOk;
		for (int64 sent = 0, n = 0; connected && sent < (int64)bytes.size (); sent += n)
			if ((n = socket.send (bytes.data () + sent, (int64)bytes.size () - sent)) <= 0)
				break;
		socket.close ();
		if (!connected)
			removePeer (sender->address, sender->port); // it takes no connection: forgotten
		else
			markProven (sender->address); // it took one: a real source
		guard.lock ();
		sender->current = nullptr;
		if (!connected)
		{
			sender->queue.clear ();
			break;
		}
	}
	sender->done = true;
}

void NMessenger::reapSenders (bool all)
{
	std::vector<std::unique_ptr<Sender>> finished;
	{
		std::lock_guard<std::mutex> guard (senderLock);
		for (auto it = senders.begin (); it != senders.end ();)
		{
			if (all)
			{
				it->second->stop = true;
				if (it->second->current)
					it->second->current->shutdown (); // a send under way ends now
				it->second->wake.notify_one ();
			}
			if (all || it->second->done)
			{
				finished.push_back (std::move (it->second));
				it = senders.erase (it);
			}
			else
				++it;
		}
	}
	for (auto& sender : finished)
		sender->thread->join ();
}
