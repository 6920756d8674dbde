// Theme elements in our own look, painted with Cairo: flat faces with one-
// pixel edges, a lighter face for the front tab and a pressed button, softer
// edges while inactive, a translucent blue focus ring outside its rectangle.
// Two appearances: light greys, and the dark greys of a console (faces a
// little lighter than their ground, edges that read on it).
#include "platform/graphics/ithemedrawing.h"
#include "platform/linux/graphics/qdrawdevice.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Graphics
{

namespace
{

/** A colour of the theme's painting: its channels from 0 to 1. */
struct Grey
{
	double red;
	double green;
	double blue;
	double alpha = 1.0;
	constexpr Grey (double level, double alpha = 1.0) : red (level), green (level), blue (level), alpha (alpha) {}
	constexpr Grey (double r, double g, double b, double a) : red (r), green (g), blue (b), alpha (a) {}
};

/** A colour of the theme from its 0xRRGGBB. */
constexpr Grey themeHex (uint32 rgb, double alpha = 1.0)
{
	return Grey (((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

/** The colours of every element, for one appearance: the first of a pair is
 * the active element's, the second the inactive one's. */
struct ThemePalette
{
	Grey fieldEdge[2];
	Grey fieldTop[2];
	Grey listEdge[2];
	Grey groupFill;
	Grey groupEdge[2];
	Grey buttonFace;
	Grey buttonPressed;
	Grey buttonEdge;
	Grey paneFill;
	Grey paneEdge;
	Grey tabFront;
	Grey tabBack;
	Grey tabEdge;
	Grey separator[2];
};

constexpr ThemePalette kThemeLightPalette{
    {{0.55}, {0.72}}, {{0.0, 0.12}, {0.0, 0.06}}, {{0.6}, {0.78}}, {0.0, 0.05}, {{0.0, 0.22}, {0.0, 0.12}},
    {0.93},           {0.78},                     {0.55},         {0.91},       {0.62},
    {0.97},           {0.86},                     {0.55},         {{0.0, 0.25}, {0.0, 0.12}},
};
constexpr ThemePalette kThemeDarkPalette{
    {themeHex (0x565D68, 1.0), themeHex (0x3C424B, 1.0)},
    {themeHex (0x000000, 0.35), themeHex (0x000000, 0.2)},
    {themeHex (0x4A505A, 1.0), themeHex (0x353A42, 1.0)},
    themeHex (0xFFFFFF, 0.03),
    {themeHex (0xFFFFFF, 0.12), themeHex (0xFFFFFF, 0.07)},
    themeHex (0x3A3F47, 1.0),
    themeHex (0x2B2F35, 1.0),
    themeHex (0x121417, 1.0),
    themeHex (0x23262B, 1.0),
    themeHex (0x3C424B, 1.0),
    themeHex (0x3A3F47, 1.0),
    themeHex (0x272B31, 1.0),
    themeHex (0x4A505A, 1.0),
    {themeHex (0xFFFFFF, 0.16), themeHex (0xFFFFFF, 0.08)},
};

std::atomic<int32> themeAppearanceNow{int32 (ThemeAppearance::kLight)};

const ThemePalette& themePalette ()
{
	return getThemeAppearance () == ThemeAppearance::kDark ? kThemeDarkPalette : kThemeLightPalette;
}

void setGrey (cairo_t* cr, Grey grey)
{
	cairo_set_source_rgba (cr, grey.red, grey.green, grey.blue, grey.alpha);
}

/** The colour with its alpha scaled (softer while inactive). */
Grey themeFaded (Grey grey, double by)
{
	grey.alpha *= by;
	return grey;
}

/** A one-pixel outline inside the rectangle, on the pixel grid. */
void outline (cairo_t* cr, const RectD& r, Grey grey)
{
	if (r.width < 1 || r.height < 1)
		return;
	setGrey (cr, grey);
	cairo_set_line_width (cr, 1.0);
	cairo_rectangle (cr, r.left + 0.5, r.top + 0.5, r.width - 1, r.height - 1);
	cairo_stroke (cr);
}

void fill (cairo_t* cr, const RectD& r, Grey grey)
{
	setGrey (cr, grey);
	cairo_rectangle (cr, r.left, r.top, r.width, r.height);
	cairo_fill (cr);
}

void line (cairo_t* cr, double x1, double y1, double x2, double y2, Grey grey)
{
	setGrey (cr, grey);
	cairo_set_line_width (cr, 1.0);
	cairo_move_to (cr, x1, y1);
	cairo_line_to (cr, x2, y2);
	cairo_stroke (cr);
}

/** A tab: a face with rounded corners on the side away from the pane, the
 * corners of its row's ends only. */
void paintTab (cairo_t* cr, const ThemeElement& e, const RectD& r)
{
	const bool front = e.style == ThemeElement::kTabFront || e.style == ThemeElement::kTabFrontInactive;
	const bool inactive = e.style == ThemeElement::kTabNonFrontInactive || e.style == ThemeElement::kTabFrontInactive;
	const double radius = std::min (4.0, std::min (r.width, r.height) / 2);
	const bool roundLeading = e.position == ThemeElement::kFirst || e.position == ThemeElement::kOnly;
	const bool roundTrailing = e.position == ThemeElement::kLast || e.position == ThemeElement::kOnly;
	const double top = r.top, bottom = r.top + r.height, left = r.left, right = r.left + r.width;
	const bool onTop = e.direction == 0;
	// The outer edge (away from the pane) carries the rounded corners.
	const double outer = onTop ? top : bottom;
	const double inner = onTop ? bottom : top;
	const double sign = onTop ? 1 : -1;
	cairo_new_path (cr);
	cairo_move_to (cr, left, inner);
	cairo_line_to (cr, left, outer + sign * (roundLeading ? radius : 0));
	if (roundLeading)
		cairo_curve_to (cr, left, outer, left, outer, left + radius, outer);
	cairo_line_to (cr, right - (roundTrailing ? radius : 0), outer);
	if (roundTrailing)
		cairo_curve_to (cr, right, outer, right, outer, right, outer + sign * radius);
	cairo_line_to (cr, right, inner);
	cairo_close_path (cr);
	const ThemePalette& colours = themePalette ();
	setGrey (cr, themeFaded (front ? colours.tabFront : colours.tabBack, inactive ? 0.6 : 1.0));
	cairo_fill (cr);
	const Grey edge = themeFaded (colours.tabEdge, inactive ? 0.5 : 1.0);
	if (e.adornment & ThemeElement::kLeadingSeparator)
		line (cr, left + 0.5, top, left + 0.5, bottom, edge);
	if (e.adornment & ThemeElement::kTrailingSeparator)
		line (cr, right - 0.5, top, right - 0.5, bottom, edge);
	line (cr, left, outer + sign * 0.5, right, outer + sign * 0.5, edge);
	if (!front)
		line (cr, left, inner - sign * 0.5, right, inner - sign * 0.5, edge);
}

} // namespace

int32 themeMetric (int32 metric)
{
	switch (metric)
	{
	case 0:
		return 15;
	case 10:
		return 23;
	default:
		return 0;
	}
}

void setThemeAppearance (ThemeAppearance appearance)
{
	themeAppearanceNow.store (int32 (appearance));
}

ThemeAppearance getThemeAppearance ()
{
	return themeAppearanceNow.load () == int32 (ThemeAppearance::kDark) ? ThemeAppearance::kDark : ThemeAppearance::kLight;
}

uint32 themeSystemColor (int32 id)
{
	static constexpr uint32 light[] = {
	    0xFF000000, // 0: not a system colour: the text colour
	    0xFF3A72C4, 0xFFFFFFFF, 0xFF3A72C4, 0xFFFFFFFF, 0xFFECECEC, 0xFFF6F6F6, 0xFFFFFFFF, 0xFF8C8C8C,
	    0xFF4A4A4A, 0xFF000000, 0xFF8C8C8C, 0xFFCCCCCC, 0xFFF4F4F4, 0xFF000000, 0xFFFFFFFF, 0xFF4D8FE0,
	    0xFFC4C4C4, 0xFFF0F0F0, 0xFFD6D6D6, 0xFFB4D0F2, 0xFF000000, 0xFF3A72C4, 0xFFFFFFFF, 0xFFB4D0F2,
	    0xFF000000, 0xFF6A6A6A, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFA8A8A8, 0xFF000000, 0xFFE6E6E6,
	    0xFF3A72C4,
	};
	// The same roles on dark ground: light text, faces a step above the
	// window, deep shadows, the blue of the selection kept.
	static constexpr uint32 dark[] = {
	    0xFFEEF2F6, // 0: not a system colour: the text colour
	    0xFF2E6DB4, 0xFFFFFFFF, 0xFF2E6DB4, 0xFF1F2227, 0xFF3A3F47, 0xFF4A505A, 0xFF565D68, 0xFF121417,
	    0xFF0B0C0E, 0xFFEEF2F6, 0xFF7D8692, 0xFF3C424B, 0xFF2C3036, 0xFFEEF2F6, 0xFF565D68, 0xFF4D9CFF,
	    0xFF6C7480, 0xFF2C3036, 0xFF3A3F47, 0xFF2E6DB4, 0xFFFFFFFF, 0xFF2E6DB4, 0xFFFFFFFF, 0xFF2E6DB4,
	    0xFFFFFFFF, 0xFF8A939F, 0xFF000000, 0xFF14171B, 0xFFEEF2F6, 0xFF4A505A, 0xFFEEF2F6, 0xFF2C3036,
	    0xFF2E6DB4,
	};
	static_assert (sizeof light == sizeof dark);
	const uint32* colors = getThemeAppearance () == ThemeAppearance::kDark ? dark : light;
	return id > 0 && id < int32 (sizeof light / sizeof light[0]) ? colors[id] : colors[0];
}

/** Paints the element on the context, leaving its state as it was. */
void paintThemeElement (cairo_t* cr, const ThemeElement& e, const RectD& r)
{
	if (!cr || !std::isfinite (r.left) || !std::isfinite (r.top) || !std::isfinite (r.width) ||
	    !std::isfinite (r.height) || r.width <= 0 || r.height <= 0)
		return;
	cairo_save (cr);
	cairo_set_antialias (cr, CAIRO_ANTIALIAS_DEFAULT);
	const bool active = e.state != 0;
	const ThemePalette& colours = themePalette ();
	const int32 shade = active ? 0 : 1;
	switch (e.element)
	{
	case ThemeElement::kFrame:
		if (e.kind == 0) // a text field: a darker top edge inside the frame
		{
			outline (cr, r, colours.fieldEdge[shade]);
			line (cr, r.left + 1, r.top + 1.5, r.left + r.width - 1, r.top + 1.5, colours.fieldTop[shade]);
		}
		else
			outline (cr, r, colours.listEdge[shade]);
		break;
	case ThemeElement::kGroupBox:
		fill (cr, r, colours.groupFill);
		outline (cr, r, colours.groupEdge[shade]);
		break;
	case ThemeElement::kButton:
		fill (cr, r, themeFaded (e.value ? colours.buttonPressed : colours.buttonFace, active ? 1.0 : 0.6));
		outline (cr, r, themeFaded (colours.buttonEdge, active ? 1.0 : 0.6));
		break;
	case ThemeElement::kTabPane:
		fill (cr, r, themeFaded (colours.paneFill, active ? 1.0 : 0.7));
		outline (cr, r, themeFaded (colours.paneEdge, active ? 1.0 : 0.6));
		break;
	case ThemeElement::kTab:
		paintTab (cr, e, r);
		break;
	case ThemeElement::kSeparator:
		if (r.width >= r.height)
			line (cr, r.left, std::floor (r.top + r.height / 2) + 0.5, r.left + r.width,
			      std::floor (r.top + r.height / 2) + 0.5, colours.separator[shade]);
		else
			line (cr, std::floor (r.left + r.width / 2) + 0.5, r.top, std::floor (r.left + r.width / 2) + 0.5,
			      r.top + r.height, colours.separator[shade]);
		break;
	case ThemeElement::kFocusRect:
		if (e.focused)
		{
			// A ring of 3 pixels around the rectangle, outside it.
			cairo_set_source_rgba (cr, 0.23, 0.51, 0.96, 0.6);
			cairo_set_line_width (cr, 3.0);
			cairo_rectangle (cr, r.left - 1.5, r.top - 1.5, r.width + 3, r.height + 3);
			cairo_stroke (cr);
		}
		break;
	default:
		break;
	}
	cairo_restore (cr);
}

tresult QDrawDevice::drawThemeElement (const ThemeElement& element, const RectD& rect)
{
	if (!context)
		return kResultFalse;
	applyClip ();
	paintThemeElement (context, element, rect);
	return kResultOk;
}

} // namespace Graphics
