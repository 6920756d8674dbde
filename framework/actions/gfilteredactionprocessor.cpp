/*
 * Presents existing undo histories in another form without storing any steps. One class narrows a
 * single inner history through a filter; the other merges several histories and keeps two stacks
 * of members, one entry per step, to know whose turn it is. Calls travel down to the wrapped
 * histories, and their change codes travel back up through updateFrom. The stacks grow only from
 * those codes, so a history must be attached as a member before its steps can count in the
 * combined order.
 */
#include "framework/actions/gfilteredactionprocessor.h"

#include "objects/cmcontainer.h"

DEFINE_FCLASS (GFilteredActionProcessor, &GActionProcessorBase::metaClass, 0);
DEFINE_FCLASS (GCombinedActionProcessor, &GActionProcessorBase::metaClass, 0);

//------------------------------------------------------------------------
// GFilteredActionProcessor
//------------------------------------------------------------------------

GFilteredActionProcessor::GFilteredActionProcessor (GActionProcessor* theInner, CmObjectFilter* theFilter)
: filter (theFilter)
{
	// From here on theFilter belongs to this object and is deleted with it, so the caller must not
	// delete it or share it with a second view.
	attach (theInner);
}

GFilteredActionProcessor::GFilteredActionProcessor (const GFilteredActionProcessor& other)
: GActionProcessorBase (other)
{
	attach (other.inner);
}

GFilteredActionProcessor::~GFilteredActionProcessor ()
{
	// Unregister before releasing: the inner history may outlive this view and would otherwise
	// keep notifying a destroyed dependent, while after the release it may itself be gone.
	if (inner)
	{
		inner->removeDependent (this);
		inner->release ();
	}
	delete filter;
}

// Meant to run once, on a fresh object: it overwrites inner without letting go of an earlier one.
// The reference and the dependency taken here are paired with the destructor.
void GFilteredActionProcessor::attach (GActionProcessor* processor)
{
	inner = processor;
	if (inner)
	{
		inner->addRef ();
		inner->addDependent (this);
	}
}

void GFilteredActionProcessor::updateFrom (CmObject* sender, int32 message)
{
	if (inner && sender == inner)
		notifyChanged (message);
}

bool GFilteredActionProcessor::recordAction (GAction* action)
{
	return inner && inner->recordAction (action);
}

bool GFilteredActionProcessor::undo ()
{
	// The busy test comes first, so no search for a step starts while the inner history is
	// working.
	if (!inner || isBusy ())
		return false;
	return inner->undoAction (getUndoAction ());
}

bool GFilteredActionProcessor::redo ()
{
	if (!inner || isBusy ())
		return false;
	return inner->redoAction (getRedoAction ());
}

GAction* GFilteredActionProcessor::getUndoAction ()
{
	// The search runs anew on each call and nothing is cached, so the answer follows the inner
	// history as it changes.
	return inner && filter ? inner->findUndoAction (filter, true) : nullptr;
}

GAction* GFilteredActionProcessor::getRedoAction ()
{
	return inner && filter ? inner->findRedoAction (filter, true) : nullptr;
}

GAction* GFilteredActionProcessor::findAction (CmObjectFilter* callerFilter)
{
	return inner ? inner->findAction (callerFilter) : nullptr;
}

bool GFilteredActionProcessor::collectActions (CmObjectFilter* callerFilter, TContainer<IPtr<FUnknown>>& out)
{
	return inner && inner->collectActions (callerFilter, out);
}

bool GFilteredActionProcessor::removeAction (GAction* action)
{
	return inner && inner->removeAction (action);
}

bool GFilteredActionProcessor::removeMatching (CmObjectFilter* callerFilter)
{
	return inner && inner->removeMatching (callerFilter);
}

bool GFilteredActionProcessor::clear ()
{
	// If the inner history refuses, nothing is announced from here. A combined history that hears
	// the code twice is unharmed, as the second pass finds no entries left to drop.
	if (!inner || !inner->clear ())
		return false;
	notifyChanged (GHistoryChange::kCleared);
	return true;
}

void GFilteredActionProcessor::setBusy (bool busy)
{
	if (inner)
		inner->setBusy (busy);
}

bool GFilteredActionProcessor::isBusy ()
{
	// Counting a missing inner history as busy makes undo and redo refuse.
	return !inner || inner->isBusy ();
}

//------------------------------------------------------------------------
// GCombinedActionProcessor
//------------------------------------------------------------------------

GCombinedActionProcessor::GCombinedActionProcessor ()
{
	members.ownership = CmContainer::kShares;
}

GCombinedActionProcessor::GCombinedActionProcessor (const GCombinedActionProcessor& other)
: GActionProcessorBase (other), defaultMember (other.defaultMember)
{
	// The sharing mode is set before the first add, so that each member is held by reference from
	// the start.
	members.ownership = CmContainer::kShares;
	for (int32 i = 0; i < other.members.size (); i++)
		addProcessor (static_cast<GActionProcessorBase*> (other.members.at (i)));
}

GCombinedActionProcessor::~GCombinedActionProcessor ()
{
	// Members can live on elsewhere, so each one must forget this object while the list still
	// holds it.
	for (int32 i = 0; i < members.size (); i++)
		members.at (i)->removeDependent (this);
	undoOrder.removeAll ();
	redoOrder.removeAll ();
	members.removeAll ();
}

// Steps the processor recorded earlier get no entry in the undo order; only codes arriving after
// this call do.
bool GCombinedActionProcessor::addProcessor (GActionProcessorBase* processor)
{
	if (!processor)
		return false;
	processor->addDependent (this);
	members.add (processor);
	return true;
}

GActionProcessorBase* GCombinedActionProcessor::getUndoMember () const
{
	return static_cast<GActionProcessorBase*> (undoOrder.top ());
}

GActionProcessorBase* GCombinedActionProcessor::getRedoMember () const
{
	return static_cast<GActionProcessorBase*> (redoOrder.top ());
}

void GCombinedActionProcessor::removeEveryEntry (CmStack& stack, CmObject* member)
{
	// One call takes out one entry, so it repeats until none is found: removing A from A, B, A
	// leaves B.
	while (stack.removeObject (member))
		;
}

void GCombinedActionProcessor::updateFrom (CmObject* sender, int32 message)
{
	// Only members may enter the stacks, since the getters cast entries back to
	// GActionProcessorBase without a check.
	if (!sender || !sender->isTypeOf (GActionProcessorBase::kFClassName, true) || !members.contains (sender))
		return;
	// Example with members A and B: A records, then B, giving undo order A, B. Undoing B leaves A
	// there and puts B on the redo order. If A now records, the undo order is A, A and the redo
	// order is empty.
	switch (message)
	{
		case GHistoryChange::kAdded:
			undoOrder.push (sender);
			// This drops the redo entries of all members, not just the sender's. Another member
			// may still hold its own undone steps, but they can no longer be reached from here.
			redoOrder.removeAll ();
			break;
		case GHistoryChange::kUndone:
			// Searches for the sender instead of popping the top, because a member can also be
			// undone directly while another member is on top.
			undoOrder.removeObject (sender);
			redoOrder.push (sender);
			break;
		case GHistoryChange::kRedone:
			undoOrder.push (sender);
			redoOrder.removeObject (sender);
			break;
		case GHistoryChange::kCleared:
			removeEveryEntry (undoOrder, sender);
			removeEveryEntry (redoOrder, sender);
			break;
		default:
			break;
	}
}

bool GCombinedActionProcessor::recordAction (GAction* action)
{
	// A recorder that is not a member still takes the action, but its change code never reaches
	// the undo order, so undo here will not find that step.
	GActionProcessorBase* recorder = defaultMember ? defaultMember : GActionProcessorBase::getDefault ();
	return recorder && recorder->recordAction (action);
}

bool GCombinedActionProcessor::undo ()
{
	GActionProcessorBase* member = getUndoMember ();
	// The stacks are not touched here; the member's own change code moves the entry through
	// updateFrom. If the member declines and sends no code, the order stays as it was.
	return member && member->undo ();
}

bool GCombinedActionProcessor::redo ()
{
	GActionProcessorBase* member = getRedoMember ();
	return member && member->redo ();
}

GAction* GCombinedActionProcessor::getUndoAction ()
{
	GActionProcessorBase* member = getUndoMember ();
	return member ? member->getUndoAction () : nullptr;
}

GAction* GCombinedActionProcessor::getRedoAction ()
{
	GActionProcessorBase* member = getRedoMember ();
	return member ? member->getRedoAction () : nullptr;
}

GAction* GCombinedActionProcessor::findAction (CmObjectFilter* filter)
{
	for (int32 i = 0; i < members.size (); i++)
		if (GAction* action = static_cast<GActionProcessorBase*> (members.at (i))->findAction (filter))
			return action;
	return nullptr;
}

bool GCombinedActionProcessor::collectActions (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out)
{
	for (int32 i = 0; i < members.size (); i++)
		static_cast<GActionProcessorBase*> (members.at (i))->collectActions (filter, out);
	return false;
}

bool GCombinedActionProcessor::clear ()
{
	for (int32 i = 0; i < members.size (); i++)
		static_cast<GActionProcessorBase*> (members.at (i))->clear ();
	// Members that announced their clearing have already lost their entries through updateFrom;
	// this also empties what is left of any that did not.
	undoOrder.removeAll ();
	redoOrder.removeAll ();
	notifyChanged (GHistoryChange::kCleared);
	return true;
}

bool GCombinedActionProcessor::removeAction (GAction* action)
{
	// Stops at the first member that removes the action, whereas removeMatching asks them all.
	for (int32 i = 0; i < members.size (); i++)
		if (static_cast<GActionProcessorBase*> (members.at (i))->removeAction (action))
			return true;
	return false;
}

bool GCombinedActionProcessor::removeMatching (CmObjectFilter* filter)
{
	bool removed = false;
	// The compound assignment does not short-circuit, so later members are still asked after one
	// has removed something.
	for (int32 i = 0; i < members.size (); i++)
		removed |= static_cast<GActionProcessorBase*> (members.at (i))->removeMatching (filter);
	return removed;
}

void GCombinedActionProcessor::setBusy (bool busy)
{
	for (int32 i = 0; i < members.size (); i++)
		static_cast<GActionProcessorBase*> (members.at (i))->setBusy (busy);
}

bool GCombinedActionProcessor::isBusy ()
{
	// One busy member is enough. With no members the answer is false, unlike a filtered view
	// without an inner history.
	for (int32 i = 0; i < members.size (); i++)
		if (static_cast<GActionProcessorBase*> (members.at (i))->isBusy ())
			return true;
	return false;
}

void GCombinedActionProcessor::collectFromDefault (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out)
{
	if (defaultMember)
		defaultMember->collectActions (filter, out);
}
