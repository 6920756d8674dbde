#include "audioformats/streams/audioaccessor.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioconverter.h"
#include "audioformats/streams/audiostream.h"
#include "audioformats/streams/samplerateconverter.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "core/fnumeric.h"
#include "core/onetimeprocedure.h"

#include <algorithm>
#include <cmath>
#include <memory>

DEFINE_ABSTRACT_FCLASS (AudioAccessor, &CmObject::metaClass, 0);
DEFINE_FCLASS (AudioFormat, &CmObject::metaClass, 0);

namespace {

int64 failed64 ()
{
	return int64 (kAudioResultFailed);
}

/** frames * a / b, truncated (multiplying first keeps whole-number rates exact).
 * A position far beyond any frame count (a stored offset scaled by rates far
 * apart) is held at the 64-bit range's end; rates that are not positive and
 * finite give 0. */
int64 scaleFrames (int64 frames, double a, double b)
{
	if (!(a > 0) || !(b > 0) || !std::isfinite (a) || !std::isfinite (b))
		return 0;
	return saturatedInt64 (std::trunc (double (frames) * a / b));
}

} // namespace

//------------------------------------------------------------------------------------------------
// The converter's formats from an accessor (the stream side lives with the converter).

void AudioConverter::setSourceFromAccessor (const AudioAccessor* accessor)
{
	if (!accessor)
		return;
	auto* a = const_cast<AudioAccessor*> (accessor);
	source.sampleRate = a->getSampleRate ();
	source.frameSize = a->getFrameSize ();
	source.sampleSize = a->getBitsPerSample ();
	source.sampleFormat = a->getSampleFormat ();
	source.byteOrder = a->getByteOrder ();
	source.channelCount = a->getChannelCount ();
	source.frameFormat = a->getFrameFormat ();
}

void AudioConverter::setTargetFromAccessor (const AudioAccessor* accessor)
{
	if (!accessor)
		return;
	auto* a = const_cast<AudioAccessor*> (accessor);
	target.sampleRate = a->getSampleRate ();
	target.frameSize = a->getFrameSize ();
	target.sampleSize = a->getBitsPerSample ();
	target.sampleFormat = a->getSampleFormat ();
	target.byteOrder = a->getByteOrder ();
	target.channelCount = a->getChannelCount ();
	target.frameFormat = a->getFrameFormat ();
}

//------------------------------------------------------------------------------------------------

AudioAccessor::AudioAccessor (AudioStream* s, int32 mode, bool quality) : quality (quality), openMode (mode)
{
	if (s)
		// beginSampleStream takes the reference the accessor keeps on the stream.
		attach (s->beginSampleStream (mode));
}

AudioAccessor::AudioAccessor (AudioAccessStream* opened, bool quality, bool owns)
: ownsSampleStream (owns), quality (quality)
{
	if (opened && opened->getStream ())
		opened->getStream ()->addRef ();
	attach (opened);
}

AudioAccessor::AudioAccessor (const AudioAccessor& other)
: CmObject (other),
  sampleRate (other.sampleRate),
  scaleFactor (other.scaleFactor),
  sampleFormat (other.sampleFormat),
  frameFormat (other.frameFormat),
  sampleSize (other.sampleSize),
  frameSize (other.frameSize),
  channelCount (other.channelCount),
  byteOrder (other.byteOrder),
  quality (other.quality),
  openMode (other.openMode),
  streamFormat (other.streamFormat)
{
	if (other.stream)
	{
		sampleStream = other.stream->beginSampleStream (openMode);
		if (sampleStream)
			stream = other.stream;
	}
	position = other.position;
	// Its converter starts empty, at the position.
	nextFrame = scaleFrames (position, sampleRate, streamFormat.sampleRate);
}

AudioAccessor* AudioAccessor::clone () const
{
	return new AudioAccessor (*this);
}

void AudioAccessor::attach (AudioAccessStream* opened)
{
	sampleStream = opened;
	stream = opened ? opened->getStream () : nullptr;
	adoptStreamFormat ();
}

AudioAccessor::~AudioAccessor ()
{
	if (sampleStream && ownsSampleStream)
	{
		sampleStream->close ();
		sampleStream->release ();
	}
	if (stream)
		stream->release ();
	if (converter)
		converter->release ();
	giveBack ();
}

tresult AudioAccessor::queryInterface (const TUID iid, void** obj)
{
	if (IAudioStreamAccessor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioStreamAccessor*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

void AudioAccessor::adoptStreamFormat ()
{
	if (!sampleStream || !stream)
		return;
	// The stream's format is taken once: an open sample stream keeps it, and
	// every read and write compares with and converts to this copy (asking
	// a file for its format looks up each value among its attributes, a
	// dozen look-ups a write).
	streamFormat = stream->getFormat ();
	sampleRate = streamFormat.sampleRate;
	frameSize = streamFormat.frameSize;
	sampleSize = streamFormat.sampleSize;
	sampleFormat = streamFormat.sampleFormat;
	frameFormat = streamFormat.frameFormat;
	channelCount = streamFormat.channelCount;
	byteOrder = 0;
	scaleFactor = 1.f;
}

void AudioAccessor::setFormatFrom (FUnknown* other)
{
	IAudioStreamAccessor* face = nullptr;
	if (!other || other->queryInterface (IAudioStreamAccessor::iid, (void**)&face) != kResultOk || !face)
		return;
	sampleRate = face->getSampleRate ();
	frameSize = face->getFrameSize ();
	sampleSize = face->getBitsPerSample ();
	sampleFormat = face->getSampleFormat ();
	frameFormat = face->getFrameFormat ();
	channelCount = face->getChannelCount ();
	byteOrder = face->getByteOrder ();
	face->release ();
}

void AudioAccessor::setFormatFromStream (FUnknown* other, bool withByteOrder)
{
	IAudioStream* face = nullptr;
	if (!other || other->queryInterface (IAudioStream::iid, (void**)&face) != kResultOk || !face)
		return;
	sampleRate = face->getSampleRate ();
	frameSize = int16 (face->getFrameSize ());
	sampleSize = int16 (face->getSampleSize ());
	sampleFormat = face->getSampleFormat ();
	frameFormat = face->getFrameFormat ();
	channelCount = int16 (face->getChannelCount ());
	byteOrder = withByteOrder ? int16 (face->getByteOrder ()) : int16 (0);
	face->release ();
}

int64 AudioAccessor::getFrameCount ()
{
	if (!sampleStream || !stream)
		return 0;
	const int64 frames = stream->getFrameCount ();
	if (!ratesDiffer ())
		return frames;
	return scaleFrames (frames, sampleRate, streamFormat.sampleRate);
}

bool AudioAccessor::setSampleRate (float rate)
{
	if (rate != sampleRate)
	{
		// Before the resampler took anything the stream starts at the
		// position, counted at the new rate; after, the frames it holds were
		// counted at the old one, and the next seek starts afresh.
		if (!resampled)
			nextFrame = scaleFrames (position, rate, streamFormat.sampleRate);
		else
			continuing = false;
	}
	sampleRate = rate;
	return true;
}

bool AudioAccessor::setFrameFormat (int32 format)
{
	frameFormat = format;
	return true;
}

bool AudioAccessor::setFrameSize (int16 bytes)
{
	frameSize = bytes;
	if (channelCount > 0 &&
	    (bytes < (sampleSize / 8) * channelCount || (sampleSize < (bytes / channelCount) * 8 && sampleSize != 24)))
		sampleSize = int16 (bytes * 8 / channelCount);
	return true;
}

bool AudioAccessor::setBitsPerSample (int16 bits)
{
	sampleSize = bits;
	if (channelCount > 0)
	{
		if (frameSize < (bits / 8) * channelCount)
			frameSize = int16 ((bits / 8) * channelCount);
		else if (bits < (frameSize / channelCount) * 8 && bits != 24)
			frameSize = int16 ((bits / 8) * channelCount);
	}
	return true;
}

bool AudioAccessor::setSampleFormat (int32 format)
{
	sampleFormat = format;
	return true;
}

bool AudioAccessor::setChannelCount (int16 channels)
{
	channelCount = channels;
	const int32 bytes = sampleSize / 8;
	if (channels > 0 && (frameSize < bytes * channels || (sampleSize < (frameSize / channels) * 8 && sampleSize != 24)))
		frameSize = int16 (channels * bytes);
	return true;
}

bool AudioAccessor::ratesDiffer ()
{
	return stream && streamFormat.sampleRate != sampleRate;
}

bool AudioAccessor::needsConversion ()
{
	if (!sampleStream || !stream)
		return false;
	const AudioStreamFormat& f = streamFormat;
	return f.sampleRate != sampleRate || f.sampleSize != sampleSize || f.frameSize != frameSize ||
	       f.sampleFormat != sampleFormat || f.frameFormat != frameFormat || f.channelCount != channelCount ||
	       f.byteOrder != byteOrder || scaleFactor != 1.f;
}

int64 AudioAccessor::setPosition (int64 frame)
{
	if (!sampleStream || !stream)
		return failed64 ();
	if (!ratesDiffer ())
	{
		position = frame;
		return frame;
	}
	// The frame the last read or write ended on: the resampler holds the
	// look-ahead and the fraction that frame needs, and the stream goes on
	// from where the resampler took its last frames. Seeking there again
	// would give the resampler frames it already has (every block of a take
	// at another rate carried a repeat of its look-ahead).
	if (continuing && frame == nextFrame)
		return frame;
	// Anywhere else the resampler starts afresh, or what it held of the old
	// place would come out at the new one.
	position = scaleFrames (frame, streamFormat.sampleRate, sampleRate);
	if (converter)
		converter->reset ();
	nextFrame = frame;
	continuing = true;
	resampled = false;
	return scaleFrames (position, sampleRate, streamFormat.sampleRate);
}

int64 AudioAccessor::getPosition ()
{
	if (!sampleStream || !stream)
		return failed64 ();
	if (!ratesDiffer ())
		return position;
	return scaleFrames (position, sampleRate, streamFormat.sampleRate);
}

AudioConverter& AudioAccessor::getConverter ()
{
	if (!converter)
		converter = new AudioConverter (quality);
	return *converter;
}

void* AudioAccessor::streamBlock (int32 frames, void** pointers, int32 pointerCount)
{
	const int32 streamFrameSize = streamFormat.frameSize;
	const int64 bytes = int64 (frames) * streamFrameSize;
	if (frames < 1 || streamFrameSize < 1 || bytes > INT32_MAX)
		return nullptr;
	if (AudioBufferPool* pool = AudioBufferPool::shared ())
		pool->takeBuffer (scratch, uint32 (bytes));
	else
		scratch.ensureSize (uint32 (bytes));
	if (scratch.getSize () < bytes)
		return nullptr;
	if (streamFormat.frameFormat != 2)
		return scratch.getData ();
	// Separate channel buffers: equal regions of frames samples, one per channel.
	const int32 channels = streamFormat.channelCount;
	if (channels < 1 || channels > pointerCount)
		return nullptr;
	const int64 region = int64 (frames) * (streamFrameSize / channels);
	for (int32 c = 0; c < channels; c++)
		pointers[c] = scratch.as<uint8> () + c * region;
	return pointers;
}

void AudioAccessor::giveBack ()
{
	if (AudioBufferPool* pool = AudioBufferPool::shared ())
		pool->returnBuffer (scratch);
}

int32 AudioAccessor::readFrames (int32 count, void* buffer)
{
	if (!sampleStream || !stream || count < 0)
		return kAudioResultFailed;
	const int64 reached = sampleStream->seek (position);
	if (reached != position)
		return reached == kAudioResultEnd ? kAudioResultEnd : kAudioResultFailed;
	if (!needsConversion ())
	{
		const int32 result = sampleStream->read (count, buffer);
		if (result > 0)
			position += result;
		return result;
	}
	AudioConverter& c = getConverter ();
	c.source = AudioFormatSpec (streamFormat);
	c.setTargetFromAccessor (this);
	c.gain = scaleFactor;
	const bool resampling = ratesDiffer ();
	const int32 bytes = sampleSize / 8;
	const int32 outFrameBytes = bytes * channelCount;
	if (bytes < 1 || channelCount < 1)
		return kAudioResultFailed;

	// Channel pointers live on the stack for up to 16 channels.
	const int32 channels = std::max<int32> (streamFormat.channelCount, channelCount);
	void* few[16];
	void* fewOut[16];
	std::unique_ptr<void*[]> many, manyOut;
	void** pointers = few;
	void** outPointers = fewOut;
	if (channels > 16)
	{
		many.reset (new void*[size_t (channels)]);
		manyOut.reset (new void*[size_t (channels)]);
		pointers = many.get ();
		outPointers = manyOut.get ();
	}
	// A planar caller's block keeps its channels count frames apart whatever a
	// pass produces: the converter writes through channel pointers into it.
	const bool perChannel = channelCount > 1 && frameFormat != 0;
	if (perChannel)
		c.target.frameFormat = 2;

	// Resampling reads until count frames came out or the stream ended (the
	// filter's look-ahead holds frames back at first); the converter never
	// writes past count, outputs it still owes come with the next read.
	int32 total = 0;
	while (total < count)
	{
		const int32 want = count - total;
		int32 n = resampling ? ALSampleRateConverter::scaleFrameCount (want, streamFormat.sampleRate, sampleRate) : want;
		if (n < 1)
		{
			if (!resampling)
				break;
			n = 1;
		}
		void* block = streamBlock (n, pointers, std::max<int32> (16, channels));
		if (!block)
		{
			giveBack ();
			return total > 0 ? total : kAudioResultFailed;
		}
		const int32 got = sampleStream->read (n, block);
		if (got < 0)
		{
			giveBack ();
			return total > 0 ? total : got;
		}
		const bool last = resampling && sampleStream->tell () >= stream->getFrameCount ();
		void* target = nullptr;
		if (perChannel)
		{
			for (int32 ch = 0; ch < channelCount; ch++)
				outPointers[ch] = frameFormat == 2
				                      ? static_cast<uint8**> (buffer)[ch] + int64 (total) * bytes
				                      : static_cast<uint8*> (buffer) + (int64 (ch) * count + total) * bytes;
			target = outPointers;
		}
		else if (channelCount == 1 && frameFormat == 2)
		{
			outPointers[0] = static_cast<uint8**> (buffer)[0] + int64 (total) * bytes;
			target = outPointers;
		}
		else
			target = static_cast<uint8*> (buffer) + int64 (total) * outFrameBytes;
		int32 produced = got;
		const bool converted = c.convert (target, block, produced, last, resampling ? want : -1);
		giveBack ();
		if (!converted || produced > want)
		{
			continuing = false; // what the resampler holds is unknown now
			return total > 0 ? total : kAudioResultFailed;
		}
		position += got;
		total += produced;
		if (resampling)
		{
			nextFrame += produced;
			resampled = true;
		}
		if (!resampling || (got == 0 && produced == 0))
			break;
	}
	return total;
}

int32 AudioAccessor::writeFrames (int32 count, void* buffer, bool flush)
{
	if (!sampleStream || !stream || count < 0)
		return kAudioResultFailed;
	sampleStream->seek (position);
	int32 result = 0;
	if (!needsConversion ())
		result = sampleStream->write (count, buffer);
	else
	{
		const bool resampling = ratesDiffer ();
		const int32 room = resampling ? ALSampleRateConverter::maxOutputFrames (count, quality, sampleRate,
		                                                                       streamFormat.sampleRate) +
		                                    16
		                              : count;
		if (!buffer && !flush)
		{
			if (resampling)
				return kAudioResultNotImplemented;
			result = sampleStream->write (count, nullptr);
		}
		else
		{
			AudioConverter& c = getConverter ();
			c.setSourceFromAccessor (this);
			c.target = AudioFormatSpec (streamFormat);
			c.gain = scaleFactor;
			void* few[16];
			std::unique_ptr<void*[]> many;
			void** pointers = few;
			const int32 channels = streamFormat.channelCount;
			if (streamFormat.frameFormat == 2 && channels > 16)
			{
				many.reset (new void*[size_t (channels)]);
				pointers = many.get ();
			}
			void* block = streamBlock (std::max (room, 1), pointers, std::max<int32> (16, channels));
			// Without a buffer, a flush only gives out what the converter holds.
			int32 produced = buffer ? count : 0;
			if (!block || !c.convert (block, buffer, produced, flush, room))
			{
				giveBack ();
				continuing = false;
				return kAudioResultFailed;
			}
			result = produced > 0 ? sampleStream->write (produced, block) : 0;
			giveBack ();
			// The resampler took the caller's frames whatever the stream took.
			if (resampling && buffer)
			{
				nextFrame += count;
				resampled = true;
			}
		}
	}
	if (result > 0)
		position += result;
	return result;
}

//------------------------------------------------------------------------------------------------
// AudioStream's accessor face

IAudioStreamAccessor* AudioStream::createAccessor ()
{
	auto* accessor = new AudioAccessor (this, kAudioOpenRead, false);
	if (!accessor->isOpen ())
	{
		accessor->release ();
		return nullptr;
	}
	return accessor;
}

//------------------------------------------------------------------------------------------------
// The write accessor of new audio files: adopts the file's format and takes
// the sample stream over. Installed while the program runs (start-up hook).

ONE_TIME_STARTUP (installAudioWriteAccessor, "AudioWriteAccessor", 50)
{
	setAudioWriteAccessorFactory ([] (AudioFile*, AudioAccessStream* sampleStream) -> IAudioStreamAccessor* {
		auto* accessor = new AudioAccessor (sampleStream, true, true);
		if (accessor->isOpen ())
			return accessor;
		accessor->release ();
		return nullptr;
	});
	return true;
}

ONE_TIME_SHUTDOWN (removeAudioWriteAccessor, "AudioWriteAccessor", 50)
{
	setAudioWriteAccessorFactory (nullptr);
	return true;
}

//------------------------------------------------------------------------------------------------
// AudioFormat

bool AudioFormat::load (FArchive& archive)
{
	FStream* s = archive.getStream ();
	s->readFloat (sampleRate);
	s->readInt16 (sampleSize);
	s->readInt16 (channelCount);
	return archive.checkStatus () == 0;
}

bool AudioFormat::store (FArchive& archive)
{
	FStream* s = archive.getStream ();
	s->writeFloat (sampleRate);
	s->writeInt16 (sampleSize);
	s->writeInt16 (channelCount);
	return archive.checkStatus () == 0;
}

bool AudioFormat::loadAttributes (FAttributes& attributes)
{
	attributes.getFloat ("rate", sampleRate);
	attributes.getInt16 ("sampleSize", sampleSize);
	attributes.getInt16 ("channels", channelCount);
	return true;
}

bool AudioFormat::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("rate", sampleRate);
	attributes.setInt ("sampleSize", sampleSize);
	attributes.setInt ("channels", channelCount);
	return true;
}

void AudioFormat::applyDefaults ()
{
	if (sampleRate == 0)
		sampleRate = 44100.f;
	if (sampleSize == 0)
		sampleSize = 16;
	if (channelCount == 0)
		channelCount = 2;
}

int32 AudioFormat::sampleFormatForSize (int32 bits)
{
	if (bits == 32)
		return 2;
	return bits > 8 ? 1 : 0;
}

AudioAccessor* openFloatReader (AudioStream* stream)
{
	if (!stream)
		return nullptr;
	auto* accessor = new AudioAccessor (stream, kAudioOpenRead, false);
	if (!accessor->isOpen ())
	{
		accessor->release ();
		return nullptr;
	}
	accessor->setBitsPerSample (32);
	accessor->setSampleFormat (2);
	accessor->setByteOrder (0);
	accessor->setFrameFormat (0);
	return accessor;
}
