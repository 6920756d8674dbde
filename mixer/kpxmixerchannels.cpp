// Channels the mixer makes by kind: audio, group, instrument and effect
// return channels, numbered by the caller, named after their kind's list.
//
// Main thread; the channel joins the graph inside one graph edit.
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxsubmixchannels.h"

#include "storage/fattributes.h"
#include "transport/solo/psolomanager.h"

#include <utility>

FUnknown* KPXMixerDevice::obtainTrackChannel (int32 number, FAttributes* settings)
{
	KPXChannel* channel = createChannel (number, KPXChannel::kAudioChannel);
	if (!channel)
		return nullptr;
	if (settings)
	{
		channel->loadAttributesMode (*settings, KPXChannel::kTrackSettings);
		// A track saved on No Bus whose monitoring the step took keeps that
		// note: the next input picked gives the monitoring back.
		if (auto* audio = FCast<KPXAudioChannel> (channel))
			audio->loadMonitorNote (*settings);
		// The engineer's own mute is kept with the solo state ("SoloFlag"
		// bit 0), which a track's settings leave alone: given back here, so
		// a track saved muted opens muted (and mixes down without it). Not a
		// change of the project: the channel is not left touched.
		// Its solo ("Solo") and solo defeat ("SoloFlag" bit 3) likewise: a
		// track saved soloed opens soloed, the other tracks muted by it, and
		// the mixdown after the opening is the one before the save.
		int32 soloFlags = 0;
		int32 soloed = 0;
		settings->getInt32 ("SoloFlag", soloFlags);
		settings->getInt32 ("Solo", soloed);
		const bool touched = channel->isTouched ();
		if ((soloFlags & 0x8) != 0)
			if (UValue* defeat = channel->getParameterValue (KPXChannel::kSoloDefeatTag))
				defeat->setValueAndNotify (1);
		if ((soloFlags & 0x1) != 0)
		{
			// During a solo a mute click acts on the solo: the own mute is
			// kept as such (the solo mutes the channel already), else the
			// track came back unmuted once the solo ended.
			PSoloManager* solos = PSoloManager::instance ();
			if (solos->isSoloActive () && solos->isRegistered (channel) && !channel->isSoloDefeated ())
				channel->setOwnMute (true);
			else
				channel->onParameterChanged (PDeviceNode::kMuteTag, 1);
		}
		// A solo that had spread to the track (from a group it feeds, say)
		// is no switch of the user's: switched on here it stood as the
		// track's own, and releasing the group's solo left the track and
		// all it feeds soloed, the rest of the mix muted. It comes back as
		// the track's routes are made, where the user's solos reach it.
		if (soloed != 0 && (soloFlags & KPXChannel::kStoredSpreadSolo) == 0)
			channel->onParameterChanged (PDeviceNode::kSoloTag, 1);
		if (!touched)
			channel->clearTouched ();
	}
	// Inside a batch the edit is ended with the batch.
	if (channelBatches > 0)
		channelBatchStop = true;
	else if (processRoot)
		processRoot->resumeAllPending ();
	channel->addRef ();
	return static_cast<FObject*> (channel);
}

void KPXMixerDevice::beginChannelBatch (bool atFirstLend)
{
	if (channelBatches++ == 0)
		channelBatchStop = false;
	// One edit for the batch, owed as every channel's is: the root's
	// slicing of a long stop and its idle step may pay it too. At the first
	// lend the channel's own edit is it (an undo that brings no track back
	// faded the playback out and stood the engine still all the same).
	if (!atFirstLend && !channelBatchStop && processRoot)
	{
		processRoot->beginGraphEdit ();
		processRoot->markGraphChanged ();
		channelBatchStop = true;
	}
}

void KPXMixerDevice::endChannelBatch ()
{
	if (channelBatches > 0 && --channelBatches == 0 && std::exchange (channelBatchStop, false) && processRoot)
		processRoot->resumeAllPending ();
}

KPXChannel* KPXMixerDevice::createChannel (int32 number, int32 kind)
{
	String name;
	switch (kind)
	{
		case KPXChannel::kAudioChannel: name.format ("Audio %d", getAudioChannelCount () + 1); break;
		case KPXChannel::kGroupChannel: name.format ("Group %d", getGroupChannelCount () + 1); break;
		case KPXChannel::kSynthChannel: name.assign ("Synth"); break;
		case KPXChannel::kEffectChannel: name.format ("FX %d", getFxChannelCount () + 1); break;
		default: return nullptr;
	}
	if (processRoot)
		processRoot->beginGraphEdit ();
	KPXChannel* channel = nullptr;
	if (kind == KPXChannel::kAudioChannel)
		channel = new KPXAudioChannel (name.text16 (), nullptr, number, KPXChannelConfig::forKind (kind));
	else if (kind == KPXChannel::kGroupChannel)
		channel = new KPXGroupChannel (name.text16 (), nullptr, number);
	else if (kind == KPXChannel::kEffectChannel)
		channel = new KPXFxChannel (name.text16 (), nullptr, number);
	else
		channel = new KPXSynthChannel (name.text16 (), nullptr, number, "Synth");
	// The mixer takes over the creation reference.
	addChannel (channel, kInsertByOrder);
	if (kind == KPXChannel::kGroupChannel || kind == KPXChannel::kEffectChannel)
		routingTarget.notifyChanged (1);
	if (countAllChannels () == 1)
		channel->getSelectedValue ()->setValue (1);
	if (processRoot)
		processRoot->markGraphChanged ();
	return channel;
}

KPXChannelBatch::KPXChannelBatch (bool atFirstLend) : mixer (KPXMixerDevice::getInstance ())
{
	if (mixer)
	{
		mixer->addRef ();
		mixer->beginChannelBatch (atFirstLend);
	}
}

KPXChannelBatch::~KPXChannelBatch ()
{
	if (mixer)
	{
		mixer->endChannelBatch ();
		mixer->release ();
	}
}
