#include "engine/graph/kpxparallelpolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
/** Runs the policy for a number of blocks, each way taking its fixed time;
 * returns the way of every block ('p' with the workers, 'a' alone). */
std::string runPolicyBlocks (KpxParallelPolicy& policy, int32 blocks, int64 parallelNs, int64 aloneNs)
{
	std::string ways;
	for (int32 i = 0; i < blocks; i++)
	{
		const bool parallel = policy.nextBlockParallel ();
		policy.record (parallel, parallel ? parallelNs : aloneNs);
		ways += parallel ? 'p' : 'a';
	}
	return ways;
}
} // namespace

TEST (ParallelPolicy, KeepsTheFasterWayAndTriesTheOtherAtGrowingIntervals)
{
	constexpr int32 wait = KpxParallelPolicy::kFirstWait;
	constexpr int32 tryBlocks = KpxParallelPolicy::kTryBlocks;
	struct Case
	{
		const char* what;
		int64 parallelNs, aloneNs;
		bool prefersParallel;
		int32 switches;
		int32 tryLength;
	};
	const Case cases[] = {
	    {"alone clearly faster", 100, 50, false, 1, tryBlocks},
	    {"alone a little faster: no switch", 100, 95, true, 0, tryBlocks},
	    {"alone slower", 100, 150, true, 0, tryBlocks},
	    {"alone twice as slow: the try ends after its warm-up and one block", 100, 201, true, 0, 2},
	};
	for (const Case& c : cases)
	{
		KpxParallelPolicy policy;
		const std::string ways = runPolicyBlocks (policy, wait + tryBlocks, c.parallelNs, c.aloneNs);
		EXPECT_EQ (ways, std::string (wait, 'p') + std::string (c.tryLength, 'a') + std::string (tryBlocks - c.tryLength, 'p'))
		    << c.what;
		EXPECT_EQ (policy.prefersParallel (), c.prefersParallel) << c.what;
		EXPECT_EQ (policy.countSwitches (), c.switches) << c.what;
		EXPECT_EQ (policy.countParallelBlocks (), wait + tryBlocks - c.tryLength) << c.what;
		EXPECT_EQ (policy.countAloneBlocks (), c.tryLength) << c.what;
	}

	// A try that loses doubles the wait before the next, up to the longest;
	// one that wins starts over with the first wait.
	KpxParallelPolicy policy;
	std::string ways = runPolicyBlocks (policy, wait + tryBlocks, 100, 150);
	int32 expectedWait = wait;
	for (int32 round = 0; round < 10; round++)
	{
		expectedWait = std::min (expectedWait * 2, KpxParallelPolicy::kLongestWait);
		ways = runPolicyBlocks (policy, expectedWait + tryBlocks, 100, 150);
		EXPECT_EQ (ways, std::string (expectedWait, 'p') + std::string (tryBlocks, 'a')) << round;
	}
	EXPECT_EQ (expectedWait, KpxParallelPolicy::kLongestWait);
	ways = runPolicyBlocks (policy, expectedWait + tryBlocks + wait + tryBlocks, 60, 40);
	EXPECT_EQ (ways, std::string (expectedWait, 'p') + std::string (tryBlocks, 'a') + std::string (wait, 'a') +
	                     std::string (tryBlocks, 'p'));
	EXPECT_FALSE (policy.prefersParallel ());

	// A rebuild keeps the preferred way and tries the other soon again.
	policy.restart ();
	EXPECT_EQ (runPolicyBlocks (policy, wait + tryBlocks, 60, 40), std::string (wait, 'a') + std::string (tryBlocks, 'p'));
	EXPECT_FALSE (policy.prefersParallel ());
}

TEST (ParallelPolicy, FixedModesNeverSwitch)
{
	for (auto mode : {KpxParallelPolicy::kAlwaysParallel, KpxParallelPolicy::kAlwaysAlone})
	{
		KpxParallelPolicy policy;
		policy.setMode (mode);
		const bool parallel = mode == KpxParallelPolicy::kAlwaysParallel;
		// The other way is ten times faster: a fixed mode does not care.
		const std::string ways = runPolicyBlocks (policy, 500, parallel ? 1000 : 100, parallel ? 100 : 1000);
		EXPECT_EQ (ways, std::string (500, parallel ? 'p' : 'a'));
		EXPECT_EQ (policy.prefersParallel (), parallel);
		EXPECT_EQ (policy.countSwitches (), 0);
	}
}
