// Theme elements: controls drawn in the desktop's own look instead of from
// skin bitmaps (frames, group boxes, bevel buttons, tab panes, tabs,
// separators, focus rings). The framework fills a ThemeElement with the
// settings of the element and hands it, with a device rectangle, to a draw
// device that answers IThemeDrawDevice. The drawing back end paints them in
// our own look on the device's Cairo context; a device without a context
// draws nothing (kResultFalse).
//
// Main thread (or the one drawing thread), like the device.
#pragma once

#include "core/funknown.h"
#include "platform/graphics/graphicstypes.h"

namespace Graphics
{

struct ThemeElement
{
	enum Element : int32
	{
		kFrame = 0,    ///< kind 0 square text field, 1 list box
		kGroupBox = 1, ///< kind 0 primary
		kButton = 2,   ///< kind 8 bevel; value 1 pressed in
		kTabPane = 3,
		kTab = 4,
		kSeparator = 5,
		kFocusRect = 6, ///< focused: the ring is drawn
	};
	/** Tab styles. */
	enum TabStyle : int32
	{
		kTabNonFront = 0,
		kTabNonFrontInactive = 2,
		kTabFront = 3,
		kTabFrontInactive = 4,
	};
	/** Tab adornment bits: separator lines at the leading and trailing edge. */
	enum TabAdornment : int32
	{
		kLeadingSeparator = 0x08,
		kTrailingSeparator = 0x10,
	};
	/** Tab positions in their row. */
	enum TabPosition : int32
	{
		kFirst = 0,
		kMiddle = 1,
		kLast = 2,
		kOnly = 3,
	};

	int32 element = kFrame;
	int32 version = 0;
	int32 state = 1; ///< 1 active, 0 inactive
	int32 kind = 0;
	int32 value = 0;
	int32 style = 0;
	int32 direction = 0; ///< 0 tabs on top, 1 tabs below
	int32 size = 0;
	int32 adornment = 0;
	int32 position = 0;
	int32 focused = 0;
	int32 orientation = 0; ///< always 0 (normal)

	bool operator== (const ThemeElement&) const = default;
};

class IThemeDrawDevice : public FUnknown
{
public:
	/** Paints the element into the rectangle (device units). kResultFalse
	 * when the device has no context to draw on. */
	virtual tresult drawThemeElement (const ThemeElement& element, const RectD& rect) = 0;

	static constexpr FUID iid{0x5C3E8A41, 0x27B94F0D, 0x8E61A3C2, 0x4D7F90B5};

protected:
	~IThemeDrawDevice () = default;
};

/** The theme's look: light (the default) or dark, as a desktop in its dark
 * mode draws its elements and answers its system colours. One for the
 * whole process; the user interface chooses it for the ground of its
 * windows. */
enum class ThemeAppearance : int32
{
	kLight = 0,
	kDark = 1,
};
void setThemeAppearance (ThemeAppearance appearance);
ThemeAppearance getThemeAppearance ();

/** A size of the theme: metric 0 the width of a scroll bar, 10 the height of
 * a tab; any other metric 0. */
int32 themeMetric (int32 metric);

/** A system colour of the theme as 0xAARRGGBB: 1 alternate selected
 * control, 2 its text, 3 control tint, 4 control background, 5 control, 6
 * control highlight, 7 control light highlight, 8 control shadow, 9 control
 * dark shadow, 10 control text, 11 disabled control text, 12 grid, 13
 * header, 14 header text, 15 highlight, 16 keyboard focus indicator, 17
 * knob, 18 scroll bar, 19 secondary selected control, 20 selected control,
 * 21 its text, 22 selected menu item, 23 its text, 24 selected text
 * background, 25 selected text, 26 selected knob, 27 shadow, 28 text
 * background, 29 text, 30 window frame, 31 window frame text, 32 the
 * group-title brush, 33 the primary highlight; any other number the text
 * colour. A fixed table for each appearance, so drawings stay the same on
 * every machine. */
uint32 themeSystemColor (int32 id);

} // namespace Graphics
