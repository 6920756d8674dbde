/*
 * Checks the function table from interfaceServices against headless windows, views, clipboard data
 * and progress hooks. The first test opens two windows through ServicesScope, where the later one
 * counts as in front, then follows one controller through update collecting and window lookup. The
 * second fills and empties the clipboard, makes and releases a skin bitmap, and takes the table
 * out for a moment to reach the plain progress hook. Clipboard and table outlive a single test, so
 * both are put back in order before the next one runs.
 */
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "storage/uprogresshook.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/udialoghook.h"
#include "ui/desktop/udesktop.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/views/uviewtestsupport.h"
#include "values/fcontroller.h"
#include "values/interfaceservices.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The headless base is built before the members and torn down after them, so the controller and
// the desktop live entirely inside it. The destructor body runs before any member goes, which is
// why it can still use the desktop.
struct ServicesScope : uitest::HeadlessScope
{
	UController controller {1};
	// Borrowed from the controller, which must stay declared above it: members are initialised in
	// declaration order.
	UDesktop* desktop = controller.getDesktop ();
	std::vector<IPtr<uitest::TestWindowView>> opened;

	// Registers the window with the desktop by hand instead of calling open on it. The pointer
	// returned is borrowed and lasts as long as the scope, because the list keeps a reference.
	uitest::TestWindowView* open (int32 type)
	{
		auto window = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 100, 100)));
		window->windowType = type;
		window->attached (nullptr);
		desktop->windowOpened (window.get ());
		opened.push_back (window);
		return window.get ();
	}
	~ServicesScope ()
	{
		for (auto& window : opened)
		{
			window->setController (nullptr);
			desktop->windowDestroyed (window.get ());
		}
		// The clipboard is static, so objects left in it would be found by the next test.
		UClipboard::setData (nullptr);
	}
};

} // namespace

TEST (InterfaceServices, TheInterfaceAnswersWindowsViewsAndTheClipboard)
{
	const InterfaceServices& services = interfaceServices ();
	// An assertion that stops the test, since the entries are called below and a null one would
	// crash.
	ASSERT_TRUE (services.projectsOpen && services.collectWindowUpdates && services.isInFrontWindow &&
	             services.clipboardObjects && services.windowController && services.createTemplateView)
	    << "installed before main by linking the interface";

	ServicesScope scope;
	uitest::TestWindowView* back = scope.open (UWindow::kDocumentWindow);
	uitest::TestWindowView* front = scope.open (UWindow::kDocumentWindow);
	auto* inFront = new UView (URect (0, 0, 10, 10));
	auto* behind = new UView (URect (0, 0, 10, 10));
	// Owned by the test itself, as no window takes this view over.
	auto loose = IPtr<UView>::adopt (new UView (URect (0, 0, 10, 10)));
	front->addView (inFront); // the windows take the views over
	back->addView (behind);
	EXPECT_TRUE (services.isInFrontWindow (inFront));
	EXPECT_FALSE (services.isInFrontWindow (behind));
	EXPECT_FALSE (services.isInFrontWindow (loose.get ())) << "no window";
	EXPECT_FALSE (services.isInFrontWindow (nullptr));

	// The windows of a controller class collect their updates, then draw.
	auto controller = IPtr<FController>::adopt (new FController);
	// Only the front window gets the controller; the back one shows that others are left alone.
	front->setController (controller.get ());
	services.collectWindowUpdates ("FController", true);
	// The test window answers a flag of its own; the window's is asked.
	EXPECT_TRUE (front->UWindow::isCollectingUpdates ());
	EXPECT_FALSE (back->UWindow::isCollectingUpdates ()) << "another controller class";
	// Counted while updates are still being collected, so the growth checked below comes from
	// ending the collection.
	const int32 redraws = front->redraws;
	services.collectWindowUpdates ("FController", false);
	EXPECT_FALSE (front->UWindow::isCollectingUpdates ());
	EXPECT_GT (front->redraws, redraws);
	// A window answers with its controller; a window without one, an object that is no window, and
	// null all give null.
	EXPECT_EQ (services.windowController (static_cast<FObject*> (front)),
	           static_cast<IController*> (controller.get ()));
	EXPECT_EQ (services.windowController (static_cast<FObject*> (back)), nullptr);
	EXPECT_EQ (services.windowController (static_cast<FObject*> (controller.get ())), nullptr) << "not a window";
	EXPECT_EQ (services.windowController (nullptr), nullptr);

	std::vector<IPtr<CmObject>> objects;
	services.clipboardObjects (objects);
	EXPECT_TRUE (objects.empty ());
	auto first = IPtr<CmString>::adopt (new CmString ("one"));
	auto second = IPtr<CmString>::adopt (new CmString ("two"));
	IDataPackage* package = UClipboard::newDataPackage ();
	package->addObject (first.get ());
	package->addObject (second.get ());
	UClipboard::setData (package);
	services.clipboardObjects (objects);
	// Stops here on a wrong count, because the next lines index both elements.
	ASSERT_EQ (objects.size (), 2u);
	// Pointers are compared, not texts: the very objects come back, in the order they were added.
	EXPECT_EQ (objects[0].get (), first.get ());
	EXPECT_EQ (objects[1].get (), second.get ());

	EXPECT_EQ (services.createTemplateView ("NoSuchTemplateAnywhere", controller.get ()), nullptr);
	services.projectsOpen (true);  // no window manager: nothing to tell
	services.projectsOpen (false);
}

// What the audio model asks: whether the clipboard holds an object of a
// class (and emptying it), a conversion, the skin's bitmaps and a progress
// dialog; without the interface a plain progress hook.
TEST (InterfaceServices, TheInterfaceAnswersTheClipboardsClassesBitmapsAndProgress)
{
	const InterfaceServices& services = interfaceServices ();
	ASSERT_TRUE (services.clipboardHolds && services.clearClipboard && services.convertObject &&
	             services.createSkinBitmap && services.releaseBitmap && services.createProgressDialog);

	auto text = IPtr<CmString>::adopt (new CmString ("held"));
	IDataPackage* package = UClipboard::newDataPackage ();
	package->addObject (text.get ());
	UClipboard::setData (package);
	EXPECT_TRUE (services.clipboardHolds ("CmString"));
	EXPECT_FALSE (services.clipboardHolds ("AudioCluster"));
	services.clearClipboard ();
	EXPECT_FALSE (services.clipboardHolds ("CmString"));

	EXPECT_EQ (services.convertObject (nullptr, "FPath"), nullptr);

	UBitmap* bitmap = services.createSkinBitmap ("AudioClip");
	// A failed creation ends as null here, so the assertion stops the test before the name is
	// read.
	auto* skinBitmap = bitmap ? FCast<USkinBitmap> (bitmap) : nullptr;
	ASSERT_TRUE (skinBitmap);
	EXPECT_EQ (String (skinBitmap->getName ()), String (u"AudioClip"));
	services.releaseBitmap (bitmap);

	std::unique_ptr<UProgressHook> dialog = makeProgressDialog (u"Title", u"Text");
	EXPECT_TRUE (dynamic_cast<UDialogHook*> (dialog.get ()));
	// Destroyed while the interface is still installed, before the table is swapped.
	dialog.reset ();
	// The call returns the table it replaces. It is put back before the assertion on the plain
	// hook, since a failing assertion leaves the test at once and later tests would run without
	// the interface.
	const InterfaceServices* installed = setInterfaceServices (nullptr);
	std::unique_ptr<UProgressHook> plain = makeProgressDialog (u"Title", u"Text");
	setInterfaceServices (installed);
	ASSERT_TRUE (plain);
	EXPECT_FALSE (dynamic_cast<UDialogHook*> (plain.get ()));
}
