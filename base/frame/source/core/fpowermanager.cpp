/*
 * Makes the one manager on first demand, registers its pointer for release, and ignores the
 * engine's running flag.
 */
#include "core/fpowermanager.h"

#include "core/singleton.h"

namespace {

FObject* theManager = nullptr;

} // namespace

FPowerManager* FPowerManager::instance ()
{
	if (!theManager && !singletonsReleased ())
	{
		theManager = new FPowerManager;
		registerSingleton (&theManager);
	}
	return static_cast<FPowerManager*> (theManager);
}

int32 FPowerManager::setEngineFlag (bool running)
{
	return 0;
}
