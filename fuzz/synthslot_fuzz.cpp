// An instrument slot restored from a crafted stored form: the slot of a
// rack on a mixer of its own holds a test instrument of three stereo
// outputs; the set ("Output Channels" with their channels and shapes,
// "Freeze Players" with their players) is read as a project and as a
// clipboard paste, then the slot stores itself, switches every output on
// and off, and gives up its instrument. No application answers the freeze
// folder, so no player opens a file. With mode bit 2 the bytes are the
// slot's older binary record instead (read only): plug-ins named "51 ..."
// are a four-output instrument, "66 ..." are not installed and get a
// placeholder that takes the speakers the record kept.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form of the set,
// bit 2 the older binary record), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/channelrecord.h"
#include "mixer/testsupport/slottestdevice.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"

#include <string>

#include <vector>

namespace synthslot_fuzz {

/** A mixer on an idle root and a rack of one instrument slot holding a
 * three-output test instrument; the bus numbers are put back. */
struct SynthScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	IPtr<ASlotFolder> rack = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Instruments", 1, 0, ASlotFolder::kSynthSlots));
	ASynthSlot* slot = FCast<ASynthSlot> (rack->getSlot (0));

	SynthScene ()
	{
		auto device = IPtr<EngineTest::SlotTestDevice>::adopt (new EngineTest::SlotTestDevice);
		device->classId = FUID (0x5E1A7C01, 0x22334455, 0x66778899, 0xAABBCCDD);
		device->op->setOutputBusCount (3);
		for (int32 i = 0; i < 3; i++)
			device->op->setOutputArrangement (i, ASpeakerArrangement (ASpeakerArrangement::kStereo));
		slot->setDevice (device.get (), true);
	}
	~SynthScene ()
	{
		rack = nullptr;
		mixer->release ();
		root->resumeAllPending ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
	}
};

/** The older record's plug-ins, put back when it goes. */
struct LegacyPlugins
{
	static inline bool registered = false;
	static PDeviceNode* make (const char8* identifier, int32, String& name)
	{
		name.assign (identifier);
		const std::string text (identifier);
		const bool known = text.rfind ("51", 0) == 0;
		if (!known && (text.rfind ("66", 0) != 0 || !registered))
			return nullptr;
		auto* device = new EngineTest::SlotTestDevice;
		device->classId = FUID (0x5E1A7C01, 0x22334455, 0x66778899, known ? 0xAABBCCDD : 0x66666666);
		device->op->setOutputBusCount (known ? 4 : 0);
		for (int32 i = 0; known && i < 4; i++)
			device->op->setOutputArrangement (i, ASpeakerArrangement (ASpeakerArrangement::kStereo));
		device->missing = !known;
		return device;
	}
	static bool registerMissing (const char8* identifier, bool)
	{
		return registered = std::string (identifier).rfind ("66", 0) == 0;
	}
	KpxSlotPluginFactory factory = setKpxSlotPluginFactory (&make);
	KpxSlotMissingRegistrar registrar = setKpxSlotMissingRegistrar (&registerMissing);
	LegacyPlugins () { registered = false; }
	~LegacyPlugins ()
	{
		setKpxSlotPluginFactory (factory);
		setKpxSlotMissingRegistrar (registrar);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	if (in.mode & 4)
	{
		LegacyPlugins plugins;
		SynthScene scene;
		FSimpleArchive archive (&in.stream, false);
		scene.slot->load (archive);
		auto again = IPtr<FAttributes>::adopt (new FAttributes);
		scene.slot->storeAttributes (*again);
		for (int32 i = 0; i < scene.slot->countOutputs (); i++)
			scene.slot->isOutputActive (i) ? scene.slot->deactivateOutput (i) : (void)scene.slot->activateOutput (i);
		scene.slot->setDevice (nullptr, true);
		return 0;
	}
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, "Slot", *set);
	SynthScene scene;
	for (bool fromClipboard : {false, true})
	{
		set->resetCursors ();
		scene.slot->restoreAttributes (*set, fromClipboard);
		auto again = IPtr<FAttributes>::adopt (new FAttributes);
		scene.slot->storeAttributes (*again);
		vdfuzz::exerciseSet (*again);
	}
	for (int32 i = 0; i < scene.slot->countOutputs (); i++)
		scene.slot->isOutputActive (i) ? scene.slot->deactivateOutput (i) : (void)scene.slot->activateOutput (i);
	scene.slot->reattachFreeze ();
	scene.slot->setDevice (nullptr, true);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	SynthScene scene;
	scene.slot->activateOutput (2);
	FAttributes form;
	scene.slot->storeAttributes (form);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Slot", form));

	// A player for output 2 on a file in a freeze folder.
	auto file = IPtr<AudioFile>::adopt (
	    new AudioFile (IPtr<FNPath>::adopt (new FNPath (u"/project/Freeze/Test Device - Out 3.wav", FPath::kFile)).get ()));
	scene.slot->createFreezePlayer (2, file.get ());
	FAttributes frozen;
	scene.slot->storeAttributes (frozen);
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Slot", frozen));

	// Older records: outputs 1 and 3; a placeholder with three outputs.
	EngineTest::LegacySynthRecord placeholder;
	placeholder.identifier = "66 Gone Synth";
	placeholder.placeholderOutputs = 3;
	placeholder.outputs = {0, 1, 1};
	for (const EngineTest::LegacySynthRecord& record : {EngineTest::LegacySynthRecord (), placeholder})
		for (uint8_t mode : {4, 5})
		{
			auto bytes = EngineTest::legacySynthBytes (record, (mode & 1) != 0);
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			stream.writeRaw (bytes->getData (), static_cast<int32> (bytes->getSize ()));
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace synthslot_fuzz

VD_FUZZ_TARGET (synthslot, synthslot_fuzz::fuzzOne, synthslot_fuzz::writeSeeds)
