// The clip viewer: a view that draws a clip's waveform over a frame range
// (the fade editors' and the crossfade editor's background), from the
// display data of the clip's waveform image.
#pragma once

#include "objects/cmbuffer.h"
#include "ui/views/uview.h"

#include <vector>

class PAudioClip;
class UDrawPort;

/** Draws a clip's waveform over frames startFrame to startFrame +
 * frameCount across its width; the display data is cached per width and
 * recomputed when the clip's audio range changes (flag 0x400), the range
 * shown changes or the view is attached. Main thread. */
class PAudioClipViewer : public UView
{
public:
	DECLARE_CMCLASS (PAudioClipViewer, UView)

	PAudioClipViewer () = default;
	/** Shows the whole clip (or nothing without one). */
	PAudioClipViewer (const URect& frame, PAudioClip* clip);
	PAudioClipViewer (const PAudioClipViewer& other);
	~PAudioClipViewer () override;
	PAudioClipViewer& operator= (const PAudioClipViewer&) = delete;

	void setClip (PAudioClip* clip);
	PAudioClip* getClip () const { return clip; }
	void setStartFrame (int32 frame);
	void setFrameCount (int32 frames);
	int32 getStartFrame () const { return startFrame; }
	int32 getFrameCount () const { return frameCount; }
	/** The waveform's height times the zoom (1: full scale fills the view). */
	void setVerticalZoom (float zoom) { verticalZoom = zoom; }
	float getVerticalZoom () const { return verticalZoom; }
	/** Whether display data is cached. */
	bool hasDisplayData () const { return columns.getFillSize () > 0; }

	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;
	bool attached (UView* newParent) override;
	void clientSizeChanged (const URect& oldClient) override;

	/** Computes the display data when needed and draws it from the update
	 * rectangle's left minus offset; false without clip or image. */
	virtual bool drawWaveform (UDrawPort& port, const URect& update, int32 offset);
	/** The waveform as a gain per column shapes it (gains[x] for column x,
	 * held at 0 to 1; columns past the list keep their peaks), drawn over
	 * the unshaped waveform in a dimmer colour, so a fade's curve shows on
	 * its audio and what it takes away stays visible. Drawn over the
	 * update rectangle, column x at pixel x; false without clip or image. */
	bool drawShapedWaveform (UDrawPort& port, const URect& update, const std::vector<float>& gains);

private:
	PAudioClip* clip = nullptr;
	int32 startFrame = 0;
	int32 frameCount = 0;
	float verticalZoom = 1.f;
	CmBuffer columns;

	void forgetDisplayData ();
	/** The clip's image with the display data computed; null without. */
	class PAudioImage* displayData ();
};

