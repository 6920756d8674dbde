/*
 * Checks the endpoint list against whatever the machine offers, and the IDs from names alone.
 */
#include "devices/ports/midiendpoints.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (MidiEndpointList, ListsTheSequencersPortsOrNoneWithoutOne)
{
	MidiEndpointList list;
	// A node without read and write permission counts as no sequencer.
	const bool sequencer = ::access ("/dev/snd/seq", R_OK | W_OK) == 0;
	if (!sequencer)
	{
		// A machine without a sequencer has no endpoints; that is no error.
		EXPECT_FALSE (list.hasSystem ());
		EXPECT_TRUE (list.collect (true).empty ());
		EXPECT_TRUE (list.collect (false).empty ());
		EXPECT_FALSE (list.rescan ());
		return;
	}
	EXPECT_TRUE (list.rescan ());
	for (const auto& entry : list.collect (true))
		EXPECT_FALSE (entry.name.isEmpty ());
}

TEST (MidiEndpointList, IdsFollowTheNamesNotTheNumbers)
{
	const int32 id = MidiEndpointList::makeUniqueId ("Keys", "Port 1");
	EXPECT_EQ (MidiEndpointList::makeUniqueId ("Keys", "Port 1"), id);
	EXPECT_NE (MidiEndpointList::makeUniqueId ("Keys", "Port 2"), id);
	// Both pairs join to "KeysPort 1"; the separator byte hashed after each name is what tells
	// them apart.
	EXPECT_NE (MidiEndpointList::makeUniqueId ("KeysPort", " 1"), id) << "the names are kept apart";
}
