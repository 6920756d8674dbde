// Converting a million times between seconds, samples, ticks and bars through
// a tempo map with ramps, next to the plain arithmetic a caller would write
// by hand; and one transport tick with 32 listeners, next to a bare loop
// calling 32 listeners.
#include "core/fmessage.h"
#include "core/iptr.h"
#include "transport/clock/thostclock.h"
#include "transport/tgtransport.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kValues = 1000000;

// 120 bpm ramping to 180 over 8 bars, holding 8 bars, jumping to 90 for 4
// bars, ramping back to 120 over 4 bars.
IPtr<TLocalTempoTrack> rampedMap ()
{
	auto track = IPtr<TLocalTempoTrack>::adopt (new TLocalTempoTrack);
	// A ramp from b1 to b2 bpm over n ticks lasts 60 / A x ln (b2 / b1) s, A = (b2 - b1) x 480 / n.
	auto ramp = [] (double b1, double b2, double n) { return 60. / ((b2 - b1) * 480. / n) * std::log (b2 / b1); };
	const double s1 = ramp (120., 180., 15360.);
	const double s2 = s1 + 15360. * (60. / 180.) / 480.;
	const double s3 = s2 + 7680. * (60. / 90.) / 480.;
	const double s4 = s3 + ramp (90., 120., 7680.);
	track->addEntry (new TTempoTab (120.f, 0., 0., 0));
	track->addEntry (new TTempoTab (180.f, s1, 15360., 1));
	track->addEntry (new TTempoTab (90.f, s2, 30720., 0));
	track->addEntry (new TTempoTab (90.f, s3, 38400., 0));
	track->addEntry (new TTempoTab (120.f, s4, 46080., 1));
	return track;
}

std::vector<double> spread (double from, double to)
{
	std::vector<double> values (kValues);
	for (int i = 0; i < kValues; i++)
		values[i] = from + (to - from) * (double)i / kValues;
	return values;
}

struct Domains
{
	IPtr<TLocalTempoTrack> tempo = rampedMap ();
	IPtr<TSimpleSignatureTrack> signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	TTimeDomain ticks {tempo.get (), signature.get (), TTimeDomain::kTicks};
	TTimeDomain bars {tempo.get (), signature.get (), TTimeDomain::kBars};
	TTimeDomain samples {TTimeDomain::kSamples, 48000.};
};

void convertAll (benchmark::State& state, const TTimeDomain& from, const TTimeDomain& to, double low, double high)
{
	const std::vector<double> values = spread (low, high);
	for (auto _ : state)
	{
		double sum = 0;
		for (double v : values)
			sum += TTimeDomain::convert (from, to, v);
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kValues);
}

void secondsToSamples (benchmark::State& state)
{
	Domains d;
	convertAll (state, secondsDomain, d.samples, 0., 60.);
}
BENCHMARK (secondsToSamples)->Unit (benchmark::kMillisecond);

void plainSecondsToSamples (benchmark::State& state)
{
	const std::vector<double> values = spread (0., 60.);
	volatile double rate = 48000.;
	for (auto _ : state)
	{
		double sum = 0;
		for (double v : values)
			sum += v * rate;
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (plainSecondsToSamples)->Unit (benchmark::kMillisecond);

void secondsToTicksThroughRamps (benchmark::State& state)
{
	Domains d;
	convertAll (state, secondsDomain, d.ticks, 0.001, 60.);
}
BENCHMARK (secondsToTicksThroughRamps)->Unit (benchmark::kMillisecond);

void ticksToSecondsThroughRamps (benchmark::State& state)
{
	Domains d;
	convertAll (state, d.ticks, secondsDomain, 1., 60000.);
}
BENCHMARK (ticksToSecondsThroughRamps)->Unit (benchmark::kMillisecond);

// What a caller would write for one ramp: the closed form of ticks at a
// time inside a linear tempo ramp, no map walk.
void plainRampFormula (benchmark::State& state)
{
	const std::vector<double> values = spread (0.001, 60.);
	volatile double b1v = 120., b2v = 180., lengthv = 15360.;
	for (auto _ : state)
	{
		const double b1 = b1v, b2 = b2v, length = lengthv;
		const double a = (b2 - b1) * 480. / length;
		double sum = 0;
		for (double x : values)
			sum += (std::exp (std::log (b1) + x * a / 60.) - b1) / (a / 480.);
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kValues);
}
BENCHMARK (plainRampFormula)->Unit (benchmark::kMillisecond);

void ticksToBars (benchmark::State& state)
{
	Domains d;
	convertAll (state, d.ticks, d.bars, 1., 200000.);
}
BENCHMARK (ticksToBars)->Unit (benchmark::kMillisecond);

void barsToSamples (benchmark::State& state)
{
	Domains d;
	convertAll (state, d.bars, d.samples, 1., 100.);
}
BENCHMARK (barsToSamples)->Unit (benchmark::kMillisecond);

// ---- one tick with 32 listeners ----

class Listener : public ITransport
{
public:
	bool start () override { return true; }
	bool stop () override { return true; }
	bool locate (const TTime&) override { return true; }
	bool setCycle (const TTime&, const TTime&) override { return true; }
	bool positionChanged () override
	{
		jumps++;
		return true;
	}
	int64 jumps = 0;
};

void transportTick32Listeners (benchmark::State& state)
{
	TManualHostClock host;
	THostClockScope scope (host);
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	std::vector<Listener> listeners (32);
	for (Listener& l : listeners)
		transport->addListener (&l);
	transport->startClock ();
	// A cycle one tick long, so every tick jumps and reaches all listeners.
	transport->setCycle (TTime (secondsDomain, 1.), TTime (secondsDomain, 1.1));
	transport->setCycleSwitch (true);
	transport->locate (TTime (secondsDomain, 1.));
	transport->start ();
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	TTimer* timer = TTimer::current ();
	for (int i = 0; i < 50; i++)
	{
		host.advance (10000000);
		timer->handleMessage (idle.get ());
	}
	for (auto _ : state)
	{
		host.advance (10000000);
		timer->handleMessage (idle.get ());
	}
	state.SetItemsProcessed (state.iterations ());
	state.counters["jumps/tick"] =
	    benchmark::Counter ((double)listeners[0].jumps / (double)(state.iterations () + 50), benchmark::Counter::kDefaults);
	transport->stopClock ();
	for (Listener& l : listeners)
		transport->removeListener (&l);
}
BENCHMARK (transportTick32Listeners);

// A bare loop calling 32 listeners through the interface, as a caller without
// the transport would.
void bareLoop32Listeners (benchmark::State& state)
{
	std::vector<Listener> listeners (32);
	std::vector<ITransport*> list;
	for (Listener& l : listeners)
		list.push_back (&l);
	benchmark::DoNotOptimize (list.data ());
	for (auto _ : state)
	{
		for (ITransport* l : list)
			l->positionChanged ();
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (bareLoop32Listeners);

} // namespace
