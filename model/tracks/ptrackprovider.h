// PTrackProvider: what a track hands to the mixer channel it is connected
// to, so that the channel can reach the track (its project-object face, an
// edit context, its controller).
#pragma once

#include "model/tracks/itrackprovider.h"
#include "objects/cmobject.h"

class MTrackEvent;

/** Holds the track uncounted: the track forgets the provider when it is
 * deactivated or goes, and from then on the provider answers null. Main
 * thread. */
class PTrackProvider : public CmObject, public ITrackProvider
{
	DECLARE_ABSTRACT_CMCLASS (PTrackProvider, CmObject)
public:
	explicit PTrackProvider (MTrackEvent* track) : track (track) {}
	PTrackProvider (const PTrackProvider& other) : CmObject (other), ITrackProvider (), track (other.track) {}
	PTrackProvider* clone () const override { return new PTrackProvider (*this); }

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	IProjectObject2* getTrack () override;
	/** Through the track's project (an edit context it reuses). */
	IProjectContext* getContext () override;
	/** The tracks' controllers are made by their views: null until then. */
	IController* getTrackController () override { return nullptr; }

	MTrackEvent* getTrackEvent () const { return track; }
	/** The track went or was deactivated. */
	void forget () { track = nullptr; }

private:
	MTrackEvent* track;
};
