/*
 * Carries an edit of one mixer channel's value over to the matching values of other channels, and
 * offers the linking mode as a controller component. A reported edit is filtered in onValueEdited;
 * linkValueEdit then feeds the active set that has the value as its master, or has buildSet
 * collect the members for a new one. Values edited as a gesture keep their set in activeSets until
 * the edit ends, while other values are written once and their set is released. The busy flag
 * covers reports that arrive during the writes, and touchedNodes covers those that arrive later.
 * Mode changes go through setLinkMode, which adds or removes the hooks and tells the controllers
 * to read the mode again.
 */
#include "devices/mixer/pmixervaluesynchronizer.h"

#include "devices/mixer/pmixerdevice.h"
#include "devices/mixer/pmixergroup.h"
#include "ports/pautomation.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "transport/solo/psolomanager.h"
#include "components/hostbehaviour.h"
#include "values/uvaluecontainer.h"
#include "values/valueservices.h"
#include "values/ufloatvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PLinkValueSet, nullptr, 0);
// Both classes have several FUnknown faces: the records make them through
// their object face.
MetaClass PMixerValueSynchronizer::metaClass (
    "PMixerValueSynchronizer", [] () -> FUnknown* { return static_cast<FObject*> (new PMixerValueSynchronizer); },
    nullptr, &CmObject::metaClass, 0);
MetaClass PChannelLinkModeController::metaClass (
    "PChannelLinkModeController",
    [] () -> FUnknown* { return static_cast<FObject*> (new PChannelLinkModeController); }, nullptr,
    &FController::metaClass, 0);

namespace {

PMixerValueSynchronizer* theSynchronizer = nullptr;

constexpr const char8* kFinishGroupEdit = "finishGroupEdit";
constexpr int32 kIdlePassesBeforeRelease = 4;
// This one is tested as a mask, so either bit is enough; the two constants below are matched
// exactly, so a further modifier held at the same time makes onKeyDown leave the mode alone.
constexpr int32 kAltOrCommand = 0x2 | 0x4;
constexpr int32 kShiftAndAlt = 0x1 | 0x2;
constexpr int32 kAlt = 0x2;

PDeviceNode* targetNodeOf (UValue* value)
{
	// Null both for a value without a target and for a target that is not a device node; callers
	// treat the two alike.
	return dynamic_cast<PDeviceNode*> (value->getTargetObject ());
}

/** The values' event-hook registry (the user interface's); with create
 * made when missing. */
IEventHookRegistry* hookRegistry (bool create)
{
	// The service is a function pointer that may be unset, so callers must be ready for a null
	// registry even with create.
	auto registryOf = valueServices ().hookRegistry;
	return registryOf ? registryOf (create) : nullptr;
}

FUnknown* makeLinkModeController (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<CmObject*> (new PChannelLinkModeController);
}

} // namespace

ONE_TIME_STARTUP (registerChannelLinkController, "PChannelLinkModeController", 50)
{
	FComponentRegistry::instance ()->registerClass ("IController", "channel-link", 2147483647, makeLinkModeController,
	                                                 "5B8E2D41C7A94F36B01E6D93A2C57F18");
	return true;
}

ONE_TIME_SHUTDOWN (shutdownValueSynchronizer, "PMixerValueSynchronizer", 50)
{
	// Reads the pointer directly, since instance () would make a synchronizer just to shut it
	// down.
	if (theSynchronizer)
		theSynchronizer->shutdown ();
	return true;
}

//------------------------------------------------------------------------
// PLinkValueSet
//------------------------------------------------------------------------
PLinkValueSet::SetItem::SetItem (UValue* v) : value (v), node (targetNodeOf (v))
{
	value->addRef ();
	// A successful query hands over a reference, which the item keeps in transformer and gives
	// back in its destructor.
	void* face = nullptr;
	if (value->queryInterface (IValueTransformer::iid, &face) == kResultOk)
		transformer = static_cast<IValueTransformer*> (face);
	last = value->getNormalized ();
	// Relative moves are measured from this starting position and not from the previous step, so
	// rounding does not add up over a long gesture.
	offset = toScale (last);
}

PLinkValueSet::SetItem::SetItem (const SetItem& other)
: value (other.value), transformer (other.transformer), node (other.node), offset (other.offset), last (other.last)
{
	// The vector copies and assigns items when it grows or erases, so each copy needs references
	// of its own to balance the releases in the destructor.
	if (value)
		value->addRef ();
	if (transformer)
		transformer->addRef ();
}

PLinkValueSet::SetItem& PLinkValueSet::SetItem::operator= (const SetItem& other)
{
	if (this != &other)
	{
		// Copy and swap: the new references are taken first, and the old ones leave with the local
		// copy at the end of the block.
		SetItem copy (other);
		std::swap (value, copy.value);
		std::swap (transformer, copy.transformer);
		node = other.node;
		offset = other.offset;
		last = other.last;
	}
	return *this;
}

PLinkValueSet::SetItem::~SetItem ()
{
	if (transformer)
		transformer->release ();
	if (value)
		value->release ();
}

double PLinkValueSet::SetItem::toScale (double normalized) const
{
	return transformer ? transformer->normalizedToValue (static_cast<float> (normalized)) : normalized;
}

double PLinkValueSet::SetItem::fromScale (double position) const
{
	return transformer ? transformer->valueToNormalized (static_cast<float> (position)) : position;
}

PLinkValueSet::PLinkValueSet (UValue* master, const std::vector<UValue*>& members)
{
	items.reserve (members.size () + 1);
	items.emplace_back (master);
	for (UValue* member : members)
		items.emplace_back (member);
}

UValue* PLinkValueSet::getMember (int32 index) const
{
	// Members are counted from 0 here but stored from 1, because item 0 is the master: getMember
	// (0) is items[1]. An index out of range gives null.
	return index >= 0 && index + 1 < countItems () ? items[static_cast<size_t> (index + 1)].value : nullptr;
}

void PLinkValueSet::syncEditBrackets ()
{
	if (items.empty ())
		return;
	UValue* master = items[0].value;
	const bool editing = master->isEditing ();
	// While the master ends an intermediate edit (a wheel step), the members
	// end theirs as intermediate too.
	const bool final = (master->getFlags () & UValueFlags::kIntermediateEnd) == 0;
	for (size_t i = 1; i < items.size (); i++)
	{
		UValue* member = items[i].value;
		// Only members whose state differs are touched, so calling this again in the same state
		// opens or ends nothing twice.
		if (member->isEditing () == editing)
			continue;
		// Keeps the member alive through the call even if its item is dropped meanwhile.
		IPtr<UValue> keep = sharePtr (member);
		if (editing)
			member->beginEdit ();
		else
			member->endEdit (final);
	}
}

void PLinkValueSet::applyAbsolute ()
{
	if (items.size () < 2)
		return;
	// The brackets come first, so that the members are already editing when the writes below reach
	// them.
	syncEditBrackets ();
	UValue* master = items[0].value;
	const bool continuous = master->getValueType () == UValueFlags::kFloatType;
	const float position = master->getNormalized ();
	const int32 number = master->getValue ();
	for (size_t i = 1; i < items.size (); i++)
	{
		UValue* member = items[i].value;
		if (continuous)
		{
			// Members already in place are skipped, which spares them a needless notification.
			// Float values are compared by normalized position, other types by their integer
			// value.
			if (member->getNormalized () != position)
				member->setNormalizedAndNotify (position, true);
		}
		else if (member->getValue () != number)
			member->setValueAndNotify (number);
		// Read back from the member, which may have stored something other than the position it
		// was given; holdMember later compares with this figure.
		items[i].last = member->getNormalized ();
	}
}

void PLinkValueSet::applyRelative (bool clipTop, bool clipBottom)
{
	if (items.size () < 2)
		return;
	syncEditBrackets ();
	SetItem& master = items[0];
	// Total movement since the set was made. A master that started at -6 and now stands at -10
	// gives -4, and a member that started at -12 then goes to -16.
	double movement = master.toScale (master.value->getNormalized ()) - master.offset;
	if (clipTop || clipBottom)
	{
		// The movement shrinks member by member until the tightest one fits. With a top of 6,
		// members starting at 0 and 2 and a movement of +8, the first cuts it to 6 and the second
		// to 4.
		double held = movement;
		for (size_t i = 1; i < items.size (); i++)
		{
			const SetItem& member = items[i];
			const double top = member.toScale (1.);
			const double bottom = member.toScale (0.);
			if (clipTop && member.offset + held > top)
				held = top - member.offset;
			else if (clipBottom && member.offset + held < bottom)
				held = bottom - member.offset;
		}
		if (held != movement)
		{
			// The master is moved back as well, to keep its distance to the members: starting at
			// -4 with a held movement of 4 it lands on 0. The report this causes is ignored
			// because linkValueEdit has set busy.
			master.value->setNormalizedAndNotify (static_cast<float> (master.fromScale (master.offset + held)), true);
			movement = held;
		}
	}
	for (size_t i = 1; i < items.size (); i++)
	{
		SetItem& member = items[i];
		// The member's offset stays as it was, so a member pushed beyond an end without a clip
		// regains its old distance when the master comes back.
		member.value->setNormalizedAndNotify (static_cast<float> (member.fromScale (member.offset + movement)), true);
		member.last = member.value->getNormalized ();
	}
}

bool PLinkValueSet::collectMemberNodes (std::vector<PDeviceNode*>& out) const
{
	bool any = false;
	// Starts after the master, whose node must not become touched: its further edits would be
	// taken for echoes and the gesture would stop.
	for (size_t i = 1; i < items.size (); i++)
		if (PDeviceNode* node = targetNodeOf (items[i].value))
		{
			out.push_back (node);
			any = true;
		}
	return any;
}

bool PLinkValueSet::holdMember (UValue* value)
{
	for (size_t i = 1; i < items.size (); i++)
		if (items[i].value == value)
		{
			// Writes only when the value has really moved, so a report that merely repeats the
			// set's own write changes nothing.
			if (value->getNormalized () != static_cast<float> (items[i].last))
				value->setNormalizedAndNotify (static_cast<float> (items[i].last), false);
			return true;
		}
	return false;
}

bool PLinkValueSet::forgetNode (PDeviceNode* node)
{
	// The values of a node that goes may be gone with it: their items are
	// dropped without touching them (nor their references).
	for (size_t i = items.size (); i-- > 0;)
		if (items[i].node == node)
		{
			// Cleared by hand so that the item's destructor and the copying in erase find null and
			// release nothing.
			items[i].value = nullptr;
			items[i].transformer = nullptr;
			// Counting down, the members on this node are gone before the master is reached. Item
			// 0 then stays in place with a null value, so the caller must discard the set.
			if (i == 0)
				return true;
			items.erase (items.begin () + static_cast<std::ptrdiff_t> (i));
		}
	return false;
}

void PLinkValueSet::endMemberEdits ()
{
	// Does not look at the master, so it also works after forgetNode has cleared it, when
	// syncEditBrackets could not be used.
	for (size_t i = 1; i < items.size (); i++)
		if (items[i].value->isEditing ())
		{
			IPtr<UValue> keep = sharePtr (items[i].value);
			items[i].value->endEdit (true);
		}
}

//------------------------------------------------------------------------
// PMixerValueSynchronizer
//------------------------------------------------------------------------
PMixerValueSynchronizer* PMixerValueSynchronizer::instance ()
{
	// Once the singletons are released nothing new is made, so the result can be null and callers
	// have to check it.
	if (!theSynchronizer && !singletonsReleased ())
	{
		theSynchronizer = new PMixerValueSynchronizer;
		registerSingleton (reinterpret_cast<FObject**> (&theSynchronizer));
	}
	return theSynchronizer;
}

PMixerValueSynchronizer* PMixerValueSynchronizer::existing ()
{
	return theSynchronizer;
}

int32 getLinkMode ()
{
	PMixerValueSynchronizer* synchronizer = PMixerValueSynchronizer::instance ();
	return synchronizer ? synchronizer->getLinkMode () : 0;
}

void setLinkMode (int32 mode)
{
	if (PMixerValueSynchronizer* synchronizer = PMixerValueSynchronizer::instance ())
		synchronizer->setLinkMode (mode);
}

PMixerValueSynchronizer::PMixerValueSynchronizer () : ownsHooks (true)
{
	if (IEventHookRegistry* registry = hookRegistry (true))
		registry->addUserInterfaceEventHook (this);
	// linkMode starts as kSuspended, so this call counts as leaving suspension and thereby
	// installs the value hook. Starting the field at another mode would leave the hook out.
	setLinkMode (kLinkGroups);
}

// ownsHooks, busy and idleClient keep their initial false, so the copy neither removes hooks it
// never added nor counts as an idle client. The sets are shared, hence the extra reference for
// each.
PMixerValueSynchronizer::PMixerValueSynchronizer (const PMixerValueSynchronizer& other)
: CmObject (other), IApplicationEventHook (), IUserInterfaceEventHook (), IDeviceDependent (),
  linkMode (other.linkMode), relative (other.relative), savedMode (other.savedMode), activeSets (other.activeSets),
  touchedNodes (other.touchedNodes), idleCount (other.idleCount)
{
	for (PLinkValueSet* set : activeSets)
		set->addRef ();
}

PMixerValueSynchronizer::~PMixerValueSynchronizer ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	// For an owner this already closes the sets and clears the touched nodes; the lines below
	// serve a copy, whose sets are only released and not closed.
	if (ownsHooks)
		shutdown ();
	setIdleClient (false);
	for (PLinkValueSet* set : activeSets)
		set->release ();
}

tresult PMixerValueSynchronizer::queryInterface (const TUID _iid, void** obj)
{
	// Each interface base has its own address within the object, so the pointer must come from the
	// matching cast and not from this directly.
	auto answer = [&] (FUnknown* face) {
		face->addRef ();
		*obj = face;
		return kResultOk;
	};
	if (IApplicationEventHook::iid.equals (_iid))
		return answer (static_cast<IApplicationEventHook*> (this));
	if (IUserInterfaceEventHook::iid.equals (_iid))
		return answer (static_cast<IUserInterfaceEventHook*> (this));
	if (IDeviceDependent::iid.equals (_iid))
		return answer (static_cast<IDeviceDependent*> (this));
	return CmObject::queryInterface (_iid, obj);
}

void PMixerValueSynchronizer::shutdown ()
{
	// Runs at program shut-down and again from the destructor; clearing ownsHooks makes the second
	// call do nothing.
	if (!ownsHooks)
		return;
	if (IEventHookRegistry* registry = hookRegistry (false))
		registry->removeUserInterfaceEventHook (this);
	setLinkMode (kSuspended);
	ownsHooks = false;
}

bool PMixerValueSynchronizer::studioRunning ()
{
	PStudio* studio = PStudio::current ();
	if (!studio)
		return false;
	const int32 flags = studio->getFlags ();
	// Edits count only while the devices are open and no switch is under way, so values set during
	// a switch are not linked.
	return (flags & PStudio::kDevicesOpen) && !(flags & (PStudio::kSwitching | PStudio::kSwitchPass));
}

void PMixerValueSynchronizer::setValueHook (bool on)
{
	if (on)
	{
		if (IEventHookRegistry* registry = hookRegistry (true))
			registry->addApplicationEventHook (this);
		if (PStudio* studio = PStudio::current ())
			studio->addDeviceDependent (this);
		return;
	}
	if (IEventHookRegistry* registry = hookRegistry (false))
		registry->removeApplicationEventHook (this);
	if (PStudio* studio = PStudio::current ())
		studio->removeDeviceDependent (this);
}

void PMixerValueSynchronizer::setLinkMode (int32 mode)
{
	if (mode == linkMode)
		return;
	// True only when suspension begins or ends. Going from 1 to 2 leaves the hooks and the running
	// sets as they are; going from 1 to 0 removes the hooks and closes the sets.
	if ((linkMode == kSuspended) != (mode == kSuspended))
	{
		setValueHook (mode != kSuspended);
		if (mode == kSuspended)
		{
			clearTouched ();
			// closeSet takes the set out of activeSets, which is what ends this loop. The value
			// hook is withdrawn before this point.
			while (!activeSets.empty ())
				closeSet (activeSets.back ());
		}
	}
	linkMode = mode;
	notifyChanged (kModeChanged);
}

void PMixerValueSynchronizer::setRelative (bool flag)
{
	if (flag == relative)
		return;
	relative = flag;
	notifyChanged (kModeChanged);
}

//------------------------------------------------------------------------
// Edits
//------------------------------------------------------------------------
tresult PMixerValueSynchronizer::onValueChanged (IValue* value)
{
	return onValueEdited (dynamic_cast<UValue*> (value));
}

tresult PMixerValueSynchronizer::onValueEdited (UValue* value)
{
	// A cast that failed in onValueChanged arrives here as null and ends quietly, as do text
	// values and reports caused by our own writes.
	if (busy || !value || value->getValueType () == UValueFlags::kTextType || !studioRunning ())
		return kResultOk;
	if (!value->isEnabled () || !(value->getFlags () & UValueFlags::kLinkedChannels))
		return kResultOk;
	PDeviceNode* node = targetNodeOf (value);
	if (!node)
		return kResultOk;
	// Echoes: a member of a set in progress is held where the set put it; a
	// node written lately is not linked again.
	bool echo = false;
	// holdMember stands on the left of || on purpose: with echo first, the sets after a hit would
	// be skipped and their member not put back.
	for (PLinkValueSet* set : activeSets)
		echo = set->holdMember (value) || echo;
	if (echo || std::find (touchedNodes.begin (), touchedNodes.end (), node) != touchedNodes.end ())
		return kEchoIgnored;
	linkValueEdit (node, value);
	return kResultOk;
}

void PMixerValueSynchronizer::linkValueEdit (PDeviceNode* node, UValue* value)
{
	// Clears the flag on whichever return is taken; left set, it would make onValueEdited ignore
	// all later edits.
	struct Busy
	{
		bool& flag;
		explicit Busy (bool& f) : flag (f) { flag = true; }
		~Busy () { flag = false; }
	} busyScope (busy);

	PMixerChannel* channel = nullptr;
	// The value may belong to a node deep below the channel, so the nearest channel upwards is
	// taken. Without one there is nothing to link.
	for (FNode* up = node; up && !channel; up = up->getParent ())
		channel = dynamic_cast<PMixerChannel*> (up);
	if (!channel)
		return;
	const int32 tag = value->getTag ();
	if (tag == PDeviceNode::kSoloTag && node == channel && PSoloManager::instance ()->getSoloMode () == 2)
		return;

	// Values with this flag keep their set from the first report until editing ends; the others
	// are written once, further down.
	const bool gesture = (value->getFlags () & UValueFlags::kNotifyTargetOnEdits) != 0;
	bool linkRelative = false;
	bool clipBottom = false;
	// Only volume, subVolume and pan keys move relatively. Anything else is set absolutely even in
	// relative mode, as is a pan tag that also answers to "surround".
	if (relative && gesture && value->getValueType () != UValueFlags::kBooleanType)
	{
		if (node->parameterKeyEquals (tag, "volume") || node->parameterKeyEquals (tag, "subVolume"))
			linkRelative = true;
		else if (node->parameterKeyEquals (tag, "pan") && !node->parameterKeyEquals (tag, "surround"))
			linkRelative = clipBottom = true;
	}
	const bool gestureEnd = gesture && !value->isEditing ();

	auto found = std::find_if (activeSets.begin (), activeSets.end (),
	                           [&] (PLinkValueSet* set) { return set->getMaster () == value; });
	if (found != activeSets.end ())
	{
		PLinkValueSet* set = *found;
		if (gestureEnd)
		{
			// At the end of a gesture the member nodes are freed at once, without waiting for idle
			// passes. The end-edit reports from closeSet still fall under busy.
			std::vector<PDeviceNode*> nodes;
			set->collectMemberNodes (nodes);
			for (PDeviceNode* member : nodes)
				removeTouched (member);
			closeSet (set);
			return;
		}
		if (linkRelative)
		{
			IHostBehaviour* controller = hostBehaviour ();
			const int32 modifiers = controller ? controller->getModifiers () : 0;
			// The stop at the top applies unless Alt or Command is held; without a host the
			// modifiers count as 0, so it applies.
			set->applyRelative ((modifiers & kAltOrCommand) == 0, clipBottom);
		}
		else
			set->applyAbsolute ();
		return;
	}
	// Without a set there is no gesture to end, and a set made now would wait for an end report
	// that has already come.
	if (gestureEnd)
		return;
	PLinkValueSet* set = buildSet (channel, node, value);
	if (!set)
	{
		if (activeSets.empty ())
			clearTouched ();
		return;
	}
	std::vector<PDeviceNode*> nodes;
	// Entered before the writes, so that reports arriving after busy is cleared are still
	// recognized as echoes.
	set->collectMemberNodes (nodes);
	for (PDeviceNode* member : nodes)
		addTouched (member);
	beginGroupEdit ();
	if (gesture)
	{
		// The list takes over the reference from new. This first report only opens the members'
		// edits; the positions recorded now are the start from which later reports move them.
		activeSets.push_back (set);
		set->syncEditBrackets ();
	}
	else
	{
		set->applyAbsolute ();
		set->release ();
	}
}

void PMixerValueSynchronizer::collectGroupMembers (PMixerChannel* channel, PDeviceNode* node, UValue* value,
                                                   std::vector<PMixerChannel*>& out)
{
	// Groups can link some parameters and not others, so a channel whose group does not link this
	// tag contributes nobody.
	PMixerGroup* group = channel->getChannelLinkGroup ();
	if (!group || !linksParameter (group, node, value->getTag ()))
		return;
	for (PMixerChannel* member : group->getChannels ())
		if (member != channel)
			out.push_back (member);
}

PLinkValueSet* PMixerValueSynchronizer::buildSet (PMixerChannel* channel, PDeviceNode* node, UValue* value)
{
	std::vector<PMixerChannel*> channels;
	// In mode 2 an edit on a channel that is not selected falls through to plain group linking. On
	// a selected one, the groups of the other selected channels join too: with A and B selected
	// and B grouped with C, editing A moves B and C.
	if (linkMode == kSelectedChannels && channel->isSelected ())
	{
		if (auto* mixer = dynamic_cast<PMixerDevice*> (channel->getDevice ()))
			for (int32 i = 0; i < mixer->countChannels (); i++)
			{
				PMixerChannel* other = mixer->getChannel (i);
				if (other && other != channel && other->isSelected ())
				{
					channels.push_back (other);
					collectGroupMembers (other, node, value, channels);
				}
			}
		collectGroupMembers (channel, node, value, channels);
	}
	else if (linkMode != kSuspended)
		collectGroupMembers (channel, node, value, channels);

	String path;
	// The path is relative to the channel, so it can be looked up below another one. It stays
	// empty when the value sits on the channel itself, and the other channel is then used
	// directly.
	if (node != channel)
		node->getPath (path, channel);
	std::vector<UValue*> members;
	std::vector<PMixerChannel*> seen;
	for (PMixerChannel* other : channels)
	{
		// A channel can arrive both through the selection and through a group, and the edited one
		// through another's group. Taken twice, a member would be written twice per step.
		if (other == channel || std::find (seen.begin (), seen.end (), other) != seen.end ())
			continue;
		seen.push_back (other);
		FNode* place = path.isEmpty () ? other : other->findByPath (path.text8 (), true);
		// Channels without a node at this path, or without this parameter on it, simply drop out;
		// they do not stop the linking of the rest.
		if (auto* target = dynamic_cast<PDeviceNode*> (place))
			if (UValue* member = target->getParameterValue (value->getTag ()))
				if (member != value)
					members.push_back (member);
	}
	return members.empty () ? nullptr : new PLinkValueSet (value, members);
}

void PMixerValueSynchronizer::closeSet (PLinkValueSet* set)
{
	// The brackets are synchronized while the set still holds its values; it leaves the list
	// before the release, which may delete it.
	set->syncEditBrackets ();
	activeSets.erase (std::remove (activeSets.begin (), activeSets.end (), set), activeSets.end ());
	set->release ();
}

void PMixerValueSynchronizer::beginGroupEdit ()
{
	FMessenger* messenger = FMessenger::instance ();
	auto* self = static_cast<CmObject*> (this);
	if (isEditTimeHeld ())
	{
		// A hold of an earlier linked write of this action is renewed; a hold
		// someone else keeps is theirs.
		if (messenger && messenger->hasPending (self, kFinishGroupEdit))
		{
			// Letting go and holding again starts a fresh hold for this write, while the message
			// already pending will end it, so no second one is posted.
			holdEditTime (false);
			holdEditTime (true, -1.);
		}
		return;
	}
	holdEditTime (true, -1.);
	if (messenger)
		messenger->post (self, new FMessage (kFinishGroupEdit));
}

int32 PMixerValueSynchronizer::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId (kFinishGroupEdit))
	{
		holdEditTime (false);
		return 0;
	}
	if (message->hasId ("Idle"))
	{
		// Passes during a gesture are not counted, so its members stay touched however long it
		// lasts.
		if (!activeSets.empty ())
			return 1;
		// Passes 1 to 4 keep the nodes, and the fifth makes 5 > 4 and drops them. clearTouched
		// also ends the idle calls.
		if (++idleCount > kIdlePassesBeforeRelease)
			clearTouched ();
		return 1;
	}
	return CmObject::handleMessage (message);
}

//------------------------------------------------------------------------
// Touched nodes
//------------------------------------------------------------------------
void PMixerValueSynchronizer::setIdleClient (bool on)
{
	IHostBehaviour* controller = hostBehaviour ();
	// idleClient records what was registered, which keeps add and remove paired. Without a host it
	// stays unchanged, so a later call can still succeed.
	if (on == idleClient || !controller)
		return;
	idleClient = on;
	if (on)
		controller->addIdleClient (this);
	else
		controller->removeIdleClient (this);
}

void PMixerValueSynchronizer::addTouched (PDeviceNode* node)
{
	if (std::find (touchedNodes.begin (), touchedNodes.end (), node) != touchedNodes.end ())
		return;
	// The count starts with the first node; nodes added while others are listed share it and do
	// not restart it.
	if (touchedNodes.empty ())
	{
		idleCount = 0;
		setIdleClient (true);
	}
	touchedNodes.push_back (node);
}

void PMixerValueSynchronizer::removeTouched (PDeviceNode* node)
{
	auto it = std::find (touchedNodes.begin (), touchedNodes.end (), node);
	if (it == touchedNodes.end ())
		return;
	touchedNodes.erase (it);
	if (touchedNodes.empty ())
	{
		idleCount = 0;
		setIdleClient (false);
	}
}

void PMixerValueSynchronizer::clearTouched ()
{
	if (touchedNodes.empty ())
		return;
	touchedNodes.clear ();
	idleCount = 0;
	setIdleClient (false);
}

void PMixerValueSynchronizer::deviceChanged (IDevice2* device, int32 message)
{
	onDeviceChanged (dynamic_cast<PDeviceNode*> (device), message);
}

void PMixerValueSynchronizer::onDeviceChanged (PDeviceNode* node, int32 change)
{
	if (!node || (change != kDestroyed && change != kRemoved))
		return;
	removeTouched (node);
	// A set must not outlive the values of a node that goes.
	for (size_t i = activeSets.size (); i-- > 0;)
		if (PLinkValueSet* set = activeSets[i]; set->forgetNode (node))
		{
			// Reached only when the master's node goes. A set that loses just members stays active
			// with the rest, and counting down keeps the remaining indices valid across this
			// erase.
			activeSets.erase (activeSets.begin () + static_cast<std::ptrdiff_t> (i));
			// closeSet would ask the master for its edit state, but the master's pointer is null
			// by now, so the members are ended directly.
			set->endMemberEdits ();
			set->release ();
		}
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------
tresult PMixerValueSynchronizer::onKeyDown (char16 character, uint8 virtualKey, uint8 modifiers)
{
	// The mode must not change under a running gesture, so the keys are ignored while a set is
	// active. The answer is kResultFalse either way, which leaves the key to others.
	if ((virtualKey != kShiftKey && virtualKey != kAltKey) || !activeSets.empty ())
		return kResultFalse;
	if (modifiers == kShiftAndAlt || modifiers == kAlt)
	{
		// Only the first press saves, with 0 meaning nothing saved. From mode 1, Alt saves 1 and
		// suspends; adding Shift goes to mode 2 but keeps the 1, which onKeyUp restores once no
		// modifier is left.
		if (savedMode == 0)
			savedMode = linkMode;
		setLinkMode (modifiers == kAlt ? kSuspended : kSelectedChannels);
	}
	return kResultFalse;
}

tresult PMixerValueSynchronizer::onKeyUp (char16 character, uint8 virtualKey, uint8 modifiers)
{
	if ((virtualKey == kShiftKey || virtualKey == kAltKey) && modifiers == 0 && savedMode != 0)
	{
		setLinkMode (savedMode);
		savedMode = 0;
	}
	return kResultFalse;
}

//------------------------------------------------------------------------
// PChannelLinkModeController
//------------------------------------------------------------------------
PChannelLinkModeController::PChannelLinkModeController ()
: values (new UValueContainer), synchronizer (PMixerValueSynchronizer::instance ())
{
	if (synchronizer)
	{
		// Keeps the synchronizer alive at least as long as this controller; the destructor
		// withdraws the dependency before giving the reference back.
		synchronizer->addRef ();
		synchronizer->addDependent (this);
	}
	values->addBoolValue (this, kSuspendTag, "suspend");
	values->addBoolValue (this, kAdHocTag, "ad-hoc");
	values->addBoolValue (this, kAbsoluteTag, "absolute");
	readSynchronizer ();
}

PChannelLinkModeController::PChannelLinkModeController (const PChannelLinkModeController& other)
: PChannelLinkModeController ()
{
}

PChannelLinkModeController::~PChannelLinkModeController ()
{
	if (synchronizer)
	{
		synchronizer->removeDependent (this);
		synchronizer->release ();
	}
	values->release ();
}

UValue* PChannelLinkModeController::findValue (const char8* name)
{
	return values->findValue (name);
}

void PChannelLinkModeController::readSynchronizer ()
{
	if (!synchronizer)
		return;
	values->setIntValue (kSuspendTag, synchronizer->getLinkMode () == PMixerValueSynchronizer::kSuspended);
	values->setIntValue (kAdHocTag, synchronizer->getLinkMode () == PMixerValueSynchronizer::kSelectedChannels);
	values->setIntValue (kAbsoluteTag, !synchronizer->isRelative ());
}

void PChannelLinkModeController::updateFrom (CmObject* sender, int32 message)
{
	if (message != PMixerValueSynchronizer::kModeChanged || !synchronizer)
		return;
	if (sender == synchronizer)
	{
		readSynchronizer ();
		return;
	}
	// Senders other than this controller's own values are turned away, since the tags 0 to 2 may
	// well be in use elsewhere.
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value || values->indexOfValue (value) < 0)
		return;
	switch (value->getTag ())
	{
		// "absolute" is the inverse of the relative flag: at its minimum, that is off, relative
		// becomes true.
		case kAbsoluteTag: synchronizer->setRelative (value->getValue () == value->getMin ()); break;
		case kAdHocTag:
			// Suspension and ad-hoc share one mode number, so switching ad-hoc on while suspended
			// also ends the suspension.
			synchronizer->setLinkMode (value->getValue () ? PMixerValueSynchronizer::kSelectedChannels
			                                              : PMixerValueSynchronizer::kLinkGroups);
			break;
		case kSuspendTag:
			if (value->getValue ())
				synchronizer->setLinkMode (PMixerValueSynchronizer::kSuspended);
			else
				synchronizer->setLinkMode (values->getIntValue (kAdHocTag) ? PMixerValueSynchronizer::kSelectedChannels
				                                                          : PMixerValueSynchronizer::kLinkGroups);
			break;
		default: break;
	}
}
