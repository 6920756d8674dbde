// Named, prioritised start-up and shut-down hooks.
#pragma once

#include "core/ftypes.h"

/** One static record per hook. Its constructor inserts it into the start-up
 * or the shut-down list, ordered by ascending priority (compared unsigned);
 * equal priorities keep registration order. Priorities in use: start-up 0,
 * 25, 50, 54, 55, 75, 80, 99, 100; shut-down 0, 25, 50.
 *
 * The application runs start-up hooks in three stages (limits 0, 99 and 100)
 * and the shut-down hooks once, all on the main thread. Records are static
 * and never copied. */
class OneTimeProcedure
{
public:
	/** A start-up callback answers true for success; a shut-down callback's
	 * answer is ignored. */
	using Callback = bool (*) ();

	OneTimeProcedure (bool startup, Callback callback, const char* name, uint32 priority);
	/** Leaves every list (a test's record on the stack must not be found
	 * after its scope). */
	~OneTimeProcedure ();
	OneTimeProcedure (const OneTimeProcedure&) = delete;
	OneTimeProcedure& operator= (const OneTimeProcedure&) = delete;

	/** Runs the start-up hooks up to and including the limit, keeping later
	 * ones for a later call. False as soon as a hook fails: the list is then
	 * dropped and no further start-up hook runs. Main thread. */
	static bool runStartup (uint32 limit);
	/** Runs every shut-down hook once, in ascending priority, then drops the
	 * list, but only when runStartup was called; before any start-up it runs
	 * nothing and keeps the list for the run that comes. Always true. Main
	 * thread. */
	static bool runShutdown ();
	/** The name of the start-up hook whose failure ended the start-up
	 * (for the words the application tells), or null while none failed. */
	static const char* getFailedName ();
	/** Drops both lists without running anything. Main thread. */
	static void freeLists ();
	/** For tests: drops both lists and forgets that start-up ran. */
	static void resetState ();

	/** For tests: both lists and whether start-up ran, as set aside. */
	struct SavedState
	{
		void* startup = nullptr;
		void* shutdown = nullptr;
		bool ran = false;
	};
	/** For tests: moves the lists aside and leaves empty ones with a
	 * start-up that never ran; `restoreState` puts them back, so the tests
	 * after it still find the hooks other files registered.
	 * The program leaves it unset: it serves tests that run the hooks of their own. */
	static SavedState setStateAside ();
	/** For tests: drops the lists made since `setStateAside` and puts the
	 * saved ones back. */
	static void restoreState (SavedState& saved);
	/** For tests: a copy of the saved lists (the records are shared), to
	 * put back with `restoreState` after the saved ones were handed to a
	 * run that spends them. */
	static SavedState copyState (const SavedState& saved);

	/** Whether a hook of the kind, name and priority was ever registered
	 * (also after it ran). For tests of the start-up tables. */
	static bool isRegistered (bool startup, const char* name, uint32 priority);
	/** For tests: calls the callback of the first hook of the kind, name and
	 * priority ever registered, leaving the lists and the start-up state as
	 * they are, so a test can see what one hook of the tables does. False
	 * when there is no such hook or its callback fails. Main thread. */
	static bool runRegistered (bool startup, const char* name, uint32 priority);

	const char* getName () const { return name; }
	uint32 getPriority () const { return priority; }
	bool isStartup () const { return startup; }

private:
	const char* name;
	uint32 priority;
	Callback callback;
	bool startup;
};

/** Registers a hook from a source file's static initialisation:
 * ONE_TIME_STARTUP (myHook, "My Hook", 50) { ...; return true; } */
#define VD_ONE_TIME_HOOK(startup, function, name, priority)                                                            \
	static bool function ();                                                                                           \
	static OneTimeProcedure function##_hook (startup, function, name, priority);                                       \
	static bool function ()
#define ONE_TIME_STARTUP(function, name, priority) VD_ONE_TIME_HOOK (true, function, name, priority)
#define ONE_TIME_SHUTDOWN(function, name, priority) VD_ONE_TIME_HOOK (false, function, name, priority)
