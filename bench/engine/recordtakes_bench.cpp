// Takes on disk: 64 mono 24-bit takes written from the record rings by the
// preload thread's record writing (every channel's writeRecordedData, as a
// pass calls it) against libsndfile writing the same frames from memory
// (sf_writef_float into 64 24-bit WAVE files); the same writing with a crash
// refresh after every write against the default (about once a second); and
// inputs recorded per processor: the test driver free-running with the
// preload thread writing every input's take, counted as inputs x seconds of
// audio per CPU-second of the process, with the overrun flag (a loss) as a
// counter.
//
// Ratios: engine / libsndfile; refresh every write / default.
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audio/files/wavefile.h"
#include "core/fthread.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr double kRate = 48000;
/** Frames per iteration: a quarter of a second. */
constexpr int32 kFrames = 12000;
constexpr int32 kPins = 64;

std::string makeFolder ()
{
	std::string pattern = (std::filesystem::temp_directory_path () / "vdbenchXXXXXX").string ();
	char* made = ::mkdtemp (pattern.data ());
	return made ? std::string (made) : std::string ();
}

struct TakeRig
{
	std::string folder = makeFolder ();
	bool wave = registerWaveFileHandler ();
	DrivenRoot rig;
	KPXRecorder recorder;
	std::vector<std::unique_ptr<KpxChannelRecord>> channels;

	TakeRig (int32 inputs, int32 block, int32 refreshMs)
	: rig ({.inputPins = std::min (inputs, kPins), .outputPins = 1, .blockSize = block, .sampleRate = kRate, .virtualTime = true})
	{
		rig.environment.preRecordSeconds = 0;
		rig.timer->setReference (0.0, 0.0);
		recorder.setRoot (rig.root);
		recorder.settings.sampleRate = kRate;
		recorder.settings.nominalRate = kRate;
		recorder.settings.sampleSize = 24;
		recorder.settings.folder = folder;
		rig.root->beginGraphEdit ();
		for (int32 i = 0; i < inputs; i++)
		{
			auto* unit = rig.own (new ChainUnit ("input channel"));
			// The driver has at most 64 pins: inputs beyond share them.
			auto* in = rig.own (new PinSender (rig.driver, i % kPins, genericArrangement (1)));
			auto* bus = rig.own (new KpxOpRecorder ("recorder bus"));
			bus->applyArrangements (genericArrangement (1), genericArrangement (1));
			bus->addSender (in);
			unit->addChild (in);
			unit->addChild (bus);
			rig.root->addChild (unit);
			unit->activate ();
			auto channel = std::make_unique<KpxChannelRecord> (&recorder);
			channel->setInputBus (bus);
			channel->setRecordName ("In " + std::to_string (i + 1));
			channel->setRecordEnable (1);
			channel->setRefreshInterval (refreshMs);
			recorder.addChannel (channel.get ());
			channel->prepareRecordFile ();
			channels.push_back (std::move (channel));
		}
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
	}
	~TakeRig ()
	{
		recorder.stopEngine ();
		for (auto& channel : channels)
			recorder.removeChannel (channel.get ());
		channels.clear ();
		rig.stop ();
		std::error_code error;
		std::filesystem::remove_all (folder, error);
		if (wave)
			unregisterWaveFileHandler ();
	}
	void step (int64 frames) { rig.driver.step (int32 (frames / rig.driver.getBlockSize ()) + 1); }
	double now () const { return double (rig.driver.getDevicePosition ()) / kRate; }
	/** What a pass does for record writing, until every ring is drained. */
	int64 writeAll ()
	{
		int64 moved = 0;
		for (bool wrote = true; wrote;)
		{
			wrote = false;
			for (int32 i = 0; i < recorder.countChannels (); i++)
				if (recorder.writeRecordedData (i))
				{
					recorder.queueSplit (i);
					wrote = true;
					moved++;
				}
		}
		return moved;
	}
	void startTakes ()
	{
		step (kFrames);
		recorder.startRecording (now () - 0.1);
		recorder.idle ();
		writeAll ();
	}
};

void takesFromRings (benchmark::State& state, int32 refreshMs)
{
	const int32 inputs = int32 (state.range (0));
	TakeRig rig (inputs, 256, refreshMs);
	rig.startTakes ();
	for (auto _ : state)
	{
		state.PauseTiming ();
		rig.step (kFrames);
		state.ResumeTiming ();
		rig.writeAll ();
	}
	state.SetItemsProcessed (state.iterations () * int64 (kFrames) * inputs);
	state.counters["refreshes"] = double (rig.channels[0]->countRefreshes ());
	state.counters["failed"] = rig.recorder.isAborting () ? 1 : 0;
}

void PreloadTakes (benchmark::State& state)
{
	takesFromRings (state, 1000);
}
void PreloadTakesRefreshEveryWrite (benchmark::State& state)
{
	takesFromRings (state, 0);
}

void LibsndfileTakes (benchmark::State& state)
{
	const int32 inputs = int32 (state.range (0));
	const std::string folder = makeFolder ();
	std::vector<SNDFILE*> files;
	for (int32 i = 0; i < inputs; i++)
	{
		SF_INFO info {};
		info.samplerate = int (kRate);
		info.channels = 1;
		info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
		files.push_back (sf_open ((folder + "/take" + std::to_string (i) + ".wav").c_str (), SFM_WRITE, &info));
	}
	std::vector<std::vector<float>> data (static_cast<size_t> (inputs), std::vector<float> (kFrames));
	for (int32 i = 0; i < inputs; i++)
		for (int32 k = 0; k < kFrames; k++)
			data[size_t (i)][size_t (k)] = float ((i * 131 + k) % 1000) / 1000.f;
	for (auto _ : state)
		for (int32 i = 0; i < inputs; i++)
			sf_writef_float (files[size_t (i)], data[size_t (i)].data (), kFrames);
	for (SNDFILE* f : files)
		sf_close (f);
	state.SetItemsProcessed (state.iterations () * int64 (kFrames) * inputs);
	std::error_code error;
	std::filesystem::remove_all (folder, error);
}

double cpuSeconds ()
{
	timespec t {};
	::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
	return double (t.tv_sec) + double (t.tv_nsec) * 1e-9;
}

/** The driver as fast as it goes, the preload thread writing every take: inputs
 * times seconds of audio written per CPU-second of the process, and how many
 * times faster than real time the whole ran. */
void InputsPerCore (benchmark::State& state)
{
	const int32 inputs = int32 (state.range (0));
	const int32 block = int32 (state.range (1));
	FThread::setRealtimeAllowed (false);
	for (auto _ : state)
	{
		TakeRig rig (inputs, block, 1000);
		rig.recorder.startEngine ();
		rig.startTakes ();
		const int64 from = rig.rig.driver.getDevicePosition ();
		const double cpu0 = cpuSeconds ();
		const int64 wall0 = hostTimeNanoseconds ();
		// This thread is the device, as fast as it can go, but never more
		// than a second of audio ahead of the slowest take: what the writer
		// keeps up with is what counts (lost stays 0 unless it cannot).
		const int64 writtenBefore = rig.channels[0]->getWrittenFrames ();
		auto slowest = [&] {
			int64 least = INT64_MAX;
			for (auto& channel : rig.channels)
				least = std::min (least, channel->getWrittenFrames () - writtenBefore);
			return least;
		};
		while (rig.rig.driver.getDevicePosition () - from < int64 (10 * kRate) && !rig.recorder.isAborting ())
		{
			if (rig.rig.driver.getDevicePosition () - from - slowest () < int64 (kRate))
				rig.rig.driver.step (8);
			else
				FThread::sleep (1);
		}
		// Until the preload thread has written what the rings hold.
		const int64 target = rig.rig.driver.getDevicePosition () - from - 4 * block;
		for (int32 wait = 0; wait < 20000 && !rig.recorder.isAborting (); wait++)
		{
			bool all = true;
			for (auto& channel : rig.channels)
				all = all && channel->getWrittenFrames () - writtenBefore >= target;
			if (all)
				break;
			FThread::sleep (1);
		}
		const double cpu = cpuSeconds () - cpu0;
		const double wall = double (hostTimeNanoseconds () - wall0) * 1e-9;
		const double audio = double (target) / kRate;
		state.SetIterationTime (cpu);
		state.counters["inputs_per_core"] = double (inputs) * audio / cpu;
		state.counters["lost"] = rig.recorder.isAborting () ? 1 : 0;
		state.counters["realtime"] = audio / std::max (1e-9, wall);
		rig.recorder.stopEngine ();
	}
}

} // namespace

BENCHMARK (PreloadTakes)->Arg (64)->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (LibsndfileTakes)->Arg (64)->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (PreloadTakesRefreshEveryWrite)->Arg (64)->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (InputsPerCore)
    ->Args ({64, 64})
    ->Args ({256, 64})
    ->Args ({64, 256})
    ->Args ({256, 256})
    ->Iterations (1)
    ->UseManualTime ()
    ->Unit (benchmark::kMillisecond);
