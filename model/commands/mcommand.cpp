#include "model/commands/mcommand.h"

#include "framework/actions/gactionprocessor.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"

DEFINE_ABSTRACT_FCLASS (MCommand, &GActionTarget::metaClass, 0);
DEFINE_COMMAND_CLASS (MMacroCommand, &MCommand::metaClass, 0);

// ---- MCommand ----

IPtr<MAccessor> MCommand::writeAccessorOf (MDataNode* node)
{
	return IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kWrite) : nullptr);
}

void MCommand::addAffected (CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
	if (nodes && node)
		nodes->add (node);
	if (events && event)
		events->add (event);
}

bool MCommand::execute ()
{
	// The command's own state only: children of a macro that were done while
	// the edit was prepared stay done and are skipped.
	state = GActionState::kNew;
	if (!doIt ())
	{
		setState (GActionState::kFailed);
		return false;
	}
	if (getState () == GActionState::kNew)
		setState (GActionState::kDone);
	return true;
}

bool MCommand::unexecute ()
{
	state = GActionState::kDone;
	if (!undoIt ())
	{
		setState (GActionState::kFailed);
		return false;
	}
	setState (GActionState::kUndone);
	return true;
}

GActionProcessorBase* MCommand::historyOf (MRoot* root)
{
	if (root)
		if (GActionProcessorBase* history = root->getActionProcessor ())
			return history;
	return GActionProcessorBase::getDefault ();
}

bool MCommand::submit (const char16* title, MRoot* root)
{
	auto action = adoptPtr (new GAction);
	return submitWithAction (action.get (), title, root);
}

bool MCommand::submitWithAction (GAction* action, const char16* title, MRoot* root)
{
	if (!action)
		return false;
	action->addTarget (this, true);
	if (title)
		action->setTitle (title);
	GActionProcessorBase* history = historyOf (root);
	return history && history->performAction (action, title);
}

// ---- MMacroCommand ----

MMacroCommand::MMacroCommand (const MMacroCommand& other) : MCommand (other)
{
	for (MCommand* child : other.children)
		if (auto* copy = FCast<MCommand> (child->clone ()))
			children.push_back (copy);
}

MMacroCommand::~MMacroCommand ()
{
	releaseChildren ();
}

void MMacroCommand::releaseChildren ()
{
	std::vector<MCommand*> released;
	released.swap (children);
	for (MCommand* child : released)
		child->release ();
}

bool MMacroCommand::addCommand (MCommand* child)
{
	if (!child)
		return false;
	children.push_back (child);
	return true;
}

bool MMacroCommand::doIt ()
{
	for (size_t i = 0; i < children.size ();)
	{
		MCommand* child = children[i];
		if (child->getState () == GActionState::kNew)
		{
			if (!child->doIt ())
			{
				child->setState (GActionState::kFailed);
				// Everything done so far goes back, the children before this
				// macro ran included.
				for (size_t k = i; k-- > 0;)
					if (children[k]->getState () == GActionState::kDone)
					{
						children[k]->undoIt ();
						children[k]->setState (GActionState::kUndone);
					}
				releaseChildren ();
				state = GActionState::kFailed;
				return false;
			}
			if (child->getState () == GActionState::kNew)
				child->setState (GActionState::kDone);
		}
		if (child->getState () == GActionState::kSilent)
		{
			children.erase (children.begin () + (ptrdiff_t)i);
			child->release ();
			continue;
		}
		i++;
	}
	if (children.empty ())
		state = GActionState::kSilent;
	return true;
}

bool MMacroCommand::undoIt ()
{
	for (size_t k = children.size (); k-- > 0;)
	{
		if (children[k]->getState () == GActionState::kDone)
			children[k]->undoIt ();
		children[k]->setState (GActionState::kUndone);
	}
	return true;
}

bool MMacroCommand::redoIt ()
{
	for (MCommand* child : children)
	{
		if (child->getState () == GActionState::kUndone)
			child->redoIt ();
		child->setState (GActionState::kDone);
	}
	return true;
}

void MMacroCommand::setState (int32 newState)
{
	MCommand::setState (newState);
	for (MCommand* child : children)
		child->setState (newState);
}

bool MMacroCommand::mergeWith (IActionTarget* next)
{
	auto* other = fromTarget<MMacroCommand> (next);
	if (!other || other->children.size () != children.size ())
		return false;
	for (size_t i = 0; i < children.size (); i++)
		if (!children[i]->mergeWith (other->children[i]))
		{
			for (size_t k = i; k-- > 0;)
				children[k]->unmerge (other->children[k]);
			return false;
		}
	return true;
}

void MMacroCommand::unmerge (IActionTarget* next)
{
	auto* other = fromTarget<MMacroCommand> (next);
	if (!other)
		return;
	for (size_t k = std::min (children.size (), other->children.size ()); k-- > 0;)
		children[k]->unmerge (other->children[k]);
}

void MMacroCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	for (MCommand* child : children)
		child->collectAffected (nodes, events);
}
