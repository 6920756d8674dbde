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

/** A size of the theme: metric 0 the width of a scroll bar, 10 the height of
 * a tab; any other metric 0. */
int32 themeMetric (int32 metric);

} // namespace Graphics
