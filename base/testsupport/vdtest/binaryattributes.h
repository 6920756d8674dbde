// Test helper: an attribute set written in the binary attribute form inside an
// object archive and read back, as a file would carry it.
#pragma once

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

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

} // namespace vdtest
