// The held blocks a mix record counts for its panner's operator on a line
// of its own (KpxOpEffect::linkHeldTally): both counts only grow. Lean:
// the record's header and the operator's include it.
#pragma once

#include "core/ftypes.h"

#include <atomic>

struct KpxHeldTally
{
	std::atomic<int64> blocks {0};
	std::atomic<int64> samples {0};
};
