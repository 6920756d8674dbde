// Program entry of Velora Dozu: raises the process limits, names the
// settings folder, installs the preference manager, creates the live
// edition's application and runs it; the
// process ends with 0 after a clean run, 1 when start-up failed and 2 when
// the settings could not be saved at shut-down.
#include "core/iptr.h"
#include "core/programentry.h"
#include "framework/preferences/gpreference.h"
#include "live/pveloraliveapplication.h"
#include "platform/linux/desktop/desktopplatform.h"

#include <sys/resource.h>

namespace
{

// More open files for many tracks' takes and peaks (keeping the hard
// limit), and the whole stack the system allows. Failures leave the limits.
void raiseLimits ()
{
	struct rlimit files;
	if (::getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 10240 &&
	    (files.rlim_max == RLIM_INFINITY || files.rlim_max >= 10240))
	{
		files.rlim_cur = 10240;
		::setrlimit (RLIMIT_NOFILE, &files);
	}
	struct rlimit stack;
	if (::getrlimit (RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != stack.rlim_max)
	{
		stack.rlim_cur = stack.rlim_max;
		::setrlimit (RLIMIT_STACK, &stack);
	}
}

int veloraMain (int argc, char** argv, char** envp, char** extra)
{
	raiseLimits ();
	PSequencerApplication::setSettingsFolderName (u"Velora Dozu", PVeloraLiveApplication::kMajorVersion);
	// The preferences exist from the start: the subsystems register theirs
	// while the application starts, the settings load and save them, and
	// check boxes and option menus become commands.
	auto preferences = adoptPtr (new GPreferenceManager);
	preferences->setPresetsEnabled (true);
	preferences->setCommandsEnabled (true);
	GPreferenceManager::install (preferences.get ());
	auto* application = new PVeloraLiveApplication;
	// Without a display nobody can quit: the run ends once the main window
	// stage is reached.
	application->setQuitAfterStartup (!DesktopPlatform::isDesktop ());
	application->run ();
	const bool failed = application->didStartupFail ();
	application->release ();
	preferences->setCommandsEnabled (false);
	GPreferenceManager::install (nullptr);
	if (failed)
		return 1;
	return PSequencerApplication::didSaveSettings () ? 0 : 2;
}

} // namespace

int main (int argc, char** argv, char** envp)
{
	return programEntry (argc, argv, envp, veloraMain);
}
