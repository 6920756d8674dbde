// UBrush: the fill brush of views, windows and controls (a colour and
// whether edges are smoothed), passed around by value. Its binary form
// (class version 2) keeps three fixed words from older files before the
// antialias flag.
#pragma once

#include "ui/graphics/ucolor.h"

class UBrush : public CmObject
{
public:
	DECLARE_CMCLASS (UBrush, CmObject)

	/** White (named colour 1), antialias off. */
	UBrush ();
	explicit UBrush (const UColor& color);
	explicit UBrush (int colorIndex);
	/** The other brush's colour; antialias is not copied (off). */
	UBrush (const UBrush& other);
	/** Colour and antialias. */
	UBrush& operator= (const UBrush& other);
	/** The four channels exactly and the antialias flags. */
	bool operator== (const UBrush& other) const { return color == other.color && antialias == other.antialias; }
	bool operator!= (const UBrush& other) const { return !(*this == other); }

	/** Colour (red, blue, green), int16 0, int16 1, float 1.0, then the
	 * antialias flag (read only from class version 2 on). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "Color" (sub-set in the colour's attribute form) and "Antialias". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	const UColor& getColor () const { return color; }
	void setColor (const UColor& newColor) { color = newColor; }
	bool getAntialias () const { return antialias; }
	void setAntialias (bool on) { antialias = on; }

	UColor color;
	bool antialias = false;
};
