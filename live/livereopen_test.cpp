// A project saved and opened again in the running live application stands
// where it was left: the transport's position comes back (the start
// position with it, shown in the transport bar), at most the project's end.
// The tracks' arm state is not kept with a project (the track's record
// flag and the channel's record enable are not among what either stores):
// armed or not when saved, every track opens disarmed and can be armed
// again at once; a track whose input is gone when the project opens again
// opens disarmed and without an input, and arming it tells why it cannot.
#include "live/livedummytestsupport.h"

#include "app/project/parrangement.h"
#include "editors/transport/transportdevice.h"
#include "framework/documents/gdocument.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesseventhandler.h"
#include "storage/fnpath.h"
#include "timing/time/ttime.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/umodaldialog.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kReopenStageVariable = "VD_REOPEN_STAGE";
constexpr const char* kReopenFolderVariable = "VD_REOPEN_FOLDER";

UValue* reopenArm (KPXMixerDevice* mixer, int32 track)
{
	KPXChannel* channel = mixer && track < mixer->getAudioChannelCount () ? mixer->getAudioChannel (track) : nullptr;
	return channel ? channel->getValueByPath ("recordEnable") : nullptr;
}

/** The tracks' arm switches as letters: 'a' armed, '-' not, 'x' no switch
 * that can be pressed (no input). */
std::string reopenArms (KPXMixerDevice* mixer)
{
	std::string text;
	for (int32 i = 0; mixer && i < mixer->getAudioChannelCount (); i++)
	{
		UValue* arm = reopenArm (mixer, i);
		text += !arm || !arm->isEnabled () ? 'x' : arm->getValue () > 0 ? 'a' : '-';
	}
	return text;
}

double reopenProjectEnd ()
{
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	return root ? root->getLength () : -1;
}

/** The saved state of one round: which tracks are armed (the header's
 * arm button, as the user presses it) and where the position stands (a
 * negative number: that far before the project's end). */
struct ReopenRound
{
	const char* what;
	const char* armed;
	double seconds;
};

const ReopenRound kReopenRounds[] = {
    {"both armed, inside the project", "aa", 12.5},
    {"one armed, at the start", "-a", 0},
    {"none armed, at the project's end", "--", -0.0001},
};

} // namespace

TEST (LiveReopenStage, Run)
{
	const char* stage = std::getenv (kReopenStageVariable);
	const char* shared = std::getenv (kReopenFolderVariable);
	if (!stage || !shared)
		GTEST_SKIP () << "a stage of LiveReopen, which starts it";
	const bool inputGone = std::string (stage) == "2";
	livetest::MainRun run;
	run.useProgramHooks ();
	// The second stage opens the first one's last project with one input
	// where it had two: the second track's input is gone.
	livetest::useSteppedDummy (inputGone ? 1 : 2, 44100.);
	const std::string last = std::string (shared) + "/Reopen/Reopen.vxpr";
	IPtr<FNPath> file;
	KPXMixerDevice* mixer = nullptr;
	TransportDevice* transport = nullptr;
	double expected = 0;
	livetest::ToldAlerts told;
	if (!inputGone)
	{
		run.chooser.answers = {std::string (shared) + "/Reopen", std::string (shared) + "/Fresh"};
		for (const std::string& folder : run.chooser.answers)
			std::filesystem::create_directories (folder);
		run.script.add ([&] { return run.pressNewProject (); });
		for (const ReopenRound& round : kReopenRounds)
		{
			run.script.add ([&, round] {
				GDocument* document = run.application->getActiveDocument ();
				mixer = KPXMixerDevice::getInstance ();
				transport = TransportDevice::instance ();
				if (!document || !document->getPath () || !mixer || !transport || mixer->getAudioChannelCount () < 2)
					return false;
				SCOPED_TRACE (round.what);
				file = sharePtr (document->getPath ());
				for (int32 i = 0; i < 2; i++)
				{
					UValue* arm = reopenArm (mixer, i);
					EXPECT_TRUE (arm && arm->isEnabled ()) << "track " << i + 1 << " can be armed";
					if (arm)
						arm->setValueAndNotify (round.armed[i] == 'a' ? 1 : 0);
				}
				EXPECT_EQ (reopenArms (mixer), round.armed);
				expected = round.seconds >= 0 ? round.seconds : reopenProjectEnd ();
				transport->locate (TTime (secondsDomain, expected), TransportDevice::kLocateCommand);
				EXPECT_NEAR (transport->getPositionSeconds (), expected, 1e-6);
				EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
				run.dialogs.answers = {2}; // "Don't Save", should the close ask
				EXPECT_TRUE (run.main () && run.main ()->closeProject ());
				return true;
			});
			run.script.add ([&] {
				if (run.application->getActiveDocument ())
					return false;
				// Elsewhere while no project is open.
				transport->locate (TTime (secondsDomain, 3.0), TransportDevice::kLocateCommand);
				EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
				return true;
			});
			run.script.add ([&, round] {
				if (!run.application->getActiveDocument () || KPXMixerDevice::getInstance ()->getAudioChannelCount () < 2)
					return false;
				SCOPED_TRACE (round.what);
				mixer = KPXMixerDevice::getInstance ();
				EXPECT_NEAR (transport->getPositionSeconds (), expected, 1e-6) << "the position saved";
				EXPECT_NEAR (transport->getDisplayPositionSeconds (), expected, 1e-6) << "the transport bar";
				EXPECT_NEAR (transport->getStartPosition ().seconds (), expected, 1e-6) << "the start position";
				EXPECT_LE (transport->getPositionSeconds (), reopenProjectEnd ());
				EXPECT_EQ (reopenArms (mixer), "--") << "no track opens armed";
				// Armed again at once, as the header's button does.
				UValue* arm = reopenArm (mixer, 1);
				if (arm)
					arm->setValueAndNotify (1);
				EXPECT_EQ (reopenArms (mixer), "-a");
				if (arm)
					arm->setValueAndNotify (0);
				return true;
			});
		}
		// The last round's project, saved armed for the second stage.
		run.script.add ([&] {
			UValue* first = reopenArm (mixer, 0);
			UValue* second = reopenArm (mixer, 1);
			if (first)
				first->setValueAndNotify (1);
			if (second)
				second->setValueAndNotify (1);
			EXPECT_EQ (reopenArms (mixer), "aa");
			// Punch Out left on (the position stands at the project's end).
			transport->setAutoPunchOut (true);
			GDocument* document = run.application->getActiveDocument ();
			EXPECT_TRUE (document && run.application->saveDocument (document, file.get ()));
			EXPECT_EQ (String (file->fullPath ()), String (last.c_str ()));
			run.dialogs.answers = {2};
			EXPECT_TRUE (run.main () && run.main ()->closeProject ());
			return true;
		});
		// A new project after it starts at zero without the last one's
		// punch: its first take would begin at the old position, or stop
		// at once.
		run.script.add ([&] { return !run.application->getActiveDocument () && run.pressNewProject (); });
		run.script.add ([&] {
			GDocument* document = run.application->getActiveDocument ();
			if (!document || !document->getPath ())
				return false;
			EXPECT_NEAR (transport->getPositionSeconds (), 0.0, 1e-6) << "the last project's position";
			EXPECT_NEAR (transport->getDisplayPositionSeconds (), 0.0, 1e-6) << "the transport bar";
			EXPECT_FALSE (transport->isAutoPunchOut ()) << "the last project's Punch Out";
			run.dialogs.answers = {2};
			EXPECT_TRUE (run.main () && run.main ()->closeProject ());
			return true;
		});
	}
	int32 portsShown = 0;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	// The program tells of the gone input in its missing-ports dialog,
	// closed here without a choice.
	const int32 timer = platform.addTimer (50, [&] {
		UDesktop* desktop = UDesktop::instance ();
		auto* dialog = dynamic_cast<UModalDialog*> (desktop ? desktop->findWindowByTitle (u"Missing Ports") : nullptr);
		if (!dialog || portsShown > 0)
			return;
		portsShown++;
		UWindow::postClose (dialog);
	});
	if (inputGone)
	{
		run.script.add ([&] {
			if (!run.startup ())
				return false;
			told.told ().clear ();
			auto path = adoptPtr (new FNPath (FPath::kFile));
			path->setNativePath (last.c_str ());
			EXPECT_NE (run.application->openDocument (path.get (), true), nullptr);
			return true;
		});
		run.script.add ([&] {
			mixer = KPXMixerDevice::getInstance ();
			if (!run.application->getActiveDocument () || !mixer || mixer->getAudioChannelCount () < 2 || portsShown == 0)
				return false;
			// The first track's input is there: disarmed, armable; the
			// second's is gone: disarmed, no input to arm it on.
			EXPECT_EQ (reopenArms (mixer), "-x");
			for (const std::string& text : livetest::ToldAlerts::texts ())
				EXPECT_EQ (text.find ("arm"), std::string::npos) << "nothing told of arming on opening: " << text;
			UValue* first = reopenArm (mixer, 0);
			if (first)
				first->setValueAndNotify (1);
			EXPECT_EQ (reopenArms (mixer), "ax");
			run.dialogs.answers = {2};
			EXPECT_TRUE (run.main () && run.main ()->closeProject ());
			return true;
		});
	}
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	platform.removeTimer (timer);
	EXPECT_EQ (portsShown, inputGone ? 1 : 0) << "the missing-ports dialog";
}

TEST (LiveReopen, APositionComesBackTracksOpenDisarmedAndAGoneInputLeavesItsTrackUnarmable)
{
	vdtest::TempFolder shared;
	::setenv (kReopenFolderVariable, shared.path ().string ().c_str (), 1);
	livetest::runStage (kReopenStageVariable, "1", "LiveReopenStage.Run");
	livetest::runStage (kReopenStageVariable, "2", "LiveReopenStage.Run");
	::unsetenv (kReopenFolderVariable);
}
