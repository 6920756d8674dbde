/*
 * Reads a whole audio stream into one float vector per channel, then copies ranges of it out on
 * request. The blocking reads and the allocation happen in fill, while process only reads the
 * filled vectors. Both use channels, frames and trackStart without a lock, so fill must not
 * overlap a running process.
 */
#include "engine/bus/kpxprefilledplayback.h"

#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "core/iptr.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"

#include <algorithm>

bool KpxPrefilledPlayback::fill (AudioStream* stream, double sampleRate, int64 start)
{
	// Emptied before the first check, so a refused stream leaves no frames of an earlier take
	// behind.
	channels.clear ();
	frames = 0;
	trackStart = start;
	if (!stream)
		return false;
	auto accessor = IPtr<AudioAccessor>::adopt (new AudioAccessor (stream, kAudioOpenRead, true));
	if (!accessor->isOpen ())
		return false;
	accessor->setSampleRate (static_cast<float> (sampleRate));
	accessor->setBitsPerSample (32);
	accessor->setSampleFormat (2);
	accessor->setFrameFormat (2);
	const int32 count = accessor->getChannelCount ();
	if (count < 1)
		return false;
	channels.assign (count, {});
	// One buffer per channel, handed over as an array of channel pointers.
	constexpr int32 kChunk = 16384;
	std::vector<float> block (size_t (kChunk) * size_t (count));
	std::vector<float*> pointers;
	for (int32 c = 0; c < count; c++)
		pointers.push_back (block.data () + size_t (c) * kChunk);
	for (;;)
	{
		int32 got = accessor->readFrames (kChunk, pointers.data ());
		if (got < 0 && got != kAudioResultEnd)
		{
			// A failed read also drops the chunks already stored, so a half-read take is never
			// played.
			channels.clear ();
			frames = 0;
			return false;
		}
		if (got <= 0)
			break;
		for (int32 c = 0; c < count; c++)
		{
			const float* from = pointers[c];
			channels[c].insert (channels[c].end (), from, from + got);
		}
		frames += got;
		if (got < kChunk)
			break;
	}
	return true;
}

bool KpxPrefilledPlayback::process (int64 start, int64 end, int32 count, float* const* buffers)
{
	const int64 length = end - start;
	if (length <= 0 || length > 0x7FFFFFFF || !buffers)
		return false;
	// The part of the range the take covers, in block and in take frames.
	const int64 first = std::clamp<int64> (trackStart - start, 0, length);
	// A take of 5 frames at 100 and a block from 90 to 110 give first 10 and last 15: 10 frames of
	// silence, 5 samples from take offset 90 + 10 - 100 = 0, then 5 of silence. A block wholly
	// outside the take gives last equal to first.
	const int64 last = std::clamp<int64> (trackStart + frames - start, first, length);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; c < count; c++)
	{
		float* out = buffers[c];
		if (!out)
			continue;
		const bool held = c < countChannels () && last > first;
		if (!held)
		{
			primitives->fillAlternating (static_cast<int32> (length), out, 0.f);
			continue;
		}
		primitives->fillAlternating (static_cast<int32> (first), out, 0.f);
		primitives->copySamples (static_cast<int32> (last - first), channels[c].data () + (start + first - trackStart),
		                         out + first);
		primitives->fillAlternating (static_cast<int32> (length - last), out + last, 0.f);
	}
	return last > first;
}
