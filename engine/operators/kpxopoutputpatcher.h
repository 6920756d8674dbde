// Output patchers: the last junction of a path through a channel, which hands
// the path's finished blocks to a bus in another unit.
//
// The patcher takes its target bus's arrangement and registers with it as a
// sender. Everything reaching it passes an optional output delay (set by the
// graph's delay compensation) and, in the splitter patcher, the channel's
// output splitter first. Its output pointers are the buffers that feed it;
// every finished block is published through its sender queue as the
// buffer-set number stamped with the root's sample position, and the bus
// takes the block stamped with its own position.
//
// Threads: target, delay and splitter changes and rebuilds run on the
// editing thread inside a graph edit or a unit edit. `process` runs on the
// audio thread of the channel's unit: it allocates nothing, takes no lock,
// makes no system call, and never waits for the bus (see KpxSenderQueue).
#pragma once

#include "engine/bus/kpxsenderqueue.h"
#include "engine/operators/kpxoppatcher.h"

#include <vector>

class FUnknown;
class IAutomationProcessor;
class KpxOpBus;

//------------------------------------------------------------------------
/** A patcher without a next patcher that sends to a bus. */
class KpxOpOutputPatcher : public KpxOpPatcher, public KpxSenderQueue
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpOutputPatcher, KpxOpPatcher)

	/** No target, no delay, an empty queue. */
	explicit KpxOpOutputPatcher (const char* name = nullptr);
	/** Leaves the chain and the target's senders; releases the output delay. */
	~KpxOpOutputPatcher () override;

	/** Sends to a bus (or nowhere): leaves the old bus's senders, joins the
	 * new one's, takes its input arrangement (else the previous patcher's)
	 * and empties the queue. The caller then rebuilds the routing. */
	void setTarget (KpxOpBus* bus);
	KpxOpBus* getTarget () const { return target; }
	/** Makes, retunes or drops the "patcher output delay" (samples <= 0 drops it). */
	void setOutputDelay (int32 samples);
	/** The output delay in samples, 0 without one. */
	int32 getOutputDelay () const;
	KpxOpDelay* getOutputDelayOperator () const { return outputDelay; }
	/** The automation of a send, carried for the owning channel. */
	/** The automation of the send this patcher carries (borrowed; the
	 * send's channel clears it before the send goes). */
	void setSendAutomation (IAutomationProcessor* automation) { sendAutomation = automation; }
	IAutomationProcessor* getSendAutomation () const { return sendAutomation; }

	// ---- KpxOpPatcher ----
	/** Ignored while a target decides the arrangement; else reshapes and
	 * reconnects. Always true. */
	bool setArrangement (const ASpeakerArrangement& arrangement, bool propagate) override;
	/** An output patcher feeds no patcher: nothing. */
	void addOutputDestination (int32 speaker, KpxOperator* peer, int32 peerBus, int32 peerSpeaker) override {}
	void setNext (KpxOpPatcher* patcher) override {}
	/** A new insert (or none): the mix record's held tally cut from the
	 * old one first (KpxMixRecord::cutHeldTally). */
	void setInsert (KpxOperator* op, bool adoptArrangement, bool autoConnect) override;
	void disconnectAll () override;
	/** The patcher's routing, then the output splitter and the output delay
	 * placed in front of the patcher. */
	void rebuildRouting () override;

	// ---- KpxOperator ----
	/** Audio thread: the segment, the output splitter, the output delay, then
	 * publishes the block while the bus's activity is acknowledged. */
	bool process () override;
	/** The segment's stages, the output splitter or the output delay.
	 * Editing thread. */
	bool hasStages () const override;
	/** The publishing step of process alone, for a patcher without stages
	 * (the splitter's taps call it). Audio thread: no allocation, no lock,
	 * no system call. */
	void publishBlock ()
	{
		if (inputChannels > 0)
			publishCarriedBlock ();
	}
	/** publishBlock of a patcher known to carry channels (the splitter notes
	 * it with the tap): while the bus does not listen it reads nothing of
	 * the patcher but the queue's activity. Audio thread: no allocation, no
	 * lock, no system call. */
	void publishCarriedBlock ()
	{
		// Only while the bus's resume is acknowledged; never waits for the bus.
		if ((getAcknowledgedActivity () & 1) != 0)
			publish (getBlockPosition (), bufferIndex);
	}
	/** The segment's operators, then its own output pointers: the buffers that
	 * feed it, wanted where they carry a signal. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** What the target wants; false without one. */
	bool isInputWanted (int32 bus, int32 speaker) override;
	/** What the target offers; null without one. */
	float* getInputWriteBuffer (int32 bus, int32 speaker) override;
	/** Pointer tables of its own, one stamp and ring entry per buffer set. */
	void allocateBuffers () override;
	void selectBuffers () override;
	void freeBuffers () override;

	/** Each patcher takes over its bus's activity (dropping blocks a
	 * suspended bus will not read); true when every published block was
	 * read. The ready test of a unit that sends through them. Audio thread. */
	static bool acknowledgeAllRead (const std::vector<KpxOpOutputPatcher*>& patchers);
	/** Whether every published block was read. Any thread. */
	static bool allRead (const std::vector<KpxOpOutputPatcher*>& patchers);

	// ---- KpxSenderQueue ----
	float* const* getQueueOutputs (int32 bufferSet) const override;
	int32 countQueueChannels () const override { return outputChannels; }
	bool isQueueChannelLive (int32 channel) const override { return getOutputWantedAt (0, channel); }

protected:
	/** The splitter patcher's output splitter; none here. */
	virtual KpxOperator* getOutputSplitter () const { return nullptr; }
	/** The reshaping form of setArrangement, regardless of the target. */
	void reshape (const ASpeakerArrangement& arrangement);
	/** Puts an operator between the patcher and what feeds it, speaker by speaker. */
	void placeInFront (KpxOperator* op);
	/** The mix record's held tally cut from the insert (before it leaves). */
	void cutHeldTally ();

	KpxOpBus* target = nullptr;
	KpxOpDelay* outputDelay = nullptr;
	IAutomationProcessor* sendAutomation = nullptr;
};

//------------------------------------------------------------------------
/** The output patcher that ends a channel's main chain, with the channel's
 * output splitter placed behind the insert, ahead of the output delay. */
class KpxOpOutputSplitterPatcher : public KpxOpOutputPatcher
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpOutputSplitterPatcher, KpxOpOutputPatcher)

	explicit KpxOpOutputSplitterPatcher (const char* name = nullptr) : KpxOpOutputPatcher (name) {}
	/** Gives the output splitter back to its owner. */
	~KpxOpOutputSplitterPatcher () override;

	/** Hosts the output splitter (a child while set) and rebuilds. */
	void setOutputSplitter (KpxOperator* op);
	KpxOperator* getOutputSplitter () const override { return outputSplitter; }

	void disconnectAll () override;
	/** The insert's latency plus the output splitter's; saturates at 0xFFFFFFFF. */
	uint32 getLatency () override;
	/** The insert's delay plus the output splitter's. */
	int32 getDelay () override;

private:
	KpxOperator* outputSplitter = nullptr;
};
