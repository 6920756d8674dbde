// A device class with no function of its own in this program: it is
// registered by name so that stored device trees naming it read back, and it
// steps over the empty block of external effects that older mixer archives
// may hold.
//
// Main thread.
#pragma once

#include "devices/ports/pdevice.h"

class FArchive;

class KpxExternalEffectManager : public PDevice
{
public:
	DECLARE_CMCLASS (KpxExternalEffectManager, PDevice)

	KpxExternalEffectManager () = default;
	KpxExternalEffectManager (const KpxExternalEffectManager& other) = default;

	/** The device's own operations, then true. */
	bool openPorts () override;
	bool closePorts () override;
	/** Closes and opens the ports, then the port hook; true. */
	bool reopenPorts () override;

	/** One int32 from the archive's stream (0 on a short read): true for a
	 * count of 0 or less, false for any count of external effects. */
	static bool readLegacyBlock (FArchive& archive);
};
