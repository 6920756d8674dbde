// The device a slot holds, as the slot sees it. Slot devices (hosted
// processors, the channel panner) live in the plug-in library; the slot asks
// the device it holds for this interface, so the engine needs nothing of
// plug-in hosting. A device without it is held all the same: it then has no
// effect operator and nothing to shut down.
//
// Threads: the main thread.
#pragma once

#include "core/funknown.h"
#include "core/fuid.h"

class FAttributes;
class IBStream;
class KpxOpEffect;
class PDeviceNode;
class String;

class IKpxSlotDevice : public FUnknown
{
public:
	/** The operator the channel runs for the device; null when none. */
	virtual KpxOpEffect* getSlotEffectOperator () = 0;
	/** The device now sits in a slot of that kind (true) or left it. */
	virtual void setInSlot (bool inSlot, int32 slotKind) = 0;
	/** The device leaves its slot for good: its plug-in shuts down. */
	virtual void shutDownInSlot () = 0;
	/** The channel panner switches with its slot's active state. */
	virtual bool isChannelPanner () = 0;
	virtual void setPannerActive (bool active) = 0;
	/** Closes the device's editor window; true when one was open. */
	virtual bool closeSlotEditor () = 0;
	/** The plug-in's class ID; false when none is loaded. */
	virtual bool getSlotClassId (FUID& out) = 0;
	/** The plug-in's state from stored bytes; false when refused. */
	virtual bool restoreSlotState (IBStream* state) = 0;
	/** The device's own attribute form back, in a restore mode (0 a
	 * project, 2 a slot's plug-in state); false when refused. */
	virtual bool restoreSlotAttributes (FAttributes& set, int32 mode) = 0;
	/** The plug-in released, its state kept (an unloaded device); false
	 * when it could not be. */
	virtual bool unloadSlotPlugin () = 0;
	/** The kept state loaded into the plug-in again; false when that failed. */
	virtual bool reloadSlotPlugin () = 0;
	virtual bool isSlotPluginUnloaded () = 0;
	/** The device stands in for a plug-in that is not installed. */
	virtual bool isSlotPluginMissing () = 0;
	/** The stored plug-in is installed but refused to start when its state
	 * was read: the device keeps that state, unloaded (devices that load no
	 * plug-in answer false). */
	virtual bool didSlotPluginFailToStart () { return false; }
	/** A deactivated slot's device processes nothing and answers no edits. */
	virtual void setSlotDeviceDisabled (bool disabled) = 0;
	/** The plug-in's default program or preset. */
	virtual void resetSlotPlugin () = 0;
	/** Where the slot sits: the context code of its channel's kind and
	 * whether it comes after the fader; false when the device hosts no
	 * plug-in to hand it to. */
	virtual bool setSlotHostContext (int32 code, bool postFader) = 0;
	/** The device's "inputArrangement" follows the holding slot's (devices
	 * without one ignore it). */
	virtual void followSlotInputArrangement () {}
	/** The holding slot's owner text ("Track 001: Ins. 1"): it comes before
	 * the plug-in's name in the editor window's title and names the
	 * device's MIDI ports; the device keeps the plug-in's name (devices
	 * without an editor ignore it). */
	virtual void setSlotOwnerTitle (const char16* text) {}

	static constexpr FUID iid{0x3B7D2E51, 0xA04C4F18, 0x8E6B91D2, 0x5C07F3A4};

protected:
	~IKpxSlotDevice () = default;
};

/** Makes the device of a stored plug-in identifier for a slot of the kind
 * (null when the class is not known) and names the plug-in the identifier
 * gives. The plug-in library installs it at start-up. */
using KpxSlotPluginFactory = PDeviceNode* (*) (const char8* identifier, int32 slotKind, String& name);
/** Installs the factory (null: none) and answers the one before. Main thread. */
KpxSlotPluginFactory setKpxSlotPluginFactory (KpxSlotPluginFactory factory);
KpxSlotPluginFactory getKpxSlotPluginFactory ();

/** Registers a placeholder class for the plug-in a stored identifier names
 * (an instrument placeholder when asked), so that the plug-in factory then
 * makes a placeholder device for it that keeps the stored state; false
 * when the identifier names no class. The plug-in library installs it at
 * start-up. */
using KpxSlotMissingRegistrar = bool (*) (const char8* identifier, bool instrument);
KpxSlotMissingRegistrar setKpxSlotMissingRegistrar (KpxSlotMissingRegistrar registrar);
KpxSlotMissingRegistrar getKpxSlotMissingRegistrar ();

/** Makes the device that hosts the plug-in class for a slot of the kind
 * (ioMode -1: none set); null when the plug-in cannot be created. The
 * plug-in library installs it at start-up. */
using KpxSlotClassFactory = PDeviceNode* (*) (const FUID& classId, int32 slotKind, int32 ioMode);
KpxSlotClassFactory setKpxSlotClassFactory (KpxSlotClassFactory factory);
KpxSlotClassFactory getKpxSlotClassFactory ();

/** Makes the device of a class a stored slot names; null for a class that
 * is no slot device (a file names the class: nothing else may be made from
 * it). The plug-in library installs it at start-up. */
using KpxSlotDeviceMaker = PDeviceNode* (*) (const char8* className);
KpxSlotDeviceMaker setKpxSlotDeviceMaker (KpxSlotDeviceMaker maker);
KpxSlotDeviceMaker getKpxSlotDeviceMaker ();

class UMenuValue;
class UValue;

/** The insert slot's menus, which belong to the plug-in library: the
 * effect-type menu value of a slot kind (its entries the plug-in classes,
 * value = the class's registry number + 1, 0 none) and the search text that
 * completes plug-in names over that value (its target owned by the text).
 * The plug-in library installs them at start-up; without them a slot has
 * neither. */
struct KpxSlotMenus
{
	UMenuValue* (*makeEffectType) (int32 slotKind) = nullptr;
	UValue* (*makeSearch) (UMenuValue* effectType) = nullptr;
};
KpxSlotMenus setKpxSlotMenus (const KpxSlotMenus& menus);
const KpxSlotMenus& getKpxSlotMenus ();
