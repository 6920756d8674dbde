// The crossfade editor's view of the current crossfade: the left event (it
// fades out) in the upper lane and its partner (it fades in) in the lower
// one, each over the whole extent of its clip with its waveform (the audio
// outside the event dimmed), its fade curves, its splice lines and the drag
// handles: the fade-out's start (top of the upper lane), its splice point
// (bottom), the left end (middle), and the mirror set of the right event.
// A press on a handle, or inside the right event, drags every listed
// crossfade at once (PCrossfadeDrag) in the mode of what was pressed; the
// release records one step, Escape puts everything back. Its time axis is
// the editor's time scale (the ruler above it, the zoom strip below); a view
// without one shows the crossfade in the middle third of its width.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

#include <vector>

class MCrossfadeEditUnitController;
class MAudioEvent;
class PAudioClipViewer;
class PTimeEditController;

class MCrossfadeEventViewer : public UView
{
public:
	DECLARE_CMCLASS (MCrossfadeEventViewer, UView)

	/** The handles' size in pixels. */
	static constexpr int32 kHandle = 8;

	explicit MCrossfadeEventViewer (const URect& frame = URect (), MCrossfadeEditUnitController* controller = nullptr);
	MCrossfadeEventViewer (const MCrossfadeEventViewer& other);
	~MCrossfadeEventViewer () override;

	void draw (const URect& area) override;
	/** A press on a handle or the right event runs the drag. */
	bool onMouseDown (const UPoint& where) override;
	/** The cursor tells what a press would drag: "size-horizontal" over a
	 * handle, "movehand" over the right event, else the default. */
	bool onMouseMove (const UPoint& where) override;
	/** The project changed: redraw. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The drag mode a press at the point starts (PCrossfadeDrag's modes;
	 * 7 for the right event with a modifier key, or where its clip lies
	 * outside the event, up to a handle's width past the clip's edges); -1
	 * for none. */
	int32 modeAt (const UPoint& where, bool modifier) const;

	//--- The time axis: the crossfade in the middle third
	double pixelToTime (int32 x) const;
	int32 timeToPixel (double seconds) const;
	/** The rows the audition cursor runs through: the upper lane after the
	 * fade-out was auditioned last, the lower one after the fade-in, else
	 * the whole height. */
	void getVerticalRange (int32& top, int32& bottom) const;
	/** The handle of the mode (0 .. 5) in view pixels; empty without one. */
	URect handleRect (int32 mode) const;

	/** A lane's fade curves as drawn: the curve's y in each pixel column of
	 * the view, -1 in the columns where the fade does not run. */
	struct LaneCurves
	{
		std::vector<int32> in, out;
	};
	LaneCurves laneCurves (bool upper) const;
	/** The lane's name: "Fade Out: " (upper) or "Fade In: " and its event's. */
	String laneName (bool upper) const;
	/** Where the lane's name goes on its backing, for a text of the width:
	 * at the top or the bottom of the lane, as near the event's visible start
	 * as no curve, splice line or handle runs through it; at the top left
	 * when the event leaves no such place. Empty without a crossfade or where
	 * the event is out of sight. */
	URect labelRect (bool upper, int32 textWidth) const;

private:
	IPtr<MCrossfadeEditUnitController> controller;
	IPtr<PAudioClipViewer> waveforms[2]; ///< one per lane, each keeping its columns
	CmObject* watchedRoot = nullptr;
	CmObject* axisWatched[2] = {}; ///< the editor's scale and scroll value, depended on
	bool watchingController = false;
	mutable double viewStart = 0.;  ///< the left edge's time
	mutable double viewLength = 1.; ///< the width's time
	bool frozen = false;    ///< the axis stays while a drag runs

	/** The editor's time edit controller once its ruler is built: the axis
	 * is its scale from the scroll position on; null without one. */
	PTimeEditController* axis () const;
	/** Without the editor's axis: the current crossfade in the middle
	 * third (not while a drag runs). */
	void fitAxis () const;
	void watchRoot ();
	void drawEvent (class UDrawPort& port, MAudioEvent* event, bool upper, const URect& area);
};
