// Bitmap fonts from outside bytes: skins hand the font builder a glyph sheet
// of any size, a character map, a column count, an advance and a height.
// The font is measured and drawn as text displays use it; nothing may divide
// by an empty cell, overflow a coordinate or read outside the sheet.
//
// Input: the sheet's width and height (a byte each, 0 to 64), the columns,
// the advance and the drawn height (16-bit each, most significant first),
// the map (a length byte, then 16-bit units), the text (the same), the text
// flags (a byte) and the inset (a signed byte); the rest are the sheet's
// pixel bytes, repeated to fill it.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ufont.h"

#include <string>

namespace bitmapfonts_fuzz
{

int16 nextInt16 (vdfuzz::Input& input)
{
	const uint16 high = input.byte ();
	return int16 (uint16 ((high << 8) | input.byte ()));
}

std::u16string nextText (vdfuzz::Input& input)
{
	std::u16string text;
	const int n = input.byte ();
	for (int i = 0; i < n; i++)
	{
		const char16 unit = char16 (uint16 (nextInt16 (input)));
		if (unit != 0)
			text.push_back (unit);
	}
	return text;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const int32 width = input.byte () % 65;
	const int32 height = input.byte () % 65;
	const int16 columns = nextInt16 (input);
	const int16 advance = nextInt16 (input);
	const int16 drawnHeight = nextInt16 (input);
	const std::u16string map = nextText (input);
	const std::u16string text = nextText (input);
	const int32 flags = input.byte ();
	const int32 inset = int8 (input.byte ());
	const vdfuzz::Bytes pixels = input.rest ();

	auto sheet = IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 0));
	if (sheet->isValid () && !pixels.empty ())
	{
		UBitmapAccess access (sheet->getPlatformBitmap (), Graphics::kWritePremultiplied);
		size_t next = 0;
		for (int32 y = 0; y < access.getHeight (); y++)
			for (int32 x = 0; x < access.getWidth () * 4; x++)
				access.getRow (y)[x] = pixels[next++ % pixels.size ()];
	}
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (48, 32), 0));
	for (const char16* name : {map.c_str (), u"standard", u"extended", u"capitals"})
	{
		auto font = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), name, columns, advance));
		font->getCharacters ();
		font->hasTransparency ();
		if (!text.empty ())
			font->setAdvanceFactor (uint8 (text[0]), float (inset) / 16.0f);
		for (int pass = 0; pass < 2; pass++)
		{
			font->getStringWidth (text.c_str ());
			font->getStringHeight (text.c_str (), inset * 4, flags);
			URect bounds (0, 0, 40, 20);
			font->getStringBounds (text.c_str (), bounds, flags);
			font->getTextExtent (text.c_str (), bounds);
			UOffscreen device (target.get ());
			font->drawString (text.c_str (), &device, URect (-4, -2, 44, 30), flags, inset, 0);
			font->drawStringAt (text.c_str (), &device, UPoint (inset, inset), 0);
			font->setHeight (drawnHeight);
		}
		IPtr<UBitmapFont> copy = IPtr<UBitmapFont>::adopt (font->clone ());
		copy->setFallbackFont (UFont (0, 10));
		copy->getStringWidth (text.c_str ());
	}
	return 0;
}

vdfuzz::Bytes fontInput (uint8_t width, uint8_t height, int16 columns, int16 advance, int16 drawnHeight,
                         const std::u16string& map, const std::u16string& text, uint8_t flags, int8 inset)
{
	vdfuzz::Bytes bytes{width, height};
	for (int16 value : {columns, advance, drawnHeight})
	{
		bytes.push_back (uint8_t (uint16 (value) >> 8));
		bytes.push_back (uint8_t (value));
	}
	for (const std::u16string* part : {&map, &text})
	{
		bytes.push_back (uint8_t (part->size ()));
		for (char16 unit : *part)
		{
			bytes.push_back (uint8_t (unit >> 8));
			bytes.push_back (uint8_t (unit));
		}
	}
	bytes.push_back (flags);
	bytes.push_back (uint8_t (inset));
	for (uint8_t b : {0xFF, 0x20, 0x40, 0x60, 0x80, 0x10, 0x20, 0x30})
		bytes.push_back (b);
	return bytes;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	seeds.push_back (fontInput (60, 12, 6, 0, 24, u"0123456789:.", u"12:34.5", 0x11, 2));
	seeds.push_back (fontInput (52, 16, 13, 3, 8, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"LEVEL a\u0141", 0x42, -3));
	seeds.push_back (fontInput (10, 8, 0, 0, 0, u"ab", u"ab", 0x22, 0));
	seeds.push_back (fontInput (64, 64, 32767, -32768, 32767, u"", u"word wrap in a narrow box", 0x40, 1));
}

} // namespace bitmapfonts_fuzz

VD_FUZZ_TARGET (bitmapfonts, bitmapfonts_fuzz::fuzzOne, bitmapfonts_fuzz::writeSeeds)
