// Arbitrary MIDI fed to the MIDI time code reader as the system device's
// in-socket delivers it: quarter frames in any order, full frames and
// machine-control messages of any length (their commands' own length bytes
// included), real-time bytes and anything else, with the reader monitoring.
//
// Input: packets, each a length byte and that many bytes.
#include "fuzztarget.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "midi/sync/tmtcreader.h"
#include "midi/system/posxmidi.h"

#include <vector>

namespace mtcreader_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	auto reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	auto socket = IPtr<POSXMidiInSocket>::adopt (new POSXMidiInSocket (nullptr, 1, "Fuzz", 1));
	// A small pool: a few messages of 512 bytes, so a full pool and a cut
	// message are both within reach (a started socket fills its own).
	socket->fillInputPools (4, 512, 64);
	reader->openPorts ();
	reader->setMonitor (true);
	socket->connectBoth (reader->getInput (0));
	double time = 1.;
	while (!input.empty ())
	{
		const vdfuzz::Bytes packet = input.take (input.byte ());
		socket->parsePacket (packet.data (), (int32)packet.size (), time);
		time += 0.01;
		reader->wake ();
	}
	FMessenger::instance ()->dispatchPending ();
	reader->getStatusText ();
	socket->disconnectAll ();
	reader->closePorts ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Two codes of quarter frames, a full frame, an MMC locate and stop.
	vdfuzz::Bytes codes;
	for (int frame = 0; frame < 4; frame += 2)
	{
		codes.push_back (16);
		const uint8 nibbles[8] = {(uint8)frame, 0, 1, 0, 0, 0, 0, 2};
		for (int piece = 0; piece < 8; piece++)
			codes.insert (codes.end (), {0xF1, (uint8)((piece << 4) | nibbles[piece])});
	}
	seeds.push_back (codes);
	seeds.push_back ({10, 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 2, 3, 4, 0xF7});
	seeds.push_back ({15, 0xF0, 0x7F, 0x7F, 0x06, 0x01, 0x00, 0x44, 0x06, 0x01, 0x35, 0, 0, 0, 0, 0xF7});
	seeds.push_back ({9, 0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x7F, 0x01, 0x05, 0xF7});
}

} // namespace mtcreader_fuzz

VD_FUZZ_TARGET (mtcreader, mtcreader_fuzz::fuzzOne, mtcreader_fuzz::writeSeeds)
