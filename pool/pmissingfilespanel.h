// The resolving of missing media files that search paths did not find: a list
// of missing paths the user works through by locating a file, naming a folder
// that holds it, or searching. Each resolution re-points every medium of the
// old path and is tried at once on the other listed files through a path
// mapping (a moved folder resolves in one step). The panel's window is run by
// the runner the pool is given (tests script it); without one the files stay
// missing. Main thread.
#pragma once

#include "core/iptr.h"
#include "storage/fnpath.h"

#include <vector>

class FNPathMapper;
class PPool;

class PMissingFilesPanel
{
public:
	explicit PMissingFilesPanel (PPool& pool) : pool (pool) {}

	void addMissing (FNPath* path);
	int32 countMissing () const { return int32 (missing.size ()); }
	FNPath* getMissing (int32 row) const { return row >= 0 && row < countMissing () ? missing[size_t (row)].get () : nullptr; }

	/** "Locate" and "Search": the chosen file for the row. False with the
	 * alert "Error: Cannot open file!" when it does not open, or "Error:
	 * Invalid or unsupported file!" when a medium stays offline. */
	bool resolveWithFile (int32 row, FNPath& candidate);
	/** "Folder": the row's file (and any other listed file) by name in the
	 * folder, then in its subfolders three levels deep. */
	bool resolveInFolder (int32 row, FNPath& folder);
	/** Tries every listed file (last first) with the mapper; byName also
	 * compares names without regard to case in the mapper's first folder.
	 * True when any was resolved. */
	bool searchWithMapper (FNPathMapper& mapper, bool byName);

private:
	PPool& pool;
	std::vector<IPtr<FNPath>> missing;
};
