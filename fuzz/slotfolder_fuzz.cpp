// A channel's slot folders restored from crafted stored racks: the set is
// read into an insert rack and a send rack (eight slots each, so longer
// lists exercise the surplus check), once as a project and once as a
// clipboard paste; each rack then stores itself, switches its bypass on and
// off, and takes a preset of itself back.
//
// A send slot's stored panner ("Panner") goes to a panner device the slot
// makes for it, with the built-in panner's classes registered for the run
// when the start-up hooks have not done it (and taken out again).
//
// With bit 2 of the mode the bytes are the older binary block instead
// (version, size, bypass, separation, slot count, slot bodies), read into an
// insert rack as a project and as a preset; the rack then stores itself.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form of the set,
// bit 2 the binary block), then the bytes.
#include "attributesetinput.h"

#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "plugins/builtin/kpxctrlpanner.h"
#include "plugins/builtin/kpxplugpanner.h"

#include "core/iptr.h"
#include "storage/fsimplearchive.h"
#include "values/uvalue.h"

#include <vector>

namespace slotfolder_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	KpxPannerClassesScope panners;
	vdfuzz::ModeStream in (data, size);
	if (in.mode & 4)
	{
		for (bool asPreset : {false, true})
		{
			ASlotFolder inserts ("Inserts", 8, 6, ASlotFolder::kPluginSlots);
			in.stream.seek (0, 0);
			FSimpleArchive archive (&in.stream, false);
			asPreset ? inserts.loadAsPreset (archive) : inserts.load (archive);
			FAttributes stored;
			inserts.storeAttributes (stored);
			inserts.setRackBypass (!inserts.isBypassed ());
		}
		return 0;
	}
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, "Rack", *set);
	ASlotFolder inserts ("Inserts", 8, 6, ASlotFolder::kPluginSlots);
	ASlotFolder sends ("Sends", 8, 0, ASlotFolder::kSendSlots);
	inserts.setChannelName (String ("Fuzz"));
	for (ASlotFolder* folder : {&inserts, &sends})
		for (bool fromClipboard : {false, true})
		{
			set->resetCursors ();
			folder->restoreAttributes (*set, fromClipboard);
			FAttributes stored;
			folder->storeAttributes (stored);
			folder->setRackBypass (!folder->isBypassed ());
			folder->setRackBypass (!folder->isBypassed ());
			auto preset = IPtr<FAttributes>::adopt (folder->storePreset ());
			folder->restorePreset (preset.get ());
		}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	ASlotFolder inserts ("Inserts", 10, 6, ASlotFolder::kPluginSlots);
	inserts.getSlot (1)->setBypassed (true);
	inserts.getSlot (2)->setOn (true);
	inserts.setSummingMode (false);
	FAttributes form;
	inserts.storeAttributes (form);
	// A tenth stored slot that held a plug-in, beyond the eight read.
	form.resetList ("Slot");
	for (int32 i = 0; i < 9; i++)
		if (auto* slot = form.nextSubAttributes ("Slot"))
			slot->release ();
	if (auto* last = form.nextSubAttributes ("Slot"))
	{
		last->setInt ("State", 1);
		last->release ();
	}
	for (uint8_t mode : {0, 1, 2, 3})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Rack", form));

	KpxPannerClassesScope panners;
	ASlotFolder sends ("Sends", 9);
	sends.getSlot (8)->setOn (true);
	sends.getSlot (3)->setLevel (0.5f);
	// Slot 2's panner, moved off the centre, is stored with it.
	if (UValue* pan = sends.getSlot (2)->getValueByPath ("panner:panX"))
		pan->setNormalizedAndNotify (0.25f, true);
	FAttributes sendForm;
	sends.storeAttributes (sendForm);
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Rack", sendForm));

	// The binary block of three slots, in both byte orders.
	for (uint8_t mode : {4, 5})
	{
		FMemoryStream body;
		body.byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;
		body.writeInt32 (1);
		body.writeInt32 (6);
		body.writeInt32 (3);
		ASlotFolder source ("Inserts", 3, 0, ASlotFolder::kPluginSlots);
		FSimpleArchive archive (&body, true);
		for (int32 i = 0; i < 3; i++)
			source.getSlot (i)->store (archive);
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		stream.writeInt32 (1);
		stream.writeInt32 (static_cast<int32> (body.getSize ()));
		stream.writeRaw (body.getData (), static_cast<int32> (body.getSize ()));
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace slotfolder_fuzz

VD_FUZZ_TARGET (slotfolder, slotfolder_fuzz::fuzzOne, slotfolder_fuzz::writeSeeds)
