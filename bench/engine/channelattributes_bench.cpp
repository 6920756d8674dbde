// The mixer channel's attribute form.
//
// - 256 audio channels store their attribute form and read it back in mode
//   0, against the same values (name, kind, fader, solo and its flags, meter
//   point and range, monitoring, the two bus choices, listening, linked
//   panners, identity; the device node's own keys alike) written as one flat
//   set per channel and read back into the values directly.
//
// Ratio: channel form / flat set (goal at most 2).
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/iptr.h"
#include "storage/fattributes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int32 kChannels = 256;

struct FormRig : EngineTest::OperatorRig
{
	KPXMixerDevice* mixer = nullptr;
	std::vector<KPXChannel*> channels;

	FormRig ()
	{
		start ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		mixer = new KPXMixerDevice (root);
		for (int32 i = 0; i < kChannels; i++)
		{
			KPXChannel* channel = KPXChannel::create (KPXChannel::kAudioChannel, ("Audio " + std::to_string (i + 1)).c_str (),
			                                          KPXChannelConfig ());
			mixer->addChannel (channel);
			channel->getVolumeValue ().setGainSilently (0.5f);
			channel->getMonitorModeValue ().setValue (1);
			channels.push_back (channel);
		}
		root->resumeAllPending ();
	}
	~FormRig ()
	{
		mixer->release ();
		root->beginGraphEdit (); // stop () ends one edit
		stop ();
	}
};

void BM_ChannelAttributeForm (benchmark::State& state)
{
	FormRig rig;
	for (auto _ : state)
		for (KPXChannel* channel : rig.channels)
		{
			FAttributes set;
			channel->storeAttributes (set);
			channel->loadAttributes (set);
		}
}
BENCHMARK (BM_ChannelAttributeForm)->Unit (benchmark::kMicrosecond);

void BM_FlatSetOfTheSameValues (benchmark::State& state)
{
	FormRig rig;
	for (auto _ : state)
		for (KPXChannel* channel : rig.channels)
		{
			// The node's own keys are the same in both forms.
			FAttributes set;
			channel->PDeviceNode::storeAttributes (set);
			set.setString ("Name", channel->getDisplayName ());
			set.setInt ("Type", channel->getKind ());
			set.setFloat ("Volume", channel->getVolumeValue ().getFloat ());
			set.setInt ("Solo", channel->getSoloValue ().getValue ());
			set.setInt ("SoloFlag", channel->getMuteValue ().getValue ());
			set.setInt ("VUSelect", channel->getParameterValue (KPXChannel::kVuSelectTag)->getValue ());
			set.setInt ("VURange", channel->getParameterValue (KPXChannel::kVuRangeTag)->getValue ());
			set.setInt ("Monitor", channel->getMonitorModeValue ().getValue ());
			set.setInt ("InputBusValue", channel->getInputBusValue ().getValue ());
			set.setInt ("OutputBusValue", channel->getOutputBusValue ().getValue ());
			set.setInt ("Listen Mode", channel->getListenValue ().getValue ());
			set.setInt ("LinkedPanner", channel->isLinkedPanner () ? 1 : 0);
			set.setString ("IDString", ConstString (channel->getName ()));

			channel->PDeviceNode::loadAttributes (set);
			String text;
			int32 number = 0;
			double volume = 0;
			set.getString ("Name", text);
			channel->setDisplayName (text.text16 ());
			set.getDouble ("Volume", volume);
			channel->getVolumeValue ().setFloat (static_cast<float> (volume));
			for (const char8* key : {"Solo", "SoloFlag", "VUSelect", "VURange", "InputBusValue", "OutputBusValue", "Listen Mode"})
				set.getInt32 (key, number);
			set.getInt32 ("Monitor", number);
			channel->getMonitorModeValue ().setValue (number);
			set.getInt32 ("LinkedPanner", number);
			channel->setLinkedPanner (number != 0);
			set.getString ("IDString", text);
		}
}
BENCHMARK (BM_FlatSetOfTheSameValues)->Unit (benchmark::kMicrosecond);

} // namespace
