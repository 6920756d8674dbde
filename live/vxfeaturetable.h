// The live edition's feature table: 167 named values in a fixed order that
// the application loads at start. 0 (or an absent name) switches a feature
// off, 1 on; other numbers are counts and limits, -1 unlimited. The edition
// keeps edit groups, the engine's limits, the channel-strip slot counts and
// one marker track; everything else is off.
#pragma once

#include "ui/app/uapplication.h"

namespace VXFeatureTable {

/** The records, in table order. */
const UFeature* records ();
/** 167. */
int32 count ();

} // namespace VXFeatureTable
