/*
 * Pins down UColor's observable behaviour with fixed numbers: text, binary and attribute forms,
 * packed words, blends, hue conversions and lookups through the value services. The tests build
 * their own colours, so they can run in any order. Only the last one changes shared state, the
 * value services table, and it puts the previous table back before it returns. Several expected
 * values depend on the low byte of a 16-bit channel, so exact comparison and packed comparison are
 * not interchangeable here.
 */
#include "values/ucolor.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "values/valueservices.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

String colorText (const UColor& color)
{
	// toString writes into a String the caller supplies; this wrapper returns it so that a check
	// fits in one expression.
	String out;
	color.toString (out);
	return out;
}

} // namespace

TEST (Color, ParsesEveryTextForm)
{
	struct Case
	{
		const char* text;
		bool ok;
		uint16 red, green, blue, alpha;
	};
	const uint16 keep = 0x1234; // the start channels, kept on failure
	// A "$" row without an alpha part expects the start alpha, because that form then leaves alpha
	// alone. In "$120,100,100,50" the hue becomes 120 x 255 / 360 = 85, which leaves red at level
	// 1 instead of 0, and 50 percent alpha is 0x7FFF.
	const Case cases[] = {
	    {"#112233", true, 0x1100, 0x2200, 0x3300, 0xFF00},
	    {"#11223344", true, 0x1100, 0x2200, 0x3300, 0x4400},
	    {"#aabbcc", true, 0xAA00, 0xBB00, 0xCC00, 0xFF00},
	    {"#FFF", false, keep, keep, keep, keep},
	    {"#1122334", false, keep, keep, keep, keep},
	    {"#12", false, keep, keep, keep, keep},
	    {"#123456z", false, keep, keep, keep, keep},
	    // Seven or nine characters that are not all hexadecimal digits are
	    // no colour (they read as black).
	    {"#GG0000", false, keep, keep, keep, keep},
	    {"#12 456", false, keep, keep, keep, keep},
	    {"#1234567Z", false, keep, keep, keep, keep},
	    {"#+12345", false, keep, keep, keep, keep},
	    {"$0,0,100", true, 0xFF00, 0xFF00, 0xFF00, keep},
	    {"$0,100,100,100", true, 0xFF00, 0, 0, 0xFFFF},
	    {"$120,100,100,50", true, 0x0100, 0xFF00, 0, 0x7FFF},
	    {"$400,0,150", true, 0xFF00, 0xFF00, 0xFF00, keep},
	    {"gray10", true, 0xEB00, 0xEB00, 0xEB00, 0xFF00},
	    {"gray5", true, 0xEB00, 0xEB00, 0xEB00, 0xFF00},
	    {"black70", true, 0x4600, 0x4600, 0x4600, 0xFF00},
	    {"Black", false, keep, keep, keep, keep},
	    {"", false, keep, keep, keep, keep},
	};
	for (const Case& c : cases)
	{
		// All channels start at the marker value, so a failed parse that had written even one
		// channel would show up in the comparison.
		UColor color (keep, keep, keep, keep);
		EXPECT_EQ (UColor::parse (c.text, color), c.ok) << c.text;
		EXPECT_EQ (color, UColor (c.red, c.green, c.blue, c.alpha)) << c.text;
	}
	UColor untouched (keep, keep, keep, keep);
	EXPECT_FALSE (UColor::parse (nullptr, untouched));
	// "$400,50,150" uses hue 40 and value 100, like "$40,50,100".
	UColor a, b;
	UColor::parse ("$400,50,150", a);
	UColor::parse ("$40,50,100", b);
	EXPECT_EQ (a, b);
	// A negative hue goes round the circle: -120 degrees is 240 (blue),
	// -30 is 330 (it gave black and red).
	for (auto [negative, positive] : {std::pair {"$-120,100,100", "$240,100,100"}, {"$-30,100,100", "$330,100,100"},
	                                  {"$-390,80,60", "$330,80,60"}})
	{
		UColor n, p;
		UColor::parse (negative, n);
		UColor::parse (positive, p);
		EXPECT_EQ (n, p) << negative;
	}
}

TEST (Color, PrintsNamesAndHexadecimalForms)
{
	EXPECT_EQ (colorText (UColor (12)), String ("red"));
	UColor parsed;
	// The six-digit form sets alpha to 0xFF00, not 0xFFFF, so printing the colour again gives
	// eight digits. Only the exact 0xFFFF below gets the short form.
	UColor::parse ("#112233", parsed);
	EXPECT_EQ (colorText (parsed), String ("#112233FF"));
	UColor opaque (0x1100, 0x2200, 0x3300, 0xFFFF);
	EXPECT_EQ (colorText (opaque), String ("#112233"));
	// An int argument selects the constructor that takes a table index; a packed word needs an
	// unsigned argument, such as the u suffix used further down.
	EXPECT_EQ (colorText (UColor (-1)), String ("black"));
	EXPECT_EQ (colorText (UColor (33)), String ("black"));
	EXPECT_EQ (String (UColor::getColorName (19)), String ("Light Blue"));
	EXPECT_EQ (String (UColor::getColorName (33)), String ("Unknown Color"));
}

TEST (Color, PackedWordAndEquality)
{
	EXPECT_EQ (UColor ().getARGB (), 0xFF000000u);
	UColor translucent (0x80FF0000u);
	EXPECT_EQ (translucent.alpha, 0x8000);
	EXPECT_EQ (translucent.red, 0xFF00);
	auto a = adoptPtr (new UColor (0x1100, 0x2200, 0x3300, 0xFF00));
	// Differs from a only in the low byte of red. The packed word drops that byte, so isEqual
	// holds while the exact operator== does not.
	auto b = adoptPtr (new UColor (0x1101, 0x2200, 0x3300, 0xFF00));
	EXPECT_TRUE (a->isEqual (b.get ()));
	EXPECT_EQ (a->getARGB (), b->getARGB ());
	EXPECT_NE (*a, *b);
	EXPECT_EQ (UColor (1).compare (a.get ()), 1);
	// The temporary owner lives until the end of the full expression, so the raw pointer stays
	// valid throughout compare.
	EXPECT_EQ (a->compare (&*adoptPtr (new UColor (1))), -1);
}

TEST (Color, StoredFormsKeepTheirLayout)
{
	UColor color (0x1122, 0x3344, 0x5566, 0x8000);
	// A fixed byte order makes the expected bytes the same on every host.
	auto bytes = vdtest::storeBody (color, kBigEndian);
	// Red, blue, green: blue comes before green; alpha is not stored.
	EXPECT_EQ (bytes, (std::vector<uint8>{0x11, 0x22, 0x55, 0x66, 0x33, 0x44}));
	UColor loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, bytes, kBigEndian));
	EXPECT_EQ (loaded, UColor (0x1122, 0x3344, 0x5566, 0xFFFF));

	auto attributes = adoptPtr (new FAttributes);
	color.storeAttributes (*attributes);
	UColor fromAttributes;
	fromAttributes.loadAttributes (*attributes);
	EXPECT_EQ (fromAttributes, color);
	attributes->removeAttribute ("Alpha");
	attributes->removeAttribute ("Red");
	// Red and alpha start at values that differ from the stored ones and from the defaults, which
	// shows that a missing "Red" keeps 0x0100 while a missing "Alpha" turns 0 into 0xFFFF.
	UColor partial (0x0100, 0, 0, 0);
	partial.loadAttributes (*attributes);
	EXPECT_EQ (partial, UColor (0x0100, 0x3344, 0x5566, 0xFFFF));
}

TEST (Color, ArithmeticAndBlends)
{
	const UColor black (0), white (1), red (12);
	UColor inverted (white);
	inverted.invert ();
	EXPECT_EQ (inverted, UColor (0, 0, 0, 0xFF00)) << "alpha kept";
	// Halfway from 0 to 0xFF00 (65280) is 32640, which is 0x7F80.
	EXPECT_EQ (UColor (black, white, 0.5f), UColor (0x7F80, 0x7F80, 0x7F80, 0xFF00));
	UColor half (0x1234, 0, 0, 0x5678);
	EXPECT_EQ (UColor (half, white, 0.0f), UColor (0x1200, 0, 0, 0x5600)) << "the start at 8-bit precision";
	EXPECT_FLOAT_EQ (white.getBrightness (), 65280.0f / 65536.0f);
	EXPECT_TRUE (white.isBrighterThan (0.5f));
	EXPECT_FALSE (black.isBrighterThan (0.5f));
	EXPECT_NEAR (black.getDistance (white), 295043072.0 / 3e8, 1e-6);
	EXPECT_TRUE (black.isCloserThan (UColor (0x0100, 0, 0, 0xFF00), 0.001f));
	UColor mixed (black);
	mixed.mix (white, 0.25f);
	// A quarter of the way from 0 to 65280.
	EXPECT_EQ (mixed.red, 16320);
	EXPECT_EQ (UColor ().setNamed (33), black);
	EXPECT_EQ (UColor::getNamedColorARGB (-1), 0xFF000000u);
}

TEST (Color, HueSaturationValueAndLuminance)
{
	UColor red (12);
	EXPECT_EQ (red.getHsvHue (), 0);
	EXPECT_EQ (red.getHsvSaturation (), 255);
	EXPECT_EQ (red.getHlsSaturation (), 255);
	UColor green (red);
	green.setHsvHue (85); // the far end of sector 1: the sector scale divides by 256
	EXPECT_EQ (green.getARGB (), 0xFF01FF00u);
	UColor grey (0x8000, 0x8000, 0x8000, 0xFF00);
	grey.setHsvHue (100);
	EXPECT_EQ (grey.getARGB (), 0xFF808080u) << "a grey stays grey";
	UColor pale (red);
	pale.setHsvSaturation (0);
	EXPECT_EQ (pale.getARGB (), 0xFFFFFFFFu);

	UColor c (0x1200, 0x3400, 0x5600, 0x7700);
	c.setHueSatLum (77, 0, 128);
	EXPECT_EQ (c, UColor (0x8000, 0x8000, 0x8000, 0x7700)) << "saturation 0 is a grey; alpha stays";
	UColor lifted (0);
	lifted.scaleLuminance (1.8f);
	EXPECT_EQ (lifted.getARGB (), 0xFFCBCBCBu) << "(1.8 - 1) x 255 in single precision is 203";
	UColor tinted (0);
	tinted.contrastTint (0.125f);
	// Black has no saturation to scale, so only the luminance step shows: 0 + 175 is 0xAF in each
	// colour channel.
	EXPECT_EQ (tinted.getARGB (), 0xFFAFAFAFu);
	UColor same (0x4000, 0x8000, 0xC000, 0xFF00);
	UColor adjusted (same);
	adjusted.adjustHueSatLum (0, 0, 0);
	// The trip through hue, saturation and luminance rounds, so one 8-bit level of difference is
	// accepted.
	EXPECT_LE (std::abs ((adjusted.blue >> 8) - (same.blue >> 8)), 1) << "no adjustment keeps the colour";
	UColor dark (same);
	dark.adjustHueSatLum (0, 0, -100);
	EXPECT_LT (dark.getBrightness (), same.getBrightness ());

	int h = 255, s = 255, v = 255;
	UColor::toDisplayHsv (h, s, v);
	EXPECT_EQ (h, 360);
	EXPECT_EQ (s, 100);
	EXPECT_EQ (v, 100);
	UColor::fromDisplayHsv (h, s, v);
	EXPECT_EQ (h, 255);
	EXPECT_EQ (s, 255);
	EXPECT_EQ (v, 255);
}

// The current scheme's colours and the theme's system colours come through
// the values' services: a stand-in table answers them; without a table a
// name is parsed or falls back, and a system colour is transparent black.
TEST (Color, SchemeAndSystemColoursAskTheValuesServices)
{
	// Starts from a copy of the current table, so the services other than the two replaced below
	// keep working.
	ValueServices standIn = valueServices ();
	standIn.schemeColor = [] (const char8* name, UColor& out) {
		if (std::string (name) != "accent")
			return false;
		out = UColor (1, 2, 3, 4);
		return true;
	};
	standIn.systemColor = [] (int32 id) -> uint32 { return id == 7 ? 0xFF8000FFu : 0u; };
	const ValueServices* before = setValueServices (&standIn);
	EXPECT_EQ (UColor ("accent", UColor (0)), UColor (1, 2, 3, 4));
	EXPECT_EQ (UColor ("#102030", UColor (0)).getARGB (), 0xFF102030u) << "not the scheme's: parsed";
	EXPECT_EQ (UColor ("nothing", UColor (12)), UColor (12)) << "the fallback";
	UColor system;
	UColor::fromSystemColor (system, 7);
	// The word 0xFF8000FF has red 0x80, and 128 / 255 x 65534 gives 32895 without the fraction.
	// Full bytes give 65534, not the 0xFF00 of a packed word.
	EXPECT_EQ (system, UColor (32895, 0, 65534, 65534)) << "each byte / 255 x 65534";

	setValueServices (nullptr);
	EXPECT_EQ (UColor ("accent", UColor (12)), UColor (12));
	UColor::fromSystemColor (system, 7);
	EXPECT_EQ (system, UColor (0, 0, 0, 0));
	setValueServices (before);
}
