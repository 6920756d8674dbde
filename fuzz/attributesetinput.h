// Attribute sets in the shared mode layout (streaminput.h): bit 1 of the
// mode byte selects the XML form (a document whose root element has the
// given name) over the binary form (a top-level set of the binary archive).
#pragma once

#include "fuzzobjects.h"
#include "streaminput.h"

#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace vdfuzz {

/** Reads the set of the input in the form its mode gives. */
inline void readModeSet (ModeStream& in, const char8* rootName, FAttributes& set)
{
	if (in.mode & 2)
	{
		FXmlArchive reader (&in.stream, FXmlArchive::kRead);
		reader.readSet (rootName, set);
		return;
	}
	FNewArchive embedding (&in.stream, false);
	FBinArchive reader (&in.stream, FBinArchive::kRead, &embedding);
	reader.readTopLevelSet (set);
}

/** A seed of the set in the form the mode gives. */
inline Bytes modeSetSeed (uint8_t mode, const char8* rootName, FAttributes& set)
{
	FMemoryStream stream;
	beginModeSeed (stream, mode);
	if (mode & 2)
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (rootName, set);
	else
		FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (set);
	return bytesOf (stream);
}

/** A seed of what write puts into an object archive, in the mode's byte
 * order (the archive form beside an attribute set's, bit 2 as a target
 * reads it). */
template <class Write>
Bytes newArchiveSeed (uint8_t mode, Write write)
{
	FMemoryStream stream;
	beginModeSeed (stream, mode);
	{
		FNewArchive archive (&stream, true);
		write (archive);
	}
	return bytesOf (stream);
}

} // namespace vdfuzz
