// Arming, disarming and switching the monitoring of tracks while the engine
// runs in real time: the device-layer manager with the dummy driver at its
// clock pace, one mono input channel per device pin, one audio channel per
// input, the program's recorder writing the takes, the main thread running
// the idle steps every few milliseconds as the program's loop does. The
// audio thread allocates nothing, takes no lock and skips no block for it
// (where the binary traps them), and processing never stands still for it:
// the changes begin no graph edit and no unit edit (the root counts them)
// and no input's sender queue refuses a block. The rings' gaps are printed
// beside the edits, time jumps and overflows that would explain them.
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

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/fthread.h"
#include "values/uvalue.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kArmingBlock = 64;
constexpr double kArmingRate = 48000;

/** The program's recording set-up on a clock-paced dummy device. */
struct ArmingRig
{
	DummySettingsScope settings;
	IPtr<PTiroxManager> manager;
	DrivenRoot rig;
	KPXRecorder recorder;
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
		                      {.blockSize = kArmingBlock, .sampleRate = kArmingRate, .preRecordSeconds = 2, .folder = folder});
		mixer = new KPXMixerDevice (rig.root);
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
		manager->startLayer ();
		rig.timer->setReference (double (hostTimeNanoseconds ()) * 1e-9, 0.0);
	}
	~ArmingRig ()
	{
		manager->stopLayer ();
		recorder.stopEngine ();
		manager->setProcessor (nullptr);
		// No device runs the root now: edits do not wait for it.
		rig.environment.deviceRunning = false;
		for (KPXAudioChannel* channel : tracks)
			mixer->removeChannel (channel);
		rig.root->resumeAllPending ();
		mixer->release ();
		rig.root->resumeAllPending ();
		KPXRecorder::setInstance (nullptr);
		manager->closePorts ();
		rig.stop ();
	}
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
				resetArmingTraps ();
				rig.idleFor (1.0);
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
				rig.idleFor (1.0, armingSteps (rig, deck, next, changes, counts.armingEdits));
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
				             "time jumps %lld idle, %lld arming; queue overflows %lld; total edits %lld, jumps %lld; frames lost %lld, skipped by the device %lld; "
				             "allocations %lld, locks %lld; %.1f s\n",
				             count, recording ? " recording" : "", changes, (long long) counts.idle,
				             (long long) counts.arming, (long long) counts.idleGaps, (long long) counts.armingGaps, (long long) counts.held,
				             (long long) counts.idleEdits, (long long) counts.armingEdits, (long long) counts.otherEdits,
				             (long long) counts.idleJumps, (long long) counts.timeJumps, (long long) counts.overflows, (long long) totalEdits, (long long) totalJumps,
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
			// input a block, asserted; the rings' gaps are told beside them,
			// not asserted: on a loaded machine (sanitizer build, four
			// runnable threads a core) every input's ring has had one gap at
			// once with nothing changed at all, no edit, no time jump, no
			// overflow (the idle phase, 3 of 24 runs), which is the machine's
			// and lands in the arming phase as often.
			EXPECT_EQ (counts.armingEdits, 0);
			EXPECT_EQ (counts.overflows, 0);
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
