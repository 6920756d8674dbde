// Arming, disarming and switching the monitoring of tracks while the engine
// runs in real time: the device-layer manager with the dummy driver at its
// clock pace, one mono input channel per device pin, one audio channel per
// input, the program's recorder writing the takes, the main thread running
// the idle steps every few milliseconds as the program's loop does. The
// audio thread allocates nothing, takes no lock and skips no block for it
// (where the binary traps them), and processing never stands still for it:
// the changes begin no graph edit and no unit edit (the root counts them)
// and no input's sender queue refuses a block. No ring misses a block the
// device delivered (its gaps are asserted none, printed beside the edits,
// time jumps and overflows that would explain them).
// The device blocks lost while arming are printed beside those of the same
// time with nothing changed: at the clock's pace they follow the machine's
// load (measured in the engine notes), so their number is told, not
// asserted; what is asserted is that the engine's clock counts exactly the
// frames the device skipped (its own account), no more and no fewer.
// VD_ARMING_TRACKS sets one track count, VD_ARMING_REALTIME=1 runs the
// device thread at real-time priority as the program does.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxsenderqueue.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/devicerecording.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/dummysettingsscope.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/devicemixerteardown.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/fthread.h"
#include "values/uvalue.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kArmingBlock = 64;
constexpr double kArmingRate = 48000;

/** What the recorder tells the user, kept (the writer's thread tells a
 * recording's first loss). */
struct ToldMessages : IKpxRecorderCallback
{
	std::mutex lock;
	std::vector<std::string> messages;
	void notify (const char8* message) override
	{
		std::lock_guard<std::mutex> guard (lock);
		messages.push_back (message);
	}
	void notifyWith (const char8* literal, const std::string& detail) override { notify ((literal + (" " + detail)).c_str ()); }
	int32 count (const char8* message)
	{
		std::lock_guard<std::mutex> guard (lock);
		return int32 (std::count (messages.begin (), messages.end (), std::string (message)));
	}
	std::string all ()
	{
		std::lock_guard<std::mutex> guard (lock);
		std::string text;
		for (const std::string& message : messages)
			text += message + "\n";
		return text;
	}
};

/** The program's recording set-up on a clock-paced dummy device. */
struct ArmingRig
{
	DummySettingsScope settings;
	IPtr<PTiroxManager> manager;
	DrivenRoot rig;
	ToldMessages told;
	KPXRecorder recorder {&told};
	KPXMixerDevice* mixer = nullptr;
	std::vector<KPXAudioChannel*> tracks;
	std::vector<KPXInputChannel*> inputs;

	ArmingRig (int32 count, const std::string& folder)
	: settings ({{"Inputs", count},
	             {"Outputs", 2},
	             {"BlockSize", kArmingBlock},
	             {"SampleRate", int32 (kArmingRate)},
	             {"Signal", Tirox::DummyDriver::kCounter},
	             {"Pace", Tirox::DummyDriver::kClock}}),
	  rig ({.inputPins = 0,
	        .outputPins = 0,
	        .blockSize = kArmingBlock,
	        .sampleRate = kArmingRate,
	        .realtimeOff = std::getenv ("VD_ARMING_REALTIME") == nullptr})
	{
		manager = adoptPtr (new PTiroxManager);
		EXPECT_NE (manager->selectDevice ("Dummy", true), nullptr);
		setUpDeviceRecording (rig, recorder,
		                      {.blockSize = kArmingBlock,
		                       .sampleRate = kArmingRate,
		                       .preRecordSeconds = 2,
		                       .deviceRunning = false,
		                       .folder = folder});
		mixer = new KPXMixerDevice (rig.root);
		// The mixer opens the device's ports and starts its stream: the rig
		// is built with it stopped and starts it at the end. (Built while it
		// ran, the rig's channels were made in one stop of the engine while
		// the device ran the root: on a loaded machine that stop outlasted
		// the second of input the root keeps, and every ring showed the rest
		// as one gap a second later, once the engine had caught up with the
		// kept blocks, in the idle or the arming phase.) Edits wait for no
		// fade-out meanwhile.
		manager->stopLayer ();
		for (int32 i = 0; i < count; i++)
		{
			KpxOpTiroxBus* bus = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
			for (int32 k = 0; bus && k < mixer->getInputChannelCount (); k++)
				if (mixer->getInputChannel (k)->getInputBus () == static_cast<KpxOpBus*> (bus))
					inputs.push_back (FCast<KPXInputChannel> (mixer->getInputChannel (k)));
		}
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		for (int32 i = 0; i < int32 (inputs.size ()); i++)
		{
			auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (i, KPXChannel::kAudioChannel));
			if (!channel)
				break;
			channel->replaceInputBus (inputs[size_t (i)]->getRecorder ());
			if (mixer->getOutputChannelCount () > 0)
				channel->setOutputBus (mixer->getOutputChannel (0)->getInputBus ());
			channel->getRecord ().setRecordName ("Take " + std::to_string (i + 1));
			tracks.push_back (channel);
		}
		rig.root->resumeAllPending ();
		// Before the processor is set: the stream it runs in starts after.
		lostAtStart = rig.timer->getLostDeviceFrames ();
		manager->setProcessor (rig.root);
		recorder.startEngine ();
		rig.environment.deviceRunning = true;
		EXPECT_TRUE (manager->startLayer ()) << "the stream starts here";
		rig.timer->setReference (double (hostTimeNanoseconds ()) * 1e-9, 0.0);
	}
	~ArmingRig () { tearDownDeviceMixer (*manager, recorder, rig, mixer, tracks); }
	bool running () const { return int32 (tracks.size ()) > 0 && manager->isRunning (); }
	/** The program's main loop for a while, with step called every pass. */
	void idleFor (double seconds, const std::function<void ()>& step = {})
	{
		const int64 until = hostTimeNanoseconds () + int64 (seconds * 1e9);
		while (hostTimeNanoseconds () < until)
		{
			FThread::sleep (5);
			if (step)
				step ();
			rig.root->resumeAllPending ();
			recorder.idle ();
		}
	}
	int64 lostBlocks () const { return rig.timer->getLostDeviceFrames () / kArmingBlock; }
	/** The clock's lost frames since the start, and the device's own account
	 * of the frames it skipped in the stream that ran the root: stops the
	 * device first, so both are final. */
	void stopAndCountLosses (int64& clockLost, int64& deviceSkipped)
	{
		manager->stopLayer ();
		clockLost = rig.timer->getLostDeviceFrames () - lostAtStart;
		deviceSkipped = -1;
		Tirox::IDummyControl* control = nullptr;
		if (PTiroxDevice* device = manager->getCurrentDevice ())
			if (Tirox::IDevice* layerDevice = device->getLayerDevice ();
			    layerDevice &&
			    layerDevice->queryInterface (Tirox::IDummyControl::iid.toTUID (), reinterpret_cast<void**> (&control)) ==
			        kResultOk &&
			    control)
			{
				deviceSkipped = control->countSkippedFrames ();
				control->release ();
			}
	}
	int64 lostAtStart = 0;
	/** After 0.3 s of idle steps, every track armed and the transport
	 * punching in a moment later; then seconds more of idle steps. */
	void recordEveryTrack (double seconds)
	{
		idleFor (0.3);
		for (KPXAudioChannel* track : tracks)
			track->getValueByPath ("recordEnable")->setValueAndNotify (1);
		recorder.startRecording (playTime () + 0.05);
		idleFor (seconds);
	}
	/** The punch-out, the takes ended and disarmed, the device stopped:
	 * answers the frames the device skipped by its own account, asserted
	 * equal to those the clock counted as lost. */
	int64 stopTakes ()
	{
		recorder.stopRecording (playTime ());
		for (int32 i = 0; i < 1000; i++)
		{
			idleFor (0.01);
			if (std::none_of (tracks.begin (), tracks.end (),
			                  [] (KPXAudioChannel* track) { return track->getRecord ().isRecording (); }))
				break;
		}
		for (KPXAudioChannel* track : tracks)
			track->getValueByPath ("recordEnable")->setValueAndNotify (0);
		idleFor (0.1);
		int64 clockLost = 0;
		int64 deviceSkipped = -1;
		stopAndCountLosses (clockLost, deviceSkipped);
		EXPECT_EQ (clockLost, deviceSkipped);
		return deviceSkipped;
	}
	/** Stretches of engine time the inputs' rings did not get (processing stood still), all inputs. */
	int64 countGaps () const
	{
		int64 gaps = 0;
		for (KPXInputChannel* input : inputs)
			gaps += input->getRecorder ()->countGaps ();
		return gaps;
	}
	/** Blocks the inputs' recorders refused from a full sender queue (lost
	 * without an edit), all inputs. */
	int64 countQueueOverflows () const
	{
		int64 overflows = 0;
		for (KPXInputChannel* input : inputs)
			for (int32 i = 0; i < 64; i++)
				if (const KpxSenderQueue* queue = input->getRecorder ()->getSenderAt (i))
					overflows += queue->countOverflows ();
				else
					break;
		return overflows;
	}
	double playTime () const { return rig.timer->toPlayTime (double (hostTimeNanoseconds ()) * 1e-9); }
};

struct ArmingCounts
{
	int64 idle = 0;     ///< device blocks lost with nothing changed
	int64 arming = 0;   ///< device blocks lost while arming
	int64 idleGaps = 0; ///< blocks the rings did not get with nothing changed
	int64 held = 0;     ///< device blocks kept while the root stood still for an edit
	int64 armingGaps = 0;
	int64 armingEdits = 0;    ///< graph and unit edits begun by the arming steps themselves
	int64 otherEdits = 0;     ///< edits begun meanwhile by anything else (the idle steps)
	int64 timeJumps = 0;      ///< blocks whose engine time jumped after a stop, while arming
	int64 idleEdits = 0;      ///< edits begun with nothing changed
	int64 idleJumps = 0;      ///< time jumps with nothing changed
	int64 overflows = 0;      ///< blocks the inputs' sender queues refused while arming
	int64 idleHoldOverflows = 0; ///< blocks of a stop past the input the root keeps, nothing changed
	int64 holdOverflows = 0;     ///< the same while arming
	int64 clockLost = 0;      ///< frames the clock counted as lost, the whole run
	int64 deviceSkipped = 0;  ///< frames the device skipped, by its own account
	int64 allocations = 0;
	int64 locks = 0;
};

void resetArmingTraps ()
{
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	if (hasLockProbe ())
		resetRealtimeLockCalls ();
}

void readArmingTraps (ArmingCounts& counts)
{
	counts.allocations = hasAllocationTrap () ? countTrappedAllocations () : 0;
	counts.locks = hasLockProbe () ? countRealtimeLockCalls () : 0;
}

/** Graph and unit edits begun on the rig's root so far: the only ways
 * processing stands still for a change (a ring's gap with neither is no
 * edit's: the device or the engine lost the block). */
int64 countEdits (const ArmingRig& rig)
{
	return rig.rig.root->countGraphEdits () + rig.rig.root->countUnitEdits ();
}

/** Arms every track one after the other (the automatic monitoring follows),
 * switches monitoring by hand, disarms them, for as long as asked; the
 * edits the changes themselves begin are added to edits. */
std::function<void ()> armingSteps (ArmingRig& rig, KpxDeck& deck, int32& next, int32& changes, int64& edits)
{
	return [&rig, &deck, &next, &changes, &edits] {
		const int32 count = int32 (rig.tracks.size ());
		const int64 before = countEdits (rig);
		struct Count
		{
			const ArmingRig& rig;
			int64 before;
			int64& edits;
			~Count () { edits += countEdits (rig) - before; }
		} counting {rig, before, edits};
		// Four changes a pass: a user clicking through the strips quickly.
		for (int32 n = 0; n < 4; n++, next++, changes++)
		{
			const int32 round = next / count;
			KPXAudioChannel* track = rig.tracks[size_t (next % count)];
			const char8* value = round % 2 == 0 ? "recordEnable" : "monitor";
			const int32 on = (round / 2) % 2 == 0 ? 1 : 0;
			track->getValueByPath (value)->setValueAndNotify (on);
			deck.updateMonitoring (track->getRecord ());
		}
	};
}

/** One take of the arming rig read back (named "Take N": input N - 1):
 * its frames, the silent frames, the frames not at their place (counter
 * minus the first frame's, against the frame's index, modulo the counter's
 * span) and those of another input. */
struct TakeFacts
{
	int64 pin = -1, frames = -1, silent = -1, misplaced = -1, foreign = -1;
};

/** Every take with frames in the folder. */
std::vector<TakeFacts> readTakes (const std::string& folder)
{
	const auto [status, output] = vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, os, re, soundfile, numpy as np\n"
	     "for name in sorted (os.listdir (sys.argv[1])):\n"
	     "  m = re.match (r'Take (\\d+)', name)\n"
	     "  if not m or not name.endswith ('.wav'): continue\n"
	     "  d, r = soundfile.read (os.path.join (sys.argv[1], name), dtype='float64', always_2d=True)\n"
	     "  if len (d) == 0: continue\n"
	     "  pin = int (m.group (1)) - 1\n"
	     "  x = np.rint (d[:, 0] * 8388608).astype (np.int64) + 8388608\n"
	     "  silent = d[:, 0] == 0; k = np.arange (len (x)); first = x[np.argmin (silent)]\n"
	     "  misplaced = int (((((x & 65535) - (first & 65535) - (k - np.argmin (silent))) % 65536 != 0) & ~silent).sum ())\n"
	     "  foreign = int (((x >> 16 != pin) & ~silent).sum ())\n"
	     "  print (pin, len (x), int (silent.sum ()), misplaced, foreign)\n",
	     folder});
	EXPECT_EQ (status, 0) << output;
	std::vector<TakeFacts> takes;
	std::istringstream fields (output);
	for (TakeFacts take; fields >> take.pin >> take.frames >> take.silent >> take.misplaced >> take.foreign;)
		takes.push_back (take);
	return takes;
}

/** The takes of every track in the folder: one length, above the frames
 * asked, every frame its input's at its own place (after a gap too), no
 * fewer silent frames than asked and no more than the device skipped. */
void expectTakes (const std::string& folder, int32 tracks, int64 moreFrames, int64 leastSilent, int64 deviceSkipped)
{
	const std::vector<TakeFacts> takes = readTakes (folder);
	int64 length = -1;
	for (const TakeFacts& take : takes)
	{
		SCOPED_TRACE (testing::Message () << "take of input " << take.pin);
		if (length < 0)
			length = take.frames;
		EXPECT_EQ (take.frames, length) << "one length";
		EXPECT_GT (take.frames, moreFrames);
		EXPECT_EQ (take.misplaced, 0) << "every frame at its own place";
		EXPECT_EQ (take.foreign, 0);
		EXPECT_GE (take.silent, leastSilent);
		EXPECT_LE (take.silent, deviceSkipped) << "no silence but the device's";
	}
	EXPECT_EQ (int32 (takes.size ()), tracks);
}

int32 armingTrackCount ()
{
	const char* wanted = std::getenv ("VD_ARMING_TRACKS");
	return wanted ? std::atoi (wanted) : 0;
}

} // namespace

// Arming while nothing records, and arming one more track while the others
// record (a punch-in of that track mid-recording): the blocks the device
// lost while arming, against the same time before with nothing changed.
TEST (ArmingWhileRunning, TracksArmAndMonitorWithoutTheAudioThreadWaiting)
{
	vdtest::TempFolder folder;
	const bool wave = registerWaveFileHandler ();
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	const int32 wanted = armingTrackCount ();
	const std::vector<int32> sizes = wanted > 0 ? std::vector<int32> {wanted} : std::vector<int32> {8, 32};
	for (const int32 count : sizes)
		for (const bool recording : {false, true})
		{
			SCOPED_TRACE (testing::Message () << count << " tracks" << (recording ? ", recording" : ""));
			ArmingCounts counts;
			{
				const int64 began = hostTimeNanoseconds ();
				ArmingRig rig (count, folder.path ().string ());
				ASSERT_TRUE (rig.running ());
				KpxDeck deck (rig.rig.root);
				deck.setAutoMonitoringMode (KpxDeck::kWhileRecordEnabled);
				rig.idleFor (0.3);
				if (recording)
				{
					// Half the tracks record; the others are armed into the take.
					for (int32 i = 0; i < count / 2; i++)
						rig.tracks[size_t (i)]->getValueByPath ("recordEnable")->setValueAndNotify (1);
					rig.recorder.startRecording (rig.playTime () + 0.05);
					rig.idleFor (0.2);
				}
				int64 before = rig.lostBlocks ();
				int64 gaps = rig.countGaps ();
				const int64 idleEdits = countEdits (rig);
				const int64 idleJumps = rig.rig.root->countTimeJumps ();
				const int64 idleHoldOverflows = rig.rig.root->countHoldOverflows ();
				resetArmingTraps ();
				rig.idleFor (1.0);
				counts.idleHoldOverflows = rig.rig.root->countHoldOverflows () - idleHoldOverflows;
				counts.idle = rig.lostBlocks () - before;
				counts.idleGaps = rig.countGaps () - gaps;
				counts.idleEdits = countEdits (rig) - idleEdits;
				counts.idleJumps = rig.rig.root->countTimeJumps () - idleJumps;
				gaps = rig.countGaps ();
				const int64 held = rig.rig.root->countHeldBlocks ();
				int32 next = recording ? count / 2 : 0;
				int32 changes = 0;
				before = rig.lostBlocks ();
				const int64 edits = countEdits (rig);
				const int64 jumps = rig.rig.root->countTimeJumps ();
				const int64 overflows = rig.countQueueOverflows ();
				const int64 holdOverflows = rig.rig.root->countHoldOverflows ();
				rig.idleFor (1.0, armingSteps (rig, deck, next, changes, counts.armingEdits));
				counts.holdOverflows = rig.rig.root->countHoldOverflows () - holdOverflows;
				counts.arming = rig.lostBlocks () - before;
				counts.armingGaps = rig.countGaps () - gaps;
				counts.held = rig.rig.root->countHeldBlocks () - held;
				counts.otherEdits = countEdits (rig) - edits - counts.armingEdits;
				counts.timeJumps = rig.rig.root->countTimeJumps () - jumps;
				counts.overflows = rig.countQueueOverflows () - overflows;
				readArmingTraps (counts);
				if (recording)
				{
					rig.recorder.stopRecording (rig.playTime ());
					rig.idleFor (0.3);
				}
				deck.setAutoMonitoringMode (KpxDeck::kManualMonitoring);
				rig.stopAndCountLosses (counts.clockLost, counts.deviceSkipped);
				const int64 totalEdits = countEdits (rig);
				const int64 totalJumps = rig.rig.root->countTimeJumps ();
				EXPECT_GT (changes, count);
				std::printf ("[arming] %d tracks%s: %d changes, device blocks lost %lld idle, %lld arming; "
				             "gaps %lld idle, %lld arming; held %lld; edits %lld idle, while arming %lld by it, %lld by others; "
				             "time jumps %lld idle, %lld arming; queue overflows %lld; blocks past the hold %lld idle, %lld arming; "
				             "total edits %lld, jumps %lld; frames lost %lld, skipped by the device %lld; "
				             "allocations %lld, locks %lld; %.1f s\n",
				             count, recording ? " recording" : "", changes, (long long) counts.idle,
				             (long long) counts.arming, (long long) counts.idleGaps, (long long) counts.armingGaps, (long long) counts.held,
				             (long long) counts.idleEdits, (long long) counts.armingEdits, (long long) counts.otherEdits,
				             (long long) counts.idleJumps, (long long) counts.timeJumps, (long long) counts.overflows,
				             (long long) counts.idleHoldOverflows, (long long) counts.holdOverflows, (long long) totalEdits,
				             (long long) totalJumps,
				             (long long) counts.clockLost, (long long) counts.deviceSkipped,
				             (long long) counts.allocations, (long long) counts.locks,
				             double (hostTimeNanoseconds () - began) * 1e-9);
			}
			EXPECT_EQ (counts.allocations, 0);
			EXPECT_EQ (counts.locks, 0);
			// Arming is no graph edit nor unit edit: processing never stood
			// still for it and no input's block work was taken, whatever the
			// load; nor did a sender queue refuse an input's block (the one
			// loss without an edit). These are the ways arming could cost an
			// input a block, asserted.
			EXPECT_EQ (counts.armingEdits, 0);
			EXPECT_EQ (counts.overflows, 0);
			// Nor does a ring miss a block the device delivered, whatever the
			// load: the device's own dropouts are no gap of engine time (each
			// run records them), and only a stop longer than the input the
			// root keeps leaves one (of an idle step's edit, told apart).
			if (counts.idleHoldOverflows == 0)
			{
				EXPECT_EQ (counts.idleGaps, 0);
			}
			if (counts.holdOverflows == 0)
			{
				EXPECT_EQ (counts.armingGaps, 0);
			}
			// An edit of the idle steps (a deferred rebuild, late on a loaded
			// machine) stops processing for itself: its kept blocks and its
			// jump are not arming's.
			if (counts.otherEdits == 0)
			{
				EXPECT_EQ (counts.held, 0);
				EXPECT_EQ (counts.timeJumps, 0);
			}
			// Every frame the device skipped is counted as lost, and nothing
			// else is (a loss the meters and notices would tell falsely).
			EXPECT_EQ (counts.clockLost, counts.deviceSkipped);
		}
	if (wave)
		unregisterWaveFileHandler ();
}

// The device skips a stretch while every track records (the clock-paced
// dummy's next block comes 1000 frames on, not a whole number of blocks;
// on a loaded machine its late wake-ups drop whole blocks as well): every
// take holds each stretch as silence of exactly its length where it was
// lost, every other frame is its input's counter at its own place (the
// frames after a gap keep their positions), the takes have one length,
// and the user is told once, in the words of the cause.
TEST (DeviceSkipWhileRecording, EveryTakeHoldsTheStretchAsSilenceOfItsLengthToldOnce)
{
	constexpr int32 kTracks = 4;
	constexpr int64 kSkipped = 1000;
	vdtest::TempFolder folder;
	const bool wave = registerWaveFileHandler ();
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	int64 deviceSkipped = -1;
	{
		ArmingRig rig (kTracks, folder.path ().string ());
		ASSERT_TRUE (rig.running ());
		rig.recordEveryTrack (0.5);
		Tirox::IDummyControl* control = nullptr;
		PTiroxDevice* device = rig.manager->getCurrentDevice ();
		ASSERT_TRUE (device && device->getLayerDevice ());
		ASSERT_EQ (device->getLayerDevice ()->queryInterface (Tirox::IDummyControl::iid.toTUID (),
		                                                       reinterpret_cast<void**> (&control)),
		           kResultOk);
		control->skip (kSkipped);
		rig.idleFor (0.5);
		control->release ();
		deviceSkipped = rig.stopTakes ();
		EXPECT_GE (rig.recorder.countRecordingLosses (), 1);
		EXPECT_EQ (rig.told.count (KPXRecorder::kSkippedMessage), 1) << rig.told.all ();
		EXPECT_EQ (rig.told.count (KPXRecorder::kStoodStillMessage), 0) << rig.told.all ();
	}
	expectTakes (folder.path ().string (), kTracks, 48000 / 2, kSkipped, deviceSkipped);
	if (wave)
		unregisterWaveFileHandler ();
}

// A long job of many edits while every track records: a session's tracks
// made one after the other, each its own edit, the job's own work between
// them (a plug-in loaded, a strip drawn: a sleep here) for longer than the
// input the root keeps while it stands still. Processing stood still for
// the whole job (the ends came at the next idle step), and every take held
// what came past the hold as silence; now each stop lasts a slice of the
// job (KpxProcessRoot::kStandSliceMs) and the engine catches up between
// them: every take whole, no silence but what the device itself skipped,
// every frame at its place, nothing told.
TEST (ManyChannelsWhileRecording, EveryTakeStaysWhole)
{
	constexpr int32 kTracks = 4;
	constexpr int32 kAdded = 64;
	// Longer than the hold, whatever the machine: each edit's share.
	const int32 pauseMs = KpxProcessRoot::kInputHoldLimitMs * 5 / 4 / kAdded + 1;
	vdtest::TempFolder folder;
	const bool wave = registerWaveFileHandler ();
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	int64 deviceSkipped = -1;
	{
		ArmingRig rig (kTracks, folder.path ().string ());
		ASSERT_TRUE (rig.running ());
		KpxProcessRoot& root = *rig.rig.root;
		rig.recordEveryTrack (0.3);
		const int64 overflows = root.countHoldOverflows ();
		const int64 jumps = root.countTimeJumps ();
		root.resetStandStillTimes ();
		// One job on the main thread: no idle step until it is done.
		std::vector<KPXAudioChannel*> added;
		const int64 began = hostTimeNanoseconds ();
		for (int32 i = 0; i < kAdded; i++)
		{
			auto* channel = FCast<KPXAudioChannel> (rig.mixer->createChannel (kTracks + i, KPXChannel::kAudioChannel));
			ASSERT_NE (channel, nullptr);
			channel->replaceInputBus (rig.inputs[size_t (i % kTracks)]->getRecorder ());
			channel->setOutputBus (rig.mixer->getOutputChannel (0)->getInputBus ());
			added.push_back (channel);
			FThread::sleep (pauseMs);
		}
		const double jobSeconds = double (hostTimeNanoseconds () - began) * 1e-9;
		rig.idleFor (0.5);
		const KpxProcessRoot::StandStillTimes stood = root.getStandStillTimes ();
		std::printf ("[many channels] %d added in %.2f s: %lld stops, the longest %.0f ms (its end %.0f ms), %lld sliced, "
		             "blocks past the hold %lld\n",
		             kAdded, jobSeconds, (long long) stood.runningStops, double (stood.longestNs) * 1e-6,
		             double (stood.longestEndNs) * 1e-6, (long long) root.countSlicedStops (),
		             (long long) (root.countHoldOverflows () - overflows));
		EXPECT_GT (jobSeconds * 1000, KpxProcessRoot::kInputHoldLimitMs) << "the job outlasts the hold";
		EXPECT_EQ (root.countHoldOverflows (), overflows) << "no block past the hold";
		EXPECT_EQ (root.countTimeJumps (), jumps);
		deviceSkipped = rig.stopTakes ();
		EXPECT_EQ (rig.told.count (KPXRecorder::kStoodStillMessage), 0) << rig.told.all ();
		for (KPXAudioChannel* channel : added)
			rig.mixer->removeChannel (channel);
		rig.rig.root->resumeAllPending ();
	}
	expectTakes (folder.path ().string (), kTracks, 48000 * KpxProcessRoot::kInputHoldLimitMs / 1000, 0, deviceSkipped);
	if (wave)
		unregisterWaveFileHandler ();
}
