// UColorSetView: the content of a popup that shows a colour set as a row of
// swatches with a "default" swatch in front (item 0 the default colour, item
// i + 1 the set's colour i), highlights the swatch under the mouse and, with
// labels, names it below the row. It is its own popup selector: the pointed
// item is the row of the selection (column 0).
//
// UColorSetPopup: an option popup whose face is the current colour of a
// colour set (its value the colour index, -1 its default colour) and whose
// popup is a colour-set view beside it; the choice becomes the value.
//
// Main thread only: the popup runs its own modal loop inside the click.
#pragma once

#include "ui/controls/uoptionpopup.h"
#include "ui/controls/upopupselector.h"
#include "ui/graphics/ucolor.h"

class UColorSet;

class UColorSetView : public UView, public UPopupSelector
{
public:
	DECLARE_ABSTRACT_CMCLASS (UColorSetView, UView)

	/** The set and the owner (a view, counted by the selector) are kept by
	 * the caller while the popup runs. */
	UColorSetView (int32 cellWidth, int32 cellHeight, UColorSet* set, const UColor& defaultColor, CmObject* owner,
	               bool withLabels);
	~UColorSetView () override;

	/** The colours plus the default swatch. */
	int32 countItems () const;
	/** The item of a client point: x over the width of one slice of the
	 * client area; false outside it (and for slices of no width). */
	bool getItemAt (const UPoint& where, int32& item);
	/** With update: the item becomes the selected one, redrawn at once when
	 * the view shows; without: nothing. */
	void setSelectedItem (int32 item, bool update);
	bool getSelectedItem (int32& item) const;
	const URect& getSwatchRect () const { return swatchRect; }
	const URect& getLabelRect () const { return labelRect; }

	void draw (const URect& area) override;

	//--- UPopupSelector
	bool hitTest (const UPoint& where, int32& row, int32& column) override;
	void setHighlight (int32 row, int32 column, bool on) override;
	bool getSelection (int32& row, int32& column) override;

	/** Shows a labelled view at the screen point with the item preselected;
	 * the chosen item - 1 (a colour index, -1 the default swatch), or the
	 * given item unchanged when nothing was chosen. */
	static int32 chooseColor (UColorSet* set, const UColor& defaultColor, const UPoint& where, CmObject* owner,
	                          int32 item, int32 cellWidth, int32 cellHeight);
	/** As chooseColor with the cell height kept to 20..60, the popup 2
	 * pixels left of and above the point and index + 1 preselected; on a
	 * choice the colour index is stored and the answer is true. */
	static bool chooseColorIndex (UColorSet* set, int32& index, const UPoint& where, const UColor& defaultColor,
	                              CmObject* owner, int32 cellWidth, int32 height);

private:
	UColorSet* colorSet = nullptr; ///< not counted
	UColor defaultColor;
	int32 selectedItem = -1;
	URect swatchRect;
	URect labelRect;

	void measureLabels ();
	/** The item's colour: the default for 0, else the set's. */
	UColor colorOf (int32 item) const;
	/** The item's slice of the swatch row. */
	URect sliceOf (int32 item) const;
};

class UColorSetPopup : public UOptionPopup
{
public:
	DECLARE_CMCLASS (UColorSetPopup, UOptionPopup)

	/** Style bits of the control's style word. */
	enum : uint32
	{
		kNoDefaultPaint = 0x02000000,  ///< no colour chosen (-1): the face is left unpainted
		kHideInactive = 0x04000000,    ///< nothing drawn while the value is disabled
		kNoPopup = 0x08000000,         ///< the popup does not open
		kArrow = 0x10000000,           ///< a small arrow on the face
		kWheelWithModifier = 0x40000000, ///< "Wheel" taken only while a modifier key is held
		kClickWithModifier = 0x80000000, ///< clicks taken only while a modifier key is held
	};
	/** The cell width of the popup's swatches. */
	static constexpr int32 kCellWidth = 22;

	UColorSetPopup () = default;
	/** An option popup without menu or drop-down arrow on the value; the
	 * set is counted. */
	UColorSetPopup (UColorSet* set, const URect& size, uint32 style, UValue* value);
	UColorSetPopup (const UColorSetPopup& other);
	UColorSetPopup& operator= (const UColorSetPopup&) = delete;
	~UColorSetPopup () override;

	UColorSet* getColorSet () const { return colorSet; }
	/** The default colour is this one (no default index). */
	void setDefaultColor (const UColor& color);
	/** The default colour is the set's colour at the index; the stored one
	 * goes back to "Gray 50". */
	void setDefaultIndex (int32 index);
	int32 getDefaultIndex () const { return defaultIndex; }
	UColor getDefaultColor () const;
	/** Opens the colour-set view at the face's top-right corner; a choice
	 * becomes the value (notified). False with kNoPopup. */
	virtual bool openPopup ();
	/** The option popup's popup: openPopup. */
	bool runPopup () override { return openPopup (); }

	void draw (const URect& area) override;
	/** Refused under kClickWithModifier without a modifier; else the option
	 * popup's click (the popup with an enabled value). */
	bool onMouseDown (const UPoint& where) override;
	/** "Wheel" refused under kWheelWithModifier without a modifier; the
	 * rest as the option menu. */
	int32 handleMessage (FMessage* message) override;

private:
	UColorSet* colorSet = nullptr;
	int32 defaultIndex = -1;
	UColor defaultColor {7};
};
