#include "controlroom/ui/kpxcontrolroomwindow.h"

#include "controlroom/kpxcontrolroomdevice.h"

#include "editors/mixerstrip/pchannelstrip.h"
#include "mixer/kpxchannel.h"

#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "storage/fattributes.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/views/urowcolumn.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (KpxControlRoomWindow, &PMixerWindow::metaClass, 0);
DEFINE_FCLASS (KpxControlRoomOverview, &UBaseView::metaClass, 0);
MetaClass KpxControlRoomWindowController::metaClass (
    "KpxControlRoomWindowController",
    [] () -> FUnknown* { return static_cast<FObject*> (new KpxControlRoomWindowController); }, nullptr,
    &FController::metaClass, 0);

namespace
{
constexpr const char8* kControlRoomSectionNames[KpxControlRoomWindow::kSectionCount] = {
    "extended1", "extended2", "leftview", "rightview", "showInsert", "showTalkback"};
constexpr const char8* kControlRoomAreaTemplates[3] = {"KPXControlRoomAreaLeft", "KPXControlRoomAreaMiddle",
                                                       "KPXControlRoomAreaRight"};

/** The bottom of the lowest monitor: the height of the desktop the windows
 * stand on; 0 without monitors. */
int32 controlRoomDesktopHeight (UDesktop* desktop)
{
	int32 bottom = 0;
	for (int32 i = 0; desktop && i < desktop->countMonitors (); i++)
		if (Rect monitor; desktop->getMonitorRect (i, false, monitor))
			bottom = std::max (bottom, int32 (monitor.bottom));
	return bottom;
}

/** A controller's forward to its view: a message that comes back to the
 * controller while the view handles it answers 0. */
template <class Forward> int32 controlRoomForwardOnce (bool& busy, Forward forward)
{
	if (busy)
		return 0;
	busy = true;
	const int32 answer = forward ();
	busy = false;
	return answer;
}

IController* controlRoomControllerOf (KpxControlRoomDevice* device)
{
	return device ? static_cast<IController*> (device) : nullptr;
}
} // namespace

//------------------------------------------------------------------------
// PControlRoomFilter
//------------------------------------------------------------------------

bool PControlRoomFilter::accepts (PMixerChannel* channel)
{
	auto* kpx = dynamic_cast<KPXChannel*> (channel);
	if (!kpx)
		return false;
	const int32 kind = kpx->getKind ();
	return kind == KpxControlRoomDevice::kStudio || kind == KpxControlRoomDevice::kPhones ||
	       kind == KpxControlRoomDevice::kControlRoom;
}

//------------------------------------------------------------------------
// KpxControlRoomWindow
//------------------------------------------------------------------------

KpxControlRoomWindow::KpxControlRoomWindow (KpxControlRoomDevice* theDevice)
: PMixerWindow (URect (0, 0, 82, 338), kNoWindow, theDevice, false), device (theDevice)
{
	setWindowStyle (0x31F0);
	setName (getTranslatedLiteral ("Control Room Mixer"));
	if (!device)
		return;
	setChannelFilter (&filter);
	windowController = new KpxControlRoomWindowController (this);
	setController (windowController);
	device->addDependent (this);
	watchSections (true);
	rebuild ();
}

KpxControlRoomWindow::KpxControlRoomWindow (const KpxControlRoomWindow& other) : PMixerWindow (other)
{
	// A copy of a view has no subviews and watches nothing.
}

KpxControlRoomWindow::~KpxControlRoomWindow ()
{
	if (windowController)
	{
		windowController->forgetWindow ();
		windowController->release ();
	}
	watchSections (false);
	if (device)
	{
		device->forgetView (this);
		device->removeDependent (this);
	}
}

void KpxControlRoomWindow::watchSections (bool on)
{
	for (int32 i = 0; i < kSectionCount; i++)
	{
		if (on)
		{
			sections[i] = device ? device->getValueByPath (kControlRoomSectionNames[i]) : nullptr;
			if (sections[i])
			{
				sections[i]->addRef ();
				sections[i]->addDependent (this);
			}
		}
		else if (sections[i])
		{
			sections[i]->removeDependent (this);
			sections[i]->release ();
			sections[i] = nullptr;
		}
	}
}

UView* KpxControlRoomWindow::makeArea (int32 index)
{
	UView* area = UIWizard::current ().createTemplateView (kControlRoomAreaTemplates[index],
	                                                       controlRoomControllerOf (device));
	if (area)
		addView (area);
	return area;
}

void KpxControlRoomWindow::dropAreas ()
{
	for (UView*& area : areas)
		if (area)
		{
			removeView (area);
			area->release ();
			area = nullptr;
		}
}

UView* KpxControlRoomWindow::getStripContainer () const
{
	return getStripRow ();
}

void KpxControlRoomWindow::rebuild ()
{
	UView* row = getStripContainer ();
	if (row)
		row->setFlag (UView::kLayoutSuspended, true);
	for (int32 i = countShownChannels () - 1; i >= 0; i--)
		removeStrip (getShownChannel (i));
	dropAreas ();
	// Studios in device order, then the first phones and the first control
	// room (the filter takes these kinds only).
	if (device)
	{
		for (int32 n = 0; n < device->countChannelsOfKind (KpxControlRoomDevice::kStudio); n++)
			addStrip (device->getChannelOfKind (KpxControlRoomDevice::kStudio, n));
		addStrip (device->getChannelOfKind (KpxControlRoomDevice::kPhones, 0));
		addStrip (device->getChannelOfKind (KpxControlRoomDevice::kControlRoom, 0));
	}
	for (int32 i = 0; i < 3; i++)
		areas[i] = makeArea (i);
	if (row)
		row->setFlag (UView::kLayoutSuspended, false);
	fitSizeLimits ();
}

void KpxControlRoomWindow::fitSizeLimits ()
{
	// The row as wide and high as its strips (nothing without strips).
	if (URowColumn* row = getStripRow ())
	{
		row->layout ();
		if (row->countChildren () > 0)
			row->sizeToFit (0, 0);
		else
			row->setFrame (URect (0, 0, 0, 0), false);
	}
	arrangeAreas ();
	sizeToContent ();
}

void KpxControlRoomWindow::arrangeAreas ()
{
	int32 x = areas[0] ? areas[0]->getFrame ().right : 0;
	auto place = [&x] (UView* view) {
		if (!view)
			return;
		URect frame (view->getFrame ());
		frame.moveTo (Point (x, 0));
		view->setFrame (frame, false);
		x = frame.right;
	};
	if (areas[0])
	{
		URect frame (areas[0]->getFrame ());
		frame.moveTo (Point (0, 0));
		areas[0]->setFrame (frame, false);
		x = frame.right;
	}
	place (getStripContainer ());
	place (areas[1]);
	place (areas[2]);
}

void KpxControlRoomWindow::sizeToContent ()
{
	UView* row = getStripContainer ();
	int32 width = row ? row->getFrame ().getWidth () : 0;
	int32 height = row ? row->getFrame ().getHeight () : 0;
	for (UView* area : areas)
		if (area)
		{
			width += area->getFrame ().getWidth ();
			height = std::max (height, area->getFrame ().getHeight ());
		}
	setSize (UPoint (width, height));
	setSizeLimits (URect (width, height, width, height));
}

bool KpxControlRoomWindow::storeViewState (FAttributes& attributes)
{
	const char8* keys[] = {"extended1", "extended2", "leftarea", "rightarea"};
	for (int32 i = 0; i < 4; i++)
		attributes.setInt (keys[i], sections[i] ? sections[i]->getValue () : 0);
	return true;
}

bool KpxControlRoomWindow::restoreViewState (FAttributes& attributes)
{
	const char8* keys[] = {"extended1", "extended2", "leftarea", "rightarea"};
	for (int32 i = 0; i < 4; i++)
	{
		int32 on = 0;
		if (sections[i] && attributes.getInt32 (keys[i], on))
			sections[i]->setValue (on != 0 ? 1 : 0);
	}
	rebuild ();
	return true;
}

void KpxControlRoomWindow::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (sender && sender == device && (!value || message != 1))
	{
		if (message == 2)
		{
			watchSections (false);
			device = nullptr;
			return;
		}
		if (!device->isEnabled ())
			closeWindow ();
		else
			rebuild ();
		return;
	}
	for (int32 i = 0; value && message == 1 && i < kSectionCount; i++)
		if (value == sections[i])
		{
			if (i == 5)
			{
				// The talkback switch only changes the left area.
				if (areas[0])
				{
					removeView (areas[0]);
					areas[0]->release ();
				}
				areas[0] = makeArea (0);
				arrangeAreas ();
				return;
			}
			UDesktop* desktop = UDesktop::instance ();
			if (desktop && desktop->isApplyingLayout ())
			{
				// The layout places the window itself.
				rebuild ();
				break;
			}
			// The window keeps its bottom edge while it changes height,
			// drawn once when it is done.
			UWindow* own = getOwnWindow ();
			const bool collect = own && !own->isCollectingUpdates ();
			if (collect)
				own->collectUpdates (true);
			UPoint size, position;
			getSize (size);
			getPosition (position);
			rebuild ();
			UPoint after;
			getSize (after);
			if (after.y != size.y)
			{
				int32 y = std::max (0, position.y + size.y - after.y);
				const int32 desktopHeight = controlRoomDesktopHeight (desktop);
				if (desktopHeight > 0 && y >= desktopHeight)
					y = desktopHeight - after.y;
				if (y != position.y)
					setPosition (UPoint (position.x, y));
			}
			if (collect)
				own->collectUpdates (false);
			if (own)
				own->redraw ();
			break;
		}
	PMixerWindow::updateFrom (sender, message);
}

namespace
{
/** The context menu's section commands: command, title, the section value
 * that checks it (its index), and whether it is checked while the value is
 * not 1 instead of while it is on. */
struct SectionMenuEntry
{
	const char8* command;
	const char8* title;
	int32 section;
	bool checkedWhileNotOne;
};
constexpr SectionMenuEntry kSectionMenu[] = {
    {"Section: Routing", "Show Routing View", 1, false},
    {"Section: Extended", "Show Extended View", 0, false},
    {nullptr, nullptr, -1, false},
    {"Section: Show Left Strip", "Show Left Strip", 2, false},
    {"Section: Show Right Strip", "Show Right Strip", 3, false},
    {nullptr, nullptr, -1, false},
    {"Views: Meter", "Show Meters", 4, true},
};
constexpr int32 kShowMetersSection = 4;
} // namespace

int32 KpxControlRoomWindow::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("ContextMenu"))
		return PMixerWindow::handleMessage (message);
	auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
	if (!menu)
		return PMixerWindow::handleMessage (message);
	PMixerWindow::handleMessage (message);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	auto* sub = new UMenu (getTranslatedLiteral ("Window"));
	menu->appendItem (sub);
	const bool extendedShown = sections[0] && sections[0]->getValue () != 0;
	for (const SectionMenuEntry& entry : kSectionMenu)
	{
		if (!entry.command)
		{
			sub->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			continue;
		}
		UMenuItem* item = sub->appendCommandItem ("Control Room", entry.command, getTranslatedLiteral (entry.title));
		if (!item)
			continue;
		UValue* value = sections[entry.section];
		item->setChecked (value && (entry.checkedWhileNotOne ? value->getValue () != 1 : value->getValue () != 0));
		if (entry.section == kShowMetersSection)
			item->setEnabled (extendedShown);
	}
	// A click on a strip: its channel answers first.
	for (auto* where = FCast<UView> (message->getCmObject ("Where")); where; where = where->getParent ())
		if (auto* strip = dynamic_cast<PChannelStrip*> (where))
		{
			if (PDeviceNode* channel = strip->getChannel (); channel && channel->handleMessage (message) == 1)
				return 1;
			break;
		}
	// The device adds its studio-send items.
	if (!device)
		return 1;
	message->setInt ("loopfix", 1);
	return device->handleMessage (message);
}

int32 KpxControlRoomWindow::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Before Close") || message->hasId ("ContextMenu"))
		return 1;
	if (message->hasId ("Interpret") && device && device->handleMessage (message) == 1)
		return 1;
	return handleMessage (message);
}

//------------------------------------------------------------------------
// KpxControlRoomWindowController
//------------------------------------------------------------------------

tresult KpxControlRoomWindowController::queryInterface (const TUID _iid, void** obj)
{
	if (IViewStorage::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IViewStorage*> (this);
		return kResultOk;
	}
	return FController::queryInterface (_iid, obj);
}

int32 KpxControlRoomWindowController::handleControllerMessage (FMessage* message)
{
	// The window's base view offers what it does not take to its controller
	// (while it is not its window's controller too): a message coming back
	// while the window handles it gets 0 instead of going round again.
	return window ? controlRoomForwardOnce (busy, [&] { return window->handleControllerMessage (message); }) : 0;
}

void KpxControlRoomWindowController::saveViewState (UView*, FAttributes& attributes)
{
	if (window)
		window->storeViewState (attributes);
}

void KpxControlRoomWindowController::restoreViewState (UView*, FAttributes& attributes)
{
	if (window)
		window->restoreViewState (attributes);
}

//------------------------------------------------------------------------
// KpxControlRoomOverview
//------------------------------------------------------------------------

/** The overview's controller: values, features and named objects come from
 * the device, messages go to the overview. It keeps no view state: the
 * overview's attributes are its window's already (a view storage that
 * stored them would be asked again from there). */
class ForwardingController : public FController
{
public:
	ForwardingController (KpxControlRoomDevice* device, KpxControlRoomOverview* overview)
	: device (device), overview (overview)
	{
	}
	UValue* findValue (const char8* name) override { return device ? device->getValueByPath (name) : nullptr; }
	bool testCondition (const char8* name) override { return device && device->queryFeature (name); }
	FUnknown* getObject (const char8* name) override
	{
		return device ? static_cast<IController*> (device)->getObject (name) : nullptr;
	}
	/** The overview's own messages; one that comes back while the overview
	 * handles it (its base view offers it here) answers 0. */
	int32 handleControllerMessage (FMessage* message) override
	{
		return overview ? controlRoomForwardOnce (busy, [&] { return overview->handleMessage (message); }) : 0;
	}

	KpxControlRoomDevice* device;
	KpxControlRoomOverview* overview; ///< borrowed; told when it goes
	bool busy = false;
};

KpxControlRoomOverview::KpxControlRoomOverview (KpxControlRoomDevice* theDevice)
: UBaseView (URect (0, 0, 100, 100), 0x21F0, getTranslatedLiteral ("Control Room Overview")),
  device (theDevice),
  forward (new ForwardingController (theDevice, this))
{
	setController (forward);
	if (device)
		device->addDependent (this);
	rebuildContent ();
}

KpxControlRoomOverview::KpxControlRoomOverview (const KpxControlRoomOverview& other)
: UBaseView (other), device (other.device), forward (new ForwardingController (other.device, this))
{
	// The base copy took the original's controller: the copy's content and
	// messages are its own, so they go on working once the original goes.
	setController (forward);
	if (device)
		device->addDependent (this);
	rebuildContent ();
}

KpxControlRoomOverview::~KpxControlRoomOverview ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (device)
	{
		device->forgetView (this);
		device->removeDependent (this);
	}
	if (content)
	{
		removeView (content);
		content->release ();
	}
	forward->device = nullptr;
	forward->overview = nullptr;
	forward->release ();
}

void KpxControlRoomOverview::rebuildContent ()
{
	// Drawn once when done.
	UWindow* own = getOwnWindow ();
	const bool collect = own && !own->isCollectingUpdates ();
	if (collect)
		own->collectUpdates (true);
	if (content)
	{
		removeView (content);
		content->release ();
		content = nullptr;
	}
	content = UIWizard::current ().createTemplateView ("KpxControlRoomOverview", forward);
	if (content)
	{
		addView (content);
		UPoint size (content->getFrame ().getWidth (), content->getFrame ().getHeight ());
		setSize (size);
	}
	if (collect)
		own->collectUpdates (false);
	if (own)
		own->redraw ();
}

void KpxControlRoomOverview::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == device)
	{
		if (message == 2)
		{
			device = nullptr;
			forward->device = nullptr;
		}
		else if (FMessenger* messenger = FMessenger::instance ())
			// A burst of device changes leads to one rebuild, from the main loop.
			messenger->post (static_cast<CmObject*> (this), new FMessage (kUpdateContent), true);
		else
			rebuildContent ();
		return;
	}
	UBaseView::updateFrom (sender, message);
}

int32 KpxControlRoomOverview::handleMessage (FMessage* message)
{
	if (message && message->hasId (kUpdateContent))
	{
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->removeMessages (static_cast<CmObject*> (this));
		rebuildContent ();
		return 1;
	}
	return UBaseView::handleMessage (message);
}
