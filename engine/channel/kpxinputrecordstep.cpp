#include "engine/channel/kpxinputrecordstep.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/record/kpxoprecorder.h"

#include "engine/bus/kpxoptrack.h"

#include "optimaudio/staticchannelsplitter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
std::atomic<bool> sDeferredOutputs {true};
std::atomic<bool> sSilenceMarks {true};
/** The most of the ring's block the fetch ahead names (16 lines: a
 * block of 256 frames). */
constexpr int32 kRingFetchBytes = 1024;
} // namespace

void KpxInputRecordStep::setDeferredOutputs (bool on)
{
	sDeferredOutputs.store (on, std::memory_order_relaxed);
}

bool KpxInputRecordStep::isDeferredOutputs ()
{
	return sDeferredOutputs.load (std::memory_order_relaxed);
}

void KpxInputRecordStep::setSilenceMarks (bool on)
{
	sSilenceMarks.store (on, std::memory_order_relaxed);
}

void KpxInputRecordStep::bind (KpxProcessRecorder& unit, KpxOpTiroxInputBus& bus)
{
	// Another pair is no step carried across the edit.
	if (&unit != recorderUnit || &bus != deviceBus)
		held = false;
	recorderUnit = &unit;
	recorder = unit.getRecorder ();
	deviceBus = &bus;
	armed = false;
}

bool KpxInputRecordStep::runCompact (uint32 epoch, int64 position)
{
	if (!armed || epoch != armedEpoch)
		return false;
	// The peak by the splitters' own kernel, so the meter and the silence
	// test see what the walk's do; it copies bit for bit, so with readers
	// the bus's output gets the block on the way (what the lean pass hands
	// the walk's recorder), else nothing is written (output = input).
	// Readers that complete the output before they read (tracks, which
	// read it only while they monitor) get it from the device's buffer
	// then, the same samples in the same block: most blocks nobody hears
	// the input, and the bus's lines are not written.
	// Most blocks nobody hears (no output, or one deferred): the peak
	// alone, no copy nor split asked.
	OptChannelSplitter* const splitter = StaticOptChannelSplitter::Instance ();
	float peak = 0.f;
	if (output && !deferBus)
		splitter->splitWithPeak (frames, frames, device, output, nullptr, nullptr, nullptr, 0, &peak);
	else
		peak = splitter->peakOf (frames, device, 0.f);
	// A silent block: the channel clears its source's block before its
	// lean pass reads it, so the walk leaves +0 in the ring and the bus and
	// raises no meter (peaks are never below +0). Where its silence tail
	// is none and the silence flags are off (silentTakes, the flags read
	// each block), that block counts nothing on the channel either: the
	// step writes the root's silence (+0, the clear's bits) in its place.
	// Otherwise the channel's own pass counts it towards its tail.
	const bool silent = !(peak > KpxProcessChannel::kSilenceThreshold);
	if (silent && (!silentTakes || KpxProcessChannel::isSilenceFlagsActive ()))
		return false;
	const float* const block = silent ? root->getSilenceBuffer () : device;
	if (silent && output && !deferBus)
		std::memcpy (output, block, sizeof (float) * size_t (frames));
	if (output && deferBus)
	{
		recorder->deferOutput (block);
		deferredBlocks.store (deferredBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	}
	if (!silent)
		for (int32 m = 0; m < peakCount; m++)
			KpxOpChannelVuSplitter::raisePeak (*peaks[m], peak);
	else
		silentBlocks.store (silentBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	// The device bus copies at gain 1 and the lean pass copies: the ring gets
	// the device's samples bit for bit either way.
	// The block's position as the steps read it for every step (the
	// device thread's, which the recorder's unit would give).
	// A silent block is the root's silence: the ring keeps it as a mark
	// of silence where it can (an idle input writes no sample line).
	const bool mark = silent && sSilenceMarks.load (std::memory_order_relaxed);
	nextRing = recorder->writeArmedBlock (block, position, *root, frames, mark);
	nextEntry = int8 (recorder->nextLogEntry ());
	// The fetch ahead names the next block's lines up to the channel's
	// end, never past it: the block across the end goes on at the
	// ring's start, and past the end lies the next ring's memory. After a
	// silent block none: the next is most likely silent as well.
	const int32 ahead =
	    mark ? 0 : std::min (recorder->getRing ().framesBeforeEnd (nextRing), frames) * int32 (sizeof (float));
	nextFetchBytes = int16 (std::min (ahead, kRingFetchBytes));
	blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

void KpxInputRecordStep::noteUnitsRan (uint32 epoch)
{
	armed = false;
	output = nullptr;
	if (channel.tookCompactBlock ())
		arm (epoch);
}

void KpxInputRecordStep::noteEditBegins (uint32 epoch)
{
	held = armed && armedEpoch == epoch && recorderUnit;
	heldEpoch = epoch;
	heldChanges[0] = channel.countChanges ();
	heldChanges[1] = recorderUnit ? recorderUnit->countChanges () : 0;
}

bool KpxInputRecordStep::carryAcrossEdit (uint32 fromEpoch, uint32 toEpoch)
{
	// Held under this edit's epoch (a step left out of a table keeps an
	// older one), neither unit edited nor changed meanwhile, the channel's
	// form and links as its last block found them: the edit's resolution
	// of the buffers is read anew below, as a block of the units would.
	const bool carried = held && heldEpoch == fromEpoch && recorderUnit && recorder &&
	                     heldChanges[0] == channel.countChanges () && heldChanges[1] == recorderUnit->countChanges () &&
	                     recorderUnit->takesStraightBlocks () && channel.keepsCompactForm (*recorder);
	held = false;
	armed = false;
	output = nullptr;
	return carried && arm (toEpoch);
}

bool KpxInputRecordStep::arm (uint32 epoch)
{
	if (!recorder || !deviceBus || !recorder->hasRing ())
		return false;
	float* const* in = deviceBus->getInputs (0);
	if (!in || !in[0] || deviceBus->getInputChannels () != 1 || deviceBus->getOutputChannels () != 1 ||
	    !deviceBus->getInputLiveAt (0, 0) || !deviceBus->getOutputWantedAt (0, 0) || !deviceBus->isEnabled () ||
	    !deviceBus->isConnected ())
		return false;
	// Readers of the recorder (the tracks' sources, a recorder child that
	// points at the bus's buffers) read its output: the step writes it.
	if (recorderUnit->getOutputUnitCount () != 0 || recorder->countChildren () != 0)
	{
		float* const* bus = recorder->getOutputs (0);
		if (!bus || !bus[0] || recorder->getChannelCount () != 1)
			return false;
		output = bus[0];
		deferBus = isDeferredOutputs () && readersComplete ();
	}
	root = recorder->getProcessRoot ();
	if (!root)
		return false;
	device = in[0];
	frames = recorder->getBlockSize ();
	peakCount = int8 (channel.collectMeteredPeaks (peaks, 3));
	// Silent blocks too where the channel's would count nothing: no
	// silence tail (a graph edit that changes it moves the epoch on), and
	// the root's silence as long as a block.
	silentTakes = channel.getSilenceTailBlocks () == 0 && root->getSilenceBuffer () && root->getBlockSize () >= frames;
	nextRing = nullptr;
	nextFetchBytes = 0;
	nextEntry = int8 (recorder->nextLogEntry ());
	armedEpoch = epoch;
	armed = frames > 0;
	return armed;
}

bool KpxInputRecordStep::readersComplete () const
{
	// A recorder child points its buffers at the bus's output and is read
	// without a call: only tracks' sources reading the recorder itself,
	// which complete it in copyInput. (The readers change only inside a
	// graph edit, which moves the epoch on: the step arms anew after it.)
	if (recorder->countChildren () != 0 || recorderUnit->getOutputUnitCount () == 0)
		return false;
	for (int32 i = 0; i < recorderUnit->getOutputUnitCount (); i++)
	{
		auto* reader = FCast<KpxProcessChannel> (recorderUnit->getOutputUnit (i));
		auto* track = reader ? FCast<KpxOpTrack> (reader->getSource ()) : nullptr;
		if (!track || track->getRecorder () != recorder)
			return false;
	}
	return true;
}

bool KpxInputRecordStep::prefetchTargets () const
{
	// The recorder's lines: the device buffer was written by
	// the driver just before the block and the bus's output is written by
	// the step every block, both near; fetching their eight lines as well
	// cost more than it saved (RecordScaleProgram, 256 takes at 64 frames:
	// the audio thread 0.125 to 0.133 CPU-s/s against 0.131 to 0.150 with
	// them, 0.148 to 0.172 with nothing fetched, in turn in one sitting).
	// With them the step's counts (its second line) and the meters' peaks,
	// a line each of its own that every block raises, and the ring's lines
	// the block writes (where the last block left the ring: the lines the
	// write fetched then are long evicted by the next cycle).
	if (!armed)
		return false;
	recorder->prefetchWriteLines (nextEntry);
	__builtin_prefetch (reinterpret_cast<const char*> (this) + 64, 1);
	for (int32 m = 0; m < peakCount; m++)
		__builtin_prefetch (peaks[m], 1);
	if (const char* const ring = reinterpret_cast<const char*> (nextRing))
		for (int32 at = 0; at < nextFetchBytes; at += 64)
			__builtin_prefetch (ring + at, 1);
	return true;
}
