// Time texts: 100,000 times formatted and parsed by a time value in each
// display format, against snprintf and strtod on the same fields (what a
// plain display would do with numbers it already has).
#include "core/fstring.h"
#include "core/iptr.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttimecomponents.h"
#include "transport/time/ttimevalue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Formats and parses the same prepared times with TTimeValue and with the C library. TextBench
// does the preparation for one display type, untimed, and each benchmark then walks the vector it
// needs. typeArguments runs every benchmark once per entry of kTypes.
constexpr int kCount = 100000;

// The vectors run in parallel: index i is the same time as a number, as UTF-16 and 8-bit text, and
// as display fields.
struct TextBench
{
	// Tempo and signature are declared before value because its domain may be built from raw
	// pointers to them; they are also destroyed after it.
	IPtr<TSingleTempoTrack> tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	IPtr<TSimpleSignatureTrack> signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	IPtr<TTimeValue> value;
	std::vector<double> times;
	std::vector<std::u16string> wide;
	std::vector<std::string> plain;
	std::vector<TTimeComponents> records;

	explicit TextBench (int32 type)
	{
		// Type 0 is shown through the tick domain, which needs tempo and signature. Other types
		// name their domain directly, and only samples get a rate.
		const TTimeDomain domain = type == 0 ? TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks)
		                                     : TTimeDomain (type, type == TTimeDomain::kSamples ? 48000. : 0.);
		value = IPtr<TTimeValue>::adopt (new TTimeValue (domain, false));
		const double top = TTime (secondsDomain, 20000.).valueIn (domain);
		for (int i = 0; i < kCount; i++)
		{
			// 7919 shares no factor with 100000, so each step from 0 to 99999 comes up once, in
			// scattered order: i = 1 gives 7919, i = 13 gives 2947. The largest product, about 792
			// million, still fits an int.
			const double t = top * ((i * 7919) % kCount) / kCount;
			// Type 1 keeps its fraction; the rest are cut to whole units.
			times.push_back (type == 1 ? t : (double)(int64)t);
			value->setTimeValue (times.back ());
			String text;
			value->toString (text);
			plain.emplace_back (text.text8 ());
			wide.emplace_back (text.text16 ());
			TTimeComponents record;
			value->toDisplayRecord (record);
			records.push_back (record);
		}
	}
};

const int32 kTypes[] = {0, 1, 3, 6, 8, 9, 10, 12, 15};

void formatTimeValue (benchmark::State& state)
{
	TextBench bench ((int32)state.range (0));
	String text;
	for (auto _ : state)
		for (int i = 0; i < kCount; i++)
		{
			bench.value->setTimeValue (bench.times[i]);
			bench.value->toString (text);
			benchmark::DoNotOptimize (text.text16 ());
		}
}

// The same fields through snprintf, field by field with the record's widths
// and separators.
void formatSnprintf (benchmark::State& state)
{
	TextBench bench ((int32)state.range (0));
	char buffer[64];
	for (auto _ : state)
		for (int i = 0; i < kCount; i++)
		{
			const TTimeComponents& r = bench.records[i];
			int32 first = 0, last = 0;
			r.getVisibleRange (r.getType () == 0, first, last);
			int pos = snprintf (buffer, sizeof (buffer), "%lld", (long long)r.getDisplayValue (first));
			// Each later field is preceded by the separator of the field before it and padded with
			// zeros to its width: value 7 at width 2 after ':' adds ":07". Stopping at 48 leaves
			// at least 17 bytes for the next field.
			for (int32 c = first + 1; c <= last && pos < 48; c++)
				pos += snprintf (buffer + pos, sizeof (buffer) - pos, "%c%0*lld", r.getSeparator (c - 1),
				                 (int)r.getWidth (c), (long long)r.getDisplayValue (c));
			benchmark::DoNotOptimize (buffer);
		}
}

void parseTimeValue (benchmark::State& state)
{
	TextBench bench ((int32)state.range (0));
	for (auto _ : state)
		for (int i = 0; i < kCount; i++)
		{
			bench.value->fromString (bench.wide[i].c_str ());
			benchmark::DoNotOptimize (bench.value->getTimeValue ());
		}
}

// The same texts read number by number with strtod.
void parseStrtod (benchmark::State& state)
{
	TextBench bench ((int32)state.range (0));
	for (auto _ : state)
		for (int i = 0; i < kCount; i++)
		{
			const char* p = bench.plain[i].c_str ();
			double sum = 0;
			// Where no number starts, strtod leaves end at p and one character is skipped, so the
			// loop always advances. "1:30" gives 1, then 100 at the colon, then 10030; the sum
			// only keeps the results in use.
			while (*p)
			{
				char* end = nullptr;
				sum = sum * 100. + strtod (p, &end);
				p = end == p ? p + 1 : end;
			}
			benchmark::DoNotOptimize (sum);
		}
}

void typeArguments (benchmark::internal::Benchmark* b)
{
	for (int32 type : kTypes)
		b->Arg (type);
	b->Unit (benchmark::kMillisecond);
}

} // namespace

// Apply hands the registration to typeArguments, giving nine runs per function.
BENCHMARK (formatTimeValue)->Apply (typeArguments);
BENCHMARK (formatSnprintf)->Apply (typeArguments);
BENCHMARK (parseTimeValue)->Apply (typeArguments);
BENCHMARK (parseStrtod)->Apply (typeArguments);
