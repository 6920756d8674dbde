// Multiprocessing: the real-time worker threads, their job lists and the
// barrier units that split a schedule into groups.
//
// The schedule of one block is cut into groups by barrier units; within a
// group every processor (the device callback thread is processor 0, worker i
// is processor i) takes its own jobs first and then steals from the others;
// nobody enters the next group before every job of the current one is done.
// The workers meet the callback thread at a ring of 8 block barriers, so a
// worker the system delays can fall up to 7 blocks behind and catch up by
// finding its jobs done; one that falls further behind is an overload.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include "core/fbarrier.h"
#include "core/feventcount.h"
#include "core/fthread.h"

#include <atomic>
#include <memory>
#include <vector>

class KpxMpBarrierProcess;

//------------------------------------------------------------------------
/** The job lists of one processor. Within a block the owner takes its jobs
 * of a group from the front and thieves take them from the back, each with
 * one compare-and-swap on the group's claim word (the block's serial number,
 * the front and the back index): no lock, so a thread the system preempts
 * holds up nobody. A word still marked with an older block counts as the
 * whole list; one marked with a newer block as an empty one (every job of an
 * older block is done before any processor starts a newer one). The lists
 * are dealt at a rebuild and stay as they are until the next one. */
class KpxProcessor
{
public:
	KpxProcessor (int32 index, int32 ringSize);
	KpxProcessor (const KpxProcessor&) = delete;
	KpxProcessor& operator= (const KpxProcessor&) = delete;

	// ---- distribution (main thread, workers stopped) ----
	void allocateGroups (int32 count);
	/** Room for capacity jobs in a group. */
	void allocateGroup (int32 group, int32 capacity);
	void addJob (int32 group, KpxProcessUnit* unit);
	/** Drops the last job of a group. */
	void clearLastJob (int32 group)
	{
		if (countJobs (group) > 0)
			groupCounts[group]--;
	}
	/** The barrier unit closing a group, with its clones for the other ring slots. */
	void setSlotBarriers (int32 group, KpxMpBarrierProcess* barrier);
	void setOthers (const std::vector<KpxProcessor*>& list);
	void clearJobs ();

	/** Runs the jobs of one block (serial: the block's number, rising from 1
	 * after every rebuild). Audio thread: allocates nothing, takes no lock,
	 * makes no system call (waiting at a barrier may sleep in the kernel) and
	 * throws nothing. A deadline on the monotonic clock (the offline
	 * renderer's and the device thread's; negative: none, the workers')
	 * bounds the waits at the barriers: false when one gave up (the block
	 * is not done). False too when the block was given up (see
	 * setAbandonWord): the processor left it before its next job; and when
	 * the worker was retired (see retire). */
	bool process (int32 slot, int64 blockPosition, uint32 serial, int64 deadlineNs = -1);
	/** The root's word that names the block given up (its serial): a worker
	 * looks at it before each job and leaves a block given up, touching
	 * none of its jobs or barriers. Null: never given up. */
	void setAbandonWord (const std::atomic<uint32>* word) { abandoned = word; }
	/** Tests: while set, the processor holds every job it takes (after it
	 * took it, before it runs it) until cleared: a worker hung inside a
	 * job. Until it has taken one, the other processors leave it the jobs
	 * of every group it takes part in: they wait before they take one
	 * (within the block's deadline, the renderer's or the device thread's;
	 * until the block is given up), so it takes one once it reaches the
	 * block. Otherwise a processor that kept ahead of a worker falling
	 * behind ran every job (a small graph deals them all to the renderer's
	 * processor), the worker held none and the hang was never tried. The
	 * program never sets it: the other processors' path costs one relaxed
	 * load per job. Any thread, one at a time. */
	void setStalledInJob (bool flag);
	/** How many jobs the processor held so (tests). */
	int32 countJobStalls () const { return jobStalls.load (std::memory_order_acquire); }
	/** Retires a worker's processor from the root's side: the unit of the
	 * job the worker is inside, or null when it is in none (then nothing
	 * changes). Once it answered a unit, the worker, back from that job,
	 * finds it taken, leaves the block and its loop touching nothing but
	 * its own thread object (see hasLeftRetired). One read-modify-write
	 * on the word the worker clears after each job: either the worker
	 * cleared it first (it was in no job) or it finds it taken. The
	 * thread that edits the graph; the device thread's processor (index
	 * 0) is never retired. */
	KpxProcessUnit* retire () { return runningJob.exchange (nullptr, std::memory_order_acq_rel); }
	/** Whether a worker is inside a job now. Any thread. */
	bool isInJob () const { return runningJob.load (std::memory_order_acquire) != nullptr; }
	/** The worker found itself retired and has left the block: from here
	 * it touches nothing of the root. Any thread. */
	bool hasLeftRetired () const { return leftRetired.load (std::memory_order_acquire) != 0; }
	/** Audio thread (see process). */
	KpxProcessUnit* getNextJob ();
	/** Audio thread (see process). */
	KpxProcessUnit* steal ();

	int32 getIndex () const { return index; }
	int32 countGroups () const { return groupCount; }
	int32 countJobs (int32 group) const;
	KpxProcessUnit* getJob (int32 group, int32 i) const;
	KpxMpBarrierProcess* getSlotBarrier (int32 slot, int32 group) const;
	/** The position of the block this processor runs or ran last; -1 before the first. */
	int64 getBlockPosition () const { return blockPosition.load (std::memory_order_acquire); }

	/** Jobs one group may hold (the claim word's index width). */
	static constexpr int32 kMaxGroupJobs = 0xFFFF;

private:
	std::vector<std::vector<KpxProcessUnit*>> groupJobs;
	std::vector<std::vector<KpxMpBarrierProcess*>> slotBarriers; // [slot][group]
	std::vector<KpxProcessor*> others;
	std::vector<int32> groupCounts;
	/** Per group: serial << 32 | front << 16 | back. */
	std::unique_ptr<std::atomic<uint64>[]> claims;
	std::atomic<int64> blockPosition {-1};
	const std::atomic<uint32>* abandoned = nullptr;
	/** The job a worker runs (null between jobs; the device thread's
	 * processor leaves it null): see retire. */
	std::atomic<KpxProcessUnit*> runningJob {nullptr};
	std::atomic<uint8> leftRetired {0};
	std::atomic<uint8> jobStall {0};
	std::atomic<int32> jobStalls {0};
	/** jobStalls when setStalledInJob was set. */
	std::atomic<int32> jobStallsArmed {0};
	/** Processors set to hold their jobs (tests; 0 in the program). */
	static std::atomic<int32> stalledInJob;
	int32 ringSize;
	// The owner's walk through one block (only the owner reads these).
	uint32 serial = 0;
	int32 currentSlot = 0;
	int32 victimCursor = 0;
	/** Jobs of the current group finished and not yet counted at its barrier. */
	int32 finished = 0;
	int32 groupCount = 0;
	int32 position = 0;
	int32 index;
	bool stealing = false;

	/** Tests (setStalledInJob): whether this processor still wants a job of
	 * the group to hold. */
	bool wantsAJobToHold (int32 group, int32 slot) const;
	/** Whether a job of the group is untaken in the block. */
	bool hasUntakenJob (int32 group, uint32 blockSerial) const;
	/** Tests (setStalledInJob): waits before this processor takes a job of
	 * the current group while another wants one of it to hold; false when
	 * the deadline passed or the block was given up meanwhile. */
	bool leaveAJobToTheHeld (uint32 blockSerial, int64 deadlineNs);
	/** One job of a group of the block: the first untaken one, or the last
	 * when fromBack; null when none is left. Audio thread (see process). */
	KpxProcessUnit* claim (int32 group, uint32 blockSerial, bool fromBack);
};

//------------------------------------------------------------------------
/** A thread that runs blocks: its processor, its ring slot and position. */
class KpxAudioThread : public FThread
{
public:
	KpxAudioThread (const char* name, int32 index, int32 ringSize);
	~KpxAudioThread () override;

	/** Ring slot 0, position 0 (set from the root's position by the root). */
	virtual void reset (int64 position = 0);

	KpxProcessor& getProcessor () { return *processor; }
	int32 getIndex () const { return index; }
	int32 getRingIndex () const { return ringIndex.load (std::memory_order_acquire); }
	int64 getSamplePosition () const { return samplePosition.load (std::memory_order_acquire); }
	bool isRunning () const { return running.load (std::memory_order_acquire) != 0; }
	void setRunning (bool flag) { running.store (flag ? 1 : 0, std::memory_order_release); }
	bool hasExited () const { return exited.load (std::memory_order_acquire) != 0; }

protected:
	std::atomic<int64> samplePosition {0};
	std::unique_ptr<KpxProcessor> processor;
	int32 ringSize;
	std::atomic<int32> ringIndex {0};
	int32 index;
	std::atomic<uint8> running {0};
	std::atomic<uint8> exited {0};
};

//------------------------------------------------------------------------
/** A real-time worker "KPX Realtime Slave %d". */
class KpxRealtimeThread : public KpxAudioThread
{
public:
	KpxRealtimeThread (int32 index, int32 ringSize, const int32* rootBlockSize);

	/** The worker loop. Between barriers it allocates nothing, takes no
	 * lock and throws nothing; the system calls it makes are the barriers'
	 * kernel wait and wake, the park word's wait during graph edits, and
	 * priority changes it was asked for. The block position comes from the
	 * root's slot, written before the slot opened. */
	int32 run () override;
	void reset (int64 position = 0) override;

	void setBarrierRing (FJobCountSpinBarrier* const* ring) { barrierRing = ring; }
	/** The root's block positions per ring slot, and the event count the
	 * worker signals when it starts and ends (both the root's). */
	void setRootState (const std::atomic<int64>* positions, const std::atomic<uint32>* serials, FEventCount* events,
	                   const std::atomic<int32>* parkWord)
	{
		slotPositions = positions;
		slotSerials = serials;
		rootEvents = events;
		this->parkWord = parkWord;
	}
	/** The odd park word value the worker last went to sleep on; 0 before
	 * it ever did. Any thread. */
	int32 getParkedAt () const { return parkedAt.load (std::memory_order_acquire); }
	/** Asks the worker to apply level 5 (high) or 4 at the top of its loop. */
	void requestPriority (bool high);
	bool isHighPriority () const { return highPriority.load () != 0; }
	int32 countPrioritiesApplied () const { return prioritiesApplied.load (); }
	int32 countPriorityRequests () const { return priorityRequests.load (); }

	/** Tests: a stalled worker waits before its next block until released. */
	void setStalled (bool flag) { stalled.store (flag ? 1 : 0, std::memory_order_release); }

private:
	FJobCountSpinBarrier* const* barrierRing = nullptr;
	const std::atomic<int64>* slotPositions = nullptr;
	const std::atomic<uint32>* slotSerials = nullptr;
	FEventCount* rootEvents = nullptr;
	const std::atomic<int32>* parkWord = nullptr;
	std::atomic<int32> parkedAt {0};
	std::atomic<int32> priorityRequests {0};
	std::atomic<int32> prioritiesApplied {0};
	std::atomic<uint8> highPriority {0};
	std::atomic<uint8> stalled {0};
	const int32* rootBlockSize;
};

//------------------------------------------------------------------------
/** The barrier unit closing a group: every participating processor waits at
 * it until the group's jobs are done. */
class KpxMpBarrierProcess : public KpxProcessUnit
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxMpBarrierProcess, KpxProcessUnit)

	explicit KpxMpBarrierProcess (const char* name = nullptr, int32 participants = 1);
	~KpxMpBarrierProcess () override;

	/** Waits until the group's jobs are done unless participants is 1. Audio
	 * thread: no allocation, no lock; may sleep in the barrier's core. */
	bool process () override;
	/** The same for the offline renderer: gives up once the monotonic clock
	 * reaches deadlineNs; false then (the barrier is wedged: open it). */
	bool processUntil (int64 deadlineNs);
	/** Opens the barrier for good (a wedged block): whoever waits there
	 * leaves, every later arrival passes. The renderer's thread. */
	void open () { barrier->open (); }
	KpxProcessUnit* computePathLatency () override { return this; }
	void applyLatencyCompensation (int32) override {}
	KpxProcessUnit* collectMaximumLatency (int32&) override { return this; }
	void resetLatencyCompensation () override {}
	bool isBarrier () const override { return true; }

	/** A fresh barrier for n participants and 0 spinners. */
	void setParticipants (int32 n);
	int32 getParticipants () const { return participants; }
	void setJobTarget (int32 n);
	int32 getJobTarget () const;
	int32 getSpinners () const;
	void setSpinners (int32 n);
	/** The instances for ring slots 1..count ("%s clone %d"), children of the root. */
	void createClones (int32 count);
	KpxMpBarrierProcess* getClone (int32 index) const;
	int32 countClones () const { return static_cast<int32> (clones.size ()); }
	/** The job counter; raised once per finished job of the group. */
	std::atomic<int32>& jobCounter () { return *barrier->jobCounter; }

private:
	int32 participants;
	std::unique_ptr<FJobCountSpinBarrier> barrier;
	std::vector<KpxMpBarrierProcess*> clones;
};
