// ITransport: what follows the play state. The transport's listeners (the
// project player, views, metronome, MIDI clock and time-code generators, the
// mixer device, the audio click...) implement it beside their main base.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class TTime;

/** Not an FUnknown: a plain abstract class. The transport calls it on the
 * thread that issues the event (its timer thread for start, stop, locate and
 * position jumps; the calling thread for setCycle and setTransportMode; the
 * driving thread while externally driven), with its listener lock held, so a
 * listener must not block for long. Results are ignored by the broadcasters. */
class ITransport
{
public:
	/** Transport modes: 0 runs from the transport's own timer thread;
	 * 1 is externally driven (its owner advances it; commands run at once;
	 * cycle, punch-in and the automatic stop are off); 2 is shuttle: the
	 * position follows the shuttle clock, the timer still ticks, and project
	 * time runs straight (the play-order stage is bypassed). */
	enum Mode : int32
	{
		kInternal = 0,
		kExternal = 1,
		kShuttle = 2,
	};

	virtual bool start () = 0;
	virtual bool stop () = 0;
	virtual bool locate (const TTime& position) = 0;
	/** The position about to be located to. */
	virtual bool prepareLocate (const TTime& position) { return true; }
	virtual bool locateDone () { return true; }
	virtual bool setCycle (const TTime& left, const TTime& right) = 0;
	/** The play position jumped while playing (a cycle jump). */
	virtual bool positionChanged () { return true; }
	/** Seconds of lead time the listener needs before a start. */
	virtual double getLatency () { return 0.; }
	virtual bool setTransportMode (int32 mode)
	{
		transportMode.store (mode, std::memory_order_relaxed);
		return true;
	}

	int32 getTransportMode () const { return transportMode.load (std::memory_order_relaxed); }

protected:
	ITransport () = default;
	ITransport (const ITransport& other) : transportMode (other.getTransportMode ()) {}
	ITransport& operator= (const ITransport& other)
	{
		transportMode.store (other.getTransportMode (), std::memory_order_relaxed);
		return *this;
	}
	~ITransport () = default;

	std::atomic<int32> transportMode {kInternal};
};
