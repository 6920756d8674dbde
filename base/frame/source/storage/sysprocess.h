// Seam to starting other programs. A program is always started with an
// argument vector, never through a shell, so that no path or name can turn
// into a command. The child runs detached in a session of its own, gets
// /dev/null as its input and output (error output is shared), inherits none
// of our other descriptors, and is reaped when it ends. Linux:
// platform/linux/sysprocess.cpp.
//
// The desktop helper programs are settings, so that tests can point them at a
// fake program of their own.
#pragma once

#include "core/ftypes.h"

#include <functional>

namespace SysProcess {

/** The desktop helper programs the file system hands requests to. */
enum Program : int32
{
	kBusSender = 0,   ///< sends a method call on the session bus and waits for its reply ("dbus-send")
	kOpener,          ///< opens a document or folder with its default application ("xdg-open")
	kDesktopLauncher, ///< called as "<program> launch <entry file> <document>" ("gio")
	kNumPrograms
};

/** Starts argv[0] (looked up in PATH when it holds no "/") with the whole
 * null-terminated vector as its arguments, detached. False when the program
 * cannot be started (missing, not executable, empty vector). Main thread or
 * any other thread, never the audio thread. */
bool startDetached (const char8* const* argv);

/** Like startDetached (argv); when argv cannot be started, or ends with a
 * failure status, the fallback vector is started instead (once); a status
 * that cannot be learnt (the child reaped elsewhere, SIGCHLD ignored) counts
 * as no failure. True when one of them was started. The fallback is copied,
 * the caller's arrays are not kept. Not for the audio thread. */
bool startDetached (const char8* const* argv, const char8* const* fallback);

/** Like startDetached (argv, fallback), and when the request is learnt to
 * have failed only after this answered true (argv and then the fallback
 * ended with a failure status, or the fallback could not be started),
 * failed is called once, on a waiter thread. A false answer calls nothing:
 * the caller knows then. Not for the audio thread. */
bool startDetached (const char8* const* argv, const char8* const* fallback, std::function<void ()> failed);

/** A child process the caller keeps track of (FSystemProcess). Counted
 * between its holders and the waiter thread that reaps it. */
struct Child;

/** Starts the program file at path (no search in PATH) with the
 * null-terminated vector as its arguments (argv[0] as given). Unlike the
 * detached start, the child shares our session and our standard streams; it
 * inherits none of our other descriptors and starts with default signal
 * handling. A waiter thread reaps it when it ends, whoever holds it. Answers
 * the child (one hold for the caller) and its process ID, or null when it
 * could not be started. Not for the audio thread. */
Child* startChild (const char8* path, const char8* const* argv, int32& processId);

/** True once the child has ended and was reaped. Any thread. */
bool childEnded (Child* child);

/** Sends the signal to the child; false once it has ended (its process ID
 * may already name another process, so nothing is sent then). Any thread. */
bool signalChild (Child* child, int32 signal);

/** Adds a hold; releaseChild drops one. The child runs on and is still
 * reaped when the last hold goes. Any thread. */
void retainChild (Child* child);
void releaseChild (Child* child);

/** Writes the program setting (a name looked up in PATH, or a path) into
 * buffer; false when none is set or it does not fit. Any thread. */
bool program (Program which, char8* buffer, int32 capacity);

/** Replaces the program of a setting for this process (null: back to the
 * platform's; empty: no program, so requests through it fail). For tests and
 * start-up; any thread. */
void setProgram (Program which, const char8* nameOrPath);

/** The platform's own program of a setting (platform/linux/). */
const char8* platformProgram (Program which);

} // namespace SysProcess
