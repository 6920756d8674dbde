// The smallest free marker ID among 10,000 markers of a marker track, against
// a plain scan over the same IDs in an array with a bit set.
#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mmarkertrack.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32 kMarkers = 10000;

// IDs 1 ... 10,000 in a shuffled order with one hole near the end, half of
// them cycle markers' (which never block a position ID).
struct MarkerTrackBench
{
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Marker"));
	std::vector<int32> positionIds;

	MarkerTrackBench ()
	{
		MDataNode* node = track->getChildNode ();
		for (int32 i = 0; i < kMarkers; i++)
		{
			const int32 id = 1 + (int32)(((int64)i * 7919) % kMarkers);
			if (id == kMarkers - 17)
				continue;
			node->insertChild (new MMarkerEvent (i * 0.5, u"", id));
			positionIds.push_back (id);
			if (i % 2 == 0)
				node->insertChild (new MRangeMarkerEvent (i * 0.5, 0.25, u"", id));
		}
	}
};

void nextFreeIdOfTrack (benchmark::State& state)
{
	MarkerTrackBench bench;
	for (auto _ : state)
		benchmark::DoNotOptimize (nextFreePositionId (bench.track.get ()));
}

// The same IDs in a plain array: a bit set filled and scanned.
void bitsetScanOfArray (benchmark::State& state)
{
	MarkerTrackBench bench;
	const std::vector<int32>& ids = bench.positionIds;
	for (auto _ : state)
	{
		std::vector<bool> used (ids.size () + 2, false);
		for (int32 id : ids)
			if (id >= 1 && (size_t)id <= ids.size () + 1)
				used[(size_t)id] = true;
		int32 free = 1;
		while (used[(size_t)free])
			free++;
		benchmark::DoNotOptimize (free);
	}
}

} // namespace

BENCHMARK (nextFreeIdOfTrack)->Unit (benchmark::kMicrosecond);
BENCHMARK (bitsetScanOfArray)->Unit (benchmark::kMicrosecond);
