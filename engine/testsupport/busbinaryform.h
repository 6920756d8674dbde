// The binary form of a bus, composed for tests and fuzz seeds from the
// writers of its pieces (the program only reads this form). Header only.
#pragma once

#include "audioformats/streams/aspeakerarrangement.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <iterator>
#include <vector>

namespace EngineTest {

/** The usual bytes after a bus's name. Copied from an array: GCC 12 at -O3
 * takes the initializer list of a member's default for read before it is
 * written (-Wmaybe-uninitialized). */
inline std::vector<char> busFormDefaultTail ()
{
	static const char tail[] = {2, 1, 0, 0, 0, 0};
	return std::vector<char> (std::begin (tail), std::end (tail));
}

struct BusForm
{
	int32 busId = 1;
	int32 busType = 1;
	/** Speaker types of the two arrangements. */
	std::vector<int32> input;
	std::vector<int32> output;
	const char* name = "bus";
	/** The bytes after the name up to the child count (marker and what follows it). */
	std::vector<char> tail = busFormDefaultTail ();
	std::vector<BusForm> children;
	/** Writes a larger child count than there are children. */
	int32 extraChildren = 0;
};

inline void writeBusForm (FArchive& archive, const BusForm& form)
{
	FStream* stream = archive.getStream ();
	stream->writeInt32 (form.busId);
	stream->writeInt32 (form.busType);
	for (const std::vector<int32>* types : {&form.input, &form.output})
	{
		ASpeakerArrangement arrangement;
		for (int32 type : *types)
			arrangement.appendSpeaker (type);
		arrangement.store (archive);
	}
	writeStringToArchive (String (form.name), archive);
	for (char byte : form.tail)
		stream->writeInt8 (byte);
	stream->writeInt32 (static_cast<int32> (form.children.size ()) + form.extraChildren);
	for (const BusForm& child : form.children)
		writeBusForm (archive, child);
}

/** One connection entry of the older binary form of a device bus. */
struct LegacyPinForm
{
	int32 version = 4;
	int32 portIndex = 0;
	int32 speakerIndex = 0;
	/** The device's unique ID; null: none stored. */
	const char* uid = nullptr;
	/** Speaker types of the entry's arrangement. */
	std::vector<int32> arrangement {1, 2};
};

/** The connection entries that follow a device bus's binary form; the count
 * written may claim more entries than follow. */
inline void writeLegacyPins (FArchive& archive, const std::vector<LegacyPinForm>& entries, int32 extraCount = 0)
{
	FStream* stream = archive.getStream ();
	stream->writeInt32 (0);
	stream->writeInt32 (static_cast<int32> (entries.size ()) + extraCount);
	for (const LegacyPinForm& entry : entries)
	{
		stream->writeInt32 (entry.version);
		stream->writeInt32 (entry.portIndex);
		stream->writeInt32 (entry.speakerIndex);
		if (entry.version <= 2)
			continue; // the reader stops here
		ASpeakerArrangement arrangement;
		for (int32 type : entry.arrangement)
			arrangement.appendSpeaker (type);
		arrangement.store (archive);
		stream->writeInt32 (entry.uid ? 1 : 0);
		if (entry.uid)
		{
			char field[256] = {};
			for (int32 i = 0; i < 255 && entry.uid[i]; i++)
				field[i] = entry.uid[i];
			stream->writeRaw (field, sizeof (field));
		}
		writeStringToArchive (String ("port"), archive);
		if (entry.version > 3)
			stream->writeInt32 (0);
	}
}

} // namespace EngineTest
