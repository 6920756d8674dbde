// Writing a take without ever holding up the audio thread: the audio thread
// copies each block into a lock-free ring; a worker thread of the writer
// moves the frames to the file, refreshes the file now and then (frames
// synced to the disk, then the sizes in the header) so that a crash leaves
// a readable take, and, when the take ends, finishes the header (sizes,
// bext, iXML, the RF64 upgrade). Nothing on the audio thread waits for the
// disk, takes a lock, allocates or makes a system call.
#pragma once

#include "core/fthread.h"
#include "core/ftypes.h"

#include <atomic>
#include <memory>

class AudioFile;
class AudioAccessStream;

/** One take's file writer. Threads: open, startWorker, waitFinished and the
 * destructor on the owning (main or record set-up) thread; push and
 * requestFinish on the one audio thread; the file on the worker thread
 * between startWorker and the end of the worker. */
class AudioTakeWriter
{
public:
	/** The file must have its format set and a path to create.
	 * capacityFrames: the ring's room (the frames the disk may fall behind). */
	AudioTakeWriter (AudioFile* file, int32 capacityFrames);
	~AudioTakeWriter ();
	AudioTakeWriter (const AudioTakeWriter&) = delete;
	AudioTakeWriter& operator= (const AudioTakeWriter&) = delete;

	/** Creates the file and writes its header; false when it cannot be
	 * created. Not on the audio thread. */
	bool open ();
	/** Starts the worker that drains the ring every few milliseconds. */
	bool startWorker ();
	/** How often the worker refreshes the file (0: only when asked); set
	 * before startWorker. One second unless set. */
	void setRefreshInterval (int32 milliseconds) { refreshInterval = milliseconds; }
	/** Any thread but the audio thread: the worker refreshes the file after
	 * its next pass. */
	void requestRefresh () { refreshRequested.store (true, std::memory_order_release); }
	/** Refreshes done so far (the last one's frames are getWrittenFrames). */
	int32 getRefreshCount () const { return refreshes.load (std::memory_order_acquire); }

	/** Audio thread: copies count whole frames into the ring; answers the
	 * frames taken. What does not fit is counted as dropped, never waited
	 * for. No lock, no allocation, no system call. */
	int32 push (const void* frames, int32 count);
	/** Audio thread: the frames push takes now without dropping any. */
	int32 getFreeFrames () const;
	/** Audio thread: the take ends after the frames pushed so far. */
	void requestFinish () { finishRequested.store (true, std::memory_order_release); }

	/** Not on the audio thread: requests the end, waits until the worker has
	 * written everything and finished the header; the result. */
	bool waitFinished ();
	/** True once the header was finished (or the take failed). */
	bool isFinished () const { return finished.load (std::memory_order_acquire); }
	/** The outcome once finished: true when every frame reached the file and
	 * the header was finished; false for dropped frames, a failed write (full
	 * disk) or a failed finish. */
	bool succeeded () const { return success.load (std::memory_order_acquire); }
	int64 getDroppedFrames () const { return dropped.load (std::memory_order_relaxed); }
	/** The frames known to be in the file: those the last refresh put on the
	 * disk and stated in the header, after the end those the finished file
	 * holds. Frames still in the writer's buffers are not counted. */
	int64 getWrittenFrames () const { return written.load (std::memory_order_acquire); }

private:
	class Worker;
	friend class Worker;

	/** Worker thread: writes what the ring holds; false when nothing was there. */
	bool drain ();
	/** Worker thread: syncs the frames and rewrites the sizes. */
	void refreshOnWorker ();
	void finishOnWorker ();

	AudioFile* file;
	AudioAccessStream* stream = nullptr;
	int32 frameSize = 0;
	int64 capacityBytes = 0;
	std::unique_ptr<uint8[]> ring;
	// Byte counters that only grow: the audio thread advances head, the worker tail.
	std::atomic<int64> head {0};
	std::atomic<int64> tail {0};
	std::atomic<bool> finishRequested {false};
	std::atomic<bool> finished {false};
	std::atomic<bool> success {false};
	std::atomic<int64> dropped {0};
	std::atomic<int64> written {0};
	std::atomic<bool> refreshRequested {false};
	std::atomic<int32> refreshes {0};
	int32 refreshInterval = 1000;
	// Worker thread only: frames the stream took (some may still be buffered).
	int64 framesWritten = 0;
	bool writeFailed = false;
	bool refreshFailed = false;
	std::unique_ptr<Worker> worker;
};
