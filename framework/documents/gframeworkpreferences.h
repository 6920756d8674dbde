// The framework's own settings (knob and slider modes, tooltips, drag
// delay, undo limit, undo branches), the preferences that show them, and
// the default command table of the File, Edit and Navigate commands. The
// settings exist whether or not a preference manager is installed; the
// preferences are registered only with one. Main thread.
#pragma once

#include "core/ftypes.h"

class UValue;

namespace GFrameworkPreferences {

/** Flag bits of registerFrameworkPreferences. */
enum Flags : int32
{
	kKnobMode = 0x1,
	kShowTips = 0x2,
	kMaximumUndo = 0x4,
	kUndoBranches = 0x8,
	kDragDelay = 0x10,
	kSliderMode = 0x20,
};

/** Preference tags. */
enum Tags : int32
{
	kShowTipsTag = 1000,
	kMaximumUndoTag = 1001,
	kUndoBranchesTag = 1002,
	kKnobModeTag = 1003,
	kDragDelayTag = 1004,
	kSliderModeTag = 1005,
};

/** The identifier of the value boxes' mouse-mode preference. */
constexpr int32 kValueBoxMouseModeTag = 123;

/** The highest undo limit shown; it stands for unlimited (-1). */
constexpr int32 kUnlimitedUndo = 100000;

/** Registers the preferences of the set bits with the installed preference
 * manager, in the order knob mode, slider mode, tips, drag delay, undo limit,
 * undo branches; nothing without a manager. */
void registerFrameworkPreferences (int32 flags);
/** The converter of all six, by the value's tag: direction 1 applies the
 * value, direction 0 reads the setting into it. */
void frameworkPreferenceChanged (UValue* value, int32 direction);
/** The value boxes' mouse mode (UValueBox::getMouseMode) as the option
 * menu "Value Box/Time Control Mode" of its three modes, settings key
 * "UValueBox" / "Mouse Mode", under "Editing", "Controls"; nothing without
 * a manager. The application calls it once at start. */
void registerValueBoxPreference ();
/** Its converter (identifier 123 only): direction 0 shows the mode, 1
 * stores the chosen index as the mode when it differs. */
void valueBoxPreferenceChanged (UValue* value, int32 direction);
/** The 30 default commands with their keys, on the process-wide manager. */
void registerDefaultCommands ();

/** 0 circular, 1 relative circular, 2 linear (the default). */
int32 getKnobMode ();
void setKnobMode (int32 mode);
/** 0 jump (the default), 1 touch, 2 ramp, 3 relative. */
int32 getSliderMode ();
void setSliderMode (int32 mode);
/** Tooltips on (the default) or off. */
bool getShowTips ();
void setShowTips (bool on);

} // namespace GFrameworkPreferences
