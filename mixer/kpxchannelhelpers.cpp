// The mixer channel's helpers for routing code, the mixer and the control
// room: kind names and colours, the channels a bus feeds, the default output
// bus, whether the channel's processing is inactive, its name to its parts.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "ui/graphics/ucolor.h"

#include <algorithm>

namespace
{
struct KpxChannelKindLook
{
	int32 kind;
	const char8* text;
	uint32 argb;
};
constexpr KpxChannelKindLook kKpxChannelKindLooks[] = {
    {KPXChannel::kAudioChannel, "Audio", 0xFF8C8C8C},         {KPXChannel::kGroupChannel, "Group Channel", 0xFF3C3CF0},
    {KPXChannel::kSynthChannel, "Instrument", 0xFFFFA500},    {KPXChannel::kTetherChannel, "Tether", 0xFFFFD564},
    {KPXChannel::kEffectChannel, "FX Channel", 0xFFF014F0},   {KPXChannel::kInputChannel, "Input", 0xFFF03232},
    {KPXChannel::kOutputChannel, "Output", 0xFF00B400},
};
// Stands in for any kind the table lacks, 0 included; its grey equals the audio channel's, so only
// the text tells the two apart.
constexpr KpxChannelKindLook kKpxChannelUnknownLook {0, "Unknown", 0xFF8C8C8C};

// Returns a reference into constant tables, so it stays valid for the whole run and is never null.
const KpxChannelKindLook& kpxChannelLookOf (int32 kind)
{
	for (const KpxChannelKindLook& look : kKpxChannelKindLooks)
		if (look.kind == kind)
			return look;
	return kKpxChannelUnknownLook;
}

/** The bus is the target or one of its child buses. */
bool kpxChannelBusHolds (const KpxOpBus* holder, const KpxOpBus* bus)
{
	if (!holder || !bus)
		return false;
	if (holder == bus)
		return true;
	// Looks one level down only: a child of a child bus is not found.
	for (int32 i = 0; i < holder->getChildBusCount (); i++)
		if (holder->getChildBus (i) == bus)
			return true;
	return false;
}

// A slot counts when it is on and either has no patcher or has an effect operator loaded. One that
// is on with a patcher but no effect does not count, and a null folder is inactive.
bool kpxChannelFolderActive (const ASlotFolder* folder)
{
	for (int32 i = 0; folder && i < folder->count (); i++)
		if (ASlot* slot = folder->getSlot (i))
			if (slot->isOn () && (slot->getPatcher () == nullptr || slot->getEffectOperator () != nullptr))
				return true;
	return false;
}
} // namespace

void KPXChannel::getKindNameOf (String& text, int32 kind)
{
	text.assign (getTranslatedLiteral (kpxChannelLookOf (kind).text));
}

void KPXChannel::getKindName (String& text, int32 kindOrZero) const
{
	getKindNameOf (text, kindOrZero == 0 ? kind : kindOrZero);
}

// The reference points to one shared colour that the next call overwrites, so copy it before
// asking for a second channel. A null channel gives the unknown look.
const UColor& KPXChannel::getKindColour (const KPXChannel* channel)
{
	static UColor shared;
	shared.setARGB (kpxChannelLookOf (channel ? channel->getKind () : 0).argb);
	return shared;
}

// Appends to the list without clearing it and skips channels already there, so calls for several
// buses can gather into one list. True means only that a bus was given, not that a channel was
// found.
bool KPXChannel::collectChannelsFedBy (const KpxOpBus* bus, std::vector<KPXChannel*>& list)
{
	if (!bus)
		return false;
	if (KPXMixerDevice* owner = KPXMixerDevice::getInstance ())
		for (int32 i = 0; i < owner->countAllChannels (); i++)
			if (KPXChannel* channel = owner->getChannel (i); channel && kpxChannelBusHolds (channel->getInputBus (), bus))
				if (std::find (list.begin (), list.end (), channel) == list.end ())
					list.push_back (channel);
	return true;
}

// Without a mixer or a main output bus it returns false and leaves the current choice alone.
bool KPXChannel::assignDefaultOutputBus ()
{
	KPXMixerDevice* owner = mixer ();
	KpxOpBus* bus = owner ? owner->getMainOutputBus () : nullptr;
	if (!bus)
		return false;
	ProgramRoutingScope routing; // the program's default, not the user's choice
	outputBus.setValueAndNotify (bus->getBusId ());
	return true;
}

void KPXChannel::reapplyOutputBus ()
{
	if (KpxOpBus* bus = getOutputBus ())
	{
		// The extra reference keeps the bus alive through setOutputBus, even if the channel drops
		// its own hold on it there.
		IPtr<KpxOpBus> keep = IPtr<KpxOpBus>::share (bus);
		setOutputBus (bus);
	}
}

// One active slot in these four folders is enough to return false. The output folder is not
// consulted, although propagateName does include it.
bool KPXChannel::isProcessingInactive () const
{
	for (const ASlotFolder* folder : {insertFolder, sendFolder, foldbackFolder, directRoutingFolder})
		if (kpxChannelFolderActive (folder))
			return false;
	return true;
}

void KPXChannel::propagateName ()
{
	for (ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder, directRoutingFolder})
		if (folder)
		{
			// Each folder gets the display name twice, as channel name and as owner name; a later
			// rename reaches the folders only when this runs again.
			const String name (const_cast<KPXChannel*> (this)->getDisplayName ());
			folder->setChannelName (name);
			folder->setOwnerName (name);
		}
}
