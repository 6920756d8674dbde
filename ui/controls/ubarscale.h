// UBarScale: a control that shows its value as a bar, horizontal (growing
// from the left) or vertical (0x2, growing from the bottom), or from the
// centre in either direction (0x4), with an optional second value shown as
// a 2-pixel marker. It draws nothing itself: every part goes to the draw
// function its creator supplies, with the part's rectangle: 0 an empty area,
// 1 the filled bar and the marker, 2 the background (the whole frame, from
// drawFrame, the view tree's background step). The level meters derive
// from it. "Wheel" is taken without a change. Main thread.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/controls/valuesight.h"

class UDrawPort;

class UBarScale : public UControl
{
public:
	DECLARE_CMCLASS (UBarScale, UControl)

	enum Parts : int32
	{
		kEmptyPart = 0,
		kFilledPart = 1,
		kBackgroundPart = 2,
	};
	enum Styles : uint32
	{
		kVertical = 0x2,
		kCentered = 0x4,
	};
	using DrawFunction = void (*) (int32 part, UBarScale* scale, UDrawPort& port, const URect& rect);

	UBarScale () = default;
	/** The marker value (may be null) gains a reference and a dependent. */
	UBarScale (const URect& frame, uint32 style, DrawFunction draw, UValue* value, UValue* marker);
	/** Shares the value and the marker value. */
	UBarScale (const UBarScale& other);
	~UBarScale () override;

	void setMarkerValue (UValue* newMarker);
	UValue* getMarkerValue () const { return marker; }
	/** The value's normalized position; 0 without value. */
	virtual float getNormalizedValue () const;
	/** The marker's normalized position; 0 without marker. */
	virtual float getNormalizedMarker () const;

	void draw (const URect& area) override;
	bool drawFrame (URect& area) override;
	/** A change of the value or marker redraws the bar; one out of sight
	 * tells them so (ValueSight) and redraws nothing until it is drawn. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Another value: the one it hid from counts it no more. */
	void setValue (UValue* newValue) override;
	int32 handleMessage (FMessage* message) override;
	bool isInteractive () const override { return false; }

private:
	DrawFunction drawFunction = nullptr;
	UValue* marker = nullptr;
	ValueSight sight;
	bool drawnSinceChange = false;

	void drawPart (int32 part, UDrawPort& port, const URect& rect);
};
