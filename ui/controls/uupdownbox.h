// UUpDownBox: a small arrow control on a value. Two arrows (stacked, or
// side by side) step the value while one is held: at once, after 200 ms,
// then every 50 ms. A single arrow is a momentary button: the value is at
// its maximum while held and back at its minimum on release, pulsing
// (minimum, maximum) from 300 ms on every 50 ms with "repeat". The click
// runs its own tracking loop on the controller's tracking steps and the
// tick count (the virtual clock headless). Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"

class UDrawPort;

class UUpDownBox : public UControl
{
public:
	DECLARE_CMCLASS (UUpDownBox, UControl)

	enum Style : uint32
	{
		kUpDown = 0x1,
		kLeftRight = 0x2,
		kUp = 0x4,
		kDown = 0x8,
		kLeft = 0x10,
		kRight = 0x20,
		kTransparent = 0x40,
		kRepeat = 0x80,
		kLed = 0x100,
	};

	UUpDownBox ();
	/** Null value: a UIntValue 0..100. The LED look takes the skin colour
	 * "datafieldledgadget" for its arrows. */
	UUpDownBox (const URect& rect, uint32 style, UValue* value, const char16* title);
	UUpDownBox (const UUpDownBox& other);

	void draw (const URect& area) override;
	/** Ignored (true) with "transparent". */
	bool redrawRect (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;

	/** The value's steps, with notification. */
	virtual void decrement ();
	virtual void increment ();

	void setArrowColor (const UColor& color) { arrowColor = color; }
	const UColor& getArrowColor () const { return arrowColor; }
	void setBackgroundBrush (const UBrush& brush) { background = brush; }

	bool isTwoArrow () const { return (style & (kUpDown | kLeftRight)) != 0; }
	/** The up and down halves of a two-arrow box (client coordinates). */
	void getHalves (URect& up, URect& down) const;
	/** The arrow size of the box as drawn. */
	int32 getArrowSize () const;

private:
	UColor arrowColor;
	UBrush background;

	void drawArrow (UDrawPort& port, uint32 direction, int32 size, int32 x, int32 y);
	void trackSingle ();
	void trackTwo ();
};
