#include "engine/mixer/kpxroutingwindow.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/mixer/kpxchannel.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/testsupport/iochannelrig.h"

#include "audio/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

using namespace EngineTest;

// The columns follow the mixer as it is when drawn: the input bus after its
// lanes (6000 + 12000 + 6000 a speaker), the channels in mixer order, each
// with lanes for its input bus before it and 92000 units to the next, the
// output bus last; every channel's chain has its boxes. The zoom box scales
// the diagram, 0 included, and the diagram draws at any scale.
TEST (RoutingWindow, ColumnsFollowTheMixerAndTheZoomScalesThem)
{
	uitest::HeadlessScope scope;
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	KpxOpTiroxBus* inBus = mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	KpxOpTiroxBus* outBus = mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	ASSERT_TRUE (inBus && outBus);
	KPXChannel* audio = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (audio, nullptr);

	auto window = adoptPtr (new KpxRoutingWindow (URect (40, 40, 1000, 480)));
	KpxRoutingView* view = window->getRoutingView ();
	ASSERT_NE (view, nullptr);
	EXPECT_NEAR (view->getScale (), 0.00065, 1e-9) << "zoom 12 as opened";
	const std::vector<KpxRoutingView::Column> columns = view->layout ();
	ASSERT_GE (columns.size (), 4u);
	EXPECT_EQ (columns.front ().kind, 10);
	EXPECT_EQ (columns.front ().bus, inBus);
	const int32 lanes = KpxRoutingView::laneCount (inBus);
	EXPECT_DOUBLE_EQ (columns.front ().left, 6000 + 12000 + 6000.0 * lanes);
	EXPECT_EQ (columns.back ().kind, 11);
	EXPECT_EQ (columns.back ().bus, outBus);
	int32 channels = 0;
	double previous = -1;
	for (const KpxRoutingView::Column& c : columns)
		if (c.kind == 0)
		{
			channels++;
			EXPECT_GE (c.operators, 1) << String (c.channel->getDisplayName ()).text8 ();
			if (previous >= 0)
			{
				const double gap = c.channel->getInputBus () ? 6000 + 6000.0 * KpxRoutingView::laneCount (c.channel->getInputBus ()) : 0;
				EXPECT_DOUBLE_EQ (c.left - previous, 92000 + gap);
			}
			previous = c.left;
		}
	EXPECT_EQ (channels, mixer.countChannels ());

	window->getZoomValue ()->setValueAndNotify (0);
	EXPECT_NEAR (view->getScale (), 0.00005, 1e-9);
	window->getZoomValue ()->setValueAndNotify (100);
	EXPECT_NEAR (view->getScale (), 0.00505, 1e-9);
	auto shown = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (0, 0, 960, 440), 0, u"Routing"));
	window->addRef ();
	shown->addView (window.get ());
	shown->open ();
	for (int32 zoom : {0, 12, 100})
	{
		window->getZoomValue ()->setValueAndNotify (zoom);
		shown->invalidate ();
		shown->redraw ();
	}
	shown->doClose ();

	// Opened for the user: one window at a time, on the mixer.
	UWindow* opened = KpxRoutingWindow::show ();
	ASSERT_NE (opened, nullptr);
	ASSERT_NE (KpxRoutingWindow::current (), nullptr);
	EXPECT_EQ (KpxRoutingWindow::show (), opened);
	opened->close ();
}
