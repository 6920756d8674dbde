// The zooms the time editors' benchmarks draw at: ten, from 1 ms to 10
// minutes per 10 pixels.
#pragma once

#include <cmath>
#include <vector>

inline std::vector<double> benchTimeZooms ()
{
	std::vector<double> zooms;
	for (int i = 0; i < 10; i++)
		zooms.push_back (0.0001 * std::pow (10., i * 0.65));
	return zooms;
}
