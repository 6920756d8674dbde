// The parts CmDate and CmTime share: each is one unsigned 32-bit count that
// orders, hashes and archives alike.
#pragma once

#include "core/ftypes.h"

class FArchive;
struct tm;

namespace DateTimeValue {

/** 0 for equal counts, 1 when mine is greater (unsigned), else -1. */
int32 compare (uint32 mine, uint32 theirs);
/** The count modulo size; 0 when size is 0. */
uint32 hash (uint32 value, uint32 size);
/** One uint32 in the stream's byte order; the write's result. */
bool store (FArchive& archive, uint32 value);
/** Reads one uint32; value unchanged when the read fails. */
bool load (FArchive& archive, uint32& value);

/** The current local calendar time of the system clock (converted once a
 * second on each thread, then given again); when it cannot be
 * converted, that of the time value 1. */
void localNow (struct tm& out);

} // namespace DateTimeValue
