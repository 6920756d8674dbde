// The resolving of missing media files that search paths did not find: a list
// of missing paths the user works through by locating a file, naming a folder
// that holds it, or searching. Each resolution re-points every medium of the
// old path and is tried at once on the other listed files through a path
// mapping (a moved folder resolves in one step). The panel's window is run by
// the runner the pool is given (tests script it); without one the files stay
// missing. Main thread.
#pragma once

#include "core/iptr.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"

#include <functional>
#include <memory>
#include <vector>

class FNPathMapper;
class UProgressHook;

class PMissingFilesPanel
{
public:
	explicit PMissingFilesPanel (PPool& pool) : pool (pool) {}

	/** A missing path; reason tells why a file found for it was not taken
	 * (a PPool::RelinkMismatch, 0 when none was found). */
	void addMissing (FNPath* path, int32 reason = 0);
	int32 countMissing () const { return int32 (missing.size ()); }
	FNPath* getMissing (int32 row) const { return row >= 0 && row < countMissing () ? missing[size_t (row)].get () : nullptr; }
	/** Why the row's last found file was not taken: the alert text of the
	 * mismatch, empty when none was found or it matched. */
	const char16* getReason (int32 row) const;

	/** "Locate" and "Search": the chosen file for the row. False with the
	 * alert "Error: Cannot open file!" when it does not open, or "Error:
	 * Invalid or unsupported file!" when a medium stays offline; a file
	 * that differs from what the medium records (length, channels, rate) is
	 * not taken: its reason is alerted and kept for the row. */
	bool resolveWithFile (int32 row, FNPath& candidate);
	/** "Folder": the row's file (and any other listed file) by name in the
	 * folder, then, when none was found there, in its subfolders three
	 * levels deep (no links followed) with the progress the maker gives
	 * (none: no progress); a cancelled scan leaves the rows as they were. */
	using ProgressMaker = std::function<std::unique_ptr<UProgressHook> ()>;
	bool resolveInFolder (int32 row, FNPath& folder, const ProgressMaker& makeProgress = nullptr);
	/** Tries every listed file (last first) with the mapper; byName also
	 * compares names without regard to case in the mapper's first folder.
	 * True when any was resolved. */
	bool searchWithMapper (FNPathMapper& mapper, bool byName);

private:
	PPool& pool;
	std::vector<IPtr<FNPath>> missing;
	std::vector<int32> reasons; ///< one per missing row

	/** Binds the row's media to the candidate (found before, or looked up
	 * now); false (the reason kept) when not. The row stays. */
	bool bindRow (size_t row, FNPath& candidate, const PPool::ContentTargets* targets, bool opens = false);
	/** bindRow, and the bound row leaves the list. */
	bool bind (size_t row, FNPath& candidate);
	/** searchWithMapper with the rows' media found before. */
	bool searchWithTargets (FNPathMapper& mapper, bool byName, std::vector<PPool::ContentTargets>& targets);
};
