// Patchers: the junctions of a channel's operator chain.
//
// A chain alternates patchers and stage operators (inserts): previous
// patcher, insert, this patcher, next insert, next patcher. For its segment a
// patcher keeps a logical patch (per speaker the links that feed its input
// and, as the previous patcher's output, the links it feeds) and turns it
// into operator links: a speaker with several sources gets a merger, a
// speaker with several destinations a splitter, and direct links that run
// around the insert a delay matching the insert's delay. The patcher computes
// no audio: to its neighbours it is transparent (its output speaker offers
// whatever feeds its input speaker of the same type).
//
// Threads: patch changes, rebuilds and persistence run on the editing
// thread inside a graph edit or a unit edit. `process` runs on the audio
// thread and only walks the operators made by the last rebuild: it
// allocates nothing, takes no lock, makes no system call.
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <vector>

class CmLinkedList;
class KpxOpDelay;

//------------------------------------------------------------------------
/** The junction before (and the host of) one insert. Input bus 0 and output
 * bus 0 always carry the same arrangement, the patcher's arrangement. */
class KpxOpPatcher : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpPatcher, KpxOperator)

	/** Empty arrangements and lists, no neighbours, no insert. */
	explicit KpxOpPatcher (const char* name = nullptr);
	/** Releases the routing operators and splitters, unlinks every speaker and
	 * gives the insert back to its owner; the neighbours forget this patcher. */
	~KpxOpPatcher () override;

	// ---- the patch ----
	/** Reshapes to the arrangement united with the insert's outputs, keeping
	 * the lists of the speakers that stay; with propagate the next patcher
	 * follows and reconnects. Always true. */
	virtual bool setArrangement (const ASpeakerArrangement& arrangement, bool propagate);
	/** Redoes the automatic patch of the segment unless neither the previous
	 * output nor this arrangement changed since the two given ones: speakers
	 * the insert takes go through it, the others run directly. */
	virtual void autoConnect (const ASpeakerArrangement& previousOutputBefore, const ASpeakerArrangement& inputBefore,
	                          bool fitInsert);
	/** Appends a link to the source list of an input speaker; dropped when the
	 * patcher has no such speaker. */
	virtual void addInputSource (int32 speaker, KpxOperator* peer, int32 peerBus, int32 peerSpeaker);
	/** The same for the destination list of an output speaker. */
	virtual void addOutputDestination (int32 speaker, KpxOperator* peer, int32 peerBus, int32 peerSpeaker);
	/** The list (of KpxSpeakerConnection) of a speaker; null when absent. */
	virtual CmLinkedList* getSources (int32 speaker) const;
	virtual CmLinkedList* getDestinations (int32 speaker) const;
	/** Hosts an operator (or none). Nothing without a previous patcher. */
	virtual void setInsert (KpxOperator* op, bool adoptArrangement, bool autoConnect);
	virtual KpxOperator* getInsert () const { return insert; }
	/** Shapes the insert to the previous output and this arrangement (or the
	 * kept insert arrangements) and drops the links that no longer fit. */
	virtual void fitInsert ();
	virtual void setPrevious (KpxOpPatcher* patcher) { previous = patcher; }
	virtual void setNext (KpxOpPatcher* patcher) { next = patcher; }
	virtual KpxOpPatcher* getPrevious () const { return previous; }
	virtual KpxOpPatcher* getNext () const { return next; }
	/** Takes the patcher out of its chain: no insert, no neighbours, no
	 * speakers, no routing; enabled again. */
	virtual void disconnectAll ();
	/** Turns the patch of the segment into operator links (see the notes). */
	virtual void rebuildRouting ();

	/** Keeps arrangements for the insert (empty: follow the chain). */
	void setInsertArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output);
	/** The speaker is fed by a direct link from the previous patcher. */
	bool isDirect (int32 speaker) const;
	/** The speaker runs through the insert on both sides. */
	bool isRoutedThroughInsert (int32 speaker) const;
	void clearDestinations ();
	void clearSources ();
	/** Redoes the automatic patch from scratch. */
	void reconnect (bool fitInsert);
	/** Turns the links into the insert by inputSteps (the previous patcher's
	 * speaker feeds the insert input that many places further, wrapping)
	 * and the links out of it by outputSteps (a speaker here takes the
	 * insert output that many places further); direct links stay. The
	 * caller rebuilds the routing. False without an insert. */
	bool rotatePatch (int32 inputSteps, int32 outputSteps);

	/** The patcher's arrangement (input 0 = output 0). */
	const ASpeakerArrangement& getArrangement () const;
	const ASpeakerArrangement& getInsertOutputArrangement () const { return *insertOutputArrangement; }
	int32 countMergers () const { return static_cast<int32> (mergers.size ()); }
	KpxOperator* getMerger (int32 index) const;
	/** The splitters on this patcher's output speakers (made by the next
	 * patcher's rebuild). */
	int32 countSplitters () const { return static_cast<int32> (splitters.size ()); }
	KpxOperator* getSplitter (int32 index) const;
	KpxOpDelay* getInputDelay () const { return inputDelay; }

	// ---- KpxOperator ----
	/** Follows a changed insert delay with a rebuild. */
	void activate () override;
	/** Audio thread: the previous patcher's splitters, the insert, the input
	 * delay, the mergers. */
	bool process () override;
	/** Whether process has any operator to run: the previous patcher's
	 * splitters, the insert, the input delay or a merger. Editing thread. */
	virtual bool hasStages () const;
	/** Whether the insert is the first of process to read what reached
	 * the patcher (no splitter of the previous patcher runs before it).
	 * Audio thread. */
	bool insertReadsFirst () const { return !previous || previous->splitters.empty (); }
	/** The insert, the input delay, the mergers and this patcher's splitters;
	 * the patcher has no pointers of its own. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	uint32 getLatency () override;
	int32 getDelay () override;
	void setInputSilent (int32 bus) override;
	bool isOutputSilent (int32 bus) override;
	/** setArrangement with the union of both (propagate set). */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** Asks downstream through output bus 0. */
	bool isInputWanted (int32 bus, int32 speaker) override;
	/** Asks upstream through input bus 0. */
	bool isOutputLive (int32 bus, int32 speaker) override;
	/** What the operator on the output speaker offers. */
	float* getInputWriteBuffer (int32 bus, int32 speaker) override;
	/** What feeds the input speaker (silence when nothing does). */
	float* findSpeakerBuffer (int32 bus, int32 speaker) override;
	int32 getSideBusCount () override;
	KpxConnectionArrangement* getSideBus (int32 index) override;
	/** No buffers of its own. */
	void allocateBuffers () override {}
	void selectBuffers () override {}

	// ---- persistence ----
	/** The patch of the segment as attribute sets; false without a previous patcher. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Restores a stored patch when it covers every speaker present now. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The binary form of the patch (stored links always on bus 0). */
	bool load (FArchive& archive) override;

	/** Stored link ids: the other patcher of the segment, the insert, any other. */
	static constexpr int32 kPeerPatcher = -2;
	static constexpr int32 kPeerInsert = 0;
	static constexpr int32 kPeerOther = -1;

protected:
	/** Reshapes the speakers and their lists (steps shared with the output
	 * patchers); answers the old arrangement in old. False when unchanged. */
	bool reshapeLists (const ASpeakerArrangement& arrangement, ASpeakerArrangement& old);
	/** Drops the links of the previous patcher's destination lists that point
	 * to a speaker of this patcher it no longer has. */
	void pruneLinksFromPrevious ();
	/** Releases the mergers and the input delay. */
	void releaseRoutingOperators ();
	void releaseSplitters ();
	/** Forgets neighbours and unlinks them from this patcher. */
	void detachFromNeighbours ();
	/** A new child operator shaped like this patcher's buffer sets. */
	void adoptChild (KpxOperator* op);

	ASpeakerArrangement* insertOutputArrangement;
	ASpeakerArrangement* insertInputCache;
	ASpeakerArrangement* insertOutputCache;
	// One list of KpxSpeakerConnection per speaker of the arrangement, in order.
	std::vector<CmLinkedList*> sources;
	std::vector<CmLinkedList*> destinations;
	int32 lastInsertDelay = 0;
	std::vector<KpxOperator*> mergers;
	std::vector<KpxOperator*> splitters;
	KpxOperator* insert = nullptr;
	KpxOpDelay* inputDelay = nullptr;
	KpxOpPatcher* previous = nullptr;
	KpxOpPatcher* next = nullptr;

private:
	struct Target
	{
		KpxOperator* op = nullptr;
		int32 bus = 0;
		int32 speaker = 0;
	};
	void connectSource (int32 speaker, const KpxSpeakerConnection& source);
	void connectDestination (int32 speaker, const KpxSpeakerConnection& destination);
	bool resolveDirectInput (int32 speaker, Target& target);
	KpxOperator* makeMerger (int32 speaker);
	void clearLists (std::vector<CmLinkedList*>& lists);
	static int32 findList (const ASpeakerArrangement& arrangement, int32 speaker);
};

//------------------------------------------------------------------------
/** A patcher whose arrangement is set once (through the base operation) and
 * then ignores every reshaping request. */
class KpxOpDownmixPatcher : public KpxOpPatcher
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpDownmixPatcher, KpxOpPatcher)

	explicit KpxOpDownmixPatcher (const char* name = nullptr) : KpxOpPatcher (name) {}

	/** Changes nothing; true. */
	bool setArrangement (const ASpeakerArrangement& arrangement, bool propagate) override { return true; }
};
