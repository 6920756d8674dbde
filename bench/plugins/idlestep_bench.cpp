// The plug-ins' idle step while recording: 128 channels of three channel
// processors each (384 hosted plug-ins), one "Idle" step each with nothing
// to do (no edit, no report, no fault). Three ways in one run:
// - the step as it is: it looks at the flags and leaves;
// - the step as it was: the settings' pass-through looked at by name every
//   150 ms (every fifteenth step at the 10 ms tick), the tick, the switch,
//   the edit ring and the report ring read at every step;
// - the floor: a plain loop reading one flag of each of 384 objects.
// Ratios: each over the floor, and the first over the second.
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"
#include "ui/app/ucontroller.h"

#include "components/fcomponentregistry.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32 kDevices = 128 * 3;
constexpr int32 kStepsPerLook = 15; // 150 ms at the 10 ms idle tick
constexpr FUID kIdleEffectId {0x7A1E4B10, 0x11112222, 0x33334444, 0x55556666};
constexpr FUID kIdleControllerId {0x7A1E4B10, 0x11112222, 0x33334444, 0x55556667};

class IdleEffect : public Kpx::AudioEffect
{
public:
	IdleEffect () { setControllerClass (kIdleControllerId); }
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
};

class IdleController : public Kpx::EditController
{
public:
	tresult initialize (FUnknown* context) override
	{
		for (int32 i = 0; i < 8; i++)
			parameters.addParameter (new Kpx::Parameter (u"P", (Kpx::ParamID)i));
		return EditController::initialize (context);
	}
};

/** Looks at its settings by name as the channel's input filter does. */
class ChannelStage : public KpxCtrlInternalEffect
{
public:
	bool settingsPassThrough () override
	{
		if (findNamedParameter ("Bypass") > 0.5)
			return true;
		return findNamedParameter ("inputGain") == 0.5 && findNamedParameter ("inputPhase") < 0.5 &&
		       findNamedParameter ("lowCutOn") < 0.5 && findNamedParameter ("highCutOn") < 0.5;
	}
	/** The old step's reads beside the flags: the switch, the rings. */
	void oldStepReads ()
	{
		if (getOnValue ().getValue () == 0)
			return;
		benchmark::DoNotOptimize (UController::getIdleTickCount ());
		benchmark::DoNotOptimize (flushHostEdits ());
	}
};

void idleRegister ()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	registry->registerClass ("Audio Module Class", "Idle Bench", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new IdleEffect); },
	                         kIdleEffectId.toTUID ());
	registry->registerClass ("Component Controller Class", "Idle Bench Controller", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new IdleController); },
	                         kIdleControllerId.toTUID ());
}

struct Stages
{
	std::vector<IPtr<ChannelStage>> devices;
	bool ready = true;
	Stages ()
	{
		idleRegister ();
		for (int32 i = 0; i < kDevices && ready; i++)
		{
			auto device = IPtr<ChannelStage>::adopt (new ChannelStage);
			ready = device->loadPlugin (kIdleEffectId, nullptr) && device->prepareProcessing (64, 48000.0);
			device->getOnValue ().setValue (1);
			device->onIdle (); // what the set-up left to do
			devices.push_back (device);
		}
	}
	/** Skips the benchmark when the plug-ins did not load. */
	bool usable (benchmark::State& state)
	{
		if (!ready)
			state.SkipWithError ("no plug-in");
		return ready;
	}
	~Stages ()
	{
		for (auto& device : devices)
			device->stopProcessing ();
	}
};

void BM_IdleStepsNothingToDo (benchmark::State& state)
{
	Stages stages;
	if (!stages.usable (state))
		return;
	for (auto _ : state)
		for (auto& device : stages.devices)
			device->onIdle ();
	state.SetItemsProcessed (state.iterations () * kDevices);
}

void BM_IdleStepsAsBefore (benchmark::State& state)
{
	Stages stages;
	if (!stages.usable (state))
		return;
	int32 step = 0;
	for (auto _ : state)
	{
		const bool look = ++step % kStepsPerLook == 0;
		for (auto& device : stages.devices)
		{
			if (look)
				device->updatePassingThrough ();
			device->oldStepReads ();
			device->onIdle ();
		}
	}
	state.SetItemsProcessed (state.iterations () * kDevices);
}

struct PlainObject
{
	std::atomic<bool> flag {false};
	char rest[248] = {};
};

void BM_IdleStepsPlainFlagLoop (benchmark::State& state)
{
	std::vector<std::unique_ptr<PlainObject>> objects;
	for (int32 i = 0; i < kDevices; i++)
		objects.push_back (std::make_unique<PlainObject> ());
	for (auto _ : state)
		for (auto& object : objects)
			if (object->flag.load (std::memory_order_relaxed))
				benchmark::DoNotOptimize (object->rest[0]);
	state.SetItemsProcessed (state.iterations () * kDevices);
}

} // namespace

BENCHMARK (BM_IdleStepsNothingToDo)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IdleStepsAsBefore)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IdleStepsPlainFlagLoop)->Unit (benchmark::kMicrosecond);
