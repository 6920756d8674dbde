// The face of an audio event for components outside the project model: its
// clip, description, volume, fade lengths and crossfade partners, read and
// changed at once or, through an edit, as undoable commands.
#pragma once

#include "core/funknown.h"

class IAudioClip;
class IProjectContext;

/** Operations in this order after FUnknown's. Setters answer 0, or 2 for
 * an invalid argument; the context is an edit context of the event's
 * container. Fade lengths are global seconds. Main thread. */
class IAudioEvent : public FUnknown
{
public:
	/** The clip's face (no reference added), or null. */
	virtual IAudioClip* getClip () = 0;
	/** A "PAudioClip" (null detaches); an event of length 0 takes the clip's length. */
	virtual tresult setClip (IProjectContext* context, FUnknown* clip, FUnknown* edit) = 0;
	/** Null when empty. */
	virtual const char16* getDescription () = 0;
	virtual tresult setDescription (IProjectContext* context, const char16* text, FUnknown* edit) = 0;
	virtual float getVolume () = 0;
	virtual tresult setVolume (IProjectContext* context, float volume, FUnknown* edit) = 0;
	virtual double getFadeInLength (IProjectContext* context) = 0;
	virtual tresult setFadeInLength (IProjectContext* context, double length, FUnknown* edit) = 0;
	virtual double getFadeOutLength (IProjectContext* context) = 0;
	virtual tresult setFadeOutLength (IProjectContext* context, double length, FUnknown* edit) = 0;
	/** The partners' faces (no reference added), or null. */
	virtual IAudioEvent* getNextCrossfadePartner () = 0;
	virtual IAudioEvent* getPreviousCrossfadePartner () = 0;
	/** Anything but an audio event counts as null: the link goes. */
	virtual tresult setNextCrossfadePartner (IProjectContext* context, FUnknown* partner, FUnknown* edit) = 0;

	static constexpr FUID iid{0x4E0B7D21, 0xC6A84F53, 0x92D1E7B0, 0x3F68A419};

protected:
	~IAudioEvent () = default;
};
