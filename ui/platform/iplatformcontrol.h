// IPlatformControl: the native widget behind a UPlatformControl
// (ui/controls/uplatformcontrol.h). The platform makes it when the control
// is attached to an open window and removes it when the last reference goes.
// Rectangles are in window coordinates. Main thread only.
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

class UControl;
class UValue;

class IPlatformControl : public FUnknown
{
public:
	virtual void setTitle (const char16* title) = 0;
	virtual void setEnabled (bool state) = 0;
	/** The control's value changed: the widget reads it again. */
	virtual void updateValue (UValue* value) = 0;
	virtual void setRect (const Rect& windowRect) = 0;
	virtual void invalidateRect (const Rect& rect) = 0;
	virtual void takeFocus () = 0;
	virtual void releaseFocus () = 0;
	/** Removes the native widget at a later step (not used by the control). */
	virtual void removeLater () = 0;

	static constexpr FUID iid{0x3C81D0A7, 0x5E2B4F96, 0xA04D7B13, 0x9F62C8E5};

protected:
	~IPlatformControl () = default;
};

/** What a widget may answer besides IPlatformControl: the size it would
 * like for its content (a check box for its title). */
class IPlatformControlMetrics : public FUnknown
{
public:
	/** False when the widget has no preference. */
	virtual bool getPreferredRect (Rect& rect) = 0;

	static constexpr FUID iid{0x8D1F4C62, 0x27B94E0A, 0x93C5D8E1, 0x46A07B3F};

protected:
	~IPlatformControlMetrics () = default;
};

/** The native widget for the control at the window rectangle (the caller's
 * reference), of the kind its class name asks for: "UTextEditorView",
 * "UScrollBar", "UTextButton", "UPlatformCheckBox", "UPlatformProgressBar",
 * "UPlatformRadioButton" (tested in that order), else a plain control; null
 * when the platform makes none. Defined by the platform library that is
 * linked. */
IPlatformControl* createPlatformControl (UControl* control, const Rect& windowRect);
