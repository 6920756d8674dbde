// The screen test's picture of a window (screencapture::savePicture) with a
// tip shown over it: the tip reads painted where it shows. A read of the
// window alone got a black box there (X gives nothing where another window
// covers the one read). Kept apart from the framework's headers, as the
// capture is.
#include "program/screencapture.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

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

// A window of one colour (its style sheet's), placed and sized, its draws counted.
GtkWidget* colouredWindow (GtkWindowType type, const char* name, const char* colour, int x, int y, int width,
                           int height, int& draws)
{
	GtkWidget* window = gtk_window_new (type);
	gtk_widget_set_name (window, name);
	if (type == GTK_WINDOW_POPUP)
		gtk_window_set_type_hint (GTK_WINDOW (window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
	GtkCssProvider* css = gtk_css_provider_new ();
	const std::string sheet = std::string ("#") + name + " { background-color: " + colour + "; }";
	gtk_css_provider_load_from_data (css, sheet.c_str (), -1, nullptr);
	gtk_style_context_add_provider (gtk_widget_get_style_context (window), GTK_STYLE_PROVIDER (css),
	                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
	g_object_unref (css);
	gtk_window_set_default_size (GTK_WINDOW (window), width, height);
	gtk_window_move (GTK_WINDOW (window), x, y);
	g_signal_connect (window, "draw", G_CALLBACK (countDraw), &draws);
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
	// On the screen: the tip's own read shows its ground.
	ASSERT_TRUE (pumpUntil ([&] {
		GdkPixbuf* own = gdk_pixbuf_get_from_window (gtk_widget_get_window (tip), 4, 4, 1, 1);
		const bool painted = own && pixelAt (own, 0, 0) == 0xF3E9B5;
		if (own)
			g_object_unref (own);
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
	int ground = 0, black = 0;
	for (int y = tipY; y < tipY + tipHeight; y++)
		for (int x = tipX; x < tipX + tipWidth; x++)
		{
			const uint32_t pixel = pixelAt (picture, x, y);
			ground += pixel == 0xF3E9B5;
			black += pixel == 0;
		}
	EXPECT_EQ (ground, tipWidth * tipHeight) << "the tip where it shows";
	EXPECT_EQ (black, 0);
	// The window around it as it is.
	EXPECT_EQ (pixelAt (picture, tipX - 10, tipY), 0x3050A0u);
	EXPECT_EQ (pixelAt (picture, tipX + tipWidth + 10, tipY + tipHeight + 10), 0x3050A0u);
	g_object_unref (picture);
	gtk_widget_destroy (tip);
	gtk_widget_destroy (window);
	pumpUntil ([] { return false; }, 50);
}
