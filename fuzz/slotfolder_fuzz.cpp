// A channel's slot folders restored from crafted stored racks: the set is
// read into an insert rack and a send rack (eight slots each, so longer
// lists exercise the surplus check), once as a project and once as a
// clipboard paste; each rack then stores itself, switches its bypass on and
// off, and takes a preset of itself back.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form of the set),
// then the bytes.
#include "attributesetinput.h"

#include "engine/mixer/aslotfolder.h"

#include "core/iptr.h"

#include <vector>

namespace slotfolder_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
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

	ASlotFolder sends ("Sends", 9);
	sends.getSlot (8)->setOn (true);
	sends.getSlot (3)->setLevel (0.5f);
	FAttributes sendForm;
	sends.storeAttributes (sendForm);
	seeds.push_back (vdfuzz::modeSetSeed (2, "Rack", sendForm));
}

} // namespace slotfolder_fuzz

VD_FUZZ_TARGET (slotfolder, slotfolder_fuzz::fuzzOne, slotfolder_fuzz::writeSeeds)
