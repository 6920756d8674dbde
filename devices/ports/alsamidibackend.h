// The MIDI back end on the ALSA sequencer (see midibackend.h). libasound is
// loaded at run time; without it, or without a sequencer, the back end has
// no system and lists nothing.
//
// The client has one input port (subscribed to every connected source and to
// the system announce port, which tells of setup changes) and one output
// port (events go to a destination by address). Both are stamped on one
// queue in real time: a queue time is host time minus the host time at which
// the queue started, so input stamps and scheduled output share one clock
// mapping. Sequencer events become MIDI bytes before the program sees them,
// and bytes become sequencer events on the way out, by the two plain
// conversions below.
//
// Threads: the read thread ("MIDI Input") waits on the sequencer and calls
// the read callback, holding the source table's lock while it does, so that
// disconnectSource waits for a delivery under way. The output is guarded by
// a lock of its own.
#pragma once

#include "devices/ports/midibackend.h"

struct snd_seq_event;

/** The MIDI bytes of a sequencer event: written into scratch (at least 12
 * bytes: a parameter number is four controller messages) for channel and
 * system messages, or pointing into the event's own
 * data for system exclusive. 0 for events without MIDI bytes. */
int32 alsaEventToBytes (const snd_seq_event& event, uint8* scratch, const uint8** bytes);
/** The sequencer event of one message, or of one piece of a
 * system-exclusive message (bytes from 0xF0, or data bytes or its 0xF7
 * that continue one); the event points at bytes. False for nothing to send (no bytes, a
 * status without an event, data without a status). */
bool alsaEventFromBytes (const uint8* bytes, int32 n, snd_seq_event& event);

/** The back end of the ALSA sequencer; one per process (MidiBackend::current). */
MidiBackend& alsaMidiBackend ();
