// The mixer channel's attribute form: the keys it writes and the reader's
// modes (a project's mixer, mixer-settings files, track presets and the
// settings of a track applied to its channel share this form).
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelstored.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/ikpxchannelstage.h"
#include "mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "devices/presets/ppresetchoicevalue.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "transport/solo/psolohandler.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/uapplication.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

int32 gKpxChannelLoadOptions = 0;

/** The input filter's gain in dB from its normalized "inputGain" (-48 to
 * +48 dB over the range). */
double inputFilterDb (UValue* gain)
{
	return gain ? -48.0 + 96.0 * static_cast<double> (gain->getNormalized ()) : 0.0;
}

/** A stored bus choice is taken only when it names a bus there is (or no
 * bus, or "Disabled"): a number of another session's buses would route the
 * channel to whatever bus holds it now, or to nothing. */
void loadBusChoice (KPXBusValue& value, FAttributes* set)
{
	if (!set)
		return;
	const int32 before = value.getValue ();
	value.loadAttributes (*set);
	const int32 id = value.getValue ();
	if (id != KPXBusValue::kNoBus && id != KPXBusValue::kDisabled && !value.getBus ())
		value.setValue (before);
}

} // namespace

bool KPXChannel::ownsOutputBusKind (int32 kind)
{
	switch (kind)
	{
		case kInputChannel:
		case kOutputChannel:
		case kTalkbackChannel:
		case kExternalReturnChannel:
		case kStudioChannel:
		case kHeadphoneChannel:
		case kSpeakerChannel: return true;
		default: return false;
	}
}

bool KPXChannel::isListenOffered ()
{
	return KPXMixerDevice::getInstance () && KpxEditionFeatures::getValue ("KPX_USE_CONTROLROOM") != 0;
}

int32 KPXChannel::setLoadOptions (int32 options)
{
	return std::exchange (gKpxChannelLoadOptions, options);
}

int32 KPXChannel::getLoadOptions ()
{
	return gKpxChannelLoadOptions;
}

//------------------------------------------------------------------------
// Writing
//------------------------------------------------------------------------

int32 KPXChannel::storedSoloFlag ()
{
	// Bit 0 the user's own mute (kept through a solo), bit 3 solo defeat.
	// While a solo holds, the mute value of a channel the solo manager
	// knows shows the solo's mute too: only the own mute counts then (a
	// project saved during a solo stored every track the solo muted as
	// muted, and they stayed muted once the solo was off after reopening).
	PSoloManager* soloManager = PSoloManager::instance ();
	const bool soloMutes = soloManager && soloManager->isSoloActive () && soloManager->isKnown (this);
	int32 soloFlag = 0;
	if (hasOwnMute () || (mute.getValue () != 0 && !soloMutes))
		soloFlag |= 0x1;
	if (isSoloDefeated () || soloDefeat.getValue () != 0)
		soloFlag |= 0x8;
	// Where a stored solo came from (bits a reader that knows only bits 0
	// and 3 passes over): the user's switch here (0x10) or a spread from
	// a solo elsewhere (0x20). Neither: a solo of unknown origin, as older
	// files have it.
	if (solo.getValue () != 0 && soloManager)
	{
		const SoloOrigin origin = soloManager->storedSoloOrigin (this);
		if (origin == SoloOrigin::kUsers)
			soloFlag |= kStoredUsersSolo;
		else if (origin == SoloOrigin::kSpread)
			soloFlag |= kStoredSpreadSolo;
	}
	return soloFlag;
}

bool KPXChannel::storeAttributes (FAttributes& attributes)
{
	// The node's own keys ("ClassName", "NodeFlags", class IDs, children);
	// its display name is the "Name" set and its identity "IDString" below.
	PMixerChannel::storeAttributes (attributes);
	attributes.removeAttribute ("DeviceNode Name");
	attributes.removeAttribute ("IDString");

	attributes.storeObject ("Name", &displayName);
	if (!getLinkGroupId ().isEmpty ())
		attributes.setString ("GroupName", getLinkGroupId ());
	attributes.setInt ("Type", kind);

	PDeviceNode* filter = stages[IKpxChannelStage::kInputFilter]
	                          ? stages[IKpxChannelStage::kInputFilter]->getStageDevice ()
	                          : nullptr;
	const bool hasFilter = filter || storedStages[IKpxChannelStage::kInputFilter] || config.hasInputFilter;
	if (hasFilter)
	{
		storeStage (attributes, IKpxChannelStage::kInputFilter);
		KPXInputGainValue gain;
		gain.setGain (static_cast<float> (std::pow (10.0, 0.05 * inputFilterDb (filter ? filter->getValueByPath ("inputGain") : nullptr))));
		attributes.storeObject ("InputGain", &gain);
	}
	UValue* phase = filter ? filter->getValueByPath ("inputPhase") : nullptr;
	attributes.setInt ("InputPhase", phase && phase->getNormalized () >= 0.5f ? 1 : 0);
	attributes.storeObject ("Volume", &volume);

	if (insertFolder)
	{
		if (insertFolder->hasLoadedSlot ())
			attributes.setInt ("hasAudioInserts", 1);
		attributes.storeObject ("InsertFolder", insertFolder);
	}
	if (config.hasEQ || stages[IKpxChannelStage::kEqualizer] || storedStages[IKpxChannelStage::kEqualizer])
	{
		attributes.setInt ("EQPosition", processChannel ? processChannel->getEqPosition () : 0);
		storeStage (attributes, IKpxChannelStage::kEqualizer);
	}
	if (config.hasCompressor || stages[IKpxChannelStage::kCompressor] || storedStages[IKpxChannelStage::kCompressor])
	{
		attributes.setInt ("CompressorPreEQ", compressorPreEq.getValue () != 0 ? 1 : 0);
		storeStage (attributes, IKpxChannelStage::kCompressor);
	}
	if (sendFolder)
		attributes.storeObject ("SendFolder", sendFolder);
	if (panner)
	{
		auto settings = adoptPtr (new FAttributes);
		if (panner->storeSettings (*settings))
			attributes.setObject (kPannerSettingsKey, settings.detach (), true);
	}
	else if (storedPannerSettings)
	{
		// Read but never handed to a device (the channel was not routed to
		// two speakers since): written back as read, so nothing is lost.
		attributes.setObject (kPannerSettingsKey, new FAttributes (*storedPannerSettings), true);
	}

	if (solo.getValue () != 0)
		attributes.setInt ("Solo", 1);
	if (const int32 soloFlag = storedSoloFlag (); soloFlag != 0)
		attributes.setInt ("SoloFlag", soloFlag);
	attributes.setInt ("VUSelect", vuSelect.getValue ());
	attributes.setInt ("VURange", vuRange.getValue ());
	attributes.storeObject ("Monitor", &monitorMode);

	if (ownInputBus)
		attributes.storeObject ("OwnInputBus", ownInputBus.get ());
	attributes.storeObject ("InputBusValue", &inputBus);
	attributes.storeObject ("OutputBusValue", &outputBus);
	// The numbers above are this session's: the buses the user picked go by
	// their names too, so the project opens with them.
	storeBusPicks (attributes);
	if (ownsOutputBusKind (kind) && outputBusOp)
		attributes.storeObject ("OutputBus", outputBusOp.get ());
	if (processChannel)
		attributes.setInt ("FreezePosition", processChannel->getFreezeIndex ());
	if (freezePlayer)
		attributes.setObject ("ChannelFreezePlayer", static_cast<KpxOpBus*> (freezePlayer.get ()), false);
	attributes.setInt ("Listen Mode", listen.getValue () != 0 ? 1 : 0);
	attributes.setInt ("LinkedPanner", isLinkedPanner () ? 1 : 0);
	attributes.setString ("IDString", ConstString (getName () ? getName () : ""));
	if (!tagText.isEmpty ())
		attributes.setString ("Tag", tagText);
	if (foldbackFolder)
		attributes.storeObject ("foldbackSendFolder", foldbackFolder);
	if (click.isEnabled ())
	{
		attributes.setInt ("clickEnable", click.getValue () != 0 ? 1 : 0);
		attributes.storeObject ("clickVolume", &clickVolume);
		attributes.storeObject ("clickPan", &clickPan);
	}
	return true;
}

//------------------------------------------------------------------------
// Writing straight into the binary attribute form
//------------------------------------------------------------------------

namespace
{

/** A text entry in the text's width, as FAttributes::setString keeps it. */
void putString (FAttributeWriter& writer, const char8* name, const ConstString& text)
{
	if (text.isWide ())
		writer.putText16 (name, text.text16 ());
	else
		writer.putText8 (name, text.text8 ());
}

/** A value as its storeAttributes writes it, for the classes a channel holds;
 * any other class (or a subclass) through a set of its own. */
void putValue (FAttributeWriter& writer, const char8* name, UValue& value)
{
	const MetaClass* type = value.getClassInfo ();
	if (type == &KPXVolumeValue::metaClass)
	{
		auto& volume = static_cast<KPXVolumeValue&> (value);
		writer.beginSetEntry (name);
		writer.putFloat ("Value", volume.getFloat ());
		writer.putFloat ("AnchorValue", volume.getDb ());
		writer.end ();
	}
	else if (type == &UFloatValue::metaClass || type == &KPXPanValue::metaClass || type == &KPXInputGainValue::metaClass)
	{
		writer.beginSetEntry (name);
		writer.putFloat ("Value", static_cast<UFloatValue&> (value).getFloat ());
		writer.end ();
	}
	else if (type == &UValue::metaClass || type == &UIntValue::metaClass)
	{
		writer.beginSetEntry (name);
		writer.putInt ("Value", value.getValue ());
		writer.putInt ("Min", value.getMin ());
		writer.putInt ("Max", value.getMax ());
		writer.end ();
	}
	else if (type == &UStringValue::metaClass)
	{
		writer.beginSetEntry (name);
		putString (writer, "String", static_cast<UStringValue&> (value).getText ());
		writer.end ();
	}
	else
		writer.putObject (name, value);
}

/** An insert rack of empty slots as its storeAttributes writes it; false when
 * a slot is not a plain plug-in slot that holds nothing. */
bool canPutEmptyRack (ASlotFolder& rack)
{
	for (int32 i = 0; i < rack.count (); i++)
	{
		ASlot* slot = rack.getSlot (i);
		if (!slot || slot->getClassInfo () != &APluginSlot::metaClass ||
		    static_cast<APluginSlot*> (slot)->getSlotDevice () || slot->getEffectOperator ())
			return false;
	}
	return true;
}

void putEmptyRack (FAttributeWriter& writer, const char8* name, ASlotFolder& rack)
{
	writer.beginSetEntry (name);
	writer.putInt ("Bypass", rack.isBypassed () ? 1 : 0);
	writer.putInt ("SeparationPosition", rack.getPreFaderCount ());
	if (rack.count () > 0)
	{
		writer.beginSetList ("Slot");
		for (int32 i = 0; i < rack.count (); i++)
		{
			// APluginSlot::storeAttributes of a slot without a device.
			ASlot* slot = rack.getSlot (i);
			writer.beginSet ();
			writer.putInt ("State", 0);
			writer.putInt ("On", slot->isOn () ? 1 : 0);
			writer.putInt ("Bypass", slot->isBypassed () ? 1 : 0);
			writer.end ();
		}
		writer.end ();
	}
	writer.putInt ("SummingMode", rack.isSummingMode () ? 1 : 0);
	writer.end ();
}

} // namespace

bool KPXChannel::canWriteStoredEntries ()
{
	// The stages' devices write their own sets (writeStage).
	if ((kind != kInputChannel && kind != kOutputChannel) || countChildren () > 0 || freezePlayer || sendFolder ||
	    foldbackFolder)
		return false;
	return !insertFolder || canPutEmptyRack (*insertFolder);
}

void KPXChannel::writeStoredEntries (FAttributeWriter& writer)
{
	// The order and the values of storeAttributes (see there). The node's
	// own keys as PDeviceNode writes them, less the two names storeAttributes
	// takes out (no children: canWriteStoredEntries).
	putString (writer, "ClassName", className);
	if (presetChoice)
		writer.putInt ("Selected Preset", presetChoice->getValue ());
	writer.putInt ("NodeFlags", nodeFlags);
	writer.putInt ("NumberClassIDs", int64 (classIds.size ()));
	if (!classIds.empty ())
	{
		// As addString8 keeps them: the 32 digits widened (a node has a
		// few class IDs; more go through the heap).
		constexpr size_t kFew = 4;
		char16 few[kFew][FUID::kStringSize];
		std::vector<std::array<char16, FUID::kStringSize>> many (classIds.size () > kFew ? classIds.size () : 0);
		const char16* texts[kFew];
		std::vector<const char16*> moreTexts (many.size ());
		const char16** pointers = many.empty () ? texts : moreTexts.data ();
		for (size_t i = 0; i < classIds.size (); i++)
		{
			char digits[FUID::kStringSize];
			classIds[i].toString (digits);
			char16* wide = many.empty () ? few[i] : many[i].data ();
			for (size_t k = 0; k < FUID::kStringSize; k++)
				wide[k] = char16 (uint8 (digits[k]));
			pointers[i] = wide;
		}
		writer.putText16List ("ClassIDs", pointers, int32 (classIds.size ()));
	}
	putValue (writer, "Name", displayName);
	if (!getLinkGroupId ().isEmpty ())
		putString (writer, "GroupName", getLinkGroupId ());
	writer.putInt ("Type", kind);

	PDeviceNode* filter = getStageDevice (IKpxChannelStage::kInputFilter);
	if (filter || storedStages[IKpxChannelStage::kInputFilter] || config.hasInputFilter)
	{
		writeStage (writer, IKpxChannelStage::kInputFilter);
		// The filter's gain as the value storeAttributes makes holds it
		// (without a filter 0 dB, worked out once).
		static const float unity = [] {
			KPXInputGainValue gain;
			gain.setGain (static_cast<float> (std::pow (10.0, 0.05 * inputFilterDb (nullptr))));
			return gain.getFloat ();
		}();
		float position = unity;
		if (UValue* stored = filter ? filter->getValueByPath ("inputGain") : nullptr)
		{
			KPXInputGainValue gain;
			gain.setGain (static_cast<float> (std::pow (10.0, 0.05 * inputFilterDb (stored))));
			position = gain.getFloat ();
		}
		writer.beginSetEntry ("InputGain");
		writer.putFloat ("Value", position);
		writer.end ();
	}
	UValue* phase = filter ? filter->getValueByPath ("inputPhase") : nullptr;
	writer.putInt ("InputPhase", phase && phase->getNormalized () >= 0.5f ? 1 : 0);
	putValue (writer, "Volume", volume);

	if (insertFolder)
		putEmptyRack (writer, "InsertFolder", *insertFolder);
	if (config.hasEQ || stages[IKpxChannelStage::kEqualizer] || storedStages[IKpxChannelStage::kEqualizer])
	{
		writer.putInt ("EQPosition", processChannel ? processChannel->getEqPosition () : 0);
		writeStage (writer, IKpxChannelStage::kEqualizer);
	}
	if (config.hasCompressor || stages[IKpxChannelStage::kCompressor] || storedStages[IKpxChannelStage::kCompressor])
	{
		writer.putInt ("CompressorPreEQ", compressorPreEq.getValue () != 0 ? 1 : 0);
		writeStage (writer, IKpxChannelStage::kCompressor);
	}
	if (panner)
	{
		auto settings = adoptPtr (new FAttributes);
		if (panner->storeSettings (*settings))
			writer.putSet (kPannerSettingsKey, *settings);
	}
	else if (storedPannerSettings)
	{
		// Written as the set form writes it: a copy (entries not copied left out).
		FAttributes copy (*storedPannerSettings);
		writer.putSet (kPannerSettingsKey, copy);
	}

	if (solo.getValue () != 0)
		writer.putInt ("Solo", 1);
	if (const int32 soloFlag = storedSoloFlag (); soloFlag != 0)
		writer.putInt ("SoloFlag", soloFlag);
	writer.putInt ("VUSelect", vuSelect.getValue ());
	writer.putInt ("VURange", vuRange.getValue ());
	putValue (writer, "Monitor", monitorMode);

	const auto putBus = [&writer] (const char8* name, KpxOpBus& bus) {
		writer.beginSetEntry (name);
		bus.writeStoredEntries (writer);
		writer.end ();
	};
	const auto putBusChoice = [&writer] (const char8* name, KPXBusValue& value) {
		if (value.getClassInfo () != &KPXBusValue::metaClass)
		{
			writer.putObject (name, value);
			return;
		}
		writer.beginSetEntry (name);
		writer.putInt ("Value", value.getStoredValue ());
		writer.end ();
	};
	if (ownInputBus)
		putBus ("OwnInputBus", *ownInputBus);
	putBusChoice ("InputBusValue", inputBus);
	putBusChoice ("OutputBusValue", outputBus);
	if (ownsOutputBusKind (kind) && outputBusOp)
		putBus ("OutputBus", *outputBusOp);
	if (processChannel)
		writer.putInt ("FreezePosition", processChannel->getFreezeIndex ());
	writer.putInt ("Listen Mode", listen.getValue () != 0 ? 1 : 0);
	writer.putInt ("LinkedPanner", isLinkedPanner () ? 1 : 0);
	writer.putText8 ("IDString", getName () ? getName () : "");
	if (!tagText.isEmpty ())
		putString (writer, "Tag", tagText);
	if (click.isEnabled ())
	{
		writer.putInt ("clickEnable", click.getValue () != 0 ? 1 : 0);
		putValue (writer, "clickVolume", clickVolume);
		putValue (writer, "clickPan", clickPan);
	}
}

//------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------

bool KPXChannel::loadAttributesMode (FAttributes& attributes, int32 mode)
{
	LoadingScope loading;
	const int32 options = getLoadOptions ();
	const bool processingOnly = (options & kLoadProcessingOnly) != 0;
	const bool keepIdentity = (options & kLoadKeepIdentity) != 0;
	const bool full = mode == kFullRestore;

	// 1. A device restore and a track's settings start from empty inserts
	// (a rack that the stored one leaves as it is, as an empty rack stored
	// empty, needs no reset: its restore below is skipped too).
	FAttributes* storedInserts = insertFolder ? attributes.getSubAttributes ("InsertFolder") : nullptr;
	bool insertsAsTheyAre = false;
	if ((mode == kDeviceRestore || mode == kTrackSettings) && insertFolder)
	{
		insertsAsTheyAre = storedInserts && insertFolder->restoresUnchanged (*storedInserts);
		if (!insertsAsTheyAre)
			insertFolder->reset ();
	}

	// 2. The node and its name: only a full restore. The node's own keys
	// come first (its class IDs, children and flags); then the name set, or
	// the display name channels wrote before ("DeviceNode Name").
	if (full)
	{
		const std::string identity (getName () ? getName () : "");
		PMixerChannel::loadAttributes (attributes);
		if (keepIdentity && identity != (getName () ? getName () : ""))
			setName (identity.c_str ());
		if (FAttributes* name = attributes.getSubAttributes ("Name"))
			displayName.loadAttributes (*name);
	}

	// 4. The link group.
	String text;
	if (!processingOnly && attributes.getString ("GroupName", text))
	{
		FString group;
		group.assign (text);
		setLinkGroupId (group.text8 ());
	}

	// 5. The input filter (or the older gain and phase pair) and the fader.
	if (!processingOnly || mode != kTrackSettings)
	{
		PDeviceNode* filter = stages[IKpxChannelStage::kInputFilter]
		                          ? stages[IKpxChannelStage::kInputFilter]->getStageDevice ()
		                          : nullptr;
		if (hasStoredStage (attributes, IKpxChannelStage::kInputFilter))
			loadStage (attributes, IKpxChannelStage::kInputFilter);
		else if (filter)
		{
			if (FAttributes* stored = attributes.getSubAttributes ("InputGain"))
			{
				KPXInputGainValue gain;
				gain.loadAttributes (*stored);
				const float linear = gain.getGain ();
				const double db = linear > 0 ? 20.0 * std::log10 (static_cast<double> (linear)) : -48.0;
				if (UValue* value = filter->getValueByPath ("inputGain"))
					value->setNormalized (static_cast<float> (std::clamp ((db + 48.0) / 96.0, 0.0, 1.0)));
			}
			int32 inverted = 0;
			attributes.getInt32 ("InputPhase", inverted);
			if (UValue* value = filter->getValueByPath ("inputPhase"))
				value->setNormalized (inverted > 0 ? 1.0f : 0.0f);
		}
		if (FAttributes* stored = attributes.getSubAttributes ("Volume"))
			volume.loadAttributes (*stored);
	}

	// 6. Solo, meters and monitoring.
	if (!processingOnly)
	{
		if (full)
		{
			setSoloState (0);
			setRestoredSoloOrigin (SoloOrigin::kUnknown);
			int32 on = 0;
			if (attributes.getInt32 ("Solo", on))
				solo.setValue (on != 0 ? 1 : 0);
			if (solo.getValue () != 0)
				setSoloedFlag (true);
			int32 flags = 0;
			if (attributes.getInt32 ("SoloFlag", flags))
			{
				soloDefeat.setValue ((flags & 0x8) != 0 ? 1 : 0);
				if (soloDefeat.getValue () != 0)
					setSoloDefeat (true);
				// A solo the user switched on here comes back as the user's
				// (a route into it spreads back to the new feeder); one that
				// spread here comes back where the user's solos reach it.
				if (solo.getValue () != 0)
					setRestoredSoloOrigin (soloOriginOf ((flags & kStoredUsersSolo) != 0, (flags & kStoredSpreadSolo) != 0));
				if ((flags & 0x1) != 0)
				{
					// The user's own mute: the channel joins the solo manager
					// muted again (registerSolo takes the values' state).
					setOwnMute (true);
					setMutedFlag (true);
					mute.setValue (1);
				}
			}
		}
		int32 number = 0;
		if (attributes.getInt32 ("VUSelect", number))
		{
			// The stored meter point meters again.
			vuSelect.setValue (number);
			applyMeterSelect ();
		}
		if (attributes.getInt32 ("VURange", number))
			vuRange.setValue (number);
		if (FAttributes* stored = attributes.getSubAttributes ("Monitor"))
		{
			monitorMode.loadAttributes (*stored);
			// The range is the channel's, not the file's.
			monitorMode.setMin (0);
			monitorMode.setMax (2);
			// Monitoring through the device (2) is never kept over a load.
			if (monitorMode.getValue () == 2 || monitorMode.getValue () < 0)
				monitorMode.setValue (0);
			monitor.setValue (monitorMode.getValue () != 0 ? 1 : 0);
		}
	}

	// 7. The panner's settings.
	if (mode != kTrackSettings)
		restorePannerSettings (attributes.getSubAttributes (kPannerSettingsKey), mode);

	// 8. The input bus.
	if (mode == kFullRestore || mode == kDeviceBuses || (processingOnly && mode != kTrackSettings))
	{
		loadBusChoice (inputBus, attributes.getSubAttributes ("InputBusValue"));
		if (ownInputBus)
		{
			if (FAttributes* stored = attributes.getSubAttributes ("OwnInputBus"))
			{
				if (mode == kDeviceBuses && kind != kAudioChannel)
				{
					// Only the stored bus's connection: the bus stays this
					// channel's (its ID and name).
					ASpeakerArrangement input;
					ASpeakerArrangement output;
					if (FAttributes* shape = stored->getSubAttributes ("Input Arrangement"))
						input.loadAttributes (*shape);
					if (FAttributes* shape = stored->getSubAttributes ("Output Arrangement"))
						output.loadAttributes (*shape);
					if (input.countSpeakers () > 0 && output.countSpeakers () > 0)
						ownInputBus->applyArrangements (input, output);
				}
				else
					ownInputBus->loadAttributes (*stored);
			}
			replaceInputBus (ownInputBus.get ());
			postSetupBuffers ();
		}
	}

	// 9. The inserts (a rack left as it is above stays so; in the other
	// modes the restore looks for itself).
	if (storedInserts && !insertsAsTheyAre)
		insertFolder->restoreAttributes (*storedInserts, false);

	// 10. and 11. The equaliser and the compressor.
	if (processChannel)
	{
		int32 position = processChannel->getEqPosition ();
		if (attributes.getInt32 ("EQPosition", position))
			processChannel->setEqPosition (std::clamp (position, 0, config.insertCount));
	}
	if (hasStoredStage (attributes, IKpxChannelStage::kEqualizer))
		loadStage (attributes, IKpxChannelStage::kEqualizer);
	if (hasStoredStage (attributes, IKpxChannelStage::kCompressor))
		loadStage (attributes, IKpxChannelStage::kCompressor);
	if (config.hasCompressor || attributes.hasAttribute ("CompressorPreEQ"))
	{
		int32 first = 0;
		attributes.getInt32 ("CompressorPreEQ", first);
		compressorPreEq.setValue (first != 0 ? 1 : 0);
		if (processChannel)
			processChannel->setCompressorFirst (first != 0);
	}

	// 12. Sends, freeze, output bus, listening, identity, studio sends, click.
	if (!processingOnly)
	{
		FAttributes* sends = attributes.getSubAttributes ("SendFolder");
		if (sendFolder && sends)
			sendFolder->restoreAttributes (*sends, false);
		else if (!sendFolder && sends && full)
		{
			// Sends of a kind that has none here: told, never silently lost.
			const bool used = ASlotFolder::hasAssignedSends (*sends);
			if (used)
				if (UApplication* application = UApplication::getCurrent ())
				{
					String name (getDisplayName ());
					String message;
					message.formatWide (getTranslatedLiteral ("Sends for channel '%s' have been discarded. This program "
					                                          "version does not support sends in this type of channel."),
					                    name.text16 ());
					application->addWarning (message.text16 ());
				}
		}

		CmObject* object = attributes.getObject ("ChannelFreezePlayer", "KpxOpFreezePlayer");
		if (freezeApplied && processChannel)
		{
			KpxProcessRoot* root = beginEdit ();
			processChannel->setFreezePlayer (nullptr);
			endEdit (root);
			freezeApplied = false;
		}
		freezePlayer = object ? adoptPtr (static_cast<KpxOpFreezePlayer*> (static_cast<KpxOpBus*> (object))) : nullptr;

		// The buses the user picked, looked up by whoever routes the track
		// (a project without them is routed by position, as before).
		if (mode == kFullRestore || mode == kTrackSettings)
			loadBusPicks (attributes);
		if (mode == kFullRestore || mode == kDeviceBuses)
		{
			loadBusChoice (outputBus, attributes.getSubAttributes ("OutputBusValue"));
			if (ownsOutputBusKind (kind) && outputBusOp)
				if (FAttributes* stored = attributes.getSubAttributes ("OutputBus"))
				{
					auto bus = sharePtr (outputBusOp.get ());
					bus->loadAttributes (*stored);
					setOutputBus (bus.get ());
				}
		}
		int32 number = 0;
		listen.setValue (isListenOffered () && attributes.getInt32 ("Listen Mode", number) && number != 0 ? 1 : 0);
		number = 0;
		setLinkedPanner (attributes.getInt32 ("LinkedPanner", number) && number != 0);
		if (full && !keepIdentity)
		{
			if (attributes.getString ("IDString", text))
			{
				// Renaming looks through every sibling for a clash: only a
				// changed identity is set.
				FString identity;
				identity.assign (text);
				if (identity.text8 () && (!getName () || std::strcmp (identity.text8 (), getName ()) != 0))
					setName (identity.text8 ());
			}
			if (attributes.getString ("Tag", text))
				tagText = text;
		}
		if (mode != kTrackSettings && foldbackFolder)
			if (FAttributes* stored = attributes.getSubAttributes ("foldbackSendFolder"))
				foldbackFolder->restoreAttributes (*stored, false);
		int32 clickOn = 0;
		if (click.isEnabled () && attributes.getInt32 ("clickEnable", clickOn))
		{
			click.setValueAndNotify (clickOn != 0 ? 1 : 0);
			if (FAttributes* stored = attributes.getSubAttributes ("clickVolume"))
				clickVolume.loadAttributes (*stored);
			if (FAttributes* stored = attributes.getSubAttributes ("clickPan"))
				clickPan.loadAttributes (*stored);
		}
	}

	// 13. The name to the folders and the panner.
	propagateName ();
	return true;
}

//------------------------------------------------------------------------
// Reading straight from the binary attribute form (a device restore)
//------------------------------------------------------------------------

namespace
{

/** The code page of the 16-bit texts' UTF-8 form in the attribute bytes. */
constexpr int32 kUtf8CodePage = 65001;

/** The keys a device restore reads, and those whose sets only the tree
 * reads. */
enum class StoredKey : int32
{
	kOther,
	kGroupName,
	kVolume,
	kInsertFolder,
	kEqPosition,
	kCompressorPreEq,
	kVuSelect,
	kVuRange,
	kMonitor,
	kListenMode,
	kLinkedPanner,
	kClickEnable,
	kClickVolume,
	kClickPan,
	kInputGain,
	kInputPhase,
	kPanner,
	kStage,      ///< a stage's settings, then kStage + 1 and kStage + 2
	kOlderStage = kStage + IKpxChannelStage::kKindCount, ///< the same under the older keys
	kNeedsSet = kOlderStage + IKpxChannelStage::kKindCount, ///< a freeze player
};
static_assert (int32 (StoredKey::kNeedsSet) < 32, "a bit of the keys seen each");

struct KeyName
{
	const char8* name;
	int32 length;
	StoredKey key;
};

constexpr KeyName kStoredKeys[] = {
    {"GroupName", 9, StoredKey::kGroupName},
    {"Volume", 6, StoredKey::kVolume},
    {"InsertFolder", 12, StoredKey::kInsertFolder},
    {"EQPosition", 10, StoredKey::kEqPosition},
    {"CompressorPreEQ", 15, StoredKey::kCompressorPreEq},
    {"VUSelect", 8, StoredKey::kVuSelect},
    {"VURange", 7, StoredKey::kVuRange},
    {"Monitor", 7, StoredKey::kMonitor},
    {"Listen Mode", 11, StoredKey::kListenMode},
    {"LinkedPanner", 12, StoredKey::kLinkedPanner},
    {"clickEnable", 11, StoredKey::kClickEnable},
    {"clickVolume", 11, StoredKey::kClickVolume},
    {"clickPan", 8, StoredKey::kClickPan},
    {"InputGain", 9, StoredKey::kInputGain},
    {"InputPhase", 10, StoredKey::kInputPhase},
    {"InputFilter", 11, StoredKey (int32 (StoredKey::kStage) + IKpxChannelStage::kInputFilter)},
    {"EQ", 2, StoredKey (int32 (StoredKey::kStage) + IKpxChannelStage::kEqualizer)},
    {"Compressor", 10, StoredKey (int32 (StoredKey::kStage) + IKpxChannelStage::kCompressor)},
    {"InputFilterStage", 16, StoredKey (int32 (StoredKey::kOlderStage) + IKpxChannelStage::kInputFilter)},
    {"EqualizerStage", 14, StoredKey (int32 (StoredKey::kOlderStage) + IKpxChannelStage::kEqualizer)},
    {"CompressorStage", 15, StoredKey (int32 (StoredKey::kOlderStage) + IKpxChannelStage::kCompressor)},
    {KPXChannel::kPannerSettingsKey, 6, StoredKey::kPanner},
    {"ChannelFreezePlayer", 19, StoredKey::kNeedsSet},
};

StoredKey storedKey (const FAttributeReader::Entry& entry)
{
	for (const KeyName& key : kStoredKeys)
		if (key.length == entry.nameLength && std::memcmp (key.name, entry.name, size_t (key.length)) == 0)
			return key.key;
	return StoredKey::kOther;
}

/** An integer entry into a number seen for the first time; false for a
 * second one or another kind (the tree's getters take those their way). */
bool takeNumber (const FAttributeReader::Entry& entry, KPXChannel::StoredRestore::Number& number)
{
	if (number.present || entry.kind != FAttributeValue::kInteger)
		return false;
	number.present = true;
	number.value = entry.integer;
	return true;
}

/** The answer of a set that did not read whole. */
KPXChannel::StoredRead notRead (const FAttributeReader& reader)
{
	return reader.failed () ? KPXChannel::kReadFailed : KPXChannel::kNeedsSet;
}

/** A value's set ("Volume", "Monitor"): its "Value" (a double or an
 * integer, as getDouble takes it, when real), "Min" and "Max"; other entries
 * passed. */
KPXChannel::StoredRead readValueSet (FAttributeReader& reader, bool real, bool& hasValue, double& value,
                                     KPXChannel::StoredRestore::Number* numbers)
{
	int32 count = 0;
	if (!reader.beginSet (count))
		return KPXChannel::kReadFailed;
	FAttributeReader::Entry entry;
	for (int32 i = 0; i < count; i++)
	{
		if (!reader.next (entry))
			return notRead (reader);
		if (real && entry.is ("Value"))
		{
			if (hasValue || (entry.kind != FAttributeValue::kFloat && entry.kind != FAttributeValue::kInteger))
				return KPXChannel::kNeedsSet;
			hasValue = true;
			value = entry.kind == FAttributeValue::kFloat ? entry.real : double (entry.integer);
			continue;
		}
		if (numbers)
		{
			const int32 which = entry.is ("Min") ? 0 : entry.is ("Max") ? 1 : entry.is ("Value") ? 2 : -1;
			if (which >= 0)
			{
				if (!takeNumber (entry, numbers[which]))
					return KPXChannel::kNeedsSet;
				continue;
			}
		}
		if (!reader.skipRest (entry))
			return notRead (reader);
	}
	return KPXChannel::kReadStraight;
}

/** An "InsertFolder" set in the rack's own form (ASlotFolder::storeAttributes
 * of empty slots): its switches, its separation and the number of slots
 * stored empty; false for any other form. */
bool readEmptyRack (FAttributeReader& reader, int64& bypass, int64& separation, int64& summing, int32& slots)
{
	int32 count = 0;
	FAttributeReader::Entry entry;
	if (!reader.beginSet (count) || count != 4)
		return false;
	const auto integer = [&reader, &entry] (const char8* key, int64& value) {
		if (!reader.next (entry) || entry.kind != FAttributeValue::kInteger || !entry.is (key))
			return false;
		value = entry.integer;
		return true;
	};
	if (!integer ("Bypass", bypass) || !integer ("SeparationPosition", separation))
		return false;
	if (!reader.next (entry) || entry.kind != FAttributeValue::kObject ||
	    entry.subkind != FAttributeReader::kSetList || !entry.is ("Slot"))
		return false;
	slots = entry.count;
	for (int32 i = 0; i < slots; i++)
	{
		int32 entries = 0;
		if (!reader.beginSet (entries) || entries != 3)
			return false;
		for (const char8* key : {"State", "On", "Bypass"})
		{
			int64 value = 0;
			if (!integer (key, value) || value != 0)
				return false;
		}
	}
	return integer ("SummingMode", summing);
}

} // namespace

KPXChannel::StoredRead KPXChannel::readStoredEntries (FAttributeReader& reader, StoredRestore& record)
{
	// What the record holds is what a device restore reads of a channel
	// without sends, a foldback rack or a freeze player, under the plain
	// load options; any other channel reads the tree. The stages' settings
	// are read as trees for their devices' own readers.
	if (getLoadOptions () != 0 || sendFolder || foldbackFolder || freezePlayer || freezeApplied)
		return kNeedsSet;
	int32 count = 0;
	if (!reader.beginSet (count))
		return kReadFailed;
	FAttributeReader::Entry entry;
	// Keys read so far: a key stored twice goes through the tree, whose
	// getters answer the first of them.
	uint32 seen = 0;
	for (int32 i = 0; i < count; i++)
	{
		if (!reader.next (entry))
			return notRead (reader);
		const StoredKey key = storedKey (entry);
		if (key == StoredKey::kNeedsSet)
			return kNeedsSet;
		if (key != StoredKey::kOther)
		{
			const uint32 bit = 1u << uint32 (key);
			if (seen & bit)
				return kNeedsSet;
			seen |= bit;
		}
		const bool set = entry.kind == FAttributeValue::kObject && entry.subkind == FAttributeReader::kSet;
		if (key >= StoredKey::kPanner && key < StoredKey::kNeedsSet)
		{
			if (set)
			{
				StoredRestore::StageSettings* stage =
				    key == StoredKey::kPanner       ? nullptr
				    : key >= StoredKey::kOlderStage ? &record.olderStages[int32 (key) - int32 (StoredKey::kOlderStage)]
				                                    : &record.stages[int32 (key) - int32 (StoredKey::kStage)];
				// A stage's settings stay where they lie, for its device to
				// read straight, when they pass as plain bytes holding no
				// reference to a record elsewhere.
				FAttributeReader probe = reader;
				if (stage && probe.skipSet () && !probe.unusual () && !probe.passedReferences ())
				{
					stage->inBytes = true;
					stage->bytes = reader;
					reader.seek (probe.position ());
					continue;
				}
				// The panner's settings, or a stage's the tree reads: the tree
				// its device reads (any form).
				auto settings = adoptPtr (new FAttributes);
				if (!reader.readSetTree (*settings))
					return kReadFailed;
				if (stage)
					stage->tree = settings;
				else
					record.panner = settings;
				continue;
			}
			if (!reader.skipRest (entry))
				return notRead (reader);
			continue;
		}
		switch (key)
		{
		case StoredKey::kGroupName:
			// A text (an empty one is no entry), a 16-bit one from its
			// UTF-8 as the archive reads it.
			if (entry.kind == FAttributeValue::kText && entry.textLength > 0)
			{
				record.hasGroupName = true;
				record.groupName.assign (entry.text);
				if (entry.wide && !record.groupName.toWideString (kUtf8CodePage))
					return kNeedsSet;
			}
			break;
		case StoredKey::kVolume:
		case StoredKey::kClickVolume:
		case StoredKey::kClickPan:
		case StoredKey::kInputGain:
			if (set)
			{
				StoredRestore::Real& value = key == StoredKey::kVolume        ? record.volume
				                             : key == StoredKey::kClickVolume ? record.clickVolume
				                             : key == StoredKey::kInputGain   ? record.inputGain
				                                                              : record.clickPan;
				value.present = true;
				const StoredRead read = readValueSet (reader, true, value.hasValue, value.value, nullptr);
				if (read != kReadStraight)
					return read;
				continue;
			}
			break;
		case StoredKey::kMonitor:
			if (set)
			{
				record.hasMonitor = true;
				StoredRestore::Number numbers[3];
				bool unused = false;
				double none = 0;
				const StoredRead read = readValueSet (reader, false, unused, none, numbers);
				if (read != kReadStraight)
					return read;
				record.monitorMin = numbers[0];
				record.monitorMax = numbers[1];
				record.monitorValue = numbers[2];
				continue;
			}
			break;
		case StoredKey::kInsertFolder:
			if (set && insertFolder)
			{
				// A rack stored as it stands is left so; any other restore
				// goes through the tree.
				int64 bypass = 0, separation = 0, summing = 0;
				int32 slots = 0;
				if (!readEmptyRack (reader, bypass, separation, summing, slots))
					return notRead (reader);
				if (!insertFolder->restoresUnchangedAs (bypass, separation, summing, slots))
					return kNeedsSet;
				record.hasInserts = true;
				continue;
			}
			break;
		case StoredKey::kEqPosition:
		case StoredKey::kCompressorPreEq:
		case StoredKey::kVuSelect:
		case StoredKey::kVuRange:
		case StoredKey::kListenMode:
		case StoredKey::kLinkedPanner:
		case StoredKey::kClickEnable:
		case StoredKey::kInputPhase:
		{
			StoredRestore::Number& number = key == StoredKey::kInputPhase        ? record.inputPhase
			                                : key == StoredKey::kEqPosition        ? record.eqPosition
			                                : key == StoredKey::kCompressorPreEq ? record.compressorPreEq
			                                : key == StoredKey::kVuSelect        ? record.vuSelect
			                                : key == StoredKey::kVuRange         ? record.vuRange
			                                : key == StoredKey::kListenMode      ? record.listenMode
			                                : key == StoredKey::kLinkedPanner    ? record.linkedPanner
			                                                                     : record.clickEnable;
			// Numbers of another kind (texts, doubles) as the tree's getters
			// take them.
			if (!takeNumber (entry, number))
				return kNeedsSet;
			continue;
		}
		default:
			break;
		}
		// A key a device restore does not read, or one in a form its getters
		// pass (a value that is not a set, a name that is not a text).
		if (!reader.skipRest (entry))
			return notRead (reader);
	}
	return kReadStraight;
}

void KPXChannel::loadStoredStage (const StoredRestore& record, int32 kind)
{
	const StoredRestore::StageSettings& settings =
	    record.stages[kind].present () ? record.stages[kind] : record.olderStages[kind];
	if (!settings.present ())
		return;
	// Straight where the stage's device reads its own set, else as a tree
	// (the settings kept while there is no device, an older form).
	if (settings.tree)
	{
		loadStageSettings (*settings.tree, kind);
		return;
	}
	if (IKpxChannelStage* stage = getStageDevice (kind) ? stages[kind] : nullptr)
	{
		FAttributeReader at = settings.bytes;
		if (stage->readSettings (at))
			return;
	}
	FAttributeReader at = settings.bytes;
	auto tree = adoptPtr (new FAttributes);
	if (at.readSetTree (*tree))
		loadStageSettings (*tree, kind);
}

void KPXChannel::applyStoredEntries (const StoredRestore& record)
{
	// loadAttributesMode (kDeviceRestore) step by step, of what it reads.
	LoadingScope loading;
	if (insertFolder && !record.hasInserts)
		insertFolder->reset ();
	if (record.hasGroupName)
	{
		FString group;
		group.assign (record.groupName);
		setLinkGroupId (group.text8 ());
	}
	// The input filter's settings, or the older gain and phase pair.
	PDeviceNode* filter = getStageDevice (IKpxChannelStage::kInputFilter);
	const auto hasStage = [&record] (int32 stage) {
		return record.stages[stage].present () || record.olderStages[stage].present ();
	};
	if (hasStage (IKpxChannelStage::kInputFilter))
		loadStoredStage (record, IKpxChannelStage::kInputFilter);
	else if (filter)
	{
		if (record.inputGain.present)
		{
			KPXInputGainValue gain;
			if (record.inputGain.hasValue)
				gain.setFloatAndNotify (static_cast<float> (record.inputGain.value));
			const float linear = gain.getGain ();
			const double db = linear > 0 ? 20.0 * std::log10 (static_cast<double> (linear)) : -48.0;
			if (UValue* value = filter->getValueByPath ("inputGain"))
				value->setNormalized (static_cast<float> (std::clamp ((db + 48.0) / 96.0, 0.0, 1.0)));
		}
		const int32 inverted = record.inputPhase.present ? int32 (record.inputPhase.value) : 0;
		if (UValue* value = filter->getValueByPath ("inputPhase"))
			value->setNormalized (inverted > 0 ? 1.0f : 0.0f);
	}
	if (record.volume.hasValue && std::isfinite (record.volume.value))
		volume.setFloat (static_cast<float> (record.volume.value));
	if (record.vuSelect.present)
	{
		vuSelect.setValue (int32 (record.vuSelect.value));
		applyMeterSelect ();
	}
	if (record.vuRange.present)
		vuRange.setValue (int32 (record.vuRange.value));
	if (record.hasMonitor)
	{
		if (record.monitorMin.present)
			monitorMode.setMin (int32 (record.monitorMin.value));
		if (record.monitorMax.present)
			monitorMode.setMax (int32 (record.monitorMax.value));
		if (record.monitorValue.present)
			monitorMode.setValue (int32 (record.monitorValue.value));
		monitorMode.setMin (0);
		monitorMode.setMax (2);
		if (monitorMode.getValue () == 2 || monitorMode.getValue () < 0)
			monitorMode.setValue (0);
		monitor.setValue (monitorMode.getValue () != 0 ? 1 : 0);
	}
	restorePannerSettings (record.panner.get (), kDeviceRestore);
	if (processChannel && record.eqPosition.present)
		processChannel->setEqPosition (std::clamp (int32 (record.eqPosition.value), 0, config.insertCount));
	for (int32 stage : {IKpxChannelStage::kEqualizer, IKpxChannelStage::kCompressor})
		loadStoredStage (record, stage);
	if (config.hasCompressor || record.compressorPreEq.present)
	{
		const bool first = record.compressorPreEq.present && int32 (record.compressorPreEq.value) != 0;
		compressorPreEq.setValue (first ? 1 : 0);
		if (processChannel)
			processChannel->setCompressorFirst (first);
	}
	listen.setValue (isListenOffered () && record.listenMode.present && int32 (record.listenMode.value) != 0 ? 1 : 0);
	setLinkedPanner (record.linkedPanner.present && int32 (record.linkedPanner.value) != 0);
	if (click.isEnabled () && record.clickEnable.present)
	{
		click.setValueAndNotify (int32 (record.clickEnable.value) != 0 ? 1 : 0);
		// KPXVolumeValue::loadAttributes and UFloatValue::loadAttributes.
		if (record.clickVolume.hasValue && std::isfinite (record.clickVolume.value))
			clickVolume.setFloat (static_cast<float> (record.clickVolume.value));
		if (record.clickPan.hasValue)
			clickPan.setFloatAndNotify (static_cast<float> (record.clickPan.value));
	}
	propagateName ();
}
