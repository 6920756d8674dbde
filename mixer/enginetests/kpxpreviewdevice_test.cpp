// A preview on the running device: the program's set-up (the device-layer
// manager's dummy device, stepped, running the mixer's root; an input
// channel on the device's input pin with its recorder ring, an armed audio
// track on it; the previewer playing through the mixer's channel "Preview"
// into the main output on the device's output pin). Starting, replacing and
// stopping previews leaves the device's stream alone: no new epoch, no
// restart the clock counts, and the armed track's pre-record reaches back
// across the preview's start.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/tiroxpin.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/preview/kpxpreviewer.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/devicerecording.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/dummydevicerig.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/wavefiletestsupport.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kDeviceBlock = 64;
constexpr double kDeviceRate = 48000;

/** The recording set-up of the program on a stepped dummy device, with the
 * previewer. */
struct RunningDeviceRig
{
	DummyDeviceRig device {{.inputs = 1, .outputs = 1, .blockSize = kDeviceBlock, .sampleRate = int32 (kDeviceRate),
	                        .signal = Tirox::DummyDriver::kCounter}};
	DrivenRoot rig {{.inputPins = 0, .outputPins = 0, .blockSize = kDeviceBlock, .sampleRate = kDeviceRate}};
	/** After the root: its sample kernels go back before the root's go. */
	cliptest::ClipFiles files;
	KPXRecorder recorder;
	KPXMixerDevice* mixer = nullptr;
	KPXInputChannel* input = nullptr;
	KPXAudioChannel* track = nullptr;
	Tirox::LayerDevice* layerDevice = nullptr;
	IPtr<KPXPreviewer> previewer;

	RunningDeviceRig ()
	{
		// The stepped device runs the root on this thread: an edit has no
		// block in flight to wait for.
		setUpDeviceRecording (rig, recorder,
		                      {.blockSize = kDeviceBlock,
		                       .sampleRate = kDeviceRate,
		                       .preRecordSeconds = 4,
		                       .deviceRunning = false,
		                       .folder = files.folder.path ().string ()});
		mixer = new KPXMixerDevice (rig.root);
		KpxOpTiroxBus* in = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		for (int32 k = 0; in && k < mixer->getInputChannelCount (); k++)
			if (mixer->getInputChannel (k)->getInputBus () == static_cast<KpxOpBus*> (in))
				input = FCast<KPXInputChannel> (mixer->getInputChannel (k));
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
		track = FCast<KPXAudioChannel> (mixer->createChannel (0, KPXChannel::kAudioChannel));
		if (track && input)
		{
			track->replaceInputBus (input->getRecorder ());
			track->setOutputBus (mixer->getMainOutputBus ());
		}
		rig.root->resumeAllPending ();
		device.manager->setProcessor (rig.root);
		recorder.startEngine ();
		EXPECT_TRUE (device.start ());
		layerDevice = device.layer ()->getDevice ();
		rig.timer->setReference (0.0, 0.0);
		previewer = adoptPtr (new KPXPreviewer);
		previewer->setLayer (device.layer ());
	}
	~RunningDeviceRig ()
	{
		previewer->stop ();
		previewer = nullptr;
		FMessenger::instance ()->dispatchPending ();
		device.manager->stopLayer ();
		recorder.stopEngine ();
		device.manager->setProcessor (nullptr);
		if (track)
			mixer->removeChannel (track);
		rig.root->resumeAllPending ();
		mixer->release ();
		rig.root->resumeAllPending ();
		KPXRecorder::setInstance (nullptr);
		device.manager->closePorts ();
	}
	RunningDeviceRig (const RunningDeviceRig&) = delete;
	RunningDeviceRig& operator= (const RunningDeviceRig&) = delete;

	bool ready () const { return input && track && layerDevice && device.steps; }
	uint32 epoch () const { return layerDevice->getStreamEpoch (); }

	/** Blocks of the output pin; each waits (up to 5 s) until a playing
	 * preview read a block ahead. */
	std::vector<float> play (int32 blocks)
	{
		std::vector<float> out;
		for (int32 b = 0; b < blocks; b++)
		{
			const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
			while (!previewer->isReadAhead (kDeviceBlock) && std::chrono::steady_clock::now () < limit)
				std::this_thread::sleep_for (std::chrono::microseconds (200));
			EXPECT_TRUE (device.steps->step (1));
			rig.root->resumeAllPending ();
			const float* buffer = layerDevice->pinAt (Tirox::kPlayback, 0)->getBuffer ();
			out.insert (out.end (), buffer, buffer + kDeviceBlock);
		}
		return out;
	}
};

} // namespace

// The first preview of the session (the previewer's tap goes onto the
// device), the next one replacing it and the stop: the device's stream runs
// through all of them, so the input's ring keeps one run and the armed
// track's pre-record reaches back to before the first preview.
TEST (PreviewOnTheRunningDevice, APreviewLeavesTheStreamAndTheArmedTracksPreRecordWhole)
{
	RunningDeviceRig rig;
	ASSERT_TRUE (rig.ready ());
	UValue* armed = rig.track->getValueByPath ("recordEnable");
	ASSERT_NE (armed, nullptr);
	armed->setValueAndNotify (1);
	rig.rig.root->resumeAllPending ();
	rig.play (int32 (kDeviceRate / kDeviceBlock)); // a second of input
	KpxOpRecorder* ring = rig.input->getRecorder ();
	const int64 heldFrom = ring->findHeldStart (0);
	const uint32 epoch = rig.epoch ();
	KpxProcessTimer& timer = *rig.rig.timer;
	const uint32 restarts = timer.getDeviceRestarts ();
	const int32 gaps = ring->countGaps ();
	ASSERT_EQ (rig.device.layer ()->getPlaybackTap (), nullptr) << "no preview yet";

	// Mono 16 bits, frame i holding 1000 + i: the main output carries it.
	auto clip = adoptPtr (new PAudioClip (rig.files.wave ("preview.wav", 4000, 1000).get ()));
	FUnknown* medium = static_cast<CmObject*> (clip.get ());
	ASSERT_TRUE (rig.previewer->preview (medium, 0, 0, false));
	EXPECT_EQ (rig.epoch (), epoch) << "the first preview restarted the device's stream";
	// The device's blocks (the root's and the tap's) allocate nothing and
	// take no lock for the preview.
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	if (hasLockProbe ())
		resetRealtimeLockCalls ();
	std::vector<float> out = rig.play (40);
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0);
	}
	if (hasLockProbe ())
	{
		EXPECT_EQ (countRealtimeLockCalls (), 0);
	}
	EXPECT_NE (rig.device.layer ()->getPlaybackTap (), nullptr) << "the tap is on the running device";
	// The preview's sound from the next block on (the channel fades its
	// first block in), every frame.
	EXPECT_GT (out[0], 0.f) << "the preview is heard at once";
	for (size_t i = kDeviceBlock; i < out.size (); i++)
		ASSERT_EQ (out[i], float (1000 + int64 (i)) / 32768.f) << i;

	// Another preview replaces it; then it stops.
	ASSERT_TRUE (rig.previewer->preview (medium, 100, 1000, false));
	rig.play (8);
	EXPECT_TRUE (rig.previewer->stop ());
	rig.play (8);

	EXPECT_EQ (rig.epoch (), epoch) << "previews restarted the device's stream";
	EXPECT_EQ (timer.getDeviceRestarts (), restarts);
	EXPECT_EQ (ring->countGaps (), gaps) << "processing stood still";
	EXPECT_EQ (ring->findHeldStart (0), heldFrom) << "the pre-record ends at the preview's start";
}
