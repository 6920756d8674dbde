#include "ui/controls/uhoverpad.h"

#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/base/utimer.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/viewnodes.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (UHoverPad, &UControl::metaClass, 0);
DEFINE_FCLASS (UClippingPad, &UControl::metaClass, 0);

//--- Handler ------------------------------------------------------------------------

UHoverPad::Handler::Handler (UWindow* window) : window (window)
{
	timer = new UTimer (this, 0, kPollInterval);
	UEventHandlerRegistry::addHandler (this);
}

UHoverPad::Handler::~Handler ()
{
	if (timer)
		timer->stop ();
	UEventHandlerRegistry::removeHandler (this);
}

UHoverPad::Handler* UHoverPad::Handler::forWindow (UWindow* window, bool create)
{
	if (!window)
		return nullptr;
	if (auto* found = static_cast<Handler*> (window->getObject (kAttribute, "CmObject")))
		return found;
	if (!create)
		return nullptr;
	auto* handler = new Handler (window);
	// Entry flag 2: a copied window does not share the poller.
	window->setAttributeObject (kAttribute, handler, 1, 2);
	return handler;
}

void UHoverPad::Handler::addPad (UHoverPad* pad)
{
	if (std::find (pads.begin (), pads.end (), pad) == pads.end ())
		pads.push_back (pad);
}

void UHoverPad::Handler::removePad (UHoverPad* pad)
{
	pads.erase (std::remove (pads.begin (), pads.end (), pad), pads.end ());
}

int32 UHoverPad::Handler::handleMessage (FMessage* message)
{
	if (message->hasId ("Timer"))
	{
		poll ();
		return 1;
	}
	return CmObject::handleMessage (message);
}

void UHoverPad::Handler::onWindowOpenClose (UWindow* reported, bool open)
{
	// A closed window's poller stops for good.
	if (reported == window && !open && timer)
	{
		timer->stop ();
		timer = nullptr;
	}
}

void UHoverPad::Handler::allLeave ()
{
	std::vector<UHoverPad*> copy (pads);
	for (UHoverPad* pad : copy)
		pad->leave ();
}

void UHoverPad::Handler::poll ()
{
	if (window->getWindowType () == UWindow::kRenderWindow || window->getWindowState () == 1)
	{
		allLeave ();
		return;
	}
	UDesktop* desktop = UDesktop::instance ();
	if (desktop && desktop->getFocusView () && desktop->getFocusView ()->isTypeOf ("UTextEdit"))
		return;
	UController* controller = UController::instance ();
	bool active = window->getWindowType () != 0 || (desktop && desktop->getActiveWindow () == window);
	if (!active || !controller || controller->isInModalLoop () || !controller->isApplicationActive ())
	{
		allLeave ();
		return;
	}
	UPoint where;
	if (!window->getMousePosition (where))
	{
		allLeave ();
		return;
	}
	if (where.x == lastX && where.y == lastY)
		return;
	lastX = where.x, lastY = where.y;

	std::vector<UHoverPad*> copy (pads);
	std::vector<UValue*> hovered;
	for (UHoverPad* pad : copy)
	{
		UPoint local (where);
		pad->windowToLocal (local);
		pad->lastPoint = local;
		bool inside = local.x >= 0 && local.y >= 0 && local.x < pad->getWidth () && local.y < pad->getHeight ();
		pad->hoverState = inside ? kInside : 0;
	}
	for (UHoverPad* pad : copy)
		if (pad->hoverState & kInside)
		{
			if (pad->getValue ()->getValue () == 0 && !pad->enterTimer)
				pad->startEntering ();
			hovered.push_back (pad->getValue ());
		}
	for (UHoverPad* pad : copy)
		if (!(pad->hoverState & kInside) &&
		    std::find (hovered.begin (), hovered.end (), pad->getValue ()) == hovered.end ())
			if (pad->getValue ()->getValue () != 0 || pad->enterTimer)
				pad->startLeaving ();
}

//--- UHoverPad ----------------------------------------------------------------------

UHoverPad::UHoverPad (const URect& frame, UValue* value, uint32 style, int32 enter, int32 leaveMs, int32 hover)
: UControl (frame, nullptr, value, style), enterDelay (enter > 0 ? enter : 75), leaveDelay (leaveMs > 0 ? leaveMs : 500),
  hoverValue (hover)
{
}

UHoverPad::UHoverPad (const UHoverPad& other)
: UControl (other), enterDelay (other.enterDelay), leaveDelay (other.leaveDelay), hoverValue (other.hoverValue),
  hoverState (other.hoverState), lastPoint (other.lastPoint)
{
}

UHoverPad::~UHoverPad ()
{
	stopTimer (enterTimer);
	stopTimer (leaveTimer);
}

void UHoverPad::stopTimer (UTimer*& timer)
{
	if (timer)
	{
		UTimer* t = timer;
		timer = nullptr;
		t->stop ();
	}
}

void UHoverPad::setHoverValue (int32 v)
{
	if (getValue ()->getValue () != v)
		getValue ()->setValue (v);
}

bool UHoverPad::attached (UView* newParent)
{
	if (Handler* handler = Handler::forWindow (getWindow (), true))
		handler->addPad (this);
	return UControl::attached (newParent);
}

bool UHoverPad::detached (UView* oldParent)
{
	if (getStyle () & kResetOnRemove)
		setHoverValue (0);
	stopTimer (enterTimer);
	stopTimer (leaveTimer);
	if (Handler* handler = Handler::forWindow (getWindow (), false))
		handler->removePad (this);
	return UControl::detached (oldParent);
}

bool UHoverPad::activate (bool state)
{
	if (!state)
		leave ();
	return UControl::activate (state);
}

int32 UHoverPad::handleMessage (FMessage* message)
{
	if (message->hasId ("Wheel"))
		return 0; // scrolling reaches the views below
	if (message->hasId ("Timer"))
	{
		CmObject* timer = message->getCmObject ("Timer");
		if (timer && timer == enterTimer)
			enterStep ();
		else if (timer && timer == leaveTimer)
			leave ();
		return 1;
	}
	return UControl::handleMessage (message);
}

void UHoverPad::startEntering ()
{
	if (enterTimer)
		return;
	if ((getStyle () & kWithModifiers) && (!UController::instance () || UController::instance ()->getModifiers () == 0))
		return;
	enterTimer = new UTimer (this, 1, (getStyle () & kDelayEnter) ? enterDelay : 1);
}

void UHoverPad::enterStep ()
{
	stopTimer (enterTimer);
	UPoint where;
	bool inside = false;
	if (getMousePosition (where))
		inside = where.x >= 0 && where.y >= 0 && where.x < getWidth () && where.y < getHeight ();
	if (inside)
		setHoverValue (hoverValue);
}

void UHoverPad::startLeaving ()
{
	stopTimer (enterTimer);
	if (!leaveTimer)
		leaveTimer = new UTimer (this, 2, (getStyle () & kDelayLeave) ? leaveDelay : 1);
}

void UHoverPad::leave ()
{
	stopTimer (enterTimer);
	stopTimer (leaveTimer);
	setHoverValue (0);
}

//--- UClippingPad --------------------------------------------------------------------

UClippingPad::UClippingPad (const URect& frame, UValue* value, const URect& content, uint32 style)
: UControl (frame, nullptr, value, style), contentRect (content)
{
	setSizeMode ((style & 1) ? 0xA00 : 0xF00);
}

bool UClippingPad::attached (UView* newParent)
{
	bool result = UControl::attached (newParent);
	check ();
	return result;
}

void UClippingPad::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	check ();
}

void UClippingPad::check ()
{
	UView* parent = getParent ();
	if (!parent)
		return;
	const URect& f = parent->getFrame ();
	bool fits = f.getWidth () >= contentRect.getWidth () && f.getHeight () >= contentRect.getHeight ();
	UValue* v = getValue ();
	int32 wanted = fits ? v->getMin () : v->getMax ();
	if (v->getValue () != wanted)
		v->setValueAndNotify (wanted);
}

//--- Skin classes -----------------------------------------------------------------------

namespace
{

// "hoverpad": the value bound by the node's name; the delays and the
// setting of the node.
UView* makeHoverPad (UIWizard&, FViewNode* node, IController*, UValue* value, const URect& rect)
{
	if (!value)
		return nullptr;
	auto* pad = static_cast<FHoverPadNode*> (node);
	return new UHoverPad (rect, value, pad->style, pad->showDelay, pad->hideDelay, pad->setting);
}

// The control class "clipping-pad": the value named by the node, the
// content size "initWidth" and "initHeight" (default: the node's own).
UView* makeClippingPad (FControlNode* node, IController* controller)
{
	IPtr<UValue> value = IPtr<UValue>::adopt (UIWizard::current ().findValue (node->name.c_str (), controller));
	if (!value)
		return nullptr;
	int32 r[4] = {};
	node->getRect (r);
	URect rect (r[0], r[1], r[2], r[3]);
	int32 w = rect.getWidth (), h = rect.getHeight (), style = 0;
	node->getAttributeInt ("initWidth", w);
	node->getAttributeInt ("initHeight", h);
	node->getAttributeInt ("style", style);
	URect content (rect.left, rect.top, rect.left + w, rect.top + h);
	return new UClippingPad (rect, value.get (), content, uint32 (style));
}

const bool hoverPadRegistered = registerSkinViewConstructor (kTagHoverpad, makeHoverPad);
} // namespace

// Skins know "clipping-pad" only once the application runs its start-up
// hooks; a skin read before that makes no clipping pad.
ONE_TIME_STARTUP (registerClippingPadClass, "UClippingPad", 25)
{
	return registerControlClass ("clipping-pad", makeClippingPad);
}
