// UPluginController: a controller that stands for a plug-in component's edit
// controller (mixer channels keep one as their sub-controller). This first
// cut keeps the component (counted) and the host; binding the component's
// parameters to skin templates comes with plug-in hosting. Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"

class UPluginController : public FController
{
public:
	DECLARE_CMCLASS (UPluginController, FController)

	/** Holds a reference on the component; the host is borrowed. */
	explicit UPluginController (FUnknown* component = nullptr, IHostController* host = nullptr);
	UPluginController (const UPluginController& other);
	~UPluginController () override;

	FUnknown* getComponent () const { return component; }
	IHostController* getHost () const { return host; }

private:
	FUnknown* component = nullptr;
	IHostController* host = nullptr;
};
