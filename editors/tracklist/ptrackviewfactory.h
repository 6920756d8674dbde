// The factory of a track kind whose row is a PTrackView of its own, made in
// the first area that asks and moved to the next one: the device and folder
// tracks' (pdevicetrackview.h, pfoldertrackview.h). Main thread.
#pragma once

#include "editors/tracklist/paudiotrackview.h"

class PTrackViewFactory : public EditUnitFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackViewFactory, EditUnitFactory)

	/** The track borrowed: the list's row holds it. */
	explicit PTrackViewFactory (MEvent* track) : track (track) {}
	~PTrackViewFactory () override;

	MEvent* getTrack () const { return track; }
	/** The row view in the area (made on the first call); none with create
	 * set. */
	MEditUnit* getEditUnit (bool create, UView* parent) override;
	/** The row view (a reference for the caller), or null before it is
	 * made. */
	MTimeView* getTrackView () override;

protected:
	/** The kind's row view in the area (the caller's reference). */
	virtual PTrackView* makeRowView (PTrackViewList* area) = 0;

private:
	MEvent* track = nullptr;
	PTrackView* view = nullptr; ///< one reference
};
