// The marker panel: the controller of the window that lists the markers of
// a marker track (one reference) along the time scale of the editor that
// opened it (one reference). Its window comes from the skin template
// "MarkerPanel", or is a plain panel titled "Markers" when the skin has none.
//
// It holds what the project window and the record panel use so far: the
// window, its model ("ModelCompare" answers for the marker track) and the
// insertion of a position marker at the transport's position ("Insert
// Marker", also as the command "Transport" / "Insert Marker"). Main thread
// only.
#pragma once

#include "core/iptr.h"
#include "ui/controllers/fcontroller.h"

class MEvent;
class PTimeScale;
class UWindow;

class PMarkerPanelController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMarkerPanelController, FController)

	PMarkerPanelController (MEvent* markerTrack, PTimeScale* scale);
	~PMarkerPanelController () override;

	MEvent* getMarkerTrack () const { return markerTrack.get (); }
	/** A new window on this controller (the caller's reference), not yet
	 * opened; null when none could be made. */
	UWindow* openWindow ();

	/** "ModelCompare": 1 when "Model" is the marker track, else 0. "Insert
	 * Marker" inserts one (1); "Interpret" / "CanInterpret" of the action
	 * "Transport" / "Insert Marker" answer 1 (the first inserts). */
	int32 handleControllerMessage (FMessage* message) override;
	/** A position marker with the lowest free ID at the transport's position
	 * (0 without a transport), one undo step "Insert Marker". */
	bool insertMarker ();

private:
	IPtr<MEvent> markerTrack;
	IPtr<PTimeScale> timeScale;
};
