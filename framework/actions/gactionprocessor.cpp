/*
 * Keeps performed actions as a tree in which currentNode marks the last step done: undo moves it
 * to the parent, redo to the active child. recordAction puts an action into an open group, merges
 * it into the previous step or passes it to addStep, which extends the tree at currentNode. The
 * nodes own a reference to their action but not their children, so deletion goes through
 * deleteSubtree. Branch numbers are computed on demand and are needed before walking or switching
 * to a numbered branch. Settings, capture state and the list of processors are static and shared
 * by all histories, and dependents hear of changes through notifyChanged.
 */
#include "framework/actions/gactionprocessor.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "objects/cmcontainer.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/events/ueventhandlerregistry.h"

#include <vector>

DEFINE_ABSTRACT_FCLASS (GActionProcessorBase, &CmObject::metaClass, 0);
DEFINE_FCLASS (GActionProcessor, &GActionProcessorBase::metaClass, 0);
// An iterator has two FUnknown bases: its record hands out the FObject face.
MetaClass GActionNodeIterator::metaClass (
    "GActionNodeIterator", [] () -> FUnknown* { return static_cast<FObject*> (new GActionNodeIterator); }, nullptr,
    &CmObject::metaClass, 0);

int32 GActionProcessor::mergeWindow = GActionProcessor::kDefaultMergeWindow;
// Negative means no limit, 0 keeps no steps at all, and a positive value is the longest path
// addStep leaves.
int32 GActionProcessor::maximumSteps = -1;
bool GActionProcessor::undoBranches = false;
bool GActionProcessor::captureOn = false;
// The first processor that records during a capture; null while none has. Not counted, so the
// destructor clears it.
GActionProcessor* GActionProcessor::capturing = nullptr;

namespace {
GActionProcessorBase* gDefaultProcessor = nullptr;
IActionProcessorHost* gHost = nullptr;

// Never destroyed: a processor that goes at exit still leaves the list.
TLinkedList<GActionProcessor*>& processorList ()
{
	static auto* list = new TLinkedList<GActionProcessor*>;
	return *list;
}
} // namespace

//------------------------------------------------------------------------
// IActionProcessorHost
//------------------------------------------------------------------------

IActionProcessorHost* IActionProcessorHost::current ()
{
	return gHost;
}

IActionProcessorHost* IActionProcessorHost::install (IActionProcessorHost* host)
{
	// The previous host is handed back so that the caller can install it again later.
	IActionProcessorHost* previous = gHost;
	gHost = host;
	return previous;
}

//------------------------------------------------------------------------
// GActionNode
//------------------------------------------------------------------------

GActionNode::GActionNode (GAction* theAction) : action (theAction)
{
	// The link runs both ways: the node holds a reference, and the action names its node, which is
	// how undoAction and removeAction find the place in the tree. The root comes here with null.
	if (action)
	{
		action->addRef ();
		action->setNode (this);
	}
}

GActionNode::~GActionNode ()
{
	if (action)
	{
		// Others may still hold the action after the release, so its link to this node has to go
		// first.
		action->setNode (nullptr);
		action->release ();
	}
}

int32 GActionNode::countChildren () const
{
	// The array is used only from two children on. A single child lives in activeChild alone, and
	// an empty array with no activeChild means a leaf; every method that changes children keeps to
	// this.
	if (!children.isEmpty ())
		return children.count ();
	return activeChild ? 1 : 0;
}

GActionNode* GActionNode::getChild (int32 index) const
{
	if (!children.isEmpty ())
		return index >= 0 && index < children.count () ? const_cast<TArray<GActionNode*>&> (children).at (index) : nullptr;
	return index == 0 ? activeChild : nullptr;
}

bool GActionNode::addChild (GActionNode* child, bool makeActive, int32 index)
{
	if (!child)
		return false;
	child->parent = this;
	// The first child becomes active whatever makeActive says, since a node with children always
	// has an active one.
	if (countChildren () == 0)
	{
		activeChild = child;
		return true;
	}
	// The former single child goes into the array first and so keeps index 0.
	if (children.isEmpty ())
		children.add (activeChild);
	// An index outside the array, such as -1, appends.
	if (index < 0 || index >= children.count ())
		children.add (child);
	else
		children.insertAt (index, child);
	if (makeActive)
		activeChild = child;
	return true;
}

void GActionNode::removeChild (GActionNode* child)
{
	if (!child || child->parent != this)
		return;
	// Only unlinks: the child is not deleted and the caller now has to place or delete it.
	child->parent = nullptr;
	if (children.isEmpty ())
	{
		if (activeChild == child)
			activeChild = nullptr;
		return;
	}
	children.remove (child);
	if (activeChild == child)
		activeChild = children.isEmpty () ? nullptr : children.at (0);
	// Back to the single form. With A active and B beside it, removing A leaves B active and the
	// array empty.
	if (children.count () == 1)
	{
		activeChild = children.at (0);
		children.removeAll ();
	}
}

bool GActionNode::detach ()
{
	GActionNode* oldParent = parent;
	if (!oldParent)
		return false;
	// Position and active state must be read before removeChild wipes them out.
	const int32 position = oldParent->indexOfChild (this);
	const bool wasActive = oldParent->activeChild == this;
	oldParent->removeChild (this);

	// Taken as a copy, because addChild below gives each child a new parent while this node must
	// end up without any.
	std::vector<GActionNode*> own;
	for (int32 i = 0; i < countChildren (); i++)
		own.push_back (getChild (i));
	GActionNode* ownActive = activeChild;
	children.removeAll ();
	activeChild = nullptr;

	// The children take this node's place in order: a parent with X, N, Y, where N has P and Q,
	// ends up with X, P, Q, Y.
	for (size_t i = 0; i < own.size (); i++)
		oldParent->addChild (own[i], false, position + (int32)i);
	// Needs the children in place already, as setActiveChild refuses a node that is not a child.
	// The active path thus runs on through the gap.
	if (wasActive && ownActive)
		oldParent->setActiveChild (ownActive);
	return true;
}

bool GActionNode::moveAfter (GActionNode* target)
{
	// A target with several children is refused, for it would be unclear which of them should
	// follow the moved node.
	if (!parent || !target || target == parent || target == this || target->countChildren () > 1)
		return false;
	// Lifts out this node alone; its children stay behind at the old place, so it can take the
	// target's child below.
	detach ();
	GActionNode* single = target->countChildren () == 1 ? target->getChild (0) : nullptr;
	if (single)
	{
		target->removeChild (single);
		addChild (single, true);
	}
	target->addChild (this, true);
	return true;
}

bool GActionNode::setActiveChild (GActionNode* child)
{
	if (activeChild == child)
		return true;
	// In the single form the only child is active already, so any other node is a stranger and is
	// refused.
	if (!child || children.isEmpty () || !children.contains (child))
		return false;
	activeChild = child;
	return true;
}

int32 GActionNode::indexOfChild (const GActionNode* child) const
{
	if (!children.isEmpty ())
	{
		for (int32 i = 0; i < children.count (); i++)
			if (getChild (i) == child)
				return i;
		return -1;
	}
	return child && child == activeChild ? 0 : -1;
}

GActionNode* GActionNode::firstInactiveChild () const
{
	for (int32 i = 0; i < children.count (); i++)
		if (getChild (i) != activeChild)
			return getChild (i);
	return nullptr;
}

//------------------------------------------------------------------------
// GActionNodeIterator
//------------------------------------------------------------------------

GActionNodeIterator::GActionNodeIterator (GActionNode* startNode, int32 walkMode)
: currentNode (startNode), start (startNode), mode (walkMode)
{
}

tresult GActionNodeIterator::queryInterface (const TUID _iid, void** obj)
{
	if (IActionIterator::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IActionIterator*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void GActionNodeIterator::reset ()
{
	pending.removeAll ();
	currentNode = start;
}

GActionNode* GActionNodeIterator::next ()
{
	// The iterator stands on the node it will return next, so the successor is worked out before
	// the current node is handed out.
	GActionNode* node = currentNode;
	if (!node)
		return nullptr;
	GActionNode* following = nullptr;
	if (mode == kEveryNode)
	{
		// Follows the active path to its end and only then turns to the siblings put aside, oldest
		// first. If A has the active child B and another child C, and B leads to D, the order is
		// A, B, D, C.
		for (int32 i = 0; i < node->countChildren (); i++)
			if (GActionNode* child = node->getChild (i); child != node->getActiveChild ())
				pending.add (child);
		following = node->getActiveChild ();
		if (!following && !pending.isEmpty ())
		{
			following = pending.at (0);
			pending.removeAt (0);
		}
	}
	else if (mode == kActivePath)
		following = node->getActiveChild ();
	else if (mode >= 0)
	{
		// Sibling numbers rise from left to right, so branch n runs through the last child whose
		// number is not above n. With children numbered 0 and 3, mode 2 takes the first and mode 4
		// the second. The numbers must be up to date before the walk.
		for (int32 i = 0; i < node->countChildren (); i++)
		{
			GActionNode* child = node->getChild (i);
			if (child->getBranchNumber () == mode)
			{
				following = child;
				break;
			}
			if (child->getBranchNumber () < mode)
				following = child;
		}
	}
	currentNode = following;
	return node;
}

GAction* GActionNodeIterator::nextAction ()
{
	// Only the root has no action: a walk that starts there skips it.
	while (GActionNode* node = next ())
		if (node->getAction ())
			return node->getAction ();
	return nullptr;
}

//------------------------------------------------------------------------
// GActionProcessorBase
//------------------------------------------------------------------------

GActionProcessorBase::~GActionProcessorBase ()
{
	// Derived parts are already destroyed at this point, so the host can use the pointer to
	// recognise the processor but not as a full one.
	if (IActionProcessorHost* host = IActionProcessorHost::current ())
		if (this != gDefaultProcessor)
			host->releaseActionProcessor (this);
	if (gDefaultProcessor == this)
		gDefaultProcessor = nullptr;
}

GActionProcessorBase* GActionProcessorBase::getDefault ()
{
	return gDefaultProcessor;
}

GActionProcessorBase* GActionProcessorBase::setDefault (GActionProcessorBase* processor)
{
	GActionProcessorBase* previous = gDefaultProcessor;
	gDefaultProcessor = processor;
	return previous;
}

bool GActionProcessorBase::performAction (GAction* action, const char16* title)
{
	if (!action)
		return false;
	if (title)
		action->setTitle (title);
	// An action that fails to execute never reaches the history.
	if (!action->execute ())
		return false;
	return recordAction (action);
}

void GActionProcessorBase::setBusy (bool busy)
{
	if (busy)
	{
		// Calls nest, so the menus are refreshed only on the way from 0 to 1 and back to 0. A
		// surplus call with false changes nothing.
		if (++busyCount == 1)
			GActionProcessor::updateEditMenus ();
	}
	else if (busyCount > 0 && --busyCount == 0)
		GActionProcessor::updateEditMenus ();
}

//------------------------------------------------------------------------
// GActionProcessor
//------------------------------------------------------------------------

GActionProcessor::GActionProcessor () : root (new GActionNode), currentNode (root)
{
	processorList ().add (this);
}

// A copy starts with an empty history, because an action can name only one node and so cannot be a
// step in two trees.
GActionProcessor::GActionProcessor (const GActionProcessor&) : GActionProcessor ()
{
}

GActionProcessor::~GActionProcessor ()
{
	if (capturing == this)
		capturing = nullptr;
	if (group)
		group->release ();
	deleteSubtree (root);
	processorList ().remove (this);
}

TLinkedList<GActionProcessor*>& GActionProcessor::getProcessors ()
{
	return processorList ();
}

void GActionProcessor::updateEditMenus ()
{
	UApplication* application = UApplication::getCurrent ();
	FMessenger* messenger = FMessenger::instance ();
	if (!application || !messenger)
		return;
	messenger->post (application, new FMessage ("UpdateEditMenus"), true, 0);
}

void GActionProcessor::announce (int32 change, bool editMenus)
{
	if (editMenus)
		updateEditMenus ();
	notifyChanged (change);
}

void GActionProcessor::onChangeDone (int32 message)
{
	// These two flags belong to a single change; kMultiStep is left alone because it lasts over
	// several changes until endMultiStep.
	flags &= ~(kShapeChanged | kBranchSetting);
}

bool GActionProcessor::isStepOfThis (GAction* action) const
{
	GActionNode* node = action ? action->getNode () : nullptr;
	if (!node || !root)
		return false;
	// The usual undo and redo steps are settled at once. Otherwise the climb to the top shows
	// whether the node hangs under this root or in another history.
	if (node == currentNode || node == currentNode->getActiveChild ())
		return true;
	while (node->getParent ())
		node = node->getParent ();
	return node == root;
}

GAction* GActionProcessor::getUndoAction ()
{
	return currentNode ? currentNode->getAction () : nullptr;
}

GAction* GActionProcessor::getRedoAction ()
{
	GActionNode* child = currentNode ? currentNode->getActiveChild () : nullptr;
	return child ? child->getAction () : nullptr;
}

bool GActionProcessor::recordAction (GAction* action)
{
	// An action that already is a step (here or elsewhere) is not recorded
	// twice: two nodes would share it and the first to go would unlink it.
	if (!action || action->getState () != GActionState::kDone || action->getNode ())
		return false;
	if (hook)
		hook->recording (action);
	// The first processor to record claims the capture and opens a group for it; other processors
	// go on recording normally.
	if (captureOn && !capturing)
	{
		capturing = this;
		beginGroup ();
	}
	// The targets move into the group and no step appears yet; that happens when the outermost
	// endGroup closes it.
	if (group)
	{
		group->takeTargets (*action);
		return true;
	}
	const uint32 now = UController::getTickCount ();
	GAction* previous = getUndoAction ();
	// The window slides, since each merge renews lastRecordTime: a run of quick edits can become
	// one step even if it lasts longer than the window as a whole.
	if (previous && !mergeEnded && UController::ticksBetween (lastRecordTime, now) < mergeWindow &&
	    previous->mergeTargets (*action))
	{
		previous->setTitle (action->getTitle ().text16 ());
		lastRecordTime = now;
		return true;
	}
	if (IApplicationEventHook* eventHook = PlugEventHandler::sApplicationEventHook)
	{
		String description;
		action->getDescription (description);
		eventHook->onAction (action->getCategory ().text8 (), action->getName ().text8 (), action->getTitle ().text16 (),
		                     description.text16 ());
	}
	addStep (action);
	return true;
}

bool GActionProcessor::addStep (GAction* action)
{
	if (maximumSteps == 0)
	{
		deleteChildren (root);
		currentNode = root;
		return false;
	}
	lastRecordTime = UController::getTickCount ();
	mergeEnded = false;
	action->setRecordedNow ();
	auto* node = new GActionNode (action);
	// Without branches, recording after an undo throws away the steps that could be redone. With
	// branches they stay as an inactive sibling of the new step.
	if (!undoBranches)
		deleteChildren (currentNode);
	currentNode->addChild (node, true, -1);
	currentNode = node;

	if (maximumSteps > 0)
	{
		// Counts back from the new step to the oldest one to keep. With a limit of 3 and the path
		// A, B, C, D, the count reaches 3 at B; B is hung under the root and A is deleted.
		int32 count = 0;
		for (GActionNode* walk = node; walk && walk != root; walk = walk->getParent ())
		{
			if (walk->getAction () && ++count == maximumSteps)
			{
				if (GActionNode* parent = walk->getParent (); parent != root)
				{
					// The part to keep must be unlinked first, or deleteChildren would delete it
					// along with the old steps.
					parent->removeChild (walk);
					deleteChildren (root);
					root->addChild (walk, true, -1);
				}
				break;
			}
		}
	}
	markShapeChanged ();
	announce (GHistoryChange::kAdded);
	return true;
}

bool GActionProcessor::undoAction (GAction* action)
{
	// The undo itself comes last in the condition, so a step that is refused for another reason is
	// left untouched.
	if (isBusy () || !isStepOfThis (action) || action->getState () != GActionState::kDone || !action->undo ())
		return false;
	GActionNode* node = action->getNode ();
	// A step from further back is first moved behind the current one. In A, B, C with C current,
	// undoing B gives A, C, B; C stays the position and B becomes the step to redo.
	if (node != currentNode)
	{
		node->moveAfter (currentNode);
		markShapeChanged ();
	}
	currentNode = node->getParent ();
	announce (GHistoryChange::kUndone);
	if (hook)
		hook->undone (action);
	return true;
}

bool GActionProcessor::redoAction (GAction* action)
{
	if (isBusy () || !isStepOfThis (action) || action->getState () != GActionState::kUndone || !action->redo ())
		return false;
	GActionNode* node = action->getNode ();
	if (node != currentNode->getActiveChild ())
	{
		// A branch of the current step becomes its active child; a step from
		// elsewhere is brought right after the current one.
		if (node->getParent () != currentNode || !currentNode->setActiveChild (node))
			node->moveAfter (currentNode);
		markShapeChanged ();
	}
	// Steps that followed before stay redoable: with A current in A, B, C, redoing C gives A, C, B
	// and leaves B next.
	currentNode = node;
	announce (GHistoryChange::kRedone);
	if (hook)
		hook->redone (action);
	return true;
}

bool GActionProcessor::clear ()
{
	deleteChildren (root);
	currentNode = root;
	markShapeChanged ();
	announce (GHistoryChange::kCleared);
	return true;
}

bool GActionProcessor::removeAction (GAction* action)
{
	if (!isStepOfThis (action) || !removeStep (action->getNode ()))
		return false;
	announce (GHistoryChange::kRemoved);
	return true;
}

bool GActionProcessor::removeStep (GActionNode* node)
{
	if (!node)
		return false;
	GActionNode* parent = node->getParent ();
	// Later steps move up into the gap instead of going with this one. The root has no parent, so
	// detach refuses it.
	if (!node->detach ())
		return false;
	if (node == currentNode)
		currentNode = parent;
	delete node;
	markShapeChanged ();
	return true;
}

bool GActionProcessor::removeMatching (CmObjectFilter* filter)
{
	// The steps are listed first because removing one during the walk would leave the iterator on
	// a deleted node.
	std::vector<GActionNode*> nodes;
	GActionNodeIterator walk (root, GActionNodeIterator::kEveryNode);
	while (GActionNode* node = walk.next ())
		if (node->getAction ())
			nodes.push_back (node);
	bool removed = false;
	TArray<IPtr<FUnknown>> stripped;
	for (GActionNode* node : nodes)
	{
		GAction* action = node->getAction ();
		// The filter has to run first, since it may strip targets; a step left with none is
		// removed even if the filter did not accept it.
		if (action->acceptFilter (filter, GActionFilterMode::kStrip, &stripped) || action->countTargets () == 0)
			removed |= removeStep (node);
		stripped.removeAll ();
	}
	if (removed)
		announce (GHistoryChange::kRemoved);
	return removed;
}

GAction* GActionProcessor::findAction (CmObjectFilter* filter)
{
	// This mode covers the active path before the other branches, so a match on the active path
	// wins.
	GActionNodeIterator walk (root, GActionNodeIterator::kEveryNode);
	while (GAction* action = walk.nextAction ())
		if (action->acceptFilter (filter, GActionFilterMode::kAsk))
			return action;
	return nullptr;
}

bool GActionProcessor::collectActions (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out)
{
	bool added = false;
	GActionNodeIterator walk (root, GActionNodeIterator::kEveryNode);
	while (GAction* action = walk.nextAction ())
		if (action->acceptFilter (filter, GActionFilterMode::kAsk))
			added |= out.add (IPtr<FUnknown>::share (action));
	return added;
}

void GActionProcessor::deleteSubtree (GActionNode* node)
{
	if (!node)
		return;
	GActionNode* parent = node->getParent ();
	if (parent)
		parent->removeChild (node);
	else if (node == root)
	{
		root = nullptr;
		currentNode = nullptr;
	}
	// Collects the whole subtree before deleting anything, because a deleted node can no longer be
	// asked for its children. The list replaces recursion, so a long history does not deepen the
	// call stack.
	std::vector<GActionNode*> doomed {node};
	for (size_t i = 0; i < doomed.size (); i++)
		for (int32 c = 0; c < doomed[i]->countChildren (); c++)
			doomed.push_back (doomed[i]->getChild (c));
	bool currentGone = false;
	for (GActionNode* gone : doomed)
	{
		currentGone |= gone == currentNode;
		delete gone;
	}
	// If the position was inside the deleted part, it falls back to the node the subtree hung
	// from.
	if (currentGone)
		currentNode = parent;
	markShapeChanged ();
}

void GActionProcessor::deleteChildren (GActionNode* node)
{
	// Each pass unlinks child 0, so the next child moves into its place until none is left.
	while (node && node->countChildren () > 0)
		deleteSubtree (node->getChild (0));
}

IActionIterator* GActionProcessor::newIterator (int32 mode)
{
	if (mode >= 0)
		updateBranchNumbers ();
	auto* iterator = new GActionNodeIterator (root, mode);
	// Steps over the root, which carries no action.
	iterator->next ();
	return iterator;
}

int32 GActionProcessor::countUndoSteps () const
{
	int32 count = 0;
	for (GActionNode* node = currentNode; node && node != root; node = node->getParent ())
		if (node->getAction ())
			count++;
	return count;
}

bool GActionProcessor::beginGroup ()
{
	// Inner groups only raise the depth and share the one outer group, so nested calls end up as a
	// single step.
	if (!group)
	{
		group = new GAction;
		groupDepth = 1;
	}
	else
		groupDepth++;
	return true;
}

bool GActionProcessor::endGroup (const char16* title)
{
	if (!group)
		return false;
	if (--groupDepth > 0)
		return false;
	// The group is put aside before addStep announces the step; otherwise an action recorded by a
	// listener would go into the group just closed.
	GAction* closed = group;
	group = nullptr;
	groupDepth = 0;
	bool added = false;
	if (closed->countTargets () > 0)
	{
		if (title)
			closed->setTitle (title);
		added = addStep (closed);
	}
	// Gives up the reference from beginGroup. A recorded group lives on through its node, while a
	// group without targets leaves no step.
	closed->release ();
	return added;
}

bool GActionProcessor::beginCapture ()
{
	if (captureOn)
		return false;
	captureOn = true;
	capturing = nullptr;
	return true;
}

bool GActionProcessor::endCapture (const char16* title)
{
	// The capture state is reset before the group closes, so nothing recorded in response can be
	// captured again. If no processor recorded anything, there is nothing to close.
	GActionProcessor* processor = capturing;
	capturing = nullptr;
	captureOn = false;
	if (!processor || !processor->group)
		return false;
	return processor->endGroup (title);
}

void GActionProcessor::updateBranchNumbers ()
{
	if (flags & kBranchesValid || !root)
		return;
	struct Frame
	{
		GActionNode* node;
		int32 next;
	};
	int32 counter = 0;
	root->setBranchNumber (0);
	std::vector<Frame> stack {{root, 0}};
	while (!stack.empty ())
	{
		// This reference is invalid once push_back makes the vector grow, so top.next is advanced
		// before the push.
		Frame& top = stack.back ();
		if (top.next >= top.node->countChildren ())
		{
			stack.pop_back ();
			continue;
		}
		GActionNode* child = top.node->getChild (top.next);
		// A first child carries on its parent's number and each further child starts a new one. If
		// A has children B and C, and B has D and E, then A, B and D get 0, E gets 1 and C gets 2,
		// which makes three branches.
		if (top.next > 0)
			counter++;
		top.next++;
		child->setBranchNumber (counter);
		stack.push_back ({child, 0});
	}
	// The active branch is the number at the far end of the active path, undone steps included.
	GActionNode* last = root;
	while (last->getActiveChild ())
		last = last->getActiveChild ();
	activeBranch = last->getBranchNumber ();
	branchCount = counter + 1;
	flags |= kBranchesValid;
}

int32 GActionProcessor::countBranches ()
{
	updateBranchNumbers ();
	return branchCount;
}

int32 GActionProcessor::getActiveBranch ()
{
	updateBranchNumbers ();
	return activeBranch;
}

void GActionProcessor::setUndoBranchesEnabled (bool on)
{
	if (undoBranches == on)
		return;
	undoBranches = on;
	// Pruning may not remove a processor from the list, but a dependent that
	// hears the change might: walk a snapshot.
	std::vector<GActionProcessor*> processors;
	for (int32 i = 0; i < processorList ().count (); i++)
		processors.push_back (processorList ().at (i));
	for (GActionProcessor* processor : processors)
	{
		if (!processorList ().contains (processor))
			continue;
		processor->flags |= kBranchSetting;
		// pruneBranches sends its own notice when it removes something, so each processor notifies
		// only once.
		if (on || !processor->pruneBranches ())
			processor->notifyChanged (GHistoryChange::kRemoved);
	}
}

bool GActionProcessor::pruneBranches ()
{
	bool pruned = false;
	// Goes down the active path and drops every other child on the way, leaving a single line of
	// steps.
	for (GActionNode* node = root; node; node = node->getActiveChild ())
		while (node->countChildren () > 1)
		{
			deleteSubtree (node->firstInactiveChild ());
			pruned = true;
		}
	if (pruned)
		notifyChanged (GHistoryChange::kRemoved);
	return pruned;
}

bool GActionProcessor::anyHistoryHasBranches ()
{
	for (int32 i = 0; i < processorList ().count (); i++)
		if (processorList ().at (i)->countBranches () > 1)
			return true;
	return false;
}

void GActionProcessor::endMultiStep ()
{
	flags &= ~kMultiStep;
	notifyChanged (GHistoryChange::kMultiStepEnded);
}

void GActionProcessor::setMultiStep (bool on)
{
	if (on)
		flags |= kMultiStep;
	else
		endMultiStep ();
}

bool GActionProcessor::setActiveBranch (int32 branch)
{
	if (isBusy ())
		return false;
	updateBranchNumbers ();
	if (branch == activeBranch || branch < 0 || branch >= branchCount)
		return false;
	// Set only after the refusals above, since every way out from here passes through
	// endMultiStep, which clears it.
	flags |= kMultiStep;

	// The two paths share their nodes up to the fork: the active path's done
	// steps beyond it are undone, branch n's undone steps redone.
	std::vector<GActionNode*> undoStack;
	std::vector<GActionNode*> redoList;
	GActionNodeIterator active (root, GActionNodeIterator::kActivePath);
	GActionNodeIterator other (root, branch);
	while (!active.isDone () || !other.isDone ())
	{
		// Both walks start at the root and advance in step, so they return the same node until the
		// fork and never again after it. With A, B, C done and a branch A, D, E undone, this
		// collects B and C to undo and D and E to redo; the undo then runs backwards, C before B.
		GActionNode* a = active.next ();
		GActionNode* b = other.next ();
		if (a && a == b)
		{
			if (a->getAction () && a->getAction ()->getState () == GActionState::kUndone)
				redoList.push_back (a);
			continue;
		}
		if (a && a->getAction () && a->getAction ()->getState () == GActionState::kDone)
			undoStack.push_back (a);
		if (b && b->getAction () && b->getAction ()->getState () == GActionState::kUndone)
			redoList.push_back (b);
	}
	bool switched = false;
	if (!undoStack.empty () || !redoList.empty ())
	{
		// A failing step does not stop the switch: the position moves on.
		for (auto it = undoStack.rbegin (); it != undoStack.rend (); ++it)
		{
			(*it)->getAction ()->undo ();
			currentNode = (*it)->getParent ();
			notifyChanged (GHistoryChange::kUndone);
		}
		for (GActionNode* node : redoList)
		{
			// Keeps the active path on the chosen branch, so a later plain redo follows it too.
			if (currentNode->getActiveChild () != node)
				currentNode->setActiveChild (node);
			node->getAction ()->redo ();
			currentNode = node;
			notifyChanged (GHistoryChange::kRedone);
		}
		// Numbers depend on the order of children, not on which is active, so they stay valid and
		// only this value has to change.
		activeBranch = branch;
		updateEditMenus ();
		switched = true;
	}
	endMultiStep ();
	return switched;
}

namespace {
bool historyStepMatches (GActionNode* node, CmObjectFilter* filter)
{
	return node->getAction () && node->getAction ()->acceptFilter (filter, GActionFilterMode::kAsk);
}
} // namespace

GAction* GActionProcessor::findUndoAction (CmObjectFilter* filter, bool stopAtBranch)
{
	for (GActionNode* node = currentNode; node && node != root; node = node->getParent ())
	{
		if (historyStepMatches (node, filter))
			return node->getAction ();
		// Tested after the match, so a step at the fork itself can still be found.
		if (stopAtBranch && node->countChildren () > 1)
			return nullptr;
	}
	return nullptr;
}

GAction* GActionProcessor::findRedoAction (CmObjectFilter* filter, bool stopAtBranch)
{
	for (GActionNode* node = currentNode ? currentNode->getActiveChild () : nullptr; node; node = node->getActiveChild ())
	{
		if (historyStepMatches (node, filter))
			return node->getAction ();
		if (stopAtBranch && node->countChildren () > 1)
			return nullptr;
	}
	return nullptr;
}

bool GActionProcessor::undoUntil (CmObjectFilter* filter)
{
	GAction* target = findUndoAction (filter, false);
	if (!target)
		return false;
	flags |= kMultiStep;
	bool result = true;
	while (GAction* action = getUndoAction ())
	{
		// Steps already undone are not redone when a later one fails; the history stays where it
		// stopped.
		if (!undo ())
		{
			result = false;
			break;
		}
		if (action == target)
			break;
	}
	endMultiStep ();
	return result;
}

bool GActionProcessor::redoUntil (CmObjectFilter* filter)
{
	GAction* target = findRedoAction (filter, false);
	if (!target)
		return false;
	flags |= kMultiStep;
	bool result = true;
	bool passed = false;
	while (GAction* action = getRedoAction ())
	{
		passed |= action == target;
		if (!redo ())
		{
			result = false;
			break;
		}
		// Goes on past the target up to the next matching step. With the steps M, x, y, M, where M
		// matches, the first M, x and y are redone and the second M is left as the next redo.
		GAction* next = getRedoAction ();
		if (!next || (passed && next->acceptFilter (filter, GActionFilterMode::kAsk)))
			break;
	}
	endMultiStep ();
	return result;
}

void GActionProcessor::collectPath (CmObjectFilter* filter, bool everyStep, CmContainer& done, CmContainer& undone)
{
	done.ownership = CmContainer::kShares;
	undone.ownership = CmContainer::kShares;
	std::vector<GAction*> doneSteps;
	for (GActionNode* node = root ? root->getActiveChild () : nullptr; node; node = node->getActiveChild ())
	{
		GAction* action = node->getAction ();
		if (!action || (!everyStep && !action->acceptFilter (filter, GActionFilterMode::kAsk)))
			continue;
		if (action->getState () == GActionState::kDone)
			doneSteps.push_back (action);
		else
			undone.add (action);
	}
	// Done steps are turned round so that both lists start beside the current position: with A and
	// B done and C and D undone, done holds B, A and undone holds C, D.
	for (auto it = doneSteps.rbegin (); it != doneSteps.rend (); ++it)
		done.add (*it);
}

bool GActionProcessor::collectDoneAndUndone (CmObjectFilter* filter, CmContainer& done, CmContainer& undone)
{
	collectPath (filter, false, done, undone);
	return true;
}

bool GActionProcessor::collectAllDoneAndUndone (CmContainer& done, CmContainer& undone)
{
	// With everyStep set the filter is not consulted, so null is fine here.
	collectPath (nullptr, true, done, undone);
	return true;
}
