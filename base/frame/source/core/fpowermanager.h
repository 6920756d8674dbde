// FPowerManager: the process's power manager, which the audio engine tells
// whether it runs. The platform offers no control of the processor's power
// here, so it answers that the maximum processor power cannot be set.
#pragma once

#include "core/flock.h"
#include "core/fobject.h"

class FPowerManager : public FObject
{
public:
	DECLARE_FCLASS (FPowerManager, FObject)

	/** The process's power manager, made on first use (not once singletons
	 * were released: null then) and released at exit. Made without a lock: its
	 * first use is on the engine's control path. */
	static FPowerManager* instance ();

	/** Whether the maximum processor power can be set: always false here. */
	bool canSetMaximumCpuPower () const { return canSetMaximum; }
	/** The engine's process root calls this whenever its running flag
	 * changes; nothing to do on this platform. Answers 0. */
	int32 setEngineFlag (bool running);

private:
	FLock lock{"FPowerManager"};
	bool canSetMaximum = false;
};
