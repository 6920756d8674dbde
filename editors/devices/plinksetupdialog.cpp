#include "editors/devices/plinksetupdialog.h"

#include "core/onetimeprocedure.h"
#include "devices/mixer/pmixergroup.h"
#include "ui/views/umodaldialog.h"

bool runLinkSetupDialogFor (PMixerGroupController& controller)
{
	return runTemplateDialog ("ChannelLinkSetup", static_cast<IController*> (&controller), 0, nullptr);
}

ONE_TIME_STARTUP (installLinkSetupDialog, "PMixerGroupSetup", 50)
{
	PMixerGroupController::setSetupRunner (runLinkSetupDialogFor);
	return true;
}

ONE_TIME_SHUTDOWN (removeLinkSetupDialog, "PMixerGroupSetup", 50)
{
	PMixerGroupController::setSetupRunner (nullptr);
	return true;
}
