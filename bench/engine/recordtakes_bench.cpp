// Takes on disk: 64 mono 24-bit takes written from the record rings by the
// preload thread's record writing (every channel's writeRecordedData, as a
// pass calls it) against libsndfile writing the same frames from memory
// (sf_writef_float into 64 24-bit WAVE files); the same writing with a crash
// refresh after every write against the default (about once a second).
//
// The recorder's capacity (RecordCapacity against RecordCapacityPlain): N
// inputs through the device callback, the record rings and the preload
// thread into 24-bit takes, the test driver as fast as the writer keeps up
// with, against a plain writer (one thread, write(2) from a ring per input
// at the same block size, batched as ours); N = 8, 64, 256, 512, blocks of
// 64 and 256, on the disk and on tmpfs. The plain writer of a case runs at
// the pace RecordCapacity of that case ran at and syncs each file as often
// per second of audio (syncs_per_take_s), each file at its own phase: both
// refresh once a second of wall time, and free-running the plain device
// side finished before its first sync. RecordCapacityWorker
// is RecordCapacity with a worker thread, as the program has: the takes'
// refreshes run there instead of on the preload thread. Counters: the real-
// time factor of the whole, CPU-seconds per second of audio of the process
// and of the writer thread, what one core of the writer keeps up with
// (writer_realtime), its write calls per take and second of audio and its
// passes per second of audio, the refreshes run on the worker; lost 1 when
// the recording stopped.
//
// Ratios: engine / libsndfile; refresh every write / default; capacity
// ours / plain.
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/files/wavefile.h"
#include "bench/engine/recordbenchsupport.h"
#include "core/fthread.h"
#include "core/fworkerthread.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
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
				if (recorder.writeRecordedData (i, hostTimeNanoseconds () / 1000000))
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

/** Where the takes go: the temporary folder (a disk here) or tmpfs. */
std::string makeCapacityFolder (bool tmpfs)
{
	if (!tmpfs)
		return makeFolder ();
	std::string pattern = "/dev/shm/vdcapacityXXXXXX";
	char* made = ::mkdtemp (pattern.data ());
	return made ? std::string (made) : std::string ();
}

/** The wall-clock pace and the syncs of the last RecordCapacity run of each
 * case (inputs, block, tmpfs): the plain writer of the same case runs at
 * that pace and syncs each file as often per second of audio. Both refresh
 * by wall time, so free-running they would not: the plain writer's device
 * side is several times as fast as ours and finished before its first
 * sync, which left the kernel's writeback out of its figure. */
struct CapacityPace
{
	double pace = 0;         ///< seconds of audio a second of wall time
	double syncsPerTake = 0; ///< a take's syncs a second of audio
};
std::map<std::tuple<int32, int32, bool>, CapacityPace>& capacityPaces ()
{
	static std::map<std::tuple<int32, int32, bool>, CapacityPace> paces;
	return paces;
}

/** Seconds of audio a capacity case records. */
double capacitySeconds ()
{
	return recordbench::fullTable () ? 10 : 3;
}

void reportCapacity (benchmark::State& state, int32 inputs, double audio, double wall,
                     const recordbench::ThreadTimes& before, const recordbench::ThreadTimes& after,
                     const char* writerThread, int64 passes, bool lost)
{
	const double cpu = double (after.total - before.total) * 1e-9;
	const double writer = double (after.since (before, writerThread)) * 1e-9;
	state.SetIterationTime (cpu);
	state.counters["realtime"] = audio / std::max (1e-9, wall);
	state.counters["cpu_per_s"] = cpu / std::max (1e-9, audio);
	state.counters["writer_per_s"] = writer / std::max (1e-9, audio);
	// What one core of the writer side keeps up with: seconds of audio of
	// every take per second of its thread.
	state.counters["writer_realtime"] = audio / std::max (1e-9, writer);
	state.counters["writes_per_take_s"] =
	    double (after.writesSince (before, writerThread)) / (inputs * std::max (1e-9, audio));
	state.counters["passes_per_s"] = double (passes) / std::max (1e-9, audio);
	state.counters["lost"] = lost ? 1 : 0;
}

/** The recorder's capacity through the program's path: the test driver as
 * fast as the path allows (this thread is the device, never more than a
 * second of audio ahead of the slowest take), the record rings, the preload
 * thread writing every input's 24-bit take; with a worker thread (as the
 * program has) the takes' refreshes run there, without one on the preload
 * thread. Args: inputs, block, tmpfs. */
void recordCapacity (benchmark::State& state, bool withWorker)
{
	const int32 inputs = int32 (state.range (0));
	const int32 block = int32 (state.range (1));
	const bool tmpfs = state.range (2) != 0;
	FThread::setRealtimeAllowed (false);
	if (!withWorker && FWorkerThread::instance ())
	{
		state.SkipWithError ("a worker thread runs already");
		return;
	}
	FWorkerThread* worker = withWorker && !FWorkerThread::instance () ? new FWorkerThread : nullptr;
	for (auto _ : state)
	{
		TakeRig rig (inputs, block, 1000);
		rig.recorder.settings.folder = makeCapacityFolder (tmpfs);
		for (auto& channel : rig.channels)
		{
			channel->discardRecordFile (true);
			channel->prepareRecordFile ();
		}
		rig.recorder.startEngine ();
		rig.startTakes ();
		const int64 from = rig.rig.driver.getDevicePosition ();
		const int64 writtenBefore = rig.channels[0]->getWrittenFrames ();
		auto slowest = [&]
		{
			int64 least = INT64_MAX;
			for (auto& channel : rig.channels)
				least = std::min (least, channel->getWrittenFrames () - writtenBefore);
			return least;
		};
		const int64 passes0 = rig.recorder.getPreloadThread ().countPasses ();
		int64 refreshes0 = 0;
		for (auto& channel : rig.channels)
			refreshes0 += channel->countRefreshes ();
		const recordbench::ThreadTimes before = recordbench::ThreadTimes::now ();
		const int64 wall0 = hostTimeNanoseconds ();
		const int64 length = int64 (capacitySeconds () * kRate);
		while (rig.rig.driver.getDevicePosition () - from < length && !rig.recorder.isAborting ())
		{
			if (rig.rig.driver.getDevicePosition () - from - slowest () < int64 (kRate))
				rig.rig.driver.step (8);
			else
				FThread::sleep (1);
		}
		// Until the preload thread has written what the rings hold.
		const int64 target = rig.rig.driver.getDevicePosition () - from - 4 * block;
		for (int32 wait = 0; wait < 20000 && !rig.recorder.isAborting () && slowest () < target; wait++)
			FThread::sleep (1);
		const recordbench::ThreadTimes after = recordbench::ThreadTimes::now ();
		const double wall = double (hostTimeNanoseconds () - wall0) * 1e-9;
		reportCapacity (state, inputs, double (target) / kRate, wall, before, after, "KPX Preloader",
		                rig.recorder.getPreloadThread ().countPasses () - passes0, rig.recorder.isAborting ());
		int64 onWorker = 0;
		int64 refreshes = -refreshes0;
		for (auto& channel : rig.channels)
		{
			onWorker += channel->countWorkerRefreshes ();
			refreshes += channel->countRefreshes ();
		}
		state.counters["worker_refreshes"] = double (onWorker);
		state.counters["syncs_per_take_s"] = double (refreshes) / (inputs * std::max (1e-9, double (target) / kRate));
		if (!withWorker)
			capacityPaces ()[{inputs, block, tmpfs}] = {double (target) / kRate / std::max (1e-9, wall),
			                                            double (refreshes) / (inputs * std::max (1e-9, double (target) / kRate))};
		rig.recorder.stopEngine ();
		const std::string folder = rig.recorder.settings.folder;
		for (auto& channel : rig.channels)
			rig.recorder.removeChannel (channel.get ());
		rig.channels.clear ();
		std::error_code error;
		std::filesystem::remove_all (folder, error);
	}
	if (worker)
		worker->terminate ();
}

void RecordCapacity (benchmark::State& state)
{
	recordCapacity (state, false);
}

void RecordCapacityWorker (benchmark::State& state)
{
	recordCapacity (state, true);
}

/** The plain writer at the same pace: this thread fills one ring per input
 * with the block (as fast as the writer allows, never more than a second
 * ahead, and no faster than RecordCapacity's pace of the same case when it
 * ran first), one writer thread write(2)s each ring's new frames as 24-bit
 * into its file, batched as ours (once 1024 frames wait there or the oldest
 * is 40 ms old; passes 1 ms apart while there is nothing) and syncs each
 * file and rewrites its header as often per second of audio as
 * RecordCapacity did, each file at its own phase. Run alone, it syncs
 * every file in one burst once a second of wall time (the first half a
 * second in). Args: inputs, block, tmpfs. */
void RecordCapacityPlain (benchmark::State& state)
{
	const int32 inputs = int32 (state.range (0));
	const int32 block = int32 (state.range (1));
	const bool tmpfs = state.range (2) != 0;
	const std::string folder = makeCapacityFolder (tmpfs);
	constexpr int32 kRingFrames = int32 (kRate * 2);
	for (auto _ : state)
	{
		struct Ring
		{
			std::vector<float> samples = std::vector<float> (size_t (kRingFrames));
			std::atomic<int64> written{0};
			std::atomic<int64> read{0};
			int descriptor = -1;
			int64 lastWrite = 0; // the writer's own
			int64 synced = 0;    // the writer's own
		};
		std::vector<std::unique_ptr<Ring>> rings;
		for (int32 i = 0; i < inputs; i++)
		{
			rings.push_back (std::make_unique<Ring> ());
			rings.back ()->descriptor =
			    ::open ((folder + "/take" + std::to_string (i) + ".wav").c_str (), O_CREAT | O_RDWR | O_TRUNC, 0644);
			unsigned char header[44];
			recordbench::makeWaveHeader (header, 0, int32 (kRate));
			if (::write (rings.back ()->descriptor, header, sizeof (header)) != ssize_t (sizeof (header)))
				state.SkipWithError ("the plain writer could not write");
		}
		std::atomic<bool> running{true};
		std::atomic<int64> passes{0};
		std::atomic<int64> syncs{0};
		const auto matched = capacityPaces ().find ({inputs, block, tmpfs});
		const CapacityPace match = matched != capacityPaces ().end () ? matched->second : CapacityPace {};
		class Writer : public FThread
		{
		public:
			Writer (std::vector<std::unique_ptr<Ring>>& rings, std::atomic<bool>& running, std::atomic<int64>& passes,
			        std::atomic<int64>& syncs, double syncRate)
			    : FThread ("Plain writer"), rings (rings), running (running), passes (passes), syncs (syncs),
			      syncRate (syncRate)
			{
			}
			/** The file's sync and its header's sizes. */
			bool refresh (Ring& ring, bool counted)
			{
				::fdatasync (ring.descriptor);
				if (counted)
					syncs.fetch_add (1, std::memory_order_relaxed);
				unsigned char header[44];
				recordbench::makeWaveHeader (header, ring.read.load (), int32 (kRate));
				return ::pwrite (ring.descriptor, header, sizeof (header), 0) == ssize_t (sizeof (header));
			}
			int32 run () override
			{
				std::vector<unsigned char> bytes;
				int64 lastRefresh = hostTimeNanoseconds () - 500000000;
				for (bool last = false; !last;)
				{
					last = !running.load (std::memory_order_acquire);
					bool wrote = false;
					const int64 now = hostTimeNanoseconds ();
					const bool burstDue = syncRate <= 0 && now - lastRefresh >= 1000000000;
					for (size_t i = 0; i < rings.size (); i++)
					{
						Ring& ring = *rings[i];
						const int64 w = ring.written.load (std::memory_order_acquire);
						const int64 r = ring.read.load (std::memory_order_relaxed);
						// Batched as ours: a write once 1024 frames wait or the
						// oldest is 40 ms old, and before a sync.
						if (w == r || (w - r < 1024 && now - ring.lastWrite < 40000000 && !burstDue && !last))
							continue;
						ring.lastWrite = now;
						bytes.resize (size_t (w - r) * 3);
						for (int64 k = r; k < w; k++)
						{
							const int32 v = int32 (ring.samples[size_t (k % kRingFrames)] * 8388608.f);
							unsigned char* out = bytes.data () + (k - r) * 3;
							out[0] = uint8 (v);
							out[1] = uint8 (v >> 8);
							out[2] = uint8 (v >> 16);
						}
						if (::write (ring.descriptor, bytes.data (), bytes.size ()) == ssize_t (bytes.size ()))
							ring.read.store (w, std::memory_order_release);
						wrote = true;
						// As many syncs a second of audio as ours made, each
						// file at its own phase.
						const double phase = double ((i * 61) % 1000) / 1000.0;
						if (syncRate > 0 && !last &&
						    double (ring.synced) < std::floor (syncRate * double (w) / kRate + phase))
						{
							ring.synced++;
							if (!refresh (ring, true))
								return 1;
						}
					}
					passes.fetch_add (1, std::memory_order_relaxed);
					if (burstDue || last)
					{
						for (auto& ring : rings)
							if (!refresh (*ring, !last))
								return 1;
						lastRefresh = hostTimeNanoseconds ();
					}
					if (!wrote && !last)
						FThread::sleep (1);
				}
				return 0;
			}
			std::vector<std::unique_ptr<Ring>>& rings;
			std::atomic<bool>& running;
			std::atomic<int64>& passes;
			std::atomic<int64>& syncs;
			const double syncRate;
		} writer (rings, running, passes, syncs, match.syncsPerTake);
		writer.start ();
		std::vector<float> pin (static_cast<size_t> (block));
		auto slowest = [&]
		{
			int64 least = INT64_MAX;
			for (auto& ring : rings)
				least = std::min (least, ring->read.load (std::memory_order_acquire));
			return least;
		};
		const recordbench::ThreadTimes before = recordbench::ThreadTimes::now ();
		const int64 wall0 = hostTimeNanoseconds ();
		const int64 length = int64 (capacitySeconds () * kRate);
		const double pace = match.pace;
		int64 position = 0;
		while (position < length)
		{
			const bool ahead =
			    pace > 0 && double (position) > double (hostTimeNanoseconds () - wall0) * 1e-9 * pace * kRate;
			if (ahead || position - slowest () >= int64 (kRate))
			{
				FThread::sleep (1);
				continue;
			}
			for (int32 b = 0; b < 8; b++, position += block)
				for (int32 i = 0; i < inputs; i++)
				{
					// The device's pin buffer, then the copy into the ring.
					for (int32 k = 0; k < block; k++)
						pin[size_t (k)] = float (((i % 256) << 16) + ((position + k) & 0xFFFF) - (1 << 23)) / 8388608.f;
					Ring& ring = *rings[size_t (i)];
					const int32 index = int32 (position % kRingFrames);
					const int32 first = std::min (block, kRingFrames - index);
					std::memcpy (ring.samples.data () + index, pin.data (), sizeof (float) * size_t (first));
					std::memcpy (ring.samples.data (), pin.data () + first, sizeof (float) * size_t (block - first));
					ring.written.store (position + block, std::memory_order_release);
				}
		}
		for (int32 wait = 0; wait < 20000 && slowest () < position; wait++)
			FThread::sleep (1);
		const recordbench::ThreadTimes after = recordbench::ThreadTimes::now ();
		const double wall = double (hostTimeNanoseconds () - wall0) * 1e-9;
		running.store (false, std::memory_order_release);
		writer.join ();
		reportCapacity (state, inputs, double (position) / kRate, wall, before, after, "Plain writer", passes.load (),
		                slowest () < position);
		state.counters["syncs_per_take_s"] = double (syncs.load ()) / (inputs * std::max (1e-9, double (position) / kRate));
		state.counters["paced"] = pace;
		for (auto& ring : rings)
			::close (ring->descriptor);
	}
	std::error_code error;
	std::filesystem::remove_all (folder, error);
}

} // namespace

BENCHMARK (PreloadTakes)->Arg (64)->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (LibsndfileTakes)->Arg (64)->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (PreloadTakesRefreshEveryWrite)->Arg (64)->Iterations (40)->Unit (benchmark::kMillisecond);
// The capacity table: N = 8, 64, 256, 512 inputs at 64 and 256 frames, on
// the disk and on tmpfs, ours and the plain writer back to back. By default
// a short run (3 s of audio a case); VD_BENCH_FULL=1 records 10 s a case.
const bool capacityRegistered = []
{
	for (int64 tmpfs : {0, 1})
		for (int64 block : {64, 256})
			for (int64 inputs : {8, 64, 256, 512})
				for (auto [name, run] : {std::pair{"RecordCapacity", &RecordCapacity},
				                         std::pair{"RecordCapacityWorker", &RecordCapacityWorker},
				                         std::pair{"RecordCapacityPlain", &RecordCapacityPlain}})
					benchmark::RegisterBenchmark (name, run)
					    ->Args ({inputs, block, tmpfs})
					    ->ArgNames ({"inputs", "frames", "tmpfs"})
					    ->Iterations (1)
					    ->UseManualTime ()
					    ->Unit (benchmark::kMillisecond);
	return true;
}();
