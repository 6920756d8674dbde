// Snapping 100,000 ranges to bars through the time edit controller
// (snapRangeToBars, mode 0: cover) against a plain signature-track lookup
// of the same ranges (the bar of each edge, the next bar line for the end,
// the bar lines written back). Both take and give the ranges as times in
// the project's ticks. The signature changes every 16 bars (4/4,
// 3/4, 7/8). Ratio: the controller's time over the plain lookup's (goal
// 1.5 at most).
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "model/modeltestsupport.h"
#include "model/root/mroot.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttime.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSnapRanges = 100000;

struct BarProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MTimeEditController> edit;
	std::vector<std::pair<double, double>> ranges;
	TTimeDomain ticks;

	BarProject ()
	{
		ISignatureTrack* signature = root->getSignatureTrackInterface ();
		const int16 numerators[] = {4, 3, 7};
		const int16 denominators[] = {4, 4, 8};
		int64 at = 0;
		for (int32 i = 0; i < 60; i++)
		{
			signature->setSignatureAt (at, numerators[i % 3], denominators[i % 3]);
			at += 16 * (1920 / denominators[i % 3]) * numerators[i % 3];
		}
		root->applyPendingUpdates ();
		edit = IPtr<MTimeEditController>::adopt (new MTimeEditController (root.get ()));
		PTimeScale* scale = edit->getTimeScale ();
		scale->setTracks (root->getTempoTrackInterface (), signature);
		scale->setMusicalZoomDomain ();
		ticks = TTimeDomain (root->getTempoTrackInterface (), signature);
		uint32 seed = 12345;
		const double span = double (at);
		for (int32 i = 0; i < kSnapRanges; i++)
		{
			seed = seed * 1664525u + 1013904223u;
			const double start = span * double (seed >> 8) / double (1u << 24);
			seed = seed * 1664525u + 1013904223u;
			ranges.push_back ({start, start + 7680. * double (seed >> 8) / double (1u << 24)});
		}
	}
};

BarProject& barProject ()
{
	static BarProject project;
	return project;
}

void snapThroughController (benchmark::State& state)
{
	BarProject& p = barProject ();
	for (auto _ : state)
	{
		double sum = 0.;
		for (const auto& range : p.ranges)
		{
			TTime start (p.ticks, range.first), end (p.ticks, range.second);
			p.edit->snapRangeToBars (start, end, 0, nullptr, false);
			sum += end.getValue () - start.getValue ();
		}
		benchmark::DoNotOptimize (sum);
	}
}

void snapThroughSignatureTrack (benchmark::State& state)
{
	BarProject& p = barProject ();
	ISignatureTrack* signature = p.root->getSignatureTrackInterface ();
	for (auto _ : state)
	{
		double sum = 0.;
		for (const auto& range : p.ranges)
		{
			TTime start (p.ticks, range.first), end (p.ticks, range.second);
			SignatureBarInfo first, last;
			signature->ticksToBar (first, start.getValue ());
			signature->ticksToBar (last, end.getValue ());
			const int64 after = double (last.barStart) == end.getValue () ? last.bar : last.bar + 1;
			start.setValue (signature->barToTicks (first.bar, 0, 0.));
			end.setValue (signature->barToTicks (after, 0, 0.));
			sum += end.getValue () - start.getValue ();
		}
		benchmark::DoNotOptimize (sum);
	}
}

} // namespace

BENCHMARK (snapThroughController)->Unit (benchmark::kMillisecond);
BENCHMARK (snapThroughSignatureTrack)->Unit (benchmark::kMillisecond);
