/*
 * Hosts one built-in effect for a mixer channel and keeps its operator in the channel's processing
 * chain. kpxMakeChannelStage builds the device and, if its plug-in loads, wraps it in a stage;
 * reshape then fits it to the channel's speaker arrangement and detach takes it out. Both change
 * the chain through place, inside a graph edit when a process root exists. The destructor does not
 * touch the chain, so detach has to come before it.
 */
#include "plugins/builtin/kpxchannelstage.h"

#include "plugins/builtin/kpxctrleq.h"
#include "plugins/builtin/kpxctrlinputfilter.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/onetimeprocedure.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "plugins/hosting/plugininstance.h"
#include "storage/fattributereader.h"
#include "storage/fattributewriter.h"
#include "values/uvalue.h"

DEFINE_ABSTRACT_FCLASS (KpxChannelStage, &CmObject::metaClass, 0);

KpxChannelStage::KpxChannelStage (KpxCtrlInternalEffect* device, int32 kind) : device (device), kind (kind) {}

KpxChannelStage::~KpxChannelStage ()
{
	if (device)
	{
		// Processing stops before the plug-in is unloaded, and the device is released last because
		// both calls still need it.
		device->stopProcessing ();
		device->unloadPlugin ();
		device->release ();
	}
}

tresult KpxChannelStage::queryInterface (const TUID iid, void** obj)
{
	if (IKpxChannelStage::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IKpxChannelStage*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

PDeviceNode* KpxChannelStage::getStageDevice ()
{
	return device;
}

bool KpxChannelStage::writeSettings (FAttributeWriter& writer, const char8* key)
{
	if (!device || !device->storesStraight ())
		return false;
	// Once opened, the entry is closed even when writing fails, so the writer's nesting stays
	// balanced.
	writer.beginSetEntry (key);
	const bool written = device->writeStoredEntries (writer);
	writer.end ();
	return written;
}

bool KpxChannelStage::readSettings (FAttributeReader& reader)
{
	return device && device->storesStraight () && device->readStoredEntries (reader);
}

void KpxChannelStage::place (KPXChannel& channel, KpxOperator* op)
{
	KpxProcessChannel* process = channel.getProcessChannel ();
	// A process channel owned by another channel is left alone, so a stage changes only its own
	// channel's chain. A null op empties the slot.
	if (!process || process->getOwner () != &channel)
		return;
	switch (kind)
	{
		case kInputFilter: process->setInputFilter (op); break;
		case kEqualizer: process->setEq (op); break;
		case kCompressor: process->setCompressor (op); break;
		default: break;
	}
}

void KpxChannelStage::reshape (KPXChannel& channel, const ASpeakerArrangement& arrangement)
{
	KpxOperator* op = device ? device->getProcessOperator () : nullptr;
	if (!op || !channel.getProcessChannel ())
		return;
	KpxProcessRoot* root = KPXChannel::getProcessRoot ();
	const ASpeakerArrangement* shape = op->getInputConnection (0);
	KpxProcessChannel* process = channel.getProcessChannel ();
	KpxOpPatcher* placed = kind == kInputFilter ? process->getInputFilterPatcher () : kind == kEqualizer ? process->getEqPatcher () : process->getCompressorPatcher ();
	// An unchanged arrangement is skipped only while the stage is placed; after a detach the same
	// arrangement must still put it back.
	if (placed && shape && shape->equals (arrangement))
		return;
	if (root)
		root->beginGraphEdit ();
	// Out of the chain while the processor takes the arrangement and its
	// set-up for the root's block, then back in its place; a channel
	// without input yet has its stage out of the chain.
	place (channel, nullptr);
	if (arrangement.countSpeakers () > 0)
	{
		if (KpxAudioComponent* component = device->getInstance ())
			component->setBusArrangement (arrangement, arrangement);
		op->applyArrangements (arrangement, arrangement);
		device->stopProcessing ();
		// Without a root, or while it has no block size or sample rate yet, the set-up falls back
		// to 4096 and 48000.
		device->prepareProcessing (root && root->getBlockSize () > 0 ? root->getBlockSize () : 4096,
		                           root && root->getSampleRate () > 0 ? root->getSampleRate () : 48000.0);
		place (channel, op);
	}
	if (root)
		root->markGraphChanged ();
}

void KpxChannelStage::detach (KPXChannel& channel)
{
	if (!channel.getProcessChannel ())
		return;
	KpxProcessRoot* root = KPXChannel::getProcessRoot ();
	if (root)
		root->beginGraphEdit ();
	place (channel, nullptr);
	if (root)
		root->markGraphChanged ();
}

IKpxChannelStage* kpxMakeChannelStage (KPXChannel& channel, int32 kind)
{
	IPtr<KpxCtrlInternalEffect> device;
	switch (kind)
	{
		case IKpxChannelStage::kInputFilter: device = adoptPtr<KpxCtrlInternalEffect> (new KpxCtrlInputFilter); break;
		case IKpxChannelStage::kEqualizer: device = adoptPtr<KpxCtrlInternalEffect> (new KpxCtrlEQ); break;
		case IKpxChannelStage::kCompressor: device = adoptPtr<KpxCtrlInternalEffect> (new KpxCtrlCompressor); break;
		default: return nullptr;
	}
	if (!device->isPluginLoaded () || !device->getProcessOperator ())
	{
		// The IPtr still owns the device here and releases it on return.
		device->unloadPlugin ();
		return nullptr; // the channel works without the stage
	}
	// A channel's compressor starts transparent: ratio 1 : 1.
	if (kind == IKpxChannelStage::kCompressor)
		if (UValue* ratio = device->getValueByPath ("Comp:Ratio"))
			ratio->setNormalizedAndNotify (0.0f, true);
	// detach passes the IPtr's reference to the stage, which releases it in its destructor.
	return new KpxChannelStage (device.detach (), kind);
}

namespace
{
OneTimeProcedure kpxChannelStagesHook (
    true,
    [] () {
	    setKpxChannelStageMaker (&kpxMakeChannelStage);
	    return true;
    },
    "KpxChannelStages", 50);
OneTimeProcedure kpxChannelStagesEnd (
    false,
    [] () {
	    setKpxChannelStageMaker (nullptr);
	    return true;
    },
    "KpxChannelStages", 50);
} // namespace
