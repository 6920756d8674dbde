/*
 * Changes a tree in steps that can be undone, by inserting, removing or moving one entry. Each
 * step checks its pointers, asks whether it should go silent, lets the tree make the change and
 * then posts it. The insert and remove commands pass one reference back and forth with the tree,
 * and their holds flag says which side has it. Undo and redo rely on that flag and on the parent
 * or entry noted by the step before, so they must alternate.
 */
#include "framework/tree/gtreecommands.h"

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "objects/cmcontainer.h"

DEFINE_ABSTRACT_FCLASS (GTreeCommand, &GActionTarget::metaClass, 0);
// The commands have two FUnknown bases: their records hand out the FObject
// face.
MetaClass GTreeMoveCommand::metaClass (
    "GTreeMoveCommand", [] () -> FUnknown* { return static_cast<FObject*> (new GTreeMoveCommand); }, nullptr,
    &GTreeCommand::metaClass, 0);
MetaClass GTreeInsertCommand::metaClass (
    "GTreeInsertCommand", [] () -> FUnknown* { return static_cast<FObject*> (new GTreeInsertCommand); }, nullptr,
    &GTreeCommand::metaClass, 0);
MetaClass GTreeRemoveCommand::metaClass (
    "GTreeRemoveCommand", [] () -> FUnknown* { return static_cast<FObject*> (new GTreeRemoveCommand); }, nullptr,
    &GTreeCommand::metaClass, 0);

// A null parent, as the root has, counts as not built, so the command is not silenced by it.
bool GTreeCommand::goesSilentUnder (GTreeEntry* parent) const
{
	return parent && parent->testFlag (GTreeEntry::kBuilt) && !(flags & kRecordAlways);
}

// Asks the filter about the entry first and its object second. A null filter or entry simply does
// not match, so callers may pass an entry that is not set yet.
bool GTreeCommand::matches (CmObjectFilter* filter, GTreeEntry* entry)
{
	if (!filter || !entry)
		return false;
	return filter->matches (entry) || (entry->getObject () && filter->matches (entry->getObject ()));
}

//------------------------------------------------------------------------
// GTreeInsertCommand
//------------------------------------------------------------------------

GTreeInsertCommand::GTreeInsertCommand (GTree* tree, GTreeEntry* parent, CmObject* theItem, const char16* theName,
                                        bool recordAlways)
: GTreeCommand (tree, parent, recordAlways), item (theItem)
{
	if (theName)
		name.assign (theName);
	// Only an entry is counted. A plain object is kept as a bare pointer, so the caller must keep
	// it alive until the command has used it.
	if (GTreeEntry* given = itemEntry ())
	{
		given->addRef ();
		holds = true;
	}
}

GTreeInsertCommand::GTreeInsertCommand (const GTreeInsertCommand& other)
: GTreeCommand (other), inserted (other.inserted), item (other.item), name (other.name), holds (other.holds)
{
	// Takes its reference on the same entry the destructor will release: the inserted one if there
	// is one, otherwise the given one.
	if (holds)
		(inserted ? inserted : itemEntry ())->addRef ();
}

GTreeInsertCommand::~GTreeInsertCommand ()
{
	if (holds)
		drop (inserted ? inserted : itemEntry ());
}

GTreeEntry* GTreeInsertCommand::itemEntry () const
{
	return item ? FCast<GTreeEntry> (item) : nullptr;
}

void GTreeInsertCommand::drop (GTreeEntry* held)
{
	holds = false;
	if (held)
		held->release ();
}

bool GTreeInsertCommand::doIt ()
{
	if (!tree || !entry)
		return false;
	// Asked before the parent is expanded below, so the answer rests on the flags the parent had
	// when the command began.
	if (goesSilentUnder (entry))
		setState (GActionState::kSilent);
	if (GTreeEntry* given = itemEntry ())
	{
		// The command's reference goes to the tree with the entry.
		if (!holds || !tree->insertEntry (entry, given, -1))
			return false;
		holds = false;
		inserted = given;
	}
	else
	{
		// An empty name goes on as null, meaning that no name was given.
		inserted = tree->addEntry (entry, item, name.isEmpty () ? nullptr : name.text16 ());
		if (!inserted)
			return false;
	}
	tree->expandEntry (entry, true);
	tree->postChange (1);
	return true;
}

bool GTreeInsertCommand::undoIt ()
{
	if (!inserted)
		return true;
	if (!tree)
		return false;
	// Must come before the removal: the tree drops its own reference there, and without this one
	// the entry could be destroyed while the command still needs it.
	inserted->addRef ();
	if (!tree->removeEntry (inserted))
	{
		// The entry stayed in the tree, so the extra reference is taken back.
		inserted->release ();
		return false;
	}
	holds = true;
	tree->postChange (1);
	return true;
}

bool GTreeInsertCommand::redoIt ()
{
	if (!inserted)
		return true;
	// Without a held reference there is nothing to hand to the tree, so a second redo without an
	// undo in between is refused.
	if (!tree || !holds || !tree->insertEntry (entry, inserted, -1))
		return false;
	holds = false;
	tree->postChange (1);
	return true;
}

bool GTreeInsertCommand::acceptFilter (CmObjectFilter* filter)
{
	if (filter && item && filter->matches (item))
		return true;
	return matches (filter, inserted) || matches (filter, entry);
}

//------------------------------------------------------------------------
// GTreeRemoveCommand
//------------------------------------------------------------------------

GTreeRemoveCommand::GTreeRemoveCommand (const GTreeRemoveCommand& other)
: GTreeCommand (other), oldParent (other.oldParent), holds (other.holds)
{
	if (holds && entry)
		entry->addRef ();
}

GTreeRemoveCommand::~GTreeRemoveCommand ()
{
	// Also a silent command: it took the entry out and is the last to hold it.
	if (holds && entry)
		entry->release ();
}

bool GTreeRemoveCommand::doIt ()
{
	// A command that already holds the entry has taken it out, so doing it twice is refused. Redo
	// runs through here too and relies on undo having cleared the flag.
	if (!tree || !entry || holds)
		return false;
	// Has to be read while the entry is still in the tree; undo needs it as the place to return
	// to.
	oldParent = entry->getParentEntry ();
	if (goesSilentUnder (oldParent))
		setState (GActionState::kSilent);
	entry->addRef ();
	if (!tree->removeEntry (entry))
	{
		entry->release ();
		return false;
	}
	holds = true;
	tree->postChange (1);
	return true;
}

bool GTreeRemoveCommand::undoIt ()
{
	if (!tree || !entry || !oldParent || !holds)
		return false;
	// Put back at the end (or in order): the former position is not kept.
	// The tree takes the command's reference with it.
	if (!tree->insertEntry (oldParent, entry, -1))
		return false;
	// The reference now belongs to the tree, so the destructor must not release it.
	holds = false;
	tree->postChange (1);
	return true;
}

bool GTreeRemoveCommand::acceptFilter (CmObjectFilter* filter)
{
	return matches (filter, entry);
}

//------------------------------------------------------------------------
// GTreeMoveCommand
//------------------------------------------------------------------------

bool GTreeMoveCommand::doIt ()
{
	if (!tree || !entry || !target)
		return false;
	// Noted before the move, which overwrites the entry's parent.
	GTreeEntry* former = entry->getParentEntry ();
	if (!tree->moveEntry (entry, target))
		return false;
	// Only the parent the entry left is asked, and only once the move has worked.
	if (goesSilentUnder (former))
		setState (GActionState::kSilent);
	// The former parent is the target of the next step.
	target = former;
	// A parent left without children has nothing to show, so it loses its expanded and opened
	// marks. Moving the entry back does not set them again.
	if (former && !former->getFirstChild ())
	{
		former->setFlag (GTreeEntry::kExpanded, false);
		former->setFlag (GTreeEntry::kOpened, false);
	}
	tree->postChange (1);
	return true;
}

bool GTreeMoveCommand::acceptFilter (CmObjectFilter* filter)
{
	return matches (filter, entry) || matches (filter, target);
}
