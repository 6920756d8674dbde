// Older mixer-channel records read from crafted bytes: a fresh audio channel
// of the edition's set-up (eight sends, eight inserts) in a mixer of its own
// with one effect return reads the record through an archive, with a slot
// plug-in factory that makes a plain device for identifiers starting "51"
// (so insert records load devices, take state bytes and warn for the rest);
// then the first processing update restores the sends' routing and the
// channel stores its attribute form.
//
// With mode bit 1 the bytes are a current channel record instead, of which
// only the stored input bus's arrangement is read (readStoredBusArrangement,
// for instrument slots rebuilding their output channels).
//
// With mode bit 2 the bytes are a binary channel record as the channel's
// archive reader takes it (loadBinary, the reader mode from bits 3 and 4).
//
// Input: one mode byte (bit 0 big-endian, bit 1 the current record, bit 2
// the binary channel record), then the record (its version first; the
// current record's name first).
#include "fuzzobjects.h"
#include "streaminput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/slottestdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/fattributes.h"
#include "storage/fsimplearchive.h"

#include <cstring>
#include <vector>

namespace legacychannel_fuzz {


PDeviceNode* makeDevice (const char8* identifier, int32, String& name)
{
	name.assign (identifier);
	return std::strncmp (identifier, "51", 2) == 0 ? new EngineTest::SlotTestDevice : nullptr;
}

/** The scene; everything process-wide it moves is put back when it goes. */
struct LegacyScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxSlotPluginFactory factory = setKpxSlotPluginFactory (&makeDevice);
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXChannel* channel = nullptr;

	LegacyScene ()
	{
		KPXChannel* fx = KPXChannel::create (KPXChannel::kEffectChannel, "FX 1", KPXChannelConfig ());
		mixer->addChannel (fx);
		auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("FX 1", KpxBusType::kEffectReturn));
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		bus->applyArrangements (stereo, stereo);
		fx->replaceInputBus (bus.get ());
		mixer->getBusCollection ().addBus (bus.get ());
		channel = KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1",
		                              KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		mixer->addChannel (channel);
	}
	~LegacyScene ()
	{
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
		setKpxSlotPluginFactory (factory);
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	LegacyScene scene;
	FSimpleArchive archive (&in.stream, false);
	if (in.mode & 4)
	{
		scene.channel->loadBinary (archive, (in.mode >> 3) & 3);
		scene.channel->updateProcessing ();
		FAttributes stored;
		scene.channel->storeAttributes (stored);
		return 0;
	}
	if (in.mode & 2)
	{
		ASpeakerArrangement arrangement (ASpeakerArrangement::kStereo);
		scene.channel->readStoredBusArrangement (archive, arrangement);
		return 0;
	}
	scene.channel->loadChannelRecord (archive);
	scene.channel->updateProcessing ();
	FAttributes stored;
	scene.channel->storeAttributes (stored);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Records as the older engine wrote them: two sends (one to the effect
	// return), the equaliser, an insert that loads with its extension and
	// one that is missing, and the later additions.
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FSimpleArchive archive (&stream, true);
		stream.writeInt32 (0x54320001);
		writeStringToArchive (ConstString ("Legacy"), archive);
		KPXVolumeValue volume;
		volume.setFloat (0.5f);
		volume.store (archive);
		for (int32 word : {16383, 16383, 0, 8, 2, 0})
			stream.writeInt32 (word);
		for (int32 word : {1, 32767, 0, (16 << 24) | 0, 1, 16384, 1, (16 << 24) | 3})
			stream.writeInt32 (word);
		stream.writeInt32 (1);
		stream.writeInt32 (0);
		for (int32 word : {1, 2, 6})
			stream.writeInt32 (word);
		stream.writeFloat (1000.f);
		stream.writeInt32 (3);
		stream.writeFloat (0.f);
		stream.writeFloat (0.f);
		stream.writeInt32 (0);
		stream.writeInt32 (0);
		stream.writeInt32 (2);
		for (const char8* identifier : {"52Gain", "3Missing"})
		{
			stream.writeInt32 (identifier[0] == '5' ? 0 : 1);
			stream.writeRaw (identifier, static_cast<int32> (std::strlen (identifier) + 1));
			stream.writeInt16 (0);
			stream.writeInt16 (0);
			stream.writeInt16 (1);
			stream.writeInt32 (4);
			stream.writeInt32 (0x01020304);
			if (identifier[0] == '5')
			{
				stream.writeInt32 (0x49734D69);
				for (int32 i = 0; i < 31; i++)
					stream.writeInt32 (0);
			}
		}
		auto block = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		block->writeInt32 (1);
		archive.writeObject (block.get ());
		stream.writeInt32 (1);
		stream.writeInt16 (0);
		for (int32 i = 0; i < 3; i++)
			stream.writeInt32 (0);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	// Current records: the name, the version, a sized block with the group
	// name, the bus flag and a stored 5.1 bus (or none).
	for (uint8_t mode : {2, 3})
		for (int16 hasBus : {0, 1})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			FSimpleArchive archive (&stream, true);
			writeStringToArchive (ConstString ("Synth 1"), archive);
			stream.writeInt32 (0x60000008);
			const int64 sizeAt = stream.tell ();
			stream.writeInt32 (0);
			writeStringToArchive (ConstString ("Group"), archive);
			stream.writeInt16 (hasBus);
			if (hasBus)
			{
				stream.writeInt32 (12);
				stream.writeInt32 (KpxBusType::kPlain);
				ASpeakerArrangement shape (ASpeakerArrangement::k51);
				shape.store (archive);
				shape.store (archive);
				writeStringToArchive (ConstString ("Out"), archive);
				stream.writeInt8 (2);
				stream.writeInt8 (1);
				stream.writeInt32 (0);
				stream.writeInt32 (0);
			}
			const int64 end = stream.tell ();
			stream.seek (sizeAt, 0);
			stream.writeInt32 (static_cast<int32> (end - sizeAt - 4));
			stream.seek (end, 0);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}

	// Binary channel records of the later versions, every part absent but
	// the values, in each reader mode.
	for (int32 version : {0x60000002, 0x60000006, 0x60000009})
		for (uint8_t readerMode = 0; readerMode < 4; readerMode++)
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, static_cast<uint8_t> (5 | (readerMode << 3)));
			FSimpleArchive archive (&stream, true);
			writeStringToArchive (ConstString ("Stored"), archive);
			stream.writeInt32 (version);
			const int64 sizeAt = stream.tell ();
			stream.writeInt32 (0);
			writeStringToArchive (ConstString ("Drums"), archive);
			stream.writeInt16 (0);
			KPXInputGainValue gain;
			gain.store (archive);
			UValue phase;
			phase.store (archive);
			KPXVolumeValue volume;
			volume.store (archive);
			for (int32 i = 0; i < 4; i++)
				stream.writeInt16 (0);
			for (int32 word : {1, 1, 0, 0, 1, 1, 1})
				stream.writeInt32 (word);
			stream.writeInt16 (0);
			stream.writeInt32 (0);
			archive.writeObjectEx (nullptr, true);
			if (version > 0x60000003)
				stream.writeInt16 (0);
			if (version > 0x60000004)
			{
				stream.writeInt32 (0);
				stream.writeInt16 (0);
			}
			if (version > 0x60000005)
				stream.writeInt32 (1);
			if (version >= 0x60000007)
				stream.writeInt32 (1);
			if (version > 0x60000007)
				writeStringToArchive (ConstString ("Stored 1"), archive);
			if (version > 0x60000008)
			{
				stream.writeInt16 (0);
				stream.writeInt16 (1);
				stream.writeInt16 (1);
				volume.store (archive);
				KPXPanValue pan;
				pan.store (archive);
			}
			const int64 end = stream.tell ();
			stream.seek (sizeAt, 0);
			stream.writeInt32 (static_cast<int32> (end - sizeAt - 4));
			stream.seek (end, 0);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace legacychannel_fuzz

VD_FUZZ_TARGET (legacychannel, legacychannel_fuzz::fuzzOne, legacychannel_fuzz::writeSeeds)
