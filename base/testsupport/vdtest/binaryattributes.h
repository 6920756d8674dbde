// Test helpers: an attribute set written in the binary attribute form inside an
// object archive, or as XML, and read back, as a file would carry it.
#pragma once

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace vdtest {

/** The set as read back from its binary form; null when writing or reading fails. */
inline IPtr<FAttributes> throughBinaryForm (FAttributes& set)
{
	FMemoryStream file;
	{
		FNewArchive writer (&file, true);
		if (!writer.writeObject (&set))
			return {};
	}
	file.rewind ();
	FNewArchive reader (&file, false);
	return IPtr<FAttributes>::adopt (static_cast<FAttributes*> (reader.readObject ("FAttributes")));
}

/** The set as read back from its XML form (one element of the name); null
 * when writing or reading fails. */
inline IPtr<FAttributes> throughXmlForm (FAttributes& set, const char8* element = "Node")
{
	auto file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FXmlArchive writer (file.get (), FXmlArchive::kWrite);
		if (!writer.writeSet (element, set))
			return {};
	}
	file->rewind ();
	auto read = IPtr<FAttributes>::adopt (new FAttributes);
	FXmlArchive reader (file.get (), FXmlArchive::kRead);
	if (!reader.readSet (element, *read))
		return {};
	return read;
}

} // namespace vdtest
