// Recording at scale in real time, through the program's path, beside a plain
// writer on the same machine:
//
// - Program path: the device-layer manager with the dummy driver at its clock
//   pace (counter signal), one mono input channel per device pin (device input
//   bus, recorder bus with its ring), one audio channel per take reading its
//   input channel's recorder, the program's recorder and its preload thread
//   writing 24-bit takes, the main thread running the idle steps every 10 ms.
//   The edition allows 256 input pins: beyond them takes share input channels
//   (take i reads input i mod 256). RecordScaleProgram; the live program's
//   graph on the audio thread (its channels' stages, at their neutral
//   settings, are passed by the same way: no stage is made here). The
//   tracks' outputs reach nobody here (no output bus): their channels take
//   the unheard pass (only their meters see the block).
// - Program heard (RecordScaleProgramHeard): the same with a stereo output
//   bus every track feeds (panned), as in the live program: the tracks'
//   chains walk, the output channel sums them.
// - Program heard, empty playlists (RecordScaleProgramHeardEmpty): heard,
//   and every track has a playlist with nothing on it, its time buffer
//   loaded with the silence the loader reads there (as a project's armed
//   tracks with no events play): each block is that silence, which the
//   time buffer knows and the tracks' mix records take unread
//   (silent_mixed).
// - Program heard, empty playlists, each block read
//   (RecordScaleProgramHeardEmptyRead): the same with the mix records'
//   silence leases off (KpxMixRecord::setSilenceLeases): every silent
//   block asks the stream and reads the time buffer's silence map, as
//   before the leases (leased_mixed counts the blocks mixed on a lease).
// - Program paired (RecordScaleProgramPaired): the same without the compact
//   record step (KpxProcessRoot::setCompactSteps off) and without the
//   tracks' unheard pass (setUnheardPass off), what the two save where the
//   tracks read the recorders.
// - Inputs alone (RecordScaleInputs): the same, but each take's channel
//   record reads its input channel's recorder itself, without an audio
//   channel: the recording path alone (device pin, input channel, recorder
//   ring, writer), what the audio channels' mixing adds left out.
// - Inputs walked (RecordScaleInputsWalked): the inputs alone with every unit
//   walked on its own (KpxProcessRoot::setPairedSteps off), what the pass of
//   a neutral input straight into its recorder saves.
// - Inputs paired (RecordScaleInputsPaired): the inputs alone, every input's
//   block paired with its recorder's but no compact record step
//   (KpxProcessRoot::setCompactSteps off), what the compact step saves.
// - Silent inputs (RecordScaleInputsSilent, RecordScaleInputsSilentCopied,
//   RecordScalePlainSilent): the inputs alone and the plain writer with every
//   input silent (the dummy's silent signal, the plain thread's zeros), as an
//   idle interface's: the compact steps keep the silent blocks in the rings
//   as marks of silence, or (Copied) copy their +0 as before; every frame of
//   every take must read back as 0.
// - Plain writer: a device thread paced the same way (late periods dropped
//   as the dummy drops them) filling one ring per take with the same counter
//   signal, one writer thread fwrite-ing a mono 24-bit WAVE file per take
//   (every 10 ms, the header refreshed once a second).
//
// Each case records a few seconds, N = 64, 128, 256, 512 takes at 64 and 256
// frames, alone and beside two busy processes. Every take is read back with
// libsndfile against the counter: lost = frames missing or wrong (silence for
// a device dropout counts too), aborted = the recording stopped. Reported: CPU
// seconds per second of audio of the whole process and of the audio (device)
// thread and the writer thread (from /proc/self/task/*/schedstat).
//
// scripts/bench --benchmark_filter=RecordScale runs 64 takes at 64 frames;
// VD_BENCH_FULL=1 the whole table (about eight minutes).
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxinputrecordstep.h"
#include "engine/channel/kpxmixrecord.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/devicelayer/devicepacer.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/drivenroot.h"
#include "bench/engine/recordbenchsupport.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fthread.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace EngineTest;

namespace {

constexpr double kRate = 48000;
/** Seconds of audio each case records. */
constexpr double kSeconds = 2.5;
/** The time buffer of a track with an empty playlist: the whole run's
 * engine positions (about 3.6 s from 0) held at once. */
constexpr int32 kEmptyRing = 1 << 18;
constexpr int32 kMaxInputPins = 256;

std::string makeBenchFolder ()
{
	std::string pattern = (std::filesystem::temp_directory_path () / "vdscaleXXXXXX").string ();
	char* made = ::mkdtemp (pattern.data ());
	return made ? std::string (made) : std::string ();
}

using recordbench::ThreadTimes;

/** Two processes spinning on the machine beside the recording. */
struct BusyProcesses
{
	std::vector<pid_t> children;
	explicit BusyProcesses (bool on)
	{
		for (int32 i = 0; on && i < 2; i++)
			if (pid_t pid = ::fork (); pid == 0)
			{
				volatile uint64 x = 0;
				for (;;)
					x = x + 1;
			}
			else if (pid > 0)
				children.push_back (pid);
	}
	~BusyProcesses ()
	{
		for (pid_t pid : children)
		{
			::kill (pid, SIGKILL);
			::waitpid (pid, nullptr, 0);
		}
	}
};

/** Reads a take with libsndfile and counts the frames lost against the
 * pin's counter: frames that are not the pin's counter (silence put in for a
 * dropout, or wrong), or frames the counter skipped without them. */
/** The silent cases: every input silent (the dummy's silent signal, the
 * plain device thread's zeros), every frame of a take to read as 0. */
bool gSilentInputs = false;

int64 lostFrames (const std::string& path, int32 pin, int64& frames)
{
	SF_INFO info {};
	SNDFILE* file = sf_open (path.c_str (), SFM_READ, &info);
	frames = 0;
	if (!file)
		return -1;
	std::vector<int32> data (size_t (info.frames) * size_t (std::max (info.channels, 1)));
	frames = sf_readf_int (file, data.data (), info.frames);
	sf_close (file);
	if (gSilentInputs)
		return std::count_if (data.begin (), data.begin () + frames * std::max (info.channels, 1),
		                      [] (int32 sample) { return sample != 0; });
	int64 lost = 0;
	int64 last = -1;
	int64 between = 0;
	for (int64 k = 0; k < frames; k++)
	{
		const int32 value = data[size_t (k * info.channels)] >> 8;
		const int32 whole = value + (1 << 23);
		// Silence is no counter (pin 128's counter at 0 only where it is due).
		const bool due = last < 0 || ((last + between + 1) & 0xFFFF) == 0;
		if ((whole >> 16) != (pin & 0xFF) || (value == 0 && !due))
		{
			between++;
			continue;
		}
		const int64 position = whole & 0xFFFF;
		if (last >= 0)
			lost += std::max<int64> (between, (position - last - 1 + 0x10000) & 0xFFFF);
		else
			lost += between;
		last = position;
		between = 0;
	}
	return lost + between;
}

void setDummy (int32 inputs, int32 block)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", inputs);
	group->setInt ("Outputs", 2);
	group->setInt ("BlockSize", block);
	group->setInt ("Signal", gSilentInputs ? Tirox::DummyDriver::kSilent : Tirox::DummyDriver::kCounter);
	group->setInt ("Pace", Tirox::DummyDriver::kClock);
}

void report (benchmark::State& state, double audioSeconds, const ThreadTimes& before, const ThreadTimes& after,
             const char* audioThread, const char* writerThread, int64 lost, bool aborted, int64 late)
{
	const double audio = std::max (audioSeconds, 1e-9);
	state.SetIterationTime (double (after.total - before.total) * 1e-9);
	state.counters["lost"] = double (lost);
	state.counters["aborted"] = aborted ? 1 : 0;
	state.counters["late_blocks"] = double (late);
	state.counters["cpu_per_s"] = double (after.total - before.total) * 1e-9 / audio;
	state.counters["audio_thread"] = double (after.since (before, audioThread)) * 1e-9 / audio;
	state.counters["writer_thread"] = double (after.since (before, writerThread)) * 1e-9 / audio;
}

//------------------------------------------------------------------------
// The program's path
//------------------------------------------------------------------------

/** audioChannels: every take an audio channel's (the program's tracks);
 * else a channel record reads the input channel's recorder itself (the
 * recording path alone: device pin, input channel, recorder ring, writer). */
void recordThroughProgram (benchmark::State& state, bool audioChannels, bool paired = true, bool compact = true,
                          bool heard = false, bool playlists = false)
{
	const int32 takes = int32 (state.range (0));
	const int32 block = int32 (state.range (1));
	const bool busy = state.range (2) != 0;
	const int32 pins = std::min (takes, kMaxInputPins);
	const std::string folder = makeBenchFolder ();
	const bool wave = registerWaveFileHandler ();
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	// The sample kernels for the whole run (the manager outlives the rig).
	const bool kernels = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	setDummy (pins, block);
	for (auto _ : state)
	{
		auto manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("Dummy", true);
		if (!device)
		{
			state.SkipWithError ("the dummy device did not open");
			break;
		}
		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = block, .sampleRate = kRate, .realtimeOff = false});
		rig.root->setPairedSteps (paired);
		rig.root->setCompactSteps (compact);
		rig.root->setUnheardPass (compact);
		rig.environment.driver = nullptr;
		rig.environment.deviceRunning = true;
		rig.environment.blockSize = block;
		rig.environment.sampleRate = kRate;
		rig.environment.preRecordSeconds = 0;
		KPXRecorder recorder;
		recorder.setRoot (rig.root);
		KPXRecorder::setInstance (&recorder);
		recorder.settings.sampleRate = recorder.settings.nominalRate = kRate;
		recorder.settings.sampleSize = 24;
		recorder.settings.folder = folder;
		recorder.settings.preRecordSeconds = 0;
		auto* mixer = new KPXMixerDevice (rig.root);
		std::vector<KPXInputChannel*> inputs;
		for (int32 i = 0; i < pins; i++)
		{
			KpxOpTiroxBus* bus = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
			KPXInputChannel* input = nullptr;
			for (int32 k = 0; bus && k < mixer->getInputChannelCount (); k++)
				if (mixer->getInputChannel (k)->getInputBus () == static_cast<KpxOpBus*> (bus))
					input = FCast<KPXInputChannel> (mixer->getInputChannel (k));
			inputs.push_back (input);
		}
		// The tracks' default output, as the live project's main output.
		if (heard && !mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true))
		{
			state.SkipWithError ("the mixer did not make the output bus");
			break;
		}
		std::vector<KPXAudioChannel*> channels;
		auto emptyPlaylist = adoptPtr (new EngineTest::Playlist);
		std::vector<std::unique_ptr<KpxChannelRecord>> ownRecords;
		std::vector<KpxChannelRecord*> records;
		for (int32 i = 0; i < takes && inputs[size_t (i % pins)]; i++)
		{
			KpxChannelRecord* record = nullptr;
			if (audioChannels)
			{
				auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (i, KPXChannel::kAudioChannel));
				if (!channel)
					break;
				channel->replaceInputBus (inputs[size_t (i % pins)]->getRecorder ());
				if (heard)
					channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
				if (playlists)
				{
					// Nothing on the track: the loader reads silence for the
					// whole run into a buffer that holds it.
					channel->setPlaylist (emptyPlaylist.get ());
					channel->setupTimeBuffer (1, kEmptyRing);
					channel->getTimeBuffer ().fill (0, kEmptyRing);
				}
				channels.push_back (channel);
				record = &channel->getRecord ();
			}
			else
			{
				ownRecords.push_back (std::make_unique<KpxChannelRecord> (&recorder));
				record = ownRecords.back ().get ();
				record->setInputBus (inputs[size_t (i % pins)]->getRecorder ());
				recorder.addChannel (record);
			}
			record->setRecordName ("Take " + std::to_string (i + 1));
			record->setRecordEnable (1);
			records.push_back (record);
		}
		rig.root->resumeAllPending ();
		for (KpxChannelRecord* record : records)
			record->prepareRecordFile ();
		if (int32 (records.size ()) != takes)
		{
			state.SkipWithError ("the mixer did not make every channel");
			break;
		}
		manager->setProcessor (rig.root);
		recorder.startEngine ();
		if (!manager->startLayer () && !static_cast<Tirox::Layer*> (manager->getLayer ())->isRunning ())
		{
			state.SkipWithError ("the layer did not start");
			break;
		}
		BusyProcesses load (busy);
		auto playTime = [&] { return rig.timer->toPlayTime (double (hostTimeNanoseconds ()) * 1e-9); };
		auto idleFor = [&] (double seconds) {
			const int64 until = hostTimeNanoseconds () + int64 (seconds * 1e9);
			while (hostTimeNanoseconds () < until)
			{
				FThread::sleep (10);
				rig.root->resumeAllPending ();
				recorder.idle ();
			}
		};
		// The transport ties the engine clock as it starts: project time 0 now.
		rig.timer->setReference (double (hostTimeNanoseconds ()) * 1e-9, 0.0);
		idleFor (0.5);
		const int64 lostBefore = rig.timer->getLostDeviceFrames ();
		const double in = playTime () + 0.05;
		recorder.startRecording (in);
		recorder.idle ();
		const ThreadTimes before = ThreadTimes::now ();
		idleFor (kSeconds);
		const ThreadTimes after = ThreadTimes::now ();
		const double out = playTime ();
		recorder.stopRecording (out);
		idleFor (0.5);
		const bool aborted = recorder.isAborting ();
		const int64 late = (rig.timer->getLostDeviceFrames () - lostBefore) / block;
		manager->stopLayer ();
		recorder.stopEngine ();
		// Every take as long as the longest: frames short of it are lost too.
		int64 lost = 0;
		int64 longest = 0;
		for (KpxChannelRecord* record : records)
			longest = std::max (longest, record->getWrittenFrames ());
		std::string shortTakes;
		for (int32 i = 0; i < int32 (records.size ()); i++)
		{
			const auto& files = records[size_t (i)]->getFinishedTakes ();
			int64 frames = 0;
			const int64 take = files.empty () ? -1 : lostFrames (files.back (), i % pins, frames);
			lost += take < 0 ? longest : take + (longest - frames);
			double first = 0;
			records[size_t (i)]->getFirstFrameTime (first);
			if (take != records[size_t (i)]->getGapFrames () || frames != longest)
				shortTakes += " [" + std::to_string (i) + ": frames " + std::to_string (frames) + " of " +
				              std::to_string (longest) + ", lost " + std::to_string (take) + ", written " +
				              std::to_string (records[size_t (i)]->getWrittenFrames ()) + ", gaps " +
				              std::to_string (records[size_t (i)]->getGapFrames ()) + ", first " + std::to_string (first) + "]";
		}
		if (!shortTakes.empty ())
			std::fprintf (stderr, "takes short or with losses beyond their gaps:%s\n", shortTakes.substr (0, 3000).c_str ());
		report (state, kSeconds, before, after, "Dummy audio", "KPX Preloader", lost, aborted, late);
		// How many blocks of the input channels went straight into their
		// recorders, and of them as compact record steps.
		int64 straight = 0;
		int64 compactBlocks = 0;
		for (KPXInputChannel* input : inputs)
		{
			straight += input ? input->getProcessChannel ()->countStraightBlocks () : 0;
			compactBlocks += input ? input->getProcessChannel ()->countCompactBlocks () : 0;
		}
		// How many blocks of the tracks' channels took the unheard pass.
		int64 unheardBlocks = 0;
		int64 silentMixed = 0;
		int64 leasedMixed = 0;
		for (KPXAudioChannel* channel : channels)
		{
			unheardBlocks += channel->getProcessChannel ()->countUnheardBlocks ();
			silentMixed += channel->getProcessChannel ()->countSilentMixedBlocks ();
			leasedMixed += channel->getProcessChannel ()->countLeasedMixedBlocks ();
		}
		state.counters["leased_mixed"] = double (leasedMixed);
		state.counters["unheard_blocks"] = double (unheardBlocks);
		// And of the heard ones, the silent blocks their mix records took
		// without reading a sample.
		state.counters["silent_mixed"] = double (silentMixed);
		// Frames of the empty playlists the time buffers did not hold.
		if (playlists)
		{
			int64 missing = 0;
			for (KPXAudioChannel* channel : channels)
				missing += channel->countLostFrames ();
			state.counters["playlist_lost"] = double (missing);
		}
		state.counters["straight_blocks"] = double (straight);
		state.counters["compact_blocks"] = double (compactBlocks);
		manager->setProcessor (nullptr);
		for (KPXAudioChannel* channel : channels)
		{
			channel->setPlaylist (nullptr);
			mixer->removeChannel (channel);
		}
		for (auto& record : ownRecords)
			recorder.removeChannel (record.get ());
		ownRecords.clear ();
		rig.root->resumeAllPending ();
		mixer->release ();
		rig.root->resumeAllPending ();
		KPXRecorder::setInstance (nullptr);
		manager->closePorts ();
		rig.stop ();
	}
	FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
	std::error_code error;
	std::filesystem::remove_all (folder, error);
	if (wave)
		unregisterWaveFileHandler ();
	if (kernels)
		stopPrimitiveModules ();
}

void RecordScaleProgram (benchmark::State& state)
{
	recordThroughProgram (state, true);
}

/** The program's path without the compact record step (every input's
 * block paired with its recorder's) and the tracks' unheard pass: what the
 * two save where the tracks read the recorders. */
void RecordScaleProgramPaired (benchmark::State& state)
{
	recordThroughProgram (state, true, true, false);
}

/** The program's path with every track feeding a stereo output bus. */
void RecordScaleProgramHeard (benchmark::State& state)
{
	recordThroughProgram (state, true, true, true, true);
}

/** Heard, every track with an empty playlist whose silence it reads. */
void RecordScaleProgramHeardEmpty (benchmark::State& state)
{
	recordThroughProgram (state, true, true, true, true, true);
}

/** Heard empty with every silent block read from its time buffer (no
 * silence lease). */
void RecordScaleProgramHeardEmptyRead (benchmark::State& state)
{
	KpxMixRecord::setSilenceLeases (false);
	recordThroughProgram (state, true, true, true, true, true);
	KpxMixRecord::setSilenceLeases (true);
}

void RecordScaleInputs (benchmark::State& state)
{
	recordThroughProgram (state, false);
}

/** The recording path alone with every input silent (an idle interface's
 * inputs, here recorded): the compact steps' silent blocks kept in the
 * rings as marks of silence. */
void RecordScaleInputsSilent (benchmark::State& state)
{
	gSilentInputs = true;
	recordThroughProgram (state, false);
	gSilentInputs = false;
}

/** The same with the silent blocks' +0 copied into the rings. */
void RecordScaleInputsSilentCopied (benchmark::State& state)
{
	gSilentInputs = true;
	KpxInputRecordStep::setSilenceMarks (false);
	recordThroughProgram (state, false);
	KpxInputRecordStep::setSilenceMarks (true);
	gSilentInputs = false;
}

/** The recording path alone, every unit walked on its own (a neutral
 * input's block not paired with its recorder's): the path before the pass. */
void RecordScaleInputsWalked (benchmark::State& state)
{
	recordThroughProgram (state, false, false);
}

/** The recording path alone, paired but without the compact record step:
 * the path before it. */
void RecordScaleInputsPaired (benchmark::State& state)
{
	recordThroughProgram (state, false, true, false);
}

//------------------------------------------------------------------------
// The plain writer
//------------------------------------------------------------------------

/** One ring per take, single writer (the device thread), single reader. */
struct PlainRing
{
	std::vector<float> samples;
	std::atomic<int64> written {0};
	int64 read = 0;
	explicit PlainRing (int32 frames) : samples (size_t (frames)) {}
};

struct PlainRig
{
	int32 takes;
	int32 block;
	std::vector<std::unique_ptr<PlainRing>> rings;
	std::vector<float> pinBuffer;
	int64 position = 0;
	std::atomic<int64> late {0};
	std::atomic<int64> overruns {0};

	PlainRig (int32 takes, int32 block) : takes (takes), block (block), pinBuffer (size_t (block))
	{
		for (int32 i = 0; i < takes; i++)
			rings.push_back (std::make_unique<PlainRing> (int32 (kRate * 4.5)));
	}
	/** The device thread: the counter of every pin into its ring. */
	static void runBlock (void* context, int64 lateBlocks)
	{
		auto& rig = *static_cast<PlainRig*> (context);
		rig.position += lateBlocks * rig.block;
		rig.late.fetch_add (lateBlocks, std::memory_order_relaxed);
		for (int32 i = 0; i < rig.takes; i++)
		{
			// The device's pin buffer, then the copy into the ring.
			const int32 pin = i % kMaxInputPins;
			for (int32 k = 0; k < rig.block; k++)
				rig.pinBuffer[size_t (k)] = gSilentInputs ? 0.f : Tirox::DummyDriver::counterSample (pin, rig.position + k);
			PlainRing& ring = *rig.rings[size_t (i)];
			const int64 w = ring.written.load (std::memory_order_relaxed);
			const int32 size = int32 (ring.samples.size ());
			const int32 index = int32 (w % size);
			const int32 first = std::min (rig.block, size - index);
			std::memcpy (ring.samples.data () + index, rig.pinBuffer.data (), sizeof (float) * size_t (first));
			std::memcpy (ring.samples.data (), rig.pinBuffer.data () + first, sizeof (float) * size_t (rig.block - first));
			ring.written.store (w + rig.block, std::memory_order_release);
		}
		rig.position += rig.block;
	}
};

void writeWaveHeader (FILE* file, int64 frames)
{
	unsigned char header[44];
	recordbench::makeWaveHeader (header, frames, int32 (kRate));
	std::fseek (file, 0, SEEK_SET);
	std::fwrite (header, 1, sizeof (header), file);
}

void RecordScalePlain (benchmark::State& state)
{
	const int32 takes = int32 (state.range (0));
	const int32 block = int32 (state.range (1));
	const bool busy = state.range (2) != 0;
	const std::string folder = makeBenchFolder ();
	for (auto _ : state)
	{
		PlainRig rig (takes, block);
		std::vector<FILE*> files;
		for (int32 i = 0; i < takes; i++)
		{
			files.push_back (std::fopen ((folder + "/take" + std::to_string (i) + ".wav").c_str (), "w+b"));
			writeWaveHeader (files.back (), 0);
		}
		std::atomic<bool> recording {true};
		std::vector<int64> frames (size_t (takes), 0);
		// The writer thread: every 10 ms the rings into the files, the
		// headers refreshed once a second.
		class Writer : public FThread
		{
		public:
			Writer (PlainRig& rig, std::vector<FILE*>& files, std::vector<int64>& frames, std::atomic<bool>& recording)
			: FThread ("Plain writer"), rig (rig), files (files), frames (frames), recording (recording)
			{
			}
			int32 run () override
			{
				std::vector<uint8> bytes;
				int64 lastRefresh = hostTimeNanoseconds ();
				for (bool last = false; !last;)
				{
					last = !recording.load (std::memory_order_acquire);
					for (int32 i = 0; i < rig.takes; i++)
					{
						PlainRing& ring = *rig.rings[size_t (i)];
						const int64 w = ring.written.load (std::memory_order_acquire);
						const int32 size = int32 (ring.samples.size ());
						if (w - ring.read > size)
						{
							rig.overruns.fetch_add (w - ring.read - size);
							ring.read = w - size;
						}
						const int64 count = w - ring.read;
						bytes.resize (size_t (count) * 3);
						for (int64 k = 0; k < count; k++)
						{
							const float x = ring.samples[size_t ((ring.read + k) % size)];
							const int32 v = int32 (std::lround (double (x) * 8388608.0));
							bytes[size_t (k * 3)] = uint8 (v);
							bytes[size_t (k * 3 + 1)] = uint8 (v >> 8);
							bytes[size_t (k * 3 + 2)] = uint8 (v >> 16);
						}
						std::fwrite (bytes.data (), 1, bytes.size (), files[size_t (i)]);
						ring.read = w;
						frames[size_t (i)] += count;
					}
					if (hostTimeNanoseconds () - lastRefresh >= 1000000000 || last)
					{
						for (int32 i = 0; i < rig.takes; i++)
						{
							std::fflush (files[size_t (i)]);
							const long end = std::ftell (files[size_t (i)]);
							writeWaveHeader (files[size_t (i)], frames[size_t (i)]);
							std::fseek (files[size_t (i)], end, SEEK_SET);
						}
						lastRefresh = hostTimeNanoseconds ();
					}
					if (!last)
						FThread::sleep (10);
				}
				return 0;
			}
			PlainRig& rig;
			std::vector<FILE*>& files;
			std::vector<int64>& frames;
			std::atomic<bool>& recording;
		} writer (rig, files, frames, recording);
		DevicePacer pacer ("Plain device", &PlainRig::runBlock, &rig);
		BusyProcesses load (busy);
		writer.start ();
		const ThreadTimes before = ThreadTimes::now ();
		pacer.start (int64 (double (block) / kRate * 1e9), DevicePacer::kSkip, 5);
		FThread::sleep (int32 (kSeconds * 1000));
		const ThreadTimes after = ThreadTimes::now ();
		pacer.stop ();
		recording.store (false, std::memory_order_release);
		writer.join ();
		for (FILE* file : files)
			std::fclose (file);
		int64 lost = 0;
		for (int32 i = 0; i < takes; i++)
		{
			int64 got = 0;
			const int64 take = lostFrames (folder + "/take" + std::to_string (i) + ".wav", i % kMaxInputPins, got);
			lost += take < 0 ? frames[size_t (i)] : take;
		}
		report (state, kSeconds, before, after, "Plain device", "Plain writer", lost, false, rig.late.load ());
	}
	std::error_code error;
	std::filesystem::remove_all (folder, error);
}

/** The plain writer with every input silent: zeros copied into the rings. */
void RecordScalePlainSilent (benchmark::State& state)
{
	gSilentInputs = true;
	RecordScalePlain (state);
	gSilentInputs = false;
}

} // namespace

namespace {

// The program's path (with and without the compact step), the recording
// path alone, paired without the compact step, walked, and the plain writer
// case by case, back to back: on a shared machine whose load moves, the six
// of a case meet the same load.
// By default a short run (64 takes at 64 frames: the program, the inputs
// alone and the plain writer); VD_BENCH_FULL=1 registers the whole table.
const bool registered = [] {
	using Case = std::pair<const char*, void (*) (benchmark::State&)>;
	const std::vector<Case> all {{"RecordScaleProgram", &RecordScaleProgram},
	                             {"RecordScaleProgramPaired", &RecordScaleProgramPaired},
	                             {"RecordScaleProgramHeard", &RecordScaleProgramHeard},
	                             {"RecordScaleProgramHeardEmpty", &RecordScaleProgramHeardEmpty},
	                             {"RecordScaleProgramHeardEmptyRead", &RecordScaleProgramHeardEmptyRead},
	                             {"RecordScaleInputs", &RecordScaleInputs},
	                             {"RecordScaleInputsPaired", &RecordScaleInputsPaired},
	                             {"RecordScaleInputsWalked", &RecordScaleInputsWalked},
	                             {"RecordScalePlain", &RecordScalePlain},
	                             {"RecordScaleInputsSilent", &RecordScaleInputsSilent},
	                             {"RecordScaleInputsSilentCopied", &RecordScaleInputsSilentCopied},
	                             {"RecordScalePlainSilent", &RecordScalePlainSilent}};
	const bool full = recordbench::fullTable ();
	for (int64 busy : {0, 1})
		for (int64 block : {64, 256})
			for (int64 takes : {64, 128, 256, 512})
				for (const Case& c : all)
				{
					const bool shortRun = busy == 0 && block == 64 && takes == 64 &&
					                      (c.second == &RecordScaleProgram || c.second == &RecordScaleInputs ||
					                       c.second == &RecordScalePlain);
					if (!full && !shortRun)
						continue;
					benchmark::RegisterBenchmark (c.first, c.second)
					    ->Args ({takes, block, busy})
					    ->ArgNames ({"takes", "frames", "busy"})
					    ->Iterations (1)
					    ->UseManualTime ()
					    ->Unit (benchmark::kMillisecond);
				}
	return true;
}();

} // namespace
