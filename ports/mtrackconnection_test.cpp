/*
 * Checks which fields decide equality, what a copy drops and how long a class ID's text is.
 */
#include "ports/mtrackconnection.h"

#include <gtest/gtest.h>

TEST (MTrackConnection, EqualityIgnoresChannelAndNeverMatchesNone)
{
	struct Case
	{
		MTrackConnection a, b;
		bool equal;
	};
	// The last row differs only in port name and still compares equal, since just type and
	// deviceName count; two default records have type kNone and never match.
	const Case cases[] = {
	    {MTrackConnection (), MTrackConnection (), false},
	    {MTrackConnection ("Mixer", 1), MTrackConnection ("Mixer", 9), true},
	    {MTrackConnection ("Mixer", 1), MTrackConnection ("Other", 1), false},
	    {MTrackConnection ("Studio"), MTrackConnection ("Mixer", 1), false},
	    {MTrackConnection ("Studio", "In 1"), MTrackConnection ("Studio", "In 2"), true},
	};
	for (const Case& c : cases)
		EXPECT_EQ (c.a == c.b, c.equal);

	MTrackConnection numbered ("Mixer", 3);
	numbered.trackNumber = 12;
	MTrackConnection copy (numbered);
	EXPECT_EQ (copy.trackNumber, 0);
	EXPECT_EQ (copy.channelId, 3);
	MTrackConnection byClass (FUID {1, 2, 3, 4});
	EXPECT_EQ (byClass.deviceName.length (), 32);
}
