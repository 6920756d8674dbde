#include "engine/preview/kpxrenderer.h"

#include "audio/events/maudiocollector.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "audio/tracks/iaudiochannel.h"
#include "engine/mixer/kpxaudiochannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MetaClass KPXRenderer::metaClass ("KPXRenderer", nullptr, nullptr, &CmObject::metaClass, 0);
MetaClass AStreamRenderer::metaClass ("AStreamRenderer", nullptr, nullptr, &KPXRenderer::metaClass, 0);
MetaClass KPXOutputRenderer::metaClass ("KPXOutputRenderer", nullptr, nullptr, &KPXRenderer::metaClass, 0);

//------------------------------------------------------------------------------------------------
// KPXRenderer
//------------------------------------------------------------------------------------------------

KPXRenderer::KPXRenderer (KPXPreviewer* previewer, int64 start, int64 length)
: start (start), length (length), previewer (previewer)
{
}

KPXRenderer::KPXRenderer (const KPXRenderer& other)
: CmObject (other),
  position (other.position),
  start (other.start),
  length (other.length),
  flags (other.flags),
  previewer (other.previewer)
{
	arrangement.assign (other.arrangement);
}

void KPXRenderer::setPosition (int64 frame)
{
	if ((flags & kSynced) == 0)
		position = frame;
}

void KPXRenderer::attachChannel (KPXAudioChannel* channel)
{
	ASpeakerArrangement out;
	if (channel && channel->getArrangement (out))
		arrangement.assign (out);
}

void KPXRenderer::clear (float* const* buffers, int32 channels, int32 from, int32 count)
{
	if (count <= 0)
		return;
	for (int32 c = 0; c < channels; c++)
		if (buffers[c])
			std::memset (buffers[c] + from, 0, sizeof (float) * size_t (count));
}

//------------------------------------------------------------------------------------------------
// AStreamRenderer
//------------------------------------------------------------------------------------------------

AStreamRenderer::AStreamRenderer (AudioStream* source, int64 start, int64 length, KPXPreviewer* previewer,
                                  double transportRate)
: KPXRenderer (previewer, start, length), stream (IPtr<AudioStream>::share (source))
{
	// No format handler of ours renders by itself: every stream goes through
	// an accessor.
	open (source, transportRate);
}

AStreamRenderer::AStreamRenderer (const AStreamRenderer& other)
: KPXRenderer (other), stream (other.stream), sourceChannels (other.sourceChannels), rate (other.rate)
{
	position = 0;
	const int64 from = start, count = length;
	open (stream.get (), 0);
	if (accessor && rate > 0)
		accessor->setSampleRate (float (rate));
	start = from;
	length = count;
	if (accessor)
		accessor->setPosition (start);
}

AStreamRenderer::~AStreamRenderer () = default;

void AStreamRenderer::open (AudioStream* source, double transportRate)
{
	if (!source)
		return;
	// Quality conversion: previews at another rate sound as the file does.
	auto made = std::make_unique<AudioAccessor> (source, kAudioOpenRead, true);
	if (!made->isOpen ())
		return; // reported by render: the preview is refused
	made->setBitsPerSample (32);
	made->setSampleFormat (2);
	made->setFrameFormat (0);
	const double sourceRate = source->getSampleRate ();
	if (transportRate > 0 && sourceRate > 0)
	{
		rate = transportRate;
		made->setSampleRate (float (transportRate));
	}
	if (length < 1)
		length = source->getFrameCount () - start;
	if (rate > 0 && sourceRate > 0 && rate != sourceRate)
	{
		const double factor = rate / sourceRate;
		length = std::llround (double (length) * factor);
		start = std::llround (double (start) * factor);
	}
	sourceChannels = std::max<int32> (made->getChannelCount (), 1);
	buffer.ensureSize (uint32 (kReadAhead) * uint32 (sourceChannels) * uint32 (sizeof (float)));
	buffer.fill = 0;
	made->setPosition (start);
	accessor = std::move (made);
}

void AStreamRenderer::setPosition (int64 frame)
{
	if (!accessor || (flags & kSynced) || frame > start + length)
		return;
	if (frame < start)
	{
		length = start + length - frame;
		start = frame;
	}
	accessor->setPosition (frame);
	buffer.fill = 0;
	bufferOffset = 0;
	position = frame - start;
	flags &= ~kFinished;
}

bool AStreamRenderer::canSetPosition ()
{
	auto* file = stream ? FCast<AudioFile> (static_cast<CmObject*> (stream.get ())) : nullptr;
	return !file || (file->getHandler () && file->getHandler ()->canRead ());
}

bool AStreamRenderer::getSourceArrangement (ASpeakerArrangement& out)
{
	return stream && stream->getSpeakerArrangement (out);
}

int32 AStreamRenderer::fillAhead ()
{
	float* data = buffer.as<float> ();
	std::memset (data, 0, sizeof (float) * size_t (kReadAhead) * size_t (sourceChannels));
	int32 got = accessor->readFrames (kReadAhead, data);
	if (got < 0)
		got = accessor->readFrames (kReadAhead, data); // a reported end is tried once more
	// A failed read plays the cleared block as silence.
	buffer.fill = uint32 (got > 0 ? got : kReadAhead);
	bufferOffset = 0;
	return int32 (buffer.fill);
}

void AStreamRenderer::distribute (int32 from, int32 m, float* const* buffers, int32 channels, int32 offset) const
{
	// Channel c plays source channel c; a mono source plays on every channel;
	// channels the source lacks stay silent.
	const float* data = buffer.as<float> ();
	for (int32 c = 0; c < channels; c++)
	{
		float* out = buffers[c];
		if (!out)
			continue;
		const int32 s = sourceChannels == 1 ? 0 : c;
		if (s >= sourceChannels)
		{
			std::memset (out + offset, 0, sizeof (float) * size_t (m));
			continue;
		}
		const float* in = data + size_t (from) * size_t (sourceChannels) + size_t (s);
		for (int32 i = 0; i < m; i++)
			out[offset + i] = in[size_t (i) * size_t (sourceChannels)];
	}
}

void AStreamRenderer::preload (int64 frame)
{
	// Loader thread, synced previews: the audio thread reads what this holds.
	if (!accessor)
		return;
	if (bufferFrame >= 0 && frame >= bufferFrame && frame + 4096 <= bufferFrame + int64 (buffer.fill))
		return;
	accessor->setPosition (std::max<int64> (frame, 0));
	bufferFrame = -1;
	fillAhead ();
	bufferFrame = std::max<int64> (frame, 0);
}

bool AStreamRenderer::render (int64 first, int64 end, int32 channels, float* const* buffers)
{
	// Loader threads; synced, the audio thread (no allocation, lock or system
	// call on that path: it copies from the read-ahead only).
	if (!stream || channels < 1 || !buffers || end < first)
		return false;
	if (!accessor)
		return false; // the stream did not open: refuse, never fake silence
	const int32 n = int32 (std::min<int64> (end - first, 1 << 30));
	if (flags & kSynced)
	{
		if (start + length < first)
		{
			clear (buffers, channels, 0, n);
			return true;
		}
		position = first - start;
		int32 done = 0;
		const int64 held = bufferFrame < 0 ? 0 : int64 (buffer.fill);
		if (bufferFrame >= 0 && first >= bufferFrame && first < bufferFrame + held)
		{
			done = int32 (std::min<int64> (n, bufferFrame + held - first));
			distribute (int32 (first - bufferFrame), done, buffers, channels, 0);
		}
		if (done < n)
			missed++;
		clear (buffers, channels, done, n - done);
		return true;
	}
	if (length < 1)
		markFinished ();
	if (flags & kFinished)
	{
		clear (buffers, channels, 0, n);
		return true;
	}
	int32 written = 0;
	while (written < n)
	{
		if (buffer.fill == 0)
			fillAhead ();
		const int32 m = int32 (std::min<int64> ({int64 (buffer.fill), length - position, int64 (n - written)}));
		if (m > 0)
		{
			distribute (bufferOffset, m, buffers, channels, written);
			position += m;
			bufferOffset += m;
			written += m;
			buffer.fill -= uint32 (m);
		}
		if (position < length && m != 0)
			continue;
		if (position < length)
			break; // nothing to give this time
		if ((flags & kLoop) == 0)
		{
			markFinished ();
			break;
		}
		position = 0;
		buffer.fill = 0;
		accessor->setPosition (start);
	}
	clear (buffers, channels, written, n - written);
	return true;
}

//------------------------------------------------------------------------------------------------
// KPXOutputRenderer
//------------------------------------------------------------------------------------------------

double KPXOutputRenderer::playlistEnd (IAudioPlaylist* playlist)
{
	if (!playlist)
		return 0;
	AudioPlaylistCursor cursor;
	playlist->resetCursor (cursor);
	double last = 0;
	IPtr<PAudioSegment> segment = adoptPtr (playlist->getSegmentAt (cursor, 0));
	while (segment)
	{
		last = std::max (last, segment->getEnd ());
		cursor.segment = segment.get ();
		segment = adoptPtr (playlist->getSegmentAt (cursor, 0));
	}
	return last;
}

KPXOutputRenderer::KPXOutputRenderer (IAudioPlaylist* list, int64 start, int64 length, KPXPreviewer* previewer,
                                      double sampleRate)
: KPXRenderer (previewer, start, length), playlist (list)
{
	if (playlist)
		playlist->addRef ();
	if (this->length == 0)
		this->length = std::llround (playlistEnd (playlist) * sampleRate);
}

KPXOutputRenderer::KPXOutputRenderer (const KPXOutputRenderer& other) : KPXRenderer (other), playlist (other.playlist)
{
	if (playlist)
		playlist->addRef ();
}

KPXOutputRenderer::~KPXOutputRenderer ()
{
	if (channel && channel->getPlaylist () == playlist)
		channel->setPlaylist (nullptr);
	if (playlist)
		playlist->release ();
}

void KPXOutputRenderer::attachChannel (KPXAudioChannel* target)
{
	KPXRenderer::attachChannel (target);
	channel = target;
	if (channel)
		channel->setPlaylist (playlist);
}

bool KPXOutputRenderer::getSourceArrangement (ASpeakerArrangement& out)
{
	return channel && channel->getArrangement (out);
}

bool KPXOutputRenderer::render (int64 first, int64 end, int32 channels, float* const* buffers)
{
	// Loader threads: the channel's reads open and read files.
	if (!channel || channels < 1 || !buffers || end < first || channels != arrangement.countSpeakers ())
		return false;
	const int32 n = int32 (std::min<int64> (end - first, 1 << 30));
	if (flags & kSynced)
		return channel->readFrames (first, n, channels, buffers) >= 0;
	if (flags & kFinished)
	{
		clear (buffers, channels, 0, n);
		return true;
	}
	int32 written = 0;
	float* shifted[64] = {};
	const int32 used = std::min<int32> (channels, 64);
	while (written < n)
	{
		if (position >= length)
		{
			if ((flags & kLoop) == 0 || length <= 0)
			{
				markFinished ();
				break;
			}
			position = 0;
		}
		const int32 want = int32 (std::min<int64> (length - position, n - written));
		for (int32 c = 0; c < used; c++)
			shifted[c] = buffers[c] ? buffers[c] + written : nullptr;
		const int32 got = channel->readFrames (start + position, want, used, shifted);
		if (got <= 0)
			break;
		position += got;
		written += got;
	}
	clear (buffers, channels, written, n - written);
	return true;
}
