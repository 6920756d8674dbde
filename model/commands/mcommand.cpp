/*
 * Performs single edits and ordered groups of edits as undoable steps, hands them to a history and
 * words the text that names what they touch. execute and unexecute set the state around doIt and
 * undoIt without recording; submit and recordDone put the command into an action for the history
 * instead. A macro goes by its children's states: do takes the new ones, undo the done ones, redo
 * the undone ones, and a failure midway turns back those already handled. acceptFilter is the
 * shared walk, used by getDescription to gather names and by stripping to take children out.
 */
#include "model/commands/mcommand.h"

#include "components/applicationservices.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mpublishbatch.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"
#include "components/hostbehaviour.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (MCommand, &GActionTarget::metaClass, 0);
DEFINE_COMMAND_CLASS (MMacroCommand, &MCommand::metaClass, 0);

namespace
{

/** The command behind a target of the history, or null. */
MCommand* commandOf (IActionTarget* target)
{
	FObject* object = nullptr;
	if (!target || target->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the target's holder keeps it
	return FCast<MCommand> (object);
}

/** The wait cursor of a long macro: shown while more children than the
 * limit run, on the main thread only; put back as it was when done. */
class WaitCursor
{
public:
	explicit WaitCursor (int32 children)
	{
		controller = hostBehaviour ();
		if (!controller || !controller->isMainThread ())
		{
			controller = nullptr;
			return;
		}
		// Read before the cursor is set, because the destructor puts this value back. It also
		// settles nesting: inside a macro of 10000 children, an inner one of 3 finds the cursor
		// shown, so wanted is true and the cursor stays until the outer macro ends.
		shown = controller->isWaitCursorShown ();
		wanted = children > MMacroCommand::kWaitCursorLimit || shown;
		controller->setWaitCursor (wanted);
	}
	~WaitCursor ()
	{
		if (controller && wanted != shown)
			controller->setWaitCursor (shown);
	}
	WaitCursor (const WaitCursor&) = delete;
	WaitCursor& operator= (const WaitCursor&) = delete;

private:
	IHostBehaviour* controller = nullptr;
	bool shown = false;
	bool wanted = false;
};

/** Gathers the objects a step's description names: named events, and named
 * nodes (or, for a nameless node, its named owner). Matches once it holds
 * enough, which ends the walk. */
class DescriptionCollector : public CmObjectFilter
{
public:
	static constexpr int32 kLimit = 15;

	// The filter is asked through a const method but gathers as it is asked, hence the cast; a
	// collector must therefore not be declared const itself.
	bool matches (CmObject* object) const override { return const_cast<DescriptionCollector*> (this)->take (object); }

	bool take (CmObject* object)
	{
		if (MEvent* event = FCast<MEvent> (object))
		{
			if (hasName (event) && event != lastEvent && !contains (events, event))
				events.push_back (event);
			lastEvent = event;
		}
		else if (MDataNode* node = FCast<MDataNode> (object); node && node != lastNode && !contains (nodes, node))
		{
			// Remembered even when the node has no name, so a run of commands on one nameless node
			// looks up its owner once.
			lastNode = node;
			if (!node->getName ().isEmpty ())
				nodes.push_back (node);
			else if (MEvent* owner = node->getPrimaryUser ())
			{
				MRootLink* root = node->getRoot ();
				if ((!root || owner != root->getRootEvent ()) && hasName (owner) && !contains (events, owner))
					events.push_back (owner);
			}
		}
		// Nodes count towards the limit only while no event is held: getDescription ignores the
		// nodes once there is an event, so fifteen of them must not end the walk then.
		return (int32)events.size () >= kLimit || (events.empty () && (int32)nodes.size () >= kLimit);
	}

	static bool hasName (MEvent* event)
	{
		const char16* name = event->getNodeName ();
		return name && name[0] != 0;
	}
	template <class T> static bool contains (const std::vector<T*>& list, T* item)
	{
		return std::find (list.begin (), list.end (), item) != list.end ();
	}

	std::vector<MEvent*> events;
	std::vector<MDataNode*> nodes;
	MEvent* lastEvent = nullptr;
	MDataNode* lastNode = nullptr;
};

void appendSeparated (String& out, const char8* separator, const char16* text)
{
	if (!out.isEmpty ())
		out.append (separator);
	out.append (text);
}

/** The event's owners from the outermost (its track) inwards; a track is
 * its own chain. */
std::vector<MEvent*> ownerChain (MEvent* event)
{
	std::vector<MEvent*> chain;
	if (event->isTrack ())
	{
		chain.push_back (event);
		return chain;
	}
	for (MDataNode* node = event->getParentNode (); node && (int32)chain.size () < 1024;)
	{
		MEvent* owner = node->getPrimaryUser ();
		if (!owner)
			break;
		// Climbing meets the innermost owner first, so each goes to the front. A part in a track's
		// node gives [track]; an event in that part's node gives [track, part].
		chain.insert (chain.begin (), owner);
		if (owner->isTrack ())
			break;
		node = owner->getParentNode ();
	}
	return chain;
}

} // namespace

// ---- MCommand ----

bool MCommand::getDescription (String& out)
{
	DescriptionCollector collector;
	acceptFilter (&collector, GActionFilterMode::kAsk, nullptr);
	if (collector.events.empty ())
	{
		int32 written = 0;
		for (MDataNode* node : collector.nodes)
		{
			if (written == 10)
			{
				out.append (" ...");
				break;
			}
			appendSeparated (out, ", ", node->getName ().text16 ());
			written++;
		}
		return written > 0;
	}

	// Counts entries, not names: one for a newly written owner chain, whatever its length, and one
	// for the event itself. Verse and Chorus on track A, then Solo on track B, bring i to 2, 3 and
	// 5.
	int32 i = 0;
	std::vector<MEvent*> previousChain;
	MDataNode* lastNodeWritten = nullptr;
	for (MEvent* event : collector.events)
	{
		std::vector<MEvent*> chain = ownerChain (event);
		if (!chain.empty ())
			lastNodeWritten = nullptr;
		MDataNode* parent = event->getParentNode ();
		if (!event->isTrack () && chain.empty ())
		{
			// Forgets the owners, so a later event under them names them again instead of seeming
			// to belong to this node.
			previousChain.clear ();
			if (parent && parent != lastNodeWritten && !parent->getName ().isEmpty ())
			{
				appendSeparated (out, ", ", parent->getName ().text16 ());
				lastNodeWritten = parent;
			}
		}
		else if (chain != previousChain)
		{
			for (MEvent* element : chain)
			{
				if (!DescriptionCollector::hasName (element))
					continue;
				if (element->isTrack ())
				{
					appendSeparated (out, ", ", getTranslatedLiteral ("Track: "));
					out.append (element->getNodeName ());
				}
				else
				{
					appendSeparated (out, " - ", element->isPart () ? getTranslatedLiteral ("Part: ") : u"");
					out.append (element->getNodeName ());
				}
			}
			previousChain = chain;
			i++;
		}
		if (!event->isTrack ())
		{
			appendSeparated (out, " - ", event->getNodeName ());
			i++;
		}
		// An event that brings new owners adds two, so i can step from 9 to 11; a test for exactly
		// ten would miss that.
		if (i > 9)
		{
			out.append (" ...");
			break;
		}
	}
	return i > 0;
}

bool MCommand::mergeWith (IActionTarget* next)
{
	MCommand* newer = commandOf (next);
	return newer && mergeWithCommand (newer);
}

void MCommand::unmerge (IActionTarget* next)
{
	if (MCommand* newer = commandOf (next))
		unmergeCommand (newer);
}

// Nodes are offered before events and the first match ends the walk, so a filter that gathers must
// answer false until it has enough. The mode and the removed list go unused: a lone command cannot
// take itself out, and the macro that holds it does so when the answer is true.
bool MCommand::acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed)
{
	if (!filter)
		return false;
	if (filter->matches (this))
		return true;
	CmArray nodes (0, 10), events (0, 10);
	collectAffected (&nodes, &events);
	for (int32 i = 0; i < nodes.size (); i++)
		if (filter->matches (nodes.at (i)))
			return true;
	for (int32 i = 0; i < events.size (); i++)
		if (filter->matches (events.at (i)))
			return true;
	return false;
}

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

bool MCommand::containsKind (const char8* className)
{
	return className && isTypeOf (className, true);
}

bool MCommand::collectKind (const char8* className, CmContainer& list)
{
	if (!containsKind (className))
		return false;
	list.add (this);
	return true;
}

bool MCommand::execute ()
{
	// The command's own state only: a macro's children done while the edit
	// was prepared stay done (and are skipped).
	state = GActionState::kNew;
	if (!doIt ())
	{
		setState (GActionState::kFailed);
		return false;
	}
	// doIt may have turned the command void; writing kDone over that would hide that there is
	// nothing to undo.
	if (getState () != GActionState::kSilent)
		setState (GActionState::kDone);
	return true;
}

bool MCommand::unexecute ()
{
	// Assigned directly, because setState on a macro would mark all its children done, and undoIt
	// would then undo some that were not.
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
		if (GActionProcessor* processor = root->getActionProcessor ())
			return processor;
	// The application's history is the process-wide default (the
	// application installs it).
	return GActionProcessorBase::getDefault ();
}

bool MCommand::submit (const char16* title, MRoot* root)
{
	IPtr<GAction> action = adoptPtr (new GAction);
	return submitWithAction (action.get (), title, root);
}

bool MCommand::submitWithAction (GAction* action, const char16* title, MRoot* root)
{
	if (!action)
		return false;
	addToAction (action, title);
	GActionProcessorBase* history = historyOf (root);
	return history && history->performAction (action, nullptr);
}

bool MCommand::recordDone (const char16* title, MRoot* root)
{
	IPtr<GAction> action = adoptPtr (new GAction);
	return recordDoneWithAction (action.get (), title, root);
}

bool MCommand::recordDoneWithAction (GAction* action, const char16* title, MRoot* root)
{
	if (!action)
		return false;
	// On a macro this also marks the children done. Without it a later undo would pass over them,
	// since undoIt skips a child in any other state.
	setState (GActionState::kDone);
	addToAction (action, title);
	GActionProcessorBase* history = historyOf (root);
	return history && history->recordAction (action);
}

void MCommand::addToAction (GAction* action, const char16* title)
{
	if (!action)
		return;
	action->addTarget (this, true);
	if (title)
		action->setTitle (title);
}

// ---- MMacroCommand ----

MMacroCommand::MMacroCommand (const MMacroCommand& other) : MCommand (other)
{
	for (const IPtr<MCommand>& child : other.children)
		if (MCommand* copy = static_cast<MCommand*> (child->clone ()))
			children.push_back (IPtr<MCommand>::adopt (copy));
}

MCommand* MMacroCommand::getCommand (int32 index) const
{
	return index >= 0 && index < (int32)children.size () ? children[index].get () : nullptr;
}

bool MMacroCommand::addCommand (MCommand* child)
{
	if (!child)
		return false;
	children.push_back (IPtr<MCommand>::adopt (child));
	return true;
}

void MMacroCommand::takeCommands (MMacroCommand& other)
{
	// Moving leaves null pointers behind in other, which its methods would dereference, so its
	// list is cleared at once. other must be a different macro, as the list walked here must not
	// grow.
	for (IPtr<MCommand>& child : other.children)
		children.push_back (std::move (child));
	other.children.clear ();
}

void MMacroCommand::executeAndAdd (MCommand* child)
{
	// Adopted before any check, so each early return gives up the child's reference, whether it
	// was refused, failed or turned void.
	IPtr<MCommand> held = IPtr<MCommand>::adopt (child);
	if (!child || getState () != GActionState::kDone)
		return;
	if (!child->doIt () || child->getState () == GActionState::kSilent)
		return;
	child->setState (GActionState::kDone);
	children.push_back (std::move (held));
}

bool MMacroCommand::doIt ()
{
	MPublishBatch batch; // the tempo and signature tables published once, at the end
	const int32 count = (int32)children.size ();
	if (count > 0)
	{
		WaitCursor cursor (count);
		// i moves on only when the child stays. Erasing a void child brings the next one to the
		// same index, so stepping on as well would skip it.
		for (size_t i = 0; i < children.size ();)
		{
			MCommand* child = children[i].get ();
			if (child->getState () == GActionState::kNew)
			{
				if (!child->doIt ())
				{
					child->setState (GActionState::kFailed);
					MReplaceCommand::flushPending ();
					// Starts at the child before the failing one, which is not undone itself.
					// Children done before this run are undone too: with 0 prepared, 1 new and 2
					// failing, the order is 1, then 0.
					for (size_t back = i; back-- > 0;)
					{
						MCommand* done = children[back].get ();
						if (done->getState () == GActionState::kDone)
						{
							done->undoIt ();
							done->setState (GActionState::kUndone);
						}
					}
					children.clear ();
					state = GActionState::kFailed;
					return false;
				}
				if (child->getState () == GActionState::kNew)
					child->setState (GActionState::kDone);
			}
			if (child->getState () == GActionState::kSilent)
				children.erase (children.begin () + (ptrdiff_t)i);
			else
				i++;
		}
	}
	// Also reached by a macro that had no children to begin with. The answer stays true, so a
	// caller must read the state to tell void from done.
	if (children.empty ())
		state = GActionState::kSilent;
	return true;
}

bool MMacroCommand::undoIt ()
{
	MPublishBatch batch; // the tempo and signature tables published once, at the end
	if (children.empty ())
		return true;
	WaitCursor cursor ((int32)children.size ());
	// Last child first, since a later child may rest on what an earlier one changed. The index is
	// tested before it is lowered, so the unsigned count ends at 0.
	for (size_t i = children.size (); i-- > 0;)
	{
		MCommand* child = children[i].get ();
		if (child->getState () != GActionState::kDone)
			continue;
		if (!child->undoIt ())
		{
			// Keep the step whole: the children undone so far are done again.
			child->setState (GActionState::kDone);
			// Goes forward, in the order of the first run: with three children and 1 failing, the
			// calls are 2.undo, 1.undo, 2.redo, and all three end as done.
			for (size_t forward = i + 1; forward < children.size (); forward++)
			{
				MCommand* undone = children[forward].get ();
				if (undone->getState () == GActionState::kUndone && undone->redoIt ())
					undone->setState (GActionState::kDone);
			}
			return false;
		}
		child->setState (GActionState::kUndone);
	}
	return true;
}

// The inherited redo would call doIt, which runs new children and passes over undone ones, so a
// macro needs its own.
bool MMacroCommand::redoIt ()
{
	MPublishBatch batch; // the tempo and signature tables published once, at the end
	if (children.empty ())
		return true;
	WaitCursor cursor ((int32)children.size ());
	for (size_t i = 0; i < children.size (); i++)
	{
		MCommand* child = children[i].get ();
		if (child->getState () != GActionState::kUndone)
			continue;
		if (!child->redoIt ())
		{
			child->setState (GActionState::kUndone);
			for (size_t back = i; back-- > 0;)
			{
				MCommand* redone = children[back].get ();
				if (redone->getState () == GActionState::kDone && redone->undoIt ())
					redone->setState (GActionState::kUndone);
			}
			return false;
		}
		child->setState (GActionState::kDone);
	}
	return true;
}

void MMacroCommand::setState (int32 newState)
{
	MCommand::setState (newState);
	// A failure marks the macro alone: after a failed undo or redo the
	// children keep the states that say what they hold.
	if (newState == GActionState::kFailed)
		return;
	// Reaches nested macros as well, since their setState passes the value on in turn.
	for (IPtr<MCommand>& child : children)
		child->setState (newState);
}

bool MMacroCommand::mergeWithCommand (MCommand* newer)
{
	MMacroCommand* other = FCast<MMacroCommand> (newer);
	if (!other || other->children.size () != children.size ())
		return false;
	// Through the targets' faces: a child may answer merging there.
	auto face = [] (const IPtr<MCommand>& command) { return static_cast<IActionTarget*> (command.get ()); };
	for (size_t i = 0; i < children.size (); i++)
	{
		if (children[i]->mergeWith (face (other->children[i])))
			continue;
		// Pair i refused and is left out; the pairs before it are taken back from the last, so a
		// false answer leaves no half-merged step.
		for (size_t back = i; back-- > 0;)
			children[back]->unmerge (face (other->children[back]));
		return false;
	}
	return true;
}

void MMacroCommand::unmergeCommand (MCommand* newer)
{
	MMacroCommand* other = FCast<MMacroCommand> (newer);
	if (!other || other->children.size () != children.size ())
		return;
	for (size_t i = children.size (); i-- > 0;)
		children[i]->unmerge (static_cast<IActionTarget*> (other->children[i].get ()));
}

bool MMacroCommand::acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed)
{
	if (!filter)
		return false;
	if (filter->matches (this))
		return true;
	for (size_t i = 0; i < children.size ();)
	{
		if (!children[i]->acceptFilter (filter, mode, removed))
		{
			i++;
			continue;
		}
		if (mode == GActionFilterMode::kAsk)
			return true;
		if (mode == GActionFilterMode::kStrip)
		{
			// Shared before the erase, which drops the macro's own reference. A nested macro comes
			// here after its children were stripped, so one matching child inside it makes two
			// entries, the child first.
			if (removed)
				removed->add (IPtr<FUnknown>::share (static_cast<IActionTarget*> (children[i].get ())));
			children.erase (children.begin () + (ptrdiff_t)i);
			continue;
		}
		i++;
	}
	return mode == GActionFilterMode::kStrip && children.empty ();
}

void MMacroCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	for (IPtr<MCommand>& child : children)
		child->collectAffected (nodes, events);
}

bool MMacroCommand::containsKind (const char8* className)
{
	if (MCommand::containsKind (className))
		return true;
	for (IPtr<MCommand>& child : children)
		if (child->containsKind (className))
			return true;
	return false;
}

bool MMacroCommand::collectKind (const char8* className, CmContainer& list)
{
	MCommand::collectKind (className, list);
	for (IPtr<MCommand>& child : children)
		child->collectKind (className, list);
	return list.size () > 0;
}

bool MMacroCommand::keepsEventTimes () const
{
	for (const IPtr<MCommand>& child : children)
		if (!child->keepsEventTimes ())
			return false;
	return true;
}

bool MCommand::actionKeepsEventTimes (GAction* action)
{
	const int32 count = action ? action->countTargets () : 0;
	// An action without targets answers false, whereas a macro without children answers true
	// above.
	if (count == 0)
		return false;
	for (int32 i = 0; i < count; i++)
	{
		MCommand* command = fromTarget<MCommand> (action->getTarget (i));
		if (!command || !command->keepsEventTimes ())
			return false;
	}
	return true;
}

bool MMacroCommand::removeCommandsFor (CmObject* object)
{
	bool removedAny = false;
	for (size_t i = 0; i < children.size ();)
	{
		MCommand* child = children[i].get ();
		bool drop = false;
		if (MMacroCommand* macro = FCast<MMacroCommand> (child))
		{
			if (macro->removeCommandsFor (object))
			{
				removedAny = true;
				// Goes only when this call emptied it: a nested macro that had no children
				// beforehand answers false and stays.
				drop = macro->children.empty ();
			}
		}
		else
		{
			CmArray events (0, 10);
			child->collectAffected (nullptr, &events);
			drop = events.indexOf (object) >= 0;
		}
		if (drop)
		{
			children.erase (children.begin () + (ptrdiff_t)i);
			removedAny = true;
		}
		else
			i++;
	}
	return removedAny;
}

// ---- MWasRecordedFilter ----

bool MWasRecordedFilter::matches (CmObject* object) const
{
	// A macro fails this cast, but its acceptFilter puts the question to its children, so
	// insertions inside it are still found.
	MInsertCommand* command = FCast<MInsertCommand> (object);
	if (!command)
		return false;
	CmArray events (0, 10);
	command->collectAffected (nullptr, &events);
	return events.indexOf (event) >= 0;
}
