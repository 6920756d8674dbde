#include "engine/record/kpxdiskload.h"

#include <gtest/gtest.h>

TEST (DiskLoad, FollowsTheWindowAndNeverDividesByZero)
{
	struct Case
	{
		double preloadSeconds;
		double rate;
		int64 toLoad;
		float load;
	};
	// 2 s at 48 kHz: c = 89856, d = 67392.
	const Case cases[] = {{2, 48000, 61152, 0.74f}, {2, 48000, 5000, 0.f},    {2, 48000, 95000, 1.f},
	                      {0, 48000, 100, 1.f},     {2, 0, 100, 1.f},         {0.1, 48000, 0, 0.f},
	                      {0.1, 48000, 1, 1.f},     {-1, 48000, 100, 1.f}};
	for (const Case& c : cases)
	{
		KpxDiskLoadState state;
		EXPECT_FALSE (KpxDiskLoad::compute (state, c.toLoad, false, c.preloadSeconds, c.rate));
		EXPECT_NEAR (state.load, c.load, 0.005f) << c.preloadSeconds << " " << c.rate << " " << c.toLoad;
		EXPECT_EQ (state.peak, state.load);
	}
	// An overrun holds the load at 1 until the state is reset.
	KpxDiskLoadState state;
	EXPECT_TRUE (KpxDiskLoad::compute (state, 0, true, 2, 48000));
	EXPECT_TRUE (KpxDiskLoad::compute (state, 0, false, 2, 48000));
	EXPECT_EQ (state.load, 1.f);
	EXPECT_TRUE (state.counted);
}
