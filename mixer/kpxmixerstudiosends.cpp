// The mixer's studio-send operations: the foldback slots of its channels set
// for one studio or all of them at once (the control room's commands).
#include "mixer/kpxmixerdevice.h"

#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"

namespace
{
/** Calls visit (slot, channel) for the foldback slots the request names. */
template <class F> int32 mixerForStudioSends (KPXMixerDevice& mixer, int32 studioIndex, bool selectedOnly, F&& visit)
{
	int32 changed = 0;
	for (int32 i = 0; i < mixer.countAllChannels (); i++)
	{
		KPXChannel* channel = mixer.getChannel (i);
		ASlotFolder* folder = channel ? channel->getFoldbackFolder () : nullptr;
		if (!folder || (selectedOnly && channel->getSelectedValue ()->getValue () <= 0))
			continue;
		const int32 first = studioIndex < 0 ? 0 : studioIndex;
		const int32 last = studioIndex < 0 ? folder->count () - 1 : studioIndex;
		for (int32 n = first; n <= last; n++)
			if (ASlot* slot = folder->getSlot (n))
			{
				visit (*slot, *channel);
				changed++;
			}
	}
	return changed;
}
} // namespace

int32 KPXMixerDevice::enableStudioSends (int32 studioIndex, bool selectedOnly, bool on)
{
	return mixerForStudioSends (*this, studioIndex, selectedOnly, [on] (ASlot& slot, KPXChannel&) {
		slot.setOn (on);
		slot.changed (on ? ASlotChange::kSwitchedOn : ASlotChange::kSwitchedOff);
	});
}

int32 KPXMixerDevice::assignStudioSends (int32 studioIndex, bool selectedOnly, int32 what, int32 prePost, float level,
                                         float pan)
{
	if ((what & 7) == 0)
		return 0;
	return mixerForStudioSends (*this, studioIndex, selectedOnly, [=] (ASlot& slot, KPXChannel& channel) {
		if (what & 1)
			slot.setLevel (level < 0 ? channel.getVolumeValue ().getGain () : level);
		// A negative pan is the channel's own ("panner:panX"; centre without a panner).
		if (what & 2)
			if (UValue* sendPan = slot.getValueByPath ("panner:panX"))
			{
				UValue* own = pan < 0 ? channel.getValueByPath ("panner:panX") : nullptr;
				sendPan->setNormalizedAndNotify (pan >= 0 ? pan : own ? own->getNormalized () : 0.5f, true);
			}
		if (what & 4)
			if (UValue* position = slot.getValueByPath ("prePost"))
				position->setValueAndNotify (prePost != 0 ? 1 : 0);
		slot.changed (ASlotChange::kLevel);
	});
}
