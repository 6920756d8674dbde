// Peak pairs of interleaved float frames, as peak files and overviews keep
// them: per channel the largest sample above zero and the largest magnitude
// of the samples at or below zero.
#pragma once

#include "core/ftypes.h"

/** Raises pairs[2c] to the largest sample above zero and pairs[2c + 1] to the
 * largest magnitude of the samples at or below zero of channel c, over frames
 * interleaved frames of channels samples each; a NaN never counts. The pairs
 * hold magnitudes (zero or above) on entry, and the results are those of
 * looking at every sample in order (raisePeakPairsGeneric) bit for bit. A
 * count of zero or less, or no channel, does nothing.
 * Any thread, the audio thread included: no allocation, no lock, no system
 * call. With AVX2 (else SSE2) one, two, four and eight channels go eight
 * (four) samples per vector; other counts take a loop without branches. */
void raisePeakPairs (const float* samples, int32 frames, int32 channels, float* pairs);

/** The reference: every sample in order, with a branch on its sign. */
void raisePeakPairsGeneric (const float* samples, int32 frames, int32 channels, float* pairs);
