// One recording client of the JackCapture benchmark, in a process of its
// own, so that its CPU is the whole process's (every thread: libjack's, the
// device layer's, the writer's):
//
//   jackcapture_client plain|ours PORTS
//
// - plain: a plain capture client of our own (PORTS input ports, each
//   period of every port copied into a ring in its process callback).
// - ours: the device-layer manager opens the JACK driver (every pin in use,
//   as the input buses would have them); its processor copies every pin's
//   block into the same rings.
// Both: one writer thread takes the rings to one raw float file per port
// every 5 ms. Input i is connected to "vdbench source:out_i" (the
// benchmark's counter client) and to the server's physical capture port i.
//
// On standard output it says "ready NAME" (NAME: its JACK client's name)
// once it runs. Then it reads "record START END" on standard input (server
// frame times): every cycle from START up to END goes to the files. Once
// END passed it prints one line of figures, the CPU-seconds per second of
// audio of the process (getrusage) and of its process thread and writer
// (thread CPU clocks) between the first and last recorded cycle, the
// frames it held and lost, and its busiest other threads:
//
//   figures cpu=C process=P writer=W held=H lost=L others=NAME:C,...
//
// and leaves once it reads "quit". The server is the one
// JACK_DEFAULT_SERVER names.
#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/tiroxprocessor.h"

#include "components/fcomponentregistry.h"
#include "core/fobject.h"
#include "core/fthread.h"

#include <jack/jack.h>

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
#include <pthread.h>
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

/** The CPU time of a thread, as the thread's CPU clock counts it. */
double threadCpu (clockid_t clock)
{
	timespec t {};
	clock_gettime (clock, &t);
	return double (t.tv_sec) + double (t.tv_nsec) * 1e-9;
}

/** Every thread's name and run time (seconds) by thread id, from /proc. */
std::map<int, std::pair<std::string, double>> threadTimes ()
{
	std::map<int, std::pair<std::string, double>> times;
	DIR* dir = opendir ("/proc/self/task");
	if (!dir)
		return times;
	while (dirent* entry = readdir (dir))
	{
		if (entry->d_name[0] == '.')
			continue;
		const std::string base = std::string ("/proc/self/task/") + entry->d_name;
		std::ifstream comm (base + "/comm"), stat (base + "/schedstat");
		std::string name;
		double ns = 0;
		std::getline (comm, name);
		stat >> ns;
		times[std::atoi (entry->d_name)] = {name, ns * 1e-9};
	}
	closedir (dir);
	return times;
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
			writerClock.store (currentClock () + 1);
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

	static clockid_t currentClock ()
	{
		clockid_t clock {};
		pthread_getcpuclockid (pthread_self (), &clock);
		return clock;
	}

	/** Process thread: one block of every port, when its first frame lies
	 * in the recorded stretch. No allocation, no lock, no system call. */
	template <class Port> void block (Port port, uint32 time, uint32 frames)
	{
		if (!processClock.load (std::memory_order_relaxed))
			processClock.store (currentClock () + 1, std::memory_order_relaxed);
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

	/** The frames missing from the files: each step of a port's counter
	 * counts the frames it skipped (at least one), each full ring its
	 * block, and a file shorter than the stretch its missing frames.
	 * held: the frames the files hold. */
	int64 countLost (int64& held) const
	{
		int64 lost = 0;
		held = 0;
		const int64 expected = int64 (uint32 (end.load () - start.load ()));
		for (size_t i = 0; i < rings.size (); i++)
		{
			lost += rings[i].countDropped ();
			FILE* file = std::fopen (path (i).c_str (), "rb");
			if (!file)
			{
				lost += expected;
				continue;
			}
			std::vector<float> chunk (65536);
			int64 last = -1, frames = 0;
			for (size_t n; (n = std::fread (chunk.data (), sizeof (float), chunk.size (), file)) > 0; frames += int64 (n))
				for (size_t k = 0; k < n; k++)
				{
					const int64 value = std::llround (double (chunk[k]) * 8388608.) + 8388608;
					const int64 frame = value & 65535;
					// A step forward skipped frames; one back repeated some (and
					// counts one).
					if (last >= 0 && frame != ((last + 1) & 65535))
						lost += ((frame - last) & 65535) < 32768 ? (frame - last - 1) & 65535 : 1;
					last = frame;
				}
			std::fclose (file);
			held += frames;
			lost += std::max<int64> (0, expected - frames - rings[i].countDropped ());
		}
		return lost;
	}

	std::vector<CaptureRing> rings;
	std::vector<FILE*> files;
	std::filesystem::path folder;
	std::thread writer;
	std::atomic<bool> done {false}, armed {false}, began {false}, ended {false};
	std::atomic<uint32> start {0}, end {0};
	std::atomic<clockid_t> writerClock {0};  ///< the clock + 1 (0: none yet)
	std::atomic<clockid_t> processClock {0}; ///< the clock + 1 (0: none yet)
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

} // namespace

int main (int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf (stderr, "usage: %s plain|ours PORTS\n", argv[0]);
		return 2;
	}
	const std::string side = argv[1];
	const int32 ports = std::atoi (argv[2]);
	std::setvbuf (stdout, nullptr, _IOLBF, 0);

	Capture capture (ports);
	PlainClient plain;
	OursClient ours;
	plain.capture = &capture;
	const bool opened = side == "plain" ? plain.open (ports) : side == "ours" && ours.open (ports, capture);
	if (!opened)
	{
		std::printf ("failed\n");
		return 1;
	}
	// A clock of our own on the server (frame times), never recording.
	jack_client_t* clock = jack_client_open (("vdbench clock " + std::to_string (::getpid ())).c_str (),
	                                         JackNoStartServer, nullptr);
	while (!capture.processClock.load () || !capture.writerClock.load ())
		FThread::sleep (5);
	std::printf ("ready %s\n", side == "plain" ? "vdbench plain" : "Velora Dozu");

	unsigned long from = 0, to = 0;
	if (std::scanf (" record %lu %lu", &from, &to) != 2 || !clock)
	{
		std::printf ("failed\n");
		return 1;
	}
	capture.arm (uint32 (from), uint32 (to));
	while (!capture.began.load (std::memory_order_acquire) && !capture.ended.load ())
		FThread::sleep (1);
	const clockid_t processClock = capture.processClock.load () - 1, writerClock = capture.writerClock.load () - 1;
	const double cpu0 = processCpu (), process0 = threadCpu (processClock), writer0 = threadCpu (writerClock);
	const auto threads0 = threadTimes ();
	const jack_nframes_t frame0 = jack_frame_time (clock);
	while (!capture.ended.load (std::memory_order_acquire))
		FThread::sleep (10);
	const double cpu1 = processCpu (), process1 = threadCpu (processClock), writer1 = threadCpu (writerClock);
	const auto threads1 = threadTimes ();
	const double audio = double (jack_nframes_t (jack_frame_time (clock) - frame0)) / jack_get_sample_rate (clock);
	capture.finish ();
	int64 held = 0;
	const int64 lost = capture.countLost (held);

	// The other threads, busiest first (Linux makes a thread's CPU clock id
	// of its thread id: ~(id >> 3) is the thread).
	const auto threadOf = [] (clockid_t clock) { return int (~(clock >> 3)); };
	std::vector<std::pair<double, std::string>> others;
	for (const auto& [tid, before] : threads0)
		if (auto after = threads1.find (tid);
		    after != threads1.end () && tid != threadOf (processClock) && tid != threadOf (writerClock))
			others.emplace_back ((after->second.second - before.second) / audio, before.first);
	std::sort (others.rbegin (), others.rend ());
	std::string busiest;
	for (size_t i = 0; i < std::min<size_t> (others.size (), 3); i++)
	{
		for (char& c : others[i].second)
			if (c == ' ' || c == ',' || c == ':')
				c = '_';
		busiest += (busiest.empty () ? "" : ",") + others[i].second + ":" + std::to_string (others[i].first);
	}
	std::printf ("figures cpu=%.6f process=%.6f writer=%.6f held=%lld lost=%lld others=%s\n", (cpu1 - cpu0) / audio,
	             (process1 - process0) / audio, (writer1 - writer0) / audio, static_cast<long long> (held),
	             static_cast<long long> (lost), busiest.empty () ? "-" : busiest.c_str ());

	// The clients go when told: the server stalls on clients of two
	// processes closing at once.
	char word[16] = {};
	std::scanf (" %15s", word);
	jack_client_close (clock);
	plain.close ();
	ours.close ();
	return 0;
}
