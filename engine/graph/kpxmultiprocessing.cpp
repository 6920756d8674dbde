#include "engine/graph/kpxmultiprocessing.h"

#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxflatschedule.h"
#include "engine/graph/kpxpoll.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxrealtimescope.h"

#include "core/processorcount.h"
#include "core/systhread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

DEFINE_FCLASS (KpxMpBarrierProcess, &KpxProcessUnit::metaClass, 0);

//------------------------------------------------------------------------
// KpxProcessor
//------------------------------------------------------------------------

KpxProcessor::KpxProcessor (int32 index, int32 ringSize) : ringSize (ringSize), index (index)
{
	slotBarriers.resize (ringSize);
}

void KpxProcessor::allocateGroups (int32 count)
{
	groupCount = count;
	groupJobs.assign (count, {});
	groupCounts.assign (count, 0);
	claims.reset (count > 0 ? new std::atomic<uint64>[count] : nullptr);
	for (int32 g = 0; g < count; g++)
		claims[g].store (0, std::memory_order_relaxed);
	for (auto& slot : slotBarriers)
		slot.assign (count, nullptr);
}

void KpxProcessor::allocateGroup (int32 group, int32 capacity)
{
	if (group < 0 || group >= groupCount)
		return;
	groupJobs[group].reserve (std::max (capacity, 0));
}

void KpxProcessor::addJob (int32 group, KpxProcessUnit* unit)
{
	if (group < 0 || group >= groupCount || groupCounts[group] >= kMaxGroupJobs)
		return;
	auto& jobs = groupJobs[group];
	if (groupCounts[group] == static_cast<int32> (jobs.size ()))
		jobs.push_back (nullptr);
	jobs[groupCounts[group]++] = unit;
}

void KpxProcessor::setSlotBarriers (int32 group, KpxMpBarrierProcess* barrier)
{
	if (group < 0 || group >= groupCount)
		return;
	for (int32 s = 0; s < ringSize; s++)
		slotBarriers[s][group] = !barrier ? nullptr : s == 0 ? barrier : barrier->getClone (s - 1);
}

void KpxProcessor::setOthers (const std::vector<KpxProcessor*>& list)
{
	others = list;
}

void KpxProcessor::clearJobs ()
{
	groupJobs.clear ();
	groupCounts.clear ();
	claims.reset ();
	for (auto& slot : slotBarriers)
		slot.clear ();
	groupCount = 0;
	position = 0;
	serial = 0;
	blockPosition.store (-1);
}

int32 KpxProcessor::countJobs (int32 group) const
{
	return group >= 0 && group < groupCount ? groupCounts[group] : 0;
}

KpxProcessUnit* KpxProcessor::getJob (int32 group, int32 i) const
{
	return i >= 0 && i < countJobs (group) ? groupJobs[group][i] : nullptr;
}

KpxMpBarrierProcess* KpxProcessor::getSlotBarrier (int32 slot, int32 group) const
{
	if (slot < 0 || slot >= ringSize || group < 0 || group >= groupCount)
		return nullptr;
	return slotBarriers[slot][group];
}

KpxProcessUnit* KpxProcessor::claim (int32 group, uint32 blockSerial, bool fromBack)
{
	std::atomic<uint64>& word = claims[group];
	uint64 seen = word.load (std::memory_order_acquire);
	for (;;)
	{
		const auto marked = static_cast<uint32> (seen >> 32);
		const auto age = static_cast<int32> (marked - blockSerial);
		if (age > 0)
			return nullptr; // the list serves a newer block: this one's jobs are all done
		// A word of an older block stands for the whole list.
		const uint32 front = age == 0 ? static_cast<uint32> (seen >> 16) & 0xFFFF : 0;
		const uint32 back = age == 0 ? static_cast<uint32> (seen) & 0xFFFF : static_cast<uint32> (groupCounts[group]);
		if (front >= back)
			return nullptr;
		const uint32 newFront = fromBack ? front : front + 1;
		const uint32 newBack = fromBack ? back - 1 : back;
		const uint64 next = static_cast<uint64> (blockSerial) << 32 | static_cast<uint64> (newFront) << 16 | newBack;
		if (word.compare_exchange_weak (seen, next, std::memory_order_acq_rel, std::memory_order_acquire))
			return groupJobs[group][fromBack ? back - 1 : front];
	}
}

std::atomic<int32> KpxProcessor::stalledInJob {0};

void KpxProcessor::setStalledInJob (bool flag)
{
	const bool was = jobStall.load (std::memory_order_acquire) != 0;
	if (flag == was)
		return;
	if (flag)
	{
		jobStallsArmed.store (jobStalls.load (std::memory_order_acquire), std::memory_order_relaxed);
		jobStall.store (1, std::memory_order_release);
		stalledInJob.fetch_add (1, std::memory_order_acq_rel);
		return;
	}
	jobStall.store (0, std::memory_order_release);
	stalledInJob.fetch_sub (1, std::memory_order_acq_rel);
}

bool KpxProcessor::wantsAJobToHold (int32 group, int32 slot) const
{
	return jobStall.load (std::memory_order_acquire) &&
	       jobStalls.load (std::memory_order_acquire) == jobStallsArmed.load (std::memory_order_relaxed) &&
	       getSlotBarrier (slot, group) != nullptr;
}

bool KpxProcessor::hasUntakenJob (int32 group, uint32 blockSerial) const
{
	if (group >= groupCount)
		return false;
	const uint64 seen = claims[group].load (std::memory_order_acquire);
	const auto age = static_cast<int32> (static_cast<uint32> (seen >> 32) - blockSerial);
	if (age > 0)
		return false;
	if (age < 0)
		return groupCounts[group] > 0;
	return (static_cast<uint32> (seen >> 16) & 0xFFFF) < (static_cast<uint32> (seen) & 0xFFFF);
}

bool KpxProcessor::leaveAJobToTheHeld (uint32 blockSerial, int64 deadlineNs)
{
	if (position >= groupCount || !slotBarriers[currentSlot][position])
		return true;
	for (KpxProcessor* held : others)
		for (;;)
		{
			if (!held->wantsAJobToHold (position, currentSlot))
				break;
			// A job it can take: its own or one it steals (it looks at
			// every list, this one included).
			bool untaken = hasUntakenJob (position, blockSerial);
			for (KpxProcessor* list : others)
				untaken = untaken || list->hasUntakenJob (position, blockSerial);
			if (!untaken)
				break;
			if (abandoned && abandoned->load (std::memory_order_acquire) == blockSerial)
				return false;
			if (deadlineNs >= 0 && SysThread::monotonicNanoseconds () >= deadlineNs)
				return false;
			FThread::sleep (1);
		}
	return true;
}

bool KpxProcessor::process (int32 slot, int64 position_, uint32 blockSerial, int64 deadlineNs)
{
	currentSlot = slot;
	serial = blockSerial;
	blockPosition.store (position_, std::memory_order_release);
	position = 0;
	stealing = false;
	victimCursor = 0;
	finished = 0;
	for (;;)
	{
		// A block the renderer gave up (it waited its limit for a job that
		// was not done): nothing more of it runs, and its barriers, opened
		// for good, are not counted at. The jobs finished stay uncounted.
		if (abandoned && abandoned->load (std::memory_order_acquire) == blockSerial)
			return false;
		// Tests only: a processor set to hold its jobs is left one (the
		// program's path: this one relaxed load).
		if (stalledInJob.load (std::memory_order_relaxed) != 0 && !jobStall.load (std::memory_order_relaxed) &&
		    !leaveAJobToTheHeld (blockSerial, deadlineNs))
			return false;
		KpxProcessUnit* job = getNextJob ();
		if (!job)
			break;
		// getNextJob moves the position past a barrier it hands out.
		KpxMpBarrierProcess* passed = position > 0 ? slotBarriers[slot][position - 1] : nullptr;
		job->setProcessorIndex (index);
		if (job == passed)
		{
			if (deadlineNs < 0)
				job->process ();
			else if (!passed->processUntil (deadlineNs))
				return false;
			continue;
		}
		// A worker notes the job it runs, so an edit can retire it while it
		// hangs inside (retire): one store and one exchange a job, on the
		// processor's own line. The device thread's processor never notes.
		const bool noted = index != 0;
		if (noted)
			runningJob.store (job, std::memory_order_release);
		if (jobStall.load (std::memory_order_relaxed))
		{
			// Tests only: the job is taken and held (a system call per look).
			jobStalls.fetch_add (1, std::memory_order_acq_rel);
			while (jobStall.load (std::memory_order_acquire))
				FThread::sleep (1);
			// Retired while held: the job is not run (its unit left the
			// schedule; another thread may run the blocks around it).
			if (noted && runningJob.load (std::memory_order_acquire) != job)
			{
				leftRetired.store (1, std::memory_order_release);
				return false;
			}
		}
		job->process ();
		if (noted && runningJob.exchange (nullptr, std::memory_order_acq_rel) != job)
		{
			// Retired while inside the job (an edit gave up waiting for this
			// thread): the block, its barriers and counters may be gone.
			leftRetired.store (1, std::memory_order_release);
			return false;
		}
		finished++;
	}
	return true;
}

KpxProcessUnit* KpxProcessor::getNextJob ()
{
	if (position >= groupCount)
		return nullptr;
	if (slotBarriers[currentSlot][position])
	{
		if (!stealing)
		{
			if (KpxProcessUnit* job = claim (position, serial, false))
				return job;
			stealing = true;
		}
		if (KpxProcessUnit* job = steal ())
			return job;
	}
	// The group is done as far as this processor can tell. The jobs it
	// finished are counted at the group's barrier in one step (one atomic
	// add per group, not per job: the counter's line would travel between
	// the processors after every job), before it waits there; the count
	// reaches the target only once every job is done.
	if (finished > 0)
	{
		slotBarriers[currentSlot][position]->jobCounter ().fetch_add (finished);
		finished = 0;
	}
	// On to the next barrier it passes (groups it takes no part in are skipped).
	for (int32 q = position; q < groupCount; q++)
		if (KpxMpBarrierProcess* barrier = slotBarriers[currentSlot][q])
		{
			position = q + 1;
			stealing = false;
			victimCursor = 0;
			return barrier;
		}
	position = groupCount;
	return nullptr;
}

KpxProcessUnit* KpxProcessor::steal ()
{
	// A victim whose list of the group is empty stays empty for this block:
	// the cursor only moves on.
	for (; victimCursor < static_cast<int32> (others.size ()); victimCursor++)
	{
		KpxProcessor* victim = others[victimCursor];
		if (position < victim->groupCount)
			if (KpxProcessUnit* job = victim->claim (position, serial, true))
				return job;
	}
	return nullptr;
}

//------------------------------------------------------------------------
// KpxAudioThread, KpxRealtimeThread
//------------------------------------------------------------------------

KpxAudioThread::KpxAudioThread (const char* name, int32 index, int32 ringSize)
: FThread (name), processor (new KpxProcessor (index, ringSize)), ringSize (ringSize), index (index)
{
}

KpxAudioThread::~KpxAudioThread () = default;

void KpxAudioThread::reset (int64 position)
{
	ringIndex.store (0);
	samplePosition.store (position);
}

static String workerName (int32 index)
{
	char text[40];
	std::snprintf (text, sizeof (text), "KPX Realtime Slave %d", index);
	return String (text);
}

KpxRealtimeThread::KpxRealtimeThread (int32 index, int32 ringSize, const int32* rootBlockSize)
: KpxAudioThread (workerName (index).text8 (), index, ringSize), rootBlockSize (rootBlockSize)
{
}

void KpxRealtimeThread::reset (int64 position)
{
	KpxAudioThread::reset (position);
	exited.store (0);
}

void KpxRealtimeThread::requestPriority (bool high)
{
	highPriority.store (high ? 1 : 0);
	priorityRequests.fetch_add (1);
}

int32 KpxRealtimeThread::run ()
{
	setAffinityTag (index);
	running.store (1, std::memory_order_release);
	if (rootEvents)
		rootEvents->signal ();
	uint32 scheduling = FThread::getSchedulingGeneration ();
	setPriority (highPriority.load () ? 5 : 4);
	// The time-constraint scheduling of other platforms has no equivalent
	// here: the level's round-robin priority stands for it, under the
	// ceiling of a sound server's client thread (FThread::setRealtimeCeiling).
	while (running.load (std::memory_order_acquire))
	{
		if (priorityRequests.load () != prioritiesApplied.load ())
		{
			setPriority (highPriority.load () ? 5 : 4);
			prioritiesApplied.fetch_add (1);
		}
		if (const uint32 now = FThread::getSchedulingGeneration (); now != scheduling)
		{
			scheduling = now;
			setPriority (highPriority.load () ? 5 : 4);
		}
		while (stalled.load (std::memory_order_acquire) && running.load (std::memory_order_acquire) &&
		       !(parkWord && (parkWord->load (std::memory_order_acquire) & 1)))
			FThread::sleep (1);
		// A graph edit: the worker sleeps on the park word until the root has
		// rebuilt and set its ring, slot and position afresh (read after the
		// word moved on), or ends it.
		const int32 generation = parkWord ? parkWord->load (std::memory_order_acquire) : 0;
		if (generation & 1)
		{
			parkedAt.store (generation, std::memory_order_release);
			if (rootEvents)
				rootEvents->signal ();
			while (running.load (std::memory_order_acquire) && parkWord->load (std::memory_order_acquire) == generation)
				SysThread::wordWait (parkWord, generation, -1);
			continue;
		}
		int32 slot = ringIndex.load (std::memory_order_relaxed);
		barrierRing[slot]->wait ();
		if (!running.load (std::memory_order_acquire))
			break;
		// The slot was opened for the edit, not for a block.
		if (parkWord && parkWord->load (std::memory_order_acquire) != generation)
			continue;
		const int64 position = slotPositions[slot].load (std::memory_order_acquire);
		const uint32 blockSerial = slotSerials[slot].load (std::memory_order_acquire);
		samplePosition.store (position, std::memory_order_release);
		{
			KpxRealtimeScope scope;
			processor->process (slot, position, blockSerial);
		}
		// Retired by an edit while inside a job: the root may have moved on
		// (a fresh worker in this one's place) or be gone, with its ring,
		// slots, events, park word and block size. Nothing of it is touched.
		if (processor->hasLeftRetired ())
			return 0;
		ringIndex.store ((slot + 1) & (ringSize - 1), std::memory_order_release);
		samplePosition.store (position + *rootBlockSize, std::memory_order_release);
	}
	exited.store (1, std::memory_order_release);
	if (rootEvents)
		rootEvents->signal ();
	return 0;
}

//------------------------------------------------------------------------
// KpxMpBarrierProcess
//------------------------------------------------------------------------

KpxMpBarrierProcess::KpxMpBarrierProcess (const char* text, int32 n)
: KpxProcessUnit (text), participants (n), barrier (new FJobCountSpinBarrier (n, 0))
{
}

KpxMpBarrierProcess::~KpxMpBarrierProcess ()
{
	for (KpxMpBarrierProcess* clone : clones)
		clone->release ();
}

bool KpxMpBarrierProcess::process ()
{
	if (participants != 1)
		barrier->wait ();
	return true;
}

bool KpxMpBarrierProcess::processUntil (int64 deadlineNs)
{
	return participants == 1 || barrier->waitUntil (deadlineNs);
}

void KpxMpBarrierProcess::setParticipants (int32 n)
{
	int32 target = barrier->threshold;
	participants = n;
	barrier.reset (new FJobCountSpinBarrier (n, 0));
	barrier->threshold = target;
}

void KpxMpBarrierProcess::setJobTarget (int32 n)
{
	barrier->threshold = n;
	for (KpxMpBarrierProcess* clone : clones)
		clone->setJobTarget (n);
}

int32 KpxMpBarrierProcess::getJobTarget () const
{
	return barrier->threshold;
}

int32 KpxMpBarrierProcess::getSpinners () const
{
	return barrier->getSleepQuota ();
}

void KpxMpBarrierProcess::setSpinners (int32 n)
{
	barrier->setSleepQuota (n);
}

void KpxMpBarrierProcess::createClones (int32 count)
{
	KpxProcessNode* owner = getParent ();
	for (int32 i = static_cast<int32> (clones.size ()); i < count; i++)
	{
		char text[96];
		std::snprintf (text, sizeof (text), "%s clone %d", String (name).text8 (), i);
		auto* clone = new KpxMpBarrierProcess (text, participants);
		clone->setSpinners (getSpinners ());
		clone->setJobTarget (getJobTarget ());
		if (owner)
			owner->addChild (clone);
		clones.push_back (clone);
	}
}

KpxMpBarrierProcess* KpxMpBarrierProcess::getClone (int32 i) const
{
	return i >= 0 && i < static_cast<int32> (clones.size ()) ? clones[i] : nullptr;
}

//------------------------------------------------------------------------
// KpxProcessRoot: workers and schedule
//------------------------------------------------------------------------

void KpxProcessRoot::setMultiprocessing (bool flag)
{
	FGuard guard (editLock);
	if ((multiprocessing.load () != 0) == flag)
		return;
	beginGraphEdit ();
	if (!flag)
		releaseWorkers ();
	else
		createWorkers ();
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	bool on = flag && workerCount > 0;
	environment.setWorkerMode (on ? 0 : -1);
	multiprocessing.store (on ? 1 : 0);
	threadsChanged.store (1);
	bool high = environment.getPriorityQuery () > 0;
	for (auto& worker : workers)
		worker->requestPriority (high);
	markGraphChanged ();
}

void KpxProcessRoot::createWorkers ()
{
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	ProcessorCount system;
	int32 total = environment.getProcessorCount () > 0 ? environment.getProcessorCount () : system.getTotal ();
	int32 available =
	    environment.getAvailableProcessorCount () > 0 ? environment.getAvailableProcessorCount () : system.getAvailable ();
	int32 p = total - (reserveCpu ? 1 : 0);
	if (p <= 1)
		return;
	for (int32 i = 1; i < p && static_cast<int32> (workers.size ()) < kMaxWorkers; i++)
		if (i < available)
			workers.emplace_back (new KpxRealtimeThread (i, kRingSize, &blockSize));
	workerCount = static_cast<int32> (workers.size ());
	if (workerCount == 0)
		return;
	mainProcessor.reset (new KpxProcessor (0, kRingSize));
	linkProcessors ();
}

void KpxProcessRoot::linkProcessors ()
{
	if (!mainProcessor)
		return;
	std::vector<KpxProcessor*> list;
	for (auto& worker : workers)
	{
		list.push_back (&worker->getProcessor ());
		worker->getProcessor ().setAbandonWord (&abandonedSerial);
	}
	mainProcessor->setOthers (list);
	for (auto& worker : workers)
	{
		std::vector<KpxProcessor*> others {mainProcessor.get ()};
		for (auto& other : workers)
			if (other != worker)
				others.push_back (&other->getProcessor ());
		worker->getProcessor ().setOthers (others);
	}
}

bool KpxProcessRoot::retireWorker (int32 i)
{
	KpxRealtimeThread* worker = workers[static_cast<size_t> (i)].get ();
	if (!worker->isStarted () || worker->hasExited ())
		return false;
	KpxProcessUnit* unit = worker->getProcessor ().retire ();
	if (!unit)
		return false; // in no job: it parks or ends in our own code
	// The unit stays alive and out of every schedule while the thread may
	// still be inside it; the thread object stays until the thread is back.
	unit->addRef ();
	unit->holdForRetiredWorker (true);
	const bool high = worker->isHighPriority ();
	const int32 index = worker->getIndex ();
	retiredWorkers.push_back ({std::move (workers[static_cast<size_t> (i)]), unit});
	retiredCount.store (static_cast<int32> (retiredWorkers.size ()), std::memory_order_release);
	workersRetired.fetch_add (1, std::memory_order_acq_rel);
	// A fresh worker in its place, started at the edit's end (never started
	// yet, so parking and ending pass it by).
	workers[static_cast<size_t> (i)].reset (new KpxRealtimeThread (index, kRingSize, &blockSize));
	workers[static_cast<size_t> (i)]->requestPriority (high);
	workersReplaced = true;
	return true;
}

void KpxProcessRoot::retireWedgedWorkers ()
{
	// A worker about to come back (let go just now, or slow rather than
	// hung) gets the device thread's limit once more; only one still inside
	// its job then is retired. A look a millisecond: this wait follows a
	// fault only.
	KpxPoll::until (
	    [&] {
		    for (auto& worker : workers)
			    if (worker->isStarted () && !worker->hasExited () && worker->getProcessor ().isInJob ())
				    return false;
		    return true;
	    },
	    1, blockWaitLimitMs.load (std::memory_order_relaxed));
	for (int32 i = 0; i < static_cast<int32> (workers.size ()); i++)
		retireWorker (i);
}

/** Joins the retired workers of a list that are back (leaving their loop:
 * the join ends at once) and lets their units go. */
template <typename Retired>
static void joinRetiredBack (std::vector<Retired>& list)
{
	for (auto it = list.begin (); it != list.end ();)
	{
		if (!it->thread->getProcessor ().hasLeftRetired ())
		{
			++it;
			continue;
		}
		it->thread->join ();
		it->unit->holdForRetiredWorker (false);
		it->unit->release ();
		it = list.erase (it);
	}
}

void KpxProcessRoot::reapRetiredWorkers ()
{
	joinRetiredBack (retiredWorkers);
	retiredCount.store (static_cast<int32> (retiredWorkers.size ()), std::memory_order_release);
	// Those of roots that went before them: joined here once back.
	reapAbandonedWorkers ();
}

static void silenceOutputs (KpxProcessNode* node, int32 frames, const float* silence)
{
	for (int32 c = 0; c < node->countChildren (); c++)
	{
		KpxProcessNode* child = node->getChild (c);
		if (!child->isOperatorNode ())
		{
			silenceOutputs (child, frames, silence);
			continue;
		}
		auto* op = static_cast<KpxOperator*> (child);
		for (int32 bus = 0; bus < op->countOutputBuses (); bus++)
		{
			float* const* table = op->getOutputs (bus);
			const KpxConnectionArrangement* arrangement = op->getOutputBus (bus);
			const int32 speakers = table && arrangement ? arrangement->countSpeakers () : 0;
			for (int32 s = 0; s < speakers; s++)
				if (table[s] && table[s] != silence)
					std::memset (table[s], 0, sizeof (float) * static_cast<size_t> (frames));
		}
		silenceOutputs (op, frames, silence);
	}
}

void KpxProcessRoot::silenceHeldUnits ()
{
	for (const RetiredWorker& retired : retiredWorkers)
		if (retired.unit->getRoot () == this)
			silenceOutputs (retired.unit, blockSize, getSilenceBuffer ());
}

namespace
{
/** A retired worker of a root that went, and its unit. */
struct KeptWorker
{
	std::unique_ptr<KpxRealtimeThread> thread;
	KpxProcessUnit* unit = nullptr;
};

/** The retired workers of roots that went, under its lock; never destroyed:
 * a thread still out may come back to its object. */
std::vector<KeptWorker>& keptWorkers (std::unique_lock<std::mutex>& lock)
{
	static auto* kept = new std::vector<KeptWorker>;
	static auto* keptLock = new std::mutex;
	lock = std::unique_lock<std::mutex> (*keptLock);
	return *kept;
}
} // namespace

void KpxProcessRoot::abandonRetiredWorkers ()
{
	reapRetiredWorkers ();
	if (retiredWorkers.empty ())
		return;
	std::unique_lock<std::mutex> lock;
	std::vector<KeptWorker>& kept = keptWorkers (lock);
	for (RetiredWorker& retired : retiredWorkers)
		kept.push_back ({std::move (retired.thread), retired.unit});
	retiredWorkers.clear ();
	retiredCount.store (0, std::memory_order_release);
}

int32 KpxProcessRoot::reapAbandonedWorkers ()
{
	std::unique_lock<std::mutex> lock;
	std::vector<KeptWorker>& kept = keptWorkers (lock);
	joinRetiredBack (kept);
	return static_cast<int32> (kept.size ());
}

void KpxProcessRoot::releaseWorkers ()
{
	endWorkers ();
	workers.clear ();
	workerCount = 0;
	mainProcessor.reset ();
}

void KpxProcessRoot::setReserveCpu (bool flag)
{
	if (flag == reserveCpu)
		return;
	reserveCpu = flag;
	if (multiprocessing.load ())
	{
		beginGraphEdit ();
		setMultiprocessing (false);
		setMultiprocessing (true);
		markGraphChanged ();
	}
}

void KpxProcessRoot::updateThreadPriorities ()
{
	bool high = KpxEngineEnvironment::current ().getPriorityQuery () > 0;
	for (auto& worker : workers)
		worker->requestPriority (high);
}

void KpxProcessRoot::openRingSlots ()
{
	for (auto& ring : barrierRing)
		if (ring->jobCounter->fetch_add (1) == 0)
			ring->wait ();
}

void KpxProcessRoot::parkWorkers ()
{
	bool any = false;
	for (auto& worker : workers)
		any = any || (worker->isStarted () && !worker->hasExited ());
	if (!any)
		return;
	// The threads stay: ending and starting them again on every edit took
	// milliseconds of the edit's gap on a loaded machine.
	const int32 generation = parkGeneration.load () | 1;
	parkGeneration.store (generation, std::memory_order_release);
	openRingSlots ();
	// A worker signals once it sleeps on the park word (or has ended).
	const bool parked = events.waitUntil (
	    [&] {
		    for (auto& worker : workers)
			    if (worker->isStarted () && !worker->hasExited () && worker->getParkedAt () != generation)
				    return false;
		    return true;
	    },
	    kWorkerEndLimitMs);
	if (!parked)
		endWorkers ();
}

void KpxProcessRoot::endWorkers ()
{
	// Inside a job of a block given up: retired at once, not waited for.
	if (ringWedged.load (std::memory_order_acquire))
		retireWedgedWorkers ();
	bool any = false;
	for (auto& worker : workers)
		if (worker->isStarted ())
		{
			worker->setRunning (false);
			any = true;
		}
	if (!any)
		return;
	// Parked workers wake and see the end (the word moves, so a worker about
	// to sleep on it does not sleep through the wake); the others leave their
	// barriers.
	parkGeneration.fetch_add (2, std::memory_order_acq_rel);
	SysThread::wordWake (&parkGeneration, 0);
	openRingSlots ();
	// A worker signals when it has left its loop; the join follows that word,
	// given at most 2000 ms.
	events.waitUntil (
	    [&] {
		    for (auto& worker : workers)
			    if (worker->isStarted () && !worker->hasExited ())
				    return false;
		    return true;
	    },
	    kWorkerEndLimitMs);
	for (int32 i = 0; i < static_cast<int32> (workers.size ()); i++)
	{
		// A worker still inside a job after the wait is retired, never
		// joined (a join waits without limit): the edit goes on without it.
		if (!workers[static_cast<size_t> (i)]->isStarted () || retireWorker (i))
			continue;
		workers[static_cast<size_t> (i)]->join (kWorkerEndLimitMs);
	}
}

bool KpxProcessRoot::startWorkers ()
{
	if (!multiprocessing.load () || barrierRing.empty ())
		return true;
	const int32 generation = parkGeneration.load ();
	bool ok = true;
	std::vector<KpxRealtimeThread*> starting;
	for (auto& worker : workers)
	{
		const bool parked = (generation & 1) && worker->isStarted () && !worker->hasExited () &&
		                    worker->getParkedAt () == generation;
		worker->reset (samplePosition.load ());
		// A parked worker holds the root's state already (the ring's slots
		// were set in place); its fields are not written while it sleeps.
		if (parked)
			continue;
		worker->setBarrierRing (ringPointers);
		worker->setRootState (slotPositions, slotSerials, &events, &parkGeneration);
		starting.push_back (worker.get ());
	}
	// The parked workers go on (they read their new state after the word
	// moved on); started ones find the word even.
	if (generation & 1)
	{
		parkGeneration.store (generation + 1, std::memory_order_release);
		SysThread::wordWake (&parkGeneration, 0);
	}
	for (KpxRealtimeThread* worker : starting)
		if (!worker->start ())
			ok = false;
	if (!ok)
		return false;
	// Each worker started signals once it runs (or has already ended).
	return events.waitUntil (
	    [&] {
		    for (KpxRealtimeThread* worker : starting)
			    if (!worker->isRunning () && !worker->hasExited ())
				    return false;
		    return true;
	    },
	    kWorkerStartLimitMs);
}

KpxMpBarrierProcess* KpxProcessRoot::createBarrier ()
{
	char text[32];
	std::snprintf (text, sizeof (text), "barrier %d", static_cast<int32> (barrierUnits.size ()));
	auto* barrier = new KpxMpBarrierProcess (text, workerCount + 1);
	addChild (barrier);
	barrierUnits.push_back (barrier);
	return barrier;
}

void KpxProcessRoot::createBarrierRing ()
{
	int32 n = workerCount + 1;
	barrierRing.clear ();
	for (int32 s = 0; s < kRingSize; s++)
	{
		barrierRing.emplace_back (new FJobCountSpinBarrier (n, n));
		barrierRing.back ()->threshold = 1;
		ringPointers[s] = barrierRing.back ().get ();
	}
	for (auto& worker : workers)
		worker->setBarrierRing (ringPointers);
	endBarrier = new KpxMpBarrierProcess ("realtime end barrier", n);
	addChild (endBarrier);
}

bool KpxProcessRoot::isListed (const KpxProcessUnit* unit, const std::vector<KpxProcessUnit*>& list) const
{
	if (&list == collecting)
		return unit->getListedRound () == collectRound;
	return std::find (list.begin (), list.end (), unit) != list.end ();
}

void KpxProcessRoot::noteListed (KpxProcessUnit* unit, const std::vector<KpxProcessUnit*>& list) const
{
	if (&list == collecting)
		unit->setListedRound (collectRound);
}

void KpxProcessRoot::insertIntoSchedule (KpxProcessUnit* unit, std::vector<KpxProcessUnit*>& list)
{
	if (unit->getRoot () != this)
		return;
	noteListed (unit, list);
	if (!multiprocessing.load () || workerCount == 0)
	{
		list.push_back (unit);
		return;
	}
	int32 runLength = workerCount + 1;
	int32 largest = -1;
	bool found = false;
	bool missing = false;
	// The inputs, then the stage that runs before the unit (last).
	const int32 inputs = unit->getInputUnitCount ();
	KpxProcessUnit* stage = stageBefore (unit);
	for (int32 i = 0; i < inputs + (stage ? 1 : 0); i++)
	{
		KpxProcessUnit* input = i < inputs ? unit->getInputUnit (i) : stage;
		if (!input || !input->isEnabled ())
			continue;
		if (!isListed (input, list))
			continue;
		found = true;
		int32 barrier = input->indexOfNextBarrier (list);
		if (barrier < 0)
			missing = true;
		else
			largest = std::max (largest, barrier);
	}
	if (missing)
	{
		KpxMpBarrierProcess* barrier = createBarrier ();
		for (int32 i = 0; i < runLength; i++)
			list.push_back (barrier);
		list.push_back (unit);
	}
	else if (found)
		list.insert (list.begin () + std::min (largest + runLength, static_cast<int32> (list.size ())), unit);
	else
		list.insert (list.begin (), unit);
}

void KpxProcessRoot::buildSchedule ()
{
	// The stage chooses its inputs first: the units it runs before follow.
	if (scheduleStage)
		scheduleStage->planSchedule ();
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
	std::vector<KpxProcessUnit*> built;
	std::vector<KpxProcessUnit*> spareList;
	// Every unit listed in built gets this build's mark (a new one each build).
	collecting = &built;
	if (++collectRound == 0)
		collectRound = 1;
	for (KpxProcessUnit* sink : sinks)
		sink->collectDependencies (built, spareList);
	collecting = nullptr;
	if (multiprocessing.load () && workerCount > 0)
	{
		createBarrierRing ();
		if (!built.empty ())
			for (int32 i = 0; i <= workerCount; i++)
				built.push_back (endBarrier);
		mergeBarriers (built, endBarrier);
		std::vector<KpxProcessor*> processors {mainProcessor.get ()};
		for (auto& worker : workers)
			processors.push_back (&worker->getProcessor ());
		distributeSchedule (built, processors, kRingSize);
		schedule = built;
		aloneSchedule.clear ();
		for (KpxProcessUnit* unit : schedule)
			if (!unit->isBarrier ())
				aloneSchedule.push_back (unit);
	}
	else
	{
		schedule = spareList;
		schedule.insert (schedule.end (), built.begin (), built.end ());
	}
	buildSteps (multiprocessing.load () && workerCount > 0 ? aloneSchedule : schedule);
}

void KpxProcessRoot::buildSteps (const std::vector<KpxProcessUnit*>& list)
{
	// A partner is taken into its unit's step when it comes later in the
	// list and reads nothing but that unit: then nothing between the two
	// writes what the partner reads or reads what it writes (its readers
	// come after it), and running it at the unit's place gives the same.
	// The places of the units by address, sorted once: a look-up is a
	// binary search (the first place of a unit listed twice).
	std::vector<std::pair<const KpxProcessUnit*, size_t>> places;
	places.reserve (list.size ());
	for (size_t i = 0; i < list.size (); i++)
		places.emplace_back (list[i], i);
	std::sort (places.begin (), places.end ());
	auto placeOf = [&places] (const KpxProcessUnit* unit) -> std::ptrdiff_t {
		auto at = std::lower_bound (places.begin (), places.end (), std::pair<const KpxProcessUnit*, size_t> (unit, 0));
		return at != places.end () && at->first == unit ? static_cast<std::ptrdiff_t> (at->second) : -1;
	};
	std::vector<uint8> taken (list.size (), 0);
	std::vector<KpxProcessUnit*> partners (list.size (), nullptr);
	for (size_t i = 0; i < list.size (); i++)
	{
		KpxProcessUnit* partner = taken[i] ? nullptr : list[i]->findStraightPartner ();
		const std::ptrdiff_t found = partner ? placeOf (partner) : -1;
		const size_t place = static_cast<size_t> (found);
		if (found < 0 || place <= i || taken[place] || partners[place] || partner->isBarrier () ||
		    partner->getInputUnitCount () != 1 || partner->getInputUnit (0) != list[i] || stageBefore (partner))
			continue;
		partners[i] = partner;
		taken[place] = 1;
	}
	auto table = std::make_unique<std::vector<KpxProcessUnit::Step>> ();
	table->reserve (list.size ());
	for (size_t i = 0; i < list.size (); i++)
		if (!taken[i])
			table->push_back ({list[i], partners[i],
			                   partners[i] ? list[i]->getCompactStep (*partners[i]) : list[i]->getOwnCompactStep ()});
	// Every compact step arms anew under the new table (or is carried
	// across the edit armed: carryStepsAcrossEdit).
	moveStepEpoch ();
	// No block runs while the schedule is built: the old table can go now.
	steps.store (table.get (), std::memory_order_release);
	ownedSteps = std::move (table);
}

void KpxProcessRoot::mergeBarriers (std::vector<KpxProcessUnit*>& list, KpxMpBarrierProcess* end)
{
	std::vector<KpxProcessUnit*> copy = list;
	auto removeOneOf = [&] (KpxProcessUnit* barrier, size_t& cursor) {
		for (size_t j = copy.size (); j-- > 0;)
			if (copy[j] == barrier)
			{
				copy.erase (copy.begin () + static_cast<std::ptrdiff_t> (j));
				if (j < cursor)
					cursor--;
				auto* unit = static_cast<KpxMpBarrierProcess*> (barrier);
				unit->setParticipants (unit->getParticipants () - 1);
				return;
			}
	};
	int32 k = 0;
	for (size_t a = 0; a < copy.size (); a++)
	{
		if (!copy[a]->isBarrier ())
		{
			k = 0;
			continue;
		}
		k++;
		KpxProcessUnit* runAt = copy[a];
		KpxProcessUnit* current = runAt;
		size_t i = a + 1;
		for (;;)
		{
			while (i < copy.size () && copy[i]->isBarrier ())
				i++;
			int32 units = 0;
			while (i < copy.size () && !copy[i]->isBarrier () && units < k)
			{
				units++;
				i++;
			}
			if (units == k)
			{
				if (current != runAt)
				{
					auto* unit = static_cast<KpxMpBarrierProcess*> (current);
					unit->setSpinners (unit->getSpinners () + 1);
				}
				break;
			}
			if (i < copy.size ())
			{
				if (current != runAt && current != end)
					removeOneOf (current, i);
				current = copy[i];
				continue;
			}
			if (current != runAt && current != end)
				removeOneOf (current, i);
			break;
		}
	}
	list = copy;
}

void KpxProcessRoot::distributeSchedule (const std::vector<KpxProcessUnit*>& list,
                                         const std::vector<KpxProcessor*>& processors, int32 ringSize)
{
	int32 n = static_cast<int32> (processors.size ());
	// Groups: the units between barrier runs; every run closes one.
	std::vector<int32> groupSizes {0};
	for (size_t i = 0; i < list.size (); i++)
	{
		if (!list[i]->isBarrier ())
			groupSizes.back ()++;
		else if (i + 1 < list.size () && !list[i + 1]->isBarrier ())
			groupSizes.push_back (0);
	}
	int32 groups = static_cast<int32> (groupSizes.size ());
	for (KpxProcessor* processor : processors)
	{
		processor->allocateGroups (groups);
		for (int32 g = 0; g < groups; g++)
			processor->allocateGroup (g, groupSizes[g]);
	}
	int32 group = 0;
	int32 dealt = 0;
	int32 entry = 0;
	for (size_t i = 0; i < list.size (); i++)
	{
		KpxProcessUnit* unit = list[i];
		if (!unit->isBarrier ())
		{
			processors[dealt++ % n]->addJob (group, unit);
			continue;
		}
		auto* barrier = static_cast<KpxMpBarrierProcess*> (unit);
		if (barrier->countClones () < ringSize - 1)
			barrier->createClones (ringSize - 1);
		barrier->setJobTarget (groupSizes[group]);
		if (entry < n)
			processors[entry]->setSlotBarriers (group, barrier);
		entry++;
		if (i + 1 < list.size () && !list[i + 1]->isBarrier ())
		{
			group++;
			dealt = 0;
			entry = 0;
		}
	}
	// A processor that does not pass the barrier closing a group never runs
	// that group's jobs: they go to processor 0, which passes every barrier.
	for (int32 g = 0; g < groups; g++)
		for (int32 p = 1; p < n; p++)
		{
			if (processors[p]->getSlotBarrier (0, g))
				continue;
			while (processors[p]->countJobs (g) > 0)
			{
				KpxProcessUnit* job = processors[p]->getJob (g, processors[p]->countJobs (g) - 1);
				processors[p]->clearLastJob (g);
				processors[0]->addJob (g, job);
			}
		}
}

void KpxProcessRoot::clearBarriers ()
{
	for (KpxMpBarrierProcess* barrier : barrierUnits)
	{
		for (int32 c = 0; c < barrier->countClones (); c++)
			removeChild (barrier->getClone (c));
		removeChild (barrier);
		barrier->release ();
	}
	barrierUnits.clear ();
	for (auto& worker : workers)
		worker->setBarrierRing (nullptr);
	barrierRing.clear ();
	std::fill (std::begin (ringPointers), std::end (ringPointers), nullptr);
	if (endBarrier)
	{
		for (int32 c = 0; c < endBarrier->countClones (); c++)
			removeChild (endBarrier->getClone (c));
		removeChild (endBarrier);
		endBarrier->release ();
		endBarrier = nullptr;
	}
}

void KpxProcessRoot::setParallelMode (KpxParallelPolicy::Mode mode)
{
	beginGraphEdit ();
	parallelPolicy.setMode (mode);
	markGraphChanged ();
}

void KpxProcessRoot::teardownSchedule ()
{
	steps.store (nullptr, std::memory_order_release);
	ownedSteps.reset ();
	flatOpen.store (false, std::memory_order_seq_cst);
	flat.store (nullptr, std::memory_order_release);
	flatAlone.store (false, std::memory_order_relaxed);
	ownedFlat.reset ();
	aloneSchedule.clear ();
	if (mainProcessor)
		mainProcessor->clearJobs ();
	for (auto& worker : workers)
		worker->getProcessor ().clearJobs ();
	clearBarriers ();
	schedule.clear ();
}
