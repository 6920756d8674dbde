// Saturating conversions and arithmetic for numbers that come from outside
// (typed text, stored records, chunks of other writers): a value beyond the
// 64-bit range takes the range's nearest end instead of being undefined.
#pragma once

#include "core/ftypes.h"

/** A double as an integer: truncated toward zero, NaN as 0, values beyond
 * the int64 range as its nearest end (a plain cast of those is undefined). */
inline int64 saturatedInt64 (double value)
{
	if (value != value)
		return 0;
	if (value >= 9223372036854775808.0) // 2^63
		return INT64_MAX;
	if (value < -9223372036854775808.0)
		return INT64_MIN;
	return (int64)value;
}

/** True when a plain cast of value to int64 is defined (finite and within
 * the range once truncated). */
inline bool fitsInt64 (double value)
{
	return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

/** a + b, held at the int64 range's ends instead of wrapping. */
inline int64 saturatedAdd (int64 a, int64 b)
{
	int64 sum;
	if (__builtin_add_overflow (a, b, &sum))
		return b > 0 ? INT64_MAX : INT64_MIN;
	return sum;
}

/** a - b, held at the int64 range's ends instead of wrapping. */
inline int64 saturatedSubtract (int64 a, int64 b)
{
	int64 difference;
	if (__builtin_sub_overflow (a, b, &difference))
		return b < 0 ? INT64_MAX : INT64_MIN;
	return difference;
}
