// Seam to the system's source of random bytes. The Linux implementation lives
// in platform/linux/ (getrandom).
#pragma once

#include <cstddef>

/** Fills the buffer with cryptographically random bytes. False (buffer contents
 * unspecified) when the system cannot provide them. Any thread; may block
 * briefly at boot, so never call it on the audio thread. */
bool sysRandomBytes (void* buffer, std::size_t size);
