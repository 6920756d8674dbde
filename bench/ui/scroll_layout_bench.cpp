// Scrolling and layout against what a user would pick instead.
//
// Scrolling: a scroll view over a target of 10,000 rows of 20 pixels in a
// 600 x 400 window of the headless platform, moved down one row a step and
// painted: through the screen copy (the platform window moves its pixels and
// only the uncovered strip of one row is painted) against repainting the
// whole container at every step ("noscreencopy"), and against a direct Cairo
// copy of an image surface of the same size onto itself (through a group)
// plus the one new row, and against moving the surface's rows with memmove.
//
// Layout: a word-wrapped layout of 1,000 subviews of 40 x 20 in an
// 800-pixel-wide row/column view, against a plain placement loop that puts
// the same subviews at the same places.
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

constexpr int32 kRows = 10000;
constexpr int32 kRowHeight = 20;
constexpr int32 kWidth = 600;
constexpr int32 kHeight = 400;

/** Rows painted in their own colours, only those the area meets. */
class BenchRows : public UView
{
public:
	BenchRows () : UView (URect (0, 0, kWidth, kRows * kRowHeight)) {}
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		for (int32 row = std::max (0, area.top / kRowHeight); row * kRowHeight < area.bottom && row < kRows; row++)
		{
			port.setBrush (UBrush (UColor (0xFF000000u | uint32 (row * 7919 % 0xFFFFFF))));
			port.drawRect (URect (0, row * kRowHeight, kWidth, (row + 1) * kRowHeight));
		}
	}
};

/** A headless window with a scroll view over the rows, opened and painted. */
struct ScrollSetup
{
	std::string folder;
	std::unique_ptr<UController> controller;
	IPtr<uitest::TestWindow> window;
	UScrollView* view = nullptr;
	int32 row = 0;

	explicit ScrollSetup (uint64 style)
	{
		char pattern[] = "/tmp/vdbench-XXXXXX";
		folder = mkdtemp (pattern);
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, folder.c_str ());
		controller = std::make_unique<UController> (1);
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (0, 0, kWidth, kHeight), 0, u"bench"));
		view = new UScrollView (URect (0, 0, kWidth, kHeight), style, new BenchRows, 0);
		view->setScrollStep (-1, kRowHeight);
		window->addView (view);
		window->open ();
		window->redraw ();
	}
	~ScrollSetup ()
	{
		window->doClose ();
		window = nullptr;
		controller.reset ();
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, nullptr);
		std::error_code error;
		std::filesystem::remove_all (folder, error);
	}
	/** One row down (back to the top at the end), moved and painted. */
	void step ()
	{
		row = row + 1 < kRows - kHeight / kRowHeight ? row + 1 : 0;
		view->setVerticalPosition (row);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		window->redraw ();
	}
};

void BM_ScrollRowsScreenCopy (benchmark::State& state)
{
	ScrollSetup setup (0);
	for (auto _ : state)
		setup.step ();
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ScrollRowsScreenCopy)->Unit (benchmark::kMicrosecond);

void BM_ScrollRowsRepaintContainer (benchmark::State& state)
{
	ScrollSetup setup (UScrollView::kNoScreenCopy);
	for (auto _ : state)
		setup.step ();
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ScrollRowsRepaintContainer)->Unit (benchmark::kMicrosecond);

// The plain versions' new bottom row: a colour of its own, then flushed.
void fillNewRow (cairo_t* cr, cairo_surface_t* surface, int32 row)
{
	uint32 c = uint32 (row * 7919 % 0xFFFFFF);
	cairo_set_source_rgb (cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
	cairo_rectangle (cr, 0, kHeight - kRowHeight, kWidth, kRowHeight);
	cairo_fill (cr);
	cairo_surface_flush (surface);
}

void BM_ScrollRowsPlainCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	int32 row = 0;
	for (auto _ : state)
	{
		row = row + 1 < kRows ? row + 1 : 0;
		// The surface onto itself one row up, through a group (Cairo does not
		// copy a surface onto itself directly), then the new row at the bottom.
		cairo_push_group (cr);
		cairo_set_source_surface (cr, surface, 0, -kRowHeight);
		cairo_paint (cr);
		cairo_pop_group_to_source (cr);
		cairo_paint (cr);
		fillNewRow (cr, surface, row);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ScrollRowsPlainCairo)->Unit (benchmark::kMicrosecond);

// The plainest copy: the surface's rows moved up with memmove, the new row
// filled with Cairo.
void BM_ScrollRowsPlainMemmove (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	int32 row = 0;
	for (auto _ : state)
	{
		row = row + 1 < kRows ? row + 1 : 0;
		cairo_surface_flush (surface);
		unsigned char* data = cairo_image_surface_get_data (surface);
		int stride = cairo_image_surface_get_stride (surface);
		std::memmove (data, data + stride * kRowHeight, size_t (stride) * (kHeight - kRowHeight));
		cairo_surface_mark_dirty (surface);
		fillNewRow (cr, surface, row);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ScrollRowsPlainMemmove)->Unit (benchmark::kMicrosecond);

//------------------------------------------------------------------------
// Layout
//------------------------------------------------------------------------
constexpr int32 kSubviews = 1000;
constexpr int32 kLayoutWidth = 800;

IPtr<URowColumn> makeWrapped ()
{
	auto wrapped = adoptPtr (new URowColumn (URect (0, 0, kLayoutWidth, 600), UViewLayouter::kWordWrap));
	for (int32 i = 0; i < kSubviews; i++)
		wrapped->addView (new UView (URect (0, 0, 40, 20)));
	return wrapped;
}

/** The same places as the word wrap: left to right, a new line when the
 * next subview would pass the right edge. */
void placePlainly (UView* container)
{
	int32 x = 0, y = 0, lineHeight = 0;
	int32 width = container->getWidth ();
	for (int32 i = 0; i < container->countChildren (); i++)
	{
		UView* child = container->getChildAt (i);
		int32 w = child->getFrame ().getWidth ();
		int32 h = child->getFrame ().getHeight ();
		if (x > 0 && x + w > width)
		{
			x = 0;
			y += lineHeight;
			lineHeight = 0;
		}
		child->setFrame (URect (x, y, x + w, y + h), true); // invalidating, as the layouter does
		x += w;
		lineHeight = std::max (lineHeight, h);
	}
}

void BM_LayoutWordWrap (benchmark::State& state)
{
	auto wrapped = makeWrapped ();
	for (auto _ : state)
		wrapped->layoutView (wrapped.get ());
	state.SetItemsProcessed (state.iterations () * kSubviews);
}
BENCHMARK (BM_LayoutWordWrap)->Unit (benchmark::kMicrosecond);

void BM_LayoutPlainLoop (benchmark::State& state)
{
	auto wrapped = makeWrapped ();
	// Both put the last subview at the same place, or the comparison is void.
	URect byLayouter = wrapped->getChildAt (kSubviews - 1)->getFrame ();
	placePlainly (wrapped.get ());
	if (!wrapped->getChildAt (kSubviews - 1)->getFrame ().equals (byLayouter))
	{
		state.SkipWithError ("the plain loop places the subviews elsewhere than the layouter");
		return;
	}
	for (auto _ : state)
		placePlainly (wrapped.get ());
	state.SetItemsProcessed (state.iterations () * kSubviews);
}
BENCHMARK (BM_LayoutPlainLoop)->Unit (benchmark::kMicrosecond);

} // namespace
