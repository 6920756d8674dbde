// The dummy driver as the device of a mixer that monitors in hardware: a
// counter signal on every input pin, the device stepped block by block, and
// each block's output pins compared with the mix that a table of matrix
// gains makes of the inputs. The fixture of the direct-monitoring hand-over
// and path tests. Header only.
#pragma once

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/testsupport/dummysettingsscope.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace EngineTest {

struct DummyMatrixRig
{
	static constexpr int32 kBlock = 64;
	/** gains[input][output]: what the matrix should make of each input. */
	using Gains = std::vector<std::vector<float>>;

	/** The counter signal of input pin i at device position p. */
	static float counter (int32 pin, int64 p)
	{
		return float ((pin % 256) * 65536 + (p % 65536) - 8388608) / 8388608.f;
	}

	DummyMatrixRig (int32 inputs, int32 outputs)
	: inputs (inputs),
	  outputs (outputs),
	  settings ({{"Inputs", inputs},
	             {"Outputs", outputs},
	             {"BlockSize", kBlock},
	             {"SampleRate", 48000},
	             {"Signal", Tirox::DummyDriver::kCounter},
	             {"Pace", Tirox::DummyDriver::kStepped}})
	{
		manager = adoptPtr (new PTiroxManager);
		device = manager->selectDevice ("Dummy", true);
		layerDevice = device ? device->getLayerDevice () : nullptr;
		Tirox::IDummyControl* face = nullptr;
		if (layerDevice &&
		    layerDevice->queryInterface (Tirox::IDummyControl::iid, reinterpret_cast<void**> (&face)) == kResultOk)
			control = IPtr<Tirox::IDummyControl>::adopt (face);
		rig = std::make_unique<IOChannelRig> (2);
		rig->environment.directMonitoring = true; // the device monitors in hardware
	}
	~DummyMatrixRig ()
	{
		stop ();
		rig.reset ();
		control = nullptr;
		manager = nullptr;
	}
	DummyMatrixRig (const DummyMatrixRig&) = delete;
	DummyMatrixRig& operator= (const DummyMatrixRig&) = delete;

	bool ready () const { return device && control && PTiroxManager::instance () == manager.get (); }
	KPXMixerDevice& mixer () const { return *rig->mixer; }

	/** The device streams into the rig's root. */
	bool start ()
	{
		manager->setProcessor (rig->root);
		manager->startLayer ();
		return manager->isRunning ();
	}
	void stop ()
	{
		if (manager && manager->isRunning ())
		{
			manager->stopLayer ();
			manager->setProcessor (nullptr);
		}
	}
	/** The device setup's "Direct Monitoring" switch; the mixer follows. */
	bool switchDirectMonitoring (bool on)
	{
		if (layerDevice->setDirectMonitoring (on) != kResultOk)
			return false;
		mixer ().updateDirectMonitoringRoot ();
		mixer ().idle ();
		return true;
	}
	KpxDirectMonitoringManager* matrix () const
	{
		KpxDirectMonitoringRoot* root = mixer ().getDirectMonitoringRoot ();
		return root ? root->getManager () : nullptr;
	}
	/** A timer step of the manager, 10 ms (or the given seconds) on. */
	void wake (double seconds = KpxDirectMonitoringManager::kStepSeconds)
	{
		if (KpxDirectMonitoringManager* m = matrix ())
			m->wake (clock += seconds);
	}
	FUnknown* inputPort (int32 pin) const { return static_cast<FObject*> (device->getCapturePort (pin)); }
	FUnknown* outputPort (int32 pin) const { return static_cast<FObject*> (device->getPlaybackPort (pin)); }
	/** The cells as the manager holds them, [input][output]. */
	Gains cells () const
	{
		Gains held (size_t (inputs), std::vector<float> (size_t (outputs), 0.f));
		for (int32 i = 0; i < inputs; i++)
			for (int32 o = 0; o < outputs; o++)
				held[size_t (i)][size_t (o)] = matrix () ? matrix ()->getCell (inputPort (i), outputPort (o)) : 0.f;
		return held;
	}

	/** One block: the most any output sample differs from the mix of the
	 * input counters by the gains (-1 when the device did not step). */
	double step (const Gains& gains)
	{
		const int64 position = control->getPosition ();
		if (!control->step (1))
			return -1;
		double most = 0;
		for (int32 o = 0; o < outputs; o++)
		{
			const float* out = device->getPlaybackPort (o)->getBuffer ();
			for (int32 s = 0; s < kBlock; s++)
			{
				double expected = 0;
				for (int32 i = 0; i < inputs && i < int32 (gains.size ()); i++)
					if (o < int32 (gains[size_t (i)].size ()))
						expected += double (gains[size_t (i)][size_t (o)]) * counter (i, position + s);
				most = std::max (most, std::abs (double (out[s]) - expected));
			}
		}
		return most;
	}

	int32 inputs;
	int32 outputs;
	DummySettingsScope settings; // removed last, after the manager
	IPtr<PTiroxManager> manager;
	PTiroxDevice* device = nullptr;
	Tirox::IDevice* layerDevice = nullptr;
	IPtr<Tirox::IDummyControl> control;
	std::unique_ptr<IOChannelRig> rig;
	double clock = 1000;
};

} // namespace EngineTest
