// The undoable changes of the tempo and signature tracks: a tempo change's
// tempo and type, the rehearsal tempo, slowing the whole map down, and a
// signature change's signature. The tracks' own editing operations build
// their steps from these (mtempotrack.h, msignaturetrack.h).
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "model/data/mdatanode.h"
#include "model/data/mstartblocks.h"
#include "model/tempo/mtempotrack.h"
#include "model/tempo/msignaturetrack.h"

#include <vector>

class MDataNode;
class MTempoEvent;
class MTempoTrackEvent;

/** Sets a tempo change's tempo (raised to 1 bpm). Do and undo swap the
 * event's seconds per quarter note with the command's, so undo gives back
 * exactly what was stored. Merges with a newer one for the same event and
 * node. Like every command, holds a reference on what it names. Main thread. */
class MSetTempoCommand : public MCommand
{
	DECLARE_CMCLASS (MSetTempoCommand, MCommand)
public:
	MSetTempoCommand () = default;
	MSetTempoCommand (MTempoEvent* event, MDataNode* node, float bpm);
	MSetTempoCommand (const MSetTempoCommand& other) = default;

	/** Through a write accessor of the node; the event reported changed. */
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool mergeWith (IActionTarget* next) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	/** The tempo the next do writes. */
	float getTempo () const { return 60.f / secondsPerQuarter; }

private:
	IPtr<MTempoEvent> event;
	IPtr<MDataNode> node;
	float secondsPerQuarter = 0.5f;
};

/** Sets a tempo change's type; do and undo swap. Merges like MSetTempoCommand. */
class MTempoTypeCommand : public MCommand
{
	DECLARE_CMCLASS (MTempoTypeCommand, MCommand)
public:
	MTempoTypeCommand () = default;
	MTempoTypeCommand (MTempoEvent* event, MDataNode* node, int32 type);
	MTempoTypeCommand (const MTempoTypeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool mergeWith (IActionTarget* next) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MTempoEvent> event;
	IPtr<MDataNode> node;
	int32 type = 0;
};

/** Sets the rehearsal tempo; undo sets the one read at construction. */
class MSetRehearsalTempoCommand : public MCommand
{
	DECLARE_CMCLASS (MSetRehearsalTempoCommand, MCommand)
public:
	MSetRehearsalTempoCommand () = default;
	MSetRehearsalTempoCommand (MTempoTrackEvent* track, double bpm);
	MSetRehearsalTempoCommand (const MSetRehearsalTempoCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MTempoTrackEvent> track;
	double tempo = 0;
	double previous = 0;
};

/** Slows the map down to three quarters (the mark 'TtSd' set) or back. Undo
 * gives back every tempo exactly as it was before the switch (scaling back
 * would leave float rounding and the 1 bpm floor behind); redo gives back
 * the tempos after it. Merges with a newer one for the same track and parent,
 * taking over its result. */
class MSlowDownTempoCommand : public MCommand
{
	DECLARE_CMCLASS (MSlowDownTempoCommand, MCommand)
public:
	MSlowDownTempoCommand () = default;
	MSlowDownTempoCommand (MTempoTrackEvent* track, MDataNode* parent, bool on);
	MSlowDownTempoCommand (const MSlowDownTempoCommand& other) = default;

	/** Switches when the wanted state differs from the track's. */
	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override;
	bool mergeWith (IActionTarget* next) override;
	void unmerge (IActionTarget* next) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	/** The tempos (seconds per quarter note, in list order) and the mark. */
	struct Tempos
	{
		std::vector<float> secondsPerQuarter;
		bool slowedDown = false;
	};

private:
	IPtr<MTempoTrackEvent> track;
	IPtr<MDataNode> parent;
	bool on = false;
	bool switched = false;
	Tempos before, after;
	struct
	{
		Tempos before, after;
		bool switched = false;
	} merged; ///< what a merge replaced, for unmerge
};

/** Sets a signature change's numerator and denominator and, when given and
 * different from the event's, its extra fields; do and undo swap. Merges with
 * a newer one for the same event and node. Main thread. */
class MTimeSignatureCommand : public MCommand
{
	DECLARE_CMCLASS (MTimeSignatureCommand, MCommand)
public:
	MTimeSignatureCommand () = default;
	MTimeSignatureCommand (MTimeSignatureEvent* event, MDataNode* node, int16 numerator, int16 denominator,
	                       const MTimeSignatureEvent::Extra* extra = nullptr);
	MTimeSignatureCommand (const MTimeSignatureCommand& other) = default;

	/** Fails without a write accessor of the node; nothing changes then. */
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool mergeWith (IActionTarget* next) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MTimeSignatureEvent> event;
	IPtr<MDataNode> node;
	int16 numerator = 4;
	int16 denominator = 4;
	bool hasExtra = false;
	MTimeSignatureEvent::Extra extra;
};

/** Moves a run of events of one node to new starts where they stand, without
 * taking them out and sorting them in again: for moves that keep the order
 * of the node's children (time inserted before every one of them, all moved
 * on alike). The run is the first event added and the children after it,
 * one per start added. When every start added is the event's own plus one
 * shift (an inserted time), the command keeps the run's first event, its
 * length and the shift alone, and the starts of the few events whose start
 * would not come back exactly from the shift taken off again: do adds the
 * shift along the run in one walk, undo takes it off and puts those starts
 * back, so undo gives back the stored starts exactly. Other starts are kept
 * one per event and swapped with the events' by do and undo. A run the
 * node no longer holds whole (changed outside the history) is left as it
 * is and the command fails. Never merges. Main thread. */
class MShiftInPlaceCommand : public MCommand
{
	DECLARE_CMCLASS (MShiftInPlaceCommand, MCommand)
public:
	MShiftInPlaceCommand () = default;
	explicit MShiftInPlaceCommand (MDataNode* node);
	/** With the shift every start added is meant to be its event's plus. */
	MShiftInPlaceCommand (MDataNode* node, double shift);
	MShiftInPlaceCommand (const MShiftInPlaceCommand& other) = default;

	/** In the node's order, each event the child after the one added before
	 * (the first added begins the run). */
	void add (MEvent* event, double start);
	/** The same with the event's start now, read by the caller already (the
	 * event is not visited again). Inline while the moves are one shift
	 * that gives every start back exactly: only counted. */
	void add (MEvent* event, double start, double from)
	{
		if (event && first && oneShift && !settled && from + shift == start && start - shift == from)
			count++;
		else
			addChecked (event, start, from);
	}
	/** The next that many children after those added move on by the shift
	 * too, not visited (whole blocks of a list keeping them,
	 * MListNode::keepStartsInBlocks): only while the moves are one shift
	 * (else the command fails, nothing moved). */
	void addUnvisited (int32 events);
	/** Room for that many moves: none is needed while they are one shift,
	 * and one kept start a move is made room for as it comes. */
	void reserve (size_t) {}
	bool isEmpty () const { return count == 0; }
	size_t countMoves () const { return size_t (count); }
	/** Whether the moves are one shift (no start kept per event). */
	bool isOneShift () const { return oneShift; }

	/** Through one write accessor of the node; the node hears of the run
	 * changed twice (where it stood, where it stands), once for the run. */
	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	void addChecked (MEvent* event, double start, double from);
	/** Calls visit (event, index) for the run's events in order, as the
	 * node holds them now, until it answers false; how many it visited. */
	template <class Visit> int32 walkRun (MAccessor& accessor, Visit visit) const;
	/** Adds shift times sign along the run; undoing, puts the kept starts
	 * back. Moves nothing when the node no longer holds the run whole. */
	bool applyShift (bool forward);
	/** Swaps each event's start with the kept one. */
	bool swapStarts ();
	/** Before the first swap: the kept starts made whole (those of the
	 * events before the first start kept, from the events). */
	bool settle (MAccessor& accessor);
	/** The list's blocks when the run is the rest of a list keeping them
	 * (first in a block, count the events from it to the end), else null. */
	MStartBlocks* blocksOfRun ();
	/** The node's publishing state and kind of table (a tempo or
	 * signature node's), asked of the node once. */
	struct NodeKind
	{
		MPublishingNodeState* publishing = nullptr;
		MPublishStamp::Kind kind = MPublishStamp::kTempo;
		bool signatures = false;
	};
	const NodeKind& nodeKind ();

	IPtr<MDataNode> node;
	IPtr<MEvent> first;
	int32 count = 0;
	// While added: whether every start so far is the event's own plus shift.
	bool oneShift = true;
	bool settled = false;
	bool shiftGiven = false;
	// Events added unvisited while the moves were not one shift.
	bool broken = false;
	// The last do moved the run by the list's blocks: undo takes it back so.
	bool byBlocks = false;
	double shift = 0.;
	// By blocks: the starts of the first block's events from the run's
	// first before the shift, and the later blocks' offsets.
	std::vector<double> blockStarts;
	std::vector<MStartBlocks::MovedBlock> movedBlocks;
	std::vector<MStartBlocks::SettledBlock> settledBlocks;
	NodeKind kindOfNode;
	bool kindKnown = false;
	// One shift: the run's indexes and starts of the events the shift taken
	// off again would not give back exactly. Otherwise: every event's start
	// to swap in (while added, from the first that one shift does not give).
	std::vector<std::pair<int32, double>> exceptions;
	std::vector<double> starts;
	// Names the command in the shifts it notes (MRunShift::command); a copy
	// undoes as the original does and keeps it.
	static uint64 newSerial ();
	uint64 serial = newSerial ();
};

/** A command setting the event's tempo to bpm, or with a reference event
 * (not the event) to bpm plus the event's distance from the reference. Null
 * when the tempo would not change; null and outOfRange set for tempos below
 * 1 or above 300 bpm. */
MSetTempoCommand* createSetTempoCommand (MTempoEvent* event, MDataNode* node, MTempoEvent* reference, bool* outOfRange,
                                         float bpm);
/** Null when the type is the event's already or the event cannot move (the
 * first); null and invalid set for types other than 0 and 1. */
MTempoTypeCommand* createTempoTypeCommand (MTempoEvent* event, int32 type, MDataNode* node, bool* invalid);

class MRoot;
/** The root whose history records the edits of a track: the owner of its
 * node, unless that root is quiet (0x4000: changed without recording). */
MRoot* commandRootOf (MEvent* track);
