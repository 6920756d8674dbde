// A running graph with a control room, for the control room's tests and
// benchmark: a group channel fed by the test driver's input pin 0 feeds the
// main mix (output channel "Out", pin 0) and listens into the listen bus;
// the control-room channel feeds a device output unit on pin 1. The
// output channels get one output slot (the edition has none), the settings
// group and the presets of the control room are emptied and restored, and
// the confirmations answer the first button. Header only.
#pragma once

#include "controlroom/kpxcontrolroomchannel.h"
#include "controlroom/kpxcontrolroomdevice.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/enginetestports.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"

#include <cmath>

namespace ControlRoomTest {

using namespace EngineTest;

/** The output channels get one output slot (the edition switches it off). */
struct OutputSlotRecord
{
	OutputSlotRecord ()
	{
		KPXChannelConfig record = KPXChannelConfig::forKind (KPXChannel::kOutputChannel);
		record.outputCount = 1;
		KPXChannelConfig::install (KPXChannel::kOutputChannel, &record);
	}
	~OutputSlotRecord () { KPXChannelConfig::install (KPXChannel::kOutputChannel, nullptr); }
};

/** Settings and presets of the control room are restored afterwards. */
struct ControlRoomSettingsScope
{
	ControlRoomSettingsScope ()
	{
		FDefaultPool::instance ().removeGroup (KpxControlRoomDevice::kSettingsGroup, 0);
		presets ()->removeAll ();
		confirmBefore = KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 1; });
	}
	~ControlRoomSettingsScope ()
	{
		FDefaultPool::instance ().removeGroup (KpxControlRoomDevice::kSettingsGroup, 0);
		presets ()->removeAll ();
		KpxControlRoomDevice::setConfirmHandler (confirmBefore);
	}
	static FPresetList* presets ()
	{
		return FPresetPool::instance ().getList (String (KpxControlRoomDevice::kPresetList).text16 (), 1, nullptr);
	}
	KpxControlRoomDevice::ConfirmHandler confirmBefore = nullptr;
};

struct ControlRoomRig
{
	OutputSlotRecord outputs;
	ControlRoomSettingsScope settings;
	IOChannelRig rig;
	IPtr<DevicePort> monitorPort;
	KpxProcessTiroxOutputs* monitor = nullptr;
	KPXChannel* mainOut = nullptr;
	KPXChannel* group = nullptr;
	KpxControlRoomDevice* device = nullptr;

	explicit ControlRoomRig (int32 blockSize = 64)
	: rig (2, false, 48000, blockSize), monitorPort (adoptPtr (new DevicePort (rig.driver.getOutputBuffer (1))))
	{
		const ASpeakerArrangement mono = genericArrangement (1);
		KPXMixerDevice* mixer = rig.mixer;
		KpxOpTiroxBus* out = mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, false);
		out->connectToDevice (rig.device.get ());
		mainOut = mixer->getOutputChannel (0);
		group = KPXChannel::create (KPXChannel::kGroupChannel, "Group 1",
		                            KPXChannelConfig::forKind (KPXChannel::kGroupChannel));
		mixer->addChannel (group);
		rig.edit ();
		auto* unit = rig.own (new ChainUnit ("sender"));
		auto* pins = rig.own (new PinSender (rig.driver, 0, mono));
		unit->addChild (pins);
		rig.root->addChild (unit);
		auto* source = rig.own (new KpxOpBus ("source"));
		source->applyArrangements (mono, mono);
		source->addSender (pins);
		group->getProcessChannel ()->setSourceOperator (source);
		// The speakers of the control room: a device output unit on pin 1.
		monitor = rig.own (new KpxProcessTiroxOutputs ("Monitor"));
		monitor->getOutputBus ()->applyArrangements (mono, mono);
		monitor->getOutputBus ()->getPin (0)->connect (monitorPort->unknown ());
		rig.root->addChild (monitor);
		rig.commit ();
		group->setOutputBus (mainOut->getInputBus ());

		device = new KpxControlRoomDevice;
		device->openPorts ();
		device->setEnabled (true);
		if (KpxControlRoomChannel* room = device->getControlRoomChannel ())
		{
			rig.edit ();
			room->getProcessChannel ()->setMainOutputTarget (monitor->getOutputBus ());
			rig.commit ();
		}
		settle ();
	}
	/** A test that released the device itself clears device first. */
	~ControlRoomRig ()
	{
		if (device)
		{
			rig.edit ();
			if (KpxControlRoomChannel* room = device->getControlRoomChannel ())
				room->getProcessChannel ()->setMainOutputTarget (nullptr);
			rig.commit ();
			device->closePorts ();
			device->release ();
		}
		rig.root->resumeAllPending ();
	}
	KpxControlRoomChannel* room () const { return device->getControlRoomChannel (); }
	void settle ()
	{
		rig.mixer->idle ();
		rig.root->resumeAllPending ();
		rig.step (4);
	}
	/** Settles, then steps four blocks with the allocation trap reset: the
	 * allocations the blocks made (0 without a trap). */
	int64 settleAndStepTrapped ()
	{
		settle ();
		if (hasAllocationTrap ())
			resetTrappedAllocations ();
		rig.step (4);
		return hasAllocationTrap () ? countTrappedAllocations () : 0;
	}
	/** The monitor's samples over the main mix's in the last block (0 when
	 * the main mix is silent throughout). */
	double ratio () const
	{
		const float* main = rig.driver.getOutputBuffer (0);
		const float* mon = rig.driver.getOutputBuffer (1);
		double sum = 0, ref = 0;
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		{
			sum += std::fabs (mon[i]);
			ref += std::fabs (main[i]);
		}
		return ref > 0 ? sum / ref : 0.0;
	}
};

/** Audio channels with two studio sends each. */
struct StudioSendRecord
{
	StudioSendRecord ()
	{
		KPXChannelConfig record = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
		record.studioSendCount = 2;
		KPXChannelConfig::install (KPXChannel::kAudioChannel, &record);
	}
	~StudioSendRecord () { KPXChannelConfig::install (KPXChannel::kAudioChannel, nullptr); }
};

struct StudioSendRig
{
	StudioSendRecord record;
	ControlRoomRig r;
	KPXChannel* a = nullptr;
	KPXChannel* b = nullptr;
	StudioSendRig ()
	{
		a = KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		b = KPXChannel::create (KPXChannel::kAudioChannel, "Audio 2", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		r.rig.mixer->addChannel (a);
		r.rig.mixer->addChannel (b);
		a->getSelectedValue ()->setValue (1);
		a->getVolumeValue ().setGainSilently (0.25f);
	}
	static ASlot* send (KPXChannel* channel, int32 n) { return channel->getFoldbackFolder ()->getSlot (n); }
};

} // namespace ControlRoomTest
