// Events of the ALSA sequencer as the back end's read thread receives them
// from other clients, turned into MIDI bytes; and MIDI bytes as the program
// sends them, turned into sequencer events. A received event's fields are
// the peer's: whatever its type says, only an event whose length is
// variable carries data of its own (the library sets its pointer), so the
// bytes handed on must lie in the scratch or in that data, never at a
// pointer of a fixed-length event. Every message written into the scratch
// must be whole and come back the same through the way out.
//
// Input: records, each a mode byte and its bytes. Mode bit 0 clear: an
// event received: its type, its flags, the 12 bytes of its data, and when
// the flags say variable length a length byte and that many bytes (fewer
// at the end) that its pointer points at. Bit 0 set: bytes to send, a
// length byte and that many bytes.
#include "fuzztarget.h"

#include "devices/ports/alsamidibackend.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sequencerevents_fuzz {

/** The length of the message whose status is given; 0 for none. */
int32 messageLength (uint8 status)
{
	if (status >= 0x80 && status < 0xF0)
		return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
	switch (status)
	{
		case 0xF1:
		case 0xF3: return 2;
		case 0xF2: return 3;
		case 0xF6:
		case 0xF8:
		case 0xFA:
		case 0xFB:
		case 0xFC:
		case 0xFE:
		case 0xFF: return 1;
		default: return 0;
	}
}

/** The bytes of one message through the way out and back: the same. */
void checkRoundTrip (const uint8* message, int32 length)
{
	snd_seq_event_t event;
	if (!alsaEventFromBytes (message, length, event))
		std::abort ();
	uint8 scratch[12];
	const uint8* back = nullptr;
	if (alsaEventToBytes (event, scratch, &back) != length || back != scratch ||
	    std::memcmp (scratch, message, (size_t)length) != 0)
		std::abort ();
}

void received (vdfuzz::Input& input)
{
	snd_seq_event_t event;
	std::memset (&event, 0, sizeof event);
	event.type = input.byte ();
	event.flags = input.byte ();
	const vdfuzz::Bytes fields = input.take (sizeof event.data);
	if (!fields.empty ())
		std::memcpy (&event.data, fields.data (), fields.size ());
	vdfuzz::Bytes variable;
	const bool isVariable = (event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE;
	if (isVariable)
	{
		variable = input.take (input.byte ());
		event.data.ext.len = (unsigned int)variable.size ();
		event.data.ext.ptr = variable.data ();
	}
	uint8 scratch[12];
	const uint8* bytes = nullptr;
	const int32 n = alsaEventToBytes (event, scratch, &bytes);
	if (n <= 0)
		return;
	if (bytes != scratch)
	{
		// The event's own data, whole: never a pointer of the peer's.
		if (!isVariable || bytes != variable.data () || (size_t)n != variable.size ())
			std::abort ();
		return;
	}
	if (n > (int32)sizeof scratch)
		std::abort ();
	for (int32 at = 0; at < n;)
	{
		const int32 length = messageLength (scratch[at]);
		if (length == 0 || at + length > n)
			std::abort ();
		for (int32 i = 1; i < length; i++)
			if (scratch[at + i] & 0x80)
				std::abort ();
		checkRoundTrip (scratch + at, length);
		at += length;
	}
}

void sent (vdfuzz::Input& input)
{
	const vdfuzz::Bytes bytes = input.take (input.byte ());
	snd_seq_event_t event;
	if (!alsaEventFromBytes (bytes.data (), (int32)bytes.size (), event))
		return;
	if (bytes.empty ())
		std::abort ();
	const uint8 status = bytes[0];
	uint8 scratch[12];
	const uint8* back = nullptr;
	const int32 n = alsaEventToBytes (event, scratch, &back);
	if (status == 0xF0 || status == 0xF7 || status < 0x80)
	{
		// A piece of system exclusive goes as it is, pointing at the bytes.
		if (n != (int32)bytes.size () || back != bytes.data ())
			std::abort ();
		return;
	}
	// One message: its status and its data (top bits cleared, missing 0).
	const int32 length = messageLength (status);
	if (length == 0 || n != length || back != scratch || scratch[0] != status)
		std::abort ();
	for (int32 i = 1; i < length; i++)
		if (scratch[i] != (i < (int32)bytes.size () ? (bytes[i] & 0x7F) : 0))
			std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	while (!input.empty ())
	{
		if (input.byte () & 1)
			sent (input);
		else
			received (input);
	}
	return 0;
}

/** A received event's record. */
vdfuzz::Bytes receivedRecord (const snd_seq_event_t& event, const vdfuzz::Bytes& variable = {})
{
	vdfuzz::Bytes record {0, event.type, event.flags};
	const auto* fields = reinterpret_cast<const uint8_t*> (&event.data);
	record.insert (record.end (), fields, fields + sizeof event.data);
	if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE)
	{
		record.push_back ((uint8_t)variable.size ());
		record.insert (record.end (), variable.begin (), variable.end ());
	}
	return record;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	snd_seq_event_t event;
	auto seed = [&seeds] (std::initializer_list<vdfuzz::Bytes> records) {
		vdfuzz::Bytes bytes;
		for (const vdfuzz::Bytes& record : records)
			bytes.insert (bytes.end (), record.begin (), record.end ());
		seeds.push_back (bytes);
	};
	// Notes, a controller, a program change, pitch bend at both ends and beyond.
	vdfuzz::Bytes channel;
	for (auto set : {+[] (snd_seq_event_t& e) { snd_seq_ev_set_noteon (&e, 3, 60, 100); },
	                 +[] (snd_seq_event_t& e) { snd_seq_ev_set_noteoff (&e, 3, 60, 0); },
	                 +[] (snd_seq_event_t& e) { snd_seq_ev_set_controller (&e, 15, 7, 127); },
	                 +[] (snd_seq_event_t& e) { snd_seq_ev_set_pgmchange (&e, 0, 5); },
	                 +[] (snd_seq_event_t& e) { snd_seq_ev_set_pitchbend (&e, 1, -8192); },
	                 +[] (snd_seq_event_t& e) { snd_seq_ev_set_pitchbend (&e, 1, 20000); }})
	{
		snd_seq_ev_clear (&event);
		set (event);
		const vdfuzz::Bytes record = receivedRecord (event);
		channel.insert (channel.end (), record.begin (), record.end ());
	}
	seeds.push_back (channel);
	// Wide controllers and parameter numbers: several messages at once.
	snd_seq_ev_clear (&event);
	event.type = SND_SEQ_EVENT_CONTROL14;
	event.data.control.param = 7;
	event.data.control.value = 12345;
	const vdfuzz::Bytes wide = receivedRecord (event);
	event.type = SND_SEQ_EVENT_REGPARAM;
	event.data.control.param = 0x3FFF;
	seed ({wide, receivedRecord (event)});
	// System exclusive with its data; and one whose flags say fixed length,
	// its pointer field the peer's bytes.
	snd_seq_ev_clear (&event);
	const vdfuzz::Bytes sysex {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
	snd_seq_ev_set_sysex (&event, (unsigned int)sysex.size (), nullptr);
	const vdfuzz::Bytes withData = receivedRecord (event, sysex);
	event.flags = SND_SEQ_EVENT_LENGTH_FIXED;
	event.data.ext.ptr = reinterpret_cast<void*> ((uintptr_t)0x4141414141414141ull);
	seed ({withData, receivedRecord (event)});
	// Clock, start, stop, song position.
	snd_seq_ev_clear (&event);
	event.type = SND_SEQ_EVENT_CLOCK;
	const vdfuzz::Bytes clock = receivedRecord (event);
	event.type = SND_SEQ_EVENT_SONGPOS;
	event.data.control.value = 0x2001;
	seed ({clock, receivedRecord (event)});
	// The way out: messages whole and cut off, top bits set in data, pieces
	// of system exclusive, statuses without events.
	seed ({{1, 3, 0x90, 60, 100}, {1, 1, 0xE0}, {1, 3, 0xB2, 0x87, 0xFF}, {1, 2, 0xF2, 0x10}});
	seed ({{1, 4, 0xF0, 0x43, 0x10, 0x4C}, {1, 2, 0x00, 0xF7}, {1, 1, 0xF7}, {1, 1, 0xF4}, {1, 1, 0xFD}, {1, 0}});
}

} // namespace sequencerevents_fuzz

VD_FUZZ_TARGET (sequencerevents, sequencerevents_fuzz::fuzzOne, sequencerevents_fuzz::writeSeeds)
