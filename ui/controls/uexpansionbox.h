// UExpansionBox: the small plus/minus box a skin puts into the header of an
// expandable section, bound to the section's open value. It draws a 9 by 9
// box centred in the control (an even width or height is reduced by one
// first): filled with its background colour and framed with its pen colour
// ("filled"), or framed by the scheme ("transparent"); then the minus line
// and, while it shows plus, the vertical line in the pen colour. Without a
// fixed sign ("always plus" or "always minus") the value decides (minus
// while it is above its minimum) and a click toggles it; with a fixed sign
// the box is a push switch. Skin control class "ExpansionBox" ("boxStyle",
// "backCol", "penCol").
//
// Main thread only.
#pragma once

#include "ui/controls/uswitch.h"
#include "ui/graphics/ucolor.h"

class UExpansionBox : public USwitchBase
{
public:
	DECLARE_CMCLASS (UExpansionBox, USwitchBase)

	enum BoxFlags : int32
	{
		kFilled = 0x1,      ///< draws its own filled box
		kTransparent = 0x4, ///< the scheme draws the box
		kAlwaysMinus = 0x8,
		kAlwaysPlus = 0x10,
	};
	static constexpr int32 kBoxSize = 9;

	UExpansionBox () = default;
	/** The switch style is completed by the box flags: without a fixed
	 * sign the switch toggles (on/off mode). Null value: a 0..1 value of
	 * its own. Background white, pen black. */
	UExpansionBox (const URect& size, UValue* value, uint32 switchStyle, int32 boxFlags);
	UExpansionBox (const UExpansionBox& other) = default;

	static int32 getBoxSize () { return kBoxSize; }
	int32 getBoxFlags () const { return boxFlags; }
	void setBackgroundColor (const UColor& color);
	void setPenColor (const UColor& color);
	const UColor& getBackgroundColor () const { return backgroundColor; }
	const UColor& getPenColor () const { return penColor; }
	/** Whether the box shows plus (closed) now. */
	bool showsPlus () const;

	void draw (const URect& area) override;

private:
	int32 boxFlags = kFilled;
	UColor backgroundColor {1};
	UColor penColor {0};
};
