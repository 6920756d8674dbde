/*
 * Drives the device buses and their pins against test ports whose sample buffers can be read
 * directly. Most tests follow one path: shape a bus, which builds its pins, connect pins to ports,
 * resolve the buffers, publish a sender's block, call process and read the port's buffer. The
 * order matters, because device buffers are bound at the resolve and a connection made later needs
 * another one. The fixture shares one root, one unit, one buffer pool and a studio environment
 * that records routing changes. The remaining tests cover choosing ports on a device, bus
 * descriptions, child buses and stored connections, where the global port registry and its alias
 * ports come into play.
 */
#include "engine/bus/kpxoptiroxbus.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxaudioclick.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/testsupport/busbinaryform.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ports/paliasport.h"
#include "ports/pportdescriptor.h"
#include "ports/pportregistry.h"
#include "ports/testsupport/portsetupscope.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"
#include "storage/fnewarchive.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace EngineTest;
using namespace SpeakerType;

namespace
{
/** The studio's device lookups for older stored connections. */
struct StudioEnvironment : Environment
{
	// Knows a single device at a time. With byId null the lookup ends before the text is compared,
	// so an ID counts as unknown until a test sets both fields.
	PDevice* findDeviceNodeById (const char8* uid) override
	{
		return byId && std::strcmp (uid, idOfDevice) == 0 ? byId : nullptr;
	}
	PDevice* findDeviceOfClass (const char8* className) override
	{
		// Answers null until a test sets bay, so a stored entry falls back to the audio bay just
		// in the cases that ask for it.
		return std::strcmp (className, "KpxAudioBay") == 0 ? bay : nullptr;
	}
	// The environment takes no references. The tests keep the devices alive in their own IPtr and
	// reset a pointer when the next case must not find its device.
	PDevice* byId = nullptr;
	const char8* idOfDevice = "";
	PDevice* bay = nullptr;
};

// Holds the root, the unit and the device memory for one test. The tests call process on a bus
// themselves, so a block is mixed exactly when a test asks and the root's position stays put
// between calls.
struct DeviceBusTest : ::testing::Test, NodeOwner
{
	// Members are initialised in this order, so the audio primitives are started before the root
	// is created. The flag is true just when this fixture started them: if the table already
	// exists, the right-hand side isn't evaluated and TearDown leaves the primitives running for
	// whoever set them up.
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	StudioEnvironment environment;
	KpxProcessRoot* root = new KpxProcessRoot;
	ChainUnit* unit = nullptr;
	KpxBufferPool pool;
	int32 frames = 0;
	std::vector<IPtr<DevicePort>> ports;
	// Element i is the memory of ports[i], so both vectors grow together and in step. Growing the
	// outer vector moves the inner ones, which keep their sample storage, so buffers bound by an
	// earlier resolve stay valid when a later port is added.
	std::vector<std::vector<float>> deviceBuffers;

	// Activates the root and goes through the end of a graph edit once before opening a new one.
	// That second edit is left open while the test body runs, so tests can add nodes and change
	// connections freely. The block size is read from the root here, and the port buffers and
	// sender queues are sized from it.
	void SetUp () override
	{
		root->activate ();
		root->resumeAllPending ();
		root->endGraphEdit ();
		root->beginGraphEdit ();
		unit = own (new ChainUnit);
		root->addChild (unit);
		frames = root->getBlockSize ();
	}
	// Order matters here. The root is released while the fixture still holds its nodes, the nodes
	// go next, and the audio primitives stop last, so nothing processes or unwinds without them.
	void TearDown () override
	{
		root->markGraphChanged ();
		root->resumeAllPending ();
		root->release ();
		nodes.clear ();
		if (madePrimitives)
			stopPrimitiveModules ();
	}
	// Registers the node with the fixture before putting it into the unit. The raw pointer handed
	// back stays usable until TearDown clears the nodes, which is longer than locals of the test
	// live: a device held in a test's IPtr goes earlier than the bus connected to it.
	template <class T> T* add (T* node)
	{
		own (node);
		unit->addChild (node);
		return node;
	}
	/** A device port with a buffer of its own, every sample value. */
	DevicePort* port (float value, int32 latency = 0)
	{
		deviceBuffers.emplace_back (frames, value);
		ports.push_back (adoptPtr (new DevicePort (nullptr, latency)));
		// Sets the pointer of every port again after the vector has grown, pairing port i with
		// buffer i.
		for (size_t i = 0; i < ports.size (); i++)
			ports[i]->buffer = deviceBuffers[i].data ();
		return ports.back ().get ();
	}
	void resolve (std::initializer_list<KpxOperator*> ops)
	{
		// The pool is prepared once per call and then serves the whole list. Buses that are
		// processed side by side are therefore passed together, as in resolve ({first, second}),
		// and not in two calls that would prepare the pool again between them.
		pool.prepare (frames, 0, false);
		for (KpxOperator* op : ops)
			op->resolveBuffers (&pool);
	}
	/** A sender of n channels feeding an output bus of n generic channels. */
	KpxOpTiroxOutputBus* outputBus (QueueSender*& sender, int32 n, const char* name = "Out")
	{
		// The caller gets the sender through the reference and the bus as the result. Bus and
		// sender have the same n generic channels, so sender channel c meets pin c. The pins exist
		// on return but are unconnected, and the buffers are still unresolved.
		sender = add (new QueueSender (genericArrangement (n), 1, frames));
		sender->open ();
		auto* bus = add (new KpxOpTiroxOutputBus (name));
		bus->applyArrangements (genericArrangement (n), genericArrangement (n));
		bus->addSender (sender);
		return bus;
	}
	/** The sender's block for the current position, every channel at value. */
	void send (QueueSender* sender, float value)
	{
		for (int32 c = 0; c < sender->countQueueChannels (); c++)
			fill (sender->buffer (0, c), frames, value);
		// The block is published for the root's current position, the one at which process looks
		// for it. A failed ASSERT leaves just this helper, not the test that called it, so the
		// test would go on and fail at its own checks.
		ASSERT_TRUE (sender->publish (root->getBlockSamplePosition (), 0));
	}
	static void fill (float* buffer, int32 n, float value) { std::fill (buffer, buffer + n, value); }
};
} // namespace

// Generic speakers count down from -1, so pin i carries speaker -(i + 1): pin 1 has speaker -2 and
// pin 3 has speaker -4. The test goes from no connection to two connected pins and then to a bus
// wider than its pins.
TEST_F (DeviceBusTest, InputBusCopiesOnlyItsConnectedPins)
{
	auto* bus = add (new KpxOpTiroxInputBus ("In"));
	ASSERT_TRUE (bus->applyArrangements (genericArrangement (4), genericArrangement (4)));
	ASSERT_EQ (bus->getPinCount (), 4);
	EXPECT_TRUE (bus->getPin (0)->isInput ());
	EXPECT_FALSE (bus->buildPins (genericArrangement (2))) << "pins are built once";

	resolve ({bus});
	EXPECT_FALSE (bus->process ()) << "nothing connected";

	DevicePort* one = port (1.f);
	DevicePort* three = port (3.f);
	ASSERT_TRUE (bus->getPin (1)->connect (one->unknown ()));
	ASSERT_TRUE (bus->getPin (3)->connect (three->unknown ()));
	// Connecting a pin to the port it is already on is refused, so one pin can't count twice on a
	// port.
	EXPECT_FALSE (bus->getPin (3)->connect (three->unknown ()));
	EXPECT_EQ (one->getRole (), -2) << "a device port learns the speaker it carries";
	// The earlier resolve found no device buffers. Without this second one process would still
	// work from that result and answer false, although two pins are now connected.
	resolve ({bus});
	ASSERT_TRUE (bus->process ());
	float* const* out = bus->getOutputs (0);
	EXPECT_EQ (out[1][frames - 1], 1.f);
	EXPECT_EQ (out[3][0], 3.f);
	EXPECT_NE (out[1], one->buffer) << "the channel works on a copy";
	// Compares pointers, not samples: a channel without a device buffer points at the root's
	// shared silence, so nothing is copied for it and its buffer must not be written to.
	EXPECT_EQ (out[0], root->getSilenceBuffer ());
	EXPECT_FALSE (bus->getOutputWantedAt (0, 2));
	EXPECT_FALSE (bus->isOutputLive (0, -1));
	EXPECT_TRUE (bus->isOutputLive (0, -4));

	String name;
	bus->getPin (2)->getDisplayName (name);
	EXPECT_STREQ (name.text8 (), "In - Speaker 3");

	// Reshaped wider after the pins were built: the channels past the pins read silence.
	EXPECT_FALSE (bus->applyArrangements (genericArrangement (6), genericArrangement (6)));
	// The refused call still gives the bus six output channels while the pins stay at four.
	// Channels 4 and 5 have no pin to ask, which is why the code must check the pin count and not
	// the channel count.
	EXPECT_EQ (bus->getPinCount (), 4);
	resolve ({bus});
	ASSERT_TRUE (bus->process ());
	EXPECT_EQ (bus->getOutputs (0)[5], root->getSilenceBuffer ());
	EXPECT_FALSE (bus->isOutputLive (0, -6));
}

// The levels are exact in binary, so 0.25 + 0.5 can be compared with 0.75 without a tolerance. The
// port's latency of 32 also comes back as the delay of the bus whose first pin sits on it.
TEST_F (DeviceBusTest, OutputBusesAddIntoTheirPortsAndReportAMissingBlock)
{
	QueueSender* a = nullptr;
	QueueSender* b = nullptr;
	auto* first = outputBus (a, 1, "A");
	auto* second = outputBus (b, 1, "B");
	DevicePort* shared = port (0.f, 32);
	first->getPin (0)->connect (shared->unknown ());
	second->getPin (0)->connect (shared->unknown ());
	EXPECT_EQ (first->getDelay (), 32);
	resolve ({first, second});
	send (a, 0.25f);
	send (b, 0.5f);
	ASSERT_TRUE (first->process ());
	ASSERT_TRUE (second->process ());
	EXPECT_EQ (shared->buffer[frames - 1], 0.75f) << "two buses on one port mix there";

	// No block for this position: nothing is added.
	fill (shared->buffer, frames, 0.f);
	// The block sent above was used up by the first process call, and nothing new was published.
	// The port was cleared by hand beforehand because an output bus adds to the device buffer and
	// doesn't clear it.
	EXPECT_FALSE (second->process ());
	EXPECT_EQ (shared->buffer[0], 0.f);
}

TEST_F (DeviceBusTest, AFeedingChannelsBlockAddsOntoItsPortsAsTheSumAtUnityBitForBit)
{
	// One sender and no mix record: its block is added straight from its
	// queue (a stereo pair in one loop). Every sample lands as the port's
	// sample plus the sender's at gain 1, signed zeros, NaNs, infinities
	// and denormals included, where a live channel meets a connected pin;
	// nothing elsewhere.
	const float specials[] = {-0.f, 0.f, std::numeric_limits<float>::quiet_NaN (),
	                          std::numeric_limits<float>::infinity (), -std::numeric_limits<float>::infinity (),
	                          std::numeric_limits<float>::denorm_min (), -1e-39f, 0.25f, -0.75f, 3e38f};
	constexpr int32 kSpecials = int32 (sizeof (specials) / sizeof (specials[0]));
	// Compares the raw bits, since == would call a NaN unequal to itself and would take -0 and +0
	// as the same value.
	auto bitsOf = [] (float x) {
		uint32 bits = 0;
		std::memcpy (&bits, &x, sizeof (bits));
		return bits;
	};
	struct Case
	{
		const char* name;
		int32 channels;
		int32 deadChannel;  // -1: every channel live
		int32 loosePin;     // -1: every pin connected
	} cases[] = {{"stereo", 2, -1, -1},
	             {"stereo, the right channel not live", 2, 1, -1},
	             {"stereo, the left pin not connected", 2, -1, 0},
	             {"mono", 1, -1, -1},
	             {"three channels", 3, -1, -1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		QueueSender* sender = nullptr;
		auto* bus = outputBus (sender, c.channels, c.name);
		std::vector<DevicePort*> pins;
		for (int32 ch = 0; ch < c.channels; ch++)
		{
			pins.push_back (port (0.f));
			if (ch != c.loosePin)
				bus->getPin (ch)->connect (pins.back ()->unknown ());
		}
		resolve ({bus});
		std::vector<std::vector<float>> before (size_t (c.channels));
		for (int32 ch = 0; ch < c.channels; ch++)
		{
			float* from = sender->buffer (0, ch);
			for (int32 i = 0; i < frames; i++)
			{
				// The port's index slips by one more place every ten frames, so the pairs change:
				// in channel 0, frame 0 pairs value 0 with value 0 and frame 10 pairs value 0 with
				// value 1. A block of 100 frames or more meets every pairing of the ten values,
				// including 3e38 + 3e38, which overflows to infinity.
				from[i] = specials[(i + 3 * ch) % kSpecials];
				pins[size_t (ch)]->buffer[i] = specials[(i / kSpecials + i + ch) % kSpecials];
			}
			// process writes into the port's buffer in place, so the samples are kept here to work
			// out the expected sum afterwards.
			before[size_t (ch)].assign (pins[size_t (ch)]->buffer, pins[size_t (ch)]->buffer + frames);
			// The live marks belong to the block and are set before it is published. A channel
			// marked 0 holds the same kind of data as the others, so a stray addition would show
			// in the port's bits.
			sender->live[size_t (ch)] = ch == c.deadChannel ? 0 : 1;
		}
		ASSERT_TRUE (sender->publish (root->getBlockSamplePosition (), 0));
		EXPECT_TRUE (bus->process ());
		EXPECT_EQ (bus->countMissedSenders (), 0);
		for (int32 ch = 0; ch < c.channels; ch++)
		{
			// Either cause alone keeps a port untouched: a sender channel that isn't live, or a
			// pin without a port. Such a port must match its earlier samples bit for bit, which
			// also rules out adding zeros, as -0 + 0 would turn into +0.
			const bool adds = ch != c.deadChannel && ch != c.loosePin;
			const float* from = sender->buffer (0, ch);
			for (int32 i = 0; i < frames; i++)
			{
				const float expected = adds ? before[size_t (ch)][size_t (i)] + from[i] * 1.f : before[size_t (ch)][size_t (i)];
				ASSERT_EQ (bitsOf (pins[size_t (ch)]->buffer[i]), bitsOf (expected)) << "channel " << ch << " frame " << i;
			}
		}
		// The block was handed back: the next position finds none.
		EXPECT_FALSE (bus->process ());
	}
}

// With one channel the two click levels fold into their mean, (0.8 + 0.4) / 2 = 0.6. The expected
// samples come from a second click rendered at 0.6 on both sides, scheduled for the same sample
// position.
TEST_F (DeviceBusTest, MonoOutputGetsTheMeanClickLevel)
{
	auto click = adoptPtr (new KpxAudioClick);
	click->setFallbackSampleRate (root->getSampleRate ());
	QueueSender* source = nullptr;
	auto* bus = outputBus (source, 1);
	bus->setClick (click.get ());
	bus->setClickEnabled (true);
	bus->setClickLevels (0.8f, 0.4f);
	DevicePort* device = port (0.f);
	bus->getPin (0)->connect (device->unknown ());
	resolve ({bus});

	const int64 at = root->getSamplePosition (true);
	click->scheduleImmediateClick (false, at);
	// No block was sent, so the click is all that reaches the port, and the result of process is
	// left unread. The click sounds on an output whose channel delivers nothing.
	bus->process ();
	std::vector<float> left (frames), right (frames);
	IPtr<KpxAudioClick> reference = adoptPtr (click->clone ());
	reference->scheduleImmediateClick (false, at);
	reference->render (false, frames, at, left.data (), right.data (), 0.6f, 0.6f);
	// Guards the comparison below, which would also hold if both clicks were silent.
	EXPECT_NE (device->buffer[0], 0.f);
	for (int32 i = 0; i < frames; i++)
		ASSERT_FLOAT_EQ (device->buffer[i], left[i]) << i;
}

// A constant block of 1 makes the port's buffer show the gain itself. The ramp has to move
// strictly in one direction through the slice, reach its end value on the slice's last sample, and
// hold that value to the end of the block.
TEST_F (DeviceBusTest, FadesRampTheBlockOverOneSlice)
{
	QueueSender* source = nullptr;
	auto* bus = outputBus (source, 2);
	DevicePort* left = port (0.f);
	DevicePort* right = port (0.f);
	bus->getPin (0)->connect (left->unknown ());
	bus->getPin (1)->connect (right->unknown ());
	resolve ({bus});
	const int32 slice = bus->getSliceSize ();
	ASSERT_GT (slice, 0);
	ASSERT_LE (slice, frames);
	struct Case
	{
		bool out;
		// The gain from the end of the slice on: a fade out leaves the rest of the block at 0, a
		// fade in leaves it at 1.
		float atEnd;
	} cases[] = {{true, 0.f}, {false, 1.f}};
	for (const Case& c : cases)
	{
		send (source, 1.f);
		fill (left->buffer, frames, 0.f);
		fill (right->buffer, frames, 0.f);
		if (c.out)
			bus->fadeOut ();
		else
			bus->fadeIn ();
		ASSERT_TRUE (bus->process ());
		for (int32 i = 1; i < slice; i++)
			ASSERT_TRUE (c.out ? left->buffer[i] < left->buffer[i - 1] : left->buffer[i] > left->buffer[i - 1]) << i;
		EXPECT_NEAR (left->buffer[slice - 1], c.atEnd, 1e-5f);
		EXPECT_NEAR (left->buffer[frames - 1], c.atEnd, 1e-5f);
		EXPECT_EQ (right->buffer[frames - 1], left->buffer[frames - 1]);
		// The fade is carried out once; the next block passes unchanged.
		fill (left->buffer, frames, 0.f);
		send (source, 1.f);
		bus->process ();
		// Holds after the fade out as well: the request is used up by one block, so the next block
		// is at full level from its first sample. A caller that wants silence after fading out has
		// to stop processing.
		EXPECT_EQ (left->buffer[0], 1.f);
	}
}

TEST (DeviceBusPorts, BusesConnectedToADevicesPortsCarryTheDriversPins)
{
	// Driver pins -> the device's ports -> an input bus -> a channel's
	// sender -> an output bus -> the device's ports -> driver pins, crossed.
	// The registry keeps the speaker each device port last carried when the
	// port goes: the scope (declared first) forgets it again, or a repeated
	// run would find the ports crossed before it crosses them.
	PortSetupScope portSetup;
	// Locals go in reverse order: the device declared below goes before the rig, and the rig
	// before the port setup scope.
	DrivenRoot rig ({.inputPins = 2, .outputPins = 2});
	auto device = adoptPtr (new PTiroxDevice ("Card"));
	device->bindDriver (rig.driver);
	const int32 frames = rig.driver.getBlockSize ();
	rig.edit ();
	auto* unit = rig.own (new ChainUnit ("input channel"));
	auto* in = rig.own (new KpxOpTiroxInputBus ("In"));
	in->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight}));
	auto* sender = rig.own (new LinkedSender (2, frames));
	unit->addChild (in);
	unit->addChild (sender);
	auto* outUnit = rig.own (new ChainUnit ("output channel"));
	auto* out = rig.own (new KpxOpTiroxOutputBus ("Out"));
	outUnit->addChild (out);
	out->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight}));
	out->addSender (sender);
	// The sender has generic speakers, so its channels are tied to the input bus by hand: -1 takes
	// the left output and -2 the right one.
	sender->connectInput (0, -1, in, 0, kLeft);
	sender->connectInput (0, -2, in, 0, kRight);
	// Tells the graph that the output unit depends on the input unit, so the sender's block is
	// ready when the output bus looks for it.
	unit->feeds (outUnit);
	rig.root->addChild (unit);
	rig.root->addChild (outUnit);
	in->connectToDevice (device.get ());
	out->connectToDevice (device.get ());
	EXPECT_EQ (in->getPin (0)->getConnection (0), device->getCapturePort (0));
	EXPECT_EQ (in->getPin (1)->getConnection (0), device->getCapturePort (1));
	EXPECT_EQ (out->getPin (0)->getConnection (0), device->getPlaybackPort (0));
	EXPECT_EQ (in->getConnectedDevice (), device.get ());
	// Crossed by the user: a pin connected anew leaves its former port.
	out->getPin (0)->connectTo (device->getPlaybackPort (1));
	// After the line above both pins sit on playback port 1. connectTo, unlike connect, first
	// leaves the former port, so this call moves pin 1 to port 0 and each port ends with one pin.
	out->getPin (1)->connectTo (device->getPlaybackPort (0));
	EXPECT_EQ (device->getPlaybackPort (0)->getConnectionCount (), 1);
	rig.commit ();

	rig.step (3);
	int64 position = rig.lastBlock ();
	for (int32 i = 0; i < frames; i++)
	{
		// The crossing shows in the indices: output pin 1 plays the right channel into playback
		// port 0, so driver output 0 carries the counter of driver input 1, and the other way
		// round.
		ASSERT_EQ (rig.driver.getOutputBuffer (0)[i], TestDeviceDriver::counterSample (1, position + i)) << i;
		ASSERT_EQ (rig.driver.getOutputBuffer (1)[i], TestDeviceDriver::counterSample (0, position + i)) << i;
	}

	// The device buffer is looked up when the buffers are resolved: a pin
	// taken off its port marks the routing changed, and the unit's refreshed
	// buffers leave that channel silent.
	rig.edit ();
	rig.environment.routingChangeFlags = 0;
	in->getPin (1)->disconnectAll ();
	// The flags were cleared just before, so the two bits set here come from this one disconnect.
	EXPECT_EQ (rig.environment.routingChangeFlags.load (), 1 | 4);
	unit->refreshBuffers ();
	rig.commit ();
	rig.step (3); // past the faded-in first block
	position = rig.lastBlock ();
	// Input pin 0 still feeds the left channel, which the crossed output sends to driver output 1.
	// Driver output 0 took its signal from the pin that was taken off, so it falls to exact zero.
	EXPECT_EQ (rig.driver.getOutputBuffer (1)[0], TestDeviceDriver::counterSample (0, position));
	EXPECT_EQ (rig.driver.getOutputBuffer (0)[0], 0.f);
	rig.stop (); // the device's ports go after the buses
}

// The two stored forms differ in how they meet a child bus. Attributes are keyed, so the bus
// loads, reports success and ignores the child. The binary form is read in sequence, so an
// unreadable child ends the load with false.
TEST_F (DeviceBusTest, StoredChildBusesAreNotLoadedIntoADeviceBus)
{
	KpxOpBus source ("Out", KpxBusType::kDeviceOutput);
	source.applyArrangements (genericArrangement (2), genericArrangement (2));
	ASpeakerArrangement first;
	first.addSpeaker (-1);
	source.createChildBus ("child", first);
	FAttributes stored;
	ASSERT_TRUE (source.storeAttributes (stored));
	IPtr<KpxOpTiroxOutputBus> loaded = adoptPtr (new KpxOpTiroxOutputBus);
	EXPECT_TRUE (loaded->loadAttributes (stored));
	EXPECT_EQ (loaded->getChildBusCount (), 0);
	EXPECT_EQ (loaded->getPinCount (), 2) << "shaping builds the pins";

	// The binary form cannot skip a stored child: reading ends there.
	BusForm form;
	form.busType = KpxBusType::kDeviceOutput;
	form.input = form.output = {-1, -2};
	BusForm child;
	child.input = child.output = {-1};
	form.children = {child};
	FMemoryStream stream;
	{
		// The writer lives in a scope of its own and is gone before the stream is rewound for the
		// reader.
		FNewArchive writer (&stream, true);
		writeBusForm (writer, form);
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<KpxOpTiroxInputBus> input = adoptPtr (new KpxOpTiroxInputBus);
	EXPECT_FALSE (input->load (reader));
	EXPECT_EQ (input->getChildBusCount (), 0);
}

//------------------------------------------------------------------------
// Pins as ports of the studio's port model
//------------------------------------------------------------------------

TEST_F (DeviceBusTest, PinsArePortsOfTheirBus)
{
	auto* bus = add (new KpxOpTiroxInputBus ("Mic"));
	ASSERT_TRUE (bus->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight})));
	KpxTiroxBusPin* left = bus->getPin (0);
	ASSERT_NE (left, nullptr);
	EXPECT_EQ (bus->getPin (2), nullptr);
	EXPECT_TRUE (left->isType ("audio"));
	EXPECT_TRUE (left->isInput ());
	EXPECT_EQ (left->getOwner (), bus);
	EXPECT_EQ (left->getDevice (), nullptr);
	EXPECT_STREQ (String (left->getDefaultName ()).text8 (), "Left");
	String name;
	left->getDisplayName (name);
	EXPECT_STREQ (name.text8 (), "Mic - Left");
	// A pin whose owner is no device bus shows the port's own name.
	KpxTiroxBusPin loose (nullptr, nullptr, kCenter);
	// A pin takes its direction from its bus, so one without a bus is no input.
	EXPECT_FALSE (loose.isInput ());
	loose.getDisplayName (name);
	EXPECT_STREQ (name.text8 (), "Center");
	loose.setUserName (u"Middle");
	loose.getDisplayName (name);
	EXPECT_STREQ (name.text8 (), "Middle");
	auto* output = add (new KpxOpTiroxOutputBus ("Main"));
	output->applyArrangements (genericArrangement (1), genericArrangement (1));
	EXPECT_FALSE (output->getPin (0)->isInput ());

	// Connecting tells the device port its speaker, both sides list it, and
	// every change of a pin marks the mixer's routing.
	DevicePort* device = port (0.f);
	// The environment's flags pile up until cleared, so they are reset before each change that is
	// measured. A connect and a disconnect mark the same two bits.
	environment.routingChangeFlags = 0;
	ASSERT_TRUE (bus->getPin (1)->connectTo (device));
	EXPECT_EQ (device->getRole (), kRight);
	EXPECT_EQ (device->getConnection (0), bus->getPin (1));
	EXPECT_EQ (environment.routingChangeFlags.load (), 1 | 4);
	struct Step
	{
		const char* what;
		std::function<void ()> change;
		bool marks;
	} steps[] = {
	    {"disable", [&] { left->setEnabled (false); }, true},
	    {"disable again", [&] { left->setEnabled (false); }, false},
	    {"enable", [&] { left->setEnabled (true); }, true},
	    {"disconnect", [&] { bus->getPin (1)->disconnectFrom (device); }, true},
	    {"a pin without a bus", [&] { loose.connectTo (device); }, false},
	};
	for (const Step& step : steps)
	{
		environment.routingChangeFlags = 0;
		// Two steps must leave the flags at 0: disabling a pin that is already disabled changes
		// nothing, and a pin without a bus has no mixer whose routing it could mark.
		step.change ();
		EXPECT_EQ (environment.routingChangeFlags.load (), step.marks ? 1 | 4 : 0) << step.what;
	}
	// Takes the loose pin off again, or the count of pins on this port further down would be 3
	// instead of 2.
	loose.disconnectAll ();

	// Disabled and exclusive pins: now and for pins built later.
	bus->setPinsEnabled (false);
	EXPECT_FALSE (left->isEnabled ());
	EXPECT_NE (bus->getTiroxFlags () & KpxOpTiroxBus::kPinsDisabled, 0);
	auto* later = add (new KpxOpTiroxInputBus ("Later"));
	// Set while the bus has no pins yet. The flags stay on the bus and reach the pins when
	// applyArrangements builds them.
	later->setPinsEnabled (false);
	later->setExclusivePins (true);
	later->applyArrangements (genericArrangement (2), genericArrangement (2));
	EXPECT_FALSE (later->getPin (1)->isEnabled ());
	EXPECT_TRUE (later->getPin (1)->isExclusive ());
	later->setPinsEnabled (true);
	EXPECT_TRUE (later->getPin (0)->isEnabled ());

	// A copied bus gets copies of the pins, owned by the copy.
	bus->getPin (0)->connectTo (device);
	IPtr<KpxOpTiroxBus> copy = adoptPtr (bus->clone ());
	ASSERT_EQ (copy->getPinCount (), 2);
	EXPECT_TRUE (copy->isTypeOf ("KpxOpTiroxInputBus"));
	EXPECT_EQ (copy->getPin (1)->getSpeaker (), kRight);
	EXPECT_EQ (copy->getPin (0)->getOwner (), copy.get ());
	// The copied pin is a connection of its own: the port now lists the original's pin and the
	// copy's pin, so the count below is 2.
	EXPECT_EQ (copy->getPin (0)->getConnection (0), device);
	EXPECT_EQ (KpxTiroxBusPin::countPinsOn (device), 2);
	// This reference outlives the bus. The count still falls to 1 on the reset, which shows that
	// the bus's destructor takes the pin off its port and doesn't leave that to the pin's own end.
	IPtr<KpxTiroxBusPin> kept = sharePtr (copy->getPin (0));
	copy.reset ();
	EXPECT_EQ (KpxTiroxBusPin::countPinsOn (device), 1) << "a bus that goes takes its pins off the ports";
	// A pin someone still holds forgets the bus that went.
	EXPECT_EQ (kept->getOwner (), nullptr);
	kept->getDisplayName (name);
	EXPECT_STREQ (name.text8 (), "Left");
}

// Pin 0 changes its port twice through connectTo, which drops the former one, so the port
// connected first is the newest: the plain port answers 0 and the next one 48.
TEST_F (DeviceBusTest, DelayIsTheLatencyOfThePortOnTheFirstPin)
{
	auto* bus = add (new KpxOpTiroxInputBus ("In"));
	bus->applyArrangements (genericArrangement (2), genericArrangement (2));
	EXPECT_EQ (bus->getDelay (), 0) << "no connection";
	bus->getPin (1)->connectTo (port (0.f, 7));
	EXPECT_EQ (bus->getDelay (), 0) << "only the first pin counts";
	auto plain = adoptPtr (new PMultiOutput (nullptr, "plain"));
	bus->getPin (0)->connectTo (plain.get ());
	EXPECT_EQ (bus->getDelay (), 0) << "a port without IAudioPort";
	bus->getPin (0)->connectTo (port (0.f, 48));
	EXPECT_EQ (bus->getDelay (), 48);
	EXPECT_EQ (bus->getConnectedDevice (), nullptr) << "a port without a device";
}

namespace
{
/** A device of the test with capture ports of the given speakers ("P0".. in
 * order), registered with the port registry while it lives. */
IPtr<PTiroxDevice> deviceWith (std::initializer_list<int32> portSpeakers, float* buffer, const char8* name = "Card")
{
	// The ports share one buffer, which is enough for tests about connections. The caller's buffer
	// has to outlive the device.
	auto device = adoptPtr (new PTiroxDevice (name));
	String portName;
	int32 i = 0;
	// The role is set after the port exists and stands for the speaker it last carried. Connecting
	// a pin overwrites it, so a port's role can differ later from the one passed in here.
	for (int32 type : portSpeakers)
		device->addCapturePin (portName.format ("P%d", i++).text8 (), buffer)->setRole (type);
	return device;
}

/** The name of the port connected first to each pin ("-" for none). */
std::string portsOf (const KpxOpTiroxBus* bus)
{
	// Gives one word per pin, so "P1 -" means pin 0 on port P1 and pin 1 unconnected. Just the
	// first connection is named.
	std::string names;
	for (int32 i = 0; i < bus->getPinCount (); i++)
	{
		PPort* port = bus->getPin (i)->getConnection (0);
		names += (i ? " " : "") + std::string (port ? String (port->getName ()).text8 () : "-");
	}
	return names;
}
} // namespace

// Traced for the shared case: the first bus holds P1 (left) and P0 (right). The second bus's left
// pin finds its own speaker's port taken and gets the free P2. Its right pin finds nothing free
// and shares P0. With exclusive pins on the first bus that last step is barred, so the right pin
// stays unconnected.
TEST_F (DeviceBusTest, ConnectingToADeviceChoosesOnePortPerPin)
{
	std::vector<float> buffer (frames);
	struct Case
	{
		const char* what;
		std::initializer_list<int32> ports;
		/** A bus of the speakers L, R (pins in that order) connected first, and how. */
		bool first;
		bool firstExclusive;
		bool firstDisabled;
		const char* expectFirst;
		const char* expect;
	} cases[] = {
	    {"the free port of the pin's speaker", {kRight, kLeft, kCenter}, false, false, false, "", "P1 P0"},
	    {"else the first free port", {kCenter, kLfe}, false, false, false, "", "P0 P1"},
	    {"else a port of its speaker, shared", {kRight, kLeft, kCenter}, true, false, false, "P1 P0", "P2 P0"},
	    {"exclusive ports are not shared", {kRight, kLeft, kCenter}, true, true, false, "P1 P0", "P2 -"},
	    {"ports of disabled pins count as free", {kRight, kLeft, kCenter}, true, false, true, "P1 P0", "P1 P0"},
	    {"no ports", {}, false, false, false, "", "- -"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		IPtr<PTiroxDevice> device = deviceWith (c.ports, buffer.data ());
		IPtr<KpxOpTiroxInputBus> first = adoptPtr (new KpxOpTiroxInputBus ("First"));
		first->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight}));
		// Both settings are made before the first bus connects, because the second bus judges a
		// taken port by the state of the pin it finds there.
		first->setExclusivePins (c.firstExclusive);
		first->setPinsEnabled (!c.firstDisabled);
		if (c.first)
			first->connectToDevice (device.get ());
		IPtr<KpxOpTiroxInputBus> bus = adoptPtr (new KpxOpTiroxInputBus ("Second"));
		bus->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight}));
		ASSERT_EQ (bus->getPin (0)->getSpeaker (), kLeft);
		bus->getPin (1)->connectTo (port (0.f)); // an older connection goes
		bus->connectToDevice (device.get ());
		if (c.first)
		{
			EXPECT_EQ (portsOf (first.get ()), c.expectFirst);
		}
		EXPECT_EQ (portsOf (bus.get ()), c.expect);
		if (bus->getPin (0)->isConnected ())
		{
			EXPECT_EQ (bus->getConnectedDevice (), device.get ());
		}
		bus->connectToDevice (nullptr);
		EXPECT_EQ (portsOf (bus.get ()), "- -");
	}
	// An output bus takes the ports that take audio into the device.
	IPtr<PTiroxDevice> device = adoptPtr (new PTiroxDevice ("Card"));
	// Both directions are offered and the capture port is added first, so the result depends on
	// the bus's direction and not on the order of the ports.
	device->addCapturePin ("In", buffer.data ());
	device->addPlaybackPin ("Out", buffer.data ());
	IPtr<KpxOpTiroxOutputBus> out = adoptPtr (new KpxOpTiroxOutputBus ("Main"));
	out->applyArrangements (genericArrangement (1), genericArrangement (1));
	out->connectToDevice (device.get ());
	EXPECT_EQ (portsOf (out.get ()), "Out");
}

TEST_F (DeviceBusTest, BusDescriptionsCarryPinsPortsAndIds)
{
	std::vector<float> buffer (frames);
	IPtr<PTiroxDevice> device = deviceWith ({kLeft, kRight}, buffer.data ());
	auto* bus = add (new KpxOpTiroxInputBus ("In"));
	bus->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight}));

	// The port setup connects the pins to the description's ports.
	auto setup = adoptPtr (new Kpx::BusDescriptor);
	setup->setArrangement (speakers ({kLeft, kRight}).getSpeakerMask ());
	ASSERT_EQ (setup->pinCount (), 2);
	// The cast picks the port's IPort face for the description. Pin 1 gets no object, so applying
	// the description leaves the second pin without a port.
	setup->setPinObject (0, static_cast<IPort*> (device->getCapturePort (1)));
	ASSERT_TRUE (bus->applyArrangement (setup.get ()));
	ASSERT_EQ (bus->getPinCount (), 2);
	EXPECT_EQ (portsOf (bus), "P1 -");
	// The port was made with the right speaker. Connecting pin 0, the left one, changes its role
	// to left, as the pin tells the port what it carries.
	EXPECT_EQ (device->getCapturePort (1)->getRole (), bus->getPin (0)->getSpeaker ());

	// Described back: the pins from the arrangement, the ports, the bus ID.
	bus->getPin (1)->connectTo (device->getCapturePort (0));
	auto described = adoptPtr (new Kpx::BusDescriptor);
	ASSERT_TRUE (bus->fillBusDescriptor (described.get ()));
	EXPECT_EQ (described->pinCount (), 2);
	EXPECT_EQ (described->busId, bus->getBusId ());
	EXPECT_EQ (PPort::fromUnknown (described->pinObject (0)), device->getCapturePort (1));
	EXPECT_EQ (PPort::fromUnknown (described->pinObject (1)), device->getCapturePort (0));
	EXPECT_EQ (described->childCount (), 0) << "a device bus keeps no child buses";

	// Applied again with a pin without a port: that pin is taken off its ports.
	described->setPinObject (1, nullptr);
	EXPECT_TRUE (bus->applyArrangement (described.get ()));
	EXPECT_EQ (portsOf (bus), "P1 -");
	// Another arrangement is not applied to pins already built.
	auto wider = adoptPtr (new Kpx::BusDescriptor);
	wider->setArrangement (ASpeakerArrangement (ASpeakerArrangement::k51).getSpeakerMask ());
	EXPECT_FALSE (bus->applyArrangement (wider.get ()));
	EXPECT_EQ (bus->getPinCount (), 2);
	EXPECT_FALSE (bus->applyArrangement (nullptr));
	// The device is a local of this test and goes at its end, while the bus stays with the fixture
	// until TearDown. The pins are therefore taken off the ports first.
	bus->disconnectPins ();
}

// Mask bits become pins from the lowest up: 2 | 8 gives pin 0 with mask 2 and pin 1 with mask 8.
// pinSpeaker answers a mask, not a speaker number, and 0 past the last pin.
TEST (BusDescriptor, PinsFollowTheSpeakerMask)
{
	Kpx::BusDescriptor descriptor;
	descriptor.setArrangement (0);
	EXPECT_EQ (descriptor.pinCount (), 0);
	descriptor.setArrangement (2 | 8);
	ASSERT_EQ (descriptor.pinCount (), 2);
	EXPECT_EQ (descriptor.pinSpeaker (0), 2u);
	EXPECT_EQ (descriptor.pinSpeaker (1), 8u);
	EXPECT_EQ (descriptor.pinSpeaker (2), 0u);
	descriptor.addChild (new Kpx::BusDescriptor);
	ASSERT_NE (descriptor.childAt (0), nullptr);
	EXPECT_EQ (descriptor.childAt (1), nullptr);
	const uint64 stereo = speakers ({kLeft, kRight}).getSpeakerMask ();
	descriptor.setArrangement (stereo);
	EXPECT_EQ (descriptor.childCount (), 0) << "a new arrangement drops the children";

	auto object = adoptPtr (new PMultiOutput (nullptr, "port"));
	// addRef returns the new count, so taking 1 off gives the count before this probe, and the
	// release below restores it.
	const uint32 before = object->addRef () - 1;
	object->release ();
	EXPECT_EQ (descriptor.setPinObject (5, static_cast<IPort*> (object.get ())), kInvalidArgument);
	EXPECT_EQ (descriptor.setPinObject (0, static_cast<IPort*> (object.get ())), kResultOk);
	EXPECT_EQ (descriptor.setPinObject (0, static_cast<IPort*> (object.get ())), kResultOk) << "the same object again";
	// The refused index 5 took no reference, and setting the same object twice didn't add a second
	// one, so the count is exactly one above the start.
	EXPECT_EQ (object->addRef () - 1, before + 1) << "one reference held by the pin";
	object->release ();
	EXPECT_EQ (PPort::fromUnknown (descriptor.pinObject (0)), object.get ());

	ASpeakerArrangement center;
	center.appendSpeaker (kCenter);
	EXPECT_FALSE (descriptor.attachBySpeaker (center, nullptr));
	ASpeakerArrangement arrangement;
	descriptor.getArrangement (arrangement);
	EXPECT_EQ (arrangement.getSpeakerMask (), stereo);
	Kpx::IBusDescriptor* face = nullptr;
	ASSERT_EQ (descriptor.queryInterface (Kpx::IBusDescriptor::iid.toTUID (), reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (Kpx::BusDescriptor::fromUnknown (face), &descriptor);
	// queryInterface returned the face with a reference added. This hands it back.
	face->release ();
}

// Device buses pass child buses on to another bus. For an input bus three things must be in place,
// tried here one after the other: a channel, a main output target, and a target that is a
// recorder. Until then createChildBus answers null and nothing is created.
TEST_F (DeviceBusTest, ChildBusesLiveWithTheChannelsRecorderOrSourceBus)
{
	const ASpeakerArrangement stereo = speakers ({kLeft, kRight});
	const ASpeakerArrangement left = speakers ({kLeft});

	// An input channel: the input bus is its source, and its child buses are
	// those of the recorder its main output feeds.
	auto input = adoptPtr (new KpxProcessChannel);
	auto* in = own (new KpxOpTiroxInputBus ("In"));
	in->applyArrangements (stereo, stereo);
	EXPECT_EQ (in->createChildBus ("L", left), nullptr) << "no channel";
	input->setSourceOperator (in);
	EXPECT_EQ (in->getOwningChannel (), input.get ());
	EXPECT_EQ (in->createChildBus ("L", left), nullptr) << "no target";
	auto* plain = own (new KpxOpBus ("plain"));
	plain->applyArrangements (stereo, stereo);
	input->setMainOutputTarget (plain);
	EXPECT_EQ (in->createChildBus ("L", left), nullptr) << "a target that is no recorder";
	auto* recorder = own (new KpxOpRecorder ("recorder bus"));
	recorder->applyArrangements (stereo, stereo);
	input->setMainOutputTarget (recorder);
	KpxOpChildBus* child = in->createChildBus ("L", left);
	ASSERT_NE (child, nullptr);
	EXPECT_EQ (recorder->getChildBus (0), child);
	EXPECT_EQ (in->getChildBusCount (), 1);
	EXPECT_EQ (in->getChildBus (0), child);
	auto described = adoptPtr (new Kpx::BusDescriptor);
	in->fillBusDescriptor (described.get ());
	ASSERT_EQ (described->childCount (), 1);
	EXPECT_EQ (described->getChild (0)->busId, child->getBusId ());
	// The description gives the child's speaker as a mask bit, so it is compared with the mask of
	// the one-speaker arrangement.
	EXPECT_EQ (described->getChild (0)->pinSpeaker (0), left.getSpeakerMask ());
	in->removeChildBus (child);
	EXPECT_EQ (recorder->getChildBusCount (), 0);
	// Unhooks the target and then the source before the channel, a local of this test, goes. The
	// buses live on in the fixture until TearDown.
	input->setMainOutputTarget (nullptr);
	input->setSourceOperator (nullptr);

	// An output channel's bus: the child buses of the channel's own input
	// bus; the control room's outputs keep their own.
	auto output = adoptPtr (new KpxProcessChannel);
	auto* source = own (new KpxOpBus ("output channel input"));
	source->applyArrangements (stereo, stereo);
	output->setSourceOperator (source);
	auto* out = own (new KpxOpTiroxOutputBus ("Out"));
	out->applyArrangements (stereo, stereo);
	EXPECT_EQ (out->createChildBus ("L", left), nullptr) << "no sender";
	// Making the bus the channel's target also makes the channel its first sender. That is how an
	// output bus finds its owning channel, and so why the attempt before this line had nowhere to
	// create a child.
	output->setMainOutputTarget (out);
	EXPECT_EQ (out->getOwningChannel (), output.get ());
	KpxOpChildBus* front = out->createChildBus ("L", left);
	ASSERT_NE (front, nullptr);
	EXPECT_EQ (source->getChildBus (0), front);
	EXPECT_EQ (out->getChildBus (0), front);
	out->removeChildBus (front);
	EXPECT_EQ (source->getChildBusCount (), 0);
	// The second argument turns forwarding off. The bus then names no owning channel even while
	// one feeds it, and keeps the children itself, so the channel's source bus stays without any.
	auto* studio = own (new KpxOpTiroxOutputBus ("Studio", false));
	studio->applyArrangements (stereo, stereo);
	output->setMainOutputTarget (studio);
	EXPECT_EQ (studio->getOwningChannel (), nullptr);
	ASSERT_NE (studio->createChildBus ("L", left), nullptr);
	EXPECT_EQ (studio->getChildBusCount (), 1);
	EXPECT_EQ (source->getChildBusCount (), 0);
	output->setMainOutputTarget (nullptr);
	output->setSourceOperator (nullptr);
}

TEST_F (DeviceBusTest, AControlRoomOutputsChildBusesAddIntoTheirSpeakersPorts)
{
	// A studio's output: one child bus per speaker (the control room makes
	// them); a sender into the right one reaches only the right port, on
	// top of the bus's own sender.
	const ASpeakerArrangement stereo = speakers ({kLeft, kRight});
	auto* studio = add (new KpxOpTiroxOutputBus ("Studio", false));
	studio->applyArrangements (stereo, stereo);
	KpxOpChildBus* left = studio->createChildBus ("L", speakers ({kLeft}));
	KpxOpChildBus* right = studio->createChildBus ("R", speakers ({kRight}));
	ASSERT_NE (left, nullptr);
	ASSERT_NE (right, nullptr);
	EXPECT_TRUE (studio->containsBus (right));
	auto* main = add (new QueueSender (stereo, 1, frames));
	main->open ();
	studio->addSender (main);
	auto* toRight = add (new QueueSender (speakers ({kRight}), 1, frames));
	toRight->open ();
	right->addSender (toRight);
	// The count takes in the sender of the child bus as well as the bus's own.
	EXPECT_EQ (studio->getConnectionCount (), 2);
	DevicePort* l = port (0.f);
	DevicePort* r = port (0.f);
	studio->getPin (0)->connect (l->unknown ());
	studio->getPin (1)->connect (r->unknown ());
	// Just the parent is resolved. Its child buses work on the parent's buffers, so they need no
	// resolve of their own here, but the parent has to be resolved after they are created and the
	// pins are connected.
	resolve ({studio});
	struct Case
	{
		float main; ///< < 0: the main sender sends nothing
		float child;
		float left, right;
		// True as soon as either sender delivers. In the second case the main sender is silent,
		// yet 0.5 still reaches the right port and process answers true. Only the last case, with
		// neither, answers false.
		bool delivered;
	} cases[] = {{0.25f, 0.5f, 0.25f, 0.75f, true}, {-1.f, 0.5f, 0.f, 0.5f, true}, {0.25f, -1.f, 0.25f, 0.25f, true},
	             {-1.f, -1.f, 0.f, 0.f, false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.main);
		fill (l->buffer, frames, 0.f);
		fill (r->buffer, frames, 0.f);
		if (c.main >= 0)
			send (main, c.main);
		if (c.child >= 0)
			send (toRight, c.child);
		EXPECT_EQ (studio->process (), c.delivered);
		EXPECT_EQ (l->buffer[frames - 1], c.left);
		EXPECT_EQ (r->buffer[0], c.right);
	}
	right->removeSender (toRight);
	studio->removeSender (main);
}

//------------------------------------------------------------------------
// Stored connections
//------------------------------------------------------------------------

TEST_F (DeviceBusTest, ConnectionsAreStoredAsPortIdsAndFoundAgainByThem)
{
	std::vector<float> buffer (frames);
	IPtr<PTiroxDevice> device = deviceWith ({kLeft, kRight, kCenter}, buffer.data ());
	auto* source = add (new KpxOpTiroxInputBus ("In"));
	source->applyArrangements (speakers ({kLeft, kRight}), speakers ({kLeft, kRight}));
	source->getPin (1)->connectTo (device->getCapturePort (2));
	FAttributes stored;
	ASSERT_TRUE (source->storeAttributes (stored));
	ASSERT_EQ (stored.countList ("Connections"), 2);
	String id;
	ASSERT_TRUE (stored.nextString ("Connections", id));
	EXPECT_STREQ (id.text8 (), "") << "a pin without a connection";
	ASSERT_TRUE (stored.nextString ("Connections", id));
	EXPECT_STREQ (id.text8 (), "I|Card|P2");
	// nextString moved through the list while reading it, so the list is put back to its start
	// before the set is written out.
	stored.resetList ("Connections");

	// Through the project's XML form and back.
	FMemoryStream xml;
	ASSERT_TRUE (FXmlArchive (&xml, FXmlArchive::kWrite).writeSet ("Bus", stored));
	xml.rewind ();
	FAttributes reread;
	ASSERT_TRUE (FXmlArchive (&xml, FXmlArchive::kRead).readSet ("Bus", reread));
	IPtr<KpxOpTiroxInputBus> loaded = adoptPtr (new KpxOpTiroxInputBus);
	ASSERT_TRUE (loaded->loadAttributes (reread));
	EXPECT_EQ (portsOf (loaded.get ()), "- P2");
	EXPECT_EQ (loaded->getPin (1)->getSpeaker (), kRight);

	// More entries than pins: only the first ones count. The ID of a port
	// that is not here goes through the registry: an alias port keeps it,
	// the pin stays connected to it and saving names it again.
	FAttributes more;
	// Calls the base class's version on purpose: it writes the bus's own keys without
	// "Connections", which leaves that list for the test to fill.
	source->KpxOpBus::storeAttributes (more);
	for (const char8* entry : {"I|Gone|P0", "I|Card|P0", "I|Card|P1"})
		more.addString8 ("Connections", entry);
	loaded = adoptPtr (new KpxOpTiroxInputBus);
	ASSERT_TRUE (loaded->loadAttributes (more));
	// The two equal names are different ports. Pin 0 is on an alias port that stands in for P0 of
	// the absent device, and pin 1 is on the real P0 of the card.
	EXPECT_EQ (portsOf (loaded.get ()), "P0 P0");
	auto* alias = FCast<PAliasPort> (loaded->getPin (0)->getConnection (0));
	ASSERT_NE (alias, nullptr);
	String missingName;
	alias->getDisplayName (missingName);
	EXPECT_STREQ (missingName.text8 (), "Missing: P0");
	FAttributes resaved;
	ASSERT_TRUE (loaded->storeAttributes (resaved));
	ASSERT_TRUE (resaved.nextString ("Connections", id));
	EXPECT_STREQ (id.text8 (), "I|Gone|P0");
	// A malformed ID leaves its pin unconnected.
	FAttributes odd;
	source->KpxOpBus::storeAttributes (odd);
	for (const char8* entry : {"Card|P0", "P1"})
		odd.addString8 ("Connections", entry);
	loaded = adoptPtr (new KpxOpTiroxInputBus);
	ASSERT_TRUE (loaded->loadAttributes (odd));
	EXPECT_EQ (portsOf (loaded.get ()), "- -");
	// An alias port goes once no pin is left on it, and that happens through a posted message. So
	// the loaded bus goes first, then the messages are dispatched, and only after that is the
	// registry counted.
	loaded = nullptr;
	source->disconnectPins ();
	FMessenger::instance ()->dispatchPending (); // the unconnected alias port goes
	EXPECT_EQ (PPortRegistry::instance ()->countAliasPorts (), 0);
}

namespace
{
/** An entry of the older attribute form. */
IPtr<FAttributes> legacyEntry (int32 portIndex, int32 speakerIndex, const ASpeakerArrangement& arrangement,
                               const char8* uid)
{
	auto entry = adoptPtr (new FAttributes);
	entry->setInt ("Device Port Index", portIndex);
	entry->setInt ("Speaker Index", speakerIndex);
	// storeObject takes a pointer that isn't const, hence the copy. It lives until this function
	// returns, so it has to be written out during the call.
	ASpeakerArrangement copy (arrangement);
	entry->storeObject ("Speaker Arrangement", &copy);
	// With a null uid the key is left out altogether, which is how an entry without an ID looks
	// when it is loaded.
	if (uid)
		entry->setString ("Audio Device UID", String (uid));
	return entry;
}
} // namespace

// An older entry names a port by index and a pin by its place in the stored arrangement. Port 3
// with speaker index 1 of left and right means pin 1 on P3, shown as "- P3". Speaker index 2 lies
// past the two speakers and connects nothing. The card's ports have role 0, so the index alone
// picks the port.
TEST_F (DeviceBusTest, OlderStoredConnectionsFindTheirDeviceOrWaitForIt)
{
	std::vector<float> buffer (frames);
	IPtr<PTiroxDevice> card = deviceWith ({0, 0, 0, 0}, buffer.data ());
	auto bay = adoptPtr (new PDevice ("Bay"));
	IPtr<PTiroxDevice> bayCard = deviceWith ({0, 0}, buffer.data (), "Bay Card");
	environment.byId = card.get ();
	environment.idOfDevice = "card-uid";
	const ASpeakerArrangement stereo = speakers ({kLeft, kRight});
	auto* source = add (new KpxOpTiroxInputBus ("In"));
	source->applyArrangements (stereo, stereo);

	struct Case
	{
		const char* what;
		int32 portIndex;
		int32 speakerIndex;
		const char8* uid;
		bool withBay;
		const char* expect;
	} cases[] = {
	    {"the device of the ID, the pin of the speaker", 3, 1, "card-uid", false, "- P3"},
	    {"no ID: nothing", 3, 1, nullptr, true, "- -"},
	    {"no speaker at the index", 3, 2, "card-uid", false, "- -"},
	    {"a port index past the ports", 9, 0, "card-uid", false, "- -"},
	    {"unknown ID: the audio bay's first device", 1, 0, "other-uid", true, "P1 -"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		if (c.withBay)
		{
			bay->addChild (bayCard.get ());
			bayCard->addRef (); // the bay holds one
			environment.bay = bay.get ();
		}
		FAttributes stored;
		source->KpxOpBus::storeAttributes (stored);
		stored.addSubAttributes ("Connections", legacyEntry (c.portIndex, c.speakerIndex, stereo, c.uid).detach ());
		IPtr<KpxOpTiroxInputBus> loaded = adoptPtr (new KpxOpTiroxInputBus);
		ASSERT_TRUE (loaded->loadAttributes (stored));
		EXPECT_EQ (portsOf (loaded.get ()), c.expect);
		if (c.withBay)
		{
			// Undone after each pass, so a case that doesn't ask for the bay can't find one left
			// over from the case before.
			environment.bay = nullptr;
			bay->removeChild (bayCard.get ());
			bayCard->release (); // the bay hands its reference back
		}
	}

	// No device at all: an alias port named after the port stands in and
	// hands the pin over when the port appears.
	environment.byId = nullptr;
	PPortRegistry* registry = PPortRegistry::instance ();
	// The registry is shared by the whole process, so the test compares with the count at this
	// point and not with zero.
	const int32 aliases = registry->countAliasPorts ();
	FAttributes stored;
	source->KpxOpBus::storeAttributes (stored);
	stored.addSubAttributes ("Connections", legacyEntry (3, 0, stereo, "Later").detach ());
	IPtr<KpxOpTiroxInputBus> loaded = adoptPtr (new KpxOpTiroxInputBus);
	ASSERT_TRUE (loaded->loadAttributes (stored));
	ASSERT_EQ (registry->countAliasPorts (), aliases + 1);
	PPort* alias = loaded->getPin (0)->getConnection (0);
	ASSERT_NE (FCast<PAliasPort> (alias), nullptr);
	String id;
	alias->getPortPath (id);
	// The path is built from the stored ID and the port's place: index 3 counts from zero, the
	// name from one, hence "Port 4".
	EXPECT_STREQ (id.text8 (), "I|Later|Port 4");
	auto later = adoptPtr (new PTiroxDevice ("Later"));
	for (int32 i = 1; i <= 4; i++)
		later->addCapturePin (String ().format ("Port %d", i).text8 (), buffer.data ());
	// The pin has moved to the real port as soon as that port is added, before any message is
	// dispatched. The dispatch below just clears away the alias port.
	EXPECT_EQ (loaded->getPin (0)->getConnection (0), later->getCapturePort (3));
	FMessenger::instance ()->dispatchPending (); // the alias port, left alone, goes
	EXPECT_EQ (registry->countAliasPorts (), aliases);
	loaded->disconnectPins ();
}

// Each entry holds a version, a port index, a speaker index and an ID: {3, 2, 1} puts pin 1 on P2.
// Entries are applied while they are read, so a load that ends early with false still leaves the
// connections made up to then, as "- P2" and "P1 -" show.
TEST_F (DeviceBusTest, OlderBinaryConnectionsAreReadUntilAnEntryTooOld)
{
	std::vector<float> buffer (frames);
	IPtr<PTiroxDevice> card = deviceWith ({0, 0, 0}, buffer.data ());
	environment.byId = card.get ();
	environment.idOfDevice = "card-uid";
	BusForm form;
	form.busType = KpxBusType::kDeviceInput;
	form.input = form.output = {kLeft, kRight};
	struct Case
	{
		const char* what;
		std::vector<LegacyPinForm> entries;
		// Added to the stored count without writing entries for it. The load has to end when the
		// stream runs out and must not rely on the count.
		int32 extraCount;
		bool result;
		const char* expect;
	} cases[] = {
	    {"versions 3 and 4", {{3, 2, 1, "card-uid"}, {4, 0, 0, "card-uid"}}, 0, true, "P0 P2"},
	    {"version 2 ends the reading", {{3, 2, 1, "card-uid"}, {2, 0, 0, "card-uid"}, {4, 1, 0, "card-uid"}}, 0, false, "- P2"},
	    {"an entry without an ID", {{4, 1, 0, nullptr}}, 0, true, "- -"},
	    {"a count past the entries", {{4, 1, 0, "card-uid"}}, 1000000, false, "P1 -"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			writeBusForm (writer, form);
			writeLegacyPins (writer, c.entries, c.extraCount);
		}
		stream.rewind ();
		FNewArchive reader (&stream, false);
		IPtr<KpxOpTiroxInputBus> loaded = adoptPtr (new KpxOpTiroxInputBus);
		EXPECT_EQ (loaded->load (reader), c.result);
		EXPECT_EQ (portsOf (loaded.get ()), c.expect);
	}
}
