// What the user types into a value box: a number, or a number followed by
// an operator that applies it to the current value ("5+" adds 5, "2*"
// doubles, "4/" divides by 4, "7-" subtracts 7). Shared by the integer and
// floating-point values.
#pragma once

#include "core/ftypes.h"

namespace ValueText {

/** The operator (the text's last character) and the number read from the
 * text (its last comma read as a point; the first readable number; 0 when
 * there is none). A null text reads as empty. */
void readNumber (const char16* text, char16& op, double& number);

} // namespace ValueText
