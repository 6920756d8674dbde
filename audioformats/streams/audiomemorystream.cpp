/*
 * Implements two streams that act as their own sample stream. AudioMemoryStream turns its position
 * into a byte offset behind a small header, so the buffer's fill has to match header plus frames
 * after each write, count change or load. AudioManipStream keeps no position of its own: it moves
 * by the position of the source's sample stream, which has to be opened first. Its reads are
 * pieced together from source and patch, and its writes move the patch's bounds before patchAt is
 * used.
 */
#include "audioformats/streams/audiomemorystream.h"

#include "core/fnumeric.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>

MetaClass AudioMemoryStream::metaClass (
    "AudioMemoryStream", [] () -> FUnknown* { return static_cast<FObject*> (new AudioMemoryStream); }, nullptr,
    &AudioStream::metaClass, 0);
// Not in the class registry: a patch lives only while it is edited.
MetaClass AudioManipStream::metaClass ("AudioManipStream", nullptr, nullptr, nullptr, 0);

namespace {

constexpr int64 kHeaderBytes = 4;
// The most channels a stored stream may state (a frame is built per channel).
constexpr int16 kMemoryStreamMaxChannels = 1024;

} // namespace

//------------------------------------------------------------------------------------------------
// AudioMemoryStream
//------------------------------------------------------------------------------------------------

AudioMemoryStream::AudioMemoryStream () : AudioSelfAccessStream (this)
{
	makeRoom (0);
}

// The access face is built on the new object, not copied, so the clone's sample stream belongs to
// the clone. The position is carried over and moves separately from then on.
AudioMemoryStream::AudioMemoryStream (const AudioMemoryStream& other)
: AudioStream (other), AudioSelfAccessStream (this), data (other.data), frameCount (other.frameCount),
  position (other.position), sampleRate (other.sampleRate), sampleSize (other.sampleSize),
  sampleFormat (other.sampleFormat), channelCount (other.channelCount)
{
}

bool AudioMemoryStream::isEqual (const CmObject* other) const
{
	auto* stream = FCast<AudioMemoryStream> (const_cast<CmObject*> (other));
	if (!stream)
		return false;
	uint32 n = data.getFillSize ();
	return n == stream->data.getFillSize () &&
	       (n == 0 || std::memcmp (data.getAddress (), stream->data.getAddress (), n) == 0);
}

// Sets the fill to the header plus the given frames, for growing and shrinking alike; the capacity
// is not reduced and frameCount is left to the caller. In 16-bit mono, 100 frames need 4 + 100 * 2
// = 204 bytes.
bool AudioMemoryStream::makeRoom (int64 frames)
{
	int64 bytes = kHeaderBytes + std::max<int64> (frames, 0) * frameSize ();
	if (bytes > int64 (UINT32_MAX))
		return false;
	if (uint32 (bytes) > data.getCapacity () && !data.reserve (uint32 (bytes)))
		return false;
	// Starts at the old fill, so existing frames stay. Since a shrink lowers the fill, frames
	// dropped by one call come back as silence, not as old samples, when a later call grows again.
	if (uint32 (bytes) > data.getFillSize ())
	{
		// New room reads as silence.
		std::memset (data.at (data.getFillSize ()), silenceByteOf (sampleFormat, sampleSize),
		             size_t (uint32 (bytes) - data.getFillSize ()));
	}
	data.setFillSize (uint32 (bytes));
	std::memset (data.getAddress (), 0, kHeaderBytes);
	return true;
}

bool AudioMemoryStream::setFrameCount (int64 frames)
{
	if (frames < 0 || !makeRoom (frames))
		return false;
	frameCount = frames;
	return true;
}

bool AudioMemoryStream::setChannelCount (int16 channels)
{
	// Changes frameSize, as setSampleSize does, but converts neither data nor frameCount. Set the
	// layout before writing frames, because byte offsets are computed from it.
	channelCount = channels;
	return true;
}

bool AudioMemoryStream::setSampleRate (float rate)
{
	sampleRate = rate;
	return true;
}

bool AudioMemoryStream::setSampleSize (int16 bits)
{
	sampleSize = bits;
	return true;
}

bool AudioMemoryStream::setSampleFormat (int32 format)
{
	sampleFormat = format;
	return true;
}

int32 AudioMemoryStream::read (int32 count, void* buffer)
{
	// No allocation, no lock: a copy out of memory allocated beforehand.
	int64 f = frameSize ();
	int64 p = position;
	// Moved first, so the early returns below advance the position too.
	position = saturatedAdd (position, count);
	if (count <= 0 || f <= 0)
		return count;
	auto* out = static_cast<uint8*> (buffer);
	uint8 silence = silenceByteOf (sampleFormat, sampleSize);
	// Wholly before the first frame or past the last (also at the 64-bit
	// range's ends, where the sums below would overflow): silence.
	if (p >= frameCount || p <= -int64 (count))
	{
		std::memset (out, silence, size_t (count * f));
		return count;
	}
	// The request splits into silence before frame 0, stored frames, and silence behind them. With
	// 100 frames, a read of 10 at -4 gives before = 4, from = 0 and to = 6. A read of 4 at 98
	// copies two frames and fills two.
	int64 end = p + count;
	int64 before = std::clamp<int64> (-p, 0, count);
	if (before > 0)
		std::memset (out, silence, size_t (before * f));
	int64 from = std::max<int64> (p, 0);
	int64 to = std::min (end, frameCount);
	if (to > from)
		std::memcpy (out + (from - p) * f, static_cast<const uint8*> (data.getAddress ()) + kHeaderBytes + from * f,
		             size_t ((to - from) * f));
	int64 after = std::max (from, to);
	if (end > after)
		std::memset (out + (after - p) * f, silence, size_t ((end - after) * f));
	return count;
}

int32 AudioMemoryStream::write (int32 count, const void* buffer)
{
	int64 f = frameSize ();
	if (position < 0 || count <= 0 || f <= 0)
		return 0;
	if (position > INT64_MAX - count)
		return kAudioResultFailed;
	int64 end = position + count;
	// Passes the larger count because makeRoom would otherwise cut the fill when frames in the
	// middle are overwritten. It also fills a gap: one frame written at 3 into an empty stream
	// makes frames 0 to 2 silent and the count 4.
	if (!makeRoom (std::max (end, frameCount)))
		return kAudioResultFailed;
	frameCount = std::max (end, frameCount);
	std::memcpy (data.at (uint32 (kHeaderBytes + position * f)), buffer, size_t (count * f));
	position = end;
	return count;
}

bool AudioMemoryStream::isStorable (int64 frames, int16 bits, int16 channels, int64 bytes)
{
	if (frames < 0 || bits < 8 || bits > 64 || bits % 8 != 0 || channels < 1 || channels > kMemoryStreamMaxChannels)
		return false;
	// Dividing the room instead of multiplying the frames avoids overflow for huge counts. In
	// 16-bit mono, 10 bytes hold (10 - 4) / 2 = 3 frames, so 3 passes and 4 fails.
	int64 f = bits / 8 * channels;
	return frames <= (bytes - kHeaderBytes) / f;
}

bool AudioMemoryStream::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The header and frames alone: room kept for growing is not stored.
	Buffer stored (data.getAddress (), data.getFillSize ());
	CmBuffer::storeBuffer (stored, archive);
	stream->writeInt64 (frameCount);
	stream->writeFloat (sampleRate);
	stream->writeInt16 (sampleSize);
	stream->writeInt16 (channelCount);
	stream->writeInt32 (sampleFormat);
	stream->writeInt32 (0);
	return archive.checkStatus () == 0;
}

bool AudioMemoryStream::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// Everything is read into locals first, so a form that fails the checks leaves the stream as
	// it was.
	CmBuffer loaded;
	int64 frames = 0;
	float rate = 44100.f;
	int16 bits = 16, channels = 1;
	int32 format = 1, unused = 0;
	bool ok = CmBuffer::loadBuffer (loaded, archive) && stream->readInt64 (frames) && stream->readFloat (rate) &&
	          stream->readInt16 (bits) && stream->readInt16 (channels) && stream->readInt32 (format) &&
	          stream->readInt32 (unused);
	// The frames must lie in the data the form carries, at a rate we play.
	if (!ok || !isStorable (frames, bits, channels, int64 (std::min (loaded.getFillSize (), loaded.getCapacity ()))) ||
	    !isStoredSampleRate (rate))
		return false;
	data.take (loaded);
	sampleRate = rate;
	sampleSize = bits;
	channelCount = channels;
	sampleFormat = format;
	frameCount = frames;
	position = 0;
	// Comes after the new sample size and channel count, which frameSize uses. Bytes behind the
	// last frame are dropped, or isEqual and store would include them.
	data.setFillSize (uint32 (kHeaderBytes + frames * frameSize ()));
	return archive.checkStatus () == 0;
}

bool AudioMemoryStream::storeAttributes (FAttributes& attributes)
{
	attributes.putBinary ("Data", data.getAddress (), int32 (data.getFillSize ()), true);
	attributes.setInt ("FrameCount", frameCount);
	attributes.setInt ("Sample Size", sampleSize);
	attributes.setInt ("Channels", channelCount);
	attributes.setInt ("Format", sampleFormat);
	attributes.setFloat ("Rate", sampleRate);
	return true;
}

bool AudioMemoryStream::loadAttributes (FAttributes& attributes)
{
	const void* bytes = attributes.getBinaryData ("Data");
	int32 size = attributes.getBinaryDataSize ("Data");
	int64 frames = 0;
	int16 bits = 16, channels = 1;
	int32 format = sampleFormat;
	double rate = 44100.0;
	attributes.getInt64 ("FrameCount", frames);
	attributes.getInt16 ("Sample Size", bits);
	attributes.getInt16 ("Channels", channels);
	attributes.getInt32 ("Format", format);
	attributes.getDouble ("Rate", rate);
	if (!bytes || size <= 0 || !isStorable (frames, bits, channels, size) || !isStoredSampleRate (rate))
		return false;
	CmBuffer copy (bytes, uint32 (size));
	data.take (copy);
	sampleRate = float (rate);
	sampleSize = bits;
	channelCount = channels;
	sampleFormat = format;
	frameCount = frames;
	position = 0;
	data.setFillSize (uint32 (kHeaderBytes + frames * frameSize ()));
	return true;
}

//------------------------------------------------------------------------------------------------
// AudioManipStream
//------------------------------------------------------------------------------------------------

AudioManipStream::AudioManipStream (AudioStream* source) : AudioSelfAccessStream (this), source (source)
{
	if (source)
		source->addRef ();
	patch.setCapacity (uint32 (std::max<int64> (sourceFrameSize (), 1)));
}

AudioManipStream::AudioManipStream (const AudioManipStream& other)
: AudioStream (other), AudioSelfAccessStream (this), source (other.source), sourceStream (other.sourceStream),
  patch (other.patch), first (other.first), last (other.last), openCount (other.openCount)
{
	if (source)
		source->addRef ();
}

AudioManipStream::~AudioManipStream ()
{
	if (source)
		source->release ();
}

FPath* AudioManipStream::getStreamPath () const
{
	return source ? source->getStreamPath () : nullptr;
}

int64 AudioManipStream::sourceFrameSize () const
{
	return source ? source->getFrameSize () : 0;
}

AudioAccessStream* AudioManipStream::openSampleStream (int32 mode)
{
	if (openCount == 0)
	{
		// The mode counts for the opening call alone; later openers share this sample stream. The
		// count rises after success, so a failed open leaves it at 0.
		sourceStream = source ? source->openSampleStream (mode) : nullptr;
		if (!sourceStream)
			return nullptr;
	}
	openCount++;
	return this;
}

bool AudioManipStream::close ()
{
	if (openCount <= 0)
		return true;
	if (--openCount > 0)
		return true;
	bool closed = sourceStream ? sourceStream->close () : true;
	if (sourceStream)
		sourceStream->release ();
	sourceStream = nullptr;
	return closed;
}

int32 AudioManipStream::getFrameFormat ()
{
	return source ? source->getFrameFormat () : 0;
}

int32 AudioManipStream::getFrameSize ()
{
	return int32 (sourceFrameSize ());
}

int32 AudioManipStream::getByteOrder ()
{
	return source ? source->getByteOrder () : 0;
}

int32 AudioManipStream::getChannelCount ()
{
	return source ? source->getChannelCount () : 0;
}

float AudioManipStream::getSampleRate ()
{
	return source ? source->getSampleRate () : 44100.f;
}

int64 AudioManipStream::getFrameCount ()
{
	return source ? source->getFrameCount () : 0;
}

int32 AudioManipStream::getSampleFormat ()
{
	return source ? source->getSampleFormat () : 1;
}

int32 AudioManipStream::getSampleSize ()
{
	return source ? source->getSampleSize () : 16;
}

int64 AudioManipStream::seek (int64 frame)
{
	return sourceStream ? sourceStream->seek (frame) : kAudioResultFailed;
}

int64 AudioManipStream::tell ()
{
	return sourceStream ? sourceStream->tell () : kAudioResultFailed;
}

// Valid for frames from first to last; first must already belong to the current buffer.
uint8* AudioManipStream::patchAt (int64 frame) const
{
	return static_cast<uint8*> (patch.getAddress ()) + (frame - first) * sourceFrameSize ();
}

int32 AudioManipStream::read (int32 count, void* buffer)
{
	if (!sourceStream || count <= 0)
		return kAudioResultFailed;
	int64 e = sourceStream->tell ();
	// (The end is summed once the position is known to lie before the
	// patch's last frame.)
	if (first < 0 || e < 0 || e > last || e + count - 1 < first)
		return sourceStream->read (count, buffer);
	int64 end = e + count - 1;
	int64 f = sourceFrameSize ();
	auto* out = static_cast<uint8*> (buffer);
	// For a patch of 20 to 24, a read of 9 at 18 has end = 26: two frames from the source, five
	// from the patch, two from the source. done counts delivered frames and gives the next part's
	// offset in out.
	bool complete = true;
	int64 done = 0;
	if (e < first)
	{
		// The frames before the patch come from the source.
		int32 head = int32 (first - e);
		complete = sourceStream->read (head, out) == head;
		done = head;
	}
	int64 from = e + done;
	int64 upTo = std::min (end, last);
	std::memcpy (out + done * f, patchAt (from), size_t ((upTo - from + 1) * f));
	done += upTo - from + 1;
	if (end > last)
	{
		// Copying from the patch did not move the source, so it is set behind the patch here, or
		// behind the whole read when there is no tail.
		sourceStream->seek (last + 1);
		int32 tail = int32 (end - last);
		complete = sourceStream->read (tail, out + done * f) == tail && complete;
	}
	else
		sourceStream->seek (e + count);
	return complete ? count : -1;
}

// Needs first to be updated already, as patchAt counts from it. It moves the source's position, so
// write has to seek afterwards.
void AudioManipStream::fillFromSource (int64 frame, int64 count)
{
	int64 f = sourceFrameSize ();
	uint8* at = patchAt (frame);
	int64 got = 0;
	if (sourceStream->seek (frame) == frame)
		while (got < count)
		{
			// read takes a 32-bit count, so a long gap goes in pieces of at most 1 << 20 = 1048576
			// frames. A failed read adds 0 frames, and a short one ends the loop; the rest becomes
			// silence.
			int32 piece = int32 (std::min<int64> (count - got, 1 << 20));
			int32 n = sourceStream->read (piece, at + got * f);
			got += std::max (n, 0);
			if (n < piece)
				break;
		}
	if (got < count)
		std::memset (at + got * f, silenceByteOf (getSampleFormat (), getSampleSize ()), size_t ((count - got) * f));
}

int32 AudioManipStream::write (int32 count, const void* buffer)
{
	int64 f = sourceFrameSize ();
	if (!sourceStream || count <= 0 || f <= 0)
		return kAudioResultFailed;
	int64 e = sourceStream->tell ();
	if (e < 0)
		return kAudioResultFailed;
	int64 end = e + count - 1;
	// The patch becomes the smallest range covering the old patch and the new frames. For a patch
	// of 20 to 23, two frames at 27 give 20 to 28, with 24 to 26 to be filled in.
	int64 newFirst = first < 0 ? e : std::min (first, e);
	int64 newLast = first < 0 ? end : std::max (last, end);
	int64 bytes = (newLast - newFirst + 1) * f;
	if (bytes > int64 (UINT32_MAX))
		return kAudioResultFailed;
	if (first < 0)
	{
		if (!patch.setCapacity (uint32 (bytes)))
			return kAudioResultFailed;
	}
	else if (newFirst != first || newLast != last)
	{
		// Grow at the front or the back; the old frames keep their place in
		// the source's time line.
		CmBuffer grown {uint32 (bytes)};
		// Checked before any member changes, so the old patch survives a failed allocation.
		if (grown.getCapacity () != uint32 (bytes))
			return kAudioResultFailed;
		std::memcpy (static_cast<uint8*> (grown.getAddress ()) + (first - newFirst) * f, patch.getAddress (),
		             size_t ((last - first + 1) * f));
		patch.take (grown);
		// The old bounds are kept to find the gap, while first and last must move now for patchAt
		// to address the grown buffer.
		int64 oldFirst = first, oldLast = last;
		first = newFirst;
		last = newLast;
		// Frames between the old patch and the new frames are the source's.
		if (end < oldFirst - 1)
			fillFromSource (end + 1, oldFirst - 1 - end);
		if (e > oldLast + 1)
			fillFromSource (oldLast + 1, e - oldLast - 1);
	}
	first = newFirst;
	last = newLast;
	std::memcpy (patchAt (e), buffer, size_t (count * f));
	// The source receives no frames, so its position, which is also this stream's, is moved here.
	sourceStream->seek (e + count);
	return count;
}
