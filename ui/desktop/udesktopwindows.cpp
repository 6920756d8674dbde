// The desktop's window look-ups, mouse tracking, native modal loops, the
// monitors and screen rectangles, files dropped on the desktop and its face
// for components (IDesktop3).
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "storage/fnpath.h"
#include "ui/app/uapplication.h"
#include "ui/desktop/screengeometry.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindowfilters.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/platform/cocoawindow.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformservices.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/windowmanager/uwindowfactory.h"

#include <algorithm>
#include <vector>

tresult UDesktop::queryInterface (const TUID _iid, void** obj)
{
	if (IDesktop::iid.equals (_iid) || IDesktop2::iid.equals (_iid) || IDesktop3::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDesktop3*> (this);
		return kResultOk;
	}
	return UWindow::queryInterface (_iid, obj);
}

IDesktop3* getDesktop ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return nullptr;
	desktop->addRef ();
	return desktop;
}

namespace
{

// Components reach the desktop by any of its three IDs.
FUnknown* createDesktopFace ()
{
	return getDesktop ();
}
MetaClass desktopRecord (nullptr, createDesktopFace, IDesktop::iid.toTUID (), nullptr, 0);
MetaClass desktop2Record (nullptr, createDesktopFace, IDesktop2::iid.toTUID (), nullptr, 0);
MetaClass desktop3Record (nullptr, createDesktopFace, IDesktop3::iid.toTUID (), nullptr, 0);

} // namespace

//------------------------------------------------------------------------
// Look-ups
//------------------------------------------------------------------------

UWindow* UDesktop::findWindow (const CmObjectFilter& filter) const
{
	for (int32 i = 0; i < countWindows (); i++)
		if (filter.matches (getWindowAt (i)))
			return getWindowAt (i);
	return nullptr;
}

bool UDesktop::isFrontmostOfType (UWindow* window) const
{
	return window && findWindow (UWindowTypeFilter (window->getWindowType ())) == window;
}

UWindow* UDesktop::findWindowByControllerClass (const char8* className) const
{
	return findWindow (UControllerIdFilter (className));
}

UWindow* UDesktop::findWindowByTitle (const char16* title) const
{
	return title ? findWindow (UViewTitleFilter (title)) : nullptr;
}

UWindow* UDesktop::findWindowByController (FUnknown* controller) const
{
	return findWindow (UWindowControllerFilter (controller));
}

UWindow* UDesktop::findWindowByModel (const char8* className, FUnknown* model) const
{
	UWindowClassFilter byClass (className);
	UWindowModelFilter byModel ("Model", model, model != nullptr);
	return findWindow (UBothFilter (byClass, byModel));
}

UWindow* UDesktop::findWindowByModels (const char8* className, FUnknown* models) const
{
	UWindowClassFilter byClass (className);
	UWindowModelFilter byModel ("Models", models, models != nullptr);
	return findWindow (UBothFilter (byClass, byModel));
}

UWindow* UDesktop::findWindowByDefaultIdAndModel (const char8* id, FUnknown* model) const
{
	UWindowDefaultIdFilter byId (id);
	UWindowModelFilter byModel ("Model", model, model != nullptr);
	return findWindow (UBothFilter (byId, byModel));
}

bool UDesktop::collectWindows (const CmObjectFilter& filter, CmContainer& out) const
{
	bool any = false;
	for (int32 i = 0; i < countWindows (); i++)
		if (filter.matches (getWindowAt (i)))
			any = out.add (getWindowAt (i)) || any;
	return any;
}

bool UDesktop::collectWindowsByControllerClass (const char8* className, CmContainer& out) const
{
	return collectWindows (UControllerIdFilter (className), out);
}

bool UDesktop::collectWindowsOfClass (const char8* className, CmContainer& out) const
{
	return collectWindows (UWindowClassFilter (className), out);
}

bool UDesktop::collectWindowsByModel (const char8* className, CmContainer& out, FUnknown* model) const
{
	if (!model)
		return false;
	UWindowClassFilter byClass (className);
	UWindowModelFilter byModel ("Model", model, true);
	return collectWindows (UBothFilter (byClass, byModel), out);
}

bool UDesktop::collectWindowsByModels (const char8* className, CmContainer& out, FUnknown* models) const
{
	if (!models)
		return false;
	UWindowClassFilter byClass (className);
	UWindowModelFilter byModel ("Models", models, true);
	return collectWindows (UBothFilter (byClass, byModel), out);
}

bool UDesktop::closeWindows (const CmObjectFilter& filter)
{
	bool closed = false;
	for (int32 attempt = 0; attempt < 1000; attempt++)
	{
		UWindow* window = findWindow (filter);
		if (!window)
			break;
		auto keep = IPtr<UWindow>::share (window);
		window->doClose ();
		if (containsWindow (window) && window->isClosing ())
			windows->removeObject (window);
		closed = true;
	}
	return closed;
}

bool UDesktop::placeClearOf (const Rect& area, Rect& frame)
{
	// The dialog's decorations lie outside its frame, the title bar above
	// (the frame may also stand for the window's outer place while the
	// window manager shifts the content down by as much): the margin
	// leaves both free.
	constexpr int32 kGap = 8;
	constexpr int32 kTitleBar = 32;
	Rect covered (area);
	covered.top -= kTitleBar;
	covered.bottom += kTitleBar;
	if (!frame.intersects (covered))
		return false;
	Rect screen (getMainWorkArea ());
	getMonitorRect (getMonitorAt (Point ((area.left + area.right) / 2, (area.top + area.bottom) / 2)), true, screen);
	int32 top = covered.bottom + kGap;
	if (top + frame.getHeight () > screen.bottom)
		top = covered.top - kGap - frame.getHeight ();
	if (top < screen.top)
		return false; // no room beside the dialog: it stays where it was
	frame.moveTo (Point (frame.left, top));
	return true;
}

bool UDesktop::moveMessagesClearOf (const UWindow& dialog)
{
	const Rect area (dialog.getFrame ());
	bool moved = false;
	for (int32 i = 0; i < countWindows (); i++)
	{
		UWindow* message = getWindowAt (i);
		if (!message || message == &dialog || !message->hasAttribute (kMessagePopupAttribute))
			continue;
		// A message of a window is stacked with that window: the dialog
		// or window opening over its owner lies above it, and the message
		// stays in its band.
		if (message->getOwnerWindow ())
			continue;
		Rect frame (message->getFrame ());
		if (!placeClearOf (area, frame))
			continue;
		message->setPosition (UPoint (frame.left, frame.top));
		moved = true;
	}
	return moved;
}

void UDesktop::moveOwnedMessages (const UWindow& owner)
{
	const Rect now (owner.getFrame ());
	if (now.isEmpty ())
		return;
	for (int32 i = 0; i < countWindows (); i++)
	{
		UWindow* message = getWindowAt (i);
		if (!message || message->getOwnerWindow () != &owner || !message->hasAttribute (kMessagePopupAttribute) ||
		    !message->hasAttribute (kMessageGapRightAttribute))
			continue;
		auto gap = [message] (const char8* key) {
			const auto* entry = message->findAttribute (key);
			return entry ? int32 (entry->getInt ()) : 0;
		};
		const Rect frame (message->getFrame ());
		const UPoint place (now.right - gap (kMessageGapRightAttribute) - frame.getWidth (),
		                    now.top + gap (kMessageGapTopAttribute));
		if (place.x != frame.left || place.y != frame.top)
			message->setPosition (place);
	}
}

bool UDesktop::placeBelowToolRows (Rect& frame)
{
	constexpr int32 kGap = 8;
	UView* end = toolRowsEnd.get ();
	UWindow* main = end ? end->getWindow () : nullptr;
	if (!main || !main->isShown () || !end->isVisible ())
		return false;
	UPoint corner;
	end->frameToScreen (corner);
	const URect& mainFrame = main->getFrame ();
	const Rect rows (mainFrame.left, mainFrame.top, mainFrame.right, corner.y);
	if (rows.isEmpty () || !frame.intersects (rows))
		return false;
	Rect screen (getMainWorkArea ());
	getMonitorRect (getMonitorAt (Point ((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)), true, screen);
	const int32 top = int32 (rows.bottom + kGap);
	if (top + frame.getHeight () > screen.bottom)
		return false;
	frame.moveTo (Point (frame.left, top));
	return true;
}

bool UDesktop::placeInBand (const Rect& band, Rect& frame)
{
	if (band.isEmpty ())
		return false;
	Rect screen (getMainWorkArea ());
	getMonitorRect (getMonitorAt (Point ((band.left + band.right) / 2, (band.top + band.bottom) / 2)), true, screen);
	if (frame.getWidth () > std::min (band.right, screen.right) - std::max (band.left, screen.left))
		return false;
	const int32 left = int32 (std::min (band.right, screen.right) - frame.getWidth ());
	int32 top = int32 (band.top + (band.getHeight () - frame.getHeight ()) / 2);
	top = std::max (std::min (top, int32 (screen.bottom - frame.getHeight ())), int32 (screen.top));
	frame.moveTo (Point (left, top));
	return true;
}

bool UDesktop::moveMessagesInto (const Rect& band)
{
	bool moved = false;
	for (int32 i = 0; i < countWindows (); i++)
	{
		UWindow* message = getWindowAt (i);
		if (!message || !message->hasAttribute (kMessagePopupAttribute))
			continue;
		Rect frame (message->getFrame ());
		if (!placeInBand (band, frame))
			continue;
		message->setPosition (UPoint (frame.left, frame.top));
		moved = true;
	}
	return moved;
}

UMessageBandScope::UMessageBandScope (const Rect& band, UWindow* owner)
{
	if (UDesktop* desktop = UDesktop::instance ())
	{
		before = desktop->getMessageBand ();
		ownerBefore = desktop->getMessageBandOwner ();
		desktop->setMessageBand (band);
		desktop->setMessageBandOwner (owner);
	}
}

UMessageBandScope::~UMessageBandScope ()
{
	if (UDesktop* desktop = UDesktop::instance ())
	{
		desktop->setMessageBand (before);
		desktop->setMessageBandOwner (ownerBefore);
	}
}

namespace
{

struct ViewClassFilter : UViewFilter
{
	explicit ViewClassFilter (const char8* className) : className (className) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override { return className && view->isTypeOf (className); }
	const char8* className;
};

} // namespace

void UDesktop::collectViewsOfClass (const char8* className, CmContainer& out, bool deep) const
{
	ViewClassFilter filter (className);
	for (int32 i = 0; i < countWindows (); i++)
		getWindowAt (i)->collectViews (&filter, out, deep);
}

int32 UDesktop::handleMessage (FMessage* message)
{
	std::vector<IPtr<UWindow>> listed;
	for (int32 i = 0; i < countWindows (); i++)
		listed.push_back (IPtr<UWindow>::share (getWindowAt (i)));
	bool redraw = message->hasId ("redrawWindow");
	for (auto& window : listed)
		if (redraw)
			window->redraw ();
		else if (containsWindow (window.get ()))
			window->handleMessage (message);
	return 1;
}

IWindow* UDesktop::getFrontDocumentWindow ()
{
	UWindow* window = findWindowByType (kDocumentWindow);
	return window ? static_cast<IWindow*> (window) : nullptr;
}

IWindow* UDesktop::getFrontPanelWindow ()
{
	UWindow* window = findWindowByType (kFloatingWindow);
	return window ? static_cast<IWindow*> (window) : nullptr;
}

//------------------------------------------------------------------------
// Tracking and native modal loops
//------------------------------------------------------------------------

void UDesktop::setTrackingWindow (UWindow* window)
{
	if (window == captureWindow || (window && window->getWindowType () == kRenderWindow))
		return;
	if (captureWindow && captureWindow->getPlatformWindow ())
		captureWindow->getPlatformWindow ()->captureChanged (false);
	captureWindow = window;
	if (window && window->getPlatformWindow ())
		window->getPlatformWindow ()->captureChanged (true);
	// The mouse leaves the mouse window as far as it knows.
	if (mouseWindow && mouseWindow != window)
	{
		auto keep = IPtr<UWindow>::share (mouseWindow);
		const int32 origin[2] = {0, 0};
		mouseWindow->handleMouseEvent (UWindow::kMouseLeft, origin, 0, 0);
	}
}

void UDesktop::setNativeModal (bool enter)
{
	nativeModalCount += enter ? 1 : -1;
}

//------------------------------------------------------------------------
// Monitors and screen rectangles
//------------------------------------------------------------------------

int32 UDesktop::getMainMonitor () const
{
	IPlatformInfo* info = getPlatformInfo ();
	return info ? info->getMainDisplay () : 0;
}

int32 UDesktop::getMonitorAt (const Point& point) const
{
	std::vector<Rect> monitors;
	Rect rect;
	for (int32 i = 0; i < countMonitors (); i++)
		monitors.push_back (getMonitorRect (i, false, rect) ? rect : Rect ());
	if (monitors.empty ())
		monitors.push_back (getFrame ());
	return ScreenGeometry::indexAt (monitors, point);
}

void UDesktop::updateScreenRect ()
{
	IPlatformInfo* info = getPlatformInfo ();
	Rect bounds;
	if (!info || !info->getDisplaysBounds (bounds))
		return;
	frame = URect (bounds.left, bounds.top, bounds.right, bounds.bottom);
	client = URect (0, 0, bounds.getWidth (), bounds.getHeight ());
}

const Rect& UDesktop::getMainWorkArea ()
{
	IPlatformInfo* info = getPlatformInfo ();
	Rect area;
	if (info && info->getMainWorkArea (area))
		mainWorkArea = area;
	else
		mainWorkArea = getFrame ();
	return mainWorkArea;
}

const Rect& UDesktop::getDefaultWindowArea ()
{
	defaultWindowArea = getMainWorkArea ();
	Rect work;
	if (countMonitors () > 1 && getMonitorRect (getMainMonitor (), true, work))
		defaultWindowArea = ScreenGeometry::clipToWorkArea (defaultWindowArea, work);
	return defaultWindowArea;
}

bool UDesktop::moveRectOntoMonitor (const Point& point, Rect& rect, int32 margin) const
{
	int32 index = getMonitorAt (point);
	if (index < 0)
		return false;
	Rect monitor;
	if (!getMonitorRect (index, false, monitor))
		monitor = getFrame ();
	Rect area = monitor;
	rect.moveInside (area.inset (margin));
	return true;
}

void UDesktop::centerRect (Rect& rect)
{
	if (mainWindow)
	{
		rect.centerIn (mainWindow->getFrame ());
		return;
	}
	if (countMonitors () > 1)
	{
		Point mouse;
		int32 index = getScreenMousePosition (mouse) ? getMonitorAt (mouse) : -1;
		if (index < 0)
			index = getMainMonitor ();
		Rect monitor;
		if (getMonitorRect (index, false, monitor))
		{
			rect.centerIn (monitor);
			return;
		}
	}
	rect.centerIn (getMainWorkArea ());
}

UBitmap* UDesktop::grabScreen (const Rect& area) const
{
	return PlatformServices::grabScreen (area);
}

namespace
{

/** Lays the part of a surface (device pixels at that scale, lying at
 * onScreen) within clip over the target, whose top-left pixel is the
 * screen point corner, at that opacity, source over. */
void laySurface (UBitmap* target, const Point& corner, Graphics::IBitmap* surface, int32 scale, const Rect& onScreen,
                 const Rect& clip, float opacity)
{
	Rect shown;
	if (!surface || opacity <= 0.0f || !onScreen.intersect (clip, shown) || shown.isEmpty ())
		return;
	auto pixels = IPtr<UBitmap>::adopt (new UBitmap (surface));
	pixels->setOpacity (std::min (opacity, 1.0f));
	target->copyFrom (pixels.get (),
	                  URect ((shown.left - onScreen.left) * scale, (shown.top - onScreen.top) * scale,
	                         (shown.right - onScreen.left) * scale, (shown.bottom - onScreen.top) * scale),
	                  URect (shown.left - corner.x, shown.top - corner.y, shown.right - corner.x, shown.bottom - corner.y),
	                  UBitmap::kNormal);
}

} // namespace

UBitmap* UDesktop::captureScreen (const Rect& area) const
{
	if (area.isEmpty ())
		return nullptr;
	auto image = IPtr<UBitmap>::adopt (new UBitmap (UPoint (area.getWidth (), area.getHeight ()), 0));
	if (!image->isValid ())
		return nullptr;
	const Point areaCorner (area.left, area.top);
	// Back to front as the screen stacks them, not as the list holds them
	// (the last activated first): a floating panel stays over its owner on
	// the screen when the owner is activated after it, and the list's order
	// laid the owner over the panel, which went missing from the picture.
	const std::vector<UWindow*> stacked = screenOrder ();
	for (auto at = stacked.rbegin (); at != stacked.rend (); ++at)
	{
		UWindow* window = *at;
		const int32 type = window->getWindowType ();
		if (!window->isOpen () || type == kOverlayWindow || type == kRenderWindow)
			continue;
		CocoaBaseWindow* platform = CocoaBaseWindow::of (window->getPlatformWindow ());
		Graphics::IBitmap* surface = platform ? platform->getBackingSurface () : nullptr;
		// A window made fully transparent is not seen at all.
		const float opacity = platform ? std::clamp (platform->getAlpha (), 0.0f, 1.0f) : 0.0f;
		if (!surface || opacity <= 0.0f)
			continue;
		// The content's place on the screen and its part in the area.
		UPoint origin;
		window->localToScreen (origin);
		const Point& size = platform->getContentSize ();
		Rect content (origin.x, origin.y, origin.x + size.x, origin.y + size.y);
		Rect common;
		if (!content.intersect (area, common) || common.isEmpty ())
			continue;
		const URect into (common.left - area.left, common.top - area.top, common.right - area.left,
		                  common.bottom - area.top);
		// A window seen through (its opacity below 1) is put together on its
		// own, then laid over what lies behind it at that opacity, as the
		// screen shows it; an opaque one goes straight into the image.
		IPtr<UBitmap> seenThrough;
		UBitmap* target = image.get ();
		Point corner = areaCorner;
		if (opacity < 1.0f)
		{
			seenThrough = IPtr<UBitmap>::adopt (new UBitmap (UPoint (into.getWidth (), into.getHeight ()), 0));
			if (!seenThrough->isValid ())
				continue;
			target = seenThrough.get ();
			corner = Point (common.left, common.top);
		}
		// The window's background first, as the platform paints it under
		// the surface: what its views leave undrawn shows that, never the
		// window behind (a dialog's empty parts showed the main window).
		if (const UBrush* brush = window->getBackground (); brush && brush->getColor ().alpha > 0)
		{
			auto fill = IPtr<UBitmap>::adopt (new UBitmap (UPoint (into.getWidth (), into.getHeight ()), 0));
			if (fill->isValid () && fill->colorize (brush->getColor (), 0))
				target->copyFrom (fill.get (), URect (0, 0, into.getWidth (), into.getHeight ()),
				                  URect (common.left - corner.x, common.top - corner.y, common.right - corner.x,
				                         common.bottom - corner.y),
				                  UBitmap::kNormal);
		}
		laySurface (target, corner, surface, platform->getBackingScale (), content, common, 1.0f);
		// Overlay windows over it (drop markers, rubber bands), each at its
		// place on the screen and its own opacity, as the platform
		// composites them into their host.
		for (int32 j = countWindows () - 1; j >= 0; j--)
		{
			UWindow* each = getWindowAt (j);
			CocoaBaseWindow* overlay =
			    each->getWindowType () == kOverlayWindow ? CocoaBaseWindow::of (each->getPlatformWindow ()) : nullptr;
			if (!overlay || !overlay->isShown () || overlay->getCompositeHost () != platform)
				continue;
			UPoint place;
			each->localToScreen (place);
			const Point& overlaySize = overlay->getContentSize ();
			laySurface (target, corner, overlay->getBackingSurface (), overlay->getBackingScale (),
			            Rect (place.x, place.y, place.x + overlaySize.x, place.y + overlaySize.y), common,
			            overlay->getAlpha ());
		}
		// The layers of its overlay views (the play cursor) over both, at
		// their places in the content, as the platform paints them.
		for (CocoaBaseWindow* each : platform->getOverlays ())
		{
			auto* layer = FCast<CocoaOverlayViewLayer> (each);
			if (!layer || !layer->isShown ())
				continue;
			const Point place = platform->overlayOrigin (layer);
			const Point& layerSize = layer->getContentSize ();
			laySurface (target, corner, layer->getBackingSurface (), layer->getBackingScale (),
			            Rect (origin.x + place.x, origin.y + place.y, origin.x + place.x + layerSize.x,
			                  origin.y + place.y + layerSize.y),
			            common, 1.0f);
		}
		if (seenThrough)
		{
			seenThrough->setOpacity (opacity);
			image->copyFrom (seenThrough.get (), URect (0, 0, into.getWidth (), into.getHeight ()), into,
			                 UBitmap::kNormal);
		}
	}
	return image.detach ();
}

UScreen* UDesktop::createScreen ()
{
	return new UScreen (this);
}

//------------------------------------------------------------------------
// Files dropped on the desktop
//------------------------------------------------------------------------

namespace
{

/** Asks the application path by path; with open, opens every path and
 * answers whether one opened, else answers at the first it can open. */
bool offerPaths (UDragPack* pack, bool open)
{
	UApplication* application = UApplication::getCurrent ();
	IDataSource* data = pack ? pack->getData () : nullptr;
	if (!application || !data || !data->hasPaths ())
		return false;
	bool any = false;
	for (int32 i = 0, n = data->countPaths (); i < n; i++)
	{
		FPath* path = data->getPath (i);
		if (!path)
			continue;
		String text;
		path->getFullPath (text);
		FNPath native (text.text16 (), path->getKind ());
		if (!open)
		{
			if (application->canOpenDocument (native))
				return true;
			continue;
		}
		any = application->openDocument (path) || any;
	}
	return any;
}

} // namespace

bool UDesktop::onDragOver (const UPoint& where, UDragPack* pack)
{
	return offerPaths (pack, false);
}

bool UDesktop::onDrop (const UPoint& where, UDragPack* pack)
{
	if (!offerPaths (pack, true))
	{
		if (pack)
			pack->setDropResult (0);
		return false;
	}
	if (pack)
		pack->setDropResult (2);
	return true;
}
