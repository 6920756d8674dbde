// The mixer's preview channel: opened for one owner at a time (the
// previewer), playing into the main output bus; an exclusive preview stops
// the transport and bypasses the main output channel's inserts and
// equaliser, whose states before are given back however the preview ends.
// Main thread.
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelstage.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "transport/tgtransport.h"

#include "devices/ports/pdevicenode.h"
#include "values/uvalue.h"

#include <utility>

namespace {

/** The main output channel's "bypass" values: its inserts folder's and its
 * equaliser's (null where it has none). */
UValue* previewInsertsBypass (KPXChannel* channel)
{
	ASlotFolder* folder = channel ? channel->getInsertFolder () : nullptr;
	return folder ? folder->getValueByPath ("bypass") : nullptr;
}

UValue* previewEqBypass (KPXChannel* channel)
{
	IKpxChannelStage* eq = channel ? channel->getStage (IKpxChannelStage::kEqualizer) : nullptr;
	PDeviceNode* device = eq ? eq->getStageDevice () : nullptr;
	return device ? device->getValueByPath ("bypass") : nullptr;
}

} // namespace

KPXPreviewAudioChannel* KPXMixerDevice::getPreviewChannel ()
{
	if (!previewChannel)
		previewChannel = adoptPtr (new KPXPreviewAudioChannel);
	return previewChannel.get ();
}

IKpxPreviewChannel* KPXMixerDevice::openPreview (CmObject* owner, bool exclusive)
{
	return startPreview (owner, exclusive);
}

IKpxPreviewChannel* KPXMixerDevice::getPreviewPlayer ()
{
	return getPreviewChannel ();
}

KPXPreviewAudioChannel* KPXMixerDevice::startPreview (CmObject* owner, bool exclusive)
{
	if (previewActive && previewOwner != owner)
		stopPreview (owner);
	TGTransport* transport = TGTransport::current ();
	if ((transport && transport->isRecording ()) || previewActive)
		return nullptr;
	KpxOpBus* main = getMainOutputBus ();
	if (!main)
		return nullptr;
	KPXPreviewAudioChannel* channel = getPreviewChannel ();
	if (!channel)
		return nullptr;
	if (exclusive && transport)
		transport->stop ();
	previewActive = true;
	previewOwner = owner;
	previewStopsOnStart = false;
	// The channel takes the main output's shape and plays into it.
	if (channel->getOutputBus () != main)
	{
		if (processRoot)
			processRoot->beginGraphEdit ();
		if (KpxConnectionArrangement* shape = main->getOutputBus (0))
			channel->setArrangement (shape->getArrangement ());
		channel->setOutputBus (main);
		if (processRoot)
		{
			processRoot->markGraphChanged ();
			processRoot->resumeAllPending ();
		}
	}
	// Exclusive: what the main output's inserts and equaliser would add is
	// left out while the preview plays; their states before are kept.
	previewInsertsWereBypassed = previewEqWasBypassed = true;
	previewBypassed = nullptr;
	if (exclusive)
		if (KPXChannel* output = findChannelByInputBus (main))
		{
			previewBypassed = output;
			if (UValue* bypass = previewInsertsBypass (output))
			{
				previewInsertsWereBypassed = bypass->getValue () != 0;
				bypass->setValueAndNotify (1);
			}
			if (UValue* bypass = previewEqBypass (output))
			{
				previewEqWasBypassed = bypass->getValue () != 0;
				bypass->setValueAndNotify (1);
			}
		}
	// Its input values show the channel it plays into.
	channel->bindInputValues ();
	channel->setPaused (false);
	return channel;
}

void KPXMixerDevice::restorePreviewBypass ()
{
	KPXChannel* output = std::exchange (previewBypassed, nullptr);
	if (!output || indexOfChannel (output) < 0)
		return;
	if (UValue* bypass = previewInsertsBypass (output); bypass && !previewInsertsWereBypassed)
		bypass->setValueAndNotify (0);
	if (UValue* bypass = previewEqBypass (output); bypass && !previewEqWasBypassed)
		bypass->setValueAndNotify (0);
	previewInsertsWereBypassed = previewEqWasBypassed = true;
}

void KPXMixerDevice::stopPreview (CmObject* owner)
{
	if (!previewActive)
		return;
	if (previewChannel)
	{
		previewChannel->setFeed (nullptr);
		previewChannel->setPaused (false);
	}
	previewActive = false;
	previewStopsOnStart = false;
	CmObject* previous = std::exchange (previewOwner, nullptr);
	if (previous && previous != owner)
		previous->updateFrom (this, 1);
	restorePreviewBypass ();
}

void KPXMixerDevice::closePreviewChannel ()
{
	if (previewActive)
		stopPreview (nullptr);
	previewChannel = nullptr;
}
