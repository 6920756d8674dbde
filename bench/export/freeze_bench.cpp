// Freezing a channel against the plain offline mixdown of the same channel:
// one mono channel of one minute (a generated saw through a group channel's
// chain), frozen into its float freeze file (the render up to the freeze
// point, the tail check, the file) against the export controller without
// dialog writing the same channel's one minute as a 32-bit float file.
//
// Ratio: freeze / mixdown (wall time).
//
// Freezing an instrument over a minute through its slot's command (the
// application's range, no dialog, the slot's players installed) against
// the instrument freeze renderer alone on the same slot: the command's
// cost over the render. Ratio: command / renderer (wall time).
#include "bench/export/exportbenchsupport.h"
#include "export/bus/kpxopexportbus.h"
#include "export/freeze/kpxfreezeexporter.h"
#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesssynth.h"
#include "mixer/aslotfolder.h"
#include "engine/operators/kpxopeffect.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/bustestsupport.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "storage/ffiletype.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr double kFreezeSeconds = 60;

/** A mono saw at the song frame. */
float saw (int32, int64 frame)
{
	return (static_cast<float> (frame % 109) / 109.f - 0.5f) * 0.01f;
}

/** One group channel fed by the saw into the mono main output. */
struct FreezeScene : EngineTest::IOChannelRig
{
	IPtr<KpxOpBus> source;
	KPXChannel* channel = nullptr;
	FreezeScene () : IOChannelRig (2)
	{
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
		channel = mixer->createChannel (0, KPXChannel::kGroupChannel);
		edit ();
		auto* unit = own (new EngineTest::ChainUnit ("track"));
		root->addChild (unit);
		auto* sender = own (new ExportBench::SignalSender (&saw, 0, driver.getBlockSize ()));
		unit->addChild (sender);
		source = adoptPtr (new KpxOpBus ("track", KpxBusType::kGroup));
		source->applyArrangements (EngineTest::genericArrangement (1), EngineTest::genericArrangement (1));
		source->addSender (sender);
		commit ();
		channel->replaceInputBus (source.get ());
		channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
		root->resumeAllPending ();
	}
};

void FreezeChannelOneMinute (benchmark::State& state)
{
	registerWaveFileHandler ();
	KpxRenderHooks::current ().alert = [] (const String& message) { std::fprintf (stderr, "%s\n", String (message).text8 ()); };
	const std::string folder = ExportBench::makeFolder ();
	{
		FreezeScene scene;
		for (auto _ : state)
		{
			auto exporter = adoptPtr (new KpxChannelFreezeExporter (folder, {scene.channel}));
			if (!exporter->freeze (false, 0, kFreezeSeconds, kFreezeSeconds))
				state.SkipWithError ("the freeze failed");
			// Unfrozen, the file goes with the player.
			scene.channel->setFrozen (false);
			scene.root->resumeAllPending ();
		}
		state.SetItemsProcessed (state.iterations () * int64 (kFreezeSeconds * 48000));
		scene.source = nullptr;
	}
	std::filesystem::remove_all (folder);
	KpxRenderHooks::current ().alert = nullptr;
	unregisterWaveFileHandler ();
}

void MixdownChannelOneMinute (benchmark::State& state)
{
	registerWaveFileHandler ();
	const std::string folder = ExportBench::makeFolder ();
	{
		FreezeScene scene;
		auto controller = adoptPtr (new PAudioExportControllerNonUI);
		controller->selectFileType (FFileType::packTypeCode (u"WAVE"));
		controller->setExportRange (0, kFreezeSeconds);
		controller->setExportPath (String (folder.c_str ()).text16 ());
		controller->setSampleRate (48000);
		controller->setBitDepth (32);
		controller->selectChannels ({scene.channel});
		int32 n = 0;
		for (auto _ : state)
		{
			String name;
			name.format ("Channel%d", n++);
			controller->setFileName (name.text16 ());
			controller->performExport ();
			if (!controller->lastExportSucceeded ())
				state.SkipWithError ("the mixdown failed");
		}
		state.SetItemsProcessed (state.iterations () * int64 (kFreezeSeconds * 48000));
		scene.source = nullptr;
	}
	std::filesystem::remove_all (folder);
	unregisterWaveFileHandler ();
}

} // namespace

BENCHMARK (FreezeChannelOneMinute)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (MixdownChannelOneMinute)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();

namespace {

/** A stereo saw instrument. Audio thread: fills its outputs only. */
class SawInstrument : public IKpxEffectClient
{
public:
	int64 frame = 0;
	void processEffect (KpxOpEffect& op) override
	{
		float* const* out = op.getOutputs (0);
		for (int32 c = 0; out && c < op.getOutputChannels (); c++)
			for (int32 i = 0; i < op.getBlockSize (); i++)
				out[c][i] = saw (c, frame + i);
		frame += op.getBlockSize ();
		op.setOutputSilence (false);
	}
};

/** Answers "GetFreezeParams" as the application does: the folder, 0 to 60 s. */
class FreezeParams : public CmObject
{
public:
	std::string folder;
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("GetFreezeParams"))
			return 0;
		std::u16string wide (folder.begin (), folder.end ());
		auto path = adoptPtr (new FNPath (wide.c_str (), FPath::kFolder));
		message->setObject ("Path", static_cast<FObject*> (path.get ()));
		message->setFloat ("Start", 0);
		message->setFloat ("End", kFreezeSeconds);
		return 1;
	}
};

/** An instrument slot's unit (a stereo saw) routed into a group channel. */
struct InstrumentScene : EngineTest::IOChannelRig
{
	IPtr<KpxOpBus> source;
	KPXChannel* channel = nullptr;
	SawInstrument client;
	IPtr<KpxOpEffect> instrument = adoptPtr (new KpxOpEffect ("Saw"));
	KpxProcessSynth* synth = nullptr;
	ASynthSlot slot {nullptr, 0};
	InstrumentScene () : IOChannelRig (2)
	{
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		channel = mixer->createChannel (0, KPXChannel::kGroupChannel);
		edit ();
		source = adoptPtr (new KpxOpBus ("instrument", KpxBusType::kGroup));
		source->applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
		instrument->applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
		instrument->setClient (&client);
		synth = own (new KpxProcessSynth ("synth", instrument.get ()));
		root->addChild (synth);
		commit ();
		channel->replaceInputBus (source.get ());
		channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
		synth->connectOutput (0, source.get ());
		root->resumeAllPending ();
		slot.setProcessSynth (synth);
	}
	~InstrumentScene ()
	{
		slot.setProcessSynth (nullptr);
		synth->connectOutput (0, nullptr);
	}
};

/** Through the slot's command ("FreezeInstrument": the application's range,
 * no dialog), then unfrozen; or the freeze renderer alone on the same slot. */
void freezeInstrumentOneMinute (benchmark::State& state, bool command)
{
	registerWaveFileHandler ();
	KpxRenderHooks::current ().alert = [] (const String& message) { std::fprintf (stderr, "%s\n", String (message).text8 ()); };
	const std::string folder = ExportBench::makeFolder ();
	auto params = adoptPtr (new FreezeParams);
	params->folder = folder;
	CmObject* before = KPXChannel::setFreezeParamsSource (params.get ());
	KpxInstrumentFreeze::install ();
	{
		InstrumentScene scene;
		for (auto _ : state)
		{
			bool frozen = false;
			if (command)
				frozen = scene.slot.setFreeze (true, 0, 0);
			else
			{
				auto exporter = adoptPtr (new KpxInstrumentFreezeExporter (folder, &scene.slot));
				frozen = exporter->freeze (false, 0, kFreezeSeconds, kFreezeSeconds);
			}
			if (!frozen || !scene.slot.isFrozen ())
				state.SkipWithError ("the freeze failed");
			scene.slot.unfreeze (false);
			scene.root->resumeAllPending ();
		}
		state.SetItemsProcessed (state.iterations () * int64 (kFreezeSeconds * 48000));
		scene.source = nullptr;
	}
	KPXChannel::setFreezeParamsSource (before);
	FDefaultPool::instance ().removeGroup ("Freeze", 0);
	std::filesystem::remove_all (folder);
	KpxRenderHooks::current ().alert = nullptr;
	unregisterWaveFileHandler ();
}

void FreezeInstrumentBySlotCommandOneMinute (benchmark::State& state)
{
	freezeInstrumentOneMinute (state, true);
}

void FreezeInstrumentRendererAloneOneMinute (benchmark::State& state)
{
	freezeInstrumentOneMinute (state, false);
}

} // namespace

BENCHMARK (FreezeInstrumentBySlotCommandOneMinute)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (FreezeInstrumentRendererAloneOneMinute)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();
