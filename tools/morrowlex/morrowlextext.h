// The text work of the screenshot and live-translation tool, apart from the
// tool so that tests and fuzz targets reach it alone: the four matchers of
// the template fallback (a translated template such as Track [n] of [m]
// applied to a composed text such as Track 3 of 12), the key-text
// translation, the letter test that keeps numbers and punctuation
// untranslated, the cut of a result to its buffer, and the file names made
// from set and session names.
//
// Every matcher answers false and leaves out untouched when the pair does
// not fit the text. Translations are asked through a function that answers
// null for "no translation". Results longer than the matchers' buffer
// (kResultUnits) are cut at a code point, never past it. Pure functions;
// any thread.
#pragma once

#include "core/ftypes.h"

#include <functional>
#include <string>

namespace Morrowlex16 {

/** The size of each matcher's result buffer, its terminating zero included. */
constexpr size_t kResultUnits = 4096;

/** A translation lookup: the translation of a text, or null for none. */
using Lookup = std::function<const char16* (const char16* text)>;

/** Whether the text holds an alphabetic character (below 128 by the C
 * library's classification, above by the character's class). */
bool hasLetter (const char16* text);

/** The text cut to at most units - 1 units, never inside a surrogate pair. */
void cutAtCodePoint (std::u16string& text, size_t units = kResultUnits);

/** Copies the text into a buffer of units units (cut at a code point,
 * always terminated). */
void copyToBuffer (const std::u16string& text, char16* buffer, size_t units = kResultUnits);

/** Prefix: the source begins the text and is shorter; the rest's core
 * (letters and digits inside its ends) is translated, else read as a key
 * text; the result is the translation followed by the rest with the core
 * replaced. */
bool matchPrefix (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                  const Lookup& translate, const std::function<bool (const std::u16string&, std::u16string&)>& keyText,
                  std::u16string& out);

/** Numbers: every space-separated piece of the text that begins with a
 * decimal integer gives it (clamped to the 32-bit range); the source's
 * bracket groups, in order, are replaced in the translation by them (0 when
 * they run out). The source needs "[" and "]", the text at least one
 * integer. */
bool matchNumbers (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                   std::u16string& out);

/** Quoted: the text's quoted parts replaced by "%s" in quotes give the
 * source exactly; the parts then fill the translation's quoted
 * placeholders in order. */
bool matchQuoted (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                  std::u16string& out);

/** Placeholder: the source's head (before its first "%s") and tail (after
 * it) are in the text; the part between is translated into the
 * translation's first "%s". */
bool matchPlaceholder (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                       const Lookup& translate, std::u16string& out);

/** A key-command text ("Ctrl+Shift+S") piece by piece: "+" and "," split
 * it; each piece is looked up, else the piece followed by "[Key]"; the
 * first occurrence of each piece is replaced by what was found. False when
 * isKeyText is false (the text reads as no key). */
bool translateKeyText (const std::u16string& text, bool isKeyText, const Lookup& translate, std::u16string& out);

/** A set or session name made safe as one file name: slashes, backslashes,
 * asterisks, question marks and control characters become "_", a ".."
 * becomes "__", a lone "." becomes "_", and the name is cut at a code
 * point to at most maxBytes bytes of UTF-8; an empty name becomes "_". */
std::u16string safeFileName (const std::u16string& name, size_t maxBytes);

/** The UTF-8 size of a 16-bit text (an unpaired surrogate counts 3). */
size_t utf8Size (const std::u16string& text);

/** The name of a new session folder: Session '<application>' (<date>  <time>),
 * made safe as a file name. */
std::u16string sessionFolderName (const std::u16string& application, const std::u16string& date,
                                  const std::u16string& time);

} // namespace Morrowlex16
