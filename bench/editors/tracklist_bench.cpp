// The track list against what a window would write without it.
//
// A project of 1,000 tracks (100 folders of 9 tracks each, all expanded):
// a fresh list rebuilt from the track tree (its entries, heights clamped
// and snapped, its row scale laid out) and 100,000 rows looked up by pixel,
// against a plain loop over the same tracks filling a vector of their
// heights, summing them and finding the same pixels by binary search over
// the sums. Ratio: the list's time over the plain loop's.
#include "editors/tracklist/ptracklist.h"

#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr int kFolders = 100;
constexpr int kPerFolder = 9;
constexpr int kLookups = 100000;

struct BenchProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<MTrackEvent*> tracks; ///< in tree order

	BenchProject ()
	{
		for (int f = 0; f < kFolders; f++)
		{
			auto* folder = new MFolderTrack (root.get (), u"F");
			root->getTrackList ()->insertChild (folder);
			tracks.push_back (folder);
			for (int t = 0; t < kPerFolder; t++)
			{
				auto content = IPtr<MListNode>::adopt (new MListNode (u"T"));
				auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
				auto* track = new MTrackEvent (content.get (), record.get ());
				track->setHeight (19 + 17 * (t % 4));
				folder->getChildNode ()->insertChild (track);
				tracks.push_back (track);
			}
		}
	}
};

BenchProject& project ()
{
	static BenchProject p;
	return p;
}

void BM_TrackListRebuildAndLookup (benchmark::State& state)
{
	BenchProject& p = project ();
	for (auto _ : state)
	{
		auto list = IPtr<PTrackList>::adopt (new PTrackList (p.root.get (), -1));
		const int32 end = list->getPosition (list->countEntries ());
		int64 sum = 0;
		for (int i = 0; i < kLookups; i++)
			sum += list->getIndexAt (int32 ((int64 (i) * 7919) % end));
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_TrackListRebuildAndLookup)->Unit (benchmark::kMillisecond);

void BM_PlainHeightsAndBinarySearch (benchmark::State& state)
{
	BenchProject& p = project ();
	for (auto _ : state)
	{
		std::vector<int32> heights;
		heights.reserve (p.tracks.size ());
		for (MTrackEvent* track : p.tracks)
			heights.push_back (std::clamp (track->getHeight (), 14, 376));
		std::vector<int32> ends (heights.size ());
		int32 end = 0;
		for (size_t i = 0; i < heights.size (); i++)
			ends[i] = end += heights[i];
		int64 sum = 0;
		for (int i = 0; i < kLookups; i++)
		{
			const int32 pixel = int32 ((int64 (i) * 7919) % end);
			sum += int64 (std::upper_bound (ends.begin (), ends.end (), pixel) - ends.begin ());
		}
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_PlainHeightsAndBinarySearch)->Unit (benchmark::kMillisecond);

} // namespace

namespace
{

// The two halves apart: the rebuild alone, and the look-ups alone on a
// list built once, against the plain loop's look-ups.
void BM_TrackListRebuildOnly (benchmark::State& state)
{
	BenchProject& p = project ();
	for (auto _ : state)
	{
		auto list = IPtr<PTrackList>::adopt (new PTrackList (p.root.get (), -1));
		benchmark::DoNotOptimize (list->countEntries ());
	}
}
BENCHMARK (BM_TrackListRebuildOnly)->Unit (benchmark::kMillisecond);

void BM_TrackListLookupOnly (benchmark::State& state)
{
	BenchProject& p = project ();
	auto list = IPtr<PTrackList>::adopt (new PTrackList (p.root.get (), -1));
	const int32 end = list->getPosition (list->countEntries ());
	for (auto _ : state)
	{
		int64 sum = 0;
		for (int i = 0; i < kLookups; i++)
			sum += list->getIndexAt (int32 ((int64 (i) * 7919) % end));
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_TrackListLookupOnly)->Unit (benchmark::kMillisecond);

} // namespace
