#include "engine/operators/kpxopchannelsplitter.h"

#include "engine/operators/kpxknownzero.h"

#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/operators/kpxoppatcher.h"
#include "engine/operators/kpxsendpass.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/alignedalloc.h"
#include "objects/cmlinkedlist.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Registered in this order, each made without name and taps.
DEFINE_FCLASS (KpxOpChannelSplitter, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpChannelVolumeSplitter, &KpxOpChannelSplitter::metaClass, 0);
DEFINE_FCLASS (KpxOpChannelVuSplitter, &KpxOpChannelSplitter::metaClass, 0);
DEFINE_FCLASS (KpxOpChannelVuVolumeSplitter, &KpxOpChannelVuSplitter::metaClass, 0);

namespace {

inline OptAudioprimitives* primitives ()
{
	return StaticOptAudioPrimitives::Instance ();
}

inline OptChannelSplitter* kernels ()
{
	return StaticOptChannelSplitter::Instance ();
}

} // namespace

//------------------------------------------------------------------------
// KpxOpChannelSplitter: set-up
//------------------------------------------------------------------------

KpxOpChannelSplitter::KpxOpChannelSplitter (const char* text, int32 taps) : KpxOperator (text)
{
	// A small record lies in the object, on the line after its head (the
	// header says why).
	walkTaps = inlineRecord;
	if (taps <= 0)
		return;
	tapCount = taps;
	setOutputBusCount (taps + 1);
	size_t n = static_cast<size_t> (taps);
	sendSourcePatchers.assign (n, nullptr);
	outputPatchers.assign (n, nullptr);
	// The levels and the runs of every channel's taps side by side
	// (kpxtaplevels.h).
	requests = KpxTapLevelTable::shared ().take (taps);
	runs = KpxTapLevelTable::shared ().runsOf (requests);
	if (!requests)
	{
		ownRequests.reset (new KpxTapRequest[n]);
		requests = ownRequests.get ();
		ownRuns.reset (new TapRun[n]);
		runs = ownRuns.get ();
	}
	if (taps > kInlineTaps)
	{
		heapList.assign (n, nullptr);
		heapGains.assign (2 * n, 0.f);
	}
}

KpxOpChannelSplitter::~KpxOpChannelSplitter ()
{
	if (sendPass)
		sendPass->forget (this);
	for (int32 t = 0; t < tapCount; t++)
	{
		// A patcher destroyed before us has left our children already.
		if (KpxOpOutputPatcher* patcher = outputPatchers[static_cast<size_t> (t)]; patcher && indexOfChild (patcher) >= 0)
			leaveTap (t, patcher);
		if (KpxOpPatcher* source = sendSourcePatchers[static_cast<size_t> (t)])
			source->release ();
	}
	if (!ownRequests)
		KpxTapLevelTable::shared ().give (requests, tapCount);
}

void KpxOpChannelSplitter::setBlockSize (int32 frames, int32 sliceFrames)
{
	blockReciprocal = frames > 0 ? 1.0 / frames : 0;
	KpxOperator::setBlockSize (frames, sliceFrames);
}

void KpxOpChannelSplitter::makeRecords ()
{
	const size_t size = static_cast<size_t> (recordCount * (tapCount + 1));
	std::fill (std::begin (inlineRecord), std::end (inlineRecord), 0);
	if (size <= static_cast<size_t> (kInlineRecord))
	{
		recordTaps.clear ();
		walkTaps = inlineRecord;
	}
	else
	{
		recordTaps.assign (size, 0);
		walkTaps = recordTaps.data ();
	}
}

void KpxOpChannelSplitter::rebuildChannelRecords ()
{
	noteResolution ();
	recordCount = std::max (inputChannels, 0);
	makeRecords ();
	noteWalkChannels ();
	shapeTables (recordIo.size (), 0);
	currentTargets = nullptr;
	allocateBuffers ();
	setBufferIndex (bufferIndex);
}

bool KpxOpChannelSplitter::applyArrangements (const ASpeakerArrangement& in, const ASpeakerArrangement& out)
{
	ASpeakerArrangement united;
	in.unite (out, united);
	if (united.equals (getInputBus (0)->getArrangement ()))
		return true;
	recordCount = 0;
	makeRecords ();
	noteWalkChannels ();
	shapeTables (recordIo.size (), 0);
	currentTargets = nullptr;
	setInputArrangement (0, united);
	for (int32 bus = 0; bus < countOutputBuses (); bus++)
		setOutputArrangement (bus, united);
	rebuildChannelRecords ();
	for (int32 t = 0; t < tapCount; t++)
		if (KpxOpPatcher* source = sendSourcePatchers[static_cast<size_t> (t)])
		{
			source->setArrangement (united, true);
			relinkTap (t);
		}
	shapeMeters ();
	return true;
}

void KpxOpChannelSplitter::freeBuffers ()
{
	noteResolution ();
	KpxOperator::freeBuffers ();
	shapeTables (0, 0);
	currentTargets = nullptr;
	currentIo = nullptr;
	currentPassesNothing = false;
}

void KpxOpChannelSplitter::allocateBuffers ()
{
	noteResolution ();
	KpxOperator::allocateBuffers ();
	noteWalkChannels ();
	const size_t sets = static_cast<size_t> (std::max (bufferCount, 1));
	shapeTables (sets * static_cast<size_t> (recordCount + 1), sets * static_cast<size_t> (recordCount * tapCount));
}

void KpxOpChannelSplitter::shapeTables (size_t ioCount, size_t targetCount)
{
	const bool ioKept = ioCount == recordIo.size ();
	const bool targetsKept = targetCount == recordTargets.size ();
	if (ioKept && targetsKept)
		return;
	// What stays is copied out first: its old place may be the new one's.
	std::vector<ChannelIo> oldIo;
	std::vector<float*> oldTargets;
	const ptrdiff_t ioAt = ioKept && currentIo ? currentIo - recordIo.data () : -1;
	const ptrdiff_t targetsAt = targetsKept && currentTargets ? currentTargets - recordTargets.data () : -1;
	if (ioKept)
		oldIo.assign (recordIo.data (), recordIo.data () + recordIo.size ());
	if (targetsKept)
		oldTargets.assign (recordTargets.data (), recordTargets.data () + recordTargets.size ());
	static_assert (sizeof (ChannelIo) % alignof (float*) == 0, "the targets follow the entries aligned");
	static_assert (alignof (ChannelIo) <= 64 && alignof (float*) <= 64, "the inline tables' alignment");
	static_assert (kInlineTableLead + sizeof (ChannelIo) == 64, "the first channel's entry starts a line");
	const size_t ioBytes = ioCount * sizeof (ChannelIo);
	ChannelIo* io = nullptr;
	float** targets = nullptr;
	if (ioBytes + targetCount * sizeof (float*) <= kInlineTableBytes)
	{
		heapIo = std::vector<ChannelIo> ();
		heapTargets = std::vector<float*> ();
		io = std::launder (reinterpret_cast<ChannelIo*> (inlineTables + kInlineTableLead));
		targets = std::launder (reinterpret_cast<float**> (inlineTables + kInlineTableLead + ioBytes));
		std::uninitialized_fill_n (io, ioCount, ChannelIo ());
		std::uninitialized_fill_n (targets, targetCount, nullptr);
	}
	else
	{
		heapIo.assign (ioCount, ChannelIo ());
		heapTargets.assign (targetCount, nullptr);
		io = heapIo.data ();
		targets = heapTargets.data ();
	}
	std::copy (oldIo.begin (), oldIo.end (), io);
	std::copy (oldTargets.begin (), oldTargets.end (), targets);
	recordIo = {ioCount > 0 ? io : nullptr, ioCount};
	recordTargets = {targetCount > 0 ? targets : nullptr, targetCount};
	currentIo = ioAt >= 0 ? recordIo.data () + ioAt : nullptr;
	if (!currentIo)
		currentPassesNothing = false;
	currentTargets = targetsAt >= 0 ? recordTargets.data () + targetsAt : nullptr;
}

void KpxOpChannelSplitter::selectBuffers ()
{
	KpxOperator::selectBuffers ();
	currentTargets = recordTargets.empty () ? nullptr : recordTargets.data ();
	selectIo (0);
}

void KpxOpChannelSplitter::selectIo (int32 set)
{
	// The set's first entry says whether its tables were resolved.
	const size_t stride = static_cast<size_t> (recordCount + 1);
	const size_t first = static_cast<size_t> (set) * stride;
	currentIo = set >= 0 && first + stride <= recordIo.size () && recordIo[first].live ? &recordIo[first + 1] : nullptr;
	currentPassesNothing = currentIo && recordIo[first].wanted != 0;
}

void KpxOpChannelSplitter::setBufferIndex (int32 index)
{
	KpxOperator::setBufferIndex (index);
	const size_t setSize = static_cast<size_t> (recordCount * tapCount);
	if (index >= 0 && setSize > 0 && (static_cast<size_t> (index) + 1) * setSize <= recordTargets.size ())
		currentTargets = recordTargets.data () + static_cast<size_t> (index) * setSize;
	selectIo (index);
}

bool KpxOpChannelSplitter::resolveBuffers (KpxBufferPool* pool)
{
	noteResolution ();
	KpxOperator::resolveBuffers (pool);
	allocateBuffers ();
	setBufferIndex (bufferIndex);
	const ASpeakerArrangement& arrangement = getInputBus (0)->getArrangement ();
	const size_t stride = static_cast<size_t> (recordCount + 1);
	const size_t first = static_cast<size_t> (std::max (bufferIndex, 0)) * stride;
	if (first + stride <= recordIo.size ())
	{
		// What a block reads of the operator's tables, kept beside the taps.
		ChannelIo* io = &recordIo[first];
		float* const* inputs = getInputs (0);
		float* const* outputs = getOutputs (0);
		io[0] = ChannelIo ();
		if (inputs && outputs)
		{
			io[0].live = 1; // the set is resolved
			// The header's wanted: every channel live and its output its
			// input or unwanted, so a block without taps or meters has
			// nothing to write (passesNothing).
			io[0].wanted = 1;
			for (int32 c = 0; c < recordCount; c++)
			{
				io[1 + c] = ChannelIo {inputs[c], outputs[c], getInputLiveAt (0, c) ? uint8 (1) : uint8 (0),
				                       getOutputWantedAt (0, c) ? uint8 (1) : uint8 (0)};
				if (!io[1 + c].live || (io[1 + c].wanted && io[1 + c].out != io[1 + c].in))
					io[0].wanted = 0;
			}
		}
	}
	selectIo (bufferIndex);
	for (int32 c = 0; c < recordCount && c < arrangement.countSpeakers (); c++)
	{
		int32* record = tapRecord (c);
		float** channelTargets = targetRecord (c);
		record[0] = 0;
		int32 speaker = arrangement.getSpeakerType (c);
		for (int32 t = 0; channelTargets && t < tapCount; t++)
		{
			float* const* table = getOutputs (t + 1);
			if (!table || !isOutputWanted (t + 1, speaker))
				continue;
			channelTargets[record[0]] = table[c];
			record[1 + record[0]] = t;
			record[0]++;
		}
	}
	for (int32 t = 0; t < tapCount; t++)
		if (KpxOpPatcher* source = sendSourcePatchers[static_cast<size_t> (t)])
		{
			source->resolveBuffers (pool);
			if (KpxOpOutputPatcher* patcher = outputPatchers[static_cast<size_t> (t)])
				patcher->resolveBuffers (pool);
		}
	notePlainTaps ();
	// A scheduled splitter resolved anew: the kept input must hold the
	// block of every channel, or the pass's stand-in walk would read an
	// input the chain after the splitter rewrote.
	if (sendPass)
		prepareKeptInput ();
	return true;
}

void KpxOpChannelSplitter::prepareKeptInput ()
{
	const int32 stride = (std::max (blockSize, 1) + 15) & ~15;
	const int32 channels = std::max (inputChannels, 1);
	if (keptInput && channels <= keptChannels && stride <= keptStride)
		return;
	// Each channel's block on lines of its own.
	const size_t bytes = static_cast<size_t> (channels) * static_cast<size_t> (stride) * sizeof (float);
	keptStore.reset (static_cast<float*> (alignedAlloc (static_cast<int32> (bytes), 64)));
	keptInput = keptStore.get ();
	keptChannels = channels;
	keptStride = stride;
	std::memset (keptInput, 0, bytes);
}

void KpxOpChannelSplitter::KeptFree::operator() (float* block) const
{
	alignedFree (block);
}

void KpxOpChannelSplitter::releaseKeptInput ()
{
	keptInput = nullptr;
	keptChannels = 0;
	keptStride = 0;
	keptStore.reset ();
}

void KpxOpChannelSplitter::keepInputForPass ()
{
	// Audio thread: no allocation, no lock, no system call.
	const int32 channels = std::min (walkChannels, keptChannels);
	for (int32 c = 0; c < channels; c++)
		if (isLive (c))
			primitives ()->copySamples (blockSize, input (c), keptInput + static_cast<size_t> (c) * keptStride);
}

void KpxOpChannelSplitter::leaveTap (int32 tap, KpxOpOutputPatcher* patcher)
{
	patcher->dropListeningMirror (&runs[static_cast<size_t> (tap)].listening);
	removeChild (patcher);
}

void KpxOpChannelSplitter::notePlainTaps ()
{
	// Structure changes run inside edits that resolve the buffers again, and
	// so reach here before the next block.
	for (size_t t = 0; t < static_cast<size_t> (tapCount); t++)
	{
		// The queue keeps whether its bus listens in the run, where the
		// block looks (a patcher leaving the tap drops it, see leaveTap).
		if (outputPatchers[t])
			outputPatchers[t]->setListeningMirror (&runs[t].listening);
		else
			runs[t].listening.store (0, std::memory_order_relaxed);
		const KpxOpOutputPatcher* patcher = outputPatchers[t];
		runs[t].plain = !patcher || patcher->hasStages () ? 0 : patcher->getInputChannels () > 0 ? 1 : 2;
	}
}

bool KpxOpChannelSplitter::isInputWanted (int32 bus, int32 speaker)
{
	for (int32 b = 0; b < countOutputBuses (); b++)
		if (isOutputWanted (b, speaker))
			return true;
	return false;
}

bool KpxOpChannelSplitter::isOutputLive (int32 bus, int32 speaker)
{
	return isInputLive (0, speaker);
}

bool KpxOpChannelSplitter::isOutputSilent (int32 bus)
{
	bool silent = inputSilent;
	inputSilent = false;
	return silent;
}

void KpxOpChannelSplitter::propagateLatency (double contextSeconds)
{
	KpxOperator::propagateLatency (contextSeconds);
	int32 longest = 0;
	for (KpxOpOutputPatcher* patcher : outputPatchers)
		if (patcher)
			longest = std::max (longest, patcher->getOutputDelay ());
	holdLength = 2 + (longest > 0 ? static_cast<int32> (longest * blockReciprocal + 1) : 0);
	notePlainTaps ();
}

void KpxOpChannelSplitter::resume ()
{
	if (isEnabled ())
		for (int32 t = 0; t < tapCount; t++)
			runs[static_cast<size_t> (t)].current = requests[t].gain.load (std::memory_order_relaxed);
	KpxOperator::resume ();
}

void KpxOpChannelSplitter::suspend ()
{
	if (isEnabled ())
		for (int32 t = 0; t < tapCount; t++)
		{
			KpxOpOutputPatcher* patcher = outputPatchers[static_cast<size_t> (t)];
			if (patcher && !runs[static_cast<size_t> (t)].suspended)
				patcher->suspend ();
			runs[static_cast<size_t> (t)].suspended = 1;
		}
	KpxOperator::suspend ();
}

//------------------------------------------------------------------------
// Taps
//------------------------------------------------------------------------

void KpxOpChannelSplitter::relinkTap (int32 tap)
{
	noteResolution ();
	if (KpxOpPatcher* source = sendSourcePatchers[static_cast<size_t> (tap)])
	{
		const ASpeakerArrangement& arrangement = source->getArrangement ();
		for (int32 i = 0; i < arrangement.countSpeakers (); i++)
		{
			int32 speaker = arrangement.getSpeakerType (i);
			if (CmLinkedList* list = source->getSources (speaker))
				list->removeAll ();
			source->addInputSource (speaker, this, tap + 1, speaker);
		}
		source->rebuildRouting ();
	}
	hasConnectedTap = std::any_of (sendSourcePatchers.begin (), sendSourcePatchers.end (),
	                               [] (KpxOpPatcher* p) { return p != nullptr; });
	notePlainTaps ();
}

void KpxOpChannelSplitter::connectTap (int32 tap, KpxOpOutputPatcher* patcher, KpxOpBus* bus)
{
	if (tap < 0 || tap >= tapCount)
		return;
	noteResolution ();
	size_t t = static_cast<size_t> (tap);
	KpxOpPatcher*& source = sendSourcePatchers[t];
	if (!bus)
	{
		KpxOpOutputPatcher* leaving = patcher ? patcher : outputPatchers[t];
		if (leaving)
		{
			leaving->disconnectAll ();
			leaveTap (tap, leaving);
			leaving->notifyChanged ();
		}
		if (source)
			source->release ();
		source = nullptr;
		outputPatchers[t] = nullptr;
		relinkTap (tap);
		requests[t].state.store (0, std::memory_order_relaxed);
		runs[t].active = 0;
		runs[t].hold = 0;
		runs[t].suspended = 1;
		return;
	}
	if (!patcher)
		return;
	bool made = !source;
	if (made)
	{
		source = new KpxOpPatcher ("send source patcher");
		addChild (source);
		source->setBufferCount (bufferCount);
	}
	if (outputPatchers[t] && outputPatchers[t] != patcher)
	{
		// Another patcher leaves the tap.
		outputPatchers[t]->setPrevious (nullptr);
		leaveTap (tap, outputPatchers[t]);
	}
	source->setNext (patcher);
	patcher->setPrevious (source);
	if (made)
		source->setArrangement (getInputBus (0)->getArrangement (), true);
	patcher->setTarget (bus);
	outputPatchers[t] = patcher;
	addChild (patcher);
	patcher->setBufferCount (bufferCount);
	patcher->rebuildRouting ();
	patcher->notifyChanged ();
	if (made)
		relinkTap (tap);
	notePlainTaps ();
}

void KpxOpChannelSplitter::moveTap (int32 tap, KpxOpChannelSplitter* other)
{
	if (!other || other == this || tap < 0 || tap >= tapCount || tap >= other->tapCount)
		return;
	size_t t = static_cast<size_t> (tap);
	KpxOpPatcher* source = sendSourcePatchers[t];
	KpxOpOutputPatcher* patcher = outputPatchers[t];
	if (other->sendSourcePatchers[t] || other->outputPatchers[t])
		return; // the other splitter's tap is in use: nothing is lost
	noteResolution ();
	other->noteResolution ();
	if (source)
	{
		removeChild (source);
		other->addChild (source);
	}
	if (patcher)
	{
		removeChild (patcher);
		other->addChild (patcher);
	}
	other->sendSourcePatchers[t] = source;
	other->outputPatchers[t] = patcher;
	other->runs[t].current = runs[t].current;
	other->requests[t].gain.store (requests[t].gain.load ());
	if (source)
		source->setArrangement (other->getInputBus (0)->getArrangement (), true);
	other->relinkTap (tap);
	uint8 requested = requests[t].state.load ();
	if (other->requests[t].state.exchange (requested) != requested)
		other->changeCounter.fetch_add (1, std::memory_order_release);
	sendSourcePatchers[t] = nullptr;
	outputPatchers[t] = nullptr;
	relinkTap (tap);
	requests[t].state.store (0);
	runs[t].active = 0;
	runs[t].hold = 0;
	runs[t].suspended = 1;
}

bool KpxOpChannelSplitter::isTapEnabled (int32 tap) const
{
	return tap >= 0 && tap < tapCount && requests[tap].state.load (std::memory_order_relaxed) != 0;
}

float KpxOpChannelSplitter::getTapLevel (int32 tap) const
{
	return tap >= 0 && tap < tapCount ? requests[tap].gain.load (std::memory_order_relaxed) : 0.f;
}

KpxOpOutputPatcher* KpxOpChannelSplitter::getTapPatcher (int32 tap) const
{
	return tap >= 0 && tap < tapCount ? outputPatchers[static_cast<size_t> (tap)] : nullptr;
}

KpxOpPatcher* KpxOpChannelSplitter::getSendSourcePatcher (int32 tap) const
{
	return tap >= 0 && tap < tapCount ? sendSourcePatchers[static_cast<size_t> (tap)] : nullptr;
}

KpxOpBus* KpxOpChannelSplitter::getTapTarget (int32 tap) const
{
	KpxOpOutputPatcher* patcher = getTapPatcher (tap);
	return patcher ? patcher->getTarget () : nullptr;
}

int32 KpxOpChannelSplitter::getTapLatency (int32 tap) const
{
	KpxOpPatcher* source = getSendSourcePatcher (tap);
	KpxOpOutputPatcher* patcher = getTapPatcher (tap);
	return (source ? source->getDelay () : 0) + (patcher ? patcher->getDelay () : 0);
}

int32 KpxOpChannelSplitter::getTapOutputDelay (int32 tap) const
{
	KpxOpOutputPatcher* patcher = getTapPatcher (tap);
	return patcher ? patcher->getOutputDelay () : 0;
}

bool KpxOpChannelSplitter::isLastTapOn () const
{
	return tapCount > 0 && sendSourcePatchers.back () && isTapEnabled (tapCount - 1);
}

uint32 KpxOpChannelSplitter::getLongestTapTail () const
{
	uint32 longest = 0;
	for (KpxOpOutputPatcher* patcher : outputPatchers)
		if (patcher)
			longest = std::max (longest, patcher->getLatency ());
	return longest;
}

int32 KpxOpChannelSplitter::getHoldBlocks (int32 tap) const
{
	return tap >= 0 && tap < tapCount ? runs[static_cast<size_t> (tap)].hold : 0;
}

bool KpxOpChannelSplitter::isTapPatcherSuspended (int32 tap) const
{
	return tap < 0 || tap >= tapCount || runs[static_cast<size_t> (tap)].suspended != 0;
}

//------------------------------------------------------------------------
// One block
//------------------------------------------------------------------------

bool KpxOpChannelSplitter::beginBlock (uint32& counter)
{
	counter = changeCounter.load (std::memory_order_acquire);
	bool taps = tapsRunning || counter != latchedCounter;
	if (!taps)
		return false;
	// The tables in locals: the listening bit's acquire load and the byte
	// stores would make the compiler read the members again every tap, and
	// no block changes them (only an edit does, while no block runs).
	TapRun* const tapRuns = runs;
	const KpxTapRequest* const tapRequests = requests;
	KpxOpOutputPatcher* const* const patchers = outputPatchers.data ();
	const int32 count = tapCount;
	for (int32 t = 0; t < count; t++)
	{
		TapRun& run = tapRuns[t];
		// The publish after the kernels reads the patcher's queue: its
		// line comes while the samples are worked.
		// (only while its bus listens: else the publish reads no line of it).
		if (run.isListening ())
			if (KpxOpOutputPatcher* patcher = patchers[t])
				patcher->prefetchActivity ();
		run.active = tapRequests[t].state.load (std::memory_order_relaxed);
		// One level per block for every channel and the epilogue: a level
		// stored while the block runs waits for the next block, so a glide
		// always ends where the next one starts.
		run.block = tapRequests[t].gain.load (std::memory_order_relaxed);
	}
	return true;
}

int32 KpxOpChannelSplitter::buildFadeOutList (int32 channel, const TapLists& lists)
{
	const int32* record = tapRecord (channel);
	float* const* channelTargets = targetRecord (channel);
	const int32 count = channelTargets ? record[0] : 0;
	int32 n = 0;
	for (int32 e = 0; e < count; e++)
	{
		size_t t = static_cast<size_t> (record[1 + e]);
		if (runs[t].hold < 1)
			continue;
		lists.gains[n] = runs[t].current;
		lists.steps[n] = sliceStep (runs[t].current, 0.f);
		lists.list[n++] = channelTargets[e];
	}
	return n;
}

void KpxOpChannelSplitter::clearChannel (int32 channel, float* const* list, int32 listed)
{
	float* in = input (channel);
	float* out = output (channel);
	if (isWanted (channel) && out != in)
		primitives ()->fillAlternating (blockSize, out, 0.f);
	for (int32 k = 0; k < listed; k++)
		primitives ()->fillAlternating (blockSize, list[k], 0.f);
}

inline __attribute__ ((always_inline)) void KpxOpChannelSplitter::passChannel (int32 channel, const ChannelList& list)
{
	float* in = input (channel);
	float* out = output (channel);
	if (list.count > 0)
	{
		// In place the list's glide test is the kernel's own: the fused run
		// of two to four taps is called straight (splitKnown).
		if (out == in)
			kernels ()->splitKnown (blockSize, clampedRamp (blockSize, sliceSize), list.gliding, in, list.destinations,
			                        list.gains, list.steps, list.count);
		else
			kernels ()->splitScaled (blockSize, sliceSize, in, out, list.destinations, 1.f, 0.f, list.gains,
			                         list.steps, list.count);
	}
	else if (isWanted (channel) && out != in)
		primitives ()->copySamples (blockSize, in, out);
}

bool KpxOpChannelSplitter::passesUnchanged () const
{
	if (!carriesUnchanged ())
		return false;
	const size_t stride = static_cast<size_t> (recordCount + 1);
	for (size_t first = 0; first < recordIo.size (); first += stride)
		for (size_t c = 1; c < stride; c++)
			if (!recordIo[first + c].wanted || !recordIo[first + c].out)
				return false;
	return true;
}

bool KpxOpChannelSplitter::carriesUnchanged () const
{
	return !hasConnectedTap && inputChannels == outputChannels && takesWholeInput (recordCount);
}

template <class Accept> bool KpxOpChannelSplitter::everyRecordedChannel (Accept&& accept) const
{
	const size_t stride = static_cast<size_t> (recordCount + 1);
	const size_t sets = static_cast<size_t> (std::max (bufferCount, 1));
	if (recordIo.size () != sets * stride)
		return false;
	for (size_t first = 0; first < recordIo.size (); first += stride)
	{
		if (!recordIo[first].live)
			return false;
		for (size_t c = 1; c < stride; c++)
			if (!accept (recordIo[first + c], c))
				return false;
	}
	return true;
}

bool KpxOpChannelSplitter::extendsUnchanged (int32 channels) const
{
	if (channels < 1 || channels > recordCount || hasConnectedTap || recordCount != inputChannels ||
	    inputChannels != outputChannels)
		return false;
	return everyRecordedChannel ([channels] (const ChannelIo& io, size_t c) {
		return c <= static_cast<size_t> (channels) ? io.live && io.in && io.wanted && io.out : io.live == 0;
	});
}

void KpxOpChannelSplitter::clearBeyond (int32 channel)
{
	if (!currentIo)
		return;
	for (int32 c = std::max (channel, 0); c < walkChannels; c++)
		clearChannel (c, nullptr, 0);
}

bool KpxOpChannelSplitter::feedsWithoutOverlap (const KpxOpChannelSplitter& last) const
{
	return writesWithoutOverlap (last, &ChannelIo::out);
}

bool KpxOpChannelSplitter::writesWithoutOverlap (const KpxOpChannelSplitter& other, float* ChannelIo::*written) const
{
	const size_t stride = static_cast<size_t> (recordCount + 1);
	const size_t otherStride = static_cast<size_t> (other.recordCount + 1);
	if (other.recordCount < recordCount || recordIo.size () % stride != 0 ||
	    other.recordIo.size () / otherStride != recordIo.size () / stride)
		return false;
	for (size_t set = 0; set < recordIo.size () / stride; set++)
		for (size_t c = 1; c < stride; c++)
			for (size_t later = c + 1; later < stride; later++)
				if (other.recordIo[set * otherStride + c].*written == recordIo[set * stride + later].in)
					return false;
	return true;
}

bool KpxOpChannelSplitter::takesWholeInput (int32 channels) const
{
	if (channels < 1 || recordCount != channels || inputChannels != channels)
		return false;
	return everyRecordedChannel ([] (const ChannelIo& io, size_t) { return io.live && io.in; });
}

bool KpxOpChannelSplitter::feedsInputWithoutOverlap (const KpxOpChannelSplitter& next) const
{
	return writesWithoutOverlap (next, &ChannelIo::in);
}

bool KpxOpChannelSplitter::passStraightToInput (const KpxOpChannelSplitter& next, KpxOpChannelVuSplitter* const* meters,
                                                int32 meterCount)
{
	if (!currentIo || !next.currentIo)
		return false;
	passChannelsStraight ([&] (int32 c) { return next.input (c); }, meters, meterCount);
	return true;
}

bool KpxOpChannelSplitter::passScaledToInput (const KpxOpChannelSplitter& next, KpxOpChannelVolumeSplitter& fader,
                                              KpxOpChannelVuSplitter* const* before, int32 beforeCount)
{
	if (!currentIo || !next.currentIo || !fader.currentIo)
		return false;
	passChannelsScaled ([&] (int32 c) { return next.input (c); }, fader, before, beforeCount, nullptr, 0);
	return true;
}

bool KpxOpChannelSplitter::passStraightTo (const KpxOpChannelSplitter& last, KpxOpChannelVuSplitter* const* meters,
                                           int32 meterCount)
{
	if (!currentIo || !last.currentIo)
		return false;
	passChannelsStraight ([&] (int32 c) { return last.output (c); }, meters, meterCount);
	return true;
}

bool KpxOpChannelSplitter::passStraightTo (const KpxOpChannelSplitter& last, KpxOpChannelVuSplitter* const* meters,
                                           int32 meterCount, const float* peaks)
{
	if (!currentIo || !last.currentIo)
		return false;
	passChannelsStraight ([&] (int32 c) { return last.output (c); }, meters, meterCount, peaks);
	return true;
}

int32 KpxOpChannelSplitter::getStraightInputs (const float** inputs) const
{
	if (!currentIo || recordCount < 1 || recordCount > 2)
		return 0;
	for (int32 c = 0; c < recordCount; c++)
		if (!(inputs[c] = input (c)))
			return 0;
	return recordCount;
}

bool KpxOpChannelSplitter::meterStraight (KpxOpChannelVuSplitter* const* meters, int32 meterCount)
{
	// Audio thread: no allocation, no lock, no system call. The kernel
	// copies bit for bit, so with the output its input nothing changes.
	if (!currentIo)
		return false;
	passChannelsStraight ([&] (int32 c) { return input (c); }, meters, meterCount);
	return true;
}

bool KpxOpChannelSplitter::passStraightInto (float* const* outputs, int32 channels, KpxOpChannelVuSplitter* const* meters,
                                             int32 meterCount)
{
	if (!currentIo || !outputs || channels != recordCount)
		return false;
	for (int32 c = 0; c < channels; c++)
		if (!outputs[c])
			return false;
	passChannelsStraight ([&] (int32 c) { return outputs[c]; }, meters, meterCount);
	return true;
}

template <class Output>
void KpxOpChannelSplitter::passChannelsStraight (Output&& outputOf, KpxOpChannelVuSplitter* const* meters,
                                                 int32 meterCount, const float* found)
{
	// Every splitter between sees the same samples: each that meters gets the peak.
	KpxOpChannelVuSplitter* metering[4] = {};
	int32 count = 0;
	for (int32 m = 0; m < meterCount && count < 4; m++)
		if (meters[m] && meters[m]->metersEveryChannel ())
			metering[count++] = meters[m];
	for (int32 c = 0; c < recordCount; c++)
	{
		float* in = input (c);
		float* out = outputOf (c);
		if (count > 0 && found)
		{
			// The peak found already: the copy alone (splitWithPeak's
			// memmove), the samples the same.
			if (out != in && blockSize > 0)
				std::memmove (out, in, static_cast<size_t> (blockSize) * sizeof (float));
			for (int32 m = 0; m < count; m++)
				metering[m]->publishPeak (c, found[c]);
		}
		else if (count > 0)
		{
			float blockPeak = 0.f;
			kernels ()->splitWithPeak (blockSize, sliceSize, in, out, nullptr, nullptr, nullptr, 0, &blockPeak);
			for (int32 m = 0; m < count; m++)
				metering[m]->publishPeak (c, blockPeak);
		}
		else if (out != in)
			primitives ()->copySamples (blockSize, in, out);
	}
}

bool KpxOpChannelSplitter::passScaledTo (const KpxOpChannelSplitter& last, KpxOpChannelVolumeSplitter& fader,
                                         KpxOpChannelVuSplitter* const* before, int32 beforeCount,
                                         KpxOpChannelVuSplitter* const* after, int32 afterCount)
{
	if (!currentIo || !last.currentIo || !fader.currentIo)
		return false;
	passChannelsScaled ([&] (int32 c) { return last.output (c); }, fader, before, beforeCount, after, afterCount);
	return true;
}

bool KpxOpChannelSplitter::passScaledInto (float* const* outputs, int32 channels, KpxOpChannelVolumeSplitter& fader,
                                           KpxOpChannelVuSplitter* const* before, int32 beforeCount,
                                           KpxOpChannelVuSplitter* const* after, int32 afterCount)
{
	if (!currentIo || !fader.currentIo || !outputs || channels != recordCount)
		return false;
	for (int32 c = 0; c < channels; c++)
		if (!outputs[c])
			return false;
	passChannelsScaled ([&] (int32 c) { return outputs[c]; }, fader, before, beforeCount, after, afterCount);
	return true;
}

template <class Output>
void KpxOpChannelSplitter::passChannelsScaled (Output&& outputOf, KpxOpChannelVolumeSplitter& fader,
                                               KpxOpChannelVuSplitter* const* before, int32 beforeCount,
                                               KpxOpChannelVuSplitter* const* after, int32 afterCount)
{
	// The walk's kernels in the walk's order, the copies between them left
	// out (they copy bit for bit): where a meter before the fader takes the
	// input's peak, the input copied with its peak into the output and
	// scaled there, else scaled straight into it; where a meter after it
	// takes the peak of what came out, that peak of the output in place
	// (the kernel the meters take it with copies the block onto itself).
	// Only the output is written.
	auto collect = [] (KpxOpChannelVuSplitter* const* meters, int32 meterCount, KpxOpChannelVuSplitter** into) {
		int32 count = 0;
		for (int32 m = 0; m < meterCount && count < 4; m++)
			if (meters[m] && meters[m]->metersEveryChannel ())
				into[count++] = meters[m];
		return count;
	};
	KpxOpChannelVuSplitter* metersBefore[4] = {};
	KpxOpChannelVuSplitter* metersAfter[4] = {};
	const int32 countBefore = collect (before, beforeCount, metersBefore);
	const int32 countAfter = collect (after, afterCount, metersAfter);
	const KpxOpChannelVolumeSplitter::Glide glide = fader.beginGlide ();
	auto copyWithPeak = [this] (const float* from, float* to, KpxOpChannelVuSplitter* const* meters, int32 count,
	                            int32 c) {
		float blockPeak = 0.f;
		kernels ()->splitWithPeak (blockSize, sliceSize, from, to, nullptr, nullptr, nullptr, 0, &blockPeak);
		for (int32 m = 0; m < count; m++)
			meters[m]->publishPeak (c, blockPeak);
	};
	for (int32 c = 0; c < recordCount; c++)
	{
		float* in = input (c);
		float* out = outputOf (c);
		if (countBefore > 0)
		{
			copyWithPeak (in, out, metersBefore, countBefore, c);
			fader.scaleChannel (out, out, glide);
		}
		else
			fader.scaleChannel (in, out, glide);
		if (countAfter > 0)
			copyWithPeak (out, out, metersAfter, countAfter, c);
	}
	fader.endGlide (glide);
}

void KpxOpChannelSplitter::runTap (int32 tap)
{
	size_t t = static_cast<size_t> (tap);
	KpxOpOutputPatcher* patcher = outputPatchers[t];
	if (patcher && runs[t].suspended)
	{
		patcher->resume ();
		runs[t].suspended = 0;
	}
	// A plain tap only publishes; one noted with channels without asking
	// the patcher again (a block with none would publish nothing anyway).
	if (runs[t].plain == 1)
	{
		if (runs[t].isListening ())
			patcher->publishCarriedBlock ();
	}
	else if (runs[t].plain)
	{
		if (runs[t].isListening ())
			patcher->publishBlock ();
	}
	else if (patcher)
		patcher->process ();
	if (--runs[t].hold <= 0)
	{
		runs[t].hold = 0;
		if (patcher)
			patcher->suspend ();
		runs[t].suspended = 1;
	}
}

inline __attribute__ ((always_inline)) void KpxOpChannelSplitter::finishTapsHere (uint32 counter)
{
	// The tables in locals, as in beginBlock: a tap's patcher never changes
	// them, so the loop reads each once.
	TapRun* const tapRuns = runs;
	KpxOpOutputPatcher* const* const patchers = outputPatchers.data ();
	const int32 count = tapCount;
	const int32 length = holdLength;
	int32 running = 0;
	for (int32 tap = 0; tap < count; tap++)
	{
		TapRun& run = tapRuns[tap];
		run.hold = settledHold (run.active != 0, run.hold, length);
		run.current = run.active ? run.block : 0.f;
		if (isSteady (run.plain, run.suspended, run.hold))
		{
			// The steady case, runTap's steps without the call: a running
			// tap that only publishes and keeps running; its patcher not
			// looked at while the bus does not listen.
			if (run.isListening ())
			{
				if (run.plain == 1)
					patchers[tap]->publishCarriedBlock ();
				else
					patchers[tap]->publishBlock ();
			}
			run.hold--;
		}
		else if (run.hold > 0)
			runTap (tap);
		running += run.hold;
	}
	tapsRunning = running > 0;
	latchedCounter = counter;
}

void KpxOpChannelSplitter::finishTaps (uint32 counter)
{
	finishTapsHere (counter);
}

void KpxOpChannelSplitter::finishTapsMuted (uint32 counter)
{
	int32 running = 0;
	for (int32 tap = 0; tap < tapCount; tap++)
	{
		size_t t = static_cast<size_t> (tap);
		if (runs[t].hold > 0)
			runTap (tap);
		if (runs[t].active)
			runs[t].hold = holdLength;
		runs[t].current = 0.f;
		running += runs[t].hold;
	}
	tapsRunning = running > 0;
	latchedCounter = counter;
}

inline __attribute__ ((always_inline)) bool KpxOpChannelSplitter::beginTaps (BlockTaps& taps, TapGains& lanes)
{
	const uint32 counter = changeCounter.load (std::memory_order_acquire);
	if (!tapsRunning && counter == latchedCounter)
		return false;
	taps.counter = counter;
	// The tables in locals, as in beginBlock. Per tap in one pass: the latch
	// (beginBlock's), the start gain and step every channel's list takes
	// (listTaps'), the run carried to the block's end (finishTaps'): the
	// same rules on the same values, so the same bits; a level stored while
	// the block runs waits for the next block.
	TapRun* const tapRuns = runs;
	const KpxTapRequest* const tapRequests = requests;
	const int32 count = tapCount;
	const int32 length = holdLength;
	const double inverse = sliceInverse;
	uint32 publish = 0;
	uint32 patched = 0;
	uint32 glides = 0;
	uint32 listens = 0;
	// The steady taps first, as long as they come (most blocks: all of
	// them): switched on and running, no stages, the patcher resumed. The
	// rules of the general pass below on what that knows: each glides from
	// where it is to its level, is held anew (a hold length is at least 2)
	// and, steady, runs on, publishing while its bus listens.
	int32 t = 0;
	for (; t < count && length > 1; t++)
	{
		TapRun& run = tapRuns[t];
		// Whether the bus listens is read once: only the owner's
		// acknowledgement changes it, between blocks.
		const bool listening = run.isListening ();
		// The latch in locals (the run's active and block are left as the
		// last walk that latched into them put them: only such a walk reads
		// them, in its own block).
		const bool active = tapRequests[t].state.load (std::memory_order_relaxed) != 0;
		const float level = tapRequests[t].gain.load (std::memory_order_relaxed);
		const float current = run.current;
		if (!active || run.hold < 1 || !run.plain || run.suspended)
			break;
		if (listening) [[unlikely]]
			publish |= uint32 (1) << t;
		const float step = static_cast<float> ((level - current) * inverse);
		lanes.gains[t] = current;
		lanes.steps[t] = step;
		// The kernel's glide test (a step neither 0 nor -0; a NaN glides) on
		// the bits.
		uint32 stepBits = 0;
		std::memcpy (&stepBits, &step, sizeof (stepBits));
		glides |= stepBits << 1;
		run.current = level;
		run.hold = length - 1;
	}
	const uint32 every = count >= kFusedTaps ? ~uint32 (0) : (uint32 (1) << count) - 1;
	if (t == count) [[likely]]
	{
		// Every tap steady (most blocks): the general pass's outcome for
		// that case, without its entry and its masks: every tap listed and
		// running on, none patched, only the listening buses' queues
		// fetched.
		if (publish) [[unlikely]]
			prefetchQueues (publish);
		taps.listed = every;
		taps.every = true;
		taps.publish = publish;
		taps.patched = 0;
		taps.running = count > 0;
		taps.gliding = glides != 0;
		return true;
	}
	uint32 listed = (uint32 (1) << t) - 1;
	for (; t < count; t++)
	{
		TapRun& run = tapRuns[t];
		const uint32 bit = uint32 (1) << t;
		const bool listening = run.isListening ();
		if (listening)
			listens |= bit;
		const bool active = tapRequests[t].state.load (std::memory_order_relaxed) != 0;
		const float level = tapRequests[t].gain.load (std::memory_order_relaxed);
		const int32 hold = run.hold;
		float gain = 0.f;
		float step = 0.f;
		const uint32 runsBit = startOfTap (hold, run.current, active, level, inverse, gain, step) ? bit : 0;
		listed |= runsBit;
		lanes.gains[t] = gain;
		lanes.steps[t] = step;
		// A tap that does not run has a step of 0 (from silence to silence,
		// the slice's inverse finite): the glide test needs no mask.
		uint32 stepBits = 0;
		std::memcpy (&stepBits, &step, sizeof (stepBits));
		glides |= stepBits << 1;
		// A tap that runs this block is one whose settled hold is above 0:
		// steady, or its patcher runs after the kernels.
		int32 settled = settledHold (active, hold, length);
		run.current = active ? level : 0.f;
		if (isSteady (run.plain, run.suspended, settled))
		{
			if (listening)
				publish |= bit;
			settled--;
		}
		else
			patched |= runsBit;
		run.hold = settled;
	}
	// The queues of the buses that listen: their lines come while the
	// samples are worked. The patchers' table is read only then (a line of
	// the object no other part of a block reads).
	if (const uint32 ahead = publish | listens)
		prefetchQueues (ahead);
	taps.listed = listed;
	taps.every = listed == every;
	taps.publish = publish;
	taps.patched = patched;
	// A steady tap keeps a hold of at least 1.
	taps.running = (listed & ~patched) != 0;
	taps.gliding = glides != 0;
	return true;
}

inline __attribute__ ((always_inline)) void KpxOpChannelSplitter::endTaps (const BlockTaps& taps)
{
	bool running = taps.running;
	if (const uint32 after = taps.publish | taps.patched)
	{
		KpxOpOutputPatcher* const* const patchers = outputPatchers.data ();
		for (uint32 rest = after; rest != 0; rest &= rest - 1)
		{
			const int32 t = __builtin_ctz (rest);
			if ((taps.patched >> t) & 1)
			{
				if (((taps.zero >> t) & 1) && patchers[t] && patchers[t]->insertReadsFirst ())
				{
					const KpxKnownZero mark (zeroTapBuffer (t));
					runTap (t);
				}
				else
					runTap (t);
				running |= runs[t].hold > 0;
			}
			else if (runs[t].plain == 1)
				patchers[t]->publishCarriedBlock ();
			else
				patchers[t]->publishBlock ();
		}
	}
	tapsRunning = running;
	latchedCounter = taps.counter;
}

uint32 KpxOpChannelSplitter::zeroTaps (const BlockTaps& taps, const TapGains& lanes) const
{
	// The kernels wrote each listed tap's buffer as the +0 input times its
	// gains: +0 where the tap stood still (a step of +0) at a finite gain
	// without a sign (a negative gain gives -0, an infinite one NaN).
	// Only the patched taps run a patcher to mark. Audio thread.
	uint32 zero = 0;
	for (uint32 rest = taps.listed & taps.patched; rest != 0; rest &= rest - 1)
	{
		const int32 t = __builtin_ctz (rest);
		uint32 stepBits = 0;
		std::memcpy (&stepBits, &lanes.steps[t], sizeof (stepBits));
		if (stepBits == 0 && std::isfinite (lanes.gains[t]) && !std::signbit (lanes.gains[t]))
			zero |= uint32 (1) << t;
	}
	return zero;
}

const float* KpxOpChannelSplitter::zeroTapBuffer (int32 tap) const
{
	// The mono channel's buffer of the tap, from its record (the tap
	// numbers it feeds, then its targets in that order). Audio thread.
	const int32* record = channelTaps (0);
	for (int32 e = 0; currentTargets && e < record[0]; e++)
		if (record[1 + e] == tap)
			return currentTargets[e];
	return nullptr;
}

void KpxOpChannelSplitter::prefetchQueues (uint32 taps) const
{
	KpxOpOutputPatcher* const* const patchers = outputPatchers.data ();
	for (uint32 rest = taps; rest != 0; rest &= rest - 1)
		if (KpxOpOutputPatcher* patcher = patchers[__builtin_ctz (rest)])
			patcher->prefetchActivity ();
}

bool KpxOpChannelSplitter::beginTapsFor (BlockTaps& taps, TapGains& lanes)
{
	return beginTaps (taps, lanes);
}

void KpxOpChannelSplitter::endTapsFor (const BlockTaps& taps)
{
	endTaps (taps);
}

template <class Each>
inline __attribute__ ((always_inline)) void KpxOpChannelSplitter::runBlockTaps (bool withTaps, bool idleDone, Each&& each)
{
	if (!withTaps)
	{
		if (!idleDone)
			for (int32 c = 0; c < walkChannels; c++)
				each (c, ChannelList ());
		return;
	}
	if (tapCount <= kFusedTaps)
	{
		BlockTaps taps;
		TapGains lanes;
		if (!beginTaps (taps, lanes))
		{
			if (!idleDone)
				for (int32 c = 0; c < walkChannels; c++)
					each (c, ChannelList ());
			return;
		}
		ListRoom room;
		// A mono channel (most sends) without the loop and with its
		// record and targets at the tables' starts.
		if (walkChannels == 1)
			each (0, listChannel (0, taps, lanes, room));
		else
			for (int32 c = 0; c < walkChannels; c++)
				each (c, listChannel (c, taps, lanes, room));
		taps.zero = inputZero && walkChannels == 1 && isLive (0) ? zeroTaps (taps, lanes) : 0;
		endTaps (taps);
		return;
	}
	// Many taps: the latch, each channel's list and the finish in passes
	// of their own, the lists in the splitter's heap lists.
	uint32 counter = 0;
	const bool running = beginBlock (counter);
	if (!running && idleDone)
		return;
	LocalLists local;
	const TapLists lists = tapLists (local);
	for (int32 c = 0; c < walkChannels; c++)
	{
		const int32 n = running ? buildTapList (c, lists) : 0;
		each (c, ChannelList {lists.list, lists.gains, lists.steps, n, anyIncrement (lists.steps, n)});
	}
	if (running)
		finishTapsHere (counter);
}

bool KpxOpChannelSplitter::process ()
{
	// Audio thread: no allocation, no lock, no system call.
	if (!currentIo)
		return true;
	// With a send pass the block is the main path alone and the input kept
	// for the pass, which runs the taps of this block.
	if (sendPass)
	{
		keepInputForPass ();
		passDue.store (true, std::memory_order_release);
	}
	runBlockTaps (!sendPass, false, [this] (int32 c, const ChannelList& list) __attribute__ ((always_inline)) {
		if (isLive (c))
			passChannel (c, list);
		else
			clearChannel (c, list.destinations, list.count);
	});
	return true;
}

void KpxOpChannelSplitter::runTapsAlone ()
{
	// Audio thread: no allocation, no lock, no system call. The kernel's
	// destinations are written before its main output, so the taps alone
	// get the same samples as the whole block. The input is the one kept
	// for the pass (what reached the splitter), where one is kept.
	if (!currentIo)
		return;
	uint32 counter = 0;
	if (!beginBlock (counter))
		return;
	LocalLists local;
	const TapLists lists = tapLists (local);
	for (int32 c = 0; c < walkChannels; c++)
	{
		const int32 n = buildTapList (c, lists);
		if (!isLive (c))
			for (int32 k = 0; k < n; k++)
				primitives ()->fillAlternating (blockSize, lists.list[k], 0.f);
		else if (n > 0)
		{
			const float* kept = getKeptInput (c);
			kernels ()->splitInPlace (blockSize, sliceSize, kept ? kept : input (c), lists.list, lists.gains,
			                          lists.steps, n);
		}
	}
	finishTaps (counter);
}

//------------------------------------------------------------------------
// KpxOpChannelVuSplitter
//------------------------------------------------------------------------

KpxOpChannelVuSplitter::KpxOpChannelVuSplitter (const char* text, int32 taps) : KpxOpChannelSplitter (text, taps) {}

void KpxOpChannelVuSplitter::shapeMeters ()
{
	// Shaping happens while the unit does not process.
	peaks = std::vector<std::atomic<float>> (static_cast<size_t> (std::max (inputChannels, 0)));
	peakStore = peaks.data ();
	peakCount = static_cast<int32> (peaks.size ());
}

void KpxOpChannelVuSplitter::setMetering (bool on)
{
	resetPeaks ();
	if (meteringOn.exchange (on, std::memory_order_acq_rel) != on)
		noteCompactChange ();
}

float KpxOpChannelVuSplitter::getPeak (int32 channel) const
{
	return channel >= 0 && channel < static_cast<int32> (peaks.size ())
	           ? peaks[static_cast<size_t> (channel)].load (std::memory_order_relaxed)
	           : 0.f;
}

float KpxOpChannelVuSplitter::takePeak (int32 channel)
{
	// The count raised after the peak is lowered: a block that finds it
	// where it stood at its last raise (a load ordered with this add) may
	// leave a peak no larger than that raise's alone, as if it had raised
	// it before this take.
	if (channel < 0 || channel >= static_cast<int32> (peaks.size ()))
		return 0.f;
	const float peak = peaks[static_cast<size_t> (channel)].exchange (0.f, std::memory_order_relaxed);
	sPeakTakes.fetch_add (1, std::memory_order_release);
	return peak;
}

void KpxOpChannelVuSplitter::resetPeaks ()
{
	for (std::atomic<float>& peak : peaks)
		peak.store (0.f, std::memory_order_relaxed);
	sPeakTakes.fetch_add (1, std::memory_order_release);
}

bool KpxOpChannelVuSplitter::process ()
{
	// Audio thread: no allocation, no lock, no system call.
	if (!currentIo)
		return true;
	const bool meter = isMetering () && peakCount >= walkChannels;
	if (sendPass)
	{
		keepInputForPass ();
		passDue.store (true, std::memory_order_release);
	}
	// A meter nobody reads, no tap and every channel passing in place:
	// the walk would write nothing, so its records are not read.
	runBlockTaps (!sendPass, !meter && currentPassesNothing, [this, meter] (int32 c, const ChannelList& list) __attribute__ ((always_inline)) {
		if (!isLive (c))
			clearChannel (c, list.destinations, list.count);
		else if (meter)
		{
			float blockPeak = 0.f;
			kernels ()->splitWithPeak (blockSize, sliceSize, input (c), output (c), list.destinations, list.gains,
			                           list.steps, list.count, &blockPeak);
			publishPeak (c, blockPeak);
		}
		else
			passChannel (c, list);
	});
	return true;
}

//------------------------------------------------------------------------
// KpxOpChannelVolumeSplitter
//------------------------------------------------------------------------

KpxOpChannelVolumeSplitter::KpxOpChannelVolumeSplitter (const char* text, int32 taps)
: KpxOpChannelSplitter (text, taps)
{
}

uint64 KpxOpChannelVolumeSplitter::pack (const Parameters& parameters)
{
	uint32 bits = 0;
	static_assert (sizeof (bits) == sizeof (parameters.gain));
	std::memcpy (&bits, &parameters.gain, sizeof (bits));
	return uint64 (bits) | (parameters.mute ? kMuteBit : 0) | (parameters.muteTaps ? kMuteTapsBit : 0);
}

KpxOpChannelVolumeSplitter::Parameters KpxOpChannelVolumeSplitter::unpack (uint64 word)
{
	Parameters parameters;
	const auto bits = static_cast<uint32> (word & 0xFFFFFFFFu);
	std::memcpy (&parameters.gain, &bits, sizeof (bits));
	parameters.mute = (word & kMuteBit) != 0;
	parameters.muteTaps = (word & kMuteTapsBit) != 0;
	return parameters;
}

template <class F> bool KpxOpChannelVolumeSplitter::change (F&& edit)
{
	// Main thread and the automation's real-time thread both write: each
	// change is made on the block it read, and made again when the other
	// writer came between.
	uint64 before = block.load (std::memory_order_acquire);
	for (;;)
	{
		Parameters next = unpack (before);
		edit (next);
		const uint64 after = pack (next);
		if (after == before)
			return false;
		if (block.compare_exchange_weak (before, after, std::memory_order_acq_rel, std::memory_order_acquire))
			return true;
	}
}

void KpxOpChannelVolumeSplitter::setParameters (const Parameters& parameters)
{
	if (block.exchange (pack (parameters), std::memory_order_acq_rel) != pack (parameters))
		noteCompactChange ();
}

void KpxOpChannelVolumeSplitter::setVolume (float gain)
{
	if (change ([gain] (Parameters& p) { p.gain = gain; }))
		noteCompactChange ();
}

void KpxOpChannelVolumeSplitter::setMute (bool on)
{
	if (change ([on] (Parameters& p) { p.mute = on; }))
		noteCompactChange ();
}

void KpxOpChannelVolumeSplitter::setMuteTaps (bool on)
{
	change ([on] (Parameters& p) { p.muteTaps = on; });
}

void KpxOpChannelVolumeSplitter::activate ()
{
	KpxOpChannelSplitter::activate ();
	currentVolume = getParameters ().gain;
}

void KpxOpChannelVolumeSplitter::resume ()
{
	KpxOpChannelSplitter::resume ();
	if (!isEnabled ())
		return;
	const Parameters now = getParameters ();
	currentVolume = now.gain;
	if (now.mute)
	{
		// A muted channel starts silent; with muteTaps its taps too.
		currentVolume = 0.f;
		if (now.muteTaps)
			for (int32 t = 0; t < tapCount; t++)
				runs[t].current = 0.f;
	}
}

void KpxOpChannelVolumeSplitter::scaleChannel (const float* in, float* out, const Glide& glide)
{
	kernels ()->splitScaled (blockSize, sliceSize, in, out, nullptr, glide.from, glide.step, nullptr, nullptr, 0);
}

bool KpxOpChannelVolumeSplitter::process ()
{
	if (!currentIo)
		return true;
	// Audio thread: no allocation, no lock, no system call. One read of the
	// whole block: gain and mutes of the same change.
	const Parameters now = getParameters ();
	const bool muted = now.mute;
	const bool tapsMuted = muted && now.muteTaps;
	const float target = muted ? 0.f : now.gain;
	const float step = sliceStep (currentVolume, target);
	auto scale = [this, step] (int32 c, float* const* list, const float* gains, const float* steps, int32 n) __attribute__ ((always_inline)) {
		if (!isLive (c))
			clearChannel (c, list, n);
		else if (isWanted (c) || n > 0)
			kernels ()->splitScaled (blockSize, sliceSize, input (c), output (c), list, currentVolume, step, gains,
			                         steps, n);
	};
	if (!tapsMuted)
		runBlockTaps (true, false, [&scale] (int32 c, const ChannelList& list) __attribute__ ((always_inline)) {
			scale (c, list.destinations, list.gains, list.steps, list.count);
		});
	else
	{
		// Muted with its taps: what still runs fades to silence.
		uint32 counter = 0;
		const bool taps = beginBlock (counter);
		LocalLists local;
		const TapLists lists = tapLists (local);
		for (int32 c = 0; c < walkChannels; c++)
			scale (c, lists.list, lists.gains, lists.steps, taps ? buildFadeOutList (c, lists) : 0);
		if (taps)
			finishTapsMuted (counter);
	}
	currentVolume = target;
	return true;
}

//------------------------------------------------------------------------
// KpxOpChannelVuVolumeSplitter
//------------------------------------------------------------------------

KpxOpChannelVuVolumeSplitter::KpxOpChannelVuVolumeSplitter (const char* text, int32 taps)
: KpxOpChannelVuSplitter (text, taps)
{
}

void KpxOpChannelVuVolumeSplitter::activate ()
{
	KpxOpChannelVuSplitter::activate ();
	currentVolume = targetVolume.load (std::memory_order_relaxed);
}

void KpxOpChannelVuVolumeSplitter::resume ()
{
	if (isEnabled ())
		currentVolume = targetVolume.load (std::memory_order_relaxed);
	KpxOpChannelVuSplitter::resume ();
}

bool KpxOpChannelVuVolumeSplitter::process ()
{
	if (!currentIo)
		return true;
	// Audio thread: no allocation, no lock, no system call.
	const bool meter = isMetering () && peakCount >= walkChannels;
	const float target = targetVolume.load (std::memory_order_relaxed);
	const float step = sliceStep (currentVolume, target);
	runBlockTaps (true, false, [this, meter, target, step] (int32 c, const ChannelList& list) __attribute__ ((always_inline)) {
		if (!isLive (c))
		{
			clearChannel (c, list.destinations, list.count);
			return;
		}
		float* in = input (c);
		float* out = output (c);
		if (meter)
		{
			float blockPeak = 0.f;
			primitives ()->scaleWithPeak (blockSize, in, in, &blockPeak, 1.f);
			publishPeak (c, blockPeak);
		}
		if (target != 1.f || currentVolume != 1.f || list.count > 0 || (isWanted (c) && out != in))
			kernels ()->splitScaled (blockSize, sliceSize, in, out, list.destinations, currentVolume, step, list.gains,
			                         list.steps, list.count);
	});
	currentVolume = target;
	return true;
}
