// One recording client of the JackCapture benchmarks, in a process of its
// own, so that its CPU is the whole process's (every thread: libjack's, the
// device layer's, the engine's, the writer's):
//
//   jackcapture_client plain|ours|program|busy PORTS
//
// - plain: a plain capture client of our own (PORTS input ports, each
//   period of every port copied into a ring in its process callback).
// - ours: the device-layer manager opens the JACK driver (every pin in use,
//   as the input buses would have them); its processor copies every pin's
//   block into the same rings.
// - program: the program's record path on the JACK driver: the manager's
//   device running the processing root, and once told ("make") one mono
//   input channel (device input bus, recorder bus with its ring) and one
//   audio channel reading it per port, made while the device runs, in
//   batches of 32 between idle steps, as the program makes tracks; the
//   program's recorder and its preload thread write 24-bit takes.
// - busy: spins on one processor until its standard input ends (a busy
//   process beside the recording).
// plain and ours: one writer thread takes the rings to one raw float file
// per port every 5 ms. Input i is connected to "vdbench source:out_i" (the
// benchmark's counter client) and to the server's physical capture port i.
//
// On standard output it says "ready NAME" (NAME: its JACK client's name)
// once it runs; the program then reads "make" and says "made" once its
// channels are made. Then it reads "record START END" on standard input
// (server frame times) and records from START up to END (plain and ours:
// exactly the cycles in between; the program: its recorder started and
// stopped as the frame time passes them). Then it prints one line of
// figures, the CPU-seconds per second of audio of the process (getrusage)
// and of its real-time threads (JACK's process thread, the engine's
// workers) and writer ("writer", the program's preloader) between the first
// and last recorded cycle, the frames it held and lost (read back with
// libsndfile), and its busiest other threads:
//
//   figures cpu=C process=P writer=W held=H lost=L others=NAME:C,...
//
// and leaves once it reads "quit". The server is the one
// JACK_DEFAULT_SERVER names. VD_JACKCAPTURE_NO_SYNC=1 leaves the program's
// takes unrefreshed (never synced), for the writer's figure without its
// syncs. The program's worker thread refreshes its takes, as in the
// program; VD_JACKCAPTURE_NO_WORKER=1 leaves it out (the preloader syncs
// each take itself). VD_JACKCAPTURE_PROJECT=1 makes the program's tracks as a
// project's armed tracks are: each feeding a stereo output bus (the main
// output; its output channel has no device pins here) and playing an
// empty playlist, its time buffer loaded with the loader's silence for the
// whole run (the default: no output and no playlist, so nobody hears them
// and their time buffers are never read).
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/tiroxprocessor.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/drivenroot.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/fobject.h"
#include "core/fthread.h"
#include "core/sysmemory.h"
#include "core/fworkerthread.h"

#include <jack/jack.h>
#include <sched.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

/** One port's ring: the process thread writes, the writer thread reads. */
class CaptureRing
{
public:
	static constexpr uint64 kSize = 1 << 15; ///< frames, a power of two

	/** Process thread: the block, or nothing when it does not fit (counted). */
	void push (const float* frames, uint64 count)
	{
		const uint64 head = write.load (std::memory_order_relaxed);
		if (head - read.load (std::memory_order_acquire) + count > kSize)
		{
			dropped.fetch_add (int64 (count), std::memory_order_relaxed);
			return;
		}
		const uint64 at = head & (kSize - 1), first = std::min (count, kSize - at);
		std::memcpy (data.data () + at, frames, first * sizeof (float));
		std::memcpy (data.data (), frames + first, (count - first) * sizeof (float));
		write.store (head + count, std::memory_order_release);
	}
	/** Writer thread: everything there, to the file. */
	void drain (FILE* file)
	{
		const uint64 tail = read.load (std::memory_order_relaxed), head = write.load (std::memory_order_acquire);
		uint64 count = head - tail;
		const uint64 at = tail & (kSize - 1), first = std::min (count, kSize - at);
		std::fwrite (data.data () + at, sizeof (float), first, file);
		std::fwrite (data.data (), sizeof (float), count - first, file);
		read.store (head, std::memory_order_release);
	}
	int64 countDropped () const { return dropped.load (); }

private:
	std::vector<float> data = std::vector<float> (kSize, 0.f);
	std::atomic<uint64> write {0}, read {0};
	std::atomic<int64> dropped {0};
};

double seconds (const timeval& t) { return double (t.tv_sec) + double (t.tv_usec) * 1e-6; }

/** The CPU time of the whole process (every thread). */
double processCpu ()
{
	rusage usage {};
	getrusage (RUSAGE_SELF, &usage);
	return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** A thread's name, run time (seconds) and whether it runs at a real-time
 * priority. */
struct ThreadTime
{
	std::string name;
	double seconds = 0;
	bool realtime = false;
};

/** Every thread's, by thread id, from /proc. */
std::map<int, ThreadTime> threadTimes ()
{
	std::map<int, ThreadTime> times;
	DIR* dir = opendir ("/proc/self/task");
	if (!dir)
		return times;
	while (dirent* entry = readdir (dir))
	{
		if (entry->d_name[0] == '.')
			continue;
		const std::string base = std::string ("/proc/self/task/") + entry->d_name;
		std::ifstream comm (base + "/comm"), stat (base + "/schedstat");
		ThreadTime& time = times[std::atoi (entry->d_name)];
		std::getline (comm, time.name);
		double ns = 0;
		stat >> ns;
		time.seconds = ns * 1e-9;
		const int policy = sched_getscheduler (std::atoi (entry->d_name));
		time.realtime = policy == SCHED_FIFO || policy == SCHED_RR;
	}
	closedir (dir);
	return times;
}

/** Page faults (minor and major) so far of the process's real-time
 * threads together and of its main thread, from /proc. */
void countFaults (int64& realtime, int64& main)
{
	realtime = main = 0;
	DIR* dir = opendir ("/proc/self/task");
	if (!dir)
		return;
	while (dirent* entry = readdir (dir))
	{
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream stat (std::string ("/proc/self/task/") + entry->d_name + "/stat");
		std::string line;
		std::getline (stat, line);
		// The fields after the name's closing parenthesis: state is the
		// 3rd field, minflt the 10th and majflt the 12th.
		const size_t close = line.rfind (')');
		if (close == std::string::npos)
			continue;
		std::istringstream fields (line.substr (close + 2));
		std::string field;
		int64 faults = 0;
		for (int32 k = 3; k <= 12 && fields >> field; k++)
			if (k == 10 || k == 12)
				faults += std::atoll (field.c_str ());
		const int tid = std::atoi (entry->d_name);
		const int policy = sched_getscheduler (tid);
		if (tid == ::getpid ())
			main += faults;
		else if (policy == SCHED_FIFO || policy == SCHED_RR)
			realtime += faults;
	}
	closedir (dir);
}

/** The frames missing from a file of the source's counter (a raw float
 * file or a take; any libsndfile reads): each step of the counter counts
 * the frames it skipped (at least one), and a file shorter than expected
 * its missing frames. held: the frames the file holds; -1 without a file. */
int64 countLostFrames (const std::string& path, bool raw, int64 expected, int64& held)
{
	SF_INFO info {};
	if (raw)
	{
		info.format = SF_FORMAT_RAW | SF_FORMAT_FLOAT;
		info.channels = 1;
		info.samplerate = 48000;
	}
	SNDFILE* file = sf_open (path.c_str (), SFM_READ, &info);
	held = file ? 0 : -1;
	if (!file)
		return expected;
	std::vector<float> chunk (size_t (65536) * size_t (info.channels));
	int64 lost = 0, last = -1;
	for (sf_count_t n; (n = sf_readf_float (file, chunk.data (), 65536)) > 0; held += n)
		for (sf_count_t k = 0; k < n; k++)
		{
			const int64 value = std::llround (double (chunk[size_t (k * info.channels)]) * 8388608.) + 8388608;
			const int64 frame = value & 65535;
			// A step forward skipped frames; one back repeated some (and
			// counts one).
			if (last >= 0 && frame != ((last + 1) & 65535))
				lost += ((frame - last) & 65535) < 32768 ? (frame - last - 1) & 65535 : 1;
			last = frame;
		}
	sf_close (file);
	return lost + std::max<int64> (0, expected - held);
}

/** The rings of N ports, their files and the writer thread; what the
 * process thread of either client shares. */
class Capture
{
public:
	explicit Capture (int32 ports) : rings (size_t (ports))
	{
		folder = std::filesystem::temp_directory_path () / ("vdbench-capture-" + std::to_string (::getpid ()));
		std::filesystem::create_directories (folder);
		for (int32 i = 0; i < ports; i++)
			files.push_back (std::fopen (path (size_t (i)).c_str (), "wb"));
		writer = std::thread ([this] {
			pthread_setname_np (pthread_self (), "writer");
			writerUp.store (true);
			while (!done.load ())
			{
				for (size_t i = 0; i < rings.size (); i++)
					rings[i].drain (files[i]);
				std::this_thread::sleep_for (std::chrono::milliseconds (5));
			}
			for (size_t i = 0; i < rings.size (); i++)
				rings[i].drain (files[i]);
		});
	}
	~Capture ()
	{
		finish ();
		std::error_code error;
		std::filesystem::remove_all (folder, error);
	}
	Capture (const Capture&) = delete;
	Capture& operator= (const Capture&) = delete;

	std::string path (size_t i) const { return (folder / ("in_" + std::to_string (i + 1) + ".raw")).string (); }

	/** Process thread: one block of every port, when its first frame lies
	 * in the recorded stretch. No allocation, no lock, no system call. */
	template <class Port> void block (Port port, uint32 time, uint32 frames)
	{
		running.store (true, std::memory_order_relaxed);
		if (!armed.load (std::memory_order_acquire))
			return;
		const uint32 from = start.load (std::memory_order_relaxed), to = end.load (std::memory_order_relaxed);
		if (int32 (time - from) < 0)
			return;
		if (int32 (time - to) >= 0)
		{
			ended.store (true, std::memory_order_release);
			return;
		}
		for (size_t i = 0; i < rings.size (); i++)
			rings[i].push (port (i), frames);
		began.store (true, std::memory_order_release);
	}

	/** Main thread: records from frame time `from` up to `to`. */
	void arm (uint32 from, uint32 to)
	{
		start.store (from);
		end.store (to);
		armed.store (true, std::memory_order_release);
	}

	/** Stops the writer; the files are complete. */
	void finish ()
	{
		done.store (true);
		if (writer.joinable ())
			writer.join ();
		for (FILE*& file : files)
			if (file)
			{
				std::fclose (file);
				file = nullptr;
			}
	}

	/** The frames missing from the files (see countLostFrames), each full
	 * ring's block too. held: the frames the files hold. */
	int64 countLost (int64& held) const
	{
		int64 lost = 0;
		held = 0;
		const int64 expected = int64 (uint32 (end.load () - start.load ()));
		for (size_t i = 0; i < rings.size (); i++)
		{
			int64 frames = 0;
			lost += countLostFrames (path (i), true, expected - rings[i].countDropped (), frames) + rings[i].countDropped ();
			held += std::max<int64> (frames, 0);
		}
		return lost;
	}

	std::vector<CaptureRing> rings;
	std::vector<FILE*> files;
	std::filesystem::path folder;
	std::thread writer;
	std::atomic<bool> done {false}, armed {false}, began {false}, ended {false};
	std::atomic<uint32> start {0}, end {0};
	std::atomic<bool> writerUp {false}, running {false};
};

std::string sourcePort (int32 i) { return "vdbench source:out_" + std::to_string (i + 1); }

/** The plain capture client. */
struct PlainClient
{
	jack_client_t* client = nullptr;
	std::vector<jack_port_t*> ins;
	Capture* capture = nullptr;

	static int process (jack_nframes_t frames, void* arg)
	{
		auto& me = *static_cast<PlainClient*> (arg);
		me.capture->block (
		    [&] (size_t i) { return static_cast<const float*> (jack_port_get_buffer (me.ins[i], frames)); },
		    jack_last_frame_time (me.client), frames);
		return 0;
	}

	bool open (int32 ports)
	{
		client = jack_client_open ("vdbench plain", JackNoStartServer, nullptr);
		if (!client)
			return false;
		const char** physical =
		    jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
		for (int32 i = 0; i < ports; i++)
			ins.push_back (jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str (), JACK_DEFAULT_AUDIO_TYPE,
			                                   JackPortIsInput, 0));
		jack_set_process_callback (client, &PlainClient::process, this);
		jack_activate (client);
		for (int32 i = 0; i < ports; i++)
		{
			if (physical && physical[i])
				jack_connect (client, physical[i], jack_port_name (ins[size_t (i)]));
			jack_connect (client, sourcePort (i).c_str (), jack_port_name (ins[size_t (i)]));
		}
		jack_free (physical);
		return true;
	}
	void close ()
	{
		if (!client)
			return;
		jack_deactivate (client);
		jack_client_close (client);
		client = nullptr;
	}
};

/** The engine's side of ours: every pin's block into its ring. */
class RingProcessor : public FObject, public Tirox::IProcessor
{
public:
	RingProcessor (PTiroxDevice& device, Capture& capture, int32 frames) : capture (capture), frames (frames)
	{
		for (int32 i = 0; i < device.countOutputs (); i++)
			pins.push_back (device.getCapturePort (i)->getBuffer ());
	}
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	/** Audio thread: the position is the server's frame time, extended. */
	tresult process (int64, int64 position) override
	{
		capture.block ([this] (size_t i) { return pins[i]; }, uint32 (position), uint32 (frames));
		return kResultOk;
	}

	Capture& capture;
	int32 frames;
	std::vector<const float*> pins;
};

/** Our JACK driver through the device-layer manager. */
struct OursClient
{
	IPtr<PTiroxManager> manager;
	std::vector<IPtr<PPort>> peers;
	IPtr<RingProcessor> processor;

	bool open (int32 ports, Capture& capture)
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("JACK", true);
		if (!device || device->countOutputs () != ports)
			return false;
		jack_client_t* connector = jack_client_open ("vdbench connector", JackNoStartServer, nullptr);
		for (int32 i = 0; i < ports; i++)
		{
			peers.push_back (IPtr<PPort>::adopt (new PMultiInput (nullptr, "bus pin")));
			device->getCapturePort (i)->connectBoth (peers.back ().get ());
			if (connector)
				jack_connect (connector, sourcePort (i).c_str (), ("Velora Dozu:in_" + std::to_string (i + 1)).c_str ());
		}
		if (!connector)
			return false;
		const auto frames = int32 (jack_get_buffer_size (connector));
		jack_client_close (connector);
		processor = IPtr<RingProcessor>::adopt (new RingProcessor (*device, capture, frames));
		manager->setProcessor (processor.get ());
		return manager->startLayer ();
	}
	void close ()
	{
		if (!manager)
			return;
		manager->stopLayer ();
		manager->setProcessor (nullptr);
		for (auto& peer : peers)
			peer->disconnectAll ();
		manager->closePorts ();
		manager = nullptr;
	}
};

/** The processing root as our device calls it, timed: how many blocks took
 * longer than the period, and the longest; while tracing, every callback
 * against the server's cycle (takeTrace). Audio thread: reads of the
 * monotonic clock and of the server's shared cycle times (no system call),
 * relaxed stores into room made beforehand. */
class TimedProcessor : public FObject, public Tirox::IProcessor
{
public:
	TimedProcessor (Tirox::IProcessor& root, int64 period) : root (root), period (period) {}
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult process (int64 systemTime, int64 position) override
	{
		return processBuffers (systemTime, position, Tirox::DeviceBuffers {});
	}
	tresult processBuffers (int64 systemTime, int64 position, const Tirox::DeviceBuffers& buffers) override
	{
		jack_nframes_t frames = 0;
		jack_time_t current = 0, next = 0;
		float periodUsecs = 0;
		if (cycles && tracing.load (std::memory_order_relaxed))
			jack_get_cycle_times (cycles, &frames, &current, &next, &periodUsecs);
		const int64 begin = now ();
		const int64 blocksBefore = counted ? counted->countProcessedBlocks () : 0;
		const tresult result = buffers.frames ? root.processBuffers (systemTime, position, buffers)
		                                      : root.process (systemTime, position);
		const int64 took = now () - begin;
		if (tracing.load (std::memory_order_relaxed))
		{
			const size_t at = traced.load (std::memory_order_relaxed);
			if (at < trace.size ())
			{
				trace[at] = {systemTime, begin, took,
				             int32 (counted ? counted->countProcessedBlocks () - blocksBefore : 0),
				             int64 (current) * 1000 + clockOffset, int64 (next) * 1000 + clockOffset};
				traced.store (at + 1, std::memory_order_release);
			}
		}
		if (took > period)
			overruns.store (overruns.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		if (took > longest.load (std::memory_order_relaxed))
			longest.store (took, std::memory_order_relaxed);
		return result;
	}
	/** Each callback while tracing: when the driver's callback began, when
	 * the root was called, how long it took, how many blocks it ran, and
	 * the server's cycle it belongs to (read as it began). */
	struct Traced
	{
		int64 driverBegin, begin, took;
		int32 blocks;
		int64 cycleStart, cycleNext; ///< the server's cycle (our clock, ns)
	};
	/** A client of the same server whose cycle times the trace reads. */
	jack_client_t* cycles = nullptr;
	/** Main thread: starts a trace (the room is made here). */
	void startTrace (KpxProcessRoot* root)
	{
		counted = root;
		// The server's clock against ours (they may count from elsewhere).
		clockOffset = now () - int64 (jack_get_time ()) * 1000;
		trace.assign (1 << 18, Traced {});
		traced.store (0);
		tracing.store (true);
	}
	/** Main thread: the traced callbacks by blocks run (none: the root
	 * stood still for an edit; one; more: catching up after one), those
	 * that ended past the server's next cycle, split into those that began
	 * more than half a period late (woken late) and the rest (took long),
	 * the mean and longest time a block took in the first callback after
	 * an edit and in the others, and the slow callbacks that ran blocks
	 * (index, blocks, callbacks since the root stood still, how late it
	 * began, the driver's copies before the root, how long the root took;
	 * microseconds), and the server's cycles no callback of ours belongs to
	 * (the server passed our client by: skipped, with the longest gap
	 * between two of our callbacks' cycles). */
	std::string takeTrace ()
	{
		tracing.store (false);
		const size_t n = traced.load (std::memory_order_acquire);
		if (n < 2)
			return "no trace";
		int64 count[3] = {}, late[3] = {}, slow[3] = {};
		int64 firstSum = 0, firstCount = 0, firstMax = 0, laterSum = 0, laterCount = 0, laterMax = 0;
		std::string worst;
		size_t lastStill = 0;
		int64 skipped = 0, widest = 0;
		for (size_t i = 0; i < n; i++)
		{
			const Traced& t = trace[i];
			if (i > 0 && period > 0)
			{
				const int64 gap = t.cycleStart - trace[i - 1].cycleStart;
				widest = std::max (widest, gap);
				if (gap > period + period / 2)
					skipped += (gap + period / 2) / period - 1;
			}
			const int k = std::min (t.blocks, 2);
			count[k]++;
			if (t.blocks == 0)
				lastStill = i;
			else
			{
				const int64 perBlock = t.took / t.blocks;
				const bool first = i > 0 && trace[i - 1].blocks == 0;
				(first ? firstSum : laterSum) += perBlock;
				(first ? firstCount : laterCount)++;
				int64& most = first ? firstMax : laterMax;
				most = std::max (most, perBlock);
			}
			const int64 lateness = t.driverBegin - t.cycleStart;
			if (t.begin + t.took <= t.cycleNext)
				continue;
			(lateness > period / 2 ? late : slow)[k]++;
			if (t.blocks > 0 && worst.size () < 900)
				worst += " [" + std::to_string (i) + " b" + std::to_string (t.blocks) + " after " +
				         std::to_string (i - lastStill) + " late " + std::to_string (lateness / 1000) + " driver " +
				         std::to_string ((t.begin - t.driverBegin) / 1000) + " took " + std::to_string (t.took / 1000) + "]";
		}
		std::string text = "callbacks " + std::to_string (n);
		const char* kinds[3] = {"still", "one block", "more"};
		for (int k = 0; k < 3; k++)
			text += std::string (k ? ", " : " (") + kinds[k] + " " + std::to_string (count[k]) + ": past the cycle " +
			        std::to_string (late[k]) + " woken late, " + std::to_string (slow[k]) + " took long";
		text += "); a block first after an edit " + std::to_string (firstSum / std::max<int64> (firstCount, 1) / 1000) +
		        " us (longest " + std::to_string (firstMax / 1000) + "), others " +
		        std::to_string (laterSum / std::max<int64> (laterCount, 1) / 1000) + " us (longest " +
		        std::to_string (laterMax / 1000) + "); cycles skipped " + std::to_string (skipped) + " (widest gap " +
		        std::to_string (widest / 1000) + " us)";
		return text + (worst.empty () ? "" : "; slow:" + worst);
	}

	/** Main thread: ends a trace and adds up, per block, the time of the
	 * blocks of the first callback after the root stood still (an edit)
	 * and of the others that ran one block (steady). */
	void takeBlockTimes (int64 (&first)[2], int64 (&steady)[2])
	{
		tracing.store (false);
		const size_t n = traced.load (std::memory_order_acquire);
		for (size_t i = 1; i < n; i++)
		{
			const Traced& t = trace[i];
			if (t.blocks == 0)
				continue;
			if (trace[i - 1].blocks == 0)
			{
				first[0] += t.took / t.blocks;
				first[1]++;
			}
			else if (t.blocks == 1)
			{
				steady[0] += t.took;
				steady[1]++;
			}
		}
	}

	/** Main thread: the blocks over the period and the longest (in
	 * microseconds) since the last call. */
	std::string take ()
	{
		const std::string text = "over=" + std::to_string (overruns.exchange (0)) +
		                         " longest=" + std::to_string (longest.exchange (0) / 1000);
		return text;
	}

private:
	static int64 now ()
	{
		timespec t {};
		clock_gettime (CLOCK_MONOTONIC, &t);
		return int64 (t.tv_sec) * 1000000000 + t.tv_nsec;
	}
	Tirox::IProcessor& root;
	int64 period;
	std::atomic<int64> overruns {0}, longest {0};
	KpxProcessRoot* counted = nullptr;
	int64 clockOffset = 0;
	std::vector<Traced> trace;
	std::atomic<size_t> traced {0};
	std::atomic<bool> tracing {false};
};

/** The program's record path on our JACK driver: the processing root on the
 * manager's device, the mixer's input and audio channels, the recorder. */
struct ProgramClient
{
	IPtr<PTiroxManager> manager;
	std::unique_ptr<EngineTest::DrivenRoot> rig;
	std::unique_ptr<KPXRecorder> recorder;
	KPXMixerDevice* mixer = nullptr;
	IPtr<TimedProcessor> timed;
	std::vector<KPXAudioChannel*> channels;
	std::vector<KpxChannelRecord*> records;
	std::string folder;
	bool wave = false;
	/** VD_JACKCAPTURE_PROJECT=1: the tracks heard, with empty playlists. */
	bool project = false;
	IPtr<EngineTest::Playlist> emptyPlaylist;
	/** The process-wide worker thread, as the program has it (the takes'
	 * refreshes run there); none with VD_JACKCAPTURE_NO_WORKER=1 (the
	 * preloader then syncs each take itself, at its own moment). */
	FWorkerThread* worker = nullptr;
	/** The time buffer of an empty playlist's track: the whole run's
	 * engine positions (about 5.4 s from 0 at 48 kHz) held at once. */
	static constexpr int32 kEmptyRing = 1 << 18;

	bool open (int32 ports)
	{
		wave = registerWaveFileHandler ();
		const char* noWorker = std::getenv ("VD_JACKCAPTURE_NO_WORKER");
		if (!noWorker || std::strcmp (noWorker, "1") != 0)
			worker = new FWorkerThread;
		std::string pattern = (std::filesystem::temp_directory_path () / "vdjacktakesXXXXXX").string ();
		if (!::mkdtemp (pattern.data ()))
			return false;
		folder = pattern;
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("JACK", true);
		jack_client_t* connector = jack_client_open ("vdbench connector", JackNoStartServer, nullptr);
		if (!device || device->countOutputs () != ports || !connector)
		{
			std::fprintf (stderr, "no JACK device with %d inputs\n", ports);
			return false;
		}
		for (int32 i = 0; i < ports; i++)
			jack_connect (connector, sourcePort (i).c_str (), ("Velora Dozu:in_" + std::to_string (i + 1)).c_str ());
		const auto frames = int32 (jack_get_buffer_size (connector));
		const double rate = jack_get_sample_rate (connector);
		jack_client_close (connector);
		rig = std::make_unique<EngineTest::DrivenRoot> (
		    EngineTest::DrivenRootSetup {.inputPins = 0, .outputPins = 0, .blockSize = frames, .sampleRate = rate, .realtimeOff = false});
		rig->environment.driver = nullptr;
		rig->environment.deviceRunning = true;
		rig->environment.blockSize = frames;
		rig->environment.sampleRate = rate;
		rig->environment.preRecordSeconds = 0;
		recorder = std::make_unique<KPXRecorder> ();
		recorder->setRoot (rig->root);
		KPXRecorder::setInstance (recorder.get ());
		recorder->settings.sampleRate = recorder->settings.nominalRate = rate;
		recorder->settings.sampleSize = 24;
		recorder->settings.folder = folder;
		recorder->settings.preRecordSeconds = 0;
		mixer = new KPXMixerDevice (rig->root);
		timed = IPtr<TimedProcessor>::adopt (new TimedProcessor (*rig->root, int64 (frames * 1e9 / rate)));
		manager->setProcessor (timed.get ());
		recorder->startEngine ();
		// Started already (the recorder's engine may start it) or now.
		if (manager->startLayer () || static_cast<Tirox::Layer*> (manager->getLayer ())->isRunning ())
			return true;
		std::fprintf (stderr, "the layer did not start\n");
		return false;
	}

	/** The program's main loop runs its idle step at every tick of its
	 * 16 ms timer; so does this client (at 10 ms, it woke the main thread
	 * more often than the program does). */
	static constexpr int32 kIdleTickMs = 16;
	/** Main thread, every tick: what the program's idle step does for the
	 * engine and the recorder. */
	void idle ()
	{
		rig->root->resumeAllPending ();
		recorder->idle ();
	}
	void idleFor (double seconds)
	{
		const int64 until = hostTimeNanoseconds () + int64 (seconds * 1e9);
		while (hostTimeNanoseconds () < until)
		{
			FThread::sleep (kIdleTickMs);
			idle ();
		}
	}

	/** While the device runs: one input channel and one audio channel
	 * recording it per port, 32 of each between idle steps, as the program
	 * makes tracks. False when the mixer did not make them all. */
	bool make (int32 ports)
	{
		const char* shape = std::getenv ("VD_JACKCAPTURE_PROJECT");
		project = shape && std::strcmp (shape, "1") == 0;
		if (project)
		{
			emptyPlaylist = adoptPtr (new EngineTest::Playlist);
			if (!mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true))
				return false;
		}
		for (int32 i = 0; i < ports; i++)
		{
			KpxOpTiroxBus* bus = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
			// The bus's channel is the newest input channel.
			auto* input = FCast<KPXInputChannel> (mixer->getInputChannel (mixer->getInputChannelCount () - 1));
			if (!bus || (input && input->getInputBus () != static_cast<KpxOpBus*> (bus)))
				input = nullptr;
			auto* channel = input ? FCast<KPXAudioChannel> (mixer->createChannel (i, KPXChannel::kAudioChannel)) : nullptr;
			if (!channel)
				return false;
			channel->replaceInputBus (input->getRecorder ());
			if (project)
			{
				channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
				channel->setPlaylist (emptyPlaylist.get ());
				channel->setupTimeBuffer (1, kEmptyRing);
				channel->getTimeBuffer ().fill (0, kEmptyRing);
			}
			channels.push_back (channel);
			KpxChannelRecord& record = channel->getRecord ();
			record.setRecordName ("Take " + std::to_string (i + 1));
			record.setRecordEnable (1);
			records.push_back (&record);
			if (i % 32 == 31)
				idleFor (0.01);
		}
		idleFor (0.5);
		// VD_JACKCAPTURE_NO_SYNC=1, for a figure only: takes that are never
		// refreshed (no sync a second, no header rewrite), as the plain
		// writer's files, whose write-back the kernel's own threads do.
		const char* noSync = std::getenv ("VD_JACKCAPTURE_NO_SYNC");
		for (KpxChannelRecord* record : records)
		{
			if (noSync && std::strcmp (noSync, "1") == 0)
				record->setRefreshInterval (-1);
			record->prepareRecordFile ();
		}
		return true;
	}

	/** With every input live: graph edits elsewhere (a track made, then
	 * removed, 30 ms apart), in sets of two with the compact record steps
	 * carried across each edit and not (KpxProcessRoot::setCarryAcrossEdits),
	 * alternately; the mean time of a block first after an edit against a
	 * steady one, both ways (microseconds). */
	std::string timeEdits ()
	{
		KpxProcessRoot* root = rig->root;
		int64 first[2][2] = {}, steady[2][2] = {};
		const int64 carriedBefore = root->countCarriedSteps ();
		for (int32 set = 0; set < 16; set++)
		{
			const int way = set % 2; // 0: carried
			root->setCarryAcrossEdits (way == 0);
			timed->startTrace (root);
			KPXChannel* track = mixer->createChannel (int32 (channels.size ()), KPXChannel::kAudioChannel);
			idleFor (0.03);
			if (track)
				mixer->removeChannel (track);
			idleFor (0.03);
			timed->takeBlockTimes (first[way], steady[way]);
		}
		root->setCarryAcrossEdits (true);
		auto mean = [] (const int64 (&sum)[2]) { return std::to_string (sum[0] / std::max<int64> (sum[1], 1) / 1000); };
		return "edits elsewhere: a block first after one " + mean (first[0]) + " us carried (" +
		       std::to_string (first[0][1]) + "), " + mean (first[1]) + " us not (" + std::to_string (first[1][1]) +
		       "), steady " + mean (steady[0]) + " / " + mean (steady[1]) + " us; steps carried " +
		       std::to_string (root->countCarriedSteps () - carriedBefore);
	}

	double playTime () { return rig->timer->toPlayTime (double (hostTimeNanoseconds ()) * 1e-9); }

	/** Every take read back against the counter: frames short of the
	 * longest take count as lost too. */
	int64 countLost (int64& held) const
	{
		int64 lost = 0, longest = 0;
		held = 0;
		for (KpxChannelRecord* record : records)
			longest = std::max (longest, record->getWrittenFrames ());
		for (KpxChannelRecord* record : records)
		{
			int64 frames = 0;
			const auto& takes = record->getFinishedTakes ();
			lost += takes.empty () ? longest : countLostFrames (takes.back (), false, longest, frames);
			held += std::max<int64> (frames, 0);
		}
		return lost;
	}

	/** The device and the recorder stop: the takes are complete. */
	void stop ()
	{
		manager->stopLayer ();
		recorder->stopEngine ();
	}
	void close ()
	{
		if (!manager)
			return;
		manager->setProcessor (nullptr);
		for (KPXAudioChannel* channel : channels)
		{
			channel->setPlaylist (nullptr);
			mixer->removeChannel (channel);
		}
		rig->root->resumeAllPending ();
		mixer->release ();
		rig->root->resumeAllPending ();
		KPXRecorder::setInstance (nullptr);
		manager->closePorts ();
		rig->stop ();
		manager = nullptr;
		if (worker)
			std::exchange (worker, nullptr)->terminate ();
		std::error_code error;
		std::filesystem::remove_all (folder, error);
		if (wave)
			unregisterWaveFileHandler ();
	}
};

/** The figures of a recorded stretch, from readings of the process and its
 * threads at its first and last cycle. */
struct Readings
{
	double cpu = 0;
	std::map<int, ThreadTime> threads;
	jack_nframes_t frame = 0;

	static Readings now (jack_client_t* clock)
	{
		return {processCpu (), threadTimes (), jack_frame_time (clock)};
	}
};

/** written: a reading once the files are complete, for the writer's time
 * (a writer that falls behind writes after the stretch); null: after. */
void printFigures (const Readings& before, const Readings& after, const Readings* written, double rate, int64 held,
                   int64 lost)
{
	const double audio = std::max (double (jack_nframes_t (after.frame - before.frame)) / rate, 1e-9);
	double cpu = (after.cpu - before.cpu) / audio, process = 0, writer = 0;
	std::vector<std::pair<double, std::string>> others;
	// A thread that began during the stretch (the program's worker starts
	// with its first job, the takes' first refresh) counts from nothing.
	for (const auto& [tid, last] : after.threads)
	{
		const auto earlier = before.threads.find (tid);
		const ThreadTime first = earlier != before.threads.end () ? earlier->second : ThreadTime {last.name, 0, last.realtime};
		const double used = (last.seconds - first.seconds) / audio;
		// The writer by its name first: the program's preloader runs with a
		// real-time priority below the server's client thread too. The
		// program's worker thread syncs its takes: the writer's work.
		if (first.name == "writer" || first.name == "KPX Preloader" || first.name == "Worker Thread")
		{
			double late = 0;
			if (written)
				if (const auto done = written->threads.find (tid); done != written->threads.end ())
					late = (done->second.seconds - last.seconds) / audio;
			writer += used + late;
			cpu += late;
		}
		else if (first.realtime)
			process += used;
		else
			others.emplace_back (used, first.name);
	}
	std::sort (others.rbegin (), others.rend ());
	std::string busiest;
	for (size_t i = 0; i < std::min<size_t> (others.size (), 3); i++)
	{
		for (char& c : others[i].second)
			if (c == ' ' || c == ',' || c == ':')
				c = '_';
		busiest += (busiest.empty () ? "" : ",") + others[i].second + ":" + std::to_string (others[i].first);
	}
	std::printf ("figures cpu=%.6f process=%.6f writer=%.6f held=%lld lost=%lld others=%s\n", cpu, process, writer, static_cast<long long> (held),
	             static_cast<long long> (lost), busiest.empty () ? "-" : busiest.c_str ());
}

/** Waits for "record START END": false without it. */
bool readStretch (uint32& from, uint32& to)
{
	unsigned long start = 0, end = 0;
	if (std::scanf (" record %lu %lu", &start, &end) != 2)
		return false;
	from = uint32 (start);
	to = uint32 (end);
	return true;
}

/** Waits for one word on standard input. */
void readWord ()
{
	char word[16] = {};
	if (std::scanf (" %15s", word) != 1)
		word[0] = 0;
}

/** plain and ours: the rings, the files and their figures. */
int captureSide (const std::string& side, int32 ports)
{
	Capture capture (ports);
	PlainClient plain;
	OursClient ours;
	plain.capture = &capture;
	const bool opened = side == "plain" ? plain.open (ports) : ours.open (ports, capture);
	// A clock of our own on the server (frame times), never recording.
	jack_client_t* clock = jack_client_open (("vdbench clock " + std::to_string (::getpid ())).c_str (),
	                                         JackNoStartServer, nullptr);
	if (!opened || !clock)
	{
		std::printf ("failed\n");
		return 1;
	}
	while (!capture.running.load () || !capture.writerUp.load ())
		FThread::sleep (5);
	std::printf ("ready %s\n", side == "plain" ? "vdbench plain" : "Velora Dozu");

	uint32 from = 0, to = 0;
	if (!readStretch (from, to))
		return 1;
	capture.arm (from, to);
	while (!capture.began.load (std::memory_order_acquire) && !capture.ended.load ())
		FThread::sleep (1);
	const Readings before = Readings::now (clock);
	while (!capture.ended.load (std::memory_order_acquire))
		FThread::sleep (10);
	const Readings after = Readings::now (clock);
	capture.finish ();
	int64 held = 0;
	const int64 lost = capture.countLost (held);
	printFigures (before, after, nullptr, jack_get_sample_rate (clock), held, lost);

	// The clients go when told: the server stalls on clients of two
	// processes closing at once.
	readWord ();
	jack_client_close (clock);
	plain.close ();
	ours.close ();
	return 0;
}

/** program: makes its channels when told, records, its figures. */
int programSide (int32 ports)
{
	ProgramClient program;
	jack_client_t* clock = nullptr;
	if (program.open (ports))
		clock = jack_client_open (("vdbench clock " + std::to_string (::getpid ())).c_str (), JackNoStartServer, nullptr);
	if (!clock)
	{
		std::printf ("failed\n");
		return 1;
	}
	std::printf ("ready Velora Dozu\n");
	readWord ();
	program.timed->cycles = clock;
	program.timed->startTrace (program.rig->root);
	int64 realtimeFaults = 0, mainFaults = 0;
	countFaults (realtimeFaults, mainFaults);
	if (!program.make (ports))
	{
		std::printf ("failed\n");
		return 1;
	}
	int64 realtimeAfter = 0, mainAfter = 0;
	countFaults (realtimeAfter, mainAfter);
	std::fprintf (stderr, "page faults while making tracks: real-time threads %lld, main thread %lld\n",
	              (long long) (realtimeAfter - realtimeFaults), (long long) (mainAfter - mainFaults));
	std::fprintf (stderr, "the program's callbacks while making tracks: %s\n", program.timed->takeTrace ().c_str ());
	const std::string making = program.timed->take ();
	const std::string edits = program.timeEdits ();
	std::fprintf (stderr, "%s\n", edits.c_str ());
	std::printf ("made %s; %s\n", making.c_str (), edits.c_str ());

	uint32 from = 0, to = 0;
	if (!readStretch (from, to))
		return 1;
	const auto until = [&] (uint32 frame) {
		while (int32 (jack_frame_time (clock) - frame) < 0)
		{
			FThread::sleep (ProgramClient::kIdleTickMs);
			program.idle ();
		}
	};
	// The transport ties the engine clock as it starts: project time 0 now.
	program.rig->timer->setReference (double (hostTimeNanoseconds ()) * 1e-9, 0.0);
	until (from);
	program.timed->take ();
	program.timed->startTrace (program.rig->root);
	program.recorder->startRecording (program.playTime ());
	const Readings before = Readings::now (clock);
	until (to);
	const Readings after = Readings::now (clock);
	const std::string recordingBlocks = program.timed->take ();
	const std::string recordingTrace = program.timed->takeTrace ();
	program.recorder->stopRecording (program.playTime ());
	program.idleFor (0.5);
	const bool aborted = program.recorder->isAborting ();
	program.stop ();
	const Readings written = Readings::now (clock);
	int64 held = 0;
	const int64 lost = program.countLost (held);
	program.close ();
	printFigures (before, after, &written, jack_get_sample_rate (clock), aborted ? 0 : held, lost);
	std::fprintf (stderr, "the program's blocks while recording: %s; callbacks %s\n", recordingBlocks.c_str (),
	             recordingTrace.c_str ());
	readWord ();
	jack_client_close (clock);
	return 0;
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf (stderr, "usage: %s plain|ours|program|busy PORTS\n", argv[0]);
		return 2;
	}
	const std::string side = argv[1];
	const int32 ports = std::atoi (argv[2]);
	std::setvbuf (stdout, nullptr, _IOLBF, 0);
	if (side == "busy")
	{
		// A busy process beside the recording: a processor's worth of
		// spinning until its input ends.
		std::atomic<bool> done {false};
		std::thread spin ([&] {
			volatile uint64 x = 0;
			while (!done.load (std::memory_order_relaxed))
				x = x + 1;
		});
		readWord ();
		done.store (true);
		spin.join ();
		return 0;
	}
	// Our sides start as the program does (program/main.cpp): the heap on
	// large pages before anything is made, so the engine's objects of
	// every channel lie on a few pages.
	if (side == "program" || side == "ours")
		sysReserveLargePageHeap (kProgramLargePageHeap);
	if (side == "program")
		return programSide (ports);
	if (side == "plain" || side == "ours")
		return captureSide (side, ports);
	return 2;
}
