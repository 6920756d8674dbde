// The sample rates the program offers and the pull-up and pull-down factors
// of film and video work, with their display names. The device setup and the
// project settings fill their menus from here. Main thread (the names and the
// rate count are built on first use and kept).
#pragma once

#include "core/ftypes.h"

class String;

/** Rates 0 to 11: 11025 Hz up to 384000 Hz; 0 for 12 and any other index. */
float getSampleRateAt (int32 index);
/** 9. */
int32 getPullFactorCount ();
/** The factor at 0 to 8 (index 4 is 1, no pull), 0 for any other index. */
double getPullFactorAt (int32 index);
/** The first index whose factor lies within 0.000001 of factor, or -1. */
int32 findPullFactor (double factor);
/** The display name of the index; the name of index 0 for any index out of
 * range. */
void getPullFactorName (int32 index, String& text);
/** The display name of the matching factor, or of index 0 when none
 * matches. */
void getPullFactorNameFor (double factor, String& text);
/** The application's feature "kMaxSampleRate" (an integer or a float); 0
 * without it or for a value of another kind. */
double getMaxSampleRateFeature ();
/** How many of the first twelve rates the edition supports: those up to the
 * application's feature "kMaxSampleRate" (12 for a negative one, 0 without
 * the feature). A non-zero count is kept. */
int32 getMaxSampleRateCount ();
/** Forgets the kept count (after the features changed). */
void forgetMaxSampleRateCount ();
