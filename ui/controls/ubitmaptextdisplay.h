// UBitmapTextDisplay: a text display that draws its text with a bitmap font
// instead of a platform font: the value's text, a space and the units
// unless hidden, shortened in the middle with "fit-string", upper-cased with
// "allcaps", aligned by the display's alignment bits with an inset of 4.
// Tickers make them for bitmap fonts. With "size-display" (0x10) a new text
// or new text flags resize the display to its text.
//
// UBitmapRotateTextDisplay renders the same text into a bitmap turned by 90
// (0x80000), 180 (0x100000) or 270 degrees (0x200000), or not at all
// (0x400000), and shows that bitmap: vertical captions. It renders again on
// every change of its value and of the language, and first when attached.
// The rendered bitmap's opacity is 255.0 with 0x800000, else -1.0, handed to
// the drawing back end unchanged.
//
// Main thread only.
#pragma once

#include "ui/controls/utextdisplay.h"
#include "ui/translation/translationregistries.h"

class UBitmap;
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
	/** Measured by the bitmap font: one line's width + 4 + marginX by its
	 * line height, or with word wrapping the wrapped height at the frame's
	 * width; marginY added to the height. */
	void sizeToFit (int32 marginX, int32 marginY) override;
	/** Each then sizes the display to its text with size-display. */
	void setText (const char16* text) override;
	void setAlignment (uint8 bits) override;

private:
	UBitmapFont* bitmapFont = nullptr;
};

class UBitmapRotateTextDisplay : public UBitmapTextDisplay, public ILanguageDependent
{
public:
	DECLARE_CMCLASS (UBitmapRotateTextDisplay, UBitmapTextDisplay)

	static constexpr uint32 kRotate90 = 0x80000;
	static constexpr uint32 kRotate180 = 0x100000;
	static constexpr uint32 kRotate270 = 0x200000;
	static constexpr uint32 kRotate0 = 0x400000;
	static constexpr uint32 kOpaqueRendering = 0x800000;
	/** Any of these makes the skin build a rotating display. */
	static constexpr uint32 kRotationStyles = kRotate90 | kRotate180 | kRotate270 | kRotate0;

	UBitmapRotateTextDisplay () = default;
	/** As the bitmap text display; not rendered until attached. */
	UBitmapRotateTextDisplay (const URect& size, uint32 style, UValue* value, UBitmapFont* font, const char16* name,
	                          int32 displayWidth = -1);
	/** Shares the rendered bitmap (a reference of its own). */
	UBitmapRotateTextDisplay (const UBitmapRotateTextDisplay& other);
	UBitmapRotateTextDisplay& operator= (const UBitmapRotateTextDisplay&) = delete;
	~UBitmapRotateTextDisplay () override;

	/** The angle its style asks for: 90, 180, 270 or 0. */
	int32 getAngle () const;
	/** The rectangle the text is laid out in: the view's size, turned for 90
	 * and 270 degrees. */
	URect getLayoutRect () const;
	/** Lays the text out, draws it into a new bitmap and turns that; only
	 * once a rendered bitmap exists. */
	void render ();
	UBitmap* getRendered () const { return rendered; }

	/** A change of its own value renders again. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The rendered bitmap at (0, 0); nothing without one. */
	void draw (const URect& area) override;
	/** Makes the first rendered bitmap and renders. */
	bool attached (UView* parent) override;
	void languageChanged () override { render (); }

private:
	UBitmap* rendered = nullptr;

	double renderedOpacity () const { return (style & kOpaqueRendering) ? 255.0 : -1.0; }
};
