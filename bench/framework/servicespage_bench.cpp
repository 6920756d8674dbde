// The services page of 500 services: every row of its table drawn through
// the matrix client onto an offscreen device (the check box and seven text
// cells a row, links in the underlined font), against the same cells drawn
// with direct Cairo and Pango calls (a clip and one layout shown per text
// cell, a rectangle for the box) on an image surface. Ratio: compare the
// items (pages) per second of the pair.
#include "framework/preferences/gservicesview.h"

#include "components/fcomponentregistry.h"
#include "components/fservicemanager.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/umatrixview.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/uscheme.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace {

constexpr int kSpRows = 500;
constexpr int kSpRowHeight = 16;

struct SpDescription : FComponentDescription
{
	SpDescription (int n)
	: FComponentDescription ("Bench Service", ("Service " + std::to_string (n)).c_str (), nullptr, kManyInstances,
	                         FUID (0x5EBE0000, uint32 (n), 0, 1).toTUID ())
	{
		version.assign ("1.0.2");
	}
	const char16* getVendor () const override { return u"Korvathen Audio"; }
	const char16* getUrl () const override { return u"http://example.org/services"; }
	const char16* getEmail () const override { return u"desk@example.org"; }
};

std::vector<std::string> spRowTexts (int row)
{
	return {"Service " + std::to_string (row), "Korvathen Audio", "plugins_bench", "/opt/velora/Components",
	        "example.org/services", "desk@example.org", "1.0.2"};
}

void BM_ServicesPageDraw (benchmark::State& state)
{
	UController controller (0);
	auto registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
	for (int n = 0; n < kSpRows; n++)
		registry->addDescription (new SpDescription (n));
	auto manager = IPtr<FServiceManager>::adopt (new FServiceManager (registry.get ()));
	manager->addCategory ("Bench Service", nullptr);
	const int height = kSpRows * kSpRowHeight;
	auto* matrix = manager->createServicesView (URect (0, 0, 900, height));
	matrix->setRowHeight (kSpRowHeight);
	const int width = 900;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, width, height)));
	root->setDrawDevice (device.get ());
	root->addView (matrix);
	UMatrixClient* client = matrix->getClient ();
	for (auto _ : state)
	{
		URect visible;
		client->getVisibleRect (visible);
		client->draw (visible);
	}
	state.SetItemsProcessed (state.iterations ());
	state.counters["rows"] = matrix->getRowCount ();
	// The cells draw with the view's scheme: without one they would draw nothing.
	state.counters["scheme"] = matrix->getScheme () != nullptr;
	root->setDrawDevice (nullptr);
}
BENCHMARK (BM_ServicesPageDraw)->Unit (benchmark::kMicrosecond);

void BM_ServicesCairoPango (benchmark::State& state)
{
	const int width = 900, height = kSpRows * kSpRowHeight;
	const int columns[] = {48, 90, 110, 90, 180, 140, 120, 50};
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
	cairo_t* cr = cairo_create (surface);
	PangoLayout* layout = pango_cairo_create_layout (cr);
	PangoFontDescription* description = pango_font_description_from_string ("DejaVu Sans 11px");
	pango_layout_set_font_description (layout, description);
	pango_font_description_free (description);
	std::vector<std::vector<std::string>> texts;
	for (int r = 0; r < kSpRows; r++)
		texts.push_back (spRowTexts (r));
	for (auto _ : state)
	{
		cairo_set_source_rgb (cr, 1, 1, 1);
		cairo_paint (cr);
		cairo_set_source_rgb (cr, 0, 0, 0);
		for (int r = 0; r < kSpRows; r++)
		{
			const int top = r * kSpRowHeight;
			cairo_rectangle (cr, 2.5, top + 1.5, 12, 12);
			cairo_stroke (cr);
			int left = columns[0];
			for (int c = 1; c < 8; c++)
			{
				cairo_save (cr);
				cairo_rectangle (cr, left, top, columns[c], kSpRowHeight);
				cairo_clip (cr);
				pango_layout_set_text (layout, texts[size_t (r)][size_t (c - 1)].c_str (), -1);
				int w = 0, h = 0;
				pango_layout_get_pixel_size (layout, &w, &h);
				cairo_move_to (cr, left + 2, top + (kSpRowHeight - h) / 2);
				pango_cairo_show_layout (cr, layout);
				cairo_restore (cr);
				left += columns[c];
			}
		}
	}
	state.SetItemsProcessed (state.iterations ());
	g_object_unref (layout);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_ServicesCairoPango)->Unit (benchmark::kMicrosecond);

} // namespace
