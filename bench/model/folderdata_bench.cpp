// Rebuilding a folder's data row over 32 tracks of 1,000 events each (the
// blocks of overlapping events found, each with its member list, the row's
// events made), against a plain sort and merge of the same intervals into
// blocks with their member indexes.
#include "model/context/mcontext.h"
#include "model/modeltestsupport.h"
#include "model/root/mroot.h"
#include "model/tracks/mfolderdata.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kTracks = 32;
constexpr int kEventsPerTrack = 1000;

// Track t holds events every 4 s, lasting 2.5 s, shifted by t * 0.03 s: the
// events of all tracks at one step overlap into one block, and the blocks of
// two steps stay apart (both ways of merging give the same 1,000 blocks).
double startOf (int t, int e)
{
	return e * 4.0 + t * 0.03;
}
constexpr double kLength = 2.5;

struct FolderProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MFolderTrack* folder = nullptr;

	FolderProject ()
	{
		root->setLength (8000.);
		folder = new MFolderTrack (root.get (), u"Folder");
		root->getTrackList ()->insertChild (folder);
		for (int t = 0; t < kTracks; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode);
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			folder->getChildNode ()->insertChild (track);
			MListAccessor writer (node.get (), MAccessor::kWrite);
			for (int e = 0; e < kEventsPerTrack; e++)
				writer.insert (new MTestNote (startOf (t, e), kLength));
		}
	}
};

void folderDataRebuild (benchmark::State& state)
{
	FolderProject project;
	IPtr<MContext> top = IPtr<MContext>::adopt (new MContext (project.root.get ()));
	IPtr<MContext> context = IPtr<MContext>::adopt (new MContext (top.get (), project.folder));
	IPtr<MFolderDataTrack> data = IPtr<MFolderDataTrack>::adopt (new MFolderDataTrack (context.get ()));
	for (auto _ : state)
		data->rebuild (true);
	state.counters["blocks"] = (double)data->getChildNode ()->countChildren ();
}

struct Interval
{
	double start, end;
	int track, index;
};

void plainSortAndMerge (benchmark::State& state)
{
	std::vector<Interval> intervals;
	for (int t = 0; t < kTracks; t++)
		for (int e = 0; e < kEventsPerTrack; e++)
			intervals.push_back ({startOf (t, e), startOf (t, e) + kLength, t, e});
	size_t blocks = 0;
	for (auto _ : state)
	{
		std::vector<Interval> sorted = intervals;
		std::sort (sorted.begin (), sorted.end (), [] (const Interval& a, const Interval& b) { return a.start < b.start; });
		struct Block
		{
			double start, end;
			std::vector<std::pair<int, int>> members;
		};
		std::vector<Block> merged;
		for (const Interval& i : sorted)
		{
			if (merged.empty () || i.start >= merged.back ().end)
				merged.push_back ({i.start, i.end, {}});
			merged.back ().end = std::max (merged.back ().end, i.end);
			merged.back ().members.emplace_back (i.track, i.index);
		}
		blocks = merged.size ();
		benchmark::DoNotOptimize (merged.data ());
	}
	state.counters["blocks"] = (double)blocks;
}

} // namespace

BENCHMARK (folderDataRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (plainSortAndMerge)->Unit (benchmark::kMillisecond);
