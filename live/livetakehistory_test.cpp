// Takes through the history and the project's life: recordings, undo and
// redo, saves with and without the record panel open, closes (saved, not
// saved, while an undo had taken a take away) and opens again, in the
// orders that matter. Each case is the program in a process of its own (its
// start-up hooks are used once); at its end the parent looks at the audio
// folder: every take on disk is on a track of the reopened project, in its
// pool (which keeps what a redo could bring back), or was told to the user.
#include "live/livedummytestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "components/applicationservices.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "framework/actions/gaction.h"
#include "live/vxmaincontroller.h"
#include "live/vxtakejournal.h"
#include "app/project/parrangement.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "transport/tgtransport.h"
#include "ui/app/uiservices.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32 kTakeHistoryInputs = 2;
constexpr double kTakeHistoryPatience = 120.;

std::string takeHistoryUtf8 (const char16* text)
{
	String value (text ? text : u"");
	value.toMultiByte (kCodePageUTF8);
	return value.text8 ();
}

std::string takeHistoryPathOf (IPath2* path)
{
	char16 text[IPath2::kPathBufferSize] = {};
	if (!path || path->getFullPathText (text) != kResultOk)
		return {};
	return takeHistoryUtf8 (text);
}

MRoot* takeHistoryRoot ()
{
	return MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
}

/** Calls take (event) for every take (an audio event with its clip) on the
 * project's tracks. */
template <class Take> void takeHistoryEachTake (Take take)
{
	MRoot* root = takeHistoryRoot ();
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
	{
		auto* track = FCast<MAudioTrackEvent> (list->childAt (i));
		MDataNode* events = track ? track->getChildNode () : nullptr;
		for (int32 e = 0; events && e < events->countChildren (); e++)
			if (auto* event = FCast<MAudioEvent> (events->childAt (e)); event && event->getClip ())
				take (event);
	}
}

/** The files of the takes on the project's tracks. */
std::vector<std::string> takeHistoryTrackFiles ()
{
	std::vector<std::string> files;
	takeHistoryEachTake ([&] (MAudioEvent* event) { files.push_back (takeHistoryPathOf (event->getClip ()->getPath ())); });
	return files;
}

/** The files of every medium of the project's pool (its trash folder too). */
std::vector<std::string> takeHistoryPoolFiles ()
{
	std::vector<std::string> files;
	MRoot* root = takeHistoryRoot ();
	auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
	std::vector<PMediaDescriptor*> media;
	if (pool)
		pool->collectMedia (media);
	for (PMediaDescriptor* medium : media)
		files.push_back (takeHistoryPathOf (medium->getPath ()));
	return files;
}

bool takeHistoryCommand (const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	return action->interpret (true) > 0;
}

bool takeHistoryStopped ()
{
	TGTransport* transport = TGTransport::current ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	return transport && transport->getPlayState () < TGTransport::kStarted && !transport->isRecording () && recorder &&
	       !recorder->isAnyChannelRecording () && recorder->getPendingDropCount () == 0;
}

/** One program run of a case: its steps, one letter each (see the table
 * below); what the user was told (alerts, questions and transient
 * messages) and, after the last step, the files of the project's tracks and
 * pool go to the folder. */
void takeHistoryStage (const std::string& folder, const std::string& steps)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Session";
	std::filesystem::create_directories (project);
	run.chooser.answers = {project};
	livetest::useSteppedDummy (kTakeHistoryInputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	static std::vector<std::string> told;
	told.clear ();
	const AlertHandler alertsBefore = setAlertHandler ([] (const char16* text, const char16*, const char16*, const char16*, int32) {
		told.push_back (takeHistoryUtf8 (text));
		return 1;
	});
	auto popupsBefore = uiServices ().showPopupMessage;
	uiServices ().showPopupMessage = [] (const char16* text, int32) { told.push_back (takeHistoryUtf8 (text)); };
	IPtr<FNPath> file;
	int32 copies = 0;
	std::set<std::string> heldBefore; // the tracks' takes when the last take began
	std::set<std::string> runningAtSaveAs; // the takes recording at a Save As
	auto document = [&] { return dynamic_cast<PArrangement*> (run.application->getActiveDocument ()); };
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		pace.catchUp ();
		PArrangement* open = document ();
		if (!open || !open->getPath () ||
		    KPXMixerDevice::getInstance ()->getAudioChannelCount () < kTakeHistoryInputs)
			return pace.elapsed () > kTakeHistoryPatience;
		file = sharePtr (open->getPath ());
		return true;
	});
	for (const char step : steps)
	{
		switch (step)
		{
		case 'R': // a take of a second on every track
		case 'B': // a take begins (it runs until E or e)
		{
			auto phase = std::make_shared<int32> (0);
			auto punchIn = std::make_shared<double> (0);
			run.script.add ([&, phase, punchIn, step] {
				pace.catchUp ();
				TGTransport* transport = TGTransport::current ();
				KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
				if (*phase == 0)
				{
					UValue* armed = mixer ? mixer->getValueByPath ("recordEnableCount") : nullptr;
					if (armed && armed->getValue () == 0)
					{
						EXPECT_TRUE (takeHistoryCommand ("Edit", "Record Enable All Tracks"));
					}
					const std::vector<std::string> before = takeHistoryTrackFiles ();
					heldBefore = std::set<std::string> (before.begin (), before.end ());
					EXPECT_TRUE (takeHistoryCommand ("Transport", "Record"));
					*phase = 1;
					return false;
				}
				if (*phase == 1)
				{
					if (!transport || !transport->isRecording ())
						return pace.elapsed () > kTakeHistoryPatience * 4;
					*punchIn = pace.elapsed ();
					*phase = 2;
					return false;
				}
				return pace.elapsed () >= *punchIn + (step == 'R' ? 1.0 : 0.5);
			});
			if (step == 'B')
				break;
			[[fallthrough]];
		}
		case 'E': // the running take stops; the next step once it is placed
		case 'e': // the running take stops; the next step at once
		{
			run.script.add ([&] {
				pace.catchUp ();
				EXPECT_TRUE (takeHistoryCommand ("Transport", "Stop"));
				return true;
			});
			if (step == 'e')
				break;
			run.script.add ([&] {
				pace.catchUp ();
				if (!takeHistoryStopped () && pace.elapsed () < kTakeHistoryPatience * 4)
					return false;
				// The new takes and the armed tracks' next ones lie in the
				// Audio folder beside the project's file.
				PArrangement* open = document ();
				char8 native[FNPath::kNativePathSize] = {};
				const std::filesystem::path audio =
				    open && open->getPath () && open->getPath ()->getNativePath (native)
				        ? std::filesystem::path (native).parent_path () / "Audio"
				        : std::filesystem::path ();
				int32 fresh = 0;
				for (const std::string& take : takeHistoryTrackFiles ())
					if (!heldBefore.count (take))
					{
						fresh++;
						// A take running at a Save As keeps its file.
						if (!runningAtSaveAs.count (take))
						{
							EXPECT_EQ (std::filesystem::path (take).parent_path (), audio) << take << ": a new take";
						}
					}
				EXPECT_GT (fresh, 0) << "the take is on the tracks";
				for (int32 i = 0; i < KPXRecorder::instance ()->getChannelCount (); i++)
					if (KpxChannelRecord* channel = KPXRecorder::instance ()->getChannel (i))
						if (const std::string next = channel->getPreparedPath (); !next.empty ())
						{
							EXPECT_EQ (std::filesystem::path (next).parent_path (), audio) << next << ": a next take";
						}
				return true;
			});
			break;
		}
		case 'A': // Save As into a new folder of its own
			run.script.add ([&] {
				pace.catchUp ();
				const std::string target = folder + "/Copy" + std::to_string (++copies);
				std::filesystem::create_directories (target);
				for (int32 i = 0; i < KPXRecorder::instance ()->getChannelCount (); i++)
					if (KpxChannelRecord* channel = KPXRecorder::instance ()->getChannel (i); channel && channel->isRecording ())
						runningAtSaveAs.insert (channel->getPreparedPath ());
				run.chooser.answers = {target + "/Copy.vxpr"};
				EXPECT_TRUE (takeHistoryCommand ("File", "Save As"));
				run.chooser.answers.clear ();
				PArrangement* open = document ();
				String written;
				if (open && open->getPath ())
					open->getPath ()->getFullPath (written);
				written.toMultiByte (kCodePageUTF8);
				EXPECT_EQ (std::string (written.text8 ()), target + "/Copy.vxpr");
				if (open && open->getPath ())
					file = sharePtr (open->getPath ());
				// Armed between takes: the next takes are made ready in the
				// new folder at once.
				for (int32 i = 0; i < KPXRecorder::instance ()->getChannelCount (); i++)
					if (KpxChannelRecord* channel = KPXRecorder::instance ()->getChannel (i); channel && !channel->isRecording ())
						if (const std::string next = channel->getPreparedPath (); !next.empty ())
						{
							EXPECT_EQ (std::filesystem::path (next).parent_path (), std::filesystem::path (target) / "Audio")
							    << next << ": a next take made ready after the Save As";
						}
				return true;
			});
			break;
		case 'c': // close asked for while a take runs: refused
			run.script.add ([&] {
				pace.catchUp ();
				EXPECT_FALSE (run.main () && run.main ()->closeProject ());
				return true;
			});
			break;
		case 'U':
		case 'D':
			run.script.add ([&, step] {
				pace.catchUp ();
				EXPECT_TRUE (takeHistoryCommand ("Edit", step == 'U' ? "Undo" : "Redo")) << step;
				return true;
			});
			break;
		case 'P': // the record panel opens (and stays open)
			run.script.add ([&] {
				EXPECT_TRUE (takeHistoryCommand ("Project", "Record Panel"));
				return true;
			});
			break;
		case 'S':
			run.script.add ([&] {
				pace.catchUp ();
				// The punch-out saves the project by itself once the takes
				// are placed: "Save" acts when there is still something to save.
				if (PArrangement* open = document (); open && open->hasChangesToSave ())
				{
					EXPECT_TRUE (takeHistoryCommand ("File", "Save"));
				}
				return true;
			});
			break;
		case 'C': // close, saving when asked
		case 'N': // close, not saving when asked
			run.script.add ([&, step] {
				pace.catchUp ();
				run.dialogs.answers = {step == 'C' ? 1 : 2};
				EXPECT_TRUE (run.main () && run.main ()->closeProject ());
				run.dialogs.answers.clear ();
				return true;
			});
			run.script.add ([&] { return !run.application->getActiveDocument (); });
			break;
		case 'M': // "Move to Origin" asked for every take: each is at its origin
			run.script.add ([&] {
				pace.catchUp ();
				EXPECT_TRUE (takeHistoryCommand ("Edit", "Select All"));
				auto action = adoptPtr (new GAction ("Audio", "To Origin"));
				std::ofstream origin (folder + "/origin.txt");
				origin << (action->interpret (false) > 0 ? "enabled" : "disabled") << '\n';
				takeHistoryEachTake ([&] (MAudioEvent* event) {
					origin << "start " << event->getStart () << " offset " << event->getOffset () << " origin "
					       << event->getClip ()->getOriginTime () << '\n';
				});
				return true;
			});
			break;
		case 'O':
		case 'V': // revert (as Revert does once it is answered), not saving when asked
			run.script.add ([&, step] {
				pace.catchUp ();
				if (step == 'V')
					run.dialogs.answers = {2};
				GDocument* opened = run.application->openDocument (file.get (), true);
				if (step == 'O')
				{
					EXPECT_NE (opened, nullptr);
				}
				run.dialogs.answers.clear ();
				return true;
			});
			run.script.add ([&] {
				pace.catchUp ();
				return (document () && KPXMixerDevice::getInstance ()->getAudioChannelCount () >= kTakeHistoryInputs) ||
				       pace.elapsed () > kTakeHistoryPatience * 4;
			});
			break;
		default:
			ADD_FAILURE () << "no such step: " << step;
		}
	}
	run.script.add ([&] {
		pace.catchUp ();
		std::ofstream tracks (folder + "/tracks.txt");
		for (const std::string& name : takeHistoryTrackFiles ())
			tracks << name << '\n';
		std::ofstream pool (folder + "/pool.txt");
		for (const std::string& name : takeHistoryPoolFiles ())
			pool << name << '\n';
		std::ofstream prepared (folder + "/prepared.txt");
		for (int32 i = 0; i < KPXRecorder::instance ()->getChannelCount (); i++)
			if (KpxChannelRecord* channel = KPXRecorder::instance ()->getChannel (i); channel && !channel->getPreparedPath ().empty ())
				prepared << channel->getPreparedPath () << '\n';
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	uiServices ().showPopupMessage = popupsBefore;
	setAlertHandler (alertsBefore);
	std::ofstream out (folder + "/told.txt");
	for (const std::string& text : told)
		out << text << '\n';
	for (const std::u16string& text : run.dialogs.asked)
		out << takeHistoryUtf8 (text.c_str ()) << '\n';
}

std::vector<std::string> takeHistoryLines (const std::filesystem::path& path)
{
	std::vector<std::string> lines;
	std::ifstream in (path);
	for (std::string line; std::getline (in, line);)
		if (!line.empty ())
			lines.push_back (line);
	return lines;
}

std::string takeHistoryText (const std::filesystem::path& path)
{
	std::ifstream in (path);
	std::stringstream text;
	text << in.rdbuf ();
	return text.str ();
}

} // namespace

// One program run (started by the test below; skipped when run by itself).
TEST (LiveTakeHistoryStage, Run)
{
	const char8* folder = std::getenv ("VD_TAKEHISTORY_FOLDER");
	const char8* steps = std::getenv ("VD_TAKEHISTORY_STEPS");
	if (!folder || !steps)
		GTEST_SKIP () << "a stage of LiveTakeHistory.*, which starts it";
	takeHistoryStage (folder, steps);
}

// Freshly recorded takes lie at their origin: "Move to Origin" is disabled
// for them (it would move nothing), before and after the project is saved
// and opened again.
TEST (LiveTakeHistory, FreshTakesAreAtTheirOrigin)
{
	for (const char* steps : {"RM", "RRM", "RSCOM"})
	{
		SCOPED_TRACE (steps);
		vdtest::TempFolder folder;
		::setenv ("VD_TAKEHISTORY_FOLDER", folder.path ().string ().c_str (), 1);
		::setenv ("VD_TAKEHISTORY_STEPS", steps, 1);
		const auto [status, output] =
		    vdtest::runProgram (livetest::stageCommand ("LiveTakeHistoryStage.Run"));
		::unsetenv ("VD_TAKEHISTORY_FOLDER");
		::unsetenv ("VD_TAKEHISTORY_STEPS");
		EXPECT_EQ (status, 0) << output;
		const std::string origin = takeHistoryText (folder.path () / "origin.txt");
		EXPECT_EQ (origin.rfind ("disabled\n", 0), 0u) << "Move to Origin for fresh takes:\n" << origin;
		EXPECT_NE (origin.find ("start"), std::string::npos) << "the takes: " << origin;
	}
}

// Steps: R a take of a second on both tracks, U undo, D redo, P the record
// panel opens, S save, C close (saving when asked), N close (not saving
// when asked), O open the project again, M "Move to Origin" asked (and the
// takes' places written); B a take begins, E it stops and is placed, e it
// stops and the next step comes at once; A "Save As" into a new folder; c
// close asked for while a take runs (refused); V revert (not saving when
// asked). After every take, its files and the armed tracks' next ones lie
// in the Audio folder beside the project's file. Every case ends with the
// project open; the program then quits as the menu's Quit does.
TEST (LiveTakeHistory, EveryTakeOnDiskIsInTheReopenedProjectOrTold)
{
	struct Case
	{
		const char* steps;
		const char* what;
	};
	const Case cases[] = {
	    {"RRUDPSCO", "two takes, undo, redo, saved with the record panel open, closed"},
	    {"RRUSCO", "saved while the undo had taken the second take away"},
	    {"RRUCO", "closed while the undo had taken a take away, saved at the question"},
	    {"RRUNO", "closed while the undo had taken a take away, not saved"},
	    {"RSRUNO", "a saved take, a second undone, closed without saving"},
	    {"RPUSCODSCO", "undone, saved, reopened, redone, saved, reopened"},
	    {"RNO", "a take closed without saving"},
	    {"RRUSDCO", "undone, saved, redone, closed saving"},
	    {"RARCO", "saved as into another folder while armed, a take, closed saving"},
	    {"RARARCO", "saved as twice, a take after each"},
	    {"ARCO", "saved as before the first take"},
	    {"BAERCO", "saved as while a take runs, a take after it"},
	    {"BSECO", "saved while a take runs"},
	    {"BcERCO", "close refused while a take runs"},
	    {"ReCO", "closed right after the stop, saving when asked"},
	    {"ReNO", "closed right after the stop, not saving when asked"},
	    {"ReACO", "saved as right after the stop"},
	    {"ReVCO", "reverted right after the stop"},
	    {"RVRCO", "reverted after a take, a take after it"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.steps) + ": " + c.what);
		vdtest::TempFolder folder;
		::setenv ("VD_TAKEHISTORY_FOLDER", folder.path ().string ().c_str (), 1);
		::setenv ("VD_TAKEHISTORY_STEPS", c.steps, 1);
		const auto [status, output] =
		    vdtest::runProgram (livetest::stageCommand ("LiveTakeHistoryStage.Run"));
		::unsetenv ("VD_TAKEHISTORY_FOLDER");
		::unsetenv ("VD_TAKEHISTORY_STEPS");
		EXPECT_EQ (status, 0) << output;
		EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
		const auto tracks = takeHistoryLines (folder.path () / "tracks.txt");
		const auto pool = takeHistoryLines (folder.path () / "pool.txt");
		const auto prepared = takeHistoryLines (folder.path () / "prepared.txt");
		const std::string told = takeHistoryText (folder.path () / "told.txt");
		const std::set<std::string> held (tracks.begin (), tracks.end ());
		const std::set<std::string> pooled (pool.begin (), pool.end ());
		const std::set<std::string> next (prepared.begin (), prepared.end ());
		int32 takes = 0;
		std::error_code error;
		// The takes of every project folder (the first and those saved as).
		std::vector<std::filesystem::directory_entry> files;
		for (const auto& project : std::filesystem::directory_iterator (folder.path (), error))
		{
			for (const auto& entry : std::filesystem::directory_iterator (project.path () / "Audio", error))
				files.push_back (entry);
			// Saved as elsewhere, the takes are in the saved copy: the
			// folder left keeps no record of a running recording (its next
			// open would place those takes into it again).
			if (std::string (c.steps).find ('A') != std::string::npos)
				for (const auto& entry : std::filesystem::directory_iterator (project.path (), error))
				{
					EXPECT_NE (entry.path ().extension (), ".takes") << entry.path () << ": left behind";
				}
		}
		for (const auto& entry : files)
		{
			const std::string path = entry.path ().string ();
			if (entry.path ().extension () != ".wav" || next.count (path))
				continue;
			takes++;
			const bool named = told.find (entry.path ().filename ().string ()) != std::string::npos;
			EXPECT_TRUE (held.count (path) || pooled.count (path) || named)
			    << path << ": on disk, neither in the reopened project nor told\ntracks:\n"
			    << takeHistoryText (folder.path () / "tracks.txt") << "pool:\n"
			    << takeHistoryText (folder.path () / "pool.txt") << "told:\n"
			    << told;
		}
		EXPECT_GT (takes + int32 (held.size ()), 0) << "the case recorded";
		// Nothing was played back: no playback loss to tell (the stopped
		// blocks of takes just placed or opened find their loaders behind).
		EXPECT_EQ (told.find ("Playback:"), std::string::npos) << told;
		for (const std::string& path : held)
			EXPECT_TRUE (std::filesystem::exists (path)) << path << ": a take of the project without its file";
	}
}
