// The mixer channels' sub-controllers (PMixerChannel::addSubController): the
// user interface's plug-in controller over the remote-control component,
// installed by the start-up hook "PMixerChannelSubController". It came
// from the devices library.
#include "devices/mixer/pmixerchannel.h"

#include "core/onetimeprocedure.h"
#include "ui/controllers/uplugincontroller.h"

namespace {

FController* makePluginSubController (FUnknown* component)
{
	return new UPluginController (component, nullptr);
}

ONE_TIME_STARTUP (installSubControllerMaker, "PMixerChannelSubController", 50)
{
	PMixerChannel::setSubControllerMaker (makePluginSubController);
	return true;
}

// Another maker installed since stays.
ONE_TIME_SHUTDOWN (removeSubControllerMaker, "PMixerChannelSubController", 50)
{
	PMixerChannel::SubControllerMaker current = PMixerChannel::setSubControllerMaker (nullptr);
	if (current != &makePluginSubController)
		PMixerChannel::setSubControllerMaker (current);
	return true;
}

} // namespace
