// The compact record step of a neutral mono input: while the input channel
// takes its lean pass straight into the recorder its main output alone
// feeds, and nothing else listens to the channel, a block is the device's
// input buffer copied into the record ring, its peak raised on the meter
// shown. Where units read the recorder's bus (the tracks that record and
// monitor the input), the block is also copied into the bus's output, as
// the walk's recorder leaves it, in the same pass as the peak; where those
// are all tracks' sources, which read the bus only while they monitor, the
// copy is left to them (the recorder holds the device buffer of the block,
// and the first that reads copies it in: KpxOpRecorder::completeOutput),
// so the bus is written only in a block somebody hears it. The step
// reads the device buffer and writes the ring (and the bus) itself; the
// channel object, its splitters, the device bus and the recorder's unit
// are not touched (they still run whenever anything else listens: a send,
// the fader, automation, an edit, a silent block where the channel has a
// silence tail or the silence flags are on).
//
// The step arms itself after a block the channel and its recorder ran
// their own way, from the channel's word on what that block did (the
// state it leaves is the one a compact block leaves), and runs while the
// root's step epoch is the one it armed under: every change of what it
// relies on (the fader, the mute, the meter, automation, a unit or graph
// edit) moves the epoch on (KpxProcessRoot::noteStepChange), so the next
// block runs the units' way again and arms anew. A graph edit that leaves
// the step's units as they were (not edited, no setting of theirs changed,
// the same form and links to the recorder) hands the step armed to the new
// step table (carryAcrossEdit, the buffers read anew): the first block
// after an edit elsewhere in the graph (a track made) records as the
// blocks before it did instead of running every input's units cold.
//
// Threads: made, bound, held and carried across an edit on the main thread
// while the graph is stopped;
// everything else runs on the audio thread (no allocation, no lock, no
// system call); countBlocks on any thread.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <atomic>

class KpxOpRecorder;
class KpxOpTiroxInputBus;
class KpxProcessChannel;
class KpxProcessRecorder;
class KpxProcessRoot;

/** One per input channel, owned by it; one cache line of its own. */
class alignas (64) KpxInputRecordStep final : public KpxCompactStep
{
public:
	explicit KpxInputRecordStep (KpxProcessChannel& channel) : channel (channel) {}

	/** The recorder unit the channel's main output alone feeds and the
	 * device bus at the head of the channel; disarms. Main thread, graph
	 * stopped. */
	void bind (KpxProcessRecorder& recorderUnit, KpxOpTiroxInputBus& deviceBus);

	/** The device buffer's block into the ring (with the recorder's gap,
	 * dropout and run bookkeeping) and, while units read the recorder, into
	 * its bus's output; its peak on the meters that metered when the step
	 * armed. A silent block (at most the channel's silence threshold) is
	 * written as the walk leaves it, +0 (a mark of silence in the ring
	 * where it can), where the channel has no silence tail and the
	 * silence flags are off; else false (the channel's
	 * silence tail counts it; the units' block then writes the bus again),
	 * as while not armed under this epoch. Audio thread: no allocation, no
	 * lock, no system call. */
	bool runCompact (uint32 epoch, int64 position) override;
	/** Arms when the channel's block went straight into the recorder with
	 * a signal (or silent, with the silence flags off) and nothing else
	 * listens to the channel
	 * (KpxProcessChannel::tookCompactBlock), taking the device buffer, the
	 * metered peaks of that block and, when units read the recorder (or a
	 * recorder child shares its buffer), the bus's output. The readers
	 * change only inside a graph edit, which moves the epoch on. Audio
	 * thread. */
	void noteUnitsRan (uint32 epoch) override;
	/** The recorder's writer lines, the step's counts and the meters'
	 * peaks (see the definition for why not the samples). */
	bool prefetchTargets () const override;
	/** Notes whether armed under the epoch, and the changes its channel and
	 * recorder unit counted so far. Main thread, graph stopped. */
	void noteEditBegins (uint32 epoch) override;
	/** Arms again under toEpoch when held at the edit's start (fromEpoch),
	 * neither unit changed since (KpxProcessUnit::countChanges), the
	 * recorder unit takes straight blocks and the channel keeps the compact
	 * form (KpxProcessChannel::keepsCompactForm); the device buffer, the
	 * readers and the meters taken anew. Main thread, graph stopped. */
	bool carryAcrossEdit (uint32 fromEpoch, uint32 toEpoch) override;

	/** Blocks the step wrote since the channel was made. Any thread. */
	int64 countBlocks () const { return blocks.load (std::memory_order_relaxed); }
	/** Of them, those that left the recorder bus's output to its readers
	 * (defersBus). Any thread. */
	int64 countDeferredBlocks () const { return deferredBlocks.load (std::memory_order_relaxed); }
	/** Of them, silent blocks written as the root's silence (+0). Any
	 * thread. */
	int64 countSilentBlocks () const { return silentBlocks.load (std::memory_order_relaxed); }
	bool isArmed () const { return armed; }
	/** What the fetch ahead of the next block names of the ring: from the
	 * place returned (null before the first block) on, bytes long. Audio
	 * thread, or any while no block runs (tests). */
	const float* getFetchAhead (int32& bytes) const
	{
		bytes = nextFetchBytes;
		return nextRing;
	}
	/** Armed to write the recorder bus's output too. Audio thread. */
	bool writesBus () const { return armed && output; }
	/** Armed to leave the recorder bus's output to its readers, which
	 * complete it before they read (KpxOpRecorder::completeOutput): every
	 * reader a track's channel whose source reads the recorder (and no
	 * recorder child). Audio thread. */
	bool defersBus () const { return armed && output && deferBus; }
	/** Process-wide: the bus's output left to such readers (the default) or
	 * written every block (a comparison for tests and benchmarks). Any
	 * thread; a step reads it as it arms. The program leaves it unset. */
	static void setDeferredOutputs (bool on);
	static bool isDeferredOutputs ();
	/** Process-wide: silent blocks kept in the ring as marks of silence
	 * (the default) or their +0 copied (a comparison for benchmarks). Any
	 * thread; a step reads it at each silent block. The program leaves it
	 * unset. */
	static void setSilenceMarks (bool on);

private:
	/** Takes the device buffer, the bus's output (with readers) and the
	 * meters, armed under the epoch; false where the device bus or the
	 * recorder is not in the form. */
	bool arm (uint32 epoch);
	/** Whether every reader of the recorder completes its output before it
	 * reads (defersBus). Audio thread, as it arms. */
	bool readersComplete () const;

	// Laid out as a block reads it: everything runCompact reads in the
	// first line (which the steps fetch eight steps ahead), the counts it
	// raises in the second (fetched with its targets, four ahead).
	bool armed = false;
	/** With output: its block deferred to the readers (defersBus). */
	bool deferBus = false;
	int8 peakCount = 0;
	/** The ring's log entry the next block stores (a hint for the fetch
	 * ahead, as the last block left it). */
	int8 nextEntry = 0;
	/** How much of the ring from nextRing on the fetch ahead names: the
	 * next block's bytes, at most kRingFetchBytes, never past the end of
	 * the ring's channel (a block across the end begins there). */
	int16 nextFetchBytes = 0;
	/** Silent blocks written as the root's silence (see runCompact): the
	 * channel has no silence tail. */
	bool silentTakes = false;
	uint32 armedEpoch = 0;
	int32 frames = 0;
	float* device = nullptr;
	KpxOpRecorder* recorder = nullptr;
	/** The recorder bus's output channel the readers read, or null. */
	float* output = nullptr;
	/** Where the ring's next block goes, as the last block left it (a
	 * hint for the fetch ahead; null before the first). */
	const float* nextRing = nullptr;
	/** The meters' peaks (the first in the first line, where one meter,
	 * the input's, is the rule). */
	std::atomic<float>* peaks[3] {};
	/** The recorder's root as the step armed (the second line, which the
	 * block writes anyway): the write reads none of the recorder's
	 * operator lines. */
	KpxProcessRoot* root = nullptr;
	std::atomic<int64> blocks {0};
	std::atomic<int64> deferredBlocks {0};
	std::atomic<int64> silentBlocks {0};
	// What the main thread's binding and edits use.
	KpxProcessChannel& channel;
	KpxProcessRecorder* recorderUnit = nullptr;
	KpxOpTiroxInputBus* deviceBus = nullptr;
	/** Armed as the graph edit under heldEpoch began; the channel's and
	 * the recorder unit's changes then. Main thread. */
	bool held = false;
	uint32 heldEpoch = 0;
	uint32 heldChanges[2] {};
};
