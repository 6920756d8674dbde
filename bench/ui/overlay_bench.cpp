// Overlay feedback and view lists against what a user would pick instead.
//
// Rubber band: a selection band (right-bottom corner following the mouse
// from an anchor) over a 1,920 x 1,080 window of the headless platform,
// following 1,000 scripted mouse moves (each: the old band erased on the
// overlay, the new one filled and framed twice), against erasing and drawing
// the same rectangles with direct Cairo calls on an image surface of the
// window's size.
//
// View list: a horizontal list of 50 items (sizable, compressible and
// elastic ones) re-laid at each of 1,000 resize steps (the width swinging
// between 1,000 and 3,000 pixels), against the bare distribution (the size
// calculator's passes alone, no frames set) on the same items.
//
// Ratios: compare the times of each pair.
#include "headlessbenchscope.h"

#include "core/iptr.h"
#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/views/urubberband.h"
#include "ui/views/uviewlist.h"
#include "ui/views/uviewtestsupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32 kWindowWidth = 1920;
constexpr int32 kWindowHeight = 1080;
constexpr int32 kMoves = 1000;
constexpr int32 kItems = 50;
constexpr int32 kSteps = 1000;


// The scripted drag: a loop around the window, never twice the same point.
UPoint bandMouseAt (int32 i)
{
	return UPoint (200 + (i * 37) % 1600, 150 + (i * 23) % 850);
}

void BM_RubberBandOverlay (benchmark::State& state)
{
	HeadlessBenchScope scope;
	auto window = uitest::openFilledWindow (URect (0, 0, kWindowWidth, kWindowHeight), 0xFF808080u, u"bench");
	{
		URubberBand band (window.get (), URect (100, 100, 100, 100), UPoint (100, 100), 0x8028);
		int32 i = 0;
		for (auto _ : state)
			for (int32 m = 0; m < kMoves; m++)
				band.track (bandMouseAt (i++));
		state.SetItemsProcessed (state.iterations () * kMoves);
	}
	window->doClose ();
}
BENCHMARK (BM_RubberBandOverlay)->Unit (benchmark::kMillisecond);

void BM_RubberBandDirectCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
	cairo_t* cr = cairo_create (surface);
	cairo_set_line_width (cr, 1);
	int32 i = 0;
	double left = 100, top = 100, right = 100, bottom = 100;
	for (auto _ : state)
		for (int32 m = 0; m < kMoves; m++)
		{
			// Erase the old band (grown by 1), then fill and frame the new one.
			cairo_save (cr);
			cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
			cairo_rectangle (cr, std::min (left, right) - 1, std::min (top, bottom) - 1,
			                 std::abs (right - left) + 2, std::abs (bottom - top) + 2);
			cairo_fill (cr);
			cairo_restore (cr);
			UPoint p = bandMouseAt (i++);
			left = std::min (100, p.x);
			right = std::max (100, p.x);
			top = std::min (100, p.y);
			bottom = std::max (100, p.y);
			cairo_rectangle (cr, left, top, right - left, bottom - top);
			cairo_set_source_rgba (cr, 0.2, 0.4, 0.8, 0.15);
			cairo_fill (cr);
			cairo_set_source_rgba (cr, 0, 0, 0, 0.8);
			cairo_rectangle (cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
			cairo_stroke (cr);
			cairo_set_source_rgba (cr, 1, 1, 1, 0.8);
			cairo_rectangle (cr, left + 1.5, top + 1.5, right - left - 3, bottom - top - 3);
			cairo_stroke (cr);
		}
	cairo_surface_flush (surface);
	benchmark::DoNotOptimize (cairo_image_surface_get_data (surface));
	state.SetItemsProcessed (state.iterations () * kMoves);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_RubberBandDirectCairo)->Unit (benchmark::kMillisecond);

// 50 items: every fifth sizable with limits, every third compressible.
IPtr<UViewListDescription> benchListDescription ()
{
	auto description = adoptPtr (new UViewListDescription ("", 0));
	for (int32 i = 0; i < kItems; i++)
	{
		int32 style = i % 5 == 0 ? UViewListItem::kSizable : i % 3 == 0 ? UViewListItem::kCompressible : 0;
		if (style == 0 && i % 2 == 0)
			style = UViewListItem::kCompressible; // elastic
		auto item = adoptPtr (new UViewListItem ("cell", style));
		if (style == UViewListItem::kSizable)
		{
			item->minSize = 20;
			item->maxSize = 120;
		}
		item->compressOrder = i % 4;
		description->addItem (item.get ());
	}
	return description;
}

int32 benchWidthAt (int32 step)
{
	return 1000 + (step * 97) % 2000;
}

void BM_ViewListRelayout (benchmark::State& state)
{
	HeadlessBenchScope scope;
	uiServices ().buildTemplateView = [] (const char8*, FUnknown*, FUnknown*, UTemplateDialogOptions&) -> UView* {
		return new UView (URect (0, 0, 40, 30));
	};
	{
		auto list = adoptPtr (new UViewListView (URect (0, 0, 2000, 30), benchListDescription ().get (), nullptr));
		int32 step = 0;
		for (auto _ : state)
			for (int32 s = 0; s < kSteps; s++)
				list->setFrame (URect (0, 0, benchWidthAt (step++), 30), false);
		state.SetItemsProcessed (state.iterations () * kSteps);
	}
	uiServices ().buildTemplateView = nullptr;
}
BENCHMARK (BM_ViewListRelayout)->Unit (benchmark::kMillisecond);

void BM_ViewListBareDistribution (benchmark::State& state)
{
	// The same items with views of their own inside one parent, sizes
	// carried from step to step as the list's views would carry them.
	auto description = benchListDescription ();
	auto parent = adoptPtr (new UView (URect (0, 0, 4000, 30)));
	for (UViewListItem* item : description->items)
	{
		auto* view = new UView (URect (0, 0, 40, 30));
		parent->addView (view);
		item->setView (view);
		item->preferredSize = 40;
	}
	std::vector<int32> sizes (kItems, 40);
	int32 step = 0;
	for (auto _ : state)
		for (int32 s = 0; s < kSteps; s++)
		{
			UViewListItemSizeCalculator calculator (*description);
			auto& entries = calculator.getEntries ();
			for (size_t e = 0; e < entries.size (); e++)
				entries[e].size = sizes[e];
			URect available (0, 0, benchWidthAt (step++), 30);
			calculator.distribute (available, false, nullptr);
			for (size_t e = 0; e < entries.size (); e++)
				sizes[e] = entries[e].size;
			benchmark::DoNotOptimize (sizes.data ());
		}
	state.SetItemsProcessed (state.iterations () * kSteps);
	description->releaseItemViews ();
}
BENCHMARK (BM_ViewListBareDistribution)->Unit (benchmark::kMillisecond);

} // namespace
