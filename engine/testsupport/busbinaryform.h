// The binary form of a bus, composed for tests and fuzz seeds from the
// writers of its pieces (the program only reads this form). Header only.
#pragma once

#include "audio/streams/aspeakerarrangement.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <vector>

namespace EngineTest {

struct BusForm
{
	int32 busId = 1;
	int32 busType = 1;
	/** Speaker types of the two arrangements. */
	std::vector<int32> input;
	std::vector<int32> output;
	const char* name = "bus";
	/** The bytes after the name up to the child count (marker and what follows it). */
	std::vector<char> tail {2, 1, 0, 0, 0, 0};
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

} // namespace EngineTest
