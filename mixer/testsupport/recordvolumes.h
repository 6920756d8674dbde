// The record time's file system for the deck's tests. Header only.
#pragma once

#include "mixer/audiosystem/kpxrecordtime.h"

#include "storage/fnpath.h"

namespace EngineTest {

/** Every path its own volume, whose free bytes and clock the test sets. */
struct FixedVolumes : KpxRecordVolumes
{
	FNPath* getVolumeRoot (const FPath& path) override { return new FNPath (static_cast<const FNPath&> (path)); }
	bool getFreeBytes (const FPath&, uint64& bytes) override
	{
		bytes = free;
		return true;
	}
	bool holdsLargeFiles (const FPath&) override { return true; }
	int64 getMilliseconds () override { return now; }
	uint64 free = 0;
	int64 now = 0;
};

} // namespace EngineTest
