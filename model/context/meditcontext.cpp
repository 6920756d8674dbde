/*
 * Keeps every open edit context findable and in step with the event tree. The constructors enter a
 * context in a list by age and in an index by container, the static searches read these, and the
 * destructor takes it out again, which it must because both hold plain pointers. After a model
 * change, update either derives the context again under its parent or looks for a new parent
 * through the index. When no context shows the new parent yet, the context waits in a pending list
 * until the constructor of a matching context adopts it.
 */
#include "model/context/meditcontext.h"

#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <unordered_map>

MetaClass MEditContext::metaClass (
    "MEditContext", [] () -> FUnknown* { return static_cast<FObject*> (new MEditContext); }, nullptr,
    &MContext::metaClass, 0);

namespace
{

// The process-wide lists: borrowed, main thread only.
std::vector<MEditContext*>& openContexts ()
{
	// A static inside the function is built on first use, so a context made during static
	// initialisation still finds a working list.
	static std::vector<MEditContext*> list;
	return list;
}

// The open contexts by container, each container's in order of creation.
std::unordered_map<MEvent*, std::vector<MEditContext*>>& openByContainer ()
{
	static std::unordered_map<MEvent*, std::vector<MEditContext*>> index;
	return index;
}

// Raised before use, so the first listed context gets 1 and 0 remains the value of one that was
// never listed.
uint64 nextOpenOrder = 0;

std::vector<MEditContext*>& pendingContexts ()
{
	static std::vector<MEditContext*> list;
	return list;
}

// Erases one match at most, so a context must not be entered twice. One that is absent is no
// error: the destructor calls this for copies and for contexts that never waited.
void forget (std::vector<MEditContext*>& list, MEditContext* context)
{
	auto found = std::find (list.begin (), list.end (), context);
	if (found != list.end ())
		list.erase (found);
}

bool listsUser (MDataNode* node, MEvent* event)
{
	return node && event && node->getUsers ().contains (event);
}

double offsetOf (MEvent* event)
{
	return event ? event->getOffset () : 0.;
}

} // namespace

MEditContext::MEditContext (MEvent* event) : MContext (event)
{
	// The base constructor has run by now, so listOpen can read the container and index the
	// context under it.
	openContexts ().push_back (this);
	listOpen ();
}

// The cast gives null when the parent is not an edit context; the base still receives it, but no
// counted parent is kept.
MEditContext::MEditContext (MContext* parentContext, MEvent* event)
    : MContext (parentContext, event), parent (FCast<MEditContext> (parentContext)), containerOffset (offsetOf (event))
{
	if (parent)
		parent->addRef ();
	openContexts ().push_back (this);
	listOpen ();
	// Comes last because the waiting contexts are derived from this one, which must have its
	// container and parent by then.
	adoptPendingChildren ();
}

// The listing fields keep their defaults, so the copy has listed false and its destructor leaves
// the index alone.
MEditContext::MEditContext (const MEditContext& other)
    : MContext (other), IProjectContext (), parent (other.parent), containerOffset (other.containerOffset)
{
	if (parent)
		parent->addRef ();
}

MEditContext::~MEditContext ()
{
	if (parent)
		parent->release ();
	parent = nullptr;
	forget (openContexts (), this);
	unlistOpen ();
	forget (pendingContexts (), this);
}

// Enters the context under its present container. A new age is drawn only when listed is false;
// setContainer sets the flag beforehand to keep the old one. With ages 1 and 2 under one
// container, the context of age 1 that left and returns is inserted before 2 again.
void MEditContext::listOpen ()
{
	if (!listed)
		openOrder = ++nextOpenOrder;
	listed = true;
	listedUnder = container;
	std::vector<MEditContext*>& run = openByContainer ()[container];
	// In order of creation: a context that took another container goes
	// among the others by its age.
	auto at = std::upper_bound (run.begin (), run.end (), openOrder,
	                            [] (uint64 order, const MEditContext* other) { return order < other->openOrder; });
	run.insert (at, this);
}

// Searches by listedUnder and not by container, because setContainer has already changed the
// container when it calls this.
void MEditContext::unlistOpen ()
{
	if (!listed)
		return;
	auto& index = openByContainer ();
	if (auto found = index.find (listedUnder); found != index.end ())
	{
		forget (found->second, this);
		// An emptied run goes with its key, so the index keeps no pointer to an event that no
		// context shows.
		if (found->second.empty ())
			index.erase (found);
	}
	listed = false;
	listedUnder = nullptr;
}

bool MEditContext::setContainer (MContext* parentContext, MEvent* event, MDataNode* node)
{
	const bool result = MContext::setContainer (parentContext, event, node);
	// The base has stored the new container by now, while listedUnder still names the old one; a
	// difference means that the index entry must move.
	if (listed && container != listedUnder)
	{
		unlistOpen ();
		listed = true; // keeps its age
		listOpen ();
	}
	return result;
}

tresult MEditContext::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectContext::iid.equals (_iid))
	{
		// The caller receives a reference of its own. The cast matters because the interface is a
		// second base and lies at another address than the object's first one.
		addRef ();
		*obj = static_cast<IProjectContext*> (this);
		return kResultOk;
	}
	return MContext::queryInterface (_iid, obj);
}

// ---- IProjectContext ----

IProjectContext* MEditContext::createChildContext (FUnknown* object)
{
	FObject* found = nullptr;
	if (!object || object->queryInterface (FObject::iid, reinterpret_cast<void**> (&found)) != kResultOk || !found)
		return nullptr;
	// The query added a reference, which is not needed beyond this point: the caller's object
	// stays alive for the duration of the call.
	found->release ();
	MEvent* event = FCast<MEvent> (found);
	if (!event || !event->getChildNode ())
		return nullptr;
	return static_cast<IProjectContext*> (new MEditContext (this, event));
}

IProjectContext* MEditContext::getParentContext ()
{
	// Borrowed: no reference is added for the caller.
	return parent ? static_cast<IProjectContext*> (parent) : nullptr;
}

FUnknown* MEditContext::getContainerObject ()
{
	return container ? static_cast<FObject*> (container) : nullptr;
}

// ---- following the tree ----

void MEditContext::takeParent (MEditContext* newParent)
{
	// The new parent is referenced before the old one is released, since it may be alive only
	// through the old one, as a grandparent can be.
	if (newParent)
		newParent->addRef ();
	if (parent)
		parent->release ();
	parent = newParent;
}

void MEditContext::setParent (MEditContext* newParent)
{
	if (!newParent || newParent == parent)
		return;
	takeParent (newParent);
	setContainer (parent, container, dataNode);
	notifyChanged (1);
}

// Unlike update, this calls no notifyChanged. It records the offset as well, so the next update
// does not take it for a fresh change.
void MEditContext::refresh ()
{
	setContainer (parent, container, dataNode);
	containerOffset = offsetOf (container);
}

void MEditContext::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == static_cast<CmObject*> (dataNode))
	{
		// containerOffset is left as it was, so a later update can still see that the offset moved
		// and tell the dependents.
		setContainer (parent, container, dataNode);
		return;
	}
	MContext::updateFrom (sender, message);
}

// The node the context should show now. Without a container, or at the root itself, the present
// node stays; otherwise the container is asked, as its child node may have been replaced.
MDataNode* MEditContext::expectedDataNode () const
{
	if (!container)
		return dataNode;
	return container == root ? dataNode : container->getChildNode ();
}

// Runs in three stages: find a new parent if the container moved to another node, leave early if
// at most the container's own offset changed, else derive everything again and compare. A context
// that found or awaits a new parent returns from the first stage.
void MEditContext::update (bool force)
{
	// Re-parenting: the container left the node that the parent shows.
	if (parent && parent->getDataNode () && (parent->getDataNode ()->getChanges () & MDataNode::kChildAddedOrRemoved) &&
	    container && !container->isVolatile ())
	{
		MDataNode* parentNode = container->getParentNode ();
		if (parentNode && !listsUser (parentNode, parent->getContainer ()))
		{
			// A node may have several users; the first one with an open context decides.
			const CmLinkedList& users = parentNode->getUsers ();
			for (int32 i = 0; i < users.size (); i++)
			{
				// Made anew for each user, because collectOpenContexts answers by the size of the
				// whole list and would report true for contexts left from an earlier user.
				CmArray contexts (0, 4);
				if (!collectOpenContexts (static_cast<MEvent*> (users.at (i)), contexts))
					continue;
				// The first in the list is the oldest open context of that user.
				MEditContext* found = static_cast<MEditContext*> (contexts.at (0));
				if (found != parent && found != this)
				{
					takeParent (found);
					setContainer (parent, container, dataNode);
					notifyChanged (1);
				}
				return;
			}
			// Entered once only, however often update runs while waiting, since adoption erases a
			// single entry.
			if (std::find (pendingContexts ().begin (), pendingContexts ().end (), this) == pendingContexts ().end ())
				pendingContexts ().push_back (this);
			return;
		}
	}

	MDataNode* node = dataNode;
	MDataNode* expected = expectedDataNode ();
	if (!force && node == expected && parent && (!expected || expected->getDomain ().sameUnit (getDomain ())))
	{
		// Looks for a changed ancestor, which could have shifted this context though its own
		// container stayed put. A context without a parent of its own is not examined, so changes
		// directly in the top node do not count as deep.
		bool deep = false;
		for (MEditContext* walk = parent; walk && !deep; walk = walk->parent)
			if (walk->parent && walk->getDataNode () &&
			    (walk->getDataNode ()->getChanges () & (MDataNode::kChildVisible | MDataNode::kChildChanged)))
				deep = true;
		if (!deep)
		{
			const double offset = offsetOf (container);
			if (offset != containerOffset)
				notifyChanged (1);
			containerOffset = offset;
			return;
		}
	}

	// Origin and end are read before setContainer derives them again; read later, there would be
	// nothing to compare with. The domain comparison below needs the old state for the same
	// reason.
	const double originBefore = getOriginTime ().getValue ();
	const double endBefore = getEndTime ().getValue ();
	bool changed = expected && (!expected->getDomain ().sameUnit (getDomain ()) ||
	                            (expected->getChanges () & MDataNode::kResetTrackRanges));
	setContainer (parent, container, expected);
	const double offset = offsetOf (container);
	if (getOriginTime ().getValue () != originBefore)
		changed = true;
	else if (offset != containerOffset || node != expected || force)
		changed = true;
	if (getEndTime ().getValue () != endBefore)
		changed = true;
	containerOffset = offset;
	if (changed)
		notifyChanged (1);
}

void MEditContext::adoptPendingChildren ()
{
	// Walks a copy, because forget erases from the real list inside the loop.
	std::vector<MEditContext*> pending (pendingContexts ());
	for (MEditContext* waiting : pending)
	{
		MEvent* waitingContainer = waiting->getContainer ();
		MDataNode* node = waitingContainer ? waitingContainer->getParentNode () : nullptr;
		// Also passes over a waiting context whose container is gone or has no parent node, as
		// listsUser answers false for null.
		if (!listsUser (node, container))
			continue;
		if (waiting->parent != this)
		{
			waiting->takeParent (this);
			waiting->setContainer (this, waitingContainer, waiting->getDataNode ());
			waiting->notifyChanged (1);
		}
		// Done even when this context was the parent already; the wait is over in both cases.
		forget (pendingContexts (), waiting);
	}
}

// ---- the container's edit methods ----

bool MEditContext::canAccept (FUnknown* object)
{
	// Without edit methods the container accepts nothing, and the three calls below likewise
	// answer null or false.
	MEditMethods* methods = getContainerEditMethods ();
	return methods && methods->canAccept (object, *this);
}

FUnknown* MEditContext::makeInsertable (FUnknown* object, double globalTime)
{
	MEditMethods* methods = getContainerEditMethods ();
	return methods ? methods->makeInsertable (*this, object, globalTime) : nullptr;
}

bool MEditContext::copyChildren (const CmContainer& source, CmContainer& target, int32 mode)
{
	MEditMethods* methods = getContainerEditMethods ();
	// The link stays null when there is no root or the root has no child node, and is passed on as
	// such.
	MRootLink* link = root && root->getChildNode () ? root->getChildNode ()->getRoot () : nullptr;
	return methods && methods->copyChildren (link, source, target, mode, false);
}

MEvent* MEditContext::createEvent (int32)
{
	MEditMethods* methods = getContainerEditMethods ();
	return methods ? methods->createEvent (*this) : nullptr;
}

// ---- the open contexts ----

MEditContext* MEditContext::findOpenContext (MDataNode* node)
{
	// New contexts are appended, so the first match is the oldest. This walks every open context;
	// the search by event below reads one container's run.
	for (MEditContext* context : openContexts ())
		if (context->getDataNode () == node)
			return context;
	return nullptr;
}

MEditContext* MEditContext::findOpenContextFor (MEvent* event, MDataNode* node)
{
	// Searched with find, since indexing with brackets would leave an empty run behind for each
	// event asked about.
	const auto& index = openByContainer ();
	if (auto found = index.find (event); found != index.end ())
		for (MEditContext* context : found->second)
			if (context->getDataNode () == node)
				return context;
	return nullptr;
}

bool MEditContext::collectOpenContexts (MEvent* event, CmContainer& list)
{
	const auto& index = openByContainer ();
	if (auto found = index.find (event); found != index.end ())
		for (MEditContext* context : found->second)
			list.add (context);
	// Contexts that were in the list before the call count too, so pass an empty list to learn
	// about this event alone.
	return list.size () > 0;
}

void MEditContext::collectOpenContextsOf (MEvent* rootEvent, std::vector<MEditContext*>& out)
{
	for (MEditContext* context : openContexts ())
		if (context->getRoot () == rootEvent)
			out.push_back (context);
}

int32 MEditContext::countOpenContexts ()
{
	return (int32)openContexts ().size ();
}

bool MEditContext::isPending (const MEditContext* context)
{
	const auto& list = pendingContexts ();
	return std::find (list.begin (), list.end (), context) != list.end ();
}
