// The face through which a MIDI input hands its events to whoever listens.
#pragma once

#include "core/ftypes.h"

/** Receives the events of a MIDI input: a status byte and up to two data
 * bytes (0 where the message has fewer), delivered on the main thread. The
 * answer is the receiver's own (0: nothing to report). */
class IMidiEventReceiver
{
public:
	virtual int32 receiveMidiEvent (uint8 status, uint8 data1, uint8 data2) = 0;

protected:
	~IMidiEventReceiver () = default;
};
