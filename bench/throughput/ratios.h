// Ratios printed after the run of the throughput benchmark: each compares the
// CPU time per iteration of two benchmarks doing the same work (the median
// when repetitions are asked for), as reference time / measured time, so a
// ratio above 1 means faster than the reference.
#pragma once

#include <string>
#include <vector>

struct RatioRow
{
	std::string label, measured, reference;
};

// Rows in the order of registration; files register theirs from static
// initialisers through RatioRows::add.
struct RatioRows
{
	static std::vector<RatioRow>& all ()
	{
		static std::vector<RatioRow> rows;
		return rows;
	}
	RatioRows (std::initializer_list<RatioRow> rows)
	{
		for (const RatioRow& r : rows)
			all ().push_back (r);
	}
};
