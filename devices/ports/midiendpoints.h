// The list of the system's MIDI sources and destinations that the MIDI system
// device builds its sockets from, over the current MIDI back end
// (midibackend.h: the ALSA sequencer, or the loopback in tests). A machine
// without a MIDI service has no endpoints, which is no error.
//
// Each entry gives the endpoint's handle (for ALSA the sequencer address,
// client << 8 | port), its display name (UTF-8) and a 32-bit ID made from the
// client's and the port's names (an ordinal for a second port of equal
// names), so that a port that comes back after a rescan or a restart (under
// other client numbers) is recognised.
//
// Main thread; the list scans when it is made and on rescan.
#pragma once

#include "devices/ports/midibackend.h"

#include <vector>

class MidiEndpointList
{
public:
	using Endpoint = MidiBackend::Endpoint;

	/** Scans the system at once. */
	MidiEndpointList ();

	/** The setup changed: scans again. False when there is no MIDI system. */
	bool rescan ();
	/** Sources (ports the program can read) or destinations; the entries
	 * are the caller's. */
	std::vector<Endpoint> collect (bool sources) const { return sources ? sourceList : destinationList; }
	bool hasSystem () const { return system; }

	/** The ID of an endpoint from its client's and port's names. */
	static int32 makeUniqueId (const char8* clientName, const char8* portName, int32 ordinal = 1)
	{
		return MidiBackend::makeUniqueId (clientName, portName, ordinal);
	}

private:
	std::vector<Endpoint> sourceList;
	std::vector<Endpoint> destinationList;
	bool system = false;
};
