/*
 * Converts UTF-16 text to UTF-8 and prepares cairo and Pango state for text output. The shared
 * measuring context takes its settings from the same routine that can be applied to other
 * contexts, so sizes can match.
 */
#include "graphicstext.h"

#include "core/textcodec.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace Graphics
{

bool utf16ToUtf8 (const char16* text, std::string& out)
{
	out.clear ();
	// Null fails with the output already emptied; an empty string succeeds.
	if (!text)
		return false;
	int32 count = 0;
	while (text[count])
		count++;
	TextEncoding utf8 = encodingOfCodePage (kCodePageUTF8);
	// Reserves the worst case first, then trims to the bytes written; an encoder result of zero or
	// less leaves an empty string.
	out.resize (static_cast<size_t> (maxEncodedSize (utf8, count)));
	int32 written = encodeText (utf8, text, count, out.data (), static_cast<int32> (out.size ()), '?');
	out.resize (written > 0 ? static_cast<size_t> (written) : 0);
	return true;
}

void setSourceColor (cairo_t* context, Color color)
{
	// Alpha is the top byte: 0x80FF0000 gives red 1.0 and alpha about 0.5.
	cairo_set_source_rgba (context, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
	                       (color & 0xFF) / 255.0, (color >> 24) / 255.0);
}

void applyTextOptions (PangoContext* context)
{
	cairo_font_options_t* options = cairo_font_options_create ();
	cairo_font_options_set_antialias (options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
	cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
	pango_cairo_context_set_font_options (context, options);
	cairo_font_options_destroy (options);
	// Together with unhinted metrics, this keeps glyph positions fractional.
	pango_context_set_round_glyph_positions (context, FALSE);
}

void applyTextFeatures (PangoLayout* layout)
{
	PangoAttrList* list = pango_attr_list_new ();
	pango_attr_list_insert (list, pango_attr_font_features_new ("calt=0")); // over the whole text
	pango_layout_set_attributes (layout, list);
	// The layout keeps its own reference.
	pango_attr_list_unref (list);
}

PangoContext* getMeasuringContext ()
{
	// Built on the first call, then shared by all callers.
	static PangoContext* context = []
	{
		PangoContext* c = pango_font_map_create_context (pango_cairo_font_map_get_default ());
		applyTextOptions (c);
		return c;
	}();
	return context;
}

} // namespace Graphics
