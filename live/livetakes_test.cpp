// Takes as the live edition writes them, checked by other programs' readers:
// a new project whose production name is not ASCII, the sample size chosen
// after the tracks exist, a pre-record that starts the file before project
// time 0 (so its time of day lies before midnight), at 44.1, 48 and 96 kHz.
// Each run is the program in a process of its own (its start-up hooks are
// used once); the parent looks at the audio folder after the program quit.
// sndfile-info and exiftool read the takes.
#include "live/livedummytestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "audioformats/files/broadcastchunk.h"
#include "objects/cmtime.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/aslotfolder.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "engine/bus/kpxopbus.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "editors/transport/transportdevice.h"
#include "engine/testsupport/fakejackserver.h"
#include "engine/testsupport/jackdprocess.h"
#include "framework/actions/gaction.h"
#include "live/vxaudioporthandler.h"
#include "live/pveloraliveapplication.h"
#include "live/vxmaincontroller.h"
#include "live/vxrecorddata.h"
#include "live/vxrecordpanelcontroller.h"
#include "live/vxportsettings.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/controls/umatrixview.h"
#include "app/project/projectio.h"
#include "live/vxtakejournal.h"
#include "pool/ppool.h"
#include "storage/fpathplace.h"
#include "app/project/parrangement.h"
#include "ui/app/ucontroller.h"
#include "app/project/parrangesetupcontroller.h"
#include "live/ppathlistdef.h"
#include "framework/actions/gactionprocessor.h"
#include "components/applicationservices.h"
#include "core/fmessenger.h"
#include "core/ftimer.h"
#include "core/fworkerthread.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "transport/tgtransport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/uvalue.h"
#include "vdtest/exiftool.h"
#include "vdtest/chunklister.h"
#include "vdtest/smallvolume.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int32 kTakeRunInputs = 2;
constexpr double kTakeRunPreRecord = 1.0;
/** The pre-record of the killed recording: more than the seconds between
 * the punch-in and its takes' start (so an origination short of it shows). */
constexpr double kTakeRunKillPreRecord = 4.0;
// How many times the wall-clock guards of the stages below may pass before a
// stage gives up waiting for the transport: each stage ends on the device's
// time, and a sanitizer build on a machine loaded many times over steps the
// device and the main loop far slower than the clock.
constexpr double kTakeRunPatience = 4.0;
/** A production name whose UTF-8 bytes differ from their Latin-1 reading. */
constexpr const char8* kTakeRunProduction = "Konzert f\xc3\xbcr \xc3\x9c" "bung";

const char8* takeRunEnv (const char8* name)
{
	const char8* value = std::getenv (name);
	return value ? value : "";
}

KpxChannelRecord* takeRunChannel (int32 index)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	auto* channel = mixer ? FCast<KPXAudioChannel> (mixer->getAudioChannel (index)) : nullptr;
	return channel ? &channel->getRecord () : nullptr;
}

struct TakeRunFile
{
	std::string file;
	double start = 0, offset = 0;
};

/** A list of takes as a take run writes it: "file, start, offset" a line. */
std::vector<TakeRunFile> takeRunReadList (const std::filesystem::path& path)
{
	std::vector<TakeRunFile> takes;
	std::ifstream in (path);
	for (std::string line; std::getline (in, line);)
	{
		std::istringstream fields (line);
		TakeRunFile take;
		std::getline (fields, take.file, '\t');
		fields >> take.start >> take.offset;
		takes.push_back (take);
	}
	return takes;
}

std::vector<TakeRunFile> takeRunTakes ()
{
	std::vector<TakeRunFile> takes;
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
	{
		auto* track = FCast<MAudioTrackEvent> (list->childAt (i));
		MDataNode* events = track ? track->getChildNode () : nullptr;
		for (int32 e = 0; events && e < events->countChildren (); e++)
		{
			auto* event = FCast<MAudioEvent> (events->childAt (e));
			PAudioClip* clip = event ? event->getClip () : nullptr;
			char16 path[IPath2::kPathBufferSize] = {};
			if (!clip || !clip->getPath () || clip->getPath ()->getFullPathText (path) != kResultOk)
				continue;
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
			String text (path);
			text.toMultiByte (kCodePageUTF8);
			takes.push_back ({text.text8 (), context->getGlobalStart (event), context->getGlobalOffset (event)});
		}
	}
	return takes;
}

/** The takes of the project, one a line: file, start, offset. */
void takeRunWriteTakes (const std::string& path)
{
	std::ofstream report (path);
	report.precision (17);
	for (const TakeRunFile& take : takeRunTakes ())
		report << take.file << '\t' << take.start << '\t' << take.offset << '\n';
}

/** The start view's "New Project..." once the main window is there. */
livetest::Script::Step takeRunNewProject (livetest::MainRun& run)
{
	return [&run] {
		if (!run.main ())
			return false;
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		return true;
	};
}

/** Whether the tracks' channels exist; then the takes become 24-bit. */
bool takeRunTracksReady (int32 inputs)
{
	if (KPXMixerDevice::getInstance ()->getAudioChannelCount () < inputs)
		return false;
	EXPECT_TRUE (KpxDeck::getInstance () && KpxDeck::getInstance ()->setBitDepth (24));
	return true;
}

/** Every track armed by the edition's command, and the record key. */
void takeRunArmAndRecord (bool record)
{
	auto arm = adoptPtr (new GAction ("Edit", "Record Enable All Tracks"));
	EXPECT_GT (arm->interpret (true), 0);
	if (!record)
		return;
	auto key = adoptPtr (new GAction ("Transport", "Record"));
	EXPECT_GT (key->interpret (true), 0);
}

/** The transport stopped and every take is finished. A locate after the
 * Stop leaves it in kLocated: standing still all the same (waiting for
 * kStopped alone ran every such step into its bound). */
bool takeRunStopped (bool requireStopped)
{
	TGTransport* transport = TGTransport::current ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	return transport && (!requireStopped || transport->getPlayState () < TGTransport::kStarted) &&
	       !transport->isRecording () && recorder && !recorder->isAnyChannelRecording () &&
	       recorder->getPendingDropCount () == 0;
}

/** Once the transport records: a second of it, then Stop (the device's
 * time; a stage on a machine loaded many times over gives up at last). */
livetest::Script::Step takeRunSecondThenStop (livetest::DevicePace& pace)
{
	auto punchIn = std::make_shared<double> (-1);
	return [&pace, punchIn] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (!transport || !transport->isRecording ())
			return pace.elapsed () > kTakeRunPatience * 30.;
		if (*punchIn < 0)
			*punchIn = transport->getPositionSeconds ();
		if (transport->getPositionSeconds () < *punchIn + 1.0 && pace.elapsed () < kTakeRunPatience * 30.)
			return false;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	};
}

/** The program: a new project, the sample size set to 24 bits once its
 * tracks exist, a pre-record of a second, a take of a second from project
 * time 0; what the readers find goes to the report file. */
void takeRunStage (double rate, const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/" + kTakeRunProduction;
	std::filesystem::create_directories (project);
	run.chooser.answers = {project};
	livetest::useSteppedDummy (kTakeRunInputs, rate);
	livetest::DevicePace pace (rate);
	livetest::DevicePace::current () = &pace;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_TRUE (data);
		if (data)
		{
			String production (data->getProduction ());
			production.toMultiByte (kCodePageUTF8);
			EXPECT_EQ (std::string (production.text8 ()), kTakeRunProduction);
		}
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		// The tracks' channels exist with their next takes' files prepared:
		// the sample size and pre-record chosen now reach those takes. The
		// size is chosen on the settings window's project page ("24 Bit")
		// and applied by its button.
		if (KPXMixerDevice::getInstance ()->getAudioChannelCount () < kTakeRunInputs)
			return false;
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document);
		if (!document)
			return true;
		document->syncSetupFromSystem (); // as the settings window does when it opens
		auto setup = adoptPtr (new PArrangeSetupController (document));
		setup->findValue ("samplesize")->setValueAndNotify (1);
		setup->findValue ("applychanges")->setValueAndNotify (1);
		EXPECT_EQ (KpxDeck::getInstance ()->getBitDepth (), 24);
		if (KpxDeck* deck = KpxDeck::getInstance ())
			deck->setPreRecordSeconds (kTakeRunPreRecord);
		// The takes are named after the production too.
		auto panel = adoptPtr (new VXRecordPanelController (run.application->getRecordData ()));
		panel->findValue ("productionInFileName")->setValueAndNotify (1);
		takeRunArmAndRecord (false);
		return true;
	});
	run.script.add ([&] {
		// The ring holds the pre-record once the device ran that long.
		pace.catchUp ();
		if (pace.elapsed () < kTakeRunPreRecord + 1.0)
			return false;
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunSecondThenStop (pace));
	run.script.add ([&] {
		pace.catchUp ();
		const bool done = takeRunStopped (true);
		if (!done && pace.elapsed () < kTakeRunPatience * 40.)
			return false;
		std::ofstream report (folder + "/takes.txt");
		report.precision (17);
		for (const TakeRunFile& take : takeRunTakes ())
			report << take.file << '\t' << take.start << '\t' << take.offset << '\n';
		// Between takes each track holds its next take's file: a readable
		// file of no frames, never an empty one.
		for (int32 i = 0; i < kTakeRunInputs; i++)
		{
			const std::string prepared = takeRunChannel (i) ? takeRunChannel (i)->getPreparedPath () : "";
			report << "prepared\t" << prepared << '\n';
			EXPECT_FALSE (prepared.empty ()) << i;
			if (prepared.empty ())
				continue;
			const auto [status, info] = vdtest::runProgram ({"/usr/bin/sndfile-info", prepared});
			EXPECT_NE (info.find ("Frames      : 0"), std::string::npos) << info;
			EXPECT_NE (info.find ("Bit Width     : 24"), std::string::npos) << info;
		}
		return true;
	});
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
}

/** The alerts the program shows while it runs, kept for the parent (one a
 * line in alerts.txt of the folder); the handler before comes back. */
struct TakeRunAlerts : livetest::ToldAlerts
{
	void write (const std::string& folder) const
	{
		std::ofstream out (folder + "/alerts.txt");
		for (const std::string& text : texts ())
			out << text << '\n';
	}
	/** What a stage wrote. */
	static std::string read (const std::filesystem::path& folder)
	{
		std::ifstream in (folder / "alerts.txt");
		std::stringstream text;
		text << in.rdbuf ();
		return text.str ();
	}
};

/** What the readers find in a take of input pin (its index in the list):
 * the frames its data chunk states and the whole frames its bytes hold
 * (Python's own parse), whether it has iXML, the frames libsndfile reads,
 * the frames of the counter that do not follow their predecessor, those of
 * another input, how often the input changes and the last frame's input. */
struct TakeRunRead
{
	int64 stated = -1, held = -2, frames = -3, steps = -1, wrong = -1;
	bool iXml = false;
	/** How often the input changes along the take, and its last frame's input. */
	int64 switches = -1, lastPin = -1;
	/** The counter of the take's last frame (the delivered frame's number, mod 65536). */
	int64 lastCount = -1;
	/** The frames of silence (+0 and -0), the runs of them, the other
	 * frames not at their place (counter minus the first such frame's,
	 * against the frame's index, modulo the counter's span: silence keeps
	 * a take on time) and those of another input. */
	int64 silent = -1, runs = -1, misplaced = -1, foreign = -1;
};

/** The take files a take run lists in "takes.txt" of its folder, in order
 * (each line's first field). */
std::vector<std::string> takeRunListed (const std::filesystem::path& folder)
{
	std::vector<std::string> takes;
	std::ifstream in (folder / "takes.txt");
	for (std::string line; std::getline (in, line);)
		takes.push_back (line.substr (0, line.find ('\t')));
	return takes;
}

std::vector<TakeRunRead> takeRunRead (const std::vector<std::string>& takes)
{
	std::vector<std::string> args = {
	    "/usr/bin/python3", "-c",
	    "import sys, struct, soundfile, numpy as np\n"
	    "for pin, path in enumerate (sys.argv[1:]):\n"
	    "  b = open (path, 'rb').read (); p = 12; ids = []; stated = held = -1; align = 1\n"
	    "  while p + 8 <= len (b):\n"
	    "    cid = b[p:p + 4].decode ('latin-1'); size = struct.unpack ('<I', b[p + 4:p + 8])[0]; ids.append (cid)\n"
	    "    if cid == 'fmt ': align = struct.unpack ('<H', b[p + 20:p + 22])[0]\n"
	    "    if cid == 'data': stated = size // align; held = (len (b) - p - 8) // align\n"
	    "    p += 8 + size + (size & 1)\n"
	    "  d, r = soundfile.read (path, dtype='float64', always_2d=True)\n"
	    "  x = np.rint (d[:, 0] * 8388608).astype (np.int64) + 8388608\n"
	    "  steps = int ((np.diff (x & 65535) % 65536 != 1).sum ()); wrong = int ((x >> 16 != pin).sum ())\n"
	    "  switches = int ((np.diff (x >> 16) != 0).sum ()); last = int (x[-1] >> 16) if len (x) else -1\n"
	    "  count = int (x[-1] & 65535) if len (x) else -1\n"
	    "  silent = d[:, 0] == 0; k = np.arange (len (x))\n"
	    "  runs = int ((np.diff (silent.astype (np.int8)) == 1).sum () + (silent[0] if len (x) else 0))\n"
	    "  first = int (np.argmax (~silent)) if len (x) else 0; start = (int (x[first]) & 65535) - first if len (x) else 0\n"
	    "  misplaced = int (((((x & 65535) - start - k) % 65536 != 0) & ~silent).sum ())\n"
	    "  foreign = int (((x >> 16 != pin) & ~silent).sum ())\n"
	    "  print (stated, held, len (d), int ('iXML' in ids), steps, wrong, switches, last, count, int (silent.sum ()),\n"
	    "         runs, misplaced, foreign)\n"};
	args.insert (args.end (), takes.begin (), takes.end ());
	const auto [status, output] = vdtest::runProgram (args);
	EXPECT_EQ (status, 0) << output;
	std::vector<TakeRunRead> read;
	std::istringstream in (output);
	for (TakeRunRead r; in >> r.stated >> r.held >> r.frames >> r.iXml >> r.steps >> r.wrong >> r.switches >> r.lastPin >>
	                    r.lastCount >> r.silent >> r.runs >> r.misplaced >> r.foreign;)
		read.push_back (r);
	return read;
}

/** Each take's broadcast origination time ("HH:MM:SS"; "-" without a
 * broadcast chunk), read from the file's bytes. */
std::vector<std::string> takeRunOriginationTimes (const std::vector<std::string>& takes)
{
	std::vector<std::string> args = {
	    "/usr/bin/python3", "-c",
	    "import sys, struct\n"
	    "for path in sys.argv[1:]:\n"
	    "  b = open (path, 'rb').read (); p = 12; t = '-'\n"
	    "  while p + 8 <= len (b):\n"
	    "    size = struct.unpack ('<I', b[p + 4:p + 8])[0]\n"
	    "    if b[p:p + 4] == b'bext' and size >= 338: t = b[p + 8 + 330:p + 8 + 338].decode ('latin-1')\n"
	    "    p += 8 + size + (size & 1)\n"
	    "  print (t)\n"};
	args.insert (args.end (), takes.begin (), takes.end ());
	const auto [status, output] = vdtest::runProgram (args);
	EXPECT_EQ (status, 0) << output;
	std::vector<std::string> times;
	std::istringstream in (output);
	for (std::string time; in >> time;)
		times.push_back (time);
	return times;
}

/** The files of the list libsndfile cannot open, one a line ("" when it opens all). */
std::string takeRunUnreadable (const std::vector<std::string>& files)
{
	std::vector<std::string> args = {"/usr/bin/python3", "-c",
	                                 "import sys, soundfile\n"
	                                 "for path in sys.argv[1:]:\n"
	                                 "  try: soundfile.info (path)\n"
	                                 "  except Exception as e: print (path, e)\n"};
	args.insert (args.end (), files.begin (), files.end ());
	const auto [status, output] = vdtest::runProgram (args);
	EXPECT_EQ (status, 0) << output;
	return output;
}

/** The script's steps of a new project whose inputs' tracks are all
 * armed and recorded (armed () runs just before, with the tracks there);
 * a second into the recording, then () runs. */
void takeRunRecordASecond (livetest::MainRun& run, livetest::DevicePace& pace, int32 inputs,
                           std::function<void ()> armed, std::function<void ()> then)
{
	run.script.add (takeRunNewProject (run));
	run.script.add ([&pace, inputs, armed] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		if (armed)
			armed ();
		takeRunArmAndRecord (true);
		return true;
	});
	auto since = std::make_shared<double> (-1);
	run.script.add ([&pace, since, then] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*since < 0 && transport && transport->isRecording ())
			*since = pace.elapsed ();
		if (*since < 0 || pace.elapsed () < *since + 1.0)
			return pace.elapsed () > kTakeRunPatience * 30.;
		then ();
		return true;
	});
}

/** The program records four inputs into a project on a small volume that
 * another process fills up a second into the take; the takes stop by
 * themselves. After the program quit, the audio folder's files are copied
 * out of the volume (which only this process sees) into the outer folder. */
void takeRunFullStage (const std::string& volume, const std::string& outer)
{
	constexpr int32 inputs = 4;
	{
		livetest::MainRun run;
		run.useProgramHooks ();
		run.chooser.answers = {volume};
		livetest::useSteppedDummy (inputs, 48000.);
		livetest::DevicePace pace (48000.);
		livetest::DevicePace::current () = &pace;
		TakeRunAlerts alerts;
		takeRunRecordASecond (run, pace, inputs, nullptr, [&] {
			// Another writer takes every byte left on the volume.
			const auto [status, out] = vdtest::runProgram (
			    {"/bin/sh", "-c", "exec /bin/dd if=/dev/zero of=\"$0\" bs=65536 2>&1", volume + "/filler"});
			EXPECT_NE (out.find ("No space left"), std::string::npos) << out;
		});
		run.script.add ([&] {
			// The takes stop by themselves, with the user told.
			pace.catchUp ();
			const bool done = takeRunStopped (false);
			if (!done && pace.elapsed () < kTakeRunPatience * 40.)
				return false;
			EXPECT_TRUE (done) << "the recording went on on a full volume";
			takeRunWriteTakes (outer + "/takes.txt");
			// What the stop told, before anything else is asked of it.
			alerts.write (outer);
			return true;
		});
		// The disk still full, the engineer presses Record again: refused,
		// told why (the stop's failed preparation of the next takes
		// disarmed the tracks, within the stop's one account); what it told
		// goes to after.txt.
		auto pressed = std::make_shared<double> (-1);
		auto toldBefore = std::make_shared<size_t> (0);
		run.script.add ([&, pressed, toldBefore] {
			pace.catchUp ();
			if (*pressed < 0)
			{
				*toldBefore = alerts.texts ().size ();
				auto record = adoptPtr (new GAction ("Transport", "Record"));
				record->interpret (true);
				*pressed = pace.elapsed ();
			}
			const std::vector<std::string> told = alerts.texts ();
			if (told.size () == *toldBefore && pace.elapsed () < *pressed + kTakeRunPatience * 10.)
				return false;
			TGTransport* transport = TGTransport::current ();
			std::ofstream after (outer + "/after.txt");
			after << (transport && transport->isRecording () ? "recording" : "not recording") << '\n';
			for (size_t i = *toldBefore; i < told.size (); i++)
				after << told[i] << '\n';
			return true;
		});
		EXPECT_TRUE (run.run ());
		pace.stop ();
		livetest::DevicePace::current () = nullptr;
	}
	std::error_code error;
	std::filesystem::create_directories (outer + "/out", error);
	for (const auto& entry : std::filesystem::directory_iterator (volume + "/Audio", error))
		std::filesystem::copy_file (entry.path (), outer + "/out/" + entry.path ().filename ().string (), error);
}

/** The texts the kept-takes stage was asked; the question of takes
 * waiting for room is answered "Keep Them and Quit" (its second button),
 * any other alert with its first. */
std::vector<std::string>& keptQuitAsked ()
{
	static std::vector<std::string> asked;
	return asked;
}

int32 keptQuitAnswer (const char16* message, const char16*, const char16* button2, const char16*, int32)
{
	String text (message ? message : u"");
	text.toMultiByte (kCodePageUTF8);
	keptQuitAsked ().push_back (text.text8 () ? text.text8 () : "");
	return button2 && std::u16string (button2) == u"Keep Them and Quit" ? 2 : 1;
}

/** A record folder on a small volume of its own (the project's lies
 * elsewhere) removed while four takes record, the volume then full: at the
 * stop the takes wait for room to be written into it again. The Quit asks
 * (the takes, their megabytes, the folder), and the user keeps them
 * elsewhere and quits; the texts asked go into outer/asked.txt, the bytes
 * the takes held into outer/waiting.txt. With VD_TAKERUN_TERMINATE set the
 * system ends the program instead, the project changed since its save: the
 * termination's pass (its unattended save, the forced quit), and then the
 * program ends as past the termination's time limit, nothing saved after. */
void takeRunKeptForQuitStage (const std::string& volume, const std::string& outer)
{
	constexpr int32 inputs = 4;
	keptQuitAsked ().clear ();
	const std::string takes = volume + "/Takes";
	int64 waitingBytes = 0;
	{
		livetest::MainRun run;
		run.useProgramHooks ();
		std::filesystem::create_directories (outer + "/Gig");
		run.chooser.answers = {outer + "/Gig"};
		livetest::useSteppedDummy (inputs, 48000.);
		livetest::DevicePace pace (48000.);
		livetest::DevicePace::current () = &pace;
		TakeRunAlerts alerts;
		const AlertHandler told = setAlertHandler (&keptQuitAnswer);
		run.dialogs.answers = {1}; // "Save", should the close ask
		const auto recordThere = [&] {
			std::filesystem::create_directories (takes);
			auto path = adoptPtr (new FNPath (FPath::kFolder));
			path->setNativePath (takes.c_str ());
			KpxDeck::getInstance ()->setRecordFolder (path.get ());
		};
		takeRunRecordASecond (run, pace, inputs, recordThere, [&] {
			// The record folder goes; the takes go on into files without a
			// name, and the volume is filled but for 64 KiB: no room to
			// write them into it again.
			EXPECT_EQ (std::filesystem::path (takeRunChannel (0)->getPreparedPath ()).parent_path ().string (), takes);
			std::filesystem::remove_all (takes);
			struct statvfs room {};
			EXPECT_EQ (::statvfs (volume.c_str (), &room), 0);
			const uint64 free = uint64 (room.f_bavail) * uint64 (room.f_frsize);
			std::ofstream out (volume + "/filler", std::ios::binary);
			const std::vector<char> block (65536, 'x');
			for (uint64 put = 0; put + 2 * block.size () <= free; put += block.size ())
				out.write (block.data (), std::streamsize (block.size ()));
			auto stop = adoptPtr (new GAction ("Transport", "Stop"));
			EXPECT_GT (stop->interpret (true), 0);
		});
		run.script.add ([&] {
			pace.catchUp ();
			const bool waiting = takeRunStopped (false) &&
			                     KpxChannelRecord::listTakesAwaitingRoom (&waitingBytes).size () == size_t (inputs);
			if (!waiting && pace.elapsed () < kTakeRunPatience * 40.)
				return false;
			EXPECT_TRUE (waiting) << "the takes wait for room";
			return true;
		});
		// With VD_TAKERUN_KEEP_HELD the keep is held up (a try of the takes
		// queued behind a job holding the worker, which the keep waits
		// for): while it waits the main thread runs a timer, which asks a
		// second quit and a close (both refused, nothing asked), finds the
		// takes still listed, then lets the worker go.
		struct HeldKeep : FWorkClass, ITimerCallback
		{
			PVeloraLiveApplication* application = nullptr;
			std::atomic<bool> open {false};
			std::atomic<bool> released {false};
			bool seen = false;
			bool endedMidway = false;
			size_t asked = 0;
			void execute (int64) override
			{
				// Let go by the timer; by this bound too, should the timer
				// never run during the keep (the keep's copies then fail).
				for (int32 i = 0; i < 60000 && !open.load (std::memory_order_acquire); i++)
					FThread::sleep (1);
			}
			void dispose () override { released.store (true, std::memory_order_release); }
			void onTimer (Timer*) override
			{
				if (seen || !application || !application->isKeepingTakes ())
					return;
				seen = true;
				asked = keptQuitAsked ().size ();
				EXPECT_FALSE (application->canQuit (false)) << "a second quit while the takes are kept";
				EXPECT_FALSE (application->askAboutWaitingTakes (false)) << "a close while the takes are kept";
				EXPECT_EQ (keptQuitAsked ().size (), asked) << "nothing asked meanwhile";
				EXPECT_EQ (KpxChannelRecord::listTakesAwaitingRoom ().size (), size_t (inputs)) << "listed until kept";
				// The system's termination past its time limit meanwhile:
				// every window closes as it is and the loop ends, while the
				// copies go on.
				if (endedMidway)
					UController::instance ()->quitNow ();
				open.store (true, std::memory_order_release);
			}
		};
		HeldKeep held;
		Timer* heldTimer = nullptr;
		if (std::getenv ("VD_TAKERUN_KEEP_HELD"))
		{
			run.script.add ([&] {
				held.application = run.application;
				held.endedMidway = std::getenv ("VD_TAKERUN_KEEP_ENDED") != nullptr;
				EXPECT_TRUE (FWorkerThread::instance () && FWorkerThread::instance ()->addJob (&held, 0));
				heldTimer = createTimer (&held, 10);
				return true;
			});
			// Behind the held job (a try the idle step queued before it ends
			// first).
			run.script.add ([] { return KpxChannelRecord::tryTakesAwaitingRoom (); });
		}
		if (std::getenv ("VD_TAKERUN_TERMINATE"))
			run.script.add ([&] {
				GDocument* document = run.application->getActiveDocument ();
				EXPECT_TRUE (document && run.application->saveDocument (document, document->getPath ()));
				if (auto* project = dynamic_cast<PArrangement*> (document))
					project->getRoot ()->setModified ();
				EXPECT_TRUE (run.application->prepareTermination ());
				EXPECT_TRUE (run.application->canQuit (true));
				UController::instance ()->quitNow ();
				return true;
			});
		// The script's end: File / Quit, as the menu runs it.
		EXPECT_TRUE (run.run ());
		if (heldTimer)
		{
			heldTimer->stop ();
			heldTimer->release ();
			EXPECT_TRUE (held.seen) << "the main thread ran while the takes were kept";
			held.open.store (true, std::memory_order_release);
			while (!held.released.load (std::memory_order_acquire))
				FThread::sleep (1);
		}
		pace.stop ();
		livetest::DevicePace::current () = nullptr;
		EXPECT_TRUE (KpxChannelRecord::listTakesAwaitingRoom ().empty ()) << "kept, none waiting";
		setAlertHandler (told);
	}
	std::string all;
	for (const std::string& text : keptQuitAsked ())
		all += text + '\x1e';
	std::ofstream (outer + "/asked.txt", std::ios::binary) << all;
	std::ofstream (outer + "/waiting.txt") << waitingBytes;
}

/** The project of takeRunKeptForQuitStage opened again: the takes kept at
 * its quit are placed on their tracks; they go into outer/takes.txt. */
void takeRunKeptOpenStage (const std::string& outer)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	livetest::useSteppedDummy (4, 48000.);
	livetest::addOpenFromRecentList (run, outer + "/Gig/Gig.vxpr", nullptr);
	run.script.add ([&] {
		if (takeRunTakes ().size () < 4)
			return false;
		takeRunWriteTakes (outer + "/takes.txt");
		return true;
	});
	EXPECT_TRUE (run.run ());
}

/** The program records four inputs of a JACK server whose cycles the test
 * drives at a block size: now and then a cycle is late (its frame time
 * jumped a block), repeats its frame time, or steps back a block, while
 * every cycle delivers the next frames of each input. */
void takeRunJackStage (Jack::Frames block, const std::string& outer, bool serverDies = false)
{
	constexpr int32 inputs = 4;
	constexpr double rate = 48000.;
	EngineTest::FakeJackServer server (inputs, 2, Jack::Frames (rate), block);
	TakeRunAlerts alerts; // the late cycles' losses are told, and the server's death
	std::atomic<bool> running {false};
	std::thread cycles;
	const auto stopCycles = [&] {
		running = false;
		if (cycles.joinable ())
			cycles.join ();
	};
	static std::function<void ()> stopOnShutdown;
	stopOnShutdown = stopCycles;
	{
		livetest::MainRun run;
		run.useProgramHooks ();
		std::filesystem::create_directories (outer + "/Jack");
		run.chooser.answers = {outer + "/Jack"};
		livetest::stepHook () = [] (const char8* step) {
			if (std::string (step) == "watchdog" && stopOnShutdown)
				stopOnShutdown ();
			if (std::string (step) == "settings loaded")
				FDefaultPool::instance ()
				    .findGroup (PTiroxManager::kSettingsGroup, 0, true)
				    ->setString8 ("DeviceName", "JACK");
		};
		// The server's thread: cycles at the rate of the system clock.
		const auto startCycles = [&] {
			if (cycles.joinable () || !server.isActive ())
				return;
			running = true;
			cycles = std::thread ([&] {
				const double start = livetest::DevicePace::now ();
				Jack::Frames frameTime = 1000;
				for (int64 n = 0; running; n++)
				{
					while (running && double (n * block) > (livetest::DevicePace::now () - start) * rate)
						std::this_thread::sleep_for (std::chrono::milliseconds (1));
					switch (n % 50)
					{
						case 17: frameTime += 2 * block; break; // late: the server's clock jumped
						case 33: break;                         // the same frame time again
						case 41: frameTime -= block; break;     // a step back
						default: frameTime += block;
					}
					server.cycle (frameTime);
				}
			});
		};
		run.script.add ([&] {
			if (!run.main ())
				return false;
			PTiroxManager* manager = PTiroxManager::instance ();
			EXPECT_TRUE (manager && manager->getCurrentDevice () &&
			             std::string (manager->getCurrentDevice ()->getName ()) == "JACK");
			run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
			return true;
		});
		run.script.add ([&] {
			startCycles ();
			if (!takeRunTracksReady (inputs))
				return false;
			takeRunArmAndRecord (true);
			return true;
		});
		auto punchIn = std::make_shared<double> (-1);
		const double waitFrom = livetest::DevicePace::now ();
		run.script.add ([&, punchIn] {
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
			TGTransport* transport = TGTransport::current ();
			const bool late = livetest::DevicePace::now () - waitFrom > 60.;
			if (!transport || !transport->isRecording ())
				return late;
			if (*punchIn < 0)
				*punchIn = transport->getPositionSeconds ();
			if (transport->getPositionSeconds () < *punchIn + 2.0 && !late)
				return false;
			if (serverDies)
			{
				// The server goes away mid-take: its last cycle is the last
				// frame of every take. Its notification thread goes on after
				// telling us until the takes are finished (libjack's does
				// until the server's socket closes).
				// The writer held meanwhile: the device is lost (its
				// message delivered here) before the writer has written the
				// takes' last frames.
				KPXRecorder::instance ()->getPreloadThread ().suspend (true);
				stopCycles ();
				std::ofstream (outer + "/delivered.txt") << server.getDelivered () << '\n';
				server.die ();
				PTiroxManager* manager = PTiroxManager::instance ();
				const auto lost = [manager] {
					return !manager || !manager->getCurrentDevice () || !manager->getCurrentDevice ()->getLayerDevice ();
				};
				for (int32 i = 0; i < 10000 && !lost (); i++)
				{
					FMessenger::instance ()->dispatchPending ();
					std::this_thread::sleep_for (std::chrono::milliseconds (1));
				}
				EXPECT_TRUE (lost ()) << "the device is lost";
				KPXRecorder::instance ()->getPreloadThread ().suspend (false);
				return true;
			}
			auto stop = adoptPtr (new GAction ("Transport", "Stop"));
			EXPECT_GT (stop->interpret (true), 0);
			return true;
		});
		run.script.add ([&] {
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
			const bool done = takeRunStopped (!serverDies);
			if (!done && livetest::DevicePace::now () - waitFrom < 90.)
				return false;
			if (serverDies)
				server.finishTelling ();
			// No gap: every frame the server delivered is in the takes.
			for (int32 i = 0; i < inputs; i++)
				EXPECT_EQ (takeRunChannel (i) ? takeRunChannel (i)->getGapFrames () : -1, 0) << i;
			// The late cycles' losses the root kept (engine position and
			// frames), those the recorder counted as the recording's and as
			// its pre-record's, and where the first take began in engine
			// time with the frames it holds.
			if (KpxProcessRoot* root = KpxProcessRoot::instance ())
			{
				std::ofstream losses (outer + "/losses.txt");
				KpxChannelRecord* first = takeRunChannel (0);
				losses << KPXRecorder::instance ()->countRecordingLosses () << ' '
				       << KPXRecorder::instance ()->countPreRecordLosses () << ' '
				       << (first ? first->getFirstFramePosition () : -1) << ' '
				       << (first ? first->getWrittenFrames () : -1) << '\n';
				for (int64 i = 0, position = 0, frames = 0; root->readUnseenLoss (i, position, frames); i++)
					losses << position << ' ' << frames << '\n';
			}
			takeRunWriteTakes (outer + "/takes.txt");
			return true;
		});
		EXPECT_TRUE (run.run ());
		stopCycles ();
		// Nothing was told of the recording (the save question at quit aside).
		for (const std::u16string& asked : run.dialogs.asked)
			if (asked.find (u"Do you want to save") != 0)
				ADD_FAILURE () << "told: " << String (asked.c_str ()).text8 ();
		alerts.write (outer);
	}
	stopOnShutdown = nullptr;
}

void takeRunWriteGaps (const std::string& path, int32 inputs);

/** The program records every input of the running JACK server (the
 * caller's, JACK_DEFAULT_SERVER) for ten seconds of project time into a
 * new project: the takes and their gaps for the caller, and the xruns the
 * server's log (VD_TAKERUN_JACKD_LOG) holds on our client during the
 * recording and on all clients. */
void takeRunJackdStage (int32 inputs, const std::string& outer)
{
	constexpr double seconds = 10;
	const std::string log = takeRunEnv ("VD_TAKERUN_JACKD_LOG");
	auto xrunsAtStart = std::make_shared<std::pair<int64, int64>> ();
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (outer + "/Jackd");
	run.chooser.answers = {outer + "/Jackd"};
	livetest::stepHook () = [] (const char8* step) {
		if (std::string (step) == "settings loaded")
			FDefaultPool::instance ().findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", "JACK");
	};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		PTiroxManager* manager = PTiroxManager::instance ();
		EXPECT_TRUE (manager && manager->getCurrentDevice () &&
		             std::string (manager->getCurrentDevice ()->getName ()) == "JACK");
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		return true;
	});
	run.script.add ([&] {
		if (!takeRunTracksReady (inputs))
			return false;
		takeRunArmAndRecord (true);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	const double waitFrom = livetest::DevicePace::now ();
	run.script.add ([&, punchIn] {
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
		TGTransport* transport = TGTransport::current ();
		const bool late = livetest::DevicePace::now () - waitFrom > 120.;
		if (!transport || !transport->isRecording ())
			return late;
		if (*punchIn < 0)
		{
			*punchIn = transport->getPositionSeconds ();
			*xrunsAtStart = {EngineTest::countJackdXruns (log, "Velora Dozu"), EngineTest::countJackdXruns (log, "")};
		}
		if (transport->getPositionSeconds () < *punchIn + seconds && !late)
			return false;
		std::ofstream (outer + "/xruns.txt") << EngineTest::countJackdXruns (log, "Velora Dozu") - xrunsAtStart->first
		                                     << ' ' << EngineTest::countJackdXruns (log, "") - xrunsAtStart->second;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
		if (!takeRunStopped (true) && livetest::DevicePace::now () - waitFrom < 180.)
			return false;
		takeRunWriteTakes (outer + "/takes.txt");
		takeRunWriteGaps (outer + "/gaps.txt", inputs);
		return true;
	});
	EXPECT_TRUE (run.run ());
}

/** The program records four inputs into a saved project and is killed
 * (SIGKILL) mid-take, once the journal of the takes is there. */
/** The inputs of a kill and its recovery (4 unless the test asks more). */
int32 takeRunKillInputs ()
{
	const int32 asked = std::atoi (takeRunEnv ("VD_TAKERUN_INPUTS"));
	return asked > 0 ? asked : 4;
}

/** Whether the project's journal names that many takes. */
bool takeRunJournalNames (const std::string& project, int32 takes)
{
	std::ifstream in (VXTakeJournal::pathFor (project), std::ios::binary);
	std::vector<VXTakeJournal::Entry> lines;
	return in && VXTakeJournal::parse (std::string (std::istreambuf_iterator<char> (in), {}), lines) &&
	       lines.size () >= size_t (takes);
}

void takeRunKillStage (const std::string& folder)
{
	const int32 inputs = takeRunKillInputs ();
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Gig";
	std::filesystem::create_directories (project);
	run.chooser.answers = {project};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	const std::string file = project + "/Gig.vxpr";
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		// The engineer saved the project before the concert.
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document && document->getPath () && run.application->saveDocument (document, document->getPath ()));
		return true;
	});
	// Armed with seconds of pre-record, so that a take's origination (when
	// it began less its pre-record) is told from when it began.
	auto armedAt = std::make_shared<double> (-1);
	run.script.add ([&, armedAt] {
		pace.catchUp ();
		if (!std::filesystem::exists (file))
			return pace.elapsed () > kTakeRunPatience * 30.;
		if (KpxDeck* deck = KpxDeck::getInstance ())
		{
			deck->setPreRecordSeconds (kTakeRunKillPreRecord);
			// Recorded to a folder outside the project's, which the project
			// does not store: its journal still names every take.
			if (const std::string outside = takeRunEnv ("VD_TAKERUN_OUTSIDE"); !outside.empty ())
			{
				std::filesystem::create_directories (outside);
				auto path = adoptPtr (new FNPath (FPath::kFolder));
				path->setNativePath (outside.c_str ());
				deck->setRecordFolder (path.get ());
			}
		}
		takeRunArmAndRecord (false);
		*armedAt = pace.elapsed ();
		return true;
	});
	if (std::getenv ("VD_TAKERUN_TWICE"))
	{
		// A first recording of the session, stopped as the engineer stops
		// it; the project's disk is full from now on (the takes go to
		// another), so the save after the take fails and the project stays
		// unsaved: its journal still names these takes.
		run.script.add ([&, armedAt] {
			pace.catchUp ();
			if (pace.elapsed () < *armedAt + kTakeRunKillPreRecord + 1.0)
				return false;
			ProjectWriteFaults::hook () = [] (int32 stage, const char8*) {
				return stage == ProjectWriteFaults::kWritten ? int32 (ENOSPC) : 0;
			};
			auto record = adoptPtr (new GAction ("Transport", "Record"));
			EXPECT_GT (record->interpret (true), 0);
			return true;
		});
		run.script.add (takeRunSecondThenStop (pace));
		// Once every take finished, its line in the journal holds its mark
		// (the files outside and their marks go to the report); then the
		// next recording once the pre-record filled again.
		run.script.add ([&, armedAt] {
			pace.catchUp ();
			std::ifstream in (VXTakeJournal::pathFor (file), std::ios::binary);
			std::vector<VXTakeJournal::Entry> lines;
			const bool read = VXTakeJournal::parse (std::string (std::istreambuf_iterator<char> (in), {}), lines);
			const bool marked = read && lines.size () == size_t (inputs) &&
			                    std::all_of (lines.begin (), lines.end (), [] (const VXTakeJournal::Entry& line) {
				                    return !line.outside.empty () && !line.finished.empty ();
			                    });
			if (!takeRunStopped (true) || !marked)
				return pace.elapsed () > kTakeRunPatience * 60.;
			std::ofstream first (folder + "/first.txt");
			for (const VXTakeJournal::Entry& line : lines)
				first << line.outside << '\t' << line.finished << '\n';
			*armedAt = pace.elapsed ();
			return true;
		});
	}
	// The wall clock's moments (as a take's origination counts them) right
	// before the punch-in and once every take records: when each began.
	auto began = std::make_shared<std::pair<uint32, uint32>> (0, 0);
	run.script.add ([&, armedAt, began] {
		pace.catchUp ();
		// Seconds past the pre-record: the moment the files were made ready
		// (arming) lies well before the takes' origination.
		if (pace.elapsed () < *armedAt + kTakeRunKillPreRecord + 3.0)
			return false;
		began->first = broadcastMomentNow ().getValue ();
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	run.script.add ([&, punchIn, began] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (!transport || !transport->isRecording ())
			return pace.elapsed () > kTakeRunPatience * 60.;
		if (began->second == 0)
		{
			KPXRecorder* recorder = KPXRecorder::instance ();
			int32 recording = 0;
			for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
				if (const KpxChannelRecord* channel = recorder->getChannel (i); channel && channel->isRecording ())
					recording++;
			if (recording < inputs)
				return pace.elapsed () > kTakeRunPatience * 60.;
			began->second = broadcastMomentNow ().getValue ();
		}
		if (*punchIn < 0)
			*punchIn = transport->getPositionSeconds ();
		if (transport->getPositionSeconds () < *punchIn + 2.5 ||
		    !takeRunJournalNames (file, std::getenv ("VD_TAKERUN_TWICE") ? 2 * inputs : inputs))
			return pace.elapsed () > kTakeRunPatience * 60.;
		// The kill comes once every take's writer holds the frames up to a
		// quarter second before the device: what a slow machine's writer
		// has not reached yet is the load's, not the refreshes'. The
		// refreshes alone then decide what the next open finds.
		if (KPXRecorder* recorder = KPXRecorder::instance ())
		{
			const double now = transport->getPositionSeconds ();
			for (int32 i = 0; i < recorder->getChannelCount (); i++)
			{
				const KpxChannelRecord* channel = recorder->getChannel (i);
				double first = 0;
				if (channel && channel->isRecording () &&
				    (!channel->getFirstFrameTime (first) ||
				     first + double (channel->getWrittenFrames ()) / 48000. < now - 0.25))
					return pace.elapsed () > kTakeRunPatience * 90.;
			}
		}
		// The device position of the kill, for the reader of the takes; when
		// the takes began; and where each take lies as its stop would place
		// it (its start in the project, its pre-record before it).
		std::ofstream (folder + "/killed.txt") << transport->getPositionSeconds () << '\n';
		std::ofstream (folder + "/began.txt") << began->first << ' ' << began->second << '\n';
		// What the user was told up to the kill, and the frames of silence
		// the takes' writers put in (the least and the most of any take)
		// beside the frames the engine could not keep while it stood still
		// and those the device counts as skipped: where the device ran
		// behind the pace on a loaded machine, it delivers the backlog in a
		// burst as soon as an edit stands the engine still, and the kept
		// input's seconds of device time overflow within a shorter edit.
		{
			std::ofstream told (folder + "/killtold.txt");
			for (const std::string& text : TakeRunAlerts::texts ())
				told << text << '\n';
			int64 least = -1, most = -1;
			KPXRecorder* recorder = KPXRecorder::instance ();
			for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
				if (const KpxChannelRecord* channel = recorder->getChannel (i); channel && channel->isRecording ())
				{
					const int64 gap = channel->getGapFrames ();
					least = least < 0 ? gap : std::min (least, gap);
					most = std::max (most, gap);
				}
			const KpxProcessRoot* root = KpxProcessRoot::instance ();
			Tirox::IDummyControl* device = livetest::steppedDummy ();
			std::ofstream (folder + "/killgaps.txt")
			    << least << ' ' << most << ' ' << (root ? root->countHoldOverflows () * root->getBlockSize () : -1) << ' '
			    << (device ? device->countSkippedFrames () : -1) << '\n';
		}
		{
			std::ofstream placed (folder + "/placed.txt");
			placed.precision (17);
			KPXRecorder* recorder = KPXRecorder::instance ();
			for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
			{
				const KpxChannelRecord* channel = recorder->getChannel (i);
				double first = 0;
				if (channel && channel->isRecording () && channel->getFirstFrameTime (first))
					placed << channel->getPreparedPath () << '\t'
					       << transport->projectTimeOfEternal (channel->getRecordStart ()) << '\t'
					       << channel->getRecordStart () - first << '\n';
			}
		}
		::raise (SIGKILL);
		return true;
	});
	EXPECT_TRUE (run.run ());
	ADD_FAILURE () << "the program was not killed mid-take";
}

/** The program opens the killed recording's project again: its takes come
 * back on their tracks as one step of the history; the report names them. */
void takeRunRecoverStage (const std::string& folder)
{
	const int32 inputs = takeRunKillInputs ();
	// A take the test damaged after the kill (its path), which stays off its track.
	const std::string damaged = takeRunEnv ("VD_TAKERUN_DAMAGED");
	// How many come back (all but a damaged one, unless the test says).
	const char8* expected = takeRunEnv ("VD_TAKERUN_PLACED");
	const int32 placedTakes = *expected ? std::atoi (expected) : inputs - (damaged.empty () ? 0 : 1);
	livetest::MainRun run;
	run.useProgramHooks ();
	livetest::useSteppedDummy (inputs, 48000.);
	// The project where it was recorded, or a copy of its folder.
	const char8* project = takeRunEnv ("VD_TAKERUN_PROJECT");
	const std::string file = *project ? std::string (project) : folder + "/Gig/Gig.vxpr";
	livetest::addOpenFromRecentList (run, file, nullptr);
	run.script.add ([&] {
		// Placed while the project opened; one step of the history takes
		// them all away and brings them back.
		const std::vector<TakeRunFile> takes = takeRunTakes ();
		EXPECT_EQ (takes.size (), size_t (placedTakes));
		std::ofstream report (folder + "/takes.txt");
		report.precision (17);
		for (const TakeRunFile& take : takes)
			report << take.file << '\t' << take.start << '\t' << take.offset << '\n';
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		GActionProcessorBase* history = root ? MCommand::historyOf (root) : nullptr;
		EXPECT_TRUE (history);
		if (history && placedTakes > 0)
		{
			EXPECT_TRUE (history->undo ());
			EXPECT_TRUE (takeRunTakes ().empty ()) << "one step takes all the takes away";
			EXPECT_TRUE (history->redo ());
			EXPECT_EQ (takeRunTakes ().size (), size_t (placedTakes));
		}
		return true;
	});
	std::vector<std::string> alerts;
	{
		livetest::ToldAlerts told;
		// A copy of the project's folder asks which folder is the project's
		// working folder: the copy's ("New").
		static std::vector<std::string> asked;
		asked.clear ();
		const PPool::AlertHook before = PPool::setAlertHook ([] (const char16* text, int32, const char16*, const char16*, const char16*) {
			String copy (text);
			copy.toMultiByte (kCodePageUTF8);
			asked.push_back (copy.text8 ());
			return int32 (1);
		});
		EXPECT_TRUE (run.run ());
		PPool::setAlertHook (before);
		alerts = told.texts ();
		alerts.insert (alerts.begin (), asked.begin (), asked.end ());
	}
	// Read by the test that started the stage, each ended by a record
	// separator (the texts hold line breaks).
	std::ofstream told (folder + "/recovered-alerts.txt", std::ios::binary);
	for (const std::string& text : alerts)
		told << text << '\x1e';
}

/** The alerts the recover stage was told, in order. */
std::vector<std::string> takeRunRecoveredAlerts (const std::filesystem::path& folder)
{
	std::ifstream in (folder / "recovered-alerts.txt", std::ios::binary);
	std::vector<std::string> alerts;
	for (std::string text; std::getline (in, text, '\x1e');)
		alerts.push_back (text);
	return alerts;
}

/** The program records two inputs with the locators at 10 s and 30 s and
 * the cycle on, from 25 s until the device ran 7 s past the punch-in (past
 * the right locator), then stops; the takes and every alert go to the
 * report files. */
/** The silence each track's last take put in for gaps, one a line. */
void takeRunWriteGaps (const std::string& path, int32 inputs)
{
	std::ofstream gaps (path);
	for (int32 i = 0; i < inputs; i++)
		gaps << (takeRunChannel (i) ? takeRunChannel (i)->getGapFrames () : -1) << '\n';
}

/** Once the recording ended at the stop: the takes and their gaps
 * written for the test's reader. */
livetest::Script::Step takeRunStopAndReport (livetest::DevicePace& pace, const std::string& folder, int32 inputs)
{
	return [&pace, folder, inputs] {
		pace.catchUp ();
		const bool done = takeRunStopped (false);
		if (!done && pace.elapsed () < kTakeRunPatience * 90.)
			return false;
		EXPECT_TRUE (done) << "the recording did not end at the stop";
		takeRunWriteTakes (folder + "/takes.txt");
		takeRunWriteGaps (folder + "/gaps.txt", inputs);
		return true;
	};
}

/** Arming one track after the other (the automatic monitoring following
 * the arming): a new project of two inputs, ten seconds of pre-record;
 * track 1 armed after a second of input, track 2 three seconds later and
 * the record key at once, a take of a second. The takes go to takes.txt,
 * and the seconds the device ran before the record key to armed.txt. */
void takeRunArmOrderStage (const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Arm Order";
	std::filesystem::create_directories (project);
	run.chooser.answers = {project};
	livetest::useSteppedDummy (kTakeRunInputs, 48000);
	livetest::DevicePace pace (48000);
	livetest::DevicePace::current () = &pace;
	const auto arm = [] (int32 track) {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		auto* channel = mixer ? FCast<KPXAudioChannel> (mixer->getAudioChannel (track)) : nullptr;
		UValue* armed = channel ? channel->getValueByPath ("recordEnable") : nullptr;
		EXPECT_TRUE (armed);
		if (armed)
			armed->setValueAndNotify (1);
	};
	run.script.add (takeRunNewProject (run));
	auto armedAt = std::make_shared<double> (-1);
	run.script.add ([&, armedAt] {
		pace.catchUp ();
		if (KPXMixerDevice::getInstance ()->getAudioChannelCount () < kTakeRunInputs || pace.elapsed () < 1.0)
			return false;
		KpxDeck* deck = KpxDeck::getInstance ();
		EXPECT_TRUE (deck);
		if (deck)
		{
			deck->setPreRecordSeconds (10);
			deck->setAutoMonitoringMode (KpxDeck::kWhileRecordEnabled);
		}
		arm (0);
		*armedAt = pace.elapsed ();
		return true;
	});
	run.script.add ([&, armedAt] {
		pace.catchUp ();
		if (pace.elapsed () < *armedAt + 3.0)
			return false;
		arm (1);
		std::ofstream (folder + "/armed.txt") << pace.elapsed ();
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunSecondThenStop (pace));
	run.script.add (takeRunStopAndReport (pace, folder, kTakeRunInputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
}

void takeRunCycleStage (const std::string& folder, double from, bool rehearse)
{
	constexpr int32 inputs = 2;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/Cycle");
	run.chooser.answers = {folder + "/Cycle"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		TransportDevice* device = TransportDevice::instance ();
		EXPECT_TRUE (device);
		if (device)
		{
			device->setCycleSeconds (10., 30.);
			device->setCycleOn (true);
			device->locateSeconds (from);
		}
		EXPECT_TRUE (TGTransport::current ()->isCycleSwitchedOn ());
		takeRunArmAndRecord (!rehearse);
		if (rehearse)
		{
			auto start = adoptPtr (new GAction ("Transport", "Start"));
			EXPECT_GT (start->interpret (true), 0);
		}
		return true;
	});
	// A rehearsal first: the cycle plays a lap, then the record key.
	auto lap = std::make_shared<double> (-1);
	run.script.add ([&, lap] {
		pace.catchUp ();
		if (!rehearse)
			return true;
		TGTransport* transport = TGTransport::current ();
		if (*lap < 0 && transport && transport->getPlayState () >= TGTransport::kStarted)
			*lap = pace.elapsed ();
		if (*lap < 0 || pace.elapsed () < *lap + 7.0)
			return pace.elapsed () > kTakeRunPatience * 60.;
		// Where the project stands as the key goes down: the punch-in is
		// there or later, never before.
		std::ofstream (folder + "/pressed.txt") << std::setprecision (17) << transport->getPositionSeconds ()
		                                       << '\n';
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	// Stopped after seven seconds of the transport's time (the recording
	// runs on past the right locator: no lap while it records), so a loaded
	// machine that steps the device late still records them all.
	auto since = std::make_shared<double> (-1);
	run.script.add ([&, since] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*since < 0 && transport && transport->isRecording ())
		{
			*since = transport->getPositionSeconds ();
			std::ofstream (folder + "/punchin.txt") << std::setprecision (17) << *since << '\n';
		}
		if (*since < 0 || transport->getPositionSeconds () < *since + 7.0)
			return pace.elapsed () > kTakeRunPatience * 60.;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** Two inputs recorded for three seconds of the transport's time; a second
 * in, the first track's output goes to no bus, half a second later back to
 * the main output, as the mixer's output menu sets it. */
void takeRunRerouteStage (const std::string& folder)
{
	constexpr int32 inputs = 2;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/Reroute");
	run.chooser.answers = {folder + "/Reroute"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		takeRunArmAndRecord (true);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	auto step = std::make_shared<int32> (0);
	auto editFrom = std::make_shared<int64> (0);
	auto heldBefore = std::make_shared<int64> (0);
	run.script.add ([&, punchIn, step, editFrom, heldBefore] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if (*punchIn < 0)
			return pace.elapsed () > kTakeRunPatience * 60.;
		const double into = transport->getPositionSeconds () - *punchIn;
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* channel = mixer ? mixer->getAudioChannel (0) : nullptr;
		EXPECT_TRUE (channel && mixer->getMainOutputBus ());
		if (!channel || !mixer->getMainOutputBus ())
			return true;
		if (*step == 0 && into >= 1.0)
		{
			channel->getOutputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
			EXPECT_EQ (channel->getOutputBus (), nullptr);
			++*step;
		}
		if (*step == 1 && into >= 1.5)
		{
			channel->getOutputBusValue ().setValueAndNotify (mixer->getMainOutputBus ()->getBusId ());
			EXPECT_EQ (channel->getOutputBus (), mixer->getMainOutputBus ());
			++*step;
		}
		// A graph edit that stands the engine still while the device
		// delivers a quarter of a second (a long one: a track added, an
		// input changed), then ends.
		Tirox::IDummyControl* device = livetest::steppedDummy ();
		if (*step == 2 && into >= 1.8 && device)
		{
			KpxProcessRoot::instance ()->beginGraphEdit ();
			*editFrom = device->getPosition ();
			*heldBefore = KpxProcessRoot::instance ()->countHeldBlocks ();
			++*step;
		}
		if (*step == 3 && device && device->getPosition () - *editFrom >= 12000)
		{
			KpxProcessRoot::instance ()->endGraphEdit ();
			std::ofstream (folder + "/held.txt") << KpxProcessRoot::instance ()->countHeldBlocks () - *heldBefore << ' '
			                                     << KpxProcessRoot::instance ()->countHoldOverflows () << '\n';
			++*step;
		}
		if ((*step < 4 || into < 3.0) && pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** Three inputs, every track armed: the middle track removed as one
 * undoable step and the removal undone (its channel comes back at the end
 * of the mixer's list), or, asked to, the middle track muted and unmuted
 * (the same again), then recorded for two seconds, nothing armed again:
 * the track comes back armed as it went. */
void takeRunMiddleStage (const std::string& folder, bool mute)
{
	constexpr int32 inputs = 3;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/Middle");
	run.chooser.answers = {folder + "/Middle"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	auto middle = [] {
		MRoot* root = MProject::instance ()->getRoot ();
		return FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (1));
	};
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		takeRunArmAndRecord (false);
		if (!mute)
		{
			MRoot* root = MProject::instance ()->getRoot ();
			auto macro = adoptPtr (new MMacroCommand);
			macro->addCommand (new MRemoveTrackCommand (middle (), root->getTrackList ()));
			EXPECT_TRUE (macro->submit (u"Remove Track", root));
		}
		else
			middle ()->setMuted (true);
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		if (KPXMixerDevice::getInstance ()->getAudioChannelCount () != inputs - 1)
			return false;
		if (mute)
			middle ()->setMuted (false);
		else
			EXPECT_TRUE (MProject::instance ()->getRoot ()->getActionProcessor ()->undo ());
		return true;
	});
	// Back, with its channel and the input of its place: armed again as it
	// went, so the next take records it (it came back disarmed, and the
	// take left it out untold). Record, nothing armed again.
	auto waited = std::make_shared<int32> (0);
	run.script.add ([&, waited] {
		pace.catchUp ();
		if (KPXMixerDevice::getInstance ()->getAudioChannelCount () != inputs)
			return false;
		EXPECT_EQ (MProject::instance ()->getRoot ()->getTrackList ()->countChildren (), inputs);
		UValue* armed = KPXMixerDevice::getInstance ()->getValueByPath ("recordEnableCount");
		if ((!armed || armed->getValue () != inputs) && ++*waited < 50)
			return false;
		EXPECT_TRUE (armed && armed->getValue () == inputs) << "every track armed";
		auto key = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (key->interpret (true), 0);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	run.script.add ([&, punchIn] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if ((*punchIn < 0 || transport->getPositionSeconds () < *punchIn + 2.0) &&
		    pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		// Two seconds of the journal's ticks named each take once: no
		// link resolved nor time zone read again for it at every tick.
		const VXTakeJournal* journal = run.application->getTakeJournal ();
		EXPECT_TRUE (journal && journal->countNamings () == inputs)
		    << "the takes' names worked out " << (journal ? journal->countNamings () : -1) << " times";
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** Two inputs recorded for three seconds; a second in, "Project" / "Add
 * Audio Tracks" is tried (refused while recording), half a second later the
 * second track's input becomes the first one's, as the mixer's input menu
 * sets it. */
void takeRunAddAndChangeStage (const std::string& folder)
{
	constexpr int32 inputs = 2;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/AddAndChange");
	run.chooser.answers = {folder + "/AddAndChange"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		takeRunArmAndRecord (true);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	auto step = std::make_shared<int32> (0);
	run.script.add ([&, punchIn, step] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if (*punchIn < 0)
			return pace.elapsed () > kTakeRunPatience * 60.;
		const double into = transport->getPositionSeconds () - *punchIn;
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (*step == 0 && into >= 1.0)
		{
			// Tracks are not added while a take runs: the command is refused
			// (no dialog opens, nothing changes).
			auto add = adoptPtr (new GAction ("Project", "Add Audio Tracks"));
			EXPECT_LT (add->interpret (true), 0);
			EXPECT_EQ (mixer->getAudioChannelCount (), inputs);
			++*step;
		}
		if (*step == 1 && into >= 1.5)
		{
			KPXChannel* first = mixer->getAudioChannel (0);
			KPXChannel* second = mixer->getAudioChannel (1);
			EXPECT_TRUE (first && second);
			if (first && second)
			{
				// The first track's input, as the second's input menu offers it.
				second->getInputBusValue ().setValueAndNotify (first->getInputBusValue ().getValue ());
				EXPECT_EQ (second->getInputBusValue ().getBus (), first->getInputBusValue ().getBus ());
			}
			++*step;
		}
		if ((*step < 2 || into < 3.0) && pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** The alert windows a port stage saw, UTF-8; each is read for five seconds
 * of the device's input (past the input hold of four) before its OK. */
std::vector<std::string>& takeRunPortAlerts ()
{
	static std::vector<std::string> told;
	return told;
}

void takeRunReadPortAlert (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		takeRunPortAlerts ().push_back (String (controller->getMessage ()).text8 ());
	if (Tirox::IDummyControl* device = livetest::steppedDummy ())
		for (const int64 until = device->getPosition () + 5 * 48000; device->getPosition () < until;)
			std::this_thread::sleep_for (std::chrono::milliseconds (2));
	UWindow::postClose (window);
}

/** Four inputs, the first two tracks armed with ten seconds of pre-record:
 * a second in, the fourth input's use is switched off in the port matrix
 * (its track moves past the inputs, told in an alert read for five
 * seconds), the fourth switched on again, then a take of a second. */
void takeRunPortClickStage (const std::string& folder)
{
	constexpr int32 inputs = 4;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/Ports");
	run.chooser.answers = {folder + "/Ports"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	takeRunPortAlerts ().clear ();
	setAlertObserver (takeRunReadPortAlert);
	run.script.add (takeRunNewProject (run));
	auto armedAt = std::make_shared<int64> (-1);
	run.script.add ([&, armedAt] {
		pace.catchUp ();
		Tirox::IDummyControl* device = livetest::steppedDummy ();
		if (!takeRunTracksReady (inputs) || !device)
			return false;
		KpxDeck::getInstance ()->setPreRecordSeconds (10);
		for (int32 track = 0; track < 2; track++)
		{
			KPXChannel* channel = KPXMixerDevice::getInstance ()->getAudioChannel (track);
			UValue* armed = channel ? channel->getValueByPath ("recordEnable") : nullptr;
			EXPECT_TRUE (armed);
			if (armed)
				armed->setValueAndNotify (1);
		}
		*armedAt = device->getPosition ();
		return true;
	});
	run.script.add ([&, armedAt] {
		pace.catchUp ();
		if (livetest::steppedDummy ()->getPosition () < *armedAt + 48000)
			return false;
		auto view = adoptPtr (VXPortSettingsController::createPortMatrix (URect (0, 0, 100, 300)));
		auto* def = static_cast<VXPortMatrixDef*> (view->getDefinition ());
		EXPECT_EQ (def->countInputs (), inputs);
		for (const bool use : {false, true})
		{
			EXPECT_EQ (def->onCellClick (VXPortMatrixDef::kInUse, inputs - 1), 1);
			EXPECT_EQ (KPXMixerDevice::getInstance ()->getInputChannelCount (), use ? inputs : inputs - 1);
		}
		std::ofstream (folder + "/overflows.txt") << KpxProcessRoot::instance ()->countHoldOverflows () << '\n';
		auto key = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (key->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunSecondThenStop (pace));
	run.script.add (takeRunStopAndReport (pace, folder, 2));
	EXPECT_TRUE (run.run ());
	setAlertObserver (nullptr);
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
	std::ofstream told (folder + "/portalerts.txt");
	for (const std::string& text : takeRunPortAlerts ())
		told << text << '\n';
}

/** The port matrix's alert read and closed at once. */
void takeRunClosePortAlert (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		takeRunPortAlerts ().push_back (String (controller->getMessage ()).text8 ());
	UWindow::postClose (window);
}

/** That many inputs with ten seconds of pre-record: a second in, every
 * input's use is switched off in the port matrix and at once on again
 * (each a click with every input selected), then the record key at once
 * and a take of a second: its pre-record reaches back to the switch. */
void takeRunInputsOnStage (const std::string& folder, int32 inputs)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/InputsOn");
	run.chooser.answers = {folder + "/InputsOn"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	takeRunPortAlerts ().clear ();
	setAlertObserver (takeRunClosePortAlert);
	run.script.add (takeRunNewProject (run));
	auto readyAt = std::make_shared<int64> (-1);
	run.script.add ([&, readyAt] {
		pace.catchUp ();
		Tirox::IDummyControl* device = livetest::steppedDummy ();
		if (!takeRunTracksReady (inputs) || !device)
			return false;
		KpxDeck::getInstance ()->setPreRecordSeconds (10);
		*readyAt = device->getPosition ();
		return true;
	});
	run.script.add ([&, readyAt, inputs] {
		pace.catchUp ();
		if (livetest::steppedDummy ()->getPosition () < *readyAt + 48000)
			return false;
		KpxProcessRoot* root = KpxProcessRoot::instance ();
		const int64 sliced = root->countSlicedStops ();
		// The main thread's time of each click (off, on), and the longest
		// stop of processing the switch-on made.
		double clickMs[2] = {};
		for (const bool use : {false, true})
		{
			auto view = adoptPtr (VXPortSettingsController::createPortMatrix (URect (0, 0, 100, 300)));
			auto* def = static_cast<VXPortMatrixDef*> (view->getDefinition ());
			EXPECT_EQ (def->countInputs (), inputs);
			for (int32 r = 0; r < def->countInputs (); r++)
				view->select (r);
			if (use)
				root->resetStandStillTimes ();
			const int64 began = hostTimeNanoseconds ();
			EXPECT_EQ (def->onCellClick (VXPortMatrixDef::kInUse, 0), 1);
			clickMs[use ? 1 : 0] = double (hostTimeNanoseconds () - began) * 1e-6;
			EXPECT_EQ (KPXMixerDevice::getInstance ()->getInputChannelCount (), use ? inputs : 0);
		}
		std::ofstream (folder + "/overflows.txt")
		    << root->countHoldOverflows () << '\n' << root->countSlicedStops () - sliced << '\n' << clickMs[0] << ' '
		    << clickMs[1] << ' ' << double (root->getStandStillTimes ().longestNs) * 1e-6 << '\n';
		auto key = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (key->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunSecondThenStop (pace));
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	setAlertObserver (nullptr);
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** One edit an engineer makes while the device runs with every track armed
 * (recording, or not yet), timed by the root's stand-still clock. */
struct TakeRunTimedEdit
{
	const char8* name;
	bool recording;
	std::function<void ()> run;
};

/** The tracks of the project's list, in order. */
std::vector<MEvent*> takeRunTrackEvents ()
{
	std::vector<MEvent*> events;
	MTrackList* list = MProject::instance ()->getRoot ()->getTrackList ();
	for (int32 i = 0; list && i < list->countChildren (); i++)
		events.push_back (list->childAt (i));
	return events;
}

/** Removes the tracks from the index on in one undoable step. */
void takeRunRemoveTracksFrom (size_t from)
{
	MRoot* root = MProject::instance ()->getRoot ();
	const std::vector<MEvent*> events = takeRunTrackEvents ();
	auto macro = adoptPtr (new MMacroCommand);
	for (size_t i = from; i < events.size (); i++)
		macro->addCommand (new MRemoveTrackCommand (events[i], root->getTrackList ()));
	EXPECT_TRUE (macro->submit (u"Remove Tracks", root));
}

/** The single edits of a session of that many inputs, every track armed,
 * each timed by the root (the longest stop of processing it caused, its
 * end, the stops, the blocks past the input hold), the engine's catch-up
 * waited for between them; the figures go to edits.txt, one edit a line. */
void takeRunEditFiguresStage (const std::string& folder, int32 inputs)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/Edits");
	run.chooser.answers = {folder + "/Edits"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	// An alert is read for five seconds of the device's input.
	takeRunPortAlerts ().clear ();
	setAlertObserver (takeRunReadPortAlert);
	KPXMixerDevice* mixer = nullptr;
	const auto channel = [&mixer] (int32 i) { return mixer->getAudioChannel (i); };
	const auto undo = [] { EXPECT_GT (GAction ("Edit", "Undo").interpret (true), 0); };
	const auto addTracks = [] (int32 count) {
		MRoot* root = MProject::instance ()->getRoot ();
		auto macro = adoptPtr (new MMacroCommand);
		VXAudioPortHandler::instance ()->createTracks (*root, count, -1, macro.get (), nullptr, 0, u"");
		EXPECT_TRUE (macro->submit (u"Add Audio Tracks", root));
	};
	// A click on the port matrix's use column with every input selected.
	const auto useInputs = [] {
		auto view = adoptPtr (VXPortSettingsController::createPortMatrix (URect (0, 0, 100, 300)));
		auto* def = static_cast<VXPortMatrixDef*> (view->getDefinition ());
		for (int32 r = 0; r < def->countInputs (); r++)
			view->select (r);
		EXPECT_EQ (def->onCellClick (VXPortMatrixDef::kInUse, 0), 1);
	};
	const auto outputMode = [] (const char8* mode) {
		EXPECT_EQ (VXAudioPortHandler::instance ()->setOutputMode (mode), kResultOk);
	};
	const std::vector<TakeRunTimedEdit> edits = {
	    {"the output mode set to stereo", false, [&] { outputMode ("StereoMode"); }},
	    {"every input's use switched off", false, useInputs},
	    {"every input's use switched on", false, useInputs},
	    {"one track added", false, [&] { addTracks (1); }},
	    {"its adding undone", false, undo},
	    {"every track removed", false, [] { takeRunRemoveTracksFrom (0); }},
	    {"the removal of every track undone", false, undo},
	    // While the take records (the ports and the output mode are set
	    // only once it stops; tracks are added and removed neither).
	    {"an output taken away", true, [&] { channel (0)->getOutputBusValue ().setValueAndNotify (KPXBusValue::kNoBus); }},
	    {"the output given back", true,
	     [&] { channel (0)->getOutputBusValue ().setValueAndNotify (mixer->getMainOutputBus ()->getBusId ()); }},
	    {"an input changed", true,
	     [&] { channel (1)->getInputBusValue ().setValueAndNotify (channel (0)->getInputBusValue ().getValue ()); }},
	    {"a track muted", true, [&] { channel (2)->getMuteValue ().setValueAndNotify (1); }},
	    {"an EQ inserted", true,
	     [&] {
		     auto* slot = FCast<APluginSlot> (static_cast<FObject*> (channel (3)->getInsertFolder ()->getSlot (0)));
		     EXPECT_TRUE (slot && slot->loadPluginClass (Kpx::kChannelEqClassId, true, false, true));
	     }},
	    {"the mixer opened", true, [] { EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0); }},
	};
	auto report = std::make_shared<std::ofstream> (folder + "/edits.txt");
	// The new project's tracks, one per input, are the first figure.
	auto newProjectNs = std::make_shared<int64> (0);
	auto newProjectBefore = std::make_shared<std::pair<int64, int64>> ();
	run.script.add ([&, newProjectNs, newProjectBefore] {
		// The device runs, as it does from the program's start.
		pace.catchUp ();
		if (!run.main () || pace.elapsed () < 0.5)
			return false;
		KpxProcessRoot* root = KpxProcessRoot::instance ();
		root->resetStandStillTimes ();
		*newProjectBefore = {root->countSlicedStops (), root->countHoldOverflows ()};
		const int64 start = hostTimeNanoseconds ();
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		*newProjectNs = hostTimeNanoseconds () - start;
		return true;
	});
	run.script.add ([&, newProjectNs, newProjectBefore, report] {
		pace.catchUp ();
		if (KPXMixerDevice::getInstance ()->getAudioChannelCount () < inputs)
			return false;
		KpxProcessRoot* root = KpxProcessRoot::instance ();
		if (root->isKeepingInput ())
			return false;
		const KpxProcessRoot::StandStillTimes& times = root->getStandStillTimes ();
		*report << "a new project's tracks made" << '\t' << "none armed" << '\t' << double (times.longestNs) * 1e-6
		        << '\t' << double (times.longestEndNs) * 1e-6 << '\t' << times.runningStops << '\t'
		        << root->countSlicedStops () - newProjectBefore->first << '\t'
		        << root->countHoldOverflows () - newProjectBefore->second << '\t' << double (*newProjectNs) * 1e-6
		        << '\n';
		report->flush ();
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		mixer = KPXMixerDevice::getInstance ();
		takeRunArmAndRecord (false);
		return true;
	});
	auto next = std::make_shared<size_t> (0);
	auto waitFrom = std::make_shared<int64> (-1);
	auto edited = std::make_shared<bool> (false);
	auto before = std::make_shared<std::pair<int64, int64>> ();
	auto wallNs = std::make_shared<int64> (0);
	run.script.add ([&, next, waitFrom, edited, before, wallNs, report] {
		pace.catchUp ();
		KpxProcessRoot* root = KpxProcessRoot::instance ();
		Tirox::IDummyControl* device = livetest::steppedDummy ();
		TGTransport* transport = TGTransport::current ();
		if (!device || !transport)
			return pace.elapsed () > kTakeRunPatience * 60.;
		if (pace.elapsed () > kTakeRunPatience * 120.)
		{
			ADD_FAILURE () << "the edits did not end in time";
			return true;
		}
		if (*edited)
		{
			// The edit's end was paid at the idle step before this one;
			// the engine catches up before the next.
			if (root->isKeepingInput ())
				return false;
			const KpxProcessRoot::StandStillTimes& times = root->getStandStillTimes ();
			const TakeRunTimedEdit& edit = edits[*next];
			*report << edit.name << '\t' << (edit.recording ? "recording" : "armed") << '\t'
			        << double (times.longestNs) * 1e-6 << '\t' << double (times.longestEndNs) * 1e-6 << '\t'
			        << times.runningStops << '\t' << root->countSlicedStops () - before->first << '\t'
			        << root->countHoldOverflows () - before->second << '\t' << double (*wallNs) * 1e-6 << '\n';
			report->flush ();
			*edited = false;
			*waitFrom = device->getPosition ();
			++*next;
			return false;
		}
		if (*next == edits.size ())
		{
			if (device->getPosition () - *waitFrom < 24000)
				return false;
			auto stop = adoptPtr (new GAction ("Transport", "Stop"));
			EXPECT_GT (stop->interpret (true), 0);
			return true;
		}
		const TakeRunTimedEdit& edit = edits[*next];
		if (edit.recording && !transport->isRecording ())
		{
			if (transport->getRequestedState () != TGTransport::kRunning)
			{
				auto key = adoptPtr (new GAction ("Transport", "Record"));
				EXPECT_GT (key->interpret (true), 0);
			}
			*waitFrom = device->getPosition ();
			return false;
		}
		// Half a second of input between edits.
		if (*waitFrom >= 0 && device->getPosition () - *waitFrom < 24000)
			return false;
		root->resetStandStillTimes ();
		*before = {root->countSlicedStops (), root->countHoldOverflows ()};
		const int64 start = hostTimeNanoseconds ();
		edit.run ();
		*wallNs = hostTimeNanoseconds () - start;
		*edited = true;
		return false;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	setAlertObserver (nullptr);
}

/** Two inputs recorded for three seconds of the transport's time; a second
 * in, the action runs once (on the main thread, as a command would). */
void takeRunMidTakeStage (const std::string& folder, const char8* name, const std::function<void ()>& action)
{
	constexpr int32 inputs = 2;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/" + name);
	run.chooser.answers = {folder + "/" + name};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		takeRunArmAndRecord (true);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	auto done = std::make_shared<bool> (false);
	run.script.add ([&, punchIn, done] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if (*punchIn < 0)
			return pace.elapsed () > kTakeRunPatience * 60.;
		const double into = transport->getPositionSeconds () - *punchIn;
		if (!*done && into >= 1.0)
		{
			action ();
			*done = true;
		}
		if ((!*done || into < 3.0) && pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** The second track's input becomes no bus (no recorder's ring), as the
 * mixer's input menu sets it. Writes where the project stood at the change
 * and whether that take still ran after it. */
void takeRunInputAwayStage (const std::string& folder)
{
	takeRunMidTakeStage (folder, "InputAway", [folder] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* second = mixer ? mixer->getAudioChannel (1) : nullptr;
		EXPECT_TRUE (second);
		if (!second)
			return;
		const double at = TGTransport::current ()->getPositionSeconds ();
		second->getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		EXPECT_EQ (second->getInputBusValue ().getBus (), nullptr);
		// Its stop is queued at the change (carried out at the idle step).
		KpxChannelRecord* take = takeRunChannel (1);
		const bool runsOn = take->isRecording () && !take->hasState (KpxChannelRecord::kStopRequested);
		std::ofstream (folder + "/away.txt") << std::setprecision (17) << at << ' ' << (runsOn ? 1 : 0) << '\n';
	});
}

/** Frames the device drops in a take of the skip stage: not a whole number of blocks. */
constexpr int64 kTakeRunSkipped = 4800 + 37;

/** The device drops a stretch of frames (a dropout): its next block starts that much later. */
void takeRunSkipStage (const std::string& folder)
{
	takeRunMidTakeStage (folder, "Skip", [] {
		Tirox::IDummyControl* device = livetest::steppedDummy ();
		EXPECT_TRUE (device);
		if (device)
			device->skip (kTakeRunSkipped);
	});
}

/** The files each armed track's next take will record into, sorted. */
std::vector<std::string> takeRunPreparedFiles ()
{
	std::vector<std::string> names;
	for (int32 i = 0; KpxChannelRecord* channel = takeRunChannel (i); i++)
		if (const std::string path = channel->getPreparedPath (); !path.empty ())
			names.push_back (std::filesystem::path (path).filename ().string ());
	std::sort (names.begin (), names.end ());
	return names;
}

/** A take recorded and stopped, the project saved, then the program killed
 * between takes: the armed tracks' next takes are left prepared (a header,
 * no frame). */
void takeRunKilledBetweenTakesStage (const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Gig";
	std::filesystem::create_directories (project);
	run.chooser.answers = {project};
	livetest::useSteppedDummy (kTakeRunInputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (kTakeRunInputs))
			return false;
		takeRunArmAndRecord (true);
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (!transport || !transport->isRecording () || transport->getPositionSeconds () < 1.)
			return pace.elapsed () > kTakeRunPatience * 60.;
		transport->stop ();
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunStopped (true) || takeRunPreparedFiles ().size () < size_t (kTakeRunInputs))
			return pace.elapsed () > kTakeRunPatience * 90.;
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document && document->getPath () && run.application->saveDocument (document, document->getPath ()));
		std::ofstream (folder + "/prepared.txt") << takeRunPreparedFiles ().size () << '\n';
		::raise (SIGKILL);
		return true;
	});
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
}

/** The killed project opened again (its tracks disarmed, as a project
 * opens) and every track armed: once their next takes are prepared, the
 * Audio folder's files and those takes go to folder.txt and prepared.txt. */
void takeRunReopenAfterKillStage (const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	livetest::useSteppedDummy (kTakeRunInputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	const std::filesystem::path audio = std::filesystem::path (folder) / "Gig" / "Audio";
	livetest::addOpenFromRecentList (run, folder + "/Gig/Gig.vxpr", nullptr);
	auto armed = std::make_shared<bool> (false);
	run.script.add ([&, armed] {
		pace.catchUp ();
		if (!run.application->getActiveDocument () || !takeRunTracksReady (kTakeRunInputs))
			return pace.elapsed () > kTakeRunPatience * 30.;
		if (!*armed)
		{
			EXPECT_EQ (takeRunPreparedFiles (), std::vector<std::string> {}) << "disarmed: nothing prepared";
			takeRunArmAndRecord (false);
			*armed = true;
		}
		if (takeRunPreparedFiles ().size () < size_t (kTakeRunInputs))
			return pace.elapsed () > kTakeRunPatience * 30.;
		std::ofstream files (folder + "/folder.txt");
		for (const std::string& name : vdtest::fileNamesIn (audio))
			files << name << '\n';
		std::ofstream prepared (folder + "/prepared.txt");
		for (const std::string& name : takeRunPreparedFiles ())
			prepared << name << '\n';
		return true;
	});
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
}

/** Three inputs, none armed and none prepared (nothing is made ready for a
 * disarmed track): Record arms every track with an input, and each records
 * two seconds. */
void takeRunNoneArmedStage (const std::string& folder)
{
	constexpr int32 inputs = 3;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/NoneArmed");
	run.chooser.answers = {folder + "/NoneArmed"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		VXAudioPortHandler::instance ()->prepareRecordFiles ();
		EXPECT_EQ (takeRunPreparedFiles (), std::vector<std::string> {}) << "nothing armed, nothing prepared";
		auto key = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (key->interpret (true), 0);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	run.script.add ([&, punchIn] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if ((*punchIn < 0 || transport->getPositionSeconds () < *punchIn + 2.0) &&
		    pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		// Two seconds of the journal's ticks named each take once: no
		// link resolved nor time zone read again for it at every tick.
		const VXTakeJournal* journal = run.application->getTakeJournal ();
		EXPECT_TRUE (journal && journal->countNamings () == inputs)
		    << "the takes' names worked out " << (journal ? journal->countNamings () : -1) << " times";
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** Armed tracks through closes and opens of their project with nothing
 * recorded: while it is open the Audio folder holds each armed track's
 * prepared next take and nothing else (none for a disarmed track: the
 * project opens disarmed), numbered on from the takes it holds without a
 * gap; once it is closed, no file of no frames is left there. */
void takeRunOpenCloseStage (const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Session";
	std::filesystem::create_directories (project);
	const std::filesystem::path audio = std::filesystem::path (project) / "Audio";
	run.chooser.answers = {project};
	livetest::useSteppedDummy (kTakeRunInputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	IPtr<FNPath> file;
	auto closeProject = [&run] {
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
	};
	auto openProject = [&] {
		if (run.application->getActiveDocument ())
			return false;
		EXPECT_EQ (vdtest::fileNamesIn (audio), std::vector<std::string> {}) << "closed: nothing prepared stays";
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		return true;
	};
	auto checkOpen = [&] {
		pace.catchUp ();
		GDocument* document = run.application->getActiveDocument ();
		if (!document || KPXMixerDevice::getInstance ()->getAudioChannelCount () < kTakeRunInputs ||
		    takeRunPreparedFiles ().size () < size_t (kTakeRunInputs))
			return pace.elapsed () > kTakeRunPatience * 30.;
		const std::vector<std::string> prepared = takeRunPreparedFiles ();
		EXPECT_EQ (vdtest::fileNamesIn (audio), prepared) << "only the armed tracks' next takes";
		for (const std::string& name : prepared)
			EXPECT_NE (name.find ("_01.wav"), std::string::npos) << name << ": the first take, no gap";
		closeProject ();
		return true;
	};
	// Opened again, every track disarmed (as a project opens): what the
	// program runs at an open and at every change of the tracks makes no
	// file ready for a disarmed track (it made one for every track, left
	// in the folder by a kill as a take that never was); armed, a track
	// has its next take's file at once.
	auto checkReopened = [&] {
		pace.catchUp ();
		GDocument* document = run.application->getActiveDocument ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!document || mixer->getAudioChannelCount () < kTakeRunInputs)
			return pace.elapsed () > kTakeRunPatience * 30.;
		VXAudioPortHandler::instance ()->prepareRecordFiles ();
		EXPECT_EQ (takeRunPreparedFiles (), std::vector<std::string> {}) << "nothing armed, nothing prepared";
		EXPECT_EQ (vdtest::fileNamesIn (audio), std::vector<std::string> {});
		UValue* armed = mixer->getAudioChannel (0)->getValueByPath ("recordEnable");
		EXPECT_TRUE (armed && armed->isEnabled ());
		if (armed)
			armed->setValueAndNotify (1);
		VXAudioPortHandler::instance ()->prepareRecordFiles ();
		const std::vector<std::string> prepared = takeRunPreparedFiles ();
		EXPECT_EQ (prepared.size (), 1u) << "the armed track's alone";
		EXPECT_EQ (vdtest::fileNamesIn (audio), prepared);
		for (const std::string& name : prepared)
			EXPECT_NE (name.find ("_01.wav"), std::string::npos) << name << ": the first take, no gap";
		closeProject ();
		return true;
	};
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		pace.catchUp ();
		GDocument* document = run.application->getActiveDocument ();
		if (!document || !document->getPath () || KPXMixerDevice::getInstance ()->getAudioChannelCount () < kTakeRunInputs)
			return false;
		file = sharePtr (document->getPath ());
		takeRunArmAndRecord (false);
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		return true;
	});
	run.script.add (checkOpen);
	for (int32 round = 0; round < 2; round++)
	{
		run.script.add (openProject);
		run.script.add (checkReopened);
	}
	run.script.add ([&] {
		if (run.application->getActiveDocument ())
			return false;
		EXPECT_EQ (vdtest::fileNamesIn (audio), std::vector<std::string> {}) << "closed: nothing prepared stays";
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
}

/** Inputs of the live project recorded through their compact record steps:
 * four inputs, one track each reading its input's recorder, as the new
 * project makes them. A second into the take the first track monitors its
 * input and the second's fader moves; from then on, for a second and a half
 * of the take (from where the main thread saw it), the blocks each input
 * channel ran and of them its compact steps' go to compact.txt, one input a
 * line, and how often the main thread looked at the first track's meter
 * while it monitored, and saw its input's level, to heard.txt. */
void takeRunCompactStage (const std::string& folder)
{
	constexpr int32 inputs = 4;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/Compact");
	run.chooser.answers = {folder + "/Compact"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	run.script.add (takeRunNewProject (run));
	run.script.add ([&] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs))
			return false;
		takeRunArmAndRecord (true);
		return true;
	});
	struct Counts
	{
		int64 blocks = 0;
		std::vector<int64> compact;
		int64 heard = 0, heardCounter = 0;
	};
	auto counts = [] {
		Counts now;
		now.blocks = KpxProcessRoot::instance ()->countProcessedBlocks ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		for (int32 i = 0; i < mixer->getInputChannelCount (); i++)
			now.compact.push_back (mixer->getInputChannel (i)->getProcessChannel ()->countCompactBlocks ());
		return now;
	};
	auto punchIn = std::make_shared<double> (-1);
	auto from = std::make_shared<Counts> ();
	auto monitored = std::make_shared<Counts> ();
	auto stage = std::make_shared<int32> (0);
	// Where the counted span began: the main thread may look late (a loaded
	// machine), so the span is a second and a half of the take from there,
	// not up to a fixed point of it.
	auto fromInto = std::make_shared<double> (0);
	run.script.add ([&, punchIn, from, monitored, stage, fromInto] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if (*punchIn < 0)
			return pace.elapsed () > kTakeRunPatience * 60.;
		const double into = transport->getPositionSeconds () - *punchIn;
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		auto* first = FCast<KPXAudioChannel> (mixer->getAudioChannel (0));
		if (*stage == 0 && into >= 1.0)
		{
			// The user's monitor button and a fader move, mid-take.
			EXPECT_TRUE (first);
			if (first)
				first->getValueByPath ("monitor")->setValueAndNotify (1);
			if (KPXChannel* second = mixer->getAudioChannel (1))
				second->getValueByPath ("volume")->setNormalizedAndNotify (0.5f, true);
			*from = counts ();
			*fromInto = transport->getPositionSeconds () - *punchIn;
			*stage = 1;
		}
		// While it monitors, the first track's meter shows its input (the
		// counter's signal, near full scale).
		if (*stage == 1 && first && first->getTrackSource ()->isMonitorRequested ())
		{
			KpxChannelMeterValue& meter = first->getMeterLevels ();
			const double level = meter.countMeters () > 0 ? meter.getLevel (0)->getFloat () : 0.;
			monitored->heard++;
			monitored->heardCounter += level > 0.5 ? 1 : 0;
		}
		if (*stage == 1 && into >= *fromInto + 1.5)
		{
			const Counts to = counts ();
			std::ofstream out (folder + "/compact.txt");
			for (size_t i = 0; i < to.compact.size () && i < from->compact.size (); i++)
				out << (to.blocks - from->blocks) << ' ' << (to.compact[i] - from->compact[i]) << '\n';
			std::ofstream (folder + "/heard.txt") << monitored->heard << ' ' << monitored->heardCounter << '\n';
			*stage = 2;
		}
		if (*stage < 2 && pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

/** Two inputs armed (no pre-record) and the record key pressed while a
 * graph edit stands the engine still (begun before the key, as the port handler's bus
 * assignment or an arming does, and held open by the test until the
 * transport either recorded a quarter of a second with it open or waited
 * for it; outlasting: only the former, the wait running out); then a take
 * of two seconds. Writes whether the start waited. */
void takeRunEditAtStartStage (const std::string& folder, bool outlasting)
{
	constexpr int32 inputs = 2;
	livetest::MainRun run;
	run.useProgramHooks ();
	std::filesystem::create_directories (folder + "/EditAtStart");
	run.chooser.answers = {folder + "/EditAtStart"};
	livetest::useSteppedDummy (inputs, 48000.);
	livetest::DevicePace pace (48000.);
	livetest::DevicePace::current () = &pace;
	TakeRunAlerts alerts;
	auto held = std::make_shared<int32> (0);
	run.script.add (takeRunNewProject (run));
	run.script.add ([&, held] {
		pace.catchUp ();
		if (!takeRunTracksReady (inputs) || pace.elapsed () < 1.0)
			return false;
		*held = TGTransport::current ()->countHeldRecordStarts ();
		// No pre-record: the take is what comes from its punch-in on.
		EXPECT_TRUE (KpxDeck::getInstance ());
		KpxDeck::getInstance ()->setPreRecordSeconds (0);
		takeRunArmAndRecord (false);
		// Paid by the idle step before the key; the test's own edit is not.
		KpxProcessRoot::instance ()->resumeAllPending ();
		KpxProcessRoot::instance ()->beginGraphEdit ();
		// The key alone: both tracks stay armed. (A second "Record Enable
		// All Tracks" disarmed them, and the drop-in armed them again on the
		// main loop after the punch-in: with no pre-record each take began
		// where its own arming came, under load blocks or seconds apart.)
		UValue* armed = KPXMixerDevice::getInstance ()->getValueByPath ("recordEnableCount");
		EXPECT_TRUE (armed && armed->getValue () == inputs) << "both tracks armed before the key";
		auto key = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (key->interpret (true), 0);
		return true;
	});
	auto punchIn = std::make_shared<double> (-1);
	// Outlasting: the edit stands until the input the engine keeps while it
	// stands ran out half a second ago (the recording began when the start's
	// wait ran out, with the edit open); otherwise a quarter of a second
	// past the punch-in.
	const double beside = outlasting ? KpxProcessRoot::kInputHoldLimitMs / 1000. - TGTransport::kRecordStartHoldLimit + 0.5
	                                 : 0.25;
	run.script.add ([&, held, punchIn, beside] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		const bool waited = transport->countHeldRecordStarts () > *held;
		const bool recordedBeside = *punchIn >= 0 && transport->getPositionSeconds () - *punchIn >= beside;
		if ((outlasting || !waited) && !recordedBeside && pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		// Recording already with the edit open: the wait ran out (on a
		// loaded machine this step may come later than the wait's limit).
		const bool ranOut = transport->isRecording ();
		KpxProcessRoot::instance ()->endGraphEdit ();
		std::ofstream (folder + "/held.txt") << (waited ? 1 : 0) << ' ' << (ranOut ? 1 : 0) << '\n';
		return true;
	});
	run.script.add ([&, punchIn, beside] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (*punchIn < 0 && transport->isRecording ())
			*punchIn = transport->getPositionSeconds ();
		if ((*punchIn < 0 || transport->getPositionSeconds () - *punchIn < beside + 2.0) &&
		    pace.elapsed () < kTakeRunPatience * 60.)
			return false;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add (takeRunStopAndReport (pace, folder, inputs));
	EXPECT_TRUE (run.run ());
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
	alerts.write (folder);
}

struct TakeRunLine
{
	std::string file;
	double start = 0, offset = 0;
};

std::string takeRunExif (const std::string& file, const char8* tag)
{
	const auto [status, out] = vdtest::runProgram ({"/usr/bin/exiftool", "-s", "-s", "-s", tag, file});
	std::string text = out;
	while (!text.empty () && (text.back () == '\n' || text.back () == '\r'))
		text.pop_back ();
	return status == 0 ? text : "exiftool failed: " + out;
}

/** Runs the stage test in a program of its own with the given settings in
 * its environment; its exit status and output. The program makes its
 * temporary folders in one of ours, removed here: a stage killed mid-take
 * removes none of its own. */
std::pair<int, std::string> takeRunProgram (const std::vector<std::pair<std::string, std::string>>& settings)
{
	vdtest::TempFolder programTemp;
	const char* const outerTemp = std::getenv ("TMPDIR");
	const std::string savedTemp = outerTemp ? outerTemp : "";
	::setenv ("TMPDIR", programTemp.path ().c_str (), 1);
	for (const auto& [name, value] : settings)
		::setenv (name.c_str (), value.c_str (), 1);
	auto result = vdtest::runProgram (livetest::stageCommand ("LiveTakesStage.Run"));
	for (const auto& setting : settings)
		::unsetenv (setting.first.c_str ());
	if (outerTemp)
		::setenv ("TMPDIR", savedTemp.c_str (), 1);
	else
		::unsetenv ("TMPDIR");
	return result;
}

} // namespace

// One program run (started by the test below; skipped when run by itself).
TEST (LiveTakesStage, Run)
{
	const std::string folder = takeRunEnv ("VD_TAKERUN_FOLDER");
	if (folder.empty ())
		GTEST_SKIP () << "a stage of LiveTakes.*, which starts it";
	if (const std::string volume = takeRunEnv ("VD_TAKERUN_VOLUME"); !volume.empty () && std::getenv ("VD_TAKERUN_KEEP"))
		takeRunKeptForQuitStage (volume, folder);
	else if (std::getenv ("VD_TAKERUN_KEEP"))
		takeRunKeptOpenStage (folder);
	else if (!volume.empty ())
		takeRunFullStage (volume, folder);
	else if (const int32 block = std::atoi (takeRunEnv ("VD_TAKERUN_JACK")); block > 0)
		takeRunJackStage (Jack::Frames (block), folder, std::getenv ("VD_TAKERUN_JACK_DIES") != nullptr);
	else if (const int32 inputs = std::atoi (takeRunEnv ("VD_TAKERUN_JACKD")); inputs > 0)
		takeRunJackdStage (inputs, folder);
	else if (std::string (takeRunEnv ("VD_TAKERUN_CRASH")) == "kill")
		takeRunKillStage (folder);
	else if (std::string (takeRunEnv ("VD_TAKERUN_CRASH")) == "recover")
		takeRunRecoverStage (folder);
	else if (std::getenv ("VD_TAKERUN_NONE_ARMED"))
		takeRunNoneArmedStage (folder);
	else if (std::getenv ("VD_TAKERUN_MIDDLE"))
		takeRunMiddleStage (folder, std::string (takeRunEnv ("VD_TAKERUN_MIDDLE")) == "mute");
	else if (std::getenv ("VD_TAKERUN_PORT_CLICK"))
		takeRunPortClickStage (folder);
	else if (const int32 inputs = std::atoi (takeRunEnv ("VD_TAKERUN_INPUTS_ON")); inputs > 0)
		takeRunInputsOnStage (folder, inputs);
	else if (const int32 edits = std::atoi (takeRunEnv ("VD_TAKERUN_EDIT_FIGURES")); edits > 0)
		takeRunEditFiguresStage (folder, edits);
	else if (std::getenv ("VD_TAKERUN_REROUTE"))
		takeRunRerouteStage (folder);
	else if (std::getenv ("VD_TAKERUN_ADD_AND_CHANGE"))
		takeRunAddAndChangeStage (folder);
	else if (std::getenv ("VD_TAKERUN_INPUT_AWAY"))
		takeRunInputAwayStage (folder);
	else if (std::getenv ("VD_TAKERUN_SKIP"))
		takeRunSkipStage (folder);
	else if (std::getenv ("VD_TAKERUN_EDIT_AT_START"))
		takeRunEditAtStartStage (folder, std::string (takeRunEnv ("VD_TAKERUN_EDIT_AT_START")) == "outlasting");
	else if (std::getenv ("VD_TAKERUN_ARM_ORDER"))
		takeRunArmOrderStage (folder);
	else if (std::getenv ("VD_TAKERUN_COMPACT"))
		takeRunCompactStage (folder);
	else if (std::getenv ("VD_TAKERUN_OPEN_CLOSE"))
		takeRunOpenCloseStage (folder);
	else if (std::string (takeRunEnv ("VD_TAKERUN_BETWEEN")) == "kill")
		takeRunKilledBetweenTakesStage (folder);
	else if (std::string (takeRunEnv ("VD_TAKERUN_BETWEEN")) == "reopen")
		takeRunReopenAfterKillStage (folder);
	else if (const double from = std::atof (takeRunEnv ("VD_TAKERUN_CYCLE")); from > 0)
		takeRunCycleStage (folder, from, std::getenv ("VD_TAKERUN_REHEARSE") != nullptr);
	else
		takeRunStage (std::atof (takeRunEnv ("VD_TAKERUN_RATE")), folder);
}

// The takes of a recording at each rate: the production's UTF-8 name on
// disk as the project names it, 24 bits as chosen after the tracks existed,
// the time reference the file's first frame's time of day at the file's
// rate (the pre-record starts it a second before midnight), an originator
// reference with every field filled; and no empty or left-over file in the
// audio folder, between takes or after the program quit.
TEST (LiveTakes, NamesSampleSizeTimeReferenceAndNoEmptyFiles)
{
	for (const double rate : {44100., 48000., 96000.})
	{
		SCOPED_TRACE (rate);
		vdtest::TempFolder folder;
		const auto [status, output] = takeRunProgram (
		    {{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_RATE", std::to_string (rate)}});
		ASSERT_EQ (status, 0) << output;
		ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;

		std::vector<TakeRunLine> takes;
		std::vector<std::string> prepared;
		std::ifstream in (folder.path () / "takes.txt");
		for (std::string line; std::getline (in, line);)
		{
			TakeRunLine take;
			std::istringstream fields (line);
			std::getline (fields, take.file, '\t');
			if (take.file == "prepared")
			{
				std::string path;
				std::getline (fields, path);
				prepared.push_back (path);
				continue;
			}
			fields >> take.start >> take.offset;
			takes.push_back (take);
		}
		ASSERT_EQ (takes.size (), size_t (kTakeRunInputs));
		const std::filesystem::path audio = folder.path () / kTakeRunProduction / "Audio";
		for (const TakeRunLine& take : takes)
		{
			SCOPED_TRACE (take.file);
			EXPECT_EQ (std::filesystem::path (take.file).parent_path (), audio);
			EXPECT_NE (std::filesystem::path (take.file).filename ().string ().find (kTakeRunProduction),
			           std::string::npos);
			const auto [infoStatus, info] = vdtest::runProgram ({"/usr/bin/sndfile-info", take.file});
			EXPECT_NE (info.find ("Bit Width     : 24"), std::string::npos) << info;
			EXPECT_EQ (takeRunExif (take.file, "-SampleRate"), std::to_string (int32 (rate)));
			// The file starts a second before project time 0, which is
			// midnight: its time of day is counted at the file's rate.
			EXPECT_NEAR (take.offset, kTakeRunPreRecord, 1.0 / rate);
			const int64 reference = std::llround ((86400. + take.start - take.offset) * rate);
			// exiftool reads each bext field and the iXML's copy of it under
			// its name: the time reference (also split in its two halves),
			// the originator reference, description, originator and the
			// origination moment.
			const vdtest::ExifTags exif = vdtest::readExif (take.file);
			ASSERT_TRUE (exif.read) << exif.output;
			EXPECT_EQ (exif.value ("RIFF:TimeReference"), std::to_string (reference)) << exif.output;
			EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfTimeReferenceLow"), std::to_string (reference & 0xFFFFFFFF));
			EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfTimeReferenceHigh"), std::to_string (reference >> 32));
			const std::string origin = exif.value ("RIFF:OriginatorReference");
			EXPECT_TRUE (std::regex_match (origin, std::regex ("[A-Z]{2}[A-Z0-9]{3}[0-9]{27}"))) << origin;
			EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfOriginatorReference"), origin);
			for (const char* field : {"Description", "Originator"})
			{
				EXPECT_TRUE (exif.has (std::string ("RIFF:") + field)) << field;
				EXPECT_EQ (exif.value (std::string ("XML:BwfxmlBextBwf") + field),
				           exif.value (std::string ("RIFF:") + field))
				    << field;
			}
			std::string date = exif.value ("XML:BwfxmlBextBwfOriginationDate");
			std::replace (date.begin (), date.end (), '-', ':');
			EXPECT_EQ (exif.value ("RIFF:DateTimeOriginal"), date + " " + exif.value ("XML:BwfxmlBextBwfOriginationTime"));
			EXPECT_EQ (exif.value ("RIFF:DateTimeOriginal").size (), 19u) << exif.output;
		}
		// The prepared files were readable files of no frames; the program
		// took them away when it quit, and no file of the folder is empty.
		ASSERT_EQ (prepared.size (), size_t (kTakeRunInputs));
		for (const std::string& path : prepared)
			EXPECT_FALSE (path.empty ());
		std::vector<std::string> left;
		for (const auto& entry : std::filesystem::directory_iterator (audio))
		{
			const std::string name = entry.path ().string ();
			left.push_back (name);
			EXPECT_GT (std::filesystem::file_size (entry.path ()), 0u) << name;
		}
		std::sort (left.begin (), left.end ());
		std::vector<std::string> expected;
		for (const TakeRunLine& take : takes)
			expected.push_back (take.file);
		std::sort (expected.begin (), expected.end ());
		EXPECT_EQ (left, expected);
	}
}

/** Runs LiveTakesStage.Run on a small volume of its own (folder/volume)
 * with the take run's folder and volume and the settings given; the
 * status (77: no tmpfs could be mounted) and the output. */
std::pair<int, std::string> takeRunOnSmallVolume (const vdtest::TempFolder& folder,
                                                  const std::vector<std::pair<std::string, std::string>>& settings = {},
                                                  bool withLog = false)
{
	const std::string volume = (folder.path () / "volume").string ();
	std::filesystem::create_directories (volume);
	std::vector<std::pair<std::string, std::string>> all = {{"VD_TAKERUN_FOLDER", folder.path ().string ()},
	                                                        {"VD_TAKERUN_VOLUME", volume}};
	all.insert (all.end (), settings.begin (), settings.end ());
	for (const auto& [name, value] : all)
		::setenv (name.c_str (), value.c_str (), 1);
	// Room for a few minutes of the four takes, so the recording may start.
	// With its log: the program's standard error in the output as well.
	auto result = vdtest::runOnSmallVolume (volume, "160m", "LiveTakesStage.Run", withLog ? "exec 2>&1;" : "");
	for (const auto& [name, value] : all)
		::unsetenv (name.c_str ());
	return result;
}

/** The four takes (sorted, their inputs in order) each over a second,
 * stating every whole frame it holds, its iXML there, every frame its
 * input's in order. */
void expectFourTakesWhole (const std::vector<std::string>& takes)
{
	ASSERT_EQ (takes.size (), 4u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_GT (read[i].stated, 48000) << "a second and more";
		EXPECT_EQ (read[i].stated, read[i].held) << "every whole frame stated";
		EXPECT_EQ (read[i].frames, read[i].stated);
		EXPECT_TRUE (read[i].iXml);
		EXPECT_EQ (read[i].steps, 0);
		EXPECT_EQ (read[i].wrong, 0);
	}
}

// A volume that fills up during the recording (a small tmpfs in a mount
// namespace of the program's own, filled by another process): every take
// stops and states every whole frame it holds, its iXML included, and the
// frames it holds are its input's, in order; the user is told once (the
// next takes' files that cannot be made at the stop add no alert), and
// the next Record, the disk still full, is refused and told why.
TEST (LiveTakes, AVolumeFilledByAnotherWriterLeavesTakesStatingEveryFrame)
{
	vdtest::TempFolder folder;
	const auto [status, output] = takeRunOnSmallVolume (folder);
	if (status == 77)
		GTEST_SKIP () << "no tmpfs can be mounted here: " << output;
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;

	std::vector<std::string> takes;
	for (const auto& entry : std::filesystem::directory_iterator (folder.path () / "out"))
		if (entry.path ().string ().ends_with ("_01.wav"))
			takes.push_back (entry.path ().string ());
	std::sort (takes.begin (), takes.end ());
	expectFourTakesWhole (takes);
	// Told once, by the writer that found no room or by the device's check
	// of the time left to record, whichever came first.
	std::string told = TakeRunAlerts::read (folder.path ());
	while (!told.empty () && told.back () == '\n')
		told.pop_back ();
	EXPECT_TRUE (told == "Recording Error: Disk write error." || told == "Audio recording aborted. The Disk is full!")
	    << told;
	// The next Record, the disk still full: refused, told why, once.
	std::ifstream after (folder.path () / "after.txt");
	std::stringstream pressed;
	pressed << after.rdbuf ();
	EXPECT_EQ (pressed.str (), "not recording\nAudio recording aborted. The Disk is full!\n\n");
}

/** The stages of the test below: the takes kept at a quit or at a
 * termination (terminated), then the project opened again. */
static void expectTakesKeptAndPlacedOnce (bool terminated, bool heldUp = false, bool endedMidway = false)
{
	vdtest::TempFolder folder;
	const std::string volume = (folder.path () / "volume").string ();
	std::vector<std::pair<std::string, std::string>> settings = {{"VD_TAKERUN_KEEP", "1"}};
	if (terminated)
		settings.emplace_back ("VD_TAKERUN_TERMINATE", "1");
	if (heldUp)
		settings.emplace_back ("VD_TAKERUN_KEEP_HELD", "1");
	if (endedMidway)
		settings.emplace_back ("VD_TAKERUN_KEEP_ENDED", "1");
	const auto [status, output] = takeRunOnSmallVolume (folder, settings, true);
	if (status == 77)
		GTEST_SKIP () << "no tmpfs can be mounted here: " << output;
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;

	std::ifstream in (folder.path () / "asked.txt", std::ios::binary);
	std::vector<std::string> asked;
	for (std::string text; std::getline (in, text, '\x1e');)
		asked.push_back (text);
	const auto waits = [] (const std::string& text) { return text.find ("wait for room") != std::string::npos; };
	const std::string kept = (folder.path () / "Gig" / "Kept Takes").string ();
	if (terminated)
	{
		EXPECT_EQ (std::count_if (asked.begin (), asked.end (), waits), 0) << "nobody asked\n" << output;
	}
	else
	{
		ASSERT_EQ (std::count_if (asked.begin (), asked.end (), waits), 1) << "asked once\n" << output;
		const std::string question = *std::find_if (asked.begin (), asked.end (), waits);
		EXPECT_TRUE (std::regex_search (question, std::regex ("^4 takes of the removed record folder \"" + volume +
		                                                         "/Takes\" \\([1-9][0-9]* MB\\) wait for room on its disk")))
		    << question;
		EXPECT_NE (question.find ("If you quit now, they are kept in \"" + kept + "\""), std::string::npos) << question;
	}
	// The copies take seconds for long takes: the program's busy message
	// shows before the first (the log's lines in order: the message, each
	// take kept), also where the system ends the program.
	const size_t busy = output.find ("message: Keeping the takes waiting for room in \"" + kept + "\"...");
	const size_t firstKept = output.find ("waiting for room was kept as");
	EXPECT_NE (busy, std::string::npos) << output;
	EXPECT_NE (firstKept, std::string::npos) << output;
	EXPECT_LT (busy, firstKept) << "shown before the copies";
	if (heldUp)
	{
		// How far the copies are, shown while they wait, before any is kept.
		const size_t progress = output.find ("\"... 0 ", busy);
		EXPECT_LT (progress, firstKept) << output;
		EXPECT_LT (output.find (" copied", progress), firstKept) << output;
		EXPECT_EQ (output.find ("\"... 0 KB of 0 KB", busy), std::string::npos) << "their size known";
	}

	// The next open places them from where they were kept, every byte.
	const auto [openStatus, opened] = takeRunProgram (
	    {{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_KEEP", "1"}});
	ASSERT_EQ (openStatus, 0) << opened;
	ASSERT_NE (opened.find ("[  PASSED  ] 1 test"), std::string::npos) << opened;
	std::vector<std::string> takes;
	for (const TakeRunFile& take : takeRunReadList (folder.path () / "takes.txt"))
		takes.push_back (take.file);
	std::sort (takes.begin (), takes.end ());
	ASSERT_EQ (takes.size (), 4u) << opened;
	int64 bytes = 0, waiting = -1;
	std::ifstream (folder.path () / "waiting.txt") >> waiting;
	for (const std::string& take : takes)
	{
		EXPECT_EQ (std::filesystem::path (take).parent_path ().string (), kept);
		bytes += int64 (std::filesystem::file_size (take));
	}
	EXPECT_EQ (bytes, waiting) << "every byte of the takes that waited";
	expectFourTakesWhole (takes);
}

// The takes of a record folder removed while they recorded wait for room
// on their full disk: the Quit asks in the program's alert (how many, their
// megabytes, the folder needing the room) before anything goes, and the
// user who quits all the same finds them kept, every byte, and placed on
// their tracks at the project's next open. Before, they went with the
// program (told on standard error only). The system's termination keeps
// them without asking, also where the program ends past its time limit
// after the unattended save: the next open places each once (before, the
// clip of the missing original came beside the kept take).
TEST (LiveTakes, TakesWaitingForRoomAreAskedAboutAtQuitAndKeptForTheNextOpen)
{
	for (const bool terminated : {false, true})
	{
		SCOPED_TRACE (terminated ? "ended by the system" : "quit");
		expectTakesKeptAndPlacedOnce (terminated);
	}
	// The copies on a thread of their own, held up: the main thread
	// refuses a second quit and a close meanwhile, shows how far the
	// copies are, and every take is kept once they end.
	{
		SCOPED_TRACE ("kept while held up");
		expectTakesKeptAndPlacedOnce (false, true);
	}
	// The system ends the program past its time limit while the copies are
	// held up (its windows closed as they are): the copies still end, and
	// the journal names where each take went before the program ends.
	SCOPED_TRACE ("ended by the system while kept");
	expectTakesKeptAndPlacedOnce (false, true, true);
}

// A JACK server's late, repeated and backward cycles, at 64 and 256 frames:
// every frame the server delivered lands exactly once, in order, in every
// take (libsndfile reads the counter of its input without a step), no
// silence is put in, and all takes of the recording have one length.
/** The four takes of a JACK stage (takeRunJackStage) read back: each over
 * a second and a half, all of one length, stating what they hold, their
 * own input's counter without a step; with lastCount given, the counter
 * of the last frame the server delivered ends each. */
void expectJackTakesExact (const std::filesystem::path& folder, int64 lastCount = -1)
{
	std::vector<std::string> takes;
	std::ifstream in (folder / "takes.txt");
	for (std::string line; std::getline (in, line);)
		takes.push_back (line.substr (0, line.find ('\t')));
	ASSERT_EQ (takes.size (), 4u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_GT (read[i].frames, 48000 * 3 / 2);
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].stated, read[i].held);
		EXPECT_EQ (read[i].steps, 0) << "no silence, no repeat, no frame missing";
		EXPECT_EQ (read[i].wrong, 0);
		if (lastCount >= 0)
		{
			EXPECT_EQ (read[i].lastCount, lastCount) << "up to the last frame delivered";
		}
	}
}

/** A line of the notice of frames a server never delivered: its text, the
 * count of the losses later counted into it, its line below, or the line of
 * those the pre-record held (a late cycle before the punch-in). */
bool isUnseenNotice (const std::string& line)
{
	return line.rfind (KPXRecorder::kUnseenMessage, 0) == 0 || line.rfind ("It happened ", 0) == 0 ||
	       line.rfind (KPXRecorder::kUnseenBeforeMessage, 0) == 0;
}

TEST (LiveTakes, LateAndRepeatedServerCyclesKeepEveryTakeSampleExact)
{
	for (const int32 block : {64, 256})
	{
		SCOPED_TRACE (block);
		vdtest::TempFolder folder;
		const auto [status, output] = takeRunProgram (
		    {{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_JACK", std::to_string (block)}});
		ASSERT_EQ (status, 0) << output;
		ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
		expectJackTakesExact (folder.path ());
		// Each late cycle's jump of two blocks passed over one block the
		// server never delivered: kept with exactly its frames, where it
		// fell in engine time (fifty cycles apart: no frame put in), and
		// counted as the recording's losses: each told loss is one in every
		// take, one for one.
		std::ifstream in (folder.path () / "losses.txt");
		int32 counted = -1, preRecord = -1;
		int64 takeStart = -1, takeFrames = -1;
		in >> counted >> preRecord >> takeStart >> takeFrames;
		std::vector<std::pair<int64, int64>> losses;
		for (int64 position = 0, frames = 0; in >> position >> frames;)
			losses.emplace_back (position, frames);
		ASSERT_GT (counted, 1);
		ASSERT_GE (takeStart, 0);
		// The losses the takes hold: those between two of their frames (a
		// loss takes no engine time; the server's late cycles came before
		// the take's first frame and after its last too).
		int32 held = 0;
		for (const auto& [position, frames] : losses)
			if (position > takeStart && position < takeStart + takeFrames)
				held++;
		EXPECT_EQ (held, counted + preRecord) << "each told loss one in every take; the takes from " << takeStart
		                                      << ", " << takeFrames << " frames";
		for (size_t i = 0; i < losses.size (); i++)
		{
			EXPECT_EQ (losses[i].second, block) << i;
			if (i > 0)
			{
				EXPECT_EQ (losses[i].first - losses[i - 1].first, 50 * int64 (block)) << i;
			}
		}
		const std::string told = TakeRunAlerts::read (folder.path ());
		// Told once, in one notice each later loss is counted into (a late
		// cycle the takes' pre-record held is told in a line below it).
		std::istringstream lines (told);
		std::string last;
		for (std::string line; std::getline (lines, line);)
		{
			EXPECT_TRUE (isUnseenNotice (line)) << line;
			if (line.rfind ("It happened ", 0) == 0)
				last = line;
		}
		EXPECT_NE (last.find ("It happened " + std::to_string (counted) + " times"), std::string::npos) << told;
	}
}

// The JACK server goes away mid-take: the user is told once (in our
// alert), and every take ends with the server's last cycle, all of one
// length, each its own input's counter to the last frame delivered.
TEST (LiveTakes, AServerGoneMidTakeLeavesEveryTakeWithEveryFrameItDelivered)
{
	constexpr int32 block = 256;
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_JACK", std::to_string (block)},
	                     {"VD_TAKERUN_JACK_DIES", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	// Beside the notice of the late cycles' losses.
	const std::string told = TakeRunAlerts::read (folder.path ());
	std::istringstream lines (told);
	int32 gone = 0;
	for (std::string line; std::getline (lines, line);)
		if (line.find ("went away during the recording") != std::string::npos)
			gone++;
		else
			EXPECT_TRUE (isUnseenNotice (line)) << line;
	EXPECT_EQ (gone, 1) << "told once: " << told;
	int64 delivered = -1;
	std::ifstream (folder.path () / "delivered.txt") >> delivered;
	ASSERT_GT (delivered, 0);
	expectJackTakesExact (folder.path (), (delivered - 1) & 65535);
}

// The program killed mid-take: every file the kill left in the audio folder
// is one libsndfile opens (none empty); at the next open of the project its
// takes are back on their tracks (one undo step, the user told), each
// stating every whole frame its file holds, every frame its input's. A take
// damaged after the kill (no longer a wave file) stays off its track, the
// user told where it lies, and the others are placed.
TEST (LiveTakes, AKilledRecordingComesBackOnItsTracksAtTheNextOpen)
{
	struct Case
	{
		int32 inputs;
		bool damage;
		bool outside = false;
		/** The project's folder copied after the kill, the copy opened. */
		bool copied = false;
		/** A recording stopped before the killed one, in the session. */
		bool twice = false;
	};
	// Four inputs, and 64: the refreshes of many takes still keep each
	// within about a second of the device. Four recorded to a folder
	// outside the project's. The project's folder copied after the kill:
	// its takes inside come back from the copy; takes outside, which the
	// copy's record of the recording cannot vouch for, are named with why.
	// Outside, after a first recording stopped in the same unsaved session:
	// its finished takes come back as they are, beside the killed ones.
	for (const Case c : {Case {4, false}, Case {64, false}, Case {4, true}, Case {4, false, true},
	                     Case {4, false, false, true}, Case {4, false, true, true}, Case {4, false, true, false, true}})
	{
		SCOPED_TRACE (testing::Message () << c.inputs << " inputs" << (c.damage ? ", the last take damaged" : "")
		                                  << (c.outside ? ", recorded outside the project" : "")
		                                  << (c.copied ? ", the project's folder copied" : "")
		                                  << (c.twice ? ", after a recording stopped" : ""));
		vdtest::TempFolder folder;
		const std::filesystem::path audio = c.outside ? folder.path () / "Disk 2" / "Takes" : folder.path () / "Gig" / "Audio";
		const std::filesystem::path copy = folder.path () / "Copy" / "Gig";
		const bool keptOutside = c.outside && c.copied;
		std::string damaged;
		std::vector<std::string> left;
		for (const char8* stage : {"kill", "recover"})
		{
			SCOPED_TRACE (stage);
			std::vector<std::pair<std::string, std::string>> settings = {
			    {"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_CRASH", stage},
			    {"VD_TAKERUN_INPUTS", std::to_string (c.inputs)}};
			if (!damaged.empty ())
				settings.emplace_back ("VD_TAKERUN_DAMAGED", damaged);
			if (c.outside)
				settings.emplace_back ("VD_TAKERUN_OUTSIDE", audio.string ());
			if (c.copied)
				settings.emplace_back ("VD_TAKERUN_PROJECT", (copy / "Gig.vxpr").string ());
			if (keptOutside)
				settings.emplace_back ("VD_TAKERUN_PLACED", "0");
			if (c.twice)
			{
				settings.emplace_back ("VD_TAKERUN_TWICE", "1");
				settings.emplace_back ("VD_TAKERUN_PLACED", std::to_string (2 * c.inputs));
			}
			const auto [status, output] = takeRunProgram (settings);
			if (std::string (stage) == "kill")
			{
				ASSERT_TRUE (std::filesystem::exists (folder.path () / "killed.txt")) << output;
				EXPECT_EQ (status, -1) << output;
				for (const auto& entry : std::filesystem::directory_iterator (audio))
				{
					left.push_back (entry.path ().string ());
					EXPECT_GT (entry.file_size (), 0u) << left.back ();
				}
				std::sort (left.begin (), left.end ());
				ASSERT_EQ (left.size (), size_t (c.inputs * (c.twice ? 2 : 1)));
				EXPECT_EQ (takeRunUnreadable (left), "");
				if (c.damage)
				{
					damaged = left.back ();
					std::ofstream (damaged, std::ios::binary | std::ios::trunc) << "not a wave file";
				}
				if (c.copied)
				{
					// Copied a while after the last frames came (the copy's
					// files all newer than the takes by more than the slack).
					if (c.outside)
						std::this_thread::sleep_for (std::chrono::seconds (VXTakeJournal::kOutsideSlackSeconds + 1));
					std::filesystem::create_directories (copy.parent_path ());
					std::filesystem::copy (folder.path () / "Gig", copy, std::filesystem::copy_options::recursive);
				}
			}
			else
			{
				ASSERT_EQ (status, 0) << output;
				ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
			}
		}
		const int32 inputs = keptOutside ? 0 : c.inputs * (c.twice ? 2 : 1) - (c.damage ? 1 : 0);
		// The first recording's takes, finished before the kill, and their
		// marks: placed as they are.
		std::map<std::string, std::string> first;
		{
			std::ifstream in (folder.path () / "first.txt");
			for (std::string path, mark; std::getline (in, path, '\t') && std::getline (in, mark);)
				first[path] = mark;
		}
		ASSERT_EQ (first.size (), size_t (c.twice ? c.inputs : 0));
		for (const auto& [path, mark] : first)
			EXPECT_EQ (VXTakeJournal::finishedMarkOf (path), mark) << path << ": its samples as they were";
		// The words told: how many came back, and each take that did not,
		// where it lies and why.
		std::string unplaced;
		if (c.damage)
			unplaced = "\n" + damaged + ": it holds no sound this program can read.";
		if (keptOutside)
		{
			std::ifstream in (VXTakeJournal::pathFor ((copy / "Gig.vxpr").string ()), std::ios::binary);
			std::vector<VXTakeJournal::Entry> lines;
			ASSERT_TRUE (VXTakeJournal::parse (std::string (std::istreambuf_iterator<char> (in), {}), lines));
			ASSERT_EQ (lines.size (), size_t (c.inputs));
			for (const VXTakeJournal::Entry& line : lines)
				unplaced += "\n" + line.outside +
				            ": it lies outside the project's folder and is no longer as the recording left it (changed "
				            "since, or this project is a copy made after the recording stopped), so it was left as it "
				            "is. Import it by hand, or open the project where it was recorded.";
			// Left as they are: their headers as the kill left them.
			for (const TakeRunRead& take : takeRunRead (left))
				EXPECT_FALSE (take.iXml);
		}
		std::vector<std::string> told;
		if (c.copied)
			told.push_back ("The project file has been moved!\nPlease confirm the project working directory!\n\n"
			                "Document path is: " +
			                (copy / "Gig.vxpr").string () + "\n\nNew (1):\t" + copy.string () +
			                "\nOld (2):\t" + (folder.path () / "Gig").string ());
		if (inputs > 0)
			told.push_back ("Takes of an interrupted recording were found and placed on their tracks: " +
			                std::to_string (inputs));
		if (!unplaced.empty ())
			told.push_back ("Takes of an interrupted recording could not be placed on their tracks. They are here:" +
			                unplaced);
		EXPECT_EQ (takeRunRecoveredAlerts (folder.path ()), told);
		if (inputs == 0)
			continue;
		double killedAt = 0;
		std::ifstream (folder.path () / "killed.txt") >> killedAt;
		std::vector<std::string> takes;
		std::vector<double> offsets, starts;
		// Where each take lay while it recorded, and each as placed again.
		std::map<std::string, TakeRunFile> recorded;
		for (TakeRunFile take : takeRunReadList (folder.path () / "placed.txt"))
		{
			// The copy's takes inside lie where the copy holds them.
			if (std::string moved; c.copied && fpath::rebase (take.file, (folder.path () / "Gig").string (), copy.string (), moved))
				take.file = moved;
			recorded[std::filesystem::weakly_canonical (take.file).string ()] = take;
		}
		uint32 beganFrom = 0, beganTo = 0;
		std::ifstream (folder.path () / "began.txt") >> beganFrom >> beganTo;
		ASSERT_GT (beganFrom, 0u);
		ASSERT_GE (beganTo, beganFrom);
		int32 firstPlaced = 0;
		for (const TakeRunFile& take : takeRunReadList (folder.path () / "takes.txt"))
		{
			if (first.count (std::filesystem::weakly_canonical (take.file).string ()) != 0)
			{
				firstPlaced++;
				continue;
			}
			takes.push_back (take.file);
			offsets.push_back (take.offset);
			starts.push_back (take.start);
			SCOPED_TRACE (take.file);
			// Placed as its stop would have placed it: its start, its
			// pre-record before it (all it held of the set seconds).
			const auto was = recorded.find (std::filesystem::weakly_canonical (take.file).string ());
			ASSERT_NE (was, recorded.end ()) << "a take of the recording";
			EXPECT_NEAR (take.start, was->second.start, 1e-9);
			EXPECT_NEAR (take.offset, was->second.offset, 1e-9);
			EXPECT_GT (take.offset, 1.0) << "seconds of pre-record";
		}
		EXPECT_EQ (firstPlaced, int32 (first.size ()));
		ASSERT_EQ (takes.size (), size_t (inputs) - first.size ());
		// Each originated when it began less its pre-record, as its stop
		// stamps it (whole seconds), not when its file was made ready (the
		// pre-record's seconds and more before the punch-in) nor when it
		// began: one of the times between the two moments around the takes'
		// beginning, less its pre-record.
		const std::vector<std::string> originations = takeRunOriginationTimes (takes);
		ASSERT_EQ (originations.size (), takes.size ());
		for (size_t i = 0; i < takes.size (); i++)
		{
			std::vector<std::string> possible;
			const uint32 back = uint32 (std::lround (offsets[i]));
			for (uint32 moment = beganFrom - back - 1; moment <= beganTo - back + 1; moment++)
			{
				CmTime time;
				time.setValue (moment);
				char text[16];
				std::snprintf (text, sizeof text, "%02d:%02d:%02d", time.hours (), time.minutes (), time.seconds ());
				possible.push_back (text);
			}
			EXPECT_NE (std::find (possible.begin (), possible.end (), originations[i]), possible.end ())
			    << takes[i] << " originated at " << originations[i] << ", not " << possible.front () << " to "
			    << possible.back ();
		}
		const std::vector<TakeRunRead> read = takeRunRead (takes);
		ASSERT_EQ (read.size (), takes.size ());
		// Every frame its input's at its place. On a loaded machine the
		// stepped device falls behind the pace (a block of 64 tracks in
		// the sanitizer build beside busy loops takes longer than its
		// period) and delivers the backlog in a burst once an edit stands
		// the engine still: more than the kept input's seconds of device
		// time within a shorter edit. The frames past the kept input are
		// then one stretch of silence of exactly their length in every
		// take, told once; nothing else differs (all 64 takes once held
		// 1,536 frames of it, 101,888 beside busier loops).
		int64 leastGap = -1, mostGap = -1, notKept = -1, skipped = -1;
		std::ifstream (folder.path () / "killgaps.txt") >> leastGap >> mostGap >> notKept >> skipped;
		ASSERT_GE (leastGap, 0);
		EXPECT_EQ (leastGap, mostGap) << "every take the same silence";
		EXPECT_LE (mostGap, notKept + skipped) << "silence only where the engine or the device lost frames";
		if (mostGap > 0)
		{
			// Told in the recording's notice (a count told later shows it
			// again with the count: another text).
			std::ifstream in (folder.path () / "killtold.txt");
			std::map<std::string, int32> losses;
			for (std::string line; std::getline (in, line);)
				if (line.find ("Recording: processing stopped for a change of the mixer") == 0 ||
				    line.find ("Recording: the audio device skipped samples") == 0)
					losses[line]++;
			EXPECT_FALSE (losses.empty ()) << "the user told";
			for (const auto& [line, times] : losses)
				EXPECT_EQ (times, 1) << line;
		}
		for (size_t i = 0; i < takes.size (); i++)
		{
			SCOPED_TRACE (takes[i]);
			EXPECT_EQ (read[i].stated, read[i].held) << "every whole frame stated";
			EXPECT_TRUE (read[i].iXml);
			EXPECT_EQ (read[i].silent, mostGap) << "silence of exactly the frames lost";
			EXPECT_EQ (read[i].runs > 0, mostGap > 0);
			EXPECT_EQ (read[i].misplaced, 0);
			EXPECT_EQ (read[i].foreign, 0);
			// All but at most about the last second of the take from its
			// punch-in (its pre-record aside; the kill waits for the
			// writers): the refreshes keep up with many takes.
			EXPECT_GT (double (read[i].frames) / 48000. - offsets[i], killedAt - starts[i] - 1.0);
		}
	}
}

// A recording with the cycle on (locators 10 s and 30 s) from 25 s, run on
// past the right locator and stopped, at once and after the cycle played a
// lap: the edition records without a cycle, so every take is one run of its
// input's counter (no silence, no repeat, no frame missing), all takes have
// one length, the stop ends them, each lies where the project was at the
// punch-in (not at the engine's continuous time), and no alert tells of a
// fault.
TEST (LiveTakes, ARecordingWithTheCycleOnHoldsItsInputExactly)
{
	for (const bool rehearse : {false, true})
	{
		SCOPED_TRACE (rehearse ? "after a lap" : "at once");
		vdtest::TempFolder folder;
		std::vector<std::pair<std::string, std::string>> settings = {
		    {"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_CYCLE", "25"}};
		if (rehearse)
			settings.emplace_back ("VD_TAKERUN_REHEARSE", "1");
		const auto [status, output] = takeRunProgram (settings);
		ASSERT_EQ (status, 0) << output;
		ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
		// No take put in silence (the log's lines go to the terminal, not here).
		std::ifstream gaps (folder.path () / "gaps.txt");
		int32 tracks = 0;
		for (int64 gap = -1; gaps >> gap; tracks++)
			EXPECT_EQ (gap, 0) << "frames of silence";
		EXPECT_EQ (tracks, 2);
		// The takes start between where the project stood as the record key
		// went down (25 s, located there, at once) and where the script
		// first saw it recording: on a loaded machine the script's step
		// comes late, the punch-in does not.
		double punchIn = -1, pressed = 25.;
		std::ifstream (folder.path () / "punchin.txt") >> punchIn;
		if (rehearse)
		{
			std::ifstream (folder.path () / "pressed.txt") >> pressed;
			EXPECT_TRUE (pressed > 10. && pressed < 25.) << pressed;
		}
		EXPECT_GE (punchIn, pressed - 0.01);
		std::vector<std::string> takes;
		std::vector<double> starts;
		std::ifstream in (folder.path () / "takes.txt");
		for (std::string line; std::getline (in, line);)
		{
			takes.push_back (line.substr (0, line.find ('\t')));
			starts.push_back (std::atof (line.substr (line.find ('\t') + 1).c_str ()));
		}
		ASSERT_EQ (takes.size (), 2u);
		const std::vector<TakeRunRead> read = takeRunRead (takes);
		ASSERT_EQ (read.size (), takes.size ());
		for (size_t i = 0; i < takes.size (); i++)
		{
			SCOPED_TRACE (takes[i]);
			EXPECT_GE (starts[i], pressed - 0.01);
			EXPECT_LE (starts[i], punchIn + 0.01);
			EXPECT_GT (read[i].frames, 48000 * 6);
			EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
			EXPECT_EQ (read[i].stated, read[i].held);
			EXPECT_EQ (read[i].steps, 0) << "no silence, no repeat, no frame missing";
			EXPECT_EQ (read[i].wrong, 0);
		}
		EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
	}
}

// A track's output rerouted while it records (to no bus and back, as the
// mixer's output menu does), then a graph edit that stands the engine still
// while the device delivers a quarter of a second: the takes of both inputs
// hold every frame their inputs delivered, in order, one length, with no
// silence, no gap and nothing told. The device blocks that come during an
// edit are kept and fed through the graph after it.
TEST (LiveTakes, RerouteAnOutputWhileItRecordsLeavesTheTakesWhole)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_REROUTE", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	std::ifstream gapsIn (folder.path () / "gaps.txt");
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		int64 gap = -1;
		gapsIn >> gap;
		EXPECT_GT (read[i].frames, 48000 * 2);
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].stated, read[i].held);
		EXPECT_EQ (gap, 0);
		EXPECT_EQ (read[i].wrong, 0) << "no silence, no other input";
		EXPECT_EQ (read[i].steps, 0) << "no repeat, no frame missing";
	}
	int64 held = -1, overflows = -1;
	std::ifstream (folder.path () / "held.txt") >> held >> overflows;
	EXPECT_GT (held, 0) << "the edit's blocks were kept";
	EXPECT_EQ (overflows, 0);
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
}

// The middle of three armed tracks removed and the removal undone, or muted
// and unmuted: each time its channel is made again at the end of the
// mixer's list. It comes back armed, as it went (it came back disarmed, and
// the next take left it out untold), and every track still records its own
// input (track i from input i, in the track list's order): each take holds
// its input's counter alone, whole.
TEST (LiveTakes, AMiddleTrackBackFromUndoOrMuteRecordsItsOwnInput)
{
	for (const char8* way : {"undo", "mute"})
	{
		SCOPED_TRACE (way);
		vdtest::TempFolder folder;
		const auto [status, output] =
		    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_MIDDLE", way}});
		ASSERT_EQ (status, 0) << output;
		ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
		const std::vector<std::string> takes = takeRunListed (folder.path ());
		ASSERT_EQ (takes.size (), 3u) << "every track records";
		const std::vector<TakeRunRead> read = takeRunRead (takes);
		ASSERT_EQ (read.size (), takes.size ());
		for (size_t i = 0; i < takes.size (); i++)
		{
			SCOPED_TRACE (takes[i]);
			EXPECT_GT (read[i].frames, 48000);
			EXPECT_EQ (read[i].wrong, 0) << "another input's signal";
			EXPECT_EQ (read[i].lastPin, int64 (i));
			EXPECT_EQ (read[i].steps, 0);
		}
		EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
	}
}

// Record pressed with no track armed: every track with an input is armed
// and records (none had its next take's file made ready beforehand, as
// nothing is made ready for a disarmed track), each take its own input's
// counter, whole from the punch-in on, one length.
TEST (LiveTakes, RecordWithNoTrackArmedRecordsEveryTrackWhole)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_NONE_ARMED", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 3u) << "every track records";
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_GT (read[i].frames, 48000 * 2);
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].wrong, 0) << "another input's signal";
		EXPECT_EQ (read[i].lastPin, int64 (i));
		EXPECT_EQ (read[i].steps, 0) << "no repeat, no frame missing";
	}
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "") << "told in passing, no alert";
}

// The second track's input changed to the first input while both record (a
// graph edit that stands the engine still, its device blocks kept and fed
// afterwards): both takes hold every frame of the counter at its own
// position, one length, no silence and nothing told; the second holds its
// own input up to the change and the first input's from there, one change.
// "Add Audio Tracks" is refused while the take runs and adds nothing.
TEST (LiveTakes, AnInputChangedWhileRecordingLeavesTheTakesWhole)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_ADD_AND_CHANGE", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	std::ifstream gapsIn (folder.path () / "gaps.txt");
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		int64 gap = -1;
		gapsIn >> gap;
		EXPECT_GT (read[i].frames, 48000 * 2);
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].stated, read[i].held);
		EXPECT_EQ (gap, 0);
		EXPECT_EQ (read[i].steps, 0) << "every frame at its own position: no silence, repeat or frame missing";
		EXPECT_EQ (read[i].switches, i == 0 ? 0 : 1);
		EXPECT_EQ (read[i].lastPin, 0) << "the second track records the first input after the change";
	}
	EXPECT_GT (read[1].wrong, 48000) << "a second and more of the first input";
	EXPECT_LT (read[1].wrong, read[1].frames - 48000);
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
}

// The second track's input set to no bus while both record (a bus with no
// recorder's ring behind it, as the mixer's input menu offers): that take
// ends at the change, holding every frame of its input up to there (its
// file stating them all, no step of the counter); the first take runs on
// to the stop, whole; nothing is told.
TEST (LiveTakes, AnInputTakenAwayWhileRecordingEndsItsTakeWhole)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_INPUT_AWAY", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	double at = -1;
	int32 stillRecording = -1;
	std::ifstream (folder.path () / "away.txt") >> at >> stillRecording;
	EXPECT_EQ (stillRecording, 0) << "the take ended at the change";
	std::vector<std::string> takes;
	std::vector<double> starts, offsets;
	std::ifstream in (folder.path () / "takes.txt");
	for (std::string line; std::getline (in, line);)
	{
		std::istringstream fields (line);
		std::string file;
		double start = 0, offset = 0;
		std::getline (fields, file, '\t');
		fields >> start >> offset;
		takes.push_back (file);
		starts.push_back (start);
		offsets.push_back (offset);
	}
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_EQ (read[i].stated, read[i].held) << "every whole frame stated";
		EXPECT_EQ (read[i].frames, read[i].stated);
		EXPECT_EQ (read[i].steps, 0) << "no silence, no repeat, no frame missing";
		EXPECT_EQ (read[i].wrong, 0);
	}
	EXPECT_GT (read[0].frames, 48000 * 3);
	// The second take's file reaches the change, to the block.
	const double end = starts[1] - offsets[1] + double (read[1].frames) / 48000.;
	EXPECT_NEAR (end, at, 0.05) << "the frames up to the change are in the take";
	EXPECT_LT (read[1].frames, read[0].frames - 48000);
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
}

// The device drops a stretch of frames (not a whole number of blocks)
// while two inputs record: every take holds exactly that many frames of
// silence, in one run where they were lost, and every other frame is its
// input's counter at its own place (the frames after the gap keep their
// positions); both takes have one length, each reports the gap, and the
// user is told once, in the words of its cause.
TEST (LiveTakes, FramesTheDeviceSkippedAreSilenceOfExactlyTheirLength)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_SKIP", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	std::ifstream gapsIn (folder.path () / "gaps.txt");
	int64 firstLength = -1;
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		const int64 frames = read[i].frames, silent = read[i].silent, runs = read[i].runs,
		            misplaced = read[i].misplaced, foreign = read[i].foreign;
		int64 gap = -1;
		gapsIn >> gap;
		if (firstLength < 0)
			firstLength = frames;
		EXPECT_EQ (frames, firstLength) << "one length";
		EXPECT_GT (frames, 48000 * 2);
		EXPECT_EQ (silent, kTakeRunSkipped);
		EXPECT_EQ (runs, 1);
		EXPECT_EQ (misplaced, 0);
		EXPECT_EQ (foreign, 0);
		EXPECT_EQ (gap, kTakeRunSkipped);
	}
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()),
	           "Recording: the audio device skipped samples; the takes hold silence there.\n");
}

namespace {

/** A client of a real server writing the stand-in server's counter into
 * the program's input ports: port p's frame k is counterSample (p, k), k
 * counting the frames of the cycles this client ran. Its ports are
 * connected to "Velora Dozu:in_P" as soon as the program's client has them. */
class TakeRunCounterClient
{
public:
	TakeRunCounterClient (const Jack::Library& library, int32 ports) : jack (library)
	{
		uint32 status = 0;
		client = jack.clientOpen (("vdtest counter " + std::to_string (::getpid ())).c_str (), Jack::kNoStartServer, &status);
		if (!client)
			return;
		for (int32 p = 0; p < ports; p++)
			outs.push_back (jack.portRegister (client, ("out_" + std::to_string (p + 1)).c_str (), Jack::kAudioType,
			                                   Jack::kPortIsOutput, 0));
		jack.setProcessCallback (client, &TakeRunCounterClient::process, this);
		jack.activate (client);
		connector = std::thread ([this] {
			std::vector<bool> connected (outs.size (), false);
			while (!done.load ())
			{
				for (size_t p = 0; p < outs.size (); p++)
					if (!connected[p])
					{
						const std::string to = "Velora Dozu:in_" + std::to_string (p + 1);
						// 0, or EEXIST: the connection is there.
						const int result = jack.portByName (client, to.c_str ())
						                       ? jack.connect (client, jack.portName (outs[p]), to.c_str ())
						                       : -1;
						connected[p] = result == 0 || result == EEXIST;
					}
				std::this_thread::sleep_for (std::chrono::milliseconds (20));
			}
		});
	}
	~TakeRunCounterClient ()
	{
		done.store (true);
		if (connector.joinable ())
			connector.join ();
		if (client)
		{
			jack.deactivate (client);
			jack.clientClose (client);
		}
	}
	TakeRunCounterClient (const TakeRunCounterClient&) = delete;
	TakeRunCounterClient& operator= (const TakeRunCounterClient&) = delete;

private:
	static int process (Jack::Frames frames, void* arg)
	{
		auto& me = *static_cast<TakeRunCounterClient*> (arg);
		for (size_t p = 0; p < me.outs.size (); p++)
		{
			auto* out = static_cast<float*> (me.jack.portGetBuffer (me.outs[p], frames));
			for (Jack::Frames k = 0; k < frames; k++)
				out[k] = EngineTest::FakeJackServer::counterSample (int32 (p), me.delivered + k);
		}
		me.delivered += frames;
		return 0;
	}

	const Jack::Library& jack;
	Jack::Client* client = nullptr;
	std::vector<Jack::Port*> outs;
	int64 delivered = 0; ///< the process thread's
	std::atomic<bool> done {false};
	std::thread connector;
};

/** Processes that keep a processor busy each, for as long as they live. */
struct TakeRunBusy
{
	explicit TakeRunBusy (int32 count)
	{
		for (int32 i = 0; i < count; i++)
		{
			char sh[] = "/bin/sh", c[] = "-c", loop[] = "while :; do :; done";
			char* argv[] = {sh, c, loop, nullptr};
			pid_t pid = 0;
			if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0)
				pids.push_back (pid);
		}
	}
	~TakeRunBusy ()
	{
		for (pid_t pid : pids)
		{
			::kill (pid, SIGKILL);
			int status = 0;
			::waitpid (pid, &status, 0);
		}
	}
	TakeRunBusy (const TakeRunBusy&) = delete;
	TakeRunBusy& operator= (const TakeRunBusy&) = delete;

	std::vector<pid_t> pids;
};

} // namespace

// Figures, not a check (under load they depend on the machine; run on
// request with --gtest_also_run_disabled_tests): the program records 16
// inputs (or VD_TAKERUN_INPUTS; VD_TAKERUN_BLOCK and VD_TAKERUN_BUSY pick
// one run) of a real JACK server (dummy backend, cycling at 64 and at 256
// frames) for ten seconds, while a client writes a counter into its ports
// and one, four or eight busy processes run beside it. libsndfile reads
// every take against the counter; printed per run: the inputs whose take
// has no misplaced frame (no step of the counter, no sample of another
// input, the one length of all), the steps and foreign samples, the gap
// frames the program reported, the server's xruns on our client and on all
// clients while recording and in the whole run (the program's start-up and
// the making of its tracks included).
TEST (LiveTakes, DISABLED_JackServerTakesBesideBusyProcessesFigures)
{
	const int32 asked = std::atoi (takeRunEnv ("VD_TAKERUN_INPUTS"));
	const int32 inputs = asked > 0 ? asked : 16;
	const int32 onlyBlock = std::atoi (takeRunEnv ("VD_TAKERUN_BLOCK")), onlyBusy = std::atoi (takeRunEnv ("VD_TAKERUN_BUSY"));
	for (const int32 block : {64, 256})
		for (const int32 busy : {1, 4, 8})
		{
			if ((onlyBlock > 0 && block != onlyBlock) || (onlyBusy > 0 && busy != onlyBusy))
				continue;
			SCOPED_TRACE (testing::Message () << block << " frames, " << busy << " busy");
			EngineTest::JackdServer server (inputs, 2, block);
			if (!server.ready)
				GTEST_SKIP () << "no JACK server at the period here";
			TakeRunCounterClient counter (*server.jack, inputs);
			TakeRunBusy load (busy);
			vdtest::TempFolder folder;
			const auto [status, output] =
			    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()},
			                     {"VD_TAKERUN_JACKD", std::to_string (inputs)},
			                     {"VD_TAKERUN_JACKD_LOG", server.log}});
			ASSERT_EQ (status, 0) << output;
			const std::vector<std::string> takes = takeRunListed (folder.path ());
			ASSERT_EQ (takes.size (), size_t (inputs));
			const std::vector<TakeRunRead> read = takeRunRead (takes);
			ASSERT_EQ (read.size (), takes.size ());
			int64 clean = 0, steps = 0, wrong = 0, gaps = 0;
			for (const TakeRunRead& r : read)
			{
				clean += r.steps == 0 && r.wrong == 0 && r.frames == read[0].frames;
				steps += r.steps;
				wrong += r.wrong;
			}
			std::ifstream gapIn (folder.path () / "gaps.txt");
			for (int64 g = 0; gapIn >> g;)
				gaps += g;
			int64 oursRecording = -1, allRecording = -1;
			std::ifstream (folder.path () / "xruns.txt") >> oursRecording >> allRecording;
			std::printf ("JACK takes: %d frames, %d busy: %lld of %d inputs without a misplaced frame; "
			             "%lld steps, %lld foreign samples, %lld gap frames, %.2f s; xruns while recording: ours %lld, "
			             "all %lld; in the whole run: ours %lld, all %lld\n",
			             block, busy, (long long) clean, inputs, (long long) steps, (long long) wrong, (long long) gaps,
			             double (read[0].frames) / 48000., (long long) oursRecording, (long long) allRecording,
			             (long long) server.xrunsOf ("Velora Dozu"), (long long) server.xrunsOf (""));
			std::fflush (stdout);
		}
}

// A click on the port matrix's use column that takes a track's input away:
// the alert telling so waits for the user's OK. It waited inside
// the click's graph edit, so the engine stood still as long as the user
// read it (the monitoring silent, the armed tracks' input lost past the
// hold of four seconds, the pre-record silent there); it comes once the
// edit has ended. The armed tracks' takes reach back over the click and the
// alert (ten seconds of pre-record): every frame of their input, at its own
// position, one length, nothing told but the alert.
TEST (LiveTakes, APortClickWhoseAlertWaitsLeavesThePreRecordWhole)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_PORT_CLICK", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	std::ifstream portAlerts (folder.path () / "portalerts.txt");
	std::string told;
	std::getline (portAlerts, told);
	EXPECT_NE (told.find ("This track records from an input the audio interface does not have"), std::string::npos)
	    << told;
	int64 overflows = -1;
	std::ifstream (folder.path () / "overflows.txt") >> overflows;
	EXPECT_EQ (overflows, 0) << "no block past the hold";
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_GT (read[i].frames, 48000 * 6) << "the pre-record reaches back over the click";
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].wrong, 0) << "no silence, no other input";
		EXPECT_EQ (read[i].steps, 0) << "no frame missing";
	}
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "") << "no loss told";
}

// Every input switched off in the port matrix and at once on again with
// the device running, then the record key at once, the pre-record reaching
// back over the switch: the channels made ahead of the rebuild start
// together on the block after it, with their ports' input, so every take
// of the punch-in starts on one device sample, all of one length, each its
// own input's counter without a frame missing or a frame of silence, and
// nothing is told. 128 inputs: the sanitizer build ends the switch's stop
// between the channels made (the optimised one makes them all within one
// slice); made ahead without their rings' history begun anew, the rings
// began apart and the takes held 43,206 to 161,222 frames of pre-record.
// A machine too loaded for the engine to catch up on the input it kept
// while the switch stood it still (the sanitizer build beside a load of 40
// to 60: the catch-up fed fewer blocks than the device delivered) runs
// past the input hold: the pre-record then holds silence there, and that
// is told once. The takes still start on one device sample: one length,
// one last frame, the same silence in every take, every other frame its
// own input's at its own place.
TEST (LiveTakes, EveryInputSwitchedOnAtOnceRecordsFromOneDeviceSample)
{
	constexpr int32 kInputs = 128;
	vdtest::TempFolder folder;
	const auto [status, output] = takeRunProgram (
	    {{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_INPUTS_ON", std::to_string (kInputs)}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	int64 overflows = -1, sliced = -1;
	double offMs = -1, onMs = -1, longestMs = -1;
	std::ifstream (folder.path () / "overflows.txt") >> overflows >> sliced >> offMs >> onMs >> longestMs;
	EXPECT_GE (overflows, 0);
	std::printf ("[inputs on] %d inputs switched off and on: %lld stops sliced; off %.0f ms, on %.0f ms of the main "
	             "thread, the switch-on's longest stop %.0f ms, %lld blocks past the hold\n",
	             kInputs, (long long) sliced, offMs, onMs, longestMs, (long long) overflows);
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), size_t (kInputs));
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	const bool pastHold = overflows > 0;
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_GT (read[i].frames, 48000) << "the take and its pre-record";
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].lastCount, read[0].lastCount) << "one last frame";
		EXPECT_EQ (read[i].foreign, 0) << "no other input";
		EXPECT_EQ (read[i].misplaced, 0) << "no frame missing: silence keeps the take on time";
		if (pastHold)
		{
			EXPECT_EQ (read[i].silent, read[0].silent) << "the same silence in every take";
			EXPECT_EQ (read[i].runs, read[0].runs) << "the same silence in every take";
			EXPECT_EQ (read[i].wrong, read[i].silent) << "every other frame its own input's";
		}
		else
		{
			EXPECT_EQ (read[i].silent, 0) << "no silence";
			EXPECT_EQ (read[i].wrong, 0) << "no other input";
			EXPECT_EQ (read[i].steps, 0) << "no frame missing";
		}
	}
	if (pastHold)
	{
		// Told in the recording's one notice of its losses: the pre-record's
		// line, and the recording's where the hold ran out after the
		// punch-in as well (the notice shown again with both).
		EXPECT_GT (read[0].silent, 0) << "the blocks past the hold are silence in the pre-record";
		const std::string told = TakeRunAlerts::read (folder.path ());
		std::istringstream lines (told);
		std::set<std::string> texts;
		for (std::string line; std::getline (lines, line);)
			texts.insert (line);
		EXPECT_TRUE (texts.count (KPXRecorder::kStoodStillBeforeMessage)) << told;
		texts.erase (KPXRecorder::kStoodStillBeforeMessage);
		texts.erase (KPXRecorder::kStoodStillMessage);
		EXPECT_TRUE (texts.empty ()) << "only the stops of processing told: " << told;
	}
	else
		EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "") << "no loss told";
}

// Figures: how long single edits stand the engine still with 128 and 256
// armed inputs on the running device (VD_TAKERUN_INPUTS: those alone), the
// tracks recording or armed, against the input hold at that many inputs;
// an alert an edit brings is read for five seconds of input.
TEST (LiveTakes, DISABLED_SingleEditsStandStillFigures)
{
	const int32 asked = std::atoi (takeRunEnv ("VD_TAKERUN_INPUTS"));
	for (const int32 inputs : {128, 256})
	{
		if (asked > 0 && inputs != asked)
			continue;
		vdtest::TempFolder folder;
		const auto [status, output] = takeRunProgram (
		    {{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_EDIT_FIGURES", std::to_string (inputs)}});
		EXPECT_EQ (status, 0) << output;
		std::printf ("%d inputs, the hold %.0f ms: edit, state, stand ms, end ms, stops, sliced, past the hold, "
		             "main thread ms\n",
		             inputs, double (KpxProcessRoot::inputHoldFrames (inputs, 48000.)) * 1000. / 48000.);
		std::ifstream in (folder.path () / "edits.txt");
		for (std::string line; std::getline (in, line);)
			std::printf ("  %s\n", line.c_str ());
		std::ifstream gapsIn (folder.path () / "gaps.txt");
		int64 gaps = 0;
		for (int64 g = 0; gapsIn >> g;)
			gaps += std::max<int64> (g, 0);
		std::printf ("  takes: %zu, gap frames %lld\n", takeRunListed (folder.path ()).size (), (long long) gaps);
		std::fflush (stdout);
	}
}

// The record key pressed while a graph edit stands the engine still (the
// port handler's bus assignment, an arming: their ends came at the main
// loop's next idle step, under load up to a second after the punch-in, and
// every take opened with that much silence, told as a stop of processing):
// the recording waits for the edit to end, then starts, and every take
// holds its input's frames from its first frame, one length, no gap,
// nothing told.
TEST (LiveTakes, ARecordStartWaitsForAGraphEditSoTheTakesOpenWhole)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_EDIT_AT_START", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	EXPECT_EQ (output.find ("No track was armed"), std::string::npos) << "the tracks were armed before the key";
	int32 held = -1, ranOut = -1;
	std::ifstream (folder.path () / "held.txt") >> held >> ranOut;
	EXPECT_EQ (held, 1) << "the start waited for the edit";
	if (ranOut == 1 && !TakeRunAlerts::read (folder.path ()).empty ())
	{
		// The test's step that ends the edit came after the wait's limit
		// and after the input kept meanwhile ran out (a loaded machine):
		// the takes hold silence there, and the user is told
		// (AGraphEditOutlastingTheRecordStartsWaitIsTold).
		EXPECT_EQ (TakeRunAlerts::read (folder.path ()),
		           "Recording: processing stopped for a change of the mixer; the takes hold silence there.\n");
		return;
	}
	// The step may come after the wait's limit (a loaded machine): the
	// recording then began with the edit open, and the input kept
	// meanwhile leaves the takes whole all the same.
	EXPECT_TRUE (ranOut == 0 || ranOut == 1);
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	std::ifstream gapsIn (folder.path () / "gaps.txt");
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		int64 gap = -1;
		gapsIn >> gap;
		EXPECT_GT (read[i].frames, 48000 * 2);
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].stated, read[i].held);
		EXPECT_EQ (gap, 0);
		EXPECT_EQ (read[i].wrong, 0) << "no silence";
		EXPECT_EQ (read[i].steps, 0) << "no repeat, no frame missing";
	}
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
}

// A graph edit that outlasts the record start's wait (the main loop's idle
// step that ends it came later than kRecordStartHoldLimit, a machine under
// load) and the input the engine keeps meanwhile: the recording starts when
// the wait runs out, while the engine still stands, and the takes hold the
// kept input, then silence from where it ran out until the edit ends.
// Never silently: the user is told once that processing stood still, and
// every take is the same length, its input's frames exact around the
// silence. (An edit within the hold costs the takes nothing.)
TEST (LiveTakes, AGraphEditOutlastingTheRecordStartsWaitIsTold)
{
	vdtest::TempFolder folder;
	const auto [status, output] = takeRunProgram (
	    {{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_EDIT_AT_START", "outlasting"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	EXPECT_EQ (output.find ("No track was armed"), std::string::npos) << "the tracks were armed before the key";
	int32 held = -1, ranOut = -1;
	std::ifstream (folder.path () / "held.txt") >> held >> ranOut;
	EXPECT_EQ (held, 1) << "the start waited for the edit";
	EXPECT_EQ (ranOut, 1) << "the wait ran out";
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	std::ifstream gapsIn (folder.path () / "gaps.txt");
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		int64 gap = -1;
		gapsIn >> gap;
		EXPECT_EQ (read[i].frames, read[0].frames) << "one length";
		EXPECT_EQ (read[i].stated, read[i].held);
		EXPECT_GT (gap, 0) << "the take holds silence where the kept input ran out";
		EXPECT_EQ (read[i].wrong, gap) << "its input's frames around the silence";
	}
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()),
	           "Recording: processing stopped for a change of the mixer; the takes hold silence there.\n");
}

// Every input of the live project records through its compact record step
// while its track reads the input's recorder, the monitoring of a track
// switched on and another track's fader moved mid-take included: nearly
// every block of every input channel is the step's, the monitoring track
// hears its input, and every take holds its input's counter, frame after
// frame.
TEST (LiveTakes, EveryInputOfTheLiveProjectRecordsThroughItsCompactStep)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_COMPACT", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	std::ifstream compact (folder.path () / "compact.txt");
	int32 seen = 0;
	for (int64 blocks = 0, steps = 0; compact >> blocks >> steps; seen++)
	{
		SCOPED_TRACE (seen);
		EXPECT_GT (blocks, 48000 * 3 / 2 / 512) << "a second and a half of blocks";
		// A change of what the steps rely on (the fader) runs one block of
		// each input the units' way; an idle step's refresh may run another.
		EXPECT_GE (steps, blocks - 8) << "the input's blocks are its compact step's";
	}
	EXPECT_EQ (seen, 4);
	int64 heard = 0, heardCounter = 0;
	std::ifstream (folder.path () / "heard.txt") >> heard >> heardCounter;
	EXPECT_GT (heard, 0);
	EXPECT_GT (heardCounter, 0) << "the monitoring track's meter shows its input";
	const std::vector<std::string> takes = takeRunListed (folder.path ());
	ASSERT_EQ (takes.size (), 4u);
	const std::vector<TakeRunRead> read = takeRunRead (takes);
	ASSERT_EQ (read.size (), takes.size ());
	for (size_t i = 0; i < takes.size (); i++)
	{
		SCOPED_TRACE (takes[i]);
		EXPECT_GT (read[i].frames, 48000 * 2);
		EXPECT_EQ (read[i].steps, 0) << "no silence, no repeat, no frame missing";
		EXPECT_EQ (read[i].wrong, 0);
	}
	EXPECT_EQ (TakeRunAlerts::read (folder.path ()), "");
}

// Armed tracks whose project closes and opens again with nothing recorded
// leave no file of no frames behind, and their takes number on without gaps.
// A program killed between takes leaves the armed tracks' next takes
// prepared (a header, no frame) in the Audio folder. The next open removes
// them (and prepares none: its tracks open disarmed), and once armed again
// the next takes use their numbers again; the takes with frames stay:
// the project's own, one nobody names, and one a kill left right after its
// first bytes of sound with its header still stating none.
TEST (LiveTakes, TakesPreparedBeforeAKillGoAtTheNextOpenTakesWithFramesStay)
{
	vdtest::TempFolder folder;
	const std::filesystem::path audio = folder.path () / "Gig" / "Audio";
	{
		const auto [status, output] =
		    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_BETWEEN", "kill"}});
		ASSERT_TRUE (std::filesystem::exists (folder.path () / "prepared.txt")) << output;
		EXPECT_EQ (status, -1) << output;
	}
	std::vector<std::string> takes, left;
	for (const std::string& name : vdtest::fileNamesIn (audio))
		(name.find ("_01.wav") != std::string::npos ? takes : left).push_back (name);
	ASSERT_EQ (takes.size (), size_t (kTakeRunInputs));
	ASSERT_EQ (left.size (), size_t (kTakeRunInputs)) << "the next takes prepared";
	for (const std::string& name : left)
		EXPECT_NE (name.find ("_02.wav"), std::string::npos) << name;
	std::filesystem::copy_file (audio / takes[0], audio / "Stray take.wav");
	std::filesystem::copy_file (audio / left[0], audio / "Half take.wav");
	std::ofstream (audio / "Half take.wav", std::ios::binary | std::ios::app) << std::string (3, '\x01');

	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_BETWEEN", "reopen"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	std::vector<std::string> files, prepared;
	{
		std::ifstream in (folder.path () / "folder.txt");
		for (std::string line; std::getline (in, line);)
			files.push_back (line);
		std::ifstream next (folder.path () / "prepared.txt");
		for (std::string line; std::getline (next, line);)
			prepared.push_back (line);
	}
	EXPECT_EQ (prepared, left) << "the next takes under the numbers the left ones had";
	std::vector<std::string> expected = takes;
	expected.insert (expected.end (), prepared.begin (), prepared.end ());
	expected.insert (expected.end (), {"Half take.wav", "Stray take.wav"});
	std::sort (expected.begin (), expected.end ());
	EXPECT_EQ (files, expected) << output;
}

TEST (LiveTakes, ClosingAndOpeningWithArmedTracksLeavesNoEmptyTakes)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_OPEN_CLOSE", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Tracks armed one after the other in the program, the automatic
// monitoring switching each as it is armed, and the record key pressed
// right after the last: every take holds what its input delivered before
// the record key, up to the ten seconds set (here the four and more the
// device ran), the track armed three seconds earlier as much as the one
// armed last. (Arming was thought to empty the rings of the tracks armed
// before; what cut the big session's pre-record was the device's dropouts
// under the arming's load.)
TEST (LiveTakes, TracksArmedOneAfterTheOtherHoldEverySecondTheirInputsDelivered)
{
	vdtest::TempFolder folder;
	const auto [status, output] =
	    takeRunProgram ({{"VD_TAKERUN_FOLDER", folder.path ().string ()}, {"VD_TAKERUN_ARM_ORDER", "1"}});
	ASSERT_EQ (status, 0) << output;
	ASSERT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	std::vector<TakeRunLine> takes;
	std::ifstream in (folder.path () / "takes.txt");
	for (std::string line; std::getline (in, line);)
	{
		TakeRunLine take;
		std::istringstream fields (line);
		std::getline (fields, take.file, '\t');
		fields >> take.start >> take.offset;
		takes.push_back (take);
	}
	double armed = 0;
	std::ifstream (folder.path () / "armed.txt") >> armed;
	ASSERT_EQ (takes.size (), size_t (kTakeRunInputs));
	for (const TakeRunLine& take : takes)
	{
		SCOPED_TRACE (take.file);
		// The three seconds between the armings and the second before
		// (the device may run behind the clock on a loaded machine).
		EXPECT_GE (take.offset, 3.5) << "armed at " << armed << " s";
		EXPECT_LE (take.offset, 10.0) << "at most the seconds set";
		EXPECT_NEAR (take.offset, takes[0].offset, 0.5 / 48000) << "one pre-record: both inputs ran as long";
	}
}
