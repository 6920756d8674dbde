#include "engine/graph/kpxprocessroot.h"

#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxflatschedule.h"
#include "engine/graph/kpxinputhold.h"
#include "engine/graph/kpxmultiprocessing.h"
#include "engine/graph/kpxpoll.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/graph/kpxrealtimescope.h"

#include "core/alignedalloc.h"
#include "core/fpowermanager.h"
#include "core/onetimeprocedure.h"
#include "core/processorcount.h"
#include "core/systhread.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "timing/tscrubclockprovider.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

// Made by name as a node (the root has two FUnknown bases).
MetaClass KpxProcessRoot::metaClass (
    "KpxProcessRoot", [] () -> FUnknown* { return static_cast<KpxProcessNode*> (new KpxProcessRoot); }, nullptr,
    &KpxProcessNode::metaClass, 0);

namespace
{
KpxProcessRoot* programRoot = nullptr;

/** Set on the device thread while it feeds a kept block: the units of the
 * block read the song position the block came with. */
thread_local bool rootFeedsKeptBlock = false;

KpxEngineEnvironment* installedEnvironment = nullptr;
} // namespace

KpxEngineEnvironment& KpxEngineEnvironment::current ()
{
	static KpxEngineEnvironment fallback;
	return installedEnvironment ? *installedEnvironment : fallback;
}

KpxEngineEnvironment* KpxEngineEnvironment::install (KpxEngineEnvironment* environment)
{
	KpxEngineEnvironment* previous = installedEnvironment;
	installedEnvironment = environment;
	return previous;
}

namespace
{
double (*preRecordSource) () = nullptr;
}

void KpxEngineEnvironment::setPreRecordSource (double (*source) ())
{
	preRecordSource = source;
}

namespace
{
std::atomic<IKpxProcessContextSource*> processContextSource {nullptr};
/** Blocks inside the source's updateProcessContext: the source taken away
 * is the caller's again once none is (all in one order, seq_cst, so a
 * block that comes later sees the new source). */
std::atomic<int32> processContextUsers {0};
}

IKpxProcessContextSource* KpxEngineEnvironment::setProcessContextSource (IKpxProcessContextSource* source)
{
	IKpxProcessContextSource* previous = processContextSource.exchange (source);
	// A block that took the previous one finishes its update first (a few
	// microseconds): then the caller may free it.
	while (processContextUsers.load () != 0)
		std::this_thread::yield ();
	return previous;
}

void KpxEngineEnvironment::updateProcessContext (bool offline, int64 systemTime, int64 position, double rate,
                                                 double inverse)
{
	// Two atomic additions a block; no lock, no system call.
	processContextUsers.fetch_add (1);
	if (IKpxProcessContextSource* source = processContextSource.load ())
		source->updateProcessContext (offline, systemTime, position, rate, inverse);
	processContextUsers.fetch_sub (1);
}

bool KpxEngineEnvironment::waitForProcessContext (int32 ms)
{
	IKpxProcessContextSource* source = processContextSource.load (std::memory_order_acquire);
	return source ? source->waitForProcessContext (ms) : true;
}

double KpxEngineEnvironment::getPreRecordSeconds ()
{
	return preRecordSource ? preRecordSource () : 10.0;
}

void KpxEngineEnvironment::advanceScrubClock (int32 frames)
{
	// Audio thread: the provider's advance touches atomics only.
	if (TScrubClockProvider* clock = TScrubClockProvider::getTransportClock ())
		clock->advance (frames);
}

//------------------------------------------------------------------------
// Start-up and shut-down of the program's root
//------------------------------------------------------------------------

KpxProcessRoot* KpxProcessRoot::instance ()
{
	return programRoot;
}

namespace {
std::atomic<KpxProcessRoot::EditPreparation> editPreparation {nullptr};
} // namespace

KpxProcessRoot::EditPreparation KpxProcessRoot::setEditPreparation (EditPreparation preparation)
{
	return editPreparation.exchange (preparation, std::memory_order_acq_rel);
}

// The primitives library makes its modules in a hook of the same name; they
// are made here too when that hook has not run yet, since no block may run
// without them.
ONE_TIME_STARTUP (createProcessRootHook, "KpxProcessRoot", 0)
{
	if (!StaticOptAudioPrimitives::sAudioPrimitives)
		startPrimitiveModules ();
	if (!programRoot)
		programRoot = new KpxProcessRoot ("processing root");
	return true;
}

ONE_TIME_SHUTDOWN (releaseProcessRootHook, "KpxProcessRoot", 50)
{
	if (programRoot)
		programRoot->release ();
	programRoot = nullptr;
	return true;
}

//------------------------------------------------------------------------
// KpxProcessRoot
//------------------------------------------------------------------------

KpxProcessRoot::KpxProcessRoot (const char* text)
: KpxProcessNode (text),
  timer (KpxProcessTimer::getProcessTimer ()),
  loadMeter (&KpxLoadMeter::global ()),
  analyser (&KpxRootPerformanceAnalyser::global ())
{
	timer->addRef ();
}

KpxProcessRoot::~KpxProcessRoot ()
{
	if (powerAssertion)
		setPowerAssertion (false);
	releaseWorkers ();
	multiprocessing.store (0);
	teardownSchedule ();
	abandonRetiredWorkers ();
	removeAllChildren ();
	if (scheduleStage)
		scheduleStage->release ();
	scheduleStage = nullptr;
	freeSharedBuffers ();
	timer->release ();
}

tresult KpxProcessRoot::queryInterface (const TUID iid, void** obj)
{
	if (Tirox::IProcessor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<Tirox::IProcessor*> (this);
		return kResultOk;
	}
	return KpxProcessNode::queryInterface (iid, obj);
}

void KpxProcessRoot::setTimeServices (KpxProcessTimer* newTimer, KpxLoadMeter* meter, KpxRootPerformanceAnalyser* newAnalyser)
{
	if (newTimer && newTimer != timer)
	{
		newTimer->addRef ();
		timer->release ();
		timer = newTimer;
		timer->setSampleRate (sampleRate);
	}
	if (meter)
		loadMeter = meter;
	if (newAnalyser)
		analyser = newAnalyser;
}

void KpxProcessRoot::fillReportContext (KpxReportContext& context) const
{
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	if (hasApplication ())
	{
		context.applicationVersion = currentApplicationVersion (false);
		context.applicationBuild = currentApplicationVersion (true);
	}
	context.deviceName = environment.getDeviceName ();
	context.audioBoost = environment.isAudioBoostOn ();
	context.powerAssertion = powerAssertion;
	context.processorCount = getAudioThreadCount ();
	context.blockSize = blockSize;
	context.sampleRate = sampleRate;
}

//------------------------------------------------------------------------
// Shared buffers
//------------------------------------------------------------------------

void KpxProcessRoot::freeSharedBuffers ()
{
	alignedFree (silence);
	alignedFree (scratch);
	alignedFree (spare);
	silence = scratch = spare = nullptr;
}

void KpxProcessRoot::allocateSharedBuffers (int32 frames)
{
	freeSharedBuffers ();
	int32 bytes = 4 * std::max (frames, 1);
	silence = static_cast<float*> (alignedAlloc (bytes, 16));
	scratch = static_cast<float*> (alignedAlloc (bytes, 16));
	spare = static_cast<float*> (alignedAlloc (bytes, 16));
	if (StaticOptAudioPrimitives::sAudioPrimitives)
		StaticOptAudioPrimitives::sAudioPrimitives->fillAlternating (bytes / 4, silence, 0.0f);
	else
		std::memset (silence, 0, bytes);
	std::memset (scratch, 0, bytes);
	std::memset (spare, 0, bytes);
}

void KpxProcessRoot::setBlockSize (int32 newBlockSize, int32 newSliceSize)
{
	KpxProcessNode::setBlockSize (newBlockSize, newSliceSize);
	blockInverse = newBlockSize > 0 ? 1.0 / newBlockSize : 0;
}

//------------------------------------------------------------------------
// The device entry
//------------------------------------------------------------------------

namespace
{
// Marks the callback for the editing thread, which waits until no callback
// runs once it has stopped processing.
struct CallbackMark
{
	std::atomic<uint8>& flag;
	// Raised in the one order with the edit's flags the callback reads next
	// (an edit that saw it down finds its fade seen); lowered by a release
	// store, the root's events signalled after it (their locked add orders it
	// before the waiter's look): one locked store a block, not two.
	explicit CallbackMark (std::atomic<uint8>& f) : flag (f) { flag.store (1); }
	~CallbackMark () { flag.store (0, std::memory_order_release); }
};

// The ring of kept input for one callback: taken from its slot and put back
// (an exchange and a store: the main thread replaces the ring only while
// the slot holds it). A callback that found the slot empty puts nothing
// back: the main thread may have put a new ring there meanwhile.
struct HoldLease
{
	std::atomic<KpxInputHold*>& slot;
	KpxInputHold* hold;
	explicit HoldLease (std::atomic<KpxInputHold*>& s) : slot (s), hold (s.exchange (nullptr, std::memory_order_acq_rel)) {}
	~HoldLease ()
	{
		if (hold)
			slot.store (hold, std::memory_order_release);
	}
	HoldLease (const HoldLease&) = delete;
	HoldLease& operator= (const HoldLease&) = delete;
};
} // namespace

tresult KpxProcessRoot::processBuffers (int64 systemTime, int64 devicePosition, const Tirox::DeviceBuffers& buffers)
{
	deviceBuffers = buffers;
	runCallback (systemTime, devicePosition);
	deviceBuffers = {};
	events.signal ();
	return kResultOk;
}

bool KpxProcessRoot::readUnseenLoss (int64 index, int64& position, int64& frames) const
{
	// Kept while fewer than kUnseenKept came after it: the slot of the one
	// kUnseenKept later is written once the count reached that one, so a
	// read the count before and after leaves inside that bound is whole.
	const int64 count = countUnseenLosses ();
	if (index < 0 || index >= count || index <= count - kUnseenKept)
		return false;
	const UnseenLoss& slot = unseenKept[index % kUnseenKept];
	// Acquire loads: a value of a newer loss in the slot brings the count
	// stored before it, so the second look below sees the slot reused.
	position = slot.position.load (std::memory_order_acquire);
	frames = slot.frames.load (std::memory_order_acquire);
	return index > unseenLosses.load (std::memory_order_relaxed) - kUnseenKept;
}

tresult KpxProcessRoot::processCallback (int64 systemTime, int64 devicePosition)
{
	runCallback (systemTime, devicePosition);
	// After the callback mark is down: an edit waiting for the fade-out, for
	// the callback to end or for a block to end looks again (a system call
	// only while one sleeps).
	events.signal ();
	return kResultOk;
}

void KpxProcessRoot::runCallback (int64 systemTime, int64 devicePosition)
{
	KpxRealtimeScope scope;
	CallbackMark mark (callbackActive);
	callbackSeen.store (1, std::memory_order_relaxed);
	blockSystemTime.store (systemTime, std::memory_order_release);
	// What the driver's capture pins are: the main thread makes the ring of
	// kept input fit them.
	if (deviceBuffers.captureCount > 0)
	{
		captureChannelsSeen.store (deviceBuffers.captureCount, std::memory_order_relaxed);
		captureFramesSeen.store (deviceBuffers.frames, std::memory_order_relaxed);
	}
	// Frames the device's server never delivered before this block: the
	// block follows the last one in engine time all the same. Kept for the
	// recorder, which tells them (atomics only).
	if (deviceBuffers.unseenFrames > 0)
	{
		// The latest kUnseenKept in a ring: the slot's release stores let a
		// reader that saw part of the new loss see the count stored before
		// it, which tells it the slot is no longer the old one's (plain
		// stores on this machine; the race checker models these, not fences).
		const int64 index = unseenLosses.load (std::memory_order_relaxed);
		UnseenLoss& slot = unseenKept[index % kUnseenKept];
		slot.position.store (samplePosition.load (std::memory_order_relaxed), std::memory_order_release);
		slot.frames.store (deviceBuffers.unseenFrames, std::memory_order_release);
		unseenLosses.store (index + 1, std::memory_order_release);
	}
	HoldLease lease (inputHold);
	const uint32 generation = holdGeneration.load (std::memory_order_acquire);
	if (lease.hold && generation != seenHoldGeneration)
	{
		// Activated anew (another block size or rate): what was kept is of
		// no use, and the rest of this stop is not kept.
		seenHoldGeneration = generation;
		lease.hold->clear ();
		if (holdState == kHolding)
			holdState = kHoldNotKept;
	}
	// A stream the device layer started again: the clock tells its jump
	// from a dropout by the layer's mark, not by its length. The root's first
	// block is one too: the program's clock may have followed another
	// device (or root) before, whose last position says nothing of this one.
	if (!streamEpochSeen || deviceBuffers.streamEpoch != seenStreamEpoch)
	{
		timer->markDeviceRestart ();
		seenStreamEpoch = deviceBuffers.streamEpoch;
		streamEpochSeen = true;
	}
	if (fadedOut.load () || overload.load ())
	{
		if (!offline.load ())
		{
			timer->update (systemTime, devicePosition, blockSize);
			keepBlock (lease.hold, devicePosition, false);
		}
		else
			timer->markOfflineBreak ();
		return;
	}
	if (offline.load ())
	{
		// The device runs on while the engine renders: what it delivers
		// meanwhile is no dropout of the clock.
		timer->markOfflineBreak ();
		if (lease.hold)
			lease.hold->clear ();
		holdState = kHoldIdle;
		holdInUse.store (0, std::memory_order_release);
		return;
	}
	timer->update (systemTime, devicePosition, blockSize);
	// Read by the first block after a stop (this thread only).
	const int64 clockOfBlock = timer->getSampleTime ();
	const uint32 tieOfBlock = timer->getTie ();
	// Every frame the device's position moved on by without the engine.
	const int64 lostOfBlock = timer->getSkippedDeviceFrames ();

	struct Measure
	{
		KpxProcessRoot& root;
		int64 start;
		~Measure ()
		{
			int64 end = root.loadMeter->endLoad (root.blockSize, root.sampleRate);
			if (root.analyser->isArmed ())
				root.analyser->push (start, end);
		}
	} measure {*this, loadMeter->beginLoad ()};
	// The block's host time for the plug-ins' process context: the load
	// meter's start where it reads host time (a read of the clock a block
	// less, some 30 ns here), else the clock read when the block begins.
	const int64 blockHostTime = loadMeter->readsHostTime () ? measure.start : KpxProcessTimer::now ();

	if (holdState == kHolding && !keepsInput.load (std::memory_order_acquire))
	{
		// Stops keep nothing now: what this one kept is dropped, and engine
		// time goes on from the clock below as after a stop that kept nothing.
		if (lease.hold)
			lease.hold->clear ();
		holdState = kHoldIdle;
		holdInUse.store (0, std::memory_order_release);
	}
	if (holdState == kHolding)
	{
		// The budget counts from the cycle's start where the driver knows it:
		// what went before the callback (other clients of a server, a late
		// wake-up) is gone from the period too.
		feedHeldBlocks (lease.hold, devicePosition, measure.start - std::max<int64> (deviceBuffers.cycleElapsed, 0));
		return;
	}
	if (holdState != kHoldIdle)
	{
		holdState = kHoldIdle;
		holdInUse.store (0, std::memory_order_release);
	}
	if (fadeInPending.load ())
	{
		// The first block after a stop: engine time continues from the clock,
		// which the callbacks of the stop moved on, so the frames the device
		// delivered meanwhile are a jump of engine time of exactly their
		// length (a gap every recorder sees), never frames that vanish. Taken
		// here rather than when the edit ends: callbacks keep coming while the
		// edit finishes (process context, workers starting).
		//
		// The jump is what the clock moved since the last block processed,
		// less that block's own length: so the engine keeps the clock's pace
		// whichever way the clock counts (from a reference its time is the
		// start of the callback's block, free-running the end).
		//
		// A clock tied anew meanwhile (the transport started while processing
		// stood still: a record key pressed during a graph edit) counts from
		// another reference after the tie, so its difference says nothing of
		// the frames delivered (it came out negative, engine time did not
		// jump, and every later frame lay that far early in every take,
		// frames missing without a gap). Then the device's own positions
		// count them, less the frames it skipped (engine time never counts
		// those).
		int64 clockStart = lastProcessedClock == kNoClock
		                       ? clockOfBlock - blockSize
		                       : lastProcessedNext + (clockOfBlock - lastProcessedClock - blockSize);
		if (lastProcessedClock != kNoClock && tieOfBlock != lastProcessedTie && devicePosition > lastProcessedDevice)
		{
			const int64 delivered =
			    devicePosition - lastProcessedDevice - blockSize - (lostOfBlock - lastProcessedLost);
			clockStart = lastProcessedNext + std::max<int64> (delivered, 0);
		}
		if (clockStart > samplePosition.load (std::memory_order_relaxed))
		{
			samplePosition.store (clockStart, std::memory_order_release);
			timeJumps.fetch_add (1, std::memory_order_relaxed);
		}
		fadeIn ();
		if (!processAt (blockHostTime))
		{
			keepRefusedBlock (lease.hold, devicePosition);
			return;
		}
		fadeInPending.store (0);
	}
	else if (fadeOutRequested.load ())
	{
		fadeOut ();
		const bool ran = processAt (blockHostTime);
		fadeInPending.store (1);
		fadedOut.store (1, std::memory_order_release);
		if (!ran)
		{
			keepRefusedBlock (lease.hold, devicePosition);
			return;
		}
	}
	else if (!processAt (blockHostTime))
	{
		keepRefusedBlock (lease.hold, devicePosition);
		return;
	}
	lastProcessedClock = clockOfBlock;
	lastProcessedNext = samplePosition.load (std::memory_order_relaxed);
	lastProcessedDevice = devicePosition;
	lastProcessedTie = tieOfBlock;
	lastProcessedLost = lostOfBlock;
}

void KpxProcessRoot::keepRefusedBlock (KpxInputHold* hold, int64 devicePosition)
{
	// Device thread: the block the workers could not take (an overload) is
	// the first of the stop the overload begins, at its own engine position
	// (process did not move it on): kept, it runs once processing goes on,
	// and the takes hold it in place. Without a ring it is lost as the
	// stop's blocks are (a jump of engine time, a gap of its length).
	keepBlock (hold, devicePosition, false, samplePosition.load (std::memory_order_relaxed));
	// What the block wrote before it was given up (a worker hung inside a
	// job), or what the buffers held before, is not heard: the block plays
	// silence, as every block of the stop does.
	for (int32 p = 0; p < deviceBuffers.playbackCount; p++)
		if (float* out = deviceBuffers.playbacks[p])
			std::memset (out, 0, sizeof (float) * static_cast<size_t> (deviceBuffers.frames));
}

void KpxProcessRoot::keepBlock (KpxInputHold* hold, int64 devicePosition, bool live, int64 from)
{
	// Device thread: copies into the preallocated ring, no allocation, no
	// lock, no system call.
	if (holdState == kHoldNotKept)
		return;
	const bool usable = hold && deviceBuffers.captureCount > 0 && deviceBuffers.captureCount <= hold->getChannels () &&
	                    deviceBuffers.frames == blockSize && hold->getBlockSize () == blockSize;
	if (holdState == kHoldIdle)
	{
		// The first block of a stop: kept only when it fits, only after a
		// block was processed (before, engine time starts from the clock)
		// and only while stops keep input (see setKeepsInputWhileStill).
		if (!usable || lastProcessedClock == kNoClock || !hold->isEmpty () ||
		    !keepsInput.load (std::memory_order_acquire))
		{
			holdState = kHoldNotKept;
			return;
		}
		holdState = kHolding;
		heldNext = from >= 0 ? from : lastProcessedNext;
		heldStalls = 0;
		heldLongest = 0;
		heldWarm = false;
		holdInUse.store (1, std::memory_order_release);
	}
	KpxInputHold::Block block;
	block.enginePosition = heldNext;
	block.devicePosition = devicePosition;
	block.clock = timer->getSampleTime ();
	block.tie = timer->getTie ();
	block.skippedFrames = timer->getSkippedDeviceFrames ();
	block.lostFrames = timer->getLostDeviceFrames ();
	block.restarts = timer->getDeviceRestarts ();
	block.restartFrames = timer->getRestartFrames ();
	block.clockValid = timer->isValid ();
	block.samplePosition = block.clockValid ? block.clock : timer->getReferencePosition ();
	int64 tied = 0;
	uint32 clockTie = 0;
	if (timer->readTiedSampleTime (tied, clockTie))
	{
		block.tiedClock = tied;
		block.clockTie = clockTie;
	}
	// A block without room still takes its place in engine time: the kept
	// blocks behind it keep theirs, and the recorders see a gap of its length.
	heldNext += blockSize;
	if (usable && hold->hold (deviceBuffers.captures, deviceBuffers.captureCount, deviceBuffers.frames, block, live))
	{
		if (!live)
			heldBlocks.fetch_add (1, std::memory_order_relaxed);
	}
	else
		holdOverflows.fetch_add (1, std::memory_order_relaxed);
}

void KpxProcessRoot::feedHeldBlocks (KpxInputHold* hold, int64 devicePosition, int64 callbackStart)
{
	// Device thread: copies out of the preallocated ring and runs blocks of
	// the schedule, no allocation, no lock, no system call.
	keepBlock (hold, devicePosition, true);
	if (!hold)
		return; // the ring is being replaced: the live block is a gap
	// The budget (see kHeldFeedShare): the next kept block is fed while it
	// would end within most of the period from the cycle's start, timed as
	// the longest fed so far in this catch-up (the first after an edit, run
	// cold, times only its own callback: see heldWarm), on the load meter's
	// clock, as the parallel policy is.
	const int32 most = fadeOutRequested.load () ? 1 : kHeldBlocksPerCallback;
	const int32 least = heldStalls >= kHeldStallCallbacks ? 2 : kMinHeldBlocksPerCallback;
	const int64 budget = sampleRate > 0 ? static_cast<int64> (blockSize * kHeldFeedShare * 1e9 / sampleRate) : 0;
	int64 last = 0;
	loadMeter->stamp (last);
	// The longest block of this catch-up so far, from earlier callbacks
	// too: a block dearer than the ones before it in a callback (the graph's
	// blocks differ) would otherwise run the callback past its budget.
	int64 longest = heldLongest;
	int64 warmLongest = heldLongest;
	int32 fed = 0;
	feedingHeld.store (1, std::memory_order_release);
	rootFeedsKeptBlock = true;
	for (; fed < most && !hold->isEmpty (); fed++)
	{
		if (fed >= least && last - callbackStart + longest > budget)
			break;
		const KpxInputHold::Block block = hold->front ();
		hold->copyFront (deviceBuffers.captures, deviceBuffers.captureCount);
		hold->pop ();
		// The callback's own block: the engine has caught up with the device.
		const bool live = hold->isEmpty ();
		heldClockValid.store (block.tiedClock >= 0 ? 1 : 0, std::memory_order_relaxed);
		heldClock.store (block.tiedClock, std::memory_order_relaxed);
		heldClockTie.store (block.clockTie, std::memory_order_relaxed);
		heldLost.store (block.lostFrames, std::memory_order_relaxed);
		heldRestarts.store (block.restarts, std::memory_order_relaxed);
		heldRestartFrames.store (block.restartFrames, std::memory_order_relaxed);
		heldSampleTime.store (block.clock, std::memory_order_relaxed);
		heldSamplePosition.store (block.samplePosition, std::memory_order_relaxed);
		// Where the block lies in engine time, whatever the edit's end made
		// of the position meanwhile: no block ran there yet.
		samplePosition.store (block.enginePosition, std::memory_order_release);
		if (fadeOutRequested.load ())
		{
			// Another edit: this block is the last before it.
			fadeOut ();
			process ();
			fadeInPending.store (1);
			fadedOut.store (1, std::memory_order_release);
			heldWarm = false; // the next block runs the graph of that edit
		}
		else if (live && fadeInPending.load ())
		{
			fadeIn ();
			process ();
			fadeInPending.store (0);
		}
		else
			process ();
		// The device plays silence until the engine has caught up, then the
		// live block faded in: never input that is late.
		if (!live)
			for (int32 p = 0; p < deviceBuffers.playbackCount; p++)
				if (float* out = deviceBuffers.playbacks[p])
					std::memset (out, 0, sizeof (float) * static_cast<size_t> (deviceBuffers.frames));
		lastProcessedClock = block.clock;
		lastProcessedNext = samplePosition.load (std::memory_order_relaxed);
		lastProcessedDevice = block.devicePosition;
		lastProcessedTie = block.tie;
		lastProcessedLost = block.skippedFrames;
		int64 now = 0;
		loadMeter->stamp (now);
		longest = std::max (longest, now - last);
		// The first block after the edit, cold, times the rest of its own
		// callback only (heldWarm).
		if (heldWarm)
			warmLongest = std::max (warmLongest, now - last);
		else if (!fadedOut.load ())
			heldWarm = true;
		last = now;
		if (fadedOut.load ())
		{
			fed++;
			break;
		}
	}
	rootFeedsKeptBlock = false;
	feedingHeld.store (0, std::memory_order_release);
	keptBacklog.store (hold->count (), std::memory_order_release);
	heldLongest = warmLongest;
	if (fed < 2 && !hold->isEmpty ())
		heldStalls++;
	if (hold->isEmpty ())
	{
		heldStalls = 0;
		heldLongest = 0;
		heldWarm = false;
		// Caught up: engine time goes on from the last block fed.
		samplePosition.store (heldNext, std::memory_order_release);
		lastProcessedNext = heldNext;
		if (!fadedOut.load ())
		{
			holdState = kHoldIdle;
			caughtUp.fetch_add (1, std::memory_order_acq_rel);
			holdInUse.store (0, std::memory_order_release);
		}
	}
}

bool KpxProcessRoot::readBlockClock (int64& clock, uint32& tie) const
{
	if (feedingHeld.load (std::memory_order_acquire))
	{
		clock = heldClock.load (std::memory_order_relaxed);
		tie = heldClockTie.load (std::memory_order_relaxed);
		return heldClockValid.load (std::memory_order_relaxed) != 0;
	}
	return timer->readTiedSampleTime (clock, tie);
}

void KpxProcessRoot::readBlockFacts (BlockFacts& facts) const
{
	if (feedingHeld.load (std::memory_order_acquire))
	{
		facts.clock = heldClock.load (std::memory_order_relaxed);
		facts.tie = heldClockTie.load (std::memory_order_relaxed);
		facts.clockValid = heldClockValid.load (std::memory_order_relaxed) != 0;
		facts.lostFrames = heldLost.load (std::memory_order_relaxed);
		facts.restartFrames = heldRestartFrames.load (std::memory_order_relaxed);
		facts.restarts = heldRestarts.load (std::memory_order_relaxed);
		return;
	}
	facts.clockValid = timer->readTiedSampleTime (facts.clock, facts.tie);
	facts.lostFrames = timer->getLostDeviceFrames ();
	facts.restarts = timer->getDeviceRestarts ();
	facts.restartFrames = timer->getRestartFrames ();
}

int32 KpxProcessRoot::inputHoldFrames (int32 channels, double rate)
{
	const int64 fitting = kInputHoldMaxBytes / (int64 (std::max (channels, 1)) * int64 (sizeof (float)));
	return static_cast<int32> (std::min<int64> (int64 (rate * kInputHoldLimitMs / 1000), fitting));
}

void KpxProcessRoot::prepareInputHold ()
{
	FGuard guard (editLock);
	const int32 channels = captureChannelsSeen.load (std::memory_order_relaxed);
	const int32 frames = captureFramesSeen.load (std::memory_order_relaxed);
	if (channels <= 0 || frames != blockSize || blockSize <= 0 || offline.load ())
		return;
	if (ownedHold && ownedHold->getChannels () >= channels && ownedHold->getBlockSize () == frames)
		return;
	if (holdInUse.load (std::memory_order_acquire))
		return; // blocks are kept: at a later step
	KpxInputHold* taken = inputHold.exchange (nullptr, std::memory_order_acq_rel);
	if (ownedHold && !taken)
		return; // a callback has it now
	if (taken && !taken->isEmpty ())
	{
		inputHold.store (taken, std::memory_order_release);
		return;
	}
	auto fresh = std::make_unique<KpxInputHold> (channels, frames, inputHoldFrames (channels, sampleRate));
	inputHold.store (fresh.get (), std::memory_order_release);
	ownedHold = std::move (fresh);
}

bool KpxProcessRoot::process ()
{
	return processAt (KpxProcessTimer::now ());
}

bool KpxProcessRoot::processAt (int64 systemTime)
{
	// A read-modify-write: in one order with lookAtBlock, so a unit edit that
	// ends now either sees this block running or has its resume seen by
	// every unit of it (endEdit).
	inBlock.exchange (1, std::memory_order_acq_rel);
	const bool withWorkers = multiprocessing.load () && workerCount > 0 && mainProcessor && !barrierRing.empty ();
	// A flat schedule of kernels alone, too small to share (decided at the
	// rebuild): the device thread runs it, the workers wait.
	const bool flatOnly = withWorkers && flatAlone.load (std::memory_order_relaxed) &&
	                      parallelPolicy.getMode () == KpxParallelPolicy::kAdaptive;
	// The workers help only where they pay off: the policy times both ways,
	// on the load meter's clock (host time unless a test gave the meter a
	// clock of its own, which makes the policy's choices repeatable). Kept
	// blocks fed after an edit take the workers too (run on the device
	// thread alone, a heavy graph's catch-up fed them slower than the input
	// came, and never finished): the units read the clock and the position
	// they came with from the root, on every thread that runs the block
	// (getSamplePosition). A kept block is never refused: a worker too far
	// behind leaves it to the device thread alone.
	const bool feeding = feedingHeld.load (std::memory_order_relaxed) != 0;
	bool parallel = withWorkers && !flatOnly && parallelPolicy.nextBlockParallel ();
	if (parallel && feeding && isWorkerOverrun ())
		parallel = false;
	if (parallel && isWorkerOverrun ())
	{
		// A worker 7 blocks behind: the ring would overrun it. Reported once
		// here; the main thread's idle step rebuilds. Nothing of the block ran
		// and engine time stays where it is: the caller keeps the block's
		// input to run it when processing goes on (keepRefusedBlock).
		noteOverload ();
		inBlock.store (0, std::memory_order_release);
		return false;
	}
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	environment.advanceScrubClock (blockSize);
	// Plug-ins hear the transport's play state; a root rendering by itself
	// tells them it plays. (The engine clock stays valid while the device
	// runs, stopped transport or not: it says nothing of playing.) A kept
	// block fed after an edit tells them where it came.
	environment.updateProcessContext (offline.load (), systemTime, getSamplePosition (), sampleRate,
	                                  sampleRateInverse);
	if (flatOnly)
		processAlone ();
	else if (withWorkers)
	{
		int64 start = 0;
		int64 end = 0;
		loadMeter->stamp (start);
		bool done = true;
		if (parallel)
			done = processParallel ();
		else
			processAlone ();
		loadMeter->stamp (end);
		if (!done)
		{
			// Given up inside (the offline renderer's bound): the block did
			// not run whole, engine time stays where it is.
			inBlock.store (0, std::memory_order_release);
			return false;
		}
		parallelPolicy.record (parallel, end - start);
	}
	else
		runAlone (schedule);
	// This thread alone writes both while blocks run (the restart's store
	// comes while none runs): loads and release stores, no locked adds.
	samplePosition.store (samplePosition.load (std::memory_order_relaxed) + blockSize, std::memory_order_release);
	processedBlocks.store (processedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_release);
	inBlock.store (0, std::memory_order_release);
	return true;
}

bool KpxProcessRoot::processParallel ()
{
	// The processors run every unit their own way: the compact steps arm
	// again at the next block the device thread runs alone.
	stepEpoch.fetch_add (1, std::memory_order_relaxed);
	threadsChanged.store (0, std::memory_order_relaxed);
	int32 k = barrierIndex;
	int32 next = (k + 1) & (kRingSize - 1);
	for (int32 g = 0; g < mainProcessor->countGroups (); g++)
		if (KpxMpBarrierProcess* barrier = mainProcessor->getSlotBarrier (next, g))
			barrier->jobCounter ().store (0);
	barrierRing[next]->jobCounter->store (0);
	// The workers take the block's position from its slot, so a block whose
	// position jumped (the first after a stop) is the same block everywhere.
	const int64 position = samplePosition.load (std::memory_order_relaxed);
	const uint32 serial = ++blockSerial;
	slotPositions[k].store (position, std::memory_order_release);
	slotSerials[k].store (serial, std::memory_order_release);
	barrierRing[k]->jobCounter->fetch_add (1);
	barrierRing[k]->wait ();
	// The renderer's waits give up at the block's deadline, the device
	// thread's kBlockWaitLimitMs after the block began (one read of the
	// monotonic clock a parallel block, no system call; the bounded wait
	// reads it again only before it sleeps in the kernel): a worker hung
	// inside a job never holds the device thread, and with it every edit.
	int64 deadline = blockDeadlineNs.load (std::memory_order_relaxed);
	if (deadline < 0)
		deadline = SysThread::monotonicNanoseconds () +
		           int64 (blockWaitLimitMs.load (std::memory_order_relaxed)) * 1000000;
	if (!mainProcessor->process (k, position, serial, deadline))
	{
		abandonBlock (k, serial);
		return false;
	}
	barrierIndex = next;
	return true;
}

void KpxProcessRoot::abandonBlock (int32 k, uint32 serial)
{
	// Before the barriers open: a worker they release finds the block given
	// up and leaves it (its next look, before any job). A worker still
	// inside a job comes back to the same word; until it has left, no block
	// runs (the ring is wedged, overload set) and the edit that rebuilds
	// parks or joins every worker first, so what it touches stays as it was.
	abandonedSerial.store (serial, std::memory_order_seq_cst);
	ringWedged.store (1, std::memory_order_release);
	// The processor of the renderer passes every barrier of the block.
	for (int32 g = 0; g < mainProcessor->countGroups (); g++)
		if (KpxMpBarrierProcess* barrier = mainProcessor->getSlotBarrier (k, g))
			barrier->open ();
	noteOverload ();
}

bool KpxProcessRoot::isWorkerOverrun () const
{
	// A worker waiting at the slot after the next one to open is 7 blocks
	// behind (process looks before the block runs).
	const int32 next = (barrierIndex + 1) & (kRingSize - 1);
	for (int32 i = 0; i < workerCount; i++)
		if (workers[i]->getRingIndex () == next)
			return true;
	return false;
}

void KpxProcessRoot::processAlone ()
{
	runAlone (aloneSchedule);
}

void KpxProcessRoot::runAlone (const std::vector<KpxProcessUnit*>& list)
{
	// The steps were built from this list with the schedule; both change
	// only while no block runs. No allocation, no lock, no system call.
	const std::vector<KpxProcessUnit::Step>* table = steps.load (std::memory_order_acquire);
	if (table && pairedSteps.load (std::memory_order_relaxed))
	{
		// In one total order with closeCompactSteps, which moves the epoch
		// on (and closes the flat schedule) before it reads this flag: it
		// either waits for this block or the block reads the new epoch and
		// the closed flat schedule. The flag opens after a new schedule is
		// in place, so it is read before the schedule's pointer.
		stepsBusy.store (1, std::memory_order_seq_cst);
		const bool open = flatOpen.load (std::memory_order_seq_cst) && flatSteps.load (std::memory_order_relaxed);
		const KpxFlatSchedule* flatTable = open ? flat.load (std::memory_order_acquire) : nullptr;
		const bool compact = compactSteps.load (std::memory_order_relaxed);
		// The block's position for every compact step (the device thread's,
		// as getProcessingPosition (0) gives it), read once.
		const int64 position = samplePosition.load (std::memory_order_acquire);
		if (flatTable && flatTable->run (blockSize, table->data (), stepEpoch, position, compact))
			flatBlocks.fetch_add (1, std::memory_order_relaxed);
		else
			KpxProcessUnit::runSteps (table->data (), table->size (), stepEpoch, position, compact);
		stepsBusy.store (0, std::memory_order_seq_cst);
	}
	else
		KpxProcessUnit::runUnits (list.data (), list.size ());
}

void KpxProcessRoot::noteStepChange (KpxProcessUnit* unit)
{
	if (unit)
		unit->noteChange ();
	else
		unitlessChanges.fetch_add (1, std::memory_order_relaxed);
	moveStepEpoch ();
}

void KpxProcessRoot::closeCompactSteps ()
{
	// The unit edited counts its edit itself (KpxProcessUnit::beginEdit).
	flatOpen.store (false, std::memory_order_seq_cst);
	moveStepEpoch ();
	if (stepsBusy.load (std::memory_order_seq_cst) == 0)
		return;
	// A block runs the steps; it may have read the old epoch, every block
	// that starts after it ends reads the new one. So the wait ends with
	// that block (the flag down, or the count of blocks moved on), never
	// waiting for a moment between blocks run back to back.
	const int64 blocks = countProcessedBlocks ();
	events.waitUntil (
	    [&] { return stepsBusy.load (std::memory_order_seq_cst) == 0 || countProcessedBlocks () != blocks; },
	    KpxProcessUnit::kEditLimitMs, 1);
}

//------------------------------------------------------------------------
// Graph edits
//------------------------------------------------------------------------

void KpxProcessRoot::waitForKeptInput ()
{
	// The catch-up of this backlog was found too slow already: no wait.
	if (tooSlowAt >= 0 && tooSlowAt == caughtUp.load (std::memory_order_acquire))
		return;
	tooSlowAt = -1;
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	const int64 begin = hostTimeNanoseconds ();
	const int64 until = begin + int64 (kStandCatchUpLimitMs) * 1000000;
	int64 firstAt = -1;
	int32 firstLeft = 0;
	bool tooSlow = false;
	while (isKeepingInput () && environment.isDeviceRunning () && !isOverloaded () && hostTimeNanoseconds () < until)
	{
		const int64 blocks = countProcessedBlocks ();
		events.waitUntil ([&] { return !isKeepingInput () || isOverloaded (); }, kStandSliceMs / 4, kDeviceRecheckMs);
		if (countProcessedBlocks () == blocks)
			break;
		// The pace of the catch-up, from the first callbacks that fed after
		// the stop (the backlog they left) on.
		const int64 now = hostTimeNanoseconds ();
		const int32 left = keptBacklog.load (std::memory_order_acquire);
		if (firstAt < 0)
		{
			firstAt = now;
			firstLeft = left;
			continue;
		}
		// Measured long enough to see past the catch-up's slow start (its
		// cold first block, the callbacks before the stall rule).
		const int64 spent = now - firstAt;
		if (spent < int64 (kStandPaceMs) * 1000000)
			continue;
		// At that pace the rest would be fed only well after the limit, at
		// twice its length from the wait's begin (a heavy graph at that
		// load catches up with little of each period to spare): waiting on
		// would hold the main thread for nothing, and the next stop's input
		// goes past the hold either way, told as a gap. A catch-up merely
		// slow is waited for (ended early, its backlog would carry into
		// the next stops and past the hold).
		const int32 drained = firstLeft - left;
		const int64 hopeless = begin + 2 * int64 (kStandCatchUpLimitMs) * 1000000;
		if (drained <= 0 || now + static_cast<int64> (double (left) * double (spent) / double (drained)) > hopeless)
		{
			tooSlow = true;
			tooSlowAt = caughtUp.load (std::memory_order_acquire);
			break;
		}
	}
	const int64 waited = hostTimeNanoseconds () - begin;
	if (tooSlow)
		std::fprintf (stderr,
		              "engine: an edit waited %lld ms for processing to catch up with the input it kept, and no "
		              "longer: %d kept blocks left, %d fed meanwhile in %lld ms\n",
		              static_cast<long long> (waited / 1000000), keptBacklog.load (std::memory_order_relaxed),
		              firstLeft - keptBacklog.load (std::memory_order_relaxed),
		              static_cast<long long> ((hostTimeNanoseconds () - firstAt) / 1000000));
	else if (waited >= int64 (kStandLogMs) * 1000000)
		std::fprintf (stderr, "engine: an edit waited %lld ms for processing to catch up with the input it kept\n",
		              static_cast<long long> (waited / 1000000));
}

int32 KpxProcessRoot::beginGraphEdit ()
{
	FGuard guard (editLock);
	sliceLongStop ();
	if (editDepth.load () == 0)
	{
		// What an earlier stop kept is fed before this one keeps more.
		if (!endingEdit && holdInUse.load (std::memory_order_acquire) && slicesStops.load (std::memory_order_acquire) &&
		    keepsInput.load (std::memory_order_acquire) && !offline.load () && callbackSeen.load ())
			waitForKeptInput ();
		graphEdits.fetch_add (1, std::memory_order_acq_rel);
		// Before processing stops: the ring that keeps the device's input
		// meanwhile fits the device.
		prepareInputHold ();
		KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
		// What the edit would make while the device waits is made now, the
		// engine still running (a track's input ring: a sixth of its build).
		if (const EditPreparation prepare = editPreparation.load (std::memory_order_acquire);
		    prepare && environment.isDeviceRunning () && !offline.load ())
			prepare ();
		if (environment.isDeviceRunning () && !offline.load () && !overload.load () && callbackSeen.load ())
		{
			// The device thread signals after every callback; a device that
			// stops meanwhile says nothing, so that is looked at now and then.
			fadeOutRequested.store (1);
			events.waitUntil ([&] { return fadedOut.load () || overload.load () || !environment.isDeviceRunning (); },
			                  kFadeOutLimitMs, kDeviceRecheckMs);
		}
		fadedOut.store (1);
		fadeOutRequested.store (0);
		// A callback that had started before it saw the flag ends first.
		events.waitUntil ([&] { return callbackActive.load () == 0; }, kFadeOutLimitMs, kDeviceRecheckMs);
		// A worker still inside a job of a block given up is retired (it held
		// that job for the whole limit, and is given it once more), so the
		// edit does not wait for it to park; its unit comes back once it is
		// (reapRetiredWorkers).
		if (ringWedged.load (std::memory_order_acquire))
			retireWedgedWorkers ();
		parkWorkers ();
		if (workersReplaced)
		{
			// Every worker is parked or ended: the fresh ones join the
			// stealing order.
			linkProcessors ();
			workersReplaced = false;
		}
		suspend ();
		stoppedForEdit.store (1);
		standStart = hostTimeNanoseconds ();
		standWithDevice = environment.isDeviceRunning () && !offline.load () && callbackSeen.load ();
		// No block runs from here to the edit's end: the compact steps note
		// whether they are armed under the last block's epoch. (The blocks
		// before the stop, the fade-out's too, ran under the epoch they
		// had: the caller changes the graph only after this returns.)
		holdStepsForEdit ();
	}
	// What the edit changes, a compact step must not take for what it armed on.
	moveStepEpoch ();
	return editDepth.fetch_add (1) + 1;
}

void KpxProcessRoot::endGraphEdit ()
{
	FGuard guard (editLock);
	int32 depth = editDepth.load ();
	if (depth != 1)
	{
		editDepth.store (std::max (depth - 1, 0));
		return;
	}
	const int64 endStart = hostTimeNanoseconds ();
	// An edit begun from inside the end (the latency pass, the stage)
	// never ends this one early.
	endingEdit = true;
	teardownSchedule ();
	// The barriers of a block given up went with the schedule; the workers
	// are parked or ended (beginGraphEdit), none inside that block.
	ringWedged.store (0, std::memory_order_release);
	abandonedSerial.store (0, std::memory_order_release);
	// A worker back from its hang meanwhile: its unit joins this schedule.
	reapRetiredWorkers ();
	std::vector<KpxProcessUnit*> sinks;
	for (int32 i = 0; i < countChildren (); i++)
	{
		KpxProcessNode* child = getChild (i);
		if (!child->isProcessUnitNode ())
			continue;
		auto* unit = static_cast<KpxProcessUnit*> (child);
		if (!unit->isBarrier () && unit->getOutputUnitCount () == 0)
			sinks.push_back (unit);
	}
	if (graphChanged)
	{
		runLatencyCompensation (sinks);
		graphChanged = false;
	}
	buildSchedule ();
	parallelPolicy.restart ();
	stoppedForEdit.store (0);
	resume ();
	// Still no block runs: the stage takes the buffers the units resolved.
	if (scheduleStage)
		scheduleStage->finishSchedule ();
	silenceHeldUnits ();
	buildFlatSchedule ();
	// The block position continues from the engine clock rather than starting
	// at 0 again, so that anything stamped with engine time keeps its place;
	// the first block after the restart takes the clock again (callbacks of
	// the waits below move it on).
	int64 clockTime = timer->getSampleTime ();
	if (clockTime > samplePosition.load () && !holdInUse.load (std::memory_order_acquire))
		samplePosition.store (clockTime);
	barrierIndex = 0;
	blockSerial = 0;
	KpxEngineEnvironment::current ().waitForProcessContext (kFadeOutLimitMs);
	bool started = startWorkers ();
	editDepth.store (0);
	// The units resumed, the buffers resolved, still no block: the steps
	// whose units the edit left as they were run the first block as the
	// blocks before the edit did.
	carryStepsAcrossEdit ();
	fadeOutRequested.store (0);
	fadeInPending.store (1);
	if (!started)
	{
		// Workers that do not come up count as an overload: reported, and the
		// idle step tries again.
		noteOverload ();
	}
	else
		overload.store (0);
	fadedOut.store (0, std::memory_order_release);
	endingEdit = false;
	noteStandStill (endStart, hostTimeNanoseconds ());
}

void KpxProcessRoot::noteStandStill (int64 endStart, int64 restart)
{
	StandStillTimes& times = standStill;
	times.stops++;
	const int64 stood = std::max<int64> (restart - standStart, 0);
	if (!standWithDevice)
	{
		times.idleLongestNs = std::max (times.idleLongestNs, stood);
		return;
	}
	const int64 end = std::max<int64> (restart - endStart, 0);
	// A stop the device ran through for longer than a quarter of a slice is the
	// log's: how long a change of the mixer held processing still, on the
	// user's machine as in a walk, beside the takes' losses.
	if (stood >= int64 (kStandLogMs) * 1000000)
		std::fprintf (stderr, "engine: processing stood still %lld ms for a change of the mixer (its end %lld ms)\n",
		              static_cast<long long> (stood / 1000000), static_cast<long long> (end / 1000000));
	times.runningStops++;
	times.lastNs = stood;
	times.longestNs = std::max (times.longestNs, stood);
	times.totalNs += stood;
	times.lastEndNs = end;
	times.longestEndNs = std::max (times.longestEndNs, end);
	times.totalEndNs += end;
}

void KpxProcessRoot::sliceLongStop ()
{
	const int32 depth = editDepth.load ();
	if (depth == 0 || endingEdit || pendingEnds.load () != depth || !standWithDevice || !stoppedForEdit.load () ||
	    !slicesStops.load (std::memory_order_acquire) || offline.load () ||
	    overload.load () || !keepsInput.load (std::memory_order_acquire) ||
	    hostTimeNanoseconds () - standStart < int64 (kStandSliceMs) * 1000000)
		return;
	if (idleThread.load (std::memory_order_relaxed) != std::hash<std::thread::id> {}(std::this_thread::get_id ()))
		return;
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	if (!environment.isDeviceRunning ())
		return;
	// Every edit begun is marked changed: the graph is whole, as the idle
	// step would find it. The ends are paid now (under the edit lock, as
	// the idle step pays them).
	for (int32 i = 0; i < depth; i++)
		endGraphEdit ();
	pendingEnds.fetch_sub (depth);
	slicedStops.fetch_add (1, std::memory_order_relaxed);
	// The engine feeds what it kept before the next stop keeps more.
	waitForKeptInput ();
}

void KpxProcessRoot::holdStepsForEdit ()
{
	editEpoch = stepEpoch.load (std::memory_order_seq_cst);
	editUnitlessChanges = unitlessChanges.load (std::memory_order_relaxed);
	stepsHeldForEdit = true;
	if (const std::vector<KpxProcessUnit::Step>* table = ownedSteps.get ())
		for (const KpxProcessUnit::Step& step : *table)
			if (step.compact)
				step.compact->noteEditBegins (editEpoch);
}

void KpxProcessRoot::carryStepsAcrossEdit ()
{
	const bool held = stepsHeldForEdit;
	stepsHeldForEdit = false;
	const std::vector<KpxProcessUnit::Step>* table = ownedSteps.get ();
	// A change no unit owned may be anyone's; with the steps or their
	// compact blocks switched off no compact block runs anyway.
	if (!held || !table || unitlessChanges.load (std::memory_order_relaxed) != editUnitlessChanges ||
	    !pairedSteps.load (std::memory_order_relaxed) || !compactSteps.load (std::memory_order_relaxed) ||
	    !carryAcrossEdits.load (std::memory_order_acquire))
		return;
	const uint32 epoch = stepEpoch.load (std::memory_order_seq_cst);
	int64 carried = 0;
	for (const KpxProcessUnit::Step& step : *table)
		if (step.compact && step.compact->carryAcrossEdit (editEpoch, epoch))
			carried++;
	carriedSteps.fetch_add (carried, std::memory_order_relaxed);
}

void KpxProcessRoot::setScheduleStage (KpxProcessUnit* unit)
{
	if (unit == scheduleStage)
		return;
	if (unit)
	{
		unit->addRef ();
		addChild (unit);
	}
	if (KpxProcessUnit* old = scheduleStage)
	{
		removeChild (old);
		old->release ();
	}
	scheduleStage = unit;
}

void KpxProcessRoot::resumeAllPending ()
{
	idleThread.store (std::hash<std::thread::id> {}(std::this_thread::get_id ()), std::memory_order_relaxed);
	prepareInputHold ();
	KpxReportContext context;
	if (analyser->isReportDue ())
	{
		fillReportContext (context);
		analyser->writePendingReport (context);
	}
	// After an overload the engine rebuilds as soon as nobody else edits.
	if (overload.load () && editDepth.load () == 0 && pendingEnds.load () == 0)
		requestRebuild ();
	// A retired worker came back: the rebuild gives its unit back to the
	// schedule.
	if (retiredCount.load (std::memory_order_acquire) > 0 && editDepth.load () == 0 && pendingEnds.load () == 0)
	{
		bool back = false;
		{
			FGuard guard (editLock);
			for (const RetiredWorker& retired : retiredWorkers)
				back = back || retired.thread->getProcessor ().hasLeftRetired ();
		}
		if (back)
			requestRebuild ();
	}
	int32 n = pendingEnds.load ();
	if (n == 0)
	{
		refreshFlatSchedule ();
		return;
	}
	// Under the edit lock: a long job's edit on another thread pays owed
	// ends as well (sliceLongStop).
	FGuard guard (editLock);
	n = pendingEnds.load ();
	for (int32 i = 0; i < n; i++)
		endGraphEdit ();
	pendingEnds.fetch_sub (n);
}

void KpxProcessRoot::buildFlatSchedule ()
{
	// No block runs: the old schedule can go now.
	flatOpen.store (false, std::memory_order_seq_cst);
	flat.store (nullptr, std::memory_order_release);
	flatAlone.store (false, std::memory_order_relaxed);
	ownedFlat.reset ();
	flatWanted = false;
	// The steps were built from the list the device thread runs alone.
	const std::vector<KpxProcessUnit::Step>* table = ownedSteps.get ();
	if (!table || table->empty ())
		return;
	auto made = std::make_unique<KpxFlatSchedule> ();
	for (size_t i = 0; i < table->size (); i++)
	{
		// A pair runs as one step (processWith, a compact block): its own way.
		const KpxProcessUnit::Step& step = (*table)[i];
		const KpxFlatSchedule::Mark mark = made->mark ();
		if (!step.partner && !step.unit->isBarrier () && !step.unit->isSuspended () &&
		    step.unit->appendFlatSteps (*made))
			continue;
		made->rollback (mark);
		made->addUnits (static_cast<int32> (i));
	}
	// No unit's block as kernels: the steps as they are.
	if (made->countKernels () == 0)
		return;
	made->finish ();
	// Kernels alone, too few to share: the workers would only add their
	// wake-up and barrier to a block of memory-bound loops (see
	// kFlatAloneSamples), so the device thread runs every block alone.
	flatAlone.store (multiprocessing.load () && workerCount > 0 && made->countUnitSteps () == 0 &&
	                     int64 (made->countKernels ()) * std::max (blockSize, 1) <= kFlatAloneSamples,
	                 std::memory_order_relaxed);
	flat.store (made.get (), std::memory_order_release);
	ownedFlat = std::move (made);
	flatWanted = true;
	flatOpen.store (true, std::memory_order_seq_cst);
}

void KpxProcessRoot::refreshFlatSchedule ()
{
	// After a unit edit closed the schedule: made again once every unit runs
	// (resolved, no edit under way), the old one freed only when no block
	// can still run it.
	if (!flatWanted || flatOpen.load (std::memory_order_acquire) || editDepth.load () != 0)
		return;
	const std::vector<KpxProcessUnit*>& list = multiprocessing.load () && workerCount > 0 ? aloneSchedule : schedule;
	for (KpxProcessUnit* unit : list)
		if (unit->isEditing () || unit->isSuspended ())
			return;
	if (stepsBusy.load (std::memory_order_seq_cst) != 0)
	{
		const int64 blocks = countProcessedBlocks ();
		if (!events.waitUntil (
		        [&] { return stepsBusy.load (std::memory_order_seq_cst) == 0 || countProcessedBlocks () != blocks; },
		        KpxProcessUnit::kEditLimitMs, 1))
			return;
	}
	buildFlatSchedule ();
}

void KpxProcessRoot::requestRebuild ()
{
	FGuard guard (editLock);
	graphChanged = true;
	if (editDepth.load () == 0)
	{
		beginGraphEdit ();
		markGraphChanged ();
	}
}

void KpxProcessRoot::deactivate ()
{
	beginGraphEdit ();
	if (deactivationDepth++ == 0)
		KpxProcessNode::deactivate ();
	markGraphChanged ();
}

void KpxProcessRoot::activate ()
{
	beginGraphEdit ();
	deactivationDepth--;
	if (deactivationDepth > 0)
	{
		markGraphChanged ();
		return;
	}
	deactivationDepth = 0;
	for (int32 i = 0; i < countChildren (); i++)
	{
		KpxProcessNode* child = getChild (i);
		if (child->isProcessUnitNode ())
			static_cast<KpxProcessUnit*> (child)->releaseBuffers ();
	}
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	double rate = environment.getSampleRate ();
	setSampleRate (rate);
	timer->setSampleRate (rate);
	int32 frames = environment.getBlockSize (rate);
	int32 slice = std::min (frames, static_cast<int32> (rate * 0.005)) & ~3;
	setBlockSize (frames, slice);
	allocateSharedBuffers (frames);
	// What was kept is forgotten (the device thread clears it).
	holdGeneration.fetch_add (1, std::memory_order_acq_rel);
	environment.prepareAudioChannels ();
	KpxProcessNode::activate ();
	graphChanged = true;
	markGraphChanged ();
}

void KpxProcessRoot::setOfflineMode (bool flag)
{
	if ((offline.load () != 0) == flag)
		return;
	beginGraphEdit ();
	offline.store (flag ? 1 : 0);
	for (int32 i = 0; i < countChildren (); i++)
		getChild (i)->setProcessMode (flag ? 2 : 0);
	markGraphChanged ();
}

bool KpxProcessRoot::processOfflineBlock ()
{
	// The renderer's thread, which may sleep: it waits for the workers, as
	// the device thread never does.
	const int32 n = blockSize < 1 ? 1024 : blockSize;
	// A block given up inside left its slot's barriers open for good: none
	// runs until the rebuild makes a fresh ring (told once, at the block
	// that was given up). That block's own call rebuilt at once unless an
	// edit was open on another thread; its end rebuilds.
	if (ringWedged.load (std::memory_order_acquire))
		return false;
	if (multiprocessing.load () && workerCount > 0)
	{
		const int32 next = (barrierIndex + 1) & (kRingSize - 1);
		const bool free = KpxPoll::until (
		    [&] {
			    for (int32 i = 0; i < workerCount; i++)
				    if (workers[i]->getRingIndex () == next)
					    return false;
			    return true;
		    },
		    1, offlineWaitLimitMs.load (std::memory_order_relaxed));
		if (!free)
		{
			// A worker that did not take its slots for the whole wait: the
			// block does not run and the offline counter stays, so a render
			// never goes on past a gap. Counted as an overload (the idle
			// step rebuilds, the callers tell a CPU overload).
			noteOverload ();
			return false;
		}
	}
	bool ran = false;
	// The block's waits for the workers' jobs end with the slot's limit: a
	// worker hung inside a job fails the render, as one that kept its slot.
	blockDeadlineNs.store (SysThread::monotonicNanoseconds () +
	                           int64 (offlineWaitLimitMs.load (std::memory_order_relaxed)) * 1000000,
	                       std::memory_order_relaxed);
	{
		KpxRealtimeScope scope;
		ran = process ();
	}
	blockDeadlineNs.store (-1, std::memory_order_relaxed);
	if (ran)
		offlinePosition.fetch_add (n);
	else if (ringWedged.load (std::memory_order_acquire))
		rebuildAfterGivenUpBlock ();
	return ran;
}

void KpxProcessRoot::rebuildAfterGivenUpBlock ()
{
	// The renderer's thread, outside the block: the ring the given-up block
	// left open for good is made anew at once, so the next offline block
	// runs (it used to be refused until the idle step rebuilt, and a render
	// started meanwhile failed at its first block). The worker still inside
	// its job is retired and its unit held out (beginGraphEdit); the
	// overload was told once, at the block given up, and the edit's end
	// clears it, so the idle step does not rebuild again. An edit open on
	// another thread rebuilds at its own end.
	FGuard guard (editLock);
	if (!ringWedged.load (std::memory_order_acquire) || editDepth.load () != 0 || pendingEnds.load () != 0)
		return;
	beginGraphEdit ();
	endGraphEdit ();
}

void KpxProcessRoot::noteOverload ()
{
	overload.store (1, std::memory_order_release);
	overloads.fetch_add (1);
	KpxEngineEnvironment::current ().reportCpuOverload ();
}

void KpxProcessRoot::setPowerAssertion (bool flag)
{
	if (flag == powerAssertion)
		return;
	powerAssertion = flag;
	if (FPowerManager* manager = FPowerManager::instance ())
		manager->setEngineFlag (flag);
}

int64 KpxProcessRoot::getSamplePosition (bool force) const
{
	if (offline.load ())
		return offlinePosition.load ();
	// A kept block fed after an edit plays (disk tracks, the click) where it
	// came, not where the device is now: on the device thread that feeds it
	// and on the workers that run its jobs (the block's processing, marked
	// real-time), never for readers elsewhere.
	if (rootFeedsKeptBlock || (feedingHeld.load (std::memory_order_acquire) && KpxRealtimeScope::isActive ()))
		return force ? heldSampleTime.load (std::memory_order_relaxed)
		             : heldSamplePosition.load (std::memory_order_relaxed);
	return timer->isValid () || force ? timer->getSampleTime () : timer->getReferencePosition ();
}

int64 KpxProcessRoot::getProcessingPosition (int32 processorIndex) const
{
	// A worker's position is that of the block it runs until it has run it.
	if (processorIndex > 0 && processorIndex <= workerCount && multiprocessing.load (std::memory_order_relaxed))
		return workers[processorIndex - 1]->getSamplePosition ();
	return samplePosition.load (std::memory_order_acquire);
}

bool KpxProcessRoot::isClockValid () const
{
	return offline.load () || timer->isValid ();
}

bool KpxProcessRoot::isPlayClockValid () const
{
	return offline.load () || (timer->isValid () && !timer->isStanding ());
}

bool KpxProcessRoot::hasMultipleCpus () const
{
	int32 total = KpxEngineEnvironment::current ().getProcessorCount ();
	if (total <= 0)
		total = ProcessorCount ().getTotal ();
	return total > 1;
}

bool KpxProcessRoot::canMultiprocess () const
{
	int32 total = KpxEngineEnvironment::current ().getProcessorCount ();
	if (total <= 0)
		total = ProcessorCount ().getTotal ();
	return total - (reserveCpu ? 1 : 0) > 1;
}

//------------------------------------------------------------------------
// Latency compensation
//------------------------------------------------------------------------

void KpxProcessRoot::runLatencyCompensation (const std::vector<KpxProcessUnit*>& sinks)
{
	// Every unit upstream of a sink forgets its compensation, the largest
	// latency of the graph is gathered, and every unit is delayed to it; the
	// operators then learn the latency of their paths.
	std::vector<KpxProcessUnit*> units;
	for (KpxProcessUnit* sink : sinks)
		sink->collectUpstream (units);
	for (KpxProcessUnit* unit : units)
		unit->resetLatencyCompensation ();
	int32 maximum = 0;
	for (KpxProcessUnit* unit : units)
		unit->collectMaximumLatency (maximum);
	// The channels line up at the latest one's total: gathered here once, so
	// that each channel's compensation does not walk every other channel
	// (quadratic in the channels made in one edit). No unit's apply below
	// changes another unit's total, so the value holds for the whole pass.
	alignmentLatency = 0;
	for (int32 i = 0; i < countChildren (); i++)
	{
		KpxProcessNode* child = getChild (i);
		if (child->isProcessUnitNode ())
			alignmentLatency = std::max (alignmentLatency, static_cast<const KpxProcessUnit*> (child)->getAlignmentLatency ());
	}
	for (KpxProcessUnit* unit : units)
		unit->applyLatencyCompensation (maximum);
	for (KpxProcessUnit* unit : units)
		unit->computePathLatency ();
}
