// Send and return buses: the receiver offers its pins' device buffers as its
// output without copying (silence where a pin has none), the dispatcher
// overwrites the device buffers of its pins with its live inputs and leaves
// the others alone, both keep their ports to themselves, and both are made
// by name.
#include "engine/bus/kpxopsendreturnbus.h"

#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace {

ASpeakerArrangement sendReturnStereo ()
{
	ASpeakerArrangement a;
	a.setType (1);
	return a;
}

/** Two channels of its own samples (channel c: 100 c + i). */
class SendReturnSamples : public KpxOperator
{
public:
	explicit SendReturnSamples (int32 frames) : KpxOperator ("samples")
	{
		for (int32 c = 0; c < 2; c++)
			for (int32 i = 0; i < frames; i++)
				data[c].push_back (float (100 * c + i));
		setOutputBusCount (1);
		setOutputArrangement (0, sendReturnStereo ());
	}
	bool process () override { return true; }
	bool resolveBuffers (KpxBufferPool* pool) override
	{
		KpxOperator::resolveBuffers (pool);
		for (int32 c = 0; c < 2; c++)
			(*currentOutputs)[0][c] = data[c].data ();
		return true;
	}
	std::vector<float> data[2];
};

/** Reads its input bus 0 (nothing else). */
class SendReturnReader : public KpxOperator
{
public:
	SendReturnReader () : KpxOperator ("reader")
	{
		setInputBusCount (1);
		setInputArrangement (0, sendReturnStereo ());
	}
	bool process () override { return true; }
	float* const* inputs () const { return getInputs (0); }
};

} // namespace

TEST (SendReturnBus, TheReceiverOffersTheDeviceBuffersOfItsConnectedPins)
{
	OperatorRig rig;
	rig.start ();
	auto* receiver = rig.add (new KpxOpReceiverBus ("Return", sendReturnStereo ()));
	auto* reader = rig.add (new SendReturnReader);
	for (int32 s = 0; s < 2; s++) // by speaker type
		reader->connectInput (0, sendReturnStereo ().getSpeakerType (s), receiver, 0, sendReturnStereo ().getSpeakerType (s));
	std::vector<float> device (rig.frames, 0.5f);
	auto port = adoptPtr (new DevicePort (device.data (), 0, true));
	ASSERT_EQ (receiver->getPinCount (), 2);
	receiver->getPin (1)->connectBoth (port->unknown ());
	rig.resolve ({receiver, reader});
	EXPECT_TRUE (receiver->process ());
	EXPECT_EQ (reader->inputs ()[1], device.data ()) << "read in place, not copied";
	EXPECT_NE (reader->inputs ()[0], device.data ());
	EXPECT_EQ (reader->inputs ()[0][0], 0.f);
	EXPECT_FALSE (receiver->isOutputLive (0, sendReturnStereo ().getSpeakerType (0)));
	EXPECT_TRUE (receiver->isOutputLive (0, sendReturnStereo ().getSpeakerType (1)));
	receiver->getPin (1)->disconnectBoth (port->unknown ());
	rig.resolve ({receiver, reader});
	EXPECT_FALSE (receiver->process ());
	rig.stop ();
}

TEST (SendReturnBus, TheDispatcherOverwritesTheDeviceWithItsLiveInputsAndKeepsItsPorts)
{
	OperatorRig rig;
	rig.start ();
	auto* samples = rig.add (new SendReturnSamples (rig.frames));
	auto* dispatcher = rig.add (new KpxOpDispatcherBus ("Send", sendReturnStereo ()));
	dispatcher->setBlockSize (rig.frames, rig.frames);
	const int32 left0 = sendReturnStereo ().getSpeakerType (0);
	dispatcher->connectInput (0, left0, samples, 0, left0); // the right channel stays unlinked
	std::vector<float> left (rig.frames, -1.f), right (rig.frames, -1.f);
	auto leftPort = adoptPtr (new DevicePort (left.data ()));
	auto rightPort = adoptPtr (new DevicePort (right.data ()));
	ASSERT_EQ (dispatcher->getPinCount (), 2);
	dispatcher->getPin (0)->connectBoth (leftPort->unknown ());
	dispatcher->getPin (1)->connectBoth (rightPort->unknown ());
	rig.resolve ({samples, dispatcher});
	EXPECT_TRUE (dispatcher->process ());
	EXPECT_EQ (dispatcher->getOutputs (0)[0], left.data ());
	EXPECT_EQ (left, samples->data[0]) << "overwritten, not added";
	EXPECT_EQ (right, std::vector<float> (rig.frames, -1.f)) << "an input that is not live leaves it";

	// A port taken by one pin leaves the other (exclusive pins).
	dispatcher->getPin (1)->connectBoth (leftPort->unknown ());
	EXPECT_EQ (leftPort->countConnections (), 1);
	EXPECT_EQ (dispatcher->getPin (0)->countConnections (), 0);
	dispatcher->disconnectPins ();
	rig.stop ();
}

// Made by name only where buses are read: elsewhere (an archive naming
// them in any other place) nothing is made, so no pin takes a device port
// from the buses that hold it.
TEST (SendReturnBus, BothAreMadeByNameOnlyWhereBusesAreRead)
{
	for (const char* name : {"KpxOpDispatcherBus", "KpxOpReceiverBus"})
	{
		EXPECT_FALSE (IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName (name))) << name;
		KpxBusReadingScope reading;
		auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName (name));
		ASSERT_TRUE (made) << name;
		auto* bus = static_cast<KpxOpBus*> (made.get ());
		EXPECT_TRUE (bus->isTypeOf (name, false));
		EXPECT_TRUE (bus->isTypeOf ("KpxOpTiroxBus", true));
		auto copy = IPtr<KpxOpBus>::adopt (bus->clone ());
		EXPECT_TRUE (copy->isTypeOf (name, false));
	}
	EXPECT_EQ (KpxOpDispatcherBus ("d", sendReturnStereo ()).getBusType (), KpxBusType::kDeviceOutput);
	EXPECT_EQ (KpxOpReceiverBus ("r", sendReturnStereo ()).getBusType (), KpxBusType::kDeviceInput);
}
