#include "engine/devicelayer/jackdriver.h"

#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/tiroxpin.h"
#include "engine/graph/kpxrealtimescope.h"

#include "core/alignedalloc.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/imessage.h"
#include "core/sysmemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tirox {

namespace {

constexpr const char* kClientName = "Velora Dozu";

// Notifications of the JACK client, turned into main-thread work.
constexpr const char8* kServerGone = "JACK:serverGone";
constexpr const char8* kBufferSize = "JACK:bufferSize";
constexpr const char8* kSampleRate = "JACK:sampleRate";
constexpr const char8* kPortsChanged = "JACK:portsChanged";

/** The largest block the pins hold; JACK's own largest block. */
constexpr Jack::Frames kJackMaxFrames = 8192;

/** The buffers of one direction's pins in one allocation, cleared. Pin i
 * starts 64 bytes further into its 32 KiB stretch than pin i - 1: buffers
 * a whole power of two apart would all fall on the same cache sets, and a
 * cycle that copies 256 ports of 64 frames would evict itself. The slab
 * lies on large pages (sysAllocateLargePages): a page for each pin's
 * stretch would miss the address cache at every port of a cycle. Beside them,
 * each pin's active flag side by side (the pins keep theirs too): the
 * callback asks every port's flag each cycle, four lines for 256 ports
 * instead of a line of each pin object. */
class JackPinSlab
{
public:
	static constexpr int32 kStride = int32 (kJackMaxFrames) + 16; ///< floats; a multiple of 64 bytes

	explicit JackPinSlab (int32 pins)
	: bytes (int64 (sizeof (float)) * std::max (pins, 1) * kStride),
	  data (static_cast<float*> (sysAllocateLargePages (bytes))),
	  flags (new std::atomic<bool>[size_t (std::max (pins, 1))])
	{
		// Where the system gives no large pages' block, the heap's.
		if (!data)
		{
			data = static_cast<float*> (alignedAlloc (size_t (bytes), 64));
			onHeap = true;
		}
		// Cleared here, so every page is there before a callback copies.
		std::memset (data, 0, size_t (bytes));
		for (int32 i = 0; i < std::max (pins, 1); i++)
			flags[size_t (i)].store (false, std::memory_order_relaxed);
	}
	~JackPinSlab ()
	{
		if (onHeap)
			alignedFree (data);
		else
			sysFreeLargePages (data, bytes);
	}
	JackPinSlab (const JackPinSlab&) = delete;
	JackPinSlab& operator= (const JackPinSlab&) = delete;

	float* buffer (int32 pin) const { return data + size_t (pin) * kStride; }
	/** Pin i's active flag, as its pin's setActive leaves it. Any thread. */
	std::atomic<bool>& active (int32 pin) const { return flags[size_t (pin)]; }

private:
	int64 bytes;
	float* data;
	bool onHeap = false;
	std::unique_ptr<std::atomic<bool>[]> flags;
};

/** A pin whose buffer lies in a slab; the slab lives as long as its last
 * pin (the engine may hold a pin beyond a re-mirror). */
class JackPin : public BufferPin
{
public:
	JackPin (const char8* name, const char16* displayName, int32 channel, std::shared_ptr<JackPinSlab> slab)
	: BufferPin (name, displayName, channel, slab->buffer (channel), int32 (kJackMaxFrames)), slab (std::move (slab)),
	  index (channel)
	{
	}

	/** The pin's flag and its copy in the slab, which the callback reads. */
	void setActive (bool on) override
	{
		BufferPin::setActive (on);
		slab->active (index).store (on, std::memory_order_relaxed);
	}
	/** The slab's copy of the flag (the callback's look). */
	const std::atomic<bool>* getActiveFlag () const { return &slab->active (index); }

private:
	std::shared_ptr<JackPinSlab> slab;
	int32 index;
};

/** What the process callback reads of the ports: per direction, each of our
 * JACK ports with its pin's active flag and buffer, in one flat array. Built on
 * the main thread while the client is not active (open, re-mirror) and
 * published with one atomic store; the callback loads it once per cycle. A
 * table is retired only once the client is deactivated or closed, when no
 * callback can read it any more. */
struct JackPortTable
{
	struct Entry
	{
		Jack::Port* port;
		/** The pin's flag (its copy in the slab, beside the other pins'). */
		const std::atomic<bool>* active;
		float* buffer;
		bool isActive () const { return active->load (std::memory_order_relaxed); }
	};
	std::vector<Entry> entries[2];
};

/** Set once a thread that called us has ended. */
struct ThreadEnd
{
	std::atomic<bool> ended {false};
};

/** The ends a thread is watched for: marked as the thread ends (its
 * thread_local objects go when it returns, exits or is cancelled). */
class ThreadEndWatch
{
public:
	~ThreadEndWatch ()
	{
		for (const auto& end : ends)
			end->ended.store (true, std::memory_order_release);
	}
	void add (const std::shared_ptr<ThreadEnd>& end) { ends.push_back (end); }

private:
	std::vector<std::shared_ptr<ThreadEnd>> ends;
};

thread_local ThreadEndWatch threadEndWatch;

class JackDevice;

/** The clients of a server that went away, each kept open with its device
 * until libjack's thread that told us of the end is over (see
 * JackDevice::closeClient). Owned by the driver; main thread. */
class LingeringClients
{
public:
	LingeringClients () = default;
	~LingeringClients ();
	LingeringClients (const LingeringClients&) = delete;
	LingeringClients& operator= (const LingeringClients&) = delete;

	/** Holds a closed device whose client may not be closed yet. */
	void keep (JackDevice* device);
	/** Closes the clients whose thread has ended; true once none is left. */
	bool settle ();

private:
	std::vector<JackDevice*> devices; ///< one reference each
};

class JackDevice : public LayerDevice, public IMessageReceiver, public ICycleTime
{
public:
	JackDevice (Layer& layer, const Jack::Library& jack, Jack::Client* client, LingeringClients& lingering)
	: LayerDevice (layer, "JACK"), jack (jack), client (client), lingering (lingering)
	{
		resetDevice ();
	}

	/** Closed by the layer first (close); a client still in libjack's hands
	 * (isQuiet) is never closed here. */
	~JackDevice () override
	{
		if (isQuiet ())
			closeNow ();
	}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IMessageReceiver::iid.equals (iid))
			return handOut (static_cast<IMessageReceiver*> (this), obj);
		if (ICycleTime::iid.equals (iid))
			return handOut (static_cast<ICycleTime*> (this), obj);
		return LayerDevice::queryInterface (iid, obj);
	}
	uint32 addRef () override { return LayerDevice::addRef (); }
	uint32 release () override { return LayerDevice::release (); }

	/** Registers our ports for the server's physical ports, sets the
	 * callbacks, activates the client and connects the ports. */
	bool open (String& error)
	{
		jack.setProcessCallback (client, &JackDevice::processEntry, this);
		jack.setBufferSizeCallback (client, &JackDevice::bufferSizeEntry, this);
		jack.setSampleRateCallback (client, &JackDevice::sampleRateEntry, this);
		jack.setPortRegistrationCallback (client, &JackDevice::portRegistrationEntry, this);
		jack.onShutdown (client, &JackDevice::shutdownEntry, this);
		if (!mirrorPhysicalPorts ())
		{
			error.assign ("The JACK server offers more ports than the driver takes.");
			return false;
		}
		if (jack.activate (client) != 0)
		{
			error.assign ("The JACK client could not be activated.");
			return false;
		}
		activated = true;
		limitOurPriorities ();
		connectAll ();
		return true;
	}

	/** The server runs our process thread at its own choice of priority:
	 * every real-time thread of ours (the writer, the engine's workers)
	 * stays at or below it, so none preempts the thread it serves
	 * (FThread::setRealtimeCeiling; a process thread without real-time
	 * priority makes them time-sharing). Main thread, client active. */
	void limitOurPriorities ()
	{
		if (!jack.clientRealTimePriority || !client)
			return;
		const int priority = jack.clientRealTimePriority (client);
		FThread::setRealtimeCeiling (priority < 0 ? 0 : priority);
		ceilingSet = true;
	}

	// ---- the stream ----
	bool startStream () override
	{
		if (client && !isStreaming ())
		{
			beginStreamEpoch ();
			unseenFrames.store (0, std::memory_order_relaxed);
			unseenCycles.store (0, std::memory_order_relaxed);
			// The frame time ran on while stopped (or the client was
			// inactive): the stream's first cycle is no late one.
			streamStarts.fetch_add (1, std::memory_order_release);
		}
		streaming.store (client != nullptr, std::memory_order_release);
		return client != nullptr;
	}
	void stopStream () override
	{
		streaming.store (false, std::memory_order_release);
		// Wait for a callback under way (bounded: a server that hangs
		// must not hang the program).
		for (int32 i = 0; i < 2000 && inCallback.load (std::memory_order_acquire); i++)
			FThread::sleep (1);
		endStreamEpoch ();
		journalUnseen ();
	}
	/** Once the stream stopped: the journal's account of the frames the
	 * server never delivered since it started, as the dummy device's of
	 * its dropouts. Main thread. */
	void journalUnseen ()
	{
		const int64 cycles = unseenCycles.exchange (0, std::memory_order_acquire);
		const int64 frames = unseenFrames.exchange (0, std::memory_order_acquire);
		if (cycles > 0)
			std::fprintf (stderr, "audio device: the JACK server skipped %lld frames in %lld late cycles since its stream started\n",
			              static_cast<long long> (frames), static_cast<long long> (cycles));
	}
	bool isStreaming () const override { return streaming.load (std::memory_order_acquire); }
	double getSampleRate () const override { return client ? static_cast<double> (jack.getSampleRate (client)) : 0; }
	bool isSampleRateSupported (double rate) const override { return client && rate == getSampleRate (); }
	bool setSampleRate (double rate) override { return isSampleRateSupported (rate); }
	int32 getBlockSize () const override { return static_cast<int32> (accepted.load (std::memory_order_acquire)); }
	/** Takes the server's present block size: from now on the callbacks
	 * hand blocks of that size to the processor. */
	bool resetDevice () override { return updateProcessing (); }
	bool updateProcessing () override
	{
		if (client)
			accepted.store (std::min<Jack::Frames> (jack.getBufferSize (client), kMaxFrames), std::memory_order_release);
		return true;
	}
	void close () override
	{
		stopStream ();
		closeClient ();
	}

	tresult getLatencies (int64& input, int64& output) override
	{
		input = latencyOf (pins[kCapture], Jack::kCaptureLatency);
		output = latencyOf (pins[kPlayback], Jack::kPlaybackLatency);
		return client ? kResultOk : kResultFalse;
	}

	// Notifications arrive on the main thread.
	int32 receiveMessage (IMessage* message) override
	{
		auto keep = IPtr<LayerDevice>::share (this); // the layer may let go of us
		if (message->hasId (kServerGone))
			layer.deviceRemoved (this);
		else if (message->hasId (kBufferSize))
			postToManager ("deviceWasReset");
		else if (message->hasId (kSampleRate))
			postToManager ("sampleRateChanged");
		else if (message->hasId (kPortsChanged))
			remirror ();
		return 1;
	}

	void getCycleTime (int64& cycles, int64& nanoseconds) override
	{
		cycles = cycleCount.load (std::memory_order_acquire);
		nanoseconds = cycleNanoseconds.load (std::memory_order_acquire);
	}

	/** The callbacks' 64-bit position of the server's frame time. */
	static int64 extend (int64 last, Jack::Frames frameTime)
	{
		return last + static_cast<Jack::Frames> (frameTime - static_cast<Jack::Frames> (last));
	}

private:
	static constexpr Jack::Frames kMaxFrames = kJackMaxFrames;
	/** The callback's fetch ahead of the capture pins: ports ahead, and
	 * the most of a pin's block it names (a block of 256 frames). */
	static constexpr size_t kFetchAhead = 4;
	static constexpr size_t kFetchBytes = 1024;

	struct Connection
	{
		Jack::Port* own;
		std::string physical;
	};

	/** Main thread, the client not active: our ports, pins and the
	 * callback's table for the server's physical ports. */
	bool mirrorPhysicalPorts ()
	{
		publish (nullptr);
		removeAllPins ();
		for (auto& list : ports)
			list.clear ();
		auto next = std::make_unique<JackPortTable> ();
		for (int32 direction : {kCapture, kPlayback})
		{
			// Capture pins mirror the physical outputs (the interface's
			// inputs), playback pins its physical inputs.
			const unsigned long want = Jack::kPortIsPhysical | (direction == kCapture ? Jack::kPortIsOutput : Jack::kPortIsInput);
			const char** names = jack.getPorts (client, nullptr, Jack::kAudioType, want);
			int32 count = 0;
			while (names && names[count])
				count++;
			auto slab = std::make_shared<JackPinSlab> (count);
			for (int32 i = 0; i < count; i++)
			{
				String ownName;
				ownName.format (direction == kCapture ? "in_%d" : "out_%d", i + 1);
				Jack::Port* own = jack.portRegister (client, ownName.text8 (), Jack::kAudioType,
				                                     direction == kCapture ? Jack::kPortIsInput : Jack::kPortIsOutput, 0);
				if (!own)
					continue;
				String display (names[i]);
				auto* pin = new JackPin (names[i], display.text16 (), i, slab);
				addPin (direction, pin);
				ports[direction].push_back ({own, names[i]});
				next->entries[direction].push_back ({own, pin->getActiveFlag (), pin->getBuffer ()});
			}
			if (names)
				jack.free (names);
		}
		table = std::move (next);
		publish (table.get ());
		return true;
	}

	/** Main thread: the table the callback reads from its next cycle on.
	 * Null (no ports) before the pins it names go. */
	void publish (JackPortTable* next) { current.store (next, std::memory_order_release); }

	void connectAll ()
	{
		for (const Connection& c : ports[kCapture])
			jack.connect (client, c.physical.c_str (), jack.portName (c.own));
		for (const Connection& c : ports[kPlayback])
			jack.connect (client, jack.portName (c.own), c.physical.c_str ());
	}

	/** The physical ports changed: the pins follow them (the client stops
	 * meanwhile) and the manager rebuilds the ports. */
	void remirror ()
	{
		if (!client || serverGone.load (std::memory_order_acquire))
			return;
		std::vector<std::string> before;
		for (auto& list : ports)
			for (const Connection& c : list)
				before.push_back (c.physical);
		std::vector<std::string> now;
		for (unsigned long flags : {Jack::kPortIsOutput, Jack::kPortIsInput})
		{
			const char** names = jack.getPorts (client, nullptr, Jack::kAudioType, Jack::kPortIsPhysical | flags);
			for (int32 i = 0; names && names[i]; i++)
				now.emplace_back (names[i]);
			if (names)
				jack.free (names);
		}
		// A server on its way out takes its ports away first: the device keeps
		// them until it is reported gone.
		if (now == before || now.empty () || serverGone.load (std::memory_order_acquire))
			return;
		const bool wasStreaming = isStreaming ();
		stopStream ();
		jack.deactivate (client);
		for (auto& list : ports)
			for (const Connection& c : list)
				jack.portUnregister (client, c.own);
		mirrorPhysicalPorts ();
		if (jack.activate (client) == 0)
			connectAll ();
		if (wasStreaming)
			startStream ();
		postToManager ("deviceWasReset");
	}

	void postToManager (const char8* id)
	{
		auto* message = new FMessage (id);
		message->setInt ("deviceIndex", 0);
		layer.post (message);
	}

	/** The device closes: its client's notifications post nothing from now
	 * on (one under way is waited for: it only posts), and the client is
	 * deactivated and closed. After the server went away the client is only
	 * closed once libjack's thread that told us of it has ended: that thread
	 * goes on with its own work after our callback (the server's last
	 * notices, under libjack's locks), and closing the client cancels it
	 * wherever it is, leaving a lock held that the close then waits for
	 * forever. Until then the driver keeps the client and this device (its
	 * callbacks' argument). */
	void closeClient ();

public:
	/** Whether the client may be closed now without a hang. */
	bool isQuiet () const
	{
		return !serverGone.load (std::memory_order_acquire) || toldEnd->ended.load (std::memory_order_acquire) ||
		       toldOn.load () == std::this_thread::get_id ();
	}
	/** Deactivates and closes the client (main thread). */
	void closeNow ()
	{
		if (!client)
			return;
		if (activated)
			jack.deactivate (client);
		jack.clientClose (client);
		client = nullptr;
		activated = false;
	}

private:
	int64 latencyOf (const std::vector<BufferPin*>& list, int mode)
	{
		if (!client || list.empty ())
			return 0;
		Jack::Port* port = jack.portByName (client, list[0]->getName ());
		Jack::LatencyRange range {0, 0};
		if (port)
			jack.portGetLatencyRange (port, mode, &range);
		return range.max;
	}

	/** Posts one of the client's notifications to ourselves; they come on
	 * the client's notification thread, never the process thread. */
	void notify (const char8* id)
	{
		notifying.fetch_add (1);
		if (!closed.load ())
			FMessenger::instance ()->post (static_cast<IMessageReceiver*> (this), new FMessage (id));
		notifying.fetch_sub (1);
	}

	/** One cycle on JACK's process thread: copies the server's buffers to
	 * the pins, runs the processor, copies the pins back. A cycle of another
	 * block size than the accepted one, or while stopped, plays silence and
	 * runs nothing: its frames are a jump of the position, never repeated.
	 * Its own time goes into the cycle time (two host clock reads). The
	 * ports come from the published table: no allocation, no lock, no
	 * system call, whatever the main thread changes meanwhile. */
	int process (Jack::Frames frames)
	{
		KpxRealtimeScope scope;
		const int64 begin = hostTimeNanoseconds ();
		inCallback.store (true, std::memory_order_release);
		// Positions count the frames the server delivered, cycle after
		// cycle, from the frame time of the first: a late cycle whose frame
		// time jumped (the server caught up with its clock), or one whose
		// frame time repeats or steps back, still brings exactly its own
		// frames, which follow the ones before. Only a cycle that is not run
		// leaves a jump: its frames never reach the engine.
		// The frames a late cycle's jump passed over are the server's loss
		// (an xrun: its driver's clock ran on without us): they stay out of
		// the position, so the takes stay contiguous, and are told instead:
		// the block after them carries how many (unseenFrames), which the
		// recorder tells once per recording. A repeated or backward frame
		// time loses nothing. jack_last_frame_time reads what the server
		// shares: no system call.
		const Jack::Frames frameTime = jack.lastFrameTime (client);
		const Jack::Frames ahead = frameTime - (lastFrameTime + lastFrames);
		const uint32 starts = streamStarts.load (std::memory_order_acquire);
		const bool sameStream = starts == seenStreamStarts;
		seenStreamStarts = starts;
		const int64 unseen = started && sameStream && ahead < 0x80000000u ? int64 (ahead) : 0;
		position = started ? position + lastFrames : static_cast<int64> (frameTime);
		lastFrames = frames;
		lastFrameTime = frameTime;
		started = true;
		const bool run = streaming.load (std::memory_order_acquire) && frames == accepted.load (std::memory_order_acquire);
		if (run && unseen > 0)
		{
			unseenFrames.store (unseenFrames.load (std::memory_order_relaxed) + unseen, std::memory_order_relaxed);
			unseenCycles.store (unseenCycles.load (std::memory_order_relaxed) + 1, std::memory_order_release);
		}
		const size_t bytes = sizeof (float) * frames;
		const JackPortTable* view = current.load (std::memory_order_acquire);
		if (!view)
		{
			inCallback.store (false, std::memory_order_release);
			return 0;
		}
		const auto& captures = view->entries[kCapture];
		const auto& playbacks = view->entries[kPlayback];
		// Pins nothing is connected to are left out of the copies.
		if (run)
		{
			// The pins' lines a few ports ahead fetched for writing: each
			// pin's stretch was last written a cycle ago, long evicted.
			const size_t count = captures.size ();
			const size_t fetched = std::min<size_t> (bytes, kFetchBytes);
			for (size_t i = 0; i < count; i++)
			{
				if (i + kFetchAhead < count)
					for (size_t at = 0; at < fetched; at += 64)
						__builtin_prefetch (reinterpret_cast<const char*> (captures[i + kFetchAhead].buffer) + at, 1);
				const JackPortTable::Entry& e = captures[i];
				if (e.isActive ())
					std::memcpy (e.buffer, jack.portGetBuffer (e.port, frames), bytes);
			}
			for (const JackPortTable::Entry& e : playbacks)
				if (e.isActive ())
					std::memset (e.buffer, 0, bytes);
			layer.runProcessor (begin, position, *this, int32 (frames), cycleElapsed (), unseen);
		}
		for (const JackPortTable::Entry& e : playbacks)
		{
			void* out = jack.portGetBuffer (e.port, frames);
			if (run && e.isActive ())
				std::memcpy (out, e.buffer, bytes);
			else
				std::memset (out, 0, bytes);
		}
		inCallback.store (false, std::memory_order_release);
		cycleNanoseconds.store (cycleNanoseconds.load (std::memory_order_relaxed) + hostTimeNanoseconds () - begin,
		                        std::memory_order_relaxed);
		cycleCount.store (cycleCount.load (std::memory_order_relaxed) + 1, std::memory_order_release);
		return 0;
	}

	/** How much of the cycle's period had gone by now (the
	 * server's clock: the cycle's start against now; clients before us in
	 * the graph and a late wake-up take some), at most one period; 0 when
	 * the server does not say. Process thread: reads what the server shares
	 * (no lock, no system call). */
	int64 cycleElapsed () const
	{
		Jack::Frames current = 0;
		uint64 start = 0, next = 0;
		float period = 0;
		if (jack.getCycleTimes (client, &current, &start, &next, &period) != 0 || start == 0 || !(period > 0))
			return 0;
		const uint64 now = jack.getTime ();
		if (now <= start)
			return 0;
		return std::min<int64> (int64 (now - start) * 1000, int64 (double (period) * 1000));
	}

	static int processEntry (Jack::Frames frames, void* device)
	{
		return static_cast<JackDevice*> (device)->process (frames);
	}
	static int bufferSizeEntry (Jack::Frames, void* device)
	{
		static_cast<JackDevice*> (device)->notify (kBufferSize);
		return 0;
	}
	static int sampleRateEntry (Jack::Frames, void* device)
	{
		static_cast<JackDevice*> (device)->notify (kSampleRate);
		return 0;
	}
	static void portRegistrationEntry (uint32, int, void* device)
	{
		static_cast<JackDevice*> (device)->notify (kPortsChanged);
	}
	/** The server went away: told once, on one of libjack's threads (its
	 * notification thread), never during one of our cycles. That thread is
	 * watched for its end before the client is closed (closeClient). */
	static void shutdownEntry (void* argument)
	{
		auto* device = static_cast<JackDevice*> (argument);
		device->toldOn.store (std::this_thread::get_id ());
		threadEndWatch.add (device->toldEnd);
		device->serverGone.store (true, std::memory_order_release);
		device->notify (kServerGone);
	}

	const Jack::Library& jack;
	Jack::Client* client;
	std::vector<Connection> ports[2];
	std::unique_ptr<JackPortTable> table;         ///< the one published (main thread)
	std::atomic<JackPortTable*> current {nullptr}; ///< what the callback reads
	std::atomic<Jack::Frames> accepted {0};
	std::atomic<bool> streaming {false};
	std::atomic<bool> inCallback {false};
	std::atomic<bool> serverGone {false};
	LingeringClients& lingering;
	/** The end of the thread that told us the server went away. */
	const std::shared_ptr<ThreadEnd> toldEnd = std::make_shared<ThreadEnd> ();
	std::atomic<std::thread::id> toldOn {};
	std::atomic<bool> closed {false};  ///< notifications post nothing
	std::atomic<int32> notifying {0}; ///< notifications posting now
	std::atomic<int64> cycleCount {0};       ///< written by the process thread only
	std::atomic<int64> cycleNanoseconds {0}; ///< written by the process thread only
	bool activated = false;
	/** This device set the process-wide real-time ceiling (limitOurPriorities). */
	bool ceilingSet = false;
	int64 position = 0; ///< process thread only
	Jack::Frames lastFrames = 0; ///< the cycle before's frames (process thread)
	Jack::Frames lastFrameTime = 0; ///< the cycle before's frame time (process thread)
	/** The frames the server's late cycles passed over while streaming, and
	 * those cycles, since the stream started: for the journal. Written by
	 * the process thread only. */
	std::atomic<int64> unseenFrames {0};
	std::atomic<int64> unseenCycles {0};
	/** Stream starts (main thread), and those the process thread saw. */
	std::atomic<uint32> streamStarts {0};
	uint32 seenStreamStarts = 0;
	bool started = false;
};

void JackDevice::closeClient ()
{
	closed.store (true);
	for (int32 i = 0; i < 2000 && notifying.load () > 0; i++)
		FThread::sleep (1);
	if (client && !isQuiet ())
		lingering.keep (this);
	else
		closeNow ();
	if (ceilingSet)
		FThread::setRealtimeCeiling (FThread::kNoCeiling);
	ceilingSet = false;
	FMessenger::instance ()->removeMessages (static_cast<IMessageReceiver*> (this));
}

void LingeringClients::keep (JackDevice* device)
{
	if (std::find (devices.begin (), devices.end (), device) != devices.end ())
		return;
	device->addRef ();
	devices.push_back (device);
}

bool LingeringClients::settle ()
{
	for (auto it = devices.begin (); it != devices.end ();)
	{
		JackDevice* device = *it;
		if (!device->isQuiet ())
		{
			++it;
			continue;
		}
		device->closeNow ();
		it = devices.erase (it);
		device->release ();
	}
	return devices.empty ();
}

LingeringClients::~LingeringClients ()
{
	// The layer goes (the program ends): a thread about to end is given a
	// moment. One that never ends keeps its client, and the device its
	// callbacks name, for the rest of the process: closing them would hang.
	for (int32 i = 0; i < 200 && !settle (); i++)
		FThread::sleep (10);
	if (!devices.empty ())
		std::fprintf (stderr, "JACK: %d client(s) of a server that went away are left open\n", int (devices.size ()));
}

/** Whether the driver's last open found the server not answering. */
std::atomic<bool> lastOpenUnanswered {false};

/** An open of our client on a thread of its own, and what it gave. */
struct PendingOpen
{
	std::mutex lock;
	std::condition_variable ended;
	bool done = false;
	bool abandoned = false; ///< given up: the thread closes what it opens
	Jack::Client* client = nullptr;
};

/** An open that has not answered: the server is wedged for the whole
 * process (every driver, every manager), so it is one. Main thread. */
std::shared_ptr<PendingOpen> stuck;

class JackAudioDriver final : public Tirox::Driver
{
public:
	explicit JackAudioDriver (const Jack::Library& jack) : jack (jack) {}
	const char8* getName () const override { return "JACK"; }
	const char16* getDisplayName () const override { return u"JACK Audio"; }
	LayerDevice* open (Layer& layer, String& error) override
	{
		// A client of a server that went away is closed first: libjack
		// would close it itself on the next open, hanging as closeClient
		// says while its thread still runs.
		if (!lingering.settle ())
		{
			error.assign ("The JACK server that went away has not let go of the program yet.");
			return nullptr;
		}
		bool answered = false;
		Jack::Client* client = openBounded (answered);
		lastOpenUnanswered.store (!answered);
		if (!answered)
		{
			error.assign (JackDriver::kNoAnswer);
			return nullptr;
		}
		if (!client)
		{
			error.assign ("No JACK server is running.");
			return nullptr;
		}
		auto* device = new JackDevice (layer, jack, client, lingering);
		if (!device->open (error))
		{
			device->close ();
			device->release ();
			return nullptr;
		}
		return device;
	}

private:
	/** Opens our client, waiting at most the open limit: a server wedged
	 * (a client killed in the middle of a synchronous server's cycle) holds
	 * jack_client_open forever, and the program's start with it. answered
	 * is false when the open did not return in time: its thread is left to
	 * it, and closes the client should one still come; until then every
	 * open answers so at once, never starting another. Main thread. */
	Jack::Client* openBounded (bool& answered)
	{
		answered = false;
		if (stuck)
		{
			std::lock_guard<std::mutex> guard (stuck->lock);
			if (!stuck->done)
				return nullptr;
		}
		stuck.reset ();
		auto pending = std::make_shared<PendingOpen> ();
		const auto open = jack.clientOpen;
		const auto close = jack.clientClose;
		std::thread ([pending, open, close] {
			uint32 status = 0;
			Jack::Client* client = open (kClientName, Jack::kNoStartServer, &status);
			std::unique_lock<std::mutex> guard (pending->lock);
			if (pending->abandoned && client)
			{
				guard.unlock ();
				close (client);
				guard.lock ();
				client = nullptr;
			}
			pending->client = client;
			pending->done = true;
			pending->ended.notify_all ();
		}).detach ();
		std::unique_lock<std::mutex> guard (pending->lock);
		const auto limit = std::chrono::duration<double> (JackDriver::getOpenLimit ());
		if (!pending->ended.wait_for (guard, limit, [&] { return pending->done; }))
		{
			pending->abandoned = true;
			stuck = pending;
			return nullptr;
		}
		answered = true;
		return pending->client;
	}

	const Jack::Library& jack;
	LingeringClients lingering;
};

std::atomic<double> openLimitSeconds {JackDriver::kOpenLimitSeconds};

} // namespace

std::unique_ptr<Tirox::Driver> JackDriver::create ()
{
	const Jack::Library* jack = Jack::Library::load ();
	return jack ? std::make_unique<JackAudioDriver> (*jack) : nullptr;
}

bool JackDriver::wasLastOpenUnanswered ()
{
	return lastOpenUnanswered.load ();
}

double JackDriver::getOpenLimit ()
{
	return openLimitSeconds.load ();
}

double JackDriver::setOpenLimit (double seconds)
{
	return openLimitSeconds.exchange (seconds);
}

int64 JackDriver::extendFrameTime (int64 last, uint32 frameTime)
{
	return JackDevice::extend (last, frameTime);
}

} // namespace Tirox
