// The overlap analysis of layered drawing against a plain sort and sweep.
//
// 10,000 takes over 8 lanes of one track (lane L's takes of 4.2 s every 4 s,
// offset by L * 0.5 s, lane L stacked at priority L): the analysis of the
// whole range from the track's accessor (packages built, every take's
// covered ranges and covered takes found), against a plain loop over a
// vector of {start, end, priority} copied from the same takes, sorted by
// start and swept forwards, merging each take's covered spans into a
// vector of its own. Ratio: the analysis's time over the plain loop's.
#include "editors/tracklist/meventoverlapdata.h"

#include "core/iptr.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr int kLanes = 8;
constexpr int kPerLane = 1250;

struct OverlapProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTrackEvent* track = nullptr;
	IPtr<MEditContext> context;

	OverlapProject ()
	{
		root->setLength (kPerLane * 4. + 10.);
		auto node = IPtr<MListNode>::adopt (new MListNode (u"Takes"));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		track = new MTrackEvent (node.get (), record.get ());
		root->getTrackList ()->insertChild (track);
		for (int lane = 0; lane < kLanes; lane++)
			for (int k = 0; k < kPerLane; k++)
			{
				auto* take = new MTestNote (k * 4. + lane * 0.5, 4.2, MEvent::kOrderByPriority);
				take->priority = lane;
				track->getChildNode ()->insertChild (take);
			}
		context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
	}
};

OverlapProject& project ()
{
	static OverlapProject p;
	return p;
}

void BM_OverlapAnalysis (benchmark::State& state)
{
	OverlapProject& p = project ();
	MEventOverlapData data (2);
	int64_t covered = 0;
	for (auto _ : state)
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (p.track->getChildNode ()->newAccessor (MAccessor::kRead));
		OverlapAnalyzer analyzer (accessor.get (), p.context.get (), &data);
		analyzer.rebuildAndAnalyse ();
		const OverlapPackage* last = data.getPackage (data.countPackages () / 2);
		covered += last ? last->getCoveredRanges ().count () : 0;
		benchmark::DoNotOptimize (covered);
	}
	state.counters["takes"] = double (data.countPackages ());
}
BENCHMARK (BM_OverlapAnalysis)->Unit (benchmark::kMillisecond);

void BM_PlainSortAndSweep (benchmark::State& state)
{
	OverlapProject& p = project ();
	struct Take
	{
		double start, end;
		int32 priority;
	};
	int64_t covered = 0;
	for (auto _ : state)
	{
		std::vector<Take> takes;
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (p.track->getChildNode ()->newAccessor (MAccessor::kRead));
		takes.reserve (size_t (accessor->count ()));
		accessor->first ();
		while (!accessor->isDone ())
			if (MEvent* event = accessor->next ())
				takes.push_back ({event->getStart (), event->getStart () + event->getLength (), event->getPriority ()});
		std::stable_sort (takes.begin (), takes.end (), [] (const Take& a, const Take& b) { return a.start < b.start; });
		std::vector<std::vector<std::pair<double, double>>> spans (takes.size ());
		auto add = [] (std::vector<std::pair<double, double>>& list, double from, double to) {
			// Merged with the spans it meets, kept in order.
			auto it = std::lower_bound (list.begin (), list.end (), std::make_pair (from, from));
			if (it != list.begin () && std::prev (it)->second >= from)
				--it;
			auto end = it;
			while (end != list.end () && end->first <= to)
			{
				from = std::min (from, end->first);
				to = std::max (to, end->second);
				++end;
			}
			it = list.erase (it, end);
			list.insert (it, {from, to});
		};
		for (size_t i = 0; i < takes.size (); i++)
			for (size_t j = i + 1; j < takes.size () && takes[j].start < takes[i].end; j++)
			{
				const double to = std::min (takes[i].end, takes[j].end);
				if (takes[i].priority <= takes[j].priority)
					add (spans[i], takes[j].start, to);
				else
					add (spans[j], takes[j].start, to);
			}
		covered += int64_t (spans[spans.size () / 2].size ());
		benchmark::DoNotOptimize (covered);
	}
}
BENCHMARK (BM_PlainSortAndSweep)->Unit (benchmark::kMillisecond);

} // namespace
