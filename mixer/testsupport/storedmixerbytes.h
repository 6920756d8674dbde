// The mixer's stored state as bytes, for the tests of its straight write and
// read: a set's bytes, the mixer writer's, both reads of them. Header only.
#pragma once

#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelstored.h"
#include "mixer/kpxmixerdevice.h"

#include "core/iptr.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fattributewriter.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace EngineTest {

/** The bytes of a set in the binary attribute form. */
inline std::vector<uint8> storedBytesOf (FAttributes& set)
{
	auto bytes = adoptPtr (new FMemoryStream);
	EXPECT_TRUE (FBinArchive::writeSetTo (bytes.get (), set));
	return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
}

/** The bytes of the mixer's state through its own writer. */
inline std::vector<uint8> writtenBytes (KPXMixerDevice& mixer)
{
	auto bytes = adoptPtr (new FMemoryStream);
	FAttributeWriter writer (*bytes);
	writer.beginSet ();
	EXPECT_TRUE (mixer.writeStoredEntries (writer));
	writer.end ();
	EXPECT_TRUE (writer.isComplete ());
	return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
}

/** The 8-byte values of the entries of a key zeroed (a double or a
 * 64-bit word after the key's end, its type byte and a zero). */
inline std::vector<uint8> valuesMasked (std::vector<uint8> bytes, const std::string& key)
{
	for (size_t at = 0; at + key.size () + 11 <= bytes.size (); at++)
		if (std::equal (key.begin (), key.end (), bytes.begin () + ptrdiff_t (at)) && bytes[at + key.size ()] == 0)
			std::fill_n (bytes.begin () + ptrdiff_t (at + key.size () + 3), 8, uint8 (0));
	return bytes;
}

/** The values of "Bus UID" entries zeroed: they come from the process's
 * counter. */
inline std::vector<uint8> busIdsMasked (std::vector<uint8> bytes)
{
	return valuesMasked (std::move (bytes), "Bus UID");
}

/** The faders' "AnchorValue" figures (dB) zeroed: the writer derives them
 * from the positions, which stay compared, and gives an older file's figure
 * shorter where a shorter one names the same position. */
inline std::vector<uint8> anchorValuesMasked (std::vector<uint8> bytes)
{
	return valuesMasked (std::move (bytes), "AnchorValue");
}

/** The mixer's state read straight from bytes (as a project's read hands
 * them to it); the answer of readStreamedState. */
inline bool readStraight (KPXMixerDevice& mixer, const std::vector<uint8>& bytes)
{
	FAttributeReader reader (bytes.data (), int64 (bytes.size ()), false);
	return mixer.readStreamedState (reader);
}

/** The same bytes read into a tree and loaded. */
inline bool readThroughTree (KPXMixerDevice& mixer, const std::vector<uint8>& bytes)
{
	FAttributeReader reader (bytes.data (), int64 (bytes.size ()), false);
	auto set = adoptPtr (new FAttributes);
	return reader.readSetTree (*set) && mixer.loadAttributes (*set);
}


/** How many of the stored channels there are cannot read straight (each
 * channel's readStoredEntries on its set). */
inline int32 channelsThroughTree (KPXMixerDevice& mixer, const std::vector<uint8>& bytes)
{
	FAttributeReader reader (bytes.data (), int64 (bytes.size ()), false);
	int32 count = 0;
	int32 through = 0;
	EXPECT_TRUE (reader.beginSet (count));
	FAttributeReader::Entry entry;
	for (int32 i = 0; i < count && reader.next (entry); i++)
	{
		const bool inputs = entry.is ("Input Channels");
		if (!inputs && !entry.is ("Output Channels"))
		{
			reader.skipRest (entry);
			continue;
		}
		for (int32 k = 0; k < entry.count; k++)
		{
			const int64 start = reader.position ();
			KPXChannel* channel = inputs ? mixer.getInputChannel (k) : mixer.getOutputChannel (k);
			KPXChannel::StoredRestore record;
			if (channel && channel->readStoredEntries (reader, record) != KPXChannel::kReadStraight)
				through++;
			reader.seek (start);
			reader.skipSet ();
		}
	}
	EXPECT_FALSE (reader.unusual ());
	return through;
}

/** A channel set of the stored state's list, for a change of its entries. */
inline FAttributes* channelSet (FAttributes& state, const char8* list, int32 index)
{
	FStringIDAttribute* entry = state.findEntry (list);
	auto* items = entry ? FCast<FSubList> (entry->getObjectValue ()) : nullptr;
	return items && index < items->count () ? items->at (index) : nullptr;
}

} // namespace EngineTest
