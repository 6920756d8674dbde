// Monitoring handed between the engine and the dummy driver's matrix, read
// sample for sample at the device's output pins: the counter signal of an
// input pin reaches the output through two monitoring tracks, first through
// the engine, then through the matrix (the device setup's switch on), then
// through the engine again, with no block missing it or carrying it twice.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/mixer/kpxaudiochannel.h"
#include "engine/mixer/kpxdirectmonitoring.h"
#include "engine/mixer/kpxdirectmonitoringmanager.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/graph/kpxprocessnode.h"
#include "engine/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "values/uvalueproxy.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace EngineTest;

namespace
{
constexpr int32 kHandOverBlock = 64;

/** The counter signal of input pin i at device position p. */
float handOverCounter (int32 pin, int64 p)
{
	return float ((pin % 256) * 65536 + (p % 65536) - 8388608) / 8388608.f;
}
} // namespace

TEST (DirectMonitoringHandOver, EngineToTheDriversMatrixAndBackWithoutGapOrDoubling)
{
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", 2);
	group->setInt ("Outputs", 2);
	group->setInt ("BlockSize", kHandOverBlock);
	group->setInt ("SampleRate", 48000);
	group->setInt ("Signal", Tirox::DummyDriver::kCounter);
	group->setInt ("Pace", Tirox::DummyDriver::kStepped);
	struct Settings
	{
		~Settings ()
		{
			for (const char8* name : {Tirox::DummyDriver::kSettingsGroup, PTiroxManager::kSettingsGroup, "Dummy"})
				FDefaultPool::instance ().removeGroup (name, 0);
		}
	} settings;
	auto manager = adoptPtr (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("Dummy", true);
	ASSERT_NE (device, nullptr);
	ASSERT_EQ (PTiroxManager::instance (), manager.get ());
	Tirox::IDevice* layerDevice = device->getLayerDevice ();
	Tirox::IDummyControl* control = nullptr;
	ASSERT_EQ (layerDevice->queryInterface (Tirox::IDummyControl::iid, reinterpret_cast<void**> (&control)), kResultOk);
	auto heldControl = IPtr<Tirox::IDummyControl>::adopt (control);
	{
		IOChannelRig rig (2);
		rig.environment.directMonitoring = true; // the device monitors in hardware
		KPXMixerDevice& mixer = *rig.mixer;
		KpxOpTiroxBus* inBus = mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
		KpxOpTiroxBus* outBus = mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		ASSERT_TRUE (inBus && outBus);
		KPXChannel* input = rig.inputOf (inBus);
		ASSERT_NE (input, nullptr);
		// Two tracks monitor the same input: every cell is the sum of both paths.
		KPXAudioChannel* tracks[2] = {};
		for (KPXAudioChannel*& track : tracks)
		{
			track = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
			ASSERT_NE (track, nullptr);
			track->replaceInputBus (input->getOutputBus ());
			track->setOutputBus (mixer.getMainOutputBus ());
		}
		rig.root->resumeAllPending ();
		for (KPXAudioChannel* track : tracks)
			track->setInputMonitoring (2);

		manager->setProcessor (rig.root);
		manager->startLayer (); // it may stream already
		ASSERT_TRUE (manager->isRunning ());
		PTiroxDevicePort* left = device->getPlaybackPort (0);
		ASSERT_NE (left, nullptr);
		// Each block's left output against the left input's counter: the
		// number of times the input is heard (2: both tracks, once each).
		std::vector<double> heard;
		auto run = [&] (int32 blocks) {
			for (int32 b = 0; b < blocks; b++)
			{
				const int64 position = control->getPosition ();
				ASSERT_TRUE (control->step (1));
				const float* out = left->getBuffer ();
				double ratio = 0;
				for (int32 i = 0; i < kHandOverBlock; i++)
					ratio += double (out[i]) / double (handOverCounter (0, position + i));
				heard.push_back (ratio / kHandOverBlock);
			}
		};
		mixer.idle (); // the routing's own work done first
		run (8);       // the graph settles, then the engine monitors
		const size_t engineFrom = heard.size ();
		run (4);

		// The setup's switch on: the mixer builds the matrix; the engine
		// keeps monitoring until its side is switched.
		ASSERT_EQ (layerDevice->setDirectMonitoring (true), kResultOk);
		mixer.updateDirectMonitoringRoot ();
		mixer.idle ();
		KpxDirectMonitoringRoot* root = mixer.getDirectMonitoringRoot ();
		ASSERT_NE (root, nullptr);
		KpxDirectMonitoringManager* matrix = root->getManager ();
		ASSERT_TRUE (matrix->hasMatrix ());
		ASSERT_TRUE (tracks[0]->isMonitoringDirectly ());
		FUnknown* in0 = static_cast<FObject*> (device->getCapturePort (0));
		FUnknown* out0 = static_cast<FObject*> (left);
		FUnknown* out1 = static_cast<FObject*> (device->getPlaybackPort (1));
		EXPECT_EQ (matrix->getCell (in0, out0), 0.f) << "nothing reaches the device before the engine switched";
		run (2);
		// The timer steps: the engine's side first, the gains once it is heard.
		double t = 1000;
		matrix->wake (t);
		EXPECT_TRUE (tracks[0]->getTrackSource ()->isDirectMonitoring ());
		matrix->wake (t += 1);
		EXPECT_FLOAT_EQ (matrix->getCell (in0, out0), 2.f) << "both tracks' paths";
		FUnknown* in1 = static_cast<FObject*> (device->getCapturePort (1));
		EXPECT_FLOAT_EQ (matrix->getCell (in0, out1), 2.f) << "mono tracks reach both speakers";
		{
			// A track on a recorder child keeps the engine's monitoring.
			ASpeakerArrangement oneSpeaker;
			oneSpeaker.addSpeaker (ASpeakerArrangement (ASpeakerArrangement::kStereo).getSpeakerType (1));
			auto* recorder = FCast<KpxOpRecorder> (input->getOutputBus ());
			ASSERT_NE (recorder, nullptr);
			IPtr<KpxOpRecorder> child = adoptPtr (recorder->createChildBus (static_cast<KpxProcessNode*> (nullptr), oneSpeaker));
			auto* partial = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
			ASSERT_TRUE (child && partial);
			partial->replaceInputBus (child.get ());
			ASSERT_EQ (partial->getRecordInput (), child.get ());
			mixer.rebuildDirectMonitoringMatrix ();
			partial->setInputMonitoring (2);
			EXPECT_FALSE (partial->isMonitoringDirectly ());
			EXPECT_FALSE (partial->getTrackSource ()->isDirectMonitoring ());
			matrix->wake (t += 0.01);
			matrix->wake (t += 1);
			EXPECT_EQ (matrix->getCell (in1, out0), 0.f) << "no path for it";
			EXPECT_FLOAT_EQ (matrix->getCell (in0, out0), 2.f);
			partial->setInputMonitoring (0);
			mixer.removeChannel (partial);
			rig.root->resumeAllPending ();
		}
		EXPECT_EQ (matrix->getCell (in1, out0), 0.f) << "they hear the first input only";
		// The tracks' meters show the input channel's values meanwhile.
		auto sourceOf = [] (KPXChannel* channel, const char8* path) {
			auto* proxy = FCast<UValueProxy> (channel->findValue (path));
			return proxy ? proxy->getSourceValue () : nullptr;
		};
		ASSERT_NE (input->findValue ("peak"), nullptr);
		EXPECT_EQ (sourceOf (tracks[0], "peak"), input->findValue ("peak"));
		EXPECT_EQ (sourceOf (tracks[0], "meter"), &tracks[0]->getInputMeters ());
		run (4);
		// One track's fader down: its path leaves the cell.
		tracks[1]->getMuteValue ().setValue (1);
		mixer.updateDirectMonitoring ();
		matrix->wake (t += 0.01); // the batch goes at the next timer step
		EXPECT_FLOAT_EQ (matrix->getCell (in0, out0), 1.f);
		run (2);
		tracks[1]->getMuteValue ().setValue (0);
		mixer.updateDirectMonitoring ();
		matrix->wake (t += 0.01);
		EXPECT_FLOAT_EQ (matrix->getCell (in0, out0), 2.f);
		run (2);

		// The switch off: the device silenced, the engine monitors again.
		ASSERT_EQ (layerDevice->setDirectMonitoring (false), kResultOk);
		mixer.updateDirectMonitoringRoot ();
		mixer.idle ();
		EXPECT_FALSE (matrix->hasMatrix ());
		EXPECT_FALSE (tracks[0]->getTrackSource ()->isDirectMonitoring ());
		EXPECT_NE (sourceOf (tracks[0], "peak"), input->findValue ("peak")) << "its own meters again";
		EXPECT_NE (sourceOf (tracks[0], "meter"), &tracks[0]->getInputMeters ());
		run (4);
		manager->stopLayer ();
		manager->setProcessor (nullptr);

		ASSERT_EQ (heard.size (), engineFrom + 4 + 2 + 4 + 2 + 2 + 4);
		for (size_t b = engineFrom; b < heard.size (); b++)
		{
			// Muted blocks hear one track.
			const bool oneTrack = b >= engineFrom + 10 && b < engineFrom + 12;
			EXPECT_NEAR (heard[b], oneTrack ? 1.0 : 2.0, 1e-3) << "block " << b - engineFrom;
		}
		for (KPXAudioChannel* track : tracks)
			track->setInputMonitoring (0);
	}
}
