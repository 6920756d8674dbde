#include "platform/linux/desktop/desktopwindow.h"
#include "platform/linux/desktop/common/modalsessions.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/common/nativecolor.h"
#include "platform/linux/desktop/common/tipplace.h"
#include "platform/linux/desktop/common/updaterects.h"
#include "platform/linux/desktop/common/windowfit.h"
#include "platform/linux/desktop/desktopmenu.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/dropsupport.h"
#include "platform/linux/desktop/viewanimation.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iplatformeventhandler.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

DEFINE_ABSTRACT_FCLASS (DesktopWindow, &CocoaWindow::metaClass, 0);

namespace
{

std::vector<DesktopWindow*>& allWindows ()
{
	static std::vector<DesktopWindow*> windows;
	return windows;
}

// The tooltip's owner goes: its tip with it (below, DesktopTip).
void hideTipOf (const DesktopWindow* window);
// The tooltip's owner drew: a tip waiting for that shows.
void tipOwnerDrawn (const DesktopWindow* window);

CocoaEventHandler& eventHandler ()
{
	return CocoaEventHandler::instance ();
}

// The work areas of the monitors (whole: the monitors themselves), in
// framework coordinates.
std::vector<Rect> workAreas (bool whole)
{
	std::vector<Rect> areas;
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	int32 n = display ? gdk_display_get_n_monitors (display) : 0;
	for (int32 i = 0; i < n; i++)
	{
		GdkMonitor* monitor = gdk_display_get_monitor (display, i);
		GdkRectangle area;
		if (whole)
			gdk_monitor_get_geometry (monitor, &area);
		else
			gdk_monitor_get_workarea (monitor, &area);
		Point origin = DesktopPlatform::rootToScreen (Point (area.x, area.y));
		areas.push_back (Rect (origin.x, origin.y, origin.x + area.width, origin.y + area.height));
	}
	return areas;
}

// The decorations the window manager put round windows framed alike (by
// decorationKey), learnt from the first of them it framed.
std::map<uint32, Rect>& learntDecorations ()
{
	static std::map<uint32, Rect> decorations;
	return decorations;
}

template <typename T>
void keepWhile (DesktopWindow* window, T&& body)
{
	// A handler may close the window: both stay alive until it returns.
	auto keep = IPtr<DesktopWindow>::share (window);
	body ();
}

gboolean onDraw (GtkWidget*, cairo_t* context, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("draw", [&] { keepWhile (window, [&] { window->drawContent (context); }); });
	return TRUE;
}

gboolean onButtonEvent (GtkWidget*, GdkEvent* event, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	// While a modal window runs, input of windows that are not its own is dropped.
	if (!DesktopWindow::acceptsInput (window))
		return TRUE;
	return guardCallback ("button", (gboolean)FALSE, [&] {
		gboolean taken = FALSE;
		keepWhile (window, [&] { taken = window->onButton (event); });
		return taken;
	});
}

gboolean onMotionEvent (GtkWidget*, GdkEvent* event, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	// While a modal window runs, input of windows that are not its own is dropped.
	if (!DesktopWindow::acceptsInput (window))
		return TRUE;
	return guardCallback ("motion", (gboolean)FALSE, [&] {
		gboolean taken = FALSE;
		keepWhile (window, [&] { taken = window->onMotion (event); });
		return taken;
	});
}

gboolean onCrossingEvent (GtkWidget*, GdkEvent* event, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	// While a modal window runs, input of windows that are not its own is dropped.
	if (!DesktopWindow::acceptsInput (window))
		return TRUE;
	return guardCallback ("crossing", (gboolean)FALSE, [&] {
		gboolean taken = FALSE;
		keepWhile (window, [&] { taken = window->onCrossing (event); });
		return taken;
	});
}

gboolean onScrollEvent (GtkWidget*, GdkEvent* event, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	// While a modal window runs, input of windows that are not its own is dropped.
	if (!DesktopWindow::acceptsInput (window))
		return TRUE;
	return guardCallback ("wheel", (gboolean)FALSE, [&] {
		gboolean taken = FALSE;
		keepWhile (window, [&] { taken = window->onScroll (event); });
		return taken;
	});
}

gboolean onKeyEvent (GtkWidget*, GdkEvent* event, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	// While a modal window runs, input of windows that are not its own is dropped.
	if (!DesktopWindow::acceptsInput (window))
		return TRUE;
	// A key pressed puts the window's tooltip away (and one still waiting).
	if (event->type == GDK_KEY_PRESS)
		hideTipOf (window);
	return guardCallback ("key", (gboolean)FALSE, [&] {
		gboolean taken = FALSE;
		keepWhile (window, [&] { taken = window->onKey (event); });
		return taken;
	});
}

// Runs the step on the window from an idle call of high priority, if the
// window is still there then.
void laterOnWindow (DesktopWindow* window, const char* what, void (*step) (DesktopWindow*))
{
	struct Later
	{
		DesktopWindow* window;
		const char* what;
		void (*step) (DesktopWindow*);
	};
	g_idle_add_full (G_PRIORITY_HIGH_IDLE, [] (gpointer data) -> gboolean {
		auto* later = static_cast<Later*> (data);
		guardCallback (later->what, [later] {
			for (DesktopWindow* w : DesktopWindow::getAll ())
				if (w == later->window)
					keepWhile (w, [w, later] { later->step (w); });
		});
		return G_SOURCE_REMOVE;
	}, new Later {window, what, step}, [] (gpointer data) { delete static_cast<Later*> (data); });
}

gboolean onConfigure (GtkWidget*, GdkEvent*, gpointer data)
{
	// The frame is read once GTK has placed the content as well.
	laterOnWindow (static_cast<DesktopWindow*> (data), "configure", [] (DesktopWindow* w) { w->syncFrame (); });
	return FALSE;
}

void onSizeAllocate (GtkWidget*, GdkRectangle*, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("size", [&] { keepWhile (window, [&] { window->syncFrame (); }); });
}

gboolean onWindowState (GtkWidget*, GdkEventWindowState* event, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("window state", [&] {
		UWindow* framework = window->getWindow ();
		if (!framework)
			return;
		auto keep = IPtr<UWindow>::share (framework);
		GdkWindowState state = event->new_window_state;
		int32 value = (state & GDK_WINDOW_STATE_ICONIFIED) ? UWindow::kMinimized
		              : (state & GDK_WINDOW_STATE_MAXIMIZED) ? UWindow::kMaximized
		                                                     : UWindow::kNormal;
		framework->applyWindowState (value);
	});
	return FALSE;
}

gboolean onDelete (GtkWidget*, GdkEvent*, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("close", [&] {
		UWindow* framework = window->getWindow ();
		if (!framework)
			return;
		auto keepWindow = IPtr<UWindow>::share (framework);
		keepWhile (window, [&] { framework->requestClose (); });
	});
	return TRUE; // the framework closes the window, never GTK
}

void onActiveChanged (GObject*, GParamSpec*, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("activation", [&] {
		eventHandler ().windowFocusChanged ();
		UWindow* framework = window->getWindow ();
		GtkWidget* widget = window->getWidget ();
		if (!framework || !widget)
			return;
		auto keep = IPtr<UWindow>::share (framework);
		UDesktop* desktop = UDesktop::instance ();
		if (gtk_window_is_active (GTK_WINDOW (widget)))
		{
			if (desktop)
				desktop->bringToFront (framework);
			if (!desktop || desktop->getActiveWindow () != framework)
				framework->activate (true);
		}
		// A popup of ours over the window holds the keyboard grab: the
		// window stays the active one (settleActivation follows it up).
		else if (!DesktopMenu::popsUpOver (window))
			framework->activate (false);
	});
}

constexpr const char* kNativeChildRectKey = "vd-native-child-rect";

// Where a native widget over the content lies: the rectangle it was placed
// at, in the content's coordinates.
gboolean onNativeChildPosition (GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer)
{
	auto* rect = static_cast<Rect*> (g_object_get_data (G_OBJECT (child), kNativeChildRectKey));
	if (!rect)
		return FALSE;
	allocation->x = rect->left;
	allocation->y = rect->top;
	allocation->width = std::max (1, rect->getWidth ());
	allocation->height = std::max (1, rect->getHeight ());
	return TRUE;
}

void onRealize (GtkWidget*, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("realize", [&] { window->setCursor (DesktopServices::getCurrentCursor ()); });
}

// A framed window's decorations from its style flags (data): the border
// always, the title bar, resize handles and the window menu and buttons the
// flags name.
void onRealizeDecorations (GtkWidget* widget, gpointer data)
{
	const uint32 style = GPOINTER_TO_UINT (data);
	GdkWindow* gdk = gtk_widget_get_window (widget);
	if (!gdk)
		return;
	int decorations = GDK_DECOR_BORDER;
	if (style & UWindow::kTitle)
		decorations |= GDK_DECOR_TITLE;
	if (style & (UWindow::kTitle | UWindow::kMenu))
		decorations |= GDK_DECOR_MENU;
	if (style & UWindow::kSizable)
		decorations |= GDK_DECOR_RESIZEH;
	if (style & UWindow::kMinimize)
		decorations |= GDK_DECOR_MINIMIZE;
	if (style & UWindow::kMaximize)
		decorations |= GDK_DECOR_MAXIMIZE;
	gdk_window_set_decorations (gdk, static_cast<GdkWMDecoration> (decorations));
}

// The toolkit makes its windows in the visual it chose for OpenGL, each
// toplevel with a colormap of its own. A window of that visual straight
// under the root (a frameless panel, a pop-up, a tip, or any window where
// the window manager frames none) reads black from the root window while
// it shows painted: a dump of the whole screen (xwd), or anything else
// reading the screen from the root window, showed the screenshot tool's
// panel black. Of the root window's visual and
// colormap it reads as the rest of the screen. Our windows draw with Cairo;
// an OpenGL view makes a child window in a visual of its own.
void useRootVisual (GtkWidget* window)
{
	GdkScreen* screen = gtk_widget_get_screen (window);
	if (!screen || !GDK_IS_X11_SCREEN (screen))
		return;
	Screen* xscreen = gdk_x11_screen_get_xscreen (screen);
	if (GdkVisual* visual = gdk_x11_screen_lookup_visual (screen, XVisualIDFromVisual (DefaultVisualOfScreen (xscreen))))
		gtk_widget_set_visual (window, visual);
}

// The X pixel of a colour (0x00RRGGBB) in a true-colour visual (the root's
// on every screen we meet); 0 in another.
unsigned long pixelOf (GdkVisual* visual, uint32 rgb)
{
	if (!visual || gdk_visual_get_visual_type (visual) != GDK_VISUAL_TRUE_COLOR)
		return 0;
	unsigned long pixel = 0;
	auto channel = [&] (uint32 value, void (*details) (GdkVisual*, guint32*, gint*, gint*)) {
		guint32 mask = 0;
		gint shift = 0, precision = 0;
		details (visual, &mask, &shift, &precision);
		const unsigned long scaled = precision >= 8 ? (unsigned long)value << (precision - 8) : value >> (8 - precision);
		pixel |= (scaled << shift) & mask;
	};
	channel ((rgb >> 16) & 0xFF, gdk_visual_get_red_pixel_details);
	channel ((rgb >> 8) & 0xFF, gdk_visual_get_green_pixel_details);
	channel (rgb & 0xFF, gdk_visual_get_blue_pixel_details);
	return pixel;
}

} // namespace

//------------------------------------------------------------------------
DesktopWindow::DesktopWindow (UWindow* owner, void* parent) : CocoaWindow (owner)
{
	type = owner ? owner->getWindowType () : UWindow::kDocumentWindow;
	allWindows ().push_back (this);
	if (type == UWindow::kOverlayWindow)
	{
		// Composited into its host: the parent given, else the owner window.
		if (parent)
			host = fromNative (GTK_WIDGET (parent));
		if (!host && owner && owner->getOwnerWindow ())
			if (IPlatformWindow* ownerPlatform = owner->getOwnerWindow ()->getPlatformWindow ())
				host = fromNative (static_cast<GtkWidget*> (ownerPlatform->getNativeWindow ()));
		if (host)
			host->overlays.push_back (this);
		return;
	}
	if (type == UWindow::kChildWindow)
	{
		// A widget in its parent's layer: the parent given (a widget of one
		// of our windows), else the owner window. A handle that is no
		// widget we know is never read as one: an X window of another
		// program (a plug-in's editor window) gets a plug of ours inside
		// it; anything else is not touched.
		if (parent && !isTrustedParent (parent))
		{
			if (isForeignXWindow (parent))
				embedInForeign ((unsigned long)reinterpret_cast<uintptr_t> (parent));
			return;
		}
		if (parent)
			childHost = fromNative (gtk_widget_get_toplevel (GTK_WIDGET (parent)));
		if (!childHost && owner && owner->getOwnerWindow ())
			if (IPlatformWindow* ownerPlatform = owner->getOwnerWindow ()->getPlatformWindow ())
				childHost = fromNative (static_cast<GtkWidget*> (ownerPlatform->getNativeWindow ()));
		if (childHost)
		{
			childHost->children.push_back (this);
			createContent ();
			childHost->addNativeChild (content, Rect ());
		}
		else if (parent && GTK_IS_FIXED (parent))
		{
			// A container in a window of GTK's own (the file chooser's
			// extra area): the content is placed in it directly.
			foreignParent = GTK_WIDGET (parent);
			foreignChild = true;
			g_object_add_weak_pointer (G_OBJECT (foreignParent), reinterpret_cast<gpointer*> (&foreignParent));
			createContent ();
			gtk_fixed_put (GTK_FIXED (foreignParent), content, 0, 0);
		}
		return;
	}
	if (type > UWindow::kFullScreenWindow)
		return; // desktop and render windows have no window of their own here
	if (parent && GTK_IS_WINDOW (parent))
		parentWindow = GTK_WINDOW (parent);
	createNative ();
}

DesktopWindow::~DesktopWindow ()
{
	endModalState ();
	hideTipOf (this);
	if (animation)
		animation->finish (); // interrupted: the framework window still hears it ends
	DesktopModalSessions::instance ().forget (this);
	DropSupport::forget (this);
	auto& list = allWindows ();
	list.erase (std::remove (list.begin (), list.end (), this), list.end ());
	if (host)
	{
		auto& hosted = host->overlays;
		hosted.erase (std::remove (hosted.begin (), hosted.end (), this), hosted.end ());
		if (host->content)
			gtk_widget_queue_draw (host->content);
	}
	for (DesktopWindow* overlay : overlays)
		overlay->host = nullptr;
	for (DesktopWindow* child : children)
	{
		child->childHost = nullptr; // its widget goes with this window's
		child->content = nullptr;
	}
	if (foreignId)
		releaseForeign ();
	if (foreignParent)
	{
		g_object_remove_weak_pointer (G_OBJECT (foreignParent), reinterpret_cast<gpointer*> (&foreignParent));
		if (content)
		{
			g_signal_handlers_disconnect_by_data (content, this);
			gtk_widget_destroy (content);
		}
		content = nullptr;
	}
	else if (foreignChild)
		content = nullptr; // went with the container's window
	if (childHost)
	{
		auto& hosted = childHost->children;
		hosted.erase (std::remove (hosted.begin (), hosted.end (), this), hosted.end ());
		if (content)
		{
			g_signal_handlers_disconnect_by_data (content, this);
			gtk_widget_destroy (content);
		}
		content = nullptr;
	}
	if (parentMapHandler && parentWindow)
		g_signal_handler_disconnect (parentWindow, parentMapHandler);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (widget)
	{
		g_signal_handlers_disconnect_by_data (widget, this);
		g_signal_handlers_disconnect_by_data (content, this);
		g_object_set_data (G_OBJECT (widget), kPlatformWindowKey, nullptr);
		// The menu bar belongs to its platform menu: taken out, never
		// destroyed with the window.
		setMenuBar (nullptr);
		gtk_widget_destroy (widget);
	}
}

void DesktopWindow::settleActivation (DesktopWindow* window)
{
	laterOnWindow (window, "activation after a popup", [] (DesktopWindow* w) {
		UWindow* framework = w->getWindow ();
		UDesktop* desktop = UDesktop::instance ();
		if (framework && w->widget && GTK_IS_WINDOW (w->widget) && !DesktopMenu::popsUpOver (w) &&
		    !gtk_window_is_active (GTK_WINDOW (w->widget)) && desktop && desktop->getActiveWindow () == framework)
		{
			framework->activate (false);
			eventHandler ().windowFocusChanged (); // and the application, where none of ours is active
		}
	});
}

DesktopWindow* DesktopWindow::fromNative (GtkWidget* native)
{
	if (!native || !GTK_IS_WINDOW (native))
		return nullptr;
	return static_cast<DesktopWindow*> (g_object_get_data (G_OBJECT (native), kPlatformWindowKey));
}

const std::vector<DesktopWindow*>& DesktopWindow::getAll ()
{
	return allWindows ();
}

namespace
{

std::vector<GtkWidget*>& lentParents ()
{
	static std::vector<GtkWidget*> list;
	return list;
}

} // namespace

bool DesktopWindow::isTrustedParent (void* parent)
{
	if (!parent)
		return false;
	for (DesktopWindow* each : allWindows ())
		if (parent == each->widget || (each->foreignParent && parent == each->foreignParent) ||
		    (each->plug && parent == each->plug))
			return true;
	auto& lent = lentParents ();
	return std::find (lent.begin (), lent.end (), parent) != lent.end ();
}

void DesktopWindow::trustParent (GtkWidget* container, bool on)
{
	auto& lent = lentParents ();
	lent.erase (std::remove (lent.begin (), lent.end (), container), lent.end ());
	if (on && container)
		lent.push_back (container);
}

void DesktopWindow::createNative ()
{
	const uint32 style = window ? window->getStyle () : 0;
	DesktopPlatform::followThemeAppearance ();
	// A transient message told in a band of one of our windows is that
	// window's: the window manager keeps it above its owner alone. As an
	// override-redirect pop-up it lay over every window, the mixer and
	// the Save dialog the user worked in among them. It is placed as a
	// pop-up is, without a frame, and takes no keys.
	ownedMessage = type == UWindow::kPopupWindow && window && window->getOwnerWindow () &&
	               window->hasAttribute (UDesktop::kMessagePopupAttribute);
	widget = gtk_window_new (type == UWindow::kPopupWindow && !ownedMessage ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
	g_object_set_data (G_OBJECT (widget), kPlatformWindowKey, this);
	useRootVisual (widget);
	GtkWindow* native = GTK_WINDOW (widget);
	const bool framed = (style & UWindow::kFrame) != 0 && type != UWindow::kPopupWindow && type != UWindow::kFullScreenWindow;
	gtk_window_set_decorated (native, framed);
	// The window manager draws what the style flags ask of a framed window:
	// a title bar, and a close box unless the window is a modal dialog.
	gtk_window_set_deletable (native, framed && (style & UWindow::kCloseButton) && type != UWindow::kModalDialog);
	if (framed)
		g_signal_connect (widget, "realize", G_CALLBACK (onRealizeDecorations), GUINT_TO_POINTER (style));
	switch (type)
	{
		case UWindow::kFloatingWindow:
			gtk_window_set_type_hint (native, GDK_WINDOW_TYPE_HINT_UTILITY);
			// One of a window floats over that window alone (transient for
			// it, attachToParent): kept above every window, the connections
			// window covered the windows opened after it (the routing, a
			// plug-in's information) while they took the keys. One of no
			// window has no owner to float over: it stays above them all.
			keptAbove = !(window && window->getOwnerWindow ());
			gtk_window_set_keep_above (native, keptAbove);
			gtk_window_set_skip_taskbar_hint (native, TRUE);
			break;
		case UWindow::kModalDialog: gtk_window_set_type_hint (native, GDK_WINDOW_TYPE_HINT_DIALOG); break;
		case UWindow::kPopupWindow:
			gtk_window_set_type_hint (native, ownedMessage ? GDK_WINDOW_TYPE_HINT_NOTIFICATION : GDK_WINDOW_TYPE_HINT_POPUP_MENU);
			if (ownedMessage)
			{
				gtk_window_set_skip_taskbar_hint (native, TRUE);
				gtk_window_set_skip_pager_hint (native, TRUE);
				gtk_window_set_accept_focus (native, FALSE);
				gtk_window_set_focus_on_map (native, FALSE);
			}
			break;
		case UWindow::kFullScreenWindow:
			keptAbove = true;
			gtk_window_set_keep_above (native, TRUE);
			break;
		default: break;
	}
	if ((type == UWindow::kFloatingWindow || type == UWindow::kPopupWindow) && (style & UWindow::kNoActivate))
	{
		gtk_window_set_accept_focus (native, FALSE);
		gtk_window_set_focus_on_map (native, FALSE);
	}
	if (window)
	{
		String title = window->getName ();
		gtk_window_set_title (native, title.text8 () ? title.text8 () : "");
	}
	gtk_window_set_resizable (native, TRUE);

	// A column: the window's menu bar (when it gets one) above the content;
	// native widgets of ours (text fields, native controls) lie over the
	// content in a layer, each where it was placed.
	createLayer ();
	column = gtk_box_new (GTK_ORIENTATION_VERTICAL, 0);
	gtk_box_pack_end (GTK_BOX (column), layer, TRUE, TRUE, 0);
	gtk_container_add (GTK_CONTAINER (widget), column);
	gtk_widget_show (column);

	connectKeys (widget);
	g_signal_connect (widget, "configure-event", G_CALLBACK (onConfigure), this);
	g_signal_connect (widget, "window-state-event", G_CALLBACK (onWindowState), this);
	g_signal_connect (widget, "delete-event", G_CALLBACK (onDelete), this);
	g_signal_connect (widget, "destroy", G_CALLBACK (onNativeDestroyed), this);
	g_signal_connect (widget, "notify::is-active", G_CALLBACK (onActiveChanged), this);
	// A bar attached before the window had a native window comes now.
	if (window)
		if (UMenuBar* bar = window->getMenuBar ())
			if (DesktopMenu* platformBar = DesktopMenu::fromPlatform (bar->getPlatformMenu ()))
				setMenuBar (platformBar->getNative ());
	// A transition the window's skin names reveals the new content.
	if (window)
		if (auto* entry = window->findAttribute ("CoreAnimationClass"))
		{
			int32 kind = 0;
			if (DesktopViewAnimation::kindOfName (entry->getText8 (), kind))
				startAnimation (kind, DesktopViewAnimation::secondsOf (kind));
		}
}

void DesktopWindow::startAnimation (int32 kind, double seconds)
{
	if (!content)
		return;
	if (animation)
		animation->finish ();
	animation = new DesktopViewAnimation (this, kind, seconds);
	gtk_widget_queue_draw (content);
}

void DesktopWindow::animationEnded (DesktopViewAnimation* ended)
{
	if (ended != animation)
		return;
	animation = nullptr;
	if (content)
		gtk_widget_queue_draw (content);
	ended->release ();
}

void DesktopWindow::createLayer ()
{
	createContent ();
	layer = gtk_overlay_new ();
	gtk_container_add (GTK_CONTAINER (layer), content);
	g_signal_connect (layer, "get-child-position", G_CALLBACK (onNativeChildPosition), nullptr);
	gtk_widget_show (layer);
}

void DesktopWindow::connectKeys (GtkWidget* toplevel)
{
	g_signal_connect (toplevel, "key-press-event", G_CALLBACK (onKeyEvent), this);
	g_signal_connect (toplevel, "key-release-event", G_CALLBACK (onKeyEvent), this);
}

bool DesktopWindow::addNativeChild (GtkWidget* child, const Rect& rect)
{
	if (!layer || !child)
		return false;
	g_object_set_data_full (G_OBJECT (child), kNativeChildRectKey, new Rect (rect),
	                        [] (gpointer data) { delete static_cast<Rect*> (data); });
	gtk_overlay_add_overlay (GTK_OVERLAY (layer), child);
	return true;
}

void DesktopWindow::placeNativeChild (GtkWidget* child, const Rect& rect)
{
	auto* stored = child ? static_cast<Rect*> (g_object_get_data (G_OBJECT (child), kNativeChildRectKey)) : nullptr;
	if (!stored || *stored == rect)
		return;
	*stored = rect;
	gtk_widget_queue_resize (child);
}

void DesktopWindow::createContent ()
{
	content = gtk_drawing_area_new ();
	gtk_widget_set_can_focus (content, TRUE);
	gtk_widget_add_events (content, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
	                                    GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
	                                    GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
	g_signal_connect (content, "draw", G_CALLBACK (onDraw), this);
	g_signal_connect (content, "button-press-event", G_CALLBACK (onButtonEvent), this);
	g_signal_connect (content, "button-release-event", G_CALLBACK (onButtonEvent), this);
	g_signal_connect (content, "motion-notify-event", G_CALLBACK (onMotionEvent), this);
	g_signal_connect (content, "enter-notify-event", G_CALLBACK (onCrossingEvent), this);
	g_signal_connect (content, "leave-notify-event", G_CALLBACK (onCrossingEvent), this);
	g_signal_connect (content, "scroll-event", G_CALLBACK (onScrollEvent), this);
	g_signal_connect (content, "realize", G_CALLBACK (onRealize), this);
	g_signal_connect (content, "size-allocate", G_CALLBACK (onSizeAllocate), this);
	DropSupport::install (this);
	gtk_widget_show (content);
}

void DesktopWindow::setMenuBar (GtkWidget* bar)
{
	if (!column || bar == menuBar)
		return;
	if (menuBar)
	{
		if (gtk_widget_get_parent (menuBar) == column)
			gtk_container_remove (GTK_CONTAINER (column), menuBar);
		g_object_unref (std::exchange (menuBar, nullptr));
	}
	if (!bar)
		return;
	menuBar = GTK_WIDGET (g_object_ref (bar));
	if (GtkWidget* old = gtk_widget_get_parent (bar))
		gtk_container_remove (GTK_CONTAINER (old), bar);
	gtk_box_pack_start (GTK_BOX (column), bar, FALSE, FALSE, 0);
	gtk_widget_show (bar);
	// The content keeps its size: the window grows by the bar.
	if (contentSize.x > 0 && contentSize.y > 0)
	{
		applySizeHints (contentSize);
		gtk_window_resize (GTK_WINDOW (widget), contentSize.x, contentSize.y + getMenuBarHeight ());
	}
}

int32 DesktopWindow::getMenuBarHeight () const
{
	if (!menuBar || !gtk_widget_get_visible (menuBar))
		return 0;
	gint minimum = 0;
	gint natural = 0;
	gtk_widget_get_preferred_height (menuBar, &minimum, &natural);
	return std::max (minimum, natural);
}

//------------------------------------------------------------------------
// Showing and placing
//------------------------------------------------------------------------
void DesktopWindow::show (bool visible)
{
	shown = visible;
	if (foreignId)
	{
		// Mapped by us: no embedder maps a plug in a plain X window.
		if (!plug)
			return;
		GtkWidget* own = plug;
		GdkDisplay* display = gtk_widget_get_display (own);
		gdk_x11_display_error_trap_push (display);
		gtk_widget_set_visible (own, visible);
		if (GdkWindow* gdk = gtk_widget_get_realized (own) ? gtk_widget_get_window (own) : nullptr)
		{
			if (visible)
				gdk_window_show (gdk);
			else
				gdk_window_hide (gdk);
		}
		gdk_x11_display_error_trap_pop_ignored (display);
		if (visible && content)
			gtk_widget_queue_draw (content);
		return;
	}
	if (childHost || foreignChild)
	{
		if (content && (childHost || foreignParent))
			gtk_widget_set_visible (content, visible);
		return;
	}
	if (!widget)
	{
		queueOnHost (Rect (0, 0, contentSize.x, contentSize.y));
		return;
	}
	if (!visible)
	{
		// A dialog that held the keys gives them back to the window it
		// came from; the window manager may hand them to any other.
		GtkWindow* from = gtk_window_get_transient_for (GTK_WINDOW (widget));
		const bool handBack = takesKeys () && gtk_window_is_active (GTK_WINDOW (widget)) && from &&
		                      gtk_widget_get_mapped (GTK_WIDGET (from));
		gtk_widget_hide (widget);
		if (handBack)
			presentNow (from);
		return;
	}
	attachToParent ();
	// A modal dialog takes all input: under a floating panel (kept above
	// every normal window, the connections window among them) it would be
	// out of sight while the program waits for it. It joins the panels'
	// layer while one of them is on the screen, and only then, so it does
	// not cover other programs' windows otherwise.
	if (type == UWindow::kModalDialog)
		gtk_window_set_keep_above (GTK_WINDOW (widget), anotherKeptAbove ());
	const bool keys = takesKeys ();
	if (window && window->isTypeOf ("UPanel") && !keys)
		gtk_window_set_focus_on_map (GTK_WINDOW (widget), FALSE);
	// Shown again: where it was left (or asked to go since), kept on the
	// monitors there are now. GTK takes a place asked of an unmapped window
	// as the user's, which the window manager keeps.
	if (placed && !gtk_widget_get_visible (widget) && type != UWindow::kFullScreenWindow)
	{
		const Point corner =
		    type == UWindow::kPopupWindow ? shownAt : fitOnScreen (shownAt, contentSize, expectedBorders ()).corner;
		const Point root = DesktopPlatform::screenToRoot (corner);
		gtk_window_move (GTK_WINDOW (widget), root.x, root.y);
	}
	placed = true;
	gtk_widget_show (widget);
	gtk_widget_queue_draw (content);
	// Opened to be typed or chosen in: its keys are its own at once, not
	// the window's behind it (Escape closes it, Space is no transport key).
	if (keys && type == UWindow::kFloatingWindow)
		presentNow (GTK_WINDOW (widget));
}

bool DesktopWindow::isDrawnOnScreen () const
{
	return widget && gtk_widget_get_mapped (widget) && draws > 0;
}

bool DesktopWindow::takesKeys () const
{
	// A floating window is raised without the keys (a tool palette, the
	// meter bridge, "noactivate") unless it is a dialog the user works in.
	if (!window || type != UWindow::kFloatingWindow)
		return type != UWindow::kFloatingWindow && type != UWindow::kPopupWindow;
	return !window->hasStyle (UWindow::kNoActivate) && window->hasWindowFlag (UWindow::kTakesKeys);
}

void DesktopWindow::presentNow (GtkWindow* native)
{
	guint32 time = GDK_CURRENT_TIME;
	if (GdkWindow* gdk = gtk_widget_get_window (GTK_WIDGET (native)))
		time = gdk_x11_get_server_time (gdk);
	gtk_window_present_with_time (native, time);
}

GtkWindow* DesktopWindow::frontParent () const
{
	// A toplevel of ours on the screen other than this one: a dialog stays
	// above it (a child window or an overlay has no frame of its own).
	auto usable = [this] (const DesktopWindow* candidate) -> GtkWindow* {
		if (!candidate || candidate == this || !candidate->widget || candidate->childHost || candidate->host ||
		    candidate->type == UWindow::kPopupWindow || !gtk_widget_get_mapped (candidate->widget) ||
		    !GTK_IS_WINDOW (candidate->widget))
			return nullptr;
		return GTK_WINDOW (candidate->widget);
	};
	if (GtkWindow* modal = usable (static_cast<const DesktopWindow*> (DesktopModalSessions::instance ().top ())))
		return modal;
	// A full-screen window of ours (the screenshot tool's Review and
	// Bygone windows) lies over every other and is never the active one: a
	// dialog asked while it shows belongs to it, or it opened under it, out
	// of sight while the program waited for it. A curtain only covers a
	// window for a moment and takes no dialog.
	for (auto it = allWindows ().rbegin (); it != allWindows ().rend (); ++it)
		if ((*it)->type == UWindow::kFullScreenWindow && (*it)->window && !(*it)->window->isTypeOf ("UCurtainWindow"))
			if (GtkWindow* full = usable (*it))
				return full;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
	IPlatformWindow* platform = active ? active->getPlatformWindow () : nullptr;
	return usable (platform ? fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr);
}

bool DesktopWindow::anotherKeptAbove () const
{
	for (const DesktopWindow* each : allWindows ())
		if (each != this && each->widget && !each->childHost && !each->host && GTK_IS_WINDOW (each->widget) &&
		    each->keptAbove && gtk_widget_get_mapped (each->widget))
			return true;
	return false;
}

void DesktopWindow::attachToParent ()
{
	GtkWindow* parent = parentWindow;
	if (!parent && window && (type == UWindow::kFloatingWindow || type == UWindow::kModalDialog || ownedMessage))
		if (UWindow* ownerWindow = window->getOwnerWindow ())
			if (IPlatformWindow* ownerPlatform = ownerWindow->getPlatformWindow ())
				if (auto* native = static_cast<GtkWidget*> (ownerPlatform->getNativeWindow ()))
					parent = GTK_WINDOW (native);
	// A dialog of no window (an alert, a dialog asked from another dialog)
	// belongs to the modal window that runs, else to the window in front:
	// without that the window manager stacked an alert asked from a modal
	// dialog under that dialog, out of sight while it took the keys.
	if (!parent && type == UWindow::kModalDialog)
		parent = frontParent ();
	if (!parent)
		return;
	if (gtk_widget_get_mapped (GTK_WIDGET (parent)))
	{
		gtk_window_set_transient_for (GTK_WINDOW (widget), parent);
		return;
	}
	// A hidden parent: the window is attached when the parent maps, not
	// asked again and again meanwhile.
	parentWindow = parent;
	if (!parentMapHandler)
		parentMapHandler = g_signal_connect (parent, "map", G_CALLBACK (onParentMapped), this);
}

void DesktopWindow::onNativeDestroyed (GtkWidget*, void* data)
{
	// Ours are destroyed with our handlers disconnected first: another
	// program destroyed the X window (a window killer, xdotool windowclose)
	// and GTK the window with it. What went is never touched again (the
	// window is as one without a native window), its children's views went
	// with it, and the framework window closes as its close box closes it.
	auto* self = static_cast<DesktopWindow*> (data);
	guardCallback ("native window destroyed",
	               [self]
	               {
		               self->widget = nullptr;
		               self->content = nullptr;
		               self->layer = nullptr;
		               self->column = nullptr;
		               if (self->menuBar)
			               g_object_unref (std::exchange (self->menuBar, nullptr));
		               for (DesktopWindow* child : self->children)
		               {
			               child->childHost = nullptr;
			               child->content = nullptr;
		               }
		               self->children.clear ();
		               if (self->window)
			               UWindow::postClose (self->window);
	               });
}

void DesktopWindow::onParentMapped (GtkWidget* parent, void* data)
{
	auto* self = static_cast<DesktopWindow*> (data);
	guardCallback ("parent map", [&] {
		g_signal_handler_disconnect (parent, self->parentMapHandler);
		self->parentMapHandler = 0;
		if (self->widget)
			gtk_window_set_transient_for (GTK_WINDOW (self->widget), GTK_WINDOW (parent));
	});
}

void DesktopWindow::showTitle (const String& shown)
{
	if (!widget)
		return;
	String text (shown);
	text.toMultiByte (65001);
	gtk_window_set_title (GTK_WINDOW (widget), text.text8 () ? text.text8 () : "");
}

void DesktopWindow::applyContentSize (const Point& size)
{
	if (size == contentSize)
		return;
	contentSize = size;
	if (backing)
		std::exchange (backing, nullptr)->release ();
	CocoaBaseWindow::invalidateRect (Rect (0, 0, size.x, size.y));
}

void DesktopWindow::applySizeHints (const Point& size, bool atOnce)
{
	if (!widget || !window)
		return;
	GdkGeometry hints{};
	URect limits;
	window->getSizeLimits (limits);
	int mask = GDK_HINT_MIN_SIZE;
	if (window->hasStyle (UWindow::kSizable))
	{
		hints.min_width = std::max (1, limits.left);
		hints.min_height = std::max (1, limits.top);
		if (limits.right > 0 || limits.bottom > 0)
		{
			mask |= GDK_HINT_MAX_SIZE;
			hints.max_width = limits.right > 0 ? std::max (limits.right, hints.min_width) : G_MAXSHORT;
			hints.max_height = limits.bottom > 0 ? std::max (limits.bottom, hints.min_height) : G_MAXSHORT;
		}
	}
	else
	{
		// Not sizable by the user: the size the framework asks for, only.
		mask |= GDK_HINT_MAX_SIZE;
		hints.min_width = hints.max_width = std::max (1, size.x);
		hints.min_height = hints.max_height = std::max (1, size.y);
	}
	// The hints are the window's: the menu bar's height above the content.
	const int32 bar = getMenuBarHeight ();
	hints.min_height += bar;
	if (hints.max_height < G_MAXSHORT)
		hints.max_height += bar;
	gtk_window_set_geometry_hints (GTK_WINDOW (widget), nullptr, &hints, (GdkWindowHints)mask);
	// GTK hands the hints to the window system with its next configure
	// request; limits changed while the window's size stays waited there
	// for good under load (the mixer's maximum, let go, still held it at
	// its height: a maximise did nothing). A shown window's hints are set
	// on its X window at once as well, with the place it was asked at
	// (the position flags GTK wrote there): written without them while the
	// window manager had not taken the window yet (limits set as a window
	// opens), they let it place the window itself, under the pointer.
	if (atOnce && gtk_widget_get_mapped (widget))
		if (GdkWindow* native = gtk_widget_get_window (widget))
		{
			if (GDK_IS_X11_WINDOW (native))
			{
				XSizeHints* written = XAllocSizeHints ();
				long supplied = 0;
				if (written && XGetWMNormalHints (GDK_WINDOW_XDISPLAY (native), GDK_WINDOW_XID (native), written, &supplied))
				{
					if (written->flags & USPosition)
						mask |= GDK_HINT_USER_POS;
					if (written->flags & PPosition)
						mask |= GDK_HINT_POS;
				}
				if (written)
					XFree (written);
			}
			gdk_window_set_geometry_hints (native, &hints, (GdkWindowHints)mask);
		}
}

void DesktopWindow::sizeLimitsChanged ()
{
	applySizeHints (contentSize, true);
}

uint32 DesktopWindow::decorationKey () const
{
	const uint32 style = window ? window->getStyle () : 0;
	return uint32 (type) << 8 | (style & (UWindow::kFrame | UWindow::kTitle | UWindow::kSizable | UWindow::kMenu));
}

Rect DesktopWindow::expectedBorders () const
{
	Rect borders;
	if (decorationsKnown)
		borders = decorations;
	else
	{
		auto& learnt = learntDecorations ();
		if (auto found = learnt.find (decorationKey ()); found != learnt.end ())
			borders = found->second;
	}
	borders.top += getMenuBarHeight ();
	return borders;
}

void DesktopWindow::learnDecorations (const Rect& borders)
{
	const bool framed = widget && gtk_window_get_decorated (GTK_WINDOW (widget));
	// A framed window whose frame is its content has not been framed yet
	// (or no window manager frames it), and no decoration is narrower than
	// nothing: nothing learnt.
	if ((framed && borders == Rect ()) || borders.left < 0 || borders.top < 0 || borders.right < 0 ||
	    borders.bottom < 0)
		return;
	decorations = borders;
	decorationsKnown = true;
	learntDecorations ()[decorationKey ()] = borders;
	if (!fitPending)
		return;
	fitPending = false;
	// Fitted with decorations guessed: fitted again with these, once the
	// configure handling is over, when that places the window otherwise.
	Rect now = borders;
	now.top += getMenuBarHeight ();
	if (fitOnScreen (askedCorner, askedSize, now) == fitOnScreen (askedCorner, askedSize, fittedWith))
		return;
	laterOnWindow (this, "refit",
	               [] (DesktopWindow* w)
	               {
		               if (w->askedCentred)
			               w->center ();
		               else
			               w->setWindowRect (w->askedCorner, w->askedSize);
	               });
}

WindowFit::Place DesktopWindow::fitOnScreen (const Point& corner, const Point& size, const Rect& borders) const
{
	WindowFit::Window shape;
	shape.borders = borders;
	if (window && type != UWindow::kFullScreenWindow && window->hasStyle (UWindow::kSizable))
	{
		URect limits;
		window->getSizeLimits (limits);
		shape.sizable = true;
		shape.minimum = Point (limits.left, limits.top);
	}
	return WindowFit::fit ({corner, size}, shape, workAreas (type == UWindow::kFullScreenWindow));
}

void DesktopWindow::setWindowRect (const Point& topLeft, const Point& requested)
{
	windowRects++;
	Point size (std::max (requested.x, 1), std::max (requested.y, 1));
	Point corner (topLeft);
	// Every top-level window lies whole on the work areas (WindowFit), with
	// the decorations the window manager puts round it; until it has framed
	// this window, those of one framed alike, and fitted again once it has.
	// A pop-up is placed where it is asked, its corner kept on a monitor.
	Rect borders;
	if (type == UWindow::kPopupWindow && widget)
	{
		Rect area = WindowFit::chooseArea (Rect (corner.x, corner.y, corner.x + 1, corner.y + 1), workAreas (false));
		if (!area.isEmpty ())
		{
			corner.x = std::clamp (corner.x, area.left, area.right);
			corner.y = std::clamp (corner.y, area.top, area.bottom);
		}
	}
	else if (type != UWindow::kOverlayWindow && widget)
	{
		askedCorner = topLeft;
		askedSize = size;
		askedCentred = false;
		borders = expectedBorders ();
		const WindowFit::Place placed = fitOnScreen (topLeft, size, borders);
		corner = placed.corner;
		size = placed.size;
		placedSize = size;
		// A placement the window has already asks the window system
		// nothing: no frame of it will come to clear the mark.
		placing = size != contentSize || corner != position;
		fittedWith = borders;
		fitPending = !decorationsKnown;
	}
	if (childHost || (type == UWindow::kChildWindow && !widget))
	{
		// A child: a widget at the place in its parent's content; its
		// frame is in the parent's coordinates.
		applyContentSize (size);
		position = topLeft;
		if (childHost && content)
			childHost->placeNativeChild (content, Rect (topLeft.x, topLeft.y, topLeft.x + size.x, topLeft.y + size.y));
		if (foreignParent && content)
		{
			gtk_fixed_move (GTK_FIXED (foreignParent), content, topLeft.x, topLeft.y);
			gtk_widget_set_size_request (content, size.x, size.y);
		}
		placeInForeign (topLeft, size);
		if (window)
			window->setPlatformRects (URect (topLeft.x, topLeft.y, topLeft.x + size.x, topLeft.y + size.y),
			                          URect (0, 0, size.x, size.y));
		return;
	}
	if (!widget)
	{
		// An overlay: where it was and where it goes are drawn again, the
		// rest of its host stays.
		queueOnHost (Rect (0, 0, contentSize.x, contentSize.y));
		applyContentSize (size);
		position = corner;
		if (window)
			window->setPlatformRects (URect (corner.x, corner.y, corner.x + size.x, corner.y + size.y),
			                          URect (0, 0, size.x, size.y));
		queueOnHost (Rect (0, 0, size.x, size.y));
		return;
	}
	applyContentSize (size);
	position = corner;
	shownAt = corner;
	applySizeHints (size);
	Point root = DesktopPlatform::screenToRoot (corner);
	gtk_window_move (GTK_WINDOW (widget), root.x, root.y);
	const int32 bar = getMenuBarHeight ();
	gtk_window_resize (GTK_WINDOW (widget), size.x, size.y + bar);
	// Until the window system answers, the frame is the content with the
	// decorations expected (and the menu bar above the content).
	if (type == UWindow::kPopupWindow)
		borders.top += bar;
	if (window)
		window->setPlatformRects (URect (corner.x, corner.y, corner.x + borders.left + size.x + borders.right,
		                                 corner.y + borders.top + size.y + borders.bottom),
		                          URect (borders.left, borders.top, borders.left + size.x, borders.top + size.y));
}

void DesktopWindow::syncFrame ()
{
	if (!widget || !window || !gtk_widget_get_realized (widget) || !gtk_widget_get_realized (content))
		return;
	GdkWindow* native = gtk_widget_get_window (widget);
	GdkWindow* view = gtk_widget_get_window (content);
	GdkRectangle extents;
	gdk_window_get_frame_extents (native, &extents);
	gint x = 0;
	gint y = 0;
	gdk_window_get_origin (view, &x, &y);
	Point size (gtk_widget_get_allocated_width (content), gtk_widget_get_allocated_height (content));
	if (size.x < 1 || size.y < 1)
		return;
	// Right after mapping the toplevel may not hold its content yet (a frame
	// of 1 x 1): no answer of the window system yet.
	if (extents.width < size.x || extents.height < size.y)
		return;
	// The frame of one moment only. The content's allocation is GTK's last
	// layout, the toplevel's size the last configure GDK has taken, the
	// frame the X server's now: while the window system's answers are on
	// their way (a loaded machine) they disagree, the content still laid
	// out for the size before while the frame already has the next. Such a
	// mix is no frame the window had: taken, the mixer kept a width it
	// had left and learnt borders hundreds of pixels wide, which moved it
	// up over the transport bar. The configure or size-allocate that comes
	// once they agree again syncs it.
	const int toplevelWidth = gtk_widget_get_allocated_width (widget);
	const int toplevelHeight = gtk_widget_get_allocated_height (widget);
	if (toplevelWidth != gdk_window_get_width (native) || toplevelHeight != gdk_window_get_height (native) ||
	    extents.width - toplevelWidth > kMostDecoration || extents.height - toplevelHeight > kMostDecoration ||
	    extents.width < toplevelWidth || extents.height < toplevelHeight)
		return;
	Point frameCorner = DesktopPlatform::rootToScreen (Point (extents.x, extents.y));
	const bool resized = size != contentSize;
	applyContentSize (size);
	position = frameCorner;
	// A hidden window's frame is no place the user left it at (the window
	// manager gave the client back to the root without its decorations).
	if (gtk_widget_get_mapped (widget))
		shownAt = frameCorner;
	URect frame (frameCorner.x, frameCorner.y, frameCorner.x + extents.width, frameCorner.y + extents.height);
	URect client (x - extents.x, y - extents.y, x - extents.x + size.x, y - extents.y + size.y);
	if (gtk_widget_get_mapped (widget))
		learnDecorations (Rect (client.left, client.top - getMenuBarHeight (), extents.width - client.right,
		                        extents.height - client.bottom));
	auto keep = IPtr<UWindow>::share (window);
	window->setPlatformRects (frame, client);
	// Sizes the window system gives while a placement of ours is on its way
	// (moved first, then sized) are no outside sizes.
	if (placing)
		placing = size != placedSize;
	else if (resized)
		fitOutsideSize (frameCorner, size, native);
}

void DesktopWindow::fitOutsideSize (const Point& corner, const Point& size, GdkWindow* native)
{
	// A size the window system gave without our asking (another program's
	// resize, a restored size) passes the one placement rule as well: a
	// frame the work areas do not show whole is fitted onto them, once for
	// each such size (a window manager that gives it again keeps it). A
	// move alone is the user's and stays where it was left; maximized and
	// full-screen frames are the window manager's own. A placement of ours
	// asked since wins: the fit follows only the frame the window still
	// has, when nothing placed it meanwhile.
	if (type == UWindow::kPopupWindow || type == UWindow::kOverlayWindow || type == UWindow::kChildWindow ||
	    type == UWindow::kFullScreenWindow || childHost || host || foreignParent || !decorationsKnown ||
	    !gtk_widget_get_mapped (widget) ||
	    (gdk_window_get_state (native) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)))
		return;
	if (fitOnScreen (corner, size, expectedBorders ()) == WindowFit::Place {corner, size})
	{
		refittedFrom = Point ();
		return;
	}
	if (size == refittedFrom)
		return;
	refittedFrom = size;
	refitStamp = windowRects;
	laterOnWindow (this, "fit",
	               [] (DesktopWindow* w)
	               {
		               if (w->countWindowRects () != w->refitStamp || w->contentSize == w->placedSize ||
		                   w->fitOnScreen (w->position, w->contentSize, w->expectedBorders ()) ==
		                       WindowFit::Place {w->position, w->contentSize})
			               return;
		               w->setWindowRect (w->position, w->contentSize);
	               });
}

Point DesktopWindow::getContentOrigin () const
{
	if (host)
		return position; // an overlay's place on the screen
	if (content && gtk_widget_get_realized (content))
	{
		gint x = 0;
		gint y = 0;
		gdk_window_get_origin (gtk_widget_get_window (content), &x, &y);
		return DesktopPlatform::rootToScreen (Point (x, y));
	}
	return position;
}

void DesktopWindow::localToScreen (Point& point)
{
	Point origin = getContentOrigin ();
	point.x += origin.x;
	point.y += origin.y;
}

void DesktopWindow::center ()
{
	// The frame in the middle of the main work area, not the content.
	Rect area;
	IPlatformInfo* info = getPlatformInfo ();
	if (!widget || !info || !info->getMainWorkArea (area))
	{
		CocoaBaseWindow::center ();
		return;
	}
	setWindowRect (WindowFit::centre (contentSize, expectedBorders (), area), contentSize);
	askedCentred = true; // fitted again, it is centred again
}

void DesktopWindow::activate ()
{
	activations++;
	if (!widget || !gtk_widget_get_visible (widget))
		return;
	UDesktop* desktop = UDesktop::instance ();
	if ((type == UWindow::kFloatingWindow && !takesKeys ()) ||
	    (desktop && desktop->isInNativeModal () && modalState == UWindow::kNotModal))
	{
		if (GdkWindow* native = gtk_widget_get_window (widget))
			gdk_window_raise (native);
		return;
	}
	presentNow (GTK_WINDOW (widget));
}

void DesktopWindow::setWindowState (int32 state)
{
	windowState = state;
	if (!widget)
		return;
	GtkWindow* native = GTK_WINDOW (widget);
	GdkWindow* gdk = gtk_widget_get_window (widget);
	GdkWindowState current = gdk ? gdk_window_get_state (gdk) : (GdkWindowState)0;
	switch (state)
	{
		case UWindow::kMaximized:
			if (!(current & GDK_WINDOW_STATE_MAXIMIZED))
				gtk_window_maximize (native);
			break;
		case UWindow::kMinimized:
			if (!(current & GDK_WINDOW_STATE_ICONIFIED))
				gtk_window_iconify (native);
			break;
		case UWindow::kNormal:
			if (current & GDK_WINDOW_STATE_MAXIMIZED)
				gtk_window_unmaximize (native);
			if (current & GDK_WINDOW_STATE_ICONIFIED)
				gtk_window_deiconify (native);
			break;
		default: break;
	}
}

void* DesktopWindow::getNativeWindow ()
{
	// A child's native window is the one that holds its view: the host's
	// window, or its plug when the host lies in a foreign X window.
	if (childHost)
		return childHost->getToplevel ();
	if (foreignParent)
		return foreignParent;
	if (foreignId)
		return plug;
	return widget;
}

void DesktopWindow::setStyleBits (uint32 mask, bool on, uint32 oldStyle)
{
	CocoaBaseWindow::setStyleBits (mask, on, oldStyle);
}

void DesktopWindow::updateBackground (const UBrush& brush)
{
	NativeColor colour = NativeColors::colorToNative (brush.getColor ());
	background[0] = colour.red;
	background[1] = colour.green;
	background[2] = colour.blue;
	background[3] = colour.alpha;
	if (content)
		gtk_widget_queue_draw (content);
}

CocoaBaseWindow* DesktopWindow::getCompositeHost () const
{
	return host;
}

void DesktopWindow::setAlpha (float value)
{
	alpha = value;
	if (widget)
		gtk_widget_set_opacity (widget, std::clamp ((double)value, 0.0, 1.0));
}

void DesktopWindow::frameToContent (int8 windowType, Point& size)
{
	// The window manager's frame and title bar as the server shows them
	// round the window now; a window not framed at that moment (hidden by
	// its close box, the window manager gave it back to the root bare, or
	// shown but not framed yet) by the decorations it had, or a window
	// framed alike had, when shown. Read off the bare window, a mixer shown
	// again was fitted with no title bar known (its caller's guess, 40
	// pixels where the frame takes 25) and then once more when the frame
	// came: under load the walk read either height.
	if (widget && gtk_widget_get_realized (widget))
	{
		GdkWindow* native = gtk_widget_get_window (widget);
		GdkRectangle extents;
		gdk_window_get_frame_extents (native, &extents);
		const int down = extents.height - gdk_window_get_height (native);
		if (down > 0 && down <= kMostDecoration)
		{
			size.y -= down;
			return;
		}
	}
	if (decorationsKnown)
	{
		size.y -= decorations.top + decorations.bottom;
		return;
	}
	auto& learnt = learntDecorations ();
	if (auto found = learnt.find (decorationKey ()); found != learnt.end ())
		size.y -= found->second.top + found->second.bottom;
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void DesktopWindow::invalidateRect (const Rect& rect)
{
	CocoaBaseWindow::invalidateRect (rect);
	if (rect.isEmpty ())
		return;
	if (content)
		gtk_widget_queue_draw_area (content, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	else
		queueOnHost (rect);
}

void DesktopWindow::eraseRect (const Rect& rect)
{
	CocoaBaseWindow::eraseRect (rect);
}

void DesktopWindow::scrollRect (const Rect& rect, const Point& delta)
{
	if (delta.x == 0 && delta.y == 0)
		return;
	CocoaBaseWindow::scrollRect (rect, delta);
	// The moved pixels reach the screen with the next draw; the uncovered
	// strips were invalidated.
	if (content)
		gtk_widget_queue_draw_area (content, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	else
		queueOnHost (rect);
}

void DesktopWindow::overlayChanged (const Rect& rect)
{
	if (content && !rect.isEmpty ())
		gtk_widget_queue_draw_area (content, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
}

void DesktopWindow::queueOnHost (const Rect& rect)
{
	if (!host || !host->content || rect.isEmpty ())
		return;
	// An overlay's rectangle in its host's content.
	Point origin = host->getContentOrigin ();
	gtk_widget_queue_draw_area (host->content, rect.left + position.x - origin.x, rect.top + position.y - origin.y,
	                            rect.getWidth (), rect.getHeight ());
}

void DesktopWindow::paintPending ()
{
	if (!window || invalid.empty ())
		return;
	std::vector<Rect> areas = UpdateRects::prepare (takeInvalidRects ());
	auto keep = IPtr<CocoaBaseWindow>::share (this);
	UPoint offset;
	auto device = IPtr<UDrawDevice>::adopt (window->getDrawDevice (offset));
	for (const Rect& area : areas)
	{
		if (area.isEmpty ())
			continue;
		if (device)
			device->setClipRect (URect (area));
		window->paint (URect (area));
	}
}

void DesktopWindow::redrawNow ()
{
	// While the loop runs, the drawing cycle paints; before, at once.
	if (eventHandler ().isRunning ())
		return;
	paintPending ();
	leaveDirectDraw ();
	if (content)
		gtk_widget_queue_draw (content);
	else
		queueOnHost (Rect (0, 0, contentSize.x, contentSize.y));
}

void DesktopWindow::drawContent (cairo_t* context)
{
	draws++;
	tipOwnerDrawn (this);
	if (!window || !window->isVisible () || !eventHandler ().isMainThread ())
		return;
	// The screen's density: the backing surface holds that many device
	// pixels a unit, so drawing stays sharp on a high-density screen.
	if (content)
		setBackingScale (gtk_widget_get_scale_factor (content));
	paintPending ();
	// A transition paints the content's copy as it shows it now.
	auto keepAnimation = IPtr<DesktopViewAnimation>::share (animation);
	if (animation)
		cairo_push_group (context);
	if (background[3] > 0)
	{
		cairo_set_source_rgba (context, background[0], background[1], background[2], background[3]);
		cairo_paint (context);
	}
	auto paintSurface = [context] (Graphics::IBitmap* bitmap, double x, double y, int32 scale, double alpha) {
		if (!bitmap)
			return;
		void* face = nullptr;
		if (bitmap->queryInterface (Graphics::IQuartzBitmap::iid, &face) != kResultOk)
			return;
		auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
		if (cairo_surface_t* surface = quartz->getNativeImage ())
		{
			cairo_surface_flush (surface);
			cairo_save (context);
			cairo_translate (context, x, y);
			cairo_scale (context, 1.0 / scale, 1.0 / scale); // device pixels onto units
			cairo_set_source_surface (context, surface, 0, 0);
			if (alpha < 1.0)
				cairo_paint_with_alpha (context, std::max (alpha, 0.0));
			else
				cairo_paint (context);
			cairo_restore (context);
		}
	};
	paintSurface (getBackingSurface (), 0, 0, getBackingScale (), 1.0);
	// Overlays lie over the content, at their place on the screen.
	Point origin = getContentOrigin ();
	for (DesktopWindow* overlay : overlays)
	{
		if (!overlay->shown || !overlay->window)
			continue;
		auto keep = IPtr<DesktopWindow>::share (overlay);
		overlay->setBackingScale (getBackingScale ()); // on the same screen
		overlay->paintPending ();
		overlay->leaveDirectDraw ();
		// At the overlay's opacity, as the headless composite shows it.
		paintSurface (overlay->getBackingSurface (), overlay->position.x - origin.x, overlay->position.y - origin.y,
		              overlay->getBackingScale (), overlay->getAlpha ());
	}
	// Layers of overlay views lie over both, at their place in the content.
	for (CocoaBaseWindow* each : CocoaBaseWindow::overlays)
	{
		auto* layer = FCast<CocoaOverlayViewLayer> (each);
		if (!layer || !layer->isShown ())
			continue;
		auto keep = IPtr<CocoaOverlayViewLayer>::share (layer);
		layer->setBackingScale (getBackingScale ());
		layer->paintInvalid ();
		Point place = overlayOrigin (layer);
		paintSurface (layer->getBackingSurface (), place.x, place.y, layer->getBackingScale (), 1.0);
	}
	if (keepAnimation)
	{
		cairo_pop_group_to_source (context);
		keepAnimation->paint (context, gtk_widget_get_allocated_width (content),
		                      gtk_widget_get_allocated_height (content));
	}
	leaveDirectDraw ();
}

void DesktopWindow::flushIfDue (uint32 now)
{
	if (lastFlush != 0 && UController::ticksBetween (lastFlush, now) <= 20)
		return;
	leaveDirectDraw ();
	lastFlush = now;
	if (content)
		gtk_widget_queue_draw (content);
	else
		queueOnHost (Rect (0, 0, contentSize.x, contentSize.y));
}

void DesktopWindow::setCursor (GdkCursor* cursor)
{
	if (content && gtk_widget_get_realized (content))
		gdk_window_set_cursor (gtk_widget_get_window (content), cursor);
}

//------------------------------------------------------------------------
// Modal states
//------------------------------------------------------------------------
namespace
{

DesktopWindow* platformOfWindow (UWindow* window)
{
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	return platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
}

// The platform window of the framework window the view lies in, null
// without one.
DesktopWindow* platformWindowOfView (UView* view)
{
	return platformOfWindow (view ? view->getWindow () : nullptr);
}

} // namespace

void DesktopWindow::setModalState (int32 mode)
{
	UDesktop* desktop = UDesktop::instance ();
	if (mode == UWindow::kModalSession)
	{
		if (modalState != UWindow::kNotModal)
			return;
		if (desktop)
			desktop->setNativeModal (true);
		if (widget)
			gtk_window_set_modal (GTK_WINDOW (widget), TRUE);
		modalState = UWindow::kModalSession;
		DesktopModalSessions::instance ().begin (this, true);
		return;
	}
	if (mode != UWindow::kModalLoop)
	{
		const bool ran = modalState != UWindow::kNotModal;
		endModalState ();
		if (UDesktop* desktop = UDesktop::instance (); ran && desktop)
			giveBackFocus (*desktop);
		return;
	}
	if (modalState != UWindow::kNotModal)
		return;
	if (desktop)
		desktop->setNativeModal (true);
	auto keep = IPtr<DesktopWindow>::share (this);
	modalState = UWindow::kModalLoop;
	DesktopModalSessions::instance ().begin (this, false);
	if (widget)
		gtk_window_set_modal (GTK_WINDOW (widget), TRUE);
	CocoaEventHandler& handler = eventHandler ();
	// Wherever the stack's ticks cannot come (inside a tick or the firing
	// that ends with it, before the run), the loop's own step for them.
	modalTimer = handler.beginModalTicks ();
	handler.iterateUntil (-1, [this] {
		UController* controller = UController::instance ();
		return modalState != UWindow::kModalLoop || (controller && controller->isQuitting ());
	});
	if (modalState == UWindow::kModalLoop)
		endModalState ();
}

void DesktopWindow::endModalState ()
{
	CocoaEventHandler::endModalTicks (modalTimer);
	if (modalState == UWindow::kNotModal)
		return;
	modalState = UWindow::kNotModal;
	DesktopModalSessions::instance ().end (this);
	if (widget)
		gtk_window_set_modal (GTK_WINDOW (widget), FALSE);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setNativeModal (false);
}

void DesktopWindow::giveBackFocus (UDesktop& desktop)
{
	// The keys went to this window while it ran (its own focus, or the one
	// taken from the window beneath). When the window manager never made it
	// active (it ended first), no activation gives the window beneath its
	// focus back: it is given here, else its keys found no view. An outer
	// modal window that still runs gets its own.
	UView* focus = desktop.getFocusView ();
	if (focus && platformWindowOfView (focus) != this)
		return;
	UWindow* active = desktop.getActiveWindow ();
	if (!active || active == window || !acceptsInput (platformOfWindow (active)))
		keepFocusInModal ();
	else
		desktop.focusWindow (active);
}

bool DesktopWindow::belongsToModal (const void* window, const void* modal)
{
	// A child or sheet of the modal window, a pop-up or overlay over it, at
	// any depth of owners.
	auto* candidate = static_cast<const DesktopWindow*> (window);
	for (int32 depth = 0; candidate && depth < 32; depth++)
	{
		const DesktopWindow* owner = candidate->host;
		if (!owner && candidate->parentWindow)
			owner = fromNative (GTK_WIDGET (candidate->parentWindow));
		if (owner == modal)
			return true;
		candidate = owner;
	}
	return false;
}

bool DesktopWindow::acceptsInput (const DesktopWindow* window)
{
	return DesktopModalSessions::instance ().accepts (window, &DesktopWindow::belongsToModal);
}

void DesktopWindow::keepFocusInModal ()
{
	auto* modal = static_cast<const DesktopWindow*> (DesktopModalSessions::instance ().top ());
	UDesktop* desktop = UDesktop::instance ();
	if (!modal || !modal->window || !desktop)
		return;
	UView* focus = desktop->getFocusView ();
	if (!focus || acceptsInput (platformWindowOfView (focus)))
		return;
	// The window beneath kept the focus (the modal opened before the window
	// manager moved the keyboard, or it made that window active again
	// meanwhile): its view would hear the modal's keys.
	UWindow* framework = modal->window;
	auto keep = IPtr<UWindow>::share (framework);
	UView* initial = framework->getInitialFocusView ();
	desktop->setFocusView (initial);
}

//------------------------------------------------------------------------
// Tooltips, add-ons, messages
//------------------------------------------------------------------------
namespace
{

// The tooltip of every window: one popup of ours with a label, placed by
// us beside the pointer (the toolkit's own tooltip anchors to the widget,
// so a tip of the whole content view went to the window's left edge). It
// shows when asked (the tooltip handler keeps the hover delay and the
// browsing from tip to tip) and goes when its window asks, hides or is
// destroyed.
//
// Never shown unpainted: text, style and size are set and the popup is
// realised before it is moved and shown; a tip of no text is not shown; a
// tip asked for by a window not yet mapped and drawn (a dialog opening
// under a resting pointer) waits for that window's first drawing.
class DesktopTip
{
public:
	static DesktopTip& instance ()
	{
		static DesktopTip tip;
		return tip;
	}

	/** In the colours the window was handed (the skin's, 0 for none). */
	void show (DesktopWindow* window, const char8* text, uint32 back, uint32 fore)
	{
		if (!window || !text || !*text)
		{
			hide (window);
			return;
		}
		cancelWaiting ();
		owner = window;
		makeWindow ();
		gtk_widget_hide (popup);
		restyle (TipPlace::style ("vd-tip", back, fore));
		ground = TipPlace::ground (back, fore);
		gtk_label_set_text (GTK_LABEL (label), text);
		if (ownerShown ())
			appear ();
		else
			waiting = true; // see drawn
	}

	void hide (const DesktopWindow* window)
	{
		if (!window || window != owner)
			return;
		cancelWaiting ();
		if (popup)
			gtk_widget_hide (popup);
		owner = nullptr;
	}

	/** The window drew its content: a tip waiting for it shows once the
	 * drawing is done (from the loop, never inside the drawing). */
	void drawn (const DesktopWindow* window)
	{
		if (!waiting || window != owner || idle)
			return;
		idle = g_idle_add (
		    [] (gpointer) -> gboolean {
			    DesktopTip& tip = instance ();
			    tip.idle = 0;
			    if (tip.waiting && tip.ownerShown ())
			    {
				    tip.waiting = false;
				    tip.appear ();
			    }
			    return G_SOURCE_REMOVE;
		    },
		    nullptr);
	}

private:
	DesktopWindow* owner = nullptr;
	GtkWidget* popup = nullptr;
	GtkWidget* label = nullptr;
	GtkCssProvider* css = nullptr; ///< the popup's and the label's, kept
	std::string styled;
	bool waiting = false; ///< asked for while the owner was not shown yet
	uint32 ground = TipPlace::kNoBack; ///< the tip's background, 0x00RRGGBB
	guint idle = 0;

	void cancelWaiting ()
	{
		waiting = false;
		if (idle)
			g_source_remove (std::exchange (idle, 0u));
	}

	// The owner's window is on the screen and its content drawn once.
	bool ownerShown () const
	{
		GtkWidget* top = owner ? owner->getToplevel () : nullptr;
		return top && gtk_widget_get_mapped (top) && owner->countDraws () > 0;
	}

	void makeWindow ()
	{
		if (popup)
			return;
		popup = gtk_window_new (GTK_WINDOW_POPUP);
		gtk_window_set_type_hint (GTK_WINDOW (popup), GDK_WINDOW_TYPE_HINT_TOOLTIP);
		gtk_window_set_resizable (GTK_WINDOW (popup), FALSE);
		gtk_widget_set_name (popup, "vd-tip");
		useRootVisual (popup);
		label = gtk_label_new ("");
		gtk_label_set_line_wrap (GTK_LABEL (label), TRUE);
		gtk_label_set_max_width_chars (GTK_LABEL (label), 60);
		gtk_container_add (GTK_CONTAINER (popup), label);
		css = gtk_css_provider_new ();
		gtk_style_context_add_provider (gtk_widget_get_style_context (popup), GTK_STYLE_PROVIDER (css),
		                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
		gtk_style_context_add_provider (gtk_widget_get_style_context (label), GTK_STYLE_PROVIDER (css),
		                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
		gtk_widget_show (label);
		gtk_widget_realize (popup);
		// The tip takes no input: it shows at the pointer, over the views
		// below it (a pan box's tip over the strip's Mute), and a click
		// there reaches the view, never the tip.
		cairo_region_t* none = cairo_region_create ();
		gtk_widget_input_shape_combine_region (popup, none);
		cairo_region_destroy (none);
	}

	// Loaded again only when the colours changed (a skin switched).
	void restyle (const std::string& sheet)
	{
		if (!css || sheet == styled)
			return;
		styled = sheet;
		gtk_css_provider_load_from_data (css, styled.c_str (), -1, nullptr);
	}

	// At the pointer as it is now, inside the work area of its monitor, at
	// the size of its text, then shown.
	void appear ()
	{
		GdkDisplay* display = DesktopPlatform::getDisplay ();
		GdkSeat* seat = display ? gdk_display_get_default_seat (display) : nullptr;
		GdkDevice* pointer = seat ? gdk_seat_get_pointer (seat) : nullptr;
		if (!owner || !popup || !pointer)
			return;
		gint x = 0, y = 0;
		gdk_device_get_position (pointer, nullptr, &x, &y);
		GdkMonitor* monitor = gdk_display_get_monitor_at_point (display, x, y);
		GdkRectangle work {0, 0, 0, 0};
		if (monitor)
			gdk_monitor_get_workarea (monitor, &work);
		GtkRequisition size;
		gtk_widget_get_preferred_size (popup, nullptr, &size);
		const Point at = TipPlace::place (Point (x, y), Point (size.width, size.height),
		                                  (int32)gdk_display_get_default_cursor_size (display),
		                                  Rect (work.x, work.y, work.x + work.width, work.y + work.height));
		if (GtkWidget* top = owner->getToplevel (); top && GTK_IS_WINDOW (top))
			gtk_window_set_transient_for (GTK_WINDOW (popup), GTK_WINDOW (top));
		// The surface takes the new text's size before it maps (it mapped
		// at the last tip's size and was resized only after).
		gtk_window_resize (GTK_WINDOW (popup), size.width, size.height);
		gtk_window_move (GTK_WINDOW (popup), at.x, at.y);
		if (GdkWindow* surface = gtk_widget_get_window (popup))
			gdk_window_move_resize (surface, at.x, at.y, size.width, size.height);
		gtk_widget_show (popup);
		// The toolkit paints the tip on the loop's next frame; the window
		// maps with no background of its own, so until then the screen
		// showed what lay below it there (the window below, or black over
		// the bare desktop: a dark flash). Filled with its ground in the
		// same requests as the map, it is in its own colour at once. (A
		// background given before the map the toolkit set back to none
		// as it mapped the window.)
		if (GdkWindow* surface = gtk_widget_get_window (popup); surface && GDK_IS_X11_WINDOW (surface))
		{
			Display* xdisplay = GDK_WINDOW_XDISPLAY (surface);
			const Window xid = GDK_WINDOW_XID (surface);
			XSetWindowBackground (xdisplay, xid, pixelOf (gdk_window_get_visual (surface), ground));
			XClearWindow (xdisplay, xid);
		}
	}
};

void hideTipOf (const DesktopWindow* window)
{
	DesktopTip::instance ().hide (window);
}

void tipOwnerDrawn (const DesktopWindow* window)
{
	DesktopTip::instance ().drawn (window);
}

} // namespace

bool DesktopWindow::showToolTip (UView* view, const char16* text)
{
	if (!content)
		return true;
	String tip (text ? text : u"");
	if (tip.isEmpty ())
	{
		DesktopTip::instance ().hide (this);
		return true;
	}
	tip.toMultiByte (65001);
	DesktopTip::instance ().show (this, tip.text8 (), getToolTipBack (), getToolTipFore ());
	return true;
}

bool DesktopWindow::hideToolTip ()
{
	DesktopTip::instance ().hide (this);
	return true;
}

int32 DesktopWindow::handleMessage (FMessage* message)
{
	if (message && message->hasId ("UpdateCursor"))
	{
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->refreshCursor ();
		return 1;
	}
	return CocoaWindow::handleMessage (message);
}
