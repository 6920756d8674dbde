/*
 * Sets up two kinds of export channel, both starting without an output bus. The plain one has
 * fixed routing at both ends; the other owns a group bus as its input and installs a downmix
 * operator in its control channel. That operator is held from construction until removeDownmix(),
 * which the destructor calls.
 */
#include "mixer/kpxexportchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessnode.h"
#include "mixer/kpxbusvalue.h"
#include "engine/operators/kpxopdownmix.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fstring.h"

DEFINE_ABSTRACT_FCLASS (KPXExportChannel, &KPXChannel::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KPXDownmixExportChannel, &KPXChannel::metaClass, 0);

//------------------------------------------------------------------------
// KPXExportChannel
//------------------------------------------------------------------------
KPXChannelConfig KPXExportChannel::exportRecord ()
{
	// Also the base for the downmix channel, which adds only the control channel flag; a change
	// here affects both.
	KPXChannelConfig record;
	record.eqPosition = KpxEditionFeatures::getValue ("kEqPosition");
	record.hasInputFilter = true;
	return record;
}

KPXExportChannel::KPXExportChannel (const char16* displayName, FNode* parent, int32 index)
: KPXChannel ("ExportChannel", displayName, parent, index)
{
	setKind (kExportChannel);
	setup (exportRecord ());
	inputBus.init (KPXBusValue::kFixedRouting, this);
	outputBus.init (KPXBusValue::kFixedRouting, this);
	setOutputBus (nullptr);
}

//------------------------------------------------------------------------
// KPXDownmixExportChannel
//------------------------------------------------------------------------
KPXDownmixExportChannel::KPXDownmixExportChannel (const char16* displayName, FNode* parent, int32 index,
                                                  const ASpeakerArrangement* target)
: KPXChannel ("DownmixExportChannel", displayName, parent, index)
{
	setKind (kExportChannel);
	KPXChannelConfig record = KPXExportChannel::exportRecord ();
	// Has to be set before setup() is handed the record.
	record.controlChannel = true;
	setup (record);
	inputBus.init (KPXBusValue::kGroupInput, this);
	if (auto bus = IPtr<KpxOpBus>::adopt (createOwnInputBus ()))
	{
		bus->setName (getDisplayName ());
		setOwnInputBus (bus.get ());
		replaceInputBus (bus.get ());
	}
	outputBus.init (KPXBusValue::kFixedRouting, this);
	setOutputBus (nullptr);
	// The reference from new belongs to this channel and is released in removeDownmix(), whether
	// or not the operator gets installed below.
	downmixOperator = new KpxOpDownmix (kDownmixOperatorName);
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	if (auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ()))
	{
		// Without a target the downmix goes to stereo.
		control->setDownmix (downmixOperator, target ? *target : stereo,
		                     KpxProcessControlChannel::kDownmixAfterPostSplitter);
		// Tells removeDownmix() that this object installed the downmix and has to take it out.
		downmixInstalled = true;
	}
}

KPXDownmixExportChannel::KPXDownmixExportChannel (const KPXDownmixExportChannel& other)
: KPXChannel (other), downmixOperator (other.downmixOperator)
{
	// The copy's own reference; the downmix stays the original's to remove.
	if (downmixOperator)
		downmixOperator->addRef ();
}

KPXDownmixExportChannel::~KPXDownmixExportChannel ()
{
	// Runs before the base class is destroyed, so the process channel can still be asked for.
	removeDownmix ();
}

void KPXDownmixExportChannel::removeDownmix ()
{
	// Takes the downmix out only where this object put it in and still owns the control channel.
	// The members are cleared afterwards, so a second call does nothing.
	if (downmixInstalled)
		if (auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ()))
			if (control->getOwner () == this)
				control->setDownmix (nullptr, ASpeakerArrangement (), KpxProcessControlChannel::kDownmixAfterPostSplitter);
	downmixInstalled = false;
	if (downmixOperator)
		downmixOperator->release ();
	downmixOperator = nullptr;
}

KpxOpBus* KPXDownmixExportChannel::createOwnInputBus ()
{
	return new KpxOpBus ("", KpxBusType::kGroup);
}

void KPXDownmixExportChannel::setSourceArrangement (const ASpeakerArrangement& arrangement)
{
	KpxOpBus* bus = getOwnInputBus ();
	if (!bus)
		return;
	// Keeps the bus alive through the edit and the replacement, even if the channel drops its own
	// reference meanwhile.
	IPtr<KpxOpBus> held = sharePtr (bus);
	KpxProcessRoot* root = beginEdit ();
	bus->applyArrangements (arrangement, arrangement);
	endEdit (root);
	replaceInputBus (bus);
}
