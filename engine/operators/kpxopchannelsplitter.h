// Channel splitters: the points of a channel's chain where signal leaves the
// main path. A splitter passes its input to its main output (output bus 0)
// and feeds any number of taps (output bus t + 1 for tap t: sends, outputs,
// listen and direct-output taps), each with a level that glides over one
// slice when it changes. A tap that is switched off fades out and keeps
// running for its hold time, so delayed signal in its output patcher still
// reaches the bus; then its output patcher is suspended.
//
// Tap t runs: output bus t + 1 -> "send source patcher" (owned, a child) ->
// the tap's output patcher (borrowed from its slot or channel) -> a bus.
//
// Variants: the VU splitter meters the passed signal, the volume splitter
// carries the fader gain and mute, the VU volume splitter meters its input
// and carries a gain.
//
// Threads: connecting, moving and shaping run on the editing thread inside
// a graph or unit edit. The tap switches and levels, the fader gain and the
// mute are stores by the main thread that the next block picks up (atomics,
// no lock). `process` runs on the audio thread: it allocates nothing, takes
// no lock, makes no system call; every sample kernel is a channel-splitter
// or audio primitive.
#pragma once

#include "engine/graph/kpxprocessnode.h"
#include "engine/operators/kpxtaplevels.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class KpxOpBus;
class KpxOpPatcher;
class KpxOpOutputPatcher;
class KpxOpChannelVolumeSplitter;
class KpxOpChannelVuSplitter;
class KpxSendPass;

//------------------------------------------------------------------------
/** The base of the family: taps with gliding levels and hold times. On its
 * own it passes its input through and feeds the taps. */
class KpxOpChannelSplitter : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpChannelSplitter, KpxOperator)

	/** tapCount + 1 output buses when tapCount > 0; no taps otherwise. */
	explicit KpxOpChannelSplitter (const char* name = nullptr, int32 tapCount = 0);
	/** Releases the send source patchers; the output patchers go back to their owners. */
	~KpxOpChannelSplitter () override;

	// ---- taps (editing thread unless noted) ----
	/** Connects tap t to a bus through the output patcher, re-targets it, or
	 * (bus null) disconnects it and clears the output patcher. */
	void connectTap (int32 tap, KpxOpOutputPatcher* patcher, KpxOpBus* bus);
	/** Moves tap t with its patchers and levels to the same tap of another splitter. */
	void moveTap (int32 tap, KpxOpChannelSplitter* other);
	/** Switches a connected tap; takes effect at the next block. Main thread. */
	void setTapEnabled (int32 tap, bool on) { storeTapEnabled (getTapStore (tap), on); }
	/** Where the stores of tap t's level and switch go: its request, the
	 * counter a switch moves, and whether the tap takes a switch (it has its
	 * send source patcher); no request past the taps. Valid until the next
	 * connection, move or disconnection of the tap (what a channel's send
	 * table refreshes on). Editing thread. */
	struct TapStore
	{
		KpxTapRequest* request = nullptr;
		std::atomic<uint32>* counter = nullptr;
		bool switchable = false;
	};
	TapStore getTapStore (int32 tap)
	{
		if (tap < 0 || tap >= tapCount)
			return {};
		return {&requests[tap], &changeCounter, sendSourcePatchers[static_cast<size_t> (tap)] != nullptr};
	}
	/** setTapEnabled through a store getTapStore gave. Any thread: atomics
	 * only, no allocation, no lock, no system call. */
	static void storeTapEnabled (const TapStore& store, bool on)
	{
		if (!store.request || !store.switchable)
			return;
		const uint8 value = on ? 1 : 0;
		if (store.request->state.exchange (value, std::memory_order_relaxed) != value)
			store.counter->fetch_add (1, std::memory_order_release);
	}
	bool isTapEnabled (int32 tap) const;
	/** The tap's level (1 = unity); glides over one slice. Main thread. */
	void setTapLevel (int32 tap, float level)
	{
		if (tap >= 0 && tap < tapCount)
			requests[tap].gain.store (level, std::memory_order_relaxed);
	}
	float getTapLevel (int32 tap) const;
	KpxOpBus* getTapTarget (int32 tap) const;
	KpxOpOutputPatcher* getTapPatcher (int32 tap) const;
	KpxOpPatcher* getSendSourcePatcher (int32 tap) const;
	/** The send source patcher's delay plus the output patcher's. */
	int32 getTapLatency (int32 tap) const;
	/** The output patcher's output delay; 0 when none. */
	int32 getTapOutputDelay (int32 tap) const;
	/** The last tap is connected and switched on (the listen tap). */
	bool isLastTapOn () const;
	/** Blocks a switched-off tap runs beyond the usual hold. */
	int32 getHoldExtra () const { return holdLength - 2; }
	int32 getHoldLength () const { return holdLength; }
	/** The longest tail among the taps' output patchers. */
	uint32 getLongestTapTail () const;
	int32 getTapCount () const { return tapCount; }
	/** Blocks tap t keeps running (audio-thread state, for tests and meters). */
	int32 getHoldBlocks (int32 tap) const;
	bool isTapPatcherSuspended (int32 tap) const;

	// ---- the send pass (kpxsendpass.h) ----
	/** The main path leaves the input as it came, so the taps may read it
	 * after the block: what a send pass asks of the splitters it runs. */
	virtual bool keepsInput () const { return true; }
	/** The pass that runs the taps; null while the splitter runs them. */
	KpxSendPass* getSendPass () const { return sendPass; }
	/** Moves on with every change of the tables the taps' blocks read (the
	 * records, the buffers, the connections): a pass made before runs the
	 * splitter's own tap walk instead of its schedule. */
	uint32 getResolutionStamp () const { return resolutionStamp.load (std::memory_order_relaxed); }
	/** A block of the splitter ran whose taps the pass has not run yet: the
	 * channel is not drained (an edit waits until the pass took it). Any
	 * thread. */
	bool isPassDue () const { return passDue.load (std::memory_order_acquire); }
	/** Where a scheduled splitter keeps its input channel for the pass (the
	 * main output patcher after it may rewrite the input in place): one
	 * block a channel, stride floats apart; null while none is given. */
	const float* getKeptInput (int32 channel) const
	{
		return channel >= 0 && channel < keptChannels ? keptInput + static_cast<size_t> (channel) * keptStride : nullptr;
	}

	// ---- what a block reads, named for a walk's look-ahead ----
	/** Names (name (address, bytes)) the lines a block of the splitter's
	 * own walk reads, in the order it reads them: the node's line (its
	 * table, block and slice), the head and the records' lines, the current
	 * set's channel entries and targets, the taps' requests and runs (and
	 * their patchers while a bus listens), the VU variants' peaks while they
	 * meter. What a walk over many splitters asks the cache for a
	 * few splitters ahead (a unit's prefetch list, KpxProcessUnit::
	 * addPrefetchLines), so their misses come while the blocks before run.
	 * The addresses stay valid until the next resolution or tap edit; a
	 * stale one costs only a useless fetch. Editing thread, or the audio
	 * thread between blocks. */
	template <class Name>
	void nameWalkLines (Name&& name) const
	{
		const size_t channels = static_cast<size_t> (std::max (walkChannels, 0));
		const size_t taps = static_cast<size_t> (tapCount);
		name (static_cast<const void*> (this), size_t (64));
		name (static_cast<const void*> (&changeCounter), size_t (128));
		if (currentIo && channels > 0)
			name (static_cast<const void*> (currentIo), sizeof (ChannelIo) * channels);
		if (currentTargets && channels > 0 && taps > 0)
			name (static_cast<const void*> (currentTargets), sizeof (float*) * channels * taps);
		if (taps > 0)
		{
			name (static_cast<const void*> (requests), sizeof (KpxTapRequest) * taps);
			name (static_cast<const void*> (runs), sizeof (TapRun) * taps);
			// The patchers only while a bus listens (a publish reads them).
			for (size_t t = 0; t < taps; t++)
				if (runs[t].isListening ())
				{
					name (static_cast<const void*> (outputPatchers.data ()), sizeof (KpxOpOutputPatcher*) * taps);
					break;
				}
		}
		if (peakStore && peakCount > 0 && meteringOn.load (std::memory_order_relaxed))
			name (static_cast<const void*> (peakStore), sizeof (std::atomic<float>) * static_cast<size_t> (peakCount));
	}

	// ---- the lean pass of a neutral chain (see KpxProcessChannel) ----
	/** No tap is connected and every channel of every buffer set is resolved,
	 * live and wanted: the block passes the splitter as it is while its gain
	 * is unity. Editing thread, while the unit does not process. */
	bool passesUnchanged () const;
	/** No tap is connected and every channel of every buffer set is resolved
	 * and live: the block reaches the splitter's meters as it came, whether
	 * anything reads its outputs or not (the unheard pass of a channel, see
	 * KpxProcessChannel). Editing thread, while the unit does not process. */
	bool carriesUnchanged () const;
	/** passesUnchanged for the first channels alone, every later channel of
	 * every buffer set not live: the walk clears those (clearBeyond), as
	 * the output splitter of a mono chain into a stereo output does with
	 * its second channel. Editing thread, while the unit does not process. */
	bool extendsUnchanged (int32 channels) const;
	/** What a block of the walk does with the channels from the first given
	 * on while they are not live (see extendsUnchanged): their wanted
	 * outputs cleared. Audio thread: no allocation, no lock, no system
	 * call. */
	void clearBeyond (int32 channel);
	/** Whether writing the last splitter's output of a channel leaves this
	 * splitter's inputs of the later channels untouched, in every buffer set
	 * (the lean pass reads and writes channel by channel; the last splitter
	 * may have more channels, see extendsUnchanged). Editing thread, while
	 * the unit does not process. */
	bool feedsWithoutOverlap (const KpxOpChannelSplitter& last) const;
	/** Every channel of every buffer set has its input resolved and is
	 * live, and the splitter has as many channels: a pass may write its
	 * input before the splitter runs its own block (taps, meter, outputs
	 * as they are), the lean pass up to the post splitter of a channel
	 * with sends (see KpxProcessChannel). Editing thread, while the unit
	 * does not process. */
	bool takesWholeInput (int32 channels) const;
	/** A buffer set is resolved: the lean passes may run. Audio thread. */
	bool hasBufferSet () const { return currentIo != nullptr; }
	/** With a buffer set resolved and one or two channels, each with its
	 * input: those inputs into inputs (room for two) and their count; else
	 * 0. What a pass reads, for a look at the block before it passes
	 * (KpxProcessChannel's resting block: its finiteness and peaks in one
	 * pass). Audio thread: no allocation, no lock, no system call. */
	int32 getStraightInputs (const float** inputs) const;
	/** This block's input is +0 on every sample (its channel cleared its
	 * silent source and passed it at unity): the taps that scale it by a
	 * settled, finite gain without a sign are marked around their
	 * patchers (KpxKnownZero). Set by the channel right before the block
	 * and lowered right after it. Audio thread. */
	void setInputZero (bool on) { inputZero = on; }
	/** feedsWithoutOverlap for a pass into the next splitter's input (see
	 * takesWholeInput). Editing thread, while the unit does not process. */
	bool feedsInputWithoutOverlap (const KpxOpChannelSplitter& next) const;
	/** The block of a chain whose splitters from this one to the last all
	 * pass it unchanged: this splitter's input of every channel straight
	 * into the last one's output, the peak published on the way on each of
	 * the splitters given that meters (at most four). The samples and the
	 * peaks the walk through every splitter gives; false when a buffer set is
	 * not resolved (the walk then runs). Audio thread: no allocation, no
	 * lock, no system call. */
	bool passStraightTo (const KpxOpChannelSplitter& last, KpxOpChannelVuSplitter* const* meters, int32 meterCount);
	/** passStraightTo of a block whose input's peaks the caller found
	 * (peaks: channel by channel, each the largest magnitude of a finite
	 * input, as the copy's kernel finds it): the copy alone, those peaks
	 * published. Audio thread: no allocation, no lock, no system call. */
	bool passStraightTo (const KpxOpChannelSplitter& last, KpxOpChannelVuSplitter* const* meters, int32 meterCount,
	                     const float* peaks);
	/** The unheard pass: the peak of this splitter's input of every channel
	 * published on each of the splitters given that meters (at most four),
	 * by the kernel the walk meters with; no sample is written. False when
	 * a buffer set is not resolved (the walk then runs). Audio thread: no
	 * allocation, no lock, no system call. */
	bool meterStraight (KpxOpChannelVuSplitter* const* meters, int32 meterCount);
	/** passStraightTo into buffers outside the chain, one per channel (the
	 * bus the chain's main output feeds): false when their count is not the
	 * splitter's channels or a buffer set is not resolved. Audio thread: no
	 * allocation, no lock, no system call. */
	bool passStraightInto (float* const* outputs, int32 channels, KpxOpChannelVuSplitter* const* meters,
	                       int32 meterCount);
	/** passStraightTo through a fader between (the pre splitter of the chain,
	 * no tap connected): this splitter's input of every channel scaled along
	 * the fader's glide straight into the last one's output, the peak of the
	 * input published on the meters given before the fader, the peak of the
	 * scaled block on those after it (at most four each), and the fader's
	 * gain left where its block leaves it. The walk's kernels on the walk's
	 * samples: its samples and peaks bit for bit. False when a buffer set is
	 * not resolved (the walk then runs). Audio thread: no allocation, no
	 * lock, no system call. */
	bool passScaledTo (const KpxOpChannelSplitter& last, KpxOpChannelVolumeSplitter& fader,
	                   KpxOpChannelVuSplitter* const* before, int32 beforeCount, KpxOpChannelVuSplitter* const* after,
	                   int32 afterCount);
	/** passStraightTo and passScaledTo into the next splitter's input
	 * instead of the last one's output: the chain between passes the block
	 * unchanged (or through the fader), and the next splitter then runs its
	 * own block (see takesWholeInput). The same kernels, so the next
	 * splitter's block sees the walk's samples bit for bit. False when a
	 * buffer set is not resolved (the walk then runs). Audio thread: no
	 * allocation, no lock, no system call. */
	bool passStraightToInput (const KpxOpChannelSplitter& next, KpxOpChannelVuSplitter* const* meters,
	                          int32 meterCount);
	bool passScaledToInput (const KpxOpChannelSplitter& next, KpxOpChannelVolumeSplitter& fader,
	                        KpxOpChannelVuSplitter* const* before, int32 beforeCount);
	/** The output of a channel in the buffer set in use; null before the
	 * buffers are resolved or past the channels. What a pass that reads
	 * the chain's sources straight compares a bus's table with. Audio
	 * thread, or the editing thread while the unit does not process. */
	const float* getChannelOutput (int32 channel) const
	{
		return currentIo && channel >= 0 && channel < recordCount ? currentIo[channel].out : nullptr;
	}
	/** The input of a channel in the buffer set in use; null as with
	 * getChannelOutput. Audio thread, or the editing thread while the unit
	 * does not process. */
	const float* getChannelInput (int32 channel) const
	{
		return currentIo && channel >= 0 && channel < recordCount ? currentIo[channel].in : nullptr;
	}
	/** passScaledTo into buffers outside the chain, one per channel (as
	 * passStraightInto). Audio thread: no allocation, no lock, no system
	 * call. */
	bool passScaledInto (float* const* outputs, int32 channels, KpxOpChannelVolumeSplitter& fader,
	                     KpxOpChannelVuSplitter* const* before, int32 beforeCount,
	                     KpxOpChannelVuSplitter* const* after, int32 afterCount);

	// ---- KpxOperator ----
	void setBlockSize (int32 blockSize, int32 sliceSize) override;
	/** While enabled: the taps start at their levels. */
	void resume () override;
	/** While enabled: every running tap's output patcher is suspended. */
	void suspend () override;
	void setBufferIndex (int32 index) override;
	/** Audio thread. */
	bool process () override;
	/** The base pointers, then the tap targets per channel, then the taps' patchers. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Audio thread. */
	void setInputSilent (int32 bus) override { inputSilent = true; }
	/** True once after setInputSilent. Audio thread. */
	bool isOutputSilent (int32 bus) override;
	/** Every bus takes the union; the taps' patchers follow. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** The node's, then the channels a block walks follow the input's. */
	void setInputArrangement (int32 bus, const ASpeakerArrangement& arrangement) override
	{
		KpxOperator::setInputArrangement (bus, arrangement);
		noteWalkChannels ();
	}
	bool isInputWanted (int32 bus, int32 speaker) override;
	bool isOutputLive (int32 bus, int32 speaker) override;
	/** The base pass; then the hold length follows the taps' output delays. */
	void propagateLatency (double contextSeconds) override;
	void freeBuffers () override;
	void allocateBuffers () override;
	void selectBuffers () override;

protected:
	friend class KpxSendPass;
	/** Latches the switches; answers whether taps are processed this block. Audio thread. */
	bool beginBlock (uint32& counter);
	/** The scratch lists a block fills for the kernel: the targets listed,
	 * their start gains and their steps. */
	struct TapLists
	{
		float** list = nullptr;
		float* gains = nullptr;
		float* steps = nullptr;
	};
	/** Taps whose lists lie on the block's stack, and whose targets (with a
	 * mono channel's entry) lie on one line of the object. */
	static constexpr int32 kInlineTaps = 4;
	/** Room for the lists of up to kInlineTaps taps on the block's stack,
	 * so a block of a small splitter writes no line of the object for them. */
	struct LocalLists
	{
		float* list[kInlineTaps];
		float gains[2 * kInlineTaps];
	};
	/** The lists a block fills: in local up to kInlineTaps taps, else in the
	 * splitter's own heap lists. Audio thread. */
	TapLists tapLists (LocalLists& local)
	{
		if (tapCount <= kInlineTaps)
			return {local.list, local.gains, local.gains + kInlineTaps};
		return {heapList.data (), heapGains.data (), heapGains.data () + tapCount};
	}
	/** Fills the scratch lists of a channel; answers their length. Audio thread. */
	int32 buildTapList (int32 channel, const TapLists& lists)
	{
		return listTaps (channelTaps (channel), targetRecord (channel), lists.gains, lists.steps, lists.list);
	}
	/** The list of the taps a channel feeds: for each of count entries (tap
	 * taps[1 + e] into buffers[e]) that runs this block its start gain, its
	 * step and its target; answers the list's length. Audio thread. */
	int32 listTaps (const int32* taps, float* const* buffers, float* gains, float* steps, float** list) const
	{
		const int32 count = buffers ? taps[0] : 0;
		// The runs and the slice in locals: the stores into the lists would
		// make the compiler read the members again every entry.
		const TapRun* const tapRuns = runs;
		const double inverse = sliceInverse;
		int32 n = 0;
		for (int32 e = 0; e < count; e++)
		{
			const TapRun& run = tapRuns[static_cast<size_t> (taps[1 + e])];
			if (startOfTap (run.hold, run.current, run.active != 0, run.block, inverse, gains[n], steps[n]))
				list[n++] = buffers[e];
		}
		return n;
	}
	/** A tap's start gain and step for this block (every channel's), from
	 * the hold and gain the last block left and its switch and level as
	 * latched: where the last block left it while it ran, else silence (a
	 * tap that starts fades in), gliding to its level while switched on,
	 * else to silence; the step is sliceStep's, (to - from) * sliceInverse.
	 * False when it does not run (at rest and switched off; the gain and
	 * step are written all the same, for nobody to read). */
	static bool startOfTap (int32 hold, float current, bool active, float level, double inverse, float& gain,
	                        float& step)
	{
		gain = hold >= 1 ? current : 0.f;
		step = static_cast<float> (((active ? level : 0.f) - gain) * inverse);
		return hold >= 1 || active;
	}
	/** The hold a block leaves a tap with before its patcher's block: held
	 * anew while switched on (its gain then ends at its level, else at
	 * silence). */
	static int32 settledHold (bool active, int32 hold, int32 length) { return active ? length : hold; }
	/** The steady case of a settled tap: it runs on, only publishing (no
	 * stages, its patcher resumed, its hold not ending). */
	static bool isSteady (uint8 plain, uint8 suspended, int32 hold) { return plain && !suspended && hold > 1; }

	/** The taps a block runs in one pass (latched, listed and settled
	 * together, see beginTaps): their bits fit a word. Beyond, the block
	 * latches, lists every channel and finishes in passes of their own. */
	static constexpr int32 kFusedTaps = 32;
	/** What the one pass over a block's taps leaves for its channels and
	 * its end, on the block's stack. */
	struct BlockTaps
	{
		// Set by beginTaps as it answers true (apart from the gains, so
		// these may stay in registers while the kernels read the gains).
		uint32 listed;           ///< bit t: tap t runs this block
		uint32 publish;          ///< bit t: a steady tap whose bus listens publishes after the kernels
		uint32 patched;          ///< bit t: runTap after the kernels
		uint32 counter;          ///< the change counter latched
		bool every;              ///< every tap runs
		bool running;            ///< a steady tap runs on (the patched taps aside)
		bool gliding;            ///< a listed tap's step is not 0 (nor -0)
		uint32 zero = 0;         ///< bit t: tap t's buffer holds +0 (inputZero)
	};
	/** Each tap's start gain (the same for every channel) and its step, as
	 * beginTaps notes them. */
	struct TapGains
	{
		float gains[kFusedTaps];
		float steps[kFusedTaps];
	};
	/** One channel's list for the kernel: the targets of the taps that run,
	 * their start gains and steps, and whether any step is not 0. */
	struct ChannelList
	{
		float* const* destinations = nullptr;
		const float* gains = nullptr;
		const float* steps = nullptr;
		int32 count = 0;
		bool gliding = false;
	};
	/** Room for a channel's list where it is not the splitter's own targets. */
	struct ListRoom
	{
		float* list[kFusedTaps];
		float gains[kFusedTaps];
		float steps[kFusedTaps];
	};
	/** The latch, the lists' gains and the finish of every tap in one pass
	 * (tapCount at most kFusedTaps): each tap's switch and level latched,
	 * its start gain and step noted once for every channel, its run
	 * carried to the block's end; what needs the samples (a publish, a
	 * patcher that runs) is left to endTaps. False when no tap runs this
	 * block. Audio thread: no allocation, no lock, no system call. */
	bool beginTaps (BlockTaps& taps, TapGains& lanes);
	/** Asks for the queue lines of the output patchers of taps (bit t: tap
	 * t), as their publishes come after the kernels. The patchers' table
	 * is read only here (a line of the object no other part of a block
	 * reads). Audio thread: no allocation, no lock, no system call. */
	void prefetchQueues (uint32 taps) const;
	/** A channel's list from the block's taps: the splitter's own targets
	 * where the channel feeds every tap and every tap runs, else the taps
	 * that run gathered into room. Audio thread. */
	ChannelList listChannel (int32 channel, const BlockTaps& taps, const TapGains& lanes, ListRoom& room) const
	{
		return listRecord (channelTaps (channel), currentTargets ? currentTargets + channel * tapCount : nullptr, taps,
		                   lanes, room);
	}
	/** listChannel from a record of the channel's taps (its count, then the
	 * tap numbers) and its targets, one a record entry (none: no list). */
	ChannelList listRecord (const int32* record, float* const* targets, const BlockTaps& taps, const TapGains& lanes,
	                        ListRoom& room) const
	{
		const int32 count = targets ? record[0] : 0;
		if (count == tapCount && taps.every)
			return {targets, lanes.gains, lanes.steps, count, taps.gliding};
		int32 n = 0;
		bool gliding = false;
		for (int32 e = 0; e < count; e++)
		{
			const int32 t = record[1 + e];
			if (!((taps.listed >> t) & 1))
				continue;
			room.list[n] = targets[e];
			room.gains[n] = lanes.gains[t];
			room.steps[n] = lanes.steps[t];
			gliding |= !(lanes.steps[t] == 0.f);
			n++;
		}
		return {room.list, room.gains, room.steps, n, gliding};
	}
	/** The publishes and the patchers beginTaps left, in tap order, after
	 * the kernels wrote the taps' samples; then whether taps run on.
	 * Audio thread: no allocation, no lock, no system call. */
	void endTaps (const BlockTaps& taps);
	/** The listed, patched taps whose buffers the kernels wrote as +0 from
	 * a +0 input (BlockTaps::zero), and a tap's buffer of the mono
	 * channel (null: none). Audio thread. */
	uint32 zeroTaps (const BlockTaps& taps, const TapGains& lanes) const;
	const float* zeroTapBuffer (int32 tap) const;
	/** beginTaps and endTaps out of line, for a walk over the taps outside
	 * the splitter's own (the send pass). Audio thread: no allocation, no
	 * lock, no system call. */
	bool beginTapsFor (BlockTaps& taps, TapGains& lanes);
	void endTapsFor (const BlockTaps& taps);
	/** A block's taps around its channels: for every channel the block
	 * walks, each (channel, list) with the list of the taps that run (empty
	 * while none does or withTaps is false, as while a send pass runs
	 * them), the taps latched before and finished after, in one pass over
	 * them up to kFusedTaps, else in passes of their own. With idleDone the
	 * block ends before its channels when no tap runs (they would write
	 * nothing). Audio thread: no allocation, no lock, no system call. */
	template <class Each>
	void runBlockTaps (bool withTaps, bool idleDone, Each&& each);
	/** The taps alone, each channel's targets from its input (the main path
	 * ran): the walk of a splitter its pass's schedule no longer fits.
	 * Audio thread. */
	void runTapsAlone ();
	/** Only the running taps, each fading to silence (a muted splitter). Audio thread. */
	int32 buildFadeOutList (int32 channel, const TapLists& lists);
	/** Clears the wanted main output and the listed targets. Audio thread. */
	void clearChannel (int32 channel, float* const* list, int32 listed);
	/** Keeps the hold counts and runs the taps' output patchers. Audio thread. */
	void finishTaps (uint32 counter);
	/** finishTaps inlined into this file's walks (one call less a block). */
	void finishTapsHere (uint32 counter);
	/** The muted form: runs what still holds, then silences every tap. Audio thread. */
	void finishTapsMuted (uint32 counter);
	/** Runs one tap's output patcher for a block of its hold. Audio thread. */
	void runTap (int32 tap);
	/** The main path without metering: passes the input on and feeds the
	 * listed taps. Audio thread. */
	void passChannel (int32 channel, const ChannelList& list);
	/** The copy and the peaks of passStraightTo into outputOf (channel);
	 * with found, those peaks (channel by channel) rather than the
	 * kernel's. Audio thread. */
	template <class Output>
	void passChannelsStraight (Output&& outputOf, KpxOpChannelVuSplitter* const* meters, int32 meterCount,
	                           const float* found = nullptr);
	/** The scaling and the peaks of passScaledTo into outputOf (channel). Audio thread. */
	template <class Output>
	void passChannelsScaled (Output&& outputOf, KpxOpChannelVolumeSplitter& fader,
	                         KpxOpChannelVuSplitter* const* before, int32 beforeCount,
	                         KpxOpChannelVuSplitter* const* after, int32 afterCount);
	float* input (int32 channel) const { return currentIo[channel].in; }
	float* output (int32 channel) const { return currentIo[channel].out; }
	bool isLive (int32 channel) const { return currentIo[channel].live != 0; }
	bool isWanted (int32 channel) const { return currentIo[channel].wanted != 0; }
	void selectIo (int32 set);
	float sliceStep (float from, float to) const { return static_cast<float> ((to - from) * sliceInverse); }
	void relinkTap (int32 tap);
	/** A patcher leaves tap's run: its queue no longer keeps the run's
	 * listening bit, and it is no longer a child. Editing thread. */
	void leaveTap (int32 tap, KpxOpOutputPatcher* patcher);
	void rebuildChannelRecords ();
	/** Notes which taps' output patchers have stages to run; the others
	 * only publish. Editing thread. */
	void notePlainTaps ();
	/** Drops or makes the per-channel meters; the VU variants keep one peak per channel. */
	virtual void shapeMeters () {}

	/** What the blocks keep of one tap (kpxtaplevels.h). */
	using TapRun = KpxTapRun;
	/** A channel's buffers and flags as resolved: what a block reads of the
	 * operator's tables, beside the taps. */
	struct ChannelIo
	{
		float* in = nullptr;
		float* out = nullptr;
		uint8 live = 0;
		uint8 wanted = 0;
	};
	/** Whether writing the other splitter's buffers of a channel (its
	 * outputs or its inputs, the field given) leaves this splitter's inputs
	 * of the later channels untouched in every buffer set. Editing thread. */
	bool writesWithoutOverlap (const KpxOpChannelSplitter& other, float* ChannelIo::*written) const;
	/** Whether the records hold every buffer set whole, each set live and
	 * every channel's entry accepted (accept (entry, channel from 1)).
	 * Editing thread. */
	template <class Accept> bool everyRecordedChannel (Accept&& accept) const;

	// What every block and the send pass read of the splitter, together on
	// lines of their own beside each other: the head line (switches,
	// tables, the pass), then the walk's records and the VU variants'
	// peaks, then the current buffer set's channel entry and targets. A
	// block of a mono channel with up to kInlineTaps taps reads these three
	// lines, nothing else of the object (scattered over it and small heap
	// arrays these took some ten lines a block, each a miss once many
	// channels' samples passed); the lists it fills for the kernel lie on
	// its stack (LocalLists).
	alignas (64) std::atomic<uint32> changeCounter {0};
	uint32 latchedCounter = 0;
	const ChannelIo* currentIo = nullptr;
	/** What the main thread stores for each tap, and beside it what the
	 * blocks keep of it: a run of the send-level table (kpxtaplevels.h), or
	 * ownRequests and ownRuns when the table had none free. */
	KpxTapRequest* requests = nullptr;
	TapRun* runs = nullptr;
	float** currentTargets = nullptr; // the buffer set's targets
	/** Set by the pass that runs the taps (inside a graph edit). */
	KpxSendPass* sendPass = nullptr;
	int32 tapCount = 0;
	int32 holdLength = 2;
	/** The channels a block walks: the input's, at most recordCount (set
	 * with every resolution). */
	int32 walkChannels = 0;
	/** Raised by a block whose taps the pass runs, taken by the pass: a
	 * block the splitter did not run (its channel skipped for silence or
	 * missed the block) has no taps either, as in the splitter's own walk.
	 * Audio threads (the block before the pass, ordered by the schedule;
	 * the pass lowers it with release once it is done with the splitter,
	 * which an edit of the channel waits for); cleared by the pass's
	 * schedule when the splitter changes hands. */
	std::atomic<bool> passDue {false};
	bool tapsRunning = false;
	/** The current set's channels are all live and pass in place (or are
	 * not wanted): without taps and meters a block writes nothing. Set with
	 * currentIo. */
	bool currentPassesNothing = false;
	bool inputSilent = false;
	bool inputZero = false; ///< setInputZero

	// The walk's records: the taps a channel feeds (in the object up to
	// kInlineRecord entries, on the heap beyond), and the VU variants'
	// switch and peaks.
	static constexpr int32 kInlineRecord = 10;
	alignas (64) const int32* walkTaps = nullptr; // recordTaps' entries
	std::atomic<float>* peakStore = nullptr;      // the VU variants' peaks (peakCount of them)
	int32 peakCount = 0;
	std::atomic<bool> meteringOn {false};         // the VU variants' switch
	int32 inlineRecord[kInlineRecord] = {};
	// The buffer sets' channel entries, then their tap targets, in the
	// object while they fit (a mono or stereo channel of one set with up to
	// four taps), so a block reads its entry and targets beside the records
	// instead of from two small heap arrays; on the heap beyond (heapIo,
	// heapTargets). The first set's header entry ends a line
	// (kInlineTableLead), so the entry of its first channel and, for a mono
	// channel of up to four taps, the targets after it lie on one line.
	static constexpr size_t kInlineTableBytes = 192;
	static constexpr size_t kInlineTableLead = 40;
	alignas (64) std::byte inlineTables[kInlineTableLead + kInlineTableBytes];
	std::atomic<uint32> resolutionStamp {0};
	double blockReciprocal = 0;
	std::vector<KpxOpPatcher*> sendSourcePatchers;
	std::vector<KpxOpOutputPatcher*> outputPatchers;
	std::unique_ptr<KpxTapRequest[]> ownRequests;
	std::unique_ptr<TapRun[]> ownRuns;
	// The taps each input channel feeds in this resolution, flat: per channel
	// its count, then the tap numbers (tapCount + 1 entries); per buffer set
	// and channel tapCount target buffers.
	int32 recordCount = 0;
	std::vector<int32> recordTaps; // beyond kInlineRecord entries (walkTaps names them)
	/** A table the splitter's storage holds (inline or on the heap). */
	template <class T>
	struct TableView
	{
		T* items = nullptr;
		size_t count = 0;
		size_t size () const { return count; }
		bool empty () const { return count == 0; }
		T* data () const { return items; }
		T& operator[] (size_t i) const { return items[i]; }
	};
	/** Per buffer set and channel tapCount target buffers. */
	TableView<float*> recordTargets;
	/** Per buffer set: a header (live set when resolved), then the channels. */
	TableView<ChannelIo> recordIo;
	std::vector<ChannelIo> heapIo;
	std::vector<float*> heapTargets;
	/** Both tables at these sizes, zeroed where a size changed (the
	 * current pointers into a changed table unset), kept where it did not;
	 * in inlineTables while both fit. Editing thread. */
	void shapeTables (size_t ioCount, size_t targetCount);
	int32* tapRecord (int32 channel) { return const_cast<int32*> (walkTaps) + channel * (tapCount + 1); }
	const int32* channelTaps (int32 channel) const { return walkTaps + channel * (tapCount + 1); }
	float** targetRecord (int32 channel) { return currentTargets ? currentTargets + channel * tapCount : nullptr; }
	std::vector<float*> heapList;  // the targets listed, beyond kInlineTaps taps
	std::vector<float> heapGains;  // their start gains, then (tapCount on) their steps
	/** Makes the records of recordCount channels, zeroed. Editing thread. */
	void makeRecords ();
	/** walkChannels anew from the input and the records. Editing thread. */
	void noteWalkChannels () { walkChannels = std::max (std::min (inputChannels, recordCount), 0); }
	bool hasConnectedTap = false;
	/** The input kept for the pass (getKeptInput), one block a channel on
	 * lines of its own. Made by the pass's schedule and again by a
	 * resolution that needs more room; the blocks only read the pointer.
	 * Editing thread. */
	struct KeptFree
	{
		void operator() (float* block) const;
	};
	std::unique_ptr<float, KeptFree> keptStore;
	float* keptInput = nullptr;
	int32 keptChannels = 0;
	int32 keptStride = 0;
	/** Room for the kept input of every channel at the block size (kept
	 * when there is room already). Editing thread. */
	void prepareKeptInput ();
	void releaseKeptInput ();
	/** The live channels' input into the kept blocks. Audio thread. */
	void keepInputForPass ();
	void noteResolution () { resolutionStamp.fetch_add (1, std::memory_order_relaxed); }
};

//------------------------------------------------------------------------
/** Meters the passed signal ("input splitter", "post splitter", "output splitter"). */
class KpxOpChannelVuSplitter : public KpxOpChannelSplitter
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpChannelVuSplitter, KpxOpChannelSplitter)

	explicit KpxOpChannelVuSplitter (const char* name = nullptr, int32 tapCount = 0);

	/** Zeroes the peaks and switches metering. Any thread but the audio threads. */
	void setMetering (bool on);
	bool isMetering () const { return meteringOn.load (std::memory_order_acquire); }
	/** The largest magnitude of a channel since the peaks were last cleared;
	 * only ever raised by the block (one compare-and-swap per channel and
	 * block), cleared by the meter that reads it. Any thread. */
	float getPeak (int32 channel) const;
	/** The peak, cleared in the same step (nothing raised meanwhile is lost). */
	float takePeak (int32 channel);
	void resetPeaks ();
	/** Every meter's takes and resets of its peaks, counted process-wide
	 * (raised after each: takePeak, resetPeaks): while the count stands
	 * where it stood before a block raised a channel's peaks, none of
	 * them was lowered since, so a later block whose peaks lie at or below
	 * those need not look at the peaks (its raise would change nothing:
	 * the mix record's pass slots keep that floor, KpxMixPassSlot). One
	 * load a group of blocks, a line no block writes. Any thread. */
	static uint32 countPeakTakes () { return sPeakTakes.load (std::memory_order_acquire); }

	/** Audio thread. */
	bool process () override;

	/** Raises a channel's published peak to the block's. Audio thread. */
	void publishPeak (int32 channel, float blockPeak) { raisePeak (peakStore[channel], blockPeak); }
	/** Raises a published peak to a block's (one compare-and-swap). Audio thread. */
	static void raisePeak (std::atomic<float>& peak, float blockPeak)
	{
		float seen = peak.load (std::memory_order_relaxed);
		while (blockPeak > seen && !peak.compare_exchange_weak (seen, blockPeak, std::memory_order_relaxed))
		{
		}
	}
	/** The peak a block of a channel raises while metersEveryChannel, else
	 * null; it stays until the meters are shaped anew (an edit). Audio thread. */
	std::atomic<float>* findMeteredPeak (int32 channel)
	{
		return metersEveryChannel () && channel >= 0 && channel < inputChannels ? &peaks[static_cast<size_t> (channel)]
		                                                                        : nullptr;
	}
	/** Metering is on and there is a peak for every channel. Audio thread. */
	bool metersEveryChannel () const { return isMetering () && peakCount >= inputChannels; }

protected:
	void shapeMeters () override;

	std::vector<std::atomic<float>> peaks; // peakStore and peakCount name them

private:
	/** countPeakTakes's count, on a line of its own (readers write it). */
	alignas (64) static inline std::atomic<uint32> sPeakTakes {0};
};

//------------------------------------------------------------------------
/** Carries the fader gain and the mute ("pre splitter"). */
class KpxOpChannelVolumeSplitter : public KpxOpChannelSplitter
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpChannelVolumeSplitter, KpxOpChannelSplitter)

	explicit KpxOpChannelVolumeSplitter (const char* name = nullptr, int32 tapCount = 0);

	/** The parameter block the audio thread reads: the fader gain, the mute
	 * and the mute of the taps, published together in one word so a block
	 * never sees a gain of one change with the mute of another. */
	struct Parameters
	{
		float gain = 1.f;
		bool mute = false;
		bool muteTaps = true;
	};
	/** The whole block at once (a gain change glides over one slice; a
	 * change ends the compact steps' blocks). Any thread: lock-free, no
	 * allocation, no system call. */
	void setParameters (const Parameters& parameters);
	/** One load of the whole block. Any thread. */
	Parameters getParameters () const { return unpack (block.load (std::memory_order_acquire)); }
	/** One field of the block, the others kept (a compare-and-swap). Any thread. */
	void setVolume (float gain);
	float getVolume () const { return getParameters ().gain; }
	/** Mutes the main path (and with muteTaps the taps) within one slice. */
	void setMute (bool on);
	bool isMuted () const { return getParameters ().mute; }
	void setMuteTaps (bool on);
	bool getMuteTaps () const { return getParameters ().muteTaps; }
	float getCurrentVolume () const { return currentVolume; }
	/** The gain where a block leaves it (the fader's, 0 while muted), without
	 * a block: what a block of a channel nobody hears leaves behind. Audio
	 * thread. */
	void settle ()
	{
		const Parameters now = getParameters ();
		currentVolume = now.mute ? 0.f : now.gain;
	}
	/** Unmuted at a gain of exactly 1, with no glide left: the block passes
	 * unchanged. Audio thread. */
	bool isUnity () const
	{
		const Parameters now = getParameters ();
		return currentVolume == 1.f && now.gain == 1.f && !now.mute;
	}

	/** The fader's move over one block, as process takes it: from the gain
	 * the last block left to the fader's (0 while muted), gliding over the
	 * first slice. */
	struct Glide
	{
		float from = 1.f;
		float step = 0.f;
		float target = 1.f;
	};
	/** One read of the parameter block, as process makes it. Audio thread. */
	Glide beginGlide () const
	{
		const Parameters now = getParameters ();
		Glide glide;
		glide.from = currentVolume;
		glide.target = now.mute ? 0.f : now.gain;
		glide.step = sliceStep (currentVolume, glide.target);
		return glide;
	}
	/** One channel of the main path without taps, as process scales it: in
	 * along the glide into out (which may be in). Audio thread: no
	 * allocation, no lock, no system call. */
	void scaleChannel (const float* in, float* out, const Glide& glide);
	/** The gain where the block leaves it. Audio thread. */
	void endGlide (const Glide& glide) { currentVolume = glide.target; }

	/** The fader scales the input in place. */
	bool keepsInput () const override { return false; }

	/** The node behaviour, then the gain starts at the fader's. */
	void activate () override;
	void resume () override;
	/** Audio thread. */
	bool process () override;

private:
	static constexpr uint64 kMuteBit = uint64 (1) << 32;
	static constexpr uint64 kMuteTapsBit = uint64 (1) << 33;
	static uint64 pack (const Parameters& parameters);
	static Parameters unpack (uint64 word);
	/** Swaps in the block the change makes of the current one; false when
	 * nothing changed. */
	template <class F> bool change (F&& edit);

	float currentVolume = 1.f;
	std::atomic<uint64> block {pack (Parameters ())};
};

//------------------------------------------------------------------------
/** Meters its input and carries a gain (made only by the class registry). */
class KpxOpChannelVuVolumeSplitter : public KpxOpChannelVuSplitter
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpChannelVuVolumeSplitter, KpxOpChannelVuSplitter)

	explicit KpxOpChannelVuVolumeSplitter (const char* name = nullptr, int32 tapCount = 0);

	void setVolume (float gain) { targetVolume.store (gain, std::memory_order_relaxed); }
	float getVolume () const { return targetVolume.load (std::memory_order_relaxed); }
	/** The gain scales the input in place. */
	bool keepsInput () const override { return false; }

	void activate () override;
	void resume () override;
	/** Audio thread. */
	bool process () override;

private:
	float currentVolume = 1.f;
	std::atomic<float> targetVolume {1.f};
};
