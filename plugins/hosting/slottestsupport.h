// The seams the plug-in library's start-up hook installs for the mixer's
// slots, set for a test that loads hosted plug-ins into slots: the slot's
// device maker and class factory, and no editor opened after loading. The
// previous seams come back when the scope ends.
#pragma once

#include "mixer/aslotfolder.h"
#include "plugins/hosting/kpxctrleffect.h"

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

} // namespace plugtest
