#include "audioformats/files/audiotakewriter.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiostream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// How long the worker sleeps when the ring is empty: short against the
// ring's room, long enough to cost nothing.
constexpr int32 kPollMs = 2;

} // namespace

class AudioTakeWriter::Worker : public FThread
{
public:
	explicit Worker (AudioTakeWriter& owner) : FThread ("AudioTakeWriter"), owner (owner) {}

	int32 run () override
	{
		using Clock = std::chrono::steady_clock;
		auto lastRefresh = Clock::now ();
		for (;;)
		{
			bool ending = owner.finishRequested.load (std::memory_order_acquire);
			bool moved = owner.drain ();
			if (ending && owner.head.load (std::memory_order_acquire) == owner.tail.load (std::memory_order_relaxed))
				break;
			auto now = Clock::now ();
			bool due = owner.refreshInterval > 0 &&
			           now - lastRefresh >= std::chrono::milliseconds (owner.refreshInterval);
			if (owner.refreshRequested.exchange (false, std::memory_order_acq_rel) || due)
			{
				owner.refreshOnWorker ();
				lastRefresh = now;
			}
			if (!moved)
				FThread::sleep (kPollMs);
		}
		owner.finishOnWorker ();
		return 0;
	}

private:
	AudioTakeWriter& owner;
};

AudioTakeWriter::AudioTakeWriter (AudioFile* file, int32 capacityFrames) : file (file)
{
	if (file)
	{
		file->addRef ();
		frameSize = file->getFrameSize ();
	}
	if (frameSize > 0 && capacityFrames > 0)
	{
		capacityBytes = int64 (capacityFrames) * frameSize;
		ring.reset (new uint8[size_t (capacityBytes)]);
	}
}

AudioTakeWriter::~AudioTakeWriter ()
{
	if (worker && worker->isStarted ())
	{
		requestFinish ();
		worker->join ();
	}
	worker.reset ();
	if (stream)
	{
		stream->close ();
		stream->release ();
	}
	if (file)
		file->release ();
}

bool AudioTakeWriter::open ()
{
	if (!file || !ring || stream)
		return false;
	stream = file->createSampleStream (kAudioOpenReadWrite);
	return stream != nullptr;
}

bool AudioTakeWriter::startWorker ()
{
	if (!stream || worker)
		return false;
	worker = std::make_unique<Worker> (*this);
	return worker->start ();
}

int32 AudioTakeWriter::push (const void* frames, int32 count)
{
	// Audio thread: atomics and memcpy into memory allocated beforehand.
	if (!ring || count <= 0 || finishRequested.load (std::memory_order_relaxed))
		return 0;
	int64 h = head.load (std::memory_order_relaxed);
	int64 t = tail.load (std::memory_order_acquire);
	int64 room = (capacityBytes - (h - t)) / frameSize;
	int32 take = int32 (std::min<int64> (room, count));
	if (take < count)
		dropped.fetch_add (count - take, std::memory_order_relaxed);
	int64 bytes = int64 (take) * frameSize;
	const uint8* source = static_cast<const uint8*> (frames);
	int64 at = h % capacityBytes;
	int64 first = std::min (bytes, capacityBytes - at);
	std::memcpy (ring.get () + at, source, size_t (first));
	std::memcpy (ring.get (), source + first, size_t (bytes - first));
	head.store (h + bytes, std::memory_order_release);
	return take;
}

int32 AudioTakeWriter::getFreeFrames () const
{
	if (!ring)
		return 0;
	int64 used = head.load (std::memory_order_relaxed) - tail.load (std::memory_order_acquire);
	return int32 ((capacityBytes - used) / frameSize);
}

bool AudioTakeWriter::drain ()
{
	int64 t = tail.load (std::memory_order_relaxed);
	int64 h = head.load (std::memory_order_acquire);
	if (h == t)
		return false;
	while (t < h)
	{
		int64 at = t % capacityBytes;
		int64 bytes = std::min (h - t, capacityBytes - at);
		int32 frames = int32 (bytes / frameSize);
		if (!writeFailed)
		{
			int32 result = stream->write (frames, ring.get () + at);
			if (result == frames)
				framesWritten += frames;
			else
				writeFailed = true; // full disk: the rest of the take is discarded
		}
		t += int64 (frames) * frameSize;
		tail.store (t, std::memory_order_release);
	}
	return true;
}

void AudioTakeWriter::refreshOnWorker ()
{
	// Only frames on the disk and in the header are counted: a crash right
	// after this loses none of them.
	int64 frames = stream->refresh ();
	if (frames < 0)
		refreshFailed = true;
	else
		written.store (std::min (frames, framesWritten), std::memory_order_release);
	refreshes.fetch_add (1, std::memory_order_acq_rel);
}

void AudioTakeWriter::finishOnWorker ()
{
	// The header is finished here, on the worker, never on the audio thread.
	bool ok = stream->close ();
	stream->release ();
	stream = nullptr;
	// A close that found frames missing states only those in the file.
	int64 inFile = file->getFrameCount ();
	written.store (std::min (inFile, framesWritten), std::memory_order_release);
	success.store (ok && !writeFailed && !refreshFailed && dropped.load (std::memory_order_relaxed) == 0,
	               std::memory_order_release);
	finished.store (true, std::memory_order_release);
}

bool AudioTakeWriter::waitFinished ()
{
	requestFinish ();
	if (worker && worker->isStarted ())
		worker->join ();
	else if (stream)
	{
		// No worker ran: write and finish here.
		drain ();
		finishOnWorker ();
	}
	return succeeded ();
}
