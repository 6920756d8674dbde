// Starting programs on Linux: posix_spawnp with an argument vector (no shell),
// a session of its own (the child outlives us and our terminal), /dev/null as
// input and output, every descriptor above 2 closed in the child, default
// signal handling and an empty signal mask. Each child is reaped by a small
// detached waiter thread that waits for that one process ID only, so the
// statuses of children started elsewhere are never taken.
#include "storage/sysprocess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace SysProcess {
namespace {

// The arguments of a fallback, owned by the waiter that may start it.
struct Waiter
{
	pid_t child = -1;
	std::vector<std::string> fallback;
};

// Starts the program; the child's process ID goes to child. Not the audio
// thread (the spawn allocates and makes system calls).
bool spawn (const char8* const* argv, pid_t& child)
{
	if (!argv || !argv[0] || !argv[0][0])
		return false;
	posix_spawn_file_actions_t actions;
	if (::posix_spawn_file_actions_init (&actions) != 0)
		return false;
	posix_spawnattr_t attributes;
	if (::posix_spawnattr_init (&attributes) != 0)
	{
		::posix_spawn_file_actions_destroy (&actions);
		return false;
	}
	sigset_t none;
	sigset_t all;
	sigemptyset (&none);
	sigfillset (&all);
	// Our descriptors are opened close-on-exec; closing the rest in the child
	// also covers those a library opened without it.
	bool prepared = ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
	                ::posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
	                ::posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0 &&
	                ::posix_spawnattr_setsigmask (&attributes, &none) == 0 &&
	                ::posix_spawnattr_setsigdefault (&attributes, &all) == 0 &&
	                ::posix_spawnattr_setflags (&attributes,
	                                            POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
	int error = -1;
	if (prepared)
		error = ::posix_spawnp (&child, argv[0], &actions, &attributes, const_cast<char* const*> (argv), environ);
	::posix_spawnattr_destroy (&attributes);
	::posix_spawn_file_actions_destroy (&actions);
	return error == 0;
}

bool startFallback (const std::vector<std::string>& arguments)
{
	std::vector<const char8*> argv;
	for (const std::string& argument : arguments)
		argv.push_back (argument.c_str ());
	argv.push_back (nullptr);
	return startDetached (argv.data ());
}

// Waits for one child and, when it failed and a fallback is given, starts the
// fallback. Runs on its own detached thread.
void* waitForChild (void* data)
{
	std::unique_ptr<Waiter> waiter (static_cast<Waiter*> (data));
	// Named from inside: the thread is detached and may be gone before its
	// creator could name it.
	::pthread_setname_np (::pthread_self (), "child waiter");
	int status = 0;
	pid_t ended;
	do
		ended = ::waitpid (waiter->child, &status, 0);
	while (ended < 0 && errno == EINTR);
	// Only a status we saw is a failure. Without one (the child was reaped
	// elsewhere, or SIGCHLD is ignored so the system reaped it) the program
	// may well have done its work; a second program would do it twice.
	bool failed = ended == waiter->child && !(WIFEXITED (status) && WEXITSTATUS (status) == 0);
	if (failed && !waiter->fallback.empty ())
		startFallback (waiter->fallback);
	return nullptr;
}

// Hands the child to a detached waiter thread (signals blocked there, so they
// keep going to the threads that expect them). When no thread can be made,
// the child stays unreaped until we exit; that is the only cost.
void watch (std::unique_ptr<Waiter> waiter)
{
	pthread_attr_t attributes;
	if (::pthread_attr_init (&attributes) != 0)
		return;
	::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
	::pthread_attr_setstacksize (&attributes, 256 * 1024);
	sigset_t all;
	sigset_t previous;
	sigfillset (&all);
	::pthread_sigmask (SIG_SETMASK, &all, &previous);
	pthread_t thread;
	if (::pthread_create (&thread, &attributes, waitForChild, waiter.get ()) == 0)
		waiter.release ();
	::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
	::pthread_attr_destroy (&attributes);
}

} // namespace

const char8* platformProgram (Program which)
{
	switch (which)
	{
	case kBusSender: return "dbus-send";
	case kOpener: return "xdg-open";
	case kDesktopLauncher: return "gio";
	default: return nullptr;
	}
}

bool startDetached (const char8* const* argv)
{
	return startDetached (argv, nullptr);
}

bool startDetached (const char8* const* argv, const char8* const* fallback)
{
	pid_t child = -1;
	if (!spawn (argv, child))
		return fallback ? startDetached (fallback, nullptr) : false;
	auto waiter = std::make_unique<Waiter> ();
	waiter->child = child;
	for (const char8* const* argument = fallback; argument && *argument; ++argument)
		waiter->fallback.emplace_back (*argument);
	watch (std::move (waiter));
	return true;
}

} // namespace SysProcess
