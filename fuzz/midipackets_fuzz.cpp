// MIDI bytes from outside as the system MIDI device's in-socket receives
// them: packets of any bytes (running status, system exclusive across
// packets, real-time bytes inside it, cut-off messages, stray data bytes)
// become events that a listening port takes; each event then goes the way
// out again, through the out-socket's byte form and the ALSA sequencer's
// conversions in both directions.
//
// Input: packets, each a length byte and that many bytes (fewer at the end).
#include "fuzztarget.h"

#include "core/iptr.h"
#include "devices/ports/alsamidibackend.h"
#include "midi/events/pmidievent.h"
#include "midi/system/posxmidi.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <vector>

namespace midipackets_fuzz {

class MidiFuzzListener : public IMidiEventReceiver
{
public:
	int32 receiveMidiEvent (int32 tag, PMidiEvent* event) override
	{
		String name;
		event->getTypeName (name);
		uint8 bytes[3];
		const int32 n = POSXMidiOutSocket::messageBytes (*event, bytes);
		const uint8* data = event->getType () == 0xF0 ? event->getSysexData () : bytes;
		const int32 size = event->getType () == 0xF0 ? (int32)event->getSysexSize () : n;
		// Whole, then in the out-socket's pieces.
		convert (data, size);
		if (event->getType () == 0xF0)
			for (int32 sent = 0; sent < size; sent += POSXMidiOutSocket::kPacketBytes)
				convert (data + sent, std::min<int32> (size - sent, POSXMidiOutSocket::kPacketBytes));
		return 0;
	}

private:
	static void convert (const uint8* data, int32 size)
	{
		snd_seq_event_t sequencerEvent;
		if (alsaEventFromBytes (data, size, sequencerEvent))
		{
			uint8 scratch[12];
			const uint8* back = nullptr;
			alsaEventToBytes (sequencerEvent, scratch, &back);
		}
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	MidiFuzzListener listener;
	auto socket = IPtr<POSXMidiInSocket>::adopt (new POSXMidiInSocket (nullptr, 1, "Fuzz", 1));
	// A small pool: a few messages of 512 bytes, so a full pool and a cut
	// message are both within reach (a started socket fills its own).
	socket->fillInputPools (4, 512, 64);
	auto port = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Listener", nullptr, &listener, 0));
	socket->connectBoth (port.get ());
	double time = 1.;
	while (!input.empty ())
	{
		const vdfuzz::Bytes packet = input.take (input.byte ());
		socket->parsePacket (packet.data (), (int32)packet.size (), time);
		time += 0.001;
	}
	port->disconnectAll ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Notes and their offs, running status, a clock inside system exclusive
	// spread over three packets, a message cut off by its packet.
	seeds.push_back ({6, 0x90, 60, 100, 0x80, 60, 0, 3, 0x91, 61, 1, 4, 62, 1, 63, 0});
	seeds.push_back ({3, 0xF0, 0x43, 0x10, 3, 0x4C, 0xF8, 0x00, 4, 0xB0, 0x07, 0x01, 0xF7});
	seeds.push_back ({1, 0x90, 2, 0xF2, 0x10, 5, 0xF6, 0xF9, 0xFD, 0xFF, 0xF4, 2, 0x01, 0x02});
	// Six short messages in one packet, more than the small pool holds: each
	// comes back to it once delivered, so all six arrive.
	seeds.push_back ({18, 0xF0, 1, 0xF7, 0xF0, 2, 0xF7, 0xF0, 3, 0xF7, 0xF0, 4, 0xF7, 0xF0, 5, 0xF7, 0xF0, 6, 0xF7});
	// A message one byte longer than a piece of 230: its last piece is 0xF7 alone.
	vdfuzz::Bytes longer {231, 0xF0};
	longer.insert (longer.end (), 229, 0x11);
	longer.push_back (0xF7);
	seeds.push_back (longer);
}

} // namespace midipackets_fuzz

VD_FUZZ_TARGET (midipackets, midipackets_fuzz::fuzzOne, midipackets_fuzz::writeSeeds)
