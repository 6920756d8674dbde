// The mixer's state in a project and its idle step.
//
// - A mixer of 128 mono inputs and 128 mono outputs (256 channels) stored
//   into its attribute set, written through the archive the project's
//   device root uses, read back and loaded into the same channels; against
//   a plain encoding of the same channel values (each channel's gain,
//   mute, solo, monitor and meter point written to and read from a flat
//   buffer, then set on the channel).
// - The idle step of a mixer with 256 audio channels and a pending graph
//   edit (every channel's meters moved, the edits ended); against a plain
//   loop that moves 256 meter values and ends the edit.
//
// Ratios: stored form / plain encoding; idle step / plain loop.
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/mixer/kpxchannel.h"
#include "engine/mixer/kpxchannelvalues.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audio/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32 kHalf = 128;

/** A mixer on an active root that is not running. */
struct StorageRig : EngineTest::OperatorRig
{
	KPXMixerDevice* mixer = nullptr;
	explicit StorageRig (bool buses)
	{
		start ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		mixer = new KPXMixerDevice (root);
		root->beginGraphEdit ();
		for (int32 i = 0; buses && i < kHalf; i++)
		{
			mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, false);
			mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, false);
		}
		if (!buses)
			for (int32 i = 0; i < 2 * kHalf; i++)
				mixer->createChannel (i + 1, KPXChannel::kAudioChannel);
		root->markGraphChanged ();
		root->resumeAllPending ();
		for (int32 i = 0; KPXChannel* channel = mixer->getChannel (i); i++)
			channel->getVolumeValue ().setGain (0.5f + 0.001f * float (i));
	}
	~StorageRig ()
	{
		mixer->release ();
		root->beginGraphEdit (); // stop () ends one edit
		stop ();
	}
};

/** One round: stored, written, read back and loaded. Out of line so that a
 * profile can be limited to it (callgrind --toggle-collect). */
[[gnu::noinline]] int64 mixerStateRound (StorageRig& rig)
{
	auto set = adoptPtr (new FAttributes);
	rig.mixer->storeAttributes (*set);
	auto bytes = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive writer (bytes.get (), true);
		set->store (writer);
	}
	bytes->rewind ();
	auto back = adoptPtr (new FAttributes);
	{
		FSimpleArchive reader (bytes.get (), false);
		back->load (reader);
	}
	rig.mixer->loadAttributes (*back);
	rig.root->resumeAllPending ();
	return bytes->getSize ();
}

void BM_MixerStateSavedAndReopened (benchmark::State& state)
{
	StorageRig rig (true);
	for (auto _ : state)
		benchmark::DoNotOptimize (mixerStateRound (rig));
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}
BENCHMARK (BM_MixerStateSavedAndReopened)->Unit (benchmark::kMicrosecond);

/** One round of the plain encoding (out of line, as mixerStateRound). */
[[gnu::noinline]] int64 plainValuesRound (StorageRig& rig, const std::vector<KPXChannel*>& channels)
{
	auto bytes = adoptPtr (new FMemoryStream);
	for (KPXChannel* channel : channels)
	{
		bytes->writeFloat (channel->getVolumeValue ().getGain ());
		bytes->writeInt32 (channel->getMuteValue ().getValue ());
		bytes->writeInt32 (channel->getSoloValue ().getValue ());
		bytes->writeInt32 (channel->getMonitorModeValue ().getValue ());
		bytes->writeInt32 (channel->getKind ());
	}
	bytes->rewind ();
	rig.root->beginGraphEdit ();
	for (KPXChannel* channel : channels)
	{
		float gain = 0;
		int32 mute = 0, solo = 0, monitor = 0, kind = 0;
		bytes->readFloat (gain);
		bytes->readInt32 (mute);
		bytes->readInt32 (solo);
		bytes->readInt32 (monitor);
		bytes->readInt32 (kind);
		channel->getVolumeValue ().setGain (gain);
		channel->getMuteValue ().setValue (mute);
		channel->getSoloValue ().setValue (solo);
		channel->getMonitorModeValue ().setValue (monitor);
		channel->updateProcessing ();
	}
	rig.root->markGraphChanged ();
	rig.root->resumeAllPending ();
	return bytes->getSize ();
}

void BM_PlainChannelValuesSavedAndReopened (benchmark::State& state)
{
	StorageRig rig (true);
	std::vector<KPXChannel*> channels;
	for (int32 i = 0; KPXChannel* channel = rig.mixer->getChannel (i); i++)
		channels.push_back (channel);
	for (auto _ : state)
		benchmark::DoNotOptimize (plainValuesRound (rig, channels));
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}
BENCHMARK (BM_PlainChannelValuesSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_MixerIdleWithPendingEdit (benchmark::State& state)
{
	StorageRig rig (false);
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		rig.root->markGraphChanged ();
		rig.mixer->idle ();
	}
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}
BENCHMARK (BM_MixerIdleWithPendingEdit)->Unit (benchmark::kMicrosecond);

void BM_PlainMeterLoopWithPendingEdit (benchmark::State& state)
{
	StorageRig rig (false);
	std::vector<float> meters (2 * kHalf, 0.5f);
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		rig.root->markGraphChanged ();
		for (float& meter : meters)
			meter = std::max (meter * 0.7f, 0.f);
		rig.root->resumeAllPending ();
		benchmark::DoNotOptimize (meters.data ());
	}
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}
BENCHMARK (BM_PlainMeterLoopWithPendingEdit)->Unit (benchmark::kMicrosecond);

} // namespace
