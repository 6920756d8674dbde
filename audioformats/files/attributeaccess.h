// Typed reads and writes of media attributes for the format handlers and
// chunk codecs: a value of another kind than asked for counts as absent, and
// texts are read in either width.
#pragma once

#include "core/fstring.h"
#include "core/fvariant.h"

namespace Dovrel {
class IAttributes;
}

namespace attrs {

/** The integer of an integer attribute; false (out unchanged) otherwise. */
bool getInt (Dovrel::IAttributes* set, const char8* key, int64& out);
/** The float of a float attribute; false (out unchanged) otherwise. */
bool getFloat (Dovrel::IAttributes* set, const char8* key, double& out);
/** An 8-bit or 16-bit text attribute; false otherwise. */
bool getText (Dovrel::IAttributes* set, const char8* key, String& out);
/** The flag word; 0 when absent. */
int32 flagsOf (Dovrel::IAttributes* set, const char8* key);
/** The object of an object attribute (no reference added), or null. */
FUnknown* getObject (Dovrel::IAttributes* set, const char8* key);

/** The integer, or fallback when the key holds none. */
int64 intOr (Dovrel::IAttributes* set, const char8* key, int64 fallback);
/** The float, or fallback when the key holds none. */
double floatOr (Dovrel::IAttributes* set, const char8* key, double fallback);

void setInt (Dovrel::IAttributes* set, const char8* key, int64 value, int32 flags);
void setFloat (Dovrel::IAttributes* set, const char8* key, double value, int32 flags);
/** Stores the text as 16-bit text. */
void setText16 (Dovrel::IAttributes* set, const char8* key, const String& text, int32 flags);
/** Hands the caller's reference to the set. */
void setObject (Dovrel::IAttributes* set, const char8* key, FUnknown* object, int32 flags);

/** The text as UTF-8 bytes: UTF-8 first, then the system code page, else
 * false (the field stays empty). */
bool toUtf8 (const String& text, String& out);
/** Bytes read from a file as 16-bit text: UTF-8 when they are valid UTF-8,
 * else each byte as its Latin-1 character. */
void fromUtf8 (const char8* bytes, int32 length, String& out);

} // namespace attrs
