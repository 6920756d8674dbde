#include "editors/transport/transportwindowcontroller.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A mixer that goes before the bar: the bar lets go of it as it hears it
// go, so no entry of the bar's stays under the mixer's address. Told of the
// mixer after its going was announced (by a listener that heard it after
// the bar), a bar that stayed registered hears it: a mixer made later at
// that address would call the bar after the bar had gone.
TEST (TransportWindowController, LetsGoOfAMixerThatGoesFirstAsItHearsIt)
{
	uitest::HeadlessScope scope;
	IOChannelRig rig (2);
	constexpr int32 kAfterwards = 0x7E57;
	struct HearingBar : TransportWindowController
	{
		std::vector<int32> heard;
		void updateFrom (CmObject* sender, int32 message) override
		{
			heard.push_back (message);
			TransportWindowController::updateFrom (sender, message);
		}
	};
	struct LaterListener : CmObject
	{
		FObject* mixer = nullptr;
		void updateFrom (CmObject*, int32 message) override
		{
			if (message == kDestroyed)
				UpdateHandler::instance ()->notify (mixer, kAfterwards, true);
		}
	};
	auto* over = new KPXMixerDevice (rig.root);
	auto bar = adoptPtr (new HearingBar);
	auto listener = adoptPtr (new LaterListener);
	listener->mixer = static_cast<FObject*> (over);
	listener->mixer->addDependent (listener.get ());
	over->release ();
	EXPECT_EQ (std::count (bar->heard.begin (), bar->heard.end (), int32 (IDependent::kDestroyed)), 1);
	EXPECT_EQ (std::count (bar->heard.begin (), bar->heard.end (), kAfterwards), 0)
	    << "the bar stayed a dependent of the mixer that went";
	bar = nullptr;
	static_cast<FObject*> (rig.mixer)->notifyChanged (IDependent::kChanged);
}
