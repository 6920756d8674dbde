// Cursors on GTK: the standard kinds by their CSS names in the cursor theme,
// cursors from a bitmap or from two 1-bit masks as image cursors. A cursor
// made current shows over every window of ours (the framework has one
// current cursor for the application). Also the other small services:
// links, system icons and screen images.
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "platform/linux/desktop/common/cursorshapes.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "storage/fnfilesystem.h"
#include "storage/sysprocess.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/desktop/uwindow.h"
#include "ui/platform/iplatformservices.h"
#include "ui/platform/iplatformwindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace
{

GdkCursor* currentCursor = nullptr; // a reference of its own
bool cursorHidden = false;

void applyToWindows ()
{
	GdkCursor* shown = currentCursor;
	GdkCursor* blank = nullptr;
	if (cursorHidden)
		shown = blank = gdk_cursor_new_from_name (DesktopPlatform::getDisplay (), "none");
	for (DesktopWindow* window : DesktopWindow::getAll ())
		window->setCursor (shown);
	if (blank)
		g_object_unref (blank);
}

} // namespace

/** One cursor of the display, with the name it was made by (empty for
 * image cursors). */
class CocoaPlatformCursor : public CmObject, public IPlatformCursor
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaPlatformCursor, CmObject)

	CocoaPlatformCursor (GdkCursor* cursor, const char* name) : cursor (cursor), name (name ? name : "") {}
	~CocoaPlatformCursor () override
	{
		if (cursor)
			g_object_unref (cursor);
	}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformCursor::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformCursor*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void set () override
	{
		if (cursor)
			g_object_ref (cursor);
		if (currentCursor)
			g_object_unref (currentCursor);
		currentCursor = cursor;
		applyToWindows ();
	}

	GdkCursor* cursor;
	std::string name;
};

DEFINE_ABSTRACT_FCLASS (CocoaPlatformCursor, &CmObject::metaClass, 0);

namespace DesktopServices {

IPlatformCursor* createStandardCursor (int32 kind)
{
	if (kind < 0 || kind > 13)
		return nullptr;
	const char* name = CursorShapes::nameOfKind (kind);
	GdkCursor* cursor = gdk_cursor_new_from_name (DesktopPlatform::getDisplay (), name);
	if (!cursor)
		cursor = gdk_cursor_new_for_display (DesktopPlatform::getDisplay (), GDK_LEFT_PTR);
	if (!cursor)
		return nullptr;
	return new CocoaPlatformCursor (cursor, name);
}

namespace {

IPlatformCursor* cursorFromSurface (cairo_surface_t* surface, const Point& hotSpot)
{
	if (!surface || cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	GdkCursor* cursor = gdk_cursor_new_from_surface (DesktopPlatform::getDisplay (), surface, hotSpot.x, hotSpot.y);
	return cursor ? new CocoaPlatformCursor (cursor, nullptr) : nullptr;
}

} // namespace

IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot)
{
	std::vector<uint32> pixels = CursorShapes::maskPixels (size, size, transparencyMask, colourMask);
	if (pixels.empty ())
		return nullptr;
	// Black, white and transparent: premultiplied and straight agree.
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, size, size);
	if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_destroy (surface);
		return nullptr;
	}
	cairo_surface_flush (surface);
	unsigned char* data = cairo_image_surface_get_data (surface);
	int stride = cairo_image_surface_get_stride (surface);
	for (int32 y = 0; y < size; y++)
		std::memcpy (data + (size_t)y * (size_t)stride, pixels.data () + (size_t)y * (size_t)size, (size_t)size * 4);
	cairo_surface_mark_dirty (surface);
	IPlatformCursor* cursor = cursorFromSurface (surface, hotSpot);
	cairo_surface_destroy (surface);
	return cursor;
}

IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot)
{
	Graphics::IBitmap* platform = bitmap ? bitmap->getPlatformBitmap () : nullptr;
	void* face = nullptr;
	if (!platform || platform->queryInterface (Graphics::IQuartzBitmap::iid, &face) != kResultOk)
		return nullptr;
	auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
	cairo_surface_t* surface = quartz->getNativeImage ();
	if (surface)
		cairo_surface_flush (surface);
	return cursorFromSurface (surface, hotSpot);
}

void showCursor (bool show)
{
	cursorHidden = !show;
	applyToWindows ();
}

GdkCursor* getCurrentCursor ()
{
	return currentCursor;
}

bool openLink (const char* link, const char16* notOpenedText)
{
	if (!link || !*link)
		return false;
	// The link is one argument of the opener, never read by a shell.
	if (notOpenedText)
		return FNFileSystem::instance ().openLinkOrTell (link, notOpenedText);
	char8 opener[1024];
	if (!SysProcess::program (SysProcess::kOpener, opener, sizeof (opener)))
		return false;
	const char8* argv[] = {opener, link, nullptr};
	return SysProcess::startDetached (argv);
}

UBitmap* createIcon (const char* name)
{
	if (!name)
		return nullptr;
	const char* themeName = nullptr;
	if (std::strcmp (name, "kIconExclamation") == 0)
		themeName = "dialog-warning";
	else if (std::strcmp (name, "kIconQuestion") == 0)
		themeName = "dialog-question";
	else if (std::strcmp (name, "kIconAsterisk") == 0)
		themeName = "dialog-information";
	if (!themeName)
		return nullptr;
	GError* error = nullptr;
	GdkPixbuf* pixbuf =
	    gtk_icon_theme_load_icon (gtk_icon_theme_get_default (), themeName, 64, GTK_ICON_LOOKUP_FORCE_SIZE, &error);
	if (error)
		g_error_free (error);
	if (!pixbuf)
		return nullptr;
	auto* bitmap = new UBitmap (UPoint (gdk_pixbuf_get_width (pixbuf), gdk_pixbuf_get_height (pixbuf)), 0);
	if (Graphics::IBitmap* platform = bitmap->getPlatformBitmap ())
	{
		void* face = nullptr;
		if (platform->queryInterface (Graphics::IQuartzBitmap::iid, &face) == kResultOk)
		{
			auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
			if (cairo_t* context = quartz->getNativeContext ())
			{
				gdk_cairo_set_source_pixbuf (context, pixbuf, 0, 0);
				cairo_paint (context);
				// A new context on the bitmap's pixels, ours: it holds the
				// pixbuf's surface as its source until it goes.
				cairo_destroy (context);
			}
		}
	}
	g_object_unref (pixbuf);
	return bitmap;
}

UBitmap* grabScreen (const Rect& area)
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	if (!display || area.isEmpty ())
		return nullptr;
	Point root = DesktopPlatform::screenToRoot (Point (area.left, area.top));
	GdkWindow* rootWindow = gdk_screen_get_root_window (gdk_display_get_default_screen (display));
	GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window (rootWindow, root.x, root.y, area.getWidth (), area.getHeight ());
	if (!pixbuf)
		return nullptr;
	auto* bitmap = new UBitmap (UPoint (area.getWidth (), area.getHeight ()), 0);
	if (Graphics::IBitmap* platform = bitmap->getPlatformBitmap ())
	{
		void* face = nullptr;
		if (platform->queryInterface (Graphics::IQuartzBitmap::iid, &face) == kResultOk)
		{
			auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
			if (cairo_t* context = quartz->getNativeContext ())
			{
				cairo_set_operator (context, CAIRO_OPERATOR_SOURCE);
				gdk_cairo_set_source_pixbuf (context, pixbuf, 0, 0);
				cairo_paint (context);
				cairo_destroy (context); // new on the bitmap's pixels, ours
			}
		}
	}
	g_object_unref (pixbuf);
	return bitmap;
}

void sortByStacking (std::vector<UWindow*>& windows)
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	if (!display || windows.size () < 2 || !GDK_IS_X11_DISPLAY (display))
		return;
	// The window manager's stacking, bottom first; none where it tells none.
	GList* stack = gdk_screen_get_window_stack (gdk_display_get_default_screen (display));
	if (!stack)
		return;
	std::unordered_map<unsigned long, int32> height;
	int32 count = 0;
	for (GList* each = stack; each; each = each->next)
		height[GDK_WINDOW_XID (GDK_WINDOW (each->data))] = count++;
	g_list_free_full (stack, g_object_unref);
	std::unordered_map<const UWindow*, int32> rank;
	for (UWindow* window : windows)
	{
		IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
		auto* native = platform ? static_cast<GtkWidget*> (platform->getNativeWindow ()) : nullptr;
		DesktopWindow* desktop = native ? DesktopWindow::fromNative (native) : nullptr;
		GtkWidget* toplevel = desktop ? desktop->getToplevel () : nullptr;
		GdkWindow* gdk = toplevel ? gtk_widget_get_window (toplevel) : nullptr;
		auto found = gdk && GDK_IS_X11_WINDOW (gdk) ? height.find (GDK_WINDOW_XID (gdk)) : height.end ();
		// Popups the manager does not stack lie over every window it does,
		// and so does a window it has not listed yet (mapped a moment ago:
		// a window maps on top), in the list's order among themselves.
		rank[window] = found != height.end () ? found->second : count;
	}
	std::stable_sort (windows.begin (), windows.end (),
	                  [&rank] (const UWindow* a, const UWindow* b) { return rank[a] > rank[b]; });
}

} // namespace DesktopServices
