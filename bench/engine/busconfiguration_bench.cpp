// The mixer's bus configuration and idle step.
//
// - A stored configuration of 64 mono input buses applied to the mixer
//   (every channel made again, its pin connected by port ID, one graph
//   edit), against making the same 64 input channels directly, shaping
//   their buses (the recorders' rings included) and connecting each pin to
//   its port by hand.
// - The idle step with 256 input channels metering their input (peaks into the
//   meter values, the load meter, the overload countdown, the graph edits
//   ended), against a plain loop over the same peaks and values.
//
// Ratios: configuration / direct channels; idle step / plain loop.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxiochannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/fattributes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kPins = 64;
constexpr int32 kChannels = 256;

void BM_BusConfiguration64Pins (benchmark::State& state)
{
	IOChannelRig rig (kPins);
	for (int32 i = 0; i < kPins; i++)
		rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
	FAttributes stored;
	rig.mixer->storeBusConfiguration (stored, true);
	for (auto _ : state)
	{
		rig.mixer->applyBusConfiguration (stored, true, false);
		rig.mixer->idle ();
	}
	state.counters["connected"] = static_cast<double> (rig.mixer->countInputDevicePins ());
	state.SetItemsProcessed (state.iterations () * kPins);
}
BENCHMARK (BM_BusConfiguration64Pins)->Unit (benchmark::kMillisecond);

void BM_InputChannelsDirectly (benchmark::State& state)
{
	IOChannelRig rig (kPins);
	const ASpeakerArrangement mono (ASpeakerArrangement::kMonoType);
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		rig.mixer->removeAllChannels ();
		for (int32 i = 0; i < kPins; i++)
		{
			auto* channel = new KPXInputChannel (nullptr, u"In", nullptr, 10000 + i, true);
			auto* bus = FCast<KpxOpTiroxBus> (channel->getInputBus ());
			bus->applyArrangements (mono, mono);
			channel->replaceInputBus (bus);
			bus->getPin (0)->connect (rig.device->getCapturePort (i));
			// The recorder takes the shape too, and with it its ring.
			KpxOpBus* recorder = channel->getOutputBus ();
			recorder->applyArrangements (mono, mono);
			channel->setOutputBus (recorder);
			rig.mixer->addChannel (channel);
		}
		rig.root->markGraphChanged ();
		rig.mixer->idle ();
	}
	state.SetItemsProcessed (state.iterations () * kPins);
}
BENCHMARK (BM_InputChannelsDirectly)->Unit (benchmark::kMillisecond);

/** 256 mono input channels metering their input, peaks as a block left them. */
struct MeteredMixer : IOChannelRig
{
	std::vector<KPXChannel*> channels;
	MeteredMixer () : IOChannelRig (2)
	{
		for (int32 i = 0; i < kChannels; i++)
		{
			mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, false);
			KPXChannel* channel = mixer->getInputChannel (i);
			channel->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kInputMeter);
			channel->updateMeterArrays ();
			channels.push_back (channel);
		}
		mixer->idle ();
	}
};

void BM_IdleStep256Channels (benchmark::State& state)
{
	MeteredMixer rig;
	for (auto _ : state)
		rig.mixer->idle ();
	state.SetItemsProcessed (state.iterations () * kChannels);
}
BENCHMARK (BM_IdleStep256Channels)->Unit (benchmark::kMicrosecond);

void BM_PlainMeterLoop256Channels (benchmark::State& state)
{
	MeteredMixer rig;
	std::vector<KpxOpChannelVuSplitter*> splitters;
	for (KPXChannel* channel : rig.channels)
		splitters.push_back (channel->getProcessChannel ()->getInputSplitter ());
	int32 countdown = 0;
	for (auto _ : state)
	{
		for (size_t c = 0; c < rig.channels.size (); c++)
		{
			KpxChannelMeterValue& meters = rig.channels[c]->getMeterLevels ();
			for (int32 i = 0; i < meters.countMeters (); i++)
			{
				const float peak = splitters[c]->takePeak (i);
				meters.getLevel (i)->setFloat (std::max (peak, meters.getLevel (i)->getFloat () * 0.7f));
				if (peak > meters.getMaximum (i)->getFloat ())
					meters.getMaximum (i)->setFloat (peak);
			}
		}
		rig.mixer->getCpuLoadMeterValue ().setValue (static_cast<int32> (rig.root->getLoadMeter ().getLoad () * 32767));
		countdown = std::max (countdown - 1, 0);
		benchmark::DoNotOptimize (countdown);
	}
	state.SetItemsProcessed (state.iterations () * kChannels);
}
BENCHMARK (BM_PlainMeterLoop256Channels)->Unit (benchmark::kMicrosecond);

} // namespace
