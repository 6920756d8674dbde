// Program entry of Velora Dozu: reads the command line, raises the process
// limits, names the settings folder, installs the preference manager,
// creates the live edition's application and runs it; the process ends
// with 0 after a clean run (and after "--help" or "--version"), 1 when
// start-up failed and 2 when the settings could not be saved at shut-down
// or the command line names an option we do not know.
#include "app/application/pcommandline.h"
#include "audioformats/files/audiofilehandler.h"
#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/programentry.h"
#include "core/sysmemory.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/record/kpxchannelrecord.h"
#include "framework/preferences/gpreference.h"
#include "live/pveloraliveapplication.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "ui/app/ualert.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr const char8* kUsage =
    "Usage: velora-dozu [OPTION]... [PROJECT]...\n"
    "Records every input of the audio interface into takes of a project.\n"
    "Each PROJECT file named opens once the main window is up.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

/** What the layers below the user interface tell the user (a removed audio
 * device, a full disk, a failed recording, ...): an alert of ours on the
 * display, with the buttons asked for (a question when there are two or
 * more); without a display a line on the error output, answered with the
 * first button. */
int32 programAlert (const char16* message, const char16* button1, const char16* button2, const char16* button3,
                    int32 flags)
{
	if (!DesktopPlatform::isDesktop ())
	{
		String line (message ? message : u"");
		line.toMultiByte (65001); // UTF-8
		std::fprintf (stderr, "velora-dozu: %s\n", line.text8 () ? line.text8 () : "");
		return 1;
	}
	return runAlert (message, button2 ? 1 : 0, button1, button2, button3);
}

// What the command line asks (PCommandLine): true to run, with the project
// files it names handed to the desktop; false when the process ends at once
// with the status given (after the usage, the version or an unknown option).
bool followCommandLine (int argc, char** argv, int& status)
{
	const PCommandLine line = PCommandLine::read (argc, argv);
	status = line.exitStatus ();
	switch (line.action)
	{
	case PCommandLine::kHelp:
		std::fputs (kUsage, stdout);
		return false;
	case PCommandLine::kVersion:
		std::printf ("Velora Dozu %s\n", PSequencerApplication::kVersion);
		return false;
	case PCommandLine::kUnknownOption:
		std::fprintf (stderr, "velora-dozu: unknown option '%s'\n", line.unknownOption.c_str ());
		std::fputs ("Try 'velora-dozu --help' for more information.\n", stderr);
		return false;
	case PCommandLine::kRun:
		break;
	}
	const bool desktop = !line.files.empty () && DesktopPlatform::isDesktop ();
	for (const std::string& file : line.files)
		if (desktop)
			DesktopPlatform::addPendingOpenFile (file.c_str ());
		else
			std::fprintf (stderr, "velora-dozu: no display, '%s' is not opened\n", file.c_str ());
	return true;
}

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

/** The file whose presence refuses header rewrites (VD_TEST_REFUSE_HEADERS). */
std::string refusingHeadersWhile;

int refuseHeadersWhileTheFileIsThere ()
{
	return ::access (refusingHeadersWhile.c_str (), F_OK) == 0 ? ENOSPC : 0;
}

/** VD_TEST_RESTART_DEVICE's watcher: at every idle step, once the file is
 * there, it goes and the audio device's stream is stopped and started again
 * through the device layer, as a driver restarts it (the dummy driver's
 * position moves on by nothing). Registered with the idle step at the first
 * delivery of the messenger, which comes once the user interface runs. */
class DeviceRestartSwitch : public CmObject
{
public:
	std::string file;
	bool watching = false;

	int32 handleMessage (FMessage* message) override
	{
		if (!message)
			return 0;
		if (message->hasId ("Watch"))
		{
			if (IHostBehaviour* host = hostBehaviour (); host && !watching)
			{
				host->addIdleClient (this);
				watching = true;
			}
			else if (!watching)
				FMessenger::instance ()->post (this, new FMessage ("Watch"), true, 10);
			return 1;
		}
		if (!message->hasId ("Idle") || ::access (file.c_str (), F_OK) != 0)
			return 0;
		::unlink (file.c_str ());
		PTiroxManager* manager = PTiroxManager::instance ();
		const bool stopped = manager && manager->stopLayer ();
		const bool started = manager && manager->startLayer ();
		std::fprintf (stderr, "VD_TEST_RESTART_DEVICE: the audio device %s\n",
		              stopped && started ? "restarted" : "did not restart");
		return 1;
	}
};
DeviceRestartSwitch* deviceRestartSwitch = nullptr;

// Test switches for the display walks, which can neither fill a disk (no
// small file system to mount) nor record for hours; no user sets them:
// - VD_TEST_REFUSE_HEADERS=FILE: while FILE exists, every rewrite of an
//   audio file's header is refused as a full copy-on-write disk refuses it
//   (ENOSPC); the frames are still written.
// - VD_TEST_TAKE_FRAMES=N: every take is continued in a new file once it
//   holds N frames, as at its format's largest size.
// - VD_TEST_RESTART_DEVICE=FILE: each time FILE appears, it is removed and
//   the audio device's stream restarted (a driver's restart while the
//   takes record, which the settings cannot do then).
void installTestSwitches ()
{
	if (const char* file = std::getenv ("VD_TEST_RESTART_DEVICE"); file && *file)
		if (FMessenger* messenger = FMessenger::instance ())
		{
			deviceRestartSwitch = new DeviceRestartSwitch;
			deviceRestartSwitch->file = file;
			messenger->post (deviceRestartSwitch, new FMessage ("Watch"));
		}
	if (const char* file = std::getenv ("VD_TEST_REFUSE_HEADERS"); file && *file)
	{
		refusingHeadersWhile = file;
		AudioFileHandler::setHeaderRewriteCheck (&refuseHeadersWhileTheFileIsThere);
	}
	// Only a whole positive number switches it on (no sign, no trailing
	// text, nothing out of range, which atoll would make up); anything
	// else is told once and leaves it off.
	if (const char* frames = std::getenv ("VD_TEST_TAKE_FRAMES"); frames && *frames)
	{
		char* end = nullptr;
		errno = 0;
		const long long limit = *frames >= '0' && *frames <= '9' ? std::strtoll (frames, &end, 10) : 0;
		if (errno == 0 && end && *end == 0 && limit > 0)
			KpxChannelRecord::setTakeFrameLimit (limit);
		else
			std::fprintf (stderr, "VD_TEST_TAKE_FRAMES: \"%s\" is no count of frames; the switch stays off\n", frames);
	}
}

int veloraMain (int argc, char** argv, char** envp, char** extra)
{
	int status = 0;
	if (!followCommandLine (argc, argv, status))
		return status;
	raiseLimits ();
	installTestSwitches ();
	PSequencerApplication::setSettingsFolderName (u"Velora Dozu", PVeloraLiveApplication::kMajorVersion);
	// The preferences exist from the start: the subsystems register theirs
	// while the application starts, the settings load and save them, and
	// check boxes and option menus become commands.
	auto preferences = adoptPtr (new GPreferenceManager);
	preferences->setPresetsEnabled (true);
	preferences->setCommandsEnabled (true);
	GPreferenceManager::install (preferences.get ());
	const AlertHandler previousAlerts = setAlertHandler (&programAlert);
	auto* application = new PVeloraLiveApplication;
	// Without a display nobody can quit: the run ends once the main window
	// stage is reached.
	application->setQuitAfterStartup (!DesktopPlatform::isDesktop ());
	application->run ();
	const bool failed = application->didStartupFail ();
	application->release ();
	preferences->setCommandsEnabled (false);
	GPreferenceManager::install (nullptr);
	setAlertHandler (previousAlerts);
	if (failed)
		return 1;
	return PSequencerApplication::didSaveSettings () ? 0 : 2;
}

} // namespace

int main (int argc, char** argv, char** envp)
{
	// The objects of a project's channels on large pages, before anything
	// is made (core/sysmemory.h).
	sysReserveLargePageHeap (kProgramLargePageHeap);
	return programEntry (argc, argv, envp, veloraMain);
}
