/*
 * Streams that compute their sound from other streams while being read: a gain curve, a linear
 * fade in and out, and a crossfade of two sources. Opening wraps a source in an AudioAccessor set
 * to 32-bit floats; a read pulls frames through it and scales them in the caller's buffer. The
 * single-source streams share opening, seeking and reading and differ in how process scales the
 * frames, while the crossfade keeps its own position and two accessors. The accessor's reference
 * count doubles as the number of opens, so each successful open needs its own close.
 */
#include "audio/streams/aprocessingstreams.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "model/math/minterpolator.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (AudioProcessingStreamBase, &AudioStream::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (AudioProcessingStream, &AudioProcessingStreamBase::metaClass, 0);
MetaClass AudioVolumeCurveStream::metaClass ("AudioVolumeCurveStream", nullptr, nullptr,
                                             &AudioProcessingStream::metaClass, 0);
MetaClass ASimpleFadeStream::metaClass ("ASimpleFadeStream", nullptr, nullptr, &AudioProcessingStream::metaClass, 0);
// Derives from the common base directly, because it manages two sources and accessors of its own.
MetaClass ACrossfadeStream::metaClass ("ACrossfadeStream", nullptr, nullptr, &AudioProcessingStreamBase::metaClass, 0);

namespace {

// Curves are evaluated every kGrid frames and followed by a straight line in
// between.
constexpr int32 kGrid = 100;

/** Calls span (first frame of the block, frames, exact) over the block:
 * spans of kGrid frames (the last one shorter) while more than kGrid frames
 * remain or the stream goes on at least kGrid frames past the block;
 * otherwise one exact span for the rest. */
template <class Span> void forEachGridSpan (int32 count, int64 position, int64 streamLength, Span span)
{
	// For 250 frames at position 0 of a 1000-frame stream this is true, and the spans are 100, 100
	// and 50 frames, none exact. If the stream ends at frame 250, the last 50 become one exact
	// span.
	const bool continues = position + count + kGrid <= streamLength;
	for (int32 i = 0; i < count;)
	{
		const int32 remaining = count - i;
		if (remaining > kGrid || continues)
		{
			const int32 length = std::min (kGrid, remaining);
			span (i, length, false);
			i += length;
		}
		else
		{
			span (i, remaining, true);
			i = count;
		}
	}
}

// Gives the stream a curve of its own, which it must release; prepareCurve changes the ranges, and
// the caller's curve must not see that.
MInterpolator* cloneCurve (const MInterpolator* curve)
{
	return curve ? curve->clone () : nullptr;
}

/** Positions 0..length, values 0..1 unless kept; then the dependents hear. */
void prepareCurve (MInterpolator* curve, double length, bool keepValues)
{
	if (!curve || length <= 0)
		return;
	// From here on evaluate takes frame numbers directly as x.
	curve->setXRange (0, length);
	if (!keepValues)
		curve->setYRange (0, 1);
	curve->recalculate ();
}

// Opens an accessor that converts to interleaved floats, or returns null with nothing left to
// release. A channel count of 0 keeps the source's own.
AudioAccessor* floatAccessor (AudioStream* stream, int32 mode, int16 channels)
{
	auto* accessor = new AudioAccessor (stream, mode, true);
	if (!accessor->isOpen ())
	{
		accessor->release ();
		return nullptr;
	}
	accessor->setByteOrder (0);
	accessor->setFrameFormat (0);
	// read hands the buffer to process as float, so format 2 with 32 bits must stay together with
	// that cast.
	accessor->setSampleFormat (2);
	accessor->setBitsPerSample (32);
	if (channels > 0)
		accessor->setChannelCount (channels);
	return accessor;
}

/** Drops one open: true when it was the last. */
bool dropOpen (AudioAccessor*& accessor)
{
	if (!accessor)
		return false;
	// The pointer may be cleared only when the count reaches 0; until then other opens still read
	// through it.
	if (accessor->release () == 0)
	{
		accessor = nullptr;
		return true;
	}
	return false;
}

} // namespace

//------------------------------------------------------------------------------------------------

AudioProcessingStream::AudioProcessingStream (AudioStream* source, int64 sourceOffset, int64 frameCount)
: source (source), sourceOffset (sourceOffset), frameCount (frameCount)
{
	if (source)
		source->addRef ();
}

// The copy shares the source but takes over no open accessor, so it has to be opened by itself.
AudioProcessingStream::AudioProcessingStream (const AudioProcessingStream& other)
: AudioProcessingStreamBase (other), source (other.source), sourceOffset (other.sourceOffset),
  frameCount (other.frameCount)
{
	if (source)
		source->addRef ();
}

AudioProcessingStream::~AudioProcessingStream ()
{
	// Drops the opens that were never closed, before the source beneath the accessor is released.
	while (accessor && !dropOpen (accessor))
	{
	}
	if (source)
		source->release ();
}

bool AudioProcessingStream::open ()
{
	return source && sourceOffset >= 0;
}

int32 AudioProcessingStream::getChannelCount ()
{
	return source ? source->getChannelCount () : 1;
}

float AudioProcessingStream::getSampleRate ()
{
	return source ? source->getSampleRate () : 44100.f;
}

bool AudioProcessingStream::getSpeakerArrangement (ASpeakerArrangement& arrangement)
{
	return source ? source->getSpeakerArrangement (arrangement) : AudioStream::getSpeakerArrangement (arrangement);
}

AudioAccessStream* AudioProcessingStream::openSampleStream (int32 mode)
{
	// The result is computed from the source, so there is nothing a write could go to.
	if (mode & kAudioOpenWriteBit)
		return nullptr;
	if (accessor)
	{
		// A further open only raises the count; all opens share one read position.
		accessor->addRef ();
		return this;
	}
	if (!open ())
		return nullptr;
	accessor = floatAccessor (source, mode, 0);
	if (!accessor)
		return nullptr;
	// Runs on the first open only, once the accessor exists and before any read.
	prepare ();
	return this;
}

bool AudioProcessingStream::close ()
{
	dropOpen (accessor);
	return true;
}

int64 AudioProcessingStream::seek (int64 frame)
{
	if (!accessor)
		return -1;
	// The caller counts from sourceOffset: with an offset of 500, frame 20 is source frame 520 and
	// 20 is returned. Negative results are error codes and pass through without the subtraction.
	int64 result = accessor->setPosition (frame + sourceOffset);
	return result < 0 ? result : result - sourceOffset;
}

int64 AudioProcessingStream::tell ()
{
	return accessor ? accessor->getPosition () - sourceOffset : 0;
}

int32 AudioProcessingStream::read (int32 count, void* buffer)
{
	if (!accessor)
		return kAudioResultFailed;
	// Taken before readFrames moves the position, because process needs the place of the block's
	// first frame.
	const int64 at = tell ();
	const int32 got = accessor->readFrames (count, buffer);
	if (got < 1)
		return got;
	const int16 channels = (int16)getChannelCount ();
	// Only the frames really delivered are processed, so a short read near the end scales nothing
	// beyond them.
	return process (static_cast<float*> (buffer), got, channels, at) ? got : kAudioResultFailed;
}

//------------------------------------------------------------------------------------------------

AudioVolumeCurveStream::AudioVolumeCurveStream (AudioStream* source, int64 sourceOffset, const MInterpolator* curve,
                                                int64 frameCount, int64 curveFrames)
: AudioProcessingStream (source, sourceOffset, frameCount), curve (cloneCurve (curve)), curveFrames (curveFrames)
{
}

AudioVolumeCurveStream::AudioVolumeCurveStream (const AudioVolumeCurveStream& other)
: AudioProcessingStream (other), curve (cloneCurve (other.curve)), curveFrames (other.curveFrames)
{
}

AudioVolumeCurveStream::~AudioVolumeCurveStream ()
{
	if (curve)
		curve->release ();
}

void AudioVolumeCurveStream::prepare ()
{
	// A negative curveFrames means that the curve spans the whole stream.
	prepareCurve (curve, (double)(curveFrames >= 0 ? curveFrames : frameCount), false);
}

bool AudioVolumeCurveStream::process (float* frames, int32 count, int16 channels, int64 position)
{
	// Without a curve the source passes through unchanged.
	if (!curve)
		return true;
	// Past the curve's own frames (a fade-out's slack) its end value holds.
	const int64 span = curveFrames >= 0 ? std::min (curveFrames, frameCount) : frameCount;
	// Holds the curve's last value past its span, so evaluate is not asked beyond its end.
	auto curveAt = [this, span] (int64 x) { return curve->evaluate ((double)std::min (x, span)); };
	auto gainAt = [this, &curveAt] (int64 x) { return x >= frameCount ? 0. : curveAt (x); };
	forEachGridSpan (count, position, frameCount, [&] (int32 from, int32 length, bool exact) {
		const int64 x0 = position + from;
		// Near the end of the curve's frames every frame is evaluated.
		exact = exact || x0 < 0 || x0 + kGrid > frameCount;
		// Start and end of the straight line. With g0 = 1 and g1 = 0.5, frame 50 of the span gets
		// 0.75. The division is by kGrid even in a shorter span, because g1 belongs to the full
		// step.
		const double g0 = gainAt (x0);
		const double g1 = exact ? 0. : curveAt (x0 + kGrid);
		for (int32 i = 0; i < length; i++)
		{
			// Counted in stream frames, so the gain does not depend on where block borders fall,
			// apart from the choice between line and exact values.
			const int64 x = x0 + i;
			double gain;
			if (x >= frameCount)
				gain = 0;
			else if (exact)
				gain = gainAt (x);
			else
				gain = g0 + (g1 - g0) * (double)i / kGrid;
			float* frame = frames + (int64)(from + i) * channels;
			for (int16 c = 0; c < channels; c++)
				frame[c] = (float)(frame[c] * gain);
		}
	});
	return true;
}

//------------------------------------------------------------------------------------------------

ASimpleFadeStream::ASimpleFadeStream (AudioStream* source, int64 sourceOffset, int64 frameCount,
                                      int64 fadeInLength, int64 fadeOutLength)
: AudioProcessingStream (source, sourceOffset, frameCount), fadeInLength (fadeInLength), fadeOutLength (fadeOutLength)
{
}

// Both fades multiply in place, so frames that lie in both get the product of the two gains.
bool ASimpleFadeStream::process (float* frames, int32 count, int16 channels, int64 position)
{
	const int64 end = position + count;
	if (fadeInLength > 0 && position >= 0 && position < fadeInLength)
		for (int64 x = position; x < std::min (end, fadeInLength); x++)
		{
			// Starts at 0 and stays just below 1: a length of 4 gives 0, 0.25, 0.5 and 0.75, and
			// the next frame is left alone.
			const double gain = (double)x / (double)fadeInLength;
			float* frame = frames + (x - position) * channels;
			for (int16 c = 0; c < channels; c++)
				frame[c] = (float)(frame[c] * gain);
		}
	// The start is the later of fade and block. With 10 frames and a fade of 4 the gains for
	// frames 6 to 9 are 1, 0.75, 0.5 and 0.25, and frame 10 is silent.
	if (fadeOutLength > 0 && end >= frameCount - fadeOutLength && position < frameCount)
		for (int64 x = std::max (frameCount - fadeOutLength, position); x < end; x++)
		{
			const double gain = x < frameCount ? (double)(frameCount - x) / (double)fadeOutLength : 0.;
			float* frame = frames + (x - position) * channels;
			for (int16 c = 0; c < channels; c++)
				frame[c] = (float)(frame[c] * gain);
		}
	return true;
}

//------------------------------------------------------------------------------------------------

ACrossfadeStream::ACrossfadeStream (AudioStream* first, int64 firstOffset, const MInterpolator* firstCurve,
                                    int32 firstLength, AudioStream* second, int64 secondOffset,
                                    const MInterpolator* secondCurve, int32 secondLength, int32 shift,
                                    float secondGain)
: first (first), firstOffset (firstOffset), firstCurve (cloneCurve (firstCurve)), firstLength (firstLength),
  second (second), secondOffset (secondOffset), secondCurve (cloneCurve (secondCurve)), secondLength (secondLength),
  shift (shift), secondGain (secondGain)
{
	if (first)
		first->addRef ();
	if (second)
		second->addRef ();
}

ACrossfadeStream::ACrossfadeStream (const ACrossfadeStream& other)
: AudioProcessingStreamBase (other), keepCurveValues (other.keepCurveValues), first (other.first),
  firstOffset (other.firstOffset), firstCurve (cloneCurve (other.firstCurve)), firstLength (other.firstLength),
  second (other.second), secondOffset (other.secondOffset), secondCurve (cloneCurve (other.secondCurve)),
  secondLength (other.secondLength), shift (other.shift), secondGain (other.secondGain)
{
	if (first)
		first->addRef ();
	if (second)
		second->addRef ();
}

ACrossfadeStream::~ACrossfadeStream ()
{
	// The first accessor carries the open count and may hold several references; the second is
	// held just once, however many opens there were.
	while (firstAccessor && !dropOpen (firstAccessor))
	{
	}
	if (secondAccessor)
		secondAccessor->release ();
	for (MInterpolator* curve : {firstCurve, secondCurve})
		if (curve)
			curve->release ();
	if (first)
		first->release ();
	if (second)
		second->release ();
}

int32 ACrossfadeStream::getChannelCount ()
{
	if (!first || !second)
		return 1;
	// Both accessors are opened with the larger count, so the two blocks have the same layout and
	// can be added sample by sample.
	return std::max (first->getChannelCount (), second->getChannelCount ());
}

float ACrossfadeStream::getSampleRate ()
{
	return first ? first->getSampleRate () : 44100.f;
}

bool ACrossfadeStream::getSpeakerArrangement (ASpeakerArrangement& arrangement)
{
	if (!first || !second)
		return AudioStream::getSpeakerArrangement (arrangement);
	// The arrangement has to fit the channel count reported above; with equal counts the first
	// stream decides.
	AudioStream* wider = second->getChannelCount () > first->getChannelCount () ? second : first;
	return wider->getSpeakerArrangement (arrangement);
}

int64 ACrossfadeStream::getFrameCount ()
{
	// A positive shift delays the second part, a negative one the first. With a shift of 100 and
	// lengths of 300 and 400 the later end is 500, so the result is 501; with a shift of -50 it is
	// 401.
	return std::max ((int64)std::max (shift, 0) + secondLength, (int64)std::max (-shift, 0) + firstLength) + 1;
}

int64 ACrossfadeStream::getFirstStartFrame () const
{
	// The first source's frame at stream position 0. With a shift of -50 it lies 50 frames before
	// firstOffset, matching the start that read uses.
	return firstOffset + std::min (shift, 0);
}

int64 ACrossfadeStream::getSecondEndFrame () const
{
	// The second source has to last until the later of its own end and the first's end, the latter
	// counted in the second's frames: a length of 600 with a shift of 100 reaches frame 500.
	return secondOffset + std::max ((int64)firstLength - shift, (int64)secondLength);
}

AudioAccessStream* ACrossfadeStream::openSampleStream (int32 mode)
{
	if (mode & kAudioOpenWriteBit)
		return nullptr;
	if (firstAccessor)
	{
		firstAccessor->addRef ();
		return this;
	}
	if (!first || !second)
		return nullptr;
	const int16 channels = (int16)getChannelCount ();
	firstAccessor = floatAccessor (first, mode, channels);
	// The second is tried only when the first has opened, so one null check covers both failures.
	secondAccessor = firstAccessor ? floatAccessor (second, mode, channels) : nullptr;
	if (!secondAccessor)
	{
		// Gives up the first accessor too; otherwise the next open would take the stream as
		// already open.
		dropOpen (firstAccessor);
		return nullptr;
	}
	prepareCurve (firstCurve, firstLength, keepCurveValues);
	prepareCurve (secondCurve, secondLength, keepCurveValues);
	// Room for a usual block, so reads need no allocation.
	scratch.assign (size_t (4096) * size_t (channels), 0.f);
	// Set on the first open only; further opens go on from the shared position.
	position = 0;
	return this;
}

bool ACrossfadeStream::close ()
{
	// The second accessor goes only with the last open, as earlier closes leave other readers
	// behind.
	if (dropOpen (firstAccessor) && secondAccessor)
	{
		secondAccessor->release ();
		secondAccessor = nullptr;
	}
	return true;
}

int64 ACrossfadeStream::seek (int64 frame)
{
	if (!firstAccessor || !secondAccessor)
		return -1;
	// The accessors are not moved here: readPart positions them for each block.
	position = frame;
	return position;
}

// Fills count frames from one source, with silence wherever the source has none, and returns count
// or a negative error. This lets read mix both parts without looking at their real lengths.
int32 ACrossfadeStream::readPart (AudioAccessor* from, int64 frame, int32 count, float* out, int32 channels)
{
	std::memset (out, 0, size_t (count) * size_t (channels) * sizeof (float));
	int32 skip = 0;
	if (frame < 0)
	{
		if (frame + count <= 0)
			return count;
		// For frame -30 and a count of 100 the first 30 frames stay silent and 70 are read from
		// source frame 0.
		skip = (int32)-frame;
		frame = 0;
	}
	int64 at = from->setPosition (frame);
	// A position at the end is no error, since the silence already in the buffer is the right
	// answer.
	if (at < 0 && at != kAudioResultEnd)
		return (int32)at;
	float* target = out + (int64)skip * channels;
	int32 got = from->readFrames (count - skip, target);
	// An end result gets one more try; a second one leaves the rest of the block silent.
	if (got == kAudioResultEnd)
		got = from->readFrames (count - skip, target);
	if (got == kAudioResultEnd)
		return count;
	if (got < 0)
		return got;
	return count;
}

int32 ACrossfadeStream::read (int32 count, void* buffer)
{
	if (!firstAccessor || !secondAccessor)
		return -1;
	if (count <= 0)
		return 0;
	const int32 channels = getChannelCount ();
	const size_t needed = size_t (count) * size_t (channels);
	if (scratch.size () < needed)
		scratch.resize (needed); // only for a block larger than any before
	// The first part waits in scratch while the second is read straight into the caller's buffer,
	// where the sum then replaces it.
	float* out = static_cast<float*> (buffer);
	// Stream frames at which each part begins. At most one of them is above 0, so one part always
	// starts at once.
	const int64 firstStart = std::max (-shift, 0);
	const int64 secondStart = std::max (shift, 0);
	// An error returns before position moves, so the same block can be asked for again.
	int32 result = readPart (firstAccessor, firstOffset + position - firstStart, count, scratch.data (), channels);
	if (result < 0)
		return result;
	result = readPart (secondAccessor, secondOffset + position - secondStart, count, out, channels);
	if (result < 0)
		return result;

	auto firstCurveAt = [this] (int64 x) {
		// Clamped, because the far end of a grid step may lie outside the curve even when that
		// value is not used.
		return firstCurve ? firstCurve->evaluate ((double)std::clamp<int64> (x, 0, firstLength)) : 1.;
	};
	auto secondCurveAt = [this] (int64 y) {
		return secondCurve ? secondCurve->evaluate ((double)std::clamp<int64> (y, 0, secondLength)) : 1.;
	};
	forEachGridSpan (count, position, getFrameCount (), [&] (int32 from, int32 length, bool exact) {
		const int64 x0 = position + from - firstStart;
		const int64 y0 = position + from - secondStart;
		// A line only where the grid step lies inside the curve's frames;
		// across its edges every frame is evaluated.
		const bool firstExact = exact || x0 < 0 || x0 + kGrid > firstLength;
		// Each curve decides for itself, so one may follow a line while the other is evaluated at
		// every frame.
		const bool secondExact = exact || y0 < 0 || y0 + kGrid > secondLength;
		const double a0 = firstCurveAt (x0), a1 = firstCurveAt (x0 + kGrid);
		const double b0 = secondCurveAt (y0), b1 = secondCurveAt (y0 + kGrid);
		for (int32 i = 0; i < length; i++)
		{
			const int64 x = x0 + i;
			const int64 y = y0 + i;
			double g1, g2;
			// Full level before the first curve begins and silence from its end on; a missing
			// curve keeps full level until that end.
			if (x >= firstLength)
				g1 = 0;
			else if (x < 0 || !firstCurve)
				g1 = 1;
			else
				g1 = firstExact ? firstCurveAt (x) : a0 + (a1 - a0) * (double)i / kGrid;
			// Silent until the second part begins, then secondGain times its curve, and plain
			// secondGain after the curve or without one.
			if (y < 0)
				g2 = 0;
			else if (y >= secondLength || !secondCurve)
				g2 = secondGain;
			else
				g2 = secondGain * (secondExact ? secondCurveAt (y) : b0 + (b1 - b0) * (double)i / kGrid);
			const size_t at = size_t (from + i) * size_t (channels);
			for (int32 c = 0; c < channels; c++)
				out[at + size_t (c)] = (float)(g1 * scratch[at + size_t (c)] + g2 * out[at + size_t (c)]);
		}
	});
	// Moves by the full count, which is what read returns even when a source has run out and gave
	// silence.
	position += count;
	return count;
}
