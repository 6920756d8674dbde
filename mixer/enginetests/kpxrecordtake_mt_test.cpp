// Takes recorded while the graph is edited (see takethroughedits.h): with the
// device thread alone and with workers, every recorder holds exactly the
// frames of its pins at their engine times, and every frame it does not hold
// is in a gap it reported with exactly that length; the audio threads
// allocate nothing and take no lock meanwhile (where the binary traps them).
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/takethroughedits.h"

#include <gtest/gtest.h>

using namespace EngineTest;

TEST (RecordedTakes, EditsWhileRunningLoseNoFrameWithoutReportingIt)
{
	for (int32 processors : {1, 4})
	{
		SCOPED_TRACE (testing::Message () << processors << " processors");
		if (hasAllocationTrap ())
			resetTrappedAllocations ();
		if (hasLockProbe ())
			resetRealtimeLockCalls ();
		TakeResult result;
		{
			TakeThroughEdits take ({.processors = processors});
			result = take.run ();
		}
		ASSERT_GT (result.edits, 0);
		for (size_t t = 0; t < result.tallies.size (); t++)
		{
			SCOPED_TRACE (testing::Message () << "track " << t);
			const TakeTally& tally = result.tallies[t];
			EXPECT_GT (tally.readFrames, 0);
			EXPECT_EQ (tally.wrong, 0);
			EXPECT_EQ (tally.tooLate, 0);
			EXPECT_EQ (tally.skippedFrames, result.reportedGapFrames[t]);
			// Read to the last frame: nothing left over unaccounted.
			EXPECT_EQ (tally.next, result.endPositions[t]);
		}
		if (hasAllocationTrap ())
		{
			EXPECT_EQ (countTrappedAllocations (), 0);
		}
		if (hasLockProbe ())
		{
			EXPECT_EQ (countRealtimeLockCalls (), 0);
		}
	}
}
