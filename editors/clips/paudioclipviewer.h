// The clip viewer: a view that draws a clip's waveform over a frame range
// (the fade editors' and the crossfade editor's background), from the
// display data of the clip's waveform image.
#pragma once

#include "objects/cmbuffer.h"
#include "ui/views/uview.h"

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

private:
	PAudioClip* clip = nullptr;
	int32 startFrame = 0;
	int32 frameCount = 0;
	float verticalZoom = 1.f;
	CmBuffer columns;

	void forgetDisplayData ();
};

