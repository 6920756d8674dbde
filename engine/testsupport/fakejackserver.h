// Test support: a JACK server whose cycles the test drives, installed in
// place of libjack (Jack::Library::install). It offers physical capture and
// playback ports, takes one client, and runs a cycle when the test asks,
// with the frame time the test gives: a late cycle (the frame time jumped),
// a repeated one (the same frame time again) or one that steps back. Every
// cycle delivers the next frames of a counter on each capture port, as a
// client playing into our inputs would: sample k of port p is
// ((p << 16) | (k mod 65536)) in steps of 24 bits, k counting the frames
// delivered so far. One server at a time; cycles run on the test's thread,
// the client's set-up on the main thread.
//
// Its end comes as libjack's does: its notification thread tells the client
// that the server went away and goes on with its own work (the server's
// last notices: ports going, under its lock) until the test lets it end. A
// client closed while that thread still works is counted: libjack cancels
// the thread there and its close then waits for the lock forever.
#pragma once

#include "engine/devicelayer/jacklibrary.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace EngineTest {

class FakeJackServer
{
public:
	FakeJackServer (int32 captures, int32 playbacks, Jack::Frames rate, Jack::Frames block)
	: captures (captures), playbacks (playbacks), rate (rate), block (block)
	{
		for (int32 i = 0; i < captures; i++)
			names[0].push_back ("system:capture_" + std::to_string (i + 1));
		for (int32 i = 0; i < playbacks; i++)
			names[1].push_back ("system:playback_" + std::to_string (i + 1));
		current () = this;
		before = Jack::Library::install (&library ());
	}
	~FakeJackServer ()
	{
		finishTelling ();
		Jack::Library::install (before);
		current () = nullptr;
	}
	FakeJackServer (const FakeJackServer&) = delete;
	FakeJackServer& operator= (const FakeJackServer&) = delete;

	/** The server goes away: no more cycles, no client opens; its
	 * notification thread tells the client (its shutdown callback), then
	 * tells of ports going until finishTelling. */
	void die ()
	{
		alive.store (false);
		active.store (false, std::memory_order_release);
		telling.store (true);
		notifier = std::thread ([this] {
			const int32 closedBefore = closes.load ();
			if (shutdown)
				shutdown (shutdownArgument);
			// libjack calls nothing more once the client is closed.
			for (uint32 port = 0; !stopTelling.load (); port++)
			{
				if (registration && closes.load () == closedBefore)
					registration (port, 0, registrationArgument);
				std::this_thread::sleep_for (std::chrono::milliseconds (1));
			}
			telling.store (false);
		});
	}
	/** Lets the notification thread end, and waits for it. Test's thread. */
	void finishTelling ()
	{
		stopTelling.store (true);
		if (notifier.joinable ())
			notifier.join ();
	}
	/** A server of the name is up again: clients open. */
	void comeBack () { alive.store (true); }
	/** A wedged server (a client killed mid-cycle of a synchronous one):
	 * client opens wait inside until it is unwedged. Let go of every open
	 * waiting before the server goes. */
	void wedge (bool on) { wedged.store (on); }
	/** Client opens begun, answered or not. */
	int32 countOpenCalls () const { return openCalls.load (); }
	int32 countOpens () const { return opens.load (); }
	int32 countCloses () const { return closes.load (); }
	/** Closes of a client while its notification thread still worked (a
	 * hang with libjack). */
	int32 countClosesWhileTelling () const { return closesWhileTelling.load (); }

	/** The counter's sample of a capture port at a delivered frame. */
	static float counterSample (int32 port, int64 frame)
	{
		return float ((int64 (port) << 16 | (frame & 65535)) - 8388608) / 8388608.f;
	}

	/** One cycle at a frame time: the capture ports get the next block of
	 * the counter, the client's process callback runs. False while no
	 * client is active. The test's (the server's) thread. */
	bool cycle (Jack::Frames frameTime)
	{
		if (!active.load (std::memory_order_acquire) || !process)
			return false;
		now.store (frameTime, std::memory_order_release);
		{
			std::lock_guard<std::mutex> guard (portLock);
			for (const auto& port : ports)
				if (port->capture >= 0)
					for (Jack::Frames i = 0; i < block; i++)
						port->buffer[i] = counterSample (port->capture, delivered + i);
		}
		process (block, processArgument);
		delivered += block;
		cycles.fetch_add (1, std::memory_order_acq_rel);
		return true;
	}
	bool isActive () const { return active.load (std::memory_order_acquire); }
	Jack::Frames getBlock () const { return block; }
	int64 getDelivered () const { return delivered; }
	int64 countCycles () const { return cycles.load (std::memory_order_acquire); }
	/** What the server says of the client's process thread's real-time
	 * priority (-1: none); by default 99, above every level of ours. */
	void setClientPriority (int value) { clientPriority.store (value); }

private:
	struct Port
	{
		std::string name;
		unsigned long flags = 0;
		int32 capture = -1; ///< the physical capture port connected to it
		std::vector<float> buffer = std::vector<float> (8192, 0.f);
	};

	int32 captures, playbacks;
	Jack::Frames rate, block;
	std::vector<std::string> names[2];
	std::vector<std::unique_ptr<Port>> ports;
	std::mutex portLock;
	std::atomic<bool> active {false};
	std::atomic<Jack::Frames> now {0};
	std::atomic<int64> cycles {0};
	std::atomic<int> clientPriority {99};
	int64 delivered = 0;
	int (*process) (Jack::Frames, void*) = nullptr;
	void* processArgument = nullptr;
	void (*shutdown) (void*) = nullptr;
	void* shutdownArgument = nullptr;
	void (*registration) (uint32, int, void*) = nullptr;
	void* registrationArgument = nullptr;
	std::atomic<bool> alive {true};
	std::atomic<bool> telling {false};
	std::atomic<bool> stopTelling {false};
	std::atomic<int32> opens {0};
	std::atomic<int32> openCalls {0};
	std::atomic<bool> wedged {false};
	std::atomic<int32> closes {0};
	std::atomic<int32> closesWhileTelling {0};
	std::thread notifier;
	const Jack::Library* before = nullptr;

	static FakeJackServer*& current ()
	{
		static FakeJackServer* server = nullptr;
		return server;
	}
	static FakeJackServer& self () { return *current (); }
	static Jack::Client* openClient (const char*, uint32, uint32* status, ...)
	{
		if (status)
			*status = 0;
		if (current ())
			self ().openCalls.fetch_add (1);
		while (current () && self ().wedged.load ())
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		if (!current () || !self ().alive.load ())
			return nullptr;
		self ().opens.fetch_add (1);
		return reinterpret_cast<Jack::Client*> (current ());
	}

	static const Jack::Library& library ()
	{
		static const Jack::Library l = [] {
			Jack::Library f {};
			f.clientOpen = &openClient;
			f.clientClose = [] (Jack::Client*) {
				self ().closes.fetch_add (1);
				if (self ().telling.load ())
					self ().closesWhileTelling.fetch_add (1);
				return 0;
			};
			f.activate = [] (Jack::Client*) {
				self ().active.store (true, std::memory_order_release);
				return 0;
			};
			f.deactivate = [] (Jack::Client*) {
				self ().active.store (false, std::memory_order_release);
				return 0;
			};
			f.setProcessCallback = [] (Jack::Client*, int (*callback) (Jack::Frames, void*), void* argument) {
				self ().process = callback;
				self ().processArgument = argument;
				return 0;
			};
			f.setBufferSizeCallback = [] (Jack::Client*, int (*) (Jack::Frames, void*), void*) { return 0; };
			f.setSampleRateCallback = [] (Jack::Client*, int (*) (Jack::Frames, void*), void*) { return 0; };
			f.setPortRegistrationCallback = [] (Jack::Client*, void (*callback) (uint32, int, void*), void* argument) {
				self ().registration = callback;
				self ().registrationArgument = argument;
				return 0;
			};
			f.onShutdown = [] (Jack::Client*, void (*callback) (void*), void* argument) {
				self ().shutdown = callback;
				self ().shutdownArgument = argument;
			};
			f.getSampleRate = [] (Jack::Client*) { return self ().rate; };
			f.getBufferSize = [] (Jack::Client*) { return self ().block; };
			f.setBufferSize = [] (Jack::Client*, Jack::Frames) { return -1; };
			f.getPorts = [] (Jack::Client*, const char*, const char*, unsigned long flags) -> const char** {
				// Physical outputs are the capture ports, physical inputs the playback ports.
				const std::vector<std::string>& list = self ().names[(flags & Jack::kPortIsOutput) ? 0 : 1];
				auto** out = static_cast<const char**> (std::calloc (list.size () + 1, sizeof (char*)));
				for (size_t i = 0; out && i < list.size (); i++)
					out[i] = list[i].c_str ();
				return out;
			};
			f.free = [] (void* p) { std::free (p); };
			f.portRegister = [] (Jack::Client*, const char* name, const char*, unsigned long flags,
			                     unsigned long) -> Jack::Port* {
				auto port = std::make_unique<Port> ();
				port->name = std::string ("ours:") + name;
				port->flags = flags;
				std::lock_guard<std::mutex> guard (self ().portLock);
				self ().ports.push_back (std::move (port));
				return reinterpret_cast<Jack::Port*> (self ().ports.back ().get ());
			};
			f.portUnregister = [] (Jack::Client*, Jack::Port* port) {
				std::lock_guard<std::mutex> guard (self ().portLock);
				reinterpret_cast<Port*> (port)->capture = -1;
				return 0;
			};
			f.portGetBuffer = [] (Jack::Port* port, Jack::Frames) -> void* {
				return reinterpret_cast<Port*> (port)->buffer.data ();
			};
			f.portName = [] (const Jack::Port* port) { return reinterpret_cast<const Port*> (port)->name.c_str (); };
			f.portByName = [] (Jack::Client*, const char* name) -> Jack::Port* {
				for (const auto& port : self ().ports)
					if (port->name == name)
						return reinterpret_cast<Jack::Port*> (port.get ());
				return nullptr;
			};
			f.portGetLatencyRange = [] (Jack::Port*, int, Jack::LatencyRange* range) {
				if (range)
					*range = {0, 0};
			};
			f.connect = [] (Jack::Client*, const char* source, const char* destination) {
				const std::vector<std::string>& list = self ().names[0];
				for (size_t i = 0; i < list.size (); i++)
					if (list[i] == source)
						for (const auto& port : self ().ports)
							if (port->name == destination)
							{
								std::lock_guard<std::mutex> guard (self ().portLock);
								port->capture = int32 (i);
							}
				return 0;
			};
			f.lastFrameTime = [] (const Jack::Client*) { return self ().now.load (std::memory_order_acquire); };
			// No cycle times: the driver tells the processor nothing of the
			// cycle's start.
			f.getCycleTimes = [] (const Jack::Client*, Jack::Frames*, uint64*, uint64*, float*) { return -1; };
			f.getTime = [] () -> uint64 { return 0; };
			f.clientRealTimePriority = [] (Jack::Client*) { return self ().clientPriority.load (); };
			return f;
		}();
		return l;
	}
};

} // namespace EngineTest
