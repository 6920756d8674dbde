#include "live/vxtakejournal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A journal line names its take's origination after the track's name; a
// journal an older program left (five fields, no origination) still reads,
// its takes without one; an origination that is no count of seconds refuses
// the journal as any bad field does.
TEST (TakeJournal, ReadsItsOriginationsAndAnOlderProgramsLines)
{
	const std::vector<VXTakeJournal::Entry> entries = {{2, 12.5, 4., "Audio/Take_01.wav", "Kick", 1893456000u},
	                                                   {0, 0., 0., "Audio/Take_02.wav", "Snare", 0u}};
	std::vector<VXTakeJournal::Entry> read;
	ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format (entries), read));
	EXPECT_EQ (read, entries);

	ASSERT_TRUE (VXTakeJournal::parse ("VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\n", read));
	ASSERT_EQ (read.size (), 1u);
	EXPECT_EQ (read[0].name, "Kick");
	EXPECT_EQ (read[0].originated, 0u);

	for (const char* bad : {"VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t-1\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t12x\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t4294967296\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t1\t2\n"})
	{
		SCOPED_TRACE (bad);
		EXPECT_FALSE (VXTakeJournal::parse (bad, read));
	}
}
