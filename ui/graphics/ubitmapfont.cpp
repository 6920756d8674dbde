/*
 * Turns a character map and a sheet into two tables addressed by the low byte of a character, cell
 * index and advance, and measures and draws text from them. Measuring sums the advances and scales
 * the sum to the drawn size; drawing copies cells and moves a pen. The entry points for drawing
 * pass the text through the translation hook first, then choose between the fallback font and the
 * glyph routines. Wrapped bitmap text goes through UFormatBitmapFont, whose overrides lead back to
 * getStringWidth and drawString.
 */
#include "ui/graphics/ubitmapfont.h"

#include "ui/app/uiservices.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ufont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (UBitmapFont, &CmObject::metaClass, 0);

namespace
{

/** The map of "standard": 0x20 .. 0x7E. */
struct StandardMap
{
	char16 text[96];
	constexpr StandardMap () : text{}
	{
		for (int i = 0; i < 95; i++)
			text[i] = char16 (0x20 + i);
		text[95] = 0;
	}
};

// Entry n becomes cell 95 + n of the extended map. Codes repeat, and the constructor lets the last
// cell win: 0x00C4 stands at entries 0 and 68 and so ends at cell 163.
constexpr char16 kExtendedTail[] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x003F, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x00A5, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2013, 0x00C6, 0x00D8, 0x00B0, 0x00B1, 0x003F, 0x003F, 0x00A5, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x003F, 0x00BA, 0x00AA, 0x00BA, 0x003F, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x00C3, 0x00C4, 0x00C5,
    0x00C6, 0x00AB, 0x00BB, 0x00C9, 0x00C0, 0x00C3, 0x00D5, 0x00CE, 0x002D, 0x00CF, 0x002D, 0x0022, 0x0027, 0x00F7,
    0x003F, 0x00FF, 0x00D9, 0x00DA, 0x00A4, 0x003F, 0x003F, 0x003F, 0x003F, 0x003F, 0x00B7, 0x00E2, 0x00E3, 0x00E4,
    0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CB, 0x00CC, 0x00D3, 0x00D4, 0x003F, 0x00D2, 0x00DA,
    0x00DB, 0x00D9, 0x00F5, 0x00F6, 0x00F7, 0x00AF, 0x00F9, 0x00FA, 0x00FB};
// The loop bound below and the array size of 217 (95 + 121 + terminator) repeat this count as
// literals.
static_assert (sizeof (kExtendedTail) / sizeof (char16) == 121);

struct ExtendedMap
{
	char16 text[217];
	constexpr ExtendedMap () : text{}
	{
		for (int i = 0; i < 95; i++)
			text[i] = char16 (0x20 + i);
		for (int i = 0; i < 121; i++)
			text[95 + i] = kExtendedTail[i];
		text[216] = 0;
	}
};

constexpr StandardMap kStandardMap;
constexpr ExtendedMap kExtendedMap;

int32 textLength (const char16* text)
{
	int32 n = 0;
	while (text && text[n])
		n++;
	return n;
}

// Neither side may be null; create replaces a null map before it compares.
bool sameText (const char16* a, const char16* b)
{
	while (*a && *a == *b)
		a++, b++;
	return *a == *b;
}

/** The text after the live-translation hook. */
const char16* hooked (const char16* text)
{
	if (IRealtimeTranslator* hook = IRealtimeTranslator::instance)
		if (text)
			if (const char16* replaced = hook->translateText (text))
				return replaced;
	return text;
}

/** a + b, held within the 32-bit range. */
int32 addClamped (int32 a, int64 b)
{
	// The sum is formed in 64 bits, so INT_MAX - 5 plus 10 gives INT_MAX and not a negative
	// coordinate.
	return int32 (std::clamp<int64> (int64 (a) + b, INT_MIN, INT_MAX));
}

bool intersects (const URect& a, const URect& b)
{
	return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

//------------------------------------------------------------------------
const char16* UBitmapFont::getStandardMap ()
{
	return kStandardMap.text;
}

const char16* UBitmapFont::getExtendedMap ()
{
	return kExtendedMap.text;
}

UBitmapFont* UBitmapFont::create (UBitmap* sheet, const char16* map, int16 columns, int16 advanceWidth)
{
	const char16* chosen = map ? map : u"";
	if (sameText (chosen, u"standard"))
		chosen = getStandardMap ();
	else if (sameText (chosen, u"extended"))
		chosen = getExtendedMap ();
	else if (sameText (chosen, u"capitals"))
		chosen = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	return new UBitmapFont (sheet, chosen, columns, advanceWidth);
}

UBitmapFont::UBitmapFont (UBitmap* sheet, const char16* map, int16 columnCount, int16 advanceWidth)
    : bitmap (sheet), columns (columnCount)
{
	if (bitmap)
		bitmap->addRef ();
	std::fill (std::begin (glyphIndex), std::end (glyphIndex), int16 (-1));
	const int32 length = textLength (map);
	// The bound keeps the index within int16. Codes that share a low byte share a slot, and the
	// later one overwrites the earlier.
	for (int32 i = 0; i < length && i <= SHRT_MAX; i++)
		glyphIndex[map[i] & 0xFF] = int16 (i);

	// No columns, or a sheet too small for one cell: no glyphs at all.
	const int32 rows = columns > 0 ? int32 (std::ceil (float (length) / float (columns))) : 0;
	// A null sheet measures 0 by 0 and ends up without glyphs. 95 characters in 19 columns need 5
	// rows, so a 190 x 30 sheet gives cells of 10 x 6.
	const int32 sheetWidth = bitmap ? bitmap->getWidth () : 0;
	const int32 sheetHeight = bitmap ? bitmap->getHeight () : 0;
	cellWidth = columns > 0 ? std::max (sheetWidth / columns, 0) : 0;
	cellHeight = rows > 0 ? std::max (sheetHeight / rows, 0) : 0;
	// Removing the indexes is what keeps drawGlyphsAt from dividing by zero columns: it computes
	// cell % columns only for an index of 0 or more.
	if (cellWidth == 0 || cellHeight == 0)
		std::fill (std::begin (glyphIndex), std::end (glyphIndex), int16 (-1));

	// Codes without a glyph get this advance too, and it counts in measuring.
	const int16 every = advanceWidth > 0 ? advanceWidth : int16 (std::min (cellWidth, int32 (SHRT_MAX)));
	std::fill (std::begin (advance), std::end (advance), every);
	drawnHeight = cellHeight;
	drawnCellWidth = cellWidth;
}

UBitmapFont::UBitmapFont (const UBitmapFont& other)
    : CmObject (other), cellWidth (other.cellWidth), cellHeight (other.cellHeight),
      drawnCellWidth (other.drawnCellWidth), drawnHeight (other.drawnHeight), bitmap (other.bitmap),
      columns (other.columns), fallbackFont (other.fallbackFont ? new UFont (*other.fallbackFont) : nullptr),
      transparency (other.transparency)
{
	// Both fonts share one sheet, each with its own reference, while the fallback font was
	// duplicated above, since each destructor releases what its font holds.
	if (bitmap)
		bitmap->addRef ();
	std::memcpy (glyphIndex, other.glyphIndex, sizeof glyphIndex);
	std::memcpy (advance, other.advance, sizeof advance);
}

UBitmapFont::~UBitmapFont ()
{
	if (bitmap)
		bitmap->release ();
	if (fallbackFont)
		fallbackFont->release ();
}

void UBitmapFont::setAdvanceFactor (uint8 code, float factor)
{
	const float width = float (cellWidth) * factor;
	// Converting a float that is not finite or out of range to an integer is undefined, hence the
	// test and the clamp before the cast.
	advance[code] = std::isfinite (width) ? int16 (std::clamp (width, float (SHRT_MIN), float (SHRT_MAX))) : 0;
}

void UBitmapFont::setFallbackFont (const UFont& font)
{
	// Copied before the old font is released, because the argument may be the very font that
	// getFallbackFont returned.
	UFont* copy = new UFont (font);
	if (fallbackFont)
		fallbackFont->release ();
	fallbackFont = copy;
}

void UBitmapFont::setHeight (int32 height)
{
	drawnHeight = height;
	if (cellHeight > 0)
	{
		// Starts from the cell size, not the last drawn size, so repeated calls add up no
		// rounding. Height 12 on 10 x 6 cells gives 20.
		const float width = float (height) * float (cellWidth) / float (cellHeight);
		// Clamped in double because INT_MAX has no exact float; as a float it rounds up to 2^31,
		// which int32 cannot hold.
		drawnCellWidth = int32 (std::clamp (double (width), double (INT_MIN), double (INT_MAX)));
	}
}

String UBitmapFont::getCharacters () const
{
	char8 codes[257];
	int32 n = 0;
	for (int32 code = 1; code < 256; code++)
		if (glyphIndex[code] != -1)
			codes[n++] = char8 (code);
	codes[n] = 0;
	// Code 0 cannot stand in a terminated text; it has no glyph in any map
	// that is a text.
	return String (codes, n);
}

bool UBitmapFont::hasTransparency ()
{
	// The answer is kept in transparency, so later changes to the sheet's pixels are not noticed.
	// Without a sheet it stays 0 and the result is false.
	if (transparency == 0 && bitmap)
	{
		// Opaque is assumed until a pixel disproves it; the value also steers the outer loop,
		// since the break leaves only the inner one.
		transparency = 2;
		UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
		for (int32 y = 0; y < access.getHeight () && transparency == 2; y++)
		{
			const uint8* row = access.getRow (y);
			for (int32 x = 0; row && x < access.getWidth (); x++)
				if (row[x * 4 + access.alphaIndex] != 0xFF)
				{
					transparency = 1;
					break;
				}
		}
	}
	return transparency == 1;
}

bool UBitmapFont::containsWideCharacters (const char16* text)
{
	for (const char16* c = text; c && *c; c++)
		if (*c >= 256)
			return true;
	return false;
}

bool UBitmapFont::usesFallback (const char16* text) const
{
	// One wide character sends the whole text to the fallback font. Without that font, 0x141 uses
	// the cell of 0x41.
	return fallbackFont && containsWideCharacters (text);
}

int32 UBitmapFont::scaledWidth (int64 sheetWidth) const
{
	// A font without cells has no scale: its widths are the advances.
	const int64 scaled = cellWidth > 0 ? sheetWidth * drawnCellWidth / cellWidth : sheetWidth;
	return int32 (std::clamp<int64> (scaled, INT_MIN, INT_MAX));
}

//------------------------------------------------------------------------
int32 UBitmapFont::getStringWidth (const char16* text)
{
	text = hooked (text);
	if (usesFallback (text))
		return fallbackFont->getStringWidth (text);
	// Summed first and scaled once: two advances of 5 at a scale of 15 / 10 give 15, where
	// rounding each would give 14.
	int64 sum = 0;
	for (const char16* c = text; c && *c; c++)
		sum += advance[*c & 0xFF];
	return scaledWidth (sum);
}

int32 UBitmapFont::getStringHeight (const char16* text, int32 width, int32 flags)
{
	if (!(flags & kTextWrapped))
		return drawnHeight;
	UFormatBitmapFont layout (text, URect (0, 0, width, -1), this);
	return int32 (std::clamp<int64> (int64 (layout.countLines ()) * layout.getLineHeight (), INT_MIN, INT_MAX));
}

void UBitmapFont::getStringBounds (const char16* text, URect& bounds, int32 flags)
{
	text = hooked (text);
	if (flags & kTextWrapped)
	{
		UFormatBitmapFont layout (text, bounds, this);
		bounds.bottom = addClamped (bounds.top, int64 (layout.countLines ()) * layout.getLineHeight ());
		return;
	}
	bounds.right = addClamped (bounds.left, getStringWidth (text));
	bounds.bottom = addClamped (bounds.top, getStringHeight (text, 0, flags));
}

void UBitmapFont::getTextExtent (const char16* text, URect& bounds)
{
	text = hooked (text);
	UFormatBitmapFont layout (text, URect (0, 0, INT_MAX, INT_MAX), this);
	bounds.right = addClamped (bounds.left, layout.getMaxLineWidth ());
	bounds.bottom = addClamped (bounds.top, int64 (layout.countLines ()) * layout.getLineHeight ());
}

void UBitmapFont::drawStringAt (const char16* text, UDrawDevice* port, const UPoint& point, int32 mode)
{
	// Replaced before the choice below, since a translation may bring in characters of 256 or
	// more.
	text = hooked (text);
	if (usesFallback (text))
		drawFallbackAt (text, port, point, mode);
	else
		drawGlyphsAt (text, port, point, mode);
}

void UBitmapFont::drawString (const char16* text, UDrawDevice* port, const URect& rect, int32 flags, int32 inset,
                              int32 mode)
{
	text = hooked (text);
	if (usesFallback (text))
		drawFallbackInRect (text, port, rect, flags, inset, mode);
	else
		drawGlyphsInRect (text, port, rect, flags, inset, mode);
}

void UBitmapFont::drawGlyphsAt (const char16* text, UDrawDevice* port, const UPoint& point, int32 mode)
{
	if (!port || !text)
		return;
	URect clip;
	port->getClipRect (clip);
	URect destination (point.x, point.y, point.x, addClamped (point.y, drawnHeight));
	for (const char16* c = text; *c; c++)
	{
		const int32 code = *c & 0xFF;
		const int32 cell = glyphIndex[code];
		if (cell < 0)
		{
			destination.left = addClamped (destination.left, drawnCellWidth);
			continue;
		}
		// Cell 13 in 13 columns is column 0 of row 1, so with 10 x 8 cells the source starts at
		// 0,8. The source stays in sheet pixels; only the destination is scaled.
		const int32 left = (cell % columns) * cellWidth;
		const int32 top = (cell / columns) * cellHeight;
		const URect source (left, top, left + advance[code], top + cellHeight);
		destination.right = addClamped (destination.left, scaledWidth (advance[code]));
		if (intersects (destination, clip))
			port->drawBitmapRect (bitmap, source, destination, mode);
		// Moves also when the glyph was clipped away, so the following ones keep their places.
		destination.left = destination.right;
	}
}

void UBitmapFont::drawGlyphsInRect (const char16* text, UDrawDevice* port, const URect& rect, int32 flags, int32 inset,
                                    int32 mode)
{
	if (!port)
		return;
	if (flags & kTextWrapped)
	{
		UFormatBitmapFont layout (text, rect, this);
		layout.draw (*port, flags);
		return;
	}
	const int32 width = getStringWidth (text);
	int32 x;
	// A text 30 wide in a rectangle from 0 to 100 starts at 100 - 30 - 4 = 66 when right-aligned
	// with inset 4, and at (100 - 30) / 2 = 35 when centred. Both bits set also mean centred.
	switch (flags & 0x0F)
	{
	case 2:
		x = addClamped (rect.right, -(int64 (width) + inset));
		break;
	case 1:
		x = addClamped (rect.left, inset);
		break;
	default:
		x = addClamped (rect.left, (int64 (rect.right) - (int64 (width) + rect.left)) / 2);
		break;
	}
	int32 y;
	// The mask also covers 0x40, but wrapped text has returned above. For height 6 in 0 to 40,
	// bottom gives 40 - 6 = 34 and centre (40 - 6) / 2 = 17.
	switch (flags & 0xF0)
	{
	case 0x10:
		y = rect.top;
		break;
	case 0x20:
		y = addClamped (rect.bottom, -int64 (drawnHeight));
		break;
	default:
		y = addClamped (rect.top, (int64 (rect.bottom) - rect.top - drawnHeight) / 2);
		break;
	}
	drawGlyphsAt (text, port, UPoint (x, y), mode);
}

void UBitmapFont::drawFallbackAt (const char16* text, UDrawDevice* port, const UPoint& point, int32 mode)
{
	if (!port || !fallbackFont)
		return;
	port->setFont (*fallbackFont);
	port->drawStringAt (text, point);
}

void UBitmapFont::drawFallbackInRect (const char16* text, UDrawDevice* port, const URect& rect, int32 flags,
                                      int32 inset, int32 mode)
{
	if (!port || !fallbackFont)
		return;
	if (flags & kTextWrapped)
	{
		UFormatString layout (text, rect, *fallbackFont);
		port->setFont (*fallbackFont);
		// Left and top whatever the caller's flags say; alignment and inset apply to the unwrapped
		// case.
		layout.draw (*port, kTextLeft | kTextTop);
		return;
	}
	port->setFont (*fallbackFont);
	port->drawString (text, rect, flags, inset);
}

//------------------------------------------------------------------------
UFormatBitmapFont::UFormatBitmapFont (const char16* text, const URect& rect, UBitmapFont* font)
    : UFormatString (rect, UFont (0, 12, 0), NoLayout{}), bitmapFont (font)
{
	// Set here and not in the base constructor, where virtual calls would still reach the base
	// class's measuring and bitmapFont would have no value yet.
	setText (text);
}

int32 UFormatBitmapFont::getTextWidth (const char16* text)
{
	return bitmapFont ? bitmapFont->getStringWidth (text) : 0;
}

void UFormatBitmapFont::getTextBounds (const char16* text, URect& bounds)
{
	bounds = URect (0, 0, getTextWidth (text), bitmapFont ? bitmapFont->getDrawnHeight () : 0);
}

void UFormatBitmapFont::drawLine (UDrawDevice& port, const char16* text, const URect& lineRect, int32 alignment,
                                  int32 drawFlags)
{
	if (bitmapFont)
		bitmapFont->drawString (text, &port, lineRect, alignment, drawFlags, 0);
}

//------------------------------------------------------------------------
USkinBitmapFont::USkinBitmapFont (const char8* fontName) : name (fontName ? fontName : "")
{
	skinChanged ();
}

void USkinBitmapFont::skinChanged ()
{
	// Without a lookup service the previous pointer stays; with one, its answer replaces the
	// pointer even when it is null.
	if (const auto& lookup = uiServices ().skinBitmapFont)
		font = lookup (name.text8 ());
}

//------------------------------------------------------------------------
UDrawDeviceFontWrapper::UDrawDeviceFontWrapper (UDrawDevice* drawPort, const UFont* textFont, UBitmapFont* glyphs)
    : port (drawPort), font (textFont), bitmapFont (glyphs)
{
	if (!bitmapFont && font && port)
		port->setFont (*font);
}

int32 UDrawDeviceFontWrapper::getStringWidth (const char16* text)
{
	if (bitmapFont)
		return bitmapFont->getStringWidth (text);
	return port ? port->getStringWidth (text) : 0;
}

void UDrawDeviceFontWrapper::setColor (const UColor& color)
{
	if (port)
		port->setBrush (UBrush (color));
}

void UDrawDeviceFontWrapper::drawString (const char16* text, const URect& rect, int32 flags, int32 inset)
{
	// A null port needs no test on this branch, as the bitmap font's drawing routines check it
	// themselves.
	if (bitmapFont)
		bitmapFont->drawString (text, port, rect, flags, inset, 0);
	else if (port)
		port->drawString (text, rect, flags, inset);
}
