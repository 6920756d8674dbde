// IPlatformTextEdit: the native one-line text field a UTextEdit
// (ui/controls/utextedit.h) places over its data field while it is being
// edited. The control makes it when editing starts and releases it when
// editing ends; releasing the last reference removes the field. Rectangles
// are in window coordinates. Main thread only.
//
// Keys: the control sees every key first (its onKey, with the framework's
// key codes: Return 4, Escape 6, Tab 2, Shift+Tab 2 with Shift, Up 12, Down
// 14); a key it leaves is typed into the field (IPlatformTextInput, for
// platforms whose field does not take the keys itself). 0.3 s after the
// last typed key (the wait starts again with every key, also inside modal
// and tracking loops) the field compares its text with the one it reported
// last and, when it differs, calls the control's onTextChanged.
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

class String;
class UTextEdit;
struct UKeyCode;

class IPlatformTextEdit : public FUnknown
{
public:
	/** The field shows the text (null is ignored). */
	virtual void setText (const char16* text) = 0;
	virtual void getText (String& text) = 0;
	/** Selects start to end - 1; nothing when end < start or end lies
	 * beyond the text. */
	virtual void setSelection (int32 start, int32 end) = 0;
	/** False while the field is not being edited. */
	virtual bool getSelection (int32& start, int32& end) = 0;
	/** Redraws the field. */
	virtual void invalidate () = 0;

	static constexpr FUID iid{0x6A3E91C4, 0x0B7D4F28, 0x9E15C3A7, 0x52D08B6F};

protected:
	~IPlatformTextEdit () = default;
};

/** Typing into a field whose keys the control routes: the key the control
 * left (true when the field used it). */
class IPlatformTextInput : public FUnknown
{
public:
	virtual bool typeKey (const UKeyCode& key) = 0;

	static constexpr FUID iid{0x1F5C27B8, 0xD4E04A93, 0x86B2E71C, 0x3A9D5F04};

protected:
	~IPlatformTextInput () = default;
};

/** The field for the control at the window rectangle (the caller's
 * reference): a secure (masked) field when the control's style has
 * 0x400000. Null when the control is in no platform window. Defined by the
 * platform library that is linked. */
IPlatformTextEdit* createPlatformTextEdit (UTextEdit* control, const Rect& windowRect);
