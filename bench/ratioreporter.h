// A console reporter that keeps the CPU time of each benchmark it reports
// (the median when repetitions are asked for, else the single run), so a
// benchmark binary can print its ratios to its references after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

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

	std::map<std::string, double> times;

private:
	std::map<std::string, bool> medians;
};
