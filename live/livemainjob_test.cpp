// The live edition's main job from its main window, headless: the dummy
// driver with N inputs and a stereo output, a new project in a chosen
// folder with one track per input, record data entered in the record
// panel, every track armed, the record key punching in while the clock
// runs and the stop key punching out, twice (the second time after a
// locate to 5 s), the project saved by the edition timer once the
// recording stopped, the program quit, and a second run that reopens the
// project from the start view's recent list. libsndfile, exiftool and
// python3-soundfile read the takes: named from the record data in the
// audio folder, every frame of their input from the punch-in to the stop,
// the record data in bext and iXML, the mixdown as the routed sum of the
// takes, the same takes after reopening. Once more with a device that comes
// late at the second start (held from before the locate until every track
// records): the second takes still start at their punch-in's frame.
#include "live/livedummytestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fdefaults.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/bus/kpxoptrack.h"
#include "mixer/kpxaudiochannel.h"
#include "engine/signal/kpxpanlaw.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "transport/tgtransport.h"
#include "transport/clock/thostclock.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimedomain.h"
#include "live/ppathlistdef.h"
#include "live/vxmixdown.h"
#include "live/vxrecorddata.h"
#include "live/vxrecordpanelcontroller.h"
#include "model/context/meditcontext.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "ui/controls/umatrixview.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/uvalue.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

/** The device's rate: the mixdown's own, so the mix is not resampled. */
constexpr double kMainJobRate = 44100.;
/** How long one wait of the stage may take, in seconds of the paced clock,
 * before it fails: only a hang, never a slow machine, should reach it. */
constexpr double kMainJobWaitBound = 120.;

/** The record side of the mixer's i-th audio channel, or null. */
KpxChannelRecord* mainJobChannelRecord (int32 index)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	auto* channel = mixer ? FCast<KPXAudioChannel> (mixer->getAudioChannel (index)) : nullptr;
	return channel ? &channel->getRecord () : nullptr;
}

using MainJobPace = livetest::DevicePace;

const char8* mainJobEnv (const char8* name)
{
	const char8* value = std::getenv (name);
	return value ? value : "";
}

/** The latencies the device reports (frames): "VD_MAINJOB_LATENCY" holds
 * "input output"; none without it. */
std::pair<int32, int32> mainJobLatencies ()
{
	std::pair<int32, int32> latencies {0, 0};
	std::istringstream (mainJobEnv ("VD_MAINJOB_LATENCY")) >> latencies.first >> latencies.second;
	return latencies;
}

/** The dummy driver with that many inputs at the main job's rate. */
void mainJobDummyDriver (int32 inputs)
{
	const auto [input, output] = mainJobLatencies ();
	livetest::useSteppedDummy (inputs, kMainJobRate, input, output);
}

/** The names of the project's audio tracks, in order. */
std::vector<std::string> mainJobTracks ()
{
	std::vector<std::string> names;
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			names.push_back (String (track->getNodeName ()).text8 ());
	return names;
}

std::vector<std::string> mainJobExpectedTracks (int32 count)
{
	std::vector<std::string> names;
	for (int32 i = 1; i <= count; i++)
	{
		char name[24];
		std::snprintf (name, sizeof name, "Track %03d", i);
		names.push_back (name);
	}
	return names;
}

/** A take as the project shows it: its file, its track (the input it
 * records), where it lies on the track (punch-in to stop) and where the
 * punch-in lies in the file (offset: the pre-record before it); in and out
 * are the device positions of what sounded at the punch-in and at the stop
 * (the input's latency after their engine times). */
struct MainJobTake
{
	std::string file;
	int32 track = 0;
	double start = 0, end = 0, offset = 0;
	int64 in = 0, out = 0;
};

/** The takes of the audio tracks of the active project: track by track,
 * each track's in the order of its events. */
std::vector<MainJobTake> mainJobTakes ()
{
	std::vector<MainJobTake> takes;
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MDataNode* list = root ? root->getTrackList () : nullptr;
	int32 index = 0;
	for (int32 i = 0; list && i < list->countChildren (); i++)
	{
		auto* track = FCast<MAudioTrackEvent> (list->childAt (i));
		if (!track)
			continue;
		MDataNode* events = track->getChildNode ();
		for (int32 e = 0; events && e < events->countChildren (); e++)
		{
			auto* event = FCast<MAudioEvent> (events->childAt (e));
			PAudioClip* clip = event ? event->getClip () : nullptr;
			char16 path[IPath2::kPathBufferSize] = {};
			if (!clip || !clip->getPath () || clip->getPath ()->getFullPathText (path) != kResultOk)
				continue;
			MainJobTake take;
			take.file = String (path).text8 ();
			take.track = index;
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
			take.start = context->getGlobalStart (event);
			take.end = context->getGlobalEnd (event);
			take.offset = context->getGlobalOffset (event);
			takes.push_back (take);
		}
		index++;
	}
	return takes;
}

/** What libsndfile (python3-soundfile) reads of a take of the dummy's
 * counter signal on the given input: the frames from the punch-in (the
 * punch-in's offset in the file, the pre-record before it) to the file's
 * end, the frames of another input and the steps of the position other than
 * one frame in the whole file, and the device positions (mod 2^16) at the
 * punch-in and at the file's last frame. */
std::vector<std::string> mainJobReadTakes (const std::vector<MainJobTake>& takes)
{
	std::vector<std::string> args = {
	    "/usr/bin/python3", "-c",
	    "import sys, soundfile, numpy as np\n"
	    "a = sys.argv[1:]\n"
	    "for path, pin, offset in zip (a[0::3], a[1::3], a[2::3]):\n"
	    "  d, r = soundfile.read (path, dtype='float64', always_2d=True)\n"
	    "  x = np.rint (d[:, 0] * 8388608).astype (np.int64) + 8388608\n"
	    "  p = x & 65535\n"
	    "  wrong = int ((x >> 16 != int (pin)).sum ())\n"
	    "  steps = int ((np.diff (p) % 65536 != 1).sum ())\n"
	    "  take = p[int (round (float (offset) * r)):]\n"
	    "  print (len (take), wrong, steps, int (take[0]) if len (take) else -1, int (take[-1]) if len (take) else -1)\n"};
	for (size_t i = 0; i < takes.size (); i++)
	{
		args.push_back (takes[i].file);
		args.push_back (std::to_string (takes[i].track));
		args.push_back (std::to_string (takes[i].offset));
	}
	const auto [status, output] = vdtest::runProgram (args);
	EXPECT_EQ (status, 0) << output;
	std::vector<std::string> lines;
	std::istringstream in (output);
	for (std::string line; std::getline (in, line);)
		lines.push_back (line);
	return lines;
}

/** What the reader must find: every frame from the punch-in to the stop,
 * on its own input, without a step, and the file ending with the stop's
 * frame (nothing recorded past the punch-out). */
std::string mainJobExpectedRead (const MainJobTake& take)
{
	return std::to_string (take.out - take.in) + " 0 0 " + std::to_string (take.in & 65535) + " " +
	       std::to_string ((take.out - 1) & 65535);
}

/** What libsndfile reads of the mixdown against the routed sum of the
 * takes: each take's frames from its punch-in to its stop at its place in
 * the project (the mix starts at the first), added and scaled by the gain
 * on both sides of the stereo output, kept to 24 bits. Answers "channels
 * rate subtype", the frames and the largest difference in steps of 24
 * bits. */
struct MainJobMix
{
	std::string format;
	int64 frames = -1, worst = -1;
};
MainJobMix mainJobReadMix (const std::string& mix, const std::vector<MainJobTake>& takes, double gain)
{
	std::vector<std::string> args = {
	    "/usr/bin/python3", "-c",
	    "import sys, soundfile, numpy as np\n"
	    "m, r = soundfile.read (sys.argv[1], dtype='float64', always_2d=True)\n"
	    "gain = float (sys.argv[2]); a = sys.argv[3:]\n"
	    "first = min ([int (round (float (s) * r)) for s in a[1::4]] or [0])\n"
	    "e = np.zeros (len (m))\n"
	    "for path, start, end, offset in zip (a[0::4], a[1::4], a[2::4], a[3::4]):\n"
	    "  d, _ = soundfile.read (path, dtype='float64', always_2d=True)\n"
	    "  at = int (round (float (start) * r)) - first; n = int (round ((float (end) - float (start)) * r))\n"
	    "  k = int (round (float (offset) * r))\n"
	    "  part = d[k:k + n, 0][:max (0, len (e) - at)]\n"
	    "  e[at:at + len (part)] += part\n"
	    "e = np.rint (np.clip (e * gain, -1, 1 - 2.0 ** -23) * 8388608) / 8388608\n"
	    "worst = np.abs (m - e[:, None]).max () * 8388608 if m.size else -1\n"
	    "print (m.shape[0], m.shape[1], r, soundfile.info (sys.argv[1]).subtype, int (np.ceil (worst)))\n",
	    mix};
	char gainText[32];
	std::snprintf (gainText, sizeof gainText, "%.17g", gain);
	args.push_back (gainText);
	for (const MainJobTake& take : takes)
	{
		args.push_back (take.file);
		for (double value : {take.start, take.end, take.offset})
		{
			char text[32];
			std::snprintf (text, sizeof text, "%.17g", value);
			args.push_back (text);
		}
	}
	const auto [status, output] = vdtest::runProgram (args);
	EXPECT_EQ (status, 0) << output;
	std::istringstream in (output);
	MainJobMix read;
	std::string channels, rate, subtype;
	in >> read.frames >> channels >> rate >> subtype >> read.worst;
	read.format = channels + " " + rate + " " + subtype;
	return read;
}

/** The takes as the record stage leaves them for the reopen stage. */
void mainJobWriteTakes (const std::string& path, const std::vector<MainJobTake>& takes)
{
	std::ofstream out (path);
	out.precision (17);
	for (const MainJobTake& take : takes)
		out << take.file << '\t' << take.track << '\t' << take.start << '\t' << take.end << '\t' << take.offset << '\t' << take.in << '\t'
		    << take.out << '\n';
}

std::vector<MainJobTake> mainJobReadTakeList (const std::string& path)
{
	std::vector<MainJobTake> takes;
	std::ifstream in (path);
	for (std::string line; std::getline (in, line);)
	{
		MainJobTake take;
		std::istringstream fields (line);
		std::getline (fields, take.file, '\t');
		fields >> take.track >> take.start >> take.end >> take.offset >> take.in >> take.out;
		takes.push_back (take);
	}
	return takes;
}

/** Hears whether the object it watches went (its last reference dropped). */
struct MainJobGoneWatch : FObject
{
	FObject* watched = nullptr;
	bool gone = false;
	void watch (FObject* object)
	{
		watched = object;
		object->addDependent (this);
	}
	void update (FUnknown*, int32 message) override { gone = gone || message == IDependent::kDestroyed; }
	/** A watched object still there hears this watch no more. */
	~MainJobGoneWatch () override
	{
		if (watched && !gone)
			watched->removeDependent (this);
	}
};

/** Run 1: N input channels, a new project in the chosen folder with one
 * track per input, saved by the edition timer after a recording stopped;
 * the run's mixer watched by the watch given. */
void mainJobRecordStage (int32 inputs, const std::string& folder, bool late, MainJobGoneWatch* mixerWatch = nullptr)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Concert";
	std::filesystem::create_directories (project);
	const std::string file = project + "/Concert.vxpr";
	run.chooser.answers = {project};
	mainJobDummyDriver (inputs);
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		// One mono input channel per input of the interface.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		EXPECT_TRUE (mixer);
		if (!mixer)
			return true;
		if (mixerWatch)
			mixerWatch->watch (mixer);
		EXPECT_EQ (mixer->getInputChannelCount (), inputs);
		// "New Project..." in the start view: the chosen folder, one track
		// per input.
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		EXPECT_EQ (mainJobTracks (), mainJobExpectedTracks (inputs));
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kHasActiveProject), 1);
		// The folder names the production; the record panel takes the
		// artist, the engineer and the director.
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_TRUE (data);
		if (!data)
			return true;
		EXPECT_EQ (std::string (String (data->getProduction ()).text8 ()), "Concert");
		auto panel = adoptPtr (new VXRecordPanelController (data));
		for (const auto& [name, text] : {std::pair<const char8*, const char16*> {"artist", u"Band"},
		                                 {"engineer", u"Ed"}, {"director", u"Di"}})
			panel->findValue (name)->setText (text, true);
		// The takes are named after the production and the artist.
		for (const char8* name : {"productionInFileName", "artistInFileName"})
			panel->findValue (name)->setValueAndNotify (1);
		// 24-bit takes hold the counter signal exactly.
		EXPECT_TRUE (KpxDeck::getInstance () && KpxDeck::getInstance ()->setBitDepth (24));
		return true;
	});
	// The transport runs on the system clock; the stepped device keeps up
	// with it, block by block, so no frame is dropped. It runs from the
	// project's start on, as an interface does: started only after the
	// record key, a loaded machine's first blocks came up to 1.9 s after the
	// punch-in, and every take began that late (frames no device had
	// delivered yet, a fault of the run, not of the program).
	MainJobPace pace (kMainJobRate);
	MainJobPace::current () = &pace;
	auto runFrom = std::make_shared<double> (-1);
	run.script.add ([&, runFrom] {
		pace.catchUp ();
		if (*runFrom < 0)
			*runFrom = pace.elapsed ();
		const bool runs = KpxProcessRoot::instance ()->countProcessedBlocks () > 0;
		const bool late = pace.elapsed () > *runFrom + kMainJobWaitBound;
		EXPECT_FALSE (late) << "the engine never ran a block";
		return runs || late;
	});
	run.script.add ([&] {
		pace.catchUp ();
		// Each track has a mixer channel of its own (from the idle step on).
		EXPECT_EQ (KPXMixerDevice::getInstance ()->getAudioChannelCount (), inputs);
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_EQ (std::string (String (data->getArtist ()).text8 ()), "Band");
		EXPECT_EQ (std::string (String (data->getEngineer ()).text8 ()), "Ed");
		// Every track armed by the edition's command.
		auto arm = adoptPtr (new GAction ("Edit", "Record Enable All Tracks"));
		EXPECT_GT (arm->interpret (true), 0);
		for (int32 i = 0; i < inputs; i++)
			EXPECT_EQ (mainJobChannelRecord (i) ? mainJobChannelRecord (i)->getRecordEnable () : -1, 1) << i;
		// The record key: the transport starts where it stands and punches in.
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	// The takes of the recordings so far, with the device positions of
	// their punch-ins and stops (the engine's clock is tied again at every
	// start).
	std::vector<MainJobTake> recorded;
	auto settingsLooked = std::make_shared<bool> (false);
	const auto addRecording = [&] (double seconds) {
		// Each wait gives up (and fails) only after a bound of its own from
		// its first step: a loaded machine takes what it takes, and 64
		// inputs under the sanitizers went past one bound for the whole run.
		auto punchWaitFrom = std::make_shared<double> (-1);
		run.script.add ([&, punchWaitFrom] {
			pace.catchUp ();
			TGTransport* transport = TGTransport::current ();
			if (*punchWaitFrom < 0)
				*punchWaitFrom = pace.elapsed ();
			const bool late = pace.elapsed () > *punchWaitFrom + kMainJobWaitBound;
			EXPECT_FALSE (late) << "the transport never punched in";
			return (transport && transport->isRecording ()) || late;
		});
		// The transport's time runs from the end of its start latency, and
		// after a locate only once the disk tracks are ready there: how long
		// that takes on a loaded machine is the machine's. The take's length
		// is the transport's time from the punch-in, so the stop key waits
		// for that time, not for the wall clock.
		auto punchIn = std::make_shared<double> (-1);
		auto waitFrom = std::make_shared<double> (-1);
		run.script.add ([&, seconds, punchIn, waitFrom, settingsLooked] {
			pace.catchUp ();
			TGTransport* transport = TGTransport::current ();
			if (*punchIn < 0)
			{
				// Every armed track records once the recorder's idle step ran.
				*punchIn = transport ? transport->getPositionSeconds () : 0.;
				*waitFrom = pace.elapsed ();
				return false;
			}
			const bool ran = transport && transport->getPositionSeconds () >= *punchIn + seconds;
			EXPECT_LT (pace.elapsed (), *waitFrom + kMainJobWaitBound) << "the transport's time stood still";
			if (!ran && pace.elapsed () < *waitFrom + kMainJobWaitBound)
				return false;
			for (int32 i = 0; i < inputs; i++)
				EXPECT_TRUE (mainJobChannelRecord (i) && mainJobChannelRecord (i)->isRecording ()) << i;
			// The project's setup (its rate, its start) waits while the
			// takes are written: the project window refuses it.
			for (const char8* name : {"Setup", "Set Timecode"})
				if (PTimeEditController* editor = run.projectEditor ())
				{
					auto setup = adoptPtr (new GAction ("Project", name));
					auto ask = adoptPtr (new FMessage ("CanInterpret"));
					ask->setObject ("Action", setup.get (), false);
					EXPECT_EQ (editor->handleMessage (ask.get ()), -1) << name << " while recording";
				}
			// So do the settings: each pane of the dialog says so, and none
			// says that no project is open (it stood as empty fields and
			// "No project is open.").
			if (!std::exchange (*settingsLooked, true))
			{
				auto settings = adoptPtr (new GAction ("File", "Preferences"));
				EXPECT_EQ (settings->interpret (true), 1);
				UWindow* dialog = livetest::shownWindow ("VXSettingsController");
				EXPECT_TRUE (dialog) << "the settings while recording";
				std::vector<std::string> texts;
				if (dialog)
					livetest::viewNames (dialog, texts);
				for (const char8* told : {"The audio system can be set once it stops.",
				                          "The format can be set once it stops.", "The ports can be set once it stops."})
					EXPECT_NE (std::find (texts.begin (), texts.end (), told), texts.end ()) << told;
				EXPECT_EQ (std::find (texts.begin (), texts.end (), "No project is open."), texts.end ());
				if (dialog)
					dialog->getController ()->findValue ("cancel")->setValueAndNotify (1);
			}
			// The stop key punches out and stops.
			auto stop = adoptPtr (new GAction ("Transport", "Stop"));
			EXPECT_GT (stop->interpret (true), 0);
			return true;
		});
		auto stopWaitFrom = std::make_shared<double> (-1);
		run.script.add ([&, stopWaitFrom] {
			pace.catchUp ();
			if (*stopWaitFrom < 0)
				*stopWaitFrom = pace.elapsed ();
			TGTransport* transport = TGTransport::current ();
			KPXRecorder* recorder = KPXRecorder::instance ();
			const bool done = transport && transport->getPlayState () < TGTransport::kStarted &&
			                  !transport->isRecording () && recorder && !recorder->isAnyChannelRecording () &&
			                  recorder->countPendingStops () == 0 && recorder->getPendingDropCount () == 0;
			EXPECT_LT (pace.elapsed (), *stopWaitFrom + kMainJobWaitBound) << "the recording never stopped";
			if (!done && pace.elapsed () < *stopWaitFrom + kMainJobWaitBound)
				return false;
			// The new takes' device positions, while the clock is tied as
			// it was for them.
			const KpxProcessTimer& clock = KpxProcessRoot::instance ()->getTimer ();
			const auto devicePosition = [&] (int64 frame) {
				return frame - clock.getReferencePosition () + clock.getOffset ();
			};
			const int32 latency = mainJobLatencies ().first;
			for (MainJobTake& take : mainJobTakes ())
				if (std::none_of (recorded.begin (), recorded.end (),
				                  [&] (const MainJobTake& known) { return known.file == take.file; }))
				{
					take.in = devicePosition (int64 (take.start * kMainJobRate)) + latency;
					take.out = devicePosition (int64 (std::ceil (take.end * kMainJobRate - 1e-9))) + latency;
					recorded.push_back (take);
				}
			return true;
		});
	};
	addRecording (1.0);
	if (late)
	{
		// The engine's clock runs on past 5 s (as after a longer first
		// take), then the device comes late: no block runs from before the
		// locate until every track records and the writer has passed.
		auto aheadFrom = std::make_shared<double> (-1);
		run.script.add ([&, aheadFrom] {
			pace.catchUp ();
			if (*aheadFrom < 0)
			{
				*aheadFrom = pace.elapsed ();
				pace.runAhead (5.0);
			}
			const KpxProcessTimer& clock = KpxProcessRoot::instance ()->getTimer ();
			const bool past = clock.isValid () && clock.getSampleTime () > int64 (5.6 * kMainJobRate);
			const bool stuck = pace.elapsed () > *aheadFrom + kMainJobWaitBound;
			EXPECT_FALSE (stuck) << "the clock never passed 5 s";
			if (!past && !stuck)
				return false;
			pace.hold ();
			return true;
		});
	}
	run.script.add ([&] {
		// A second recording from 5 s: located there, the record key.
		TGTransport* transport = TGTransport::current ();
		EXPECT_TRUE (transport && transport->locate (TTime (secondsDomain, 5.0)));
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	if (late)
	{
		auto heldFrom = std::make_shared<double> (-1);
		auto passesFrom = std::make_shared<int64> (-1);
		run.script.add ([&, heldFrom, passesFrom] {
			pace.catchUp ();
			if (*heldFrom < 0)
				*heldFrom = pace.elapsed ();
			const bool stuck = pace.elapsed () > *heldFrom + kMainJobWaitBound;
			EXPECT_FALSE (stuck) << "the tracks never recorded while the device was late";
			TGTransport* transport = TGTransport::current ();
			bool recording = transport && transport->isRecording ();
			for (int32 i = 0; i < inputs && recording; i++)
				recording = mainJobChannelRecord (i) && mainJobChannelRecord (i)->isRecording ();
			const int64 passes = KPXRecorder::instance ()->getPreloadThread ().countPasses ();
			if (recording && *passesFrom < 0)
				*passesFrom = passes;
			if (!stuck && (*passesFrom < 0 || passes < *passesFrom + 3))
				return false;
			pace.release ();
			return true;
		});
	}
	addRecording (0.5);
	run.script.add ([&] {
		// Two takes per track, named from the record data, in the audio
		// folder: every frame of its input from the punch-in to the stop.
		std::vector<MainJobTake> takes = mainJobTakes ();
		EXPECT_EQ (takes.size (), size_t (2 * inputs));
		EXPECT_EQ (recorded.size (), takes.size ());
		// In the project's order: track by track.
		std::stable_sort (recorded.begin (), recorded.end (),
		                  [] (const MainJobTake& a, const MainJobTake& b) { return a.track < b.track; });
		for (size_t t = 0; t < takes.size () && t < recorded.size (); t++)
		{
			const MainJobTake& take = recorded[t];
			const int32 i = take.track, number = int32 (t % 2) + 1;
			EXPECT_EQ (take.file, takes[t].file);
			const std::vector<std::string>& finished = mainJobChannelRecord (i)->getFinishedTakes ();
			EXPECT_TRUE (finished.size () >= size_t (number) && finished[size_t (number - 1)] == take.file) << take.file;
			char name[64];
			std::snprintf (name, sizeof name, "/Audio/Concert - Band - Track %03d_%02d.wav", i + 1, number);
			EXPECT_EQ (take.file, project + name);
			// The transport's time runs from the end of its start latency.
			EXPECT_NEAR (take.start, number == 1 ? 0. : 5., 1e-9) << take.file;
			EXPECT_GT (take.end - take.start, number == 1 ? 0.5 : 0.2) << take.file;
		}
		const std::vector<std::string> read = mainJobReadTakes (recorded);
		EXPECT_EQ (read.size (), recorded.size ());
		for (size_t i = 0; i < read.size () && i < recorded.size (); i++)
			EXPECT_EQ (read[i], mainJobExpectedRead (recorded[i])) << recorded[i].file;
		// The broadcast-wave texts and their iXML copy carry the record data.
		if (!takes.empty ())
		{
			const auto [status, bext] = vdtest::runProgram ({"/usr/bin/sndfile-metadata-get", "--bext-description",
			                                                 "--bext-originator", takes.back ().file});
			EXPECT_EQ (bext, "Description            : Concert - Band - Director: Di\n"
			                 "Originator             : Ed\n");
			const auto [exifStatus, exif] = vdtest::runProgram (
			    {"/usr/bin/exiftool", "-s", "-s", "-Description", "-Originator", "-BwfxmlBextBwfDescription",
			     "-BwfxmlBextBwfOriginator", takes.back ().file});
			EXPECT_EQ (exif, "Description: Concert - Band - Director: Di\n"
			                 "Originator: Ed\n"
			                 "BwfxmlBextBwfDescription: Concert - Band - Director: Di\n"
			                 "BwfxmlBextBwfOriginator: Ed\n");
		}
		mainJobWriteTakes (folder + "/takes.txt", recorded);
		return true;
	});
	run.script.add ([&] { return !run.application->isSavePending (); });
	run.script.add ([&] {
		EXPECT_TRUE (std::filesystem::exists (file));
		return true;
	});
	run.script.add ([&] {
		// The mixdown command writes the main output's mix of the whole
		// project into the project folder: the routed sum of the takes, each
		// track through its fader (pulled down to a quarter over the tracks,
		// so the sum of full-scale inputs stays clear of clipping) and its
		// send into the stereo mix at the centre gain of the pan law. The
		// tracks stay armed, as the engineer leaves them after the concert,
		// and so monitor their inputs: the mix holds the takes all the same.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		const double fader = 0.25 / inputs;
		for (int32 i = 0; i < inputs; i++)
		{
			EXPECT_GT (mainJobChannelRecord (i)->getRecordEnable (), 0) << i;
			EXPECT_EQ (mainJobChannelRecord (i)->getMonitorMode (), 2) << i;
			FCast<KPXAudioChannel> (mixer->getAudioChannel (i))->getVolumeValue ().setGain (float (fader));
		}
		VXMixdown::Hooks& hooks = VXMixdown::Hooks::current ();
		hooks.runDialog = [] (UValueContainer&) { return true; };
		hooks.alert = [] (const char16* text) { ADD_FAILURE () << String (text).text8 (); };
		hooks.reveal = [] (const String&) {};
		auto mixdown = adoptPtr (new GAction ("File", "Export Audio Mixdown"));
		EXPECT_GT (mixdown->interpret (true), 0);
		hooks = {};
		// After the mix the armed tracks monitor their inputs again.
		for (int32 i = 0; i < inputs; i++)
			EXPECT_TRUE (FCast<KPXAudioChannel> (mixer->getAudioChannel (i))->getTrackSource ()->isMonitorRequested ())
			    << i;
		double first = 1e300, last = 0;
		for (const MainJobTake& take : recorded)
		{
			first = std::min (first, take.start);
			last = std::max (last, take.end);
		}
		const MainJobMix mix =
		    mainJobReadMix (project + "/Concert.wav", recorded, fader * KpxPanLaw::centreGain (mixer->getPanLawMode ()));
		EXPECT_EQ (mix.format, "2 44100 PCM_24");
		// Exactly the frames of the range, none past its end.
		EXPECT_EQ (mix.frames, std::llround ((last - first) * kMainJobRate));
		EXPECT_GE (mix.worst, 0);
		EXPECT_LE (mix.worst, 1) << "steps of 24 bits";
		return true;
	});
	// The mixdown's faders are a change since the edition timer's save:
	// the quit asks whether to save it, as it asks the engineer, and the
	// stage answers Don't Save (the reopen reads the project as the timer
	// saved it). Unanswered, the question refused the quit (the run ended
	// all the same, its main window left open).
	run.script.add ([&] {
		run.dialogs.answers = {2};
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_FALSE (run.script.quitRefused ());
	EXPECT_EQ (run.dialogs.asked, (std::vector<std::u16string> {u"Do you want to save the project \"Concert.vxpr\"?"}));
	pace.stop ();
	MainJobPace::current () = nullptr;
}

/** Run 2: the project is the start view's recent one and opens with its
 * tracks. */
void mainJobReopenStage (int32 inputs, const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	mainJobDummyDriver (inputs);
	const std::string file = folder + "/Concert/Concert.vxpr";
	livetest::addOpenFromRecentList (run, file, [inputs] { EXPECT_EQ (mainJobTracks (), mainJobExpectedTracks (inputs)); });
	run.script.add ([&] {
		// The record data came back with the project.
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_TRUE (data);
		if (!data)
			return true;
		EXPECT_EQ (std::string (String (data->getProduction ()).text8 ()), "Concert");
		EXPECT_EQ (std::string (String (data->getArtist ()).text8 ()), "Band");
		EXPECT_EQ (std::string (String (data->getEngineer ()).text8 ()), "Ed");
		EXPECT_EQ (std::string (String (data->getDirector ()).text8 ()), "Di");
		// Every track has its take back where it was, and it reads the same.
		const std::vector<MainJobTake> recorded = mainJobReadTakeList (folder + "/takes.txt");
		std::vector<MainJobTake> takes = mainJobTakes ();
		EXPECT_EQ (takes.size (), recorded.size ());
		for (size_t i = 0; i < takes.size () && i < recorded.size (); i++)
		{
			EXPECT_EQ (takes[i].file, recorded[i].file);
			EXPECT_NEAR (takes[i].start, recorded[i].start, 1e-9) << i;
			EXPECT_NEAR (takes[i].end, recorded[i].end, 1e-9) << i;
			EXPECT_NEAR (takes[i].offset, recorded[i].offset, 1e-9) << i;
			takes[i].in = recorded[i].in;
			takes[i].out = recorded[i].out;
		}
		const std::vector<std::string> read = mainJobReadTakes (takes);
		EXPECT_EQ (read.size (), takes.size ());
		for (size_t i = 0; i < read.size () && i < takes.size (); i++)
			EXPECT_EQ (read[i], mainJobExpectedRead (takes[i])) << takes[i].file;
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_TRUE (run.dialogs.asked.empty ());
}

/** Each run is a program run of its own: this test binary again, in a
 * process of its own, running only the stage test. The device reports the
 * latencies given (frames). */
void mainJob (int32 inputs, int32 inputLatency = 0, int32 outputLatency = 0, bool late = false,
             std::vector<const char8*> stages = {"record", "reopen"})
{
	vdtest::TempFolder folder;
	for (const char8* stage : stages)
	{
		SCOPED_TRACE (stage);
		::setenv ("VD_MAINJOB_STAGE", stage, 1);
		::setenv ("VD_MAINJOB_FOLDER", folder.path ().string ().c_str (), 1);
		::setenv ("VD_MAINJOB_INPUTS", std::to_string (inputs).c_str (), 1);
		::setenv ("VD_MAINJOB_LATENCY", (std::to_string (inputLatency) + " " + std::to_string (outputLatency)).c_str (), 1);
		::setenv ("VD_MAINJOB_LATE", late ? "1" : "0", 1);
		const auto [status, output] =
		    vdtest::runProgram (livetest::stageCommand ("LiveMainJobStage.Run"));
		::unsetenv ("VD_MAINJOB_STAGE");
		::unsetenv ("VD_MAINJOB_FOLDER");
		::unsetenv ("VD_MAINJOB_INPUTS");
		::unsetenv ("VD_MAINJOB_LATENCY");
		::unsetenv ("VD_MAINJOB_LATE");
		EXPECT_EQ (status, 0) << output;
		EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
		if (status != 0)
			break;
	}
}

} // namespace

// One stage of the main job in a process of its own (started by the tests
// below; skipped when run by itself).
TEST (LiveMainJobStage, Run)
{
	const std::string stage = mainJobEnv ("VD_MAINJOB_STAGE");
	if (stage.empty ())
		GTEST_SKIP () << "a stage of LiveMainJob*, which start it";
	const int32 inputs = std::atoi (mainJobEnv ("VD_MAINJOB_INPUTS"));
	const std::string folder = mainJobEnv ("VD_MAINJOB_FOLDER");
	if (stage == "both")
	{
		// Both runs in this one process, as a test that reopens in the same
		// process does: the second starts from nothing the first left.
		// The record run's quit closes its main window, and its meter
		// bridge lets the mixer go with the rest.
		auto mixerWatch = adoptPtr (new MainJobGoneWatch);
		mainJobRecordStage (inputs, folder, false, mixerWatch.get ());
		EXPECT_TRUE (mixerWatch->watched);
		EXPECT_TRUE (mixerWatch->gone) << "the first run's mixer is released by the end of its shut-down";
		EXPECT_EQ (KPXMixerDevice::getInstance (), nullptr) << "the first run's mixer is no longer the current one";
		EXPECT_EQ (KpxProcessRoot::instance (), nullptr);
		mainJobReopenStage (inputs, folder);
	}
	else if (stage == "record")
		mainJobRecordStage (inputs, folder, mainJobEnv ("VD_MAINJOB_LATE")[0] == '1');
	else
		mainJobReopenStage (inputs, folder);
}

TEST (LiveMainJob, OneEightAndSixtyFourInputs)
{
	for (int32 inputs : {1, 8, 64})
	{
		SCOPED_TRACE (inputs);
		mainJob (inputs);
	}
}

// The record and the reopen run one after the other inside one process:
// the mixer of the first run outlived its shut-down as the current one,
// holding the processing root the shut-down released, and the second
// run's deck set its settings on that freed root (KpxDeck::loadSettings).
TEST (LiveMainJob, TheSecondRunInTheSameProcessReopensTheTakes)
{
	mainJob (1, 0, 0, false, {"both"});
}

// A device that reports latencies, as every interface does: each take holds
// what sounded from its punch-in to its stop (its input's latency after
// them), and the mixdown places every take exactly where its event lies.
TEST (LiveMainJob, TakesAndTheMixdownLieWhereTheirEventsAreBehindLatencies)
{
	mainJob (8, 512, 256);
}

// A device late at the start after the locate (a loaded machine): no block
// runs from before the locate until every track records and the writer has
// passed, while the engine's clock from the first take had passed 5 s. The
// second takes still hold their inputs from the frame of their punch-in
// under the clock as the start tied it, every frame, as their events say.
TEST (LiveMainJob, TakesAfterALocateWhereTheDeviceCameLateLieWhereTheirEventsAre)
{
	mainJob (8, 0, 0, true);
}
