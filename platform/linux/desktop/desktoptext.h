// Text helpers of the desktop's native widgets: UTF-8 (GTK's) and UTF-16
// (the framework's) texts, character offsets (GTK's) and UTF-16 offsets,
// and a framework font as CSS for a widget. Main thread.
#pragma once

#include "core/ftypes.h"

#include <string>

class ConstString;
class UFont;
typedef struct _GtkWidget GtkWidget;

namespace DesktopText {

std::u16string utf16 (const char* utf8);
std::string utf8 (const ConstString& text);
std::string utf8 (const char16* text);
/** The character offset of a UTF-16 offset into the text, and back. */
int32 charsOfUnits (const std::u16string& text, int32 units);
int32 unitsOfChars (const std::u16string& text, int32 chars);
/** The CSS declarations of the font: family (its platform face's, else
 * "Sans"), size in pixels, weight and style (bold 1, italic 2 or 4). */
std::string fontDeclarations (const UFont& font);
/** Adds a style sheet to the widget's own style (above the theme's). */
void addStyle (GtkWidget* widget, const std::string& css);

} // namespace DesktopText
