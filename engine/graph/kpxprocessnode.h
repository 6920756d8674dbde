// The processing graph: nodes, units and operators.
//
// The root (KpxProcessRoot) holds units; a unit is one piece of work the
// scheduler runs; its children are operators, the processing steps. Every
// speaker of an operator's bus can be linked to one speaker of another
// operator's bus; operators read and write audio through pointer tables that
// are resolved from those links before processing starts.
//
// Threads: building and changing the graph (children, arrangements, links,
// buffer sets) happens on a non-audio thread, inside a graph edit of the root
// or inside beginEdit/endEdit of the unit concerned, so the audio threads do
// not run what changes. Everything named "audio thread" below allocates
// nothing, takes no blocking lock, makes no system call and throws nothing.
#pragma once

#include "core/flock.h"
#include "core/fstring.h"
#include "objects/cmobject.h"

#include <atomic>
#include <vector>

class CmArray;
class ASpeakerArrangement;
class KpxProcessRoot;
class KpxProcessUnit;
class KpxOperator;
class KpxBufferPool;
class KpxFlatSchedule;
class KpxOpBus;

namespace KpxSpeaker {
/** The peer speaker of an unlinked record. */
constexpr int32 kUnlinked = 0x7FFFFFFF;
/** The tail of an operator that never falls silent. */
constexpr uint32 kEndlessTail = 0xFFFFFFFFu;
} // namespace KpxSpeaker

//------------------------------------------------------------------------
/** Any object of the graph: a name, a parent, ordered children (borrowed),
 * the stream parameters and the buffer-set index. The life-cycle operations
 * are passed on to the children. */
/** A block of a pair of units (see KpxProcessUnit::findStraightPartner)
 * reduced to what it writes, run from the root's step table without
 * touching either unit while nothing else listens to them. It arms itself
 * after a block the units ran their own way left them in its state, and
 * runs only while the root's step epoch (KpxProcessRoot::noteStepChange,
 * moved on by every change that may end it) is the one it armed under.
 * Made and bound on the main thread while the graph is stopped; run on the
 * audio thread. */
class KpxCompactStep
{
public:
	virtual ~KpxCompactStep () = default;
	/** The block at position (the root's, read once a block for every
	 * step), when armed under this epoch: true when it is done, false
	 * when the units are to run it their own way. Audio thread: no
	 * allocation, no lock, no system call. */
	virtual bool runCompact (uint32 epoch, int64 position) = 0;
	/** runCompact as the step loop calls it: a step that notes its block
	 * as due (KpxDueStep) does that here where it can, on its own line
	 * with no call through its table; any other answer is runCompact's.
	 * Audio thread: no allocation, no lock, no system call. */
	inline bool runStep (uint32 epoch, int64 position);
	/** After the units ran a block (begun under epoch) their own way: arms
	 * when they left everything as the compact block leaves it, else
	 * disarms. Audio thread. */
	virtual void noteUnitsRan (uint32 epoch) = 0;
	/** Asks the cache for the step's own line (its record begins there),
	 * then (a few steps later, prefetchTargets) for the memory its block
	 * reads and writes. Not virtual: a call through the step's table would
	 * load the very line it asks for, waiting for it eight steps ahead.
	 * Audio thread: no allocation, no lock, no system call. */
	void prefetchOwn () const { __builtin_prefetch (this); }
	/** The second stage; false (nothing fetched) while not armed. */
	virtual bool prefetchTargets () const = 0;
	/** prefetchTargets, or for a step whose block's memory another
	 * fetches (targetsFetchedElsewhere: the mix record, whose bus fetches
	 * it) whether it is armed, read off the step's own line with no call
	 * through its table. Audio thread. */
	bool fetchTargets () const { return targetsFetchedElsewhere ? compactArmed : prefetchTargets (); }
	/** A graph edit begins (the graph just stopped, under this epoch, the
	 * last block's): the step notes whether it is armed under it, so that
	 * the edit's new step table may take it over armed
	 * (carryAcrossEdit). Main thread, no block running. */
	virtual void noteEditBegins (uint32 epoch) {}
	/** The graph edit that began under fromEpoch ends with the step in the
	 * new table, the units resumed, no change of a setting meanwhile: arms
	 * under toEpoch when the step was armed as the edit began and nothing
	 * it relies on changed (its units not edited, the same form and
	 * buffers), so the first block after the edit runs it as the blocks
	 * before did instead of the units' way. False: it stays disarmed and
	 * arms at a block of its units. Main thread, no block running. */
	virtual bool carryAcrossEdit (uint32 fromEpoch, uint32 toEpoch) { return false; }

protected:
	/** Set for good by a step whose prefetchTargets fetches nothing and
	 * answers compactArmed, which it then keeps. */
	bool targetsFetchedElsewhere : 1 = false;
	/** Set for good by a KpxDueStep (one bit beside the other, so the
	 * steps' bytes behind the flags stay where they were). */
	bool notesDue : 1 = false;
	bool compactArmed = false;
};

/** A compact step whose block, armed, is only noted as due at its place
 * in the steps (the mix record, whose bus mixes it): its runCompact notes
 * the position in due where it is armed under dueEpoch and the block it
 * noted before was taken (due -1), and does nothing else then, so the
 * step loop does that inline (KpxCompactStep::runStep). The two words lie
 * right behind the step's flags, on its own line. */
class KpxDueStep : public KpxCompactStep
{
public:
	/** runCompact's note where it is all runCompact would do: true (due
	 * set) where armed under epoch with no block noted. Audio thread. */
	bool noteDue (uint32 epoch, int64 position)
	{
		if (!compactArmed || epoch != dueEpoch || due >= 0)
			return false;
		due = position;
		return true;
	}

protected:
	KpxDueStep () { notesDue = true; }
	/** The epoch the step armed under. */
	uint32 dueEpoch = 0;
	/** The block noted and not yet taken (-1: none). */
	int64 due = -1;
};

inline bool KpxCompactStep::runStep (uint32 epoch, int64 position)
{
	if (notesDue && static_cast<KpxDueStep*> (this)->noteDue (epoch, position))
		return true;
	return runCompact (epoch, position);
}

//------------------------------------------------------------------------
class KpxProcessNode : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessNode, CmObject)

	explicit KpxProcessNode (const char* name = nullptr);
	/** Removes itself from its parent first. */
	~KpxProcessNode () override;
	KpxProcessNode (const KpxProcessNode&) = delete;
	KpxProcessNode& operator= (const KpxProcessNode&) = delete;

	/** The name, held 8-bit where the code page holds it exactly and 16-bit
	 * where it does not (a user's name in CJK or with an emoji, which came
	 * out empty through 8 bits). Then nameChanged. */
	void setName (const ConstString& text);
	void setName (const char* text) { setName (ConstString (text ? text : "")); }
	/** Adds a child (see the notes); a child already held keeps its place and
	 * its index is returned; null is refused with 0. */
	virtual int32 addChild (KpxProcessNode* node);
	virtual void attach (KpxProcessNode* root);
	virtual void setBlockSize (int32 blockSize, int32 sliceSize);
	virtual void setSampleRate (double rate);
	virtual void deactivate ();
	virtual void activate ();
	/** Stores the flag; not passed on. */
	virtual void setEnabled (bool flag) { enabled.store (flag ? 1 : 0, std::memory_order_release); }
	virtual bool isEnabled () const { return enabled.load (std::memory_order_acquire) != 0; }
	/** 2 = offline rendering, 0 = real time. */
	virtual void setProcessMode (int32 mode);
	virtual void reset ();
	virtual void setBufferCount (int32 count);
	/** Passed on only when enabled. */
	virtual void resume ();
	virtual void suspend ();
	virtual void setBufferIndex (int32 index);
	/** One block. Audio thread. The base does nothing and answers false. */
	virtual bool process () { return false; }
	/** Passed on only when enabled, and only into the children that reach
	 * a node taking fades (reachesFades). Audio thread. */
	virtual void fadeIn ();
	virtual void fadeOut ();
	/** Whether the node, or a node that was ever below it, takes fades (see
	 * takeFades): the fade walks pass by every other child, so a fade of a
	 * graph of thousands of nodes visits the few that do something with
	 * it. Never lowered (a node taken away leaves it raised). Any thread. */
	bool reachesFades () const { return fadeReach.load (std::memory_order_relaxed) != 0; }

	KpxProcessNode* topAncestor ();
	void setParent (KpxProcessNode* parent);
	void removeChild (KpxProcessNode* node);
	void removeAllChildren ();
	/** The first unit walking up past operators; null when the first other
	 * ancestor is no unit. */
	KpxProcessUnit* findProcessUnit ();

	int32 countChildren () const;
	KpxProcessNode* getChild (int32 index) const;
	int32 indexOfChild (const KpxProcessNode* node) const;
	KpxProcessNode* getParent () const { return parent; }
	/** The node as the root, null for every other node: one call where a
	 * class-name test would compare names. Any thread. */
	virtual KpxProcessRoot* asProcessRoot () { return nullptr; }
	const String& getName () const { return name; }
	double getSampleRate () const { return sampleRate; }
	double getSampleRateInverse () const { return sampleRateInverse; }
	double getSliceInverse () const { return sliceInverse; }
	int32 getBlockSize () const { return blockSize; }
	int32 getSliceSize () const { return sliceSize; }
	int32 getBufferCount () const { return bufferCount; }
	int32 getBufferIndex () const { return bufferIndex; }
	int32 getProcessMode () const { return processMode; }
	/** For the derived classes' own bookkeeping; the graph classes never take it. */
	FLock& getLock () { return lock; }

	/** The node is an operator, or a process unit: the same answers as the
	 * class tests by name, from a field the two constructors set, for the
	 * walks of a rebuild that ask it of every node (a test by name compares
	 * strings at every class level). */
	bool isOperatorNode () const { return nodeKind == NodeKind::kOperator; }
	bool isProcessUnitNode () const { return nodeKind == NodeKind::kUnit; }

protected:
	/** After each setName (a unit relabels its timing record). Main thread. */
	virtual void nameChanged () {}
	/** A node whose fadeIn or fadeOut does more than pass the call on says
	 * so, in its constructor: it and every node it is put under reach fades.
	 * Main thread. */
	void takeFades ();
	enum class NodeKind : uint8
	{
		kNode,
		kUnit,
		kOperator,
	};
	double sampleRate = 0;
	double sampleRateInverse = 0;
	double sliceInverse = 0;
	int32 blockSize = 0;
	int32 sliceSize = 0;
	int32 bufferCount = 1;
	int32 bufferIndex = 0;
	int32 processMode = 0;
	NodeKind nodeKind = NodeKind::kNode;
	String name;
	KpxProcessNode* parent = nullptr;
	CmArray* children;
	std::atomic<int32> enabled {1};
	FLock lock {"KpxProcessNode"};

private:
	/** See reachesFades: written on the main thread as nodes are put
	 * together, read by the fade walks on the audio thread. */
	std::atomic<uint8> fadeReach {0};
	/** Raises reachesFades of the node and of every ancestor. Main thread. */
	void raiseFadeReach ();
	/** The fade (fadeIn or fadeOut) into the children that reach fades,
	 * when enabled. Audio thread. */
	void passFade (void (KpxProcessNode::*fade) ());
};

//------------------------------------------------------------------------
/** The timing record of a unit: a label of at most 31 characters. */
struct KpxUnitTiming
{
	char label[32] = "NO LABEL";
	void setLabel (const String& text);
};

//------------------------------------------------------------------------
/** A node the scheduler runs as one piece of work; its children are
 * operators. Knows the units it depends on, owns a buffer pool, and can be
 * suspended and resumed on its own while the rest of the graph runs. */
class KpxProcessUnit : public KpxProcessNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessUnit, KpxProcessNode)

	explicit KpxProcessUnit (const char* name = nullptr);
	~KpxProcessUnit () override;

	/** Relabels the timing record. */
	void nameChanged () override;
	/** Passes on, refreshes the buffers, and asks the root for a rebuild when
	 * the latency changed. */
	void activate () override;
	void resume () override;
	void suspend () override;
	/** Audio thread. A unit processes nothing unless a derived class says so. */
	bool process () override { return false; }
	/** Runs the units in order, each with processor index 0. On the way the
	 * cache is asked for the lines of the units ahead, in two stages: eight
	 * units ahead the unit's own first lines and its prefetch list, four
	 * ahead the memory its list names (fetched by then, so reading the list
	 * does not wait), so a schedule of many small units does not wait for
	 * memory unit after unit. Audio thread: no allocation, no lock, no
	 * system call. */
	static void runUnits (KpxProcessUnit* const* units, size_t count);
	/** One step of a schedule run as a record pass: a unit, and the unit
	 * whose block it may do in its own (see findStraightPartner), or null. */
	struct Step
	{
		KpxProcessUnit* unit = nullptr;
		KpxProcessUnit* partner = nullptr;
		/** The pair's compact block (getCompactStep), the unit's own
		 * without a partner (getOwnCompactStep), or null. */
		KpxCompactStep* compact = nullptr;
	};
	/** runUnits over steps: a step with a partner runs processWith, so the
	 * pair costs one pass instead of two walks; a compact step runs its
	 * compact block (with compact, at position: the block's, read once by
	 * the root) while epoch (read once) is the one it
	 * armed under, and
	 * when that declines the pair's processWith (the unit's process
	 * without a partner), then tells the compact step what the units left. The same prefetch ahead for the unit and
	 * its partner, or the compact step's. Audio thread: no allocation, no
	 * lock, no system call. */
	static void runSteps (const Step* steps, size_t count, const std::atomic<uint32>& epoch, int64 position,
	                      bool compact = true);
	/** The unit whose every block this unit can do in its own while both are
	 * neutral, when that unit's only input is this unit; null by default.
	 * Main thread, graph stopped (the root builds its step table). */
	virtual KpxProcessUnit* findStraightPartner () const { return nullptr; }
	/** The compact block of this unit with the partner findStraightPartner
	 * named (bound to it), or null: by default none. Main thread, graph
	 * stopped (the root builds its step table). */
	virtual KpxCompactStep* getCompactStep (KpxProcessUnit& partner) { return nullptr; }
	/** The compact block of this unit alone (a step without a partner), or
	 * null: by default none. Main thread, graph stopped (the root builds
	 * its step table). */
	virtual KpxCompactStep* getOwnCompactStep () { return nullptr; }
	/** The block of this unit and its partner (the one findStraightPartner
	 * named at the last schedule build), in one pass where it can; by
	 * default this unit's block, then the partner's. The partner runs its
	 * own block whenever this pass cannot do it. Audio thread: no
	 * allocation, no lock, no system call. */
	virtual void processWith (KpxProcessUnit& partner)
	{
		process ();
		partner.process ();
	}
	/** Appends the unit's block as sample kernels over its resolved buffers
	 * (see KpxFlatSchedule), with its pool's buffers marked as its own; false
	 * when its block is more than such kernels (the default), and then the
	 * root runs every unit its own way. Main thread, graph stopped, buffers
	 * resolved. */
	virtual bool appendFlatSteps (KpxFlatSchedule& flat) { return false; }
	/** appendFlatSteps of a unit whose block is its operator children run in
	 * order: each child's steps; false when a child is no operator or
	 * declines, or the unit switches buffer sets. Main thread. */
	bool appendChildSteps (KpxFlatSchedule& flat);
	/** The memory a block of the unit reads most, named for the scheduler's
	 * prefetch (see runUnits): stretches of at most 2 KiB, kept as the
	 * distinct cache lines they cover, up to kPrefetchLines in the order
	 * named (more are left out). Named on the main thread where the unit's
	 * make-up and buffers are settled (the end of a resume); the audio
	 * thread only reads the atomics and prefetches, so a stale address costs
	 * nothing but a useless fetch (a prefetch never faults). Sixteen lines:
	 * with 80 a unit, four units ahead, the prefetches outran what the
	 * processor keeps in flight and stalled the device thread (a mixer of
	 * hundreds of channels and the playback of 64 from disk a fifth to a
	 * third slower than with no list at all). */
	static constexpr int32 kPrefetchLines = 16;
	void addPrefetchLines (const void* address, size_t bytes);
	void clearPrefetchLines ();
	/** How many lines the list holds. Main thread. */
	int32 countPrefetchLines () const { return prefetchCount; }
	/** Names the unit's own lines and what collectPrefetchLines adds. Main
	 * thread, unit stopped. */
	void updatePrefetchLines ();
	/** What a block reads besides the unit's own lines (the default: nothing). */
	virtual void collectPrefetchLines () {}

	/** Places the unit in the schedule after the units that feed it (and
	 * after the root's schedule stage where that runs before it). */
	virtual void collectDependencies (std::vector<KpxProcessUnit*>& schedule, std::vector<KpxProcessUnit*>& spare);
	// ---- a stage of the schedule (the root's send pass; main thread, graph stopped) ----
	/** Before the root builds a schedule: the stage looks at the root's
	 * units and chooses its inputs. */
	virtual void planSchedule () {}
	/** After the units resumed with the new schedule (buffers resolved),
	 * before blocks run again. */
	virtual void finishSchedule () {}
	/** Whether the stage must run before the unit although the unit does not
	 * list it among its inputs (the unit reads what the stage writes). */
	virtual bool runsBefore (const KpxProcessUnit& unit) const { return false; }
	virtual int32 reservedQuery () { return 0; }
	/** Latency in samples. */
	virtual int32 getLatency () { return 0; }
	// Latency-compensation hooks (driven by the root at a rebuild).
	virtual KpxProcessUnit* computePathLatency () { return this; }
	virtual void applyLatencyCompensation (int32 maximumLatency) {}
	virtual KpxProcessUnit* collectMaximumLatency (int32& maximumLatency) { return this; }
	virtual void resetLatencyCompensation () {}
	/** The latency this unit's outputs are lined up at with the root's other
	 * units of its kind (a channel's total); 0 for a unit that takes no part.
	 * The root gathers it once per rebuild, after the resets. */
	virtual int32 getAlignmentLatency () const { return 0; }
	virtual int32 getInputUnitCount () const { return 0; }
	virtual KpxProcessUnit* getInputUnit (int32 index) const { return nullptr; }
	/** Every input unit, in the order of getInputUnit, in one call (a unit
	 * that gathers its inputs for each query answers all of them at once,
	 * so a walk of the graph does not gather them once per input). Main
	 * thread. */
	virtual void listInputUnits (std::vector<KpxProcessUnit*>& units) const;
	virtual int32 getOutputUnitCount () const { return 0; }
	virtual KpxProcessUnit* getOutputUnit (int32 index) const { return nullptr; }
	virtual bool hasExternalEffect () const { return false; }
	/** Resolves the buffers of the operators below for the current set. */
	virtual bool assignBuffers (KpxBufferPool* pool);
	/** Audio thread: may the unit run now. */
	virtual bool isReady () { return true; }
	/** Whether everything the unit produced has been consumed. */
	virtual bool isDrained () { return true; }

	/** The parent when it is the root, else null. */
	KpxProcessRoot* getRoot () const;
	/** Stops the unit alone; false when it stayed busy for 1000 ms (the caller
	 * must then not change it). Not on the audio threads. */
	bool beginEdit ();
	/** Resumes the unit; while the root runs, from the block after the one
	 * that may be running now (the senders the resume reached take it over in
	 * their next block). Not on the audio threads. */
	void endEdit ();
	/** Whether the unit may run the block at a position: no edit of it is
	 * under way and the last one ended before that block. Read after
	 * raising busy (see beginEdit). Audio thread. */
	bool isEditOver (int64 position) const
	{
		return editing.load (std::memory_order_seq_cst) == 0 && position >= runsFrom.load (std::memory_order_acquire);
	}
	void refreshBuffers ();
	void releaseBuffers ();
	void collectUpstream (std::vector<KpxProcessUnit*>& units);
	void collectDownstream (std::vector<KpxProcessUnit*>& units);
	bool dependsOn (const KpxProcessUnit* other) const;
	/** The schedule build that listed the unit last (KpxProcessRoot::isListed). Main thread. */
	uint32 getListedRound () const { return listedRound; }
	void setListedRound (uint32 round) { listedRound = round; }
	/** Index of the first barrier unit after this unit in a schedule; -1 when none. */
	int32 indexOfNextBarrier (const std::vector<KpxProcessUnit*>& schedule) const;

	KpxBufferPool* getBufferPool () const { return bufferPool; }
	int32 getProcessorIndex () const { return processorIndex.load (std::memory_order_relaxed); }
	/** Written by the scheduler before each run. Audio thread. */
	void setProcessorIndex (int32 index) { processorIndex.store (index, std::memory_order_relaxed); }
	bool isBusy () const { return busy.load (std::memory_order_acquire) != 0; }
	bool isEditing () const { return editing.load (std::memory_order_acquire) != 0; }
	bool isSuspended () const { return suspended.load (std::memory_order_acquire) != 0; }
	/** The unit edits begun (beginEdit) and the changes of what its blocks
	 * rely on told (KpxProcessRoot::noteStepChange with the unit) since the
	 * unit was made: a compact step is carried across a graph edit
	 * (KpxCompactStep::carryAcrossEdit) only where its units saw none
	 * meanwhile. Not on the audio threads. */
	uint32 countChanges () const { return changes.load (std::memory_order_relaxed); }
	void noteChange () { changes.fetch_add (1, std::memory_order_relaxed); }
	bool areBuffersDirty () const { return buffersDirty; }
	int32 getStoredLatency () const { return latency; }
	const KpxUnitTiming& getTiming () const { return timing; }
	/** Barrier units answer true (the scheduler treats them apart). */
	virtual bool isBarrier () const { return false; }
	/** A worker the root retired is (or was) inside this unit's block and
	 * has not come back: the unit is left out of every schedule meanwhile
	 * (collectDependencies), so no other thread runs it beside that one.
	 * Main thread, graph stopped. */
	bool isHeldByRetiredWorker () const { return retiredHolds > 0; }
	void holdForRetiredWorker (bool flag) { retiredHolds += flag ? 1 : -1; }

	/** The limit of beginEdit's wait, in ms. */
	static constexpr int32 kEditLimitMs = 1000;

protected:
	/** Set by a unit around its work on a block. Audio thread. */
	void setBusy (bool flag) { busy.store (flag ? 1 : 0, std::memory_order_release); }
	/** Raises the unit's working flag and busy, then answers whether it may
	 * run this block (isEditOver at the root's processing position); else
	 * working is lowered again. Raised before the editing flag is read, in
	 * one total order with beginEdit, which raises editing before it reads
	 * busy and (through isDrained) working: an edit that starts now either
	 * waits for this work or this work sees the edit. Audio thread. */
	bool enterUnitWork (std::atomic<uint8>& working);

	KpxBufferPool* bufferPool;
	std::atomic<int32> processorIndex {0};
	int32 latency = 0;
	std::atomic<uint8> busy {0};
	std::atomic<uint8> editing {0};
	std::atomic<uint32> changes {0}; ///< countChanges
	/** The first block position the unit runs after its last edit. */
	std::atomic<int64> runsFrom {0};
	std::atomic<uint8> suspended {1};
	// A new unit has never resolved its buffers: its first resume does.
	bool buffersDirty = true;
	uint32 listedRound = 0;
	int32 retiredHolds = 0; ///< main thread: see isHeldByRetiredWorker
	KpxUnitTiming timing;

private:
	// One line address each, the first null ending the list: the audio
	// thread issues one prefetch per entry, with no stretch to step through.
	std::atomic<const char*> prefetchLines[kPrefetchLines] {};
	int32 prefetchCount = 0;

	/** Stage 0 of runUnits: the unit's first lines and its prefetch list. */
	void prefetchOwnLines () const;
	/** Stage 1: the memory the list names. */
	void prefetchListed () const;
};

//------------------------------------------------------------------------
/** The link of one speaker to a speaker of another operator. */
class KpxSpeakerConnection : public CmObject
{
public:
	DECLARE_CMCLASS (KpxSpeakerConnection, CmObject)

	KpxOperator* peer = nullptr;
	int32 peerBus = 0;
	int32 peerSpeaker = KpxSpeaker::kUnlinked;

	void clear ()
	{
		peer = nullptr;
		peerBus = 0;
		peerSpeaker = KpxSpeaker::kUnlinked;
	}
};

//------------------------------------------------------------------------
/** One bus of an operator: its speakers and one link per speaker. */
class KpxConnectionArrangement : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxConnectionArrangement, CmObject)

	KpxConnectionArrangement ();
	~KpxConnectionArrangement () override;
	KpxConnectionArrangement (const KpxConnectionArrangement&) = delete;

	ASpeakerArrangement& getArrangement () const { return *arrangement; }
	int32 countSpeakers () const;
	/** The link of a speaker (by type, matched by key); null when absent. */
	KpxSpeakerConnection* getLink (int32 speakerType) const;
	KpxSpeakerConnection* getLinkAt (int32 index) const;
	bool setLink (int32 speakerType, KpxOperator* peer, int32 peerBus, int32 peerSpeaker);
	bool setLinkAt (int32 index, KpxOperator* peer, int32 peerBus, int32 peerSpeaker);
	/** Copies the arrangement and adds one unlinked record per speaker. */
	void assignArrangement (const ASpeakerArrangement& source);
	/** Empties arrangement and links. */
	void clear ();

private:
	ASpeakerArrangement* arrangement;
	CmArray* links;
};

//------------------------------------------------------------------------
/** The speaker buffers of one unit: blocks of one block handed to its
 * operators while the buffers are resolved. Not for the audio thread. */
class KpxBufferPool
{
public:
	KpxBufferPool () = default;
	~KpxBufferPool ();
	KpxBufferPool (const KpxBufferPool&) = delete;
	KpxBufferPool& operator= (const KpxBufferPool&) = delete;

	/** Starts a pass of hand-outs: the same calls in the same order get the
	 * same buffers. A new block size drops the buffers held. */
	void prepare (int32 blockSize, int32 latency, bool editing);
	/** A zeroed buffer of one block, 16-byte aligned. */
	float* takeBuffer ();
	/** Gives back every buffer. */
	void releaseAll ();
	int32 countBuffers () const { return static_cast<int32> (buffers.size ()); }
	/** The buffers of the pool (handed out or not). */
	const std::vector<float*>& getBuffers () const { return buffers; }
	int32 countHandedOut () const { return cursor; }

private:
	static constexpr size_t kSlabBuffers = 8;
	std::vector<float*> buffers;
	std::vector<float*> slabs;
	size_t slabUsed = 0;
	int32 cursor = 0;
	int32 frames = 0;
};

//------------------------------------------------------------------------
/** One processing step inside a unit. A new operator has one input bus and
 * one output bus, both empty. */
class KpxOperator : public KpxProcessNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOperator, KpxProcessNode)

	explicit KpxOperator (const char* name = nullptr);
	/** Unlinks every speaker on both sides and frees its tables. */
	~KpxOperator () override;

	void attach (KpxProcessNode* root) override;
	/** Keeps the latency in samples. */
	void setSampleRate (double rate) override;
	void setBufferCount (int32 count) override;
	void setBufferIndex (int32 index) override;

	virtual void connectParameters (FUnknown* object) {}
	/** Resolves the pointer tables of the current buffer set (see the notes). */
	virtual bool resolveBuffers (KpxBufferPool* pool);
	/** Appends the operator's block as sample kernels over its resolved
	 * tables (see KpxFlatSchedule); false when it is more than that (the
	 * default). Main thread, graph stopped, buffers resolved. */
	virtual bool appendFlatSteps (KpxFlatSchedule& flat) { return false; }
	/** The buses an insert reads besides its chain, which other channels
	 * feed (a plug-in's side chains, a channel merger's bus): the units a
	 * channel depends on, asked at every rebuild without a class test.
	 * None by default. Main thread. */
	virtual int32 countInsertBuses () const { return 0; }
	virtual KpxOpBus* getInsertBus (int32 index) const { return nullptr; }
	/** Samples of output that still follow once the input falls silent. */
	virtual uint32 getLatency () { return 0; }
	/** Audio thread. */
	virtual void setInputSilent (int32 bus) {}
	/** Audio thread. */
	virtual bool isOutputSilent (int32 bus) { return false; }
	/** First elements of the lists (ASpeakerArrangement or empty). */
	virtual bool setArrangements (CmArray* inputList, CmArray* outputList);
	virtual bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) { return false; }
	virtual const ASpeakerArrangement* getInputConnection (int32 bus) const;
	virtual const ASpeakerArrangement* getOutputConnection (int32 bus) const;
	virtual bool isInputWanted (int32 bus, int32 speaker) { return true; }
	virtual bool isOutputLive (int32 bus, int32 speaker) { return true; }
	/** A buffer the upstream operator may write into for my input; null. */
	virtual float* getInputWriteBuffer (int32 bus, int32 speaker) { return nullptr; }
	/** My current output pointer; the silence buffer when none. */
	virtual float* findSpeakerBuffer (int32 bus, int32 speaker);
	virtual int32 getSideBusCount () { return 0; }
	virtual KpxConnectionArrangement* getSideBus (int32 index) { return nullptr; }
	/** Samples this operator delays its signal by. */
	virtual int32 getDelay () { return 0; }
	/** Sets latencySeconds (context + own delay) and passes it on to the children. */
	virtual void propagateLatency (double contextSeconds);
	virtual int32 getInputCount () { return 0; }
	virtual int32 getOutputCount () { return 0; }
	virtual bool canBypass () { return true; }
	virtual void freeBuffers ();
	virtual void allocateBuffers ();
	virtual void selectBuffers ();
	virtual void setInputArrangement (int32 bus, const ASpeakerArrangement& arrangement);
	virtual void setOutputArrangement (int32 bus, const ASpeakerArrangement& arrangement);

	void setInputBusCount (int32 n);
	void setOutputBusCount (int32 n);
	int32 countInputBuses () const;
	int32 countOutputBuses () const;
	void clearInputBus (int32 bus);
	void clearOutputBus (int32 bus);
	/** Links my input (bus, speaker) to source's output (sourceBus, sourceSpeaker). */
	void connectInput (int32 bus, int32 speaker, KpxOperator* source, int32 sourceBus, int32 sourceSpeaker);
	/** Links my output (bus, speaker) to destination's input (destBus, destSpeaker). */
	void connectOutput (int32 bus, int32 speaker, KpxOperator* destination, int32 destBus, int32 destSpeaker);
	void disconnectInput (int32 bus, int32 speaker);
	void disconnectOutput (int32 bus, int32 speaker);
	void disconnectInputBus (int32 bus);
	void disconnectOutputBus (int32 bus);
	int32 addInputSpeaker (int32 bus);
	int32 addOutputSpeaker (int32 bus);
	bool isInputLive (int32 bus, int32 speaker);
	bool isOutputWanted (int32 bus, int32 speaker);
	bool isInputLinked (int32 bus, int32 speaker) const;
	bool isOutputLinked (int32 bus, int32 speaker) const;
	KpxSpeakerConnection* getInputLink (int32 bus, int32 speaker) const;
	KpxSpeakerConnection* getOutputLink (int32 bus, int32 speaker) const;
	KpxConnectionArrangement* getInputBus (int32 bus) const;
	KpxConnectionArrangement* getOutputBus (int32 bus) const;
	double getLatencySeconds () const { return latencySeconds; }
	void setLatencySeconds (double seconds) { latencySeconds = seconds; }
	int32 getLatencySamples () const { return static_cast<int32> (latencySeconds * sampleRate + 0.5); }
	KpxProcessRoot* getProcessRoot () const { return root; }
	int32 getInputChannels () const { return inputChannels; }
	int32 getOutputChannels () const { return outputChannels; }

	/** The current pointer table of a bus (one pointer per speaker, in
	 * speaker order); null when the bus has no table. Audio thread. */
	float* const* getInputs (int32 bus) const
	{
		return currentInputs && static_cast<size_t> (bus) < currentInputs->size () ? (*currentInputs)[bus] : nullptr;
	}
	float* const* getOutputs (int32 bus) const
	{
		return currentOutputs && static_cast<size_t> (bus) < currentOutputs->size () ? (*currentOutputs)[bus] : nullptr;
	}
	/** The sample position of the block being processed: that of the
	 * processor running this operator's unit (a worker may run a block behind
	 * the callback thread); what senders stamp and buses read. Audio thread. */
	int64 getBlockPosition ();
	/** Names for the unit's prefetch (KpxProcessUnit::addPrefetchLines) what
	 * a block of the operator reads through its tables: the tables of bus 0,
	 * their flags and the samples of a block of its first channels. Main
	 * thread, unit stopped. */
	virtual void collectPrefetchLines (KpxProcessUnit& unit) const;
	/** Tells the root that a setting a compact step reads from its units
	 * changed (the fader, the mute, the meter): the steps arm again under
	 * the new epoch. Any thread but the audio threads. */
	void noteCompactChange () const;
	/** Flags per speaker index of the current resolution (inline: a block
	 * asks for them per channel). Audio thread. */
	bool getInputLiveAt (int32 bus, int32 index) const { return flagAt (inputLive, bus, index); }
	bool getOutputWantedAt (int32 bus, int32 index) const { return flagAt (outputWanted, bus, index); }

protected:
	using Tables = std::vector<float**>; // per bus; null = no table
	static bool flagAt (const std::vector<std::vector<uint8>>& flags, int32 bus, int32 index)
	{
		return bus >= 0 && bus < static_cast<int32> (flags.size ()) && index >= 0 &&
		       index < static_cast<int32> (flags[static_cast<size_t> (bus)].size ()) &&
		       flags[static_cast<size_t> (bus)][static_cast<size_t> (index)] != 0;
	}

	KpxProcessRoot* root = nullptr;
	KpxProcessUnit* processUnit = nullptr; // the unit that runs this operator
	double latencySeconds = 0;
	std::vector<std::vector<uint8>> inputLive;
	std::vector<std::vector<uint8>> outputWanted;
	Tables* currentInputs = nullptr;
	Tables* currentOutputs = nullptr;
	std::vector<Tables> inputSets;
	std::vector<Tables> outputSets;
	CmArray* inputs;
	CmArray* outputs;
	int32 inputChannels = 0;
	int32 outputChannels = 0;
	/** Moves on with every change of what getInputs and getOutputs answer:
	 * another buffer set chosen, a table made or freed, a bus added (and so
	 * before every change of the channel counts). Written where the tables
	 * change (editing thread, or a unit's block choosing its set), through
	 * noteTablesChanged. */
	uint32 tablesSerial = 0;
	/** The tables changed: the serial moves on and tablesChanged is told. */
	void noteTablesChanged ()
	{
		tablesSerial++;
		tablesChanged ();
	}
	/** Told of every change of the tables (see tablesSerial), on the thread
	 * that made it: an operator that keeps a bus's table of the current set
	 * beside its own fields (the effect operator) takes it again before its
	 * next block. Editing thread, or the audio thread of a block choosing
	 * its set: no allocation, no lock, no system call. Calls from the
	 * constructor reach this class's, which does nothing. */
	virtual void tablesChanged () {}
	/** Every table of the buses' shapes is made (allocateBuffers); lowered
	 * by whatever frees a table or adds a bus. */
	bool tablesMade = false;

	float* silenceBuffer () const;
	float* scratchBuffer () const;
	/** Makes the tables of reshaped buses and points the current tables at the
	 * buffer set in use; the first step of every resolution. */
	void selectCurrentTables ();

private:
	void freeTables (std::vector<Tables>& sets, int32 bus);
	void addBus (CmArray* side, std::vector<std::vector<uint8>>& flags);
	void clearBus (bool input, int32 bus);
	void setArrangement (bool input, int32 bus, const ASpeakerArrangement& arrangement);
	int32 addSpeaker (bool input, int32 bus);
	int32 speakerIndex (bool input, int32 bus, int32 speaker) const;
};
