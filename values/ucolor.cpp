/*
 * Keeps a colour as 16-bit components with the 8-bit level in the high byte, and converts it to
 * and from packed ARGB, text, streams, attributes, HSV and HLS. Text enters through parse, which
 * chooses between hexadecimal, HSV and the table of names. Hue, saturation and luminance are not
 * stored: their setters derive them from red, green and blue, then write those three back at 8-bit
 * precision and leave alpha alone. isEqual and hash go by the packed ARGB, where low bytes do not
 * count, while compare and getDistance use all 16 bits.
 */
#include "values/ucolor.h"

#include "components/applicationservices.h"
#include "core/fstreamer.h"
#include "core/fstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "values/valueservices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

DEFINE_FCLASS (UColor, &CmObject::metaClass, 0);

namespace
{

struct NamedColor
{
	// parse matches the key exactly, case included, and toString writes it; displayName is only
	// the source text that getColorName has translated.
	const char* key;
	uint32 argb;
	const char* displayName;
};

// The order is fixed: skins and settings refer to colours by index.
constexpr NamedColor kNamedColors[UColor::kNumNamedColors] = {
    {"black", 0xFF000000, "Black"},
    {"white", 0xFFFFFFFF, "White"},
    {"gray5", 0xFFEBEBEB, "Gray 5"},
    {"gray10", 0xFFEBEBEB, "Gray 10"},
    {"gray20", 0xFFDEDEDE, "Gray 20"},
    {"gray30", 0xFFC8C8C8, "Gray 30"},
    {"gray40", 0xFFB4B4B4, "Gray 40"},
    {"gray50", 0xFFA0A0A0, "Gray 50"},
    {"gray60", 0xFF8C8C8C, "Gray 60"},
    {"gray70", 0xFF787878, "Gray 70"},
    {"gray80", 0xFF6E6E6E, "Gray 80"},
    {"gray90", 0xFF505050, "Gray 90"},
    {"red", 0xFFFF0000, "Red"},
    {"lightred", 0xFFFF7D7D, "Light Red"},
    {"darkred", 0xFF5A0000, "Dark Red"},
    {"green", 0xFF00FF00, "Green"},
    {"lightgreen", 0xFF8CFF8C, "Light Green"},
    {"darkgreen", 0xFF005A00, "Dark Green"},
    {"blue", 0xFF0000FF, "Blue"},
    {"lightblue", 0xFF99C1FF, "Light Blue"},
    {"darkblue", 0xFF00005A, "Dark Blue"},
    {"magenta", 0xFFFF00FF, "Magenta"},
    {"lightmagenta", 0xFFFFA3FF, "Light Magenta"},
    {"darkmagenta", 0xFF700070, "Dark Magenta"},
    {"yellow", 0xFFFFFF00, "Yellow"},
    {"lightyellow", 0xFFFFFFC8, "Light Yellow"},
    {"darkyellow", 0xFF646400, "Dark Yellow"},
    {"orange", 0xFFFFA500, "Orange"},
    {"lightorange", 0xFFFFD564, "Light Orange"},
    {"darkorange", 0xFF9F6700, "Dark Orange"},
    {"gold", 0xFFFFCC66, "Gold"},
    {"black50", 0xFF323232, "Black 50"},
    {"black70", 0xFF464646, "Black 70"},
};

// The cast turns a negative index into a huge one, so one comparison covers both ends; an index
// outside the table means entry 0, black.
uint32 namedIndex (int index)
{
	return (uint32)index < (uint32)UColor::kNumNamedColors ? (uint32)index : 0;
}

// Clamps before shifting, so 300 becomes 0xFF00 instead of spilling over into a wrong level.
uint16 component (int32 byte)
{
	if (byte < 0)
		byte = 0;
	if (byte > 255)
		byte = 255;
	return (uint16)(byte << 8);
}

bool parseHex (const char* text, UColor& out)
{
	size_t length = std::strlen (text);
	// Every character after the '#' is a hexadecimal digit: "%2x" would
	// skip white space, take a sign and stop at a stray character, so
	// "#GG0000" read as black and "#12 456" as #124506.
	if ((length == 7 || length == 9) &&
	    !std::all_of (text + 1, text + length, [] (char c) { return std::isxdigit ((unsigned char)c) != 0; }))
		return false;
	// The format skips the '#' and reads up to four pairs: "#FF8000" gives red 0xFF00, green
	// 0x8000, blue 0. Texts of any length but 7 or 9 are scanned too, but answer false below with
	// out untouched.
	unsigned int r = 0, g = 0, b = 0, a = 0xFF;
	std::sscanf (text, "%*c%2x%2x%2x%2x", &r, &g, &b, &a);
	if (length == 9)
	{
		out.red = (uint16)(r << 8);
		out.green = (uint16)(g << 8);
		out.blue = (uint16)(b << 8);
		out.alpha = (uint16)(a << 8);
		return true;
	}
	if (length == 7)
	{
		out.red = (uint16)(r << 8);
		out.green = (uint16)(g << 8);
		out.blue = (uint16)(b << 8);
		out.alpha = 0xFF00;
		return true;
	}
	return false;
}

// Hue, saturation and value (0..255 each) to 8-bit levels. The sector scale
// divides by 256, so hue 255 still lies in sector 5. A sector outside 0..5
// (a hue outside 0..255) gives black.
void synthesizeHsv (int h, int s, int v, int& r, int& g, int& b)
{
	r = g = b = 0;
	// Example: h 128, s 255, v 200 gives x = 3.0, so sector 3 with f = 0; then p = 0 and q = 200,
	// and the result is 0, 200, 200.
	double x = h * 6 / 256.0;
	int sector = (int)x;
	if (sector < 0 || sector > 5)
		return;
	double f = x - sector;
	// p is the lowest level, q falls and t rises across the sector; each sector gives v to its
	// strongest channel.
	int p = (int)((1.0 - s / 255.0) * v);
	int q = (int)((1.0 - f * s / 255.0) * v);
	int t = (int)((1.0 - (1.0 - f) * s / 255.0) * v);
	switch (sector)
	{
		case 0: r = v, g = t, b = p; break;
		case 1: r = q, g = v, b = p; break;
		case 2: r = p, g = v, b = t; break;
		case 3: r = p, g = q, b = v; break;
		case 4: r = t, g = p, b = v; break;
		default: r = v, g = p, b = q; break;
	}
}

// Hue, luminance and saturation of the 8-bit levels, in 0..1.
struct Hls
{
	// All three are fractions; the 8-bit forms truncate, so a trip through them can lose up to one
	// step.
	double h = 0, l = 0, s = 0;
	int h8 () const { return (int)(h * 255); }
	int l8 () const { return (int)(l * 255); }
	int s8 () const { return (int)(s * 255); }
};

Hls analyseHls (const UColor& c)
{
	double r = (c.red >> 8) / 255.0, g = (c.green >> 8) / 255.0, b = (c.blue >> 8) / 255.0;
	double max = std::max ({r, g, b}), min = std::min ({r, g, b});
	Hls hls;
	hls.l = (max + min) / 2;
	// A grey keeps hue and saturation 0; going on would divide by d = 0.
	if (max == min)
		return hls;
	double d = max - min;
	hls.s = hls.l <= 0.5 ? d / (max + min) : d / (2 - max - min);
	if (r == max)
		hls.h = (g - b) / d;
	else if (g == max)
		hls.h = (b - r) / d + 2;
	else
		hls.h = (r - g) / d + 4;
	hls.h /= 6;
	// Red strongest with more blue than green gives a negative hue: levels 255, 0, 128 yield about
	// -0.084, which becomes 0.916 on the circle.
	if (hls.h < 0)
		hls.h += 1;
	return hls;
}

// Reads '$', then hue in degrees and saturation, value and alpha in percent, with one skipped
// character between the numbers. "$240,100,100" becomes h 170, s 255, v 255, and synthesizeHsv
// answers 0, 3, 255.
void parseHueSaturationValue (const char* text, UColor& out)
{
	// Numbers that cannot be read keep these start values.
	int hue = 0, saturation = 0, value = 0, alpha = 100;
	int read = std::sscanf (text, " %*c %d %*c %d %*c %d %*c %d", &hue, &saturation, &value, &alpha);
	// Round the circle: -120 degrees is 240 (the remainder of a negative
	// hue is negative, which gave black or the wrong sector).
	hue %= 360;
	if (hue < 0)
		hue += 360;
	auto clamp100 = [] (int x) { return x < 0 ? 0 : (x > 100 ? 100 : x); };
	saturation = clamp100 (saturation);
	value = clamp100 (value);
	alpha = clamp100 (alpha);

	int h = (int)std::ceil (hue / 360.0 * 255.0);
	int s = (int)std::ceil (saturation * 255.0 / 100.0);
	int v = (int)std::ceil (value * 255.0 / 100.0);
	int r = v, g = v, b = v;
	if (s != 0)
		synthesizeHsv (h, s, v, r, g, b);
	// Components are kept to their byte so no channel can wrap.
	out.red = component (r);
	out.green = component (g);
	out.blue = component (b);
	// Skipped fields are not counted, so 4 means that an alpha was given; otherwise out keeps the
	// alpha it had. Here 100 percent is 0xFFFF, not 0xFF00.
	if (read == 4)
		out.alpha = (uint16)(int32)((float)alpha / 100.0f * 65535.0);
}

} // namespace

//------------------------------------------------------------------------
UColor::UColor () : UColor (kNamedColors[0].argb) {}

UColor::UColor (uint16 red, uint16 green, uint16 blue, uint16 alpha) : red (red), green (green), blue (blue), alpha (alpha)
{}

UColor::UColor (uint32 argb)
{
	setARGB (argb);
}

// The argument's signedness selects the constructor: UColor (1) is the table's white, while UColor
// ((uint32)1) is packed ARGB with blue 1 and alpha 0.
UColor::UColor (int colorIndex) : UColor (kNamedColors[namedIndex (colorIndex)].argb) {}

// The colour scheme is asked first, so it can redefine a name of the table; the fallback counts
// only when parse fails too. Alpha starts opaque because a '$' text without a fourth number does
// not set it.
UColor::UColor (const char* name, const UColor& fallback) : alpha (0xFFFF)
{
	if (auto schemeColor = valueServices ().schemeColor)
		if (schemeColor (name, *this))
			return;
	if (parse (name, *this))
		return;
	red = fallback.red;
	green = fallback.green;
	blue = fallback.blue;
	alpha = fallback.alpha;
}

UColor& UColor::operator= (const UColor& other)
{
	red = other.red;
	green = other.green;
	blue = other.blue;
	alpha = other.alpha;
	return *this;
}

// Drops the low bytes, so alpha 0xFF00 and 0xFFFF both pack as FF. A value set by setARGB comes
// back unchanged.
uint32 UColor::getARGB () const
{
	return ((uint32)(alpha >> 8) << 24) | ((uint32)(red >> 8) << 16) | ((uint32)(green >> 8) << 8) | (uint32)(blue >> 8);
}

void UColor::setARGB (uint32 argb)
{
	alpha = (uint16)(((argb >> 24) & 0xFF) << 8);
	red = (uint16)(((argb >> 16) & 0xFF) << 8);
	green = (uint16)(((argb >> 8) & 0xFF) << 8);
	blue = (uint16)((argb & 0xFF) << 8);
}

uint32 UColor::getNamedColor (int index)
{
	return kNamedColors[namedIndex (index)].argb;
}

// Null marks an index outside the table, whereas getNamedColor answers black for it.
const char* UColor::getNamedColorKey (int index)
{
	return (uint32)index < (uint32)kNumNamedColors ? kNamedColors[index].key : nullptr;
}

const char16* UColor::getColorName (int index)
{
	if ((uint32)index >= (uint32)kNumNamedColors)
		return u"Unknown Color";
	return getTranslatedLiteral (kNamedColors[index].displayName);
}

//------------------------------------------------------------------------
bool UColor::isEqual (const CmObject* other) const
{
	if (!other || !other->isTypeOf (kFClassName))
		return false;
	return static_cast<const UColor*> (other)->getARGB () == getARGB ();
}

// Orders by brightness alone, at 16-bit precision and without alpha, so 0 does not mean that
// isEqual holds. Objects that are not colours are left to the base class.
int32 UColor::compare (const CmObject* other) const
{
	auto luminance = [] (const UColor& c) {
		return (float)(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue) * (1.0f / 65536.0f);
	};
	if (!other || !other->isTypeOf (kFClassName))
		return CmObject::compare (other);
	float mine = luminance (*this);
	float theirs = luminance (*static_cast<const UColor*> (other));
	if (mine == theirs)
		return 0;
	return theirs > mine ? -1 : 1;
}

uint32 UColor::hash (uint32 size) const
{
	// Built on the same packed value as isEqual, so equal colours share a hash; a size of 0
	// answers 0 instead of dividing by it.
	return size ? getARGB () % size : 0;
}

bool UColor::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// Blue comes before green in the stream; store writes the same order, and the two must change
	// together.
	stream->readInt16u (red);
	stream->readInt16u (blue);
	stream->readInt16u (green);
	// The stream carries no alpha, so a translucent colour comes back opaque; the attributes do
	// keep it.
	alpha = 0xFFFF;
	return archive.checkStatus () == 0;
}

bool UColor::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	stream->writeInt16u (red);
	stream->writeInt16u (blue);
	stream->writeInt16u (green);
	return archive.checkStatus () == 0;
}

bool UColor::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Red", red);
	attributes.setInt ("Green", green);
	attributes.setInt ("Blue", blue);
	attributes.setInt ("Alpha", alpha);
	return true;
}

bool UColor::loadAttributes (FAttributes& attributes)
{
	// A missing colour channel leaves the present one as it is, while a missing alpha means
	// opaque.
	int64 number = 0;
	if (attributes.getInt64 ("Red", number))
		red = (uint16)(number & 0xFFFF);
	if (attributes.getInt64 ("Green", number))
		green = (uint16)(number & 0xFFFF);
	if (attributes.getInt64 ("Blue", number))
		blue = (uint16)(number & 0xFFFF);
	alpha = attributes.getInt64 ("Alpha", number) ? (uint16)(number & 0xFFFF) : 0xFFFF;
	return true;
}

//------------------------------------------------------------------------
bool UColor::parse (const char* text, UColor& out)
{
	if (!text || !*text)
		return false;
	if (text[0] == '#')
		return parseHex (text, out);
	if (text[0] == '$')
	{
		parseHueSaturationValue (text, out);
		return true;
	}
	for (const NamedColor& entry : kNamedColors)
		if (std::strcmp (entry.key, text) == 0)
		{
			out.setARGB (entry.argb);
			return true;
		}
	return false;
}

void UColor::toString (String& text) const
{
	// The first match wins: gray5 and gray10 share one ARGB value, so gray5 is the name written.
	for (const NamedColor& entry : kNamedColors)
		if (UColor (entry.argb) == *this)
		{
			text.assign (entry.key);
			return;
		}
	// Only alpha 0xFFFF gets the short form; 0xFF00 is written out as a fourth pair, FF.
	if (alpha == 0xFFFF)
		text.format ("#%02X%02X%02X", red >> 8, green >> 8, blue >> 8);
	else
		text.format ("#%02X%02X%02X%02X", red >> 8, green >> 8, blue >> 8, alpha >> 8);
}

//------------------------------------------------------------------------
UColor::UColor (const UColor& from, const UColor& to, float amount)
: red (from.red & 0xFF00), green (from.green & 0xFF00), blue (from.blue & 0xFF00), alpha (from.alpha & 0xFF00)
{
	// Amount 0 gives the start and 1 the end: from 0 to 0xFF00 at 0.5 gives 0x7F80. The amount is
	// not clamped, so callers keep it within 0..1. Alpha stays that of the first colour.
	auto blend = [amount] (uint16 start, uint16 end) {
		return (uint16)(int32)((float)start + ((float)end - (float)start) * amount);
	};
	red = blend (red, to.red);
	green = blend (green, to.green);
	blue = blend (blue, to.blue);
}

UColor& UColor::set (uint16 r, uint16 g, uint16 b, uint16 a)
{
	red = r, green = g, blue = b, alpha = a;
	return *this;
}

UColor& UColor::setNamed (int colorIndex)
{
	setARGB (getNamedColor (colorIndex));
	return *this;
}

UColor& UColor::invert ()
{
	// Reckoned from 0xFF00, the full level with an empty low byte: 0x4000 becomes 0xBF00. Alpha is
	// kept.
	red = (uint16)(0xFF00 - red);
	green = (uint16)(0xFF00 - green);
	blue = (uint16)(0xFF00 - blue);
	return *this;
}

float UColor::getBrightness () const
{
	// White with components of 0xFF00 gives about 0.996, since the scale divides by 65536.
	return (float)(red * 0.299 + green * 0.587 + blue * 0.114) * (1.0f / 65536.0f);
}

float UColor::getDistance (const UColor& other) const
{
	double dr = (int32)red - (int32)other.red;
	double dg = (int32)green - (int32)other.green;
	double db = (int32)blue - (int32)other.blue;
	// Weights the differences by 30, 59 and 11, roughly the eye's sensitivity to red, green and
	// blue. No root is taken, so half the gap gives a quarter of the result; black to white
	// (0xFF00) is about 0.98.
	double b = db * 11 / 255, r = dr * 30 / 255, g = dg * 59 / 255;
	return (float)((b * b + r * r + g * g) / 3e8);
}

UColor& UColor::mix (const UColor& other, float amount)
{
	// Unlike the blending constructor, this starts from the full 16 bits, low bytes included.
	auto blend = [amount] (uint16 c, uint16 o) { return (uint16)(int32)((float)c + ((float)o - (float)c) * amount); };
	red = blend (red, other.red);
	green = blend (green, other.green);
	blue = blend (blue, other.blue);
	return *this;
}

// Converts in place from 0..255 to degrees and percent; hue 255 becomes 360, not 0.
void UColor::toDisplayHsv (int& hue, int& saturation, int& value)
{
	hue = (int)std::ceil (hue * 360.0 / 255.0);
	saturation = (int)std::ceil (saturation / 255.0 * 100.0);
	value = (int)std::ceil (value / 255.0 * 100.0);
}

// Converts in place, rounding up as the '$' notation does: 180, 50, 100 become 128, 128, 255.
void UColor::fromDisplayHsv (int& hue, int& saturation, int& value)
{
	hue = (int)std::ceil (hue / 360.0 * 255.0);
	saturation = (int)std::ceil (saturation * 255.0 / 100.0);
	value = (int)std::ceil (value * 255.0 / 100.0);
}

int UColor::getHsvSaturation () const
{
	int r = red >> 8, g = green >> 8, b = blue >> 8;
	int max = std::max ({r, g, b}), min = std::min ({r, g, b});
	return max == 0 ? 0 : (int)((float)(max - min) * 255.0f / (float)max);
}

int UColor::getHsvHue () const
{
	int r = red >> 8, g = green >> 8, b = blue >> 8;
	int max = std::max ({r, g, b}), min = std::min ({r, g, b});
	// Saturation is 0 only when all three levels are equal, so this also keeps d below from being
	// 0.
	if (max == 0 || getHsvSaturation () == 0)
		return 0;
	float d = (float)(max - min);
	float h;
	// Each case reduces to a difference of the other two channels over d, offset by 0, 2 or 4
	// sixths of the circle. Levels 255, 0, 128 give -0.5, wrapped to 5.5, and so hue 233.
	if (r == max)
		h = (max - b) / d - (max - g) / d;
	else if (g == max)
		h = (max - r) / d + 2 - (max - b) / d;
	else
		h = (max - g) / d + 4 - (max - r) / d;
	if (h < 0)
		h += 6;
	return (int)(h / 6 * 255);
}

void UColor::setLevels (int r, int g, int b)
{
	// The mask wraps instead of clamping (256 would become 0), so levels must already lie in
	// 0..255.
	red = (uint16)((r & 0xFF) << 8);
	green = (uint16)((g & 0xFF) << 8);
	blue = (uint16)((b & 0xFF) << 8);
}

UColor& UColor::setHsvHue (int hue)
{
	int max = std::max ({red >> 8, green >> 8, blue >> 8});
	int saturation = getHsvSaturation ();
	// Black and greys have no hue to turn; they stay grey at their own level.
	if (max == 0 || saturation == 0)
	{
		setLevels (max, max, max);
		return *this;
	}
	int r, g, b;
	synthesizeHsv (hue, saturation, max, r, g, b);
	setLevels (r, g, b);
	return *this;
}

UColor& UColor::setHsvSaturation (int saturation)
{
	int max = std::max ({red >> 8, green >> 8, blue >> 8});
	// Read before the levels change. A grey reports hue 0, so raising its saturation turns it red:
	// 128, 128, 128 at saturation 255 becomes 128, 0, 0.
	int hue = getHsvHue ();
	if (saturation == 0)
	{
		setLevels (max, max, max);
		return *this;
	}
	int r, g, b;
	synthesizeHsv (hue, saturation, max, r, g, b);
	setLevels (r, g, b);
	return *this;
}

UColor& UColor::setHueSatLum (int hue, int saturation, int luminance)
{
	double l = luminance / 255.0, s = saturation / 255.0;
	// m2 is the highest channel level and m1 the lowest, placed evenly around l. Hue 0, saturation
	// 100, luminance 100 gives m2 = 0.546 and m1 = 0.238, hence levels 139, 60, 60.
	double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
	double m1 = 2 * l - m2;
	double r = l, g = l, b = l;
	if (s != 0)
	{
		double hDegrees = hue / 255.0 * 360;
		auto channel = [m1, m2] (double x) {
			// Brought into 0..360 (at most a few turns for hues of this scale).
			x = std::fmod (x, 360.0);
			if (x < 0)
				x += 360;
			if (x < 60)
				return m1 + (m2 - m1) * x / 60;
			if (x < 180)
				return m2;
			if (x < 240)
				return m1 + (m2 - m1) * (240 - x) / 60;
			return m1;
		};
		// One curve serves all three channels, read a third of the circle apart.
		r = channel (hDegrees + 120);
		g = channel (hDegrees);
		b = channel (hDegrees - 120);
	}
	// Masks rather than clamps; saturation and luminance within 0..255 keep v in 0..1.
	auto store = [] (double v) { return (uint16)(((int)(v * 255) & 0xFF) << 8); };
	red = store (r);
	green = store (g);
	blue = store (b);
	return *this;
}

int UColor::getHlsSaturation () const
{
	return analyseHls (*this).s8 ();
}

void UColor::getHueSatLum (int& hue, int& saturation, int& luminance) const
{
	Hls hls = analyseHls (*this);
	hue = hls.h8 ();
	saturation = hls.s8 ();
	luminance = hls.l8 ();
}

// Luminance 0 or 255 makes black or white, after which the former hue and saturation cannot be
// recovered from the colour.
UColor& UColor::setHlsLuminance (int luminance)
{
	Hls hls = analyseHls (*this);
	return setHueSatLum (hls.h8 (), hls.s8 (), luminance);
}

UColor& UColor::scaleLuminance (float factor)
{
	Hls hls = analyseHls (*this);
	int l8 = hls.l8 ();
	// Multiplying would leave black at 0, so brightening starts from the excess of the factor
	// instead: 1.5 gives 127.
	int luminance = (l8 == 0 && factor > 1) ? (int)((factor - 1) * 255.0f) : (int)(l8 * factor);
	if (luminance > 255)
		luminance = 255;
	if (luminance < 0)
		luminance = 0;
	return setHueSatLum (hls.h8 (), hls.s8 (), luminance);
}

UColor& UColor::contrastTint (float saturationFactor)
{
	Hls hls = analyseHls (*this);
	// The modulo moves luminance to the other side: 40 becomes 215, while 200 becomes 119. Levels
	// below 81 rise by 175, the others fall by 81.
	return setHueSatLum (hls.h8 (), (int)(hls.s8 () * saturationFactor), (hls.l8 () + 175) % 256);
}

UColor& UColor::adjustHueSatLum (int hueDegrees, int saturationPercent, int luminancePercent)
{
	Hls hls = analyseHls (*this);
	// May leave 0..255; setHueSatLum brings the angle back onto the circle.
	int hue = hls.h8 () + (int)(hueDegrees / 360.0 * 255);
	float factor = 1.0f + std::clamp (saturationPercent / 100.0f, -1.0f, 1.0f);
	int saturation = std::clamp ((int)(hls.s8 () * factor), 0, 255);
	float w = (float)hls.l8 ();
	float m = std::clamp (std::abs (luminancePercent) / 100.0f, 0.0f, 1.0f);
	// Runs from 1 at 0 percent, where luminance stays as it is, to 2.25 at 100 percent. From 127,
	// +100 percent gives 200 and -100 percent gives 71.
	float power = (m * 0.5f + 1) * (m * 0.5f + 1);
	float base = 1 - w / 255;
	if (luminancePercent < 0)
	{
		power = 1 / power;
		// Lifts the base off 0 so that white can darken too; a power of 0 would stay 0.
		base = base * 0.9f + 0.1f;
	}
	int luminance = (int)(w + (base - std::pow (base, power)) * 255);
	return setHueSatLum (hue, saturation, luminance);
}

UColor& UColor::fromSystemColor (UColor& color, int32 id)
{
	auto systemColor = valueServices ().systemColor;
	const uint32 argb = systemColor ? systemColor (id) : 0;
	// Byte 255 becomes 65534 and 128 becomes 32895; the high byte remains the original byte, so
	// getARGB returns the system value. Without the service, the result is transparent black.
	auto channel = [] (uint32 byte) { return uint16 (uint32 (byte) * 65534u / 255u); };
	color.set (channel ((argb >> 16) & 0xFF), channel ((argb >> 8) & 0xFF), channel (argb & 0xFF),
	           channel ((argb >> 24) & 0xFF));
	return color;
}

// Takes all three inputs on the 0..255 scale; degrees and percent must go through fromDisplayHsv
// first.
void UColor::levelsFromHsv (int hue, int saturation, int value, int& red, int& green, int& blue)
{
	synthesizeHsv (hue, saturation, value, red, green, blue);
}
