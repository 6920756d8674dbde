// The process channel: the unit of the processing graph that runs one mixer
// channel's chain once per block.
//
// The chain has a fixed skeleton and grows only at defined places:
//
//   source -> input splitter -> [input splitter patcher] -> (input filter)
//   -> (equaliser / compressor at position 0) -> pre-fader inserts -> (freeze)
//   -> (equaliser / compressor at their position) -> pre splitter patcher
//   [pre splitter: fader, mute, pre-fader taps] -> post-fader inserts
//   -> post splitter patcher [post splitter: post-fader taps]
//   -> main output patcher [panner, output splitter: outputs, direct out,
//   listen] -> the output bus
//
// Processing follows the patcher chain (getNext), not the unit's children.
// A channel whose input stays below 1e-10 for longer than its silence tail
// (the longest tail and output delay on its path, in blocks) skips the
// whole chain while the "Activate Silence Flags" setting is on; only the
// plug-ins' parameter flushes remain. While the setting is on the chain also
// tells each insert that its input is silent, as long as the inserts before
// it stayed silent.
//
// Ownership: the channel owns its patchers and splitters, the listen and
// direct-output patchers; it borrows the owner, the slot folders, the source
// operator and every operator hosted in a patcher.
//
// Threads: process, isReady and isDrained run on a real-time thread (the
// device callback or a worker), one block at a time; they allocate nothing,
// take no lock and make no system call. Everything else runs on the main
// thread: construction, notifications and edits, inside a unit edit (this
// unit alone) or a graph edit of the root (connections to other units).
// The two meet through the unit's busy and editing flags.
#pragma once

#include "engine/channel/kpxsendtable.h"
#include "engine/graph/kpxprocessnode.h"

#include <atomic>
#include <memory>
#include <vector>

class IKpxChannelSlot;
class IKpxChannelSlotFolder;
class ASpeakerArrangement;
class IAutomationProcessor;
class IKpxProcessChannelOwner;
class KpxInputRecordStep;
class KpxMixRecord;
class KpxOpBus;
class KpxOpChannelMerger;
class KpxOpChannelSplitter;
class KpxOpDownmixPatcher;
class KpxOpChannelVolumeSplitter;
class KpxOpChannelVuSplitter;
class KpxOpEffect;
class KpxOpOutputPatcher;
class KpxOpOutputSplitterPatcher;
class KpxOpPatcher;
class KpxOpRecorder;

class KpxProcessChannel : public KpxProcessUnit
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessChannel, KpxProcessUnit)

	/** Metering points (setMeterPosition). */
	enum MeterPosition : int32
	{
		kNoMeter = 0,
		kInputMeter = 1,
		kPostFaderMeter = 2,
		kOutputMeter = 3,
	};
	/** The level a source must exceed to count as a signal. */
	static constexpr float kSilenceThreshold = 1e-10f;

	/** Builds the skeleton (any folder or operator may be null). */
	explicit KpxProcessChannel (IKpxProcessChannelOwner* owner = nullptr, IKpxChannelSlotFolder* inserts = nullptr, IKpxChannelSlotFolder* sends = nullptr,
	                            KpxOperator* inputFilter = nullptr, KpxOperator* eq = nullptr,
	                            KpxOperator* compressor = nullptr, KpxOperator* panner = nullptr,
	                            bool hasListenTaps = false, bool hasDirectOut = false, IKpxChannelSlotFolder* outputs = nullptr,
	                            IKpxChannelSlotFolder* foldbacks = nullptr);
	/** Takes the chain apart and releases what the channel owns; asks the
	 * root for a rebuild when the channel was part of one. */
	~KpxProcessChannel () override;
	/** A channel of its own skeleton (no owner, folders or operators shared). */
	KpxProcessChannel* clone () const override;

	// ---- the "Activate Silence Flags" setting (process-wide) ----
	/** Read on the real-time threads without a lock. */
	static bool isSilenceFlagsActive () { return silenceFlags ().load (std::memory_order_acquire); }
	/** Main thread (the preference does it; tests restore the old value). */
	static void setSilenceFlagsActive (bool on) { silenceFlags ().store (on, std::memory_order_release); }
	/** The flag the preference mirrors (the mixer registers the preference:
	 * KPXMixerDevice::registerSilencePreference). */
	static std::atomic<bool>& silenceFlags ();

	// ---- KpxProcessNode / KpxProcessUnit ----
	/** Slot and panner notifications (see the notes). Main thread. */
	void updateFrom (CmObject* sender, int32 code) override;
	void setBlockSize (int32 blockSize, int32 sliceSize) override;
	/** Joining a root also gives the root its send pass
	 * (KpxProcessSendPass::install). Main thread, inside a graph edit. */
	void attach (KpxProcessNode* root) override;
	void resume () override;
	void suspend () override;
	/** The root's fades reach the chain unless an edit of the channel is
	 * under way (the edit changes the operators they would walk). Real-time thread. */
	void fadeIn () override;
	void fadeOut () override;
	/** One block; true when the chain ran. Real-time thread. */
	bool process () override;
	/** The unit of the recorder bus the main output feeds, when this
	 * channel is the bus's only sender and the bus has one channel, no
	 * child bus and one recorder (the channel's output then goes nowhere
	 * else). Main thread, graph stopped. */
	KpxProcessUnit* findStraightPartner () const override;
	/** The block with the recorder's: while the lean pass runs (see process)
	 * and the recorder's unit may run, the input goes straight into the
	 * recorder bus and its ring, without the main output, its queue and the
	 * recorder's gather; the samples, peaks, runs and gaps the two walks
	 * give. Otherwise the channel's block, then the recorder's. Real-time
	 * thread: no allocation, no lock, no system call. */
	void processWith (KpxProcessUnit& partner) override;
	/** The compact record step (KpxInputRecordStep) when the channel heads
	 * on a device input bus and the partner is a recorder unit: the
	 * channel's own, bound to both. Main thread, graph stopped. */
	KpxCompactStep* getCompactStep (KpxProcessUnit& partner) override;
	/** The compact record step made so far (null: none). Any thread while
	 * no block runs. */
	const KpxInputRecordStep* getRecordStep () const { return recordStep.get (); }
	/** The mix record (KpxMixRecord) while the channel's source is a track
	 * (its form is that track's block from disk); null otherwise. Main
	 * thread, graph stopped. */
	KpxCompactStep* getOwnCompactStep () override;
	/** The last block took the lean pass into the main output alone, as
	 * the main thread's make-up allows it: a signal from a track (or its
	 * silence, the silence flags off), every target read, no automation step pending, the fader settled (no glide
	 * in the block, so the next one at the same gain): what a mix record's
	 * block leaves. Audio thread. */
	bool tookMixForm () const { return mixForm; }
	/** The last block went straight into the recorder with a signal, ready,
	 * no automation step pending, the main output the only output: what
	 * it left is what a compact record block leaves. Audio thread. */
	bool tookCompactBlock () const { return compactBlock; }
	/** After a graph edit, with the last block's word (tookCompactBlock)
	 * still true: whether the next block would go straight into the
	 * recorder in the compact form as that one did (the make-up, the
	 * fader, the links to the recorder as they were). Main thread, no
	 * block running. */
	bool keepsCompactForm (const KpxOpRecorder& straight);
	/** The peaks of channel 0 the lean pass raises now (the splitters that
	 * meter every channel), at most count. Audio thread. */
	int32 collectMeteredPeaks (std::atomic<float>** peaks, int32 count) const;
	/** The channel, its source, splitters and main output patcher. */
	void collectPrefetchLines () override;
	/** Samples from the source to the main output; 0 while latency-exempt. */
	int32 getLatency () override;
	/** Tells every operator of the chain the latency of its path. */
	KpxProcessUnit* computePathLatency () override;
	/** Delays every output so all channels of the root leave together. */
	void applyLatencyCompensation (int32 maximumLatency) override;
	KpxProcessUnit* collectMaximumLatency (int32& maximumLatency) override;
	/** The channel's total latency: its source's and its chain's (0 when exempt). */
	int32 getAlignmentLatency () const override;
	void resetLatencyCompensation () override;
	int32 getInputUnitCount () const override;
	KpxProcessUnit* getInputUnit (int32 index) const override;
	int32 getOutputUnitCount () const override { return static_cast<int32> (outputPatchers.size ()); }
	/** The first patcher of the chain as it runs (the routing window walks
	 * it with getNext). Main thread. */
	KpxOpPatcher* getChainStart () const { return walkStart (); }
	KpxProcessUnit* getOutputUnit (int32 index) const override;
	bool hasExternalEffect () const override;
	/** The source, the input splitter and the patchers in chain order. */
	bool assignBuffers (KpxBufferPool* pool) override;
	/** Takes over the target buses' activity; ready when every target read
	 * what was sent. Real-time thread. */
	bool isReady () override;
	/** No block is running, the send pass took the post splitter's last
	 * block and every target read what was sent. Any thread. */
	bool isDrained () override;

	// ---- the channel ----
	/** The click of the device output bus the main output feeds (when it feeds one). */
	virtual void setClickEnabled (bool on);
	virtual void setClickLevels (float left, float right);
	/** 0 none, 1 input, 2 post-fader, 3 output (a frozen channel meters
	 * post-fader instead of input); higher values are kept and meter nothing. */
	virtual void setMeterPosition (int32 position);
	/** The meter point a channel's "vuSelect" asks for: 0 the input, 2
	 * post-fader, any other the output. */
	static int32 meterPositionOfSelect (int32 select)
	{
		return select == 0 ? kInputMeter : select == 2 ? kPostFaderMeter : kOutputMeter;
	}
	int32 getMeterPosition () const { return meterPosition; }
	/** The latency in seconds of the metering splitter; 0 without metering. */
	double getMeterLatency () const;
	/** Recomputes the silence tail; after every change of the chain or a latency. */
	void updateSilenceTail ();
	/** The patcher after which insert 0 is linked. */
	virtual KpxOpPatcher* getInsertAnchor () const;
	/** Suspends (resumes) the chain's operators from the start of the walk on. */
	void suspendOperators ();
	void resumeOperators ();
	/** Effect channels leave their chain out of the latency measurement. */
	void setLatencyExempt (bool on) { latencyExempt = on; }
	/** Switches the direct-output tap (only a channel with a direct output). */
	void setDirectOutTapEnabled (bool on);

	// ---- the parameter block: the main thread stores, the next block picks
	// it up (atomics of the pre splitter; no lock) ----
	/** The fader gain, the mute of the main path and whether muting also
	 * mutes the pre-fader sends. */
	void setParameters (float gain, bool mute, bool muteSends);
	float getGain () const;
	bool isMuted () const;
	bool areSendsMuted () const;

	// ---- listening (main thread) ----
	/** Connects the pre-fader and the post-fader listen taps to the bus (null:
	 * disconnects them); only a channel built with listen taps. Inside a
	 * graph edit of the root. */
	void setListenBus (KpxOpBus* bus);
	KpxOpBus* getListenBus () const;
	/** Listening on or off, and from before the fader (pre) or after it. */
	void setListenEnabled (bool on);
	void setListenPreFader (bool pre);
	bool isListenEnabled () const { return listenOn; }
	bool isListenPreFader () const { return listenPreFader; }
	/** The output splitter's tap of the post-fader listen path; -1 without one. */
	int32 getListenTap () const;

	/** The arrangement the meter point sees: the input splitter's, the post
	 * splitter's or the output splitter's input; null without a meter point. */
	const ASpeakerArrangement* getMeterArrangement () const;
	/** The bus send i feeds: the pre splitter's tap, else the post splitter's;
	 * null when none. */
	KpxOpBus* getSendTarget (int32 index) const;
	/** Forgets the owner (and its automation): a channel that gives up its
	 * processing while copies still hold it. */
	void clearOwner ();

	// ---- edits that connect the chain (main thread) ----
	/** The operator feeding the chain (the channel's input bus or track);
	 * called inside the root's graph edit. */
	void setSourceOperator (KpxOperator* op);
	/** The bus the main output sends to (null: none); inside a graph edit. */
	void setMainOutputTarget (KpxOpBus* bus);
	/** The panner (null: none). */
	void setMainOutputOperator (KpxOperator* op);
	KpxOperator* getMainOutputOperator () const;
	/** What reaches the panner position (the chain's arrangement there) and
	 * what leaves it (the main output's target; empty without one). */
	void getPannerArrangements (ASpeakerArrangement& input, ASpeakerArrangement& output) const;
	/** The bus of the direct output (null: none); inside a graph edit. */
	void setDirectOutTarget (KpxOpBus* bus);
	/** Send i (the post-fader tap of send slot i) feeds the bus (null:
	 * none) through an output patcher the channel owns; the tap's switch and
	 * level stay the slot's. Inside a graph edit of its own. */
	void setSendTarget (int32 index, KpxOpBus* bus);
	/** The send automation's level (a gain; the send's pan gain rides on it)
	 * and switch for send i, taking effect at the next block: one read of
	 * the channel's send table (kpxsendtable.h), then the tap's request.
	 * Real-time thread: no allocation, no lock, no system call. */
	void setSendGainFromEngine (int32 index, float gain);
	void setSendSwitchFromEngine (int32 index, bool on);
	/** The send table anew from the taps (which splitter holds each send's
	 * tap, whether it takes a switch, its pan gain): what every edit that
	 * may change one of them calls (tap connections, bus changes, pre and
	 * post moves, panner swaps, the pan law, the resume after a unit or
	 * graph edit). Editing thread. */
	void refreshSendTable ();
	/** The table the stores read (for tests). */
	const KpxSendTable& getSendTable () const { return sendTable; }
	/** The pan law (0 to 4, as the mixer's) of the sends: a mono send into a
	 * stereo bus without a panner (no panner class registered) sits at the
	 * centre with each side at the law's centre gain (-3 dB under law 1, the
	 * default), on top of the slot's level. The gain
	 * rides on the tap's level, which the splitter reads at the next block,
	 * so nothing on the audio thread changes. */
	void setSendPanLaw (int32 law);
	/** Studio send i (foldback slot i: tap send count + i, on the pre
	 * splitter while the slot's "prePost" is set, else on the post splitter)
	 * feeds the bus (null: none) through an output patcher the channel owns,
	 * switched and levelled as the slot is; its panner (setTapPanner) pans
	 * it. Inside a graph edit of its own. */
	void setFoldbackTarget (int32 index, KpxOpBus* bus);
	/** The taps (sends, output slots, studio sends) into the bus or a child
	 * bus of it connect again, so they take the bus's current arrangement
	 * (output slots keep their switches and levels). Inside the caller's
	 * graph edit. */
	void refreshTapsInto (const KpxOpBus* bus);
	/** The sends, output slots, studio sends and the direct output into the
	 * bus or a child bus of it disconnect (their slots keep switch and
	 * level): what a bus about to go asks of the channels sending there.
	 * Inside the caller's graph edit. */
	void dropTapsInto (const KpxOpBus* bus);
	KpxOpBus* getFoldbackTarget (int32 index) const;
	/** Output slot i (output splitter tap i) feeds the bus (null: none)
	 * through an output patcher the channel owns, switched and levelled as
	 * the slot is (setOutputLevel). Inside a graph edit of its own. */
	void setOutputTarget (int32 index, KpxOpBus* bus);
	KpxOpBus* getOutputTarget (int32 index) const;
	/** The level of output slot i's tap; the splitter reads it at the next
	 * block (an atomic store, nothing else on the audio thread). */
	void setOutputLevel (int32 index, float level);
	/** Switches output slot i's tap. */
	void setOutputEnabled (int32 index, bool on);
	int32 getSendPanLaw () const { return sendPanLaw; }
	/** The gain the pan law gives send i: 1 unless a mono signal is spread
	 * onto a stereo bus without a panner in the send's patcher. */
	float getSendPanGain (int32 index) const;
	/** The patcher and the slot of a send tap (sends first, then studio
	 * sends); null when none. */
	KpxOpOutputPatcher* sendTapPatcher (int32 tap) const;
	IKpxChannelSlot* sendTapSlot (int32 tap) const;

	// ---- the panner positions of the sends and output slots ----
	/** Which taps have panner positions: send slots, output slots and
	 * studio sends (foldback slots). */
	enum TapPannerKind : int32
	{
		kSendPanner,
		kOutputSlotPanner,
		kFoldbackPanner,
	};
	/** The panner of send or output slot i: the insert of the output
	 * patcher of its tap, between the tap and its bus; null takes it out.
	 * A send's panner replaces the centre-gain spread (it pans once). False
	 * while the tap is not connected. Main thread, inside a unit edit of
	 * its own. */
	bool setTapPanner (int32 kind, int32 index, KpxOperator* op);
	KpxOperator* getTapPanner (int32 kind, int32 index) const;
	/** What reaches that panner position (the tap's source) and what leaves
	 * it (the tap's bus); both empty while the tap is not connected. */
	void getTapPannerArrangements (int32 kind, int32 index, ASpeakerArrangement& input,
	                               ASpeakerArrangement& output) const;
	/** Recollect the output patchers that have a target, and their effects. */
	void rebuildOutputPatcherList ();
	void rebuildOutputEffectList ();
	/** Recollects the effects of the inserts linked into the chain. */
	void rebuildInsertEffectList ();
	/** The input filter: its patcher ("input filter patcher", made on first
	 * use) right after the input splitter patcher, the operator its insert;
	 * none takes the patcher out. One edit of the unit. Main thread. */
	void setInputFilter (KpxOperator* op);
	/** The equaliser and the compressor: their patchers ("eq patcher",
	 * "compressor patcher", made on first use) stand ahead of the insert at
	 * the equaliser position (after the input filter at 0), the compressor
	 * first when set; the operator is the insert, none takes the patcher
	 * out. One edit of the unit each. Main thread. */
	void setEq (KpxOperator* op);
	void setCompressor (KpxOperator* op);
	KpxOpPatcher* getEqPatcher () const { return eqPatcher; }
	KpxOpPatcher* getCompressorPatcher () const { return compressorPatcher; }
	/** The insert index the equaliser and compressor sit ahead of. */
	void setEqPosition (int32 position);
	void setCompressorFirst (bool on);

	// ---- freezing (main thread; each is one unit edit) ----
	/** (Re)creates the freeze patcher after the insert at the freeze index
	 * (after the input stage when the channel has no inserts). */
	void installFreezePatcher ();
	/** The freeze exporter as the freeze patcher's insert: the whole chain
	 * still runs and the exporter takes the signal at the freeze point.
	 * Null: no freeze patcher. */
	void setFreezeExporter (KpxOperator* exporter);
	/** A freeze player (a "KpxOpFreezePlayer") freezes the channel: it
	 * plays at the freeze point in place of everything before it, its time
	 * buffer preloaded by the recorder. Null unfreezes (the chain runs again
	 * from its source). The meter and listen points follow. */
	void setFreezePlayer (KpxOperator* player);
	/** The patcher after which the insert at that index is linked; null
	 * without an inserts folder. */
	KpxOpPatcher* findInsertAnchor (int32 index) const;

	// ---- state ----
	IKpxProcessChannelOwner* getOwner () const { return owner; }
	KpxOperator* getSource () const { return source; }
	KpxOpChannelVuSplitter* getInputSplitter () const { return inputSplitter; }
	KpxOpChannelVolumeSplitter* getPreSplitter () const { return preSplitter; }
	KpxOpChannelVuSplitter* getPostSplitter () const { return postSplitter; }
	KpxOpChannelVuSplitter* getOutputSplitter () const { return outputSplitter; }
	/** The splitter at the meter point; null without one. */
	KpxOpChannelVuSplitter* getMeterSplitter () const;
	KpxOpPatcher* getInputSplitterPatcher () const { return inputSplitterPatcher; }
	KpxOpPatcher* getInputFilterPatcher () const { return inputFilterPatcher; }
	KpxOpPatcher* getPreSplitterPatcher () const { return preSplitterPatcher; }
	KpxOpPatcher* getPostSplitterPatcher () const { return postSplitterPatcher; }
	KpxOpOutputSplitterPatcher* getMainOutputPatcher () const { return mainOutputPatcher; }
	KpxOpOutputPatcher* getPreListenPatcher () const { return preListenPatcher; }
	KpxOpOutputPatcher* getPostListenPatcher () const { return postListenPatcher; }
	KpxOpOutputPatcher* getDirectOutPatcher () const { return directOutPatcher; }
	KpxOpPatcher* getFreezePatcher () const { return freezePatcher; }
	KpxOpOutputPatcher* getOutputPatcher (int32 index) const;
	int32 getOutputEffectCount () const { return static_cast<int32> (outputEffects.size ()); }
	int32 getInsertEffectCount () const { return static_cast<int32> (insertEffects.size ()); }
	/** The output splitter's tap of the direct output; -1 without one. */
	int32 getDirectOutTap () const;
	int32 getPreFaderInsertCount () const { return preFaderInsertCount; }
	int32 getEqPosition () const { return eqPosition; }
	int32 getFreezeIndex () const { return freezeIndex; }
	int32 getSilenceTailBlocks () const { return silenceTailBlocks; }
	int32 getSilentBlockCount () const { return silentBlockCount; }
	double getBlockReciprocal () const { return blockReciprocal; }
	bool isBuilt () const { return built; }
	bool isCannotSkip () const { return cannotSkip; }
	bool areOperatorsSuspended () const { return operatorsSuspended; }
	bool isLatencyExempt () const { return latencyExempt; }
	bool hasListen () const { return hasListenTaps; }
	bool hasDirectOutput () const { return hasDirectOut; }
	bool isFrozen () const { return frozen; }
	/** The chain is neutral in its make-up: no insert, panner, routing
	 * stage, output delay or connected tap, every channel live, the
	 * channel's stages (input filter, equaliser, compressor) effects without
	 * delay (see the lean pass in process). Any thread. */
	bool isLeanChain () const { return leanChain.load (std::memory_order_relaxed); }
	/** Every stage of the channel that runs passes its samples through
	 * (KpxOpEffect::isPassingThrough): the lean pass may go past them.
	 * Audio thread: no allocation, no lock, no system call. */
	bool stagesPassThrough () const;
	/** Blocks that took the lean pass since the channel was made. Any thread. */
	int64 countLeanBlocks () const;
	/** Of them, the blocks through a fader off unity (a gain, its glide,
	 * the mute). Any thread. */
	int64 countScaledBlocks () const;
	/** Of them, the blocks a bus mixed straight from the channel's mix
	 * record (KpxMixRecord). Any thread. */
	int64 countMixedBlocks () const;
	/** Of them, the blocks mixed through the main output panner's held
	 * gains (the panner's device not asked). Any thread. */
	int64 countHeldBlocks () const;
	/** Of the blocks mixed, the silent ones: no sample read, no meter
	 * raised. Any thread. */
	int64 countSilentMixedBlocks () const;
	/** Of those, the blocks mixed on a silence lease (the track's stream
	 * and time buffer not read). Any thread. */
	int64 countLeasedMixedBlocks () const;
	/** Of the blocks mixed, those read on a frames lease (the stream, the
	 * slot and the silence map not asked). Any thread. */
	int64 countFramesLeasedMixedBlocks () const;
	/** Of those, the blocks the bus's pass mixed (its checks side by side
	 * for a run of records, then their mixes). Any thread. */
	int64 countPassMixedBlocks () const;
	/** Of those, the blocks the pass mixed in groups. Any thread. */
	int64 countGroupedMixedBlocks () const;
	/** Of them, the blocks that went straight into the recorder with its
	 * block (processWith) or as a compact record step. Any thread. */
	int64 countStraightBlocks () const;
	/** Of them, the compact record steps' blocks. Any thread. */
	int64 countCompactBlocks () const;
	/** Of those, the blocks that left the recorder bus's output to the
	 * tracks reading it (KpxInputRecordStep::defersBus). Any thread. */
	int64 countDeferredBlocks () const;
	/** Blocks that took the unheard pass (nothing connected to the
	 * channel's outputs: only its meters see the block) since the channel
	 * was made. Any thread. */
	int64 countUnheardBlocks () const;
	/** The chain is neutral in its make-up as the unheard pass needs it
	 * (as isLeanChain, but its outputs need not be read). Any thread. */
	bool isUnheardChain () const { return unheardChain.load (std::memory_order_relaxed); }
	/** The chain is neutral in its make-up up to the main output patcher
	 * (as isLeanChain for the input, pre and post splitters and the stages
	 * between), whatever the main output holds (a panner, an output delay,
	 * the output splitter's taps): the lean pass writes the post splitter's
	 * output and the main output patcher runs its own block. Any thread. */
	bool isLeanToMainOutput () const { return leanToMainOutput.load (std::memory_order_relaxed); }
	/** Of the lean blocks, those up to the main output. Any thread. */
	int64 countMainOutputBlocks () const { return mainOutputBlocks.load (std::memory_order_relaxed); }
	/** Of the blocks up to the main output, those that passed its insert at
	 * rest (a stereo panner at a balance of unity) straight into the
	 * output splitter's output. Any thread. */
	int64 countRestingBlocks () const { return restingBlocks.load (std::memory_order_relaxed); }
	/** Process-wide (on by default): whether a finite block of a stereo
	 * chain at unity passes a main output whose panner rests at a balance
	 * of unity straight into its output splitter's output. Off, every such
	 * block runs the panner's and the output splitter's own blocks, which
	 * give the same samples, peaks and counts (the tests compare). Any
	 * thread; a block reads it once. The program leaves it unset: the
	 * short way is on from the start, and only the tests and benchmarks
	 * switch it off to compare against the panner's own blocks. */
	static void setRestingPanners (bool on);
	static bool isRestingPanners ();
	/** Of the resting blocks, those handed straight to the bus (the
	 * channel's block of a source that reads no time buffer, the mixer's
	 * player channel: see KpxMixRecord's handed form). Any thread. */
	int64 countHandedBlocks () const { return handedBlocks.load (std::memory_order_relaxed); }
	/** Process-wide (on by default): whether a resting block of a channel
	 * whose mix record holds the handed form goes straight to the bus
	 * (runHandedBlock). Off, every such block runs the resting pass and
	 * the bus takes it from the queue: the same samples, peaks and counts
	 * (the tests compare). Any thread; a block reads it once. The program
	 * leaves it unset: the short way is on from the start, and only the
	 * tests and benchmarks switch it off to compare. */
	static void setHandedBlocks (bool on);
	static bool isHandedBlocks ();
	/** Process-wide (on by default): whether the mix record's step of the
	 * handed form runs the channel's block itself (runHandedStep: the
	 * source's block and the hand-over, no unit entry or track block
	 * between). Off, the step permits the hand-over and the unit's block
	 * runs it (runBlock, runHandedBlock): the same samples, peaks and
	 * counts (the tests compare). Any thread; a block reads it once. The
	 * program leaves it unset: the step's way is on from the start, and
	 * only the tests switch it off to compare. */
	static void setHandedSteps (bool on);
	static bool isHandedSteps ();
	/** Of the handed blocks, those the record's step ran itself
	 * (runHandedStep). Any thread. */
	int64 countHandedSteps () const { return handedSteps.load (std::memory_order_relaxed); }
	/** The last block was handed straight to the bus (runHandedBlock).
	 * Audio thread. */
	bool tookHandedBlock () const { return handedForm; }
	/** The chain is neutral in its make-up up to the post splitter (as
	 * isLeanToMainOutput for the input and pre splitters and the stages
	 * between), whatever the post splitter's taps (the sends) and the main
	 * output hold: the lean pass writes the post splitter's input, and the
	 * post splitter and the main output patcher run their own blocks. Any
	 * thread. */
	bool isLeanToPostSplitter () const { return leanToPostSplitter.load (std::memory_order_relaxed); }
	/** Of the lean blocks, those up to the post splitter. Any thread. */
	int64 countPostSplitterBlocks () const { return postSplitterBlocks.load (std::memory_order_relaxed); }
	bool isCompressorFirst () const { return compressorFirst; }

protected:
	// Notifications whose edits belong to the chain-edit and tap families
	// still to come: they leave the chain as it is.
	virtual void connectOutput (IKpxChannelSlot* slot) {}
	virtual void connectSend (IKpxChannelSlot* slot) {}
	virtual void updateOutputOperator (IKpxChannelSlot* slot) {}
	virtual void updateSendOperator (IKpxChannelSlot* slot) {}
	/** A send's or studio send's tap (with its patchers and level) moves to
	 * the splitter its pre/post switch names; one unit edit. */
	virtual void moveSendTap (IKpxChannelSlot* slot);
	/** 1006 links the slot's patcher after the insert anchor of its index,
	 * a child of the unit with the slot's effect operator as its insert;
	 * 1007 (and a slot going away) takes the insert out, unlinks the
	 * patcher and removes it from the children (the slot keeps it). One
	 * unit edit; the insert effects, buffers, tail and latency follow. */
	virtual void onInsertChanged (IKpxChannelSlot* slot, bool removed);
	/** Opens the edit of a 1009 and lets the slot's patcher follow the
	 * insert's state (see syncInsertEnabled); the 1010 after it closes it. */
	virtual void onInsertBypassChanged (IKpxChannelSlot* slot);
	/** Inside an edit: the linked patcher of an insert slot is enabled
	 * while the slot is active and switched on (its "on", which 1003 and
	 * 1004 announce) and its plug-in's operator enabled (the plug-in's own
	 * switch) and active
	 * (a disabled patcher runs its signal around the insert); routing and
	 * insert effects follow a change. Whether anything changed. */
	bool syncInsertEnabled (IKpxChannelSlot* slot);
	virtual void onInsertArrangementChanged (IKpxChannelSlot* slot);

	/** Switches the tap of a send, output or foldback slot. */
	void setTapEnabled (IKpxChannelSlot* slot, bool on);
	/** The tap level of a send or foldback slot. */
	void setSendLevel (IKpxChannelSlot* slot, float level);
	/** The tap index of a slot in its splitters; -1 when it has none. */
	int32 tapOfSlot (const IKpxChannelSlot* slot) const;
	/** Compares the latency with the cached one; a change is cached and the
	 * root rebuilds. */
	void checkLatency ();
	/** Ends an edit that installed (or took out) a member of the chain:
	 * buffers refreshed, the latency and tail computed again, or the
	 * latency change announced. */
	void endChainEdit (int32 latencyBefore, bool installed);
	/** A one-insert patcher of the chain: made after the anchor on first
	 * use with the operator as its insert, taken out for none. */
	void setStagePatcher (KpxOpPatcher*& patcher, const char8* name, KpxOperator* op, KpxOpPatcher* anchor);
	/** Where a new equaliser (or compressor) patcher is linked after. */
	KpxOpPatcher* dynamicsAnchor (bool forEq) const;
	/** Raises working and busy, then answers whether the channel may run this
	 * block: no edit under way, the last one ended before it (working is
	 * lowered again when not). Real-time thread. */
	bool enterBlockWork ();
	void leaveBlockWork ();
	/** process, with the recorder of processWith (or null): wroteStraight
	 * tells whether its block was written here. Real-time thread. */
	bool runBlock (KpxOpRecorder* straight, bool& wroteStraight);
	/** The lean pass of runBlock (at unity or through the fader); false when
	 * a buffer set is not resolved. Audio thread. */
	bool runLeanBlock (KpxOpRecorder* straight, bool& wroteStraight, bool signal, bool ready);
	/** The main output feeds the recorder alone and it takes the block
	 * straight from it (one channel, live, listening). Any thread the
	 * make-up does not change on. */
	bool feedsStraight (const KpxOpRecorder& straight) const;
	/** The walk through the chain's patchers. Audio thread. */
	bool runWalk (bool signal, bool silenceSetting, bool updatePending);
	/** Tells the targets that this block of the channel will not come (an
	 * edit, a source that missed a sender's block). Real-time thread. */
	void noteMissedBlock ();
	/** The first patcher of the walk: the freeze patcher while frozen, else
	 * the input splitter patcher. */
	KpxOpPatcher* walkStart () const;
	/** The delay of the patchers after the start of the walk up to (not
	 * including) stop; null: all. */
	int32 chainDelayBefore (const KpxOpPatcher* stop) const;
	/** The source's latency plus the chain's, in samples. */
	int32 totalLatency () const;
	/** Every output patcher of a tap with the delay of its path. */
	template <class F> void forEachTapPath (F&& visit) const;
	void watchFolders (bool on);
	void releaseChain ();
	/** The connected output patcher of a send or output slot; null. */
	KpxOpOutputPatcher* tapPannerPatcher (int32 kind, int32 index) const;
	/** A mono source of send i also feeds the other speakers of a wider
	 * bus (while no panner sits in the send's patcher). */
	void spreadMonoSend (int32 index, KpxOpOutputPatcher* patcher);
	/** The operator (or none) as the output patcher's insert in a unit
	 * edit: the old one disabled, the new one enabled (watched: the channel
	 * its dependent), the output effects, buffers, tail and latency
	 * following; a send's spread and level follow its panner (sendIndex
	 * from 0; -1: no send). False when the edit cannot begin. */
	bool swapOutputInsert (KpxOpOutputPatcher* patcher, KpxOperator* op, bool watch, int32 sendIndex);
	/** Links a patcher that is in no chain after the anchor, before next
	 * (the anchor's next), moving the anchor's output links over to it. A
	 * patcher that is linked is taken out first. */
	void linkPatcherAfter (KpxOpPatcher* patcher, KpxOpPatcher* anchor, KpxOpPatcher* next);
	/** Takes the patcher out of the chain: its previous patcher feeds what it fed. */
	void unlinkPatcher (KpxOpPatcher* patcher);
	/** Unlinks, removes and releases the freeze patcher (with its insert). */
	void dropFreezePatcher ();

	double blockReciprocal = 0;
	std::vector<KpxOpOutputPatcher*> outputPatchers;
	std::vector<KpxOpEffect*> outputEffects;
	std::vector<KpxOpEffect*> insertEffects;
	int32 preFaderInsertCount = 0;
	int32 meterPosition = 0;
	int32 eqPosition = 0;
	int32 freezeIndex = 0;
	int32 silenceTailBlocks = 0;
	int32 silentBlockCount = 0;
	IKpxProcessChannelOwner* owner = nullptr;
	IAutomationProcessor* automation = nullptr;
	KpxOperator* source = nullptr;
	KpxOpBus* sourceBus = nullptr; ///< the source when it is a bus (found once, not per block)
	KpxOpPatcher* inputSplitterPatcher = nullptr;
	KpxOpPatcher* inputFilterPatcher = nullptr;
	KpxOpPatcher* preSplitterPatcher = nullptr;
	KpxOpPatcher* postSplitterPatcher = nullptr;
	KpxOpPatcher* eqPatcher = nullptr;
	KpxOpPatcher* freezePatcher = nullptr;
	KpxOpPatcher* compressorPatcher = nullptr;
	KpxOpOutputPatcher* preListenPatcher = nullptr;
	KpxOpOutputPatcher* postListenPatcher = nullptr;
	KpxOpOutputPatcher* directOutPatcher = nullptr;
	std::vector<KpxOpOutputPatcher*> sendPatchers; ///< owned; one per send slot that had a target
	std::vector<KpxOpOutputPatcher*> outputSlotPatchers; ///< owned; one per output slot that had a target
	std::vector<KpxOpOutputPatcher*> foldbackPatchers;   ///< owned; one per studio send that had a target
	std::vector<bool> sendSpread; ///< the mono source of send tap i also feeds the other speakers of its bus
	int32 sendPanLaw = 1;
	KpxOpOutputSplitterPatcher* mainOutputPatcher = nullptr;
	KpxOpChannelVuSplitter* inputSplitter = nullptr;
	KpxOpChannelVolumeSplitter* preSplitter = nullptr;
	KpxOpChannelVuSplitter* postSplitter = nullptr;
	KpxOpChannelVuSplitter* outputSplitter = nullptr;
	IKpxChannelSlotFolder* inserts = nullptr;
	IKpxChannelSlotFolder* sends = nullptr;
	IKpxChannelSlotFolder* outputs = nullptr;
	IKpxChannelSlotFolder* foldbacks = nullptr;
	KpxSendTable sendTable; ///< one entry a send (as many as the send folder has when the channel is made)
	bool built = false;
	bool cannotSkip = true;
	bool operatorsSuspended = true;
	bool latencyExempt = false;
	bool hasListenTaps = false;
	bool listenPreFader = false;
	bool listenOn = false;
	bool hasDirectOut = false;
	bool frozen = false;
	bool compressorFirst = false;
	std::atomic<uint8> working {0}; ///< a block or fade is running
	std::atomic<bool> leanChain {false}; ///< set on resume (no block runs), read by the blocks
	std::atomic<bool> unheardChain {false}; ///< likewise, for the unheard pass
	std::atomic<bool> leanToMainOutput {false}; ///< likewise, for the lean pass up to the main output
	std::atomic<bool> leanToPostSplitter {false}; ///< likewise, for the lean pass up to the post splitter
	/** With leanToMainOutput: the main output's output splitter is the
	 * channel's, no output delay, no tap on the splitter: what the main
	 * output's block adds to its insert's is the meters (a mix record
	 * through the panner). Written by resume. */
	std::atomic<bool> plainMainOutput {false};
	/** With plainMainOutput: a chain of two channels whose main output's one
	 * insert, its only output effect, takes two channels onto two with no
	 * side chain, the output splitter as wide with no send pass, written
	 * channel by channel without overlap: a finite block at unity passes
	 * straight to the output splitter's output while that insert rests at
	 * a balance of unity (runRestingMainOutput). Written by resume. */
	std::atomic<bool> restingMainOutput {false};
	/** Set on resume: bit 0 the pre splitter, bit 1 the post splitter has a
	 * connected tap (whose send automation the blocks run). Starts with
	 * both, so a channel never resumed walks as before. */
	std::atomic<uint8> tapAutomation {3};
	std::atomic<int64> unheardBlocks {0};   ///< written by the blocks alone
	std::atomic<int64> leanBlocks {0};   ///< written by the blocks alone
	std::atomic<int64> straightBlocks {0}; ///< written by the blocks alone
	std::atomic<int64> scaledBlocks {0};   ///< written by the blocks alone
	std::atomic<int64> mainOutputBlocks {0}; ///< written by the blocks alone
	std::atomic<int64> postSplitterBlocks {0}; ///< written by the blocks alone
	std::atomic<int64> restingBlocks {0}; ///< written by the blocks alone
	/** The resting insert's rest held (runRestingMainOutput): its device
	 * passed a block at rest with restChanges its operator's count of
	 * settled changes, and its client allows the rest to be held. By the
	 * blocks alone; dropped by resume. */
	bool restHeld = false;
	uint32 restChanges = 0;
	/** This block may be handed straight to the bus (set by the mix
	 * record's step right before the block, taken by runBlock). */
	bool handedPermit = false;
	bool handedForm = false;                ///< tookHandedBlock, by the blocks alone
	std::atomic<int64> handedBlocks {0};    ///< written by the blocks alone
	std::atomic<int64> handedSteps {0};     ///< written by the blocks alone
	bool compactBlock = false;              ///< tookCompactBlock, by the blocks alone
	bool mixForm = false;                   ///< tookMixForm, by the blocks alone
	bool mixUnity = false;                  ///< with mixForm: the lean pass at unity
	bool mixPanned = false;                 ///< with mixForm: up to the main output, whose panner ran
	bool mixResting = false;                ///< with mixForm: a stereo chain past its panner at rest
	float mixGain = 1.f;                    ///< with mixForm: the fader's settled gain
	std::unique_ptr<KpxInputRecordStep> recordStep;
	/** Made with the channel; its main output patcher names it to the bus. */
	std::unique_ptr<KpxMixRecord> mixRecord;
	friend class KpxMixRecord;

	/** The lean forms a chain's make-up may allow (findLeanChain). */
	enum class LeanForm : uint8
	{
		kHeard,      ///< isLeanChain
		kUnheard,    ///< isUnheardChain: as the unheard pass needs it, its outputs unread
		kToMainOutput, ///< isLeanToMainOutput: neutral up to the main output, which runs its own block
		kToPostSplitter ///< isLeanToPostSplitter: neutral up to the post splitter, which runs its own block
	};
	/** Whether the chain is neutral in its make-up as the form needs it. On resume. */
	bool findLeanChain (LeanForm form) const;
	/** The lean pass up to the main output (see runBlock); false when a
	 * buffer set is not resolved. Audio thread. */
	bool runLeanToMainOutput (bool signal, bool ready);
	/** The block of runLeanToMainOutput at unity through a main output
	 * whose insert rests at a balance of unity (restingMainOutput): the
	 * input straight into the output splitter's output with the peak on
	 * the input, post and output meters, the insert's settled block
	 * counted, the block published. False, with nothing done, where the
	 * input is not finite, a buffer set is not resolved or the insert does
	 * not rest so (runLeanToMainOutput's own form then runs). A block that
	 * passed leaves the mix record's form (tookMixForm, mixResting) where
	 * the main output is the channel's only output and nothing is pending
	 * (signal, ready: runBlock's). Audio thread. */
	bool runRestingMainOutput (bool signal, bool ready);
	/** The resting block handed straight to the bus, right after the
	 * source played a block (its mix record permitted it: handedPermit):
	 * one look at the source's two channels for their peaks, whether they
	 * are finite and whether they carry a signal; where the block is one
	 * runRestingMainOutput would pass with its insert's rest held (a
	 * finite signal, the fader at unity, nothing pending, the bus
	 * listening), the peaks go on the three meters, the insert's held
	 * block is counted and the record notes the source's channels as the
	 * block the bus adds at the channel's place among its senders
	 * (KpxMixRecord::mixHanded): no copy into the output splitter, no
	 * publish, no queue. False, with nothing done, anywhere else (the
	 * generic chain then runs from the source's block on). Audio thread:
	 * no allocation, no lock, no system call. */
	bool runHandedBlock (bool ready, bool updatePending);
	/** The block of a channel whose mix record is armed in the handed form
	 * under the block's epoch, run from the record's step (position: the
	 * root's, the steps running alone): false, with nothing done, where
	 * runBlock's entry would not play the source as it plays it here (an
	 * edit under way, a target not ready, a freeze, the switches off); the
	 * unit's block then runs it. Else the source plays, the block is
	 * handed (runHandedBlock) or goes on as runBlock goes from the
	 * source's block (runSourced, inside the unit's work), and true. Audio
	 * thread: no allocation, no lock, no system call. */
	bool runHandedStep (int64 position);
	/** runBlock from its source's block on (played: what the source
	 * answered; handed: the record permitted the hand-over). */
	bool runSourced (bool played, bool handed, bool ready, bool updatePending, KpxOpRecorder* straight,
	                 bool& wroteStraight);
	/** runBlock after its source (or freeze) played: the silence tail, the
	 * unheard, lean and walked passes. */
	bool runAfterSource (bool signal, bool sourceRan, bool ready, bool updatePending, KpxOpRecorder* straight,
	                     bool& wroteStraight);
	/** The lean pass up to the post splitter (see runBlock); false when a
	 * buffer set is not resolved. Audio thread. */
	/** cleared: the source was cleared for silence this block (the post
	 * splitter's taps then may mark their +0 buffers). */
	bool runLeanToPostSplitter (bool cleared);
	/** The channel's automation while it is active or an update is
	 * pending, and the send automation of each splitter with a connected
	 * tap: what a block runs before its samples. Audio thread. */
	void runBlockAutomation (bool updatePending);

	void applyListenTaps ();
	/** Connects tap index of the splitter to the bus through the channel's
	 * own patcher of that list (made on first use; the list grows to count)
	 * inside a graph edit that finishTapEdit ends; null (and no edit) when
	 * neither a patcher nor a bus exists. With a send slot (a send or studio
	 * send) the splitter is the one placeSendTap names, the tap moved there
	 * inside the edit. */
	KpxOpOutputPatcher* connectOwnTap (KpxOpChannelSplitter* splitter, int32 tap, int32 index,
	                                   std::vector<KpxOpOutputPatcher*>& patchers, int32 count, KpxOpBus* bus,
	                                   const char* name, IKpxChannelSlot* sendSlot = nullptr);
	/** The splitter that holds a send tap: the pre splitter when its tap is
	 * connected, else the post splitter. */
	KpxOpChannelSplitter* sendSplitterOf (int32 tap) const;
	/** The splitter the slot's pre/post switch names for the send tap (the
	 * pre splitter while "prePost" is set), a connected tap moved there
	 * first; where a send or studio send connects. Inside the graph edit
	 * connectOwnTap opens. */
	KpxOpChannelSplitter* placeSendTap (IKpxChannelSlot* slot, int32 tap);
	/** Calls visit (kind, index, target) for every send, output slot and
	 * studio send (kinds as the tap panners') whose target is the bus or a
	 * child bus of it. */
	template <class F> void forEachTapInto (const KpxOpBus* bus, F&& visit);
	/** The patcher and effect lists, the buffers and the rebuild after a tap
	 * edit; ends its graph edit (deferred). */
	void finishTapEdit ();
};

//------------------------------------------------------------------------
/** The process channel of the monitoring kinds that ask for the control
 * chain (control room, phones, studio, downmix export): inserts, the input
 * filter, the panner, outputs and foldbacks; no sends, equaliser,
 * compressor, listen or direct-output taps; and two members of its own:
 *
 *   input (filter) -> [downmix at 0] -> merger patcher [listen/talkback
 *   merger] -> [downmix at 1] -> inserts -> pre splitter -> post splitter
 *   -> [downmix at 2] -> main output
 *
 * The merger adds what other channels send into its bus (getMergerBus: the
 * listen or talkback signal) at its gain, and the click; the optional
 * downmix patcher ("downmix patcher") hosts the operator that folds the
 * signal down to the monitoring outputs' arrangement. Every change of the
 * chain is a unit edit of this channel (inside the callers' graph edits);
 * the merger's gain and click values are plain stores the audio thread reads
 * at the next block. */
class KpxProcessControlChannel : public KpxProcessChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessControlChannel, KpxProcessChannel)

	/** Where the downmix patcher sits (setDownmix). */
	enum DownmixPosition : int32
	{
		kDownmixAfterInput = 0,
		kDownmixAfterMerger = 1,
		kDownmixAfterPostSplitter = 2,
	};

	explicit KpxProcessControlChannel (IKpxProcessChannelOwner* owner = nullptr, IKpxChannelSlotFolder* inserts = nullptr,
	                                   KpxOperator* inputFilter = nullptr, KpxOperator* panner = nullptr,
	                                   IKpxChannelSlotFolder* outputs = nullptr, IKpxChannelSlotFolder* foldbacks = nullptr);
	/** Clears and releases the merger patcher, the downmix patcher and the
	 * merger before the chain goes. */
	~KpxProcessControlChannel () override;
	KpxProcessControlChannel* clone () const override;

	/** The click of the merger (never of a device output bus). */
	void setClickEnabled (bool on) override;
	void setClickLevels (float left, float right) override;
	/** A control channel keeps metering at its output. */
	void setMeterPosition (int32 position) override {}
	/** The downmix patcher at position 1, else the merger patcher. */
	KpxOpPatcher* getInsertAnchor () const override;

	KpxOpChannelMerger* getMerger () const { return merger; }
	KpxOpPatcher* getMergerPatcher () const { return mergerPatcher; }
	/** The merger's bus: where the listen or talkback signal is sent. */
	KpxOpBus* getMergerBus () const;
	/** The merger's level from the next block on (ramped). */
	void setMergerGain (float gain);
	float getMergerGain () const;

	// ---- the downmix stage (main thread; each is one unit edit) ----
	/** The operator (null: none) as the downmix at the position (0 after the
	 * input, 1 after the merger, 2 after the post splitter), the downmix
	 * patcher holding the arrangement; another position keeps the patcher
	 * out of the chain. Without an operator the patcher goes. */
	void setDownmix (KpxOperator* op, const ASpeakerArrangement& arrangement, int32 position);
	/** Mutes the channel, waits one block for the mute to reach the output
	 * and opens the edit in which the downmix patcher drops its operator;
	 * endDownmixChange puts the new one in with its output arrangement,
	 * closes the edit and takes the mute back from the owner. */
	void beginDownmixChange ();
	void endDownmixChange (KpxOperator* op);
	/** How long beginDownmixChange waits: one block at the rate (50 ms
	 * without a rate). */
	static int32 downmixWaitMs (int32 blockSize, double sampleRate);
	KpxOpDownmixPatcher* getDownmixPatcher () const { return downmixPatcher; }
	KpxOperator* getDownmix () const;
	int32 getDownmixPosition () const { return downmixPosition; }

private:
	KpxOpChannelMerger* merger = nullptr;
	KpxOpPatcher* mergerPatcher = nullptr;
	KpxOpDownmixPatcher* downmixPatcher = nullptr;
	int32 downmixPosition = 0;
};
