// The allocation trap of the real-time tests: the test binaries that compile
// this file (the engine's and the plug-ins') replace the global allocator,
// and every allocation made while a thread processes audio (inside a
// KpxRealtimeScope: the device callback, the workers' blocks, a plug-in's
// process call) is counted. The tests then require the count to stay 0.
#include "engine/graph/kpxrealtimescope.h"
#include "engine/testsupport/allocationtrap.h"

#include "core/fsmallobjectpool.h"

#include <atomic>
#include <cstdlib>
#include <new>
// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
std::atomic<int64> trappedAllocations {0};

void* trappedAllocate (std::size_t size, std::size_t alignment)
{
	if (KpxRealtimeScope::isActive ())
		trappedAllocations.fetch_add (1, std::memory_order_relaxed);
	if (size == 0)
		size = 1;
	void* p = alignment > alignof (std::max_align_t) ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
	                                                 : std::malloc (size);
	if (!p)
		throw std::bad_alloc ();
	return p;
}

// Blocks the small-object pool hands out from its kept lists (every CmObject
// comes from there) never reach the global allocator: the pool reports them.
void watchPooledBlock (std::size_t)
{
	if (KpxRealtimeScope::isActive ())
		trappedAllocations.fetch_add (1, std::memory_order_relaxed);
}

const bool poolWatched = (FSmallObjectPool::setTakeWatch (watchPooledBlock), true);
} // namespace

int64 EngineTest::countTrappedAllocations ()
{
	return trappedAllocations.load ();
}

void EngineTest::resetTrappedAllocations ()
{
	trappedAllocations.store (0);
}

void* operator new (std::size_t size)
{
	return trappedAllocate (size, 0);
}
void* operator new[] (std::size_t size)
{
	return trappedAllocate (size, 0);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
	return trappedAllocate (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
	return trappedAllocate (size, static_cast<std::size_t> (alignment));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
	try
	{
		return trappedAllocate (size, 0);
	}
	catch (...)
	{
		return nullptr;
	}
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
	try
	{
		return trappedAllocate (size, 0);
	}
	catch (...)
	{
		return nullptr;
	}
}
void operator delete (void* p) noexcept
{
	std::free (p);
}
void operator delete[] (void* p) noexcept
{
	std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
	std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
	std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
	std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
	std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
	std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
	std::free (p);
}
