#include "core/programentry.h"

#include "core/onetimeprocedure.h"

int programEntry (int argc, char** argv, char** envp, ProgramMain mainFunction)
{
	char** extra = nullptr;
	if (envp)
	{
		char** p = envp;
		while (*p)
			p++;
		extra = p + 1;
	}
	return mainFunction (argc, argv, envp, extra);
}

int runWithStartupStages (int (*body) ())
{
	// The stages the application runs: initialise (0), run (99), main window (100).
	const uint32 stages[] = {0, 99, 100};
	bool started = true;
	for (uint32 limit : stages)
		if (!OneTimeProcedure::runStartup (limit))
		{
			started = false;
			break;
		}
	int result = started ? (body ? body () : 0) : 1;
	OneTimeProcedure::runShutdown ();
	OneTimeProcedure::freeLists ();
	return result;
}
