// The project snapper: any module snaps a time to the grid of a project's
// window without knowing the editors. It is made through the class registry
// by the interface's own ID (the editors register its class record); the
// recording of a take asks it for the take's first grid position. Main
// thread.
#pragma once

#include "core/funknown.h"

class IProjectSnapper : public FUnknown
{
public:
	/** Finds the time scale of the project's window (a project root, as
	 * FUnknown); true once a scale is attached, at once when one is. */
	virtual bool attach (FUnknown* project) = 0;
	/** The time (seconds) snapped to the nearest grid position; forward
	 * never answers earlier than the time. Unchanged without a scale. */
	virtual double snap (bool forward, double seconds) = 0;

	/** Also the class ID the snapper is created by. */
	static constexpr FUID iid{0x6D1F2A84, 0x3E7B4C09, 0x9A52D6E1, 0x4B08F37C};

protected:
	~IProjectSnapper () = default;
};
