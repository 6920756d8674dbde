// The one controller of recording: the transport's punch-in and punch-out
// and the arming of single channels become per-channel start and stop
// requests (drop tasks) carried out on the main thread at the next idle step,
// because opening and closing take files touches files and the project. It
// continues files that near their format's size limit, reports record errors
// once per recording (the transport punches out and stops, the user is told),
// holds the preload time and the extra time buffers, and starts and stops the
// preload thread and its loaders with the engine.
//
// Threads: punchIn and punchOut run on the thread that carries out the
// transport's commands and only queue tasks; everything else but queueSplit
// and postRecordError (preload thread) runs on the main thread. The lock
// guards the tasks, the pending counters and the split list.
#pragma once

#include "engine/record/kpxpreloadthread.h"

#include "timing/iglobaltransport.h"

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KPXTimeBuffer;
class KpxChannelRecord;
class KpxProcessRoot;

/** What the engine device tells the recorder and is told by it. */
class IKpxRecorderCallback
{
public:
	virtual void channelChanged (KpxChannelRecord* channel) {}
	virtual void recordingChanged (KpxChannelRecord* channel, bool started, double time) {}
	virtual bool isDiskFull () { return false; }
	/** A message for the user (the program posts it as a notification).
	 * The message is a literal: its translation is found by its address. */
	virtual void notify (const char8* message) {}
	/** The same with a detail (names, UTF-8) put in place of the literal's
	 * "%s" after its translation. */
	virtual void notifyWith (const char8* literal, const std::string& detail) {}
	/** A message told while the takes go on recording (a loss they hold as
	 * silence): a notice that leaves the transport's keys to the transport.
	 * count is how often it happened in this recording: 1 tells it, a later
	 * count takes the place of the notice's text while it shows. Without
	 * an override the first is a plain notification. */
	virtual void notifyOngoing (const char8* message, int32 count)
	{
		if (count <= 1)
			notify (message);
	}
	/** notifyOngoing with a line told before in the same notice kept
	 * below it (the pre-record's loss under the recording's). Without an
	 * override notifyOngoing alone. */
	virtual void notifyOngoingBelow (const char8* message, int32 count, const char8* below)
	{
		notifyOngoing (message, count);
	}
	/** notifyWith's message told while the takes go on recording: a notice
	 * as notifyOngoing's first (the transport keeps its keys). Without an
	 * override the plain notifyWith. */
	virtual void notifyOngoingWith (const char8* literal, const std::string& detail) { notifyWith (literal, detail); }
	/** A popup without time-out while a long step runs (on), closed after it. */
	virtual void showProgress (const char8* text, bool on) {}

protected:
	~IKpxRecorderCallback () = default;
};

/** The engine device's record settings. */
struct KpxRecordSettings
{
	/** The rate the engine runs at (frames are placed with it). */
	double sampleRate = 48000;
	/** The rate written into files. */
	double nominalRate = 48000;
	int32 sampleSize = 24;
	/** The default record folder. */
	std::string folder;
	double preRecordSeconds = 0;
	/** Samples of input latency beyond the graph's (the record shift);
	 * added where the first frame is placed. */
	int32 inputLatency = 0;
	/** The input channel's processing latency counts too. */
	bool includeChannelLatency = false;
};

/** A start or stop request of one channel, carried out at the next idle step. */
struct KpxDropTask
{
	double time = 0;
	KpxChannelRecord* channel = nullptr;
	bool isStart = false;
	/** A stop of the transport's punch-out (not a track disarmed): it may
	 * wait for its take's input (KPXRecorder::kStopHoldLimitMs). */
	bool punchOut = false;
	/** When the stop was first held back for its take's input (ms of the
	 * host clock; -1: never), it and the channel's tasks behind it. */
	int64 heldSinceMs = -1;
};

class KPXRecorder : public IRecord, public IKpxPreloadHost
{
public:
	static constexpr int32 kPopupStops = 64;
	/** How long a punch-out's stop waits, step after step, for its take's
	 * input to deliver the punch-in (and, begun in the same step, the
	 * frames up to the stop) before it ends the take with what there is. */
	static constexpr int32 kStopHoldLimitMs = 2000;
	/** What the user is told when a recording stops for a full disk. */
	static constexpr const char8* kDiskFullMessage = "Audio recording aborted. The Disk is full!\n";
	/** kDiskFullMessage where the transport's stop was still queued after
	 * the wait for it (the transport may play on until it is carried out). */
	static constexpr const char8* kDiskFullStopQueuedMessage =
	    "Audio recording aborted. The Disk is full!\nThe transport has not stopped yet: press Stop.\n";
	/** What the user is told of a take whose header the disk refused (its name for "%s"). */
	static constexpr const char8* kUnfinishedTakeMessage =
	    "Recording: the disk refused to finish the header of %s (it may be full). The recorded audio is kept; "
	    "the take is finished as soon as the disk has room.";
	/** A take's file that could not be made on a disk where earlier takes
	 * wait for room (their headers, or a removed record folder's takes to
	 * be written again): the cause named, told apart from a plain failure. */
	static constexpr const char8* kNoRoomBesideWaitingTakesMessage =
	    "Could not create record file: its disk has no room, and earlier takes wait there for room. Free space "
	    "on that disk, then record again.";
	/** What the user is told once the takes of a record folder removed while
	 * they recorded were written into it again (the folder for "%s"). */
	static constexpr const char8* kRemovedFolderMessage =
	    "Recording: the record folder %s was removed while recording. Its takes were written into it again.";
	/** Told once while the takes go on, as the writer first finds a take's
	 * name gone (the folder for "%s"). */
	static constexpr const char8* kRemovedFolderOngoingMessage =
	    "Recording: the record folder %s was removed while recording. The takes go on and are written into it "
	    "again when the recording stops.";
	/** Told once a stop as the takes of such folders are written into them
	 * again on the worker thread (the folders for "%s"): long takes take
	 * seconds, the program goes on meanwhile. */
	static constexpr const char8* kRemovedFolderWritingMessage =
	    "Recording: the takes of the removed record folder %s are being written into it again.";
	/** Told once while takes of such folders wait for room on their disk
	 * (the folders and the room their takes need for "%s"); tried again
	 * every few seconds while the program runs. */
	static constexpr const char8* kRemovedFolderNoRoomMessage =
	    "Recording: the takes of the removed record folder %s cannot be written into it again: its disk has no "
	    "room. They are kept while the program runs and written there as soon as there is room: free space on "
	    "that disk, and do not quit before.";
	/** Whether takes of removed record folders still wait for room (see
	 * kRemovedFolderNoRoomMessage): quitting now would lose them. Their
	 * folders and the room they need ("\"/gig/Audio\" (3 MB)") into
	 * detail, their count into takes (null: not asked). Any thread. */
	static bool takesLostAtQuit (std::string& detail, int32* takes = nullptr);
	/** The folders of the paths, each once in their order, quoted and
	 * joined ("\"/gig/Audio\", \"/gig/Takes\""; UTF-8): how every text of
	 * the takes names their folders. The folders into folders (null: not
	 * asked). Any thread. */
	static std::string foldersNamed (const std::vector<std::string>& paths, std::vector<std::string>* folders = nullptr);
	/** The same, where the folder could not be made again or the takes not
	 * written there (the folder for "%s"). */
	static constexpr const char8* kRemovedFolderLostMessage =
	    "Recording: the record folder %s was removed while recording and its takes could not be written into it "
	    "again: they are lost.";
	/** The same told of two or more takes (their names for "%s"). */
	static constexpr const char8* kUnfinishedTakesMessage =
	    "Recording: the disk refused to finish the headers of %s (it may be full). The recorded audio is kept; "
	    "the takes are finished as soon as the disk has room.";
	/** The key of a notice telling the literal: the one-take and the
	 * many-takes texts share one, so a notice still shown takes either in
	 * place, and so do the recording's losses of either cause, before the
	 * punch-in or after; any other literal is its own key. */
	static const char8* noticeKeyOf (const char8* literal);

	/** What the user is told of the first loss of a recording, by its cause. */
	static constexpr const char8* kSkippedMessage =
	    "Recording: the audio device skipped samples; the takes hold silence there.";
	static constexpr const char8* kStoodStillMessage =
	    "Recording: processing stopped for a change of the mixer; the takes hold silence there.";
	/** The device layer started the device's stream again while recording
	 * (its settings changed, its driver restarted): the frames its position
	 * moved on by meanwhile are silence, and a restart that moved it by
	 * nothing joins the take across it; either way the takes lack what the
	 * input gave during the restart, and the text says only that. */
	static constexpr const char8* kRestartedMessage =
	    "Recording: the audio device restarted; the takes lack the audio of the restart.";
	/** The device's server never delivered frames while recording (a JACK
	 * cycle that came late): the takes run on without them, no silence put
	 * in. One notice with the others above (noticeKeyOf). */
	static constexpr const char8* kUnseenMessage =
	    "Recording: the audio device skipped samples; the takes run on without them.";
	/** The same of a loss before the punch-in (in the pre-record the takes
	 * reach back to), told apart from those while recording, once. */
	static constexpr const char8* kSkippedBeforeMessage =
	    "Recording: the audio device skipped samples before the punch-in; the pre-record holds silence there.";
	/** Frames the server never delivered inside the pre-record (before
	 * the punch-in, as far back as the takes reach): no silence there, the
	 * pre-record runs on without them. */
	static constexpr const char8* kUnseenBeforeMessage =
	    "Recording: the audio device skipped samples before the punch-in; the pre-record runs on without them.";
	static constexpr const char8* kStoodStillBeforeMessage =
	    "Recording: processing stopped for a change of the mixer before the punch-in; the pre-record holds "
	    "silence there.";
	/** The takes were placed so late (the idle step or the writer held up
	 * past the rings' slack) that the oldest frames of their pre-record
	 * were overwritten first: the takes begin that much later, no silence
	 * put in. One of the pre-record's losses, told in its line. */
	static constexpr const char8* kRingLostBeforeMessage =
	    "Recording: the recorder fell behind at the punch-in; the pre-record lacks its oldest audio.";

	explicit KPXRecorder (IKpxRecorderCallback* callback = nullptr);
	/** The engine device's callback (borrowed; null: none). Main thread. */
	void setCallback (IKpxRecorderCallback* cb) { callback = cb; }
	virtual ~KPXRecorder ();
	KPXRecorder (const KPXRecorder&) = delete;
	KPXRecorder& operator= (const KPXRecorder&) = delete;

	/** The program's recorder (set by the engine device); null without one. */
	static KPXRecorder* instance ();
	static void setInstance (KPXRecorder* recorder);
	/** The recording lock of the program's recorder (nested; suspends the
	 * preload passes). Main thread. */
	static void lockRecording (bool on);
	/** File work's hold of the program's recorder (nested): no preload load
	 * reads while it lasts, the takes being recorded go on being written.
	 * Main thread. */
	static void holdLoads (bool on);

	KpxRecordSettings settings;
	/** The processing root whose position the passes follow; the program's
	 * root unless one is set (tests). */
	void setRoot (KpxProcessRoot* processRoot) { root = processRoot; }
	KpxProcessRoot* getRoot () const;

	// ---- channels (main thread, under the recording lock) ----
	/** The mixer's audio channels in index order (borrowed). */
	void addChannel (KpxChannelRecord* channel);
	/** Also deletes the file a channel not recording made ready. */
	void removeChannel (KpxChannelRecord* channel);
	int32 getChannelCount () const { return int32 (channels.size ()); }
	KpxChannelRecord* getChannel (int32 index) const { return channels[size_t (index)]; }

	// ---- IRecord: the transport punches (its command thread) ----
	bool punchIn (double time) override { return startRecording (time); }
	bool punchOut (double time) override { return stopRecording (time); }
	/** Queues a start for every armed channel not recording; false (and an
	 * error) when the disk is full. */
	bool startRecording (double time);
	/** Queues a stop for every recording channel. Always true. */
	bool stopRecording (double time);

	// ---- main thread ----
	/** The channel was armed or disarmed; false when arming failed. A
	 * channel disarmed between takes deletes the file it made ready (no
	 * frame in it); a running take is stopped and keeps its file. */
	bool onRecordEnableChanged (KpxChannelRecord* channel);
	/** While one lives, a channel armed or disarmed starts or stops its take
	 * at the transport's position when the outermost hold began (tracks
	 * armed one after another start on one frame), its task left to the
	 * next idle step with the others. Main thread. */
	class ArmingHold
	{
	public:
		ArmingHold ();
		~ArmingHold ();
		ArmingHold (const ArmingHold&) = delete;
		ArmingHold& operator= (const ArmingHold&) = delete;
	};
	/** The idle step: drop tasks, then splits. */
	void idle ();
	void processDropTasks ();
	void runDropTasks ();
	int32 getPendingDropCount () const;
	void splitPending ();
	bool isAnyChannelRecording ();
	/** Reports once per recording: punch out (or stop every channel), stop
	 * the transport (waiting for it, bounded, when asked), tell the user.
	 * Where the wait ran out with the stop still queued, the caller's
	 * stopQueuedMessage (when it gives one: the message saying so, as
	 * kDiskFullStopQueuedMessage) is told in the message's place. */
	void reportRecordError (const char8* message, bool waitForTransport, const char8* stopQueuedMessage = nullptr);
	/** The audio device went away during the recording (it is closed): every
	 * take ends with the last frame it delivered, then as reportRecordError
	 * without words. Main thread. */
	void reportDeviceLost ();
	/** Any thread: an error found while writing; reported after the pass
	 * (or at once on the main thread's next idle step). The first one counts. */
	void postRecordError (const char8* message);
	/** An error was reported since recording last started: writing stops. */
	bool isAborting () const { return errorReported.load (std::memory_order_acquire); }
	/** How many errors were told to the user (tests). */
	int32 countToldErrors () const { return toldErrors.load (std::memory_order_acquire); }
	/** The words of the error told last (empty before any). */
	std::string getLastToldError () const;
	/** A dropout (the device skipped frames) or a gap (processing stood
	 * still: a graph edit) was found in a take, the take's gap of that
	 * number (1 the first): logged with the take's first, told once per
	 * recording in the words of its cause while the takes go on
	 * (notifyOngoing), and each later loss of the recording (the most any
	 * take found) counted into that notice at the next idle step. A gap
	 * before the punch-in (beforePunchIn: the ordinal numbers the take's
	 * gaps there) is the pre-record's: logged and counted apart
	 * (countPreRecordLosses), told once per recording in its own line, never
	 * counted into the recording's;
	 * counted; one notice holds both (noticeKeyOf), the recording's line
	 * first. Any thread but the audio thread. */
	/** What a gap a take found came from. */
	enum GapCause : int32
	{
		kGapStoodStill,     ///< processing stood still (a graph edit): no samples there
		kGapDeviceSkipped,  ///< the running device skipped frames (a dropout)
		kGapDeviceRestarted, ///< the device's stream started again (its position moved on)
		kGapRingLost         ///< the input's ring overwrote them before a take late placed wrote them
	};
	void reportGap (KpxChannelRecord* channel, int64 position, int64 frames, GapCause cause = kGapDeviceSkipped,
	                int32 ordinal = 1, bool beforePunchIn = false);
	int32 countToldGaps () const { return toldGaps.load (std::memory_order_acquire); }
	/** The losses of this recording so far (the most gaps one take found). */
	int32 countRecordingLosses () const
	{
		return gapsCounted.load (std::memory_order_acquire) + unseenCounted.load (std::memory_order_acquire);
	}
	/** The root's losses of frames its device's server never delivered
	 * (KpxProcessRoot::countUnseenLosses) since the last look: while takes
	 * record, each logged with its frames and engine position and counted
	 * into the recording's losses, the first told once (kUnseenMessage)
	 * unless a loss of the recording was told already; others are passed
	 * over. The idle step and the stop look. Main thread. */
	void tellUnseenLosses ();
	/** The recording's takes tell where they are, so that a loss of frames
	 * never delivered counts as the recording's only where a take holds
	 * the frames on both sides of it: a take placed with its punch-in's
	 * engine position, one that wrote up to a position (the next it will
	 * write), one that ended there (its last frame written, cut at its
	 * stop). Any thread but the audio thread; atomics only. */
	void noteTakePlaced (int64 punchIn);
	void noteTakeWritten (int64 next);
	void noteTakeEnded (int64 next);
	/** The time the recording's stop asked for (the transport's punch-out;
	 * -1 while none was): a take's losses before it are surely in it. */
	double getStopAskedAt () const { return stopAskedAt.load (std::memory_order_acquire); }
	/** A take placed with its pre-record from engine position first (its
	 * first frame) to punchIn: the root's losses of frames its server never
	 * delivered (KpxProcessRoot::readUnseenLoss) before this recording
	 * started that lie in it are lost from the take too, no silence marking
	 * them: each logged and counted as the pre-record's once, whichever
	 * take found it first, and told (kUnseenBeforeMessage) once. Any
	 * thread but the audio thread. */
	void tellUnseenInPreRecord (int64 first, int64 punchIn);
	/** One such loss in the pre-record: logged, counted and told. */
	void tellUnseenBefore (int64 position, int64 frames);
	/** The losses before the punch-in of this recording (the most one take's
	 * pre-record holds, and the root's losses of frames never delivered
	 * inside the pre-record's reach). */
	int32 countPreRecordLosses () const
	{
		return preRecordCounted.load (std::memory_order_acquire) + unseenBeforeCounted.load (std::memory_order_acquire);
	}
	/** The punch-in time (seconds) of the recording under way, or of the
	 * last one: a track armed while it records begins its take later, and
	 * what its pre-record holds after this time is the recording's own. */
	double getRecordingStart () const { return recordingStart.load (std::memory_order_acquire); }
	/** A take that ran for at least a frame ended without a frame from its
	 * input (its input delivered nothing: the engine did not run, or its
	 * clock stood): logged for every take, told once per recording in a
	 * notice (other takes may record on). Its file holds nothing and goes.
	 * Main thread. */
	void reportEmptyTake (KpxChannelRecord* channel, double seconds);
	int32 countToldEmptyTakes () const { return toldEmptyTakes.load (std::memory_order_acquire); }
	/** Any thread: a take whose header could not be finished (the disk
	 * refused the rewrite). The idle step tells the user once, naming it
	 * (in a notice while takes record on: notifyOngoingWith), and tries
	 * again about once a second until it is finished; the recorder's end
	 * tries a last time, stamped with the origination its stop stamped (a
	 * CmTime's seconds; 0: as the file holds it). */
	void keepUnfinishedTake (const std::string& path, uint32 originated = 0);
	/** Main thread: a take whose name was removed while it recorded (its
	 * folder deleted), written again under its path (rewritten) or lost.
	 * Once no take records, the idle step tells the user once, naming the
	 * folders, the lost ones apart. */
	void keepRemovedTake (const std::string& path, bool rewritten);
	/** The writer's thread: a recording take's name is gone (its folder
	 * removed); the idle step tells it once a recording, in a notice. */
	void noteNameGone () { nameGoneSeen.store (true, std::memory_order_release); }
	int32 countToldRemovedFolders () const { return toldRemovedFolders.load (std::memory_order_acquire); }
	/** Whether a take waiting for room lies on the disk of the folder: one
	 * whose header waits, or one of a removed record folder waiting to be
	 * written again (each looked up by its nearest folder still there; false
	 * where none is). Main thread. */
	bool takesWaitForRoomOnDiskOf (const std::string& folder) const;
	/** The words for a take's file that could not be made in the folder:
	 * kNoRoomBesideWaitingTakesMessage where takes wait for room on its disk
	 * (takesWaitForRoomOnDiskOf), else "Could not create record file!".
	 * Main thread. */
	const char8* couldNotCreateMessageFor (const std::string& folder) const;
	/** Takes still waiting for their header, and messages told of them. */
	int32 countUnfinishedTakes () const;
	/** The paths of those takes, with those the worker thread left
	 * unfinished and the idle step has not taken over yet. Any thread. */
	std::vector<std::string> getUnfinishedTakes () const;
	int32 countToldUnfinishedTakes () const { return toldUnfinishedTakes.load (std::memory_order_acquire); }
	/** How long the idle step waits between tries (1000 ms unless set). */
	void setUnfinishedRetryInterval (int32 ms) { unfinishedRetryMs = ms; }

	double getPreloadSeconds () const { return preloadSeconds.load (std::memory_order_relaxed); }
	void setPreloadSeconds (double seconds);
	void addTimeBuffer (KPXTimeBuffer* buffer);
	void removeTimeBuffer (KPXTimeBuffer* buffer);

	/** Starts the loaders and the preload thread, listens to the transport. */
	bool startEngine ();
	/** Stops them (bounded) and stops listening. */
	void stopEngine ();
	KPXPreloadThread& getPreloadThread () { return preloadThread; }
	float getDiskLoad () const { return preloadThread.getDiskLoad (); }
	bool isDiskOverloaded () const { return preloadThread.hasPendingLoads (); }

	// ---- IKpxPreloadHost ----
	bool hasRoot () override;
	double getSampleRate () override;
	int64 getPlayPosition () override;
	double getPreloadSeconds () override { return preloadSeconds.load (std::memory_order_relaxed); }
	int32 getTransportMode () override;
	bool isRequestedRunning () override;
	bool isPunchedIn () override;
	double getShuttlePosition () override;
	int32 countChannels () override { return int32 (channels.size ()); }
	void placeRecordedTakes () override;
	bool writeRecordedData (int32 channel, int64 nowMs) override;
	bool hasRecordBacklog (int32 channel) override;
	void prefetchChannel (int32 channel) override;
	void prefetchStreaming (int32 channel, int32 step) override;
	KPXTimeBuffer* getStreamingBuffer (int32 channel) override;
	bool isPlaybackChannel (int32 channel) override;
	int32 countExtraBuffers () override { return int32 (timeBuffers.size ()); }
	KPXTimeBuffer* getExtraBuffer (int32 index) override { return timeBuffers[size_t (index)]; }
	int32 countPendingStops () override { return pendingStops.load (std::memory_order_acquire); }
	void queueSplit (int32 channel) override;
	void afterPass () override
	{
		flushRecordErrors ();
		logPlacedTakes ();
	}

	/** How long (seconds of engine time) a recording's takes wait to be
	 * placed together for a take whose input has not delivered the
	 * punch-in yet: well within the rings' headroom, so waiting costs no
	 * pre-record. */
	static constexpr double kPlacementWaitSeconds = 0.2;
	/** The takes of the recording that punched in at start wait to be
	 * placed together (placeRecordedTakes). Any thread. */
	bool holdsPlacement (double start) const;
	/** What the user is told of a take that began later than the others
	 * of its recording (its name and by how much for "%s"). */
	static constexpr const char8* kLateTakeMessage =
	    "Recording: a take began later than the other takes of this recording (its input delivered nothing at "
	    "first): %s.";
	/** A track's input port went from the device while its take records
	 * (the device removed it: its connection holds on a hidden alias
	 * port, which gives silence): the track and the input for "%s". */
	static constexpr const char8* kInputGoneMessage =
	    "Recording: the input of %s went while recording; the take records silence there until it ends.";
	/** Tracks whose input went while their takes record ("\"Bass\" (In 3)",
	 * joined): logged and told while the takes go on (notifyOngoingWith, a
	 * notice that leaves the transport its keys), once for each track; the
	 * caller names only those not told before. Main thread. */
	void reportInputsGone (const std::string& tracks);
	int32 countToldInputsGone () const { return toldInputsGone.load (std::memory_order_acquire); }
	/** The take begins frames later than the others of its recording:
	 * logged for every such take, told once per recording in a notice
	 * (the takes record on). Any thread but the audio thread. */
	void reportLateTake (KpxChannelRecord* channel, int64 frames);
	int32 countToldLateTakes () const { return toldLateTakes.load (std::memory_order_acquire); }
	/** A take of the recording that punched in at start was placed with
	 * frames of pre-record, on whichever path placed it (the pass's
	 * placement of a recording together, a take's own write, a stop's
	 * last write on the main thread). Any thread but the audio thread. */
	void countPlacedTake (double start, int64 frames);
	/** Logs the takes placed since the last call, one line a punch-in
	 * ("N takes of the punch-in at T s placed, ..."): after every pass
	 * and every stop's drop tasks. */
	void logPlacedTakes ();
	/** Takes queued to start whose start the idle step has not carried out
	 * yet: no take is placed meanwhile (any thread). */
	bool hasPendingStarts () const { return pendingStarts.load (std::memory_order_acquire) > 0; }

	/** Delivers an error posted from another thread (main or preload thread,
	 * never under a lock the transport needs). */
	void flushRecordErrors ();

	/** Stands in for the transport when none exists (tests): the shuttle
	 * position and the mode the host answers. */
	std::atomic<int32> modeWithoutTransport {IKpxPreloadHost::kInternal};

private:
	/** The idle step: the losses found since the notice was told or last
	 * counted go into it. */
	void countLossesIntoNotice ();
	/** A first loss several takes found alike (the same frames at the same
	 * position, of one cause): the log names it once, in the line of the
	 * first take that found it, and the takes that found it too in one line
	 * once the recording's takes are done (tellSharedLosses). Writer
	 * threads add to it, the main thread tells; under sharedLossLock. */
	struct SharedLoss
	{
		int64 position = 0, frames = 0;
		GapCause cause = kGapStoodStill;
		bool beforePunchIn = false;
		bool told = false;
		std::vector<KpxChannelRecord*> takes; ///< compared with channels only, never followed
	};
	/** Whether a take found this first loss before (then it is added to it
	 * and logs no line of its own); else it is noted as a new one. */
	bool noteSharedLoss (KpxChannelRecord* channel, int64 position, int64 frames, GapCause cause, bool beforePunchIn);
	/** The first loss of this recording's pre-record told (the message of
	 * its cause), once: below the recording's line where that was told. */
	void tellPreRecordLoss (const char8* message);

	/** Main thread: the line of each first loss more than one take found,
	 * once the recording's takes are all done (now, with force: a new
	 * recording starts); then the losses are forgotten. */
	void tellSharedLosses (bool force);
	/** "Finishing Record..." shown until the drop tasks running end (once
	 * a pass; main thread). */
	void showFinishing ();
	bool finishingShown = false;

	IKpxRecorderCallback* callback;
	KpxProcessRoot* root = nullptr;
	std::vector<KpxChannelRecord*> channels;
	std::vector<KPXTimeBuffer*> timeBuffers;
	std::vector<KpxDropTask> dropTasks;
	std::vector<KpxChannelRecord*> splitList;
	/** Whether splitList holds any (set and cleared under the lock; the idle
	 * step looks without it). */
	std::atomic<bool> splitsQueued {false};
	mutable std::recursive_mutex lock;
	std::atomic<int32> pendingStarts {0};
	std::atomic<int32> pendingStops {0};
	std::atomic<bool> errorReported {false};
	std::atomic<int32> toldErrors {0};
	std::atomic<bool> gapTold {false};
	std::atomic<int32> toldGaps {0};
	/** The losses of this recording, those in the notice so far (0 until
	 * its first is told), and the words it was told in. */
	std::atomic<int32> gapsCounted {0};
	std::atomic<int32> gapsInNotice {0};
	std::atomic<const char8*> gapMessage {nullptr};
	/** The recording's losses of frames never delivered (tellUnseenLosses),
	 * and the root's count of them at the last look (main thread; -1 before
	 * any). */
	std::atomic<int32> unseenCounted {0};
	int64 unseenSeen = -1;
	/** A recording started whose losses of frames never delivered are
	 * still to be placed (main thread), its takes' punch-in (the lowest of
	 * those placed; kNoPosition before), the furthest they wrote and the
	 * furthest one ended at, and the stop asked for (seconds, -1). */
	static constexpr int64 kNoPosition = std::numeric_limits<int64>::min ();
	bool unseenOpen = false;
	std::atomic<int64> takesPunchIn {kNoPosition};
	std::atomic<int64> takesWrittenTo {kNoPosition};
	std::atomic<int64> takesEndedAt {kNoPosition};
	std::atomic<double> stopAskedAt {-1};
	/** The pre-record's losses of this recording, and whether they were told. */
	std::atomic<int32> preRecordCounted {0};
	std::atomic<int32> unseenBeforeCounted {0};
	/** The root's count of losses of frames never delivered when this
	 * recording started, and which of the latest of those (at most
	 * KpxProcessRoot::kUnseenKept) a take's pre-record was found to hold
	 * (under sharedLossLock). */
	int64 unseenAtStart = 0;
	int64 unseenFirstKept = 0; ///< the index unseenInPreRecord[0] stands for
	std::vector<bool> unseenInPreRecord;
	std::atomic<bool> preRecordTold {false};
	std::atomic<double> recordingStart {0};
	std::atomic<const char8*> preRecordMessage {nullptr};
	/** Tells the recording's losses (message, count) in their notice, the
	 * pre-record's line below them once it was told. */
	void tellLosses (const char8* message, int32 count);
	std::atomic<int32> toldInputsGone {0};
	std::atomic<bool> emptyTold {false};
	std::atomic<int32> toldEmptyTakes {0};
	std::atomic<int32> toldUnfinishedTakes {0};
	std::atomic<double> preloadSeconds {2.0};
	mutable std::mutex postedLock;
	std::mutex sharedLossLock;
	std::vector<SharedLoss> sharedLosses;
	/** A first loss was found by a second take: tellSharedLosses has work. */
	std::atomic<bool> sharedLossPending {false};
	/** Takes whose header is not finished yet, those told of, and when the
	 * idle step last tried (steady milliseconds). */
	/** Main thread: the folders of takes keepRemovedTake heard of, not told yet. */
	std::vector<std::string> removedFolders, lostFolders;
	std::atomic<int32> toldRemovedFolders {0};
	std::atomic<bool> nameGoneSeen {false};
	/** Main thread: the notice of a removed folder was given this recording. */
	bool nameGoneTold = false;
	/** Main thread: tells the folders of the recording takes whose names are gone. */
	void tellNamesGone ();
	/** Main thread: tells of removedFolders and lostFolders once no take records. */
	void tellRemovedFolders ();
	/** Main thread: tells the takes of removed folders being written again
	 * on the worker, and those waiting for room (and tries those again). */
	void tellRewritesOnWorker ();
	std::vector<std::string> writingToldFor, roomToldFor;
	int64 lastRoomTry = 0; ///< steady milliseconds
	mutable std::mutex unfinishedLock;
	/** A stop's next takes could not all be made ready, untold: the words
	 * to tell (couldNotCreateMessageFor), once a recording; null: none (main
	 * thread). */
	const char8* preparationRefused = nullptr;
	std::atomic<bool> preparationTold {false}; ///< cleared by startRecording (the transport's thread)
	std::vector<std::string> unfinishedTakes;
	std::vector<uint32> unfinishedStamps; ///< beside unfinishedTakes, one each
	std::vector<std::string> toldUnfinished;
	/** Whether unfinishedTakes holds any (set and cleared under its lock). */
	std::atomic<bool> unfinishedKept {false};
	int64 unfinishedTried = 0;
	int32 unfinishedRetryMs = 1000;
	/** Main thread: tries the unfinished takes again (at most once a second,
	 * at once for new ones) and tells of those newly left unfinished; last:
	 * at once, telling nothing (the recorder's end). */
	void retryUnfinishedTakes (bool last);
	std::string postedMessage;
	std::string lastTold;
	/** Set under postedLock after postedMessage; read first without it. */
	std::atomic<bool> errorPosted {false};
	bool listening = false;
	/** startEngine installed the edits' preparation (stopEngine removes it). */
	bool preparesEdits = false;
	std::atomic<bool> lateTold {false};
	std::atomic<int32> toldLateTakes {0};
	/** Preload thread: the starts whose takes wait to be placed together,
	 * each with the engine position its wait began at. */
	std::vector<std::pair<double, int64>> awaitedStarts;
	std::vector<std::pair<double, int64>> awaitedBefore;
	/** The starts held now (the first few; any thread reads them). */
	static constexpr int32 kHeldStarts = 4;
	std::atomic<double> heldStarts[kHeldStarts] {};
	std::atomic<int32> heldCount {0};
	/** The takes a pass places together (preload thread). */
	struct Placing
	{
		KpxChannelRecord* channel;
		double start;
		int64 preRecord;
	};
	std::vector<Placing> placing;
	/** The takes placed since the last log line, by punch-in. */
	struct PlacedTakes
	{
		double start;
		int32 takes;
		int64 least;
		int64 most;
	};
	std::mutex placedLock;
	std::vector<PlacedTakes> placedTakes;
	std::atomic<bool> placedSince {false};
	KPXPreloadThread preloadThread;

	void queueTask (KpxChannelRecord* channel, bool isStart, double time, bool punchOut = false);
	/** Takes the channel's queued start tasks away (disarmed before they
	 * ran); false when none was queued. Lock held. */
	bool cancelQueuedStart (KpxChannelRecord* channel);
	void tell (const char8* message);
};
