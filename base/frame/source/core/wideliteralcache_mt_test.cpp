#include "core/wideliteralcache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Worker threads widen literals at the same time: shared ones must come back
// as one pointer, and nobody may see a half-made map.
TEST (WideLiteralCacheMtTest, ThreadsWidenSameAndDifferentLiterals)
{
	static const char8* shared[] = {"alpha", "beta", "gamma", "delta"};
	constexpr int kThreads = 8;
	constexpr int kRounds = 200;
	// The cache keys by address for the life of the process: keep the texts too.
	static std::vector<std::string> own (kThreads * kRounds);
	for (int i = 0; i < kThreads * kRounds; i++)
		own[i] = "literal " + std::to_string (i);

	std::vector<std::vector<const char16*>> seen (kThreads);
	std::vector<int> ok (kThreads, 1);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back ([&, t] {
			WideLiteralCache& cache = WideLiteralCache::instance ();
			for (int r = 0; r < kRounds; r++)
			{
				for (const char8* s : shared)
					seen[t].push_back (cache.widen (s));
				const std::string& mine = own[t * kRounds + r];
				const char16* w = cache.widen (mine.c_str ());
				if (std::u16string (w) != std::u16string (mine.begin (), mine.end ()) ||
				    cache.widen (mine.c_str ()) != w || cache.widenChar ((char8)('a' + r % 26)) != u'a' + r % 26)
					ok[t] = 0;
			}
		});
	for (std::thread& thread : threads)
		thread.join ();

	for (int t = 0; t < kThreads; t++)
	{
		EXPECT_TRUE (ok[t]) << t;
		for (size_t i = 0; i < seen[t].size (); i++)
			EXPECT_EQ (seen[t][i], seen[0][i % 4]);
	}
	EXPECT_GE (WideLiteralCache::instance ().countWidenedChars (), 26);
}

} // namespace
