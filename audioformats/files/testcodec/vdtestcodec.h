// What the test codec module and its tests share: the class IDs. The module
// links nothing of the host: only the boundary headers.
#pragma once

#include "core/funknown.h"

namespace vdtestcodec {

/** A well-behaved codec of ".tcdc" files: "TCDC", int32 channels, int32
 * rate, int32 frames (little-endian), then 16-bit frames. Flags 0x2E. */
constexpr FUID goodCodecId {0x7E57C0DE, 0x00000001, 0xC0DEC0DE, 0x00000001};
/** A faulty codec of ".rogue" files (flags 0x6): its decoder hands back more
 * frames than asked for, its encoder throws when opened, and it tells no
 * status. */
constexpr FUID rogueCodecId {0x7E57C0DE, 0x00000002, 0xC0DEC0DE, 0x00000002};

} // namespace vdtestcodec
