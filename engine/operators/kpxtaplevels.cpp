// The send-level table (see kpxtaplevels.h).
#include "engine/operators/kpxtaplevels.h"

#include <algorithm>

KpxTapLevelTable& KpxTapLevelTable::shared ()
{
	// Never destroyed: splitters that go during the program's exit give
	// their runs back to it.
	static KpxTapLevelTable* table = new KpxTapLevelTable;
	return *table;
}

KpxTapLevelTable::KpxTapLevelTable ()
: entries (new KpxTapRequest[kCapacity]), runEntries (new KpxTapRun[kCapacity]), used (static_cast<size_t> (kCapacity), 0)
{
}

KpxTapRequest* KpxTapLevelTable::take (int32 count)
{
	if (count <= 0 || count > kCapacity)
		return nullptr;
	std::lock_guard<std::mutex> guard (lock);
	if (count > freeCount)
		return nullptr;
	// First fit from where the last run ended, then from the start: runs
	// taken one after another stay adjacent.
	for (int32 pass = 0; pass < 2; pass++)
	{
		const int32 from = pass == 0 ? searchFrom : 0;
		const int32 to = pass == 0 ? kCapacity : std::min (searchFrom + count, kCapacity);
		int32 run = 0;
		for (int32 i = from; i < to; i++)
		{
			run = used[static_cast<size_t> (i)] ? 0 : run + 1;
			if (run < count)
				continue;
			const int32 first = i + 1 - count;
			for (int32 k = first; k <= i; k++)
			{
				used[static_cast<size_t> (k)] = 1;
				entries[k].gain.store (1.f, std::memory_order_relaxed);
				entries[k].state.store (0, std::memory_order_relaxed);
				runEntries[k] = KpxTapRun ();
			}
			freeCount -= count;
			searchFrom = i + 1 < kCapacity ? i + 1 : 0;
			return &entries[first];
		}
	}
	return nullptr;
}

void KpxTapLevelTable::give (KpxTapRequest* first, int32 count)
{
	if (!first || count <= 0 || !holds (first))
		return;
	std::lock_guard<std::mutex> guard (lock);
	const int32 at = static_cast<int32> (first - entries.get ());
	for (int32 k = at; k < at + count && k < kCapacity; k++)
		if (used[static_cast<size_t> (k)])
		{
			used[static_cast<size_t> (k)] = 0;
			freeCount++;
		}
}

bool KpxTapLevelTable::holds (const KpxTapRequest* entry) const
{
	return entry && entry >= entries.get () && entry < entries.get () + kCapacity;
}

int32 KpxTapLevelTable::countFree () const
{
	std::lock_guard<std::mutex> guard (lock);
	return freeCount;
}
