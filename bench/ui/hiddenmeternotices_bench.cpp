// The meter tick's level changes where nobody shows the meters: 256 channel
// levels, each watched by two meters (the meter bridge's strip and the
// mixer's) that both lie out of sight, every level changed and the changes
// flushed, as the mixer's meter step and the idle pass do. Three ways in
// one run:
//   BM_HiddenLevelsAnnounced  as before: every change is queued, flushed and
//                             told to both meters, which leave at once;
//   BM_HiddenLevelsHeld       the meters told their levels that nothing of
//                             them shows (UValue::setShownBy): the changes
//                             are held, nothing is queued or told;
//   BM_HiddenLevelsPlain      the floor: storing as many floats.
// Ratios: each over the plain stores, and held over announced.
#include "headlessbenchscope.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "values/ufloatvalue.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32 kLevels = 256;

/** A meter out of sight: hears a change and leaves. */
class HiddenMeter : public CmObject
{
public:
	void updateFrom (CmObject*, int32) override { heard++; }
	int64 heard = 0;
};

struct Levels
{
	HeadlessBenchScope scope;
	std::vector<IPtr<UFloatValue>> values;
	IPtr<HiddenMeter> bridge = adoptPtr (new HiddenMeter);
	IPtr<HiddenMeter> mixer = adoptPtr (new HiddenMeter);
	float level = 0.f;

	explicit Levels (bool told)
	{
		for (int32 i = 0; i < kLevels; i++)
		{
			auto value = adoptPtr (new UFloatValue (0.f, 4.f));
			value->addDependent (bridge.get ());
			value->addDependent (mixer.get ());
			if (told)
			{
				value->setShownBy (bridge.get (), false);
				value->setShownBy (mixer.get (), false);
			}
			values.push_back (value);
		}
	}
	~Levels ()
	{
		for (auto& value : values)
		{
			value->setShownBy (bridge.get (), true);
			value->setShownBy (mixer.get (), true);
			UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (value.get ()), nullptr);
		}
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	void step ()
	{
		level = level > 0.9f ? 0.1f : level + 0.01f;
		for (auto& value : values)
			value->setFloatValue (level, false);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
};

void BM_HiddenLevelsAnnounced (benchmark::State& state)
{
	Levels levels (false);
	for (auto _ : state)
		levels.step ();
	state.SetItemsProcessed (state.iterations () * kLevels);
	state.counters["told/step"] = double (levels.bridge->heard + levels.mixer->heard) / double (state.iterations ());
}
BENCHMARK (BM_HiddenLevelsAnnounced)->Unit (benchmark::kMicrosecond);

void BM_HiddenLevelsHeld (benchmark::State& state)
{
	Levels levels (true);
	for (auto _ : state)
		levels.step ();
	state.SetItemsProcessed (state.iterations () * kLevels);
	state.counters["told/step"] = double (levels.bridge->heard + levels.mixer->heard) / double (state.iterations ());
}
BENCHMARK (BM_HiddenLevelsHeld)->Unit (benchmark::kMicrosecond);

void BM_HiddenLevelsPlain (benchmark::State& state)
{
	std::vector<float> values (kLevels);
	float level = 0.f;
	for (auto _ : state)
	{
		level = level > 0.9f ? 0.1f : level + 0.01f;
		for (float& value : values)
			value = level;
		benchmark::DoNotOptimize (values.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kLevels);
}
BENCHMARK (BM_HiddenLevelsPlain)->Unit (benchmark::kMicrosecond);

} // namespace
