// Opening links in the desktop's browser or mail program. Only the schemes
// http, https, mailto and file are opened; the link reaches the desktop's
// opener as one argument, never through a shell. Mail links are built with
// every field escaped, so no text can add a header or a recipient. Main
// thread.
#pragma once

#include <string>

namespace ULinkOpener {

/** Whether the link starts with an allowed scheme ("http:", "https:",
 * "mailto:", "file:"; any case) and holds no control character. */
bool isAllowed (const char* link);
/** Hands an allowed link to the platform's opener; false for any other
 * link or when the opener could not be started. */
bool open (const char* link);
/** "mailto:" with the address and the subject and body fields, each
 * percent-escaped (UTF-8 bytes); empty fields are left out. */
std::string makeMailLink (const char* address, const char* subject, const char* body);

} // namespace ULinkOpener
