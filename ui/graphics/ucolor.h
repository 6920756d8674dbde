// UColor: the colour record of the user interface. Four 16-bit channels; an
// 8-bit component c is stored as c << 8 (0xFF becomes 0xFF00), so the packed
// 32-bit ARGB word that values and settings keep uses the high byte of each
// channel. A fixed table of 33 named colours, three text forms ("#RRGGBB",
// "#RRGGBBAA", "$hue,sat,val[,alpha]" and the names) and the stored binary
// and attribute forms, which stored files rely on.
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

	/** The packed word of a named colour (an index outside 0..32 gives 0). */
	static uint32 getNamedColor (int index);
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

	uint16 red = 0;
	uint16 green = 0;
	uint16 blue = 0;
	uint16 alpha = 0xFF00;
};
