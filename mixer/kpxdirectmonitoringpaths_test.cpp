// The device's matrix as the mixer's paths make it, read sample for sample
// at the dummy driver's output pins: the paths of a monitoring track through
// its main output, sends and output slots, each at the product of its
// stages; a routing change rebuilds the paths in place with no block
// missing the input or carrying it twice.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/testsupport/dummymatrixrig.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <memory>

using namespace EngineTest;

namespace
{
/** A stereo input and two stereo outputs (pins 0-1 and 2-3) on the dummy,
 * with monitoring tracks on the input handed over to its matrix. */
struct TwoOutputs
{
	explicit TwoOutputs (int32 tracks)
	{
		KPXMixerDevice& mixer = dummy.mixer ();
		KpxOpTiroxBus* in = mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
		KpxOpTiroxBus* a = mixer.createOutputBusOfType (u"Out A", ASpeakerArrangement::kStereo, true);
		KpxOpTiroxBus* b = mixer.createOutputBusOfType (u"Out B", ASpeakerArrangement::kStereo, true);
		input = in ? dummy.rig->inputOf (in) : nullptr;
		for (int32 i = 0; i < mixer.getOutputChannelCount (); i++)
		{
			KPXChannel* channel = mixer.getOutputChannel (i);
			if (channel->getOutputBus () == a)
				outA = channel->getInputBus ();
			if (channel->getOutputBus () == b)
				outB = channel->getInputBus ();
		}
		if (!input || !outA || !outB)
			return;
		for (int32 t = 0; t < tracks; t++)
		{
			auto* track = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
			if (!track)
				return;
			track->replaceInputBus (input->getOutputBus ());
			track->setOutputBus (outA);
			this->tracks.push_back (track);
		}
		dummy.rig->root->resumeAllPending ();
		for (KPXAudioChannel* track : this->tracks)
			track->setInputMonitoring (2);
		ok = dummy.ready () && dummy.start ();
	}
	~TwoOutputs ()
	{
		for (KPXAudioChannel* track : tracks)
			track->setInputMonitoring (0);
	}
	/** The switch on and the hand-over's two timer steps. */
	bool handOver ()
	{
		dummy.mixer ().idle ();
		if (!dummy.switchDirectMonitoring (true) || !dummy.matrix () || !dummy.matrix ()->hasMatrix ())
			return false;
		dummy.wake ();
		dummy.wake (1);
		return true;
	}
	/** The first input at these gains on the four outputs. */
	static DummyMatrixRig::Gains firstInput (float a0, float a1, float b0, float b1)
	{
		return {{a0, a1, b0, b1}, {0, 0, 0, 0}};
	}

	DummyMatrixRig dummy {2, 4};
	KPXChannel* input = nullptr;
	KpxOpBus* outA = nullptr;
	KpxOpBus* outB = nullptr;
	std::vector<KPXAudioChannel*> tracks;
	bool ok = false;
};
} // namespace

TEST (DirectMonitoringPaths, ARoutingChangeRebuildsTheMatrixInPlaceWithoutASilentBlock)
{
	TwoOutputs rig (2);
	ASSERT_TRUE (rig.ok);
	ASSERT_TRUE (rig.handOver ());
	DummyMatrixRig& dummy = rig.dummy;
	KpxDirectMonitoringManager* matrix = dummy.matrix ();
	const auto both = TwoOutputs::firstInput (2, 2, 0, 0);
	for (int32 b = 0; b < 2; b++)
		EXPECT_LT (dummy.step (both), 1e-4) << "both tracks on Out A, block " << b;

	// The same paths again: nothing to send.
	dummy.mixer ().rebuildDirectMonitoringMatrix ();
	EXPECT_EQ (matrix->countPendingGains (), 0) << "no cell changes";
	EXPECT_LT (dummy.step (both), 1e-4);

	// One track to Out B: until the next timer step the device keeps the
	// old cells (no gap), then exactly the four cells that change move.
	rig.tracks[1]->setOutputBus (rig.outB);
	dummy.rig->root->resumeAllPending ();
	dummy.mixer ().idle ();
	EXPECT_EQ (matrix->countPendingGains (), 4);
	EXPECT_LT (dummy.step (both), 1e-4) << "the old paths while the new ones wait";
	dummy.wake ();
	const auto split = TwoOutputs::firstInput (1, 1, 1, 1);
	EXPECT_EQ (dummy.cells (), split);
	for (int32 b = 0; b < 3; b++)
		EXPECT_LT (dummy.step (split), 1e-4) << "one track on each output, block " << b;
	EXPECT_TRUE (rig.tracks[1]->getTrackSource ()->isDirectMonitoring ()) << "the engine side stays handed over";

	// A track that goes takes its paths with it; the other keeps its own.
	dummy.mixer ().removeChannel (rig.tracks[0]);
	rig.tracks.erase (rig.tracks.begin ());
	dummy.rig->root->resumeAllPending ();
	dummy.mixer ().idle ();
	dummy.wake ();
	const auto one = TwoOutputs::firstInput (0, 0, 1, 1);
	EXPECT_EQ (dummy.cells (), one);
	EXPECT_LT (dummy.step (one), 1e-4);
}

namespace
{
/** The audio channels of the test: one send, one output slot, one studio
 * send and listen taps; the record the edition had is put back. */
struct SlotsRecord
{
	SlotsRecord ()
	{
		if (const KPXChannelConfig* installed = KPXChannelConfig::getInstalled (KPXChannel::kAudioChannel))
			previous = std::make_unique<KPXChannelConfig> (*installed);
		KPXChannelConfig record;
		record.sendCount = record.outputCount = record.studioSendCount = 1;
		record.hasListen = true;
		KPXChannelConfig::install (KPXChannel::kAudioChannel, &record);
	}
	~SlotsRecord () { KPXChannelConfig::install (KPXChannel::kAudioChannel, previous.get ()); }
	std::unique_ptr<KPXChannelConfig> previous;
};

/** A slot's switch, level and position as the user sets them. */
void setSlot (ASlotFolder* folder, bool on, float level, bool preFader)
{
	ASlot* slot = folder ? folder->getSlot (0) : nullptr;
	ASSERT_NE (slot, nullptr);
	auto* send = FCast<ASendSlot> (static_cast<FObject*> (slot));
	ASSERT_NE (send, nullptr);
	send->getValueByPath ("prePost")->setValueAndNotify (preFader ? 1 : 0);
	send->setLevel (level);
	send->getValueByPath ("on")->setValueAndNotify (on ? 1 : 0);
}
} // namespace

TEST (DirectMonitoringPaths, SendsOutputSlotsStudioSendsAndListeningReachTheMatrixAtTheirStagesGains)
{
	SlotsRecord record;
	TwoOutputs rig (1);
	ASSERT_TRUE (rig.ok);
	KPXMixerDevice& mixer = rig.dummy.mixer ();
	KPXAudioChannel* track = rig.tracks[0];
	ASSERT_TRUE (track->getSendFolder () && track->getOutputFolder () && track->getFoldbackFolder ());
	// The send feeds an effect channel on Out B; the output slot, the studio
	// send and the listen taps feed Out B's channel directly.
	KPXChannel* effect = mixer.createChannel (0, KPXChannel::kEffectChannel);
	ASSERT_NE (effect, nullptr);
	effect->setInputArrangementType (ASpeakerArrangement::kStereo);
	effect->getOutputBusValue ().setValueAndNotify (rig.outB->getBusId ());
	ASSERT_TRUE (track->setSendTarget (0, effect->getInputBus ()));
	ASSERT_TRUE (track->setFoldbackTarget (0, rig.outB));
	{
		KpxProcessRoot* root = rig.dummy.rig->root;
		root->beginGraphEdit ();
		track->getProcessChannel ()->setOutputTarget (0, rig.outB);
		root->endGraphEdit ();
	}
	track->setListenBus (rig.outB);
	rig.dummy.rig->root->resumeAllPending ();
	ASSERT_TRUE (rig.handOver ());
	DummyMatrixRig& dummy = rig.dummy;
	// Each path alone, then the fader down: the paths after it follow it,
	// those before it keep their level.
	struct Case
	{
		const char8* name;
		ASlotFolder* folder; // null: the listen path
		bool preFader;
		float level;
	};
	const Case cases[] = {
	    {"a send after the fader", track->getSendFolder (), false, 0.5f},
	    {"a send before the fader", track->getSendFolder (), true, 0.5f},
	    {"an output slot", track->getOutputFolder (), false, 0.25f},
	    {"a studio send after the fader", track->getFoldbackFolder (), false, 0.75f},
	    {"a studio send before the fader", track->getFoldbackFolder (), true, 0.75f},
	    {"listening after the fader", nullptr, false, 1.f},
	    {"listening before the fader", nullptr, true, 1.f},
	};
	auto settle = [&] {
		mixer.updateDirectMonitoring ();
		mixer.idle ();
		dummy.wake ();
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		if (c.folder)
			setSlot (c.folder, true, c.level, c.preFader);
		else
		{
			track->getListenPosValue ().setValueAndNotify (c.preFader ? 0 : 1);
			track->getListenValue ().setValueAndNotify (1);
		}
		settle ();
		// Out A through the fader and the panner, Out B at the path's level.
		const auto open = TwoOutputs::firstInput (1, 1, c.level, c.level);
		EXPECT_EQ (dummy.cells (), open);
		EXPECT_LT (dummy.step (open), 1e-4);

		track->getVolumeValue ().setGain (0.5f);
		settle ();
		const float fader = track->getVolumeValue ().getGain ();
		ASSERT_NEAR (fader, 0.5f, 0.01f);
		const float behind = c.preFader ? c.level : c.level * fader;
		const auto down = TwoOutputs::firstInput (fader, fader, behind, behind);
		EXPECT_EQ (dummy.cells (), down) << "the fader down";
		EXPECT_LT (dummy.step (down), 1e-4);

		track->getVolumeValue ().setGain (1.f);
		if (c.folder)
			setSlot (c.folder, false, c.level, c.preFader);
		else
			track->getListenValue ().setValueAndNotify (0);
		settle ();
		const auto closed = TwoOutputs::firstInput (1, 1, 0, 0);
		EXPECT_EQ (dummy.cells (), closed) << "the path switched off";
		EXPECT_LT (dummy.step (closed), 1e-4);
	}

	// Through the effect channel's fader as well: a stage further on.
	setSlot (track->getSendFolder (), true, 0.5f, false);
	effect->getVolumeValue ().setGain (0.5f);
	settle ();
	const float through = 0.5f * effect->getVolumeValue ().getGain ();
	EXPECT_FLOAT_EQ (dummy.cells ()[0][2], through);
	EXPECT_LT (dummy.step (TwoOutputs::firstInput (1, 1, through, through)), 1e-4);
}

TEST (DirectMonitoringPaths, ATracksSpeakersMapOntoItsRecordersByIndex)
{
	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo), mono (ASpeakerArrangement::kMonoType);
	const ASpeakerArrangement surround (ASpeakerArrangement::k51);
	ASpeakerArrangement right, none;
	right.addSpeaker (stereo.getSpeakerType (1));
	const int32 kNone = KPXAudioChannel::kNoSpeaker;
	struct Case
	{
		const char* what;
		const ASpeakerArrangement& channel;
		const ASpeakerArrangement& recorder;
		int32 speaker;
		int32 expected;
	} cases[] = {
	    {"mono on the right of a stereo input", mono, right, mono.getSpeakerType (0), stereo.getSpeakerType (1)},
	    {"mono on a stereo recorder: its first speaker", mono, stereo, mono.getSpeakerType (0), stereo.getSpeakerType (0)},
	    {"stereo on stereo: the same speaker", stereo, stereo, stereo.getSpeakerType (1), stereo.getSpeakerType (1)},
	    {"stereo on one speaker: both onto it", stereo, right, stereo.getSpeakerType (0), stereo.getSpeakerType (1)},
	    {"5.1 onto stereo wraps in order", surround, stereo, surround.getSpeakerType (3), stereo.getSpeakerType (1)},
	    {"a speaker not of the channel", mono, stereo, surround.getSpeakerType (5), kNone},
	    {"no recorder arrangement: unchanged", stereo, none, stereo.getSpeakerType (1), stereo.getSpeakerType (1)},
	};
	for (const Case& c : cases)
		EXPECT_EQ (KPXAudioChannel::mapOntoRecorder (c.channel, c.recorder, c.speaker), c.expected) << c.what;
}
