// Our module of channel processors, shipped in the program's Components
// folder (vdchannelfx.cpp): built as an outside module against the
// interface header alone (and the EQ band design of model/math, compiled
// in), so it links nothing of the host's. Its classes, each an effect in
// one object (component, processor and controller) whose parameters the
// channel's devices find by name (Kpx::IParameterNameLookup):
// - "Channel EQ" under Kpx::kChannelEqClassId: four bands of on, type,
//   gain (-24 to +24 dB), frequency (20 Hz to 20 kHz), Q (0.3 to 12) and a
//   momentary invert; the band design is the one the EQ display draws
//   (ChannelEqBand, EqResponseCurve), so an impulse through the EQ gives
//   the curve the display shows. "Eq:InverseAll" flips every gain,
//   "Eq:ResetAll" sets the bands back, both momentary.
// - "Input Filter" under Kpx::kInputFilterClassId: gain (-48 to +48 dB),
//   phase, a 12 dB/octave low cut and high cut, and a bypass.
// - "Channel Compressor" under Kpx::kChannelCompressorClassId: a
//   feed-forward peak compressor on the linked channels: threshold (-60 to
//   0 dB), ratio (1:1 to 8:1), attack (0.1 to 100 ms), release (10 to
//   1000 ms, or automatic), make-up gain (0 to 24 dB, or automatic) and
//   the gain-reduction meter with its held maximum, and a bypass.
// Each takes the arrangement the host sets (any channel count up to 8).
//
// Threads: the controller face and the state belong to the main thread;
// process runs on the audio thread and allocates nothing, takes no lock and
// makes no system call. The two meet through atomics: every parameter is
// one atomic value, and a change count tells the processor to design its
// filters again at the next block.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

namespace vdchannelfx {

/** The module's bundle name in the Components folder. */
constexpr const char* kBundleName = "VdChannelFx";

/** Parameter IDs of the EQ: row r (on, type, gain, frequency, Q) of band b
 * (from 0) is 23 + 4 r + b, its invert 10045 + b; then the three device
 * switches. */
constexpr Kpx::ParamID eqParamId (int32 row, int32 band)
{
	return row == 5 ? Kpx::ParamID (10045 + band) : Kpx::ParamID (23 + row * 4 + band);
}
constexpr Kpx::ParamID kEqInverseAll = 10040;
constexpr Kpx::ParamID kEqEnableSpectrum = 10050;
constexpr Kpx::ParamID kEqResetAll = 10051;

/** The input filter's IDs 0 to 5 (gain, phase, low cut on and frequency,
 * high cut on and frequency) and the bypass. */
constexpr Kpx::ParamID kBypassId = 100;

/** The compressor's IDs: threshold 7 ... reset of the maximum 17. */
constexpr Kpx::ParamID kCompThreshold = 7;
constexpr Kpx::ParamID kCompGainReduction = 14;
constexpr Kpx::ParamID kCompGainReductionMax = 15;

} // namespace vdchannelfx
