// Copying a range of 100 tracks of 1,000 events each into a transfer matrix
// and pasting it behind the material as the program does (the root's copy,
// the edit methods' copies, the paste prepared as commands and executed),
// against a plain copy of the same event records: the records in range
// copied out of each track's sorted array, shifted and inserted back in
// order. Undoing the paste (and taking the plain records out) is not timed.
#include "model/commands/mcommand.h"
#include "model/data/mtransfermatrix.h"
#include "model/modeltestsupport.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 100;
constexpr int kEventsPerTrack = 1000;
constexpr double kStep = 3.5, kLength = 2.25;
// A tenth of every track: 100 events each, 10,000 in all.
constexpr double kFrom = 0., kTo = 350., kPasteAt = 4000.;

IPtr<MRoot> makeProject ()
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->setLength (8000.);
	MTrackList* list = root->getTrackList ();
	for (int t = 0; t < kTracks; t++)
	{
		const std::string name = "Track " + std::to_string (t + 1);
		auto node = IPtr<MListNode>::adopt (new MListNode (String (name.c_str ()).text16 ()));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		list->insertChild (new MTrackEvent (node.get (), record.get ()));
		MListAccessor writer (node.get (), MAccessor::kWrite);
		for (int e = 0; e < kEventsPerTrack; e++)
			writer.insert (new MTestNote (e * kStep, kLength));
	}
	return root;
}

void transferModel (benchmark::State& state)
{
	IPtr<MRoot> root = makeProject ();
	int64 pasted = 0;
	for (auto _ : state)
	{
		IPtr<MTransferMatrix> matrix = IPtr<MTransferMatrix>::adopt (root->copyToTransfer (0, 0, kFrom, kTo));
		IPtr<MMacroCommand> macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		root->pasteTransfer (macro.get (), *matrix, 0x80, 0, kPasteAt);
		macro->execute ();
		state.PauseTiming ();
		pasted += macro->countCommands ();
		macro->unexecute ();
		macro.reset ();
		matrix.reset ();
		state.ResumeTiming ();
	}
	state.counters["commands"] = benchmark::Counter ((double)pasted / (double)state.iterations ());
}

struct PlainEvent
{
	uint32 flags;
	int32 priority;
	double start, length, offset;
};

void plainRecords (benchmark::State& state)
{
	std::vector<std::vector<PlainEvent>> tracks (kTracks);
	for (auto& track : tracks)
		for (int e = 0; e < kEventsPerTrack; e++)
			track.push_back ({0, 0, e * kStep, kLength, 0.});
	for (auto _ : state)
	{
		std::vector<std::vector<PlainEvent>> clipboard (kTracks);
		for (int t = 0; t < kTracks; t++)
			for (const PlainEvent& event : tracks[(size_t)t])
			{
				if (event.start >= kTo)
					break;
				if (event.start + event.length <= kFrom)
					continue;
				PlainEvent copy = event;
				copy.start = std::max (event.start, kFrom) - kFrom;
				copy.length = std::min (event.start + event.length, kTo) - kFrom - copy.start;
				clipboard[(size_t)t].push_back (copy);
			}
		for (int t = 0; t < kTracks; t++)
		{
			auto& track = tracks[(size_t)t];
			for (PlainEvent copy : clipboard[(size_t)t])
			{
				copy.start += kPasteAt;
				auto at = std::upper_bound (track.begin (), track.end (), copy.start,
				                            [] (double s, const PlainEvent& e) { return s < e.start; });
				track.insert (at, copy);
			}
		}
		benchmark::DoNotOptimize (tracks.data ());
		state.PauseTiming ();
		for (int t = 0; t < kTracks; t++)
		{
			auto& track = tracks[(size_t)t];
			track.erase (std::remove_if (track.begin (), track.end (),
			                             [] (const PlainEvent& e) { return e.start >= kPasteAt; }),
			             track.end ());
		}
		state.ResumeTiming ();
	}
}

} // namespace

BENCHMARK (transferModel)->Unit (benchmark::kMillisecond);
BENCHMARK (plainRecords)->Unit (benchmark::kMillisecond);
