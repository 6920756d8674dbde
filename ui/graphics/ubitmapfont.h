// Bitmap fonts: text drawn from a glyph sheet, one bitmap of the skin holding
// a grid of equal cells, one cell per character of a character map (cell n
// in column n mod columns, row n div columns). A character is looked up by
// the low byte of its code; a glyph uses the left advance pixels of its
// cell. setHeight scales the drawing (horizontal scale drawnCellWidth /
// cellWidth, vertical drawnHeight / cellHeight). Texts holding a character of
// 256 or more go to the fallback font when there is one.
//
// A sheet without columns or too small for one cell gives a font without
// glyphs (cells of size 0): every character only moves the pen.
//
// Around it: UFormatBitmapFont lets the text layout wrap bitmap text,
// UDrawDeviceFontWrapper lets a text drawer use a bitmap font or the
// device's font, USkinBitmapFont follows the skin's font of a name.
//
// Main thread; no locks.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/graphics/uformatstring.h"
#include "ui/graphics/uskindependent.h"

class UBitmap;
class UColor;
class UDrawDevice;
class UFont;
class UPoint;
class URect;

class UBitmapFont : public CmObject
{
public:
	DECLARE_CMCLASS (UBitmapFont, CmObject)

	/** The map names "standard" (0x20..0x7E), "extended" (216 cells) and
	 * "capitals" (A..Z), compared with case; any other text is the map. */
	static UBitmapFont* create (UBitmap* sheet, const char16* map, int16 columns, int16 advance);
	/** The sheet (a reference of its own), the map, the columns; advance
	 * above 0 is every character's advance, else the cell width. */
	UBitmapFont (UBitmap* sheet, const char16* map, int16 columns, int16 advance);
	UBitmapFont (const UBitmapFont& other);
	UBitmapFont& operator= (const UBitmapFont&) = delete;
	~UBitmapFont () override;

	/** The 95 printable characters and the 216 of the extended map. */
	static const char16* getStandardMap ();
	static const char16* getExtendedMap ();

	//--- Set-up
	void setAdvance (uint8 code, int16 width) { advance[code] = width; }
	/** advance = cellWidth × factor, truncated. */
	void setAdvanceFactor (uint8 code, float factor);
	/** A copy of the font (the old one released). */
	void setFallbackFont (const UFont& font);
	/** drawnHeight = height; drawnCellWidth = height × cellWidth / cellHeight
	 * (single precision, truncated; unchanged without cells). */
	void setHeight (int32 height);
	/** The codes 0..255 that have a glyph, ascending (8-bit text). */
	String getCharacters () const;
	/** Whether the sheet has a pixel that is not fully opaque (scanned once). */
	bool hasTransparency ();
	static bool containsWideCharacters (const char16* text);

	int32 getCellWidth () const { return cellWidth; }
	int32 getCellHeight () const { return cellHeight; }
	int32 getDrawnCellWidth () const { return drawnCellWidth; }
	int32 getDrawnHeight () const { return drawnHeight; }
	int16 getColumns () const { return columns; }
	int16 getGlyphIndex (uint8 code) const { return glyphIndex[code]; }
	int16 getAdvance (uint8 code) const { return advance[code]; }
	UBitmap* getSheet () const { return bitmap; }
	const UFont* getFallbackFont () const { return fallbackFont; }

	//--- Measuring
	/** Sum of the advances, scaled; the fallback font's width for a wide text. */
	virtual int32 getStringWidth (const char16* text);
	/** drawnHeight, or with flag 0x40 the wrapped lines × line height. */
	virtual int32 getStringHeight (const char16* text, int32 width, int32 flags);
	virtual void getStringBounds (const char16* text, URect& bounds, int32 flags);
	/** Lines broken at line ends only: widest + 1 by lines × line height. */
	virtual void getTextExtent (const char16* text, URect& bounds);

	//--- Drawing (port: a draw port or device; mode: the bitmap drawing mode)
	virtual void drawStringAt (const char16* text, UDrawDevice* port, const UPoint& point, int32 mode);
	/** Aligned by flags (0x01 left, 0x02 right, 0x10 top, 0x20 bottom, 0x40
	 * wrapped) with the inset from the aligned side. */
	virtual void drawString (const char16* text, UDrawDevice* port, const URect& rect, int32 flags, int32 inset,
	                         int32 mode);
	/** Glyph by glyph from the point (top-left); glyphs outside the port's
	 * clip are not drawn; a character without glyph moves the pen by
	 * drawnCellWidth. */
	virtual void drawGlyphsAt (const char16* text, UDrawDevice* port, const UPoint& point, int32 mode);
	virtual void drawGlyphsInRect (const char16* text, UDrawDevice* port, const URect& rect, int32 flags, int32 inset,
	                               int32 mode);
	virtual void drawFallbackAt (const char16* text, UDrawDevice* port, const UPoint& point, int32 mode);
	virtual void drawFallbackInRect (const char16* text, UDrawDevice* port, const URect& rect, int32 flags, int32 inset,
	                                 int32 mode);

protected:
	int32 cellWidth = 0;
	int32 cellHeight = 0;
	int32 drawnCellWidth = 0;
	int32 drawnHeight = 0;
	UBitmap* bitmap = nullptr;
	int16 columns = 0;
	int16 glyphIndex[256];
	int16 advance[256];
	UFont* fallbackFont = nullptr;
	int32 transparency = 0; ///< 0 not known, 1 has transparent pixels, 2 opaque

private:
	bool usesFallback (const char16* text) const;
	int32 scaledWidth (int64 sheetWidth) const;
};

/** A bitmap font of the standard map with automatic advance. */
class UBitmapStandardFont : public UBitmapFont
{
public:
	UBitmapStandardFont (UBitmap* sheet, int16 columns) : UBitmapFont (sheet, getStandardMap (), columns, 0) {}
};

/** The text layout measuring and drawing with a bitmap font (borrowed); its
 * own font, standard face 0 at 12 points, gives the line height. */
class UFormatBitmapFont : public UFormatString
{
public:
	UFormatBitmapFont (const char16* text, const URect& rect, UBitmapFont* bitmapFont);

	int32 getTextWidth (const char16* text) override;
	/** (0, 0, width, drawnHeight). */
	void getTextBounds (const char16* text, URect& bounds) override;
	/** The bitmap font's drawString in mode 0. */
	void drawLine (UDrawDevice& port, const char16* text, const URect& lineRect, int32 alignment,
	               int32 drawFlags) override;

private:
	UBitmapFont* bitmapFont;
};

/** The skin's bitmap font of a name (borrowed from the skin), looked up
 * again on every skin change. */
class USkinBitmapFont : public ISkinDependent
{
public:
	explicit USkinBitmapFont (const char8* name);
	void skinChanged () override;
	UBitmapFont* getFont () const { return font; }
	const String& getName () const { return name; }

private:
	UBitmapFont* font = nullptr;
	String name;
};

/** For one drawing call: a bitmap font when there is one, else the port's
 * own font (set on the port when given). Everything borrowed. */
class UDrawDeviceFontWrapper
{
public:
	UDrawDeviceFontWrapper (UDrawDevice* port, const UFont* font, UBitmapFont* bitmapFont);

	int32 getStringWidth (const char16* text);
	/** The port's brush becomes a solid brush of the colour. */
	void setColor (const UColor& color);
	void drawString (const char16* text, const URect& rect, int32 flags, int32 inset);

private:
	UDrawDevice* port;
	const UFont* font;
	UBitmapFont* bitmapFont;
};
