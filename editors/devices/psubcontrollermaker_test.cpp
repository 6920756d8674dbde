/*
 * Runs the registered start-up and shutdown procedures by name and watches the mixer channels'
 * maker slot through setSubControllerMaker, which returns the maker it replaces and so reads and
 * writes in one call.
 */
#include "devices/mixer/pmixerchannel.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uplugincontroller.h"

#include <gtest/gtest.h>

// The program's start-up hook gives the mixer channels their sub-controller
// maker: the plug-in controller over the component. Its end takes back only
// its own maker.
TEST (MixerChannelSubControllerMaker, TheStartUpHookMakesPluginControllers)
{
	uitest::HeadlessScope scope;
	// Empties the slot, so that a maker found after the hook must come from it; the old one goes
	// back in the last step.
	PMixerChannel::SubControllerMaker before = PMixerChannel::setSubControllerMaker (nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "PMixerChannelSubController", 50));
	PMixerChannel::SubControllerMaker maker = PMixerChannel::setSubControllerMaker (nullptr);
	ASSERT_NE (maker, nullptr);
	auto component = adoptPtr (new FObject);
	auto made = IPtr<FController>::adopt (maker (component.get ()));
	auto* controller = FCast<UPluginController> (made.get ());
	ASSERT_NE (controller, nullptr);
	EXPECT_EQ (controller->getComponent (), static_cast<FUnknown*> (component.get ()));
	made = nullptr;

	auto other = [] (FUnknown*) -> FController* { return nullptr; };
	PMixerChannel::setSubControllerMaker (other);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "PMixerChannelSubController", 50));
	// Reads back the foreign maker and puts the hook's own in place for the second shutdown.
	EXPECT_EQ (PMixerChannel::setSubControllerMaker (maker), +other);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "PMixerChannelSubController", 50));
	EXPECT_EQ (PMixerChannel::setSubControllerMaker (before), nullptr);
}
