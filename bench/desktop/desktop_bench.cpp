// What the user sees: a full 1920 × 1080 redraw, a one-row scroll of a
// window and a 64 × 64 overlay following the mouse over it (one move per
// iteration, 1,000 and more per run) reaching the screen (the X server has
// it), through the desktop platform (a view fills the window; the content
// view copies the backing surface and composites the overlay) against plain
// GTK (a drawing area whose draw handler paints a Cairo image surface,
// filled or scrolled with plain Cairo and memmove, and the overlay's surface
// over it, queueing the overlay's old and new places).
// Needs a display of at least 1920 × 1080: scripts/bench runs it through
// scripts/xvfb-run -s 1920x1080.
#include "core/iptr.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/views/uviewtestsupport.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

// With these sizes an overlay's left edge may range over 0 to 1855 and its top over 0 to 1015, so
// both move() methods keep the whole square inside the window.
constexpr int kWidth = 1920, kHeight = 1080, kOverlaySide = 64;

// Paints its whole rectangle in one colour whatever area is asked for. Pen and brush share that
// colour, so no outline shows.
struct FillView : UView
{
	explicit FillView (const URect& frame) : UView (frame) {}
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (shade)));
		port.setPen (UPen (UColor (shade)));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
	}
	uint32 shade = 0xFF336699;
};

// Runs the default GLib main loop until done() holds, testing it before each pass. The TRUE makes
// a pass sleep until a source is ready, so callers must queue the work that makes done() true
// first; otherwise this blocks.
void waitUntil (const std::function<bool ()>& done)
{
	while (!done ())
		g_main_context_iteration (nullptr, TRUE);
	// The draw handler having run only means that requests were issued. The sync is a round trip,
	// so the X server has processed them before the wait ends and the timed iteration includes
	// that.
	gdk_display_sync (gdk_display_get_default ());
}

// The framework's window on the desktop platform.
struct Framework
{
	std::string folder;
	std::unique_ptr<UController> controller;
	IPtr<uitest::TestWindow> window;
	FillView* view = nullptr;
	DesktopWindow* platform = nullptr;

	Framework ()
	{
		// mkdtemp replaces the X characters in place, so the pattern must be a writable array and
		// not a string literal.
		char pattern[] = "/tmp/vdbench-XXXXXX";
		folder = mkdtemp (pattern);
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, folder.c_str ());
		// Built after the folder overrides, so folder lookups from here on get the temporary
		// folder.
		controller = std::make_unique<UController> (1);
		window = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (0, 0, kWidth, kHeight), 0, u"bench", UWindow::kPopupWindow));
		view = new FillView (URect (0, 0, kWidth, kHeight));
		window->addView (view);
		window->open ();
		platform = DesktopWindow::fromNative (static_cast<GtkWidget*> (window->getPlatformWindow ()->getNativeWindow ()));
		// Waits out the first paint here, so that it does not fall into the timed loop.
		waitUntil ([this] { return platform->countDraws () > 0; });
	}
	// Tears down in reverse order of construction: the window is closed and released before the
	// controller goes, and the folder is removed last.
	~Framework ()
	{
		window->doClose ();
		window = nullptr;
		controller.reset ();
		std::error_code error;
		// The error_code overload reports a failed removal instead of throwing, which would
		// terminate the program if it left this destructor.
		std::filesystem::remove_all (folder, error);
	}
	void redraw ()
	{
		// The count is read before the window is invalidated, so a draw that follows at any point
		// afterwards ends the wait.
		int32 before = platform->countDraws ();
		// Flips the colour bits and leaves alpha at FF: 0xFF336699 becomes 0xFFCC9966, and the
		// next call turns it back. Successive frames therefore always differ.
		view->shade ^= 0x00FFFFFF;
		window->invalidateRect (URect (0, 0, kWidth, kHeight));
		waitUntil ([&] { return platform->countDraws () != before; });
	}
	void scroll ()
	{
		int32 before = platform->countDraws ();
		view->shade ^= 0x00FFFFFF;
		window->getPlatformWindow ()->scrollRect (Rect (0, 0, kWidth, kHeight), Point (0, 1));
		waitUntil ([&] { return platform->countDraws () != before; });
	}
};

// An overlay window composited into the framework window's content.
struct FrameworkOverlay
{
	// Declared before the overlay, so it is destroyed after it: the overlay is closed and released
	// while the host window and controller still exist.
	Framework host;
	IPtr<uitest::TestWindow> overlay;
	IPlatformWindow* layer = nullptr;
	int32 x = 0;

	FrameworkOverlay ()
	{
		overlay = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (0, 0, kOverlaySide, kOverlaySide), 0, u"overlay", UWindow::kOverlayWindow));
		auto* view = new FillView (URect (0, 0, kOverlaySide, kOverlaySide));
		view->shade = 0xFFFFCC00;
		overlay->addView (view);
		host.window->addChildWindow (overlay.get ());
		overlay->open ();
		// Fetched only after open(). The move() that follows needs it, and also waits for a host
		// draw before timing begins.
		layer = overlay->getPlatformWindow ();
		move ();
	}
	~FrameworkOverlay () { overlay->doClose (); }
	void move ()
	{
		int32 before = host.platform->countDraws ();
		// Steps 7 pixels and wraps at 1856, so 1855 goes on to 6. The top follows from the new x:
		// 7 gives 21, and 343 gives 1029 % 1016 = 13. The position changes on every call, so there
		// is always something to move.
		x = (x + 7) % (kWidth - kOverlaySide);
		layer->setWindowRect (Point (x, (x * 3) % (kHeight - kOverlaySide)), Point (kOverlaySide, kOverlaySide));
		// The overlay has no draw count of its own here; the host window's count tells when the
		// composited result was drawn.
		waitUntil ([&] { return host.platform->countDraws () != before; });
	}
};

// Plain GTK: a drawing area painting an image surface.
struct PlainGtk
{
	GtkWidget* window = gtk_window_new (GTK_WINDOW_POPUP);
	GtkWidget* area = gtk_drawing_area_new ();
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	int draws = 0;
	double shade = 0.2;

	PlainGtk ()
	{
		gtk_window_move (GTK_WINDOW (window), 0, 0);
		gtk_window_set_default_size (GTK_WINDOW (window), kWidth, kHeight);
		gtk_container_add (GTK_CONTAINER (window), area);
		// The unary plus turns the captureless lambda into a plain function pointer, which
		// G_CALLBACK can cast. The object arrives through the data pointer, so it must stay at the
		// same address while the handler is connected.
		g_signal_connect (area, "draw", G_CALLBACK (+[] (GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
			                  auto* self = static_cast<PlainGtk*> (data);
			                  cairo_set_source_surface (cr, self->surface, 0, 0);
			                  cairo_paint (cr);
			                  self->draws++;
			                  return TRUE;
		                  }), this);
		gtk_widget_show_all (window);
		waitUntil ([this] { return draws > 0; });
	}
	~PlainGtk ()
	{
		// The widget goes first because its draw handler reads the surface.
		gtk_widget_destroy (window);
		cairo_surface_destroy (surface);
	}
	void fill (int rows)
	{
		cairo_t* cr = cairo_create (surface);
		// Alternates between 0.2 and 0.8, starting with 0.8 on the first fill, so each fill
		// differs from the one before.
		shade = 1.0 - shade;
		cairo_set_source_rgb (cr, shade, 0.4, 0.6);
		cairo_rectangle (cr, 0, 0, kWidth, rows);
		cairo_fill (cr);
		cairo_destroy (cr);
	}
	void redraw ()
	{
		int before = draws;
		fill (kHeight);
		gtk_widget_queue_draw (area);
		waitUntil ([&] { return draws != before; });
	}
	void scroll ()
	{
		int before = draws;
		// Cairo requires a flush before its pixels are touched directly and a mark_dirty
		// afterwards; without them it may work from stale contents.
		cairo_surface_flush (surface);
		unsigned char* data = cairo_image_surface_get_data (surface);
		int stride = cairo_image_surface_get_stride (surface);
		// Moves the first 1079 rows down by one. Source and destination overlap, hence memmove and
		// not memcpy. Row 0 keeps its old pixels until fill (1) paints over it.
		std::memmove (data + stride, data, (size_t)stride * (kHeight - 1));
		cairo_surface_mark_dirty (surface);
		fill (1);
		// The whole area is queued although only one row is new, because every row's contents have
		// moved.
		gtk_widget_queue_draw (area);
		waitUntil ([&] { return draws != before; });
	}
};

// Plain GTK: the same overlay as a second surface painted over the first.
struct PlainGtkOverlay
{
	PlainGtk base;
	cairo_surface_t* overlay = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kOverlaySide, kOverlaySide);
	int x = 0, y = 0;

	PlainGtkOverlay ()
	{
		cairo_t* cr = cairo_create (overlay);
		// The same colour as the framework overlay's 0xFFFFCC00, since CC is 204 of 255, or 0.8.
		cairo_set_source_rgb (cr, 1.0, 0.8, 0.0);
		cairo_paint (cr);
		cairo_destroy (cr);
		// One handler paints the window's surface, then the overlay's.
		g_signal_handlers_disconnect_matched (base.area, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &base);
		// Counts into base.draws as the replaced handler did, so waits on that counter keep
		// working.
		g_signal_connect (base.area, "draw", G_CALLBACK (+[] (GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
			                  auto* self = static_cast<PlainGtkOverlay*> (data);
			                  cairo_set_source_surface (cr, self->base.surface, 0, 0);
			                  cairo_paint (cr);
			                  cairo_set_source_surface (cr, self->overlay, self->x, self->y);
			                  cairo_paint (cr);
			                  self->base.draws++;
			                  return TRUE;
		                  }), this);
	}
	~PlainGtkOverlay () { cairo_surface_destroy (overlay); }
	void move ()
	{
		int before = base.draws;
		// Queues the old place before x and y change, so that the window's surface is painted back
		// over it; the second call queues the new place. The first move goes from (0, 0) to (7,
		// 21).
		gtk_widget_queue_draw_area (base.area, x, y, kOverlaySide, kOverlaySide);
		x = (x + 7) % (kWidth - kOverlaySide);
		y = (x * 3) % (kHeight - kOverlaySide);
		gtk_widget_queue_draw_area (base.area, x, y, kOverlaySide, kOverlaySide);
		waitUntil ([&] { return base.draws != before; });
	}
};

// SkipWithError only marks the run as failed and does not leave the benchmark function, so each
// caller must return on false before it builds a window.
bool haveDisplay (benchmark::State& state)
{
	if (DesktopPlatform::isDesktop ())
		return true;
	state.SkipWithError ("no display");
	return false;
}

void BM_FrameworkFullRedraw (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	// Built outside the loop, so opening the window and its first draw are not timed.
	Framework framework;
	for (auto _ : state)
		framework.redraw ();
}
BENCHMARK (BM_FrameworkFullRedraw)->Unit (benchmark::kMicrosecond);

void BM_PlainGtkFullRedraw (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	PlainGtk plain;
	for (auto _ : state)
		plain.redraw ();
}
BENCHMARK (BM_PlainGtkFullRedraw)->Unit (benchmark::kMicrosecond);

void BM_FrameworkScrollOneRow (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	Framework framework;
	for (auto _ : state)
		framework.scroll ();
}
BENCHMARK (BM_FrameworkScrollOneRow)->Unit (benchmark::kMicrosecond);

void BM_PlainGtkScrollOneRow (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	PlainGtk plain;
	for (auto _ : state)
		plain.scroll ();
}
BENCHMARK (BM_PlainGtkScrollOneRow)->Unit (benchmark::kMicrosecond);

void BM_FrameworkOverlayFollowsTheMouse (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	FrameworkOverlay framework;
	for (auto _ : state)
		framework.move ();
}
BENCHMARK (BM_FrameworkOverlayFollowsTheMouse)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void BM_PlainGtkOverlayFollowsTheMouse (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	PlainGtkOverlay plain;
	for (auto _ : state)
		plain.move ();
}
BENCHMARK (BM_PlainGtkOverlayFollowsTheMouse)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

} // namespace
