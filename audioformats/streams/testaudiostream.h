// Test support: an AudioStream over frames held in memory (interleaved), in
// any format; a stream of frame format 2 hands its frames to and from arrays
// of channel pointers.
#pragma once

#include "audioformats/streams/audiostream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace audiotest {

// The stream owns the bytes and the frame count, and every sample stream made from it works on
// these directly with a position of its own. What one writes, another can read at once. Tests may
// set the public fields, but data must hold at least frames * frameSize bytes, because reading
// doesn't check its size.
class MemoryAudioStream : public AudioStream
{
public:
	explicit MemoryAudioStream (const AudioStreamFormat& f, int64 frames = 0)
	: format (f), data (size_t (frames) * size_t (f.frameSize)), frames (frames)
	{
	}

	AudioStreamFormat format;
	std::vector<uint8> data;
	int64 frames;
	int32 opened = 0;

	int32 getFrameFormat () override { return format.frameFormat; }
	int32 getFrameSize () override { return format.frameSize; }
	int32 getByteOrder () override { return format.byteOrder; }
	int32 getChannelCount () override { return format.channelCount; }
	float getSampleRate () override { return format.sampleRate; }
	int64 getFrameCount () override { return frames; }
	int32 getSampleFormat () override { return format.sampleFormat; }
	int32 getSampleSize () override { return format.sampleSize; }

	AudioAccessStream* createSampleStream (int32) override { return new Sample (this); }
	AudioAccessStream* openSampleStream (int32 mode) override
	{
		// Counts only opens through this method; a direct createSampleStream leaves the count
		// alone.
		opened++;
		return createSampleStream (mode);
	}

private:
	class Sample : public AudioAccessStream
	{
	public:
		explicit Sample (MemoryAudioStream* s) : AudioAccessStream (s), owner (s) {}

		int32 read (int32 count, void* buffer) override
		{
			// A read at the end is shortened, not refused: with 100 frames, 20 wanted at 90 give
			// 10, and the next read gives 0.
			const int32 n = int32 (std::max<int64> (0, std::min<int64> (count, owner->frames - at)));
			move (n, buffer, true);
			at += n;
			return n;
		}
		int32 write (int32 count, const void* buffer) override
		{
			const size_t needed = size_t (at + count) * size_t (owner->format.frameSize);
			// Grows before move takes a pointer into data, since resizing may relocate the bytes.
			// Added bytes are zero, so a null buffer appends silence but leaves existing frames
			// unchanged.
			if (owner->data.size () < needed)
				owner->data.resize (needed);
			if (buffer)
				move (count, const_cast<void*> (buffer), false);
			at += count;
			// Overwriting in the middle must not shorten the stream.
			owner->frames = std::max (owner->frames, at);
			return count;
		}
		int64 seek (int64 frame) override
		{
			// The position just behind the last frame is allowed, so that a write can append. A
			// refused seek keeps the old position.
			if (frame < 0 || frame > owner->frames)
				return kAudioResultEnd;
			return at = frame;
		}
		int64 tell () override { return at; }

	private:
		MemoryAudioStream* owner;
		int64 at = 0;

		// Copies at the current position without advancing it; the callers do that afterwards.
		void move (int32 n, void* buffer, bool out)
		{
			if (n <= 0)
				return;
			const int32 frameSize = owner->format.frameSize;
			uint8* stored = owner->data.data () + size_t (at) * size_t (frameSize);
			if (owner->format.frameFormat != 2)
			{
				out ? std::memcpy (buffer, stored, size_t (n) * size_t (frameSize))
				    : std::memcpy (stored, buffer, size_t (n) * size_t (frameSize));
				return;
			}
			const int32 channels = owner->format.channelCount;
			const int32 bytes = frameSize / channels;
			for (int32 c = 0; c < channels; c++)
				for (int32 f = 0; f < n; f++)
				{
					// Storage is interleaved even for format 2. With 16-bit stereo, frame 3 of
					// channel 1 is at byte 3 * 4 + 1 * 2 = 14 here and at byte 6 of the caller's
					// channel array.
					uint8* mine = stored + size_t (f) * size_t (frameSize) + size_t (c) * size_t (bytes);
					uint8* theirs = static_cast<uint8**> (buffer)[c] + size_t (f) * size_t (bytes);
					out ? std::memcpy (theirs, mine, size_t (bytes)) : std::memcpy (mine, theirs, size_t (bytes));
				}
		}
	};
};

inline AudioStreamFormat streamFormat (float rate, int16 channels, int16 bits, int32 sampleFormat = 1,
                                       int32 frameFormat = 0, int32 byteOrder = 0)
{
	AudioStreamFormat f;
	f.sampleRate = rate;
	f.channelCount = channels;
	f.sampleSize = bits;
	f.sampleFormat = sampleFormat;
	f.frameFormat = frameFormat;
	f.byteOrder = byteOrder;
	// 24-bit stereo gives 3 * 2 = 6 bytes. Bits beyond a whole byte are dropped before
	// multiplying.
	f.frameSize = int16 (bits / 8 * channels);
	return f;
}

} // namespace audiotest
