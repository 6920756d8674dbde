// The dummy driver's settings for a test that selects it through a device
// manager: the layer's component registered, the driver's settings set, and
// every settings group the selection writes removed again at the end (the
// settings pool is process-wide), the settings the device's ports leave in
// the port registry with them. Header only.
#pragma once

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"

#include "ports/testsupport/portsetupscope.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"

#include <initializer_list>
#include <utility>

namespace EngineTest {

struct DummySettingsScope
{
	/** The registry keeps what a device's ports carried (their speakers)
	 * when they go: put back after the manager that made them went. */
	PortSetupScope portSetup;

	/** Sets each named value of the driver's settings group. */
	explicit DummySettingsScope (std::initializer_list<std::pair<const char8*, int32>> values)
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		for (const auto& [name, value] : values)
			group->setInt (name, value);
	}
	~DummySettingsScope ()
	{
		for (const char8* name : {Tirox::DummyDriver::kSettingsGroup, PTiroxManager::kSettingsGroup, "Dummy"})
			FDefaultPool::instance ().removeGroup (name, 0);
	}
	DummySettingsScope (const DummySettingsScope&) = delete;
	DummySettingsScope& operator= (const DummySettingsScope&) = delete;
};

} // namespace EngineTest
