// A playback stream that holds its whole take in memory: it reads the audio
// stream through an audio accessor once, off the audio thread, and then hands
// out blocks without blocking. It stands where the time buffer and its loader
// threads will feed the track source, and serves previews and tests.
#pragma once

#include "engine/bus/kpxoptrack.h"

#include <vector>

class AudioStream;

class KpxPrefilledPlayback : public IAudioPlaybackStream
{
public:
	KpxPrefilledPlayback () = default;

	/** Reads every frame of the stream as 32-bit float at the given rate,
	 * placed at a sample position of the track. False (and empty) when the
	 * stream cannot be read. Not on the audio thread. */
	bool fill (AudioStream* stream, double sampleRate, int64 trackStart = 0);
	/** The samples of the track's range within the held frames; silence
	 * outside them and in channels the take lacks. False when the range
	 * misses the take. Audio thread: only copies. */
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override;

	int32 countChannels () const { return static_cast<int32> (channels.size ()); }
	int64 countFrames () const { return frames; }
	int64 getTrackStart () const { return trackStart; }

private:
	std::vector<std::vector<float>> channels;
	int64 frames = 0;
	int64 trackStart = 0;
};
