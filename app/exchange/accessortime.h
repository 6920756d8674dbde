// Times exchanged with project filters: the record a filter reads and writes
// (Exchange::AccessorTime) turned into the program's times and back.
#pragma once

#include "app/exchange/projectfilterapi.h"
#include "transport/time/ttime.h"

class MRoot;

namespace AccessorTimes {

/** The domain of a record's kind and rate: seconds (0 and unknown kinds),
 * the frame rates 24, 25, 30, 29.97, 23.976, 24.975, 59.94, 60 (matched
 * within 0.001; an unmatched rate is seconds), drop-frame 30 and 29.97,
 * samples at the rate, or the root's musical domain (seconds without
 * one). */
TTimeDomain makeDomain (int32 kind, double rate, MRoot* root);

/** False for a record the program cannot take: no record, a value that is
 * not finite, or a samples or ticks record whose rate is not above 0 (the
 * rate divides). */
bool isValid (const Exchange::AccessorTime* record);

/** The record's time; ticks count at rate per quarter note in the record and
 * at 480 in the program. The record must be valid. */
TTime toTime (const Exchange::AccessorTime& record, MRoot* root);

/** Fills the record from the time: in the record's kind and rate, or for a
 * negative kind in the time's own kind (kind and rate written too). Ticks
 * are reported at 480 per quarter note. */
void fromTime (const TTime& time, Exchange::AccessorTime& record, MRoot* root);

/** Frame counts of an import into a project of another 29.97/30 frame rate
 * are taken at the target's rate (frameRateCode, a time-domain type): the
 * record becomes seconds then. Other records are left alone. */
void reinterpretImportFrames (Exchange::AccessorTime& record, int32 frameRateCode, MRoot* root);

} // namespace AccessorTimes
