/*
 * Keeps a snapshot of the current back end's endpoints, emptied before each scan so a failed one
 * leaves none.
 */
#include "devices/ports/midiendpoints.h"

MidiEndpointList::MidiEndpointList ()
{
	rescan ();
}

bool MidiEndpointList::rescan ()
{
	MidiBackend& backend = MidiBackend::current ();
	sourceList.clear ();
	destinationList.clear ();
	system = backend.rescan () && backend.hasSystem ();
	if (!system)
		return false;
	backend.collect (true, sourceList);
	backend.collect (false, destinationList);
	return true;
}
