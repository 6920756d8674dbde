/*
 * Answers size, control and drawing requests from the current skin first, then from fixed defaults
 * or the parent scheme. The single instance is built on the default scheme by a start-up hook,
 * which also registers it by name; later callers reach it through the same getter. Skin values are
 * looked up during each call and not kept, so a changed skin shows at the next query or drawing.
 */
#include "editors/markers/pgroupframescheme.h"

#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ubitmapscrollbar.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/uscrollvalue.h"

DEFINE_ABSTRACT_FCLASS (PGroupFrameScheme, &UDelegatingScheme::metaClass, 1);

namespace {

PGroupFrameScheme* groupFrameScheme = nullptr;

struct GroupFrameMetric
{
	int32 index;
	const char8* define;
	int32 value;
};

constexpr GroupFrameMetric kGroupFrameMetrics[] = {
    {PGroupFrameScheme::kScrollBarWidth, "gf.scheme.scrollbar.width", 8},
    {PGroupFrameScheme::kRowHeight, "gf.scheme.row.h", 16},
    {PGroupFrameScheme::kColumnHeaderSpacing, "gf.scheme.col.header.spacing", 0},
};

// The fallback covers both a missing default scheme and a name that scheme does not know.
UColor groupFrameSkinColor (const char8* name, const UColor& fallback)
{
	UColor color;
	if (UScheme* scheme = UScheme::getDefault (); scheme && scheme->getNamedColor (name, color))
		return color;
	return fallback;
}

UBitmap* groupFrameSkinBitmap (const char8* name)
{
	UIServices& services = uiServices ();
	return services.skinBitmap ? services.skinBitmap (name) : nullptr;
}

} // namespace

PGroupFrameScheme::PGroupFrameScheme (UScheme* parent) : UDelegatingScheme (parent) {}

PGroupFrameScheme* PGroupFrameScheme::getGroupFrameScheme (bool create)
{
	if (!groupFrameScheme && create && !singletonsReleased ())
	{
		groupFrameScheme = new PGroupFrameScheme (UScheme::getDefault ());
		// The registry gets the address of the pointer, and the cast holds only while FObject sits
		// at the start of the class.
		registerSingleton (reinterpret_cast<FObject**> (&groupFrameScheme));
	}
	return groupFrameScheme;
}

int32 PGroupFrameScheme::getSize (int32 index)
{
	for (const GroupFrameMetric& metric : kGroupFrameMetrics)
		if (metric.index == index)
		{
			// Preset with the default because the result of getDefine is ignored: a name the skin
			// lacks has to leave this value as it is.
			int32 value = metric.value;
			if (UIDescription* description = UIWizard::instance ().getDescription ())
				description->getDefine (metric.define, value);
			return value;
		}
	return UDelegatingScheme::getSize (index);
}

UControl* PGroupFrameScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                            const char16* text)
{
	if (kind == kScrollBarKind)
	{
		UIServices& services = uiServices ();
		UBitmapCollection* parts =
		    services.skinBitmapCollection ? services.skinBitmapCollection ("gsBitmapScrollbars") : nullptr;
		// Twelve bitmaps are enough, eleven are not. The style always gains bits 1 to 3 (0xE), and
		// a value that is no UScrollValue reaches the scroll bar as null.
		if (parts && parts->count () > 11)
			return new UBitmapScrollBar (rect, parts, style | 0xE, FCast<UScrollValue> (value), false,
			                             getSize (kScrollBarWidth), 0);
	}
	return UDelegatingScheme::createControl (kind, rect, style, value, text);
}

void PGroupFrameScheme::drawColumnHeader (UDrawPort& port, const URect& rect, bool marked)
{
	const UColor fill = marked ? groupFrameSkinColor ("gsColumnHeaderMarkedColor", UColor (0))
	                           : groupFrameSkinColor ("gsColumnHeaderColor", UColor (20));
	port.setBrush (UBrush (fill));
	port.drawRect (rect);
}

void PGroupFrameScheme::drawColumnTitle (UDrawPort& port, const char16* text, const URect& rect, bool marked)
{
	UFont font (getFont (6));
	font.setColor (marked ? UColor (0) : getColor (13));
	font.setDrawMode (0);
	port.setFont (font);
	port.drawString (text, rect, kTextLeft, 2);
}

void PGroupFrameScheme::drawSortIndicator (UDrawPort& port, const UPoint& point, bool descending)
{
	if (UBitmap* bitmap = groupFrameSkinBitmap (descending ? "bmColumnSortDesLite" : "bmColumnSortAscLite"))
		port.drawBitmap (bitmap, point, 0);
}

ONE_TIME_STARTUP (groupFrameSchemeHook, "PGroupFrameScheme", 50)
{
	// The getter can refuse to create, so nothing is registered for null; the hook reports success
	// either way.
	if (PGroupFrameScheme* scheme = PGroupFrameScheme::getGroupFrameScheme (true))
		registerScheme ("groupframe", scheme);
	return true;
}
