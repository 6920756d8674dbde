// A single insert or send slot restored from crafted stored states: the
// attribute form (read as a project and as a clipboard paste) or the binary
// form (an insert slot's older record, read only; a send slot's current
// record). The insert slot's seams are played by test devices: a class the
// device maker knows ("PDeviceNode", the test device's), identifiers
// starting "51" for the older record. Each slot then stores itself again,
// switches, bypasses and (inserts) deactivates, unloads and comes back, and
// hands the speakers it asks of its plug-in to its patcher.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form of the set,
// bit 2 the binary form, bit 3 a send slot), then the bytes.
#include "attributesetinput.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/testsupport/slottestdevice.h"
#include "plugins/builtin/kpxctrlpanner.h"
#include "plugins/builtin/kpxplugpanner.h"

#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fsimplearchive.h"

#include <cstring>
#include <vector>

namespace slotstates_fuzz {

constexpr FUID kFuzzClass {0x51515151, 0x51515151, 0x51515151, 0x51515151};

PDeviceNode* makeClass (const FUID& id, int32, int32)
{
	auto* device = new EngineTest::SlotTestDevice;
	device->classId = id;
	return device;
}

PDeviceNode* makeNamed (const char8* className)
{
	if (!className || std::strcmp (className, "PDeviceNode") != 0)
		return nullptr;
	return makeClass (kFuzzClass, 0, 0);
}

PDeviceNode* makeIdentified (const char8* identifier, int32, String& name)
{
	name.assign (identifier);
	return std::strncmp (identifier, "51", 2) == 0 ? makeClass (kFuzzClass, 0, 0) : nullptr;
}

/** The seams for the run, put back when it goes; no question is asked. */
struct SlotSeams
{
	KpxSlotClassFactory classes = setKpxSlotClassFactory (&makeClass);
	KpxSlotDeviceMaker maker = setKpxSlotDeviceMaker (&makeNamed);
	KpxSlotPluginFactory plugins = setKpxSlotPluginFactory (&makeIdentified);
	APluginSlot::DiscardQuestion question = APluginSlot::setDiscardQuestion ([] (const char16*, bool&) { return 1; });
	~SlotSeams ()
	{
		setKpxSlotClassFactory (classes);
		setKpxSlotDeviceMaker (maker);
		setKpxSlotPluginFactory (plugins);
		APluginSlot::setDiscardQuestion (question);
	}
};

void exerciseSlot (ASlot& slot)
{
	FAttributes stored;
	slot.storeAttributes (stored);
	FMemoryStream bytes;
	FSimpleArchive archive (&bytes, true);
	slot.store (archive);
	slot.setBypass (!slot.isBypassed ());
	slot.setBypass (!slot.isBypassed ());
	slot.setTemporarilyDisabled (true);
	slot.setTemporarilyDisabled (false);
	if (auto* insert = FCast<APluginSlot> (static_cast<FObject*> (&slot)))
	{
		insert->setDeactivated (true, true, false);
		insert->setDeactivated (false, false, false);
		insert->applyRequestedArrangements ();
		insert->loadPluginClass (kFuzzClass, true, false, false);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	SlotSeams seams;
	KpxPannerClassesScope panners;
	vdfuzz::ModeStream in (data, size);
	const bool send = (in.mode & 8) != 0;
	if (in.mode & 4)
	{
		IPtr<ASlot> slot = send ? IPtr<ASlot>::adopt (new ASendSlot) : IPtr<ASlot>::adopt (new APluginSlot);
		FSimpleArchive archive (&in.stream, false);
		slot->load (archive);
		exerciseSlot (*slot);
		return 0;
	}
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, "Slot", *set);
	for (bool fromClipboard : {false, true})
	{
		IPtr<ASlot> slot = send ? IPtr<ASlot>::adopt (new ASendSlot) : IPtr<ASlot>::adopt (new APluginSlot);
		set->resetCursors ();
		slot->restoreAttributes (*set, fromClipboard);
		exerciseSlot (*slot);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	SlotSeams seams;
	KpxPannerClassesScope panners;
	// An insert holding a plug-in: active, deactivated, unloaded, asked to
	// run on a stereo pair (the requested arrangements).
	for (int32 step = 0; step < 4; ++step)
	{
		APluginSlot slot;
		slot.loadPluginClass (kFuzzClass, true, false, true);
		if (step == 1 || step == 2)
			slot.setDeactivated (true, step == 2, false);
		if (step == 3)
		{
			ASpeakerArrangement pair (ASpeakerArrangement::kStereo);
			slot.setRequestedArrangements (pair, pair);
		}
		FAttributes form;
		slot.storeAttributes (form);
		for (uint8_t mode : {0, 2})
			seeds.push_back (vdfuzz::modeSetSeed (mode, "Slot", form));
	}
	// An insert's older record: a plug-in with three state bytes.
	for (uint8_t mode : {4, 5})
	{
		FMemoryStream body;
		body.byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;
		FSimpleArchive bodyArchive (&body, true);
		body.writeInt16 (1);
		writeStringToArchive (String ("51 Fuzz SMPTE Generator"), bodyArchive);
		for (int32 value : {1, 0, 7, 3})
			body.writeInt32 (value);
		for (int8 b : {1, 2, 3})
			body.writeInt8 (b);
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		stereo.store (bodyArchive);
		stereo.store (bodyArchive);
		body.writeInt16 (0);
		writeStringToArchive (String ("text"), bodyArchive);
		for (int16 value : {0, 0, 1})
			body.writeInt16 (value);
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		stream.writeInt32 (3);
		stream.writeInt32 (static_cast<int32> (body.getSize ()));
		stream.writeRaw (body.getData (), static_cast<int32> (body.getSize ()));
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	// A send: on, before the fader, its level and panner moved.
	ASendSlot send;
	send.setOn (true);
	send.setLevel (0.5f);
	if (UValue* pan = send.getValueByPath ("panner:panX"))
		pan->setNormalizedAndNotify (0.25f, true);
	FAttributes sendForm;
	send.storeAttributes (sendForm);
	for (uint8_t mode : {8, 10})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Slot", sendForm));
	for (uint8_t mode : {12, 13})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FSimpleArchive archive (&stream, true);
		send.store (archive);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace slotstates_fuzz

VD_FUZZ_TARGET (slotstates, slotstates_fuzz::fuzzOne, slotstates_fuzz::writeSeeds)
