// Record time of the audio system: how many minutes can still be recorded
// on the volumes the recording channels write to, the current and total
// recording time, the recorder's callbacks (recordings started and
// stopped), the disk-full refusal and abort, and whether a record folder
// may hold WAVE files beyond 4 GB.
//
// The file system is reached through KpxRecordVolumes (volume root, free
// bytes, the 4 GB test, the clock), which tests replace with a scripted one.
//
// Threads: everything on the main thread except recordStartStop, which the
// recorder may call from the thread that starts and stops recordings: the
// count of recording channels changes by atomic adds only, and the start
// time and totals are written only at the first start and the last stop.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <vector>

class FNPath;
class FPath;
class String;

/** The file system as the record time asks it. */
class KpxRecordVolumes
{
public:
	virtual ~KpxRecordVolumes () = default;
	/** The root folder of the volume holding the path; null when none (the
	 * caller releases it). */
	virtual FNPath* getVolumeRoot (const FPath& path);
	/** Free bytes of the volume; false when it does not answer. */
	virtual bool getFreeBytes (const FPath& volumeRoot, uint64& freeBytes);
	/** Whether the volume holding the folder takes files larger than 4 GB
	 * (FAT volumes do not). */
	virtual bool holdsLargeFiles (const FPath& folder);
	/** A clock in milliseconds (CLOCK_MONOTONIC). */
	virtual int64 getMilliseconds ();

	/** The program's file system. */
	static KpxRecordVolumes& system ();
};

/** One audio channel as the record time counts it. */
struct KpxRecordChannel
{
	const FNPath* folder = nullptr; ///< its own record folder; null: the device's
	int32 channels = 0;             ///< the channel count of its recording stream
	bool armed = false;             ///< record enabled
	/** Disk bytes its take holds reserved ahead of its frames: taken from the
	 * volume's free space, free for the take's frames all the same. */
	int64 reservedBytes = 0;
};

class KpxRecordTime
{
public:
	/** Flags. */
	enum Flags : int32
	{
		kRecordingFinished = 0x0020,
		kRecordTimeStale = 0x0080,
		kRecordingTimeChanged = 0x0400,
		kLargeRecordFiles = 0x0800,
		kLiveRecordTimeMode = 0x1000,
	};
	/** Unknown remaining minutes (nothing computed yet). */
	static constexpr int32 kUnknown = -1;
	/** How often the time is checked, recording or not. */
	static constexpr int32 kCheckIntervalMs = 15000;

	explicit KpxRecordTime (KpxRecordVolumes* volumes = nullptr);
	~KpxRecordTime ();
	KpxRecordTime (const KpxRecordTime&) = delete;

	void setVolumes (KpxRecordVolumes* volumes) { this->volumes = volumes ? volumes : &KpxRecordVolumes::system (); }
	/** The device's record folder (a reference is kept; null: none). The
	 * time goes stale and the large-file permission follows the volume. */
	void setRecordFolder (FNPath* folder);
	FNPath* getRecordFolder () const { return recordFolder; }
	/** Bits per sample (bytes: bits / 8 toward zero), rate and pull factor. */
	void setFormat (int32 bitDepth, double sampleRate, double pullFactor);

	/** Recomputes the remaining minutes from the channels; answers true
	 * when the recording must be aborted because the disk is full (checkAbort,
	 * channels recording and 1 minute or less). Main thread. */
	bool update (const std::vector<KpxRecordChannel>& channels, bool checkAbort);
	/** Whether the idle step should update now: the time is stale, or the
	 * last check is 15 s old (recording or not; 1 s while less than 2
	 * minutes are left and nothing records). */
	bool isUpdateDue () const;
	/** The volumes' clock (ms): moves whether or not the transport runs. */
	int64 getClockMilliseconds () const { return volumes->getMilliseconds (); }
	/** While less than 2 minutes are left and nothing records the idle
	 * step reads the disk this often: a punch-in off the main thread answers from the figure
	 * alone, so room made counts within this. */
	static constexpr int32 kExhaustedCheckIntervalMs = 1000;
	/** Any thread (written by update alone, on the main thread). */
	int32 getRemainingMinutes () const { return remainingMinutes.load (std::memory_order_acquire); }
	/** Less than 2 minutes left: the recorder refuses to start (callers on
	 * the main thread update a stale time first). Any thread. */
	bool isRecordTimeExhausted () const
	{
		const int32 minutes = getRemainingMinutes ();
		return minutes != kUnknown && minutes < 2;
	}

	/** A recording of a channel started or stopped at a time (seconds);
	 * answers the count of recording channels before. Any thread. */
	int32 recordStartStop (bool started, double time);
	int32 countRecordingChannels () const { return recording.load (std::memory_order_acquire); }
	/** The idle step: while recording, the current recording time follows the clock. */
	void setCurrentTime (double time);
	double getCurrentSeconds () const { return currentSeconds; }
	double getTotalSeconds () const { return totalSeconds; }
	/** A project went away: the total starts again. */
	void resetTotal ();

	int32 getFlags () const { return flags.load (std::memory_order_acquire); }
	void setFlag (int32 flag, bool on);
	/** Takes (reads and clears) the flags given. */
	int32 takeFlags (int32 mask) { return flags.fetch_and (~mask, std::memory_order_acq_rel) & mask; }

	/** Whether recordings may write files beyond 4 GB: the preference (flag
	 * 0x0800), unless the record folder's volume cannot hold them. */
	bool isLargeRecordFileAllowed () const;
	/** Sets the preference and hands the permission to the WAVE writer;
	 * answers the permission. */
	bool setLargeRecordFiles (bool on);

	/** "%d h  %02d m" (translated; two blanks before the minutes), the
	 * record panel's words; an unknown time shows "-- h  -- m". */
	static void formatRemaining (int32 minutes, String& text);
	/** "%d:%.2d:%.2d" of the seconds rounded half away from zero. */
	static void formatRecordingTime (double seconds, String& text);
	/** The minutes a volume holds: free bytes / (channels × bytes per
	 * sample) / rate / 60, truncated; channels 0 count as 1. */
	static int32 minutesFor (uint64 freeBytes, int32 channels, int32 bitDepth, double rate);

private:
	KpxRecordVolumes* volumes;
	FNPath* recordFolder = nullptr;
	int32 bitDepth = 24;
	double sampleRate = 44100;
	double pullFactor = 1;
	std::atomic<int32> remainingMinutes {kUnknown};
	int64 lastCheck = 0;
	bool folderHoldsLargeFiles = true;
	std::atomic<int32> flags {kRecordTimeStale | kLargeRecordFiles};
	std::atomic<int32> recording {0};
	double startTime = 0;
	double currentSeconds = 0;
	double totalSeconds = 0;
};
