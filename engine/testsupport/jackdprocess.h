// Test support: jackd started as a process of the test's or benchmark's
// own (the JACK tests', benchmarks' and figure runs' servers), its output
// to /dev/null or its errors to a file.
//
// JackdServer is a real server for a run: the dummy backend cycles every
// 21 ms unless told its wait, whatever its period, so it is told the
// period's length ("-w") and the run waits until a probe client sees its
// cycles come at that period. Its errors go to a file, so a run can count
// the xruns the server put on one client ("client = NAME was not finished").
// It reaches libjack through Jack::Library (loaded at run time).
#pragma once

#include "engine/devicelayer/jacklibrary.h"

#include "core/fthread.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h> // environ
#include <vector>

namespace EngineTest {

/** Starts jackd with the arguments (after "jackd"); its standard output
 * goes to /dev/null, its errors to the file (or /dev/null). The process,
 * or 0 when it did not start. */
inline pid_t spawnJackd (std::vector<std::string> args, const std::string& errors = "/dev/null")
{
	args.insert (args.begin (), "jackd");
	std::vector<char*> argv;
	for (auto& arg : args)
		argv.push_back (arg.data ());
	argv.push_back (nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen (&actions, 2, errors.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = 0;
	if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data (), environ) != 0)
		pid = 0;
	posix_spawn_file_actions_destroy (&actions);
	return pid;
}

/** The xruns a server's error log holds on a client ("client = NAME was not
 * finished"), or on any client (an empty name); with a state, only those
 * the server found the client in (", state = Running": still in its
 * callback; "Triggered": woken but not yet running). */
inline int64 countJackdXruns (const std::string& log, const std::string& client, const std::string& state = {})
{
	const std::string mark = client.empty () ? std::string ("was not finished") : "client = " + client + " was not finished";
	const std::string stateMark = state.empty () ? std::string () : "state = " + state;
	std::ifstream in (log);
	int64 count = 0;
	for (std::string line; std::getline (in, line);)
		count += line.find (mark) != std::string::npos && (stateMark.empty () || line.find (stateMark) != std::string::npos);
	return count;
}

class JackdServer
{
public:
	/** A dummy-backend server under a name of the process's own, made the
	 * process's default server (JACK_DEFAULT_SERVER, inherited by the
	 * programs it starts). ready once it cycles at the period (at most
	 * about 40 s); never where libjack or jackd is missing. */
	JackdServer (int32 captures, int32 playbacks, int32 frames, int32 rate = 48000)
	: frames (frames), rate (rate), jack (Jack::Library::load ())
	{
		if (!jack)
			return;
		name = "vdjackd-" + std::to_string (::getpid ());
		log = "/tmp/" + name + ".log";
		::setenv ("JACK_DEFAULT_SERVER", name.c_str (), 1);
		::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
		const std::string wait = std::to_string (int64 (frames) * 1000000 / rate);
		pid = spawnJackd ({"-n", name, "-d", "dummy", "-r", std::to_string (rate), "-p", std::to_string (frames), "-w",
		                   wait, "-C", std::to_string (captures), "-P", std::to_string (playbacks)},
		                  log);
		for (int32 i = 0; pid && i < 100 && !ready; i++)
			ready = cyclesAtPeriod ();
	}
	~JackdServer ()
	{
		if (pid > 0)
		{
			::kill (pid, SIGTERM);
			int status = 0;
			::waitpid (pid, &status, 0);
		}
		if (!log.empty ())
			std::remove (log.c_str ());
	}
	JackdServer (const JackdServer&) = delete;
	JackdServer& operator= (const JackdServer&) = delete;

	/** The xruns the server put on a client so far (an empty name: on any),
	 * all or those it found the client in the state (countJackdXruns). */
	int64 xrunsOf (const std::string& client, const std::string& state = {}) const
	{
		return countJackdXruns (log, client, state);
	}

	pid_t pid = 0;
	bool ready = false;
	int32 frames, rate;
	const Jack::Library* jack;
	std::string name, log;

private:
	/** Whether a probe client sees a quarter of a second's cycles come in
	 * about a quarter of a second (at least 80 %); false while the server
	 * is not up yet (after a pause). */
	bool cyclesAtPeriod ()
	{
		uint32 status = 0;
		Jack::Client* probe = jack->clientOpen (("vdjackd probe " + std::to_string (::getpid ())).c_str (),
		                                        Jack::kNoStartServer, &status);
		if (!probe)
		{
			FThread::sleep (100);
			return false;
		}
		std::atomic<int64> cycles {0};
		jack->setProcessCallback (
		    probe,
		    [] (Jack::Frames, void* count) {
			    static_cast<std::atomic<int64>*> (count)->fetch_add (1);
			    return 0;
		    },
		    &cycles);
		bool atPeriod = false;
		if (jack->activate (probe) == 0)
		{
			FThread::sleep (100);
			const int64 first = cycles.load ();
			const auto begin = std::chrono::steady_clock::now ();
			std::this_thread::sleep_for (std::chrono::milliseconds (250));
			const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - begin).count ();
			atPeriod = double (cycles.load () - first) >= 0.8 * seconds * rate / frames;
			jack->deactivate (probe);
		}
		jack->clientClose (probe);
		return atPeriod;
	}
};

} // namespace EngineTest
