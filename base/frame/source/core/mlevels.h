// Level and rounding helpers on plain numbers: decibels and linear gain,
// rounding to the nearest integer (halves up), the nearer of two candidates,
// the straight line through two points and the base-2 logarithm.
// No state: any thread, the audio thread included (nothing allocates, locks
// or calls the system).
#pragma once

#include "core/ftypes.h"

/** 10 ^ (dB * 0.05). */
double dbToGain (double dB);
/** 20 log10 (gain); -1000 (not minus infinity) for gains of 0 or below
 * and for not-a-number. */
double gainToDb (double gain);

/** floor (x + 0.5): halves round toward plus infinity (-2.5 gives -2). */
double roundToNearest (double x);
float roundToNearest (float x);

/** a when it lies at most as far from target as b (a tie keeps a). */
double nearerOf (double a, double b, double target);
/** b only when strictly nearer; the differences are taken in the integer
 * type (wrap-around unguarded). */
int32 nearerOf (int32 a, int32 b, int32 target);
int64 nearerOf (int64 a, int64 b, int64 target);

/** The line through (x1, y1) and (x2, y2); equal x give the infinities or
 * not-a-number of the division. */
void lineThroughPoints (double& slope, double& intercept, double x1, double y1, double x2, double y2);
/** That line's value at x. */
double evaluateLineAt (double x, double x1, double y1, double x2, double y2);

/** ln (x) / ln 2 (ln 2 made once, on first use, under the guard of a
 * function-local static). */
double log2Of (double x);
/** ln (x) / ln 2 in single precision. */
float log2Of (float x);
