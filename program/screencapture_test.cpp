// The screen test's picture of a window (screencapture::savePicture) with a
// tip shown over it: the tip reads painted where it shows. A read of the
// window alone got a black box there (X gives nothing where another window
// covers the one read). Kept apart from the framework's headers, as the
// capture is.
#include "program/screencapture.h"

// GoogleTest before Xlib (gdkx.h), whose macros clash with its names.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

bool pumpUntil (const std::function<bool ()>& done, int ms = 10000)
{
	const auto end = std::chrono::steady_clock::now () + std::chrono::milliseconds (ms);
	while (!done ())
	{
		if (std::chrono::steady_clock::now () > end)
			return false;
		while (g_main_context_iteration (nullptr, FALSE))
			;
		g_usleep (5000);
	}
	return true;
}

gboolean countDraw (GtkWidget*, cairo_t*, gpointer count)
{
	++*static_cast<int*> (count);
	return FALSE;
}

// The tip's right half in a colour of its own (over its ground), so that a
// read that mixes its rows or columns shows.
gboolean drawRightHalf (GtkWidget* widget, cairo_t* cr, gpointer)
{
	const int width = gtk_widget_get_allocated_width (widget), height = gtk_widget_get_allocated_height (widget);
	cairo_set_source_rgb (cr, 0x1A / 255.0, 0x80 / 255.0, 0x40 / 255.0);
	cairo_rectangle (cr, width / 2, 0, width - width / 2, height);
	cairo_fill (cr);
	return FALSE;
}

// A window of one colour (its style sheet's), placed and sized, its draws counted.
GtkWidget* colouredWindow (GtkWindowType type, const char* name, const char* colour, int x, int y, int width,
                           int height, int& draws)
{
	GtkWidget* window = gtk_window_new (type);
	gtk_widget_set_name (window, name);
	if (type == GTK_WINDOW_POPUP)
	{
		// As our tips are: a tooltip of the root window's visual.
		gtk_window_set_type_hint (GTK_WINDOW (window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
		GdkScreen* screen = gtk_widget_get_screen (window);
		if (GDK_IS_X11_SCREEN (screen))
			if (GdkVisual* visual = gdk_x11_screen_lookup_visual (
			        screen, XVisualIDFromVisual (DefaultVisualOfScreen (gdk_x11_screen_get_xscreen (screen)))))
				gtk_widget_set_visual (window, visual);
		g_signal_connect_after (window, "draw", G_CALLBACK (drawRightHalf), nullptr);
	}
	GtkCssProvider* css = gtk_css_provider_new ();
	const std::string sheet = std::string ("#") + name + " { background-color: " + colour + "; }";
	gtk_css_provider_load_from_data (css, sheet.c_str (), -1, nullptr);
	gtk_style_context_add_provider (gtk_widget_get_style_context (window), GTK_STYLE_PROVIDER (css),
	                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
	g_object_unref (css);
	g_signal_connect (window, "draw", G_CALLBACK (countDraw), &draws);
	if (type == GTK_WINDOW_POPUP)
	{
		// Realised at the last tip's size and resized before it maps, as
		// our tip is (DesktopTip::appear).
		gtk_window_set_default_size (GTK_WINDOW (window), 200, 60);
		gtk_widget_realize (window);
		gtk_window_resize (GTK_WINDOW (window), width, height);
		gtk_window_move (GTK_WINDOW (window), x, y);
		gdk_window_move_resize (gtk_widget_get_window (window), x, y, width, height);
	}
	else
	{
		gtk_window_set_default_size (GTK_WINDOW (window), width, height);
		gtk_window_move (GTK_WINDOW (window), x, y);
	}
	gtk_widget_show (window);
	return window;
}

uint32_t pixelAt (GdkPixbuf* picture, int x, int y)
{
	const guchar* p = gdk_pixbuf_get_pixels (picture) + y * gdk_pixbuf_get_rowstride (picture) +
	                  x * gdk_pixbuf_get_n_channels (picture);
	return uint32_t (p[0]) << 16 | uint32_t (p[1]) << 8 | p[2];
}

} // namespace

TEST (ScreenCapture, AWindowsPictureShowsTheTipShownOverIt)
{
	if (!std::getenv ("DISPLAY") || !gtk_init_check (nullptr, nullptr))
		GTEST_SKIP () << "no display";
	int windowDraws = 0, tipDraws = 0;
	GtkWidget* window =
	    colouredWindow (GTK_WINDOW_TOPLEVEL, "vd-capture-window", "#3050A0", 100, 100, 400, 300, windowDraws);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (window) && windowDraws > 0; }));
	gint left = 0, top = 0;
	gdk_window_get_origin (gtk_widget_get_window (window), &left, &top);
	const int width = gtk_widget_get_allocated_width (window), height = gtk_widget_get_allocated_height (window);
	// The tip over the window's middle, as one shows beside the pointer.
	const int tipX = 150, tipY = 120, tipWidth = 120, tipHeight = 24;
	GtkWidget* tip = colouredWindow (GTK_WINDOW_POPUP, "vd-capture-tip", "#F3E9B5", left + tipX, top + tipY, tipWidth,
	                                 tipHeight, tipDraws);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (tip) && tipDraws > 0; }));
	screencapture::raise (window);
	// On the screen: the root's read there shows its ground.
	ASSERT_TRUE (pumpUntil ([&] {
		GdkPixbuf* shown = gdk_pixbuf_get_from_window (gdk_get_default_root_window (), left + tipX + 4, top + tipY + 4, 1, 1);
		const bool painted = shown && pixelAt (shown, 0, 0) == 0xF3E9B5;
		if (shown)
			g_object_unref (shown);
		return painted;
	}));

	const std::string file =
	    (std::filesystem::temp_directory_path () / ("vd-capture-" + std::to_string (::getpid ()) + ".png")).string ();
	std::string error;
	ASSERT_TRUE (screencapture::savePicture (window, width, height, file, error)) << error;
	GdkPixbuf* picture = gdk_pixbuf_new_from_file (file.c_str (), nullptr);
	std::filesystem::remove (file);
	ASSERT_NE (picture, nullptr);
	ASSERT_EQ (gdk_pixbuf_get_width (picture), width);
	ASSERT_EQ (gdk_pixbuf_get_height (picture), height);
	// The tip where it shows, each half in its colour.
	int wrong = 0;
	for (int y = tipY; y < tipY + tipHeight; y++)
		for (int x = tipX; x < tipX + tipWidth; x++)
			wrong += pixelAt (picture, x, y) != (x - tipX < tipWidth / 2 ? 0xF3E9B5u : 0x1A8040u);
	EXPECT_EQ (wrong, 0) << "of " << tipWidth * tipHeight << " points of the tip";
	// The window around it as it is.
	EXPECT_EQ (pixelAt (picture, tipX - 10, tipY), 0x3050A0u);
	EXPECT_EQ (pixelAt (picture, tipX + tipWidth + 10, tipY + tipHeight + 10), 0x3050A0u);
	g_object_unref (picture);
	gtk_widget_destroy (tip);
	gtk_widget_destroy (window);
	pumpUntil ([] { return false; }, 50);
}
