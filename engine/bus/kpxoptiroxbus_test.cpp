#include "engine/bus/kpxoptiroxbus.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxaudioclick.h"
#include "engine/testsupport/busbinaryform.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"

#include "audio/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace
{
/** Publishes what is linked to its input, as a channel's last patcher would. */
class LinkedSender : public QueueSender
{
public:
	explicit LinkedSender (int32 channels, int32 frames) : QueueSender (genericArrangement (channels), 1, frames)
	{
		setInputBusCount (1);
		setInputArrangement (0, genericArrangement (channels));
	}
	/** Audio thread. */
	bool process () override
	{
		acknowledgeActivity ();
		for (int32 c = 0; c < countQueueChannels (); c++)
			std::copy (getInputs (0)[c], getInputs (0)[c] + frames, buffer (0, c));
		KpxProcessUnit* unit = findProcessUnit ();
		publish (root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0), 0);
		return true;
	}
};

struct DeviceBusTest : ::testing::Test, NodeOwner
{
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	Environment environment;
	KpxProcessRoot* root = new KpxProcessRoot;
	ChainUnit* unit = nullptr;
	KpxBufferPool pool;
	int32 frames = 0;
	std::vector<IPtr<DevicePort>> ports;
	std::vector<std::vector<float>> deviceBuffers;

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
	void TearDown () override
	{
		root->markGraphChanged ();
		root->resumeAllPending ();
		root->release ();
		nodes.clear ();
		if (madePrimitives)
			stopPrimitiveModules ();
	}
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
		for (size_t i = 0; i < ports.size (); i++)
			ports[i]->buffer = deviceBuffers[i].data ();
		return ports.back ().get ();
	}
	void resolve (std::initializer_list<KpxOperator*> ops)
	{
		pool.prepare (frames, 0, false);
		for (KpxOperator* op : ops)
			op->resolveBuffers (&pool);
	}
	/** A sender of n channels feeding an output bus of n generic channels. */
	KpxOpTiroxOutputBus* outputBus (QueueSender*& sender, int32 n, const char* name = "Out")
	{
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
		ASSERT_TRUE (sender->publish (root->getBlockSamplePosition (), 0));
	}
	static void fill (float* buffer, int32 n, float value) { std::fill (buffer, buffer + n, value); }
};
} // namespace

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
	EXPECT_FALSE (bus->getPin (3)->connect (three->unknown ()));
	EXPECT_EQ (one->getSpeaker (), -2) << "a device port learns the speaker it carries";
	resolve ({bus});
	ASSERT_TRUE (bus->process ());
	float* const* out = bus->getOutputs (0);
	EXPECT_EQ (out[1][frames - 1], 1.f);
	EXPECT_EQ (out[3][0], 3.f);
	EXPECT_NE (out[1], one->buffer) << "the channel works on a copy";
	EXPECT_EQ (out[0], root->getSilenceBuffer ());
	EXPECT_FALSE (bus->getOutputWantedAt (0, 2));
	EXPECT_FALSE (bus->isOutputLive (0, -1));
	EXPECT_TRUE (bus->isOutputLive (0, -4));

	String name;
	bus->getPin (2)->getDisplayName (name);
	EXPECT_STREQ (name.text8 (), "In - Speaker 3");

	// Reshaped wider after the pins were built: the channels past the pins read silence.
	EXPECT_FALSE (bus->applyArrangements (genericArrangement (6), genericArrangement (6)));
	EXPECT_EQ (bus->getPinCount (), 4);
	resolve ({bus});
	ASSERT_TRUE (bus->process ());
	EXPECT_EQ (bus->getOutputs (0)[5], root->getSilenceBuffer ());
	EXPECT_FALSE (bus->isOutputLive (0, -6));
}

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
	EXPECT_FALSE (second->process ());
	EXPECT_EQ (shared->buffer[0], 0.f);
}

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
	bus->process ();
	std::vector<float> left (frames), right (frames);
	IPtr<KpxAudioClick> reference = adoptPtr (click->clone ());
	reference->scheduleImmediateClick (false, at);
	reference->render (false, frames, at, left.data (), right.data (), 0.6f, 0.6f);
	EXPECT_NE (device->buffer[0], 0.f);
	for (int32 i = 0; i < frames; i++)
		ASSERT_FLOAT_EQ (device->buffer[i], left[i]) << i;
}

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
		EXPECT_EQ (left->buffer[0], 1.f);
	}
}

TEST_F (DeviceBusTest, DeviceBusesCarryTheDriversPins)
{
	root->markGraphChanged ();
	root->resumeAllPending ();
	TestDeviceDriver driver (2, 2, frames, root->getSampleRate ());
	environment.driver = &driver;
	driver.setProcessor (root);
	std::vector<IPtr<DevicePort>> pins;
	for (int32 p = 0; p < 2; p++)
	{
		pins.push_back (adoptPtr (new DevicePort (driver.getInputBuffer (p))));
		pins.push_back (adoptPtr (new DevicePort (driver.getOutputBuffer (p))));
	}
	root->beginGraphEdit ();
	auto* in = add (new KpxOpTiroxInputBus ("In"));
	in->applyArrangements (genericArrangement (2), genericArrangement (2));
	auto* sender = add (new LinkedSender (2, frames));
	auto* outUnit = own (new ChainUnit ("output channel"));
	auto* out = own (new KpxOpTiroxOutputBus ("Out"));
	outUnit->addChild (out);
	out->applyArrangements (genericArrangement (2), genericArrangement (2));
	out->addSender (sender);
	unit->feeds (outUnit);
	root->addChild (outUnit);
	for (int32 p = 0; p < 2; p++)
	{
		in->getPin (p)->connect (pins[2 * p]->unknown ());
		out->getPin (1 - p)->connect (pins[2 * p + 1]->unknown ()); // crossed
		sender->connectInput (0, -(p + 1), in, 0, -(p + 1));
	}
	outUnit->refreshBuffers ();
	unit->refreshBuffers ();
	root->markGraphChanged ();
	root->resumeAllPending ();
	stepSettled (*root, driver, 3);
	const int64 position = driver.getDevicePosition () - frames;
	for (int32 i = 0; i < frames; i++)
	{
		ASSERT_EQ (driver.getOutputBuffer (1)[i], TestDeviceDriver::counterSample (0, position + i)) << i;
		ASSERT_EQ (driver.getOutputBuffer (0)[i], TestDeviceDriver::counterSample (1, position + i)) << i;
	}
	driver.setProcessor (nullptr);
	root->beginGraphEdit ();
}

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
		FNewArchive writer (&stream, true);
		writeBusForm (writer, form);
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<KpxOpTiroxInputBus> input = adoptPtr (new KpxOpTiroxInputBus);
	EXPECT_FALSE (input->load (reader));
	EXPECT_EQ (input->getChildBusCount (), 0);
}
