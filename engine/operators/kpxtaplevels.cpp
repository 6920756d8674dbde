// The send-level table (see kpxtaplevels.h).
#include "engine/operators/kpxtaplevels.h"

#include "core/alignedalloc.h"

#include <algorithm>
#include <memory>
#include <type_traits>

KpxTapLevelTable& KpxTapLevelTable::shared ()
{
	// Never destroyed: splitters that go during the program's exit give
	// their runs back to it.
	static KpxTapLevelTable* table = new KpxTapLevelTable;
	return *table;
}

KpxTapLevelTable::KpxTapLevelTable () : used (static_cast<size_t> (kCapacity), 0)
{
	static_assert (64 % sizeof (KpxTapRequest) == 0 && 64 % sizeof (KpxTapRun) == 0, "no entry crosses a line");
	entries = static_cast<KpxTapRequest*> (alignedAlloc (static_cast<int32> (sizeof (KpxTapRequest)) * kCapacity, 64));
	runEntries = static_cast<KpxTapRun*> (alignedAlloc (static_cast<int32> (sizeof (KpxTapRun)) * kCapacity, 64));
	std::uninitialized_default_construct_n (entries, kCapacity);
	std::uninitialized_default_construct_n (runEntries, kCapacity);
}

KpxTapLevelTable::~KpxTapLevelTable ()
{
	// Atomics and plain fields: nothing to destroy but the storage.
	static_assert (std::is_trivially_destructible_v<KpxTapRequest> && std::is_trivially_destructible_v<KpxTapRun>);
	alignedFree (entries);
	alignedFree (runEntries);
}

KpxTapRequest* KpxTapLevelTable::take (int32 count)
{
	if (count <= 0 || count > kCapacity)
		return nullptr;
	std::lock_guard<std::mutex> guard (lock);
	if (count > freeCount)
		return nullptr;
	// Where a run may start: within one group while it fits one, else at
	// a group's start.
	auto aligned = [count] (int32 first) {
		return count > kGroup ? first % kGroup == 0 : first / kGroup == (first + count - 1) / kGroup;
	};
	// First fit from where the last run ended, then from the start: runs
	// taken one after another stay adjacent.
	for (int32 pass = 0; pass < 2; pass++)
	{
		const int32 from = pass == 0 ? searchFrom : 0;
		const int32 to = pass == 0 ? kCapacity : std::min (searchFrom + count, kCapacity);
		for (int32 first = from; first + count <= to;)
		{
			if (!aligned (first))
			{
				first++;
				continue;
			}
			int32 k = first;
			while (k < first + count && !used[static_cast<size_t> (k)])
				k++;
			if (k < first + count)
			{
				first = k + 1; // no run from here reaches past the used entry
				continue;
			}
			for (k = first; k < first + count; k++)
			{
				used[static_cast<size_t> (k)] = 1;
				entries[k].gain.store (1.f, std::memory_order_relaxed);
				entries[k].state.store (0, std::memory_order_relaxed);
				runEntries[k] = KpxTapRun ();
			}
			freeCount -= count;
			searchFrom = first + count < kCapacity ? first + count : 0;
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
	const int32 at = static_cast<int32> (first - entries);
	for (int32 k = at; k < at + count && k < kCapacity; k++)
		if (used[static_cast<size_t> (k)])
		{
			used[static_cast<size_t> (k)] = 0;
			freeCount++;
		}
}

bool KpxTapLevelTable::holds (const KpxTapRequest* entry) const
{
	return entry && entry >= entries && entry < entries + kCapacity;
}

int32 KpxTapLevelTable::countFree () const
{
	std::lock_guard<std::mutex> guard (lock);
	return freeCount;
}
