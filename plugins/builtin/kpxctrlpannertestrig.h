// Test rig of the channel's panner device: a mono input through a mixer
// channel's process channel into a device output bus of a chosen width,
// each speaker into a buffer of its own. Header only; for the panner
// device's tests and its concurrency test.
#pragma once

#include "plugins/builtin/kpxctrlpanner.h"
#include "plugins/builtin/kpxplugpanner.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/testsupport/channelgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace PannerTest {

/** The built-in panner's classes, registered when the start-up hooks did
 * not, and taken out again. */
using BuiltInClasses = KpxPannerClassesScope;

/** None, mono, stereo, 5.1 or generic speakers. */
inline ASpeakerArrangement shapeOf (int32 channels)
{
	switch (channels)
	{
		case 0: return ASpeakerArrangement ();
		case 1: return ASpeakerArrangement (ASpeakerArrangement::kMonoType);
		case 2: return ASpeakerArrangement (ASpeakerArrangement::kStereo);
		case 6: return ASpeakerArrangement (ASpeakerArrangement::k51);
		default: break;
	}
	ASpeakerArrangement shape;
	shape.setGenericChannels (channels);
	return shape;
}

/** Input pin 0 -> a mono source bus (inputSpeakers wide, from pin 0 on) ->
 * an audio channel whose main output feeds a device output bus of a chosen
 * width (one bus per width, made at first use), each speaker into a buffer
 * of its own. Built, routed and
 * taken apart inside edits of the driven root. */
struct ChannelRig
{
	struct Output
	{
		KpxProcessTiroxOutputs* unit = nullptr;
		std::vector<std::vector<float>> speakers;
		std::vector<IPtr<EngineTest::DevicePort>> ports;
	};
	EngineTest::DrivenRoot& rig;
	IPtr<KPXChannel> owner;
	KpxProcessChannel* channel = nullptr;
	std::map<int32, Output> outputs;
	int32 width = 0;

	ChannelRig (EngineTest::DrivenRoot& rig, int32 speakers,
	            const KPXChannelConfig& config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel),
	            int32 kind = KPXChannel::kAudioChannel, int32 inputSpeakers = 1)
	: rig (rig)
	{
		rig.edit ();
		owner = adoptPtr (KPXChannel::create (kind, "Audio 1", config));
		channel = owner->getProcessChannel ();
		rig.root->addChild (channel);
		EngineTest::feedFromPin (rig, channel, shapeOf (inputSpeakers));
		rig.commit ();
		route (speakers);
	}
	~ChannelRig ()
	{
		if (owner->getSendFolder ())
			routeTap (0);
		if (owner->getOutputFolder ())
			routeTap (0, true);
		route (0);
		rig.edit ();
		rig.root->removeChild (channel);
		rig.commit ();
		owner = nullptr;
		rig.stop ();
	}
	/** The device output bus of that many speakers (0: none), made at first
	 * use; inside an edit. */
	KpxOpBus* busOf (int32 speakers)
	{
		if (speakers <= 0)
			return nullptr;
		Output& output = outputs[speakers];
		if (!output.unit)
		{
			output.unit = rig.own (new KpxProcessTiroxOutputs ("Out"));
			const ASpeakerArrangement shape = shapeOf (speakers);
			output.unit->getOutputBus ()->applyArrangements (shape, shape);
			output.speakers.assign (size_t (speakers), std::vector<float> (size_t (rig.driver.getBlockSize ())));
			for (int32 i = 0; i < speakers; i++)
			{
				output.ports.push_back (adoptPtr (new EngineTest::DevicePort (output.speakers[size_t (i)].data ())));
				output.unit->getOutputBus ()->getPin (i)->connect (output.ports.back ()->unknown ());
			}
			rig.root->addChild (output.unit);
		}
		return output.unit->getOutputBus ();
	}
	/** Moves the main output to the bus of that many speakers (0: none). */
	void route (int32 speakers)
	{
		rig.edit ();
		owner->setOutputBus (busOf (speakers));
		rig.commit ();
		width = speakers;
	}
	/** Send 0 (output slot 0 with outputSlot) feeds the bus of that many
	 * speakers (0: none); speaker () then reads that bus. Through the
	 * process channel: the channel refuses to send to a device bus. */
	void routeTap (int32 speakers, bool outputSlot = false)
	{
		rig.edit ();
		if (outputSlot)
			channel->setOutputTarget (0, busOf (speakers));
		else
			channel->setSendTarget (0, busOf (speakers));
		rig.commit ();
		width = speakers;
	}
	/** What speaker i of the current bus played (since the last clear). */
	const std::vector<float>& speaker (int32 i) { return outputs[width].speakers[size_t (i)]; }
	KpxOpBus* bus () { return width > 0 ? outputs[width].unit->getOutputBus () : nullptr; }
	KpxCtrlPanner* panner () const { return FCast<KpxCtrlPanner> (owner->getPannerDevice ()); }
	/** One block into cleared speaker buffers (device outputs add into them). */
	void stepCleared ()
	{
		for (auto& output : outputs)
			for (auto& buffer : output.second.speakers)
				std::fill (buffer.begin (), buffer.end (), 0.f);
		rig.step (1);
	}
	/** Whether the last block of every speaker is the input times its gain,
	 * within single precision relative to the sample. */
	bool lastBlockIs (const std::vector<float>& gains)
	{
		const int64 position = rig.lastBlock ();
		for (size_t s = 0; s < gains.size (); s++)
			for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
			{
				const float in = TestDeviceDriver::counterSample (0, position + i);
				if (std::abs (speaker (int32 (s))[size_t (i)] - in * gains[s]) > 1e-6f * std::max (1.f, std::abs (in)))
				{
					ADD_FAILURE () << "speaker " << s << " sample " << i << ": " << speaker (int32 (s))[size_t (i)]
					               << " for " << in << " times " << gains[s];
					return false;
				}
			}
		return true;
	}
};

} // namespace PannerTest
