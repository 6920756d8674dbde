// How long processing stands still while a session's tracks are made with
// the device running: N inputs (64 and 256), each a mono input bus with its
// input channel and an audio channel recording from it into the stereo
// output bus, made by the program's mixer on the clock-paced dummy device
// at 64 frames, and the idle step's end of the edits. Against the same
// graph made with nothing running (the stream stopped), in the same
// iteration: what the build costs where no device waits for it; and
// against the same with the root's slicing of long stops off
// (KpxProcessRoot::setSlicesLongStops), the job in one stop as before.
//
// Counters: stand_ms, the longest stop of processing while the device ran
// (the root's own clock: from the last block before the stop to the
// restart), end_ms, of it the edits' end (the schedule rebuilt, the units
// resumed, the workers started), build_ms, the wall time of the build with
// nothing running, and stand_per_build, their ratio; unsliced_ms and
// unsliced_overflows, the stop and the blocks past the hold with the
// slicing off; rings_in_stops_ms, the stop with the inputs' recorder rings
// made inside it (no KPXMixerDevice::reserveInputRings before the job, as
// before), and rings_ahead_gain, that stop over stand_ms. The stop is what the
// root's input hold must cover (KpxProcessRoot::inputHoldFrames: 4 s, less
// where many inputs do not fit its bytes): hold_ms is its length at the
// inputs, hold_headroom that over stand_ms. held and overflows are
// the blocks the hold kept and those past it (lost as a gap). Then, with
// the tracks made: reroute_one_ms, the longest stop for one track's output
// taken away and given back (an idle step each), and reroute_all_ms, for
// every track's in one job; add_one_ms, the stop for one more track.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/devicerecording.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/devicemixerteardown.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fthread.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kStandBlock = 64;
constexpr double kStandRate = 48000;

struct StandResult
{
	double wallMs = 0;
	KpxProcessRoot::StandStillTimes times;
	int64 held = 0, overflows = 0;
	double rerouteOneMs = 0, rerouteAllMs = 0, addOneMs = 0;
	bool made = false;
};

/** Makes the mixer and its tracks with the device running or stopped and
 * reads what the root stood still. */
StandResult makeTracks (int32 count, bool running, bool sliced = true, bool reserved = true)
{
	StandResult result;
	auto manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
	if (!manager->selectDevice ("Dummy", true))
		return result;
	DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = kStandBlock, .sampleRate = kStandRate, .realtimeOff = false});
	KPXRecorder recorder;
	setUpDeviceRecording (rig, recorder, {.blockSize = kStandBlock, .sampleRate = kStandRate, .deviceRunning = false});
	rig.root->setSlicesLongStops (sliced);
	auto* mixer = new KPXMixerDevice (rig.root);
	mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	rig.root->resumeAllPending ();
	manager->setProcessor (rig.root);
	recorder.startEngine ();
	if (running)
	{
		rig.environment.deviceRunning = true;
		if (!manager->startLayer () && !static_cast<Tirox::Layer*> (manager->getLayer ())->isRunning ())
			return result;
		rig.timer->setReference (double (hostTimeNanoseconds ()) * 1e-9, 0.0);
		// Running a while: the callbacks seen, the ring of kept input made.
		for (int32 i = 0; i < 20; i++)
		{
			FThread::sleep (10);
			rig.root->resumeAllPending ();
		}
	}
	else
	{
		manager->stopLayer ();
		rig.environment.deviceRunning = false;
	}
	rig.root->resetStandStillTimes ();
	const int64 heldBefore = rig.root->countHeldBlocks ();
	const int64 overflowsBefore = rig.root->countHoldOverflows ();
	const int64 start = hostTimeNanoseconds ();
	std::vector<KPXAudioChannel*> tracks;
	// As the port handler does before it makes the inputs of the ports
	// (unless the run asks for the rings made in the stops, as before).
	if (reserved)
		mixer->reserveInputRings (count, ASpeakerArrangement::kMonoType);
	for (int32 i = 0; i < count; i++)
	{
		KpxOpTiroxBus* bus = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		KPXInputChannel* input = nullptr;
		for (int32 k = mixer->getInputChannelCount () - 1; bus && k >= 0 && !input; k--)
			if (mixer->getInputChannel (k)->getInputBus () == static_cast<KpxOpBus*> (bus))
				input = FCast<KPXInputChannel> (mixer->getInputChannel (k));
		auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (i, KPXChannel::kAudioChannel));
		if (!input || !channel)
			break;
		channel->replaceInputBus (input->getRecorder ());
		channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
		tracks.push_back (channel);
	}
	rig.root->resumeAllPending ();
	result.wallMs = double (hostTimeNanoseconds () - start) * 1e-6;
	result.times = rig.root->getStandStillTimes ();
	// The catch-up fed what was kept.
	for (int32 i = 0; running && i < 400 && rig.root->isKeepingInput (); i++)
	{
		FThread::sleep (10);
		rig.root->resumeAllPending ();
	}
	if (running && int32 (tracks.size ()) == count)
	{
		// One track rerouted (its output to nothing and back, two edits of
		// one step), then every track's in one job.
		auto reroute = [&] (size_t from, size_t to) {
			rig.root->resetStandStillTimes ();
			for (size_t i = from; i < to; i++)
				tracks[i]->setOutputBus (nullptr);
			rig.root->resumeAllPending ();
			for (size_t i = from; i < to; i++)
				tracks[i]->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
			rig.root->resumeAllPending ();
			return double (rig.root->getStandStillTimes ().longestNs) * 1e-6;
		};
		result.rerouteOneMs = reroute (0, 1);
		result.rerouteAllMs = reroute (0, tracks.size ());
		// One more track on the first input, as the engineer adds one
		// while the others record.
		rig.root->resetStandStillTimes ();
		if (auto* one = FCast<KPXAudioChannel> (mixer->createChannel (count, KPXChannel::kAudioChannel)))
		{
			one->replaceInputBus (tracks[0]->getInputBus ());
			one->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
			tracks.push_back (one);
		}
		rig.root->resumeAllPending ();
		result.addOneMs = double (rig.root->getStandStillTimes ().longestNs) * 1e-6;
		for (int32 i = 0; i < 400 && rig.root->isKeepingInput (); i++)
		{
			FThread::sleep (10);
			rig.root->resumeAllPending ();
		}
	}
	result.held = rig.root->countHeldBlocks () - heldBefore;
	result.overflows = rig.root->countHoldOverflows () - overflowsBefore;
	result.made = int32 (tracks.size ()) >= count;
	tearDownDeviceMixer (*manager, recorder, rig, mixer, tracks);
	return result;
}

void standStillMakingTracks (benchmark::State& state)
{
	const auto count = int32 (state.range (0));
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	const bool kernels = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", count);
	group->setInt ("Outputs", 2);
	group->setInt ("BlockSize", kStandBlock);
	group->setInt ("SampleRate", int32 (kStandRate));
	group->setInt ("Signal", Tirox::DummyDriver::kCounter);
	group->setInt ("Pace", Tirox::DummyDriver::kClock);
	double stand = 0, end = 0, build = 0, wall = 0, rerouteOne = 0, rerouteAll = 0, addOne = 0;
	int64 stops = 0, held = 0, overflows = 0, unslicedOverflows = 0;
	double unsliced = 0, inStops = 0;
	int64 iterations = 0;
	for (auto _ : state)
	{
		const StandResult idle = makeTracks (count, false);
		const StandResult live = makeTracks (count, true);
		const StandResult whole = makeTracks (count, true, false);
		const StandResult ringsInStops = makeTracks (count, true, true, false);
		if (!idle.made || !live.made || !whole.made || !ringsInStops.made)
		{
			state.SkipWithError ("the mixer did not make every track");
			break;
		}
		stand = std::max (stand, double (live.times.longestNs) * 1e-6);
		unsliced = std::max (unsliced, double (whole.times.longestNs) * 1e-6);
		inStops = std::max (inStops, double (ringsInStops.times.longestNs) * 1e-6);
		unslicedOverflows += whole.overflows;
		end = std::max (end, double (live.times.longestEndNs) * 1e-6);
		build += idle.wallMs;
		wall += live.wallMs;
		stops += live.times.runningStops;
		rerouteOne = std::max (rerouteOne, live.rerouteOneMs);
		rerouteAll = std::max (rerouteAll, live.rerouteAllMs);
		addOne = std::max (addOne, live.addOneMs);
		held += live.held;
		overflows += live.overflows;
		iterations++;
		state.SetIterationTime (double (live.times.longestNs) * 1e-9);
	}
	const double n = double (std::max<int64> (iterations, 1));
	state.counters["stand_ms"] = stand;
	state.counters["end_ms"] = end;
	state.counters["unsliced_ms"] = unsliced;
	state.counters["rings_in_stops_ms"] = inStops;
	state.counters["rings_ahead_gain"] = stand > 0 ? inStops / stand : 0;
	state.counters["unsliced_overflows"] = double (unslicedOverflows) / n;
	state.counters["build_ms"] = build / n;
	state.counters["live_wall_ms"] = wall / n;
	state.counters["stand_per_build"] = build > 0 ? stand / (build / n) : 0;
	// The ring's length at this many inputs (less than the limit where it
	// does not fit the ring's bytes): what a single stop may last.
	const double holdMs = double (KpxProcessRoot::inputHoldFrames (count, kStandRate)) * 1000. / kStandRate;
	state.counters["hold_ms"] = holdMs;
	state.counters["hold_headroom"] = stand > 0 ? holdMs / stand : 0;
	state.counters["stops"] = double (stops) / n;
	state.counters["reroute_one_ms"] = rerouteOne;
	state.counters["reroute_all_ms"] = rerouteAll;
	state.counters["add_one_ms"] = addOne;
	state.counters["held"] = double (held) / n;
	state.counters["overflows"] = double (overflows) / n;
	for (const char8* name : {Tirox::DummyDriver::kSettingsGroup, PTiroxManager::kSettingsGroup, "Dummy"})
		FDefaultPool::instance ().removeGroup (name, 0);
	if (kernels)
		stopPrimitiveModules ();
}

} // namespace

BENCHMARK (standStillMakingTracks)->Arg (64)->Arg (128)->Arg (256)->UseManualTime ()->Unit (benchmark::kMillisecond)->Iterations (3);
