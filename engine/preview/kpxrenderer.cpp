#include "engine/preview/kpxrenderer.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "audioformats/streams/iaudiochannel.h"
#include "audioformats/streams/iaudiosegment.h"
#include "engine/preview/ikpxpreviewchannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

void KPXRenderer::attachChannel (IKpxRenderChannel* channel)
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

void AStreamRenderer::distribute (const float* data, int32 from, int32 m, float* const* buffers, int32 channels,
                                  int32 offset) const
{
	// Channel c plays source channel c; a mono source plays on every channel;
	// channels the source lacks stay silent. A mono source is a copy a
	// channel and a stereo one's two channels come apart in one loop (the
	// audio thread's synced render runs it: copies only).
	const float* frames = data + size_t (from) * size_t (sourceChannels);
	int32 c = 0;
	if (sourceChannels == 2 && channels >= 2 && buffers[0] && buffers[1] && buffers[0] != buffers[1])
	{
		// The read-ahead is never a channel's buffer.
		float* __restrict left = buffers[0] + offset;
		float* __restrict right = buffers[1] + offset;
		const float* __restrict pairs = frames;
		for (int32 i = 0; i < m; i++)
		{
			left[i] = pairs[2 * size_t (i)];
			right[i] = pairs[2 * size_t (i) + 1];
		}
		c = 2;
	}
	for (; c < channels; c++)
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
		if (sourceChannels == 1)
		{
			std::memcpy (out + offset, frames, sizeof (float) * size_t (m));
			continue;
		}
		const float* in = frames + size_t (s);
		for (int32 i = 0; i < m; i++)
			out[offset + i] = in[size_t (i) * size_t (sourceChannels)];
	}
}

void AStreamRenderer::preload (int64 frame)
{
	// One loader thread, synced previews: the audio thread reads the
	// published slot; this fills the other and hands it over.
	if (!accessor)
		return;
	frame = std::max<int64> (frame, 0);
	const int32 current = published.load (std::memory_order_acquire);
	if (current >= 0)
	{
		const SyncedSlot& slot = slots[current];
		// Held far enough ahead, or up to the range's end: nothing to read.
		const int64 from = slot.first.load (std::memory_order_relaxed);
		const int64 to = from + slot.held.load (std::memory_order_relaxed);
		if (frame >= from && (frame + kReadAhead / 2 <= to || to >= start + length))
			return;
	}
	const int32 spare = current == 0 ? 1 : 0;
	// A render that took the spare slot before the last hand-over ends first.
	while (reading.load (std::memory_order_seq_cst) == spare)
		std::this_thread::yield ();
	SyncedSlot& slot = slots[spare];
	slot.frames.resize (size_t (kReadAhead) * size_t (sourceChannels));
	accessor->setPosition (frame);
	int32 got = accessor->readFrames (kReadAhead, slot.frames.data ());
	if (got < 0)
		got = accessor->readFrames (kReadAhead, slot.frames.data ()); // a reported end is tried once more
	// What the read did not bring is cleared (not the whole slot before
	// it, which wrote the read-ahead twice): a failed read plays the
	// cleared slot as silence.
	const size_t read = got > 0 ? std::min (size_t (got), size_t (kReadAhead)) * size_t (sourceChannels) : 0;
	std::fill (slot.frames.begin () + std::ptrdiff_t (read), slot.frames.end (), 0.f);
	slot.first.store (frame, std::memory_order_relaxed);
	slot.held.store (got > 0 ? got : kReadAhead, std::memory_order_relaxed);
	published.store (spare, std::memory_order_seq_cst);
}

bool AStreamRenderer::holds (int64 frame, int64 count) const
{
	const int32 current = published.load (std::memory_order_acquire);
	if (current < 0)
		return false;
	const SyncedSlot& slot = slots[current];
	const int64 from = slot.first.load (std::memory_order_relaxed);
	return frame >= from && frame + count <= from + slot.held.load (std::memory_order_relaxed);
}

bool AStreamRenderer::copyHeld (const SyncedSlot& slot, int64 first, int32 n, int32 channels, float* const* buffers,
                                HeldRun* run) const
{
	// Audio thread: copies only. Every frame of the block it does not copy
	// is cleared (outside the range, or not held), so the block is written
	// once.
	const int64 from = std::max (first, start);
	const int64 to = std::min (first + n, start + length);
	if (to <= from)
	{
		clear (buffers, channels, 0, n);
		return true; // nothing of the range there: silence is all of it
	}
	const int64 slotFirst = slot.first.load (std::memory_order_relaxed);
	const int64 slotEnd = slotFirst + slot.held.load (std::memory_order_relaxed);
	const int64 a = std::max (from, slotFirst), b = std::min (to, slotEnd);
	if (b <= a)
	{
		clear (buffers, channels, 0, n);
		return false;
	}
	clear (buffers, channels, 0, int32 (a - first));
	distribute (slot.frames.data (), int32 (a - slotFirst), int32 (b - a), buffers, channels, int32 (a - first));
	clear (buffers, channels, int32 (b - first), int32 (first + n - b));
	if (run)
	{
		// The next block's frames of the slot, which the loader wrote on its
		// own thread: fetched now, so that block copies from the cache
		// rather than waiting on the loader's lines (a hint: never read
		// through, so past the slot's frames it names nothing).
		const int64 ahead = std::min<int64> (int64 (n), slotEnd - b);
		if (ahead > 0)
		{
			const char* line = reinterpret_cast<const char*> (slot.frames.data () +
			                                                  size_t (b - slotFirst) * size_t (sourceChannels));
			const char* const end = line + size_t (ahead) * size_t (sourceChannels) * sizeof (float);
			for (; line < end; line += 64)
				__builtin_prefetch (line);
			__builtin_prefetch (end - 1);
		}
		run->offset = int32 (a - first);
		run->count = int32 (b - a);
		run->afterGap = a > from;
		run->toEnd = b == to;
	}
	return b - a == to - from;
}

#if defined(__x86_64__)
namespace {

/** Whether the processor has eight lanes (splitPairsWide runs there). */
const bool sWidePairs = [] {
	__builtin_cpu_init ();
	return __builtin_cpu_supports ("avx2") != 0;
}();

/** n stereo frames (n a multiple of eight) parted into their two
 * channels, eight frames a step: the even places left, the odd ones right
 * (the same values copyWholePair's four-frame steps write). */
[[gnu::target ("avx2")]] void splitPairsWide (const float* pairs, int32 n, float* left, float* right)
{
#if defined(__clang__)
#pragma clang loop unroll(disable)
#endif
	for (int32 i = 0; i < n; i += 8)
	{
		const __m256 a = _mm256_loadu_ps (pairs + 2 * size_t (i));
		const __m256 b = _mm256_loadu_ps (pairs + 2 * size_t (i) + 8);
		// Within each half: frames 0, 1, 4, 5 (then 2, 3, 6, 7), put in
		// order by the quarters' permutation.
		const __m256 even = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
		const __m256 odd = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
		_mm256_storeu_ps (left + i, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (even), 0xD8)));
		_mm256_storeu_ps (right + i, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (odd), 0xD8)));
	}
}

} // namespace
#endif

bool AStreamRenderer::copyWholePair (const SyncedSlot& slot, int64 first, int32 n, int32 channels,
                                     float* const* buffers) const
{
	// Audio thread: copies only (see renderSynced). Four frames a step, or
	// eight where the processor has the lanes and the block a multiple of
	// eight frames, so a block of a multiple of four (as devices ask for)
	// has no tail.
#if defined(__x86_64__)
	if (sourceChannels != 2 || channels != 2 || n % 4 != 0 || !buffers[0] || !buffers[1] || buffers[0] == buffers[1])
		return false;
	const int64 slotFirst = slot.first.load (std::memory_order_relaxed);
	const int64 slotEnd = slotFirst + slot.held.load (std::memory_order_relaxed);
	if (first < slotFirst || first + n > slotEnd)
		return false;
	const float* const pairs = slot.frames.data () + size_t (first - slotFirst) * 2;
	float* const left = buffers[0];
	float* const right = buffers[1];
	if (sWidePairs && n % 8 == 0)
		splitPairsWide (pairs, n, left, right);
	else
	{
#if defined(__clang__)
#pragma clang loop unroll(disable)
#endif
		for (int32 i = 0; i < n; i += 4)
		{
			// Four frames: the even places left, the odd ones right.
			const __m128 a = _mm_loadu_ps (pairs + 2 * size_t (i));
			const __m128 b = _mm_loadu_ps (pairs + 2 * size_t (i) + 4);
			_mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
			_mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
		}
	}
	// The next block's frames of the slot, as copyHeld names them.
	const int64 ahead = std::min<int64> (int64 (n), slotEnd - (first + n));
	if (ahead > 0)
	{
		const char* line = reinterpret_cast<const char*> (pairs + 2 * size_t (n));
		const char* const end = line + size_t (ahead) * 2 * sizeof (float);
		for (; line < end; line += 64)
			__builtin_prefetch (line);
		__builtin_prefetch (end - 1);
	}
	return true;
#else
	(void)slot, (void)first, (void)n, (void)channels, (void)buffers;
	return false; // copyHeld's way
#endif
}

int32 AStreamRenderer::nameSlot ()
{
	// Audio thread: atomics only. Name the slot, then see that it is still
	// the published one: the loader never fills a slot named here (preload
	// waits while reading names its spare).
	for (;;)
	{
		const int32 current = published.load (std::memory_order_seq_cst);
		reading.store (current, std::memory_order_seq_cst);
		if (published.load (std::memory_order_seq_cst) == current)
			return current;
	}
}

bool AStreamRenderer::renderSteady (int64 first, int32 n, int32 channels, float* const* buffers)
{
	// Audio thread: atomics and copies only (no allocation, no lock, no
	// system call). The steady block: all of it within the range, nothing
	// to fade in, the slot holding it whole (copyWholePair). Its frames are
	// renderSynced's (copyHeld's and distribute's copies, with no clear
	// around them and no fade after; afterSilence stays false, as the block
	// sounds to its end), on a path of a few lines of code: the block's
	// code is more than the first-level cache holds.
	if (afterSilence || first < start || first + n > start + length)
		return false;
	const int32 current = nameSlot ();
	const bool copied = current >= 0 && copyWholePair (slots[current], first, n, channels, buffers);
	reading.store (-1, std::memory_order_release);
	return copied;
}

void AStreamRenderer::renderSynced (int64 first, int32 n, int32 channels, float* const* buffers, int64 continuation)
{
	// Audio thread: atomics and copies only (no allocation, no lock, no
	// system call). Frames outside the range are silent; frames of the range
	// the slot lacks too, and the block counts as missed. Frames that come
	// after such silence (the blocks the loader took to catch up with a
	// locate, or a gap inside this block) fade in over the frames this block
	// holds, so the sound comes back without a click.
	const int64 from = std::max (first, start);
	const int64 to = std::min (first + n, start + length);
	if (to <= from)
	{
		// Outside the range the preview is silent by its own measure: the
		// range's first frame plays as it is.
		clear (buffers, channels, 0, n);
		afterSilence = false;
		return;
	}
	const int32 current = nameSlot ();
	bool held = false;
	bool soundsToEnd = false;
	if (current >= 0)
	{
		const SyncedSlot& slot = slots[current];
		HeldRun run;
		held = copyHeld (slot, first, n, channels, buffers, &run);
		if (!held && continuation >= 0)
		{
			// A jump the loader has not caught up with: what would have
			// followed the last block, faded out over this one, so the
			// sound ends smoothly rather than dropping to silence.
			if (copyHeld (slot, continuation, n, channels, buffers))
			{
				for (int32 c = 0; c < channels; c++)
					if (float* out = buffers[c])
						for (int32 i = 0; i < n; i++)
							out[i] *= float (n - 1 - i) / float (n);
			}
			else
				clear (buffers, channels, 0, n);
		}
		else if (run.count > 0)
		{
			if (afterSilence || run.afterGap)
				for (int32 c = 0; c < channels; c++)
					if (float* out = buffers[c] ? buffers[c] + run.offset : nullptr)
						for (int32 i = 0; i < run.count; i++)
							out[i] *= float (i + 1) / float (run.count);
			soundsToEnd = run.toEnd;
		}
	}
	else
		clear (buffers, channels, 0, n); // the loader has handed nothing over yet
	reading.store (-1, std::memory_order_release);
	// Before the loader's first read nothing sounded yet: the first frames
	// it hands over start the preview as they are.
	if (current >= 0)
		afterSilence = !soundsToEnd;
	if (!held)
		missed.fetch_add (1, std::memory_order_relaxed);
}

bool AStreamRenderer::renderAfterJump (int64 first, int64 end, int64 continuation, int32 channels,
                                       float* const* buffers)
{
	// Audio thread (synced only): as render, with the fade of the old
	// position where the new one is not read yet.
	if (!(flags & kSynced))
		return render (first, end, channels, buffers);
	if (!stream || !accessor || channels < 1 || !buffers || end < first)
		return false;
	renderSynced (first, int32 (std::min<int64> (end - first, 1 << 30)), channels, buffers, continuation);
	return true;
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
		if (!renderSteady (first, n, channels, buffers)) [[unlikely]]
			renderSynced (first, n, channels, buffers);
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
			distribute (buffer.as<float> (), bufferOffset, m, buffers, channels, written);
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
	playlist->beginIteration (cursor);
	double last = 0;
	IPtr<IAudioSegment> segment = adoptPtr (playlist->getSegmentAt (cursor, 0));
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

void KPXOutputRenderer::setPosition (int64 frame)
{
	if (flags & kSynced)
		return;
	position = std::clamp<int64> (frame - start, 0, std::max<int64> (length, 0));
	flags &= ~kFinished;
}

void KPXOutputRenderer::attachChannel (IKpxRenderChannel* target)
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
