#include "editors/mixer/kpxroutingwindow.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxbasicoperators.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxoppatcher.h"
#include "devices/ports/pport.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"
#include "engine/testsupport/dummysettingsscope.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "values/uintvalue.h"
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
	EXPECT_NEAR (view->getScale (), 0.00105, 1e-9) << "zoom 20 as opened";
	EXPECT_GE (int32 (KpxRoutingView::kOperatorHeight * view->getScale () * 0.55), 11) << "texts readable as opened";
	// The device layer's devices (the rig's) stand at both ends.
	std::vector<KpxRoutingView::Column> columns;
	int32 devices = 0;
	for (const KpxRoutingView::Column& c : view->layout ())
		if (c.kind == 1 || c.kind == 2)
			devices += c.kind == 1;
		else
			columns.push_back (c);
	ASSERT_GE (columns.size (), 4u);
	EXPECT_EQ (columns.front ().kind, 10);
	EXPECT_EQ (columns.front ().bus, inBus);
	const int32 lanes = KpxRoutingView::laneCount (inBus);
	// Every column as wide as the widest name needs ("main output" and
	// "post splitter" in the chains), the steps grown with it.
	const double width = columns.front ().width;
	const double grown = width - KpxRoutingView::kColumnWidth;
	EXPECT_GT (grown, 0) << "the chains' names are wider than the narrowest column";
	EXPECT_DOUBLE_EQ (width, KpxRoutingView::columnWidthFor (view->layout ()));
	EXPECT_DOUBLE_EQ (columns.front ().left, 6000 + (86000.0 + grown) * devices + 12000 + 6000.0 * lanes);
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
				EXPECT_DOUBLE_EQ (c.left - previous, 92000 + grown + gap);
				EXPECT_DOUBLE_EQ (c.width, width);
			}
			previous = c.left;
		}
	EXPECT_EQ (channels, mixer.countAllChannels ());
	// An export's own channels, in the mixer's folder while it runs, stand
	// in no column.
	ASSERT_NE (mixer.createExportChannel (audio), nullptr);
	for (const KpxRoutingView::Column& c : view->layout ())
		EXPECT_TRUE (!c.channel || c.channel->getKind () != KPXChannel::kExportChannel)
		    << String (c.channel->getDisplayName ()).text8 ();
	mixer.clearExportChannels ();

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

// The device layer's devices: the input side's box before the input buses
// (which start one device step later), the output side's after the output
// buses; the buses' pins are on the device's ports. A splitter's box names
// each output's delay, a delay its samples.
TEST (RoutingWindow, DevicesStandAtBothEndsAndSplittersShowTheirDelays)
{
	uitest::HeadlessScope scope;
	EngineTest::DummySettingsScope settings ({{"Inputs", 2}, {"Outputs", 2}, {"Pace", Tirox::DummyDriver::kStepped}});
	auto manager = adoptPtr (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("Dummy", true);
	ASSERT_NE (device, nullptr);
	ASSERT_EQ (PTiroxManager::instance (), manager.get ());
	{
		IOChannelRig rig (2);
		KPXMixerDevice& mixer = *rig.mixer;
		KpxOpTiroxBus* inBus = mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
		KpxOpTiroxBus* outBus = mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		ASSERT_TRUE (inBus && outBus);
		ASSERT_NE (inBus->getPin (0)->getConnection (0), nullptr);
		EXPECT_EQ (inBus->getPin (0)->getConnection (0)->getDevice (), device);

		KpxRoutingView view (URect (0, 0, 10000, 8000));
		const std::vector<KpxRoutingView::Column> columns = view.layout ();
		ASSERT_GE (columns.size (), 4u);
		EXPECT_EQ (columns.front ().kind, 1);
		EXPECT_EQ (columns.front ().device, device);
		EXPECT_DOUBLE_EQ (columns.front ().left, 6000);
		EXPECT_EQ (columns[1].kind, 10);
		const double width = columns.front ().width;
		EXPECT_DOUBLE_EQ (columns[1].left, 6000 + 86000 + (width - KpxRoutingView::kColumnWidth) + 12000 +
		                                       6000.0 * KpxRoutingView::laneCount (inBus));
		EXPECT_EQ (columns.back ().kind, 2);
		EXPECT_EQ (columns.back ().device, device);
		EXPECT_EQ (columns[columns.size () - 2].kind, 11);
		EXPECT_DOUBLE_EQ (columns.back ().left, columns[columns.size () - 2].left + width + 6000);

		KPXChannel* output = mixer.getOutputChannel (0);
		ASSERT_NE (output, nullptr);
		KpxProcessChannel* process = output->getProcessChannel ();
		ASSERT_NE (process->getPreSplitterPatcher (), nullptr);
		ASSERT_TRUE (FCast<KpxOpChannelSplitter> (process->getPreSplitterPatcher ()->getInsert ()));
		EXPECT_EQ (KpxRoutingView::operatorText (process->getPreSplitterPatcher ()), "0:0 1:0 2:0 3:0 4:0 5:0 6:0 7:0 ");
		auto before = adoptPtr (new KpxOpPatcher ("before"));
		auto delay = adoptPtr (new KpxOpDelay);
		delay->setDelay (12);
		auto delayed = adoptPtr (new KpxOpPatcher ("test patcher"));
		delayed->setPrevious (before.get ());
		delayed->setInsert (delay.get (), false, false);
		EXPECT_EQ (KpxRoutingView::operatorText (delayed.get ()), "delay: 12");
		delayed->setInsert (nullptr, false, false);
		EXPECT_EQ (KpxRoutingView::operatorText (delayed.get ()), "test");

		auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (0, 0, 960, 440), 0, u"Routing"));
		auto* shown = new KpxRoutingView (URect (0, 0, 960, 440));
		shown->setScale (0.0006);
		window->addView (shown);
		window->open ();
		window->redraw ();
		window->doClose ();
	}
}

// A column is as wide as its longest name needs at the diagram's font,
// between the narrowest column and the widest.
TEST (RoutingWindow, ColumnsGrowToShowTheirNamesWhole)
{
	IOChannelRig rig (1);
	struct Case
	{
		const char16* name;
		bool grows;
		bool atMost;
	};
	// A name beyond the 8-bit code page counts its characters too (through
	// 8 bits it was empty, and so was its box).
	for (const Case& c : {Case {u"In", false, false}, Case {u"Stage Box Left 1", true, false},
	                      Case {u"\u5408\u5531\u56E3\u30B9\u30C6\u30FC\u30B8\u5DE6 \U0001F3A4", true, false},
	                      Case {u"A bus name far longer than any column may grow to show", true, true}})
	{
		KpxOpTiroxBus* bus = rig.mixer->createInputBusOfType (c.name, ASpeakerArrangement::kMonoType, true);
		ASSERT_NE (bus, nullptr);
		KpxRoutingView::Column column;
		column.kind = 10;
		column.bus = bus;
		const double width = KpxRoutingView::columnWidthFor ({column});
		const double needed = double (String (c.name).length ()) * KpxRoutingView::kCharacterWidth + 2 * 2000;
		if (!c.grows)
			EXPECT_DOUBLE_EQ (width, KpxRoutingView::kColumnWidth);
		else if (c.atMost)
			EXPECT_DOUBLE_EQ (width, KpxRoutingView::kMaxColumnWidth);
		else
			EXPECT_GE (width, needed) << "the whole name fits";
		EXPECT_GE (width, KpxRoutingView::kColumnWidth);
		EXPECT_LE (width, KpxRoutingView::kMaxColumnWidth);
	}
}
