// TTimeControl: a control that shows a time value (a TTimeValueBase: the
// value owns the time and its domain) in the value's display format, the
// text the value makes of its fields (0:00:05.000, 1.01.01.000, 1:02:03;04,
// 12'05, samples). The value's changes redraw it.
//
// Editable, it edits as a text field: the typed text goes to the value's
// parser (TTimeValue::fromString, which aligns partial input to the finest
// field and tells the value's target). Display-only (0x1000000) it takes no
// focus, no clicks and no keys. With "auto text" (0x2000000) a value whose
// integer value is 0 shows the translated "Auto".
//
// Not built: the field-by-field editing (selected field, typed digits,
// stepping with the mouse, arrows and wheel), the Add Time popup, copy,
// paste, drag and drop and the fixed-grid layout; typed text stands in for
// them.
//
// Threads: main thread only.
#pragma once

#include "ui/controls/utextedit.h"

class FControlNode;
class IController;

class TTimeControl : public UTextEdit
{
public:
	DECLARE_CMCLASS (TTimeControl, UTextEdit)

	/** Style bits of the time control (beside the text edit's). */
	enum TimeStyle : uint32
	{
		kCloseWindow = 0x200000,  ///< Return, Enter and Esc also close the window
		kDisplayOnly = 0x1000000, ///< no editing, no focus
		kAutoText = 0x2000000,    ///< "Auto" while the value's integer value is 0
		kNoNudgeZones = 0x4000000,
	};

	TTimeControl ();
	/** The text edit on the value (a TTimeValueBase; any other value leaves
	 * the control without one), right-aligned; it takes the focus unless
	 * display-only. */
	TTimeControl (const URect& size, uint32 style, UValue* value, int32 displayWidth = -1);
	TTimeControl (const TTimeControl& other) = default;

	/** The skin's control class "TimeControl": the value the node names
	 * (none, or one that is not a TTimeValueBase, makes no control), the
	 * node's edit style with "display-only" and "close-window", its
	 * "displaywidth" (-1 when absent), in the enclosing font of the skin. */
	static UView* createTimeControl (FControlNode* node, IController* controller);

	bool isDisplayOnly () const { return (getStyle () & kDisplayOnly) != 0; }

	/** Only a TTimeValueBase (or none) is taken. */
	void setValue (UValue* newValue) override;
	/** The value's text, or "Auto" (auto text, integer value 0). */
	void getText (String& text) override;
	/** Display-only or a disabled value: no field. */
	bool beginEdit () override;
	bool onMouseDown (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool isInteractive () const override { return !isDisplayOnly (); }
};
