/*
 * Takes one hook through nested begin and end calls, a cancel flag owned by the test, and the
 * progress value with its unit size.
 */
#include "storage/uprogresshook.h"

#include <gtest/gtest.h>

TEST (UProgressHook, NestingCancelFlagAndValue)
{
	UProgressHook hook;
	EXPECT_FALSE (hook.isActive ());
	hook.begin ();
	hook.begin ();
	hook.end ();
	EXPECT_TRUE (hook.isActive ());
	hook.end ();
	EXPECT_FALSE (hook.isActive ());

	EXPECT_FALSE (hook.isCanceled ()); // no flag
	bool canceled = false;
	hook.setCancelFlag (&canceled);
	EXPECT_EQ (hook.getCancelFlag (), &canceled);
	EXPECT_FALSE (hook.isCanceled ());
	// The hook is not told of this change; it sees it because it keeps the pointer and reads the
	// flag on each query.
	canceled = true;
	EXPECT_TRUE (hook.isCanceled ());

	hook.setValue (10);
	hook.advance (5);
	EXPECT_EQ (hook.getValue (), 15);
	EXPECT_EQ (hook.getUnitSize (), 1);
	hook.setUnitSize (1024);
	EXPECT_EQ (hook.getUnitSize (), 1024);
}
