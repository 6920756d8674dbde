// UPlatformCheckBox: the check box drawn by the platform's own widget. It
// makes a plain on/off value of its own when given none, toggles with the
// space bar inside modal dialogs (minimum to maximum, anything else to the
// minimum, with notification), takes the keyboard focus and fits its width
// to the widget's preferred rectangle while it has a title (sizeToFit, the
// view tree's fitToChildren). Main thread.
#pragma once

#include "ui/controls/uplatformcontrol.h"

class UPlatformCheckBox : public UPlatformControl
{
public:
	DECLARE_CMCLASS (UPlatformCheckBox, UPlatformControl)

	UPlatformCheckBox () = default;
	/** Without a value a plain one (0..1) is made, held only by the box. */
	UPlatformCheckBox (const URect& frame, UValue* value, const char16* title = nullptr);
	UPlatformCheckBox (const UPlatformCheckBox& other) = default;

	bool onKeyDown (const UKeyCode& key) override;
	/** The widget's preferred width with left, top and height kept; nothing
	 * without title or preferred rectangle. */
	void sizeToFit (int32 marginX, int32 marginY) override;
	/** Fits once the widget exists. */
	bool attached (UView* newParent) override;
};
