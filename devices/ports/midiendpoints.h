// The list of the system's MIDI sources and destinations that the MIDI system
// device builds its MIDI ports from. Here the ALSA sequencer is the system:
// libasound is loaded at run time, and a machine without the library or
// without a sequencer (no /dev/snd/seq) has no endpoints, which is no error.
//
// Each entry gives the endpoint's reference (the sequencer address, client
// << 8 | port), its display name (the sequencer port's name) and a 32-bit ID
// made from the client's and the port's names, so that a port that comes
// back after a rescan (under other client numbers) is recognised.
//
// Main thread; the list scans when it is made and on rescan.
#pragma once

#include "core/fstring.h"

#include <vector>

class MidiEndpointList
{
public:
	struct Endpoint
	{
		uint32 reference = 0;
		String name;
		int32 uniqueId = 0;
	};

	/** Scans the system at once. */
	MidiEndpointList ();

	/** The setup changed: scans again. False when there is no MIDI system. */
	bool rescan ();
	/** Sources (ports the program can read) or destinations; the entries
	 * are the caller's. */
	std::vector<Endpoint> collect (bool sources) const { return sources ? sourceList : destinationList; }
	bool hasSystem () const { return system; }

	/** The ID of an endpoint from its client's and port's names. */
	static int32 makeUniqueId (const char8* clientName, const char8* portName);

private:
	std::vector<Endpoint> sourceList;
	std::vector<Endpoint> destinationList;
	bool system = false;
};
