// Freezing an audio channel that plays a take from disk: the freeze file
// holds the chain's signal at song frames, the frozen channel plays exactly
// what the live chain played, unfreezing brings the chain back, and a full
// disk leaves the channel as it was with one alert.
#include "export/freeze/kpxfreezeexporter.h"

#include "export/testsupport/exporttestsupport.h"

#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/kpxprocesssynth.h"
#include "mixer/aslotfolder.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "mixer/testsupport/slottestdevice.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "storage/fnpath.h"
#include "ui/app/uapplication.h"
#include "vdtest/chunklister.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

/** Answers "GetFreezeParams" as the application does: the project folder
 * and the range. */
class FreezeParamsAnswer : public CmObject
{
public:
	std::string folder;
	double start = 0;
	double end = 0;
	int32 asked = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("GetFreezeParams"))
			return 0;
		asked++;
		std::u16string wide (folder.begin (), folder.end ());
		auto path = adoptPtr (new FNPath (wide.c_str (), FPath::kFolder));
		message->setObject ("Path", static_cast<FObject*> (path.get ()));
		message->setFloat ("Start", start);
		message->setFloat ("End", end);
		return 1;
	}
};

std::vector<std::string> freezeAlerts;
int32 freezeAnswer = 1;

/** A take played from disk by an audio channel into a mono output; the
 * freeze parameters, alerts and questions answered by the test. */
struct FreezeRig
{
	vdtest::TempFolder folder;
	bool waveRegistered = registerWaveFileHandler ();
	EngineTest::AudioChannelRig rig;
	IPtr<FreezeParamsAnswer> answer = adoptPtr (new FreezeParamsAnswer);
	CmObject* oldSource = nullptr;
	KPXChannel* output = nullptr;
	IPtr<AudioFile> take;
	KpxRenderHooks savedHooks = KpxRenderHooks::current ();

	/** More than one processor runs workers. */
	explicit FreezeRig (int32 processors = 1) : rig (0, processors)
	{
		freezeAlerts.clear ();
		freezeAnswer = 1;
		KpxRenderHooks::current ().alert = [] (const String& message) {
			freezeAlerts.push_back (String (message).text8 ());
		};
		KpxRenderHooks::current ().ask = [] (const String& message, const char16*, const char16*, const char16*) {
			freezeAlerts.push_back (String (message).text8 ());
			return freezeAnswer;
		};
		KpxChannelFreeze::install ();
		KpxChannelFreeze::Hooks::current ().confirmOptions = [] (int32&) { return true; };
		FDefaultPool::instance ().removeGroup ("Freeze", 0);
		oldSource = KPXChannel::setFreezeParamsSource (answer.get ());
		answer->folder = folder.path ().string ();
	}
	~FreezeRig ()
	{
		if (rig.channel)
		{
			rig.channel->setFrozen (false);
			rig.channel->setPlaylist (nullptr);
		}
		KPXChannel::setFreezeParamsSource (oldSource);
		KpxRenderHooks::current () = savedHooks;
		KpxChannelFreeze::Hooks::current ().confirmOptions = nullptr;
		FDefaultPool::instance ().removeGroup ("Freeze", 0);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	bool mappingIsPlain () const { return rig.mappingIsPlain (); }

	/** The take: frame f holds (f + 1) / 2^20; it plays from song frame 4000
	 * on, from its frame 1000, for 40000 frames. */
	void build ()
	{
		const std::string path = (folder.path () / "take.wav").string ();
		auto written = ExportTest::writeCountingTake (path);
		ASSERT_EQ (written.first, 0) << written.second;
		std::u16string wide (path.begin (), path.end ());
		auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
		take = adoptPtr (new AudioFile (native.get ()));
		ASSERT_TRUE (take->open ());
		auto segment = adoptPtr (new PAudioSegment (static_cast<AudioStream*> (take.get ())));
		segment->setStart (4000.0 / 48000);
		segment->setLength (40000.0 / 48000);
		segment->setOffset (1000.0 / 48000);
		rig.playlist->segments = {segment};
		ASSERT_NE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true), nullptr);
		output = rig.mixer->getOutputChannel (0);
		rig.channel->setOutputBus (output->getInputBus ());
		rig.channel->setPlaylist (rig.playlist.get ());
		rig.root->resumeAllPending ();
	}
	/** The output channel rendered offline over [from, to) seconds. */
	std::vector<float> renderOutput (double from, double to)
	{
		ExportTest::KeepingProcessor kept (1);
		KpxChannelExporter exporter (&kept, {output}, nullptr, from, to, false, false);
		EXPECT_TRUE (exporter.run ());
		return kept.samples[0];
	}
	std::vector<std::string> freezeFiles () const
	{
		std::vector<std::string> files;
		std::error_code error;
		for (const auto& entry : std::filesystem::directory_iterator (folder.path () / "Freeze", error))
			files.push_back (entry.path ().string ());
		return files;
	}
};

float takeAt (int64 songFrame)
{
	return 4000 <= songFrame && songFrame < 44000 ? float (songFrame - 4000 + 1000 + 1) / 1048576.f : 0.f;
}

} // namespace

TEST (ChannelFreeze, TheFrozenChannelPlaysWhatItsChainPlayedAndUnfreezingBringsTheChainBack)
{
	FreezeRig f;
	if (!f.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	f.build ();
	const std::vector<float> live = f.renderOutput (0.05, 0.95);
	ASSERT_EQ (live.size (), 43200u);
	for (size_t k = 0; k < live.size (); k += 997)
		ASSERT_EQ (live[k], takeAt (2400 + int64 (k))) << k;

	// A freeze of the first second with no tail beyond it.
	f.answer->start = 0.0;
	f.answer->end = 1.0;
	KPXChannel& channel = *f.rig.channel;
	EXPECT_TRUE (channel.freeze (true, 0, 0.0));
	ASSERT_TRUE (channel.isFrozen ()) << (freezeAlerts.empty () ? "" : freezeAlerts.front ());
	EXPECT_EQ (channel.getFreezeValue ().getValue (), 1);
	EXPECT_TRUE (channel.getProcessChannel ()->isFrozen ());
	EXPECT_TRUE (freezeAlerts.empty ());
	const std::vector<std::string> files = f.freezeFiles ();
	ASSERT_EQ (files.size (), 1u);

	// The file: a float file at song frames, read by another reader.
	const std::string script = "import sys, soundfile as sf\n"
	                           "d, r = sf.read(sys.argv[1], dtype='float32')\n"
	                           "bad = sum(1 for p in range(len(d)) if d[p] != ((p - 4000 + 1000 + 1) / 2**20 if 4000 <= p < 44000 else 0.0))\n"
	                           "print(len(d) >= 48000, len(d) <= 48000 + 4096, r, bad)\n";
	auto read = vdtest::runProgram ({"/usr/bin/python3", "-c", script, files[0]});
	EXPECT_EQ (read.second, "True True 48000 0\n");

	// Frozen: the same output, sample for sample, also without the take
	// (the player plays the file, not the chain).
	const std::vector<float> frozen = f.renderOutput (0.05, 0.95);
	EXPECT_EQ (frozen, live);
	f.rig.channel->setPlaylist (nullptr);
	EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
	f.rig.channel->setPlaylist (f.rig.playlist.get ());

	// Unfreezing and keeping the files: the chain plays again, the file stays.
	EXPECT_FALSE (channel.freeze (false, 1, -1));
	EXPECT_FALSE (channel.isFrozen ());
	EXPECT_FALSE (channel.getProcessChannel ()->isFrozen ());
	EXPECT_EQ (channel.getProcessChannel ()->getFreezePatcher (), nullptr);
	EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
	EXPECT_TRUE (std::filesystem::exists (files[0]));

	// Frozen again and unfrozen with "Unfreeze": the new file goes.
	ASSERT_TRUE (channel.freeze (true, 0, 0.0));
	std::vector<std::string> second = f.freezeFiles ();
	ASSERT_EQ (second.size (), 2u);
	freezeAnswer = 3; // Cancel changes nothing
	EXPECT_TRUE (channel.freeze (false, 0, -1));
	EXPECT_TRUE (channel.isFrozen ());
	freezeAnswer = 1;
	EXPECT_FALSE (channel.freeze (false, 0, -1));
	EXPECT_FALSE (channel.isFrozen ());
	EXPECT_EQ (f.freezeFiles (), std::vector<std::string> {files[0]});
	EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
}

TEST (ChannelFreeze, TheTailEndsAfterTenSilentSecondsOrAtTheLongestTail)
{
	FreezeRig f;
	if (!f.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	f.build ();
	f.answer->start = 0.0;
	f.answer->end = 0.5;
	KPXChannel& channel = *f.rig.channel;
	// A longest tail of 2 s: the file ends with the first block past 2.5 s.
	ASSERT_TRUE (channel.freeze (true, 0, 2.0));
	auto file = f.freezeFiles ();
	ASSERT_EQ (file.size (), 1u);
	auto frames = vdtest::runProgram (
	    {"/usr/bin/python3", "-c", "import sys, soundfile as sf\nprint(sf.info(sys.argv[1]).frames)\n", file[0]});
	const int64 length = std::stoll (frames.second);
	EXPECT_GT (length, 120000);
	EXPECT_LE (length, 120000 + 64 * 6);
	ASSERT_FALSE (channel.freeze (false, 0, -1));

	// No longest tail (a stored one of 60 s is above what the silence
	// needs): ten silent seconds after the sound ends at 44000 end it.
	f.answer->end = 1.0;
	FDefaultPool::instance ().setInt ("Freeze", "maxTail", 60);
	ASSERT_TRUE (channel.freeze (true, 0, -1.0));
	file = f.freezeFiles ();
	ASSERT_EQ (file.size (), 1u);
	frames = vdtest::runProgram (
	    {"/usr/bin/python3", "-c", "import sys, soundfile as sf\nprint(sf.info(sys.argv[1]).frames)\n", file[0]});
	const int64 silent = std::stoll (frames.second);
	EXPECT_GE (silent, 48000 + 480000);
	EXPECT_LE (silent, 48000 + 480000 + 64 * 6);
	FDefaultPool::instance ().removeGroup ("Freeze", 0);
	ASSERT_FALSE (channel.freeze (false, 0, -1));
}

TEST (ChannelFreeze, AFullDiskLeavesTheChannelUnfrozenAndTellsOnce)
{
	FreezeRig f;
	if (!f.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	f.build ();
	const std::vector<float> live = f.renderOutput (0.05, 0.95);
	f.answer->start = 0.0;
	f.answer->end = 1.0;
	KPXChannel& channel = *f.rig.channel;
	{
		vdtest::FileSizeLimit limit (64 * 1024);
		if (!limit.isActive ())
			GTEST_SKIP () << "no file size limit here";
		EXPECT_FALSE (channel.freeze (true, 0, 0.0));
	}
	EXPECT_FALSE (channel.isFrozen ());
	EXPECT_FALSE (channel.getProcessChannel ()->isFrozen ());
	EXPECT_EQ (channel.getProcessChannel ()->getFreezePatcher (), nullptr);
	EXPECT_EQ (channel.getFreezeValue ().getValue (), 0);
	ASSERT_EQ (freezeAlerts.size (), 1u);
	EXPECT_EQ (freezeAlerts[0], "A disk overload occurred during freezing!");
	EXPECT_TRUE (f.freezeFiles ().empty ());
	EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
}

// With workers, a worker that keeps its ring slot past the renderer's wait,
// or hangs inside a job it took, fails the freeze render: the channel stays
// as it was, no freeze file is left, and the CPU overload is told once.
// Afterwards the channel plays as before.
TEST (ChannelFreeze, AStalledWorkerLeavesTheChannelUnfrozenAndTellsOnce)
{
	FreezeRig f (3);
	if (!f.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	ASSERT_EQ (f.rig.root->getWorkerCount (), 2);
	f.build ();
	const std::vector<float> live = f.renderOutput (0.05, 0.95);
	f.answer->start = 0.0;
	f.answer->end = 1.0;
	KPXChannel& channel = *f.rig.channel;
	for (const ExportTest::WorkerStall::Case& c : ExportTest::WorkerStall::cases ())
	{
		if (c.renders)
			continue;
		SCOPED_TRACE (c.name);
		freezeAlerts.clear ();
		{
			ExportTest::WorkerStall stall (*f.rig.root->getWorker (0), f.rig.root);
			stall.begin (c);
			EXPECT_FALSE (channel.freeze (true, 0, 0.0));
			stall.join ();
			if (c.inJob)
			{
				EXPECT_TRUE (stall.heldAJob ()) << "the worker took a job and held it";
			}
		}
		EXPECT_FALSE (channel.isFrozen ());
		EXPECT_FALSE (channel.getProcessChannel ()->isFrozen ());
		EXPECT_EQ (channel.getProcessChannel ()->getFreezePatcher (), nullptr);
		EXPECT_EQ (freezeAlerts, std::vector<std::string> {"A CPU overload occurred during freezing!"});
		EXPECT_TRUE (f.freezeFiles ().empty ());
		EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
	}
}

// A real-time render maps engine positions to its song frames for the disk
// tracks as well: the take plays where the export bus stamps it.
TEST (ChannelFreeze, ARealTimeRenderOfADiskTrackEqualsTheOfflineRender)
{
	FreezeRig f;
	if (!f.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	f.build ();
	const std::vector<float> offline = f.renderOutput (0.05, 0.95);
	// In real time (the device at its pace) the preload thread keeps the
	// disk data ahead.
	ASSERT_TRUE (f.rig.recorder.startEngine ());
	ASSERT_TRUE (f.rig.driver.start (TestDeviceDriver::kPaced));
	ExportTest::KeepingProcessor kept (1);
	KpxChannelExporter exporter (&kept, {f.output}, nullptr, 0.05, 0.95, true, false);
	const bool rendered = exporter.run ();
	f.rig.driver.stop ();
	f.rig.recorder.stopEngine ();
	EXPECT_TRUE (f.mappingIsPlain ());
	ASSERT_TRUE (rendered);
	ASSERT_EQ (kept.samples[0].size (), offline.size ());
	size_t bad = 0, first = 0;
	for (size_t k = 0; k < offline.size (); k++)
		if (kept.samples[0][k] != offline[k] && bad++ == 0)
			first = k;
	EXPECT_EQ (bad, 0u) << "first at " << first << ": " << kept.samples[0][first] << " for " << offline[first];
}

TEST (ChannelFreeze, AfterLoadingTheFileIsFoundInTheProjectsFreezeFolderOrTheChannelIsUnfrozen)
{
	FreezeRig f;
	if (!f.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	f.build ();
	const std::vector<float> live = f.renderOutput (0.05, 0.95);
	f.answer->start = 0.0;
	f.answer->end = 1.0;
	KPXChannel& channel = *f.rig.channel;
	ASSERT_TRUE (channel.freeze (true, 0, 0.0));
	const std::vector<std::string> files = f.freezeFiles ();
	ASSERT_EQ (files.size (), 1u);
	const std::string name = std::filesystem::path (files[0]).filename ().string ();
	ASSERT_FALSE (channel.freeze (false, 1, -1)); // unfrozen, the file kept

	// The project moved: the stored player names the old place.
	vdtest::TempFolder moved;
	std::filesystem::create_directories (moved.path () / "Freeze");
	std::filesystem::rename (files[0], moved.path () / "Freeze" / name);
	{
		std::u16string wide (files[0].begin (), files[0].end ());
		auto old = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (old.get ()));
		channel.createFreezePlayer (file.get ());
	}
	f.answer->folder = moved.path ().string ();
	EXPECT_TRUE (channel.reloadFreeze ());
	EXPECT_TRUE (channel.isFrozen ());
	EXPECT_TRUE (channel.getProcessChannel ()->isFrozen ());
	EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
	channel.setKeepFreezeFiles (true);
	channel.setFrozen (false);

	// Nowhere to be found: unfrozen, the chain plays.
	{
		std::u16string wide (files[0].begin (), files[0].end ());
		auto old = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (old.get ()));
		channel.createFreezePlayer (file.get ());
	}
	f.answer->folder = f.folder.path ().string ();
	EXPECT_FALSE (channel.reloadFreeze ());
	EXPECT_FALSE (channel.isFrozen ());
	EXPECT_FALSE (channel.getProcessChannel ()->isFrozen ());
	EXPECT_EQ (f.renderOutput (0.05, 0.95), live);
	EXPECT_TRUE (std::filesystem::exists (moved.path () / "Freeze" / name));
}

namespace {

/** An instrument whose output tells the song frame (frameValue) up to
 * song frame 24000 and is silent after it. Audio thread. */
class SongFrameInstrument : public IKpxEffectClient
{
public:
	KpxProcessRoot* root = nullptr;
	void processEffect (KpxOpEffect& op) override
	{
		KpxProcessUnit* unit = op.findProcessUnit ();
		const int64 block = root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0);
		const int64 song = KpxRenderClock::songFrame (*root, block);
		float* const* out = op.getOutputs (0);
		for (int32 c = 0; out && c < op.getOutputChannels (); c++)
			for (int32 i = 0; i < op.getBlockSize (); i++)
				out[c][i] = song + i < 24000 ? ExportTest::frameValue (song + i, c) : 0.f;
		op.setOutputSilence (false);
	}
};

/** An instrument (SongFrameInstrument) whose output 0 feeds a group, held
 * by an instrument slot; the program's recorder preloads the players. */
struct InstrumentRig
{
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	ExportTest::MixRig rig;
	KPXRecorder recorder;
	SongFrameInstrument client;
	IPtr<KpxOpEffect> instrument = adoptPtr (new KpxOpEffect ("Test Synth"));
	KpxProcessSynth* synth = nullptr;
	ASynthSlot slot {nullptr, 0};

	InstrumentRig ()
	{
		recorder.setRoot (rig.root);
		KPXRecorder::setInstance (&recorder);
		client.root = rig.root;
		rig.edit ();
		rig.source->removeSender (rig.sender);
		instrument->applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
		instrument->setClient (&client);
		synth = rig.own (new KpxProcessSynth ("synth", instrument.get ()));
		rig.root->addChild (synth);
		rig.commit ();
		synth->connectOutput (0, rig.source.get ());
		rig.root->resumeAllPending ();
		slot.setProcessSynth (synth);
	}
	~InstrumentRig ()
	{
		slot.setProcessSynth (nullptr);
		synth->connectOutput (0, nullptr);
		recorder.stopEngine ();
		KPXRecorder::setInstance (nullptr);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	std::vector<std::vector<float>> renderGroup ()
	{
		ExportTest::KeepingProcessor kept (2);
		EXPECT_TRUE (rig.exportChannels ({rig.group}, kept, 0.25, 0.5, false));
		return kept.samples;
	}
	/** What python3-soundfile reads of the file: channels, rate, whether it
	 * reaches the tail, and the frames that differ from the instrument's
	 * song frames (silence before 12000 and after 24000). */
	static std::string readBack (const std::string& file)
	{
		const std::string script = "import sys, soundfile as sf\n"
		                           "d, r = sf.read(sys.argv[1], dtype='float32', always_2d=True)\n"
		                           "def v(f, c): return ((f % 65536) + 65536 * c) / 8388608.0\n"
		                           "bad = sum(1 for f in range(min(len(d), 26000)) for c in range(2)\n"
		                           "          if d[f][c] != (v(f, c) if 12000 <= f < 24000 else 0.0))\n"
		                           "print(d.shape[1], r, len(d) >= 48000, bad)\n";
		return vdtest::runProgram ({"/usr/bin/python3", "-c", script, file}).second;
	}
};

} // namespace

// An instrument's output routed into a group: the freeze renders it into a
// file whose frames are song frames, the slot's freeze player then plays
// in place of the instrument (switched off) exactly what it played, and
// unfreezing brings the instrument back and deletes the file.
TEST (InstrumentFreeze, TheFrozenOutputPlaysWhatTheInstrumentPlayed)
{
	InstrumentRig f;
	ASSERT_EQ (f.synth->countOutputs (), 1);
	ASSERT_EQ (f.synth->getOutputTarget (0), f.rig.source.get ());
	const std::vector<std::vector<float>> live = f.renderGroup ();
	ASSERT_EQ (live[0].size (), 12000u);
	for (int32 c = 0; c < 2; c++)
		for (size_t i = 0; i < live[size_t (c)].size (); i += 997)
			ASSERT_EQ (live[size_t (c)][i], ExportTest::frameValue (12000 + int64 (i), c)) << c << " " << i;

	KpxInstrumentFreezeExporter exporter (f.folder.path ().string (), &f.slot);
	ASSERT_TRUE (exporter.freeze (false, 0.25, 0.25, 1.0));
	ASSERT_EQ (exporter.getFiles ().size (), 1u);
	const std::string file = exporter.getFiles ()[0];
	EXPECT_EQ (std::filesystem::path (file).parent_path (), f.folder.path () / "Freeze");
	EXPECT_EQ (std::filesystem::path (file).stem ().string (), "Instrument - Out 1");
	// Song frames: silence before the range, the instrument's samples in it,
	// the tail up to the longest one (0.5 s past the range).
	EXPECT_EQ (InstrumentRig::readBack (file), "2 48000 True 0\n");
	EXPECT_TRUE (f.slot.isFrozen ());
	ASSERT_NE (f.slot.getFreezePlayer (0), nullptr);
	EXPECT_EQ (f.slot.getFreezePlayer (0)->getName (), String ("synth freeze player 0"));
	EXPECT_FALSE (f.instrument->isEnabled ());
	EXPECT_EQ (f.synth->getOutputSource (0), f.slot.getFreezePlayer (0));

	EXPECT_EQ (f.renderGroup (), live);

	f.slot.unfreeze (false);
	EXPECT_FALSE (f.slot.isFrozen ());
	EXPECT_TRUE (f.instrument->isEnabled ());
	EXPECT_EQ (f.synth->getOutputSource (0), nullptr);
	EXPECT_FALSE (std::filesystem::exists (file));
	EXPECT_EQ (f.renderGroup (), live);
}

// The slot's freeze command: "FreezeInstrument" asks the application for
// the folder and range and freezes without a dialog; a second one asks
// whether to delete the files ("Keep freeze files" keeps them). Re-attached
// after a load, the player finds its file in the project's freeze folder;
// a lost file unfreezes the instrument and is told in the load messages.
TEST (InstrumentFreeze, TheSlotsCommandFreezesUnfreezesAndReattaches)
{
	InstrumentRig f;
	UApplication application (1, "Instrument Freeze Test");
	application.setCollectWarnings (true);
	KpxRenderHooks savedHooks = KpxRenderHooks::current ();
	freezeAlerts.clear ();
	freezeAnswer = 2;
	KpxRenderHooks::current ().alert = [] (const String& message) { freezeAlerts.push_back (String (message).text8 ()); };
	KpxRenderHooks::current ().ask = [] (const String& message, const char16*, const char16*, const char16*) {
		freezeAlerts.push_back (String (message).text8 ());
		return freezeAnswer;
	};
	KpxInstrumentFreeze::install ();
	FDefaultPool::instance ().removeGroup ("Freeze", 0);
	auto answer = adoptPtr (new FreezeParamsAnswer);
	answer->folder = f.folder.path ().string ();
	answer->start = 0.25;
	answer->end = 0.5;
	CmObject* oldSource = KPXChannel::setFreezeParamsSource (answer.get ());
	struct Restore
	{
		KpxRenderHooks hooks;
		CmObject* source;
		~Restore ()
		{
			KpxRenderHooks::current () = hooks;
			KPXChannel::setFreezeParamsSource (source);
			FDefaultPool::instance ().removeGroup ("Freeze", 0);
		}
	} restore {savedHooks, oldSource};
	const std::vector<std::vector<float>> live = f.renderGroup ();

	// No output channels here: the instrument freeze.
	FMessage freeze ("FreezeInstrument");
	freeze.setInt ("freezeChannel", 0);
	freeze.setFloat ("maxTail", 1);
	EXPECT_EQ (f.slot.handleMessage (&freeze), 1);
	ASSERT_TRUE (f.slot.isFrozen ());
	EXPECT_EQ (f.slot.getFreezeValue ().getValue (), 1);
	EXPECT_EQ (answer->asked, 1);
	const std::string file = (f.folder.path () / "Freeze" / "Instrument - Out 1.wav").string ();
	EXPECT_EQ (InstrumentRig::readBack (file), "2 48000 True 0\n");
	EXPECT_EQ (f.renderGroup (), live);
	FDefaults* group = FDefaultPool::instance ().findGroup ("Freeze", 0, false);
	int32 stored = -1;
	ASSERT_NE (group, nullptr);
	EXPECT_TRUE (group->getInt ("options", stored) && stored == 0);

	FMessage again ("FreezeInstrument");
	EXPECT_EQ (f.slot.handleMessage (&again), 1);
	EXPECT_FALSE (f.slot.isFrozen ());
	EXPECT_EQ (freezeAlerts, (std::vector<std::string> {
	                             "Are you sure you want to unfreeze the instrument?\nThe freeze files will be deleted."}));
	EXPECT_TRUE (std::filesystem::exists (file));
	EXPECT_TRUE (f.instrument->isEnabled ());

	// A loaded player on the kept file: found in the freeze folder.
	{
		std::u16string wide (file.begin (), file.end ());
		auto stream = adoptPtr (new AudioFile (adoptPtr (new FNPath (wide.c_str (), FPath::kFile)).get ()));
		f.slot.createFreezePlayer (0, stream.get ());
	}
	EXPECT_TRUE (f.slot.reattachFreeze ());
	EXPECT_TRUE (f.slot.isFrozen ());
	EXPECT_EQ (f.renderGroup (), live);
	f.slot.unfreeze (true);

	// The file gone: unfrozen, and the load messages name the instrument.
	{
		std::u16string wide (file.begin (), file.end ());
		auto stream = adoptPtr (new AudioFile (adoptPtr (new FNPath (wide.c_str (), FPath::kFile)).get ()));
		f.slot.createFreezePlayer (0, stream.get ());
	}
	std::filesystem::remove (file);
	EXPECT_FALSE (f.slot.reattachFreeze ());
	EXPECT_FALSE (f.slot.isFrozen ());
	EXPECT_EQ (f.slot.countFreezePlayers (), 0);
	EXPECT_TRUE (f.instrument->isEnabled ());
	ASSERT_EQ (application.countWarnings (), 1);
	EXPECT_EQ (String (application.getWarning (0)).compare (ConstString (
	               "The cache file for frozen instrument \"Instrument\" could not be found. The instrument will be unfrozen.")),
	           0);
	EXPECT_EQ (f.renderGroup (), live);
}

// An instrument whose device has no input port connected (nothing plays
// it) is refused with the alert, before anything is asked or written.
TEST (InstrumentFreeze, AnInstrumentNothingPlaysIsRefused)
{
	auto device = adoptPtr (new EngineTest::SlotTestDeviceOn<PDevice>);
	device->op->setOutputBusCount (1);
	device->op->setOutputArrangement (0, ASpeakerArrangement (ASpeakerArrangement::kStereo));
	device->addInput (new PInput (device.get (), "MIDI In"));
	struct
	{
		ASynthSlot slot {nullptr, 0};
	} f;
	KpxRenderHooks savedHooks = KpxRenderHooks::current ();
	freezeAlerts.clear ();
	KpxRenderHooks::current ().alert = [] (const String& message) { freezeAlerts.push_back (String (message).text8 ()); };
	f.slot.setDevice (device.get (), true);
	f.slot.setOn (true);
	EXPECT_FALSE (KpxInstrumentFreeze::run (f.slot, true, 0, 1));
	EXPECT_EQ (freezeAlerts, (std::vector<std::string> {"Instrument is not connected. Freeze is not possible."}));
	EXPECT_FALSE (f.slot.isFrozen ());
	f.slot.setDevice (nullptr, true);
	KpxRenderHooks::current () = savedHooks;
}

// Nothing to freeze: no slot unit, or no routed output; nothing written.
TEST (InstrumentFreeze, WithoutARoutedOutputNothingIsWritten)
{
	vdtest::TempFolder folder;
	ExportTest::MixRig rig;
	ASynthSlot empty (nullptr, 0);
	KpxInstrumentFreezeExporter none (folder.path ().string (), &empty);
	EXPECT_FALSE (none.freeze (false, 0, 1, 2));
	auto instrument = adoptPtr (new KpxOpEffect ("Test Synth"));
	instrument->applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
	rig.edit ();
	auto* synth = rig.own (new KpxProcessSynth ("synth", instrument.get ()));
	rig.root->addChild (synth);
	rig.commit ();
	empty.setProcessSynth (synth);
	KpxInstrumentFreezeExporter unrouted (folder.path ().string (), &empty);
	EXPECT_FALSE (unrouted.freeze (false, 0, 1, 2));
	EXPECT_FALSE (empty.isFrozen ());
	EXPECT_FALSE (std::filesystem::exists (folder.path () / "Freeze"));
}
