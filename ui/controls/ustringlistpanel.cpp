/*
 * Offers a string list in its own window behind an interface that components can create by class
 * ID. open has to come first, as it makes both the window and the list; until then show, addString
 * and clear return kNoWindow and getCount returns 0.
 */
#include "ui/controls/ustringlistpanel.h"

#include "ui/controls/ustringlist.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/udialog.h"

DEFINE_ABSTRACT_FCLASS (UStringListPanel, &CmObject::metaClass, 1);

namespace
{

// Components create the panel by class ID; the factory hands out its
// IStringListPanel face.
MetaClass stringListPanelRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IStringListPanel*> (new UStringListPanel); },
    IStringListPanel::iid, nullptr, 0);

} // namespace

UStringListPanel::~UStringListPanel ()
{
	if (window && !window->isOpen ())
		window->release ();
}

tresult UStringListPanel::queryInterface (const TUID _iid, void** obj)
{
	if (IStringListPanel::iid.equals (_iid))
	{
		// The caller receives a counted reference and has to release it.
		addRef ();
		*obj = static_cast<IStringListPanel*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult UStringListPanel::open (IController* controller)
{
	// A second open keeps the existing window and its strings and answers kFalse.
	if (window)
		return kFalse;
	window = new UDocWindow (URect (0, 0, 500, 500), 208, nullptr);
	window->setController (controller);
	UScheme* scheme = window->getDefaultScheme ();
	const int32 inset = scheme ? scheme->getSize (0) : 8;
	URect area (0, 0, window->getWidth (), window->getHeight ());
	// The margin applies to each side: with 8, an area 500 wide leaves 484 for the list.
	area.inset (inset, inset);
	list = new UStringList (area, 19, 0, nullptr);
	list->setSizeMode (UView::kSizeModeMask);
	window->addView (list);
	window->center ();
	return kOk;
}

tresult UStringListPanel::show (bool state)
{
	if (!window)
		return kNoWindow;
	if (state)
		window->open ();
	else
		window->close ();
	return kOk;
}

tresult UStringListPanel::addString (const char16* text)
{
	if (!list)
		return kNoWindow;
	list->addString (text);
	return kOk;
}

tresult UStringListPanel::clear ()
{
	if (!list)
		return kNoWindow;
	list->removeAll ();
	return kOk;
}

int32 UStringListPanel::getCount ()
{
	return list ? list->countStrings () : 0;
}
