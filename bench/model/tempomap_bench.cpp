// A million conversions each way between seconds, ticks and bars through the
// project's tracks (1,000 tempo events, every other one a ramp, and 100
// signatures), next to a plain sorted array of the same points converted by
// the same formulas with std::upper_bound, as a caller would write it
// without tables shared between threads; and republishing after one edit
// (the seconds of 1,000 events recomputed and a new table published), next to
// recomputing the plain array.
#include "core/iptr.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Also the modulus in spread, so it must share no factor with 7919 there, or values would repeat.
constexpr int kValues = 1000000;
constexpr int kTempos = 1000;
constexpr int kSignatures = 100;

// ---- the plain version ----

struct PlainTempo
{
	// Position is in ticks, 480 to the quarter note; seconds is derived from it by computeSeconds.
	double position, seconds;
	// Length of a quarter note in seconds, so 0.5 is 120 beats per minute.
	float quarter;
	// 1 makes the stretch leading up to this point a ramp from the previous tempo; otherwise the
	// previous tempo holds until here.
	int type;
};

// Seconds from p to tick t while the tempo moves linearly in ticks from p to q: the integral of 60
// / tempo, hence the logarithms. The two tempos must differ, since the result is divided by their
// slope m. From 60 to 97 beats per minute over 960 ticks, m is 18.5 and c is 60, and the whole
// ramp takes 60 / 18.5 * ln (97 / 60), about 1.558 s.
double plainRampSeconds (const PlainTempo& p, const PlainTempo& q, double t)
{
	const float a = 60.f / p.quarter;
	// Change in beats per minute for every 480 ticks.
	const double m = (60.f / q.quarter - a) * 480 / (q.position - p.position);
	// The ramp's tempo extended back to tick 0, so that the tempo at t is t * m / 480 + c.
	const double c = m * p.position / -480 + a;
	return (60 / m) * (std::log (t * m / 480 + c) - std::log ((m / 480) * p.position + c));
}

struct PlainMap
{
	std::vector<PlainTempo> points;

	// Must run after any change to the points and before either conversion. It needs at least one
	// point, sorted by position, and goes forward because each time builds on the one before.
	void computeSeconds ()
	{
		points[0].seconds = 0;
		for (size_t i = 1; i < points.size (); i++)
		{
			const PlainTempo& p = points[i - 1];
			PlainTempo& q = points[i];
			q.seconds = p.seconds + (q.type == 1 ? plainRampSeconds (p, q, q.position)
			                                     : p.quarter * (q.position - p.position) / 480);
		}
	}

	double ticksToSeconds (double t) const
	{
		// Finds the first point after t; the one before it governs t, so a tick exactly on a point
		// belongs to that point. Ticks before the first point use the first.
		auto after = std::upper_bound (points.begin (), points.end (), t,
		                               [] (double v, const PlainTempo& p) { return v < p.position; });
		const size_t i = after == points.begin () ? 0 : (size_t)(after - points.begin ()) - 1;
		const PlainTempo& p = points[i];
		// The ramp flag sits on the point at the far end. After the last point there is none, and
		// its tempo simply continues.
		if (i + 1 < points.size () && points[i + 1].type == 1)
			return p.seconds + plainRampSeconds (p, points[i + 1], t);
		return (t - p.position) * p.quarter / 480 + p.seconds;
	}

	// Inverse of ticksToSeconds, searching the computed seconds instead of the positions.
	double secondsToTicks (double s) const
	{
		auto after = std::upper_bound (points.begin (), points.end (), s,
		                               [] (double v, const PlainTempo& p) { return v < p.seconds; });
		const size_t i = after == points.begin () ? 0 : (size_t)(after - points.begin ()) - 1;
		const PlainTempo& p = points[i];
		double x = 0;
		if (i + 1 < points.size () && points[i + 1].type == 1)
		{
			const PlainTempo& q = points[i + 1];
			const float a = 60.f / p.quarter;
			const double m = (60.f / q.quarter - a) * 480 / (q.position - p.position);
			const double c = m * p.position / -480 + a;
			const double k = m / 480;
			// On a ramp the logarithm of the tempo grows linearly with time, so exp gives the
			// tempo at s, and removing c and dividing by k turns that into ticks.
			x = (std::exp (std::log (p.position * k + c) + (s - p.seconds) * m / 60) - c) / k;
		}
		else
			x = (s - p.seconds) / p.quarter * 480 + p.position;
		// Rounds to a thousandth of a tick, so 959.9996 becomes 960.
		return std::floor (x * 1000 + 0.5) / 1000;
	}
};

struct PlainSignature
{
	// The bar, counted from 0, and the tick at which this signature begins.
	long long bar, start;
	// Ticks in one beat and in one bar: 480 and 1920 for 4/4.
	int beat, length;
};

struct PlainSignatures
{
	std::vector<PlainSignature> points;

	long long ticksToBar (double ticks, int& beat) const
	{
		// The small addition keeps a position a rounding error below a whole tick from falling
		// into the previous tick, and so perhaps the previous bar.
		const long long t = (long long)std::floor (ticks + 0.0000001);
		auto after = std::upper_bound (points.begin (), points.end (), t,
		                               [] (long long v, const PlainSignature& p) { return v < p.start; });
		const PlainSignature& e = *(after == points.begin () ? after : after - 1);
		// In 4/4 from tick 0, tick 2400 gives bar 1 with 480 ticks left over, which is beat 1;
		// both count from 0.
		const long long r = t - e.start;
		beat = (int)((r % e.length) / e.beat);
		return r / e.length + e.bar;
	}

	double barToTicks (long long bar, int beat, double tick) const
	{
		auto after = std::upper_bound (points.begin (), points.end (), bar,
		                               [] (long long v, const PlainSignature& p) { return v < p.bar; });
		const PlainSignature& e = *(after == points.begin () ? after : after - 1);
		// With 3/4 starting at bar 8, tick 15360, bar 9, beat 1 and tick 0.5 give 480 + 15360 +
		// 1440 + 0.5 = 17280.5.
		return (double)(beat * e.beat + e.start + (bar - e.bar) * e.length) + tick;
	}
};

// ---- the same map in both forms ----

float tempoOf (int i)
{
	// Runs 60, 97, 134, 171, 88 and so on, within 60 to 179. Neighbours never match, which the
	// ramp formula relies on.
	return 60.f + (float)((i * 37) % 120);
}

// Builds the tracks and the plain arrays side by side from the same numbers; a change to one
// side's data must be made to the other too, or the timings no longer compare like with like.
struct Maps
{
	// The first tempo is passed in beats per minute, whereas the events inserted below take the
	// length of a quarter note.
	IPtr<MTempoTrackEvent> tempo = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (tempoOf (0)));
	IPtr<MSignatureTrackEvent> signature = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (4, 4));
	PlainMap plain;
	PlainSignatures plainSignatures;
	double endTicks = 0, endSeconds = 0;
	long long endBar = 0;

	Maps ()
	{
		{
			// The enclosing block releases this write accessor before endSeconds is read from the
			// track.
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kWrite));
			plain.points.push_back ({0, 0, 60.f / tempoOf (0), 0});
			for (int i = 1; i < kTempos; i++)
			{
				// Odd events end a ramp; even ones start a plain step.
				const int type = i % 2;
				const double position = 960. * i;
				writer->insert (new MTempoEvent (60.f / tempoOf (i), 0., position, type));
				plain.points.push_back ({position, 0, 60.f / tempoOf (i), type});
			}
		}
		plain.computeSeconds ();
		// One gap past the last event, at 959040, so the stretch after it is converted too.
		endTicks = 960. * kTempos;
		endSeconds = tempo->ticksToSeconds (endTicks);

		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signature->getSignatureNode ()->newAccessor (MAccessor::kWrite));
		plainSignatures.points.push_back ({0, 0, 480, 1920});
		long long start = 0;
		for (int i = 1; i < kSignatures; i++)
		{
			const int16 numerator = (int16)(2 + i % 6);
			const int16 denominator = (int16)(i % 3 == 0 ? 8 : 4);
			// A reference into the vector, so it may only be used before the push_back below,
			// which can move the elements.
			const PlainSignature& previous = plainSignatures.points.back ();
			// Eight bars of the previous signature, matching the bar numbers 8 * i.
			start += 8 * previous.length;
			writer->insert (new MTimeSignatureEvent (8 * i, numerator, denominator));
			// For i = 3 the signature is 5/8: 240 ticks to a beat, 1200 to a bar.
			plainSignatures.points.push_back ({8 * i, start, 1920 / denominator, 1920 / denominator * numerator});
		}
		endBar = 8 * kSignatures;
	}
};

Maps& maps ()
{
	// Built on the first call, which each benchmark makes before its timed loop. The edits of the
	// last two benchmarks stay in it.
	static Maps shared;
	return shared;
}

// Positions from from up to, but not including, to, in scattered order, so that a lookup gains
// little from the one before. Multiplying by 7919 modulo a million visits each step exactly once;
// LL is needed because the product passes 32 bits.
std::vector<double> spread (double from, double to)
{
	std::vector<double> values (kValues);
	for (int i = 0; i < kValues; i++)
		values[i] = from + (to - from) * (double)((i * 7919LL) % kValues) / kValues;
	return values;
}

void BM_TrackSecondsToTicks (benchmark::State& state)
{
	const std::vector<double> values = spread (0.001, maps ().endSeconds);
	ITempoTrack* track = maps ().tempo.get ();
	for (auto _ : state)
		for (double v : values)
			benchmark::DoNotOptimize (track->secondsToTicks (v));
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_TrackSecondsToTicks)->Unit (benchmark::kMillisecond);

void BM_PlainSecondsToTicks (benchmark::State& state)
{
	const std::vector<double> values = spread (0.001, maps ().endSeconds);
	const PlainMap& plain = maps ().plain;
	for (auto _ : state)
		for (double v : values)
			benchmark::DoNotOptimize (plain.secondsToTicks (v));
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_PlainSecondsToTicks)->Unit (benchmark::kMillisecond);

void BM_TrackTicksToSeconds (benchmark::State& state)
{
	const std::vector<double> values = spread (0, maps ().endTicks);
	ITempoTrack* track = maps ().tempo.get ();
	for (auto _ : state)
		for (double v : values)
			benchmark::DoNotOptimize (track->ticksToSeconds (v));
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_TrackTicksToSeconds)->Unit (benchmark::kMillisecond);

void BM_PlainTicksToSeconds (benchmark::State& state)
{
	const std::vector<double> values = spread (0, maps ().endTicks);
	const PlainMap& plain = maps ().plain;
	for (auto _ : state)
		for (double v : values)
			benchmark::DoNotOptimize (plain.ticksToSeconds (v));
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_PlainTicksToSeconds)->Unit (benchmark::kMillisecond);

void BM_TrackTicksToBars (benchmark::State& state)
{
	const double end = maps ().signature->barToTicks (maps ().endBar, 0, 0);
	const std::vector<double> values = spread (0, end);
	ISignatureTrack* track = maps ().signature.get ();
	for (auto _ : state)
		for (double v : values)
		{
			SignatureBarInfo info;
			track->ticksToBar (info, v);
			// The sum makes both results count as used.
			benchmark::DoNotOptimize (info.bar + info.beat);
		}
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_TrackTicksToBars)->Unit (benchmark::kMillisecond);

void BM_PlainTicksToBars (benchmark::State& state)
{
	const double end = maps ().signature->barToTicks (maps ().endBar, 0, 0);
	const std::vector<double> values = spread (0, end);
	const PlainSignatures& plain = maps ().plainSignatures;
	for (auto _ : state)
		for (double v : values)
		{
			int beat = 0;
			const long long bar = plain.ticksToBar (v, beat);
			benchmark::DoNotOptimize (bar + beat);
		}
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_PlainTicksToBars)->Unit (benchmark::kMillisecond);

void BM_TrackBarsToTicks (benchmark::State& state)
{
	const std::vector<double> values = spread (0, (double)maps ().endBar);
	ISignatureTrack* track = maps ().signature.get ();
	for (auto _ : state)
		for (double v : values)
			benchmark::DoNotOptimize (track->barToTicks ((int64)v, 1, 0.5));
	// The cast drops the fraction, leaving whole bars 0 to 799.
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_TrackBarsToTicks)->Unit (benchmark::kMillisecond);

void BM_PlainBarsToTicks (benchmark::State& state)
{
	const std::vector<double> values = spread (0, (double)maps ().endBar);
	const PlainSignatures& plain = maps ().plainSignatures;
	for (auto _ : state)
		for (double v : values)
			benchmark::DoNotOptimize (plain.barToTicks ((long long)v, 1, 0.5));
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (BM_PlainBarsToTicks)->Unit (benchmark::kMillisecond);

// One tempo changed through its face: the cache of 1,000 events recomputed
// and a new table published.
void BM_TrackRepublishAfterOneEdit (benchmark::State& state)
{
	MTempoTrackEvent& track = *maps ().tempo;
	MTempoEvent* event = track.getTempoNode ()->tempoEventAt (kTempos / 2);
	float bpm = 100.f;
	for (auto _ : state)
	{
		event->setTempo (nullptr, nullptr, bpm);
		// Alternates between two tempos so that every round sets a different value from the last.
		bpm = bpm == 100.f ? 101.f : 100.f;
		// Read inside the loop, so that any work left until the next read is timed as well.
		benchmark::DoNotOptimize (track.getTempoAt (0));
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_TrackRepublishAfterOneEdit)->Unit (benchmark::kMicrosecond);

void BM_PlainRecomputeAfterOneEdit (benchmark::State& state)
{
	PlainMap& plain = maps ().plain;
	float quarter = 0.6f;
	for (auto _ : state)
	{
		// Point 500 is no ramp itself, but 501 ramps from it, so the times from 501 on move.
		plain.points[kTempos / 2].quarter = quarter;
		quarter = quarter == 0.6f ? 0.59f : 0.6f;
		// Recomputes from the first point, including the half that the edit leaves unchanged.
		plain.computeSeconds ();
		benchmark::DoNotOptimize (plain.points.back ().seconds);
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_PlainRecomputeAfterOneEdit)->Unit (benchmark::kMicrosecond);

} // namespace
