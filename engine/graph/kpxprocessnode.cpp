#include "engine/graph/kpxprocessnode.h"

#include "engine/graph/kpxflatschedule.h"
#include "engine/graph/kpxprocessroot.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/alignedalloc.h"
#include "core/fthread.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cstring>

// The graph classes are made empty by name through the class registry.
DEFINE_FCLASS (KpxProcessNode, &CmObject::metaClass, 0);
DEFINE_FCLASS (KpxProcessUnit, &KpxProcessNode::metaClass, 0);
DEFINE_FCLASS (KpxOperator, &KpxProcessNode::metaClass, 0);
DEFINE_FCLASS (KpxSpeakerConnection, &CmObject::metaClass, 0);
DEFINE_FCLASS (KpxConnectionArrangement, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// KpxProcessNode
//------------------------------------------------------------------------

KpxProcessNode::KpxProcessNode (const char* text) : children (new CmArray (0, 10))
{
	if (text)
		name.assign (text);
}

KpxProcessNode::~KpxProcessNode ()
{
	if (parent)
		parent->removeChild (this);
	removeAllChildren ();
	children->release ();
}

void KpxProcessNode::setName (const ConstString& text)
{
	// 8-bit where the code page holds the text exactly, as names always were
	// (stored buses stay the same bytes); 16-bit only where it does not.
	name.assign (text);
	name.text8 ();
	nameChanged ();
}

int32 KpxProcessNode::addChild (KpxProcessNode* node)
{
	if (!node)
		return 0;
	int32 index = children->indexOf (node);
	if (index >= 0)
		return index;
	if (node->parent && node->parent != this)
		node->parent->removeChild (node);
	node->parent = this;
	if (node->reachesFades ())
		raiseFadeReach ();
	node->attach (topAncestor ());
	node->setBlockSize (blockSize, sliceSize);
	node->setSampleRate (sampleRate);
	children->add (node);
	return children->size () - 1;
}

#define VD_FORWARD(call)                                                                                               \
	for (int32 i = 0; i < children->size (); i++)                                                                      \
		static_cast<KpxProcessNode*> (children->at (i))->call;

void KpxProcessNode::attach (KpxProcessNode* root)
{
	VD_FORWARD (attach (root))
}

void KpxProcessNode::setBlockSize (int32 newBlockSize, int32 newSliceSize)
{
	blockSize = newBlockSize;
	sliceSize = newSliceSize;
	sliceInverse = newSliceSize < 1 ? 0 : 1.0 / newSliceSize;
	VD_FORWARD (setBlockSize (newBlockSize, newSliceSize))
}

void KpxProcessNode::setSampleRate (double rate)
{
	sampleRate = rate;
	sampleRateInverse = rate > 0 ? 1.0 / rate : 0;
	VD_FORWARD (setSampleRate (rate))
}

void KpxProcessNode::deactivate ()
{
	VD_FORWARD (deactivate ())
}

void KpxProcessNode::activate ()
{
	VD_FORWARD (activate ())
}

void KpxProcessNode::setProcessMode (int32 mode)
{
	processMode = mode;
	VD_FORWARD (setProcessMode (mode))
}

void KpxProcessNode::reset ()
{
	VD_FORWARD (reset ())
}

void KpxProcessNode::setBufferCount (int32 count)
{
	bufferCount = count;
	bufferIndex = 0;
	VD_FORWARD (setBufferCount (count))
}

void KpxProcessNode::resume ()
{
	if (isEnabled ())
		VD_FORWARD (resume ())
}

void KpxProcessNode::suspend ()
{
	if (isEnabled ())
		VD_FORWARD (suspend ())
}

void KpxProcessNode::setBufferIndex (int32 index)
{
	bufferIndex = index;
	VD_FORWARD (setBufferIndex (index))
}

// The fade walks pass into the children that reach a node taking fades only:
// at 256 tracks the tree is thousands of nodes whose lines the steady blocks
// never touch, and walking them all made the last block before every edit
// (its fade-out) take 0.4 to 0.75 ms on top of the block. Audio thread: no
// allocation, no lock, no system call.
void KpxProcessNode::fadeIn ()
{
	passFade (&KpxProcessNode::fadeIn);
}

void KpxProcessNode::fadeOut ()
{
	passFade (&KpxProcessNode::fadeOut);
}

void KpxProcessNode::passFade (void (KpxProcessNode::*fade) ())
{
	if (!isEnabled ())
		return;
	for (int32 i = 0; i < children->size (); i++)
	{
		auto* child = static_cast<KpxProcessNode*> (children->at (i));
		if (child->reachesFades ())
			(child->*fade) ();
	}
}

void KpxProcessNode::takeFades ()
{
	raiseFadeReach ();
}

void KpxProcessNode::raiseFadeReach ()
{
	for (KpxProcessNode* node = this; node && !node->reachesFades (); node = node->parent)
		node->fadeReach.store (1, std::memory_order_relaxed);
}

#undef VD_FORWARD

KpxProcessNode* KpxProcessNode::topAncestor ()
{
	KpxProcessNode* node = this;
	while (node->parent)
		node = node->parent;
	return node;
}

void KpxProcessNode::setParent (KpxProcessNode* newParent)
{
	parent = newParent;
	if (parent && reachesFades ())
		parent->raiseFadeReach ();
	attach (topAncestor ());
}

void KpxProcessNode::removeChild (KpxProcessNode* node)
{
	if (!node || children->indexOf (node) < 0)
		return;
	children->remove (node);
	node->parent = nullptr;
	node->attach (node);
}

void KpxProcessNode::removeAllChildren ()
{
	while (children->size () > 0)
		removeChild (static_cast<KpxProcessNode*> (children->at (children->size () - 1)));
}

KpxProcessUnit* KpxProcessNode::findProcessUnit ()
{
	for (KpxProcessNode* node = parent; node; node = node->parent)
	{
		// Operators nest (a tap's output patcher lives in its splitter, the
		// splitter in a patcher): every one of them is passed.
		if (node->isOperatorNode ())
			continue;
		return node->isProcessUnitNode () ? static_cast<KpxProcessUnit*> (node) : nullptr;
	}
	return nullptr;
}

int32 KpxProcessNode::countChildren () const
{
	return children->size ();
}

KpxProcessNode* KpxProcessNode::getChild (int32 index) const
{
	return static_cast<KpxProcessNode*> (children->at (index));
}

int32 KpxProcessNode::indexOfChild (const KpxProcessNode* node) const
{
	return children->indexOf (const_cast<KpxProcessNode*> (node));
}

//------------------------------------------------------------------------
// KpxUnitTiming
//------------------------------------------------------------------------

void KpxUnitTiming::setLabel (const String& text)
{
	String narrow (text);
	const char* chars = narrow.text8 ();
	if (!chars || !*chars)
		chars = "NO LABEL";
	std::strncpy (label, chars, sizeof (label) - 1);
	label[sizeof (label) - 1] = 0;
}

//------------------------------------------------------------------------
// KpxBufferPool
//------------------------------------------------------------------------

KpxBufferPool::~KpxBufferPool ()
{
	releaseAll ();
}

void KpxBufferPool::prepare (int32 blockSize, int32 latency, bool editing)
{
	if (blockSize != frames)
	{
		releaseAll ();
		frames = blockSize;
	}
	cursor = 0;
}

float* KpxBufferPool::takeBuffer ()
{
	if (frames <= 0)
		return nullptr;
	if (cursor == static_cast<int32> (buffers.size ()))
	{
		// Buffers come in slabs of kSlabBuffers, each on a cache line of its
		// own: a unit's buffers lie together, so a block walks them as one
		// stretch of memory instead of blocks scattered over the heap.
		const size_t stride = (static_cast<size_t> (frames) * sizeof (float) + 63) & ~size_t (63);
		if (slabUsed == kSlabBuffers || slabs.empty ())
		{
			auto* slab = static_cast<float*> (alignedAlloc (static_cast<int32> (stride * kSlabBuffers), 64));
			std::memset (slab, 0, stride * kSlabBuffers);
			slabs.push_back (slab);
			slabUsed = 0;
		}
		buffers.push_back (reinterpret_cast<float*> (reinterpret_cast<char*> (slabs.back ()) + stride * slabUsed++));
	}
	return buffers[cursor++];
}

void KpxBufferPool::releaseAll ()
{
	for (float* slab : slabs)
		alignedFree (slab);
	slabs.clear ();
	buffers.clear ();
	slabUsed = 0;
	cursor = 0;
}

//------------------------------------------------------------------------
// KpxProcessUnit
//------------------------------------------------------------------------

KpxProcessUnit::KpxProcessUnit (const char* text) : KpxProcessNode (text), bufferPool (new KpxBufferPool)
{
	nodeKind = NodeKind::kUnit;
	timing.setLabel (name);
}

KpxProcessUnit::~KpxProcessUnit ()
{
	if (parent)
		parent->removeChild (this);
	delete bufferPool;
	bufferPool = nullptr;
}

void KpxProcessUnit::nameChanged ()
{
	KpxProcessNode::nameChanged ();
	timing.setLabel (name);
}

void KpxProcessUnit::activate ()
{
	KpxProcessNode::activate ();
	refreshBuffers ();
	int32 now = getLatency ();
	if (now != latency)
	{
		if (KpxProcessRoot* root = getRoot ())
			root->requestRebuild ();
	}
	latency = now;
}

void KpxProcessUnit::resume ()
{
	if (!isSuspended ())
		return;
	if (buffersDirty)
		refreshBuffers ();
	if (isEnabled ())
		KpxProcessNode::resume ();
	updatePrefetchLines ();
	suspended.store (0, std::memory_order_release);
}

void KpxProcessUnit::suspend ()
{
	if (isSuspended ())
		return;
	if (isEnabled ())
		KpxProcessNode::suspend ();
	suspended.store (1, std::memory_order_release);
}

void KpxProcessUnit::collectDependencies (std::vector<KpxProcessUnit*>& schedule, std::vector<KpxProcessUnit*>& spare)
{
	// The root's build marks what it lists, so no search of the list.
	KpxProcessRoot* root = getRoot ();
	auto listed = [&] {
		return root ? root->isListed (this, schedule)
		            : std::find (schedule.begin (), schedule.end (), this) != schedule.end ();
	};
	if (listed ())
		return;
	std::vector<KpxProcessUnit*> inputs;
	listInputUnits (inputs);
	for (KpxProcessUnit* input : inputs)
		if (input)
			input->collectDependencies (schedule, spare);
	if (KpxProcessUnit* stage = root ? root->stageBefore (this) : nullptr)
		stage->collectDependencies (schedule, spare);
	// An input may have placed this unit already through another path.
	// A unit a retired worker may still be inside runs on no other thread
	// until that one is back (KpxProcessRoot::reapRetiredWorkers).
	if (isEnabled () && root && !listed () && !isHeldByRetiredWorker ())
		root->insertIntoSchedule (this, schedule);
}

// An operator resolves the operators it holds itself, in the order its
// processing needs (a bypass sets up its delay in place, a patcher resolves
// its segment): resolving them again from here would undo that.
static void assignOperators (KpxProcessNode* node, KpxBufferPool* pool)
{
	for (int32 i = 0; i < node->countChildren (); i++)
	{
		KpxProcessNode* child = node->getChild (i);
		if (child->isOperatorNode ())
			static_cast<KpxOperator*> (child)->resolveBuffers (pool);
		else
			assignOperators (child, pool);
	}
}

bool KpxProcessUnit::assignBuffers (KpxBufferPool* pool)
{
	assignOperators (this, pool);
	return true;
}

namespace {

/** Asks the cache for the lines of bytes from an address (at most 2 KiB):
 * prefetch instructions only, which never fault. Audio thread. */
void prefetchUnitLines (const void* address, size_t bytes)
{
	const char* line = static_cast<const char*> (address);
	const size_t limit = std::min<size_t> (bytes, 2048);
	for (size_t offset = 0; line && offset < limit; offset += 64)
		__builtin_prefetch (line + offset, 0, 3);
}

/** The lines the unit whose list was cleared last has named, as bits by
 * line address (main thread): a line whose bit is clear is surely new, so
 * only a line whose bit is set is looked for in the list. Another unit's
 * clear takes the filter over; the list is then searched in full. */
struct NamedLineFilter
{
	const KpxProcessUnit* owner = nullptr;
	uint64 bits[16] {};
	static uint32 bitOf (uintptr_t line) { return uint32 ((line >> 6) * 0x9E3779B1u) >> 22; } // 0 to 1023
};
thread_local NamedLineFilter namedLines;

} // namespace

void KpxProcessUnit::addPrefetchLines (const void* address, size_t bytes)
{
	// Main thread: the stretch's lines not named yet, each once. A block
	// then issues one prefetch per line whatever overlaps (an operator's
	// record and its tables often share lines with the unit's own).
	if (!address || bytes == 0)
		return;
	constexpr uintptr_t kLine = 64;
	const uintptr_t start = reinterpret_cast<uintptr_t> (address);
	const uintptr_t last = (start + std::min<size_t> (bytes, 2048) - 1) & ~(kLine - 1);
	NamedLineFilter& filter = namedLines;
	const bool filtered = filter.owner == this;
	for (uintptr_t line = start & ~(kLine - 1); line <= last && prefetchCount < kPrefetchLines; line += kLine)
	{
		const char* const named = reinterpret_cast<const char*> (line);
		const uint32 bit = NamedLineFilter::bitOf (line);
		const uint64 mask = uint64 (1) << (bit & 63);
		bool known = false;
		if (!filtered || (filter.bits[bit >> 6] & mask))
			for (int32 i = 0; i < prefetchCount && !known; i++)
				known = prefetchLines[i].load (std::memory_order_relaxed) == named;
		if (!known)
		{
			prefetchLines[prefetchCount++].store (named, std::memory_order_relaxed);
			if (filtered)
				filter.bits[bit >> 6] |= mask;
		}
	}
}

void KpxProcessUnit::clearPrefetchLines ()
{
	for (std::atomic<const char*>& line : prefetchLines)
		line.store (nullptr, std::memory_order_relaxed);
	prefetchCount = 0;
	namedLines.owner = this;
	std::memset (namedLines.bits, 0, sizeof (namedLines.bits));
}

void KpxProcessUnit::updatePrefetchLines ()
{
	clearPrefetchLines ();
	addPrefetchLines (this, 512);
	collectPrefetchLines ();
}

void KpxProcessUnit::prefetchOwnLines () const
{
	prefetchUnitLines (this, 128);
	prefetchUnitLines (prefetchLines, sizeof (prefetchLines));
}

void KpxProcessUnit::prefetchListed () const
{
	for (const std::atomic<const char*>& entry : prefetchLines)
	{
		const char* line = entry.load (std::memory_order_relaxed);
		if (!line)
			break;
		__builtin_prefetch (line, 0, 3);
	}
}

bool KpxProcessUnit::appendChildSteps (KpxFlatSchedule& flat)
{
	if (bufferCount != 1)
		return false;
	for (int32 i = 0; i < countChildren (); i++)
	{
		KpxProcessNode* child = getChild (i);
		if (!child->isOperatorNode () || !static_cast<KpxOperator*> (child)->appendFlatSteps (flat))
			return false;
	}
	if (bufferPool)
		for (const float* buffer : bufferPool->getBuffers ())
			flat.addPrivate (buffer);
	return true;
}

void KpxProcessUnit::runUnits (KpxProcessUnit* const* units, size_t count)
{
	// A unit is a few hundred nanoseconds of work: four units are time
	// enough for a stage's lines to arrive.
	constexpr size_t kOwnAhead = 8;
	constexpr size_t kListedAhead = 4;
	for (size_t i = 0; i < kOwnAhead && i < count; i++)
		units[i]->prefetchOwnLines ();
	for (size_t i = 0; i < count; i++)
	{
		if (i + kOwnAhead < count)
			units[i + kOwnAhead]->prefetchOwnLines ();
		if (i + kListedAhead < count)
			units[i + kListedAhead]->prefetchListed ();
		units[i]->setProcessorIndex (0);
		units[i]->process ();
	}
}

void KpxProcessUnit::runSteps (const Step* steps, size_t count, const std::atomic<uint32>& epoch, int64 position,
                               bool compact)
{
	// As runUnits, with both units of a step fetched ahead; a compact step
	// fetches its own record, and a few steps later what its block reads
	// and writes while it is armed (its units' lines only when not). The
	// loops are made for compact fixed (asked nowhere in them), the fetches
	// ahead in three stretches: both stages while a step eight on exists,
	// the second alone while one four on does, then none.
	constexpr size_t kOwnAhead = 8;
	constexpr size_t kListedAhead = 4;
	// The epoch is read once per block, after the root raised its steps'
	// busy flag (see KpxProcessRoot::closeCompactSteps).
	const uint32 now = epoch.load (std::memory_order_seq_cst);
	auto loop = [steps, count, now, position]<bool kCompact> () {
		auto fetchOwn = [] (const Step& step) {
			if (kCompact && step.compact)
				step.compact->prefetchOwn ();
			else
			{
				step.unit->prefetchOwnLines ();
				if (step.partner)
					step.partner->prefetchOwnLines ();
			}
		};
		auto fetchListed = [] (const Step& step) {
			if (kCompact && step.compact && step.compact->fetchTargets ())
				return;
			if (kCompact && step.compact)
			{
				step.unit->prefetchOwnLines ();
				if (step.partner)
					step.partner->prefetchOwnLines ();
			}
			step.unit->prefetchListed ();
			if (step.partner)
				step.partner->prefetchListed ();
		};
		auto run = [now, position] (const Step& step) {
			if (kCompact && step.compact && step.compact->runStep (now, position))
				return;
			step.unit->setProcessorIndex (0);
			if (step.partner)
			{
				step.partner->setProcessorIndex (0);
				step.unit->processWith (*step.partner);
			}
			else
				step.unit->process ();
			if (kCompact && step.compact)
				step.compact->noteUnitsRan (now);
		};
		for (size_t i = 0; i < kOwnAhead && i < count; i++)
			fetchOwn (steps[i]);
		// The first steps' targets too, which no step before them fetches
		// (the loop fetches them kListedAhead steps ahead from the fifth on).
		for (size_t i = 0; i < kListedAhead && i < count; i++)
			fetchListed (steps[i]);
		size_t i = 0;
		for (; i + kOwnAhead < count; i++)
		{
			fetchOwn (steps[i + kOwnAhead]);
			fetchListed (steps[i + kListedAhead]);
			run (steps[i]);
		}
		for (; i + kListedAhead < count; i++)
		{
			fetchListed (steps[i + kListedAhead]);
			run (steps[i]);
		}
		for (; i < count; i++)
			run (steps[i]);
	};
	if (compact)
		loop.template operator()<true> ();
	else
		loop.template operator()<false> ();
}

KpxProcessRoot* KpxProcessUnit::getRoot () const
{
	// Asked several times a block by every unit (audio thread).
	return parent ? parent->asProcessRoot () : nullptr;
}

bool KpxProcessUnit::enterUnitWork (std::atomic<uint8>& working)
{
	// One sequentially consistent store (one full fence) instead of two:
	// when the look at editing below misses an edit, the raise of busy comes
	// before the edit's raise of editing in the single total order, so the
	// edit's read of busy takes this store (or a later one of this thread)
	// and, synchronised with it, also sees working raised.
	working.store (1, std::memory_order_relaxed);
	busy.store (1, std::memory_order_seq_cst);
	KpxProcessRoot* root = getRoot ();
	if (isEditOver (root ? root->getProcessingPosition (getProcessorIndex ()) : 0))
		return true;
	working.store (0, std::memory_order_release);
	return false;
}

bool KpxProcessUnit::beginEdit ()
{
	noteChange ();
	// Raised before busy is read, in one total order with a unit that raises
	// busy before it reads editing: one of the two sees the other.
	editing.store (1, std::memory_order_seq_cst);
	if (KpxProcessRoot* root = getRoot ())
	{
		root->noteUnitEdit ();
		// A compact step may write this unit's memory without raising its
		// busy: no compact block runs from here until the edit is over.
		root->closeCompactSteps ();
		// A block that started before the flag was up may still run the unit:
		// the edit waits until the unit is drained and that block is over (or
		// the root runs none). The device thread signals the root's events
		// after every callback, so the wait ends with the block, not with a
		// poll; blocks running back to back cannot starve it.
		const int64 blocks = root->countProcessedBlocks ();
		bool stopped = root->getEvents ().waitUntil (
		    [&] {
			    return busy.load (std::memory_order_seq_cst) == 0 ||
			           (isDrained () && (!root->isInBlock () || root->countProcessedBlocks () != blocks));
		    },
		    kEditLimitMs);
		if (!stopped)
		{
			editing.store (0, std::memory_order_release);
			return false;
		}
	}
	if (!isSuspended ())
		suspend ();
	return true;
}

void KpxProcessUnit::endEdit ()
{
	KpxProcessRoot* root = getRoot ();
	if (root && isSuspended () && root->getEditDepth () == 0)
		resume ();
	// A block running now may have run senders of the unit's buses before the
	// resume reached them: the unit skips it. A block that starts after these
	// looks sees the resume everywhere. (A stopped root resumes all units
	// together before its next block.)
	if (root && !root->isStoppedForEdit ())
	{
		// In one order with the root's block mark: this look sees that block,
		// or the block's units see the resume.
		const bool running = root->lookAtBlock ();
		const int64 next = root->getBlockSamplePosition ();
		runsFrom.store (running ? next + blockSize : next, std::memory_order_release);
	}
	editing.store (0, std::memory_order_release);
}

void KpxProcessUnit::refreshBuffers ()
{
	buffersDirty = true;
	KpxProcessRoot* root = getRoot ();
	if (!root || root->isStoppedForEdit ())
		return;
	setBufferCount (bufferCount);
	bool isEdit = isEditing ();
	bufferPool->prepare (blockSize, latency, isEdit);
	for (int32 i = 0; i < bufferCount; i++)
	{
		setBufferIndex (i);
		assignBuffers (bufferPool);
	}
	// The second pass sees the write buffers the operators downstream offer now.
	bufferPool->prepare (blockSize, latency, isEdit);
	for (int32 i = 0; i < bufferCount; i++)
	{
		setBufferIndex (i);
		assignBuffers (bufferPool);
	}
	setBufferIndex (0);
	buffersDirty = false;
}

void KpxProcessUnit::releaseBuffers ()
{
	bufferPool->releaseAll ();
}

void KpxProcessUnit::collectUpstream (std::vector<KpxProcessUnit*>& units)
{
	if (std::find (units.begin (), units.end (), this) != units.end ())
		return;
	units.push_back (this);
	std::vector<KpxProcessUnit*> inputs;
	listInputUnits (inputs);
	for (KpxProcessUnit* input : inputs)
		if (input)
			input->collectUpstream (units);
}

void KpxProcessUnit::listInputUnits (std::vector<KpxProcessUnit*>& units) const
{
	units.clear ();
	for (int32 i = 0, n = getInputUnitCount (); i < n; i++)
		units.push_back (getInputUnit (i));
}

void KpxProcessUnit::collectDownstream (std::vector<KpxProcessUnit*>& units)
{
	if (std::find (units.begin (), units.end (), this) != units.end ())
		return;
	units.push_back (this);
	for (int32 i = 0; i < getOutputUnitCount (); i++)
		if (KpxProcessUnit* output = getOutputUnit (i))
			output->collectDownstream (units);
}

bool KpxProcessUnit::dependsOn (const KpxProcessUnit* other) const
{
	// Iterative walk with a visited list: a cycle of units must not recurse for ever.
	std::vector<const KpxProcessUnit*> seen {this};
	std::vector<KpxProcessUnit*> inputs;
	for (size_t next = 0; next < seen.size (); next++)
	{
		const KpxProcessUnit* unit = seen[next];
		if (unit == other)
			return true;
		unit->listInputUnits (inputs);
		for (const KpxProcessUnit* input : inputs)
		{
			if (input && std::find (seen.begin (), seen.end (), input) == seen.end ())
				seen.push_back (input);
		}
	}
	return false;
}

int32 KpxProcessUnit::indexOfNextBarrier (const std::vector<KpxProcessUnit*>& schedule) const
{
	auto at = std::find (schedule.begin (), schedule.end (), this);
	if (at == schedule.end ())
		return -1;
	for (auto it = at + 1; it != schedule.end (); ++it)
		if ((*it)->isBarrier ())
			return static_cast<int32> (it - schedule.begin ());
	return -1;
}

//------------------------------------------------------------------------
// KpxConnectionArrangement
//------------------------------------------------------------------------

KpxConnectionArrangement::KpxConnectionArrangement ()
: arrangement (new ASpeakerArrangement (ASpeakerArrangement::kNone)), links (new CmArray (0, 10))
{
	links->ownership = CmContainer::kOwns;
}

KpxConnectionArrangement::~KpxConnectionArrangement ()
{
	links->release ();
	arrangement->release ();
}

int32 KpxConnectionArrangement::countSpeakers () const
{
	return arrangement->countSpeakers ();
}

KpxSpeakerConnection* KpxConnectionArrangement::getLink (int32 speakerType) const
{
	return getLinkAt (arrangement->indexOfSpeaker (speakerType));
}

KpxSpeakerConnection* KpxConnectionArrangement::getLinkAt (int32 index) const
{
	return static_cast<KpxSpeakerConnection*> (links->at (index));
}

bool KpxConnectionArrangement::setLink (int32 speakerType, KpxOperator* peer, int32 peerBus, int32 peerSpeaker)
{
	return setLinkAt (arrangement->indexOfSpeaker (speakerType), peer, peerBus, peerSpeaker);
}

bool KpxConnectionArrangement::setLinkAt (int32 index, KpxOperator* peer, int32 peerBus, int32 peerSpeaker)
{
	KpxSpeakerConnection* link = getLinkAt (index);
	if (!link)
		return false;
	link->peer = peer;
	link->peerBus = peerBus;
	link->peerSpeaker = peerSpeaker;
	return true;
}

void KpxConnectionArrangement::assignArrangement (const ASpeakerArrangement& source)
{
	links->removeAll ();
	arrangement->assign (source);
	for (int32 i = 0; i < arrangement->countSpeakers (); i++)
		links->add (new KpxSpeakerConnection);
}

void KpxConnectionArrangement::clear ()
{
	links->removeAll ();
	arrangement->removeAll ();
}

//------------------------------------------------------------------------
// KpxOperator
//------------------------------------------------------------------------

KpxOperator::KpxOperator (const char* text) : KpxProcessNode (text), inputs (new CmArray (0, 10)), outputs (new CmArray (0, 10))
{
	nodeKind = NodeKind::kOperator;
	inputs->ownership = CmContainer::kOwns;
	outputs->ownership = CmContainer::kOwns;
	addBus (inputs, inputLive);
	addBus (outputs, outputWanted);
	inputSets.resize (1);
	outputSets.resize (1);
	for (auto& set : inputSets)
		set.resize (1, nullptr);
	for (auto& set : outputSets)
		set.resize (1, nullptr);
	selectBuffers ();
}

KpxOperator::~KpxOperator ()
{
	if (parent)
		parent->removeChild (this);
	for (int32 bus = countInputBuses () - 1; bus >= 0; bus--)
		clearInputBus (bus);
	for (int32 bus = countOutputBuses () - 1; bus >= 0; bus--)
		clearOutputBus (bus);
	freeBuffers ();
	inputs->release ();
	outputs->release ();
}

void KpxOperator::addBus (CmArray* side, std::vector<std::vector<uint8>>& flags)
{
	side->add (new KpxConnectionArrangement);
	flags.emplace_back ();
	std::vector<Tables>& sets = side == inputs ? inputSets : outputSets;
	for (auto& set : sets)
		set.push_back (nullptr);
	tablesMade = false;
	noteTablesChanged ();
}

void KpxOperator::attach (KpxProcessNode* newRoot)
{
	KpxProcessNode::attach (newRoot);
	root = newRoot ? newRoot->asProcessRoot () : nullptr;
	// Every move in the tree passes here, so the unit found now stays right.
	processUnit = findProcessUnit ();
}

void KpxOperator::setSampleRate (double rate)
{
	double old = sampleRate;
	KpxProcessNode::setSampleRate (rate);
	if (rate <= 0)
		latencySeconds = 0;
	else if (old > 0)
		latencySeconds = latencySeconds * old / rate;
}

void KpxOperator::setBufferCount (int32 count)
{
	if (count != bufferCount)
	{
		freeBuffers ();
		tablesMade = false;
	}
	KpxProcessNode::setBufferCount (count);
	allocateBuffers ();
	selectBuffers ();
}

void KpxOperator::setBufferIndex (int32 index)
{
	KpxProcessNode::setBufferIndex (index);
	if (index >= 0 && index < static_cast<int32> (inputSets.size ()))
	{
		// The same set again (a channel of one buffer set chooses it every
		// block) leaves what operators took of the tables as it is.
		Tables* in = &inputSets[index];
		Tables* out = &outputSets[index];
		if (in != currentInputs || out != currentOutputs)
			noteTablesChanged ();
		currentInputs = in;
		currentOutputs = out;
	}
}

float* KpxOperator::silenceBuffer () const
{
	return root ? root->getSilenceBuffer () : nullptr;
}

float* KpxOperator::scratchBuffer () const
{
	return root ? root->getScratchBuffer () : nullptr;
}

void KpxOperator::freeTables (std::vector<Tables>& sets, int32 bus)
{
	tablesMade = false;
	noteTablesChanged ();
	for (auto& set : sets)
		if (bus < static_cast<int32> (set.size ()))
		{
			delete[] set[bus];
			set[bus] = nullptr;
		}
}

void KpxOperator::freeBuffers ()
{
	for (int32 bus = 0; bus < countInputBuses (); bus++)
		freeTables (inputSets, bus);
	for (int32 bus = 0; bus < countOutputBuses (); bus++)
		freeTables (outputSets, bus);
	currentInputs = nullptr;
	currentOutputs = nullptr;
	noteTablesChanged ();
}

void KpxOperator::allocateBuffers ()
{
	int32 sets = std::max (bufferCount, 1);
	// Every rebuild resolves every operator: tables made since the last
	// change of a bus or of the buffer count are all there.
	if (tablesMade && static_cast<int32> (inputSets.size ()) == sets)
		return;
	noteTablesChanged ();
	inputSets.resize (sets);
	outputSets.resize (sets);
	for (int32 s = 0; s < sets; s++)
	{
		inputSets[s].resize (countInputBuses (), nullptr);
		outputSets[s].resize (countOutputBuses (), nullptr);
		for (int32 bus = 0; bus < countInputBuses (); bus++)
		{
			int32 n = getInputBus (bus)->countSpeakers ();
			if (!inputSets[s][bus] && n > 0)
			{
				inputSets[s][bus] = new float*[n];
				std::fill (inputSets[s][bus], inputSets[s][bus] + n, silenceBuffer ());
			}
		}
		for (int32 bus = 0; bus < countOutputBuses (); bus++)
		{
			int32 n = getOutputBus (bus)->countSpeakers ();
			if (!outputSets[s][bus] && n > 0)
			{
				outputSets[s][bus] = new float*[n];
				std::fill (outputSets[s][bus], outputSets[s][bus] + n, scratchBuffer ());
			}
		}
	}
	tablesMade = true;
}

void KpxOperator::selectBuffers ()
{
	currentInputs = inputSets.empty () ? nullptr : &inputSets[0];
	currentOutputs = outputSets.empty () ? nullptr : &outputSets[0];
	noteTablesChanged ();
}

bool KpxOperator::setArrangements (CmArray* inputList, CmArray* outputList)
{
	ASpeakerArrangement empty;
	auto first = [&] (CmArray* list) -> const ASpeakerArrangement& {
		CmObject* element = list ? list->at (0) : nullptr;
		if (element && element->isTypeOf (ASpeakerArrangement::kFClassName))
			return *static_cast<ASpeakerArrangement*> (element);
		return empty;
	};
	return applyArrangements (first (inputList), first (outputList));
}

const ASpeakerArrangement* KpxOperator::getInputConnection (int32 bus) const
{
	KpxConnectionArrangement* connection = getInputBus (bus);
	return connection ? &connection->getArrangement () : nullptr;
}

const ASpeakerArrangement* KpxOperator::getOutputConnection (int32 bus) const
{
	KpxConnectionArrangement* connection = getOutputBus (bus);
	return connection ? &connection->getArrangement () : nullptr;
}

int32 KpxOperator::speakerIndex (bool input, int32 bus, int32 speaker) const
{
	KpxConnectionArrangement* connection = input ? getInputBus (bus) : getOutputBus (bus);
	return connection ? connection->getArrangement ().indexOfSpeaker (speaker) : -1;
}

float* KpxOperator::findSpeakerBuffer (int32 bus, int32 speaker)
{
	int32 index = speakerIndex (false, bus, speaker);
	float* const* table = getOutputs (bus);
	float* pointer = table && index >= 0 ? table[index] : nullptr;
	return pointer ? pointer : silenceBuffer ();
}

void KpxOperator::propagateLatency (double contextSeconds)
{
	latencySeconds = contextSeconds + (sampleRate > 0 ? getDelay () / sampleRate : 0);
	for (int32 i = 0; i < countChildren (); i++)
	{
		KpxProcessNode* child = getChild (i);
		if (child->isOperatorNode ())
			static_cast<KpxOperator*> (child)->propagateLatency (latencySeconds);
	}
}

int32 KpxOperator::countInputBuses () const
{
	return inputs->size ();
}

int32 KpxOperator::countOutputBuses () const
{
	return outputs->size ();
}

KpxConnectionArrangement* KpxOperator::getInputBus (int32 bus) const
{
	return static_cast<KpxConnectionArrangement*> (inputs->at (bus));
}

KpxConnectionArrangement* KpxOperator::getOutputBus (int32 bus) const
{
	return static_cast<KpxConnectionArrangement*> (outputs->at (bus));
}

void KpxOperator::setInputBusCount (int32 n)
{
	tablesMade = false;
	for (int32 bus = countInputBuses () - 1; bus >= 0; bus--)
		clearInputBus (bus);
	freeBuffers ();
	inputs->removeAll ();
	inputLive.clear ();
	for (auto& set : inputSets)
		set.clear ();
	for (int32 i = 0; i < n; i++)
		addBus (inputs, inputLive);
	inputChannels = 0;
	selectBuffers ();
}

void KpxOperator::setOutputBusCount (int32 n)
{
	tablesMade = false;
	for (int32 bus = countOutputBuses () - 1; bus >= 0; bus--)
		clearOutputBus (bus);
	freeBuffers ();
	outputs->removeAll ();
	outputWanted.clear ();
	for (auto& set : outputSets)
		set.clear ();
	for (int32 i = 0; i < n; i++)
		addBus (outputs, outputWanted);
	outputChannels = 0;
	selectBuffers ();
}

void KpxOperator::clearBus (bool input, int32 bus)
{
	KpxConnectionArrangement* connection = input ? getInputBus (bus) : getOutputBus (bus);
	if (!connection)
		return;
	if (input)
		disconnectInputBus (bus);
	else
		disconnectOutputBus (bus);
	freeTables (input ? inputSets : outputSets, bus);
	connection->clear ();
	(input ? inputLive : outputWanted)[bus].clear ();
	if (bus == 0)
		(input ? inputChannels : outputChannels) = 0;
}

void KpxOperator::clearInputBus (int32 bus)
{
	clearBus (true, bus);
}

void KpxOperator::clearOutputBus (int32 bus)
{
	clearBus (false, bus);
}

void KpxOperator::setArrangement (bool input, int32 bus, const ASpeakerArrangement& arrangement)
{
	KpxConnectionArrangement* connection = input ? getInputBus (bus) : getOutputBus (bus);
	if (!connection)
		return;
	clearBus (input, bus);
	connection->assignArrangement (arrangement);
	int32 n = connection->countSpeakers ();
	(input ? inputLive : outputWanted)[bus].assign ((n + 3) & ~3, 0);
	if (bus == 0)
		(input ? inputChannels : outputChannels) = n;
}

void KpxOperator::setInputArrangement (int32 bus, const ASpeakerArrangement& arrangement)
{
	setArrangement (true, bus, arrangement);
}

void KpxOperator::setOutputArrangement (int32 bus, const ASpeakerArrangement& arrangement)
{
	setArrangement (false, bus, arrangement);
}

void KpxOperator::connectInput (int32 bus, int32 speaker, KpxOperator* source, int32 sourceBus, int32 sourceSpeaker)
{
	KpxSpeakerConnection* link = getInputLink (bus, speaker);
	if (!link || !source)
		return;
	if (link->peer == source && link->peerBus == sourceBus && link->peerSpeaker != KpxSpeaker::kUnlinked &&
	    speakerKey (link->peerSpeaker) == speakerKey (sourceSpeaker))
		return;
	disconnectInput (bus, speaker);
	link->peer = source;
	link->peerBus = sourceBus;
	link->peerSpeaker = sourceSpeaker;
	source->connectOutput (sourceBus, sourceSpeaker, this, bus, speaker);
}

void KpxOperator::connectOutput (int32 bus, int32 speaker, KpxOperator* destination, int32 destBus, int32 destSpeaker)
{
	KpxSpeakerConnection* link = getOutputLink (bus, speaker);
	if (!link || !destination)
		return;
	if (link->peer == destination && link->peerBus == destBus && link->peerSpeaker != KpxSpeaker::kUnlinked &&
	    speakerKey (link->peerSpeaker) == speakerKey (destSpeaker))
		return;
	disconnectOutput (bus, speaker);
	link->peer = destination;
	link->peerBus = destBus;
	link->peerSpeaker = destSpeaker;
	destination->connectInput (destBus, destSpeaker, this, bus, speaker);
}

void KpxOperator::disconnectInput (int32 bus, int32 speaker)
{
	KpxSpeakerConnection* link = getInputLink (bus, speaker);
	if (!link || !link->peer)
		return;
	KpxOperator* peer = link->peer;
	int32 peerBus = link->peerBus;
	int32 peerSpeaker = link->peerSpeaker;
	link->clear ();
	peer->disconnectOutput (peerBus, peerSpeaker);
}

void KpxOperator::disconnectOutput (int32 bus, int32 speaker)
{
	KpxSpeakerConnection* link = getOutputLink (bus, speaker);
	if (!link || !link->peer)
		return;
	KpxOperator* peer = link->peer;
	int32 peerBus = link->peerBus;
	int32 peerSpeaker = link->peerSpeaker;
	link->clear ();
	peer->disconnectInput (peerBus, peerSpeaker);
}

void KpxOperator::disconnectInputBus (int32 bus)
{
	KpxConnectionArrangement* connection = getInputBus (bus);
	if (!connection)
		return;
	for (int32 i = 0; i < connection->countSpeakers (); i++)
		disconnectInput (bus, connection->getArrangement ().getSpeakerType (i));
}

void KpxOperator::disconnectOutputBus (int32 bus)
{
	KpxConnectionArrangement* connection = getOutputBus (bus);
	if (!connection)
		return;
	for (int32 i = 0; i < connection->countSpeakers (); i++)
		disconnectOutput (bus, connection->getArrangement ().getSpeakerType (i));
}

int32 KpxOperator::addSpeaker (bool input, int32 bus)
{
	KpxConnectionArrangement* connection = input ? getInputBus (bus) : getOutputBus (bus);
	if (!connection)
		return KpxSpeaker::kUnlinked;
	const ASpeakerArrangement& old = connection->getArrangement ();
	int32 count = old.countSpeakers ();
	// One beyond the greatest type present: generic (negative) speakers count
	// downwards, so their greatest is the lowest; a type whose key is already
	// present (-1 -2 beside 2) steps on until it is new, so every speaker of
	// the bus keeps a key of its own.
	int32 newType = 0;
	if (count > 0)
	{
		int32 highest = old.getSpeakerType (0);
		int32 lowest = highest;
		for (int32 i = 1; i < count; i++)
		{
			highest = std::max (highest, old.getSpeakerType (i));
			lowest = std::min (lowest, old.getSpeakerType (i));
		}
		bool generic = highest < 0;
		newType = generic ? lowest - 1 : highest == 0 ? 2 : highest + 1;
		while (old.hasSpeaker (newType))
			newType += generic ? -1 : 1;
	}
	struct Saved
	{
		int32 speaker;
		KpxOperator* peer;
		int32 peerBus;
		int32 peerSpeaker;
	};
	std::vector<Saved> saved;
	for (int32 i = 0; i < count; i++)
	{
		KpxSpeakerConnection* link = connection->getLinkAt (i);
		saved.push_back ({old.getSpeakerType (i), link->peer, link->peerBus, link->peerSpeaker});
	}
	ASpeakerArrangement grown (old);
	grown.appendSpeaker (newType);
	setArrangement (input, bus, grown);
	for (const Saved& s : saved)
		if (s.peer)
		{
			if (input)
				connectInput (bus, s.speaker, s.peer, s.peerBus, s.peerSpeaker);
			else
				connectOutput (bus, s.speaker, s.peer, s.peerBus, s.peerSpeaker);
		}
	return newType;
}

int32 KpxOperator::addInputSpeaker (int32 bus)
{
	return addSpeaker (true, bus);
}

int32 KpxOperator::addOutputSpeaker (int32 bus)
{
	return addSpeaker (false, bus);
}

bool KpxOperator::isInputLive (int32 bus, int32 speaker)
{
	KpxSpeakerConnection* link = getInputLink (bus, speaker);
	return link && link->peer && link->peer->isOutputLive (link->peerBus, link->peerSpeaker);
}

bool KpxOperator::isOutputWanted (int32 bus, int32 speaker)
{
	KpxSpeakerConnection* link = getOutputLink (bus, speaker);
	return link && link->peer && link->peer->isInputWanted (link->peerBus, link->peerSpeaker);
}

bool KpxOperator::isInputLinked (int32 bus, int32 speaker) const
{
	KpxSpeakerConnection* link = getInputLink (bus, speaker);
	return link && link->peer;
}

bool KpxOperator::isOutputLinked (int32 bus, int32 speaker) const
{
	KpxSpeakerConnection* link = getOutputLink (bus, speaker);
	return link && link->peer;
}

KpxSpeakerConnection* KpxOperator::getInputLink (int32 bus, int32 speaker) const
{
	KpxConnectionArrangement* connection = getInputBus (bus);
	return connection ? connection->getLink (speaker) : nullptr;
}

KpxSpeakerConnection* KpxOperator::getOutputLink (int32 bus, int32 speaker) const
{
	KpxConnectionArrangement* connection = getOutputBus (bus);
	return connection ? connection->getLink (speaker) : nullptr;
}

void KpxOperator::collectPrefetchLines (KpxProcessUnit& unit) const
{
	unit.addPrefetchLines (this, 128);
	const size_t block = sizeof (float) * size_t (std::max (blockSize, 0));
	for (const Tables* tables : {currentInputs, currentOutputs})
	{
		if (!tables || tables->empty () || !(*tables)[0])
			continue;
		const bool input = tables == currentInputs;
		const int32 channels = input ? inputChannels : outputChannels;
		unit.addPrefetchLines (tables->data (), sizeof (float**) * tables->size ());
		unit.addPrefetchLines ((*tables)[0], sizeof (float*) * size_t (std::max (channels, 0)));
		if (channels > 0)
			unit.addPrefetchLines ((*tables)[0][0], block);
		const auto& flags = input ? inputLive : outputWanted;
		if (!flags.empty ())
		{
			unit.addPrefetchLines (flags.data (), sizeof (flags[0]) * flags.size ());
			unit.addPrefetchLines (flags[0].data (), flags[0].size ());
		}
	}
}

void KpxOperator::noteCompactChange () const
{
	if (root)
		root->noteStepChange (processUnit);
}

int64 KpxOperator::getBlockPosition ()
{
	return root ? root->getProcessingPosition (processUnit ? processUnit->getProcessorIndex () : 0) : 0;
}

void KpxOperator::selectCurrentTables ()
{
	// Tables of buses reshaped since the last resolution are made here.
	allocateBuffers ();
	int32 set = bufferIndex >= 0 && bufferIndex < static_cast<int32> (inputSets.size ()) ? bufferIndex : 0;
	currentInputs = &inputSets[set];
	currentOutputs = &outputSets[set];
	noteTablesChanged ();
}

bool KpxOperator::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	float* silence = silenceBuffer ();
	float* scratch = scratchBuffer ();
	// 1. Inputs: the source's output or silence.
	for (int32 bus = 0; bus < countInputBuses (); bus++)
	{
		KpxConnectionArrangement* connection = getInputBus (bus);
		float** table = (*currentInputs)[bus];
		for (int32 i = 0; table && i < connection->countSpeakers (); i++)
		{
			KpxSpeakerConnection* link = connection->getLinkAt (i);
			inputLive[bus][i] = 0;
			table[i] = silence;
			if (link->peer)
			{
				inputLive[bus][i] = link->peer->isOutputLive (link->peerBus, link->peerSpeaker) ? 1 : 0;
				table[i] = link->peer->findSpeakerBuffer (link->peerBus, link->peerSpeaker);
			}
		}
	}
	auto offered = [&] (KpxSpeakerConnection* link, int32 bus, int32 i, float*& pointer) {
		outputWanted[bus][i] = link->peer->isInputWanted (link->peerBus, link->peerSpeaker) ? 1 : 0;
		if (float* write = link->peer->getInputWriteBuffer (link->peerBus, link->peerSpeaker))
			pointer = write;
	};
	// 2. Output bus 0 over input bus 0: in place unless a buffer is offered.
	int32 inPlace = 0;
	if (countOutputBuses () > 0 && countInputBuses () > 0 && (*currentOutputs)[0] && (*currentInputs)[0])
		inPlace = std::min (getInputBus (0)->countSpeakers (), getOutputBus (0)->countSpeakers ());
	for (int32 i = 0; i < inPlace; i++)
	{
		KpxSpeakerConnection* link = getOutputBus (0)->getLinkAt (i);
		float*& pointer = (*currentOutputs)[0][i];
		outputWanted[0][i] = 0;
		pointer = (*currentInputs)[0][i];
		if (link->peer)
			offered (link, 0, i, pointer);
		// Never write into the silence buffer.
		if (pointer == silence)
			pointer = pool ? pool->takeBuffer () : scratch;
	}
	// 3. The other outputs: an offered buffer, a pool buffer, or scratch.
	for (int32 bus = 0; bus < countOutputBuses (); bus++)
	{
		KpxConnectionArrangement* connection = getOutputBus (bus);
		float** table = (*currentOutputs)[bus];
		for (int32 i = bus == 0 ? inPlace : 0; table && i < connection->countSpeakers (); i++)
		{
			KpxSpeakerConnection* link = connection->getLinkAt (i);
			outputWanted[bus][i] = 0;
			table[i] = scratch;
			if (link->peer)
			{
				float* pointer = nullptr;
				offered (link, bus, i, pointer);
				table[i] = pointer ? pointer : pool ? pool->takeBuffer () : scratch;
			}
		}
	}
	return true;
}
