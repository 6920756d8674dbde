#include "components/fattributevalue.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Threads creating entries with the same and with their own short names at
// once: every thread finds the one copy of a shared name, and every entry
// keeps its own name.
TEST (SharedAttributeNames, ThreadsKeepOneCopyOfEveryName)
{
	constexpr int kThreads = 4, kNames = 300;
	std::vector<std::vector<const char8*>> seen (kThreads);
	std::atomic<int> wrong {0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back ([t, &seen, &wrong] {
			for (int i = 0; i < kNames; i++)
			{
				const std::string common = "mt common " + std::to_string (i);
				const std::string own = "mt thread " + std::to_string (t) + " " + std::to_string (i);
				seen[(size_t)t].push_back (sharedAttributeName (common.c_str ()));
				IPtr<FStringIDAttribute> entry = IPtr<FStringIDAttribute>::adopt (new FStringIDAttribute (own.c_str (), 0));
				FStringIDAttribute copy (*entry);
				if (own != entry->getKey () || own != copy.getKey ())
					wrong++;
			}
		});
	for (auto& thread : threads)
		thread.join ();
	EXPECT_EQ (wrong.load (), 0);
	for (int t = 1; t < kThreads; t++)
		EXPECT_EQ (seen[(size_t)t], seen[0]);
	for (int i = 0; i < kNames; i++)
	{
		if (seen[0][(size_t)i])
		{
			EXPECT_EQ (std::string (seen[0][(size_t)i]), "mt common " + std::to_string (i));
		}
	}
}

} // namespace
