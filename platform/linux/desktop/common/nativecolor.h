// Framework colours (UColor: four 16-bit channels, 8-bit levels stored as
// level << 8) to the desktop's colours (four components 0 to 1) and back.
// The framework's full 8-bit level 0xFF00 is the full component 1, so white
// is white and named colours are opaque; a channel above 0xFF00 is full as
// well. A round trip keeps every channel up to 0xFF00 exactly. Pure
// functions; any thread.
#pragma once

#include "core/ftypes.h"

class UColor;

struct NativeColor
{
	double red = 0;
	double green = 0;
	double blue = 0;
	double alpha = 1;
};

namespace NativeColors {

/** The component of a channel: min (v, 0xFF00) / 0xFF00. */
double componentOf (uint16 channel);
/** The channel of a component: round (c × 0xFF00), c clamped to 0 … 1. */
uint16 channelOf (double component);

NativeColor colorToNative (const UColor& color);
/** False (color unchanged) when a component is not a finite number. */
bool colorFromNative (const NativeColor& native, UColor& color);

/** The theme's named colour that stands for the framework's system colour
 * index (1 … 33); the text colour for any other index. */
const char* systemColorName (int32 index);
/** Whether the system colour keeps the theme colour's own alpha (32, 33);
 * the others are opaque. */
bool systemColorKeepsAlpha (int32 index);

} // namespace NativeColors
