/*
 * Reduces the object to a medium, either itself or an audio event's clip, then compares that
 * medium's pool pointer; an event without a clip fails.
 */
#include "pool/ppoolactionidentifier.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/events/maudioevent.h"
#include "pool/ppool.h"

bool PPoolActionIdentifier::matches (CmObject* object) const
{
	if (!object || !pool)
		return false;
	PMediaDescriptor* medium = FCast<PMediaDescriptor> (object);
	if (!medium)
		if (auto* event = FCast<MAudioEvent> (object))
			medium = event->getClip ();
	return medium && medium->getPool () == static_cast<CmObject*> (pool);
}
