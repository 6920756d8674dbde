// Test support for the playback flattening: a queue of segments played
// sample by sample, as the channel mixes it.
#pragma once

#include "audio/events/maudiocollector.h"
#include "audioformats/streams/audiostream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace collectortest {

/** The queue played sample by sample, as the channel mixes it. */
inline std::vector<float> render (PEventQueue& queue, int64 frames, double rate)
{
	std::vector<float> out ((size_t)frames, 0.f);
	for (int32 i = 0; i < queue.size (); i++)
	{
		auto* segment = FCast<PAudioSegment> (queue.at (i));
		AudioStream* stream = segment ? segment->getStream () : nullptr;
		if (!stream)
			continue;
		const int64 from = std::llround (segment->getStart () * rate);
		const int64 count = std::llround (segment->getEnd () * rate) - from;
		std::vector<float> block ((size_t)std::max<int64> (count, 1));
		AudioAccessStream* sample = stream->openSampleStream (kAudioOpenRead);
		EXPECT_TRUE (sample) << i;
		if (!sample)
			continue;
		sample->seek (std::llround (segment->getOffset () * rate));
		EXPECT_EQ (sample->read ((int32)count, block.data ()), count) << i;
		sample->close ();
		sample->release ();
		for (int64 k = 0; k < count && from + k < frames; k++)
			out[size_t (from + k)] += segment->gain * block[size_t (k)];
	}
	return out;
}

} // namespace collectortest
