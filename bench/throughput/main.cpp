// Runs the throughput benchmarks and prints, after Google Benchmark's own
// table, the ratios of each measured form to its references.
#include "ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns (const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns (runs);
		for (const Run& run : runs)
		{
			if (run.error_occurred)
				continue;
			const std::string name = run.run_name.str ();
			// Single runs count until a median of repetitions arrives.
			if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
				continue;
			if (run.run_type == Run::RT_Iteration && medians.count (name))
				continue;
			if (run.run_type == Run::RT_Aggregate)
				medians[name] = true;
			times[name] = run.GetAdjustedCPUTime ();
		}
	}

	void printRatios () const
	{
		std::printf ("\nRatios (reference CPU time / measured CPU time; > 1 is faster than the reference)\n");
		for (const RatioRow& row : RatioRows::all ())
		{
			auto m = times.find (row.measured), r = times.find (row.reference);
			if (m == times.end () || r == times.end () || m->second <= 0)
				continue;
			std::printf ("  %-58s %8.2f\n", row.label.c_str (), r->second / m->second);
		}
	}

private:
	std::map<std::string, double> times;
	std::map<std::string, bool> medians;
};

} // namespace

int main (int argc, char** argv)
{
	benchmark::Initialize (&argc, argv);
	if (benchmark::ReportUnrecognizedArguments (argc, argv))
		return 1;
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks (&reporter);
	reporter.printRatios ();
	benchmark::Shutdown ();
	return 0;
}
