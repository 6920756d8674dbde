#include "engine/record/kpxrecorder.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecordring.h"
#include "engine/record/kpxtimebuffer.h"

#include "timing/tcycletransformer.h"

#include "audioformats/files/takerecovery.h"
#include "objects/cmtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

namespace {

std::atomic<KPXRecorder*> sInstance {nullptr};

} // namespace

KPXRecorder::KPXRecorder (IKpxRecorderCallback* callback) : callback (callback), preloadThread (*this) {}

KPXRecorder::~KPXRecorder ()
{
	stopEngine ();
	retryUnfinishedTakes (true);
	// Channels that outlive the recorder no longer use it, and the next
	// takes' files they prepared go: no take can start into them now, and
	// none is left behind at quit.
	for (KpxChannelRecord* channel : channels)
	{
		if (!channel->isRecording ())
			channel->discardRecordFile (true);
		channel->forgetRecorder ();
	}
	KPXRecorder* self = this;
	sInstance.compare_exchange_strong (self, nullptr);
}

KPXRecorder* KPXRecorder::instance ()
{
	return sInstance.load (std::memory_order_acquire);
}

void KPXRecorder::setInstance (KPXRecorder* recorder)
{
	sInstance.store (recorder, std::memory_order_release);
	// The cycle transformer asks for the preload time of the program's recorder.
	TCycleTransformer::setRecorderPreloadSeconds (recorder ? recorder->getPreloadSeconds () : -1.0);
}

void KPXRecorder::lockRecording (bool on)
{
	if (KPXRecorder* recorder = instance ())
		recorder->preloadThread.suspend (on);
}

void KPXRecorder::holdLoads (bool on)
{
	if (KPXRecorder* recorder = instance ())
		recorder->preloadThread.holdLoads (on);
}

//------------------------------------------------------------------------
// Channels

void KPXRecorder::addChannel (KpxChannelRecord* channel)
{
	preloadThread.suspend (true);
	if (std::find (channels.begin (), channels.end (), channel) == channels.end ())
		channels.push_back (channel);
	preloadThread.suspend (false);
}

void KPXRecorder::removeChannel (KpxChannelRecord* channel)
{
	preloadThread.suspend (true);
	{
		std::lock_guard<std::recursive_mutex> guard (lock);
		channels.erase (std::remove (channels.begin (), channels.end (), channel), channels.end ());
		splitList.erase (std::remove (splitList.begin (), splitList.end (), channel), splitList.end ());
		splitsQueued.store (!splitList.empty (), std::memory_order_release);
		for (auto it = dropTasks.begin (); it != dropTasks.end ();)
			if (it->channel == channel)
			{
				(it->isStart ? pendingStarts : pendingStops).fetch_sub (1);
				it = dropTasks.erase (it);
			}
			else
				++it;
	}
	preloadThread.suspend (false);
	// A channel no longer recorded (its track removed, maybe kept for an
	// undo) leaves no file made ready behind; a running take keeps its own.
	if (!channel->isRecording ())
		channel->discardRecordFile (true);
}

//------------------------------------------------------------------------
// Punch-in and punch-out

void KPXRecorder::queueTask (KpxChannelRecord* channel, bool isStart, double time, bool punchOut)
{
	(isStart ? pendingStarts : pendingStops).fetch_add (1, std::memory_order_acq_rel);
	if (isStart)
		channel->setState (KpxChannelRecord::kStartRequested, true);
	else
		channel->setRecordEnd (time);
	dropTasks.push_back ({time, channel, isStart, punchOut && !isStart});
	if (callback)
		callback->recordingChanged (channel, isStart, time);
}

bool KPXRecorder::cancelQueuedStart (KpxChannelRecord* channel)
{
	// A start the punch-in queued that has not run yet (the idle step
	// carries it out): disarmed before, the track would record until the
	// punch-out all the same. The start goes, as if it was never armed; the
	// deck's count of recording tracks is told its end.
	int32 cancelled = 0;
	double time = 0;
	std::erase_if (dropTasks, [&] (const KpxDropTask& task) {
		if (task.channel != channel || !task.isStart)
			return false;
		time = task.time;
		cancelled++;
		return true;
	});
	if (cancelled == 0)
		return false; // being carried out right now (runDropTasks holds it)
	pendingStarts.fetch_sub (cancelled, std::memory_order_acq_rel);
	channel->setState (KpxChannelRecord::kStartRequested, false);
	if (callback)
		for (int32 i = 0; i < cancelled; i++)
			callback->recordingChanged (channel, false, time);
	return true;
}

bool KPXRecorder::startRecording (double time)
{
	std::lock_guard<std::recursive_mutex> guard (lock);
	// The last recording's shared losses are named before its own go.
	tellSharedLosses (true);
	errorReported.store (false, std::memory_order_release);
	gapTold.store (false, std::memory_order_release);
	gapsInNotice.store (0, std::memory_order_release);
	gapsCounted.store (0, std::memory_order_release);
	unseenCounted.store (0, std::memory_order_release);
	// Frames lost before the recording are none of its losses.
	if (KpxProcessRoot* r = getRoot ())
		unseenSeen = r->countUnseenLosses ();
	unseenOpen = true;
	takesPunchIn.store (kNoPosition, std::memory_order_release);
	takesWrittenTo.store (kNoPosition, std::memory_order_release);
	takesEndedAt.store (kNoPosition, std::memory_order_release);
	stopAskedAt.store (-1, std::memory_order_release);
	{
		std::lock_guard<std::mutex> shared (sharedLossLock);
		unseenAtStart = std::max<int64> (unseenSeen, 0);
		unseenInPreRecord.assign (size_t (std::min<int64> (unseenAtStart, KpxProcessRoot::kUnseenKept)), false);
		unseenFirstKept = unseenAtStart - int64 (unseenInPreRecord.size ());
	}
	// A punch-in whose time had passed when it came: the losses kept before
	// the start that lie after its frame are the recording's too
	// (tellUnseenLosses looks at them again once a take is placed).
	if (unseenSeen >= 0)
		unseenSeen = unseenFirstKept;
	preRecordCounted.store (0, std::memory_order_release);
	unseenBeforeCounted.store (0, std::memory_order_release);
	preRecordTold.store (false, std::memory_order_release);
	preRecordMessage.store (nullptr, std::memory_order_release);
	// The last recording's words are not this one's (a loss in the
	// pre-record is told below this recording's line only).
	gapMessage.store (nullptr, std::memory_order_release);
	recordingStart.store (time, std::memory_order_release);
	emptyTold.store (false, std::memory_order_release);
	lateTold.store (false, std::memory_order_release);
	nameGoneTold = false;
	preparationTold.store (false, std::memory_order_release);
	if (callback && callback->isDiskFull ())
	{
		// Refused: the files the armed channels made ready go again (empty,
		// their take numbers used again by the next recording).
		for (KpxChannelRecord* channel : channels)
			if (channel && !channel->isRecording ())
				channel->discardRecordFile (true);
		reportRecordError (kDiskFullMessage, false);
		return false;
	}
	// A channel whose start is queued already gets no second one (Record
	// pressed twice before the idle step: the second start found the take
	// running and failed, and the deck counted a take that never ended, so
	// Quit was refused with nothing recording). A take whose stop still
	// waits for the idle step (Stop, then Record, while the main thread was
	// busy) gets its next take's start behind that stop; it got none, and
	// the transport recorded without a take. A queued start followed by its
	// stop (Record, Stop, Record) gets the next take's start behind both:
	// refused for the start, the second Record recorded no take.
	auto lastQueued = [this] (const KpxChannelRecord* channel) {
		for (auto it = dropTasks.rbegin (); it != dropTasks.rend (); ++it)
			if (it->channel == channel)
				return it->isStart ? 1 : 0;
		return -1;
	};
	auto mayStart = [&lastQueued] (const KpxChannelRecord* channel) {
		const int32 last = lastQueued (channel);
		if (last >= 0)
			return last == 0;
		// Nothing queued: a start or stop the idle step carries out now.
		return !channel->hasState (KpxChannelRecord::kStartRequested) &&
		       (!channel->isRecording () || channel->hasState (KpxChannelRecord::kStopRequested));
	};
	for (KpxChannelRecord* channel : channels)
		if (channel && channel->getRecordEnable () > 0 && mayStart (channel) && channel->prepareRecordFile ())
			queueTask (channel, true, time);
	return true;
}

bool KPXRecorder::stopRecording (double time)
{
	std::lock_guard<std::recursive_mutex> guard (lock);
	// The losses up to the stop are the recording's: looked at while its
	// takes still record (those after the punch-out's frame are in no take:
	// tellUnseenLosses places them once the takes ended).
	tellUnseenLosses ();
	stopAskedAt.store (time, std::memory_order_release);
	int32 stopping = 0;
	// A take whose punch-in start still waits for the idle step (Record and
	// Stop came while the main thread was busy) stops too: its stop follows
	// the start in the queue. Left out, the start ran after the punch-out
	// and the take recorded on with the transport stopped.
	for (KpxChannelRecord* channel : channels)
		if (channel->isRecording () || channel->hasState (KpxChannelRecord::kStartRequested))
		{
			queueTask (channel, false, time, true);
			stopping++;
		}
	// The log says why every recording ended: here the transport punched
	// out (a stop asked for, or reportRecordError's, which logged its cause).
	if (stopping > 0)
		std::fprintf (stderr, "recording: the transport punched out at %.3f s (takes stopping: %d)\n", time,
		              int (stopping));
	return true;
}

static double recorderTransportSeconds ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport ? transport->getPositionSeconds () : 0.0;
}

namespace {
/** The arming holds (KPXRecorder::ArmingHold) and the outermost one's
 * time. Main thread. */
int32 recorderArmingHolds = 0;
double recorderArmingSeconds = 0.;
} // namespace

KPXRecorder::ArmingHold::ArmingHold ()
{
	if (recorderArmingHolds++ == 0)
		recorderArmingSeconds = recorderTransportSeconds ();
}

KPXRecorder::ArmingHold::~ArmingHold ()
{
	recorderArmingHolds--;
}

/** Where a track armed or disarmed now starts or stops its take: the
 * arming hold's time while one lasts (many tracks armed at once start on
 * one frame), else the transport's position. (Not the automation's held
 * edit time: a link group's shared write holds it with no time, and the
 * take began at the project's start.) */
static double recorderEditSeconds ()
{
	return recorderArmingHolds > 0 ? recorderArmingSeconds : recorderTransportSeconds ();
}

bool KPXRecorder::onRecordEnableChanged (KpxChannelRecord* channel)
{
	const int32 value = channel->getRecordEnable ();
	{
		std::lock_guard<std::recursive_mutex> guard (lock);
		if (value < 1)
		{
			if (channel->isRecording ())
			{
				if (!channel->hasState (KpxChannelRecord::kStopRequested))
					queueTask (channel, false, recorderEditSeconds ());
			}
			else if (!channel->hasState (KpxChannelRecord::kStartRequested) || cancelQueuedStart (channel))
				// Disarmed between takes: the file made ready for its next
				// take holds no frame and goes at once (its number is used
				// again), so the record folder shows no take that never was.
				// A running take keeps its file: its stop makes no next one.
				channel->discardRecordFile (true);
		}
		else if (!channel->isRecording ())
		{
			if (!channel->prepareRecordFile ())
			{
				channel->setRecordEnable (0);
				return false;
			}
			if (isPunchedIn () && !channel->hasState (KpxChannelRecord::kStartRequested))
			{
				if (callback && callback->isDiskFull ())
				{
					channel->discardRecordFile (true); // no empty file stays
					channel->setRecordEnable (0);
					reportRecordError (kDiskFullMessage, true, kDiskFullStopQueuedMessage);
					return false;
				}
				queueTask (channel, true, recorderEditSeconds ());
			}
		}
	}
	if (callback)
		callback->channelChanged (channel);
	// Under a hold the tasks of every track it arms run together at the
	// next idle step.
	if (recorderArmingHolds == 0)
		runDropTasks ();
	return true;
}

//------------------------------------------------------------------------
// Idle (main thread)

void KPXRecorder::idle ()
{
	// At every tick, and nearly always with nothing to do: each step below
	// looks at an atomic first and takes its lock only when there is work
	// (the recorder's lock is the one the writer's split hand-over takes).
	flushRecordErrors ();
	if (getPendingDropCount () != 0)
		processDropTasks ();
	// After the tasks: the takes a stop ended place the losses left.
	tellUnseenLosses ();
	countLossesIntoNotice ();
	// Set under the lock by the hand-over: a split queued just after this
	// look is carried out at the next step.
	if (splitsQueued.load (std::memory_order_acquire))
		splitPending ();
	retryUnfinishedTakes (false);
	if (nameGoneSeen.load (std::memory_order_acquire))
		tellNamesGone ();
	// A split's takes finished on the worker thread, found without their
	// name, are told with the stop's.
	for (const auto& [path, rewritten] : KpxChannelRecord::takeRemovedOnWorker ())
		keepRemovedTake (path, rewritten);
	tellRewritesOnWorker ();
	if (!removedFolders.empty () || !lostFolders.empty ())
		tellRemovedFolders ();
	// Once a recording, and never beside its error.
	if (const char8* refused = std::exchange (preparationRefused, nullptr);
	    refused && !errorReported.load (std::memory_order_acquire) &&
	    !preparationTold.exchange (true, std::memory_order_acq_rel))
		tell (refused);
	// What a job's reservation of input rings left unused goes back.
	KpxRecordRing::trimReservedStorage ();
	// The tracks grow their takes.
	for (KpxChannelRecord* channel : channels)
		channel->idle ();
	// Once the takes are done (their drops run above): the takes that
	// shared a first loss.
	if (sharedLossPending.load (std::memory_order_acquire))
		tellSharedLosses (false);
}

int32 KPXRecorder::getPendingDropCount () const
{
	return pendingStarts.load (std::memory_order_acquire) + pendingStops.load (std::memory_order_acquire);
}

void KPXRecorder::processDropTasks ()
{
	// Many takes finishing at once take a moment: the user sees why.
	if (pendingStops.load () > kPopupStops)
		showFinishing ();
	runDropTasks ();
}

void KPXRecorder::showFinishing ()
{
	if (finishingShown || !callback)
		return;
	finishingShown = true;
	callback->showProgress ("Finishing Record...", true);
}

void KPXRecorder::runDropTasks ()
{
	std::vector<KpxDropTask> run;
	{
		std::lock_guard<std::recursive_mutex> guard (lock);
		run.swap (dropTasks);
	}
	// Every take's frames up to its stop reach the file before files close.
	// The lock is not held meanwhile: the preload thread that writes them
	// may need it (a take near its size limit queues its split). The takes
	// are waited for together, bounded once: in turn, a writer held up (a
	// stalled disk, a lost device's last blocks) stood the window still
	// 5 s a take. A wait past a moment shows why the window waits.
	// A stop whose take begins in this step (queued behind its start) has
	// nothing to wait for yet: its own stop writes what the ring holds.
	// A stop followed by its channel's next start (Stop, then Record) makes
	// the next take's file at once: the start begins on it.
	// Whether the step holds a start (or a stop) of the task's channel
	// before it (or after it).
	auto besideTask = [&run] (const KpxDropTask& of, bool start, bool before) {
		const auto at = run.begin () + (&of - run.data ());
		auto same = [&of, start] (const KpxDropTask& task) {
			return task.isStart == start && task.channel == of.channel;
		};
		return before ? std::any_of (run.begin (), at, same) : std::any_of (at + 1, run.end (), same);
	};
	auto startBefore = [&besideTask] (const KpxDropTask& stop, bool before) { return besideTask (stop, true, before); };
	auto startsHere = [&startBefore] (const KpxDropTask& stop) { return startBefore (stop, true); };
	std::vector<KpxChannelRecord::RecordedStop> stops;
	for (const KpxDropTask& task : run)
		if (!task.isStart && !startsHere (task))
			stops.push_back ({task.channel, task.time});
	KpxChannelRecord::waitUntilRecorded (stops, [] (void* self) { static_cast<KPXRecorder*> (self)->showFinishing (); },
	                                     this);
	// Closed once the takes are: each finished on this step.
	struct FinishingShown
	{
		KPXRecorder& recorder;
		~FinishingShown ()
		{
			if (std::exchange (recorder.finishingShown, false) && recorder.callback)
				recorder.callback->showProgress (nullptr, false);
		}
	} finishing {*this};
	std::lock_guard<std::recursive_mutex> guard (lock);
	// A punch-out whose take's input has not delivered the punch-in yet,
	// or, begun in this step, the frames up to the stop (Record and Stop
	// pressed within one step, the stop's time ahead of the device's blocks):
	// ended now, the take held nothing, not even its pre-record, and was
	// told as a take its input gave no audio. It waits for the next step,
	// and the channel's tasks behind it with it (bounded: a device that
	// delivers nothing more ends the take with what there is).
	const int64 stepMs = hostTimeNanoseconds () / 1000000;
	std::vector<KpxDropTask> held;
	auto isHeld = [&held] (const KpxChannelRecord* channel) {
		return std::any_of (held.begin (), held.end (),
		                    [channel] (const KpxDropTask& task) { return task.channel == channel; });
	};
	auto holdsBack = [&] (const KpxDropTask& stop, bool pastStop) {
		if (!stop.punchOut || (stop.heldSinceMs >= 0 && stepMs - stop.heldSinceMs >= kStopHoldLimitMs))
			return false;
		return stop.channel->awaitsInputUpTo (stop.time, pastStop);
	};
	for (KpxDropTask& task : run)
	{
		bool hold = isHeld (task.channel);
		if (!hold && !task.isStart)
		{
			// The start cleared the end the punch-out set: set again, the
			// take is placed and written up to it right here.
			const bool here = startsHere (task);
			if (here)
				task.channel->setRecordEnd (task.time);
			hold = holdsBack (task, here);
		}
		if (hold)
		{
			if (task.heldSinceMs < 0)
				task.heldSinceMs = stepMs;
			held.push_back (task);
			task.channel = nullptr; // carried out at a later step
			continue;
		}
		if (task.isStart)
		{
			// A start that finds no take to begin (its file gone meanwhile,
			// its input taken away, its track refusing) ends for the deck
			// too, unless its own stop follows: counted as recording, the
			// program refused to quit with nothing recording.
			if (!task.channel->beginRecording (task.time) && callback && !besideTask (task, false, false))
				callback->recordingChanged (task.channel, false, task.time);
			task.channel->setState (KpxChannelRecord::kStartRequested, false);
		}
		else
		{
			task.channel->stopRecording (task.time);
			if (startBefore (task, false) && task.channel->getRecordEnable () > 0)
				task.channel->prepareRecordFile (false);
		}
	}
	// The next take's file is made at once; a channel that cannot have one is
	// disarmed. That is the stop's failure, told once and not as a recording
	// error (which stopped the transport again, and came as "Could not
	// create record file!" beside the notice that the stop's takes found no
	// room): nothing more where this recording told its error already. Where
	// takes wait for room on that disk (the stop's headers, or earlier
	// takes), in words naming that cause: the waiting takes' notice speaks
	// of them, not of the tracks now disarmed.
	if (!held.empty ())
	{
		std::erase_if (run, [] (const KpxDropTask& task) { return !task.channel; });
		// Before the tasks queued meanwhile: each channel's stay in order.
		dropTasks.insert (dropTasks.begin (), held.begin (), held.end ());
	}
	const char8* refused = nullptr;
	std::vector<KpxChannelRecord*> disarmed;
	for (const KpxDropTask& task : run)
		if (!task.isStart && task.channel->getRecordEnable () > 0 && !task.channel->prepareRecordFile (false))
		{
			task.channel->setRecordEnable (0);
			disarmed.push_back (task.channel);
			const char8* words = couldNotCreateMessageFor (task.channel->getNextTakeFolder ());
			if (!refused || words == kNoRoomBesideWaitingTakesMessage)
				refused = words;
		}
	if (refused)
		preparationRefused = refused; // told by the idle step, after the stop's own words
	for (const KpxDropTask& task : run)
		(task.isStart ? pendingStarts : pendingStops).fetch_sub (1, std::memory_order_acq_rel);
	// The tracks show the disarming (their switches lit, the disk freed and
	// Record pressed: the transport recorded, no take did), once this
	// step's tasks are done: the switches' owners arm and disarm through
	// this recorder again.
	for (KpxChannelRecord* channel : disarmed)
		channel->disarmedByRecorder ();
	// Takes the stops' last writes placed (no pass came between their
	// punch-in and their stop).
	logPlacedTakes ();
}

void KPXRecorder::queueSplit (int32 index)
{
	KpxChannelRecord* channel = channels[size_t (index)];
	if (!channel->nearlyFull ())
		return;
	std::lock_guard<std::recursive_mutex> guard (lock);
	if (!channel->hasState (KpxChannelRecord::kStartRequested | KpxChannelRecord::kStopRequested) &&
	    std::find (splitList.begin (), splitList.end (), channel) == splitList.end ())
	{
		splitList.push_back (channel);
		splitsQueued.store (true, std::memory_order_release);
	}
}

void KPXRecorder::splitPending ()
{
	std::lock_guard<std::recursive_mutex> guard (lock);
	IGlobalTransport* transport = IGlobalTransport::current ();
	const double t = transport ? transport->getEternalTime () : 0.0;
	const double rate = getSampleRate ();
	// A whole sample: the old file ends and the new one begins there.
	const double time = std::floor (t * rate) / rate;
	for (KpxChannelRecord* channel : splitList)
		channel->splitRecordFile (time);
	splitList.clear ();
	splitsQueued.store (false, std::memory_order_release);
}

bool KPXRecorder::isAnyChannelRecording ()
{
	std::lock_guard<std::recursive_mutex> guard (lock);
	for (KpxChannelRecord* channel : channels)
		if ((channel->isRecording () && !channel->hasState (KpxChannelRecord::kStopRequested)) ||
		    channel->hasState (KpxChannelRecord::kStartRequested))
			return true;
	return false;
}

//------------------------------------------------------------------------
// Errors

std::string KPXRecorder::getLastToldError () const
{
	std::lock_guard<std::mutex> guard (postedLock);
	return lastTold;
}

void KPXRecorder::tell (const char8* message)
{
	{
		std::lock_guard<std::mutex> guard (postedLock);
		lastTold = message ? message : "";
	}
	toldErrors.fetch_add (1, std::memory_order_acq_rel);
	if (callback)
		callback->notify (message);
}

void KPXRecorder::reportRecordError (const char8* message, bool waitForTransport, const char8* stopQueuedMessage)
{
	bool expected = false;
	if (!errorReported.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
		return;
	std::string cause = message ? message : "the audio device went away";
	while (!cause.empty () && (cause.back () == '\n' || cause.back () == ' '))
		cause.pop_back ();
	std::fprintf (stderr, "recording: stopped: %s\n", cause.c_str ());
	IGlobalTransport* transport = IGlobalTransport::current ();
	if (transport && transport->isRecording ())
		transport->requestPunchOut ();
	else if (isAnyChannelRecording ())
		stopRecording (transport ? transport->getEternalTime () : recorderTransportSeconds ());
	if (transport)
	{
		transport->stop ();
		// Bounded: the transport's own wait gives up after 5 s; a stop still
		// queued then is carried out by its next drain, told in the same
		// alert as the error (the transport may still play meanwhile).
		if (waitForTransport && !transport->waitForCommands ())
		{
			std::fprintf (stderr, "recording: the transport's stop is still queued\n");
			if (stopQueuedMessage)
				message = stopQueuedMessage;
		}
	}
	if (message)
		tell (message);
}

void KPXRecorder::reportDeviceLost ()
{
	{
		std::lock_guard<std::recursive_mutex> guard (lock);
		for (KpxChannelRecord* channel : channels)
			if (channel && channel->isRecording ())
				channel->endWithDeviceAudio ();
	}
	reportRecordError (nullptr, false);
}

void KPXRecorder::postRecordError (const char8* message)
{
	std::lock_guard<std::mutex> guard (postedLock);
	// The first message counts; one without words never hides a later
	// one that has them (the user must hear why recording stopped).
	if (errorPosted.load (std::memory_order_relaxed) && (!postedMessage.empty () || !message))
		return;
	postedMessage = message ? message : "";
	errorPosted.store (true, std::memory_order_release);
}

void KPXRecorder::flushRecordErrors ()
{
	// Asked at every idle step and after every preload pass: no lock
	// unless an error was posted (set under the lock, after its message).
	if (!errorPosted.load (std::memory_order_acquire))
		return;
	std::string message;
	{
		std::lock_guard<std::mutex> guard (postedLock);
		if (!errorPosted.load (std::memory_order_relaxed))
			return;
		errorPosted.store (false, std::memory_order_relaxed);
		message.swap (postedMessage);
	}
	// The idle step holds the user interface's lock, which the transport
	// needs to punch out: waiting here for its commands would only hold both
	// up until the wait gave up (forever on a clock the main loop moves).
	reportRecordError (message.empty () ? nullptr : message.c_str (), false);
}

void KPXRecorder::reportGap (KpxChannelRecord* channel, int64 position, int64 frames, GapCause gapCause,
                             int32 ordinal, bool beforePunchIn)
{
	// Logged for every take's first; the user hears of it once per
	// recording, in the words of the first one's cause: a device that
	// skipped samples is the interface's (or the machine's load), a stop of
	// processing the program's (a change of the mixer's routing while
	// recording). The takes record on: the notice leaves the transport its
	// keys, and each later loss (one take's gap of a new number: every take
	// finds the same gaps) is counted into it by the idle step. Frames lost
	// before the punch-in (arming on a loaded machine, a change of the
	// mixer) are silence in the pre-record every take reaches back to:
	// nothing went missing while recording, so they are counted apart and
	// told once, in a line of their own.
	// A restart's silence is the device's too: before the punch-in (which no
	// pre-record reaches back across) it is told as the device's loss.
	// Frames the ring overwrote before a take placed late wrote them are
	// the pre-record's too: its oldest, so the takes begin later (no
	// silence in them).
	const bool deviceSkipped = gapCause != kGapStoodStill;
	const char8* cause = gapCause == kGapDeviceRestarted ? "the device restarted"
	                     : gapCause == kGapRingLost      ? "the ring overwrote them before the take was placed"
	                     : deviceSkipped                 ? "the device skipped them"
	                                                     : "processing stood still";
	// Each take's first loss once: a loss many takes found alike (a stop of
	// processing, a dropout: every armed take finds it) is one line, and
	// the takes that share it are named in one more once they are done
	// (128 equal lines for 128 takes before).
	if (ordinal <= 1 && !noteSharedLoss (channel, position, frames, gapCause, beforePunchIn))
		std::fprintf (stderr, "recording: %lld frames %s%s at engine position %lld (%s)\n",
		              static_cast<long long> (frames), gapCause == kGapRingLost ? "lost" : "of silence",
		              beforePunchIn ? " in the pre-record" : "",
		              static_cast<long long> (position), cause);
	std::atomic<int32>& counted = beforePunchIn ? preRecordCounted : gapsCounted;
	for (int32 known = counted.load (std::memory_order_acquire); ordinal > known;)
		if (counted.compare_exchange_weak (known, ordinal, std::memory_order_acq_rel))
		{
			if (ordinal > 1)
				std::fprintf (stderr, "recording: loss %d of %s: %lld frames %s at engine position %lld (%s)\n",
				              ordinal, beforePunchIn ? "the pre-record" : "this recording",
				              static_cast<long long> (frames), gapCause == kGapRingLost ? "lost" : "of silence", static_cast<long long> (position), cause);
			break;
		}
	if (beforePunchIn)
	{
		tellPreRecordLoss (gapCause == kGapRingLost ? kRingLostBeforeMessage
		                   : deviceSkipped          ? kSkippedBeforeMessage
		                                            : kStoodStillBeforeMessage);
		return;
	}
	bool expected = false;
	if (gapTold.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
	{
		const char8* message = gapCause == kGapDeviceRestarted ? kRestartedMessage
		                       : deviceSkipped                 ? kSkippedMessage
		                                                       : kStoodStillMessage;
		gapMessage.store (message, std::memory_order_release);
		toldGaps.fetch_add (1, std::memory_order_acq_rel);
		tellLosses (message, 1);
		// After the post: a count the idle step tells follows it.
		gapsInNotice.store (1, std::memory_order_release);
	}
}

void KPXRecorder::tellPreRecordLoss (const char8* message)
{
	bool expected = false;
	if (!preRecordTold.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
		return;
	preRecordMessage.store (message, std::memory_order_release);
	toldGaps.fetch_add (1, std::memory_order_acq_rel);
	// Told after the recording's (a take placed late): below it.
	if (const char8* recording = gapMessage.load (std::memory_order_acquire))
		tellLosses (recording, std::max (1, gapsInNotice.load (std::memory_order_acquire)));
	else if (callback)
		callback->notifyOngoing (message, 1);
}

void KPXRecorder::tellUnseenInPreRecord (int64 first, int64 punchIn)
{
	// A late cycle's frames leave no silence in the rings: the take's pre-
	// record runs on without them, so only the root's list says where they
	// went missing. A loss kept at a block's position lies before that
	// block: in the take from its second frame up to its punch-in's. Those
	// after the recording started are the recording's (tellUnseenLosses);
	// one the list no longer keeps (long before) is not placed, so not told.
	KpxProcessRoot* r = getRoot ();
	if (!r || punchIn <= first)
		return;
	std::vector<std::pair<int64, int64>> found;
	{
		std::lock_guard<std::mutex> shared (sharedLossLock);
		for (size_t i = 0; i < unseenInPreRecord.size (); i++)
		{
			int64 position = -1, frames = 0;
			if (unseenInPreRecord[i] || !r->readUnseenLoss (unseenFirstKept + int64 (i), position, frames) ||
			    position <= first ||
			    position > punchIn)
				continue;
			unseenInPreRecord[i] = true;
			found.emplace_back (position, frames);
		}
	}
	for (const auto& [position, frames] : found)
		tellUnseenBefore (position, frames);
}

void KPXRecorder::tellUnseenBefore (int64 position, int64 frames)
{
	const int32 ordinal = unseenBeforeCounted.fetch_add (1, std::memory_order_acq_rel) + 1;
	std::fprintf (stderr,
	              "recording: %s%lld frames missing in the pre-record at engine position %lld (the device skipped "
	              "them; the pre-record runs on without them)\n",
	              ordinal > 1 ? ("loss " + std::to_string (ordinal) + " of the pre-record: ").c_str () : "",
	              static_cast<long long> (frames), static_cast<long long> (position));
	tellPreRecordLoss (kUnseenBeforeMessage);
}

bool KPXRecorder::noteSharedLoss (KpxChannelRecord* channel, int64 position, int64 frames, GapCause cause,
                                  bool beforePunchIn)
{
	std::lock_guard<std::mutex> guard (sharedLossLock);
	for (SharedLoss& loss : sharedLosses)
		if (loss.position == position && loss.frames == frames && loss.cause == cause &&
		    loss.beforePunchIn == beforePunchIn && !loss.told)
		{
			loss.takes.push_back (channel);
			sharedLossPending.store (true, std::memory_order_release);
			return true;
		}
	sharedLosses.push_back ({position, frames, cause, beforePunchIn, false, {channel}});
	return false;
}

void KPXRecorder::tellSharedLosses (bool force)
{
	if (!force && (isAnyChannelRecording () || getPendingDropCount () != 0))
		return;
	std::vector<KpxChannelRecord*> order;
	{
		std::lock_guard<std::recursive_mutex> guard (lock);
		order = channels;
	}
	std::lock_guard<std::mutex> guard (sharedLossLock);
	sharedLossPending.store (false, std::memory_order_release);
	for (SharedLoss& loss : sharedLosses)
	{
		if (loss.told || loss.takes.size () < 2)
			continue;
		loss.told = true;
		// The takes in the mixer's order: the first and the last named.
		const KpxChannelRecord* first = nullptr;
		const KpxChannelRecord* last = nullptr;
		for (const KpxChannelRecord* channel : order)
			if (std::find (loss.takes.begin (), loss.takes.end (), channel) != loss.takes.end ())
			{
				if (!first)
					first = channel;
				last = channel;
			}
		// Takes gone from the recorder meanwhile are counted, not named.
		std::string named;
		if (first)
			named = ", " + first->getRecordName () + " to " + last->getRecordName ();
		std::fprintf (stderr, "recording: the same %lld frames %s%s at engine position %lld in %d takes%s\n",
		              static_cast<long long> (loss.frames), loss.cause == kGapRingLost ? "lost" : "of silence",
		              loss.beforePunchIn ? " in the pre-record" : "",
		              static_cast<long long> (loss.position), static_cast<int32> (loss.takes.size ()), named.c_str ());
	}
	if (force)
		sharedLosses.clear ();
}

void KPXRecorder::tellUnseenLosses ()
{
	KpxProcessRoot* r = getRoot ();
	if (!r)
		return;
	// At every tick: one atomic load while nothing was lost.
	const int64 losses = r->countUnseenLosses ();
	if (unseenSeen < 0 || !unseenOpen)
	{
		unseenSeen = losses;
		return;
	}
	// Each loss lies before the block it was kept with: the recording's
	// where a take holds the frames on both sides of it, after the
	// punch-in's frame and before the takes' last. Told as they came, the
	// losses after the punch-out (the stop comes from the transport's
	// position, behind the device) were counted though no take held them,
	// and those between the punch-in's frame and the start's look were in
	// the takes but told nowhere. A loss is placed once the takes surely
	// hold it (KpxChannelRecord::kGapSureSeconds written after
	// it) or once every take
	// ended; until then it waits.
	const bool starting = getPendingDropCount () != 0;
	const bool ended = !starting && !isAnyChannelRecording ();
	const int64 punchIn = takesPunchIn.load (std::memory_order_acquire);
	const int64 writtenTo = takesWrittenTo.load (std::memory_order_acquire);
	const int64 endedAt = takesEndedAt.load (std::memory_order_acquire);
	const bool stopAsked = stopAskedAt.load (std::memory_order_acquire) >= 0;
	const int64 sure = static_cast<int64> (KpxChannelRecord::kGapSureSeconds * settings.sampleRate);
	int32 counted = 0;
	for (; unseenSeen < losses; unseenSeen++)
	{
		int64 position = -1, frames = 0;
		const bool kept = r->readUnseenLoss (unseenSeen, position, frames);
		const bool beforeStart = unseenSeen < unseenAtStart;
		bool recording = false;
		if (!kept)
			recording = !beforeStart; // no longer placed: the recording's, never untold
		else if (punchIn == kNoPosition)
		{
			if (!ended)
				break; // no take placed yet
		}
		else if (position <= punchIn)
		{
			// In the takes' pre-record, seen only after the start: the
			// pre-record's (a take's placement told those seen before it).
			if (settings.preRecordSeconds > 0 && !beforeStart)
				tellUnseenBefore (position, frames);
			continue;
		}
		else if (ended)
			recording = position < (endedAt != kNoPosition ? endedAt : writtenTo);
		else if (!stopAsked && position + sure <= writtenTo)
			recording = true;
		else
			break; // the takes may yet end before it
		if (!recording)
			continue;
		const int32 ordinal = countRecordingLosses () + 1;
		unseenCounted.fetch_add (1, std::memory_order_acq_rel);
		counted++;
		std::string where = "at an engine position not kept";
		if (kept)
			where = "at engine position " + std::to_string (position);
		std::string count = kept ? std::to_string (frames) + " frames" : "frames";
		if (ordinal <= 1)
			std::fprintf (stderr, "recording: %s missing %s (the device skipped them; the takes run on without them)\n",
			              count.c_str (), where.c_str ());
		else
			std::fprintf (stderr,
			              "recording: loss %d of this recording: %s missing %s (the device skipped them; the takes run "
			              "on without them)\n",
			              ordinal, count.c_str (), where.c_str ());
	}
	if (ended && unseenSeen >= losses)
		unseenOpen = false; // every loss of the recording placed
	if (counted == 0)
		return;
	bool expected = false;
	if (gapTold.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
	{
		gapMessage.store (kUnseenMessage, std::memory_order_release);
		toldGaps.fetch_add (1, std::memory_order_acq_rel);
		tellLosses (kUnseenMessage, 1);
		gapsInNotice.store (1, std::memory_order_release);
	}
}

void KPXRecorder::noteTakePlaced (int64 punchIn)
{
	for (int64 known = takesPunchIn.load (std::memory_order_acquire);
	     (known == kNoPosition || punchIn < known) &&
	     !takesPunchIn.compare_exchange_weak (known, punchIn, std::memory_order_acq_rel);)
	{
	}
}

void KPXRecorder::noteTakeWritten (int64 next)
{
	for (int64 known = takesWrittenTo.load (std::memory_order_acquire);
	     next > known && !takesWrittenTo.compare_exchange_weak (known, next, std::memory_order_acq_rel);)
	{
	}
}

void KPXRecorder::noteTakeEnded (int64 next)
{
	for (int64 known = takesEndedAt.load (std::memory_order_acquire);
	     next > known && !takesEndedAt.compare_exchange_weak (known, next, std::memory_order_acq_rel);)
	{
	}
}

void KPXRecorder::countLossesIntoNotice ()
{
	// Main thread: the one that moves the count on from its first.
	const int32 told = gapsInNotice.load (std::memory_order_acquire);
	const int32 counted = countRecordingLosses ();
	if (told < 1 || counted <= told)
		return;
	gapsInNotice.store (counted, std::memory_order_release);
	if (const char8* message = gapMessage.load (std::memory_order_acquire))
		tellLosses (message, counted);
}

void KPXRecorder::tellLosses (const char8* message, int32 count)
{
	if (!callback)
		return;
	if (const char8* below = preRecordMessage.load (std::memory_order_acquire))
		callback->notifyOngoingBelow (message, count, below);
	else
		callback->notifyOngoing (message, count);
}

void KPXRecorder::keepUnfinishedTake (const std::string& path, uint32 originated)
{
	std::lock_guard<std::mutex> guard (unfinishedLock);
	if (std::find (unfinishedTakes.begin (), unfinishedTakes.end (), path) == unfinishedTakes.end ())
	{
		unfinishedTakes.push_back (path);
		unfinishedStamps.push_back (originated);
		unfinishedKept.store (true, std::memory_order_release);
	}
}

namespace {
/** The disk of the path, or of its nearest folder still there (a removed
 * record folder's takes); false where none is. */
bool diskOf (const std::string& path, dev_t& disk)
{
	std::filesystem::path at (path);
	for (struct stat status {}; !at.empty (); at = at.parent_path ())
	{
		if (::stat (at.c_str (), &status) == 0)
		{
			disk = status.st_dev;
			return true;
		}
		if (at == at.parent_path ())
			break;
	}
	return false;
}
} // namespace

bool KPXRecorder::takesWaitForRoomOnDiskOf (const std::string& folder) const
{
	dev_t where = 0, take = 0;
	if (folder.empty () || !diskOf (folder, where))
		return false;
	std::vector<std::string> waiting = KpxChannelRecord::listTakesAwaitingRoom ();
	{
		std::lock_guard<std::mutex> guard (unfinishedLock);
		waiting.insert (waiting.end (), unfinishedTakes.begin (), unfinishedTakes.end ());
	}
	return std::any_of (waiting.begin (), waiting.end (),
	                    [&] (const std::string& path) { return diskOf (path, take) && take == where; });
}

const char8* KPXRecorder::couldNotCreateMessageFor (const std::string& folder) const
{
	return takesWaitForRoomOnDiskOf (folder) ? kNoRoomBesideWaitingTakesMessage : KpxChannelRecord::kCouldNotCreateMessage;
}

void KPXRecorder::keepRemovedTake (const std::string& path, bool rewritten)
{
	std::vector<std::string>& folders = rewritten ? removedFolders : lostFolders;
	const std::string folder = std::filesystem::path (path).parent_path ().string ();
	if (std::find (folders.begin (), folders.end (), folder) == folders.end ())
		folders.push_back (folder);
}

void KPXRecorder::tellNamesGone ()
{
	nameGoneSeen.store (false, std::memory_order_release);
	std::vector<std::string> paths;
	{
		std::lock_guard<std::recursive_mutex> guard (lock);
		for (KpxChannelRecord* channel : channels)
			if (channel && channel->isRecording () && channel->isNameGone ())
				paths.push_back (channel->getPreparedPath ());
	}
	if (paths.empty () || nameGoneTold)
		return;
	nameGoneTold = true;
	const std::string names = foldersNamed (paths);
	// The takes go on: a notice, which leaves the transport its keys.
	if (callback)
		callback->notifyOngoingWith (kRemovedFolderOngoingMessage, names);
}

namespace {
/** The names quoted and joined ("\"/a\", \"/b\""). */
std::string quotedAndJoined (const std::vector<std::string>& names)
{
	std::string joined;
	for (const std::string& name : names)
		joined += (joined.empty () ? "\"" : ", \"") + name + "\"";
	return joined;
}
} // namespace

std::string KPXRecorder::foldersNamed (const std::vector<std::string>& paths, std::vector<std::string>* folders)
{
	std::vector<std::string> list;
	for (const std::string& path : paths)
		if (std::string folder = std::filesystem::path (path).parent_path ().string ();
		    std::find (list.begin (), list.end (), folder) == list.end ())
			list.push_back (std::move (folder));
	std::string names = quotedAndJoined (list);
	if (folders)
		*folders = std::move (list);
	return names;
}

namespace {
/** " (N MB)": the room the bytes need, rounded. */
std::string roomNeeded (int64 bytes)
{
	char needed[48];
	std::snprintf (needed, sizeof (needed), " (%.0f MB)", double (bytes) / 1e6 + 0.5);
	return needed;
}
} // namespace

bool KPXRecorder::takesLostAtQuit (std::string& detail, int32* takes)
{
	int64 bytes = 0;
	const std::vector<std::string> waiting = KpxChannelRecord::listTakesAwaitingRoom (&bytes);
	if (takes)
		*takes = int32 (waiting.size ());
	if (waiting.empty ())
		return false;
	detail = foldersNamed (waiting) + roomNeeded (bytes);
	return true;
}

void KPXRecorder::tellRewritesOnWorker ()
{
	// Each told once while it lasts: the takes being written again, then,
	// where their disk has no room, that they wait (tried every 2 s).
	std::vector<std::string> folders;
	const std::vector<std::string> writing = KpxChannelRecord::listRewritesUnderWay ();
	if (writing.empty ())
		writingToldFor.clear ();
	else if (const std::string names = foldersNamed (writing, &folders); folders != writingToldFor)
	{
		writingToldFor = folders;
		if (callback)
			callback->notifyOngoingWith (kRemovedFolderWritingMessage, names);
	}
	int64 bytes = 0;
	const std::vector<std::string> waiting = KpxChannelRecord::listTakesAwaitingRoom (&bytes);
	if (waiting.empty ())
	{
		roomToldFor.clear ();
		return;
	}
	if (const int64 now = std::chrono::duration_cast<std::chrono::milliseconds> (
	                          std::chrono::steady_clock::now ().time_since_epoch ())
	                          .count ();
	    now - lastRoomTry >= 2000)
	{
		lastRoomTry = now;
		KpxChannelRecord::tryTakesAwaitingRoom ();
	}
	// Told once the stop's takes were all tried: the room named is theirs.
	if (std::string names = foldersNamed (waiting, &folders); writing.empty () && folders != roomToldFor)
	{
		roomToldFor = folders;
		if (callback)
			callback->notifyWith (kRemovedFolderNoRoomMessage, names + roomNeeded (bytes));
	}
}

void KPXRecorder::tellRemovedFolders ()
{
	// One telling for the stop that finished the takes, not one a take: a
	// take still recording (another folder's) is waited for.
	if (isAnyChannelRecording ())
		return;
	std::string rewritten = quotedAndJoined (removedFolders), lost = quotedAndJoined (lostFolders);
	removedFolders.clear ();
	lostFolders.clear ();
	toldRemovedFolders.fetch_add (1, std::memory_order_acq_rel);
	if (!callback)
		return;
	if (!lost.empty ())
		callback->notifyWith (kRemovedFolderLostMessage, lost);
	if (!rewritten.empty ())
		callback->notifyWith (kRemovedFolderMessage, rewritten);
}

int32 KPXRecorder::countUnfinishedTakes () const
{
	std::lock_guard<std::mutex> guard (unfinishedLock);
	return static_cast<int32> (unfinishedTakes.size ());
}

std::vector<std::string> KPXRecorder::getUnfinishedTakes () const
{
	std::vector<std::string> paths = KpxChannelRecord::listUnfinishedOnWorker ();
	std::lock_guard<std::mutex> guard (unfinishedLock);
	for (const std::string& path : unfinishedTakes)
		if (std::find (paths.begin (), paths.end (), path) == paths.end ())
			paths.push_back (path);
	return paths;
}

void KPXRecorder::retryUnfinishedTakes (bool last)
{
	// A full disk may refuse a take's header for a moment only: the other
	// takes of the stop give back the room they reserved as they close, and
	// the user may free some. Tried again from the file's bytes until the
	// header is finished; the user hears of each take once, by its name.
	// A split's old file is finished on the worker thread: what it could
	// not finish joins the list here.
	for (const auto& [path, originated] : KpxChannelRecord::takeUnfinishedOnWorker ())
		keepUnfinishedTake (path, originated);
	// None kept (nearly always): no lock, no clock.
	if (!unfinishedKept.load (std::memory_order_acquire))
		return;
	std::vector<std::string> takes;
	std::vector<uint32> stamps;
	{
		std::lock_guard<std::mutex> guard (unfinishedLock);
		if (unfinishedTakes.empty ())
			return;
		const int64 now = std::chrono::duration_cast<std::chrono::milliseconds> (
		                      std::chrono::steady_clock::now ().time_since_epoch ())
		                      .count ();
		const bool fresh = toldUnfinished.size () < unfinishedTakes.size ();
		if (!last && !fresh && now - unfinishedTried < unfinishedRetryMs)
			return;
		unfinishedTried = now;
		takes = unfinishedTakes;
		stamps = unfinishedStamps;
	}
	std::vector<std::string> finished, untold, waiting;
	// The takes of a removed record folder are written whole again (their
	// headers with them) once their disk has room, and that is told of
	// them: the header a full disk refused them is no failure of its own,
	// told beside it at the same stop. Its file is not there meanwhile.
	std::vector<std::string> rewritten = KpxChannelRecord::listTakesAwaitingRoom ();
	for (std::string& path : KpxChannelRecord::listRewritesUnderWay ())
		rewritten.push_back (std::move (path));
	const auto toldAsRewritten = [&] (const std::string& path) {
		std::error_code error;
		return std::find (rewritten.begin (), rewritten.end (), path) != rewritten.end () ||
		       !std::filesystem::exists (path, error);
	};
	for (size_t i = 0; i < takes.size (); i++)
	{
		bool done = false;
		CmTime originated;
		originated.setValue (stamps[i]);
		restateInterruptedTake (takes[i], &done, stamps[i] != 0 ? &originated : nullptr);
		if (done)
			finished.push_back (takes[i]);
	}
	{
		std::lock_guard<std::mutex> guard (unfinishedLock);
		for (const std::string& path : finished)
		{
			if (const auto at = std::find (unfinishedTakes.begin (), unfinishedTakes.end (), path);
			    at != unfinishedTakes.end ())
			{
				unfinishedStamps.erase (unfinishedStamps.begin () + (at - unfinishedTakes.begin ()));
				unfinishedTakes.erase (at);
			}
			std::erase (toldUnfinished, path);
		}
		unfinishedKept.store (!unfinishedTakes.empty (), std::memory_order_release);
		for (const std::string& path : unfinishedTakes)
			if (std::find (toldUnfinished.begin (), toldUnfinished.end (), path) == toldUnfinished.end ())
			{
				toldUnfinished.push_back (path);
				if (!toldAsRewritten (path))
					untold.push_back (path);
			}
		for (const std::string& path : unfinishedTakes)
			if (!toldAsRewritten (path))
				waiting.push_back (path);
	}
	if (untold.empty () || last || !callback)
		return;
	// A split's old file is refused while its takes record on: a modal
	// alert would hold the transport's keys (the stop key among them)
	// until answered, so it is told in a notice then. A notice still shown
	// takes the new text in place, so it names every take still waiting
	// (the worker finishes a split's files one by one, and a later split's
	// may follow): named only the new ones, it hid those told before.
	const bool ongoing = isAnyChannelRecording ();
	std::string names;
	const std::vector<std::string>& named = ongoing ? waiting : untold;
	for (const std::string& path : named)
		names += (names.empty () ? "\"" : ", \"") + std::filesystem::path (path).filename ().string () + "\"";
	toldUnfinishedTakes.fetch_add (1, std::memory_order_acq_rel);
	const char8* message = named.size () > 1 ? kUnfinishedTakesMessage : kUnfinishedTakeMessage;
	if (ongoing)
		callback->notifyOngoingWith (message, names);
	else
		callback->notifyWith (message, names);
}

const char8* KPXRecorder::noticeKeyOf (const char8* literal)
{
	// By text: a constant's literal need not have one address in every unit.
	// A recording's losses, before the punch-in and after, are one notice.
	if (!literal)
		return literal;
	const std::string_view text (literal);
	if (text == kUnfinishedTakesMessage)
		return kUnfinishedTakeMessage;
	for (const char8* loss :
	     {kStoodStillMessage, kRestartedMessage, kUnseenMessage, kSkippedBeforeMessage, kUnseenBeforeMessage,
	      kStoodStillBeforeMessage, kRingLostBeforeMessage})
		if (text == loss)
			return kSkippedMessage;
	return literal;
}

void KPXRecorder::reportEmptyTake (KpxChannelRecord* channel, double seconds)
{
	std::fprintf (stderr, "recording: the take of \"%s\" received no audio from its input in %.3f s\n",
	              channel ? channel->getRecordName ().c_str () : "", seconds);
	bool expected = false;
	if (emptyTold.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
	{
		toldEmptyTakes.fetch_add (1, std::memory_order_acq_rel);
		// Other takes may record on (this one's track was disarmed): a
		// notice, which leaves the transport its keys.
		if (callback)
			callback->notifyOngoing ("Recording: a take received no audio from its input; nothing was recorded there.",
			                         1);
	}
}

//------------------------------------------------------------------------
// Preload time, buffers, engine

void KPXRecorder::setPreloadSeconds (double seconds)
{
	if (seconds == getPreloadSeconds ())
		return;
	preloadSeconds.store (seconds, std::memory_order_relaxed);
	if (instance () == this)
		TCycleTransformer::setRecorderPreloadSeconds (seconds);
}

void KPXRecorder::addTimeBuffer (KPXTimeBuffer* buffer)
{
	preloadThread.suspend (true);
	if (std::find (timeBuffers.begin (), timeBuffers.end (), buffer) == timeBuffers.end ())
		timeBuffers.push_back (buffer);
	preloadThread.suspend (false);
}

void KPXRecorder::removeTimeBuffer (KPXTimeBuffer* buffer)
{
	preloadThread.suspend (true);
	timeBuffers.erase (std::remove (timeBuffers.begin (), timeBuffers.end (), buffer), timeBuffers.end ());
	preloadThread.suspend (false);
}

namespace {
/** Recorders whose engine runs: while any does, every edit that stands the
 * device still makes the rings' storage ready before it stands. */
std::atomic<int32> enginesPreparingEdits {0};
} // namespace

bool KPXRecorder::startEngine ()
{
	if (!preparesEdits)
	{
		preparesEdits = true;
		if (enginesPreparingEdits.fetch_add (1, std::memory_order_acq_rel) == 0)
			KpxProcessRoot::setEditPreparation (&KpxRecordRing::reserveStorage);
	}
	preloadThread.startLoaders ();
	preloadThread.clearStopRequest ();
	if (!preloadThread.isStarted ())
		preloadThread.start ();
	if (IGlobalTransport* transport = IGlobalTransport::current (); transport && !listening)
	{
		transport->addRecordListener (this);
		listening = true;
	}
	return true;
}

void KPXRecorder::stopEngine ()
{
	// The passes end first (a pass never meets stopping loaders), then the loaders.
	if (preloadThread.isStarted ())
	{
		preloadThread.requestStop ();
		preloadThread.join ();
	}
	preloadThread.stopLoaders ();
	// Files of splits still being finished on the worker are closed before
	// the engine is gone (bounded). Takes of a removed record folder being
	// written into it again are waited for while that goes on, however long
	// it takes: their bytes go with the process. Those still waiting for
	// room get a last try.
	KpxChannelRecord::tryTakesAwaitingRoom ();
	KpxChannelRecord::waitForClosedFilesAndRewrites ();
	for (const std::string& path : KpxChannelRecord::listTakesAwaitingRoom ())
		std::fprintf (stderr, "recording: no room to write the take \"%s\" again: lost with the program's end\n",
		              path.c_str ());
	if (listening)
	{
		if (IGlobalTransport* transport = IGlobalTransport::current ())
			transport->removeRecordListener (this);
		listening = false;
	}
	if (preparesEdits)
	{
		preparesEdits = false;
		if (enginesPreparingEdits.fetch_sub (1, std::memory_order_acq_rel) == 1)
		{
			KpxProcessRoot::setEditPreparation (nullptr);
			KpxRecordRing::releaseReservedStorage ();
		}
	}
}

//------------------------------------------------------------------------
// IKpxPreloadHost

KpxProcessRoot* KPXRecorder::getRoot () const
{
	return root ? root : KpxProcessRoot::instance ();
}

bool KPXRecorder::hasRoot ()
{
	return getRoot () != nullptr;
}

double KPXRecorder::getSampleRate ()
{
	return settings.sampleRate;
}

int64 KPXRecorder::getPlayPosition ()
{
	// Where the playback sources read (the engine clock, offline the offline
	// counter): the block position runs ahead of the clock after an offline
	// render, and a window around it would miss every block played.
	KpxProcessRoot* r = getRoot ();
	return r ? r->getSamplePosition (false) : 0;
}

// The preload host's questions of the transport go through its face
// (timing/iglobaltransport.h): a virtual call that reads the transport's
// atomics, so a pass thread takes no lock, allocates nothing and makes no
// system call through it.
int32 KPXRecorder::getTransportMode ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport ? transport->getTransportMode () : modeWithoutTransport.load ();
}

bool KPXRecorder::isRequestedRunning ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport && transport->getRequestedState () == IGlobalTransport::kRunning;
}

bool KPXRecorder::isPunchedIn ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport && transport->isRecording ();
}

double KPXRecorder::getShuttlePosition ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport ? transport->getPositionSamples () : 0.0;
}

void KPXRecorder::placeRecordedTakes ()
{
	// The takes of a recording are placed together, once every one of them
	// has begun and its ring holds its punch-in: placed one by one as each
	// began and as the pass wrote each (the first write of a take moves
	// seconds of pre-record into its file), the later ones were placed past
	// a dropout or a rebuild that came meanwhile. Each take then gets what
	// its own input delivered before the punch-in, up to the set seconds
	// (KpxChannelRecord::findPlacement: that does not move while the rings
	// go on), so takes whose inputs held as much begin at one frame, and one
	// whose ring holds less (its recorder made anew shortly before) begins
	// later without taking any pre-record from the others. (Every take of a
	// recording given the least any of them held, one recorder made anew a
	// second before the punch-in cut every track's pre-record to a second.)
	//
	// Together means every one: the audio thread writes the inputs' rings
	// one after the other, and a pass between (or a block late for some
	// inputs) finds the punch-in in some rings only. So the recording waits
	// for its last input's punch-in, for at most kPlacementWaitSeconds of
	// engine time (a device that stands still moves none of the rings on,
	// and costs no wait); an input still without it then is placed when it
	// has it.
	placing.clear ();
	awaitedBefore.swap (awaitedStarts);
	awaitedStarts.clear ();
	const int64 position = getPlayPosition ();
	for (size_t i = 0; i < channels.size (); i++)
	{
		if (i + KPXPreloadThread::kChannelsAhead < channels.size ())
			channels[i + KPXPreloadThread::kChannelsAhead]->prefetchPassLine ();
		KpxChannelRecord* const channel = channels[i];
		double start = 0;
		if (const int64 frames = channel->measurePreRecord (start); frames >= 0)
			placing.push_back ({channel, start, frames});
		else if (frames == KpxChannelRecord::kAwaitsPunchIn &&
		         std::none_of (awaitedStarts.begin (), awaitedStarts.end (),
		                       [start] (const auto& awaited) { return awaited.first == start; }))
		{
			// Each recording's wait runs from the pass that first found it
			// waiting (a take of an older one that never gets its punch-in
			// uses up no later recording's wait).
			int64 since = position;
			for (const auto& [before, beganAt] : awaitedBefore)
				if (before == start && beganAt <= position)
					since = beganAt;
			awaitedStarts.push_back ({start, since});
		}
	}
	int32 held = 0;
	for (const auto& [start, since] : awaitedStarts)
		if (held < kHeldStarts && double (position - since) < kPlacementWaitSeconds * getSampleRate ())
			heldStarts[held++].store (start, std::memory_order_relaxed);
	heldCount.store (held, std::memory_order_release);
	for (size_t i = 0; i < placing.size (); i++)
	{
		const Placing& take = placing[i];
		if (holdsPlacement (take.start))
			continue;
		// Each placed take counts itself (countPlacedTake): the log line
		// after the pass tells them all, with those the writes placed.
		take.channel->placeTogether (take.start);
	}
}

void KPXRecorder::countPlacedTake (double start, int64 frames)
{
	std::lock_guard<std::mutex> guard (placedLock);
	auto found = std::find_if (placedTakes.begin (), placedTakes.end (),
	                           [start] (const PlacedTakes& placed) { return placed.start == start; });
	if (found == placedTakes.end ())
		placedTakes.push_back ({start, 1, frames, frames});
	else
	{
		found->takes++;
		found->least = std::min (found->least, frames);
		found->most = std::max (found->most, frames);
	}
	placedSince.store (true, std::memory_order_release);
}

void KPXRecorder::logPlacedTakes ()
{
	// Every pass ends here: nothing placed, no lock.
	if (!placedSince.load (std::memory_order_acquire))
		return;
	std::vector<PlacedTakes> placed;
	{
		std::lock_guard<std::mutex> guard (placedLock);
		placed.swap (placedTakes);
		placedSince.store (false, std::memory_order_release);
	}
	// The log says where a recording's takes begin, and how many began
	// there (once per pass or stop that placed some).
	for (const PlacedTakes& start : placed)
		if (start.least == start.most)
			std::fprintf (stderr, "recording: %d takes of the punch-in at %.3f s placed, %lld frames of pre-record each\n",
			              int (start.takes), start.start, static_cast<long long> (start.most));
		else
			std::fprintf (stderr,
			              "recording: %d takes of the punch-in at %.3f s placed, %lld to %lld frames of pre-record "
			              "(what each input delivered)\n",
			              int (start.takes), start.start, static_cast<long long> (start.least),
			              static_cast<long long> (start.most));
}

bool KPXRecorder::holdsPlacement (double start) const
{
	const int32 count = heldCount.load (std::memory_order_acquire);
	for (int32 i = 0; i < count; i++)
		if (heldStarts[i].load (std::memory_order_relaxed) == start)
			return true;
	return false;
}

void KPXRecorder::reportInputsGone (const std::string& tracks)
{
	if (tracks.empty ())
		return;
	std::fprintf (stderr, "recording: the input of %s went while recording (silence until the take ends)\n",
	              tracks.c_str ());
	toldInputsGone.fetch_add (1, std::memory_order_acq_rel);
	if (callback)
		callback->notifyOngoingWith (kInputGoneMessage, tracks);
}

void KPXRecorder::reportLateTake (KpxChannelRecord* channel, int64 frames)
{
	const double seconds = double (frames) / getSampleRate ();
	const std::string name = channel ? channel->getRecordName () : std::string ();
	std::fprintf (stderr,
	              "recording: the take of \"%s\" began %lld frames (%.3f s) after the other takes of its recording "
	              "(its input delivered nothing at first)\n",
	              name.c_str (), static_cast<long long> (frames), seconds);
	bool expected = false;
	if (!lateTold.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
		return;
	toldLateTakes.fetch_add (1, std::memory_order_acq_rel);
	char later[32];
	std::snprintf (later, sizeof later, "%.3f", seconds);
	if (callback)
		callback->notifyOngoingWith (kLateTakeMessage, "\"" + name + "\", by " + later + " s");
}

bool KPXRecorder::writeRecordedData (int32 channel, int64 nowMs)
{
	return channels[size_t (channel)]->writeWhenDue (nowMs);
}

bool KPXRecorder::hasRecordBacklog (int32 channel)
{
	return channels[size_t (channel)]->hasWriteBacklog ();
}

void KPXRecorder::prefetchChannel (int32 channel)
{
	channels[size_t (channel)]->prefetchPassLine ();
}

void KPXRecorder::prefetchStreaming (int32 channel, int32 step)
{
	channels[size_t (channel)]->prefetchPlayback (step);
}

KPXTimeBuffer* KPXRecorder::getStreamingBuffer (int32 channel)
{
	return channels[size_t (channel)]->getPlaybackBuffer ();
}

bool KPXRecorder::isPlaybackChannel (int32 channel)
{
	return !channels[size_t (channel)]->isRecording ();
}
