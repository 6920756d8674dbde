// Recording N inputs from a JACK server: our JACK driver against a plain
// capture client of our own, on a dummy-backend server cycling at its
// period (64, 128 and 256 ports; 64 and 256 frames at 48000 Hz).
//
// - The plain client registers N input ports, connected to the server's
//   physical capture ports, and copies each period of every port into a
//   ring of its own in its process callback.
// - Ours: the device-layer manager opens the JACK driver (every pin in use,
//   as the input buses would have them); its processor copies every pin's
//   block into the same rings.
// - Both: one writer thread takes the rings to one file per port (fwrite of
//   the floats), every 5 ms; a source client writes a counter into every
//   port (port p at frame f: (p mod 256) * 2^16 + f mod 2^16, in steps of
//   2^-23), so the files are read back afterwards frame by frame.
//
// Each runs twice for 4 s of audio (the server's frame time) after a
// warm-up, plain first, then ours twice, then plain: the least CPU of each
// side, its xruns and losses of both runs.
// Counters: CPU-seconds per second of audio of the client's process thread
// and of the writer thread and their sum (thread CPU clocks), the ratio
// ours / plain of the sums and of the process threads, the xruns the
// server put on each client ("...Xruns") and those it had during each run
// ("...ServerXruns", the source client's xrun callback), and the frames
// lost in the files (a step of the counter, or a full ring).
#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/testsupport/jackdprocess.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/tiroxprocessor.h"

#include "components/fcomponentregistry.h"
#include "core/fobject.h"
#include "core/fthread.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr int32 kRate = 48000;
constexpr double kSeconds = 4;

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

/** The CPU time of a thread, as the thread's CPU clock counts it. */
double cpuSeconds (clockid_t clock)
{
	timespec t {};
	clock_gettime (clock, &t);
	return double (t.tv_sec) + double (t.tv_nsec) * 1e-9;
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
			files.push_back (std::fopen ((folder / ("in_" + std::to_string (i + 1) + ".raw")).c_str (), "wb"));
		writer = std::thread ([this] {
			writerClock.store (currentClock ());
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

	static clockid_t currentClock ()
	{
		clockid_t clock {};
		pthread_getcpuclockid (pthread_self (), &clock);
		return clock;
	}

	/** Process thread: one block of every port, while recording. No
	 * allocation, no lock, no system call. */
	template <class Port> void block (Port port, uint64 frames)
	{
		if (!processClock.load (std::memory_order_relaxed))
			processClock.store (currentClock () + 1, std::memory_order_relaxed);
		if (!recording.load (std::memory_order_acquire))
			return;
		for (size_t i = 0; i < rings.size (); i++)
			rings[i].push (port (i), frames);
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
	 * block. held: the frames the files hold. */
	int64 countLost (int64& held) const
	{
		int64 lost = 0;
		held = 0;
		for (size_t i = 0; i < rings.size (); i++)
		{
			lost += rings[i].countDropped ();
			FILE* file = std::fopen ((folder / ("in_" + std::to_string (i + 1) + ".raw")).c_str (), "rb");
			if (!file)
				continue;
			std::vector<float> chunk (65536);
			int64 last = -1;
			for (size_t n; (n = std::fread (chunk.data (), sizeof (float), chunk.size (), file)) > 0; held += int64 (n))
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
		}
		return lost;
	}

	std::vector<CaptureRing> rings;
	std::vector<FILE*> files;
	std::filesystem::path folder;
	std::thread writer;
	std::atomic<bool> done {false}, recording {false};
	std::atomic<clockid_t> writerClock {0};
	std::atomic<clockid_t> processClock {0}; ///< the clock + 1 (0: none yet)
};

/** Writes the counter into N ports of its own, connected to the ports the
 * recording client reads; counts the server's xruns. */
class Source
{
public:
	explicit Source (int32 ports)
	{
		client = jack_client_open ("vdbench source", JackNoStartServer, nullptr);
		if (!client)
			return;
		for (int32 i = 0; i < ports; i++)
			outs.push_back (jack_port_register (client, ("out_" + std::to_string (i + 1)).c_str (),
			                                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
		jack_set_process_callback (client, &Source::process, this);
		jack_set_xrun_callback (
		    client,
		    [] (void* me) {
			    static_cast<Source*> (me)->xruns.fetch_add (1);
			    return 0;
		    },
		    this);
		jack_activate (client);
	}
	~Source ()
	{
		if (client)
		{
			jack_deactivate (client);
			jack_client_close (client);
		}
	}
	Source (const Source&) = delete;
	Source& operator= (const Source&) = delete;

	/** Connects port i to the port of that name. */
	void connect (size_t i, const char* to) { jack_connect (client, jack_port_name (outs[i]), to); }
	/** The server's frame time now (estimated). */
	jack_nframes_t now () const { return jack_frame_time (client); }

	static int process (jack_nframes_t frames, void* arg)
	{
		auto& me = *static_cast<Source*> (arg);
		const jack_nframes_t time = jack_last_frame_time (me.client);
		for (size_t p = 0; p < me.outs.size (); p++)
		{
			auto* out = static_cast<float*> (jack_port_get_buffer (me.outs[p], frames));
			const int64 high = int64 (p & 255) << 16;
			for (jack_nframes_t k = 0; k < frames; k++)
				out[k] = float ((high | ((time + k) & 65535)) - 8388608) * (1.f / 8388608.f);
		}
		return 0;
	}

	jack_client_t* client = nullptr;
	std::vector<jack_port_t*> outs;
	std::atomic<int64> xruns {0};
};

struct Figures
{
	double process = 0, writer = 0; ///< CPU-seconds per second of audio
	int64 xruns = 0, serverXruns = 0, lost = 0;
	bool recorded = false;
	/** The files hold at least half the frames of the run: a client the
	 * server kept from running (a shared machine under load) is no
	 * measure of its CPU. */
	bool ran = false;
};

/** Records for kSeconds of audio once the client runs: the figures. */
Figures record (EngineTest::JackdServer& server, Source& source, Capture& capture, const std::string& clientName)
{
	FThread::sleep (300); // warm-up
	while (!capture.processClock.load () || !capture.writerClock.load ())
		FThread::sleep (10);
	const clockid_t processClock = capture.processClock.load () - 1, writerClock = capture.writerClock.load ();
	const int64 xrunsBefore = server.xrunsOf (clientName), serverBefore = source.xruns.load ();
	const double process0 = cpuSeconds (processClock), writer0 = cpuSeconds (writerClock);
	const jack_nframes_t start = source.now ();
	capture.recording.store (true);
	while (double (jack_nframes_t (source.now () - start)) < kSeconds * kRate)
		FThread::sleep (10);
	capture.recording.store (false);
	const double audio = double (jack_nframes_t (source.now () - start)) / kRate;
	Figures figures;
	figures.recorded = true;
	figures.process = (cpuSeconds (processClock) - process0) / audio;
	figures.writer = (cpuSeconds (writerClock) - writer0) / audio;
	figures.serverXruns = source.xruns.load () - serverBefore;
	FThread::sleep (100);
	figures.xruns = server.xrunsOf (clientName) - xrunsBefore;
	capture.finish ();
	int64 held = 0;
	figures.lost = capture.countLost (held);
	figures.ran = double (held) >= 0.5 * audio * kRate * double (capture.rings.size ());
	return figures;
}

/** The plain capture client. */
struct PlainClient
{
	jack_client_t* client = nullptr;
	std::vector<jack_port_t*> ins;
	Capture* capture = nullptr;

	static int process (jack_nframes_t frames, void* arg)
	{
		auto& me = *static_cast<PlainClient*> (arg);
		me.capture->block ([&] (size_t i) { return static_cast<const float*> (jack_port_get_buffer (me.ins[i], frames)); },
		                   frames);
		return 0;
	}
};

Figures recordPlain (EngineTest::JackdServer& server, Source& source, int32 ports)
{
	Capture capture (ports);
	PlainClient plain;
	plain.capture = &capture;
	plain.client = jack_client_open ("vdbench plain", JackNoStartServer, nullptr);
	if (!plain.client)
		return {};
	const char** physical = jack_get_ports (plain.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
	for (int32 i = 0; i < ports; i++)
		plain.ins.push_back (jack_port_register (plain.client, ("in_" + std::to_string (i + 1)).c_str (),
		                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
	jack_set_process_callback (plain.client, &PlainClient::process, &plain);
	jack_activate (plain.client);
	for (int32 i = 0; i < ports; i++)
	{
		if (physical && physical[i])
			jack_connect (plain.client, physical[i], jack_port_name (plain.ins[size_t (i)]));
		source.connect (size_t (i), jack_port_name (plain.ins[size_t (i)]));
	}
	jack_free (physical);
	const Figures figures = record (server, source, capture, "vdbench plain");
	jack_deactivate (plain.client);
	jack_client_close (plain.client);
	return figures;
}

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
	/** Audio thread. */
	tresult process (int64, int64) override
	{
		capture.block ([this] (size_t i) { return pins[i]; }, uint64 (frames));
		return kResultOk;
	}

	Capture& capture;
	int32 frames;
	std::vector<const float*> pins;
};

Figures recordOurs (EngineTest::JackdServer& server, Source& source, int32 ports)
{
	Capture capture (ports);
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	auto manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("JACK", true);
	if (!device || device->countOutputs () != ports)
		return {};
	std::vector<IPtr<PPort>> peers;
	for (int32 i = 0; i < ports; i++)
	{
		peers.push_back (IPtr<PPort>::adopt (new PMultiInput (nullptr, "bus pin")));
		device->getCapturePort (i)->connectBoth (peers.back ().get ());
		source.connect (size_t (i), ("Velora Dozu:in_" + std::to_string (i + 1)).c_str ());
	}
	auto processor = IPtr<RingProcessor>::adopt (new RingProcessor (*device, capture, server.frames));
	manager->setProcessor (processor.get ());
	manager->startLayer ();
	const Figures figures = record (server, source, capture, "Velora Dozu");
	manager->stopLayer ();
	manager->setProcessor (nullptr);
	for (auto& peer : peers)
		peer->disconnectAll ();
	manager->closePorts ();
	return figures;
}

void JackCapture (benchmark::State& state)
{
	const auto ports = int32 (state.range (0)), frames = int32 (state.range (1));
	EngineTest::JackdServer server (ports, 0, frames, kRate);
	if (!server.ready || !Jack::Library::load ())
	{
		state.SkipWithError ("no JACK server at the period");
		return;
	}
	// Two rounds, the second in the other order: the load of a shared
	// machine moves, so each side keeps the CPU of its cheaper run that ran
	// (its files hold at least half the frames) and adds up its xruns and
	// losses.
	Figures plain, ours;
	const auto keep = [] (Figures& kept, const Figures& run) {
		if (!kept.recorded)
		{
			kept = run;
			return;
		}
		if (run.ran && (!kept.ran || run.process + run.writer < kept.process + kept.writer))
		{
			kept.process = run.process;
			kept.writer = run.writer;
			kept.ran = true;
		}
		kept.xruns += run.xruns;
		kept.serverXruns += run.serverXruns;
		kept.lost += run.lost;
		kept.recorded = kept.recorded && run.recorded;
	};
	for (auto _ : state)
	{
		Source source (ports);
		for (int32 round = 0; round < 2; round++)
		{
			if (round == 0)
				keep (plain, recordPlain (server, source, ports));
			keep (ours, recordOurs (server, source, ports));
			if (round == 1)
				keep (plain, recordPlain (server, source, ports));
		}
	}
	if (!plain.recorded || !ours.recorded)
	{
		state.SkipWithError (plain.recorded ? "the JACK driver did not open" : "the plain client did not open");
		return;
	}
	const auto sum = [] (const Figures& f) { return f.process + f.writer; };
	state.counters["plainCpu"] = sum (plain);
	state.counters["oursCpu"] = sum (ours);
	state.counters["plainProcess"] = plain.process;
	state.counters["oursProcess"] = ours.process;
	state.counters["plainWriter"] = plain.writer;
	state.counters["oursWriter"] = ours.writer;
	state.counters["cpuRatio"] = sum (plain) > 0 ? sum (ours) / sum (plain) : 0;
	state.counters["processRatio"] = plain.process > 0 ? ours.process / plain.process : 0;
	state.counters["plainXruns"] = double (plain.xruns);
	state.counters["oursXruns"] = double (ours.xruns);
	state.counters["plainServerXruns"] = double (plain.serverXruns);
	state.counters["oursServerXruns"] = double (ours.serverXruns);
	state.counters["plainLost"] = double (plain.lost);
	state.counters["oursLost"] = double (ours.lost);
}
BENCHMARK (JackCapture)
    ->ArgsProduct ({{64, 128, 256}, {64, 256}})
    ->ArgNames ({"ports", "frames"})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

} // namespace
