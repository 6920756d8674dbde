// The mixer window's strips after a routing change.
//
// - One channel among 256 is routed to another bus: its strip alone hears
//   its "ioChanged" value and builds itself again from the skin template
//   (timed: the delivery of the change to the strips; the graph edit of the
//   reroute is not), against building the strips of all 256 channels (what
//   a window that rebuilds every strip on any routing change would do).
//
// Ratio: one strip rebuilt / all 256 built (goal at most 0.1).
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "editors/mixerstrip/kpxchannelstrip.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/skins/uiwizard.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int32 kStrips = 256;

// A strip of the shipped form's weight: sections, meter, fader, boxes.
constexpr const char8* kStripSkin = R"(<skin><templates>
 <template name="KPXChannelMeterStrip" size="0,0,120,310" attach="top bottom">
  <label name="Output" size="6,0,108,18"/>
  <slider name="volume" style="vertical" size="72,48,28,232" attach="top bottom"/>
  <valuebox name="volume" size="6,286,80,22" attach="bottom"/>
 </template>
 <template name="KPXChannelOverview" size="0,0,120,108">
  <text name="name" size="6,20,108,20"/>
  <valuebox name="volume" size="58,64,56,20"/>
  <checkbox name="mute" title="Mute" size="6,86,54,20"/>
  <checkbox name="solo" title="Solo" size="62,86,52,20"/>
 </template>
 <template name="KPXChannelStripNormal" size="0,0,120,768" attach="top bottom">
  <view name="ChannelStripSection" type="4234" size="0,0,120,108"/>
  <view name="ChannelStripSection" type="4233" size="0,422,120,310" attach="top bottom"/>
  <text name="name" size="4,736,112,24" attach="bottom"/>
 </template>
</templates></skin>)";

struct StripRig : EngineTest::OperatorRig
{
	KPXMixerDevice* mixer = nullptr;
	UIWizard wizard;
	UIWizard* previous = nullptr;
	std::vector<KPXChannel*> channels;
	IPtr<KpxOpBus> busA = adoptPtr (new KpxOpBus ("A", KpxBusType::kGroup));
	IPtr<KpxOpBus> busB = adoptPtr (new KpxOpBus ("B", KpxBusType::kGroup));

	StripRig ()
	{
		start ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		mixer = new KPXMixerDevice (root);
		UpdateHandler::instance ();
		previous = UIWizard::setCurrent (&wizard);
		String error, context;
		wizard.loadSkinText (kStripSkin, static_cast<int32> (std::char_traits<char>::length (kStripSkin)), false, error,
		                     context);
		for (int32 i = 0; i < kStrips; i++)
		{
			KPXChannel* channel = KPXChannel::create (KPXChannel::kGroupChannel, ("Group " + std::to_string (i + 1)).c_str (),
			                                          KPXChannelConfig ());
			mixer->addChannel (channel);
			channels.push_back (channel);
		}
		root->resumeAllPending ();
	}
	~StripRig ()
	{
		UIWizard::setCurrent (previous);
		mixer->release ();
		root->beginGraphEdit (); // stop () ends one edit
		stop ();
	}
	std::vector<IPtr<KPXChannelStrip>> buildAll ()
	{
		std::vector<IPtr<KPXChannelStrip>> strips;
		strips.reserve (kStrips);
		for (KPXChannel* channel : channels)
			strips.push_back (adoptPtr (new KPXChannelStrip (channel, KPXChannelStrip::kNormalTemplate)));
		return strips;
	}
};

void BM_OneStripAfterARoutingChange (benchmark::State& state)
{
	StripRig rig;
	auto strips = rig.buildAll ();
	KPXChannel* routed = rig.channels[kStrips / 2];
	bool toA = true;
	for (auto _ : state)
	{
		// The routing change itself (the graph edit) is not the strips'.
		state.PauseTiming ();
		routed->setOutputBus (toA ? rig.busA.get () : rig.busB.get ());
		rig.root->resumeAllPending ();
		toA = !toA;
		state.ResumeTiming ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	benchmark::DoNotOptimize (strips.data ());
}
BENCHMARK (BM_OneStripAfterARoutingChange)->Unit (benchmark::kMicrosecond);

void BM_AllStripsBuilt (benchmark::State& state)
{
	StripRig rig;
	for (auto _ : state)
	{
		auto strips = rig.buildAll ();
		benchmark::DoNotOptimize (strips.data ());
	}
}
BENCHMARK (BM_AllStripsBuilt)->Unit (benchmark::kMicrosecond);

} // namespace
