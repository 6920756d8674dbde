// What data nodes and contexts need of a track event. Track events
// implement it and answer it from MEvent::getTrackLink; every other event
// answers null.
#pragma once

#include "core/ftypes.h"

class MTrack;

class MTrackLink
{
public:
	/** The track's record on the device and playback side, or null. */
	virtual MTrack* getTrackRecord () = 0;
	/** The track's delay plus its record's extra delay, in seconds. */
	virtual double getTotalDelay () = 0;
	virtual bool isLaneTrack () = 0;
	/** Whether the track keeps a pending changed range for its playback. */
	virtual bool tracksChangedRange () = 0;
	/** Grows the pending changed range (global seconds) to include from..to. */
	virtual void extendChangedRange (double from, double to) = 0;
	/** Empties the pending changed range. */
	virtual void resetChangedRange () = 0;
	/** The flag word of the track record (0 without one); joining parts
	 * keeps their events whole while it has 0x40. */
	virtual uint32 getTrackRecordFlags () = 0;

protected:
	~MTrackLink () = default;
};
