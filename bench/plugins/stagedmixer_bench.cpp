// The mixer's state in a project on the program's channels: the rounds of
// engine/mixerstorage_bench.cpp (a mixer of 128 mono inputs and 128 mono
// outputs saved and reopened, against the same content plainly encoded and
// against five values a channel) with every channel carrying its stages as
// the program makes them: our input filter, equaliser and compressor hosted
// from our module of channel processors (plugins/channelfx/, the bundle the
// build lays out), and the panner where the channel has one. The stored
// form then holds each stage's plug-in state; the plain encoding of the
// same content encodes those too (their bytes, their objects' sets).
#include "bench/engine/mixerstoragerounds.h"

#include "plugins/builtin/kpxchannelstage.h"

#include "components/fcomponentregistry.h"
#include "mixer/ikpxchannelstage.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace MixerStorageBench;

/** Our module of channel processors registered, the program's stage maker
 * installed; once for the run. */
bool programStages ()
{
	static const bool ready = [] {
		std::u16string path;
		for (const char* c = VD_CHANNELFX_BUNDLE; *c; c++)
			path.push_back (char16 (uint8 (*c)));
		auto bundle = IPtr<FNPath>::adopt (new FNPath (path.c_str (), FPath::kFolder));
		if (!FComponentRegistry::instance ()->addModule (*bundle))
			return false;
		setKpxChannelStageMaker (&kpxMakeChannelStage);
		return true;
	}();
	return ready;
}

/** The measure on a rig whose every channel has its input filter; else the
 * benchmark is skipped with the reason. */
void onStagedRig (benchmark::State& state, void (*measure) (benchmark::State&, StorageRig&))
{
	if (!programStages ())
	{
		state.SkipWithError ("the channel processors' module did not register");
		return;
	}
	StorageRig rig (true);
	for (int32 i = 0; KPXChannel* channel = rig.mixer->getChannel (i); i++)
	{
		IKpxChannelStage* filter = channel->getStage (IKpxChannelStage::kInputFilter);
		if (!filter || !filter->getStageDevice ())
		{
			state.SkipWithError ("a channel without its input filter (the channel processors did not load)");
			return;
		}
	}
	measure (state, rig);
}

void BM_StagedMixerStateSavedAndReopened (benchmark::State& state)
{
	onStagedRig (state, &measureMixerState);
}
BENCHMARK (BM_StagedMixerStateSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_StagedPlainChannelValuesSavedAndReopened (benchmark::State& state)
{
	onStagedRig (state, &measurePlainValues);
}
BENCHMARK (BM_StagedPlainChannelValuesSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_StagedPlainStoredContentSavedAndReopened (benchmark::State& state)
{
	onStagedRig (state, &measurePlainContent);
}
BENCHMARK (BM_StagedPlainStoredContentSavedAndReopened)->Unit (benchmark::kMicrosecond);

} // namespace
