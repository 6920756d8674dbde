// A take's clip at every step while it records: its file grew by a block and
// the clip's cluster follows (PAudioClip::checkFrameCount, through
// AudioCluster::syncFirstSegmentLength), 128 takes a step. Two ways in one
// run:
// - a take's lone segment: the table readers take grows in place;
// - the same growth where the cluster must build its table anew (a segment
//   after the first), which is what every step of every take did before.
// Ratio: the first's time over the second's.
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32 kTakes = 128;
constexpr int64 kBlock = 1024;

struct Takes
{
	std::vector<IPtr<AudioFile>> files;
	std::vector<IPtr<AudioCluster>> clusters;
	int64 frames = kBlock;

	/** New takes (no file is written: the frame count alone grows); with
	 * tail, each cluster has a second segment of silence after the take. */
	explicit Takes (bool tail)
	{
		const std::string folder = std::filesystem::temp_directory_path ().string ();
		for (int32 i = 0; i < kTakes; i++)
		{
			const std::string name = folder + "/growing-" + std::to_string (i) + ".wav";
			auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
			auto file = adoptPtr (new AudioFile (path.get (), true));
			file->setChannelCount (1);
			file->setSampleSize (24);
			file->setSampleRate (48000.f);
			file->raiseFrameCount (frames);
			auto cluster = adoptPtr (new AudioCluster (file.get ()));
			if (tail)
				cluster->insertRange (frames, kBlock, nullptr, 0);
			files.push_back (file);
			clusters.push_back (cluster);
		}
	}

	void step ()
	{
		frames += kBlock;
		for (int32 i = 0; i < kTakes; i++)
		{
			files[size_t (i)]->raiseFrameCount (frames);
			benchmark::DoNotOptimize (clusters[size_t (i)]->syncFirstSegmentLength ());
		}
	}
};

void BM_StepLoneTakesGrowTheirTables (benchmark::State& state)
{
	Takes takes (false);
	for (auto _ : state)
		takes.step ();
	state.SetItemsProcessed (int64 (state.iterations ()) * kTakes);
}

void BM_StepTakesBuildNewTables (benchmark::State& state)
{
	Takes takes (true);
	for (auto _ : state)
		takes.step ();
	state.SetItemsProcessed (int64 (state.iterations ()) * kTakes);
}

} // namespace

BENCHMARK (BM_StepLoneTakesGrowTheirTables)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StepTakesBuildNewTables)->Unit (benchmark::kMicrosecond);
