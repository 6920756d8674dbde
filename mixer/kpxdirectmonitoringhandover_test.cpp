// Monitoring handed between the engine and the dummy driver's matrix, read
// sample for sample at the device's output pins: the counter signal of an
// input pin reaches the output through two monitoring tracks, first through
// the engine, then through the matrix (the device setup's switch on), then
// through the engine again, with no block missing it or carrying it twice.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/graph/kpxprocessnode.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "engine/record/kpxoprecorder.h"
#include "mixer/testsupport/dummymatrixrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "values/uvalueproxy.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace
{
constexpr int32 kHandOverBlock = DummyMatrixRig::kBlock;
} // namespace

TEST (DirectMonitoringHandOver, EngineToTheDriversMatrixAndBackWithoutGapOrDoubling)
{
	DummyMatrixRig dummy (2, 2);
	ASSERT_TRUE (dummy.ready ());
	PTiroxManager* manager = dummy.manager.get ();
	PTiroxDevice* device = dummy.device;
	Tirox::IDevice* layerDevice = dummy.layerDevice;
	Tirox::IDummyControl* control = dummy.control.get ();
	{
		IOChannelRig& rig = *dummy.rig;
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
					ratio += double (out[i]) / double (DummyMatrixRig::counter (0, position + i));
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
			// A track on a recorder child: its speaker is the input's right one.
			ASpeakerArrangement oneSpeaker;
			oneSpeaker.addSpeaker (ASpeakerArrangement (ASpeakerArrangement::kStereo).getSpeakerType (1));
			auto* recorder = FCast<KpxOpRecorder> (input->getOutputBus ());
			ASSERT_NE (recorder, nullptr);
			IPtr<KpxOpRecorder> child = adoptPtr (recorder->createChildBus (static_cast<KpxProcessNode*> (nullptr), oneSpeaker));
			auto* partial = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
			ASSERT_TRUE (child && partial);
			partial->replaceInputBus (child.get ());
			partial->setOutputBus (mixer.getMainOutputBus ());
			ASSERT_EQ (partial->getRecordInput (), child.get ());
			mixer.idle (); // its paths come at the idle step
			partial->setInputMonitoring (2);
			EXPECT_TRUE (partial->isMonitoringDirectly ());
			matrix->wake (t += 0.01);
			matrix->wake (t += 1);
			EXPECT_TRUE (partial->getTrackSource ()->isDirectMonitoring ());
			EXPECT_FLOAT_EQ (matrix->getCell (in1, out0), 1.f) << "the right input, on both speakers";
			EXPECT_FLOAT_EQ (matrix->getCell (in1, out1), 1.f);
			EXPECT_FLOAT_EQ (matrix->getCell (in0, out0), 2.f) << "never the left input";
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
