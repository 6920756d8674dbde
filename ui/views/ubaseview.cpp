/*
 * Implements a view that carries the settings of its window, such as style, title, size limits,
 * scheme, background and controller, and can move from one type of window to another.
 * setWindowType takes the view out of its old parent, builds a window from the carried settings,
 * puts the view in as its content and informs the controller. While the view is the only child of
 * a window, calls for size, position, name and help id go to that window; otherwise they act on
 * the view itself. The settings group, found by name and version, remembers the window type.
 * Messages are offered to the controller unless the window has the same one and asks it itself.
 */
#include "ui/views/ubaseview.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/platform/iplatformwindow.h"
#include "components/applicationservices.h"
#include "ui/views/udialog.h"
#include "ui/views/uframe.h"
#include "ui/views/umodaldialog.h"

#include <cstdio>
#include <cstring>

DEFINE_FCLASS (UBaseView, &UView::metaClass, 1);

namespace
{

// Holds the window type in the settings group; storeWindowState writes it and setWindowType reads
// it back for kRemembered.
constexpr const char8* kStateKey = "State";
// Caps the monitor entries of the context menu, whose tags run from kFullScreenTag to
// kFullScreenTag + 9.
constexpr int32 kMaxMonitorEntries = 10;

// The controller a click into a base view with controller focus chose; the
// innermost base view under the click sets it last and wins.
IController* pendingFocusController = nullptr;

// The FObject behind an interface, borrowed (null when it has none).
FObject* objectBehind (FUnknown* unknown)
{
	void* face = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, &face) != kResultOk || !face)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	// The query added a reference. Giving it back at once means the result is valid only while the
	// interface's holder keeps the object alive.
	object->release ();
	return object;
}

bool isWindow (const UView* view)
{
	// Accepts null, so callers can pass getParent () unchecked and cast to UWindow after a true
	// answer.
	return view && view->isTypeOf ("UWindow", true);
}

} // namespace

UBaseView::UBaseView (const URect& size, uint64 style, const char16* title)
: UView (size, title), windowStyle (style)
{
}

UBaseView::UBaseView (const UBaseView& other)
: UView (other), templateName (other.templateName), windowStyle (other.windowStyle), windowType (other.windowType),
  settingsName (other.settingsName), settingsVersion (other.settingsVersion), helpId (other.helpId),
  baseFlags (other.baseFlags), sizeLimits (other.sizeLimits), restoreSize (other.restoreSize),
  restorePosition (other.restorePosition)
{
	// Scheme and controller are shared and each gains a reference, while the brush is copied
	// because every view deletes its own. The controller is assigned directly, not through
	// setController, so the copied settings name stays as it is.
	setScheme (other.scheme);
	if (other.background)
		background = new UBrush (*other.background);
	if (other.controller)
	{
		controller = other.controller;
		controller->addRef ();
	}
}

UBaseView::~UBaseView ()
{
	// The pending pointer holds no reference. Clearing it here keeps an onMouseDown further up the
	// call stack from giving the focus to a controller that may be gone.
	if (pendingFocusController == controller)
		pendingFocusController = nullptr;
	removeAllViews ();
	setScheme (nullptr);
	delete background;
	if (controller)
		controller->release ();
}

//------------------------------------------------------------------------
// Fields
//------------------------------------------------------------------------
void UBaseView::setSizeLimits (const URect& limits)
{
	// Kept even when a window takes them now, because setWindowType hands them to the next window
	// it makes.
	sizeLimits = limits;
	if (UWindow* window = getOwnWindow ())
		window->setSizeLimits (limits);
}

UView* UBaseView::takeStripped (UBaseView* base)
{
	// The caller gives up its reference to base and receives one to the result. Null, a base that
	// is not strippable, or one with no child or several comes back unchanged. The child is taken
	// out before base is released, since the destructor removes whatever children are left.
	if (!base || !base->isStrippable () || base->countChildren () != 1)
		return base;
	UView* only = base->getFirstChild ();
	base->removeView (only); // its reference passes to the caller
	base->release ();
	return only;
}

bool UBaseView::fitWithinSizeLimits (URect& proposed, const URect& limits)
{
	// In limits, left and right are the least and greatest width, top and bottom the least and
	// greatest height, and -1 means no limit. With left 100, right 300, top 50 and bottom -1, a
	// proposed 80 x 400 becomes 100 x 400. The top left corner stays, and the answer is true only
	// when nothing had to change.
	const URect before = proposed;
	int32 width = proposed.getWidth (), height = proposed.getHeight ();
	if (limits.left != -1 && width < limits.left)
		width = limits.left;
	else if (limits.right != -1 && width > limits.right)
		width = limits.right;
	if (limits.top != -1 && height < limits.top)
		height = limits.top;
	else if (limits.bottom != -1 && height > limits.bottom)
		height = limits.bottom;
	proposed.right = proposed.left + width;
	proposed.bottom = proposed.top + height;
	return proposed == before;
}

void UBaseView::setScheme (UScheme* newScheme)
{
	if (newScheme == scheme)
		return;
	// The new scheme is held before the old one is released, in case the old one had the last
	// reference to it. Null clears the view's own scheme, and getScheme then asks the base class.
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
	// An existing brush is overwritten in place, so a pointer obtained from getBackground stays
	// valid.
	if (background)
		*background = brush;
	else
		background = new UBrush (brush);
	baseFlags |= kHasBackground;
}

UBrush* UBaseView::getBackground () const
{
	// Both the brush and the flag are needed, so clearing the flag alone turns the background off
	// and keeps the brush.
	return background && hasBaseFlag (kHasBackground) ? background : UView::getBackground ();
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
	// Reached with null too, either passed in or left by the refusal above; the old controller is
	// dropped in both cases.
	if (controller)
		controller->release ();
	controller = newController;
	// A plain UBaseView has no class name of its own worth storing under, so it takes the
	// controller's. Derived classes get theirs from fillNameFromClass, and a name that is already
	// set is never replaced.
	if (controller && settingsName.isEmpty () && std::strcmp (getClassName (), "UBaseView") == 0)
		if (FObject* object = objectBehind (controller))
			settingsName.assign (object->getClassName ());
}

UWindow* UBaseView::getOwnWindow () const
{
	// Decides for the whole class whether a call is passed on to a window. As soon as the window
	// holds a second child this answers null, and the view is treated as one part among others.
	UView* holder = getParent ();
	if (!isWindow (holder) || holder->countChildren () != 1)
		return nullptr;
	return static_cast<UWindow*> (holder);
}

void UBaseView::setHelpId (const char8* id)
{
	// Null is stored as an empty id, which the other methods read as having none.
	helpId.assign (id ? id : "");
	if (UWindow* window = getOwnWindow ())
		window->setHelpIdentifier (helpId.text8 ());
}

//------------------------------------------------------------------------
// Size and position
//------------------------------------------------------------------------
void UBaseView::getSize (UPoint& size) const
{
	if (UWindow* window = getOwnWindow ())
		window->getSize (size);
	else
		size = UPoint (frame.getWidth (), frame.getHeight ());
}

void UBaseView::setSize (const UPoint& size)
{
	if (UWindow* window = getOwnWindow ())
		window->setSize (size);
	else
		setFrame (URect (frame.left, frame.top, frame.left + size.x, frame.top + size.y), false);
}

void UBaseView::getPosition (UPoint& position) const
{
	if (UWindow* window = getOwnWindow ())
		window->getPosition (position);
	else
		position = UPoint (frame.left, frame.top);
}

void UBaseView::setPosition (const UPoint& position)
{
	// Keeps a later kRemembered from forcing the window to the center. setWindowType comes through
	// here as well when it places a window without centering.
	baseFlags |= kExplicitPosition;
	if (UWindow* window = getOwnWindow ())
		window->setPosition (position);
	else
	{
		URect moved (frame);
		moved.moveTo (Point (position.x, position.y));
		setFrame (moved, false);
	}
}

void UBaseView::activateWindow ()
{
	if (UWindow* window = getOwnWindow ())
		window->activateWindow ();
}

bool UBaseView::takeControllerFocus ()
{
	if (!controller || !hasBaseFlag (kTakesControllerFocus))
		return false;
	// Any window around the view will do, including one it shares with other views.
	UWindow* window = getWindow ();
	if (!window)
		return false;
	window->setControllerFocus (controller);
	return true;
}

UWindow* UBaseView::setOwnWindowRestored (bool state)
{
	UWindow* window = getOwnWindow ();
	if (window)
		window->setWindowFlag (UWindow::kStateRestored, state);
	return window;
}

void UBaseView::closeWindow ()
{
	// Looks for any enclosing window, not just an own one, so a view docked in a larger window
	// closes that window.
	if (UWindow* window = getWindow ())
		window->doClose ();
}

//------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------
void UBaseView::fillNameFromClass ()
{
	// A plain UBaseView without a name stays unnamed. findSettings then answers null and nothing
	// is stored for it.
	if (settingsName.isEmpty () && std::strcmp (getClassName (), "UBaseView") != 0)
		settingsName.assign (getClassName ());
}

FDefaults* UBaseView::findSettings (bool create) const
{
	if (settingsName.isEmpty ())
		return nullptr;
	return FDefaultPool::instance ().findGroup (settingsName.text8 (), settingsVersion, create);
}

bool UBaseView::storeWindowState (int32 type, bool overwrite)
{
	fillNameFromClass ();
	FDefaults* group = findSettings (true);
	if (!group)
		return false;
	int32 existing = 0;
	// Without overwrite a type that is already stored wins, and the false answer tells the caller
	// that nothing was written.
	if (!overwrite && group->getInt (kStateKey, existing))
		return false;
	group->setInt (kStateKey, type);
	return true;
}

//------------------------------------------------------------------------
// Window types
//------------------------------------------------------------------------
UWindow* UBaseView::setWindowType (int32 type, bool center, bool open, UWindow* owner)
{
	// The name has to be settled first: the lookup of the stored type and the defaults name given
	// to the new window both depend on it.
	fillNameFromClass ();
	if (type == kRemembered)
	{
		baseFlags |= kSwitchable;
		// The stored state comes from the settings file: anything but a
		// known type makes no window below.
		int32 stored = kDocument;
		// The lookup does not create a group, so asking leaves nothing behind. A missing group and
		// a missing key both end as kDocument.
		if (FDefaults* group = findSettings (false))
			if (!group->getInt (kStateKey, stored))
				stored = kDocument;
		if (stored == kFullScreen && !hasBaseFlag (kFullScreenAllowed))
			stored = kDocument;
		if (!hasBaseFlag (kExplicitPosition))
			center = true;
		type = stored;
	}
	// Leaving and closing the old window can drop the last other reference to this view; keep
	// holds it until the method returns.
	auto keep = sharePtr (this);

	UView* holder = getParent ();
	if (type == kNoWindow)
	{
		// The old window goes with its closing, so nothing is answered
		// (a closed window would be a dangling answer).
		if (isWindow (holder))
		{
			auto* window = static_cast<UWindow*> (holder);
			UPoint position;
			// Read while the window is still the parent. After removeView, getPosition would
			// answer from the view's own frame.
			getPosition (position);
			URect moved (frame);
			moved.moveTo (Point (position.x, position.y));
			if (window->removeView (this))
			{
				if (window->countChildren () == 0)
					window->doClose ();
				setFrame (moved, true);
				release (); // the reference removeView handed back; keep holds the view
			}
		}
		windowType = kNoWindow;
		return nullptr;
	}
	// An unknown stored type ends here, with the view left in the place it had.
	if (type < kNoWindow || type > kFullScreen)
		return nullptr;

	UPoint position (frame.left, frame.top);
	bool fromWindow = false;
	if (UWindow* old = getWindow ())
	{
		// The old window's owner replaces the one passed in, so a switch of type keeps the
		// ownership between windows.
		if (UWindow* oldOwner = old->getOwnerWindow ())
			owner = oldOwner;
		// A view already in a window can only switch among these three types; for kPopup and
		// kModal it stays where it is.
		if (type != kDocument && type != kPanel && type != kFullScreen)
			return nullptr;
		const bool leavingFullScreen = old->getWindowType () == UWindow::kFullScreenWindow;
		if (leavingFullScreen)
		{
			// Goes back to the size saved on the way into full screen: with a restoreSize of 400 x
			// 300, a frame that filled the monitor shrinks to 400 x 300 at the same corner. A
			// component of 0 was never saved and leaves that dimension alone. Assigning frame
			// directly bypasses setFrame, hence the explicit updateClientRect.
			URect restored (frame);
			if (restoreSize.x > 0)
				restored.right = restored.left + restoreSize.x;
			if (restoreSize.y > 0)
				restored.bottom = restored.top + restoreSize.y;
			frame = restored;
			updateClientRect ();
			position = restorePosition;
		}
		else
		{
			// Saved at every switch from an ordinary window, so that a later return from full
			// screen finds its size and position.
			old->getPosition (position);
			old->getSize (restoreSize);
			restorePosition = position;
		}
		if (IPlatformWindow* platform = old->getPlatformWindow ())
		{
			// Only a freshly saved position is converted; one saved earlier went through this step
			// at that time.
			if (!leavingFullScreen)
			{
				Point p (restorePosition.x, restorePosition.y);
				platform->frameToContent ((int8)UWindow::kFloatingWindow, p);
				restorePosition = UPoint (p.x, p.y);
			}
			// Indexed by the window type, like kKindCodes below, so the order of the type
			// constants and both tables must change together. Only kDocument, kPanel and
			// kFullScreen get this far.
			static constexpr int8 kKinds[] = {-1, 0, 1, 3, -1, 2, 4};
			Point p (position.x, position.y);
			platform->frameToContent (kKinds[type], p);
			position = UPoint (p.x, p.y);
		}
		static constexpr int32 kKindCodes[] = {-1, 0, 1, 3, -1, 2, 4};
		if (controller)
		{
			// Sent before anything moves: "Window" is the old window, still open with the view
			// inside.
			auto message = adoptPtr (new FMessage ("MsgWindowTypeChange"));
			message->setObject ("Window", static_cast<CmObject*> (old), false);
			message->setInt ("NewType", kKindCodes[type]);
			controller->handleMessage (message.get ());
		}
		URect moved (frame);
		moved.moveTo (Point (position.x, position.y));
		// Only a window the view filled alone goes with it; a view docked
		// in a larger window just leaves its parent.
		const bool ownWindow = getOwnWindow () == old;
		// ownWindow had to be worked out before this point, because getOwnWindow depends on the
		// parent that removeView takes away.
		UView* from = getParent ();
		if (from && from->removeView (this))
		{
			if (ownWindow)
				old->doClose ();
			setFrame (moved, true);
			release (); // handed back by removeView; keep holds the view
		}
		fromWindow = true;
	}

	// The new window, on the current frame.
	const uint32 style = (uint32)windowStyle;
	UWindow* window = nullptr;
	switch (type)
	{
	case kDocument:
		window = new UDocWindow (frame, style, name.text16 ());
		break;
	case kPanel:
		window = new UPanel (frame, style, name.text16 ());
		break;
	case kPopup:
		window = new UPopupWindow (frame, style);
		window->setName (name.text16 ());
		break;
	case kModal:
		// The dialog is constructed with style 0 and receives the view's style in a separate call
		// before it opens.
		window = new UModalDialog (frame, 0, name.text16 ());
		window->setStyleBeforeOpen (style);
		break;
	case kFullScreen:
	{
		// selectMenuEntry leaves the chosen monitor in this attribute. Without it the monitor
		// under the middle of the frame is used: left 100, top 50 and a size of 400 x 300 give the
		// point (300, 200).
		int32 monitor = -1;
		if (auto* entry = findAttribute (kMonitorAttribute))
			monitor = (int32)entry->getInt ();
		auto* full = new UFullScreenWindow (style, monitor);
		if (monitor == -1)
		{
			UPoint middle (frame.left + frame.getWidth () / 2, frame.top + frame.getHeight () / 2);
			full->moveToMonitorAt (middle);
		}
		full->setName (name.text16 ());
		window = full;
		break;
	}
	default:
		return nullptr;
	}
	// A full screen window has a frame of its own, so its origin is read back; setPosition below
	// then leaves it in place.
	if (type == kFullScreen)
		position = UPoint (window->getFrame ().left, window->getFrame ().top);
	else
		position = UPoint (frame.left, frame.top);

	// Full screen is not stored, so kRemembered later returns to the last other type.
	if (hasBaseFlag (kSwitchable) && type != kFullScreen)
		storeWindowState (type, true);

	if (scheme)
		window->setScheme (scheme);
	// The qualified call runs only UView's version and skips any override in the window class.
	window->UView::setName (name.text16 ());
	// From here on window and view share the controller, which is what controllerIsWindows tests
	// to avoid asking it twice.
	window->setController (controller);
	window->setDefaultsName (settingsName.text8 ());
	window->setDefaultsVersion (settingsVersion);
	window->setSizeLimits (sizeLimits);
	if (hasBaseFlag (kHasBackground) && background)
		window->setBackground (*background);
	if (!helpId.isEmpty ())
		window->setHelpIdentifier (helpId.text8 ());

	URect content;
	window->getClientSize (content);
	setFrame (content, false);
	setSizeMode (kSizeModeMask);
	window->addView (this);
	addRef (); // the window's reference to its content

	// Placing comes after addView, because setPosition reaches the window only once the view is
	// its content.
	if (center)
		window->center ();
	else
		setPosition (position);
	if (owner)
		owner->addChildWindow (window);
	if (fromWindow)
		window->setWindowFlag (UWindow::kStateRestored, true);
	if (controller)
	{
		// Sent when the window is filled and placed but not yet opened. windowType still has its
		// previous value while the controller handles this.
		auto message = adoptPtr (new FMessage ("MsgWindowized"));
		message->setObject ("Window", static_cast<CmObject*> (window), false);
		controller->handleMessage (message.get ());
	}
	windowType = type;
	if (open)
		window->open ();
	return window;
}

//------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------
bool UBaseView::controllerIsWindows () const
{
	UWindow* window = getWindow ();
	return window && controller && window->getController () == controller;
}

int32 UBaseView::offerToController (FMessage* message, bool skipEditUnits)
{
	if (!controller)
		return 0;
	// A controller that is also a CmObject gets the message through that class, others through the
	// interface. An answer of 0 means it was not handled or there is no controller; with
	// skipEditUnits, a GEditUnitController is passed over as well.
	FObject* object = objectBehind (controller);
	if (object && object->isTypeOf ("CmObject", true))
	{
		if (skipEditUnits && object->isTypeOf ("GEditUnitController", false))
			return 0;
		return static_cast<CmObject*> (object)->handleMessage (message);
	}
	return controller->handleMessage (message);
}

int32 UBaseView::buildContextMenu (FMessage* message)
{
	// The view's entries go into the menu before the controller is asked, so they come ahead of
	// any it appends. A nonzero answer from the controller replaces the 2.
	int32 answer = 0;
	if (hasBaseFlag (kSwitchable) && isWindow (getParent ()))
	{
		answer = 2;
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			if (auto* item = menu->appendItem (getTranslatedLiteral ("Always on Top"), kAlwaysOnTopTag, this))
				item->setChecked (windowType == kPanel);
			UDesktop* desktop = UDesktop::instance ();
			const int32 monitors = desktop ? desktop->countMonitors () : 0;
			if (hasBaseFlag (kFullScreenAllowed) && monitors > 1)
			{
				UWindow* window = getWindow ();
				// -1 equals no loop index, so outside full screen no monitor entry is checked.
				const int32 shown = window && window->getWindowType () == UWindow::kFullScreenWindow
				                        ? window->getMonitorIndex ()
				                        : -1;
				String format (getTranslatedLiteral ("Full Screen - Monitor %d"));
				for (int32 i = 0; i < monitors && i < kMaxMonitorEntries; i++)
				{
					char8 number[16];
					std::snprintf (number, sizeof number, "%d", i + 1);
					String title (format);
					// The number goes in by text replacement, so the translated string is never
					// used as a printf format. Index 0 reads "Full Screen - Monitor 1" and carries
					// the tag kFullScreenTag.
					title.replaceText ("%d", number);
					if (auto* item = menu->appendItem (title.text16 (), kFullScreenTag + i, this))
						item->setChecked (i == shown);
				}
			}
		}
	}
	if (!controllerIsWindows ())
		if (int32 offered = offerToController (message, true))
			return offered;
	return answer;
}

int32 UBaseView::selectMenuEntry (FMessage* message)
{
	// The controller has the first say; a nonzero answer ends the choice before the view looks at
	// the tag.
	if (!controllerIsWindows ())
		if (int32 offered = offerToController (message, false))
			return offered;
	const int32 tag = (int32)message->getInt ("Tag");
	int32 newType = -1;
	if (tag == kAlwaysOnTopTag)
		newType = windowType == kPanel ? kDocument : kPanel;
	else if (tag >= kFullScreenTag && tag <= kFullScreenTag + kMaxMonitorEntries)
	{
		const int32 monitor = tag - kFullScreenTag;
		UWindow* window = getWindow ();
		const bool fullScreen = window && window->isTypeOf ("UFullScreenWindow", true);
		const int32 current = fullScreen ? window->getMonitorIndex () : -1;
		// Stored before any switch, because setWindowType reads it to pick the monitor. With the
		// view full screen on monitor 0, choosing entry 1 just moves the window; choosing entry 0
		// again leads back to kDocument.
		setInt (kMonitorAttribute, monitor);
		if (fullScreen && current != monitor)
		{
			window->moveToMonitor (monitor);
			return 1;
		}
		newType = fullScreen ? kDocument : kFullScreen;
	}
	else
		return 0;
	setWindowType (newType, false, true, nullptr);
	return 1;
}

int32 UBaseView::handleMessage (FMessage* message)
{
	if (message->hasId ("ContextMenu"))
		return buildContextMenu (message);
	if (message->hasId ("MenuSelect"))
		return selectMenuEntry (message);
	// The window-type entries its context menu holds can be chosen: a menu
	// asks their target, and an unanswered one shows them disabled.
	if (message->hasId ("MenuCanSelect") && hasBaseFlag (kSwitchable))
	{
		const int64 tag = message->getInt ("Tag");
		if (tag >= kAlwaysOnTopTag && tag <= kFullScreenTag + kMaxMonitorEntries)
			return 1;
	}
	if (message->hasId ("SetActivePane"))
	{
		// A window shared by several views shows the help id of the pane that became active.
		if (!helpId.isEmpty ())
			if (UWindow* window = getWindow ())
				window->setHelpIdentifier (helpId.text8 ());
		int32 answer = controllerIsWindows () ? 0 : offerToController (message, false);
		// Always nonzero, so the message counts as handled even when the controller ignores it.
		return answer != 0 ? answer : 1;
	}
	if (message->hasId ("Wheel"))
		return 0;
	// Other messages reach the controller only while the view is one part
	// of a window; as the only content the window has asked it already.
	if (getWindow () && !getOwnWindow () && controller)
		return controller->handleMessage (message);
	return 0;
}

//------------------------------------------------------------------------
// View overrides
//------------------------------------------------------------------------
bool UBaseView::storeAttributes (FAttributes& attributes)
{
	// The controller is never the view itself (setController refuses
	// views), so the own window always stores its state.
	if (UWindow* window = getOwnWindow ())
		window->storeAttributes (attributes);
	return true;
}

bool UBaseView::loadAttributes (FAttributes& attributes)
{
	if (UWindow* window = getOwnWindow ())
		window->loadAttributes (attributes);
	return true;
}

bool UBaseView::open ()
{
	bool result = UView::open ();
	if (UWindow* window = getOwnWindow ())
		window->open ();
	return result;
}

void UBaseView::clearWindowsFocusController ()
{
	if (!controller || !hasBaseFlag (kTakesControllerFocus))
		return;
	// Withdraws the focus only when it belongs to this view's controller, so another pane's focus
	// survives.
	if (UWindow* window = getWindow ())
		if (window->getControllerFocus () == controller)
			window->setControllerFocus (nullptr);
}

bool UBaseView::close ()
{
	// Done ahead of UView::close, while the view is still open in its window.
	if (isVisible ())
		clearWindowsFocusController ();
	bool result = UView::close ();
	if (UWindow* window = getOwnWindow ())
		window->close ();
	return result;
}

bool UBaseView::onMouseDown (const UPoint& where)
{
	const bool claims = controller && hasBaseFlag (kTakesControllerFocus);
	// Every claiming view overwrites this on the way down. After the dispatch the innermost one
	// sets the focus and clears the pointer, so the views around it find null and leave that
	// choice alone.
	if (claims)
		pendingFocusController = controller;
	// A click may remove or release this view; it must outlive the dispatch, since getWindow is
	// called on it afterwards.
	auto keep = sharePtr (this);
	bool handled = UView::onMouseDown (where);
	if (claims && pendingFocusController)
	{
		if (UWindow* window = getWindow ())
			window->setControllerFocus (pendingFocusController);
		pendingFocusController = nullptr;
	}
	return handled;
}

void UBaseView::setName (const char16* text)
{
	UView::setName (text);
	if (UWindow* window = getOwnWindow ())
		window->setName (text);
}

bool UBaseView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	// A view with a single child, or with the flag set, wraps itself around its content. If
	// sizeToFit leaves the frame as it was, the parent is still asked to lay the view out again.
	// Otherwise only the child's frame changes.
	if (getParent () && (countChildren () == 1 || hasBaseFlag (kAlwaysResizeToContent)))
	{
		child->setFrame (newFrame, invalidate);
		const URect before = frame;
		sizeToFit (0, 0);
		if (frame == before)
			getParent ()->setChildFrame (this, frame, invalidate);
		return true;
	}
	child->setFrame (newFrame, invalidate);
	return true;
}

bool UBaseView::constrainSize (URect& proposedClient)
{
	// An own window was given the limits by setSizeLimits or setWindowType, so they are not
	// applied a second time here.
	if (getOwnWindow ())
		return UView::constrainSize (proposedClient);
	// False means the proposal broke a limit; by then it has already been corrected in place.
	if (!fitWithinSizeLimits (proposedClient, sizeLimits))
		return false;
	bool result = UView::constrainSize (proposedClient);
	// The base class may have changed the size, so the limits are applied once more; its answer is
	// still the one returned.
	fitWithinSizeLimits (proposedClient, sizeLimits);
	return result;
}

bool UBaseView::attached (UView* newParent)
{
	if (!helpId.isEmpty ())
		if (UWindow* window = getWindow ())
			window->setHelpIdentifier (helpId.text8 ());
	return UView::attached (newParent);
}

bool UBaseView::detached (UView* oldParent)
{
	// Otherwise the window would keep sending its focus to the controller of a view that has left.
	clearWindowsFocusController ();
	return UView::detached (oldParent);
}
