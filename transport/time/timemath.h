// Small numeric helpers of the time code.
#pragma once

#include "core/ftypes.h"

#include <cstdint>

/** x truncated toward zero; values beyond the 64-bit range (and NaN) are not
 * meaningful positions and saturate instead of being undefined. */
inline int64 saturatedInt64 (double x)
{
	if (!(x > -9.2e18))
		return x > 0 ? INT64_MAX : INT64_MIN;
	if (x >= 9.2e18)
		return INT64_MAX;
	return (int64)x;
}
