/*
 * Gives the platform control a value, a space key toggle and a width taken from its widget.
 * Fitting depends on the base class, whose attached makes the widget, so a fit can take effect
 * only from then on and attached repeats it after the base call.
 */
#include "ui/controls/uplatformcheckbox.h"

#include "core/iptr.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "ui/platform/iplatformcontrol.h"
#include "values/uvalue.h"

DEFINE_FCLASS (UPlatformCheckBox, &UPlatformControl::metaClass, 1);


UPlatformCheckBox::UPlatformCheckBox (const URect& frame, UValue* value, const char16* title)
: UPlatformControl (frame, title, value, 0)
{
	if (!value)
		setValue (adoptPtr (new UValue).get ());
	setWantsFocus (true);
	sizeToFit (0, 0);
}

bool UPlatformCheckBox::onKeyDown (const UKeyCode& key)
{
	if (!value || key.virtualKey != kVKeySpace)
		return false;
	UWindow* window = getWindow ();
	if (!window || !window->isTypeOf ("UModalDialog", true))
		return false;
	// In a range of 2 to 5, a 3 is not the minimum and goes to 2; the next press gives 5.
	value->setValueAndNotify (value->getValue () == value->getMin () ? value->getMax () : value->getMin ());
	return true;
}

void UPlatformCheckBox::sizeToFit (int32, int32)
{
	if (name.isEmpty () || !widget)
		return;
	void* face = nullptr;
	if (widget->queryInterface (IPlatformControlMetrics::iid, &face) != kResultOk || !face)
		return;
	// Takes over the reference from queryInterface, so each return below gives it back.
	auto metrics = IPtr<IPlatformControlMetrics>::adopt (static_cast<IPlatformControlMetrics*> (face));
	Rect preferred;
	if (!metrics->getPreferredRect (preferred) || preferred.getWidth () == frame.getWidth ())
		return;
	URect fitted (frame);
	fitted.right = fitted.left + preferred.getWidth ();
	if (UView* holder = getParent ())
		holder->setChildFrame (this, fitted, isVisible ());
	else
		setFrame (fitted, false);
}

bool UPlatformCheckBox::attached (UView* newParent)
{
	// The base must run first; if it fails there is no widget and the fit does nothing.
	bool result = UPlatformControl::attached (newParent);
	sizeToFit (0, 0);
	return result;
}
