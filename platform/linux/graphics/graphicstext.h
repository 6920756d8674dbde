// Helpers shared inside the drawing back end: text for Pango, Cairo colours,
// and the Pango context that measures text. Not for outside the back end.
// Main thread (or one drawing thread) only.
#pragma once

#include "platform/graphics/graphicstypes.h"

#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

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

/** Text shows the characters it holds: the font's contextual alternates
 * are switched off on the layout (the skin's font draws an "x" between two
 * digits as a multiplication sign, so a folder "take2x4" or a take "Gig 9x4"
 * read "take2×4" and "Gig 9×4"). Every layout that draws or measures text
 * takes it, so that a measured width is that of the text drawn. */
void applyTextFeatures (PangoLayout* layout);

/** The process's measuring context on the default font map, made on first
 * use and kept. */
PangoContext* getMeasuringContext ();

} // namespace Graphics
