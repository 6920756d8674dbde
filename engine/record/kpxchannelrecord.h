// The record side of an audio channel: its record name and folder, the take
// counter, the file made ahead of time so that a take starts at once,
// starting and stopping a take, and moving the recorded frames from the ring
// of the channel's input bus (a KpxOpRecorder) into the take's file on the
// preload thread.
//
// - Frames are placed by engine position: the file's first frame is fixed
//   once (the punch-in time less what the input delivered before it, up to
//   the set pre-record, across the losses the ring holds: placed together
//   with its recording's other takes, KPXRecorder::placeRecordedTakes), and
//   frame k of the file is the ring's frame at first position + k. Engine
//   time never goes back, so a graph rebuild, a new block size or a driver
//   restart neither repeats nor drops a frame.
// - Where the ring holds no samples for a stretch the device skipped or
//   processing stood still (a gap between two runs of the ring), the file
//   gets silence of exactly that length: the take keeps its place. The gap
//   is logged and told once per take.
// - Frames the ring overwrote before they were written (the writer fell
//   behind): the take stops with every frame written so far, and recording
//   stops ("Recording Error: Too many tracks recording.").
// - A short write (a full disk) stops every take; each file is finished with
//   the whole frames it holds; the user is told once.
// - About once a second the writer refreshes the file: the frames written so
//   far go to the disk, then the header states them, so a process that dies
//   leaves a take that reads whole up to about the last second. Where the
//   process has a worker thread (FWorkerThread::instance), the refresh runs
//   there, without the record lock, together with every other take due at
//   the same whole interval (one write-out for all, then each take's sync):
//   the writer leaves those takes alone until they are done (their rings
//   hold seconds) and writes the others meanwhile, so a slow disk's sync
//   holds up those takes, not the writer.
//
// Threads: the file is made, started, stopped and closed on the main thread;
// writeRecordedData and nearlyFull run on the preload thread; recordLock
// (recursive) serialises them. The audio thread never touches this object:
// it only writes the input bus's ring.
#pragma once

#include "core/ftypes.h"
#include "core/iptr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class AudioAccessor;
class IAudioRecordNameHandler;
class CmObject;
class IAudioRecorder;
class IAudioSegment;
class AudioAccessStream;
class AudioFile;
class FWorkClass;
class KPXRecorder;
class KPXTimeBuffer;
class KpxOpRecorder;

/** Aligned to a cache line: its first line (with the table pointer) is
 * the pass line, what every preload pass reads of every take. */
class alignas (64) KpxChannelRecord
{
public:
	/** State bits (the low ones belong to playback and monitoring). */
	enum State : int32
	{
		kStopRequested = 0x4,
		kStartRequested = 0x8,
		kRecording = 0x10,
		kExternalFile = 0x20,
		kRecordFailed = 0x40,
		kContinuation = 0x80,
		kSplitting = 0x100,
		kEndReached = 0x200,
		/** The audio device went away: the take goes on being written up to
		 * its last frame (deviceEnd) although the recording was aborted. */
		kEndsWithDevice = 0x400,
	};
	/** firstFrameTime until the first frame is placed. */
	static constexpr double kUnplaced = -10000.0;
	/** Frames moved per call while the take is open-ended. */
	static constexpr int32 kChunkFrames = 65536;
	/** Frames one write call moves at most (a pass makes several rounds). */
	static constexpr int32 kFramesPerWrite = 16384;
	/** The pre-record stays this far (seconds) from the ring's oldest
	 * frame, which the device overwrites next: time for the writer to
	 * reach the first frames of every take of a recording. */
	static constexpr double kPlacementHeadroomSeconds = 0.25;
	/** Runs and gaps one write call goes through at most. */
	static constexpr int32 kCatchUpSteps = 4096;
	/** A file this close to its format's largest frame count is continued. */
	static constexpr int64 kSplitMargin = 200000;
	/** How often the writer refreshes the file (ms). */
	static constexpr int32 kRefreshMs = 1000;
	/** A refresh queued on the worker thread that has not started after
	 * this long (ms; the worker busy with other jobs) is given up, and the
	 * take is written on: its next refresh comes a second later. */
	static constexpr int32 kRefreshQueueLimitMs = 2000;
	/** A take that has caught up waits until this many new frames are in
	 * the ring, or kBatchMs have passed since its last write, before it
	 * writes again: one write of several kilobytes, not one per pass of a
	 * block or two. Up to 96 kHz the time comes first, so a take is written
	 * (and its live waveform grows) every kBatchMs; 1024 frames wrote twice
	 * as often at 48 kHz, and the calls into the file, not the bytes, were
	 * most of the writer's time (256 takes). A stop or a split writes at
	 * once. */
	static constexpr int32 kBatchFrames = 4096;
	static constexpr int32 kBatchMs = 40;

	/** recorder: the controller whose settings and error reports it uses
	 * (borrowed; may be null in tests of the file side alone). */
	explicit KpxChannelRecord (KPXRecorder* recorder = nullptr);
	/** The recorder goes before the channel: its settings and reports are
	 * no longer used. */
	void forgetRecorder () { recorder = nullptr; }
	virtual ~KpxChannelRecord ();
	KpxChannelRecord (const KpxChannelRecord&) = delete;
	KpxChannelRecord& operator= (const KpxChannelRecord&) = delete;

	// ---- set-up (main thread) ----
	/** The input bus whose ring is recorded (borrowed); null: none. */
	void setInputBus (KpxOpRecorder* bus);
	KpxOpRecorder* getInputBus () const { return inputBus; }
	/** Legal file name, at most 32 characters, "." as "_", "%02d - " in front
	 * with a number (number < 0: none); resets the takes and re-prepares. */
	void setRecordName (const std::string& name, int32 number = -1);
	const std::string& getRecordName () const { return recordName; }
	/** The channel's own folder ("" uses the recorder's). */
	bool setRecordFolder (const std::string& folder);
	/** The channel's own folder; "" when it records into the recorder's. */
	const std::string& getRecordFolder () const { return recordFolder; }
	/** Increments the take number; the next file's path, "" without a folder.
	 * The name is the record name handler's when it gives one, else
	 * "<record name>_<take>" (two digits at least); either is made legal and
	 * cut at a character boundary so that the file name with its extension
	 * fits 255 bytes, keeping a trailing take suffix. */
	std::string makeRecordFilePath ();
	/** The one process-wide handler asked for take names (borrowed); false,
	 * nothing changed, while another one is set. Main thread. */
	static bool setRecordNameHandler (IAudioRecordNameHandler* handler);
	/** Only the handler that is set is removed. */
	static void removeRecordNameHandler (IAudioRecordNameHandler* handler);
	static IAudioRecordNameHandler* getRecordNameHandler ();
	/** The longest file name (bytes, extension included) a take gets. */
	static constexpr size_t kMaxFileNameBytes = 255;
	/** name cut at a UTF-8 character boundary so that it and the extension
	 * fit kMaxFileNameBytes; a trailing "_<digits>" is kept whole. */
	static std::string fitFileName (const std::string& name, const std::string& extension);
	int32 getTakeNumber () const { return takeNumber; }

	// ---- the track that receives the takes (main thread) ----
	/** Where takes go (borrowed; null: nowhere). A take running into the
	 * old target is left to it (the track breaks it off itself). */
	void setRecordTarget (IAudioRecorder* target);
	IAudioRecorder* getRecordTarget () const { return recordTarget; }
	/** Each idle step while a take runs: the target hears once how far the
	 * placed first frame lies before the take's start, and grows the take.
	 * A step that finds the writer at this take leaves it to the next. */
	void idle ();

	/** Samples by which the input reaches the ring late: here the record
	 * settings' input latency; a channel that knows its input adds the
	 * device's and the input channel's. Taken once per take. Main thread. */
	virtual int32 getRecordLatency ();
	/** The latency of the running take. */
	int32 getTakeLatency () const { return takeLatency; }

	// ---- takes (main thread) ----
	/** Makes sure a record file is open (true when one was). A file that
	 * cannot be made is posted to the recorder as a recording error
	 * ("Could not create record file!") unless told is false: the caller
	 * tells it (a stop's next takes, KPXRecorder::runDropTasks). */
	bool prepareRecordFile (bool told = true);
	static constexpr const char8* kCouldNotCreateMessage = "Could not create record file!";
	/** What the user is told when a recording stops on a write its disk
	 * refused for another cause than a full disk. */
	static constexpr const char8* kDiskWriteErrorMessage = "Recording Error: Disk write error.";
	/** The folder the next take's file is made in (the channel's own, else
	 * the recorder's), "" when none. */
	std::string getNextTakeFolder () const;
	/** Deletes a prepared file not recorded into. */
	bool discardRecordFile (bool stepBack);
	bool resetTakes ();
	/** A take recording now gets the broadcast description and originator
	 * of the defaults as they are now (the record data typed meanwhile);
	 * its header is finished with them. False when none records. Main
	 * thread. */
	bool refreshBroadcastTexts ();
	/** Starts a take at a project time (seconds) into the prepared file. */
	bool beginRecording (double start);
	/** The take ends at a project time; the preload thread writes up to it. */
	void setRecordEnd (double end);
	/** Waits (bounded) until the frames up to the stop time are in the file. */
	void waitUntilRecorded (double stop);
	/** A take and the stop time it waits for. */
	struct RecordedStop
	{
		KpxChannelRecord* channel = nullptr;
		double stop = 0;
	};
	/** waitUntilRecorded for the takes of one stop together, bounded once
	 * for all (a second for the rings, 5 s for the writer): waited for in
	 * turn, a writer held up stood the main thread still 5 s a take.
	 * waiting, when given, is called once if the wait lasts past
	 * kWaitToldAfterMs (the caller shows why the program waits). Main
	 * thread. */
	static void waitUntilRecorded (const std::vector<RecordedStop>& stops, void (*waiting) (void*) = nullptr,
	                               void* context = nullptr);
	static constexpr int32 kWaitToldAfterMs = 400;
	/** Whether the take's input has yet to deliver what a stop at that time
	 * ends: its punch-in (the take is placed here once it has), and, with
	 * pastStop, the frames up to the stop. False for a take that gets no
	 * more (not recording, failed, no input or its device gone). Main
	 * thread (the stop's). */
	bool awaitsInputUpTo (double stop, bool pastStop);
	/** The audio device went away (it is closed: no block comes any more):
	 * a take that runs without a stop on its way ends with the last frame
	 * the device delivered, whatever the stop's time (the transport's
	 * position, which runs behind the device, or past its end). */
	void endWithDeviceAudio ();
	/** Finishes the take: a last write, then the file is closed (or deleted
	 * when it received no frame); the target gets the take's segment (its
	 * offset the frames before the start, its end the take's end). */
	void stopRecording (double stop);
	/** Continues the take in a new file at a whole-sample time; the old file
	 * is finished on the process-wide worker thread when there is one. */
	void splitRecordFile (double time);

	/** An accessor (owned by the caller) writing interleaved 32-bit float
	 * frames of the channel count into the stream. */
	static AudioAccessor* makeFloatAccessor (AudioAccessStream* stream, int32 channels);
	/** Syncs (unless synced), states and closes a take file, releasing all
	 * three (any thread); the frames its header states. A header the disk
	 * refused (a full disk) is tried once more from the file's bytes; a
	 * take at path still unfinished then goes to the recorder, which tells
	 * the user and tries again (main thread; null: none). On the worker
	 * thread (onWorker) such a take is kept for takeUnfinishedOnWorker. */
	static int64 finishFile (AudioAccessor* accessor, AudioAccessStream* stream, AudioFile* file, bool synced,
	                         const std::string& path = {}, KPXRecorder* keeper = nullptr, bool onWorker = false);
	/** Waits (at most ms) until the files a split handed to the worker thread
	 * are finished; false when some are still open. */
	static bool waitForClosedFiles (int32 ms);
	/** The same, bounded to 10 s, but waiting on however long takes of a
	 * removed record folder are still being written again there: their
	 * bytes go with the process (its end, before the worker goes). */
	static void waitForClosedFilesAndRewrites ();
	/** Takes whose header the worker thread could not finish since the
	 * last call (process-wide), handed over to the caller: each path with
	 * the origination its stop stamped (a CmTime's seconds; 0 none). */
	static std::vector<std::pair<std::string, uint32>> takeUnfinishedOnWorker ();
	/** Takes the worker thread found without their name since the last
	 * call (process-wide): each path with whether it was written under it
	 * again (see KPXRecorder::keepRemovedTake). */
	static std::vector<std::pair<std::string, bool>> takeRemovedOnWorker ();
	/** Takes of a removed record folder a stop handed to the worker thread
	 * to be written into it again, not done yet (any thread). */
	static std::vector<std::string> listRewritesUnderWay ();
	/** Takes of a removed record folder waiting for room on its volume to
	 * be written again (their bytes kept through a descriptor while the
	 * program runs), and the bytes they need (any thread). */
	static std::vector<std::string> listTakesAwaitingRoom (int64* bytes = nullptr);
	/** Hands one more try of them to the worker thread (or runs it here
	 * without one); false when none waits or a try is under way. Written
	 * or lost they come to takeRemovedOnWorker. */
	static bool tryTakesAwaitingRoom ();
	/** Where a take waiting for room was kept instead (keepTakesAwaitingRoomIn). */
	struct KeptTake
	{
		std::string path; ///< its own path, in the removed folder
		std::string kept; ///< where its bytes are now
	};
	/** How far keepTakesAwaitingRoomIn is: the bytes of the takes it
	 * keeps and those copied so far (read from any thread). */
	struct KeepProgress
	{
		std::atomic<int64> bytes {0};
		std::atomic<int64> copied {0};
	};
	/** Writes the takes waiting for room into the folder (made where
	 * missing), each under its own name (a number added where the name is
	 * taken), synced: for a quit the user insisted on while their own disk
	 * has no room. Each take stays listed (listTakesAwaitingRoom) while it
	 * is copied; written there it no longer waits (its descriptor goes)
	 * and is answered; one the folder's volume has no room for, or that
	 * could not be written, goes on waiting. A try of them under way on the
	 * worker is waited for first, and none starts until the keep ends. Any
	 * thread but the audio thread (file work: seconds for long takes). */
	static std::vector<KeptTake> keepTakesAwaitingRoomIn (const std::string& folder, KeepProgress* progress = nullptr);
	/** Their paths, left where they are (any thread). */
	static std::vector<std::string> listUnfinishedOnWorker ();
	/** Files handed to the worker thread so far (process-wide). */
	static int32 countFilesFinishedOnWorker ();
	/** A test switch: every take is continued in a new file once it holds
	 * this many frames (0: near its format's largest size, as always).
	 * Process-wide; the program sets it only from the environment variable
	 * VD_TEST_TAKE_FRAMES (program/main.cpp), which only the display walks
	 * set, so that they reach a split within seconds. */
	static void setTakeFrameLimit (int64 frames);

	// ---- preload thread ----
	/** Moves new frames from the ring into the file; true when it wrote. */
	bool writeRecordedData ();
	/** The pass's call: false at once, without the record lock, while the
	 * take's last call found it waiting for its batch and neither the
	 * batch's time nor its frames can have come since (nor a stop, a split
	 * or another state: each ends the wait); else writeRecordedData. 256
	 * takes a pass every 4 ms each took its lock and the lines of its ring
	 * and stream to learn that it waits. now: the pass's clock (nowMs, read
	 * once a round of the pass: a quiet end that passes during the round
	 * waits for the next one). */
	bool writeWhenDue (int64 now);
	/** The file is within kSplitMargin frames of its format's largest size
	 * (or holds the take frame limit's frames). */
	bool nearlyFull ();
	/** The last write stopped at its budget with more frames waiting in the
	 * ring; false once it wrote all there was (the pass then leaves the take
	 * to its next pass: a write per pass, not per block). */
	bool hasWriteBacklog () const { return writeBacklog.load (std::memory_order_relaxed); }
	/** Write calls that reached the take's file so far (preload thread's count). */
	int64 countFileWrites () const { return fileWrites.load (std::memory_order_acquire); }
	/** Tries of the record lock the idle step made so far (main thread). */
	int64 countIdleLockTries () const { return idleLockTries; }
	/** measurePreRecord's answer for a take that could be placed but whose
	 * input has not delivered its punch-in yet (start is set). */
	static constexpr int64 kAwaitsPunchIn = -2;
	/** The pre-record (frames) the take gets before its punch-in, and the
	 * punch-in's time; kAwaitsPunchIn while its punch-in
	 * is not recorded yet; -1 while the take cannot be placed (not
	 * recording, placed already, a continuation). */
	int64 measurePreRecord (double& start);
	/** Places the first frame of the take that punched in at start (with
	 * the recording's other takes); false while it cannot. */
	bool placeTogether (double start);

	// ---- input monitoring (main thread) ----
	/** The channel's monitor mode: 0 off, above 0 it monitors its input;
	 * 0 for a record side alone. */
	virtual int32 getMonitorMode () { return 0; }
	/** Monitors the input (mode above 0) or plays the track; false where
	 * the channel cannot monitor. */
	virtual bool setMonitorMode (int32 mode) { return false; }

	// ---- playback (preload thread) ----
	/** The time buffer the channel plays from while it streams from disk;
	 * null when it does not (a record side alone). */
	virtual KPXTimeBuffer* getPlaybackBuffer () { return nullptr; }
	/** Asks the cache for the pass line (the first: the table pointer, the
	 * state, whether placed, the batch's wait and the backlog), a few takes
	 * before a pass reaches this one. A hint: reads nothing. Preload
	 * thread. */
	void prefetchPassLine () const
	{
		__builtin_prefetch (this);
		// A subclass's own fields begin on the line after the base's (the
		// base's size is whole lines): prefetchPlayback reads them.
		__builtin_prefetch (reinterpret_cast<const char*> (this) + sizeof (KpxChannelRecord));
	}
	/** Asks the cache for what getPlaybackBuffer and the pass's look at the
	 * buffer read next: at step 0, once the pass line is near, the
	 * channel's lines and its time buffer's; at step 1, once those are
	 * near, the line the buffer's offset comes from (the track's). Nothing
	 * for a record side alone. A hint. Preload thread. */
	virtual void prefetchPlayback (int32 step) const {}

	// ---- state (any thread) ----
	int32 getState () const { return state.load (std::memory_order_acquire); }
	bool hasState (int32 bits) const { return (getState () & bits) != 0; }
	void setState (int32 bits, bool on);
	bool isRecording () const { return hasState (kRecording); }
	bool hasRecordFailed () const;
	/** Whether the channel is armed (the record-enable value is above 0). */
	int32 getRecordEnable () const { return recordEnable.load (std::memory_order_acquire); }
	void setRecordEnable (int32 value) { recordEnable.store (value, std::memory_order_release); }
	/** The recorder disarmed the channel by itself (the next take's file
	 * could not be made after a stop): the owner's record switch follows,
	 * so the track no longer shows armed while nothing would record. Main
	 * thread; nothing for a record side alone. */
	virtual void disarmedByRecorder () {}
	/** Valid once the first frame is placed. */
	bool getFirstFrameTime (double& seconds) const;
	/** The project time the running (or last) take starts at. */
	double getRecordStart () const { return recordStart; }
	/** The origination the running take's file is finished with at its stop
	 * (its "AudioRecordDate": when it began less its pre-record, in whole
	 * seconds): valid once its first frame is placed. What a take recovered
	 * after a kill is given, as its file still holds the moment it was made
	 * ready (a refresh writes only the sizes). Main thread, no lock. */
	bool getOrigination (uint32& moment) const;
	/** The same moment in Unix seconds (UTC): one time base across a
	 * daylight-saving change, for the journal's check of a take's stamp. */
	bool getOriginationUtc (int64& seconds) const;
	int64 getFirstFramePosition () const { return firstFramePosition; }
	/** A gap of the recording is reported once the take holds this much
	 * after it (or its time lies before the stop asked for): no stop,
	 * which comes from the transport's position behind the device, cuts
	 * the take back further. */
	static constexpr double kGapSureSeconds = 1.0;
	/** Frames in the current file (preload thread's count). */
	int64 getWrittenFrames () const { return written.load (std::memory_order_acquire); }
	/** Disk bytes the current file holds reserved ahead of its frames, free
	 * for them (the writer's count after its last write; 0 once closed): the
	 * record time counts them as free. Any thread. */
	int64 getReservedBytes () const { return reservedAhead.load (std::memory_order_acquire); }
	/** Whether the current file's name was gone at the writer's last write
	 * (its folder removed while recording; the close writes it there
	 * again). Any thread. */
	bool isNameGone () const { return nameGone.load (std::memory_order_acquire); }
	/** Silent frames written for gaps in this take. */
	int64 getGapFrames () const { return gapFrames.load (std::memory_order_acquire); }
	/** How often the writer refreshes the file (ms; 0: after every write,
	 * negative: never). kRefreshMs unless set. Before the take starts. */
	void setRefreshInterval (int32 ms) { refreshInterval = ms; }
	/** Frames a caught-up take waits for before it writes again (0: it
	 * writes whatever came, every pass). kBatchFrames unless set. */
	void setWriteBatch (int32 frames)
	{
		writeBatch = frames;
		quietUntil.store (0, std::memory_order_relaxed);
	}
	/** Refreshes of the current file. */
	int32 countRefreshes () const { return refreshes.load (std::memory_order_acquire); }
	/** The frames the last refresh put on the disk and stated in the header. */
	int64 getRefreshedFrames () const { return refreshedFrames.load (std::memory_order_acquire); }
	/** Refreshes of the current file that ran on the worker thread. */
	int32 countWorkerRefreshes () const { return workerRefreshes.load (std::memory_order_acquire); }
	/** Paths of the files of the takes finished so far (tests and the edition). */
	const std::vector<std::string>& getFinishedTakes () const { return finishedTakes; }
	std::string getPreparedPath () const;
	/** The sample rate the engine runs at. */
	double getEngineSampleRate () const;

private:
	// The pass line, right after the table pointer: every pass asks every
	// take whether it is placed, then whether its batch is due (and in later
	// rounds whether it has a backlog), one line a take instead of three.
	std::atomic<int32> state {0};
	/** firstFrameTime is placed: read by the pass without the lock. */
	std::atomic<bool> placed {false};
	/** Set by writeRecordedData (under the record lock; the stop's last
	 * write runs on the main thread), read by the pass without it. */
	std::atomic<bool> writeBacklog {false};
	/** Until this moment (nowMs) the take waits for its batch: set by
	 * writeRecordedData, cleared by every change of state or end. */
	std::atomic<int64> quietUntil {0};
	KPXRecorder* recorder;
	KpxOpRecorder* inputBus = nullptr;
	/** A new input given while the take's stop waits for the idle step
	 * (setInputBus): taken once the take ended, the old input's ring kept
	 * alive until then (inputKept). */
	bool inputPending = false;
	KpxOpRecorder* pendingInput = nullptr;
	IPtr<FUnknown> inputKept;
	IPtr<FUnknown> pendingKept;
	std::atomic<int32> recordEnable {0};
	std::string recordName {"Audio"};
	std::string recordFolder;
	int32 takeNumber = 0;
	std::recursive_mutex recordLock;

	AudioFile* file = nullptr;
	AudioAccessStream* sampleStream = nullptr;
	AudioAccessor* accessor = nullptr;
	std::string filePath;

	int32 takeLatency = 0;
	double recordStart = 0;
	double recordEnd = -1;
	double firstFrameTime = kUnplaced;
	int64 firstFramePosition = 0;
	/** The moment the take began in Unix seconds (UTC): its file's
	 * origination, less its pre-record once that is known (read on the
	 * system's clock as the take's stamp). */
	int64 beganUtc = 0;
	int64 nextRingPosition = -1;
	std::atomic<int64> written {0};
	std::atomic<int64> reservedAhead {0};
	std::atomic<bool> nameGone {false};
	std::atomic<int64> gapFrames {0};
	std::atomic<int32> refreshes {0};
	std::atomic<int32> workerRefreshes {0};
	std::atomic<int64> refreshedFrames {0};
	/** A refresh handed to the worker thread: kRefreshIdle, kRefreshQueued
	 * or kRefreshRunning. Shared with the job, which touches this object
	 * only once it moved the state from queued to running, and lets go of
	 * it when it sets it idle again; a queued job is cancelled by moving
	 * the state back to idle. While it is not idle, nobody else uses the
	 * file's stream: the writer leaves the take alone, and the main
	 * thread's stop and close first cancel or wait (settleRefresh). */
	std::shared_ptr<std::atomic<int32>> refreshJob = std::make_shared<std::atomic<int32>> (0);
	int64 refreshQueuedAt = 0; ///< under the record lock
	/** The run the last gap found lay before and its cause (a gap written
	 * in several chunks is one; an empty stretch and the device's dropout
	 * right after it, before the same run, are two), and the gaps of this
	 * take so far. */
	int64 gapRun = -1;
	bool gapLost = false;
	int32 gapsFound = 0;
	/** Counts and reports a gap before the run at runBegin (lost: the
	 * device's, not processing that stood still; frames 0: a restart that
	 * moved the position by nothing), its silence from file frame
	 * fileFrame on. Preload thread, record lock held. */
	void countGap (int64 runBegin, bool afterRestart, bool lost, int64 position, int64 frames, int64 fileFrame);
	/** The input given while the stop waited (setInputBus), now the take ended. */
	void takePendingInput ();
	/** A gap of the recording found among the newest frames written: the
	 * stop comes from the transport's position, which runs behind the
	 * device, and may cut it off (cutAtRecordEnd). It is held until the
	 * take surely keeps it (kGapSureSeconds written after it, or before the
	 * stop asked for), then reported; one the stop cut off is in no take
	 * and reported nowhere. Told at once, the losses told ran above the
	 * silences in the takes under many dropouts (one past the punch-out
	 * counted, then cut). Record lock held. */
	struct HeldGap
	{
		int64 fileFrame = 0;
		int64 position = 0;
		int64 frames = 0;
		int32 cause = 0;
		int32 ordinal = 0;
	};
	std::vector<HeldGap> heldGaps;
	/** Reports the held gaps the take surely keeps (ended: its last frame
	 * written, those after it dropped). Record lock held. */
	void reportHeldGaps (bool ended);
	/** Of those, the gaps before the recording's punch-in (in the
	 * pre-record), and that punch-in's engine position: this take's own (a
	 * continuation's first frame), less the time since the recording began
	 * for a track armed while it records. */
	int32 preRecordGaps = 0;
	/** This take's input had not delivered its punch-in when the take was
	 * first to be placed (findPlacement waited for it). */
	bool punchInAwaited = false;
	int64 punchInPosition = 0;
	/** Silent frames put in for device dropouts (not in engine time), and
	 * the run whose dropout is being filled with how much of it is done. */
	int64 droppedFrames = 0;
	/** Where in the file that silence lies: the take's dropouts, each its
	 * first file frame and length (one a dropout, the newest last), so
	 * that a stop's cut moves the writer back by the engine time of what
	 * it cut (cutAtRecordEnd). At most kLostSpanLimit: past that the oldest
	 * half goes, and lostSpansFrom tells up to which file frame the list no
	 * longer knows them. Preload thread and the stop, record lock held. */
	struct LostSpan
	{
		int64 fileStart = 0;
		int64 frames = 0;
	};
	static constexpr size_t kLostSpanLimit = 256;
	std::vector<LostSpan> lostSpans;
	int64 lostSpansFrom = 0;
	/** Notes silence for a dropout at the file's frames [fileStart, + frames). */
	void noteLostSpan (int64 fileStart, int64 frames);
	/** The dropouts' silence at file frames from on; -1 where the list no
	 * longer reaches back that far. */
	int64 lostFramesFrom (int64 from) const;
	/** The engine position after the last frame of a device that went away
	 * (endWithDeviceAudio); -1 while the take ends at its stop. */
	int64 deviceEnd = -1;
	int64 lostRun = -1;
	int64 lostDone = 0;
	int64 lastRefresh = 0;
	/** The take's refreshes are due at the clock's whole refresh
	 * intervals (the same moments for every take): with a worker thread. */
	bool alignedRefresh = false;
	int64 lastWrite = 0;
	int32 writeBatch = kBatchFrames;
	/** The file format's largest frame count, found at the first look (-1 before). */
	int64 maxFileFrames = -1;
	std::atomic<int64> fileWrites {0};
	int32 refreshInterval = kRefreshMs;
	std::vector<std::string> finishedTakes;
	IAudioRecorder* recordTarget = nullptr;
	/** The take's segment the target holds (counted); null without a target. */
	IAudioSegment* recordSegment = nullptr;
	int64 idleLockTries = 0; ///< main thread
	/** A take's clip waiting for "PostRecord", and for a split's old take
	 * the flag its worker job raises once it released the file. */
	struct PostRecordClip
	{
		IPtr<CmObject> media;
		std::shared_ptr<std::atomic<bool>> fileReleased;
	};
	/** Clips of takes a split ended, told "PostRecord" once the record lock is free. */
	std::vector<PostRecordClip> postRecordMedia;
	/** Clips of takes whose file is still on the worker thread: told
	 * "PostRecord" at the idle step after the worker released the file, so
	 * the clip builds its peaks from the finished file (main thread). */
	std::vector<PostRecordClip> mediaAwaitingFile;
	/** The released flag of the job in finishPending. */
	std::shared_ptr<std::atomic<bool>> finishPendingReleased;
	/** A split's old file waiting to be finished on the worker thread: its
	 * job goes there once the track has ended the take (handFinishToWorker). */
	FWorkClass* finishPending = nullptr;
	/** The file of that job (the job holds its reference). */
	AudioFile* finishPendingFile = nullptr;

	/** Tells a take's clip "PostRecord" (main thread, no record lock held). */
	static void sendPostRecord (CmObject* media);
	/** Tells the clips of mediaAwaitingFile whose file the worker released
	 * "PostRecord" (main thread). */
	void tellClipsOfReleasedFiles ();
	/** The first frame was placed and the target not told yet (preload
	 * thread sets, main thread takes). */
	std::atomic<bool> shiftPending {false};
	std::atomic<double> shiftSeconds {0};

	/** Hands the take's segment to the target (or drops it when null). Main thread, lock held. */
	void endTake (bool toTarget);

	/** Where the first frame goes: the punch-in's engine position, the
	 * clock's offset there, what the input delivered before it up to the
	 * set pre-record (held) and as much of that as the ring still holds
	 * far enough from its oldest frame (preRecord; less only for a take
	 * placed late), in engine frames. */
	struct Placement
	{
		int64 startPosition = 0;
		int64 offset = 0;
		int64 held = 0;
		int64 preRecord = 0;
	};
	/** False while the punch-in's time has not been recorded yet. */
	bool findPlacement (int64 ringStart, int32 ringLength, Placement& placement);
	/** Fixes the first frame preRecord frames before the punch-in. */
	void commitPlacement (const Placement& placement);
	/** Places the first frame; false while its time has not been recorded yet. */
	bool placeFirstFrame (int64 ringStart, int32 ringLength);
	bool canPlaceFirstFrame () const;
	/** Other takes of the recording are still to begin. */
	bool awaitsOtherStarts () const;
	/** Frames of the take that may still be written from the position; -1 without an end. */
	int64 framesToEnd ();
	/** Cuts frames written past the stop (or the split) off the file. Main
	 * thread, record lock held. */
	void cutAtRecordEnd ();
	/** Whether a split's new file can begin at an engine position before the
	 * last frame written: the frames from there to it are one run the ring
	 * still holds, clear of its oldest frame. Record lock held. */
	bool canContinueFrom (int64 position);
	/** The oldest engine position a take may begin at: the ring's oldest
	 * frame plus kPlacementHeadroomSeconds (no limit without a ring). */
	int64 oldestSafePosition (int64 ringStart, int32 ringLength) const;
	/** Writes count frames (silence when samples is null); false on a short write. */
	bool writeToFile (const float* samples, int32 count);
	/** What the user is told of a failed write: the disk is full when it
	 * refused the space, a write error otherwise. */
	const char8* writeError () const;
	void refreshFile ();
	/** The take's next refresh is due (refreshInterval at least 0): an
	 * interval after the last, or with alignedRefresh once the clock's
	 * whole interval changed since. */
	bool refreshDue (int64 now) const;
	/** The refresh that is due: on the worker thread where there is one,
	 * no stop is on its way and the interval is above 0; else here. Under
	 * the record lock. */
	void requestRefresh ();
	/** No refresh in flight afterwards: a queued one cancelled, a running
	 * one waited for. Under the record lock. */
	void settleRefresh ();
	/** Whether a refresh is in flight that the writer must leave the take
	 * to; a queued one past kRefreshQueueLimitMs is cancelled. Under the
	 * record lock. */
	bool refreshInFlight ();
	friend class RefreshTakeBatch;
	/** Closes (and finishes) the file; deletes it when empty. Within a
	 * split the file waits in finishPending for the worker instead. */
	void closeFile (bool deleteEmpty);
	/** Hands a split's old file (finishPending) to the worker thread, or
	 * finishes it here without one. The main thread writes nothing into
	 * the file afterwards until the worker is done: the track's writes as
	 * the take ends (origin time, sync point) come before this. */
	void handFinishToWorker ();
	/** The program's log line for a take the writer stopped: the cause, the
	 * engine position it stopped at and what the ring held then. */
	void logStop (const char* cause, int64 position, int64 ringStart, int32 ringLength) const;
	void fail (const char8* message);
};
