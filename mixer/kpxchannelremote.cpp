// The channel's remote parameter map and automation targets: which tag of
// which device a remote control's parameter number or an automation track's
// tag reaches. Main thread.
#include "mixer/kpxchannel.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelstage.h"
#include "storage/rifffile.h"
#include "transport/solo/psolomanager.h"
#include "components/hostbehaviour.h"
#include "values/uvalue.h"


#include <cstdio>

namespace {

constexpr int32 fourCharCode (const char (&code)[5]) { return RiffFile::fourCC (code); }

constexpr int32 kVolumeTag = 1025;
constexpr int32 kMuteTag = 1027;
constexpr int32 kUnmapped = -2;
/** Insert slots a remote number addresses. */
constexpr int32 kRemoteInsertSlots = 16;

/** The tag of a device's value by its path; -1 without one. */
int32 tagOf (PDeviceNode* device, const char8* path)
{
	UValue* value = device ? device->getValueByPath (path) : nullptr;
	return value ? value->getTag () : -1;
}

PDeviceNode* slotDevice (ASlotFolder* folder, int32 index)
{
	ASlot* slot = folder ? folder->getSlot (index) : nullptr;
	return slot ? slot->getSlotDevice () : nullptr;
}

} // namespace

bool KPXChannel::mapRemoteParameter (int32 number, int32& tag, PDeviceNode*& target) const
{
	tag = -1;
	target = nullptr;
	auto* self = const_cast<KPXChannel*> (this);
	auto answer = [&] (int32 t, PDeviceNode* device) {
		tag = t;
		target = device;
		return true;
	};
	if (number == kVolumeTag || number == 5007)
		return answer (kVolumeTag, self);
	if (number == kMuteTag)
		return answer (kMuteTag, self);

	IKpxChannelStage* filter = getStage (IKpxChannelStage::kInputFilter);
	if (PDeviceNode* device = filter ? filter->getStageDevice () : nullptr)
	{
		if (number == 4099)
			return answer (tagOf (device, "inputGain"), device);
		if (number == 4100)
			return answer (tagOf (device, "inputPhase"), device);
	}

	if (auto* pan = FCast<PDeviceNode> (getPannerDevice ()))
	{
		if (number == fourCharCode ("PAN1"))
			return answer (4202, pan);
		if (number == 1026)
			return answer (4201, pan);
		if (number >= 1066 && number <= 1098)
			return answer (number + 3137, pan);
	}

	IKpxChannelStage* eq = getStage (IKpxChannelStage::kEqualizer);
	if (PDeviceNode* device = eq ? eq->getStageDevice () : nullptr)
	{
		char path[32] = {};
		if (number == fourCharCode ("EQE0"))
			std::snprintf (path, sizeof path, "bypass");
		const struct
		{
			char code[5];
			const char8* key;
		} bands[] = {{"EQO0", "on"}, {"EQF0", "freq"}, {"EQQ0", "q"}, {"EQG0", "gain"}};
		for (const auto& band : bands)
			for (int32 b = 0; b < 4; b++)
				if (number == fourCharCode (band.code) + b)
					std::snprintf (path, sizeof path, "band%d:%s", int (b + 1), band.key);
		if (path[0])
		{
			// An equaliser name it does not know lets the search go on.
			const int32 found = tagOf (device, path);
			if (found >= 0)
				return answer (found, device);
		}
	}

	if (ASlotFolder* sends = getSendFolder ())
	{
		if (number == 1058)
		{
			tag = kUnmapped;
			return false;
		}
		const struct
		{
			char code[5];
			int32 tag;
		} rows[] = {{"FXO0", 4096}, {"FXP0", 4098}, {"FXG0", 4097}};
		for (const auto& row : rows)
		{
			const int32 s = number - fourCharCode (row.code);
			if (s >= 0 && s < 8)
				if (ASlot* slot = sends->getSlot (s))
					return answer (row.tag, slot);
		}
	}

	if (ASlotFolder* inserts = getInsertFolder ())
	{
		auto pluginTag = [] (int32 p) { return p == 0 ? 4100 : 4200 + p; };
		if (number >= 1098 && number < 1098 + 256 * kRemoteInsertSlots)
			if (PDeviceNode* device = slotDevice (inserts, (number - 1098) / 256))
				return answer (pluginTag ((number - 1098) % 256), device);
		if (number >= 6000 && number <= 6000 + 4096)
			if (PDeviceNode* device = slotDevice (inserts, (number - 6000) / 256))
				return answer (pluginTag ((number - 6000) % 256), device);
		const int32 kind = (number >> 16) & 0x3F;
		if (number >= 0 && (kind == 20 || kind == 21))
			if (PDeviceNode* device = slotDevice (inserts, number >> 22))
				return answer (kind == 21 ? 4100 : (number & 0xFFFF) + 4201, device);
	}

	if (number >= fourCharCode ("MVL0") && number < fourCharCode ("MVL0") + 128)
		tag = kUnmapped;
	return false;
}

bool KPXChannel::findAutomationTarget (int32 tag, PDeviceNode*& target) const
{
	target = nullptr;
	// The panner's positions are the panner's.
	if (auto* pan = FCast<PDeviceNode> (getPannerDevice ()); pan && tag >= 4201 && tag <= 4235)
	{
		target = pan;
		return true;
	}
	if (tag == kVolumeTag || tag == kMuteTag)
	{
		target = const_cast<KPXChannel*> (this);
		return true;
	}
	return false;
}

namespace {

/** Parameter reactions under way (main thread; a nested one returns at once). */
int32 parameterReactions = 0;
/** Refusals told so far (process-wide, tests). */
int32 refusalsTold = 0;

constexpr int32 kInputBusTag = 4101;
constexpr int32 kOutputBusTag = 4102;
constexpr int32 kRefusalToldMilliseconds = 8000;

} // namespace

std::u16string KPXChannel::describeInputChangeRefused (const String& channel)
{
	std::u16string words = u"The input of \u201C";
	words += channel.text16 ();
	words += u"\u201D was not changed: inputs stay as they are while recording.";
	return words;
}

int32 KPXChannel::countInputChangeRefusalsTold ()
{
	return refusalsTold;
}

bool KPXChannel::refuseInputChange ()
{
	if (KpxDeck* deck = KpxDeck::getInstance (); !deck || !deck->isRecording ())
	{
		inputRefusalTold = false;
		return false;
	}
	// Dropped, never silently: the user hears why once a recording.
	if (!inputRefusalTold)
	{
		inputRefusalTold = true;
		refusalsTold++;
		const std::u16string words = describeInputChangeRefused (getDisplayName ());
		tellHostTransient (words.c_str (), kRefusalToldMilliseconds);
	}
	return true;
}

bool KPXChannel::setParameterValueNotify (int32 tag, float normalized)
{
	// The node's setter announces the new value, and the channel's routing
	// follows the announcement: the rule of the parameter path is asked
	// first, so an input change from a remote while recording is dropped
	// (and told) before the value moves.
	if (tag == kInputBusTag && refuseInputChange ())
		return false;
	return PMixerChannel::setParameterValueNotify (tag, normalized);
}

bool KPXChannel::onParameterChanged (int32 tag, int32 value)
{
	if (parameterReactions > 0)
		return true;
	struct Guard
	{
		Guard () { parameterReactions++; }
		~Guard () { parameterReactions--; }
	} guard;
	switch (tag)
	{
	case kInputBusTag:
		if (refuseInputChange ())
			return false;
		if (inputBus.getValue () != value)
			inputBus.setValueAndNotify (value);
		return true;
	case kOutputBusTag:
		if (outputBus.getValue () != value)
			outputBus.setValueAndNotify (value);
		return true;
	case kVuSelectTag:
		vuSelect.setValue (value);
		applyMeterSelect ();
		return true;
	case kNameTag:
		// A group's or an effect return's input bus is called as the channel.
		if (kind == kGroupChannel || kind == kEffectChannel)
			if (KpxOpBus* bus = getInputBus ())
				bus->setName (getDisplayName ());
		propagateName ();
		notifyChanged ();
		setTouched ();
		return true;
	case kVolumeTag:
		applyParameterBlock ();
		updateDirectMonitoring ();
		// A dragged fader keeps its peak; a jump starts it again.
		if (!volume.isEditing ())
			resetMeters (false, true);
		setTouched ();
		return true;
	case kMuteTag:
	case kSoloTag:
	{
		UValue& changed = tag == kMuteTag ? static_cast<UValue&> (mute) : static_cast<UValue&> (solo);
		changed.setValue (value != 0 ? 1 : 0);
		PSoloManager* manager = PSoloManager::instance ();
		if (tag == kSoloTag && isSoloDefeated ())
			solo.setValue (0); // a defeated channel does not solo
		else if (manager && manager->isKnown (this))
			soloValueChanged (&changed, *manager);
		applyParameterBlock ();
		updateDirectMonitoring ();
		setTouched ();
		return true;
	}
	case kMonitorTag:
	case kMonitorModeTag:
		setMonitoring (value > 0);
		setTouched ();
		return true;
	case kClipTag:
		resetMeters (true, true);
		return true;
	case kPanLinkTag:
		setLinkedPanner (value != 0);
		return true;
	default:
		return false;
	}
}
