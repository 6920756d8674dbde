// The flag word of the value base, its change messages, value types and
// capability numbers: a contract with every subsystem that binds values.
// Each bit has its name here and nowhere else.
#pragma once

#include "core/ftypes.h"

namespace UValueFlags {

enum : uint32
{
	kKindMask = 0xF,                 ///< presentation kind (below), read by controls
	kNoDependents = 0x10,            ///< no change is announced; adding a dependent clears it
	kOwnsTarget = 0x20,              ///< the target field holds a counted reference
	kState = 0x100,                  ///< the boolean of the base value (bitmap values: a bitmap is held)
	kEnabled = 0x200,                ///< controls bound to the value follow it; set by default
	kEditing = 0x400,                ///< between beginEdit and endEdit
	kUpdatesOff = 0x800,             ///< no change is announced
	kImmediateChanges = 0x1000,      ///< changes reach dependents at once instead of at the next flush
	kNotifyTargetOnEdits = 0x2000,   ///< the target also hears beginEdit and endEdit (capability 1)
	kLinkedChannels = 0x4000,        ///< user changes pass to linked mixer channels (capability 2)
	kUnitSteps = 0x8000,             ///< wheel and box steps move by whole units
	kTargetTakesEditMessages = 0x10000, ///< beginEdit and endEdit send "BeginEdit" and "EndEdit"
	kRelativeDisplay = 0x20000,      ///< capability 4 (the mixer volume's relative text)
	kFineSteps = 0x40000,            ///< value boxes step by a twentieth of the normal step
	kNotifyTargetOnEditEnd = 0x80000, ///< endEdit notifies the target even without kNotifyTargetOnEdits
	kCapability8 = 0x100000,         ///< capability 8, readable only
	kNoHookReport = 0x200000,        ///< notifyTarget does not report to the application event hooks
	kWrapping = 0x400000,            ///< constrain wraps around (integer and floating-point values)
	kIntermediateEnd = 0x800000,     ///< set only while endEdit (false) notifies the target
	kAlternateDisplay = 0x1000000,   ///< sliders' second drawing mode
	kCapability32 = 0x2000000,       ///< a state flag whose change is announced with message 5
};

/** Presentation kinds (the low four bits). */
enum : uint32
{
	kKindSwitch = 1,        ///< on/off switch: base, command, text and bitmap values
	kKindRange = 2,         ///< continuous range: integer, floating-point, rational, colour, date, seconds
	kKindList = 3,          ///< list of named entries: string-list values
	kKindReverseRange = 4,  ///< range shown in reverse direction
};

/** Initial flag words. */
enum : uint32
{
	kInitialSwitchFlags = 0x201, ///< kEnabled | kKindSwitch: base, text, bitmap, command
	kInitialRangeFlags = 0x202,  ///< kEnabled | kKindRange: integer, floating-point, rational, colour, seconds, date
	kInitialListFlags = 0x203,   ///< kEnabled | kKindList: string lists
};

/** Change messages that dependents hear through updateFrom. */
enum : int32
{
	kValueChanged = 1,        ///< the value, its range, text or enabled state
	kValueDestroyed = 2,      ///< delivered at once; holders let the value go
	kEditingChanged = 4,
	kCapability32Changed = 5, ///< bit kCapability32 changed
};

/** Value types (getValueType). */
enum : int32
{
	kBooleanType = 0,
	kIntegerType = 1,
	kFloatType = 2,
	kTextType = 3,
};

/** Capability numbers (hasCapability, setCapability). */
enum : int32
{
	kCapNotifyTargetOnEdits = 1, ///< kNotifyTargetOnEdits
	kCapLinkedChannels = 2,      ///< kLinkedChannels
	kCapRelativeDisplay = 4,     ///< kRelativeDisplay, query only
	kCapCapability8 = 8,         ///< kCapability8, query only
	kCapWrapping = 16,           ///< isWrapping / setWrapping
	kCapCapability32 = 32,       ///< kCapability32, query only
};

} // namespace UValueFlags
