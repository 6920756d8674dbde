/*
 * Gives parameter changes their automation time, keeps the read and write switches of a device
 * tree consistent, and hands values to the interface that records them. A user's switch edit
 * enters at handleSwitchEdit, climbs to the nearest automation owner and spreads down from there
 * through setWriteEnabled or setReadEnabled, which call each other to keep writing tied to
 * reading. The collector at the end works in two halves: collect captures values, and its
 * destructor records them. Hold count, held time and provider are shared by the whole process.
 */
#include "ports/pautomation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ports/pdevice.h"
#include "ports/pdevicenode.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <atomic>
#include <deque>

namespace {
// Number of open holds. At 0 the held time is left over from an earlier hold and is not used.
std::atomic<int32> gHoldCount {0};
std::atomic<double> gHeldTime {0.};
// Not owned: whoever registers a provider must clear it before the provider goes.
IEditTimeProvider* gProvider = nullptr;

/** The node or its nearest ancestor with the owner flag; null when none. */
PDeviceNode* nearestOwner (PDeviceNode* node)
{
	// A parent that is not a PDeviceNode casts to null and ends the search.
	for (PDeviceNode* walk = node; walk; walk = FCast<PDeviceNode> (walk->getParent ()))
		if (walk->getNodeFlags () & PDeviceNode::kAutomationOwner)
			return walk;
	return nullptr;
}
} // namespace

//------------------------------------------------------------------------
// The edit-time hold
//------------------------------------------------------------------------

bool holdEditTime (bool begin, double time)
{
	if (begin)
	{
		// The time is stored before the counter is raised, so a reader that sees this hold finds
		// its time in place. A nested begin leaves it alone: begin at 5, then begin at 9, still
		// gives 5 until both have ended.
		if (gHoldCount.load (std::memory_order_acquire) == 0)
			gHeldTime.store (time >= 0. ? time : (gProvider ? gProvider->getEditTime () : 0.), std::memory_order_release);
		gHoldCount.fetch_add (1, std::memory_order_seq_cst);
		return true;
	}
	int32 count = gHoldCount.load (std::memory_order_acquire);
	// A failed exchange reloads count, so the loop tests it again and an extra end cannot push the
	// counter below 0.
	while (count > 0)
		if (gHoldCount.compare_exchange_weak (count, count - 1, std::memory_order_seq_cst))
			return true;
	return false;
}

double currentEditTime ()
{
	if (gHoldCount.load (std::memory_order_acquire) > 0)
		return gHeldTime.load (std::memory_order_acquire);
	return gProvider ? gProvider->getEditTime () : 0.;
}

bool isEditTimeHeld ()
{
	return gHoldCount.load (std::memory_order_acquire) > 0;
}

void setEditTimeProvider (IEditTimeProvider* provider)
{
	gProvider = provider;
}

IEditTimeProvider* getEditTimeProvider ()
{
	return gProvider;
}

//------------------------------------------------------------------------
// The switches of a node
//------------------------------------------------------------------------

UValue* PDeviceNode::getWriteEnableValue ()
{
	// The tag is how handleSwitchEdit tells the two switches apart.
	return bindValue (&writeEnable, nullptr, kWriteEnableTag);
}

UValue* PDeviceNode::getReadEnableValue ()
{
	return bindValue (&readEnable, nullptr, kReadEnableTag);
}

bool PDeviceNode::isWriteEnabled ()
{
	return getWriteEnableValue ()->getValue () > 0;
}

bool PDeviceNode::isReadEnabled ()
{
	return getReadEnableValue ()->getValue () > 0;
}

// Tells the device of this node and then the devices further up, so a change in a nested device
// also reaches the ones that contain it.
void PDeviceNode::postSwitchChange ()
{
	for (PDevice* device = getDevice (); device;)
	{
		device->postChange (kAutomationSwitched);
		auto* above = FCast<PDeviceNode> (device->getParent ());
		device = above ? above->getDevice () : nullptr;
	}
}

// Sets this node, tells its interface, then goes down the children. With skipOwners a child owner
// is left out together with everything below it; the flag of the node called on is not looked at.
bool PDeviceNode::setWriteEnabled (bool on, bool skipOwners)
{
	getWriteEnableValue ()->setValue (on ? 1 : 0);
	if (automation)
		automation->writeEnableChanged (on);
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* child = FCast<PDeviceNode> (getChild (i)))
			if (!skipOwners || !(child->getNodeFlags () & kAutomationOwner))
				child->setWriteEnabled (on, skipOwners);
	// The switch that is still off makes the other method run once more for this node. That method
	// calls back only when switching off, so the two cannot loop. The early return leaves the
	// posting to the second call.
	if (on && getReadEnableValue ()->getValue () <= 0)
		return setReadEnabled (true, skipOwners); // writing implies reading
	postSwitchChange ();
	return true;
}

bool PDeviceNode::setReadEnabled (bool on, bool skipOwners)
{
	getReadEnableValue ()->setValue (on ? 1 : 0);
	if (automation)
		automation->readEnableChanged (on);
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* child = FCast<PDeviceNode> (getChild (i)))
			if (!skipOwners || !(child->getNodeFlags () & kAutomationOwner))
				child->setReadEnabled (on, skipOwners);
	// The mirror of the rule in setWriteEnabled: switching off calls over there, and that side
	// calls back only when switching on.
	if (!on && getWriteEnableValue ()->getValue () > 0)
		return setWriteEnabled (false, skipOwners); // no writing without reading
	postSwitchChange ();
	return true;
}

void PDeviceNode::handleSwitchEdit (UValue* value)
{
	// Read first, because the refusal below overwrites the value.
	const bool switchedOn = value->getValue () != value->getMin ();
	if (isAutomationDisabled (this))
	{
		value->setValue (0);
		return;
	}
	// Without an owner the edited switch keeps its new value and nothing spreads.
	PDeviceNode* owner = nearestOwner (this);
	if (!owner)
		return;
	if (value->getTag () == kReadEnableTag)
	{
		owner->setReadEnabled (switchedOn, false);
		return;
	}
	// Sent before the switch is set, so that an interface the application installs while handling
	// the message already hears writeEnableChanged. The switch is set whether or not one was
	// installed.
	if (switchedOn && !owner->getAutomationInterface ())
		if (CmObject* application = currentApplicationObject ())
		{
			auto message = adoptPtr (new FMessage ("CreateAutomation"));
			message->setObject ("DeviceNode", owner, false);
			application->handleMessage (message.get ());
		}
	owner->setWriteEnabled (switchedOn, false);
}

void PDeviceNode::setAutomationInterface (IDeviceAutomation* newAutomation)
{
	// The new interface is counted up before the old one is released, so passing the current one
	// again cannot destroy it.
	if (newAutomation)
		newAutomation->addRef ();
	if (automation)
		automation->release ();
	// Replaced before the switches go off, so the released interface gets no more calls. Owners
	// below keep their switches, since skipOwners is true.
	automation = newAutomation;
	if (!automation)
	{
		if (getReadEnableValue ()->getValue () > 0)
			setReadEnabled (false, true);
		if (getWriteEnableValue ()->getValue () > 0)
			setWriteEnabled (false, true);
	}
	else if (disableAutomation)
		disableAutomation->setValue (automation->isAutomationDisabled () ? 1 : 0);
}

// Created on first request. It must pick up the state of the interface here, because
// setAutomationInterface updates just a value that already exists.
UValue* PDeviceNode::getDisableAutomationValue ()
{
	if (!disableAutomation)
	{
		disableAutomation = new UValue;
		disableAutomation->setTarget (this, 0, false);
		if (automation && automation->isAutomationDisabled ())
			disableAutomation->setValue (1);
	}
	return disableAutomation;
}

// Looks at this node's own interface and not at one further up. A null value, an intermediate end
// or a missing interface all go to handleValueEdit.
bool PDeviceNode::recordAutomation (UValue* value, double time)
{
	if (value && value->getFlag2000 () && automation && !(value->getFlags () & UValueFlags::kIntermediateEnd))
		return automation->recordPoint (this, value, time);
	return handleValueEdit (value, time);
}

// Unlike nearestOwner, this falls back to the topmost node when no flag is found, and gives null
// as soon as an ancestor is not a device node.
PDeviceNode* PDeviceNode::findAutomationOwner (PDeviceNode* node)
{
	PDeviceNode* top = nullptr;
	for (FNode* walk = node; walk; walk = walk->getParent ())
	{
		auto* device = FCast<PDeviceNode> (walk);
		if (!device)
			return nullptr;
		if (device->getNodeFlags () & kAutomationOwner)
			return device;
		top = device;
	}
	return top;
}

// An interface overrules the stored value. A node with neither counts as not disabled.
bool PDeviceNode::isAutomationDisabled (PDeviceNode* node)
{
	if (!node)
		return false;
	if (node->automation)
		return node->automation->isAutomationDisabled ();
	return node->disableAutomation && node->disableAutomation->getValue () > 0;
}

bool PDeviceNode::isWriteEnabledInSubtree (PDeviceNode* node)
{
	if (!node)
		return false;
	if (node->isWriteEnabled ())
		return true;
	for (int32 i = 0; i < node->countChildren (); i++)
		if (isWriteEnabledInSubtree (FCast<PDeviceNode> (node->getChild (i))))
			return true;
	return false;
}

bool PDeviceNode::isReadEnabledInSubtree (PDeviceNode* node)
{
	if (!node)
		return false;
	if (node->isReadEnabled ())
		return true;
	for (int32 i = 0; i < node->countChildren (); i++)
		if (isReadEnabledInSubtree (FCast<PDeviceNode> (node->getChild (i))))
			return true;
	return false;
}

//------------------------------------------------------------------------
// PAutomationParamCollector
//------------------------------------------------------------------------

PAutomationParamCollector::PAutomationParamCollector (double when, PDeviceNode* node, int32 limit) : time (when)
{
	collect (node, limit);
}

// Walks the tree breadth first. The start node may itself be an owner, but child owners are left
// out as units of their own.
bool PAutomationParamCollector::collect (PDeviceNode* node, int32 limit)
{
	states.clear ();
	if (!node)
		return false;
	std::deque<PDeviceNode*> work {node};
	while (!work.empty ())
	{
		PDeviceNode* current = work.front ();
		work.pop_front ();
		PDeviceNode* owner = nullptr;
		// The interface is tested before the owner flag, so an owner that has one is found. An
		// owner without one ends the search, so nothing further up records for its unit.
		for (PDeviceNode* walk = current; walk; walk = FCast<PDeviceNode> (walk->getParent ()))
		{
			if (walk->getAutomationInterface ())
			{
				owner = walk;
				break;
			}
			if (walk->getNodeFlags () & PDeviceNode::kAutomationOwner)
				break;
		}
		if (owner)
			for (int32 i = 0; i < current->countParameters (); i++)
			{
				const int32 tag = current->getParameterTag (i);
				if (!current->getParameterFlag (tag))
					continue;
				// Device classes whose sub-nodes' parameters live in the top node
				// answer there; a value met again is not captured twice (its
				// second row would take back the first one's step).
				UValue* value = node->getParameterValue (tag);
				if (!value || std::any_of (states.begin (), states.end (), [value] (const State& s) { return s.value == value; }))
					continue;
				states.push_back ({owner, value, value->getNormalized (), 0.f});
			}
		// Tested after a node's parameters are in: with limit 1, two rows clear the list and end
		// the walk.
		if (limit > 0 && (int32)states.size () > limit)
		{
			states.clear ();
			return false;
		}
		for (int32 i = 0; i < current->countChildren (); i++)
			if (auto* child = FCast<PDeviceNode> (current->getChild (i)))
				if (!(child->getNodeFlags () & PDeviceNode::kAutomationOwner))
					work.push_back (child);
	}
	return !states.empty ();
}

// The rows hold plain pointers, so nodes and values must outlive the collector. The first pass
// puts back the old values with updates off, the second records, and the third turns updates on
// again once the new values are in place.
PAutomationParamCollector::~PAutomationParamCollector ()
{
	for (State& state : states)
	{
		state.changed = state.value->getNormalized ();
		state.value->enableUpdates (false);
		state.value->setNormalized (state.captured);
	}
	for (State& state : states)
	{
		// Asked again here, since the interface may have been removed after collecting.
		IDeviceAutomation* recorder = state.owner->getAutomationInterface ();
		if (!recorder)
		{
			// Nothing records the step: the change made meanwhile stays.
			state.value->setNormalized (state.changed);
			continue;
		}
		// Both points carry the same time. A volume changed from 10 to 80 at time 4 gives 10 at 4,
		// then 80 at 4. An unchanged value is recorded twice as well.
		state.value->setEditing (true);
		recorder->recordPoint (state.owner, state.value, time);
		state.value->setNormalized (state.changed);
		recorder->recordPoint (state.owner, state.value, time);
		state.value->setEditing (false);
	}
	for (State& state : states)
		state.value->enableUpdates (true);
}
