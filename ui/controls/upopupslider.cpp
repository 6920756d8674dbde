#include "ui/controls/upopupslider.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/fcontroller.h"
#include "ui/base/guardptr.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (UPopupSlider, &UPopupWindow::metaClass, 1);
DEFINE_FCLASS (URibbonSlider, &USlider::metaClass, 1);
DEFINE_FCLASS (UVolumeSlider, &USlider::metaClass, 1);

namespace
{

// The popup slider open now; it clears itself when the popup goes.
GuardPtr<UPopupSlider>& popupSliderOpen ()
{
	static GuardPtr<UPopupSlider> open;
	return open;
}

// The monitor under the point: its work area, else the main screen.
Rect popupSliderMonitor (const UPoint& at)
{
	Rect area;
	UController* controller = UController::instance ();
	if (!controller)
		return Rect (0, 0, 0, 0);
	for (int32 display = 0; display < 16 && controller->getWorkArea (display, area); ++display)
		if (at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom)
			return area;
	if (!controller->getScreenArea (0, area))
		area = Rect (0, 0, 0, 0);
	return area;
}

// The controller a popup's skin template is built with: it answers
// "popupSlider" with the popup's value and keeps the first slider built on
// it as the popup's inner slider.
class PopupSliderTemplateController : public FController
{
public:
	explicit PopupSliderTemplateController (UValue* v) : value (v) {}
	UValue* findValue (const char8* name) override
	{
		return name && std::strcmp (name, "popupSlider") == 0 ? value : nullptr;
	}
	CmObject* viewCreated (CmObject* view, CmObject* element) override
	{
		if (auto* made = FCast<USlider> (view); made && !slider && made->getValue () == value)
			slider = made;
		return view;
	}
	UValue* value;
	USlider* slider = nullptr;
};

} // namespace

UPopupSlider::UPopupSlider (UValue* v, int32 orientation)
: UPopupWindow ((orientation & USlider::kVertical) ? URect (0, 0, 20, 150) : URect (0, 0, 150, 20), kPopupSliderStyle),
  value (v)
{
	if (value)
		value->addRef ();
	// The popup can shrink to one handle's square and no further; 0 leaves
	// the window's maximum as it is.
	setSizeLimits (URect (kMinimumSide, kMinimumSide, 0, 0));
	build (orientation);
}

UPopupSlider::UPopupSlider (const UPopupSlider& other) : UPopupWindow (other), value (other.value)
{
	if (value)
		value->addRef ();
}

UPopupSlider::~UPopupSlider ()
{
	if (value)
		value->release ();
	if (mouseSaved)
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->setMousePosition (savedMouse.x, savedMouse.y);
}

void UPopupSlider::build (int32 orientation)
{
	const bool vertical = (orientation & USlider::kVertical) != 0;
	// The skin's layout first, when it has one with a slider on the value.
	UIWizard& wizard = UIWizard::current ();
	if (value && wizard.getDescription ())
	{
		auto controller = adoptPtr (new PopupSliderTemplateController (value));
		auto view = IPtr<UBaseView>::adopt (
		    wizard.createTemplateView (vertical ? "PopupSliderVertical" : "PopupSliderHorizontal", controller.get ()));
		if (view && controller->slider)
		{
			const int32 w = view->getFrame ().getWidth (), h = view->getFrame ().getHeight ();
			view->setFrame (URect (0, 0, w, h), false);
			setFrame (URect (frame.left, frame.top, frame.left + w, frame.top + h), false);
			slider = controller->slider;
			addView (view.detach ());
			return;
		}
	}
	const uint32 sliderStyle = uint32 (orientation) | (vertical ? 0u : uint32 (USlider::kNoReverse));
	const URect rect = vertical ? URect (3, 3, 17, 147) : URect (3, 3, 147, 17);
	UControl* made = nullptr;
	if (UScheme* scheme = getScheme ())
		made = scheme->createControl (5, rect, sliderStyle, value, nullptr);
	slider = made ? FCast<USlider> (made) : nullptr;
	if (!slider)
	{
		if (made)
			made->release ();
		slider = new USlider (rect, sliderStyle, value);
	}
	addView (slider);
	addView (new UFrame (URect (0, 0, frame.getWidth (), frame.getHeight ()), 2, nullptr));
}

void UPopupSlider::updateFrom (CmObject* sender, int32 message)
{
	if (auto* v = FCast<UValue> (sender); v && v->getTag () == 1)
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->triggerChange (static_cast<FObject*> (this), 2);
		close ();
		return;
	}
	UPopupWindow::updateFrom (sender, message);
}

UPopupSlider* UPopupSlider::getOpenPopup ()
{
	return popupSliderOpen ().get ();
}

UPoint UPopupSlider::getHandlePoint () const
{
	float p = value ? value->getNormalized () : 0.f;
	if (value && (value->getKind () & UValueFlags::kKindReverseRange) && (slider->getStyle () & USlider::kNoReverse) == 0)
		p = 1.f - p;
	const URect& at = slider->getFrame ();
	const int32 handle = slider->getHandleSize ();
	UPoint point;
	if (!slider->isVertical ())
	{
		const int32 offset = int32 (float (at.getWidth () - handle) * p);
		point = UPoint (at.left + handle / 2 - 1 + offset, at.top + frame.getHeight () / 2);
	}
	else
	{
		const int32 offset = int32 (float (at.getHeight () - handle) * p);
		point = UPoint (at.left + frame.getWidth () / 2, at.bottom - 1 - offset - handle / 2);
	}
	localToScreen (point);
	return point;
}

void UPopupSlider::popup (UControl* owner, const UPoint& screen, UValue* value, int32 orientation)
{
	auto keepOwner = sharePtr (owner);
	if (UPopupSlider* previous = getOpenPopup ())
		previous->close ();
	UDesktop* desktop = UDesktop::instance ();
	UController* controller = UController::instance ();
	auto popup = adoptPtr (new UPopupSlider (value, orientation));

	const Rect monitor = popupSliderMonitor (screen);
	const int32 w = popup->frame.getWidth (), h = popup->frame.getHeight ();
	UPoint at (screen);
	if ((orientation & USlider::kVertical) == 0)
		at.x = std::max<int32> (monitor.left, std::min<int32> (screen.x - w / 2, monitor.right - w));
	else
		at.y = std::max<int32> (monitor.top, std::min<int32> (screen.y - h / 2, monitor.bottom - h));
	if (controller)
		controller->showCursor (false);
	popup->setPosition (at);

	Point mouse;
	if (desktop && desktop->getScreenMousePosition (mouse))
	{
		popup->savedMouse = mouse;
		popup->mouseSaved = true;
	}
	UPoint onHandle = popup->getHandlePoint ();
	if (desktop)
		desktop->setMousePosition (onHandle.x, onHandle.y);

	popupSliderOpen ().set (popup.get ());
	popup->open ();
	if (controller)
		controller->trackStep ();
	if (popup->isShown ())
	{
		UWindow* previous = desktop ? desktop->getActiveWindow () : nullptr;
		GuardPtr<UWindow> previousGuard (previous);
		popup->activateWindow ();
		// The drag starts where the pointer was put: on the handle.
		USlider* inner = popup->slider;
		UPoint local (onHandle);
		inner->screenToLocal (local);
		inner->setRunsLocalLoop (true);
		auto keepSlider = sharePtr (inner);
		inner->onMouseDown (local);
		if (UWindow* back = previousGuard.get (); back && back != popup.get ())
			back->activateWindow ();
	}
	popup->close ();
	popupSliderOpen ().clear ();

	// The owner gives up the keyboard focus: its window forgets it and the
	// desktop's focus follows the window.
	if (UWindow* window = owner ? owner->getWindow () : nullptr)
		if (desktop && window->isInitialFocusView (owner))
		{
			window->setInitialFocusView (nullptr);
			desktop->focusWindow (window);
		}
	if (controller)
		controller->showCursor (true);
}

//--- Ribbon slider ---------------------------------------------------------------

URibbonSlider::URibbonSlider (const URect& rect, uint32 style, UValue* v, UFilmStrip* strip, int32 multiplier,
                              UBitmap* handle)
: USlider (rect, style, v), filmStrip (strip), handleBitmap (handle), rotaryMultiplier (multiplier)
{
	if (filmStrip)
		filmStrip->addRef ();
	if (handleBitmap)
		handleBitmap->addRef ();
}

URibbonSlider::URibbonSlider (const URibbonSlider& other)
: USlider (other), filmStrip (other.filmStrip), handleBitmap (other.handleBitmap),
  rotaryMultiplier (other.rotaryMultiplier)
{
	if (filmStrip)
		filmStrip->addRef ();
	if (handleBitmap)
		handleBitmap->addRef ();
}

URibbonSlider::~URibbonSlider ()
{
	if (filmStrip)
		filmStrip->release ();
	if (handleBitmap)
		handleBitmap->release ();
}

float URibbonSlider::getStripPosition () const
{
	float p = value->getNormalized ();
	if (style & kInvert)
		p = 1.f - p;
	if (rotaryMultiplier > 0)
		p = float (std::fmod (double (rotaryMultiplier) * p, 1.0));
	return p;
}

void URibbonSlider::drawBackground (UDrawPort& port, const URect& area)
{
	if (!filmStrip)
		return;
	filmStrip->drawFrameForValueAt (&port, UPoint (0, 0), 0, getStripPosition ());
}

void URibbonSlider::drawHandle (UDrawPort& port, const URect& handle)
{
	if (handleBitmap)
		port.drawBitmap (handleBitmap, UPoint (handle.left, handle.top), 0);
}
