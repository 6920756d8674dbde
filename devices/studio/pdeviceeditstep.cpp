/*
 * Links a step in the edit history to the device it came from, and decides when such steps are
 * recorded. Description and filtering go through the borrowed device, while the static helpers
 * pass a node's flags on to free functions and skip a null device.
 */
#include "devices/studio/pdeviceeditstep.h"

#include "ports/pdevicenode.h"
#include "ports/pstudiolink.h"
#include "framework/actions/gactionprocessor.h"

#include "core/fstring.h"

DEFINE_ABSTRACT_FCLASS (PDeviceEditStep, &GActionTarget::metaClass, 0);

bool PDeviceEditStep::getDescription (String& out)
{
	if (!device)
		return false;
	return device->getPath (out);
}

bool PDeviceEditStep::acceptFilter (CmObjectFilter* filter)
{
	// The device is asked first, so a filter that matches the device also picks up its steps.
	if (filter && device && filter->matches (device))
		return true;
	return GActionTarget::acceptFilter (filter);
}

bool PDeviceEditStep::canRecord (PDeviceNode* device)
{
	if (!device)
		return false;
	PStudioLink* studio = PStudioLink::current ();
	GActionProcessorBase* history = studio ? studio->getEditHistory () : nullptr;
	if (!history || history->isBusy ())
		return false;
	return (getDeviceActionFlags (device) & PDeviceActionFlags::kRecordUndo) != 0;
}

void PDeviceEditStep::setActionFlags (PDeviceNode* device, int32 mask, bool on)
{
	if (device)
		setDeviceActionFlag (device, mask, on);
}

void PDeviceEditStep::clearActions (PDeviceNode* device)
{
	if (device)
		clearDeviceEditSteps (device);
}

void PDeviceEditStep::setRecordUndo (PDeviceNode* device, bool on)
{
	if (device)
		markDeviceWindowed (device, on);
}
