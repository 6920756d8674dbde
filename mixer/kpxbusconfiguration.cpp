// The mixer's bus configuration: input and output bus channels made from a
// name and a speaker arrangement (within the edition's pin limits, under
// unique names, one child bus per speaker, connected to the device layer's
// first device), the default input and output buses, child buses, and the
// stored form of one direction's buses, reapplied by port ID.
//
// Main thread; every change of buses and channels inside a graph edit.
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxiochannel.h"
#include "engine/record/kpxoprecorder.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "devices/ports/pportregistry.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <cstring>

namespace {

// Input and output channels draw their numbers from one counter and add a base for the direction:
// counter value 3 gives 10003 for an input and 20003 for an output. The two ranges stay apart
// while the counter is below 10000.
constexpr int32 kInputNumberBase = 10000;
constexpr int32 kOutputNumberBase = 20000;
// The end, itself not tried, of the number-by-number search that closes makeUniqueBusName.
constexpr int32 kNameNumberLimit = 1000000000;

/** The arrangement a stored bus set names for a channel of the direction. */
void channelArrangement (KPXChannel* channel, bool inputs, ASpeakerArrangement& out)
{
	inputs ? channel->getInputArrangement (out) : channel->getOutputArrangement (out);
}

/** The device-side bus of a bus channel (inputs: the input bus). */
KpxOpTiroxBus* deviceSideBus (KPXChannel* channel, bool inputs)
{
	return FCast<KpxOpTiroxBus> (inputs ? channel->getInputBus () : channel->getOutputBus ());
}

/** The arrangement of a child bus as stored: an input's output side, an
 * output's input side. */
const ASpeakerArrangement* childArrangement (KpxOpBus* child, bool inputs)
{
	return inputs ? child->getOutputConnection (0) : child->getInputConnection (0);
}

int32 speakerCount (const ASpeakerArrangement* arrangement)
{
	// A missing arrangement counts as no speakers, so a child bus without one fails the tests for
	// more than one speaker and is neither stored nor matched.
	return arrangement ? arrangement->countSpeakers () : 0;
}

/** A stored name as 16-bit text into the string. */
void readName (FAttributes& set, String& name)
{
	// Emptied first, so that a set without a name gives an empty text and not what the string held
	// before. The 8-bit value is read only when there is no 16-bit one.
	name.assign (u"");
	if (const char16* text = set.getValueText16 ("BusName"))
		name.assign (text);
	else if (const char8* narrow = set.getValueText8 ("BusName"))
		name.assign (narrow);
}

/** The port a stored connection names; null when none is found. */
PPort* findStoredPort (FAttributes& connection, bool inputs)
{
	// Two stored forms are read. A PortId decides alone: when it is there but leads to no port,
	// the device name and port index are not tried.
	String id;
	if (connection.getString ("PortId", id))
	{
		// Only a port path can name a port: any other text finds nothing.
		if (!isPortPath (id))
			return nullptr;
		id.toMultiByte ();
		return PPortRegistry::instance ()->findPortByID (id);
	}
	const char8* deviceName = connection.getValueText8 ("AudioDevice");
	int32 portIndex = -1;
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!deviceName || !manager || !connection.getInt32 ("PortIndex", portIndex) || portIndex < 0)
		return nullptr;
	PTiroxDevice* device = manager->findDeviceByName (deviceName);
	if (!device)
		return nullptr;
	// Seen from the device the direction turns round: an input bus takes its signal from a device
	// output, and an output bus feeds a device input.
	return inputs ? device->getOutput (portIndex) : device->getInput (portIndex);
}

} // namespace

//------------------------------------------------------------------------
// Names and limits
//------------------------------------------------------------------------

bool KPXMixerDevice::makeUniqueBusName (String& name, int32 kindBit, KpxOpBus* parent)
{
	// A name has to differ only from its neighbours: the children of the parent if one is given,
	// or else the top-level buses of the same kind. kindBit is compared with the bus type as a
	// plain kind number, not as a mask, and is not read when there is a parent.
	std::vector<String> taken;
	if (parent)
	{
		for (int32 i = 0; i < parent->getChildBusCount (); i++)
			if (KpxOpBus* child = parent->getChildBus (i))
				taken.emplace_back (child->getName ());
	}
	else
	{
		for (int32 i = 0; i < busCollection.countAll (); i++)
			if (KpxOpBus* bus = busCollection.getBusAt (i); bus && bus->getBusType () == kindBit)
				taken.emplace_back (bus->getName ());
	}
	auto isTaken = [&taken] (const String& candidate) {
		for (const String& other : taken)
			if (other.compare (candidate) == 0)
				return true;
		return false;
	};
	if (!isTaken (name))
		return true;
	// The first number free, found in one pass over the names: the names
	// that read as the name, a space and a number in the candidates' form
	// mark that number, each checked equal to its candidate (a pass per
	// number tried made 256 input buses of one name cost 2.8 million
	// comparisons, a third of the time the mixer took to make them).
	String wide (name);
	// The names are indexed by 16-bit unit below, so the length must come from the wide form as
	// well.
	wide.toWideString ();
	const int32 nameLength = wide.length ();
	// Slots 2 to count + 2 are one more than there are names, and a name marks one slot at most,
	// so one is sure to stay free. With "In", "In 2" and "In 4" taken there are 6 slots, 2 and 4
	// get marked, and the result is "In 3".
	std::vector<uint8> used (taken.size () + 3, 0);
	for (const String& other : taken)
	{
		String otherWide (other);
		otherWide.toWideString ();
		const int32 length = otherWide.length ();
		const char16* text = otherWide.text16 ();
		// A cheap filter by position: behind the name's length there must be a space and at least
		// one more character, which may not be a zero because " %d" writes no leading zeros.
		// Whether the text before the space is the name itself is left to the compare below.
		if (length < nameLength + 2 || !text || text[nameLength] != u' ' || text[nameLength + 1] == u'0')
			continue;
		int64 number = 0;
		int32 i = nameLength + 1;
		// Reading stops once the number reaches the slot count, so a long row of digits cannot
		// overflow. Such a number may be ignored, since a free slot lies below it.
		for (; i < length && text[i] >= u'0' && text[i] <= u'9' && number < int64 (used.size ()); i++)
			number = number * 10 + (text[i] - u'0');
		// Text behind the digits, as in "In 2b", leaves i short of the length. 1 is ruled out
		// because numbering starts at 2.
		if (i != length || number < 2 || number >= int64 (used.size ()))
			continue;
		String candidate (name);
		String suffix;
		suffix.format (" %d", int32 (number));
		candidate.append (suffix);
		if (other.compare (candidate) == 0)
			used[size_t (number)] = 1;
	}
	for (size_t n = 2; n < used.size (); n++)
	{
		if (used[n])
			continue;
		String candidate (name);
		String suffix;
		suffix.format (" %d", int32 (n));
		candidate.append (suffix);
		if (isTaken (candidate))
			break; // not in the form read above: every number in turn
		name.assign (candidate);
		return true;
	}
	// The slow way, reached when a candidate from a free slot still compared equal to a taken
	// name. Each number costs a search through all the names.
	for (int32 n = 2; n < kNameNumberLimit; n++)
	{
		String candidate (name);
		String suffix;
		suffix.format (" %d", n);
		candidate.append (suffix);
		if (!isTaken (candidate))
		{
			name.assign (candidate);
			return true;
		}
	}
	return false;
}

//------------------------------------------------------------------------
// Bus channels
//------------------------------------------------------------------------

void KPXMixerDevice::joinBusChannel (KPXChannel* channel)
{
	// The mixer takes over the creation reference.
	addChannel (channel, kInsertByOrder);
}

KpxOpTiroxBus* KPXMixerDevice::createInputBusOfType (const char16* name, int32 arrangementType, bool connectDefault)
{
	ASpeakerArrangement arrangement (arrangementType);
	return createInputBus (name, arrangement, connectDefault);
}

void KPXMixerDevice::reserveInputRings (int32 count, int32 arrangementType)
{
	// The rings are reserved for the process root's sample rate and block size, so without a root
	// there is nothing to go by. An arrangement without speakers still counts as one channel.
	if (!processRoot || count <= 0)
		return;
	ASpeakerArrangement arrangement (arrangementType);
	KpxOpRecorder::reserveRings (count, std::max (arrangement.countSpeakers (), 1), processRoot->getSampleRate (),
	                             processRoot->getBlockSize ());
}

KpxOpTiroxBus* KPXMixerDevice::createOutputBusOfType (const char16* name, int32 arrangementType, bool connectDefault)
{
	ASpeakerArrangement arrangement (arrangementType);
	return createOutputBus (name, arrangement, connectDefault);
}

KpxOpTiroxBus* KPXMixerDevice::createInputBus (const char16* name, const ASpeakerArrangement& arrangement,
                                               bool connectDefault)
{
	return createBusChannel (true, name, arrangement, connectDefault);
}

KpxOpTiroxBus* KPXMixerDevice::createOutputBus (const char16* name, const ASpeakerArrangement& arrangement,
                                                bool connectDefault)
{
	return createBusChannel (false, name, arrangement, connectDefault);
}

KpxOpTiroxBus* KPXMixerDevice::createBusChannel (bool input, const char16* name,
                                                 const ASpeakerArrangement& arrangement, bool connectDefault)
{
	// The limit holds for all buses of the direction together. With 7 pins in use and a limit of
	// 8, a stereo bus would come to 9 and is refused with null. The test stands before anything is
	// created, so a refusal leaves the mixer as it was, and the 64-bit sum cannot overflow.
	const int32 limit = KpxEditionFeatures::getPinLimit (input ? "kMaxTiroxInputPins" : "kMaxTiroxOutputPins");
	const int32 inUse = input ? countInputDevicePins () : countOutputDevicePins ();
	if (static_cast<int64> (inUse) + arrangement.countSpeakers () > limit)
		return nullptr;
	String unique (name ? name : u"");
	// Names are compared within one direction, so an input and an output may share one.
	makeUniqueBusName (unique, input ? KpxBusType::kDeviceInput : KpxBusType::kDeviceOutput, nullptr);
	unique.toWideString ();
	const int32 number = KPXIOChannelBase::nextChannelNumber ();
	KPXChannel* channel = nullptr;
	if (input)
		channel = new KPXInputChannel (nullptr, unique.text16 (), nullptr, kInputNumberBase + number, true);
	else
		channel = new KPXOutputChannel (unique.text16 (), nullptr, kOutputNumberBase + number, nullptr, true);
	const String narrowName (unique.text16 ());

	KpxOpTiroxBus* deviceBus = nullptr;
	// This edit stays open until the channel has joined the mixer, so that naming, shaping and
	// joining fall into one change of the graph. The child buses and the connection follow in
	// edits of their own.
	if (processRoot)
		processRoot->beginGraphEdit ();
	if (input)
	{
		// An input channel has the device bus in front and a recorder bus behind. The device bus
		// is what the caller gets back; the recorder is what becomes the default input bus.
		if (auto* bus = FCast<KpxOpTiroxInputBus> (channel->getInputBus ()))
		{
			// The channel is handed the very bus it already has. The local reference keeps that
			// bus alive throughout, whatever the channel does with its old reference on the way.
			IPtr<KpxOpBus> held = sharePtr (static_cast<KpxOpBus*> (bus));
			bus->setName (narrowName);
			bus->applyArrangements (arrangement, arrangement);
			channel->replaceInputBus (bus);
			deviceBus = bus;
		}
		if (auto* recorder = FCast<KpxOpRecorder> (channel->getOutputBus ()))
		{
			IPtr<KpxOpBus> held = sharePtr (static_cast<KpxOpBus*> (recorder));
			recorder->setName (narrowName);
			recorder->applyArrangements (arrangement, arrangement);
			channel->setOutputBus (recorder);
			if (!defaultInputBus)
				setDefaultInputBus (recorder);
		}
	}
	else
	{
		// Outputs are the mirror image: the device bus is behind, and the plain bus in front is
		// the one kept as the default output bus.
		if (KpxOpBus* bus = channel->getInputBus ())
		{
			IPtr<KpxOpBus> held = sharePtr (bus);
			bus->setName (narrowName);
			bus->applyArrangements (arrangement, arrangement);
			channel->replaceInputBus (bus);
		}
		if (auto* bus = FCast<KpxOpTiroxOutputBus> (channel->getOutputBus ()))
		{
			IPtr<KpxOpBus> held = sharePtr (static_cast<KpxOpBus*> (bus));
			bus->setName (narrowName);
			bus->applyArrangements (arrangement, arrangement);
			channel->setOutputBus (bus);
			deviceBus = bus;
		}
	}
	joinBusChannel (channel);
	if (processRoot)
		processRoot->markGraphChanged ();

	// One child bus per speaker: every output, inputs of two speakers or more.
	if (deviceBus && (!input || arrangement.countSpeakers () >= 2))
	{
		if (processRoot)
			processRoot->beginGraphEdit ();
		// Child i takes the name and type of speaker i. A stereo output gets two children, a mono
		// output one and a mono input none. On inputs the ID of each child is then moved up by
		// kFamilyStep.
		for (int32 i = 0; i < arrangement.countSpeakers (); i++)
		{
			String speakerName;
			if (ASpeakerProperty* speaker = arrangement.getSpeaker (i))
				speaker->getName (speakerName);
			ASpeakerArrangement one;
			one.addSpeaker (arrangement.getSpeakerType (i));
			if (KpxOpChildBus* child = deviceBus->createChildBus (speakerName.text8 (), one); child && input)
				child->setBusId (child->getBusId () + KpxOpBus::kFamilyStep);
		}
		if (processRoot)
			processRoot->markGraphChanged ();
	}
	if (connectDefault && deviceBus)
	{
		// Only the manager's first device is considered. Without a manager or a device the bus is
		// still made and stays unconnected.
		PTiroxManager* manager = PTiroxManager::instance ();
		if (PDevice* device = manager ? manager->getDeviceAt (0) : nullptr)
		{
			if (processRoot)
				processRoot->beginGraphEdit ();
			deviceBus->connectToDevice (device);
			if (processRoot)
				processRoot->markGraphChanged ();
		}
	}
	// The notices go out after the last edit is closed, when the channel, its child buses and its
	// connection are in place.
	routingTarget.notifyChanged (1);
	// The first output made becomes the default, by the input side of its channel and not by the
	// device bus returned here. getDefaultOutputBus and storeBusConfiguration go by the same side.
	if (!input && !defaultOutputBus)
		setDefaultOutputBus (channel->getInputBus ());
	postChange (input ? kInputBusesChanged : kOutputBusesChanged);
	return deviceBus;
}

KpxOpChildBus* KPXMixerDevice::addChildBus (KPXChannel* channel, const char16* name,
                                            const ASpeakerArrangement& arrangement)
{
	if (!channel || !name)
		return nullptr;
	// Output channels get the child on their output bus, all other kinds on their input bus.
	KpxOpBus* bus = channel->getKind () == KPXChannel::kOutputChannel ? channel->getOutputBus () : channel->getInputBus ();
	if (!bus)
		return nullptr;
	String unique (name);
	// With a parent given, only the names of its children count and the kind is not read, hence
	// the 0.
	makeUniqueBusName (unique, 0, bus);
	const String narrow (unique);
	if (processRoot)
		processRoot->beginGraphEdit ();
	KpxOpChildBus* child = bus->createChildBus (narrow.text8 (), arrangement);
	const int32 kind = channel->getKind ();
	// On group and effect channels the unit that belongs to the bus refreshes its buffers once the
	// child exists, still within the same edit.
	if (child && (kind == KPXChannel::kGroupChannel || kind == KPXChannel::kEffectChannel))
		if (KpxProcessUnit* unit = bus->findProcessUnit ())
			unit->refreshBuffers ();
	if (processRoot)
		processRoot->markGraphChanged ();
	routingTarget.notifyChanged (1);
	return child;
}

//------------------------------------------------------------------------
// Default buses
//------------------------------------------------------------------------

KpxOpBus* KPXMixerDevice::getDefaultOutputBus (bool createIfMissing)
{
	// The search below runs only while no default is set. What it finds is stored, so the next
	// call returns here.
	if (defaultOutputBus)
		return defaultOutputBus.get ();
	KpxOpBus* found = nullptr;
	for (KPXChannel* channel : kindLists[KPXChannel::kOutputChannel - 1])
	{
		// The first output channel is only the fallback; the first stereo one replaces it and ends
		// the walk. Of a mono, a quad and a stereo output the stereo one is taken; without it, the
		// mono one.
		if (!found)
			found = channel->getInputBus ();
		ASpeakerArrangement shape;
		channel->getOutputArrangement (shape);
		if (shape.getType () == ASpeakerArrangement::kStereo)
		{
			found = channel->getInputBus ();
			break;
		}
	}
	if (!found && createIfMissing)
	{
		// The create call returns the device side, so the bus wanted here is fetched through the
		// first output channel. If the pin limit refuses the new bus there may be no such channel,
		// and the result is null.
		createOutputBusOfType (u"Stereo Out", ASpeakerArrangement::kStereo, true);
		if (KPXChannel* first = getOutputChannel (0))
			found = first->getInputBus ();
	}
	setDefaultOutputBus (found);
	return found;
}

KpxOpBus* KPXMixerDevice::getDefaultInputBus (bool createIfMissing)
{
	if (defaultInputBus)
		return defaultInputBus.get ();
	KpxOpBus* found = nullptr;
	for (KPXChannel* channel : kindLists[KPXChannel::kInputChannel - 1])
	{
		// A channel counts only if its output bus is a recorder. One without is passed over even
		// when it is stereo.
		auto* recorder = FCast<KpxOpRecorder> (channel->getOutputBus ());
		if (!found && recorder)
			found = recorder;
		ASpeakerArrangement shape;
		channel->getInputArrangement (shape);
		if (recorder && shape.getType () == ASpeakerArrangement::kStereo)
		{
			found = recorder;
			break;
		}
	}
	if (!found && createIfMissing)
	{
		createInputBusOfType (u"Stereo In", ASpeakerArrangement::kStereo, true);
		if (KPXChannel* first = getInputChannel (0))
			found = FCast<KpxOpRecorder> (first->getOutputBus ());
	}
	setDefaultInputBus (found);
	return found;
}

KpxOpBus* KPXMixerDevice::getMainOutputBus () const
{
	if (defaultOutputBus)
		return defaultOutputBus.get ();
	// Without a default the first bus of kind kOutput in collection order answers. Nothing is
	// created or stored, unlike in getDefaultOutputBus.
	for (int32 i = 0; i < busCollection.countAll (); i++)
		if (KpxOpBus* bus = busCollection.getBusAt (i); bus && bus->getBusType () == KpxBusType::kOutput)
			return bus;
	return nullptr;
}

//------------------------------------------------------------------------
// The stored form
//------------------------------------------------------------------------

bool KPXMixerDevice::storeBusConfiguration (FAttributes& attributes, bool inputs)
{
	const std::vector<KPXChannel*>& list = kindLists[(inputs ? KPXChannel::kInputChannel : KPXChannel::kOutputChannel) - 1];
	// The place in the list of the channel that owns the default bus. It stays 0 when no channel
	// matches, which names the first set.
	int32 defaultIndex = 0;
	for (size_t index = 0; index < list.size (); index++)
	{
		KPXChannel* channel = list[index];
		if (inputs ? (defaultInputBus && channel->getOutputBus () == defaultInputBus)
		           : (defaultOutputBus && channel->getInputBus () == defaultOutputBus))
			defaultIndex = static_cast<int32> (index);
		ASpeakerArrangement shape;
		channelArrangement (channel, inputs, shape);
		auto set = adoptPtr (new FAttributes);
		set->setText16 ("BusName", channel->getDisplayName ().text16 ());
		set->setInt ("SpeakerArr", shape.getType ());
		if (KpxOpTiroxBus* bus = deviceSideBus (channel, inputs))
		{
			// Pins and speakers pair up by index. Pins beyond the last speaker, and pins without a
			// port that gives an ID, are left out, so the stored list can have gaps. Each
			// connection therefore names its speaker type and not its pin.
			for (int32 pin = 0; pin < bus->getPinCount (); pin++)
			{
				KpxTiroxBusPin* pinPort = bus->getPin (pin);
				PPort* port = pinPort ? pinPort->getConnection (0) : nullptr;
				PPortID id;
				if (pin >= shape.countSpeakers () || !port || !port->getPortID (id))
					continue;
				auto connection = adoptPtr (new FAttributes);
				connection->setText16 ("PortId", String (id.text8 ()).text16 ());
				connection->setInt ("Speaker", shape.getSpeakerType (pin));
				set->addSubAttributes ("Connections", connection.detach ());
			}
			for (int32 i = 0; i < bus->getChildBusCount (); i++)
			{
				KpxOpBus* child = bus->getChildBus (i);
				const ASpeakerArrangement* childShape = child ? childArrangement (child, inputs) : nullptr;
				// One-speaker children are not stored: createBusChannel makes them anew from the
				// arrangement.
				if (speakerCount (childShape) <= 1)
					continue;
				auto childSet = adoptPtr (new FAttributes);
				childSet->setText16 ("BusName", String (child->getName ()).text16 ());
				childSet->setInt ("SpeakerArr", childShape->getType ());
				set->addSubAttributes ("ChildBusses", childSet.detach ());
			}
		}
		// detach passes the reference on to the parent set, so the local pointer does not release
		// it.
		attributes.addSubAttributes ("Busses", set.detach ());
	}
	attributes.setInt ("Default Bus Index", defaultIndex);
	return true;
}

bool KPXMixerDevice::applyBusConfiguration (FAttributes& attributes, bool inputs, bool keepExisting)
{
	const int32 kind = inputs ? KPXChannel::kInputChannel : KPXChannel::kOutputChannel;
	// One outer edit spans the whole set of buses. The create calls below open and close edits of
	// their own inside it.
	if (processRoot)
		processRoot->beginGraphEdit ();
	// The former value is kept and put back at the end, so a call made during a load leaves the
	// flag on.
	const bool wasLoading = std::exchange (loading, true);
	// The sets are walked by a cursor held in the attributes, so it is set back in case they have
	// been read before.
	attributes.resetCursors ();

	// A copy with references of its own: removing and creating channels changes kindLists, and a
	// removed channel has to stay valid until the loop is done with it.
	std::vector<IPtr<KPXChannel>> candidates;
	for (KPXChannel* channel : kindLists[kind - 1])
		candidates.push_back (sharePtr (channel));
	if (!keepExisting)
	{
		for (IPtr<KPXChannel>& channel : candidates)
			removeChannel (channel.get ());
		candidates.clear ();
	}

	int32 defaultIndex = 0;
	attributes.getInt32 ("Default Bus Index", defaultIndex);
	// Counted up for each set before any can be skipped, so it stays the index that was stored. If
	// the set at 1 has no arrangement, the one after it is still 2 and can match a default index
	// of 2.
	int32 position = -1;
	while (auto set = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("Busses")))
	{
		position++;
		String name;
		readName (*set, name);
		int32 type = 0;
		if (!set->getInt32 ("SpeakerArr", type))
			continue;
		ASpeakerArrangement shape;
		shape.setType (type);

		auto descriptor = adoptPtr (new Kpx::BusDescriptor);
		descriptor->setArrangementFrom (shape);
		while (auto connection = IPtr<FAttributes>::adopt (set->nextSubAttributes ("Connections")))
		{
			int32 speaker = 0;
			if (!connection->getInt32 ("Speaker", speaker))
				continue;
			// A port that is not found is left out of the descriptor; the bus itself is still set
			// up.
			if (PPort* port = findStoredPort (*connection, inputs))
			{
				ASpeakerArrangement one;
				one.addSpeaker (speaker);
				descriptor->attachBySpeaker (one, static_cast<IPort*> (port));
			}
		}

		KPXChannel* channel = nullptr;
		// Channels are reused by arrangement, not by name. A match leaves the candidates, so no
		// second set can claim it: with two stereo outputs A and B, the first stereo set takes A
		// and the next one B.
		for (auto it = candidates.begin (); it != candidates.end (); ++it)
		{
			ASpeakerArrangement existing;
			channelArrangement (it->get (), inputs, existing);
			if (existing.equals (shape))
			{
				channel = it->get ();
				candidates.erase (it);
				break;
			}
		}
		if (!channel)
		{
			// Made without the default connection, since the stored ports are applied through the
			// descriptor below. A refused bus, for example for lack of pins, skips this set and
			// the walk goes on.
			KpxOpTiroxBus* created = inputs ? createInputBusOfType (name.text16 (), type, false)
			                                : createOutputBusOfType (name.text16 (), type, false);
			if (!created)
				continue;
			// The create call returns the bus and not its channel, so the owner is looked up by
			// its device side.
			for (KPXChannel* owner : kindLists[kind - 1])
				if (deviceSideBus (owner, inputs) == created)
					channel = owner;
			if (channel && position == defaultIndex)
			{
				if (inputs)
					setDefaultInputBus (channel->getOutputBus ());
				else
					setDefaultOutputBus (channel->getInputBus ());
			}
		}
		if (!channel)
			continue;
		// Reused and new channels both get the stored name. A new one may have been numbered by
		// makeUniqueBusName, because old channels that are not yet removed still hold their names.
		name.toWideString ();
		channel->setDisplayName (name.text16 ());
		KpxOpTiroxBus* bus = deviceSideBus (channel, inputs);
		if (!bus)
			continue;
		bool changed = bus->applyArrangement (descriptor.get ());

		// Child buses of two speakers or more: equal ones stay, the rest are
		// added, and those no set names go.
		std::vector<KpxOpChildBus*> children;
		// Gathered before anything changes, so the removal at the end does not alter the list
		// being walked. One-speaker children stay out of it and are therefore not removed here.
		for (int32 i = 0; i < bus->getChildBusCount (); i++)
			if (KpxOpChildBus* child = bus->getChildBus (i); child && speakerCount (childArrangement (child, inputs)) > 1)
				children.push_back (child);
		while (auto childSet = IPtr<FAttributes>::adopt (set->nextSubAttributes ("ChildBusses")))
		{
			int32 childType = 0;
			if (!childSet->getInt32 ("SpeakerArr", childType))
				continue;
			ASpeakerArrangement childShape;
			childShape.setType (childType);
			String childName;
			readName (*childSet, childName);
			const String narrow (childName);
			auto kept = std::find_if (children.begin (), children.end (), [&] (KpxOpChildBus* child) {
				const ASpeakerArrangement* existing = childArrangement (child, inputs);
				return existing && existing->equals (childShape);
			});
			// A match may carry another name and is then renamed instead of being made anew.
			// Erasing it leaves in the list just the children to remove.
			if (kept != children.end ())
			{
				if ((*kept)->getName ().compare (narrow) != 0)
				{
					(*kept)->setName (narrow);
					changed = true;
				}
				children.erase (kept);
			}
			else if (bus->createChildBus (narrow.text8 (), childShape))
				changed = true;
		}
		for (KpxOpChildBus* leftOver : children)
		{
			removeChildBus (leftOver);
			changed = true;
		}
		// Posted once for each set that changed something, not once for the whole configuration.
		if (changed)
			postChange (inputs ? kInputBusesChanged : kOutputBusesChanged);
	}
	// What is left are channels no stored set has claimed. Without keepExisting the list is
	// already empty here.
	for (IPtr<KPXChannel>& channel : candidates)
		removeChannel (channel.get ());
	loading = wasLoading;
	if (processRoot)
		processRoot->markGraphChanged ();
	return true;
}

bool KPXMixerDevice::loadInputBusChannels (FArchive& archive)
{
	return loadBusChannels (archive, true);
}

bool KPXMixerDevice::loadOutputBusChannels (FArchive& archive)
{
	return loadBusChannels (archive, false);
}

bool KPXMixerDevice::loadBusChannels (FArchive& archive, bool inputs)
{
	int32 count = 0;
	// Every bus channel uses a pin at least: a count beyond the pin bound
	// cannot be one the mixer stored.
	if (!archive.getStream () || !archive.getStream ()->readInt32 (count) || count < 0 ||
	    count > KpxEditionFeatures::kMaxDevicePins)
		return false;
	for (int32 i = 0; i < count; i++)
	{
		const int32 number = KPXIOChannelBase::nextChannelNumber ();
		KPXChannel* channel = nullptr;
		if (inputs)
			channel = new KPXInputChannel (nullptr, nullptr, nullptr, kInputNumberBase + number, true);
		else
			channel = new KPXOutputChannel (nullptr, nullptr, kOutputNumberBase + number, nullptr, true);
		// Joining gives the creation reference to the mixer, so this second one keeps the channel
		// valid until its data has been read.
		channel->addRef ();
		joinBusChannel (channel);
		// The channel belongs to the mixer before it loads. A failure ends the loop, and the
		// channels joined up to then stay.
		const bool loaded = channel->load (archive);
		channel->release ();
		if (!loaded)
			return false;
	}
	return true;
}

//------------------------------------------------------------------------
// The channel manager's face
//------------------------------------------------------------------------

FUnknown* KPXMixerDevice::createIOBus (bool input, FUnknown* device, const char8* name, FUnknown* description)
{
	// Without a descriptor the bus is stereo. It is created unconnected, as the connection comes
	// from the descriptor or the device further down.
	auto* descriptor = Kpx::BusDescriptor::fromUnknown (description);
	ASpeakerArrangement shape (ASpeakerArrangement::kStereo);
	if (descriptor)
		descriptor->getArrangement (shape);
	const String wide (name ? name : "");
	KpxOpTiroxBus* bus = input ? createInputBus (String (wide).text16 (), shape, false)
	                           : createOutputBus (String (wide).text16 (), shape, false);
	if (!bus)
		return nullptr;
	KPXChannel* owner = nullptr;
	for (KPXChannel* channel : kindLists[(input ? KPXChannel::kInputChannel : KPXChannel::kOutputChannel) - 1])
		if (deviceSideBus (channel, input) == bus)
			owner = channel;
	if (!owner)
		return nullptr;
	{
		KpxProcessRoot* root = processRoot;
		if (root)
			root->beginGraphEdit ();
		// The descriptor goes first; the device is looked at only when there is none.
		if (descriptor)
			bus->applyArrangement (descriptor);
		else if (auto* pdevice = FCast<PDevice> (objectOfUnknown (device)))
			bus->connectToDevice (pdevice);
		if (root)
			root->markGraphChanged ();
	}
	// The cast down to KPXIOChannelBase is not checked at run time and relies on the input and
	// output lists holding only channels of that base. No reference is added for the caller.
	return static_cast<Kpx::IIOChannel*> (static_cast<KPXIOChannelBase*> (owner));
}
