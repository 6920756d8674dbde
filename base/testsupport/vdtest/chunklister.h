// Test helper: run a program without a shell, and a Python script that lists
// the chunks of a chunk file with Python's own chunk module, big-endian and
// unaligned: an independent reader of our container formats.
#pragma once

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace vdtest {

// What runProgram appends to the output of a program it gave up on.
inline const char* const kGaveUpOnProgram = "\n[runProgram: gave up: the program did not end within %d s; killed]\n";

// Runs argv without a shell; answers the exit status and what it printed.
// Given a limit in seconds (0: none), a program that has not ended by then
// is killed: the status is -1 and the output says so (kGaveUpOnProgram).
inline std::pair<int, std::string> runProgram (const std::vector<std::string>& args, int limitSeconds = 0)
{
	int pipeEnds[2];
	if (::pipe (pipeEnds) != 0)
		return {-1, ""};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
	posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
	std::vector<char*> argv;
	for (const std::string& arg : args)
		argv.push_back (const_cast<char*> (arg.c_str ()));
	argv.push_back (nullptr);
	pid_t pid = 0;
	int spawned = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data (), environ);
	posix_spawn_file_actions_destroy (&actions);
	::close (pipeEnds[1]);
	std::string output;
	char buffer[256];
	ssize_t n = 0;
	const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (limitSeconds);
	bool gaveUp = false;
	for (;;)
	{
		if (limitSeconds > 0 && spawned == 0)
		{
			const long long left =
			    std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now ())
			        .count ();
			if (left <= 0)
			{
				gaveUp = true;
				break;
			}
			pollfd readable {pipeEnds[0], POLLIN, 0};
			const int ready = ::poll (&readable, 1, int (std::min<long long> (left, 1000)));
			if (ready == 0 || (ready < 0 && errno == EINTR))
				continue;
		}
		if ((n = ::read (pipeEnds[0], buffer, sizeof (buffer))) <= 0)
			break;
		output.append (buffer, (size_t)n);
	}
	::close (pipeEnds[0]);
	if (spawned != 0)
		return {-1, ""};
	if (gaveUp)
	{
		// Its children (a stage's own programs) keep running only until
		// their pipe or parent goes; the program itself ends now.
		::kill (pid, SIGKILL);
		char told[128];
		std::snprintf (told, sizeof (told), kGaveUpOnProgram, limitSeconds);
		output += told;
	}
	int status = 0;
	::waitpid (pid, &status, 0);
	return {!gaveUp && WIFEXITED (status) ? WEXITSTATUS (status) : -1, output};
}

// An independent reader: the form header as one chunk (its size is ours, the
// length - 12), then every chunk after offset 12, big-endian, unaligned.
inline const char* const kChunkLister = R"(
import sys, warnings
warnings.simplefilter('ignore')
try:
    import chunk
except ImportError:
    sys.exit(77)
with open(sys.argv[1], 'rb') as f:
    form = chunk.Chunk(f, bigendian=True, align=False)
    print(form.getname().decode(), form.getsize(), form.read(4).decode())
    f.seek(12)
    while True:
        try:
            c = chunk.Chunk(f, bigendian=True, align=False)
        except EOFError:
            break
        print(c.getname().decode(), c.getsize())
        c.skip()
)";

} // namespace vdtest
