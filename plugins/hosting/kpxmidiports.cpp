#include "plugins/hosting/kpxmidiports.h"

#include "plugins/sdk/kpxinterfaces.h"

#include <algorithm>

#include "core/classfactory.h"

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
