#include "ui/controllers/uplugincontroller.h"

// A controller has several FUnknown bases: its record hands out the FObject face.
MetaClass UPluginController::metaClass (
    "UPluginController", [] () -> FUnknown* { return static_cast<FObject*> (new UPluginController); }, nullptr,
    &FController::metaClass, 0);

UPluginController::UPluginController (FUnknown* theComponent, IHostController* theHost)
: component (theComponent), host (theHost)
{
	if (component)
		component->addRef ();
}

UPluginController::UPluginController (const UPluginController& other)
: FController (other), component (other.component), host (other.host)
{
	if (component)
		component->addRef ();
}

UPluginController::~UPluginController ()
{
	if (component)
		component->release ();
}
