/*
 * Moves data packages to and from the platform clipboard, and does nothing harmful when the
 * platform has none. Reading adopts the reference the platform returns; writing gives up the
 * caller's reference on each path. A static initialiser also offers a function that empties the
 * clipboard.
 */
#include "ui/dnd/uclipboard.h"

#include "ui/app/uiservices.h"
#include "ui/dnd/udatapackage.h"
#include "ui/platform/iplatformservices.h"

namespace
{

// The tear-down releases the program's clipboard data first.
const bool clipboardServiceInstalled = [] {
	UIServices& services = uiServices ();
	if (!services.clearClipboard)
		services.clearClipboard = [] { UClipboard::setData (nullptr); };
	return true;
}();

} // namespace

namespace UClipboard {

IDataPackage* newDataPackage ()
{
	return createDataPackage ();
}

IDataPackage* getData ()
{
	IPlatformClipboard* clipboard = PlatformServices::getClipboard ();
	return clipboard ? clipboard->get () : nullptr;
}

IPtr<CmObject> getObject (const char* className)
{
	auto package = IPtr<IDataPackage>::adopt (getData ());
	if (!package)
		return {};
	CmObject* object = package->getObject (0);
	if (!object || (className && !object->isTypeOf (className)))
		return {};
	// The share comes before the package goes out of scope, which may drop the last other
	// reference.
	return IPtr<CmObject>::share (object);
}

void setData (IDataPackage* package)
{
	IPlatformClipboard* clipboard = PlatformServices::getClipboard ();
	if (!clipboard)
	{
		// Nothing to put it on; the package was handed over all the same.
		if (package)
			package->release ();
		return;
	}
	if (!package)
	{
		clipboard->put (nullptr);
		return;
	}
	// The converter holds its own reference to the package, so the release below drops just the
	// caller's.
	auto converter = IPtr<UDataConverter>::adopt (new UDataConverter (package, true));
	clipboard->put (converter.get ());
	package->release ();
}

void putObject (CmObject* object)
{
	// A null object still puts an empty package on the clipboard, because addObject skips null.
	IDataPackage* package = newDataPackage ();
	package->addObject (object);
	setData (package);
}

} // namespace UClipboard
