/*
 * Binds a device to a test driver with 2 inputs and 3 outputs, then follows its ports from
 * registration through lookup, buffers and connections to their removal when the device is
 * destroyed.
 */
#include "engine/devicelayer/ptiroxdevice.h"

#include "engine/devicelayer/testdevicedriver.h"

#include "ports/pportquery.h"
#include "ports/pportregistry.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <vector>

TEST (PTiroxDevice, DriverPinsAreRegisteredAudioPorts)
{
	TestDeviceDriver driver (2, 3, 64, 48000.);
	PPortRegistry* registry = PPortRegistry::instance ();
	int32 before = registry->countPorts ();
	// Declared outside the block so that it outlives the device and can show at the end that its
	// connection was dropped.
	auto pin = IPtr<PPort>::adopt (new PMultiInput (nullptr, "pin"));
	{
		auto device = IPtr<PTiroxDevice>::adopt (new PTiroxDevice ("Drv"));
		device->bindDriver (driver);
		// 2 inputs plus 3 outputs make 5; "pin", created after the first count, must add nothing.
		EXPECT_EQ (registry->countPorts (), before + 5);

		// The capture pins are the device's outputs: they bring audio in.
		std::vector<PPort*> captures;
		PPortQuery query (PPortQuery::kOutputs, "audio");
		query.setOwner (device.get ()).requireKinds ("system");
		ASSERT_TRUE (registry->collectMatchingPorts (query, captures));
		ASSERT_EQ (captures.size (), 2u);
		// Port names count from 1 and indexes from 0, so "In 2" is captures[1] and driver input
		// buffer 1.
		EXPECT_EQ (registry->findPortByID (String ("I|Drv|In 2")), captures[1]);
		EXPECT_NE (registry->findPortByID (String ("O|Drv|Out 3")), nullptr);

		IAudioPort* audio = nullptr;
		ASSERT_EQ (captures[1]->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)), kResultOk);
		EXPECT_EQ (audio->getBuffer (), driver.getInputBuffer (1));
		audio->setRole (2);
		EXPECT_EQ (device->getCapturePort (1)->getRole (), 2);
		// Gives back the reference that queryInterface added.
		audio->release ();
		EXPECT_EQ (device->getPlaybackPort (2)->getBuffer (), driver.getOutputBuffer (2));

		// Device-layer ports take several connections and stop purge requests.
		PPort* out = device->getPlaybackPort (0);
		auto other = IPtr<PPort>::adopt (new PMultiOutput (nullptr, "other"));
		EXPECT_TRUE (pin->connectTo (out));
		EXPECT_TRUE (other->connectTo (out));
		EXPECT_EQ (out->countConnections (), 2);
		EXPECT_NE (out->getFlags () & PPort::kNoPurgePass, 0u);
	}
	// The device goes: its ports leave the registry and every peer.
	EXPECT_EQ (registry->countPorts (), before);
	EXPECT_FALSE (pin->isConnected ());
}
