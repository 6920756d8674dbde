// Test support: jackd started as a process of the test's or benchmark's
// own (the JACK tests' and benchmarks' servers), its output to /dev/null
// or its errors to a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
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

} // namespace EngineTest
