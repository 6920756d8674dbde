#include "plugins/hosting/kpxmidiports.h"

#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "core/classfactory.h"
#include "midi/events/pmidievent.h"

#include <algorithm>

// Ports have two FUnknown bases: the records hand out the FObject.
MetaClass KpxMidiInput::metaClass (
    "KpxMidiInput", [] () -> FUnknown* { return static_cast<FObject*> (new KpxMidiInput); }, nullptr,
    &PMultiInput::metaClass, 0);
MetaClass KpxMidiOutput::metaClass (
    "KpxMidiOutput", [] () -> FUnknown* { return static_cast<FObject*> (new KpxMidiOutput); }, nullptr,
    &PMultiOutput::metaClass, 0);

KpxMidiEventRing::KpxMidiEventRing () : events (kCapacity)
{
}

KpxMidiEventRing::~KpxMidiEventRing () = default;

bool KpxMidiEventRing::push (const Kpx::Event& event)
{
	return events.write (event);
}

bool KpxMidiEventRing::pop (Kpx::Event& event)
{
	return events.read (&event, 1) == 1;
}

void KpxMidiEventRing::clear ()
{
	Kpx::Event dropped {};
	while (events.read (&dropped, 1) == 1)
	{
	}
}

KpxMidiInput::KpxMidiInput (const KpxMidiInput& other)
: PMultiInput (other), busIndex (other.busIndex), channelCount (other.channelCount), binding (other.binding),
  portFlags (other.portFlags), instrument (other.instrument),
  active (other.isActiveInput ())
{
}

bool KpxMidiInput::pushEvent (const Kpx::Event& event)
{
	return ring->push (event);
}

int32 KpxMidiInput::takeEvents (Kpx::IEventList& into, int32 samples)
{
	int32 taken = 0;
	Kpx::Event event {};
	while (ring->pop (event))
	{
		event.busIndex = busIndex;
		event.sampleOffset = std::clamp (event.sampleOffset, 0, std::max (samples - 1, 0));
		if (into.addEvent (event) != kResultOk)
			continue; // the list is full: the rest of this block's events go
		taken++;
	}
	return taken;
}

KpxMidiControllerTable::KpxMidiControllerTable ()
{
	for (int32 c = 0; c < kChannels; c++)
	{
		std::fill (std::begin (ids[c]), std::end (ids[c]), -1);
		programId[c] = -1;
		programSteps[c] = 0;
	}
}

bool KpxMidiControllerTable::isEmpty () const
{
	for (int32 c = 0; c < kChannels; c++)
	{
		if (programSteps[c] >= 1)
			return false;
		for (int32 id : ids[c])
			if (id >= 0)
				return false;
	}
	return true;
}

void KpxMidiInput::dropEvents ()
{
	ring->clear ();
	ControllerChange dropped {};
	while (changes->read (&dropped, 1) == 1)
	{
	}
}

void KpxMidiInput::setControllerTable (std::shared_ptr<const KpxMidiControllerTable> table)
{
	std::lock_guard<std::mutex> guard (controllersLock);
	controllers.swap (table); // the old table goes outside the lock
}

std::shared_ptr<const KpxMidiControllerTable> KpxMidiInput::getControllerTable () const
{
	std::lock_guard<std::mutex> guard (controllersLock);
	return controllers;
}

bool KpxMidiInput::pushControllerChange (int32 parameterId, double normalized)
{
	return parameterId >= 0 && changes->write ({parameterId, std::clamp (normalized, 0.0, 1.0)});
}

int32 KpxMidiInput::receiveEvent (FUnknown* event)
{
	CmObject* object = nullptr;
	if (!event || event->queryInterface (CmObject::iid, (void**)&object) != kResultOk || !object)
		return kEventIgnored;
	auto* midi = FCast<PMidiEvent> (object);
	object->release (); // the sender holds the event
	if (!midi)
		return kEventIgnored;
	const int32 type = midi->getType ();
	const int32 channel = midi->getChannel ();
	const int32 data1 = midi->getData1 () & 0x7F;
	const int32 data2 = midi->getData2 () & 0x7F;
	Kpx::Event out {};
	switch (type)
	{
		case 0x90:
		case 0x80:
			if (type == 0x90 && data2 > 0)
			{
				out.type = Kpx::Event::kNoteOnEvent;
				out.noteOn.channel = (int16)channel;
				out.noteOn.pitch = (int16)data1;
				out.noteOn.velocity = (float)data2 / 127.f;
				out.noteOn.noteId = -1;
			}
			else
			{
				out.type = Kpx::Event::kNoteOffEvent;
				out.noteOff.channel = (int16)channel;
				out.noteOff.pitch = (int16)data1;
				out.noteOff.velocity = type == 0x80 ? (float)data2 / 127.f : 0.f;
				out.noteOff.noteId = -1;
			}
			return pushEvent (out) ? kEventTaken : kEventIgnored;
		case 0xA0:
			out.type = Kpx::Event::kPolyPressureEvent;
			out.controller.channel = (int16)channel;
			out.controller.controller = (int16)data1;
			out.controller.value = (int16)data2;
			return pushEvent (out) ? kEventTaken : kEventIgnored;
		default: break;
	}
	std::shared_ptr<const KpxMidiControllerTable> table = getControllerTable ();
	if (!table || channel >= KpxMidiControllerTable::kChannels)
		return kEventIgnored;
	int32 id = -1;
	double value = 0;
	switch (type)
	{
		case 0xB0:
			id = table->ids[channel][data1];
			value = data2 / 127.0;
			break;
		case 0xD0:
			id = table->ids[channel][KpxMidiControllerTable::kChannelPressure];
			value = data1 / 127.0;
			break;
		case 0xE0:
			id = table->ids[channel][KpxMidiControllerTable::kPitchBend];
			value = (data1 | (data2 << 7)) / 16383.0;
			break;
		case 0xC0:
			// Program n of a list of steps + 1 programs; beyond the list: none.
			if (table->programSteps[channel] >= 1 && data1 <= table->programSteps[channel])
			{
				id = table->programId[channel];
				value = (double)data1 / table->programSteps[channel];
			}
			break;
		default: break;
	}
	return id >= 0 && pushControllerChange (id, value) ? kEventTaken : kEventIgnored;
}

int32 KpxMidiInput::takeControllerChanges (KpxParameterChanges& into)
{
	int32 taken = 0;
	ControllerChange change {};
	while (changes->read (&change, 1) == 1)
	{
		int32 index = 0;
		Kpx::IParamValueQueue* queue = into.findOrAdd ((Kpx::ParamID)change.id, index);
		if (!queue)
			continue; // no room: the change is dropped with the block
		// All at the block's start, in order: the last one is the value.
		int32 point = 0;
		queue->addPoint (0, change.value, point);
		taken++;
	}
	return taken;
}

KpxMidiOutput::KpxMidiOutput (const KpxMidiOutput& other)
: PMultiOutput (other), busIndex (other.busIndex), channelCount (other.channelCount)
{
}

KpxMidiInput::KpxMidiInput (CmObject* device, const char8* name, int32 index, int32 channels, bool instrument)
: PMultiInput (device, name), busIndex (index), channelCount (channels > 0 ? channels : 16), instrument (instrument)
{
}

KpxMidiOutput::KpxMidiOutput (CmObject* device, const char8* name, int32 index, int32 channels)
: PMultiOutput (device, name), busIndex (index), channelCount (channels > 0 ? channels : 16)
{
}
