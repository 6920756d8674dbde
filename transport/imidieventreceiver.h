// The face through which a MIDI input port hands its events to whoever
// listens (a MIDI device, the merged input, the time-code reader).
#pragma once

#include "core/ftypes.h"

class PMidiEvent;

/** Receives the events of a MIDI input port, on the thread that delivers
 * them: for hardware input that is the MIDI back end's read thread, so a
 * receiver takes no lock the main thread holds while it changes MIDI
 * connections and never waits for the main thread (a receiver that must run
 * there listens through a decoupled input, which queues for "Idle"). The
 * event is borrowed for the call. An answer of 1 stops the event at this
 * port (it is offered to no port connected after it); any other answer lets
 * it go on. */
class IMidiEventReceiver
{
public:
	virtual int32 receiveMidiEvent (int32 tag, PMidiEvent* event) = 0;

protected:
	~IMidiEventReceiver () = default;
};
