/*
 * Tests bitmap fonts by the numbers they report and by the calls they leave on a recording device,
 * written as text. Many of the sheets have a size but no pixels, as cells, advances and pen
 * positions depend on the size alone; the transparency test works on real pixels.
 */
#include "ui/graphics/ubitmapfont.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using GlyphCalls = std::vector<std::string>;

namespace
{

IPtr<UBitmap> glyphSheet (int32 width, int32 height)
{
	return IPtr<UBitmap>::adopt (new uitest::RecordingBitmap (width, height));
}

IPtr<UBitmapFont> glyphFont (int32 width, int32 height, const char16* map, int16 columns, int16 advance = 0)
{
	// The sheet's smart pointer ends with this statement; the font lives on with the reference it
	// took itself.
	return IPtr<UBitmapFont>::adopt (UBitmapFont::create (glyphSheet (width, height).get (), map, columns, advance));
}

/** The glyph copies a drawing makes ("src > dst"). */
GlyphCalls glyphCopies (uitest::RecordingDrawDevice& device)
{
	GlyphCalls out;
	// take empties the recording, so each check sees only the calls since the last one. Nothing is
	// filtered: setFont shows up beside the glyph copies.
	for (const std::string& call : device.take ())
		out.push_back (call);
	return out;
}

} // namespace

TEST (BitmapFont, CellsAdvancesAndMapsFromTheSheet)
{
	struct Case
	{
		const char* what;
		int32 sheetWidth, sheetHeight;
		const char16* map;
		int16 columns, advance;
		int32 cellWidth, cellHeight, widthOfAbc;
		bool glyphs;
	};
	// 95 characters in 19 columns make 5 rows, so 30 pixels give height 6. The empty map has no
	// rows but keeps a cell width of 100 / 10, hence 30 for three characters. With negative
	// columns there is no scale and the advance counts as it is: 3 x 5 = 15.
	const Case cases[] = {
	    {"standard, 19 columns", 190, 30, u"standard", 19, 0, 10, 6, 30, true},
	    {"advance -1 is the cell width", 190, 30, u"standard", 19, -1, 10, 6, 30, true},
	    {"advance 7", 190, 30, u"standard", 19, 7, 10, 6, 21, true},
	    {"a map shorter than a row", 100, 8, u"abc", 10, 0, 10, 8, 30, true},
	    {"an empty map", 100, 8, u"", 10, 0, 10, 0, 30, false},
	    {"no columns", 100, 8, u"abc", 0, 0, 0, 0, 0, false},
	    {"negative columns", 100, 8, u"abc", -3, 5, 0, 0, 15, false},
	    {"more columns than pixels", 10, 8, u"abc", 20, 0, 0, 8, 0, false},
	};
	for (const Case& c : cases)
	{
		IPtr<UBitmapFont> font = glyphFont (c.sheetWidth, c.sheetHeight, c.map, c.columns, c.advance);
		EXPECT_EQ (font->getCellWidth (), c.cellWidth) << c.what;
		EXPECT_EQ (font->getCellHeight (), c.cellHeight) << c.what;
		EXPECT_EQ (font->getStringWidth (u"abc"), c.widthOfAbc) << c.what;
		EXPECT_EQ (font->getGlyphIndex ('a') != -1, c.glyphs) << c.what;
		// Drawing never divides by an empty cell.
		uitest::RecordingDrawDevice device;
		font->drawString (u"abc", &device, URect (0, 0, 100, 20), 0, 0, 0);
		// With a cell height of 0 this must leave the drawn width alone and not divide.
		font->setHeight (12);
	}

	EXPECT_STREQ (glyphFont (260, 10, u"capitals", 26)->getCharacters ().text8 (), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
	IPtr<UBitmapFont> extended = glyphFont (216, 1, u"extended", 216);
	// The last question mark is entry 109 of the tail, so cell 95 + 109 = 204.
	EXPECT_EQ (extended->getGlyphIndex ('?'), 204) << "a repeated code takes its last cell";
	EXPECT_EQ (extended->getGlyphIndex (0xC4), 163);
	// 0x2122 at cell 137 has the same low byte; the plain quotation mark comes later in the map
	// and wins.
	EXPECT_EQ (extended->getGlyphIndex ('"'), 176);
	EXPECT_EQ (extended->getGlyphIndex ('A'), 33);

	IPtr<UBitmapFont> font = glyphFont (190, 30, u"standard", 19);
	font->setAdvanceFactor ('i', 0.5f);
	EXPECT_EQ (font->getAdvance ('i'), 5);
	font->setAdvance ('w', 14);
	EXPECT_EQ (font->getStringWidth (u"iw"), 19);
	font->setHeight (12); // twice the cell height: everything twice as wide
	EXPECT_EQ (font->getDrawnCellWidth (), 20);
	EXPECT_EQ (font->getStringWidth (u"iw"), 38);
	IPtr<UBitmapFont> copy = IPtr<UBitmapFont>::adopt (font->clone ());
	EXPECT_EQ (copy->getStringWidth (u"iw"), 38);
	EXPECT_EQ (copy->getSheet (), font->getSheet ());
	EXPECT_STREQ (copy->getClassName (), "UBitmapFont");
	// The derived class declares no class name of its own and reports its base's.
	EXPECT_STREQ (UBitmapStandardFont (glyphSheet (190, 30).get (), 19).getClassName (), "UBitmapFont");
}

TEST (BitmapFont, DrawsGlyphsInsideTheClipAndMovesThePen)
{
	// Capitals on 10 x 8 cells, 13 columns, advance 7.
	IPtr<UBitmapFont> font = glyphFont (130, 16, u"capitals", 13, 7);
	EXPECT_EQ (font->getStringWidth (u"ab"), 14) << "characters without glyph count their advance";
	uitest::RecordingDrawDevice device;
	// 'a' has no glyph and moves the pen from 5 to 15. N is cell 13, column 0 of row 1, so its
	// source starts at 0,8 and is 7 wide, the advance.
	font->drawStringAt (u"aN", &device, UPoint (5, 3), 2);
	EXPECT_EQ (glyphCopies (device), (GlyphCalls{"drawBitmapRect 0,8,7,16 15,3,22,11 2"}))
	    << "the pen moved a whole cell past the glyphless character";

	// Glyphs outside the clip are skipped; 0x141 is drawn as 0x41.
	uitest::RecordingDrawDevice clipped (URect (0, 0, 12, 100));
	// The second glyph spans 7 to 14 and crosses the clip edge at 12, so it is still copied whole;
	// B would start at 14 and is skipped.
	font->drawStringAt (u"A\u0141B", &clipped, UPoint (0, 0), 0);
	EXPECT_EQ (glyphCopies (clipped),
	           (GlyphCalls{"drawBitmapRect 0,0,7,8 0,0,7,8 0", "drawBitmapRect 0,0,7,8 7,0,14,8 0"}));

	// With a fallback font a wide text goes to the font.
	font->setFallbackFont (UFont (0, 11));
	EXPECT_EQ (font->getStringWidth (u"A\u0141"), UFont (0, 11).getStringWidth (u"A\u0141"));
	font->drawStringAt (u"A\u0141", &device, UPoint (1, 2), 0);
	EXPECT_EQ (glyphCopies (device), (GlyphCalls{"setFont 11", "drawStringAt A\u0141 1,2"}));
	font->drawString (u"A\u0141", &device, URect (0, 0, 50, 20), 0x22, 3, 0);
	EXPECT_EQ (glyphCopies (device), (GlyphCalls{"setFont 11", "drawString A\u0141 0,0,50,20 34 3"}));
}

TEST (BitmapFont, AlignsInItsRectangleAndWraps)
{
	IPtr<UBitmapFont> font = glyphFont (190, 30, u"standard", 19); // 10 x 6 cells
	struct Case
	{
		int32 flags, inset;
		int32 x, y; // of the first glyph
	};
	// The text is 30 x 6: 100 - 30 - 4 = 66 and 40 - 6 = 34, while centring gives (100 - 30) / 2 =
	// 35 and (40 - 6) / 2 = 17.
	const Case cases[] = {
	    {0x02 | 0x10, 4, 66, 0}, // right with inset, top
	    {0x01 | 0x20, 4, 4, 34}, // left with inset, bottom: the top at bottom - drawnHeight
	    {0x00, 4, 35, 17},       // centred both ways (the inset is not used)
	    {0x03, 0, 35, 17},       // both horizontal bits: centred
	};
	for (const Case& c : cases)
	{
		uitest::RecordingDrawDevice device;
		font->drawString (u"abc", &device, URect (0, 0, 100, 40), c.flags, c.inset, 0);
		GlyphCalls calls = glyphCopies (device);
		ASSERT_EQ (calls.size (), 3u) << c.flags;
		const std::string destination = std::to_string (c.x) + "," + std::to_string (c.y) + "," +
		                                std::to_string (c.x + 10) + "," + std::to_string (c.y + 6);
		// The spaces around it pin the match to the destination, which stands between source and
		// mode.
		EXPECT_NE (calls[0].find (" " + destination + " "), std::string::npos) << calls[0] << " flags " << c.flags;
	}

	// Two words in a rectangle too narrow for both: two lines.
	const int32 lineHeight = UFormatBitmapFont (u"", URect (), font.get ()).getLineHeight ();
	// Five characters of 10 are 50 wide, more than 35, so the line breaks at the space.
	EXPECT_EQ (font->getStringHeight (u"ab cd", 35, kTextWrapped), 2 * lineHeight);
	EXPECT_EQ (font->getStringHeight (u"ab cd", 35, 0), 6);
	URect bounds (10, 10, 45, 10);
	font->getStringBounds (u"ab cd", bounds, kTextWrapped);
	EXPECT_EQ (bounds.bottom, 10 + 2 * lineHeight);
	EXPECT_EQ (bounds.right, 45);
	URect extent (0, 0, 0, 0);
	font->getTextExtent (u"ab cd\nx", extent);
	EXPECT_EQ (extent.right, 51);
	EXPECT_EQ (extent.bottom, 2 * lineHeight);

	uitest::RecordingDrawDevice device;
	font->drawString (u"ab cd", &device, URect (0, 0, 35, 100), kTextWrapped | kTextLeft | kTextTop, 0, 5);
	GlyphCalls calls = glyphCopies (device);
	// One setFont and the four letters; the space at the break leaves no copy.
	ASSERT_EQ (calls.size (), 5u);
	EXPECT_EQ (calls[0], "setFont 12") << "the layout's own font";
	// The second line's first glyph ('c': cell 67, column 10, row 3), inset 1,
	// mode 0, centred in its line.
	const int32 top = lineHeight + (lineHeight - 6) / 2;
	EXPECT_EQ (calls[3],
	           "drawBitmapRect 100,18,110,24 1," + std::to_string (top) + ",11," + std::to_string (top + 6) + " 0");
}

TEST (BitmapFont, WidthsOfAHugeFontStayInRange)
{
	// A skin's font at the largest height with the widest advance: a line
	// of it is wider than any coordinate, and every measure holds at the end.
	IPtr<UBitmapFont> font = glyphFont (190, 30, u"standard", 19);
	// Height 32767 makes a drawn cell 54611 wide, so one w takes 178943863 and 40 of them pass 7
	// billion, far above INT_MAX.
	font->setAdvance ('w', 32767);
	font->setHeight (32767);
	const std::u16string line (40, u'w');
	EXPECT_EQ (font->getStringWidth (line.c_str ()), INT_MAX);
	// The long line stands alone, first and last, so the maximum must hold wherever it is met.
	for (const std::u16string& text : {line, line + u"\nw", u"w\n" + line})
	{
		URect extent (5, -3, 5, -3);
		font->getTextExtent (text.c_str (), extent);
		EXPECT_EQ (extent.right, INT_MAX);
		EXPECT_GT (extent.bottom, 0);
		URect bounds (100, 0, 100, 0);
		font->getStringBounds (text.c_str (), bounds, 0);
		EXPECT_EQ (bounds.right, INT_MAX);
		EXPECT_GE (font->getStringHeight (text.c_str (), 50, kTextWrapped), 0);
	}
	EXPECT_EQ (UFormatBitmapFont (line.c_str (), URect (0, 0, INT_MAX, INT_MAX), font.get ()).getMaxLineWidth (),
	           INT_MAX);
}

TEST (BitmapFont, TransparencyWrapperAndSkinFont)
{
	auto opaque = uitest::filledBitmap (20, 10, 0xFF102030u);
	auto translucent = uitest::filledBitmap (20, 10, 0xFF102030u);
	// The last pixel of the last row gets alpha 0x80, so the scan has to run to its end to find
	// it.
	UBitmapAccess (translucent->getPlatformBitmap (), Graphics::kWritePremultiplied).getRow (9)[19 * 4 + 3] = 0x80;
	IPtr<UBitmapFont> solid = IPtr<UBitmapFont>::adopt (UBitmapFont::create (opaque.get (), u"ab", 2, 0));
	IPtr<UBitmapFont> seeThrough = IPtr<UBitmapFont>::adopt (UBitmapFont::create (translucent.get (), u"ab", 2, 0));
	EXPECT_FALSE (solid->hasTransparency ());
	EXPECT_TRUE (seeThrough->hasTransparency ());
	EXPECT_FALSE (glyphFont (0, 0, u"ab", 2)->hasTransparency ());

	// The wrapper: the bitmap font when there is one, else the port's font.
	uitest::RecordingDrawDevice device;
	UFont font (0, 9);
	{
		UDrawDeviceFontWrapper plain (&device, &font, nullptr);
		plain.setColor (UColor (0xFF112233u));
		plain.drawString (u"hi", URect (0, 0, 40, 10), 1, 2);
	}
	EXPECT_EQ (device.take (), (GlyphCalls{"setFont 9", "setBrush FF112233", "drawString hi 0,0,40,10 1 2"}));
	UDrawDeviceFontWrapper glyphs (&device, &font, solid.get ());
	EXPECT_EQ (glyphs.getStringWidth (u"ab"), 20);
	glyphs.drawString (u"ab", URect (0, 0, 40, 10), 1, 2);
	// Two glyph copies and no setFont: with a bitmap font the wrapper leaves the device's font
	// alone.
	EXPECT_EQ (device.take ().size (), 2u);

	// The skin's font of a name follows the skin.
	UIServices saved = uiServices ();
	UBitmapFont* current = solid.get ();
	uiServices ().skinBitmapFont = [&current] (const char8* name)
	{ return std::string (name) == "lcd" ? current : nullptr; };
	USkinBitmapFont lcd ("lcd");
	EXPECT_EQ (lcd.getFont (), solid.get ());
	// Captured by reference, so the lookup gives the new font at the next skin change.
	current = seeThrough.get ();
	ISkinDependent::skinLoaded ();
	EXPECT_EQ (lcd.getFont (), seeThrough.get ());
	// The services are global and the lambda refers to a local of this test, so it must not
	// outlive the test.
	uiServices () = saved;
}
