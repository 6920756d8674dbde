// Reverting in the running live application, nothing installed by the test
// but the dialogs' answers: a revert during a recording keeps the project
// and its takes running, one whose saved file no longer reads keeps the
// open project, each told once in the program's own alert; a revert of a
// readable file replaces the project. Opening another project closes
// nothing when the choice is cancelled or the file does not read.
#include "live/livedummytestsupport.h"

#include "app/project/parrangement.h"
#include "engine/record/kpxrecorder.h"
#include "framework/actions/gaction.h"
#include "live/vxmaincontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> revertAlerts;

void revertAlertSeen (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		revertAlerts.emplace_back (controller->getMessage ().text16 ());
	UWindow::postClose (window);
}

/** Told in an alert window or through the project dialogs. */
int32 alertsHolding (const char16* text)
{
	int32 count = 0;
	for (const std::u16string& alert : revertAlerts)
		if (alert.find (text) != std::u16string::npos)
			count++;
	if (projecttest::Dialogs* dialogs = projecttest::Dialogs::current ())
		for (const std::u16string& asked : dialogs->asked)
			if (asked.find (text) != std::u16string::npos)
				count++;
	return count;
}

MRoot* revertActiveRoot () { return MProject::instance () ? MProject::instance ()->getRoot () : nullptr; }

bool revertRecording ()
{
	TGTransport* transport = TGTransport::current ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	return (transport && transport->isRecording ()) || (recorder && recorder->isAnyChannelRecording ());
}

} // namespace

TEST (LiveRevertStage, Run)
{
	if (!std::getenv ("VD_REVERT_STAGE"))
		GTEST_SKIP () << "a stage of LiveRevert, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Revert");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	revertAlerts.clear ();
	setAlertObserver (revertAlertSeen);
	MRoot* first = nullptr;
	// Held so the replaced root's memory is not reused for the next one
	// (which would make the two compare equal).
	IPtr<MRoot> keepFirst;
	IPtr<FNPath> file;
	std::string saved;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		first = revertActiveRoot ();
		GDocument* document = run.application->getActiveDocument ();
		if (!first || !document || !document->getPath ())
			return false;
		keepFirst = sharePtr (first);
		file = sharePtr (document->getPath ());
		EXPECT_GT (GAction ("Edit", "Record Enable All Tracks").interpret (true), 0);
		EXPECT_GT (GAction ("Transport", "Record").interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		if (!revertRecording ())
			return false;
		// During the take: nothing closes, the take goes on.
		EXPECT_EQ (run.application->openDocument (file.get (), true), nullptr);
		EXPECT_EQ (revertActiveRoot (), first);
		EXPECT_TRUE (revertRecording ());
		return true;
	});
	run.script.add ([&] {
		if (alertsHolding (u"Stop it before you revert") == 0)
			return false;
		EXPECT_TRUE (revertRecording ()) << "the refusal stopped nothing";
		EXPECT_GT (GAction ("Transport", "Stop").interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		if (revertRecording ())
			return false;
		// The saved file damaged behind the program's back: the open project
		// stays (its take too).
		char8 native[FNPath::kNativePathSize];
		file->getNativePath (native);
		const std::string path = native;
		std::ifstream in (path, std::ios::binary);
		saved.assign (std::istreambuf_iterator<char> (in), {});
		EXPECT_FALSE (saved.empty ());
		std::ofstream (path, std::ios::binary | std::ios::trunc) << "not a project at all";
		EXPECT_EQ (run.application->openDocument (file.get (), true), nullptr);
		EXPECT_EQ (revertActiveRoot (), first);
		return true;
	});
	run.script.add ([&] {
		if (alertsHolding (u"cannot be read") == 0)
			return false;
		char8 native[FNPath::kNativePathSize];
		file->getNativePath (native);
		std::ofstream (native, std::ios::binary | std::ios::trunc) << saved;
		// A readable file replaces the project.
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		EXPECT_NE (revertActiveRoot (), nullptr);
		EXPECT_NE (revertActiveRoot (), first);
		keepFirst = nullptr;
		return true;
	});
	// Another project: nothing closes before a file is chosen and reads as
	// a project. Open with the choice cancelled keeps the project (it was
	// closed before the dialog came), and so does a damaged file, told once.
	MRoot* reverted = nullptr;
	std::string damaged;
	run.script.add ([&] {
		reverted = revertActiveRoot ();
		if (!reverted)
			return false;
		run.chooser.answers.clear ();
		EXPECT_EQ (run.application->openDocument (nullptr, false), nullptr);
		EXPECT_EQ (revertActiveRoot (), reverted) << "a cancelled Open closes nothing";
		damaged = (std::filesystem::path (folder) / "Damaged.vxpr").string ();
		std::ofstream (damaged, std::ios::binary | std::ios::trunc) << "RIFF, and then nothing of a project";
		auto other = IPtr<FNPath>::adopt (new FNPath (FPath::kFile));
		other->setNativePath (damaged.c_str ());
		EXPECT_EQ (run.application->openDocument (other.get (), false), nullptr);
		EXPECT_EQ (revertActiveRoot (), reverted) << "a damaged file leaves the open project";
		return true;
	});
	run.script.add ([&] {
		if (alertsHolding (u"cannot be opened as a project") == 0)
			return false;
		EXPECT_EQ (revertActiveRoot (), reverted);
		return true;
	});
	run.script.add ([&] {
		EXPECT_EQ (alertsHolding (u"Stop it before you revert"), 1) << "told once";
		EXPECT_EQ (alertsHolding (u"cannot be read"), 1) << "told once";
		EXPECT_EQ (alertsHolding (u"cannot be opened as a project"), 1) << "told once";
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	EXPECT_EQ (revertAlerts.size (), 3u) << "nothing else was told";
	setAlertObserver (nullptr);
}

TEST (LiveRevert, ARevertKeepsARunningTakeAndAProjectWhoseFileNoLongerReads)
{
	livetest::runStage ("VD_REVERT_STAGE", "1", "LiveRevertStage.Run");
}
