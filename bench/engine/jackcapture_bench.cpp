// Recording N inputs from a JACK server: our JACK driver against a plain
// capture client of our own, each in a process of its own, both recording
// the same cycles of one dummy-backend server cycling at its period (64,
// 128 and 256 ports; 64 and 256 frames at 48000 Hz).
//
// The clients are bench/clients/jackcapture_client (plain: N input ports,
// each period copied into rings in its process callback; ours: the
// device-layer manager with the JACK driver, every pin in use, a processor
// copying each pin's block into the same rings; both with one writer thread
// writing one raw float file per port). This process starts the server and
// a source client writing a counter into every port (port p at frame f:
// (p mod 256) * 2^16 + f mod 2^16, in steps of 2^-23), starts both clients,
// and tells them the stretch of frame times to record (4 s of audio); they
// read their files back frame by frame.
//
// Each case runs alone and beside two busy processes (busy:1, each
// spinning on a processor). Each case runs twice, and each side keeps the CPU of its cheaper run
// that ran (its files hold at least half the frames; under load the server
// may keep a client from running), adding up xruns and losses.
// Counters: CPU-seconds per second of audio of the whole client process
// (getrusage: every thread) and of its process thread and writer (thread
// CPU clocks), the rest ("...Other": libjack's and the device layer's
// other threads), the ratios ours / plain of the processes and of the
// process threads, the xruns the server put on each client ("...Xruns",
// its log) and those it had during each run ("...ServerXruns", the source
// client's xrun callback), and the frames lost in the files (a step of the
// counter, a full ring or a short file). The label names our busiest other
// threads.
#include "engine/testsupport/jackdprocess.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kRate = 48000;
constexpr double kSeconds = 4;

/** Writes the counter into N ports of its own, which the recording clients
 * connect to their inputs; counts the server's xruns. */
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

/** One recording client's process (bench/clients/jackcapture_client):
 * its standard input and output through pipes. */
class ClientProcess
{
public:
	/** How long a child may take to answer before it is taken for hung
	 * (and killed): a make of 256 tracks, a record of kSeconds. */
	static constexpr int kAnswerLimitMs = 120000;

	ClientProcess (const std::string& side, int32 ports)
	{
		// Close-on-exec: the other child inherits none of these ends (a
		// child sees the end of its input once we close ours).
		int in[2], out[2];
		if (::pipe2 (in, O_CLOEXEC) != 0)
			return;
		if (::pipe2 (out, O_CLOEXEC) != 0)
		{
			::close (in[0]);
			::close (in[1]);
			return;
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init (&actions);
		posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
		posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
		// VD_JACKCAPTURE_CLIENT_BINARY runs another build's client (a build
		// before a change, in turn with this one's).
		const char* other = std::getenv ("VD_JACKCAPTURE_CLIENT_BINARY");
		std::string program = other && *other ? other : VD_JACKCAPTURE_CLIENT, sideArg = side,
		            portsArg = std::to_string (ports);
		char* argv[] = {program.data (), sideArg.data (), portsArg.data (), nullptr};
		if (posix_spawn (&pid, program.c_str (), &actions, nullptr, argv, environ) != 0)
			pid = 0;
		posix_spawn_file_actions_destroy (&actions);
		::close (in[0]);
		::close (out[1]);
		toChild = in[1];
		fromChild = out[0];
	}
	~ClientProcess () { wait (); }
	/** Closes the pipes (a child waiting for a word leaves) and waits for
	 * the child to end. */
	void wait ()
	{
		for (int* fd : {&toChild, &fromChild})
			if (*fd >= 0)
			{
				::close (*fd);
				*fd = -1;
			}
		if (pid > 0)
		{
			int status = 0;
			::waitpid (pid, &status, 0);
		}
		pid = 0;
	}
	ClientProcess (const ClientProcess&) = delete;
	ClientProcess& operator= (const ClientProcess&) = delete;

	/** The child's next line; empty once it has gone, or when it has not
	 * answered in kAnswerLimitMs (it is killed then). */
	std::string readLine ()
	{
		for (;;)
		{
			if (const size_t end = pending.find ('\n'); end != std::string::npos)
			{
				std::string line = pending.substr (0, end);
				pending.erase (0, end + 1);
				return line;
			}
			pollfd wait {fromChild, POLLIN, 0};
			char chunk[4096];
			const ssize_t got = fromChild >= 0 && ::poll (&wait, 1, kAnswerLimitMs) == 1
			                        ? ::read (fromChild, chunk, sizeof (chunk))
			                        : -1;
			if (got <= 0)
			{
				if (got < 0 && pid > 0)
					::kill (pid, SIGKILL);
				return {};
			}
			pending.append (chunk, size_t (got));
		}
	}
	void say (const std::string& line)
	{
		const std::string text = line + "\n";
		if (toChild >= 0 && ::write (toChild, text.data (), text.size ()) != ssize_t (text.size ()))
			std::fprintf (stderr, "a JACK client did not take \"%s\"\n", line.c_str ());
	}

	pid_t pid = 0;

private:
	int toChild = -1, fromChild = -1;
	std::string pending;
};

struct Figures
{
	double cpu = 0, process = 0, writer = 0; ///< CPU-seconds per second of audio
	int64 xruns = 0, serverXruns = 0, lost = 0, held = 0;
	/** Of xruns, those that found the client still in its callback (its
	 * own work over the period; the rest never ran in time). */
	int64 running = 0;
	/** While the program made its channels: the plain client's xruns of
	 * that kind meanwhile. */
	int64 plainRunning = 0;
	std::string others;
	bool recorded = false;
	/** The files hold at least half the frames of the run: a client the
	 * server kept from running (a shared machine under load) is no
	 * measure of its CPU. */
	bool ran = false;

	/** Reads "figures cpu=... process=... writer=... held=... lost=...
	 * others=..."; false for anything else. */
	bool parse (const std::string& line)
	{
		double c = 0, p = 0, w = 0;
		long long h = 0, l = 0;
		char names[3000] = {};
		if (std::sscanf (line.c_str (), "figures cpu=%lf process=%lf writer=%lf held=%lld lost=%lld others=%2999s", &c, &p,
		                 &w, &h, &l, names) < 5)
			return false;
		cpu = c;
		process = p;
		writer = w;
		held = h;
		lost = l;
		others = names;
		return recorded = true;
	}
};

/** One run: the plain client and ours (side "ours" or "program") record
 * the same kSeconds of the server's cycles, each in its own process. The
 * program first makes its channels while both run: the xruns the server
 * put on each client meanwhile go to made. */
void recordBoth (EngineTest::JackdServer& server, Source& source, int32 ports, const std::string& side, Figures& plain,
                 Figures& ours, Figures& made)
{
	// One client opens or closes at a time: the server stalls on clients of
	// two processes doing so at once.
	ClientProcess plainClient ("plain", ports);
	std::string plainName = plainClient.readLine ();
	if (plainName.rfind ("ready ", 0) != 0)
		return;
	ClientProcess oursClient (side, ports);
	std::string oursName = oursClient.readLine ();
	if (oursName.rfind ("ready ", 0) != 0)
	{
		plainClient.say ("quit");
		return;
	}
	plainName = plainName.substr (6);
	oursName = oursName.substr (6);
	FThread::sleep (300); // warm-up
	if (side == "program")
	{
		const int64 plainBefore = server.xrunsOf (plainName), oursBefore = server.xrunsOf (oursName);
		const int64 plainRunningBefore = server.xrunsOf (plainName, "Running"),
		            oursRunningBefore = server.xrunsOf (oursName, "Running");
		oursClient.say ("make");
		const std::string line = oursClient.readLine ();
		if (line.rfind ("made", 0) != 0)
		{
			plainClient.say ("quit");
			return;
		}
		made.recorded = true;
		made.others = line.substr (std::min<size_t> (line.size (), 5));
		made.xruns = server.xrunsOf (oursName) - oursBefore;
		made.serverXruns = server.xrunsOf (plainName) - plainBefore; // the plain client's meanwhile
		made.running = server.xrunsOf (oursName, "Running") - oursRunningBefore;
		made.plainRunning = server.xrunsOf (plainName, "Running") - plainRunningBefore;
		// Each round's own, beside the trace the program prints of its callbacks.
		std::fprintf (stderr, "making, this round: xruns of ours %lld (in our callback %lld), of the plain client %lld\n",
		              static_cast<long long> (made.xruns), static_cast<long long> (made.running),
		              static_cast<long long> (made.serverXruns));
		FThread::sleep (300);
	}
	const int64 plainBefore = server.xrunsOf (plainName), oursBefore = server.xrunsOf (oursName),
	            serverBefore = source.xruns.load ();
	const int64 plainRunningBefore = server.xrunsOf (plainName, "Running"),
	            oursRunningBefore = server.xrunsOf (oursName, "Running");
	const jack_nframes_t from = source.now () + jack_nframes_t (0.2 * kRate),
	                     to = from + jack_nframes_t (kSeconds * kRate);
	const std::string record = "record " + std::to_string (from) + " " + std::to_string (to);
	plainClient.say (record);
	oursClient.say (record);
	plain.parse (plainClient.readLine ());
	ours.parse (oursClient.readLine ());
	FThread::sleep (100);
	plain.serverXruns = ours.serverXruns = source.xruns.load () - serverBefore;
	plain.xruns = server.xrunsOf (plainName) - plainBefore;
	ours.xruns = server.xrunsOf (oursName) - oursBefore;
	plain.running = server.xrunsOf (plainName, "Running") - plainRunningBefore;
	ours.running = server.xrunsOf (oursName, "Running") - oursRunningBefore;
	for (Figures* f : {&plain, &ours})
		f->ran = f->recorded && double (f->held) >= 0.5 * kSeconds * kRate * ports;
	plainClient.say ("quit");
	plainClient.wait ();
	oursClient.say ("quit");
}

/** Both sides, two runs, the counters. */
void recordSides (benchmark::State& state, const std::string& side)
{
	const auto ports = int32 (state.range (0)), frames = int32 (state.range (1));
	const bool busy = state.range (2) != 0;
	EngineTest::JackdServer server (ports, 0, frames, kRate);
	if (!server.ready)
	{
		state.SkipWithError ("no JACK server at the period");
		return;
	}
	// A child that has gone makes a write to it fail, not end this process
	// (given back at the end).
	struct IgnoredPipeSignal
	{
		void (*before) (int) = std::signal (SIGPIPE, SIG_IGN);
		~IgnoredPipeSignal () { std::signal (SIGPIPE, before); }
	} ignored;
	// Two runs: the load of a shared machine moves, so each side keeps the
	// CPU of its cheaper run that ran and adds up its xruns and losses.
	Figures plain, ours, made;
	const auto keep = [] (Figures& kept, const Figures& run) {
		if (!kept.recorded)
		{
			kept = run;
			return;
		}
		if (run.ran && (!kept.ran || run.cpu < kept.cpu))
		{
			kept.cpu = run.cpu;
			kept.process = run.process;
			kept.writer = run.writer;
			kept.others = run.others;
			kept.ran = true;
		}
		kept.xruns += run.xruns;
		kept.running += run.running;
		kept.plainRunning += run.plainRunning;
		kept.serverXruns += run.serverXruns;
		kept.lost += run.lost;
		kept.recorded = kept.recorded && run.recorded;
	};
	for (auto _ : state)
	{
		Source source (ports);
		// Two busy processes beside the recording, when asked.
		std::vector<std::unique_ptr<ClientProcess>> load;
		for (int32 i = 0; busy && i < 2; i++)
			load.push_back (std::make_unique<ClientProcess> ("busy", 0));
		for (int32 round = 0; round < 2; round++)
		{
			Figures plainRun, oursRun, madeRun;
			recordBoth (server, source, ports, side, plainRun, oursRun, madeRun);
			keep (plain, plainRun);
			keep (ours, oursRun);
			keep (made, madeRun);
		}
	}
	if (!plain.recorded || !ours.recorded)
	{
		state.SkipWithError (plain.recorded ? "the JACK driver did not record" : "the plain client did not record");
		return;
	}
	state.counters["plainCpu"] = plain.cpu;
	state.counters["oursCpu"] = ours.cpu;
	state.counters["cpuRatio"] = plain.cpu > 0 ? ours.cpu / plain.cpu : 0;
	state.counters["plainProcess"] = plain.process;
	state.counters["oursProcess"] = ours.process;
	state.counters["processRatio"] = plain.process > 0 ? ours.process / plain.process : 0;
	state.counters["plainWriter"] = plain.writer;
	state.counters["oursWriter"] = ours.writer;
	state.counters["plainOther"] = plain.cpu - plain.process - plain.writer;
	state.counters["oursOther"] = ours.cpu - ours.process - ours.writer;
	state.counters["plainXruns"] = double (plain.xruns);
	state.counters["oursXruns"] = double (ours.xruns);
	state.counters["plainRunningXruns"] = double (plain.running);
	state.counters["oursRunningXruns"] = double (ours.running);
	state.counters["plainServerXruns"] = double (plain.serverXruns);
	state.counters["oursServerXruns"] = double (ours.serverXruns);
	state.counters["plainLost"] = double (plain.lost);
	state.counters["oursLost"] = double (ours.lost);
	if (made.recorded)
	{
		state.counters["oursMakeXruns"] = double (made.xruns);
		state.counters["plainMakeXruns"] = double (made.serverXruns);
		state.counters["oursMakeRunningXruns"] = double (made.running);
		state.counters["plainMakeRunningXruns"] = double (made.plainRunning);
	}
	state.SetLabel ("ours others " + ours.others + (made.recorded ? "; making: our blocks " + made.others : ""));
}

void JackCapture (benchmark::State& state)
{
	recordSides (state, "ours");
}

/** The program's record path on our driver against the plain client. */
void JackCaptureProgram (benchmark::State& state)
{
	recordSides (state, "program");
}

BENCHMARK (JackCapture)
    ->ArgsProduct ({{64, 128, 256}, {64, 256}, {0, 1}})
    ->ArgNames ({"ports", "frames", "busy"})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (JackCaptureProgram)
    ->ArgsProduct ({{64, 128, 256}, {64, 256}, {0, 1}})
    ->ArgNames ({"ports", "frames", "busy"})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

} // namespace
