// The seams the plug-in library's start-up hook installs for the mixer's
// slots, set for a test that loads hosted plug-ins into slots: the slot's
// device maker and class factory, and no editor opened after loading. The
// previous seams come back when the scope ends.
#pragma once

#include "mixer/aslotfolder.h"
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"

namespace plugtest {

struct SlotSeams
{
	KpxSlotClassFactory classes = setKpxSlotClassFactory (&makeSlotClassDevice);
	KpxSlotDeviceMaker maker = setKpxSlotDeviceMaker (&makeSlotDeviceOfClass);
	bool openEditor = APluginSlot::openEditorAfterLoading ();

	SlotSeams () { APluginSlot::openEditorAfterLoading () = false; }
	~SlotSeams ()
	{
		APluginSlot::openEditorAfterLoading () = openEditor;
		setKpxSlotDeviceMaker (maker);
		setKpxSlotClassFactory (classes);
	}
	SlotSeams (const SlotSeams&) = delete;
	SlotSeams& operator= (const SlotSeams&) = delete;
};

/** The hosted plug-in of the class loaded into a slot (as an effect, no
 * preset, no editor); null without a slot or when loading fails. */
inline KpxCtrlInternalEffect* loadIntoSlot (APluginSlot* slot, const FUID& classId)
{
	return slot ? FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (slot->loadPluginClass (classId, true, false, false)))
	            : nullptr;
}

} // namespace plugtest
