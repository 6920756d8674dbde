// MReplaceCommand exchanges a set of events of one list node for another set
// in one step (cutting, gluing, overlap removal and splitting all end in
// it); MSplitCommand works its new events out itself the first time it runs,
// by cutting one event at one or more times. Virtual groups survive the
// exchange: the command re-forms the groups of the events it exchanges, and
// a process-wide pass (flushPending) finishes that once the edit's change
// has been delivered.
#pragma once

#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"

#include <vector>

class MEvent;
class MListNode;
class MRoot;

/** Holds a reference on its node, its events and its groups (see MCommand).
 * Each do and undo puts the command on the process-wide pending list until
 * the next flushPending (a delivery of the root's change, a failed macro);
 * a command that goes leaves the list. Main thread (the process-wide
 * bookkeeping has no lock). */
class MReplaceCommand : public MCommand
{
	DECLARE_CMCLASS (MReplaceCommand, MCommand)
public:
	/** 'GBgn' and 'GEnd': the global bounds of a group made for a segment. */
	static constexpr uint32 kGroupBeginKey = 0x6E674247;
	static constexpr uint32 kGroupEndKey = 0x646E4547;

	MReplaceCommand () = default;
	MReplaceCommand (MListNode* node, MEvent* oldEvent, MEvent* newEvent);
	MReplaceCommand (const MReplaceCommand& other);
	~MReplaceCommand () override;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** Mode 1 prunes: the node matching takes the whole command; otherwise
	 * the matching events leave the lists, and the command matches when both
	 * lists are left empty. */
	bool acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed) override;
	using MCommand::acceptFilter;

	void addOldEvent (MEvent* event);
	/** Appends; the event's nodes join the root of the first old event's content. */
	virtual void addNewEvent (MEvent* event);
	void setKeepChangeFlag (int32 value) { keepChangeFlag = value; }
	/** The split times of a split command; null here. */
	virtual const std::vector<double>* getSplitTimes () const { return nullptr; }

	MListNode* getNode () const { return node.get (); }
	int32 countOldEvents () const { return (int32)oldEvents.size (); }
	int32 countNewEvents () const { return (int32)newEvents.size (); }
	MEvent* getOldEvent (int32 index) const;
	MEvent* getNewEvent (int32 index) const;
	int32 countCreatedGroups () const { return (int32)createdGroups.size (); }
	MEvent* getCreatedGroup (int32 index) const;

	/** Appends the new events of pending done commands whose old events hold
	 * the event, or the old events of pending undone commands whose new
	 * events hold it (every pending command for null); true on a match. */
	static bool findReplacements (MEvent* event, CmContainer& list);
	/** Selects every event findReplacements gathers. */
	static void selectReplacements (MEvent* event);
	/** Finishes the groups of the pending commands: new groups lose their
	 * segment bounds and a group of one member or none is dissolved; the
	 * replaced groups leave their roots; the bookkeeping is emptied. */
	static void flushPending ();
	static int32 countPending ();

protected:
	bool replace (bool forwards);
	void formGroups (MRoot& root);
	void placeInGroups (MRoot& root, std::vector<IPtr<MEvent>>& candidates, bool newToAssociation);

	IPtr<MListNode> node;
	std::vector<IPtr<MEvent>> newEvents;
	std::vector<IPtr<MEvent>> oldEvents;
	std::vector<IPtr<MEvent>> oldFollowers; ///< what followed each old event (undo puts it back there)
	std::vector<IPtr<MEvent>> createdGroups;
	std::vector<IPtr<MEvent>> removedGroups;
	int32 keepChangeFlag = 1;
};

/** Cuts an event at one or more global times (ascending, no duplicates).
 * A plain cut leaves the node's visible-change flag as it found it (the
 * pieces hold what the whole did); a cut that reshapes the content
 * (`MEvent::splitKeepsContent` false, or a piece dropped) keeps it, so the
 * track collects its playback anew. */
class MSplitCommand : public MReplaceCommand
{
	DECLARE_CMCLASS (MSplitCommand, MReplaceCommand)
public:
	MSplitCommand () { keepChangeFlag = 0; }
	/** From ready pieces: the old event replaced by one or two pieces. */
	MSplitCommand (MListNode* node, MEvent* oldEvent, MEvent* first, MEvent* second);
	/** Cuts the event at the global time in the list of the context (a copy
	 * of the context is kept). */
	MSplitCommand (MEvent* event, MContext* context, double time);
	MSplitCommand (const MSplitCommand& other);

	bool doIt () override;
	void addNewEvent (MEvent* event) override;
	const std::vector<double>* getSplitTimes () const override { return &splitTimes; }
	/** Keeps the times ascending; a time present already is ignored. */
	void addSplitTime (double time);

private:
	bool cutPieces ();

	IPtr<MContext> context;
	std::vector<double> splitTimes;
};
