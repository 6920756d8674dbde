// Undoable tree changes: action targets (framework/actions/gaction.h) that a
// GAction carries into an undo history. A command holds no references: the
// tree owns its entries, and the history drops a step whose entries it
// strips (acceptFilter) before they go.
// Main thread; no locks.
#pragma once

#include "framework/actions/gaction.h"

class GTree;
class GTreeEntry;

/** The base of the tree commands: the tree, flags and the entry acted on. */
class GTreeCommand : public GActionTarget
{
public:
	DECLARE_ABSTRACT_CMCLASS (GTreeCommand, GActionTarget)

	enum Flags : int16
	{
		kRecordAlways = 0x2, ///< stays recorded when the change lands in built children
	};

	GTreeCommand () = default;
	GTreeCommand (GTree* tree, GTreeEntry* entry, bool recordAlways)
	: tree (tree), entry (entry), flags (recordAlways ? int16 (kRecordAlways) : int16 (0))
	{}

	GTree* getTree () const { return tree; }
	GTreeEntry* getEntry () const { return entry; }

protected:
	GTree* tree = nullptr;      ///< not counted
	GTreeEntry* entry = nullptr; ///< not counted
	int16 flags = 0;

	/** Whether a change under parent goes unrecorded: its children were built
	 * from the model (flag 0x100) and the command does not record always. */
	bool goesSilentUnder (GTreeEntry* parent) const;
	/** True when the filter accepts the entry or its object. */
	static bool matches (CmObjectFilter* filter, GTreeEntry* entry);
};

/** Moves an entry under another parent. Each do swaps the target with the
 * parent the entry came from, so undo moves it back and redo forward again.
 * Refusals of the tree leave it unchanged; the command still answers true. */
class GTreeMoveCommand : public GTreeCommand
{
public:
	DECLARE_CMCLASS (GTreeMoveCommand, GTreeCommand)

	GTreeMoveCommand () = default;
	GTreeMoveCommand (GTree* tree, GTreeEntry* entry, GTreeEntry* target, bool recordAlways = false)
	: GTreeCommand (tree, entry, recordAlways), target (target)
	{}

	/** Before the first do the new parent, after each do the former one. */
	GTreeEntry* getTarget () const { return target; }

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool redoIt () override { return doIt (); }
	/** The entry, its object, the target, its object. */
	bool acceptFilter (CmObjectFilter* filter) override;
	using GActionTarget::acceptFilter;

private:
	GTreeEntry* target = nullptr; ///< not counted
};
