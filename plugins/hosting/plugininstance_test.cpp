/*
 * Drives the component and controller wrappers against small test plug-ins in a real module, from
 * creation to the last release. ModuleTest installs and removes that module around each test;
 * InstanceDriver stands in for the engine and owns the buffers, change lists and event lists that
 * one block record points to. A test creates and initialises a wrapper, sets arrangements and
 * activates it where needed, binds the driver's buffers and then processes blocks. Lifetimes are
 * checked by holding an extra reference on the plug-in object and asking it, after its wrapper has
 * gone, how often it was terminated.
 */
#include "plugins/hosting/plugininstance.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/graph/kpxprocessnode.h"
#include "engine/graph/kpxrealtimescope.h"
#include "engine/testsupport/allocationtrap.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "plugins/hosting/kpxconnectionproxy.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/plugintestsupport.h"
#include "storage/fmemorystream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plugtest::ModuleTest;

// The engine's side of one plug-in for the tests: the operator's block
// record and buffers, the change pools and event lists, one stereo bus each
// way (or none).
struct InstanceDriver
{
	// Frames per block. Sample offsets of points and events have to stay below it.
	static constexpr int32 kBlock = 64;
	std::vector<float> in[2], out[2];
	float* inTable[2];
	float* outTable[2];
	// One entry per bus, each pointing to that bus's table of two channel pointers. The pointers
	// lead into this very object, so a driver has to stay where it was built.
	float** inTables[1] = {inTable};
	float** outTables[1] = {outTable};
	std::vector<float> silent = std::vector<float> (kBlock, 0.f), scratch = std::vector<float> (kBlock, 0.f);
	IPtr<CmArray> inputs = IPtr<CmArray>::adopt (new CmArray);
	IPtr<CmArray> outputs = IPtr<CmArray>::adopt (new CmArray);
	IPtr<KpxParameterChanges> inChanges = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	IPtr<KpxParameterChanges> outChanges = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	IPtr<KpxEventList> inEvents = IPtr<KpxEventList>::adopt (new KpxEventList);
	IPtr<KpxEventList> outEvents = IPtr<KpxEventList>::adopt (new KpxEventList);
	Kpx::ProcessContext context {};
	KpxProcessBlock block;

	// With a flag off, the array for that direction stays empty, which is how the instrument test
	// gets a plug-in with an output bus and no input.
	InstanceDriver (bool withInput, bool withOutput)
	{
		// The arrays own their entries, so the connections added below as plain new objects need
		// no release here.
		inputs->ownership = CmContainer::kOwns;
		outputs->ownership = CmContainer::kOwns;
		for (int c = 0; c < 2; c++)
		{
			in[c].assign (kBlock, 0.f);
			// The output starts at a value no test expects, so a sample the plug-in never wrote
			// fails the comparison instead of passing as silence.
			out[c].assign (kBlock, -9.f);
			inTable[c] = in[c].data ();
			outTable[c] = out[c].data ();
		}
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		if (withInput)
		{
			auto* connection = new KpxConnectionArrangement;
			connection->assignArrangement (stereo);
			inputs->add (connection);
		}
		if (withOutput)
		{
			auto* connection = new KpxConnectionArrangement;
			connection->assignArrangement (stereo);
			outputs->add (connection);
		}
		// The lists get their size here, before any block, so that the allocation test can fill
		// them inside its realtime scope.
		inChanges->resize (8);
		outChanges->resize (8);
		// The record only borrows the lists and the context; the driver has to outlive each block
		// it is used for.
		block.sampleCount = kBlock;
		block.context = &context;
		block.inputChanges = inChanges.get ();
		block.outputChanges = outChanges.get ();
		block.inputEvents = inEvents.get ();
		block.outputEvents = outEvents.get ();
	}
	// Call this after the arrangement is set and before the first block. The silent and scratch
	// buffers are one block long, like the channels.
	bool bind (KpxAudioComponent& component)
	{
		return component.bindBuffers (inputs.get (), inTables, outputs.get (), outTables, silent.data (),
		                              scratch.data ());
	}
	// Outputs are cleared before the block, so the caller can read this block's answers after the
	// call. Inputs are cleared after it, so a change or note queued once is not played again in
	// the next block.
	void run (KpxAudioComponent& component)
	{
		outChanges->clear ();
		outEvents->clear ();
		component.processBlock (block);
		inChanges->clear ();
		inEvents->clear ();
	}
};

// The event is zeroed first, so the fields not set here have a known value. The offset counts
// samples from the start of the block.
Kpx::Event noteOn (int32 offset, float velocity)
{
	Kpx::Event event {};
	event.type = Kpx::Event::kNoteOnEvent;
	event.sampleOffset = offset;
	event.noteOn.pitch = 60;
	event.noteOn.velocity = velocity;
	return event;
}

} // namespace

// Walks an effect with a separate controller through its whole life: creation, connection, state
// transfer, processing, flush, message and termination. The steps depend on each other, hence the
// many ASSERT checks: a later step makes no sense once an earlier one has failed.
TEST_F (ModuleTest, EffectRunsAsTwoConnectedHalvesWithExactSamplesAndChanges)
{
	auto component = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::gainId));
	ASSERT_TRUE (component);
	ASSERT_TRUE (component->isValid ());
	ASSERT_TRUE (component->initialize ());
	KpxPlugKind kind = KpxPlugKind::of (component->getDescription ());
	EXPECT_TRUE (kind.effect && kind.generation3);
	EXPECT_FALSE (kind.instrument || kind.bridged || kind.missing);
	EXPECT_EQ (std::u16string (component->getPlugName ()), u"Test Gain");

	FUID controllerId;
	// The processing half names the class of its controller, and the second wrapper is created
	// from that id.
	ASSERT_TRUE (component->getControllerClassId (controllerId));
	EXPECT_TRUE (controllerId == vdtestfx::gainControllerId);
	EXPECT_EQ (KpxEditController::createFromComponent (*component), nullptr); // not its own controller
	auto controller = IPtr<KpxEditController>::adopt (KpxEditController::createFromClass (controllerId));
	ASSERT_TRUE (controller && controller->isValid ());
	EXPECT_FALSE (controller->isInitialized ());
	EXPECT_EQ (controller->createView ("editor"), nullptr); // not initialised: the plug-in is not asked
	ASSERT_TRUE (controller->initialize ());

	// The halves meet through two proxies.
	auto toController = IPtr<KPX3ConnectionProxy>::adopt (new KPX3ConnectionProxy (component->getConnectionPoint ()));
	auto toComponent = IPtr<KPX3ConnectionProxy>::adopt (new KPX3ConnectionProxy (controller->getConnectionPoint ()));
	// The proxies are crossed: each is built on one half's connection point and connected to the
	// other half's. A notify on toComponent therefore reaches the processing half.
	ASSERT_EQ (toController->connect (controller->getConnectionPoint ()), kResultOk);
	ASSERT_EQ (toComponent->connect (component->getConnectionPoint ()), kResultOk);

	// The component's state goes to the controller.
	auto state = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	ASSERT_TRUE (component->getState (state.get ()));
	// Writing left the stream position at the end; without the rewind the controller would find
	// nothing to read.
	state->rewind ();
	ASSERT_TRUE (controller->setComponentState (state.get ()));
	EXPECT_EQ (probe (controller->getPlugObject (), vdtestfx::ITestProbe::kComponentGain), 1000);

	EXPECT_EQ (controller->getParameterCount (), 2);
	Kpx::ParameterInfo info;
	ASSERT_TRUE (controller->getParameterInfo (0, info));
	EXPECT_EQ (std::u16string (info.title), u"Gain");
	float parsed = 0;
	ASSERT_TRUE (controller->getParamValueByString (0, u"anything", parsed));
	EXPECT_EQ (parsed, 1.f); // the plug-in's 1.5, clamped
	EXPECT_FALSE (controller->getParamValueByString (0, u"", parsed));

	// Arrangements, set-up, activation, buffers: then two blocks.
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo), surround (ASpeakerArrangement::k51);
	EXPECT_FALSE (component->setBusArrangement (surround, surround)); // refused: the plug-in keeps its own
	// The stereo request after the refused one shows that a refusal leaves the component able to
	// take another arrangement.
	ASSERT_TRUE (component->setBusArrangement (stereo, stereo));
	// The block size announced here is the one the driver uses.
	Kpx::ProcessSetup setup {Kpx::kRealtime, Kpx::kSample32, InstanceDriver::kBlock, 0, 48000.};
	ASSERT_TRUE (component->setupProcessing (setup));
	component->setActive (true);
	EXPECT_EQ (component->getLatency (), 32);

	InstanceDriver driver (true, true);
	ASSERT_TRUE (driver.bind (*component));
	ASSERT_EQ (component->getProcessData ().numInputs, 1);
	// A ramp from 1 to 64, negated on the right: each sample differs from its neighbours and the
	// channels from each other, so a shifted or swapped result is noticed. These whole numbers
	// times 0.5 or 0.25 are exact in float, which allows comparison without a tolerance.
	for (int s = 0; s < InstanceDriver::kBlock; s++)
	{
		driver.in[0][s] = (float)(s + 1);
		driver.in[1][s] = -(float)(s + 1);
	}
	int32 index = 0;
	// Two points inside one block. Sample 15 still has gain 1 and gives 16, sample 16 gives 17 *
	// 0.5 = 8.5, and sample 48 gives 49 * 0.25 = 12.25: each point takes effect on its own sample,
	// without a ramp.
	Kpx::IParamValueQueue* queue = driver.inChanges->addParameterData (0, index);
	queue->addPoint (16, 0.5, index);
	queue->addPoint (48, 0.25, index);
	driver.run (*component);
	for (int s = 0; s < InstanceDriver::kBlock; s++)
	{
		float gain = s < 16 ? 1.f : (s < 48 ? 0.5f : 0.25f);
		ASSERT_EQ (driver.out[0][s], (float)(s + 1) * gain) << s;
		ASSERT_EQ (driver.out[1][s], -(float)(s + 1) * gain) << s;
	}
	// The plug-in reported its peak (parameter 1) at offset 0.
	ASSERT_EQ (driver.outChanges->getParameterCount (), 1);
	int32 offset = -1;
	double value = 0;
	ASSERT_EQ (driver.outChanges->getParameterData (0)->getPoint (0, offset, value), kResultOk);
	EXPECT_EQ (driver.outChanges->getParameterData (0)->getParameterId (), 1u);
	EXPECT_EQ (offset, 0);
	EXPECT_EQ (value, 1.0);

	// The next block keeps the last gain; a silent input comes out silent.
	driver.block.inputSilence = 1;
	driver.run (*component);
	// The block record has one bit for the connection, while the plug-in sees a bit for each of 32
	// channels.
	EXPECT_EQ (component->getProcessData ().inputs[0].silenceFlags, 0x00000000FFFFFFFFull);
	EXPECT_EQ (driver.out[0][0], 0.25f);
	EXPECT_EQ (driver.block.outputSilence, 1u);

	// A parameter flush: control data only, the block's counts restored.
	component->flushParameters (driver.block, false);
	// The counts are back at 64 samples and one input, so an ordinary block could follow without
	// binding again.
	EXPECT_EQ (component->getProcessData ().numSamples, InstanceDriver::kBlock);
	EXPECT_EQ (component->getProcessData ().numInputs, 1);
	EXPECT_EQ (driver.block.outputSilence, 0xFFFFFFFFu);

	// A message from a worker of the processing half arrives on the main
	// thread, at the next delivery pass.
	auto spawn = IPtr<KpxMessage>::adopt (new KpxMessage ("spawn"));
	ASSERT_EQ (toComponent->notify (spawn.get ()), kResultOk);
	// The answer comes from another thread at an unknown time, so the check is repeated. Each try
	// has to run the delivery itself, because no main loop is running in the test.
	ASSERT_TRUE (vdtest::eventually ([&] {
		deliverPosted ();
		return probe (controller->getPlugObject (), vdtestfx::ITestProbe::kPongs) == 1;
	}));
	EXPECT_EQ (probe (controller->getPlugObject (), vdtestfx::ITestProbe::kPongsOnOwnThread), 1);

	// The connections are undone while both halves still exist, with the same points that were
	// used to connect.
	EXPECT_EQ (toController->disconnect (controller->getConnectionPoint ()), kResultOk);
	EXPECT_EQ (toComponent->disconnect (component->getConnectionPoint ()), kResultOk);
	component->setActive (false);

	// Each wrapper terminates its own object once.
	FUnknown* processing = component->getPlugObject ();
	// This reference keeps the plug-in object alive beyond its wrapper, so it can still be asked
	// how often it was terminated. The release at the end balances it.
	processing->addRef ();
	component = nullptr;
	EXPECT_EQ (probe (processing, vdtestfx::ITestProbe::kTerminates), 1);
	processing->release ();
}

// Covers the plug-in whose processing half and controller are one object. Two wrappers then share
// it, and only one of them may initialise and terminate it.
TEST_F (ModuleTest, InstrumentInOneObjectPlaysItsEventsInOrder)
{
	auto component = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::synthId));
	ASSERT_TRUE (component && component->initialize ());
	EXPECT_TRUE (KpxPlugKind::of (component->getDescription ()).instrument);
	FUID none;
	// No separate controller class is named, so the controller is made from the component itself.
	EXPECT_FALSE (component->getControllerClassId (none));
	auto controller = IPtr<KpxEditController>::adopt (KpxEditController::createFromComponent (*component));
	ASSERT_TRUE (controller);
	EXPECT_TRUE (controller->isValid ());
	EXPECT_TRUE (controller->isInitialized ()); // the shared object was initialised as the processing half
	EXPECT_EQ (controller->getParameterCount (), 0);
	EXPECT_EQ (controller->getParameterCount (), 0); // asked again: 0 is not kept

	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	// An empty input list and one stereo output, matching the driver built below with no input.
	ASSERT_TRUE (component->setBusArrangements ({}, {&stereo}));
	component->setActive (true);
	EXPECT_EQ (component->getTail (), -1); // endless
	InstanceDriver driver (false, true);
	ASSERT_TRUE (driver.bind (*component));
	Kpx::Event first = noteOn (5, 0.5f), second = noteOn (20, 0.75f);
	// The events are queued in rising offset order, and the echoes are expected in that same
	// order.
	ASSERT_EQ (driver.inEvents->addEvent (first), kResultOk);
	ASSERT_EQ (driver.inEvents->addEvent (second), kResultOk);
	// Called directly instead of through run: the lists are new, so there is nothing to clear.
	component->processBlock (driver.block);
	// Each note appears as a single sample of its velocity at its own offset: 0.5 at sample 5,
	// 0.75 at sample 20, and zero elsewhere. A wrong offset or a lost event therefore shows at an
	// exact index.
	for (int s = 0; s < InstanceDriver::kBlock; s++)
		ASSERT_EQ (driver.out[0][s], s == 5 ? 0.5f : (s == 20 ? 0.75f : 0.f)) << s;
	ASSERT_EQ (driver.outEvents->getEventCount (), 2);
	Kpx::Event echoed {};
	driver.outEvents->getEvent (0, echoed);
	EXPECT_EQ (echoed.sampleOffset, 5);
	driver.outEvents->getEvent (1, echoed);
	EXPECT_EQ (echoed.sampleOffset, 20);

	// The controller wrapper does not terminate the shared object; the
	// processing wrapper does, once.
	FUnknown* object = component->getPlugObject ();
	object->addRef ();
	// The controller goes first, so that the count of 0 can be read while the component still
	// holds the object; the component's end then raises it to 1.
	controller = nullptr;
	EXPECT_EQ (probe (object, vdtestfx::ITestProbe::kTerminates), 0);
	component = nullptr;
	EXPECT_EQ (probe (object, vdtestfx::ITestProbe::kTerminates), 1);
	object->release ();
}

// Three plug-ins that break the rules in different ways: one refuses to start, one throws, one
// returns impossible values. Each call has to come back with a harmless answer.
TEST_F (ModuleTest, MisbehavingPlugInsFailCleanly)
{
	// A plug-in whose initialize fails stays uninitialised.
	auto failing = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::failId));
	ASSERT_TRUE (failing);
	EXPECT_FALSE (failing->initialize ());
	EXPECT_FALSE (failing->isInitialized ());

	// One that throws from every call: each call is answered as failing and
	// reported; the host goes on.
	int64 faultsBefore = KpxPlugFaults::count ();
	auto throwing = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::throwId));
	ASSERT_TRUE (throwing && throwing->initialize ());
	FUID id;
	EXPECT_FALSE (throwing->getControllerClassId (id));
	EXPECT_EQ (throwing->getBusCount (Kpx::kAudio, Kpx::kInput), 0);
	Kpx::BusInfo busInfo;
	EXPECT_FALSE (throwing->getBusInfo (Kpx::kAudio, Kpx::kInput, 0, busInfo));
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	EXPECT_FALSE (throwing->setBusArrangement (stereo, stereo));
	// setActive has no result to check; the calls after it show that the wrapper is still usable.
	throwing->setActive (true);
	EXPECT_EQ (throwing->getLatency (), 0);
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	EXPECT_FALSE (throwing->getState (stream.get ()));
	EXPECT_FALSE (throwing->setState (stream.get ()));
	InstanceDriver driver (true, true);
	// The result of bind is left unchecked, since this plug-in throws when asked about its buses.
	// The point is that the block after it returns.
	driver.bind (*throwing);
	throwing->processBlock (driver.block); // the output is what the plug-in left
	auto throwingController = IPtr<KpxEditController>::adopt (KpxEditController::createFromComponent (*throwing));
	ASSERT_TRUE (throwingController);
	EXPECT_EQ (throwingController->getParameterCount (), 0);
	String text;
	EXPECT_FALSE (throwingController->getParamStringByValue (0, 0.5, text));
	// A lower bound and not an exact number, so the test does not depend on how many plug-in calls
	// one wrapper call makes.
	EXPECT_GE (KpxPlugFaults::count () - faultsBefore, 10);
	// The controller wrapper is dropped before the component whose object it shares.
	throwingController = nullptr;
	throwing = nullptr; // terminate throws too: still released

	// One that answers broken counts, sizes and texts: checked before use.
	auto rogue = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::rogueId));
	ASSERT_TRUE (rogue && rogue->initialize ());
	rogue->setActive (true);
	EXPECT_EQ (rogue->getLatency (), 0);   // 0xFFFFFFF0 is no latency
	EXPECT_EQ (rogue->getTail (), 0);      // nor 0x80000000 a tail
	ASSERT_TRUE (rogue->getBusInfo (Kpx::kAudio, Kpx::kOutput, 0, busInfo));
	// The name field has 128 places, so the last one, index 127, has to hold the terminating zero.
	EXPECT_EQ (busInfo.name[127], 0);      // cut inside its buffer
	InstanceDriver rogueDriver (true, true);
	// Binding still succeeds with the broken bus count; it is the number of inputs passed on that
	// falls to 0.
	ASSERT_TRUE (rogueDriver.bind (*rogue));
	EXPECT_EQ (rogue->getProcessData ().numInputs, 0); // a million buses is no bus
	rogue->processBlock (rogueDriver.block);
	auto rogueController = IPtr<KpxEditController>::adopt (KpxEditController::createFromComponent (*rogue));
	EXPECT_EQ (rogueController->getParameterCount (), 0); // -3
	ASSERT_TRUE (rogueController->getParamStringByValue (0, 0.5, text));
	// 127 characters plus the terminating zero fill a text of 128 places, so the endless answer
	// was cut there.
	EXPECT_EQ (text.length (), 127);
	Kpx::ParameterInfo parameter;
	ASSERT_TRUE (rogueController->getParameterInfo (0, parameter));
	EXPECT_EQ (parameter.title[127], 0);
}

// An id that no module registered has to give null from both creators, not a wrapper around
// nothing.
TEST_F (ModuleTest, UnknownClassesMakeNoInstance)
{
	FUID unknown (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
	EXPECT_EQ (KpxAudioComponent::createFromClass (unknown), nullptr);
	EXPECT_EQ (KpxEditController::createFromClass (unknown), nullptr);
}

// Hands over a list that mixes a text with an entry that is not one, on a component that was never
// initialised.
TEST_F (ModuleTest, SetupMissingPassesOnlyTexts)
{
	// The gain has no missing-plug-in set-up: answered 0 without a call.
	auto component = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::gainId));
	ASSERT_TRUE (component);
	auto names = IPtr<CmArray>::adopt (new CmArray);
	// The list owns its entries, so both objects added below go with it.
	names->ownership = CmContainer::kOwns;
	names->add (new CmString (u"In"));
	// The entry that is not a text: a nested array has to leave the call's answer unchanged.
	names->add (new CmArray);
	EXPECT_EQ (component->setupMissing (names.get (), nullptr), kResultOk);
}

// Repeats blocks and flushes as the audio thread would, with changes going in and coming out, and
// expects no memory allocation at all.
TEST_F (ModuleTest, BlocksAndFlushesAllocateNothing)
{
	// Without a working trap the count would stay 0 whatever the code did, and the test would pass
	// for nothing.
	ASSERT_TRUE (EngineTest::hasAllocationTrap ());
	auto component = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (vdtestfx::gainId));
	ASSERT_TRUE (component && component->initialize ());
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	ASSERT_TRUE (component->setBusArrangement (stereo, stereo));
	component->setActive (true);
	InstanceDriver driver (true, true);
	ASSERT_TRUE (driver.bind (*component));
	SChangeRing reported;
	reported.resize (64);
	// The reset comes after creation, binding and the sizing of the ring, which may allocate; only
	// the loop is measured.
	EngineTest::resetTrappedAllocations ();
	{
		// The scope ends with the inner braces, before the count is read and the test framework
		// does its own work.
		KpxRealtimeScope audioThread;
		for (int32 block = 0; block < 100; block++)
		{
			int32 index = 0;
			// The offset wraps to stay inside the block: turn 70 gives offset 70 % 64 = 6 with the
			// value 0.7.
			if (Kpx::IParamValueQueue* queue = driver.inChanges->findOrAdd (0, index))
				queue->addPoint (block % InstanceDriver::kBlock, block / 100., index);
			// Odd turns are flagged silent and even ones not, so both ways through the block are
			// covered.
			driver.block.inputSilence = block & 1;
			driver.run (*component);
			// No queue means that the plug-in reported nothing in this block, and then nothing is
			// written to the ring.
			if (Kpx::IParamValueQueue* out = driver.outChanges->getParameterData (0))
			{
				int32 offset = 0;
				double value = 0;
				out->getPoint (0, offset, value);
				reported.write (out->getParameterId (), value, 0.);
			}
			component->flushParameters (driver.block, true);
			Kpx::ParamID id = 0;
			double value = 0;
			// Each turn writes at most one change and reads one back, so the 64 places do not fill
			// up over 100 turns.
			reported.read (1., id, value);
		}
	}
	EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
}
