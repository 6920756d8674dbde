// A process channel edited on the main thread while the device thread (alone
// or with workers) runs it: unit edits (a slot's routing, the panner replaced), the silence setting
// and the fader change between blocks, and the device keeps getting the
// source at the fader's gain.
#include "engine/channel/kpxprocesschannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/mixer/aslotfolder.h"
#include "engine/mixer/kpxchannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"

#include "core/fthread.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace
{
// Runs one scene with the given number of processors: a pin sender feeds the input bus, the
// channel reads that bus and sends to an output unit connected to the device port. It makes 40
// rounds of edits with the device running, then steps the stopped graph to compare samples.
void editWhileRunning (int32 processors)
{
	SCOPED_TRACE (processors);
	// Remembers whether this call started the primitives, so that the end stops them only in that
	// case and leaves those already present alone.
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	// The silence setting is static and outlives the channel, so the old value is kept and put
	// back at the end.
	bool savedSetting = KpxProcessChannel::isSilenceFlagsActive ();
	FThread::setRealtimeAllowed (false);
	Environment environment;
	TestDeviceDriver driver (1, 1, 64, 48000);
	environment.driver = &driver;
	environment.processors = processors;
	environment.available = processors;
	auto* root = new KpxProcessRoot;
	driver.setProcessor (root);
	root->activate ();
	root->resumeAllPending ();
	root->endGraphEdit ();
	root->setMultiprocessing (processors > 1);
	root->resumeAllPending ();
	NodeOwner owner;
	IPtr<DevicePort> port = adoptPtr (new DevicePort (driver.getOutputBuffer (0)));

	root->beginGraphEdit ();
	auto channelOwner = adoptPtr (new KPXChannel ("Audio 1", KpxChannelKind::kAudio));
	KpxProcessChannel* channel = channelOwner->getProcessChannel ();
	root->addChild (channel);
	auto* senderUnit = owner.own (new ChainUnit ("sender"));
	auto* pins = owner.own (new PinSender (driver, 0, genericArrangement (1)));
	senderUnit->addChild (pins);
	root->addChild (senderUnit);
	auto* source = owner.own (new KpxOpBus ("input bus"));
	source->applyArrangements (genericArrangement (1), genericArrangement (1));
	source->addSender (pins);
	channel->setSourceOperator (source);
	auto* outputUnit = owner.own (new KpxProcessTiroxOutputs ("Out 1"));
	outputUnit->getOutputBus ()->applyArrangements (genericArrangement (1), genericArrangement (1));
	outputUnit->getOutputBus ()->getPin (0)->connect (port->unknown ());
	root->addChild (outputUnit);
	channel->setMainOutputTarget (outputUnit->getOutputBus ());
	root->markGraphChanged ();
	root->resumeAllPending ();
	// Two panners alternate, so each round really replaces the hosted operator instead of setting
	// the same one again.
	KpxOpEffect* panners[2] = {owner.own (new KpxOpEffect ("panner 1")), owner.own (new KpxOpEffect ("panner 2"))};

	ASSERT_TRUE (driver.start (TestDeviceDriver::kPaced));
	ASlot* insert = channelOwner->getInserts ()->getSlot (0);
	int32 failedEdits = 0;
	for (int32 round = 0; round < 40; round++)
	{
		insert->changed (ASlotChange::kRoutingChanged);
		// A refused edit is counted rather than asserted, because an ASSERT would return from here
		// with the device still running. endEdit belongs only to a beginEdit that succeeded.
		if (!channel->beginEdit ())
			failedEdits++;
		else
			channel->endEdit ();
		channel->setMainOutputOperator (panners[round & 1]);
		// Bit 1 drives the setting and bit 0 the panner and the fader, so four rounds cover every
		// pairing: rounds 0 and 1 run with it off, 2 and 3 with it on.
		KpxProcessChannel::setSilenceFlagsActive ((round & 2) != 0);
		channel->getPreSplitter ()->setVolume (round & 1 ? 0.5f : 1.f);
		channelOwner->requestAutomationUpdate ();
		root->resumeAllPending ();
		FThread::sleep (2);
	}
	driver.stop ();
	EXPECT_EQ (failedEdits, 0);
	// A block of 64 frames at 48000 lasts about 1.33 ms, so more than 40 blocks means over 53 ms
	// of audio.
	EXPECT_GT (driver.countBlocks (), 40);
	// The last round is 39, which is odd, so panners[1] must be the one left in place.
	EXPECT_EQ (channel->getMainOutputPatcher ()->getInsert (), panners[1]);
	EXPECT_GE (channelOwner->countAutomationRuns (), 1);

	// Stepped again: the device gets the source at the fader's gain.
	channel->getPreSplitter ()->setVolume (0.5f);
	stepSettled (*root, driver, 4);
	// Start of the last block: at device position 256 it covers samples 192 to 255. Halving a
	// float of ordinary size is exact, so the samples can be compared for equality.
	int64 position = driver.getDevicePosition () - 64;
	for (int32 i = 0; i < 64; i++)
		ASSERT_EQ (driver.getOutputBuffer (0)[i], 0.5f * TestDeviceDriver::counterSample (0, position + i)) << i;

	driver.setProcessor (nullptr);
	root->beginGraphEdit ();
	channel->setMainOutputTarget (nullptr);
	root->removeChild (channel);
	root->markGraphChanged ();
	root->resumeAllPending ();
	// The channel's reference is dropped first, then the root's, and the owned nodes last, so the
	// buses and panners handed to the channel are still held while it goes.
	channelOwner = nullptr;
	root->release ();
	owner.nodes.clear ();
	KpxProcessChannel::setSilenceFlagsActive (savedSetting);
	if (madePrimitives)
		stopPrimitiveModules ();
	FThread::setRealtimeAllowed (true);
}
} // namespace

TEST (ProcessChannelEdits, RunBesideTheRealTimeThreadsWithoutDisturbingThem)
{
	editWhileRunning (1);
	// Above one processor the root's multiprocessing is switched on, so the same edits now meet
	// workers as well.
	editWhileRunning (3);
}
