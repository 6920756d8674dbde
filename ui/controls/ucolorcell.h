// UColorCell: a control that shows the colour of its colour value as a
// swatch and reports clicks to the value's target as "ColorCell Selected"
// ("ColorCell" the cell, "where" its bottom-left client corner on the
// screen, with kDoubleClick also "Dbl Click" 1 or 0). The grids of colour
// sets and the colour dialogs are built from these cells. Skins make it
// under the class name "colorcell".
//
// UColorCellArray: the 33 named colours of UColor as a grid of cells in two
// rows (0..15 above, 16..32 below); its integer value is the index of the
// colour clicked.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"

class UColor;
class UColorValue;

class UColorCell : public UControl
{
public:
	DECLARE_CMCLASS (UColorCell, UControl)

	/** Style bits (the control's style word). */
	enum : uint32
	{
		kBorder = 0x02,       ///< "border": a sunken two-pixel bevel
		kOutline = 0x04,      ///< "outline": a black one-pixel frame
		kSelection = 0x08,    ///< "selection": a dialog-background margin, framed black when selected
		kDoubleClick = 0x20,  ///< "dblclick": clicks tell whether they were double clicks
		kClickThrough = 0x40, ///< "clickthrough": no focus, clicks left to others
		kHideInactive = 0x80, ///< "hide-inactive": nothing drawn while the value is disabled
	};
	/** The width of the "selection" margin. */
	static constexpr int32 kSelectionMargin = 2;

	UColorCell () = default;
	/** A cell on an existing colour value (null: a fresh opaque black one). */
	UColorCell (const URect& size, UColorValue* value, int32 style, int32 radius);
	/** A cell on a colour value of its own holding the colour. */
	UColorCell (const URect& size, const UColor& color, int32 style, int32 radius);
	UColorCell (const UColorCell& other);
	UColorCell& operator= (const UColorCell&) = delete;
	~UColorCell () override;

	/** Stores the colour in the value without telling its target. */
	void setColor (const UColor& color);
	/** The value's colour (opaque black when the value holds no colour). */
	UColor getColor () const;
	/** Invalidates the cell when the state changes. */
	void setSelected (bool state);
	bool isSelected () const { return selected != 0; }
	int32 getRadius () const { return radius; }

	/** The colour of the "selection" margin, process-wide: the skin's
	 * "dialogback" once a skin made a cell, opaque black before. */
	static UColor getDialogBackground ();
	static void setDialogBackground (const UColor& color);

	void draw (const URect& area) override;
	/** Tells the value's target "ColorCell Selected"; false with
	 * "clickthrough" or a disabled value. */
	bool onMouseDown (const UPoint& where) override;
	bool canProvideValue () const override { return false; }

private:
	uint8 selected = 0;
	int32 radius = 0;
};

class UColorCellArray : public UControl
{
public:
	DECLARE_CMCLASS (UColorCellArray, UControl)

	UColorCellArray () = default;
	/** Cells (width * 2 / 33) wide and half the height high, each a swatch
	 * 5 pixels smaller in a group frame. */
	UColorCellArray (const URect& size, UValue* value);
	UColorCellArray (const UColorCellArray& other) = default;
	UColorCellArray& operator= (const UColorCellArray&) = delete;
	~UColorCellArray () override;

	int32 getCellWidth () const { return cellWidth; }
	/** The item of a client point: x / cell width, 16 more in the lower
	 * half, kept to 0..32; -1 when the cells have no width. */
	int32 itemAt (const UPoint& where) const;

	/** Sets the value to the item clicked, with notification. */
	bool onMouseDown (const UPoint& where) override;
	bool canProvideValue () const override { return false; }

private:
	int32 cellWidth = 0;
};
