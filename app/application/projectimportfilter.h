// A project import filter: reads another program's project file into a new
// project's root (the import filters of the media pool register theirs).
// Main thread.
#pragma once

#include "core/ftypes.h"

class FFileType;
class FNPath;
class MRoot;

class IProjectImportFilter
{
public:
	virtual ~IProjectImportFilter () = default;
	/** The file type the filter reads. */
	virtual const FFileType& getFileType () = 0;
	/** Reads the file into the root; false when the import failed or the
	 * user cancelled it. */
	virtual bool importInto (const FNPath& file, MRoot& root) = 0;
};
