// Names as the host's file systems and loader keep them: bytes, normally
// UTF-8. Bytes that are no UTF-8 (a name written in some older 8-bit
// encoding) are held in 16-bit text as the units U+DC80..U+DCFF, which
// decoded UTF-8 never holds unpaired, and are written back as the same bytes,
// so that every listed name leads back to its element. Any thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

class ConstString;
class String;

/** 16-bit text of native bytes (zero-terminated): UTF-8, with every byte that
 * is not part of a valid sequence escaped. */
void nativeBytesToText (const char8* bytes, String& out);

/** The native bytes of a 16-bit (or 8-bit) text: UTF-8, escaped bytes written
 * as they were, with a terminator; false when it does not convert. */
bool textToNativeBytes (const ConstString& text, std::vector<char8>& out);

/** Makes a text 16-bit: in the default code page, or byte for byte (up to a
 * zero byte) when that fails (a leading zero byte, bytes the code page does
 * not know). A text left 8-bit would hand out one empty unit for its 16-bit
 * form while its length still counts its bytes. */
void widenText (String& text);

/** "file://" and the absolute native path, every byte but letters, digits,
 * "-._~" and "/" percent-encoded (so also ","). */
std::string fileUrlOfNativePath (const char8* absolute);

/** The native path of a "file:" URL ("file:///a%20b", "file://localhost/a",
 * "file:/a") with its escapes decoded; false for any other text, another
 * host, or an encoded zero byte. */
bool nativePathOfFileUrl (const char8* url, std::string& out);
