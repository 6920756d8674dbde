// One audio block through the processing root: an empty graph and graphs of
// 64 and 256 gain units (each copies a device pin, scales it with the
// engine's gain operator, and a mixing unit sums them with the engine's
// merger into the output) at 64, 128 and 256 frames, run by the root's flat
// schedule (and, for the dispatch's cost, unit by unit), against a plain
// loop doing the same arithmetic on the same buffers (what a user would write
// without a graph: copy, gain and sum as staged steps through per-unit
// buffers) and against one fused loop (out += pin * gain, no buffers between
// the steps). Then the same 256-unit graph on 0, 1, 2, 4 and 7 workers.
//
// Ratios: engine time / staged-loop time and engine time / fused-loop time
// at equal units and frames; a project's mixer (projectmixer_bench.cpp) /
// its fused loop; the send pass (sendpass_bench.cpp) / the plain gain loop,
// its floor / the plain loop and the pass / its floor; and the
// speed-up of n workers = time with 0 workers / time with n workers.
#include "core/sysmemory.h"
#include "engine/graph/kpxflatschedule.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"

#include "bench/ratioreporter.h"

#include "core/fthread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kPins = 16;

struct Engine
{
	/** The program makes the sample kernels at start-up; the rig makes them
	 * itself and leaves the process as it found it. */
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	EngineTest::Environment environment;
	TestDeviceDriver driver;
	KpxProcessTimer* timer = new KpxProcessTimer;
	KpxLoadMeter meter;
	KpxRootPerformanceAnalyser analyser;
	KpxProcessRoot* root = new KpxProcessRoot;
	EngineTest::GainGraph graph;

	Engine (int32 units, int32 frames, int32 processors, bool flat = true) : driver (kPins, 1, frames, 48000)
	{
		environment.driver = &driver;
		environment.processors = processors;
		environment.available = processors;
		root->setTimeServices (timer, &meter, &analyser);
		driver.setProcessor (root);
		root->activate ();
		root->resumeAllPending ();
		root->endGraphEdit ();
		if (processors > 1)
		{
			root->setMultiprocessing (true);
			root->resumeAllPending ();
		}
		if (units > 0)
		{
			graph.build (*root, driver, units, true);
			root->setFlatSteps (flat);
			root->resumeAllPending ();
		}
		driver.step (1); // fill the pins once
	}
	~Engine ()
	{
		driver.setProcessor (nullptr);
		root->release ();
		timer->release ();
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};

void runEngineBlocks (benchmark::State& state, bool flat)
{
	auto units = static_cast<int32> (state.range (0));
	auto frames = static_cast<int32> (state.range (1));
	Engine engine (units, frames, 1, flat);
	int64 position = 0;
	for (auto _ : state)
	{
		engine.root->process (position, position);
		position += frames;
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
}

void BM_EngineBlock (benchmark::State& state)
{
	runEngineBlocks (state, true);
}

/** The same graph unit by unit (the flat schedule off): the steps' dispatch. */
void BM_EngineUnitsBlock (benchmark::State& state)
{
	runEngineBlocks (state, false);
}

void BM_PlainLoopBlock (benchmark::State& state)
{
	auto units = static_cast<int32> (state.range (0));
	auto frames = static_cast<int32> (state.range (1));
	TestDeviceDriver driver (kPins, 1, frames, 48000);
	driver.step (1);
	std::vector<std::vector<float>> scratch (static_cast<size_t> (units), std::vector<float> (static_cast<size_t> (frames)));
	std::vector<float> sum (static_cast<size_t> (frames));
	float* out = driver.getOutputBuffer (0);
	for (auto _ : state)
	{
		for (int32 u = 0; u < units; u++)
		{
			const float* pin = driver.getInputBuffer (u % kPins);
			float gain = 1.0f + static_cast<float> (u) / 64.0f;
			float* tmp = scratch[static_cast<size_t> (u)].data ();
			for (int32 i = 0; i < frames; i++)
				tmp[i] = pin[i];
			for (int32 i = 0; i < frames; i++)
				tmp[i] *= gain;
		}
		for (int32 i = 0; i < frames; i++)
		{
			float s = 0;
			for (int32 u = 0; u < units; u++)
				s += scratch[static_cast<size_t> (u)][static_cast<size_t> (i)];
			out[i] += s;
		}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
}

/** The same arithmetic in one fused loop per unit (out += pin * gain), no
 * buffer between the steps: the floor of any graph. */
void BM_FusedLoopBlock (benchmark::State& state)
{
	auto units = static_cast<int32> (state.range (0));
	auto frames = static_cast<int32> (state.range (1));
	TestDeviceDriver driver (kPins, 1, frames, 48000);
	driver.step (1);
	float* out = driver.getOutputBuffer (0);
	for (auto _ : state)
	{
		for (int32 u = 0; u < units; u++)
		{
			const float* pin = driver.getInputBuffer (u % kPins);
			const float gain = 1.0f + static_cast<float> (u) / 64.0f;
			for (int32 i = 0; i < frames; i++)
				out[i] += pin[i] * gain;
		}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
}

void BM_EngineWorkers (benchmark::State& state)
{
	auto workers = static_cast<int32> (state.range (0));
	constexpr int32 kFrames = 256;
	Engine engine (256, kFrames, workers + 1);
	for (auto _ : state)
	{
		// Each block starts once the workers are back at the ring, as they are
		// between two device callbacks.
		EngineTest::settleWorkers (*engine.root);
		engine.driver.step (1);
	}
	EngineTest::settleWorkers (*engine.root);
	if (engine.root->isOverloaded ())
		state.SkipWithError ("overload");
	state.SetItemsProcessed (state.iterations () * kFrames);
	state.counters["workers"] = engine.root->getWorkerCount ();
	state.counters["flat_alone"] = engine.root->isFlatAlone () ? 1 : 0;
	const KpxFlatSchedule* flat = engine.root->getFlatSchedule ();
	state.counters["flat_kernels"] = flat ? flat->countKernels () : 0;
	state.counters["parallel_blocks"] = double (engine.root->getParallelPolicy ().countParallelBlocks ());
	state.counters["flat_share"] =
	    double (engine.root->countFlatBlocks ()) / double (std::max<int64> (engine.root->countProcessedBlocks (), 1));
}

void blockArgs (benchmark::internal::Benchmark* b)
{
	for (int32 units : {0, 64, 256})
		for (int32 frames : {64, 128, 256})
			b->Args ({units, frames});
}

} // namespace

BENCHMARK (BM_EngineBlock)->Apply (blockArgs);
BENCHMARK (BM_EngineUnitsBlock)->Apply (blockArgs);
BENCHMARK (BM_PlainLoopBlock)->Apply (blockArgs);
BENCHMARK (BM_FusedLoopBlock)->Apply (blockArgs);
BENCHMARK (BM_EngineWorkers)->Arg (0)->Arg (1)->Arg (2)->Arg (4)->Arg (7)->UseRealTime ();

// engine_bench's main: the run, then the block's ratios (engine / staged
// steps, goal 1.2; engine / fused loop, goal 2.5; unit by unit / engine)
// at every size that ran. The other files' rows print none.
int main (int argc, char** argv)
{
	// The heap as the program sets it up at start-up (program/main.cpp).
	sysReserveLargePageHeap (kProgramLargePageHeap);
	std::deque<std::string> texts; // the rows' names live as long as the rows
	auto text = [&texts] (std::string value) { return texts.emplace_back (std::move (value)).c_str (); };
	std::vector<GoalRatio> rows;
	for (int32 units : {64, 256})
		for (int32 frames : {64, 128, 256})
		{
			const std::string size = "/" + std::to_string (units) + "/" + std::to_string (frames);
			const std::string label = std::to_string (units) + " units x " + std::to_string (frames) + " frames";
			const char* engine = text ("BM_EngineBlock" + size);
			rows.push_back ({text ("engine / staged steps, " + label), engine, text ("BM_PlainLoopBlock" + size), 1.2});
			rows.push_back ({text ("engine / fused loop, " + label), engine, text ("BM_FusedLoopBlock" + size), 2.5});
			rows.push_back ({text ("unit by unit / engine, " + label), text ("BM_EngineUnitsBlock" + size), engine, 0});
		}
	// The mixer of a project as the program makes it (projectmixer_bench.cpp):
	// audio channels through the stereo output, against the fused loop.
	for (int32 tracks : {64, 256})
		for (int32 frames : {64, 256})
		{
			const std::string size = "/" + std::to_string (tracks) + "/" + std::to_string (frames);
			const std::string label = std::to_string (tracks) + " tracks x " + std::to_string (frames) + " frames";
			rows.push_back ({text ("program mixer / fused loop, " + label), text ("BM_ProjectMixerBlock" + size),
			                 text ("BM_ProjectMixerFusedLoop" + size), 2.5});
		}
	static const char* const beside[] = {"", " with the synced preview", " with the stream player"};
	// 64 channels from disk through the main output (diskplayback_bench.cpp),
	// alone, beside a synced preview and beside a stream player, against the
	// plain copy loop of the same frames.
	for (int32 frames : {64, 256})
		for (int32 preview : {0, 1, 2})
		{
			const std::string size = "/" + std::to_string (frames);
			rows.push_back ({text ("64 channels from disk / plain copy, " + std::to_string (frames) + " frames" + beside[preview]),
			                 text ("BM_DiskPlayback64Channels" + size + "/" + std::to_string (preview)),
			                 text ("BM_DiskPlayback64ChannelsPlainCopy" + size), 1.5});
		}
	// The same 64 channels with frames leases against every block read on
	// its own, and with the bus's pass against each record on its own (no
	// goal: what the leases and the pass save).
	for (int32 frames : {64, 256})
	{
		const std::string size = "/" + std::to_string (frames) + "/0";
		rows.push_back ({text ("64 channels from disk, frames leases / each block read, " + std::to_string (frames) + " frames"),
		                 text ("BM_DiskPlayback64Channels" + size), text ("BM_DiskPlayback64ChannelsBlockReads" + size), 0});
	}
	for (int32 frames : {64, 256})
		for (int32 preview : {0, 1, 2})
		{
			const std::string size = "/" + std::to_string (frames) + "/" + std::to_string (preview);
			rows.push_back ({text ("64 channels from disk, bus pass / each record on its own, " + std::to_string (frames) +
			                       " frames" + beside[preview]),
			                 text ("BM_DiskPlayback64Channels" + size), text ("BM_DiskPlayback64ChannelsOwnPasses" + size), 0});
		}
	// The send pass (sendpass_bench.cpp): 256 channels x 4 sends with
	// automation, through one pass, against the plain gain loop; the floor
	// a pass with every tap's state in flat arrays reaches, and how far the
	// pass is above it; then the same with 32 channels, every block in the
	// core's cache.
	for (int32 channels : {256, 32})
		for (int32 frames : {64, 256})
		{
			const std::string size = "/" + std::to_string (frames) + "/" + std::to_string (channels);
			const std::string label = std::to_string (channels) + " channels x " + std::to_string (frames) + " frames";
			const char* plain = text ("sendPassPlainGainLoop" + size);
			const char* pass = text ("sendPassFlatWithAutomation" + size);
			const char* floor = text ("sendPassFloorFlatState" + size);
			// The splitters' own walks: what the program's root runs (the
			// root rows below chose them).
			rows.push_back ({text ("send walks / plain gain loop, " + label), text ("sendPassWithAutomation" + size),
			                 plain, channels == 256 ? 1.5 : 0});
			rows.push_back ({text ("send pass / plain gain loop, " + label), pass, plain, channels == 256 ? 1.5 : 0});
			rows.push_back ({text ("send pass floor / plain gain loop, " + label), floor, plain, 0});
			rows.push_back ({text ("send pass / its floor, " + label), pass, floor, 0});
		}
	// The same sends through a driven root of the program's channels
	// (sendpassroot_bench.cpp): the root's send pass on against the
	// channels' own walks; below 1 the pass is the faster.
	for (int32 channels : {256, 32})
		for (int32 frames : {64, 256})
		{
			const std::string size = "/" + std::to_string (frames) + "/" + std::to_string (channels);
			const std::string label = std::to_string (channels) + " channels x " + std::to_string (frames) + " frames";
			rows.push_back ({text ("root, send pass on / off, " + label), text ("sendsThroughTheRootWithPass" + size),
			                 text ("sendsThroughTheRootWithWalks" + size), 0});
			rows.push_back ({text ("automation send stores / plain level array, " + label),
			                 text ("sendStoresFromTheAutomation" + size), text ("sendStoresPlainLevelArray" + size), 0});
		}
	// The seven interpolation kernels over 1,000,000 positions
	// (resample_bench.cpp): mono and stereo block operations and one sample a
	// call through the interface (the scrub's call), each against a plain
	// loop of its formula.
	for (const char* kernel : {"Nearest", "Linear", "Quadratic", "Cubic", "Hermite", "Sinc", "Spline"})
		for (const char* call : {"mono", "stereo", "sample_by_sample"})
		{
			const std::string name = std::string ("BM_Resample") + kernel;
			const std::string plain = name + "Plain/" + (std::string (call) == "stereo" ? "stereo" : "mono");
			rows.push_back ({text (std::string (kernel) + " kernel / plain loop of its formula, " + call),
			                 text (name + "/" + call), text (plain), 1.2});
		}
	// The mixer's state in a project (mixerstorage_bench.cpp): saved and
	// reopened against the same content plainly encoded (goal 2) and
	// against five values a channel; its idle step with a pending edit
	// against the plain loop (goal 1.5). 256 channels each.
	rows.push_back ({"mixer save and reopen / plain equal content, 256 channels", "BM_MixerStateSavedAndReopened",
	                 "BM_PlainStoredContentSavedAndReopened", 2.0});
	rows.push_back ({"mixer save and reopen / plain five values, 256 channels", "BM_MixerStateSavedAndReopened",
	                 "BM_PlainChannelValuesSavedAndReopened", 0});
	rows.push_back ({"mixer idle step / plain loop, 256 channels", "BM_MixerIdleWithPendingEdit",
	                 "BM_PlainMeterLoopWithPendingEdit", 1.5});
	// Track channels lent in one batch (trackchannels_bench.cpp): per track,
	// 496 at once over 16 at once (the same 496 in 31 passes); and each
	// channel with its own stop of the engine over the batch. The 496 touch
	// fresh memory (the 16s use again what the pass before freed) and each
	// new channel still looks once at every other for its solo links: about
	// 2 (before the batch, the stops made it over 6).
	rows.push_back ({"track channels per track, 496 at once / 16 at once", "BM_TrackChannels496AtOnce",
	                 "BM_TrackChannels16AtOnce31Times", 2.5});
	rows.push_back ({"496 track channels, each its own stop / at once", "BM_TrackChannels496EachItsOwnStop",
	                 "BM_TrackChannels496AtOnce", 0});
	return runBenchmarksWithRatios (argc, argv, rows);
}
