// UColorSelector: asks the user for one colour, in the desktop's colour
// panel (usePlatformPanel, where the platform offers one) or in the
// program's UColorSelectorDialog, and tells its dependents (message 1) when
// the colour changes.
//
// UColorSelectorDialog: the modal "Color Selector": the grid of the 33
// named colours, a "Value" row that scales the last non-black colour chosen,
// "Red", "Green" and "Blue" rows of value box and slider, a preview swatch,
// a text field of the colour's text form and "OK", "Apply" and "Cancel".
// Every control reports to the dialog by tag (kOK .. kText); the dialog
// keeps the others in step. Colours reach the selector only on "OK" and
// "Apply"; "OK" and "Cancel" close the dialog, which ends its modal run.
//
// Main thread only.
#pragma once

#include "ui/graphics/ucolor.h"
#include "ui/views/umodaldialog.h"

class UColorCell;
class UColorCellArray;
class UColorValue;
class UIntValue;
class USlider;
class UValueBox;

class UColorSelector : public CmObject
{
public:
	DECLARE_CMCLASS (UColorSelector, CmObject)

	/** Opaque black. */
	explicit UColorSelector (bool usePlatformPanel = false);
	UColorSelector (const UColor& color, bool usePlatformPanel);
	UColorSelector (const UColorSelector& other);
	UColorSelector& operator= (const UColorSelector&) = delete;
	~UColorSelector () override;

	/** Stores the colour and tells the dependents (message 1). */
	void setColor (const UColor& color);
	const UColor& getColor () const { return color; }
	bool usesPlatformPanel () const { return usePlatformPanel; }

	/** The desktop's panel when asked for and offered (true when it gave a
	 * colour), else runDialog. */
	bool run ();
	/** Runs a 400 x 310 UColorSelectorDialog modally; true when it was
	 * confirmed with "OK" (an "Apply" followed by "Cancel" keeps the applied
	 * colour but answers false). */
	bool runDialog ();

private:
	UColor color;
	bool usePlatformPanel = false;
};

class UColorSelectorDialog : public UModalDialog
{
public:
	// Windows are not copied: no clone.
	DECLARE_ABSTRACT_CMCLASS (UColorSelectorDialog, UModalDialog)

	/** The tags the controls report. */
	enum Tag : int32
	{
		kOK = 0,
		kApply = 1,
		kCancel = 2,
		kGrid = 3,
		kValueSlider = 4,
		kValueBox = 5,
		kLevels = 6,
		kText = 7,
	};

	/** Built for the selector (not counted; it outlives the dialog). */
	UColorSelectorDialog (const URect& size, UColorSelector* selector);
	~UColorSelectorDialog () override;

	UIntValue* getValueValue () const { return valueValue; }
	UIntValue* getRedValue () const { return redValue; }
	UIntValue* getGreenValue () const { return greenValue; }
	UIntValue* getBlueValue () const { return blueValue; }
	UIntValue* getGridValue () const { return gridValue; }
	UColorValue* getTextColorValue () const { return textColorValue; }
	UColorCell* getPreview () const { return preview; }
	UColorCellArray* getGrid () const { return grid; }
	const UColor& getReferenceColor () const { return referenceColor; }
	/** The button of a tag (kOK, kApply, kCancel), or null. */
	UControl* getButton (int32 tag) const;

	/** The controls' changes by tag; anything else goes to the base. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Whether "OK" closed the dialog. */
	bool isConfirmed () const { return confirmed; }

private:
	UColorSelector* selector = nullptr;
	bool confirmed = false;
	UColor referenceColor;
	USlider* valueSlider = nullptr;
	UValueBox* valueBox = nullptr;
	UIntValue* valueValue = nullptr;
	UIntValue* redValue = nullptr;
	UIntValue* greenValue = nullptr;
	UIntValue* blueValue = nullptr;
	UIntValue* gridValue = nullptr;
	UColorValue* textColorValue = nullptr;
	UColorCellArray* grid = nullptr;
	UColorCell* preview = nullptr;
	UControl* buttons[3] = {};

	UColor levelsColor () const;
	void takeReference (const UColor& c);
	void showLevelsOf (const UColor& c);
};
