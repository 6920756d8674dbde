// The live edition's mixdown of a small routed project: two group channels
// feed the main output, rendered offline into the project folder and read
// back by libsndfile as their sum.
#include "live/vxmixdown.h"

#include "live/pveloraliveapplication.h"

#include "app/project/projecttestsupport.h"
#include "export/render/kpxexporter.h"
#include "export/testsupport/exporttestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "components/fdefaults.h"
#include "storage/furl.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/uprogressdialog.h"
#include "values/uvalue.h"
#include "vdtest/chunklister.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

/** What the scripted dialog saw and what it chooses. */
struct MixdownDialogScript
{
	bool confirm = true;
	int32 chooseCycle = -1; ///< -1 leaves the choice as shown
	std::vector<std::string> shown; ///< "full cycle(enabled) mp3(enabled) wav" per run
	std::vector<std::string> chosen; ///< "full cycle" after the choice, per run
	std::vector<std::string> alerts;
	std::vector<std::string> revealed;
	static MixdownDialogScript*& current ()
	{
		static MixdownDialogScript* script = nullptr;
		return script;
	}
	static bool run (UValueContainer& values)
	{
		MixdownDialogScript* s = current ();
		auto text = [&] (const char8* name) {
			UValue* value = values.findValue (name);
			return std::to_string (value->getValue ()) + (value->isEnabled () ? "" : "x");
		};
		s->shown.push_back (text ("exportFull") + " " + text ("exportCycle") + " " + text ("exportMP3") + " " +
		                    text ("exportWav"));
		// As a click on a radio button: the chosen one switches on.
		if (s->chooseCycle >= 0)
			values.findValue (s->chooseCycle ? "exportCycle" : "exportFull")->setValueAndNotify (1);
		s->chosen.push_back (text ("exportFull") + " " + text ("exportCycle"));
		return s->confirm;
	}
};

/** A project "Show" in a temporary folder with one audio event from 0.5 s
 * to 1 s (of a one-second take), the active project; a mixer whose two group channels, both fed by
 * the rig's song-frame signal, feed the main output; a transport for the
 * locators; the mixdown's dialog, alerts and reveal scripted. */
struct MixdownProject
{
	projecttest::ProjectScope scope;
	vdtest::TempFolder folder;
	// On the host's clock: the export stops it and waits for its queue.
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	std::unique_ptr<ExportTest::MixRig> rig;
	KPXChannel* secondGroup = nullptr;
	ExportTest::PositionSender* secondSender = nullptr;
	IPtr<KpxOpBus> secondSource;
	IPtr<PArrangement> document = projecttest::makeProject (1);
	MAudioEvent* event = nullptr;
	MixdownDialogScript script;
	bool waveRegistered = registerWaveFileHandler ();

	/** projectName: the project file's name without extension, UTF-8. */
	explicit MixdownProject (double engineRate, const std::string& projectName = "Show")
	: rig (std::make_unique<ExportTest::MixRig> (engineRate))
	{
		transport->startClock ();
		MixdownDialogScript::current () = &script;
		VXMixdown::Hooks::current ().runDialog = &MixdownDialogScript::run;
		VXMixdown::Hooks::current ().alert = [] (const char16* text) {
			MixdownDialogScript::current ()->alerts.push_back (String (text).text8 ());
		};
		VXMixdown::Hooks::current ().reveal = [] (const String& path) {
			MixdownDialogScript::current ()->revealed.push_back (utf8Of (path));
		};
		KpxRenderHooks::current ().alert = [] (const String& message) {
			MixdownDialogScript::current ()->alerts.push_back (String (message).text8 ());
		};
		FDefaultPool::instance ().removeGroup (VXMixdown::kSettingsGroup, 0);

		// A second group with a song-frame source of its own into the same output.
		secondGroup = rig->mixer->createChannel (1, KPXChannel::kGroupChannel);
		rig->edit ();
		auto* unit = rig->own (new EngineTest::ChainUnit ("second source"));
		rig->root->addChild (unit);
		secondSender = rig->own (new ExportTest::PositionSender (2, rig->driver.getBlockSize ()));
		unit->addChild (secondSender);
		secondSource = adoptPtr (new KpxOpBus ("second source", KpxBusType::kGroup));
		secondSource->applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
		secondSource->addSender (secondSender);
		rig->commit ();
		secondGroup->replaceInputBus (secondSource.get ());
		secondGroup->setOutputBus (rig->output->getInputBus ());
		rig->root->resumeAllPending ();

		document->setPath (cliptest::nativePath ((folder.path () / (projectName + ".vxpr")).string (), FPath::kFile).get ());
		MRoot* root = document->getRoot ();
		MProject::instance ()->setActiveRoot (root);
		auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0));
		EXPECT_EQ (ExportTest::writeCountingTake ((folder.path () / "take.wav").string ()).first, 0);
		auto clip = adoptPtr (new PAudioClip (cliptest::nativePath ((folder.path () / "take.wav").string ()).get ()));
		event = new MAudioEvent (clip.get ());
		event->setStart (0.5);
		event->setLength (24000); // frames of the 48 kHz take
		track->getChildNode ()->insertChild (event);
	}
	~MixdownProject ()
	{
		document = nullptr;
		secondGroup->replaceInputBus (nullptr);
		rig->edit ();
		secondSource->removeSender (secondSender);
		rig->commit ();
		rig.reset ();
		VXMixdown::Hooks::current () = {};
		KpxRenderHooks::current ().alert = nullptr;
		MixdownDialogScript::current () = nullptr;
		FDefaultPool::instance ().removeGroup (VXMixdown::kSettingsGroup, 0);
		if (waveRegistered)
			unregisterWaveFileHandler ();
		transport->stopClock ();
	}
	void setCycle (double left, double right)
	{
		transport->setCycle (TTime (secondsDomain, left), TTime (secondsDomain, right));
	}
	std::string pathOf (const char* name) const { return (folder.path () / name).string (); }

	/** libsndfile's view: frames, channels, rate, subtype and the largest
	 * difference from the sum of both groups (twice the song-frame signal
	 * from the first frame, at the engine's rate). */
	static std::string readBack (const std::string& path, int64 firstFrame, double engineRate)
	{
		const std::string script = "import sys, numpy as np, soundfile as sf\n"
		                           "d, r = sf.read(sys.argv[1], dtype='float64', always_2d=True)\n"
		                           "i = sf.info(sys.argv[1])\n"
		                           "first, step = int(sys.argv[2]), float(sys.argv[3]) / r\n"
		                           "f = first + np.arange(d.shape[0])[:, None] * step\n"
		                           "c = np.arange(d.shape[1])[None, :]\n"
		                           "e = 2 * ((f % 65536) + 65536 * c) / 8388608.0\n"
		                           "worst = float(np.abs(d - e).max()) if d.size else 0.0\n"
		                           "print(d.shape[0], d.shape[1], r, i.subtype, worst)\n";
		auto result = vdtest::runProgram (
		    {"/usr/bin/python3", "-c", script, path, std::to_string (firstFrame), std::to_string (engineRate)});
		EXPECT_EQ (result.first, 0) << result.second;
		return result.second;
	}
};

} // namespace

// The whole project, then the cycle into the next free name, the choices
// preselected the next time, and a cancelled dialog that writes nothing.
TEST (LiveMixdown, TheRoutedSumGoesIntoTheProjectFolderAsWaveAt44kHz24Bits)
{
	MixdownProject project (44100);
	project.setCycle (0.6, 0.7);
	const String first = VXMixdown::exportAudioMixdown ();
	ASSERT_EQ (std::string (first.text8 ()), project.pathOf ("Show.wav"))
	    << (project.script.alerts.empty () ? "" : project.script.alerts.front ());
	EXPECT_EQ (project.script.shown, (std::vector<std::string>{"1 0 0x 1"})) << "no MP3 writer: WAVE";
	EXPECT_EQ (project.script.revealed, (std::vector<std::string>{project.pathOf ("Show.wav")}));
	// 0.5 s from 0.5 s: both groups summed, exact in 24 bits.
	EXPECT_EQ (MixdownProject::readBack (project.pathOf ("Show.wav"), 22050, 44100), "22050 2 44100 PCM_24 0.0\n");

	// The cycle, into the next free name: choosing it turns the whole
	// project off.
	project.script.chooseCycle = 1;
	const String second = VXMixdown::exportAudioMixdown ();
	ASSERT_EQ (std::string (second.text8 ()), project.pathOf ("Show-01.wav"));
	EXPECT_EQ (project.script.chosen.back (), "0 1");
	EXPECT_EQ (MixdownProject::readBack (project.pathOf ("Show-01.wav"), 26460, 44100), "4410 2 44100 PCM_24 0.0\n");

	// The choice comes back preselected, alone; a cancel writes nothing.
	project.script.chooseCycle = -1;
	project.script.confirm = false;
	EXPECT_TRUE (VXMixdown::exportAudioMixdown ().isEmpty ());
	EXPECT_EQ (project.script.shown.back (), "0 1 0x 1");
	EXPECT_EQ (projecttest::folderNames (project.folder.path ()), (std::vector<std::string>{"Show-01.wav", "Show.wav", "take.wav"}));
	EXPECT_TRUE (project.script.alerts.empty ());
}

// The cycle's mixdown is the whole one's frames at the same positions, bit
// for bit, where the gains round (both groups' faders at -3 dB: no sample
// is a whole step) and the 24-bit steps fall on halves.
TEST (LiveMixdown, TheCyclesMixdownIsTheWholeMixsFramesBitForBit)
{
	MixdownProject project (44100);
	for (KPXChannel* group : {project.rig->group, project.secondGroup})
		group->getVolumeValue ().setGain (0.70710677f);
	project.rig->root->resumeAllPending ();
	project.setCycle (0.6, 0.7);
	const String whole = VXMixdown::exportAudioMixdown ();
	ASSERT_EQ (std::string (whole.text8 ()), project.pathOf ("Show.wav"));
	project.script.chooseCycle = 1;
	const String cycle = VXMixdown::exportAudioMixdown ();
	ASSERT_EQ (std::string (cycle.text8 ()), project.pathOf ("Show-01.wav"));
	// The whole mix starts with the event at 0.5 s, the cycle at 0.6 s.
	const std::string script = "import sys, numpy as np, soundfile as sf\n"
	                           "w, _ = sf.read(sys.argv[1], dtype='int32', always_2d=True)\n"
	                           "c, _ = sf.read(sys.argv[2], dtype='int32', always_2d=True)\n"
	                           "part = w[4410:4410 + len(c)]\n"
	                           "apart = np.nonzero((part != c).any(axis=1))[0] if part.shape == c.shape else []\n"
	                           "print(len(w), len(c), len(apart), list(apart[:4]))\n";
	auto result = vdtest::runProgram ({"/usr/bin/python3", "-c", script, project.pathOf ("Show.wav"),
	                                   project.pathOf ("Show-01.wav")});
	EXPECT_EQ (result.first, 0) << result.second;
	EXPECT_EQ (result.second, "22050 4410 0 []\n") << "frames: whole, cycle, apart, the first apart";
}

// The export runs under the progress window "Audio Mixdown..."; the user's
// abort ends it with no file left, nothing revealed and nothing told, the
// transport back where it was and the engine running again: the next
// mixdown writes the whole mix.
TEST (LiveMixdown, AnAbortInTheProgressWindowLeavesNoFileAndTheEngineRunning)
{
	UController controller {1};
	MixdownProject project (44100);
	struct Seen
	{
		int32 steps = 0;
		std::string title;
		bool abort = true;
		UProgressDialog* window = nullptr;
	};
	static Seen seen;
	seen = {};
	VXMixdown::Hooks::current ().progress = [] (UProgressDialog* window, int32) {
		seen.steps++;
		seen.window = window;
		ASSERT_TRUE (window);
		EXPECT_TRUE (window->isOpen ());
		String title;
		window->getProcessController ()->getText (UProcessDialogController::kTitle, title);
		seen.title = title.text8 ();
		if (seen.abort)
			window->getProcessController ()->findValueByTag (UProcessDialogController::kAbort)->setValueAndNotify (1);
	};
	// Ten seconds of cycle would take 40 steps.
	project.setCycle (0, 10);
	project.script.chooseCycle = 1;
	project.transport->locate (TTime (secondsDomain, 3.0));
	EXPECT_TRUE (VXMixdown::exportAudioMixdown ().isEmpty ());
	EXPECT_LE (seen.steps, 3) << "the render ends at its first check after the abort";
	EXPECT_EQ (seen.title, "Audio Mixdown...");
	EXPECT_EQ (projecttest::folderNames (project.folder.path ()), std::vector<std::string> {"take.wav"});
	EXPECT_TRUE (project.script.revealed.empty ());
	EXPECT_TRUE (project.script.alerts.empty ());
	EXPECT_DOUBLE_EQ (project.transport->getPositionSeconds (), 3.0);

	seen.abort = false;
	seen.steps = 0;
	project.script.chooseCycle = 0;
	const String written = VXMixdown::exportAudioMixdown ();
	ASSERT_EQ (std::string (written.text8 ()), project.pathOf ("Show.wav"));
	EXPECT_GE (seen.steps, 2);
	EXPECT_EQ (MixdownProject::readBack (project.pathOf ("Show.wav"), 22050, 44100), "22050 2 44100 PCM_24 0.0\n");
	EXPECT_EQ (project.script.revealed, (std::vector<std::string>{project.pathOf ("Show.wav")}));
}

// An engine at 48 kHz: the export's rate converter gives exactly the
// range's length at 44.1 kHz, the sum kept within the converter's error.
// A project named beyond the 8-bit code page (CJK, an emoji) gives its
// mixdown its name: the path answered and revealed is the file on the disk
// (through 8 bits it named another file).
TEST (LiveMixdown, AProjectNamedBeyondAsciiNamesItsMixdownOnTheDisk)
{
	const std::string name = "\xE5\x90\x88\xE5\x94\xB1 \xF0\x9F\x8E\xA4";
	MixdownProject project (44100, name);
	const String written = VXMixdown::exportAudioMixdown ();
	ASSERT_EQ (utf8Of (written), project.pathOf ((name + ".wav").c_str ()))
	    << (project.script.alerts.empty () ? "" : project.script.alerts.front ());
	EXPECT_TRUE (std::filesystem::exists (project.pathOf ((name + ".wav").c_str ())));
	EXPECT_EQ (project.script.revealed, (std::vector<std::string>{project.pathOf ((name + ".wav").c_str ())}));
	EXPECT_EQ (MixdownProject::readBack (project.pathOf ((name + ".wav").c_str ()), 22050, 44100), "22050 2 44100 PCM_24 0.0\n");
}

// A project named near the longest name a folder holds (255 bytes) leaves
// no room for the number of a second mixdown: that one was refused ("File
// name too long"). Its name is cut by whole characters to leave room for
// the number and the extension; the next one is numbered on.
TEST (LiveMixdown, AProjectNamedNearTheLongestNameStillGetsASecondMixdown)
{
	std::string cjk;
	for (int i = 0; i < 83; i++)
		cjk += "\xE5\x90\x88"; // 249 bytes, three to a character
	const struct
	{
		std::string name, cut;
	} cases[] = {{std::string (250, 'N'), std::string (247, 'N')}, {cjk, cjk.substr (0, 246)}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name.substr (0, 3));
		MixdownProject project (44100, c.name);
		const String first = VXMixdown::exportAudioMixdown ();
		ASSERT_EQ (utf8Of (first), project.pathOf ((c.name + ".wav").c_str ()));
		const String second = VXMixdown::exportAudioMixdown ();
		EXPECT_EQ (utf8Of (second), project.pathOf ((c.cut + ".wav").c_str ()))
		    << (project.script.alerts.empty () ? "" : project.script.alerts.front ());
		const String third = VXMixdown::exportAudioMixdown ();
		EXPECT_EQ (utf8Of (third), project.pathOf ((c.cut + "-01.wav").c_str ()));
		EXPECT_EQ (MixdownProject::readBack (utf8Of (third), 22050, 44100), "22050 2 44100 PCM_24 0.0\n");
		EXPECT_TRUE (project.script.alerts.empty ());
	}
}

TEST (LiveMixdown, AnotherEngineRateIsResampledTo44kHz)
{
	MixdownProject project (48000);
	const String written = VXMixdown::exportAudioMixdown ();
	ASSERT_FALSE (written.isEmpty ()) << (project.script.alerts.empty () ? "" : project.script.alerts.front ());
	const std::string info = MixdownProject::readBack (written.text8 (), 24000, 48000);
	EXPECT_EQ (info.substr (0, info.rfind (' ')), "22050 2 44100 PCM_24") << info;
}

// An empty project is told and writes nothing.
TEST (LiveMixdown, AnEmptyProjectIsToldAndWritesNothing)
{
	MixdownProject project (44100);
	project.event->setLength (0);
	EXPECT_TRUE (VXMixdown::exportAudioMixdown ().isEmpty ());
	EXPECT_EQ (project.script.alerts, (std::vector<std::string>{"Mixdown is not possible with an empty project."}));
	EXPECT_TRUE (project.script.shown.empty ());
	EXPECT_EQ (projecttest::folderNames (project.folder.path ()), std::vector<std::string> {"take.wav"});
}

// A mixdown asked for while the transport records is refused and told once
// before its dialog shows (the export's stop would end the takes unasked),
// and the recording goes on.
TEST (LiveMixdown, AMixdownWhileARecordingRunsIsToldAndTheRecordingGoesOn)
{
	MixdownProject project (44100);
	vdtest::TellingHost host;
	ASSERT_TRUE (project.transport->punchIn (0.));
	ASSERT_TRUE (project.transport->isRecording ());
	EXPECT_TRUE (VXMixdown::exportAudioMixdown ().isEmpty ());
	// In a notice, which takes no keys: a modal alert kept the stop key
	// from the transport while it showed.
	EXPECT_TRUE (project.script.alerts.empty ()) << project.script.alerts.front ();
	const auto notices = host.notices ();
	ASSERT_EQ (notices.size (), 1u);
	EXPECT_EQ (notices[0].key, PVeloraLiveApplication::kRecordingRefusalKey);
	EXPECT_EQ (notices[0].text, "A recording is running. Stop it before you mix down.");
	EXPECT_TRUE (project.script.shown.empty ()) << "no dialog";
	EXPECT_TRUE (project.transport->isRecording ()) << "the recording goes on";
	EXPECT_EQ (projecttest::folderNames (project.folder.path ()), std::vector<std::string> {"take.wav"});
	project.transport->punchOut (1.);
}

// The range: the cycle only when chosen and valid; a stored cycle choice
// over an empty or reversed cycle takes the audio extent.
TEST (LiveMixdown, TheCycleIsTakenOnlyWhenChosenAndValid)
{
	struct Case
	{
		const char* name;
		bool cycleChosen;
		double left, right;
		double start, length;
	};
	const Case cases[] = {
	    {"full", false, 2, 4, 1, 9},          {"cycle", true, 2, 4, 2, 2},
	    {"empty cycle", true, 3, 3, 1, 9},    {"reversed cycle", true, 4, 2, 1, 9},
	    {"below the minimum", true, 3, 3.00005, 1, 9},
	};
	for (const Case& c : cases)
	{
		const VXMixdown::Range range = VXMixdown::chooseRange (c.cycleChosen, 1, 10, c.left, c.right);
		EXPECT_DOUBLE_EQ (range.start, c.start) << c.name;
		EXPECT_DOUBLE_EQ (range.length, c.length) << c.name;
	}
}

// The range and the file type are one choice each, whatever the stored
// choices say: exactly one of each pair is on when the dialog opens (the
// cycle only over a valid cycle), and the range exported is the one on.
TEST (LiveMixdown, EachPairOfChoicesOpensWithExactlyOneOn)
{
	struct Case
	{
		const char* name;
		int32 storedFull, storedCycle; ///< -1: not stored
		double left, right;
		const char* shown;
		int32 frames; ///< of the file written
	};
	const Case cases[] = {
	    {"nothing stored", -1, -1, 0.6, 0.7, "1 0 0x 1", 22050},
	    {"both stored on", 1, 1, 0.6, 0.7, "0 1 0x 1", 4410},
	    {"both stored off", 0, 0, 0.6, 0.7, "1 0 0x 1", 22050},
	    {"the cycle stored, the cycle empty", 0, 1, 0.7, 0.7, "1 0x 0x 1", 22050},
	    {"the whole stored", 1, 0, 0.6, 0.7, "1 0 0x 1", 22050},
	};
	for (const Case& c : cases)
	{
		MixdownProject project (44100);
		project.setCycle (c.left, c.right);
		FDefaults* group = FDefaultPool::instance ().findGroup (VXMixdown::kSettingsGroup, 0, true);
		ASSERT_NE (group, nullptr);
		if (c.storedFull >= 0)
			group->setInt ("exportFull", c.storedFull);
		if (c.storedCycle >= 0)
			group->setInt ("exportCycle", c.storedCycle);
		group->setInt ("exportMP3", 1); // no MP3 writer: WAVE all the same
		const String written = VXMixdown::exportAudioMixdown ();
		ASSERT_EQ (project.script.shown.size (), 1u) << c.name;
		EXPECT_EQ (project.script.shown.front (), c.shown) << c.name;
		ASSERT_FALSE (written.isEmpty ()) << c.name;
		const std::string info = MixdownProject::readBack (written.text8 (), 0, 44100);
		EXPECT_EQ (info.substr (0, info.find (' ')), std::to_string (c.frames)) << c.name;
	}
}

// A switch turned on turns the other of its pair off, and back.
TEST (LiveMixdown, ChoosingOneOfAPairTurnsTheOtherOff)
{
	MixdownProject project (44100);
	project.setCycle (0.6, 0.7);
	static std::vector<std::string> seen;
	seen.clear ();
	VXMixdown::Hooks::current ().runDialog = [] (UValueContainer& values) {
		auto state = [&] () {
			std::string out;
			for (const char8* name : {"exportFull", "exportCycle", "exportWav", "exportMP3"})
				out += std::to_string (values.findValue (name)->getValue ());
			return out;
		};
		seen.push_back (state ());
		values.findValue ("exportCycle")->setValueAndNotify (1);
		seen.push_back (state ());
		values.findValue ("exportFull")->setValueAndNotify (1);
		seen.push_back (state ());
		return false;
	};
	EXPECT_TRUE (VXMixdown::exportAudioMixdown ().isEmpty ());
	EXPECT_EQ (seen, (std::vector<std::string>{"1010", "0110", "1010"}));
}
