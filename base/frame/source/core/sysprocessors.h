// Seam to the system's processor counts. The Linux implementation lives in
// platform/linux/sysprocessors.cpp.
#pragma once

#include "core/ftypes.h"

/** The number of processors the system has and the number this process may
 * run on. False, both 0, when the system cannot tell. Any thread; makes
 * system calls, so never on the audio thread. */
bool sysProcessorCounts (int32& total, int32& available);
