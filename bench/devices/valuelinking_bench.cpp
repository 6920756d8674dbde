// One fader step of a gesture on one of 256 selected mixer channels, spread
// by the value synchronizer to the other 255 (absolute: the same position;
// relative: the same movement on each fader's gain curve), next to what a
// caller would do without linking: setting the same 256 values directly, as
// user edits, in a plain loop.
#include "devices/mixer/mixertestsupport.h"
#include "devices/mixer/pmixervaluesynchronizer.h"
#include "devices/studio/pstudio.h"

#include "core/iptr.h"
#include "core/updatehandler.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kChannels = 256;

class BenchChannel : public PMixerChannel
{
public:
	explicit BenchChannel (const char8* name) : PMixerChannel (name) {}
	const PParameterTable* getParameterTable () const override
	{
		static const PParameterRow rows[] = {
		    parameterRow<&BenchChannel::selected> (kSelectedTag, "selected"),
		    parameterRow<&BenchChannel::volume> (kVolumeTag, "volume", nullptr, nullptr, true, true),
		};
		static const PParameterTable table {rows, 2};
		return &table;
	}
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
	mixertest::CurvedFader volume;
};

struct Rig
{
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	PMixerDevice* mixer = new PMixerDevice ("Mixer");
	std::vector<UValue*> faders;

	Rig ()
	{
		UpdateHandler::instance ();
		studio->setFlag (PStudio::kDevicesOpen, true);
		studio->addDevice (mixer, 0);
		for (int i = 0; i < kChannels; i++)
		{
			auto* channel = new BenchChannel (("Ch " + std::to_string (i)).c_str ());
			mixer->addChannel (channel);
			setMixerChannelSelected (channel, true, false);
			UValue* fader = channel->getParameterValue (PDeviceNode::kVolumeTag);
			fader->setNormalized (0.3f + 0.4f * float (i) / kChannels);
			faders.push_back (fader);
		}
	}
	~Rig ()
	{
		studio->removeAllDevices ();
	}
};

void linkedStep (benchmark::State& state, bool relative)
{
	Rig rig;
	PMixerValueSynchronizer* sync = PMixerValueSynchronizer::instance ();
	sync->setLinkMode (PMixerValueSynchronizer::kSuspended);
	sync->setLinkMode (PMixerValueSynchronizer::kSelectedChannels);
	sync->setRelative (relative);
	UValue* master = rig.faders[0];
	master->beginEdit (); // the set is built once per gesture
	float position = 0.3f;
	for (auto _ : state)
	{
		position = position == 0.3f ? 0.35f : 0.3f;
		master->setNormalizedAndNotify (position, true);
		benchmark::DoNotOptimize (rig.faders.back ()->getNormalized ());
	}
	master->endEdit (true);
	sync->setLinkMode (PMixerValueSynchronizer::kSuspended);
	state.SetItemsProcessed (state.iterations () * kChannels);
}

void linkedAbsolute (benchmark::State& state)
{
	linkedStep (state, false);
}

void linkedRelative (benchmark::State& state)
{
	linkedStep (state, true);
}

void direct (benchmark::State& state)
{
	Rig rig;
	PMixerValueSynchronizer::instance ()->setLinkMode (PMixerValueSynchronizer::kSuspended);
	float position = 0.3f;
	for (auto _ : state)
	{
		position = position == 0.3f ? 0.35f : 0.3f;
		for (UValue* fader : rig.faders)
			fader->setNormalizedAndNotify (position, true);
		benchmark::DoNotOptimize (rig.faders.back ()->getNormalized ());
	}
	state.SetItemsProcessed (state.iterations () * kChannels);
}

} // namespace

BENCHMARK (linkedAbsolute);
BENCHMARK (linkedRelative);
BENCHMARK (direct);
