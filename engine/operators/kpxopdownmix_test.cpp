#include "engine/operators/kpxopdownmix.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <vector>

// The fold's gains per pair of shapes: a speaker of the same type at unity,
// middle speakers into both sides, side speakers into their own side at
// -3 dB, the LFE dropped; a target without a pair takes them on its first.
TEST (DownmixFold, GainsFollowTheSpeakerTypes)
{
	constexpr float g = KpxOpDownmix::kFoldGain;
	struct Case
	{
		int32 from, to;
		std::vector<std::vector<float>> rows; // per output, per input
	};
	const Case cases[] = {
	    {ASpeakerArrangement::k51, ASpeakerArrangement::kStereo, {{1, 0, g, 0, g, 0}, {0, 1, g, 0, 0, g}}},
	    {ASpeakerArrangement::kStereo, ASpeakerArrangement::kStereo, {{1, 0}, {0, 1}}},
	    {ASpeakerArrangement::kStereo, ASpeakerArrangement::kMonoType, {{g, g}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.from);
		const ASpeakerArrangement from (c.from), to (c.to);
		float matrix[KpxOpDownmix::kMaxSpeakers][KpxOpDownmix::kMaxSpeakers];
		KpxOpDownmix::fillMatrix (from, to, matrix);
		ASSERT_EQ (int32 (c.rows.size ()), to.countSpeakers ());
		for (size_t o = 0; o < c.rows.size (); o++)
		{
			ASSERT_EQ (int32 (c.rows[o].size ()), from.countSpeakers ());
			for (size_t i = 0; i < c.rows[o].size (); i++)
				EXPECT_FLOAT_EQ (matrix[o][i], c.rows[o][i]) << o << " " << i;
		}
	}
}
