/*
 * Keeps a native widget in step with the view that owns it. attached creates the widget and hands
 * it the current state, the setters and notifications then change the view first and forward the
 * result, and detached or the destructor releases it. The widget pointer is the shared state: it
 * is null outside that span, and widgetEnabled is meaningful only while it is set.
 */
#include "ui/controls/uplatformcontrol.h"

#include "core/iptr.h"
#include "ui/desktop/uwindow.h"
#include "ui/platform/iplatformcontrol.h"
#include "values/uvalue.h"

DEFINE_FCLASS (UPlatformControl, &UControl::metaClass, 1);

UPlatformControl::UPlatformControl ()
{
	// The widget is placed in window coordinates, so it must follow when an ancestor moves
	// although the control's own frame stays the same.
	setFlag (kWantsAncestorSize | kWantsAncestorMove, true);
}

UPlatformControl::UPlatformControl (const URect& size, const char16* name, UValue* value, uint32 style)
: UControl (size, name, value, style)
{
	setFlag (kWantsAncestorSize | kWantsAncestorMove, true);
}

UPlatformControl::UPlatformControl (const UPlatformControl& other) : UControl (other)
{
	// Only the base part is copied; widget keeps its null default, so two controls never release
	// the same one.
	setFlag (kWantsAncestorSize | kWantsAncestorMove, true);
}

UPlatformControl::~UPlatformControl ()
{
	releaseWidget ();
}

void UPlatformControl::releaseWidget ()
{
	// The field is cleared before the release, so code that runs during it finds no widget.
	if (IPlatformControl* old = std::exchange (widget, nullptr))
		old->release ();
}

Rect UPlatformControl::windowRect () const
{
	UPoint offset (0, 0);
	getWindowOffset (offset);
	return Rect (offset.x, offset.y, offset.x + getWidth (), offset.y + getHeight ());
}

void UPlatformControl::pushEnabled ()
{
	if (widget && widgetEnabled != isEnabled ())
	{
		widgetEnabled = isEnabled ();
		widget->setEnabled (widgetEnabled);
	}
}

void UPlatformControl::updateFrom (CmObject* sender, int32 message)
{
	// Holds the control through the base call, which could otherwise drop its last reference
	// before the widget is used below.
	auto keep = sharePtr (this);
	UControl::updateFrom (sender, message);
	if (widget && sender == value)
	{
		widget->updateValue (value);
		pushEnabled ();
	}
}

bool UPlatformControl::invalidateRect (const URect& area)
{
	if (widget)
		widget->invalidateRect (area);
	return true;
}

void UPlatformControl::setEnabled (bool state)
{
	if (state == isEnabled ())
		return;
	UControl::setEnabled (state);
	pushEnabled ();
}

void UPlatformControl::onFocusGained ()
{
	if (widget && value->isEnabled ())
		widget->takeFocus ();
}

void UPlatformControl::onFocusLost ()
{
	if (widget)
		widget->releaseFocus ();
}

void UPlatformControl::setName (const char16* text)
{
	UControl::setName (text);
	if (widget)
		widget->setTitle (getName ().text16 ());
}

void UPlatformControl::moved ()
{
	UControl::moved ();
	if (widget)
		widget->setRect (windowRect ());
}

void UPlatformControl::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	if (widget)
		widget->setRect (windowRect ());
}

bool UPlatformControl::attached (UView* newParent)
{
	UWindow* window = getWindow ();
	if (!window || !window->hasPlatformWindow ())
		return false;
	if (window->hasStyle (UWindow::kNoActivate))
		setWantsFocus (false);
	// A widget left from an earlier attach is released before the pointer is overwritten.
	releaseWidget ();
	widget = createPlatformControl (this, windowRect ());
	if (!widget)
		return false;
	widget->updateValue (value);
	// A new widget counts as enabled, so only the disabled state has to be told.
	widgetEnabled = true;
	if (hasFlag (kDisabled))
	{
		widgetEnabled = false;
		widget->setEnabled (false);
	}
	return UControl::attached (newParent);
}

bool UPlatformControl::detached (UView* oldParent)
{
	releaseWidget ();
	return UControl::detached (oldParent);
}
