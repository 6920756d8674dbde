// The media one placement took into the project's pool: a placement that
// fails after its media went in takes them out again, so that a refused
// paste, insert or drop leaves the pool as it found it. Made on the stack
// around the placement; keep () once it succeeded. Main thread.
#pragma once

#include "core/iptr.h"

#include <vector>

class FUnknown;
class IRootPool;
class MRoot;
class MTransferMatrix;

class MTakenMedia
{
public:
	explicit MTakenMedia (MRoot* root);
	/** Gives back every noted medium unless kept (a pool that was saved
	 * before counts as saved again). */
	~MTakenMedia ();
	MTakenMedia (const MTakenMedia&) = delete;
	MTakenMedia& operator= (const MTakenMedia&) = delete;

	/** The root's pool takes in the matrix's media (true without a pool). */
	bool take (MTransferMatrix& matrix);
	/** Called by the pool for each medium it added. */
	void note (FUnknown* medium);
	/** The placement succeeded: the media stay. */
	void keep () { kept = true; }
	int32 count () const { return int32 (added.size ()); }

private:
	IRootPool* pool = nullptr;
	std::vector<IPtr<FUnknown>> added;
	bool kept = false;
	bool wasModified = false;
};
