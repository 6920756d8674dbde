/*
 * Lists the open windows as a tree and lets the user activate, minimize, restore or close them.
 * The informer builds the tree from the desktop and rebuilds it when the desktop reports a change.
 * The view sets the tree beside a column of buttons; a pressed button arrives in its updateFrom,
 * and act gathers the windows the mode asks for and works on them. OK and cancel are passed to the
 * host, which closes itself. The host is a window that remembers its place or a modal dialog,
 * chosen by the application kind.
 */
#include "framework/tree/gwindowsbrowser.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmarray.h"
#include "ui/app/uapplication.h"
#include "ui/app/uonlinehelp.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindowfilters.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenubar.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (GWindowsInformer, &GTreeInformer::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GWindowsBrowserView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GWindowsBrowserWindow, &UDocWindow::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GWindowsBrowserDialog, &UModalDialog::metaClass, 1);

namespace
{

constexpr const char8* kBrowserSettingsGroup = "GWindowsBrowser";
constexpr int32 kActivationChanged = 10002; ///< the desktop's active window changed

FDefaults* browserSettings ()
{
	return FDefaultPool::instance ().findGroup (kBrowserSettingsGroup, 0, true);
}

// The platform argument decides between window and dialog; without an application the argument is
// 0, which opens the dialog.
void openFromMenu ()
{
	UApplication* application = UApplication::getCurrent ();
	GWindowsBrowser::open (application ? application->getPlatformArgument () : 0);
}

// Runs at startup and again for each browser window. Values already stored are kept, and an XPos
// of -1 stands for no stored place.
bool storeDefaultSettings ()
{
	if (FDefaults* settings = browserSettings ())
	{
		settings->setIntIfAbsent ("Width", 350);
		settings->setIntIfAbsent ("Height", 350);
		settings->setIntIfAbsent ("XPos", -1);
		settings->setIntIfAbsent ("YPos", -1);
	}
	return true;
}
bool browserStartup ()
{
	storeDefaultSettings ();
	UMenuBar::setWindowBrowserOpener (openFromMenu);
	return true;
}
OneTimeProcedure browserDefaults (true, browserStartup, "GWindowsBrowser", 50);

int32 settingOf (const char8* key, int32 fallback)
{
	// Starts as the fallback, which is what remains when there is no settings group.
	int32 value = fallback;
	if (FDefaults* settings = browserSettings ())
		settings->getInt (key, value);
	return value;
}

/** Scheme sizes 0 (spacing), 1 (control height) and 2, with the usual
 * values when there is no scheme. */
struct BrowserSizes
{
	int32 s = 4;
	int32 h = 20;
	int32 w = 80;
	int32 d = 120;

	explicit BrowserSizes (UScheme* scheme)
	{
		if (scheme)
		{
			s = scheme->getSize (0);
			h = scheme->getSize (1);
			w = scheme->getSize (2);
		}
		// One and a half times w in whole numbers: 80 gives 120, 85 gives 127.
		d = w * 3 / 2;
	}
};

// Null for no entry and for an entry whose object is no window. The desktop is a UWindow too, so
// callers that act on windows have to sort it out themselves.
UWindow* windowOf (GTreeEntry* entry)
{
	return entry ? FCast<UWindow> (entry->getObject ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------
GWindowsInformer::GWindowsInformer ()
{
	UDesktop* d = UDesktop::instance ();
	// ownTree gives up the creation reference when the constructor ends; attachTree has to hold
	// one of its own for tree to stay valid. The desktop is the object at the root.
	auto ownTree = adoptPtr (new GTree (nullptr, d, 0));
	attachTree (ownTree.get ());
	flags = kNoRename | kNoDrag;
	tree->expandAll (true);
	if (d)
	{
		// Set only when there was a desktop to register with, so the destructor removes exactly
		// that registration.
		desktop = d;
		d->addDependent (this);
	}
}

GWindowsInformer::~GWindowsInformer ()
{
	if (desktop)
		desktop->removeDependent (this);
}

// Throws all entries away and lets the tree be built anew from the desktop. Pointers to entries do
// not survive this call.
void GWindowsInformer::rebuild ()
{
	std::vector<GTreeViewerBase*> shown;
	for (int32 i = 0; i < countViews (); i++)
		if (auto* viewer = FCast<GTreeViewerBase> (getView (i)))
			shown.push_back (viewer);
	for (GTreeViewerBase* viewer : shown)
	{
		// Selection and focus refer to entries, so each viewer lets go of them before the entries
		// are removed.
		viewer->selectAll (false);
		viewer->focusEntry (nullptr, false, false, false);
	}
	tree->removeAllEntries ();
	// The new entries need expanding again, or owned windows would be hidden below their owners.
	tree->expandAll (true);
	for (GTreeViewerBase* viewer : shown)
	{
		viewer->updateContentSize (true, true);
		viewer->invalidate ();
	}
}

void GWindowsInformer::updateFrom (CmObject* sender, int32 message)
{
	// A window opened, closed, retitled or given an owner. Activation
	// (10002) changes no row: rebuilding then would free the entry a double
	// click is still handling.
	if (sender && sender == desktop)
	{
		if (message != kActivationChanged)
			rebuild ();
		return;
	}
	GTreeInformer::updateFrom (sender, message);
}

const char16* GWindowsInformer::getObjectName (CmObject* object)
{
	auto* window = FCast<UWindow> (object);
	return window ? window->getName ().text16 () : nullptr;
}

// Activates the window for mode 1, which GTreeViewer passes for a double click in the name column.
// False for the desktop's row leaves the double click to the viewer, which can open or close the
// row with it.
bool GWindowsInformer::editCell (GTreeEntry* entry, const URect&, int32, CmObject*, int32 mode)
{
	UWindow* window = windowOf (entry);
	if (mode != 1 || !window || FCast<UDesktop> (window))
		return false;
	window->activateWindow ();
	// The browser keeps the keyboard.
	if (auto* viewer = FCast<UView> (getView (0)))
		if (UDesktop* d = UDesktop::instance ())
			d->focusView (viewer);
	return true;
}

bool GWindowsInformer::isFolder (CmObject* object, GTreeEntry*)
{
	return FCast<UWindow> (object) != nullptr;
}

// Gives the desktop's row the windows without an owner and any other window's row the windows it
// owns. If A owns B, B appears once, below A, though the desktop lists both.
bool GWindowsInformer::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	auto* window = FCast<UWindow> (object);
	if (!window)
		return false;
	if (auto* d = FCast<UDesktop> (window))
	{
		// The desktop's list holds every open window: a window owned by
		// another one is listed below its owner instead.
		for (int32 i = 0; i < d->countWindows (); i++)
		{
			UWindow* listed = d->getWindowAt (i);
			UWindow* owner = listed->getOwnerWindow ();
			if (!owner || owner == d)
				list.add (listed);
		}
	}
	else if (CmLinkedList* owned = window->getOwnedWindows ())
	{
		for (int32 i = 0; i < owned->size (); i++)
			list.add (owned->at (i));
	}
	hints |= kInOrder;
	return true;
}

//------------------------------------------------------------------------
GWindowsBrowserView::GWindowsBrowserView (const URect& rect, bool withActivate) : UView (rect)
{
	const BrowserSizes z (getScheme ());
	// The creation reference is kept by this view and released in its destructor.
	informer = new GWindowsInformer;
	// Leaves the tree at least 50 plus one spacing. With spacing 4 and button width 120 the
	// minimum is 186, and the tree runs from 4 to 58.
	const int32 width = std::max (rect.getWidth (), z.d + 4 * z.s + 50);
	const int32 height = rect.getHeight ();

	auto* treeView = new GTreeView (URect (z.s, z.s, width - 2 * z.s - z.d, height - z.s), informer, 0x43A, 0x18803,
	                                0x10);
	treeView->setSizeMode (0xF00);
	addView (treeView);

	const int32 left = width - z.s - z.d;
	int32 y = z.s;
	buttons.add (this, this, URect (left, y, left + z.d, y + z.h), "OK", 1, 0x600);
	y += z.h + 2 * z.s;

	// The value of the toggle is compared with kSelected, kCascaded and kAll, so the order of
	// these titles has to follow those constants.
	static const char16* const modes[] = {u"Selected", u"Cascaded", u"All", nullptr};
	modeValue = new UStringListValue;
	for (const char16* const* mode = modes; *mode; mode++)
		modeValue->appendString (String (getTranslatedLiteral (String (*mode).text8 ())).text16 ());
	modeValue->setValue (kSelected);
	auto* toggle = new UOptionToggle (URect (left, y, left + z.d, y + z.h - z.s / 2), 0, modeValue,
	                                  String (getTranslatedLiteral ("Mode")).text16 (), z.d * 3 / 4);
	toggle->setSizeMode (0x600);
	addView (toggle);
	modeValue->release (); // the toggle holds it
	y += z.h - z.s / 2;

	struct Button
	{
		const char8* title;
		int32 tag;
	};
	const Button column[] = {{"Activate", kActivate}, {"Minimize", kMinimize}, {"Restore", kRestore},
	                         {"Close Windows", kCloseWindows}};
	for (const Button& button : column)
	{
		// Skipped before y moves on, so the missing button leaves no gap.
		if (button.tag == kActivate && !withActivate)
			continue;
		y += z.s;
		buttons.add (this, this, URect (left, y, left + z.d, y + z.h), button.title, button.tag, 0x600);
		y += z.h;
	}
	// The help button at the foot of the column, only while the help
	// system has its map.
	if (UOnlineHelp::hasHelpMap ())
	{
		// The foot of the view, or lower if the buttons reach too far down. With the usual sizes
		// three buttons end at 122, so a view 100 high gets its bottom at 150 and the help button
		// from 126 to 146.
		const int32 bottom = std::max (height, y + z.s + z.h + z.s);
		auto* help = new UHelpButton (URect (left, bottom - z.s - z.h, left + z.d, bottom - z.s), "window/windows");
		help->setSizeMode (0xC00);
		addView (help);
		y = bottom - z.s;
	}
	// The frame can come out larger than the rectangle asked for; the dialog reads it back to size
	// itself.
	setFrame (URect (rect.left, rect.top, rect.left + width, rect.top + std::max (height, y + z.s)), false);
}

GWindowsBrowserView::~GWindowsBrowserView ()
{
	// The tree view uses the informer, so the views go before the informer's reference is given
	// up.
	buttons.release ();
	removeAllViews ();
	if (informer)
		informer->release ();
}

UValue* GWindowsBrowserView::getButtonValue (int32 tag) const
{
	return buttons.find (tag);
}

// Appends borrowed pointers and leaves out the desktop. kAll walks the whole tree, owned windows
// included; kSelected and kCascaded both take the selection and differ only in the group switch
// that act sets.
void GWindowsBrowserView::collectWindows (std::vector<UWindow*>& windows)
{
	if (!informer)
		return;
	if (modeValue && modeValue->getValue () == kAll)
	{
		GTreeIterator walk (*informer->getTree (), GTreeIterator::kAll);
		while (GTreeEntry* entry = walk.next ())
			if (UWindow* window = windowOf (entry); window && !FCast<UDesktop> (window))
				windows.push_back (window);
		return;
	}
	CmArray selected;
	informer->collectSelection (selected, 1);
	for (int32 i = 0; i < selected.count (); i++)
		if (auto* window = FCast<UWindow> (selected.at (i)); window && !FCast<UDesktop> (window))
			windows.push_back (window);
}

void GWindowsBrowserView::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || message != 1 || !buttons.contains (value))
	{
		UView::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	// OK and cancel belong to the host: the window or dialog around this view closes itself on
	// them.
	if (tag == 1 || tag == -1)
	{
		if (UWindow* window = getWindow ())
			window->updateFrom (sender, message);
		return;
	}
	if (tag == kCascadeSwitch)
	{
		UWindow::setGroupSwitch (value->getValue () != 0);
		return;
	}
	// A button's value goes back to 0 once pressed; that change does nothing.
	if (value->getValue () == 0)
		return;
	// Reset before act, which can close windows, possibly the one holding this button. Nothing
	// here uses the value afterwards.
	value->setValue (0);
	act (tag);
}

void GWindowsBrowserView::act (int32 tag)
{
	const int32 mode = modeValue ? modeValue->getValue () : kSelected;
	// The switch is shared by all windows. It is on only while a cascaded action runs, and the
	// former state is put back at the end, so no path may return before that.
	const bool formerSwitch = UWindow::setGroupSwitch (mode == kCascaded);
	std::vector<UWindow*> collected;
	collectWindows (collected);
	// Acting can close windows and rebuild the tree: hold every window.
	std::vector<IPtr<UWindow>> windows;
	for (UWindow* window : collected)
		windows.push_back (IPtr<UWindow>::share (window));
	UDesktop* d = UDesktop::instance ();
	switch (tag)
	{
		case kMinimize:
			for (auto& window : windows)
			{
				// With two or more windows each is taken out of its maximized state first; a
				// single one is minimized as it is.
				if (windows.size () >= 2)
					window->maximize (false);
				window->minimize (true);
			}
			break;
		case kActivate:
			if (!windows.empty ())
				windows.front ()->activateWindow ();
			[[fallthrough]];
		case kRestore:
			for (auto& window : windows)
				window->minimize (false);
			break;
		case kCloseWindows:
		{
			// Closing changes the desktop's list (and this tree): walk a copy
			// of held windows and skip any that went meanwhile.
			std::vector<IPtr<UWindow>> closing;
			// For kAll the desktop's own list is used instead of the windows collected from the
			// tree.
			if (mode == kAll && d)
				for (int32 i = 0; i < d->countWindows (); i++)
					closing.push_back (IPtr<UWindow>::share (d->getWindowAt (i)));
			else
				closing = windows;
			for (auto& window : closing)
				if (!window->isClosing () && (!d || d->containsWindow (window.get ()) || window->getOwnerWindow ()))
					window->requestClose ();
			break;
		}
		default:
			break;
	}
	UWindow::setGroupSwitch (formerSwitch);
}

//------------------------------------------------------------------------
GWindowsBrowserWindow::GWindowsBrowserWindow ()
: UDocWindow (URect (0, 0, 350, 350), 0x820F1, String (getTranslatedLiteral ("Windows")).text16 ())
{
	storeDefaultSettings ();
	const URect& client = getClientRect ();
	view = new GWindowsBrowserView (URect (0, 0, client.getWidth (), client.getHeight ()), false);
	view->setSizeMode (0xF00);
	addView (view);
	const BrowserSizes z (getScheme ());
	// Smallest width and height, then the largest. With the usual sizes the minimum is 240 by 148.
	setSizeLimits (URect (z.d * 2, 7 * z.s + 6 * z.h, 1000, 1000));
	// With no stored place the window is centered at its initial size; otherwise place and size
	// both come from the settings.
	const int32 x = settingOf ("XPos", -1);
	if (x == -1)
		center ();
	else
	{
		setPosition (UPoint (x, settingOf ("YPos", -1)));
		setSize (UPoint (settingOf ("Width", 350), settingOf ("Height", 350)));
	}
	open ();
}

// Stores the frame as the window goes away, for the next one to open with.
GWindowsBrowserWindow::~GWindowsBrowserWindow ()
{
	if (FDefaults* settings = browserSettings ())
	{
		UPoint size;
		UPoint place;
		getSize (size);
		getPosition (place);
		settings->setInt ("Width", size.x);
		settings->setInt ("Height", size.y);
		settings->setInt ("XPos", place.x);
		settings->setInt ("YPos", place.y);
	}
}

void GWindowsBrowserWindow::updateFrom (CmObject* sender, int32 message)
{
	if (auto* value = FCast<UValue> (sender); value && message == 1 && (value->getTag () == 1 || value->getTag () == -1))
	{
		UWindow::postClose (this); // not from inside its own button
		return;
	}
	UDocWindow::updateFrom (sender, message);
}

// Keeps to one browser window: one found on the desktop by its class name is brought forward, and
// a new one is made only when there is none.
GWindowsBrowserWindow* GWindowsBrowserWindow::show ()
{
	UDesktop* d = UDesktop::instance ();
	if (d)
		if (auto* open = FCast<GWindowsBrowserWindow> (d->findWindow (UWindowClassFilter ("GWindowsBrowserWindow"))))
		{
			open->activateWindow ();
			return open;
		}
	// The open window keeps its creation reference until it closes.
	return new GWindowsBrowserWindow;
}

//------------------------------------------------------------------------
GWindowsBrowserDialog::GWindowsBrowserDialog ()
: UModalDialog (URect (0, 0, 450, 350), 0x2000, String (getTranslatedLiteral ("Windows")).text16 ())
{
	const URect& client = getClientRect ();
	view = new GWindowsBrowserView (URect (0, 0, client.getWidth (), client.getHeight ()), true);
	addView (view);
	// The view may have grown past the client area for its buttons, so the dialog takes its size
	// from the view's frame.
	const URect& frame = view->getFrame ();
	setSize (UPoint (frame.getWidth (), frame.getHeight ()));
}

// OK activates the first selected window and closes the dialog; cancel only closes it. OK with
// nothing selected just closes too.
void GWindowsBrowserDialog::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || message != 1)
	{
		UModalDialog::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	if (tag == 1 && view)
	{
		CmArray selected;
		view->getInformer ()->collectSelection (selected, 1);
		if (auto* window = selected.count () > 0 ? FCast<UWindow> (selected.at (0)) : nullptr)
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<CmObject*> (window), new FMessage ("Activate"));
	}
	if (tag == 1 || tag == -1)
		UWindow::postClose (this);
}

//------------------------------------------------------------------------
namespace GWindowsBrowser {

// Any kind but 0 gets the window, and the call returns while it stays open. Kind 0 runs the dialog
// modally and drops it once runModal returns.
void open (int32 applicationKind)
{
	if (applicationKind != 0)
	{
		GWindowsBrowserWindow::show ();
		return;
	}
	auto dialog = adoptPtr (new GWindowsBrowserDialog);
	dialog->runModal ();
}

} // namespace GWindowsBrowser
