#include "qdrawdevice.h"

#include "coretextfont.h"
#include "graphicstext.h"
#include "qbitmap.h"
#include "quartzgraphicspath.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Graphics
{

namespace
{

cairo_matrix_t toCairo (const TransformMatrix& t)
{
	cairo_matrix_t m;
	cairo_matrix_init (&m, t.m11, t.m12, t.m21, t.m22, t.tX, t.tY);
	return m;
}

bool isUsable (const TransformMatrix& t)
{
	for (double v : {t.m11, t.m12, t.m21, t.m22, t.tX, t.tY})
		if (!std::isfinite (v))
			return false;
	double det = t.m11 * t.m22 - t.m12 * t.m21;
	return std::isfinite (det) && det != 0.0;
}

bool isOdd (double lineWidth)
{
	return std::fmod (std::trunc (lineWidth), 2.0) != 0.0;
}

cairo_pattern_t* createPattern (Color c)
{
	return cairo_pattern_create_rgba (((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
	                                  (c >> 24) / 255.0);
}

bool contains (const RectD& outer, const RectD& inner)
{
	return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
	       inner.top + inner.height <= outer.top + outer.height;
}

// One box-blur pass of radius r over the rows (or columns) of an 8-bit mask.
void boxBlur (uint8* data, int width, int height, int stride, int r, bool horizontal)
{
	int lines = horizontal ? height : width;
	int length = horizontal ? width : height;
	int step = horizontal ? 1 : stride;
	int lineStep = horizontal ? stride : 1;
	std::vector<uint8> copy (static_cast<size_t> (length));
	int window = 2 * r + 1;
	for (int line = 0; line < lines; line++)
	{
		uint8* p = data + line * lineStep;
		for (int i = 0; i < length; i++)
			copy[static_cast<size_t> (i)] = p[i * step];
		int sum = 0;
		for (int i = -r; i <= r; i++)
			if (i >= 0 && i < length)
				sum += copy[static_cast<size_t> (i)];
		for (int i = 0; i < length; i++)
		{
			p[i * step] = static_cast<uint8> ((sum + window / 2) / window);
			int out = i - r, in = i + r + 1;
			if (out >= 0)
				sum -= copy[static_cast<size_t> (out)];
			if (in < length)
				sum += copy[static_cast<size_t> (in)];
		}
	}
}

} // namespace

FObject* objectBehind (FUnknown* unknown)
{
	void* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, &object) != kResultOk || !object)
		return nullptr;
	static_cast<FObject*> (object)->release (); // borrowed: the caller holds the interface
	return static_cast<FObject*> (object);
}

namespace
{
// snapLine with the width's oddness given: a batch finds it once for all of
// its lines.
void qdrawSnapSegment (const PointD& p1, const PointD& p2, bool odd, bool dashed, PointD& start, PointD& end)
{
	bool horizontal = p1.y == p2.y;
	bool vertical = p1.x == p2.x;
	if (vertical && !horizontal && !dashed)
	{
		// The common solid vertical line (a grid, a cursor): only what the
		// general case below keeps of it.
		const bool down = p1.y <= p2.y;
		const double x = std::floor (p1.x) + (odd ? 0.5 : 1.0);
		start = {x, std::floor (down ? p1.y : p2.y)};
		end = {x, std::ceil (down ? p2.y : p1.y)};
		return;
	}
	PointD a = p1, b = p2;
	if ((horizontal && p1.x > p2.x) || (vertical && p1.y > p2.y))
		std::swap (a, b);
	start = {std::floor (a.x) + 0.5, std::floor (a.y) + 0.5};
	end = {std::floor (b.x) + 0.5, std::floor (b.y) + 0.5};
	if (horizontal)
	{
		start.x = std::floor (a.x);
		end.x = std::ceil (b.x);
		if (!odd)
			start.y = end.y = std::floor (a.y) + 1;
	}
	if (vertical && dashed)
	{
		// The dash pattern starts at the caller's first point.
		start.y = std::floor (p1.y);
		end.y = std::floor (p2.y) + 0.5;
		if (odd)
			std::swap (start.x, end.x);
		else
			start.x = end.x = end.x + 0.5;
	}
	else if (vertical)
	{
		// Both ends on pixel edges, as horizontal lines: at a device scale
		// above 1 a start at the pixel's centre loses the first device rows.
		start.y = std::floor (a.y);
		end.y = std::ceil (b.y);
		if (!odd)
			start.x = end.x = start.x + 0.5;
	}
}
} // namespace

void snapLine (const PointD& p1, const PointD& p2, double lineWidth, bool dashed, PointD& start, PointD& end)
{
	qdrawSnapSegment (p1, p2, isOdd (lineWidth), dashed, start, end);
}

//------------------------------------------------------------------------
// QDrawDevice

QDrawDevice::QDrawDevice (cairo_t* context) : pendingContext (context) {}

QDrawDevice::~QDrawDevice ()
{
	finishContext ();
	if (strokePattern)
		cairo_pattern_destroy (strokePattern);
	if (fillPattern)
		cairo_pattern_destroy (fillPattern);
}

void QDrawDevice::finishContext ()
{
	if (!context)
		return;
	// Undo every save still open, then the one of initialize, so the owner
	// of a shared context gets it back balanced.
	for (int32 n = stack.total (); n > 0; n--)
		cairo_restore (context);
	stack.removeAll ();
	cairo_restore (context);
	cairo_surface_flush (cairo_get_target (context));
	cairo_destroy (context);
	context = nullptr;
}

bool QDrawDevice::initialize ()
{
	if (!pendingContext)
		return false;
	context = cairo_reference (pendingContext);
	state.lineWidth = 1.0;
	state.strokeColor = 0xFF000000;
	state.fillColor = 0xFF000000;
	state.antialias = false; // recorded only; the context keeps its own setting
	state.lineStyle = LineStyle ();
	state.transform = TransformMatrix ();
	double x1, y1, x2, y2;
	cairo_clip_extents (context, &x1, &y1, &x2, &y2);
	state.clip = {x1, y1, x2 - x1, y2 - y1};
	appliedClip = state.clip;
	clipPending = false;
	cairo_matrix_t m;
	cairo_get_matrix (context, &m);
	double base[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
	std::copy (base, base + 6, baseMatrix);
	cairo_set_line_width (context, 1.0);
	cairo_save (context); // the base that widening a clip returns to
	return true;
}

tresult QDrawDevice::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IDrawDevice> (this, _iid, obj) || answerInterface<IQuartzDrawDevice> (this, _iid, obj) ||
	    answerInterface<IThemeDrawDevice> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

bool QDrawDevice::isAligned () const
{
	return !state.antialias && state.transform.isIdentity ();
}

void QDrawDevice::strokeCurrentPath ()
{
	if (!strokePattern)
		strokePattern = createPattern (state.strokeColor);
	cairo_set_source (context, strokePattern);
	cairo_stroke (context);
}

void QDrawDevice::fillCurrentPath (bool evenOdd)
{
	if (!fillPattern)
		fillPattern = createPattern (state.fillColor);
	cairo_set_source (context, fillPattern);
	cairo_set_fill_rule (context, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
	cairo_fill (context);
}

void QDrawDevice::drawCurrentPath (int32 mode)
{
	int32 m = mode & 0xFF;
	if (m == kDrawFillAndFrame)
	{
		if (!fillPattern)
			fillPattern = createPattern (state.fillColor);
		cairo_set_source (context, fillPattern);
		cairo_set_fill_rule (context, CAIRO_FILL_RULE_WINDING);
		cairo_fill_preserve (context);
		strokeCurrentPath ();
	}
	else if (m & kDrawFill)
		fillCurrentPath ((m & kDrawEvenOdd) != 0);
	else
		strokeCurrentPath ();
}

template <class F> void QDrawDevice::withShadow (F draw)
{
	if (!state.shadowOn)
	{
		draw ();
		return;
	}
	cairo_push_group (context);
	draw ();
	cairo_pattern_t* group = cairo_pop_group (context);
	paintShadow (group);
	cairo_set_source (context, group);
	cairo_paint (context);
	cairo_pattern_destroy (group);
}

void QDrawDevice::paintShadow (cairo_pattern_t* group)
{
	// Work in device pixels over the clip: the group holds nothing beyond it.
	cairo_matrix_t user;
	cairo_get_matrix (context, &user);
	cairo_identity_matrix (context);
	double x1, y1, x2, y2;
	cairo_clip_extents (context, &x1, &y1, &x2, &y2);
	cairo_set_matrix (context, &user);
	int left = static_cast<int> (std::floor (x1)), top = static_cast<int> (std::floor (y1));
	int width = static_cast<int> (std::ceil (x2)) - left, height = static_cast<int> (std::ceil (y2)) - top;
	if (width < 1 || height < 1 || width > 32767 || height > 32767)
		return;

	cairo_surface_t* mask = cairo_image_surface_create (CAIRO_FORMAT_A8, width, height);
	cairo_t* m = cairo_create (mask);
	cairo_translate (m, -left, -top);
	cairo_transform (m, &user); // the group pattern expects the device's user space
	cairo_set_source (m, group);
	cairo_paint (m);
	cairo_destroy (m);
	cairo_surface_flush (mask);
	int radius = static_cast<int> (std::lround (std::max (0.0, state.shadowBlur) / 2));
	if (radius > 0)
	{
		uint8* data = cairo_image_surface_get_data (mask);
		int stride = cairo_image_surface_get_stride (mask);
		for (int pass = 0; pass < 3; pass++)
		{
			boxBlur (data, width, height, stride, radius, true);
			boxBlur (data, width, height, stride, radius, false);
		}
		cairo_surface_mark_dirty (mask);
	}
	cairo_save (context);
	cairo_identity_matrix (context);
	setSourceColor (context, state.shadowColor);
	cairo_mask_surface (context, mask, left + state.shadowOffset.x, top + state.shadowOffset.y);
	cairo_restore (context);
	cairo_surface_destroy (mask);
}

tresult QDrawDevice::drawLine (const PointD& p1, const PointD& p2)
{
	applyClip ();
	PointD start = p1, end = p2;
	if (isAligned ())
		snapLine (p1, p2, state.lineWidth, state.lineStyle.dashCount > 0, start, end);
	withShadow (
	    [&]
	    {
		    cairo_move_to (context, start.x, start.y);
		    cairo_line_to (context, end.x, end.y);
		    strokeCurrentPath ();
	    });
	return kResultOk;
}

tresult QDrawDevice::drawRect (const RectD& rect, int32 mode)
{
	applyClip ();
	RectD r = rect;
	int32 m = mode & 0xFF;
	if (m != kDrawFill && isAligned () && isOdd (state.lineWidth))
	{
		r.left = std::floor (r.left) + 0.5;
		r.top = std::floor (r.top) + 0.5;
	}
	withShadow (
	    [&]
	    {
		    cairo_rectangle (context, r.left, r.top, r.width, r.height);
		    drawCurrentPath (m);
	    });
	return kResultOk;
}

tresult QDrawDevice::drawEllipse (const RectD& r, int32 mode)
{
	applyClip ();
	withShadow (
	    [&]
	    {
		    cairo_save (context);
		    cairo_translate (context, r.left + r.width / 2, r.top + r.height / 2);
		    if (r.width != 0 && r.height != 0)
			    cairo_scale (context, r.width / 2, r.height / 2);
		    cairo_new_path (context);
		    if (r.width != 0 && r.height != 0)
			    cairo_arc (context, 0, 0, 1, 0, 2 * M_PI);
		    cairo_close_path (context);
		    cairo_restore (context); // the path stays, the stroke keeps an unscaled pen
		    drawCurrentPath (mode);
	    });
	return kResultOk;
}

tresult QDrawDevice::drawPath (FUnknown* path, int32 mode, const TransformMatrix* transform)
{
	applyClip ();
	void* face = nullptr;
	if (!path || path->queryInterface (IQuartzGraphicsPath::iid, &face) != kResultOk)
		return kResultFalse;
	auto* quartzPath = static_cast<IQuartzGraphicsPath*> (face);
	NativePath* native = quartzPath->getNativePath ();
	if (!native)
	{
		quartzPath->release ();
		return kResultFalse;
	}
	withShadow (
	    [&]
	    {
		    cairo_new_path (context);
		    if (transform)
			    native->transformed (*transform).addTo (context);
		    else
			    native->addTo (context);
		    drawCurrentPath (mode);
	    });
	quartzPath->release ();
	return kResultOk;
}

namespace
{

/** Lines of text laid out for drawing, by font and text, on one Pango
 * context: views draw the same names at every frame, and laying a line out
 * (shaping it) costs far more than drawing its glyphs. Pango's font map is
 * one per thread, and so is this. A layout whose context changed since (its
 * font options or transform) is laid out again by Pango itself. */
class DrawnTexts
{
public:
	DrawnTexts () = default;
	DrawnTexts (const DrawnTexts&) = delete;
	DrawnTexts& operator= (const DrawnTexts&) = delete;
	~DrawnTexts ()
	{
		clear ();
		if (context)
			g_object_unref (context);
		if (surfaceOptions)
			cairo_font_options_destroy (surfaceOptions);
		if (probe)
			cairo_font_options_destroy (probe);
	}

	PangoContext* getContext ()
	{
		if (!context)
		{
			context = pango_font_map_create_context (pango_cairo_font_map_get_default ());
			applyTextOptions (context);
		}
		return context;
	}

	/** Takes over cr's transform (without its offset) and its surface's font
	 * options for the layouts. Pango marks its context changed, and so every
	 * layout on it stale, at each update, whether anything changed or not:
	 * only a change updates it. */
	void update (cairo_t* cr)
	{
		cairo_matrix_t matrix;
		cairo_get_matrix (cr, &matrix);
		if (!surfaceOptions)
		{
			surfaceOptions = cairo_font_options_create ();
			probe = cairo_font_options_create ();
		}
		cairo_surface_get_font_options (cairo_get_target (cr), probe);
		if (updated && matrix.xx == transform.xx && matrix.yx == transform.yx && matrix.xy == transform.xy &&
		    matrix.yy == transform.yy && cairo_font_options_equal (probe, surfaceOptions))
			return;
		transform = matrix;
		std::swap (probe, surfaceOptions);
		pango_cairo_update_context (cr, getContext ());
		updated = true;
	}

	/** Kept between calls so converting a text allocates nothing. */
	std::string& textBuffer () { return text; }
	/** Kept between calls so placing a line's glyphs allocates nothing. */
	std::vector<cairo_glyph_t>& glyphBuffer () { return placed; }

	/** Whether a run's attributes leave its glyphs as they are: those that
	 * only steer breaking, line height and shaping (the font features every
	 * line has, applyTextFeatures: its glyphs are shaped already), and the showing of invisible
	 * characters (Pango adds it itself; what it shows are boxes of unknown
	 * glyphs, which go to Pango's renderer). */
	static bool drawnPlainly (GSList* attributes)
	{
		for (GSList* item = attributes; item; item = item->next)
		{
			const auto* attribute = static_cast<const PangoAttribute*> (item->data);
			switch (attribute->klass->type)
			{
				case PANGO_ATTR_ALLOW_BREAKS:
				case PANGO_ATTR_SHOW:
				case PANGO_ATTR_INSERT_HYPHENS:
				case PANGO_ATTR_LINE_HEIGHT:
				case PANGO_ATTR_ABSOLUTE_LINE_HEIGHT:
				case PANGO_ATTR_FONT_FEATURES:
					break;
				default:
					return false;
			}
		}
		return true;
	}

	/** A kept line: its layout and the glyphs taken from it. */
	struct Line
	{
		PangoLayout* layout = nullptr;
		guint serial = 0; ///< of the layout when its glyphs were taken (0: never)
		bool direct = false; ///< every run drawable as plain glyphs
		struct Run
		{
			cairo_scaled_font_t* font;
			size_t first;
			size_t count;
		};
		std::vector<Run> runs;
		std::vector<cairo_glyph_t> glyphs;

		void releaseFonts ()
		{
			for (Run& run : runs)
				cairo_scaled_font_destroy (run.font);
			runs.clear ();
			glyphs.clear ();
		}

		/** The glyphs of the layout's line as Pango's renderer places them,
		 * taken again when the layout was laid out again. False when a run
		 * needs the renderer (unknown glyphs drawn as boxes, attributes,
		 * shifted runs). */
		bool takeGlyphs ()
		{
			const guint now = pango_layout_get_serial (layout);
			if (now == serial)
				return direct;
			serial = now;
			releaseFonts ();
			direct = false;
			PangoLayoutLine* line = pango_layout_get_line_readonly (layout, 0);
			if (!line)
				return false;
			int x = 0;
			for (GSList* item = line->runs; item; item = item->next)
			{
				auto* run = static_cast<PangoGlyphItem*> (item->data);
				if (!run || !run->item || !drawnPlainly (run->item->analysis.extra_attrs) || run->y_offset != 0 ||
				    run->start_x_offset != 0 || run->end_x_offset != 0 || !run->item->analysis.font ||
				    !PANGO_IS_CAIRO_FONT (run->item->analysis.font))
					return false;
				cairo_scaled_font_t* font =
				    pango_cairo_font_get_scaled_font (PANGO_CAIRO_FONT (run->item->analysis.font));
				if (!font || cairo_scaled_font_status (font) != CAIRO_STATUS_SUCCESS)
					return false;
				const size_t first = glyphs.size ();
				const PangoGlyphString* string = run->glyphs;
				for (int i = 0; i < string->num_glyphs; i++)
				{
					const PangoGlyphInfo& glyph = string->glyphs[i];
					if (glyph.glyph != PANGO_GLYPH_EMPTY)
					{
						if (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG)
							return false;
						glyphs.push_back ({glyph.glyph, double (x + glyph.geometry.x_offset) / PANGO_SCALE,
						                   double (glyph.geometry.y_offset) / PANGO_SCALE});
					}
					x += glyph.geometry.width;
				}
				runs.push_back ({cairo_scaled_font_reference (font), first, glyphs.size () - first});
			}
			direct = true;
			return true;
		}

		/** The line with its baseline's start at (x, y), in cr's source, its
		 * glyphs placed there (the context's transform and state stay as they
		 * are: a translation would drop the context's font and make Cairo look
		 * it up again at every text). False, nothing drawn, when the line
		 * needs Pango's renderer. */
		bool showAt (cairo_t* cr, double x, double y, std::vector<cairo_glyph_t>& placed)
		{
			if (!takeGlyphs ())
				return false;
			for (const Run& run : runs)
				if (run.count > 0)
				{
					placed.resize (run.count);
					for (size_t i = 0; i < run.count; i++)
					{
						const cairo_glyph_t& glyph = glyphs[run.first + i];
						placed[i] = {glyph.index, glyph.x + x, glyph.y + y};
					}
					cairo_set_scaled_font (cr, run.font);
					cairo_show_glyphs (cr, placed.data (), int (run.count));
				}
			return true;
		}

		/** The line with its baseline's start at cr's origin, in cr's source. */
		void show (cairo_t* cr)
		{
			if (!takeGlyphs ())
			{
				cairo_move_to (cr, 0, 0);
				pango_cairo_show_layout_line (cr, pango_layout_get_line_readonly (layout, 0));
				cairo_new_path (cr);
				return;
			}
			for (const Run& run : runs)
				if (run.count > 0)
				{
					cairo_set_scaled_font (cr, run.font);
					cairo_show_glyphs (cr, glyphs.data () + run.first, int (run.count));
				}
		}
	};

	/** The single line text in font, laid out on getContext (). */
	Line& getLine (PangoFontDescription* font, const std::string& utf8)
	{
		const guint fontHash = pango_font_description_hash (font);
		key.assign (utf8);
		key.append (reinterpret_cast<const char*> (&fontHash), sizeof (fontHash));
		if (auto known = layouts.find (key); known != layouts.end ())
		{
			// Two fonts of one hash share the entry: the one asked wins.
			if (!pango_font_description_equal (pango_layout_get_font_description (known->second.layout), font))
				pango_layout_set_font_description (known->second.layout, font);
			return known->second;
		}
		if (layouts.size () >= kMaxLayouts)
			clear ();
		PangoLayout* layout = pango_layout_new (getContext ());
		pango_layout_set_single_paragraph_mode (layout, TRUE);
		pango_layout_set_font_description (layout, font);
		applyTextFeatures (layout);
		pango_layout_set_text (layout, utf8.data (), static_cast<int> (utf8.size ()));
		Line& line = layouts[key];
		line.layout = layout;
		return line;
	}

private:
	static constexpr size_t kMaxLayouts = 16384; // then laid out afresh

	void clear ()
	{
		for (auto& entry : layouts)
		{
			entry.second.releaseFonts ();
			g_object_unref (entry.second.layout);
		}
		layouts.clear ();
	}

	PangoContext* context = nullptr;
	bool updated = false;
	cairo_matrix_t transform {};
	cairo_font_options_t* surfaceOptions = nullptr; // of the last update
	cairo_font_options_t* probe = nullptr;
	std::unordered_map<std::string, Line> layouts; // text, then the font's hash
	std::string key;
	std::string text;
	std::vector<cairo_glyph_t> placed;
};

} // namespace

tresult QDrawDevice::drawString (const char16* text, const RectD& r, FUnknown* font, Color color, int32 flags)
{
	applyClip ();
	void* face = nullptr;
	if (!font || font->queryInterface (ICoreTextFont::iid, &face) != kResultOk)
		return kResultFalse;
	auto* coreTextFont = static_cast<ICoreTextFont*> (face);
	PangoFontDescription* native = coreTextFont->getNativeFont ();
	coreTextFont->release ();
	if (!native)
		return kNativeObjectMissing;
	void* fontFace = nullptr;
	font->queryInterface (IFontFace::iid, &fontFace);
	auto* measure = static_cast<IFontFace*> (fontFace);

	double x = r.left;
	if (flags & (kAlignRight)) // right wins over left
	{
		double w = 0.0; // a failed measurement places the text as if it were empty
		if (measure)
			measure->measureString (text, w);
		x = r.left + r.width - (w + 0.5);
	}
	else if (!(flags & kAlignLeft))
	{
		double w = 0.0;
		if (measure)
			measure->measureString (text, w);
		x = (r.width - (w + 0.5)) * 0.5 + r.left;
	}
	double y = r.top + r.height;
	FontMetrics metrics;
	if (flags & kAlignBaseline)
		; // on the bottom edge as it is
	else if (measure && measure->getMetrics (metrics) == kResultOk)
	{
		if (flags & kAlignTop)
			y = r.top + metrics.ascent;
		else if (flags & kAlignBottom)
			y = r.top + r.height - metrics.descent;
		else
			y = r.top + (r.height - (metrics.ascent + metrics.descent + 0.5)) * 0.5 + metrics.ascent;
	}
	FObject* object = objectBehind (measure);
	auto* ourFont = FCast<CoreTextFont> (object);
	bool slanted = ourFont && ourFont->isSlanted ();
	if (measure)
		measure->release ();

	static thread_local DrawnTexts texts;
	std::string& utf8 = texts.textBuffer ();
	utf16ToUtf8 (text, utf8);
	withShadow (
	    [&]
	    {
		    if (!slanted)
		    {
			    // Upright text's glyphs go where the line starts, on the
			    // context as it is: no saved state, no translation.
			    texts.update (context);
			    DrawnTexts::Line& line = texts.getLine (native, utf8);
			    const cairo_antialias_t antialias = cairo_get_antialias (context);
			    cairo_set_antialias (context, CAIRO_ANTIALIAS_DEFAULT); // text is always smooth
			    setSourceColor (context, color);
			    const bool shown = line.showAt (context, x, y, texts.glyphBuffer ());
			    cairo_set_antialias (context, antialias);
			    if (shown)
				    return;
		    }
		    cairo_save (context);
		    cairo_set_antialias (context, CAIRO_ANTIALIAS_DEFAULT); // text is always smooth
		    cairo_translate (context, x, y);
		    if (slanted)
		    {
			    cairo_matrix_t slant = toCairo (CoreTextFont::kSlant);
			    cairo_transform (context, &slant);
		    }
		    texts.update (context);
		    DrawnTexts::Line& line = texts.getLine (native, utf8);
		    setSourceColor (context, color);
		    line.show (context);
		    cairo_restore (context);
	    });
	return kResultOk;
}

void QDrawDevice::addBitmapToContext (FUnknown* bitmap, const RectD& where, double alpha)
{
	if (auto* ours = FCast<QBitmap> (objectBehind (bitmap)))
		return ours->drawInto (context, where, alpha);
	void* face = nullptr;
	bitmap->queryInterface (IQuartzBitmapDrawer::iid, &face);
	auto* drawer = static_cast<IQuartzBitmapDrawer*> (face);
	if (alpha >= 1.0)
		drawer->drawInto (context, where);
	else
	{
		cairo_push_group (context);
		drawer->drawInto (context, where);
		cairo_pop_group_to_source (context);
		cairo_paint_with_alpha (context, alpha);
	}
	drawer->release ();
}

tresult QDrawDevice::drawBitmap (FUnknown* bitmap, const RectD& src, const PointD& dst, double alpha)
{
	applyClip ();
	void* face = nullptr;
	if (!bitmap || bitmap->queryInterface (IBitmap::iid, &face) != kResultOk)
		return kResultFalse;
	SizeD size = static_cast<IBitmap*> (face)->getSize ();
	static_cast<IBitmap*> (face)->release ();
	if (bitmap->queryInterface (IQuartzBitmapDrawer::iid, &face) != kResultOk)
		return kResultFalse;
	static_cast<IQuartzBitmapDrawer*> (face)->release ();
	// A part of one of our plain bitmaps at its own size is filled straight
	// from its image: one rectangle instead of two clips and a paint, which
	// is what glyphs of bitmap fonts and film-strip frames draw.
	auto* plain = FCast<QBitmap> (objectBehind (bitmap));
	cairo_surface_t* image = plain && plain->isA ("QBitmap") && alpha >= 1.0 && src.width > 0 && src.height > 0
	                             ? plain->getNativeImage ()
	                             : nullptr;
	if (image && cairo_image_surface_get_width (image) == size.width &&
	    cairo_image_surface_get_height (image) == size.height)
	{
		const double originX = dst.x - src.left, originY = dst.y - src.top;
		const double left = std::max (dst.x, originX), top = std::max (dst.y, originY);
		const double right = std::min (dst.x + src.width, originX + size.width);
		const double bottom = std::min (dst.y + src.height, originY + size.height);
		if (right > left && bottom > top)
			withShadow (
			    [&]
			    {
				    cairo_save (context);
				    cairo_set_source_surface (context, image, originX, originY);
				    // On a scaled context (a high-density backing surface) the
				    // edge pixels are interpolated: padding keeps them opaque,
				    // so neighbouring parts (tiles, nine-part fills) show no
				    // fading seams between them.
				    cairo_pattern_set_extend (cairo_get_source (context), CAIRO_EXTEND_PAD);
				    cairo_rectangle (context, left, top, right - left, bottom - top);
				    cairo_fill (context);
				    cairo_restore (context);
			    });
		return kResultOk;
	}
	withShadow (
	    [&]
	    {
		    cairo_save (context);
		    cairo_rectangle (context, dst.x, dst.y, src.width, src.height);
		    cairo_clip (context);
		    addBitmapToContext (bitmap, {dst.x - src.left, dst.y - src.top, size.width, size.height}, alpha);
		    cairo_restore (context);
	    });
	return kResultOk;
}

tresult QDrawDevice::drawImage (FUnknown* bitmap, const RectD& dst, double alpha)
{
	applyClip ();
	void* face = nullptr;
	if (!bitmap || bitmap->queryInterface (IQuartzBitmapDrawer::iid, &face) != kResultOk)
		return kResultFalse;
	static_cast<IQuartzBitmapDrawer*> (face)->release ();
	withShadow ([&] { addBitmapToContext (bitmap, dst, alpha); });
	return kResultOk;
}

tresult QDrawDevice::clearRect (const RectD& r)
{
	applyClip ();
	cairo_save (context);
	cairo_set_operator (context, CAIRO_OPERATOR_CLEAR);
	cairo_rectangle (context, r.left, r.top, r.width, r.height);
	cairo_fill (context);
	cairo_restore (context);
	return kResultOk;
}

tresult QDrawDevice::setAntialias (int32 flag)
{
	state.antialias = (flag & 0xFF) != 0;
	cairo_set_antialias (context, state.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
	return kResultOk;
}

tresult QDrawDevice::setStrokeColor (Color color)
{
	if (strokePattern && color == state.strokeColor)
		return kResultOk;
	if (strokePattern)
		cairo_pattern_destroy (strokePattern);
	strokePattern = createPattern (color);
	state.strokeColor = color;
	return kResultOk;
}

tresult QDrawDevice::setFillColor (Color color)
{
	if (fillPattern && color == state.fillColor)
		return kResultOk;
	if (fillPattern)
		cairo_pattern_destroy (fillPattern);
	fillPattern = createPattern (color);
	state.fillColor = color;
	return kResultOk;
}

tresult QDrawDevice::setLineWidth (double width)
{
	state.lineWidth = width;
	cairo_set_line_width (context, width);
	return kResultOk;
}

void QDrawDevice::applyLineStyle (const LineStyle& style)
{
	static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
	static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
	if (style.cap >= 0 && style.cap <= 2)
		cairo_set_line_cap (context, caps[style.cap]);
	if (style.join >= 0 && style.join <= 2)
		cairo_set_line_join (context, joins[style.join]);
	// Cairo puts the context in a lasting error state for a pattern with a
	// negative length or only zeros: such a pattern draws solid instead.
	int count = std::clamp (style.dashCount, 0, int32 (LineStyle::kMaxDashes));
	bool usable = false;
	for (int i = 0; i < count; i++)
	{
		if (!(style.dashes[i] >= 0) || !std::isfinite (style.dashes[i]))
		{
			usable = false;
			break;
		}
		usable = usable || style.dashes[i] > 0;
	}
	if (usable && std::isfinite (style.dashPhase))
		cairo_set_dash (context, style.dashes, count, style.dashPhase);
	else
		cairo_set_dash (context, nullptr, 0, 0);
}

tresult QDrawDevice::setLineStyle (const LineStyle& style)
{
	state.lineStyle = style;
	applyLineStyle (style);
	return kResultOk;
}

tresult QDrawDevice::setTransform (const TransformMatrix& t)
{
	// A singular matrix would leave the Cairo context unusable for good.
	if (!isUsable (t))
		return kInvalidArgument;
	const TransformMatrix& R = state.transform;
	state.transform = {R.m11 * t.m11 + R.m12 * t.m21,      R.m11 * t.m12 + R.m12 * t.m22,
	                   R.m21 * t.m11 + R.m22 * t.m21,      R.m21 * t.m12 + R.m22 * t.m22,
	                   R.tX * t.m11 + R.tY * t.m21 + t.tX, R.tX * t.m12 + R.tY * t.m22 + t.tY};
	cairo_matrix_t m = toCairo (t);
	cairo_transform (context, &m);
	return kResultOk;
}

tresult QDrawDevice::setClipRect (const RectD& rect)
{
	// The clip is kept in the space of initialize: the rectangle's corners are
	// mapped through the recorded transform (the same one drawing uses).
	const TransformMatrix& R = state.transform;
	RectD r = rect;
	if (!R.isIdentity ())
	{
		double xs[4] = {rect.left, rect.left + rect.width, rect.left, rect.left + rect.width};
		double ys[4] = {rect.top, rect.top, rect.top + rect.height, rect.top + rect.height};
		double minX = 0, minY = 0, maxX = 0, maxY = 0;
		for (int i = 0; i < 4; i++)
		{
			double x = xs[i] * R.m11 + ys[i] * R.m21 + R.tX;
			double y = xs[i] * R.m12 + ys[i] * R.m22 + R.tY;
			minX = i ? std::min (minX, x) : x;
			maxX = i ? std::max (maxX, x) : x;
			minY = i ? std::min (minY, y) : y;
			maxY = i ? std::max (maxY, y) : y;
		}
		r = {minX, minY, maxX - minX, maxY - minY};
	}
	// Taken now, given to the context before the next drawing: a clip set
	// and set back (an event's data, its content, its name) with nothing
	// drawn between costs the context nothing.
	state.clip = r;
	clipPending = r != appliedClip;
	return kResultOk;
}

void QDrawDevice::applyClip ()
{
	if (!clipPending)
		return;
	clipPending = false;
	const RectD r = state.clip;
	const RectD current = appliedClip;
	appliedClip = r;
	cairo_matrix_t currentMatrix, base;
	cairo_matrix_init (&base, baseMatrix[0], baseMatrix[1], baseMatrix[2], baseMatrix[3], baseMatrix[4], baseMatrix[5]);
	if (contains (current, r))
	{
		cairo_get_matrix (context, &currentMatrix);
		cairo_set_matrix (context, &base);
		cairo_rectangle (context, r.left, r.top, r.width, r.height);
		cairo_clip (context);
		cairo_set_matrix (context, &currentMatrix);
		return;
	}
	// Widening: back to the state saved last, clip there, then bring the
	// recorded state back onto the context.
	cairo_restore (context);
	cairo_save (context);
	cairo_set_matrix (context, &base);
	cairo_rectangle (context, r.left, r.top, r.width, r.height);
	cairo_clip (context);
	// The whole recorded transform over the base, set rather than
	// concatenated: the state saved last may already hold part of it.
	cairo_matrix_t m = toCairo (state.transform);
	cairo_matrix_multiply (&currentMatrix, &m, &base);
	cairo_set_matrix (context, &currentMatrix);
	cairo_set_line_width (context, state.lineWidth);
	cairo_set_antialias (context, state.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
	applyLineStyle (state.lineStyle);
}

tresult QDrawDevice::saveState ()
{
	applyClip ();
	stack.push (state);
	cairo_save (context);
	return kResultOk;
}

tresult QDrawDevice::restoreState ()
{
	cairo_restore (context);
	if (stack.total () > 0)
	{
		state = stack.at (0);
		stack.pop ();
	}
	else
	{
		// Unbalanced: back to the base of initialize, which stays saved (Cairo
		// refuses a restore without a save by disabling the context).
		cairo_save (context);
		state = State ();
	}
	// The context's clip is the one saved with the state (saving gave the
	// context the clip set then).
	appliedClip = state.clip;
	clipPending = false;
	if (fillPattern)
		cairo_pattern_destroy (std::exchange (fillPattern, nullptr));
	setFillColor (state.fillColor);
	if (strokePattern)
		cairo_pattern_destroy (std::exchange (strokePattern, nullptr));
	setStrokeColor (state.strokeColor);
	return kResultOk;
}

tresult QDrawDevice::setShadow (int32 on, const PointD& offset, Color color, double blur)
{
	state.shadowOn = (on & 0xFF) != 0;
	if (state.shadowOn)
	{
		state.shadowOffset = offset;
		state.shadowBlur = blur;
		state.shadowColor = color;
	}
	return kResultOk;
}

IFastLines* QDrawDevice::createFastLines (int32 count)
{
	return QuartzFastLines::create (count);
}

IFastRects* QDrawDevice::createFastRects (int32 count)
{
	return QuartzFastRects::create (count);
}

tresult QDrawDevice::drawFastLines (FUnknown* batch)
{
	applyClip ();
	auto* lines = FCast<QuartzFastLines> (objectBehind (batch));
	if (!lines)
		return kResultFalse;
	const PointD* p = lines->getPoints ();
	withShadow (
	    [&]
	    {
		    // Each segment snaps as drawLine snaps it: batched and single
		    // lines give the same pixels.
		    bool aligned = isAligned ();
		    bool dashed = state.lineStyle.dashCount > 0;
		    bool odd = isOdd (state.lineWidth);
		    const int32 used = lines->getUsed ();
		    if (aligned && !dashed && fillColumns (p, used, odd))
			    return;
		    cairo_new_path (context);
		    for (int32 i = 0; i + 1 < used; i += 2)
		    {
			    const PointD& a = p[i];
			    const PointD& b = p[i + 1];
			    if (aligned && !dashed && a.x == b.x && a.y < b.y)
			    {
				    // A grid's or a waveform's column, top down: snapSegment's
				    // vertical case without its calls.
				    const double x = std::floor (a.x) + (odd ? 0.5 : 1.0);
				    cairo_move_to (context, x, std::floor (a.y));
				    cairo_line_to (context, x, std::ceil (b.y));
				    continue;
			    }
			    PointD start = a, end = b;
			    if (aligned)
				    qdrawSnapSegment (a, b, odd, dashed, start, end);
			    cairo_move_to (context, start.x, start.y);
			    cairo_line_to (context, end.x, end.y);
		    }
		    strokeCurrentPath ();
	    });
	return kResultOk;
}

bool QDrawDevice::fillColumns (const PointD* p, int32 used, bool odd)
{
	// A snapped solid line of a whole width with butt ends covers exactly
	// the rectangle around it. Where its edges fall on device pixels (a
	// translation and a whole scale) and its colour is opaque, the stroke
	// stores that colour in each pixel of the rectangle inside the clip: the
	// columns are written straight into the image, row by row, where Cairo
	// would composite each of them as a box of one-pixel spans.
	const double width = state.lineWidth;
	if (state.shadowOn || (state.strokeColor >> 24) != 0xFF ||
	    !(width >= 1.0 && width <= 4096.0 && width == std::trunc (width)))
		return false;
	const cairo_operator_t op = cairo_get_operator (context);
	if (cairo_get_line_cap (context) != CAIRO_LINE_CAP_BUTT || (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE))
		return false;
	cairo_surface_t* target = cairo_get_group_target (context);
	if (cairo_surface_get_type (target) != CAIRO_SURFACE_TYPE_IMAGE)
		return false;
	const cairo_format_t format = cairo_image_surface_get_format (target);
	if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
		return false;
	double sx = 0, sy = 0;
	cairo_surface_get_device_scale (target, &sx, &sy);
	if (sx != 1.0 || sy != 1.0)
		return false;
	cairo_matrix_t m;
	cairo_get_matrix (context, &m);
	double ox = 0, oy = 0;
	cairo_surface_get_device_offset (target, &ox, &oy);
	m.x0 += ox;
	m.y0 += oy;
	// Bounds that keep every device coordinate below within 32 bits.
	auto whole = [] (double v, double limit) { return v == std::trunc (v) && std::fabs (v) <= limit; };
	if (m.xy != 0.0 || m.yx != 0.0 || !(m.xx > 0.0) || !(m.yy > 0.0) || !whole (m.xx, 64) || !whole (m.yy, 64) ||
	    !whole (m.x0, 1e7) || !whole (m.y0, 1e7))
		return false;
	for (int32 i = 0; i + 1 < used; i += 2)
	{
		// Top-down vertical lines only (a grid's, a waveform's columns), all of
		// them, finite and within reach of 32-bit pixels.
		const PointD& a = p[i];
		const PointD& b = p[i + 1];
		if (!(a.x == b.x && a.y < b.y) || !(std::fabs (a.x) < 1e7 && std::fabs (a.y) < 1e7 && std::fabs (b.y) < 1e7))
			return false;
	}
	// The clip as device rectangles; a clip that is not a set of whole
	// pixels goes through Cairo.
	cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list (context);
	if (clips->status != CAIRO_STATUS_SUCCESS)
	{
		cairo_rectangle_list_destroy (clips);
		return false;
	}
	const int32 surfaceWidth = cairo_image_surface_get_width (target);
	const int32 surfaceHeight = cairo_image_surface_get_height (target);
	cairo_surface_flush (target);
	unsigned char* data = cairo_image_surface_get_data (target);
	const int32 stride = cairo_image_surface_get_stride (target);
	const uint32 colour = state.strokeColor;
	// The left edge of a snapped column: its centre (floor (x) + 0.5 for an
	// odd width, + 1 for an even one) less half the width.
	const double shift = odd ? 0.5 - width / 2 : 1.0 - width / 2;
	bool dirty = false;
	for (int32 c = 0; c < clips->num_rectangles; c++)
	{
		const cairo_rectangle_t& r = clips->rectangles[c];
		const auto clipLeft = std::max (0, int32 (std::lround (m.xx * r.x + m.x0)));
		const auto clipTop = std::max (0, int32 (std::lround (m.yy * r.y + m.y0)));
		const auto clipRight = std::min (surfaceWidth, int32 (std::lround (m.xx * (r.x + r.width) + m.x0)));
		const auto clipBottom = std::min (surfaceHeight, int32 (std::lround (m.yy * (r.y + r.height) + m.y0)));
		for (int32 i = 0; i + 1 < used; i += 2)
		{
			const PointD& a = p[i];
			const double left = m.xx * (std::floor (a.x) + shift) + m.x0;
			const auto x0 = std::max (clipLeft, int32 (left));
			const auto x1 = std::min (clipRight, int32 (left + m.xx * width));
			const auto y0 = std::max (clipTop, int32 (m.yy * std::floor (a.y) + m.y0));
			const auto y1 = std::min (clipBottom, int32 (m.yy * std::ceil (p[i + 1].y) + m.y0));
			if (x0 >= x1 || y0 >= y1)
				continue;
			dirty = true;
			unsigned char* row = data + std::ptrdiff_t (y0) * stride;
			for (int32 y = y0; y < y1; y++, row += stride)
			{
				auto* pixels = reinterpret_cast<uint32*> (row);
				for (int32 x = x0; x < x1; x++)
					pixels[x] = colour;
			}
		}
	}
	cairo_rectangle_list_destroy (clips);
	if (dirty)
		cairo_surface_mark_dirty (target);
	cairo_new_path (context);
	return true;
}

tresult QDrawDevice::drawFastRects (FUnknown* batch, int32 mode)
{
	applyClip ();
	auto* rects = FCast<QuartzFastRects> (objectBehind (batch));
	if (!rects)
		return kResultFalse;
	const RectD* r = rects->getRects ();
	withShadow (
	    [&]
	    {
		    cairo_new_path (context);
		    for (int32 i = 0; i < rects->getUsed (); i++)
			    cairo_rectangle (context, r[i].left, r[i].top, r[i].width, r[i].height);
		    drawCurrentPath (mode);
	    });
	return kResultOk;
}

//------------------------------------------------------------------------
// QuartzNSViewDrawDevice

QuartzNSViewDrawDevice::QuartzNSViewDrawDevice (IDrawableView* view)
    : QDrawDevice (view ? view->lockFocusIfCanDraw () : nullptr), view (view)
{
	locked = pendingContext != nullptr;
}

QuartzNSViewDrawDevice::~QuartzNSViewDrawDevice ()
{
	finishContext ();
	if (locked)
		view->unlockFocus ();
}

//------------------------------------------------------------------------
// QuartzOffscreenDrawDevice

QuartzOffscreenDrawDevice::QuartzOffscreenDrawDevice (IQuartzBitmap* bitmap) : QDrawDevice (nullptr)
{
	void* face = nullptr;
	if (bitmap && bitmap->queryInterface (IBitmap::iid, &face) == kResultOk)
	{
		accessor = static_cast<IBitmap*> (face)->createPixelAccess (kWritePremultiplied);
		static_cast<IBitmap*> (face)->release ();
	}
	if (bitmap)
		pendingContext = bitmap->getNativeContext (); // new, owned until initialize
}

QuartzOffscreenDrawDevice::~QuartzOffscreenDrawDevice ()
{
	if (accessor)
		accessor->release (); // marks the bitmap changed
	finishContext ();
	if (!initialized && pendingContext)
		cairo_destroy (pendingContext);
}

bool QuartzOffscreenDrawDevice::initialize ()
{
	if (!QDrawDevice::initialize ())
		return false;
	initialized = true;
	cairo_destroy (pendingContext); // the device's own reference is the one left
	pendingContext = nullptr;
	return true;
}

} // namespace Graphics
