// UValueBox: the numeric entry field. A text edit on a numeric value with a
// column of two small arrows at its right and optionally a thin value bar
// under the text. Besides typing, the value moves with the arrows (at once,
// after 200 ms, then every 50 ms while held on an arrow), the wheel, the
// arrow and page keys, Command with "+" and "-", a held middle button, and,
// by the process-wide mouse mode (getMouseMode: 0 text input on a left
// click, 1 left and right clicks step down and up, repeating, 2 a vertical
// drag steps every 3 pixels), with plain clicks or drags; a click can open
// the popup slider. Every gesture is one beginEdit ... endEdit (true), a
// wheel notch one with endEdit (false). Values of kind 4 step the other
// way round.
//
// URationalValueBox edits a URationalValue: a text edit of the fraction
// between two up-down boxes, the left one stepping the numerator and the
// right one the denominator (at least 1).
//
// Main thread only; the mouse mode is a plain process-wide integer.
#pragma once

#include "ui/controls/utextedit.h"

class UDrawPort;
class URationalValue;
class UUpDownBox;

class UValueBox : public UTextEdit
{
public:
	DECLARE_CMCLASS (UValueBox, UTextEdit)

	/** Style bits of the value box (beside the text display's and edit's). */
	enum BoxStyle : uint32
	{
		kNoUpDown = 0x1000000,
		kPopupSlider = 0x2000000,
		kPopupVertiSlider = 0x4000000,
		kNoSlider = 0x8000000,
		kHorizValueBar = 0x10000000,
		kBilinear = 0x20000000,
		kCloseAfterChange = 0x40000000,
		kAltPopupHorizSlider = 0x80000000,
	};
	/** The mouse modes. */
	enum MouseMode : int32
	{
		kTextInputOnClick = 0,
		kStepOnClick = 1,
		kStepOnDrag = 2,
	};
	static constexpr int32 kArrowWidth = 13;
	static constexpr int32 kLedArrowWidth = 7;
	static constexpr int32 kValueBarBand = 7;

	UValueBox ();
	/** Null makes a UIntValue 0..100 of its own. A titled box without
	 * "size-display" sizes itself to field, arrows and title. */
	UValueBox (const URect& rect, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1);
	/** On a new UIntValue (min, max) set to initial; nobody hears of it. */
	UValueBox (const URect& rect, uint32 style, int32 initial, int32 min, int32 max, const char16* title,
	           int32 displayWidth = -1);
	/** Starts idle, without a platform field of its own. */
	UValueBox (const UValueBox& other);

	//--- Operations
	/** Changes the value by count steps, up for a positive count:
	 * proportionally (1 % or, with fine steps, 0.05 % a step) for a value
	 * without whole-unit steps whose range exceeds 149, else by its units. */
	void stepValue (int32 count);
	/** Opens the popup slider beside the box for the drag in progress. */
	void openPopupSlider (bool horizontal);
	/** Pressed part: 0 none, 1 up, 2 down. The port in frame coordinates. */
	void drawArrows (UDrawPort& port, int32 pressed);
	void drawValueBar (UDrawPort& port);
	static int32 getMouseMode ();
	static void setMouseMode (int32 mode);

	//--- UTextEdit, UControl, UView
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel": one step a notch (never passed on). */
	int32 handleMessage (FMessage* message) override;
	bool drawFrame (URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	/** The arrows and the value bar (frame-local point). */
	bool onFrameMouseDown (const UPoint& frameLocal) override;
	bool onKey (const UKeyCode& key) override;
	/** Steps by the keys also while not editing. */
	bool onKeyDown (const UKeyCode& key) override;
	bool wantsFocus () const override;
	void drawFocus (bool focused) override {}
	/** Only with a title: field, arrows and title; the value bar's band is
	 * added to the height once. */
	void sizeToContent () override;
	void updateClientRect () override;
	bool canProvideValue () const override { return true; }

	/** The value bar's rectangle and handle (frame coordinates). */
	void getValueBar (URect& bar, URect& handle) const;

	/** Presses closer in time and place make a double click. */
	static constexpr int32 kDoubleClickMs = 500;
	static constexpr int32 kDoubleClickDistance = 4;
	/** Whether the controller's current press follows the one remembered in
	 * lastTime and lastPoint as a double click (time and distance above);
	 * the press is remembered in them (a second press forgets the point, so
	 * a third starts anew). The press itself tells: asking the platform
	 * would wait for the next event and hold back the first step. */
	static bool isSecondPress (uint32& lastTime, Point& lastPoint);

protected:
	bool barBandAdded = false;
	uint32 lastPressTime = 0;
	Point lastPress {-100000, -100000};

	int32 arrowWidth () const { return (style & kLed) ? kLedArrowWidth : kArrowWidth; }
	int32 dataFieldBorder () const;
	/** +1 or -1, turned round for values of kind 4: the arrows, clicks,
	 * drags, the wheel and the keys alike. */
	int32 direction (int32 up) const;
	/** "close-after-change": asks the window to close. */
	void closeAfterChange ();
	/** Whether this press follows the previous one as a double click; the
	 * press is remembered. */
	bool isSecondClick ();
	/** One key or gesture: an edit bracket around the steps. */
	void steppedEdit (int32 count, bool units);
	bool trackArrows (const UPoint& frameLocal);
	/** The colour of the arrows in the LED look. */
	UColor ledArrowColor ();
	void trackMiddleButton (const UPoint& where);
	void trackClicks (bool rightButton);
	void trackDrag (const UPoint& where);
};

class URationalValueBox : public UTextDisplay
{
public:
	DECLARE_CMCLASS (URationalValueBox, UTextDisplay)

	/** Value tags the up-down boxes tell the box with. */
	static constexpr int32 kNumeratorTag = 6;
	static constexpr int32 kDenominatorTag = 7;

	URationalValueBox ();
	/** Null makes a URationalValue 1/1 of its own; builds the children. */
	URationalValueBox (const URect& rect, uint32 style, const char16* title, UValue* value);
	/** Children of its own, on values of its own (none are shared). */
	URationalValueBox (const URationalValueBox& other);
	~URationalValueBox () override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** Only the children draw. */
	void draw (const URect& area) override {}
	bool redrawRect (const URect& area) override { return true; }
	void setStyle (uint32 newStyle) override;
	bool canProvideValue () const override { return true; }
	void setFont (const UFont& newFont) override;
	void setAlignment (uint8 bits) override;
	void setBackgroundColor (const UBrush& brush) override;

	/** The fraction edited: the value, or a proxy's rational source. */
	URationalValue* getRational () const;
	UTextEdit* getTextEdit () const { return textEdit; }
	UUpDownBox* getNumeratorBox () const { return numeratorBox; }
	UUpDownBox* getDenominatorBox () const { return denominatorBox; }

private:
	UTextEdit* textEdit = nullptr;       ///< a subview
	UUpDownBox* numeratorBox = nullptr;  ///< a subview
	UUpDownBox* denominatorBox = nullptr; ///< a subview

	void buildChildren ();
	void showFraction ();
};
