// Companions of the audio clip: the accessor over the events inside a clip,
// the converter that turns paths to audio files into clips and back, the view
// that draws a clip's waveform over a frame range, and the filter that
// matches one given object.
#pragma once

#include "model/nodes/mlistnode.h"
#include "objects/cmbuffer.h"
#include "objects/cmcontainer.h"
#include "ui/base/objectconverter.h"
#include "ui/views/uview.h"

class MEventFilter;
class PAudioClip;
class UDrawPort;

/** Walks the events inside a clip, through an optional filter (borrowed).
 * Must not outlive the clip. Main thread. */
class MAudioClipAccessor : public MListAccessor
{
	DECLARE_CMCLASS (MAudioClipAccessor, MListAccessor)
public:
	/** With a filter it stands on the first child the filter accepts. */
	MAudioClipAccessor (PAudioClip* clip, uint32 mode, const MEventFilter* filter = nullptr);
	MAudioClipAccessor (const MAudioClipAccessor& other) = default;
};

/** Paths to recognised audio files become new clips; clips become a copy of
 * their content path. Registered by the start-up hook "PathToAudioClipFilter". */
class PathToAudioClipConverter : public ObjectConverter
{
public:
	DECLARE_CMCLASS (PathToAudioClipConverter, ObjectConverter)

	/** 0 yes, 1 no. */
	int32 canConvert (FUnknown* object, const char* className) override;
	/** The new object (the caller's reference), or null. */
	FUnknown* convert (FUnknown* object, const char* className) override;

	static bool registerConverter ();
};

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

/** Matches exactly one object (borrowed). */
class CmIdentityFilter : public CmObjectFilter
{
public:
	explicit CmIdentityFilter (const CmObject* object) : object (object) {}
	bool matches (CmObject* other) const override { return other == object; }

private:
	const CmObject* object;
};
