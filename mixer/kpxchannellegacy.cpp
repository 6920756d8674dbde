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
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/ikpxchannelstage.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"

#include <algorithm>
#include <cmath>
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
	{
		for (int32 axis = 0; axis < 2; axis++)
			if (UValue* value = pannerNode->getValueByPath (axis == 0 ? "panX" : "panY"))
				value->setNormalized (std::clamp (legacyPan[axis] / 32767.f, 0.f, 1.f));
		ownPanMark.note (pannerNode); // the pan as the record holds it
	}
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
				text.formatWide (
				    getTranslatedLiteral ("The plug-in \"%s\" could not be found for Insert %d Channel \"%s\"!"),
				    String (pluginName).text16 (), (int)(slotIndex + 1), String (getDisplayName ()).text16 ());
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

//------------------------------------------------------------------------
// The binary channel record of project archives
//------------------------------------------------------------------------

namespace
{

/** The reading of one record's sized block: every read is checked against
 * the block's end; once a part does not read, nothing more is taken. */
struct KpxChannelBlock
{
	FArchive& archive;
	FStream* stream;
	int64 end = 0;
	bool good = true;

	/** Whether the stream still stands inside the block (and stays good). */
	bool within ()
	{
		good = good && stream->tell () <= end;
		return good;
	}
	bool readInt16 (int16& value) { return good && stream->tell () + 2 <= end && stream->readInt16 (value) && within (); }
	bool readInt32 (int32& value) { return good && stream->tell () + 4 <= end && stream->readInt32 (value) && within (); }
	/** A "present" word: false for an absent part and once the block failed. */
	bool present ()
	{
		int16 flag = 0;
		return readInt16 (flag) && flag != 0;
	}
	/** A part read by its own reader; the block fails when it did not read
	 * or ran past the end. */
	template <class F> bool part (F&& read) { return good && (good = read ()) && within (); }
	/** One archived object (the caller's reference), null when absent. */
	CmObject* object (const char8* className)
	{
		if (!good)
			return nullptr;
		CmObject* read = archive.readObjectEx (className, true);
		if (!within () && read)
		{
			read->release ();
			return nullptr;
		}
		return read;
	}
};

} // namespace

void KPXChannel::postSetupBuffers ()
{
	if (kind != kAudioChannel || !inputBusOp)
		return;
	const ASpeakerArrangement* shape = inputBusOp->getOutputConnection (0);
	auto* message = new FMessage ("SetupBuffers");
	message->setInt ("Channels", shape ? shape->countSpeakers () : 0);
	FMessenger::instance ()->post (static_cast<FObject*> (this), message, true);
	message->release ();
}

bool KPXChannel::loadBinary (FArchive& archive, int32 mode)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	LoadingScope loading;
	KpxProcessRoot* root = mode == kDeviceRestore ? beginEdit () : nullptr;
	const bool buses = mode == kFullRestore || mode == kDeviceBuses;

	// 1. and 2. The name, then the version.
	String name;
	int32 version = 0;
	if (!readStringFromArchive (name, archive) || !stream->readInt32 (version))
	{
		endEdit (root);
		return false;
	}
	if (mode == kFullRestore)
		setDisplayName (name.text16 ());
	if (version <= kLegacyRecordLimit)
	{
		legacyConversionPending = true;
		endEdit (root);
		return mode == kFullRestore && readLegacyRecord (archive, version);
	}
	legacyConversionPending = false;
	setLinkedPanner (false);

	// 3. The sized block, its end capped to the stream: reading always goes
	// on there, whatever a part inside it did.
	int32 size = 0;
	if (!stream->readInt32 (size))
	{
		endEdit (root);
		return false;
	}
	KpxChannelBlock block {archive, stream, stream->tell () + std::clamp<int64> (size, 0, kpxLegacyRemaining (stream))};
	String text;
	if (block.part ([&] { return readStringFromArchive (text, archive); }))
	{
		FString group;
		group.assign (text);
		setLinkGroupId (group.text8 ());
	}

	// 4. The input bus: the channel's own (or its current one in records up
	// to 0x60000003), else a temporary bus that leaves the bus IDs alone.
	int16 inputPart = 0;
	if (block.readInt16 (inputPart) && inputPart != 0)
	{
		KpxOpBus* target = version > 0x60000003 ? ownInputBus.get () : inputBusOp.get ();
		if (target && buses)
		{
			auto held = sharePtr (target);
			if (block.part ([&] { return held->load (archive); }))
			{
				replaceInputBus (held.get ());
				if (version <= 0x60000003)
				{
					updateMeterArrays ();
					ASpeakerArrangement input;
					getInputArrangement (input);
					streamCount.setValue (input.countSpeakers ());
				}
				postSetupBuffers ();
			}
		}
		else
		{
			const int32 counter = KpxOpBus::getBusIdCounter ();
			auto dropped = IPtr<KpxOpBus>::adopt (new KpxOpBus);
			block.part ([&] { return dropped->load (archive); });
			KpxOpBus::setBusIdCounter (counter);
		}
	}

	// 5. and 6. Input gain and phase, the fader.
	KPXInputGainValue gain;
	UValue phase;
	if (block.part ([&] { return gain.load (archive) && phase.load (archive); }))
		if (PDeviceNode* filter = stages[IKpxChannelStage::kInputFilter]
		                              ? stages[IKpxChannelStage::kInputFilter]->getStageDevice ()
		                              : nullptr)
		{
			const float linear = gain.getGain ();
			const double db = linear > 0 ? 20.0 * std::log10 (static_cast<double> (linear)) : -48.0;
			if (UValue* value = filter->getValueByPath ("inputGain"))
				value->setNormalized (static_cast<float> (std::clamp ((db + 48.0) / 96.0, 0.0, 1.0)));
			if (UValue* value = filter->getValueByPath ("inputPhase"))
				value->setNormalized (phase.getValue () != 0 ? 1.0f : 0.0f);
		}
	block.part ([&] { return volume.load (archive); });

	// 7. to 10. Inserts, equaliser, sends, panner. A folder the channel does
	// not have is skipped by its stored byte count.
	auto folderPart = [&] (ASlotFolder* folder) {
		if (!block.present ())
			return;
		if (folder)
		{
			block.part ([&] { return folder->load (archive); });
			return;
		}
		int32 unused = 0;
		int32 bytes = 0;
		if (block.readInt32 (unused) && block.readInt32 (bytes))
			block.part ([&] { return bytes >= 0 && stream->tell () + bytes <= block.end && kpxLegacySkip (stream, bytes); });
	};
	auto devicePart = [&] (PDeviceNode* device) {
		block.part ([&] { return device ? device->load (archive) : PDeviceNode::skipStoredBody (archive); });
	};
	if (mode == kDeviceRestore && insertFolder)
		insertFolder->reset ();
	folderPart (insertFolder);
	if (block.present ())
	{
		int32 position = 0;
		if (block.readInt32 (position) && processChannel)
			processChannel->setEqPosition (std::clamp (position, 0, config.insertCount));
		devicePart (stages[IKpxChannelStage::kEqualizer] ? stages[IKpxChannelStage::kEqualizer]->getStageDevice () : nullptr);
	}
	folderPart (sendFolder);
	if (block.present ())
	{
		devicePart (mode == kFullRestore ? FCast<PDeviceNode> (pannerDevice) : nullptr);
		if (mode == kFullRestore)
			ownPanMark.note (FCast<PDeviceNode> (pannerDevice)); // the pan as the project holds it
	}

	// 11. Solo.
	UValue storedSolo;
	int32 soloFlags = 0;
	if (block.part ([&] { return storedSolo.load (archive); }) && block.readInt32 (soloFlags) && mode == kFullRestore)
	{
		setSoloState (0);
		solo.setValue (storedSolo.getValue () != 0 ? 1 : 0);
		setSoloedFlag (solo.getValue () != 0);
		soloDefeat.setValue ((soloFlags & 0x8) != 0 ? 1 : 0);
		setSoloDefeat ((soloFlags & 0x8) != 0);
		if ((soloFlags & 0x1) != 0)
		{
			setOwnMute (true);
			setMutedFlag (true);
			mute.setValue (1);
		}
	}

	// 12. to 14. Bus choices, meter point and range, monitoring.
	KPXBusValue storedInput;
	KPXBusValue storedOutput;
	if (block.part ([&] { return storedInput.load (archive) && storedOutput.load (archive); }) && buses)
	{
		for (auto [value, stored] : {std::pair {&inputBus, &storedInput}, std::pair {&outputBus, &storedOutput}})
		{
			const int32 before = value->getValue ();
			value->setValue (stored->getValue ());
			if (value->getValue () != KPXBusValue::kNoBus && value->getValue () != KPXBusValue::kDisabled && !value->getBus ())
				value->setValue (before);
		}
	}
	block.part ([&] { return vuSelect.load (archive) && vuRange.load (archive); });
	vuSelect.setValue (2);
	if (block.part ([&] { return monitorMode.load (archive); }))
	{
		if (monitorMode.getValue () == 2)
			monitorMode.setValue (0);
		monitor.setValue (monitorMode.getValue () != 0 ? 1 : 0);
	}

	// 15. The own output bus's block.
	if (block.present ())
	{
		int32 bytes = 0;
		if (block.readInt32 (bytes) && bytes >= 0 && stream->tell () + bytes <= block.end)
		{
			const int64 partEnd = stream->tell () + bytes;
			if (buses && outputBusOp && ownsOutputBusKind (kind))
			{
				auto held = sharePtr (outputBusOp.get ());
				if (held->load (archive) && stream->tell () <= partEnd)
					setOutputBus (held.get ());
			}
			stream->seek (partEnd, 0);
		}
		else
			block.good = false;
	}

	// 16. to 22. The later additions.
	if (version > 0x60000001)
	{
		UValue unused;
		block.part ([&] { return unused.load (archive); });
		if (CmObject* path = block.object ("FNPath"))
			path->release (); // the record folder is the attribute form's (the audio channel's own key)
	}
	if (version > 0x60000003 && block.present ())
		if (CmObject* data = block.object (nullptr))
			data->release ();
	if (version > 0x60000004)
	{
		int32 unused = 0;
		block.readInt32 (unused);
		if (block.present ())
		{
			CmObject* player = block.object ("KpxOpFreezePlayer");
			if (player && mode == kFullRestore && !freezeApplied)
				freezePlayer = adoptPtr (static_cast<KpxOpFreezePlayer*> (static_cast<KpxOpBus*> (player)));
			else if (player)
				player->release ();
		}
	}
	if (version > 0x60000005)
	{
		UValue stored;
		if (block.part ([&] { return stored.load (archive); }))
			listen.setValue (isListenOffered () && stored.getValue () != 0 ? 1 : 0);
	}
	if (version < 0x60000007)
		setLinkedPanner (false);
	else
	{
		UValue stored;
		if (block.part ([&] { return stored.load (archive); }))
			setLinkedPanner (stored.getValue () != 0);
	}
	if (version > 0x60000007 && block.part ([&] { return readStringFromArchive (text, archive); }) && mode == kFullRestore)
	{
		FString identity;
		identity.assign (text);
		setName (identity.text8 ());
	}
	if (version > 0x60000008)
	{
		folderPart (foldbackFolder);
		int16 clickOn = 0;
		if (block.present () && block.readInt16 (clickOn))
		{
			if (click.isEnabled ())
				click.setValueAndNotify (clickOn != 0 ? 1 : 0);
			block.part ([&] { return clickVolume.load (archive) && clickPan.load (archive); });
		}
	}

	// 23. The block's end.
	stream->seek (block.end, 0);
	if (mode == kDeviceRestore)
	{
		applyParameterBlock ();
		endEdit (root);
	}
	propagateName ();
	return block.good && archive.checkStatus () == 0;
}
