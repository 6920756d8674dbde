#include "engine/record/kpxoprecorder.h"

#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "optimaudio/staticaudioprimitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The registry makes recorders empty by name: one that may own a ring, and a
// child without one.
DEFINE_FCLASS (KpxOpRecorder, &KpxOpBus::metaClass, 0);
DEFINE_FCLASS (KpxOpRecorderChild, &KpxOpRecorder::metaClass, 0);

//------------------------------------------------------------------------
// KpxOpRecorder
//------------------------------------------------------------------------

KpxOpRecorder::KpxOpRecorder (const char* name, int32 busType, bool withoutRing)
: KpxOpBus (name, busType), mayOwnRing (!withoutRing)
{
	if (mayOwnRing && KpxEngineEnvironment::current ().hasEngineDevice ())
	{
		ringFrames = computeRingFrames (KpxEngineEnvironment::current ().getPreRecordSeconds (), sampleRate, blockSize);
		allocateRing ();
	}
}

KpxOpRecorder::KpxOpRecorder (CopyTag tag, const KpxOpRecorder& other)
: KpxOpBus (tag, other),
  ringFrames (other.ringFrames),
  ringChannels (other.ringChannels),
  ringBytes (other.ringBytes),
  mayOwnRing (other.mayOwnRing),
  writtenEnd (other.writtenEnd)
{
	ring.copyFrom (other.ring);
}

KpxOpRecorder* KpxOpRecorder::clone () const
{
	return new KpxOpRecorder (CopyTag (), *this);
}

KpxOpRecorder::~KpxOpRecorder ()
{
	ring.release ();
}

int32 KpxOpRecorder::computeRingFrames (double preRecordSeconds, double rate, int32 blockSize)
{
	// The writer starts a take the pre-record behind the device; the slack
	// past it is its time to catch up. Half a second of it (the former size
	// past a long pre-record) lost takes whenever the writer stood still a
	// moment on a busy machine.
	const double seconds = std::clamp (preRecordSeconds, 0.0, getMaxPreRecordSeconds ()) + kWriterSlackSeconds;
	double frames = 2.0 * std::max (blockSize, 0) + std::trunc (seconds * std::max (rate, 0.0));
	return frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32> (frames);
}

void KpxOpRecorder::reserveRings (int32 count, int32 channels, double rate, int32 blockSize)
{
	if (!KpxEngineEnvironment::current ().hasEngineDevice ())
		return;
	const int32 frames = computeRingFrames (KpxEngineEnvironment::current ().getPreRecordSeconds (), rate, blockSize);
	KpxRecordRing::reserveStorage (channels, frames, std::max (blockSize, 1), count);
}

void KpxOpRecorder::activate ()
{
	KpxOpBus::activate ();
	if (mayOwnRing && KpxEngineEnvironment::current ().hasEngineDevice ())
	{
		ringFrames = computeRingFrames (KpxEngineEnvironment::current ().getPreRecordSeconds (), sampleRate, blockSize);
		allocateRing ();
	}
	// Nothing recorded before a stop of processing can be read afterwards.
	ring.clear ();
	seenLostFrames = -1;
	seenRestarts = -1;
	writtenEnd = -1;
}

void KpxOpRecorder::setProcessMode (int32 mode)
{
	const bool wasOffline = getProcessMode () == 2;
	KpxOpBus::setProcessMode (mode);
	// Called inside the root's edit: the unit does not process. Told as a
	// device dropout, the device frames the clock skipped while the engine
	// rendered put a notice of lost samples over the first take after a
	// mixdown, and its pre-record reached back before it.
	if (wasOffline != (mode == 2))
		beginHistoryAnew ();
}

void KpxOpRecorder::updateRingSize ()
{
	if (!mayOwnRing || !KpxEngineEnvironment::current ().hasEngineDevice ())
		return;
	ringFrames = computeRingFrames (KpxEngineEnvironment::current ().getPreRecordSeconds (), sampleRate, blockSize);
	allocateRing ();
}

void KpxOpRecorder::setEnabled (bool flag)
{
	if (flag == isEnabled ())
		return;
	KpxOpBus::setEnabled (flag);
	allocateRing ();
}

void KpxOpRecorder::allocateRing ()
{
	if (!mayOwnRing)
		return;
	const int64 size = static_cast<int64> (ringChannels) * ringFrames * static_cast<int64> (sizeof (float));
	const int32 bytes = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32> (size);
	const bool enabled = isEnabled ();
	// The run log holds a run for every block of the ring: a new block size
	// sizes it again.
	const int32 runBlock = std::max (blockSize, 1);
	// Nothing changes: the ring keeps what it holds (a take's pre-record).
	// Emptied at every such call, the input's recorder set up again for an
	// unchanged input (a routing refresh, the pre-record set to its own
	// value) cost every take of that input its history.
	if (bytes == ringBytes && enabled == ring.hasRing () && (!enabled || ring.getRunLogBlock () == runBlock))
		return;
	ring.release ();
	ringBytes = 0;
	if (enabled)
	{
		// A failed allocation keeps the requested size: writes then do nothing.
		ringBytes = bytes;
		if (bytes > 0 && bytes == size)
			ring.allocate (ringChannels, ringFrames, runBlock);
	}
	resetBlockLog ();
}

bool KpxOpRecorder::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	ASpeakerArrangement before;
	if (const ASpeakerArrangement* current = getOutputConnection (0))
		before.assign (*current);
	bool done = KpxOpBus::applyArrangements (input, output);
	ringChannels = outputChannels;
	// Other speakers in the same number of channels: what the ring holds
	// belongs to the old ones.
	if (const ASpeakerArrangement* now = getOutputConnection (0); !now || !before.equals (*now))
		resetBlockLog ();
	allocateRing ();
	return done;
}

bool KpxOpRecorder::resolveBuffers (KpxBufferPool* pool)
{
	deferredOutput = nullptr;
	bool done = KpxOpBus::resolveBuffers (pool);
	// Recorder children point at these buffers: they resolve after them.
	for (int32 i = 0; i < countChildren (); i++)
		if (getChild (i)->isTypeOf (KpxOpRecorderChild::kFClassName))
			static_cast<KpxOpRecorderChild*> (getChild (i))->resolveBuffers (pool);
	return done;
}

float* KpxOpRecorder::getChannelBuffer (int32 index) const
{
	float* const* out = getOutputs (0);
	if (!out || index < 0 || index >= outputChannels)
		return nullptr;
	return out[index];
}

bool KpxOpRecorder::process ()
{
	deferredOutput = nullptr;
	// Nothing fed: the output cleared to +0, which the ring keeps as a
	// mark of silence rather than copying it (a stereo take of an idle
	// source writes no sample line).
	const bool cleared = !KpxOpBus::process ();
	if (cleared)
		clearOutputs ();
	// A block without a sender's share is not what was played: it is left
	// out of the ring (the next block written reports the gap), never kept
	// as if it were whole.
	if (countMissedSenders () == 0)
		writeBlock (cleared);
	return true;
}

void KpxOpRecorder::completeDeferredOutput ()
{
	// The device's samples of this block, as the step's peak kernel would
	// have copied them (bit for bit). Audio thread: no allocation, no lock,
	// no system call.
	float* const* out = getOutputs (0);
	if (out && out[0] && outputChannels == 1 && blockSize > 0)
		std::memcpy (out[0], deferredOutput, size_t (blockSize) * sizeof (float));
	deferredOutput = nullptr;
}

void KpxOpRecorder::collectPrefetchLines (KpxProcessUnit& unit) const
{
	KpxOpBus::collectPrefetchLines (unit);
	unit.addPrefetchLines (&ring, std::min<size_t> (sizeof (ring), 1024));
}

void KpxOpRecorder::writeBlockFrom (const float* const* channels)
{
	// The position of this block: a worker may run it behind the callback.
	writeBlockAt (channels, getBlockPosition ());
}

const float* KpxOpRecorder::writeBlockAt (const float* const* channels, int64 start)
{
	if (!root)
		return nullptr;
	return writeAt (channels, outputChannels, blockSize, start, *root);
}

const float* KpxOpRecorder::writeAt (const float* const* channels, int32 count, int32 frames, int64 start,
                                     KpxProcessRoot& blockRoot, bool fetchAhead, bool silent)
{
	if (!ring.hasRing ())
		return nullptr;
	// The clock with its tie: a take is placed only by a block of the tie
	// its punch-in time belongs to. The root's facts of the block in one
	// call: every input's recorder asks them every block.
	const bool offline = blockRoot.isOffline ();
	KpxProcessRoot::BlockFacts facts;
	if (offline)
	{
		facts.clock = blockRoot.getSamplePosition ();
		facts.lostFrames = seenLostFrames;
	}
	else
	{
		blockRoot.readBlockFacts (facts);
		if (!facts.clockValid)
			facts.clock = -1;
	}
	const int64 clock = facts.clock;
	const uint32 tie = facts.tie;

	// A dropout: the device skipped frames since this recorder's last block.
	int64 lost = 0;
	const int64 lostTotal = facts.lostFrames;
	if (seenLostFrames >= 0 && lostTotal > seenLostFrames)
	{
		lost = lostTotal - seenLostFrames;
		dropouts.fetch_add (1, std::memory_order_release);
		KpxEngineEnvironment::current ().reportRecordDropout (start, lost);
	}
	seenLostFrames = lostTotal;
	// A restart of the device's stream since the last block, as the device
	// layer marked it: the run after it begins the input's history anew (a
	// take across it holds the frames its jump skipped as silence).
	bool afterRestart = false;
	if (!offline)
	{
		if (seenRestarts >= 0 && facts.restarts != uint32 (seenRestarts))
		{
			afterRestart = true;
			lost += std::max<int64> (facts.restartFrames - seenRestartFrames, 0);
		}
		seenRestarts = facts.restarts;
		seenRestartFrames = facts.restartFrames;
	}
	if (!channels)
		return nullptr;
	// A jump of engine time since the last block written: processing stood
	// still (a graph edit: the jump is exactly the frames the device delivered
	// meanwhile) or blocks were left out. The ring starts a new run there;
	// the frames are counted and reported as a gap.
	if (writtenEnd >= 0 && start > writtenEnd)
	{
		const int64 jumped = start - writtenEnd;
		gaps.fetch_add (1, std::memory_order_release);
		gapFrames.fetch_add (jumped, std::memory_order_release);
		KpxEngineEnvironment::current ().reportRecordGap (start, jumped);
	}
	writtenEnd = start + frames;
	return silent ? ring.writeSilence (channels, count, frames, start, clock, lost, tie, afterRestart, fetchAhead)
	              : ring.write (channels, count, frames, start, clock, lost, tie, afterRestart, fetchAhead);
}

bool KpxOpRecorder::getRecordedRange (int64& start, int32& length)
{
	return ring.getRecordedRange (start, length);
}

bool KpxOpRecorder::readRecorded (int64 start, int32 frames, float* destination, const int32* map, int32 mapCount)
{
	return readFrames (start, frames, destination, map, mapCount) == KpxRecordRing::kReadOk;
}

KpxRecordRing::ReadResult KpxOpRecorder::readFrames (int64 start, int32 frames, float* destination, const int32* map,
                                                     int32 mapCount)
{
	const int32 channels = std::min (map ? mapCount : ringChannels, outputChannels);
	return ring.read (start, frames, destination, std::max (channels, 0), map);
}

bool KpxOpRecorder::getPositionOffset (int64& offset, uint32& clockTie)
{
	return ring.getPositionOffset (offset, clockTie);
}

bool KpxOpRecorder::findRun (int64 position, KpxRecordRing::Run& run)
{
	return ring.findRun (position, run);
}

int64 KpxOpRecorder::toHeldRunPosition (int64 position)
{
	return ring.toHeldRunPosition (position);
}

int64 KpxOpRecorder::findHeldStart (int64 notBefore)
{
	return ring.findHeldStart (notBefore);
}

int64 KpxOpRecorder::countLostFrames (int64 from, int64 to)
{
	return ring.countLostFrames (from, to);
}

KpxOpRecorder* KpxOpRecorder::createChildBus (KpxProcessNode* owner, const ASpeakerArrangement& requested)
{
	ASpeakerArrangement shared;
	requested.intersect (getOutputBus (0)->getArrangement (), shared);
	// Adding sorts the speakers; the child keeps the order it was asked for.
	for (int32 i = 0, placed = 0; i < requested.countSpeakers (); i++)
		if (shared.hasSpeaker (requested.getSpeakerType (i)))
			shared.moveSpeaker (requested.getSpeakerType (i), placed++);
	// None of the speakers asked for is the recorder's: a child of no channel
	// would be an input that records and monitors nothing, the track on it
	// told of nothing. Refused, as a bus refuses a child of none of its own.
	if (shared.countSpeakers () == 0)
		return nullptr;
	auto* child = new KpxOpRecorderChild ("recorder child");
	child->applyArrangements (shared, shared);
	// Shaping a bus sorts its speakers: the child keeps the order asked for.
	child->setInputArrangement (0, shared);
	child->setOutputArrangement (0, shared);
	addChild (child);
	return child;
}

//------------------------------------------------------------------------
// KpxOpRecorderChild
//------------------------------------------------------------------------

KpxOpRecorderChild::KpxOpRecorderChild (const char* name) : KpxOpRecorder (name, kRecorderBusType, true) {}

KpxOpRecorder* KpxOpRecorderChild::getRecorder () const
{
	return parent && parent->isTypeOf (KpxOpRecorder::kFClassName) ? static_cast<KpxOpRecorder*> (parent) : nullptr;
}

bool KpxOpRecorderChild::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	KpxOpRecorder* recorder = getRecorder ();
	const ASpeakerArrangement& mine = getOutputBus (0)->getArrangement ();
	float** own = (*currentOutputs)[0];
	for (int32 i = 0; own && i < mine.countSpeakers (); i++)
	{
		int32 index = recorder ? recorder->getOutputBus (0)->getArrangement ().indexOfSpeaker (mine.getSpeakerType (i)) : -1;
		float* const* theirs = recorder ? recorder->getOutputs (0) : nullptr;
		own[i] = index >= 0 && theirs ? theirs[index] : silenceBuffer ();
		outputWanted[0][i] = index >= 0 && recorder->getOutputWantedAt (0, index) ? 1 : 0;
	}
	return true;
}

bool KpxOpRecorderChild::getRecordedRange (int64& start, int32& length)
{
	KpxOpRecorder* recorder = getRecorder ();
	return recorder && recorder->getRecordedRange (start, length);
}

bool KpxOpRecorderChild::getPositionOffset (int64& offset, uint32& clockTie)
{
	KpxOpRecorder* recorder = getRecorder ();
	return recorder && recorder->getPositionOffset (offset, clockTie);
}

bool KpxOpRecorderChild::findRun (int64 position, KpxRecordRing::Run& run)
{
	KpxOpRecorder* recorder = getRecorder ();
	return recorder && recorder->findRun (position, run);
}

int64 KpxOpRecorderChild::toHeldRunPosition (int64 position)
{
	KpxOpRecorder* recorder = getRecorder ();
	return recorder ? recorder->toHeldRunPosition (position) : position;
}

int64 KpxOpRecorderChild::findHeldStart (int64 notBefore)
{
	KpxOpRecorder* recorder = getRecorder ();
	return recorder ? recorder->findHeldStart (notBefore) : KpxRecordRing::kNothingHeld;
}

int64 KpxOpRecorderChild::countLostFrames (int64 from, int64 to)
{
	KpxOpRecorder* recorder = getRecorder ();
	return recorder ? recorder->countLostFrames (from, to) : 0;
}

KpxRecordRing::ReadResult KpxOpRecorderChild::readFrames (int64 start, int32 frames, float* destination,
                                                          const int32* map, int32 mapCount)
{
	KpxOpRecorder* recorder = getRecorder ();
	if (!recorder)
		return KpxRecordRing::kReadNoData;
	// The parent's channel of every speaker of the child, in the child's order.
	const ASpeakerArrangement& mine = getOutputBus (0)->getArrangement ();
	const ASpeakerArrangement& theirs = recorder->getOutputBus (0)->getArrangement ();
	int32 composed[64];
	const int32 count = std::min (map ? mapCount : mine.countSpeakers (), 64);
	for (int32 i = 0; i < count; i++)
	{
		const int32 own = map ? map[i] : i;
		if (own < 0 || own >= mine.countSpeakers ())
			return KpxRecordRing::kReadNoData;
		composed[i] = theirs.indexOfSpeaker (mine.getSpeakerType (own));
	}
	return recorder->readFrames (start, frames, destination, composed, count);
}
