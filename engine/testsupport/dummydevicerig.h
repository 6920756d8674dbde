// The dummy driver selected as the device of a device-layer manager of the
// test's own: its settings set (DummySettingsScope), the real-time switch
// off, the device stepped block by block when asked, and all of it put back
// at the end (the settings pool and the switch are process-wide; messages
// the manager posted are delivered before the next test). The rig of the
// preview tests and of the audio-system window's tests. Header only.
#pragma once

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/testsupport/dummysettingsscope.h"

#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

namespace EngineTest {

struct DummyDeviceRig
{
	/** What the driver is set to; the pace is always stepped. */
	struct Shape
	{
		int32 inputs = 2;
		int32 outputs = 2;
		int32 blockSize = 64;
		int32 sampleRate = 48000;
		/** The inputs' signal (Tirox::DummyDriver::Signal). */
		int32 signal = Tirox::DummyDriver::kSilent;
		/** The layer started (streaming into no processor) with the rig. */
		bool start = false;
	};

	/** Put back last: after the settings went and the manager stopped. */
	struct RealtimeOff
	{
		bool was = FThread::isRealtimeAllowed ();
		RealtimeOff () { FThread::setRealtimeAllowed (false); }
		~RealtimeOff ()
		{
			FThread::setRealtimeAllowed (was);
			FMessenger::instance ()->dispatchPending ();
		}
		RealtimeOff (const RealtimeOff&) = delete;
		RealtimeOff& operator= (const RealtimeOff&) = delete;
	};

	const Shape shape;
	RealtimeOff realtime;
	DummySettingsScope settings;
	IPtr<PTiroxManager> manager;
	/** The selected device (null when the selection failed: a failure). */
	PTiroxDevice* device = nullptr;
	/** The stepped device's control (held by the layer); null until started. */
	Tirox::IDummyControl* steps = nullptr;

	explicit DummyDeviceRig (const Shape& wanted)
	: shape (wanted),
	  settings ({{"Inputs", wanted.inputs},
	             {"Outputs", wanted.outputs},
	             {"BlockSize", wanted.blockSize},
	             {"SampleRate", wanted.sampleRate},
	             {"Signal", wanted.signal},
	             {"Pace", Tirox::DummyDriver::kStepped}})
	{
		manager = adoptPtr (new PTiroxManager);
		device = manager->selectDevice ("Dummy", true);
		EXPECT_NE (device, nullptr) << "the dummy device is not selected";
		if (wanted.start)
		{
			EXPECT_TRUE (start ());
		}
	}
	~DummyDeviceRig ()
	{
		if (manager && manager->isRunning ())
			manager->stopLayer ();
		steps = nullptr;
		manager = nullptr;
	}
	DummyDeviceRig (const DummyDeviceRig&) = delete;
	DummyDeviceRig& operator= (const DummyDeviceRig&) = delete;

	/** Starts the layer (unless it runs: a processor set on the manager
	 * may have started it) and finds the device's step control. */
	bool start ()
	{
		if (!device || (!manager->isRunning () && !manager->startLayer ()))
			return false;
		if (Tirox::IDevice* layerDevice = device->getLayerDevice ();
		    layerDevice && layerDevice->queryInterface (Tirox::IDummyControl::iid.toTUID (),
		                                                reinterpret_cast<void**> (&steps)) == kResultOk &&
		    steps)
			steps->release (); // the layer holds the device
		return steps != nullptr;
	}

	Tirox::Layer* layer () const { return static_cast<Tirox::Layer*> (manager->getLayer ()); }
};

} // namespace EngineTest
