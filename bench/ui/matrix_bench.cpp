// A table page: a 10,000-row, 8-column matrix view (rows 20 pixels high, a
// visible page of 30 rows of 100-pixel columns) whose definition draws each
// cell's text, scrolled down one row and its visible page drawn again per
// iteration through the matrix client onto an offscreen device; against the
// same page drawn with direct Cairo and Pango calls (a clip and one layout
// shown per cell, the row's first visible row moving down one row per
// iteration) on an image surface. Ratio: compare the items (pages) per
// second of the pair.
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/umatrixview.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "values/uvalue.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace {

constexpr int kMbRows = 10000;
constexpr int kMbColumns = 8;
constexpr int kMbColumnWidth = 100;
constexpr int kMbRowHeight = 20;
constexpr int kMbWidth = kMbColumns * kMbColumnWidth;
constexpr int kMbHeight = 30 * kMbRowHeight;

std::string mbCellText (int row, int column)
{
	static const char* const names[] = {"Take", "Vocal", "Drums", "Bass", "Keys", "Room", "Click", "Guitar"};
	return std::string (names[(row + column) % 8]) + " " + std::to_string (row) + "." + std::to_string (column);
}

/** A table that draws the text of each cell, left-aligned and inset. */
class MbTextTable : public UMatrixDef
{
public:
	MbTextTable ()
	{
		texts.reserve (size_t (kMbRows) * kMbColumns);
		for (int r = 0; r < kMbRows; r++)
			for (int c = 0; c < kMbColumns; c++)
			{
				const std::string t = mbCellText (r, c);
				texts.emplace_back (t.begin (), t.end ());
			}
	}
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override
	{
		URect r (cell);
		r.left += 3;
		port.drawString (texts[size_t (row) * kMbColumns + size_t (column)].c_str (), r, kTextLeft, 0);
	}
	std::vector<std::u16string> texts;
};

void BM_MatrixPageScroll (benchmark::State& state)
{
	UController controller (0);
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kMbWidth, kMbHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, kMbWidth, kMbHeight)));
	root->setDrawDevice (device.get ());
	auto* columns = new UColumnList (3);
	for (int c = 0; c < kMbColumns; c++)
		columns->addColumn (kMbColumnWidth, u"c", 10);
	auto* matrix = new UMatrixView (URect (0, 0, kMbWidth, kMbHeight), UMatrixView::kSelect, new MbTextTable, columns, 16, 0);
	columns->release ();
	matrix->setRowHeight (kMbRowHeight);
	matrix->setRowCount (kMbRows);
	root->addView (matrix);
	UMatrixClient* client = matrix->getClient ();
	int row = 0;
	for (auto _ : state)
	{
		row = (row + 1) % (kMbRows - 30);
		matrix->setVerticalPosition (row * kMbRowHeight);
		matrix->updateFrom (matrix->getVerticalValue (), 1);
		URect visible;
		client->getVisibleRect (visible);
		client->draw (visible);
	}
	state.SetItemsProcessed (state.iterations ());
	root->setDrawDevice (nullptr);
}
BENCHMARK (BM_MatrixPageScroll)->Unit (benchmark::kMicrosecond);

void BM_CairoPangoPageScroll (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kMbWidth, kMbHeight);
	cairo_t* cr = cairo_create (surface);
	PangoLayout* layout = pango_cairo_create_layout (cr);
	PangoFontDescription* description = pango_font_description_from_string ("DejaVu Sans 11px");
	pango_layout_set_font_description (layout, description);
	pango_font_description_free (description);
	std::vector<std::string> texts;
	texts.reserve (size_t (kMbRows) * kMbColumns);
	for (int r = 0; r < kMbRows; r++)
		for (int c = 0; c < kMbColumns; c++)
			texts.push_back (mbCellText (r, c));
	int row = 0;
	for (auto _ : state)
	{
		row = (row + 1) % (kMbRows - 30);
		cairo_set_source_rgb (cr, 1, 1, 1);
		cairo_paint (cr);
		cairo_set_source_rgb (cr, 0, 0, 0);
		for (int r = 0; r < 30; r++)
			for (int c = 0; c < kMbColumns; c++)
			{
				cairo_save (cr);
				cairo_rectangle (cr, c * kMbColumnWidth, r * kMbRowHeight, kMbColumnWidth, kMbRowHeight);
				cairo_clip (cr);
				pango_layout_set_text (layout, texts[size_t (row + r) * kMbColumns + size_t (c)].c_str (), -1);
				int w = 0, h = 0;
				pango_layout_get_pixel_size (layout, &w, &h);
				cairo_move_to (cr, c * kMbColumnWidth + 3, r * kMbRowHeight + (kMbRowHeight - h) / 2);
				pango_cairo_show_layout (cr, layout);
				cairo_restore (cr);
			}
	}
	state.SetItemsProcessed (state.iterations ());
	g_object_unref (layout);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_CairoPangoPageScroll)->Unit (benchmark::kMicrosecond);

} // namespace
