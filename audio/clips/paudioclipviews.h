// Companions of the audio clip: the accessor over the events inside a clip,
// the converter that turns paths to audio files into clips and back, and the
// filter that matches one given object. The view that draws a clip's
// waveform over a frame range is the editors' (editors/clips/paudioclipviewer.h).
#pragma once

#include "model/nodes/mlistnode.h"
#include "objects/cmcontainer.h"
#include "components/iobjectconverter.h"

class MEventFilter;
class PAudioClip;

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

/** Matches exactly one object (borrowed). */
class CmIdentityFilter : public CmObjectFilter
{
public:
	explicit CmIdentityFilter (const CmObject* object) : object (object) {}
	bool matches (CmObject* other) const override { return other == object; }

private:
	const CmObject* object;
};
