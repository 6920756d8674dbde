// NMessenger: finds other instances of the program on the local IPv4
// network and hands framework messages to named receivers inside them.
//
// Off by default: nothing in the program makes one until the user turns on
// the preference "Find other instances on the local network"; a program run
// opens no socket otherwise. While it runs:
// - the "Network Message Receiver" thread accepts TCP connections on the
//   message port (6991) and turns each into an FMessage posted to a named
//   receiver, only to names registered as reachable ("kNetMessengerName"
//   always is) and only with values (integers, floats, texts: see
//   net/netwire.h); it reads every connection at once as its bytes come
//   (at most kMaxConnectionsReading, kMaxReadingPerSource of one source,
//   whose further ones wait their turn),
//   so a slow or silent peer holds no other's message; a connection has
//   kReadLimitMs to deliver its bytes, and at most kMaxArrivalsWaiting of
//   them wait for delivery;
// - the "Network Broadcast Receiver" thread announces this instance by UDP
//   broadcast on port 6990, reads the announcements of others (at most
//   kDatagramsPerSecond, kDatagramsPerSource of one source; a source a
//   connection proved real has its share outside that budget, so forged
//   sources cannot take a peer's) and says good-bye when it ends;
// - one sender thread per peer ("Important Message") with a bounded queue
//   (kQueueLimit; a full queue drops its oldest) delivers outgoing messages,
//   each on a connection of its own made within kConnectLimitMs; a peer that
//   does not take a connection is forgotten.
// Peers are "stmp" URLs, at most kMaxPeers. A hello (the answer to an
// announcement) goes only to the datagram's source address, at most once
// per kHelloIntervalMs per address. Greetings and connections are taken
// only from addresses on one of this host's own IPv4 networks (an
// interface's address and netmask, see net/nlocalnetworks.h); the rest are
// refused silently: counted, never answered, no peer added. Nothing here
// asks a name service on the caller's thread: the look-ups start may be
// asked for of the own name run on the "Name Server" worker.
//
// The program's messenger is the first one made (instance ()); it also
// takes FMessenger's messages for other instances (setNetworkForward) while
// it runs. Tests make further ones with a setup of their own: a framework
// messenger, a 127.0.0.x address, ports, destinations and a host name.
//
// Threads: construction, start, stop, destruction and handleMessage on the
// main thread (handleMessage as FMessenger delivers); the send operations
// from any thread. Stop shuts every socket down, joins every thread, then
// closes. Never on the audio thread.
#pragma once

#include "objects/cmobject.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FMessenger;
class FMessage;
class FUrl;
class FWorkClass;
class FWorkerThread;
class NLocalNetworks;
class NStream;

/** Where a messenger listens and sends. The defaults are the program's. */
struct NMessengerSetup
{
	/** Null: FMessenger::instance (). */
	FMessenger* framework = nullptr;
	/** The dotted local address bound and sent from; empty: every one. */
	std::string bindAddress;
	/** The message port; 0: any free one (what the datagrams then name). */
	uint16 messagePort = 6991;
	uint16 broadcastPort = 6990;
	/** Where announcements go (on broadcastPort); empty: 255.255.255.255. */
	std::vector<std::string> broadcastTo;
	/** Empty: the system's host name and the interfaces' own addresses. */
	std::string hostName;
	/** With a host name given: the addresses its description lists. */
	std::vector<std::string> hostAddresses;
	/** The networks greetings and connections are taken from ("a.b.c.d/n");
	 * empty: this host's interfaces' own (loopback included). */
	std::vector<std::string> localNetworks;
	std::string programName = "Velora Dozu";
	std::string programVersion = "1";
	/** The steady milliseconds the rate and reading limits are kept by;
	 * null: the system's. A test's clock may stand still. */
	int64 (*clock) () = nullptr;
};

class NMessenger : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (NMessenger, CmObject)

	static constexpr uint16 kMessagePort = 6991;
	static constexpr uint16 kBroadcastPort = 6990;
	static constexpr int32 kMaxPeers = 64;
	static constexpr int32 kQueueLimit = 64;
	static constexpr int32 kListenBacklog = 512;
	static constexpr int32 kConnectLimitMs = 2000;
	/** The time a connection has to deliver its message, and the most a
	 * pause between its bytes may last. */
	static constexpr int32 kReadLimitMs = 3000;
	static constexpr int32 kReadPauseMs = 1000;
	/** Connections read at once, in all and of one source address; while
	 * all are taken, further ones wait to be accepted. One source's
	 * connections past its share wait their turn, accepted (at most as many
	 * again, kMaxConnectionsReading of all sources, each kReadLimitMs);
	 * past those, they are closed unread. */
	static constexpr int32 kMaxConnectionsReading = 64;
	static constexpr int32 kMaxReadingPerSource = 8;
	static constexpr int32 kHelloIntervalMs = 1000;
	/** The pause after a connection accept could not take. */
	static constexpr int32 kAcceptRetryMs = 100;
	/** Datagrams looked at each second, in all and of one source address:
	 * a chatty source leaves the rest of the second to the others. */
	static constexpr int32 kDatagramsPerSecond = 50;
	static constexpr int32 kDatagramsPerSource = 5;
	/** Source addresses proven real by a connection (to or from them) that
	 * keep their datagram share outside kDatagramsPerSecond; past it, the
	 * longest known is forgotten. */
	static constexpr int32 kMaxProvenSources = 4 * kMaxPeers;
	/** A sender thread with nothing to send ends after this. */
	static constexpr int32 kSenderIdleMs = 30000;
	/** Most messages from connections posted and not yet delivered; more
	 * are dropped (counted) until the receivers take them. */
	static constexpr int32 kMaxArrivalsWaiting = 64;

	explicit NMessenger (const NMessengerSetup& setup = NMessengerSetup ());
	/** Stops, leaves the listener group and forgets the peers. */
	~NMessenger () override;
	NMessenger (const NMessenger&) = delete;
	NMessenger& operator= (const NMessenger&) = delete;
	NMessenger* clone () const override { return new NMessenger (setup); }

	/** The program's messenger (the first made, while it lives), or null. Any thread. */
	static NMessenger* instance ();

	/** Binds the message and broadcast sockets, starts both receivers and
	 * announces this instance; true when both sockets are bound, also when
	 * it already ran. With lookUpOwnName (the program never asks) the host
	 * name is resolved and its address looked up in reverse on the "Name
	 * Server" worker, never on the caller's thread, so start answers at
	 * once; a failed reverse lookup turns reverse lookups off for the
	 * process. */
	bool start (bool lookUpOwnName = false);
	/** Ends the receivers (the good-bye goes out) and the senders; shut down,
	 * joined, then closed. Harmless when not running. */
	void stop ();
	bool isRunning () const { return running.load (); }

	/** Discovery ("kNetAvailableMessage", "kNetByeByeMessage") and hellos
	 * ("kSendHalloMsg"); 1 when handled. Main thread. */
	int32 handleMessage (FMessage* message) override;

	/** Queues the message for the receiver of that name in the peer ("stmp",
	 * port 6991 when it has none); the caller keeps its message. Any thread. */
	void sendTo (const FUrl& peer, const char8* receiverName, FMessage* message);
	void sendTo (const std::string& address, uint16 port, const char8* receiverName, FMessage* message);
	/** As sendTo, for every peer. */
	void sendToAllPeers (const char8* receiverName, FMessage* message);

	/** Adds the peer unless listed or kMaxPeers are; true when it is listed. */
	bool addPeer (const std::string& address, uint16 port);
	void removePeer (const std::string& address, uint16 port);
	/** The peers' "stmp" URL texts, in the order they came. */
	std::vector<std::string> getPeers () const;
	int32 countPeers () const;

	/** The message port listened on; 0 before start. */
	uint16 getPort () const { return serverPort.load (); }
	/** Names whose receivers network messages may reach. */
	void addReachable (const char8* name);
	void removeReachable (const char8* name);
	bool isReachable (const std::string& name) const;
	bool addListener (CmObject* listener);
	bool removeListener (CmObject* listener);
	int32 getListenerGroup () const { return listenerGroup; }

	/** A stamp set as "oTcK" on sending and "iTcK" on arrival; none: null. */
	using StampProvider = bool (*) (int64& stamp);
	void setStampProvider (StampProvider provider) { stampProvider.store (provider); }
	StampProvider getStampProvider () const { return stampProvider.load (); }

	/** The host name, upper-cased (the setup's, else the system's). */
	std::string getHostName () const;
	/** The host name of a dotted address; false (out: the address) when
	 * reverse lookups are off or it has none. */
	static bool reverseLookup (const std::string& address, std::string& out);
	/** The first IPv4 address of a host name, dotted; false when none. */
	static bool resolveAddress (const std::string& name, std::string& out);

	/** Looks up the host name of a dotted address away from the caller, on
	 * the "Name Server" worker (made on first use), and posts
	 * "IpToNameResult" (texts "IP": the address, "Host": its name, or the
	 * address itself when it has none or reverse lookups are off) to the
	 * target, unless the target's last other holder let it go meanwhile.
	 * The target is held until then; it removes its messages before it
	 * goes, as every target does. At most kMaxNameLookups wait: false when
	 * the look-up is dropped (a full queue, no address, no target). Any
	 * thread. */
	bool lookupHostNameAsync (const char8* address, CmObject* target);
	static constexpr int32 kMaxNameLookups = 64;

	/** The discovery datagram this instance sends (a good-bye or the
	 * announcement), its text without the final NUL: the system's host name
	 * ("unknown" when it has none) and the interfaces' own addresses, the
	 * loopback's left out (unless the setup names them); no name service is
	 * asked, so stop and every announcement go out at once. */
	std::string describeHost (bool goodbye) const;
	/** Sends the announcement, or the good-bye, to the broadcast address
	 * (or the setup's destinations); the broadcast receiver's work. */
	void announce () { broadcastDatagram (false); }
	void sayGoodbye () { broadcastDatagram (true); }
	/** The message port the next start listens on (0: any free one). */
	void setPort (uint16 port) { setup.messagePort = port; }

	/** Handles one discovery datagram as the broadcast receiver does (its
	 * thread, or a test's). */
	void handleDatagram (const void* bytes, int64 count, const std::string& from, uint16 fromPort);
	/** Hellos sent so far (tests). */
	int32 countHellos () const { return hellosSent.load (); }
	/** Greetings and connections refused so far: their source lies on none
	 * of this host's networks. */
	int32 countRefused () const { return refused.load (); }
	/** Messages from connections dropped so far because kMaxArrivalsWaiting
	 * waited for delivery. */
	int32 countArrivalsDropped () const { return arrivalsDropped.load (); }
	/** Connections from our networks closed before their message was read
	 * whole: past their time, pause or size, or past their source's share. */
	int32 countConnectionsGivenUp () const { return connectionsGivenUp.load (); }

	static constexpr const char8* kNetMessengerName = "kNetMessengerName";

private:
	struct Sender;
	struct Reading;
	class Worker;
	class NetNameWork;
	class OwnNameWork;
	class ArrivalGate;

	/** Null once the process-wide one is gone (at exit). */
	FMessenger* framework () const;
	/** Steady milliseconds: the setup's clock, else the system's. */
	int64 now () const;
	void runMessageReceiver ();
	void runBroadcastReceiver ();
	/** Posts the message a connection read to its end carried, when it is
	 * one and its receiver is reachable. */
	void deliver (Reading& entry);
	void broadcastDatagram (bool goodbye);
	void enqueue (const std::string& address, uint16 port, const std::string& bytes);
	void runSender (Sender* sender);
	void reapSenders (bool all);
	bool encode (const char8* receiverName, FMessage* message, std::string& out) const;
	bool helloAllowed (const std::string& address);
	/** True when the address and port reach this messenger's own message
	 * server: no peer may claim them. Reads the interfaces when bound to
	 * every address (no name service). */
	bool isOwnEndpoint (const std::string& address, uint16 port) const;
	/** Queues the work on the "Name Server" worker (made on first use);
	 * false, the work disposed, when kMaxNameLookups wait already. */
	bool queueNameWork (FWorkClass* work);
	/** A source a connection came from or went to whole (any thread). */
	void markProven (const std::string& address);
	bool isProven (const std::string& address) const;
	/** True when the source lies on one of our networks; else counted. */
	bool fromLocalNetwork (const std::string& address);

	NMessengerSetup setup;
	std::atomic<bool> running {false};
	std::atomic<bool> stopping {false};
	std::atomic<uint16> serverPort {0};
	std::atomic<StampProvider> stampProvider {nullptr};
	std::atomic<int32> hellosSent {0};
	std::atomic<int32> refused {0};
	std::atomic<int32> arrivalsDropped {0};
	std::atomic<int32> connectionsGivenUp {0};
	std::unique_ptr<NLocalNetworks> localNetworks;
	ArrivalGate* arrivals = nullptr; // one reference
	int32 listenerGroup = 0;
	bool named = false;

	mutable std::mutex peerLock;
	std::vector<std::pair<std::string, uint16>> peers;
	mutable std::mutex provenLock;
	std::vector<std::string> proven; // oldest first
	mutable std::mutex reachableLock;
	std::set<std::string> reachable;

	// The senders, their queues and their state.
	std::mutex senderLock;
	std::map<std::string, std::unique_ptr<Sender>> senders;

	// Sockets and receiver threads: made by start, shut down, joined and
	// closed by stop (main thread).
	struct Sockets;
	std::unique_ptr<Sockets> sockets;
	std::unique_ptr<Worker> messageThread;
	std::unique_ptr<Worker> broadcastThread;

	// The "Name Server" worker of lookupHostNameAsync; terminated (queued
	// look-ups dropped, the running one waited for) by the destructor.
	std::mutex nameServerLock;
	FWorkerThread* nameServer = nullptr;

	// Hellos sent, by address (main thread).
	std::map<std::string, int64> lastHello;
	// Peers (address:port) whose good-bye came after their last
	// announcement (main thread).
	std::set<std::string> departed;
};
