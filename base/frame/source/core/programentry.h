// Program entry and the staged run of the start-up and shut-down hooks.
#pragma once

/** The program's main function: argument count, argument vector, environment
 * vector and the platform's extra vector (null where there is none). */
using ProgramMain = int (*) (int argc, char** argv, char** envp, char** extra);

/** Process entry: finds the platform's extra vector (the one that follows
 * the environment vector's terminating null; on Linux the auxiliary vector),
 * calls mainFunction with the four vectors and answers its result, with which
 * the process exits. A null envp gives null for both. Main thread. */
int programEntry (int argc, char** argv, char** envp, ProgramMain mainFunction);

/** The lifecycle around the main loop: start-up hooks in three stages (up to
 * the priorities 0, 99 and 100), then body (may be null), then the shut-down
 * hooks once and the hook lists freed. Answers body's result (0 without a
 * body), or 1 when a start-up hook failed: the run then goes straight to
 * shut-down, and body is not called. Main thread. */
int runWithStartupStages (int (*body) ());
