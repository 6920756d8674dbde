/*
 * Keeps buses in three lists: a main one that holds a reference to each bus in the order added,
 * and two uncounted ones that give device inputs and device outputs an order of their own. Adding
 * and removing keep the lists in step, while moveBus reorders a device list alone, so the two
 * orders can differ. Counting and finding by name read a device list when the mask is exactly that
 * one kind and filter the main list otherwise. The usage check and the question to the user are
 * static and read the process graph; removeBus itself does not ask.
 */
#include "mixer/kpxbuscollection.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "ui/desktop/udesktop.h"

#include <algorithm>

DEFINE_FCLASS (KPXBusCollection, &CmObject::metaClass, 1);

namespace {

bool inMask (int32 kindMask, const KpxOpBus* bus)
{
	// Kind 10 matches bit 1024. The range test comes first because a shift by a negative count or
	// by 32 and more is undefined; such kinds match no mask.
	const int32 kind = bus->getBusType ();
	return kind >= 0 && kind < 32 && (kindMask & (1 << kind)) != 0;
}

} // namespace

KPXBusCollection::KPXBusCollection (const KPXBusCollection& other)
: CmObject (other), buses (other.buses), inputBuses (other.inputBuses), outputBuses (other.outputBuses)
{
	// Only the main list is counted, so the two copied device lists take no reference.
	for (KpxOpBus* bus : buses)
		bus->addRef ();
}

KPXBusCollection::~KPXBusCollection ()
{
	removeAll ();
}

std::vector<KpxOpBus*>* KPXBusCollection::deviceListOf (KpxOpBus* bus)
{
	switch (bus->getBusType ())
	{
		case KpxBusType::kDeviceInput: return &inputBuses;
		case KpxBusType::kDeviceOutput: return &outputBuses;
		default: return nullptr;
	}
}

const std::vector<KpxOpBus*>* KPXBusCollection::deviceList (int32 kindMask) const
{
	// Only a mask of exactly one device kind gets a list. For both kinds together (3072) the
	// answer is null, and callers filter the main list instead.
	if (kindMask == kDeviceInputMask)
		return &inputBuses;
	if (kindMask == kDeviceOutputMask)
		return &outputBuses;
	return nullptr;
}

void KPXBusCollection::redrawMixerWindow ()
{
	if (UDesktop* desktop = UDesktop::instance ())
		if (UWindow* window = desktop->findWindowByModel ("Mixer", nullptr))
			window->invalidate ();
}

void KPXBusCollection::addBus (KpxOpBus* bus)
{
	if (!bus || std::find (buses.begin (), buses.end (), bus) != buses.end ())
		return;
	bus->addRef ();
	buses.push_back (bus);
	if (std::vector<KpxOpBus*>* list = deviceListOf (bus))
		list->push_back (bus);
	redrawMixerWindow ();
}

void KPXBusCollection::removeBus (KpxOpBus* bus)
{
	if (!bus)
		return;
	// A bus leaves the mixer only once nothing sends into it any more.
	KpxOpBus::detachRoutingToBus (bus);
	// The device list goes first: deviceListOf reads the bus, and the release below may be the
	// last one.
	if (std::vector<KpxOpBus*>* list = deviceListOf (bus))
		list->erase (std::remove (list->begin (), list->end (), bus), list->end ());
	auto at = std::find (buses.begin (), buses.end (), bus);
	// The reference is given back only if the collection held one. For a bus that was not added,
	// the routings are still detached.
	if (at != buses.end ())
	{
		buses.erase (at);
		bus->release ();
	}
	redrawMixerWindow ();
}

void KPXBusCollection::removeBusById (int32 id)
{
	if (KpxOpBus* bus = findBus (id))
		removeBus (bus);
}

void KPXBusCollection::removeAll ()
{
	// The lists are emptied before the first release, so code run by a bus going away finds an
	// empty collection. Unlike removeBus, this detaches no routings and redraws nothing.
	std::vector<KpxOpBus*> held;
	held.swap (buses);
	inputBuses.clear ();
	outputBuses.clear ();
	for (KpxOpBus* bus : held)
		bus->release ();
}

KpxOpBus* KPXBusCollection::getBusAt (int32 index) const
{
	return index >= 0 && index < countAll () ? buses[index] : nullptr;
}

int32 KPXBusCollection::countBuses (int32 kindMask) const
{
	if (const std::vector<KpxOpBus*>* list = deviceList (kindMask))
		return static_cast<int32> (list->size ());
	return static_cast<int32> (std::count_if (buses.begin (), buses.end (),
	                                          [kindMask] (const KpxOpBus* bus) { return inMask (kindMask, bus); }));
}

int32 KPXBusCollection::getBusIdAt (int32 kindMask, int32 n) const
{
	const KpxOpBus* bus = getBusOfKindAt (kindMask, n);
	return bus ? bus->getBusId () : 0;
}

KpxOpBus* KPXBusCollection::getBusOfKindAt (int32 kindMask, int32 n) const
{
	if (n < 0)
		return nullptr;
	// This counts in the order added, not the user's order. With inputs A and B and B moved to
	// place 0, n = 0 still gives A, while indexOfBus gives 0 for B.
	for (KpxOpBus* bus : buses)
		if (inMask (kindMask, bus) && n-- == 0)
			return bus;
	return nullptr;
}

KpxOpBus* KPXBusCollection::findBus (int32 id) const
{
	// IDs are unique: which pass finds one does not matter.
	for (KpxOpBus* bus : buses)
		if (bus->getBusId () == id)
			return bus;
	for (KpxOpBus* bus : buses)
		for (int32 i = 0; i < bus->getChildBusCount (); i++)
			if (KpxOpBus* child = bus->getChildBus (i); child && child->getBusId () == id)
				return child;
	return nullptr;
}

KpxOpBus* KPXBusCollection::findBusByName (int32 kindMask, const char8* name) const
{
	if (!name)
		return nullptr;
	auto named = [name] (KpxOpBus* bus) { return bus && bus->getName ().compare (ConstString (name)) == 0; };
	if (const std::vector<KpxOpBus*>* list = deviceList (kindMask))
	{
		for (KpxOpBus* bus : *list)
			if (named (bus))
				return bus;
		return nullptr;
	}
	for (KpxOpBus* bus : buses)
		if (inMask (kindMask, bus) && named (bus))
			return bus;
	return nullptr;
}

int32 KPXBusCollection::indexOfBus (KpxOpBus* bus) const
{
	if (!bus)
		return 0;
	if (bus->getBusType () == KpxBusType::kDeviceInput || bus->getBusType () == KpxBusType::kDeviceOutput)
	{
		const std::vector<KpxOpBus*>& list =
		    bus->getBusType () == KpxBusType::kDeviceInput ? inputBuses : outputBuses;
		auto at = std::find (list.begin (), list.end (), bus);
		return at == list.end () ? -1 : static_cast<int32> (at - list.begin ());
	}
	int32 before = 0;
	for (KpxOpBus* other : buses)
	{
		if (other == bus)
			break;
		if (other->getBusType () == bus->getBusType ())
			before++;
	}
	return before;
}

bool KPXBusCollection::moveBus (KpxOpBus* bus, int32 position)
{
	std::vector<KpxOpBus*>* list = bus ? deviceListOf (bus) : nullptr;
	auto at = list ? std::find (list->begin (), list->end (), bus) : std::vector<KpxOpBus*>::iterator ();
	if (!list || at == list->end ())
		return false;
	if (at - list->begin () == position)
		return true;
	// The bus is taken out first, so the position is its final index. Moving A in A, B, C to 2
	// leaves B, C and inserts at the end: B, C, A.
	list->erase (at);
	if (position < 0 || position > static_cast<int32> (list->size ()))
		list->push_back (bus);
	else
		list->insert (list->begin () + position, bus);
	return true;
}

String* KPXBusCollection::getBusName (int32 id, String& name) const
{
	KpxOpBus* bus = findBus (id);
	if (!bus)
		return nullptr;
	name.assign (bus->getName ());
	return &name;
}

int32 KPXBusCollection::getBusUsage (KpxOpBus* bus)
{
	KpxProcessUnit* unit = bus ? bus->findProcessUnit () : nullptr;
	if (!unit)
		return 0;
	int32 usage = 0;
	if (auto* channel = FCast<KpxProcessChannel> (unit))
		if (KPXChannel* owner = KPXChannel::ownerOf (channel); owner && !owner->hasEmptySlotRacks ())
			usage |= kHasSettings;
	if (unit->getInputUnitCount () > 0)
	{
		KpxProcessUnit* first = unit->getInputUnit (0);
		// A device output unit counts as connected only if its first input unit has inputs itself;
		// other units need just one input unit.
		if (!FCast<KpxProcessTiroxOutputs> (unit) || (first && first->getInputUnitCount () > 0))
			usage |= kConnected;
	}
	for (int32 i = 0; i < unit->getOutputUnitCount (); i++)
		if (auto* recorder = FCast<KpxProcessRecorder> (unit->getOutputUnit (i)))
			if (recorder->getOutputUnitCount () > 0)
			{
				usage |= kRecorded;
				break;
			}
	return usage;
}

bool KPXBusCollection::confirmBusRemoval (KpxOpBus* bus, bool* yesToAll)
{
	const int32 usage = getBusUsage (bus);
	if (usage == 0 || (yesToAll && *yesToAll))
		return true;
	String busName (bus->getName ());
	String displayName (busName);
	KpxProcessNode* parent = bus->getParent ();
	const bool named = parent && !FCast<KpxOpTiroxBus> (bus);
	if (named)
		displayName.formatWide (u"%s - %s", String (bus->getName ()).text16 (), String (parent->getName ()).text16 ());
	String message;
	if ((usage & (kRecorded | kConnected)) == 0)
	{
		// A bus with a parent that has only settings goes without a question.
		if (named)
			return true;
		message.formatWide (getTranslatedLiteral ("Bus '%s' has settings you might want to keep! Delete anyway?"),
		                    busName.text16 ());
	}
	else
		message.formatWide (getTranslatedLiteral ("Bus '%s' is used in your project! Delete anyway?"),
		                    displayName.text16 ());
	const int32 answer = runAlert (message.text16 (), getTranslatedLiteral ("Yes"), getTranslatedLiteral ("No"),
	                               yesToAll ? getTranslatedLiteral ("Yes to All") : nullptr);
	if (answer == 3 && yesToAll)
		*yesToAll = true;
	// 1 is Yes and 3 is Yes to All; every other answer keeps the bus.
	return answer == 1 || answer == 3;
}
