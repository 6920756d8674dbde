// A new project's default tracks, one per input of the clock-paced dummy
// device (64, 128 and 256 inputs, 64 frames at 48 kHz, running): the port
// handler's createDefaultTracks on the project, its main window's part
// played by vxtest::ChannelLender (told of the track list's change, it
// lends every new track a channel in one batch, orders the channels and
// routes every track, as the program's controller does). Against the same tracks made as createDefaultTracks
// made them before, in the same iteration: one graph edit begun before the
// first track and ended after the last, the track list told after each
// track (the progress window's event pass per track), so every track, its
// channel and the routing were made while processing stood still.
//
// Counters: stand_ms and before_stand_ms, the longest stop of processing
// (the root's own clock, the device running), wall_ms and before_wall_ms,
// the call's wall time, stops and before_stops, the stops it took,
// hold_ms, the input the root keeps at that many inputs, and stand_gain
// (before_stand_ms over stand_ms); unreserved_stand_ms, the same as now
// but the channels' time buffers made in the stop (not ahead of it,
// KPXAudioChannel::reserveTimeBuffers), and reserve_gain
// (unreserved_stand_ms over stand_ms). The program's own window work (the
// track list's rows drawn per pass in the old way) is not in either: the
// figures in docs/engine.md give the program's.
#include "live/vxporttestsupport.h"

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/devicerecording.h"
#include "mixer/testsupport/devicemixerteardown.h"
#include "ports/testsupport/portsetupscope.h"

#include "app/project/parrangement.h"
#include "editors/tracklist/ptracklist.h"
#include "components/fdefaults.h"
#include "core/fthread.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/studiotestsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kBlock = 64;
constexpr double kRate = 48000;

struct Made
{
	double wallMs = 0, standMs = 0;
	int64 stops = 0;
	bool made = false;
};

/** The dummy device running with that many inputs, the mixer's input
 * channels made for its ports, and a new project's default tracks made
 * now (before: as they were made). */
Made makeDefaultTracks (int32 inputs, bool before, bool reserved = true)
{
	Made result;
	PortSetupScope ports;
	projecttest::ProjectScope scope;
	auto manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
	if (!manager->selectDevice ("Dummy", true))
		return result;
	DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = kBlock, .sampleRate = kRate, .realtimeOff = false});
	KPXRecorder recorder;
	setUpDeviceRecording (rig, recorder, {.blockSize = kBlock, .sampleRate = kRate, .deviceRunning = false});
	auto* mixer = new KPXMixerDevice (rig.root);
	rig.root->resumeAllPending ();
	manager->setProcessor (rig.root);
	recorder.startEngine ();
	rig.environment.deviceRunning = true;
	// Tracks made by class find an audio device and connect to none: the
	// lender's channels connect them, as in the program.
	studiotest::OneDeviceStudio studio;
	MStudioLink* previousStudio = MStudioLink::setCurrent (&studio);
	MAudioTrackEvent::registerTrackClass ();
	auto handler = adoptPtr (new VXAudioPortHandler);
	std::vector<KPXAudioChannel*> channels;
	if (manager->startLayer () || static_cast<Tirox::Layer*> (manager->getLayer ())->isRunning ())
	{
		rig.timer->setReference (double (hostTimeNanoseconds ()) * 1e-9, 0.0);
		handler->updateBuses (true);
		// Running a while: the callbacks seen, the ring of kept input made.
		for (int32 i = 0; i < 20; i++)
		{
			FThread::sleep (10);
			rig.root->resumeAllPending ();
		}
		IPtr<PArrangement> document = projecttest::makeProject (0);
		MRoot& root = *document->getRoot ();
		scope.project.addRoot (&root);
		scope.project.setActiveRoot (&root);
		auto lender = adoptPtr (new vxtest::ChannelLender);
		lender->mixer = mixer;
		lender->root = &root;
		lender->ports = handler.get ();
		lender->reservesBuffers = reserved;
		root.addDependent (lender.get ());
		rig.root->resetStandStillTimes ();
		const int64 start = hostTimeNanoseconds ();
		if (!before)
			handler->createDefaultTracks (root);
		else
		{
			std::vector<KpxOpBus*> buses;
			handler->collectMonoInputBuses (buses);
			rig.root->beginGraphEdit ();
			for (int32 i = 0; i < int32 (buses.size ()); i++)
			{
				handler->createTracks (root, 1, i, nullptr, nullptr);
				root.applyPendingUpdates ();
			}
			handler->assignTrackBuses (false);
			rig.root->markGraphChanged ();
			rig.root->resumeAllPending ();
		}
		result.wallMs = double (hostTimeNanoseconds () - start) * 1e-6;
		result.standMs = double (rig.root->getStandStillTimes ().longestNs) * 1e-6;
		result.stops = rig.root->getStandStillTimes ().runningStops;
		result.made = root.getTrackList ()->countChildren () == inputs && mixer->getAudioChannelCount () == inputs;
		// The catch-up fed what was kept.
		for (int32 i = 0; i < 400 && rig.root->isKeepingInput (); i++)
		{
			FThread::sleep (10);
			rig.root->resumeAllPending ();
		}
		root.removeDependent (lender.get ());
		for (int32 i = 0; i < mixer->getAudioChannelCount (); i++)
			if (auto* channel = FCast<KPXAudioChannel> (mixer->getAudioChannel (i)))
				channels.push_back (channel);
		lender->lent.clear ();
		scope.project.removeRoot (&root);
	}
	handler->setListening (false);
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (handler.get ()));
	MStudioLink::setCurrent (previousStudio);
	tearDownDeviceMixer (*manager, recorder, rig, mixer, channels);
	return result;
}

void defaultTracksOfANewProject (benchmark::State& state)
{
	const auto inputs = int32 (state.range (0));
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", inputs);
	group->setInt ("Outputs", 2);
	group->setInt ("BlockSize", kBlock);
	group->setInt ("SampleRate", int32 (kRate));
	group->setInt ("Signal", Tirox::DummyDriver::kCounter);
	group->setInt ("Pace", Tirox::DummyDriver::kClock);
	// No maximum in the feature table (no application here): every input's
	// track is made, as in the program.
	const auto reader = PTrackCountLimits::maximumReader ();
	PTrackCountLimits::maximumReader () = [] (const char8*, int32&) { return false; };
	double stand = 0, beforeStand = 0, wall = 0, beforeWall = 0, unreservedStand = 0;
	int64 stops = 0, beforeStops = 0, iterations = 0;
	for (auto _ : state)
	{
		const Made now = makeDefaultTracks (inputs, false);
		const Made was = makeDefaultTracks (inputs, true);
		const Made unreserved = makeDefaultTracks (inputs, false, false);
		if (!now.made || !was.made || !unreserved.made)
		{
			state.SkipWithError ("not every input's track and channel was made");
			break;
		}
		stand = std::max (stand, now.standMs);
		beforeStand = std::max (beforeStand, was.standMs);
		unreservedStand = std::max (unreservedStand, unreserved.standMs);
		wall += now.wallMs;
		beforeWall += was.wallMs;
		stops += now.stops;
		beforeStops += was.stops;
		iterations++;
		state.SetIterationTime (now.standMs * 1e-3);
	}
	const double n = double (std::max<int64> (iterations, 1));
	state.counters["stand_ms"] = stand;
	state.counters["before_stand_ms"] = beforeStand;
	state.counters["stand_gain"] = stand > 0 ? beforeStand / stand : 0;
	state.counters["unreserved_stand_ms"] = unreservedStand;
	state.counters["reserve_gain"] = stand > 0 ? unreservedStand / stand : 0;
	state.counters["wall_ms"] = wall / n;
	state.counters["before_wall_ms"] = beforeWall / n;
	state.counters["stops"] = double (stops) / n;
	state.counters["before_stops"] = double (beforeStops) / n;
	state.counters["hold_ms"] = double (KpxProcessRoot::inputHoldFrames (inputs, kRate)) * 1000. / kRate;
	PTrackCountLimits::maximumReader () = reader;
	for (const char8* name : {Tirox::DummyDriver::kSettingsGroup, PTiroxManager::kSettingsGroup, "Dummy"})
		FDefaultPool::instance ().removeGroup (name, 0);
}

} // namespace

BENCHMARK (defaultTracksOfANewProject)->Arg (64)->Arg (128)->Arg (256)->UseManualTime ()->Unit (benchmark::kMillisecond)->Iterations (3);
