// Undoable tree changes: action targets (framework/actions/gaction.h) that a
// GAction carries into an undo history: inserting, removing and moving an
// entry. A change that lands in children the informer built from the model
// (entry flag 0x100) is the informer's business: the command goes silent
// (state 3) and the history does not record it, unless it records always.
// A change the tree refuses is answered false, so the action rolls back and
// records no step that changes nothing.
//
// References: an entry out of the tree is kept by the command that took it
// out (a done remove, an undone insert, an insert of an entry not yet put
// in); handing it back to the tree hands the reference over; a command
// releases whatever it still holds when it goes, and a copy takes references
// of its own. A move holds none.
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

/** Puts an entry under a parent: an existing entry (item), else a new one
 * for the object with the name. */
class GTreeInsertCommand : public GTreeCommand
{
public:
	DECLARE_CMCLASS (GTreeInsertCommand, GTreeCommand)

	GTreeInsertCommand () = default;
	/** An entry item is held (a reference of the command's own) until it is
	 * put into the tree. */
	GTreeInsertCommand (GTree* tree, GTreeEntry* parent, CmObject* item, const char16* name, bool recordAlways = false);
	GTreeInsertCommand (const GTreeInsertCommand& other);
	~GTreeInsertCommand () override;

	GTreeEntry* getParent () const { return entry; }
	/** The entry the command put into the tree; null until done. */
	GTreeEntry* getInsertedEntry () const { return inserted; }

	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override;
	/** The item, the inserted entry and its object, the parent and its
	 * object. */
	bool acceptFilter (CmObjectFilter* filter) override;
	using GActionTarget::acceptFilter;

private:
	GTreeEntry* inserted = nullptr;
	CmObject* item = nullptr;
	String name;
	bool holds = false; ///< the command holds a reference on itemEntry () or inserted

	GTreeEntry* itemEntry () const;
	void drop (GTreeEntry* held);
};

/** Takes an entry out of the tree; undo puts it back at the end of its old
 * parent (or in order), not at its former position. */
class GTreeRemoveCommand : public GTreeCommand
{
public:
	DECLARE_CMCLASS (GTreeRemoveCommand, GTreeCommand)

	GTreeRemoveCommand () = default;
	GTreeRemoveCommand (GTree* tree, GTreeEntry* entry, bool recordAlways = false)
	: GTreeCommand (tree, entry, recordAlways)
	{}
	GTreeRemoveCommand (const GTreeRemoveCommand& other);
	~GTreeRemoveCommand () override;

	GTreeEntry* getOldParent () const { return oldParent; }

	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override { return doIt (); }
	/** The entry and its object. */
	bool acceptFilter (CmObjectFilter* filter) override;
	using GActionTarget::acceptFilter;

private:
	GTreeEntry* oldParent = nullptr;
	bool holds = false; ///< the entry is out of the tree and kept by the command
};

/** Moves an entry under another parent. Each do swaps the target with the
 * parent the entry came from, so undo moves it back and redo forward again.
 * A move the tree refuses answers false and swaps nothing. */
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
