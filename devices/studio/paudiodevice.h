// PAudioDevice: the studio's device of audio tracks. New audio tracks are
// put on the studio's first device of this class (by its path) and find it
// again by that path when a project is read. The program makes one beside
// the mixer device. Main thread.
#pragma once

#include "devices/ports/pdevice.h"

class PAudioDevice : public PDevice
{
public:
	DECLARE_CMCLASS (PAudioDevice, PDevice)

	/** The node name "Audio". */
	PAudioDevice () : PDevice ("Audio") {}
	PAudioDevice (const PAudioDevice& other) = default;
};
