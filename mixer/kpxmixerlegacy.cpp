// The older form of the mixer state (first word below 0x60000000), which
// earlier generations of the program wrote: read only, nothing writes it.
//
// What it rebuilds: the effect-return channels with their plug-ins, the
// main output's inserts, the output levels and the buses of the bus block
// (whose stored driver name switches the driver through the program's
// switcher: only to an installed driver, never while recording). Missing
// plug-ins get the placeholder and a message. A surround output block
// makes an output channel of its own (stereo in an edition without
// surround) with the main output's inserts read again into it. The
// instrument rack's records and the later sections are read and passed
// over.
//
// Every count and size comes from outside bytes: a state size or block
// larger than what the stream still holds fails the load instead of being
// trusted, counts are met by the bytes left (a record that cannot be read
// ends the load), and effect returns past the edition's "kMaxFxChannels"
// are read and dropped. A failed load stops, is told once in the
// application's messages, and keeps what it made before.
//
// Threads: main thread.
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/kpxspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "devices/mixer/pmixerset.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32 kLegacyBase = 0x54320000;
constexpr int32 kLegacyMaxSlot = 32;
constexpr int32 kLegacyMaxStateSize = 0x0fffffff;
constexpr int32 kLegacyBusTag = 0x76427573;
constexpr uint32 kLegacyRackMarker = 0xfedcfedc;
constexpr int32 kLegacyKeptSkipWords = 256;
constexpr int32 kLegacyKeptLevels = 512;
constexpr int32 kLegacyBusEntries = 152;
constexpr int32 kLegacyBusEntrySize = 32;
constexpr int32 kLegacyFxAssignments = 16; // int16 words from offset 24 up to the driver name

KPXMixerDevice::LegacyDriverSwitcher gLegacyDriverSwitcher = nullptr;

/** The bytes the stream still holds after its position. */
int64 legacyBytesLeft (FStream* stream)
{
	const int64 here = stream->tell ();
	const int64 end = stream->seek (0, 2);
	stream->seek (here, 0);
	return std::max<int64> (end - here, 0);
}

/** Moves past count bytes; false (at the end) when fewer are left. */
bool legacySkip (FStream* stream, int64 count)
{
	const int64 left = legacyBytesLeft (stream);
	if (count < 0 || count > left)
	{
		stream->seek (left, 1);
		return false;
	}
	stream->seek (count, 1);
	return true;
}

bool legacySkipWords (FStream* stream, int64 words)
{
	return words >= 0 && legacySkip (stream, words * 4);
}

/** One stored plug-in: slot, identifier, two unused words, on, state. */
struct LegacyPluginRecord
{
	int32 slot = 0;
	std::string identifier;
	int16 on = 0;
	IPtr<FMemoryStream> state;

	bool isError () const { return identifier == "Error"; }

	/** False on a slot past 32, a state larger than 0x0fffffff or than the
	 * stream still holds, or a stream that ended. */
	bool read (FArchive& archive)
	{
		FStream* stream = archive.getStream ();
		String text;
		int16 unused = 0;
		int32 size = 0;
		if (!stream->readInt32 (slot) || slot < 0 || slot > kLegacyMaxSlot)
			return false;
		const bool named = readStringFromArchive (text, archive);
		identifier = named && !text.isEmpty () ? std::string (text.text8 ()) : std::string ("Error");
		if (!stream->readInt16 (unused) || !stream->readInt16 (unused) || !stream->readInt16 (on) ||
		    !stream->readInt32 (size))
			return false;
		if (size < 0 || size > kLegacyMaxStateSize || size > legacyBytesLeft (stream))
			return false;
		state = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		if (size > 0 && !state->copyFrom (stream, uint32 (size)))
			return false;
		state->rewind ();
		// Identifiers of the second kind are looked up as the first.
		if (identifier.size () > 1 && identifier[1] == '2')
			identifier[1] = '1';
		return true;
	}
};

void addLegacyMessage (const char* format, const String& name, int32 number)
{
	if (UApplication* application = UApplication::getCurrent ())
	{
		String text;
		text.formatWide (getTranslatedLiteral (format), String (name).text16 (), (int)number);
		application->addWarning (text.text16 ());
	}
}

/** Loads the record's plug-in into the folder's slot: the installed one, else
 * the placeholder of its class. The device or null; missing tells whether
 * the installed plug-in was not found. */
PDeviceNode* loadLegacyPlugin (ASlotFolder* folder, const LegacyPluginRecord& record, bool instrument,
                               String& name, bool& missing)
{
	missing = false;
	name.assign (record.identifier.c_str ());
	if (!folder)
		return nullptr;
	PDeviceNode* device = folder->loadPluginIntoSlot (record.identifier.c_str (), record.slot, name);
	if (!device)
	{
		missing = true;
		KpxSlotMissingRegistrar registrar = getKpxSlotMissingRegistrar ();
		if (registrar && registrar (record.identifier.c_str (), instrument))
			device = folder->loadPluginIntoSlot (record.identifier.c_str (), record.slot, name);
	}
	if (!device)
		return nullptr;
	IKpxSlotDevice* face = nullptr;
	if (record.state && device->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) == kResultOk &&
	    face)
	{
		face->restoreSlotState (record.state.get ());
		face->release ();
	}
	if (record.on != 0)
		if (ASlot* slot = folder->getSlot (record.slot))
			if (UValue* onValue = slot->getValueByPath ("on"))
				onValue->setValueAndNotify (1);
	return device;
}

int32 readLittle32 (const uint8* p)
{
	return int32 (uint32 (p[0]) | uint32 (p[1]) << 8 | uint32 (p[2]) << 16 | uint32 (p[3]) << 24);
}

int16 readLittle16 (const uint8* p)
{
	return int16 (uint16 (p[0]) | uint16 (p[1]) << 8);
}

/** A zero-terminated text inside [p, p + room). */
String legacyText (const uint8* p, int32 room)
{
	const void* end = std::memchr (p, 0, size_t (std::max (room, 0)));
	const size_t length = end ? size_t (static_cast<const uint8*> (end) - p) : size_t (std::max (room, 0));
	return String (std::string (reinterpret_cast<const char*> (p), length).c_str ());
}

bool isStereo (const ASpeakerArrangement& arrangement)
{
	return arrangement.getType () == ASpeakerArrangement::kStereo;
}

} // namespace

KPXMixerDevice::LegacyDriverSwitcher KPXMixerDevice::setLegacyDriverSwitcher (LegacyDriverSwitcher switcher)
{
	return std::exchange (gLegacyDriverSwitcher, switcher);
}

bool KPXMixerDevice::load (FArchive& archive)
{
	return loadLegacy (archive);
}

bool KPXMixerDevice::loadLegacy (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0;
	if (!stream || !stream->readInt32 (version))
		return false;
	if (version >= kLegacyStateLimit)
	{
		if (UApplication* application = UApplication::getCurrent ())
			application->addWarning (
			    String (getTranslatedLiteral ("The mixer settings of this project are in a form this version cannot read."))
			        .text16 ());
		return false;
	}
	KpxProcessRoot* root = processRoot;
	if (root)
		root->beginGraphEdit ();
	const bool wasLoading = loading;
	loading = true;
	const bool read = loadLegacyState (archive, version);
	loading = wasLoading;
	refreshRouting ();
	markChanged ();
	if (root)
		root->markGraphChanged ();
	return read;
}

bool KPXMixerDevice::loadLegacyState (FArchive& archive, int32 versionWord)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	const bool tagged = (uint32 (versionWord) >> 16) == 0x5432;
	const int32 version = tagged ? versionWord : kLegacyBase;
	const int32 firstCount = tagged ? 0 : versionWord;
	auto run = [&] () -> bool {
		// 1. The effect returns.
		if (!loadLegacyFxChannels (archive, version, firstCount))
			return false;
		// 2. A list of words nothing uses.
		int32 n = 0;
		if (version >= kLegacyBase + 3 && (!stream->readInt32 (n) || !legacySkipWords (stream, n)))
			return false;
		// 3. The main output's inserts (their place kept for a surround bus).
		const int64 insertsAt = stream->tell ();
		if (!loadLegacyMasterInserts (archive, version, nullptr))
			return false;
		// 4. The instrument rack.
		if (version >= kLegacyBase + 1 && !loadLegacyInstrumentRack (archive))
			return false;
		// 5. Two values, then the output levels.
		std::vector<int32> levels;
		if (version >= kLegacyBase + 2)
		{
			UValue unused;
			KPXVolumeValue volume;
			if (!unused.load (archive) || !(mixerVolumeValue ? mixerVolumeValue->load (archive) : volume.load (archive)))
				return false;
			int32 size = 0;
			if (!stream->readInt32 (size) || size < 0)
				return false;
			if (version >= kLegacyBase + 5 && !legacySkipWords (stream, size / 2))
				return false;
			if (int64 (size) * 4 > legacyBytesLeft (stream))
				return false;
			for (int32 i = 0; i < size; i++)
			{
				int32 level = 0;
				if (!stream->readInt32 (level))
					return false;
				if (i < kLegacyKeptLevels)
					levels.push_back (level);
			}
		}
		// 6. The bus block.
		int32 blockSize = 0;
		if (!stream->readInt32 (blockSize) || blockSize < 0 || blockSize > kLegacyBusBlockLimit ||
		    blockSize > legacyBytesLeft (stream))
			return false;
		if (blockSize > 0)
		{
			std::vector<uint8> block (static_cast<size_t> (blockSize));
			if (stream->readRaw (block.data (), blockSize) != blockSize)
				return false;
			applyLegacyBusBlock (block.data (), blockSize);
		}
		// 7. The surround output.
		int16 flag = 0;
		if (!stream->readInt16 (flag))
			return false;
		if (flag != 0)
		{
			auto block = adoptPtr (FCast<FMemoryStream> (static_cast<FObject*> (archive.readObject ("FMemoryStream"))));
			if (!block || !loadLegacySurroundOutput (archive, *block, version, insertsAt))
				return false;
		}
		// 8. The output levels, one per stereo output in list order.
		int32 p = 0;
		for (KPXChannel* output : kindLists[KPXChannel::kOutputChannel - 1])
		{
			if (p >= int32 (levels.size ()))
				break;
			ASpeakerArrangement shape;
			output->getInputArrangement (shape);
			if (!isStereo (shape))
				continue;
			if (UValue* volumeValue = output->getParameterValue (PDeviceNode::kVolumeTag))
				volumeValue->setValue (levels[size_t (p)]);
			p += 2;
		}
		// 9. Blocks of 16-byte records.
		if (version >= kLegacyBase + 4)
		{
			if (!stream->readInt16 (flag))
				return false;
			if (flag != 0)
			{
				if (!stream->readInt32 (n) || n < 0)
					return false;
				for (int32 i = 0; i < n; i++)
				{
					int32 m = 0;
					if (!stream->readInt32 (m) || m < 0 || !legacySkip (stream, int64 (m) * 16))
						return false;
				}
			}
		}
		// 10. Mixer sets, read and dropped.
		if (version >= kLegacyBase + 6)
		{
			if (!stream->readInt16 (flag))
				return false;
			if (flag != 0)
			{
				if (!stream->readInt32 (n) || n < 0)
					return false;
				for (int32 i = 0; i < n; i++)
				{
					auto set = IPtr<PMixerSet>::adopt (new PMixerSet);
					if (legacyBytesLeft (stream) == 0 || !set->load (archive))
						return false;
				}
			}
		}
		// 11. Plug-in sets, read and passed over.
		if (version > kLegacyBase + 6)
		{
			if (!stream->readInt16 (flag))
				return false;
			if (flag != 0)
			{
				if (!stream->readInt32 (n))
					return false;
				if (n == -1)
					n = 1;
				if (n < 0)
					return false;
				for (int32 i = 0; i < n; i++)
				{
					int32 unused = 0, records = 0;
					if (!stream->readInt32 (unused) || !stream->readInt32 (records) || records < 0)
						return false;
					for (int32 r = 0; r < records; r++)
					{
						LegacyPluginRecord record;
						if (!record.read (archive) || record.isError ())
							return false;
					}
					if (!legacySkipWords (stream, 4))
						return false;
				}
			}
		}
		return true;
	};
	// 12. Whole only when the archive saw no error.
	const bool read = run () && archive.checkStatus () == FArchive::kOk;
	if (!read)
		if (UApplication* application = UApplication::getCurrent ())
			application->addWarning (
			    String (getTranslatedLiteral ("The mixer settings of this older project could not be read completely."))
			        .text16 ());
	return read;
}

bool KPXMixerDevice::loadLegacyFxChannels (FArchive& archive, int32 version, int32 count)
{
	FStream* stream = archive.getStream ();
	if (version >= kLegacyBase + 1 && !stream->readInt32 (count))
		return false;
	if (count < 0)
		return false;
	const int32 most = KpxEditionFeatures::getCount ("kMaxFxChannels");
	for (int32 i = 1; i <= count; i++)
	{
		LegacyPluginRecord record;
		if (!record.read (archive))
			return false;
		if (record.isError () || getChannelCountOfKind (KPXChannel::kEffectChannel) >= most)
			continue;
		KPXChannel* channel = createChannel (0, KPXChannel::kEffectChannel);
		if (!channel)
			continue;
		String name;
		bool missing = false;
		LegacyPluginRecord first = record;
		first.slot = 0;
		PDeviceNode* device = loadLegacyPlugin (channel->getInsertFolder (), first, false, name, missing);
		if (!device)
		{
			removeChannel (channel);
			continue;
		}
		String channelName;
		channelName.formatWide (u"FX %d-%s", (int)i, String (name).text16 ());
		channel->setDisplayName (channelName.text16 ());
		if (KpxOpBus* input = channel->getInputBus ())
			input->setName (channelName);
		if (missing)
			addLegacyMessage ("The plug-in \"%s\" could not be found for FX Channel \"%d\"!", name, i);
	}
	return true;
}

bool KPXMixerDevice::loadLegacyMasterInserts (FArchive& archive, int32 version, KPXChannel* target)
{
	FStream* stream = archive.getStream ();
	int32 n = 0;
	if (!stream->readInt32 (n) || n < 0 || n > KpxEditionFeatures::getCount ("kNumMasterInsertsFx"))
		return false;
	// The records read again for a surround output were told of already.
	const bool again = target != nullptr;
	if (!target)
		target = getOutputChannel (0);
	if (!target)
	{
		createOutputBusOfType (u"Master", ASpeakerArrangement::kStereo, true);
		target = getOutputChannel (0);
		if (!target)
			return false;
		if (UValue* click = target->getParameterValue (KPXChannel::kClickTag))
			click->setValue (1);
	}
	for (int32 i = 0; i < n; i++)
	{
		int16 flag = 0;
		int32 unused = 0;
		if (version >= kLegacyBase + 6 && (!stream->readInt16 (flag) || !stream->readInt32 (unused)))
			return false;
		LegacyPluginRecord record;
		if (!record.read (archive) || record.isError ())
			return false;
		String name;
		bool missing = false;
		// Told whether or not a placeholder could take its place.
		loadLegacyPlugin (target->getInsertFolder (), record, false, name, missing);
		if (missing && !again)
			addLegacyMessage ("The plug-in \"%s\" could not be found for Master Insert \"%d\"!", name,
			                  record.slot + 1);
	}
	int32 unused = 0;
	return version < kLegacyBase + 6 || stream->readInt32 (unused);
}

bool KPXMixerDevice::loadLegacySurroundOutput (FArchive& archive, FMemoryStream& block, int32 version,
                                               int64 insertsAt)
{
	block.seek (0, 0);
	FSimpleArchive inner (&block, false);
	auto stored = adoptPtr (FCast<KPXSpeakerArrangement> (static_cast<FObject*> (inner.readObject ("KPXSpeakerArrangement"))));
	if (!stored)
		return true; // an empty block: no surround output
	ASpeakerArrangement shape;
	shape.setChannelMask (stored->computeChannelMask ());
	if (stored->countSpeakers () < 3 || shape.countSpeakers () < 3)
		return true;
	// The edition's bounds, as a track's channel takes them.
	if (KpxEditionFeatures::getValue ("SURROUND") == 0)
		shape.setType (ASpeakerArrangement::kStereo);
	else if (KpxEditionFeatures::getValue ("SURROUND_6CH_MAX") != 0 && shape.countSpeakers () >= 7)
		shape.setType (shape.hasSpeaker (4) ? 15 : shape.hasSpeaker (3) ? 16 : 17);
	String busName (stored->name);
	if (busName.isEmpty ())
		busName.assign (shape.getTypeName ());
	busName.toWideString ();
	KpxOpTiroxBus* bus = createOutputBus (busName.text16 (), shape, false);
	KPXChannel* channel = bus ? findChannelByBus (bus, false) : nullptr;
	if (!channel)
		return true; // no pins left for it: the main output keeps the inserts
	// The channel is named after its type, its buses after the stored name.
	channel->setDisplayName (shape.getTypeName ());
	const String narrow (busName.text16 ());
	for (KpxOpBus* own : {channel->getInputBus (), channel->getOutputBus ()})
		if (own)
			own->setName (narrow);
	// The main output's inserts once more, into the new channel.
	FStream* stream = archive.getStream ();
	const int64 resume = stream->tell ();
	stream->seek (insertsAt, 0);
	const bool read = loadLegacyMasterInserts (archive, version, channel);
	stream->seek (resume, 0);
	return read;
}

bool KPXMixerDevice::loadLegacyInstrumentRack (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 a = 0, rackVersion = 0, count = 0;
	if (!stream->readInt32 (a))
		return false;
	if (a < 0)
	{
		int32 marker = 0;
		if (!stream->readInt32 (marker) || uint32 (marker) != kLegacyRackMarker || !stream->readInt32 (rackVersion) ||
		    !stream->readInt32 (count))
			return false;
	}
	else
		count = a;
	if (count < 0 || count > KpxEditionFeatures::getCount ("kNumSynthFx"))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		LegacyPluginRecord record;
		if (!record.read (archive) || record.isError ())
			return false;
		String name;
		if (rackVersion > 0 && !readStringFromArchive (name, archive))
			return false;
		int32 channels = 0;
		if (!stream->readInt32 (channels) || channels < 0)
			return false;
		for (int32 c = 0; c < channels; c++)
		{
			int32 index = 0, size = 0;
			if (!stream->readInt32 (index) || !stream->readInt32 (size) || !legacySkip (stream, size))
				return false;
		}
	}
	return true;
}

void KPXMixerDevice::applyLegacyBusBlock (const uint8* block, int32 size)
{
	if (!block || size < kLegacyBusEntries || readLittle32 (block) != kLegacyBusTag || readLittle32 (block + 4) <= 0)
		return;
	const String driver = legacyText (block + 56, kLegacyBusEntries - 56);
	if (gLegacyDriverSwitcher && !driver.isEmpty ())
		gLegacyDriverSwitcher (driver.text8 ());
	const int32 inputs = std::max (readLittle32 (block + 8), 0);
	const int32 outputs = std::max (readLittle32 (block + 12), 0);
	const int32 entries = (size - kLegacyBusEntries) / kLegacyBusEntrySize;
	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	// Inputs (kind 0), then outputs (kind 1): one stereo bus per pair.
	for (int32 side = 0; side < 2; side++)
	{
		const int32 first = side == 0 ? 0 : inputs;
		const int32 number = side == 0 ? inputs : outputs;
		const int32 kind = side == 0 ? KPXChannel::kInputChannel : KPXChannel::kOutputChannel;
		for (int32 k = 0; k < number; k++)
		{
			if (first + k >= entries)
				return;
			const uint8* entry = block + kLegacyBusEntries + (first + k) * kLegacyBusEntrySize;
			if (readLittle16 (entry) != side)
				return;
			if ((readLittle16 (entry + 2) & 1) == 0 || k % 2 != 0)
				continue;
			const String name = legacyText (entry + 8, kLegacyBusEntrySize - 8);
			KPXChannel* renamed = nullptr;
			if (k == 0)
				for (KPXChannel* channel : kindLists[kind - 1])
				{
					ASpeakerArrangement shape;
					channel->getInputArrangement (shape);
					if (isStereo (shape))
					{
						renamed = channel;
						break;
					}
				}
			if (renamed)
				renamed->setDisplayName (name.text16 ());
			else if (side == 0)
				createInputBus (name.text16 (), stereo, true);
			else
				createOutputBus (name.text16 (), stereo, true);
		}
	}
	// The effect returns' outputs: a value a > 0 names output channel a / 2.
	const int32 assignments = std::min ({readLittle32 (block + 20), kLegacyFxAssignments,
	                                     KpxEditionFeatures::getCount ("kMaxFxChannels")});
	for (int32 i = 0; i < assignments; i++)
	{
		const int32 a = readLittle16 (block + 24 + 2 * i);
		KPXChannel* fx = getChannelOfKind (KPXChannel::kEffectChannel, i);
		KPXChannel* output = a > 0 ? getOutputChannel (a / 2) : nullptr;
		if (fx && output && output->getInputBus ())
			fx->setOutputBus (output->getInputBus ());
	}
}
