// The forms in which the desktop platform puts data on the system clipboard
// and on drags, and reads them back from other programs:
// - paths as a "text/uri-list" of file URIs (percent-encoded, CRLF lines);
// - framework objects on a private target named after a token of this
//   process; its data is that token and the serial number of an object list
//   of this process, never an address, so data of another process or run,
//   or forged data, names no list;
// - text and rich text as UTF-8 bytes; bitmaps as PNG (read and written by
//   the drawing back end's codecs).
// Pure functions; any thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

namespace ClipboardFormats {

/** The targets (MIME types) offered. */
constexpr const char* kUriList = "text/uri-list";
constexpr const char* kText = "text/plain;charset=utf-8";
constexpr const char* kRichText = "text/rtf";
constexpr const char* kPng = "image/png";

/** A random token of this process, drawn once; never 0. */
uint64 processToken ();
/** The private target: "KVRNCocoa_Framework_%x_Pasteboard_Type" with the low
 * 32 bits of the process token. */
const std::string& privateTarget ();

/** The 16 bytes of the private target's data: the process token and the
 * list's serial number, little-endian. */
std::string formatObjectToken (uint64 serial);
/** The serial number the data names, or 0 when it is not 16 bytes or comes
 * from another process (another token). */
uint64 parseObjectToken (const void* data, size_t size);

/** A "text/uri-list" of file URIs for absolute native paths (UTF-8): every
 * byte outside the unreserved characters and "/" percent-encoded, each line
 * ended by CRLF. Paths that are not absolute are left out. */
std::string formatUriList (const std::vector<std::string>& paths);
/** The native paths of the file URIs of a "text/uri-list": lines ended by
 * CRLF or LF, "#" comment lines and blank lines skipped; only "file:" URIs
 * with an empty host or "localhost", whose decoded path is absolute and
 * holds no zero byte, and with valid percent escapes; anything else is left
 * out. At most maxPaths paths. */
std::vector<std::string> parseUriList (const void* data, size_t size, size_t maxPaths = 100000);

/** Text bytes offered as UTF-8: invalid sequences replaced by U+FFFD, zero
 * bytes ending the text, so every result is valid UTF-8. */
std::string sanitizeUtf8 (const void* data, size_t size);

} // namespace ClipboardFormats
