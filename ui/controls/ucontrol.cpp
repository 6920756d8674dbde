/*
 * Ties a view to a value object: the control holds a reference, follows the value's changes and
 * mirrors its enabled state. A missing or destroyed value is replaced by a default integer value
 * from 0 to 100, which lets the methods use the value without testing it for null. Messages, wheel
 * steps and clicks end as changes to that value, whose target hears of them. The rest serves the
 * control's surroundings: tooltips from controllers or commands, press tracking, and popups built
 * from skin templates, whose settings are kept as view attributes.
 */
#include "ui/controls/ucontrol.h"

#include "ui/base/ukeycode.h"

#include "core/fmessage.h"
#include "core/imessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "values/imodifierhandler.h"
#include "components/fcomponentregistry.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"
#include "ui/desktop/uwindow.h"
#include "values/uintvalue.h"

DEFINE_FCLASS (UControl, &UView::metaClass, 1);

namespace {

/** The 8-bit text of a string attribute of the control; empty when absent. */
String controlAttributeText (const UControl& control, const char8* name)
{
	String text;
	if (FStringIDAttribute* entry = control.findAttribute (name))
	{
		if (entry->isText16 ())
			text.assign (entry->getText16 ());
		else if (const char8* t = entry->getText8 ())
			text.assign (t);
	}
	// Converted whichever form was stored, because callers go on to compare the texts or read them
	// through text8.
	text.toMultiByte ();
	return text;
}

int32 currentModifiers ()
{
	// Without a controller, no modifier counts as held.
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

} // namespace

UControl::UControl ()
{
	value = new UIntValue (0, 100);
}

UControl::UControl (const URect& size, const char16* name, UValue* givenValue, uint32 style)
: UView (size, name), style (style)
{
	holdValue (givenValue);
	// Must follow holdValue, which makes sure there is a value to ask. The base method is named
	// explicitly because the control's own would write the state back into the value.
	UView::setEnabled (value->isEnabled ());
}

UControl::UControl (const UControl& other) : UView (other), style (other.style)
{
	// The copy shares the value and does not clone it: a change through either control shows in
	// both.
	holdValue (other.value);
}

UControl::~UControl ()
{
	letGoOfValue (value, this, false);
}

// Stops following the value and gives up the control's reference, then clears the pointer. A value
// that has announced its own end must be passed with announcedGoing set, since releasing it
// blindly could destroy it twice.
void UControl::letGoOfValue (UValue*& held, CmObject* dependent, bool announcedGoing)
{
	if (!held)
		return;
	held->removeDependent (dependent);
	if (announcedGoing)
	{
		// A value in destruction counts far below 1 and is not released
		// again; one announced going while others still hold it gives our
		// reference back.
		const int32 holders = int32 (held->addRef ()) - 1;
		// Undoes the probing addRef. If the count was 2, addRef returned 3 and holders is 2, so
		// one more release gives up our reference and leaves 1. With holders below 2, nothing
		// further is released.
		held->release ();
		if (holders >= 2)
			held->release ();
	}
	else
		held->release ();
	held = nullptr;
}

// Overwrites the member without releasing what it held, so the caller must have let go of the old
// value or kept a pointer to it. A given value gains a reference; a newly made default keeps the
// one it was created with.
void UControl::holdValue (UValue* newValue)
{
	if (newValue)
		newValue->addRef ();
	else
		newValue = new UIntValue (0, 100);
	newValue->addDependent (this);
	value = newValue;
}

void UControl::setValue (UValue* newValue)
{
	// The new value is held before the old one goes; the value held already
	// stays as it is (alive and followed).
	if (newValue == nullptr || newValue != value)
	{
		// Null is tested on its own above, so passing null gives a fresh default value even to a
		// control that already has one.
		UValue* old = value;
		value = nullptr;
		holdValue (newValue);
		if (old)
		{
			old->removeDependent (this);
			old->release ();
		}
	}
	// In an open window the value announces a change even if it was the one already held, which
	// makes its followers refresh.
	UWindow* window = getWindow ();
	if (window && window->isOpen ())
		value->notifyChanged (1);
}

void UControl::setEnabled (bool state)
{
	// The state is kept in the value, and the view then copies what the value reports, not what
	// was asked for.
	value->setEnabled (state);
	UView::setEnabled (value->isEnabled ());
}

void UControl::updateFrom (CmObject* sender, int32 message)
{
	if (sender == nullptr || sender != static_cast<CmObject*> (value))
		return;
	if (message == kDestroyed)
	{
		// The default value steps in at once, so later calls never meet a null pointer.
		letGoOfValue (value, this, true);
		holdValue (nullptr);
		return;
	}
	if (message == 1)
	{
		// The base method again, so that a change coming from the value is not written back to it.
		// A control that has become disabled also stops being its window's initial focus view.
		UView::setEnabled (value->isEnabled ());
		if (!value->isEnabled ())
			if (UWindow* window = getWindow ())
				if (window->getInitialFocusView () == this)
					window->setInitialFocusView (nullptr);
		invalidateRect (URect (0, 0, getWidth (), getHeight ()));
	}
}

int32 UControl::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Interpret"))
	{
		// Opens the popup when the action's command is the control's own: category and name must
		// both match. A missing template, command, action or name service leaves the message
		// unhandled.
		String templateName = controlAttributeText (*this, kPopupTemplateName);
		String category, name, actionCategory, actionName;
		CmObject* action = message->getCmObject ("Action");
		auto& names = uiServices ().getCommandNames;
		if (templateName.isEmpty () || !getCommand (category, name) || !action || !names ||
		    !names (action, actionCategory, actionName) || category.compare (actionCategory) != 0 ||
		    name.compare (actionName) != 0)
			return 0;
		// The popup handles events while it is open and could drop the last other reference to the
		// control, which is still needed to clear the pressed state.
		auto keep = sharePtr (this);
		setPressed (true);
		openPopupTemplate ();
		setPressed (false);
		return 1;
	}
	if (message->hasId ("Wheel"))
	{
		// Returns 0 for axis 2, for a disabled value and for a switch, leaving the wheel message
		// unhandled.
		if (message->getInt ("Axis") == 2 || !value->isEnabled () || value->getKind () == UValueFlags::kKindSwitch)
			return 0;
		value->beginEdit ();
		double distance = message->getFloat ("Distance");
		// Either reason flips the direction, and both together still flip it just once.
		if (message->getInt ("Inverted") != 0 || value->getKind () == UValueFlags::kKindReverseRange)
			distance = -distance;
		// Widened to 64 bits because the span of a full 32-bit range would overflow. The default 0
		// to 100 takes unit steps; a span of 150 or more moves by normalized position unless the
		// flag is set.
		if (value->getFlag8000 () || int64 (value->getMax ()) - value->getMin () < 150)
		{
			// Unit steps: one a notch whatever the distance.
			if (distance < 0)
				value->decrement ();
			else if (distance > 0)
				value->increment ();
		}
		else
		{
			// A distance of 3 moves the position by 0.03, or by 0.006 with the fine modifier held.
			const float factor = (currentModifiers () & 1) ? 0.002f : 0.01f;
			float position = value->getNormalized () + float (distance) * factor;
			// A wrapping value gets the position unclamped, so that it can come round at the other
			// end.
			if (!value->isWrapping ())
				position = position > 1.f ? 1.f : position < 0.f ? 0.f : position;
			value->setNormalized (position);
			value->notifyTarget ();
		}
		value->endEdit (false);
		return 1;
	}
	if (message->hasId ("FocusHit"))
	{
		if (!value->isEnabled ())
			return 0;
		// Flips between the two ends. A value in between goes to the minimum first: in a range of
		// 0 to 100, 40 becomes 0, and the next hit makes it 100.
		value->setValueAndNotify (value->getValue () == value->getMin () ? value->getMax () : value->getMin ());
		return 1;
	}
	return UView::handleMessage (message);
}

//--- Tooltips -----------------------------------------------------------------

CmObject* UControl::getTooltipProvider () const
{
	// The window's controller comes first; the value's target is asked only if there is none.
	if (UWindow* window = getWindow ())
		if (CmObject* controller = asCmObject (window->getController ()))
			return controller;
	return value->getTargetObject ();
}

bool UControl::getCommand (String& category, String& name) const
{
	category = controlAttributeText (*this, kCommandCategory);
	name = controlAttributeText (*this, kCommandName);
	// Both texts are filled in either way, but they name a command only if neither is empty.
	return !category.isEmpty () && !name.isEmpty ();
}

bool UControl::hasTooltip () const
{
	if (UView::hasTooltip ())
		return true;
	String category, name;
	// The command lookup is an optional service, so it is tested before each use.
	if (!getCommand (category, name) || !uiServices ().findCommand)
		return false;
	return uiServices ().findCommand (category.text8 (), name.text8 ()) != nullptr;
}

void UControl::getTooltip (String& text, const UPoint& where)
{
	if (CmObject* provider = getTooltipProvider ())
	{
		// The provider writes its answer into this string. The control and the string are only
		// lent to the message, while the point is handed over to it.
		IPtr<CmString> result = adoptPtr (new CmString);
		IPtr<FMessage> ask = adoptPtr (new FMessage ("GetToolTip"));
		ask->setObject ("control", this, false);
		ask->setObject ("result", result.get (), false);
		ask->setObject ("where", new UPoint (where), true);
		// A reply of 1 settles the matter, even with an empty text; any other reply falls back to
		// the command and then to the plain view tooltip.
		if (provider->handleMessage (ask.get ()) == 1)
		{
			text.assign (*result);
			return;
		}
	}
	String category, name;
	CmObject* command = nullptr;
	if (getCommand (category, name) && uiServices ().findCommand)
		command = uiServices ().findCommand (category.text8 (), name.text8 ());
	if (command)
	{
		// A text set on the control takes precedence over the command's title. A title "Save" with
		// the key text "Ctrl+S" becomes "Save (Ctrl+S)"; with no key it becomes "Save [!]".
		text = getTooltipText ();
		if (text.isEmpty () && uiServices ().getCommandTitle)
			uiServices ().getCommandTitle (command, text);
		String keys;
		if (uiServices ().getCommandKeyText && uiServices ().getCommandKeyText (command, keys) && !keys.isEmpty ())
		{
			text.append (" (");
			text.append (keys);
			text.append (")");
		}
		else
			text.append (" [!]");
		return;
	}
	UView::getTooltip (text);
}

void UControl::getTooltip (String& text) const
{
	const_cast<UControl*> (this)->getTooltip (text, UPoint ());
}

bool UControl::mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& found, String& valueName)
{
	if (interactiveOnly && !isInteractive ())
		return false;
	// The control's own value is the answer unless the mapping below finds another. It takes a
	// target that replies 1 to the first message and a window controller that replies 1 to the
	// second and supplies a mapped value.
	found = value;
	if (FUnknown* target = value->getTarget ())
	{
		IPtr<IMessageReceiver> receiver;
		void* face = nullptr;
		if (target->queryInterface (IMessageReceiver::iid, &face) == kResultOk && face)
			receiver = IPtr<IMessageReceiver>::adopt (static_cast<IMessageReceiver*> (face));
		IPtr<FMessage> isTarget = adoptPtr (new FMessage ("IsPlugTarget"));
		UWindow* window = getWindow ();
		CmObject* controller = window ? asCmObject (window->getController ()) : nullptr;
		if (receiver && receiver->receiveMessage (isTarget.get ()) == 1 && controller)
		{
			IPtr<FMessage> map = adoptPtr (new FMessage ("MapPlugValue"));
			map->setObject ("Value", value, false);
			if (controller->handleMessage (map.get ()) == 1)
				if (CmObject* mapped = map->getCmObject ("MappedValue", "UValue"))
					found = mapped;
		}
	}
	// The name comes from the first source that has one: the view's name, the value's target, then
	// the tooltip.
	valueName = getName ();
	if (valueName.isEmpty ())
	{
		if (CmObject* target = value->getTargetObject ())
		{
			IPtr<CmString> out = adoptPtr (new CmString);
			IPtr<FMessage> ask = adoptPtr (new FMessage ("Get Value Name"));
			ask->setObject ("Value", value, false);
			ask->setObject ("String", out.get (), false);
			target->handleMessage (ask.get ());
			valueName.assign (*out);
		}
	}
	if (valueName.isEmpty ())
		getTooltip (valueName, where);
	return found != nullptr;
}

//--- Default control, style ---------------------------------------------------

void UControl::setDefaultControl (bool on)
{
	// The mere presence of the attribute is the mark, so switching off removes it instead of
	// storing 0. A control that cannot be the default ignores the request.
	if (on)
	{
		if (canBeDefault ())
			setInt (kStdDefControl, 1);
	}
	else
		removeAttribute (kStdDefControl);
}

bool UControl::isDefaultControl () const
{
	return hasAttribute (kStdDefControl);
}

void UControl::addStyle (uint32 bits)
{
	// setStyle is called only for a real change: adding 0x4 to a style of 0x5 does nothing.
	if ((style | bits) != style)
		setStyle (style | bits);
}

void UControl::removeStyle (uint32 bits)
{
	if ((style & ~bits) != style)
		setStyle (style & ~bits);
}

//--- The value's range ----------------------------------------------------------

int32 UControl::getIntValue () const
{
	return value->getValue ();
}

void UControl::setIntValue (int32 v)
{
	value->setValue (v);
}

int32 UControl::getMin () const
{
	return value->getMin ();
}

void UControl::setMin (int32 min)
{
	value->setMin (min);
}

int32 UControl::getMax () const
{
	return value->getMax ();
}

void UControl::setMax (int32 max)
{
	value->setMax (max);
}

int32 UControl::constrain (int32 v) const
{
	return value->constrain (v);
}

void UControl::setTarget (CmObject* target, int32 tag)
{
	value->setTarget (target, tag, false);
}

void UControl::setTag (int32 tag)
{
	value->setTag (tag);
}

int32 UControl::getTag () const
{
	return value->getTag ();
}

void UControl::press ()
{
	// Unlike setIntValue, this also tells the value's target.
	value->setValueAndNotify (value->getMax ());
}

//--- Helpers ------------------------------------------------------------------------

bool UControl::trackPressUntilRelease ()
{
	// Each tracking step can handle other events, which may release the control.
	auto keep = sharePtr<UView> (this);
	setFlag (kPressed, true);
	invalidate ();
	bool inside = true;
	UController* controller = UController::instance ();
	// Follows the mouse until every button is up. If the position cannot be read, the last known
	// answer stands, and a redraw is asked for only when the pointer crosses the edge.
	while (getMouseButtons () != 0)
	{
		UPoint mouse;
		if (getMousePosition (mouse))
			inside = hitTest (mouse);
		if (inside != hasFlag (kPressed))
		{
			setFlag (kPressed, inside);
			invalidate ();
		}
		// Without a controller, or once it refuses a step, tracking ends early and the last inside
		// state is returned.
		if (!controller || !controller->trackStep ())
			break;
	}
	setFlag (kPressed, false);
	invalidate ();
	return inside;
}

bool UControl::ownsSpaceKey (const UKeyCode& key) const
{
	UWindow* window = getWindow ();
	if (!window)
		return false;
	// Dialogs, popups and windows that take keys give the space key to the control outright.
	// Elsewhere it gets the key only if no command is bound to it; with no such service, it gets
	// it too.
	const int32 type = window->getWindowType ();
	if (type == UWindow::kModalDialog || type == UWindow::kPopupWindow || type == UWindow::kRenderWindow ||
	    window->hasWindowFlag (UWindow::kTakesKeys))
		return true;
	return !(uiServices ().isKeyCommand && uiServices ().isKeyCommand (key));
}

int32 UControl::getResetModifiers ()
{
	// The service receives the default by reference and may replace it; if it leaves it alone, the
	// default holds.
	int32 modifiers = kDefaultResetModifiers;
	if (uiServices ().getEditModifier)
		uiServices ().getEditModifier ("Controls", "Reset to Default Value", modifiers);
	return modifiers;
}

bool UControl::isResetClick () const
{
	// The modifiers must match exactly, so one extra key held down makes it an ordinary click.
	UController* controller = UController::instance ();
	// The modifiers first: asking for a double click waits for the next
	// mouse event and hands it on, which would take the first move of a drag
	// away from the control that is about to track it.
	return controller && controller->getModifiers () == getResetModifiers () && !controller->isDoubleClick ();
}

bool UControl::resetOnClick ()
{
	// True only if the click asked for a reset and the value carried one out, so on false the
	// caller can treat the click as an ordinary one.
	return isResetClick () && value->resetToDefault ();
}

void UControl::notifyModifierHandler ()
{
	// Targets without the handler interface are passed over. A successful query returns a counted
	// reference, which the smart pointer adopts.
	FUnknown* target = value->getTarget ();
	void* face = nullptr;
	if (!target || target->queryInterface (IModifierHandler::iid, &face) != kResultOk || !face)
		return;
	IPtr<IModifierHandler> handler = IPtr<IModifierHandler>::adopt (static_cast<IModifierHandler*> (face));
	handler->handleModifierClick (static_cast<IValue*> (value), currentModifiers ());
}

UView* UControl::activateEnclosingPane ()
{
	// Walks outward and does not stop at the nearest base view: one that does not reply 1 is
	// skipped and the search goes on.
	for (UView* view = getParent (); view; view = view->getParent ())
		if (view->isTypeOf ("UBaseView", true))
		{
			IPtr<FMessage> activate = adoptPtr (new FMessage ("ActivatePane"));
			if (view->handleMessage (activate.get ()) == 1)
				return view;
		}
	return nullptr;
}

//------------------------------------------------------------------------
// Popup template
//------------------------------------------------------------------------
bool UControl::onMouseDown (const UPoint& where)
{
	// The base view gets the click first, and only one it leaves unhandled can open the popup.
	if (UView::onMouseDown (where))
		return true;
	if (!getPopupTemplateName ())
		return false;
	auto keep = sharePtr (this);
	setPressed (true);
	bool opened = openPopupTemplate ();
	setPressed (false);
	return opened;
}

void UControl::setPopupTemplate (const char8* name, CmObject* controller, const char8* createClass)
{
	// An empty name clears all three settings. With a name given, a null controller or an empty
	// class leaves the earlier setting in place.
	if (!name || !name[0])
	{
		removeAttribute (kPopupTemplateName);
		removeAttribute (kPopupTemplateController);
		removeAttribute (kPopupTemplateCreateController);
		return;
	}
	setString (kPopupTemplateName, name);
	if (controller)
		setAttributeObject (kPopupTemplateController, controller, FAttributeValue::kShared);
	if (createClass && createClass[0])
		setString (kPopupTemplateCreateController, createClass);
}

// The text returned belongs to the attribute and is valid only as long as that exists; null stands
// for both a missing and an empty name.
const char8* UControl::getPopupTemplateName () const
{
	FStringIDAttribute* entry = findAttribute (kPopupTemplateName);
	const char8* text = entry ? entry->getText8 () : nullptr;
	return text && text[0] ? text : nullptr;
}

bool UControl::openPopupTemplate ()
{
	const char8* templateName = getPopupTemplateName ();
	if (!value->isEnabled () || !templateName)
		return false;
	// Copied because the attribute's text could change or go away during the calls below.
	std::string name (templateName);
	auto keep = sharePtr (this);

	// The controller: the given one, else the value's target; a made
	// component replaces it (and is released at the end).
	FUnknown* controllerObject = getObject (kPopupTemplateController);
	if (!controllerObject)
		controllerObject = value->getTarget ();
	IPtr<FUnknown> made;
	// The registry gets the controller found so far when it makes the component. If none can be
	// made, that controller is used itself.
	String createClass = controlAttributeText (*this, kPopupTemplateCreateController);
	if (!createClass.isEmpty ())
		if (FComponentRegistry* registry = FComponentRegistry::instance ())
			made = IPtr<FUnknown>::adopt (
			    registry->createInstance (controllerObject, "IController", createClass.text8 ()));
	FUnknown* controllerFace = made ? made.get () : controllerObject;
	IPtr<IController> controller;
	if (controllerFace)
	{
		void* face = nullptr;
		if (controllerFace->queryInterface (IController::iid, &face) == kResultOk)
			controller = IPtr<IController>::adopt (static_cast<IController*> (face));
	}
	UWindow* window = getWindow ();
	// A template needs a controller to bind to and the control needs a window; without either,
	// nothing opens.
	if (!controller || !window)
		return false;

	UIWizard& wizard = UIWizard::current ();
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView (name.c_str (), controller.get ()));
	if (!view)
		return false;
	// The frame is in the parent's coordinates, so the parent converts the point. A frame of 10,
	// 10, 130, 30 anchors the popup at its top right corner, 130, 10.
	UPoint anchor (frame.right, frame.top);
	if (parent)
		parent->localToScreen (anchor);
	FTemplateNode* node = wizard.getDescription () ? wizard.getDescription ()->findTemplate (name.c_str ()) : nullptr;
	// With one of these style bits set, the rectangle stays at 0, 0 and is not moved to the
	// anchor.
	bool placesItself = node && (node->windowStyle & 0x20c0) != 0;
	uint32 dialogSetting = node ? node->buttons : 0;
	URect size (0, 0, view->getFrame ().getWidth (), view->getFrame ().getHeight ());
	if (!placesItself)
		size.moveTo (Point (anchor.x, anchor.y));

	// A modal dialog needs both a controller made for this popup and a template that asks for
	// buttons; all other cases get a plain popup window.
	if (made && dialogSetting != 0)
	{
		auto dialog = adoptPtr (new UModalDialog (size, (uint32)view->getWindowStyle (), view->getName ().text16 ()));
		// The rectangle now carries the screen position for the window, so the view inside starts
		// at 0, 0 again.
		view->setFrame (URect (0, 0, size.getWidth (), size.getHeight ()), false);
		// Detaching hands the view's reference to the dialog, so the smart pointer must not be
		// used after this.
		dialog->addView (view.detach ());
		dialog->buildStandardLayout (1, (dialogSetting & 0x2) != 0 ? 2 : -2, node ? node->help.c_str () : nullptr);
		if (placesItself)
			dialog->setWindowFlag (UWindow::kStateRestored, true);
		// Returns once the dialog has closed; the made component is held by a local pointer and so
		// outlives it.
		dialog->runModal ();
		return true;
	}

	auto* popup = new UPopupWindow (size, (uint32)view->getWindowStyle () | UWindow::kCloseOnEnter | UWindow::kCloseOnEscape);
	// Only a component made for this popup becomes the window's controller; a controller that was
	// merely found is not attached.
	if (!made)
		popup->setController (nullptr);
	else
		popup->setController (controller.get ());
	view->setFrame (URect (0, 0, size.getWidth (), size.getHeight ()), false);
	UView* content = view.detach ();
	popup->addView (content);
	// The search covers the popup's views, so it has to come after the content is added.
	UFindFocusFilter canFocus;
	if (UView* focus = popup->findView (&canFocus, true))
		popup->setInitialFocusView (focus);
	// Keeps the window object alive until the run call has returned, even if closing gives up its
	// other references.
	auto keepPopup = sharePtr (popup);
	runPopupWindow (popup);
	return true;
}
