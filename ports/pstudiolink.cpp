/*
 * Keeps the process-wide studio link and a node's action flags, and uses both to purge a device's
 * edit steps when its window mark is taken off.
 */
#include "ports/pstudiolink.h"

#include "ports/pdevicenode.h"

namespace {
PStudioLink* gStudio = nullptr;
constexpr const char8* kActionFlags = "ActionFlags";
} // namespace

PStudioLink* PStudioLink::current ()
{
	return gStudio;
}

PStudioLink* PStudioLink::setCurrent (PStudioLink* link)
{
	PStudioLink* previous = gStudio;
	gStudio = link;
	return previous;
}

bool PDeviceFilter::matches (CmObject* object) const
{
	return object && object == device;
}

int32 getDeviceActionFlags (PDeviceNode* node)
{
	FStringIDAttribute* entry = node ? node->findAttribute (kActionFlags) : nullptr;
	return entry ? (int32)entry->getInt () : 0;
}

void setDeviceActionFlag (PDeviceNode* node, int32 bit, bool on)
{
	if (!node)
		return;
	int32 flags = getDeviceActionFlags (node);
	flags = on ? (flags | bit) : (flags & ~bit);
	// A missing attribute reads as 0, so removing it loses nothing.
	if (flags)
		node->setInt (kActionFlags, flags);
	else
		node->removeAttribute (kActionFlags);
}

void clearDeviceEditSteps (PDeviceNode* node)
{
	// A null node reads as flags 0 and leaves here too.
	if (!(getDeviceActionFlags (node) & PDeviceActionFlags::kHasSteps))
		return;
	if (PStudioLink* studio = PStudioLink::current ())
	{
		PDeviceFilter filter (node);
		studio->removeEditSteps (filter);
	}
	// Cleared even without a link installed; it comes after the purge because the flag is what
	// lets the purge run.
	setDeviceActionFlag (node, PDeviceActionFlags::kHasSteps, false);
}

void markDeviceWindowed (PDeviceNode* node, bool on)
{
	if (!on)
		clearDeviceEditSteps (node);
	setDeviceActionFlag (node, PDeviceActionFlags::kRecordUndo, on);
}
