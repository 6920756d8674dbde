// A process channel between the test driver's pins, for the engine's tests:
// input pin 0 -> a sender unit -> the channel's source bus -> the channel of
// a mixer channel set up with the given record -> its main output -> a device output
// bus unit -> output pin 0. Built inside an edit of a driven root; taken
// apart (and the mixer channel released) before the root goes. Header only.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"

#include "core/iptr.h"

#include <algorithm>
#include <atomic>

namespace EngineTest {

/** An insert plug-in of a known gain: bus 0 times the gain. */
class GainInsert : public KpxOpEffect
{
public:
	explicit GainInsert (float gain) : KpxOpEffect ("gain insert"), gain (gain) {}
	/** Audio thread: no allocation, no lock, no system call. */
	bool process () override
	{
		float* const* in = getInputs (0);
		float* const* out = getOutputs (0);
		for (int32 c = 0; in && out && c < std::min (inputChannels, outputChannels); c++)
			for (int32 i = 0; i < blockSize; i++)
				out[c][i] = in[c][i] * gain;
		processed.fetch_add (1, std::memory_order_relaxed);
		return true;
	}
	const float gain;
	std::atomic<int32> processed {0};
};

/** Inside an edit: an input pin of the driver (pin 0 by default) feeds the
 * channel through a sender unit and a source bus of the shape; answers the
 * sender unit. */
inline ChainUnit* feedFromPin (DrivenRoot& rig, KpxProcessChannel* channel, const ASpeakerArrangement& shape,
                               int32 pin = 0)
{
	auto* senderUnit = rig.own (new ChainUnit ("sender"));
	auto* pins = rig.own (new PinSender (rig.driver, pin, shape));
	senderUnit->addChild (pins);
	rig.root->addChild (senderUnit);
	auto* source = rig.own (new KpxOpBus ("input bus"));
	source->applyArrangements (shape, shape);
	source->addSender (pins);
	channel->setSourceOperator (source);
	return senderUnit;
}

struct ChannelIntoDevice
{
	DrivenRoot& rig;
	IPtr<DevicePort> port;
	IPtr<KPXChannel> owner;
	KpxProcessChannel* channel = nullptr;
	ChainUnit* senderUnit = nullptr;
	KpxProcessTiroxOutputs* outputUnit = nullptr;

	ChannelIntoDevice (DrivenRoot& rig, const KPXChannelConfig& config)
	: rig (rig), port (adoptPtr (new DevicePort (rig.driver.getOutputBuffer (0))))
	{
		ASpeakerArrangement mono = genericArrangement (1);
		rig.edit ();
		owner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", config));
		channel = owner->getProcessChannel ();
		rig.root->addChild (channel);
		senderUnit = feedFromPin (rig, channel, mono);
		outputUnit = rig.own (new KpxProcessTiroxOutputs ("Out 1"));
		outputUnit->getOutputBus ()->applyArrangements (mono, mono);
		outputUnit->getOutputBus ()->getPin (0)->connect (port->unknown ());
		rig.root->addChild (outputUnit);
		channel->setMainOutputTarget (outputUnit->getOutputBus ());
		rig.commit ();
	}
	/** Takes the channel out and stops the root while the port lives. */
	~ChannelIntoDevice ()
	{
		rig.edit ();
		channel->setMainOutputTarget (nullptr);
		rig.root->removeChild (channel);
		rig.commit ();
		owner = nullptr;
		rig.stop ();
	}
	/** Whether output pin 0 holds input pin 0 of the last block times gain. */
	bool lastBlockIs (float gain) const
	{
		int64 position = rig.lastBlock ();
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
			if (rig.driver.getOutputBuffer (0)[i] != gain * TestDeviceDriver::counterSample (0, position + i))
				return false;
		return true;
	}
};

} // namespace EngineTest
