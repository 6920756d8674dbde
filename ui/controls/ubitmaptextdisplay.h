// UBitmapTextDisplay: a text display that draws its text with a bitmap font
// instead of a platform font: the value's text, a space and the units
// unless hidden, shortened in the middle with "fit-string", upper-cased with
// "allcaps", aligned by the display's alignment bits with an inset of 4.
// Tickers make them for bitmap fonts. Main thread only.
#pragma once

#include "ui/controls/utextdisplay.h"

class UBitmapFont;

class UBitmapTextDisplay : public UTextDisplay
{
public:
	DECLARE_CMCLASS (UBitmapTextDisplay, UTextDisplay)

	static constexpr int32 kBitmapTextInset = 4;

	UBitmapTextDisplay () = default;
	/** Keeps the font counted; without a value the display's own string
	 * value shows the name. */
	UBitmapTextDisplay (const URect& size, uint32 style, UValue* value, UBitmapFont* font, const char16* name,
	                    int32 displayWidth = -1);
	/** Its own reference to the same font. */
	UBitmapTextDisplay (const UBitmapTextDisplay& other);
	UBitmapTextDisplay& operator= (const UBitmapTextDisplay&) = delete;
	~UBitmapTextDisplay () override;

	/** Keeps the new font; dependents hear a change. */
	void setBitmapFont (UBitmapFont* font);
	UBitmapFont* getBitmapFont () const { return bitmapFont; }

	/** Shortens a text of more than 7 characters wider than the rectangle
	 * to its ends around "..."; false when it was too short to try. */
	bool fitText (String& text, const URect& rect);

	void drawText (UDrawPort& port, const URect& rect) override;
	void draw (const URect& area) override;
	/** The whole frame: no border. */
	void updateClientRect () override;

private:
	UBitmapFont* bitmapFont = nullptr;
};
