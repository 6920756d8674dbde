// Text: the look-up of widened literals, conversion between widths, and our
// own formatter against the C library's.
#include "core/fstring.h"
#include "core/wideliteralcache.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void WidenCachedLiteral (benchmark::State& state)
{
	WideLiteralCache& cache = WideLiteralCache::instance ();
	// Asked for once before the loop, so the cost of a first look-up stays out of the time.
	cache.widen ("AudioSampleRate");
	for (auto _ : state)
		benchmark::DoNotOptimize (cache.widen ("AudioSampleRate"));
}
BENCHMARK (WidenCachedLiteral);

void ConvertWidthsMacRoman (benchmark::State& state)
{
	// \x8E is an e with acute accent in Mac Roman, so the text is not plain ASCII. The space after
	// it ends the hex escape.
	String s ("Take 12 caf\x8E - overdub with a longer name");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (s.text16 ());
		benchmark::DoNotOptimize (s.text8 ());
	}
}
BENCHMARK (ConvertWidthsMacRoman);

void FormatOwn (benchmark::State& state)
{
	// One string takes every result, "Track 12: -6.020 dB", 19 characters.
	String s ("");
	for (auto _ : state)
		s.format ("%s %d: %.3f dB", "Track", 12, -6.02);
}
BENCHMARK (FormatOwn);

void FormatCLibrary (benchmark::State& state)
{
	char text[4096];
	for (auto _ : state)
		benchmark::DoNotOptimize (std::snprintf (text, sizeof (text), "%s %d: %.3f dB", "Track", 12, -6.02));
}
BENCHMARK (FormatCLibrary);

void AppendCharacters (benchmark::State& state)
{
	for (auto _ : state)
	{
		// A new string in each pass, so growing from empty to 64 characters is timed every time.
		String s ("");
		for (int i = 0; i < 64; i++)
			s.appendRepeated ('x', 1);
		benchmark::DoNotOptimize (s.length ());
	}
}
BENCHMARK (AppendCharacters);

} // namespace
