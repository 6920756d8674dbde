// Check boxes and radio buttons drawn by the program: a box (or a bitmap) on
// the left, the control's name as its title on the right. A click or the
// space key toggles the value between its minimum (off) and its maximum
// (on); a radio button only switches on; a push check box sends the maximum
// and then the minimum on one click. The base does the input, the title, the
// focus frame and the automatic width; the derived classes draw the box.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ufont.h"

class UBitmap;
class UColor;
class UDrawPort;

class UCheckBoxBase : public UControl
{
public:
	DECLARE_CMCLASS (UCheckBoxBase, UControl)

	enum CheckFlags : uint16
	{
		kRadio = 0x1,   ///< only switches on
		kOwnFont = 0x2, ///< the title uses the control's font and its colour
		kPush = 0x4,    ///< a click sends the maximum, then the minimum
	};

	/** The gap between the box and the title. */
	static constexpr int32 kTitleGap = 5;
	/** The side of the drawn box; the column chooser's boxes match it. */
	static constexpr int32 kBoxSize = 13;

	UCheckBoxBase () = default;
	/** Takes the focus; the client rectangle is the frame's size. */
	UCheckBoxBase (const URect& size, UValue* value, const char16* name);
	UCheckBoxBase (const UCheckBoxBase& other) = default;

	/** On while the value differs from its minimum. */
	bool isOn () const;
	uint16 getCheckFlags () const { return checkFlags; }
	void setCheckFlags (uint16 bits, bool on) { checkFlags = on ? (checkFlags | bits) : (checkFlags & ~bits); }

	/** The box, then the title (own font or scheme font 1; colour 21 when
	 * disabled, 20 or the own font's colour when enabled), its baseline
	 * centred. */
	void draw (const URect& area) override;
	/** Tracks the press while a button is held (highlighted inside); a
	 * release inside toggles (an on radio stays on). Always true. */
	bool onMouseDown (const UPoint& where) override;
	/** Space toggles, unless the window is no dialog or popup and the key
	 * runs a key command. */
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override { invalidate (); }
	void onFocusLost () override;
	/** The title's rectangle framed while enabled and focused, in the
	 * scheme's "focus" colour (black without a scheme). */
	void drawFocus (bool focused) override;
	void setName (const char16* text) override;

	/** Box size + 4 without a title, else box size + title width + 9. */
	virtual void sizeToContent ();
	virtual void setFont (const UFont& newFont);
	/** Font index of the default scheme, with the colour and style. */
	virtual void setSchemeFont (int32 index, const UColor& color, uint16 fontStyle);
	virtual void drawBox (UDrawPort& port) {}
	virtual int32 getBoxSize () const { return 0; }

protected:
	UFont font;
	uint16 checkFlags = 0;

	/** The title's font: the own font, else font 1 of the scheme. */
	UFont titleFont (UScheme* scheme) const;
	/** The box's rectangle for a box of 13 pixels, centred vertically. */
	URect boxRect () const;
	/** Disabled or highlighted. */
	bool isDrawnPressed () const { return !isEnabled () || hasFlag (kPressed); }
	void toggle (bool push);
	/** The scheme's frame (pressed or not) and, when on, its check mark or
	 * cross inset by 3. */
	void drawSchemeBox (UDrawPort& port, bool cross);
};

/** A scheme frame with a check mark. */
class UCustomCheckBox : public UCheckBoxBase
{
public:
	DECLARE_CMCLASS (UCustomCheckBox, UCheckBoxBase)
	UCustomCheckBox () = default;
	UCustomCheckBox (const URect& size, UValue* value, const char16* name);
	UCustomCheckBox (const UCustomCheckBox& other) = default;
	void drawBox (UDrawPort& port) override;
	int32 getBoxSize () const override { return 13; }
};

/** A scheme frame with a cross. */
class UCrossBox : public UCheckBoxBase
{
public:
	DECLARE_CMCLASS (UCrossBox, UCheckBoxBase)
	UCrossBox () = default;
	UCrossBox (const URect& size, UValue* value, const char16* name);
	UCrossBox (const UCrossBox& other) = default;
	void drawBox (UDrawPort& port) override;
	int32 getBoxSize () const override { return 13; }
};

/** A drawn circle with a dot. */
class UCustomRadioButton : public UCheckBoxBase
{
public:
	DECLARE_CMCLASS (UCustomRadioButton, UCheckBoxBase)
	UCustomRadioButton () = default;
	UCustomRadioButton (const URect& size, UValue* value, const char16* name);
	UCustomRadioButton (const UCustomRadioButton& other) = default;
	void drawBox (UDrawPort& port) override;
	int32 getBoxSize () const override { return 13; }
};

/** A vertical strip of six frames: off, off pressed, off disabled, on, on
 * pressed, on disabled. */
class UBitmapCheckBox : public UCheckBoxBase
{
public:
	DECLARE_CMCLASS (UBitmapCheckBox, UCheckBoxBase)
	UBitmapCheckBox () = default;
	/** The bitmap gets a reference (null draws nothing). */
	UBitmapCheckBox (const URect& size, UValue* value, const char16* name, UBitmap* bitmap);
	UBitmapCheckBox (const UBitmapCheckBox& other);
	~UBitmapCheckBox () override;
	void drawBox (UDrawPort& port) override;
	/** The bitmap's width; 0 without one. */
	int32 getBoxSize () const override;
	/** The frame shown now. */
	int32 getFrameIndex () const;

protected:
	UBitmap* bitmap = nullptr;
};

/** A bitmap check box that only switches on. */
class UBitmapRadioButton : public UBitmapCheckBox
{
public:
	UBitmapRadioButton (const URect& size, UValue* value, const char16* name, UBitmap* bitmap);
};
