// A mixer on a driven root whose channels the tests of the channels' views
// and strips add: all channels with or without the full equipment (eight
// inserts and sends, equaliser, compressor, input filter).
#pragma once

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include <gtest/gtest.h>

struct ChannelViewsRig : ::testing::Test, EngineTest::DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	void TearDown () override
	{
		mixer->release ();
		stop ();
	}
	KPXChannel* add (int32 kind, const char8* name, const KPXChannelConfig& config)
	{
		KPXChannel* channel = KPXChannel::create (kind, name, config);
		mixer->addChannel (channel);
		root->resumeAllPending ();
		return channel;
	}
	static KPXChannelConfig full ()
	{
		KPXChannelConfig config;
		config.insertCount = 8;
		config.sendCount = 8;
		config.hasEQ = true;
		config.hasCompressor = true;
		config.hasInputFilter = true;
		return config;
	}
};
