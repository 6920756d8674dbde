// An instrument in a rack slot of a mixer on a running engine, played from
// a loopback MIDI port: each note lands at the exact sample of its host time
// in the instrument's output, through its instrument channel to the device;
// the notes it sends back leave its MIDI output for a loopback destination.
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/slottestsupport.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/kpxprocesssynth.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"
#include "midi/midi_testsupport.h"
#include "core/fmessage.h"
#include "ui/app/uapplication.h"

#include <cmath>

using namespace EngineTest;

namespace {

struct InstrumentMidiTest : plugtest::ModuleTest
{
};

/** Sample positions (device frames) of the non-zero samples of pin 0 in the
 * last block. */
std::vector<int64> soundingAt (DrivenRoot& rig)
{
	std::vector<int64> at;
	const float* out = rig.driver.getOutputBuffer (0);
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		if (out[i] != 0.f)
			at.push_back (rig.lastBlock () + i);
	return at;
}

} // namespace

TEST_F (InstrumentMidiTest, ALoopbackPortPlaysAnInstrumentAtExactSampleOffsets)
{
	plugtest::SlotSeams seams;
	{
		miditest::SystemRig midi {false};
		const uint32 keys = midi.loopback.addEndpoint (true, "Keys", 11);
		midi.loopback.addEndpoint (false, "Thru", 22);
		midi.device->openPorts ();

		DrivenRootSetup setup;
		setup.inputPins = 0;
		setup.outputPins = 2;
		setup.virtualTime = true; // block times from the device position
		DrivenRoot rig (setup);
		KPXMixerDevice* mixer = new KPXMixerDevice (rig.root);
		{
			auto rack = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Instruments", 1, 0, ASlotFolder::kSynthSlots));
			auto* slot = FCast<ASynthSlot> (rack->getSlot (0));
			ASSERT_NE (slot, nullptr);
			auto* hosted = FCast<KpxCtrlInternalEffect> (
			    static_cast<FObject*> (slot->loadPluginClass (vdtestfx::synthId, true, false, false)));
			ASSERT_NE (hosted, nullptr);
			rig.root->resumeAllPending ();
			KPXChannel* channel = slot->getOutputChannel (0);
			ASSERT_NE (channel, nullptr);
			EXPECT_TRUE (channel->isTypeOf ("KPXSynthChannel", false));
			// The instrument's operator took the plug-in's stereo output.
			KpxOpEffect* instrument = slot->getProcessSynth ()->getInstrument ();
			ASSERT_NE (instrument->getOutputConnection (0), nullptr);
			EXPECT_EQ (instrument->getOutputConnection (0)->countSpeakers (), 2);

			// The instrument channel into output pins 0 and 1.
			ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
			auto left = adoptPtr (new DevicePort (rig.driver.getOutputBuffer (0)));
			auto right = adoptPtr (new DevicePort (rig.driver.getOutputBuffer (1)));
			rig.edit ();
			auto* outputUnit = rig.own (new KpxProcessTiroxOutputs ("Out 1"));
			outputUnit->getOutputBus ()->applyArrangements (stereo, stereo);
			outputUnit->getOutputBus ()->getPin (0)->connect (left->unknown ());
			outputUnit->getOutputBus ()->getPin (1)->connect (right->unknown ());
			rig.root->addChild (outputUnit);
			channel->getProcessChannel ()->setMainOutputTarget (outputUnit->getOutputBus ());
			rig.commit ();

			auto* input = FCast<KpxMidiInput> (hosted->getInput (0, "midi"));
			ASSERT_NE (input, nullptr);
			input->setActiveInput (true);
			ASSERT_TRUE (midi.source (11)->connectBoth (input));

			rig.step (8);
			// Notes for the next block at offsets 10 and 37, and one for the
			// block after at 5, stamped with their host times by the clock
			// of the last block.
			const int32 block = rig.driver.getBlockSize ();
			const double rate = rig.driver.getSampleRate ();
			const int64 lastNs = rig.root->getBlockSystemTime ();
			for (int32 offset : {10, 37, block + 5})
			{
				const uint8 note[] = {0x90, (uint8)(60 + offset % 12), 100};
				const int64 ns = lastNs + (int64)std::llround ((block + offset) * 1e9 / rate);
				ASSERT_TRUE (midi.loopback.inject (keys, ns, note, 3));
			}
			const int64 expectedStart = rig.lastBlock () + block;
			std::vector<int64> heard;
			resetTrappedAllocations ();
			for (int32 b = 0; b < 6; b++)
			{
				rig.step (1);
				for (int64 at : soundingAt (rig))
					heard.push_back (at);

			}
			EXPECT_EQ (countTrappedAllocations (), 0);
			ASSERT_EQ (heard.size (), 3u);
			// The same offsets, whatever the graph's whole-block delay.
			const int64 delay = heard[0] - (expectedStart + 10);
			EXPECT_EQ (delay % block, 0);
			EXPECT_EQ (heard[1] - heard[0], 27);
			EXPECT_EQ (heard[2] - heard[0], block + 5 - 10);
			EXPECT_EQ (input->countLostEvents (), 0);

			// The synth echoes its notes to its MIDI output: the program's
			// idle step sends them on to the loopback destination connected
			// there (the device is the controller's idle client).
			auto* output = FCast<KpxMidiOutput> (hosted->getOutput (0, "midi"));
			ASSERT_NE (output, nullptr);
			ASSERT_TRUE (output->connectBoth (midi.destination (22)));
			const uint8 late[] = {0x90, 72, 90};
			ASSERT_TRUE (midi.loopback.inject (keys, rig.root->getBlockSystemTime (), late, 3));
			rig.step (2);
			midi.loopback.takeSent ();
			controller.idle (false);
			std::vector<LoopbackMidiBackend::Sent> sent = midi.loopback.takeSent ();
			ASSERT_FALSE (sent.empty ());
			EXPECT_EQ (sent.back ().bytes, (std::vector<uint8> {0x90, 72, 90}));
			output->disconnectBoth (midi.destination (22));

			midi.source (11)->disconnectBoth (input);
			rig.edit ();
			channel->getProcessChannel ()->setMainOutputTarget (nullptr);
			rig.root->removeChild (outputUnit);
			rig.commit ();
			slot->removePlugin ();
			rig.root->resumeAllPending ();
		}
		mixer->release ();
		rig.stop ();
	}
}

// A MIDI track's solo reaches the instrument it plays: "SoloOn" at the
// instrument's MIDI input solos every channel its outputs feed, "SoloOff"
// releases them unless another connected source still holds the solo; an
// input of a device no rack slot holds leaves the message to the port.
TEST_F (InstrumentMidiTest, SoloAtAnInstrumentsMidiInputSolosItsChannels)
{
	plugtest::SlotSeams seams;
	{
		struct Edition : UApplication
		{
			Edition () : UApplication (1, "Instrument Solo Test")
			{
				features[0] = {"kNumSynthFx", 1.f};
				setFeatures (features, 1);
			}
			UFeature features[1];
		} edition;
		DrivenRoot rig;
		KPXMixerDevice* mixer = new KPXMixerDevice (rig.root);
		{
			auto* slot = FCast<ASynthSlot> (mixer->getInstrumentRack ()->getSlot (0));
			ASSERT_NE (slot, nullptr);
			auto* hosted = FCast<KpxCtrlInternalEffect> (
			    static_cast<FObject*> (slot->loadPluginClass (vdtestfx::synthId, true, false, false)));
			ASSERT_NE (hosted, nullptr);
			rig.root->resumeAllPending ();
			KPXChannel* channel = slot->getOutputChannel (0);
			ASSERT_NE (channel, nullptr);
			auto* input = FCast<KpxMidiInput> (hosted->getInput (0, "midi"));
			ASSERT_NE (input, nullptr);

			/** A source that counts itself in while it holds the solo. */
			struct Source : PMultiOutput
			{
				bool holds = false;
				Source () : PMultiOutput (nullptr, "Track") {}
				int32 handleMessage (FMessage* message) override
				{
					if (message->hasId ("SoloCount") && holds)
						message->setInt ("Count", message->getInt ("Count") + 1);
					return 1;
				}
			};
			auto first = adoptPtr (new Source);
			auto second = adoptPtr (new Source);
			ASSERT_TRUE (first->connectBoth (input));
			ASSERT_TRUE (second->connectBoth (input));

			FMessage on ("SoloOn");
			FMessage off ("SoloOff");
			EXPECT_EQ (input->handleMessage (&on), 1);
			EXPECT_EQ (channel->getSoloValue ().getValue (), 1);
			first->holds = second->holds = true;
			EXPECT_EQ (input->handleMessage (&off), 1);
			EXPECT_EQ (channel->getSoloValue ().getValue (), 1) << "the other track still holds the solo";
			second->holds = false;
			EXPECT_EQ (input->handleMessage (&off), 1);
			EXPECT_EQ (channel->getSoloValue ().getValue (), 0);

			// An instrument no slot of the mixer's rack holds: the port's own
			// handling.
			auto loose = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
			ASSERT_TRUE (loose->loadPlugin (vdtestfx::synthId, nullptr));
			auto* looseInput = FCast<KpxMidiInput> (loose->getInput (0, "midi"));
			ASSERT_NE (looseInput, nullptr);
			EXPECT_EQ (looseInput->handleMessage (&on), 0);

			first->disconnectBoth (input);
			second->disconnectBoth (input);
			slot->removePlugin ();
			rig.root->resumeAllPending ();
		}
		mixer->release ();
		rig.stop ();
	}
}
