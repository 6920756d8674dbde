// The translated text of a user-visible literal of the storage layer (file
// type descriptions, error texts, default names). Until translations exist it
// answers the English text itself; the translation layer replaces the body.
#pragma once

#include "core/ftypes.h"

/** The text to show for an English literal; never null. Any thread. */
const char16* translatedText (const char16* english);
