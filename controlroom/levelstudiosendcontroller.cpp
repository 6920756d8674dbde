/*
 * Snapshots the chosen sends with their gains at construction, then writes new gains whenever one
 * of its values changes. The level values and the mode report to updateFrom by tag; updateFrom
 * works out each gain and hands it to setGain, which writes the slot and announces the change. The
 * snapshot is not rewritten afterwards, so relative moves start from the collected gains and
 * restoreLevels can return to them at any point.
 */
#include "controlroom/levelstudiosendcontroller.h"

#include "controlroom/kpxcontrolroomdevice.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "core/classfactory.h"

#include <cmath>
#include <cstring>

MetaClass LevelStudioSendController::metaClass (
    "LevelStudioSendController",
    [] () -> FUnknown* { return static_cast<CmObject*> (new LevelStudioSendController); }, nullptr,
    &FController::metaClass, 0);

namespace
{
/** The lowest gain a relative move keeps (-100 dB); below it a send is silent. */
constexpr float kLevelStudioSendFloor = 0.00001f;
constexpr int32 kLevelStudioSendLevelTag = 0;
constexpr int32 kLevelStudioSendModeTag = 1;
} // namespace

LevelStudioSendController::LevelStudioSendController (int32 studioIndex, bool selectedOnly) : volRel (-96.f, 48.f, 0.f)
{
	bind ();
	relativeMode.setValue (1);
	volume.setSource (&volRel);
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxControlRoomDevice* room = KpxControlRoomDevice::instance ();
	// A given index makes the count 1, so index 2 visits slot 2 alone; -1 starts at slot 0 and
	// visits one slot per studio channel.
	const int32 studios = studioIndex < 0 ? (room ? room->countChannelsOfKind (KpxControlRoomDevice::kStudio) : 0) : 1;
	const int32 first = studioIndex < 0 ? 0 : studioIndex;
	for (int32 i = 0; mixer && i < mixer->countAllChannels (); i++)
	{
		KPXChannel* channel = mixer->getChannel (i);
		ASlotFolder* folder = channel ? channel->getFoldbackFolder () : nullptr;
		if (!folder || (selectedOnly && channel->getSelectedValue ()->getValue () <= 0))
			continue;
		// Without studio channels every send of the channel counts (this
		// edition makes none).
		const int32 count = studioIndex < 0 && studios == 0 ? folder->count () : studios;
		for (int32 j = 0; j < count; j++)
			if (ASlot* slot = folder->getSlot (first + j))
				sends.push_back (Send {IPtr<KPXChannel>::share (channel), first + j, slot->getLevel ()});
	}
}

LevelStudioSendController::LevelStudioSendController (const LevelStudioSendController& other)
: FController (other), volAbs (other.volAbs), volRel (other.volRel), sends (other.sends)
{
	bind ();
	relativeMode.setValue (const_cast<UValue&> (other.relativeMode).getValue ());
	// The proxy has to follow this copy's own values, not those of the controller it was copied
	// from, which may go first.
	volume.setSource (relativeMode.getValue () >= 1 ? static_cast<UValue*> (&volRel) : &volAbs);
}

LevelStudioSendController::~LevelStudioSendController ()
{
	volume.setSource ((UValue*)nullptr);
}

void LevelStudioSendController::bind ()
{
	// Both level values share one tag: updateFrom treats either change alike and lets the mode
	// decide which value counts.
	volAbs.setTarget (this, kLevelStudioSendLevelTag, false);
	relativeMode.setTarget (this, kLevelStudioSendModeTag, false);
	volRel.setTarget (this, kLevelStudioSendLevelTag, false);
	volRel.setPrecision (2);
}

UValue* LevelStudioSendController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "volAbs") == 0)
		return &volAbs;
	if (std::strcmp (name, "RelativMode") == 0)
		return &relativeMode;
	if (std::strcmp (name, "volRel") == 0)
		return &volRel;
	if (std::strcmp (name, "volume") == 0)
		return &volume;
	return nullptr;
}

// Reads the live gain, not the collected one; an index out of range or a slot that is gone gives
// 0.
float LevelStudioSendController::getSendGain (int32 index) const
{
	if (index < 0 || index >= countSends ())
		return 0.f;
	const Send& send = sends[static_cast<size_t> (index)];
	ASlotFolder* folder = send.channel->getFoldbackFolder ();
	ASlot* slot = folder ? folder->getSlot (send.slot) : nullptr;
	return slot ? slot->getLevel () : 0.f;
}

void LevelStudioSendController::setGain (const Send& send, float gain)
{
	// The channel is held: its folder is there even when the mixer let it go.
	if (ASlotFolder* folder = send.channel->getFoldbackFolder ())
		if (ASlot* slot = folder->getSlot (send.slot))
		{
			slot->setLevel (gain);
			slot->changed (ASlotChange::kLevel);
		}
}

void LevelStudioSendController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || message != UValueFlags::kValueChanged ||
	    (value->getTag () != kLevelStudioSendLevelTag && value->getTag () != kLevelStudioSendModeTag))
	{
		FController::updateFrom (sender, message);
		return;
	}
	// A change of the mode alone also gets here, so switching it rewrites the sends at once from
	// the other value.
	const bool absolute = relativeMode.getValue () < 1;
	volume.setSource (absolute ? static_cast<UValue*> (&volAbs) : &volRel);
	if (absolute)
	{
		const float gain = volAbs.getGain ();
		for (const Send& send : sends)
			setGain (send, gain);
		return;
	}
	// Decibels to a gain factor: -6.0206 * 0.05 is -0.30103, and 10 to that power is about 0.5.
	const float factor = static_cast<float> (std::pow (10.0, volRel.getFloat () * 0.05));
	for (const Send& send : sends)
	{
		// Starting from gainBefore keeps moves from adding up: +6 dB followed by +3 dB ends at +3
		// dB over the collected gain. A silent send starts from the floor, since no factor could
		// lift a 0.
		float gain = send.gainBefore < kLevelStudioSendFloor ? factor * kLevelStudioSendFloor : factor * send.gainBefore;
		if (gain < kLevelStudioSendFloor)
			gain = 0.f;
		setGain (send, gain);
	}
}

// Writes only the slots; the level values and the mode stay as they are.
void LevelStudioSendController::restoreLevels ()
{
	for (const Send& send : sends)
		setGain (send, send.gainBefore);
}
