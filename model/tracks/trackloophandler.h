// TrackLoopHandler: a loop range of one track, independent of the
// transport's cycle; maps project times into the range. The on/off state
// lives in the track's flags (0x10 active, 0x20 remembered while suspended).
#pragma once

#include "objects/cmobject.h"
#include "transport/tprojecttime.h"

class MTrackEvent;
class TTime;

/** Changed on the main thread. The transport and the track's channel read
 * isLoopActive and the range (plain doubles, no lock) while they lay out
 * the track's playback. The times are the handler's own: a copy gets copies. */
class TrackLoopHandler : public CmObject, public ITrackLoop
{
	DECLARE_CMCLASS (TrackLoopHandler, CmObject)
public:
	explicit TrackLoopHandler (MTrackEvent* track = nullptr);
	TrackLoopHandler (const TrackLoopHandler& other);
	TrackLoopHandler& operator= (const TrackLoopHandler&) = delete;
	~TrackLoopHandler () override;

	void updateFrom (CmObject*, int32) override {}

	/** The track's flag 0x10, unless the transport is driven from outside. */
	bool isLoopActive () const;
	/** Seconds; a given time is set to the value in its own domain. */
	double getLoopStart (TTime* time) override;
	double getLoopEnd (TTime* time) override;
	bool isActive () override { return isLoopActive (); }
	void setLoopStart (double seconds);
	void setLoopEnd (double seconds);
	/** -1.0 leaves start or end as it is. */
	void setLoop (bool active, double start, double end);
	void suspend ();
	void resume ();
	/** Start plus the remainder of seconds divided by the loop length. */
	double positionInLoop (double seconds) const;
	/** The time mapped into the loop, in the given time's domain. */
	double mapTime (const TTime& time) const;
	void setReferencePosition (double seconds);
	double cycleBase (double seconds) const;

	void setTrack (MTrackEvent* owner) { track = owner; }
	int32 getSuspendCount () const { return suspendCount; }
	double getReferencePosition () const { return referencePosition; }

private:
	void refreshTrack ();
	double startSeconds () const;
	double endSeconds () const;

	void* reserved = nullptr;
	double referencePosition = 0.;
	TTime* loopStart;
	TTime* loopEnd;
	uint8 flagByte = 0;
	int32 suspendCount = 0;
	MTrackEvent* track;  ///< not counted
	double cycleOffset = 0., phaseOffset = 0., phaseReference = 0.;
};
