// Pan laws: the gains a mono signal gets on the two sides of a stereo pair
// at a pan position, and each side's gain at the centre. Laws 0 "-6dB",
// 1 "-3dB", 2 "0dB", 3 "-4.5dB", 4 "Equal Power" (cosine law); the balance
// rule (0 dB at the centre, the far side fading) serves law 2, the balance
// mode of a stereo pair and unknown laws. The built-in panner, the sends of
// the process channels, the mixer's pan values and the export's mono fold
// all take their gains from here.
//
// Threads: any; pure functions (the audio thread may call them: no
// allocation, no lock, no system call).
#pragma once

#include "core/ftypes.h"

/** Left and right gain of one pan position. */
struct KpxPanGains
{
	float left = 0.f;
	float right = 0.f;
};

namespace KpxPanLaw {

/** The last valid law; laws run from 0. */
constexpr int32 kLastLaw = 4;
/** Positions this close to 0.5 count as the centre. */
constexpr float kCentreLow = 0.4999f;
constexpr float kCentreHigh = 0.5001f;

/** Left and right gain for pan position p (0 left, 0.5 centre, 1 right)
 * under the law; balance (or an unknown law) takes the balance rule. */
KpxPanGains gains (int32 law, float p, bool balance = false);
/** Each side's gain at the centre under the law (1 for unknown laws). */
float centreGain (int32 law);
/** Whether the law is one of the five. */
inline bool isValid (int32 law) { return law >= 0 && law <= kLastLaw; }

} // namespace KpxPanLaw
