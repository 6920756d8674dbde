// A JACK server for a benchmark run: jackd with the dummy backend under a
// name of its own, started as a real server. The dummy backend cycles every
// 21 ms unless told its wait, whatever its period: the server is told the
// period's length ("-w") and the run waits until a probe client sees its
// cycles come at that period. Its error output goes to a file, so a run
// can count the xruns the server puts on one client ("client = NAME was
// not finished").
#pragma once

#include "engine/testsupport/jackdprocess.h"

#include "core/fthread.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace JackBench {

class Server
{
public:
	Server (int32 captures, int32 playbacks, int32 frames, int32 rate = 48000)
	: frames (frames), rate (rate)
	{
		name = "vdbench-" + std::to_string (::getpid ());
		log = "/tmp/" + name + "-jackd.log";
		::setenv ("JACK_DEFAULT_SERVER", name.c_str (), 1);
		::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
		const std::string wait = std::to_string (int64 (frames) * 1000000 / rate);
		pid = EngineTest::spawnJackd ({"-n", name, "-d", "dummy", "-r", std::to_string (rate), "-p", std::to_string (frames),
		                               "-w", wait, "-C", std::to_string (captures), "-P", std::to_string (playbacks)},
		                              log);
		for (int32 i = 0; pid && i < 100 && !ready; i++)
			ready = cyclesAtPeriod ();
	}
	~Server ()
	{
		if (pid > 0)
		{
			::kill (pid, SIGTERM);
			int status = 0;
			::waitpid (pid, &status, 0);
		}
		std::remove (log.c_str ());
	}
	Server (const Server&) = delete;
	Server& operator= (const Server&) = delete;

	/** The xruns the server put on a client so far. */
	int64 xrunsOf (const std::string& client) const
	{
		const std::string mark = "client = " + client + " was not finished";
		std::ifstream in (log);
		int64 count = 0;
		for (std::string line; std::getline (in, line);)
			count += line.find (mark) != std::string::npos;
		return count;
	}

	pid_t pid = 0;
	bool ready = false;
	int32 frames, rate;
	std::string name, log;

private:
	/** Whether a probe client sees a quarter of a second's cycles come in
	 * about a quarter of a second (at least 80 %); false while the server
	 * is not up yet (after a pause). */
	bool cyclesAtPeriod ()
	{
		jack_client_t* probe = jack_client_open ("vdbench probe", JackNoStartServer, nullptr);
		if (!probe)
		{
			FThread::sleep (100);
			return false;
		}
		std::atomic<int64> cycles {0};
		jack_set_process_callback (
		    probe,
		    [] (jack_nframes_t, void* count) {
			    static_cast<std::atomic<int64>*> (count)->fetch_add (1);
			    return 0;
		    },
		    &cycles);
		bool atPeriod = false;
		if (jack_activate (probe) == 0)
		{
			FThread::sleep (100);
			const int64 first = cycles.load ();
			const auto begin = std::chrono::steady_clock::now ();
			std::this_thread::sleep_for (std::chrono::milliseconds (250));
			const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - begin).count ();
			atPeriod = double (cycles.load () - first) >= 0.8 * seconds * rate / frames;
			jack_deactivate (probe);
		}
		jack_client_close (probe);
		return atPeriod;
	}
};

} // namespace JackBench
