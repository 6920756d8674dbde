#include "engine/record/kpxchannelrecord.h"

#include "engine/record/iaudiorecordnamehandler.h"

#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/iaudiochannel.h"
#include "audioformats/streams/iaudiosegment.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/takerecovery.h"
#include "audioformats/media/mediaattributes.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "core/feventcount.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "core/nativetext.h"
#include "core/fthread.h"
#include "core/fworkerthread.h"
#include "core/iptr.h"
#include "objects/cmtime.h"
#include "storage/fnpath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char8* kTooManyTracks = "Recording Error: Too many tracks recording.";
constexpr const char8* kDiskWriteError = KpxChannelRecord::kDiskWriteErrorMessage;
constexpr const char8* kDriverNotRunning = "Recording Error: QDRV driver is not running.";
constexpr const char8* kCouldNotCreate = KpxChannelRecord::kCouldNotCreateMessage;
constexpr const char8* kChannelMismatch = "Can't record: Record File to Input Bus channel count mismatch!";

int64 nowMs ()
{
	return hostTimeNanoseconds () / 1000000;
}

/** A name every file system takes: separators, reserved and control
 * characters become "_", blanks and dots at the ends go. */
std::string legalName (const std::string& name)
{
	std::string out;
	for (unsigned char c : name)
		out += (c < 0x20 || std::string ("/\\:*?\"<>|").find (char (c)) != std::string::npos) ? '_' : char (c);
	const size_t first = out.find_first_not_of (" .");
	const size_t last = out.find_last_not_of (" .");
	return first == std::string::npos ? std::string () : out.substr (first, last - first + 1);
}

bool fileExists (const std::string& path)
{
	std::error_code error;
	return std::filesystem::exists (path, error);
}

std::atomic<int64> takeFrameLimit{0};

} // namespace

void KpxChannelRecord::setTakeFrameLimit (int64 frames)
{
	takeFrameLimit.store (std::max<int64> (frames, 0), std::memory_order_release);
}

KpxChannelRecord::KpxChannelRecord (KPXRecorder* recorder) : recorder (recorder) {}

KpxChannelRecord::~KpxChannelRecord ()
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	endTake (false);
	if (isRecording ())
		closeFile (true);
	else
		discardRecordFile (true);
	handFinishToWorker ();
}

void KpxChannelRecord::setState (int32 bits, bool on)
{
	// A stop, a split, a new take or a failure: the pass looks at once.
	quietUntil.store (0, std::memory_order_relaxed);
	if (on)
		state.fetch_or (bits, std::memory_order_acq_rel);
	else
		state.fetch_and (~bits, std::memory_order_acq_rel);
}

bool KpxChannelRecord::hasRecordFailed () const
{
	return hasState (kRecordFailed) || (recorder && recorder->isAborting () && !hasState (kEndsWithDevice));
}

double KpxChannelRecord::getEngineSampleRate () const
{
	return recorder ? recorder->settings.sampleRate : 44100.0;
}

bool KpxChannelRecord::getFirstFrameTime (double& seconds) const
{
	const bool valid = firstFrameTime != kUnplaced;
	seconds = valid ? firstFrameTime : 0;
	return valid;
}

bool KpxChannelRecord::getOrigination (uint32& moment) const
{
	// No record lock: the journal asks every tick for every take, and the
	// writer holds the lock while it writes. The first frame's time is
	// final once placed (released after it); the start and the moment it
	// began are the main thread's, as the journal is.
	if (!placed.load (std::memory_order_acquire) || firstFrameTime == kUnplaced || beganUtc <= 0)
		return false;
	// Counted back in UTC and then read on the system's clock: a pre-record
	// across a daylight-saving change reads the clock as it was then.
	moment = broadcastMomentBefore (beganUtc, recordStart - firstFrameTime).getValue ();
	return true;
}

bool KpxChannelRecord::getOriginationUtc (int64& seconds) const
{
	uint32 local = 0;
	if (!getOrigination (local))
		return false;
	// Less the same whole seconds as the local moment.
	seconds = beganUtc - broadcastSecondsBefore (recordStart - firstFrameTime);
	return true;
}

std::string KpxChannelRecord::getPreparedPath () const
{
	return file ? filePath : std::string ();
}

void KpxChannelRecord::setInputBus (KpxOpRecorder* bus)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	// A take whose stop is queued for the idle step still writes its frames
	// up to the stop from the ring it recorded from: the new input is
	// taken once it ended (stopRecording), the old ring held alive till
	// then. Waited for here, inside the user's pick of another input, the
	// stop held the main thread until the device delivered the stop's
	// frame (a second on a device the main thread steps).
	if (isRecording () && hasState (kStopRequested) && bus != inputBus)
	{
		if (!inputPending)
			inputKept = IPtr<FUnknown>::share (static_cast<FUnknown*> (inputBus));
		inputPending = true;
		pendingInput = bus;
		pendingKept = IPtr<FUnknown>::share (static_cast<FUnknown*> (bus));
		return;
	}
	inputPending = false;
	pendingInput = nullptr;
	pendingKept = nullptr;
	inputKept = nullptr;
	inputBus = bus;
	quietUntil.store (0, std::memory_order_relaxed);
}

void KpxChannelRecord::takePendingInput ()
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!inputPending)
		return;
	inputBus = pendingInput;
	inputPending = false;
	pendingInput = nullptr;
	quietUntil.store (0, std::memory_order_relaxed);
	// Released outside no lock of the ring's: the bus goes with its last owner.
	IPtr<FUnknown> old = std::move (inputKept);
	pendingKept = nullptr;
}

//------------------------------------------------------------------------
// Names and files (main thread)

void KpxChannelRecord::setRecordName (const std::string& name, int32 number)
{
	std::string text = legalName (name);
	// At most 32 characters, cut before a character's first byte: the name
	// is UTF-8, and a cut inside a character left every take's file name
	// with a broken character at its end.
	for (size_t at = 0, characters = 0; at < text.size (); at++)
		if ((static_cast<unsigned char> (text[at]) & 0xC0) != 0x80 && ++characters > 32)
		{
			text.resize (at);
			break;
		}
	std::replace (text.begin (), text.end (), '.', '_');
	if (number >= 0)
	{
		char prefix[16];
		std::snprintf (prefix, sizeof prefix, "%02d - ", number);
		text = prefix + text;
	}
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	recordName = text;
	takeNumber = 0;
	if (!isRecording () && file)
	{
		discardRecordFile (false);
		prepareRecordFile ();
	}
}

bool KpxChannelRecord::setRecordFolder (const std::string& folder)
{
	std::error_code error;
	if (!folder.empty () && !std::filesystem::is_directory (folder, error))
		return false;
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	recordFolder = folder;
	if (!isRecording ())
	{
		takeNumber = 0;
		if (file)
		{
			discardRecordFile (false);
			prepareRecordFile ();
		}
	}
	return true;
}

namespace {

IAudioRecordNameHandler* gRecordNameHandler = nullptr;

} // namespace

bool KpxChannelRecord::setRecordNameHandler (IAudioRecordNameHandler* handler)
{
	if (gRecordNameHandler && gRecordNameHandler != handler)
		return false;
	gRecordNameHandler = handler;
	return true;
}

void KpxChannelRecord::removeRecordNameHandler (IAudioRecordNameHandler* handler)
{
	if (gRecordNameHandler == handler)
		gRecordNameHandler = nullptr;
}

IAudioRecordNameHandler* KpxChannelRecord::getRecordNameHandler ()
{
	return gRecordNameHandler;
}

std::string KpxChannelRecord::fitFileName (const std::string& name, const std::string& extension)
{
	if (name.size () + extension.size () <= kMaxFileNameBytes)
		return name;
	// The take suffix stays whole: only the text before it is cut.
	size_t suffix = name.size ();
	while (suffix > 0 && name[suffix - 1] >= '0' && name[suffix - 1] <= '9')
		suffix--;
	if (suffix > 0 && suffix < name.size () && name[suffix - 1] == '_')
		suffix--;
	else
		suffix = name.size ();
	const std::string tail = name.substr (suffix);
	const size_t room = kMaxFileNameBytes > extension.size () + tail.size ()
	                        ? kMaxFileNameBytes - extension.size () - tail.size ()
	                        : 0;
	size_t cut = std::min (room, suffix);
	// Never inside a character: back off over UTF-8 continuation bytes.
	while (cut > 0 && cut < suffix && (static_cast<unsigned char> (name[cut]) & 0xC0) == 0x80)
		cut--;
	return name.substr (0, cut) + tail;
}

std::string KpxChannelRecord::getNextTakeFolder () const
{
	return !recordFolder.empty () ? recordFolder : recorder ? recorder->settings.folder : "";
}

std::string KpxChannelRecord::makeRecordFilePath ()
{
	const std::string folder = getNextTakeFolder ();
	if (folder.empty ())
		return {};
	takeNumber++;
	std::string name;
	if (IAudioRecordNameHandler* handler = gRecordNameHandler)
	{
		String track;
		nativeBytesToText (recordName.c_str (), track);
		char16 buffer[IAudioRecordNameHandler::kBufferLength] = {};
		if (handler->getRecordFileName (track.text16 (), takeNumber, buffer) == 0)
		{
			buffer[IAudioRecordNameHandler::kBufferLength - 1] = 0;
			std::vector<char8> bytes;
			if (textToNativeBytes (ConstString (buffer), bytes))
				name = legalName (bytes.data ());
		}
	}
	if (name.empty ())
	{
		char take[16];
		std::snprintf (take, sizeof take, "_%02d", takeNumber);
		name = recordName + take;
	}
	const std::string extension = ".wav";
	return (std::filesystem::path (folder) / (fitFileName (name, extension) + extension)).string ();
}

bool KpxChannelRecord::prepareRecordFile (bool told)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (file)
		return true;
	if (!inputBus)
		return false;
	const int32 channels = inputBus->getChannelCount ();
	if (channels < 1)
		return false;
	std::string path;
	for (int32 tries = 0; tries < 10000; tries++)
	{
		path = makeRecordFilePath ();
		if (path.empty ())
			return false;
		if (!fileExists (path) && !(gRecordNameHandler && gRecordNameHandler->isPathHeld (path.c_str ())))
			break;
		path.clear ();
	}
	if (path.empty ())
		return false;

	const KpxRecordSettings defaults;
	const KpxRecordSettings& settings = recorder ? recorder->settings : defaults;
	// The path is UTF-8: widened as such, the file gets the very name that
	// is later checked and deleted by its bytes.
	String wide;
	if (!wide.assignUtf8 (path.c_str ()))
	{
		if (told)
			fail (recorder ? recorder->couldNotCreateMessageFor (getNextTakeFolder ()) : kCouldNotCreate);
		return false;
	}
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	auto made = adoptPtr (new AudioFile (native.get (), true));
	made->setSampleRate (static_cast<float> (settings.nominalRate));
	made->setChannelCount (channels);
	made->setSampleSize (settings.sampleSize);
	if (settings.sampleSize == 32)
		made->setSampleFormat (2);
	made->setChunkEnabled ("BWF", true);
	made->setChunkEnabled ("IXML", true);
	// The take's broadcast-wave texts (description, originator, reference)
	// come from the process-wide defaults; its record date is stamped anew
	// when the take begins (the file waits for it, maybe for hours).
	fillBroadcastDefaults (&made->getAttributes ());
	// The file exists on disk from now on, so that a take starts at once.
	AudioAccessStream* stream = made->createSampleStream (kAudioOpenReadWrite);
	if (!stream)
	{
		if (told)
			fail (recorder ? recorder->couldNotCreateMessageFor (getNextTakeFolder ()) : kCouldNotCreate);
		return false;
	}
	// Its header goes to the system at once: a process that dies before
	// the take leaves a readable file of no frames, never an empty one.
	stream->refresh (false);
	// Space is reserved ahead of the frames in large steps, so the disk
	// finds the take's room once a minute or so instead of at every write;
	// closing the file (stop, error, device loss, quit) gives back the rest.
	stream->setAllocationStep (AudioAccessStream::kTakeAllocationStep);
	file = made.detach ();
	maxFileFrames = -1;
	sampleStream = stream;
	filePath = path;
	accessor = makeFloatAccessor (sampleStream, channels);
	file->setModified (true);
	return true;
}

bool KpxChannelRecord::discardRecordFile (bool stepBack)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!file)
		return true;
	if (!stepBack && isRecording ())
		return false;
	const std::string path = filePath;
	closeFile (false);
	std::error_code error;
	std::filesystem::remove (path, error);
	if (stepBack && takeNumber > 0)
		takeNumber--;
	return true;
}

bool KpxChannelRecord::resetTakes ()
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	takeNumber = 0;
	if (!file)
		return false;
	discardRecordFile (false);
	return prepareRecordFile ();
}

bool KpxChannelRecord::refreshBroadcastTexts ()
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!file || !isRecording ())
		return false;
	// The worker's refresh may be writing the header from the attributes:
	// it ends first (the writer queues no other while the lock is held).
	settleRefresh ();
	fillBroadcastTexts (&file->getAttributes ());
	return true;
}

namespace {

/** Files handed to the worker and not finished yet, and all handed so far. */
std::atomic<int32> pendingCloses {0};
std::atomic<int32> workerCloses {0};
/** Signalled as the worker finishes a file or ends a try of the takes
 * waiting for room: the threads waiting for either sleep on it. */
FEventCount workerSettled;

/** Files the worker could not finish (a header the disk refused), kept for
 * the recorder's idle step, which tells the user and tries them again. */
std::mutex workerUnfinishedLock;
std::vector<std::pair<std::string, uint32>> workerUnfinished;
/** Whether the list holds any: the idle step looks here first, without the
 * lock (set and cleared under it). */
std::atomic<bool> workerLeftUnfinished {false};
/** Takes the worker found without their name (their folder removed while
 * they recorded), each with whether it was written under it again: kept
 * for the recorder's idle step, which tells the user (under the same lock). */
std::vector<std::pair<std::string, bool>> workerRemoved;
std::atomic<bool> workerLeftRemoved {false};
/** Takes of a removed folder whose volume had no room to write them again:
 * the descriptor that still reaches their bytes and the path, kept until
 * there is room (under the same lock); how many, and whether a try of them
 * is on the worker. */
std::vector<std::pair<int32, std::string>> takesAwaitingRoom;
std::atomic<int32> takesAwaitingRoomCount {0};
std::atomic<bool> roomTryQueued {false};
/** Takes of a removed folder a stop handed to the worker to be written
 * again, not done yet (under the same lock), and how many. */
std::vector<std::string> rewritesUnderWay;
std::atomic<int32> rewritesUnderWayCount {0};

/** Writes a removed take again from its descriptor (any thread but the
 * audio thread): written or lost it goes to workerRemoved (or the keeper),
 * without room it waits in takesAwaitingRoom, its descriptor kept. A take
 * already waiting there (listed) stays listed while it is tried, and leaves
 * the list in the same step it goes to workerRemoved: a quit asked during
 * a try counts it, and it is never in neither. */
void writeRemovedTakeAgain (int32 descriptor, const std::string& path, KPXRecorder* keeper, bool listed = false)
{
	bool noRoom = false;
	const bool rewritten = rewriteRemovedTake (descriptor, path, &noRoom);
	const bool waits = !rewritten && noRoom;
	if (waits)
		std::fprintf (stderr, "recording: no room to write the take \"%s\" again; kept until there is\n", path.c_str ());
	else if (keeper)
		keeper->keepRemovedTake (path, rewritten);
	{
		std::lock_guard<std::mutex> guard (workerUnfinishedLock);
		if (listed && !waits)
		{
			const auto found = std::find (takesAwaitingRoom.begin (), takesAwaitingRoom.end (), std::pair (descriptor, path));
			if (found != takesAwaitingRoom.end ())
				takesAwaitingRoom.erase (found);
			takesAwaitingRoomCount.store (int32 (takesAwaitingRoom.size ()), std::memory_order_release);
		}
		if (waits && !listed)
		{
			takesAwaitingRoom.emplace_back (descriptor, path);
			takesAwaitingRoomCount.store (int32 (takesAwaitingRoom.size ()), std::memory_order_release);
		}
		else if (!waits && !keeper)
		{
			workerRemoved.emplace_back (path, rewritten);
			workerLeftRemoved.store (true, std::memory_order_release);
		}
	}
	if (!waits)
	{
		// Closed once off the list: a size asked of it meanwhile reads this
		// descriptor, never one the number was given again.
		::close (descriptor);
		std::fprintf (stderr, "recording: the take \"%s\" lost its name while recording: %s\n", path.c_str (),
		              rewritten ? "written again under it" : "it could not be written again");
	}
}

/** The take at the path is no longer being written again on the worker
 * (done, waiting for room, or never begun: its descriptor could not be
 * kept). */
void forgetRewriteUnderWay (const std::string& path)
{
	if (rewritesUnderWayCount.load (std::memory_order_acquire) == 0)
		return;
	std::lock_guard<std::mutex> guard (workerUnfinishedLock);
	if (auto found = std::find (rewritesUnderWay.begin (), rewritesUnderWay.end (), path); found != rewritesUnderWay.end ())
	{
		rewritesUnderWay.erase (found);
		rewritesUnderWayCount.store (int32 (rewritesUnderWay.size ()), std::memory_order_release);
	}
}

/** Tries the takes waiting for room once more (see writeRemovedTakeAgain). */
class TryTakesAwaitingRoom : public FWorkClass
{
public:
	TryTakesAwaitingRoom () { pendingCloses.fetch_add (1, std::memory_order_acq_rel); }
	void execute (int64) override { run (); }
	void dispose () override
	{
		run ();
		delete this;
	}

private:
	bool done = false;
	void run ()
	{
		if (std::exchange (done, true))
			return;
		// A copy: each stays listed while it is tried (a keep waits for
		// this try's end, and no try runs beside a keep).
		std::vector<std::pair<int32, std::string>> waiting;
		{
			std::lock_guard<std::mutex> guard (workerUnfinishedLock);
			waiting = takesAwaitingRoom;
		}
		for (const auto& [descriptor, path] : waiting)
			writeRemovedTakeAgain (descriptor, path, nullptr, true);
		roomTryQueued.store (false, std::memory_order_release);
		pendingCloses.fetch_sub (1, std::memory_order_acq_rel);
		workerSettled.signal ();
	}
};

/** Finishes a take file on the worker thread: its frames synced, the header
 * stating them, then closed. A job the worker drops without running
 * (terminated with it queued) finishes the file where it is disposed, so a
 * take is never left unfinished. */
class FinishTakeFile : public FWorkClass
{
public:
	FinishTakeFile (AudioAccessor* accessor, AudioAccessStream* stream, AudioFile* file, std::string path,
	                std::shared_ptr<std::atomic<bool>> released)
	: accessor (accessor), stream (stream), file (file), path (std::move (path)), released (std::move (released))
	{
		pendingCloses.fetch_add (1, std::memory_order_acq_rel);
	}
	void execute (int64) override { finish (); }
	void dispose () override
	{
		finish ();
		delete this;
	}

private:
	AudioAccessor* accessor;
	AudioAccessStream* stream;
	AudioFile* file;
	std::string path;
	/** Raised once the file is finished and let go: the main thread may
	 * read and write it again (the take's clip builds its peaks). */
	std::shared_ptr<std::atomic<bool>> released;
	bool done = false;

	void finish ()
	{
		if (done)
			return;
		done = true;
		// A header refused here is kept for the recorder's idle step (the
		// recorder may be gone by now: the list is the process's).
		KpxChannelRecord::finishFile (accessor, stream, file, false, path, nullptr, true);
		forgetRewriteUnderWay (path);
		released->store (true, std::memory_order_release);
		pendingCloses.fetch_sub (1, std::memory_order_acq_rel);
		workerSettled.signal ();
	}
};

} // namespace

AudioAccessor* KpxChannelRecord::makeFloatAccessor (AudioAccessStream* stream, int32 channels)
{
	auto* made = new AudioAccessor (stream, false, false);
	made->adoptStreamFormat ();
	// The frames come as interleaved 32-bit floats.
	made->setSampleFormat (2);
	made->setBitsPerSample (32);
	made->setFrameSize (int16 (4 * channels));
	made->setFrameFormat (0);
	return made;
}

int64 KpxChannelRecord::finishFile (AudioAccessor* accessor, AudioAccessStream* stream, AudioFile* file, bool synced,
                                    const std::string& path, KPXRecorder* keeper, bool onWorker)
{
	// A take ends synced: its frames and the header stating them are on the
	// disk before the header is finished.
	if (!synced)
		stream->refresh ();
	delete accessor;
	// A take whose folder was removed while it recorded went on into a file
	// without a name, which would go with the close: a duplicate of its
	// descriptor keeps the bytes, written again under the take's path once
	// the header is finished (the folders made again).
	const int32 removed = !path.empty () && stream->isNameRemoved () ? stream->duplicateDescriptor () : -1;
	// Closing finishes the header: sizes, bext, iXML. A file on a full disk
	// keeps its whole frames stated even when the trailing chunks find no room.
	const bool closed = stream->close ();
	stream->release ();
	// A stop hands such a take to the worker (closeFile): the copy of long
	// takes would hold the main thread for seconds.
	if (removed >= 0)
		writeRemovedTakeAgain (removed, path, onWorker ? nullptr : keeper);
	const int64 stated = file->getFrameCount ();
	// A close that failed may have left the header unfinished: a full
	// copy-on-write disk refuses even a rewrite of the header in place,
	// which then states only the frames of the last refresh. It is tried
	// once more from the file's own bytes (every whole frame it holds); a
	// take still unfinished goes to the recorder, which tells the user once
	// and tries again while the program runs. Its frames stay on the disk,
	// readable as far as the old header states them.
	bool finished = closed || path.empty ();
	// Stamped as its stop stamped it (the attributes hold it), not as the
	// disk's header still is (the moment the file was made ready), also
	// where it is tried again later.
	bool stamped = false;
	const CmTime originated = getBroadcastRecordTime (&file->getAttributes (), stamped);
	// With the clock the stop kept beside it (the hour CmTime cannot hold).
	if (!finished)
		restateInterruptedTake (path, &finished, stamped ? &originated : nullptr, nullptr,
		                        getBroadcastRecordClock (&file->getAttributes ()));
	if (!finished)
	{
		std::fprintf (stderr, "recording: the header of the take \"%s\" could not be finished\n", path.c_str ());
		const uint32 stamp = stamped ? originated.getValue () : 0;
		if (keeper)
			keeper->keepUnfinishedTake (path, stamp);
		else if (onWorker)
		{
			std::lock_guard<std::mutex> guard (workerUnfinishedLock);
			workerUnfinished.emplace_back (path, stamp);
			workerLeftUnfinished.store (true, std::memory_order_release);
		}
	}
	file->setModified (false);
	// Let go: a clip's edits held back meanwhile may be written now (they
	// come with its "PostRecord").
	file->setFinishingElsewhere (false);
	file->release ();
	return stated;
}

std::vector<std::pair<std::string, bool>> KpxChannelRecord::takeRemovedOnWorker ()
{
	if (!workerLeftRemoved.load (std::memory_order_acquire))
		return {};
	std::lock_guard<std::mutex> guard (workerUnfinishedLock);
	workerLeftRemoved.store (false, std::memory_order_release);
	return std::exchange (workerRemoved, {});
}

std::vector<std::string> KpxChannelRecord::listRewritesUnderWay ()
{
	if (rewritesUnderWayCount.load (std::memory_order_acquire) == 0)
		return {};
	std::lock_guard<std::mutex> guard (workerUnfinishedLock);
	return rewritesUnderWay;
}

std::vector<std::string> KpxChannelRecord::listTakesAwaitingRoom (int64* bytes)
{
	if (takesAwaitingRoomCount.load (std::memory_order_acquire) == 0)
		return {};
	std::lock_guard<std::mutex> guard (workerUnfinishedLock);
	std::vector<std::string> paths;
	int64 needed = 0;
	for (const auto& [descriptor, path] : takesAwaitingRoom)
	{
		struct stat status {};
		if (::fstat (descriptor, &status) == 0)
			needed += int64 (status.st_size);
		paths.push_back (path);
	}
	if (bytes)
		*bytes = needed;
	return paths;
}

bool KpxChannelRecord::tryTakesAwaitingRoom ()
{
	if (takesAwaitingRoomCount.load (std::memory_order_acquire) == 0 || roomTryQueued.exchange (true))
		return false;
	auto* job = new TryTakesAwaitingRoom;
	FWorkerThread* worker = FWorkerThread::instance ();
	if (!worker || !worker->addJob (job, 0))
		job->dispose ();
	return true;
}

std::vector<KpxChannelRecord::KeptTake> KpxChannelRecord::keepTakesAwaitingRoomIn (const std::string& folder,
                                                                                  KeepProgress* progress)
{
	if (takesAwaitingRoomCount.load (std::memory_order_acquire) == 0 && !roomTryQueued.load (std::memory_order_acquire))
		return {};
	if (progress)
	{
		int64 bytes = 0;
		listTakesAwaitingRoom (&bytes);
		progress->bytes.store (bytes, std::memory_order_relaxed);
	}
	// A try on the worker holds the descriptors meanwhile: it ends first
	// (a copy of long takes: seconds), slept on until it signals its end,
	// however long it takes (its bytes are the takes'). Then the keep holds
	// the try's place for its length: no try of them starts meanwhile (the
	// keep may run on a thread of its own while the idle step asks for one).
	for (bool expected = false;; expected = false)
	{
		workerSettled.waitUntil ([] { return !roomTryQueued.load (std::memory_order_acquire); }, -1);
		if (roomTryQueued.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
			break;
	}
	// A copy: each take stays listed while it is copied, and leaves the
	// list once kept (a quit or a size asked meanwhile counts it).
	std::vector<std::pair<int32, std::string>> waiting;
	{
		std::lock_guard<std::mutex> guard (workerUnfinishedLock);
		waiting = takesAwaitingRoom;
	}
	if (progress)
	{
		int64 bytes = 0;
		for (const auto& take : waiting)
			if (struct stat status {}; ::fstat (take.first, &status) == 0)
				bytes += int64 (status.st_size);
		progress->bytes.store (bytes, std::memory_order_relaxed);
	}
	std::vector<KeptTake> kept;
	for (const auto& [descriptor, path] : waiting)
	{
		// Under its own name; one taken meanwhile (an earlier quit's) is
		// never written over: a number goes before the extension.
		const std::filesystem::path name = std::filesystem::path (path).filename ();
		std::filesystem::path target = std::filesystem::path (folder) / name;
		std::error_code error;
		for (int32 n = 2; std::filesystem::exists (std::filesystem::symlink_status (target, error)) && n < 1000; n++)
			target = std::filesystem::path (folder) /
			         (name.stem ().string () + " (" + std::to_string (n) + ")" + name.extension ().string ());
		if (!rewriteRemovedTake (descriptor, target.string (), nullptr, progress ? &progress->copied : nullptr))
			continue;
		{
			std::lock_guard<std::mutex> guard (workerUnfinishedLock);
			const auto found = std::find (takesAwaitingRoom.begin (), takesAwaitingRoom.end (), std::pair (descriptor, path));
			if (found != takesAwaitingRoom.end ())
				takesAwaitingRoom.erase (found);
			takesAwaitingRoomCount.store (int32 (takesAwaitingRoom.size ()), std::memory_order_release);
		}
		// Closed once off the list (as a try closes it).
		::close (descriptor);
		std::fprintf (stderr, "recording: the take \"%s\" waiting for room was kept as \"%s\"\n", path.c_str (),
		              target.c_str ());
		kept.push_back ({path, target.string ()});
	}
	roomTryQueued.store (false, std::memory_order_release);
	workerSettled.signal ();
	return kept;
}

std::vector<std::pair<std::string, uint32>> KpxChannelRecord::takeUnfinishedOnWorker ()
{
	// Every idle step asks: none left is the answer nearly always.
	if (!workerLeftUnfinished.load (std::memory_order_acquire))
		return {};
	std::lock_guard<std::mutex> guard (workerUnfinishedLock);
	workerLeftUnfinished.store (false, std::memory_order_release);
	return std::exchange (workerUnfinished, {});
}

std::vector<std::string> KpxChannelRecord::listUnfinishedOnWorker ()
{
	std::lock_guard<std::mutex> guard (workerUnfinishedLock);
	std::vector<std::string> paths;
	for (const auto& [path, originated] : workerUnfinished)
		paths.push_back (path);
	return paths;
}

int32 KpxChannelRecord::countFilesFinishedOnWorker ()
{
	return workerCloses.load (std::memory_order_acquire);
}

void KpxChannelRecord::waitForClosedFilesAndRewrites ()
{
	while (!waitForClosedFiles (10000) && rewritesUnderWayCount.load (std::memory_order_acquire) > 0)
		std::fprintf (stderr, "recording: still writing the takes of a removed record folder again\n");
}

bool KpxChannelRecord::waitForClosedFiles (int32 ms)
{
	// Slept on until the worker signals the last one finished, or the bound.
	return workerSettled.waitUntil ([] { return pendingCloses.load (std::memory_order_acquire) == 0; }, std::max (ms, 0));
}

void KpxChannelRecord::closeFile (bool deleteEmpty)
{
	settleRefresh ();
	if (!file)
		return;
	const bool empty = written.load (std::memory_order_relaxed) == 0;
	// A split goes on at once; a take whose folder was removed is copied
	// back from its bytes, seconds for long takes: both finish on the worker.
	const bool onWorker =
	    !empty && (hasState (kSplitting) || sampleStream->isNameRemoved ()) && FWorkerThread::instance ();
	if (!empty && !onWorker)
		refreshFile ();
	AudioAccessor* closing = std::exchange (accessor, nullptr);
	AudioAccessStream* stream = std::exchange (sampleStream, nullptr);
	reservedAhead.store (0, std::memory_order_release); // the close gives it back
	nameGone.store (false, std::memory_order_release);
	AudioFile* closed = std::exchange (file, nullptr);
	if (onWorker)
	{
		// A split goes on at once: the old file is finished on the worker,
		// so the main thread never waits for its sync. The track still
		// writes into the file's attributes as its take ends (origin time,
		// sync point): the job waits here until stopRecording has told it
		// (handFinishToWorker), and the file is the worker's from then on.
		if (!hasState (kSplitting))
		{
			// Told while it is under way (KPXRecorder::idle).
			std::lock_guard<std::mutex> guard (workerUnfinishedLock);
			rewritesUnderWay.push_back (filePath);
			rewritesUnderWayCount.store (int32 (rewritesUnderWay.size ()), std::memory_order_release);
		}
		finishPendingReleased = std::make_shared<std::atomic<bool>> (false);
		finishPending = new FinishTakeFile (closing, stream, closed, filePath, finishPendingReleased);
		finishPendingFile = closed;
	}
	else if (empty)
	{
		delete closing;
		stream->close ();
		stream->release ();
		closed->setModified (false);
		closed->release ();
	}
	else if (const int64 stated = finishFile (closing, stream, closed, true, filePath, recorder);
	         stated < written.load (std::memory_order_relaxed))
	{
		// Frames the writer handed over that never reached the disk (a full
		// disk dropped what was buffered): the take is as long as its file.
		written.store (stated, std::memory_order_release);
	}
	if (deleteEmpty && empty)
	{
		std::error_code error;
		std::filesystem::remove (filePath, error);
		if (takeNumber > 0)
			takeNumber--;
	}
	else if (deleteEmpty)
		finishedTakes.push_back (filePath);
	filePath.clear ();
}

void KpxChannelRecord::handFinishToWorker ()
{
	FWorkClass* job = std::exchange (finishPending, nullptr);
	AudioFile* handed = std::exchange (finishPendingFile, nullptr);
	finishPendingReleased.reset ();
	if (!job)
		return;
	workerCloses.fetch_add (1, std::memory_order_acq_rel);
	// From here until the worker let go of it the file is finished
	// elsewhere: the take's clip holds a user's edits of it back (the job
	// holds its reference, and clears the flag as it releases it).
	handed->setFinishingElsewhere (true);
	// The queue's lock orders every write of this thread into the file
	// before the worker's first read of it.
	FWorkerThread* worker = FWorkerThread::instance ();
	if (!worker || !worker->addJob (job, 0))
		job->dispose ();
}

void KpxChannelRecord::logStop (const char* cause, int64 position, int64 ringStart, int32 ringLength) const
{
	// The program's log names the cause and the positions: a take that
	// stopped on someone's machine can be told apart afterwards (a writer
	// that stood still, a run log that lost a run, a device's late blocks).
	const int64 newest = ringStart + ringLength;
	const double rate = getEngineSampleRate ();
	std::fprintf (stderr,
	              "recording: the take of \"%s\" stopped at engine position %lld after %lld frames: %s "
	              "(the ring holds %lld to %lld, %.3f s behind its newest frame; %lld ms since the last write)\n",
	              recordName.c_str (), static_cast<long long> (position),
	              static_cast<long long> (written.load (std::memory_order_relaxed)), cause,
	              static_cast<long long> (ringStart), static_cast<long long> (newest),
	              rate > 0 ? double (newest - position) / rate : 0.0, static_cast<long long> (nowMs () - lastWrite));
}

void KpxChannelRecord::fail (const char8* message)
{
	// The report goes through the recorder after the record lock is left
	// (postRecordError only stores it; the pass reports it when it is over).
	setState (kRecordFailed, true);
	if (recorder)
		recorder->postRecordError (message);
}

//------------------------------------------------------------------------
// Takes (main thread)

bool KpxChannelRecord::beginRecording (double start)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!inputBus || !file || isRecording ())
		return false;
	if (file->getChannelCount () != inputBus->getChannelCount ())
	{
		if (recorder)
			recorder->reportRecordError (kChannelMismatch, false);
		return false;
	}
	setState (kRecordFailed | kEndReached | kStopRequested | kEndsWithDevice, false);
	takeLatency = std::max (0, getRecordLatency ());
	recordStart = start;
	recordEnd = -1;
	firstFrameTime = kUnplaced;
	placed.store (false, std::memory_order_release);
	written.store (0, std::memory_order_release);
	gapFrames.store (0, std::memory_order_release);
	refreshedFrames.store (0, std::memory_order_release);
	droppedFrames = 0;
	lostSpans.clear ();
	lostSpansFrom = 0;
	deviceEnd = -1;
	lostRun = -1;
	lostDone = 0;
	gapRun = -1;
	gapLost = false;
	gapsFound = 0;
	heldGaps.clear ();
	preRecordGaps = 0;
	punchInAwaited = false;
	punchInPosition = 0;
	// Each take refreshes about once a second. With a worker the takes'
	// refreshes line up on the clock's whole intervals, so that every take
	// is due in the same pass and the worker refreshes them together
	// (RefreshTakeBatch). Without one the writer syncs each take itself, so
	// their moments spread over the second (a phase per take) instead of
	// holding one pass (and every take's writing behind it) for their sum.
	alignedRefresh = refreshInterval > 0 && FWorkerThread::instance ();
	static std::atomic<int32> phase {0};
	const int32 spread = std::max (1, refreshInterval);
	lastRefresh = alignedRefresh ? nowMs ()
	                             : nowMs () - (int64 (phase.fetch_add (1, std::memory_order_relaxed)) * 61) % spread;
	shiftPending.store (false, std::memory_order_relaxed);
	// The file was made ready when the last take ended (or the record data
	// changed): its origination is now, before the track's clip reads it.
	beganUtc = int64 (std::time (nullptr));
	setBroadcastRecordMoment (&file->getAttributes (), broadcastMomentAt (beganUtc), broadcastClockAt (beganUtc));
	setState (kRecording, true);
	if (recordTarget)
	{
		// The track makes a clip over the take file and an event that grows
		// with the take; a track that refuses leaves no take.
		// The take's times run on the engine's continuous time; the track
		// turns the start into project time (they differ once a cycle
		// played a lap before the recording). Without a maker (a binary
		// without the audio model) no track can take the take.
		auto segment = IPtr<IAudioSegment>::adopt (IAudioSegment::makeTake (file));
		if (segment)
			segment->setStart (start);
		if (!segment || !recordTarget->beginRecording (segment.get ()))
		{
			setState (kRecording, false);
			setState (kRecordFailed, true);
			return false;
		}
		recordSegment = segment.detach ();
	}
	return true;
}

int32 KpxChannelRecord::getRecordLatency ()
{
	return recorder ? recorder->settings.inputLatency : 0;
}

void KpxChannelRecord::setRecordTarget (IAudioRecorder* target)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (target == recordTarget)
		return;
	endTake (false);
	recordTarget = target;
}

void KpxChannelRecord::endTake (bool toTarget)
{
	IAudioSegment* segment = std::exchange (recordSegment, nullptr);
	if (!segment)
		return;
	if (toTarget && recordTarget)
		recordTarget->endRecording (segment);
	segment->release ();
}

void KpxChannelRecord::idle ()
{
	// A split's old take hears "PostRecord" once the worker finished its
	// file, also after the recording stopped.
	tellClipsOfReleasedFiles ();
	// Armed and waiting (the transport stopped): nothing to grow, and no
	// try of the lock every step for each of hundreds of tracks. Nor for a
	// take with no track to grow: its target and segment are set and
	// cleared on this thread only (the take's start, stop and split), so
	// they are read here without the lock, and again under it.
	if (!isRecording () || !recordTarget || !recordSegment)
		return;
	IAudioRecorder* target = nullptr;
	double shift = 0;
	{
		idleLockTries++;
		// The writer holds the lock while it writes this take (a call into
		// the file, at times a sync): the main thread does not wait for it,
		// the take grows at the next idle step. 256 takes waited for and
		// woke the writer a few thousand times a second.
		std::unique_lock<std::recursive_mutex> guard (recordLock, std::try_to_lock);
		if (!guard.owns_lock ())
			return;
		if (!isRecording () || !recordSegment || !recordTarget)
			return;
		target = recordTarget;
		if (shiftPending.exchange (false, std::memory_order_acq_rel))
			shift = shiftSeconds.load (std::memory_order_acquire);
	}
	// Model work happens outside the record lock: the preload thread never
	// waits for it.
	if (shift != 0)
		target->shiftRecording (shift);
	target->updateRecording ();
}

void KpxChannelRecord::setRecordEnd (double end)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	recordEnd = end;
	setState (kStopRequested, true);
}

void KpxChannelRecord::endWithDeviceAudio ()
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!isRecording () || hasState (kStopRequested) || hasRecordFailed () || !inputBus)
		return;
	int64 start = 0;
	int32 length = 0;
	if (!inputBus->getRecordedRange (start, length))
		return;
	deviceEnd = start + length;
	setState (kEndsWithDevice, true);
}

bool KpxChannelRecord::awaitsInputUpTo (double stop, bool pastStop)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!isRecording () || !file || !inputBus || hasRecordFailed () || hasState (kEndReached) || deviceEnd >= 0)
		return false;
	int64 ringStart = 0;
	int32 ringLength = 0;
	if (!inputBus->getRecordedRange (ringStart, ringLength))
		return false;
	// Not placed yet: the punch-in's block has not reached the ring. Stopped
	// now, the take held nothing, not even its pre-record, and was told as
	// one its input gave no audio. (A take that cannot be placed for
	// another cause, a clock without its reference, or that ends before
	// its punch-in, waits for nothing.)
	if (firstFrameTime == kUnplaced)
	{
		if (!canPlaceFirstFrame ())
			return false;
		const bool awaitedBefore = std::exchange (punchInAwaited, false);
		if (!placeFirstFrame (ringStart, ringLength))
		{
			const bool awaited = punchInAwaited;
			punchInAwaited = awaitedBefore || awaited;
			return awaited && stop >= recordStart;
		}
		punchInAwaited = awaitedBefore || punchInAwaited;
	}
	if (!pastStop)
		return false;
	const int64 frames = static_cast<int64> (std::ceil ((stop - firstFrameTime) * getEngineSampleRate ()));
	return ringStart + ringLength - firstFramePosition <= frames;
}

void KpxChannelRecord::waitUntilRecorded (double stop)
{
	waitUntilRecorded ({{this, stop}});
}

void KpxChannelRecord::waitUntilRecorded (const std::vector<RecordedStop>& stops, void (*waiting) (void*),
                                          void* context)
{
	// What each take waits for: its ring past the stop, then its writer.
	struct Wait
	{
		KpxChannelRecord* channel;
		KpxOpRecorder* bus;
		int64 frames;
		bool ringPassed;
	};
	std::vector<Wait> waits;
	waits.reserve (stops.size ());
	for (const RecordedStop& take : stops)
	{
		KpxChannelRecord& channel = *take.channel;
		std::lock_guard<std::recursive_mutex> guard (channel.recordLock);
		if (channel.firstFrameTime == kUnplaced || channel.hasRecordFailed ())
			continue;
		if (channel.recordEnd < 0)
			channel.recordEnd = take.stop;
		channel.quietUntil.store (0, std::memory_order_relaxed);
		// A take whose input was taken away has no ring to wait for, and
		// nothing more reaches its file.
		if (!channel.inputBus)
			continue;
		// A device that went away: its ring holds all there is (no wait for
		// it to pass the stop), written up to its end.
		const int64 frames = static_cast<int64> (
		    std::ceil ((take.stop - channel.firstFrameTime) * channel.getEngineSampleRate ()));
		waits.push_back ({&channel, channel.inputBus, frames, channel.deviceEnd >= 0});
	}
	// Until every ring has passed its stop (at most a second; while the
	// engine still feeds the blocks it kept during an edit, up to the hold's
	// length more: after a long edit on a heavy graph it catches up a block
	// a callback), then until the preload thread wrote every frame up to
	// them (at most 5 s more): bounded once for all the takes.
	int32 slept = 0;
	bool told = !waiting;
	auto sleepOnce = [&] {
		FThread::sleep (2);
		slept++;
		if (!told && slept * 2 >= kWaitToldAfterMs)
		{
			told = true;
			waiting (context);
		}
	};
	constexpr int32 kKeptSleeps = 500 + KpxProcessRoot::kInputHoldLimitMs / 2;
	for (int32 sleeps = 0;; sleeps++)
	{
		bool behind = false;
		bool keeping = false;
		for (Wait& wait : waits)
		{
			if (wait.ringPassed)
				continue;
			int64 start = 0;
			int32 length = 0;
			if (!wait.bus->getRecordedRange (start, length) ||
			    start + length - wait.channel->firstFramePosition > wait.frames)
				wait.ringPassed = true;
			else
			{
				behind = true;
				const KpxProcessRoot* root = wait.bus->getProcessRoot ();
				keeping = keeping || (root && root->isKeepingInput ());
			}
		}
		if (!behind || !(sleeps < 500 || (sleeps < kKeptSleeps && keeping)))
			break;
		sleepOnce ();
	}
	for (int32 sleeps = 0;; sleeps++)
	{
		const bool behind = std::any_of (waits.begin (), waits.end (), [] (const Wait& wait) {
			return !wait.channel->hasState (kEndReached) && !wait.channel->hasRecordFailed ();
		});
		if (!behind || sleeps >= 2500)
			break;
		sleepOnce ();
	}
}

void KpxChannelRecord::stopRecording (double stop)
{
	IAudioSegment* finished = nullptr;
	IAudioRecorder* target = nullptr;
	{
		std::lock_guard<std::recursive_mutex> guard (recordLock);
		if (!isRecording ())
			return;
		if (recordEnd < 0)
			recordEnd = stop;
		// The last frames are written here: no refresh of the worker's in the way.
		settleRefresh ();
		for (int32 calls = 0; calls < KPXPreloadThread::kRecordWriteRounds && writeRecordedData (); calls++)
		{
		}
		if (deviceEnd < 0)
			cutAtRecordEnd ();
		reportHeldGaps (true);
		if (recorder && firstFrameTime != kUnplaced)
			recorder->noteTakeEnded (nextRingPosition);
		// Frames that never came (the audio device went away before the
		// stop): the take ends with its last frame, and so does its event;
		// after a device that went away, with the last frame it delivered
		// (all written above), also where the stop came earlier.
		if (const double rate = getEngineSampleRate (); firstFrameTime != kUnplaced && rate > 0 && !hasState (kSplitting))
		{
			const double last = firstFrameTime + double (written.load (std::memory_order_relaxed)) / rate;
			recordEnd = deviceEnd >= 0 ? last : std::min (recordEnd, last);
		}
		// A take that ran for a frame or more and holds none lost what its
		// input should have delivered: the user hears of it (a failed take
		// was told already; one stopped before its start is simply empty).
		const double rate = getEngineSampleRate ();
		if (written.load (std::memory_order_relaxed) == 0 && !hasState (kRecordFailed) &&
		    !(recorder && recorder->isAborting ()) && rate > 0 &&
		    recordEnd - recordStart >= 1.0 / rate && recorder)
			recorder->reportEmptyTake (this, recordEnd - recordStart);
		setState (kRecording | kContinuation | kStopRequested, false);
		takePendingInput ();
		// The file's first frame is its pre-record's: it originated that much
		// before the take began (the header is finished with it below).
		if (uint32 moment = 0; file && getOrigination (moment))
		{
			CmTime originated;
			originated.setValue (moment);
			int64 utc = 0;
			getOriginationUtc (utc);
			setBroadcastRecordMoment (&file->getAttributes (), originated, broadcastClockAt (utc));
		}
		closeFile (true);
		// Finishing may have found fewer frames on the disk than were
		// written (a full disk): the take's event ends with its file.
		if (firstFrameTime != kUnplaced && rate > 0 && !hasState (kSplitting))
			recordEnd = std::min (recordEnd, firstFrameTime + double (written.load (std::memory_order_relaxed)) / rate);
		if (recordSegment)
		{
			// The segment tells the track where the file's audio lies: its
			// offset is the pre-record before the start, its end the take's end.
			const double first = firstFrameTime == kUnplaced ? 0. : firstFrameTime;
			recordSegment->setOffset (recordStart - first);
			// Its length, not its end: the start may be project time by now.
			recordSegment->setLength (std::max (0., recordEnd - recordStart));
			finished = std::exchange (recordSegment, nullptr);
			target = recordTarget;
		}
	}
	// The track's model work runs outside the record lock (except within a
	// split, which holds it around both files).
	if (finished)
	{
		if (target)
			target->endRecording (finished);
		// The take's clip (the media object the track attached) cleans up
		// after the recording; within a split that waits until the record
		// lock is free, as the clean-up may read the whole file.
		if (CmObject* media = finished->getAttachment ())
		{
			if (hasState (kSplitting))
				postRecordMedia.push_back ({IPtr<CmObject>::share (media), finishPendingReleased});
			else if (finishPendingReleased)
				mediaAwaitingFile.push_back ({IPtr<CmObject>::share (media), finishPendingReleased});
			else
				sendPostRecord (media);
		}
		finished->release ();
	}
	// A split's old file goes to the worker only now: the track is done
	// with it (see closeFile).
	handFinishToWorker ();
}

void KpxChannelRecord::cutAtRecordEnd ()
{
	// The stop comes from the transport's position, which runs behind the
	// device: the passes may have written frames past it before it was
	// known. The take ends at the stop's frame exactly, as its event does.
	// A take stopped by an error keeps every frame it holds.
	settleRefresh ();
	const double rate = getEngineSampleRate ();
	if (!sampleStream || firstFrameTime == kUnplaced || recordEnd < 0 || rate <= 0 || hasRecordFailed () ||
	    (recorder && recorder->isAborting ()))
		return;
	// A split's frame is its time rounded to the nearest frame, and the
	// take's end moves onto it (framesToEnd).
	const bool splitting = hasState (kSplitting);
	const double x = (recordEnd - firstFrameTime) * rate;
	const int64 last = std::max<int64> (0, splitting ? std::llround (x) : static_cast<int64> (std::ceil (x - 1e-9)));
	if (splitting)
		recordEnd = double (last) / rate + firstFrameTime;
	const int64 had = written.load (std::memory_order_relaxed);
	// A split whose frame the writer had passed (it writes in batches, more
	// often on a loaded machine): the old take held the new take's first
	// frames, so its length, and where the new file began, followed the
	// machine's load, and its event (which ends at the split) hid them. It
	// ends at the split's frame and the new file begins there, unless the
	// ring no longer holds those frames as they were written.
	if (had <= last || (splitting && !canContinueFrom (nextRingPosition - (had - last))))
		return;
	// Silence put in for a dropout among the frames cut off stands for no
	// engine time: the writer goes back by the rest alone. Moved back by it
	// too, the next take's pre-record began that much before the stop, with
	// the last frames of this take once more.
	const int64 lost = lostFramesFrom (last);
	if (sampleStream->truncate (last))
	{
		written.store (last, std::memory_order_release);
		// The frames cut off are in no take: the next take's pre-record may
		// reach back to the stop (a split's new file begins there). Left
		// where the passes had written to, it began wherever each track's
		// writing happened to stand, so the tracks of one recording began
		// up to a pass apart. Where the take no longer knows its dropouts
		// that far back (hundreds since the stop), the writer stays where it
		// is: the next take may begin a little after the stop, never before.
		if (nextRingPosition > 0 && lost >= 0)
			nextRingPosition -= had - last - lost;
		if (lost > 0)
		{
			droppedFrames -= lost;
			while (!lostSpans.empty () && lostSpans.back ().fileStart >= last)
				lostSpans.pop_back ();
			if (!lostSpans.empty ())
				lostSpans.back ().frames = std::min (lostSpans.back ().frames, last - lostSpans.back ().fileStart);
		}
	}
}

void KpxChannelRecord::noteLostSpan (int64 fileStart, int64 frames)
{
	// A dropout written in several chunks is one span.
	if (!lostSpans.empty () && lostSpans.back ().fileStart + lostSpans.back ().frames == fileStart)
	{
		lostSpans.back ().frames += frames;
		return;
	}
	if (lostSpans.size () >= kLostSpanLimit)
	{
		const auto half = lostSpans.begin () + std::ptrdiff_t (kLostSpanLimit / 2);
		lostSpansFrom = (half - 1)->fileStart + (half - 1)->frames;
		lostSpans.erase (lostSpans.begin (), half);
	}
	lostSpans.push_back ({fileStart, frames});
}

int64 KpxChannelRecord::lostFramesFrom (int64 from) const
{
	if (from < lostSpansFrom)
		return -1;
	int64 lost = 0;
	for (auto span = lostSpans.rbegin (); span != lostSpans.rend () && span->fileStart + span->frames > from; ++span)
		lost += span->fileStart + span->frames - std::max (span->fileStart, from);
	return lost;
}

bool KpxChannelRecord::canContinueFrom (int64 position)
{
	int64 ringStart = 0;
	int32 ringLength = 0;
	if (!inputBus || nextRingPosition <= 0 || position >= nextRingPosition ||
	    !inputBus->getRecordedRange (ringStart, ringLength) || position < oldestSafePosition (ringStart, ringLength))
		return false;
	// One run from the position to the last frame written: no silence the
	// writer put in for a dropout lies among the frames cut off (the new
	// file would put it in again, and the positions would not add up).
	KpxRecordRing::Run run;
	if (!inputBus->findRun (position, run) || run.begin > position || run.end < nextRingPosition)
		return false;
	return run.begin < position || (run.deviceLost == 0 && !run.afterRestart);
}

void KpxChannelRecord::sendPostRecord (CmObject* media)
{
	auto message = adoptPtr (new FMessage ("PostRecord"));
	media->handleMessage (message.get ());
}

void KpxChannelRecord::splitRecordFile (double time)
{
	std::vector<PostRecordClip> finished;
	{
		std::lock_guard<std::recursive_mutex> guard (recordLock);
		if (!isRecording ())
			return;
		setState (kSplitting, true);
		recordEnd = time;
		stopRecording (time);
		if (prepareRecordFile () && beginRecording (time))
			setState (kContinuation, true);
		setState (kSplitting, false);
		finished.swap (postRecordMedia);
	}
	// The old file may still be on the worker (modified until it is
	// finished): its clip would find no peaks to build, and its clean-up
	// would read the file the worker closes. It hears at the idle step
	// after the worker let go of the file.
	for (PostRecordClip& clip : finished)
		if (clip.fileReleased && !clip.fileReleased->load (std::memory_order_acquire))
			mediaAwaitingFile.push_back (std::move (clip));
		else
			sendPostRecord (clip.media.get ());
}

void KpxChannelRecord::tellClipsOfReleasedFiles ()
{
	if (mediaAwaitingFile.empty ())
		return;
	std::vector<PostRecordClip> waiting, released;
	for (PostRecordClip& clip : mediaAwaitingFile)
		(clip.fileReleased->load (std::memory_order_acquire) ? released : waiting).push_back (std::move (clip));
	mediaAwaitingFile.swap (waiting);
	// Told in the order the takes ended; a clip's answer may split again.
	for (const PostRecordClip& clip : released)
		sendPostRecord (clip.media.get ());
}

//------------------------------------------------------------------------
// Writing (preload thread)

int64 KpxChannelRecord::oldestSafePosition (int64 ringStart, int32 ringLength) const
{
	const KpxOpRecorder* ringOwner = inputBus;
	if (inputBus && inputBus->isTypeOf (KpxOpRecorderChild::kFClassName))
		ringOwner = static_cast<const KpxOpRecorderChild*> (inputBus)->getRecorder ();
	if (!ringOwner || ringOwner->getRingFrames () <= 0)
		return std::numeric_limits<int64>::min ();
	const KpxRecordSettings defaults;
	const double rate = (recorder ? recorder->settings : defaults).sampleRate;
	const int64 oldest = ringStart + ringLength - ringOwner->getRingFrames ();
	return oldest + static_cast<int64> (rate * kPlacementHeadroomSeconds);
}

bool KpxChannelRecord::findPlacement (int64 ringStart, int32 ringLength, Placement& placement)
{
	const KpxRecordSettings defaults;
	const KpxRecordSettings& settings = recorder ? recorder->settings : defaults;
	const double rate = settings.sampleRate;
	int64 offset = 0;
	uint32 tie = 0;
	if (!inputBus->getPositionOffset (offset, tie))
		return false;
	// The punch-in's time is a time of the clock's reference now: the
	// transport ties the clock again at every start, and a device late then
	// (or a graph edit that kept its blocks from the ring) leaves the newest
	// block under the old reference, whose clock passed the new start
	// already. Placed by it, the take would hold what sounded where the old
	// reference had that time. It waits for a block of the new reference. A
	// late device block ties the clock again to the same reference (the
	// frames it lost lie between the runs, toHeldRunPosition): its tie moves
	// on, the mapping does not, so a take is placed also while block after
	// block comes late. (Waiting for a block of the very newest tie then left
	// the inputs written last in a block unplaced until their punch-in was
	// overwritten, which ended every take with an overrun.)
	if (KpxProcessRoot* root = recorder ? recorder->getRoot () : KpxProcessRoot::instance ())
		if (!root->isOffline () && static_cast<int32> (tie - root->getTimer ().getReferenceTie ()) < 0)
			return false;
	const int64 latency = takeLatency;
	// The punch-in's frame. Its time is a frame's (a position over the
	// rate), which the product may give a hair below that frame: cut off
	// there, the take began a frame early, with a frame more pre-record
	// than set, and where a dropout ended right before its first frame the
	// whole loss lay in the take as silence, told as a gap.
	const int64 punchFrame = static_cast<int64> (recordStart * rate + 1e-6);
	// The offset of the run that holds the punch-in (a writer held up past a
	// device dropout sees a newer run's offset, the dropout's frames apart).
	{
		const int64 position = punchFrame + latency + offset;
		offset += inputBus->toHeldRunPosition (position) - position;
	}
	const int64 startPosition = punchFrame + latency + offset;
	if (startPosition >= ringStart + ringLength)
	{
		punchInAwaited = true; // its input has not delivered it yet
		return false;          // the start has not been recorded yet
	}
	const int64 wanted = hasState (kContinuation) ? 0 : static_cast<int64> (rate * settings.preRecordSeconds);
	// What the input delivered before the punch-in, up to the set seconds:
	// back to the oldest run its ring holds, across the runs between (a
	// device dropout, processing that stood still: the writer puts in
	// silence of their length, each told as a loss). Held to the current
	// run (the ring's range), a take after a dropout shortly before its
	// punch-in (as arming many tracks brings on a loaded machine) lost all
	// the pre-record before it: the big session's takes held 4.3 s of 10.
	// A break that is no dropout of the running device ends it: the ring
	// is emptied at a mixdown and a start of the engine or the recorder,
	// and a restart of the device's stream (the device layer marks it) is
	// not crossed, however short. Reaching across them, the first take
	// after a mixdown held seconds of silence told as the device's loss.
	// This does not depend on when the take is placed: takes whose inputs
	// held as much begin at one frame, and a track armed, disarmed or made
	// anew costs no other track any of its pre-record.
	int64 heldStart = inputBus->findHeldStart (startPosition - wanted);
	if (nextRingPosition > 0 && heldStart < nextRingPosition && nextRingPosition < startPosition)
		heldStart = nextRingPosition; // never back into frames already written
	// A punch-in before anything held (processing stood still there, or no
	// device block yet, or a ring emptied since its range was read:
	// kNothingHeld) starts there, on every track of the recording alike.
	const int64 held = heldStart >= startPosition ? 0 : std::min<int64> (startPosition - heldStart, wanted);
	// Never right at the ring's oldest frame: the device overwrites it
	// next. Only a take placed late (its writer held up for longer than the
	// ring keeps beyond the pre-record) finds less there than it held.
	int64 reach = held;
	if (const int64 oldest = oldestSafePosition (ringStart, ringLength); oldest > std::numeric_limits<int64>::min ())
		reach = std::max<int64> (0, startPosition - oldest);
	placement.startPosition = startPosition;
	placement.offset = offset;
	placement.held = held;
	placement.preRecord = std::min (held, reach);
	return true;
}

void KpxChannelRecord::commitPlacement (const Placement& placement)
{
	const double rate = recorder ? recorder->settings.sampleRate : KpxRecordSettings ().sampleRate;
	const int64 latency = takeLatency;
	firstFramePosition = placement.startPosition - placement.preRecord;
	int64 lost = 0;
	// A continuation starts exactly one frame after the previous file's last
	// frame, wherever that file stopped: the split neither loses the frames
	// the ring had not handed over yet nor repeats any.
	if (hasState (kContinuation) && nextRingPosition > 0)
		firstFramePosition = nextRingPosition;
	else if (placement.preRecord > 0)
	{
		// The device frames lost between the first frame and the punch-in
		// are silence in the take: it begins that much earlier on the
		// clock, which counts them (engine time does not).
		lost = inputBus->countLostFrames (firstFramePosition, placement.startPosition);
		// Begun right at a run after a dropout: the frames lost lie before
		// the take, not in it.
		if (KpxRecordRing::Run run;
		    inputBus->findRun (firstFramePosition, run) && run.begin == firstFramePosition && run.deviceLost > 0)
		{
			lostRun = run.begin;
			lostDone = run.deviceLost;
		}
	}
	firstFrameTime = double (firstFramePosition - lost - latency - placement.offset) / rate;
	// A continuation has no pre-record: all of it was recorded after the punch-in.
	punchInPosition = hasState (kContinuation) ? firstFramePosition : placement.startPosition;
	// A track armed while the others record: its pre-record holds the
	// recording's own frames back to the recording's punch-in, and a loss
	// there is one the other takes count already. Told as the pre-record's,
	// it came twice: in the pre-record's line and in the recording's count.
	if (recorder && !hasState (kContinuation))
		if (const double since = recordStart - recorder->getRecordingStart (); since > 0)
		{
			// Time counts the frames the device lost meanwhile, engine
			// positions do not.
			const int64 back = std::min (static_cast<int64> (since * rate + 1e-6), placement.preRecord);
			const int64 from = punchInPosition - back;
			punchInPosition = std::min (punchInPosition, from + inputBus->countLostFrames (from, punchInPosition));
		}
	// Frames the device's server never delivered before the recording
	// began leave no silence: the pre-record runs on without them, told
	// once for the recording by the first take that holds them.
	if (recorder && !hasState (kContinuation) && placement.preRecord > 0)
		recorder->tellUnseenInPreRecord (firstFramePosition, punchInPosition);
	if (recorder && !hasState (kContinuation))
		recorder->noteTakePlaced (punchInPosition);
	placed.store (true, std::memory_order_release);
	// Placed so late that its ring no longer holds all it held: it begins
	// that much later than its input would have let it (told once). Where
	// its input was late to deliver the punch-in, the take is later than
	// the others; where the input had delivered it and the placement came
	// late (the idle step or the writer held up past the ring's slack: every
	// take of the recording alike), the ring lost the oldest of the
	// pre-record: the pre-record's loss, counted and told in its line.
	if (recorder && !hasState (kContinuation) && placement.held > placement.preRecord)
	{
		const int64 lostFrames = placement.held - placement.preRecord;
		if (punchInAwaited)
			recorder->reportLateTake (this, lostFrames);
		else
			recorder->reportGap (this, placement.startPosition - placement.held, lostFrames, KPXRecorder::kGapRingLost,
			                     ++preRecordGaps, true);
	}
	// The log counts every take of a punch-in, whichever path placed it.
	if (recorder && !hasState (kContinuation))
		recorder->countPlacedTake (recordStart, placement.preRecord);
	shiftSeconds.store (recordStart - firstFrameTime, std::memory_order_release);
	shiftPending.store (true, std::memory_order_release);
}

bool KpxChannelRecord::placeFirstFrame (int64 ringStart, int32 ringLength)
{
	Placement placement;
	if (!findPlacement (ringStart, ringLength, placement))
		return false;
	commitPlacement (placement);
	return true;
}

bool KpxChannelRecord::canPlaceFirstFrame () const
{
	return isRecording () && file && inputBus && !hasRecordFailed () && !hasState (kEndReached) &&
	       firstFrameTime == kUnplaced && !awaitsOtherStarts ();
}

bool KpxChannelRecord::awaitsOtherStarts () const
{
	// The idle step begins the takes of a recording one after the other,
	// each with its track's event (under load a tenth of a second or more
	// apart): placed as each began, the later ones found the rings moved on
	// and started later. The pass places them together once all have begun.
	// A take whose stop came meanwhile is placed at once.
	return recorder && recorder->hasPendingStarts () && !hasState (kStopRequested);
}

int64 KpxChannelRecord::measurePreRecord (double& start)
{
	// Every pass asks every take: one placed (or not recording) answers
	// without its lock, as it would under it.
	if (placed.load (std::memory_order_acquire) || !isRecording ())
		return -1;
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	int64 ringStart = 0;
	int32 ringLength = 0;
	Placement placement;
	if (!canPlaceFirstFrame () || hasState (kContinuation))
		return -1;
	start = recordStart;
	// Its input has not delivered the punch-in yet (the audio thread writes
	// the inputs' rings one after the other, a late block reaches some
	// first): the recording's other takes wait for it (bounded).
	if (!inputBus->getRecordedRange (ringStart, ringLength) || !findPlacement (ringStart, ringLength, placement))
		return kAwaitsPunchIn;
	return placement.preRecord;
}

bool KpxChannelRecord::placeTogether (double start)
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	int64 ringStart = 0;
	int32 ringLength = 0;
	if (!canPlaceFirstFrame () || recordStart != start || !inputBus->getRecordedRange (ringStart, ringLength))
		return false;
	return placeFirstFrame (ringStart, ringLength);
}

int64 KpxChannelRecord::framesToEnd ()
{
	// A device that went away ends the take with its last frame (engine
	// positions: the file's frames less the silence put in for dropouts).
	if (deviceEnd >= 0 && firstFrameTime != kUnplaced)
		return std::max<int64> (0, deviceEnd - firstFramePosition + droppedFrames - written.load (std::memory_order_relaxed));
	if (recordEnd < 0)
		return -1;
	const double x = (recordEnd - firstFrameTime) * getEngineSampleRate ();
	int64 last;
	if (hasState (kSplitting))
	{
		last = std::llround (x);
		recordEnd = double (last) / getEngineSampleRate () + firstFrameTime;
	}
	else
		last = static_cast<int64> (std::ceil (x - 1e-9));
	return std::max<int64> (0, last - written.load (std::memory_order_relaxed));
}

namespace {

/** The frames of a write on their way from the ring to the file (and the
 * track's waveform): one buffer a writing thread, as wide as the widest
 * take it wrote, shared by every take it writes, so the lines stay in the
 * processor's cache from take to take (a buffer a take, 256 KiB each, made
 * the writer's copies walk through megabytes of cold lines with hundreds of
 * takes, and zeroed 64 MiB on the main thread as 256 takes punched in).
 * Grown on the writing thread (the preloader, the main thread's stop),
 * never on the audio thread; a take's write is done with it before its
 * record lock goes. */
float* writerChunk (int32 channels)
{
	thread_local std::vector<float> chunk;
	const size_t size = size_t (KpxChannelRecord::kChunkFrames) * size_t (std::max (1, channels));
	if (chunk.size () < size)
		chunk.resize (size);
	return chunk.data ();
}

} // namespace

bool KpxChannelRecord::writeToFile (const float* samples, int32 count)
{
	const int32 channels = inputBus->getChannelCount ();
	if (!samples)
	{
		float* silence = writerChunk (channels);
		std::fill_n (silence, size_t (count) * size_t (channels), 0.f);
		samples = silence;
	}
	accessor->setPosition (written.load (std::memory_order_relaxed));
	const int32 result = accessor->writeFrames (count, const_cast<float*> (samples), false);
	fileWrites.fetch_add (1, std::memory_order_acq_rel);
	reservedAhead.store (sampleStream->getReservedAhead (), std::memory_order_release);
	// One fstat: the recorder tells a removed folder while the takes go on.
	if (sampleStream->isNameRemoved () && !nameGone.exchange (true, std::memory_order_acq_rel) && recorder)
		recorder->noteNameGone ();
	if (result == count)
	{
		written.fetch_add (result, std::memory_order_acq_rel);
		return true;
	}
	// A short write (a full disk): the file counted again what it holds,
	// part of this write or less than was written before it (frames that
	// never left the buffer). The take ends there: its length, a
	// stop's cut and its segment all follow the file.
	const int64 handed = written.load (std::memory_order_relaxed) + std::max (result, 0);
	written.store (std::clamp<int64> (file->getFrameCount (), 0, handed), std::memory_order_release);
	return false;
}

const char8* KpxChannelRecord::writeError () const
{
	// A disk that refused the space of the take's next frames is full; the
	// frames before them stay in the take.
	return sampleStream && sampleStream->isOutOfSpace () ? KPXRecorder::kDiskFullMessage : kDiskWriteError;
}

void KpxChannelRecord::refreshFile ()
{
	// The frames written so far reach the disk, then the header states them.
	const int64 stated = sampleStream ? sampleStream->refresh () : -1;
	if (stated >= 0)
	{
		refreshedFrames.store (stated, std::memory_order_release);
		refreshes.fetch_add (1, std::memory_order_acq_rel);
	}
	lastRefresh = nowMs ();
}

namespace {
enum RefreshJobState : int32
{
	kRefreshIdle,
	kRefreshQueued,
	kRefreshRunning
};
} // namespace

/** The takes' refreshes on the worker thread, together (see
 * KpxChannelRecord::refreshJob): takes due in one writer pass wait in one
 * list, and one job refreshes them all. It first starts the write-out of
 * every take (as more come in meanwhile, they join), then syncs and states
 * each: the system then puts all their frames on the disk at once, with
 * one journal commit and one cache flush for many takes instead of one
 * each (a take's sync alone cost the writer's process about as much CPU
 * again as its writes at 256 takes). Each take's safety is unchanged: its
 * header states only frames its own sync put on the disk. A take is
 * touched only once the job moved its state from queued to running (else
 * it was cancelled, and the take may be gone); takes of a job not run
 * (the worker ended first) cancel themselves. Preload, main and worker
 * threads; never the audio thread. */
class RefreshTakeBatch : public FWorkClass
{
public:
	struct Due
	{
		KpxChannelRecord* record;
		std::shared_ptr<std::atomic<int32>> state;
	};

	/** The take's refresh is due (its state already queued): false when no
	 * job could be handed to the worker (the caller refreshes itself). */
	static bool add (KpxChannelRecord& record, FWorkerThread& worker)
	{
		std::lock_guard<std::mutex> guard (lock ());
		List& list = pending ();
		list.due.push_back ({&record, record.refreshJob});
		// A job handed to another worker, or one that a worker freed unrun
		// (its queue dropped, not disposed), never takes the list: a new one.
		const int64 now = nowMs ();
		if (list.posted && list.postedTo == &worker && now - list.postedAt <= KpxChannelRecord::kRefreshQueueLimitMs)
			return true;
		auto* job = new RefreshTakeBatch (++list.generation);
		if (!worker.addJob (job, 0))
		{
			delete job;
			list.due.pop_back ();
			return false;
		}
		list.posted = true;
		list.postedTo = &worker;
		list.postedAt = now;
		return true;
	}

	void execute (int64) override
	{
		ran = true;
		std::vector<Due> running;
		// Gathers until no take came meanwhile: the writer's pass hands its
		// due takes over one after the other while the first write-outs start.
		for (;;)
		{
			std::vector<Due> due;
			{
				std::lock_guard<std::mutex> guard (lock ());
				List& list = pending ();
				due.swap (list.due);
				if (due.empty ())
				{
					if (list.generation == generation)
						list.posted = false;
					break;
				}
			}
			for (Due& take : due)
			{
				int32 queued = kRefreshQueued;
				if (!take.state->compare_exchange_strong (queued, kRefreshRunning, std::memory_order_acq_rel))
					continue;
				// The writer and the main thread leave the stream alone meanwhile.
				if (take.record->sampleStream)
					take.record->sampleStream->startWriteBack ();
				running.push_back (std::move (take));
			}
		}
		for (Due& take : running)
		{
			take.record->refreshFile ();
			take.record->workerRefreshes.fetch_add (1, std::memory_order_acq_rel);
			take.state->store (kRefreshIdle, std::memory_order_release); // the take is not touched after this
		}
	}
	void dispose () override
	{
		if (!ran)
		{
			std::vector<Due> due;
			{
				std::lock_guard<std::mutex> guard (lock ());
				List& list = pending ();
				if (list.generation == generation)
				{
					due.swap (list.due);
					list.posted = false;
				}
			}
			for (Due& take : due)
			{
				int32 queued = kRefreshQueued;
				take.state->compare_exchange_strong (queued, kRefreshIdle, std::memory_order_acq_rel);
			}
		}
		delete this;
	}

private:
	struct List
	{
		std::vector<Due> due;
		bool posted = false;
		FWorkerThread* postedTo = nullptr;
		int64 postedAt = 0;
		int64 generation = 0;
	};
	static std::mutex& lock ()
	{
		static std::mutex mutex;
		return mutex;
	}
	static List& pending ()
	{
		static List list;
		return list;
	}

	explicit RefreshTakeBatch (int64 generation) : generation (generation) {}
	int64 generation;
	bool ran = false;
};

bool KpxChannelRecord::refreshDue (int64 now) const
{
	if (alignedRefresh && refreshInterval > 0)
		return now / refreshInterval != lastRefresh / refreshInterval;
	return now - lastRefresh >= refreshInterval;
}

void KpxChannelRecord::requestRefresh ()
{
	FWorkerThread* worker = FWorkerThread::instance ();
	if (!worker || refreshInterval <= 0 || recordEnd >= 0 || !sampleStream)
	{
		// A stop on its way writes and closes on the calling thread.
		refreshFile ();
		return;
	}
	refreshJob->store (kRefreshQueued, std::memory_order_release);
	refreshQueuedAt = nowMs ();
	if (!RefreshTakeBatch::add (*this, *worker))
	{
		refreshJob->store (kRefreshIdle, std::memory_order_release);
		refreshFile ();
	}
}

bool KpxChannelRecord::refreshInFlight ()
{
	int32 now = refreshJob->load (std::memory_order_acquire);
	if (now == kRefreshQueued && nowMs () - refreshQueuedAt > kRefreshQueueLimitMs &&
	    refreshJob->compare_exchange_strong (now, kRefreshIdle, std::memory_order_acq_rel))
	{
		lastRefresh = nowMs (); // the next one a whole interval later
		return false;
	}
	return refreshJob->load (std::memory_order_acquire) != kRefreshIdle;
}

void KpxChannelRecord::settleRefresh ()
{
	int32 queued = kRefreshQueued;
	if (refreshJob->compare_exchange_strong (queued, kRefreshIdle, std::memory_order_acq_rel))
		return;
	// Running: one sync and a header write. The job takes no lock.
	while (refreshJob->load (std::memory_order_acquire) != kRefreshIdle)
		FThread::sleep (1);
}

bool KpxChannelRecord::writeWhenDue (int64 now)
{
	// Lock-free: the take's lock, its ring's and its stream's lines stay
	// untouched while its batch waits.
	if (now < quietUntil.load (std::memory_order_relaxed))
		return false;
	return writeRecordedData ();
}

void KpxChannelRecord::countGap (int64 runBegin, bool afterRestart, bool lost, int64 position, int64 frames,
                                 int64 fileFrame)
{
	// Every gap before a run is one loss, however many chunks fill it; an
	// empty stretch and the dropout the run then brings are two (each cause
	// with its own length, in the log and the count). A gap before the
	// punch-in is the pre-record's, told apart from the losses while
	// recording (which it does not count).
	gapRun = runBegin;
	gapLost = lost;
	gapsFound++;
	const bool beforePunchIn = position < punchInPosition;
	if (beforePunchIn)
		preRecordGaps++;
	const KPXRecorder::GapCause cause = !lost          ? KPXRecorder::kGapStoodStill
	                                    : afterRestart ? KPXRecorder::kGapDeviceRestarted
	                                                   : KPXRecorder::kGapDeviceSkipped;
	if (!recorder)
		return;
	if (beforePunchIn)
	{
		recorder->reportGap (this, position, frames, cause, preRecordGaps, true);
		return;
	}
	// The recording's: held until the take surely keeps it (HeldGap).
	heldGaps.push_back ({fileFrame, position, frames, int32 (cause), gapsFound - preRecordGaps});
	reportHeldGaps (false);
}

void KpxChannelRecord::reportHeldGaps (bool ended)
{
	if (heldGaps.empty () || !recorder)
		return;
	const double rate = getEngineSampleRate ();
	const int64 had = written.load (std::memory_order_relaxed);
	// Where the take will end, as far as known: its own stop, else the
	// recording's stop asked for (both the transport's times).
	const double end = recordEnd >= 0 ? recordEnd : recorder->getStopAskedAt ();
	size_t told = 0;
	for (; told < heldGaps.size (); told++)
	{
		const HeldGap& gap = heldGaps[told];
		bool sure = false;
		if (ended)
			sure = gap.fileFrame < had;
		else if (end >= 0 && firstFrameTime != kUnplaced && rate > 0)
			sure = firstFrameTime + double (gap.fileFrame) / rate < end;
		else
			sure = rate > 0 && double (had - gap.fileFrame) >= kGapSureSeconds * rate;
		if (!sure)
			break;
		recorder->reportGap (this, gap.position, gap.frames, KPXRecorder::GapCause (gap.cause), gap.ordinal, false);
	}
	// Ended: the rest lay past the take's last frame (the stop cut them off).
	heldGaps.erase (heldGaps.begin (), ended ? heldGaps.end () : heldGaps.begin () + std::ptrdiff_t (told));
}

bool KpxChannelRecord::writeRecordedData ()
{
	std::unique_lock<std::recursive_mutex> guard (recordLock);
	writeBacklog.store (false, std::memory_order_relaxed);
	if (!isRecording () || !file || !inputBus || hasRecordFailed () || hasState (kEndReached))
		return false;
	// The take's refresh runs on the worker: the stream is its until then.
	if (refreshInFlight ())
		return false;

	int64 ringStart = 0;
	int32 ringLength = 0;
	if (!inputBus->getRecordedRange (ringStart, ringLength))
	{
		if (!(recorder ? recorder->getRoot () : KpxProcessRoot::instance ()) ||
		    KpxEngineEnvironment::current ().isDeviceRunning ())
			return false;
		guard.unlock ();
		fail (kDriverNotRunning);
		return false;
	}
	if (firstFrameTime == kUnplaced &&
	    (awaitsOtherStarts () || (recorder && !hasState (kStopRequested) && recorder->holdsPlacement (recordStart)) ||
	     !placeFirstFrame (ringStart, ringLength)))
		return false;

	// Caught up with the current run and no stop on its way: a few new
	// blocks wait for more (each write costs its look-ups and a call into
	// the file, whatever its size).
	if (recordEnd < 0 && written.load (std::memory_order_relaxed) > 0 && nextRingPosition >= ringStart)
	{
		const int64 now = nowMs ();
		const int64 pending = ringStart + ringLength - nextRingPosition;
		if (pending < writeBatch && now - lastWrite < kBatchMs)
		{
			// Until the batch's time is up or its frames could be in the
			// ring (at twice the engine's rate: a catch-up after an edit
			// runs blocks back to back), this answer stands: the pass asks
			// no more before then (writeWhenDue).
			const double rate = getEngineSampleRate ();
			const int64 framesDue =
			    rate > 0 ? now + int64 (double (writeBatch - pending) * 500.0 / rate) : now;
			quietUntil.store (std::min (lastWrite + kBatchMs, framesDue), std::memory_order_relaxed);
			return false;
		}
	}
	bool wrote = false;
	// Several runs may be waiting (a gap between them, many after a device
	// that dropped block after block): a writer behind them catches up on
	// all of them, kFramesPerWrite a call (the pass calls again, take by
	// take, so every take's oldest frames go first).
	int64 budget = kFramesPerWrite;
	int32 step = 0;
	for (; step < kCatchUpSteps && budget > 0; step++)
	{
		// Frames of the file past the engine positions: silence the writer
		// put in for device dropouts (the clock counts them, engine time not).
		const int64 position = firstFramePosition + written.load (std::memory_order_relaxed) - droppedFrames;
		int64 rest = framesToEnd ();
		if (rest == 0)
		{
			setState (kEndReached, true);
			break;
		}
		KpxRecordRing::Run run;
		if (!inputBus->findRun (position, run))
			break; // nothing at or after the position yet
		// The device's stream started again right here without its position
		// moving on (the dummy driver's restart): no frame is missing on the
		// clock, so the take keeps every frame in place, but the input gave
		// nothing while the stream stood: a loss all the same, told once as
		// the restart's. A take that begins at the restart lost nothing.
		if (position == run.begin && run.afterRestart && run.deviceLost == 0 && written.load (std::memory_order_relaxed) > 0 &&
		    !(gapRun == run.begin && gapLost))
			countGap (run.begin, true, true, position, 0, written.load (std::memory_order_relaxed));
		int64 count = 0;
		bool silence = false;
		bool lost = false;
		if (run.begin > position)
		{
			// No samples for these engine positions: the device skipped them
			// or processing stood still. Silence keeps the take in place, but
			// only where the run written last ended right here, or where the
			// take is in the middle of this gap's silence (a write's budget
			// ended in it: a pre-record of seconds across the gaps arming
			// brought on a loaded machine stopped every take there):
			// otherwise the frames were recorded and are gone (the ring's
			// history moved on).
			KpxRecordRing::Run previous;
			const bool inThisGap = gapRun == run.begin && !gapLost && nextRingPosition == position;
			if (written.load (std::memory_order_relaxed) > 0 && !inThisGap &&
			    (!inputBus->findRun (position - 1, previous) || previous.begin > position - 1 ||
			     previous.end != position))
			{
				logStop ("no run ends where the take is (its frames are gone)", position, ringStart, ringLength);
				guard.unlock ();
				fail (kTooManyTracks);
				return wrote;
			}
			count = run.begin - position;
			silence = true;
		}
		else if (position == run.begin && run.deviceLost > 0 && !(lostRun == run.begin && lostDone >= run.deviceLost))
		{
			// The device skipped frames right before this run: silence of
			// their length keeps the take on the device's (the clock's) time.
			if (lostRun != run.begin)
			{
				lostRun = run.begin;
				lostDone = 0;
			}
			count = run.deviceLost - lostDone;
			silence = true;
			lost = true;
		}
		else
		{
			// The safe end: the current run up to what the ring vouches for,
			// an older run up to its end.
			const int64 end = position >= ringStart ? ringStart + ringLength : run.end;
			if (position >= end)
				break;
			count = end - position;
		}
		// The whole gap, for its log line: it is written in chunks.
		const int64 gapLength = rest > 0 ? std::min (count, rest) : count;
		count = std::min<int64> (count, std::min<int64> (kChunkFrames, budget));
		if (rest > 0)
		{
			if (count >= rest)
				setState (kEndReached, true);
			count = std::min (count, rest);
		}
		if (count <= 0)
			break;
		if (silence)
		{
			if (!writeToFile (nullptr, int32 (count)))
			{
				const char8* message = writeError ();
				guard.unlock ();
				fail (message);
				return wrote;
			}
			gapFrames.fetch_add (count, std::memory_order_acq_rel);
			// The live waveform takes the silence too, so its peaks stay on
			// the file's frames.
			if (recordTarget)
			{
				const int32 channels = inputBus->getChannelCount ();
				float* silence = writerChunk (channels);
				std::fill_n (silence, size_t (count) * size_t (channels), 0.f);
				recordTarget->addRecordedSamples (silence, int32 (count));
			}
			// One loss a gap, however many chunks fill it (countGap).
			if (gapRun != run.begin || gapLost != lost)
				countGap (run.begin, run.afterRestart, lost, position, gapLength,
				          written.load (std::memory_order_relaxed) - count);
			if (lost)
			{
				// The ring's position stays: those frames are not in it.
				noteLostSpan (written.load (std::memory_order_relaxed) - count, count);
				lostDone += count;
				droppedFrames += count;
				budget -= count;
				wrote = true;
				if (hasState (kEndReached))
					break;
				continue;
			}
		}
		else
		{
			float* frames = writerChunk (inputBus->getChannelCount ());
			const KpxRecordRing::ReadResult result =
			    inputBus->readFrames (position, int32 (count), frames, nullptr, 0);
			if (result != KpxRecordRing::kReadOk)
			{
				// The ring overwrote frames before they were written: the
				// take stops with every frame it holds, and the user hears of
				// it also when the stop was on its way (frames before it are
				// gone all the same).
				logStop (result == KpxRecordRing::kReadTooLate ? "the ring overwrote frames before they were written"
				                                               : "the ring could not hand out the take's next frames",
				         position, ringStart, ringLength);
				guard.unlock ();
				fail (kTooManyTracks);
				return wrote;
			}
			if (!writeToFile (frames, int32 (count)))
			{
				const char8* message = writeError ();
				guard.unlock ();
				fail (message);
				return wrote;
			}
			// The track's live waveform (it takes no lock the main thread holds).
			if (recordTarget)
				recordTarget->addRecordedSamples (frames, int32 (count));
		}
		nextRingPosition = position + count;
		budget -= count;
		wrote = true;
		if (hasState (kEndReached))
			break;
	}
	if (wrote)
	{
		reportHeldGaps (false);
		if (recorder)
			recorder->noteTakeWritten (nextRingPosition);
	}
	// Held back by the budget (not by the end of what the ring holds): the
	// pass gives the take another round.
	writeBacklog.store (wrote && !hasState (kEndReached) && (budget <= 0 || step >= kCatchUpSteps),
	                    std::memory_order_relaxed);
	if (wrote)
		lastWrite = nowMs ();
	// No refresh (a sync) while the take is far behind the ring, as after its
	// punch-in with seconds of pre-record to move: the sync would hold the
	// pass while the device overwrites the oldest frames of the takes still
	// to come. The frames go to the disk once the take has caught up.
	const bool catchingUp =
	    refreshInterval > 0 && ringStart + ringLength - nextRingPosition > static_cast<int64> (getEngineSampleRate () / 2);
	if (wrote && refreshInterval >= 0 && !catchingUp && refreshDue (nowMs ()))
		requestRefresh ();
	return wrote;
}

bool KpxChannelRecord::nearlyFull ()
{
	std::lock_guard<std::recursive_mutex> guard (recordLock);
	if (!isRecording () || !file || hasRecordFailed ())
		return false;
	// The format's limit holds for the file's life: found once, not at
	// every write (the look-ups go through the file's attributes).
	if (maxFileFrames < 0)
	{
		AudioFileHandler* handler = file->getHandler ();
		const int32 frameBytes = file->getFrameSize ();
		if (!handler || frameBytes <= 0)
			return false;
		maxFileFrames = handler->getMaxDataSize () / frameBytes;
		// The limit and its margin where they come before the format's
		// size (compared so, the largest limit never overflows).
		if (const int64 limit = takeFrameLimit.load (std::memory_order_acquire);
		    limit > 0 && limit < maxFileFrames - kSplitMargin)
			maxFileFrames = limit + kSplitMargin;
	}
	const int64 frames = written.load (std::memory_order_relaxed);
	return frames > 0 && maxFileFrames - frames < kSplitMargin;
}
