// The face through which a mixer channel reaches the track it serves: the
// track's project-object face, an edit context for it and its controller.
#pragma once

#include "core/funknown.h"

class IController;
class IProjectContext;
class IProjectObject2;

class ITrackProvider : public FUnknown
{
public:
	/** The track's project-object face (the caller's reference); null when the track is gone. */
	virtual IProjectObject2* getTrack () { return nullptr; }
	/** An edit context for the track (the caller's reference); null without a project. */
	virtual IProjectContext* getContext () { return nullptr; }
	/** Made on first request and kept; null without a track. */
	virtual IController* getTrackController () = 0;

	static constexpr FUID iid{0x19C4F7A3, 0xE6024B8D, 0xA3F15D90, 0x7C28B4E6};

protected:
	~ITrackProvider () = default;
};
