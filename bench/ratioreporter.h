// A console reporter that keeps the CPU time of each benchmark it reports
// (the median when repetitions are asked for, else the single run), so a
// benchmark binary can print its ratios to its references after the table.
// With wallTime it keeps the real time instead (a disk's, which a user
// waits for while the process sleeps).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
	explicit RatioReporter (OutputOptions options = OO_Defaults, bool wallTime = false)
	: ConsoleReporter (options), wallTime (wallTime)
	{
	}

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
			times[name] = wallTime ? run.GetAdjustedRealTime () : run.GetAdjustedCPUTime ();
		}
	}

	std::map<std::string, double> times;

private:
	bool wallTime;
	std::map<std::string, bool> medians;
};

/** One printed ratio: the measured benchmark's time over the reference's,
 * with the goal (0: none) and the headroom, goal over ratio. */
struct GoalRatio
{
	const char* label;
	const char* measured;
	const char* reference;
	double goal;
};

/** The rows whose two benchmarks ran, under one heading; a row without a
 * goal ends with noGoal when that is given. */
inline void printGoalRatios (const std::map<std::string, double>& times, const std::vector<GoalRatio>& rows,
                             const char* noGoal = nullptr)
{
	int width = 0;
	for (const GoalRatio& row : rows)
		width = std::max (width, int (std::strlen (row.label)));
	bool header = false;
	for (const GoalRatio& row : rows)
	{
		auto m = times.find (row.measured), r = times.find (row.reference);
		if (m == times.end () || r == times.end () || r->second <= 0)
			continue;
		if (!header)
			std::printf ("\nRatios (measured CPU time / reference CPU time; lower is better)\n");
		header = true;
		const double ratio = m->second / r->second;
		if (row.goal > 0)
			std::printf ("  %-*s %6.2f  (goal %g, headroom %.2f times)\n", width, row.label, ratio, row.goal,
			             row.goal / ratio);
		else if (noGoal)
			std::printf ("  %-*s %6.2f  (%s)\n", width, row.label, ratio, noGoal);
		else
			std::printf ("  %-*s %6.2f\n", width, row.label, ratio);
	}
}

/** A benchmark binary's main: the run through a RatioReporter, then the
 * rows' ratios. */
inline int runBenchmarksWithRatios (int argc, char** argv, const std::vector<GoalRatio>& rows,
                                    const char* noGoal = nullptr)
{
	benchmark::Initialize (&argc, argv);
	if (benchmark::ReportUnrecognizedArguments (argc, argv))
		return 1;
	// Colours only on a terminal, as the library's own reporter does.
	RatioReporter reporter (isatty (STDOUT_FILENO) ? RatioReporter::OO_Defaults : RatioReporter::OO_Tabular);
	benchmark::RunSpecifiedBenchmarks (&reporter);
	printGoalRatios (reporter.times, rows, noGoal);
	benchmark::Shutdown ();
	return 0;
}
