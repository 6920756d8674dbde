// The lock probe (engine/testsupport/realtimelockprobe_test.cpp) at work:
// calls inside a KpxRealtimeScope are counted, those outside are not.
#include "engine/graph/kpxrealtimescope.h"
#include "engine/testsupport/allocationtrap.h"

#include "core/flock.h"
#include "core/fsemaphore.h"

#include <gtest/gtest.h>

TEST (EngineLockProbe, CountsLocksAndWaitsInsideRealTimeScopesOnly)
{
	EngineTest::resetRealtimeLockCalls ();
	FLock lock;
	FSemaphore semaphore (1);
	{
		FGuard guard (lock); // outside a scope: not counted
	}
	EXPECT_EQ (EngineTest::countRealtimeLockCalls (), 0);
	{
		KpxRealtimeScope scope;
		FGuard guard (lock);
		semaphore.wait (0);
	}
	EXPECT_GE (EngineTest::countRealtimeLockCalls (), 2);
	EngineTest::resetRealtimeLockCalls ();
}
