// Helpers shared inside the drawing back end: text for Pango, Cairo colours,
// and the Pango context that measures text. Not for outside the back end.
// Main thread (or one drawing thread) only.
#pragma once

#include "platform/graphics/graphicstypes.h"

#include <string>

typedef struct _PangoContext PangoContext;

namespace Graphics
{

/** Converts 16-bit zero-terminated text to UTF-8 into out (replaced); lone
 * surrogates become "?". False only for a null text. */
bool utf16ToUtf8 (const char16* text, std::string& out);

/** Sets a colour value as the context's source. */
void setSourceColor (cairo_t* context, Color color);

/** Text is measured and drawn without hinting, so widths and metrics do not
 * depend on the transform or the target; both the measuring context and each
 * device's text context use these options. */
void applyTextOptions (PangoContext* context);

/** The process's measuring context on the default font map, made on first
 * use and kept. */
PangoContext* getMeasuringContext ();

} // namespace Graphics
