// The mix record of a channel playing its track from disk: while the
// channel takes its lean pass with the fader settled (a constant gain, no
// glide, no automation), nothing but its main output listens and that
// output goes into a bus that mixes, the channel's block is its track's
// block read out of the time buffer, times the gain, its peaks raised on
// the meters shown, added into the bus's channels: one pass over the ring's
// samples, no copy into the track's buffer, the splitters' or the main
// output's, no sender queue, no gather.
//
// The record holds what that pass touches (the track, the gain, the bus
// channels the main output feeds, the meters' peaks), one record per
// channel, taken from the channel's own block: it arms after a block the
// channel ran its own way left it in that form (KpxProcessChannel::
// tookMixForm), and runs while the root's step epoch is the one it armed
// under. Every change of what it relies on (the fader, the mute, the
// meters, automation, a unit or graph edit) moves the epoch on, so the
// next block runs the channel's way again and arms anew.
//
// A block runs in two steps. At the channel's place in the schedule the
// record only notes the block as due (runCompact). The bus the main output
// feeds mixes it at the sender's place in its list (mixInto), so the sum
// keeps the order and the roundings of the bus's own sum of its senders'
// blocks: the same samples bit for bit. What the pass does not cover (a
// block the time buffer does not hold whole, a crossfade under way,
// monitoring or a switch asked for, a scrub, a denormal or non-number
// where the track looks) is left to the channel: the bus runs
// the channel's block there and then (runUnits) and takes it from the
// queue as ever. Nothing else reads the channel's block in between (the
// main output is its only output), so its place in the block changes
// nothing. A block the record noted but no bus mixed (the bus did not run)
// disarms it: the next block is the channel's.
//
// A silent block (a track with nothing on it there, an armed track that
// does not monitor: the time buffer holds the loader's silence and says
// so, or the samples stay below the channel's threshold) is the record's
// too: the channel's own block would clear it and hand zeros on, so the
// record reads no sample, raises no meter (a zero raises no peak) and
// writes the bus channels only where it is their first sender; where it
// is not, the one thing its zeros change (a -0 sum becomes +0) is done by
// the bus once after its last sender (mixInto's zeroAdds). Through the
// panner the device's settled block is still asked for, or its held gains
// taken, as for a block with a signal.
// A block of the loader's silence leases the stretch of silence ahead
// from the time buffer (KPXTimeBuffer::leaseSilence): the next blocks in
// it ask the track's switch words, the clock and the buffer's count of
// remaps alone (leaseCovers), not the stream, the slot or the ring.
//
// The bus's pass (mixPass, from mixRun): where records in a row are on
// frames leases, their blocks are checked side by side first (the track's
// switch words, the clock once for the run, the lease's read; through a
// panner its gains too, held or passed by the device, after one look at
// the block's peak and whether it is finite, as mixInto asks them before
// anything is written), then mixed in the senders' order; records with the
// same routes, scaling and panning (mono or stereo, mono through the
// panner, into bus channels earlier senders wrote or not, blocks across
// the ring's end too) go through one loop over the frames a route
// (mixGroup: the sum read and written once for the group, each record's
// samples, fader products or panned products added in turn and, but
// panned, its input's peak taken in the same loop), the others through
// their own block. The sums and meters are each record's own bit for bit;
// a record the checks refuse is left untouched for its own block, and one
// whose panner's device does not pass the block (an edit queued, a pan
// moving over its ramp, a non-number) runs the channel's block there.
// What the pass reads of a record lies in the bus's array of pass slots
// (PassSlot, one per sender, in the senders' order): the lease, the
// latency and block, the gain, the routes, the meters' peaks, the quiet
// look's count, filled from the record where its change count
// (passChanges, moved by every change of what a slot holds: arm, disarm,
// a lease taken, followed or given up, new gains held) is not the slot's.
// A block of the pass then reads the record's first line (due, the change
// count) and its pass line (the pass's counts), the slot's lines, the time
// buffer's cursor, the meters' peaks and the samples; a block of the
// steady pass at unity the record's first line alone (its counts lie
// there, beside the due word the channel's step wrote in the same block).
//
// A mono channel whose main output carries a panner (every channel into a
// stereo bus) takes its lean pass up to the main output; its record arms
// from that block too, the output splitter right behind the panner. Each
// block the record asks the panner's device whether its next block would
// be the settled one (nothing handed over: no queued edit, no automation
// to read) and for its two gains (KpxOpEffect::passSettledMonoBlock, which
// counts the block as the device's): the bus channels get the sample times
// the fader, times each gain, the panner's products bit for bit, the output
// splitter's meters their peaks. A pan moved from the main thread queues an
// edit: that block is the channel's (the panner's full block takes the
// edit and ramps), and the record arms again after it.
// The gains of a block the device passed are held where its client allows
// it (KpxOpEffect::holdsSettledMonoGains: nothing but its own changes can
// end its settled blocks): the next blocks are mixed with them, the device
// not asked, while the operator's count of settled changes stays where it
// was before that block was passed (KpxOpEffect::getSettledChanges: a
// queued edit, the relay taken from the main thread, processing stopped
// or started move it on). The held blocks are counted on the operator's
// line (countHeldBlock) and the device takes them into its own counts at
// its next block; those of the steady pass on the record's first line
// instead (heldTally, which the operator links as the record starts to
// hold its gains and adds in wherever it counts its own: no line of the
// operator's is read or written by a steady block). The link is cut,
// what the tally counted since the device's last take moved onto the
// operator's own count, before the operator leaves the channel's main
// output and before the record goes (cutHeldTally, while no block runs).
//
// A stereo channel whose main output's panner rests at a balance of unity
// (KpxProcessChannel::runRestingMainOutput, the fader at unity) arms its
// record from that block too (resting): the track's two channels go into
// the bus channels as they are, the three meters take the input's peaks,
// and each block, once the whole block is known finite, asks the panner's
// device for its settled block at rest (KpxOpEffect::
// passSettledIdentityBlock, which counts it as the device's): where the
// device refuses or a sample is not finite, the block is the channel's.
// The panner's rest is held as a mono record holds its gains (the device
// not asked while the operator's count of settled changes stays put, its
// blocks counted on the operator's line); the bus's pass, its steady pass
// and the silent pass take such records with the same looks.
//
// The handed form: a stereo channel past its resting panner whose track
// reads no time buffer straight (the mixer's player channel, whose source
// plays the previewer's feed) has no block the record could read at the
// bus. Its record arms in the handed form instead (armHanded, from a block
// the resting pass took): at the channel's step it lets the channel's
// units run (the source plays its block) and permits the channel to hand
// that block over (KpxProcessChannel::runHandedBlock): one look at both
// channels for their peaks, finiteness and signal, the meters raised (the
// one the meter point chose through its peaks' places, found as the record
// armed), the panner's held rest counted, the source's channels noted as
// due. The bus adds them at the sender's place (mixHanded, the same copy
// or add its queue's block gets, the same bits: the output splitter's
// copy is bit for bit the source). A block that is not finite, not a
// signal, not at rest or anything else the resting pass would not take
// runs the generic chain from the source's block on, through the queue.
//
// Threads: made with the channel on the main thread; armed, run and mixed
// on the audio thread that runs the root's steps alone (no allocation, no
// lock, no system call); the counts on any thread.
#pragma once

#include "engine/graph/kpxprocessnode.h"
#include "engine/operators/kpxheldtally.h"
#include "engine/record/kpxtimebuffer.h"

#include <atomic>

class KpxOpEffect;
class IAudioPlaybackStream;
class KpxOpTrack;
class KpxProcessChannel;
class KpxProcessRoot;
struct KpxDirectClock;

/** What the bus's pass reads of a mix record (KpxMixRecord), on the bus
 * (one per sender, in its senders' order: the array the pass walks),
 * filled from the record by the pass itself where the record's change
 * count is not the slot's (a slot made anew, serial 0, is always
 * refilled): filled whole on the one thread that reads it, so never torn.
 * Laid out as a block reads it: a steady block of a mono record through
 * its panner (the program's usual channel) reads the first two lines
 * alone: the lease, the latency, the meters' count of takes and the
 * look's count in the first; the buffer, the gain, the form's bits, the
 * routes, the shape (with the frames), the meters' floor, the held gains
 * and the first two peaks in the second. The third holds what the lead
 * of a run or the bus's pass alone reads (the other peaks, the panner,
 * the frames, the channels and the count of routes).
 * Made on the main thread with the bus's senders (no block running); read
 * and written by the audio thread that runs the bus alone. */
struct alignas (64) KpxMixPassSlot
{
	static constexpr int32 kRoutes = 4;
	static constexpr int32 kPeaks = 6;

	KPXTimeBuffer::FramesLease lease;
	int32 latency = 0;
	/** The meters' count of takes (KpxOpChannelVuSplitter::countPeakTakes)
	 * read before the steady pass's last raise of the slot's meters, and
	 * the input's peak of the largest block raised since (of its quietest
	 * channel; below 0: none): while the count stands there, a steady
	 * block whose input's peaks are no larger raises nothing its meters do
	 * not hold already (each meter's peak the input's or a product of it
	 * by the slot's gains, which the slot keeps while current, and a
	 * product rounds no larger input to a larger result), so it leaves the
	 * meters' lines alone. A cache of the pass's (mutable: the group's
	 * mix takes its slots as const). */
	mutable uint32 meterTakes = 0;
	/** The count of hand-overs the last block of the slot found (with
	 * quiet: the track and the buffer's count of remaps unchanged). */
	uint32 handOvers = 0;
	/** The record's passChanges the slot was filled under (0: empty). */
	uint32 serial = 0;

	KPXTimeBuffer* buffer = nullptr;
	KpxProcessRoot* root = nullptr;
	float gain = 1.f;
	int8 beforeCount = 0;
	int8 afterCount = 0;
	bool unity : 1 = false;
	/** The routes read distinct channels of the track into distinct
	 * bus channels (none a cleared channel's zeros): the block can go
	 * through a group. */
	bool groupable : 1 = false;
	/** A mono record through its main output's panner (panner): the
	 * routes take the panner's outputs, the last pannedCount peaks are the
	 * output splitter's, one a panner output. */
	bool panned : 1 = false;
	/** A stereo record past its main output's resting panner (resting):
	 * each block wholly finite and the panner's rest held, or asked. */
	bool resting : 1 = false;
	/** Of the first four peaks' places, a bit for each that lies on a
	 * line no place before it names (the first always): the fetches ahead
	 * name each line once (a mono record's peaks most often share lines:
	 * a panner's two outputs, and the places past the record's meters,
	 * which name its first again). */
	uint8 peakFetches : 4 = 0;
	bool quiet : 1 = false;
	/** The record's last block ended on a silence lease at unity: 1,
	 * through a panner (or at its rest) 2 (mixRun's fetches ahead name its
	 * first two lines alone, or three); else 0. */
	uint8 leased : 2 = 0;
	/** The output splitter's peaks of a panned record (0 or 2). */
	uint8 pannedCount : 2 = 0;
	int8 routeFrom[kRoutes] {};
	int8 routeTo[kRoutes] {};
	/** What a group asks to be alike (groupable, the scaling, the
	 * panning, the channels, the count of routes and the frames) in one
	 * word, 0 where the slot is not groupable (or its frames do not fit
	 * the word: kShapeFrames). */
	uint32 shape = 0;
	/** meterTakes's floor. */
	mutable float meterFloor = -1.f;
	/** The panner's held gains (or rest, 1 and 1) as the record held them
	 * when the slot was filled (holding new ones moves the change count):
	 * the steady pass's, whose record says only whether they are held. */
	float heldPan[2] {};
	std::atomic<float>* peaks[kPeaks] {};
	KpxOpEffect* panner = nullptr;
	int32 frames = 0;
	int8 channels = 0;
	int8 routeCount = 0;

	/** The most frames a groupable slot's shape holds. */
	static constexpr int32 kShapeFrames = (1 << 23) - 1;
};

/** One per process channel, owned by it. */
class alignas (64) KpxMixRecord final : public KpxDueStep
{
public:
	/** The most channels of a track the pass reads, and bus channels it feeds. */
	static constexpr int32 kMaxChannels = 2;
	static constexpr int32 kMaxRoutes = KpxMixPassSlot::kRoutes;

	explicit KpxMixRecord (KpxProcessChannel& channel) : channel (channel)
	{
		targetsFetchedElsewhere = true;
	}

	/** The most meters' peaks a block raises (three meters of two channels,
	 * or a panned mono channel's two meters and two panned). */
	static constexpr int32 kMaxPeaks = KpxMixPassSlot::kPeaks;
	using PassSlot = KpxMixPassSlot;

	// ---- KpxDueStep: the channel's place in the steps ----
	/** Armed under this epoch, and the last block it noted was mixed: notes
	 * this block as due for the bus (true: the channel's units do not run
	 * here). Audio thread. */
	bool runCompact (uint32 epoch, int64 position) override;
	/** Arms from the channel's word on the block it ran (tookMixForm). */
	void noteUnitsRan (uint32 epoch) override;
	/** Nothing: the bus fetches ahead what the block reads
	 * (prefetchSources); true while armed. */
	bool prefetchTargets () const override;

	// ---- the bus's side ----
	/** The bus's pass over a run of its senders' records, in the senders'
	 * order (records[0] on, at most count; null where a sender has none):
	 * one loop over the run, no call a record, the records a few ahead
	 * fetched (their lines, then what their blocks read). Each due
	 * record's block goes into the bus's outputs (channels of them): each
	 * bus channel the main output feeds gets the scaled samples written
	 * where its count is 0, added after its earlier senders' otherwise,
	 * and its count raised; the peaks raised. A silent block's +0 added to
	 * a channel below 64 sets its bit in zeroAdds instead: the bus adds +0
	 * to those channels once after its last sender. Stops at the first
	 * record that is null or not due at position, or whose block the pass
	 * does not cover (the channel's block then ran, runUnits, and its queue
	 * holds it): returns its index, the sender whose block the bus takes
	 * from its queue (count when the run mixed whole). slots (one per
	 * record, the bus's) hold what the pass reads of each record, and
	 * which records' last blocks ended on a silence lease at unity:
	 * those fetched ahead are their first two lines alone (through a
	 * panner three), all such a block reads. clock is the block's, taken by the first
	 * record that reads it (KpxOpTrack::beginDirectBlock). Audio thread: no
	 * allocation, no lock, no system call. */
	static int32 mixRun (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
	                     float* const* outputs, int32* counts, int32 channels, uint64& zeroAdds, KpxDirectClock& clock);
	/** Noted at this block position and not yet mixed. Audio thread. */
	bool isDueAt (int64 position) const { return due == position; }

	// ---- the handed form (see the notes above) ----
	/** The look at a handed block's two channels (frames each): their
	 * peaks (the largest magnitudes, as the output splitter's copy meters
	 * them) into peaks; true where every sample is finite and one of them
	 * exceeds the threshold (the bus's silence look finds a signal). Audio
	 * thread: no allocation, no lock, no system call. */
	static bool lookHanded (const float* const* from, int32 frames, float threshold, float* peaks);
	/** The look of lookHanded at channels blocks (one or two, frames
	 * each) without the threshold: their peaks into peaks, true where
	 * every sample is finite (the resting block's look before its copy:
	 * one pass for both). Audio thread: no allocation, no lock, no system
	 * call. */
	static bool peaksIfFinite (const float* const* from, int32 channels, int32 frames, float* peaks);
	/** The channel hands its block over: the source's two channels (as
	 * the form armed, handedSources), due at the block the step permitted.
	 * Audio thread. */
	void handBlock () { handedDue = handedAt; }
	/** The source's two channels the form armed with (the input
	 * splitter's, which stay while it holds: a buffer set changes only
	 * after a block that is not handed, which ends the form). Audio
	 * thread. */
	const float* const* handedSources () const { return handedFrom; }
	/** The peaks of the first of the channel's input, post and output
	 * splitters that meters every channel (the one the channel's meter
	 * point chose; those the output splitter's copy would raise), channel
	 * by channel, found as the form armed: the handed block raises them
	 * with no line of the splitter's read (a meter's setting moves the
	 * step epoch on, and its peaks stay until it is shaped anew, inside an
	 * edit). Null where none meters. Audio thread. */
	std::atomic<float>* const* handedPeakPlaces () const { return handedPeaks; }
	/** Which splitters after that first one (bits 0, 1, 2: input, post,
	 * output) meter every channel too, found as the form armed (none while
	 * one meter point is chosen). Audio thread. */
	uint8 handedMeterSet () const { return handedMeters; }
	/** A handed block due at this position, not yet mixed. Audio thread. */
	bool isHandedAt (int64 position) const { return handedDue == position; }
	/** The handed block into the bus's outputs (channels of them) at the
	 * sender's place, each route's bus channel written where its count is
	 * 0, added otherwise (the queue's block's way), its count raised:
	 * true where a route is live. Audio thread: no allocation, no lock, no
	 * system call. */
	bool mixHanded (float* const* outputs, int32* counts, int32 channels, int32 frames);
	/** The handed block goes unmixed (the bus does not read its queue). */
	void dropHanded () { handedDue = -1; }
	/** The link of the panner's operator to the record's held tally cut
	 * (its blocks not taken yet moved onto the operator's own count), the
	 * gains held no more: before the operator leaves the channel's main
	 * output and before the record goes. The main thread while no block
	 * runs. */
	void cutHeldTally ();
	/** Armed in the handed form. Any thread while no block runs. */
	bool isHandedArmed () const { return handedArmed; }
	/** The channel's block, now, as the steps would have run it, and the
	 * record armed again from it. Audio thread. */
	void runUnits ();
	/** The channel runs a block its own way (the steps arm the record
	 * again after it; a worker's block leaves it disarmed, so what that
	 * block changed, its silence count, is never passed over). Audio
	 * thread. */
	void disarm ()
	{
		compactArmed = false;
		due = -1;
		leaseBuffer = nullptr;
		framesBuffer = nullptr;
		notePassChange ();
	}

	/** Blocks mixed straight, and those of them off unity. Any thread. */
	int64 countBlocks () const
	{
		return blocks.load (std::memory_order_relaxed) + leasedBlocks.load (std::memory_order_relaxed) +
		       passMixed.load (std::memory_order_relaxed) + countSteady ();
	}
	int64 countScaledBlocks () const
	{
		return scaledBlocks.load (std::memory_order_relaxed) + passScaled.load (std::memory_order_relaxed) +
		       countSteady (2);
	}
	/** Of the panned blocks, those mixed with held gains. Any thread. */
	int64 countHeldBlocks () const { return heldBlocks.load (std::memory_order_relaxed) + countSteady (1); }
	/** Of the blocks mixed, the silent ones (no sample read). Any thread. */
	int64 countSilentBlocks () const
	{
		return silentBlocks.load (std::memory_order_relaxed) + leasedBlocks.load (std::memory_order_relaxed);
	}
	bool isArmed () const { return compactArmed; }
	/** Of the silent blocks, those mixed on a silence lease (the track's
	 * stream and time buffer not read). Any thread. */
	int64 countLeasedBlocks () const { return leasedBlocks.load (std::memory_order_relaxed); }
	/** Process-wide: silent blocks mixed on leases (the default) or each
	 * read from the time buffer (a comparison for tests and benchmarks).
	 * Any thread; the audio thread reads it once a record's block. The
	 * program leaves it unset: leases are on from the start, and only the
	 * mix record's tests and the engine's benchmarks turn them off to
	 * compare. */
	static void setSilenceLeases (bool on);
	static bool isSilenceLeases ();
	/** Of the blocks read from the time buffer, those found on a frames
	 * lease (no stream, slot or silence map asked). Any thread. */
	int64 countFramesLeasedBlocks () const
	{
		return framesLeasedBlocks.load (std::memory_order_relaxed) + passBlocks.load (std::memory_order_relaxed) +
		       countSteady ();
	}
	/** Process-wide: blocks with a signal read on frames leases (the
	 * default) or each by a direct read of its own (a comparison for tests
	 * and benchmarks). Any thread; the audio thread reads it once a
	 * record's block. The program leaves it unset: frames leases are on
	 * from the start, and only the mix record's tests and the engine's
	 * benchmarks turn them off to compare. */
	static void setFramesLeases (bool on);
	static bool isFramesLeases ();
	/** Of the blocks on a frames lease, those the bus's pass mixed (its
	 * checks side by side for a run of records, then their mixes). Any
	 * thread. */
	int64 countPassBlocks () const { return passBlocks.load (std::memory_order_relaxed) + countSteady (); }
	/** Of those, the blocks mixed in groups (mixGroup). Any thread. */
	int64 countGroupedBlocks () const { return passMixed.load (std::memory_order_relaxed) + countSteady (); }
	/** Process-wide: runs of frames-leased records mixed by the bus's pass
	 * (the default) or each record on its own (a comparison for tests and
	 * benchmarks). Any thread; the audio thread reads it once a run. The
	 * program leaves it unset: the pass is on from the start, and only the
	 * mix record's tests and the engine's benchmarks turn it off to
	 * compare. */
	static void setBusPasses (bool on);
	static bool isBusPasses ();
	/** Process-wide: runs of records whose last blocks in the bus's pass
	 * found them quiet checked and mixed by the steady pass (the default)
	 * or by the bus's pass (a comparison for tests and benchmarks). Any
	 * thread; the audio thread reads it once a run. The program leaves it
	 * unset: the steady pass is on from the start, and only the mix
	 * record's tests and the engine's benchmarks turn it off to compare. */
	static void setSteadyPasses (bool on);
	static bool isSteadyPasses ();
	/** Blocks the steady pass mixed, every record's, process-wide (it also
	 * counts them as the bus's pass's, countPassBlocks and
	 * countGroupedBlocks). Any thread. */
	static int64 countSteadyBlocks ();
	/** Process-wide: runs of records on their silence leases, nothing
	 * handed over since their last blocks, mixed by the silent pass (the
	 * default: mixLeasedSilence) or each record by its own block (a
	 * comparison for tests and benchmarks). Any thread; the audio thread
	 * reads it once a run. The program leaves it unset. */
	static void setSilentPasses (bool on);
	static bool isSilentPasses ();
	/** Blocks the silent pass mixed, every record's, process-wide (each
	 * also counted as the record's leased block). Any thread. */
	static int64 countSilentPassBlocks ();

private:
	/** The time buffer a block reads and its spans (kpxmixrecord.cpp). */
	struct Pass;
	/** The most records the bus's pass checks before it mixes them. */
	static constexpr int32 kPassRecords = 8;
	/** The bus's pass from records[0] on (at most count, the run's other
	 * arguments as mixRun's): first the checks of each record's block side
	 * by side (the track's switch words, the clock, the frames lease, off
	 * the record's pass slot; through a panner its gains, takePassPanner)
	 * for the records in a row that are due, on a frames lease and in the
	 * silent form, up to kPassRecords; then the mixes of those blocks in
	 * the senders' order, each the block mixInto would mix. Returns how
	 * many it mixed (0: records[0] is not in that form, or its lease does
	 * not hold the block; it is then left as it was, for mixInto; or its
	 * panner's device did not pass the block, whose channel's block then
	 * ran). Called where the run
	 * found the channels' silence flags off and frames leases on: no block
	 * of the pass is then the channel's. Audio thread: no allocation, no
	 * lock, no system call. */
	[[gnu::always_inline]] static inline int32 mixPass (KpxMixRecord* const* records, PassSlot* slots, int32 count,
	                                                    int64 position, float* const* outputs, int32* counts,
	                                                    int32 channels, uint64& zeroAdds, KpxDirectClock& clock,
	                                                    KPXTimeBuffer::DirectRun& run);
	/** The silent pass from records[0] on (at most count, the run's other
	 * arguments as mixRun's; their pass slots' word on the silence lease
	 * already says so): the records in a row that are due, on their
	 * silence lease, quiet under the count of hand-overs (nothing any other
	 * thread hands over changed since their last blocks), through no
	 * panner or with its gains held, whose blocks the lease holds: each
	 * block as mixInto's on the lease mixes it (the routes' zeros, the
	 * counts), in one loop with the run's questions (the clock, the count
	 * of hand-overs, the switches) asked once. A bus channel a record of
	 * the pass wrote first holds +0 throughout: the +0 the records after it
	 * add there changes nothing, so it sets no bit of zeroAdds. Returns how
	 * many it mixed (0: records[0] is not in that form; a record that is
	 * not stops the pass before it, untouched, for mixPass or mixInto).
	 * Audio thread: no allocation, no lock, no system call. */
	static int32 mixLeasedSilence (KpxMixRecord* const* records, int32 count, int64 position,
	                               float* const* outputs, int32* counts, int32 channels, uint64& zeroAdds,
	                               KpxDirectClock& clock);
	/** The steady pass from records[0] on (at most count, the run's other
	 * arguments as mixRun's), where records[0] is due, its slot current
	 * (filled under the record's change count), its last block quiet and
	 * groupable: one loop over the records in a row of
	 * records[0]'s shape, routes and frames whose slots are current and
	 * whose last blocks found them quiet under the count of hand-overs read
	 * now (so the track, the buffer's count of remaps and the form are not
	 * read: as mixPass with quiet), each block read off its lease, looked
	 * at (a plain last sample, a signal in its first samples; through a
	 * panner the block's peak and finiteness, then the gains its panner's
	 * last settled block left held), and mixed a
	 * group of kGroupRecords at a time as mixGroup mixes it: the checks of
	 * mixPass and mixGroup in one, asked once for the run where they are
	 * the run's (the clock, the count of hand-overs, the routes' bus
	 * channels). Returns how many it mixed (0: records[0] is not in that
	 * form; a record that is not is left as it was, for mixPass). Audio
	 * thread: no allocation, no lock, no system call. */
	static int32 mixSteady (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
	                        float* const* outputs, int32* counts, int32 channels, KpxDirectClock& clock,
	                        KPXTimeBuffer::DirectRun& run);
	/** mixSteady for records of kChannels channels (records[0]'s), through
	 * their panners with kPanned (mono records whose panners' gains are
	 * held: takeHeldGains). */
	template <int32 kChannels, bool kPanned>
	static int32 mixSteadyOf (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
	                          float* const* outputs, int32* counts, int32 channels, KpxDirectClock& clock,
	                          KPXTimeBuffer::DirectRun& run);
	/** The slot filled from the record where it was filled under another
	 * change count; false where the record is not in the pass's form (a
	 * frames lease, no silence lease, the silent form). Audio
	 * thread. */
	[[gnu::always_inline]] inline bool takeSlot (PassSlot& slot) const;
	/** The slot's filling from the record (takeSlot where the counts
	 * differ). Audio thread. */
	bool fillSlot (PassSlot& slot) const;
	/** The pass's check and read of this record's block off its slot: what
	 * readFramesLease finds, the record left as it was where the lease
	 * does not give the block (mixInto then asks again and gives it up).
	 * now: the count of hand-overs (countHandOvers) the pass read after
	 * the run's count-in; while it stays where the slot's last block found
	 * it (quiet), the track and the buffer's count of remaps are not read
	 * again (quiet: the slot found so, asked by the caller). Audio
	 * thread. */
	[[gnu::always_inline]] inline bool readPassBlock (PassSlot& slot, KPXTimeBuffer::BlockSpans& spans,
	                                                  const KpxDirectClock& clock, KPXTimeBuffer::DirectRun& run,
	                                                  uint32 now, bool quiet);
	/** The pass's look at a panned record's block its lease gave (mixInto's
	 * before anything is written): the input's peak in inPeak (-1 where the
	 * block is silent) and the panner's gains in pan, held or passed by the
	 * device (with quiet, the operator's count not read where the gains are
	 * held); false where the device does not pass the block (the channel's
	 * block must run). Audio thread. */
	[[gnu::always_inline]] inline bool takePassPanner (const KPXTimeBuffer::BlockSpans& spans, bool quiet,
	                                                   float pan[2], float& inPeak);
	/** A group's count of a block mixed (atUnity: the fader's gain 1). */
	void countGroupedBlock (bool atUnity);
	/** The steady pass's one count of a block it mixed: a block of the
	 * pass, of a group, scaled where off unity, through held gains where
	 * panned (each count above adds its share of steadyBlocks). Audio
	 * thread. */
	void countSteadyBlock (bool viaPanner, bool scaled, int32 frames)
	{
		// Plain stores (the audio thread alone counts), each block on one
		// count of the first line: through the panner the held block on the
		// tally its operator links, else steadyBlocks; off unity the
		// seventh line's steadyScaled too.
		if (viaPanner)
		{
			heldTally.blocks.store (heldTally.blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
			heldTally.samples.store (heldTally.samples.load (std::memory_order_relaxed) + frames,
			                         std::memory_order_relaxed);
		}
		else
			steadyBlocks.store (steadyBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		if (scaled)
			steadyScaled.store (steadyScaled.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	}
	/** Steady blocks counted: every kind (which < 0: those through no
	 * panner and the tally's, which only the steady pass raises), or held
	 * ones (1), or scaled ones (2). Any thread. */
	int64 countSteady (int32 which = -1) const
	{
		return which == 1   ? heldTally.blocks.load (std::memory_order_relaxed)
		       : which == 2 ? steadyScaled.load (std::memory_order_relaxed)
		                    : steadyBlocks.load (std::memory_order_relaxed) +
		                          heldTally.blocks.load (std::memory_order_relaxed);
	}
	/** The gains or rest just passed are held where the panner's operator
	 * links the record's tally of held blocks (false: another tally is
	 * linked there; the device is asked every block). Audio thread. */
	bool linkHeldTally ();
	/** Every change of what a pass slot holds (the lease, the routes, the
	 * gain, the meters, the form): the slots filled before are stale.
	 * Audio thread (or the main thread with no block running). */
	void notePassChange () { passChanges = passChanges + 1 == 0 ? 1 : passChanges + 1; }
	/** The handed form from the channel's block just run (a resting block
	 * of a track whose stream gives no direct buffer): the routes of the
	 * main output's table, the source's channels the input splitter's.
	 * Audio thread, right after that block. */
	bool armHanded (uint32 epoch);
	void disarmHanded ()
	{
		handedArmed = false;
		handedDue = -1;
	}
	/** Every line of the record (the steps fetch its first alone), or with
	 * leased (a pass slot's word, leasedLines) the first two alone, or
	 * three (a block on the silence lease reads the first two, through a
	 * panner the third too). */
	void prefetchRecord (uint8 leased) const;
	/** A pass slot's leased word for this record's last block: 0 where it
	 * did not end on a silence lease at unity, 1 through no panner, 2
	 * through a panner or past its rest. Audio thread. */
	uint8 leasedLines () const;
	/** What its block reads first: the track's switch words, the stream's
	 * and the time buffer's lines, the ring, the frames, the meters' peaks
	 * (hints only, so harmless when stale). Audio thread. */
	void prefetchSources () const;
	/** mixRun's block of this record (false: the pass does not cover it,
	 * the channel's block ran); its ring held by run until the run ends.
	 * Audio thread. */
	bool mixInto (float* const* outputs, int32* counts, int32 channels, uint64& zeroAdds, KpxDirectClock& clock,
	              KPXTimeBuffer::DirectRun& run);
	/** Takes the track, the gain, the routes and the meters from the
	 * channel as its block left them; false where they are not the form. */
	bool arm (uint32 epoch);
	/** mixInto's pass through the main output's panner (a mono track),
	 * the ring held; runs the channel's block where the panner's device
	 * does not pass its block. Audio thread. */
	bool mixPanned (const Pass& pass, float* const* outputs, int32* counts, int32 count, float inPeak, bool finiteIn);
	/** mixPanned's block once the panner gave its gains (pan): the routes
	 * mixed, the meters raised from the input's peak, the hints and counts.
	 * Audio thread. */
	void mixPannedRoutes (const Pass& pass, float* const* outputs, int32* counts, int32 count, float inPeak,
	                      const float pan[2]);
	/** A panned block's meters off from (the record or its pass slot: the
	 * peaks, the counts of meters, the gain): before the fader the input's
	 * peak, after it the fader's, then each panner output's. */
	template <typename Holder>
	[[gnu::always_inline]] static inline void raisePannedMeters (const Holder& from, float inPeak,
	                                                             const float pan[2]);
	/** mixInto's block of a signal through no panner (kChannels the
	 * track's channels), the ring held. Audio thread. */
	template <int32 kChannels, bool kPass = false>
	[[gnu::always_inline]] inline bool mixSignal (const Pass& pass, float* const* outputs, int32* counts, int32 count,
	                                              uint64& zeroAdds);
	/** mixSignal's meters once its routes mixed (the input's peaks of the
	 * channels they read in inPeak, marked in inPeaked; ahead: taken in the
	 * mix pass, finite: what was known before it), then its hints and
	 * counts. Audio thread. */
	template <int32 kChannels>
	[[gnu::always_inline]] inline void raiseSignalPeaks (const Pass& pass, bool ahead, bool finite, float* inPeak,
	                                                     const bool* inPeaked, float* outPeak, const bool* peaked);
	/** The bus's pass over records in a row (at most count, their spans
	 * and slots beside them, panned ones' gains in pans and input peaks in
	 * inPeaks) whose blocks a group mixes: signals (the first samples above
	 * the threshold; panned, an input peak found) of records with the same
	 * routes, channels, scaling and panning, each route from a channel (or
	 * panner output) of its own into a bus channel of its own. One loop over the frames a route adds each
	 * record's samples (or products) in the records' order (the first
	 * written where no earlier sender wrote the bus channel) and takes
	 * their peaks, the bus channel read and written once for the group,
	 * the frames cut where a block crosses the ring's end; then each
	 * record's meters and counts. Returns the records mixed (0: records[0]
	 * is not such a block). Audio thread. */
	static int32 mixGroup (KpxMixRecord* const* records, const PassSlot* slots, const KPXTimeBuffer::BlockSpans* spans,
	                       const float (*pans)[2], const float* inPeaks, int32 count, float* const* outputs,
	                       int32* counts, int32 channels);
	/** A group's meters and counts of a record's block, its input's peaks
	 * of the channels its routes read in inPeak (marked in inPeaked).
	 * Audio thread. */
	template <int32 kChannels, bool kCount = true>
	[[gnu::always_inline]] inline void raiseSlotPeaks (const PassSlot& slot, const KPXTimeBuffer::BlockSpans& spans,
	                                                   float* inPeak, const bool* inPeaked);
	/** mixGroup for records of kChannels channels (records[0]'s), through
	 * their panners with kPanned. */
	/** mixGroupOf's mix of a group it found (count records of
	 * records[0]'s shape, routes and frames, each a signal; panned, each
	 * with its gains and input's peak): the loop over the frames a route,
	 * then each record's meters and counts. routePans (panned, or null):
	 * the same gains a panner output at a time, the records side by side
	 * (the caller gathered them as it took them). kSteady: the steady
	 * pass counted each block already (countSteadyBlock), so the group
	 * counts none. Audio thread. */
	template <int32 kChannels, bool kPanned, bool kSteady = false>
	[[gnu::always_inline]] static inline void mixGroupBlocks (KpxMixRecord* const* records, const PassSlot* slots,
	                                                          const KPXTimeBuffer::BlockSpans* spans,
	                                                          const float (*pans)[2], const float* inPeaks,
	                                                          int32 count, float* const* outputs, int32* counts,
	                                                          const float (*routePans)[kPassRecords] = nullptr);
	template <int32 kChannels, bool kPanned>
	static int32 mixGroupOf (KpxMixRecord* const* records, const PassSlot* slots,
	                         const KPXTimeBuffer::BlockSpans* spans, const float (*pans)[2], const float* inPeaks,
	                         int32 count, float* const* outputs, int32* counts, int32 channels);
	/** The block into the bus channels the routes name, marked per track
	 * channel (or per panner output with pan: its two gains) in peaked;
	 * with peaking (kpxmixrecord.cpp's MixPeaks) the products' peaks or the
	 * track's samples' raised in outPeak there too. Audio thread. */
	[[gnu::always_inline]] inline void mixRoutes (const Pass& pass, float* const* outputs, int32* counts, int32 count,
	                                              const float* pan, int32 peaking, float* outPeak, bool* peaked) const;
	/** The reader given back, the hints and the counts of a block mixed. */
	void finishMix (const Pass& pass);
	/** The panner's gains for this block: held ones, or the device's
	 * settled block passed (a finite block whose fader peak is given);
	 * false where the channel's block must run. Audio thread. */
	/** takePannerBlock's held gains, the operator's count of settled
	 * changes found where the block that passed them left it: false (and
	 * nothing changed) where no gains are held or the block or its products
	 * are not finite. Audio thread. */
	[[gnu::always_inline]] inline bool takeHeldGains (bool finite, float faderPeak, int32 frames, float pan[2]);
	[[gnu::always_inline]] inline bool takePannerBlock (bool finite, float faderPeak, int32 frames, float pan[2],
	                                                    bool quiet = false);
	/** takePannerBlock for a resting record (a block the caller found
	 * wholly finite): the panner's rest held (the operator's count of
	 * settled changes where the block that passed it left it; with quiet
	 * not read again), or its device's settled block at rest passed
	 * (passSettledIdentityBlock); false where the channel's block must
	 * run. Audio thread. */
	[[gnu::always_inline]] inline bool takeRestingBlock (int32 frames, bool quiet = false);
	/** Whether both channels of the block are finite throughout (a
	 * resting record's look before anything is written). */
	[[gnu::always_inline]] static inline bool stereoFinite (const KPXTimeBuffer::BlockSpans& spans);
	/** mixInto's silent block, the ring held (pass null: a block on the
	 * lease, nothing held); runs the channel's block where the record does
	 * not cover it. Audio thread. */
	bool mixSilence (const Pass* pass, int32 frames, float* const* outputs, int32* counts, int32 count,
	                 uint64& zeroAdds, bool quiet = false);
	/** mixSilence's block once it is the record's (through no panner: the
	 * pan is 1); pass null as there. Audio thread. */
	void mixSilentRoutes (const Pass* pass, int32 frames, float* const* outputs, int32* counts, int32 count,
	                      uint64& zeroAdds, const float pan[2]);
	/** Whether this block lies in the silence lease and reads as the
	 * direct block would: the track plays plainly from the same stream,
	 * the clock usable, valid and past its reference, no scrub, the silent
	 * form in force. With quiet (no hand-over since the last block found
	 * the track and the buffer so, quietLease) the track's words and the
	 * buffer's count of remaps are not read again. Audio thread. */
	[[gnu::always_inline]] inline bool leaseCovers (KpxDirectClock& clock, int64& start, bool quiet) const;
	/** What both leases ask before their block: the track plays plainly
	 * from the lease's stream (not read again with quiet), the clock
	 * usable, valid and past its reference, no scrub (start: the block's
	 * first frame). Audio thread. */
	[[gnu::always_inline]] inline bool leaseClock (KpxDirectClock& clock, int64& start, bool quiet) const;
	/** The other threads' hand-overs of what a block on the silence lease
	 * relies on, counted process-wide: every track's switch words, every
	 * time buffer's remaps, every panner's settled changes (a few words
	 * every record reads, written only when one of them changes). Any
	 * thread. */
	static uint32 countHandOvers ();
	/** leaseClock's look at the track: it plays plainly and normally from
	 * the lease's stream. Audio thread. */
	[[gnu::always_inline]] inline bool leaseTrackPlays () const;
	/** leaseClock's look at the clock read: usable, its source playing, no
	 * scrub. */
	[[gnu::always_inline]] static inline bool clockPlays (const KpxDirectClock& clock);
	/** leaseClock's block start (the clock's position and the track's
	 * latency), false where it lies before the valid clock's reference. */
	[[gnu::always_inline]] inline bool leaseStart (const KpxDirectClock& clock, int64& start) const;
	/** What a block of the bus's pass reads first (prefetchSources for a
	 * frames-leased block, off its slot), now the pass's count of
	 * hand-overs; the meters' peaks only with peaks. Audio thread. */
	[[gnu::always_inline]] inline void prefetchPassSources (const PassSlot& slot, uint32 now, bool peaks) const;
	/** prefetchPassSources's panner held line alone. Audio thread. */
	[[gnu::always_inline]] static inline void prefetchHeldLine (const PassSlot& slot, uint32 now);
	/** Whether a steady block of the slot will most likely raise its
	 * meters (takes: the meters' count of takes now): false for a panned
	 * slot whose floor was set under the same count. */
	[[gnu::always_inline]] static inline bool steadyPeaksAhead (const PassSlot& slot, uint32 takes);
	/** The meters' peaks a block raises, every place. Audio thread. */
	[[gnu::always_inline]] inline void prefetchPeaks () const;
	/** After a direct read from start on, the reader held: the lease on
	 * the stretch ahead (of the loader's silence, or with signal of the
	 * frames the slot holds), where the stream keeps its buffer. Audio
	 * thread. */
	void takeLease (KPXTimeBuffer* buffer, int64 start, int32 frames, bool signal);
	/** The block's spans off the frames lease, the ring held by run
	 * (null: the lease does not hold it, and is given up). Audio thread. */
	[[gnu::always_inline]] inline KPXTimeBuffer* readFramesLease (KPXTimeBuffer::BlockSpans& spans,
	                                                              KpxDirectClock& clock, KPXTimeBuffer::DirectRun& run);

	// Laid out as a block reads it, what the steady pass touches of a
	// record on the first line alone: the step writes that line as it notes
	// the block as due, so the bus finds it near at hand. The first line:
	// the step's words (armed, noting its block as due: its epoch and the
	// block noted) and the bytes right behind them (in the step's own
	// padding), the form's bits, the pass's change count and the steady
	// pass's counts (its held blocks on the tally its panner's operator
	// links), the count of hand-overs and the gain. The second: the
	// silence lease, its count, the root and the routes (a block on the
	// lease reads and writes these two lines of its own, and through a
	// panner the third and the panner's held line). The third on: the
	// panner's held gains and counts, the fetches' list and the counts,
	// the meters' peaks after them; the frames lease in the sixth, the
	// bus's pass's counts in the seventh (the bus fetches the record's
	// lines ahead, then what they name).
	bool unity : 1 = false;
	/** The main output's panner runs between the fader and the bus: the
	 * routes take its outputs (0 and 1), the panned meters its peaks. */
	bool panned : 1 = false;
	/** The panner's gains held (with panned). */
	bool held : 1 = false;
	/** A stereo track past its main output's panner at rest (not panned):
	 * the panner's device asked each block whether it leaves the block as
	 * it is (KpxOpEffect::passSettledIdentityBlock), every sample of the
	 * block finite; the routes take the track's channels. */
	bool resting : 1 = false;
	/** The channel counts nothing for a silent block (no silence tail). */
	bool silentForm : 1 = false;
	/** The last block mixed was silent: its next fetches name no samples
	 * and no meters. */
	bool lastSilent : 1 = false;
	/** The last block on the silence lease (or, in the bus's pass, on the
	 * frames lease) found the track playing plainly from the lease's
	 * stream, the lease's count of remaps and, with held, the panner's
	 * settled changes where the block left them, all read after handOvers:
	 * while the count of hand-overs stays there, none of them changed. */
	bool quietLease : 1 = false;
	int8 routeCount = 0;
	int8 channels = 0;
	int8 pannedCount = 0;
	/** Moved by every change of what a pass slot holds (notePassChange;
	 * never 0). */
	uint32 passChanges = 1;
	/** The steady pass's blocks through no panner (countSteadyBlock; those
	 * through the panner's held gains or rest are heldTally's), plain
	 * stores of the audio thread, read on any thread. */
	std::atomic<int64> steadyBlocks {0};
	/** The count of the other threads' hand-overs (countHandOvers) read
	 * before the last block on the lease looked at what they change. */
	uint32 handOvers = 0;
	float gain = 1.f;
	/** The steady pass's blocks through the panner's held gains or rest
	 * and their samples (the tally its operator links: no line of the
	 * operator's is written). */
	KpxHeldTally heldTally;

	// The second line: the silence lease, the counts a block on it raises,
	// the root and the routes (with the first line all such a block reads
	// through no panner while no other thread handed anything over).
	/** The time buffer of the lease (null: none), got from leaseStream. */
	alignas (64) KPXTimeBuffer* leaseBuffer = nullptr;
	KPXTimeBuffer::SilenceLease lease;
	/** The track's latency and block as the direct block takes them. */
	int32 leaseLatency = 0;
	int32 leaseFrames = 0;
	/** Blocks mixed on the lease (countBlocks and countSilentBlocks add
	 * them to blocks and silentBlocks). */
	std::atomic<int64> leasedBlocks {0};
	KpxProcessRoot* root = nullptr;
	int8 routeFrom[kMaxRoutes] {};
	int8 routeTo[kMaxRoutes] {};

	// The third line on: the panner's held gains and counts (a panned
	// block on the silence lease reads them), what a block read from the
	// time buffer reads besides, and its counts (the channel and the
	// tally's operator on the seventh line).
	alignas (64) float heldPan[2] {};
	KpxOpEffect* panner = nullptr;
	std::atomic<int64> heldBlocks {0};
	/** Of peaks: beforeCount meters before the fader (of the track's
	 * block) and afterCount after it, channels entries each (meter after
	 * meter), then with panned the output splitter's pannedCount, one per
	 * panner output. */
	int8 beforeCount = 0;
	int8 afterCount = 0;
	KpxOpTrack* track = nullptr;
	IAudioPlaybackStream* leaseStream = nullptr;
	/** Silent blocks read from the time buffer (those on the lease are
	 * leasedBlocks). */
	std::atomic<int64> silentBlocks {0};
	/** The track's switch words and the stream's first lines, at most. */
	static constexpr int32 kMaxLines = 5;
	/** What the fetches ahead name (hints, never read through), one list
	 * at fixed places, each fetched without a count: the ring's shape and
	 * the time buffer's silence word of the next block, the next block's
	 * frames of each channel (as the last block left them), then the
	 * track's switch words and the stream's first lines (from arm). Where
	 * there is nothing to name (before the first block, a channel or line
	 * the track has not, a silence word the ring has not) the record itself
	 * stands in. */
	static constexpr int32 kRingFetch = 0;
	static constexpr int32 kFramesFetch = 2;
	static constexpr int32 kLinesFetch = kFramesFetch + kMaxChannels;
	const void* fetches[kLinesFetch + kMaxLines] {};
	std::atomic<int64> blocks {0};
	std::atomic<int64> scaledBlocks {0};

	std::atomic<float>* peaks[kMaxPeaks] {};

	// The sixth line: the frames lease (with leaseStream, leaseLatency and
	// leaseFrames of the second: a record holds one lease at a time).
	/** The time buffer of the frames lease (null: none). */
	alignas (64) KPXTimeBuffer* framesBuffer = nullptr;
	KPXTimeBuffer::FramesLease framesLease;
	std::atomic<int64> framesLeasedBlocks {0};

	// The seventh line: what a block of the bus's pass reads and writes
	// of the record besides its first line (the steady pass's blocks off
	// unity alone: its other counts lie on the first).
	/** With held: the panner's settled changes read before the block that
	 * passed the gains (read where the device is asked, never by a block
	 * mixed with the gains held while nothing was handed over). */
	alignas (64) uint32 heldChanges = 0;
	/** Blocks the bus's pass read but the steady pass's (countPassBlocks
	 * adds the steady pass's; each a frames-leased block too). */
	std::atomic<int64> passBlocks {0};
	/** Of them, those a group mixed (the others counted in blocks), and
	 * those off unity (the steady pass's in steadyScaled). */
	std::atomic<int64> passMixed {0};
	std::atomic<int64> passScaled {0};
	/** The steady pass's blocks off unity (of steadyBlocks and heldTally's). */
	std::atomic<int64> steadyScaled {0};
	// Behind them what only a block of the channel's own (runUnits, arm)
	// and the link of the tally read.
	KpxProcessChannel& channel;
	/** The operator that links heldTally (null: none; cutHeldTally). */
	KpxOpEffect* tallyOp = nullptr;

	// The eighth line: the handed form, read and written by the channel's
	// block and the bus's alone.
	/** The handed block due and not yet mixed (-1: none), the block the
	 * step permitted, and the epoch the form armed under. */
	alignas (64) int64 handedDue = -1;
	int64 handedAt = -1;
	const float* handedFrom[kMaxChannels] {};
	uint32 handedEpoch = 0;
	bool handedArmed = false;
	int8 handedRoutes = 0;
	uint8 handedMeters = 0;
	int8 handedRouteFrom[kMaxRoutes] {};
	int8 handedRouteTo[kMaxRoutes] {};
	std::atomic<float>* handedPeaks[kMaxChannels] {};
};
