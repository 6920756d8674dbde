// Test support of the pool: a medium with cache data of its own (a count and
// that many bytes, at most 256), for the cache file's tests and fuzz target;
// the scope that installs the pool as every new root's pool.
#pragma once

#include "audio/clips/pmediadescriptor.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mrootservices.h"
#include "pool/ppool.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <vector>

namespace pooltest {

/** Installs the pool as the roots' pool and the takes' handler; restores. */
struct PoolScope
{
	MRootServices previous = MRootServices::current ();
	PoolScope () { PPool::install (); }
	~PoolScope ()
	{
		MRootServices::install (previous);
		MAudioTrack::setTakeClipHandler (nullptr);
	}
};

class CachedMedium : public PMediaDescriptor
{
public:
	explicit CachedMedium (FPath* path = nullptr, std::vector<uint8> data = {}) : PMediaDescriptor (path), data (data) {}

	bool storeCache (FArchive& archive) override
	{
		if (data.empty ())
			return false;
		archive.getStream ()->writeInt32 (int32 (data.size ()));
		archive.getStream ()->writeRaw (data.data (), int64 (data.size ()));
		return true;
	}
	bool loadCache (FArchive& archive) override
	{
		int32 count = 0;
		if (!archive.getStream ()->readInt32 (count) || count < 0 || count > 256)
			return false;
		loaded.resize (size_t (count));
		return archive.getStream ()->readRaw (loaded.data (), count) == count;
	}
	void releaseCache () override { loaded.clear (); }

	std::vector<uint8> data;   ///< what storeCache writes
	std::vector<uint8> loaded; ///< what loadCache read
};

} // namespace pooltest
