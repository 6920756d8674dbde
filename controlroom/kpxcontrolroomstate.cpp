// The control room's stored forms: the attribute form written and read with
// the studio's device tree and the presets, the older binary form (read
// only) and the preset operations.
#include "controlroom/kpxcontrolroomdevice.h"

#include "controlroom/kpxcontrolroomchannel.h"
#include "controlroom/mixconvertcontroller.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fpresetlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fstream.h"

#include <limits>

namespace
{
// The new set is not released here, so the receiving attributes have to own it once it is added.
// The const_cast is there because storeAttributes is not a const method.
void controlRoomAddArrangement (FAttributes& attributes, const char8* key, const ASpeakerArrangement& arrangement)
{
	auto* set = new FAttributes;
	const_cast<ASpeakerArrangement&> (arrangement).storeAttributes (*set);
	attributes.addSubAttributes (key, set);
}
} // namespace

//------------------------------------------------------------------------
// The attribute form
//------------------------------------------------------------------------

bool KpxControlRoomDevice::storeAttributes (FAttributes& attributes)
{
	// The order of the writes is part of the format. Loading walks the "Input Arr" and "Channel"
	// entries one after another, so the room's entry has to come first in both lists.
	attributes.setInt ("ControlRoom Count", 1);
	if (KpxControlRoomChannel* room = getControlRoomChannel ())
	{
		ASpeakerArrangement input;
		room->getInputArrangement (input);
		controlRoomAddArrangement (attributes, "Input Arr", input);
		auto* set = new FAttributes;
		room->storeAttributes (*set);
		attributes.addSubAttributes ("Channel", set);
	}
	// External inputs, talkbacks, studios, phones and speaker sets: none in
	// this edition, their counts are written as 0.
	attributes.setInt ("ExternalReturn Count", countChannelsOfKind (kExternalInput));
	attributes.setInt ("Talkback Count", countChannelsOfKind (kTalkback));
	attributes.setInt ("Studio Count", countChannelsOfKind (kStudio));
	attributes.setInt ("Phones Count", countChannelsOfKind (kPhones));
	attributes.setInt ("SpeakerOut Exclusive Ports", exclusivePorts ? 1 : 0);
	// Without speaker presets the count is written as 0, even when speaker set channels exist, and
	// loading then makes no speaker sets.
	attributes.setInt ("SpeakerOut Count", hasSpeakerPresets ? countChannelsOfKind (kSpeakerSet) : 0);
	for (int32 preset : speakerPresets)
		attributes.addInt ("Last Preset", preset);
	if (mixConvert)
	{
		// The presets of the current input type are put away before the controller is stored, so
		// the set written below is taken after that step.
		mixConvert->storePresetsForType (mixConvert->getInputArrangement ().getType ());
		auto* set = new FAttributes;
		mixConvert->storeAttributes (*set);
		attributes.setObject ("InsertFolder", set, true);
	}
	return true;
}

// Reads one kind's run of stored channels. Arrangements and channels sit in separate lists shared
// by several kinds, so the kinds must be read in the order in which they are stored. Both index
// arguments carry on from one call to the next.
void KpxControlRoomDevice::readAttributeChannels (FAttributes& attributes, const char8* countKey, const char8* arrKey,
                                                  int32& arrIndex, int32& channelIndex, int32 kind,
                                                  const char16* name)
{
	int32 count = 0;
	if (!attributes.getInt32 (countKey, count) || count <= 0)
		return;
	// Every stored entry is passed over in order, also those of kinds the
	// device refuses, so the next kind reads its own entries. A count beyond
	// the lists reads nothing more.
	const int32 channels = attributes.countList ("Channel");
	// channelIndex counts across all kinds. With four stored channels, one already taken by the
	// room and a count of 5, the loop reads entries 1, 2 and 3 and stops at 4.
	for (int32 i = 0; i < count && channelIndex < channels; i++)
	{
		// Stereo stands in when the arrangement entry is missing, so the channel entry that
		// follows is still consumed and can still be used.
		ASpeakerArrangement arrangement;
		arrangement.setType (ASpeakerArrangement::kStereo);
		if (FAttributes* set = attributes.nextSubAttributes (arrKey))
		{
			arrangement.loadAttributes (*set);
			set->release ();
			arrIndex++;
		}
		// The pointer adopts the reference, so the set is released on each way out of this pass,
		// including the continue for a refused channel.
		IPtr<FAttributes> channelSet = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("Channel"));
		channelIndex++;
		int32 type = arrangement.getType ();
		if (kind == kControlRoom)
		{
			controlRoomArrangement.setValue (type);
			type = controlRoomArrangement.getValue ();
		}
		KPXChannel* channel = createChannel (kind, name, type);
		if (!channel)
			continue;
		if (channelSet)
			channel->loadAttributes (*channelSet);
		channel->getDisplayNameValue ()->notifyTarget ();
	}
}

// Replaces the whole device state. A stored "ControlRoomDevice" memory stream takes precedence and
// is read as the binary form. Otherwise the channels are removed, rebuilt kind by kind in stored
// order, and connected once they all exist.
bool KpxControlRoomDevice::loadAttributes (FAttributes& attributes)
{
	if (IPtr<CmObject> held = IPtr<CmObject>::adopt (attributes.getObject ("ControlRoomDevice", "FMemoryStream")))
	{
		auto* stream = static_cast<FMemoryStream*> (held.get ());
		stream->rewind ();
		FSimpleArchive archive (stream, false);
		readBinary (archive);
		return true;
	}
	{
		// The scope closes this graph edit once the old channels are gone, before the first new
		// one is created.
		GraphEdit edit (KPXChannel::getProcessRoot ());
		removeAllChannels (true);
		if (mixConvert)
			mixConvert->clearSlots ();
	}
	// The nextSubAttributes calls below continue from where a cursor stands, so a set that was
	// read before has to start again at its first entries.
	attributes.resetCursors ();
	loadingAttributes = true;
	int32 arrIndex = 0;
	int32 channelIndex = 0;
	int32 rooms = 0;
	if (attributes.getInt32 ("ControlRoom Count", rooms) && rooms > 0)
	{
		// At most one control room: further stored ones are passed over.
		ASpeakerArrangement arrangement;
		arrangement.setType (ASpeakerArrangement::kStereo);
		if (FAttributes* set = attributes.nextSubAttributes ("Input Arr"))
		{
			arrangement.loadAttributes (*set);
			set->release ();
			arrIndex++;
		}
		IPtr<FAttributes> channelSet = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("Channel"));
		channelIndex++;
		controlRoomArrangement.setValue (arrangement.getType ());
		// The flag is lowered around the creation, so createChannel runs with it off for the room
		// just as it does for the other kinds further down.
		loadingAttributes = false;
		KPXChannel* room = createChannel (kControlRoom, u"Control Room", controlRoomArrangement.getValue ());
		loadingAttributes = true;
		if (room && channelSet)
			room->loadAttributes (*channelSet);
		if (room)
			room->getDisplayNameValue ()->notifyTarget ();
	}
	loadingAttributes = false;
	readAttributeChannels (attributes, "ExternalReturn Count", "Input Arr", arrIndex, channelIndex, kExternalInput,
	                       u"Ext.");
	readAttributeChannels (attributes, "Talkback Count", "Input Arr", arrIndex, channelIndex, kTalkback, u"TB");
	readAttributeChannels (attributes, "Studio Count", "Output Arr", arrIndex, channelIndex, kStudio, u"Studio");
	readAttributeChannels (attributes, "Phones Count", "Output Arr", arrIndex, channelIndex, kPhones, u"Phones");
	// A missing key leaves exclusivePorts as it was; a stored 0 or negative number switches it
	// off.
	int32 exclusive = 0;
	if (attributes.getInt32 ("SpeakerOut Exclusive Ports", exclusive))
		exclusivePorts = exclusive > 0;
	readAttributeChannels (attributes, "SpeakerOut Count", "Input Arr", arrIndex, channelIndex, kSpeakerSet, u"Mon.");
	connectChannels ();
	if (mixConvert)
	{
		ASpeakerArrangement stereo;
		stereo.setType (ASpeakerArrangement::kStereo);
		// The reference is set to stereo before the stored presets are loaded, as the binary form
		// also does with its older preset block. Without a stored folder the slots stay as
		// clearSlots left them.
		mixConvert->setReferenceArrangement (stereo);
		if (FAttributes* folder = attributes.getSubAttributes ("InsertFolder"))
			mixConvert->loadAttributes (*folder);
	}
	if (KpxControlRoomChannel* room = getControlRoomChannel ())
	{
		room->updateProcessing ();
		room->updateOutputGain ();
		room->applySources ();
	}
	notifyChanged ();
	return true;
}

//------------------------------------------------------------------------
// The older binary form
//------------------------------------------------------------------------

bool KpxControlRoomDevice::load (FArchive& archive)
{
	return readBinary (archive);
}

// Reads one channel: its arrangement, its own data and, when preset is 0 or more, one trailing
// number that is read just to move past it. False means the position can no longer be relied on,
// so the caller stops reading channels.
bool KpxControlRoomDevice::readBinaryChannel (FArchive& archive, int32 kind, const char16* name, int32 end,
                                              int32 preset)
{
	FStream* stream = archive.getStream ();
	ASpeakerArrangement arrangement;
	if (!arrangement.load (archive) || stream->tell () > end)
		return false;
	int32 type = arrangement.getType ();
	// Talkback and phones become stereo whatever was stored. A studio does so only above two
	// speakers: one stored with six turns stereo, one with a single speaker keeps its type.
	if (kind == kTalkback || kind == kPhones)
		type = ASpeakerArrangement::kStereo;
	else if (kind == kStudio && arrangement.countSpeakers () > 2)
		type = ASpeakerArrangement::kStereo;
	KPXChannel* channel = createChannel (kind, name, type);
	// A kind the device refuses ends the read of the block: what follows
	// belongs to a channel that cannot be read without it.
	if (!channel)
		return false;
	if (!channel->load (archive) || stream->tell () > end)
		return false;
	channel->getDisplayNameValue ()->notifyTarget ();
	if (preset >= 0)
	{
		int32 number = 0;
		if (!stream->readInt32 (number))
			return false;
	}
	return true;
}

// The block is a number that is ignored, a size, six sections of a count followed by that many
// channels, and a flag with optional downmix presets. The old channels are removed before the size
// is checked, so a bad header leaves the device without them.
bool KpxControlRoomDevice::readBinary (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	loadingBinary = true;
	{
		GraphEdit edit (KPXChannel::getProcessRoot ());
		removeAllChannels (true);
	}
	if (mixConvert)
		mixConvert->clearSlots ();
	int32 unused = 0;
	int32 size = 0;
	if (!stream->readInt32 (unused) || !stream->readInt32 (size) || size <= 0)
	{
		loadingBinary = false;
		return false;
	}
	// The block's end, capped to the stream: every count and channel is
	// read inside it, and reading goes on after it whatever was consumed.
	const int64 start = stream->tell ();
	const int64 total = stream->seek (0, 2);
	stream->seek (start, 0);
	// With start 8, size 100 and a stream of 60 bytes, the sum 108 is cut to 60. The sum is formed
	// in 64 bits, so a large size cannot wrap.
	const int64 end64 = std::min<int64> (start + size, total);
	const int32 end = static_cast<int32> (std::min<int64> (end64, std::numeric_limits<int32>::max ()));
	struct Kind
	{
		int32 kind;
		const char16* name;
		// The table follows the order of the sections in the stream, so its rows must not be
		// rearranged.
		bool withPreset;
	} kinds[] = {{kControlRoom, u"Control Room", false}, {kExternalInput, u"Ext.", false},
	             {kTalkback, u"TB", false},             {kStudio, u"Studio", false},
	             {kPhones, u"Phones", false},           {kSpeakerSet, u"Mon.", true}};
	bool ok = true;
	for (const Kind& kind : kinds)
	{
		int32 count = 0;
		// The four bytes of the count must fit before the end: at position 57 with end 60, 61 is
		// too far and reading stops. A negative count passes but runs the channel loop zero times.
		if (!ok || stream->tell () + 4 > end || !stream->readInt32 (count))
		{
			ok = false;
			break;
		}
		for (int32 i = 0; ok && i < count; i++)
			ok = readBinaryChannel (archive, kind.kind, kind.name, end, kind.withPreset ? 0 : -1);
	}
	// The downmix controller's older block (when flagged), read against a
	// stereo reference; then the rest of the block is skipped.
	int32 flag = 0;
	if (ok && stream->tell () + 4 <= end && stream->readInt32 (flag) && flag != 0 && mixConvert)
	{
		ASpeakerArrangement stereo;
		stereo.setType (ASpeakerArrangement::kStereo);
		mixConvert->readLegacyPresets (archive, &stereo);
	}
	// This also runs after a broken section. Channels made up to then are kept, connected and
	// announced, and the caller goes on behind the block.
	stream->seek (end64, 0);
	loadingBinary = false;
	connectChannels ();
	if (KpxControlRoomChannel* room = getControlRoomChannel ())
	{
		room->updateOutputGain ();
		room->applySources ();
	}
	notifyChanged ();
	return true;
}

//------------------------------------------------------------------------
// Presets
//------------------------------------------------------------------------

FAttributes* KpxControlRoomDevice::createPresetAttributes (CmObject* object)
{
	if (!object)
		return nullptr;
	// The message goes out before the object is stored, so whatever its receivers change is still
	// part of the preset. The returned set was made with new and belongs to the caller.
	object->notifyChanged (1021);
	auto* data = new FAttributes;
	object->storeAttributes (*data);
	data->makeOwnedCopies ();
	return data;
}

// Accepts either form of preset, a memory stream in the binary form or an attribute set, and
// rewinds it first so that the same preset can be restored repeatedly. Data of another class
// counts as a failure.
bool KpxControlRoomDevice::restorePreset (CmObject* object, CmObject* data)
{
	bool ok = false;
	if (object && data)
	{
		if (auto* stream = FCast<FMemoryStream> (data))
		{
			stream->rewind ();
			FSimpleArchive archive (stream, false);
			ok = object->load (archive);
		}
		else if (auto* attributes = FCast<FAttributes> (data))
		{
			attributes->resetCursors ();
			ok = object->loadAttributes (*attributes);
		}
	}
	if (ok)
	{
		object->notifyChanged ();
		// The loop ends at the first index without a channel. The two selections below return to 0
		// whether or not the restore worked.
		for (int32 i = 0; KPXChannel* channel = getChannelInOrder (i); i++)
			channel->updateProcessing ();
	}
	returnSelect.setValueAndNotify (0);
	outputSelect.setValueAndNotify (0);
	return ok;
}
