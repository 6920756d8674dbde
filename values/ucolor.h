// UColor: the colour record of the user interface. Four 16-bit channels; an
// 8-bit component c is stored as c << 8 (0xFF becomes 0xFF00), so the packed
// 32-bit ARGB word that values and settings keep uses the high byte of each
// channel. A fixed table of 33 named colours, three text forms ("#RRGGBB",
// "#RRGGBBAA", "$hue,sat,val[,alpha]" and the names) and the stored binary
// and attribute forms, which stored files rely on. It belongs to the value
// family (values and settings keep colours, model commands take them); the
// current scheme's named colours and the theme's system colours come
// through the values' services (values/valueservices.h), which the user
// interface fills; ui/graphics/ucolor.h forwards here.
//
// Used by value on any thread that owns it; the named table is filled once
// (thread-safe static).
#pragma once

#include "objects/cmobject.h"

class String;

class UColor : public CmObject
{
public:
	DECLARE_CMCLASS (UColor, CmObject)

	static constexpr int32 kNumNamedColors = 33;

	/** Opaque black: named colour 0 (alpha 0xFF00). */
	UColor ();
	/** The four channels as they are. */
	UColor (uint16 red, uint16 green, uint16 blue, uint16 alpha);
	/** From a packed ARGB word, each byte into the high byte of its channel. */
	explicit UColor (uint32 argb);
	/** Named colour; an index outside 0..32 gives entry 0. */
	explicit UColor (int colorIndex);
	/** The colour of that name in the current scheme, else parse (name), else
	 * the fallback's channels. */
	UColor (const char* name, const UColor& fallback);
	/** A blend: the first colour at 8-bit precision moved towards the second
	 * (full 16 bits) by amount, in single precision; alpha of the first. */
	UColor (const UColor& from, const UColor& to, float amount);
	UColor (const UColor& other) = default;
	UColor& operator= (const UColor& other);

	//--- CmObject
	/** A "UColor" with the same packed word. */
	bool isEqual (const CmObject* other) const override;
	/** By luminance: -1 when other is brighter, 1 when darker, 0 equal. */
	int32 compare (const CmObject* other) const override;
	uint32 hash (uint32 size) const override;
	/** Red, blue, green (16 bits each, blue before green); alpha is not
	 * stored and reads as 0xFFFF. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "Red", "Green", "Blue", "Alpha" (16-bit channel values); a missing
	 * "Alpha" reads as 0xFFFF, missing colour channels stay. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** All four channels exactly. */
	bool operator== (const UColor& other) const
	{
		return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
	}
	bool operator!= (const UColor& other) const { return !(*this == other); }

	uint32 getARGB () const;
	void setARGB (uint32 argb);

	/** The four channels as they are. */
	UColor& set (uint16 red, uint16 green, uint16 blue, uint16 alpha);
	/** A table entry (out of range: entry 0). */
	UColor& setNamed (int colorIndex);
	/** Reads a colour from text (the forms of parse (text, out)); false and
	 * unchanged on failure. */
	bool parse (const char* text) { return parse (text, *this); }

	/** A system colour of the platform by number (see themeSystemColor; any
	 * other number the text colour): each channel the 8-bit value / 255 x
	 * 65534. */
	static UColor& fromSystemColor (UColor& color, int32 id);

	/** The packed word of a named colour (an index outside 0..32 gives 0). */
	static uint32 getNamedColor (int index);
	static uint32 getNamedColorARGB (int index) { return getNamedColor (index); }
	/** The table name ("black", "gray5", ...); null outside the table. */
	static const char* getNamedColorKey (int index);
	/** The translated display name; "Unknown Color" outside the table. */
	static const char16* getColorName (int index);

	/** One of the three text forms; false (out untouched) for null, empty,
	 * a malformed hexadecimal form or an unknown name. */
	static bool parse (const char* text, UColor& out);
	/** The table name when the colour equals an entry exactly, else
	 * "#RRGGBB" when alpha is exactly 0xFFFF, else "#RRGGBBAA". */
	void toString (String& text) const;

	//--- Arithmetic (8-bit levels where the text says so)
	/** Red, green and blue become 0xFF00 minus themselves; alpha stays. */
	UColor& invert ();
	/** 0.299 red + 0.587 green + 0.114 blue of the 16-bit channels / 65536. */
	float getBrightness () const;
	bool isBrighterThan (float level) const { return getBrightness () > level; }
	/** Weighted distance of the 16-bit channels, 0 to about 0.99. */
	float getDistance (const UColor& other) const;
	bool isCloserThan (const UColor& other, float tolerance) const { return getDistance (other) < tolerance; }
	/** Red, green and blue move towards the other's by amount; alpha stays. */
	UColor& mix (const UColor& other, float amount);

	//--- Hue, saturation and value on the 0..255 scale (value = largest level)
	int getHsvHue () const;
	int getHsvSaturation () const;
	/** Keeps saturation and value; a grey stays grey. */
	UColor& setHsvHue (int hue);
	/** Keeps hue and value. */
	UColor& setHsvSaturation (int saturation);
	/** 8-bit levels of hue, saturation and value on the 0..255 scale (a hue
	 * outside 0..255 gives black). */
	static void levelsFromHsv (int hue, int saturation, int value, int& red, int& green, int& blue);
	/** Degrees and percent from the 0..255 scale, and back (rounded up). */
	static void toDisplayHsv (int& hue, int& saturation, int& value);
	static void fromDisplayHsv (int& hue, int& saturation, int& value);

	//--- Hue, luminance and saturation on the 0..255 scale; alpha stays
	UColor& setHueSatLum (int hue, int saturation, int luminance);
	int getHlsSaturation () const;
	/** Hue, saturation and luminance of the analysis, each truncated to 0..255. */
	void getHueSatLum (int& hue, int& saturation, int& luminance) const;
	UColor& setHlsLuminance (int luminance);
	/** Luminance times factor (black lightened by factor - 1), at most 255. */
	UColor& scaleLuminance (float factor);
	/** Saturation times the factor, luminance moved by 175 (modulo 256). */
	UColor& contrastTint (float saturationFactor);
	/** The colour transforms' adjustment: hue in degrees, saturation and
	 * luminance in percent (-100..100). */
	UColor& adjustHueSatLum (int hueDegrees, int saturationPercent, int luminancePercent);

	uint16 red = 0;
	uint16 green = 0;
	uint16 blue = 0;
	uint16 alpha = 0xFF00;

private:
	void setLevels (int red, int green, int blue);
};
