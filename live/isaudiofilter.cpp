#include "live/isaudiofilter.h"

#include "audio/events/maudioevent.h"

bool IsAudioFilter::accept (MEvent* event) const
{
	// Tracks pass so that a traversal looks inside them.
	return event && (event->isTrack () || FCast<MAudioEvent> (event) != nullptr);
}
