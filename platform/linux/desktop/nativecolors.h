// The desktop's own colours: the theme's colours by the framework's system
// colour index, and the colour chooser as the framework's colour panel.
// Main thread.
#pragma once

#include "core/ftypes.h"

class UColor;

namespace DesktopColors {

/** The theme's colour of the index (NativeColors::systemColorName), opaque
 * except for 32 and 33; the text colour when the theme lacks it, black when
 * there is no display. */
void getSystemColor (UColor& color, int32 index);
/** Runs the colour chooser, modal, on the colour: true and the colour
 * chosen when the user confirmed; false and the colour unchanged
 * otherwise. */
bool runColorPanel (UColor& color);

} // namespace DesktopColors
