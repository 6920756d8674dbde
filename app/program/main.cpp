// Program entry of Velora Dozu.
#include "core/programentry.h"

namespace
{

// The program's main function. Until the application is built, the program
// runs the start-up hooks in their stages and the shut-down hooks, and ends.
int veloraMain (int argc, char** argv, char** envp, char** extra)
{
	return runWithStartupStages (nullptr);
}

} // namespace

int main (int argc, char** argv, char** envp)
{
	return programEntry (argc, argv, envp, veloraMain);
}
