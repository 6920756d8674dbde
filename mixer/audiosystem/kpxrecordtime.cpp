// Record time of the audio system (see the header).
#include "mixer/audiosystem/kpxrecordtime.h"

#include "audioformats/files/wavefile.h"
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

/** The statfs magic of FAT volumes (msdos, vfat), which hold no file of
 * 4 GB or more. */
constexpr uint32 kFatMagic = 0x4d44;

/** One volume and the channels that record to it. */
struct DriveChannels
{
	FNPath* volume = nullptr; ///< counted
	int32 channels = 0;
	uint64 reserved = 0; ///< bytes its takes reserved ahead of their frames
};

} // namespace

//------------------------------------------------------------------------
// KpxRecordVolumes
//------------------------------------------------------------------------

FNPath* KpxRecordVolumes::getVolumeRoot (const FPath& path)
{
	return FNFileSystem::instance ().getVolumeRoot (path);
}

bool KpxRecordVolumes::getFreeBytes (const FPath& volumeRoot, uint64& freeBytes)
{
	return FNFileSystem::instance ().getVolumeSpace (volumeRoot, &freeBytes, nullptr);
}

bool KpxRecordVolumes::holdsLargeFiles (const FPath& folder)
{
	// A volume whose kind cannot be read is taken to hold them: the format
	// then writes RF64 as asked.
	return FNFileSystem::getVolumeFormat (folder) != kFatMagic;
}

int64 KpxRecordVolumes::getMilliseconds ()
{
	timespec now {};
	clock_gettime (CLOCK_MONOTONIC, &now);
	return static_cast<int64> (now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

KpxRecordVolumes& KpxRecordVolumes::system ()
{
	static KpxRecordVolumes volumes;
	return volumes;
}

//------------------------------------------------------------------------
// KpxRecordTime
//------------------------------------------------------------------------

KpxRecordTime::KpxRecordTime (KpxRecordVolumes* volumes) : volumes (volumes ? volumes : &KpxRecordVolumes::system ()) {}

KpxRecordTime::~KpxRecordTime ()
{
	if (recordFolder)
		recordFolder->release ();
}

void KpxRecordTime::setRecordFolder (FNPath* folder)
{
	setFlag (kRecordTimeStale, true);
	if (folder)
		folder->addRef ();
	if (recordFolder)
		recordFolder->release ();
	recordFolder = folder;
	folderHoldsLargeFiles = !folder || volumes->holdsLargeFiles (*folder);
	setLargeRecordFilesAllowed (isLargeRecordFileAllowed ());
}

bool KpxRecordTime::setLargeRecordFiles (bool on)
{
	setFlag (kLargeRecordFiles, on);
	setLargeRecordFilesAllowed (isLargeRecordFileAllowed ());
	return isLargeRecordFileAllowed ();
}

void KpxRecordTime::setFormat (int32 depth, double rate, double pull)
{
	bitDepth = depth;
	sampleRate = rate;
	pullFactor = pull;
	setFlag (kRecordTimeStale, true);
}

void KpxRecordTime::setFlag (int32 flag, bool on)
{
	if (on)
		flags.fetch_or (flag, std::memory_order_acq_rel);
	else
		flags.fetch_and (~flag, std::memory_order_acq_rel);
}

bool KpxRecordTime::isLargeRecordFileAllowed () const
{
	return (getFlags () & kLargeRecordFiles) != 0 && folderHoldsLargeFiles;
}

int32 KpxRecordTime::minutesFor (uint64 freeBytes, int32 channels, int32 depth, double rate)
{
	const uint64 bytesPerSample = depth > 0 ? static_cast<uint64> (depth / 8) : 0;
	const uint64 frameBytes = static_cast<uint64> (channels > 0 ? channels : 1) * bytesPerSample;
	if (frameBytes == 0 || !(rate > 0))
		return 0x7FFFFFFF;
	const double minutes = static_cast<double> (freeBytes / frameBytes) / rate / 60.0;
	return minutes >= 2147483647.0 ? 0x7FFFFFFF : static_cast<int32> (minutes);
}

bool KpxRecordTime::update (const std::vector<KpxRecordChannel>& channels, bool checkAbort)
{
	if (!recordFolder)
		return false;
	bool anyArmed = false;
	for (const KpxRecordChannel& channel : channels)
		anyArmed = anyArmed || channel.armed;
	const bool countAll = (getFlags () & kLiveRecordTimeMode) != 0 && !anyArmed;

	std::vector<DriveChannels> drives;
	int32 widest = 1;
	for (const KpxRecordChannel& channel : channels)
	{
		if (channel.channels <= 0)
			continue;
		if (!countAll && !channel.armed)
		{
			widest = std::max (widest, channel.channels);
			continue;
		}
		const FNPath* folder = channel.folder ? channel.folder : recordFolder;
		FNPath* root = volumes->getVolumeRoot (*folder);
		if (!root)
			continue;
		DriveChannels* found = nullptr;
		for (DriveChannels& drive : drives)
			if (drive.volume->isEqual (root))
				found = &drive;
		if (found)
			root->release ();
		else
			found = &drives.emplace_back (DriveChannels {root, 0});
		found->channels += channel.channels;
		found->reserved += uint64 (std::max<int64> (channel.reservedBytes, 0));
	}
	if (drives.empty ())
		if (FNPath* root = volumes->getVolumeRoot (*recordFolder))
			drives.push_back ({root, widest});

	bool answered = false;
	int32 result = 0;
	for (DriveChannels& drive : drives)
	{
		uint64 freeBytes = 0;
		if (volumes->getFreeBytes (*drive.volume, freeBytes))
		{
			// A take's file reserves space ahead of its frames (about a
			// minute of a mono track): counted as used, every recording
			// would be aborted that minute early, one at two minutes left at
			// once.
			freeBytes += drive.reserved;
			const int32 minutes = minutesFor (freeBytes, drive.channels, bitDepth, sampleRate * pullFactor);
			// A full volume stays the answer, whatever the others hold.
			if (!answered || (result > 0 && minutes < result))
				result = minutes;
			answered = true;
		}
		drive.volume->release ();
	}
	setFlag (kRecordTimeStale, false);
	lastCheck = volumes->getMilliseconds ();
	if (!answered)
		return false;
	remainingMinutes.store (result, std::memory_order_release);
	return result <= 1 && countRecordingChannels () > 0 && checkAbort;
}

bool KpxRecordTime::isUpdateDue () const
{
	if (getFlags () & kRecordTimeStale)
		return true;
	// Stopped too: the time shown before a recording is the engineer's guide
	// to whether the disk holds the set, and other programs fill or empty it
	// meanwhile (it was read again only when an arming changed).
	// Refusing a Record, more often: a punch-in off the main thread reads
	// only the figure this keeps. (While recording, the abort's pace.)
	const bool refusing = isRecordTimeExhausted () && countRecordingChannels () == 0;
	const int64 interval = refusing ? kExhaustedCheckIntervalMs : kCheckIntervalMs;
	return volumes->getMilliseconds () - lastCheck > interval;
}

int32 KpxRecordTime::recordStartStop (bool started, double time)
{
	setFlag (started ? (kRecordingTimeChanged | kRecordTimeStale)
	                 : (kRecordingTimeChanged | kRecordTimeStale | kRecordingFinished),
	         true);
	const int32 before = recording.fetch_add (started ? 1 : -1, std::memory_order_acq_rel);
	if (started && before == 0)
		startTime = time;
	else if (!started && before == 1)
	{
		totalSeconds += time - startTime;
		currentSeconds = 0;
	}
	return before;
}

void KpxRecordTime::setCurrentTime (double time)
{
	if (countRecordingChannels () > 0)
	{
		currentSeconds = time - startTime;
		setFlag (kRecordingTimeChanged, true);
	}
}

void KpxRecordTime::resetTotal ()
{
	if (totalSeconds != 0)
	{
		totalSeconds = 0;
		setFlag (kRecordingTimeChanged, true);
	}
}

void KpxRecordTime::formatRemaining (int32 minutes, String& text)
{
	// Before the first computation (or without a record folder) the time is
	// unknown, which is not a negative minute.
	if (minutes < 0)
		text.assign ("-- h  -- m");
	else
		text.formatWide (getTranslatedLiteral ("%d h  %02d m"), minutes / 60, minutes % 60);
}

void KpxRecordTime::formatRecordingTime (double seconds, String& text)
{
	const double rounded = std::round (seconds);
	const int64 whole = std::isfinite (rounded) && std::fabs (rounded) < 1e15 ? static_cast<int64> (rounded) : 0;
	const int64 magnitude = whole < 0 ? -whole : whole;
	text.format ("%s%lld:%.2d:%.2d", whole < 0 ? "-" : "", static_cast<long long> (magnitude / 3600),
	             static_cast<int> (magnitude / 60 % 60), static_cast<int> (magnitude % 60));
}
