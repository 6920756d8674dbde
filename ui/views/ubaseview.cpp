#include "ui/views/ubaseview.h"

#include "ui/controllers/icontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"

DEFINE_FCLASS (UBaseView, &UView::metaClass, 1);

UBaseView::UBaseView (const URect& size, uint64 style, const char16* title)
: UView (size, title), windowStyle (style)
{
}

UBaseView::UBaseView (const UBaseView& other)
: UView (other), templateName (other.templateName), windowStyle (other.windowStyle), baseFlags (other.baseFlags),
  sizeLimits (other.sizeLimits)
{
	setScheme (other.scheme);
	if (other.background)
		background = new UBrush (*other.background);
}

UBaseView::~UBaseView ()
{
	setScheme (nullptr);
	delete background;
	if (controller)
		controller->release ();
}

void UBaseView::setSizeLimits (const URect& limits)
{
	sizeLimits = limits;
	if (UWindow* window = getOwnWindow ())
		window->setSizeLimits (limits);
}

void UBaseView::setScheme (UScheme* newScheme)
{
	if (newScheme == scheme)
		return;
	if (newScheme)
		newScheme->addRef ();
	if (scheme)
		scheme->release ();
	scheme = newScheme;
}

UScheme* UBaseView::getScheme () const
{
	return scheme ? scheme : UView::getScheme ();
}

void UBaseView::setBackground (const UBrush& brush)
{
	if (background)
		*background = brush;
	else
		background = new UBrush (brush);
	baseFlags |= kHasBackground;
}

UBrush* UBaseView::getBackground () const
{
	return background ? background : UView::getBackground ();
}

void UBaseView::setController (IController* newController)
{
	if (newController == controller)
		return;
	// A view as its own controller would hold itself alive.
	if (newController && dynamic_cast<UView*> (newController))
		newController = nullptr;
	if (newController)
		newController->addRef ();
	if (controller)
		controller->release ();
	controller = newController;
}

UWindow* UBaseView::getOwnWindow () const
{
	UView* holder = getParent ();
	if (!holder || !holder->isTypeOf ("UWindow", true) || holder->countChildren () != 1)
		return nullptr;
	return static_cast<UWindow*> (holder);
}
