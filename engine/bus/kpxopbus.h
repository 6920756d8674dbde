// Buses: the meeting points of the processing graph. Channels do not feed
// each other directly; each sends its finished blocks to a bus through a
// sender queue (stamped with the root's sample position), and the bus sums
// the blocks due for the current block into its own channels, which the
// channel reading the bus then processes. A child bus covers some speakers of
// its parent and adds its own senders straight into the parent's buffers.
//
// Threads: shaping, sender and child-bus changes and loading run on the main
// thread inside a graph edit, while no block is processed. process, resume
// and suspend run on the thread that processes the bus's unit: they allocate
// nothing, take no lock and make no system call (every table is sized when
// the bus is shaped or a sender changes). The bus-ID counter changes only on
// the main thread.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <vector>

class FAttributes;
class FAttributeWriter;
class KpxOpChildBus;
class KpxMixRecord;
struct KpxMixPassSlot;
class KpxProcessChannel;
class KpxSenderQueue;

namespace KpxBusType {
constexpr int32 kPlain = 1;
constexpr int32 kDeviceInput = 10;
constexpr int32 kDeviceOutput = 11;
constexpr int32 kRecorderUnit = 12;
constexpr int32 kTrack = 13;
constexpr int32 kGroup = 14;
constexpr int32 kInstrument = 15;
constexpr int32 kEffectReturn = 17;
constexpr int32 kOutput = 18;
constexpr int32 kSideChain = 19;
constexpr int32 kBusRecorder = 20;
} // namespace KpxBusType

//------------------------------------------------------------------------
class KpxOpBus : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpBus, KpxOperator)

	/** Families of bus IDs are marked by adding these to a fresh ID. */
	static constexpr int32 kFamilyStep = 1000000;

	/** No senders, no child buses, busId from the counter, userTag 0, busFlags 1. */
	explicit KpxOpBus (const char* name = nullptr, int32 busType = KpxBusType::kPlain);
	/** Releases the child buses. */
	~KpxOpBus () override;
	/** A copy: name, type, shape, the sender list (the senders are not told),
	 * busId, userTag and busFlags; tables of its own, no child buses. */
	KpxOpBus* clone () const override;

	// ---- persistence (main thread) ----
	/** The binary form, read only (a bus stores nothing in it). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override { return true; }
	bool storeAttributes (FAttributes& attributes) override;
	/** The entries of storeAttributes straight into the binary attribute
	 * form, byte for byte what its set writes (a class with entries of its
	 * own writes them too). */
	virtual void writeStoredEntries (FAttributeWriter& writer);
	/** Never fails as a whole; a child that cannot be loaded is dropped with
	 * the children after it. */
	bool loadAttributes (FAttributes& attributes) override;

	// ---- graph node ----
	/** Only while enabled: every sender queue is marked active, then the children resume. */
	void resume () override;
	/** Only while enabled: every sender queue is marked inactive, then the children suspend. */
	void suspend () override;
	/** Also the sender queues a block gathers from. Main thread. */
	void collectPrefetchLines (KpxProcessUnit& unit) const override;
	/** One block: sums the due blocks of the senders, then runs the child
	 * buses. True when any sender delivered. A sender whose block is due
	 * from its mix record (KpxMixRecord) is mixed straight from its source
	 * at its place in the list, the same sum in the same order. Audio
	 * thread. */
	bool process () override;
	/** A plain bus, whose block is the sum of its senders' (its class no
	 * other): the bus a mix record may feed. Any thread. */
	bool mixesRecords () const { return getClassInfo () == &metaClass; }
	/** A pool buffer and a set wanted flag per channel, then the child buses. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Both buses become the union of the two (first's speakers first); an
	 * unchanged union changes nothing. Always true. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;

	// ---- bus operations ----
	virtual int32 getBusType () const { return busType; }
	/** Clears every channel (one block). Audio thread. */
	virtual void clearOutputs ();
	/** True as soon as one channel, in order, holds a sample of greater
	 * magnitude. Audio thread. */
	virtual bool exceedsLevel (float threshold);
	/** Adds a sender (once, by identity); the caller keeps it alive while listed. */
	virtual void addSender (KpxOperator* sender);
	virtual void removeSender (KpxOperator* sender);
	/** Senders of the bus and, recursively, of its child buses. */
	virtual int32 getConnectionCount ();
	virtual int32 getChildBusCount () const { return static_cast<int32> (childBuses.size ()); }
	/** Null when out of range. */
	virtual KpxOpChildBus* getChildBus (int32 index) const;
	/** A child bus of the parent's type over the given speakers that this bus
	 * also holds; the bus owns it. Null when it holds none of them; without
	 * speakers, an empty child for a load to fill. */
	virtual KpxOpChildBus* createChildBus (const char* name, const ASpeakerArrangement& speakers);
	/** Takes the child out and releases it; null is ignored. */
	virtual void removeChildBus (KpxOpChildBus* child);
	/** Hands the compensation to every sender and child bus, then passes the
	 * bus's own latency on. */
	virtual void applyLatencyCompensation (double contextSeconds);
	/** Passes the bus's latency on afresh, then reaches every child bus. */
	virtual void resetLatencyCompensation ();
	/** The largest latency (in samples) of the bus, its senders and its child buses. */
	virtual int32 collectLatencyState ();
	virtual int32 getBusId () const { return busId; }
	virtual void setBusId (int32 id) { busId = id; }
	/** A positive ID becomes its negative; answers the ID. */
	virtual int32 retireBusId ();
	virtual void setUserTag (uint32 tag) { userTag = tag; }
	virtual uint32 getUserTag () const { return userTag; }

	/** Senders whose block of the last processed position was missed (see
	 * KpxSenderQueue::noteMissed), the child buses' included. Audio thread. */
	int32 countMissedSenders () const { return missedSenders; }

	int32 getSenderCount () const { return static_cast<int32> (senders.size ()); }
	KpxOperator* getSender (int32 index) const;
	/** The sender queue of an index counting the bus's own queues first, then
	 * those of every child bus in order; null past the end or when that
	 * sender has no queue. */
	KpxSenderQueue* getSenderAt (int32 index) const;
	/** True for this bus and its direct child buses. */
	bool containsBus (const KpxOpBus* other) const;
	void releaseChildBuses ();
	int32 getBusFlags () const { return busFlags; }
	void setBusFlags (int32 flags) { busFlags = flags; }

	/** The process-wide counter of bus IDs (main thread). */
	static int32 getBusIdCounter ();
	static void setBusIdCounter (int32 value);

	// ---- the routings of mixer channels into a bus (main thread) ----
	/** Every main output and listen tap that feeds the bus (or a direct
	 * child bus) is set to no bus through its channel's own routing, so the
	 * channels rebuild without it. Whoever takes a bus away does this first
	 * (the mixer's bus collection, a channel giving up the bus it owned). */
	static void detachRoutingToBus (KpxOpBus* bus);
	/** What a bus about to go asks first: detachRoutingToBus, then every
	 * channel's taps into it (sends, output slots, studio sends, the direct
	 * output) disconnect, and any output patcher still sending there lets
	 * it go, each change in a graph edit of the sender's root. Nothing is
	 * left holding the bus. */
	static void dropSendersToBus (KpxOpBus* bus);
	/** What a bus about to leave the graph asks as well (in the edit that
	 * takes it out): every reader of the bus or a direct child bus lets go
	 * of it, a track's input through its channel's own routing (No Bus,
	 * the program's change, not the user's), then any track still reading
	 * it through its recorder unit in a graph edit of the reader's root.
	 * Nothing is left reading the bus's buffers once they go, whatever
	 * order the callers take. */
	static void dropReadersOfBus (KpxOpBus* bus);
	/** Every such routing is applied again (after the bus changed shape). */
	static void refreshRoutingToBus (KpxOpBus* bus);
	/** The channels whose main output feeds the bus, and per child bus its
	 * own memory ("Connections" of "DevicePath", "Child%d"); the caller's
	 * reference, null when nothing routes into them. */
	static FAttributes* storeRoutingToBus (KpxOpBus* bus);
	/** Routes what the memory names to the bus again (the channels found by
	 * their device path whose output is no bus now); false for anything but
	 * an attribute set. */
	static bool restoreRoutingToBus (KpxOpBus* bus, CmObject* memory);
	/** The mixer answers the routings of its channels (detach, refresh,
	 * store, restore; mixer/kpxbusrouting.cpp installs it as the program
	 * loads). Without one a core without a mixer has no such routings: the
	 * calls above do nothing, store gives null and restore false, and
	 * dropSendersToBus still lets every tap and patcher go. */
	struct RoutingHandler
	{
		void (*detach) (KpxOpBus* bus);
		void (*refresh) (KpxOpBus* bus);
		FAttributes* (*store) (KpxOpBus* bus);
		bool (*restore) (KpxOpBus* bus, CmObject* memory);
		/** The mixer channels reading the bus (or a direct child bus) as
		 * their input are set to no bus. */
		void (*detachReaders) (KpxOpBus* bus);
	};
	static void setRoutingHandler (const RoutingHandler* handler);
	/** The process channels (once each) that send into the bus or a direct
	 * child bus; senders of other units are passed over. */
	static std::vector<KpxProcessChannel*> findSendingChannels (const KpxOpBus* bus);
	/** The process channels (once each) that read the bus or a direct child
	 * bus through its recorder unit (KpxProcessRecorder::addReader). */
	static std::vector<KpxProcessChannel*> findReadingChannels (KpxOpBus* bus);

protected:
	struct CopyTag
	{
	};
	/** The copy constructor of clone: takes no new busId. */
	KpxOpBus (CopyTag, const KpxOpBus& other);

	/** The bus's due blocks gathered per channel; answers whether any was
	 * taken. A block due from a sender's mix record is run by the sender's
	 * units first (only process mixes them straight). Audio thread. */
	bool gatherSenders ();
	/** The table of a sender queue's block due at the position, the queue
	 * listed as consumed; null (a missed block counted) when none is due.
	 * Audio thread. */
	float* const* takeDueBlock (KpxSenderQueue* queue, int64 position);
	/** process while a sender's mix record is due: every sender's block
	 * written or added into the outputs in the list's order. Audio thread. */
	bool mixSendersInOrder (float* const* out);
	/** Hands every consumed block back and resets the source counts. Audio thread. */
	void finishGather ();
	/** Only while enabled: every sender queue is marked (in)active; answers
	 * whether the bus is still enabled. */
	bool markSenders (bool active);
	void rebuildSenderQueues ();
	void allocateSourceLists ();
	void freeSourceLists ();
	void attachChildBus (KpxOpChildBus* child);
	/** Keeps a loaded busId out of the counter's future. */
	void takeLoadedBusId (int32 id);
	/** Drops the child when it holds a speaker this bus lacks; answers whether it stays. */
	bool keepChildIfCovered (KpxOpChildBus* child);
	/** The sum of a channel's gathered buffers into its output. Audio thread. */
	const float* const* sourcesOf (int32 channel) const { return sourceLists.data () + channel * senders.size (); }

	int32 busType;
	std::vector<KpxOperator*> senders;
	std::vector<KpxSenderQueue*> senderQueues;
	std::vector<KpxSenderQueue*> consumedQueues;
	/** Per sender queue its mix record (KpxSenderQueue::getMixRecord) or
	 * null, taken when the senders change; empty when none has one. */
	std::vector<KpxMixRecord*> mixRecords;
	/** Per mix record its pass slot (KpxMixRecord::mixRun fills and keeps
	 * them): what the bus's pass reads of the record, walked in the
	 * senders' order. Made anew (empty) with mixRecords. */
	std::vector<KpxMixPassSlot> passSlots;
	int32 consumedCount = 0;
	int32 missedSenders = 0;
	std::vector<KpxOpChildBus*> childBuses;
	std::vector<int32> sourceCounts;
	// Per channel one slot per sender, channel after channel.
	std::vector<const float*> sourceLists;
	int32 busId;
	uint32 userTag = 0;
	int32 busFlags = 1;
};

//------------------------------------------------------------------------
/** Some speakers of its parent bus: adds its own senders into the parent's
 * channels of the same speakers. Has no buffers of its own. */
class KpxOpChildBus : public KpxOpBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpChildBus, KpxOpBus)

	explicit KpxOpChildBus (const char* name = nullptr, int32 busType = KpxBusType::kPlain);
	KpxOpChildBus* clone () const override;

	/** Adds the due blocks into the parent's buffers; false (nothing
	 * written) when no sender delivered. Audio thread. */
	bool process () override;
	/** Each channel aliases the parent's channel of the same speaker; one the
	 * parent lacks gets no buffer and is skipped. */
	bool resolveBuffers (KpxBufferPool* pool) override;

protected:
	KpxOpChildBus (CopyTag tag, const KpxOpChildBus& other) : KpxOpBus (tag, other) {}
};
