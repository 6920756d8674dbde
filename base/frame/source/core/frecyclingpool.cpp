/*
 * Keeps returned items on a last-in, first-out list threaded through the items themselves: take
 * pops one or falls back to malloc, give pushes or frees.
 */
#include "core/frecyclingpool.h"

#include "core/poollink.h"

#include <cstdlib>

FRecyclingPool::FRecyclingPool (int32 max, int32 size)
    : maximum (max), itemSize (size < 8 ? 8 : size), lock ("FRecyclingPool")
{
}

FRecyclingPool::~FRecyclingPool ()
{
	void* item = first;
	while (item)
	{
		// The link lies inside the item, so it is read before the free.
		void* next = poolNextOf (item);
		std::free (item);
		item = next;
	}
}

void* FRecyclingPool::take ()
{
	void* item = nullptr;
	if (__atomic_load_n (&first, __ATOMIC_RELAXED))
	{
		FGuard hold (lock);
		// Read again under the lock, since another thread may have emptied the list meanwhile.
		item = first;
		if (item)
		{
			__atomic_store_n (&first, poolNextOf (item), __ATOMIC_RELAXED);
			__atomic_store_n (&kept, kept - 1, __ATOMIC_RELAXED);
		}
	}
	if (!item)
		item = std::malloc (static_cast<size_t> (itemSize));
	return item;
}

void FRecyclingPool::give (void* item)
{
	if (!item)
		return;
	if (__atomic_load_n (&kept, __ATOMIC_RELAXED) < maximum)
	{
		FGuard hold (lock);
		poolSetNext (item, first);
		__atomic_store_n (&first, item, __ATOMIC_RELAXED);
		__atomic_store_n (&kept, kept + 1, __ATOMIC_RELAXED);
		return;
	}
	std::free (item);
}
