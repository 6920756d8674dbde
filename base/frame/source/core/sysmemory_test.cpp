#include "core/sysmemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

/** Whether the mapping holding address carries the large-page advice (its
 * VmFlags name "hg"), read from this process's smaps. */
bool advisedAt (const void* address)
{
	FILE* smaps = std::fopen ("/proc/self/smaps", "r");
	if (!smaps)
		return false;
	char line[512];
	bool inside = false, advised = false;
	const auto at = reinterpret_cast<uintptr_t> (address);
	while (std::fgets (line, sizeof line, smaps))
	{
		unsigned long low = 0, high = 0;
		// A mapping's first line: "low-high perms ..."; its fields follow.
		if (std::sscanf (line, "%lx-%lx ", &low, &high) == 2)
			inside = low <= at && at < high;
		else if (inside && std::strncmp (line, "VmFlags:", 8) == 0)
		{
			advised = std::strstr (line, " hg") != nullptr;
			break;
		}
	}
	std::fclose (smaps);
	return advised;
}

/** Runs body in a child process (the heap's settings are the process's
 * own, so the test binary keeps its own); its exit status. */
int inChild (int (*body) ())
{
	std::fflush (nullptr);
	const pid_t child = ::fork ();
	if (child == 0)
		::_exit (body ());
	int status = -1;
	if (child < 0 || ::waitpid (child, &status, 0) != child || !WIFEXITED (status))
		return -1;
	return WEXITSTATUS (status);
}

/** What the heap holds free (its bins and its top) taken as small objects,
 * kept in held: the child is forked from a test binary whose earlier tests
 * freed whatever they like, and the heap then serves small objects from
 * that space before the reservation's. After this the heap is as a young
 * one at start-up: nothing free below the top, which is where the program
 * reserves. */
void useUpFreeSpace (std::vector<void*>& held)
{
	// Each object takes at least a chunk of 112 bytes; pieces too small
	// for one make the count larger than needed, never smaller.
	const size_t count = ::mallinfo2 ().fordblks / 112 + 1;
	held.reserve (count);
	for (size_t i = 0; i < count; i++)
		held.push_back (std::malloc (96));
}

} // namespace

// The heap grown once on large-page advice: the small objects made after it
// lie in the advised range, the range stays the heap's when they go (no
// trim), and a second call answers as the first; sizes that are no sizes
// are refused. In a child process: the heap's settings are the process's;
// what the heap held free there is used up first (the program reserves at
// start-up, the test binary's earlier tests may have left much free).
TEST (SysMemory, SmallObjectsMadeAfterTheReservationLieOnAdvisedPages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP () << "the sanitizer's allocator has no heap of the system's to grow";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
	GTEST_SKIP () << "the sanitizer's allocator has no heap of the system's to grow";
#endif
#endif
	const int status = inChild ([] {
		if (sysReserveLargePageHeap (0) || sysReserveLargePageHeap (-1))
			return 10; // the first call is the one that counts: refused sizes answer false
		return 0;
	});
	EXPECT_EQ (status, 0);
	const int reserved = inChild ([] {
		std::vector<void*> held;
		useUpFreeSpace (held);
		std::vector<void*> objects;
		objects.reserve (100000);
		if (!sysReserveLargePageHeap (int64 (64) << 20))
			return 20;
		// More than the young heap's top held: the last ones lie in the step.
		for (int i = 0; i < 100000; i++)
			objects.push_back (std::malloc (96));
		const void* last = objects.back ();
		const bool advised = advisedAt (last);
		for (void* object : objects)
			std::free (object);
		const bool kept = advisedAt (last);
		if (!sysReserveLargePageHeap (int64 (8) << 20))
			return 23; // later calls answer as the first
		return advised ? (kept ? 0 : 22) : 21;
	});
	EXPECT_EQ (reserved, 0) << "20: not reserved, 21: objects not advised, 22: the range left the heap";
}

// A block of its own on large pages: aligned to one, whole pages, advised,
// zeroed and writable to its end; sizes that are no sizes give nothing, and
// a null block is given back without harm.
TEST (SysMemory, LargePageBlocksAreAlignedAdvisedAndZeroed)
{
	constexpr int64 kBytes = (int64 (5) << 20) + 100; // two pages and a bit more
	auto* block = static_cast<unsigned char*> (sysAllocateLargePages (kBytes));
	ASSERT_NE (block, nullptr);
	EXPECT_EQ (reinterpret_cast<uintptr_t> (block) % (uintptr_t (2) << 20), 0u);
	EXPECT_TRUE (advisedAt (block));
	EXPECT_TRUE (advisedAt (block + kBytes - 1));
	bool zeroed = true;
	for (int64 i = 0; i < kBytes; i += 4093)
		zeroed = zeroed && block[i] == 0;
	EXPECT_TRUE (zeroed);
	std::memset (block, 0x5a, size_t (kBytes));
	EXPECT_EQ (block[kBytes - 1], 0x5a);
	sysFreeLargePages (block, kBytes);
	EXPECT_EQ (sysAllocateLargePages (0), nullptr);
	EXPECT_EQ (sysAllocateLargePages (-1), nullptr);
	sysFreeLargePages (nullptr, kBytes);
}
