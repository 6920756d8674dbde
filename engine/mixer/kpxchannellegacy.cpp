// The older binary channel record (versions up to 0x5FFFFFFF): name, volume,
// pan, solo, mode word, sends, equaliser, compressor, inserts and the later
// additions, read into the channel; the sends' destinations wait until every
// bus exists (restoreLegacyRouting).
//
// Counts and sizes come from outside bytes, so every one is bounded: send
// records past eight are read and dropped (the design read eight and left
// the rest in the stream, which then fell out of step), an equaliser band
// count beyond the stream ends the block, an insert's slot number outside
// the folder leaves the slot alone and its state size is capped to what
// the stream still holds. An input bus without speakers is made mono first.
//
// readStoredBusArrangement reads only the arrangement of a current record's
// stored bus (for instrument slots that rebuild their output channels).
//
// Threads: main thread.
#include "engine/mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/mixer/aslotfolder.h"
#include "engine/mixer/ikpxslotdevice.h"
#include "engine/mixer/kpxbusvalue.h"
#include "engine/mixer/kpxmixerdevice.h"

#include "audio/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr int32 kLegacySendLimit = 8;
constexpr int32 kLegacyLaterAdditions = 0x54320000;
constexpr int32 kLegacyInsertExtension = 0x49734D69;
/** One stored equaliser band: on, type, gain (int32), frequency (float32),
 * q (int32), two float32. */
constexpr int64 kLegacyEqBandBytes = 28;

/** The bytes the stream still holds after its position. */
int64 kpxLegacyRemaining (FStream* stream)
{
	const int64 here = stream->tell ();
	const int64 end = stream->seek (0, 2);
	stream->seek (here, 0);
	return std::max<int64> (end - here, 0);
}

/** Moves past count bytes, capped to the stream's end; false when it ran out. */
bool kpxLegacySkip (FStream* stream, int64 count)
{
	const int64 remaining = kpxLegacyRemaining (stream);
	stream->seek (std::min (std::max<int64> (count, 0), remaining), 1);
	return count <= remaining;
}

/** A zero-terminated 8-bit text (at most 1024 bytes are kept). */
bool kpxLegacyReadText (FStream* stream, std::string& out)
{
	out.clear ();
	char c = 0;
	while (stream->readInt8 (c))
	{
		if (c == 0)
			return true;
		if (out.size () < 1024)
			out.push_back (c);
	}
	return false;
}

} // namespace

bool KPXChannel::loadChannelRecord (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0;
	if (!stream || !stream->readInt32 (version))
		return false;
	// The current record is the channel's own form (not read here).
	if (version > kLegacyRecordLimit)
		return false;
	legacyConversionPending = true;
	return readLegacyRecord (archive, version);
}

bool KPXChannel::readLegacyRecord (FArchive& archive, int32 version)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	LoadingScope loading;

	// An input bus without speakers becomes mono and is installed again.
	if (auto bus = sharePtr (getInputBus ()))
		if (const ASpeakerArrangement* shape = bus->getOutputConnection (0); !shape || shape->countSpeakers () == 0)
		{
			ASpeakerArrangement mono (ASpeakerArrangement::kMonoType);
			bus->applyArrangements (mono, mono);
			replaceInputBus (bus.get ());
		}

	// 1 to 6: name, volume, pan, solo, mode word.
	String name;
	if (readStringFromArchive (name, archive))
		setDisplayName (name.text16 ());
	volume.load (archive);
	int32 pan[2] = {0, 0};
	stream->readInt32 (pan[0]);
	stream->readInt32 (pan[1]);
	legacyPan[0] = static_cast<float> (pan[0]);
	legacyPan[1] = static_cast<float> (pan[1]);
	solo.load (archive);
	int32 mode = 0;
	stream->readInt32 (mode);
	soloDefeat.setValue ((mode & 0x8) != 0 ? 1 : 0);
	legacyStateFlags = (solo.getValue () != 0 ? 1 : 0) | ((mode & 0x8) != 0 ? 8 : 0) | ((mode & 0x1) != 0 ? 4 : 0);

	// 7 to 9: sends. Every stored record is read; those past eight (or past
	// the send folder) are dropped.
	int32 sendCount = 0;
	stream->readInt32 (sendCount);
	if (UValue* bypass = sendFolder ? sendFolder->getValueByPath ("bypass") : nullptr)
		bypass->load (archive);
	else
	{
		int32 unused = 0;
		stream->readInt32 (unused);
	}
	std::fill (std::begin (legacySends), std::end (legacySends), -1);
	const int32 slotCount = sendFolder ? sendFolder->count () : kLegacySendLimit;
	// Sixteen bytes a record: a count the stream cannot hold ends the list.
	const int64 sendRecords = std::clamp<int64> (sendCount, 0, kpxLegacyRemaining (stream) / 16);
	for (int64 i = 0; i < sendRecords; i++)
	{
		int32 on = 0, level = 0, pre = 0, destination = -1;
		if (!stream->readInt32 (on) || !stream->readInt32 (level) || !stream->readInt32 (pre) ||
		    !stream->readInt32 (destination))
			break;
		if (i >= kLegacySendLimit || i >= slotCount)
			continue;
		const auto index = static_cast<int32> (i);
		legacySends[index] = destination;
		if (ASlot* slot = sendFolder ? sendFolder->getSlot (index) : nullptr)
		{
			slot->setOn (on != 0);
			slot->setLevel (static_cast<float> (std::clamp (level, 0, 32767)) / 32767.f);
			if (UValue* prePost = slot->getValueByPath ("prePost"))
				prePost->setValue (pre != 0 ? 1 : 0);
		}
	}

	// 10 and 11: the equaliser (read and dropped: the channel has no
	// equaliser device of its own) and two compressor settings.
	int32 bands = 0, eqBypass = 0;
	if (stream->readInt32 (bands) && stream->readInt32 (eqBypass))
		kpxLegacySkip (stream, static_cast<int64> (std::max (bands, 0)) * kLegacyEqBandBytes);
	for (int32& setting : legacyCompressor)
		stream->readInt32 (setting);

	// 12 and 13: inserts.
	int32 insertCount = 0;
	stream->readInt32 (insertCount);
	for (int32 i = 0; i < insertCount && kpxLegacyRemaining (stream) > 0; i++)
		if (!readLegacyInsert (archive))
			break;
	if (insertFolder)
		insertFolder->updateActiveState (false);

	// 14 to 16: the later additions.
	if (version > kLegacyLaterAdditions)
	{
		if (auto* block = FCast<FMemoryStream> (static_cast<FObject*> (archive.readObject ("FMemoryStream"))))
			block->release ();
		if (UValue* bypass = insertFolder ? insertFolder->getValueByPath ("bypass") : nullptr)
			bypass->load (archive);
		else
		{
			int32 unused = 0;
			stream->readInt32 (unused);
		}
		int16 reserved16 = 0;
		int32 reserved = 0;
		stream->readInt16 (reserved16);
		for (int32 i = 0; i < 3; i++)
			stream->readInt32 (reserved);
	}

	// The pan goes to the panner when the channel has one.
	if (auto* pannerNode = FCast<PDeviceNode> (pannerDevice))
		for (int32 axis = 0; axis < 2; axis++)
			if (UValue* value = pannerNode->getValueByPath (axis == 0 ? "panX" : "panY"))
				value->setNormalized (std::clamp (legacyPan[axis] / 32767.f, 0.f, 1.f));
	return archive.checkStatus () == FArchive::kOk;
}

bool KPXChannel::readLegacyInsert (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 slotIndex = -1;
	std::string identifier;
	int16 unused = 0, on = 0;
	int32 stateSize = 0;
	if (!stream->readInt32 (slotIndex))
		return false;
	if (!kpxLegacyReadText (stream, identifier) || identifier.empty ())
		identifier = "Error";
	if (!stream->readInt16 (unused) || !stream->readInt16 (unused) || !stream->readInt16 (on) ||
	    !stream->readInt32 (stateSize))
		return false;
	// The state size is capped to what the stream still holds.
	const int64 size = std::clamp<int64> (stateSize, 0, kpxLegacyRemaining (stream));
	// Identifiers of the second kind are looked up as the first.
	if (identifier.size () > 1 && identifier[1] == '2')
		identifier[1] = '1';
	String pluginName;
	PDeviceNode* device = nullptr;
	ASlot* slot = insertFolder ? insertFolder->getSlot (slotIndex) : nullptr;
	if (slot)
		device = insertFolder->loadPluginIntoSlot (identifier.c_str (), slotIndex, pluginName);
	if (device)
	{
		std::vector<uint8> bytes (static_cast<size_t> (size));
		if (size > 0)
			stream->readRaw (bytes.data (), static_cast<int32> (size));
		auto state = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		if (size > 0)
			state->writeRaw (bytes.data (), static_cast<int32> (size));
		state->seek (0, 0);
		IKpxSlotDevice* face = nullptr;
		if (device->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
		{
			face->restoreSlotState (state.get ());
			face->release ();
		}
		if (on != 0 && slot->isTypeOf ("APluginSlot"))
			if (UValue* onValue = slot->getValueByPath ("on"))
				onValue->setValueAndNotify (1);
	}
	else
	{
		stream->seek (size, 1);
		if (slot)
			if (UApplication* application = UApplication::getCurrent ())
			{
				String text;
				text.format (String (getTranslatedLiteral (
				                         "The plug-in \"%s\" could not be found for Insert %d Channel \"%s\"!"))
				                 .text8 (),
				             pluginName.text8 (), (int)(slotIndex + 1), String (getDisplayName ()).text8 ());
				application->addWarning (text.text16 ());
			}
	}
	// The optional extension: a marker, an int32 and 120 bytes.
	int32 marker = 0;
	const int64 here = stream->tell ();
	if (stream->readInt32 (marker))
	{
		if (marker == kLegacyInsertExtension)
			kpxLegacySkip (stream, 124);
		else
			stream->seek (here, 0);
	}
	return true;
}

void KPXChannel::restoreLegacyRouting ()
{
	if (legacyInputBus != -1)
		inputBus.selectLegacyReference (legacyInputBus);
	if (legacyOutputBus != -1)
		outputBus.selectLegacyReference (legacyOutputBus);
	if (!sendFolder)
		return;
	for (int32 i = 0; i < kLegacySendLimit && i < sendFolder->count (); i++)
	{
		if (legacySends[i] == -1)
			continue;
		KPXBusValue destination;
		destination.init (KPXBusValue::kSendTarget, this);
		destination.setSendIndex (i);
		destination.selectLegacyReference (legacySends[i]);
		KpxOpBus* bus = destination.getBus ();
		if (!bus || !setSendTarget (i, bus))
			if (ASlot* slot = sendFolder->getSlot (i))
				if (UValue* onValue = slot->getValueByPath ("on"))
					onValue->setValue (0);
		legacySends[i] = -1;
	}
	sendFolder->updateActiveState (false);
}

bool KPXChannel::readStoredBusArrangement (FArchive& archive, ASpeakerArrangement& arrangement)
{
	FStream* stream = archive.getStream ();
	String text;
	int32 version = 0;
	if (!stream || !readStringFromArchive (text, archive) || !stream->readInt32 (version) ||
	    version <= kLegacyRecordLimit)
		return false;
	int32 size = 0;
	if (!stream->readInt32 (size))
		return true;
	// The block's end, capped to the stream: reading always goes on there.
	const int64 end = stream->tell () + std::clamp<int64> (size, 0, kpxLegacyRemaining (stream));
	int16 hasBus = 0;
	if (readStringFromArchive (text, archive) && stream->tell () + 2 <= end && stream->readInt16 (hasBus) &&
	    hasBus != 0)
	{
		// A temporary bus reads the stored one; the process-wide bus IDs
		// are left as they were.
		const int32 counter = KpxOpBus::getBusIdCounter ();
		{
			auto stored = IPtr<KpxOpBus>::adopt (new KpxOpBus);
			if (stored->load (archive) && stream->tell () <= end)
				if (const ASpeakerArrangement* shape = stored->getOutputConnection (0))
				{
					arrangement.removeAll ();
					for (int32 i = 0; i < shape->countSpeakers (); i++)
						arrangement.appendSpeaker (shape->getSpeakerType (i));
				}
		}
		KpxOpBus::setBusIdCounter (counter);
	}
	stream->seek (end, 0);
	return true;
}

void KPXChannel::setLegacyBusReferences (int32 input, int32 output)
{
	legacyInputBus = input;
	legacyOutputBus = output;
}

int32 KPXChannel::getLegacySendReference (int32 index) const
{
	return index >= 0 && index < kLegacySendLimit ? legacySends[index] : -1;
}
