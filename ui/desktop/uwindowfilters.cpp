/*
 * Decides whether one candidate object or view meets a search criterion. The object filters narrow
 * the candidate to a window through windowOf, and a failed cast rejects it unless the filter is
 * set to accept everything. Text and controller criteria are kept as plain pointers, so they must
 * outlive the filter.
 */
#include "ui/desktop/uwindowfilters.h"

#include "core/fmessage.h"
#include "storage/archiveobjects.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/uwindow.h"

#include <cstring>

namespace
{

UWindow* windowOf (CmObject* object)
{
	return FCast<UWindow> (static_cast<FObject*> (object));
}

} // namespace

bool UWindowClassFilter::matches (CmObject* object) const
{
	if (!className)
		return true;
	UWindow* window = windowOf (object);
	if (!window)
		return false;
	if (window->isTypeOf (className))
		return true;
	UView* content = window->getChildAt (0);
	return content && content->isTypeOf (className);
}

bool UWindowControllerFilter::matches (CmObject* object) const
{
	UWindow* window = windowOf (object);
	// Both sides go through asCmObject because pointers to different interfaces of one object can
	// differ in address.
	return window && controller && window->getController () &&
	       asCmObject (window->getController ()) == asCmObject (controller);
}

bool UWindowDefaultIdFilter::matches (CmObject* object) const
{
	UWindow* window = windowOf (object);
	const char8* own = window ? window->getDefaultId () : nullptr;
	// A null id compares as "", so it matches an empty identifier but not a null one.
	return own && std::strcmp (own, id ? id : "") == 0;
}

bool UControllerIdFilter::matches (CmObject* object) const
{
	UWindow* window = windowOf (object);
	if (!window)
		return false;
	// Tested after the window check, so even without a name non-windows are rejected.
	if (!className)
		return true;
	CmObject* controller = asCmObject (window->getController ());
	return controller && controller->isTypeOf (className);
}

bool UViewTitleFilter::matches (UView* view) const
{
	if (!view || !title)
		return false;
	const String& name = view->getName ();
	return ConstString (title).compare (name) == 0;
}

UWindowModelFilter::UWindowModelFilter (const char8* attribute, FUnknown* model, bool on)
: message (IPtr<FMessage>::adopt (new FMessage ("ModelCompare"))), on (on)
{
	message->setObject (attribute, model);
}

bool UWindowModelFilter::matches (CmObject* object) const
{
	if (!on)
		return true;
	UWindow* window = windowOf (object);
	// The same message is sent to each candidate; any answer but 1 rejects.
	return window && window->handleMessage (message.get ()) == 1;
}
