/*
 * Answers a mixer channel's named values, controllers and features, keeps its place in the channel
 * order, and carries out the process-wide selection rules. Lookups by name run through the
 * channel's own entries, the attached controllers, the installed injector and the device node, and
 * the first one that answers wins. A click arrives in handleModifierClick, which stores a pending
 * selection mode; selectMixerChannel consumes it when called with mode 0. Selection changes go
 * through the value with tag 4000 and are then posted to the mixer device. The pending mode, list,
 * injector, sub-controller maker and path count are plain variables shared by all channels, so
 * they need the main thread.
 */
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixergroup.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "devices/mixer/islotfolder.h"
#include "devices/mixer/pmixerdevice.h"
#include "devices/mixer/pslotfilters.h"
#include "ports/pstudiolink.h"
#include "transport/solo/psolomanager.h"
#include "components/applicationservices.h"
#include "values/fcontroller.h"
#include "values/ivalue.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PMixerChannel, &PDeviceNode::metaClass, 0);
DEFINE_UVALUE_CLASS (PQuietIntValue, &UIntValue::metaClass, 0);

namespace {
int32 gPendingSelectionMode = 1;
// Borrowed, like the injector below: nothing here counts a reference, so whoever installs one must
// remove it before it goes.
IMixerSelectionList* gSelectionList = nullptr;
IMixerChannelControllerInjector* gInjector = nullptr;
uint64 gPathGeneration = 1;

/** Replaces a counted pointer: the new one gains a reference first. */
template <class T> void replaceCounted (T*& field, T* value)
{
	if (field == value)
		return;
	// The new object is referenced before the old one is released, because that release may
	// destroy the old object and whatever it alone kept alive, possibly the new one.
	if (value)
		value->addRef ();
	if (field)
		field->release ();
	field = value;
}

} // namespace

PQuietIntValue::PQuietIntValue (int32 min, int32 max) : UIntValue (min, max)
{
	flags |= UValueFlags::kNoHookReport;
}

//------------------------------------------------------------------------
// PMixerChannel
//------------------------------------------------------------------------

PMixerChannel::PMixerChannel (const char8* name, const char16* displayName, FNode* parentNode, int32 channelOrder)
: PDeviceNode (name, displayName, parentNode), order (channelOrder)
{
	nodeFlags |= kAutomationOwner;
	for (UValue* value : {static_cast<UValue*> (&mixerIndex), static_cast<UValue*> (&usedInGroup)})
	{
		value->setTarget (this, 0, false);
		value->setEnabled (false);
	}
	remoted.setCapability (UValueFlags::kCapLinkedChannels, false);
}

PMixerChannel::~PMixerChannel ()
{
	// A member that goes leaves its group, which keeps no dangling member.
	if (linkGroup)
		removeLinkGroupMember (linkGroup, this);
	replaceCounted (firstController, static_cast<IController*> (nullptr));
	replaceCounted (secondController, static_cast<IController*> (nullptr));
	// The sub-controller came from the maker with ownership, so it is released here without a
	// matching addRef in this class.
	if (subController)
	{
		subController->release ();
		subController = nullptr;
	}
	replaceCounted (trackProvider, static_cast<ITrackProvider*> (nullptr));
}

// Group pointer and group id change together, so a channel never names one group while pointing to
// another. The pointer is not counted; the destructor uses it to leave the group.
void PMixerChannel::setChannelLinkGroup (PMixerGroup* group)
{
	linkGroup = group;
	setLinkGroupId (group ? group->getId ().text8 () : nullptr);
}

tresult PMixerChannel::queryInterface (const TUID _iid, void** obj)
{
	// Each caller casts to the wanted interface before passing it in. The channel has several
	// FUnknown bases, and the pointer stored must be the one that belongs to the requested
	// interface. The reference added here belongs to the caller.
	auto answer = [this, obj] (FUnknown* face) {
		addRef ();
		*obj = face;
		return kResultOk;
	};
	if (IModifierHandler::iid.equals (_iid))
		return answer (static_cast<IModifierHandler*> (this));
	if (ISubControllerHandler::iid.equals (_iid))
		return answer (static_cast<ISubControllerHandler*> (this));
	if (IMixerSelection::iid.equals (_iid))
		return answer (static_cast<IMixerSelection*> (this));
	if (ISlotFolderHost::iid.equals (_iid))
		return answer (static_cast<ISlotFolderHost*> (this));
	return PDeviceNode::queryInterface (_iid, obj);
}

// Sorts ascending: with order 5 here and 3 in the other channel the result is 1, so this one comes
// later. Equal orders fall back to the name, then to the address, so two distinct channels never
// compare as equal.
int32 PMixerChannel::compare (const CmObject* other) const
{
	auto* channel = other ? FCast<PMixerChannel> (const_cast<CmObject*> (other)) : nullptr;
	if (!channel)
		return 0;
	if (channel->order != order)
		return channel->order < order ? 1 : -1;
	if (const int32 byName = std::strcmp (getName (), channel->getName ()))
		return byName < 0 ? -1 : 1;
	return this == channel ? 0 : (this < channel ? -1 : 1);
}

// The index is switched before the base class sees the message. An index of 0 disables the display
// value, 1 or more enables it.
void PMixerChannel::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &mixerIndex && message == UValueFlags::kValueChanged)
		mixerIndex.setEnabled (mixerIndex.getValue () > 0);
	PDeviceNode::updateFrom (sender, message);
}

// Tags not listed here, the selection tag 4000 among them, go to the base class, so a concrete
// channel's table decides whether they exist.
UValue* PMixerChannel::getParameterValue (int32 tag)
{
	UValue* value = nullptr;
	switch (tag)
	{
		case kNameTag: value = &displayName; break;
		case kReadEnableTag: value = &readEnable; break;
		case kWriteEnableTag: value = &writeEnable; break;
		default: return PDeviceNode::getParameterValue (tag);
	}
	return bindValue (value, nullptr, tag);
}

UValue* PMixerChannel::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	// A colon is looked for first, and a slash only when there is none: "track:a/b" asks the
	// component "track" for "a/b". Once the component has a controller its answer is final, even
	// null. Without a controller the whole path, separator included, goes on to the lookups below.
	const char8* separator = std::strchr (path, ':');
	if (!separator)
		separator = std::strchr (path, '/');
	if (separator)
	{
		String component (path, (int32)(separator - path));
		if (IController* controller = controllerOf (getComponentByName (component.text8 ())))
			return controller->findValue (separator + 1);
	}
	// The first controller hides an equal path of the second, and both hide the channel's own
	// names below.
	for (IController* controller : {firstController, secondController})
		if (controller)
			if (UValue* value = controller->findValue (path))
				return value;
	if (std::strcmp (path, "mixerIndex") == 0)
		return &mixerIndex;
	if (std::strcmp (path, "automationDiff") == 0)
		return &automationDifference;
	if (std::strcmp (path, "usedInGroup") == 0)
		return &usedInGroup;
	// Asked after the built-in names, so an injector cannot replace "mixerIndex", "automationDiff"
	// or "usedInGroup".
	if (gInjector)
		if (UValue* value = gInjector->getValue (path))
			return value;
	return PDeviceNode::getValueByPath (path);
}

// Turns an object into its controller face without handing over a reference. The result is valid
// only while the object lives, so callers must not release it or keep it longer. Null in, or no
// such face, gives null.
IController* PMixerChannel::controllerOf (FUnknown* object)
{
	if (!object)
		return nullptr;
	IController* controller = nullptr;
	if (object->queryInterface (IController::iid, (void**)&controller) != kResultOk || !controller)
		return nullptr;
	controller->release (); // borrowed: the object keeps it alive
	return controller;
}

void PMixerChannel::attachController (IController* controller)
{
	// The count moves only for a real change, detaching with null included. Attaching the same
	// controller again leaves the pointers that readers kept valid.
	if (controller != firstController)
		gPathGeneration++;
	replaceCounted (firstController, controller);
}

void PMixerChannel::attachSecondController (IController* controller)
{
	if (controller != secondController)
		gPathGeneration++;
	replaceCounted (secondController, controller);
}

void PMixerChannel::setTrack (ITrackProvider* provider)
{
	replaceCounted (trackProvider, provider);
}

CmObject* PMixerChannel::createSubView (CmObject* element, CmObject* description)
{
	for (IController* controller : {firstController, secondController})
		if (controller)
			if (CmObject* view = controller->createView (element, description))
				return view;
	return PDeviceNode::createSubView (element, description);
}

bool PMixerChannel::queryFeature (const char8* name)
{
	if (!name)
		return false;
	if (std::strcmp (name, "hasQBIController") == 0)
		return subController != nullptr;
	if (std::strcmp (name, "hasControlRoom") == 0)
	{
		// This answer is final: a false here does not go on to the injector or the base class.
		return hasApplication () && !isApplicationFeatureDisabled ("KPX_USE_CONTROLROOM");
	}
	if (std::strcmp (name, "hasSolo") == 0 || std::strcmp (name, "hasColor") == 0)
		return true;
	if (gInjector && gInjector->hasFeature (name))
		return true;
	return PDeviceNode::queryFeature (name);
}

FUnknown* PMixerChannel::getComponentByName (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "track") == 0)
		return trackProvider ? trackProvider->getTrackController () : nullptr;
	if (std::strcmp (name, "qbicontroller") == 0)
		return getSubController ();
	if (std::strcmp (name, "insert-slots") == 0 || std::strcmp (name, "send-slots") == 0)
		return controllerOf (getSlotFolder (name));
	// Names not handled above, such as "main" used by querySlotFeature, come from the injector
	// alone; without one they give null.
	return gInjector ? gInjector->getController (name, this) : nullptr;
}

void PMixerChannel::setOrder (int32 newOrder)
{
	if (newOrder == order)
		return;
	order = newOrder;
	// The order is stored first, so a later sort reads the new value. A channel not yet in a mixer
	// just keeps the number.
	if (auto* mixer = FCast<PMixerDevice> (getDevice ()))
		mixer->setSortPending ();
}

// Returns the clicked value's tag, or 0 when the object is null or has no IValue2 face. The face
// is released as soon as the tag is read.
int32 PMixerChannel::handleModifierClick (FUnknown* value, int32 modifiers)
{
	IValue2* face = nullptr;
	if (!value || value->queryInterface (IValue2::iid, (void**)&face) != kResultOk || !face)
		return 0;
	const int32 tag = face->getTag ();
	face->release ();
	if (tag == kSoloTag)
	{
		if (PStudioLink* studio = PStudioLink::current ())
			studio->setSoloMode (PSoloManager::modeForModifiers (modifiers));
		else
			PSoloManager::instance ()->setSoloMode (PSoloManager::modeForModifiers (modifiers));
		// The click comes before the change: solo is still off when it turns on.
		UValue* solo = selectOnSoloFlag ().load () ? getParameterValue (kSoloTag) : nullptr;
		// A value at its minimum counts as off, so this click is about to turn solo on. A click
		// that turns solo off leaves the selection alone.
		if (solo && solo->getValue () <= solo->getMin ())
			selectChannelAlone (this);
	}
	else if (tag == kSelectedTag)
		::setPendingSelectionMode (selectionModeFromModifiers (modifiers));
	return tag;
}

bool PMixerChannel::applyMute (bool mute)
{
	if (PDevice* device = getDevice ())
		device->postChange (kChanged);
	return mute;
}

void PMixerChannel::subControllerChanged ()
{
	// Callers update the sub-controller pointer before calling this, so receivers already see the
	// new state. A channel without a device tells nobody.
	PDevice* device = getDevice ();
	if (!device)
		return;
	device->postChange (kChanged);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (device), new FMessage ("SubController Changed"), true, 0);
}

namespace {
PMixerChannel::SubControllerMaker gSubControllerMaker = nullptr;
} // namespace

PMixerChannel::SubControllerMaker PMixerChannel::setSubControllerMaker (SubControllerMaker maker)
{
	return std::exchange (gSubControllerMaker, maker);
}

int32 PMixerChannel::addSubController (FUnknown* component)
{
	if (subController || !gSubControllerMaker)
		return 1;
	// The maker's result is kept as it comes, with no extra reference; removeSubController or the
	// destructor releases it.
	subController = gSubControllerMaker (component);
	if (!subController)
		return 1;
	subControllerChanged ();
	return 0;
}

int32 PMixerChannel::removeSubController ()
{
	if (!subController)
		return 1;
	subController->release ();
	subController = nullptr;
	subControllerChanged ();
	return 0;
}

IController* PMixerChannel::getSubController ()
{
	return subController ? static_cast<IController*> (subController) : nullptr;
}

// The global qualifier is needed in these three members: an unqualified call would find the member
// itself and recurse without end.
void PMixerChannel::setPendingSelectionMode (int32 mode)
{
	::setPendingSelectionMode (mode);
}

int32 PMixerChannel::getPendingSelectionMode ()
{
	return ::getPendingSelectionMode ();
}

void PMixerChannel::resetPendingSelectionMode ()
{
	::resetPendingSelectionMode ();
}

void PMixerChannel::setControllerInjector (IMixerChannelControllerInjector* injector)
{
	// Installing or removing an injector can change path answers on all channels at once, so the
	// shared count moves on.
	if (injector != gInjector)
		gPathGeneration++;
	gInjector = injector;
}

uint64 PMixerChannel::getPathGeneration ()
{
	return gPathGeneration;
}

IMixerChannelControllerInjector* PMixerChannel::getControllerInjector ()
{
	return gInjector;
}

//------------------------------------------------------------------------
// Selecting channels
//------------------------------------------------------------------------

void setMixerChannelSelected (PMixerChannel* channel, bool selected, bool force)
{
	UValue* value = channel ? channel->getParameterValue (PMixerChannel::kSelectedTag) : nullptr;
	if (!value)
		return;
	// The value is written only when its on/off state differs. With force the mixer is notified
	// even if nothing changed, for example when an already selected channel is clicked again.
	if ((value->getValue () > 0) != selected)
		value->setValue (selected ? 1 : 0);
	else if (!force)
		return;
	if (auto* mixer = FCast<PMixerDevice> (channel->getDevice ()))
		mixer->postChange (PMixerDevice::kSelectionChanged);
}

void selectMixerChannel (PMixerChannel* channel, bool selected, int32 mode, IMixerSelectionList* list)
{
	if (!channel)
		return;
	if (mode == 0)
	{
		// Reading the pending mode also resets it to 1, so a modifier click affects one selection
		// only. A stored 0 is taken as exclusive.
		mode = getPendingSelectionMode ();
		resetPendingSelectionMode ();
		if (mode == 0)
			mode = 1;
	}
	// Toggle does not flip the state itself: the caller passes the wanted state in selected. It is
	// also the one mode that works without a list.
	if (mode == 3)
	{
		setMixerChannelSelected (channel, selected, true);
		return;
	}
	if (!list)
		list = gSelectionList;
	if (!list)
		return;
	// Modes 1 and 2 turn the channel on whatever selected says. In range mode this must come
	// before the scan below, so that the clicked channel counts as one end of the range or lies
	// within it.
	setMixerChannelSelected (channel, true, true);
	if (mode == 1)
	{
		// The loop ends at the first null, so a list must have no gaps; channels behind one would
		// stay selected.
		for (int32 i = 0; PMixerChannel* other = list->getChannelAt (i); i++)
			if (other != channel)
				setMixerChannelSelected (other, false, false);
	}
	else if (mode == 2)
	{
		// Finds the outermost selected channels and fills what lies between. With 2 and 5 selected
		// and 7 clicked, first is 2 and last is 7, so 3, 4 and 6 are turned on. With none or one
		// selected, first equals last and nothing is filled.
		int32 first = -1, last = -1;
		for (int32 i = 0; PMixerChannel* other = list->getChannelAt (i); i++)
			if (other->isSelected ())
			{
				if (first < 0)
					first = i;
				last = i;
			}
		for (int32 i = first; first < last && i <= last; i++)
			if (PMixerChannel* other = list->getChannelAt (i); other && !other->isSelected ())
				setMixerChannelSelected (other, true, false);
	}
}

std::atomic<bool>& selectOnSoloFlag ()
{
	static std::atomic<bool> flag {false};
	return flag;
}

std::atomic<bool>& selectOnEditFlag ()
{
	static std::atomic<bool> flag {true};
	return flag;
}

std::atomic<int32>& scrollToSelectedMode ()
{
	static std::atomic<int32> mode {3};
	return mode;
}

bool scrollsToSelectedChannel ()
{
	const int32 mode = scrollToSelectedMode ().load ();
	return mode == 1 || mode == 3;
}

bool scrollsToSelectedTrack ()
{
	const int32 mode = scrollToSelectedMode ().load ();
	return mode == 2 || mode == 3;
}

void selectChannelAlone (PMixerChannel* channel)
{
	// Exclusive mode does nothing without a list, so mode 3 is used then: it turns this channel on
	// and leaves the others as they are.
	selectMixerChannel (channel, true, gSelectionList ? 1 : 3, nullptr);
}

void setMixerSelectionList (IMixerSelectionList* list)
{
	gSelectionList = list;
}

IMixerSelectionList* getMixerSelectionList ()
{
	return gSelectionList;
}

int32 selectionModeFromModifiers (int32 modifiers)
{
	// Shift is tested first and wins: modifiers 0x5, Shift with Command, give range mode 2.
	if (modifiers & 0x1)
		return 2;
	if (modifiers & 0x4)
		return 3;
	return 1;
}

void setPendingSelectionMode (int32 mode)
{
	gPendingSelectionMode = mode;
}

int32 getPendingSelectionMode ()
{
	return gPendingSelectionMode;
}

void resetPendingSelectionMode ()
{
	gPendingSelectionMode = 1;
}

//------------------------------------------------------------------------
// Slot folders
//------------------------------------------------------------------------
bool PMixerChannel::querySlotFeature (FUnknown* folder, const char8* name)
{
	if (!name)
		return false;
	// Only the prefix is compared, since a slot number follows it: 16 characters for
	// "hasFillerPreSlot", 17 for "hasFillerPostSlot".
	const bool pre = std::strncmp (name, "hasFillerPreSlot", 16) == 0;
	if (pre || std::strncmp (name, "hasFillerPostSlot", 17) == 0)
	{
		// The rows the strips show come from the edition's main controller.
		FUnknown* main = getComponentByName ("main");
		void* face = nullptr;
		if (!main || main->queryInterface (IHostController::iid, &face) != kResultOk)
			return false;
		IPtr<IHostController> host = IPtr<IHostController>::adopt (static_cast<IHostController*> (face));
		void* rackFace = nullptr;
		if (!folder || folder->queryInterface (ISlotFolder::iid, &rackFace) != kResultOk)
			return false;
		IPtr<ISlotFolder> rack = IPtr<ISlotFolder>::adopt (static_cast<ISlotFolder*> (rackFace));
		// The lower-cased kind name plus the suffix is the key: a kind "Inserts" would ask for
		// "inserts-pre". A null kind name leaves just the suffix.
		std::string key = rack->getKindName () ? rack->getKindName () : "";
		for (char& c : key)
			c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
		key += pre ? "-pre" : "-post";
		// The value arrives with a reference of its own, which the smart pointer gives back on
		// every return path.
		IPtr<FUnknown> shownFace = IPtr<FUnknown>::adopt (host->getValue (key.c_str ()));
		void* valueFace = nullptr;
		if (!shownFace || shownFace->queryInterface (IValue2::iid, &valueFace) != kResultOk)
			return false;
		IPtr<IValue2> shownValue = IPtr<IValue2>::adopt (static_cast<IValue2*> (valueFace));
		const int32 shown = shownValue->getIntValue ();
		const int32 assigned = pre ? countFilteredSlots (folder, AssignedPreFaderSlotFilter ())
		                           : countFilteredSlots (folder, AssignedPostFaderSlotFilter ());
		// With 8 rows shown and 5 slots assigned the difference is 3, so slot numbers up to 3
		// answer true and 4 answers false. The first test keeps equal counts false even for a
		// number of 0.
		return shown != assigned && shown - assigned >= slotNameNumber (name);
	}
	for (const char8* free : {"hasFreeSlot", "hasFreePreSlot", "hasFreePostSlot"})
		if (std::strcmp (name, free) == 0)
			return true;
	return false;
}

void PMixerChannel::collectSlotCounts (FAttributes& list)
{
	static const struct
	{
		const char8* folder;
		const char8* pre;
		const char8* post;
	} kFolders[] = {{"insert-slots", "inserts-pre", "inserts-post"},
	                {"send-slots", "sends-pre", "sends-post"},
	                {"foldback-slots", "foldbacks-pre", "foldbacks-post"}};
	// A folder the channel lacks writes neither of its keys, so a reader can tell a missing folder
	// from one with 0 assigned slots, provided the list did not hold the keys before.
	for (const auto& entry : kFolders)
		if (FUnknown* folder = getSlotFolder (entry.folder))
		{
			list.setInt (entry.pre, countFilteredSlots (folder, AssignedPreFaderSlotFilter ()));
			list.setInt (entry.post, countFilteredSlots (folder, AssignedPostFaderSlotFilter ()));
		}
}

bool PMixerChannel::isSelected ()
{
	// Reads the value through its tag rather than the selected member, so it sees the same value
	// that setMixerChannelSelected writes. A channel without that value counts as not selected.
	UValue* value = getParameterValue (kSelectedTag);
	return value && value->getValue () > 0;
}
