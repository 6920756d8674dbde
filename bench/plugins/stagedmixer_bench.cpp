// The mixer's state in a project on the program's channels: the rounds of
// engine/mixerstorage_bench.cpp (a mixer of 128 mono inputs and 128 mono
// outputs saved and reopened, against the same content plainly encoded and
// against five values a channel) with every channel carrying its stages as
// the program makes them: our input filter, equaliser and compressor hosted
// from our module of channel processors (plugins/channelfx/, the bundle the
// build lays out), and the panner where the channel has one. The stored
// form then holds each stage's plug-in state; the plain encoding of the
// same content encodes those too (their bytes, their objects' sets). A
// third reference adds to that what any host owes a hosted plug-in on a
// save and reopen, the floor under ours: each stage's own state calls (the
// processor's and the controller's state taken, then handed back).
//
// And the flush of a stage's host edit that every store and restore of its
// state makes first (a project's save and load do it for every stage of
// every channel): on an equaliser prepared for processing, as a running
// engine prepares it, whose neutral settings the lean pass skips (no block
// takes the edit), against the same edit on an equaliser not set up for
// processing, handed over on this thread with no block to wait for (the
// floor). Wall-clock times (a wait sleeps). Ratio: skipped / unprepared,
// 1.1 here; a flush that waited for a block that never came waited four
// block lengths (93 ms at 1024 frames and 44.1 kHz, a ratio near 400,000).
#include "bench/engine/mixerstoragerounds.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"

#include "components/fcomponentregistry.h"
#include "mixer/ikpxchannelstage.h"
#include "plugins/builtin/kpxchannelstage.h"
#include "plugins/builtin/kpxctrleq.h"
#include "storage/fmemorystream.h"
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

/** Every stage's plug-in state taken and handed back through the plug-in's
 * own calls, as a save and reopen of a host must at the least. */
void handStageStatesOver (StorageRig& rig)
{
	for (int32 i = 0; KPXChannel* channel = rig.mixer->getChannel (i); i++)
		for (int32 kind = 0; kind < IKpxChannelStage::kKindCount; kind++)
		{
			IKpxChannelStage* stage = channel->getStage (kind);
			auto* device = stage ? FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (stage->getStageDevice ())) : nullptr;
			KpxAudioComponent* processor = device ? device->getInstance () : nullptr;
			KpxEditController* controller = device ? device->getController () : nullptr;
			if (!processor || !controller)
				continue;
			auto component = adoptPtr (new FMemoryStream);
			auto edit = adoptPtr (new FMemoryStream);
			processor->getState (component.get ());
			controller->getState (edit.get ());
			component->seek (0, 0);
			processor->setState (component.get ());
			component->seek (0, 0);
			controller->setComponentState (component.get ());
			edit->seek (0, 0);
			controller->setState (edit.get ());
		}
}

void measurePlainContentAlone (benchmark::State& state, StorageRig& rig)
{
	measurePlainContent (state, rig);
}

void measurePlainContentAndStates (benchmark::State& state, StorageRig& rig)
{
	measurePlainContent (state, rig, &handStageStatesOver);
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
	onStagedRig (state, &measurePlainContentAlone);
}
BENCHMARK (BM_StagedPlainStoredContentSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_StagedPlainContentAndPluginStates (benchmark::State& state)
{
	onStagedRig (state, &measurePlainContentAndStates);
}
BENCHMARK (BM_StagedPlainContentAndPluginStates)->Unit (benchmark::kMicrosecond);

/** An equaliser at its neutral settings, prepared for processing or not, a
 * band's gain edited and the edit flushed each round. */
void measureStageFlush (benchmark::State& state, bool prepared)
{
	if (!programStages ())
	{
		state.SkipWithError ("the channel processors' module did not register");
		return;
	}
	auto eq = adoptPtr<KpxCtrlInternalEffect> (new KpxCtrlEQ);
	UValue* gain = eq->getValueByPath ("band2:gain");
	if (!eq->isPluginLoaded () || !eq->getProcessOperator () || !gain)
	{
		state.SkipWithError ("the equaliser did not load");
		return;
	}
	if (prepared && (!eq->prepareProcessing (1024, 44100.0) || !eq->getProcessOperator ()->isPassingThrough ()))
	{
		state.SkipWithError ("the prepared equaliser is not skipped by the lean pass");
		eq->unloadPlugin ();
		return;
	}
	eq->getOnValue ().setValue (1);
	float value = 0.25f;
	for (auto _ : state)
	{
		value = value == 0.25f ? 0.75f : 0.25f;
		gain->setNormalizedAndNotify (value, true);
		benchmark::DoNotOptimize (eq->flushHostEdits ());
	}
	if (prepared)
		eq->stopProcessing ();
	eq->unloadPlugin ();
}

void BM_StageEditFlushedSkipped (benchmark::State& state)
{
	measureStageFlush (state, true);
}
BENCHMARK (BM_StageEditFlushedSkipped)->Unit (benchmark::kMicrosecond)->UseRealTime ();

void BM_StageEditFlushedUnprepared (benchmark::State& state)
{
	measureStageFlush (state, false);
}
BENCHMARK (BM_StageEditFlushedUnprepared)->Unit (benchmark::kMicrosecond)->UseRealTime ();

} // namespace
