/*
 * Turns changes of shared values into actions on a window, and window messages back into values.
 * Minimize, maximize, close and opacity have the controller as their target, so a user's change
 * arrives in updateFrom, which acts on the window found through the owner. In the other direction
 * handleControllerMessage writes a window's state or name into the values. The window is looked up
 * at each use and not kept, so no pointer to a closed one stays here. The values are reference
 * counted, because copies share them.
 */
#include "ui/controllers/uwindowcontroller.h"

#include "core/fmessage.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <cstring>

MetaClass UWindowController::metaClass (
    "UWindowController", [] () -> FUnknown* { return static_cast<FObject*> (new UWindowController); }, nullptr,
    &FController::metaClass, 1);

namespace
{

// Returns its argument, so a value can be made and given its target inside the initializer list.
// The title is made without a target, as updateFrom has no action for it.
UValue* targetedValue (UValue* value, CmObject* target, int32 tag)
{
	value->setTarget (target, tag, false);
	return value;
}

} // namespace

UWindowController::UWindowController ()
: minimize (targetedValue (new UValue, this, kMinimizeTag)), maximize (targetedValue (new UValue, this, kMaximizeTag)),
  close (targetedValue (new UValue, this, kCloseTag)), title (new UStringValue),
  opacity (static_cast<UIntValue*> (targetedValue (new UIntValue (0, 100), this, kOpacityTag)))
{
}

// The targets stay as they are: a user's change still reaches the controller that made the values,
// not the copy.
UWindowController::UWindowController (const UWindowController& other)
: FController (other), minimize (other.minimize), maximize (other.maximize), close (other.close), title (other.title),
  opacity (other.opacity), owner (other.owner)
{
	for (CmObject* value : {static_cast<CmObject*> (minimize), static_cast<CmObject*> (maximize),
	                        static_cast<CmObject*> (close), static_cast<CmObject*> (title),
	                        static_cast<CmObject*> (opacity)})
		value->addRef ();
}

UWindowController::~UWindowController ()
{
	// The values may outlive this controller through a clone or a control:
	// they must not keep pointing at it.
	for (UValue* value : {minimize, maximize, close, static_cast<UValue*> (opacity)})
	{
		// A copy is not the target of the values it shares, so its end must leave the first
		// controller's target in place.
		if (value->getTargetObject () == this)
			value->setTarget (nullptr, value->getTag (), false);
		value->release ();
	}
	title->release ();
}

UWindow* UWindowController::getWindow () const
{
	if (!owner)
		return nullptr;
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByController (owner) : nullptr;
}

UValue* UWindowController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "window.minimize") == 0)
		return minimize;
	if (std::strcmp (name, "window.maximize") == 0)
		return maximize;
	if (std::strcmp (name, "window.close") == 0)
		return close;
	if (std::strcmp (name, "window.title") == 0)
		return title;
	if (std::strcmp (name, "window.opacity") == 0)
		return opacity;
	return nullptr;
}

int32 UWindowController::handleControllerMessage (FMessage* message)
{
	if (message->hasId ("MsgWindowMaximized") || message->hasId ("MsgWindowMinimized") ||
	    message->hasId ("Before Open"))
	{
		CmObject* object = message->getCmObject ("Window");
		if (object && object->isTypeOf ("UWindow", true))
		{
			auto* window = static_cast<UWindow*> (object);
			minimize->setValue (window->isMinimized () ? 1 : 0);
			maximize->setValue (window->isMaximized () ? 1 : 0);
		}
		// The answer is 0 even when the message brings no window; the values then keep their
		// numbers.
		return 0;
	}
	if (message->hasId ("MsgWindowTitle"))
	{
		if (UWindow* window = getWindow ())
			title->fromString (window->getName ().text16 ());
		return 1;
	}
	return FController::handleControllerMessage (message);
}

void UWindowController::updateFrom (CmObject* sender, int32 message)
{
	UWindow* window = getWindow ();
	if (!window || !sender)
		return FController::updateFrom (sender, message);
	if (sender == minimize)
	{
		if (window->hasStyle (UWindow::kMinimize))
			window->minimize (minimize->getValue () != 0);
		else
			minimize->setValue (0);
	}
	else if (sender == maximize)
	{
		if (window->hasStyle (UWindow::kMaximize))
			window->maximize (maximize->getValue () != 0);
		else
			maximize->setValue (0);
	}
	else if (sender == close)
	{
		// Going back to 0 must not close anything. The close is posted, so the window still stands
		// when this call returns.
		if (close->getValue () != 0)
			UWindow::postClose (window);
	}
	else if (sender == opacity)
	{
		// Without the style the value keeps its number, unlike minimize and maximize, which fall
		// back to 0. With it, 50 in the range 0 to 100 gives an opacity of 0.5.
		if (window->hasStyle (UWindow::kTransparent))
			window->setOpacity (opacity->getNormalized ());
	}
	else
		FController::updateFrom (sender, message);
}

bool UControllerFilter::matches (CmObject* object) const
{
	// Without the check for a controller, an empty filter would match views and windows that have
	// no controller either, null being equal to null.
	if (!object || !controller)
		return false;
	if (object->isTypeOf ("UBaseView", true))
		return static_cast<UBaseView*> (object)->getController () == controller;
	if (object->isTypeOf ("UWindow", true))
		return static_cast<UWindow*> (object)->getController () == controller;
	return false;
}
