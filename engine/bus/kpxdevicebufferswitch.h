// The device buses' hold on device buffers while a device's pins change.
//
// A device bus reads or writes the buffers of the device pins its ports are
// bound to, looked up when its unit resolves its buffers; the audio thread
// then uses the pointers it found. Pins go with their device (removed by
// the layer, closed, replaced by another driver, reset with other pins), and
// their buffers with them: a bus still holding them would read or write
// freed memory at the next block. So every change of a device's pins runs
// inside a KpxDeviceBufferSwitch: it stops (a graph edit) every root whose
// units hold a device bus connected to the device's ports before the pins
// change, and when it is released the units resolve their buffers again
// from the pins bound then, before any of them runs again.
//
// Main thread only (graph edits); never on the audio thread.
#pragma once

#include "core/ftypes.h"
#include "core/iptr.h"

#include <vector>

class KpxProcessRoot;
class KpxProcessUnit;
class PDevice;

class KpxDeviceBufferSwitch
{
public:
	KpxDeviceBufferSwitch () = default;
	/** Holds the device at once. */
	explicit KpxDeviceBufferSwitch (PDevice* device) { hold (device); }
	/** Releases what is still held. */
	~KpxDeviceBufferSwitch () { release (); }
	KpxDeviceBufferSwitch (const KpxDeviceBufferSwitch&) = delete;
	KpxDeviceBufferSwitch& operator= (const KpxDeviceBufferSwitch&) = delete;

	/** Every unit with a device bus connected to one of the device's ports
	 * (either direction) is held, and its root stopped in a graph edit (one
	 * edit per root). Call it before the pins or the connections change;
	 * call it again afterwards for a device that took connections over.
	 * Null holds nothing. */
	void hold (PDevice* device);
	/** The held units' buffers are resolved again (from the pins bound now)
	 * and each root's edit ends; the units resolve before they run again.
	 * Nothing when nothing is held. */
	void release ();
	/** How many roots are stopped now (tests). */
	int32 countHeldRoots () const { return static_cast<int32> (roots.size ()); }

private:
	std::vector<IPtr<KpxProcessRoot>> roots;
	std::vector<IPtr<KpxProcessUnit>> units;
};
