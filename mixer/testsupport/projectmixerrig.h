// A project's mixer as the program makes it, for the project mixer
// benchmarks (bench/engine/projectmixer_bench.cpp, and with the program's
// panner bench/plugins/pannedmixer_bench.cpp): N audio tracks playing
// their takes out of their time buffers, each fader off unity (a different
// gain per track), the meter after the fader, into the stereo output bus.
// Header only.
#pragma once

#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/playingtracksrig.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace EngineTest {

constexpr int32 kProjectFrames = 1 << 15;

inline float projectSample (int32 track, int32 frame)
{
	return float (std::sin (frame * 0.001 * (track + 1)) * 0.01);
}

/** The fader of track t: off unity, a different gain per track. */
inline float projectGain (int32 track)
{
	return 0.25f + float (track % 8) / 16.f;
}

/** The tracks playing, their faders set and their meters after the fader. */
struct ProjectRig : PlayingTracksRig
{
	ProjectRig (int32 tracks, int32 block)
	    : PlayingTracksRig (tracks, kProjectFrames, kProjectFrames, block, projectSample)
	{
		for (size_t t = 0; t < channels.size (); t++)
		{
			channels[t]->getVolumeValue ().setGain (projectGain (int32 (t)));
			channels[t]->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kPostFaderMeter);
		}
		root->resumeAllPending ();
	}
	bool fadersSet () const
	{
		// Through the fader's law and back: near the gain, never unity.
		for (size_t t = 0; t < channels.size (); t++)
		{
			const float gain = channels[t]->getProcessChannel ()->getGain ();
			if (gain == 1.f || std::fabs (gain - projectGain (int32 (t))) > 0.01f)
				return false;
		}
		return true;
	}
};

/** The sizes the benchmarks run: 64 and 256 tracks at 64 and 256 frames
 * (a benchmark's Apply). */
template <class Benchmark> void projectSizes (Benchmark* b)
{
	for (int32 tracks : {64, 256})
		for (int32 frames : {64, 256})
			b->Args ({tracks, frames});
}

/** The project's samples in memory for the fused loop a user would write:
 * per track its take and its fader's gain; the two outputs and the peaks
 * the loop writes. */
struct ProjectLines
{
	std::vector<std::vector<float>> lines;
	std::vector<float> gains, peaks, left, right;
	int32 block = 0;
	int32 position = 0;

	ProjectLines (int32 tracks, int32 block)
	    : lines (size_t (tracks), std::vector<float> (kProjectFrames)), peaks (size_t (tracks)), left (size_t (block)),
	      right (size_t (block)), block (block)
	{
		for (int32 t = 0; t < tracks; t++)
		{
			gains.push_back (projectGain (t));
			for (int32 f = 0; f < kProjectFrames; f++)
				lines[size_t (t)][size_t (f)] = projectSample (t, f);
		}
	}
	/** One block: the outputs cleared, perTrack (samples, gain, peak) for
	 * every track in order, then on to the next position. */
	template <class PerTrack> void runBlock (PerTrack&& perTrack)
	{
		std::fill (left.begin (), left.end (), 0.f);
		std::fill (right.begin (), right.end (), 0.f);
		for (size_t t = 0; t < lines.size (); t++)
			perTrack (lines[t].data () + position, gains[t], peaks[t]);
		position += block;
		if (position > kProjectFrames - block)
			position = 0;
	}
};

} // namespace EngineTest
