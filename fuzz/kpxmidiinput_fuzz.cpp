// MIDI messages from a connected MIDI port into a hosted plug-in's MIDI input
// (notes, pressure, controllers, pitch bend, program changes and whatever
// else the wire brings), taken into a block's events and parameter changes
// the way the audio thread takes them. Every change must name a parameter
// the table assigns and lie in 0..1; every event must sit inside the block.
//
// Messages whose status ends in 0xF take the next byte as their time (in
// samples after the block clock's start); every 64 messages a transport
// stop flushes.
//
// Input: one mode byte (bit 0: every controller of every channel assigned,
// to the parameter of its number; bits 1-3: program steps of every channel,
// 0 for none), then messages of three bytes (status, data 1, data 2).
#include "fuzztarget.h"

#include "core/iptr.h"
#include "midi/events/pmidievent.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/sdk/kpxinterfaces.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace kpxmidiinput_fuzz {

constexpr int32 kBlock = 64;
constexpr int32 kProgramParameter = 1000;

void takeBlock (KpxMidiInput& port, const KpxMidiControllerTable& table, KpxEventList& events,
                KpxParameterChanges& changes)
{
	events.clear ();
	changes.clear ();
	port.takeEvents (events, kBlock);
	port.takeControllerChanges (changes);
	for (int32 i = 0; i < events.getEventCount (); i++)
	{
		Kpx::Event event {};
		if (events.getEvent (i, event) != kResultOk || event.sampleOffset < 0 || event.sampleOffset >= kBlock ||
		    event.busIndex != port.getBusIndex ())
			std::abort ();
	}
	for (int32 q = 0; q < changes.getParameterCount (); q++)
	{
		Kpx::IParamValueQueue* queue = changes.getParameterData (q);
		const int32 id = queue ? (int32)queue->getParameterId () : -1;
		bool assigned = id == kProgramParameter;
		for (int32 c = 0; c < KpxMidiControllerTable::kChannels && !assigned; c++)
			for (int32 n = 0; n < KpxMidiControllerTable::kControllers && !assigned; n++)
				assigned = table.ids[c][n] == id;
		if (!assigned)
			std::abort ();
		for (int32 p = 0; p < queue->getPointCount (); p++)
		{
			int32 offset = 0;
			double value = -1;
			if (queue->getPoint (p, offset, value) != kResultOk || offset != 0 || !(value >= 0 && value <= 1))
				std::abort ();
		}
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	auto table = std::make_shared<KpxMidiControllerTable> ();
	for (int32 c = 0; c < KpxMidiControllerTable::kChannels; c++)
	{
		if (mode & 1)
			for (int32 n = 0; n < KpxMidiControllerTable::kControllers; n++)
				table->ids[c][n] = n;
		table->programSteps[c] = (mode >> 1) & 7;
		table->programId[c] = kProgramParameter;
	}
	auto port = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 1", 0, 16, true));
	port->setControllerTable (table);
	port->setBlockClock (0, 2'000'000'000, 48000.0);
	auto events = IPtr<KpxEventList>::adopt (new KpxEventList);
	auto changes = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	changes->resize (KpxMidiControllerTable::kControllers + 1);
	for (int32 count = 0; input.left () >= 3; count++)
	{
		const uint8_t status = input.byte ();
		const uint8_t data1 = input.byte ();
		const uint8_t data2 = input.byte ();
		auto message = adoptPtr (new PMidiEvent (status, data1, data2));
		// A time from the next byte pair now and then: due at its sample.
		if ((status & 0x0F) == 0x0F && input.left () >= 1)
			message->setStart (2.0 + input.byte () / 48000.0);
		port->receiveEvent (static_cast<CmObject*> (message.get ()));
		if (count % 16 == 15)
			takeBlock (*port, *table, *events, *changes);
		if (count % 64 == 63)
			port->flushPendingEvents (); // a transport stop
	}
	takeBlock (*port, *table, *events, *changes);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Messages as the MIDI events of our MIDI library hold them.
	auto messages = [] (uint8_t mode, std::initializer_list<PMidiEvent*> list) {
		vdfuzz::Bytes bytes {mode};
		for (PMidiEvent* event : list)
		{
			bytes.push_back (event->getStatus ());
			bytes.push_back (event->getData1 ());
			bytes.push_back (event->getData2 ());
			event->release ();
		}
		return bytes;
	};
	seeds.push_back (messages (1, {new PMidiEvent (0x90, 60, 100), new PMidiEvent (0x80, 60, 0),
	                               new PMidiEvent (0xB0, 7, 127), new PMidiEvent (0xE5, 0, 64)}));
	seeds.push_back (messages (1 | (4 << 1), {new PMidiEvent (0xC3, 2, 0), new PMidiEvent (0xC3, 9, 0),
	                                          new PMidiEvent (0xD1, 90, 0), new PMidiEvent (0xA2, 61, 30)}));
	seeds.push_back (messages (0, {new PMidiEvent (0xB0, 7, 1), new PMidiEvent (0x91, 64, 0)}));
}

} // namespace kpxmidiinput_fuzz

VD_FUZZ_TARGET (kpxmidiinput, kpxmidiinput_fuzz::fuzzOne, kpxmidiinput_fuzz::writeSeeds)
