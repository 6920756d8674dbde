// A device a slot can hold, for the engine's tests and fuzz targets: an
// effect operator, an "edit" switch (4101), every feature question answered
// true, and a record of what the slot told it and the state bytes it was
// given. Header only: the library does not carry it. SlotTestDeviceOn<PDevice>
// is the same device with ports (an instrument's MIDI inputs).
#pragma once

#include "mixer/ikpxslotdevice.h"
#include "engine/operators/kpxopeffect.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pdevicenode.h"
#include "values/uvalue.h"

#include <vector>

namespace EngineTest {

template <class Base> struct SlotTestDeviceOn : Base, IKpxSlotDevice
{
	IPtr<KpxOpEffect> op = IPtr<KpxOpEffect>::adopt (new KpxOpEffect);
	UValue editValue;
	UValue gainValue;
	bool panner = false;
	bool pannerOn = true;
	bool inSlot = false;
	int32 shutDowns = 0;
	bool* destroyed = nullptr;
	std::vector<uint8> state;
	FUID classId;
	std::vector<int32> restoredModes;
	bool restoreRefused = false;
	bool unloaded = false;
	bool missing = false;
	bool deviceDisabled = false;
	int32 resets = 0;
	int32 hostContext = -1;
	bool hostPostFader = false;
	String ownerTitle;

	SlotTestDeviceOn () : Base ("Test Device") {}
	~SlotTestDeviceOn () override
	{
		if (destroyed)
			*destroyed = true;
	}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IKpxSlotDevice::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IKpxSlotDevice*> (this);
			return kResultOk;
		}
		return Base::queryInterface (iid, obj);
	}
	uint32 addRef () override { return Base::addRef (); }
	uint32 release () override { return Base::release (); }
	const PParameterTable* getParameterTable () const override
	{
		static const PParameterRow rows[] = {parameterRow<&SlotTestDeviceOn::editValue> (4101, "edit", "Edit"),
		                                     parameterRow<&SlotTestDeviceOn::gainValue> (7, "gain", "Gain")};
		static const PParameterTable table {rows, 2};
		return &table;
	}
	bool queryFeature (const char8*) override { return true; }
	KpxOpEffect* getSlotEffectOperator () override { return op.get (); }
	void setInSlot (bool in, int32) override { inSlot = in; }
	void shutDownInSlot () override { shutDowns++; }
	bool isChannelPanner () override { return panner; }
	void setPannerActive (bool active) override { pannerOn = active; }
	bool closeSlotEditor () override { return false; }
	bool getSlotClassId (FUID& out) override
	{
		out = classId;
		return classId.isValid ();
	}
	bool restoreSlotAttributes (FAttributes& set, int32 mode) override
	{
		restoredModes.push_back (mode);
		return restoreRefused ? false : true;
	}
	bool unloadSlotPlugin () override { return unloaded = true; }
	bool reloadSlotPlugin () override
	{
		unloaded = false;
		return true;
	}
	bool isSlotPluginUnloaded () override { return unloaded; }
	bool isSlotPluginMissing () override { return missing; }
	void setSlotDeviceDisabled (bool disabled) override { deviceDisabled = disabled; }
	void resetSlotPlugin () override { resets++; }
	bool setSlotHostContext (int32 code, bool postFader) override
	{
		hostContext = code;
		hostPostFader = postFader;
		return true;
	}
	void setSlotOwnerTitle (const char16* text) override { ownerTitle.assign (text); }
	bool restoreSlotState (IBStream* stream) override
	{
		uint8 buffer[256];
		int32 read = 0;
		while (stream->read (buffer, sizeof (buffer), &read) == kResultOk && read > 0)
			state.insert (state.end (), buffer, buffer + read);
		return true;
	}
};

using SlotTestDevice = SlotTestDeviceOn<PDeviceNode>;

/** A slot class factory (setKpxSlotClassFactory) that makes a test device
 * of every class, the class ID kept. */
inline PDeviceNode* makeSlotTestDevice (const FUID& id, int32, int32)
{
	auto* device = new SlotTestDevice;
	device->classId = id;
	return device;
}

} // namespace EngineTest
