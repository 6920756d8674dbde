/*
 * Joins the root of a view tree to a platform window and runs its life, geometry, state,
 * ownership, modality and remembered placement. Opening creates the platform window, registers
 * with the desktop and shows; close normally only hides, while doClose tears everything down and
 * gives up one reference. Geometry requests go to the platform window when there is one, and
 * setPlatformRects brings rectangles in from that side; applyRects then updates frame and client
 * and starts the notifications. Between the two calls of collectUpdates, changes stay in the
 * members and reach the platform as one call. Controllers hear of most steps by messages and can
 * refuse some of them by their answer.
 */
#include "ui/desktop/uwindow.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "components/fdefaults.h"
#include "storage/fattributes.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/icontroller.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/desktop/udesktop.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformwindow.h"
#include "values/ustringvalue.h"
#include "ui/views/uanimator.h"

#include <cstring>

#include <algorithm>
#include <utility>

DEFINE_ABSTRACT_FCLASS (UWindow, &UView::metaClass, 1);

namespace {

constexpr const char8* kWindowAttribute = "Window";

// The FObject behind an interface, borrowed (null when it has none).
FObject* windowObjectOf (FUnknown* unknown)
{
	void* face = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, &face) != kResultOk)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	// The reference from queryInterface is dropped at once, so the result is good only while
	// something else, normally the interface passed in, keeps the object alive.
	object->release ();
	return object;
}

// Application mode 1: top-level windows belong to the desktop's main window
// and window menus live in the owners' menu bars.
int32 applicationMode ()
{
	UApplication* application = UApplication::getCurrent ();
	return application ? application->getPlatformArgument () : 0;
}

UDesktop* desktop ()
{
	return UDesktop::instance ();
}

bool desktopAppliesLayout ()
{
	UDesktop* d = desktop ();
	return d != nullptr && d->isApplyingLayout ();
}

IEventHandler* eventHandler ()
{
	return UEventHandlerRegistry::sEventHandler;
}

// The platform window's add-on interface (a reference for the caller), or null.
IPlatformWindowAddOns* platformAddOns (IPlatformWindow* window)
{
	void* face = nullptr;
	if (!window || window->queryInterface (IPlatformWindowAddOns::iid, &face) != kResultOk)
		return nullptr;
	return static_cast<IPlatformWindowAddOns*> (face);
}

// The controller's view storage (a reference for the caller), or null.
IViewStorage* viewStorage (IController* controller)
{
	void* face = nullptr;
	if (!controller || controller->queryInterface (IViewStorage::iid, &face) != kResultOk)
		return nullptr;
	return static_cast<IViewStorage*> (face);
}

// Read by onMinimized. While set, owned windows are minimized with their owner as well as restored
// with it, including those that have a minimize style of their own.
bool groupSwitch = false;
// Borrowed pointer. While it is set, invalidateRect refuses every other window, so the destructor
// has to clear it when the measured window goes.
UWindow* measuredWindow = nullptr;

} // namespace

//------------------------------------------------------------------------
// Life
//------------------------------------------------------------------------
UWindow::UWindow () : ownedWindows (new CmLinkedList) { setFlag (kWindowRoot, true); }

UWindow::UWindow (const URect& size, uint32 style, const char16* name)
: UView (size, name), sizeLimits (80, 20, 10000, 10000), style (style), ownedWindows (new CmLinkedList)
{
	// A custom look takes away the frame, title, menu, close button and dialog bit even when the
	// caller asked for them. The parameter hides the member here, so the member is reached through
	// this.
	if (style & kCustomLook)
		this->style &= ~(kFrame | kTitle | kMenu | kCloseButton | kDialogBit);
	setFlag (kShown, false);
	setFlag (kWindowRoot, true);
}

UWindow::UWindow (const UWindow& other)
: UView (other), windowFlags (other.windowFlags & (kListsOwnedOfOwned | kOwnBackground)),
  focusController (other.focusController), sizeLimits (other.sizeLimits), helpIdentifier (other.helpIdentifier),
  defaultsName (other.defaultsName), defaultId (other.defaultId), defaultsVersion (other.defaultsVersion),
  style (other.style), opacity (other.opacity), windowState (other.windowState), ownedWindows (new CmLinkedList),
  closeNotifications (other.closeNotifications)
{
	// A shared platform window, owned-window list or counted part without a
	// reference of its own would be released twice when both windows go.
	setFlag (kShown, false);
	// Only two of the window flags were copied above, so the copy does not count as registered,
	// opening or closing, and its first open runs in full.
	setFlag (kWindowRoot, true);
	// The brush is duplicated, not shared, because setBackground writes into the existing object:
	// a shared one would recolour both windows.
	if (other.background)
		background = new UBrush (*other.background);
	setController (other.controller);
	setMenuBar (other.menuBar);
	setScheme (other.scheme);
}

UWindow::~UWindow ()
{
	if (measuredWindow == this)
		measuredWindow = nullptr;
	replaceMouseView (nullptr);
	setMenuBar (nullptr);
	// The member is null before the release, so code that the release calls back into finds no
	// platform window instead of one that is going away.
	if (IPlatformWindow* window = std::exchange (platformWindow, nullptr))
		window->release ();
	setController (nullptr);
	setScheme (nullptr);
	if (UDesktop* d = desktop ())
		d->windowDestroyed (this);
	// Messages posted for this window, such as the one from postClose, must not be delivered after
	// it is gone. The cast gives the same CmObject address that they were posted with.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	closeNotifications.clear ();
	// Owned windows stay open but must not point at a window that is gone;
	// nor may the owner keep this one in its list.
	while (CmObject* first = ownedWindows->detachFirst ())
		static_cast<UWindow*> (first)->ownerWindow = nullptr;
	ownedWindows->release ();
	ownedWindows = nullptr;
	if (ownerWindow)
		ownerWindow->removeChildWindow (this);
	if (background)
		background->release ();
}

tresult UWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IWindow::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IWindow*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

UWindow* UWindow::getWindow () const
{
	// Only a child window (type 7) sits in another window's tree. The type
	// is not asked: this runs from destructors too.
	if (parent != nullptr)
		return parent->getWindow ();
	return const_cast<UWindow*> (this);
}

//------------------------------------------------------------------------
// Opening and closing
//------------------------------------------------------------------------
bool UWindow::open ()
{
	// A window hidden by close keeps its platform window, so this block is skipped when it is
	// shown again. Its title, rectangle, background and opacity are handed over once here; later
	// changes go through the setters.
	if (!platformWindow)
	{
		UPoint corner (frame.left, frame.top);
		if (keepOnScreen (corner))
			frame.moveTo (corner);
		int32 type = getWindowType ();
		if ((type == kDocumentWindow || type == kFloatingWindow) && !ownerWindow && applicationMode () == 1)
			if (UDesktop* d = desktop ())
				if (UWindow* main = d->getMainWindow (); main && main != this)
					main->addChildWindow (this);
		if (IPlatformWindow* created = createPlatformWindow (this, nullptr))
		{
			// The new window's reference is taken over without an addRef. Should a platform window
			// have been set while this one was being created, its reference is given up.
			if (IPlatformWindow* old = std::exchange (platformWindow, created))
				old->release ();
			platformWindow->setTitle (getName ().text16 ());
			// The platform takes the corner of the frame but the size of the client area. The
			// later setWindowRect calls follow the same rule.
			platformWindow->setWindowRect (Point (frame.left, frame.top), Point (client.getWidth (), client.getHeight ()));
			if (UBrush* brush = getBackground ())
				platformWindow->updateBackground (*brush);
			platformWindow->setAlpha (opacity);
			// This platform layer cannot use the colour: it is dropped.
			removeAttribute (kTransparencyColor);
			if (menuBar)
				menuBar->attachToWindow (this);
		}
	}
	if (!platformWindow)
		return false;

	// While this flag is set doClose returns at once, so a listener or controller that closes the
	// window from inside its own opening does not pull it apart. Each way out below clears the
	// flag again.
	setWindowFlag (kOpening, true);
	// Closing for good clears this flag and hiding leaves it, which tells a first opening from
	// showing a hidden window again.
	bool reopening = hasWindowFlag (kRegistered);
	int32 type = getWindowType ();
	if (!reopening)
	{
		if (UDesktop* d = desktop ())
		{
			if (type != kChildWindow && !hasStyle (kNoActivate))
				d->closeEditControl ();
			d->windowOpened (this);
		}
		setWindowFlag (kRegistered, true);
	}
	// A child window stops here: it has no remembered state, no centering and no message to its
	// controller, and the event handler is not told of it.
	if (type == kChildWindow)
	{
		UView::open ();
		platformWindow->show (true);
		setWindowFlag (kOpening, false);
		return true;
	}
	if (!reopening)
		if (IEventHandler* handler = eventHandler ())
			handler->onWindowOpenClose (this, true);
	if (isShown ())
	{
		setWindowFlag (kOpening | kShowHeld, false); // shown already: nothing held
		return true;
	}

	bool maximizeAfterShow = false;
	if (reopening)
	{
		// Hiding (close) detached the view tree; showing again attaches it,
		// so the window comes back with its views and their state. A sole
		// base view hidden with the window (its close box hides both) is
		// shown with it: its window never shows without it.
		bool wasCollecting = isCollectingUpdates ();
		collectUpdates (true);
		if (UView* base = getSoleBaseView (); base && !base->isShown ())
			base->UView::open (); // only marked: this window is not attached yet
		UView::open ();
		collectUpdates (wasCollecting);
		// What changed while the views were detached asked for no paint
		// (a mixer's levels and inserts set elsewhere meanwhile): the
		// window comes back painted anew, not with the pixels it was
		// hidden with.
		invalidate ();
	}
	else
	{
		bool centering = false;
		bool hasLocation = false;
		UPoint location;
		if (!hasWindowFlag (kStateRestored))
		{
			// A remembered size is applied at once, but the location is only noted in
			// pendingLocation and the maximized state in restoreMaximized. The location waits for
			// the views to be attached, the maximizing for the window to be shown.
			restoreRemembered ();
			hasLocation = std::exchange (hasPendingLocation, false);
			location = pendingLocation;
			// A remembered location wins over a wish to be centred.
			centering = !hasLocation && findAttribute (kCenterOnCreate) && findAttribute (kCenterOnCreate)->getInt () > 0;
			maximizeAfterShow = std::exchange (restoreMaximized, false);
		}
		// The wish to be centred and the restoring count for one opening only; a window marked as
		// restored keeps the size and place it has.
		removeAttribute (kCenterOnCreate);
		setWindowFlag (kStateRestored, true);

		bool wasCollecting = isCollectingUpdates ();
		// Views may resize the window while they are attached. Collecting lets these changes build
		// up in frame and client, so one platform call at the end covers them all.
		collectUpdates (true);
		UView::open ();
		if (centering)
		{
			// Centering needs the platform window at its final size. Ending the collecting sends
			// the size gathered so far, and starting it again records the centred geometry as the
			// new point of comparison.
			collectUpdates (false);
			center ();
			collectUpdates (true);
		}
		else if (hasLocation)
			setPosition (location);
		if (controller)
		{
			// Sent while updates are still collected, so a size the controller sets in answer
			// joins the same platform call.
			auto message = adoptPtr (newWindowMessage ("Before Open"));
			sendToController (message.get ());
		}
		collectUpdates (wasCollecting);
	}

	// A held window has its views attached and is registered, but its platform window is not shown
	// yet. The wish to maximize is kept until showHeld.
	if (hasWindowFlag (kShowHeld))
		maximizeWhenShown = maximizeAfterShow; // mapped by showHeld
	else
		showOpened (maximizeAfterShow);
	setWindowFlag (kOpening, false);
	return true;
}

void UWindow::showHeld ()
{
	if (!hasWindowFlag (kShowHeld))
		return;
	setWindowFlag (kShowHeld, false);
	// If the window was hidden or closed while it was held, only the flag is cleared and nothing
	// appears.
	if (isShown ())
		showOpened (std::exchange (maximizeWhenShown, false));
}

void UWindow::showOpened (bool maximizeAfterShow)
{
	const int32 type = getWindowType ();
	if (platformWindow)
	{
		platformWindow->show (true);
		// While the desktop applies a layout, windows are shown without being maximized or
		// activated here, so the layout's own order and states are not disturbed.
		if (!desktopAppliesLayout ())
		{
			if (maximizeAfterShow && !isMaximized ())
				setWindowState (kMaximized);
			if (type == kDocumentWindow)
				activateWindow ();
		}
		if (menuBar)
			menuBar->attachToWindow (this);
	}
	// A transient message stays above every window: one the user opens now
	// (the mixer over the new project's note) would have its controls under
	// it for the message's seconds, so the message moves clear of it where
	// the screen has room.
	if (type == kDocumentWindow || type == kFloatingWindow)
		if (UDesktop* d = desktop (); d && !hasAttribute (UDesktop::kMessagePopupAttribute))
			d->moveMessagesClearOf (*this);
}

// Hides the window but keeps its platform window, registration and reference, so open can bring it
// back. A window in a modal loop is the exception and is closed for good. The result is false only
// without a platform window.
bool UWindow::close ()
{
	if (!platformWindow)
		return false;
	if (isShown ())
	{
		// A hidden window holds no modal session: it would keep refusing
		// every other window's input and take every command while nobody
		// can see it. A blocking loop (a dialog whose base view hid it:
		// Escape, the close box) ends as doClose ends it, or the program
		// stayed deaf behind a dialog nobody could see.
		if (platformWindow->getModalState () == kModalLoop)
		{
			doClose ();
			return true;
		}
		if (platformWindow->getModalState () == kModalSession)
			platformWindow->setModalState (kNotModal);
		platformWindow->show (false);
		updateClientRect ();
		UView::close ();
	}
	return true;
}

void UWindow::setVisible (bool state)
{
	if (state)
		open ();
	else
		close ();
}

bool UWindow::requestClose ()
{
	if (!canClose ())
		return false;
	if (controller)
	{
		auto message = adoptPtr (newWindowMessage ("MsgCloseRequest"));
		// Only -1 refuses. An answer of 0, which is also what a controller that does not handle
		// the message returns, lets the closing go on.
		if (sendToController (message.get ()) == -1)
			return false;
	}
	auto keep = sharePtr (this);
	// Index 0 is read afresh each time because closing takes windows out of this list. Each pass
	// must remove the first window or return, or the loop would not end.
	while (auto* first = static_cast<UWindow*> (ownedWindows->at (0)))
	{
		if (first->isClosing ())
		{
			removeChildWindow (first);
			continue;
		}
		// Closing gives up a reference of the owned window; this one keeps it alive for the
		// comparisons and the doClose below.
		auto held = sharePtr (first);
		if (!first->requestClose ())
			return false;
		if (ownedWindows->at (0) == first)
		{
			// It agreed, but closing its base view only hid it (a floating
			// panel comes back when asked for): it closes with its owner, so
			// the owner is never left open, and held by it, after a quit.
			first->doClose ();
			if (ownedWindows->at (0) == first)
				removeChildWindow (first);
		}
	}
	// A sole base view decides what closing means and may only hide the window. A result of true
	// therefore says that the closing was agreed to, not that the window is gone.
	if (UView* base = getSoleBaseView ())
		base->close ();
	else
		doClose ();
	return true;
}

// Asks this window and, level by level, the windows it owns, without closing anything. Controllers
// are not sent MsgCloseRequest here, so one of them may still refuse in requestClose.
bool UWindow::canCloseAll ()
{
	if (!canClose ())
		return false;
	for (int32 i = 0; i < ownedWindows->size (); i++)
		if (!static_cast<UWindow*> (ownedWindows->at (i))->canCloseAll ())
			return false;
	return true;
}

void UWindow::doClose ()
{
	// The closing flag is not cleared in this method, so a second call, for instance from a
	// listener during the first, ends here and the reference below is given up only once.
	if (hasWindowFlag (kOpening | kClosing))
		return;
	setWindowFlag (kClosing, true);
	// The modal state goes first, while the platform window still exists: this is what lets a loop
	// started by runModal come to its end.
	if (platformWindow && platformWindow->getModalState () != kNotModal)
		platformWindow->setModalState (kNotModal);
	collectUpdates (true);
	// Listeners are told while the views, the controller and the platform window are all still in
	// place.
	notifyCloseNotifications ();
	if (hasWindowFlag (kRegistered))
		closingStep ();
	else if (controller)
	{
		// A window that was never registered sends this message in place of Before Close; nothing
		// is remembered for it and the desktop is not told.
		auto message = adoptPtr (newWindowMessage ("Window Canceled"));
		sendToController (message.get ());
	}
	if (ownerWindow)
		ownerWindow->removeChildWindow (this);
	while (auto* first = static_cast<UWindow*> (ownedWindows->at (0)))
	{
		first->doClose ();
		if (ownedWindows->at (0) == first)
			removeChildWindow (first); // it was opening or already closing
	}
	if (isAttached ())
		detached (nullptr);
	setFlag (kShown, false);
	// A closeWindow message that was posted earlier must not reach the window once it is closed.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (IPlatformWindow* window = std::exchange (platformWindow, nullptr))
	{
		window->show (false);
		window->release ();
	}
	// Gives up the reference an open window lives by. It may be the last one, so no member may be
	// used after this line.
	release ();
}

void UWindow::closingStep ()
{
	// The order matters. The controller and views can still set things on Before Close, the
	// remembered state is then read from the views and the platform window while both exist, and
	// only afterwards do the desktop and the event handler hear that the window is closed.
	auto message = adoptPtr (newWindowMessage ("Before Close"));
	int32 answer = sendToController (message.get ());
	// The base view gets the same message when there is no controller or when its answer was 0;
	// any other answer keeps it from the view.
	if (!controller || answer == 0)
		if (UView* base = getSoleBaseView ())
			base->handleMessage (message.get ());
	storeRemembered ();
	if (UDesktop* d = desktop ())
		d->windowClosed (this);
	setWindowFlag (kRegistered, false);
	if (IEventHandler* handler = eventHandler ())
		handler->onWindowOpenClose (this, false);
	removeAttribute (kPermanentDrawDevice);
}

void UWindow::notifyCloseNotifications ()
{
	// A notification may register or remove others while it hears it.
	std::vector<ICloseWindowNotification*> current;
	current.swap (closeNotifications);
	for (ICloseWindowNotification* notification : current)
		notification->windowClosing (static_cast<IWindow*> (this));
	// Listeners added during the walk landed in the emptied member and are dropped here without
	// being called.
	closeNotifications.clear ();
}

// The pointer is kept without a reference, so a listener has to remove itself before it is
// destroyed, as the resize animation does in detach. Null is ignored.
void UWindow::addCloseNotification (ICloseWindowNotification* notification)
{
	if (notification)
		closeNotifications.push_back (notification);
}

// Takes out one entry: a listener added twice is still called once after one removal. An unknown
// listener changes nothing.
void UWindow::removeCloseNotification (ICloseWindowNotification* notification)
{
	auto it = std::find (closeNotifications.begin (), closeNotifications.end (), notification);
	if (it != closeNotifications.end ())
		closeNotifications.erase (it);
}

// Returns null with no child, with two or more, or when the only child is of another type. Callers
// then treat the window itself as the place for keys, messages and closing.
UView* UWindow::getSoleBaseView () const
{
	if (countChildren () != 1)
		return nullptr;
	UView* only = getFirstChild ();
	return only->isTypeOf ("UBaseView") ? only : nullptr;
}

//------------------------------------------------------------------------
// Platform window
//------------------------------------------------------------------------
void UWindow::setPlatformWindow (IPlatformWindow* window)
{
	if (window == platformWindow)
		return;
	// The new window is counted before the old one is released, and this method adds a reference
	// of its own, whereas open takes over the one it receives from createPlatformWindow.
	if (window)
		window->addRef ();
	if (IPlatformWindow* old = std::exchange (platformWindow, window))
		old->release ();
}

void* UWindow::getPlatformWindowHandle () const
{
	return platformWindow ? platformWindow->getNativeWindow () : nullptr;
}

void UWindow::setPlatformRects (const URect& newFrame, const URect& newClient)
{
	applyRects (newFrame, newClient);
}

void UWindow::applyRects (const URect& newFrame, const URect& newClient)
{
	// Rectangles that equal the present ones end here, so a platform report that repeats them
	// causes no second round of notifications.
	if (newFrame.equals (frame) && newClient.equals (client))
		return;
	URect oldFrame (frame);
	URect oldClient (client);
	// Both members are set before any hook runs, so the views, the controller and the event
	// handler read the new geometry when they ask.
	frame = newFrame;
	client = newClient;
	// Only a change of width or height lays out the views again. Moving the frame from (100, 100)
	// to (150, 120) with an equal client size calls moved alone.
	if (oldClient.getWidth () != client.getWidth () || oldClient.getHeight () != client.getHeight ())
		clientSizeChanged (oldClient);
	if (oldFrame.left != frame.left || oldFrame.top != frame.top)
		moved ();
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->moveOwnedMessages (*this);
	notifyChanged (kClientSizeChanged);
}

//------------------------------------------------------------------------
// Controller
//------------------------------------------------------------------------
void UWindow::setController (IController* newController)
{
	if (newController == controller)
		return;
	if (IController* old = std::exchange (controller, nullptr))
		old->release ();
	// Counting itself would keep the window's reference count from reaching zero. The former
	// controller is already released here, so the window is left with none.
	if (newController && windowObjectOf (newController) == static_cast<FObject*> (this))
		return; // a window is never its own counted controller
	controller = newController;
	if (controller)
		controller->addRef ();
}

int32 UWindow::sendToController (FMessage* message)
{
	if (!controller)
		return 0;
	// The controller may replace itself on the window while it handles the message; this reference
	// keeps it alive until its answer is back. An answer of 0 also stands for having no
	// controller.
	auto keep = IPtr<IController>::share (controller);
	return keep->handleMessage (message);
}

// Returns the message with one reference, which callers adopt. It carries the window under
// kWindowAttribute, so a controller that serves several windows can tell them apart.
FMessage* UWindow::newWindowMessage (const char8* id)
{
	auto* message = new FMessage (id);
	message->setObject (kWindowAttribute, static_cast<CmObject*> (this), false);
	return message;
}

void UWindow::setControllerFocus (IController* focus)
{
	// The main controller is stored as null. Going from A to the main controller therefore sends
	// ResetControllerFocus to A and SetControllerFocus to the main one, and asking for it twice
	// sends nothing. No reference is taken on the focus controller.
	if (focus == controller)
		focus = nullptr;
	if (focus == focusController)
		return;
	IController* previous = std::exchange (focusController, focus);
	if (previous)
	{
		auto message = adoptPtr (new FMessage ("ResetControllerFocus"));
		previous->handleMessage (message.get ());
	}
	IController* gaining = focus ? focus : controller;
	if (gaining)
	{
		auto message = adoptPtr (new FMessage ("SetControllerFocus"));
		gaining->handleMessage (message.get ());
	}
}

FUnknown* UWindow::getActionProcessor () const
{
	if (!controller)
		return nullptr;
	void* face = nullptr;
	if (controller->queryInterface (IActionProcessorProvider::iid, &face) != kResultOk)
		return nullptr;
	// The provider's reference ends with this method; what it returned is passed on without
	// another one being added here.
	auto provider = IPtr<IActionProcessorProvider>::adopt (static_cast<IActionProcessorProvider*> (face));
	return provider->getActionProcessor ();
}

//------------------------------------------------------------------------
// Style and look
//------------------------------------------------------------------------
void UWindow::setStyle (uint32 bits, bool on)
{
	constexpr uint32 kChangeableWhileOpen = kNoInitialFocus | kFocusNavigation | kRememberSize | kRememberPos |
	                                        kRememberViews | kClientMovable | kCloseOnEnter | kCloseOnEscape |
	                                        kShowWithOwner;
	uint32 platformBits = bits & (kStaysVisible | kMaximize);
	if (platformWindow)
	{
		uint32 others = bits & ~kChangeableWhileOpen;
		// With a platform window the whole request is refused if it holds a bit from outside the
		// list, except for kStaysVisible or kMaximize on its own. So kRememberSize with kMaximize
		// passes, while kStaysVisible with kMaximize in one call does not.
		if (others != 0 && others != kStaysVisible && others != kMaximize)
			return;
	}
	// Already in the asked state: every bit set (on), none set (off).
	if (on ? (style & bits) == bits : (style & bits) == 0)
		return;
	// Every asked bit changes, not only the first of them.
	uint32 oldStyle = style;
	style = on ? (style | bits) : (style & ~bits);
	if (platformWindow && platformBits)
		platformWindow->setStyleBits (platformBits, on, oldStyle);
}

void UWindow::setStyleBeforeOpen (uint32 newStyle)
{
	if (!platformWindow)
		style = newStyle;
}

UScheme* UWindow::getScheme () const
{
	return scheme ? scheme : getDefaultScheme ();
}

void UWindow::setScheme (UScheme* newScheme)
{
	if (newScheme == scheme)
		return;
	if (newScheme)
		newScheme->addRef ();
	if (UScheme* old = std::exchange (scheme, newScheme))
		old->release ();
}

UScheme* UWindow::getDefaultScheme () const
{
	return UDelegatingScheme::current ();
}

// The brush is borrowed, either from the window or from its scheme, and is null when there is no
// scheme to ask. That is why open tests it before passing it on.
UBrush* UWindow::getBackground () const
{
	if (hasWindowFlag (kOwnBackground) && background)
		return background;
	UScheme* s = getScheme ();
	return s ? &s->getBrush (17) : nullptr;
}

void UWindow::setBackground (const UBrush& brush)
{
	// An existing brush is overwritten in place, so a pointer that getBackground returned earlier
	// stays valid and shows the new colour.
	if (!background)
		background = new UBrush (brush);
	else
		*background = brush;
	setWindowFlag (kOwnBackground, true);
	if (platformWindow)
		platformWindow->updateBackground (*background);
}

void UWindow::setOpacity (float value)
{
	opacity = value;
	if (platformWindow)
		platformWindow->setAlpha (value);
}

void UWindow::setTransparencyColor (const UColor& color)
{
	if (platformWindow)
		return; // this platform layer has no use for the colour
	setAttributeObject (kTransparencyColor, new UColor (color), 1);
}

void UWindow::setTransparencyColorByName (const char8* colorName)
{
	// The name is looked up in the default scheme even when the window has one of its own. An
	// unknown name changes nothing.
	UColor color;
	UScheme* s = getDefaultScheme ();
	if (s && s->getNamedColor (colorName, color))
		setTransparencyColor (color);
}

void UWindow::setDocumentEdited (bool state)
{
	if (IPlatformWindowAddOns* addOns = platformAddOns (platformWindow))
	{
		addOns->setDocumentEdited (state);
		addOns->release ();
	}
}

// Returns false without a platform window or when that window has no add-on interface. The path is
// not kept, so a call before open has no later effect.
bool UWindow::setRepresentedFile (const char16* path)
{
	IPlatformWindowAddOns* addOns = platformAddOns (platformWindow);
	if (!addOns)
		return false;
	addOns->setRepresentedFile (path);
	addOns->release ();
	return true;
}

void UWindow::setEnabled (bool state)
{
	setFlag (kDisabled, !state);
	if (platformWindow)
		platformWindow->setEnabled (state);
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void UWindow::paint (const URect& area)
{
	// The area is copied because drawFrame takes it by a changeable reference. The background is
	// erased first, so the views draw over it.
	URect r (area);
	drawFrame (r);
	draw (r);
}

bool UWindow::drawFrame (URect& area)
{
	if (!platformWindow)
		return false;
	platformWindow->eraseRect (area);
	return true;
}

UDrawDevice* UWindow::getDrawDevice (UPoint& offset)
{
	// Each of the four ways out hands the caller one reference to release. A device set on the
	// window wins; while updates are collected a screen without a window swallows the drawing;
	// then comes the registered screen, and last a new one.
	if (drawDevice)
	{
		drawDevice->addRef ();
		return drawDevice;
	}
	if (isCollectingUpdates ())
		return new UScreen (nullptr); // draws nothing and is not registered
	if (registeredDevice)
	{
		registeredDevice->addRef ();
		return registeredDevice;
	}
	// The screen registers itself and lives as long as its holders.
	return new UScreen (this);
}

FUnknown* UWindow::getPermanentDrawDevice () const
{
	FStringIDAttribute* entry = findAttribute (kPermanentDrawDevice);
	return entry ? entry->getInterfaceValue () : nullptr;
}

void UWindow::setPermanentDrawDevice (FUnknown* device)
{
	if (!device)
	{
		removeAttribute (kPermanentDrawDevice);
		return;
	}
	// Writing a number first makes sure the attribute entry exists, so findAttribute on the next
	// line has something to put the interface into.
	setInt (kPermanentDrawDevice, 0);
	findAttribute (kPermanentDrawDevice)->setInterface (device, FAttributeValue::kShared);
}

void UWindow::localToScreen (UPoint& p) const
{
	if (platformWindow)
		platformWindow->localToScreen (p);
	else
		clientToParent (p);
}

void UWindow::screenToLocal (UPoint& p) const
{
	// Converts the local point (0, 0) and subtracts the result: with the origin at (100, 120) on
	// the screen, (130, 150) becomes (30, 30). This holds because local and screen coordinates
	// differ by an offset only.
	UPoint origin;
	localToScreen (origin);
	p.x -= origin.x;
	p.y -= origin.y;
}

UWindow* UWindow::getMeasuredWindow ()
{
	return measuredWindow;
}

void UWindow::setMeasuredWindow (UWindow* window)
{
	measuredWindow = window;
}

//------------------------------------------------------------------------
// Title and messages
//------------------------------------------------------------------------
void UWindow::setName (const char16* text)
{
	// The name is stored first, since the platform title, the menu entries and the controller's
	// message all follow from it.
	UView::setName (text);
	if (platformWindow)
		platformWindow->setTitle (getName ().text16 ());
	updateWindowMenus (this, kMenuRetitle);
	if (controller)
	{
		auto message = adoptPtr (newWindowMessage ("MsgWindowTitle"));
		sendToController (message.get ());
	}
	if (UDesktop* d = desktop ())
		d->notifyChanged (1);
}

int32 UWindow::handleMessage (FMessage* message)
{
	// Closing or a controller's answer may give up the last reference while the message is still
	// being handled.
	auto keep = sharePtr (this);
	if (message->hasId ("MenuSelect"))
	{
		// An entry in a window menu brings its window to the front. Other menu selections are
		// refused with -1 at this point and do not travel on to the controller.
		auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem"));
		if (item && item->getTarget () == this && item->getTag () == UMenuBar::kWindowEntryTag)
		{
			activateWindow ();
			return 1;
		}
		return -1;
	}
	if (message->hasId ("Activate"))
	{
		activateWindow ();
		return 1;
	}
	if (message->hasId ("closeWindow"))
	{
		requestClose ();
		return 1;
	}
	if (message->hasId ("redrawWindow"))
	{
		redraw ();
		return 1;
	}
	if (message->hasId ("handleMouseMove"))
	{
		// The position is not in the message but in the window's own kMouseLocation attribute;
		// without it the message is answered and nothing moves.
		if (auto* where = FCast<UPoint> (getObject (kMouseLocation)))
			routeMouseMove (*where);
		return 1;
	}
	// The focus controller comes before the main controller, and an answer other than 0 ends the
	// search. The messages handled above do not reach it.
	if (focusController)
		if (int32 answer = focusController->handleMessage (message))
			return answer;
	if (message->hasId ("Interpret"))
	{
		String category, actionName;
		CmObject* action = message->getCmObject ("Action");
		UIServices& services = uiServices ();
		if (action && services.getCommandNames && services.getCommandNames (action, category, actionName))
		{
			if (category.compare (ConstString ("Focus")) == 0)
				return interpretFocusAction (message, actionName);
			if (category.compare (ConstString ("Windows")) == 0 && actionName.contains (ConstString ("Inline")) &&
			    services.interpretCommandMessage)
			{
				int32 answer = services.interpretCommandMessage (message);
				// Only 1 and -1 settle the command here; with another answer it goes on to the
				// controller like an ordinary message.
				if (answer == -1 || answer == 1)
					return answer;
			}
		}
	}
	// With a controller its answer is final, even 0. The sole base view is asked only in a window
	// without one, and it is not given ContextMenu.
	if (controller)
		return sendToController (message);
	if (!message->hasId ("ContextMenu"))
		if (UView* base = getSoleBaseView ())
			return base->handleMessage (message);
	return CmObject::handleMessage (message);
}

int32 UWindow::interpretFocusAction (FMessage* message, const String& actionName)
{
	// The controller may take a focus action before the window's own meaning applies.
	if (int32 answer = sendToController (message))
		return answer;
	UDesktop* d = desktop ();
	auto toFocusView = [&] (const char8* id) -> int32 {
		UView* focus = d ? d->getFocusView () : nullptr;
		if (!focus)
			return 0;
		auto request = adoptPtr (new FMessage (id));
		return focus->handleMessage (request.get ());
	};
	// Hit and Escape go to the focus view first. If it answers 0, they are replayed as a key press
	// through onKeyDown, so an Escape that nobody took can still close a window with
	// kCloseOnEscape.
	auto keyPress = [&] (uint8 virtualKey) -> int32 {
		UKeyCode key;
		key.virtualKey = virtualKey;
		return onKeyDown (key) ? 1 : 0;
	};
	if (actionName.compare (ConstString ("Hit")) == 0)
	{
		int32 answer = toFocusView ("FocusHit");
		return answer != 0 ? answer : keyPress (kVKeyReturn);
	}
	if (actionName.compare (ConstString ("Escape")) == 0)
	{
		int32 answer = toFocusView ("FocusEscape");
		return answer != 0 ? answer : keyPress (kVKeyEscape);
	}
	bool forward = actionName.compare (ConstString ("Fore")) == 0;
	if (forward || actionName.compare (ConstString ("Back")) == 0)
		return d && d->moveFocus (this, forward) ? 1 : 0;
	return 0;
}

FUnknown* UWindow::getProperty (const char* propertyName)
{
	if (!propertyName)
		return nullptr;
	if (std::strcmp (propertyName, "windowType") == 0)
	{
		static const char16* const names[] = {u"document", u"floating", u"modal", u"popup", u"full",
		                                      nullptr,     u"overlay",  u"child", nullptr};
		int32 type = getWindowType ();
		// The table is indexed by window type. Types 5 and 8 have no name in it and give null, as
		// does a type outside 0 to 8.
		if (type < 0 || type > 8 || !names[type])
			return nullptr;
		auto value = adoptPtr (new UStringValue (names[type]));
		return UValue::getValueInterface (value.get ());
	}
	if (!controller)
		return nullptr;
	UValue* value = controller->findValue (propertyName);
	return UValue::getValueInterface (value);
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------
bool UWindow::takeCloseKey (const UKeyCode& key)
{
	auto closeBy = [&] (const char8* id) {
		if (controller)
		{
			auto message = adoptPtr (newWindowMessage (id));
			// Only an answer of 1 keeps the window open. Otherwise the close is posted and not run
			// here, so the key handling up the call chain finishes before the window goes. The key
			// counts as taken either way.
			if (sendToController (message.get ()) == 1)
				return true;
		}
		postClose (this);
		return true;
	};
	// Escape closes only without modifiers; Return and Enter are accepted with them too. Each
	// needs its own style bit.
	if (key.virtualKey == kVKeyEscape && key.modifiers == 0 && hasStyle (kCloseOnEscape))
		return closeBy ("MsgCloseEscape");
	if ((key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter) && hasStyle (kCloseOnEnter))
		return closeBy ("MsgCloseEnter");
	return false;
}

bool UWindow::onKeyDown (const UKeyCode& key)
{
	if (takeCloseKey (key))
		return true;
	constexpr uint8 kAllThree = kShiftModifier | kOptionModifier | kCommandModifier;
	// F1 opens the help either plain or with shift, option and command all held; with only one or
	// two of them the key goes on to the views.
	if (key.virtualKey == kVKeyF1 && (key.modifiers == 0 || key.modifiers == kAllThree) && !helpIdentifier.isEmpty () &&
	    uiServices ().openHelpTopic)
	{
		uiServices ().openHelpTopic (helpIdentifier.text8 ());
		return true;
	}
	if (UView* base = getSoleBaseView ())
		return base->onKeyDown (key);
	return UView::onKeyDown (key);
}

bool UWindow::onKeyUp (const UKeyCode& key)
{
	if (UView* base = getSoleBaseView ())
		return base->onKeyUp (key);
	return UView::onKeyUp (key);
}

//------------------------------------------------------------------------
// Activation and window states
//------------------------------------------------------------------------
bool UWindow::activate (bool state)
{
	UDesktop* d = desktop ();
	// Only a repeated activation is cut short. A deactivation runs through in full even when
	// another window is already the active one.
	if (state && d && d->getActiveWindow () == this)
		return true;
	auto keep = sharePtr (this);
	if (d)
		d->onWindowActivated (this, state);
	if (IEventHandler* handler = eventHandler ())
		handler->onWindowActivate (this, state);
	if (controller)
	{
		// Losing activation clears the current processor by passing null, so commands do not keep
		// going to a window that is no longer active.
		if (FUnknown* processor = getActionProcessor (); processor && uiServices ().setCurrentActionProcessor)
			uiServices ().setCurrentActionProcessor (state ? processor : nullptr);
		auto message = adoptPtr (newWindowMessage ("MsgWindowOnActivate"));
		message->setInt ("State", state ? 1 : 0);
		sendToController (message.get ());
	}
	for (int32 i = 0; i < ownedWindows->size (); i++)
	{
		auto* owned = static_cast<UWindow*> (ownedWindows->at (i));
		// These windows appear with their owner and are hidden again by close, which keeps their
		// views and platform window for the next activation.
		if (owned->hasStyle (kShowWithOwner))
			state ? (void)owned->open () : (void)owned->close ();
	}
	return UView::activate (state);
}

void UWindow::activateWindow ()
{
	if (platformWindow)
		platformWindow->activate ();
	// The platform window was activated above in any case; what these cases skip is moving the
	// keyboard focus to the initial view.
	if (hasStyle (kNoInitialFocus | kNoActivate) || getWindowType () == kRenderWindow || desktopAppliesLayout ())
		return;
	if (UDesktop* d = desktop ())
		if (initialFocusView)
			d->focusView (initialFocusView);
}

void UWindow::bringForward ()
{
	if (!isShown ())
		open ();
	activateWindow ();
}

bool UWindow::isFrontmost () const
{
	UDesktop* d = desktop ();
	// Compares within the window's own type, so a document window can be frontmost while a
	// floating one is active.
	return d != nullptr && d->findWindowByType (getWindowType ()) == this;
}

void UWindow::setWindowState (int32 state)
{
	if (state < kNormal || state > kMaximized || state == windowState)
		return;
	if (platformWindow)
		platformWindow->setWindowState (state);
	// The platform may already have reported the new state through applyWindowState during the
	// call above. The test keeps the hooks from running a second time, and still runs them when
	// there is no platform window.
	if (state != windowState)
		applyWindowState (state);
}

void UWindow::applyWindowState (int32 state)
{
	if (state == windowState || state < kNormal || state > kMaximized)
		return;
	// Direct changes between maximized and minimized pass through normal. From maximized to
	// minimized, the controller hears MsgWindowMaximized with state 0 and then MsgWindowMinimized
	// with state 1.
	if (state == kMaximized)
	{
		if (windowState == kMinimized)
			onMinimized (false);
		onMaximized (true);
	}
	else if (state == kMinimized)
	{
		if (windowState == kMaximized)
			onMaximized (false);
		onMinimized (true);
	}
	else if (windowState == kMinimized)
		onMinimized (false);
	else
		onMaximized (false);
}

void UWindow::maximize (bool on)
{
	if (on != isMaximized ())
		setWindowState (on ? kMaximized : kNormal);
}

void UWindow::minimize (bool on)
{
	if (on != isMinimized ())
		setWindowState (on ? kMinimized : kNormal);
}

bool UWindow::canBeMaximized () const
{
	return !isMaximized () && getWindowType () != kFullScreenWindow;
}

// Returns the former value, so a caller can put it back after its group change.
bool UWindow::setGroupSwitch (bool on)
{
	return std::exchange (groupSwitch, on);
}

void UWindow::onMinimized (bool on)
{
	auto keep = sharePtr (this);
	windowState = on ? kMinimized : kNormal;
	UDesktop* d = desktop ();
	if (!on)
		updateClientRect ();
	else if (d && getWindowType () == kDocumentWindow && d->findWindowByType (kDocumentWindow) == this)
		d->sendToBackOfList (this);
	// Restoring a shown owner also restores its owned windows; minimizing takes them along only
	// during a group switch.
	if (isShown () && (groupSwitch || !on))
	{
		// A counted copy of the list, because changing a state can run code that closes windows or
		// gives them another owner.
		std::vector<IPtr<UWindow>> owned;
		for (int32 i = 0; i < ownedWindows->size (); i++)
			owned.push_back (sharePtr (static_cast<UWindow*> (ownedWindows->at (i))));
		for (auto& window : owned)
		{
			// When minimizing, windows that are already minimized or are maximized are left alone;
			// when restoring, those that are not minimized.
			if (on ? window->isMinimized () || window->isMaximized () : !window->isMinimized ())
				continue;
			if (!groupSwitch && window->hasStyle (kMinimize))
				continue;
			int32 state = on ? kMinimized : kNormal;
			if (window->platformWindow)
				window->platformWindow->setWindowState (state);
			if (window->windowState != state)
				window->applyWindowState (state);
		}
	}
	if (controller)
	{
		auto message = adoptPtr (newWindowMessage ("MsgWindowMinimized"));
		message->setInt ("state", on ? 1 : 0);
		sendToController (message.get ());
	}
}

void UWindow::onMaximized (bool on)
{
	windowState = on ? kMaximized : kNormal;
	if (controller)
	{
		auto message = adoptPtr (newWindowMessage ("MsgWindowMaximized"));
		message->setInt ("state", on ? 1 : 0);
		sendToController (message.get ());
	}
}

//------------------------------------------------------------------------
// Owned windows and menus
//------------------------------------------------------------------------
void UWindow::addChildWindow (UWindow* window)
{
	if (!window || window == this || window->ownerWindow == this)
		return;
	// A window has one owner at a time, so it leaves the former list, and that owner's menus,
	// before it enters this one.
	if (UWindow* previous = window->ownerWindow)
		previous->removeChildWindow (window);
	ownedWindows->append (window);
	window->ownerWindow = this;
	updateWindowMenus (window, kMenuAdd);
	if (UDesktop* d = desktop ())
		d->notifyChanged (1);
}

void UWindow::removeChildWindow (UWindow* window)
{
	// A window that is not in the list is ignored, so a second removal is harmless to the menus.
	// Removing ends the ownership only; the window stays open.
	if (!window || !ownedWindows->contains (window))
		return;
	ownedWindows->removeObject (window);
	window->ownerWindow = nullptr;
	updateWindowMenus (window, kMenuRemove);
	if (UDesktop* d = desktop ())
		d->notifyChanged (1);
}

void UWindow::updateWindowMenus (UWindow* window, int32 change)
{
	auto update = [&] (UMenuBar* bar) {
		if (!bar)
			return;
		if (change == kMenuAdd)
			bar->addWindowEntry (window);
		else if (change == kMenuRemove)
			bar->removeWindowEntry (window);
		else
			bar->updateWindowEntryTitle (window);
	};
	if (applicationMode () == 1)
	{
		// A window is listed by its owner and by the owners further up
		// that list the windows of their owned windows.
		UWindow* owner = window == this ? ownerWindow : this;
		if (!owner)
			return;
		update (owner->menuBar);
		for (UWindow* up = owner->ownerWindow; up != nullptr; up = up->ownerWindow)
			if (up->hasWindowFlag (kListsOwnedOfOwned))
				update (up->menuBar);
	}
	else if (UController* c = UController::instance ())
		update (c->getMenuBar ());
}

void UWindow::attachToDesktop ()
{
	if (UDesktop* d = desktop ())
		d->addChildWindow (this);
}

void UWindow::setOwner (FUnknown* owner)
{
	if (auto* window = FCast<UWindow> (windowObjectOf (owner)))
		window->addChildWindow (this);
}

void UWindow::setMenuBar (UMenuBar* bar)
{
	if (bar == menuBar)
		return;
	if (UMenuBar* old = std::exchange (menuBar, nullptr))
	{
		old->detachFromWindow (this);
		old->release ();
	}
	// Without a platform window the bar is only stored and counted, and open attaches it later.
	menuBar = bar;
	if (menuBar)
	{
		menuBar->addRef ();
		if (platformWindow)
			menuBar->attachToWindow (this);
	}
}

//------------------------------------------------------------------------
// Focus
//------------------------------------------------------------------------
void UWindow::forgetView (UView* view)
{
	if (view == initialFocusView)
		initialFocusView = nullptr;
	if (view == mouseView)
		replaceMouseView (nullptr);
	// The desktop is compared with this window because it can be the one running this method; it
	// then does not pass the call on to itself.
	if (UDesktop* d = desktop (); d && d != this)
		d->forgetView (view);
}

bool UWindow::isViewFocused (const UView* view) const
{
	if (!view)
		return false;
	// A render window keeps its focus to itself. The other types share the one focus view of the
	// desktop.
	if (getWindowType () == kRenderWindow)
		return view == initialFocusView;
	UDesktop* d = desktop ();
	return d != nullptr && d->getFocusView () == view;
}

//------------------------------------------------------------------------
// Modal loop and sessions
//------------------------------------------------------------------------
void UWindow::runModal ()
{
	UController* c = UController::instance ();
	UDesktop* d = desktop ();
	bool waitCursor = c && c->isWaitCursorShown ();
	if (waitCursor)
		c->setWaitCursor (false);
	auto keep = sharePtr (this);
	// A document window does not run a modal loop, and neither does any window while the
	// controller blocks them, as it does during a redraw measurement. The call then returns
	// without having shown anything.
	if (getWindowType () != kDocumentWindow && !(c && c->isModalBlocked ()))
	{
		// A window whose state has not been restored yet starts centred. Before open this only
		// leaves the wish in an attribute, and a remembered location still wins over it.
		if (!hasWindowFlag (kStateRestored))
			center ();
		if (!isShown ())
			open ();
		if (d && getWindowType () != kPopupWindow)
			d->moveMessagesClearOf (*this);
		if (controller)
		{
			auto message = adoptPtr (new FMessage ("Window beginModal"));
			message->setObject ("UWindow", static_cast<CmObject*> (this), false);
			sendToController (message.get ());
		}
		if (d)
			d->setCaptureWindow (nullptr);
		if (platformWindow)
		{
			if (c)
				c->setInModalLoop (false);
			addRef (); // the reference that closing gives up
			// doClose releases the window's platform reference while setModalState is still
			// running on that object. This second reference keeps it alive until the loop has
			// returned.
			auto platform = IPtr<IPlatformWindow>::share (platformWindow);
			// Begun inside the idle step (an alert an idle client raised
			// from the tick), the loop still runs the other idle clients:
			// the meters stood still until it was answered.
			const bool wasIdleBusy = c ? c->beginModalIdle () : false;
			platform->setModalState (kModalLoop);
			if (UController* after = UController::instance ())
				after->endModalIdle (wasIdleBusy);
		}
	}
	if (waitCursor)
		c->setWaitCursor (true);
}

void UWindow::setModalSession (bool on)
{
	// A session does not block like runModal: the call returns and the platform window keeps the
	// state until it is turned off. A hidden window is shown first.
	if (on && !isShown ())
		open ();
	if (UDesktop* d = desktop (); on && d && getWindowType () != kPopupWindow)
		d->moveMessagesClearOf (*this);
	if (platformWindow)
		platformWindow->setModalState (on ? kModalSession : kNotModal);
}

bool UWindow::isInModalLoop () const
{
	return platformWindow && platformWindow->getModalState () == kModalLoop;
}

bool UWindow::isInModalSession () const
{
	return platformWindow && platformWindow->getModalState () == kModalSession;
}

bool UWindow::postClose (UWindow* window)
{
	FMessenger* messenger = FMessenger::instance ();
	if (!window || !messenger)
		return false;
	UDesktop* d = desktop ();
	// With dispatching suspended inside a modal loop, the close message would wait and the loop it
	// should end would go on, so dispatching is resumed.
	if (messenger->isDispatchSuspended () && d && d->countModalLoops () > 0)
		messenger->setDispatchSuspended (false);
	messenger->post (static_cast<CmObject*> (window), new FMessage ("closeWindow"));
	return true;
}

//------------------------------------------------------------------------
// Updates and redraw
//------------------------------------------------------------------------
void UWindow::collectUpdates (bool on)
{
	bool was = isCollectingUpdates ();
	setWindowFlag (kCollectingUpdates, on);
	if (on)
	{
		// A repeated start keeps the geometry that was recorded first, since that is what the end
		// must compare with.
		if (was)
			return;
		UPoint position (frame.left, frame.top);
		UPoint size (client.getWidth (), client.getHeight ());
		auto keepAt = [&] (const char8* key, const UPoint& value) {
			// The point of an earlier collecting is reused, and an attribute is created only the
			// first time.
			if (auto* stored = FCast<UPoint> (getObject (key)))
				*stored = value;
			else
				setAttributeObject (key, new UPoint (value), 1);
		};
		keepAt (kCollectPosition, position);
		keepAt (kCollectClientSize, size);
		return;
	}
	if (!was || !platformWindow)
		return;
	auto* startPosition = FCast<UPoint> (getObject (kCollectPosition));
	auto* startSize = FCast<UPoint> (getObject (kCollectClientSize));
	UPoint position (frame.left, frame.top);
	UPoint size (client.getWidth (), client.getHeight ());
	// Corner and size are back where they began, so the platform is not called. Otherwise a move
	// from (100, 100) to (150, 120) and a new client size of 300 x 100 leave together in one
	// setWindowRect.
	if (startPosition && startSize && *startPosition == position && *startSize == size)
		return;
	// The corner may still be shifted onto a monitor. Only the value sent is corrected; frame
	// itself is not changed here.
	keepOnScreen (position);
	platformWindow->setWindowRect (position, size);
	notifyChanged (kClientSizeChanged);
}

void UWindow::redraw ()
{
	if (isCollectingUpdates ())
		return;
	// A window with a device of its own draws the whole client area into it straight away and does
	// not involve the platform.
	if (drawDevice)
	{
		draw (URect (0, 0, client.getWidth (), client.getHeight ()));
		return;
	}
	if (platformWindow)
		platformWindow->redrawNow ();
}

bool UWindow::invalidateRect (const URect& area)
{
	// During a measurement the requests of other windows are refused and lost, which is why
	// measure invalidates them all afterwards. An empty area also returns false.
	if (!platformWindow || (measuredWindow && measuredWindow != this))
		return false;
	if (area.left == area.right || area.top == area.bottom)
		return false;
	platformWindow->invalidateRect (area);
	return true;
}

//------------------------------------------------------------------------
// Size and position
//------------------------------------------------------------------------
namespace {

// Limits a client size: cut to the maximum, then raised to the minimum, so
// a minimum above the maximum wins. A maximum of 0 (a window built without
// limits) is none.
void limitSize (UPoint& size, const URect& limits)
{
	// With limits of 80, 20, 10000 and 10000, a request for 60 x 5 becomes 80 x 20.
	if (limits.right > 0)
		size.x = std::min (size.x, limits.right);
	if (limits.bottom > 0)
		size.y = std::min (size.y, limits.bottom);
	size.x = std::max (size.x, limits.left);
	size.y = std::max (size.y, limits.top);
}

// Restores the window's collecting state when it ends.
struct CollectingScope
{
	// May be null, and then the scope does nothing. In a nested scope the former state is true, so
	// its end sends nothing and the outer scope still decides when the platform is called.
	UWindow* window;
	bool was;
	explicit CollectingScope (UWindow* w) : window (w), was (w && w->isCollectingUpdates ())
	{
		if (window)
			window->collectUpdates (true);
	}
	~CollectingScope ()
	{
		if (window)
			window->collectUpdates (was);
	}
};

} // namespace

void UWindow::setSize (const UPoint& requested)
{
	UPoint size (requested);
	limitSize (size, sizeLimits);
	if (size.x == client.getWidth () && size.y == client.getHeight ())
		return;
	// The members stay as they are on this path; the new rectangles come in through
	// setPlatformRects. While collecting, or without a platform window, they are changed directly
	// below.
	if (platformWindow && !isCollectingUpdates ())
	{
		platformWindow->setWindowRect (Point (frame.left, frame.top), size);
		notifyChanged (kClientSizeChanged);
		return;
	}
	// Frame and client grow by the same amount, so the border keeps its width. A 210 x 130 frame
	// around a 200 x 100 client, asked for 300 x 100, becomes 310 x 130.
	int32 dx = size.x - client.getWidth ();
	int32 dy = size.y - client.getHeight ();
	URect newFrame (frame.left, frame.top, frame.right + dx, frame.bottom + dy);
	URect newClient (client.left, client.top, client.right + dx, client.bottom + dy);
	applyRects (newFrame, newClient);
}

void UWindow::getSize (UPoint& size) const
{
	size = UPoint (client.getWidth (), client.getHeight ());
}

void UWindow::setSizeLimits (const URect& limits)
{
	const Rect before (sizeLimits);
	// Values of 0 or less leave the limit as it was: (0, 0, 0, 300) changes the maximum height
	// alone.
	if (limits.left > 0)
		sizeLimits.left = limits.left;
	if (limits.top > 0)
		sizeLimits.top = limits.top;
	if (limits.right > 0)
		sizeLimits.right = limits.right;
	if (limits.bottom > 0)
		sizeLimits.bottom = limits.bottom;
	UPoint size (client.getWidth (), client.getHeight ());
	UPoint limited (size);
	limitSize (limited, sizeLimits);
	if (!(limited == size))
		setSize (limited); // the platform takes the limits with the size
	else if (platformWindow && !(static_cast<const Rect&> (sizeLimits) == before))
		// Only the limits changed: the window system hears them too (a
		// maximum let go still held the window at its old height).
		platformWindow->sizeLimitsChanged ();
}

void UWindow::setPosition (const UPoint& topLeft)
{
	// An explicit position cancels a wish to be centred that was made before opening.
	if (!platformWindow)
		removeAttribute (kCenterOnCreate);
	if (isCollectingUpdates ())
	{
		// While collecting, only the frame moves. Keeping it on a monitor and telling the platform
		// are left to the end of the collecting.
		frame.moveTo (topLeft);
		return;
	}
	UPoint p (topLeft);
	keepOnScreen (p);
	if (platformWindow)
	{
		platformWindow->setWindowRect (p, Point (client.getWidth (), client.getHeight ()));
		notifyChanged (kClientSizeChanged);
		return;
	}
	URect newFrame (frame);
	newFrame.moveTo (p);
	applyRects (newFrame, client);
}

void UWindow::getPosition (UPoint& topLeft) const
{
	topLeft = UPoint (frame.left, frame.top);
}

void UWindow::center ()
{
	// Before there is a platform window the wish is stored as an attribute, which the first open
	// reads and removes.
	if (platformWindow)
		platformWindow->center ();
	else
		setInt (kCenterOnCreate, 1);
}

bool UWindow::constrainSize (URect& proposed)
{
	// The top left corner stays and only right and bottom give way. The result is true when
	// neither the views nor the limits changed the proposal.
	URect original (proposed);
	UView::constrainSize (proposed);
	if (proposed.getWidth () < sizeLimits.left)
		proposed.right = proposed.left + sizeLimits.left;
	if (sizeLimits.right > 0 && proposed.getWidth () > sizeLimits.right)
		proposed.right = proposed.left + sizeLimits.right;
	if (proposed.getHeight () < sizeLimits.top)
		proposed.bottom = proposed.top + sizeLimits.top;
	if (sizeLimits.bottom > 0 && proposed.getHeight () > sizeLimits.bottom)
		proposed.bottom = proposed.top + sizeLimits.bottom;
	return proposed.equals (original);
}

bool UWindow::setFrame (const URect& newFrame, bool invalidate)
{
	if (newFrame.equals (frame))
		return true;
	// Turns the frame size into a client size by taking off the present border: a new frame of 310
	// x 130 with a border of 10 and 30 asks for a client of 300 x 100.
	UPoint size (newFrame.getWidth () - (frame.getWidth () - client.getWidth ()),
	             newFrame.getHeight () - (frame.getHeight () - client.getHeight ()));
	{
		// Position and size become one platform call. The scope is taken on getWindow, which for a
		// window inside another one's tree is the outer window, since that one holds the updates.
		CollectingScope collecting (getWindow ());
		setPosition (UPoint (newFrame.left, newFrame.top));
		setSize (size);
	}
	// A move alone while collecting changed the frame in place.
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->moveOwnedMessages (*this);
	deliverAncestorSize ();
	return true;
}

void UWindow::moved ()
{
	if (IEventHandler* handler = eventHandler ())
		handler->onWindowMoved (this);
	UView::moved ();
}

void UWindow::clientSizeChanged (const URect& oldClient)
{
	// The controller or the event handler may close the window in answer to its new size, while
	// this method still uses it.
	auto keep = sharePtr (this);
	if (UDesktop* d = desktop ())
		d->closeEditControlIn (this);
	if (!platformWindow)
		updateClientRect ();
	{
		// Views that are laid out again may ask for yet another window size. Collecting gathers
		// such requests until all of them are done.
		CollectingScope collecting (this);
		UView::clientSizeChanged (oldClient);
	}
	if (controller)
	{
		auto message = adoptPtr (newWindowMessage ("MsgWindowSized"));
		message->setObject ("OldSize", new URect (oldClient), true);
		sendToController (message.get ());
	}
	if (IEventHandler* handler = eventHandler ())
		handler->onWindowSized (this);
}

void UWindow::updateClientRect ()
{
	// With a platform window the client rectangle comes from that side, so it is derived from the
	// frame only without one, as if there were no border.
	if (!platformWindow)
		client = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

void UWindow::beginSizeTracking ()
{
	// Paired with endSizeTracking around a drag of the size handle. The messages let the
	// controller tell a running drag from a single change of size.
	setWindowFlag (kSizeTracking, true);
	auto message = adoptPtr (new FMessage ("MsgWindowSizeStart"));
	sendToController (message.get ());
}

void UWindow::endSizeTracking ()
{
	setWindowFlag (kSizeTracking, false);
	auto message = adoptPtr (new FMessage ("MsgWindowSizeEnd"));
	sendToController (message.get ());
}

//------------------------------------------------------------------------
// Placement
//------------------------------------------------------------------------
namespace {

bool meets (const Rect& a, const Rect& b)
{
	// Both overlaps must be positive, so rectangles that merely touch along an edge do not meet.
	return a.overlapWidth (b) > 0 && a.overlapHeight (b) > 0;
}

// Whether the parts together cover all of w (exactly, also where they
// overlap each other): every cell of the grid their edges make is checked.
bool coversAll (const Rect& w, const std::vector<Rect>& parts)
{
	std::vector<int32> xs {w.left, w.right}, ys {w.top, w.bottom};
	for (const Rect& r : parts)
	{
		xs.push_back (r.left);
		xs.push_back (r.right);
		ys.push_back (r.top);
		ys.push_back (r.bottom);
	}
	// Take a window from 0 to 200 across and parts from 0 to 120 and 120 to 200. The sorted edges
	// 0, 0, 120, 120, 200, 200 give two cells that are not empty, and each lies in a part.
	// Repeated edges make empty cells, which are skipped.
	std::sort (xs.begin (), xs.end ());
	std::sort (ys.begin (), ys.end ());
	for (size_t i = 0; i + 1 < xs.size (); i++)
		for (size_t j = 0; j + 1 < ys.size (); j++)
		{
			Rect cell (xs[i], ys[j], xs[i + 1], ys[j + 1]);
			if (cell.isEmpty () || !w.containsRect (cell))
				continue;
			bool covered = std::any_of (parts.begin (), parts.end (), [&] (const Rect& r) { return r.containsRect (cell); });
			if (!covered)
				return false;
		}
	return true;
}

int64 squaredDistance (const Rect& a, const Rect& b)
{
	// Measured between centres. The square is enough to find the nearest monitor, so no root is
	// taken.
	int64 dx = (a.left + a.getWidth () / 2) - (b.left + b.getWidth () / 2);
	int64 dy = (a.top + a.getHeight () / 2) - (b.top + b.getHeight () / 2);
	return dx * dx + dy * dy;
}

} // namespace

// Corrects a proposed corner so that the window can be reached on a monitor. False means that p
// was left alone; this includes windows that do not keep themselves on screen and a desktop
// without monitors. The size is taken from frame, so a new size has to be applied before this is
// asked.
bool UWindow::keepOnScreen (UPoint& p) const
{
	UDesktop* d = desktop ();
	int32 monitors = d ? d->countMonitors () : 0;
	if (!keepsOnScreen () || monitors <= 0)
		return false;
	bool fullScreen = getWindowType () == kFullScreenWindow;
	Rect w (frame);
	w.moveTo (p);
	std::vector<Rect> covered;
	Rect current, best;
	bool hasCurrent = false, hasBest = false, partlyVisible = false;
	for (int32 i = 0; i < monitors; i++)
	{
		Rect m;
		if (!d->getMonitorRect (i, !fullScreen, m))
			continue;
		Point corner (m.left, m.top);
		// A full screen window snaps to the corner of the monitor that holds p, or to the first
		// monitor when none does. Its size plays no part.
		if (fullScreen)
		{
			if (p.x == corner.x && p.y == corner.y)
				return false;
			if (m.contains (p))
			{
				p.x = corner.x;
				p.y = corner.y;
				return true;
			}
			if (i == 0)
			{
				best = m;
				hasBest = true;
			}
			continue;
		}
		if (m.containsRect (w))
			return false;
		bool meetsMonitor = meets (w, m);
		if (meetsMonitor)
		{
			Rect part;
			w.intersect (m, part);
			covered.push_back (part);
			if (coversAll (w, covered))
				return false; // the monitors together show the whole window
			partlyVisible = true;
		}
		// The monitor holding the top left corner is preferred in the end; best is used only if no
		// monitor holds it.
		if (m.contains (p))
		{
			current = m;
			hasCurrent = true;
		}
		// Ranks the monitors as a fallback: one the window meets beats one it does not, then the
		// wider horizontal overlap counts, then the taller vertical one, and last the nearer
		// centre.
		if (!hasBest)
		{
			best = m;
			hasBest = true;
		}
		else if (meetsMonitor && !meets (w, best))
			best = m;
		else
		{
			int32 hBest = w.overlapWidth (best), hNew = w.overlapWidth (m);
			if ((hBest > 0 || hNew > 0) && hBest != hNew)
			{
				if (hNew > hBest)
					best = m;
			}
			else if (hBest == hNew && hBest > 0)
			{
				if (w.overlapHeight (m) > w.overlapHeight (best))
					best = m;
			}
			else if (squaredDistance (m, w) < squaredDistance (best, w))
				best = m;
		}
	}
	if (fullScreen)
	{
		if (!hasBest)
			return false;
		p.x = best.left;
		p.y = best.top;
		return true;
	}
	if (!hasCurrent && hasBest)
	{
		current = best;
		hasCurrent = true;
	}
	if (!hasCurrent)
		return false;
	Rect allowed (current);
	int32 width = w.getWidth (), height = w.getHeight ();
	// A window partly in view may hang over the edges. On a monitor from 0 to 1000, one 200 wide
	// may have its left edge from -150 to 950, so 50 units stay visible. The top may not go above
	// the monitor, which keeps the title in reach.
	if (partlyVisible)
	{
		int32 margin = std::min (width, 50);
		allowed.left = current.left + margin - width;
		allowed.right = current.right - margin;
		allowed.bottom = current.bottom - (hasStyle (kSizable | kTitle | kFrame) ? std::min (height, 50) : height);
	}
	else
	{
		// A window out of view is brought in whole. On a 1000 x 800 monitor, one of 200 x 100 at
		// (1200, 50) goes to (800, 50).
		allowed.right = current.right - width;
		allowed.bottom = current.bottom - height;
	}
	if (allowed.left <= p.x && p.x < allowed.right && allowed.top <= p.y && p.y < allowed.bottom)
		return false;
	// The upper bound is applied first and the lower one last, so a window taller than its monitor
	// is aligned with the top and not with the bottom.
	p.y = std::max (std::min (p.y, allowed.bottom), allowed.top);
	p.x = std::max (std::min (p.x, allowed.right), allowed.left);
	return true;
}

int32 UWindow::getMonitorIndex () const
{
	UDesktop* d = desktop ();
	if (!d)
		return -1;
	// The middle of the client area decides, so a window across two monitors belongs to one of
	// them. The result is -1 when the middle is on none.
	UPoint centre (client.getWidth () / 2, client.getHeight () / 2);
	localToScreen (centre);
	for (int32 i = 0; i < d->countMonitors (); i++)
	{
		Rect m;
		if (d->getMonitorRect (i, false, m) && m.contains (centre))
			return i;
	}
	return -1;
}

bool UWindow::moveToMonitor (int32 index)
{
	UDesktop* d = desktop ();
	Rect target, now;
	if (!d || !d->getMonitorRect (index, false, target))
		return false;
	int32 current = getMonitorIndex ();
	if (current == index)
		return true;
	if (current < 0 || !d->getMonitorRect (current, false, now))
		return false;
	// The offset within the monitor is kept: a left edge at 300 on a monitor starting at 0 goes to
	// 2220 on one starting at 1920. setPosition may still correct the result.
	setPosition (UPoint (frame.left + target.left - now.left, frame.top + target.top - now.top));
	return true;
}

//------------------------------------------------------------------------
// Remembered state
//------------------------------------------------------------------------
const String& UWindow::getDefaultsName ()
{
	// The name is worked out once and kept, so that storing at the end uses the same group as
	// restoring did, even if the views have changed in between.
	if (!defaultsName.isEmpty ())
		return defaultsName;
	const char* className = getClassName ();
	UView* first = getFirstChild ();
	if (first && first->isTypeOf ("UBaseView"))
	{
		className = first->getClassName ();
		// A plain UBaseView would give many windows the same group, so the controller's class
		// names it, or the window's own class when the controller is no suitable object.
		if (std::strcmp (className, "UBaseView") == 0)
		{
			FObject* object = windowObjectOf (controller);
			className = object && object->isTypeOf ("CmObject") ? object->getClassName () : getClassName ();
		}
	}
	defaultsName.assign (className);
	return defaultsName;
}

void UWindow::restoreRemembered ()
{
	bool placement = hasStyle (kRememberSize | kRememberPos);
	bool opacityKept = hasStyle (kTransparent) && hasStyle (kMenu);
	bool views = hasStyle (kRememberViews) && countChildren () > 0;
	if (!placement && !opacityKept && !views)
		return;
	FDefaults* group = FDefaultPool::instance ().findGroup (getDefaultsName ().text8 (), defaultsVersion, false);
	if (!group)
		return;
	if (placement)
	{
		if (getWindowType () == kFullScreenWindow)
		{
			int32 index = -1;
			if (group->getInt ("MonitorIndex", index))
				moveToMonitor (index);
		}
		else
		{
			// The size goes before the location, because keepOnScreen checks the location with the
			// window's present size.
			if (hasStyle (kRememberSize))
				if (auto* size = FCast<UPoint> (group->getObject ("Size", "UPoint")))
					setSize (*size);
			if (hasStyle (kRememberPos))
				if (auto* location = FCast<UPoint> (group->getObject ("Location", "UPoint")))
				{
					pendingLocation = *location;
					keepOnScreen (pendingLocation);
					hasPendingLocation = true;
				}
			int32 maximized = 0;
			// Only noted here; showOpened maximizes the window after it has appeared.
			if (hasStyle (kMaximize) && applicationMode () == 1 && group->getInt ("Maximized", maximized))
				restoreMaximized = maximized > 0;
		}
	}
	double value = 0;
	if (opacityKept && group->getFloat ("Opacity", value))
		setOpacity ((float)value);
	if (views)
		if (auto* state = FCast<FAttributes> (group->getObject ("Subviews", "FAttributes")))
			restoreViewState (*state);
}

void UWindow::storeRemembered ()
{
	// These three conditions match those in restoreRemembered. What is stored under one of them
	// must be read under the same one.
	bool placement = hasStyle (kRememberSize | kRememberPos);
	bool opacityKept = hasStyle (kTransparent) && hasStyle (kMenu);
	bool views = hasStyle (kRememberViews) && countChildren () > 0;
	if (!placement && !opacityKept && !views)
		return;
	FDefaults* group = FDefaultPool::instance ().findGroup (getDefaultsName ().text8 (), defaultsVersion, true);
	if (!group)
		return;
	if (placement)
	{
		if (getWindowType () == kFullScreenWindow)
		{
			// A full screen window remembers its monitor instead of a position and size; an index
			// of -1 leaves the stored one untouched.
			int32 index = getMonitorIndex ();
			if (index >= 0)
				group->setInt ("MonitorIndex", index);
		}
		else
		{
			if (hasStyle (kMaximize))
				group->setInt ("Maximized", isMaximized () ? 1 : 0);
			if (hasStyle (kRememberSize))
				group->setObject ("Size", new UPoint (client.getWidth (), client.getHeight ()));
			if (hasStyle (kRememberPos))
				group->setObject ("Location", new UPoint (frame.left, frame.top));
		}
	}
	if (views)
	{
		auto* state = new FAttributes;
		storeViewState (*state);
		group->setObject ("Subviews", state);
	}
	if (opacityKept)
		group->setFloat ("Opacity", opacity);
}

bool UWindow::storeAttributes (FAttributes& a)
{
	UPoint position (frame.left, frame.top);
	a.storeObject ("Position", &position);
	// Unlike the remembered state, the position is written for every window, but the size only for
	// one the user can resize.
	if (hasStyle (kSizable))
	{
		UPoint size (client.getWidth (), client.getHeight ());
		a.storeObject ("Size", &size);
	}
	if (isMinimized ())
		a.setInt ("Minimized", 1);
	if (isMaximized ())
		a.setInt ("Maximized", 1);
	if (hasStyle (kTransparent) && hasStyle (kMenu))
		a.setFloat ("Opacity", opacity);
	if (hasStyle (kRememberViews))
		storeViewState (a);
	if (IViewStorage* storage = viewStorage (controller))
	{
		storage->saveViewState (this, a);
		storage->release ();
	}
	return true;
}

bool UWindow::loadAttributes (FAttributes& a)
{
	if (hasStyle (kMaximize))
	{
		bool on = a.getInt64Value ("Maximized") != 0;
		UDesktop* d = desktop ();
		// A layout that keeps the maximized state gets it noted in a flag; otherwise the window
		// changes state right here.
		if (d && d->isApplyingLayout () && (d->getLayoutFlags () & UDesktop::kLayoutKeepsMaximize))
			setWindowFlag (kPendingMaximize, on);
		else if (on)
			maximize (true);
		else if (isMaximized ())
			maximize (false);
	}
	if (hasStyle (kMinimize))
	{
		bool on = a.getInt64Value ("Minimized") != 0;
		if (on)
			minimize (true);
		else if (isMinimized ())
			minimize (false);
	}
	// A hidden window that is minimized or maximized keeps its rectangle, since setting one would
	// replace the geometry of that state.
	if (isShown () || windowState == kNormal || !platformWindow)
	{
		UPoint position (frame.left, frame.top);
		if (a.loadObject ("Position", &position))
			setPosition (position);
		UPoint size (client.getWidth (), client.getHeight ());
		if (hasStyle (kSizable) && a.loadObject ("Size", &size))
			setSize (size);
	}
	double value = 0;
	if (hasStyle (kTransparent) && hasStyle (kMenu) && a.getDouble ("Opacity", value))
		setOpacity ((float)value);
	if (hasStyle (kRememberViews))
		restoreViewState (a);
	if (IViewStorage* storage = viewStorage (controller))
	{
		storage->restoreViewState (this, a);
		storage->release ();
	}
	return true;
}

//------------------------------------------------------------------------
// Resize animation
//------------------------------------------------------------------------
DEFINE_ABSTRACT_FCLASS (UWindowResizeAnimation, nullptr, 1);

UWindowResizeAnimation::UWindowResizeAnimation (UWindow* window, const URect& start, const URect& target)
: window (window), start (start), target (target)
{
	// The animation keeps its window alive, while the window refers back by a bare pointer in an
	// attribute. Two counted references would hold each other for ever.
	window->addRef ();
	window->addCloseNotification (this);
}

UWindowResizeAnimation::~UWindowResizeAnimation ()
{
	if (window)
	{
		// Ended or stopped while still bound: the window reaches the target.
		auto keep = sharePtr (window);
		// Brings the window to the exact target, also when the animator drops the animation before
		// its last step. detach called beforehand prevents this by clearing the window.
		window->setFrame (target, true);
		detach ();
	}
}

tresult UWindowResizeAnimation::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

void UWindowResizeAnimation::moveTo (double t)
{
	if (!window)
		return;
	// Interpolates each edge and cuts off the fraction: from 100 to 201 at 0.5 gives 150. At 1.0
	// the edge is exactly the target.
	auto edge = [t] (int32 from, int32 to) { return int32 (from + (to - from) * t); };
	URect r (edge (start.left, target.left), edge (start.top, target.top), edge (start.right, target.right),
	         edge (start.bottom, target.bottom));
	window->setFrame (r, true);
}

void UWindowResizeAnimation::windowClosing (IWindow*)
{
	// Removing the window's animations lets the animator let go of this object, so no later step
	// sets the frame of a closed window.
	if (window)
		UAnimator::removeAnimations (window);
}

void UWindowResizeAnimation::detach ()
{
	// Clearing the member first makes a second detach do nothing and turns later calls of moveTo
	// into no-ops.
	UWindow* w = std::exchange (window, nullptr);
	if (!w)
		return;
	w->removeCloseNotification (this);
	// The attribute is removed only while it still points at this animation, so an old one that
	// ends late does not wipe out the entry of its successor.
	if (w->getObject (UWindow::kResizeAnimation) == nullptr)
		if (FStringIDAttribute* entry = w->findAttribute (UWindow::kResizeAnimation);
		    entry && entry->getPointer () == this)
			w->removeAttribute (UWindow::kResizeAnimation);
	w->release ();
}

bool UWindow::resizeAnimated (const URect& target, int32 durationMs)
{
	URect startFrame (frame);
	// The old animation is unbound before the animator drops it. In the other order its destructor
	// would move the window to the old target first.
	if (FStringIDAttribute* entry = findAttribute (kResizeAnimation))
		if (auto* old = static_cast<UWindowResizeAnimation*> (entry->getPointer ()))
			old->detach (); // stops where it is, without jumping to its target
	UAnimator::removeAnimations (this);
	auto animation = IPtr<UWindowResizeAnimation>::adopt (new UWindowResizeAnimation (this, startFrame, target));
	setInt (kResizeAnimation, 0);
	findAttribute (kResizeAnimation)->setPointer (animation.get ());
	// The running animation holds the only lasting reference.
	if (durationMs <= 0)
		animation->moveTo (1.0); // at once; the animation ends at its first step
	UAnimator::animateSigmoid (animation.get (), 0, (uint32)std::max (durationMs, 0), this, 0.0, 1.0);
	return true;
}

//------------------------------------------------------------------------
// Redraw measuring
//------------------------------------------------------------------------
// Created by name: the factory hands out the FObject face.
MetaClass UWindowRedrawMeasure::metaClass (
    "UWindowRedrawMeasure", [] () -> FUnknown* { return static_cast<FObject*> (new UWindowRedrawMeasure); }, nullptr,
    nullptr, 1);

tresult UWindowRedrawMeasure::queryInterface (const TUID _iid, void** obj)
{
	if (IWindowRedrawMeasure::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IWindowRedrawMeasure*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

int64 UWindowRedrawMeasure::measure (FUnknown* unknown)
{
	auto* window = FCast<UWindow> (windowObjectOf (unknown));
	// Only one measurement can run at a time, because the measured window is a single shared
	// pointer. A second one gets -1, as does an object that is no window or has no platform
	// window.
	if (!window || !window->hasPlatformWindow () || UWindow::getMeasuredWindow ())
		return -1;
	auto keep = sharePtr (window);
	UController* c = UController::instance ();
	// From here to the reset below, invalidateRect refuses the other windows and runModal starts
	// no loop, so neither adds to the time taken.
	UWindow::setMeasuredWindow (window);
	bool blocked = c ? c->setModalBlocked (true) : false;
	window->invalidate ();
	// The time includes one controller step as well as the redraw, so work that the step does is
	// part of the result.
	int64 before = hostTimeNanoseconds ();
	if (c)
		c->trackStep ();
	window->redraw ();
	int64 after = hostTimeNanoseconds ();
	if (c)
		c->setModalBlocked (blocked);
	UWindow::setMeasuredWindow (nullptr);
	if (UDesktop* d = desktop ())
	{
		// Other windows may have lost requests to repaint during the measurement, so each is
		// invalidated as a whole, and a redraw is posted to the desktop.
		for (int32 i = 0; i < d->countWindows (); i++)
			if (UWindow* other = d->getWindowAt (i); other != window)
				other->invalidate ();
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (d), new FMessage ("redrawWindow"), true);
	}
	return after - before;
}
