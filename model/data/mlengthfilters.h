// Event filters by length: position markers (no length) and what spans time
// (cycle markers, every event with a length). The marker window's type
// choice installs one on its list; the marker menus and steppers that list
// cycle markers walk through the second.
#pragma once

#include "model/data/meventfilter.h"

/** Events of no length (isZeroLength): position markers. */
class MZeroLengthFilter : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};

/** Events that span time (isZeroLength false): cycle markers. */
class MNotZeroLengthFilter : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};
