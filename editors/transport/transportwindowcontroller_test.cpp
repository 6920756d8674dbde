#include "editors/transport/transportwindowcontroller.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

using namespace EngineTest;

// The bar joins the mixer that is current when it is made. Another mixer
// made meanwhile (a second one over the first, as a test or a reloaded
// studio makes it) is not the one to let go of: the bar that went must not
// be called by the mixer it joined (a stale dependent, seen by the address
// sanitizer), and a bar whose mixer went first lets go of nothing.
TEST (TransportWindowController, LetsGoOfTheMixerItJoinedNotTheCurrentOne)
{
	uitest::HeadlessScope scope;
	IOChannelRig rig (2);
	ASSERT_EQ (KPXMixerDevice::getInstance (), rig.mixer);
	{
		auto bar = adoptPtr (new TransportWindowController);
		auto* over = new KPXMixerDevice (rig.root);
		ASSERT_EQ (KPXMixerDevice::getInstance (), over);
		bar = nullptr; // while the other mixer is current
		over->release ();
	}
	ASSERT_EQ (KPXMixerDevice::getInstance (), rig.mixer);
	static_cast<FObject*> (rig.mixer)->notifyChanged (IDependent::kChanged);
	UpdateHandler::instance ()->flushDeferred (nullptr);

	// Joined to a mixer that goes before the bar does.
	auto* over = new KPXMixerDevice (rig.root);
	auto bar = adoptPtr (new TransportWindowController);
	over->release ();
	EXPECT_EQ (KPXMixerDevice::getInstance (), rig.mixer);
	bar = nullptr;
	static_cast<FObject*> (rig.mixer)->notifyChanged (IDependent::kChanged);
}
