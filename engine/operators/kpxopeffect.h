// The effect operator: runs one hosted plug-in per block inside a channel's
// chain (as an insert, a panner or a send's panner).
//
// It holds only what the process channel uses until plug-in hosting
// arrives: the parameter flush after each block, the per-block silence flags
// of bus 0, and the plug-in's answers to the feature queries
// "isExternalEffect" and "isAlwaysProcessWanted". The hosted plug-in, its
// processing, side chains and parameter queues replace it later; the class
// name and the operations here stay.
//
// Threads: the switches and answers are set on the main thread; process,
// flushParameters and the silence flags run on the audio thread and allocate
// nothing, take no lock and make no system call.
#pragma once

#include "engine/graph/kpxprocessnode.h"
#include "engine/operators/kpxheldtally.h"

#include <atomic>
#include <vector>

class KpxOpBus;
class KpxOpEffect;

/** The hosted plug-in behind an effect operator (the plug-in library's
 * hosted processor): runs one block in place of the pass-through. */
class IKpxEffectClient
{
public:
	/** One block: reads the operator's inputs, writes its outputs and sets
	 * its output silence. Audio thread: allocates nothing, takes no lock,
	 * makes no system call. */
	virtual void processEffect (KpxOpEffect& op) = 0;
	/** The block of a plug-in at rest that pans the operator's one input
	 * onto its two outputs at two constant gains, passed over: while its
	 * next block would be that settled block (nothing to hand over) and
	 * inputPeak (the input's largest magnitude) times either gain is
	 * finite, the gains are written, the block counts as the plug-in's and
	 * the answer is true; the caller writes the products (gains[k] times
	 * each input sample) where the outputs would go. False: nothing done,
	 * the block is processEffect's. Audio thread: allocates nothing, takes
	 * no lock, makes no system call. */
	virtual bool passSettledMonoBlock (KpxOpEffect& op, float inputPeak, float gains[2]) { return false; }
	/** Whether the gains of the settled block passSettledMonoBlock just
	 * passed may be held over the next blocks while the operator's settled
	 * changes (KpxOpEffect::getSettledChanges) stay where they were: the
	 * client moves them on at every change its settled block rests on (a
	 * queued edit, the relay taken from the main thread, processing
	 * stopped or started), and nothing else it reads per block can end
	 * it (no automation to read). Audio thread, right after a passed block:
	 * no allocation, no lock, no system call. */
	virtual bool holdsSettledMonoGains (KpxOpEffect& op) { return false; }
	/** The block of a plug-in at rest that leaves its two inputs as they
	 * are on its two outputs (a balance at unity on both sides), passed
	 * over for a block the caller knows finite throughout: while its next
	 * block would be that settled block (nothing to hand over), the block
	 * counts as the plug-in's and the answer is true; the caller writes the
	 * inputs' samples where the outputs would go. False: nothing done, the
	 * block is processEffect's. Audio thread: allocates nothing, takes no
	 * lock, makes no system call. */
	virtual bool passSettledIdentityBlock (KpxOpEffect& op) { return false; }

protected:
	~IKpxEffectClient () = default;
};

/** Who sets the hosted plug-in up for the engine's blocks: told when the
 * operator learns a block size or rate (joining a chain, the root's
 * activation), once both are known. */
class IKpxEffectPreparer
{
public:
	/** Main thread, while the operator does not process (inside a graph or
	 * unit edit). */
	virtual void prepareEffect (KpxOpEffect& op, int32 maxBlock, double sampleRate) = 0;
	/** The plug-in's auxiliary (side-chain) audio inputs, its input buses
	 * from 1 on. Main thread. */
	virtual int32 countSideChainInputs (KpxOpEffect& op) { return 0; }
	/** The speakers of side-chain input index (its input bus index + 1). */
	virtual bool getSideChainArrangement (KpxOpEffect& op, int32 index, ASpeakerArrangement& arrangement)
	{
		return false;
	}
	/** Switches the plug-in's input bus index + 1; false when it has none. */
	virtual bool activateSideChainInput (KpxOpEffect& op, int32 index, bool on) { return false; }
	/** The plug-in's audio buses of a direction; below 0: there is no
	 * plug-in to ask, and the operator takes any shape it is given. */
	virtual int32 countPluginBuses (KpxOpEffect& op, bool input) { return -1; }
	/** The plug-in's current arrangement of an audio bus. */
	virtual bool getPluginArrangement (KpxOpEffect& op, bool input, int32 bus, ASpeakerArrangement& arrangement)
	{
		return false;
	}
	/** Asks the plug-in to take the arrangements of its buses, in bus order;
	 * false when it refuses them. */
	virtual bool setPluginArrangements (KpxOpEffect& op, const std::vector<const ASpeakerArrangement*>& inputs,
	                                    const std::vector<const ASpeakerArrangement*>& outputs)
	{
		return false;
	}
	/** Before (done false) and after (done true) the operator asks the
	 * plug-in for new arrangements: its processing stops meanwhile. */
	virtual void pluginArrangementsChanging (KpxOpEffect& op, bool done) {}

protected:
	~IKpxEffectPreparer () = default;
};

class KpxOpEffect : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpEffect, KpxOperator)

	/** Passes bus 0 through (channels, in order), no tail, active. */
	explicit KpxOpEffect (const char* name = nullptr);

	// ---- the hosted plug-in (main thread) ----
	/** Whether the plug-in is switched on; a slot holds an active plug-in. */
	void setActive (bool on) { active.store (on, std::memory_order_release); }
	bool isActive () const { return active.load (std::memory_order_acquire); }
	/** The plug-in's answer to a feature query; false for unknown names. */
	virtual bool queryFeature (const char8* name) const;
	void setExternalEffect (bool on) { externalEffect = on; }
	void setAlwaysProcessWanted (bool on) { alwaysProcess = on; }
	/** The plug-in's settings leave every sample of bus 0 as it is (a
	 * channel stage bypassed, or at its neutral settings), as its device
	 * tells: a channel's lean pass may then go past the operator without
	 * running it, and the operator's own block copies bus 0 instead of
	 * running the plug-in (where both sides of bus 0 have as many
	 * channels). A change moves the root's step epoch on
	 * (KpxProcessRoot::noteStepChange), so a compact step armed past the
	 * operator runs its units' block next. Main thread; read by the audio
	 * thread once per block. */
	void setPassingThrough (bool on);
	bool isPassingThrough () const { return passingThrough.load (std::memory_order_acquire); }
	/** The plug-in's tail in samples (0xFFFFFFFF: endless). */
	void setTail (uint32 samples) { tail = samples; }
	/** The plug-in's processing delay in samples. */
	void setDelay (int32 samples) { delay = samples; }

	/** Hands the parameter changes of the block to the plug-in. Audio thread. */
	virtual void flushParameters () { flushes.fetch_add (1, std::memory_order_relaxed); }
	/** Blocks flushed since the operator was made. Any thread. */
	int64 countFlushes () const { return flushes.load (std::memory_order_relaxed); }

	/** The hosted plug-in that processes the blocks; null: pass-through.
	 * Main thread, while the operator does not process (inside a graph
	 * edit, or before it is added). */
	void setClient (IKpxEffectClient* newClient)
	{
		client.store (newClient, std::memory_order_release);
		noteSettledChange ();
	}
	IKpxEffectClient* getClient () const { return client.load (std::memory_order_acquire); }
	/** Set while the hosted plug-in rebuilds its buses (the restart for
	 * changed buses): the operator's shape is in flux. Main thread. */
	void setRebuildingBuses (bool on) { rebuildingBuses.store (on, std::memory_order_release); }
	bool isRebuildingBuses () const { return rebuildingBuses.load (std::memory_order_acquire); }
	/** Told of block sizes and rates (null: nobody). Main thread. */
	void setPreparer (IKpxEffectPreparer* newPreparer) { preparer = newPreparer; }
	/** Bus 0's tables of the buffer set in use, as getInputs (0) and
	 * getOutputs (0) answer them, kept beside the operator's own fields and
	 * taken again only after the tables changed (tablesChanged): a block
	 * reads them without the two lines of the sets' lists each way, nor the
	 * node's line of the tables' serial. Audio thread: no allocation, no
	 * lock, no system call. */
	float* const* getMainInputs ()
	{
		takeMainTables ();
		return mainInputs;
	}
	float* const* getMainOutputs ()
	{
		takeMainTables ();
		return mainOutputs;
	}
	/** getInputChannels and getOutputChannels as they stood when the main
	 * tables were taken (every change of a count changes the tables
	 * first): read beside them. Audio thread. */
	int32 getMainInputChannels ()
	{
		takeMainTables ();
		return mainInputChannels;
	}
	int32 getMainOutputChannels ()
	{
		takeMainTables ();
		return mainOutputChannels;
	}
	/** The client's output silence of bus 0 for this block. Audio thread. */
	void setOutputSilence (bool silent) { outputSilent = silent; }
	/** Whether bus 0 was marked silent for this block. Audio thread. */
	bool isInputSilent () const { return inputSilent; }
	/** getProcessRoot, kept beside the block's fields (a block that reads
	 * the clock asks it for the block's time; set with every attach). */
	KpxProcessRoot* getBlockRoot () const { return blockRoot; }
	/** The base's, then the root the blocks read beside the client. */
	void attach (KpxProcessNode* newRoot) override
	{
		KpxOperator::attach (newRoot);
		blockRoot = getProcessRoot ();
	}

	/** The client's passSettledMonoBlock for a block a mix record writes
	 * itself (the operator's one input panned onto its two outputs): the
	 * block counts as processed as process counts it. False where the
	 * client has no such block now, or the operator has a side chain.
	 * Audio thread: no allocation, no lock, no system call. */
	bool passSettledMonoBlock (float inputPeak, float gains[2]);
	/** The client's holdsSettledMonoGains, asked right after a block
	 * passSettledMonoBlock passed. Audio thread. */
	bool holdsSettledMonoGains ();
	/** The client's passSettledIdentityBlock for a finite block a channel
	 * writes past the operator itself (two inputs onto two outputs): the
	 * block counts as processed as process counts it. False where the
	 * client has no such block now, or the operator has a side chain.
	 * Audio thread: no allocation, no lock, no system call. */
	bool passSettledIdentityBlock ();

	// ---- settled blocks held by a mix record ----
	// A record that holds a settled block's gains mixes the next blocks with
	// them, the plug-in's device never asked: while the count of settled
	// changes stays where it was when the gains were passed, and the held
	// blocks are counted here for the client, which takes them into its
	// own counts at its next block. The count and the held blocks share one
	// line the record fetches ahead.
	/** The operator's and every operator's changes of what a settled block
	 * rests on, summed (both only grow). Any thread. */
	uint32 getSettledChanges () const
	{
		return settledHold.changes.load (std::memory_order_acquire) + sAllSettledChanges.load (std::memory_order_acquire);
	}
	/** A change the held gains may not pass over (the client's, or
	 * setClient's). Any thread but the audio thread's record. */
	void noteSettledChange ()
	{
		// The operator's count first: a reader that sees every operator's
		// count move then sees this one's.
		settledHold.changes.fetch_add (1, std::memory_order_acq_rel);
		sAnySettledChanges.fetch_add (1, std::memory_order_acq_rel);
	}
	/** Every operator's held gains end (the settled blocks switched). Any thread. */
	static void noteAllSettledChanged () { sAllSettledChanges.fetch_add (1, std::memory_order_acq_rel); }
	/** Every operator's settled changes and the switches of them all,
	 * summed (both only grow): while this stays where it was when a record
	 * last found an operator's getSettledChanges unchanged, so does that
	 * (one word for every operator, which the reader's cache keeps). Any
	 * thread. */
	static uint32 countEverySettledChange ()
	{
		return sAnySettledChanges.load (std::memory_order_acquire) + sAllSettledChanges.load (std::memory_order_acquire);
	}
	/** A block of the given samples a record mixed with held gains: counted
	 * for the client, a plain store (the device thread alone counts, and
	 * the client takes them in a later block). Audio thread: no allocation,
	 * no lock, no locked instruction, no system call. */
	void countHeldBlock (int32 samples)
	{
		settledHold.blocks.store (settledHold.blocks.load (std::memory_order_relaxed) + 1, std::memory_order_release);
		settledHold.samples.store (settledHold.samples.load (std::memory_order_relaxed) + samples,
		                           std::memory_order_release);
	}
	/** The held blocks and their samples since the last take, taken (false:
	 * none), with those of the linked tally. The client, at its block.
	 * Audio thread. */
	bool takeHeldBlocks (uint32& blocks, int64& samples)
	{
		blocks = settledHold.blocks.load (std::memory_order_acquire);
		if (heldTallied.load (std::memory_order_relaxed)) [[unlikely]]
			return takeTalliedBlocks (blocks, samples);
		if (blocks == 0)
			return false;
		samples = settledHold.samples.load (std::memory_order_acquire);
		settledHold.blocks.store (0, std::memory_order_relaxed);
		settledHold.samples.store (0, std::memory_order_relaxed);
		return true;
	}
	/** Held blocks not taken yet, the linked tally's with them. Any thread
	 * but the audio thread: a reader announces itself before it reads the
	 * linked tally, and unlinkHeldTally waits for it after the cut, so the
	 * edit that releases a channel never frees the record under a reader
	 * on another thread (which loaded the link before the cut). No lock;
	 * two locked instructions. */
	uint32 countHeldBlocks () const
	{
		const uint32 own = settledHold.blocks.load (std::memory_order_acquire);
		heldReaders.fetch_add (1, std::memory_order_seq_cst);
		const HeldTally* tally = heldTally.load (std::memory_order_seq_cst);
		const uint32 held = tally ? own + uint32 (tally->blocks.load (std::memory_order_relaxed) -
		                                          tallyTaken.blocks.load (std::memory_order_relaxed))
		                          : own;
		heldReaders.fetch_sub (1, std::memory_order_release);
		return held;
	}

	// ---- held blocks a mix record counts on its own line ----
	// The steady pass of the bus mixes a block with the gains held on the
	// lines it writes anyway: the record's. Its held blocks are counted
	// there (a HeldTally, both counts only grow), on no line of the
	// operator's; the operator links the tally and adds what it counted
	// since the last take to its own held blocks (takeHeldBlocks,
	// countHeldBlocks). The record links the tally as it starts to hold
	// the operator's gains, on the audio thread; the link is cut (what the
	// tally counted since the last take moved onto the operator's own
	// count) before the operator leaves the record's channel and before
	// the record goes, on the main thread while no block runs.
	using HeldTally = KpxHeldTally;
	/** Links the tally (true), or finds it linked already; false where
	 * another tally is linked (nothing changed). Audio thread, the
	 * record's: no allocation, no lock, no system call. */
	bool linkHeldTally (const HeldTally* tally)
	{
		const HeldTally* linked = heldTally.load (std::memory_order_relaxed);
		if (linked)
			return linked == tally;
		tallyTaken.blocks.store (tally->blocks.load (std::memory_order_relaxed), std::memory_order_relaxed);
		tallyTaken.samples.store (tally->samples.load (std::memory_order_relaxed), std::memory_order_relaxed);
		heldTally.store (tally, std::memory_order_release);
		heldTallied.store (true, std::memory_order_release);
		return true;
	}
	/** Where the tally is linked: its blocks not taken yet moved onto the
	 * operator's own count, the link cut. The main thread while no block
	 * runs (an edit, the channel's release). */
	void unlinkHeldTally (const HeldTally* tally);
	/** The tally linked (null: none). Any thread. */
	const HeldTally* getHeldTally () const { return heldTally.load (std::memory_order_acquire); }
	/** The line the held blocks' check and counts touch, for a fetch ahead. */
	const void* getHoldLine () const { return &settledHold; }

	/** Asks for a processing pass: the request counter moves only when it
	 * equals the served counter, so requests between passes count once.
	 * Main thread. */
	void requestProcess ()
	{
		int32 served = processServed.load (std::memory_order_acquire);
		if (processRequests.load (std::memory_order_relaxed) == served)
			processRequests.store (served + 1, std::memory_order_release);
	}
	/** Whether a request waits; process brings the counters level. Any thread. */
	bool isProcessRequested () const
	{
		return processRequests.load (std::memory_order_acquire) != processServed.load (std::memory_order_acquire);
	}

	// ---- KpxOperator ----
	/** The client's block, else bus 0 through (the output of a silent input
	 * is silent). Serves the process requests. Audio thread. */
	bool process () override;
	/** Marks input bus 0 silent for the next block. Audio thread. */
	void setInputSilent (int32 bus) override;
	/** Whether output bus 0 was silent in the last block. Audio thread. */
	bool isOutputSilent (int32 bus) override;
	/** The tail; endless with a side chain. */
	uint32 getLatency () override { return sideChains.empty () ? tail : 0xFFFFFFFFu; }
	int32 getDelay () override { return delay; }
	/** The plug-in wants to be processed always (answer of "isAlwaysProcessWanted"). */
	int32 getOutputCount () override { return queryFeature ("isAlwaysProcessWanted") ? 1 : 0; }
	/** Bus 0 takes the shapes the plug-in agrees to: it is asked for them
	 * (its other buses as they are); when it refuses, bus 0 takes the
	 * plug-in's own, so whoever shapes the operator (the insert's patcher)
	 * reads back what it runs on and routes the rest around it. Without a
	 * plug-in to ask, the shapes as given. The same shapes again change
	 * nothing (a reshape drops the links). False while arrangement changes
	 * are refused. Main thread, inside a graph edit. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** Every bus from the lists (ASpeakerArrangement entries), as the
	 * plug-in agrees: refused, every bus takes the plug-in's own. Then the
	 * side chains are linked anew. False while arrangement changes are
	 * refused. */
	bool setArrangements (CmArray* inputList, CmArray* outputList) override;
	/** The bus counts become the lists' (1 for an empty list) and each bus
	 * its entry's arrangement; true. */
	bool applyBusArrangements (const std::vector<ASpeakerArrangement>& inputs,
	                           const std::vector<ASpeakerArrangement>& outputs);
	/** The plug-in's own arrangement of every bus (a bus whose arrangement
	 * cannot be read left out); false without a plug-in. */
	bool collectBusArrangements (std::vector<ASpeakerArrangement>& inputs, std::vector<ASpeakerArrangement>& outputs);
	/** The operator takes the plug-in's arrangements (no inputs for an
	 * instrument), and with apply the plug-in is asked to take them too;
	 * false without a plug-in. */
	bool adoptPluginArrangements (bool noInputs, bool apply);
	/** While set, arrangement changes are refused (the device sets it while
	 * the operator adopts the plug-in's own). */
	void setArrangementsRefused (bool on) { arrangementsRefused = on; }
	bool areArrangementsRefused () const { return arrangementsRefused; }
	/** Also tell the preparer (main thread, inside an edit). */
	void setBlockSize (int32 blockSize, int32 sliceSize) override;
	void setSampleRate (double rate) override;

	// ---- side chains (main thread, inside a graph edit or before the
	// operator enters the graph) ----
	/** One bus per side-chain input of the plug-in (the preparer's answer),
	 * named "SideChain" (after setName: the effect's name, with " [" the
	 * arrangement's name "]" unless mono-less stereo), bus type 19, its ID
	 * in the 4000000 family, a child of the operator, offered as a routing
	 * target while the side chain is active, and listed in the mixer's bus
	 * collection (the bus collection's hook); existing ones go first. The
	 * number made. */
	int32 createSideChainBuses ();
	/** Takes the buses away: the channels routed into them are set to no
	 * bus, they leave the children and the bus collection, and the inputs
	 * from 1 on are unlinked. False when there were none. */
	bool removeSideChainBus ();
	/** Switches the side chain: the plug-in's side-chain inputs, the buses'
	 * routing-target bit and their processing, then relinks. With no bus
	 * the side chain stays off. The new state. */
	bool setSideChainActive (bool on);
	bool isSideChainActive () const { return sideChainActive; }
	/** Asks the plug-in to switch its input bus index + 1; false when the
	 * operator has no such input bus. */
	bool activateSideChainBus (int32 index, bool on);
	/** Input buses from 1 on unlinked; while active, side-chain bus i's
	 * output linked speaker by speaker to input bus i + 1. */
	void reconnectSideChains ();
	/** The buses of the plug-in's side chains, which other channels feed. */
	virtual int32 countSideChainBuses () const { return static_cast<int32> (sideChains.size ()); }
	/** Whether the operator has side-chain buses, without the call through
	 * the table nor the list's line: what every block asks first. Audio
	 * thread too. */
	bool hasSideChainBuses () const { return sideChainsMade; }
	virtual KpxOpBus* getSideChainBus (int32 index) const;
	/** The side-chain buses. */
	int32 countInsertBuses () const override { return countSideChainBuses (); }
	KpxOpBus* getInsertBus (int32 index) const override { return getSideChainBus (index); }
	/** Whether side-chain input 1 was silent in this block (the bus
	 * delivered nothing above 1e-10). Audio thread. */
	bool isSideChainSilent () const { return sideChainSilent; }
	/** A new name names the side-chain buses after it. */
	void nameChanged () override;
	/** The side-chain buses first, then the operator's own. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	int32 getSideBusCount () override { return countSideChainBuses (); }
	/** With a side chain the tail is endless (a key may open it any time). */

	/** Where side-chain buses are listed for the mixer (its bus
	 * collection); set by the mixer library. Main thread. */
	using SideChainListing = void (*) (KpxOpBus* bus, bool add);
	static void setSideChainListing (SideChainListing listing);

	~KpxOpEffect () override;

private:
	/** takeHeldBlocks with a tally linked: blocks holds the operator's
	 * own count. Audio thread. */
	bool takeTalliedBlocks (uint32& blocks, int64& samples);
	/** The plug-in learns the block size and rate (the preparer's
	 * prepareEffect) once both are known. Main thread. */
	void setupProcessing ();
	bool hasPluginToAsk ();
	/** Asks the plug-in for the lists; refused, they become the plug-in's
	 * own, which it is given again. */
	void negotiate (std::vector<ASpeakerArrangement>& inputs, std::vector<ASpeakerArrangement>& outputs);
	void nameSideChains ();
	void reshapeSideInputs ();

	/** The side-chain key's block (process, with a side chain on). Audio
	 * thread: no allocation, no lock, no system call. */
	__attribute__ ((noinline)) void processKey ();
	/** Bus 0 through, the input's silence with it (process without a
	 * client, or past a plug-in passing through). Audio thread: no
	 * allocation, no lock, no system call. */
	__attribute__ ((noinline)) void passBusZero ();

	void takeMainTables ()
	{
		if (mainTablesTaken)
			return;
		mainInputs = getInputs (0);
		mainOutputs = getOutputs (0);
		mainInputChannels = inputChannels;
		mainOutputChannels = outputChannels;
		mainTablesTaken = true;
	}
	/** The kept tables go; the next block takes them anew. */
	void tablesChanged () override { mainTablesTaken = false; }

	// What every block reads and writes of the operator, on two lines of
	// their own. The first holds all an insert's usual block (one bus each
	// way, no side chain, no MIDI) reads and writes: the client, the main
	// tables and channel counts, the request counts, the settled blocks
	// held for the client, the block's silence, side-chain and
	// pass-through flags; the second what only the other blocks read: the
	// root (for the block's clock) and the side chains (spread over the
	// object they took three or four lines per insert and block, the
	// node's line of the tables' serial and channel counts one more; with
	// the held blocks and the pass-through flag on the second, two).
	alignas (64) std::atomic<IKpxEffectClient*> client {nullptr};
	float* const* mainInputs = nullptr;
	float* const* mainOutputs = nullptr;
	int32 mainInputChannels = 0;
	int32 mainOutputChannels = 0;
	std::atomic<int32> processRequests {0};
	std::atomic<int32> processServed {0};
	struct SettledHold
	{
		std::atomic<uint32> changes {0};
		std::atomic<uint32> blocks {0};
		std::atomic<int64> samples {0};
	};
	SettledHold settledHold;
	bool mainTablesTaken = false;
	bool inputSilent = false;
	bool outputSilent = false;
	bool sideChainActive = false;
	bool sideChainSilent = false;
	bool sideChainsMade = false; ///< sideChains holds a bus (graph edits change both)
	std::atomic<bool> passingThrough {false};
	/** A held tally is linked (heldTally): the first line's word of it,
	 * so a take with none reads no other line. */
	std::atomic<bool> heldTallied {false};
	alignas (64) KpxProcessRoot* blockRoot = nullptr;
	std::vector<KpxOpBus*> sideChains; ///< a reference each; children of the operator
	IKpxEffectPreparer* preparer = nullptr;
	std::atomic<bool> active {true};
	std::atomic<bool> rebuildingBuses {false};
	std::atomic<int64> flushes {0};
	/** The linked tally and its counts at the last take. */
	std::atomic<const HeldTally*> heldTally {nullptr};
	struct
	{
		std::atomic<int64> blocks {0};
		std::atomic<int64> samples {0};
	} tallyTaken;
	/** countHeldBlocks' readers of the linked tally now (unlinkHeldTally
	 * waits for none). */
	mutable std::atomic<int32> heldReaders {0};
	static inline std::atomic<uint32> sAllSettledChanges {0};
	/** countEverySettledChange's count of the operators' own changes. */
	static inline std::atomic<uint32> sAnySettledChanges {0};
	uint32 tail = 0;
	int32 delay = 0;
	bool externalEffect = false;
	bool alwaysProcess = false;
	bool arrangementsRefused = false;
};
