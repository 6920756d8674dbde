/*
 * Opens a window on a mouse press or a request and ties what it shows to a UValue. The palette
 * control runs its own tracking loop inside onMouseDown, lending its palette view to a temporary
 * window and taking it back before it writes the picked cell. The option listing instead returns
 * at once and lives on animation steps: the first fade-in step opens the window, messages from the
 * value redraw it or start the fade-out, and the last fade-out step closes it. The file-wide
 * currentListing pointer, which holds no reference, limits this to one listing at a time.
 */
#include "ui/controls/uoptionpopup.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/urowcolumn.h"

#include <algorithm>

namespace {

/** The listing shown now (not fading out); the window manager's popups own
 * their windows, this only names it. */
UPopupWindow* currentListing = nullptr;

/** The listing window's close forgets it. */
class OptionListingWindow : public UPopupWindow
{
public:
	using UPopupWindow::UPopupWindow;
	~OptionListingWindow () override
	{
		// Compared first because a listing that is still fading out may go after a newer one has
		// taken its place. The destructor repeats the check in doClose, so a window destroyed
		// without that call leaves no dangling pointer.
		if (currentListing == this)
			currentListing = nullptr;
	}
	void doClose () override
	{
		if (currentListing == this)
			currentListing = nullptr;
		// The fades hold the listing: they end with the window, so a closed
		// listing goes with it instead of waiting for its next step.
		for (int32 i = 0; i < countChildren (); ++i)
			UAnimator::removeAnimations (getChildAt (i));
		UPopupWindow::doClose ();
	}
};

UColor namedColor (int32 index)
{
	return UColor (UColor::getNamedColor (index));
}

} // namespace

//------------------------------------------------------------------------
// UOptionPopup
//------------------------------------------------------------------------
MetaClass UOptionPopup::metaClass (
    "UOptionPopup", [] () -> FUnknown* { return static_cast<FObject*> (new UOptionPopup); }, nullptr,
    &UOptionMenu::metaClass, 1);

bool UOptionPopup::onMouseDown (const UPoint&)
{
	if (!value || !value->isEnabled ())
		return true;
	return runPopup ();
}

//------------------------------------------------------------------------
// USubRects, USubRectView
//------------------------------------------------------------------------
URect USubRects::getCellRect (int32 index) const
{
	// Guards the divisions below against a zero divisor.
	if (perLine <= 0)
		return URect ();
	const int32 n = perLine, w = cellWidth, h = cellHeight;
	// With 3 cells per line of 20 by 20, index 2 lies at (40, 0) row by row, but at (0, 40) when
	// order is 1, where a line runs downwards.
	const int32 x = order == 1 ? (index / n) * w : (index % n) * w;
	const int32 y = order == 1 ? (index % n) * h : (index / n) * h;
	return URect (x, y, x + w, y + h);
}

URect USubRects::getBoundingRect () const
{
	URect all;
	for (int32 i = 0; i < count; ++i)
		all.unite (getCellRect (i));
	return all;
}

int32 USubRects::cellAt (const UPoint& where) const
{
	for (int32 i = 0; i < count; ++i)
		if (getCellRect (i).contains (where))
			return i;
	return -1;
}

MetaClass USubRectView::metaClass ("USubRectView", nullptr, nullptr, &UView::metaClass, 1);

USubRectView::USubRectView (const USubRects& grid) : UView (URect ()), USubRects (grid)
{
	const URect bounds = getBoundingRect ();
	setFrame (URect (0, 0, bounds.right, bounds.bottom), false);
}

void USubRectView::draw (const URect&)
{
	for (int32 i = 0; i < count; ++i)
		drawCell (i, false);
}

//------------------------------------------------------------------------
// UPopupWindowControl
//------------------------------------------------------------------------
MetaClass UPopupWindowControl::metaClass (
    "UPopupWindowControl", [] () -> FUnknown* { return static_cast<FObject*> (new UPopupWindowControl); }, nullptr,
    &UOptionMenu::metaClass, 1);

UPopupWindowControl::UPopupWindowControl (const URect& size, const char16* title, USubRectView* palette, UValue* value)
    : UOptionMenu (size, 16, value, title), palette (palette)
{
	if (palette)
	{
		// The control holds this reference for its whole life, so the same palette can be shown
		// again on the next click. The destructor gives it back.
		palette->addRef ();
		if (UValue* own = getValue ())
		{
			own->setMin (0);
			// Six cells give the range 0 to 5; an empty palette gives 0 to 0 instead of a maximum
			// of -1.
			own->setMax (std::max (0, palette->countCells () - 1));
		}
	}
}

// Copies share one palette view, each with its own reference. As a view has one parent, a click on
// one copy is swallowed while another has the palette on show.
UPopupWindowControl::UPopupWindowControl (const UPopupWindowControl& other)
    : UOptionMenu (other), palette (other.palette)
{
	if (palette)
		palette->addRef ();
}

UPopupWindowControl::~UPopupWindowControl ()
{
	if (palette)
		palette->release ();
}

bool UPopupWindowControl::onMouseDown (const UPoint&)
{
	UController* controller = UController::instance ();
	// A palette that has a parent is already in a popup. This also stops a second press that
	// arrives while the loop below is running.
	if (!palette || !controller || palette->getParent ())
		return true;
	// Events handled during tracking may remove this control or drop its palette, and both are
	// still used after the loop.
	auto keep = sharePtr<UView> (this);
	auto keepPalette = sharePtr<UView> (palette);
	UPoint anchor (0, 18);
	localToScreen (anchor);
	Rect place (anchor.x, anchor.y, anchor.x + palette->getFrame ().getWidth (),
	            anchor.y + palette->getFrame ().getHeight ());
	if (UDesktop* desktop = UDesktop::instance ())
	{
		// Moved inside the screen, only when it fits.
		const Rect& screen = desktop->getFrame ();
		if (place.getWidth () <= screen.getWidth () && place.getHeight () <= screen.getHeight ())
		{
			// A place from 1580 to 1640 on a screen from 0 to 1600 gives max (-1580, -40) = -40
			// and so moves to 1540 to 1600. The outer max keeps the left edge from passing the
			// screen's own.
			const int32 dx = std::max (screen.left - place.left, std::min (0, screen.right - place.right));
			const int32 dy = std::max (screen.top - place.top, std::min (0, screen.bottom - place.bottom));
			place = Rect (place.left + dx, place.top + dy, place.right + dx, place.bottom + dy);
		}
	}
	// The window's own reference goes with its close.
	auto* popup = new UPopupWindow (URect (place.left, place.top, place.right, place.bottom), 0);
	auto keepPopup = sharePtr (popup);
	popup->setBackground (UBrush (namedColor (1)));
	palette->setFrame (URect (0, 0, place.getWidth (), place.getHeight ()), false);
	palette->addRef (); // the window takes this one over
	popup->addView (palette);
	popup->open ();
	controller->sleep (100);

	// Taken after the wait, as the state the loop compares with: any change of buttons ends the
	// tracking. If the button is already up by now, the palette stays until the next press.
	const uint16 buttons = controller->getMouseButtons ();
	int32 chosen = -1;
	while (controller->getMouseButtons () == buttons && controller->trackStep () && popup->isOpen ())
	{
		UPoint mouse;
		if (!palette->getMousePosition (mouse))
			continue;
		const int32 cell = palette->cellAt (mouse);
		// Redraws happen only when the mouse enters another cell; the old cell is drawn plain
		// before the new one is highlighted.
		if (cell == chosen)
			continue;
		if (chosen >= 0)
			palette->drawCell (chosen, false);
		if (cell >= 0)
			palette->drawCell (cell, true);
		// Becomes -1 when the mouse leaves the cells, so a release there leaves the value alone.
		chosen = cell;
	}
	// Gives back the reference added for the window. The palette has to leave before the window
	// closes, or it would still have a parent and the next click would be refused.
	if (popup->removeView (palette))
		palette->release ();
	popup->doClose ();
	controller->trackStep ();
	if (chosen >= 0 && getValue ())
		getValue ()->setValueAndNotify (chosen);
	return true;
}

//------------------------------------------------------------------------
// The option listing
//------------------------------------------------------------------------
MetaClass OptionMenuListingItemView::metaClass ("OptionMenuListingItemView", nullptr, nullptr, &UView::metaClass, 1);

OptionMenuListingItemView::OptionMenuListingItemView (const URect& size, UValue* value, int32 index,
                                                      const char16* title)
    : UView (size), value (value), index (index), title (title ? title : u"")
{
	if (UScheme* scheme = UScheme::getCurrent ())
		font = scheme->getFont (2);
}

bool OptionMenuListingItemView::isCurrent () const
{
	// The value is compared with the entry's position in the menu. Once the value has been
	// forgotten, no entry is current.
	return value && value->getValue () == index;
}

void OptionMenuListingItemView::draw (const URect&)
{
	UDrawPort port (this);
	const URect client (0, 0, getWidth (), getHeight ());
	const bool current = isCurrent ();
	if (current)
	{
		port.setBrush (UBrush (namedColor (31)));
		port.drawRect (client);
	}
	font.setColor (namedColor (current ? 1 : 0));
	port.setFont (font);
	port.drawString (title.text16 (), client, 1, 5);
	port.setPen (UPen (namedColor (5)));
	URect edge (client);
	if (current)
		edge.inset (2);
	port.frameRect (edge);
}

MetaClass OptionMenuListingView::metaClass ("OptionMenuListingView", nullptr, nullptr, &UScrollView::metaClass, 1);

OptionMenuListingView::OptionMenuListingView (const URect& size, UValue* value, UMenu* menu)
    : UScrollView (size, 0, new URowColumn (URect (0, 0, size.getWidth (), 0), 0), 0), value (value)
{
	// The value is not counted here, so this registration is what tells the view that it is going
	// away; letGoOfValue must undo it before the view dies.
	if (value)
		value->addDependent (this);
	UView* column = getClientView ();
	const int32 width = size.getWidth () - 2 * kInset;
	int32 top = kInset;
	for (int32 i = 0; menu && i < menu->countItems (); ++i)
	{
		UMenuItem* item = menu->getItem (i);
		column->addView (new OptionMenuListingItemView (URect (kInset, top, kInset + width, top + kItemHeight), value, i,
		                                                item ? item->getTitle ().text16 () : nullptr));
		top += kItemHeight;
	}
	// The column takes its full height, which may exceed the view's: 30 entries need 5 + 30 * 20 +
	// 5 = 610, and the rest is reached by scrolling.
	column->setFrame (URect (0, 0, size.getWidth (), top + kInset), false);
}

OptionMenuListingView::~OptionMenuListingView ()
{
	UAnimator::removeAnimations (this);
	letGoOfValue ();
}

tresult OptionMenuListingView::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		// The caller receives a counted reference and has to release it.
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return UScrollView::queryInterface (_iid, obj);
}

void OptionMenuListingView::letGoOfValue ()
{
	if (!value)
		return;
	// Unregisters while the pointer is still set, then clears it here and in each item, since the
	// items keep their own uncounted copy and may still be drawn during the fade-out. A second
	// call does nothing.
	value->removeDependent (this);
	value = nullptr;
	UView* column = getClientView ();
	for (int32 i = 0; column && i < column->countChildren (); ++i)
		if (auto* item = FCast<OptionMenuListingItemView> (column->getChildAt (i)))
			item->forgetValue ();
}

void OptionMenuListingView::startFadeOut ()
{
	// The running animation may hold the last reference to this view.
	IPtr<OptionMenuListingView> keep = IPtr<OptionMenuListingView>::share (this);
	// Ends a fade-in that is still running, which would otherwise set the opacity against the
	// fade-out.
	UAnimator::removeAnimations (this);
	UWindow* window = getWindow ();
	if (window && window->isOpen ())
		UAnimator::animateQuadratic (this, kFadeOutId, 600, this, 0.95, 0.95 - 0.95 * 0.3, 0.0);
}

bool OptionMenuListingView::setAnimatedValue (int32 tag, double v)
{
	UWindow* window = getWindow ();
	if (!window || !window->isTypeOf ("UWindow", true))
		return false; // a listing out of its window animates no more
	if (tag == kFadeInId)
	{
		if (v > 0)
			window->setOpacity (float (v));
		else
		{
			// The window opens fully transparent, so it never appears at full opacity before the
			// fade. This makes the starting value of 0 necessary.
			window->setOpacity (0.0f);
			if (!window->isOpen ())
				window->open ();
		}
		return true;
	}
	if (tag == kFadeOutId)
	{
		if (v > 0)
		{
			// Dropped at the first step of the fade, not at its end, so a new listing can open
			// while this one disappears. The comparison protects that newer listing during the
			// later steps.
			if (currentListing == window)
				currentListing = nullptr;
			window->setOpacity (float (v));
			return true;
		}
		if (currentListing == window)
			currentListing = nullptr;
		UWindow::postClose (window);
		return false;
	}
	return true;
}

void OptionMenuListingView::updateFrom (CmObject* sender, int32 message)
{
	// Also takes every message once the value has been let go, as no sender equals null.
	if (!sender || sender != value)
		return UScrollView::updateFrom (sender, message);
	IPtr<OptionMenuListingView> keep = IPtr<OptionMenuListingView>::share (this);
	switch (message)
	{
	case UValueFlags::kValueChanged:
		invalidate ();
		// The highlight is drawn by the items from the value, so they need a redraw as well as the
		// view itself.
		if (UView* column = getClientView ())
			for (int32 i = 0; i < column->countChildren (); ++i)
				column->getChildAt (i)->invalidate ();
		break;
	case UValueFlags::kValueDestroyed:
	case 3:
		// Must come before the fade: the value may be gone long before the 600 ms are over.
		letGoOfValue ();
		startFadeOut ();
		break;
	case UValueFlags::kEditingChanged:
		startFadeOut ();
		break;
	default:
		break;
	}
}

void OptionMenuListingView::draw (const URect& area)
{
	{
		// The inner block ends this port before the base class draws over the background.
		UDrawPort port (this);
		port.setBrush (UBrush (namedColor (3)));
		port.fillRoundRect (URect (0, 0, getWidth () - 1, getHeight () - 1), 18);
	}
	UScrollView::draw (area);
}

UPopupWindow* getOptionMenuListing ()
{
	return currentListing;
}

UPopupWindow* showOptionMenuListing (const URect& r, UValue* value, UWindow* owner)
{
	if (currentListing || !value)
		return nullptr;
	UMenuValue* menuValue = asMenuValue (value);
	// A value with its own menu shares it; for others a menu is built and adopted. Either way the
	// reference ends on return, as the listing reads the menu only in its constructor.
	IPtr<UMenu> menu = menuValue && menuValue->getMenu () ? sharePtr (menuValue->getMenu ())
	                                                      : adoptPtr (makeValueMenu (value, nullptr, 0, true));
	if (!menu || menu->countItems () == 0)
		return nullptr;

	const Point anchor (r.right, r.top);
	Rect monitor;
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
	{
		const int32 index = desktop->getMonitorAt (anchor);
		if (index < 0 || !desktop->getMonitorRect (index, true, monitor))
			monitor = desktop->getFrame ();
	}
	const int32 h = monitor.getHeight ();
	// The 10 is the inset above and below the entries. On a monitor 900 high, 30 entries want 610
	// and are cut to 450.
	int32 height = std::min (menu->countItems () * OptionMenuListingView::kItemHeight + 10, int32 (h * 0.5));
	const int32 room = h - anchor.y;
	bool bottomAligned = false;
	// With that 450, a control top at 500 leaves 400, which is at least 270, so the listing
	// shrinks to 400. At 800 only 100 are left, so it keeps its height and ends at the control's
	// bottom: 800 + 20 - 450 = 370.
	if (height >= room)
	{
		if (room >= int32 (h * 0.3))
			height = room;
		else
			bottomAligned = true;
	}
	constexpr int32 kWidth = 150;
	// The inner max keeps the upper bound from falling below the lower one on a monitor narrower
	// than the listing, which std::clamp does not allow.
	int32 x = std::clamp (anchor.x, monitor.left, std::max (monitor.left, monitor.right - kWidth));
	int32 y = anchor.y;
	if (bottomAligned)
		y = anchor.y + r.getHeight () - height;
	if (anchor.x > monitor.right - kWidth)
		x = r.left - kWidth; // no room on the right: beside the control's left side

	auto* listing = new OptionMenuListingView (URect (0, 0, kWidth, height), value, menu.get ());
	auto* popup = new OptionListingWindow (URect (x, y, x + kWidth, y + height), 0x400);
	popup->setPopupFlag (UPopupWindow::kPopupFreePosition, true);
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, false);
	popup->addView (listing);
	UColor clear = namedColor (0);
	clear.alpha = 655;
	popup->setBackground (UBrush (clear));
	if (owner)
		owner->addChildWindow (popup);
	// Set before the window is open, so a second request is refused even ahead of the first fade
	// step.
	currentListing = popup;
	UAnimator::animateQuadratic (listing, OptionMenuListingView::kFadeInId, 250, listing, 0.0, 0.85 * 0.25, 0.85);
	return popup;
}
