/*
 * Finds, counts and tests the slots of a rack by running small filters over it. A name is matched
 * whole or by prefix, its trailing digits give N, and a filter picks the slots. The folder is
 * asked for its slot interface at the start of a walk, and no state is kept between calls.
 * References gained on the way are adopted, released by hand or passed to the caller.
 */
#include "devices/mixer/pslotfilters.h"

#include "devices/mixer/islotfolder.h"
#include "devices/mixer/pmixerchannel.h"

#include "core/iptr.h"

#include <cstring>
#include <string_view>

namespace {

bool startsWith (const char8* name, std::string_view prefix)
{
	// substr stops at the end of a short name, so "usedPre" compares unequal to "usedPreSlot"
	// without reading past its end.
	return std::string_view (name).substr (0, prefix.size ()) == prefix;
}

// The result carries the reference that queryInterface added, so callers must adopt it.
ISlotFolder* slotFolderOf (FUnknown* folder)
{
	void* face = nullptr;
	if (!folder || folder->queryInterface (ISlotFolder::iid, &face) != kResultOk)
		return nullptr;
	return static_cast<ISlotFolder*> (face);
}

/** The n-th accepted slot (from 1) with a reference, or null. */
ISlot* findFilteredSlot (FUnknown* folder, const ISlotFilter& filter, int32 n)
{
	IPtr<ISlotFolder> rack = IPtr<ISlotFolder>::adopt (slotFolderOf (folder));
	if (!rack || n < 1)
		return nullptr;
	for (int32 i = 0; i < rack->countSlots (); i++)
		if (ISlot* slot = rack->getSlotInterface (i))
		{
			// The && lowers n only for accepted slots. With n = 2 over "A<-<A<", index 0 makes it
			// 1, the empty slot leaves it, and index 2 makes it 0 and is returned with its
			// reference.
			if (filter.accepts (slot, folder) && --n == 0)
				return slot;
			slot->release ();
		}
	return nullptr;
}

} // namespace

bool AssignedPreFaderSlotFilter::accepts (ISlot* slot, FUnknown* folder) const
{
	return slot->isAssigned () && slot->isPreFader (folder);
}

bool AssignedPostFaderSlotFilter::accepts (ISlot* slot, FUnknown* folder) const
{
	return slot->isAssigned () && !slot->isPreFader (folder);
}

bool EmptySlotFilter::accepts (ISlot* slot, FUnknown* folder) const
{
	return !slot->isAssigned ();
}

bool EmptyPreFaderSlotFilter::accepts (ISlot* slot, FUnknown* folder) const
{
	return !slot->isAssigned () && slot->isPreFader (folder);
}

bool EmptyPostFaderSlotFilter::accepts (ISlot* slot, FUnknown* folder) const
{
	return !slot->isAssigned () && !slot->isPreFader (folder);
}

int32 slotNameNumber (const char8* name)
{
	if (!name)
		return 0;
	const size_t length = std::strlen (name);
	size_t start = length;
	while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
		start--;
	int64 number = 0;
	// Stopping once the number exceeds 0x7FFFFFFF keeps the int64 from overflowing on long digit
	// runs; the result is then clamped.
	for (size_t i = start; i < length && number <= 0x7FFFFFFF; i++)
		number = number * 10 + (name[i] - '0');
	return number > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32> (number);
}

int32 countFilteredSlots (FUnknown* folder, const ISlotFilter& filter)
{
	IPtr<ISlotFolder> rack = IPtr<ISlotFolder>::adopt (slotFolderOf (folder));
	int32 count = 0;
	for (int32 i = 0; rack && i < rack->countSlots (); i++)
		if (IPtr<ISlot> slot = IPtr<ISlot>::adopt (rack->getSlotInterface (i)))
			count += filter.accepts (slot.get (), folder) ? 1 : 0;
	return count;
}

IController* findSlotByName (FUnknown* folder, const char8* name)
{
	if (!folder || !name)
		return nullptr;
	IPtr<ISlot> slot;
	// Numbered names match by prefix because digits follow; the free names must match whole, so
	// "freeSlot2" finds nothing.
	if (startsWith (name, "usedPreSlot"))
		slot = IPtr<ISlot>::adopt (findFilteredSlot (folder, AssignedPreFaderSlotFilter (), slotNameNumber (name)));
	else if (startsWith (name, "usedPostSlot"))
		slot = IPtr<ISlot>::adopt (findFilteredSlot (folder, AssignedPostFaderSlotFilter (), slotNameNumber (name)));
	else if (std::strcmp (name, "freeSlot") == 0)
		slot = IPtr<ISlot>::adopt (findFilteredSlot (folder, EmptySlotFilter (), 1));
	else if (std::strcmp (name, "freePreSlot") == 0)
		slot = IPtr<ISlot>::adopt (findFilteredSlot (folder, EmptyPreFaderSlotFilter (), 1));
	else if (std::strcmp (name, "freePostSlot") == 0)
		slot = IPtr<ISlot>::adopt (findFilteredSlot (folder, EmptyPostFaderSlotFilter (), 1));
	void* face = nullptr;
	// The new reference goes to the caller, while the one held by slot is dropped on return.
	if (!slot || slot->queryInterface (IController::iid, &face) != kResultOk)
		return nullptr;
	return static_cast<IController*> (face);
}

bool querySlotFolderFeature (FUnknown* folder, const char8* name)
{
	if (!folder || !name)
		return false;
	// Without digits N is 0, so "hasUsedPreSlot" is true even for an empty rack.
	if (startsWith (name, "hasUsedPreSlot"))
		return countFilteredSlots (folder, AssignedPreFaderSlotFilter ()) >= slotNameNumber (name);
	if (startsWith (name, "hasUsedPostSlot"))
		return countFilteredSlots (folder, AssignedPostFaderSlotFilter ()) >= slotNameNumber (name);
	// The host is borrowed; only the face queried from it is owned and released here.
	IController* host = getSlotFolderHostController (folder);
	void* face = nullptr;
	if (!host || host->queryInterface (ISlotFolderHost::iid, &face) != kResultOk)
		return false;
	IPtr<ISlotFolderHost> channel = IPtr<ISlotFolderHost>::adopt (static_cast<ISlotFolderHost*> (face));
	return channel->querySlotFeature (folder, name);
}

IController* getSlotFolderHostController (FUnknown* folder)
{
	auto* node = dynamic_cast<PDeviceNode*> (folder);
	auto* parent = node ? dynamic_cast<PDeviceNode*> (node->getParent ()) : nullptr;
	return parent ? static_cast<IController*> (parent) : nullptr;
}
