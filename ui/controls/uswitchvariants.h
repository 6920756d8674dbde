// Switch variants: the value handling of USwitchBase and USwitch (modes,
// clicks, keys, blend, filmstrip) with other faces.
//
// UTransparentButton: a scheme-drawn button with an optional icon and title
// and a rollover look. UTextSwitch: a title over the filmstrip or a
// scheme-drawn button; sizes itself to its title ("autowidth") and renames
// in place on a double click ("edit", 0x2000): the posted "Remove
// EditControl" ends the edit after the editor's own change. UIconSwitch: an
// icon (a second one for the on state) centred over the filmstrip.
// UBlinkSwitch: blinks its pressed frame at a rate in beats per minute while
// it is on and a second value rests at its minimum (an idle client only
// while blinking is due). UStateTextSwitch: one of two texts, each in its
// own font. UCustomSwitch: a face drawn by a function.
//
// Style bit 0x4000 keeps its switch meaning ("dragtransparent") in every
// text-switch constructor.
//
// Main thread only.
#pragma once

#include "ui/controls/ubmptextbutton.h"
#include "ui/controls/uswitch.h"
#include "ui/graphics/ufont.h"

class UStringValue;
class UTextEdit;

class UTransparentButton : public USwitchBase
{
public:
	DECLARE_CMCLASS (UTransparentButton, USwitchBase)

	UTransparentButton () = default;
	/** The icon (counted, may be null) is the base's bitmap; a non-null
	 * title becomes the view's name. */
	UTransparentButton (const URect& size, UValue* value, UBitmap* icon, uint32 style, const char16* title);
	UTransparentButton (const URect& size, const char16* title, uint32 style);
	UTransparentButton (const URect& size, UBitmap* icon, uint32 style);
	UTransparentButton (const UTransparentButton& other) = default;

	void draw (const URect& area) override;
	/** An icon, a title or "nodraw": true; else not with "dragtransparent". */
	bool canProvideValue () const override;
};

class UTextSwitch : public USwitch
{
public:
	DECLARE_CMCLASS (UTextSwitch, USwitch)

	/** Title alignment bits (the skin's "just"); 0 centres. */
	enum Alignment : int32
	{
		kAlignLeft = 0x1,
		kAlignRight = 0x2,
		kAlignTop = 0x10,
		kAlignBottom = 0x20,
		kAlignWordWrap = 0x40,
	};
	static constexpr const char8* kRemoveEditControl = "Remove EditControl";

	UTextSwitch ();
	/** The title value is a new UStringValue of the text. */
	UTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style, UValue* value);
	UTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style);
	/** The title value is the given one (a reference is taken). */
	UTextSwitch (const URect& size, UBitmap* bitmap, uint32 style, UValue* value, UStringValue* titleValue);
	/** Shares the title value; no edit control. */
	UTextSwitch (const UTextSwitch& other);
	~UTextSwitch () override;

	virtual void setTitle (const char16* text);
	virtual void sizeToContent ();
	virtual int32 getTitleWidth ();
	virtual void drawTitle (UDrawPort& port, const URect& rect, const UColor& color);

	UFont& getTitleFont () { return titleFont; }
	void setTitleFont (const UFont& font) { titleFont = font; }
	void setTitleOffset (const UPoint& offset) { titleOffset = offset; }
	const UPoint& getTitleOffset () const { return titleOffset; }
	void setTitleAlignment (int32 bits) { alignment = bits; }
	int32 getTitleAlignment () const { return alignment; }
	/** The indicator-less form draws no state indicator of its own: no
	 * toggle face, no bevelled edge and no focus ring; the pressed or hovered
	 * state shows as a flat highlight behind the title (menu-bar buttons). */
	void setIndicatorless (bool state) { indicatorless = state; }
	bool isIndicatorless () const { return indicatorless; }
	UStringValue* getTitleValue () const { return titleValue; }
	UTextEdit* getEditControl () const { return editControl; }

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;

protected:
	UFont titleFont;
	UPoint titleOffset;
	UStringValue* titleValue = nullptr;
	UTextEdit* editControl = nullptr;
	int32 alignment = 0;
	bool indicatorless = false;

	void initTitle (const char16* title);
	void endTitleEdit ();
	/** The face's look: pressed XOR on for onoff and on, pressed OR on else. */
	bool isLookOn () const;
	bool isOn () const;
};

/** A text switch in "button" mode (style 4) that shows its help topic when
 * clicked, as UHelpButton does, but without falling back to the window's
 * topic; once attached its topic (also an empty one) is the window's. */
class UHelpSwitch : public UTextSwitch
{
public:
	DECLARE_CMCLASS (UHelpSwitch, UTextSwitch)

	UHelpSwitch () = default;
	/** A null title reads "Help" in the UI language. */
	UHelpSwitch (const URect& size, const char16* title, const char8* topic, UBitmap* bitmap = nullptr);
	UHelpSwitch (const UHelpSwitch& other);

	const String& getTopic () const { return topic; }
	void setTopic (const char8* text);

	void updateFrom (CmObject* sender, int32 message) override;
	bool attached (UView* newParent) override;

private:
	String topic;

	void takeClicksThroughTarget ();
};

/** A text switch whose title is written in bitmap fonts, one per state
 * (normal, pressed, rollover, disabled). */
class UBitmapTextSwitch : public UTextSwitch, public BitmapFontSet
{
public:
	DECLARE_CMCLASS (UBitmapTextSwitch, UTextSwitch)

	UBitmapTextSwitch () = default;
	UBitmapTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style, UValue* value);
	UBitmapTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style);
	UBitmapTextSwitch (const URect& size, UBitmap* bitmap, uint32 style, UValue* value, UStringValue* titleValue);
	UBitmapTextSwitch (const UBitmapTextSwitch& other) = default;

	void setTextOffset (int32 offset) { textOffset = offset; }
	int32 getTextOffset () const { return textOffset; }
	/** Disabled: the disabled font; above the minimum the pressed font, else
	 * the rollover font while hovered with "rollover", else the normal one. */
	UBitmapFont* currentFont () const;
	/** The name's width in the normal font plus the text offset; 0 without
	 * a normal font. */
	int32 getTitleWidth () override;
	void drawTitle (UDrawPort& port, const URect& rect, const UColor& color) override;

private:
	int32 textOffset = 0;
};

class UIconSwitch : public USwitch
{
public:
	DECLARE_CMCLASS (UIconSwitch, USwitch)

	UIconSwitch () = default;
	/** Icons counted, either may be null. */
	UIconSwitch (const URect& size, UBitmap* bitmap, UBitmap* icon, UBitmap* icon2, uint32 style, UValue* value);
	UIconSwitch (const URect& size, UBitmap* bitmap, UBitmap* icon, uint32 style);
	/** Shares the icons; dimmed copies are made anew. */
	UIconSwitch (const UIconSwitch& other);
	~UIconSwitch () override;

	void setIcon (UBitmap* icon);
	void setIcon2 (UBitmap* icon);
	UBitmap* getIcon () const { return icons[0]; }
	UBitmap* getIcon2 () const { return icons[1]; }
	void setIconOffset (const UPoint& offset) { iconOffset = offset; }
	void draw (const URect& area) override;

private:
	UPoint iconOffset;
	UBitmap* icons[2] = {};
	UBitmap* dimmedIcons[2] = {};

	void replaceIcon (int32 index, UBitmap* icon);
	void dropDimmed ();
};

class UBlinkSwitch : public USwitch
{
public:
	DECLARE_CMCLASS (UBlinkSwitch, USwitch)

	UBlinkSwitch () = default;
	/** Style 0x101 whatever is asked; period 60000 / rate; observes both
	 * values (not counted) and takes their state at once. */
	UBlinkSwitch (const URect& size, UBitmap* bitmap, UValue* value, UValue* blinkValue, UValue* rateValue,
	              int32 rate);
	UBlinkSwitch (const UBlinkSwitch& other);
	~UBlinkSwitch () override;

	int32 getPeriod () const { return period; }
	bool isBlinking () const { return registered; }

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Idle" runs the blink step. */
	int32 handleMessage (FMessage* message) override;

private:
	UValue* blinkValue = nullptr;
	UValue* rateValue = nullptr;
	int32 period = 500;
	bool registered = false;

	void setRegistered (bool on);
	void forgetBlinkValue ();
};

class UStateTextSwitch : public USwitch
{
public:
	DECLARE_CMCLASS (UStateTextSwitch, USwitch)

	UStateTextSwitch () = default;
	UStateTextSwitch (const URect& size, UBitmap* bitmap, const char16* offText, const char16* onText, UValue* value,
	                  uint32 style);
	UStateTextSwitch (const URect& size, UBitmap* bitmap, const char16* offText, const char16* onText, uint32 style);
	UStateTextSwitch (const UStateTextSwitch& other) = default;

	void setOnFont (const UFont& font) { onFont = font; }
	void setOffFont (const UFont& font) { offFont = font; }
	/** The text drawn now, or null (nothing drawn). */
	const String* getShownText () const;
	void draw (const URect& area) override;

private:
	UFont onFont;
	UFont offFont;
	String onText;
	String offText;
	URect textRect;

	void initTexts (const char16* off, const char16* on);
};

class UCustomSwitch : public USwitch
{
public:
	DECLARE_CMCLASS (UCustomSwitch, USwitch)

	using DrawFunction = void (*) (UDrawPort& port, const URect& client, bool pressed, UValue* value);

	UCustomSwitch () = default;
	UCustomSwitch (const URect& size, UValue* value, DrawFunction draw, uint32 style, UBitmap* bitmap);
	UCustomSwitch (const URect& size, DrawFunction draw, uint32 style, UBitmap* bitmap);
	UCustomSwitch (const UCustomSwitch& other) = default;

	void draw (const URect& area) override;

private:
	DrawFunction drawFunction = nullptr;
};
