#include "ui/views/upopupoverlaygadget.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/ubaseview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UPopupOverlayGadget, &UIconSwitch::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPopupOverlayHandler, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPopupOverlayOptionPopup, &UPopupWindow::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPopupOverlayMaskerPopup, &UPopupWindow::metaClass, 0);

namespace
{

constexpr uint32 kOverlayPopupStyle = 0x8000000;

// Controls in pre-order below the view.
void collectOverlayControls (UView* view, std::vector<UView*>& out)
{
	for (UView* child : view->getChildren ())
	{
		if (child->isTypeOf ("UControl"))
			out.push_back (child);
		collectOverlayControls (child, out);
	}
}

UView* firstFocusedControl (UView* view)
{
	FindFocusControlFilter filter;
	for (UView* child : view->getChildren ())
	{
		if (filter.matches (child))
			return child;
		if (UView* found = firstFocusedControl (child))
			return found;
	}
	return nullptr;
}

URect screenRectOf (const UView* view, const URect& local)
{
	UPoint origin;
	view->localToScreen (origin);
	return URect (local.left + origin.x, local.top + origin.y, local.right + origin.x, local.bottom + origin.y);
}

int32 middleOf (int32 a, int32 b)
{
	return a + (b - a) / 2;
}

} // namespace

//------------------------------------------------------------------------
// UPopupOverlayGadget
//------------------------------------------------------------------------
UPopupOverlayGadget::UPopupOverlayGadget (const URect& size, uint32 style, UBitmap* bitmap, UBitmap* icon,
                                          IController* controller, const char8* templateName,
                                          const UColor& maskColor)
: UIconSwitch (size, bitmap, icon, style), controller (controller), templateName (templateName ? templateName : ""),
  maskColor (maskColor)
{
}

UPopupOverlayGadget::UPopupOverlayGadget (const UPopupOverlayGadget& other)
: UIconSwitch (other), controller (other.controller), templateName (other.templateName), maskColor (other.maskColor)
{
}

void UPopupOverlayGadget::updateFrom (CmObject* sender, int32 message)
{
	UIconSwitch::updateFrom (sender, message);
	if (sender == value && message == UValueFlags::kValueChanged && value && value->getIntValue () != 0)
		openOverlay ();
}

void UPopupOverlayGadget::openOverlay ()
{
	auto keep = sharePtr (this);
	IPtr<UView> overlay;
	{
		// The gadget's scheme is the scheme of what it builds.
		USchemeOverrideScope scope;
		UScheme* scheme = getScheme ();
		if (scheme && scheme != UDelegatingScheme::current ())
			scope.set (scheme);
		overlay = IPtr<UView>::adopt (UIWizard::current ().createTemplateView (templateName.c_str (), controller.get ()));
	}
	std::vector<UView*> found;
	if (overlay)
		collectOverlayControls (overlay.get (), found);
	if (found.empty ())
	{
		setEnabled (false);
		return;
	}
	UPopupOverlayHandler::instance ().prepare (this, getWindow (), overlay.get (), maskColor);
}

int32 UPopupOverlayGadget::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Interpret"))
		return UIconSwitch::handleMessage (message);
	UDesktop* desktop = UDesktop::instance ();
	FirstAndEverythingFilter first;
	if (!desktop || desktop->findWindow (first) != getWindow ())
		return 0;
	String category, name, actionCategory, actionName;
	CmObject* action = message->getCmObject ("Action");
	auto& names = uiServices ().getCommandNames;
	if (!getCommand (category, name) || !action || !names || !names (action, actionCategory, actionName))
		return 0;
	actionCategory.toMultiByte ();
	actionName.toMultiByte ();
	if (category.compare (actionCategory) != 0 || name.compare (actionName) != 0)
		return 0;
	setIntValue (1);
	invalidate ();
	return 1;
}

bool UPopupOverlayGadget::onMouseDown (const UPoint& where)
{
	FStringIDAttributeList::setInt (kMouseInitiated, 0);
	return UIconSwitch::onMouseDown (where);
}

bool UPopupOverlayGadget::attached (UView* newParent)
{
	if (auto& add = uiServices ().addCommandHandler)
		add (this);
	return UIconSwitch::attached (newParent);
}

bool UPopupOverlayGadget::detached (UView* oldParent)
{
	if (auto& remove = uiServices ().removeCommandHandler)
		remove (this);
	return UIconSwitch::detached (oldParent);
}

//------------------------------------------------------------------------
// UPopupOverlayHandler
//------------------------------------------------------------------------
UPopupOverlayHandler& UPopupOverlayHandler::instance ()
{
	static UPopupOverlayHandler* handler = [] {
		static struct Releaser
		{
			UPopupOverlayHandler* object = nullptr;
			~Releaser ()
			{
				if (object)
					object->release ();
			}
		} releaser;
		releaser.object = new UPopupOverlayHandler;
		return releaser.object;
	}();
	return *handler;
}

UPopupOverlayHandler::~UPopupOverlayHandler ()
{
	cleanUp ();
}

void UPopupOverlayHandler::prepare (UPopupOverlayGadget* newGadget, UWindow* newHost, UView* newOverlay,
                                    const UColor& color)
{
	auto keep = [] (auto*& field, auto* object) {
		if (object)
			object->addRef ();
		if (auto* old = std::exchange (field, object))
			old->release ();
	};
	keep (gadget, newGadget);
	keep (hostWindow, newHost);
	keep (overlayView, newOverlay);
	maskColor = color;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), new FMessage ("OpenOverlay"), true);
}

int32 UPopupOverlayHandler::handleMessage (FMessage* message)
{
	if (!message)
		return 1;
	if (message->hasId ("OpenOverlay"))
		open ();
	else if (message->hasId ("ResizeMasker"))
	{
		if (hostWindow && masker)
			masker->setFrame (getMaskRect (), true);
	}
	else if (message->hasId ("ResizePopup"))
	{
		if (auto* rect = FCast<URect> (message->getCmObject ("Rect")))
			resizePopup (*rect);
	}
	return 1;
}

void UPopupOverlayHandler::resizePopup (const URect& requested)
{
	if (!optionPopup)
		return;
	URect r (requested);
	if (auto* base = FCast<UBaseView> (optionPopup->getFirstChild ()))
	{
		const int32 maxHeight = base->getSizeLimits ().bottom;
		if (maxHeight > 0 && r.getHeight () > maxHeight)
			r.bottom = r.top + maxHeight;
	}
	positionPopup (r);
	optionPopup->applyFrame (r);
}

URect UPopupOverlayHandler::getMaskRect () const
{
	if (!hostWindow)
		return URect ();
	URect client;
	hostWindow->getClientSize (client);
	Rect r = screenRectOf (hostWindow, client);
	if (UDesktop* desktop = UDesktop::instance ())
	{
		desktop->updateScreenRect ();
		Rect clipped;
		r.intersect (desktop->getFrame (), clipped);
		r = clipped;
		UWindow* own = hostWindow->getWindow ();
		if (own && own->isTypeOf ("UDocWindow"))
		{
			r.intersect (desktop->getMainWorkArea (), clipped);
			r = clipped;
		}
	}
	return URect (r);
}

void UPopupOverlayHandler::positionPopup (URect& r) const
{
	if (!hostWindow)
		return;
	URect client;
	hostWindow->getClientSize (client);
	const URect w = screenRectOf (hostWindow, client);
	r.centerIn (w);
	if (gadget && gadget->hasAttribute (UPopupOverlayGadget::kMouseInitiated))
	{
		URect gadgetClient;
		gadget->getClientSize (gadgetClient);
		const URect g = screenRectOf (gadget, gadgetClient);
		const bool upper = middleOf (w.top, w.bottom) >= middleOf (g.top, g.bottom);
		const bool left = middleOf (w.left, w.right) >= middleOf (g.left, g.right);
		const int32 width = r.getWidth ();
		const int32 height = r.getHeight ();
		const int32 x = left ? g.left : g.right - width;
		const int32 y = upper ? g.bottom + kGap : g.top - height - kGap;
		r = URect (x, y, x + width, y + height);
	}
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->moveRectOntoMonitor (Point (r.left, r.top), r, kGap);
}

void UPopupOverlayHandler::open ()
{
	auto keep = sharePtr (this);
	UWindow* top = hostWindow ? hostWindow->getWindow () : nullptr;
	if (!top || !overlayView)
	{
		cleanUp ();
		return;
	}
	auto keepTop = sharePtr (top);
	collectOverlayControls (overlayView, controls);
	for (UView* control : controls)
		if (UValue* value = static_cast<UControl*> (control)->getValue ())
		{
			control->setWantsFocus (true);
			// Held: a control may let its value go while the panel is open,
			// and the value must still be there to stop observing.
			value->addRef ();
			values.push_back (value);
			value->addDependent (this);
		}
	{
		PopupCloseSuspender guard (top);
		masker = new UPopupOverlayMaskerPopup (getMaskRect (), maskColor, hostWindow);
		masker->addRef (); // ours: the host window closes the mask with it, and we may still ask for it
		masker->open ();
		URect r (overlayView->getFrame ());
		positionPopup (r);
		overlayView->addRef (); // the popup's reference
		optionPopup = new UPopupOverlayOptionPopup (r, overlayView);
		optionPopup->open ();
		if (!controls.empty ())
			if (UDesktop* desktop = UDesktop::instance ())
				desktop->setFocusView (controls.front ());
		observedTop = top;
		top->addDependent (this);
		auto keepPopup = sharePtr (optionPopup);
		runNestedPopupWindow (guard, optionPopup);
		top->removeDependent (this);
		observedTop = nullptr;
	}
	cleanUp ();
}

void UPopupOverlayHandler::maskerClosed ()
{
	if (auto* old = std::exchange (masker, nullptr))
		old->release ();
}

void UPopupOverlayHandler::cleanUp ()
{
	std::vector<CmObject*> held;
	held.swap (values);
	for (CmObject* value : held)
	{
		value->removeDependent (this);
		value->release ();
	}
	controls.clear ();
	if (gadget)
	{
		gadget->removeAttribute (UPopupOverlayGadget::kMouseInitiated);
		// The gadget shows the panel's state: off again once it closed.
		if (UValue* value = gadget->getValue ())
			value->setValue (0);
	}
	if (auto* old = std::exchange (gadget, nullptr))
		old->release ();
	if (auto* old = std::exchange (hostWindow, nullptr))
		old->release ();
	if (auto* old = std::exchange (overlayView, nullptr))
		old->release ();
	maskerClosed ();
	optionPopup = nullptr;
}

void UPopupOverlayHandler::updateFrom (CmObject* sender, int32 message)
{
	if (message == UValueFlags::kValueChanged && std::find (values.begin (), values.end (), sender) != values.end ())
	{
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage ("ResizeMasker"));
		return;
	}
	if (sender == observedTop && message == UView::kClientSizeChanged && overlayView && hostWindow && optionPopup &&
	    masker && gadget && !gadget->hasAttribute (UPopupOverlayGadget::kMouseInitiated))
	{
		if (observedTop->getFrame ().containsRect (optionPopup->getFrame ()))
			return;
		URect r (overlayView->getFrame ());
		positionPopup (r);
		optionPopup->resizeAnimated (r, 200);
	}
}

//------------------------------------------------------------------------
// UPopupOverlayOptionPopup
//------------------------------------------------------------------------
UPopupOverlayOptionPopup::UPopupOverlayOptionPopup (const URect& rect, UView* overlayView)
: UPopupWindow (rect, kOverlayPopupStyle)
{
	opacity = 0.9f;
	setPopupFlag (kPopupCloseOnDeactivate, true);
	if (UController* controller = UController::instance ())
		controller->addKeyboardHook (this);
	if (overlayView)
	{
		overlayView->setSizeMode (kSizeModeMask);
		UPoint corner (0, 0);
		const URect& f = overlayView->getFrame ();
		overlayView->setFrame (URect (corner.x, corner.y, f.getWidth (), f.getHeight ()), false);
		addView (overlayView);
	}
	applyingFrame = true;
	sizeToFit (0, 0);
	applyingFrame = false;
}

UPopupOverlayOptionPopup::~UPopupOverlayOptionPopup ()
{
	if (UController* controller = UController::instance ())
		controller->removeKeyboardHook (this);
}

bool UPopupOverlayOptionPopup::onKeyDown (const UKeyCode& key)
{
	UDesktop* desktop = UDesktop::instance ();
	UView* focus = desktop ? desktop->getFocusView () : nullptr;
	auto navigate = [&] (bool forward, bool arrow, int32 axis) {
		if (desktop && focus)
			desktop->askFocusNavigators (focus, forward, arrow, axis);
	};
	const bool space = key.virtualKey == kVKeySpace || (key.virtualKey == 0 && key.character == u' ');
	switch (key.virtualKey)
	{
	case kVKeyTab: navigate ((key.modifiers & kShiftModifier) == 0, false, 0); break;
	case kVKeyLeft: navigate (false, true, 1); break;
	case kVKeyUp: navigate (false, true, 2); break;
	case kVKeyRight: navigate (true, true, 1); break;
	case kVKeyDown: navigate (true, true, 2); break;
	case kVKeyReturn:
	case kVKeyEnter:
	case kVKeyEscape:
	{
		// Closed at once: the panel's loop ends when the key has been
		// handled.
		auto keep = sharePtr (this);
		doClose ();
		break;
	}
	default:
		if (space)
			if (UView* control = firstFocusedControl (this))
			{
				auto keep = sharePtr (control);
				control->onMouseDown (UPoint (control->getWidth () / 2, control->getHeight () / 2));
			}
		break;
	}
	return true;
}

bool UPopupOverlayOptionPopup::setFrame (const URect& newFrame, bool invalidate)
{
	if (!isOpen () || applyingFrame)
		return UPopupWindow::setFrame (newFrame, invalidate);
	auto message = new FMessage ("ResizePopup");
	message->setObject ("Rect", new URect (newFrame), true);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (&UPopupOverlayHandler::instance ()), message, true);
	else
		message->release ();
	return true;
}

bool UPopupOverlayOptionPopup::applyFrame (const URect& newFrame)
{
	applyingFrame = true;
	const bool result = UPopupWindow::setFrame (newFrame, true);
	applyingFrame = false;
	return result;
}

void UPopupOverlayOptionPopup::doClose ()
{
	UPopupOverlayHandler& handler = UPopupOverlayHandler::instance ();
	if (auto masker = sharePtr (handler.getMasker ()))
	{
		handler.maskerClosed ();
		masker->doClose (); // nothing when it closed already
	}
	UPopupWindow::doClose ();
}

//------------------------------------------------------------------------
// UPopupOverlayMaskerPopup
//------------------------------------------------------------------------
UPopupOverlayMaskerPopup::UPopupOverlayMaskerPopup (const URect& rect, const UColor& maskColor, UWindow* host)
: UPopupWindow (rect, kOverlayPopupStyle, host), color (maskColor)
{
	opacity = 0.5f;
	setBackground (UBrush (maskColor));
	sizeLimits = URect ();
}

void UPopupOverlayMaskerPopup::draw (const URect& area)
{
	UDrawPort port (this);
	port.setBrush (UBrush (color));
	port.drawRect (URect (0, 0, client.getWidth (), client.getHeight ()));
}

void registerInlineCommands ()
{
	auto& add = uiServices ().addKeyedCommand;
	if (!add)
		return;
	add ("Windows", "Inline: View Layout", UKeyCode (0, kVKeyF1 + 1, kShiftModifier));
	add ("Windows", "Inline: Settings", UKeyCode (0, kVKeyF1 + 2, kShiftModifier));
	add ("Windows", "Inline: Key Commands", UKeyCode (0, kVKeyF1 + 3, kShiftModifier));
}

// The commands reach the command manager of the running program (its
// services are in place from static construction on) when the application
// runs its start-up hooks.
ONE_TIME_STARTUP (registerInlineCommandsHook, "UPopupOverlayHandler", 50)
{
	registerInlineCommands ();
	return true;
}
