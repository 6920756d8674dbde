#include "platform/linux/desktop/common/nativecolor.h"

#include "ui/graphics/ucolor.h"

#include <algorithm>
#include <cmath>

namespace NativeColors {

namespace {

constexpr double kFull = 0xFF00;

} // namespace

double componentOf (uint16 channel)
{
	return std::min<double> (channel, kFull) / kFull;
}

uint16 channelOf (double component)
{
	return (uint16)std::lround (std::clamp (component, 0.0, 1.0) * kFull);
}

NativeColor colorToNative (const UColor& color)
{
	return NativeColor{componentOf (color.red), componentOf (color.green), componentOf (color.blue),
	                   componentOf (color.alpha)};
}

bool colorFromNative (const NativeColor& native, UColor& color)
{
	if (!std::isfinite (native.red) || !std::isfinite (native.green) || !std::isfinite (native.blue) ||
	    !std::isfinite (native.alpha))
		return false;
	color.set (channelOf (native.red), channelOf (native.green), channelOf (native.blue), channelOf (native.alpha));
	return true;
}

const char* systemColorName (int32 index)
{
	static const char* const kNames[] = {
	    nullptr,
	    "theme_selected_bg_color",            // 1 alternate selected control
	    "theme_selected_fg_color",            // 2 alternate selected control text
	    "theme_selected_bg_color",            // 3 control tint
	    "theme_base_color",                   // 4 control background
	    "theme_bg_color",                     // 5 control
	    "theme_base_color",                   // 6 control highlight
	    "theme_base_color",                   // 7 control light highlight
	    "borders",                            // 8 control shadow
	    "borders",                            // 9 control dark shadow
	    "theme_fg_color",                     // 10 control text
	    "insensitive_fg_color",               // 11 disabled control text
	    "borders",                            // 12 grid
	    "theme_bg_color",                     // 13 header
	    "theme_fg_color",                     // 14 header text
	    "theme_base_color",                   // 15 highlight
	    "theme_selected_bg_color",            // 16 keyboard focus indicator
	    "theme_bg_color",                     // 17 knob
	    "theme_bg_color",                     // 18 scroll bar
	    "theme_unfocused_selected_bg_color",  // 19 secondary selected control
	    "theme_selected_bg_color",            // 20 selected control
	    "theme_selected_fg_color",            // 21 selected control text
	    "theme_selected_bg_color",            // 22 selected menu item
	    "theme_selected_fg_color",            // 23 selected menu item text
	    "theme_selected_bg_color",            // 24 selected text background
	    "theme_selected_fg_color",            // 25 selected text
	    "theme_selected_bg_color",            // 26 selected knob
	    "borders",                            // 27 shadow
	    "theme_base_color",                   // 28 text background
	    "theme_text_color",                   // 29 text
	    "borders",                            // 30 window frame
	    "wm_title",                           // 31 window frame text
	    "theme_fg_color",                     // 32 theme foreground, its own alpha
	    "theme_bg_color",                     // 33 theme background, its own alpha
	};
	if (index < 1 || index > 33)
		return "theme_text_color";
	return kNames[index];
}

bool systemColorKeepsAlpha (int32 index)
{
	return index == 32 || index == 33;
}

} // namespace NativeColors
