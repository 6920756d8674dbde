// Reverting in the running live application, nothing installed by the test
// but the dialogs' answers: a revert during a recording keeps the project
// and its takes running, one whose saved file no longer reads keeps the
// open project, each told once in the program's own alert; a revert of a
// readable file replaces the project. Opening another project closes
// nothing when the choice is cancelled or the file does not read, its
// version record or its body.
#include "live/livedummytestsupport.h"

#include "app/project/parrangement.h"
#include "engine/record/kpxrecorder.h"
#include "framework/actions/gaction.h"
#include "live/vxmaincontroller.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxmixerdevice.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/desktop/uwindow.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/** Told in an alert window, a notice or through the project dialogs. */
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

/** A project file's bytes damaged in its body, its version record kept:
 * the project's archive (the second root's) zeroed, as lost disk blocks
 * leave it, or the middle half of it overwritten. Every chunk's header
 * stays as it was. (Only half of it zeroed still read now and then, as
 * what lay there allowed: no sure damage.) */
std::string damagedBody (std::string bytes, bool zeroed)
{
	auto number = [&bytes] (size_t at) {
		return uint32 (uint8 (bytes[at])) << 24 | uint32 (uint8 (bytes[at + 1])) << 16 |
		       uint32 (uint8 (bytes[at + 2])) << 8 | uint32 (uint8 (bytes[at + 3]));
	};
	int32 roots = 0;
	for (size_t at = 12; at + 8 <= bytes.size ();)
	{
		const std::string id = bytes.substr (at, 4);
		const size_t size = number (at + 4);
		roots += id == "ROOT";
		if (id == "ARCH" && roots == 2 && at + 8 + size <= bytes.size ())
		{
			const size_t begin = at + 8 + (zeroed ? 0 : size / 4), end = at + 8 + size - (zeroed ? 0 : size / 4);
			std::fill (bytes.begin () + std::ptrdiff_t (begin), bytes.begin () + std::ptrdiff_t (end), zeroed ? '\0' : '\xA5');
			return bytes;
		}
		at += 8 + size;
	}
	ADD_FAILURE () << "no project archive found";
	return bytes;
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
	// A refusal while a recording runs is told in a notice.
	setNoticeObserver ([] (const char16* text) { revertAlerts.emplace_back (text ? text : u""); });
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
		// A readable file replaces the project. The revert (confirmed before
		// it is asked for) discards the take's changes: no save question,
		// whose "Save" would write them over the file just read and then
		// show that older version.
		GDocument* changed = run.application->getActiveDocument ();
		EXPECT_NE (changed, nullptr);
		if (changed)
			changed->setModified ();
		if (MRoot* root = revertActiveRoot ())
			root->setModified ();
		EXPECT_TRUE (changed && changed->hasChangesToSave ()) << "the project has changes to discard";
		run.dialogs.asked.clear ();
		run.dialogs.answers = {1}; // "Save", should the close ask
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		EXPECT_NE (revertActiveRoot (), nullptr);
		EXPECT_NE (revertActiveRoot (), first);
		EXPECT_EQ (alertsHolding (u"Do you want to save"), 0) << "a revert asks to save what it discards";
		std::ifstream in (native, std::ios::binary);
		EXPECT_TRUE (std::string (std::istreambuf_iterator<char> (in), {}) == saved) << "the file reverted to was written";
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
	// A real project file whose version record reads but whose body does
	// not (its project archive zeroed or overwritten): the open project stays,
	// with its unsaved change, its record folder, its track channels and
	// the take files prepared for its armed tracks; the failure is told
	// once as the open project staying. A revert of such a file is the
	// same. They closed the project before the body was read.
	struct Damage
	{
		const char* what;
		bool revert;
	};
	const Damage damages[] = {{"zeroed", false}, {"overwritten", false}, {"zeroed, reverted", true}};
	size_t damage = 0;
	int32 bodyAlerts = 0;
	std::string body;
	run.script.add ([&] {
		if (damage > 0 && alertsHolding (u"The open project stays") < bodyAlerts + int32 (damage))
			return false;
		if (damage == std::size (damages))
			return true;
		const Damage& d = damages[damage];
		SCOPED_TRACE (d.what);
		MRoot* root = revertActiveRoot ();
		auto* document = root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
		KpxDeck* deck = KpxDeck::getInstance ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!document || !document->getPath () || !deck || !mixer)
			return false;
		if (damage == 0)
		{
			bodyAlerts = alertsHolding (u"The open project stays");
			EXPECT_GT (GAction ("Transport", "Insert Marker").interpret (true), 0);
			// The reverted project opened disarmed: armed, its tracks have
			// their next takes prepared.
			EXPECT_GT (GAction ("Edit", "Record Enable All Tracks").interpret (true), 0);
			char8 native[FNPath::kNativePathSize];
			document->getPath ()->getNativePath (native);
			body = vdtest::readFile (native);
		}
		EXPECT_TRUE (document->hasChangesToSave ()) << "the unsaved change";
		const std::string bytes = damagedBody (body, damage != 1);
		const std::string damagedBody = (std::filesystem::path (folder) / ("Body " + std::to_string (damage) + ".vxpr")).string ();
		std::ofstream (damagedBody, std::ios::binary | std::ios::trunc) << bytes;
		auto other = IPtr<FNPath>::adopt (new FNPath (FPath::kFile));
		other->setNativePath (damagedBody.c_str ());
		EXPECT_TRUE (run.application->readDocumentVersion (other.get ())) << "the version record reads";

		IPtr<FNPath> recordFolder = sharePtr (deck->getRecordFolder ());
		char8 takes[FNPath::kNativePathSize] = {};
		EXPECT_TRUE (recordFolder && recordFolder->getNativePath (takes));
		const std::vector<std::string> taken = vdtest::fileNamesIn (takes);
		EXPECT_FALSE (taken.empty ()) << "the armed tracks' next takes are prepared";
		const int32 channels = mixer->getAudioChannelCount ();
		// "Don't Save", should a close ask: it asked before the file was read.
		run.dialogs.answers = {2};
		if (d.revert)
		{
			// The open project's own file damaged behind its back.
			char8 native[FNPath::kNativePathSize];
			document->getPath ()->getNativePath (native);
			std::ofstream (native, std::ios::binary | std::ios::trunc) << bytes;
			EXPECT_EQ (run.application->openDocument (document->getPath (), true), nullptr);
			std::ofstream (native, std::ios::binary | std::ios::trunc) << body;
		}
		else
			EXPECT_EQ (run.application->openDocument (other.get (), false), nullptr);
		EXPECT_EQ (run.dialogs.answers.size (), 1u) << "nothing asked";
		run.dialogs.answers.clear ();
		EXPECT_EQ (revertActiveRoot (), root) << "the open project stays";
		EXPECT_EQ (root->getDocument (), static_cast<IRootDocument*> (document));
		EXPECT_TRUE (document->hasChangesToSave ()) << "its unsaved change too";
		EXPECT_TRUE (root->getActionProcessor ()->getUndoAction ()) << "and its undo";
		EXPECT_FALSE (root->isEditLocked ());
		EXPECT_EQ (run.application->countHeldDocuments (), 1);
		EXPECT_TRUE (deck->getRecordFolder () && recordFolder && deck->getRecordFolder ()->isEqual (recordFolder.get ()));
		EXPECT_EQ (mixer->getAudioChannelCount (), channels);
		EXPECT_EQ (vdtest::fileNamesIn (takes), taken) << "the prepared takes stay";
		damage++;
		return false; // again once the alert was seen
	});
	run.script.add ([&] {
		EXPECT_EQ (alertsHolding (u"Stop it before you revert"), 1) << "told once";
		EXPECT_EQ (alertsHolding (u"cannot be read"), 2) << "told once each";
		EXPECT_EQ (alertsHolding (u"cannot be opened as a project"), 3) << "told once each";
		EXPECT_EQ (alertsHolding (u"Invalid project file"), 0) << "not told twice";
		// Its own file opened again: the open project answers, nothing is
		// read anew or asked.
		GDocument* active = run.application->getActiveDocument ();
		run.dialogs.answers = {2};
		EXPECT_TRUE (active && run.application->openDocument (active->getPath (), false) == active);
		EXPECT_EQ (run.dialogs.answers.size (), 1u) << "nothing asked";
		EXPECT_TRUE (active && active->hasChangesToSave ());
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	EXPECT_EQ (revertAlerts.size (), 6u) << "nothing else was told";
	setAlertObserver (nullptr);
	setNoticeObserver (nullptr);
}

TEST (LiveRevert, ARevertKeepsARunningTakeAndAProjectWhoseFileNoLongerReads)
{
	livetest::runStage ("VD_REVERT_STAGE", "1", "LiveRevertStage.Run");
}

// Another project's file read in full, then the open project's save
// question answered "Cancel": the open project stays as it was (its
// change, its channels, the one document held) and what was read is
// dropped; "Don't Save" then opens it.
TEST (LiveOpen, ACloseCancelledAfterTheReadKeepsTheOpenProjectAndDropsWhatWasRead)
{
	livetest::MainRun run;
	IPtr<FNPath> other;
	PArrangement* kept = nullptr;
	auto newProject = [&run] (const char* name) -> PArrangement* {
		run.chooser.answers = {run.projectFolder (name)};
		run.dialogs.answers = {2}; // "Don't Save", should a close ask
		EXPECT_TRUE (run.application->newDocument (0)) << name;
		run.dialogs.answers.clear ();
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document && document->getPath ()) << name;
		return document && document->getPath () ? document : nullptr;
	};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		if (PArrangement* made = newProject ("Other"))
			other = sharePtr (made->getPath ());
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		run.dialogs.answers.clear ();
		return true;
	});
	run.script.add ([&] {
		if (run.application->countHeldDocuments () != 0)
			return false;
		kept = newProject ("Kept");
		return true;
	});
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		MRoot* root = revertActiveRoot ();
		if (!other || !kept || !mixer || !root)
			return true;
		kept->setModified (); // a change not saved
		EXPECT_TRUE (kept->hasChangesToSave ());
		const int32 channels = mixer->getAudioChannelCount ();
		EXPECT_EQ (run.application->countHeldDocuments (), 1);
		run.dialogs.answers = {3}; // "Cancel"
		EXPECT_EQ (run.application->openDocument (other.get (), false), nullptr);
		EXPECT_TRUE (run.dialogs.answers.empty ()) << "the save question was asked";
		EXPECT_EQ (revertActiveRoot (), root) << "the open project stays";
		EXPECT_EQ (root->getDocument (), static_cast<IRootDocument*> (kept));
		EXPECT_TRUE (kept->hasChangesToSave ()) << "with its change";
		EXPECT_FALSE (root->isEditLocked ());
		EXPECT_EQ (run.application->countHeldDocuments (), 1) << "what was read is dropped";
		EXPECT_EQ (mixer->getAudioChannelCount (), channels);
		run.dialogs.answers = {2}; // "Don't Save"
		GDocument* opened = run.application->openDocument (other.get (), false);
		EXPECT_NE (opened, nullptr);
		EXPECT_EQ (run.application->getActiveDocument (), opened);
		run.dialogs.answers.clear ();
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}
