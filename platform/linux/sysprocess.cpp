// Starting programs on Linux: posix_spawnp with an argument vector (no shell),
// every descriptor above 2 closed in the child, default signal handling and
// an empty signal mask. Detached programs also get a session of their own
// (they outlive us and our terminal) and /dev/null as input and output. Each
// child is reaped by a small detached waiter thread that waits for that one
// process ID only, so the statuses of children started elsewhere are never
// taken. Tracked children are signalled through a process descriptor, so a
// signal never reaches another process that inherited a reaped child's ID.
#include "storage/sysprocess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace SysProcess {

struct Child
{
	std::atomic<int32> holds{1};
	std::atomic<bool> ended{false};
	pid_t pid = -1;
	int descriptor = -1; // the process descriptor, -1 when the kernel has none
	bool reaper = false; // a waiter thread reaps it
};

namespace {

void drop (Child* child)
{
	if (child->holds.fetch_sub (1) != 1)
		return;
	if (child->descriptor >= 0)
		::close (child->descriptor);
	delete child;
}

// The arguments of a fallback, owned by the waiter that may start it, and
// the tracked child it reports the end to (one hold).
struct Waiter
{
	pid_t child = -1;
	std::vector<std::string> fallback;
	Child* tracked = nullptr;
	std::function<void ()> failed; // told when the request did not get done
};

// Starts the program at path (looked up in PATH when it holds no "/"); the
// child's process ID goes to child. Detached: a session of its own and
// /dev/null as input and output. Not the audio thread (the spawn allocates
// and makes system calls).
bool spawn (const char8* path, const char8* const* argv, bool detached, pid_t& child)
{
	if (!path || !path[0] || !argv || !argv[0])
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
	short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (detached ? POSIX_SPAWN_SETSID : 0);
	bool prepared = (!detached || (::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
	                               ::posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0) == 0)) &&
	                ::posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0 &&
	                ::posix_spawnattr_setsigmask (&attributes, &none) == 0 &&
	                ::posix_spawnattr_setsigdefault (&attributes, &all) == 0 &&
	                ::posix_spawnattr_setflags (&attributes, flags) == 0;
	int error = -1;
	if (prepared)
		error = ::posix_spawnp (&child, path, &actions, &attributes, const_cast<char* const*> (argv), environ);
	::posix_spawnattr_destroy (&attributes);
	::posix_spawn_file_actions_destroy (&actions);
	return error == 0;
}

bool startFallback (const std::vector<std::string>& arguments, std::function<void ()> failed)
{
	std::vector<const char8*> argv;
	for (const std::string& argument : arguments)
		argv.push_back (argument.c_str ());
	argv.push_back (nullptr);
	return startDetached (argv.data (), nullptr, std::move (failed));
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
	if (waiter->tracked)
	{
		waiter->tracked->ended.store (true);
		drop (waiter->tracked);
	}
	if (!failed)
		return nullptr;
	if (!waiter->fallback.empty ())
	{
		if (!startFallback (waiter->fallback, waiter->failed) && waiter->failed)
			waiter->failed ();
	}
	else if (waiter->failed)
		waiter->failed ();
	return nullptr;
}

// Hands the child to a detached waiter thread (signals blocked there, so they
// keep going to the threads that expect them). When no thread can be made,
// a detached child stays unreaped until we exit (that is the only cost) and a
// tracked one is reaped when its end is asked for; false then.
bool watch (std::unique_ptr<Waiter> waiter)
{
	pthread_attr_t attributes;
	if (::pthread_attr_init (&attributes) != 0)
		return false;
	::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
	::pthread_attr_setstacksize (&attributes, 256 * 1024);
	sigset_t all;
	sigset_t previous;
	sigfillset (&all);
	::pthread_sigmask (SIG_SETMASK, &all, &previous);
	pthread_t thread;
	bool started = ::pthread_create (&thread, &attributes, waitForChild, waiter.get ()) == 0;
	if (started)
		waiter.release ();
	::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
	::pthread_attr_destroy (&attributes);
	return started;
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
	return startDetached (argv, fallback, nullptr);
}

bool startDetached (const char8* const* argv, const char8* const* fallback, std::function<void ()> failed)
{
	pid_t child = -1;
	if (!argv || !spawn (argv[0], argv, true, child))
		return fallback ? startDetached (fallback, nullptr, std::move (failed)) : false;
	auto waiter = std::make_unique<Waiter> ();
	waiter->child = child;
	waiter->failed = std::move (failed);
	for (const char8* const* argument = fallback; argument && *argument; ++argument)
		waiter->fallback.emplace_back (*argument);
	watch (std::move (waiter));
	return true;
}

Child* startChild (const char8* path, const char8* const* argv, int32& processId)
{
	processId = -1;
	// A path without "/" would be looked up in PATH: name the file itself.
	std::string file = path ? path : "";
	if (file.empty ())
		return nullptr;
	if (file.find ('/') == std::string::npos)
		file.insert (0, "./");
	pid_t pid = -1;
	if (!spawn (file.c_str (), argv, false, pid))
		return nullptr;
	auto* child = new Child;
	child->pid = pid;
	// Taken before anyone can reap the child, so it names this very process.
	child->descriptor = (int)::syscall (SYS_pidfd_open, pid, 0);
	auto waiter = std::make_unique<Waiter> ();
	waiter->child = pid;
	waiter->tracked = child;
	child->holds.fetch_add (1);
	if (watch (std::move (waiter)))
		child->reaper = true;
	else
		child->holds.fetch_sub (1);
	processId = pid;
	return child;
}

bool childEnded (Child* child)
{
	if (!child)
		return true;
	if (!child->ended.load () && !child->reaper)
	{
		int status = 0;
		pid_t result = ::waitpid (child->pid, &status, WNOHANG);
		if (result == child->pid || (result < 0 && errno == ECHILD))
			child->ended.store (true);
	}
	return child->ended.load ();
}

bool signalChild (Child* child, int32 signal)
{
	if (!child || childEnded (child))
		return false;
	if (child->descriptor >= 0)
		return ::syscall (SYS_pidfd_send_signal, child->descriptor, signal, nullptr, 0) == 0;
	return ::kill (child->pid, signal) == 0;
}

void retainChild (Child* child)
{
	if (child)
		child->holds.fetch_add (1);
}

void releaseChild (Child* child)
{
	if (child)
		drop (child);
}

} // namespace SysProcess
