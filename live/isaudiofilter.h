// The event filter that accepts audio events only: the project's audio
// extent (mixdown range, "Locate End") is measured with it.
#pragma once

#include "model/data/meventfilter.h"

class IsAudioFilter : public MEventFilter
{
public:
	/** Events that are (or derive from) MAudioEvent, and tracks (so a
	 * traversal descends into them; tracks have no extent of their own). */
	bool accept (MEvent* event) const override;
};
