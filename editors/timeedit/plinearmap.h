// What a time scale's linear conversions stand on: two scales (or one at two
// moments) with equal maps give every time the same pixel, so callers that
// keep pixels compare maps to know whether they still hold.
#pragma once

#include "core/ftypes.h"

struct PTimeLinearMap
{
	double origin = 0.;        ///< the pixel offset
	double start = 0.;         ///< the start in zoom units
	double pixelsPerUnit = 0.;
	int32 type = -1;           ///< the zoom domain's type
	uint64 periodBits = 0;     ///< the zoom domain's period's bits
	bool operator== (const PTimeLinearMap&) const = default;
};
