// A mixdown as the recording edition makes one after a concert: 64 mono
// tracks of one minute through their channels into the stereo main output,
// rendered offline and written as a 24-bit stereo broadcast wave by the
// export controller without dialog; against what a user would script
// instead: the same 64 signals summed into stereo by a plain loop (the same
// pan gain) and written by libsndfile (sf_writef_float into a 24-bit WAVE).
// The sources are generated (no disk reads on either side).
//
// Ratio: export mixdown / plain sum and libsndfile write (wall time).
#include "bench/export/exportbenchsupport.h"
#include "export/bus/kpxopexportbus.h"
#include "export/job/paudioexport.h"
#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/bustestsupport.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/ffiletype.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32 kTracks = 64;
constexpr double kSeconds = 60;
constexpr double kRate = 48000;
constexpr float kPanGain = 0.70710677f;

/** Track t's sample at song frame f: a saw of its own period, low level. */
inline float signal (int32 track, int64 frame)
{
	const int32 period = 96 + track;
	return (static_cast<float> (frame % period) / static_cast<float> (period) - 0.5f) * 0.01f;
}

/** 64 channels of mono tracks into the main output (the test driver's block of 64 at 48 kHz). */
struct MixdownScene : EngineTest::IOChannelRig
{
	std::vector<IPtr<KpxOpBus>> sources;
	MixdownScene () : IOChannelRig (2)
	{
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		KPXChannel* output = mixer->getOutputChannel (0);
		for (int32 t = 0; t < kTracks; t++)
		{
			KPXChannel* channel = mixer->createChannel (0, KPXChannel::kGroupChannel);
			edit ();
			auto* unit = own (new EngineTest::ChainUnit ("track"));
			root->addChild (unit);
			auto* sender = own (new ExportBench::SignalSender (&signal, t, driver.getBlockSize ()));
			unit->addChild (sender);
			auto bus = adoptPtr (new KpxOpBus ("track", KpxBusType::kGroup));
			bus->applyArrangements (EngineTest::genericArrangement (1), EngineTest::genericArrangement (1));
			bus->addSender (sender);
			commit ();
			channel->replaceInputBus (bus.get ());
			channel->setOutputBus (output->getInputBus ());
			sources.push_back (bus);
		}
		root->resumeAllPending ();
	}
};

void ExportMixdown (benchmark::State& state)
{
	registerWaveFileHandler ();
	KpxRenderHooks::current ().alert = [] (const String& message) { std::fprintf (stderr, "%s\n", String (message).text8 ()); };
	const std::string folder = ExportBench::makeFolder ();
	{
		MixdownScene scene;
		auto controller = adoptPtr (new PAudioExportControllerNonUI);
		controller->selectFileType (FFileType::packTypeCode (u"WAVE"));
		controller->setExportRange (0, kSeconds);
		controller->setExportPath (String (folder.c_str ()).text16 ());
		controller->setSampleRate (kRate);
		controller->setBitDepth (24);
		controller->setIntValueByName ("insertBCW", 1);
		controller->selectChannels ({scene.mixer->getOutputChannel (0)});
		int32 n = 0;
		for (auto _ : state)
		{
			String name;
			name.format ("Mixdown%d", n++);
			controller->setFileName (name.text16 ());
			controller->performExport ();
			if (!controller->lastExportSucceeded ())
				state.SkipWithError ("the mixdown failed");
		}
		state.SetItemsProcessed (state.iterations () * int64 (kSeconds * kRate) * kTracks);
		scene.sources.clear ();
	}
	std::filesystem::remove_all (folder);
	KpxRenderHooks::current ().alert = nullptr;
	unregisterWaveFileHandler ();
}

void PlainSumAndLibsndfile (benchmark::State& state)
{
	const std::string folder = ExportBench::makeFolder ();
	constexpr int32 kBlock = 64;
	std::vector<float> mono (kBlock), stereo (2 * kBlock);
	int32 n = 0;
	for (auto _ : state)
	{
		SF_INFO info {};
		info.samplerate = static_cast<int> (kRate);
		info.channels = 2;
		info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
		SNDFILE* file = sf_open ((folder + "/plain" + std::to_string (n++) + ".wav").c_str (), SFM_WRITE, &info);
		const int64 total = static_cast<int64> (kSeconds * kRate);
		for (int64 at = 0; at < total; at += kBlock)
		{
			const int32 frames = static_cast<int32> (std::min<int64> (kBlock, total - at));
			std::fill (stereo.begin (), stereo.end (), 0.f);
			for (int32 t = 0; t < kTracks; t++)
			{
				for (int32 i = 0; i < frames; i++)
					mono[size_t (i)] = signal (t, at + i);
				for (int32 i = 0; i < frames; i++)
				{
					stereo[size_t (2 * i)] += mono[size_t (i)] * kPanGain;
					stereo[size_t (2 * i + 1)] += mono[size_t (i)] * kPanGain;
				}
			}
			sf_writef_float (file, stereo.data (), frames);
		}
		sf_close (file);
	}
	state.SetItemsProcessed (state.iterations () * int64 (kSeconds * kRate) * kTracks);
	std::filesystem::remove_all (folder);
}

} // namespace

BENCHMARK (ExportMixdown)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (PlainSumAndLibsndfile)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();
